// The interface engine drawn offscreen on Mesa through the whole start-up and draw path: InitUi's
// screen material and UV-animation cache, a screen's two layers of sprites showing frames of one
// texture, fixture-font text cut by its clip rectangle and a UI image at its hot spot drawn
// last, with the pixels read back against colours worked out from the scene. One test leaves
// UiEngine.png of the demo font's text and pictures for people to look at.
#include "../rasterizer_gl/GlTestSupport.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/FontWriter.h"
#include "formats/TgaWriter.h"
#include "formats/UvaWriter.h"
#include "rasterizer/RasterizerTestReset.h"
#include "screens/K_Font.h"
#include "screens/ScreenManager.h"
#include "screens/UiImage.h"
#include "screens/UiText.h"
#include "ScreenTestControls.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <deque>

namespace ui_engine_gl_test {

using namespace screen_test;
using testing_support::TempDir;

constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;

std::vector<uint8_t> ImageBytes(float w, float h, float hx, float hy, const std::string& uva) {
    std::vector<uint8_t> out;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    word(0);
    for (float f : {w, h, hx, hy}) word(std::bit_cast<uint32_t>(f));
    out.push_back(1); // narrow form
    word(uint32_t(uva.size()));
    out.insert(out.end(), uva.begin(), uva.end());
    return out;
}

class UiEngineGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        m_Device = CreateGlRasterDevice();
        SetRasterDevice(m_Device);
        DisplayModeSettings settings;
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            const std::string reason = GetGlRasterDeviceError(m_Device);
            ResetRasterizerForTest();
            DestroyGlRasterDevice(m_Device);
            m_Device = nullptr;
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_TRUE(InitUi(Engine("Interface/Models/")));
        m_Previous = SetScreenControlTypes(&m_Types);
        const K_Color clear(kBlack);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
    }
    void TearDown() override {
        if (!m_Device) return;
        m_Screen.Clear();
        SetScreenControlTypes(m_Previous);
        ClearUiImages();
        ClearFontSets();
        ShutdownUi();
        ResetRasterizerForTest();
        DestroyGlRasterDevice(m_Device);
        Log().clear();
    }
    K_String Engine(const std::string& name) const {
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        return path;
    }
    // A TGA of solid colour columns (0xRRGGBBAA texels), two rows high: no row order matters.
    void WriteColumns(const std::string& name, const std::vector<uint32_t>& columns) {
        TgaImage image;
        image.width = uint32_t(columns.size());
        image.height = 2;
        image.descriptor = 0x08;
        for (int row = 0; row < 2; ++row) image.rgba.insert(image.rgba.end(), columns.begin(), columns.end());
        ASSERT_TRUE(TgaWriter::WriteFile(m_Dir.Native(name), TgaWriter::Build(image)));
    }
    void WriteUva(const std::string& name, const std::string& texture, uint32_t frames) {
        UvaSource uva;
        uva.version = 2;
        uva.frameCount = frames;
        uva.columns = frames;
        uva.cellWidth = 1.0f / float(frames);
        uva.secondsPerFrame = 1000.0f;
        uva.startMode = 2; // the preset frame
        uva.texture = texture;
        const std::vector<uint8_t> bytes = UvaWriter::Build(uva);
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // A control of the screen that draws a sprite at a pixel rectangle showing a frame.
    RecordingControl* SpriteControl(uint32_t layoutId, UvAnimHandle tiles, uint32_t frame,
                                    float left, float top, float right, float bottom) {
        auto* control = static_cast<RecordingControl*>(m_Screen.FindControl(layoutId));
        RecordingControl::OwnSprite& own = m_Sprites.emplace_back();
        own.sprite.SetAnimation(tiles);
        own.sprite.m_Animation.m_PresetFrame = frame;
        own.sprite.m_Animation.Start(0);
        own.sprite.m_X = left;
        own.sprite.m_Y = top;
        own.sprite.m_Width = right - left;
        own.sprite.m_Height = bottom - top;
        control->m_Sprite = &own;
        return control;
    }
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        return image;
    }

    TempDir m_Dir;
    RasterDevice* m_Device = nullptr;
    TestTypes m_Types;
    ScreenControlTypes* m_Previous = nullptr;
    K_Screen m_Screen;
    std::deque<RecordingControl::OwnSprite> m_Sprites;
};

TEST_F(UiEngineGlTest, LayersTextAndThePointerDrawInOrder) {
    // Tiles: frame 0 red, frame 1 blue, four texels wide each (filtering mixes them only near
    // the frame's edges); the pointer's picture green.
    const uint32_t red = 0xFF0000FFu, blue = 0x0000FFFFu;
    WriteColumns("Tiles.tga", {red, red, red, red, blue, blue, blue, blue});
    WriteUva("Tiles.uva", "Tiles.tga", 2);
    WriteColumns("Green.tga", {0x00FF00FFu, 0x00FF00FFu});
    WriteUva("Green.uva", "Green.tga", 1);
    const std::vector<uint8_t> pointer = ImageBytes(0.1f, 0.1f, 0.5f, 0.5f, "Green.uva");
    m_Dir.WriteFile("Pointer.kui", std::string(pointer.begin(), pointer.end()));
    UvAnimHandle tiles = LoadUvAnimation(*GetInterfaceUvAnimCache(), Engine("Tiles.uva"));
    ASSERT_NE(tiles, nullptr);

    // The fixture font: 'A' a solid white 8 x 16 block.
    TgaImage page;
    page.width = page.height = 256;
    page.descriptor = 0x08;
    page.rgba.assign(256 * 256, 0x00FF0000u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) page.rgba[size_t(y) * 256 + size_t(x)] = 0xFFFFFFFFu;
    ASSERT_TRUE(TgaWriter::WriteFile(m_Dir.Native("Fixture16_0.tga"), TgaWriter::Build(page)));
    FontSource source;
    FontSourceFont font;
    font.pixelHeight = 16;
    font.glyphTextureHeight = 16.0f / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName("Fixture16_0.tga"));
    font.glyphs = {{0, 'A', 8, 8.0f / 256.0f, 0, 0}};
    source.fonts.push_back(font);
    const std::vector<uint8_t> fontBytes = FontWriter::Build(source);
    m_Dir.WriteFile("fixture.kfr", std::string(fontBytes.begin(), fontBytes.end()));
    FontSetHandle fixture = LoadFontSet(Engine("fixture.kfr"));
    ASSERT_NE(fixture, nullptr);

    // Two controls on layers 0 (red, shown first) and 1 (blue, overlapping it).
    LayoutFile file;
    file.m_Version = 1;
    file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"Low", 0, 0, 1, 1, 1, 0}));
    file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"High", 0, 0, 1, 1, 2, 1}));
    file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"Plain", 0, 0, 1, 1, 3, 1}));
    ASSERT_TRUE(m_Screen.Load(file, Engine("Menu.ksr")));
    SpriteControl(1, tiles, 0, 20, 20, 120, 120);
    SpriteControl(2, tiles, 1, 80, 60, 180, 160);
    // A grey control without a picture drawn right after the blue tile: untextured grey.
    SpriteControl(3, nullptr, 0, 220, 120, 260, 180)->m_Sprite->sprite.m_Color = K_Color(0xFF808080u);
    for (uint32_t id = 1; id <= 3; ++id) m_Screen.ShowControl(m_Screen.FindControlHandle(id));
    m_Screen.Update(10, 0);

    // "A" at (200, 20), cut by a clip rectangle through the middle of the glyph.
    UiText text;
    text.SetFont(fixture);
    text.SetHeight(16.0f / float(kHeight));
    text.SetColor(K_Color(0xFF406080u));
    text.SetHorizontalAlign(UiText::kLeftOrTop);
    text.SetVerticalAlign(UiText::kLeftOrTop);
    text.SetPosition(200.0f / float(kWidth), 20.0f / float(kHeight));
    text.SetClipRect(0.0f, 0.0f, 204.0f / float(kWidth), 1.0f);
    K_String a;
    a.SetWide(u"A");
    text.SetText(a);
    text.Draw();
    DrawTextQuads();

    // The pointer's hot spot (its centre) at (160, 100): a 32 x 20 picture over the blue tile.
    UiImageHandle image = LoadUiImage(Engine("Pointer.kui"));
    ASSERT_NE(image, nullptr);
    UiImageSprite sprite;
    ASSERT_EQ(sprite.SetUiImage(image), &sprite);
    sprite.m_Hidden = 0;
    sprite.SetPosition(0.5f, 0.5f);
    sprite.Draw();
    // A plain quad without a material after the textured pictures: untextured grey.
    ScreenQuad::DrawQuad(270, 150, 40, 40, nullptr, 0, 0xFF808080u, 0.0001f);

    const std::vector<uint32_t> pixels = Read();
    auto at = [&](int x, int y) { return pixels[size_t(y) * kWidth + size_t(x)] | 0xFF000000u; };
    const uint32_t textColour = 0xFF80C0FFu; // twice the white texel times (0x40, 0x60, 0x80)
    const struct {
        const char* what;
        int x, y;
        uint32_t colour;
    } cases[] = {
        {"the low layer alone", 40, 40, kRed},
        {"the high layer over the low one", 100, 80, kBlue},
        {"the high layer alone", 150, 150, kBlue},
        {"outside both", 10, 180, kBlack},
        {"the glyph inside the clip", 202, 28, textColour},
        {"the glyph cut off", 206, 28, kBlack},
        {"the pointer at its hot spot", 160, 100, kGreen},
        {"the pointer's left edge", 146, 92, kGreen},
        {"left of the pointer", 142, 100, kBlue},
        {"a control without a picture", 240, 150, 0xFF808080u},
        {"a quad without a material", 290, 170, 0xFF808080u},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(gltest::ColorNear(at(c.x, c.y), c.colour)) << c.what;
}

// The demo font rendered from DejaVu Sans by the data tool, its text in two sizes and the
// demo pointer over sprite tiles, left as UiEngine.png.
TEST_F(UiEngineGlTest, WritesAPictureOfTheDemoFont) {
    const std::string kdata = KDATA_PATH;
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    KAIDOMAR_NEED_FIXTURE(testing_support::RunCommand("test -f " + ttf) == 0, "no " << ttf);
    m_Dir.WriteFile("chars.txt", "Kaidomar interface: text, pictures 0123456789");
    ASSERT_EQ(0, testing_support::RunCommand(kdata + " font render " + ttf + " 16,24 " +
                                             m_Dir.Native("chars.txt") + " " + m_Dir.Native("fonts")));
    ASSERT_EQ(0, testing_support::RunCommand(kdata + " font build " + m_Dir.Native("fonts/DejaVuSans.txt") +
                                             " " + m_Dir.Native("fonts/DejaVuSans.kfr")));
    const std::string demo = KAIDOMAR_DEMO_INTERFACE_DIR;
    for (const char* name : {"Pointer.tga", "Pointer.uva", "Pointer.kui"}) {
        const std::string kind = std::string(name).substr(std::string(name).find('.') + 1);
        const std::string tool = kind == "kui" ? "uiimage" : kind;
        ASSERT_EQ(0, testing_support::RunCommand(kdata + " " + tool + " build " + demo + "/" + name +
                                                 ".src " + m_Dir.Native(name)));
    }
    const uint32_t rose = 0xC04040FFu, sky = 0x4060C0FFu, leaf = 0x40A040FFu;
    WriteColumns("Tiles.tga", {rose, rose, rose, rose, sky, sky, sky, sky, leaf, leaf, leaf, leaf});
    WriteUva("Tiles.uva", "Tiles.tga", 3);
    UvAnimHandle tiles = LoadUvAnimation(*GetInterfaceUvAnimCache(), Engine("Tiles.uva"));
    ASSERT_NE(tiles, nullptr);
    FontSetHandle dejavu = LoadFontSet(Engine("fonts/DejaVuSans.kfr"));
    ASSERT_NE(dejavu, nullptr);

    LayoutFile file;
    file.m_Version = 1;
    for (uint32_t i = 0; i < 3; ++i)
        file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"Tile", 0, 0, 1, 1, i + 1, i}));
    ASSERT_TRUE(m_Screen.Load(file, Engine("Menu.ksr")));
    for (uint32_t i = 0; i < 3; ++i) {
        const float left = 20.0f + 90.0f * float(i);
        SpriteControl(i + 1, tiles, i, left, 110, left + 100, 180);
        m_Screen.ShowControl(m_Screen.FindControlHandle(i + 1));
    }
    m_Screen.Update(10, 0);
    const struct {
        const char16_t* text;
        float height, y;
        uint32_t colour;
    } lines[] = {{u"Kaidomar interface", 24.0f, 20.0f, 0xFF7F7F7Fu},
                 {u"text, pictures 0123456789", 16.0f, 60.0f, 0xFF7F6030u}};
    std::vector<UiText> texts(2);
    for (size_t i = 0; i < 2; ++i) {
        UiText& text = texts[i];
        text.SetFont(dejavu);
        text.SetHeight(lines[i].height / float(kHeight));
        text.SetColor(K_Color(lines[i].colour));
        text.SetHorizontalAlign(UiText::kLeftOrTop);
        text.SetVerticalAlign(UiText::kLeftOrTop);
        text.SetPosition(20.0f / float(kWidth), lines[i].y / float(kHeight));
        K_String line;
        line.SetWide(lines[i].text);
        text.SetText(line);
        text.Draw();
    }
    DrawTextQuads();
    UiImageSprite pointer;
    ASSERT_EQ(pointer.SetUiImage(LoadUiImage(Engine("Pointer.kui"))), &pointer);
    pointer.m_Hidden = 0;
    pointer.SetPosition(0.5f, 0.7f);
    pointer.Draw();

    const std::vector<uint32_t> pixels = Read();
    // Some of the first line's glyph pixels are lit, and the tiles are there.
    uint32_t lit = 0;
    for (uint32_t y = 20; y < 44; ++y)
        for (uint32_t x = 20; x < 300; ++x) lit += (pixels[y * kWidth + x] & 0xFFFFFFu) != 0;
    EXPECT_GT(lit, 100u);
    EXPECT_FALSE(gltest::ColorNear(pixels[150 * kWidth + 40] | 0xFF000000u, kBlack));
    ASSERT_TRUE(gltest::WritePng("UiEngine.png", kWidth, kHeight, pixels.data()));
    std::printf("interface image: UiEngine.png (%u x %u)\n", kWidth, kHeight);
}

} // namespace ui_engine_gl_test
