/*
 * Builds a complete small game world around a gtest fixture and takes it down again: global
 * objects, a data file written to a temporary directory and loaded back, and the managers that
 * read it. SetUp creates the globals, points the seams at the fixture's fakes, collects rows
 * through AddRows and AddTables, loads the file, then starts the managers and the players.
 * TearDown unhooks the fakes and destroys the globals, so the next test starts from nothing.
 * StartBuildingManager and StopBuildingManager add buildings on top and belong together as a pair.
 */
#pragma once
// The small world the special managers' tests run in: the units' test world (a 100 x 100 sloped
// terrain, unit models built in code, the unit manager and its pools) with a data file of the
// rows the managers read, ten players in game and a walkers' finder whose passable ground the
// test chooses.
#include "../units/UnitTestWorld.h"

#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/PlayerManager.h"
#include "database/Data_World.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <cstring>
#include <functional>

namespace manager_test_world {

using namespace unit_test_world;

// Passable where the test's rule says so (everywhere by default).
class TestWalkers : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 0; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    // An unset rule counts as passable. The other answers of this class are fixed: PlanPath and
    // FindPassableNeighbour return 0 and leave their output pointer untouched.
    int IsPointPassable(const K_Vector3& p) override { return m_Rule ? m_Rule(p) : 1; }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }
    std::function<int(const K_Vector3&)> m_Rule;
};

// The rows a test adds to the data file before it is written.
struct ManagerRows {
    // Units and clans already hold their defaults when AddRows receives this struct, so a test can
    // append to them or replace them. The other vectors start empty, and one left empty is not
    // written.
    std::vector<Data_Units> m_Units;
    std::vector<Data_AmbientLife> m_AmbientLife;
    std::vector<Data_Creatures> m_Creatures;
    std::vector<Data_WorldVariables> m_WorldVariables;
    std::vector<Data_Buildings> m_Buildings;
    std::vector<Data_Abilities> m_Abilities;
    std::vector<Data_Clans> m_Clans;
};

class ManagerWorld : public ::testing::Test {
protected:
    // A test's rows; the defaults give a few unit types with the soldier model.
    virtual void AddRows(ManagerRows&) {}
    // Further tables a test writes into the data file.
    virtual void AddTables(DatWriter&) {}

    // A failed ASSERT leaves just this function. gtest then skips the test body but still runs
    // TearDown, and a derived SetUp that called this one carries on with its next line.
    void SetUp() override {
        m_PreviousClock = platform::SetClockSource(&m_Clock);
        game_globals::BuildDatLoader();
        game_globals::BuildRand();
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
        world_index_globals::BuildObjectGridTree();
        world_index_globals::BuildSweepIndexes();
        order_manager::BuildOrderManager();
        unit_manager_globals::BuildUnitManager();
        gWorldSeams.m_pTerrain = &m_Terrain;
        gWorldSeams.m_pPlayers = &m_Players;
        gUnitSeams.m_pPlayers = &m_PlayerUnits;

        ManagerRows rows;
        for (int32_t id : {1, 79, 81, 82, 129, 55, 56, 58, 116, 117})
            rows.m_Units.push_back(UnitRow(id, 1, 0, 100));
        // The players added below use 0, 2 and 5 as their third argument, and those ids have a row
        // here.
        for (int32_t id : {0, 2, 3, 5}) {
            Data_Clans c{};
            c.m_Id = id;
            rows.m_Clans.push_back(c);
        }
        AddRows(rows);
        std::vector<Data_Models> models(1);
        models[0] = Data_Models{};
        models[0].m_Id = 1;
        models[0].m_Name.SetNarrow("soldier");
        std::vector<Data_UnitAnimStates> states = AnimStateRows();
        DatWriter writer;
        // This has to come before the SetTableRows calls: the optional tables skipped below then
        // still exist in the file, with no rows.
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_UnitAnimStates, states);
        writer.SetTableRows(kDat_Units, rows.m_Units);
        writer.SetTableRows(kDat_Models, models);
        writer.SetTableRows(kDat_Clans, rows.m_Clans);
        if (!rows.m_AmbientLife.empty()) writer.SetTableRows(kDat_AmbientLife, rows.m_AmbientLife);
        if (!rows.m_Creatures.empty()) writer.SetTableRows(kDat_Creatures, rows.m_Creatures);
        if (!rows.m_WorldVariables.empty()) writer.SetTableRows(kDat_WorldVariables, rows.m_WorldVariables);
        if (!rows.m_Buildings.empty()) writer.SetTableRows(kDat_Buildings, rows.m_Buildings);
        if (!rows.m_Abilities.empty()) writer.SetTableRows(kDat_Abilities, rows.m_Abilities);
        AddTables(writer);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        // The managers are started after this load because they read their rows through
        // gDatLoader.
        ASSERT_EQ(gDatLoader.Load(path), 1);

        UnitModel::ClearDefinitions();
        ASSERT_EQ(UnitModel::AddDefinition(SoldierModel("Soldier")), 1);
        ASSERT_EQ(gObjectGridTree.Build(100.0f, 100.0f, 3), 1);
        ASSERT_EQ(gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize), 1);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        // A fixed seed makes the random draws, such as spawn positions, the same in each run.
        SeedRandomStreams(1234);
        gGameTimer.Start(0, GameTimer::kTurnStep);

        PathingWorld world;
        // The finder is a member of the fixture, so TearDown must install an empty PathingWorld
        // before the fixture is destroyed.
        world.m_pWalkerFinder = &m_Walkers;
        world.m_MapWidth = 100.0f;
        world.m_MapHeight = 100.0f;
        SetPathingWorld(world);

        gPlayerManager.Begin();
        for (int32_t p = 0; p < kMaxPlayers; ++p) {
            // Player 2 gets 2, player 5 gets 5 and the other players get 0.
            gPlayerManager.AddPlayer(p, K_String("Player_") + p, p == 2 ? 2 : (p == 5 ? 5 : 0));
            gPlayerManager.GetPlayer(p)->SetInGame(1);
        }
        // Drops whatever the set-up logged, so a test counts its own records from zero.
        Log::Clear();
    }

    void TearDown() override {
        ResetUnitSeams();
        gUnitManager.Shutdown();
        unit_manager_globals::DestroyUnitManager();
        gOrderManager.Shutdown();
        order_manager::DestroyOrderManager();
        SetPathingWorld(PathingWorld());
        gPlayerManager.Release();
        world_index_globals::DestroySweepIndexes();
        world_index_globals::DestroyObjectGridTree();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::DestroyLoggedRand(s);
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        game_globals::DestroyRand();
        game_globals::DestroyDatLoader();
        UnitModel::ClearDefinitions();
        ResetWorldSeams();
        Log::SetRecording(0);
        Log::Clear();
        // m_Clock dies with the fixture, so the source that was active before SetUp is put back
        // once the clock's users are gone.
        platform::SetClockSource(m_PreviousClock);
    }

    // Places the unit unrotated at height 0. Callers check the result for null, since creation can
    // fail, for instance when the pool is full.
    Unit* Create(int32_t type, int32_t player, float x = 10.0f, float y = 10.0f) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(type, player, K_Vector3(x, y, 0.0f), identity, -1);
    }

    int32_t CountOfType(int32_t player, int32_t type) { return gUnitManager.CountUnitsOfType(player, type); }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_PreviousClock = nullptr;
    testing_support::TempDir m_Dir;
    SlopedTerrain m_Terrain;
    TestPlayers m_Players;
    TestPlayerUnits m_PlayerUnits;
    TestWalkers m_Walkers;
};

// A building type of the soldier model with 100 hit points that trains nothing.
inline Data_Buildings PlainBuildingRow(int32_t id, int32_t clan = 0) {
    Data_Buildings b{};
    b.m_Id = id;
    b.m_Model = 1;
    b.m_Clan = clan;
    b.m_MaxHitPoints = 100;
    // Zero-initialisation would leave 0 in the first two fields of a pair; -1 there is what marks
    // it as unused.
    for (Data_Buildings::TrainingPair& t : b.m_Training) t = {-1, -1, 0, 0};
    return b;
}

// The building manager over one building model, "soldier", for tests whose world places
// buildings; call inside ASSERT_NO_FATAL_FAILURE. StopBuildingManager undoes it.
inline void StartBuildingManager() {
    BuildingModelDefinition model{};
    // The copy stops one character short of the array, and model{} has zeroed the rest, so the
    // name stays terminated.
    std::strncpy(model.m_Name, "soldier", kBuildingModelNameSize - 1);
    model.m_AnimationLengths[0] = 1.0f;
    ASSERT_EQ(BuildingModel::AddDefinition(model), 1);
    building_manager_globals::BuildBuildingManager();
    ASSERT_EQ(gBuildingManager.Init(), 1);
}

// Runs in the reverse order of StartBuildingManager: the definitions go last, after the manager
// that was started over them.
inline void StopBuildingManager() {
    gBuildingManager.Shutdown();
    building_manager_globals::DestroyBuildingManager();
    BuildingModel::ClearDefinitions();
}

} // namespace manager_test_world
