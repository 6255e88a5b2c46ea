#include "frame/GameStart.h"

#include "frame/FrontEndWiring.h"
#include "frontend/LoadingScreen.h"
#include "frontend/SetupText.h"

#include "render/VisualObject.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/LightningManager.h"
#include "render/GamePlacementWorld.h"
#include "render/StatusMeters.h"
#include "render/TeamColors.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "K_Input/K_Input.h"
#include "frontend/PlayerProfileList.h"
#include "frame/SoundWiring.h"
#include "frame/Startup.h"
#include "frame/ScriptCameraPaths.h"
#include "frame/ToolScriptWiring.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/SerpentManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/CommandLine.h"
#include "frame/FrameLog.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/GameWiring.h"
#include "frame/GlobalObjects.h"
#include "frame/InterfaceWiring.h"
#include "frame/TerrainPresentation.h"
#include "interface/MessageList.h"
#include "interface/PostGameStats.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "render/Camera.h"
#include "render/GameCamera.h"
#include "render/MapLights.h"
#include "render/MiniMap.h"
#include "render/WeatherEffects.h"
#include "render/WeatherPresentation.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "savegame/LocalPlayerName.h"
#include "savegame/SavedGame.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"
#include "script/ToolScript.h"
#include "units/PlayerSelections.h"
#include "units/ProjectileCommands.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/BitGrid.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"
#include "world/LevelStaticSeam.h"
#include "world/ObjectHandle.h"
#include "world/ObjectManager.h"
#include "world/PassabilityGrid.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingCategories.h"
#include "world/PathingGroup.h"
#include "world/SightCircleTable.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/TerrainWorldSeam.h"
#include "world/Weather.h"
#include "world/WorldIndexes.h"

#include <string>
#include <vector>

namespace gamestart_internal {

constexpr uint32_t kNetworkGameStartedText = 187; // front-end text
constexpr int kFrontEndTheme = 2;                 // the music theme between games

GameStartSeam s_IdleSeam;
GameStartSeam* s_pSeam = &s_IdleSeam;

// The simulation's set-up services with the post-game statistics' rows of the players.
class FrameSetupServices : public GameSetupServices {
public:
    int32_t CreateBuilding(int32_t type, int32_t player) override {
        return Sim().CreateBuilding(type, player);
    }
    void GetFootprint(int32_t building, float& width, float& depth) override {
        Sim().GetFootprint(building, width, depth);
    }
    void PlaceBuilding(int32_t building, const K_Vector3& position,
                       const K_Quaternion& orientation) override {
        Sim().PlaceBuilding(building, position, orientation);
    }
    void CompleteBuilding(int32_t building) override { Sim().CompleteBuilding(building); }
    void DestroyBuilding(int32_t building) override { Sim().DestroyBuilding(building); }
    void BuildPlayerRows() override { PostGameStats::BuildPlayerRows(); }

private:
    static GameSetupServices& Sim() { return GetSimulationSetupServices(); }
};
FrameSetupServices s_SetupServices;

int IsLoadingSavedGame() {
    return !gGameSetup.m_SavedGameName.IsEmpty();
}

// The game plays a level script, which chooses its own music.
int HasLevelScript() {
    return gGameSetup.m_LevelScriptFlag && !gGameSetup.m_ScriptLibrary.IsEmpty();
}

// The simulation's end checks, with what the player sees and hears of them: the event and game
// messages, the front end's texts, the local clan's sound and the winner for the end screens.
class FrameEndChecks : public EndCheckSeam {
public:
    int IsGameCameraActive() override { return Sim().IsGameCameraActive(); }
    void WalkPlayerBuildings(int player, EndCheckBuildingVisitor visit, void* user) override {
        Sim().WalkPlayerBuildings(player, visit, user);
    }
    void WalkPlayerUnits(int player, EndCheckUnitVisitor visit, void* user) override {
        Sim().WalkPlayerUnits(player, visit, user);
    }
    int CountBuildingsWithUnitInside(int player) override { return Sim().CountBuildingsWithUnitInside(player); }
    int CountDockedForPlayer(int player) override { return Sim().CountDockedForPlayer(player); }
    void AddEventMessage(const K_String& text) override { gEventMessages.AddMessage(text); }
    void AddGameMessage(const K_String& text) override { gGameMessages.AddMessage(text); }
    int GetFrontEndText(uint32_t id, K_String& out) override {
        out.Clear();
        K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable());
        return pTable && pTable->GetText(out, id) ? 1 : 0;
    }
    // The local side's win: the sound of the local player's clan (silent without a sound
    // device, as in a headless game).
    void PlayClanSound(int, int kind) override {
        SoundManager::PlayClanSound(gPlayerManager.GetLocalPlayerId(), kind, 0);
    }
    void SetGameWinner(int team, int player) override { PostGameStats::SetWinner(team, player); }

private:
    static EndCheckSeam& Sim() { return GetSimulationEndChecks(); }
};
FrameEndChecks s_EndChecks;

} // namespace gamestart_internal

using namespace gamestart_internal;

GameStartSeam::~GameStartSeam() = default;
// Each step's presentation beside the simulation's own part: after it, or before it where the
// simulation's part must come last (a level script's Setup may queue its own music).
int GameStartSeam::Run(GameStep step) {
    switch (step) {
    case GameStep::RefreshAfterLoad:
        // The minimap drawn from the armies' sight before the fog's updates, which only mark
        // and then redo the same sight.
        if (gInGameMarker.IsSet() && gMiniMap.IsReady()) gMiniMap.Refresh(1);
        return SimulationGameHooks::Run(step);
    case GameStep::LevelScriptOrMusic:
        // The front end's music ends before the script's Setup, which may start its own.
        if (HasLevelScript()) {
            Music::ClearPlaylist();
            Music::FadeOutAll(1.0f);
        }
        return SimulationGameHooks::Run(step) && RunPresentation(step);
    // A saved game's interface part loads into the in-game screens just built.
    case GameStep::InitGameInterface:
        return RunPresentation(step) && SimulationGameHooks::Run(step);
    default:
        return SimulationGameHooks::Run(step) && RunPresentation(step);
    }
}
// The steps' presentation: what the player sees and hears, and the frame's own state.
int GameStartSeam::RunPresentation(GameStep step) {
    switch (step) {
    case GameStep::ModelArchives:
        // The drawn models start at the option's detail, made at it when first drawn.
        gGameOptions.ApplyDrawnModelDetail();
        break;
    case GameStep::StartMouse:
        InterfaceStartMouse();
        break;
    case GameStep::LoadingScreen:
        FrontEndShowLoadingScreen();
        break;
    case GameStep::InitGameInterface:
        InterfaceInitGame(GetSessionMode());
        break;
    case GameStep::AllianceControls:
        InterfaceShowAllianceControls(GetSessionMode());
        break;
    case GameStep::MessageLists:
        InterfaceSelectFont();
        InterfaceSetUpMessageLists();
        break;
    // Without a level script, skirmish and network games play the local clan's playlist of the
    // local player's profile; campaigns and tutorials, and a name without a profile, the clan's
    // tracks.
    case GameStep::LevelScriptOrMusic: {
        if (gGameSetup.m_LevelScriptFlag && !gGameSetup.m_ScriptLibrary.IsEmpty()) break;
        const int32_t local = gPlayerManager.GetLocalPlayerId();
        if (local < 0 || local >= kGameSetupSlotCount) break;
        const int32_t clan = int32_t(gGameSetup.m_Slots[local].m_Clan);
        const int32_t mode = GetSessionMode();
        K_String name;
        GetLocalPlayerName(name);
        PlayerProfile profile;
        if (mode != 0 && mode != 1 && PlayerProfileList::FindByName(&profile, name)) {
            Music::ClearPlaylist();
            for (int32_t p = 0; p < profile.GetPlaylistCount(clan); ++p) {
                const int32_t track = profile.GetPlaylistEntry(clan, p);
                if (profile.IsTrackInPlaylist(clan, track)) Music::AddToPlaylist(track);
            }
            Music::SetShuffle(profile.GetShuffle(clan));
            if (Music::GetPlaylistCount() == 0) Music::BuildPlaylistForKey(clan); // none enabled
        } else {
            Music::BuildPlaylistForKey(clan);
        }
        break;
    }
    case GameStep::KeyMap:
        InterfaceLoadKeyMap(GetSessionMode());
        break;
    case GameStep::ResetInterface:
        InterfaceResetAfterGame();
        LoadingScreen::Reset(); // the game's loading screen goes with its game
        break;
    case GameStep::EndTools:
        InterfaceFrontEndContext();
        break;
    // The weather's effects follow the level's weather; the player colours (with the clan-5
    // parts when such a player takes part).
    case GameStep::StartWeather: {
        gWeatherEffects.Reset();
        gWeatherEffects.SkipRequestsOf(gWeather);
        int clan5 = 0;
        for (int32_t i = 0; i < kMaxPlayers; ++i)
            if (const Player* pPlayer = gPlayerManager.GetPlayer(i)) clan5 |= pPlayer->GetClan() == 5;
        gTeamColors.Init(clan5);
        break;
    }
    // The level's own lights, while the level still holds its light records (they go with the
    // other placements once the world is loaded).
    case GameStep::LevelLights:
        gMapLights.Build(GetGameLevelMap());
        break;
    case GameStep::MapSounds:
        SoundEventTable::PlayMapSounds();
        break;
    // The level's camera paths for its scripts' scenes.
    case GameStep::ScriptBindings:
        LoadScriptCameraPaths(GetGameLevelMap());
        break;
    // The game camera: its per-game reset, its height grid over the level, the local player's
    // bookmarks, and its aim at the local player's start.
    // Every game starts with its 3-D view above the console (a level script's view-port
    // switches, or a saved game's whole-screen view, last for their own game only).
    case GameStep::ResetCamera:
        gGameCamera.ClearScrollQueue();
        gGameCamera.SetUseReducedViewport(1);
        gGameCamera.SetDrawBottomBand(1);
        gScriptCamera.Clear();
        break;
    case GameStep::CameraOverTerrain:
        gGameCamera.Init(GetGameLevelMap().GetTerrain());
        gMiniMap.SetTerrain(GetGameLevelMap().GetTerrain());
        break;
    case GameStep::PrepareCameraView:
        gGameCamera.SetDefaultBookmarks();
        break;
    case GameStep::AimCamera:
        gGameCamera.Enable();
        if (const Player* pPlayer = gPlayerManager.GetPlayer(gPlayerManager.GetLocalPlayerId()))
            gGameCamera.SetTarget(pPlayer->GetStartPosition().x, pPlayer->GetStartPosition().y);
        break;
    // The level's terrain takes its tile textures, ground and water materials and its light
    // from the drawing side as it loads; a game without a rasterizer loads none of them.
    case GameStep::ResourceCategories:
        if (Rasterizer::IsReady()) {
            InstallTerrainPresentation(gGameOptions.GetGlobalLOD());
            InstallWeatherPresentation(gGameOptions.GetGlobalLOD());
        }
        break;
    case GameStep::ResetMapPresentation:
        RemoveTerrainPresentation();
        RemoveWeatherPresentation();
        gMapLights.Clear();
        gTeamColors.Release();
        gMiniMap.Release();
        gMiniMap.SetTerrain(nullptr);
        gGameCamera.Clear();
        gScriptCamera.Clear();
        break;
    // The level's placed effects, on the level's terrain.
    case GameStep::EffectsLevelStart:
        gEffectManager.SetTerrain(GetGameLevelMap().GetTerrain());
        gDecalManager.SetTerrain(GetGameLevelMap().GetTerrain());
        gStatusMeters.SetTerrain(GetGameLevelMap().GetTerrain());
        gEffectManager.CreateLevelEffects(GetGameLevelMap());
        // The interface's tests see the buildings and boulders as the local player remembers them.
        ResetPlacementImages();
        SetPlacementImageHooks(LocalViewPlacementHooks());
        break;
    case GameStep::ResetEffectsAndScripts:
        gEffectManager.Reset();
        gDecalManager.Reset();
        gBeamManager.Reset();
        gLightningManager.Clear();
        gStatusMeters.Reset();
        gEffectManager.SetTerrain(nullptr);
        gDecalManager.SetTerrain(nullptr);
        gStatusMeters.SetTerrain(nullptr);
        SetPlacementImageHooks(PlacementImageHooks{nullptr, nullptr});
        ResetPlacementImages();
        break;
    case GameStep::CloseSession:
        gGameSession.Close();
        break;
    // A network game tells its players that it has begun.
    case GameStep::NetworkGameMessage: {
        K_String text;
        K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable());
        if (pTable && pTable->GetText(text, kNetworkGameStartedText)) gGameMessages.AddMessage(text);
        break;
    }
    // The game's music starts afresh from its playlist, and no key or button held through the
    // load acts in the game.
    case GameStep::FinishInput:
        FlushInput();
        if (!HasLevelScript()) Music::FadeOutAll(1.0f);
        break;
    case GameStep::EndMusic:
        Music::FadeOutAll(1.0f);
        Music::ChangeTheme(kFrontEndTheme, 0);
        break;
    case GameStep::StopSounds:
        SoundEffects::StopAll(0.0f);
        break;
    // The decals a first turn makes, before any frame, follow the maturity option already.
    case GameStep::ApplyMaturity:
        gDecalManager.SetOptions(gGameOptions.GetMaturity(), gGameOptions.GetGlobalLOD());
        break;
    default:
        break;
    }
    return 1;
}
void GameStartSeam::SetProgress(float fraction) {
    LoadingScreen::SetProgress(fraction);
}
void GameStartSeam::UpdateSound() {
    SoundManager::Update();
}
void GameStartSeam::ShowMessage(const K_String& text) {
    FrontEndShowNoticeOnEnter(text);
}
// A single-player game is a session of our own with us as its host and only player.
int GameStartSeam::StartLocalSession() {
    return gGameSession.Start(0) && gGameSession.Host();
}
int32_t GameStartSeam::GetLocalPlayerIndex() {
    return gGameSession.GetLocalPlayerIndex();
}
void GameStartSeam::LeaveSession() {
    gGameSession.Leave();
}
void GameStartSeam::SetWaitingForFirstTurn(int waiting) {
    gAppStateDispatcher.SetWaitingForFirstTurn(waiting);
}
float GameStartSeam::GetMusicVolume() {
    return 0.0f;
}
void GameStartSeam::FadeMusic(float, float) {}
int GameStartSeam::IsEffectsMuted() {
    return 0;
}
void GameStartSeam::SetEffectsMuted(int) {}
void GameStartSeam::SetInputContext(int) {}
GameSetupServices& GameStartSeam::GetSetupServices() {
    return s_SetupServices;
}
EndCheckSeam& GameStartSeam::GetEndChecks() {
    return s_EndChecks;
}
// The animation-event commands that play sounds and speech, or change the drawn models.
void GameStartSeam::RegisterToolScriptCommands() {
    RegisterSoundCommands();
    InstallToolScriptOwnerModels();
    InstallToolScriptPresentation();
}
void GameStartSeam::EnterGameRunning() {
    gGameApp.SetState(kAppStateGameRunning);
}
void GameStartSeam::MarkVisualObjectsSeen() {
    if (gVisualObjectManager.IsReady()) gVisualObjectManager.MarkAllSeen(0);
}
void GameStartSeam::ResetUnitDrawing() {
    gUnitDrawing.Reset();
    gVisualBuildingManager.Reset();
}
void GameStartSeam::ResetVisualObjects() {
    gVisualObjectManager.Reset();
}

void SetGameStartSeam(GameStartSeam* pSeam) {
    s_pSeam = pSeam ? pSeam : &s_IdleSeam;
}

void InstallGameStartLog() {
    SetSimulationGameLog(FrameLogStep);
}
void RemoveGameStartLog() {
    SetSimulationGameLog(nullptr);
}

void ApplyLaunchSettings(const LaunchSettings& launch, GameSetup& setup) {
    if (launch.m_HasLevelPath) setup.m_LevelFile = launch.m_LevelPath;
    setup.m_Password = launch.m_LobbyPassword;
    if (launch.m_ExpansionContent) setup.m_bExpansion = 1;
    setup.m_LobbyReturn = launch.m_NetworkGame;
    if (launch.m_HasHostAddress)
        setup.m_HostAddress.SetIpv4(kNetTransportUDP, launch.m_HostAddress, launch.m_HostPort);
    setup.m_bCampaign = uint32_t(launch.m_LevelPlacements);
}

void EnterFrontEnd() {
    s_pSeam->SetInputContext(4);
    gGameApp.SetState(kAppStateGoToFrontEnd);
}

int StartGame() {
    const float volume = s_pSeam->GetMusicVolume();
    s_pSeam->FadeMusic(0.66f * volume, 2.0f);
    const int wasMuted = s_pSeam->IsEffectsMuted();
    s_pSeam->SetEffectsMuted(1);
    if (GameInit()) {
        s_pSeam->SetEffectsMuted(wasMuted);
        gGameApp.SetState(kAppStateGameRunning);
        return 1;
    }
    // The sound effects stay muted after a refused start.
    const SimulationGameFailure failure = GetSimulationGameFailure();
    const std::string why = K_GetLastRefusal();
    EndGame();
    if (failure.m_ToFrontEnd && failure.m_Message) {
        // The player learns why: the refusal that ended the start goes under the message.
        std::string message = failure.m_Message;
        if (!why.empty()) {
            if (!message.empty() && message.back() != '\n') message += '\n';
            message += why;
        }
        K_String text;
        text.SetNarrow(message.c_str());
        s_pSeam->ShowMessage(text);
        gGameApp.SetState(kAppStateGoToFrontEnd);
    } else {
        gGameApp.SetState(kAppStateRequestClose);
    }
    return 0;
}

int GameInit() {
    return StartSimulationGame(*s_pSeam);
}

void EndGame() {
    EndSimulationGame(*s_pSeam);
}
