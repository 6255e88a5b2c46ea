/*
 * Checks the table of function pointers through which the rasterizer is called: which slots are
 * filled, that it can be emptied and refilled, and that its entries work before, during and after
 * the life of a device. No test here calls Init; the table is already filled after the fixture's
 * reset, and the last test creates, switches and releases the device through the table alone.
 */
#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "rasterizer/RasterizerTestReset.h"

#include <gtest/gtest.h>

namespace func_table_test {

class FuncTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRasterizerForTest(); }
    void TearDown() override { ResetRasterizerForTest(); }
};

TEST_F(FuncTableTest, EverySlotButTheTwoForeignEnumeratorsIsSet) {
    for (size_t slot = 0; slot < kRasterizerSlotCount; ++slot) {
        bool foreign = slot == 71 || slot == 72;
        EXPECT_EQ(RasterizerSlotIsSet(slot), foreign ? 0 : 1) << "slot " << slot;
    }
    // The index just past the end must answer 0, so callers may probe it.
    EXPECT_EQ(RasterizerSlotIsSet(kRasterizerSlotCount), 0);
    // The same two empty slots, now reached by member name, which ties 71 and 72 to these members.
    EXPECT_EQ(RasterizerFuncTable.EnumerateModesSecond, nullptr);
    EXPECT_EQ(RasterizerFuncTable.EnumerateModesThird, nullptr);
}

TEST_F(FuncTableTest, EmptyingClearsEverySlotAndFillingRestoresThem) {
    EmptyRasterizerFuncTable();
    for (size_t slot = 0; slot < kRasterizerSlotCount; ++slot) {
        EXPECT_EQ(RasterizerSlotIsSet(slot), 0) << "slot " << slot;
    }
    FillRasterizerFuncTable();
    EXPECT_EQ(RasterizerSlotIsSet(0), 1);
    EXPECT_EQ(RasterizerSlotIsSet(70), 1);
    EXPECT_EQ(RasterizerSlotIsSet(71), 0);
    EXPECT_EQ(RasterizerSlotIsSet(91), 1);
}

// Slots 24, 29, 31, 38, 40, 70 and 73 answer before any device exists, with the defaults of the
// settings record (32 bits, option 6) and the 640 x 480 surface of a program that has not
// created a device yet.
TEST_F(FuncTableTest, QueriesAndCreationWorkBeforeADevice) {
    const RasterizerSlots& t = RasterizerFuncTable;
    EXPECT_EQ(t.GetColorDepth(), 32);
    EXPECT_EQ(t.GetDisplayOption(), 6);
    uint32_t width = 0, height = 0;
    t.GetScreenSize(&width, &height);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_EQ(t.IsFullScreen(), 0);
    EXPECT_EQ(t.IsDeviceReady(), 0);

    DisplayModeSettings settings; // 800 x 600, windowed
    ASSERT_EQ(t.CreateDevice(&settings, nullptr), kRasterOk);
    EXPECT_EQ(t.IsDeviceReady(), 1);
    t.GetScreenSize(&width, &height);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);

    settings.resolutionIndex = 14; // 1024 x 768
    settings.colorDepth = 16;
    // Changes the mode of a live device: it must be ready again afterwards without a second
    // CreateDevice.
    EXPECT_EQ(t.SetDisplayMode(&settings, nullptr), kRasterOk);
    EXPECT_EQ(t.IsDeviceReady(), 1);
    t.GetScreenSize(&width, &height);
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 768u);
    t.ReleaseDevice();
    // Releasing the device leaves the table filled, so this query can still be called through it.
    EXPECT_EQ(t.IsDeviceReady(), 0);
}

} // namespace func_table_test
