// The single-player menu's hooks and its story-effect counters.
#include "frontend/SinglePlayerMenu.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/SkirmishSetupScreen.h"
#include "frontend/TutorialsScreen.h"
#include "interface/Interface2D.h"
#include "k_standard/K_Registry.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLabel.h"

#include <climits>

namespace SinglePlayerMenu {
namespace {

// Runs the single-player menu as a set of screen callbacks that Build installs. A click or the
// escape key does not change screens at once: RequestClose records an action, and OnUpdate carries
// it out when the front end's update reports the close as done. Campaign entries skip that path,
// fill the shared game set-up and start the game directly. OnShow also plays a story effect while
// its flag is set and keeps the number of plays in the registry.
enum : uint32_t {
    kLayout = 134,
    kBack = 368,
    kCampaign = 441,
    kExpansionCampaign = 434,
    kSkirmish = 439,
    kTutorials = 438,
    kStoryEffect1 = 416,
    kStoryEffect2 = 417,
};
constexpr int32_t kOwnEntry = 425;
constexpr int kClickSound = 12;

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
int32_t sStoryEffect = 0;

// The leading :: is needed, since a plain GetScreen would find this namespace's own function,
// which takes no handle.
K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen || !FrontEndScreen::Update(sState, screen, tick)) return;
    FrontEndSeams& seams = GetFrontEndSeams();
    switch (sState.m_Action) {
    case SinglePlayerMenu::kToMainMenu:
        seams.AnimateMainMenu(tick, kOwnEntry, 0);
        gInterface2D.PopScreen();
        break;
    case SinglePlayerMenu::kToSkirmish:
        // Popped before the push, so the set-up screen takes this menu's place and does not lie on
        // top of it.
        gInterface2D.PopScreen();
        gInterface2D.PushScreen(SkirmishSetupScreen::GetScreen());
        break;
    case SinglePlayerMenu::kToTutorials:
        gInterface2D.PopScreen();
        gInterface2D.PushScreen(TutorialsScreen::GetScreen());
        break;
    default:
        break;
    }
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    // With the flag off, neither the effect nor the registry counter is touched.
    if (!sStoryEffect) return;
    screen->m_Effects.Update(FrontEndScreen::GetTick());
    screen->StartEffectControlObject(screen->FindControl(kStoryEffect1));
    screen->StartEffectControlObject(screen->FindControl(kStoryEffect2));
    int count = 0, total = 0;
    // A value that cannot be read counts as 0. Without a stored total the effect therefore plays
    // this once and the flag goes off.
    if (!K_RegistryReadDword(K_String("EMFLStoryEffectCount"), count)) count = 0;
    if (!K_RegistryReadDword(K_String("EMFLStoryEffectTotal"), total)) total = 0;
    // A count already at the largest stays there rather than wrapping to a negative one.
    const int shown = count < INT_MAX ? count + 1 : INT_MAX;
    K_RegistryWriteDword(K_String("EMFLStoryEffectCount"), uint32_t(shown));
    // With a total of 5, a count of 3 is stored as 4 and the flag stays on; at the next show 4 is
    // stored as 5 and the flag goes off.
    sStoryEffect = shown < total ? 1 : 0;
}

// Starts a campaign level; the application leaves the front end.
void StartCampaign(const char* level, const char* script, uint32_t expansion) {
    FrontEndSeams& seams = GetFrontEndSeams();
    // The set-up has to be complete before StartGame at the end. Session mode 0 goes with the
    // campaign; the skirmish screen sets 2.
    seams.SetSessionMode(0);
    gGameSetup.m_LobbyReturn = 0;
    gGameSetup.m_bCampaign = 1;
    gGameSetup.m_LevelFile = level;
    gGameSetup.m_ScriptLibrary = script;
    gGameSetup.m_bExpansion = expansion;
    seams.StartGame();
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    // Must come before the switch: StartCampaign fills in the level and script afterwards, and a
    // later reset would wipe them.
    gGameSetup.Reset();
    SoundManager::PlayClanSound(0, kClickSound, 1);
    switch (control->m_LayoutId) {
    case kBack:
        SinglePlayerMenu::RequestClose(SinglePlayerMenu::kToMainMenu);
        break;
    case kCampaign:
        StartCampaign("single\\Vovivu1AIntro.rnw", "Vovivu Intro.dll", 0);
        break;
    case kExpansionCampaign:
        StartCampaign("Expansion\\Cinematic A.kme", "Cinematic_A.dll", 1);
        break;
    case kSkirmish:
        // Makes the set-up screen start afresh on its next show. Its return from the profile
        // screen makes no such request and so keeps the player's choices.
        SkirmishSetupScreen::RequestResetOnShow();
        SinglePlayerMenu::RequestClose(SinglePlayerMenu::kToSkirmish);
        break;
    case kTutorials:
        SinglePlayerMenu::RequestClose(SinglePlayerMenu::kToTutorials);
        break;
    default:
        break;
    }
}

void OnEscape(K_Screen* screen) {
    if (screen) SinglePlayerMenu::RequestClose(SinglePlayerMenu::kToMainMenu);
}

} // namespace


void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    // Both screens are built before this menu's own layout is checked, so they exist even when
    // this one failed to load.
    SkirmishSetupScreen::Build();
    TutorialsScreen::Build();
    sState = FrontEndScreenState();
    K_Screen* screen = Screen();
    if (!screen) return;
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    for (uint32_t id : {kCampaign, kSkirmish, kTutorials, kExpansionCampaign})
        if (ScreenControl* control = screen->FindControl(id))
            FrontEndScreen::FitLabelToText(dynamic_cast<ScreenLabel*>(control));
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    // Hands out the handle only while it still leads to a screen.
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

int RequestClose(int32_t action) {
    // Passes the action on with the shared state; OnUpdate later reads it back from
    // sState.m_Action.
    return FrontEndScreen::RequestClose(sState, Screen(), action, FrontEndScreen::GetTick());
}

void SetStoryEffect(int on) {
    sStoryEffect = on ? 1 : 0;
}

int IsStoryEffectOn() {
    return sStoryEffect;
}

} // namespace SinglePlayerMenu
