// Speed, gait, steering and the terrain's speed factor of a moving unit. The test model walks
// 2 units per second (state 28: 2 units in 1 s) and runs 4 (state 20: 4 units in 1 s), so the
// walk speed w is 2 and the run speed 4.
#include "UnitTestWorld.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <cmath>

namespace unit_speed_test {

using namespace unit_test_world;

using UnitSpeed = UnitWorld;

// The expected speeds in the order and gait tests come from these two, so they must match what the
// test model's walk and run states yield.
constexpr float kWalk = 2.0f;
constexpr float kRun = 4.0f;

// Each case puts the unit in a known state, writes its speed directly and lets ChooseMoveAnimation
// pick the next state. Going up, running starts at 1.4 times the walk speed; coming down, walking
// starts at 1.1. In between the played state stays, which keeps a speed hovering near one
// threshold from flipping the gait back and forth.
TEST_F(UnitSpeed, GaitSwitchesAtOnePointFourAndBackAtOnePointOne) {
    struct Case {
        int32_t m_Current;  // state played: 10 idle, 28 walk, 20 run
        float m_Speed;      // times the walk speed
        int m_BelowRuns;    // the order below is a move with its command value set
        int32_t m_Expected; // state played afterwards
    };
    // With a walk speed of 2 the switch up lies at 2.8 units per second and the switch down at
    // 2.2, both inclusive. Doubling a float is exact, so 1.4f and 1.1f land on the thresholds
    // without rounding. From idle there is no gait to keep, and 1.25 gives a walk.
    const Case cases[] = {
        {28, 1.39f, 0, 28}, {28, 1.4f, 0, 20},  {28, 1.25f, 0, 28}, // walking keeps between
        {20, 1.11f, 0, 20}, {20, 1.1f, 0, 28},  {20, 1.25f, 0, 20}, // running keeps between
        {20, 1.0f, 1, 20},                                           // a running move below
        {10, 1.4f, 0, 20},  {10, 1.39f, 0, 28}, {10, 1.25f, 0, 28},
    };
    for (const Case& c : cases) {
        Unit* pUnit = Create(1, 0);
        ASSERT_NE(pUnit, nullptr);
        if (c.m_BelowRuns) {
            // Pushed first, so it lies beneath the order tested; its command value of 1 makes it
            // the running move.
            ASSERT_EQ(pUnit->PushMoveQuiet(50.0f, 50.0f, 0, 1, 0, 1.0f), 1);
        }
        // The command value is 0 here, so a run must come from the speed or from the order below.
        ASSERT_EQ(pUnit->PushMoveQuiet(60.0f, 60.0f, 0, 0, 0, 1.0f), 1);
        // This must come before ChooseMoveAnimation, whose answer between the thresholds depends
        // on the state being played.
        pUnit->PlayAnimation(c.m_Current, 0, 1);
        pUnit->m_MotionRecord.m_Speed = c.m_Speed * kWalk;
        pUnit->ChooseMoveAnimation(pUnit, pUnit->GetCurrentOrder());
        EXPECT_EQ(pUnit->GetAnimation(), c.m_Expected)
            << "from " << c.m_Current << " at " << c.m_Speed << " w, below runs " << c.m_BelowRuns;
        gUnitManager.FreeUnit(pUnit);
    }
}

// The same order is judged twice: one point of stamina still leaves the command value at 1, and
// zero clears it. The stamina of 1 has to come first, because nothing here sets the command value
// again once it is gone.
TEST_F(UnitSpeed, AnExhaustedSoldierOfType3LosesItsCommandValue) {
    Unit* pUnit = Create(3, 0);
    ASSERT_NE(pUnit, nullptr);
    ASSERT_EQ(pUnit->PushMoveQuiet(60.0f, 60.0f, 1, 1, 0, 1.0f), 1);
    pUnit->m_Stamina = 1;
    pUnit->ChooseMoveAnimation(pUnit, pUnit->GetCurrentOrder());
    EXPECT_EQ(pUnit->GetCurrentOrder()->m_CommandValue, 1);
    pUnit->m_Stamina = 0;
    pUnit->ChooseMoveAnimation(pUnit, pUnit->GetCurrentOrder());
    EXPECT_EQ(pUnit->GetCurrentOrder()->m_CommandValue, 0);
}

// SetMoveSpeed is given the enemy flag and the way left as arguments, so no enemy has to be placed
// and no path built. The result is read as the maximum speed, not the current one.
TEST_F(UnitSpeed, TheOrderAndTheWayLeftDecideWalkOrRun) {
    struct Case {
        int32_t m_Type;
        int32_t m_CommandValue;
        int m_Close;
        int32_t m_Mode;
        uint32_t m_Target; // P3
        float m_Remaining;
        int m_BelowRuns;
        int m_Rice;
        float m_Expected;
        const char* m_What;
    };
    // A command value of 1 gives a run when more than 3 units are left: 3.1 runs, 3.0 walks. A
    // target or a running move below lifts that limit, as the rows with 1.0 left show. A close
    // enemy makes the unit run without a command value, except in mode 2, and carried rice holds a
    // peasant to a walk even with 50 units to go.
    const Case cases[] = {
        {1, 0, 0, 1, kNoHandle, 50.0f, 0, 0, kWalk, "not allowed to run"},
        {1, 1, 0, 1, kNoHandle, 3.1f, 0, 0, kRun, "command value, far"},
        {1, 1, 0, 1, kNoHandle, 3.0f, 0, 0, kWalk, "command value, 3.0 left"},
        {1, 1, 0, 1, 7u, 1.0f, 0, 0, kRun, "command value, a target"},
        {1, 1, 0, 1, kNoHandle, 1.0f, 1, 0, kRun, "a running move below"},
        {1, 0, 1, 1, kNoHandle, 5.0f, 0, 0, kRun, "an enemy close"},
        {1, 0, 1, 2, kNoHandle, 5.0f, 0, 0, kWalk, "an enemy close in stop stance"},
        {5, 1, 0, 1, kNoHandle, 50.0f, 0, 0, kRun, "a peasant without a load"},
        {5, 1, 0, 1, kNoHandle, 50.0f, 0, 1, kWalk, "a peasant carrying rice"},
    };
    for (const Case& c : cases) {
        Unit* pUnit = Create(c.m_Type, 0);
        ASSERT_NE(pUnit, nullptr);
        if (c.m_BelowRuns) {
            ASSERT_EQ(pUnit->PushMoveQuiet(50.0f, 50.0f, 0, 1, 0, 1.0f), 1);
        }
        ASSERT_EQ(pUnit->PushMoveQuiet(60.0f, 60.0f, 0, c.m_CommandValue, c.m_Mode, 1.0f), 1);
        // The target goes straight into the order's parameter 3 after the push; the cast carries
        // the handle over into the signed field.
        pUnit->GetCurrentOrder()->m_Params[3] = int32_t(c.m_Target);
        pUnit->m_CarriedRice = uint32_t(c.m_Rice);
        pUnit->SetMoveSpeed(pUnit, pUnit->GetCurrentOrder(), c.m_Close, c.m_Remaining);
        EXPECT_FLOAT_EQ(pUnit->m_MotionRecord.GetMaxSpeed(), c.m_Expected) << c.m_What;
        pUnit->m_CarriedRice = 0;
        gUnitManager.FreeUnit(pUnit);
    }
}

// A terrain that rises along x with a given slope, with water and a ground type everywhere.
class SlopeTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    // The height ignores y, so a unit facing along x meets the full slope, uphill toward +x and
    // downhill toward -x.
    float GetHeight(float x, float) override { return m_Slope * x; }
    float m_Slope = 0.0f;
};

class FlatGround : public MoveTerrainSeam {
public:
    float GetWaterDepth(float, float) override { return m_Depth; }
    int32_t GetGroundType(float, float) override { return m_Ground; }
    float m_Depth = 0.0f;
    // -1 stands for no ground type, in which case the type record's ground factor is not applied.
    int32_t m_Ground = -1;
};

TEST(UnitTerrainSpeed, SlopeWaterAndGroundGiveTheFactor) {
    // Slopes are given as height per unit of way, which is the tangent of the angle; 30 degrees is
    // where the slope factors reach their full value.
    const float kTan15 = 0.26794919f, kTan30 = 0.57735027f;
    struct Case {
        float m_Slope;    // height gained per unit along +x
        float m_FacingX;  // +1 uphill, -1 downhill
        float m_Up, m_Down, m_Water, m_GroundFactor;
        float m_Depth;
        int32_t m_Ground;
        float m_Expected;
        const char* m_What;
    };
    // The slope moves the factor from 1 toward the uphill or downhill value in proportion to its
    // tangent, up to 30 degrees. At 15 degrees up with 0.5 that is 1 - 0.5 * 0.268 / 0.577, about
    // 0.768. Water works alike with depth: half a unit with a factor of 0.5 gives 0.75. A ground
    // factor of 20 is cut to 10.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 1.5f, 1.0f, 1.0f, 0.0f, -1, 1.0f, "flat"},
        {kTan30, 1.0f, 0.5f, 1.5f, 1.0f, 1.0f, 0.0f, -1, 0.5f, "30 degrees up: the uphill factor"},
        {kTan15, 1.0f, 0.5f, 1.5f, 1.0f, 1.0f, 0.0f, -1, 1.0f - 0.5f * kTan15 / kTan30,
         "15 degrees up: part of the way"},
        {1.0f, 1.0f, 0.5f, 1.5f, 1.0f, 1.0f, 0.0f, -1, 0.5f, "45 degrees up stays at it"},
        {kTan30, -1.0f, 0.5f, 1.5f, 1.0f, 1.0f, 0.0f, -1, 1.5f, "30 degrees down"},
        {1.0f, -1.0f, 0.5f, 1.5f, 1.0f, 1.0f, 0.0f, -1, 1.5f, "45 degrees down stays at it"},
        // Factors on the other side of 1: flat ground is still 1, the slopes reach them.
        {0.0f, 1.0f, 1.2f, 0.8f, 1.0f, 1.0f, 0.0f, -1, 1.0f, "uphill above 1, flat"},
        {kTan30, 1.0f, 1.2f, 0.8f, 1.0f, 1.0f, 0.0f, -1, 1.2f, "uphill above 1, 30 up"},
        {kTan30, -1.0f, 1.2f, 0.8f, 1.0f, 1.0f, 0.0f, -1, 0.8f, "downhill below 1, 30 down"},
        {0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.5f, -1, 0.75f, "half a unit of water"},
        {0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.6f, 0.0f, 2, 0.6f, "ground type 2"},
        {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 20.0f, 0.0f, 2, 10.0f, "never above 10"},
        {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 20.0f, 0.0f, -1, 1.0f, "no ground type: no factor"},
    };
    SlopeTerrain terrain;
    FlatGround ground;
    // The seams point at locals of this test, so they must be reset before it returns.
    gWorldSeams.m_pTerrain = &terrain;
    gMoveSeams.m_pTerrain = &ground;
    for (const Case& c : cases) {
        Data_Units row = UnitRow(1, 1, 0, 100);
        row.m_Open72 = c.m_Up;
        row.m_Open73 = c.m_Down;
        row.m_Open83 = c.m_Water;
        row.m_Open78 = c.m_GroundFactor; // ground type 2
        Unit unit;
        unit.SetTypeRecord(&row);
        unit.m_Position.Set(50.0f, 50.0f, 0.0f);
        unit.FaceDirection(K_Vector3(c.m_FacingX, 0.0f, 0.0f), 0);
        terrain.m_Slope = c.m_Slope;
        ground.m_Depth = c.m_Depth;
        ground.m_Ground = c.m_Ground;
        EXPECT_NEAR(unit.GetTerrainSpeedFactor(), c.m_Expected, 1e-4f) << c.m_What;
        // The record is a local of this pass, so the unit lets go of it before both go out of
        // scope.
        unit.SetTypeRecord(nullptr);
    }
    ResetMoveSeams();
    ResetWorldSeams();
}

// Says yes to every question and hands a point back as its own neighbour, so nothing but the
// steering itself can bend the way to the waypoint.
class OpenFinder : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 1; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3&) override { return 1; }
    int FindPassableNeighbour(const K_Vector3& p, K_Vector3* pOut) override {
        *pOut = p;
        return 1;
    }
};

TEST(UnitSteering, ATurnOfMoreThan45DegreesTakesPartOfTheForce) {
    ASSERT_EQ(InitPathPool(100.0f, 100.0f), 1);
    OpenFinder finder;
    struct Case {
        float m_X, m_Y;   // the waypoint, from a unit at (50, 50) facing +y
        uint32_t m_Flags; // the waypoint's flag word
        float m_Expected; // the velocity's length, the maximum speed being 2
    };
    // The angle is taken from the facing +y: (55, 60) lies 5 across and 10 ahead, and (60, 45)
    // lies 10 across and 5 behind. Past 45 degrees 0.4 of the force is used, 2.0 * 0.4 = 0.8, or
    // 0.9 toward a flagged waypoint. Exactly 180 degrees falls outside that range and keeps the
    // full 2.0.
    const Case cases[] = {
        {50.0f, 60.0f, 0, 2.0f},  // straight ahead
        {55.0f, 60.0f, 0, 2.0f},  // 26.6 degrees off
        {60.0f, 50.0f, 0, 0.8f},  // 90 degrees: 0.4
        {60.0f, 50.0f, 1, 1.8f},  // toward a flagged waypoint: 0.9
        {60.0f, 45.0f, 0, 0.8f},  // 116.6 degrees
        {50.0f, 40.0f, 0, 2.0f},  // right behind: not strictly below 180, taken whole
    };
    for (const Case& c : cases) {
        Unit unit;
        unit.InitMovement(&finder);
        unit.m_Position.Set(50.0f, 50.0f, 0.0f);
        unit.m_MotionRecord.m_Parameters[2] = 2.0f;
        unit.m_pPath = Path::Create(unit.m_Position, K_Vector3(c.m_X, c.m_Y, 0.0f), &finder, 0);
        ASSERT_NE(unit.m_pPath, nullptr);
        unit.m_pPath->FirstWaypoint()->m_Flags = c.m_Flags;
        unit.SteerAlongPath(&unit);
        EXPECT_NEAR(unit.m_MotionRecord.m_Speed, c.m_Expected, 1e-4f) << c.m_X << "," << c.m_Y;
        // The unit turns toward its velocity, at most 60 degrees in a turn.
        const K_Vector3 forward = unit.GetForward();
        K_Vector3 way(c.m_X - 50.0f, c.m_Y - 50.0f, 0.0f);
        way.Normalize();
        // The dot product is the cosine of the angle still left. The unit must end within 60
        // degrees of its way (cosine 0.5) or, if it began further off, no further off than that:
        // at 116.6 degrees the bound is about -0.447.
        EXPECT_GE(DotProduct(forward, way), std::fmin(0.5f, DotProduct(K_Vector3(0, 1, 0), way)) - 1e-4f);
        // The movement is reset while the path pool still exists; the pool is shut down after the
        // loop.
        unit.ResetMovement();
    }
    ShutdownPathPool();
}

TEST(UnitSteering, AlongAnAxisTheUnitStillTurnsToItsWay) {
    ASSERT_EQ(InitPathPool(100.0f, 100.0f), 1);
    OpenFinder finder;
    Unit unit;
    unit.InitMovement(&finder);
    unit.m_Position.Set(50.0f, 50.0f, 0.0f);
    unit.m_MotionRecord.m_Parameters[2] = 2.0f;
    unit.m_pPath = Path::Create(unit.m_Position, K_Vector3(60.0f, 50.0f, 0.0f), &finder, 0);
    ASSERT_NE(unit.m_pPath, nullptr);
    // At 60 degrees a turn, a way 90 degrees off needs two turns; the third leaves some slack.
    for (int turn = 0; turn < 3; ++turn) unit.SteerAlongPath(&unit);
    EXPECT_NEAR(unit.GetForward().x, 1.0f, 1e-3f);
    unit.ResetMovement();
    ShutdownPathPool();
}

// A unit walking +y toward (50, 60) with a soldier standing 3 ahead on its line: on a sixth turn
// of its move, or every turn while its group-steering flag is set, it steers round the soldier on
// its left (-x); toward a flagged waypoint, past a soldier of its own pathing group or between
// sixth turns it keeps straight on.
TEST_F(UnitSpeed, AUnitSteersRoundTheUnitAheadOnItsSteeringTurns) {
    ASSERT_EQ(InitPathPool(100.0f, 100.0f), 1);
    InstallUnitPathingSeam();
    PathingWorld world;
    world.m_pUnits = &gSweepIndexes[kSweepUnits];
    world.m_MapWidth = world.m_MapHeight = 100.0f;
    // The pathing world has to know the unit index and the map size before units steer, since the
    // soldier ahead is met through it.
    SetPathingWorld(world);
    gPathingGroupManager.Init();
    OpenFinder finder;
    struct Case {
        const char* m_What;
        int32_t m_StepCounter;
        int32_t m_GroupSteering;
        uint32_t m_Flags;   // the waypoint's
        int m_SameGroup;    // the soldier ahead moves in the walker's group
        int m_Avoids;
    };
    // A step counter of 0 counts as a sixth turn and 3 does not, so the third row avoids purely
    // because of the group-steering flag. The last two rows do fall on a steering turn, so there
    // the flagged waypoint or the shared group is what keeps the unit straight.
    const Case cases[] = {
        {"a sixth turn", 0, 0, 0, 0, 1},
        {"between sixth turns", 3, 0, 0, 0, 0},
        {"group steering every turn", 3, 1, 0, 0, 1},
        {"a flagged waypoint", 0, 0, 1, 0, 0},
        {"the soldier ahead is of its group", 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_What);
        Unit* pWalker = Create(1, 0, 50.0f, 40.0f);
        Unit* pAhead = Create(1, 0, 50.0f, 43.0f);
        ASSERT_TRUE(pWalker && pAhead);
        ASSERT_GT(pWalker->GetRadius() + pAhead->GetRadius(), 0.0f);
        PathingGroup* pGroup = nullptr;
        if (c.m_SameGroup) {
            pGroup = gPathingGroupManager.TakeGroup();
            ASSERT_NE(pGroup, nullptr);
            pGroup->AddMember(pWalker);
            pGroup->AddMember(pAhead);
            ASSERT_EQ(pWalker->GetPathingGroup(), pGroup);
        }
        pWalker->FacePosition(50.0f, 60.0f, 0);
        pWalker->m_MotionRecord.m_Parameters[2] = 2.0f;
        // Velocity and speed are set to agree, so the unit is already walking straight at the
        // soldier at its maximum speed.
        pWalker->m_MotionRecord.m_Velocity.Set(0.0f, 2.0f, 0.0f);
        pWalker->m_MotionRecord.m_Speed = 2.0f;
        pWalker->m_StepCounter = c.m_StepCounter;
        pWalker->m_GroupSteering = c.m_GroupSteering;
        pWalker->m_WayAheadClear = 0;
        pWalker->m_pPath = Path::Create(pWalker->m_Position, K_Vector3(50.0f, 60.0f, 0.0f), &finder, 0);
        ASSERT_NE(pWalker->m_pPath, nullptr);
        pWalker->m_pPath->FirstWaypoint()->m_Flags = c.m_Flags;
        pWalker->SteerAlongPath(pWalker);
        const K_Vector3& v = pWalker->m_MotionRecord.m_Velocity;
        if (c.m_Avoids) {
            EXPECT_LT(v.x, -0.1f);
            EXPECT_EQ(pWalker->m_PathingFields.m_InAvoidance, 1);
        } else {
            EXPECT_FLOAT_EQ(v.x, 0.0f);
            EXPECT_EQ(pWalker->m_PathingFields.m_InAvoidance, 0);
        }
        // Stepping aside may turn the velocity but not lengthen it beyond the maximum.
        EXPECT_LE(pWalker->m_MotionRecord.m_Speed, 2.0f + 1e-5f);
        // The group is emptied and the manager updated while both members still exist; after that
        // the count of active groups must be back at zero.
        if (pGroup) pGroup->Clear();
        gPathingGroupManager.Update();
        gUnitManager.FreeUnit(pWalker);
        gUnitManager.FreeUnit(pAhead);
    }
    EXPECT_EQ(gPathingGroupManager.GetActiveCount(), 0u);
    gPathingGroupManager.Shutdown();
    // An empty world replaces the one set above, so no pointer to the unit index stays behind for
    // later tests.
    SetPathingWorld(PathingWorld());
    ResetPathingSeam();
    ShutdownPathPool();
}

} // namespace unit_speed_test
