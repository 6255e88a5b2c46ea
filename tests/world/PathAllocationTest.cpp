// Planning, walking and steering take everything from the path, waypoint and search pools made
// at set-up: over a thousand plans on a generated map the engine allocator hands out no block.
#include "PathGeneratedMap.h"
#include "PathingGroupFakes.h"
#include "k_standard/K_Memory.h"
#include "support/TempDir.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace path_allocation_test {

using pathing_fakes::FakePathingScene;
using pathing_fakes::FakeThing;

// Everything that may take memory (map, pools, finder, scene, pairs) is set up before the first
// counter reading; the checks wait until after the second.
TEST(PathAllocation, PlanningWalkingAndSteeringAllocateNothing) {
    testing_support::TempDir dir;
    path_generated::GeneratedMap map;
    constexpr uint32_t kSide = 64;
    ASSERT_TRUE(map.Generate(41, kSide, 60, 8, 4, dir.Native("map.bin")));
    // A cell is two units wide, so 64 cells give the 128 units that bound the random positions
    // below.
    const float side = 2.0f * float(kSide);
    ASSERT_EQ(InitPathPool(side, side), 1);
    SectorPathFinder finder(&map.m_Map, &map.m_Grid, side, side);
    FakePathingScene scene(side, side);
    FakeThing* pWalker = scene.AddUnit(1.0f, 1.0f, 1.0f);
    pWalker->m_pFinder = &finder;
    K_Random random;
    random.Seed(7);
    for (int i = 0; i < 40; ++i) // others to steer around
        scene.AddUnit(float(random.NextBelow(128)), float(random.NextBelow(128)), 1.0f);
    const std::vector<path_generated::PlanPair> pairs = path_generated::RandomPairs(map, 1000, 99);
    ASSERT_EQ(pairs.size(), 1000u);
    // Taken before any plan, so a path or waypoint not handed back shows as a lower count at the
    // end.
    const uint32_t freePaths = GetFreePathCount(), freeWaypoints = GetFreeWaypointCount();

    const uint64_t before = K_GetAllocationCount();
    uint32_t planned = 0, legs = 0, steps = 0;
    for (const path_generated::PlanPair& pair : pairs) {
        Path* pPath = Path::Create(pair.start, pair.goal, &finder, 0);
        // A pair without a path is skipped, and the check on planned keeps such pairs from
        // emptying the test.
        if (!pPath) continue;
        ++planned;
        scene.MoveUnit(pWalker, pair.start.x, pair.start.y);
        K_Vector3 position = pair.start;
        // Walk every leg in steps of at most two units, steering at each step.
        for (PathWaypoint* p = pPath->FirstWaypoint(); p; p = pPath->PopWaypoint()) {
            ++legs;
            // The guard ends a leg that is never passed; crossing the 128-unit square corner to
            // corner takes about 91 steps, well under 400.
            for (int guard = 0; guard < 400 && !pPath->HasPassedWaypoint(position, position, 0);
                 ++guard) {
                const K_Vector3 target = pPath->FirstWaypoint()->m_Position;
                K_Vector3 seek, avoid;
                // Each context must be set before its steering call, which takes only the output.
                // The results do not move the walker; it heads straight for the target.
                SetSeekContext(pWalker, target);
                SteeringSeek(seek);
                SetAvoidContext(pWalker, target, pair.goal);
                SteeringAvoid(avoid);
                const float dx = target.x - position.x, dy = target.y - position.y;
                const float distance = std::sqrt(dx * dx + dy * dy);
                // Landing exactly on the target also keeps a zero distance out of the division
                // below. A leg of 5 units leaves 3, then 1, then 0: three steps.
                if (distance <= 2.0f) {
                    position = target;
                } else {
                    position.x += 2.0f * dx / distance;
                    position.y += 2.0f * dy / distance;
                }
                scene.MoveUnit(pWalker, position.x, position.y);
                pWalker->m_Motion.m_Velocity = K_Vector3(dx, dy, 0.0f);
                ++steps;
                // The distance is from before the move, so this is the step that landed.
                if (distance <= 2.0f) break;
            }
        }
        Path::Release(pPath);
    }
    const uint64_t after = K_GetAllocationCount();

    EXPECT_EQ(after - before, 0u);
    EXPECT_GT(planned, 500u); // the walk covered real paths, not only failures
    // Holds only if some path had more than one waypoint; the next check likewise needs a leg of
    // several steps.
    EXPECT_GT(legs, planned);
    EXPECT_GT(steps, legs);
    EXPECT_EQ(GetFreePathCount(), freePaths);
    EXPECT_EQ(GetFreeWaypointCount(), freeWaypoints);
    ShutdownPathPool();
}

// Gives the zero above its meaning: each of the four ways to get a block moves the counter by one,
// even a request for zero bytes.
TEST(PathAllocation, TheCounterCountsEveryEngineBlock) {
    const uint64_t before = K_GetAllocationCount();
    void* pA = K_Alloc(16);
    void* pB = K_AllocBuffer(0);
    void* pC = K_AllocZeroed(4, 4);
    int* pD = K_New<int>(5);
    EXPECT_EQ(K_GetAllocationCount() - before, 4u);
    K_Free(pA);
    K_Free(pB);
    K_Free(pC);
    K_Delete(pD);
    EXPECT_EQ(K_GetAllocationCount() - before, 4u); // freeing is not counted
}

} // namespace path_allocation_test
