// The online name menu's hooks, and the name drop-down it shares with the direct-IP screen.
#include "frontend/OnlineNameMenu.h"

#include "audio/SoundManager.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/PlayerProfileList.h"
#include "interface/Interface2D.h"
#include "k_standard/K_String.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControl.h"

namespace OnlineNameMenu {
namespace {

// Handed to AnimateMainMenu as this menu's own entry when it closes to the main menu.
constexpr int32_t kOwnEntry = 424;
constexpr int kClickSound = 12;

ScreenHandle sScreen = nullptr;
// Shared by the callbacks: RequestClose hands the chosen action to it, and OnUpdate reads m_Action
// back once the screen has finished closing.
FrontEndScreenState sState;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    // The names are refilled at each show, so profiles added or deleted since the last visit are
    // reflected in the list.
    FillNames(sScreen, kName);
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    // Nothing happens until Update returns nonzero; until then the frame belongs to the screen's
    // own animation.
    if (!screen || !FrontEndScreen::Update(sState, screen, tick)) return;
    FrontEndSeams& seams = GetFrontEndSeams();
    switch (sState.m_Action) {
    case kToMainMenu:
        seams.AnimateMainMenu(tick, kOwnEntry, 0);
        gInterface2D.PopScreen();
        break;
    case kToLobby:
        // The menu leaves the stack first, so that the next screen takes its place. Session mode 5
        // is set before the network screen for the same mode is asked for.
        gInterface2D.PopScreen();
        seams.SetSessionMode(5);
        if (!seams.ShowNetworkScreen(5)) gInterface2D.PushScreen(sScreen); // no lobby yet: stay
        break;
    // This covers kToProfiles and any action without a case of its own. A zero from the profile
    // screen puts the menu back, so the stack is not left without it.
    default:
        gInterface2D.PopScreen();
        if (!seams.ShowPlayerProfileScreen(FrontEndScreen::GetFrontEndAccentColor(2))) gInterface2D.PushScreen(sScreen);
        break;
    }
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    // A highlighted control ignores the click entirely, sound included.
    if (!control || !screen || (control->m_Flags & ScreenControl::kHighlighted)) return;
    switch (control->m_LayoutId) {
    case kBack: SoundManager::PlayClanSound(0, kClickSound, 1); RequestClose(kToMainMenu); break;
    case kLobby: SoundManager::PlayClanSound(0, kClickSound, 1); RequestClose(kToLobby); break;
    case kProfiles: SoundManager::PlayClanSound(0, kClickSound, 1); RequestClose(kToProfiles); break;
    default: break;
    }
}

// The name is taken over when the list closes, so the lobby and profile buttons need not read the
// combo box themselves.
void OnDropDown(ScreenControl* control, K_Screen*) {
    if (control && control->m_LayoutId == kName) TakeName(sScreen, kName);
}

void OnEscape(K_Screen* screen) {
    if (screen) RequestClose(kToMainMenu);
}

} // namespace

void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    // A rebuild drops any close still pending from the previous layout.
    sState = FrontEndScreenState();
    K_Screen* screen = Screen();
    if (!screen) {
        sScreen = nullptr;
        return;
    }
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenDropDownClosed].control = OnDropDown;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    // The stored handle is given out only while it still resolves to a screen; otherwise callers
    // get null.
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

int RequestClose(int32_t action) {
    return FrontEndScreen::RequestClose(sState, Screen(), action, FrontEndScreen::GetTick());
}

void FillNames(ScreenHandle handle, uint32_t comboId) {
    K_Screen* screen = ::GetScreen(handle);
    auto* combo = screen ? dynamic_cast<ScreenComboBox*>(screen->FindControl(comboId)) : nullptr;
    if (!combo) return;
    PlayerProfileList::FillComboBox(combo);
    K_String local;
    GetLocalPlayerName(local);
    combo->SelectItemByText(local);
    // A local name that matches no item leaves the selection below 0. The first item is then
    // selected before m_Text is read, since its text becomes the local name; with an empty list
    // the local name stays as it is.
    if (combo->GetSelection() < 0 && combo->GetItemCount()) {
        combo->SetSelection(0);
        SetLocalPlayerName(combo->m_Text.GetText());
    }
}

void TakeName(ScreenHandle handle, uint32_t comboId) {
    K_Screen* screen = ::GetScreen(handle);
    auto* combo = screen ? dynamic_cast<ScreenComboBox*>(screen->FindControl(comboId)) : nullptr;
    // An empty list returns early, so the local player's name is never replaced by the text of an
    // empty box.
    if (!combo || !combo->GetItemCount()) return;
    if (combo->GetSelection() < 0) combo->SetSelection(0);
    SetLocalPlayerName(combo->m_Text.GetText());
}

} // namespace OnlineNameMenu
