// The path and waypoint pools and the path's own operations: exhaustion without leaks, reuse
// order, lookups by pool index, leg directions, smoothing order, length and waypoint passing.
#include "PathTestMaps.h"
#include "world/Path.h"
#include "world/PathFinder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <utility>
#include <vector>

namespace {

// Every test starts with fresh pools. The exact pool indexes and free counts expected below depend
// on that.
class PathPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitPathPool(64.0f, 64.0f), 1);
        path_test::DrawnMap drawn;
        drawn.width = 4;
        drawn.height = 1;
        // The first two cells lie open side by side, and the blocked third cell cuts off the
        // fourth. Cells are 2 units wide, so x = 1 and x = 3 are the centres of the first two.
        drawn.rows = {"00#1"};
        ASSERT_EQ(m_Map.Load(drawn), 1);
        m_pFinder = new SectorPathFinder(&m_Map.m_Map, &m_Map.m_Grid, 8.0f, 2.0f);
    }
    void TearDown() override {
        delete m_pFinder;
        // Some tests end with paths still taken; shutting the pool down clears them before the
        // next SetUp.
        ShutdownPathPool();
    }
    // Start and goal see each other, so the path needs exactly one waypoint, the goal. The
    // waypoint counts below rely on this. Returns null when either pool has run out.
    Path* Straight() { return Path::Create(K_Vector3(1, 1, 0), K_Vector3(3, 1, 0), m_pFinder, 0); }

    path_test::LoadedMap m_Map;
    SectorPathFinder* m_pFinder = nullptr;
};

TEST_F(PathPoolTest, The2001stPathAndThe40001stWaypointFailCleanly) {
    std::vector<Path*> paths;
    for (uint32_t i = 0; i < kPathPoolSize; ++i) {
        Path* pPath = Straight();
        ASSERT_NE(pPath, nullptr) << i;
        EXPECT_EQ(pPath->GetPoolIndex(), int(i)); // handed out in index order at first
        paths.push_back(pPath);
    }
    // Here the paths run out first: 2000 paths hold one waypoint each, which leaves 38000 of the
    // 40000 waypoints free.
    EXPECT_EQ(Straight(), nullptr);
    EXPECT_EQ(GetFreePathCount(), 0u);
    EXPECT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize - kPathPoolSize);
    for (Path* pPath : paths) Path::Release(pPath);
    EXPECT_EQ(GetFreePathCount(), kPathPoolSize);
    EXPECT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize);

    // One path takes every waypoint; then neither a new path nor another waypoint can be had.
    Path* pLong = Straight();
    ASSERT_NE(pLong, nullptr);
    // Creating the path already used one waypoint, so the loop can add 39999. The x values run
    // through 0 to 7, so neighbouring waypoints never coincide.
    uint32_t appended = 0;
    while (pLong->AppendWaypoint(K_Vector3(float(appended % 8), 1, 0))) ++appended;
    EXPECT_EQ(appended, kPathWaypointPoolSize - 1);
    EXPECT_EQ(pLong->GetWaypointCount(), kPathWaypointPoolSize);
    EXPECT_EQ(pLong->PushWaypoint(K_Vector3(1, 1, 0)), nullptr);
    // Now the waypoints are the ones missing. A failed creation must put back the path it had
    // taken, or the free count checked next would be one lower.
    EXPECT_EQ(Straight(), nullptr);
    EXPECT_EQ(GetFreePathCount(), kPathPoolSize - 1);
    Path::Release(pLong);
    EXPECT_EQ(GetFreePathCount(), kPathPoolSize);
    EXPECT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize);
}

TEST_F(PathPoolTest, ReleasedPathsAreReusedLatestFirstAndFoundByIndex) {
    std::vector<Path*> paths;
    for (int i = 0; i < 12; ++i) paths.push_back(Straight());
    Path::Release(paths[5]);
    Path::Release(paths[9]);
    EXPECT_EQ(FindActivePath(5), nullptr);
    EXPECT_EQ(FindActivePath(4), paths[4]);
    // The free list works as a stack: 9 was released last and comes back first, then 5, and only
    // then the next unused index, 12.
    EXPECT_EQ(Straight()->GetPoolIndex(), 9);
    EXPECT_EQ(Straight()->GetPoolIndex(), 5);
    EXPECT_EQ(Straight()->GetPoolIndex(), 12);
    // -1 and 2000 lie outside the pool, while 13 and 1999 are valid indexes of paths not taken.
    // Both kinds give null.
    for (int index : {-1, 2000, 13, 1999}) EXPECT_EQ(FindActivePath(index), nullptr) << index;
    EXPECT_EQ(TakePathByIndex(4), nullptr); // already taken
    EXPECT_EQ(TakePathByIndex(2000), nullptr);
    EXPECT_EQ(TakePathByIndex(-3), nullptr);
    Path* pTaken = TakePathByIndex(1999);
    ASSERT_NE(pTaken, nullptr);
    EXPECT_EQ(FindActivePath(1999), pTaken);
    // Indexes 0 to 12 are 13 paths, and 1999 makes 14. The three refused takes cost nothing.
    EXPECT_EQ(GetFreePathCount(), kPathPoolSize - 14);
}

TEST_F(PathPoolTest, PushAndAppendAimLegDirections) {
    Path* pPath = TakePathByIndex(0);
    PathWaypoint* pFirst = pPath->AppendWaypoint(K_Vector3(4, 4, 0));
    // A leg direction points from the previous waypoint to this one; the first has no previous
    // waypoint, so it stays zero.
    EXPECT_EQ(pFirst->m_LegDirection, K_Vector3(0, 0, 0));
    PathWaypoint* pLast = pPath->AppendWaypoint(K_Vector3(4, 8, 5));
    // The leg rises by 5, but only x and y count: (0, 4) becomes (0, 1).
    EXPECT_EQ(pLast->m_LegDirection, K_Vector3(0, 1, 0));
    // Pushing puts the new waypoint in front and re-aims the old first one: from (1, 0) to (4, 4)
    // is (3, 4), length 5, hence 0.6 and 0.8.
    PathWaypoint* pNew = pPath->PushWaypoint(K_Vector3(1, 0, 0));
    EXPECT_EQ(pNew->m_LegDirection, K_Vector3(0, 0, 0));
    EXPECT_FLOAT_EQ(pFirst->m_LegDirection.x, 0.6f);
    EXPECT_FLOAT_EQ(pFirst->m_LegDirection.y, 0.8f);
    EXPECT_EQ(pPath->FirstWaypoint(), pNew);
    EXPECT_EQ(pPath->LastWaypoint(), pLast);
    // Measured from the given position through every waypoint, heights ignored: 3 to (1, 0), 5 to
    // (4, 4) and 4 to (4, 8).
    EXPECT_FLOAT_EQ(pPath->GetLength(K_Vector3(1, -3, 9)), 3 + 5 + 4);
    // Popping removes the front waypoint and returns the new front. It gives null both when the
    // last one goes and when the path is already empty.
    EXPECT_EQ(pPath->PopWaypoint(), pFirst);
    EXPECT_EQ(pPath->GetWaypointCount(), 2u);
    EXPECT_EQ(pPath->PopWaypoint(), pLast);
    EXPECT_EQ(pPath->PopWaypoint(), nullptr);
    EXPECT_EQ(pPath->PopWaypoint(), nullptr);
    Path::Release(pPath);
    EXPECT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize);
}

// A finder whose clear lines are listed by the test; it records the lines asked about.
class ListedLines : public PathFinder {
public:
    std::vector<std::pair<float, float>> m_Clear; // (from x, to x)
    std::vector<std::pair<float, float>> m_Asked;
    // Lines are matched by x alone, which is enough because the smoothing test puts all points on
    // y = 0. The question is recorded before it is answered, so blocked lines are listed too.
    int IsLineClear(const K_Vector3& from, const K_Vector3& to) override {
        m_Asked.push_back({from.x, to.x});
        for (const auto& c : m_Clear)
            if (c.first == from.x && c.second == to.x) return 1;
        return 0;
    }
    int PlanPath(const K_Vector3&, Path*) override { return 1; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return FLT_MAX; }
    int IsPointPassable(const K_Vector3&) override { return 1; }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }
};

// Smoothing drops a waypoint when the line from the last kept point to the one after it is
// clear, and keeps the destination.
TEST_F(PathPoolTest, SmoothSkipsFromTheLastKeptPoint) {
    struct Case {
        std::vector<std::pair<float, float>> clear;
        std::vector<float> kept;
        std::vector<std::pair<float, float>> asked;
    };
    // In the second case 0 to 2 is clear, so 1 is dropped; 0 to 3 is not, so 2 is kept and becomes
    // the new start; 2 to 4 is clear, so 3 is dropped. The final waypoint has nothing after it, so
    // four waypoints always give three questions.
    const Case cases[] = {
        {{}, {1, 2, 3, 4}, {{0, 2}, {1, 3}, {2, 4}}},
        {{{0, 2}, {2, 4}}, {2, 4}, {{0, 2}, {0, 3}, {2, 4}}},
        {{{0, 2}, {0, 3}, {0, 4}}, {4}, {{0, 2}, {0, 3}, {0, 4}}},
        {{{1, 3}}, {1, 3, 4}, {{0, 2}, {1, 3}, {1, 4}}},
    };
    for (const Case& c : cases) {
        ListedLines lines;
        lines.m_Clear = c.clear;
        Path* pPath = TakePathByIndex(0);
        // Smooth asks the path's own finder. It is a local of this loop, so the path is released
        // before the finder goes away.
        pPath->SetFinder(&lines);
        for (float x : {1, 2, 3, 4}) pPath->AppendWaypoint(K_Vector3(x, 0, 0));
        pPath->Smooth(K_Vector3(0, 0, 0));
        std::vector<float> kept;
        for (PathWaypoint* w = pPath->FirstWaypoint(); w; w = w->GetNext())
            kept.push_back(w->m_Position.x);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(lines.m_Asked, c.asked);
        // In the third case 4 is the only waypoint left, yet it keeps the direction it got when
        // appended; becoming the front does not reset it to zero.
        EXPECT_EQ(pPath->LastWaypoint()->m_LegDirection, K_Vector3(1, 0, 0));
        Path::Release(pPath);
    }
    EXPECT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize);
}

TEST_F(PathPoolTest, HasPassedWaypoint) {
    struct Case {
        const char* name;
        K_Vector3 position, lookAhead;
        int useLookAhead;
        uint32_t flags;
        int want;
    };
    // The waypoint is at the origin and its leg runs along +x. A position counts as passed only
    // strictly beyond it along the leg: standing on it or beside it does not. The look-ahead can
    // make a short position count, unless the waypoint's flag is set.
    const Case cases[] = {
        {"beyond along the leg", {1, 0.5f, 0}, {}, 0, 0, 1},
        {"short of it", {-1, 0, 0}, {}, 0, 0, 0},
        {"short, looking back past it", {-1, 0, 0}, {-3, 0, 0}, 1, 0, 1},
        {"short, looking back, flag set", {-1, 0, 0}, {-3, 0, 0}, 1, 1, 0},
        {"short, looking towards it", {-1, 0, 0}, {1, 0, 0}, 1, 0, 0},
        {"exactly on it", {0, 0, 0}, {-3, 0, 0}, 1, 0, 0},
        {"beside it", {0, 2, 0}, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path* pPath = TakePathByIndex(0);
        // Asked before any waypoint exists: an empty path has passed nothing.
        EXPECT_EQ(pPath->HasPassedWaypoint(c.position, c.lookAhead, c.useLookAhead), 0);
        // This extra waypoint gives the next one its +x leg direction and is then popped. Appended
        // alone, the waypoint under test would have a zero direction.
        pPath->AppendWaypoint(K_Vector3(-5, 0, 0));
        PathWaypoint* w = pPath->AppendWaypoint(K_Vector3(0, 0, 0));
        pPath->PopWaypoint();
        w->m_Flags = c.flags;
        EXPECT_EQ(pPath->HasPassedWaypoint(c.position, c.lookAhead, c.useLookAhead), c.want);
        Path::Release(pPath);
    }
}

// The length of a planned path, or the largest float when none can be made (here: a grid with
// no passable cell gives the start nowhere to stand).
TEST_F(PathPoolTest, PathLengthThroughTheFinder) {
    // 2 across and 1 along y: the square root of 5.
    EXPECT_FLOAT_EQ(m_pFinder->GetPathLength(K_Vector3(1, 1, 0), K_Vector3(3, 2, 0)), 2.236068f);
    BitGrid empty;
    SectorPathFinder blocked(&m_Map.m_Map, &empty, 8.0f, 2.0f);
    EXPECT_EQ(blocked.GetPathLength(K_Vector3(1, 1, 0), K_Vector3(7, 1, 0)), FLT_MAX);
    // Both the successful and the failed length query must leave the pools full, so a caller can
    // ask for lengths without using up paths.
    EXPECT_EQ(GetFreePathCount(), kPathPoolSize);
    EXPECT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize);
}

} // namespace
