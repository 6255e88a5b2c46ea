// Per-vertex lighting as the old device computed it, in view space: point, spot and directional
// lights with range and attenuation, the material colour sources, and no lighting at all for
// pre-transformed vertices. Every scene keeps the lighting equal at the four corners of a quad
// facing the camera, so the interpolated colour is the per-vertex result itself.
#include "GlTestSupport.h"

#include <cmath>
#include <functional>

using namespace gltest;

namespace gl_lighting_test {

constexpr double kPi = 3.14159265358979323846;

// Alpha defaults to 1 for material colours. The lights below pass 0 instead, so that only the
// material's alpha is meant to reach the lit result.
RasterColorValue Rgb(float r, float g, float b, float a = 1.0f) {
    return {r, g, b, a};
}

// Base light for every lit scene. Each test takes a fresh copy and changes only the fields it is
// about, so the untouched fields stay neutral: constant attenuation 1 divides by 1, and range 10
// reaches well past the corners at sqrt(3), about 1.73.
RasterLight PointLight() {
    RasterLight light{};
    light.type = 1;
    light.diffuse = Rgb(1, 1, 1, 0);
    // In front of the quad's centre: each corner (+-1, +-1, 0.5) is sqrt(3) away and sees the
    // light at cos = 1 / sqrt(3) from its normal.
    light.position[2] = -0.5f;
    // A point light has no use for a direction; it is set here for the tests that turn this light
    // into a spot (type 2) or a directional light (type 3), both then shining along +z onto the
    // quad.
    light.direction[2] = 1.0f;
    light.range = 10.0f;
    light.falloff = 1.0f;
    light.attenuation0 = 1.0f;
    return light;
}

// SetUp leaves lighting on, global ambient black and a material with only a diffuse colour, so a
// lit pixel is that diffuse colour times the light's factor. A test then sets and enables light 0,
// draws one of the quads and compares the centre pixel with Scaled() or an explicit colour.
class GlLightingTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the lines below would still run on the device.
        if (IsSkipped()) return;
        SetIdentityTransforms();
        State(RasterState::Lighting, 1);
        State(RasterState::Ambient, 0);
        material = {};
        material.diffuse = Rgb(0.9f, 0.6f, 0.3f);
        device->SetMaterial(material);
    }

    // A quad over the whole target at depth 0.5, normal towards the camera.
    void DrawLitQuad(uint32_t diffuse = Argb(0xFF, 0x33, 0x66, 0x99),
                     uint32_t specular = Argb(0xFF, 0xCC, 0x99, 0x66)) {
        const SceneVertex v[4] = {
            {-1, 1, 0.5f, 0, 0, -1, diffuse, specular, 0, 0},
            {1, 1, 0.5f, 0, 0, -1, diffuse, specular, 1, 0},
            {-1, -1, 0.5f, 0, 0, -1, diffuse, specular, 0, 1},
            {1, -1, 0.5f, 0, 0, -1, diffuse, specular, 1, 1},
        };
        // A failing ASSERT only leaves this helper, which must return void for it; the calling
        // test still goes on to its pixel check.
        ASSERT_EQ(device->Draw(RasterPrimitive::TriangleStrip, kSceneFvf, v, 4), kRasterOk);
    }
    // The same quad in the vertex format without colours, so a lit result can only come from the
    // material and the lights.
    void DrawModelQuad() {
        const ModelVertex v[4] = {
            {-1, 1, 0.5f, 0, 0, -1, 0, 0},
            {1, 1, 0.5f, 0, 0, -1, 1, 0},
            {-1, -1, 0.5f, 0, 0, -1, 0, 1},
            {1, -1, 0.5f, 0, 0, -1, 1, 1},
        };
        ASSERT_EQ(device->Draw(RasterPrimitive::TriangleStrip, kModelFvf, v, 4), kRasterOk);
    }
    uint32_t Centre() { return Pixel(kWidth / 2, kHeight / 2); }
    // Expected colour for a diffuse factor s: with s = 0.5 the material (0.9, 0.6, 0.3) gives
    // (0.45, 0.3, 0.15). Alpha stays 1 because the factor does not scale it.
    uint32_t Scaled(double s) {
        return ArgbFromUnit(1.0, material.diffuse.r * s, material.diffuse.g * s,
                            material.diffuse.b * s);
    }

    // Scaled() reads this member, not the device, so a test that changes its diffuse must also
    // pass it to SetMaterial or the expected colour no longer matches the drawn one.
    RasterMaterial material{};
};

TEST_F(GlLightingTest, PointAndSpotLightsWithRangeAndAttenuation) {
    const double cosine = 1.0 / std::sqrt(3.0);
    // Each case edits a fresh PointLight(), so no change leaks into the next case. The scale is
    // the corner's cosine (about 0.577) times attenuation and cone factor.
    struct LightCase {
        const char* name;
        std::function<void(RasterLight&)> change;
        double scale; // of the material's diffuse colour
    } cases[] = {
        {"point, attenuation 1 / d",
         [](RasterLight& l) {
             // The constant term must go to 0 to leave d alone as the divisor: 0.577 / 1.732 =
             // 1/3.
             l.attenuation0 = 0;
             l.attenuation1 = 1;
         },
         cosine / std::sqrt(3.0)},
        {"point, attenuation 1 / d^2",
         [](RasterLight& l) {
             // With only the quadratic term the divisor is d * d = 3, giving about 0.192.
             l.attenuation0 = 0;
             l.attenuation2 = 1;
         },
         cosine / 3.0},
        {"point, constant attenuation 2", [](RasterLight& l) { l.attenuation0 = 2; }, cosine / 2.0},
        {"point, range just past the corners", [](RasterLight& l) { l.range = 1.8f; }, cosine},
        {"point, range short of the corners", [](RasterLight& l) { l.range = 1.7f; }, 0.0},
        {"spot, corners inside the inner cone",
         [](RasterLight& l) {
             l.type = 2;
             // theta and phi are full cone angles, so half of each counts: 60 and 75 degrees here.
             // The corners lie acos(0.577), about 54.7 degrees, off the axis and get the full
             // light.
             l.theta = float(kPi * 2 / 3);
             l.phi = float(kPi * 5 / 6);
         },
         cosine},
        {"spot, corners between the cones",
         [](RasterLight& l) {
             l.type = 2;
             // Half angles 45 and 75 put the corners between the cones. With falloff 1 the blend
             // is linear in the cosine: (0.577 - 0.259) / (0.707 - 0.259) is about 0.71, and times
             // the cosine about 0.41.
             l.theta = float(kPi / 2);
             l.phi = float(kPi * 5 / 6);
         },
         // (cos a - cos 75) / (cos 45 - cos 75), a being the corners' angle off the axis.
         cosine * (cosine - std::cos(kPi * 5 / 12)) / (std::cos(kPi / 4) - std::cos(kPi * 5 / 12))},
        {"spot, corners outside the outer cone",
         [](RasterLight& l) {
             l.type = 2;
             l.theta = float(kPi / 4);
             // The outer half angle is 50 degrees, just short of the corners' 54.7.
             l.phi = float(kPi * 5 / 9);
         },
         0.0},
        {"directional, straight on",
         [](RasterLight& l) {
             l.type = 3;
             // Range 0 would cut off a point light; a directional one must ignore it and still
             // give the full colour.
             l.range = 0;
         },
         1.0},
        {"directional, 45 degrees",
         [](RasterLight& l) {
             l.type = 3;
             // The vector has length sqrt(2), so the expected 0.707 also needs it normalised; the
             // raw dot product with the normal would give 1.
             l.direction[1] = 1.0f; // (0, 1, 1): falls at 45 degrees onto the quad
         },
         std::sqrt(0.5)},
        {"directional, from behind",
         [](RasterLight& l) {
             l.type = 3;
             // The light now travels the way the normal points; the negative cosine must clamp to
             // 0.
             l.direction[2] = -1.0f;
         },
         0.0},
    };
    for (const LightCase& c : cases) {
        RasterLight light = PointLight();
        c.change(light);
        device->SetLight(0, light);
        device->EnableLight(0, 1);
        // Wipes the previous case's quad, so a draw that leaves no pixels cannot pass on old ones.
        device->Clear(kRasterClearTarget | kRasterClearDepth, 0, 1.0f, 0);
        DrawModelQuad();
        EXPECT_TRUE(ColorNear(Centre(), Scaled(c.scale))) << c.name;
    }
}

TEST_F(GlLightingTest, LightsAreGivenInWorldSpaceAndLitInViewSpace) {
    // The camera moved 2 units back (view translation +2 in z) and the quad with it: the light,
    // given in world space, must move into view space by the same matrix.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1};
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -2, 1};
    device->SetTransform(RasterTransform::View, view);
    device->SetTransform(RasterTransform::World, world);
    RasterLight light = PointLight();
    // The view matrix brings the light to z -0.5 and the quad to 0.5, the usual sqrt(3) distance,
    // so the factor is 0.577 / 1.732 = 1/3. A light left in world space would be sqrt(11) away and
    // give 3/11 instead.
    light.position[2] = -2.5f; // world space: 0.5 in front of the quad at world z -1.5
    light.attenuation0 = 0;
    light.attenuation1 = 1;
    device->SetLight(0, light);
    device->EnableLight(0, 1);
    DrawModelQuad();
    EXPECT_TRUE(ColorNear(Centre(), Scaled(1.0 / 3.0)));
}

TEST_F(GlLightingTest, MaterialColourSourcesPerProperty) {
    // Vertex colour 1 (diffuse) V1 and colour 2 (specular) V2 of the quad.
    const double v1[3] = {0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0};
    const double v2[3] = {0xCC / 255.0, 0x99 / 255.0, 0x66 / 255.0};
    const double md[3] = {0.9, 0.6, 0.3};
    const double ma[3] = {1.0, 0.5, 0.25};
    const double me[3] = {0.1, 0.2, 0.3};
    const double g = 0x80 / 255.0; // global ambient grey
    auto colour = [](const double c[3], double s) {
        return ArgbFromUnit(1.0, c[0] * s, c[1] * s, c[2] * s);
    };
    // In each case only one term of the lighting sum is non-zero: the light is on for diffuse
    // only, the ambient is set for ambient only.
    struct SourceCase {
        const char* name;
        RasterState state;
        uint32_t source;
        int light; // 1 white directional light straight on, 0 none
        uint32_t ambient;
        uint32_t expected;
    } cases[] = {
        {"diffuse from the material", RasterState::DiffuseMaterialSource, 0, 1, 0, colour(md, 1)},
        {"diffuse from colour 1", RasterState::DiffuseMaterialSource, 1, 1, 0, colour(v1, 1)},
        {"diffuse from colour 2", RasterState::DiffuseMaterialSource, 2, 1, 0, colour(v2, 1)},
        {"ambient from the material", RasterState::AmbientMaterialSource, 0, 0, 0xFF808080u,
         colour(ma, g)},
        {"ambient from colour 1", RasterState::AmbientMaterialSource, 1, 0, 0xFF808080u,
         colour(v1, g)},
        {"ambient from colour 2", RasterState::AmbientMaterialSource, 2, 0, 0xFF808080u,
         colour(v2, g)},
        {"emissive from the material", RasterState::EmissiveMaterialSource, 0, 0, 0, colour(me, 1)},
        {"emissive from colour 2", RasterState::EmissiveMaterialSource, 2, 0, 0, colour(v2, 1)},
    };
    for (const SourceCase& c : cases) {
        // Render states outlast a loop pass, so all four sources go back to the material before
        // the one under test is chosen.
        State(RasterState::DiffuseMaterialSource, 0);
        State(RasterState::AmbientMaterialSource, 0);
        State(RasterState::SpecularMaterialSource, 0);
        State(RasterState::EmissiveMaterialSource, 0);
        State(c.state, c.source);
        State(RasterState::Ambient, c.ambient);
        RasterMaterial m{};
        m.diffuse = Rgb(0.9f, 0.6f, 0.3f);
        m.ambient = Rgb(1.0f, 0.5f, 0.25f);
        // Emissive is added whatever the light does, so a non-zero value in the other cases would
        // shift their expected colours. It stays set for the colour 2 case, where using the
        // material by mistake would show.
        if (c.state == RasterState::EmissiveMaterialSource)
            m.emissive = Rgb(0.1f, 0.2f, 0.3f, 0.0f);
        device->SetMaterial(m);
        RasterLight light = PointLight();
        light.type = 3;
        device->SetLight(0, light);
        device->EnableLight(0, c.light);
        device->Clear(kRasterClearTarget | kRasterClearDepth, 0, 1.0f, 0);
        DrawLitQuad();
        EXPECT_TRUE(ColorNear(Centre(), c.expected, 2, false)) << c.name;
    }
}

TEST_F(GlLightingTest, SpecularFromItsSourceIsAddedAfterTheStages) {
    RasterLight light = PointLight();
    light.type = 3;
    // Black diffuse light and black ambient leave the stages with black, so the pixel is the
    // specular colour alone.
    light.diffuse = Rgb(0, 0, 0, 0);
    light.specular = Rgb(1, 1, 1, 0);
    device->SetLight(0, light);
    device->EnableLight(0, 1);
    material.specular = Rgb(0.25f, 0.5f, 0.75f);
    device->SetMaterial(material);
    State(RasterState::SpecularEnable, 1);
    State(RasterState::SpecularMaterialSource, 2);
    DrawLitQuad();
    EXPECT_TRUE(ColorNear(Centre(), Argb(0xFF, 0xCC, 0x99, 0x66), 2, false)) << "colour 2";
    State(RasterState::SpecularMaterialSource, 0);
    DrawLitQuad();
    EXPECT_TRUE(ColorNear(Centre(), ArgbFromUnit(1, 0.25, 0.5, 0.75), 2, false)) << "material";
    State(RasterState::SpecularEnable, 0);
    DrawLitQuad();
    EXPECT_TRUE(ColorNear(Centre(), Argb(0xFF, 0, 0, 0), 2, false)) << "specular off";
}

TEST_F(GlLightingTest, MissingVertexColoursAndColourVertexOffUseTheMaterial) {
    RasterLight light = PointLight();
    light.type = 3;
    device->SetLight(0, light);
    device->EnableLight(0, 1);
    // Colour 1 stays the chosen source for all three draws; only the vertex format and then
    // ColorVertex decide whether it is used.
    State(RasterState::DiffuseMaterialSource, 1);
    DrawModelQuad(); // the vertices have no colour 1
    EXPECT_TRUE(ColorNear(Centre(), Scaled(1.0))) << "vertex without colour 1";
    State(RasterState::ColorVertex, 0);
    DrawLitQuad();
    EXPECT_TRUE(ColorNear(Centre(), Scaled(1.0))) << "colour vertex off";
    State(RasterState::ColorVertex, 1);
    DrawLitQuad();
    EXPECT_TRUE(ColorNear(Centre(), Argb(0xFF, 0x33, 0x66, 0x99))) << "colour vertex on";
}

TEST_F(GlLightingTest, PreTransformedVerticesAreNotLit) {
    RasterLight light = PointLight();
    light.type = 3;
    // With no diffuse light a lit quad would lose its diffuse term, so getting the vertex colour
    // back unchanged shows that lighting was bypassed.
    light.diffuse = Rgb(0, 0, 0, 0);
    device->SetLight(0, light);
    device->EnableLight(0, 1);
    State(RasterState::Ambient, 0xFF404040u);
    DrawScreenQuad(Argb(0xFF, 0x12, 0x34, 0x56));
    EXPECT_TRUE(ColorNear(Centre(), Argb(0xFF, 0x12, 0x34, 0x56)));
}

TEST_F(GlLightingTest, UnlitVerticesKeepTheirColours) {
    State(RasterState::Lighting, 0);
    // An alpha other than 0xFF shows that the vertex alpha passes through as well.
    DrawLitQuad(Argb(0x80, 0x11, 0x22, 0x33));
    EXPECT_TRUE(ColorNear(Centre(), Argb(0x80, 0x11, 0x22, 0x33)));
    DrawModelQuad(); // no colour: white
    EXPECT_TRUE(ColorNear(Centre(), Argb(0xFF, 0xFF, 0xFF, 0xFF)));
}

} // namespace gl_lighting_test
