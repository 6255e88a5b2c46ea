// Terrain patches: tile numbering over whole and partial patches, odd sizes, the water-surface
// mask and its shoreline marks, water groups with their heights, colours and spheres, and the
// ground vertices drawn from the terrain.
#include "world/Terrain.h"
#include "world/TerrainPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

namespace {

// Collects the numbers of the tile nodes inside each patch in a set. A set as large as the tile
// count, whose largest member is one less than that count, can only be 0 to count - 1, with no gap
// and no number used twice.
TEST(TerrainPatchTest, TileNumbersAreABijectionOntoTheInsideTiles) {
    // 100 cells: 4 x 4 patches, the last column and row of patches 4 cells wide; 255: 31 wide.
    struct NumberCase {
        uint32_t cells;
        // Cells left for the last patch of a row or column: 100 = 3 * 32 + 4, 255 = 7 * 32 + 31,
        // and 64 = 2 * 32, which leaves a full patch.
        uint32_t lastWidth;
    };
    const NumberCase cases[] = {{100, 4}, {255, 31}, {64, 32}};
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.cells);
        Terrain terrain;
        ASSERT_EQ(terrain.Create(c.cells, c.cells), 1);
        // Rounds up so that a partial patch counts: 100 cells give 131 / 32 = 4, 255 give 8, and
        // 64 give exactly 2.
        const uint32_t patches = (c.cells + 31) / 32;
        ASSERT_EQ(terrain.GetPatchesX(), patches);
        for (uint32_t py = 0; py < patches; ++py) {
            for (uint32_t px = 0; px < patches; ++px) {
                const TerrainPatch& patch = *terrain.GetPatch(px, py);
                const uint32_t w = px + 1 == patches ? c.lastWidth : 32;
                const uint32_t h = py + 1 == patches ? c.lastWidth : 32;
                ASSERT_EQ(patch.m_CellsW, w);
                ASSERT_EQ(patch.m_CellsH, h);
                // A cell is 2 world units wide, so a patch of 32 cells starts 64 units after the
                // one before it.
                ASSERT_EQ(patch.m_OriginX, 64 * px);
                // A tile covers 2 x 2 cells and an odd side rounds up, so a side of 31 cells has
                // 16 tiles, and the 4 x 4 corner patch of the 100-cell map has 2 * 2 = 4.
                ASSERT_EQ(patch.m_TileCount, ((w + 1) / 2) * ((h + 1) / 2));
                std::set<uint32_t> numbers;
                for (uint32_t node = kTerrainFirstTileNode; node < kTerrainPatchNodes; ++node) {
                    const uint32_t bits = patch.m_Nodes[node].m_Bits;
                    uint32_t col, row, size;
                    patch.GetNodeCells(node, col, row, size);
                    // GetNodeCells answers in cells of the whole terrain. The subtraction is
                    // unsigned, so a node left of or below the patch would wrap to a huge number
                    // and count as outside, with no second comparison.
                    const bool inside = col - 32 * px < w && row - 32 * py < h;
                    EXPECT_EQ((bits & kTerrainNodeOutside) == 0, inside) << node;
                    EXPECT_EQ(bits & kTerrainNodeInner, 0u);
                    if (!inside) continue;
                    numbers.insert(bits & kTerrainNodeTileMask);
                    // The tile record of that number is the tile at that node.
                    const TerrainTile& tile = patch.m_pTiles[bits & kTerrainNodeTileMask];
                    EXPECT_EQ(tile.m_pVertices[0], terrain.GetVertex(col, row));
                    // The nodes form a quadtree in one array: the children of node p are 4p + 4 to
                    // 4p + 7, so nodes 4 to 7 have parent 0. Changing the node order breaks this
                    // arithmetic.
                    EXPECT_EQ(tile.m_ParentNode, node / 4 - 1);
                }
                EXPECT_EQ(numbers.size(), patch.m_TileCount);
                // Reading the last member of an empty set is undefined, and the size check above
                // it does not stop the test when it fails.
                if (!numbers.empty()) {
                    EXPECT_EQ(*numbers.rbegin(), patch.m_TileCount - 1);
                }
                for (uint32_t node = 0; node < kTerrainFirstTileNode; ++node)
                    EXPECT_NE(patch.m_Nodes[node].m_Bits & kTerrainNodeInner, 0u);
            }
        }
    }
}

// Builds maps whose sides leave partial patches and half tiles, then checks each tile index and
// vertex pointer against the bounds of its array. The sizes include a map smaller than one patch
// and sides of 33, whose second patch is a single cell wide.
TEST(TerrainPatchTest, OddSizesBuildAndAnswerInsideTheirArrays) {
    struct OddCase {
        uint32_t x, y;
    };
    const OddCase cases[] = {{5, 5}, {33, 33}, {255, 255}, {255, 3}, {2, 33}};
    // The fixed seed gives the same heights and query points on each run, so a failure can be
    // repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const OddCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        Terrain terrain;
        ASSERT_EQ(terrain.Create(c.x, c.y), 1);
        const uint32_t vertexCount = terrain.GetVerticesX() * terrain.GetVerticesY();
        TerrainVertex* vertices = terrain.GetVertices();
        for (uint32_t i = 0; i < vertexCount; ++i) {
            // Heights run from -2 up to 8. Below 0 a vertex is submerged, from 0 to below 1 it is
            // shoreline, and above that dry: a draw of 0.15 gives -0.5, 0.25 gives 0.5 and 0.5
            // gives 3.
            vertices[i].m_Height = unit(random) * 10.0f - 2.0f;
            if (vertices[i].m_Height < 1.0f) {
                vertices[i].m_WaterRegion = 1;
                vertices[i].m_Flags |=
                    vertices[i].m_Height < 0.0f ? kTerrainSubmerged : kTerrainShoreline;
            }
        }
        // The level goes in before the rebuild, because the water groups built there take their
        // surface height from it.
        terrain.GetWaterLevels().AddTail(WaterLevel{1, 0.5f});
        terrain.RebuildAllPatches(1, 1);

        // The extremes are found again from the vertices themselves. Exact equality is right here,
        // since a minimum or maximum is one of the heights and not a computed value.
        float low = vertices[0].m_Height, high = low;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            low = std::fmin(low, vertices[i].m_Height);
            high = std::fmax(high, vertices[i].m_Height);
        }
        EXPECT_EQ(terrain.GetMinHeight(), low);
        EXPECT_EQ(terrain.GetMaxHeight(), high);

        for (uint32_t py = 0; py < terrain.GetPatchesY(); ++py) {
            for (uint32_t px = 0; px < terrain.GetPatchesX(); ++px) {
                const TerrainPatch& patch = *terrain.GetPatch(px, py);
                // Each patch has its own grid of ground vertices, one more than its cells in both
                // directions. The 1 x 1-cell corner patch of the 33 x 33 map has just 4.
                const uint32_t gridSize = (patch.m_CellsW + 1) * (patch.m_CellsH + 1);
                for (uint32_t t = 0; t < patch.m_TileCount; ++t) {
                    const TerrainTile& tile = patch.m_pTiles[t];
                    ASSERT_TRUE(tile.m_Built);
                    // A tile has nine indices, three by three, even where the map ends halfway
                    // across it. In a patch of 4 vertices some indices must therefore repeat
                    // rather than run past the grid.
                    for (uint32_t k = 0; k < 9; ++k) {
                        ASSERT_LT(tile.m_Indices[k], gridSize);
                        ASSERT_GE(tile.m_pVertices[k], vertices);
                        ASSERT_LT(tile.m_pVertices[k], vertices + vertexCount);
                        const TerrainGroundVertex& g = patch.m_pVertices[tile.m_Indices[k]];
                        EXPECT_EQ(g.z, tile.m_pVertices[k]->m_Height);
                        // Dividing world coordinates by the cell size of 2 gives column and row,
                        // so the drawn vertex and the tile's pointer have to name the same terrain
                        // vertex.
                        EXPECT_EQ(terrain.GetVertex(uint32_t(g.x) / 2, uint32_t(g.y) / 2),
                                  tile.m_pVertices[k]);
                    }
                }
                // Running total of the water vertices so far. Each group has to start where the
                // one before it ended, and the sum has to be the patch's whole count.
                uint32_t vertices3 = 0;
                for (auto* n = patch.m_WaterGroups.GetHeadNode(); n; n = n->m_pNext) {
                    EXPECT_EQ(n->m_Data.m_FirstVertex, vertices3);
                    vertices3 += n->m_Data.m_VertexCount;
                }
                EXPECT_EQ(vertices3, patch.m_WaterVertexCount);
            }
        }
        // Queries all over and around the map stay inside the arrays.
        for (int i = 0; i < 20000; ++i) {
            // Points reach 10 units beyond the map on each side. The answers are not compared; the
            // loop exercises index computation with negative and too large coordinates.
            const float x = unit(random) * (2.0f * float(c.x) + 20.0f) - 10.0f;
            const float y = unit(random) * (2.0f * float(c.y) + 20.0f) - 10.0f;
            float value;
            uint32_t id;
            K_Vector3 normal;
            terrain.GetHeightAndNormal(x, y, &normal);
            terrain.IsWaterAt(x, y, i & 1);
            terrain.GetWaterDepthAt(x, y, &value);
            terrain.GetWaterRegionAt(x, y, &id);
            terrain.GetGroundType(x, y);
            terrain.GetShadeAt(x, y);
            // The segment drops from 20 to -20, through the whole range of heights, and swaps x
            // and y, so on the long narrow maps it often ends far outside. Both result pointers
            // are null, which the query has to accept.
            terrain.IntersectSegment(K_Vector3(x, y, 20.0f), K_Vector3(y, x, -20.0f), nullptr,
                                     nullptr);
        }
    }
}

// A 4 x 4-cell terrain whose cell (1, 1) has the given corner flags.
TEST(TerrainWaterTest, WaterEdgeMaskOfACell) {
    // Bit 1 of the mask stands for the triangle (c, e, d) and bit 16 for (e, d, b), so 17 means
    // both. A triangle counts when all three corners are submerged or shore and at least one is
    // submerged.
    constexpr uint32_t S = kTerrainSubmerged, L = kTerrainShoreline;
    struct MaskCase {
        uint32_t c, e, d, b; // (1, 1), (2, 1), (1, 2), (2, 2)
        uint32_t mask;
        bool edgeC, edgeB; // bit 31 afterwards
    };
    const MaskCase cases[] = {
        {S, S, S, S, 17, false, false},
        {S, S, S, 0, 1, false, false},
        {0, S, S, S, 16, false, false},
        {L, S, S, 0, 1, true, false},  // a shore corner marks the triangle's three vertices
        {L, L, L, S, 16, false, true}, // all-shore lower triangle: none there, and c unmarked
        {L, L, L, L, 0, false, false},
        {S | L, S, S, S, 17, true, false}, // only the lower triangle touches the shore
        {0, 0, 0, 0, 0, false, false},
    };
    // Each case needs a new terrain, because asking for the mask also writes edge marks into the
    // vertices, and those would carry over into the next case.
    for (const MaskCase& m : cases) {
        Terrain terrain;
        ASSERT_EQ(terrain.Create(4, 4), 1);
        terrain.GetVertex(1, 1)->m_Flags |= m.c;
        terrain.GetVertex(2, 1)->m_Flags |= m.e;
        terrain.GetVertex(1, 2)->m_Flags |= m.d;
        terrain.GetVertex(2, 2)->m_Flags |= m.b;
        // This call has to come before the two flag checks, since it is what sets the marks they
        // read.
        EXPECT_EQ(terrain.GetWaterEdgeMask(terrain.GetVertex(1, 1)), m.mask);
        EXPECT_EQ((terrain.GetVertex(1, 1)->m_Flags & kTerrainWaterEdge) != 0, m.edgeC);
        EXPECT_EQ((terrain.GetVertex(2, 2)->m_Flags & kTerrainWaterEdge) != 0, m.edgeB);
    }
    // The last column and row have no cell.
    Terrain terrain;
    ASSERT_EQ(terrain.Create(4, 4), 1);
    for (uint32_t i = 0; i < 25; ++i) terrain.GetVertices()[i].m_Flags |= kTerrainSubmerged;
    // Column 4 and row 4 are the last vertices of a 4-cell map, with no neighbour to complete a
    // cell, so the mask is 0 although everything is submerged. Vertex (3, 3) starts the last real
    // cell.
    EXPECT_EQ(terrain.GetWaterEdgeMask(terrain.GetVertex(4, 1)), 0u);
    EXPECT_EQ(terrain.GetWaterEdgeMask(terrain.GetVertex(1, 4)), 0u);
    EXPECT_EQ(terrain.GetWaterEdgeMask(terrain.GetVertex(3, 3)), 17u);
}

// Floods an 8 x 6-cell map, changes a few vertices near the origin, and follows them into the
// water mesh, where each cell yields two triangles of three vertices. At the end the map is dried
// to see the groups go.
TEST(TerrainWaterTest, GroupsHeightsColoursAndSpheres) {
    Terrain terrain;
    ASSERT_EQ(terrain.Create(8, 6), 1);
    for (uint32_t row = 0; row <= 6; ++row) {
        for (uint32_t col = 0; col <= 8; ++col) {
            TerrainVertex* v = terrain.GetVertex(col, row);
            v->m_Height = -1.0f;
            v->m_WaterRegion = 1;
            v->m_Flags |= kTerrainSubmerged;
        }
    }
    // Opacity 0 on (0, 0) falls back to 102 and is written back; (0, 1) is a shore corner;
    // (1, 0) lies in region 2, which has no surface.
    terrain.GetVertex(0, 0)->m_Flags &= ~kTerrainWaterOpacityMask;
    terrain.GetVertex(0, 1)->m_Flags =
        (terrain.GetVertex(0, 1)->m_Flags & ~kTerrainSubmerged) | kTerrainShoreline;
    terrain.GetVertex(1, 0)->m_WaterRegion = 2;
    terrain.GetVertex(3, 0)->m_Flags =
        (terrain.GetVertex(3, 0)->m_Flags & ~kTerrainWaterOpacityMask) | 40u << 20;
    terrain.GetWaterLevels().AddTail(WaterLevel{1, 5.0f});
    // Cleared first so that the 1 found after the rebuild is known to come from the rebuild.
    terrain.m_SeaFloorWavesOn = 0;
    terrain.RebuildAllPatches(1, 1);

    const TerrainPatch& patch = *terrain.GetPatch(0, 0);
    EXPECT_EQ(terrain.m_SeaFloorWavesOn, 1);
    // Four 4 x 4-cell nodes; those of the top row hold 4 x 2 cells.
    ASSERT_EQ(patch.m_WaterGroups.GetCount(), 4u);
    // Six vertices a cell: 4 * 4 * 6 = 96 and 4 * 2 * 6 = 48. Together they are the 288 vertices
    // of all 48 cells.
    const uint32_t expectedCounts[] = {96, 96, 48, 48};
    // Half of 4 cells is 4 world units and half of 2 cells is 2, so the squares are 16 + 16 and 16
    // + 4, each with 0.01 added. The corner at height 0 in the first group does not widen its
    // sphere.
    const float expectedRadii[] = {std::sqrt(32.01f), std::sqrt(32.01f), std::sqrt(16.01f + 4.0f),
                                   std::sqrt(16.01f + 4.0f)};
    uint32_t g = 0;
    for (auto* n = patch.m_WaterGroups.GetHeadNode(); n; n = n->m_pNext, ++g) {
        EXPECT_EQ(n->m_Data.m_Number, g);
        EXPECT_EQ(n->m_Data.m_VertexCount, expectedCounts[g]);
        // The node points at the data inside the list's own element, so the pointer holds only
        // while that element stays in the list.
        EXPECT_EQ(patch.m_Nodes[n->m_Data.m_Node].m_pWaterGroup, &n->m_Data);
        EXPECT_NEAR(patch.m_pGroupRadii[g], expectedRadii[g], 1e-5f);
    }
    EXPECT_NEAR(patch.m_pGroupRadii[0], 5.658f, 1e-3f);
    EXPECT_EQ(patch.m_WaterVertexCount, 288u);

    // Cell (0, 0): corners looked up as (1, 0), (0, 1), (0, 0), (1, 1); (1, 0) has no surface
    // and nothing was found before it, so it stands at 0. Its triangles are (c0, c1, c3) and
    // (c1, c2, c3).
    const TerrainWaterVertex* w = patch.m_pWaterVertices;
    // In vertex order these are (0, 0), (1, 0), (0, 1) and then (1, 0), (1, 1), (0, 1). The two
    // zeros are both the corner in region 2.
    const float z[] = {5.0f, 0.0f, 5.0f, 0.0f, 5.0f, 5.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w[i].z, z[i]) << i;
    EXPECT_EQ(patch.m_pWaterVertexHeights[1], 0.0f);
    // The top byte is the opacity: 102 is 0x66, and the shore corner below has 0, which lets the
    // water fade out at the bank.
    EXPECT_EQ(w[0].diffuse, 0x66FFFFFFu);
    EXPECT_EQ(w[2].diffuse, 0x00FFFFFFu); // shore corner
    EXPECT_EQ(terrain.GetVertex(0, 0)->m_Flags & kTerrainWaterOpacityMask, 102u << 20);
    // Cell (1, 0): its first corner (2, 0) finds 5, which (1, 0) then takes.
    EXPECT_EQ(w[6].z, 5.0f);
    // The same corner (1, 0) stood at 0 in the cell before. A corner without a surface takes the
    // last height found, so its height depends on the order of the lookups.
    EXPECT_EQ(w[7].z, 5.0f);
    EXPECT_EQ(w[7].x, 4.0f);
    // Cell (2, 0) uses (3, 0) with its own opacity 40.
    EXPECT_EQ(w[13].x, 6.0f);
    EXPECT_EQ(w[13].diffuse, 0x28FFFFFFu);
    // Texture coordinates span the first frame across the node; v runs downward.
    EXPECT_FLOAT_EQ(w[0].u1, kWaterFrame0Start);
    EXPECT_FLOAT_EQ(w[0].v1, kWaterFrame0End);
    EXPECT_FLOAT_EQ(w[1].u1, kWaterFrame0Start + 0.25f * (kWaterFrame0End - kWaterFrame0Start));

    // Drying the map removes every group.
    for (uint32_t i = 0; i < 9 * 7; ++i) terrain.GetVertices()[i].m_Flags &= ~3u;
    terrain.RebuildWaterMeshes();
    EXPECT_EQ(patch.m_WaterGroups.GetCount(), 0u);
    EXPECT_EQ(patch.m_WaterVertexCount, 0u);
    // A pointer left here would lead to group data that is no longer in the list.
    for (uint32_t node = kTerrainFirstGroupNode; node < kTerrainFirstTileNode; ++node)
        EXPECT_EQ(patch.m_Nodes[node].m_pWaterGroup, nullptr);
}

TEST(TerrainPatchTest, GroundVerticesTakeHeightsShadesAndTheBlackBorder) {
    Terrain terrain;
    ASSERT_EQ(terrain.Create(40, 3), 1);
    for (uint32_t i = 0; i < 41 * 4; ++i) {
        terrain.GetVertices()[i].m_Height = float(i % 7);
        terrain.GetVertices()[i].m_Color = 0x808080;
    }
    terrain.RebuildAllPatches(1, 1);
    for (uint32_t px = 0; px < 2; ++px) {
        const TerrainPatch& patch = *terrain.GetPatch(px, 0);
        for (uint32_t i = 0; i < (patch.m_CellsW + 1) * (patch.m_CellsH + 1); ++i) {
            const TerrainGroundVertex& g = patch.m_pVertices[i];
            const TerrainVertex* v = terrain.GetVertex(uint32_t(g.x) / 2, uint32_t(g.y) / 2);
            EXPECT_EQ(g.z, v->m_Height);
            EXPECT_EQ(g.specular, 0xFF000000u);
            // The world is 80 x 6 units. The seam between the two patches at x = 64 is not a
            // border, so both copies of its inner vertices must have the normal shade.
            const bool border = g.x == 0.0f || g.x == 80.0f || g.y == 0.0f || g.y == 6.0f;
            EXPECT_EQ(g.diffuse, border ? 0xFF000000u : terrain.ShadeVertex(*v))
                << g.x << ", " << g.y;
        }
        EXPECT_GT(patch.m_SphereRadius, 0.0f);
    }
    // The patch sphere holds every ground vertex.
    const TerrainPatch& patch = *terrain.GetPatch(1, 0);
    for (uint32_t i = 0; i < (patch.m_CellsW + 1) * (patch.m_CellsH + 1); ++i) {
        const TerrainGroundVertex& g = patch.m_pVertices[i];
        // The small factor leaves room for rounding on vertices that lie on the sphere itself.
        EXPECT_LE(patch.m_SphereCentre.Distance(K_Vector3(g.x, g.y, g.z)),
                  patch.m_SphereRadius * 1.0001f);
    }
}

} // namespace

namespace terrain_names_test {

K_String Text(const char* text) {
    K_String s;
    s.SetNarrow(text);
    return s;
}

// At detail 0 and 1 the last two characters of the stem become 00 and the ending becomes .tga, so
// numbered variants share one texture. The characters need not be digits, as ab.tga shows, and a
// stem shorter than two stays as it is.
TEST(TerrainNamesTest, TileNamesCollapseAtLowDetail) {
    struct NameCase {
        const char* name;
        uint32_t lod;
        const char* expected;
    };
    const NameCase cases[] = {
        {"grass07.tga", 0, "grass00.tga"},
        {"grass07.tga", 1, "grass00.tga"},
        {"grass07.tga", 2, "grass07.tga"},
        {"grass07.tga", 4, "grass07.tga"},
        {"rock12.dds", 0, "rock00.tga"},
        {"sand03", 1, "sand00.tga"},
        {"a.tga", 0, "a.tga"},
        {"ab.tga", 0, "00.tga"},
        {"", 0, ""},
    };
    for (const NameCase& c : cases) {
        K_String out;
        Terrain::GetTileTextureName(Text(c.name), c.lod, out);
        EXPECT_EQ(out, Text(c.expected)) << c.name << " at " << c.lod;
    }
}

// Variants 1 to 3 add a suffix to the set's name. Variant 0 and a number outside the range, such
// as 9, both give the plain name.
TEST(TerrainNamesTest, ArchiveNamesFollowTheDetailVariant) {
    struct ArchiveCase {
        const char* set;
        uint32_t variant;
        const char* ending;
    };
    const ArchiveCase cases[] = {{"Desert", 0, "\\Terrain\\Desert.V2E"},
                                 {"Desert", 1, "\\Terrain\\Desert_LOW.V2E"},
                                 {"Desert", 2, "\\Terrain\\Desert_MEDIUM.V2E"},
                                 {"Desert", 3, "\\Terrain\\Desert_HIGH.V2E"},
                                 {"Desert", 9, "\\Terrain\\Desert.V2E"}};
    for (const ArchiveCase& c : cases) {
        Terrain terrain;
        terrain.m_TextureSetName = Text(c.set);
        terrain.m_DetailVariant = c.variant;
        K_String path;
        terrain.GetArchivePath(path);
        const std::string narrow = path.GetNarrow();
        const std::string ending = c.ending;
        // Without this check a shorter path would make the unsigned subtraction below wrap, and
        // substr would throw.
        ASSERT_GE(narrow.size(), ending.size());
        EXPECT_EQ(narrow.substr(narrow.size() - ending.size()), ending) << c.variant;
    }
}

} // namespace terrain_names_test
