// A lit, textured, fogged scene drawn offscreen and written as GlScene.png beside the test's
// results, so a person can look at what the back end draws: a checkered ground under a
// directional light and a warm point light, fading into linear fog towards the horizon.
#include "GlTestSupport.h"

#include "K_Rasterizer/gl/GlRasterDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace gltest;

namespace gl_scene_test {

constexpr uint32_t kSceneWidth = 256;
constexpr uint32_t kSceneHeight = 192;
constexpr uint32_t kFog = Argb(0xFF, 0x80, 0x90, 0xA0);

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(GlSceneTest, LitTexturedFoggedGroundIsWrittenAsPng) {
    RasterDevice* device = CreateGlRasterDevice();
    RasterDeviceCreateParams params{};
    params.width = kSceneWidth;
    params.height = kSceneHeight;
    params.colorDepth = 32;
    params.depthBits = 24;
    if (device->Create(params) != kRasterOk) {
        const std::string reason = GetGlRasterDeviceError(device);
        DestroyGlRasterDevice(device);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }
    device->SetViewport({0, 0, kSceneWidth, kSceneHeight, 0.0f, 1.0f});
    device->Clear(kRasterClearTarget | kRasterClearDepth, kFog, 1.0f, 0);

    // Camera at the origin looking along +z (view space), 60 degrees vertically.
    const float h = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const float nearZ = 0.5f, farZ = 100.0f, q = farZ / (farZ - nearZ);
    const float projection[16] = {
        h * kSceneHeight / kSceneWidth, 0, 0, 0, 0, h, 0, 0, 0, 0, q, 1, 0, 0, -nearZ * q, 0};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetTransform(RasterTransform::World, identity);
    device->SetTransform(RasterTransform::View, identity);
    device->SetTransform(RasterTransform::Projection, projection);

    // An 8 x 8 checker texture, repeated every two units.
    const RasterPixelFormat format = {32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0};
    const RasterSurfaceId texture = device->CreateTexture(8, 8, format, 0);
    ASSERT_NE(texture, 0u);
    void* data = nullptr;
    uint32_t pitch = 0;
    ASSERT_EQ(device->LockTexture(texture, &data, &pitch), kRasterOk);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t texel =
                ((x / 4) ^ (y / 4)) ? Argb(0xFF, 0xC8, 0xB4, 0x78) : Argb(0xFF, 0x50, 0x78, 0x3C);
            std::memcpy(static_cast<uint8_t*>(data) + y * pitch + x * 4, &texel, 4);
        }
    ASSERT_EQ(device->UnlockTexture(texture), kRasterOk);
    device->SetTexture(0, texture);
    device->SetStageState(0, RasterStageState::ColorOp, 4);
    device->SetStageState(0, RasterStageState::ColorArg1, 2);
    device->SetStageState(0, RasterStageState::ColorArg2, 0);
    device->SetStageState(0, RasterStageState::Address, 1);

    RasterMaterial material{};
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
    device->SetMaterial(material);
    device->SetRenderState(RasterState::Lighting, 1);
    device->SetRenderState(RasterState::Ambient, Argb(0xFF, 0x20, 0x20, 0x28));
    RasterLight sun{};
    sun.type = 3;
    sun.diffuse = {0.5f, 0.5f, 0.45f, 0};
    sun.direction[0] = 0.3f;
    sun.direction[1] = -1.0f;
    sun.direction[2] = 0.5f;
    device->SetLight(0, sun);
    device->EnableLight(0, 1);
    RasterLight lamp{};
    lamp.type = 1;
    lamp.diffuse = {0.8f, 0.0f, 0.0f, 0};
    lamp.position[1] = -0.2f;
    lamp.position[2] = 5.0f;
    lamp.range = 6.0f;
    lamp.attenuation0 = 0.2f;
    lamp.attenuation1 = 0.4f;
    device->SetLight(1, lamp);
    device->EnableLight(1, 1);

    device->SetRenderState(RasterState::FogEnable, 1);
    device->SetRenderState(RasterState::FogColor, kFog);
    device->SetRenderState(RasterState::FogVertexMode, 3);
    device->SetRenderState(RasterState::FogStart, Bits(10.0f));
    device->SetRenderState(RasterState::FogEnd, Bits(25.0f));

    // The ground (y = -1) from z 1 to 61, x -30 to 30, as a grid so that the per-vertex lighting
    // and fog have vertices to work with.
    std::vector<ModelVertex> vertices;
    std::vector<uint16_t> indices;
    const int columns = 30, rows = 30;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            const float x = -30.0f + 2.0f * static_cast<float>(c);
            const float z = 1.0f + 2.0f * static_cast<float>(r);
            vertices.push_back({x, -1.0f, z, 0, 1, 0, x / 2.0f, z / 2.0f});
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const uint16_t a = static_cast<uint16_t>(r * (columns + 1) + c);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t d = static_cast<uint16_t>(a + columns + 1);
            const uint16_t e = static_cast<uint16_t>(d + 1);
            indices.insert(indices.end(), {a, d, b, b, d, e});
        }
    device->SetRenderState(RasterState::CullMode, 1);
    auto draw = [&](std::vector<uint32_t>& image) {
        device->Clear(kRasterClearTarget | kRasterClearDepth, kFog, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), kRasterOk);
        ASSERT_EQ(device->DrawIndexed(RasterPrimitive::TriangleList, kModelFvf, vertices.data(),
                                      static_cast<uint32_t>(vertices.size()), indices.data(),
                                      static_cast<uint32_t>(indices.size())),
                  kRasterOk);
        ASSERT_EQ(device->EndScene(), kRasterOk);
        image.assign(kSceneWidth * kSceneHeight, 0);
        ASSERT_EQ(device->ReadBackBuffer({0, 0, int32_t(kSceneWidth), int32_t(kSceneHeight)},
                                         image.data()),
                  kRasterOk);
    };
    std::vector<uint32_t> image;
    std::vector<uint32_t> withoutLamp;
    draw(image);
    ASSERT_TRUE(WritePng("GlScene.png", kSceneWidth, kSceneHeight, image.data()));
    std::printf("scene image: GlScene.png (%u x %u)\n", kSceneWidth, kSceneHeight);
    device->EnableLight(1, 0);
    draw(withoutLamp);

    auto at = [&](uint32_t x, uint32_t y) { return image[y * kSceneWidth + x]; };
    // Above the horizon: the cleared sky. Row 100 sees the ground about 42 units away, past
    // the fog's end: every vertex there is fully fogged.
    EXPECT_TRUE(ColorNear(at(128, 10), kFog, 0));
    EXPECT_TRUE(ColorNear(at(40, 100), kFog, 1));
    EXPECT_TRUE(ColorNear(at(200, 100), kFog, 1));
    // Near the camera (row 180 is about 2 units away) the ground is unfogged: checker cells
    // of two different colours, and nothing like the fog colour.
    uint32_t darkest = 0xFFFFFFFF, brightest = 0;
    for (uint32_t x = 0; x < kSceneWidth; x += 4) {
        const uint32_t c = at(x, 180);
        EXPECT_FALSE(ColorNear(c, kFog, 24)) << "x " << x;
        const uint32_t g = ChannelG(c);
        darkest = std::min(darkest, g);
        brightest = std::max(brightest, g);
    }
    EXPECT_GT(brightest, darkest + 20);
    // The red lamp 0.8 above the ground at z 5 (row 130) reddens the ground under it and
    // leaves green and blue as the sun and the ambient light make them.
    const uint32_t lit = at(128, 130);
    const uint32_t unlit = withoutLamp[130 * kSceneWidth + 128];
    EXPECT_GT(ChannelR(lit), ChannelR(unlit) + 30);
    EXPECT_NEAR(ChannelG(lit), ChannelG(unlit), 1);
    EXPECT_NEAR(ChannelB(lit), ChannelB(unlit), 1);
    DestroyGlRasterDevice(device);
}

} // namespace gl_scene_test
