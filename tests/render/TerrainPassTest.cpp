// The terrain's passes on the null back end: what culling lists against a brute-force sphere
// test, the ground batches (texture runs, batch size, lock flags and the shared write
// position), the apron, cloud and sea-floor coordinates, the water batches, the water frames and
// the animation clock, all against values worked out by hand.
#include "K_Rasterizer/D3D7RenderState.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "k_standard/K_SineTable.h"
#include "render/TerrainRender.h"
#include "world/Terrain.h"
#include "world/TerrainPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace terrain_pass_test {

// Three slots of the rasterizer's function table are replaced by recorders that note each draw,
// copy its vertices out of the null device's buffer and pass the call on. A test builds a terrain,
// points the camera, culls and then renders, in that order, because rendering works from what
// culling listed. It then checks the recorded draws, and in places the device's log of buffer
// locks, against expected values. The recorders are plain functions, so they reach the running
// fixture's list through a global pointer that is set only between SetUp and TearDown. The clock
// test at the end needs neither the device nor the fixture.
struct Draw {
    std::string kind; // "tiles", "strip", "water"
    uint32_t start, vertices, indices;
    K_TextureHandle texture; // stage 0 of the current material
    std::vector<uint8_t> bytes;
};
std::vector<Draw>* g_pDraws = nullptr;
// A copy of the whole function table, so that the recorders can forward their calls and TearDown
// can restore every slot with one assignment.
RasterizerSlots g_Real;

// Takes count vertices from position start: with start 91, 1107 vertices and a stride of 36 these
// are bytes 3276 up to 43128. The copy has to be made at the moment of the draw, because later
// batches start at 0 again and write over the same range.
std::vector<uint8_t> Copy(VertexBufferObject* pBuffer, uint32_t start, uint32_t count,
                          uint32_t stride) {
    NullRasterDevice* pDevice = GetNullRasterDevice();
    const auto& bytes = pDevice->buffers.at(D3D7VertexBuffer::DeviceBuffer(pBuffer)).bytes;
    return std::vector<uint8_t>(bytes.begin() + start * stride,
                                bytes.begin() + (start + count) * stride);
}

// Reads the material in force at the moment of the call, so it belongs inside a recorder. Null
// means either no material or a material without a texture on stage 0.
K_TextureHandle CurrentTexture() {
    K_Material* pMaterial = D3D7RenderState::GetCurrentMaterial();
    return pMaterial ? pMaterial->GetStageTexture(0) : nullptr;
}

RasterResult RecordTiles(VertexBufferObject* pBuffer, uint32_t start, uint32_t vertices,
                         const uint16_t* pIndices, uint32_t indices) {
    // The stride of 36 must match TerrainGroundVertex, since the tests read these bytes back
    // through that type. Water vertices are 32 bytes.
    Draw d{"tiles", start, vertices, indices, CurrentTexture(), Copy(pBuffer, start, vertices, 36)};
    // The indices address the batch's own vertices, nine a tile.
    for (uint32_t i = 0; i < indices; ++i) EXPECT_LT(pIndices[i], vertices);
    g_pDraws->push_back(d);
    return g_Real.DrawIndexedTriangleListVB(pBuffer, start, vertices, pIndices, indices);
}

RasterResult RecordStrip(VertexBufferObject* pBuffer, uint32_t start, uint32_t vertices) {
    g_pDraws->push_back(
        {"strip", start, vertices, 0, CurrentTexture(), Copy(pBuffer, start, vertices, 36)});
    return g_Real.DrawTriangleStripVB(pBuffer, start, vertices);
}

RasterResult RecordWater(VertexBufferObject* pBuffer, uint32_t start, uint32_t vertices) {
    g_pDraws->push_back(
        {"water", start, vertices, 0, CurrentTexture(), Copy(pBuffer, start, vertices, 32)});
    return g_Real.DrawTriangleListVB(pBuffer, start, vertices);
}

int TestSphere(const K_Vector3& centre, float radius, int* pInside) {
    // The rasterizer answers with a float while the hook wants an int, so a non-zero value becomes
    // 1. It starts at 0 in case nothing is written to it.
    float inside = 0.0f;
    const int visible = Rasterizer::TestSphere(&centre, radius, &inside);
    *pInside = inside != 0.0f;
    return visible;
}
// Only the sphere test is supplied. Visible() below calls the same function, so the terrain and
// the brute-force check judge a sphere by the same rule.
const TerrainPresentationHooks kHooks = {nullptr, nullptr, TestSphere};

uint32_t g_Texels[4][16];
// The description points straight at the caller's 16 texels and copies nothing. The arrays are
// globals, so the pointer stays good after the call.
int FillTexture(TextureDesc* pDesc, void* pUserData) {
    pDesc->m_Width = pDesc->m_Height = 4;
    pDesc->m_Format = 1;
    pDesc->m_BitDepth = 32;
    pDesc->m_Alpha = 1;
    pDesc->m_pPixels = static_cast<uint32_t*>(pUserData);
    return 1;
}

// The far plane does double duty: the culling test takes a value under 100 as the mark of the view
// that looks across the lake.
struct View {
    const char* name;
    K_Vector3 eye, target;
    float fov, farZ;
};

class TerrainPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSineTable();
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        ASSERT_EQ(TerrainRender::Init(), 1);
        // The textures need different names and handles, because the tests tell runs of tiles
        // apart by handle alone. Build uses 0 to 2 for bands and 3 for a map of one texture.
        for (int i = 0; i < 4; ++i)
            m_Textures[i] = K_TextureMgr::Create(K_String(std::to_string(i).c_str()), FillTexture,
                                                 g_Texels[i], 0);
        Terrain::SetPresentationHooks(&kHooks);
        // The table must be saved before the slots are replaced. Saved afterwards, g_Real would
        // hold the recorders and each would call itself without end.
        g_Real = RasterizerFuncTable;
        g_pDraws = &m_Draws;
        RasterizerFuncTable.DrawIndexedTriangleListVB = RecordTiles;
        RasterizerFuncTable.DrawTriangleStripVB = RecordStrip;
        RasterizerFuncTable.DrawTriangleListVB = RecordWater;
    }
    void TearDown() override {
        // The real functions return before the shutdown calls, so that nothing drawn from here on
        // reaches a recorder whose list is gone.
        RasterizerFuncTable = g_Real;
        g_pDraws = nullptr;
        Terrain::SetPresentationHooks(nullptr);
        TerrainRender::Shutdown();
        Rasterizer::Shutdown();
    }
    void Look(const View& v) {
        Rasterizer::SetPerspective(nullptr, v.fov, 4.0f / 3.0f, 1.0f, v.farZ);
        const K_Vector3 up(0, 0, 1);
        // Straight down needs another up vector.
        const K_Vector3 north(0, 1, 0);
        // An up vector parallel to the line of sight gives no camera orientation. The exact
        // comparison is enough because LookDown passes the same x and y for eye and target.
        const bool down = v.eye.x == v.target.x && v.eye.y == v.target.y;
        Rasterizer::SetCameraLookAt(nullptr, &v.eye, &v.target, down ? &north : &up);
        // The view volume is refreshed last, once both the projection and the camera are set,
        // since the sphere tests depend on both.
        Rasterizer::UpdateViewVolume();
    }
    void LookDown(float x, float y, float height) {
        Look({"down", K_Vector3(x, y, height), K_Vector3(x, y, 0), 1.6f, 1000.0f});
    }
    // cells x cells, one texture per `band` tile columns (band 0: one texture), a hill in the
    // middle and, when lake is set, a lake of region 1 whose floor lies floor units down.
    void Build(Terrain& terrain, uint32_t cells, uint32_t band, int lake, float floor = -2.0f) {
        ASSERT_EQ(terrain.Create(cells, cells), 1);
        // A cell is 2 units wide, so the middle of the map in world units equals the number of
        // cells: 40 cells span 0 to 80 with the middle at 40.
        const float mid = float(cells);
        for (uint32_t row = 0; row <= cells; ++row)
            for (uint32_t col = 0; col <= cells; ++col) {
                TerrainVertex* v = terrain.GetVertex(col, row);
                const float dx = 2.0f * col - mid, dy = 2.0f * row - mid;
                // The hill is 12 high in the middle and falls off smoothly: 20 units away it is 12
                // x exp(-2), about 1.6.
                v->m_Height = 12.0f * std::exp(-(dx * dx + dy * dy) / 200.0f);
                // A tile is two cells wide. With band 2, columns 0 to 3 take texture 0, columns 4
                // to 7 texture 1, columns 8 to 11 texture 2, and column 12 starts again at 0, so
                // the same texture lies in separate parts of the map.
                v->m_pTileTexture =
                    reinterpret_cast<K_Texture*>(m_Textures[band ? (col / 2 / band) % 3 : 3]);
                // In world units the lake covers x 8 to 32 and y 40 to 64. Its floor replaces the
                // hill's height there, and the water surface is at 0.
                if (lake && col >= 4 && col <= 16 && row >= 20 && row <= 32) {
                    v->m_Height = floor;
                    v->m_WaterRegion = 1;
                    v->m_Flags |= kTerrainSubmerged;
                }
            }
        if (lake) terrain.GetWaterLevels().AddTail(WaterLevel{1, 0.0f});
        // The patches are rebuilt after the heights, textures and water level are all in place, so
        // that they are made from the finished map.
        terrain.RebuildAllPatches(1, 1);
    }
    std::vector<Draw> Only(const char* kind) const {
        std::vector<Draw> out;
        for (const Draw& d : m_Draws)
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    std::vector<NullRasterDevice::Lock> LocksOf(VertexBufferObject* pBuffer) const {
        std::vector<NullRasterDevice::Lock> out;
        // The device logs locks of all its buffers together, so they are filtered by buffer,
        // keeping their order.
        for (const auto& lock : GetNullRasterDevice()->locks)
            if (lock.buffer == D3D7VertexBuffer::DeviceBuffer(pBuffer)) out.push_back(lock);
        return out;
    }
    K_TextureHandle m_Textures[4] = {};
    std::vector<Draw> m_Draws;
};

int Visible(const K_Vector3& centre, float radius) {
    int inside = 0;
    // A radius of zero or less counts as out of view, and such a sphere is not passed on to the
    // test.
    return radius > 0.0f && TestSphere(centre, radius, &inside);
}

TEST_F(TerrainPassTest, CullingListsWhatABruteForceSphereTestSees) {
    Terrain terrain;
    // The floor lies 30 units under the surface, far enough that a low view can see the water
    // while the floor's bounding sphere is outside.
    Build(terrain, 40, 2, 1, -30.0f);
    const View views[] = {
        {"everything from above", K_Vector3(40, 40, 90), K_Vector3(40, 40, 0), 1.6f, 1000.0f},
        {"a corner, obliquely", K_Vector3(-10, -10, 20), K_Vector3(10, 10, 0), 0.8f, 1000.0f},
        {"the hill from the side", K_Vector3(40, -20, 6), K_Vector3(40, 40, 6), 0.5f, 1000.0f},
        // Just above the lake, looking across it: the surface is in view, its deep floor not.
        {"water over a hidden floor", K_Vector3(0, 52, 1.0f), K_Vector3(40, 52, 1.0f), 0.2f, 24.0f},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        Look(view);
        terrain.CullPatches();
        // Sets make the comparison independent of the order of listing. They would also hide
        // duplicates, so the loop below checks that each tile insertion is new.
        std::set<const TerrainTile*> tiles, expectedTiles;
        std::set<const WaterGroup*> groups, expectedGroups;
        for (uint32_t i = 0; i < terrain.GetVisibleTileCount(); ++i)
            EXPECT_TRUE(tiles.insert(terrain.GetVisibleTile(i)).second) << "listed twice";
        for (uint32_t i = 0; i < terrain.GetVisiblePatchCount(); ++i) {
            const TerrainPatch* pPatch = terrain.GetVisiblePatch(i);
            for (uint32_t g = 0; g < pPatch->GetVisibleWaterGroupCount(); ++g)
                groups.insert(pPatch->GetVisibleWaterGroup(g));
        }
        uint32_t hiddenFloorGroups = 0;
        for (uint32_t py = 0; py < terrain.GetPatchesY(); ++py)
            for (uint32_t px = 0; px < terrain.GetPatchesX(); ++px) {
                const TerrainPatch& patch = *terrain.GetPatch(px, py);
                // The reference walks all tile nodes directly, without going down from their
                // parents, so a parent wrongly rejected by the culling shows up as missing tiles.
                for (uint32_t n = kTerrainFirstTileNode; n < kTerrainPatchNodes; ++n) {
                    const uint32_t bits = patch.m_Nodes[n].m_Bits;
                    // A node marked as outside has no tile behind it, so its number must not be
                    // used as an index into the tiles.
                    if (bits & kTerrainNodeOutside) continue;
                    if (Visible(patch.m_NodeCentres[n], patch.m_NodeRadii[n]))
                        expectedTiles.insert(&patch.m_pTiles[bits & kTerrainNodeTileMask]);
                }
                for (auto* g = patch.m_WaterGroups.GetHeadNode(); g; g = g->m_pNext) {
                    const uint32_t number = g->m_Data.m_Number;
                    // A water group has a sphere of its own, apart from that of the ground node it
                    // belongs to. The groups are therefore tested even where the node is out of
                    // view.
                    if (!Visible(patch.m_pGroupCentres[number], patch.m_pGroupRadii[number]))
                        continue;
                    expectedGroups.insert(&g->m_Data);
                    const uint32_t node = g->m_Data.m_Node;
                    // Counts groups in view whose ground node is not. Without at least one, the
                    // lake view would not exercise the separate water test at all.
                    if (!Visible(patch.m_NodeCentres[node], patch.m_NodeRadii[node]))
                        ++hiddenFloorGroups;
                }
            }
        EXPECT_EQ(tiles, expectedTiles);
        EXPECT_EQ(groups, expectedGroups);
        if (view.farZ < 100.0f) {
            EXPECT_GT(hiddenFloorGroups, 0u) << "the floor under the water should be out of view";
            EXPECT_FALSE(groups.empty());
        } else {
            // Two empty sets would also compare equal, so the other views must list something.
            EXPECT_FALSE(tiles.empty());
        }
    }
}

TEST_F(TerrainPassTest, OneTextureBatchesOf133TilesThroughTheSharedPosition) {
    Terrain terrain;
    // Two cells a side make a tile, so 40 x 40 cells give 20 x 20 tiles.
    Build(terrain, 40, 0, 0); // 400 tiles of one texture
    LookDown(40, 40, 90);
    terrain.CullPatches();
    ASSERT_EQ(terrain.GetVisibleTileCount(), 400u);
    VertexBufferObject* pGround = TerrainRender::GetGroundBuffer();
    struct Expected {
        const char* kind;
        uint32_t start, vertices;
        // The flag follows the wrap and not the start position. The very first batch begins at 0
        // with 0x1020, because nothing was filled before it; 0x2020 appears where a full batch
        // sends the position back to 0.
        uint32_t lockFlags;
    };
    // First frame from position 0: 133, 133, 133 and 1 tile, then the apron of the 41 points of
    // y = 0 after the last batch. Second frame from position 9 + 82 = 91: 91 + 9n + 9 <= 1199
    // holds for n up to 122, so 123 tiles, then 133, 133 and 11.
    const std::vector<Expected> frames[2] = {{{"tiles", 0, 1197, 0x1020},
                                              {"tiles", 0, 1197, 0x2020},
                                              {"tiles", 0, 1197, 0x2020},
                                              {"tiles", 0, 9, 0x2020},
                                              {"strip", 9, 82, 0x1020}},
                                             {{"tiles", 91, 1107, 0x1020},
                                              {"tiles", 0, 1197, 0x2020},
                                              {"tiles", 0, 1197, 0x2020},
                                              {"tiles", 0, 99, 0x2020},
                                              {"strip", 99, 82, 0x1020}}};
    // The frames depend on each other: the second begins where the first left the shared position,
    // so they must run in this order on the same buffer.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        m_Draws.clear();
        GetNullRasterDevice()->ClearLog();
        // The result counts the tiles' triangles, 24 / 3 = 8 each and 3200 in all. The apron's
        // strip is not included.
        EXPECT_EQ(terrain.RenderGround(), 400u * 8);
        const std::vector<NullRasterDevice::Lock> locks = LocksOf(pGround);
        ASSERT_EQ(m_Draws.size(), frames[frame].size());
        ASSERT_EQ(locks.size(), frames[frame].size());
        // Each draw has exactly one lock before it, so draw i and lock i belong together. The size
        // checks above keep the indexing in range.
        for (size_t i = 0; i < m_Draws.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(m_Draws[i].kind, frames[frame][i].kind);
            EXPECT_EQ(m_Draws[i].start, frames[frame][i].start);
            EXPECT_EQ(m_Draws[i].vertices, frames[frame][i].vertices);
            EXPECT_EQ(locks[i].flags, frames[frame][i].lockFlags);
            if (m_Draws[i].kind == "tiles") {
                // Nine vertices and 24 indices make a tile, so a full batch of 1197 vertices has
                // 133 x 24 = 3192 indices.
                EXPECT_EQ(m_Draws[i].indices, m_Draws[i].vertices / 9 * 24);
                EXPECT_EQ(m_Draws[i].texture, m_Textures[3]);
            } else {
                EXPECT_EQ(m_Draws[i].texture, nullptr);
            }
        }
    }
    // The apron: each point of the near edge and the same point 20 units lower, opaque black.
    const Draw& strip = m_Draws.back();
    // This points into the bytes held by m_Draws and is valid only until that list changes.
    const TerrainGroundVertex* pStrip =
        reinterpret_cast<const TerrainGroundVertex*>(strip.bytes.data());
    for (uint32_t i = 0; i < 41; ++i) {
        SCOPED_TRACE(i);
        const float x = 2.0f * i;
        EXPECT_EQ(pStrip[2 * i].x, x);
        EXPECT_EQ(pStrip[2 * i].y, 0.0f);
        EXPECT_EQ(pStrip[2 * i].z, terrain.GetVertex(i, 0)->m_Height);
        EXPECT_EQ(pStrip[2 * i + 1].x, x);
        // Only y changes between the two points of a pair: the second lies at y = -20 and keeps
        // the height of the first.
        EXPECT_EQ(pStrip[2 * i + 1].y, -20.0f);
        EXPECT_EQ(pStrip[2 * i + 1].z, pStrip[2 * i].z);
        EXPECT_EQ(pStrip[2 * i].diffuse, 0xFF000000u);
        EXPECT_EQ(pStrip[2 * i + 1].diffuse, 0xFF000000u);
    }
}

TEST_F(TerrainPassTest, OneDrawPerTextureRunAndNoApronAwayFromTheNearEdge) {
    Terrain terrain;
    Build(terrain, 40, 2, 0); // textures in bands of 2 tile columns
    struct Case {
        const char* name;
        float x, y, height;
        int apron;
    };
    // The second view hangs low over y = 64, so the edge at y = 0 is out of sight and no strip may
    // be drawn.
    const Case cases[] = {{"whole map", 40, 40, 90, 1}, {"far half", 40, 64, 12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookDown(c.x, c.y, c.height);
        terrain.CullPatches();
        m_Draws.clear();
        terrain.RenderGround();
        const std::vector<Draw> tiles = Only("tiles");
        // Runs of one texture: a texture never comes back once another was drawn, and a run is
        // split only where a batch is full (the next one starts at 0).
        std::set<K_TextureHandle> done;
        uint32_t total = 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            total += tiles[i].vertices / 9;
            EXPECT_LE(tiles[i].vertices, 133u * 9);
            // Two neighbouring draws with one texture are allowed only when another tile would not
            // have fitted. After a start of 91 and 1107 vertices, 1198 + 9 = 1207 is past 1199, so
            // the split is right.
            if (i && tiles[i].texture == tiles[i - 1].texture) {
                EXPECT_EQ(tiles[i].start, 0u);
                EXPECT_GT(tiles[i - 1].start + tiles[i - 1].vertices + 9, 1199u);
            } else {
                // The bands repeat each texture across the map, so this holds only if the visible
                // tiles are drawn grouped by texture and not in map order.
                EXPECT_TRUE(done.insert(tiles[i].texture).second);
            }
        }
        EXPECT_EQ(total, terrain.GetVisibleTileCount());
        EXPECT_EQ(Only("strip").size(), size_t(c.apron));
    }
}

TEST_F(TerrainPassTest, CloudAndSeaFloorCoordinatesAgainstHandValues) {
    Terrain terrain;
    Build(terrain, 40, 0, 1); // the lake: columns 4..16, rows 20..32
    terrain.m_pCloudTexture = reinterpret_cast<K_Texture*>(m_Textures[0]);
    terrain.m_CloudRepeat = 64;
    terrain.m_CloudOffset = K_Vector3(10, 20, 0);
    terrain.m_WaterPhase = 9.0f;
    LookDown(40, 40, 90);
    terrain.CullPatches();
    terrain.RenderGround();
    // du = 32 - 10 = 22, dv = 32 - 20 = 12; u = ((x & 63) + du) / 64, v = (64 - (y & 63) - dv)
    // / 64, with 64 instead of 0 on the tile's far column or row.
    const TerrainGroundVertex* pTile = nullptr;
    const TerrainGroundVertex* pLakeTile = nullptr;
    // The tile pointers found below point into this list's bytes, so it has to stay alive to the
    // end of the test.
    const std::vector<Draw> tiles = Only("tiles");
    for (const Draw& d : tiles)
        for (uint32_t t = 0; t < d.vertices / 9; ++t) {
            const auto* p = reinterpret_cast<const TerrainGroundVertex*>(d.bytes.data()) + 9 * t;
            // This tile ends at x = 64 and y = 64, where the masked coordinate would fall back to
            // 0. Its far corners therefore show the substitution: (64 + 22) / 64 = 86 / 64.
            if (p[0].x == 60.0f && p[0].y == 60.0f) pTile = p;
            // Swayed: within 1/24 of its place.
            if (std::fabs(p[0].x - 12.0f) < 0.1f && std::fabs(p[0].y - 44.0f) < 0.1f) pLakeTile = p;
        }
    ASSERT_NE(pTile, nullptr);
    struct Corner {
        // The vertex number within the tile, counted by rows of three: 0 is the lower left corner,
        // 4 the middle and 8 the upper right.
        int k;
        float u1, v1, u2, v2;
    };
    const Corner corners[] = {{0, 0.0f, 1.0f, 82.0f / 64, -8.0f / 64},
                              {1, 0.5f, 1.0f, 84.0f / 64, -8.0f / 64},
                              {2, 1.0f, 1.0f, 86.0f / 64, -8.0f / 64},
                              {4, 0.5f, 0.5f, 84.0f / 64, -10.0f / 64},
                              {8, 1.0f, 0.0f, 86.0f / 64, -12.0f / 64}};
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(pTile[c.k].u1, c.u1);
        EXPECT_EQ(pTile[c.k].v1, c.v1);
        EXPECT_FLOAT_EQ(pTile[c.k].u2, c.u2);
        EXPECT_FLOAT_EQ(pTile[c.k].v2, c.v2);
    }
    EXPECT_EQ(pTile[8].x, 64.0f); // no water: no sway
    // Inside the lake the floor sways: world units read as radians, in degrees, plus the phase.
    ASSERT_NE(pLakeTile, nullptr);
    const double kDegrees = 57.29578;
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        const double x = 12 + 2 * (k % 3), y = 44 + 2 * (k / 3);
        // The products are rounded to float so that the expected angles carry single precision.
        const double ax = float(float(x) * float(kDegrees)), ay = float(float(y) * float(kDegrees));
        // Sines are taken at the nearest tenth of a degree. For x = 12 the angle is 687.549 + 9,
        // which is 336.549 after a full turn and becomes 336.5; its sine of about -0.399 over 24
        // moves x to about 11.983.
        auto sinTenths = [](double degrees) {
            const double tenths = std::rint(10.0 * std::fmod(degrees, 360.0));
            return std::sin(tenths / 10.0 * M_PI / 180.0);
        };
        // One step of a tenth of a degree changes the result by at most about 0.00007, so the
        // tolerance lets an angle fall on the neighbouring step. The added 90 degrees in the next
        // two lines turn the sine into a cosine.
        EXPECT_NEAR(pLakeTile[k].x, x + sinTenths(ax + 9.0) / 24.0, 2e-4);
        EXPECT_NEAR(pLakeTile[k].y, y + sinTenths(ay + 9.0 + 90.0) / 24.0, 2e-4);
        EXPECT_NEAR(pLakeTile[k].z, -2.0 + sinTenths(ay + 9.0 + ax + 90.0) / 54.0, 2e-4);
    }
}

TEST_F(TerrainPassTest, WaterBatchesOfWholeGroupsFromADiscardingLock) {
    // One patch all water: 64 groups of 96 vertices; 12 groups (1152) fit under 1199.
    Terrain terrain;
    ASSERT_EQ(terrain.Create(32, 32), 1);
    for (uint32_t i = 0; i < 33 * 33; ++i) {
        TerrainVertex& v = terrain.GetVertices()[i];
        v.m_Height = -1.0f;
        v.m_WaterRegion = 1;
        v.m_Flags |= kTerrainSubmerged;
        v.m_pTileTexture = reinterpret_cast<K_Texture*>(m_Textures[0]);
    }
    terrain.GetWaterLevels().AddTail(WaterLevel{1, 0.0f});
    terrain.RebuildAllPatches(1, 1);
    LookDown(32, 32, 80);
    terrain.CullPatches();
    ASSERT_EQ(terrain.GetVisiblePatchCount(), 1u);
    ASSERT_EQ(terrain.GetVisiblePatch(0)->GetVisibleWaterGroupCount(), 64u);
    GetNullRasterDevice()->ClearLog();
    // The water pass may change depth writing while it draws, but must leave the setting as it
    // found it.
    const int zWrite = RasterizerFuncTable.GetZWrite();
    // Unlike the ground pass, this returns vertices: 5 x 1152 + 384 = 6144.
    EXPECT_EQ(terrain.RenderWater(), 64u * 96);
    EXPECT_EQ(RasterizerFuncTable.GetZWrite(), zWrite);
    const std::vector<Draw> water = Only("water");
    ASSERT_EQ(water.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(water[i].start, 0u);
        // A thirteenth group would need 1248 vertices, so a batch closes at twelve. The last one
        // holds the remaining four groups, 4 x 96 = 384.
        EXPECT_EQ(water[i].vertices, i < 5 ? 1152u : 384u);
    }
    // Each batch's first group locks with discard, the rest without overwriting.
    const std::vector<NullRasterDevice::Lock> locks = LocksOf(TerrainRender::GetWaterBuffer());
    ASSERT_EQ(locks.size(), 64u);
    // Each group is locked on its own although twelve share a draw, hence 64 locks for 6 draws.
    for (size_t g = 0; g < 64; ++g) EXPECT_EQ(locks[g].flags, g % 12 == 0 ? 0x2020u : 0x1020u) << g;
    // The copies are the patch's own vertices, group after group.
    const TerrainPatch& patch = *terrain.GetPatch(0, 0);
    EXPECT_EQ(std::memcmp(water[0].bytes.data(), patch.m_pWaterVertices + 0, 1152 * 32), 0);
}

TEST_F(TerrainPassTest, WaterFramesFollowTheFrameTimeAboveDetailOne) {
    Terrain terrain;
    ASSERT_EQ(terrain.Create(8, 8), 1);
    for (uint32_t i = 0; i < 81; ++i) {
        TerrainVertex& v = terrain.GetVertices()[i];
        v.m_Height = -1.0f;
        v.m_WaterRegion = 1;
        v.m_Flags |= kTerrainSubmerged;
    }
    terrain.GetWaterLevels().AddTail(WaterLevel{1, 0.0f});
    terrain.RebuildAllPatches(1, 1);
    LookDown(8, 8, 30);
    terrain.CullPatches();
    ASSERT_EQ(terrain.GetVisiblePatchCount(), 1u);
    const TerrainPatch& patch = *terrain.GetPatch(0, 0);
    // The vertices are copied before the first call to AnimateWater, which changes them in place.
    const std::vector<TerrainWaterVertex> built(patch.m_pWaterVertices,
                                                patch.m_pWaterVertices + patch.m_WaterVertexCount);
    // Detail 0 and 1 keep frame 0 as the vertices were built.
    for (uint32_t lod : {0u, 1u}) {
        // The same time gives frame 7 at detail 2 below, so it is the detail that holds the water
        // still here.
        terrain.AnimateWater(271, lod);
        EXPECT_EQ(terrain.m_WaterFrame, 0u);
        EXPECT_EQ(std::memcmp(built.data(), patch.m_pWaterVertices, built.size() * 32), 0);
    }
    // 271 ms: frame 7 (column 1, row 1): u from 45/256 to 85/256, v from 85/256 down to 45/256.
    // 1368 ms is frame 36, shown as frame 0 (3/256 .. 43/256).
    struct Case {
        uint32_t time;
        uint32_t frame;
        float a, b, c, d;
    };
    const Case cases[] = {
        {271, 7, 45, 85, 45, 85}, {1368, 0, 3, 43, 3, 43}, {1400 + 38 * 11, 11, 213, 253, 45, 85}};
    // A frame lasts 38 ms and there are 36 of them. The last case is 1818 ms: 1818 / 38 gives 47,
    // and 47 - 36 = 11.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        terrain.AnimateWater(c.time, 2);
        EXPECT_EQ(terrain.m_WaterFrame, c.frame);
        // Cell (1, 2): its first triangle (c0, c1, c3) at (2, 4), (4, 4), (2, 6). Quarter steps
        // of the 4-cell repeat: x 2 -> 1/4, x 4 -> 2/4; y 4 -> 2/4, y 6 -> 3/4.
        const WaterGroup& group = patch.m_WaterGroups.GetHeadNode()->m_Data;
        const TerrainWaterVertex* p = patch.m_pWaterVertices + group.m_FirstVertex;
        const TerrainWaterVertex* pCell = nullptr;
        // The vertices are a plain triangle list without indices, so the search goes in steps of
        // three and identifies a triangle by its corner positions.
        for (uint32_t i = 0; i + 3 <= group.m_VertexCount; i += 3)
            if (p[i].x == 2.0f && p[i].y == 4.0f && p[i + 1].x == 4.0f) pCell = p + i;
        ASSERT_NE(pCell, nullptr);
        const float a = c.a / 256, b = c.b / 256, cc = c.c / 256, d = c.d / 256;
        EXPECT_FLOAT_EQ(pCell[0].u1, a + (b - a) * 0.25f);
        // v runs against y, from d at the bottom to c at the top. In frame 7 halfway up is 85 - 40
        // x 0.5 = 65, over 256.
        EXPECT_FLOAT_EQ(pCell[0].v1, d + (cc - d) * 0.5f);
        EXPECT_FLOAT_EQ(pCell[1].u1, a + (b - a) * 0.5f);
        EXPECT_FLOAT_EQ(pCell[2].v1, d + (cc - d) * 0.75f);
        // Cell (3, 3): its right edge x = 8 wraps to 0 and takes 1; its top y = 8 as well.
        const TerrainWaterVertex* pEdge = nullptr;
        for (uint32_t i = 0; i + 3 <= group.m_VertexCount; i += 3)
            if (p[i].x == 8.0f && p[i].y == 6.0f && p[i + 1].x == 8.0f) pEdge = p + i;
        ASSERT_NE(pEdge, nullptr); // (c1, c2, c3) of cell (3, 3)
        // If the edge took 0 here, the last cell would run back from three quarters to the start
        // of the frame and show it mirrored and squeezed.
        EXPECT_FLOAT_EQ(pEdge[0].u1, b);
        EXPECT_FLOAT_EQ(pEdge[1].u1, b);
        EXPECT_FLOAT_EQ(pEdge[1].v1, cc);
        EXPECT_FLOAT_EQ(pEdge[2].v1, cc);
        EXPECT_FLOAT_EQ(pEdge[2].u1, a + (b - a) * 0.75f);
    }
    // Animation off: nothing moves.
    terrain.m_WaterAnimationOn = 0;
    // Time 271 would select frame 7, so the 11 left by the last case shows that the call did
    // nothing.
    terrain.AnimateWater(271, 4);
    EXPECT_EQ(terrain.m_WaterFrame, 11u);
}

TEST(TerrainClockTest, ThePhaseStepsEvery27MsAndTheCloudsWrap) {
    Terrain terrain;
    terrain.m_CloudDirection = K_Vector3(1, -1, 0);
    // With a cloud direction of 1 and -1, each step moves the offset by 0.25 in x and by -0.25 in
    // y.
    terrain.SetRainLevel(0.5f); // g = 50 / 100 x 0.5 = 0.25
    terrain.m_CloudOffset = K_Vector3(63.9f, 0.1f, 0);
    struct Step {
        uint32_t now;
        float phase;
        uint32_t next;
        float x, y;
    };
    // However long the gap, one call steps once.
    const Step steps[] = {{0, 4.5f, 27, 64.15f - 64.0f, 0.1f - 0.25f + 64.0f},
                          {26, 4.5f, 27, 0.15f, 63.85f},
                          {27, 9.0f, 54, 0.4f, 63.6f},
                          {100000, 13.5f, 100027, 0.65f, 63.35f}};
    // The steps run on one terrain and build on each other. At 26 the deadline of 27 is not
    // reached and nothing changes; at 100000 the next deadline is counted from now, giving 100027,
    // so missed steps are not made up.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        terrain.Update(s.now);
        EXPECT_EQ(terrain.m_WaterPhase, s.phase);
        EXPECT_EQ(terrain.m_NextUpdateTime, s.next);
        // The offset stays within 0 to 64: 63.9 + 0.25 = 64.15 wraps to 0.15, and 0.1 - 0.25 =
        // -0.15 wraps to 63.85.
        EXPECT_NEAR(terrain.m_CloudOffset.x, s.x, 1e-4f);
        EXPECT_NEAR(terrain.m_CloudOffset.y, s.y, 1e-4f);
    }
    // Without cloud shadows only the water moves.
    terrain.m_CloudShadowsOn = 0;
    // This time is past the deadline of 100027, so the phase takes one more step, from 13.5 to 18,
    // while the clouds stay put.
    terrain.Update(200000);
    EXPECT_EQ(terrain.m_WaterPhase, 18.0f);
    EXPECT_NEAR(terrain.m_CloudOffset.x, 0.65f, 1e-4f);
}

} // namespace terrain_pass_test
