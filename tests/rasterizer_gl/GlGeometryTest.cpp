// Where things land: pre-transformed vertices on the old device's pixel centres and clipped by
// the viewport only while clipping is on; row-vector matrices, projection depth 0..1, the
// viewport's y from the top, the cull sense on the y-down screen, flat shading from the first
// vertex, the alpha test and blending.
#include "GlTestSupport.h"

using namespace gltest;

namespace gl_geometry_test {

constexpr uint32_t kRed = Argb(0xFF, 0xFF, 0, 0);
constexpr uint32_t kGreen = Argb(0xFF, 0, 0xFF, 0);
constexpr uint32_t kBlue = Argb(0xFF, 0, 0, 0xFF);
constexpr uint32_t kBlack = Argb(0xFF, 0, 0, 0);

class GlGeometryTest : public GlDeviceTest {
protected:
    // A quad of untransformed vertices (unlit) centred on (x, y) at depth z.
    void DrawQuad(float x, float y, float half, float z, uint32_t color) {
        const SceneVertex v[4] = {
            {x - half, y + half, z, 0, 0, -1, color, 0xFF000000u, 0, 0},
            {x + half, y + half, z, 0, 0, -1, color, 0xFF000000u, 1, 0},
            {x - half, y - half, z, 0, 0, -1, color, 0xFF000000u, 0, 1},
            {x + half, y - half, z, 0, 0, -1, color, 0xFF000000u, 1, 1},
        };
        ASSERT_EQ(device->Draw(RasterPrimitive::TriangleStrip, kSceneFvf, v, 4), kRasterOk);
    }
    void Clear() { device->Clear(kRasterClearTarget | kRasterClearDepth, 0xFF000000u, 1.0f, 0); }
    bool Lit(uint32_t x, uint32_t y) { return (Pixel(x, y) & 0x00FFFFFFu) != 0; }
};

TEST_F(GlGeometryTest, PreTransformedVerticesUseThePixelCentreRule) {
    // Pixel (x, y) has its centre at (x, y): a rectangle from 1.6 to 5.4 covers the centres
    // 2, 3, 4 and 5 on both axes (with centres at x + 0.5 it would cover 2, 3 and 4 only).
    DrawScreenRect(1.6f, 1.6f, 5.4f, 5.4f, kRed);
    for (uint32_t i = 0; i < 8; ++i) {
        const bool inside = i >= 2 && i <= 5;
        EXPECT_EQ(Lit(i, 3), inside) << "column " << i;
        EXPECT_EQ(Lit(3, i), inside) << "row " << i;
    }
    // y runs down: a rectangle near the top stays at the top.
    Clear();
    DrawScreenRect(10.0f, 0.6f, 20.0f, 3.4f, kGreen);
    EXPECT_TRUE(Lit(15, 1));
    EXPECT_FALSE(Lit(15, kHeight - 2));
}

TEST_F(GlGeometryTest, ViewportClipsPreTransformedVerticesOnlyWhileClippingIsOn) {
    device->SetViewport({16, 8, 24, 16, 0.0f, 1.0f}); // x 16..39, y 8..23
    struct ClipCase {
        uint32_t clipping;
        bool outsideDrawn;
    } cases[] = {{1, false}, {0, true}};
    for (const ClipCase& c : cases) {
        Clear();
        State(RasterState::Clipping, c.clipping);
        DrawScreenQuad(kRed);
        EXPECT_TRUE(Lit(20, 12)) << "clipping " << c.clipping;
        EXPECT_TRUE(Lit(16, 8) && Lit(39, 23)) << "clipping " << c.clipping;
        EXPECT_EQ(Lit(15, 12), c.outsideDrawn) << "clipping " << c.clipping;
        EXPECT_EQ(Lit(20, 24), c.outsideDrawn) << "clipping " << c.clipping;
        EXPECT_EQ(Lit(40, 7), c.outsideDrawn) << "clipping " << c.clipping;
    }
}

TEST_F(GlGeometryTest, RowVectorMatricesAndViewportFromTheTop) {
    SetIdentityTransforms();
    // Row vectors: the translation is the fourth row. (0.5, 0.25) in clip space is pixel
    // (48, 24) with y down.
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};
    device->SetTransform(RasterTransform::World, world);
    DrawQuad(0, 0, 0.1f, 0.5f, kRed);
    EXPECT_TRUE(Lit(48, 24));
    EXPECT_FALSE(Lit(48, 40));
    EXPECT_FALSE(Lit(32, 32));

    // Perspective as the engine builds it (h = 1 / tan(fov / 2), q = far / (far - near),
    // m34 = 1, m43 = -near q): x = 1 at depth 2 projects to clip x 0.5.
    const float q = 11.0f / 10.0f;
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetTransform(RasterTransform::World, identity);
    device->SetTransform(RasterTransform::Projection, projection);
    Clear();
    DrawQuad(1.0f, 0.0f, 0.1f, 2.0f, kGreen);
    EXPECT_TRUE(Lit(48, 32));
    EXPECT_FALSE(Lit(56, 32));
    EXPECT_FALSE(Lit(40, 32));

    // The viewport's y counts from the top: the top-left quarter.
    device->SetTransform(RasterTransform::Projection, identity);
    device->SetViewport({0, 0, 32, 32, 0.0f, 1.0f});
    Clear();
    DrawQuad(0, 0, 1.0f, 0.5f, kBlue);
    EXPECT_TRUE(Lit(8, 8));
    EXPECT_TRUE(Lit(31, 31));
    EXPECT_FALSE(Lit(8, 40));
    EXPECT_FALSE(Lit(40, 8));
}

TEST_F(GlGeometryTest, ProjectionDepthRunsFromZeroToOneAndNearerWins) {
    SetIdentityTransforms();
    State(RasterState::ZEnable, 1);
    State(RasterState::ZWriteEnable, 1);
    State(RasterState::ZFunc, 4); // less-equal
    DrawQuad(0, 0, 1, 0.3f, kRed);
    DrawQuad(0, 0, 1, 0.6f, kGreen); // farther: hidden
    EXPECT_EQ(Pixel(32, 32), kRed);
    DrawQuad(0, 0, 1, 0.3f, kBlue); // equal depth passes less-equal
    EXPECT_EQ(Pixel(32, 32), kBlue);
    // Depth 0..1 is the whole range: below 0 and above 1 are clipped away.
    Clear();
    DrawQuad(0, 0, 1, -0.2f, kRed);
    DrawQuad(0, 0, 1, 1.2f, kRed);
    EXPECT_EQ(Pixel(32, 32), kBlack);
    DrawQuad(0, 0, 1, 0.01f, kGreen);
    DrawQuad(0, 0, 1, 0.99f, kRed);
    EXPECT_EQ(Pixel(32, 32), kGreen);
}

TEST_F(GlGeometryTest, CullModeSenseOnTheScreen) {
    // (10, 10) -> (50, 10) -> (10, 50) turns clockwise on the y-down screen.
    const ScreenVertex clockwise[3] = {{10, 10, 0.5f, 1, kRed, 0xFF000000u, 0, 0},
                                       {50, 10, 0.5f, 1, kRed, 0xFF000000u, 0, 0},
                                       {10, 50, 0.5f, 1, kRed, 0xFF000000u, 0, 0}};
    const ScreenVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    // The same clockwise triangle through the transforms: clip (-0.5, 0.5) is the top left.
    const SceneVertex clockwise3d[3] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, kRed, 0xFF000000u, 0, 0},
                                        {0.5f, 0.5f, 0.5f, 0, 0, -1, kRed, 0xFF000000u, 0, 0},
                                        {-0.5f, -0.5f, 0.5f, 0, 0, -1, kRed, 0xFF000000u, 0, 0}};
    SetIdentityTransforms();
    struct CullCase {
        uint32_t mode;
        bool clockwiseDrawn;
        bool counterDrawn;
    } cases[] = {{1, true, true}, {2, false, true}, {3, true, false}};
    for (const CullCase& c : cases) {
        State(RasterState::CullMode, c.mode);
        Clear();
        ASSERT_EQ(device->Draw(RasterPrimitive::TriangleList, kScreenFvf, clockwise, 3), kRasterOk);
        EXPECT_EQ(Lit(20, 20), c.clockwiseDrawn) << "screen, cull mode " << c.mode;
        Clear();
        ASSERT_EQ(device->Draw(RasterPrimitive::TriangleList, kScreenFvf, counter, 3), kRasterOk);
        EXPECT_EQ(Lit(20, 20), c.counterDrawn) << "screen, cull mode " << c.mode;
        Clear();
        ASSERT_EQ(device->Draw(RasterPrimitive::TriangleList, kSceneFvf, clockwise3d, 3),
                  kRasterOk);
        EXPECT_EQ(Lit(24, 24), c.clockwiseDrawn) << "transformed, cull mode " << c.mode;
    }
}

TEST_F(GlGeometryTest, FlatShadingTakesTheFirstVertex) {
    State(RasterState::ShadeMode, 1);
    const ScreenVertex v[3] = {{10, 10, 0.5f, 1, kRed, 0xFF000000u, 0, 0},
                               {50, 10, 0.5f, 1, kGreen, 0xFF000000u, 0, 0},
                               {10, 50, 0.5f, 1, kBlue, 0xFF000000u, 0, 0}};
    ASSERT_EQ(device->Draw(RasterPrimitive::TriangleList, kScreenFvf, v, 3), kRasterOk);
    EXPECT_EQ(Pixel(12, 12), kRed);
    EXPECT_EQ(Pixel(40, 12), kRed);
    EXPECT_EQ(Pixel(12, 40), kRed);
}

TEST_F(GlGeometryTest, AlphaTestAndBlendFactors) {
    State(RasterState::AlphaTestEnable, 1);
    State(RasterState::AlphaFunc, 7); // greater-equal
    State(RasterState::AlphaRef, 0x80);
    DrawScreenQuad(Argb(0x7F, 0xFF, 0, 0));
    EXPECT_EQ(Pixel(5, 5), kBlack) << "alpha 0x7F fails >= 0x80";
    DrawScreenQuad(Argb(0x80, 0xFF, 0, 0));
    EXPECT_EQ(Pixel(5, 5) & 0x00FFFFFFu, 0x00FF0000u) << "alpha 0x80 passes >= 0x80";
    State(RasterState::AlphaTestEnable, 0);

    struct BlendCase {
        uint32_t source, destination;
        uint32_t expected; // 0x80 green over opaque blue
    } cases[] = {
        {5, 6, ArgbFromUnit(0, 0, 0x80 / 255.0, 1 - 0x80 / 255.0)},
        {2, 2, Argb(0, 0, 0xFF, 0xFF)},
        {2, 1, Argb(0, 0, 0xFF, 0)},
        {1, 3, Argb(0, 0, 0, 0)},
    };
    State(RasterState::AlphaBlendEnable, 1);
    for (const BlendCase& c : cases) {
        device->Clear(kRasterClearTarget, kBlue, 1.0f, 0);
        State(RasterState::SrcBlend, c.source);
        State(RasterState::DestBlend, c.destination);
        DrawScreenQuad(Argb(0x80, 0, 0xFF, 0));
        EXPECT_TRUE(ColorNear(Pixel(5, 5), c.expected, 2, false))
            << "blend " << c.source << ", " << c.destination;
    }
}

TEST_F(GlGeometryTest, ClearCoversTheWholeTargetWhateverTheViewport) {
    device->SetViewport({8, 8, 8, 8, 0.0f, 1.0f});
    DrawScreenQuad(kRed);
    ASSERT_EQ(device->Clear(kRasterClearTarget, kGreen, 1.0f, 0), kRasterOk);
    EXPECT_EQ(Pixel(0, 0), kGreen);
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), kGreen);
    const RasterRect outside = {0, 0, static_cast<int32_t>(kWidth) + 1, 1};
    uint32_t row[kWidth + 1];
    EXPECT_NE(device->ReadBackBuffer(outside, row), kRasterOk);
}

} // namespace gl_geometry_test
