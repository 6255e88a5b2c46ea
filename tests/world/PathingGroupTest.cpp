// Pathing groups (forming by chains of neighbours, dissolving, speeds, members dropping out, the
// pool of 500) and the three steering vectors, on fake units in their own sweep indexes.
#include "PathingGroupFakes.h"
#include "world/Path.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using pathing_fakes::FakePathingScene;
using pathing_fakes::FakeThing;

// The scene is a member, so it is installed before SetUp starts the manager and is still there
// when TearDown shuts the manager down.
class PathingGroupTest : public ::testing::Test {
protected:
    void SetUp() override { gPathingGroupManager.Init(); }
    void TearDown() override { gPathingGroupManager.Shutdown(); }

    // Units in a row at y = 100, selected in that order and ordered to move far away.
    std::vector<FakeThing*> Row(const std::vector<float>& xs) {
        // Each call adds new units and replaces the selection, but units of earlier calls stay in
        // the scene. The move order type is what keeps a group alive at Update.
        std::vector<FakeThing*> units;
        for (float x : xs) {
            FakeThing* p = m_Scene.AddUnit(x, 100.0f);
            p->m_OrderType = kMoveOrderType;
            p->m_TypeSpeed = 2.0f;
            units.push_back(p);
        }
        m_Scene.Select(units);
        return units;
    }
    // A unit holds a reference whose m_Data is the group, not the group itself; a null reference
    // means ungrouped. Do not call this on a unit with a made-up reference, since it reads through
    // the pointer.
    PathingGroup* GroupOf(FakeThing* p) {
        return p->m_Fields.m_GroupReference ? p->m_Fields.m_GroupReference->m_Data : nullptr;
    }

    FakePathingScene m_Scene;
};

// Each case forms the groups and then runs one Update, because a lone unit loses its group only
// there. In the third case the gaps are 15, 85 and 10, which gives two groups of two.
TEST_F(PathingGroupTest, UnitsWithin15OfANeighbourFormOneGroup) {
    struct Case {
        std::vector<float> xs;
        uint32_t groupsAfterUpdate;
        uint32_t members; // of the first unit's group after the update (0: none)
    };
    const Case cases[] = {
        {{0, 12, 24}, 1, 3},       // a chain: 0-24 are 24 apart but each is 12 from the next
        {{0, 16, 32}, 0, 0},       // singles, back to the pool at the next update
        {{0, 15, 100, 110}, 2, 2}, // 15 is still within; two chains
    };
    for (const Case& c : cases) {
        // Begins the case with a full pool. Units of the earlier cases are still in the scene, at
        // 0, 12 and 24 for the second case, so its result of no groups also needs chains to ignore
        // units that are not selected.
        gPathingGroupManager.Init();
        std::vector<FakeThing*> units = Row(c.xs);
        // The target lies far beyond the row, so the group is not dissolved at once for being
        // ordered inside its own spread.
        gPathingGroupManager.FormGroups(0, 0, 1000.0f, 1000.0f);
        gPathingGroupManager.Update();
        EXPECT_EQ(gPathingGroupManager.GetActiveCount(), c.groupsAfterUpdate) << c.xs[1];
        // A group is either free or active, so the two counts must add up to the pool size
        // whatever was formed or cleared.
        EXPECT_EQ(gPathingGroupManager.GetFreeCount() + gPathingGroupManager.GetActiveCount(),
                  kPathingGroupPoolSize);
        PathingGroup* pGroup = GroupOf(units[0]);
        EXPECT_EQ(pGroup ? pGroup->m_Members.GetCount() : 0u, c.members) << c.xs[1];
    }
}

// The centroid is the mean of the positions, (0 + 12 + 24) / 3 = 12, and an offset is position
// minus centroid, so the first unit gets 0 - 12 = -12. All of this is set by FormGroups alone,
// without an Update.
TEST_F(PathingGroupTest, FormationOffsetsAreFromTheCentroid) {
    std::vector<FakeThing*> units = Row({0, 12, 24});
    gPathingGroupManager.FormGroups(0, 0, 1000.0f, 1000.0f);
    PathingGroup* pGroup = GroupOf(units[0]);
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->m_Centroid, K_Vector3(12.0f, 100.0f, 0.0f));
    EXPECT_EQ(units[0]->m_Fields.m_FormationOffset, K_Vector3(-12.0f, 0.0f, 0.0f));
    EXPECT_EQ(units[2]->m_Fields.m_PositionAtFormation, K_Vector3(24.0f, 100.0f, 0.0f));
    // Members are added at the head, so the last one reached comes first.
    EXPECT_EQ(pGroup->m_Members.GetHeadNode()->m_Data, units[2]->GetHandle());
}

// The target at x = 13 is 1 from the centroid at 12, while the outer members are 12 from it.
// References and offsets are checked before Update to show that FormGroups itself released the
// members.
TEST_F(PathingGroupTest, AGroupOrderedInsideItsOwnSpreadDissolvesAtOnce) {
    std::vector<FakeThing*> units = Row({0, 12, 24});
    gPathingGroupManager.FormGroups(0, 0, 13.0f, 100.0f);
    for (FakeThing* p : units) {
        EXPECT_EQ(p->m_Fields.m_GroupReference, nullptr);
        EXPECT_EQ(p->m_Fields.m_FormationOffset, K_Vector3());
    }
    gPathingGroupManager.Update();
    EXPECT_EQ(gPathingGroupManager.GetActiveCount(), 0u);
}

// A member that stops while another still moves stays in the group, hence the count of 2 after the
// first Update. Only when none has a move order is the group cleared, and then both units lose
// their reference.
TEST_F(PathingGroupTest, AGroupIsClearedOnceItsLastMovingMemberStops) {
    std::vector<FakeThing*> units = Row({0, 12});
    gPathingGroupManager.FormGroups(0, 0, 1000.0f, 1000.0f);
    units[0]->m_OrderType = -1;
    gPathingGroupManager.Update();
    ASSERT_EQ(gPathingGroupManager.GetActiveCount(), 1u); // one still moves
    PathingGroup* pGroup = GroupOf(units[1]);
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->m_Members.GetCount(), 2u);
    units[1]->m_OrderType = -1;
    gPathingGroupManager.Update();
    EXPECT_EQ(gPathingGroupManager.GetActiveCount(), 0u);
    EXPECT_EQ(units[0]->m_Fields.m_GroupReference, nullptr);
    EXPECT_EQ(units[1]->m_Fields.m_GroupReference, nullptr);
}

// Units 1 to 5 each leave for a different reason, so 7 - 5 = 2 remain. These two stand at 0 and
// 30, twice the joining distance apart, and still share the group: distance matters when forming,
// not afterwards.
TEST_F(PathingGroupTest, DeadWoundedSlowAndReassignedMembersDropOutAtTheNextUpdate) {
    std::vector<FakeThing*> units = Row({0, 5, 10, 15, 20, 25, 30});
    gPathingGroupManager.FormGroups(0, 0, 1000.0f, 1000.0f);
    PathingGroup* pGroup = GroupOf(units[0]);
    ASSERT_NE(pGroup, nullptr);
    ASSERT_EQ(pGroup->m_Members.GetCount(), 7u);
    // Only the address matters: it must be non-null and differ from the group's own reference. It
    // does not point to a real reference, so GroupOf must not be used on unit 2.
    PathingGroupRef other = reinterpret_cast<PathingGroupRef>(&units[0]->m_Fields); // any other
    units[1]->m_Dead = 1;
    units[2]->m_Fields.m_GroupReference = other;
    units[3]->m_BadlyWounded = 1;
    units[4]->m_Motion.m_Parameters[2] = 0.75f; // below 0.8
    // The group keeps handles, not pointers, so from here on this member can no longer be looked
    // up.
    m_Scene.Remove(units[5]);
    gPathingGroupManager.Update();
    EXPECT_EQ(pGroup->m_Members.GetCount(), 2u);
    EXPECT_EQ(units[1]->m_Fields.m_GroupReference, nullptr);
    EXPECT_EQ(units[2]->m_Fields.m_GroupReference, other); // not this group's to clear
    EXPECT_EQ(units[3]->m_Fields.m_GroupReference, nullptr);
    EXPECT_EQ(units[4]->m_Fields.m_GroupReference, nullptr);
    EXPECT_EQ(GroupOf(units[6]), pGroup);
}

// Every unit has type speed 2 while the group forms and gets the case's speed only afterwards, so
// the expected value must come from the Update.
TEST_F(PathingGroupTest, TheGroupMovesAtItsSlowestMembersSpeed) {
    struct Case {
        float typeSpeeds[3];
        int orderSpeedMember; // -1: none has a speed in its move order
        float moveSpeed;
        int groupSpeedFlagMember; // -1: none
        float expected;
    };
    // In the third case the order speed of 5 is faster than the 2 of unit 1 and so changes
    // nothing. In the last one the walk meets 4 first, skips the 2 of the flagged unit 1 because a
    // speed is already known, and ends at 3.
    const Case cases[] = {
        {{3.0f, 2.0f, 4.0f}, -1, 0.0f, -1, 2.0f},
        {{3.0f, 2.0f, 4.0f}, 2, 1.5f, -1, 1.5f}, // the order's own speed counts
        {{3.0f, 2.0f, 4.0f}, 2, 5.0f, -1, 2.0f},
        // With its group-speed flag set a member's type speed counts only while no other did.
        {{3.0f, 2.0f, 4.0f}, -1, 0.0f, 1, 3.0f},
    };
    for (const Case& c : cases) {
        gPathingGroupManager.Init();
        std::vector<FakeThing*> units = Row({0, 10, 20});
        gPathingGroupManager.FormGroups(0, 0, 1000.0f, 1000.0f);
        // Members are walked newest first: units 2, 1, 0.
        for (int i = 0; i < 3; ++i) units[size_t(i)]->m_TypeSpeed = c.typeSpeeds[i];
        if (c.orderSpeedMember >= 0) {
            units[size_t(c.orderSpeedMember)]->m_MoveOrderSpeed = 1;
            units[size_t(c.orderSpeedMember)]->m_MoveSpeed = c.moveSpeed;
        }
        if (c.groupSpeedFlagMember >= 0)
            units[size_t(c.groupSpeedFlagMember)]->m_Fields.m_GroupSpeed = 1;
        gPathingGroupManager.Update();
        PathingGroup* pGroup = GroupOf(units[0]);
        ASSERT_NE(pGroup, nullptr);
        EXPECT_EQ(pGroup->m_Speed, c.expected) << c.expected;
    }
}

// Members are added directly, without selection, order or FormGroups. The count of 2 is the rider
// and its horse, which is found through the rider's mount; the wounded unit and the null add
// nothing.
TEST_F(PathingGroupTest, ARiderBringsItsHorseAndAWoundedUnitIsNotAdded) {
    FakeThing* pRider = m_Scene.AddUnit(0.0f, 0.0f);
    FakeThing* pHorse = m_Scene.AddUnit(0.0f, 0.0f);
    FakeThing* pWounded = m_Scene.AddUnit(1.0f, 0.0f);
    pRider->m_pMount = pHorse;
    pWounded->m_BadlyWounded = 1;
    PathingGroup* pGroup = gPathingGroupManager.TakeGroup();
    ASSERT_NE(pGroup, nullptr);
    pGroup->AddMember(pRider);
    pGroup->AddMember(pWounded);
    pGroup->AddMember(nullptr);
    EXPECT_EQ(pGroup->m_Members.GetCount(), 2u);
    EXPECT_EQ(pHorse->m_Fields.m_GroupReference, pGroup->m_GroupReference);
    EXPECT_EQ(pWounded->m_Fields.m_GroupReference, nullptr);
}

// The loop takes one group fewer than the pool holds. The gap of 190 between 10 and 200 makes two
// chains, and with the pool empty the second chain's units keep a null reference.
TEST_F(PathingGroupTest, The501stGroupIsNoneAndFormingStops) {
    for (uint32_t i = 0; i + 1 < kPathingGroupPoolSize; ++i)
        ASSERT_NE(gPathingGroupManager.TakeGroup(), nullptr) << i;
    // One group left: the first chain gets it, the second is not grouped.
    std::vector<FakeThing*> units = Row({0, 10, 200, 210});
    gPathingGroupManager.FormGroups(0, 0, 1000.0f, 1000.0f);
    EXPECT_NE(units[0]->m_Fields.m_GroupReference, nullptr);
    EXPECT_EQ(units[2]->m_Fields.m_GroupReference, nullptr);
    EXPECT_EQ(units[3]->m_Fields.m_GroupReference, nullptr);
    EXPECT_EQ(gPathingGroupManager.TakeGroup(), nullptr);
    EXPECT_EQ(gPathingGroupManager.GetFreeCount(), 0u);
}

// Taking index 10 a second time gives null because the group is already active.
TEST_F(PathingGroupTest, GroupsAreTakenByIndexAndFoundByReferenceOnlyWhileActive) {
    // The pool is built onto the free head in index order, so the last index comes out first.
    PathingGroup* pFirst = gPathingGroupManager.TakeGroup();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->m_PoolIndex, int(kPathingGroupPoolSize - 1));
    PathingGroup* pTen = gPathingGroupManager.TakeGroupByIndex(10);
    ASSERT_NE(pTen, nullptr);
    EXPECT_EQ(pTen->m_PoolIndex, 10);
    EXPECT_EQ(gPathingGroupManager.TakeGroupByIndex(10), nullptr);
    // Below the range, just past its end, and a valid index whose group is still free: all three
    // must give null.
    const int bad[] = {-1, int(kPathingGroupPoolSize), 11};
    for (int index : bad)
        EXPECT_EQ(gPathingGroupManager.FindGroupReference(index), nullptr) << index;
    EXPECT_EQ(gPathingGroupManager.FindGroupReference(10), pTen->m_GroupReference);
    EXPECT_EQ(gPathingGroupManager.TakeGroupByIndex(-1), nullptr);
    EXPECT_EQ(gPathingGroupManager.TakeGroupByIndex(int(kPathingGroupPoolSize)), nullptr);
}

// --- steering

class SteeringTest : public ::testing::Test {
protected:
    // The mover at (10, 10) heading for (20, 10) at one unit per turn, maximum speed 2.5.
    void SetUp() override {
        // Velocity and speed are set by hand because AddUnit leaves the motion without them.
        // Heading along +x makes left +y and right -y in the expected detours.
        m_pUnit = m_Scene.AddUnit(10.0f, 10.0f, 1.0f);
        m_pUnit->m_Motion.m_Velocity = K_Vector3(1.0f, 0.0f, 0.0f);
        m_pUnit->m_Motion.m_Speed = 1.0f;
    }
    // The first point is the waypoint, the second the final destination. The output starts as (9,
    // 9, 9), so a call that leaves it unwritten cannot pass for a zero result.
    K_Vector3 Avoid() {
        SetAvoidContext(m_pUnit, K_Vector3(20.0f, 10.0f, 0.0f), K_Vector3(40.0f, 10.0f, 0.0f));
        K_Vector3 out(9.0f, 9.0f, 9.0f);
        SteeringAvoid(out);
        return out;
    }
    // The direction (x, y) with the given length, as for a detour cut to the speed limit. Both
    // parts must not be zero, since it divides by their length.
    static K_Vector3 Scaled(float x, float y, float length) {
        const float k = length / std::sqrt(x * x + y * y);
        return K_Vector3(x * k, y * k, 0.0f);
    }
    static void ExpectNear(const K_Vector3& a, const K_Vector3& b) {
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.y, b.y, 1e-5f);
        EXPECT_NEAR(a.z, b.z, 1e-5f);
    }

    FakePathingScene m_Scene;
    FakeThing* m_pUnit = nullptr;
};

// The target is straight up in y, so the result is (0, 1) times 2.5. The current velocity (1, 0)
// is not subtracted here, unlike in the avoidance result. A target at the unit's own position has
// no direction and must give zero, overwriting the earlier output.
TEST_F(SteeringTest, SeekHeadsForTheTargetAtFullSpeed) {
    SetSeekContext(m_pUnit, K_Vector3(10.0f, 30.0f, 0.0f));
    K_Vector3 out;
    SteeringSeek(out);
    EXPECT_EQ(out, K_Vector3(0.0f, 2.5f, 0.0f));
    SetSeekContext(m_pUnit, K_Vector3(10.0f, 10.0f, 0.0f));
    SteeringSeek(out);
    EXPECT_EQ(out, K_Vector3());
}

// The waypoint at (30, 10) makes the path run along +x from the unit, and each case puts the
// formation point 5 away at an angle to it. The cases place the limit between 70 and 75.5 degrees;
// -70 shows that the side does not matter.
TEST_F(SteeringTest, AFormationPointFarOffThePathIsIgnored) {
    ASSERT_EQ(InitPathPool(256.0f, 256.0f), 1);
    Path* pPath = TakePathByIndex(0);
    ASSERT_NE(pPath, nullptr);
    ASSERT_NE(pPath->PushWaypoint(K_Vector3(30.0f, 10.0f, 0.0f)), nullptr);
    m_pUnit->m_pPath = pPath;
    struct Case {
        float degrees;
        int follows;
    };
    const Case cases[] = {{80.0f, 0}, {70.0f, 1}, {-70.0f, 1}, {75.5f, 0}, {180.0f, 0}};
    for (const Case& c : cases) {
        const double rad = c.degrees * 3.14159265358979 / 180.0;
        const K_Vector3 point(10.0f + 5.0f * float(std::cos(rad)),
                              10.0f + 5.0f * float(std::sin(rad)), 0.0f);
        m_pUnit->m_Fields.m_FormationPoint = point;
        // Set to the opposite of the expected answer, so the test fails if the call does not write
        // the flag.
        m_pUnit->m_Fields.m_FollowFormationPoint = 1 - c.follows;
        K_Vector3 target(1.0f, 2.0f, 3.0f);
        SetFormationContext(m_pUnit);
        PreferFormationPoint(target);
        // Here the flag was preset to 1, and staying at 1 is the expected result, so the common
        // check below would be wrong for this case.
        if (c.degrees == 180.0f) {
            // Straight opposite: k = -1 changes nothing, not even the flag.
            EXPECT_EQ(m_pUnit->m_Fields.m_FollowFormationPoint, 1);
            continue;
        }
        EXPECT_EQ(m_pUnit->m_Fields.m_FollowFormationPoint, c.follows) << c.degrees;
        EXPECT_EQ(target, c.follows ? point : K_Vector3(1.0f, 2.0f, 3.0f)) << c.degrees;
    }
    ShutdownPathPool();
}

// The radii add up to R = 2. The raw detour (2, 2) is about 2.83 long and is cut to 2.5, giving
// about (1.768, 1.768).
TEST_F(SteeringTest, AnObstacleDeadAheadIsPassedOnTheLeftWhateverTheWaypointsDistance) {
    FakeThing* pObstacle = m_Scene.AddUnit(12.0f, 10.0f, 1.0f);
    (void)pObstacle;
    const K_Vector3 out = Avoid();
    // side = t turned +90 degrees, scaled to R = 2: detour (2, 2), then limited to 2.5.
    const K_Vector3 detour = Scaled(2.0f, 2.0f, 2.5f);
    ExpectNear(GetRememberedDetour(), detour);
    // The output is a change of velocity: the remembered detour minus the current (1, 0), about
    // (0.768, 1.768).
    ExpectNear(out, detour - K_Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_pUnit->m_Fields.m_InAvoidance, 1);
}

// Each obstacle fails a different test. The first is 2.5 off the line while the radii add up to
// only 2; the second has x = 8, behind the mover at 10; the others are dead ahead but excused by
// what they are.
TEST_F(SteeringTest, NothingToAvoidGivesZeroAndClearsTheFlag) {
    struct Case {
        const char* what;
        float x, y;
        int kind; // 0 unit, 1 object not blocking, 2 unit of the own group, 3 mount of the pair
    };
    const Case cases[] = {
        {"clear of the line", 12.0f, 12.5f, 0},   {"behind", 8.0f, 10.0f, 0},
        {"does not block", 12.0f, 10.0f, 1},      {"own group", 12.0f, 10.0f, 2},
        {"mount moving as one", 12.0f, 10.0f, 3},
    };
    for (const Case& c : cases) {
        // A new scene per case keeps earlier obstacles out and takes over the global seam, so the
        // fixture's own scene plays no part here.
        FakePathingScene scene;
        FakeThing* pUnit = scene.AddUnit(10.0f, 10.0f, 1.0f);
        pUnit->m_Motion.m_Velocity = K_Vector3(1.0f, 0.0f, 0.0f);
        pUnit->m_Motion.m_Speed = 1.0f;
        // Set beforehand, so that the 0 checked below proves the flag was cleared.
        pUnit->m_Fields.m_InAvoidance = 1;
        if (c.kind == 1) {
            scene.AddObject(c.x, c.y, 1.0f, 1.0f, 0);
        } else {
            FakeThing* pOther = scene.AddUnit(c.x, c.y, 1.0f);
            if (c.kind == 2) {
                // Membership is judged by equal references, so an address shared by both units is
                // enough and no real group is needed.
                PathingGroupRef ref = reinterpret_cast<PathingGroupRef>(&pUnit->m_Fields);
                pUnit->m_Fields.m_GroupReference = ref;
                pOther->m_Fields.m_GroupReference = ref;
            }
            if (c.kind == 3) {
                pUnit->m_pMount = pOther;
                pUnit->m_MovesAsPair = 1;
            }
        }
        SetAvoidContext(pUnit, K_Vector3(20.0f, 10.0f, 0.0f), K_Vector3(40.0f, 10.0f, 0.0f));
        K_Vector3 out(9.0f, 9.0f, 9.0f);
        SteeringAvoid(out);
        EXPECT_EQ(out, K_Vector3()) << c.what;
        EXPECT_EQ(pUnit->m_Fields.m_InAvoidance, 0) << c.what;
    }
}

// The obstacle's centre is 0.5 to the left of the line, so the detour goes right: (3, 0.5) + (0,
// -1.5) = (3, -1). Had the object been chosen, R = 4 would give (3, -3.5), so the result shows
// which one won the tie.
TEST_F(SteeringTest, TheNearestObstacleWinsAndTiesKeepTheQueryOrder) {
    // A unit of radius 0.5 and an object of half size 3 at the same spot: the units are asked
    // first, so the unit is the obstacle (R = 1.5, not 4). A nearer static object beats both.
    m_Scene.AddUnit(13.0f, 10.5f, 0.5f);
    m_Scene.AddObject(13.0f, 10.5f, 3.0f, 3.0f);
    m_Scene.BuildStatics();
    Avoid();
    ExpectNear(GetRememberedDetour(), Scaled(3.0f, -1.0f, 2.5f));

    // This scene replaces the fixture's as the seam. The static object is 2.5 ahead against the
    // unit's 3, which gives (2.5, 0.5) + (0, -1.5) = (2.5, -1).
    FakePathingScene scene;
    FakeThing* pUnit = scene.AddUnit(10.0f, 10.0f, 1.0f);
    pUnit->m_Motion.m_Velocity = K_Vector3(1.0f, 0.0f, 0.0f);
    pUnit->m_Motion.m_Speed = 1.0f;
    scene.AddUnit(13.0f, 10.5f, 0.5f);
    scene.AddStatic(12.5f, 10.5f, 0.25f, 0.5f); // radius 0.5: R = 1.5, side (0, -1.5)
    // Must come before SetAvoidContext, because publishing the static index resets the steering
    // context.
    scene.BuildStatics();
    SetAvoidContext(pUnit, K_Vector3(20.0f, 10.0f, 0.0f), K_Vector3(40.0f, 10.0f, 0.0f));
    K_Vector3 out;
    SteeringAvoid(out);
    ExpectNear(GetRememberedDetour(), Scaled(2.5f, -1.0f, 2.5f));
}

// The first pass aims at (12, 12), which is the building's corner. The second then steers for the
// midpoint of the two centres, (12.25, 11.25), which is (2.25, 1.25) from the unit.
TEST_F(SteeringTest, TheSecondPassSkipsTheFirstObstacleByKindAndSlot) {
    // The first obstacle is object slot 1; building slot 1 next to the detour point still counts,
    // and the detour goes between the two.
    FakeThing* pObject = m_Scene.AddObject(12.0f, 10.0f, 1.0f, 1.0f);
    FakeThing* pBuilding = m_Scene.AddBuilding(12.0f, 12.0f, 13.0f, 13.0f);
    // The test means something only while the two slots are equal. They are, because each thing is
    // the first of its kind in the scene.
    ASSERT_EQ(GetHandleSlot(pObject->GetHandle()), GetHandleSlot(pBuilding->GetHandle()));
    Avoid();
    // rel (2, 0) + side ((12.5 - 12) / 2, (12.5 - 10) / 2).
    ExpectNear(GetRememberedDetour(), Scaled(2.25f, 1.25f, 2.5f));
}

TEST_F(SteeringTest, TheDetourStopsAtTheDestination) {
    m_Scene.AddUnit(11.0f, 10.0f, 0.2f);
    SetAvoidContext(m_pUnit, K_Vector3(20.0f, 10.0f, 0.0f), K_Vector3(11.5f, 10.0f, 0.0f));
    K_Vector3 out;
    SteeringAvoid(out);
    ExpectNear(GetRememberedDetour(), K_Vector3(1.5f, 0.0f, 0.0f));
}

} // namespace
