// The tutorials screen's hooks and the start of a tutorial.
#include "frontend/TutorialsScreen.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "interface/Interface2D.h"
#include "k_standard/K_File.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLabel.h"

namespace TutorialsScreen {
namespace {

// The tutorial buttons' layout ids run 7 to 10 without a gap, so an id minus kFirstTutorial is the
// index into kLevels and kScripts: id 9 gives 2, the entry for Tutorial 3.
enum : uint32_t { kLayout = 69, kBack = 368, kFirstTutorial = 7, kLastTutorial = 10 };
constexpr int32_t kOwnEntry = 425;
constexpr int kClickSound = 12;
constexpr int32_t kStateGameRunning = 1, kStateInGameMenu = 2, kStateStartNextGame = 5;

const char* const kLevels[4] = {
    "Levels\\single\\Tutorial 1.rnw", "Levels\\single\\Tutorial 2.rnw",
    "Levels\\single\\Tutorial 3.rnw", "Levels\\single\\Tutorial 4.rnw"};
// Must stay in the same order as kLevels, since StartTutorial reads both tables with one index.
const char* const kScripts[4] = {"Tutorial 1.rnw", "Tutorial 2.rnw", "Tutorial 3.rnw",
                                 "Tutorial 4.rnw"};

ScreenHandle sScreen = nullptr;
// Shared by OnShow, OnUpdate and RequestClose, which is how a close asked for by a click or a key
// reaches the per-frame update.
FrontEndScreenState sState;

// Whether the game folder holds the tutorial's level, where the game's level loading looks.
int HasLevel(int32_t index) {
    K_String path;
    path.SetToProgramDirectory();
    path += "\\Levels\\";
    path += kLevels[index];
    return K_FileExists(path.GetWide());
}

// A tutorial whose level is missing is greyed and its button does nothing: the screen offers
// only what the game folder has.
void ShowWhatExists(K_Screen* screen) {
    for (uint32_t id = kFirstTutorial; id <= kLastTutorial; ++id) {
        ScreenControl* control = screen->FindControl(id);
        // A layout that lacks one of the buttons is tolerated; the remaining ids are still
        // handled.
        if (!control) continue;
        if (HasLevel(int32_t(id - kFirstTutorial)))
            screen->UnhighlightControlObject(control);
        else
            screen->HighlightControlObject(control);
    }
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    // Most of the work is in this test: the screen is popped only on a frame where Update returns
    // nonzero.
    if (!screen || !FrontEndScreen::Update(sState, screen, tick)) return;
    GetFrontEndSeams().AnimateMainMenu(tick, kOwnEntry, 0);
    gInterface2D.PopScreen();
}

void OnShow(K_Screen* screen) {
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    // The files are looked up again at each push, so a level added or removed since the last visit
    // changes the buttons.
    if (screen) ShowWhatExists(screen);
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    // Has to come before StartTutorial, which fills in gGameSetup; a later reset would act on
    // those fields. It runs for a click on Back too.
    gGameSetup.Reset();
    SoundManager::PlayClanSound(0, kClickSound, 1);
    if (control->m_LayoutId >= kFirstTutorial && control->m_LayoutId <= kLastTutorial) {
        // Checked again here because the greying in ShowWhatExists is not what blocks the click.
        if (HasLevel(int32_t(control->m_LayoutId - kFirstTutorial)))
            StartTutorial(int32_t(control->m_LayoutId - kFirstTutorial));
    }
    else if (control->m_LayoutId == kBack)
        TutorialsScreen::RequestClose();
}

void OnEscape(K_Screen* screen) {
    if (screen) TutorialsScreen::RequestClose();
}

} // namespace


void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    sState = FrontEndScreenState();
    K_Screen* screen = ::GetScreen(sScreen);
    if (!screen) return;
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    for (uint32_t id = kFirstTutorial; id <= kLastTutorial; ++id)
        if (ScreenControl* control = screen->FindControl(id))
            FrontEndScreen::FitLabelToText(dynamic_cast<ScreenLabel*>(control));
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    // Gives out the handle only while it still resolves to a screen, so callers get null if the
    // layout did not load.
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

int RequestClose() {
    return FrontEndScreen::RequestClose(sState, ::GetScreen(sScreen), 0, FrontEndScreen::GetTick());
}

} // namespace TutorialsScreen

void StartTutorial(int32_t index) {
    // Both tables have four entries, so this range check keeps the lookups below in bounds.
    if (index < 0 || index > 3) return;
    FrontEndSeams& seams = GetFrontEndSeams();
    seams.SetSessionMode(1);
    gGameSetup.m_LobbyReturn = 0;
    gGameSetup.m_bCampaign = 1;
    gGameSetup.m_TutorialNumber = index;
    gGameSetup.m_LevelFile = TutorialsScreen::kLevels[index];
    gGameSetup.m_ScriptLibrary = TutorialsScreen::kScripts[index];
    const int32_t state = seams.GetApplicationState();
    // With a game running or its menu open, the start goes through a state change to
    // kStateStartNextGame; from any other state StartGame is called directly.
    if (state == TutorialsScreen::kStateGameRunning || state == TutorialsScreen::kStateInGameMenu)
        seams.SetApplicationState(TutorialsScreen::kStateStartNextGame);
    else
        seams.StartGame();
}
