// Status meters drawn offscreen through the OpenGL back end at 1024 x 768: a unit bar's black
// frame and its fill in the threshold colours, an orange fixed bar and the three-bar stack; the
// meters' own states over what an earlier pass left; the demo game's meter art and material.
// Read back pixel by pixel (images left as StatusMeters.png and DemoMeters.png).
#ifdef KAIDOMAR_HAVE_GL
#include "DemoGameFixture.h"
#include "GlTestSupport.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_BoundingBox.h"
#include "render/StatusMeters.h"
#include "world/GameGlobals.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace status_meters_gl_test {

class StatusMetersGlTest : public demo_game_fixture::DemoGameFixture {
protected:
    void SetUp() override {
        std::string reason;
        m_pDevice = StartGlRasterizer(14, &reason); // 1024 x 768
        KAIDOMAR_NEED_FIXTURE(m_pDevice, "no OpenGL 3.3 context: " << reason);
        status_meters_globals::BuildStatusMeters();
        m_Built = true;
    }
    void TearDown() override {
        if (m_Built) status_meters_globals::DestroyStatusMeters();
        m_Built = false;
        demo_game_fixture::StopGlRasterizer(m_pDevice);
        LeaveDemoGame();
    }
    // One frame on the grey background with what `draw` puts in it, read back.
    std::vector<uint32_t> Frame(const std::function<void()>& draw) {
        const K_Vector3 eye(16, 6, 30), target(16, 16, 0), up(0, 0, 1);
        Rasterizer::SetPerspective(nullptr, 1.2f, 1024.0f / 768.0f, 1.0f, 500.0f);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        const K_Color clear(0.2f, 0.2f, 0.2f, 1.0f);
        RasterizerFuncTable.Clear(3, &clear);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        draw();
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kW * kH);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kW), int32_t(kH)}, image.data()));
        return image;
    }
    static constexpr uint32_t kW = 1024, kH = 768;
    bool m_Built = false;
};

const uint32_t kHigh = gltest::ArgbFromUnit(1, 0.22, 0.64, 0.17);
const uint32_t kOrange = gltest::ArgbFromUnit(1, 1.0, 0.5, 0.0);
const uint32_t kBlack = 0xFF000000u, kGrey = 0xFF333333u;
// A bar's size at 1024 x 768 and its side border.
constexpr float kBarW = 51.2f, kBarH = 5.8368f, kBorderX = 1.1264f;

// The states as the meters left them.
struct RasterSlotsAfter {
    int lighting, zWrite, blend, test, specular, fog;
};

TEST_F(StatusMetersGlTest, BarsShowTheirFrameAndFillColours) {
    const uint32_t kW = 1024, kH = 768;
    const K_Vector3 eye(16, 6, 30), target(16, 16, 0), up(0, 0, 1);
    Rasterizer::SetPerspective(nullptr, 1.2f, 1024.0f / 768.0f, 1.0f, 500.0f);
    Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
    const K_Color clear(0.2f, 0.2f, 0.2f, 1.0f);
    RasterizerFuncTable.Clear(3, &clear);
    ASSERT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
    RasterizerFuncTable.SetLighting(0, 0);
    RasterizerFuncTable.SetZWrite(0);
    RasterizerFuncTable.SetAlphaBlend(1, 5, 6);
    gStatusMeters.BeginFrame();
    // Without a data file every value is at or above both thresholds: the high colour.
    const K_Vector3 points[3] = {K_Vector3(10, 16, 0), K_Vector3(16, 16, 0), K_Vector3(22, 16, 0)};
    gStatusMeters.DrawUnitBar(points[0], 1.0f, 0);
    gStatusMeters.DrawUnitBar(points[1], 0.5f, 1);
    gStatusMeters.DrawUnitBars(points[2], 1.0f, 1.0f, 1.0f, 0);
    gStatusMeters.Flush();
    RasterizerFuncTable.EndScene();
    std::vector<uint32_t> image(kW * kH);
    ASSERT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kW), int32_t(kH)}, image.data()));
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/StatusMeters.png", kW, kH,
                     image.data());
    const auto pixel = [&](float x, float y) { return image[size_t(y) * kW + size_t(x)]; };

    const float w = 51.2f, h = 5.8368f, bx = 1.1264f, gap = 1.536f;
    struct Bar {
        int point;
        float row; // bars below the first
        float fill;
        uint32_t colour;
    };
    const Bar bars[] = {
        {0, 0, 1.0f, gltest::ArgbFromUnit(1, 0.22, 0.64, 0.17)},
        {1, 0, 0.5f, gltest::ArgbFromUnit(1, 1.0, 0.5, 0.0)},
        {2, 0, 1.0f, gltest::ArgbFromUnit(1, 0.22, 0.64, 0.17)},
        {2, 1, 1.0f, gltest::ArgbFromUnit(1, 0.02, 0.53, 0.78)},
        {2, 2, 1.0f, gltest::ArgbFromUnit(1, 1.0, 1.0, 1.0)},
    };
    for (const Bar& b : bars) {
        int sx = 0, sy = 0;
        ASSERT_EQ(Rasterizer::WorldToScreen(&points[b.point], &sx, &sy), 1);
        const float left = float(sx) - w / 2.0f;
        const float top = float(sy) + 0.036f * 768.0f + b.row * (h + gap);
        const float middle = top + h / 2.0f;
        const float fillWidth = (w - 2.0f * bx) * b.fill;
        EXPECT_TRUE(gltest::ColorNear(pixel(left + bx + fillWidth * 0.5f, middle), b.colour, 3, false))
            << b.point << " " << b.row;
        // Pixel centres sit on whole coordinates, as on the device the meters were laid out for.
        EXPECT_TRUE(gltest::ColorNear(pixel(std::ceil(left), middle), 0xFF000000u, 3, false))
            << "frame " << b.point << " " << b.row;
        if (b.fill < 1.0f) {
            EXPECT_TRUE(gltest::ColorNear(pixel(left + w - bx - 3.0f, middle), 0xFF000000u, 3, false))
                << "the empty part shows the frame";
        }
    }
}

// A pass before the meters leaves its own states: a material whose stage shows the texture
// factor (magenta), fog in blue, the alpha test at 0.9, blending off, lighting and depth writes
// on. The meters, without a material of their own, still show their fixed colours, and every
// state comes back afterwards.
TEST_F(StatusMetersGlTest, MetersDrawInTheirOwnStatesWhateverAnEarlierPassLeft) {
    ASSERT_EQ(gStatusMeters.GetMaterial(), nullptr);
    K_Material leftover;
    leftover.m_StageMask = 1;
    leftover.m_Stages[0].wordA = 2 | 2 << 5 | 3 << 10; // colour and alpha: the texture factor
    leftover.m_Stages[0].wordB = 3;
    leftover.m_TextureFactor = K_Color(1.0f, 0.0f, 1.0f, 1.0f);
    const K_Vector3 at[2] = {K_Vector3(12, 16, 0), K_Vector3(20, 16, 0)};
    MeterOverlayStates saved{};
    RasterSlotsAfter after{};
    const std::vector<uint32_t> image = Frame([&] {
        RasterizerSlots& table = RasterizerFuncTable;
        table.ApplyMaterial(&leftover);
        const K_Color blue(0.0f, 0.0f, 1.0f, 1.0f);
        table.SetFogColor(&blue);
        table.SetFogEnable(1);
        table.SetSpecular(1);
        table.SetAlphaTest(1, 0.9f);
        table.SetAlphaBlend(0, 5, 6);
        table.SetLighting(1, 0);
        table.SetZWrite(1);
        saved = gStatusMeters.BeginOverlay();
        gStatusMeters.BeginFrame();
        gStatusMeters.DrawUnitBar(at[0], 1.0f, 0);
        gStatusMeters.DrawUnitBar(at[1], 0.5f, 1);
        gStatusMeters.Flush();
        gStatusMeters.EndOverlay(saved);
        after = {table.GetLighting(), table.GetZWrite(), table.GetAlphaBlend(), table.GetAlphaTest(),
                 table.GetSpecular(), table.SetFogEnable(0)};
    });
    const auto pixel = [&](float x, float y) { return image[size_t(y) * kW + size_t(x)]; };
    const uint32_t colours[2] = {kHigh, kOrange};
    const float fills[2] = {1.0f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        int sx = 0, sy = 0;
        ASSERT_EQ(Rasterizer::WorldToScreen(&at[i], &sx, &sy), 1);
        const float left = float(sx) - kBarW / 2.0f, middle = float(sy) + 0.036f * 768.0f + kBarH / 2.0f;
        const float fill = (kBarW - 2.0f * kBorderX) * fills[i];
        EXPECT_TRUE(gltest::ColorNear(pixel(left + kBorderX + fill * 0.5f, middle), colours[i], 3, false)) << i;
        EXPECT_TRUE(gltest::ColorNear(pixel(std::ceil(left), middle), kBlack, 3, false)) << "frame " << i;
    }
    EXPECT_EQ(saved.m_Lighting, 1);
    EXPECT_EQ(saved.m_AlphaBlend, 0);
    EXPECT_EQ(after.lighting, 1);
    EXPECT_EQ(after.zWrite, 1);
    EXPECT_EQ(after.blend, 0);
    EXPECT_EQ(after.test, 1);
    EXPECT_EQ(after.specular, 1);
    EXPECT_EQ(after.fog, 1);
}

// The demo game's art: one sheet for every piece, the material "MeterGraphic_Material" from the
// Models folder carrying the small meter's texture. A bar's frame stays black, its fill is the
// bar's colour shaded by the art's body (0xE0 of it), a Lotus selection corner shows the art's
// light blue and a group digit its white glyph on a dark outline.
TEST_F(StatusMetersGlTest, TheDemoArtFramesShadesAndMarksTheMeters) {
    ASSERT_NO_FATAL_FAILURE(EnterDemoGame());
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(m_Game.Engine("interface/Interface.V2E").c_str(), 1, 0);
    ASSERT_NE(pInterface, nullptr);
    EXPECT_EQ(gStatusMeters.Load(), 1);
    K_Material* pMaterial = gStatusMeters.GetMaterial();
    ASSERT_NE(pMaterial, nullptr);
    EXPECT_TRUE(pMaterial->m_Name.IsEqual(K_String("MeterGraphic_Material.mat")));
    const UvAnimDesc* pSmall = gStatusMeters.GetArt(StatusMeters::kSmallMeter);
    ASSERT_NE(pSmall, nullptr);
    EXPECT_NE(pSmall->m_Texture, nullptr);
    EXPECT_EQ(pMaterial->GetStageTexture(0), pSmall->m_Texture);
    for (int i = 0; i < StatusMeters::kArtCount; ++i) {
        ASSERT_NE(gStatusMeters.GetArt(i), nullptr) << i;
        EXPECT_EQ(gStatusMeters.GetArt(i)->m_Texture, pSmall->m_Texture) << "one sheet: art " << i;
    }
    for (int i = 0; i < StatusMeters::kDigitCount; ++i) {
        ASSERT_NE(gStatusMeters.GetDigit(i), nullptr) << i;
        EXPECT_EQ(gStatusMeters.GetDigit(i)->m_Texture, pSmall->m_Texture) << "one sheet: digit " << i;
    }

    const K_Vector3 at(16, 16, 0);
    K_BoundingBox box;
    box.m_Centre.Set(16, 10, 0);
    box.m_HalfExtents.Set(3, 3, 3);
    MeterRect bar{};
    const float left = 300, top = 500, right = 420, bottom = 600;
    const std::vector<uint32_t> image = Frame([&] {
        const MeterOverlayStates saved = gStatusMeters.BeginOverlay();
        gStatusMeters.SetLocalClan(2);
        gStatusMeters.BeginFrame();
        gStatusMeters.DrawUnitBar(at, 0.5f, 0);
        ASSERT_EQ(gStatusMeters.DrawBuildingBar(box, 1.0f, &bar), 1);
        gStatusMeters.DrawSelectionCorners(left, top, right, bottom);
        gStatusMeters.DrawGroupDigit(600, 500, 0); // group 0 shows "1"
        gStatusMeters.Flush();
        gStatusMeters.EndOverlay(saved);
    });
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/DemoMeters.png", kW, kH, image.data());
    gStatusMeters.Release();
    K_ArchiveRegistry::Release(pInterface);
    LeaveDemoGame();

    const auto pixel = [&](float x, float y) { return image[size_t(y) * kW + size_t(x)]; };
    const auto shaded = [](double r, double g, double b) {
        const double body = 0xE0 / 255.0;
        return gltest::ArgbFromUnit(1, r * body, g * body, b * body);
    };
    int sx = 0, sy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&at, &sx, &sy), 1);
    const float barLeft = float(sx) - kBarW / 2.0f, middle = float(sy) + 0.036f * 768.0f + kBarH / 2.0f;
    const float fill = (kBarW - 2.0f * kBorderX) * 0.5f;
    EXPECT_TRUE(gltest::ColorNear(pixel(barLeft + kBorderX + fill * 0.5f, middle), shaded(0.22, 0.64, 0.17), 3, false));
    EXPECT_TRUE(gltest::ColorNear(pixel(barLeft + kBarW - kBorderX - 3.0f, middle), kBlack, 3, false));
    EXPECT_TRUE(gltest::ColorNear(pixel(std::ceil(barLeft), middle), kBlack, 3, false)) << "the frame's edge";
    EXPECT_TRUE(gltest::ColorNear(pixel(std::ceil(barLeft) - 2, middle), kGrey, 3, false)) << "left of the bar";
    // The building's bar: 256 wide, its fill the high colour shaded the same way.
    const float buildingMiddle = bar.m_Top + kBarH / 2.0f;
    EXPECT_TRUE(gltest::ColorNear(pixel((bar.m_Left + bar.m_Right) / 2.0f, buildingMiddle),
                                  shaded(0.22, 0.64, 0.17), 3, false));
    // The corners' band: the L art's colour along the rectangle's edges, nothing in its middle.
    const uint32_t lotus = 0xFF80C8F8u;
    EXPECT_TRUE(gltest::ColorNear(pixel(left + 1, top + 1), lotus, 3, false)) << "top left";
    EXPECT_TRUE(gltest::ColorNear(pixel(right - 2, top + 1), lotus, 3, false)) << "top right";
    EXPECT_TRUE(gltest::ColorNear(pixel(left + 1, bottom - 2), lotus, 3, false)) << "bottom left";
    EXPECT_TRUE(gltest::ColorNear(pixel(right - 2, bottom - 2), lotus, 3, false)) << "bottom right";
    EXPECT_TRUE(gltest::ColorNear(pixel((left + right) / 2, (top + bottom) / 2), kGrey, 3, false));
    // The digit "1": its stem white down the middle of the 12.3 x 13.8 quad, and the grey ground
    // at the quad's top right, where the art is clear.
    EXPECT_TRUE(gltest::ColorNear(pixel(606, 493), 0xFFFFFFFFu, 12, false)) << "the stem";
    EXPECT_TRUE(gltest::ColorNear(pixel(611, 489), kGrey, 3, false)) << "clear art";
}

} // namespace status_meters_gl_test
#endif
