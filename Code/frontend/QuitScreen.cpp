// The quit confirmation's hooks.
#include "frontend/QuitScreen.h"

#include "audio/SoundManager.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/MainMenu.h"
#include "interface/Interface2D.h"
#include "screens/K_Screen.h"

namespace QuitScreen {
namespace {

// Runs the quit question as a small timed state machine. OnShow starts a fade-in, during which
// answers are refused; Cancel or Confirm then sets one flag, notes the start tick and starts a
// fade. OnUpdate watches the elapsed time and does the actual leaving, either popping back to the
// main menu or asking the application to close. Build must run first to load the layout and
// install the hooks.
enum : uint32_t { kLayout = 58, kQuit = 427, kStay = 368, kFarewell = 2 };
constexpr int32_t kOwnEntry = 427;
constexpr int kClickSound = 12;
constexpr int32_t kStateRequestClose = 11;

ScreenHandle sScreen = nullptr;
// At most one of the three is set at a time, which is why they can share the single start tick
// below.
int32_t sFadingIn = 0, sStaying = 0, sQuitting = 0;
uint32_t sStart = 0;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

void FadeAll(K_Screen* screen, float from, float to, float seconds) {
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext)
        screen->FadeControlObject(node->m_Data, from, to, seconds);
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    screen->ShowAllControls();
    screen->SetFocus(nullptr);
    for (uint32_t id : {kQuit, kStay})
        if (ScreenControl* button = screen->FindControl(id)) button->Release();
    // Has to follow ShowAllControls, which would otherwise leave the farewell visible beside the
    // question.
    screen->HideControl(screen->FindControlHandle(kFarewell));
    sFadingIn = 1;
    sStaying = sQuitting = 0;
    sStart = FrontEndScreen::GetTick();
    FadeAll(screen, 0.0f, 1.0f, 0.4f);
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen) return;
    // The 400 ms match the 0.4 s fade in OnShow. The unsigned difference stays right when the tick
    // wraps: from 0xFFFFFF00 to 0x90 is 400.
    if (sFadingIn && tick - sStart >= 400) {
        sFadingIn = 0;
        screen->EnableControl(screen->FindControlHandle(kQuit));
        screen->EnableControl(screen->FindControlHandle(kStay));
    }
    if (sStaying && tick - sStart >= 100) {
        sStaying = 0;
        GetFrontEndSeams().AnimateMainMenu(tick, kOwnEntry, 0);
        gInterface2D.PopScreen();
    } else if (sQuitting && tick - sStart >= 500) {
        // Cleared first, so the close is requested once and not again on each later frame.
        sQuitting = 0;
        GetFrontEndSeams().SetApplicationState(kStateRequestClose);
    }
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    SoundManager::PlayClanSound(0, kClickSound, 1);
    if (control->m_LayoutId == kStay)
        Cancel();
    else if (control->m_LayoutId == kQuit)
        Confirm();
}

void OnEscape(K_Screen* screen) {
    if (screen) Cancel();
}

} // namespace

void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    sFadingIn = sStaying = sQuitting = 0;
    K_Screen* screen = Screen();
    if (!screen) return;
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    // The farewell control keeps its own depth.
    ScreenControl* farewell = screen->FindControl(kFarewell);
    // Read before SetControlDepths, which would overwrite it, and put back afterwards.
    const float depth = farewell ? farewell->m_Depth : 0.0f;
    FrontEndScreen::SetControlDepths(screen);
    if (farewell) {
        farewell->m_Depth = depth;
        farewell->SetDepth(depth);
    }
}

ScreenHandle GetScreen() {
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

int Cancel() {
    K_Screen* screen = Screen();
    // The first answer wins: a second click or Escape during a fade cannot restart the timer or
    // mix staying with quitting.
    if (!screen || sStaying || sFadingIn || sQuitting) return 0;
    screen->DisableAllControls();
    sStaying = 1;
    sStart = FrontEndScreen::GetTick();
    FadeAll(screen, 1.0f, 0.0f, 0.1f);
    return 1;
}

int Confirm() {
    K_Screen* screen = Screen();
    if (!screen || sStaying || sFadingIn || sQuitting) return 0;
    MainMenu::Leave();
    screen->DisableAllControls();
    sQuitting = 1;
    sStart = FrontEndScreen::GetTick();
    ScreenControlHandle farewell = screen->FindControlHandle(kFarewell);
    // Shown after all controls are disabled; its 0.5 s fade matches the 500 ms that OnUpdate
    // waits.
    screen->ShowControl(farewell);
    screen->FadeControl(farewell, 0.0f, 1.0f, 0.5f);
    return 1;
}

} // namespace QuitScreen
