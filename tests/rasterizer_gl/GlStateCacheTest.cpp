// The device skips GL calls for state GL already holds: what it remembers must follow GL where a
// texture's name is reused, where programs take uniforms in turns, and where draws stream their
// vertices one after another into the same store.
#include "GlTestSupport.h"

using namespace gltest;

namespace gl_state_cache_test {

constexpr uint32_t kSelectArg1 = 2, kModulate = 4;
constexpr uint32_t kDiffuse = 0, kTexture = 2, kFactor = 3;

class GlStateCacheTest : public GlDeviceTest {
protected:
    void FirstStage(uint32_t op, uint32_t arg1, uint32_t arg2) {
        Stage(0, RasterStageState::ColorOp, op);
        Stage(0, RasterStageState::ColorArg1, arg1);
        Stage(0, RasterStageState::ColorArg2, arg2);
        Stage(0, RasterStageState::AlphaOp, op);
        Stage(0, RasterStageState::AlphaArg1, arg1);
        Stage(0, RasterStageState::AlphaArg2, arg2);
    }
};

TEST_F(GlStateCacheTest, ATextureMadeAfterABoundOneIsReleasedIsTheOneDrawn) {
    FirstStage(kSelectArg1, kTexture, kDiffuse);
    const uint32_t red = Argb(0xFF, 0xFF, 0, 0), blue = Argb(0xFF, 0, 0, 0xFF);
    const RasterSurfaceId first = SolidTexture(red);
    device->SetTexture(0, first);
    DrawScreenRect(0, 0, 32, 64, 0xFFFFFFFFu);
    // GL hands the released texture's name to the next one made.
    device->ReleaseTexture(first);
    const RasterSurfaceId second = SolidTexture(blue);
    device->SetTexture(0, second);
    DrawScreenRect(32, 0, 64, 64, 0xFFFFFFFFu);
    EXPECT_TRUE(ColorNear(Pixel(10, 30), red));
    EXPECT_TRUE(ColorNear(Pixel(50, 30), blue));
    // Set again, the same texture is still the one drawn.
    device->SetTexture(0, second);
    DrawScreenRect(0, 0, 32, 64, 0xFFFFFFFFu);
    EXPECT_TRUE(ColorNear(Pixel(10, 30), blue));
}

TEST_F(GlStateCacheTest, EachProgramGetsAUniformChangedWhileAnotherWasInUse) {
    // Flat and smooth shading are two programs; both draw the texture factor.
    FirstStage(kSelectArg1, kFactor, kDiffuse);
    const uint32_t first = Argb(0xFF, 0x20, 0x80, 0xE0), second = Argb(0xFF, 0xE0, 0x40, 0x10);
    State(RasterState::TextureFactor, first);
    State(RasterState::ShadeMode, 2);
    DrawScreenRect(0, 0, 16, 64, 0xFFFFFFFFu);
    State(RasterState::ShadeMode, 1);
    DrawScreenRect(16, 0, 32, 64, 0xFFFFFFFFu);
    State(RasterState::TextureFactor, second);
    State(RasterState::ShadeMode, 2);
    DrawScreenRect(32, 0, 48, 64, 0xFFFFFFFFu);
    State(RasterState::ShadeMode, 1);
    DrawScreenRect(48, 0, 64, 64, 0xFFFFFFFFu);
    const struct {
        uint32_t x, expected;
    } cases[] = {{8, first}, {24, first}, {40, second}, {56, second}};
    for (const auto& c : cases) EXPECT_TRUE(ColorNear(Pixel(c.x, 30), c.expected)) << c.x;
}

TEST_F(GlStateCacheTest, StreamedDrawsOfTwoLayoutsEachReadTheirOwnVertices) {
    FirstStage(kSelectArg1, kDiffuse, kTexture);
    // A layout of another stride between draws of the screen layout: each draw's vertices start
    // where the store's last draw ended, on a whole vertex of its own layout.
    struct ColorVertex {
        float x, y, z, rhw;
        uint32_t diffuse;
    };
    constexpr uint32_t kColorFvf = 0x004 | 0x040;
    const uint32_t colors[4] = {Argb(0xFF, 0xFF, 0, 0), Argb(0xFF, 0, 0xFF, 0),
                                Argb(0xFF, 0, 0, 0xFF), Argb(0xFF, 0xFF, 0xFF, 0)};
    for (uint32_t i = 0; i < 4; ++i) {
        const float left = 16.0f * static_cast<float>(i), right = left + 16.0f;
        if (i % 2 == 0) {
            DrawScreenRect(left, 0, right, 64, colors[i]);
            continue;
        }
        const ColorVertex v[4] = {{left, 0, 0.5f, 1, colors[i]},
                                  {right, 0, 0.5f, 1, colors[i]},
                                  {left, 64, 0.5f, 1, colors[i]},
                                  {right, 64, 0.5f, 1, colors[i]}};
        const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
        ASSERT_EQ(device->DrawIndexed(RasterPrimitive::TriangleList, kColorFvf, v, 4, indices, 6),
                  kRasterOk);
    }
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(ColorNear(Pixel(16 * i + 8, 30), colors[i])) << i;
}

TEST_F(GlStateCacheTest, DrawsReadTheirOwnVerticesAndIndicesWhileTheStoreGoesRound) {
    FirstStage(kSelectArg1, kDiffuse, kTexture);
    // Draws of 40000 vertices (1.28 MB) of which the last four make a column: a frame of them
    // fills the store more than once, so it goes round, grows and goes round again, and the
    // later frames write over what the earlier ones drew from. A column drawn from another
    // draw's bytes shows another colour.
    constexpr uint32_t kVertices = 40000, kColumns = 8;
    std::vector<ScreenVertex> vertices(kVertices, ScreenVertex{0, 0, 0.5f, 1, 0, 0, 0, 0});
    const uint16_t last = kVertices - 4;
    const uint16_t indices[6] = {last,
                                 uint16_t(last + 1),
                                 uint16_t(last + 2),
                                 uint16_t(last + 1),
                                 uint16_t(last + 3),
                                 uint16_t(last + 2)};
    const uint16_t outside[3] = {0, 1, uint16_t(kVertices)};
    // The last column comes from a vertex buffer, its indices streamed.
    const RasterBufferId buffer = device->CreateVertexBuffer(kScreenFvf, 4, 1, 0);
    ASSERT_NE(buffer, 0u);
    auto colorOf = [](uint32_t frame, uint32_t column) {
        return Argb(0xFF, (column * 37 + frame * 90) & 0xFF, (column * 91 + frame * 50) & 0xFF,
                    0x80 + column * 8 + frame);
    };
    auto corners = [](ScreenVertex* v, uint32_t column, uint32_t color) {
        const float left = 8.0f * static_cast<float>(column), right = left + 8.0f;
        const float xy[4][2] = {{left, 0}, {right, 0}, {left, 64}, {right, 64}};
        for (int k = 0; k < 4; ++k) v[k] = {xy[k][0], xy[k][1], 0.5f, 1, color, 0, 0, 0};
    };
    for (uint32_t frame = 0; frame < 4; ++frame) {
        ASSERT_EQ(device->BeginScene(), kRasterOk);
        for (uint32_t column = 0; column + 1 < kColumns; ++column) {
            corners(&vertices[last], column, colorOf(frame, column));
            ASSERT_EQ(device->DrawIndexed(RasterPrimitive::TriangleList, kScreenFvf,
                                          vertices.data(), kVertices, indices, 6),
                      kRasterOk)
                << frame << " " << column;
            // A refused draw between them leaves the next one as it was.
            if (column == 3) {
                EXPECT_NE(device->DrawIndexed(RasterPrimitive::TriangleList, kScreenFvf,
                                              vertices.data(), kVertices, outside, 3),
                          kRasterOk);
            }
        }
        void* data = nullptr;
        ASSERT_EQ(device->LockVertexBuffer(buffer, 0, &data, nullptr), kRasterOk);
        corners(static_cast<ScreenVertex*>(data), kColumns - 1, colorOf(frame, kColumns - 1));
        ASSERT_EQ(device->UnlockVertexBuffer(buffer), kRasterOk);
        const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
        ASSERT_EQ(device->DrawBufferIndexed(RasterPrimitive::TriangleList, buffer, 0, 4, quad, 6),
                  kRasterOk);
        ASSERT_EQ(device->EndScene(), kRasterOk);
        for (uint32_t column = 0; column < kColumns; ++column)
            EXPECT_TRUE(ColorNear(Pixel(8 * column + 4, 30), colorOf(frame, column), 1))
                << "frame " << frame << " column " << column;
    }
    device->ReleaseVertexBuffer(buffer);
}

} // namespace gl_state_cache_test
