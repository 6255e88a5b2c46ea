#pragma once
// The console menu (resume, load, save, options, help, goals, restart, quit), the quit and
// restart confirmations shown where the menu's panel rests, and the notice after a save. Each
// is a console sub-screen (SubScreen.h) built by the console for its clan console type; the
// console's sub-screen protocol pushes and pops them. Main thread only.
#include "interface/SubScreen.h"

#include <cstdint>

namespace ConsoleMenu {

// Choices: 0 resume, 1 load, 2 save, 3 options, 4 help, 5 goals, 6 restart, 7 quit.
enum : int32_t { kResume, kLoad, kSave, kOptions, kHelp, kGoals, kRestart, kQuit };

// The Data_Screens record of the menu for a clan console type and session mode.
int32_t LayoutFor(int32_t type, int32_t sessionMode);
ScreenHandle Setup(int32_t type, int32_t sessionMode);
void Reset();
ConsoleSubScreen::Frame& GetFrame();
K_Vector3 GetPanelHome();
// Whether a choice is offered in this session mode (restart and load are not in network games).
int IsChoiceAvailable(int32_t choice, int32_t sessionMode);
// A choice as its button does it: slides out (or closes at once for restart and quit).
void Choose(int32_t choice);
// After the slide-out: the console closes the menu and opens what the choice asks for.
void OnSlidOut();

} // namespace ConsoleMenu

namespace QuitConfirm {
int32_t LayoutFor(int32_t type);
ScreenHandle Setup(int32_t type);
ConsoleSubScreen::Frame& GetFrame();
void Confirm();
void Cancel();
// Set by the tutorial-complete screen: a cancel goes back there instead of to the menu.
void SetFromTutorialComplete(int flag);
} // namespace QuitConfirm

namespace RestartConfirm {
int32_t LayoutFor(int32_t type);
ScreenHandle Setup(int32_t type);
ConsoleSubScreen::Frame& GetFrame();
void Confirm();
void Cancel();
} // namespace RestartConfirm

namespace SaveDoneNotice {
int32_t LayoutFor(int32_t type);
ScreenHandle Setup(int32_t type);
ConsoleSubScreen::Frame& GetFrame();
// The next show places the panel at home and finishes opening at once (no slide).
void SetShowWithoutSlide(int flag);
void Dismiss();
} // namespace SaveDoneNotice
