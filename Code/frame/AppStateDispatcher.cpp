#include "frame/AppStateDispatcher.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/ParticleRenderer.h"
#include "frame/FrameLog.h"
#include "frame/GameApp.h"
#include "world/GameTimer.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "k_standard/K_Color.h"

// Steps of the passes that wait for their subsystems (each is called here, in its place, when
// the subsystem arrives):
//   input:        UpdateInput at the start of the in-game and front-end passes
//   turn driver:  Turns::PumpNetTurn, IsGameTurnDue, RunGameTurn, ShouldDrawFrame,
//                 UpdateFrontEndFrame (until then a front-end frame is due 10 ms after the last),
//                 the waiting-for-the-first-turn flag and the frame-rate meter
//   game set-up:  StartGame and the end of a game (until then a game cannot start: state 11)
//   interface:    Interface2D::ReturnToFrontEnd, Update, Render, FadeOutGameLayer,
//                 ShowEndOfGameScreen, ShowCreditsScreen, the active layer, the post-game
//                 statistics, InterfaceMouse, Console::Render, MessageList::Draw, FlushText,
//                 Cursors::Update / Draw
//   front end:    the credits screen's flags, MainMenu reset and SelectEntry(-1),
//                 PlayerManager::WriteSetupFile and the scripts' campaign globals by session mode
//   audio:        Music::BuildDefaultPlaylist, ClearPlaylist, AddToPlaylist, FadeOutAll, Update;
//                 SoundManager::Update, UpdateSoundListener
//   world render: GameCamera, Camera (script camera), Sky, Terrain, FOW shades and fog colour,
//                 the visual building and object managers, decals, effects, beams, weather,
//                 lightning, world marker, particle systems, MiniMap::Refresh
//   game:         static objects, units, buildings, objects, magic objects, projectiles, docking,
//                 GameOptions::UpdateAutoDetail


namespace appstate_internal {
namespace {

// Stand-in for the turn driver's front-end frame timing.
uint32_t gLastFrontEndFrame = 0;
int gFrontEndFrameDrawn = 0;

const K_Color kBlack(0.0f, 0.0f, 0.0f, 1.0f);

uint32_t Now() {
    return uint32_t(gRealTimeClock.GetTime());
}

// The pass states that need the application running.
int NeedsRunning(int state) {
    return state == kAppStateGameRunning || state == kAppStateInGameMenu ||
           state == kAppStateRollCredits || state == kAppStateRollExpansionCredits ||
           state == kAppStateRequestClose;
}

// Reset the light pool to the device's light count.
void ResetLightPool() {
    if (RasterizerFuncTable.GetMaxActiveLights)
        K_LightMgr::Init(RasterizerFuncTable.GetMaxActiveLights());
}

// Until game set-up exists no game can start.
int StartGame() {
    return 0;
}

} // namespace
} // namespace appstate_internal

using namespace appstate_internal;

void AppStateDispatcher::Run() {
    const int state = gGameApp.GetState();
    if (NeedsRunning(state) && !gGameApp.IsRunning()) return;
    switch (state) {
    case kAppStateFrontEnd:
        FrontEndPass();
        break;
    case kAppStateGameRunning:
    case kAppStateInGameMenu:
        InGamePass();
        break;
    case kAppStateStartGame:
        StartGamePass();
        break;
    case kAppStateGoToFrontEnd:
        GoToFrontEnd();
        break;
    case kAppStateStartNextGame:
        StartNextGame();
        break;
    case kAppStateRestartLevel:
        RestartLevel();
        break;
    case kAppStateLeaveGame:
        LeaveGame(0);
        break;
    case kAppStateLeaveGameWithEndScreen:
        LeaveGame(1);
        break;
    case kAppStateRollCredits:
        RollCredits(0);
        break;
    case kAppStateRollExpansionCredits:
        RollCredits(1);
        break;
    case kAppStateRequestClose:
        if (!m_bCloseRequested) {
            // Synchronous: OnClose has run (state 12) when this returns.
            m_bCloseRequested = 1;
            SendCloseMessage();
        }
        break;
    default:
        break;
    }
}

void AppStateDispatcher::FrontEndPass() {
    if (gGameApp.GetState() != kAppStateFrontEnd) return;
    UpdateInput();
    const uint32_t now = Now();
    PumpNetTurn(now);
    FrontEndFrame(now);
}

void AppStateDispatcher::InGamePass() {
    const int state = gGameApp.GetState();
    if (state != kAppStateGameRunning && state != kAppStateInGameMenu) return;
    UpdateInput();
    const uint32_t now = Now();
    PumpNetTurn(now);
    // No turn driver yet: no game turn is ever due.
    DrawBetweenTurns(now);
}

void AppStateDispatcher::StartGamePass() {
    if (!StartGame()) gGameApp.SetState(kAppStateRequestClose);
}

void AppStateDispatcher::GoToFrontEnd() {
    ResetLightPool();
    gGameApp.SetState(kAppStateFrontEnd);
    FrameLogStep("front end");
}

void AppStateDispatcher::StartNextGame() {
    if (!StartGame()) gGameApp.SetState(kAppStateRequestClose);
}

void AppStateDispatcher::RestartLevel() {
    if (!StartGame()) gGameApp.SetState(kAppStateRequestClose);
}

void AppStateDispatcher::LeaveGame(int /*withEndScreen*/) {
    GoToFrontEnd();
}

void AppStateDispatcher::RollCredits(int /*expansion*/) {
    ResetLightPool();
    gGameApp.SetState(kAppStateFrontEnd);
}

void AppStateDispatcher::PumpNetTurn(uint32_t /*now*/) {}

void AppStateDispatcher::RunTurnAndDraw(uint32_t now) {
    if (gGameApp.GetState() == kAppStateGameRunning)
        RenderGameFrame(now);
    else
        RenderInterfaceFrame(now);
}

void AppStateDispatcher::DrawBetweenTurns(uint32_t /*now*/) {
    // No turn driver yet: a frame between turns is never allowed.
}

void AppStateDispatcher::FrontEndFrame(uint32_t now) {
    if (gFrontEndFrameDrawn && now - gLastFrontEndFrame < 10) return;
    gFrontEndFrameDrawn = 1;
    gLastFrontEndFrame = now;
    RenderInterfaceFrame(now);
}

void AppStateDispatcher::RenderGameFrame(uint32_t now) {
    if (!gGameApp.IsActivated() || !Rasterizer::IsReady()) return;
    RasterizerSlots& table = RasterizerFuncTable;
    table.Clear(3, &kBlack);
    table.BeginScene();
    // The world's draw passes come here, each with its alpha, fog and specular states; the
    // particles of every visible system follow the water.
    RenderParticleSystems();
    table.SetFogEnable(0);
    table.SetSpecular(0);
    RenderInterfaceLayer(now);
    table.SetAlphaTest(0, 0.01f);
    table.SetAlphaBlend(1, 5, 6);
    table.EndScene();
    table.Present();
    if (!gGameTimer.IsPaused() && gMinimapRefreshRequest) gMinimapRefreshRequest = 0;
}

void AppStateDispatcher::RenderInterfaceLayer(uint32_t /*now*/) {
    if (!gGameApp.IsActivated()) return;
}

void AppStateDispatcher::RenderInterfaceFrame(uint32_t /*now*/) {
    if (!gGameApp.IsActivated() || !Rasterizer::IsReady()) return;
    RasterizerSlots& table = RasterizerFuncTable;
    table.Clear(3, &kBlack);
    table.BeginScene();
    table.SetAlphaTest(1, 0.01f);
    table.SetAlphaBlend(1, 5, 6);
    table.SetFogEnable(0);
    table.SetSpecular(0);
    table.EndScene();
    table.Present();
}
