// The front end's seams and steps in the frame.
#include "frame/FrontEndWiring.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "audio/Music.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "effects/ParticleRenderer.h"
#include "frame/ChatWiring.h"
#include "frame/FrameLog.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/GlobalObjects.h"
#include "frame/Startup.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/GameSetup.h"
#include "frame/MainWindow.h"
#include "frontend/CreditsScreen.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Vector.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/LoadingScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/MainMenu.h"
#include "frontend/OnlineLobby.h"
#include "frontend/SetupText.h"
#include "frontend/SinglePlayerMenu.h"
#include "interface/Cursors.h"
#include "interface/MessageDialog.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "savegame/SavedGame.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "world/GameTimer.h"
#include "database/DatLoader.h"
#include "world/GameGlobals.h"

namespace frontendwiring_internal {
namespace {

class FrameFrontEndSeams : public FrontEndSeams {
public:
    // The game starts in the dispatcher's next pass (state 3): a click hook never tears the
    // screens down under itself, and two starts in one pass start one game.
    void StartGame() override { gGameApp.SetState(kAppStateStartGame); }
    int32_t GetApplicationState() override { return gGameApp.GetState(); }
    void SetApplicationState(int32_t state) override { gGameApp.SetState(state); }
    void SetSessionMode(int32_t mode) override { gGameOptions.SetSessionMode(uint32_t(mode)); }
    int32_t GetSessionMode() override { return int32_t(gGameOptions.GetSessionMode()); }
    // Without the main menu (its layout does not load), going back to it enters the front end
    // again at its first screen rather than leaving an empty front end.
    void AnimateMainMenu(uint32_t tick, int32_t entry, int enter) override {
        if (MainMenu::GetScreen())
            FrontEndSeams::AnimateMainMenu(tick, entry, enter);
        else if (!enter)
            gGameApp.SetState(kAppStateGoToFrontEnd);
    }
    void PumpMessages() override { PumpPendingMessages(); }
    int CanDraw() override { return gGameApp.IsActivated() && Rasterizer::IsReady() ? 1 : 0; }
    uint32_t GetFrameTime() override { return gGameTimer.GetFrameTime(); }
    void GetVersionText(K_String& out) override { out.Copy(gVersionText); }
    int GetMouse(int32_t* pX, int32_t* pY, int32_t* pWidth, int32_t* pHeight) override {
        uint32_t width = 0, height = 0;
        if (!RasterizerFuncTable.GetScreenSize || !GetMousePosition(pX, pY)) return 0;
        RasterizerFuncTable.GetScreenSize(&width, &height);
        *pWidth = int32_t(width);
        *pHeight = int32_t(height);
        return 1;
    }
    const Data_Music* FindMusicTrack(int32_t id) override { return gDatLoader.FindMusicRecord(id); }
    int32_t GetGameSpeedOption() override {
        const uint32_t speed = gGameOptions.GetGameSpeed();
        return speed > 8 ? 8 : int32_t(speed);
    }
};

FrameFrontEndSeams sSeams;


} // namespace
} // namespace frontendwiring_internal

using namespace frontendwiring_internal;

void FrontEndStart(K_TextTableHandle frontEndTexts, K_Archive* levels, K_Archive* expansionLevels) {
    SetFrontEndSeams(&sSeams);
    InstallOptionsWiring();
    SetupText::BuildColourSwatch();
    SetupText::SetTextTable(frontEndTexts);
    OnlineLobby::SetLevelArchives(levels, expansionLevels);
    // The lobby messages reach the network set-up pages.
    gNetCommands.SetLobby(&ChatLobbySeam(OnlineLobby::GetLobbySeam()));
    SinglePlayerMenu::SetStoryEffect(GetStoryEffectFlag());
    // The main menu plays its intro the first time a start of the program shows it, and rests
    // when a game returns to it.
    MainMenu::SetIntro(1);
    FrontEndLobbyStart();
}

namespace frontendwiring_enter {
int32_t sEntryOnEnter = -1;
int sbLoadScreenOnEnter = 0;
int32_t sNetworkScreenOnEnter = 0;
K_String sNoticeOnEnter;
} // namespace frontendwiring_enter

void FrontEndChooseEntryOnEnter(int32_t entry) {
    frontendwiring_enter::sEntryOnEnter = entry;
}

void FrontEndShowLoadScreenOnEnter() {
    frontendwiring_enter::sbLoadScreenOnEnter = 1;
}

void FrontEndShowNetworkScreenOnEnter(int32_t way) {
    frontendwiring_enter::sNetworkScreenOnEnter = way;
}

void FrontEndShowNoticeOnEnter(const K_String& text) {
    frontendwiring_enter::sNoticeOnEnter = text;
}

void FrontEndClearReturnRequests() {
    using namespace frontendwiring_enter;
    sEntryOnEnter = -1;
    sbLoadScreenOnEnter = 0;
    sNetworkScreenOnEnter = 0;
    sNoticeOnEnter = K_String();
}

void FrontEndEnter() {
    using namespace frontendwiring_enter;
    const int32_t entry = sEntryOnEnter;
    const int loadScreen = sbLoadScreenOnEnter;
    const int32_t network = sNetworkScreenOnEnter;
    const K_String notice = sNoticeOnEnter;
    FrontEndClearReturnRequests();
    MainMenu::Leave();
    gInterface2D.SetActiveLayer(1);
    gInterface2D.GetLayer(1).Clear();
    // The menus point with the arrow, whatever the game's last order cursor was.
    gInterface2D.SetCursor(kDefaultCursor);
    OnlineLobby::Init();
    MainMenu::Build();
    if (gInterface2D.PushScreen(MainMenu::GetScreen())) {
        FrameLogStep("main menu");
        if (loadScreen && gInterface2D.PushScreen(FrontEnd::LoadGameScreen::GetScreen())) {
            if (entry >= 0) MainMenu::SelectEntry(entry);
            FrameLogStep("load game screen");
        } else if (network && GetFrontEndSeams().ShowNetworkScreen(network)) {
            if (entry >= 0) MainMenu::SelectEntry(entry);
            FrameLogStep("network screen after the game");
        }
    } else if (gInterface2D.PushScreen(SinglePlayerMenu::GetScreen())) {
        FrameLogStep("single-player menu (no main menu)");
    } else {
        FrameLogStep("no front-end screen");
    }
    // The end of a game asked for the load screen and none could come: its way back is gone.
    if (loadScreen && gInterface2D.GetTopScreen() != GetScreen(FrontEnd::LoadGameScreen::GetScreen()))
        FrontEnd::LoadGameScreen::SetFromGame(0);
    // Why a start was refused, over the screen the player is back on; a dialog already up stays.
    MessageDialog::State& dialog = MessageDialog::GetState();
    if (!notice.IsEmpty() && !dialog.m_bOpen && MessageDialog::SetButtonLayout(0)) {
        dialog.m_bDepthByOrder = 0;
        MessageDialog::SetText(notice);
        MessageDialog::SetResultCallback(nullptr, nullptr);
        MessageDialog::Show();
        FrameLogStep("notice over the front end");
    }
}

void FrontEndRollCredits(int expansion) {
    CreditsScreen::SetMusicFlag(1);
    Music::ClearPlaylist();
    Music::AddToPlaylist(expansion ? 23 : 3);
    Music::FadeOutAll(1.0f);
    MainMenu::ShowAtRest();
    MainMenu::SelectEntry(-1);
    CreditsScreen::SetExpansion(expansion);
    if (gInterface2D.PushScreen(CreditsScreen::GetScreen())) FrameLogStep("credits");
}

void FrontEndUpdate(uint32_t now) {
    gInterfaceMouse.Update(now);
    gInterface2D.Update(gGameTimer.GetGameTime(), FrontEndScreen::GetTick());
}

void FrontEndShowLoadingScreen() {
    // The level's picture when the set-up names one, else the logo.
    const char* layout = gGameSetup.m_LoadingPicture >= 0 ? "\\Interface\\Loading_Screen.ksr"
                                                         : "\\Interface\\KM_Logo.ksr";
    K_String name;
    name.SetNarrow(layout);
    if (LoadingScreen::Load(name))
        LoadingScreen::SetTexts(uint32_t(gGameSetup.m_LoadingPicture), uint32_t(gGameSetup.m_LoadingPicture2));
}

void FrontEndRender(uint32_t now) {
    SetInterfaceCamera();
    gInterface2D.Render(now);
    // The screens' effects (the menu's glows and sparks) queued their particles while the
    // screens drew; they are drawn here in the same view, or they would wait unseen for the
    // game's next frame and its camera.
    RenderParticleSystems();
}

void SetInterfaceCamera() {
    // The front end's 3-D controls (the main menu's models, the overmap's tiles) stand in the
    // interface's own view: the eye at the origin looking along +y with z up, 10 units ahead
    // 4.33 across (the span the menu's cursor effect moves over), at the screen's aspect.
    if (!Rasterizer::IsReady() || !RasterizerFuncTable.GetScreenSize) return;
    uint32_t width = 0, height = 0;
    RasterizerFuncTable.GetScreenSize(&width, &height);
    const float aspect = width && height ? float(width) / float(height) : 4.0f / 3.0f;
    Rasterizer::SetPerspective(nullptr, 2.0f * K_Atan2F(2.165f, 10.0f), aspect, 1.0f, 1000.0f);
    const K_Vector3 eye(0.0f, 0.0f, 0.0f), target(0.0f, 1.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
    // They are lit in full by their own ambient light: the ambient the front end found was
    // whatever came before it (the logos' white, a game's weather-dimmed light, or none when
    // nothing set one), so the menu drew bright, grey or black by the road that led to it.
    const K_Color white(1.0f, 1.0f, 1.0f, 1.0f);
    K_LightMgr::SetAmbientLight(1.0f, &white);
}
