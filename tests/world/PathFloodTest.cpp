// Path::Create on seeded random 64 x 64 maps with some roadblocks closed, against an independent
// cell flood: a path exactly when the flood joins start and goal, every leg over passable cells
// only (checked by sampling the segment, not by the engine's grid walk), and the pools as full
// after as before, failures included.
#include "PathGeneratedMap.h"
#include "support/TempDir.h"
#include "world/Path.h"
#include "world/PathFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace path_flood_test {

// A point lies on walkable ground when a walkable cell holds it or touches it within a hair
// (segments through a cell corner or along a cell edge).
bool OnWalkable(const path_generated::GeneratedMap& map, double x, double y) {
    const double e = 1e-3;
    const double xs[2] = {x - e, x + e}, ys[2] = {y - e, y + e};
    for (double px : xs)
        for (double py : ys) {
            if (px < 0 || py < 0) continue;
            if (map.IsWalkable(uint32_t(px / 2.0), uint32_t(py / 2.0))) return true;
        }
    return false;
}

bool LegIsWalkable(const path_generated::GeneratedMap& map, const K_Vector3& a,
                   const K_Vector3& b) {
    const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    const int steps = 1 + int(length / 0.05);
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        if (!OnWalkable(map, a.x + (double(b.x) - a.x) * t, a.y + (double(b.y) - a.y) * t))
            return false;
    }
    return true;
}

TEST(PathFlood, PathsExistExactlyWhenACellFloodJoinsTheEndsAndStayOnWalkableCells) {
    testing_support::TempDir dir;
    ASSERT_EQ(InitPathPool(128.0f, 128.0f), 1);
    int found = 0, refused = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        path_generated::GeneratedMap map;
        ASSERT_TRUE(map.Generate(seed, 64, 150, 8, 10, dir.Native("map.bin"))) << seed;
        // Close every other roadblock.
        for (int32_t key = 1; key <= 10; key += 2) map.m_Map.SetRoadblockOpen(key, 0);
        const std::vector<int32_t> component = map.FloodComponents();
        SectorPathFinder finder(&map.m_Map, &map.m_Grid, 128.0f, 128.0f);
        std::vector<uint32_t> cells;
        for (uint32_t c = 0; c < 64 * 64; ++c)
            if (component[c] >= 0) cells.push_back(c);
        ASSERT_GT(cells.size(), 100u);
        K_Random random;
        random.Seed(seed * 7919);
        for (int pair = 0; pair < 80; ++pair) {
            const uint32_t from = cells[random.NextBelow(uint32_t(cells.size()))];
            const uint32_t to = cells[random.NextBelow(uint32_t(cells.size()))];
            const K_Vector3 start(2.0f * float(from % 64) + 1.0f, 2.0f * float(from / 64) + 1.0f,
                                  0.0f);
            const K_Vector3 goal(2.0f * float(to % 64) + 1.0f, 2.0f * float(to / 64) + 1.0f, 0.0f);
            const bool joined = component[from] == component[to];
            Path* pPath = Path::Create(start, goal, &finder, 0);
            EXPECT_EQ(pPath != nullptr, joined) << "seed " << seed << " pair " << pair;
            if (!pPath) {
                ++refused;
            } else {
                ++found;
                EXPECT_EQ(pPath->LastWaypoint()->m_Position, goal);
                K_Vector3 at = start;
                for (PathWaypoint* p = pPath->FirstWaypoint(); p; p = p->GetNext()) {
                    EXPECT_TRUE(LegIsWalkable(map, at, p->m_Position))
                        << "seed " << seed << " pair " << pair << " leg to " << p->m_Position.x
                        << ", " << p->m_Position.y;
                    at = p->m_Position;
                }
                Path::Release(pPath);
            }
            ASSERT_EQ(GetFreePathCount(), kPathPoolSize);
            ASSERT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize);
        }
    }
    // Both answers were exercised.
    EXPECT_GT(found, 100);
    EXPECT_GT(refused, 20) << found;
    ShutdownPathPool();
}

} // namespace path_flood_test
