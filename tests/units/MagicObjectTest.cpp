// Magic objects: the per-player limits, damage in 16.16, abilities stopping, placement near
// buildings, the pool's slot order and the level's placements.
#include "UnitTestWorld.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Refusal.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "world/LevelMap.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <string>
#include <vector>

namespace magic_object_test {

using unit_test_world::UnitWorld;

// Stands in for a MagicAbility: the tests see the state the code under test leaves here.
// m_Released is a count and not a flag, so an ability released twice would show as 2 where a test
// expects 1.
struct FakeAbility {
    int32_t m_Id;
    int m_Active = 0;
    int m_Released = 0;
    // The answer KeepsRunning gives for this ability. Nothing in the recorder sets it, so it stays
    // 0 until a test writes it.
    int m_KeepsRunning = 0;
    K_Vector3 m_Point;
};

// Replaces the ability, building and naming calls of the magic object code. It records what was
// asked, gives fixed answers, and owns each FakeAbility until the fixture ends.
class RecordingMagic : public MagicObjectSeam {
public:
    MagicAbility* CreateOnHolder(int32_t id, int, WorldObject*) override { return Make(id); }
    MagicAbility* CreateAtTransform(int32_t id, int, const K_Vector3& p, const K_Quaternion&) override {
        MagicAbility* pAbility = Make(id);
        // An ability made at a transform gets its point at once; one made on a holder keeps the
        // default point until SetPosition is called.
        Of(pAbility)->m_Point = p;
        return pAbility;
    }
    void SetPosition(MagicAbility* p, const K_Vector3& point) override { Of(p)->m_Point = point; }
    void SetActive(MagicAbility* p, int on) override { Of(p)->m_Active = on; }
    void Release(MagicAbility* p) override { ++Of(p)->m_Released; }
    int KeepsRunning(MagicAbility* p) override { return Of(p)->m_KeepsRunning; }
    // The fake building is a strip along x, with y ignored: 40 is inside, 50 is outside. Tests
    // that place objects at x from 40 up to 50 therefore also go through the free spot search.
    int IsInsideBuilding(float x, float) override { return x >= 40.0f && x < 50.0f; }
    int FindFreeSpot(const K_Vector3& p, float, float radius, K_Vector3& out) override {
        // Succeeds for a radius of exactly 35, so a caller that searched with another radius would
        // fail the placement tests.
        if (!m_SpotFree || radius != 35.0f) return 0;
        // A shift of 12 takes any x of the strip out of it: 40 becomes 52 and 45 becomes 57.
        out = K_Vector3(p.x + 12.0f, p.y, 0.0f);
        return 1;
    }
    void AddNamedObject(const K_String& name, uint32_t handle) override {
        m_Named.push_back(std::string(name.GetNarrow()) + "@" + std::to_string(handle));
    }
    MagicAbility* Make(int32_t id) {
        // Creation order is the index the tests use in m_Made. Each ability has its own
        // allocation, so pointers already handed out stay valid when the vector grows.
        m_Made.push_back(new FakeAbility{id, 0, 0, 0, K_Vector3()});
        return reinterpret_cast<MagicAbility*>(m_Made.back());
    }
    // Valid for pointers that came from Make alone, since the cast undoes the one made there.
    static FakeAbility* Of(MagicAbility* p) { return reinterpret_cast<FakeAbility*>(p); }
    ~RecordingMagic() override {
        // Release just counts, so the memory is freed here and a test can still read an ability
        // after its release.
        for (FakeAbility* p : m_Made) delete p;
    }
    std::vector<FakeAbility*> m_Made;
    std::vector<std::string> m_Named;
    int m_SpotFree = 1;
};

// Kept outside the fixture because the refusal sink is a plain function with no object to write
// to. SetUp empties it so that lines from an earlier test don't count.
std::vector<std::string> sRefusals;
void KeepRefusal(const char* line) { sRefusals.push_back(line); }

// Type 0: targetable, 10 hit points, damage type 0 at 0.5, main ability 50, a destruction
// ability 60; type 1: limit 2 per player, a second ability 52; type 2: not targetable.
class MagicObjectTest : public UnitWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>&) override {
        std::vector<Data_MagicObjects> rows(3);
        for (int32_t id = 0; id < 3; ++id) {
            Data_MagicObjects& r = rows[size_t(id)];
            r = Data_MagicObjects{};
            r.m_Id = id;
            r.m_Model = -1;  // no model
            r.m_HitPoints = 10;  // hit points
            r.m_Targetable = id != 2;
            // Kinds 0 to 5 get 0.5, 1, 1, 1, 2 and 2. The row sets no multiplier for damage type
            // 6, which the damage test expects to pass unscaled.
            r.m_DamageMultiplierKind0 = 0.5f;
            r.m_DamageMultiplierKind1 = r.m_DamageMultiplierKind2 = r.m_DamageMultiplierKind3 = 1.0f;
            r.m_DamageMultiplierKind4 = r.m_DamageMultiplierKind5 = 2.0f;
            // Main abilities are 50, 51 and 52 for types 0, 1 and 2, so a test can tell from the
            // id which row was used.
            r.m_MainAbility = 50 + id;
            r.m_SecondAbility = id == 1 ? 52 : -1;
            // 0 means no limit for the type itself; type 0 can then go up to the general limit of
            // 100 per player.
            r.m_PlayerLimit = id == 1 ? 2 : 0;
            r.m_Effect = -1;
            r.m_DeathAbility = id == 0 ? 60 : -1;
        }
        rows[1].m_SightRadius = 8; // sight radius
        writer.SetTableRows(kDat_MagicObjects, rows);
    }
    void SetUp() override {
        UnitWorld::SetUp();
        // Made ready before any object exists, because a created object is entered in this index.
        ASSERT_EQ(gSweepIndexes[kSweepMagicObjects].Init(100.0f, 100.0f, 8.0f, kMagicObjectPoolSize,
                                                          kMagicObjectPoolSize), 1);
        magic_object_globals::BuildMagicObjectManager();
        ASSERT_EQ(gMagicObjectManager.Init(), 1);
        // The global points into the fixture, so TearDown has to reset it before m_Magic goes
        // away.
        gpMagicObjectSeam = &m_Magic;
        sRefusals.clear();
        K_SetRefusalSink(KeepRefusal);
    }
    void TearDown() override {
        K_SetRefusalSink(nullptr);
        // Shut down while the seam still points to m_Magic, so calls made on the way out reach the
        // recorder and not a dead pointer.
        gMagicObjectManager.Shutdown();
        magic_object_globals::DestroyMagicObjectManager();
        ResetMagicObjectSeam();
        UnitWorld::TearDown();
    }
    // Returns null when the manager refuses. A handle of -1 takes the next slot from the free
    // list; any other value asks for the slot in that handle.
    MagicObject* Make(int32_t type, int player, float x = 10.0f, int32_t handle = -1) {
        K_Quaternion identity;
        return gMagicObjectManager.CreateMagicObject(type, player, identity, K_Vector3(x, 20.0f, 0.0f), handle);
    }
    // Lists slots from head to tail, so comparisons check the order of the list as well as its
    // content.
    static std::vector<uint32_t> Slots(K_List<MagicObject*>& list) {
        std::vector<uint32_t> slots;
        for (auto* p = list.GetHeadNode(); p; p = p->m_pNext) slots.push_back(GetHandleSlot(p->m_Data->GetHandle()));
        return slots;
    }
    RecordingMagic m_Magic;
};

TEST_F(MagicObjectTest, SetupPlacesTheObjectAndStartsItsAbilities) {
    MagicObject* p = Make(1, 3, 30.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetKind(), uint32_t(kObjectKindMagicObject));
    EXPECT_EQ(p->IsDestroyed(), 0);
    // Hit points are held in 16.16: the row's 10 becomes 655360.
    EXPECT_EQ(p->m_HitPoints, 10 << 16);
    EXPECT_EQ(p->m_Position.z, 3.0f); // on the ground, which rises with x
    EXPECT_EQ(p->m_SightRadius, 8.0f);
    EXPECT_TRUE(p->IsInSweepIndex());
    EXPECT_EQ(GetLiveMagicObject(p->GetHandle(), 0), p);
    ASSERT_EQ(m_Magic.m_Made.size(), 2u);
    EXPECT_EQ(m_Magic.m_Made[0]->m_Id, 51); // the main ability
    EXPECT_EQ(m_Magic.m_Made[0]->m_Active, 1);
    EXPECT_EQ(m_Magic.m_Made[0]->m_Point.x, 30.0f);
    EXPECT_EQ(m_Magic.m_Made[1]->m_Id, 52);
    EXPECT_EQ(m_Magic.m_Made[1]->m_Active, 1);
}

// The fog of war walks each player's magic objects (its sight) through the units seam, in the
// player's list order.
TEST_F(MagicObjectTest, TheFogWalksEachPlayersObjectsThroughTheUnitsSeam) {
    MagicObject* pA = Make(0, 1, 10.0f);
    MagicObject* pOther = Make(0, 2, 20.0f);
    MagicObject* pB = Make(0, 1, 30.0f);
    MagicObject* pC = Make(0, 1, 40.0f);
    ASSERT_TRUE(pA && pOther && pB && pC);
    // Removing the middle one of player 1's three objects checks that the walk joins up across the
    // gap, giving pA and then pC.
    gMagicObjectManager.RemoveMagicObject(pB);
    UnitSeam& seam = GetUnitSeam();
    auto walk = [&](int player) {
        std::vector<SightObject*> walked;
        // Starts at a value that is not a beginning, so the walk works only if the first call sets
        // the cursor itself.
        int cursor = 7;
        for (SightObject* p = seam.GetFirstPlayerMagicObject(player, cursor); p;
             p = seam.GetNextPlayerMagicObject(player, cursor))
            walked.push_back(p);
        EXPECT_EQ(seam.GetNextPlayerMagicObject(player, cursor), nullptr); // stays at the end
        return walked;
    };
    EXPECT_EQ(walk(1), (std::vector<SightObject*>{pA, pC}));
    EXPECT_EQ(walk(2), (std::vector<SightObject*>{pOther}));
    // Player 0 is valid but holds nothing; -1 and 10 lie outside the ten players. All three must
    // give an empty walk.
    EXPECT_TRUE(walk(0).empty());
    EXPECT_TRUE(walk(-1).empty());
    EXPECT_TRUE(walk(10).empty());
}

TEST_F(MagicObjectTest, PerPlayerLimits) {
    // The remainder keeps x between 1 and 90, on the map, whatever the count; i = 90 starts again
    // at 1.
    for (int i = 0; i < 99; ++i) ASSERT_NE(Make(0, 4, float(i % 90) + 1.0f), nullptr);
    EXPECT_EQ(gMagicObjectManager.CanCreate(4, 0), 1); // 99 held
    ASSERT_NE(Make(0, 4), nullptr);
    EXPECT_EQ(gMagicObjectManager.CanCreate(4, 0), 0); // 100 held
    EXPECT_EQ(Make(0, 4), nullptr);
    EXPECT_EQ(gMagicObjectManager.GetPlayerCount(4), 100u);
    // A type's own limit: the third of type 1 is refused, other types are not.
    EXPECT_NE(Make(1, 5), nullptr);
    EXPECT_NE(Make(1, 5), nullptr);
    EXPECT_EQ(Make(1, 5), nullptr);
    EXPECT_NE(Make(0, 5), nullptr);
    // The type limit is counted per player: player 5 is full for type 1 while player 6 can still
    // create one.
    EXPECT_NE(Make(1, 6), nullptr);
    // No row, no player.
    EXPECT_EQ(Make(7, 5), nullptr);
    EXPECT_EQ(Make(0, 10), nullptr);
    EXPECT_EQ(Make(0, -1), nullptr);
}

struct DamageCase {
    const char* m_Name;
    int32_t m_Type;
    int32_t m_Amount; // 16.16
    int32_t m_DamageType;
    int m_Halve;
    int32_t m_HitPointsAfter;
};

TEST_F(MagicObjectTest, DamageInFixedPoint) {
    // Worked in whole points: 10 at 0.5 is 5, halved 2.5, leaving 7.5; 3 unscaled leaves 7; 3
    // doubled leaves 4. The last case leaves one raw unit, 1/65536 of a point, and the object must
    // survive on it.
    const DamageCase kCases[] = {
        {"10.0 at 0.5, halved", 0, 10 << 16, 0, 1, (10 << 16) - 0x28000},  // 2.5
        {"damage type 6 unscaled", 0, 3 << 16, 6, 0, 7 << 16},
        {"damage type 4 doubled", 0, 3 << 16, 4, 0, 4 << 16},
        {"not targetable", 2, 3 << 16, 1, 0, 10 << 16},
        {"just short of destruction", 0, (10 << 16) - 1, 1, 0, 1},
    };
    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.m_Name);
        MagicObject* p = Make(c.m_Type, 0);
        ASSERT_NE(p, nullptr);
        p->TakeDamage(c.m_Amount, c.m_DamageType, c.m_Halve);
        EXPECT_EQ(p->m_HitPoints, c.m_HitPointsAfter);
        EXPECT_EQ(p->IsDestroyed(), 0);
        // Each case starts from a new object with full hit points, and removing it keeps the cases
        // independent.
        gMagicObjectManager.RemoveMagicObject(p);
    }
}

TEST_F(MagicObjectTest, DestroyedByDamageLeavesItsAbilityAndItsSlot) {
    MagicObject* p = Make(0, 2, 25.0f);
    // Read before the damage so the same handle can be looked up afterwards and shown to find
    // nothing.
    const uint32_t handle = p->GetHandle();
    // Exactly 10.0 at a multiplier of 1 brings the hit points to zero, which is enough to destroy.
    // The removal happens within this call, with no UpdateAll needed.
    p->TakeDamage(10 << 16, 1, 0);
    EXPECT_EQ(p->IsDestroyed(), 1);
    EXPECT_EQ(GetLiveMagicObject(handle, 0), nullptr);
    EXPECT_EQ(gMagicObjectManager.GetActiveList().GetCount(), 0u);
    EXPECT_EQ(gMagicObjectManager.GetPlayerCount(2), 0u);
    // Type 0 has no second ability, so index 1 is the one made on destruction.
    ASSERT_EQ(m_Magic.m_Made.size(), 2u);
    EXPECT_EQ(m_Magic.m_Made[0]->m_Released, 1);             // the main ability
    EXPECT_EQ(m_Magic.m_Made[1]->m_Id, 60);                  // the destruction ability
    EXPECT_EQ(m_Magic.m_Made[1]->m_Active, 1);
    EXPECT_EQ(m_Magic.m_Made[1]->m_Point.x, 25.0f);
}

TEST_F(MagicObjectTest, TheSecondAbilityKeepsTheObject) {
    MagicObject* p = Make(1, 0);
    FakeAbility* pMain = m_Magic.m_Made[0];
    FakeAbility* pSecond = m_Magic.m_Made[1];
    pSecond->m_KeepsRunning = 1;
    // The main ability stops while the second reports that it still runs, so the object lives on
    // and keeps its main ability unreleased.
    p->OnAbilityStopped(p->m_pMainAbility);
    EXPECT_EQ(p->IsDestroyed(), 0);
    EXPECT_EQ(pMain->m_Released, 0);
    // m_KeepsRunning is still 1 here, yet the stop of the second ability ends the object and
    // releases both, once each.
    p->OnAbilityStopped(p->m_pSecondAbility);
    EXPECT_EQ(p->IsDestroyed(), 1);
    EXPECT_EQ(pMain->m_Released, 1);
    EXPECT_EQ(pSecond->m_Released, 1);
    EXPECT_EQ(gMagicObjectManager.GetActiveList().GetCount(), 0u);
}

TEST_F(MagicObjectTest, PlacedInsideABuilding) {
    MagicObject* p = Make(0, 0, 45.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Position.x, 57.0f); // the free spot the search gave
    m_Magic.m_SpotFree = 0;
    const size_t free = gMagicObjectManager.GetFreeList().GetCount();
    EXPECT_EQ(Make(0, 0, 45.0f), nullptr);
    // A refused placement must not use up a slot, so the free list is as long as before the
    // attempt.
    EXPECT_EQ(gMagicObjectManager.GetFreeList().GetCount(), free);
    EXPECT_EQ(gMagicObjectManager.GetActiveList().GetCount(), 1u);
}

TEST_F(MagicObjectTest, SlotsReusedInFreeListOrderAndRebuiltByReset) {
    MagicObject* p[4];
    for (int i = 0; i < 4; ++i) p[i] = Make(0, 0, 10.0f + float(i));
    // The four objects hold slots 0 to 3. Removing 2 and then 0 fixes the order expected at the
    // tail, and the repeated removal must not add 0 a second time.
    gMagicObjectManager.RemoveMagicObject(p[2]);
    gMagicObjectManager.RemoveMagicObject(p[0]);
    gMagicObjectManager.RemoveMagicObject(p[0]); // not active: nothing
    // Freed slots go to the back: the next objects take 4, 5, ... before 2 and 0.
    EXPECT_EQ(GetHandleSlot(Make(0, 1)->GetHandle()), 4u);
    std::vector<uint32_t> tail = Slots(gMagicObjectManager.GetFreeList());
    EXPECT_EQ(std::vector<uint32_t>(tail.end() - 2, tail.end()), (std::vector<uint32_t>{2, 0}));
    // A loading handle takes its own slot when free, never a busy one or one past the pool.
    EXPECT_EQ(GetHandleSlot(Make(0, 1, 30.0f, 0x4000 | 2)->GetHandle()), 2u);
    // Slot 3 is still held by p[3], so the request is refused rather than moved to another slot.
    EXPECT_EQ(Make(0, 1, 30.0f, 3), nullptr);
    EXPECT_EQ(Make(0, 1, 30.0f, 800), nullptr);
    gMagicObjectManager.Reset();
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < kMagicObjectPoolSize; ++i) expected.push_back(i);
    // Reset puts the slots back in ascending order from 0, whatever order the removals had left.
    EXPECT_EQ(Slots(gMagicObjectManager.GetFreeList()), expected);
    EXPECT_EQ(gMagicObjectManager.GetActiveList().GetCount(), 0u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(gMagicObjectManager.GetPlayerCount(i), 0u);
}

TEST_F(MagicObjectTest, RemovingAPlayersObjectsTakesThemOffTheActiveList) {
    Make(0, 1);
    Make(0, 2);
    Make(0, 1);
    gMagicObjectManager.RemovePlayerMagicObjects(1);
    EXPECT_EQ(gMagicObjectManager.GetPlayerCount(1), 0u);
    // The three objects took slots 0, 1 and 2 in turn, and slot 1 belongs to player 2.
    EXPECT_EQ(Slots(gMagicObjectManager.GetActiveList()), (std::vector<uint32_t>{1}));
    EXPECT_EQ(gMagicObjectManager.GetFreeList().GetCount(), kMagicObjectPoolSize - 1);
    gMagicObjectManager.RemoveAllPlayerMagicObjects();
    EXPECT_EQ(gMagicObjectManager.GetActiveList().GetCount(), 0u);
}

TEST_F(MagicObjectTest, TheTurnRemovesDestroyedObjects) {
    MagicObject* p = Make(0, 1);
    Make(0, 1);
    // Set directly, bypassing damage, so the object is still on the active list when UpdateAll
    // comes to clear it.
    p->m_Destroyed = 1;
    gMagicObjectManager.UpdateAll(100);
    EXPECT_EQ(Slots(gMagicObjectManager.GetActiveList()), (std::vector<uint32_t>{1}));
}

TEST_F(MagicObjectTest, LevelPlacementsAreCheckedAndReleased) {
    LevelMap level;
    MagicPlacementRecord* pRecords = level.m_MagicObjects.Allocate(5);
    // Of the five records the first is good. The others have a type without a row, a player past
    // 9, a type of -1 and, set below, a position that is not a number.
    const int32_t kTypes[] = {0, 9, 1, -1, 0};
    const uint32_t kPlayers[] = {3, 3, 12, 3, 4};
    for (int i = 0; i < 5; ++i) {
        pRecords[i].m_Type = kTypes[i];
        pRecords[i].m_Player = kPlayers[i];
        pRecords[i].m_Position = K_Vector3(-5.0f, 150.0f, 0.0f); // off the map
        pRecords[i].m_NameIndex = 99;                             // no name
    }
    // Written after the loop, which would otherwise overwrite it.
    pRecords[4].m_Position.x = NAN;
    gMagicObjectManager.CreateLevelMagicObjects(level);
    // The records are given up once the objects are created, including those that were refused.
    EXPECT_EQ(level.m_MagicObjects.m_Count, 0u);
    ASSERT_EQ(gMagicObjectManager.GetActiveList().GetCount(), 1u);
    MagicObject* p = gMagicObjectManager.GetActiveList().GetHeadNode()->m_Data;
    EXPECT_EQ(p->GetPlayer(), 3);
    // Positions off the map are pulled just inside its edges: x from -5 to 0.01 and y from 150 to
    // 99.99.
    EXPECT_FLOAT_EQ(p->m_Position.x, 0.01f);
    EXPECT_FLOAT_EQ(p->m_Position.y, 99.99f);
    EXPECT_TRUE(m_Magic.m_Named.empty());
    // Three lines for four unusable records: the type of -1 is passed over silently. The lines
    // come in record order.
    ASSERT_EQ(sRefusals.size(), 3u);
    EXPECT_NE(sRefusals[0].find("type without a row"), std::string::npos);
    EXPECT_NE(sRefusals[0].find("60"), std::string::npos);
    EXPECT_NE(sRefusals[1].find("player outside 0..9"), std::string::npos);
    EXPECT_NE(sRefusals[2].find("not finite"), std::string::npos);
}

} // namespace magic_object_test
