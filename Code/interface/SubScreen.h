#pragma once
// The frame every console sub-screen shares: a layout per clan console type, its own menu
// button (76) laid over the console's, a panel (348) that slides in and out over 0.2 s, and the
// closed -> opening -> open -> closing -> closed cycle after which a pending choice opens the
// next screen. Each sub-screen module keeps one SubScreenFrame; screen callbacks carry no user
// data, so modules keep theirs in file scope. Main thread only.
#include "k_standard/K_Vector.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"

#include <cstdint>

namespace ConsoleSubScreen {

constexpr int32_t kMenuButton = 76;
constexpr int32_t kPanel = 348;
constexpr int32_t kClose = 334;
constexpr float kSlideSeconds = 0.2f;
constexpr float kSlideDepth = 3.0f;

struct Frame {
    ScreenHandle m_hScreen = nullptr;
    ScreenControlHandle m_hMenuButton = nullptr;
    ScreenControlHandle m_hPanel = nullptr;
    K_Vector3 m_Home;
    int32_t m_bOpening = 0;
    int32_t m_bClosing = 0;
    int32_t m_Choice = 0;
};

// The Data_Screens record of a clan console type 1..4 from the module's four; -1 for others.
int32_t LayoutOf(const int32_t records[4], int32_t type);
// Loads the record's screen, finds 76 and 348, places 76 over the console's menu button,
// re-lays out for the resolution, hides every control and takes 348's position as home.
// Returns the screen; null (and the frame cleared) when the layout or 348 is missing.
ScreenHandle Setup(Frame& frame, int32_t record);
K_Screen* GetScreen(const Frame& frame);
ScreenControl* Find(const Frame& frame, int32_t id);
// Whether the in-game layer is hidden (a level script faded it out): 76 then never shows.
int IsLayerHidden();

// The show step: 348 and (unless the layer is hidden) 76 shown, focus cleared, flags cleared;
// opening is set for a slide-in to come.
void OnShow(Frame& frame, int slideIn);
// Places the panel at a point at once and finishes the opening (screens shown without a slide).
void ShowAt(Frame& frame, const K_Vector3& at);
// The opening's end: everything shown and enabled, 76 kept away while the layer is hidden.
void FinishOpening(Frame& frame);
// The move-finished step of control 348: 1 when an opening ended, 2 when a closing ended (the
// module then closes through the console and acts on its choice), 0 otherwise.
int32_t OnMoveFinished(Frame& frame, ScreenControl* pControl);
// Starts the slide-out: nothing (0) while opening or closing. Sets the console's resume-game
// flag to resume, plays the close sound, hides and disables all but 348 and 76.
int SlideOut(Frame& frame, int resume);
int IsBusy(const Frame& frame);
// The per-pass step of a slide (the frame's screen callback 0 runs it; modules with their own
// callback 0 call it): a pass that draws no frame still moves the panel on.
void StepSlide(Frame& frame);

// The screen of a console sub-screen slot for a clan console type; null for a slot that has
// none (the tutorial menu takes slot 1 and the tutorial-complete screen slot 11 in mode 1).
ScreenHandle Create(int32_t slot, int32_t type, int32_t sessionMode);

// Sounds of the local player's clan: 12 a button pressed, 13 a control clicked.
void OnButtonPressed(ScreenControl* pControl, K_Screen* pScreen);
void PlayClickSound();

} // namespace ConsoleSubScreen
