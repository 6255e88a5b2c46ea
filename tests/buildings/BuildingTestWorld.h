/*
 * Sets up and takes down a complete game state around each test, so that building code runs
 * against real managers and a real data file. SetUp builds the globals, points the seams at
 * fixture members, has WriteData write and load the tables, then registers models and starts the
 * managers and players. Derived fixtures shape the tables through the Change hooks, which
 * WriteData calls before it builds the file. Tests then place buildings with Create and pass time
 * with Turn. The state is global and outlives the fixture, so TearDown has to undo it, managers
 * before the objects they use.
 */
#pragma once
// The small world the building tests run in: a flat 100 x 100 terrain (its height set per test),
// a data file with a few building types of clans 0 and 2 and their models, building models
// built in code, the game-wide objects the buildings use, players 0 (clan 0) and 1 (clan 2), and
// the building manager. Seams record what they are told.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "units/UnitModel.h"
#include "units/UnitTestWorld.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameLog.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace building_test_world {

// Evenly spaced, 51 vertices a side bound 50 cells, so a width of 100 makes cells of 2 units;
// change the counts and the sizes together.
class FlatTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float, float) override { return m_Height; }
    float m_Height = 0.0f;
};

// Reachability refused toward points with x above a bound.
class TestReach : public BuildingReachSeam {
public:
    // Only the target's x counts, and the bound itself is reachable: with m_MaxX at 60, x = 60
    // passes and x = 60.5 is refused.
    int CanReach(int32_t, float, float, float toX, float) override { return toX <= m_MaxX; }
    // Sectors are strips 10 units wide along x, whatever y is: x = 47.9 truncates to 47 and gives
    // sector 4. x must not be negative, because it is converted to an unsigned number.
    uint32_t FindSector(int32_t, float x, float) override { return uint32_t(x) / 10; }
    // The default lies far outside the 100-unit world, so points on the map are reachable until a
    // test lowers it.
    float m_MaxX = 1.0e9f;
};

// What the buildings show, and what they tell the fog of their sight.
class RecordingPresentation : public BuildingPresentation, public BuildingSightSeam {
public:
    // Calls are appended in order and repeats are kept, so a test can check how often a player's
    // sight was invalidated as well as whether it was.
    void InvalidateBuildingSight(int32_t player) override { m_Sight.push_back(player); }
    void AddIngameMessage(int32_t text) override { m_Messages.push_back(text); }
    std::vector<int32_t> m_Sight, m_Messages;
};

// The last three arguments are half sizes: hx = 4 makes a box 8 units wide, from cx - 4 to cx + 4.
inline K_OrientedBox Box(float cx, float cy, float cz, float hx, float hy, float hz) {
    K_OrientedBox b;
    b.m_Centre.Set(cx, cy, cz);
    b.m_HalfExtents.Set(hx, hy, hz);
    return b;
}

// A model with the three animations of 2 s, a selection box 4 x 3 x 2, a body box, one pick and
// one hit box, a footprint, two work-position bones, two horse-slot bones and an exit bone.
inline BuildingModelDefinition HallModel(const char* pName) {
    // The zeroed struct matters: the bone and attachment counts start at 0, and the two lambdas
    // below append through them.
    BuildingModelDefinition d{};
    // Copying at most size - 1 characters leaves the last zero byte in place, so a name that is
    // too long is cut but still terminated.
    std::strncpy(d.m_Name, pName, kBuildingModelNameSize - 1);
    for (float& length : d.m_AnimationLengths) length = 2.0f;
    auto bone = [&](float x, float y, uint32_t flags) {
        BuildingModelBone& b = d.m_Bones[d.m_BoneCount++];
        b.m_Position.Set(x, y, 0.0f);
        b.m_RestRotation.SetIdentity();
        b.m_Flags = flags;
    };
    // The order of these calls fixes the bone indexes: this plain bone is 0, the work positions 1
    // and 2, the horse slots 3 and 4, the exit 5.
    bone(0.0f, 0.0f, 0);
    bone(5.0f, 0.0f, kBoneFlagWorkPosition);
    bone(-5.0f, 0.0f, kBoneFlagWorkPosition | 1);
    bone(2.0f, 2.0f, kBoneFlagHorseSlot);
    bone(-2.0f, 2.0f, kBoneFlagHorseSlot);
    // An unturned hall at (50, 50) lets units out at (50, 44), which the training tests check. The
    // point lies outside the selection box, whose edge is at y = -3.
    bone(0.0f, -6.0f, kBoneFlagExit);
    auto attach = [&](int kind, const K_OrientedBox& box) { d.m_AttachPoints[kind][d.m_AttachCounts[kind]++] = box; };
    // A centre height of 2 with a half height of 2 makes the box stand on the ground, from z = 0
    // to 4; the other boxes also start at z = 0.
    attach(kAttachSelection, Box(0.0f, 0.0f, 2.0f, 4.0f, 3.0f, 2.0f));
    attach(kAttachBody, Box(0.0f, 0.0f, 2.0f, 3.0f, 2.0f, 2.0f));
    attach(kAttachPick, Box(0.0f, 0.0f, 2.0f, 4.0f, 3.0f, 2.0f));
    attach(kAttachHit, Box(0.0f, 0.0f, 1.5f, 3.0f, 2.0f, 1.5f));
    attach(kAttachFootprint, Box(0.0f, 0.0f, 5.0f, 3.0f, 2.0f, 5.0f));
    return d;
}

// A model with no bones or boxes, since the counts stay 0, and with a length for the first
// animation only.
inline BuildingModelDefinition BareModel(const char* pName) {
    BuildingModelDefinition d{};
    std::strncpy(d.m_Name, pName, kBuildingModelNameSize - 1);
    d.m_AnimationLengths[0] = 1.0f;
    return d;
}

// Building types: 5 keep, 6 hut, 10 stable, 12 storage, 13 watchtower, 20 a hall that trains
// and is removed after destruction, 21 a tower-limit raiser (amount 2), 22 another (amount 3),
// 46 a clan-2 hut, 68 the wolf stable. All of clan 0 but 46 (clan 2) and 68 (clan 5).
inline Data_Buildings BuildingRow(int32_t id, int32_t clan, int32_t maxHitPoints) {
    // A plain row to be specialised by the caller. Fields that hold a type or effect id get -1 for
    // none, because the zero left by the initialiser would read as id 0.
    Data_Buildings r{};
    r.m_Id = id;
    r.m_Model = 1;
    r.m_Clan = clan;
    r.m_MaxHitPoints = maxHitPoints;
    r.m_SightRange = 20;
    r.m_TakesDamage = 1;
    r.m_EnteringUnitType = 5;
    r.m_TransformType = -1;
    r.m_LimitRaisedType = -1;
    r.m_SpawnEffect = -1;
    // The first two numbers are the unit type taken in and the type that comes out, the last is
    // the time in seconds, as in {5, 1, 0, 10}. Unused pairs need -1 in both types.
    for (Data_Buildings::TrainingPair& pair : r.m_Training) pair = {-1, -1, 0, 0};
    return r;
}

class BuildingWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is replaced before any timer is built, and the old source is kept so that
        // TearDown can put it back as its last step.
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
        building_manager_globals::BuildBuildingManager();
        // The seams hold plain pointers to fixture members, so they must be reset before the
        // fixture is destroyed.
        gWorldSeams.m_pTerrain = &m_Terrain;
        gBuildingSeams.m_pReach = &m_Reach;
        gBuildingSeams.m_pPresentation = &m_Presentation;
        gBuildingSeams.m_pSight = &m_Presentation;

        // This runs in SetUp and not in a constructor because the Change hooks are virtual: a base
        // constructor would not reach the overrides of a derived fixture.
        WriteData();
        BuildingModel::ClearDefinitions();
        // Definitions are global, hence the clearing first. The names must match those in the
        // model rows of WriteData.
        ASSERT_EQ(BuildingModel::AddDefinition(HallModel("Hall")), 1);
        ASSERT_EQ(BuildingModel::AddDefinition(BareModel("Flag")), 1);
        UnitModel::ClearDefinitions();
        ASSERT_EQ(UnitModel::AddDefinition(unit_test_world::SoldierModel("Soldier")), 1);
        ASSERT_EQ(gObjectGridTree.Build(100.0f, 100.0f, 3), 1);
        ASSERT_EQ(gSweepIndexes[kSweepBuildings].Init(100.0f, 100.0f, 8.0f, kBuildingPoolSize, kBuildingPoolSize), 1);
        ASSERT_EQ(gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize), 1);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);

        // The rules live in a global and are overwritten below, so they are saved first. The six
        // slots cover clan ids 0 to 5; a higher id in the next loop would need a larger array here
        // and in TearDown.
        for (int c = 0; c < 6; ++c) m_SavedClanRules[c] = gPlayerManager.m_ClanRules[c];
        gPlayerManager.m_Settings = PlayerGameSettings();
        gPlayerManager.SetLocalPlayerId(0);
        gPlayerManager.Begin();
        for (int32_t clan : {0, 2, 3, 5}) {
            gPlayerManager.m_ClanRules[clan] = PlayerClanRules();
            gPlayerManager.m_ClanRules[clan].m_Valid = 1;
            gPlayerManager.m_ClanRules[clan].m_RiceBase = 100;
            gPlayerManager.m_ClanRules[clan].m_RiceMaximum = 100000;
            gPlayerManager.m_ClanRules[clan].m_WaterBase = 100;
            gPlayerManager.m_ClanRules[clan].m_WaterMaximum = 100000;
        }
        K_String name;
        name.SetNarrow("P");
        gPlayerManager.AddPlayer(0, name, 0);
        gPlayerManager.AddPlayer(1, name, 2);
        // Player 9 is the one horses are created for; the training tests hand them to player 0
        // with SetUnitPlayer.
        gPlayerManager.AddPlayer(9, name, 0);
        ASSERT_EQ(gBuildingManager.Init(), 1);
        // A fixed seed gives each test the same random sequence, whichever tests ran before it.
        SeedRandomStreams(77);
        // The start time 0 must agree with the initial m_Now, from which Turn counts on.
        gGameTimer.Start(0, GameTimer::kTurnStep);
        Log::Clear();
    }

    void TearDown() override {
        gBuildingManager.Shutdown();
        building_manager_globals::DestroyBuildingManager();
        gPlayerManager.Release();
        for (int c = 0; c < 6; ++c) gPlayerManager.m_ClanRules[c] = m_SavedClanRules[c];
        gPlayerManager.m_Settings = PlayerGameSettings();
        gPlayerManager.SetLocalPlayerId(-1);
        // Tests also install helpers from their own stack, such as the gear seam, and do not
        // remove them themselves; they rely on this reset.
        ResetBuildingSeams();
        ResetUnitSeams();
        gUnitManager.Shutdown();
        unit_manager_globals::DestroyUnitManager();
        gOrderManager.Shutdown();
        order_manager::DestroyOrderManager();
        world_index_globals::DestroySweepIndexes();
        world_index_globals::DestroyObjectGridTree();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::DestroyLoggedRand(s);
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        game_globals::DestroyRand();
        game_globals::DestroyDatLoader();
        BuildingModel::ClearDefinitions();
        UnitModel::ClearDefinitions();
        ResetWorldSeams();
        Log::SetRecording(0);
        Log::Clear();
        platform::SetClockSource(m_PreviousClock);
    }

    // Rows the tests may change before the data is written (ChangeRows, then WriteData again).
    virtual void ChangeRows(std::vector<Data_Buildings>&) {}
    // Techniques, gear and abilities arrive empty, while buildings, units and clans arrive with
    // default rows to edit or extend.
    virtual void ChangeTechniques(std::vector<Data_Techniques>&) {}
    virtual void ChangeGear(std::vector<Data_RiziruGear>&) {}
    virtual void ChangeTables(DatWriter&) {} // last, before the file is built
    virtual void ChangeClans(std::vector<Data_Clans>&) {}
    virtual void ChangeAbilities(std::vector<Data_Abilities>&) {}
    virtual void ChangeUnits(std::vector<Data_Units>&) {}

    // Must return void, because the ASSERT_EQ at its end leaves the function without a value.
    void WriteData() {
        std::vector<Data_Buildings> buildings;
        // The order here fixes the positions used below and in overrides: index 5 is type 20, 6 is
        // 21, 7 is 22, and the rows added next are 8 (type 46) and 9 (type 68). New types belong
        // at the end.
        for (int32_t id : {5, 6, 10, 12, 13, 20, 21, 22}) buildings.push_back(BuildingRow(id, 0, 100));
        buildings.push_back(BuildingRow(46, 2, 100));
        buildings.push_back(BuildingRow(68, 5, 100));
        buildings[5].m_ReuseSlotAtOnce = 1;
        buildings[5].m_TrainsUnits = 1;
        buildings[6].m_LimitRaisedType = 13, buildings[6].m_LimitRaise = 2,
        buildings[6].m_AIRequiredCount = 7;
        buildings[7].m_LimitRaisedType = 13, buildings[7].m_LimitRaise = 3,
        buildings[7].m_AIRequiredCount = 4;
        // At 66000 progress a turn, 99 turns give 6534000, just under 100 percent (100 << 16 =
        // 6553600), and the 100th turn finishes the unit. Changing the 10 breaks the turn counts
        // in the training tests.
        buildings[5].m_Training[0] = {5, 1, 0, 10}; // the hall trains peasants into soldiers in 10 s
        ChangeRows(buildings);
        // Units: 1 a soldier (75 rice, 40 water), 5 a peasant, 79 and 82 horses.
        std::vector<Data_Units> units;
        // Positions matter here too: the soldier is units[0], and the first row an override
        // appends becomes units[4].
        for (int32_t id : {1, 5, 79, 82}) units.push_back(unit_test_world::UnitRow(id, 10, 0, 100));
        // The price of the type that comes out is charged: training a peasant with 100 rice and
        // 100 water in stock leaves 25 and 60.
        units[0].m_RiceCost = 75;
        units[0].m_WaterCost = 40;
        ChangeUnits(units);
        std::vector<Data_UnitAnimStates> states = unit_test_world::AnimStateRows();
        std::vector<Data_Techniques> techniques;
        ChangeTechniques(techniques);
        std::vector<Data_RiziruGear> gear;
        ChangeGear(gear);
        std::vector<Data_Models> models;
        auto model = [&](int32_t id, const char* pName, uint8_t flag) {
            Data_Models m{};
            m.m_Id = id;
            m.m_Name.SetNarrow(pName);
            m.m_Collision = flag;
            m.m_Open5 = 0.5f;
            models.push_back(m);
        };
        model(1, "Hall", 1);
        model(10, "Soldier", 0);
        model(2, "Flag", 0);
        // Several model ids share the one "Flag" definition, so these rows need no models of their
        // own.
        for (int32_t id : {261, 262, 263, 264, 92}) model(id, "Flag", 0);
        std::vector<Data_Objects> objects;
        for (int32_t id : {9, 10, 24, 37}) {
            Data_Objects o{};
            o.m_Id = id;
            o.m_Model = 2;
            objects.push_back(o);
        }
        std::vector<Data_Clans> clans;
        for (int32_t id : {0, 2, 3, 5}) {
            Data_Clans c{};
            c.m_Id = id;
            // The four amounts differ, so a total shows which of them went into it.
            c.m_RiceStoragePerBuilding = 40;
            c.m_WaterStoragePerBuilding = 30;
            c.m_RiceStoragePerOtherBuilding = 200;
            c.m_WaterStoragePerOtherBuilding = 150;
            clans.push_back(c);
        }
        ChangeClans(clans);
        std::vector<Data_Abilities> abilities;
        ChangeAbilities(abilities);
        DatWriter writer;
        // Goes first so that a table without rows, such as techniques when no hook adds any, is
        // still present in the file.
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_Buildings, buildings);
        if (!abilities.empty()) writer.SetTableRows(kDat_Abilities, abilities);
        writer.SetTableRows(kDat_Models, models);
        writer.SetTableRows(kDat_Objects, objects);
        writer.SetTableRows(kDat_Clans, clans);
        writer.SetTableRows(kDat_Units, units);
        writer.SetTableRows(kDat_UnitAnimStates, states);
        if (!techniques.empty()) writer.SetTableRows(kDat_Techniques, techniques);
        if (!gear.empty()) writer.SetTableRows(kDat_RiziruGear, gear);
        ChangeTables(writer);
        const std::vector<uint8_t> bytes = writer.Build();
        // Building the string from a range keeps the zero bytes of the binary data; a conversion
        // from a C string would stop at the first one.
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);
    }

    // Returns null if the manager refuses the building, so callers check it where that matters.
    // State 1 gives a finished building and 0 an unfinished one. The height is set to 0 whatever
    // m_Height of the terrain is.
    Building* Create(int32_t type, int32_t player, int32_t state, float x = 50.0f, float y = 50.0f) {
        Building* p = gBuildingManager.CreateBuilding(type, player, -1, state);
        if (p) {
            p->SetPosition(x, y, 0.0f);
            K_Quaternion identity;
            identity.SetIdentity();
            p->SetOrientation(identity);
        }
        return p;
    }

    // Time moves first, so the buildings see the new time in their update. The unit manager is not
    // updated here, which lets tests inspect the orders a unit was given on leaving.
    void Turn() {
        m_Now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        gBuildingManager.Update(gGameTimer.GetGameTime());
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_PreviousClock = nullptr;
    testing_support::TempDir m_Dir;
    FlatTerrain m_Terrain;
    TestReach m_Reach;
    RecordingPresentation m_Presentation;
    uint32_t m_Now = 0;
    PlayerClanRules m_SavedClanRules[6];
};

} // namespace building_test_world
