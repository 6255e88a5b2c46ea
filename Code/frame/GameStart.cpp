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

GameStartSeam s_IdleSeam;
GameStartSeam* s_pSeam = &s_IdleSeam;

// The starting towns' buildings, made by the building manager; a building is known to the set-up
// by its slot in the manager's pool.
class ManagerSetupServices : public GameSetupServices {
public:
    int32_t CreateBuilding(int32_t type, int32_t player) override {
        if (!gBuildingManager.IsInitialised()) return -1;
        Building* pBuilding = gBuildingManager.CreateBuilding(type, player, -1, kBuildingUnderConstruction);
        return pBuilding ? int32_t(GetHandleSlot(pBuilding->GetHandle())) : -1;
    }
    void GetFootprint(int32_t building, float& width, float& depth) override {
        const Building* pBuilding = At(building);
        if (!pBuilding) return GameSetupServices::GetFootprint(building, width, depth);
        const K_OrientedBox& box = pBuilding->GetFootprint();
        width = 2.0f * box.m_HalfExtents.x;
        depth = 2.0f * box.m_HalfExtents.y;
    }
    void PlaceBuilding(int32_t building, const K_Vector3& position,
                       const K_Quaternion& orientation) override {
        if (Building* pBuilding = At(building)) {
            pBuilding->SetPosition(position.x, position.y, position.z);
            pBuilding->SetOrientation(orientation);
        }
    }
    // The type's whole construction work: its hit points as 16.16.
    void CompleteBuilding(int32_t building) override {
        if (Building* pBuilding = At(building))
            pBuilding->AddConstructionWork(IntToFixed(pBuilding->GetMaxHitPoints()));
    }
    void DestroyBuilding(int32_t building) override {
        if (Building* pBuilding = At(building)) gBuildingManager.DestroyBuilding(pBuilding);
    }
    void BuildPlayerRows() override { PostGameStats::BuildPlayerRows(); }

private:
    static Building* At(int32_t building) {
        Building* pBuilding = building >= 0 && gBuildingManager.IsInitialised()
                                  ? gBuildingManager.GetBuildingAt(uint32_t(building))
                                  : nullptr;
        return pBuilding && !pBuilding->IsFree() ? pBuilding : nullptr;
    }
};
ManagerSetupServices s_SetupServices;

PathFinderTable s_Finders;
BitGrid s_Grids[kPathingCategoryCount]; // the finders' passability, copied from the level

// The walker finder's pathing category; category 1 (building placement) gets no finder.
constexpr uint32_t kWalkerCategory = 3;
constexpr uint32_t kBuildingCategory = 1;

const char* const kSavedPartMessages[] = {
    "LOAD ERROR: LoadMusicState() Failed",
    "LOAD ERROR: LoadFOW() Failed",
    "LOAD ERROR: LoadGameTimer() Failed",
    "LOAD ERROR: LoadPaths() Failed",
    "LOAD ERROR: LoadPathingGroupManager() Failed",
    "LOAD ERROR: LoadUnits() Failed",
    "LOAD ERROR: LoadBuildings() Failed",
    "LOAD ERROR: LoadVisualBuildings() Failed",
    "LOAD ERROR: LoadObjects() Failed",
    "LOAD ERROR: LoadStaticObjects() Failed",
    "LOAD ERROR: LoadVisualObjects() Failed",
    "LOAD ERROR: LoadPeasantManager() Failed",
    "LOAD ERROR: LoadPlayers() Failed",
    "ERROR IN LOAD GAME!",
    "LOAD ERROR: LoadRiziruScript() Failed!",
    "LOAD ERROR: LoadWeather() Failed!",
    "LOAD ERROR: LoadProjectiles() Failed",
    "LOAD ERROR: LoadTurns() Failed",
    "LOAD ERROR: LoadAIPlayerProfileManager() Failed",
    "LOAD ERROR: LoadAI() Failed",
    "LOAD ERROR: LoadParticles() Failed",
    "LOAD ERROR: LoadRiziruGear() Failed",
    "LOAD ERROR: LoadMagicAbilities() Failed",
    "LOAD ERROR: LoadMagicObjects() Failed",
    "LOAD ERROR: LoadSerpentManager() Failed",
    "LOAD ERROR: LoadCrypManager() Failed",
    "LOAD ERROR: LoadKeepManager() Failed",
    "LOAD ERROR: LoadDockingManager() Failed",
    "LOAD ERROR: LoadGameSpeed() Failed",
    "LOAD ERROR: LoadRoadblockRegions() Failed",
    "LOAD ERROR: LoadGlobals() Failed",
};
static_assert(sizeof(kSavedPartMessages) / sizeof(kSavedPartMessages[0]) ==
              size_t(SavedPart::Globals) + 1);

int IsLoadingSavedGame() {
    return !gGameSetup.m_SavedGameName.IsEmpty();
}

// Why the set-up stopped: logged always; a bad level, tool-script data or saved-game part is
// also shown at the front end, where the game returns instead of closing.
struct Failure {
    const char* m_Message = nullptr;
    int m_ToFrontEnd = 0;
};
Failure s_Failure;

int Fail(const char* message, int toFrontEnd) {
    s_Failure.m_Message = message;
    s_Failure.m_ToFrontEnd = toFrontEnd;
    FrameLogStep(message);
    return 0;
}

void Progress(float fraction) {
    s_pSeam->SetProgress(fraction);
    s_pSeam->UpdateSound();
}

int LoadPart(SavedPart part) {
    // The particle part holds nothing and always succeeds.
    if (part == SavedPart::Particles) return 1;
    if (s_pSeam->LoadSavedPart(part)) return 1;
    return Fail(GetSavedPartMessage(part), 1);
}

void DeletePathFinders() {
    for (uint32_t c = 0; c < kPathingCategoryCount; ++c) {
        GetUnitPathFinders().Set(c, nullptr);
        SetUnitSectorMap(int32_t(c), nullptr);
        if (PathFinder* pFinder = s_Finders.Get(c)) K_Delete(pFinder);
        s_Finders.Set(c, nullptr);
        s_Grids[c].Reset();
    }
}

// Moving units plan with the level's finders and sector maps, ask the level's terrain about
// the ground, and answer the steering and free-position searches about themselves.
LevelMoveTerrainSeam s_MoveTerrain;
MoveTerrainSeam* s_pPreviousMoveTerrain = nullptr;

void InstallUnitMovement(LevelMap& level) {
    for (uint32_t c = 0; c < kPathingCategoryCount; ++c) {
        GetUnitPathFinders().Set(c, s_Finders.Get(c));
        SetUnitSectorMap(int32_t(c), level.GetSectorMap(int32_t(c)));
    }
    InstallUnitPathingSeam();
    InstallGamePathingSeam();
    s_MoveTerrain.SetTerrain(level.GetTerrain());
    if (gMoveSeams.m_pTerrain != &s_MoveTerrain) s_pPreviousMoveTerrain = gMoveSeams.m_pTerrain;
    gMoveSeams.m_pTerrain = &s_MoveTerrain;
}

void RemoveUnitMovement() {
    ResetPathingSeam();
    s_MoveTerrain.SetTerrain(nullptr);
    if (gMoveSeams.m_pTerrain == &s_MoveTerrain && s_pPreviousMoveTerrain)
        gMoveSeams.m_pTerrain = s_pPreviousMoveTerrain;
}

// The static objects' pool holds every placement of the level's five lists.
int32_t CountStaticPlacements(const LevelMap& level) {
    return int32_t(level.m_StaticObjects.m_Count + level.m_StaticObjects2.m_Count +
                   level.m_Markers70.m_Count + level.m_SpawnPoints.m_Count +
                   level.m_Markers61.m_Count);
}

int CreatePathFinders(LevelMap& level, float width, float height) {
    DeletePathFinders();
    for (uint32_t c = 0; c < kPathingCategoryCount; ++c) {
        if (c == kBuildingCategory) continue;
        const SectorMap* pMap = level.GetSectorMap(int32_t(c));
        const PassabilityGrid* pGrid = level.GetPassabilityGrid(int32_t(c));
        if (!pMap || !pGrid) continue;
        BitGrid& grid = s_Grids[c];
        grid.m_Width = int32_t(pGrid->m_Width);
        grid.m_Height = int32_t(pGrid->m_Height);
        grid.m_Bits.CopyFrom(pGrid->m_Cells);
        s_Finders.Set(c, K_New<SectorPathFinder>(pMap, &grid, width, height));
    }
    if (!InitPathPool(width, height)) return 0;
    gPathingGroupManager.Init();
    return 1;
}

int BuildSpatialIndexes(float width, float height) {
    if (!SetUpWorldIndexes(width, height)) return 0;
    PathingWorld world;
    world.m_pUnits = &gSweepIndexes[kSweepUnits];
    world.m_pBuildings = &gSweepIndexes[kSweepBuildings];
    world.m_pObjects = &gSweepIndexes[kSweepObjects];
    world.m_pMoveDestinations = &gSweepIndexes[kSweepMoveDestinations];
    world.m_pStaticObjects = &gStaticSweepIndex;
    world.m_pWalkerFinder = s_Finders.Get(kWalkerCategory);
    world.m_pWalkerMap = GetGameLevelMap().GetSectorMap(int32_t(kWalkerCategory));
    world.m_MapWidth = width;
    world.m_MapHeight = height;
    SetPathingWorld(world);
    return 1;
}

int Run(GameStep step) {
    return s_pSeam->Run(step);
}

// What the end-of-game checks see of the running game: the buildings and units of each player,
// the buildings' counts of units inside, and the units docked at the player's buildings; a level
// is on screen while a game runs, and the player's camera shows it unless a level script's scene
// holds the view.
class GameEndChecks : public EndCheckSeam {
public:
    int IsGameCameraActive() override {
        return gInGameMarker.IsSet() && gRiziruScriptManager.IsGameCameraOn();
    }
    void AddEventMessage(const K_String& text) override { gEventMessages.AddMessage(text); }
    void AddGameMessage(const K_String& text) override { gGameMessages.AddMessage(text); }
    void WalkPlayerBuildings(int player, EndCheckBuildingVisitor visit, void* user) override {
        if (!gBuildingManager.IsInitialised()) return;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
             p = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
            EndCheckBuilding b;
            b.m_Destroyed = p->IsDestroyed();
            b.m_Finished = p->IsComplete();
            b.m_PeasantHut = p->IsPeasantHut(1);
            b.m_Keep = p->IsKeep(1);
            b.m_Training = p->HasUnitInside();
            b.m_HoldsDocked = gDockingManager.CountDockedAt(p->GetHandle()) > 0;
            if (!visit(b, user)) return;
        }
    }
    void WalkPlayerUnits(int player, EndCheckUnitVisitor visit, void* user) override {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* pUnit = gUnitManager.GetFirstPlayerUnit(player, cursor); pUnit;
             pUnit = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!visit(pUnit->m_Type, pUnit->IsDeadOrDying(), user)) return;
    }
    int CountBuildingsWithUnitInside(int player) override {
        return gUnitSeams.m_pBuildings->CountBuildingsWithUnitInside(player);
    }
    int CountDockedForPlayer(int player) override {
        return gDockingManager.CountDockedForPlayer(player);
    }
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
};
GameEndChecks s_EndChecks;

} // namespace gamestart_internal

using namespace gamestart_internal;

GameStartSeam::~GameStartSeam() = default;
// The steps whose subsystems are in; the others wait for theirs.
int GameStartSeam::Run(GameStep step) {
    switch (step) {
    case GameStep::ModelArchives:
        // The drawn models start at the option's detail, made at it when first drawn.
        gGameOptions.ApplyDrawnModelDetail();
        break;
    case GameStep::StartPeasants:
        gPeasantManager.Init();
        break;
    case GameStep::StartMouse:
        InterfaceStartMouse();
        break;
    case GameStep::LoadingScreen:
        FrontEndShowLoadingScreen();
        break;
    case GameStep::InitGameInterface:
        InterfaceInitGame(GetSessionMode());
        if (IsLoadingSavedGame() && !RunSavedGameLoadStep(kStepInterfaceState)) return 0;
        break;
    case GameStep::AllowSaveLoad:
        SetSaveLoadAllowed(1);
        break;
    case GameStep::CloseSavedGame:
        CloseSavedGame();
        break;
    // Every player's sight drawn afresh and the fog brought up to date before the first frame,
    // so the start shows what the armies see (every peer runs the same updates).
    case GameStep::RefreshAfterLoad:
        if (gInGameMarker.IsSet()) {
            gFOW.InvalidateAllBuildingSight();
            gFOW.InvalidateAllUnitSight();
            if (gMiniMap.IsReady()) gMiniMap.Refresh(1);
            for (int i = 0; i < 3; ++i) gFOW.Update();
        }
        break;
    // The name of the player this machine plays (slot 0 in a single-player game).
    case GameStep::LocalPlayerName: {
        const int32_t local = gPlayerManager.GetLocalPlayerId();
        if (local >= 0 && local < kGameSetupSlotCount)
            SetLocalPlayerName(gGameSetup.m_Slots[local].m_Name);
        break;
    }
    case GameStep::MessageLists:
        InterfaceSelectFont();
        InterfaceSetUpMessageLists();
        break;
    // The level's script with its Setup in a new game (a saved game reloads it in its part);
    // without a script, skirmish and network games play the local clan's playlist of the local
    // player's profile; campaigns and tutorials, and a name without a profile, the clan's tracks.
    case GameStep::LevelScriptOrMusic: {
        gRiziruScriptManager.SetExpansionGame(gGameSetup.m_bExpansion ? 1 : 0);
        if (gGameSetup.m_LevelScriptFlag && !gGameSetup.m_ScriptLibrary.IsEmpty()) {
            Music::ClearPlaylist();
            if (!IsLoadingSavedGame()) gRiziruScriptManager.LoadScript(gGameSetup.m_ScriptLibrary, nullptr, 1);
            break;
        }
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
    // The level's own units, then its buildings (owner, fire and hit-point percents from the
    // record's three values); refused records are reported and left out.
    case GameStep::LevelUnitsAndBuildings: {
        LevelMap& level = GetGameLevelMap();
        if (gUnitManager.IsInitialised()) gUnitManager.CreateLevelUnits(level);
        if (gBuildingManager.IsInitialised() && level.m_Buildings.m_Count) {
            std::vector<LevelBuildingEntry> entries(level.m_Buildings.m_Count);
            for (uint32_t i = 0; i < level.m_Buildings.m_Count; ++i) {
                const PlacementRecord& r = level.m_Buildings.m_pRecords[i];
                LevelBuildingEntry& e = entries[i];
                e = LevelBuildingEntry();
                e.m_Rotation = r.m_Rotation;
                e.m_Position = r.m_Position;
                e.m_Type = r.m_Type;
                e.m_NameIndex = int32_t(r.m_NameIndex);
                e.m_Owner = int32_t(r.m_Values[0]);
                e.m_FirePercent = r.m_Values[1];
                e.m_HitPointPercent = r.m_Values[2];
            }
            gBuildingManager.PlaceLevelBuildings(entries.data(), uint32_t(entries.size()));
        }
        level.ReleaseBuildings();
        break;
    }
    case GameStep::LevelWorldObjects:
        gObjectManager.CreatePairedObjects();
        gObjectManager.CreatePlacedObjects();
        gObjectManager.CreateSpawners();
        break;
    // The level's weather: its humidity range and starting humidity.
    case GameStep::StartWeather:
        if (Terrain* pTerrain = GetGameLevelMap().GetTerrain()) SetUpLevelWeather(gWeather, *pTerrain);
        gWeatherEffects.Reset();
        gWeatherEffects.SkipRequestsOf(gWeather);
        // The player colours (with the clan-5 parts when such a player takes part) and the
        // level's own lights.
        {
            int clan5 = 0;
            for (int32_t i = 0; i < kMaxPlayers; ++i)
                if (const Player* pPlayer = gPlayerManager.GetPlayer(i))
                    clan5 |= pPlayer->GetClan() == 5;
            gTeamColors.Init(clan5);
        }
        gMapLights.Build(GetGameLevelMap());
        break;
    case GameStep::MapSounds:
        SoundEventTable::PlayMapSounds();
        break;
    case GameStep::ClearCampaignGlobals:
        gRiziruScriptManager.ClearCampaignGlobals();
        break;
    // The level's named waypoints, and its named objects as they are placed.
    case GameStep::ScriptBindings:
        gRiziruScriptManager.LoadMapWaypoints(GetGameLevelMap());
        gRiziruScriptManager.LoadCameraWaypoints(GetGameLevelMap());
        LoadScriptCameraPaths(GetGameLevelMap());
        break;
    case GameStep::ClearSyncChecksums:
        gSyncChecksumRing.Reset();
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
    case GameStep::PeasantResourceTables:
        gPeasantManager.BuildRiceFieldClusters();
        break;
    case GameStep::StartDocking:
        gDockingManager.Init();
        break;
    case GameStep::StartSpawner:
        if (IsLoadingSavedGame())
            gMapSpawner.RestoreAfterLoad(gGameTimer.GetGameTime());
        else
            gMapSpawner.Init(gGameTimer.GetGameTime());
        break;
    // The level's placed effects, on the level's terrain.
    case GameStep::EffectsLevelStart:
        gEffectManager.SetTerrain(GetGameLevelMap().GetTerrain());
        gDecalManager.SetTerrain(GetGameLevelMap().GetTerrain());
        gStatusMeters.SetTerrain(GetGameLevelMap().GetTerrain());
        gEffectManager.CreateLevelEffects(GetGameLevelMap());
        // The placement tests read the same level from here on.
        InstallGamePlacementWorld(&GetGameLevelMap(), GetGameLevelMap().GetTerrain(),
                                  gPlayerManager.GetLocalPlayerId());
        // The interface's tests see the buildings and boulders as the local player remembers them.
        SetPlacementImageHooks(LocalViewPlacementHooks());
        break;
    case GameStep::ResetEffectsAndScripts:
        gRiziruScriptManager.ResetForNewGame();
        gScriptThreadPool.ReleaseAll();
        SetLevelNamedObjectSink(nullptr);
        gEffectManager.Reset();
        gDecalManager.Reset();
        gBeamManager.Reset();
        gLightningManager.Clear();
        gStatusMeters.Reset();
        gEffectManager.SetTerrain(nullptr);
        gDecalManager.SetTerrain(nullptr);
        gStatusMeters.SetTerrain(nullptr);
        InstallGamePlacementWorld(nullptr, nullptr, -1);
        SetPlacementImageHooks(PlacementImageHooks{nullptr, nullptr});
        break;
    case GameStep::ResetManagers:
        gKeepManager.Reset();
        gCrypManager.Reset();
        gSerpentManager.Reset();
        gMapSpawner.Reset();
        break;
    case GameStep::CloseSession:
        gGameSession.Close();
        break;
    case GameStep::ResetGameObjects:
        gBuildingManager.Reset();
        GetGameSelections().Reset();
        gPeasantManager.Release();
        break;
    default:
        break;
    }
    return 1;
}
// The set-up's parts skip the interface state, which loads with the in-game screens.
int GameStartSeam::LoadSavedPart(SavedPart part) {
    const int step = part < SavedPart::GameCamera ? int(part) + 1 : int(part) + 2;
    return RunSavedGameLoadStep(step);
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
int32_t GameStartSeam::GetSessionMode() {
    return 2;
}
uint32_t GameStartSeam::GetOptionsGameSpeed() {
    return 4;
}
int GameStartSeam::IsPlayback() {
    return 0;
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
Turns* GameStartSeam::GetTurns() {
    return &gTurns;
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

const char* GetSavedPartMessage(SavedPart part) {
    return kSavedPartMessages[size_t(part)];
}

void SetGameStartSeam(GameStartSeam* pSeam) {
    s_pSeam = pSeam ? pSeam : &s_IdleSeam;
}

const PathFinderTable& GetGamePathFinders() {
    return s_Finders;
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
    const Failure failure = s_Failure;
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

void LeaveSessionOnFatal(uint32_t) {
    s_pSeam->LeaveSession();
    Run(GameStep::CloseSession);
}

int GameInit() {
    GameSetup& setup = gGameSetup;
    s_Failure = Failure();
    K_ClearLastRefusal(); // a refusal from before this start is not its reason
    // Values from the lobby or a saved game are checked before anything changes.
    K_RefusalReason why;
    if (!setup.Check(why)) {
        K_ReportRefusal(K_String("game set-up"), why);
        return Fail("the game set-up holds values the game cannot use", 0);
    }
    const int loading = IsLoadingSavedGame();
    const int network = setup.IsNetworkGame();
    const int32_t sessionMode = s_pSeam->GetSessionMode();

    SetSimulationFloatState();
    Run(GameStep::ModelArchives);
    gUnitManager.Reset();
    Run(GameStep::ResetCamera);
    Run(GameStep::AllowSaveLoad);
    Turns* pTurns = s_pSeam->GetTurns();
    if (pTurns) {
        pTurns->SetEndChecksEnabled(1);
        pTurns->SetEndChecks(&s_EndChecks);
    }

    if (pTurns) pTurns->SetSpeedTables(network == 0);
    if (sessionMode == 0 || sessionMode == 1) setup.m_GameSpeed = s_pSeam->GetOptionsGameSpeed();
    if (pTurns) pTurns->SetGameSpeed(setup.m_GameSpeed);
    Run(GameStep::ApplyMaturity);
    if (sessionMode != 0 && sessionMode != 1) Run(GameStep::ClearCampaignGlobals);

    setup.m_PlayerCount = setup.CountPlayers();
    setup.m_ActivePlayerCount = 0;
    for (int i = 0; i < kGameSetupPlayingSlots; ++i) {
        const uint32_t state = setup.m_Slots[i].m_State;
        if (state == kSlotComputer || (state == kSlotHuman && !setup.IsSlotVacant(i)))
            ++setup.m_ActivePlayerCount;
    }

    Run(GameStep::PopScreens);
    s_pSeam->SetWaitingForFirstTurn(1);
    if (!loading) setup.m_LevelScriptFlag = 1;
    if (network) K_AddPreFatalCallback(LeaveSessionOnFatal, 0);
    Run(GameStep::LoadingScreen);
    Progress(0.03f);

    gInGameMarker.Set();
    SeedRandomStreams(setup.m_Seed);
    Progress(0.05f);

    // The animation-event command table with the handlers built so far; later issues add
    // theirs in the seam's step.
    if (!ToolScript::Init()) return Fail("ToolScript Executor could not be initialized.", 1);
    Unit::RegisterHitCommands();
    RegisterLaunchCommands();
    RegisterSoundCommands();
    RegisterWorldToolScriptCommands();
    InstallToolScriptOwnerModels();
    InstallToolScriptPresentation();
    if (!Run(GameStep::InitToolScripts))
        return Fail("ToolScript Executor could not be initialized.", 1);
    Run(GameStep::ResourceCategories);
    Progress(0.08f);
    Run(GameStep::StartMouse);
    Progress(0.15f);

    LevelMap& level = GetGameLevelMap();
    K_String levelName;
    setup.m_LevelFile.GetFileName(levelName, 1);
    if (!level.Load(levelName) || !level.GetTerrain()) return Fail("BAD LEVEL!", 1);
    InstallLevelTerrain(&level);
    level.GetTerrain()->ResizeVertexBits();
    Run(GameStep::BuildTerrain);
    Progress(0.2f);
    const float width = float(level.GetTerrain()->GetWorldWidth());
    const float height = float(level.GetTerrain()->GetWorldHeight());

    Progress(0.25f);
    if (!CreatePathFinders(level, width, height)) return Fail("BAD LEVEL!", 1);
    InstallUnitMovement(level);
    Progress(0.27f);

    PlayerInitSource players;
    players.m_pRecords = level.m_Players.m_pRecords;
    players.m_RecordCount = level.m_Players.m_Count;
    players.m_pStarts = level.m_StartPositions.m_pRecords;
    players.m_StartCount = level.m_StartPositions.m_Count;
    if (!SetUpPlayers(setup, players, sessionMode, s_pSeam->IsPlayback(), gInitRand,
                      s_pSeam->GetSetupServices()))
        return Fail("too many players for the level", 0);
    Progress(0.3f);
    Run(GameStep::ResetAI);
    Progress(0.35f);
    Run(GameStep::CameraOverTerrain);
    Progress(0.4f);
    if (!BuildSpatialIndexes(width, height)) return Fail("BAD LEVEL!", 1);
    // The level's magic objects go into the indexes just built.
    if (!loading && gMagicObjectManager.IsInitialised()) gMagicObjectManager.CreateLevelMagicObjects(level);
    Progress(0.45f);
    Run(GameStep::StartPeasants);
    Progress(0.5f);
    Run(GameStep::ClearSyncChecksums);

    if (!network || loading) {
        if (!s_pSeam->StartLocalSession()) return Fail("the game session could not start", 0);
        // A network game registered it already (a saved network game starts its own session).
        if (!network) K_AddPreFatalCallback(LeaveSessionOnFatal, 0);
    }
    gPlayerManager.SetLocalPlayerId(s_pSeam->GetLocalPlayerIndex());
    Run(GameStep::PrepareCameraView);
    gGameApp.SetState(kAppStateGameRunning);
    Progress(0.52f);

    gSightCircleTable.Build(level.GetTerrain()->GetCellsX() + 1,
                            level.GetTerrain()->GetCellsY() + 1);
    gFOW.Init(&gSightCircleTable);
    Run(GameStep::FogDrawingHooks);
    Progress(0.56f);

    if (!LoadWorld()) return 0;
    Progress(0.6f);

    if (network || (sessionMode == 2 && !loading)) ApplyTeams(setup);
    if (!loading && !setup.m_bCampaign) {
        PlaceStartingTowns(setup, s_pSeam->GetSetupServices());
        Progress(0.62f);
    }
    level.ReleasePlacements();
    Run(GameStep::VisualObjectsLoading);
    // A new game's player knows the map's objects; a saved game's copies keep their own flags.
    if (!loading && gVisualObjectManager.IsReady()) gVisualObjectManager.MarkAllSeen(0);
    Progress(0.65f);

    if (!Run(GameStep::InitGameInterface)) return Fail("SaveGame Load Failed: Interface2D!\n", 1);
    Progress(0.7f);
    Run(GameStep::StartWeather);
    Progress(0.72f);
    Run(GameStep::MessageLists);
    Run(GameStep::AllianceControls);
    if (sessionMode == 0 || sessionMode == 1) Run(GameStep::CampaignPlayers);
    if (network) Run(GameStep::NetworkGameMessage);
    if (!loading) Run(GameStep::StartPlayerPeasants);
    // The computer players, after the players and their start positions; each takes the profile
    // its set-up slot names (kept only when that profile exists).
    gAIManager.SetLevel(&level);
    if (!loading) {
        gAIManager.Start();
        for (int i = 0; i < kAISlotCount; ++i)
            if (AI* pAI = gAIManager.GetAI(i)) pAI->SetProfile(setup.m_Slots[i].m_AIProfile);
    }
    Progress(0.75f);

    Run(GameStep::AimCamera);
    if (loading && !LoadPart(SavedPart::GameCamera)) return 0;
    if (!loading) Run(GameStep::LocalPlayerName);
    Run(GameStep::KeyMap);
    Progress(0.8f);
    Run(GameStep::LevelScriptOrMusic);
    Progress(0.82f);
    Run(GameStep::StartDocking);
    if (gUnitManager.IsInitialised()) gUnitManager.ResetEffectTimes();
    Progress(0.84f);

    if (loading) {
        Progress(0.86f);
        for (int p = int(SavedPart::RiziruScript); p <= int(SavedPart::Globals); ++p)
            if (!LoadPart(SavedPart(p))) return 0;
        gPeasantManager.RestartSchedules();
    }
    Run(GameStep::CloseSavedGame);
    setup.m_SavedGameName.Clear();
    gGameTimer.Resume(uint32_t(gRealTimeClock.GetTime()));
    Progress(0.88f);

    Run(GameStep::RefreshAfterLoad);
    Progress(1.0f);
    Run(GameStep::FinishInput);
    return 1;
}

int LoadWorld() {
    const int loading = IsLoadingSavedGame();
    LevelMap& level = GetGameLevelMap();
    InstallLevelStatics(&level);
    SetLevelNamedObjectSink([](const K_String& name, uint32_t handle) {
        gRiziruScriptManager.AddNamedObject(name, handle);
    });
    if (!gStaticObjectManager.LoadLevel(CountStaticPlacements(level)))
        return Fail("BAD LEVEL!", 1);
    level.GetTerrain()->MarkAllStaticObjects();
    InstallGameObjectSeam(&level);
    if (!loading) {
        if (gGameSetup.m_bCampaign) Run(GameStep::LevelUnitsAndBuildings);
        Run(GameStep::LevelWorldObjects);
    } else {
        for (int p = int(SavedPart::MusicState); p <= int(SavedPart::Players); ++p)
            if (!LoadPart(SavedPart(p))) return 0;
    }
    Run(GameStep::ScriptBindings);
    if (loading || gGameSetup.m_GameType == 3) Run(GameStep::ObjectPlacementPass);
    Run(GameStep::PeasantResourceTables);
    Run(GameStep::EffectsLevelStart);
    Run(GameStep::ObjectFinalPass);
    Run(GameStep::StartSpawner);
    Run(GameStep::LevelLights);
    Run(GameStep::TerrainTextures);
    Run(GameStep::MapSounds);
    Run(GameStep::PeasantLevelStart);
    return 1;
}

void EndGame() {
    gInGameMarker.Clear();
    Run(GameStep::ResetEffectsAndScripts);
    Run(GameStep::ResetInterface);
    Run(GameStep::ResetManagers);
    K_RemovePreFatalCallback(LeaveSessionOnFatal);
    Run(GameStep::CloseSession);
    Run(GameStep::ResetLightsAndAI);
    gAIManager.Reset();
    gAIManager.SetLevel(nullptr);
    Run(GameStep::EndMusic);
    // Units first, then the rest in their order; the players last.
    gProjectileManager.Reset();
    // Before the units: an ability lets go of its targets and tells its owner.
    gMagicAbilityManager.Reset();
    gUnitManager.Reset();
    gUnitDrawing.Reset();
    gVisualBuildingManager.Reset();
    gRiziruGearManager.Reset();
    gSelectionManager.Reset();
    Run(GameStep::ResetGameObjects);
    gObjectManager.Reset();
    gStaticObjectManager.Shutdown();
    gVisualObjectManager.Reset();
    gMagicObjectManager.Reset();
    gPlayerManager.Release();
    RemoveUnitMovement();
    DeletePathFinders();
    ShutdownPathPool();
    gPathingGroupManager.Shutdown();
    Run(GameStep::StopSounds);
    FreeWorldIndexes();
    SetPathingWorld(PathingWorld());
    InstallGameObjectSeam(nullptr);
    InstallLevelStatics(nullptr);
    InstallLevelTerrain(nullptr);
    gWeather.SetTerrain(nullptr);
    GetGameLevelMap().Clear();
    Run(GameStep::ResetMapPresentation);
    gGameTimer.Start(uint32_t(gRealTimeClock.GetTime()), 0);
    ToolScript::Release();
    Run(GameStep::EndTools);
    s_pSeam->SetInputContext(4);
}
