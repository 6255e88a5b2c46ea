#pragma once
// Shared pieces of the OpenGL back-end tests: a fixture that makes an offscreen device (where no
// GL context can be made the test is skipped with the reason, or fails under the test command),
// vertex layouts of the formats the tests draw, colour helpers and a small PNG writer for images
// people look at.
#include "K_Rasterizer/RasterDevice.h"
#include "support/Fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gltest {

// Pre-transformed: x, y in target pixels, z, 1/w, diffuse, specular, one coordinate pair.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
constexpr uint32_t kScreenFvf = 0x004 | 0x040 | 0x080 | 0x100;

// Untransformed with normal, both colours and one coordinate pair.
struct SceneVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
constexpr uint32_t kSceneFvf = 0x002 | 0x010 | 0x040 | 0x080 | 0x100;

// Untransformed with normal and one coordinate pair (no colours: the models' format).
struct ModelVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr uint32_t kModelFvf = 274;

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline uint32_t ChannelA(uint32_t c) {
    return c >> 24;
}
inline uint32_t ChannelR(uint32_t c) {
    return (c >> 16) & 0xFF;
}
inline uint32_t ChannelG(uint32_t c) {
    return (c >> 8) & 0xFF;
}
inline uint32_t ChannelB(uint32_t c) {
    return c & 0xFF;
}
// A colour from 0..1 channels, rounded as the 8-bit target stores them.
uint32_t ArgbFromUnit(double a, double r, double g, double b);

// Each channel within `tolerance` of the expected one.
::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance = 2,
                                     bool checkAlpha = true);

// A PNG of the picture for people to look at; a relative path is taken from the test program's
// folder in the build (not the current folder, which may be the source tree). 1 when written.
int WritePng(const std::string& path, uint32_t width, uint32_t height, const uint32_t* argb);

class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    uint32_t Pixel(uint32_t x, uint32_t y);
    std::vector<uint32_t> Image();
    // Two triangles covering the whole target, pre-transformed.
    void DrawScreenQuad(uint32_t diffuse, uint32_t specular = 0xFF000000u, float z = 0.5f);
    void DrawScreenRect(float left, float top, float right, float bottom, uint32_t diffuse,
                        float z = 0.5f);
    // A 1 x 1 8-8-8-8 texture of one colour.
    RasterSurfaceId SolidTexture(uint32_t argb);
    void SetIdentityTransforms();
    void Stage(uint32_t stage, RasterStageState state, uint32_t value) {
        device->SetStageState(stage, state, value);
    }
    void State(RasterState state, uint32_t value) { device->SetRenderState(state, value); }

    RasterDevice* device = nullptr;
};

} // namespace gltest
