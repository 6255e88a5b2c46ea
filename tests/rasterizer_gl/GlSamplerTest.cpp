// Texture addressing per stage: wrap, mirror, clamp and border (with the stage's border colour),
// sampled with point filtering from a two-texel texture (left red, right green).
#include "GlTestSupport.h"

#include <cstring>

using namespace gltest;

namespace gl_sampler_test {

constexpr uint32_t kRed = Argb(0xFF, 0xFF, 0, 0);
constexpr uint32_t kGreen = Argb(0xFF, 0, 0xFF, 0);
constexpr uint32_t kBorder = Argb(0xFF, 0, 0, 0xFF);

class GlSamplerTest : public GlDeviceTest {};

TEST_F(GlSamplerTest, AddressModesOutsideTheTexture) {
    const RasterPixelFormat format = {32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0};
    const RasterSurfaceId texture = device->CreateTexture(2, 1, format, 0);
    ASSERT_NE(texture, 0u);
    void* data = nullptr;
    uint32_t pitch = 0;
    ASSERT_EQ(device->LockTexture(texture, &data, &pitch), kRasterOk);
    const uint32_t texels[2] = {kRed, kGreen};
    std::memcpy(data, texels, sizeof(texels));
    ASSERT_EQ(device->UnlockTexture(texture), kRasterOk);
    device->SetTexture(0, texture);
    Stage(0, RasterStageState::ColorOp, 2);
    Stage(0, RasterStageState::ColorArg1, 2);
    Stage(0, RasterStageState::MagFilter, 1);
    Stage(0, RasterStageState::MinFilter, 1);
    Stage(0, RasterStageState::BorderColor, kBorder);

    // u runs from -1 at x = -0.25 to 2 at x = 63.75: pixel 5 samples u = -0.754, pixel 32
    // u = 0.512 and pixel 58 u = 1.730.
    const float left = -0.25f, right = 63.75f, top = -1.0f, bottom = 65.0f;
    const ScreenVertex quad[4] = {
        {left, top, 0.5f, 1, 0xFFFFFFFFu, 0xFF000000u, -1.0f, 0.5f},
        {right, top, 0.5f, 1, 0xFFFFFFFFu, 0xFF000000u, 2.0f, 0.5f},
        {left, bottom, 0.5f, 1, 0xFFFFFFFFu, 0xFF000000u, -1.0f, 0.5f},
        {right, bottom, 0.5f, 1, 0xFFFFFFFFu, 0xFF000000u, 2.0f, 0.5f},
    };
    struct AddressCase {
        uint32_t mode;
        uint32_t at5, at32, at58;
    } cases[] = {
        {1, kRed, kGreen, kGreen},     // wrap: 0.246, 0.512, 0.730
        {2, kGreen, kGreen, kRed},     // mirror: 0.754, 0.512, 0.270
        {3, kRed, kGreen, kGreen},     // clamp: the edge texels
        {4, kBorder, kGreen, kBorder}, // border colour outside 0..1
    };
    for (const AddressCase& c : cases) {
        Stage(0, RasterStageState::Address, c.mode);
        ASSERT_EQ(device->Draw(RasterPrimitive::TriangleStrip, kScreenFvf, quad, 4), kRasterOk);
        EXPECT_EQ(Pixel(5, 10), c.at5) << "mode " << c.mode;
        EXPECT_EQ(Pixel(32, 10), c.at32) << "mode " << c.mode;
        EXPECT_EQ(Pixel(58, 10), c.at58) << "mode " << c.mode;
    }
    // The address of one direction alone: u clamps while the stage word left v as it was.
    Stage(0, RasterStageState::Address, 1);
    Stage(0, RasterStageState::AddressU, 3);
    ASSERT_EQ(device->Draw(RasterPrimitive::TriangleStrip, kScreenFvf, quad, 4), kRasterOk);
    EXPECT_EQ(Pixel(58, 10), kGreen);
    EXPECT_EQ(Pixel(5, 10), kRed);
}

} // namespace gl_sampler_test
