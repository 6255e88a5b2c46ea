// A message line drawn offscreen on Mesa: a white block glyph over black, read at its centre at
// 100, 5000 and 10300 ms after the line was added (half faded in, whole, half faded out).
#include "../rasterizer_gl/GlTestSupport.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/FontWriter.h"
#include "formats/TgaWriter.h"
#include "interface/MessageList.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "rasterizer/RasterizerTestReset.h"
#include "screens/K_Font.h"
#include "screens/ScreenManager.h"
#include "screens/UiText.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace message_list_gl_test {

// Pixel positions in the test are divided by these sizes for the layout and multiplied back when
// the back buffer is indexed, so they have to match the mode that SetUp opens.
constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;

class MessageListGlTest : public ::testing::Test {
protected:
    // The manual clock goes in before anything reads the time. When the device can't start, it is
    // destroyed and m_Device set to null, which makes TearDown skip the UI and rasterizer steps
    // that were never set up.
    void SetUp() override {
        m_pPrevious = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(1000);
        ResetRasterizerForTest();
        m_Device = CreateGlRasterDevice();
        SetRasterDevice(m_Device);
        DisplayModeSettings settings;
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            // The reason is copied into a string first, because the device it comes from is
            // destroyed before the message is used.
            const std::string reason = GetGlRasterDeviceError(m_Device);
            ResetRasterizerForTest();
            DestroyGlRasterDevice(m_Device);
            m_Device = nullptr;
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        K_String models;
        models.SetWide(m_Dir.Engine("Models/").c_str());
        ASSERT_TRUE(InitUi(models));
    }
    void TearDown() override {
        // The list is a member and outlives TearDown, so it is emptied here, before the font sets
        // it was given a font from are cleared.
        m_List.Reset();
        platform::SetClockSource(m_pPrevious);
        if (!m_Device) return;
        ClearFontSets();
        ShutdownUi();
        ResetRasterizerForTest();
        DestroyGlRasterDevice(m_Device);
    }
    // 'A' a solid white 8 x 16 block at the page's corner, 16 pixels high.
    FontSetHandle Font() {
        TgaImage page;
        page.width = page.height = 256;
        page.descriptor = 0x08;
        // Texels outside the block differ from it only in the low byte, 0 instead of 0xFF.
        page.rgba.assign(256 * 256, 0xFFFFFF00u);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) page.rgba[size_t(y) * 256 + size_t(x)] = 0xFFFFFFFFu;
        EXPECT_TRUE(TgaWriter::WriteFile(m_Dir.Native("Block16_0.tga"), TgaWriter::Build(page)));
        FontSourceFont font;
        font.pixelHeight = 16;
        font.glyphTextureHeight = 16.0f / 256.0f;
        font.pageNames.push_back(FontWriter::StoredName("Block16_0.tga"));
        font.glyphs = {{0, 'A', 8, 8.0f / 256.0f, 0, 0}};
        FontSource set;
        set.fonts.push_back(font);
        const std::vector<uint8_t> bytes = FontWriter::Build(set);
        m_Dir.WriteFile("block.kfr", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("block.kfr").c_str());
        return LoadFontSet(path);
    }
    // The frame at a time after the line was added: the list over black; the pixel at the
    // glyph's centre.
    uint32_t GlyphCentreAt(uint32_t after) {
        // The time is set from m_Added, not advanced, so each case stands alone and the order of
        // calls doesn't add up.
        m_Clock.SetMilliseconds(m_Added + after);
        const K_Color black(0xFF000000u);
        RasterizerFuncTable.Clear(3, &black);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        m_List.Draw();
        DrawTextQuads();
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        // The glyph covers x 32 to 39 and y 40 to 55, so its centre is taken at (36, 48), index 48
        // * 320 + 36 = 15396. The top byte is forced to 0xFF so that only the colour channels
        // decide the comparison.
        return image[size_t(40 + 8) * kWidth + size_t(32 + 4)] | 0xFF000000u;
    }

    testing_support::TempDir m_Dir;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
    RasterDevice* m_Device = nullptr;
    MessageList m_List;
    uint32_t m_Added = 0;
};

TEST_F(MessageListGlTest, ALineFadesInAndOutOnScreen) {
    FontSetHandle font = Font();
    ASSERT_NE(font, nullptr);
    // The list's first line at pixel (32, 40), 16 pixels high, left aligned.
    m_List.Init(font, 0.0f);
    // As fractions of the screen these are 32 / 320 = 0.1, 40 / 200 = 0.2 and a line height of 16
    // / 200 = 0.08.
    m_List.SetLayout(32.0f / kWidth, 40.0f / kHeight, 0.5f, 0.5f, 16.0f / kHeight);
    gRealTimeClock.GetTime();
    // The manual clock doesn't move between here and AddMessage, so m_Added is also the line's
    // start time.
    m_Added = m_Clock.ReadMilliseconds();
    K_String a;
    a.SetWide(u"A");
    m_List.AddMessage(a);
    const struct {
        uint32_t after;
        double level;
    } cases[] = {{100, 0.5}, {5000, 1.0}, {10300, 0.5}};
    // White over black turns the fade directly into grey, so a fade of 0.5 reads as about 128 in
    // each colour channel.
    for (const auto& c : cases) {
        const uint32_t pixel = GlyphCentreAt(c.after);
        EXPECT_TRUE(gltest::ColorNear(pixel, gltest::ArgbFromUnit(1, c.level, c.level, c.level), 3, false))
            << c.after << " ms: " << std::hex << pixel;
    }
}

} // namespace message_list_gl_test
