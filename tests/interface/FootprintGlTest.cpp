// The footprint grid under a building being placed, drawn offscreen on Mesa over a flat terrain
// seen from straight above: white cells alone when the building fits, the blocked cells red over
// them when it does not, nothing outside the grid; each cell read at the pixel the camera puts
// its centre. With the clan's footprint texture the cells show its faint ground inside its
// opaque edges, one texture cell to a grid cell.
#include "../rasterizer_gl/GlTestSupport.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "interface/InterfaceMouse.h"
#include "formats/TgaWriter.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/TempDir.h"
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
        m_Material.SetStageHandle(nullptr, 0);
        if (m_Texture) K_TextureMgr::Release(m_Texture);
        ResetRasterizerForTest();
        DestroyGlRasterDevice(m_Device);
    }
    // The demo's kind of footprint texture: 11 x 11 cells of 8 texels, white at alpha 0x50
    // inside an opaque white edge one texel wide.
    K_Material* TexturedMaterial() {
        TgaImage image;
        image.width = image.height = 88;
        image.descriptor = 0x08;
        for (int y = 0; y < 88; ++y)
            for (int x = 0; x < 88; ++x)
                image.rgba.push_back(x % 8 == 0 || x % 8 == 7 || y % 8 == 0 || y % 8 == 7 ? 0xFFFFFFFFu : 0xFFFFFF50u);
        EXPECT_TRUE(TgaWriter::WriteFile(m_Dir.Native("Footprint.tga"), TgaWriter::Build(image)));
        K_String path;
        path.SetWide(m_Dir.Engine("Footprint.tga").c_str());
        m_Texture = K_TextureMgr::Load(path, 0);
        EXPECT_NE(m_Texture, nullptr);
        m_Material.SetTexture(m_Texture);
        return &m_Material;
    }
    // The grid drawn from height units above the terrain's middle; pixel(column, row) reads the
    // centre of a terrain cell.
    std::vector<uint32_t> Draw(int valid, K_Material* pMaterial = nullptr, float height = 40.0f) {
        const K_Vector3 eye(16, 16, height), target(16, 16, 0), up(0, 1, 0);
        Rasterizer::SetPerspective(nullptr, 1.2f, float(kWidth) / float(kHeight), 1.0f, 500.0f);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        const K_Color clear(0.2f, 0.2f, 0.2f, 1.0f);
        RasterizerFuncTable.Clear(3, &clear);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        InterfaceMouse::DrawFootprint(&m_Terrain, m_Grid, valid, pMaterial);
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        for (uint32_t& pixel : image) pixel |= 0xFF000000u;
        return image;
    }
    // The pixel at a world point of the last drawing's view.
    static uint32_t AtPoint(const std::vector<uint32_t>& image, float wx, float wy) {
        const K_Vector3 point(wx, wy, 0.0f);
        int x = 0, y = 0;
        EXPECT_EQ(Rasterizer::WorldToScreen(&point, &x, &y), 1);
        return image[size_t(y) * kWidth + size_t(x)];
    }
    static uint32_t At(const std::vector<uint32_t>& image, int32_t column, int32_t row) {
        return AtPoint(image, 2.0f * float(column) + 1.0f, 2.0f * float(row) + 1.0f);
    }

    testing_support::TempDir m_Dir;
    K_TextureHandle m_Texture = nullptr;
    K_Material m_Material;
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

TEST_F(FootprintGlTest, TheClanTextureDrawsEachCellWithItsEdges) {
    // Seen from 12 units up a cell is about 24 pixels wide and the edges between two cells about
    // 6. Inside a cell the white is at 0.8 x 0x50 / 255 = 0.251: grey 0.2 becomes 0.4008, and the
    // red pass over it gives (0.5512, 0.3002, 0.3002); on an edge the plain grid's white.
    K_Material* pMaterial = TexturedMaterial();
    ASSERT_NE(m_Texture, nullptr);
    const uint32_t inside = gltest::ArgbFromUnit(1, 0.4008, 0.4008, 0.4008);
    const uint32_t insideRed = gltest::ArgbFromUnit(1, 0.5512, 0.3002, 0.3002);
    const uint32_t edge = gltest::ArgbFromUnit(1, 0.84, 0.84, 0.84);
    const struct {
        const char* what;
        float x, y;
        uint32_t valid, invalid;
    } cases[] = {
        {"inside cell (5, 6), blocked", 11.0f, 13.0f, inside, insideRed},
        {"inside cell (6, 6)", 13.0f, 13.0f, inside, inside},
        {"the edge between cells (5, 6) and (6, 6)", 12.0f, 13.0f, edge, edge},
        {"the edge between cells (6, 6) and (6, 7)", 13.0f, 14.0f, edge, edge},
        {"inside cell (8, 8)", 17.0f, 17.0f, inside, inside},
    };
    const std::vector<uint32_t> valid = Draw(1, pMaterial, 12.0f);
    const std::vector<uint32_t> invalid = Draw(0, pMaterial, 12.0f);
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/interface/FootprintTextured.png",
                     kWidth, kHeight, invalid.data());
    for (const auto& c : cases) {
        EXPECT_TRUE(gltest::ColorNear(AtPoint(valid, c.x, c.y), c.valid, 3, false))
            << "valid: " << c.what << std::hex << " " << AtPoint(valid, c.x, c.y);
        EXPECT_TRUE(gltest::ColorNear(AtPoint(invalid, c.x, c.y), c.invalid, 3, false))
            << "invalid: " << c.what << std::hex << " " << AtPoint(invalid, c.x, c.y);
    }
}

} // namespace footprint_gl_test
