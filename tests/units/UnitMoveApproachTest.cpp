// A move toward an object: the reach of each kind of object, following and giving up on a
// target, and the hand-over to the attack once an enemy is within reach.
#include "UnitTestWorld.h"
#include "k_standard/K_OrientedBox.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"

#include <vector>

namespace unit_move_approach_test {

using namespace unit_test_world;

// Grants whatever the movement code asks: lines are clear, points passable, goals reachable.
// PlanPath reports success without touching the path, so the path keeps just the waypoints it
// already had. Outcomes in these tests therefore come from distances, orders and seams, not from
// terrain.
class OpenFinder : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 1; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3&) override { return 1; }
    // The point itself is its own passable neighbour, so a spot chosen by the movement code is not
    // shifted here.
    int FindPassableNeighbour(const K_Vector3& p, K_Vector3* pOut) override {
        *pOut = p;
        return 1;
    }
};

// Hostility follows from the owner alone: the second argument of Create decides it. A target made
// for player 1 is an enemy of a unit of player 0, while one made for player 0 is merely a thing to
// follow.
class Enemies : public MovePlayerSeam {
public:
    int AreEnemies(int a, int b) override { return a != b; }
};

// Records what the move hands over instead of starting a fight. PushAttack answers 1 but puts no
// order on the unit, so after a hand-over the unit's current order is whatever lay below the move.
class Combat : public MoveCombatSeam {
public:
    int PushAttack(Unit* pUnit, WorldObject* pTarget, int32_t commanded, int32_t commandValue,
                   int32_t, int32_t) override {
        m_Log.push_back({"attack", pUnit, pTarget, commanded, commandValue});
        return 1;
    }
    void StartRangedAttack(Unit* pUnit, WorldObject* pTarget) override {
        m_Log.push_back({"fire", pUnit, pTarget, 0, 0});
    }
    void Engage(Unit* pUnit, Unit* pTarget) override {
        m_Log.push_back({"engage", pUnit, pTarget, 0, 0});
    }
    // One limit for whichever unit is asked about. The default of 4 leaves room for an attacker; a
    // test sets 0 to make a target count as full with nobody attacking it.
    int32_t GetMaxAttackers(Unit*) override { return m_Max; }
    // The pointers are plain copies, so compare them before the units are freed.
    struct Entry {
        const char* m_What;
        Unit* m_pUnit;
        WorldObject* m_pTarget;
        int32_t m_Commanded, m_CommandValue;
    };
    std::vector<Entry> m_Log;
    int32_t m_Max = 4;
};

// Hides a single unit from whichever player asks; with m_pHidden null, the units in play are
// visible. The remaining answers come from TestPlayerUnits.
class HiddenUnits : public TestPlayerUnits {
public:
    int IsUnitVisible(int, Unit* pUnit) override { return pUnit != m_pHidden; }
    Unit* m_pHidden = nullptr;
};

class UnitMoveApproach : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        // The destination index, the path pool and the pathing world describe the same 100 x 100
        // map, so their sizes have to change together. If an ASSERT fails here, the test body is
        // skipped but TearDown still runs.
        ASSERT_EQ(gSweepIndexes[kSweepMoveDestinations].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize,
                                                             kUnitPoolSize),
                  1);
        ASSERT_EQ(InitPathPool(100.0f, 100.0f), 1);
        // The pathing world keeps the addresses of the global indexes and of the fixture's finder.
        // TearDown puts an empty one in its place before the fixture is destroyed.
        PathingWorld world;
        world.m_pUnits = &gSweepIndexes[kSweepUnits];
        world.m_pMoveDestinations = &gSweepIndexes[kSweepMoveDestinations];
        world.m_pWalkerFinder = &m_Finder;
        world.m_MapWidth = world.m_MapHeight = 100.0f;
        SetPathingWorld(world);
        InstallUnitPathingSeam();
        gMoveSeams.m_pPlayers = &m_Enemies;
        gMoveSeams.m_pCombat = &m_Combat;
        m_Hidden.m_pHidden = nullptr;
        gUnitSeams.m_pPlayers = &m_Hidden;
    }
    // The seams hold addresses of fixture members, and in one test of a local object, so they are
    // reset first. Some tests leave their units in the world, and a unit can hold a path, so the
    // path pool is shut down only after the base teardown.
    void TearDown() override {
        ResetMoveSeams();
        SetPathingWorld(PathingWorld());
        ResetPathingSeam();
        UnitWorld::TearDown();
        ShutdownPathPool();
    }
    // The unit's move toward the target: P4 the reach; the next step runs on a sixth turn when
    // asked.
    void MoveToward(Unit* pUnit, Unit* pTarget, float reach, int sixth) {
        // A failing ASSERT returns from this helper only; the calling test goes on. The first 1
        // marks the move as commanded, and the second is the mode that the guard and running tests
        // vary.
        ASSERT_EQ(pUnit->PushMoveToObject(pTarget, 1, 0, 1, reach), 1);
        // A counter of 1 makes the next UpdateMove a sixth turn, 3 an ordinary one.
        pUnit->m_StepCounter = sixth ? 1 : 3;
    }

    OpenFinder m_Finder;
    Enemies m_Enemies;
    Combat m_Combat;
    HiddenUnits m_Hidden;
};

// The reach depends on the kind of object and not just on its box. A null object has reach 0, so
// no target is a valid question.
TEST_F(UnitMoveApproach, ReachRadiusByKind) {
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    WorldObject object, magic, effect;
    object.InitId(0, kObjectKindObject);
    object.m_HalfExtents.Set(1.0f, 0.5f, 2.0f);
    magic.InitId(0, 11);
    effect.InitId(0, kObjectKindEffect);
    EXPECT_FLOAT_EQ(GetObjectReachRadius(pUnit), 0.70710677f); // the 0.5 x 0.5 box
    // The ground diagonal of this box would be hypot(1, 0.5) = 1.118, so 4.0 shows that an object
    // of this kind is not measured the way the unit above is.
    EXPECT_FLOAT_EQ(GetObjectReachRadius(&object), 4.0f);
    EXPECT_FLOAT_EQ(GetObjectReachRadius(&magic), 0.5f);
    EXPECT_FLOAT_EQ(GetObjectReachRadius(&effect), 0.0f);
    EXPECT_FLOAT_EQ(GetObjectReachRadius(nullptr), 0.0f);
}

// At 30 the move survives as a move to a point; at 20 it ends. The limit lies somewhere between
// the two, and this test does not pin it down further.
TEST_F(UnitMoveApproach, ADeadTargetFarAwayLeavesAPointMoveAndNearEndsIt) {
    struct Case {
        float m_Distance;
        int m_MoveLeft; // the move is still current
    };
    for (const Case& c : {Case{30.0f, 1}, Case{20.0f, 0}}) {
        Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
        Unit* pTarget = Create(1, 1, 10.0f + c.m_Distance, 10.0f);
        ASSERT_TRUE(pUnit && pTarget);
        MoveToward(pUnit, pTarget, 1.0f, 1);
        // The target gets a die order but is not freed, so the move meets a dying unit rather than
        // a handle that leads nowhere.
        UnitOrder die{};
        die.m_Type = UnitOrders_Die;
        ASSERT_EQ(pTarget->PushOrder(&die, 1), 1);
        pUnit->UpdateMove();
        EXPECT_EQ(pUnit->GetCurrentOrderType() == UnitOrders_Move, c.m_MoveLeft) << c.m_Distance;
        if (c.m_MoveLeft) {
            // A move names its target in parameters 2 and 3. With -1 and kNoHandle there, it is a
            // move to a point, and later steps have no object to follow.
            EXPECT_EQ(pUnit->GetCurrentOrder()->m_Params[2], -1);
            EXPECT_EQ(uint32_t(pUnit->GetCurrentOrder()->m_Params[3]), kNoHandle);
        }
        // The next case places its pair around the same spot, so units left over from this one
        // would stand in the way.
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pTarget);
    }
}

// The attack is pushed first and the move on top of it, which is the stack of a unit walking up to
// its victim. Both orders name the target and both have to let go of it.
TEST_F(UnitMoveApproach, AHiddenEnemyTurnsTheMoveAndTheAttackBelowIntoPoints) {
    Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 30.0f, 10.0f);
    ASSERT_TRUE(pUnit && pTarget);
    UnitOrder attack{};
    attack.m_Type = UnitOrders_Attack;
    attack.m_Params[2] = 0;
    attack.m_Params[3] = int32_t(pTarget->GetHandle());
    ASSERT_EQ(pUnit->PushOrder(&attack, 1), 1);
    MoveToward(pUnit, pTarget, 1.0f, 1);
    // The target is hidden only after both orders are in place, so they were given against a
    // visible enemy and the change is noticed by the step itself.
    m_Hidden.m_pHidden = pTarget;
    pUnit->UpdateMove();
    ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Move);
    EXPECT_EQ(uint32_t(pUnit->GetCurrentOrder()->m_Params[3]), kNoHandle);
    // If the attack kept its handle, it would still name the unseen enemy once the move above it
    // was done.
    EXPECT_EQ(uint32_t(pUnit->GetOrderBelowCurrent()->m_Params[3]), kNoHandle);
    EXPECT_EQ(pUnit->GetOrderBelowCurrent()->m_Params[2], -1);
}

TEST_F(UnitMoveApproach, AnEnemyWithinTenIsCloseAndMakesTheUnitRun) {
    struct Case {
        float m_Distance;
        int32_t m_Mode;
        int m_Close;
        float m_MaxSpeed; // walk 2, run 4
    };
    // The distances 9 and 11 lie on either side of the limit of 10. The third row is as close as
    // the first, but mode 2 holds the unit to walking speed. The speed is compared only for close
    // enemies, so the 4.0 of the second row takes no part.
    const Case cases[] = {{9.0f, 1, 1, 4.0f}, {11.0f, 1, 0, 4.0f}, {9.0f, 2, 1, 2.0f}};
    for (const Case& c : cases) {
        Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
        Unit* pTarget = Create(1, 1, 10.0f + c.m_Distance, 10.0f);
        ASSERT_TRUE(pUnit && pTarget);
        ASSERT_EQ(pUnit->PushMoveToObject(pTarget, 0, 0, c.m_Mode, 1.0f), 1);
        // ApproachObject and SetMoveSpeed are called directly here instead of through UpdateMove,
        // so the finder is handed over by hand first.
        pUnit->InitMovement(&m_Finder);
        pUnit->m_StepCounter = 3;
        // Starting from -1, a value that no case expects, shows whether ApproachObject really
        // wrote its result.
        int close = -1;
        EXPECT_EQ(pUnit->ApproachObject(pUnit, pTarget, close), 1);
        EXPECT_EQ(close, c.m_Close) << c.m_Distance;
        // A named target runs whenever running is allowed; close allows it unless in mode 2.
        pUnit->SetMoveSpeed(pUnit, pUnit->GetCurrentOrder(), close, 50.0f);
        if (c.m_Close) {
            EXPECT_FLOAT_EQ(pUnit->m_MotionRecord.GetMaxSpeed(), c.m_MaxSpeed);
        }
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pTarget);
    }
}

// The target stands 1.5 away with a reach of 2, and the step is an ordinary turn, so the hand-over
// does not wait for a sixth one. The attack is pushed before the unit engages or fires.
TEST_F(UnitMoveApproach, WithinReachTheMoveHandsOverToTheAttack) {
    struct Case {
        int32_t m_Type; // 1 close combat, 30 at range
        const char* m_Expected[2];
    };
    const Case cases[] = {{1, {"attack", "engage"}}, {30, {"attack", "fire"}}};
    for (const Case& c : cases) {
        // Entries of the previous case would otherwise count toward the two expected below.
        m_Combat.m_Log.clear();
        Unit* pUnit = Create(c.m_Type, 0, 10.0f, 10.0f);
        Unit* pTarget = Create(1, 1, 11.5f, 10.0f);
        ASSERT_TRUE(pUnit && pTarget);
        MoveToward(pUnit, pTarget, 2.0f, 0);
        pUnit->UpdateMove();
        EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_Move) << c.m_Type;
        ASSERT_EQ(m_Combat.m_Log.size(), 2u) << c.m_Type;
        for (int i = 0; i < 2; ++i) {
            EXPECT_STREQ(m_Combat.m_Log[size_t(i)].m_What, c.m_Expected[i]);
            EXPECT_EQ(m_Combat.m_Log[size_t(i)].m_pTarget, pTarget);
        }
        // The move's commanded word goes in as both commanded and command value.
        EXPECT_EQ(m_Combat.m_Log[0].m_Commanded, 1);
        EXPECT_EQ(m_Combat.m_Log[0].m_CommandValue, 1);
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pTarget);
    }
}

// The target is 10 away with a reach of 1, so the move cannot have ended by arriving. With a limit
// of 0 the target is full from the start, and a unit that can only fight at close quarters has no
// reason to go on.
TEST_F(UnitMoveApproach, FullAttackersMakeACloseCombatUnitWithoutRangedWeaponGiveUp) {
    m_Combat.m_Max = 0;
    Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 20.0f, 10.0f);
    ASSERT_TRUE(pUnit && pTarget);
    MoveToward(pUnit, pTarget, 1.0f, 0);
    pUnit->UpdateMove();
    // Only the base order was left: it steps to a free spot where it stands.
    ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Move);
    const UnitOrder* pMove = pUnit->GetCurrentOrder();
    // No target is named and the goal is the unit's own place, which tells this new move from the
    // one that was given up.
    EXPECT_EQ(pMove->m_Params[2], -1);
    EXPECT_FLOAT_EQ(pMove->GetParamFloat(0), 10.0f);
    EXPECT_FLOAT_EQ(pMove->GetParamFloat(1), 10.0f);
    EXPECT_TRUE(m_Combat.m_Log.empty());
}

using UnitMoveStep = UnitMoveApproach;

// UnitMoveStep is an alias, so these tests share the fixture above under a suite name of their
// own. The order's last argument, 0.1, is below both distances; the move ending at 0.4 but not at
// 0.6 therefore comes from the half unit.
TEST_F(UnitMoveStep, AOneWaypointPathArrivesWithinHalfAUnitOfItsEnd) {
    for (float distance : {0.4f, 0.6f}) {
        Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
        ASSERT_NE(pUnit, nullptr);
        ASSERT_EQ(pUnit->OrderMove(10.0f + distance, 10.0f, 0, 0, 0, 0.1f), 1);
        pUnit->UpdateMove();
        EXPECT_EQ(pUnit->GetCurrentOrderType() == UnitOrders_Move, distance > 0.5f) << distance;
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitMoveStep, AGoalWhereAUnitStandsIsMovedToAFreeSpotAndMarked) {
    Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
    Unit* pStanding = Create(1, 0, 15.0f, 10.0f);
    ASSERT_TRUE(pUnit && pStanding);
    ASSERT_EQ(pUnit->OrderMove(15.0f, 10.0f, 0, 0, 0, 0.5f), 1);
    pUnit->UpdateMove();
    ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Move);
    ASSERT_NE(pUnit->m_pPath, nullptr);
    // The end is read from the path, since the planner may choose another spot than the ordered
    // (15, 10). The check below compares squares: two radii of 0.7071 make 1.4142, squared 2.
    const K_Vector3 end = pUnit->m_pPath->LastWaypoint()->m_Position;
    const float dx = end.x - 15.0f, dy = end.y - 10.0f;
    EXPECT_GE(dx * dx + dy * dy, 2.0f - 1e-4f); // the two radii of 0.707 at most touch
    // The unit's destination marker has to lie in the index at the shifted end, not at the ordered
    // goal.
    EXPECT_TRUE(pUnit->m_Destination.IsInSweepIndex());
    EXPECT_FLOAT_EQ(pUnit->m_Destination.m_Position.x, end.x);
}

TEST_F(UnitMoveStep, AGuardsMoveEndsBeyondTheLeash) {
    // The probe exists only to read the sight range, so the distances below follow the unit type's
    // data. It is freed before the cases place their own units on the same spot.
    Unit* pProbe = Create(1, 0, 10.0f, 10.0f);
    ASSERT_NE(pProbe, nullptr);
    const float sight = float(pProbe->GetSightRange(pProbe));
    const float radius = 0.70710677f; // no weapons: both reaches are 0
    gUnitManager.FreeUnit(pProbe);
    struct Case {
        float m_Distance; // of the target from the guard point
        int32_t m_Mode;
        int m_PointValid;
        int m_Ended;
    };
    // With sight s the outer bound is s + 1.4142, the two radii added, and the distances lie 0.05
    // to either side of it. Each of the last two rows changes one condition of the first, so each
    // condition is shown to be needed.
    const Case cases[] = {
        {sight + 2.0f * radius + 0.05f, 3, 1, 1}, // beyond both bounds
        {sight + 2.0f * radius - 0.05f, 3, 1, 0}, // beyond the first only
        {sight + 2.0f * radius + 0.05f, 1, 1, 0}, // not a guard's move
        {sight + 2.0f * radius + 0.05f, 3, 0, 0}, // nothing guarded
    };
    for (const Case& c : cases) {
        Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
        Unit* pTarget = Create(1, 0, 10.0f + c.m_Distance, 10.0f);
        ASSERT_TRUE(pUnit && pTarget);
        // The guard point is where the unit stands, so the target is equally far from both. The
        // point is set in the last case too; only its valid flag differs.
        pUnit->m_GuardKind = 2;
        pUnit->m_GuardPoint.Set(10.0f, 10.0f, 0.0f);
        pUnit->m_GuardPointValid = c.m_PointValid;
        ASSERT_EQ(pUnit->PushMoveToObject(pTarget, 0, 0, c.m_Mode, 1.0f), 1);
        pUnit->m_StepCounter = 3;
        pUnit->UpdateMove();
        EXPECT_EQ(pUnit->GetCurrentOrderType() != UnitOrders_Move, c.m_Ended)
            << c.m_Distance << " mode " << c.m_Mode << " valid " << c.m_PointValid;
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pTarget);
    }
}

// A single building, handle 7, always under construction, with its owner set by the test. Other
// handles get no footprint and the owner -1.
class OneSite : public MoveBuildingSeam {
public:
    uint32_t QueryBuildings(float x0, float y0, float x1, float y1, uint32_t* pHandles,
                            uint32_t capacity) override {
        // These bounds are the footprint below, 30 plus or minus 2, and must change with it. A
        // rectangle that just touches an edge still finds the site.
        if (x1 < 28.0f || x0 > 32.0f || y1 < 28.0f || y0 > 32.0f || capacity == 0) return 0;
        pHandles[0] = 7;
        return 1;
    }
    int GetFootprint(uint32_t handle, K_OrientedBox& box) override {
        if (handle != 7) return 0;
        box.m_Centre.Set(30.0f, 30.0f, 0.0f);
        box.m_HalfExtents.Set(2.0f, 2.0f, 2.0f);
        box.m_Rotation.SetIdentity();
        return 1;
    }
    int GetOwner(uint32_t handle) override { return handle == 7 ? m_Owner : -1; }
    int IsUnderConstruction(uint32_t handle) override { return handle == 7; }
    int m_Owner = 0;
};

// Helping needs both a unit of type 5 and a site whose owner is not an enemy. The second and third
// cases each take one of these away, and the unit keeps its plain move onto the site.
TEST_F(UnitMoveStep, APeasantSentOntoAnAlliedSiteHelpsBuildIt) {
    OneSite site;
    gMoveSeams.m_pBuildings = &site;
    struct Case {
        int32_t m_Type;
        int m_Owner;
        int32_t m_Expected;
    };
    const Case cases[] = {{5, 0, UnitOrders_HelpBuild}, {5, 1, UnitOrders_Move},
                          {1, 0, UnitOrders_Move}};
    for (const Case& c : cases) {
        site.m_Owner = c.m_Owner;
        Unit* pUnit = Create(c.m_Type, 0, 10.0f, 10.0f);
        ASSERT_NE(pUnit, nullptr);
        ASSERT_EQ(pUnit->OrderMove(30.0f, 30.0f, 1, 1, 0, 0.5f), 1);
        pUnit->UpdateMove();
        ASSERT_EQ(pUnit->GetCurrentOrderType(), c.m_Expected) << c.m_Type << " " << c.m_Owner;
        if (c.m_Expected == UnitOrders_HelpBuild) {
            const UnitOrder* pHelp = pUnit->GetCurrentOrder();
            EXPECT_EQ(pHelp->m_Params[0], 7);
            EXPECT_EQ(pHelp->m_Commanded, 1);
            EXPECT_EQ(pHelp->m_CommandValue, 1);
            // The base order and the help order make two, so the move was taken off the stack and
            // not left underneath.
            EXPECT_EQ(pUnit->GetOrderCount(), 2u);
        }
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitMoveStep, AMovingTargetIsFollowedAfterHalfAUnitNearAndFiveFar) {
    struct Case {
        float m_Start;  // the target's distance from the unit along x
        float m_Moved;  // how far it moves before the sixth turn
        int m_Replans;  // the approach is planned again toward its new place
    };
    // At a distance of 10, a shift of 0.6 is followed and the goal becomes 20.6. At 20, the same
    // shift is ignored and the goal stays 30, while 5.5 moves it to 35.5. Where near turns into
    // far, between 10 and 20, is left open.
    const Case cases[] = {{10.0f, 0.6f, 1}, {10.0f, 0.4f, 0}, {20.0f, 0.6f, 0}, {20.0f, 5.5f, 1}};
    for (const Case& c : cases) {
        Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
        Unit* pTarget = Create(1, 0, 10.0f + c.m_Start, 10.0f); // not an enemy: no hand-over
        ASSERT_TRUE(pUnit && pTarget);
        MoveToward(pUnit, pTarget, 1.0f, 0);
        pUnit->UpdateMove(); // plans the approach toward the target's place
        ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Move);
        ASSERT_FLOAT_EQ(pUnit->GetCurrentOrder()->GetParamFloat(0), 10.0f + c.m_Start);
        pTarget->SetPositionExact(10.0f + c.m_Start + c.m_Moved, 10.0f, 0.0f);
        // The first step may have moved the unit; putting it back keeps the distance that the case
        // names.
        pUnit->SetPositionExact(10.0f, 10.0f, 0.0f);
        pUnit->m_StepCounter = 1; // the next step is a sixth turn
        pUnit->UpdateMove();
        ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Move);
        // The order's first parameter holds the x the approach was last planned for, so it shows
        // whether the step planned again.
        EXPECT_FLOAT_EQ(pUnit->GetCurrentOrder()->GetParamFloat(0),
                        10.0f + c.m_Start + (c.m_Replans ? c.m_Moved : 0.0f))
            << c.m_Start << " moved " << c.m_Moved;
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pTarget);
    }
}

} // namespace unit_move_approach_test
