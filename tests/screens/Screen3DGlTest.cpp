// The 3-D controls drawn offscreen on Mesa: the demo block as a model control and a model
// button, and a 3-D label, loaded from a layout through the interface model system and drawn by
// the screen's 3-D pass, with pixels read back at the points the camera projects them to. The
// picture is written as Controls3D.png for people to look at.
#include "../rasterizer_gl/GlTestSupport.h"
#include "ControlFixture.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/LayoutWriter.h"
#include "formats/ModelDemo.h"
#include "rasterizer/RasterizerTestReset.h"
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenLabel3D.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenModel.h"
#include "screens/ScreenModelButton.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <string>

namespace screen3d_gl_test {

// Both sizes must match what resolution index 1 gives, because they size the read-back rectangle,
// the image buffer and the projection arithmetic.
constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
// Read-back pixels are compared with this value as whole 32-bit words, so it has to be in the same
// packed order as K_Color.
constexpr uint32_t kClear = 0xFF0000FFu;

// Builds the text of the fields that every control record starts with; the caller appends the
// fields of its own control type straight after it, in file order. Coordinates come in as strings
// and go into the source unchanged. The two fields before the id are the width and height, left at
// 0 here because these controls are placed by a world position.
std::string Base(const char* name, const char* x, const char* y, const char* z, int id) {
    return std::string("record\ns \"") + name + "\"\nf " + x + "\nf " + y + "\nf " + z +
           "\nf 1\nf 0\nf 0\nf 0\nf 0\nf 0\nu " + std::to_string(id) +
           "\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni -1\nu 1\nL 0\n";
}

// Runs the whole path from layout source to pixels: device, interface folder, camera, screen, two
// updates, then a read-back. The pixel checks come after everything is torn down, so they use only
// the copied image and the saved world positions.
TEST(Screen3DGl, ModelsAndLabelDrawWhereTheCameraPutsThem) {
    ResetRasterizerForTest();
    RasterDevice* device = CreateGlRasterDevice();
    SetRasterDevice(device);
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    if (Rasterizer::Init(1, &settings, nullptr) != 0) {
        // The reason is copied into a string before the device that reported it is destroyed.
        const std::string reason = GetGlRasterDeviceError(device);
        ResetRasterizerForTest();
        DestroyGlRasterDevice(device);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }
    // Declared outside the block below so that the pixels outlive the screen, the interface and
    // the device.
    std::vector<uint32_t> image(kWidth * kHeight);
    K_Vector3 points[3]; // the model's, the button's and the label's world positions
    {
        // The temporary folder has to exist for as long as the screen does: the block's files, the
        // font and the layout path all refer to it.
        testing_support::TempDir dir;
        for (const ModelDemoFile& file : BuildModelDemo())
            dir.WriteFile(file.name, std::string(file.bytes.begin(), file.bytes.end()));
        const std::vector<uint8_t> font = FontWriter::Build(control_fixture::FixtureSet());
        dir.WriteFile("Fixture.kfr", std::string(font.begin(), font.end()));
        K_String folder;
        folder.SetWide(dir.Engine().c_str());
        ASSERT_TRUE(InitUi(folder));
        K_Matrix out;
        const K_Vector3 eye(0, -10, 0), target(0, 0, 0), up(0, 0, 1);
        // The eye is ten units back on y, so a control at y = 10 has a view depth of 20. The
        // aspect of 1.6 is 320 / 200, which lets one focal length serve both axes in the checks
        // below.
        ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
        ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.2f, 1.6f, 0.5f, 100.0f));
        // Three lists with one record each: the model (id 1), the label (id 2) and the button (id
        // 3). The f 0, f 0.5, f 0 in the button's record is the offset it takes when pressed,
        // which the position check further down relies on.
        const std::string source =
            "version 2\nlist 11\n" + Base("Block", "-2.5", "10", "-1", 1) +
            "f 1\nf 1\nf 1\nu 1\ns \"block.mdf\"\n" +
            "list 12\n" + Base("Caption", "0", "10", "2", 2) +
            "u 0\nf 0.8\nf 0.05\nc 0xFF00FF00\nu 1\nf 1\nf 0.3\nu 1\ni 0\ni 0\nf 0\nf 0\nf 0\nu 1\n"
            "s \"\"\ns \"\"\ns \"Fixture.kfr\"\n" +
            "list 13\n" + Base("Press", "2.5", "10", "-1", 3) +
            "f 1\nf 1\nf 1\nu 1\ns \"block.mdf\"\nu 1\nf 0\nf 0.5\nf 0\nu 1\nu 0\n";
        LayoutFile file;
        std::string error;
        ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
        K_String path;
        path.SetWide(dir.Engine("Menu.ksr").c_str());
        {
            K_Screen screen;
            ASSERT_EQ(screen.Load(file, path), 1);
            // The casts also check that the list numbers 12 and 13 produced the intended control
            // classes.
            auto* caption = dynamic_cast<ScreenLabel3D*>(screen.FindControl(2));
            auto* press = dynamic_cast<ScreenModelButton*>(screen.FindControl(3));
            ASSERT_TRUE(caption && press);
            caption->SetText(K_String("WAW"));
            press->Press(); // half a unit back by the time of the draw
            screen.ShowAllControls();
            const K_Color clear(kClear);
            // Colour and depth are prepared by hand before the updates, since the updates
            // themselves do the drawing.
            RasterizerFuncTable.Clear(3, &clear);
            RasterizerFuncTable.SetCullMode(1);
            // Two updates, 2000 ticks apart, give the button's press movement time to finish;
            // positions and pixels are read only after the second.
            screen.Update(1000, 0);
            screen.Update(3000, 0);
            // The order is model, button, label, matching the array of points and not the order of
            // the lists in the source.
            const uint32_t ids[3] = {1, 3, 2};
            for (int i = 0; i < 3; ++i) screen.FindControl(ids[i])->GetWorldPosition(&points[i]);
            // The record's y of 10 plus the pressed offset of 0.5 gives 10.5, while x and z stay
            // as loaded.
            EXPECT_EQ(press->m_Element.m_Position, K_Vector3(2.5f, 10.5f, -1.0f));
            ASSERT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                     {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
            // Controls go first, then the font sets, then the interface, so that nothing is shut
            // down while a control still uses it.
            screen.Clear();
        }
        ClearFontSets();
        ShutdownUi();
    }
    ResetRasterizerForTest();
    DestroyGlRasterDevice(device);
    ASSERT_TRUE(gltest::WritePng("Controls3D.png", kWidth, kHeight, image.data()));
    std::printf("3-D controls image: Controls3D.png (%u x %u)\n", kWidth, kHeight);
    // The blocks stand on their origins (one unit up in the frame), the label centred on its
    // anchor: a little above each anchor is drawn; the corners keep the clear colour.
    auto pixel = [&](const K_Vector3& world, float lift) {
        // The lift moves the sample off the anchor along world z. A block stands on its anchor, so
        // a sample exactly there would fall on its bottom edge.
        const K_Vector3 p = world + K_Vector3(0, 0, lift);
        // The camera: 320 x 200, horizontal field 1.2 radians.
        const float focal = 160.0f / std::tan(0.6f);
        const float depth = p.y + 10.0f;
        // For the model at (-2.5, 10, -1) with lift 0.5, focal is about 233.9 and depth 20, so x =
        // 160 - 29.2 = 130 and y = 100 + 5.8 = 105 after truncation. Image y grows downward, hence
        // the minus sign on z.
        const int x = int(160.0f + p.x * focal / depth), y = int(100.0f - p.z * focal / depth);
        // There is no clamping, so the point passed in must project inside the picture.
        return image[uint32_t(y) * kWidth + uint32_t(x)];
    };
    // These checks only ask that something was drawn at each place; the colour itself is not
    // tested.
    EXPECT_NE(pixel(points[0], 0.5f), kClear) << "the model control";
    EXPECT_NE(pixel(points[1], 0.5f), kClear) << "the model button";
    EXPECT_NE(pixel(points[2], 0.0f), kClear) << "the label";
    // The samples are at (2, 2) and (317, 197), two pixels in from opposite corners. They would
    // catch a picture that is filled all over, which the three checks above would accept.
    EXPECT_EQ(image[2 * kWidth + 2], kClear);
    EXPECT_EQ(image[(kHeight - 3) * kWidth + kWidth - 3], kClear);
}

// The debug views of the 3-D controls, each drawn alone over the clear colour: the block's two
// hit boxes, the label's box and its frame. The pixels of each colour cover the rectangle its
// projected corners span (within a pixel and a half for line rasterisation).
TEST(Screen3DGl, HitBoxesBoxAndFrameDrawOverTheirProjectedCorners) {
    ResetRasterizerForTest();
    RasterDevice* device = CreateGlRasterDevice();
    SetRasterDevice(device);
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    if (Rasterizer::Init(1, &settings, nullptr) != 0) {
        const std::string reason = GetGlRasterDeviceError(device);
        ResetRasterizerForTest();
        DestroyGlRasterDevice(device);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }
    // Starts inside out, so the first point added sets all four sides. If no point is added, left
    // stays greater than right and the comparison with the expected rectangle fails.
    struct Rect {
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        void Add(float x, float y) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    };
    const float focal = 160.0f / std::tan(0.6f);
    // Same camera arithmetic as in the test above, but kept in floats: truncating would use up
    // part of the tolerance of a pixel and a half.
    auto project = [&](Rect& r, const K_Vector3& p) {
        const float depth = p.y + 10.0f;
        r.Add(160.0f + p.x * focal / depth, 100.0f - p.z * focal / depth);
    };
    struct Pass {
        const char* what;
        Rect expected;
        Rect drawn;
        int pixels = 0;
    };
    // Results are gathered here and compared only after the device is gone.
    std::vector<Pass> passes;
    {
        testing_support::TempDir dir;
        for (const ModelDemoFile& file : BuildModelDemo())
            dir.WriteFile(file.name, std::string(file.bytes.begin(), file.bytes.end()));
        const std::vector<uint8_t> font = FontWriter::Build(control_fixture::FixtureSet());
        dir.WriteFile("Fixture.kfr", std::string(font.begin(), font.end()));
        K_String folder;
        folder.SetWide(dir.Engine().c_str());
        ASSERT_TRUE(InitUi(folder));
        K_Matrix out;
        const K_Vector3 eye(0, -10, 0), target(0, 0, 0), up(0, 0, 1);
        ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
        ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.2f, 1.6f, 0.5f, 100.0f));
        const std::string source =
            "version 2\nlist 11\n" + Base("Block", "-1.5", "10", "-1", 1) +
            "f 1\nf 1\nf 1\nu 1\ns \"block.mdf\"\n" +
            "list 12\n" + Base("Caption", "2", "10", "1", 2) +
            "u 0\nf 0.8\nf 0.05\nc 0xFF00FF00\nu 1\nf 1\nf 0.3\nu 1\ni 0\ni 0\nf 0\nf 0\nf 0\nu 1\n"
            "s \"\"\ns \"\"\ns \"Fixture.kfr\"\n";
        LayoutFile file;
        std::string error;
        ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
        K_String path;
        path.SetWide(dir.Engine("Debug.ksr").c_str());
        K_Screen screen;
        ASSERT_EQ(screen.Load(file, path), 1);
        auto* block = dynamic_cast<ScreenModel*>(screen.FindControl(1));
        auto* caption = dynamic_cast<ScreenLabel3D*>(screen.FindControl(2));
        ASSERT_TRUE(block && caption);
        caption->SetText(K_String("WAW"));
        screen.ShowAllControls();
        screen.Update(1000, 0); // lays the controls out in the camera's view
        const UiText3D& text = caption->m_Element;
        // Both are measured from the laid-out text, so they are read after the update. A width of
        // 0 would mean the text was never laid out, and the box and frame would shrink to nothing.
        const float w = text.m_Width, h = text.m_Height;
        ASSERT_GT(w, 0.0f);
        std::vector<uint32_t> image(kWidth * kHeight);
        // Pixels are matched exactly against this red, which differs from the blue clear colour
        // and from the caption's green.
        const uint32_t drawn = 0xFFFF0000u;
        // Clears, draws one debug view, reads the picture back and records the extent of the red
        // pixels. The clear also removes whatever the update or the previous run left behind. A
        // failed read-back returns from this lambda only, which leaves the list one pass short;
        // the size check after the teardown then reports it.
        auto run = [&](const char* what, const std::function<void(const K_Color&)>& draw,
                       const Rect& expected) {
            const K_Color clear(kClear);
            RasterizerFuncTable.Clear(3, &clear);
            draw(K_Color(drawn));
            ASSERT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                     {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
            Pass pass{what, expected, Rect()};
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x)
                    if (image[y * kWidth + x] == drawn) {
                        // Half a pixel is added to compare pixel centres with the projected
                        // corners: column 130 counts as 130.5.
                        pass.drawn.Add(float(x) + 0.5f, float(y) + 0.5f);
                        ++pass.pixels;
                    }
            passes.push_back(pass);
        };
        // One rectangle takes the corners of both hit boxes, because they are drawn in a single
        // call and cannot be told apart by colour.
        Rect boxes;
        ASSERT_EQ(block->m_Element.GetHitBoxCount(), 2);
        for (int i = 0; i < 2; ++i) {
            K_OrientedBox box;
            ASSERT_EQ(block->m_Element.GetHitBox(i, box), 1);
            const K_Vector3* corners = box.GetCorners();
            for (int c = 0; c < 8; ++c) project(boxes, corners[c]);
        }
        run("hit boxes", [&](const K_Color& c) { block->DrawHitBoxes(c); }, boxes);
        Rect labelBox;
        const K_OrientedBox box = text.GetBox(w, h);
        const K_Vector3* corners = box.GetCorners();
        for (int c = 0; c < 8; ++c) project(labelBox, corners[c]);
        run("label box", [&](const K_Color& c) { text.DrawBox(c); }, labelBox);
        // The frame lies in the label's plane around the same w x h: the box's nearer face.
        Rect frame;
        const K_Matrix world = text.GetWorldMatrix();
        // The four corners are half the width and half the height away from the centre in the
        // label's own space, with y = 0 as its plane; the world matrix then moves each of them
        // into the scene.
        for (float sx : {-0.5f, 0.5f})
            for (float sz : {-0.5f, 0.5f}) {
                K_Vector3 p(sx * w, 0.0f, sz * h);
                p.Transform(world);
                project(frame, p);
            }
        run("label frame", [&](const K_Color& c) { text.DrawFrame(c, w, h); }, frame);
        // The screen object lives until the end of this block, past the interface shutdown, so its
        // controls must be dropped explicitly here.
        screen.Clear();
        ClearFontSets();
        ShutdownUi();
    }
    ResetRasterizerForTest();
    DestroyGlRasterDevice(device);
    ASSERT_EQ(passes.size(), 3u);
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.what);
        // A minimum count keeps a few stray pixels at the right extremes from passing as a drawn
        // outline.
        EXPECT_GT(pass.pixels, 20);
        EXPECT_NEAR(pass.drawn.left, pass.expected.left, 1.5f);
        EXPECT_NEAR(pass.drawn.right, pass.expected.right, 1.5f);
        EXPECT_NEAR(pass.drawn.top, pass.expected.top, 1.5f);
        EXPECT_NEAR(pass.drawn.bottom, pass.expected.bottom, 1.5f);
    }
}

} // namespace screen3d_gl_test
