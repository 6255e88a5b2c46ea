// The sector path finder on small drawn maps: the search's order rules (stored portal order,
// equal costs, a cheaper parent found later), maps stored without portal rectangles, grids
// smaller than the map, NaN points, missing back portals, goals cut off by a roadblock, the
// passable-neighbour octants, and plans that must not depend on what was planned before.
#include "PathTestMaps.h"
#include "world/Path.h"
#include "world/PathFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using path_test::DrawnMap;
using path_test::LoadedMap;
using path_test::PortalSegment;

struct Point {
    float x, y;
};

class PathFinderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitPathPool(64.0f, 64.0f), 1); }
    void TearDown() override { ShutdownPathPool(); }

    // The raw plan (no straight-line test, no smoothing): the path holds only the goal when
    // the search starts, and the waypoints it adds come back with the goal last.
    static int RawPlan(SectorPathFinder& finder, Point start, Point goal,
                       std::vector<Point>* pOut) {
        Path* pPath = TakePathByIndex(0);
        EXPECT_NE(pPath, nullptr);
        pPath->SetFinder(&finder);
        pPath->PushWaypoint(K_Vector3(goal.x, goal.y, 0));
        const int ok = finder.PlanPath(K_Vector3(start.x, start.y, 0), pPath);
        pOut->clear();
        for (PathWaypoint* w = pPath->FirstWaypoint(); w; w = w->GetNext())
            pOut->push_back({w->m_Position.x, w->m_Position.y});
        Path::Release(pPath);
        return ok;
    }

    static void ExpectPoints(const std::vector<Point>& got, const std::vector<Point>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << "waypoint " << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << "waypoint " << i;
        }
    }
};

// Sector 1 is expanded first (its portal is nearest the start), but its portal to the goal
// sector 3 is far along it; sector 2, expanded next, reaches 3 more cheaply while 3 still waits
// on the open list. Sector 3 takes 2 as its parent, so the route runs up the right side.
//   cost of 3 through 1: 2.236 + 8.246 + 6.083 = 16.565; through 2: 11.045 + 2 + 1.414 = 14.459
TEST_F(PathFinderTest, CheaperParentFoundLaterTakesTheRoute) {
    DrawnMap drawn;
    drawn.width = 8;
    drawn.height = 3;
    drawn.rows = {"33333333", "11111#22", "00000000"};
    drawn.portals = {{0, 1, 0, 2, 2, 2},  {0, 2, 12, 2, 16, 2}, {1, 0, 0, 2, 2, 2},
                     {1, 3, 8, 4, 10, 4}, {2, 0, 12, 2, 16, 2}, {2, 3, 12, 4, 16, 4},
                     {3, 1, 8, 4, 10, 4}, {3, 2, 12, 4, 16, 4}};
    LoadedMap map;
    ASSERT_EQ(map.Load(drawn), 1);
    SectorPathFinder finder(&map.m_Map, &map.m_Grid, map.WorldWidth(), map.WorldHeight());
    std::vector<Point> got;
    ASSERT_EQ(RawPlan(finder, {3, 1}, {15, 5}, &got), 1);
    // On 3's portal where the line from the goal to the centre of 2's portal crosses it, then
    // on 2's portal to 0, clamped to the portal's end.
    ExpectPoints(got, {{12, 2}, {15.0f - 1.0f / 3.0f, 4}, {15, 5}});
    EXPECT_EQ(finder.GetSectorsExpanded(), 4u);
}

// Two routes of exactly equal cost: the sector reached through the first stored portal is
// queued first, leaves first, and keeps the goal sector as its child, since an equal cost does
// not re-parent.
TEST_F(PathFinderTest, EqualCostsFollowStoredPortalOrder) {
    struct Case {
        const char* name;
        bool rightFirst;
        std::vector<Point> want;
    };
    const Case cases[] = {{"left portal stored first", false, {{2, 2}, {2, 4}, {3, 5}}},
                          {"right portal stored first", true, {{4, 2}, {4, 4}, {3, 5}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnMap drawn;
        drawn.width = 3;
        drawn.height = 3;
        drawn.rows = {"333", "1#2", "000"};
        const PortalSegment left{0, 1, 0, 2, 2, 2}, right{0, 2, 4, 2, 6, 2};
        drawn.portals = {c.rightFirst ? right : left, c.rightFirst ? left : right,
                         {1, 0, 0, 2, 2, 2},          {1, 3, 0, 4, 2, 4},
                         {2, 0, 4, 2, 6, 2},          {2, 3, 4, 4, 6, 4},
                         {3, 1, 0, 4, 2, 4},          {3, 2, 4, 4, 6, 4}};
        LoadedMap map;
        ASSERT_EQ(map.Load(drawn), 1);
        SectorPathFinder finder(&map.m_Map, &map.m_Grid, map.WorldWidth(), map.WorldHeight());
        std::vector<Point> got;
        ASSERT_EQ(RawPlan(finder, {3, 1}, {3, 5}, &got), 1);
        ExpectPoints(got, c.want);
    }
}

// A portal centre exactly at the entry point still costs 0.5 to reach: the start lies on the
// centre of the portal to sector 1, 0.3 from the portal to sector 2, and both lead on to the
// goal sector 3 by equal legs, so the route runs through 2 (through 1 were the step free).
TEST_F(PathFinderTest, ZeroStepCostsHalf) {
    DrawnMap drawn;
    drawn.width = 4;
    drawn.height = 2;
    drawn.rows = {"3333", "0012"};
    drawn.portals = {{0, 1, 1, 0.5f, 1, 1.5f}, {0, 2, 1.3f, 1, 1.3f, 1}, {1, 0, 1, 0.5f, 1, 1.5f},
                     {1, 3, 1, 3, 1, 3},       {2, 0, 1.3f, 1, 1.3f, 1}, {2, 3, 1.3f, 3, 1.3f, 3},
                     {3, 1, 1, 3, 1, 3},       {3, 2, 1.3f, 3, 1.3f, 3}};
    LoadedMap map;
    ASSERT_EQ(map.Load(drawn), 1);
    SectorPathFinder finder(&map.m_Map, &map.m_Grid, map.WorldWidth(), map.WorldHeight());
    std::vector<Point> got;
    ASSERT_EQ(RawPlan(finder, {1, 1}, {1.15f, 3.5f}, &got), 1);
    ExpectPoints(got, {{1.3f, 1}, {1.3f, 3}, {1.15f, 3.5f}});
}

// Sectors stored in the old form carry no portal rectangles: the portal is the border the two
// sectors share, so the route is the one the same map with rectangles gives, not one through
// the sector centres.
TEST_F(PathFinderTest, OldFormMapsUseTheSharedBorder) {
    for (bool oldForm : {false, true}) {
        SCOPED_TRACE(oldForm ? "old form" : "with rectangles");
        DrawnMap drawn;
        drawn.width = 3;
        drawn.height = 3;
        drawn.rows = {"222", "1##", "000"};
        drawn.oldForm = oldForm;
        LoadedMap map;
        ASSERT_EQ(map.Load(drawn), 1);
        ASSERT_EQ(map.m_Map.GetSector(0)->HasPortalRects(), oldForm ? 0 : 1);
        SectorPathFinder finder(&map.m_Map, &map.m_Grid, map.WorldWidth(), map.WorldHeight());
        std::vector<Point> got;
        ASSERT_EQ(RawPlan(finder, {5, 1}, {5, 5}, &got), 1);
        ExpectPoints(got, {{2, 2}, {2, 4}, {5, 5}});
        Path* pPath = Path::Create(K_Vector3(5, 1, 0), K_Vector3(5, 5, 0), &finder, 0);
        ASSERT_NE(pPath, nullptr);
        EXPECT_EQ(pPath->GetWaypointCount(), 3u);
        Path::Release(pPath);
    }
}

// A map whose goal sector has no portal back to the sector the search came from: the plan
// fails and nothing stays taken, instead of reading a portal that is not there.
TEST_F(PathFinderTest, MissingBackPortalFailsThePlan) {
    DrawnMap drawn;
    drawn.width = 3;
    drawn.height = 3;
    drawn.rows = {"222", "1##", "000"};
    drawn.portals = {{0, 1, 0, 2, 2, 2}, {1, 0, 0, 2, 2, 2}, {1, 2, 0, 4, 2, 4}};
    LoadedMap map;
    ASSERT_EQ(map.Load(drawn), 1);
    SectorPathFinder finder(&map.m_Map, &map.m_Grid, map.WorldWidth(), map.WorldHeight());
    std::vector<Point> got;
    EXPECT_EQ(RawPlan(finder, {5, 1}, {5, 5}, &got), 0);
    ExpectPoints(got, {{5, 5}});
    const uint32_t freePaths = GetFreePathCount(), freeWaypoints = GetFreeWaypointCount();
    EXPECT_EQ(Path::Create(K_Vector3(5, 1, 0), K_Vector3(5, 5, 0), &finder, 1), nullptr);
    EXPECT_EQ(GetFreePathCount(), freePaths);
    EXPECT_EQ(GetFreeWaypointCount(), freeWaypoints);
}

// Points outside the map, outside the grid's own size (which may be smaller than the map's),
// on blocked cells, in closed roadblocks, or with a NaN coordinate are impassable.
TEST_F(PathFinderTest, PointPassability) {
    DrawnMap drawn;
    drawn.width = 4;
    drawn.height = 2;
    drawn.rows = {"0#22", "0122"};
    drawn.roadblocks = {{1, 7}};
    LoadedMap map;
    ASSERT_EQ(map.Load(drawn), 1);
    map.m_Map.SetRoadblockOpen(7, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        int fullGrid, narrowGrid; // the grid as drawn, and cut to 3 columns
    };
    const Case cases[] = {{1, 1, 1, 1}, {3, 1, 0, 0},     {3, 3, 0, 0},   {5, 1, 1, 1},
                          {7, 1, 1, 0}, {7.99f, 3, 1, 0}, {8, 1, 0, 0},   {-0.01f, 1, 0, 0},
                          {1, 4, 0, 0}, {nan, 1, 0, 0},   {1, nan, 0, 0}, {0, 0, 1, 1}};
    for (int narrow : {0, 1}) {
        BitGrid grid;
        grid.m_Width = narrow ? 3 : 4;
        grid.m_Height = 2;
        grid.m_Bits.Resize(8);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < uint32_t(grid.m_Width); ++x)
                if (map.m_Grid.Test(x, y)) grid.m_Bits.Set(x + y * uint32_t(grid.m_Width));
        SectorPathFinder finder(&map.m_Map, &grid, map.WorldWidth(), map.WorldHeight());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") narrow " << narrow);
            EXPECT_EQ(finder.IsPointPassable(K_Vector3(c.x, c.y, 0)),
                      narrow ? c.narrowGrid : c.fullGrid);
        }
        // The roadblock opened: its cell passes again.
        map.m_Map.SetRoadblockOpen(7, 1);
        EXPECT_EQ(finder.IsPointPassable(K_Vector3(3, 1, 0)), 1);
        map.m_Map.SetRoadblockOpen(7, 0);
        // A NaN end makes no line clear and no plan.
        EXPECT_EQ(finder.IsLineClear(K_Vector3(nan, 1, 0), K_Vector3(5, 1, 0)), 0);
        EXPECT_EQ(finder.IsLineClear(K_Vector3(1, 1, 0), K_Vector3(1, nan, 0)), 0);
        std::vector<Point> got;
        EXPECT_EQ(RawPlan(finder, {nan, 1}, {5, 1}, &got), 0);
        // A line starting left of the map is refused rather than walked through wrapped cells.
        EXPECT_EQ(finder.IsLineClear(K_Vector3(-3, 1, 0), K_Vector3(1.5f, 1, 0)), 0);
    }
}

// A goal behind a closed roadblock: the reachability check refuses it before planning; the
// plan itself moves the goal back along the line to the first cell in a connected area.
TEST_F(PathFinderTest, GoalCutOffByRoadblockMovesBack) {
    DrawnMap drawn;
    drawn.width = 4;
    drawn.height = 1;
    drawn.rows = {"0012"};
    drawn.roadblocks = {{2, 9}};
    LoadedMap map;
    ASSERT_EQ(map.Load(drawn), 1);
    map.m_Map.SetRoadblockOpen(9, 0);
    SectorPathFinder finder(&map.m_Map, &map.m_Grid, map.WorldWidth(), map.WorldHeight());
    EXPECT_EQ(finder.CanReach(K_Vector3(1, 1, 0), K_Vector3(7, 1, 0)), 0);
    EXPECT_EQ(Path::Create(K_Vector3(1, 1, 0), K_Vector3(7, 1, 0), &finder, 0), nullptr);
    std::vector<Point> got;
    ASSERT_EQ(RawPlan(finder, {1, 1}, {7, 1}, &got), 1);
    ExpectPoints(got, {{4, 1}, {5, 1}});
    map.m_Map.SetRoadblockOpen(9, 1);
    EXPECT_EQ(finder.CanReach(K_Vector3(1, 1, 0), K_Vector3(7, 1, 0)), 1);
}

// The eight neighbours of a blocked cell, tried in the order of the octant the point lies in.
// Each row lists, for one point in the middle cell of a 3 x 3 grid, the neighbour cells in the
// order they must be chosen as the earlier ones are blocked in turn.
TEST_F(PathFinderTest, PassableNeighbourFollowsTheOctantOrder) {
    struct Case {
        int octant;
        float fx, fy; // the point's place within the cell
        int order[8][2];
    };
    const Case cases[] = {
        {0, 0.2f, 0.6f, {{-1, 0}, {0, 1}, {-1, 1}, {0, -1}, {-1, -1}, {1, 0}, {1, 1}, {1, -1}}},
        {1, 0.4f, 0.9f, {{0, 1}, {-1, 0}, {-1, 1}, {1, 0}, {1, 1}, {0, -1}, {-1, -1}, {1, -1}}},
        {2, 0.6f, 0.9f, {{0, 1}, {1, 0}, {1, 1}, {-1, 0}, {-1, 1}, {0, -1}, {1, -1}, {-1, -1}}},
        {3, 0.9f, 0.6f, {{1, 0}, {0, 1}, {1, 1}, {0, -1}, {1, -1}, {-1, 0}, {-1, 1}, {-1, -1}}},
        {4, 0.9f, 0.4f, {{1, 0}, {0, -1}, {1, -1}, {0, 1}, {1, 1}, {-1, 0}, {-1, -1}, {-1, 1}}},
        {5, 0.6f, 0.2f, {{0, -1}, {1, 0}, {1, -1}, {-1, 0}, {-1, -1}, {0, 1}, {1, 1}, {-1, 1}}},
        {6, 0.4f, 0.2f, {{0, -1}, {-1, 0}, {-1, -1}, {1, 0}, {1, -1}, {0, 1}, {-1, 1}, {1, 1}}},
        {7, 0.2f, 0.4f, {{-1, 0}, {0, -1}, {-1, -1}, {0, 1}, {-1, 1}, {1, 0}, {1, -1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "octant " << c.octant);
        BitGrid grid;
        grid.m_Width = 3;
        grid.m_Height = 3;
        grid.m_Bits.Resize(9);
        grid.m_Bits.SetAll();
        grid.m_Bits.Clear(4);
        SectorPathFinder finder(nullptr, &grid, 6.0f, 6.0f);
        const K_Vector3 src(2.0f + 2.0f * c.fx, 2.0f + 2.0f * c.fy, 7.0f);
        for (int i = 0; i < 8; ++i) {
            K_Vector3 out(-1, -1, -1);
            ASSERT_EQ(finder.FindPassableNeighbour(src, &out), 1) << "step " << i;
            EXPECT_EQ(int(std::floor(out.x / 2)) - 1, c.order[i][0]) << "step " << i;
            EXPECT_EQ(int(std::floor(out.y / 2)) - 1, c.order[i][1]) << "step " << i;
            EXPECT_EQ(out.z, 7.0f);
            grid.m_Bits.Clear(uint32_t(1 + c.order[i][0] + 3 * (1 + c.order[i][1])));
        }
        K_Vector3 out(-1, -1, -1);
        EXPECT_EQ(finder.FindPassableNeighbour(src, &out), 0);
        EXPECT_EQ(out, K_Vector3(-1, -1, -1));
    }
}

// The point lands 0.01 past the border it crosses; a point already on a passable cell stays.
TEST_F(PathFinderTest, PassableNeighbourNudgesJustPastTheBorder) {
    BitGrid grid;
    grid.m_Width = 3;
    grid.m_Height = 3;
    grid.m_Bits.Resize(9);
    grid.m_Bits.SetAll();
    grid.m_Bits.Clear(4);
    SectorPathFinder finder(nullptr, &grid, 6.0f, 6.0f);
    struct Case {
        float x, y, wantX, wantY;
    };
    const Case cases[] = {{2.4f, 3.2f, 1.99f, 3.2f}, {2.8f, 3.8f, 2.8f, 4.01f},
                          {3.8f, 2.8f, 4.01f, 2.8f}, {3.2f, 2.4f, 3.2f, 1.99f},
                          {1.0f, 1.0f, 1.0f, 1.0f},  {5.5f, 0.5f, 5.5f, 0.5f}};
    for (const Case& c : cases) {
        K_Vector3 out;
        ASSERT_EQ(finder.FindPassableNeighbour(K_Vector3(c.x, c.y, 0), &out), 1);
        EXPECT_NEAR(out.x, c.wantX, 1e-5) << c.x << ", " << c.y;
        EXPECT_NEAR(out.y, c.wantY, 1e-5) << c.x << ", " << c.y;
    }
    // Blocked start cell, all around blocked: no path.
    grid.m_Bits.ClearAll();
    grid.m_Bits.Set(8);
    K_Vector3 out;
    EXPECT_EQ(finder.FindPassableNeighbour(K_Vector3(std::numeric_limits<float>::quiet_NaN(), 3, 0),
                                           &out),
              0);
}

// Two finders over one map plan the same pairs in different orders, with other plans between:
// every waypoint has the same bits, since nothing of one plan carries into the next.
TEST_F(PathFinderTest, PlansDoNotDependOnEarlierPlans) {
    DrawnMap drawn;
    drawn.width = 10;
    drawn.height = 8;
    drawn.rows = {"0000011111", "0000011111", "22#####333", "22#444#333",
                  "22#444#333", "22##5##333", "6666666777", "6666666777"};
    LoadedMap map;
    ASSERT_EQ(map.Load(drawn), 1);
    SectorPathFinder a(&map.m_Map, &map.m_Grid, map.WorldWidth(), map.WorldHeight());
    SectorPathFinder b(&map.m_Map, &map.m_Grid, map.WorldWidth(), map.WorldHeight());
    std::vector<K_Vector3> points;
    uint32_t seed = 12345;
    while (points.size() < 40) {
        seed = seed * 1103515245u + 12345u;
        const float x = float((seed >> 8) % 2000) / 100.0f;
        seed = seed * 1103515245u + 12345u;
        const float y = float((seed >> 8) % 1600) / 100.0f;
        if (map.m_Grid.Test(uint32_t(x / 2), uint32_t(y / 2))) points.push_back(K_Vector3(x, y, 0));
    }
    auto plan = [](SectorPathFinder& finder, const K_Vector3& s, const K_Vector3& g) {
        std::vector<uint32_t> bits;
        Path* pPath = Path::Create(s, g, &finder, 0);
        if (!pPath) return bits;
        for (PathWaypoint* w = pPath->FirstWaypoint(); w; w = w->GetNext())
            for (float f :
                 {w->m_Position.x, w->m_Position.y, w->m_LegDirection.x, w->m_LegDirection.y}) {
                uint32_t u;
                std::memcpy(&u, &f, 4);
                bits.push_back(u);
            }
        Path::Release(pPath);
        return bits;
    };
    std::vector<std::vector<uint32_t>> forward, backward(20);
    int multiLeg = 0;
    for (size_t i = 0; i < 20; ++i) {
        forward.push_back(plan(a, points[2 * i], points[2 * i + 1]));
        multiLeg += forward.back().size() > 4;
    }
    for (size_t i = 20; i-- > 0;) {
        plan(b, points[(7 * i + 3) % 40], points[(3 * i + 11) % 40]); // something else first
        backward[i] = plan(b, points[2 * i], points[2 * i + 1]);
    }
    EXPECT_GT(multiLeg, 3); // the pairs exercise the search, not only straight lines
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(forward[i], backward[i]) << "pair " << i;
}

} // namespace
