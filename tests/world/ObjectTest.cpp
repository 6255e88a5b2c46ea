/*
 * Checks map objects one behaviour at a time, with fakes in place of terrain, models, units and
 * drawing. The fixture writes and loads a small Kaidomar.Dat, then starts the sweep indexes, the
 * timer and the object manager, which the tests use as globals. A test makes objects with Make,
 * passes game time with RunTo or calls one method directly, and reads the result from the object's
 * fields or from what the fakes recorded. Objects outlive a case unless destroyed or reset, so
 * loops that make one per case clean up after each. Record tests compare raw bytes.
 */
#include "world/Object.h"

#include "WorldSeamFakes.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "frame/GlobalObjects.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Refusal.h"
#include "platform/Clock.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameLog.h"
#include "world/GameTimer.h"
#include "world/LevelRecords.h"
#include "world/ObjectManager.h"
#include "world/WorldIndexes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace object_test {

using namespace world_fakes;

// Little-endian bytes laid out by hand.
struct Bytes {
    std::vector<uint8_t> b;
    // The low byte goes out first whatever the machine's own order, so 0x4001 becomes 01 40 00 00.
    // Returning the object lets a whole record be written as one chain.
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& I32(int32_t v) { return U32(uint32_t(v)); }
    Bytes& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
};

// Types of the test data: 6 the spawner, 10 a prop without a model (100 units), 41, 42 and 49
// boulders (model "boulder", 1000 units), 50 and 55 loads, 51 a timed object (3 s), 56 the
// rice field (model "rice", 1000 units).
Data_Objects Row(int32_t id, int32_t model, int32_t max) {
    // Kinds 1 and 3 get multipliers of their own, 3.0 and 2.0, so a damage test can tell which one
    // was applied. A negative model means the type has no model.
    Data_Objects r{};
    r.m_Id = id;
    r.m_Model = model;
    r.m_HasOwnModel = model >= 0;
    r.m_MaxAmount = max;
    r.m_DamageMultiplierKind0 = 1.0f;
    r.m_DamageMultiplierKind1 = 3.0f;
    r.m_DamageMultiplierKind2 = 1.0f;
    r.m_DamageMultiplierKind3 = 2.0f;
    r.m_DamageMultiplierKind4 = 1.0f;
    r.m_DamageMultiplierKind5 = 1.0f;
    return r;
}

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock goes in before the globals are constructed, and TearDown puts the old
        // one back after they are destroyed, so they live wholly under the test's clock.
        m_Previous = platform::SetClockSource(&m_Clock);
        ConstructGlobalObjects();
        std::vector<Data_Objects> objects = {Row(6, -1, 0),    Row(10, -1, 100), Row(41, 1, 1000),
                                             Row(42, 1, 1000), Row(49, 1, 1000), Row(50, -1, 5),
                                             Row(51, -1, 1),   Row(55, -1, 5),   Row(56, 2, 1000)};
        // Index 6 is the row of type 51 in the list above; a row inserted before it would give the
        // 3 s to another type.
        objects[6].m_Lifetime = 3;
        std::vector<Data_Models> models(2);
        const char* kNames[2] = {"boulder", "rice"};
        for (int i = 0; i < 2; ++i) {
            models[size_t(i)] = Data_Models{};
            models[size_t(i)].m_Id = i + 1;
            models[size_t(i)].m_Name.SetNarrow(kNames[i]);
            models[size_t(i)].m_Collision = 1;
        }
        Data_Climates climate{};
        climate.m_MinWaterLevel = 750; // a steady 1500 growth units per 2 s
        climate.m_MaxWaterLevel = 750;
        climate.m_RainGainA = 0;
        climate.m_RainGainB = 100;
        climate.m_RainGainC = 2;
        Data_Precipitation rain{};
        rain.m_Id = 0;
        Data_ForestAlerts alert{};
        alert.m_Id = 2;
        alert.m_AmbientSound = 3;
        alert.m_AlertSound = 4;
        alert.m_AmbientLife = 1;
        alert.m_AlertParameter = 7;
        Data_SoundEvents looped{};
        // This is the alert's ambient sound. Being looped, it is expected to play from the moment
        // a spawner is created, which the spawner test checks.
        looped.m_Id = 3;
        looped.m_Looped = 1;
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_Objects, objects);
        writer.SetTableRows(kDat_Models, models);
        std::vector<Data_Climates> climates{climate};
        std::vector<Data_Precipitation> rains{rain};
        std::vector<Data_ForestAlerts> alerts{alert};
        std::vector<Data_SoundEvents> events{looped};
        writer.SetTableRows(kDat_Climates, climates);
        writer.SetTableRows(kDat_Precipitation, rains);
        writer.SetTableRows(kDat_ForestAlerts, alerts);
        writer.SetTableRows(kDat_SoundEvents, events);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);

        m_World.m_Terrain.Resize(11, 11); // 20 x 20 world units, flat at 0
        AttachBox unit{K_Vector3(), K_Vector3(1, 1, 1)};
        m_World.m_Models.m_Attach = {{0, 0, unit}, {2, 0, unit}, {4, 0, unit}};
        for (int i : {kSweepUnits, kSweepBuildings, kSweepObjects})
            ASSERT_EQ(gSweepIndexes[i].Init(20.0f, 20.0f, 4.0f, 4000, 4000), 1);
        gGameTimer.Start(0, GameTimer::kTurnStep);
        ASSERT_EQ(gObjectManager.Init(), 1);
    }
    void TearDown() override {
        // One test switches recording on; this keeps its log out of the next test.
        Log::SetRecording(0);
        Log::Clear();
        DestroyGlobalObjects();
        platform::SetClockSource(m_Previous);
    }

    Object& Make(int32_t type, float x, float y, int32_t handle = -1) {
        // The owner is 1, which several tests check in the object or in its record. With handle -1
        // the next free slot is used, otherwise the slot the handle names.
        Object* p = gObjectManager.CreateObject(type, 1, K_Matrix(K_Vector3(x, y, 0)), handle);
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // Game turns up to the game time, each running the manager's update.
    void RunTo(uint32_t gameTime) {
        // Stops at the first turn that reaches gameTime, so a time between two turns is rounded up
        // and a time already reached runs nothing.
        while (gGameTimer.GetGameTime() < gameTime) {
            m_Now += GameTimer::kTurnStep;
            gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
            gObjectManager.Update(gGameTimer.GetGameTime());
        }
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_Previous = nullptr;
    testing_support::TempDir m_Dir;
    FakeWorld m_World;
    // The real time handed to the timer. A test that restarts gGameTimer has to set this to 0 as
    // well, or the next AdvanceTurn gets a time far past the restart.
    uint32_t m_Now = 0;
};

// ---------------------------------------------------------------------------------------------
// The pool

TEST_F(ObjectTest, FreeSlotsComeBackFirstInFirstOut) {
    Object& first = Make(10, 5, 5);
    EXPECT_EQ(GetHandleSlot(first.GetHandle()), 0u);
    // The handle carries the generation above the slot number, in steps of 0x4000. Slot 0 at its
    // first generation is 0x4000, and the same slot given out again becomes 0x8000.
    EXPECT_EQ(first.GetHandle(), 0x4000);
    gObjectManager.DestroyObject(&first);
    // Slot 0 went to the back: every other slot is handed out before it.
    for (uint32_t slot = 1; slot < kMaxObjects; ++slot) {
        Object& o = Make(10, 5, 5);
        ASSERT_EQ(GetHandleSlot(o.GetHandle()), slot);
    }
    Object& last = Make(10, 5, 5);
    EXPECT_EQ(GetHandleSlot(last.GetHandle()), 0u);
    EXPECT_EQ(last.GetHandle(), 0x8000) << "the slot's next generation";
    EXPECT_EQ(gObjectManager.CreateObject(10, 1, K_Matrix(), -1), nullptr) << "pool empty";

    // After a reset the slots come in slot order again, at their first generation.
    gObjectManager.Reset();
    EXPECT_EQ(gObjectManager.GetObjectCount(), 0u);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        Object& o = Make(10, 5, 5);
        EXPECT_EQ(o.GetHandle(), 0x4000 | slot);
    }
}

TEST_F(ObjectTest, CreateInAGivenSlot) {
    Object& a = Make(10, 5, 5);
    const ObjectHandle handle = a.GetHandle();
    const uint32_t count = gObjectManager.GetObjectCount();
    EXPECT_EQ(gObjectManager.CreateObject(10, 2, K_Matrix(), handle), nullptr) << "slot active";
    EXPECT_EQ(gObjectManager.GetObjectCount(), count);
    EXPECT_EQ(a.m_Owner, 1) << "the active object is untouched";
    EXPECT_EQ(gObjectManager.CreateObject(10, 2, K_Matrix(), 4000), nullptr) << "past the pool";
    EXPECT_EQ(gObjectManager.CreateObject(99, 2, K_Matrix(), -1), nullptr) << "no data row";
    // 77 is a plain slot number without generation bits. Slot 0 still belongs to a, so once 77 has
    // been taken from the middle of the list the next object gets slot 1.
    Object& b = Make(10, 5, 5, 77);
    EXPECT_EQ(GetHandleSlot(b.GetHandle()), 77u);
    // The free list lost slot 77 and kept its order.
    EXPECT_EQ(GetHandleSlot(Make(10, 5, 5).GetHandle()), 1u);
}

TEST_F(ObjectTest, HandlesResolveToLiveObjectsOfTheirGeneration) {
    Object& a = Make(10, 5, 5);
    const ObjectHandle old = a.GetHandle();
    // The second argument decides about generations: with 0 the handle must match exactly, with 1
    // the live object now in that slot will do.
    EXPECT_EQ(GetObjectByHandle(old, 0), &a);
    gObjectManager.DestroyObject(&a);
    EXPECT_EQ(GetObjectByHandle(old, 0), nullptr);
    EXPECT_EQ(GetObjectByHandle(old, 1), nullptr) << "removed";
    // Passing the old handle puts b into the same slot under the next generation, so the stale
    // handle no longer fits exactly.
    Object& b = Make(10, 5, 5, old);
    EXPECT_EQ(GetObjectByHandle(old, 0), nullptr) << "another generation";
    EXPECT_EQ(GetObjectByHandle(old, 1), &b);
    EXPECT_EQ(GetObjectByHandle(b.GetHandle(), 0), &b);
    EXPECT_EQ(GetObjectByHandle(0x3FFF, 1), nullptr) << "past the pool";
    EXPECT_EQ(GetMagicObjectByHandle(b.GetHandle(), 1), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Turn behaviour

TEST_F(ObjectTest, LoadsAndTimedObjectsExpire) {
    // Each object must survive an age of exactly its limit and go on the next turn. A load made at
    // 10000 is 20000 ms old at 30000 and still there, then is removed at 30100.
    const struct {
        int32_t type;
        uint32_t created, stillThere, gone;
    } kCases[] = {
        {50, 10000, 30000, 30100}, // age must exceed 20 s
        {55, 10000, 30000, 30100},
        {51, 10000, 13000, 13100}, // its record's 3 s
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        RunTo(c.created);
        Object& o = Make(c.type, 5, 5);
        EXPECT_EQ(o.m_CreationGameTime, c.created);
        RunTo(c.stillThere);
        EXPECT_EQ(o.m_Removed, 0);
        RunTo(c.gone);
        EXPECT_EQ(o.m_Removed, 1);
        EXPECT_EQ(gObjectManager.GetObjectCount(), 0u);
        gObjectManager.Reset();
        // The timer and m_Now start over together. Otherwise game time would already be past 10000
        // and the next object would be created at the wrong time.
        gGameTimer.Start(0, GameTimer::kTurnStep);
        m_Now = 0;
    }
}

TEST_F(ObjectTest, RiceLookFollowsTheShareOfTheMaximum) {
    Object& field = Make(56, 5, 5);
    ASSERT_NE(gObjectManager.GetRiceModel(0), nullptr);
    ASSERT_NE(gObjectManager.GetRiceModel(1), gObjectManager.GetRiceModel(2));
    EXPECT_EQ(field.m_pModel, gObjectManager.GetRiceModel(0)) << "full at creation";
    // f = amount / (1000 << 16) in 16.16: 21627 is 0.33, 43254 is 0.66.
    const struct {
        // With a maximum of 1000 << 16 the share in 16.16 is the amount divided by 1000, rounded
        // down. So 21626999 gives 21626, just under 0.33, and one more gives 21627, which already
        // counts as the middle look.
        int32_t amount;
        int look;
    } kCases[] = {{21626999, 2}, {21627000, 1}, {43253999, 1}, {43254000, 0}, {0, 2}};
    for (const auto& c : kCases) {
        field.SetAmount(c.amount);
        EXPECT_EQ(field.m_pModel, gObjectManager.GetRiceModel(c.look)) << c.amount;
        EXPECT_EQ(field.m_RiceLook, 1);
    }
}

TEST_F(ObjectTest, RiceGrowthByOption) {
    // 750 water x 2 s gives 1500 growth units a grant: q = 1, 2, 1, 2 over four grants.
    const struct {
        // The q values fit 1500 units counted in thousands with the rest carried over: 1500 gives
        // 1 and keeps 500, then 2000 gives 2. They add up to 6, the result of option 2. Option 3
        // yields twice that. Option 1 yields 2, which equals each q halved and rounded down (0, 1,
        // 0, 1). Option 7, outside 0 to 3, matches option 2.
        int32_t option;
        int32_t grown; // whole units after four grants
    } kCases[] = {{0, 0}, {1, 2}, {2, 6}, {3, 12}, {7, 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.option);
        m_World.m_Objects.m_GrowthOption = c.option;
        Object& field = Make(56, 5, 5);
        field.SetAmount(0);
        // One millisecond short of the interval. The call must leave the last growth time alone,
        // or the grants at 2000, 4000, 6000 and 8000 would shift.
        field.GrowRice(1999);
        EXPECT_EQ(field.m_LastGrowthTime, 0u) << "less than 2 s: nothing";
        for (uint32_t t = 2000; t <= 8000; t += 2000) field.GrowRice(t);
        EXPECT_EQ(field.GetAmount(), c.grown << 16);
        EXPECT_EQ(field.m_WaterLevel, 750u);
        gObjectManager.DestroyObject(&field);
    }
}

TEST_F(ObjectTest, RainWatersTheFieldsWithinTheClimate) {
    Object& field = Make(56, 5, 5);
    m_World.m_Objects.m_Humidity = 60;
    m_World.m_Objects.m_RainAmount = 50.0f;
    m_World.m_Objects.m_MaxRainAmount = 0.0f; // no maximum: no gain, no division by zero
    field.GrowRice(2000);
    EXPECT_EQ(field.m_WaterLevel, 750u);
    Object& load = Make(50, 5, 5);
    load.AddWater(1234);
    EXPECT_EQ(load.m_WaterLevel, 1234u) << "not a field: the level becomes the amount";
    // With minimum and maximum both at 750 the clamp leaves just one possible level, so adding
    // 1234 has no visible effect.
    field.AddWater(1234);
    EXPECT_EQ(field.m_WaterLevel, 750u) << "clamped to the climate";
}

TEST_F(ObjectTest, DamageByKindAndRain) {
    const struct {
        const char* what;
        int32_t kind;
        int halve;
        float rain;
        // Full rain takes the factor 0.7, which in 16.16 is 45875 (45875.2 cut off). Ten units
        // times 2.0 are 20 units, and 20 x 45875 = 917500, four less than an exact 70 %. Halving
        // kind 1 gives 10 x 3.0 / 2 = 15 units, or 983040.
        int32_t loss; // 16.16 of 10.0 applied
    } kCases[] = {
        {"kind 3 dry: x 2.0", 3, 0, 0.0f, 1310720},
        {"kind 3 full rain: 70 % of x 2.0", 3, 0, 1.0f, 917500},
        {"kind 1 halved: x 3.0", 1, 1, 0.0f, 983040},
        {"kind 9: unchanged", 9, 0, 1.0f, 655360},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        m_World.m_Render.m_Rain = c.rain;
        // A new prop for each case starts at its full 100 units, and the largest loss is 20, so no
        // case reaches the floor of 0.
        Object& prop = Make(10, 5, 5);
        prop.TakeDamage(655360, c.kind, c.halve);
        EXPECT_EQ(prop.GetAmount(), (100 << 16) - c.loss);
        gObjectManager.DestroyObject(&prop);
    }
}

TEST_F(ObjectTest, AmountOnARemovedObjectDoesNothing) {
    Object& prop = Make(10, 5, 5);
    prop.SetAmount(200 << 16);
    EXPECT_EQ(prop.GetAmount(), 100 << 16) << "capped at the maximum";
    prop.AddAmount(-(300 << 16));
    EXPECT_EQ(prop.GetAmount(), 0);
    gObjectManager.DestroyObject(&prop);
    prop.SetAmount(5 << 16);
    EXPECT_EQ(prop.GetAmount(), 0);
}

TEST_F(ObjectTest, RiceFieldClaims) {
    Object& field = Make(56, 5, 5);
    field.SetAmount(500 << 16); // half
    EXPECT_EQ(field.HasRiceToHarvest(), 1);
    EXPECT_EQ(field.IsRiceRipe(), 1);
    // A first argument of 1 takes the claim and 0 gives it up. A claim hides the field from
    // HasRiceToHarvest, while CanHarvestRice and CanTendRiceField still admit the claimer.
    field.Claim(1, 0x4005);
    uint16_t claimer = 0;
    EXPECT_EQ(field.GetClaimer(claimer), 1);
    EXPECT_EQ(claimer, 0x4005);
    EXPECT_EQ(field.HasRiceToHarvest(), 0);
    EXPECT_EQ(field.HasRiceAnyClaim(), 1);
    EXPECT_EQ(field.CanHarvestRice(0x4005), 1);
    EXPECT_EQ(field.CanHarvestRice(0x4006), 0);
    // kNoClaimer is also what GetClaimer reports for a free field, so it must not pass as a valid
    // claimer.
    EXPECT_EQ(field.CanHarvestRice(kNoClaimer), 0);
    EXPECT_EQ(field.CanTendRiceField(0x4005), 1);
    field.Claim(0, 0x4005);
    EXPECT_EQ(field.GetClaimer(claimer), 0);
    EXPECT_EQ(claimer, kNoClaimer);
    field.SetAmount(50 << 16); // 0.05: nothing to harvest, low
    EXPECT_EQ(field.HasRiceToHarvest(), 0);
    EXPECT_EQ(field.IsRiceLow(), 1);
}

// ---------------------------------------------------------------------------------------------
// Boulders

TEST_F(ObjectTest, BoulderSetUpFromItsModel) {
    Object& boulder = Make(41, 10, 10);
    EXPECT_EQ(boulder.m_Radius, 1.0f);
    EXPECT_EQ(boulder.m_BoulderConstant, 50.0f);
    EXPECT_EQ(boulder.m_AtRest, 1);
    EXPECT_EQ(boulder.m_SimulationTime, 0u) << "the creation game time, not -1";
    // A boulder whose model failed: a fixed radius, no collisions, no crash on a push.
    gObjectManager.Reset();
    m_World.m_Models.m_Failing = {"boulder"};
    Object& bare = Make(41, 10, 10);
    EXPECT_EQ(bare.m_pModel, nullptr);
    EXPECT_GT(bare.m_Radius, 0.0f);
    bare.Push(K_Vector3(1, 0, 0));
    RunTo(100);
    EXPECT_GT(bare.m_Position.x, 10.0f);
}

// Walkers steer round an object whose type's model has the collision flag, read from the data:
// a model that failed to load answers the same, a removed object never blocks.
TEST_F(ObjectTest, WhichObjectsBlockMovement) {
    m_World.m_Models.m_Failing = {"rice"};
    const struct {
        // Types 41 and 49 share the boulder model and 56 has the rice model, both flagged for
        // collision. The other three have no model, so nothing can give them the flag.
        int32_t type;
        int blocks;
    } kCases[] = {{41, 1}, {49, 1}, {56, 1}, {10, 0}, {50, 0}, {6, 0}};
    for (const auto& c : kCases) {
        Object& object = Make(c.type, 5, 5);
        EXPECT_EQ(object.BlocksMovement(), c.blocks) << "type " << c.type;
        gObjectManager.DestroyObject(&object);
        EXPECT_EQ(object.BlocksMovement(), 0) << "removed type " << c.type;
    }
}

TEST_F(ObjectTest, BoulderPhysicsEdgeCases) {
    const struct {
        const char* what;
        int32_t type;
        // Each case is one push and one turn of physics. The last starts at a bounce count of 1:
        // the turn-back adds 5, as the next test shows, and 6 is enough to stop the boulder, while
        // 5 is not.
        K_Vector3 at, push, normal;
        uint32_t bounces;
        int removed, atRest;
        K_Vector3 velocity; // when it stays
        int moved;
    } kCases[] = {
        {"head-on into a steep face: no move, leaves with speed 0.5", 41, K_Vector3(10, 10, 0),
         K_Vector3(5, 0, 0), K_Vector3(-0.98058f, 0, 0.19612f), 0, 0, 0, K_Vector3(-0.5f, 0, 0), 0},
        {"past the right edge: breaks up", 41, K_Vector3(19.5f, 10, 0), K_Vector3(20, 0, 0),
         K_Vector3(0, 0, 1), 0, 1, 1, K_Vector3(), 0},
        {"turned back with the bounce count at 1: stops though fast", 41, K_Vector3(10, 10, 0),
         K_Vector3(-1, 0, 0), K_Vector3(0.6f, 0, 0.8f), 1, 0, 1, K_Vector3(), 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        m_World.m_Objects.m_Normal = c.normal;
        // The fakes keep adding to these lists, and resetting the manager does not empty them.
        // Without this, pieces from an earlier case would be counted again.
        m_World.m_Units.m_Thrown.clear();
        m_World.m_Objects.m_Launches.clear();
        Object& b = Make(c.type, c.at.x, c.at.y);
        b.m_BounceCount = c.bounces;
        b.Push(c.push);
        RunTo(gGameTimer.GetGameTime() + 100);
        EXPECT_EQ(b.m_Removed, c.removed);
        if (c.removed) {
            EXPECT_EQ(m_World.m_Units.m_Thrown.size(), 6u);
            for (size_t i = 0; i < m_World.m_Units.m_Thrown.size(); ++i) {
                EXPECT_EQ(m_World.m_Units.m_Thrown[i].type, int32_t(8 + i));
                EXPECT_EQ(m_World.m_Units.m_Thrown[i].player, 9);
                // No source and no firer kind: debris never takes a unit's damage.
                EXPECT_EQ(m_World.m_Units.m_Thrown[i].source, 0xFFFF);
                EXPECT_EQ(m_World.m_Units.m_Thrown[i].mode, -1);
            }
            EXPECT_EQ(m_World.m_Objects.m_Launches.size(), 6u);
            EXPECT_EQ(gObjectManager.GetObjectCount(), 0u);
        } else {
            EXPECT_EQ(b.m_AtRest, c.atRest);
            EXPECT_NEAR(b.m_Velocity.x, c.velocity.x, 1e-5f);
            EXPECT_NEAR(b.m_Velocity.y, c.velocity.y, 1e-5f);
            EXPECT_EQ(b.m_Position.x != c.at.x, c.moved);
            if (c.atRest) {
                // Coming to rest sets the count back to 0, so bounces from before do not weigh on
                // a later push.
                EXPECT_EQ(b.m_BounceCount, 0u);
            }
        }
        gObjectManager.Reset();
    }
}

TEST_F(ObjectTest, BouncesAddUpUntilTheBoulderStops) {
    // The same turn-back from a bounce count of 0 leaves 5, which does not stop the boulder.
    m_World.m_Objects.m_Normal = K_Vector3(0.6f, 0, 0.8f);
    Object& b = Make(41, 10, 10);
    b.Push(K_Vector3(-1, 0, 0));
    RunTo(100);
    EXPECT_EQ(b.m_AtRest, 0);
    EXPECT_EQ(b.m_BounceCount, 5u);
}

TEST_F(ObjectTest, PlacementOutsideTheMapByType) {
    // x = 25 lies 5 units past the edge. Type 42 breaks up during its own creation, while 41 and
    // 49 are pulled in to 0.001 inside the edge at 20.
    const struct {
        int32_t type;
        int removed;
    } kCases[] = {{42, 1}, {41, 0}, {49, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        m_World.m_Units.m_Thrown.clear();
        Object* p = gObjectManager.CreateObject(c.type, 1, K_Matrix(K_Vector3(25, 10, 0)), -1);
        // CreateObject returns the object even when it has broken up at once, so a non-null result
        // does not mean the object is in play.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_Removed, c.removed);
        EXPECT_EQ(m_World.m_Units.m_Thrown.size(), c.removed ? 6u : 0u);
        if (!c.removed) {
            EXPECT_FLOAT_EQ(p->m_Position.x, 19.999f) << "kept inside";
        }
        gObjectManager.Reset();
    }
}

TEST_F(ObjectTest, BreakUpDrawsDistanceThenAngle) {
    Object& b = Make(41, 10, 10);
    b.m_Velocity = K_Vector3(0, 3, 0);
    gObjectRand.Seed(1234);
    // Seeded like gObjectRand, the mirror repeats its draws in the expected order. Had BreakUp
    // drawn the angle first, the pieces would land elsewhere even though the draw count of 12
    // stayed the same.
    K_Random mirror;
    mirror.Seed(1234);
    b.BreakUp(3.0f);
    ASSERT_EQ(m_World.m_Objects.m_Launches.size(), 6u);
    for (const auto& launch : m_World.m_Objects.m_Launches) {
        const float d = mirror.NextFloat(0.5f, 5.0f);
        const float a = mirror.NextFloat(0.0f, 6.2831853f);
        EXPECT_EQ(launch.start, K_Vector3(10, 10, 2));
        // dir is the velocity at length 4: (0, 4).
        EXPECT_NEAR(launch.target.x, 10 + d * std::cos(a), 1e-3f);
        EXPECT_NEAR(launch.target.y, 10 + d * std::sin(a) + 4, 1e-3f);
        EXPECT_EQ(launch.target.z, 2.0f);
    }
    EXPECT_EQ(gObjectRand.GetDrawCount(), 12u);
    EXPECT_EQ(b.m_Removed, 1);
}

TEST_F(ObjectTest, RefusedDebrisLeavesTheBoulder) {
    Object& b = Make(41, 10, 10);
    // The fake turns down the projectiles. A boulder whose pieces cannot be thrown must stay in
    // the game instead of vanishing without debris.
    m_World.m_Units.m_RefuseProjectiles = 1;
    b.BreakUp(2.0f);
    EXPECT_EQ(b.m_Removed, 0);
}

TEST_F(ObjectTest, BouldersMeetingHeadOnExchangeVelocities) {
    Object& a = Make(41, 8, 10);
    Object& b = Make(41, 9.5f, 10);
    // The boulders are 1.5 apart with radii of 1, so they overlap. CheckCollisions is called
    // directly, without a physics turn, so the test sets motion and velocity itself.
    a.m_AtRest = b.m_AtRest = 0;
    a.m_Motion = a.m_Velocity = K_Vector3(1, 0, 0);
    b.m_Motion = b.m_Velocity = K_Vector3(-1, 0, 0);
    // b keeps its velocity but is marked at rest, to show that being struck ends the rest.
    b.m_AtRest = 1;
    a.CheckCollisions();
    EXPECT_NEAR(a.m_Velocity.x, -1.0f, 1e-6f);
    EXPECT_NEAR(b.m_Velocity.x, 1.0f, 1e-6f);
    EXPECT_EQ(b.m_AtRest, 0) << "the struck boulder leaves rest";
    // k + m = 2: both lose 100 units, -6553599 in 16.16 (the conversion adds 0.5, then
    // truncates toward zero).
    EXPECT_EQ(a.GetAmount(), (1000 << 16) - 6553599);
    EXPECT_EQ(b.GetAmount(), (1000 << 16) - 6553599);
}

TEST_F(ObjectTest, BoulderCrushesAUnitAndHitsABuilding) {
    auto& unit = m_World.m_Objects.AddUnit(3, 10.5f, 10);
    unit.m_Position = K_Vector3(10.5f, 10, 0);
    int32_t slot = kNoSweepSlot;
    // The index stores the unit's slot, 3, which is how CheckCollisions gets from a box to the
    // unit.
    gSweepIndexes[kSweepUnits].InsertBox(10.5f, 10, 0.5f, 0.5f, 3, slot);
    Object& b = Make(41, 10, 10);
    b.m_AtRest = 0;
    b.m_Motion = b.m_Velocity = K_Vector3(2, 0, 0);
    b.CheckCollisions();
    EXPECT_EQ(unit.killed, 1) << "closer than 0.8 radius";

    unit.killed = 0;
    unit.isProtected = 1;
    b.CheckCollisions();
    EXPECT_EQ(unit.killed, 0) << "protected";

    // The distance is again 0.5, and the box in the index, left at 10.5, still overlaps the
    // boulder, so the unit remains a candidate. Only its place behind the motion spares it.
    unit.m_Position = K_Vector3(9.5f, 10, 0); // behind the boulder's motion
    unit.isProtected = 0;
    b.CheckCollisions();
    EXPECT_EQ(unit.killed, 0);
}

TEST_F(ObjectTest, SpawnersLookAroundEveryEleventhTurn) {
    PlacementRecord record;
    record.m_Position = K_Vector3(5, 5, 0);
    record.m_Type = 6;
    // The value words hold the trigger radius as float bits and the id of the alert row. The row
    // with id 2 then supplies the sounds, the ambient life and the alert parameter checked below.
    record.m_Values[0] = std::bit_cast<uint32_t>(12.0f);
    record.m_Values[1] = 2;
    std::vector<uint8_t> bytes(PlacementRecord::kSize);
    record.Encode(bytes.data());
    m_World.m_Objects.m_Placements[kForestAlerts] = bytes;
    m_World.m_Objects.m_PlacementCounts[kForestAlerts] = 1;
    gObjectManager.CreateSpawners();
    ASSERT_EQ(gObjectManager.GetObjectCount(), 1u);
    K_List<Object*>::Node* cursor = nullptr;
    Object* spawner = gObjectManager.FirstObject(cursor);
    EXPECT_EQ(spawner->m_TriggerRadius, 12.0f);
    EXPECT_EQ(spawner->m_AlertParameter, 7);
    EXPECT_EQ(spawner->m_AlertSoundEvent, 4);
    EXPECT_EQ(spawner->m_AmbientLifeId, 1);
    EXPECT_EQ(spawner->m_AmbientSoundEvent, 3);
    EXPECT_EQ(spawner->m_SoundEvent, 3) << "a looping ambient sound starts at once";
    EXPECT_EQ(spawner->m_pImage, nullptr);
    EXPECT_TRUE(m_World.m_Objects.m_Placements[kForestAlerts].empty()) << "the list is released";

    std::vector<int> looked;
    for (int turn = 0; turn < 34; ++turn) {
        // A look draws from gObjectRand, so a changed count marks the turns in which the spawner
        // looked. The first falls in turn 0, the others 11 turns apart.
        const uint32_t before = gObjectRand.GetDrawCount();
        RunTo(gGameTimer.GetGameTime() + 100);
        if (gObjectRand.GetDrawCount() != before) looked.push_back(turn);
    }
    EXPECT_EQ(looked, (std::vector<int>{0, 11, 22, 33}));
}

TEST_F(ObjectTest, PairedObjectsAreCreatedTwiceUnderOneName) {
    PairedObjectRecord record;
    record.m_Position = K_Vector3(5, 5, 0);
    // This position is off the map on both axes. It is moved to 0.01 inside the nearest edges,
    // which gives 19.99 and 0.01.
    record.m_SecondPosition = K_Vector3(30, -4, 0);
    record.m_Type = 10;
    record.m_NameIndex = 4;
    PairedObjectRecord none = record;
    // A type of -1 marks an empty entry: two records yield two objects, both from the first.
    none.m_Type = -1;
    std::vector<uint8_t> bytes(2 * PairedObjectRecord::kSize);
    record.Encode(bytes.data());
    none.Encode(bytes.data() + PairedObjectRecord::kSize);
    m_World.m_Objects.m_Placements[kPairedObjects] = bytes;
    m_World.m_Objects.m_PlacementCounts[kPairedObjects] = 2;
    m_World.m_Level.m_Names = {{4, "gate"}};
    gObjectManager.CreatePairedObjects();
    ASSERT_EQ(gObjectManager.GetObjectCount(), 2u);
    K_List<Object*>::Node* cursor = nullptr;
    Object* first = gObjectManager.FirstObject(cursor);
    Object* second = gObjectManager.NextObject(cursor);
    EXPECT_EQ(first->m_Position, K_Vector3(5, 5, 0));
    EXPECT_FLOAT_EQ(second->m_Position.x, 19.99f) << "the second is kept inside";
    EXPECT_FLOAT_EQ(second->m_Position.y, 0.01f);
    ASSERT_EQ(m_World.m_Level.m_Named.size(), 2u);
    EXPECT_EQ(m_World.m_Level.m_Named[0].first, "gate");
    EXPECT_EQ(m_World.m_Level.m_Named[1].second, second);
}

// ---------------------------------------------------------------------------------------------
// Records

TEST_F(ObjectTest, StateRecordByteForByte) {
    // Takes slot 0, so that the object under test gets slot 1 and the handle 0x4001 at the start
    // of its record.
    Make(10, 2, 2);
    Object& o = Make(10, 4, 6);
    o.m_Motion = K_Vector3(0.5f, -1, 2);
    o.m_Amount = 0x123456;
    o.m_RollAngle = 0.25f;
    o.m_CrushMarks = 0x80000001u;
    o.m_Claimer = 0x4002;
    Bytes e;
    // Written out by hand and not through the class, so a field that moves or changes size fails
    // here. 33 words of 4 bytes make the 132 bytes.
    e.I32(0x4001).F32(0.5f).F32(-1).F32(2).F32(4).F32(6).F32(0);
    e.F32(1).F32(0).F32(0).F32(0);              // orientation w, x, y, z
    e.I32(10).I32(0).I32(1).U32(0);             // type, removed, owner, creation game time
    e.I32(0x123456).I32(0).F32(0.25f);          // amount, at rest, roll angle
    e.F32(0).U32(0).F32(0).I32(0);              // radius, bounces, boulder constant, in water
    e.U32(0x80000001u).U32(0).U32(0xFFFFFFFFu); // crush marks, simulation time, last spawn
    e.I32(0).I32(0).I32(0).I32(0x4002);         // armed, rice look, claimed, claimer
    e.U32(0).U32(0).I32(-1).U32(0);             // water, accumulator, reserved, last growth
    ASSERT_EQ(e.b.size(), size_t(kObjectStateRecordSize));
    uint8_t record[kObjectStateRecordSize];
    o.BuildStateRecord(record);
    EXPECT_EQ(std::vector<uint8_t>(record, record + kObjectStateRecordSize), e.b);

    // Recording starts after the objects are made and the log is cleared, so the two records come
    // from WriteStates alone, one for each object.
    Log::SetRecording(1);
    Log::Clear();
    gObjectManager.WriteStates(1);
    ASSERT_EQ(Log::GetRecordCount(), 2u);
    uint32_t kind = 0, length = 0;
    const uint8_t* pSecond = Log::GetRecord(1, &kind, &length);
    EXPECT_EQ(kind, 2u);
    ASSERT_EQ(length, kObjectStateRecordSize);
    EXPECT_EQ(std::vector<uint8_t>(pSecond, pSecond + length), e.b);
    EXPECT_NE(gObjectManager.WriteStates(0), 0u);
}

std::vector<uint8_t> SavedObject(Object& o, testing_support::TempDir& dir) {
    // The file is closed before it is read back, so that all its bytes are there. It stays on disk
    // as object.bin, which callers open again or hand to kdata.
    K_File out;
    EXPECT_EQ(out.Create(dir.Engine("object.bin").c_str()), 1);
    EXPECT_EQ(o.Save(out), 1);
    out.Close();
    const std::string text = dir.ReadFile("object.bin");
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(ObjectTest, SavedPartRoundTripsAndRefusesTruncations) {
    Object& field = Make(56, 4, 6);
    field.m_WaterLevel = 321;
    field.m_Claimed = 1;
    field.m_Claimer = 0x4003;
    field.m_Velocity = K_Vector3(1, 2, 3);
    field.m_Reserved3[1] = 99;
    const std::vector<uint8_t> bytes = SavedObject(field, m_Dir);
    ASSERT_EQ(bytes.size(), size_t(kObjectRecordSize));
    // Hand-checked places: version, type, owner, then the root's version and position.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16),
              Bytes().I32(100).I32(56).I32(1).I32(100).b);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.begin() + 40),
              Bytes().F32(4).F32(6).b);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), Bytes().I32(99).b);

    Object copy;
    K_File in;
    ASSERT_EQ(in.Open(m_Dir.Engine("object.bin").c_str()), 1);
    ASSERT_EQ(copy.Load(in), 1);
    EXPECT_EQ(copy.m_WaterLevel, 321u);
    EXPECT_EQ(copy.m_Claimer, 0x4003);
    EXPECT_EQ(SavedObject(copy, m_Dir), bytes) << "saved again, byte for byte";

    // Cuts the record at each length short of the full one, 0 included. A refused load must leave
    // the object as it was constructed, with no fields filled in from the part that could be read.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        m_Dir.WriteFile("cut.bin", std::string(bytes.begin(), bytes.begin() + long(cut)));
        Object fresh;
        K_File part;
        ASSERT_EQ(part.Open(m_Dir.Engine("cut.bin").c_str()), 1);
        K_ClearLastRefusal();
        ASSERT_EQ(fresh.Load(part), 0) << cut;
        EXPECT_NE(K_GetLastRefusal().find("truncated"), std::string::npos) << cut;
        EXPECT_EQ(fresh.m_Type, 0);
        EXPECT_EQ(fresh.m_WaterLevel, 0u);
    }
    const struct {
        int32_t version, type;
        // 62 and -1 stand just outside the range 0 to 61. Each message names the offset of the bad
        // word, the version at 0 and the type at 4.
        const char* refusal;
    } kBad[] = {{101, 56, "version is not 100 (offset 0)"},
                {100, 62, "type is not 0 to 61 (offset 4)"},
                {100, -1, "type is not 0 to 61 (offset 4)"}};
    for (const auto& c : kBad) {
        auto bad = bytes;
        std::memcpy(&bad[0], &c.version, 4);
        std::memcpy(&bad[4], &c.type, 4);
        m_Dir.WriteFile("bad.bin", std::string(bad.begin(), bad.end()));
        Object o;
        K_File part;
        ASSERT_EQ(part.Open(m_Dir.Engine("bad.bin").c_str()), 1);
        K_ClearLastRefusal();
        EXPECT_EQ(o.Load(part), 0);
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
    }
}

TEST_F(ObjectTest, SavedObjectsComeBackInTheirSlots) {
    Object& original = Make(10, 4, 6, 12);
    original.m_Amount = 7 << 16;
    K_File out;
    ASSERT_EQ(out.Create(m_Dir.Engine("saved.bin").c_str()), 1);
    ASSERT_EQ(gObjectManager.SaveObject(original, out), 1);
    out.Close();
    const std::string saved = m_Dir.ReadFile("saved.bin");
    // A 12-byte header comes before the object's own record. The patches below show the type at
    // offset 0 and the slot at offset 8.
    ASSERT_EQ(saved.size(), size_t(12 + kObjectRecordSize));

    auto load = [&](const std::string& bytes) {
        m_Dir.WriteFile("load.bin", bytes);
        K_File in;
        EXPECT_EQ(in.Open(m_Dir.Engine("load.bin").c_str()), 1);
        K_ClearLastRefusal();
        return gObjectManager.LoadObject(in);
    };
    EXPECT_EQ(load(saved), 0) << "slot 12 is active";
    EXPECT_NE(K_GetLastRefusal().find("not a free slot"), std::string::npos);

    gObjectManager.Reset();
    std::string badType = saved;
    // Type 20 lies within 0 to 61 yet has no row in the test data, so it is the row lookup that
    // refuses it.
    const int32_t unknown = 20;
    std::memcpy(&badType[0], &unknown, 4);
    EXPECT_EQ(load(badType), 0);
    EXPECT_NE(K_GetLastRefusal().find("no Data_Objects row"), std::string::npos);
    std::string badSlot = saved;
    const int32_t past = 4000;
    std::memcpy(&badSlot[8], &past, 4);
    EXPECT_EQ(load(badSlot), 0);
    // With one byte missing the header is intact and the load fails late, in the object's own
    // part. The count of 0 below shows that no object is left over from it.
    EXPECT_EQ(load(saved.substr(0, saved.size() - 1)), 0);
    EXPECT_EQ(gObjectManager.GetObjectCount(), 0u) << "nothing was left half made";

    ASSERT_EQ(load(saved), 1);
    Object* loaded = gObjectManager.GetObjectBySlot(12);
    EXPECT_EQ(gObjectManager.GetObjectCount(), 1u);
    EXPECT_EQ(loaded->m_Removed, 0);
    EXPECT_EQ(loaded->GetAmount(), 7 << 16);
    EXPECT_EQ(loaded->m_Position, K_Vector3(4, 6, 0));
    EXPECT_EQ(GetObjectByHandle(loaded->GetHandle(), 0), loaded);
    EXPECT_EQ(gObjectManager.FindObjectAt(4, 6), nullptr) << "a prop without a model has no box";
    EXPECT_EQ(GetHandleSlot(Make(10, 1, 1).GetHandle()), 0u) << "slot 12 left the free list";
}

TEST_F(ObjectTest, RiceFieldsDrawnAsQuadsTwoHundredADraw) {
    // 450 fields with rice and 10 without (x of 19 and more).
    for (int i = 0; i < 460; ++i)
        Make(56, i < 450 ? 1.0f + float(i % 18) : 19.5f, 1.0f + float(i / 18) * 0.5f);
    // The fields at x = 19.5 are taken as having no rice and are left out, hence 450 quads in
    // batches of 200, 200 and 50.
    m_World.m_Objects.m_NoRiceFromX = 19.0f;
    m_World.m_Objects.m_Humidity = 100; // brightness 1 - 0.65
    m_World.m_Terrain.m_Climate = 4; // snow: clamped to 0.33 .. 1, snowy material in an expansion
    m_World.m_Objects.m_Expansion = 1;
    gObjectManager.DrawRice();
    EXPECT_EQ(m_World.m_Objects.m_RiceBatches, (std::vector<uint32_t>{200, 200, 50}));
    EXPECT_EQ(m_World.m_Objects.m_RicePasses, (std::vector<int>{1}));
    EXPECT_EQ(m_World.m_Objects.m_RicePassesEnded, 1);
    // Each quad is two triangles, 0 1 2 and 1 3 2, that share the edge from 1 to 2. The next quad
    // begins 4 vertices on.
    const std::vector<uint16_t> first = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    EXPECT_EQ(std::vector<uint16_t>(m_World.m_Objects.m_RiceIndices.begin(),
                                    m_World.m_Objects.m_RiceIndices.begin() + 12),
              first);
    // The first field stands at (1, 1, 0) and shows look 1: frame 1 at u 0.25, v 0.5.
    const RiceVertex* v = m_World.m_Objects.m_RiceVertices.data();
    // The columns are x, y, z, u and v. The quad reaches 1.2 to either side of x = 1. The two
    // lower corners at z = 0 come first, the order the indices rely on.
    const float kCorners[4][5] = {{-0.2f, 0.415212f, 0.0f, 0.25f, 1.0f},
                                  {2.2f, 0.415212f, 0.0f, 0.5f, 1.0f},
                                  {-0.2f, 1.872189f, 0.6f, 0.25f, 0.5f},
                                  {2.2f, 1.872189f, 0.6f, 0.5f, 0.5f}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(v[k].x, kCorners[k][0]);
        EXPECT_FLOAT_EQ(v[k].y, kCorners[k][1]);
        EXPECT_FLOAT_EQ(v[k].z, kCorners[k][2]);
        EXPECT_FLOAT_EQ(v[k].u, kCorners[k][3]);
        EXPECT_FLOAT_EQ(v[k].v, kCorners[k][4]);
        // 0.35 x 255 is 89.25, cut to 89, which is 0x59 in each of the three colour bytes.
        EXPECT_EQ(v[k].diffuse, 0xFF595959u) << "0.35 of full brightness";
        EXPECT_EQ(v[k].specular & 0x00FFFFFFu, 0x00336699u) << "the fog colour";
        EXPECT_EQ(v[k].nz, 0.8192f);
    }
    // Without the materials nothing is drawn.
    gObjectManager.m_RiceMaterials = 0;
    gObjectManager.DrawRice();
    EXPECT_EQ(m_World.m_Objects.m_RiceBatches.size(), 3u);
}

TEST_F(ObjectTest, PickingAndFindingObjects) {
    Object& first = Make(41, 10, 10);
    Object& second = Make(41, 14, 10);
    Object& third = Make(41, 18, 10);
    const K_Vector3 origin(0, 0, 50), down(0, 0, -1);
    // The fake reports both as hit and names third first. second is picked because it comes
    // earlier in the manager's list.
    m_World.m_Objects.m_HitByRay = {&third, &second};
    EXPECT_EQ(gObjectManager.PickObject(origin, down), &second) << "the first hit in list order";
    m_World.m_Objects.m_ImagesHaveModels = 0;
    EXPECT_EQ(gObjectManager.PickObject(origin, down), nullptr) << "an image without a model";
    // The sweep index finds a live object by its box (half extents 1 about the position).
    EXPECT_EQ(gObjectManager.FindObjectAt(10.5f, 10.5f), &first);
    // The first boulder covers x from 9 to 11 and the second from 13 to 15, so 12.5 falls in the
    // gap.
    EXPECT_EQ(gObjectManager.FindObjectAt(12.5f, 10.0f), nullptr);
    gObjectManager.DestroyObject(&first);
    EXPECT_EQ(gObjectManager.FindObjectAt(10.5f, 10.5f), nullptr);
}

// A view that shows objects west of x = 10 and counts its questions.
class HalfView : public GridTreeView {
public:
    void BeginVisibilityPass() override {}
    // The sphere is in view but not wholly inside, an answer that leaves the single object still
    // to be asked about.
    int TestSphereInView(const K_Vector3&, float, int* pWhollyInside) override {
        *pWhollyInside = 0;
        return 1;
    }
    int IsOnScreen(WorldObject* pObject) override {
        ++m_Asked;
        return pObject->m_Position.x < 10.0f;
    }
    void MarkVisible(WorldObject*, uint32_t) override {}
    int m_Asked = 0;
};

TEST_F(ObjectTest, OnScreenThroughTheGridTreesView) {
    Object& west = Make(10, 4, 6);
    Object& east = Make(10, 14, 6);
    EXPECT_EQ(west.IsOnScreen(), 0) << "no view: a headless game shows nothing";
    HalfView view;
    gObjectGridTree.SetView(&view);
    EXPECT_EQ(west.IsOnScreen(), 1);
    EXPECT_EQ(east.IsOnScreen(), 0);
    EXPECT_EQ(view.m_Asked, 2);
    // The view is a local and the grid tree is global, so the pointer has to be taken back before
    // the test returns.
    gObjectGridTree.SetView(nullptr);
}

// ---------------------------------------------------------------------------------------------
// kdata record object|state

std::string Quote(const std::string& text) {
    // Keeps a path with spaces together as one shell argument. The text must not contain a single
    // quote itself.
    return "'" + text + "'";
}

// Returns the exit status of the program. Checks of a refusal add 2>&1 to the arguments, so that
// error text is captured in pOutput too.
int Kdata(const std::string& arguments, std::string* pOutput = nullptr) {
    return testing_support::RunCommand(Quote(KDATA_PATH) + " " + arguments, pOutput);
}

TEST_F(ObjectTest, KdataDumpsAndBuildsBothRecordsByteForByte) {
    Object& boulder = Make(41, 4, 6);
    boulder.Push(K_Vector3(0.1f, 0.2f, 0.3f)); // floats that need all nine digits
    boulder.m_CrushMarks = 0x80000005u;
    boulder.m_DisplayRollAngle = std::bit_cast<float>(0x7FC00001u); // a NaN keeps its bits
    const std::vector<uint8_t> saved = SavedObject(boulder, m_Dir);
    uint8_t state[kObjectStateRecordSize];
    boulder.BuildStateRecord(state);
    m_Dir.WriteFile("state.bin", std::string(state, state + kObjectStateRecordSize));

    for (const char* kind : {"object", "state"}) {
        SCOPED_TRACE(kind);
        const std::string file = std::string(kind) == "object" ? "object.bin" : "state.bin";
        const std::string original = m_Dir.ReadFile(file);
        std::string text;
        ASSERT_EQ(
            Kdata(std::string("record dump ") + kind + " " + Quote(m_Dir.Native(file)), &text), 0);
        EXPECT_NE(text.find("CrushMarks 0x80000005"), std::string::npos) << text;
        m_Dir.WriteFile("record.txt", text);
        ASSERT_EQ(Kdata(std::string("record build ") + kind + " " +
                        Quote(m_Dir.Native("record.txt")) + " " + Quote(m_Dir.Native("again.bin"))),
                  0);
        // Each kind goes from bytes to text and back. The comparison is made on bytes, since a NaN
        // does not equal itself.
        EXPECT_EQ(m_Dir.ReadFile("again.bin"), original);
    }
    // The dump of the object record shows the edit a modder makes, and the engine reads it.
    std::string text;
    ASSERT_EQ(Kdata("record dump object " + Quote(m_Dir.Native("object.bin")), &text), 0);
    const size_t at = text.find("WaterLevel 0");
    // A missing field has to stop the test here, because replace throws when given npos.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "WaterLevel 77");
    m_Dir.WriteFile("edited.txt", text);
    ASSERT_EQ(Kdata("record build object " + Quote(m_Dir.Native("edited.txt")) + " " +
                    Quote(m_Dir.Native("edited.bin"))),
              0);
    Object edited;
    K_File in;
    ASSERT_EQ(in.Open(m_Dir.Engine("edited.bin").c_str()), 1);
    ASSERT_EQ(edited.Load(in), 1);
    EXPECT_EQ(edited.m_WaterLevel, 77u);

    // Refusals: a short state record, an object record the engine refuses.
    m_Dir.WriteFile("short.bin", std::string(state, state + 131));
    std::string refusal;
    EXPECT_EQ(Kdata("record dump state " + Quote(m_Dir.Native("short.bin")) + " 2>&1", &refusal),
              1);
    EXPECT_NE(refusal.find("state record is not 132 bytes"), std::string::npos) << refusal;
    // find returns the first match, the object's own version at the start of the record. The
    // root's version, also 100, comes after it and stays as it is.
    const size_t version = text.find("Version 100");
    text.replace(version, 11, "Version 101");
    m_Dir.WriteFile("bad.txt", text);
    EXPECT_EQ(Kdata("record build object " + Quote(m_Dir.Native("bad.txt")) + " " +
                        Quote(m_Dir.Native("bad.bin")) + " 2>&1",
                    &refusal),
              1);
    EXPECT_NE(refusal.find("object version is not 100"), std::string::npos) << refusal;
}

} // namespace object_test
