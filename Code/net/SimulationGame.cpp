#include "net/SimulationGame.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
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
#include "buildings/SplitPairManager.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "buildings/GamePlacementWorld.h"
#include "net/LocalTurns.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "savegame/LocalPlayerName.h"
#include "savegame/SavedGame.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"
#include "script/ToolScript.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/ProjectileCommands.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/SimulationServices.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/BitGrid.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameLevel.h"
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

#include <vector>

namespace simulation_game_internal {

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

private:
    static Building* At(int32_t building) {
        Building* pBuilding = building >= 0 && gBuildingManager.IsInitialised()
                                  ? gBuildingManager.GetBuildingAt(uint32_t(building))
                                  : nullptr;
        return pBuilding && !pBuilding->IsFree() ? pBuilding : nullptr;
    }
};
ManagerSetupServices s_SetupServices;

// What the end-of-game checks see of the running game: the buildings and units of each player,
// the buildings' counts of units inside, and the units docked at the player's buildings; a level
// is on screen while a game runs, and the player's camera shows it unless a level script's scene
// holds the view.
class SimulationEndChecks : public EndCheckSeam {
public:
    int IsGameCameraActive() override {
        return gInGameMarker.IsSet() && gRiziruScriptManager.IsGameCameraOn();
    }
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
};
SimulationEndChecks s_EndChecks;

SimulationGameHooks s_HeadlessHooks;
SimulationGameHooks* s_pHooks = &s_HeadlessHooks; // the running game's, for the fatal callback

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

SimulationGameFailure s_Failure;
void (*s_pLog)(const char*) = nullptr;

int Fail(const char* message, int toFrontEnd) {
    s_Failure.m_Message = message;
    s_Failure.m_ToFrontEnd = toFrontEnd;
    if (s_pLog) s_pLog(message);
    return 0;
}

void Progress(float fraction) {
    s_pHooks->SetProgress(fraction);
    s_pHooks->UpdateSound();
}

int Run(GameStep step) {
    return s_pHooks->Run(step);
}

int LoadPart(SavedPart part) {
    // The particle part holds nothing and always succeeds.
    if (part == SavedPart::Particles) return 1;
    if (s_pHooks->LoadSavedPart(part)) return 1;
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

// The level's objects, the saved game's first parts, and what the level binds to its scripts.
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

// The level's own units, then its buildings (owner, fire and hit-point percents from the
// record's three values); refused records are reported and left out.
void PlaceLevelUnitsAndBuildings() {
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
}

} // namespace simulation_game_internal

using namespace simulation_game_internal;

SimulationGameHooks::~SimulationGameHooks() = default;

// The simulation's own part of each step; the rest of the steps are presentation's.
int SimulationGameHooks::Run(GameStep step) {
    switch (step) {
    case GameStep::StartPeasants:
        gPeasantManager.Init();
        break;
    case GameStep::AllowSaveLoad:
        SetSaveLoadAllowed(1);
        break;
    case GameStep::CloseSavedGame:
        CloseSavedGame();
        break;
    // A saved game's interface part, once the in-game screens are built.
    case GameStep::InitGameInterface:
        if (IsLoadingSavedGame()) return RunSavedGameLoadStep(kStepInterfaceState);
        break;
    // Every player's sight made afresh and the fog brought up to date before the first turn, so
    // the start sees what the armies see (every peer runs the same updates).
    case GameStep::RefreshAfterLoad:
        if (gInGameMarker.IsSet()) {
            gFOW.InvalidateAllBuildingSight();
            gFOW.InvalidateAllUnitSight();
            for (int i = 0; i < 3; ++i) gFOW.Update();
        }
        break;
    // The name of the player this machine plays (slot 0 in a single-player game).
    case GameStep::LocalPlayerName: {
        const int32_t local = gPlayerManager.GetLocalPlayerId();
        if (local >= 0 && local < kGameSetupSlotCount) SetLocalPlayerName(gGameSetup.m_Slots[local].m_Name);
        break;
    }
    // The level's script with its Setup in a new game (a saved game reloads it in its part).
    case GameStep::LevelScriptOrMusic:
        gRiziruScriptManager.SetExpansionGame(gGameSetup.m_bExpansion ? 1 : 0);
        if (gGameSetup.m_LevelScriptFlag && !gGameSetup.m_ScriptLibrary.IsEmpty() && !IsLoadingSavedGame())
            gRiziruScriptManager.LoadScript(gGameSetup.m_ScriptLibrary, nullptr, 1);
        break;
    case GameStep::LevelUnitsAndBuildings:
        PlaceLevelUnitsAndBuildings();
        break;
    case GameStep::LevelWorldObjects:
        gObjectManager.CreatePairedObjects();
        gObjectManager.CreatePlacedObjects();
        gObjectManager.CreateSpawners();
        break;
    // The level's weather: its humidity range and starting humidity.
    case GameStep::StartWeather:
        if (Terrain* pTerrain = GetGameLevelMap().GetTerrain()) SetUpLevelWeather(gWeather, *pTerrain);
        break;
    case GameStep::ClearCampaignGlobals:
        gRiziruScriptManager.ClearCampaignGlobals();
        break;
    // The level's named waypoints for its scripts.
    case GameStep::ScriptBindings:
        gRiziruScriptManager.LoadMapWaypoints(GetGameLevelMap());
        gRiziruScriptManager.LoadCameraWaypoints(GetGameLevelMap());
        break;
    case GameStep::ClearSyncChecksums:
        gSyncChecksumRing.Reset();
        break;
    case GameStep::PeasantResourceTables:
        gPeasantManager.BuildRiceFieldClusters();
        break;
    // Which of the map's water bodies have a natural source: a rally point on water sends the
    // peasants to a source of that body, else to the nearest source anywhere.
    case GameStep::PeasantLevelStart:
        gPeasantManager.FindWaterBodiesWithSources();
        break;
    // Each player's free-peasant timer starts with the game, not with its first turn.
    case GameStep::StartPlayerPeasants:
        gPeasantManager.RestartSchedules();
        break;
    // Campaigns and tutorials do not take the huts of a side that has lost them all.
    case GameStep::CampaignPlayers:
        gPlayerManager.DisableExposure();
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
    // The placement tests read the level from here on.
    case GameStep::EffectsLevelStart:
        InstallGamePlacementWorld(&GetGameLevelMap(), GetGameLevelMap().GetTerrain(), gPlayerManager.GetLocalPlayerId());
        break;
    case GameStep::ResetEffectsAndScripts:
        gRiziruScriptManager.ResetForNewGame();
        gScriptThreadPool.ReleaseAll();
        SetLevelNamedObjectSink(nullptr);
        InstallGamePlacementWorld(nullptr, nullptr, -1);
        break;
    // A headless game's own session ends with its game.
    case GameStep::CloseSession:
        StopLocalTurns();
        break;
    case GameStep::ResetManagers:
        gKeepManager.Reset();
        gCrypManager.Reset();
        gSerpentManager.Reset();
        gSplitPairManager.Reset();
        gMapSpawner.Reset();
        break;
    case GameStep::ResetGameObjects:
        gBuildingManager.Reset();
        gSelectionManager.GetPlayerSelections().Reset();
        gPeasantManager.Release();
        break;
    default:
        break;
    }
    return 1;
}
// The file's step of each part: the interface state's step, between the players and the game
// camera, loads at the InitGameInterface step.
int SimulationGameHooks::LoadSavedPart(SavedPart part) {
    const int step = part < SavedPart::GameCamera ? int(part) + 1 : int(part) + 2;
    return RunSavedGameLoadStep(step);
}
void SimulationGameHooks::SetProgress(float) {}
void SimulationGameHooks::UpdateSound() {}
int32_t SimulationGameHooks::GetSessionMode() {
    return 2;
}
uint32_t SimulationGameHooks::GetOptionsGameSpeed() {
    return 4;
}
int SimulationGameHooks::IsPlayback() {
    return 0;
}
int SimulationGameHooks::StartLocalSession() {
    return StartLocalTurns(0);
}
int32_t SimulationGameHooks::GetLocalPlayerIndex() {
    return 0;
}
void SimulationGameHooks::LeaveSession() {}
Turns* SimulationGameHooks::GetTurns() {
    return &gTurns;
}
void SimulationGameHooks::SetWaitingForFirstTurn(int waiting) {
    GetSimulationTurnFrame().SetWaitingForFirstTurn(waiting);
}
void SimulationGameHooks::SetInputContext(int) {}
GameSetupServices& SimulationGameHooks::GetSetupServices() {
    return s_SetupServices;
}
EndCheckSeam& SimulationGameHooks::GetEndChecks() {
    return s_EndChecks;
}
void SimulationGameHooks::RegisterToolScriptCommands() {}
void SimulationGameHooks::EnterGameRunning() {
    GetSimulationTurnFrame().SetApplicationState(kTurnStateGameRunning);
}
void SimulationGameHooks::MarkVisualObjectsSeen() {}
void SimulationGameHooks::ResetUnitDrawing() {}
void SimulationGameHooks::ResetVisualObjects() {}

GameSetupServices& GetSimulationSetupServices() {
    return s_SetupServices;
}
EndCheckSeam& GetSimulationEndChecks() {
    return s_EndChecks;
}

const SimulationGameFailure& GetSimulationGameFailure() {
    return s_Failure;
}
void SetSimulationGameLog(void (*log)(const char* message)) {
    s_pLog = log;
}

const char* GetSavedPartMessage(SavedPart part) {
    return kSavedPartMessages[size_t(part)];
}

const PathFinderTable& GetGamePathFinders() {
    return s_Finders;
}

void LeaveSessionOnFatal(uint32_t) {
    s_pHooks->LeaveSession();
    Run(GameStep::CloseSession);
}

int StartSimulationGame(SimulationGameHooks& hooks) {
    s_pHooks = &hooks;
    GameSetup& setup = gGameSetup;
    s_Failure = SimulationGameFailure();
    K_ClearLastRefusal(); // a refusal from before this start is not its reason
    // Values from the lobby or a saved game are checked before anything changes.
    K_RefusalReason why;
    if (!setup.Check(why)) {
        K_ReportRefusal(K_String("game set-up"), why);
        return Fail("the game set-up holds values the game cannot use", 0);
    }
    const int loading = IsLoadingSavedGame();
    const int network = setup.IsNetworkGame();
    const int32_t sessionMode = hooks.GetSessionMode();

    SetSimulationFloatState();
    Run(GameStep::ModelArchives);
    gUnitManager.Reset();
    Run(GameStep::ResetCamera);
    Run(GameStep::AllowSaveLoad);
    Turns* pTurns = hooks.GetTurns();
    if (pTurns) {
        pTurns->SetEndChecksEnabled(1);
        pTurns->SetEndChecks(&hooks.GetEndChecks());
    }

    if (pTurns) pTurns->SetSpeedTables(network == 0);
    if (sessionMode == 0 || sessionMode == 1) setup.m_GameSpeed = hooks.GetOptionsGameSpeed();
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
    hooks.SetWaitingForFirstTurn(1);
    if (!loading) setup.m_LevelScriptFlag = 1;
    if (network) K_AddPreFatalCallback(LeaveSessionOnFatal, 0);
    Run(GameStep::LoadingScreen);
    Progress(0.03f);

    gInGameMarker.Set();
    SeedRandomStreams(setup.m_Seed);
    Progress(0.05f);

    // The animation-event command table: the simulation's handlers, then the ones that play
    // sounds or reach the drawn models, then those of later subsystems in their step.
    if (!ToolScript::Init()) return Fail("ToolScript Executor could not be initialized.", 1);
    Unit::RegisterHitCommands();
    RegisterLaunchCommands();
    RegisterWorldToolScriptCommands();
    hooks.RegisterToolScriptCommands();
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
    if (!SetUpPlayers(setup, players, sessionMode, hooks.IsPlayback(), gInitRand, hooks.GetSetupServices()))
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
        if (!hooks.StartLocalSession()) return Fail("the game session could not start", 0);
        // A network game registered it already (a saved network game starts its own session).
        if (!network) K_AddPreFatalCallback(LeaveSessionOnFatal, 0);
    }
    gPlayerManager.SetLocalPlayerId(hooks.GetLocalPlayerIndex());
    Run(GameStep::PrepareCameraView);
    hooks.EnterGameRunning();
    Progress(0.52f);

    gSightCircleTable.Build(level.GetTerrain()->GetCellsX() + 1, level.GetTerrain()->GetCellsY() + 1);
    gFOW.Init(&gSightCircleTable);
    Run(GameStep::FogDrawingHooks);
    Progress(0.56f);

    if (!LoadWorld()) return 0;
    Progress(0.6f);

    if (network || (sessionMode == 2 && !loading)) ApplyTeams(setup);
    if (!loading && !setup.m_bCampaign) {
        PlaceStartingTowns(setup, hooks.GetSetupServices());
        Progress(0.62f);
    }
    level.ReleasePlacements();
    Run(GameStep::VisualObjectsLoading);
    if (!loading) hooks.MarkVisualObjectsSeen();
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

void EndSimulationGame(SimulationGameHooks& hooks) {
    s_pHooks = &hooks;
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
    hooks.ResetUnitDrawing();
    gRiziruGearManager.Reset();
    gSelectionManager.Reset();
    Run(GameStep::ResetGameObjects);
    gObjectManager.Reset();
    gStaticObjectManager.Shutdown();
    hooks.ResetVisualObjects();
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
    hooks.SetInputContext(4);
    s_pHooks = &s_HeadlessHooks; // the caller's hooks may go with its game
}

int RunSimulationTurns(uint32_t now) {
    gTurns.PumpNetTurn(now);
    if (!gTurns.IsGameTurnDue(now)) return 0;
    gTurns.RunGameTurn(now);
    return 1;
}

int IsSimulationGameOver() {
    return gTurns.GetEndTurn() != 0 && gSyncChecksumRing.GetLastTurn() >= gTurns.GetEndTurn();
}
