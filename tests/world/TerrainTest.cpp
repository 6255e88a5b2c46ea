// The terrain's height field and queries: planes, normals, heights and lit colours bit for bit
// against terrain_reference.py beside this file, the segment test against every triangle, and
// the edge cases of the height, water, ground-type and shading rules.
#include "k_standard/K_BoundingBox.h"
#include "support/Fixture.h"
#include "support/RunCommand.h"
#include "world/Terrain.h"
#include "world/TerrainPatch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

uint32_t Bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

float FromBits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Heights from a function of the vertex; planes, normals and patches rebuilt.
template <typename HeightOf> void Shape(Terrain& terrain, HeightOf heightOf) {
    for (uint32_t row = 0; row < terrain.GetVerticesY(); ++row)
        for (uint32_t col = 0; col < terrain.GetVerticesX(); ++col)
            terrain.GetVertex(col, row)->m_Height = heightOf(col, row);
    terrain.RebuildAllPatches(1, 1);
}

struct ReferenceCase {
    uint32_t cellsX, cellsY, seed;
};

// Sizes: the smallest, odd, 2 x 2 patches with partial ones at both far edges.
const ReferenceCase kReferenceCases[] = {{2, 2, 1}, {3, 5, 2}, {33, 40, 3}};

TEST(TerrainReferenceTest, PlanesNormalsHeightsAndShadesMatchTheReferenceBitForBit) {
    KAIDOMAR_NEED_FIXTURE(testing_support::RunCommand("python3 -c 'import struct' 2>/dev/null") == 0,
                          "python3, which computes the terrain reference");
    for (const ReferenceCase& c : kReferenceCases) {
        SCOPED_TRACE(testing::Message() << c.cellsX << " x " << c.cellsY);
        std::string output;
        char arguments[64];
        std::snprintf(arguments, sizeof arguments, " %u %u %u", c.cellsX, c.cellsY, c.seed);
        ASSERT_EQ(testing_support::RunCommand("python3 " KAIDOMAR_TEST_SOURCE_DIR
                                              "/terrain_reference.py" +
                                                  std::string(arguments),
                                              &output),
                  0);
        std::istringstream in(output);
        std::string tag;
        uint32_t cellsX = 0, cellsY = 0;
        in >> tag >> cellsX >> cellsY;
        ASSERT_EQ(tag, "V");
        Terrain terrain;
        ASSERT_EQ(terrain.Create(cellsX, cellsY), 1);
        const uint32_t vertexCount = terrain.GetVerticesX() * terrain.GetVerticesY();
        for (uint32_t i = 0; i < vertexCount; ++i) {
            TerrainVertex& v = terrain.GetVertices()[i];
            uint32_t height, direct, ambient;
            in >> tag >> std::hex >> height >> v.m_Color >> std::dec >> direct >> ambient >>
                std::hex >> v.m_Flags >> std::dec;
            ASSERT_EQ(tag, "v");
            v.m_Height = FromBits(height);
            v.m_DirectShade = uint8_t(direct);
            v.m_AmbientShade = uint8_t(ambient);
        }
        terrain.RebuildAllPatches(1, 1);

        int mismatches = 0;
        while (in >> tag && mismatches < 10) {
            if (tag == "p" || tag == "n" || tag == "s") {
                uint32_t index;
                in >> index >> std::hex;
                ASSERT_LT(index, vertexCount);
                const TerrainVertex& v = terrain.GetVertices()[index];
                std::vector<uint32_t> expected(tag == "p" ? 8 : tag == "n" ? 3 : 1);
                for (uint32_t& e : expected) in >> e;
                in >> std::dec;
                std::vector<uint32_t> actual;
                if (tag == "p")
                    actual = {Bits(v.m_Plane1.a), Bits(v.m_Plane1.b), Bits(v.m_Plane1.c),
                              Bits(v.m_Plane1.d), Bits(v.m_Plane2.a), Bits(v.m_Plane2.b),
                              Bits(v.m_Plane2.c), Bits(v.m_Plane2.d)};
                else if (tag == "n")
                    actual = {Bits(v.m_Normal.x), Bits(v.m_Normal.y), Bits(v.m_Normal.z)};
                else
                    actual = {terrain.ShadeVertex(v)};
                if (actual != expected) {
                    ++mismatches;
                    ADD_FAILURE() << tag << " of vertex " << index;
                }
            } else if (tag == "q") {
                uint32_t x, y, height;
                std::string nx;
                in >> std::hex >> x >> y >> height >> nx;
                K_Vector3 normal(9.0f, 9.0f, 9.0f);
                const float h = terrain.GetHeightAndNormal(FromBits(x), FromBits(y), &normal);
                bool same = Bits(h) == height;
                if (nx == "-") {
                    same = same && normal == K_Vector3(9.0f, 9.0f, 9.0f);
                } else {
                    uint32_t ny, nz;
                    in >> ny >> nz;
                    same = same && Bits(normal.x) == std::stoul(nx, nullptr, 16) &&
                           Bits(normal.y) == ny && Bits(normal.z) == nz;
                }
                in >> std::dec;
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << "height at (" << FromBits(x) << ", " << FromBits(y)
                                  << "): " << h << " expected " << FromBits(height);
                }
            } else {
                FAIL() << "unknown line " << tag;
            }
        }
    }
}

// Every triangle of the map, each tested against the segment; the hit nearest the start.
int BruteForceHit(const Terrain& terrain, const K_Vector3& start, const K_Vector3& end,
                  K_Vector3& hit, float& along) {
    int found = 0;
    const K_Vector3 dir = end - start;
    const float length2 = dir.LengthSquared();
    for (uint32_t row = 0; row < terrain.GetCellsY(); ++row) {
        for (uint32_t col = 0; col < terrain.GetCellsX(); ++col) {
            const K_Vector3 c00 = terrain.GetVertexPosition(col, row);
            const K_Vector3 c10 = terrain.GetVertexPosition(col + 1, row);
            const K_Vector3 c01 = terrain.GetVertexPosition(col, row + 1);
            const K_Vector3 c11 = terrain.GetVertexPosition(col + 1, row + 1);
            const TerrainVertex* v = terrain.GetVertex(col, row);
            K_Vector3 point;
            for (int upper = 0; upper < 2; ++upper) {
                const int h =
                    upper ? IntersectSegmentTriangle(start, end, c10, c01, c11, v->m_Plane2, point)
                          : IntersectSegmentTriangle(start, end, c00, c10, c01, v->m_Plane1, point);
                if (!h) continue;
                const float t = DotProduct(point - start, dir) / length2;
                if (!found || t < along) {
                    found = 1;
                    along = t;
                    hit = point;
                }
            }
        }
    }
    return found;
}

TEST(TerrainSegmentTest, FirstHitMatchesABruteForceTestOfEveryTriangle) {
    struct SizeCase {
        uint32_t cellsX, cellsY;
    };
    const SizeCase sizes[] = {{2, 2}, {9, 4}, {37, 21}};
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const SizeCase& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.cellsX << " x " << size.cellsY);
        Terrain terrain;
        ASSERT_EQ(terrain.Create(size.cellsX, size.cellsY), 1);
        Shape(terrain, [&](uint32_t, uint32_t) { return unit(random) * 12.0f - 3.0f; });
        const float w = float(terrain.GetWorldWidth());
        const float h = float(terrain.GetWorldHeight());
        int hits = 0, far = 0;
        for (int i = 0; i < 1500; ++i) {
            // Steep rays from above, shallow ones through the hills, both directions.
            const float zStart = i % 2 ? 20.0f : unit(random) * 12.0f - 3.0f;
            const float zEnd = i % 2 ? -10.0f : unit(random) * 12.0f - 3.0f;
            const K_Vector3 start(0.2f + unit(random) * (w - 0.4f),
                                  0.2f + unit(random) * (h - 0.4f), zStart);
            const K_Vector3 end(0.2f + unit(random) * (w - 0.4f), 0.2f + unit(random) * (h - 0.4f),
                                zEnd);
            K_Vector3 walkHit, normal, bruteHit;
            float along = 0.0f;
            const int walk = terrain.IntersectSegment(start, end, &walkHit, &normal);
            const int brute = BruteForceHit(terrain, start, end, bruteHit, along);
            ASSERT_EQ(walk, brute) << "segment " << i;
            if (!walk) continue;
            ++hits;
            // The walk tests cells in order along the segment; inside one cell it may meet the
            // other triangle's crossing first, which lies in the same cell.
            if (walkHit.Distance(bruteHit) > 1e-3f) {
                ++far;
                EXPECT_EQ(uint32_t(walkHit.x / 2.0f), uint32_t(bruteHit.x / 2.0f)) << i;
                EXPECT_EQ(uint32_t(walkHit.y / 2.0f), uint32_t(bruteHit.y / 2.0f)) << i;
            }
            EXPECT_GT(normal.z, 0.0f);
        }
        EXPECT_GT(hits, 300);
        EXPECT_LT(far, hits / 20);
    }
}

// A slope: height = x / 2 + y along every cell (vertex height col + 2 row).
class TerrainQueryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_Terrain.Create(6, 5), 1);
        Shape(m_Terrain, [](uint32_t col, uint32_t row) { return float(col + 2 * row); });
    }
    Terrain m_Terrain;
};

TEST_F(TerrainQueryTest, HeightsInsideAtTheEdgesAndOutside) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct HeightCase {
        float x, y, expected;
    };
    const HeightCase cases[] = {
        {4.0f, 6.0f, 8.0f},   // vertex (2, 3)
        {5.0f, 3.0f, 5.5f},   // inside a cell
        {-1.5f, 3.0f, 2.25f}, // (-2, 0) answers from column 0: the slope continues
        {-2.5f, 3.0f, 0.0f},  // column -2: outside
        {13.0f, 4.5f, 11.0f}, // past the far column: the extension plane
        {14.0f, 4.5f, 0.0f},  // two columns past: outside
        {3.0f, 11.0f, 12.5f}, // past the far row
        {3.0f, 12.0f, 0.0f},  //
        {nan, 3.0f, 0.0f},    // not a number
        {3.0f, nan, 0.0f},    //
        {1e30f, 3.0f, 0.0f},  // far outside any integer range
        {-1e30f, 3.0f, 0.0f}, //
        {3.0f, std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const HeightCase& c : cases)
        EXPECT_NEAR(m_Terrain.GetHeight(c.x, c.y), c.expected, 1e-5f) << c.x << ", " << c.y;
}

TEST_F(TerrainQueryTest, TheDiagonalBelongsToTheUpperTriangle) {
    // A ridge in cell (1, 1): only its upper-right corner is raised, so the two triangles have
    // different normals though they meet on the diagonal.
    Shape(m_Terrain, [](uint32_t col, uint32_t row) { return col == 2 && row == 2 ? 4.0f : 0.0f; });
    const TerrainVertex* v = m_Terrain.GetVertex(1, 1);
    K_Vector3 normal;
    m_Terrain.GetHeightAndNormal(3.0f, 3.0f, &normal); // fx + fy = 2
    EXPECT_EQ(normal, K_Vector3(v->m_Plane2.a, v->m_Plane2.b, v->m_Plane2.c));
    m_Terrain.GetHeightAndNormal(2.9f, 3.0f, &normal);
    EXPECT_EQ(normal, K_Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(m_Terrain.GetHeight(4.0f, 4.0f), 4.0f);
    // Outside, the normal is left as it was.
    K_Vector3 untouched(7.0f, 7.0f, 7.0f);
    EXPECT_EQ(m_Terrain.GetHeightAndNormal(-3.0f, 1.0f, &untouched), 0.0f);
    EXPECT_EQ(untouched, K_Vector3(7.0f, 7.0f, 7.0f));
}

TEST_F(TerrainQueryTest, VertexAccessIsHeldToTheGrid) {
    EXPECT_EQ(m_Terrain.GetVertexPosition(2, 3), K_Vector3(4.0f, 6.0f, 8.0f));
    EXPECT_EQ(m_Terrain.GetVertexPosition(100, 3), K_Vector3(12.0f, 6.0f, 12.0f));
    EXPECT_EQ(m_Terrain.GetVertexPosition(0xFFFFFFFF, 0xFFFFFFFF), K_Vector3(12.0f, 10.0f, 16.0f));
    K_Vector3 normal(5.0f, 5.0f, 5.0f);
    m_Terrain.GetVertexNormal(normal, 7 * 6); // row 6 of 6 rows: outside
    EXPECT_EQ(normal, K_Vector3(5.0f, 5.0f, 5.0f));
    m_Terrain.GetVertexNormal(normal, 7 * 2 + 3);
    EXPECT_EQ(normal, m_Terrain.GetVertex(3, 2)->m_Normal);
}

TEST_F(TerrainQueryTest, WaterRules) {
    // Column 1 of row 0 is submerged in region 3, column 2 is a shoreline vertex of region 3,
    // column 4 belongs to region 9 which has no surface height.
    m_Terrain.GetVertex(1, 0)->m_WaterRegion = 3;
    m_Terrain.GetVertex(1, 0)->m_Flags |= kTerrainSubmerged;
    m_Terrain.GetVertex(2, 0)->m_WaterRegion = 3;
    m_Terrain.GetVertex(2, 0)->m_Flags |= kTerrainShoreline;
    m_Terrain.GetVertex(4, 0)->m_WaterRegion = 9;
    m_Terrain.GetVertex(4, 0)->m_Flags |= kTerrainSubmerged;
    m_Terrain.GetWaterLevels().AddTail(WaterLevel{3, 1.75f});
    m_Terrain.GetWaterLevels().AddTail(WaterLevel{3, 50.0f}); // the first entry counts

    struct WaterCase {
        float x, y;
        int water, anyWater, level;
        float surface, depth;
    };
    const WaterCase cases[] = {
        {2.9f, 0.0f, 1, 1, 1, 1.75f, 1.75f - 1.45f}, // rounds and truncates to column 1
        {3.1f, 0.0f, 0, 1, 1, 1.75f, 1.75f - 1.55f}, // column 2 for the water test only
        {4.0f, 0.0f, 0, 1, 0, 0.0f, 0.0f},           // shoreline: ground at 2, above 1.75
        {8.0f, 0.0f, 1, 1, 0, 0.0f, 0.0f},           // region without a surface
        {0.0f, 0.0f, 0, 0, 0, 0.0f, 0.0f},           // dry
        {-0.5f, 0.0f, 0, 0, 0, 0.0f, 0.0f},          // the level needs x >= 0
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0, 0, 0, 0.0f, 0.0f},
    };
    for (const WaterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(m_Terrain.IsWaterAt(c.x, c.y, 0), c.water);
        EXPECT_EQ(m_Terrain.IsWaterAt(c.x, c.y, 1), c.anyWater);
        float level = -1.0f, depth = -1.0f;
        EXPECT_EQ(m_Terrain.GetWaterLevelAt(c.x, c.y, &level), c.level);
        EXPECT_EQ(level, c.surface);
        EXPECT_EQ(m_Terrain.GetWaterDepthAt(c.x, c.y, &depth), c.level);
        EXPECT_NEAR(depth, c.depth, 1e-6f);
    }
    // Dry ground inside a region whose surface lies below it.
    m_Terrain.GetVertex(5, 4)->m_WaterRegion = 3;
    float depth = -1.0f;
    EXPECT_EQ(m_Terrain.GetWaterDepthAt(10.0f, 8.0f, &depth), 0);
    EXPECT_EQ(depth, 0.0f);
    uint32_t id = 0;
    EXPECT_EQ(m_Terrain.GetWaterRegionAt(10.5f, 8.5f, &id), 1);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(m_Terrain.GetWaterRegionAt(12.0f, 12.0f, &id), 0);

    K_List<WaterLevel> copy;
    copy.AddTail(WaterLevel{1, 1.0f});
    m_Terrain.CopyWaterLevels(copy);
    ASSERT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.GetHeadNode()->m_Data.m_Height, 1.75f);
}

TEST(TerrainGroundTypeTest, SnapsToTilesAndStaysInsideTheMap) {
    struct SnapCase {
        uint32_t cells; // both sides
        float x, y;
        uint32_t col, row; // vertex whose texture index answers
    };
    const SnapCase cases[] = {
        {8, 15.0f, 1.9f, 6, 0},   // worldWidth 16, a multiple of 4: 15 snaps to 16, then to 12
        {5, 9.0f, 2.0f, 4, 2},    // worldWidth 10: 9 snaps to 8 = worldWidth - 2; ties go up
        {8, 5.9f, 6.0f, 2, 4},    // 5.9 - 4 = 1.9 < 2: down
        {8, -5.0f, -1e30f, 0, 0}, // below the map: the first vertex
        {8, 1e30f, std::numeric_limits<float>::quiet_NaN(), 6, 0},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Terrain terrain;
        ASSERT_EQ(terrain.Create(c.cells, c.cells), 1);
        EXPECT_EQ(terrain.GetGroundType(c.x, c.y), -1); // no texture set
        terrain.GetGroundTextureIndices()[c.row * terrain.GetVerticesX() + c.col] = 200;
        terrain.AddGroundTypeEntry(GroundTypeEntry{200, 5, K_Color(0xFF102030u)});
        terrain.AddGroundTypeEntry(GroundTypeEntry{200, 2, K_Color(0xFF405060u)});
        EXPECT_EQ(terrain.GetGroundType(c.x, c.y), 5); // the first entry of the index
        K_Color colour;
        ASSERT_EQ(terrain.GetGroundColor(200, colour), 1);
        EXPECT_EQ(colour.packed, 0xFF405060u); // the table slot holds the last
        EXPECT_EQ(terrain.GetGroundColor(0, colour), 0);
    }
}

TEST(TerrainShadeTest, LitColoursAndTheBlackBorder) {
    Terrain terrain;
    ASSERT_EQ(terrain.Create(4, 4), 1);
    TerrainVertex* v = terrain.GetVertex(2, 2);
    struct ShadeCase {
        uint32_t color;
        uint8_t direct, ambient;
        uint32_t scale;
        uint32_t expected;
    };
    // Defaults 0.75 and 0.25: full shades give the colour itself; no ambient and half light
    // scale give 0.75 x 128 / 255 of it.
    const ShadeCase cases[] = {
        {0xFFFFFF, 255, 255, 255, 0xFFFFFFFF}, {0x804020, 255, 255, 255, 0xFF804020},
        {0xFF0000, 255, 0, 128, 0xFF600000}, // 0.75 x 0.50196 x 255 = 96.0
        {0x00FF00, 0, 255, 0, 0xFF004000},   // 0.25 x 255 = 63.75 -> 64
        {0x000000, 255, 255, 255, 0xFF000000},
    };
    for (const ShadeCase& c : cases) {
        v->m_Color = c.color;
        v->m_DirectShade = c.direct;
        v->m_AmbientShade = c.ambient;
        v->m_Flags = (v->m_Flags & ~0xFF000u) | c.scale << 12;
        EXPECT_EQ(terrain.ShadeVertex(*v), c.expected) << std::hex << c.color;
        EXPECT_EQ(terrain.GetShadeAtCell(2, 2), c.expected);
        EXPECT_EQ(terrain.GetShadeAt(4.5f, 5.9f), c.expected);
    }
    // Bright lights clamp.
    terrain.m_LightColor1 = K_Color(1.0f, 1.0f, 1.0f);
    terrain.m_LightColor2 = K_Color(1.0f, 1.0f, 1.0f);
    v->m_Color = 0xFFFFFF;
    v->m_Flags |= 0xFF000;
    EXPECT_EQ(terrain.ShadeVertex(*v), 0xFFFFFFFFu);
    // Border vertices are black, and indices past the grid are held to it.
    for (uint32_t cell : {0u, 4u, 5u, 0xFFFFFFFFu}) {
        EXPECT_EQ(terrain.GetShadeAtCell(cell, 2), 0xFF000000u);
        EXPECT_EQ(terrain.GetShadeAtCell(2, cell), 0xFF000000u);
    }
    EXPECT_EQ(terrain.GetShadeAt(-100.0f, 1e30f), 0xFF000000u);
}

TEST_F(TerrainQueryTest, VerticalSegmentsAndRays) {
    K_Vector3 hit, normal;
    // Exactly through the ground height, in either direction.
    EXPECT_EQ(m_Terrain.IntersectSegment(K_Vector3(5.0f, 3.0f, 5.5f), K_Vector3(5.0f, 3.0f, 5.5f),
                                         &hit, &normal),
              1);
    EXPECT_EQ(hit, K_Vector3(5.0f, 3.0f, 5.5f));
    EXPECT_EQ(m_Terrain.IntersectSegment(K_Vector3(5.0f, 3.0f, 1.0f), K_Vector3(5.0f, 3.0f, 9.0f),
                                         &hit, nullptr),
              1);
    EXPECT_EQ(m_Terrain.IntersectSegment(K_Vector3(5.0f, 3.0f, 6.0f), K_Vector3(5.0f, 3.0f, 9.0f),
                                         &hit, nullptr),
              0);
    // Wholly outside, or not numbers at all.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(m_Terrain.IntersectSegment(K_Vector3(-5.0f, 3.0f, 50.0f),
                                         K_Vector3(-1.0f, 3.0f, -50.0f), &hit, nullptr),
              0);
    EXPECT_EQ(m_Terrain.IntersectSegment(K_Vector3(nan, 3.0f, 50.0f), K_Vector3(4.0f, nan, -50.0f),
                                         &hit, nullptr),
              0);
    EXPECT_EQ(m_Terrain.IntersectRay(K_Vector3(1e30f, -1e30f, 5.0f), K_Vector3(nan, 1.0f, 0.0f),
                                     &hit, nullptr),
              0);
    // A ray from high above, straight down and aslant.
    ASSERT_EQ(m_Terrain.IntersectRay(K_Vector3(7.0f, 5.0f, 100.0f), K_Vector3(0.0f, 0.0f, -1.0f),
                                     &hit, &normal),
              1);
    EXPECT_NEAR(hit.z, 8.5f, 1e-4f);
    ASSERT_EQ(m_Terrain.IntersectRay(K_Vector3(-10.0f, 5.0f, 30.0f), K_Vector3(1.0f, 0.0f, -1.0f),
                                     &hit, &normal),
              1);
    // Along y = 5 the ground is x / 2 + 5; the ray is z = 20 - x: they meet at x = 10.
    EXPECT_NEAR(hit.x, 10.0f, 0.1f); // the far end lies 1e6 away: float steps of 0.06
    EXPECT_NEAR(hit.z, 10.0f, 0.1f);
    EXPECT_GT(normal.z, 0.0f);
}

TEST(TerrainLifecycleTest, SizesVertexBitsAndRain) {
    Terrain terrain;
    struct SizeCase {
        uint32_t x, y;
        int ok;
    };
    const SizeCase sizes[] = {{1, 5, 0}, {5, 1, 0}, {257, 4, 0},  {4, 257, 0},
                              {0, 0, 0}, {2, 2, 1}, {256, 256, 1}};
    for (const SizeCase& s : sizes) {
        EXPECT_EQ(terrain.Create(s.x, s.y), s.ok) << s.x << " x " << s.y;
        EXPECT_EQ(terrain.GetCellsX(), s.ok ? s.x : 0);
        EXPECT_EQ(terrain.GetPatchesX(), s.ok ? (s.x + 31) / 32 : 0);
    }
    // A fresh record.
    const TerrainVertex& v = terrain.GetVertices()[0];
    EXPECT_EQ(v.m_Flags, 0x066FF000u);
    EXPECT_EQ(v.m_Color, 0xFFFFFFFFu);
    EXPECT_EQ(v.m_WaterRegion, 0u);

    terrain.ResizeVertexBits();
    const uint32_t last = 257 * 257 - 1;
    EXPECT_EQ(terrain.TestVertexBit(last), 0);
    terrain.SetVertexBit(last);
    terrain.SetVertexBit(last + 1); // past the grid: ignored
    EXPECT_EQ(terrain.TestVertexBit(last), 1);
    EXPECT_EQ(terrain.TestVertexBit(last + 1), 0);
    terrain.ClearVertexBit(last);
    EXPECT_EQ(terrain.TestVertexBit(last), 0);

    const float rain[][2] = {{0.5f, 50.0f},
                             {-1.0f, 0.0f},
                             {7.0f, 100.0f},
                             {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& r : rain) {
        terrain.SetRainLevel(r[0]);
        EXPECT_EQ(terrain.m_RainLevel, r[1]);
    }
    uint32_t col, row;
    Terrain::WorldToCell(-3.0f, 9.9f, col, row);
    EXPECT_EQ(col, 0u);
    EXPECT_EQ(row, 4u);
    Terrain::WorldToCell(1e30f, std::numeric_limits<float>::quiet_NaN(), col, row);
    EXPECT_EQ(col, 0x7FFFFFFFu);
    EXPECT_EQ(row, 0u);
    terrain.Release();
    EXPECT_EQ(terrain.GetHeight(1.0f, 1.0f), 0.0f);
    EXPECT_EQ(terrain.IsWaterAt(1.0f, 1.0f, 1), 0);
    EXPECT_EQ(terrain.GetGroundType(1.0f, 1.0f), -1);
}

} // namespace
