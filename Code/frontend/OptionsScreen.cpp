// The options hub's hooks.
#include "frontend/OptionsScreen.h"

#include "audio/SoundManager.h"
#include "frontend/ControlsScreen.h"
#include "frontend/CreditsScreen.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/GameOptionsScreen.h"
#include "frontend/MainMenu.h"
#include "frontend/PlayerProfileList.h"
#include "interface/Interface2D.h"
#include "interface/KeyMap.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLabel.h"

namespace FrontEnd {
namespace OptionsScreen {
namespace {

enum : uint32_t { kLayout = 52, kDecoration = 190, kGameOptions = 187, kControls = 185, kCredits = 186, kBack = 184 };
constexpr int32_t kOwnEntry = 426;
constexpr int kClickSound = 12;

ScreenHandle sScreen = nullptr;
// The close action travels through this state: RequestClose passes it in, and OnUpdate carries it
// out on a later frame.
FrontEndScreenState sState;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

// A screen that is not there leaves the hub where it was rather than an empty front end.
void PushOrReturn(ScreenHandle next) {
    // Callers pop the hub before they come here, so pushing sScreen again restores it and does not
    // stack it twice.
    if (!gInterface2D.PushScreen(next)) gInterface2D.PushScreen(sScreen);
}

// After the controls screen popped itself: the hub again, the key map into the user key file
// (written whole or not at all) and the default profile's copy of it.
void OnControlsClosed() {
    gInterface2D.PushScreen(sScreen);
    K_String path;
    if (KeyMap::FindKeyFile(path, 1)) {
        K_SafeFileWriter writer;
        // Commit is reached only after the whole map was written; a failed Write leaves the writer
        // uncommitted and the previous key file in place.
        if (writer.Open(path.GetWide()) && gKeyMap.Write(writer.GetFile())) writer.Commit();
    }
    // This runs even if the key file could not be found or written.
    PlayerProfileList::ResetDefaultProfile();
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    // The switch below runs only on the frame where Update returns nonzero, so a click does not
    // change screens at once.
    if (!screen || !FrontEndScreen::Update(sState, screen, tick)) return;
    switch (sState.m_Action) {
    case kToMainMenu:
        // The main menu's animation is started with the same tick before the hub is popped.
        GetFrontEndSeams().AnimateMainMenu(tick, kOwnEntry, 0);
        gInterface2D.PopScreen();
        break;
    case kToGameOptions:
        // Pop comes before push here and in the cases below, because PushOrReturn may have to push
        // the hub itself.
        gInterface2D.PopScreen();
        PushOrReturn(GameOptionsScreen::GetScreen());
        break;
    case kToControls: {
        gInterface2D.PopScreen();
        K_String path;
        K_File file;
        // The bindings are read afresh from the key file before they are edited. If no file is
        // found or it does not open, gKeyMap keeps what it holds.
        if (KeyMap::FindKeyFile(path, 0) && file.Open(path.GetWide())) gKeyMap.Read(file);
        // The controls screen gets a pointer to gKeyMap itself, the same object that
        // OnControlsClosed writes out. Map, colour and return function are all set before the
        // screen is pushed.
        ControlsScreen::SetKeyMap(&gKeyMap);
        ControlsScreen::SetTitleColor(FrontEndScreen::GetFrontEndAccentColor(3));
        ControlsScreen::SetReturnFunction(OnControlsClosed);
        PushOrReturn(ControlsScreen::GetScreen());
        break;
    }
    case kToCredits:
        // The main menu is rearranged for the credits while the hub is still on the stack.
        MainMenu::SlideOptionsAside(tick);
        MainMenu::HideEntryLabels();
        gInterface2D.PopScreen();
        CreditsScreen::SetExpansion(0);
        PushOrReturn(CreditsScreen::GetScreen());
        break;
    default: break;
    }
}

void OnShow(K_Screen* screen) {
    if (screen) FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    // The sound comes before the switch, so a click on a control without a case still sounds.
    SoundManager::PlayClanSound(0, kClickSound, 1);
    switch (control->m_LayoutId) {
    case kBack: RequestClose(kToMainMenu); break;
    case kGameOptions: RequestClose(kToGameOptions); break;
    case kControls: RequestClose(kToControls); break;
    case kCredits: RequestClose(kToCredits); break;
    default: break;
    }
}

void OnEscape(K_Screen* screen) {
    if (screen) RequestClose(kToMainMenu);
}

} // namespace

void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    // The three screens behind the hub are built before the hub's own layout is checked, so they
    // exist even if that layout did not load.
    GameOptionsScreen::Build();
    ControlsScreen::Build();
    CreditsScreen::Build();
    sState = FrontEndScreenState();
    K_Screen* screen = Screen();
    if (!screen) return;
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    // Only the three labels leading onward are fitted to their text; kBack keeps its layout size.
    // The depths are set after the fitting.
    for (uint32_t id : {kGameOptions, kControls, kCredits})
        FrontEndScreen::FitLabelToText(dynamic_cast<ScreenLabel*>(screen->FindControl(id)));
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    // Callers get null, not a stale handle, once the screen no longer resolves.
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

int RequestClose(int32_t action) {
    // No screen changes here: the action is acted on in OnUpdate, when the closing has run its
    // course.
    return FrontEndScreen::RequestClose(sState, Screen(), action, FrontEndScreen::GetTick());
}

} // namespace OptionsScreen
} // namespace FrontEnd
