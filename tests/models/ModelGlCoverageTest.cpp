// The walking figure mid-stride drawn offscreen through the OpenGL back end: every pixel well
// inside one of its projected (skinned) triangles is drawn and every pixel well away from all of
// them keeps the clear colour. The image is written as ModelFigure.png for people to look at.
#include "../rasterizer_gl/GlTestSupport.h"

#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/ModelDemo.h"
#include "models/ModelInstance.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstdio>

namespace model_gl_coverage_test {

// Compares what the OpenGL device drew with where the same triangles should fall by calculation.
// The figure is posed at 300 ms, drawn and read back, and then its skinned vertices go through
// WorldToScreen while the drawing camera is still set. Image and corners outlive the models and
// the device, and the pixel check at the end works on them alone. A pixel closer than kMargin to
// the figure's edge is judged neither way.
constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
constexpr uint32_t kClear = 0xFF0000FFu;
constexpr double kMargin = 1.25; // pixels: the projection below is rounded to whole pixels

struct Point {
    double x, y;
};

// Signed distance of p from the edge a-b, positive on the side of c.
double EdgeDistance(Point a, Point b, Point c, Point p) {
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double length = std::sqrt(ex * ex + ey * ey);
    // Two corners can round to the same pixel. The huge negative distance then wins the minimum
    // over the three edges, so such a triangle holds no pixel.
    if (length == 0.0) return -1e9;
    // The sign shows on which side of a-b the third corner lies, so the winding does not matter.
    // With a (0,0), b (4,0), c (0,3), side is 12 and point (1,1) gets 4 / 4 = 1, one pixel inside.
    const double side = ex * (c.y - a.y) - ey * (c.x - a.x);
    const double d = (ex * (p.y - a.y) - ey * (p.x - a.x)) / length;
    return side >= 0.0 ? d : -d;
}

TEST(ModelGlCoverage, TheFigureCoversItsProjectedTriangles) {
    ResetRasterizerForTest();
    RasterDevice* device = CreateGlRasterDevice();
    SetRasterDevice(device);
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    const int started = Rasterizer::Init(1, &settings, nullptr);
    if (started != 0) {
        // The text is copied before the device it is asked from is destroyed.
        const std::string reason = GetGlRasterDeviceError(device);
        ResetRasterizerForTest();
        DestroyGlRasterDevice(device);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }
    // Both live outside the block below, so the models and their files are gone before the
    // rasterizer is reset and the device destroyed, while the results remain.
    std::vector<uint32_t> image(kWidth * kHeight);
    std::vector<std::array<Point, 3>> triangles;
    {
        testing_support::TempDir dir;
        for (const ModelDemoFile& file : BuildModelDemo())
            dir.WriteFile(file.name, std::string(file.bytes.begin(), file.bytes.end()));
        K_String folder;
        folder.SetWide(dir.Engine().c_str());
        K_Random first, second;
        ModelSystem system;
        ASSERT_EQ(1, system.Init(&first, &second, folder, 0));
        ModelInstance walker;
        ModelInitParams params;
        params.pModelSystem = &system;
        params.name = folder + "\\walker.mdf";
        params.level = 0;
        ASSERT_EQ(1, walker.Init(params));
        walker.PlayAnimation(kDemoWalk, 0, 0, 0);
        walker.UpdateAnimation(300, 0, 0, -1);
        // Brings the frame side to the same 300 ms as the logic turn, so the vertices read later
        // are those of the drawn pose.
        walker.Update(300, K_Matrix());
        walker.SetAllChildModels(0, 0); // the sword stays out of the picture

        K_Matrix out;
        const K_Vector3 eye(0.6f, -2.0f, 0.9f), target(0.6f, 0.0f, 0.9f), up(0, 0, 1);
        ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
        // The ratio 1.6 is 320 / 200.
        ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.0f, 1.6f, 0.5f, 50.0f));
        const K_Color clear(kClear);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        walker.Draw(K_Matrix());
        ASSERT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));

        auto* pMesh = const_cast<MeshAnimInstance*>(walker.GetMeshInstance());
        const ModelVertex* vertices = pMesh->GetVertices();
        const std::vector<uint16_t>& indices = pMesh->GetMesh()->m_Indices;
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            std::array<Point, 3> corners;
            for (int k = 0; k < 3; ++k) {
                const ModelVertex& v = vertices[indices[t + size_t(k)]];
                const K_Vector3 p(v.x, v.y, v.z);
                int x = 0, y = 0;
                ASSERT_EQ(1, Rasterizer::WorldToScreen(&p, &x, &y));
                corners[size_t(k)] = {double(x), double(y)};
            }
            triangles.push_back(corners);
        }
    }
    ResetRasterizerForTest();
    DestroyGlRasterDevice(device);

    ASSERT_TRUE(gltest::WritePng("ModelFigure.png", kWidth, kHeight, image.data()));
    std::printf("figure image: ModelFigure.png (%u x %u)\n", kWidth, kHeight);
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Point p = {x + 0.5, y + 0.5};
            double best = -1e9; // the deepest any triangle holds the pixel
            for (const auto& c : triangles) {
                // Inside means on the inner side of all three edges, so the smallest distance
                // counts. The largest over all triangles then lets one triangle hold the pixel by
                // itself.
                const double d = std::min({EdgeDistance(c[0], c[1], c[2], p),
                                           EdgeDistance(c[1], c[2], c[0], p),
                                           EdgeDistance(c[2], c[0], c[1], p)});
                best = std::max(best, d);
            }
            // Only the low 24 bits are compared, so the alpha the device leaves in the buffer does
            // not matter.
            const bool drawn = (image[y * kWidth + x] & 0xFFFFFF) != (kClear & 0xFFFFFF);
            if (best >= kMargin) {
                ++inside;
                EXPECT_TRUE(drawn) << "pixel " << x << ", " << y << " lies inside the figure";
            } else if (best <= -kMargin) {
                ++outside;
                EXPECT_FALSE(drawn) << "pixel " << x << ", " << y << " lies outside the figure";
            }
        }
    std::printf("inside %d outside %d\n", inside, outside);
    // Guards against passing with nothing judged, such as a figure out of view. Outside must be
    // more than 32000 of the 64000 pixels.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, int(kWidth * kHeight) / 2);
}

} // namespace model_gl_coverage_test
