// The sky box on the null back end: what it loads and when, its texture choices, and where and
// how large it is drawn for each camera.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "formats/TgaWriter.h"
#include "render/SkyBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sky_box_test {

// Texture names in the order the hook received them. It is a global because the hook is a plain
// function with no way to reach the fixture, so SetUp clears it to keep one test's requests out of
// the next.
std::vector<std::string> g_Asked;
// Notes the name and hands back no texture. A null narrow string is stored as "", since building a
// std::string from a null pointer is undefined.
K_TextureHandle RecordAsked(const K_String& name, int) {
    g_Asked.push_back(name.GetNarrow() ? name.GetNarrow() : "");
    return nullptr;
}

class SkyBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        g_Asked.clear();
        K_TextureMgr::SetHooks(RecordAsked, nullptr, nullptr);
    }
    // The order matters: the sky is released while the rasterizer still runs, because the member's
    // own destructor comes only after Shutdown.
    void TearDown() override {
        K_TextureMgr::SetHooks(nullptr, nullptr, nullptr);
        sky.Release();
        Rasterizer::Shutdown();
    }
    SkyBox sky;
    testing_support::TempDir dir;
};

TEST_F(SkyBoxTest, TheFirstSwitchLoadsMaterialAndImageOnce) {
    // SetEnabled returns the previous state, hence 0, 1, 0. The second switch on must add no
    // request, so the list still holds one name.
    EXPECT_EQ(sky.SetEnabled(1), 0);
    EXPECT_EQ(sky.SetEnabled(0), 1);
    EXPECT_EQ(sky.SetEnabled(1), 0);
    EXPECT_EQ(g_Asked, std::vector<std::string>{"Sky.tga"});
    K_String name("SkyBoxMaterial");
    MaterialHandle handle = nullptr;
    ASSERT_EQ(MaterialCache::Find(name, handle), 1);
    const K_Material* pMaterial = MaterialCache::GetMaterial(handle);
    EXPECT_EQ(pMaterial->m_Diffuse.r, 1.0f);
    EXPECT_EQ(pMaterial->m_Diffuse.g, 1.0f);
    EXPECT_EQ(pMaterial->m_Diffuse.b, 1.0f);
}

TEST_F(SkyBoxTest, AFailedNameKeepsTheTextureAndAGoodOneReplacesIt) {
    sky.SetEnabled(1);
    TgaImage image;
    image.width = image.height = 1;
    image.bitsPerPixel = 32;
    image.rgba = {0x204080FFu};
    const std::vector<uint8_t> bytes = TgaWriter::Build(image);
    dir.WriteFile("dusk.tga", std::string(bytes.begin(), bytes.end()));
    K_String good;
    good.SetWide(dir.Engine("dusk").c_str()); // the extension is added
    ASSERT_EQ(sky.SetTextureByName(good), 1);
    K_TextureHandle dusk = sky.GetCurrentTexture();
    ASSERT_NE(dusk, nullptr);
    K_String missing;
    missing.SetWide(dir.Engine("nowhere").c_str());
    EXPECT_EQ(sky.SetTextureByName(missing), 0);
    EXPECT_EQ(sky.GetCurrentTexture(), dusk);
}

TEST_F(SkyBoxTest, TheBoxSurroundsTheEyeJustBeyondTheNearPlane) {
    Rasterizer::SetPerspective(nullptr, 1.0f, 1.6f, 8.0f, 200.0f);
    const K_Vector3 eye(30.0f, 40.0f, 50.0f);
    sky.DrawForGameCamera(eye); // off: nothing
    // The eye's x is 30, so a translation still at 0 shows that the disabled box never set the
    // world matrix.
    EXPECT_EQ(Rasterizer::GetWorldMatrix().m[3][0], 0.0f);
    sky.SetEnabled(1);
    // Cleared after the switch on, so the count covers the draw alone.
    GetNullRasterDevice()->ClearLog();
    sky.DrawForGameCamera(eye);
    EXPECT_EQ(GetNullRasterDevice()->Count(NullCall::Draw), 1u);
    const K_Matrix& world = Rasterizer::GetWorldMatrix();
    EXPECT_EQ(world.m[3][0], 30.0f);
    EXPECT_EQ(world.m[3][1], 40.0f);
    EXPECT_EQ(world.m[3][2], 50.0f);
    EXPECT_EQ(world.m[0][0], 1.0f);
    // The largest absolute coordinate is the box's half size around the eye. At 9 its faces clear
    // the near plane at 8, and its corners, 9 * sqrt(3) or about 15.6 away, stay well inside the
    // far plane at 200.
    float extent = 0.0f;
    for (const CubeMesh::Vertex& v : sky.GetBox().m_Vertices)
        extent =
            std::fmax(extent, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
    EXPECT_EQ(extent, 9.0f); // near 8 + 1
    // The script camera turns the box by acos of its forward axis's y: facing +x, a quarter.
    struct Case {
        K_Vector3 forward;
        float angle;
    };
    // The last forward has y = -2, outside the domain of acos; the expected half turn requires it
    // to be clamped to -1 instead of giving NaN.
    const Case cases[] = {{K_Vector3(0, 1, 0), 0.0f},
                          {K_Vector3(1, 0, 0), float(M_PI / 2)},
                          {K_Vector3(0, -2, 5), float(M_PI)}};
    for (const Case& c : cases) {
        sky.DrawForScriptCamera(eye, c.forward);
        const K_Matrix& m = Rasterizer::GetWorldMatrix();
        // Each draw must set a fresh rotation: added to the quarter turn before it, the last case
        // would give a cosine of 0, not -1. The sine is compared by size only, leaving the turn's
        // direction open.
        EXPECT_NEAR(m.m[0][0], std::cos(c.angle), 1e-6);
        EXPECT_NEAR(std::fabs(m.m[0][1]), std::fabs(std::sin(c.angle)), 1e-6);
        EXPECT_EQ(m.m[3][2], 50.0f);
    }
}

} // namespace sky_box_test
