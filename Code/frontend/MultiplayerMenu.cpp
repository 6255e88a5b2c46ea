// The multiplayer menu's hooks and its network check.
#include "frontend/MultiplayerMenu.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FileTransferScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/LobbyPage.h"
#include "interface/Interface2D.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "frontend/SetupText.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenLabel.h"

namespace MultiplayerMenu {
namespace {

constexpr int32_t kOwnEntry = 424;
constexpr int kClickSound = 12;
constexpr uint32_t kNoNetworkText = 310;
constexpr uint32_t kCheckMs = 1000;
const uint32_t kNetworkButtons[3] = {kLocal, kDirect, kOnline};

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
uint32_t sLastCheck = 0;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

void SetMessage(uint32_t textId) {
    auto* label = Screen() ? dynamic_cast<ScreenLabel*>(Screen()->FindControl(kMessage)) : nullptr;
    if (!label) return;
    K_String text;
    K_TextTable* table = K_GetTextTable(SetupText::GetTextTable());
    if (textId && table) table->GetText(text, textId);
    label->SetText(text);
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    CheckNetwork();
    sLastCheck = FrontEndScreen::GetTick();
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen) return;
    const int32_t wasFadingIn = sState.m_bFadingIn;
    if (FrontEndScreen::Update(sState, screen, tick)) {
        FrontEndSeams& seams = GetFrontEndSeams();
        if (sState.m_Action == kToMainMenu) {
            seams.AnimateMainMenu(tick, kOwnEntry, 0);
            gInterface2D.PopScreen();
            return;
        }
        seams.SetOnlineFlag(sState.m_Action == kToOnline ? 1 : 0);
        gInterface2D.PopScreen();
        // The local-network lobby is the lobby page's own; the online path goes through the
        // name menu when there is one, else straight to the internet lobby.
        int shown = 0;
        if (sState.m_Action == kToLocalLobby)
            shown = OnlineLobby::ShowLobbyPage(0);
        else
            shown = seams.ShowNetworkScreen(sState.m_Action) ||
                    (sState.m_Action == kToOnline && OnlineLobby::ShowLobbyPage(1));
        if (!shown) gInterface2D.PushScreen(sScreen);
        return;
    }
    // The fade-in's end enabled every control: the check puts the network buttons right again.
    if (wasFadingIn && !sState.m_bFadingIn) CheckNetwork();
    if (!sState.m_bFadingIn && !sState.m_bClosing && tick - sLastCheck > kCheckMs) {
        CheckNetwork();
        sLastCheck = tick;
    }
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    // An unavailable button takes no click.
    if (!control || !screen || (control->m_Flags & ScreenControl::kHighlighted)) return;
    gGameSetup.Reset();
    SoundManager::PlayClanSound(0, kClickSound, 1);
    switch (control->m_LayoutId) {
    case kBack: RequestClose(kToMainMenu); break;
    case kLocal: RequestClose(kToLocalLobby); break;
    case kDirect: RequestClose(kToDirectIp); break;
    case kOnline: RequestClose(kToOnline); break;
    default: break;
    }
}

void OnEscape(K_Screen* screen) {
    if (!screen) return;
    gGameSetup.Reset();
    RequestClose(kToMainMenu);
}

} // namespace

void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    GetFrontEndSeams().BuildNetworkScreens();
    OnlineLobby::SetUpLobbyPages();
    FileTransferScreen::Build();
    sState = FrontEndScreenState();
    K_Screen* screen = Screen();
    if (!screen) return;
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    for (uint32_t id : kNetworkButtons) FrontEndScreen::FitLabelToText(dynamic_cast<ScreenLabel*>(screen->FindControl(id)));
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

// A failed lookup (an empty text) counts as a network. Until the network screens exist the
// buttons stay unavailable whatever the address: there is nothing for them to open.
int CheckNetwork() {
    K_Screen* screen = Screen();
    if (!screen) return 0;
    FrontEndSeams& seams = GetFrontEndSeams();
    K_String address;
    seams.GetLocalAddressText(address);
    const int loopbackOnly = address.IsEqual(K_String("127.0.0.1"));
    SetMessage(loopbackOnly ? kNoNetworkText : 0);
    const int available = !loopbackOnly && seams.HasNetworkScreens();
    // The lobby pages open their buttons by themselves once their screens are there; the
    // direct IP as soon as its own screen is.
    const int lan = !loopbackOnly && OnlineLobby::GetLanLobbyPage() && OnlineLobby::GetLanLobbyPage()->GetScreen();
    const int online = !loopbackOnly && OnlineLobby::GetInternetPage() && OnlineLobby::GetInternetPage()->GetScreen();
    int anyAvailable = 0;
    for (uint32_t id : kNetworkButtons) {
        ScreenControl* button = screen->FindControl(id);
        if (!button) continue;
        const int usable = id == kDirect ? !loopbackOnly && seams.HasNetworkScreen(kToDirectIp)
                                         : available || (id == kLocal && lan) || (id == kOnline && online);
        anyAvailable |= usable;
        if (usable)
            screen->UnhighlightControlObject(button);
        else
            screen->HighlightControlObject(button);
    }
    return anyAvailable;
}

int RequestClose(int32_t action) {
    return FrontEndScreen::RequestClose(sState, Screen(), action, FrontEndScreen::GetTick());
}

} // namespace MultiplayerMenu
