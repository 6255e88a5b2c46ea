#pragma once
// The two console screens of a tutorial (session mode 1): the tutorial menu, which takes the
// console menu's place (sub-screen slot 1), and the tutorial-complete screen (slot 11) a level
// script shows at a tutorial's end. Both use the sub-screen frame (SubScreen.h): menu button 76
// over the console's, panel 348 sliding in and out. The current tutorial (0..3) is the game
// set-up's; starting one goes through InGameMenuSeams::StartTutorial. Main thread only.
#include "interface/SubScreen.h"

#include <cstdint>

namespace TutorialMenu {

constexpr int32_t kLayout = 26; // the Data_Screens record, one for every console type
enum : int32_t { kResume = 343, kRestart = 344, kNext = 337, kOptions = 339, kHelp = 336, kQuit = 342 };

ScreenHandle Setup();
ConsoleSubScreen::Frame& GetFrame();
// A button as its press does it (76 and Escape are resume); nothing while the panel slides.
void Choose(int32_t id);
// After the slide-out: the console closes the menu and does what the button asked for.
void OnSlidOut();

} // namespace TutorialMenu

namespace TutorialComplete {

constexpr int32_t kLayout = 27;
enum : int32_t { kNext = 337, kAgain = 344, kQuit = 342 };

ScreenHandle Setup();
ConsoleSubScreen::Frame& GetFrame();
void Choose(int32_t id);
void OnSlidOut();

} // namespace TutorialComplete

namespace TutorialScreens {
constexpr int32_t kTutorialCount = 4;
// The tutorial after index (the last wraps to the first).
int32_t NextTutorial(int32_t index);
// The current tutorial 0..3 (0 for a value out of range).
int32_t CurrentTutorial();
} // namespace TutorialScreens
