// Stepping around buildings: each way the detour can go, with the waypoints worked out by hand
// from a 4 x 4 footprint at (50, 50) whose corners, pushed 1 unit out along the diagonals, lie
// at 50 +- 2.7071068.
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Quaternion.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kLow = 50.0f - 2.7071068f;
constexpr float kHigh = 50.0f + 2.7071068f;

// Open ground: every line is clear except those ending at a blocked point, and a plan leaves the
// destination as the only waypoint.
class OpenFinder : public PathFinder {
public:
    int IsLineClear(const K_Vector3& from, const K_Vector3& to) override {
        for (const K_Vector3& b : m_Blocked)
            if ((std::fabs(to.x - b.x) < 1e-3f && std::fabs(to.y - b.y) < 1e-3f) ||
                (std::fabs(from.x - b.x) < 1e-3f && std::fabs(from.y - b.y) < 1e-3f))
                return 0;
        return 1;
    }
    int PlanPath(const K_Vector3&, Path*) override { return 1; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3&) override { return 1; }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }
    std::vector<K_Vector3> m_Blocked;
};

struct FakeBuilding {
    uint32_t m_Handle;
    K_OrientedBox m_Box;
};

// Buildings listed in the order the index would sweep them.
class FakeBuildings : public MoveBuildingSeam {
public:
    uint32_t QueryBuildings(float x0, float y0, float x1, float y1, uint32_t* pHandles,
                            uint32_t capacity) override {
        uint32_t n = 0;
        for (const FakeBuilding& b : m_Buildings) {
            const K_Vector3& c = b.m_Box.m_Centre;
            const float r = std::hypot(b.m_Box.m_HalfExtents.x, b.m_Box.m_HalfExtents.y);
            if (c.x + r < x0 || c.x - r > x1 || c.y + r < y0 || c.y - r > y1) continue;
            if (n < capacity) pHandles[n++] = b.m_Handle;
        }
        return n;
    }
    int GetFootprint(uint32_t handle, K_OrientedBox& out) override {
        for (const FakeBuilding& b : m_Buildings)
            if (b.m_Handle == handle) {
                out = b.m_Box;
                return 1;
            }
        return 0;
    }
    void Add(uint32_t handle, float x, float y, float hx, float hy, float degrees = 0.0f) {
        FakeBuilding b{handle, K_OrientedBox()};
        b.m_Box.m_HalfExtents.Set(hx, hy, 3.0f);
        b.m_Box.m_Centre.Set(x, y, 0.0f);
        b.m_Box.m_Rotation.SetIdentity();
        if (degrees != 0.0f) b.m_Box.m_Rotation.RotateAxisAngleDeg(0.0f, 0.0f, 1.0f, degrees);
        m_Buildings.push_back(b);
    }
    std::vector<FakeBuilding> m_Buildings;
};

class UnitMoveDetour : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitPathPool(100.0f, 100.0f));
        gMoveSeams.m_pBuildings = &m_Buildings;
        m_Unit.InitMovement(&m_Finder);
        m_Unit.m_DestinationRadius = 0.5f;
    }
    void TearDown() override {
        if (m_Unit.m_pPath) Path::Release(m_Unit.m_pPath);
        m_Unit.m_pPath = nullptr;
        ResetMoveSeams();
        ShutdownPathPool();
    }
    void Place(float x, float y, float tx, float ty) {
        m_Unit.m_Position.Set(x, y, 0.0f);
        m_Unit.m_pPath = Path::Create(m_Unit.m_Position, K_Vector3(tx, ty, 0.0f), &m_Finder, 1);
        ASSERT_NE(m_Unit.m_pPath, nullptr);
    }
    std::vector<K_Vector3> Waypoints() {
        std::vector<K_Vector3> out;
        for (PathWaypoint* p = m_Unit.m_pPath->FirstWaypoint(); p; p = p->GetNext())
            out.push_back(p->m_Position);
        return out;
    }

    OpenFinder m_Finder;
    FakeBuildings m_Buildings;
    Unit m_Unit;
};

struct DetourCase {
    const char* m_Name;
    float m_X, m_Y;   // the unit
    float m_TX, m_TY; // the waypoint it heads for
    std::vector<K_Vector3> m_Blocked;
    std::vector<K_Vector3> m_Expected;
};

TEST_F(UnitMoveDetour, EachBranchInsertsTheCornersWorkedOutByHand) {
    const DetourCase cases[] = {
        {"the straight way misses the footprint", 40, 40, 40, 60, {}, {{40, 60, 0}}},
        // Corners 1 and 3 both see the unit and the target: the first in corner order.
        {"one corner sees both ends", 46, 44, 54, 56, {}, {{kHigh, kLow, 0}, {54, 56, 0}}},
        // Straight across: no corner sees both; corner 0 with its neighbour 3 ties with 1 and 2.
        {"two neighbouring corners", 50, 40, 50, 60, {},
         {{kLow, kLow, 0}, {kLow, kHigh, 0}, {50, 60, 0}}},
        {"a corner the path finder blocks is not used", 50, 40, 50, 60, {{kLow, kLow, 0}},
         {{kHigh, kLow, 0}, {kHigh, kHigh, 0}, {50, 60, 0}}},
        // The target inside the footprint: the nearest corner (a tie of 0 and 1 keeps 0) takes
        // the waypoint's place.
        {"no corner sees the target", 50, 40, 50, 50, {}, {{kLow, kLow, 0}}},
        // The nearest corner 0 blocked from the unit: its neighbour 1 first, then corner 0.
        {"the nearest corner hidden", 44, 44, 50, 50, {{kLow, kLow, 0}},
         {{kHigh, kLow, 0}, {kLow, kLow, 0}}},
    };
    for (const DetourCase& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Buildings.m_Buildings.clear();
        m_Buildings.Add(7, 50, 50, 2, 2);
        m_Finder.m_Blocked = c.m_Blocked;
        Place(c.m_X, c.m_Y, c.m_TX, c.m_TY);
        m_Unit.DetourAroundBuilding(7, K_Vector3(c.m_TX, c.m_TY, 0.0f));
        const std::vector<K_Vector3> got = Waypoints();
        ASSERT_EQ(got.size(), c.m_Expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.m_Expected[i].x, 1e-4) << i;
            EXPECT_NEAR(got[i].y, c.m_Expected[i].y, 1e-4) << i;
        }
        EXPECT_TRUE(m_Unit.IsDetourPlanned());
        Path::Release(m_Unit.m_pPath);
        m_Unit.m_pPath = nullptr;
    }
}

TEST_F(UnitMoveDetour, AUnitAgainstTheWallIsJudgedFromJustOutside) {
    // At (50, 48.5) inside the footprint no corner is seen; pushed out to (50, 47.07) (ground
    // radius 2.83 + 0.1 below the centre), corners 0 and 1 are, and 0 pairs with 3.
    m_Buildings.Add(7, 50, 50, 2, 2);
    Place(50.0f, 48.5f, 50.0f, 60.0f);
    m_Unit.DetourAroundBuilding(7, K_Vector3(50.0f, 60.0f, 0.0f));
    const std::vector<K_Vector3> got = Waypoints();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0].x, kLow, 1e-4);
    EXPECT_NEAR(got[0].y, kLow, 1e-4);
    EXPECT_NEAR(got[1].x, kLow, 1e-4);
    EXPECT_NEAR(got[1].y, kHigh, 1e-4);
}

TEST_F(UnitMoveDetour, PlacedWaypointsHeadFromThePointBeforeThem) {
    m_Buildings.Add(7, 50, 50, 2, 2);
    Place(50.0f, 40.0f, 50.0f, 60.0f);
    m_Unit.DetourAroundBuilding(7, K_Vector3(50.0f, 60.0f, 0.0f));
    PathWaypoint* a = m_Unit.m_pPath->FirstWaypoint();
    PathWaypoint* b = a->GetNext();
    PathWaypoint* end = b->GetNext();
    const float ax = kLow - 50.0f, ay = kLow - 40.0f, al = std::hypot(ax, ay);
    EXPECT_NEAR(a->m_LegDirection.x, ax / al, 1e-5);
    EXPECT_NEAR(a->m_LegDirection.y, ay / al, 1e-5);
    EXPECT_NEAR(b->m_LegDirection.x, 0.0f, 1e-5);
    EXPECT_NEAR(b->m_LegDirection.y, 1.0f, 1e-5);
    const float ex = 50.0f - kLow, ey = 60.0f - kHigh, el = std::hypot(ex, ey);
    EXPECT_NEAR(end->m_LegDirection.x, ex / el, 1e-5);
    EXPECT_NEAR(end->m_LegDirection.y, ey / el, 1e-5);
    EXPECT_EQ(a->m_Flags & 1u, 1u);
    EXPECT_EQ(b->m_Flags & 1u, 1u);
    EXPECT_EQ(end->m_Flags & 1u, 0u); // judged again once the corners are passed
}

TEST_F(UnitMoveDetour, AvoidanceTurnsAtTheNearestBuildingOnce) {
    // Two buildings across the way; the farther (its corner 0 would be 0.5 higher) is listed
    // first in the sweep.
    m_Buildings.Add(8, 50, 50.5f, 2, 2);
    m_Buildings.Add(7, 50, 50, 2, 2);
    Place(50.0f, 40.0f, 50.0f, 70.0f);
    m_Unit.AvoidBuildings();
    std::vector<K_Vector3> got = Waypoints();
    ASSERT_GE(got.size(), 2u);
    EXPECT_NEAR(got[0].x, kLow, 1e-4);
    EXPECT_NEAR(got[0].y, kLow, 1e-4);
    const size_t count = got.size();
    m_Unit.AvoidBuildings(); // the detour is planned once per waypoint
    EXPECT_EQ(Waypoints().size(), count);
}

TEST_F(UnitMoveDetour, ARotatedFootprintTurnsItsCorners) {
    // Turned by 90 degrees a 4 x 2 footprint is 2 wide and 4 deep; the corners follow.
    m_Buildings.Add(7, 50, 50, 2, 1, 90.0f);
    Place(46.0f, 44.0f, 54.0f, 56.0f);
    m_Unit.DetourAroundBuilding(7, K_Vector3(54.0f, 56.0f, 0.0f));
    const std::vector<K_Vector3> got = Waypoints();
    ASSERT_EQ(got.size(), 2u);
    // Corner 0 of the box, (-2.707, -1.707) in its own frame, turned: (51.707, 47.293).
    EXPECT_NEAR(got[0].x, 50.0f + 1.7071068f, 1e-4);
    EXPECT_NEAR(got[0].y, 50.0f - 2.7071068f, 1e-4);
}

TEST_F(UnitMoveDetour, AWaypointIsNearABuildingWithinTheUnitsRadiusOfItsOutline) {
    m_Buildings.Add(7, 50, 50, 2, 2);
    m_Buildings.Add(8, 50, 56, 2, 2, 45.0f);
    struct Case {
        float m_X, m_Y;
        int m_Near;
    };
    // Radius 0.5. The outline, not the area, is measured: the centre is 2 from every side. The
    // turned building's corner points down at (50, 53.17).
    const Case cases[] = {{52.3f, 50.0f, 1}, {53.0f, 50.0f, 0}, {50.0f, 50.0f, 0},
                          {50.0f, 47.6f, 1}, {50.0f, 52.8f, 1}, {51.0f, 53.0f, 0}};
    PathWaypoint waypoint;
    for (const Case& c : cases) {
        waypoint.m_Position.Set(c.m_X, c.m_Y, 0.0f);
        EXPECT_EQ(m_Unit.IsWaypointNearBuilding(&waypoint), c.m_Near) << c.m_X << "," << c.m_Y;
    }
}

class CuttingTerrain : public MoveTerrainSeam {
public:
    int CutsSegment(const K_Vector3& from, const K_Vector3& to) override {
        m_From = from;
        m_To = to;
        return m_Cuts;
    }
    int m_Cuts = 0;
    K_Vector3 m_From, m_To;
};

TEST_F(UnitMoveDetour, LineOfSightIsCutByTheGroundAndByFootprintsUnlessAimedAt) {
    CuttingTerrain terrain;
    gMoveSeams.m_pTerrain = &terrain;
    m_Buildings.Add(7, 50, 50, 2, 2);
    struct Case {
        const char* m_Name;
        float m_X, m_Y;
        int m_Cuts;
        int m_Clear; // HasClearLineOfSight
        int m_Seen;  // HasLineOfSight
    };
    const Case cases[] = {
        {"open ground", 40, 60, 0, 1, 1},
        {"the ground in between", 40, 60, 1, 0, 0},
        {"behind the building", 50, 60, 0, 0, 0},
        {"on the building", 50, 50.5f, 0, 0, 1},
        {"0.05 from its wall", 50, 47.95f, 0, 1, 1},
    };
    m_Unit.m_IndexedPosition.Set(50.0f, 40.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        terrain.m_Cuts = c.m_Cuts;
        EXPECT_EQ(m_Unit.HasClearLineOfSight(K_Vector3(c.m_X, c.m_Y, 0.0f)), c.m_Clear);
        EXPECT_EQ(m_Unit.HasLineOfSight(K_Vector3(c.m_X, c.m_Y, 0.0f)), c.m_Seen);
    }
    // The ground is asked from the indexed position (no eye height without a type) to 1 above
    // the point.
    EXPECT_FLOAT_EQ(terrain.m_From.y, 40.0f);
    EXPECT_FLOAT_EQ(terrain.m_To.z, 1.0f);
}

// A group member's look-ahead point: past the waypoint by its place in the group (turned with
// the heading since the first one seen), 10 further on, and kept 2.51 inside a 100 x 100 map.
TEST_F(UnitMoveDetour, TheLookAheadPointFollowsThePlaceInTheGroupAndStaysOnTheMap) {
    PathingWorld world;
    world.m_MapWidth = world.m_MapHeight = 100.0f;
    SetPathingWorld(world);
    PathingGroup group;
    group.m_Members.AddTail(1);
    K_List<PathingGroup*> active;
    const PathingGroupRef reference = active.AddHead(&group);
    struct Case {
        const char* m_Name;
        float m_X, m_Y, m_TX, m_TY; // the unit and its only waypoint
        float m_OffsetX, m_OffsetY;
        float m_ExpectedX, m_ExpectedY;
    };
    const Case cases[] = {
        // Heading +y is the reference; from (48, 40) toward the waypoint: (2, 20) / 20.0998.
        {"along y", 50, 40, 50, 60, 2, 0, 52.0f + 0.9950372f, 60.0f + 9.950372f},
        // Beyond the top: y set to 97.49 and x moved along the line from the unit (it is
        // straight up, so x stays).
        {"clamped", 50, 80, 50, 95, 0, 0, 50.0f, 97.49f},
        // A line along the bound keeps its other coordinate instead of dividing by 0.
        {"along the bound", 50, 99, 60, 99, 0, 0, 70.0f, 97.49f},
        // Clamped to (97.49, 80.9), more than 20 from the last waypoint: the waypoint itself.
        {"far from the last waypoint", 10, 50, 95, 50, 0, 30, 95.0f, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Place(c.m_X, c.m_Y, c.m_TX, c.m_TY);
        m_Unit.m_PathingFields.m_GroupReference = reference;
        m_Unit.m_PathingFields.m_FormationOffset.Set(c.m_OffsetX, c.m_OffsetY, 0.0f);
        m_Unit.m_FormationAngleSet = 0;
        m_Unit.UpdateLookAhead();
        EXPECT_NEAR(m_Unit.m_LookAheadPoint.x, c.m_ExpectedX, 1e-4);
        EXPECT_NEAR(m_Unit.m_LookAheadPoint.y, c.m_ExpectedY, 1e-4);
        Path::Release(m_Unit.m_pPath);
        m_Unit.m_pPath = nullptr;
    }
    // The offset (0, 2) taken heading +x turns with the unit: heading -y it is (2, 0).
    Place(20, 50, 40, 50);
    m_Unit.m_PathingFields.m_FormationOffset.Set(0.0f, 2.0f, 0.0f);
    m_Unit.m_FormationAngleSet = 0;
    m_Unit.UpdateLookAhead();
    EXPECT_NEAR(m_Unit.m_LookAheadPoint.x, 40.0f + 9.950372f, 1e-4);
    EXPECT_NEAR(m_Unit.m_LookAheadPoint.y, 52.0f + 0.9950372f, 1e-4);
    m_Unit.m_pPath->FirstWaypoint()->m_Position.Set(20.0f, 30.0f, 0.0f);
    m_Unit.UpdateLookAhead();
    EXPECT_NEAR(m_Unit.m_LookAheadPoint.x, 22.0f, 1e-4);
    EXPECT_NEAR(m_Unit.m_LookAheadPoint.y, 20.0f, 1e-4);
    // Alone, a unit has no look-ahead point of its own.
    m_Unit.ClearPathingGroupLink();
    m_Unit.m_LookAheadPoint.Set(1.0f, 2.0f, 0.0f);
    m_Unit.UpdateLookAhead();
    EXPECT_FLOAT_EQ(m_Unit.m_LookAheadPoint.x, 1.0f);
    SetPathingWorld(PathingWorld());
}

} // namespace
