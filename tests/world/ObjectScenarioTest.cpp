// The objects' part of the determinism check: a scripted game of 2,000 turns on a sloped fake
// terrain (boulders rolling downhill, into a wall, units, buildings, trees and each other; rice
// fields under changing rain with every growth option; loads set down and expiring; forest-alert
// spawners triggered by units) gives the same per-turn hash of every object state record, the
// trees' simulation fields and the draw counts of gObjectRand and gProjectileRand, whatever is
// drawn between turns, whoever the local player is, with or without images, and in a second
// process.
#include "world/ObjectManager.h"

#include "WorldSeamFakes.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "frame/GlobalObjects.h"
#include "k_standard/K_Matrix.h"
#include "platform/Clock.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelRecords.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace object_scenario_test {

using namespace world_fakes;

// The length of the map's side in world units. It has to agree with the 65 by 65 terrain points
// set in RunScenario: 64 cells of 2 units make 128.
constexpr float kSize = 128.0f;
constexpr int kTurns = 2000;

// A hill rising to the east, a wall past x = 118 and water below y = 12.
class SlopedGround : public FakeObjectServices {
public:
    // The wall exists only in the normal. The height goes on rising evenly past x = 118, while the
    // normal there turns nearly level and points back west. The other normal belongs to the plane
    // in Height: (-0.315, 0.0525, 1) scaled to length 1 gives about (-0.3, 0.05, 0.9526).
    void GetHeightAndNormal(float x, float y, float& height, K_Vector3& normal) override {
        height = Height(x, y);
        normal = x > 118.0f ? K_Vector3(-0.95f, 0.0f, 0.3122f) : K_Vector3(-0.3f, 0.05f, 0.9526f);
    }
    static float Height(float x, float y) { return 0.315f * x - 0.0525f * y + 5.0f; }
    int IsWaterAt(float, float y) override { return y < 12.0f; }
    // The surface lies 2 units above the ground and is written even where there is no water, so
    // only the return value tells whether the point is wet.
    int GetWaterLevelAt(float x, float y, float& surface) override {
        surface = Height(x, y) + 2.0f;
        return y < 12.0f;
    }
    VisualObject* CreateObjectImage(WorldObject* pObject) override {
        return m_Images ? FakeObjectServices::CreateObjectImage(pObject) : nullptr;
    }
    int m_Images = 1;
};

class SlopedTerrain : public FakeTerrain {
public:
    float GetHeight(float x, float y) override { return SlopedGround::Height(x, y); }
};

// What may differ between two runs without changing a single hash. framesPerTurn counts the turn
// itself, so 1 means no drawing between turns and 6 means five frames.
struct Display {
    int framesPerTurn;
    int localPlayer;
    int images;
};

// What happened in a run, to show the scenario exercises what it claims to.
struct Happened {
    size_t debris = 0, creatures = 0, unitHits = 0, buildingHits = 0, treesHit = 0, grown = 0;
    size_t magicObjects = 0, splashes = 0;
};

// FNV-1a over n bytes. Each byte is xored in before the multiplication, so the order of the bytes
// matters. Passing the previous result as hash chains several buffers into one value; the product
// wraps at 64 bits.
uint64_t Mix(uint64_t hash, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) hash = (hash ^ b[i]) * 0x100000001B3ull;
    return hash;
}

// A negative model number means the type has no model of its own. Fields not set here stay zero,
// so of the damage multipliers only the one for kind 3 has a value.
Data_Objects ObjectRow(int32_t id, int32_t model, int32_t max, int32_t lifetime) {
    Data_Objects r{};
    r.m_Id = id;
    r.m_Model = model;
    r.m_HasOwnModel = model >= 0;
    r.m_MaxAmount = max;
    r.m_Lifetime = lifetime;
    r.m_DamageMultiplierKind3 = 1.0f;
    return r;
}

void WriteData(testing_support::TempDir& dir) {
    std::vector<Data_Objects> objects = {ObjectRow(6, -1, 0, 0),   ObjectRow(41, 1, 60, 0),
                                         ObjectRow(42, 1, 40, 0),  ObjectRow(49, 1, 80, 0),
                                         ObjectRow(50, -1, 5, 20), ObjectRow(55, -1, 5, 20),
                                         ObjectRow(56, 2, 200, 0)};
    std::vector<Data_Models> models(2);
    for (int i = 0; i < 2; ++i) {
        models[size_t(i)] = Data_Models{};
        models[size_t(i)].m_Id = i + 1;
        models[size_t(i)].m_Name.SetNarrow(i ? "rice" : "rock");
        models[size_t(i)].m_Collision = 1;
    }
    std::vector<Data_StaticObjects> statics(1);
    statics[0] = Data_StaticObjects{};
    statics[0].m_Id = 5;
    statics[0].m_Model = 1;
    statics[0].m_HasModel = 1;
    statics[0].m_SharedModel = 1;
    // RunScenario looks for damaged trees by comparing with 60 << 16, so the two numbers have to
    // change together.
    statics[0].m_MaxHitPoints = 60;
    statics[0].m_Forest = 1;
    statics[0].m_Destructible = 1;
    statics[0].m_BurnRate = 1.0f;
    std::vector<Data_Climates> climates(1);
    climates[0] = Data_Climates{};
    climates[0].m_MinWaterLevel = 100;
    climates[0].m_MaxWaterLevel = 900;
    climates[0].m_WaterPerGrowthStep = 20;
    climates[0].m_RainGainB = 300;
    climates[0].m_RainGainC = 3;
    std::vector<Data_Precipitation> rain(1);
    rain[0] = Data_Precipitation{};
    rain[0].m_RainWatersFields = 1;
    rain[0].m_RainChangesGrowth = 1;
    rain[0].m_GrowthFactorDry = 1.0f;
    rain[0].m_GrowthFactorFullRain = 1.5f;
    std::vector<Data_ForestAlerts> alerts(1);
    alerts[0] = Data_ForestAlerts{};
    alerts[0].m_AmbientSound = 3;
    alerts[0].m_AlertSound = 4;
    // Names the life row below by its id, which is 0 because that row is zeroed first. The alert
    // row has id 0 in the same way, the number its placement record asks for.
    alerts[0].m_AmbientLife = 0;
    std::vector<Data_AmbientLife> life(1);
    life[0] = Data_AmbientLife{};
    life[0].m_UnitType = 12;
    life[0].m_SpawnHeight = 1.5f;
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Objects, objects);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_StaticObjects, statics);
    writer.SetTableRows(kDat_Climates, climates);
    writer.SetTableRows(kDat_Precipitation, rain);
    writer.SetTableRows(kDat_ForestAlerts, alerts);
    writer.SetTableRows(kDat_AmbientLife, life);
    const std::vector<uint8_t> bytes = writer.Build();
    dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
}

// One whole game from a fresh start; the hash of every turn.
std::vector<uint64_t> RunScenario(const Display& display, Happened* pHappened = nullptr) {
    // The clock is a local, so the old source is remembered and put back last, after the globals
    // are gone. This lets one test call the function several times.
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    ConstructGlobalObjects();
    testing_support::TempDir dir;
    WriteData(dir);
    K_String path;
    path.SetWide(dir.Engine("Kaidomar.Dat").c_str());
    EXPECT_EQ(gDatLoader.Load(path), 1);

    FakeWorld world;
    SlopedTerrain terrain;
    SlopedGround ground;
    // The seams now point at locals of this function. These have to outlive the managers, so the
    // teardown at the bottom is called explicitly before the function returns.
    gWorldSeams.m_pTerrain = &terrain;
    gObjectSeam = &ground;
    terrain.Resize(65, 65);
    ground.m_Images = display.images;
    world.m_Players.m_Local = display.localPlayer;
    AttachBox box{K_Vector3(0, 0, 0.5f), K_Vector3(1.2f, 1.2f, 1.2f)};
    world.m_Models.m_Attach = {{0, 0, box}, {1, 0, box}, {2, 0, box}, {4, 0, box}, {4, 1, box}};
    world.m_Models.m_Bones = {K_Vector3(0, 0, 1), K_Vector3(1, 0, 2), K_Vector3(0, 1, 1)};
    ground.m_LooseBones = {0, 1, 2};
    SeedRandomStreams(20261214);
    gGameTimer.Start(0, GameTimer::kTurnStep);
    EXPECT_EQ(SetUpWorldIndexes(kSize, kSize), 1);
    EXPECT_EQ(gObjectManager.Init(), 1);

    // The level: a wood of 40 trees, boulders up the hill, rice fields, two forest alerts.
    K_Random script;
    // The script has its own stream, so placing and pushing things leaves the game's draw counts
    // alone. One more draw anywhere in the script shifts all the script's values after it.
    script.Seed(7);
    std::vector<uint8_t>& trees = world.m_Level.m_Lists[kPlacedStaticObjects];
    for (int i = 0; i < 40; ++i) {
        ScaledPlacementRecord tree;
        const float x = i ? script.NextFloat(15, 80) : 44.0f;
        const float y = i ? script.NextFloat(15, 115) : 64.0f;
        tree.m_Position = K_Vector3(x, y, SlopedGround::Height(x, y));
        tree.m_Type = 5;
        tree.m_NameIndex = 0xFFFFFFFFu;
        tree.m_Scale = K_Vector3(1, 1, 1);
        trees.resize(trees.size() + ScaledPlacementRecord::kSize);
        tree.Encode(trees.data() + trees.size() - ScaledPlacementRecord::kSize);
    }
    world.m_Level.m_Counts[kPlacedStaticObjects] = 40;
    EXPECT_EQ(gStaticObjectManager.LoadLevel(40), 1);
    std::vector<uint8_t>& placed = ground.m_Placements[kPlacedObjects];
    auto place = [&](int32_t type, float x, float y) {
        ScaledPlacementRecord r;
        r.m_Position = K_Vector3(x, y, 0);
        r.m_Type = type;
        r.m_NameIndex = 0xFFFFFFFFu;
        r.m_Scale = K_Vector3(1, 1, 1);
        placed.resize(placed.size() + ScaledPlacementRecord::kSize);
        r.Encode(placed.data() + placed.size() - ScaledPlacementRecord::kSize);
        ++ground.m_PlacementCounts[kPlacedObjects];
    };
    // Three boulder types, eight of each. Every fourth boulder is put on y = 40, the line on which
    // the buildings stand further downhill, so some of them have a building in their path.
    for (int i = 0; i < 24; ++i) {
        const float x = script.NextFloat(85, 125);
        const float y = i % 4 == 0 ? 40.0f : script.NextFloat(5, 125);
        place(i % 3 == 0 ? 41 : (i % 3 == 1 ? 42 : 49), x, y);
    }
    for (int i = 0; i < 30; ++i)
        place(56, 4.0f + float(i % 10) * 3.0f, 100.0f + float(i / 10) * 3.0f);
    std::vector<uint8_t>& alerts = ground.m_Placements[kForestAlerts];
    for (int i = 0; i < 2; ++i) {
        PlacementRecord r;
        r.m_Position = K_Vector3(40.0f + 30.0f * float(i), 60.0f, 0);
        r.m_Type = 6;
        r.m_NameIndex = 0xFFFFFFFFu;
        r.m_Values[0] = std::bit_cast<uint32_t>(25.0f);
        r.m_Values[1] = 0;
        alerts.resize(alerts.size() + PlacementRecord::kSize);
        r.Encode(alerts.data() + alerts.size() - PlacementRecord::kSize);
        ++ground.m_PlacementCounts[kForestAlerts];
    }
    gObjectManager.CreatePairedObjects();
    gObjectManager.CreatePlacedObjects();
    gObjectManager.CreateSpawners();

    // Units and buildings of eight players: some wander, some stand alert near the wood.
    for (uint32_t slot = 0; slot < 40; ++slot) {
        // Unit 0 is alert and stands about 2.8 units from the first forest alert at (40, 60), well
        // inside its radius of 25, so that spawner has a unit to react to.
        const float x = slot ? script.NextFloat(10, 90) : 42.0f;
        const float y = slot ? script.NextFloat(10, 120) : 62.0f;
        auto& unit = ground.AddUnit(slot, x, y);
        unit.m_Position.z = SlopedGround::Height(x, y);
        unit.owner = int(slot % 8);
        unit.alert = slot % 4 == 0;
        unit.hitPoints = 30 << 16;
        // Boulders find units through the sweep index, so each fake unit is entered by hand. The
        // returned slot is dropped, because the script does not move or remove an entry later.
        int32_t sweep = kNoSweepSlot;
        gSweepIndexes[kSweepUnits].InsertBox(unit.m_Position.x, unit.m_Position.y, 0.5f, 0.5f, slot,
                                             sweep);
    }
    for (uint32_t slot = 0; slot < 6; ++slot) {
        auto& building = ground.AddBuilding(slot, 20.0f + 12.0f * float(slot), 40.0f);
        building.owner = int(slot);
        building.m_Position.z = SlopedGround::Height(building.m_Position.x, 40.0f);
        building.half = K_Vector3(3, 3, 3);
        int32_t sweep = kNoSweepSlot;
        gSweepIndexes[kSweepBuildings].InsertBox(building.m_Position.x, 40.0f, 3.0f, 3.0f, slot,
                                                 sweep);
    }

    std::vector<uint64_t> hashes;
    uint32_t real = 0;
    // The order inside a turn is script, frames, one step of the timer, both updates, then the
    // hash. The frames come before the step, so state they disturb is caught in the same turn's
    // hash.
    for (int turn = 0; turn < kTurns; ++turn) {
        // The script: rain changes, growth options cycle, boulders get pushed, loads set down.
        if (turn % 100 == 0) {
            const float rain = float(script.NextBelow(101)) / 100.0f;
            ground.m_Humidity = int32_t(rain * 100.0f);
            ground.m_RainAmount = rain * 100.0f;
            world.m_Render.m_Rain = rain;
        }
        if (turn % 500 == 0) ground.m_GrowthOption = turn / 500;
        if (turn % 37 == 0) {
            K_List<Object*>::Node* cursor = nullptr;
            // k counts all objects, not just boulders. As 37 leaves 1 when divided by 3, the
            // chosen third moves on each time: turn 0 takes k = 0, 3, 6, turn 37 takes 2, 5, 8 and
            // turn 74 takes 1, 4, 7.
            int k = 0;
            for (Object* o = gObjectManager.FirstObject(cursor); o;
                 o = gObjectManager.NextObject(cursor), ++k)
                if (o->IsBoulder() && (k + turn) % 3 == 0)
                    o->Push(K_Vector3(script.NextFloat(-6, 6), script.NextFloat(-6, 6), 0.0f));
        }
        if (turn % 250 == 125) {
            for (int i = 0; i < 6; ++i) {
                const float x = script.NextFloat(95, 125);
                const float y = i % 3 == 0 ? 40.0f : script.NextFloat(5, 125);
                // For i from 0 to 5 the type comes out as 41, 42, 49, 42, 41, 49, so each drop has
                // two of each.
                gObjectManager.CreateObject(41 + (i % 3 == 2 ? 8 : i % 2), -1,
                                            K_Matrix(K_Vector3(x, y, 0)), -1);
            }
        }
        // A load lasts just over 20 s, about 200 turns of 100 ms, so a new one arrives before the
        // last has expired. Multiples of 300 give type 55, the other turns type 50.
        if (turn % 150 == 0) {
            gObjectManager.CreateObject(
                turn % 300 ? 50 : 55, 2,
                K_Matrix(K_Vector3(script.NextFloat(10, 120), script.NextFloat(10, 120), 0)), -1);
        }
        if (turn % 53 == 0) {
            K_List<Object*>::Node* cursor = nullptr;
            for (Object* o = gObjectManager.FirstObject(cursor); o;
                 o = gObjectManager.NextObject(cursor))
                if (o->IsRiceField()) o->SubtractAmount(20 << 16);
        }
        // Frames between turns: the display form of the physics, and nothing else.
        for (int f = 1; f < display.framesPerTurn; ++f) {
            // With six frames a turn the offsets are 16, 33, 50, 66 and 83 ms, all short of the
            // next turn.
            const uint32_t frameTime =
                gGameTimer.GetGameTime() + uint32_t(100 * f / display.framesPerTurn);
            K_List<Object*>::Node* cursor = nullptr;
            for (Object* o = gObjectManager.FirstObject(cursor); o;
                 o = gObjectManager.NextObject(cursor))
                if (o->IsBoulder()) o->Physics(frameTime, 1);
            gStaticObjectManager.UpdateFrame(frameTime);
        }
        // Real time moves on by exactly one step per pass, so the timer makes the same turns
        // whatever the frame count.
        real += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(real, GameTimer::kTurnStep);
        const uint32_t now = gGameTimer.GetGameTime();
        gObjectManager.Update(now);
        gStaticObjectManager.Update(now);

        // Each turn starts again from the FNV offset basis. A hash therefore covers one turn's
        // state alone, and the first index that differs names the turn where two runs part.
        uint64_t hash = 0xCBF29CE484222325ull;
        uint8_t record[kObjectStateRecordSize];
        K_List<Object*>::Node* cursor = nullptr;
        for (Object* o = gObjectManager.FirstObject(cursor); o;
             o = gObjectManager.NextObject(cursor)) {
            o->BuildStateRecord(record);
            hash = Mix(hash, record, sizeof record);
        }
        K_List<StaticObject*>::Node* treeCursor = nullptr;
        for (StaticObject* t = gStaticObjectManager.FirstObject(treeCursor); t;
             t = gStaticObjectManager.NextObject(treeCursor)) {
            // The chosen fields are copied out at equal width, so no pointer or padding bytes get
            // into the hash.
            const int32_t fields[5] = {t->m_Type, t->m_HitPoints, t->m_BurnLevel,
                                       int32_t(t->m_LastFireSpreadTime),
                                       int32_t(t->m_FireSpreadInterval)};
            hash = Mix(hash, fields, sizeof fields);
        }
        // An extra draw shows up here at once, even if the state it leads to differs only turns
        // later.
        const uint32_t draws[2] = {gObjectRand.GetDrawCount(), gProjectileRand.GetDrawCount()};
        hash = Mix(hash, draws, sizeof draws);
        hashes.push_back(hash);
        // Only reads, and only after the hash is stored, so collecting these totals does not alter
        // the reference run.
        if (pHappened) {
            for (Object* o = gObjectManager.FirstObject(cursor); o;
                 o = gObjectManager.NextObject(cursor))
                if (o->IsRiceField() && o->m_GrowthAccumulator) ++pHappened->grown;
        }
    }
    if (pHappened) {
        pHappened->debris = world.m_Units.m_Thrown.size();
        pHappened->creatures = ground.m_Created.size();
        pHappened->magicObjects = ground.m_Magic.size();
        for (const auto& u : ground.m_UnitsBySlot)
            pHappened->unitHits += u->damage.size() + u->killed;
        for (const auto& b : ground.m_BuildingsBySlot) pHappened->buildingHits += b->damage.size();
        for (uint32_t slot = 0; slot < 40; ++slot) {
            StaticObject* t = gStaticObjectManager.GetObjectBySlot(int32_t(slot));
            if (t->IsFree() || t->m_HitPoints < (60 << 16)) ++pHappened->treesHit;
        }
        for (const auto& sound : ground.m_Sounds) pHappened->splashes += sound.event == 52;
    }
    gObjectManager.Shutdown();
    gStaticObjectManager.Shutdown();
    FreeWorldIndexes();
    DestroyGlobalObjects();
    platform::SetClockSource(pPrevious);
    return hashes;
}

// Run by the test below in a second process: writes the reference run's hashes to the file the
// environment names, and does nothing in an ordinary run.
TEST(ObjectScenario, DISABLED_WritesItsHashesForAnotherProcess) {
    const char* out = std::getenv("KAIDOMAR_OBJECT_SCENARIO_OUT");
    // Google Test skips a DISABLED_ test unless told otherwise. Forced to run without the
    // variable, this one fails instead of passing with nothing written.
    if (!out) FAIL() << "only run by ObjectScenario.SameInEveryRun";
    const std::vector<uint64_t> hashes = RunScenario({1, 0, 1});
    std::ofstream file(out);
    for (uint64_t h : hashes) file << h << "\n";
}

TEST(ObjectScenario, SameInEveryRun) {
    Happened happened;
    const std::vector<uint64_t> reference = RunScenario({1, 0, 1}, &happened);
    ASSERT_EQ(reference.size(), size_t(kTurns));
    EXPECT_GT(happened.debris, 60u) << "boulders broke up";
    EXPECT_GT(happened.unitHits, 0u);
    EXPECT_GT(happened.buildingHits, 0u);
    EXPECT_GT(happened.treesHit, 0u);
    EXPECT_GT(happened.creatures, 0u) << "a spawner released creatures";
    EXPECT_GT(happened.magicObjects, 0u) << "and alerted the players around";
    EXPECT_GT(happened.splashes, 0u) << "a boulder rolled into water";
    EXPECT_GT(happened.grown, 0u);
    // If the world stood still, the comparisons below would pass and prove nothing. More than
    // 1,000 different hashes in 2,000 turns rule that out.
    EXPECT_GT(std::set<uint64_t>(reference.begin(), reference.end()).size(), size_t(kTurns / 2))
        << "the state moves";
    // First only the frames differ from the reference, then only the local player, then frames,
    // player and images together.
    const Display kDisplays[] = {{6, 0, 1}, {1, 5, 1}, {6, 3, 0}};
    for (const Display& d : kDisplays) {
        SCOPED_TRACE(::testing::Message() << d.framesPerTurn << " frames a turn, local player "
                                          << d.localPlayer << ", images " << d.images);
        const std::vector<uint64_t> hashes = RunScenario(d);
        ASSERT_EQ(hashes.size(), reference.size());
        for (size_t t = 0; t < hashes.size(); ++t)
            ASSERT_EQ(hashes[t], reference[t]) << "turn " << t;
    }

    // The same game in a second process of this test program.
    testing_support::TempDir dir;
    char self[4096] = {};
    // readlink adds no terminating zero. The zeroed buffer and the one byte held back supply it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // The child is this same binary, started through the shell with the output path in its
    // environment. The filter selects the writing test alone, and the flag lets a disabled test
    // run.
    const std::string command = "KAIDOMAR_OBJECT_SCENARIO_OUT='" + dir.Native("hashes.txt") +
                                "' '" + std::string(self) +
                                "' --gtest_also_run_disabled_tests --gtest_filter=ObjectScenario.DISABLED_WritesItsHashesForAnotherProcess";
    ASSERT_EQ(testing_support::RunCommand(command + " >/dev/null 2>&1"), 0);
    std::string expected;
    for (uint64_t h : reference) expected += std::to_string(h) + "\n";
    EXPECT_EQ(dir.ReadFile("hashes.txt"), expected);
}

} // namespace object_scenario_test
