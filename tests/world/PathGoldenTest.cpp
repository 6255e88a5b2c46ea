// The golden line of the path search: over the benchmark's map and pairs, the sectors expanded
// and a hash of every waypoint's bits. Any change of search order, tie rule, smoothing or float
// step changes it, and with it what peers would plan; a deliberate change updates the line.
#include "PathGeneratedMap.h"
#include "support/TempDir.h"
#include "world/Path.h"
#include "world/PathFinder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace path_golden_test {

TEST(PathGolden, TheBenchmarksPairsPlanTheSameSectorsAndWaypointBits) {
    testing_support::TempDir dir;
    path_generated::GeneratedMap map;
    ASSERT_TRUE(map.Generate(path_generated::kBenchSeed, path_generated::kBenchSide,
                             path_generated::kBenchObstacles, path_generated::kBenchMaxObstacle, 0,
                             dir.Native("map.bin")));
    const float side = 2.0f * float(path_generated::kBenchSide);
    ASSERT_EQ(InitPathPool(side, side), 1);
    SectorPathFinder finder(&map.m_Map, &map.m_Grid, side, side);
    uint64_t hash = 1469598103934665603ull; // FNV-1a over the waypoints' bytes
    uint64_t expanded = 0, paths = 0, waypoints = 0;
    for (const path_generated::PlanPair& pair : path_generated::RandomPairs(
             map, path_generated::kBenchPairs, path_generated::kBenchSeed)) {
        finder.ResetSectorsExpanded();
        Path* pPath = Path::Create(pair.start, pair.goal, &finder, 0);
        expanded += finder.GetSectorsExpanded();
        if (!pPath) continue;
        ++paths;
        for (PathWaypoint* p = pPath->FirstWaypoint(); p; p = p->GetNext()) {
            ++waypoints;
            uint8_t bytes[24];
            std::memcpy(bytes, &p->m_Position, 12);
            std::memcpy(bytes + 12, &p->m_LegDirection, 12);
            for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
        }
        Path::Release(pPath);
    }
    ShutdownPathPool();
    char line[160];
    std::snprintf(line, sizeof line, "paths %llu waypoints %llu expanded %llu hash %016llx",
                  (unsigned long long)paths, (unsigned long long)waypoints,
                  (unsigned long long)expanded, (unsigned long long)hash);
    EXPECT_STREQ(line, "paths 753 waypoints 29063 expanded 486605 hash 05a734cc1abb6e9e");
}

} // namespace path_golden_test
