// The ground-hugging decal mesh on the null back end: sizes from the extent, the grid under a
// straight and a turned rectangle, map edges, the cell filter, texture coordinates and lifted
// vertices against hand values, the lit variant's shades and cloud pair, shared decals in one
// batcher draw, and a rectangle larger than the sizes (AddressSanitizer watches the arrays).
#include "WorldMarksFixture.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/TriangleBatcher.h"
#include "render/TerrainDecal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace terrain_decal_test {

struct DrawCall {
    uint32_t vertices, fvf, indices;
};
std::vector<DrawCall>* g_pDraws = nullptr;

RasterResult RecordDraw(const void*, uint32_t vertices, uint32_t fvf, const uint16_t*,
                        uint32_t indices) {
    g_pDraws->push_back({vertices, fvf, indices});
    return kRasterOk;
}

class TerrainDecalTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        m_Real = RasterizerFuncTable.DrawIndexedTriangleList;
        RasterizerFuncTable.DrawIndexedTriangleList = RecordDraw;
        g_pDraws = &m_Draws;
        ASSERT_EQ(TriangleBatcher::Init(), 1);
    }
    void TearDown() override {
        TriangleBatcher::Shutdown();
        RasterizerFuncTable.DrawIndexedTriangleList = m_Real;
        g_pDraws = nullptr;
        WorldMarksFixture::TearDown();
    }
    decltype(RasterizerSlots::DrawIndexedTriangleList) m_Real = nullptr;
    std::vector<DrawCall> m_Draws;
};

TEST_F(TerrainDecalTest, SizesFollowTheExtent) {
    struct Case {
        float extent;
        uint32_t side, vertices, indices;
    };
    // n = trunc(s x 1.4142135 / 2) + 3; indices (6a + 12)(a + 2), a = n - 3.
    const Case cases[] = {{0.0f, 3, 9, 24}, {4.0f, 5, 25, 96}, {10.0f, 10, 100, 486},
                          {20.0f, 17, 289, 1536}};
    for (const Case& c : cases) {
        TerrainDecal decal;
        decal.Init(c.extent, 0);
        EXPECT_EQ(decal.GetGridSide(), c.side) << c.extent;
        EXPECT_EQ(decal.GetMaxVertices(), c.vertices) << c.extent;
        EXPECT_EQ(decal.GetMaxIndices(), c.indices) << c.extent;
        EXPECT_FLOAT_EQ(decal.GetLift(), 0.05f);
        EXPECT_EQ(decal.GetPackedColor(), 0xFFFFFFFFu);
    }
}

TEST_F(TerrainDecalTest, TheGridUnderTheRectangle) {
    struct Case {
        float x, y, width, height, rotation;
        uint32_t vertices, indices; // 0, 0: nothing built
    };
    const Case cases[] = {
        // x 7..11, y 8..10: columns 3..6, rows 4..6 (3 x 2 cells and the partial ones).
        {9.0f, 9.0f, 4.0f, 2.0f, 0.0f, 12, 36},
        // Turned: the square of side 4 x 1.4142135 about the centre, x and y 6.17..11.83.
        {9.0f, 9.0f, 4.0f, 2.0f, 0.3f, 16, 54},
        // Touching the map's corner: clipped to columns and rows 0..2.
        {1.0f, 1.0f, 4.0f, 4.0f, 0.0f, 9, 24},
        // The far corner (world 32 x 32): columns and rows 15..16.
        {31.5f, 31.5f, 2.0f, 2.0f, 0.0f, 4, 6},
        // Wholly beyond an edge, empty, non-finite.
        {-5.0f, 5.0f, 4.0f, 4.0f, 0.0f, 0, 0},
        {5.0f, 40.0f, 4.0f, 4.0f, 0.0f, 0, 0},
        {9.0f, 9.0f, 0.0f, 2.0f, 0.0f, 0, 0},
        {9.0f, 9.0f, 4.0f, -1.0f, 0.0f, 0, 0},
        {std::nanf(""), 9.0f, 4.0f, 2.0f, 0.0f, 0, 0},
        {9.0f, 9.0f, 4.0f, 2.0f, std::numeric_limits<float>::infinity(), 0, 0},
        // Larger than the extent of 4 the decal was made for: nothing, nothing written.
        {16.0f, 16.0f, 12.0f, 12.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " " << c.width << " x "
                                        << c.height << " at " << c.rotation);
        TerrainDecal decal;
        decal.Init(4.0f, 0);
        decal.Build(&m_Terrain, c.x, c.y, c.width, c.height, c.rotation);
        EXPECT_EQ(decal.GetVertexCount(), c.vertices);
        EXPECT_EQ(decal.GetIndexCount(), c.indices);
        m_Draws.clear();
        decal.Draw();
        ASSERT_EQ(m_Draws.size(), c.vertices ? 1u : 0u);
        if (c.vertices) {
            EXPECT_EQ(m_Draws[0].vertices, c.vertices);
            EXPECT_EQ(m_Draws[0].fvf, 338u);
            EXPECT_EQ(m_Draws[0].indices, c.indices);
        }
    }
}

// Vertices are the terrain's own, lifted along their normals; the texture covers exactly the
// rectangle, turned by the rotation; cells split as the terrain splits them.
TEST_F(TerrainDecalTest, VerticesCoordinatesAndTriangles) {
    for (uint32_t row = 0; row <= 16; ++row)
        for (uint32_t col = 0; col <= 16; ++col) {
            TerrainVertex* p = m_Terrain.GetVertex(col, row);
            p->m_Height = 0.25f * float(col) + 0.5f * float(row);
            p->m_Normal.Set(0.6f, 0.0f, 0.8f);
        }
    TerrainDecal decal;
    decal.Init(4.0f, 0);
    decal.SetLift(0.5f);
    const K_Color colour(1.0f, 0.5f, 0.0f, 0.25f);
    decal.SetColor(&colour);
    decal.Build(&m_Terrain, 9.0f, 9.0f, 4.0f, 2.0f, 0.0f);
    ASSERT_EQ(decal.GetVertexCount(), 12u);
    // Row 4, column 4 is vertex 1: (8, 8), height 1 + 2.
    const BatchNormalVertex& v = decal.GetVertices()[1];
    EXPECT_FLOAT_EQ(v.x, 8.0f + 0.3f);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    EXPECT_FLOAT_EQ(v.z, 3.0f + 0.4f);
    EXPECT_FLOAT_EQ(v.nx, 0.6f);
    EXPECT_FLOAT_EQ(v.nz, 0.8f);
    EXPECT_EQ(v.diffuse, 0x40FF8000u);
    // u = (8.3 - 9) / 4 + 0.5, v = -(8 - 9) / 2 + 0.5.
    EXPECT_NEAR(v.u, 0.325f, 1e-6f);
    EXPECT_NEAR(v.v, 1.0f, 1e-6f);
    // Bounds: the rectangle, and the lowest and highest lifted heights (rows 4..6, cols 3..6).
    K_Vector3 min, max;
    decal.GetBounds(min, max);
    EXPECT_FLOAT_EQ(min.x, 7.0f);
    EXPECT_FLOAT_EQ(max.y, 10.0f);
    EXPECT_FLOAT_EQ(min.z, 0.75f + 2.0f + 0.4f);
    EXPECT_FLOAT_EQ(max.z, 1.5f + 3.0f + 0.4f);
    // The first cell: lower-left, lower-right, upper-left; lower-right, upper-right, upper-left.
    const uint16_t first[6] = {0, 1, 4, 1, 5, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(decal.GetIndices()[i], first[i]) << i;

    // A quarter turn turns the coordinates about the texture's middle.
    decal.SetLift(0.0f);
    decal.Build(&m_Terrain, 9.0f, 9.0f, 4.0f, 4.0f, float(M_PI / 2));
    bool found = false;
    for (uint32_t i = 0; i < decal.GetVertexCount(); ++i) {
        const BatchNormalVertex& w = decal.GetVertices()[i];
        if (w.x != 10.0f || w.y != 8.0f) continue;
        found = true;
        // u' = 0.25, v' = 0.25 turned by 90 degrees: (-0.25, 0.25).
        EXPECT_NEAR(w.u, 0.25f, 1e-6f);
        EXPECT_NEAR(w.v, 0.75f, 1e-6f);
    }
    EXPECT_TRUE(found);
}

int OnlyColumnFour(uint32_t column, uint32_t, void* pUser) {
    ++*static_cast<int*>(pUser);
    return column == 4;
}
int NoCell(uint32_t, uint32_t, void*) {
    return 0;
}

TEST_F(TerrainDecalTest, TheCellFilterDropsCells) {
    TerrainDecal decal;
    decal.Init(4.0f, 0);
    int asked = 0;
    decal.SetCellFilter(OnlyColumnFour, &asked);
    decal.Build(&m_Terrain, 9.0f, 9.0f, 4.0f, 2.0f, 0.0f);
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(decal.GetIndexCount(), 12u); // column 4, rows 4 and 5
    decal.SetCellFilter(NoCell, nullptr);
    decal.Build(&m_Terrain, 9.0f, 9.0f, 4.0f, 2.0f, 0.0f);
    EXPECT_EQ(decal.GetVertexCount(), 12u);
    EXPECT_EQ(decal.GetIndexCount(), 0u);
    m_Draws.clear();
    decal.Draw();
    EXPECT_TRUE(m_Draws.empty());
}

uint32_t g_CloudTexels[16] = {};
int FillCloud(TextureDesc* pDesc, void*) {
    pDesc->m_Width = pDesc->m_Height = 4;
    pDesc->m_Format = 1;
    pDesc->m_BitDepth = 32;
    pDesc->m_Alpha = 1;
    pDesc->m_pPixels = g_CloudTexels;
    return 1;
}

// The lit variant: the ground's shade with the colour's alpha, the fog's lit shade as the
// specular alpha (full with the fog off), the cloud pair from the repeat and offset, and the
// terrain's cloud texture on the material's second stage while cloud shadows are on.
TEST_F(TerrainDecalTest, TheLitVariantTakesTheGroundsShadeFogAndClouds) {
    m_Terrain.m_CloudRepeat = 64;
    m_Terrain.m_CloudOffset.Set(4.0f, 8.0f, 0.0f);
    m_Terrain.m_CloudShadowsOn = 1;
    K_TextureHandle clouds = K_TextureMgr::Create(K_String("clouds"), FillCloud, nullptr, 0);
    ASSERT_NE(clouds, nullptr);
    K_Texture* pClouds = reinterpret_cast<K_Texture*>(clouds);
    m_Terrain.m_pCloudTexture = pClouds;
    K_Material material;
    TerrainDecal decal;
    decal.InitLit(4.0f, 0);
    decal.SetMaterial(&material);
    const K_Color half(1.0f, 1.0f, 1.0f, 0.5f);
    decal.SetColor(&half);
    decal.Build(&m_Terrain, 9.0f, 9.0f, 4.0f, 2.0f, 0.0f); // the wrong variant: nothing
    EXPECT_EQ(decal.GetVertexCount(), 0u);
    decal.BuildLit(&m_Terrain, 9.0f, 9.0f, 4.0f, 2.0f, 0.0f);
    ASSERT_EQ(decal.GetVertexCount(), 12u);
    const BatchTwoTexVertex& v = decal.GetLitVertices()[1]; // (8.0, 8.0) lifted straight up
    EXPECT_EQ(v.diffuse, (m_Terrain.GetShadeAt(v.x, v.y) & 0xFFFFFFu) | 0x80000000u);
    EXPECT_EQ(v.specular, 0xFF000000u);
    // u = (x + 32 - 4) / 64, v = (64 - y - (32 - 8)) / 64.
    EXPECT_NEAR(v.u1, (8.0f + 28.0f) / 64.0f, 1e-6f);
    EXPECT_NEAR(v.v1, (64.0f - 8.0f - 24.0f) / 64.0f, 1e-6f);
    EXPECT_EQ(material.GetStageTexture(1), reinterpret_cast<K_TextureHandle>(pClouds));
    m_Draws.clear();
    decal.DrawLit();
    ASSERT_EQ(m_Draws.size(), 1u);
    EXPECT_EQ(m_Draws[0].fvf, 706u);
    m_Terrain.m_CloudShadowsOn = 0;
    decal.BuildLit(&m_Terrain, 9.0f, 9.0f, 4.0f, 2.0f, 0.0f);
    EXPECT_EQ(material.GetStageTexture(1), nullptr);
    m_Terrain.m_pCloudTexture = nullptr;
    K_TextureMgr::Release(clouds);
}

// Shared decals write into the batcher: two with equal materials come out in one draw, the
// second's indices moved past the first's vertices; one too large for a batch builds nothing.
TEST_F(TerrainDecalTest, SharedDecalsWithEqualMaterialsDrawTogether) {
    K_Material a, b;
    TerrainDecal first, second, huge;
    first.Init(4.0f, 1);
    second.Init(4.0f, 1);
    first.SetMaterial(&a);
    second.SetMaterial(&b);
    first.Build(&m_Terrain, 9.0f, 9.0f, 4.0f, 2.0f, 0.0f);
    second.Build(&m_Terrain, 21.0f, 9.0f, 4.0f, 2.0f, 0.0f);
    EXPECT_EQ(first.GetVertexCount(), 12u);
    EXPECT_EQ(second.GetVertexCount(), 12u);
    first.Draw(); // shared decals draw through the batcher only
    EXPECT_TRUE(m_Draws.empty());
    EXPECT_EQ(TriangleBatcher::GetPendingVertexCount(), 24u);
    EXPECT_EQ(TriangleBatcher::GetPendingIndexCount(), 72u);
    TriangleBatcher::FlushNormal();
    ASSERT_EQ(m_Draws.size(), 1u);
    EXPECT_EQ(m_Draws[0].vertices, 24u);
    EXPECT_EQ(m_Draws[0].indices, 72u);
    EXPECT_EQ(m_Draws[0].fvf, 338u);

    huge.Init(70.0f, 1); // 52 x 52 vertices: more than a batch holds
    huge.SetMaterial(&a);
    huge.Build(&m_Terrain, 16.0f, 16.0f, 8.0f, 8.0f, 0.0f);
    EXPECT_EQ(huge.GetVertexCount(), 0u);
    EXPECT_EQ(TriangleBatcher::GetPendingVertexCount(), 0u);
}

// The decals' renderer grows its decal for a rectangle beyond its extent and keeps what the
// owner set; without a terrain it builds nothing.
TEST_F(TerrainDecalTest, TheRendererGrowsAndKeepsItsSettings) {
    TerrainDecalRenderer renderer(4.0f);
    K_Material material;
    renderer.SetMaterial(&material);
    renderer.SetColor(K_Color(0.0f, 0.0f, 0.0f, 0.8f));
    renderer.SetLift(0.05f);
    renderer.Build(16.0f, 16.0f, 2.0f, 2.0f, 0.0f);
    EXPECT_EQ(renderer.GetDecal().GetVertexCount(), 0u);
    renderer.SetTerrain(&m_Terrain);
    renderer.Build(16.0f, 16.0f, 12.0f, 12.0f, 0.0f);
    EXPECT_EQ(renderer.GetDecal().GetVertexCount(), 64u); // columns and rows 5..12
    EXPECT_EQ(renderer.GetDecal().GetMaterial(), &material);
    EXPECT_EQ(renderer.GetDecal().GetPackedColor(), 0xCC000000u);
    m_Draws.clear();
    renderer.Draw();
    EXPECT_EQ(m_Draws.size(), 1u);
}

} // namespace terrain_decal_test
