// The tutorial menu and the tutorial-complete screen.
#include "interface/TutorialScreens.h"

#include "buildings/GameSetup.h"
#include "interface/Console.h"
#include "interface/ConsoleMenu.h"
#include "interface/InGameMenuSeams.h"
#include "interface/SubScreen.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"

#include <cstdint>

namespace tutorial_screens {

using ConsoleSubScreen::Frame;

// Console sub-screen slots and OpenSubScreen types.
constexpr int32_t kMenuSlot = 1;
constexpr int32_t kQuitSlot = 2;
constexpr int32_t kCompleteSlot = 11;
// Numbered apart from the slots above: as a slot, 3 is the load screen and the options are 5.
constexpr int32_t kOpenOptions = 3;

// One frame per screen keeps their choices and slide flags apart. They are static because Register
// stores their addresses.
Frame sMenu, sComplete;

// On the last tutorial "next" is marked, which on these screens is the look of a choice not
// offered: a marked button takes no clicks.
void MarkNext(Frame& frame) {
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(frame);
    ScreenControl* pNext = ConsoleSubScreen::Find(frame, TutorialMenu::kNext);
    if (!pScreen || !pNext) return;
    // With four tutorials the last index is 3. The other branch matters when the screen comes up
    // again for an earlier tutorial and still carries the mark.
    if (TutorialScreens::CurrentTutorial() == TutorialScreens::kTutorialCount - 1) pScreen->HighlightControlObject(pNext);
    else pScreen->UnhighlightControlObject(pNext);
}

void StartTutorial(int32_t index) {
    GetInGameMenuSeams().StartTutorial(index);
}

void MenuShown(K_Screen*) {
    ConsoleSubScreen::OnShow(sMenu, 1);
}

// Step 0, another control's move, does nothing. Marking waits for the opening's end; the choice is
// acted on only after the closing's.
void MenuMoved(ScreenControl* pControl, K_Screen*) {
    const int32_t step = ConsoleSubScreen::OnMoveFinished(sMenu, pControl);
    if (step == 1) MarkNext(sMenu);
    if (step == 2) TutorialMenu::OnSlidOut();
}

// The sound plays for a click on any control, even one whose id Choose then ignores.
void MenuClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (pControl) TutorialMenu::Choose(int32_t(pControl->m_LayoutId));
}

// Goes through Choose, so Escape is ignored during a slide like any button.
void MenuEscape(K_Screen*) {
    TutorialMenu::Choose(TutorialMenu::kResume);
}

// Shown with the panel sliding in; once in, everything shown, enabled and plain, 76 marked
// (kept away while the in-game layer is hidden).
void CompleteShown(K_Screen*) {
    ConsoleSubScreen::OnShow(sComplete, 1);
}

void CompleteMoved(ScreenControl* pControl, K_Screen* pScreen) {
    const int32_t step = ConsoleSubScreen::OnMoveFinished(sComplete, pControl);
    // The closing is dealt with here, and the next line then returns, so the marks below are set
    // only after an opening.
    if (step == 2) TutorialComplete::OnSlidOut();
    if (step != 1 || !pScreen) return;
    pScreen->UnhighlightAllControls();
    if (ScreenControl* pButton = ConsoleSubScreen::Find(sComplete, ConsoleSubScreen::kMenuButton);
        pButton && !ConsoleSubScreen::IsLayerHidden())
        pScreen->HighlightControlObject(pButton);
    // Comes after UnhighlightAllControls, which would otherwise remove the mark on "next".
    MarkNext(sComplete);
}

void CompleteClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (pControl) TutorialComplete::Choose(int32_t(pControl->m_LayoutId));
}

} // namespace tutorial_screens

using namespace tutorial_screens;

namespace TutorialScreens {

// 0 gives 1, 2 gives 3, and 3 wraps to 0; an index out of range also gives 0.
int32_t NextTutorial(int32_t index) {
    return index >= 0 && index < kTutorialCount - 1 ? index + 1 : 0;
}

// Both screens take the number from here, so a stray 7 in the set-up restarts tutorial 0 and makes
// 1 the next.
int32_t CurrentTutorial() {
    const int32_t index = gGameSetup.m_TutorialNumber;
    return index >= 0 && index < kTutorialCount ? index : 0;
}

} // namespace TutorialScreens

namespace TutorialMenu {

ScreenHandle Setup() {
    ScreenHandle screen = ConsoleSubScreen::Setup(sMenu, kLayout);
    // A failed set-up leaves the frame without a screen, so this one test covers every failure
    // before the callbacks are installed.
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sMenu);
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = MenuShown;
    pScreen->m_Callbacks[kScreenMoveFinished].control = MenuMoved;
    pScreen->m_Callbacks[kScreenClicked].control = MenuClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = MenuEscape;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sMenu;
}

void Choose(int32_t id) {
    if (id == ConsoleSubScreen::kMenuButton) id = kResume;
    // Clicks arrive for any control of the layout, so ids that are no choice are dropped before
    // they can close the menu.
    if (id != kResume && id != kRestart && id != kNext && id != kOptions && id != kHelp && id != kQuit) return;
    // Tested before m_Choice is written, so a click during the slide cannot replace the choice
    // already pending.
    if (ConsoleSubScreen::IsBusy(sMenu)) return;
    if (id == kQuit) {
        // No slide: the menu closes at once and the quit confirmation opens where it was.
        Console::GetState().m_bResumeGame = 0;
        // The menu leaves its slot before the confirmation is shown. As there is no slide,
        // OnSlidOut does not run for a quit.
        Console::HideSubScreen(kMenuSlot);
        Console::ShowSubScreen(kQuitSlot);
        return;
    }
    // Stored for OnSlidOut, which runs when the panel has gone.
    sMenu.m_Choice = id;
    // The resume flag is 1 for resume and help, and 0 for restart, next and options.
    ConsoleSubScreen::SlideOut(sMenu, id == kResume || id == kHelp);
}

void OnSlidOut() {
    // Copied before the console hides the screen, so the switch does not depend on what hiding
    // does to the frame.
    const int32_t choice = sMenu.m_Choice;
    Console::HideSubScreen(kMenuSlot);
    switch (choice) {
    case kRestart: StartTutorial(TutorialScreens::CurrentTutorial()); break;
    case kNext: StartTutorial(TutorialScreens::NextTutorial(TutorialScreens::CurrentTutorial())); break;
    case kOptions: Console::OpenSubScreen(kOpenOptions, 0); break;
    case kHelp: GetInGameMenuSeams().OpenHelpPages(1); break;
    // Resume ends here: hiding the menu is all it needs, as SlideOut has set the flag.
    default: break;
    }
}

} // namespace TutorialMenu

namespace TutorialComplete {

// Unlike the menu's Setup, this installs no escape callback.
ScreenHandle Setup() {
    ScreenHandle screen = ConsoleSubScreen::Setup(sComplete, kLayout);
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sComplete);
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = CompleteShown;
    pScreen->m_Callbacks[kScreenMoveFinished].control = CompleteMoved;
    pScreen->m_Callbacks[kScreenClicked].control = CompleteClicked;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sComplete;
}

void Choose(int32_t id) {
    // The menu button's id is not turned into a choice here as it is in the menu, so clicking it
    // only makes the sound.
    if (id != kNext && id != kAgain && id != kQuit) return;
    if (ConsoleSubScreen::IsBusy(sComplete)) return;
    if (id == kQuit) {
        // Closed at once; the confirmation's cancel comes back here.
        Console::HideSubScreen(kCompleteSlot);
        // Set before the confirmation is shown, so it is in place when that screen opens.
        QuitConfirm::SetFromTutorialComplete(1);
        Console::ShowSubScreen(kQuitSlot);
        return;
    }
    sComplete.m_Choice = id;
    // Resume is 1 for both remaining choices, since each goes on to start a tutorial.
    ConsoleSubScreen::SlideOut(sComplete, 1);
}

void OnSlidOut() {
    const int32_t choice = sComplete.m_Choice;
    Console::HideSubScreen(kCompleteSlot);
    // On tutorial 3, "next" starts 0 and "again" starts 3.
    const int32_t current = TutorialScreens::CurrentTutorial();
    if (choice == kNext) StartTutorial(TutorialScreens::NextTutorial(current));
    else if (choice == kAgain) StartTutorial(current);
}

} // namespace TutorialComplete
