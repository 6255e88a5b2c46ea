/*
 * Checks how the world's grid tree and sweep indexes are sized for a level of given dimensions,
 * and that they can be freed and refused. The fixture builds and tears down the global objects
 * around the test. The test probes each index with one key past its range, then its highest key,
 * then fills it until it refuses.
 */
#include "world/WorldIndexes.h"

#include "frame/GlobalObjects.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace world_indexes_test {

class WorldIndexesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is swapped first and restored last, so the global objects live entirely under
        // the manual clock.
        m_Previous = platform::SetClockSource(&m_Clock);
        ConstructGlobalObjects();
    }
    void TearDown() override {
        DestroyGlobalObjects();
        platform::SetClockSource(m_Previous);
    }
    platform::ManualClock m_Clock;
    platform::ClockSource* m_Previous = nullptr;
};

// Fills an index with boxes under rising keys until it refuses one: how many went in.
uint32_t Fill(SweepIndex& index, uint32_t firstKey) {
    uint32_t count = 0;
    for (uint32_t key = firstKey; key < firstKey + 5000; ++key) {
        int32_t slot = kNoSweepSlot;
        if (!index.InsertBox(10.0f, 10.0f, 1.0f, 1.0f, key, slot)) break;
        ++count;
    }
    return count;
}

TEST_F(WorldIndexesTest, SizedForTheLevel) {
    ASSERT_EQ(SetUpWorldIndexes(512.0f, 256.0f), 1);
    // 1364 nodes are 4 + 16 + 64 + 256 + 1024, so the root is not counted. The far corner falls in
    // the last leaf, 1023.
    EXPECT_EQ(gObjectGridTree.GetLeafCount(), 1024) << "depth 5: 32 x 32 cells";
    EXPECT_EQ(gObjectGridTree.GetNodeCount(), 1364);
    EXPECT_EQ(gObjectGridTree.GetCell(511.0f, 255.0f), 1023);
    // Capacities and key ranges by index.
    const struct {
        int index;
        uint32_t highKey, capacity;
    } kCases[] = {
        {kSweepUnits, 1999, 2000},
        {kSweepBuildings, 499, 500},
        {kSweepVisualBuildings, 499, 500},
        {kSweepObjects, 3999, 2000},
        {kSweepMagicObjects, 3999, 1000},
        {kSweepVisualObjects, 3999, 1000},
        {kSweepMoveDestinations, 1999, 2000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        int32_t slot = kNoSweepSlot;
        EXPECT_EQ(gSweepIndexes[c.index].InsertBox(1, 1, 1, 1, c.highKey + 1, slot), 0)
            << "key range";
        EXPECT_EQ(gSweepIndexes[c.index].InsertBox(1, 1, 1, 1, c.highKey, slot), 1);
        // The high key already takes one place, hence the 1. For kSweepObjects, keys 0 to 1998 go
        // in and 1999 is refused: 1 + 1999 = 2000.
        EXPECT_EQ(1 + Fill(gSweepIndexes[c.index], 0), c.capacity);
    }
    FreeWorldIndexes();
    EXPECT_EQ(gObjectGridTree.IsBuilt(), 0);
    EXPECT_EQ(SetUpWorldIndexes(0.0f, 256.0f), 0) << "no map";
    EXPECT_EQ(gObjectGridTree.IsBuilt(), 0);
}

} // namespace world_indexes_test
