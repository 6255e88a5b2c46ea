// The interface's mouse cursor drawn offscreen on Mesa: the shown image with its hot spot at
// the pointer, dimmed while the action under it cannot be afforded, and nothing for a number
// without an image, a script-hidden cursor or a stopped one.
#include "../rasterizer_gl/GlTestSupport.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/TgaWriter.h"
#include "formats/UvaWriter.h"
#include "interface/Cursors.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "rasterizer/RasterizerTestReset.h"
#include "screens/ScreenManager.h"
#include "screens/UiImage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace cursors_gl_test {

// Draws the mouse cursor through the real rasterizer and judges it by pixels read back from the
// back buffer. SetUp brings up an offscreen device, writes a small texture, an animation file and
// an image file into a temporary directory, and hangs the loaded image on the default cursor.
// DrawAt clears to black, draws the cursor at a point and returns the picture as opaque ARGB. The
// tests change the global cursor state between drawings, so what they change has to be put back or
// set again.
constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
constexpr uint32_t kBlack = 0xFF000000u, kGreen = 0xFF00FF00u;

class CursorsGlTest : public ::testing::Test {
protected:
    // The device has to be set before Rasterizer::Init, and the interface and cursors are built
    // only once that has succeeded, since loading the image needs them.
    void SetUp() override {
        ResetRasterizerForTest();
        m_Device = CreateGlRasterDevice();
        SetRasterDevice(m_Device);
        DisplayModeSettings settings;
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            // The reason is copied before the device that holds it is destroyed. Clearing m_Device
            // then makes TearDown return at once, as nothing else has been built.
            const std::string reason = GetGlRasterDeviceError(m_Device);
            ResetRasterizerForTest();
            DestroyGlRasterDevice(m_Device);
            m_Device = nullptr;
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_TRUE(InitUi(Engine("Interface/Models/")));
        cursor_globals::BuildCursors();
        // A 32 x 20 green picture whose hot spot is its top-left corner.
        TgaImage image;
        image.width = 2;
        image.height = 2;
        image.descriptor = 0x08;
        // Four texels in RGBA order, opaque green, which reads back as kGreen in ARGB.
        image.rgba.assign(4, 0x00FF00FFu);
        ASSERT_TRUE(TgaWriter::WriteFile(m_Dir.Native("Arrow.tga"), TgaWriter::Build(image)));
        UvaSource uva;
        uva.version = 2;
        uva.frameCount = 1;
        uva.columns = 1;
        uva.cellWidth = 1.0f;
        uva.secondsPerFrame = 1000.0f;
        uva.startMode = 2;
        uva.texture = "Arrow.tga";
        const std::vector<uint8_t> bytes = UvaWriter::Build(uva);
        m_Dir.WriteFile("Arrow.uva", std::string(bytes.begin(), bytes.end()));
        std::string kui;
        // Appends a 32-bit value low byte first, so 9 becomes the bytes 9, 0, 0, 0.
        auto word = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) kui.push_back(char(v >> (8 * i)));
        };
        word(0);
        // The first two floats are the size as a share of the screen: 0.1 of 320 is 32 pixels and
        // 0.1 of 200 is 20.
        for (float f : {0.1f, 0.1f, 0.0f, 0.0f}) word(std::bit_cast<uint32_t>(f));
        kui.push_back(1);
        // The length of the name that follows; "Arrow.uva" has 9 characters, and the two must
        // change together.
        word(9);
        kui += "Arrow.uva";
        m_Dir.WriteFile("Arrow.kui", kui);
        gCursors.m_Images[kDefaultCursor] = LoadUiImage(Engine("Arrow.kui"));
        ASSERT_NE(gCursors.m_Images[kDefaultCursor], nullptr);
        gCursors.m_bShown = 1;
        gCursors.Show(kDefaultCursor);
    }
    // Undoes SetUp from the top down: cursors and images go while the rasterizer still exists, and
    // the device goes last.
    void TearDown() override {
        if (!m_Device) return;
        cursor_globals::DestroyCursors();
        ClearUiImages();
        ShutdownUi();
        ResetRasterizerForTest();
        DestroyGlRasterDevice(m_Device);
    }
    K_String Engine(const std::string& name) const {
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        return path;
    }
    std::vector<uint32_t> DrawAt(int32_t x, int32_t y) {
        const K_Color clear(kBlack);
        RasterizerFuncTable.Clear(3, &clear);
        gCursors.Draw(x, y);
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        // Forces alpha to opaque so that comparisons depend on colour alone.
        for (uint32_t& pixel : image) pixel |= 0xFF000000u;
        return image;
    }

    testing_support::TempDir m_Dir;
    RasterDevice* m_Device = nullptr;
};

TEST_F(CursorsGlTest, TheImageSitsWithItsHotSpotAtThePointer) {
    const std::vector<uint32_t> pixels = DrawAt(100, 60);
    auto at = [&](int x, int y) { return pixels[size_t(y) * kWidth + size_t(x)]; };
    // With the pointer at (100, 60) the image covers x 100 to 132 and y 60 to 80. The points lie
    // one or two pixels to either side of those borders, which leaves room for rounding at the
    // edge.
    const struct {
        const char* what;
        int x, y;
        uint32_t colour;
    } cases[] = {
        {"at the hot spot", 101, 61, kGreen},
        {"the far corner", 130, 78, kGreen},
        {"left of the hot spot", 98, 61, kBlack},
        {"above the hot spot", 101, 58, kBlack},
        {"right of the image", 134, 70, kBlack},
        {"below the image", 110, 82, kBlack},
    };
    for (const auto& c : cases) EXPECT_TRUE(gltest::ColorNear(at(c.x, c.y), c.colour)) << c.what;
}

TEST_F(CursorsGlTest, AnUnaffordableActionDimsTheCursor) {
    // A global that outlives the test, so it is set back to 1 at the end.
    gCursorAvailable = 0;
    const std::vector<uint32_t> pixels = DrawAt(100, 60);
    // Green times grey 0.5 at alpha 0.75 over black.
    EXPECT_TRUE(gltest::ColorNear(pixels[size_t(70) * kWidth + 110], 0xFF006000u, 3));
    gCursorAvailable = 1;
}

TEST_F(CursorsGlTest, NothingIsDrawnWithoutAnImageOrWhileHiddenOrStopped) {
    const struct {
        const char* what;
        void (*prepare)();
    } cases[] = {
        {"a number without an image", [] { gCursors.Show(3); }},
        {"a number out of range", [] { gCursors.Show(75); }},
        {"hidden by a script", [] { gCursors.m_bHidden = 1; }},
        {"stopped", [] { gCursors.Stop(); }},
        {"the images released", [] { ClearUiImages(); }},
    };
    // The hidden flag and the cursor number are set afresh before a case, but the images are not
    // loaded again, so the case that releases them has to stay last.
    for (const auto& c : cases) {
        gCursors.m_bHidden = 0;
        gCursors.Show(kDefaultCursor);
        c.prepare();
        const std::vector<uint32_t> pixels = DrawAt(100, 60);
        EXPECT_TRUE(gltest::ColorNear(pixels[size_t(70) * kWidth + 110], kBlack)) << c.what;
    }
}

} // namespace cursors_gl_test
