// The quad, cube and icosphere meshes: their vertex tables against values laid out by hand, and
// what their drawing sends through the rasterizer table (recorded by stand-in slots).
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/CubeMesh.h"
#include "effects/IcosphereMesh.h"
#include "effects/QuadMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace primitive_mesh_test {

struct Record {
    std::vector<std::string> calls;
    int zWrite = 1;
    std::vector<uint16_t> indices;
};
Record* g_Record = nullptr;

int RecordZWrite(int enable) {
    const int previous = g_Record->zWrite;
    g_Record->zWrite = enable;
    g_Record->calls.push_back("zwrite " + std::to_string(enable));
    return previous;
}
int RecordLighting(int enable, int) {
    g_Record->calls.push_back("lighting " + std::to_string(enable));
    return 1;
}
int RecordAlphaBlend(int enable, uint32_t, uint32_t) {
    g_Record->calls.push_back("blend " + std::to_string(enable));
    return 1;
}
int RecordAlphaTest(int enable, float) {
    g_Record->calls.push_back("alphatest " + std::to_string(enable));
    return 1;
}
void RecordResetStages() {
    g_Record->calls.push_back("reset stages");
}
RasterResult RecordTriangles(const void*, uint32_t count, uint32_t fvf) {
    g_Record->calls.push_back("triangles " + std::to_string(count) + " fvf " + std::to_string(fvf));
    return kRasterOk;
}
RasterResult RecordIndexed(const void*, uint32_t vertexCount, uint32_t fvf, const uint16_t* indices,
                           uint32_t indexCount) {
    g_Record->calls.push_back("indexed " + std::to_string(vertexCount) + " " +
                              std::to_string(indexCount) + " fvf " + std::to_string(fvf));
    g_Record->indices.assign(indices, indices + indexCount);
    return kRasterOk;
}

// Stand-ins in the table for one test; the table as it was afterwards.
struct TableFixture : ::testing::Test {
    TableFixture() : saved(RasterizerFuncTable) {
        g_Record = &record;
        RasterizerSlots& t = RasterizerFuncTable;
        t.SetZWrite = RecordZWrite;
        t.SetLighting = RecordLighting;
        t.SetAlphaBlend = RecordAlphaBlend;
        t.SetAlphaTest = RecordAlphaTest;
        t.ResetTextureStages = RecordResetStages;
        t.DrawTriangleList = RecordTriangles;
        t.DrawIndexedTriangleList = RecordIndexed;
    }
    ~TableFixture() override {
        RasterizerFuncTable = saved;
        g_Record = nullptr;
    }
    RasterizerSlots saved;
    Record record;
};

using PrimitiveMeshTest = TableFixture;

TEST_F(PrimitiveMeshTest, FreshQuadIsAGreenSquareWithTheWholeTexture) {
    QuadMesh quad;
    const QuadMesh::Vertex expected[4] = {
        {-0.75f, -0.75f, 0.0f, 0.0f, 0.0f, 1.0f, 0xFF00FF00u, 0.0f, 1.0f},
        {0.75f, -0.75f, 0.0f, 0.0f, 0.0f, 1.0f, 0xFF00FF00u, 1.0f, 1.0f},
        {0.75f, 0.75f, 0.0f, 0.0f, 0.0f, 1.0f, 0xFF00FF00u, 1.0f, 0.0f},
        {-0.75f, 0.75f, 0.0f, 0.0f, 0.0f, 1.0f, 0xFF00FF00u, 0.0f, 0.0f},
    };
    EXPECT_EQ(std::memcmp(quad.m_Vertices, expected, sizeof expected), 0);
    quad.Draw();
    EXPECT_EQ(record.calls, (std::vector<std::string>{"reset stages", "indexed 4 6 fvf 338"}));
    EXPECT_EQ(record.indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));

    // A frame's corners top-left, top-right, bottom-left, bottom-right map it upright, and the
    // size and colour move nothing else.
    quad.Set(2.0f, 4.0f, K_Color(0xFF102030u), 0.5f);
    quad.SetTexCoords({0.25f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.75f});
    quad.SetSize(1.0f, 1.0f);
    quad.SetColor(K_Color(0x80FFFFFFu));
    const QuadMesh::Vertex moved[4] = {
        {-0.5f, -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0x80FFFFFFu, 0.25f, 0.75f},
        {0.5f, -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0x80FFFFFFu, 0.5f, 0.75f},
        {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0x80FFFFFFu, 0.5f, 0.5f},
        {-0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0x80FFFFFFu, 0.25f, 0.5f},
    };
    EXPECT_EQ(std::memcmp(quad.m_Vertices, moved, sizeof moved), 0);
}

TEST_F(PrimitiveMeshTest, CubeFacesCarryTheWholeTextureAndDepthWritingComesBack) {
    CubeMesh cube;
    cube.SetSize(2.0f);
    // The first face (y = -s) and the top (z = +s): A, B, C then C, B, D.
    const CubeMesh::Vertex first[6] = {
        {-2, -2, 2, 0xFFFFFFFFu, 1, 0},  {2, -2, 2, 0xFFFFFFFFu, 0, 0},
        {-2, -2, -2, 0xFFFFFFFFu, 1, 1}, {-2, -2, -2, 0xFFFFFFFFu, 1, 1},
        {2, -2, 2, 0xFFFFFFFFu, 0, 0},   {2, -2, -2, 0xFFFFFFFFu, 0, 1},
    };
    const CubeMesh::Vertex top[6] = {
        {-2, 2, 2, 0xFFFFFFFFu, 1, 0},  {2, 2, 2, 0xFFFFFFFFu, 0, 0},
        {-2, -2, 2, 0xFFFFFFFFu, 1, 1}, {-2, -2, 2, 0xFFFFFFFFu, 1, 1},
        {2, 2, 2, 0xFFFFFFFFu, 0, 0},   {2, -2, 2, 0xFFFFFFFFu, 0, 1},
    };
    EXPECT_EQ(std::memcmp(&cube.m_Vertices[0], first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&cube.m_Vertices[24], top, sizeof top), 0);
    // Every corner of every face lies on the cube.
    for (const CubeMesh::Vertex& v : cube.m_Vertices)
        EXPECT_EQ(std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z), 6.0f);
    record.zWrite = 1;
    cube.Draw();
    EXPECT_EQ(record.zWrite, 1);
    EXPECT_EQ(record.calls,
              (std::vector<std::string>{"reset stages", "zwrite 0", "lighting 0", "blend 0",
                                        "alphatest 0", "triangles 12 fvf 322", "zwrite 1"}));
    record.zWrite = 0;
    cube.Draw();
    EXPECT_EQ(record.zWrite, 0);
}

TEST(IcosphereMeshTest, OneSubdivisionSharesEveryEdgeMidpoint) {
    IcosphereMesh sphere;
    ASSERT_EQ(sphere.m_UnitVertices.size(), 42u);
    ASSERT_EQ(sphere.m_Vertices.size(), 42u);
    ASSERT_EQ(sphere.m_Indices.size(), 80u * 3);
    // The base points keep their places; the first triangle (0, 1, 2) became four, its first
    // (0, m01, m20), (m01, 1, m12), (m20, m12, 2), (m01, m12, m20), the midpoints numbered 12,
    // 13, 14 in the order m01, m12, m20 were made.
    EXPECT_EQ(sphere.m_UnitVertices[2].x, 0.525731f);
    EXPECT_EQ((std::vector<uint16_t>(sphere.m_Indices.begin(), sphere.m_Indices.begin() + 12)),
              (std::vector<uint16_t>{0, 12, 14, 12, 1, 13, 14, 13, 2, 12, 13, 14}));
    // A closed surface: every edge belongs to exactly two triangles.
    std::map<std::pair<uint16_t, uint16_t>, int> edges;
    for (size_t i = 0; i < sphere.m_Indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            uint16_t a = sphere.m_Indices[i + k], b = sphere.m_Indices[i + (k + 1) % 3];
            if (a > b) std::swap(a, b);
            ++edges[{a, b}];
        }
    }
    EXPECT_EQ(edges.size(), 120u);
    for (const auto& edge : edges) EXPECT_EQ(edge.second, 2);
    for (const IcosphereMesh::Vertex& v : sphere.m_Vertices) {
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0f, 1e-5f);
        EXPECT_FLOAT_EQ(v.x, 2.0f * v.nx);
        EXPECT_EQ(v.color, 0xFFFF0000u);
    }
}

} // namespace primitive_mesh_test
