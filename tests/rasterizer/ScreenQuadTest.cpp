/*
 * Swaps recording functions into four slots of the global RasterizerFuncTable, so that drawing a
 * ScreenQuad leaves a trace instead of reaching a renderer. The fixture saves the table, installs
 * the recorders and points g_Record at its own SlotRecord; the recorders write call names,
 * clipping state, material and vertices there, and the tests read them back. Placement, colour and
 * texture coordinate tests look at the quad's vertices directly, while the drawing tests compare
 * what arrived in the slots. Teardown puts the saved table back, so later tests see the slots they
 * had before.
 */
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ScreenQuad.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace screen_quad_test {

// What reached the table's slots while a quad was drawn.
struct SlotRecord {
    std::vector<std::string> calls;
    // Starts at 1, so a draw that restores the previous clipping ends with "clip 1" unless the
    // test sets another value first.
    int clipping = 1;
    K_Material* material = nullptr;
    std::vector<ScreenQuadVertex> vertices;
    uint32_t fvf = 0;
};
// The table slots take plain functions, which can't capture the fixture, so the recorders reach
// its record through this pointer. It is valid only between SetUp and TearDown.
SlotRecord* g_Record = nullptr;

// Returns the value it replaces, as the drawing code needs that to put the clipping back
// afterwards.
int RecordSetClipping(int enable) {
    const int previous = g_Record->clipping;
    g_Record->clipping = enable;
    g_Record->calls.push_back("clip " + std::to_string(enable));
    return previous;
}

RasterResult RecordApplyMaterial(K_Material* material) {
    g_Record->calls.push_back("material");
    g_Record->material = material;
    return kRasterOk;
}

void RecordResetTextureStages() {
    g_Record->calls.push_back("reset stages");
}

RasterResult RecordDrawStrip(const void* vertices, uint32_t count, uint32_t fvf) {
    g_Record->calls.push_back("strip " + std::to_string(count));
    const auto* quad = static_cast<const ScreenQuadVertex*>(vertices);
    // Copies the vertices, because the caller's array may be gone by the time a test looks at
    // them, as with the static DrawQuad.
    g_Record->vertices.assign(quad, quad + count);
    g_Record->fvf = fvf;
    return kRasterOk;
}

// The order is left, right, top, bottom, and these are edge positions, unlike the left, top,
// width, height that SetRect takes.
struct Edges {
    float left, right, top, bottom;
};

void ExpectEdges(const ScreenQuadVertex* v, const Edges& e) {
    // Strip order: bottom-left, bottom-right, top-left, top-right.
    EXPECT_FLOAT_EQ(v[0].x, e.left);
    EXPECT_FLOAT_EQ(v[0].y, e.bottom);
    EXPECT_FLOAT_EQ(v[1].x, e.right);
    EXPECT_FLOAT_EQ(v[1].y, e.bottom);
    EXPECT_FLOAT_EQ(v[2].x, e.left);
    EXPECT_FLOAT_EQ(v[2].y, e.top);
    EXPECT_FLOAT_EQ(v[3].x, e.right);
    EXPECT_FLOAT_EQ(v[3].y, e.top);
}

class ScreenQuadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be saved before the slots are overwritten, or TearDown would put the recorders
        // back instead of the earlier functions.
        m_SavedTable = RasterizerFuncTable;
        RasterizerFuncTable.SetClipping = RecordSetClipping;
        RasterizerFuncTable.ApplyMaterial = RecordApplyMaterial;
        RasterizerFuncTable.ResetTextureStages = RecordResetTextureStages;
        RasterizerFuncTable.DrawTriangleStrip = RecordDrawStrip;
        g_Record = &m_Record;
    }
    void TearDown() override {
        RasterizerFuncTable = m_SavedTable;
        g_Record = nullptr;
    }

    RasterizerSlots m_SavedTable{};
    SlotRecord m_Record;
};

TEST_F(ScreenQuadTest, ConstructedQuad) {
    const ScreenQuad quad;
    // Same strip order as ExpectEdges: the bottom corners come first with v = 1, then the top ones
    // with v = 0.
    const float kUv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad.m_Vertices[i].x, 0.0f);
        EXPECT_EQ(quad.m_Vertices[i].y, 0.0f);
        EXPECT_EQ(quad.m_Vertices[i].z, 0.0001f);
        // Compared as bits to pin the exact float: eight representable steps above 1.0f, whose
        // bits are 0x3F800000.
        EXPECT_EQ(std::bit_cast<uint32_t>(quad.m_Vertices[i].rhw), 0x3F800008u);
        EXPECT_EQ(quad.m_Vertices[i].colour, 0xFFFFFFFFu);
        EXPECT_EQ(quad.m_Vertices[i].u, kUv[i][0]);
        EXPECT_EQ(quad.m_Vertices[i].v, kUv[i][1]);
    }
    EXPECT_EQ(quad.m_Clip, 0);
    // The stored colour starts at 0 although the vertices start opaque white; the two agree only
    // once SetColor has run.
    EXPECT_EQ(quad.m_Color.packed, 0u);
    EXPECT_EQ(quad.m_pMaterial, nullptr);
}

TEST_F(ScreenQuadTest, EdgesAreRoundedOntoHalfPixels) {
    struct Case {
        float left, top, width, height;
        Edges edges;
    };
    // Each edge is a rounded position less 0.5. In the first row left is 10 - 0.5 = 9.5 and right
    // is 10 + 100 - 0.5 = 109.5. In the last, 5.5 rounds to 6 and 10.5 to 11, and the right edge
    // is 17 - 0.5 = 16.5.
    const Case kCases[] = {
        {10.4f, 20.6f, 99.7f, 50.2f, {9.5f, 109.5f, 20.5f, 70.5f}},
        {0.0f, 0.0f, 640.0f, 480.0f, {-0.5f, 639.5f, -0.5f, 479.5f}},
        // Halves round up; the far edge is rounded again after the rounded size is added.
        {5.5f, 2.5f, 10.5f, 0.4f, {5.5f, 16.5f, 2.5f, 2.5f}},
    };
    for (const Case& c : kCases) {
        ScreenQuad quad;
        quad.SetRect(c.left, c.top, c.width, c.height);
        ExpectEdges(quad.m_Vertices, c.edges);
    }
    ScreenQuad quad;
    quad.SetRect(10.4f, 20.6f, 99.7f, 50.2f);
    // Moving keeps the rounded size of 100 by 50, so right becomes 100 + 100 - 0.5 = 199.5;
    // SetSize below in turn keeps the position.
    quad.SetPosition(100.0f, 200.0f);
    ExpectEdges(quad.m_Vertices, {99.5f, 199.5f, 199.5f, 249.5f});
    quad.SetSize(10.0f, 10.0f);
    ExpectEdges(quad.m_Vertices, {99.5f, 109.5f, 199.5f, 209.5f});
}

TEST_F(ScreenQuadTest, ColourAndTextureCoordinates) {
    ScreenQuad quad;
    const K_Color colour(0x80402010u);
    quad.SetColor(&colour);
    for (const ScreenQuadVertex& vertex : quad.m_Vertices) EXPECT_EQ(vertex.colour, 0x80402010u);
    EXPECT_EQ(quad.m_Color.packed, 0x80402010u);

    // Arguments run top-left, top-right, bottom-left, bottom-right, whereas the vertices hold the
    // bottom pair first, so the first argument lands in vertex 2.
    quad.SetUV({0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f});
    EXPECT_EQ(quad.m_Vertices[2].u, 0.1f); // top-left
    EXPECT_EQ(quad.m_Vertices[3].v, 0.4f); // top-right
    EXPECT_EQ(quad.m_Vertices[0].u, 0.5f); // bottom-left
    EXPECT_EQ(quad.m_Vertices[1].v, 0.8f); // bottom-right
    K_Vector2 tl, tr, bl, br;
    quad.GetUV(&tl, &tr, &bl, &br);
    EXPECT_EQ(tl.y, 0.2f);
    EXPECT_EQ(tr.x, 0.3f);
    EXPECT_EQ(bl.y, 0.6f);
    EXPECT_EQ(br.x, 0.7f);
}

TEST_F(ScreenQuadTest, DrawSetsClippingForTheQuadOnlyAndPicksTheMaterial) {
    struct Case {
        int clipFlag;
        int clippingBefore;
        bool withMaterial;
        std::vector<std::string> calls;
    };
    // The last call restores what the first one returned, even if nothing changed, as in the third
    // row. Without a material the texture stages are reset in place of applying one.
    const Case kCases[] = {
        {0, 1, false, {"clip 0", "reset stages", "strip 4", "clip 1"}},
        {1, 0, false, {"clip 1", "reset stages", "strip 4", "clip 0"}},
        {1, 1, true, {"clip 1", "material", "strip 4", "clip 1"}},
    };
    for (const Case& c : kCases) {
        // Assigning over the record keeps its address, so g_Record stays valid while the previous
        // case's calls are dropped.
        m_Record = SlotRecord{};
        m_Record.clipping = c.clippingBefore;
        K_Material material;
        ScreenQuad quad;
        quad.SetRect(1.0f, 2.0f, 3.0f, 4.0f);
        quad.m_Clip = c.clipFlag;
        if (c.withMaterial) quad.m_pMaterial = &material;
        quad.Draw();
        EXPECT_EQ(m_Record.calls, c.calls);
        EXPECT_EQ(m_Record.clipping, c.clippingBefore);
        EXPECT_EQ(m_Record.material, c.withMaterial ? &material : nullptr);
        EXPECT_EQ(m_Record.fvf, 324u);
        ASSERT_EQ(m_Record.vertices.size(), 4u);
        ExpectEdges(m_Record.vertices.data(), {0.5f, 3.5f, 1.5f, 5.5f});
    }
    ScreenQuad quad;
    K_Material material;
    quad.m_pMaterial = &material;
    quad.ClearMaterial();
    EXPECT_EQ(quad.m_pMaterial, nullptr);
}

TEST_F(ScreenQuadTest, OneOffQuadsAreNotRounded) {
    ScreenQuad::DrawQuad(10.4f, 20.6f, 99.7f, 50.2f, nullptr, 0, 0x11223344u, 0.5f);
    ASSERT_EQ(m_Record.vertices.size(), 4u);
    // No rounding and no half-pixel shift here: left stays 10.4, where SetRect would give 9.5.
    ExpectEdges(m_Record.vertices.data(), {10.4f, 10.4f + 99.7f, 20.6f, 20.6f + 50.2f});
    const float kUv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        const ScreenQuadVertex& v = m_Record.vertices[i];
        EXPECT_EQ(v.z, 0.5f);
        EXPECT_EQ(std::bit_cast<uint32_t>(v.rhw), 0x3F800008u);
        EXPECT_EQ(v.colour, 0x11223344u);
        EXPECT_EQ(v.u, kUv[i][0]);
        EXPECT_EQ(v.v, kUv[i][1]);
    }
    EXPECT_EQ(m_Record.calls.front(), "clip 0");
    EXPECT_EQ(m_Record.calls.back(), "clip 1");

    m_Record = SlotRecord{};
    K_Material material;
    const K_Color colour(0xFF00FF00u);
    // This variant takes its colour through a K_Color pointer, while DrawQuad takes the packed
    // value itself.
    ScreenQuad::DrawQuadUV(0.0f, 0.0f, 8.0f, 4.0f, {0.25f, 0.0f}, {0.5f, 0.0f}, {0.25f, 1.0f},
                           {0.5f, 1.0f}, &material, 1, &colour, 0.0f);
    ASSERT_EQ(m_Record.vertices.size(), 4u);
    EXPECT_EQ(m_Record.material, &material);
    EXPECT_EQ(m_Record.vertices[2].u, 0.25f); // top-left
    EXPECT_EQ(m_Record.vertices[1].u, 0.5f);  // bottom-right
    EXPECT_EQ(m_Record.vertices[1].v, 1.0f);
    EXPECT_EQ(m_Record.vertices[3].colour, 0xFF00FF00u);
    ExpectEdges(m_Record.vertices.data(), {0.0f, 8.0f, 0.0f, 4.0f});
}

} // namespace screen_quad_test
