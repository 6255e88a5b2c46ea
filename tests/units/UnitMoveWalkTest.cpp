// Units following their paths on seeded generated maps with buildings the path finder does not
// know and closed roadblocks. The test walks each unit in straight half-unit steps toward its
// first waypoint, with the avoidance of every turn of a move, and checks that it reaches its goal
// within a bound, never leaves the map, never stands on a cell it cannot walk, and never puts
// its centre inside a footprint; afterwards the path pools are full again.
#include "../world/PathGeneratedMap.h"
#include "k_standard/K_OrientedBox.h"
#include "support/TempDir.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kSide = 48; // cells; the map is 96 world units a side
// A cell is 2 units wide, so cell n spans 2n to 2n + 2 with its centre at 2n + 1, and halving a
// world coordinate gives its cell: 11.0 lies in cell 5.
constexpr float kMapSize = 2.0f * float(kSide);

// Stands in for the building service with a plain list of boxes. A handle is the box's index plus
// one, so 0 never names a building, and a handle holds only until m_Boxes is refilled for the next
// seed.
class SquareBuildings : public MoveBuildingSeam {
public:
    // A box that just touches the queried rectangle still counts. Its x half extent serves both
    // axes, which holds because the buildings are square. Boxes beyond the capacity are dropped,
    // so the count returned never exceeds what was written to pHandles.
    uint32_t QueryBuildings(float x0, float y0, float x1, float y1, uint32_t* pHandles,
                            uint32_t capacity) override {
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_Boxes.size(); ++i) {
            const K_Vector3& c = m_Boxes[i].m_Centre;
            const float r = m_Boxes[i].m_HalfExtents.x;
            if (c.x + r < x0 || c.x - r > x1 || c.y + r < y0 || c.y - r > y1) continue;
            if (n < capacity) pHandles[n++] = i + 1;
        }
        return n;
    }
    // On handle 0 or one past the end, out is left untouched and 0 is returned.
    int GetFootprint(uint32_t handle, K_OrientedBox& out) override {
        if (handle == 0 || handle > m_Boxes.size()) return 0;
        out = m_Boxes[handle - 1];
        return 1;
    }
    // The comparison is strict, so a unit may stand exactly on a wall's line. It ignores rotation,
    // so it is right only for boxes aligned with the axes.
    int Contains(const K_Vector3& p) const {
        for (const K_OrientedBox& b : m_Boxes)
            if (std::fabs(p.x - b.m_Centre.x) < b.m_HalfExtents.x &&
                std::fabs(p.y - b.m_Centre.y) < b.m_HalfExtents.y)
                return 1;
        return 0;
    }
    std::vector<K_OrientedBox> m_Boxes;
};

// On walkable ground when a walkable cell holds the point or touches it within a hair (path
// waypoints lie on cell edges and corners).
bool OnWalkable(const path_generated::GeneratedMap& map, const K_Vector3& p) {
    // A point at x = 4.0 lies between cells 1 and 2; probing 3.999 and 4.001 looks at both. Probes
    // below zero are dropped before the conversion to unsigned, which is undefined for a negative
    // cell number.
    const float e = 1e-3f;
    const float xs[2] = {p.x - e, p.x + e}, ys[2] = {p.y - e, p.y + e};
    for (float x : xs)
        for (float y : ys)
            if (x >= 0.0f && y >= 0.0f && map.IsWalkable(uint32_t(x / 2.0f), uint32_t(y / 2.0f)))
                return true;
    return false;
}

TEST(UnitMoveWalk, UnitsSentToRandomPointsGoRoundBuildingsAndArrive) {
    testing_support::TempDir dir;
    ASSERT_EQ(InitPathPool(kMapSize, kMapSize), 1);
    // Taken before any path exists, these counts are the baseline for the leak check at the end.
    const uint32_t freePaths = GetFreePathCount(), freeWaypoints = GetFreeWaypointCount();
    SquareBuildings buildings;
    // The seam holds the address of this object, so refilling m_Boxes for each seed changes the
    // buildings without installing it again.
    gMoveSeams.m_pBuildings = &buildings;
    int walks = 0, crossing = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        path_generated::GeneratedMap map;
        ASSERT_TRUE(map.Generate(seed, kSide, 40, 5, 6, dir.Native("map.bin")));
        // Closes roadblocks 1, 3 and 5, before the finder is built and the components are flooded.
        for (int32_t key = 1; key <= 6; key += 2) map.m_Map.SetRoadblockOpen(key, 0);
        // The finder points into this seed's map, so it is built anew on each pass and declared
        // after the map, which must outlive it.
        SectorPathFinder finder(&map.m_Map, &map.m_Grid, kMapSize, kMapSize);
        PathingWorld world;
        world.m_pWalkerFinder = &finder;
        world.m_MapWidth = world.m_MapHeight = kMapSize;
        SetPathingWorld(world);
        // Buildings of 3 x 3 to 5 x 5 on open ground, each with 3 units of walkable ground
        // round it and 8 from the others.
        K_Random random;
        // One generator places the buildings and then picks the trips, so an extra draw in the
        // placing shifts every later trip of that seed.
        random.Seed(seed * 31);
        buildings.m_Boxes.clear();
        // Samples the square one unit apart, finer than the 2-unit cells, so no cell inside it is
        // skipped. The reaches used are 4.5, 5.0 and 5.5; each is a multiple of a half, so the
        // last sample falls exactly on the far edge.
        auto walkableAround = [&](float x, float y, float reach) {
            for (float dy = -reach; dy <= reach; dy += 1.0f)
                for (float dx = -reach; dx <= reach; dx += 1.0f) {
                    const float px = x + dx, py = y + dy;
                    if (px < 0.0f || py < 0.0f || px >= kMapSize || py >= kMapSize) return false;
                    if (!map.IsWalkable(uint32_t(px / 2.0f), uint32_t(py / 2.0f))) return false;
                }
            return true;
        };
        // The attempt limit ends the placing on a map with little open ground; a rejected spot
        // uses up an attempt too.
        for (int attempt = 0; attempt < 200 && buildings.m_Boxes.size() < 8; ++attempt) {
            // Half sides of 1.5, 2.0 or 2.5.
            const float half = 1.5f + float(random.NextBelow(3)) * 0.5f;
            // Centres run from 8 to 87, so even the largest reach, 5.5, stays between 2.5 and 92.5
            // on the 96-unit map.
            const float x = 8.0f + float(random.NextBelow(uint32_t(kMapSize) - 16));
            const float y = 8.0f + float(random.NextBelow(uint32_t(kMapSize) - 16));
            if (!walkableAround(x, y, half + 3.0f)) continue;
            bool apart = true;
            // A spot is refused only if it is close on both axes; a gap of 8 along one is enough.
            // Two buildings with half sides of 1.5 need centres 11 apart in x or in y.
            for (const K_OrientedBox& b : buildings.m_Boxes)
                if (std::fabs(b.m_Centre.x - x) < half + b.m_HalfExtents.x + 8.0f &&
                    std::fabs(b.m_Centre.y - y) < half + b.m_HalfExtents.y + 8.0f)
                    apart = false;
            if (!apart) continue;
            K_OrientedBox box;
            box.m_HalfExtents.Set(half, half, 3.0f);
            box.m_Centre.Set(x, y, 0.0f);
            // Without rotation the segment test below and Contains agree on where the walls are.
            box.m_Rotation.SetIdentity();
            buildings.m_Boxes.push_back(box);
        }
        ASSERT_GE(buildings.m_Boxes.size(), 3u);
        const std::vector<int32_t> component = map.FloodComponents();
        std::vector<uint32_t> cells;
        for (uint32_t c = 0; c < kSide * kSide; ++c) {
            const K_Vector3 centre(2.0f * float(c % kSide) + 1.0f, 2.0f * float(c / kSide) + 1.0f,
                                   0.0f);
            // Start and goal cells need a component and a centre at least 2 units clear of every
            // wall on one axis, so no trip begins or ends inside a footprint.
            bool clear = component[c] >= 0;
            for (const K_OrientedBox& b : buildings.m_Boxes)
                if (std::fabs(centre.x - b.m_Centre.x) < b.m_HalfExtents.x + 2.0f &&
                    std::fabs(centre.y - b.m_Centre.y) < b.m_HalfExtents.y + 2.0f)
                    clear = false;
            if (clear) cells.push_back(c);
        }
        for (int trip = 0; trip < 25; ++trip) {
            const uint32_t from = cells[random.NextBelow(uint32_t(cells.size()))];
            const uint32_t to = cells[random.NextBelow(uint32_t(cells.size()))];
            // No path joins two components, so such a pair is skipped and not counted in walks.
            if (component[from] != component[to]) continue;
            const K_Vector3 start(2.0f * float(from % kSide) + 1.0f,
                                  2.0f * float(from / kSide) + 1.0f, 0.0f);
            const K_Vector3 goal(2.0f * float(to % kSide) + 1.0f, 2.0f * float(to / kSide) + 1.0f,
                                 0.0f);
            // Trips whose plain path runs through a building: the ones the avoidance turns.
            Path* pPlain = Path::Create(start, goal, &finder, 0);
            ASSERT_NE(pPlain, nullptr);
            K_Vector3 at = start;
            bool crosses = false;
            // Follows the path leg by leg, each from the previous waypoint to the next, beginning
            // at the start.
            for (PathWaypoint* w = pPlain->FirstWaypoint(); w; w = w->GetNext()) {
                for (const K_OrientedBox& b : buildings.m_Boxes) {
                    K_Vector3 hit;
                    if (b.IntersectSegment(at, w->m_Position, hit)) crosses = true;
                }
                at = w->m_Position;
            }
            Path::Release(pPlain);
            crossing += crosses;
            Unit unit;
            unit.InitMovement(&finder);
            unit.m_DestinationRadius = 0.5f;
            unit.m_Position = start;
            unit.m_AvoidanceCheckPoint = start;
            ASSERT_NE(unit.PlanPath(start, goal, &finder, 0), nullptr) << trip;
            int steps = 0;
            while (unit.m_pPath && unit.m_pPath->FirstWaypoint() && steps < 2000) {
                // Read afresh on every step, since advancing or avoiding may have changed the
                // path.
                const K_Vector3 w = unit.m_pPath->FirstWaypoint()->m_Position;
                const float dx = w.x - unit.m_Position.x, dy = w.y - unit.m_Position.y;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Within one step of the waypoint the unit is put exactly on it. This prevents
                // overshooting, keeps a zero distance out of the division below, and lets the last
                // position match the goal to 1e-3.
                if (d <= 0.5f) {
                    unit.m_Position.Set(w.x, w.y, 0.0f);
                    if (!unit.AdvanceWaypoint()) break;
                } else {
                    // Half a unit along the direction to the waypoint: with one 3 and 4 away, d is
                    // 5 and the step is 0.3 and 0.4.
                    unit.m_Position.Set(unit.m_Position.x + dx / d * 0.5f,
                                        unit.m_Position.y + dy / d * 0.5f, 0.0f);
                    unit.UpdateBuildingAvoidance();
                }
                ++steps;
                const K_Vector3& p = unit.m_Position;
                ASSERT_TRUE(p.x >= 0.0f && p.y >= 0.0f && p.x < kMapSize && p.y < kMapSize);
                ASSERT_TRUE(OnWalkable(map, p))
                    << "trip " << trip << " at " << p.x << "," << p.y;
                ASSERT_FALSE(buildings.Contains(p))
                    << "trip " << trip << " at " << p.x << "," << p.y;
            }
            // 2000 steps are at most 1000 units of walking, so a unit circling a building without
            // end fails here.
            EXPECT_LT(steps, 2000) << trip;
            EXPECT_NEAR(unit.m_Position.x, goal.x, 1e-3);
            EXPECT_NEAR(unit.m_Position.y, goal.y, 1e-3);
            // Gives up whatever path the unit still holds, so that the pool counts can match at
            // the end.
            unit.ResetMovement();
            ++walks;
        }
    }
    // Of at most 100 trips more than half must be walked, and more than 10 must have a building in
    // the way, or the test would prove little about avoidance.
    EXPECT_GT(walks, 50);
    EXPECT_GT(crossing, 10);
    EXPECT_EQ(GetFreePathCount(), freePaths);
    EXPECT_EQ(GetFreeWaypointCount(), freeWaypoints);
    ResetMoveSeams();
    SetPathingWorld(PathingWorld());
    ShutdownPathPool();
}

} // namespace
