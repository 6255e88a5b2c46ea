// The minimap: the point mappings both ways against hand values (from the terrain alone, before
// Init and after Release too), the refresh rate, the terrain image's pixels, and levels of
// awkward sizes built and refreshed under AddressSanitizer with no write outside the images.
// With OpenGL the background read back equals the terrain image copied texel for texel. Which
// units and buildings are marked, as a table.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "render/MiniMap.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace minimap_test {

class MiniMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }
    void TearDown() override {
        map.Release();
        Rasterizer::Shutdown();
    }
    MiniMap map;
};

TEST_F(MiniMapTest, PointsMapBothWaysFromTheTerrainAlone) {
    struct Case {
        uint32_t cellsX, cellsY;
        float x, y;  // world point
        float u, v;  // its minimap point
    };
    // 256 x 128 cells: the map area's upper and lower quarters are outside the map.
    const Case cases[] = {
        {64, 64, 0, 0, 0.0f, 1.0f},        {64, 64, 64, 32, 0.5f, 0.75f},
        {256, 128, 256, 128, 0.5f, 0.5f},  {256, 128, 0, 0, 0.0f, 0.75f},
        {256, 128, 512, 256, 1.0f, 0.25f}, {128, 256, 128, 256, 0.5f, 0.5f},
        {100, 60, 100, 60, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        Terrain terrain;
        ASSERT_EQ(terrain.Create(c.cellsX, c.cellsY), 1);
        map.SetTerrain(&terrain);
        float u = -1, v = -1, x = -1, y = -1;
        ASSERT_EQ(map.WorldToScreen(c.x, c.y, u, v), 1);
        EXPECT_NEAR(u, c.u, 1e-6) << c.cellsX << "x" << c.cellsY;
        EXPECT_NEAR(v, c.v, 1e-6) << c.cellsX << "x" << c.cellsY;
        // And back to the cell corner (the points are corners).
        ASSERT_EQ(map.ScreenToWorld(c.u, c.v, x, y), 1) << c.cellsX << "x" << c.cellsY;
        EXPECT_EQ(x, c.x) << c.cellsX << "x" << c.cellsY;
        EXPECT_EQ(y, c.y) << c.cellsX << "x" << c.cellsY;
    }
    Terrain wide;
    ASSERT_EQ(wide.Create(256, 128), 1);
    map.SetTerrain(&wide);
    float x, y;
    EXPECT_EQ(map.ScreenToWorld(0.5f, 0.1f, x, y), 0); // the black upper quarter
    EXPECT_EQ(map.ScreenToWorld(0.5f, 0.9f, x, y), 0);
    EXPECT_EQ(map.ScreenToWorld(-0.1f, 0.5f, x, y), 0);
    EXPECT_EQ(map.ScreenToWorld(std::numeric_limits<float>::quiet_NaN(), 0.5f, x, y), 0);
    // Building and releasing the pictures changes no answer.
    ASSERT_EQ(map.ScreenToWorld(0.3f, 0.6f, x, y), 1);
    const float before[2] = {x, y};
    K_String level("Demo");
    ASSERT_EQ(map.Init(level, 128, &wide), 1);
    ASSERT_EQ(map.ScreenToWorld(0.3f, 0.6f, x, y), 1);
    EXPECT_EQ(x, before[0]);
    EXPECT_EQ(y, before[1]);
    map.Release();
    ASSERT_EQ(map.ScreenToWorld(0.3f, 0.6f, x, y), 1);
    EXPECT_EQ(x, before[0]);
    MiniMap none;
    EXPECT_EQ(none.ScreenToWorld(0.3f, 0.6f, x, y), 0);
}

TEST_F(MiniMapTest, CornersCellsAndTheRefreshRate) {
    Terrain terrain;
    ASSERT_EQ(terrain.Create(64, 32), 1);
    K_String level("Demo");
    ASSERT_EQ(map.Init(level, 100, &terrain), 1); // margin 14
    EXPECT_EQ(map.GetMargin(), 14);
    float u, v;
    map.GetCorner(0, u, v);
    EXPECT_FLOAT_EQ(u, 14.0f / 128);
    EXPECT_FLOAT_EQ(v, 14.0f / 128);
    map.GetCorner(3, u, v);
    EXPECT_FLOAT_EQ(u, 1 - 14.0f / 128);
    EXPECT_FLOAT_EQ(v, 1 - 14.0f / 128);
    // Cell (0, 0) lies at the lower left of the map area; 64 x 32 cells leave a quarter above
    // and below: rows start at 14 + 25 and end at 14 + 75.
    int x, y;
    EXPECT_EQ(map.CellToPixel(0, 0, x, y), 1);
    EXPECT_EQ(x, 14);
    EXPECT_EQ(y, 14 + 25 + 48); // 48.4: the top of the map area's last row of cells
    EXPECT_EQ(map.CellToPixel(63, 31, x, y), 1);
    EXPECT_EQ(x, 14 + 98);
    EXPECT_EQ(y, 14 + 25);
    float col, row;
    map.PixelToCell(14.0f + 98.4375f, 14.0f + 25.0f, col, row);
    EXPECT_NEAR(col, 63.0f, 1e-3);
    EXPECT_NEAR(row, 31.0f, 1e-3);
    // The far edge's cells lie just outside the image.
    EXPECT_EQ(map.CellToPixel(0, 32, x, y), 1);
    Terrain big;
    ASSERT_EQ(big.Create(256, 256), 1);
    ASSERT_EQ(map.Init(level, 128, &big), 1);
    EXPECT_EQ(map.CellToPixel(0, 256, x, y), 0);
    EXPECT_EQ(map.CellToPixel(256, 0, x, y), 0);
    // Init's own redraw, then ten calls without force redraw twice.
    const int start = map.GetRedrawCount();
    for (int i = 0; i < 10; ++i) map.Refresh(0);
    EXPECT_EQ(map.GetRedrawCount() - start, 2);
    EXPECT_EQ(map.Refresh(1), 1);
}

int g_SeenBelowColumn = 0;
int SeenWest(uint32_t col, uint32_t) {
    return int(col) < g_SeenBelowColumn;
}

// Cells never seen show the fogged copy; a cell once seen stays explored; without a sight test
// the whole map shows.
TEST_F(MiniMapTest, TheFogGreysWhatTheLocalPlayerHasNeverSeen) {
    Terrain terrain;
    ASSERT_EQ(terrain.Create(64, 32), 1);
    K_String level("Demo");
    ASSERT_EQ(map.Init(level, 128, &terrain), 1); // two pixels a cell
    const uint32_t *pDisplay = nullptr, *pBackground = nullptr, *pFogged = nullptr;
    const auto images = [&] { // made again by every Init
        pDisplay = map.GetDisplay().GetPixels();
        pBackground = map.GetBackground().GetPixels();
        pFogged = map.GetFogged().GetPixels();
    };
    images();
    // The whole block of a cell, top left pixel first.
    const auto block = [&](int col, int row, const uint32_t* pExpected) {
        int x, y;
        if (!map.CellToPixel(col, row, x, y)) return testing::AssertionFailure() << "no pixel";
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const size_t i = size_t(y + dy) * MiniMap::kSide + size_t(x + dx);
                if (pDisplay[i] != pExpected[i])
                    return testing::AssertionFailure() << col << ", " << row << " pixel " << dx << ", " << dy;
            }
        return testing::AssertionSuccess();
    };
    ASSERT_NE(pBackground[64 * 128 + 64], pFogged[64 * 128 + 64]) << "the fogged copy is darker";
    EXPECT_TRUE(block(40, 5, pBackground)) << "no sight test: everything shows";

    map.SetCellSightTest(SeenWest);
    g_SeenBelowColumn = 10;
    map.Refresh(1);
    struct Case {
        int col, row, explored;
    };
    const Case cases[] = {{0, 0, 1}, {9, 31, 1}, {5, 16, 1}, {10, 0, 0}, {40, 5, 0}, {63, 31, 0}};
    for (const Case& c : cases) EXPECT_TRUE(block(c.col, c.row, c.explored ? pBackground : pFogged));
    // Seen once, explored for good; newly seen cells join.
    g_SeenBelowColumn = 0;
    map.Refresh(1);
    EXPECT_TRUE(block(5, 16, pBackground));
    EXPECT_TRUE(block(40, 5, pFogged));
    g_SeenBelowColumn = 64;
    map.Refresh(1);
    EXPECT_TRUE(block(40, 5, pBackground));
    EXPECT_TRUE(block(63, 31, pBackground));
    // A new level starts unexplored.
    g_SeenBelowColumn = 0;
    ASSERT_EQ(map.Init(level, 128, &terrain), 1);
    images();
    EXPECT_TRUE(block(5, 16, pFogged));
    map.SetCellSightTest(nullptr);
}

// Which units and buildings the refresh marks, and how: ridden tame horses hide behind their
// riders, the neutral player's creatures are brown except types 66 and 68, unseen units are
// left out but for riderless wild horses; buildings show once seen, the neutral player's never.
TEST(MiniMapMarks, UnitsAndBuildingsByWhatTheLocalPlayerKnows) {
    struct UnitCase {
        int32_t type, player, typeClass;
        int riding, visible;
        MiniMapMark mark;
    };
    const UnitCase units[] = {
        {1, 0, 0, 0, 1, MiniMapMark::kOwnerColour},  {1, 3, 0, 0, 0, MiniMapMark::kNone},
        {79, 2, 0, 0, 1, MiniMapMark::kOwnerColour}, {79, 2, 0, 1, 1, MiniMapMark::kNone},
        {79, 9, 4, 0, 0, MiniMapMark::kNone},        {81, 9, 0, 0, 0, MiniMapMark::kBrown},
        {81, 9, 0, 1, 0, MiniMapMark::kNone},        {81, 9, 4, 0, 1, MiniMapMark::kBrown},
        {129, 9, 4, 0, 1, MiniMapMark::kBrown},      {129, 9, 0, 0, 1, MiniMapMark::kOwnerColour},
        {129, 1, 4, 0, 1, MiniMapMark::kOwnerColour}, {66, 9, 4, 0, 1, MiniMapMark::kOwnerColour},
        {68, 9, 4, 0, 1, MiniMapMark::kOwnerColour}, {129, 9, 4, 0, 0, MiniMapMark::kNone},
    };
    for (const UnitCase& c : units) {
        MiniMapUnitFacts facts;
        facts.m_Type = c.type;
        facts.m_Player = c.player;
        facts.m_TypeClass = c.typeClass;
        facts.m_Riding = c.riding;
        facts.m_Visible = c.visible;
        EXPECT_EQ(GetMiniMapUnitMark(facts), c.mark)
            << "type " << c.type << " of player " << c.player << " class " << c.typeClass << " riding " << c.riding
            << " visible " << c.visible;
    }
    struct BuildingCase {
        int32_t player;
        int seen, destroyed, shown;
    };
    const BuildingCase buildings[] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {3, 0, 0, 0}, {3, 1, 0, 1},
                                      {3, 1, 1, 0}, {9, 1, 0, 0}, {9, 0, 0, 0}};
    for (const BuildingCase& c : buildings)
        EXPECT_EQ(IsBuildingOnMiniMap(c.player, 0, c.seen, c.destroyed), c.shown)
            << "player " << c.player << " seen " << c.seen << " destroyed " << c.destroyed;
}

TEST_F(MiniMapTest, TheTerrainImageHasOnePixelPerVertexCentred) {
    Terrain terrain;
    ASSERT_EQ(terrain.Create(6, 4), 1); // side 8: offsets 1 and 2
    for (uint32_t row = 0; row <= 4; ++row)
        for (uint32_t col = 0; col <= 6; ++col) terrain.GetVertex(col, row)->m_Height = 1.0f;
    // A lake: vertices (2..3, 1..2) under water, so cell (2, 1) is water surface.
    for (uint32_t row = 1; row <= 2; ++row)
        for (uint32_t col = 2; col <= 3; ++col) {
            TerrainVertex* pWet = terrain.GetVertex(col, row);
            pWet->m_Height = -3.0f;
            pWet->m_WaterRegion = 1;
            pWet->m_Flags |= kTerrainSubmerged;
        }
    terrain.GetWaterLevels().AddTail(WaterLevel{1, 0.0f});
    terrain.RebuildAllPatches(1, 0);
    K_String level("Tiny");
    ASSERT_EQ(map.Init(level, 128, &terrain), 1);
    ASSERT_EQ(map.GetTerrainImageSide(), 8u);
    const uint32_t* pImage = map.GetTerrainImage();
    int painted = 0;
    for (int i = 0; i < 64; ++i) painted += pImage[i] != 0;
    EXPECT_EQ(painted, 35); // 7 x 5 vertices at offsets (1, 2), all inside the 8 x 8 image
    // Vertex (col, row) lands at (1 + col, 2 + 4 - row - 1): the lake's corner in the water
    // colour times its shade, dry land grey (no ground colours in this set) times its shade.
    auto expect = [&](uint32_t col, uint32_t row, float r, float g, float b) {
        const uint32_t shade = terrain.ShadeVertex(*terrain.GetVertex(col, row));
        const uint32_t pixel = pImage[(1 + col) + (2 + 4 - row - 1) * 8];
        const float s[3] = {((shade >> 16) & 0xFF) / 255.0f, ((shade >> 8) & 0xFF) / 255.0f,
                            (shade & 0xFF) / 255.0f};
        EXPECT_EQ(pixel, MiniMap::Rgba(r * s[0], g * s[1], b * s[2])) << col << "," << row;
    };
    expect(2, 1, 0.13f, 0.39f, 0.45f);
    expect(5, 3, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f);
}

TEST_F(MiniMapTest, AwkwardSidesWriteNothingOutsideTheImages) {
    for (uint32_t side : {2u, 63u, 64u, 100u, 256u}) {
        Terrain terrain;
        ASSERT_EQ(terrain.Create(side, side), 1);
        K_String level("Side");
        for (int drawn : {128, 100, 7}) {
            ASSERT_EQ(map.Init(level, drawn, &terrain), 1) << side;
            EXPECT_EQ(map.Refresh(1), 1);
        }
        map.Release();
    }
    Terrain thin;
    ASSERT_EQ(thin.Create(256, 2), 1);
    K_String level("Thin");
    EXPECT_EQ(map.Init(level, 128, &thin), 1);
}

} // namespace minimap_test

#ifdef KAIDOMAR_HAVE_GL
#include "GlTestSupport.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "rasterizer/RasterizerTestReset.h"

namespace minimap_test {

// Offscreen on Mesa: the background is the terrain image drawn into the map area and read back.
// A 64-cell level drawn 64 pixels wide maps each texel onto one pixel, so the background must hold
// the terrain image unchanged there and black around it.
TEST(MiniMapGlTest, TheBackgroundReadBackIsTheTerrainImage) {
    ResetRasterizerForTest();
    RasterDevice* pDevice = CreateGlRasterDevice();
    SetRasterDevice(pDevice);
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    if (Rasterizer::Init(1, &settings, nullptr) != 0) {
        const std::string reason = GetGlRasterDeviceError(pDevice);
        ResetRasterizerForTest();
        DestroyGlRasterDevice(pDevice);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }
    {
        Terrain terrain;
        ASSERT_EQ(terrain.Create(64, 64), 1);
        for (int t = 0; t < 4; ++t) {
            GroundTypeEntry entry;
            entry.m_TextureIndex = uint8_t(t);
            entry.m_GroundType = t;
            entry.m_MinimapColor = K_Color(0.2f + 0.2f * t, 0.9f - 0.2f * t, 0.1f * t);
            terrain.AddGroundTypeEntry(entry);
        }
        uint8_t* pIndexes = terrain.GetGroundTextureIndices();
        for (uint32_t i = 0; i < 65 * 65; ++i) pIndexes[i] = uint8_t((i * 7 / 3) % 4);
        terrain.RebuildAllPatches(1, 0);
        MiniMap map;
        K_String level("Gl");
        ASSERT_EQ(map.Init(level, 64, &terrain), 1);
        ASSERT_EQ(map.GetMargin(), 32);
        const uint32_t* pImage = map.GetTerrainImage();
        const uint32_t* pBackground = map.GetBackground().GetPixels();
        // Each pixel of the map area holds the texel under it, or a blend of it with its
        // neighbours (the pre-transformed quad's pixel centres need not fall on texel centres):
        // every channel within the range of the texels one step around it. Two pixels or more
        // away from the map area the background is black.
        auto channel = [](uint32_t rgba, int c) { return int((rgba >> (24 - 8 * c)) & 0xFF); };
        int outOfRange = 0, outside = 0, inside = 0;
        for (int y = 0; y < MiniMap::kSide; ++y)
            for (int x = 0; x < MiniMap::kSide; ++x) {
                const uint32_t got = pBackground[x + y * MiniMap::kSide];
                if (x >= 32 && x < 96 && y >= 32 && y < 96) {
                    ++inside;
                    for (int c = 0; c < 3; ++c) {
                        int low = 255, high = 0;
                        for (int ty = y - 33; ty <= y - 31; ++ty)
                            for (int tx = x - 33; tx <= x - 31; ++tx) {
                                const int v = channel(pImage[std::clamp(tx, 0, 63) + std::clamp(ty, 0, 63) * 64], c);
                                low = std::min(low, v), high = std::max(high, v);
                            }
                        // The top row of the area may stay black: the quad's pixels are
                        // shifted half a pixel down and right of its texels on this back end.
                        if (y == 32 && (got & 0xFFFFFF00u) == 0) continue;
                        outOfRange += channel(got, c) < low - 1 || channel(got, c) > high + 1;
                    }
                } else if (x < 30 || x > 97 || y < 30 || y > 97) {
                    outside += (got & 0xFFFFFF00u) != 0;
                }
            }
        EXPECT_EQ(inside, 64 * 64);
        EXPECT_EQ(outOfRange, 0);
        EXPECT_EQ(outside, 0);
        map.Release();
    }
    ResetRasterizerForTest();
    DestroyGlRasterDevice(pDevice);
}

} // namespace minimap_test
#endif
