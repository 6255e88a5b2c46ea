// Fog as the old device applied it after the stages: with fog on and no fog mode the vertex
// specular alpha is the fog factor (255 = no fog), which the game's fog of war relies on; the
// vertex fog modes compute the factor from the view depth.
#include "GlTestSupport.h"

#include <cstring>

using namespace gltest;

namespace gl_fog_test {

constexpr uint32_t kFogColor = Argb(0xFF, 0x20, 0xC0, 0x60);
constexpr uint32_t kColor = Argb(0xFF, 0xE0, 0x40, 0x80);

uint32_t Mix(uint32_t color, uint32_t fog, double factor) {
    auto c = [&](int shift) {
        return (((color >> shift) & 0xFF) * factor + ((fog >> shift) & 0xFF) * (1 - factor)) /
               255.0;
    };
    return ArgbFromUnit((color >> 24) / 255.0, c(16), c(8), c(0));
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class GlFogTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (IsSkipped()) return;
        State(RasterState::FogColor, kFogColor);
        State(RasterState::FogEnable, 1);
    }
    void DrawDepthQuad(float z, uint32_t specular) {
        const SceneVertex v[4] = {
            {-1, 1, z, 0, 0, -1, kColor, specular, 0, 0},
            {1, 1, z, 0, 0, -1, kColor, specular, 1, 0},
            {-1, -1, z, 0, 0, -1, kColor, specular, 0, 1},
            {1, -1, z, 0, 0, -1, kColor, specular, 1, 1},
        };
        ASSERT_EQ(device->Draw(RasterPrimitive::TriangleStrip, kSceneFvf, v, 4), kRasterOk);
    }
};

TEST_F(GlFogTest, SpecularAlphaIsTheFogFactorWithoutAFogMode) {
    struct FogCase {
        uint32_t specularAlpha;
        int fogOn;
        int preTransformed;
        uint32_t expected;
    } cases[] = {
        {0xFF, 1, 1, kColor},
        {0x80, 1, 1, Mix(kColor, kFogColor, 0x80 / 255.0)},
        {0x00, 1, 1, kFogColor},
        {0x00, 0, 1, kColor},
        {0x40, 1, 0, Mix(kColor, kFogColor, 0x40 / 255.0)},
        {0x40, 0, 0, kColor},
    };
    SetIdentityTransforms();
    for (const FogCase& c : cases) {
        State(RasterState::FogEnable, static_cast<uint32_t>(c.fogOn));
        const uint32_t specular = Argb(c.specularAlpha, 0, 0, 0);
        if (c.preTransformed)
            DrawScreenQuad(kColor, specular);
        else
            DrawDepthQuad(0.5f, specular);
        EXPECT_TRUE(ColorNear(Pixel(16, 40), c.expected))
            << "alpha " << c.specularAlpha << " fog " << c.fogOn << " screen " << c.preTransformed;
    }
}

TEST_F(GlFogTest, FogComesAfterTheStagesAndTheSpecularAdd) {
    // The stages turn the colour black and the specular adds (0x40, 0x40, 0x40); fog then
    // blends the sum towards the fog colour by the specular alpha 0x80.
    Stage(0, RasterStageState::ColorOp, 2);
    Stage(0, RasterStageState::ColorArg1, 0x10 | 3); // complement of the white factor: black
    State(RasterState::TextureFactor, 0xFFFFFFFFu);
    State(RasterState::SpecularEnable, 1);
    DrawScreenQuad(kColor, Argb(0x80, 0x40, 0x40, 0x40));
    EXPECT_TRUE(
        ColorNear(Pixel(10, 10), Mix(Argb(0xFF, 0x40, 0x40, 0x40), kFogColor, 0x80 / 255.0)));
}

TEST_F(GlFogTest, LinearVertexFogFromViewDepth) {
    // View depth = world z + 1; the projection keeps z / 4 inside the depth range.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1};
    device->SetTransform(RasterTransform::World, identity);
    device->SetTransform(RasterTransform::View, view);
    device->SetTransform(RasterTransform::Projection, projection);
    State(RasterState::FogVertexMode, 3);
    State(RasterState::FogStart, FloatBits(1.25f));
    State(RasterState::FogEnd, FloatBits(2.25f));
    struct DepthCase {
        float z;
        double factor; // (end - depth) / (end - start), clamped
    } cases[] = {{0.0f, 1.0}, {0.5f, 0.75}, {1.0f, 0.25}, {2.0f, 0.0}};
    for (const DepthCase& c : cases) {
        device->Clear(kRasterClearTarget | kRasterClearDepth, 0, 1.0f, 0);
        // Specular alpha 0 would fog everything if it were still the factor.
        DrawDepthQuad(c.z, 0);
        EXPECT_TRUE(ColorNear(Pixel(32, 32), Mix(kColor, kFogColor, c.factor))) << "z " << c.z;
    }
}

} // namespace gl_fog_test
