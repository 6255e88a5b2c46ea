// Status meters drawn offscreen through the OpenGL back end at 1024 x 768: a unit bar's black
// frame and its fill in the threshold colours, an orange fixed bar and the three-bar stack,
// read back pixel by pixel (one image left as StatusMeters.png).
#ifdef KAIDOMAR_HAVE_GL
#include "GlTestSupport.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/StatusMeters.h"
#include "world/GameGlobals.h"

#include <cmath>
#include <string>
#include <vector>

namespace status_meters_gl_test {

class StatusMetersGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        m_pDevice = CreateGlRasterDevice();
        SetRasterDevice(m_pDevice);
        DisplayModeSettings settings;
        settings.resolutionIndex = 14; // 1024 x 768
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            const std::string reason = GetGlRasterDeviceError(m_pDevice);
            TearDown();
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        status_meters_globals::BuildStatusMeters();
        m_Built = true;
    }
    void TearDown() override {
        if (m_Built) status_meters_globals::DestroyStatusMeters();
        m_Built = false;
        if (m_pDevice) {
            ResetRasterizerForTest();
            DestroyGlRasterDevice(m_pDevice);
            m_pDevice = nullptr;
        }
    }
    RasterDevice* m_pDevice = nullptr;
    bool m_Built = false;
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

} // namespace status_meters_gl_test
#endif
