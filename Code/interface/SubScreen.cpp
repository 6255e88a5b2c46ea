// The console sub-screens' shared frame: set-up over the console's menu button, the show step,
// the slide-out and the end of a slide.
#include "interface/SubScreen.h"

#include "buildings/PlayerManager.h"
#include "interface/Console.h"
#include "interface/ChatInputBox.h"
#include "interface/ConsoleMenu.h"
#include "interface/GoalsScreen.h"
#include "interface/HelpPages.h"
#include "interface/InGameOptions.h"
#include "interface/LoadGameScreen.h"
#include "interface/PlaylistScreen.h"
#include "interface/TutorialScreens.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceSeams.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenManager.h"
#include "world/GameGlobals.h"
#include "k_standard/K_Time.h"

#include <cstdint>

namespace console_sub_screen {

// The frames set up, for the per-pass step (screen callbacks carry no user data).
constexpr int32_t kMaxFrames = 16;
// Entries stay once set, so a registered frame needs static lifetime, as the modules' file-scope
// frames have. Null marks a free place.
ConsoleSubScreen::Frame* sFrames[kMaxFrames] = {};

// Setup runs again whenever a screen is loaded anew; looking for the frame first keeps it from
// taking a second place.
void Register(ConsoleSubScreen::Frame& frame) {
    for (ConsoleSubScreen::Frame*& p : sFrames)
        if (p == &frame) return;
    for (ConsoleSubScreen::Frame*& p : sFrames)
        if (!p) {
            p = &frame;
            return;
        }
}

// The callback receives only the screen, so its frame is found by comparing screens.
void OnFrameCallback(uint32_t, K_Screen* pScreen) {
    for (ConsoleSubScreen::Frame* p : sFrames)
        if (p && ConsoleSubScreen::GetScreen(*p) == pScreen) ConsoleSubScreen::StepSlide(*p);
}

} // namespace console_sub_screen

namespace ConsoleSubScreen {

using namespace console_sub_screen;

// Type 1 reads records[0] and type 4 records[3]. The -1 for other types makes Setup return null
// before it loads anything.
int32_t LayoutOf(const int32_t records[4], int32_t type) {
    return type >= 1 && type <= 4 ? records[type - 1] : -1;
}

K_Screen* GetScreen(const Frame& frame) {
    // The leading :: picks the global lookup by handle over this function of the same name.
    return ::GetScreen(frame.m_hScreen);
}

ScreenControl* Find(const Frame& frame, int32_t id) {
    K_Screen* pScreen = GetScreen(frame);
    return pScreen ? pScreen->FindControl(uint32_t(id)) : nullptr;
}

int IsLayerHidden() {
    return gInterface2D.GetLayer(0).IsHidden() ? 1 : 0;
}

// The frame is cleared first and receives its screen handle last, so after any failure it holds no
// screen and the other functions here find nothing to act on.
ScreenHandle Setup(Frame& frame, int32_t record) {
    frame = Frame();
    if (record < 0) return nullptr;
    ScreenHandle screen = GetConsoleSeams().LoadLayout(record);
    K_Screen* pScreen = ::GetScreen(screen);
    if (!pScreen) return nullptr;
    ScreenControl* pButton = nullptr;
    frame.m_hMenuButton = pScreen->FindControlHandle(uint32_t(kMenuButton), &pButton);
    // The menu button is optional, unlike the panel: without it, or without the console's own,
    // only the placing is skipped.
    if (ScreenControl* pConsoleButton = Console::GetMenuButton(); pButton && pConsoleButton) {
        pButton->SetPosition(pConsoleButton->m_X, pConsoleButton->m_Y);
        pButton->SetSize(pConsoleButton->m_Width, pConsoleButton->m_Height);
    }
    pScreen->m_Callbacks[kScreenPressed].control = OnButtonPressed;
    pScreen->m_Callbacks[kScreenOnFrame].time = OnFrameCallback;
    pScreen->CheckResolution();
    pScreen->HideAllControls();
    ScreenControl* pPanel = nullptr;
    frame.m_hPanel = pScreen->FindControlHandle(uint32_t(kPanel), &pPanel);
    // The screen is released here because the caller gets null and would have no handle to release
    // it with.
    if (!frame.m_hPanel || !pPanel) {
        ReleaseScreen(screen);
        frame = Frame();
        return nullptr;
    }
    // Read after CheckResolution, so home is the panel's place in the layout as fitted to the
    // resolution. SlideOut starts from it.
    frame.m_Home = K_Vector3(pPanel->m_X, pPanel->m_Y, pPanel->m_Depth);
    frame.m_hScreen = screen;
    Register(frame);
    return screen;
}

// When StepMove reports the end of the move, the module's move-finished callback is called from
// here; it leads back to OnMoveFinished. Without an active move nothing happens, so extra calls do
// no harm.
void StepSlide(Frame& frame) {
    K_Screen* pScreen = GetScreen(frame);
    ScreenControl* pPanel = pScreen ? pScreen->GetControl(frame.m_hPanel) : nullptr;
    if (!pPanel || !pPanel->m_TimedMove.active) return;
    // Real time, as the frames draw with: the game's clock stands still while the menu pauses it.
    if (pPanel->StepMove(uint32_t(gRealTimeClock.GetTime())) && pScreen->m_Callbacks[kScreenMoveFinished].control)
        pScreen->m_Callbacks[kScreenMoveFinished].control(pPanel, pScreen);
}

// Only flags the slide-in, without starting a move. The other controls stay as they are until
// FinishOpening shows them.
void OnShow(Frame& frame, int slideIn) {
    K_Screen* pScreen = GetScreen(frame);
    if (!pScreen) return;
    pScreen->ShowControl(frame.m_hPanel);
    if (frame.m_hMenuButton && !IsLayerHidden()) pScreen->ShowControl(frame.m_hMenuButton);
    pScreen->SetFocus(nullptr);
    frame.m_bClosing = 0;
    frame.m_Choice = 0;
    frame.m_bOpening = slideIn ? 1 : 0;
}

void ShowAt(Frame& frame, const K_Vector3& at) {
    K_Screen* pScreen = GetScreen(frame);
    if (!pScreen) return;
    // A move still running would carry the panel away from the point set below.
    pScreen->StopControlAnimations(frame.m_hPanel);
    if (ScreenControl* pPanel = pScreen->GetControl(frame.m_hPanel)) {
        pPanel->SetPosition(at.x, at.y);
        pPanel->SetDepth(at.z);
    }
    FinishOpening(frame);
}

void FinishOpening(Frame& frame) {
    K_Screen* pScreen = GetScreen(frame);
    // Cleared even without a screen, or IsBusy would go on answering 1.
    frame.m_bOpening = 0;
    if (!pScreen) return;
    pScreen->ShowAllControls();
    pScreen->EnableAllControls();
    // Must follow the two calls above, which show and enable the menu button along with the rest.
    if (frame.m_hMenuButton && IsLayerHidden()) {
        pScreen->HideControl(frame.m_hMenuButton);
        pScreen->DisableControl(frame.m_hMenuButton);
    }
}

int32_t OnMoveFinished(Frame& frame, ScreenControl* pControl) {
    K_Screen* pScreen = GetScreen(frame);
    // Moves of controls other than the panel end here with 0, so they neither open nor close the
    // screen.
    if (!pScreen || !pControl || pScreen->GetControl(frame.m_hPanel) != pControl) return 0;
    // Closing is tested first; any other finished move of the panel counts as an opening. The flag
    // is cleared before the module acts on the 2, so its frame is no longer busy by then.
    if (frame.m_bClosing) {
        frame.m_bClosing = 0;
        return 2;
    }
    FinishOpening(frame);
    return 1;
}

// The flags alone miss a move started elsewhere, and the move alone misses the time between OnShow
// and the start of the slide, so both are tested.
int IsBusy(const Frame& frame) {
    if (frame.m_bOpening || frame.m_bClosing) return 1;
    K_Screen* pScreen = GetScreen(frame);
    ScreenControl* pPanel = pScreen ? pScreen->GetControl(frame.m_hPanel) : nullptr;
    return pPanel && pPanel->m_TimedMove.active ? 1 : 0;
}

int SlideOut(Frame& frame, int resume) {
    K_Screen* pScreen = GetScreen(frame);
    // A second request during a slide changes nothing, not even the console's resume flag.
    if (!pScreen || IsBusy(frame)) return 0;
    Console::GetState().m_bResumeGame = resume ? 1 : 0;
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), 3);
    pScreen->SetFocus(nullptr);
    pScreen->DisableAllControls();
    // Everything is hidden first, then the panel and perhaps the menu button are brought back for
    // the slide.
    pScreen->HideAllControls();
    pScreen->ShowControl(frame.m_hPanel);
    if (frame.m_hMenuButton && !IsLayerHidden()) pScreen->ShowControl(frame.m_hMenuButton);
    // Only the depth changes: a home depth of 1 slides to 4 while x and y stay.
    const K_Vector3 away(frame.m_Home.x, frame.m_Home.y, frame.m_Home.z + kSlideDepth);
    pScreen->MoveControl(frame.m_hPanel, frame.m_Home, away, kSlideSeconds);
    // Makes the next OnMoveFinished for the panel answer 2 instead of treating the move as an
    // opening.
    frame.m_bClosing = 1;
    return 1;
}

// Slots 1 and 11 depend on the session mode, and their tutorial screens ignore the console type. A
// null from a module's Setup is passed on.
ScreenHandle Create(int32_t slot, int32_t type, int32_t sessionMode) {
    switch (slot) {
    case 0: return ChatInputBox::Setup(type);
    case 1: return sessionMode == 1 ? TutorialMenu::Setup() : ConsoleMenu::Setup(type, sessionMode);
    case 2: return QuitConfirm::Setup(type);
    case 3: return LoadGameScreen::Setup(type);
    case 4: return SaveGameScreen::Setup(type);
    case 5: return OptionsScreen::Setup(type);
    case 6: return HelpPages::Setup(type);
    case 7: return GoalsScreen::Setup(type);
    case 8: return SaveDoneNotice::Setup(type);
    case 9: return OverwriteConfirm::Setup(type);
    case 10: return PlaylistScreen::Setup(type);
    case 11: return sessionMode == 1 ? TutorialComplete::Setup() : nullptr;
    case 12: return RestartConfirm::Setup(type);
    default: return nullptr;
    }
}

void OnButtonPressed(ScreenControl*, K_Screen*) {
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), 12);
}

// Modules call this from their own clicked callbacks, since Setup installs only the pressed one.
void PlayClickSound() {
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), 13);
}

} // namespace ConsoleSubScreen
