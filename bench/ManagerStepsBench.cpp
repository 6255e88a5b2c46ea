// The special managers' steps of a game turn, headless, for 2,000 units: the cryp manager (300
// gathering units, 20 storm units striking in wet weather), the serpent manager (500 wasting
// units, ten charging units looking for corpses), the docking manager (40 buildings with docked
// units), the map spawner (its timers and the reaction pass over every unit) and the turn's
// defeat check of eight players (victory by units: each player's unit list walked as the game
// walks it), beside a bare walk of the active list. There is no independent implementation of these steps to compare
// against; the summary reports the milliseconds of one turn as a share of the 100 ms game turn
// (the aim: under 1 %).
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/MapSpawner.h"
#include "buildings/PlayerManager.h"
#include "buildings/SerpentManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds one headless world with SetUpWorld, fills it with the same 2,000 units in NewGame, and
// times SpecialSteps and BareWalk on it, first through the benchmark library and then in main's
// own 600-turn loops. The small classes below answer the questions the managers ask of terrain,
// paths, weather, buildings and the turn frame. SetUpWorld hands them over by address, so they are
// globals that outlive every use. SetUpWorld must succeed before NewGame runs, and NewGame before
// any step. The time in gNow runs on through all of them.
constexpr float kMapSize = 512.0f;

class FlatTerrain : public TerrainSeam {
public:
    float GetWorldWidth() override { return kMapSize; }
    float GetWorldHeight() override { return kMapSize; }
    float GetHeight(float, float) override { return 0.0f; }
};

// Answers as open ground: each line is clear and each point can be reached, while PlanPath and
// FindPassableNeighbour return 0 and leave their output untouched. Path search therefore adds next
// to nothing to the measured time.
class Walkable : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 0; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3&) override { return 1; }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }
};

// The humidity must stay above the threshold, 90 against 50 here, for the storm units to have wet
// weather to strike in.
class WetWeather : public CrypServices {
public:
    float GetHumidity() override { return 90.0f; }
    int32_t GetLightningThreshold() override { return 50; }
};

// Forty buildings of a type that takes two units; none is ever full, so every turn walks them.
class Docks : public DockingServices {
public:
    // Valid handles run from 0x4000 to 0x4027, the same forty that NewGame docks units into.
    int BuildingExists(uint32_t h) override { return h >= 0x4000 && h < 0x4000 + 40; }
    // Must equal the id of the one building row that SetUpWorld writes, which holds the docking
    // capacity.
    int32_t GetBuildingType(uint32_t) override { return 7; }
    // 0x4000 is divisible by 8, so building 0x4000 + b belongs to player b % 8, the player whose
    // unit NewGame docks there: 0x4000 + 13 belongs to player 5.
    int32_t GetBuildingOwner(uint32_t h) override { return int32_t(h % 8); }
    int IsBuildingDestroyed(uint32_t) override { return 0; }
};

class Reactions : public SpawnerServices {
public:
    // Adding 1 lets reaction 0 count as well: reactions 0 and 3 together add 1 + 4 = 5.
    void React(Unit*, int32_t reaction) override { m_Count += uint32_t(reaction + 1); }
    uint32_t m_Count = 0;
};

// The game's own end checks as far as victory mode 3 reads them: each player's unit list, in its
// order, until a unit keeps the player in the game.
class UnitEndChecks : public EndCheckSeam {
public:
    int IsGameCameraActive() override { return 1; }
    // Counts one walk per call, even for a player without units. The visitor ends the walk by
    // returning 0, so the cost depends on how early in the list a unit that keeps the player in
    // the game stands.
    void WalkPlayerUnits(int player, EndCheckUnitVisitor visit, void* user) override {
        ++m_Walks;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* pUnit = gUnitManager.GetFirstPlayerUnit(player, cursor); pUnit;
             pUnit = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!visit(pUnit->m_Type, pUnit->IsDeadOrDying(), user)) return;
    }
    uint32_t m_Walks = 0;
};

class RunningFrame : public TurnFrameSeam {
public:
    int GetApplicationState() override { return 1; }
};

FlatTerrain gTerrain;
UnitEndChecks gEndChecks;
RunningFrame gFrame;
// These four are defined in the order they depend on each other, since the timer and the turns
// take references to the objects above them. They are separate from gGameTimer, the timer
// SpecialSteps advances.
K_Clock gTurnClock;
GameTimer gTurnTimer{gTurnClock};
SyncChecksumRing gTurnRing;
Turns gDefeatTurns{gTurnClock, gTurnTimer, gTurnRing};
Walkable gWalkers;
WetWeather gWeather;
Docks gDocks;
Reactions gReactions;
// Game time so far, in milliseconds. NewGame leaves it alone, so the game timer never has to run
// backwards when a benchmark starts a new game.
uint32_t gNow = 0;

// A unit row with full health and 10 of 100 stamina. Its model id 1 refers to the single model row
// that SetUpWorld writes.
Data_Units Row(int32_t id, int32_t maxHealth) {
    Data_Units r{};
    r.m_Id = id;
    r.m_Model = 1;
    r.m_MaxHealth = maxHealth;
    r.m_StartHealthPercent = 100;
    r.m_MaxStamina = 100;
    r.m_StartStamina = 10;
    r.m_SightRange = 12;
    return r;
}

// Returns 0 at the first step that fails, and main then exits with an error. The global objects
// are built first, because the later steps call straight into them.
int SetUpWorld() {
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    gWorldSeams.m_pTerrain = &gTerrain;
    gCrypServices = &gWeather;
    gDockingServices = &gDocks;
    gSpawnerServices = &gReactions;

    std::vector<Data_Units> units;
    // With the row for type 83 below, these are the seven types NewGame creates; a type added
    // there needs a row here too.
    for (int32_t id : {1, 34, 81, 82, 104, 114}) units.push_back(Row(id, 100));
    units.push_back(Row(83, 100000)); // wasting for the whole run
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("soldier");
    Data_Abilities storm{};
    storm.m_Id = 147;
    storm.m_Radius = 20;
    storm.m_StackLimit = 5;
    Data_WorldVariables world{};
    world.m_SpawnerPeriod = 30;
    world.m_SerpentWastingRate = 1.0f;
    Data_Buildings dock{};
    dock.m_Id = 7;
    dock.m_Clan = 2;
    dock.m_DockingCapacity = 2;
    DatWriter writer;
    // Each table is first written empty, and then only the five that this benchmark needs are
    // given rows.
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Models, models);
    std::vector<Data_Abilities> abilities{storm};
    std::vector<Data_WorldVariables> variables{world};
    std::vector<Data_Buildings> buildings{dock};
    writer.SetTableRows(kDat_Abilities, abilities);
    writer.SetTableRows(kDat_WorldVariables, variables);
    writer.SetTableRows(kDat_Buildings, buildings);
    const std::vector<uint8_t> bytes = writer.Build();
    // The loader reads from a path, so the tables go through a short-lived file in the temporary
    // folder.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ManagerStepsBench-" + std::to_string(std::time(nullptr)) + ".Dat"))
                                 .string();
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::fclose(pFile);
    K_String datPath;
    datPath.SetNarrow(path.c_str());
    const int loaded = gDatLoader.Load(datPath);
    // Removed before the result is checked, so that a failed load leaves no file behind either.
    std::remove(path.c_str());
    if (!loaded) return 0;

    // Defined under the name the model row carries, which ties the units' model id 1 to this size
    // and animation.
    UnitModelDefinition soldier{};
    std::strncpy(soldier.m_Name, "soldier", kUnitModelNameSize - 1);
    soldier.m_HeightOffset = 0.5f;
    soldier.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    soldier.m_Animations[10].m_VariantCount = 1;
    soldier.m_Animations[10].m_Looping = 1;
    soldier.m_Animations[10].m_Variants[0] = UnitModelVariant{1, 2.0f, K_Vector3(), {}};
    UnitModel::AddDefinition(soldier);
    if (!gObjectGridTree.Build(kMapSize, kMapSize, 5)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(kMapSize, kMapSize, 16.0f, kUnitPoolSize, kUnitPoolSize)) return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init()) return 0;
    PathingWorld walkers;
    walkers.m_pWalkerFinder = &gWalkers;
    walkers.m_MapWidth = kMapSize;
    walkers.m_MapHeight = kMapSize;
    SetPathingWorld(walkers);
    gPlayerManager.Begin();
    for (int32_t p = 0; p < kMaxPlayers; ++p) {
        gPlayerManager.AddPlayer(p, K_String("Player_") + p, 0);
        gPlayerManager.GetPlayer(p)->SetInGame(1);
        gPlayerManager.SetPlayerActive(p, 1);
    }
    // Starts at 0 to agree with gNow, from which SpecialSteps counts its turns.
    gGameTimer.Start(0, GameTimer::kTurnStep);
    // Victory mode 3 (units keep a player), past the first turns' quiet eliminations.
    gGameSetup.Reset();
    gGameSetup.m_GameType = 3;
    gDefeatTurns.Clear();
    gDefeatTurns.SetEndChecksEnabled(1);
    gDefeatTurns.SetSpeedTables(1);
    gDefeatTurns.SetFrame(&gFrame);
    gDefeatTurns.SetEndChecks(&gEndChecks);
    // The turn number is set by reading the saved part, changing that one field and applying it
    // again, so the other fields keep the values they had.
    TurnsSavedPart part;
    gDefeatTurns.GetSavedPart(part);
    part.m_GameTurn = 100;
    gDefeatTurns.ApplySavedPart(part);
    return 1;
}

// 2,000 units: 300 gathering, 20 storm, 500 wasting, 10 charging, 600 horses, 200 animals and
// soldiers for the rest, over eight players (the animals are player 9's); 80 docked units.
void NewGame() {
    // What earlier steps left in the managers is cleared before new units are made. The two fixed
    // seeds, 7 and 99, give each call the same start.
    gUnitManager.Reset();
    gOrderManager.ReleaseAll();
    gCrypManager.Reset();
    gSerpentManager.Reset();
    gDockingManager.Init();
    SeedRandomStreams(7);
    std::mt19937 rng(99);
    // Keeps units 20 away from the map's edges, between 20 and 492 on both axes.
    std::uniform_real_distribution<float> place(20.0f, kMapSize - 20.0f);
    K_Quaternion identity;
    struct Group {
        int32_t type;
        uint32_t count;
    } groups[] = {{34, 300}, {114, 20}, {83, 500}, {104, 10}, {81, 600}, {82, 200}, {1, 370}};
    // Runs on from group to group, so the owners stay evenly spread: 2,000 units give each of the
    // eight player numbers 250.
    uint32_t made = 0;
    for (const Group& g : groups)
        for (uint32_t i = 0; i < g.count; ++i, ++made)
            gUnitManager.CreateUnit(g.type, int32_t(made % 8), K_Vector3(place(rng), place(rng), 0.0f), identity, -1);
    for (uint32_t b = 0; b < 40; ++b)
        for (int k = 0; k < 1; ++k) {
            // Takes a soldier of the building's owner. One unit in a building for two leaves a
            // place free.
            Unit* pUnit = gUnitManager.GetFirstUnitOfType(int32_t(b % 8), 1);
            if (pUnit) gDockingManager.DockUnit(0x4000 + b, pUnit);
        }
    const MapSpawnPoint points[] = {{K_Vector3(100, 100, 0), 20 << 16, 0, 300},
                                    {K_Vector3(400, 400, 0), 20 << 16, 11, 100}};
    // The 2 is the number of points in the array above and has to change with it.
    gMapSpawner.InitFromPoints(points, 2, 0);
}

void SpecialSteps() {
    // Time moves on before any manager runs, so all of them work on the new turn's time. The
    // defeat check comes last and sees the unit lists as this turn's steps left them.
    gNow += GameTimer::kTurnStep;
    gGameTimer.AdvanceTurn(gNow, GameTimer::kTurnStep);
    const uint32_t t = gGameTimer.GetGameTime();
    gCrypManager.Update(t);
    gSerpentManager.Update();
    gDockingManager.Update(t);
    gMapSpawner.Update(t);
    gDefeatTurns.CheckDefeats();
}

// The baseline: reads one field of every active unit, so each unit's memory is touched, and
// returns a sum to give the walk a result that is used.
uint32_t BareWalk() {
    uint32_t sum = 0;
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        sum += uint32_t(p->m_Data->m_Type);
    return sum;
}

void BM_SpecialSteps(benchmark::State& state) {
    // Outside the timed loop, so creating the units is not measured. The iterations that follow
    // all play on in this one game.
    NewGame();
    for (auto _ : state) SpecialSteps();
    state.SetLabel("cryp, serpent, docking, spawner, defeat check; 2000 units");
}

void BM_BareWalk(benchmark::State& state) {
    NewGame();
    uint32_t sum = 0;
    for (auto _ : state) sum ^= BareWalk();
    // Uses the combined sum, so the compiler cannot drop the walks.
    benchmark::DoNotOptimize(sum);
    state.SetLabel("the active list, 2000 units");
}

BENCHMARK(BM_SpecialSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);

// Converted to double before the division, so fractions of a millisecond are kept.
double CpuMs() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

} // namespace

int main(int argc, char** argv) {
    if (!SetUpWorld()) {
        std::fprintf(stderr, "ManagerStepsBench: the world could not be set up\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A fresh game, so the summary does not depend on how many iterations the library chose to
    // run.
    NewGame();
    const int turns = 600; // a minute of game time: every timer and two reaction passes a second
    double start = CpuMs();
    for (int t = 0; t < turns; ++t) SpecialSteps();
    const double steps = (CpuMs() - start) / turns;
    start = CpuMs();
    uint32_t sum = 0;
    for (int t = 0; t < turns; ++t) sum ^= BareWalk();
    const double walk = (CpuMs() - start) / turns;
    std::printf("\nSpecial managers' steps of one 100 ms game turn (processor time, 2,000 units):\n");
    // One turn is 100 ms, so the same number serves as milliseconds and as percent: 0.25 ms is
    // 0.25 % of the turn.
    std::printf("  steps      %7.4f ms  %6.3f %% of the turn  (aim: under 1 %%)\n", steps, steps);
    // Printing a bit of the sum makes the walk's result count as used.
    std::printf("  bare walk  %7.4f ms  %6.3f %% of the turn  (%u)\n", walk, walk, sum & 1u);
    std::printf("  reactions run: %u\n", gReactions.m_Count);
    int fallen = 0;
    for (int32_t p = 0; p < 8; ++p) fallen += gPlayerManager.GetPlayer(p)->IsDead();
    // Both this walk count and the reaction count cover the whole process, benchmarks included,
    // since NewGame does not reset them.
    std::printf("  players' unit lists walked: %u; players fallen: %d (none should)\n", gEndChecks.m_Walks, fallen);
    benchmark::Shutdown();
    gUnitManager.Shutdown();
    return 0;
}
