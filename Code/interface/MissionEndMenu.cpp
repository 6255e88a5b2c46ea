// The mission-end menu's buttons.
#include "interface/MissionEndMenu.h"

#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"

#include <cstdint>

namespace MissionEndMenu {

namespace {

// Loads the menu's screen, hooks its callbacks and turns a button press into the matching way out.
// Setup keeps the screen's handle in sScreen until Release or the next Setup gives it back. Clicks
// arrive through OnClick and are carried out by OnControlClicked, which works through the in-game
// menu seams and the interface's screen stack.
constexpr int32_t kRestartState = 6;
constexpr int32_t kLoadEntry = 423;
constexpr int32_t kLoadFailedText = 307;

ScreenHandle sScreen = nullptr;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

void OnNothing(uint32_t, K_Screen*) {}
// A push clears the focus: the main-menu button takes it again when the menu shows.
void OnShow(K_Screen* screen) {
    if (screen) screen->SetFocus(screen->FindControl(kMainMenu));
}
void OnHide(K_Screen* screen) {
    if (screen) screen->StopAllEffects();
}
void OnClick(ScreenControl* control, K_Screen*) {
    OnControlClicked(control);
}
void OnEscape(K_Screen*) {}

} // namespace

int Setup() {
    // Setting up again releases the earlier handle first, so only one is held.
    if (sScreen) ReleaseScreen(sScreen);
    sScreen = GetConsoleSeams().LoadLayout(kScreen);
    K_Screen* screen = Screen();
    if (!screen) return 0;
    screen->ShowAllControls();
    screen->EnableAllControls();
    screen->StartAllEffects();
    screen->SetFocus(screen->FindControl(kMainMenu));
    screen->m_Callbacks[kScreenOnFrame].time = OnNothing;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    GetInGameMenuSeams().SetGameCameraEnabled(0);
    return 1;
}

ScreenHandle GetScreen() {
    // A handle that no longer resolves to a screen is reported as none.
    return Screen() ? sScreen : nullptr;
}

void Release() {
    if (sScreen) ReleaseScreen(sScreen);
    sScreen = nullptr;
}

void OnControlClicked(ScreenControl* pControl) {
    InGameMenuSeams& seams = GetInGameMenuSeams();
    seams.PlayClickSound();
    if (!pControl) return;
    const int32_t id = int32_t(pControl->m_LayoutId);
    // Other controls only make the click sound; the filter comes before the fade so that they
    // leave the game layer alone.
    if (id != kLoadGame && id != kQuickLoad && id != kRestart && id != kMainMenu) return;
    seams.FadeOutGameLayer(0.0f);
    switch (id) {
    case kLoadGame:
        seams.SetLoadScreenFromMissionEnd();
        gInterface2D.PopScreen();
        seams.ReturnToFrontEnd();
        seams.SelectMainMenuEntry(kLoadEntry);
        seams.ShowLoadGameScreen();
        break;
    case kQuickLoad:
        // The menu is popped only if the quick save loads. On failure it stays up, and the message
        // is skipped while the dialog is locked.
        if (seams.LoadQuickSave()) gInterface2D.PopScreen();
        else if (!seams.IsMessageDialogLocked()) seams.ShowMessage(0, 0, kLoadFailedText);
        break;
    case kRestart:
        seams.SetAppState(kRestartState);
        break;
    // Only kMainMenu can get here, because the filter above let just four ids through.
    default:
        gInterface2D.PopScreen();
        seams.ReturnToFrontEnd();
        seams.ClearCampaignGlobals();
        seams.BuildDefaultPlaylist();
        seams.FadeOutAllMusic(1.0f);
        break;
    }
}

} // namespace MissionEndMenu
