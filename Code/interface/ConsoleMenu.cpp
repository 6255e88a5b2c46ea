// The console menu, the quit and restart confirmations and the save-done notice.
#include "interface/ConsoleMenu.h"

#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/SubScreen.h"
#include "interface/TutorialScreens.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"

#include <cstdint>

namespace console_menu {

using ConsoleSubScreen::Frame;

// Console sub-screen slots.
constexpr int32_t kMenuSlot = 1;
// Slot numbers serve ShowSubScreen and HideSubScreen only. OpenSubScreen counts differently: slot
// 2 is the quit confirmation, while OpenSubScreen(2, 0) is what the Save choice opens.
constexpr int32_t kQuitSlot = 2;
constexpr int32_t kNoticeSlot = 8;
constexpr int32_t kRestartSlot = 12;

// Application states.
constexpr int32_t kStateRestart = 6;
constexpr int32_t kStateLeaveGame = 7;

// Used for every session mode except 0 and 2, which have tables of their own below. LayoutOf picks
// one of the four records by the console's type.
const int32_t kMenuLayouts[4] = {12, 98, 38, 122};
const int32_t kCampaignMenuLayouts[4] = {6, 92, 32, 116};
const int32_t kSkirmishMenuLayouts[4] = {19, 105, 45, 129};
const int32_t kQuitLayouts[4] = {16, 102, 42, 126};
const int32_t kRestartLayouts[4] = {17, 103, 43, 127};
const int32_t kNoticeLayouts[4] = {9, 95, 35, 119};

Frame sMenu, sQuit, sRestart, sNotice;
// Set through SetFromTutorialComplete and used up by QuitConfirm::Cancel, which then goes back to
// sub-screen 7 instead of 0.
int sbQuitFromTutorialComplete = 0;
// Holds for one showing only: NoticeShown clears it as it reads it.
int sbNoticeWithoutSlide = 0;

int IsNetworkGame() {
    // The same range, 3 to 5, is written out again in ConsoleMenu::IsChoiceAvailable; the two must
    // change together.
    const int32_t mode = Console::GetState().m_SessionMode;
    return mode >= 3 && mode <= 5;
}

// The menu's buttons and their choices.
int32_t ChoiceOf(uint32_t id) {
    switch (id) {
    case 76:
    case 343: return ConsoleMenu::kResume;
    case 337: return ConsoleMenu::kLoad;
    case 344: return ConsoleMenu::kSave;
    case 339: return ConsoleMenu::kOptions;
    case 336: return ConsoleMenu::kHelp;
    case 335: return ConsoleMenu::kGoals;
    case 184: return ConsoleMenu::kRestart;
    case 342: return ConsoleMenu::kQuit;
    // Any other control maps to -1, which Choose ignores, so a click on it only makes the click
    // sound.
    default: return -1;
    }
}

// Unavailable choices show highlighted.
void MarkUnavailable() {
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sMenu);
    if (!pScreen) return;
    const int32_t mode = Console::GetState().m_SessionMode;
    // Load and Restart, the two choices a network game refuses. In mode 4 both are highlighted; in
    // mode 0 both are set back to normal, which also undoes an earlier highlight.
    for (uint32_t id : {337u, 184u}) {
        ScreenControl* pControl = pScreen->FindControl(id);
        // A layout may lack one of the buttons; the other is still marked.
        if (!pControl) continue;
        if (ConsoleMenu::IsChoiceAvailable(ChoiceOf(id), mode)) pScreen->UnhighlightControlObject(pControl);
        else pScreen->HighlightControlObject(pControl);
    }
}

void MenuShown(K_Screen*) {
    ConsoleSubScreen::OnShow(sMenu, 1);
}

void MenuMoved(ScreenControl* pControl, K_Screen*) {
    const int32_t step = ConsoleSubScreen::OnMoveFinished(sMenu, pControl);
    // Step 1 is the time to mark the buttons, and step 2 carries out the choice that Choose stored
    // before the slide. Other results need nothing.
    if (step == 1) MarkUnavailable();
    if (step == 2) ConsoleMenu::OnSlidOut();
}

void MenuClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (pControl) ConsoleMenu::Choose(ChoiceOf(pControl->m_LayoutId));
}

void MenuEscape(K_Screen*) {
    // Escape takes the same path as the Resume button, so it too is ignored while the menu is
    // busy.
    ConsoleMenu::Choose(ConsoleMenu::kResume);
}

// The confirmations show their panel where the menu's rests, without sliding.
void ShowOverMenu(Frame& frame) {
    ConsoleSubScreen::OnShow(frame, 0);
    // The home is asked for at each showing, because it depends on whether the menu or the
    // tutorial menu is set up.
    ConsoleSubScreen::ShowAt(frame, ConsoleMenu::GetPanelHome());
}

void QuitShown(K_Screen*) {
    ShowOverMenu(sQuit);
}

void QuitClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (!pControl) return;
    // Id 342 confirms here, while in the menu the same id is the Quit button that opens this
    // screen. Ids 334 and 76 both cancel.
    if (pControl->m_LayoutId == 342) QuitConfirm::Confirm();
    else if (pControl->m_LayoutId == 334 || pControl->m_LayoutId == 76) QuitConfirm::Cancel();
}

void QuitEscape(K_Screen*) {
    QuitConfirm::Cancel();
}

void RestartShown(K_Screen*) {
    ShowOverMenu(sRestart);
}

void RestartClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (!pControl) return;
    // Uses the same three ids as the quit confirmation; which screen's callback runs decides what
    // 342 confirms.
    if (pControl->m_LayoutId == 342) RestartConfirm::Confirm();
    else if (pControl->m_LayoutId == 334 || pControl->m_LayoutId == 76) RestartConfirm::Cancel();
}

void RestartEscape(K_Screen*) {
    RestartConfirm::Cancel();
}

void NoticeShown(K_Screen*) {
    // The flag is copied and cleared first, so a later notice slides in again unless the flag is
    // set anew.
    const int still = sbNoticeWithoutSlide;
    sbNoticeWithoutSlide = 0;
    ConsoleSubScreen::OnShow(sNotice, still ? 0 : 1);
    if (still) ConsoleSubScreen::ShowAt(sNotice, sNotice.m_Home);
}

// Finishes what Dismiss began: the notice is hidden only once its slide out reports step 2.
void NoticeMoved(ScreenControl* pControl, K_Screen*) {
    // The notice's hide is the menu's: play resumes as the menu left it.
    if (ConsoleSubScreen::OnMoveFinished(sNotice, pControl) == 2) Console::HideSubScreen(kNoticeSlot);
}

void NoticeClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (pControl && (pControl->m_LayoutId == 334 || pControl->m_LayoutId == 76)) SaveDoneNotice::Dismiss();
}

void NoticeKey(K_Screen*) {
    SaveDoneNotice::Dismiss();
}

} // namespace console_menu

using namespace console_menu;

namespace ConsoleMenu {

int32_t LayoutFor(int32_t type, int32_t sessionMode) {
    // Mode 0 takes the campaign records and mode 2 the skirmish ones; mode 1 and the network modes
    // 3 to 5 share the general table.
    const int32_t* records = sessionMode == 0 ? kCampaignMenuLayouts
                             : sessionMode == 2 ? kSkirmishMenuLayouts
                                                : kMenuLayouts;
    return ConsoleSubScreen::LayoutOf(records, type);
}

ScreenHandle Setup(int32_t type, int32_t sessionMode) {
    ScreenHandle screen = ConsoleSubScreen::Setup(sMenu, LayoutFor(type, sessionMode));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sMenu);
    // The callbacks are stored in the screen itself, so without one there is nothing to wire and
    // the caller gets null.
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = MenuShown;
    pScreen->m_Callbacks[kScreenMoveFinished].control = MenuMoved;
    pScreen->m_Callbacks[kScreenClicked].control = MenuClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = MenuEscape;
    return screen;
}

void Reset() {
    // Also clears the screen handles, after which GetPanelHome looks to the tutorial menu if that
    // one is set up.
    sMenu = sQuit = sRestart = sNotice = Frame();
    sbQuitFromTutorialComplete = 0;
    sbNoticeWithoutSlide = 0;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sMenu;
}

K_Vector3 GetPanelHome() {
    // In a tutorial the tutorial menu stands where the menu would.
    if (!sMenu.m_hScreen && TutorialMenu::GetFrame().m_hScreen) return TutorialMenu::GetFrame().m_Home;
    return sMenu.m_Home;
}

int IsChoiceAvailable(int32_t choice, int32_t sessionMode) {
    // Restarting or loading would take one peer out of a network game alone.
    if (sessionMode >= 3 && sessionMode <= 5) return choice != kRestart && choice != kLoad;
    // Relies on kResume and kQuit being the lowest and highest choices; a new choice must be
    // numbered between them.
    return choice >= kResume && choice <= kQuit;
}

void Choose(int32_t choice) {
    // The busy test keeps a second click during a slide from replacing the choice that OnSlidOut
    // is about to carry out.
    if (choice < 0 || ConsoleSubScreen::IsBusy(sMenu)) return;
    if (!IsChoiceAvailable(choice, Console::GetState().m_SessionMode)) return;
    if (choice == kRestart || choice == kQuit) {
        // No slide: the menu closes at once and the confirmation opens where it was.
        Console::GetState().m_bResumeGame = 0;
        // The resume flag is cleared before this call, so it is already 0 while the menu is being
        // hidden.
        Console::HideSubScreen(kMenuSlot);
        Console::ShowSubScreen(choice == kQuit ? kQuitSlot : kRestartSlot);
        return;
    }
    // The choice waits in the frame until the slide ends. The second argument below is 1 for
    // Resume and Help, and 0 for Load, Save, Options and Goals.
    sMenu.m_Choice = choice;
    ConsoleSubScreen::SlideOut(sMenu, choice == kResume || choice == kHelp);
}

void OnSlidOut() {
    // Read before the hide, so nothing the hide does to the frame can change which screen opens
    // next. Resume has no case below: hiding the menu is all it needs.
    const int32_t choice = sMenu.m_Choice;
    Console::HideSubScreen(kMenuSlot);
    switch (choice) {
    case kLoad: Console::OpenSubScreen(1, 0); break;
    case kSave: Console::OpenSubScreen(2, 0); break;
    case kOptions: Console::OpenSubScreen(3, 0); break;
    case kHelp: GetInGameMenuSeams().OpenHelpPages(1); break;
    case kGoals: Console::OpenSubScreen(4, 0); break;
    default: break;
    }
}

} // namespace ConsoleMenu

namespace QuitConfirm {

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kQuitLayouts, type);
}

ScreenHandle Setup(int32_t type) {
    ScreenHandle screen = ConsoleSubScreen::Setup(sQuit, LayoutFor(type));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sQuit);
    if (!pScreen) return nullptr;
    // No move callback is set, because the confirmations appear in place and do not slide. The
    // restart confirmation is wired the same way.
    pScreen->m_Callbacks[kScreenPushed].screen = QuitShown;
    pScreen->m_Callbacks[kScreenClicked].control = QuitClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = QuitEscape;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sQuit;
}

void SetFromTutorialComplete(int flag) {
    // Must be set before the player cancels, since only Cancel reads it.
    sbQuitFromTutorialComplete = flag ? 1 : 0;
}

void Confirm() {
    // A network game is left politely before the application leaves it.
    if (IsNetworkGame()) GetInGameMenuSeams().LeaveSession();
    GetInGameMenuSeams().SetAppState(kStateLeaveGame);
}

void Cancel() {
    Console::HideSubScreen(kQuitSlot);
    // Copied and cleared before the next screen opens, so a later quit from the ordinary menu goes
    // back to sub-screen 0.
    const int tutorial = sbQuitFromTutorialComplete;
    sbQuitFromTutorialComplete = 0;
    Console::OpenSubScreen(tutorial ? 7 : 0, 0);
}

} // namespace QuitConfirm

namespace RestartConfirm {

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kRestartLayouts, type);
}

ScreenHandle Setup(int32_t type) {
    ScreenHandle screen = ConsoleSubScreen::Setup(sRestart, LayoutFor(type));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sRestart);
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = RestartShown;
    pScreen->m_Callbacks[kScreenClicked].control = RestartClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = RestartEscape;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sRestart;
}

void Confirm() {
    if (IsNetworkGame()) return; // restarting is not offered in network games
    GetInGameMenuSeams().SetAppState(kStateRestart);
}

void Cancel() {
    Console::HideSubScreen(kRestartSlot);
    // Unlike the quit confirmation, this one has a single way back, sub-screen 0.
    Console::OpenSubScreen(0, 0);
}

} // namespace RestartConfirm

namespace SaveDoneNotice {

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kNoticeLayouts, type);
}

ScreenHandle Setup(int32_t type) {
    ScreenHandle screen = ConsoleSubScreen::Setup(sNotice, LayoutFor(type));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sNotice);
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = NoticeShown;
    // The notice slides, so it needs this callback; without it Dismiss would move the panel away
    // but the slot would stay shown.
    pScreen->m_Callbacks[kScreenMoveFinished].control = NoticeMoved;
    pScreen->m_Callbacks[kScreenClicked].control = NoticeClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = NoticeKey;
    pScreen->m_Callbacks[kScreenEnterDown].screen = NoticeKey;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sNotice;
}

void SetShowWithoutSlide(int flag) {
    // Call this before the notice is shown, because the flag is read only at the moment of
    // showing.
    sbNoticeWithoutSlide = flag ? 1 : 0;
}

void Dismiss() {
    // Only starts the slide; NoticeMoved hides the slot when it ends.
    ConsoleSubScreen::SlideOut(sNotice, 1);
}

} // namespace SaveDoneNotice
