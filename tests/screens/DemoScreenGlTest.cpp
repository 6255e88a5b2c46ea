// The demo screen drawn offscreen on Mesa at 800 x 600: built from content/demo by the data tool,
// loaded through LoadScreen, driven by a short script of input (typing into the edit box, a click
// on the check box, a click on the list box's second row, the button held down) and read back at
// points worked out from the controls' own rectangles. The picture is left as DemoScreen.png.
#include "../rasterizer_gl/GlTestSupport.h"
#include "ControlFixture.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/TgaWriter.h"
#include "formats/UvaWriter.h"
#include "k_standard/K_TextTable.h"
#include "rasterizer/RasterizerTestReset.h"
#include "screens/K_Screen.h"
#include "screens/ScreenButton.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenMeter.h"
#include "support/FlatControlSet.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace demo_screen_gl_test {

using flat_control_set::FlatControlSet;

constexpr uint32_t kWidth = 800; // resolution index 11
constexpr uint32_t kHeight = 600;
constexpr uint32_t kClear = 0xFF000000u;

// Printable ASCII in solid cells, 12 pixels high, on a page the test writes.
FontSource BlockFont() {
    FontSourceFont font;
    font.pixelHeight = 12;
    font.glyphTextureHeight = 12.0f / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName("Blocks_0.tga"));
    for (uint16_t c = 0x20; c < 0x7F; ++c) {
        const float width = c == 0x20 ? 4.0f : 6.0f;
        font.glyphs.push_back({0, c, width, width / 256.0f, 0.0f, 0.0f});
    }
    FontSource set;
    set.letterSpacing = 0.0025f;
    set.lineSpacing = 0.01f;
    set.fonts.push_back(font);
    return set;
}

// A one-frame picture of one colour (0xRRGGBBAA texels).
void WritePicture(testing_support::TempDir& dir, const std::string& name, uint32_t rgba) {
    TgaImage image;
    image.width = image.height = 2;
    image.descriptor = 0x08;
    image.rgba.assign(4, rgba);
    ASSERT_TRUE(TgaWriter::WriteFile(dir.Native(name + ".tga"), TgaWriter::Build(image)));
    UvaSource uva;
    uva.version = 2;
    uva.frameCount = 1;
    uva.columns = 1;
    uva.cellWidth = 1.0f;
    uva.secondsPerFrame = 1000.0f;
    uva.startMode = 2;
    uva.texture = name + ".tga";
    const std::vector<uint8_t> bytes = UvaWriter::Build(uva);
    dir.WriteFile(name + ".uva", std::string(bytes.begin(), bytes.end()));
}

TEST(DemoScreenGl, ScriptedInputDrawsWhereTheLayoutPutsIt) {
    ResetRasterizerForTest();
    RasterDevice* device = CreateGlRasterDevice();
    SetRasterDevice(device);
    DisplayModeSettings settings;
    settings.resolutionIndex = 11;
    settings.colorDepth = 32;
    if (Rasterizer::Init(1, &settings, nullptr) != 0) {
        const std::string reason = GetGlRasterDeviceError(device);
        ResetRasterizerForTest();
        DestroyGlRasterDevice(device);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }
    std::vector<uint32_t> image(kWidth * kHeight);
    struct Point {
        const char* what;
        float x, y; // fractions of the screen
        uint32_t colour;
    };
    std::vector<Point> points;
    {
        testing_support::TempDir dir;
        const std::string kdata = KDATA_PATH;
        const std::string demo = KAIDOMAR_DEMO_INTERFACE_DIR;
        ASSERT_EQ(0, testing_support::RunCommand(kdata + " layout build " + demo + "/DemoScreen.ksr.src " +
                                                 dir.Native("DemoScreen.ksr")));
        ASSERT_EQ(0, testing_support::RunCommand(kdata + " text build " + demo + "/DemoScreen.ktE.txt " +
                                                 dir.Native("DemoScreen.ktE") + " >/dev/null"));
        const std::vector<uint8_t> font = FontWriter::Build(BlockFont());
        dir.WriteFile("DejaVuSans.kfr", std::string(font.begin(), font.end()));
        {
            TgaImage page;
            page.width = page.height = 256;
            page.descriptor = 0x08;
            page.rgba.assign(256 * 256, 0xFFFFFFFFu);
            ASSERT_TRUE(TgaWriter::WriteFile(dir.Native("Blocks_0.tga"), TgaWriter::Build(page)));
        }
        WritePicture(dir, "Up", 0x2040C0FFu);
        WritePicture(dir, "Down", 0xC02020FFu);
        K_String folder;
        folder.SetWide(dir.Engine().c_str());
        ASSERT_TRUE(InitUi(folder));
        const char16_t language = K_GetTextTableLanguage();
        K_SetTextTableLanguage(u'E');
        FlatControlSet types;
        ScreenControlTypes* previous = SetScreenControlTypes(&types);
        K_String path;
        path.SetWide(dir.Engine("DemoScreen.ksr").c_str());
        ScreenHandle handle = LoadScreen(path);
        ASSERT_NE(handle, nullptr);
        K_Screen& screen = *GetScreen(handle);
        auto* button = dynamic_cast<ScreenButton*>(screen.FindControl(101));
        auto* edit = dynamic_cast<ScreenEditBox*>(screen.FindControl(103));
        auto* list = dynamic_cast<ScreenListBox*>(screen.FindControl(104));
        auto* check = dynamic_cast<ScreenCheckBox*>(screen.FindControl(106));
        auto* meter = dynamic_cast<ScreenMeter*>(screen.FindControl(109));
        ASSERT_TRUE(button && edit && list && check && meter);
        // The demo draws its controls untextured in the layout's colours; where two parts share
        // one colour the test tells them apart.
        auto name = [&](const char* file) {
            K_String p;
            p.SetWide(dir.Engine(file).c_str());
            return LoadUvAnimation(*GetInterfaceUvAnimCache(), p);
        };
        button->m_Picture.SetAnimation(name("Up.uva"));
        button->m_PressedPicture.SetAnimation(name("Down.uva"));
        meter->SetColor(K_Color(0xFF20C020u));
        meter->SetEmptyColor(K_Color(0xFF404040u));
        check->m_Box.m_Color = K_Color(0xFF606060u);
        check->m_Mark.m_Color = K_Color(0xFFFFFF00u);
        edit->m_Background.m_Color = K_Color(0xFF202060u);
        edit->SetCaretColor(K_Color(0xFFFF8000u));
        list->m_Background.m_Color = K_Color(0xFF303030u);
        for (const char* item : {"Rice", "Water", "Build"}) {
            K_String text;
            text.SetNarrow(item);
            list->AddItem(text);
        }
        screen.ShowAllControls();
        screen.EnableAllControls();
        meter->SetFraction(0.25f);

        // The script: text typed into the edit box, the check box ticked, the list box's second
        // row chosen, and the button held down.
        auto click = [&](float x, float y) {
            screen.OnLeftDown(x, y, 0);
            screen.OnLeftUp(x, y, 0);
        };
        click(edit->m_X + 0.02f, edit->m_Y + edit->m_Height / 2.0f);
        for (char c : std::string("Rice")) screen.OnCharacter(uint16_t(c));
        ASSERT_EQ(screen.m_pFocused, edit);
        click((check->m_BoxRect[0] + check->m_BoxRect[2]) / 2.0f, (check->m_BoxRect[1] + check->m_BoxRect[3]) / 2.0f);
        EXPECT_TRUE(check->IsChecked());
        const float rowY = list->m_FirstRowTop + 1.5f * list->m_RowHeight;
        click(list->m_X + list->m_Width / 2.0f, rowY);
        EXPECT_EQ(list->GetSelection(), 1);
        // The button held down, then Tab on to the edit box (the next in tab order), whose caret
        // shows while the button stays down.
        const float buttonX = button->m_X + 0.02f, buttonY = button->m_Y + button->m_Height / 2.0f;
        screen.OnLeftDown(buttonX, buttonY, 0);
        screen.OnTab(0);
        ASSERT_EQ(screen.m_pFocused, edit);
        ASSERT_TRUE(button->m_Pressed);
        // Tab puts the caret at the start: Right to the end of the text.
        for (int i = 0; i < 4; ++i) screen.OnRight(0);
        ASSERT_EQ(edit->m_CaretIndex, 4u);

        const K_Color clear(kClear);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        screen.Update(100, 0);
        DrawSprites();
        DrawTextQuads();
        ASSERT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));

        // Points from the controls' rectangles, a pixel and a half inside each edge that matters.
        const float px = 1.5f / float(kWidth), py = 1.5f / float(kHeight);
        const float split = meter->m_X + 0.25f * meter->m_Width, meterY = meter->m_Y + meter->m_Height / 2.0f;
        points.push_back({"the meter's fill left of the split", split - px, meterY, 0xFF20C020u});
        points.push_back({"the meter's empty part right of the split", split + px, meterY, 0xFF404040u});
        points.push_back({"the check mark", (check->m_BoxRect[0] + check->m_BoxRect[2]) / 2.0f,
                          (check->m_BoxRect[1] + check->m_BoxRect[3]) / 2.0f, 0xFFFFFF00u});
        // Sprites keep pixels: the caret's and the selection bar's centres.
        auto centre = [&](const char* what, const ScreenSprite& s, uint32_t colour) {
            points.push_back({what, (s.m_X + s.m_Width / 2.0f) / float(kWidth),
                              (s.m_Y + s.m_Height / 2.0f) / float(kHeight), colour});
        };
        centre("the caret after the typed text", edit->m_Caret, 0xFFFF8000u);
        points.push_back({"the edit box right of the caret", (edit->m_Caret.m_X + edit->m_Caret.m_Width) / float(kWidth) + 2.0f * px,
                          (edit->m_Caret.m_Y + edit->m_Caret.m_Height / 2.0f) / float(kHeight), 0xFF202060u});
        centre("the selection bar on the second row", list->m_SelectionBar, list->m_SelectionBar.m_Color.packed);
        EXPECT_NEAR(list->m_SelectionBar.m_Y / float(kHeight), list->m_FirstRowTop + list->m_RowHeight, 1e-4f);
        points.push_back({"the list box above the bar", list->m_X + list->m_Width / 2.0f,
                          list->m_SelectionBar.m_Y / float(kHeight) - py, 0xFF303030u});
        points.push_back({"the pressed button's picture", buttonX, buttonY, 0xFFC02020u});

        ReleaseScreen(handle);
        SetScreenControlTypes(previous);
        K_SetTextTableLanguage(language);
        ClearFontSets();
        ShutdownUi();
    }
    ResetRasterizerForTest();
    DestroyGlRasterDevice(device);
    ASSERT_TRUE(gltest::WritePng("DemoScreen.png", kWidth, kHeight, image.data()));
    std::printf("demo screen image: DemoScreen.png (%u x %u)\n", kWidth, kHeight);
    for (const Point& p : points) {
        const uint32_t x = uint32_t(p.x * float(kWidth)), y = uint32_t(p.y * float(kHeight));
        EXPECT_TRUE(gltest::ColorNear(image[y * kWidth + x] | 0xFF000000u, p.colour)) << p.what << " at " << x << ", " << y;
    }
}

} // namespace demo_screen_gl_test
