#include "frame/SceneryWiring.h"
#include "frame/AppStateDispatcher.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "effects/ParticleRenderer.h"
#include "frame/FrameLog.h"
#include "frame/FrontEndWiring.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/GameStart.h"
#include "world/GameTimer.h"
#include "frame/GlobalObjects.h"
#include "frame/InterfaceWiring.h"
#include "frame/MainWindow.h"
#include "frame/SoundWiring.h"
#include "frame/Startup.h"
#include "frame/WorldRenderWiring.h"
#include "frontend/LobbyPage.h"
#include "frontend/MainMenu.h"
#include "frontend/MatchmakingReporter.h"
#include "frontend/SetupText.h"
#include "interface/Cursors.h"
#include "interface/Interface2D.h"
#include "interface/MessageList.h"
#include "interface/PostGameStats.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_TextTable.h"
#include "session/GameSession.h"
#include "net/LocalTurns.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "script/RiziruScriptManager.h"
#include "net/Turns.h"
#include "render/MiniMap.h"
#include "screens/K_Font.h"

// Steps of the passes that wait for their subsystems (each is called here, in its place, when
// the subsystem arrives):
//   input:        UpdateInput at the start of the in-game and front-end passes
//   interface:    Interface2D::ReturnToFrontEnd, Update, Render, FadeOutGameLayer,
//                 ShowEndOfGameScreen, ShowCreditsScreen, the active layer, the post-game
//                 statistics, InterfaceMouse, Console::Render, MessageList::Draw,
//                 Cursors::Update / Draw
//   front end:    the credits screen's flags, MainMenu reset and SelectEntry(-1),
//                 PlayerManager::WriteSetupFile and the scripts' campaign globals by session mode
//   audio:        Music::BuildDefaultPlaylist, ClearPlaylist, AddToPlaylist, FadeOutAll, Update
//   world render: GameCamera, Camera (script camera), Sky, Terrain, FOW shades and fog colour,
//                 the visual building and object managers, decals, effects, beams, weather,
//                 lightning, world marker, particle systems, MiniMap::Refresh
//   game:         static objects, units, buildings, objects, magic objects, projectiles, docking

namespace appstate_internal {
namespace {

// The frame-rate meter averages over one second.
constexpr float kFrameRateWindow = 1.0f;

// The simulation's turn frame (the set-up's answers and the end checks) with the application's
// state and the frame's presentation.
class FrameTurnSeam : public SimulationTurnFrame {
public:
    int GetApplicationState() override { return gGameApp.GetState(); }
    void SetApplicationState(int state) override { gGameApp.SetState(state); }
    int IsWaitingForFirstTurn() override { return gAppStateDispatcher.IsWaitingForFirstTurn(); }
    void ClearWaitingForFirstTurn() override { gAppStateDispatcher.SetWaitingForFirstTurn(0); }
    // The net turn's minimap refresh (not forced). It set the display-reset request, which
    // remakes the minimap's textures through the back buffer.
    void RefreshMiniMap() override {
        if (gMiniMap.IsReady()) gMiniMap.Refresh(0);
    }
    // The lobby pages' periodic step and the matchmaking reporter's pump.
    int GetOnlineLobbyPageMode() override { return OnlineLobby::GetActivePageMode(); }
    void RefreshOnlineLobbyPage() override { OnlineLobby::ThinkActivePage(); }
    void ThinkMatchmaking() override { gMatchmakingReporter.Think(); }
    // The game messages' line: the text, then the player's name, or the player-number text and
    // the number from 1 for a slot without a name.
    void ShowGameMessage(uint32_t textId, int player, int byName) override {
        K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable());
        K_String line, part;
        if (pTable) pTable->GetText(line, textId);
        if (byName && player >= 0 && player < kGameSetupSlotCount) {
            part = gGameSetup.m_Slots[player].m_Name;
        } else {
            if (pTable) pTable->GetText(part, kPlayerNumberText);
            K_String number;
            number.FormatWide(u"%d", player + 1);
            if (!part.IsEmpty()) part += " ";
            part += number;
        }
        if (!line.IsEmpty() && !part.IsEmpty()) line += " ";
        line += part;
        gGameMessages.AddMessage(line);
    }
    // A send waiting for the peers keeps the window alive; a close or a leave ends the wait.
    int PumpMessages() override {
        PumpPendingMessages();
        const int state = gGameApp.GetState();
        return gGameApp.IsRunning() && state != kAppStateLeaveGame &&
                       state != kAppStateLeaveGameWithEndScreen &&
                       state != kAppStateRequestClose && state != kAppStateQuit
                   ? 1
                   : 0;
    }
};

FrameTurnSeam sFrameTurnSeam;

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

} // namespace
} // namespace appstate_internal

using namespace appstate_internal;

TurnFrameSeam& GetFrameTurnSeam() {
    return sFrameTurnSeam;
}

AppStateDispatcher::AppStateDispatcher()
    : m_bCloseRequested(0), m_WaitingForFirstTurn(0), m_FrameRate(kFrameRateWindow) {}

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
    InterfaceUpdate(now);
    PumpNetTurn(now);
    if (gTurns.IsGameTurnDue(now))
        RunTurnAndDraw(now);
    else
        DrawBetweenTurns(now);
}

// StartGame sets the next state itself: 1 running, 4 back to the front end, 11 close.
void AppStateDispatcher::StartGamePass() {
    StartGame();
}

void AppStateDispatcher::GoToFrontEnd() {
    ResetLightPool();
    gGameApp.SetState(kAppStateFrontEnd);
    FrameLogStep("front end");
    FrontEndEnter();
}

// A saved game loaded from inside a game (the quick load, the in-game load screen) asks for the
// next game while this one still runs: it ends first, as leaving a game does, so that the next
// game's level starts from empty managers.
void AppStateDispatcher::StartNextGame() {
    if (gInGameMarker.IsSet()) EndGame();
    StartGame();
}

// The level again from its start: the running game ends (its scripts unloaded), the campaign
// globals go back to what the first Setup left, and the level starts as a new game.
void AppStateDispatcher::RestartLevel() {
    if (gInGameMarker.IsSet()) EndGame();
    gRiziruScriptManager.RestoreCampaignGlobals();
    StartGame();
}

void AppStateDispatcher::LeaveGame(int withEndScreen) {
    PostGameStats::CollectStats();
    EndGame();
    GoToFrontEnd();
    // Single-player and tutorial games show their end screen only when the game ended by
    // itself; a skirmish or a network game always passes through the statistics.
    const int32_t mode = int32_t(gGameOptions.GetSessionMode());
    if ((mode == 0 || mode == 1) && !withEndScreen) return;
    if (gInterface2D.ShowEndOfGameScreen(mode)) {
        // The main menu under the statistics stands away: its entries and words out of the way.
        MainMenu::SelectEntry(-1);
        FrameLogStep("end-of-game screen");
    }
}

void AppStateDispatcher::RollCredits(int expansion) {
    EndGame();
    GoToFrontEnd();
    FrontEndRollCredits(expansion);
}

void AppStateDispatcher::PumpNetTurn(uint32_t now) {
    gTurns.PumpNetTurn(now);
}

// The interface's overmap layer (2) draws the interface-only frame too, once the interface
// reports its active layer.
void AppStateDispatcher::RunTurnAndDraw(uint32_t now) {
    gTurns.RunGameTurn(now);
    if (m_WaitingForFirstTurn) return;
    if (gGameApp.GetState() == kAppStateGameRunning)
        RenderGameFrame(now);
    else
        RenderInterfaceFrame(now);
}

void AppStateDispatcher::DrawBetweenTurns(uint32_t now) {
    const int draw = gTurns.ShouldDrawFrame(now);
    if (m_WaitingForFirstTurn) return;
    if (!draw) {
        m_FrameRate.Update(0);
        return;
    }
    if (gGameApp.GetState() == kAppStateGameRunning)
        RenderGameFrame(now);
    else
        RenderInterfaceFrame(now);
}

void AppStateDispatcher::FrontEndFrame(uint32_t now) {
    if (gTurns.UpdateFrontEndFrame(now)) {
        m_FrameRate.Update(1);
        FrontEndUpdate(now);
        SoundManager::Update();
        RenderInterfaceFrame(now);
    } else {
        m_FrameRate.Update(0);
    }
}

void AppStateDispatcher::RenderGameFrame(uint32_t now) {
    if (!gGameApp.IsActivated() || !Rasterizer::IsReady()) return;
    m_FrameRate.Update(1);
    // Everything drawn below reads the game clock's frame time: it runs on from the last turn's
    // game time towards the next turn's as real time passes.
    gGameTimer.GetInterpolatedTime(now);
    const uint32_t globalLod = gGameOptions.GetGlobalLOD();
    WorldRenderUpdateCameras(m_FrameRate);
    UpdateSoundListener();
    gGameOptions.UpdateAutoDetail(m_FrameRate);
    WorldRenderUpdateEffects(gGameTimer.GetFrameTime());
    SceneryUpdateFrame(gGameTimer.GetFrameTime());
    RasterizerSlots& table = RasterizerFuncTable;
    WorldRenderBeginScene();
    // The world's draw passes come here, each with its alpha, fog and specular states; the
    // particles of every visible system follow the water.
    WorldRenderGround(gGameTimer.GetFrameTime(), globalLod);
    WorldRenderDecals();
    SceneryDrawSolid();
    WorldRenderUnits(gGameTimer.GetFrameTime(), gGameTimer.GetGameTime(), globalLod);
    SceneryDrawSeeThrough();
    WorldRenderUpdateBeams(gGameTimer.GetFrameTime());
    SoundManager::Update();
    WorldRenderWater();
    WorldRenderPrecipitation(gGameTimer.GetFrameTime());
    RenderParticleSystems();
    WorldRenderBeams();
    SceneryDrawLate();
    WorldRenderWeather(gGameTimer.GetFrameTime());
    table.SetFogEnable(0);
    table.SetSpecular(0);
    InterfaceDrawWorld();
    WorldRenderInterfaceViewport();
    RenderInterfaceLayer(now);
    WorldRenderFlash();
    WorldRenderFade(gGameTimer.GetFrameTime());
    WorldRenderLetterbox();
    InterfaceDrawMessageLists();
    DrawTextQuads();
    gCursors.DrawAtPointer(now); // last: over everything
    table.SetAlphaTest(0, 0.01f);
    table.SetAlphaBlend(1, 5, 6);
    table.EndScene();
    table.Present();
    WorldRenderEndFrame();
    // The display was reset (the window came back): the console's minimap textures are made
    // again at its control's size and redrawn.
    if (!gGameTimer.IsPaused() && gMinimapRefreshRequest) {
        InterfaceRemakeMinimap();
        gMinimapRefreshRequest = 0;
    }
}

void AppStateDispatcher::RenderInterfaceLayer(uint32_t now) {
    if (!gGameApp.IsActivated()) return;
    // The in-game layer: the console and the screens over it, with their timed slides.
    InterfaceRender(now);
}

void AppStateDispatcher::RenderInterfaceFrame(uint32_t now) {
    if (!gGameApp.IsActivated() || !Rasterizer::IsReady()) return;
    // In a game (the in-game menu's frames) the frame time goes on as in the full frame; the
    // front end's pass has taken it already.
    if (gGameApp.GetState() != kAppStateFrontEnd) gGameTimer.GetInterpolatedTime(now);
    RasterizerSlots& table = RasterizerFuncTable;
    WorldRenderReleaseViewport();
    table.Clear(3, &kBlack);
    table.BeginScene();
    table.SetAlphaTest(1, 0.01f);
    table.SetAlphaBlend(1, 5, 6);
    table.SetFogEnable(0);
    table.SetSpecular(0);
    FrontEndRender(now);
    DrawTextQuads();
    gCursors.DrawAtPointer(now);
    table.EndScene();
    table.Present();
}
