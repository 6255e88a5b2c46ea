// The direct-IP screen's hooks, hosting and joining.
#include "frontend/DirectIpScreen.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/GameSettingsPage.h"
#include "frontend/OnlineLobby.h"
#include "frontend/OnlineNameMenu.h"
#include "frontend/SetupText.h"
#include "frontend/StagingPage.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "K_Network/NetAddress.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "session/GameSession.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"

namespace DirectIpScreen {
namespace {

constexpr int32_t kOwnEntry = 424;
constexpr int kClickSound = 12;
constexpr uint32_t kHostFailedText = 281;
constexpr uint32_t kJoinFailedText = 282;
constexpr uint32_t kDefaultGameNameText = 1;
const char16_t kAddressValue[] = u"LastDirectIPAddress";

ScreenHandle sScreen = nullptr;
// The fade and close state shared by OnShow, OnUpdate, RequestClose and the guards in Host and
// Join.
FrontEndScreenState sState;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}
ScreenControl* Control(uint32_t id) {
    K_Screen* screen = Screen();
    return screen ? screen->FindControl(id) : nullptr;
}
// A missing control and one of another type both give null, so callers need a single test.
ScreenEditBox* Entry(uint32_t id) {
    return dynamic_cast<ScreenEditBox*>(Control(id));
}

K_String Text(uint32_t id) {
    K_String text;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
    return text;
}

void ShowMessage(uint32_t textId) {
    // A message is dropped while a dialog is open, so the open one keeps its text and callback.
    if (MessageDialog::GetState().m_bOpen) return;
    MessageDialog::SetButtonLayout(0);
    MessageDialog::SetText(Text(textId));
    // The dialog is shared with other screens; clearing the callback keeps an earlier owner's
    // handler from receiving this answer.
    MessageDialog::SetResultCallback(nullptr, nullptr);
    MessageDialog::Show();
}

// Join is greyed while there is no address to join.
void UpdateJoin() {
    K_Screen* screen = Screen();
    ScreenEditBox* address = Entry(kAddress);
    ScreenControl* join = Control(kJoin);
    if (!screen || !join) return;
    // Highlighting serves as the disabled state here: OnClick ignores a control with that flag.
    if (address && !address->GetText().IsEmpty())
        screen->UnhighlightControlObject(join);
    else
        screen->HighlightControlObject(join);
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    if (!GetFrontEndSeams().GetOnlineFlag()) screen->HideControlObject(Control(kOnlineOnly));
    OnlineNameMenu::FillNames(sScreen, kName);
    // The password is emptied on each show, while the address comes back from the registry.
    if (ScreenEditBox* password = Entry(kPassword)) password->ClearText();
    if (ScreenEditBox* address = Entry(kAddress)) {
        K_String remembered;
        // A failed read must leave an empty string, which in turn keeps Join greyed.
        if (!K_RegistryReadString(K_String(kAddressValue), remembered)) remembered.Clear();
        address->SetText(remembered);
        address->SetCaret(remembered.GetLength());
        screen->SetFocus(address);
    }
    UpdateJoin();
    if (auto* local = dynamic_cast<ScreenLabel*>(Control(kLocalAddress))) {
        K_String text;
        GetFrontEndSeams().GetLocalAddressText(text);
        local->SetText(text);
    }
}

// Join's state is polled on each update because no callback for edits is registered. Past that,
// nothing happens until FrontEndScreen::Update returns nonzero; then the stored action decides
// where to go.
void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen) return;
    UpdateJoin();
    if (!FrontEndScreen::Update(sState, screen, tick)) return;
    switch (sState.m_Action) {
    case kToMainMenu:
        gGameSetup.Reset();
        GetFrontEndSeams().AnimateMainMenu(tick, kOwnEntry, 0);
        gInterface2D.PopScreen();
        break;
    case kHosted:
    case kJoined: {
        // An open dialog is hidden before the screens change and shown again afterwards, so it
        // goes up after the new screen. If the staging page can't be shown, this screen is pushed
        // back so the player isn't left without one.
        const int dialog = MessageDialog::GetState().m_bOpen;
        if (dialog) MessageDialog::Hide();
        gInterface2D.PopScreen();
        if (!OnlineLobby::ShowStagingPage()) gInterface2D.PushScreen(sScreen);
        if (dialog) MessageDialog::Show();
        break;
    }
    // Takes kToProfiles and any unlisted action; a profile screen that fails to show brings this
    // one back.
    default:
        gInterface2D.PopScreen();
        if (!GetFrontEndSeams().ShowPlayerProfileScreen(FrontEndScreen::GetFrontEndAccentColor(2)))
            gInterface2D.PushScreen(sScreen);
        break;
    }
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen || (control->m_Flags & ScreenControl::kHighlighted)) return;
    const uint32_t id = control->m_LayoutId;
    // Filtering the ids before the sound keeps clicks on the name, the edit boxes and other
    // controls silent.
    if (id != kBack && id != kProfiles && id != kHostBase && id != kHostExpansion && id != kJoin) return;
    SoundManager::PlayClanSound(0, kClickSound, 1);
    switch (id) {
    case kBack: RequestClose(kToMainMenu); break;
    case kProfiles: RequestClose(kToProfiles); break;
    case kHostBase: Host(0); break;
    case kHostExpansion: Host(1); break;
    default: Join(); break;
    }
}

void OnDropDown(ScreenControl* control, K_Screen*) {
    if (control && control->m_LayoutId == kName) OnlineNameMenu::TakeName(sScreen, kName);
}

void OnEscape(K_Screen* screen) {
    if (screen) RequestClose(kToMainMenu);
}

} // namespace

// Starts from a fresh state, and a layout that didn't load leaves a null handle, which makes Host
// and Join return 0.
void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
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
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

// Only asks for the close; the change of screen happens later in OnUpdate, once the close has run.
int RequestClose(int32_t action) {
    return FrontEndScreen::RequestClose(sState, Screen(), action, FrontEndScreen::GetTick());
}

int Host(int expansion) {
    // A call during the fade-in or a running close returns 0 without a dialog, unlike a failed
    // start.
    if (!Screen() || sState.m_bFadingIn || sState.m_bClosing) return 0;
    GameSetup& setup = gGameSetup;
    setup.m_bExpansion = expansion ? 1 : 0;
    OnlineLobby::ScanLevels();
    OnlineNameMenu::TakeName(sScreen, kName);
    // 1 marks the hosting path and 2, in Join, the joining path.
    setup.m_LobbyReturn = 1;
    const K_String password = Entry(kPassword) ? Entry(kPassword)->GetText() : K_String();
    setup.m_Password = password;
    // The flag follows the text: an empty box gives 0, anything typed gives 1.
    setup.m_PasswordFlag = password.IsEmpty() ? 0 : 1;
    OnlineLobby::SessionControl& session = OnlineLobby::GetSessionControl();
    // A session left from an earlier attempt is closed before the mode is chosen and the new one
    // starts. Mode 0 is used for hosting and 1 for joining.
    session.Close();
    OnlineLobby::SelectSetupMode(0);
    if (!OnlineLobby::StartSession()) {
        ShowMessage(kHostFailedText);
        return 0;
    }
    // The host's defaults and game name are applied only once the session has started, so a failed
    // start doesn't touch them.
    if (GameSettingsPage* settings = OnlineLobby::GetSettingsPage()) settings->LoadHostDefaults();
    session.RefreshAdvertisement();
    K_String name;
    // A name that is missing from the registry or stored empty falls back to text 1 of the set-up
    // table.
    if (!K_RegistryReadString(K_String(u"LastGameName"), name) || name.IsEmpty()) name = Text(kDefaultGameNameText);
    setup.m_GameName = name;
    RequestClose(kHosted);
    return 1;
}

// The address must be a dotted IPv4 address and the session must start (or still be joining).
int Join() {
    // The same silent guard as in Host; it also keeps a second click from starting another session
    // while the close runs.
    if (!Screen() || sState.m_bFadingIn || sState.m_bClosing) return 0;
    GameSetup& setup = gGameSetup;
    const K_String typed = Entry(kAddress) ? Entry(kAddress)->GetText() : K_String();
    // The typed address is remembered whatever happens next.
    K_RegistryWriteString(K_String(kAddressValue), typed);
    NetAddress host;
    // Empty text is refused before parsing. The port always comes from GetGamePort, cut to 16
    // bits. Up to this point neither the set-up nor the current session has been changed, so a bad
    // address costs nothing but the dialog.
    if (typed.IsEmpty() || !host.FromString(kNetTransportUDP, typed, uint16_t(GetGamePort()))) {
        ShowMessage(kJoinFailedText);
        return 0;
    }
    setup.m_HostAddress = host;
    setup.m_LobbyReturn = 2;
    setup.m_Password = Entry(kPassword) ? Entry(kPassword)->GetText() : K_String();
    OnlineLobby::SessionControl& session = OnlineLobby::GetSessionControl();
    session.Close();
    OnlineLobby::SelectSetupMode(1);
    // The ready mark is cleared before the session starts, so one set in an earlier game isn't
    // carried into this one.
    if (StagingPage* staging = OnlineLobby::GetStagingPage()) staging->SetReady(0);
    // Joining can take longer than this call: a start that returns 0 is a failure only if the
    // session isn't waiting either. The screen then closes towards the staging page while the join
    // is still pending.
    if (!OnlineLobby::StartSession() && !session.IsWaiting()) {
        ShowMessage(kJoinFailedText);
        return 0;
    }
    RequestClose(kJoined);
    return 1;
}

} // namespace DirectIpScreen
