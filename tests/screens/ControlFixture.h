#pragma once
// A fixture for the control tests: the null rasterizer at 800 x 600 with line strips counted,
// and a one-font set ('A' 7 pixels, the space 4, 'W' 30 at 12 pixels; letter spacing 2 pixels,
// line spacing 0.01) loaded from a temporary folder.
#include "screens/ScreenLabel.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "formats/FontWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace control_fixture {

using testing_support::TempDir;

inline uint32_t g_LineStrips = 0;

inline void ScreenSize(uint32_t* width, uint32_t* height) {
    *width = 800;
    *height = 600;
}
inline RasterResult LineStrip(const void*, uint32_t, uint32_t) {
    ++g_LineStrips;
    return kRasterOk;
}

// One 12-pixel font; 'A' is 7 pixels wide, the space 4, 'W' 30; letter spacing 2 pixels, line
// spacing 0.01 of the screen height.
inline FontSource FixtureSet() {
    FontSourceFont font;
    font.pixelHeight = 12;
    font.glyphTextureHeight = 12.0f / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName("Fixture_0.tga"));
    const struct {
        uint16_t code;
        float width;
    } glyphs[] = {{0x20, 4}, {0x41, 7}, {0x57, 30}};
    float u = 0.0f;
    for (const auto& g : glyphs) {
        font.glyphs.push_back({0, g.code, g.width, g.width / 256.0f, u, 0.0f});
        u += g.width / 256.0f;
    }
    FontSource set;
    set.letterSpacing = 0.0025f;
    set.lineSpacing = 0.01f;
    set.fonts.push_back(font);
    return set;
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        m_Saved = RasterizerFuncTable;
        RasterizerFuncTable.GetScreenSize = ScreenSize;
        RasterizerFuncTable.DrawLineStrip = LineStrip;
        g_LineStrips = 0;
        const std::vector<uint8_t> bytes = FontWriter::Build(FixtureSet());
        m_Dir.WriteFile("Fixture.kfr", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Fixture.kfr").c_str());
        m_Font = LoadFontSet(path);
        ASSERT_NE(m_Font, nullptr);
    }
    void TearDown() override {
        DrawSprites();
        DrawTextQuads();
        ClearFontSets();
        RasterizerFuncTable = m_Saved;
        Rasterizer::Shutdown();
    }

    // A label at (0.1, 0.1), 0.2 high, with the fixture font at text height 0.03.
    void Style(ScreenLabel& label, float width, int32_t vertical = 1) {
        label.m_FontSet = m_Font;
        label.m_TextHeight = 0.03f;
        label.m_VerticalAlign = vertical;
        label.SetPosition(0.1f, 0.1f);
        label.SetSize(width, 0.2f);
    }
    static std::vector<std::string> Lines(const ScreenLabel& label) {
        std::vector<std::string> out;
        for (auto* node = label.m_Lines.GetHeadNode(); node; node = node->m_pNext)
            out.push_back(node->m_Data.GetText().GetNarrow() ? node->m_Data.GetText().GetNarrow() : "");
        return out;
    }

    TempDir m_Dir;
    RasterizerSlots m_Saved{};
    FontSetHandle m_Font = nullptr;
};

} // namespace control_fixture
