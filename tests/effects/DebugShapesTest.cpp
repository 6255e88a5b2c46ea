// Debug shapes: the bone's vertex tables, the frame a bone is drawn in, and what the box, axes
// and wire sphere send through the rasterizer table (recorded by stand-in slots).
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/DebugShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace debug_shapes_test {

// Tests the debug shapes in two ways: the bone tests read the vertex tables and the frame
// directly, while the fixture puts recording functions into RasterizerFuncTable and compares what
// the draw functions sent. The recorders are plain functions and reach the current test's record
// through g_Record, which must be set before a slot is called. The fixture saves the table,
// installs the recorders, sets an identity world and empties the record; its destructor puts the
// table back for later tests.
struct Record {
    std::vector<std::string> calls;
    std::vector<std::vector<DebugLineVertex>> draws; // lines and strips, as drawn
    std::vector<K_Matrix> worlds;
    int lighting = 1;
};
Record* g_Record = nullptr;

// Hands back the state it replaces, since the shapes put that value back after drawing: with 1
// recorded, switching to 0 returns 1 and the closing call logs "lighting 1".
int RecordLighting(int enable, int) {
    const int previous = g_Record->lighting;
    g_Record->lighting = enable;
    g_Record->calls.push_back("lighting " + std::to_string(enable));
    return previous;
}
RasterResult RecordLines(const void* vertices, uint32_t count, uint32_t fvf) {
    g_Record->calls.push_back("lines " + std::to_string(count) + " fvf " + std::to_string(fvf));
    const auto* p = static_cast<const DebugLineVertex*>(vertices);
    // The count is in lines, so the box's 12 lines copy 24 vertices; a strip's count is already in
    // vertices.
    g_Record->draws.emplace_back(p, p + 2 * count);
    return kRasterOk;
}
RasterResult RecordStrip(const void* vertices, uint32_t count, uint32_t) {
    g_Record->calls.push_back("strip " + std::to_string(count));
    const auto* p = static_cast<const DebugLineVertex*>(vertices);
    g_Record->draws.emplace_back(p, p + count);
    return kRasterOk;
}
RasterResult RecordWorld(const K_Matrix* matrix) {
    g_Record->calls.push_back("world");
    g_Record->worlds.push_back(*matrix);
    return kRasterOk;
}
RasterResult RecordDefaultMaterial() {
    g_Record->calls.push_back("default material");
    return kRasterOk;
}
RasterResult RecordIndexed(const void*, uint32_t vertexCount, uint32_t, const uint16_t*,
                           uint32_t indexCount) {
    g_Record->calls.push_back("indexed " + std::to_string(vertexCount) + " " +
                              std::to_string(indexCount));
    return kRasterOk;
}

struct DebugShapesTest : ::testing::Test {
    // The initializer copies the table before the body overwrites it. g_Record is set first
    // because the SetWorldMatrix call below may reach RecordWorld, which writes through it.
    DebugShapesTest() : saved(RasterizerFuncTable) {
        g_Record = &record;
        RasterizerSlots& t = RasterizerFuncTable;
        t.SetLighting = RecordLighting;
        t.DrawLineList = RecordLines;
        t.DrawLineStrip = RecordStrip;
        t.SetWorldMatrix = RecordWorld;
        t.ApplyDefaultMaterial = RecordDefaultMaterial;
        t.DrawIndexedTriangleList = RecordIndexed;
        K_Matrix identity;
        identity.SetIdentity();
        Rasterizer::SetWorldMatrix(&identity);
        // Drops what the setup recorded, so a test's list starts with its own first call; g_Record
        // stays valid, as the object is assigned in place.
        record = Record();
    }
    ~DebugShapesTest() override {
        RasterizerFuncTable = saved;
        g_Record = nullptr;
    }
    RasterizerSlots saved;
    Record record;
};

TEST(DebugBoneTest, ShapeStretchesToTheLengthButNotBelowHalfTheWidth) {
    struct Case {
        float length;
        float tip;
    };
    // Width 0.5 gives a half width of 0.25: length 2 puts the tip at z = 2, while length 0.1 is
    // raised to 0.25.
    for (const Case& c : {Case{2.0f, 2.0f}, Case{0.1f, 0.25f}}) {
        DebugBone bone;
        bone.m_Width = 0.5f;
        bone.Build(c.length);
        const uint32_t y = 0xFFFFFF00u;
        const DebugBone::SolidVertex expected[6] = {
            {0, 0, c.tip, 0, 0, 1, y},   {0, 0, -0.25f, 0, 0, -1, y}, {0.25f, 0, 0, 1, 0, 0, y},
            {-0.25f, 0, 0, -1, 0, 0, y}, {0, 0.25f, 0, 0, 1, 0, y},   {0, -0.25f, 0, 0, -1, 0, y},
        };
        // A byte comparison wants exact floats and would even tell -0 from 0; the values chosen
        // are exact in binary.
        EXPECT_EQ(std::memcmp(bone.m_Solid, expected, sizeof expected), 0) << c.length;
        // Wire: side points to the tip, the square 2-4-3-5, side points to the tail.
        const DebugLineVertex wire[6] = {
            {0.25f, 0, 0, y}, {0, 0, c.tip, y},  {0, 0.25f, 0, y},
            {0, 0, c.tip, y}, {-0.25f, 0, 0, y}, {0, 0, c.tip, y},
        };
        EXPECT_EQ(std::memcmp(bone.m_Wire, wire, sizeof wire), 0) << c.length;
        // Lines are vertex pairs: 0 to 7 join the sides to the tip, 8 to 15 are the square, 16 to
        // 23 join the sides to the tail.
        EXPECT_EQ(bone.m_Wire[8].x, 0.25f); // 2 - 4
        EXPECT_EQ(bone.m_Wire[9].y, 0.25f);
        EXPECT_EQ(bone.m_Wire[23].z, -0.25f); // 5 - tail
    }
}

TEST(DebugBoneTest, FrameTurnsZFromStartToEnd) {
    struct Case {
        const char* what;
        float end[3];
        float rows[3][3];
        float length;
    };
    // With a length, the third row is the direction and the first is the start's second axis
    // crossed with it: along x, (0,1,0) x (1,0,0) = (0,0,-1). Along the second axis that product
    // is zero, so the first axis is used: (1,0,0) x (0,1,0) = (0,0,1).
    const Case cases[] = {
        {"along the start's third axis: the start frame",
         {0, 0, 3},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         3},
        {"along x", {2, 0, 0}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, 2},
        // Along the second axis the first gives the side: no NaN.
        {"along the second axis", {0, 4, 0}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 4},
        {"no length: the start frame", {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0},
    };
    for (const Case& c : cases) {
        K_Matrix start, end;
        start.SetIdentity();
        end.SetIdentity();
        // The start is off the origin, so the direction has to come from the difference of the two
        // positions.
        start.SetTranslation(1, 1, 1);
        end.SetTranslation(1 + c.end[0], 1 + c.end[1], 1 + c.end[2]);
        // No case expects -1, so a length left unwritten fails even where 0 is wanted.
        float length = -1.0f;
        const K_Matrix m = DebugBoneMatrix(start, end, length);
        EXPECT_FLOAT_EQ(length, c.length) << c.what;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m.m[r][k], c.rows[r][k]) << c.what;
        EXPECT_EQ(m.m[3][0], 1.0f) << c.what;
    }
}

TEST_F(DebugShapesTest, BoxAndAxesDrawLinesWithLightingRestored) {
    record.lighting = 1;
    DrawDebugBox(2.0f, 4.0f, 6.0f, K_Color(0xFF00FF00u));
    DrawDebugAxis(3.0f, 1.0f);
    EXPECT_EQ(record.calls,
              (std::vector<std::string>{"lighting 0", "lines 12 fvf 66", "lighting 1", "lighting 0",
                                        "lines 3 fvf 66", "lighting 1"}));
    ASSERT_EQ(record.draws.size(), 2u);
    for (const DebugLineVertex& v : record.draws[0]) {
        EXPECT_EQ(std::fabs(v.x), 1.0f);
        EXPECT_EQ(std::fabs(v.y), 2.0f);
        EXPECT_EQ(std::fabs(v.z), 3.0f);
    }
    const std::vector<DebugLineVertex>& axes = record.draws[1];
    EXPECT_EQ(axes[1].x, 3.0f);
    EXPECT_EQ(axes[1].color, 0xFFFF0000u);
    EXPECT_EQ(axes[3].y, 3.0f);
    EXPECT_EQ(axes[3].color, 0xFF00FF00u);
    EXPECT_EQ(axes[5].z, 3.0f);
    EXPECT_EQ(axes[5].color, 0xFF0000FFu);
}

TEST_F(DebugShapesTest, SphereRingsAndMeridians) {
    struct Case {
        uint32_t meridians, rings;
        size_t strips;
    };
    // Strips are rings plus meridians: 4 + 5 = 9, 1 + 5 = 6, 1 + 0 = 1.
    for (const Case& c : {Case{4, 5, 9}, Case{1, 5, 6}, Case{1, 0, 1}}) {
        record = Record();
        DrawDebugSphere(2.0f, K_Color(0xFFFFFFFFu), c.meridians, c.rings);
        ASSERT_EQ(record.draws.size(), c.strips) << c.meridians << " " << c.rings;
        // A world matrix per meridian, then the one found restored.
        EXPECT_EQ(record.worlds.size(), c.meridians + 1);
        if (c.rings == 5) {
            // Five rings cut the 180 degrees from pole to pole into six steps of 30, so ring 0
            // lies 30 degrees off the pole and ring 2 at 90.
            EXPECT_NEAR(record.draws[0][0].z, 2.0f * std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
            EXPECT_NEAR(record.draws[0][0].x, 1.0f, 1e-5f); // sin 30 x 2
            EXPECT_NEAR(record.draws[2][0].z, 0.0f, 1e-5f); // the equator
        }
        // The meridian lies in the x-z plane.
        for (const DebugLineVertex& v : record.draws[c.rings]) EXPECT_EQ(v.y, 0.0f);
        if (c.meridians == 4) {
            // Four meridians share a half turn, 180 / 4 = 45 degrees; fabs leaves the turning
            // direction open.
            const K_Matrix& turned = record.worlds[1]; // 45 degrees about z
            EXPECT_NEAR(turned.m[0][0], std::sqrt(0.5f), 1e-5f);
            EXPECT_NEAR(std::fabs(turned.m[0][1]), std::sqrt(0.5f), 1e-5f);
        }
    }
}

TEST_F(DebugShapesTest, BonesAndJointsDrawInTheirFrameAndPutTheWorldBack) {
    K_Matrix start, end;
    start.SetIdentity();
    end.SetIdentity();
    end.SetTranslation(0, 0, 2);
    DrawDebugBoneSolid(start, end, 0.5f, K_Color(0xFFFFFF00u));
    DrawDebugBoneWire(start, end, 0.5f, K_Color(0xFFFFFF00u));
    DrawDebugJointWire(start, 0.5f, K_Color(0xFFFFFF00u));
    // A world call opens and closes each shape. The line shapes also switch the lighting off
    // around their draw; the solid bone does not touch it.
    EXPECT_EQ(record.calls,
              (std::vector<std::string>{
                  "world", "default material", "indexed 6 24", "world", "world", "default material",
                  "lighting 0", "lines 12 fvf 66", "lighting 1", "world", "world",
                  "default material", "lighting 0", "lines 12 fvf 66", "lighting 1", "world"}));
}

} // namespace debug_shapes_test
