// The footprint grid under a building being placed, drawn offscreen on Mesa over a flat terrain
// seen from straight above: white cells alone when the building fits, the blocked cells red over
// them when it does not, nothing outside the grid; each cell read at the pixel the camera puts
// its centre.
#include "../rasterizer_gl/GlTestSupport.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "interface/InterfaceMouse.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Vector.h"
#include "rasterizer/RasterizerTestReset.h"
#include "world/PlacementGrid.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace footprint_gl_test {

constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;

class FootprintGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        m_Device = CreateGlRasterDevice();
        SetRasterDevice(m_Device);
        DisplayModeSettings settings;
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            const std::string reason = GetGlRasterDeviceError(m_Device);
            ResetRasterizerForTest();
            DestroyGlRasterDevice(m_Device);
            m_Device = nullptr;
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_EQ(m_Terrain.Create(16, 16), 1);
        // Cells 2..12 in each direction; two blocked: (0, 0) and (3, 4) of the grid.
        m_Grid.m_FirstColumn = 2;
        m_Grid.m_FirstRow = 2;
        m_Grid.m_BlockedCells.ClearAll();
        m_Grid.m_BlockedCells.Set(0);
        m_Grid.m_BlockedCells.Set(4 * PlacementGrid::kSide + 3);
    }
    void TearDown() override {
        m_Terrain.Release();
        if (!m_Device) return;
        ResetRasterizerForTest();
        DestroyGlRasterDevice(m_Device);
    }
    // The grid drawn from 40 units above the terrain's middle; pixel(column, row) reads the
    // centre of a terrain cell.
    std::vector<uint32_t> Draw(int valid) {
        const K_Vector3 eye(16, 16, 40), target(16, 16, 0), up(0, 1, 0);
        Rasterizer::SetPerspective(nullptr, 1.2f, float(kWidth) / float(kHeight), 1.0f, 500.0f);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        const K_Color clear(0.2f, 0.2f, 0.2f, 1.0f);
        RasterizerFuncTable.Clear(3, &clear);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        InterfaceMouse::DrawFootprint(&m_Terrain, m_Grid, valid);
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        for (uint32_t& pixel : image) pixel |= 0xFF000000u;
        return image;
    }
    static uint32_t At(const std::vector<uint32_t>& image, int32_t column, int32_t row) {
        const K_Vector3 centre(2.0f * float(column) + 1.0f, 2.0f * float(row) + 1.0f, 0.0f);
        int x = 0, y = 0;
        EXPECT_EQ(Rasterizer::WorldToScreen(&centre, &x, &y), 1);
        return image[size_t(y) * kWidth + size_t(x)];
    }

    RasterDevice* m_Device = nullptr;
    Terrain m_Terrain;
    PlacementGrid m_Grid;
};

TEST_F(FootprintGlTest, WhiteCellsAloneWhenValidAndBlockedCellsRedWhenNot) {
    // Grey 0.2 under white at 0.8 gives 0.84; red at 0.8 over that gives (0.968, 0.168, 0.168).
    const uint32_t grey = gltest::ArgbFromUnit(1, 0.2, 0.2, 0.2);
    const uint32_t white = gltest::ArgbFromUnit(1, 0.84, 0.84, 0.84);
    const uint32_t red = gltest::ArgbFromUnit(1, 0.968, 0.168, 0.168);
    const struct {
        int32_t column, row;
        uint32_t valid, invalid;
    } cases[] = {
        {2, 2, white, red},    // the grid's first cell, blocked
        {5, 6, white, red},    // blocked
        {3, 2, white, white},  // beside a blocked cell
        {12, 12, white, white}, // the grid's last cell
        {1, 7, grey, grey},    // left of the grid
        {13, 7, grey, grey},   // right of it
        {7, 13, grey, grey},   // above it
    };
    const std::vector<uint32_t> valid = Draw(1);
    const std::vector<uint32_t> invalid = Draw(0);
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/interface/Footprint.png", kWidth,
                     kHeight, invalid.data());
    for (const auto& c : cases) {
        EXPECT_TRUE(gltest::ColorNear(At(valid, c.column, c.row), c.valid, 3, false))
            << "valid " << c.column << "," << c.row << std::hex << " " << At(valid, c.column, c.row);
        EXPECT_TRUE(gltest::ColorNear(At(invalid, c.column, c.row), c.invalid, 3, false))
            << "invalid " << c.column << "," << c.row << std::hex << " "
            << At(invalid, c.column, c.row);
    }
}

} // namespace footprint_gl_test
