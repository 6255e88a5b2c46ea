/*
 * Checks text layout from font loading through to the vertices handed to the rasterizer. The
 * fixture writes small fonts with FontWriter, loads them with LoadFontSet and lays out UiText
 * objects on a pretend 800 x 600 screen, so each expected number can be worked out by hand in
 * whole pixels. Stub functions in RasterizerFuncTable take the place of real drawing and copy
 * every vertex batch into the log that g_Log points to. The table is patched after
 * Rasterizer::Init and put back before Shutdown. The Hangul tests at the end call the split and
 * compose functions directly and need no fixture.
 */
#include "screens/K_Font.h"
#include "screens/UiText.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "formats/FontWriter.h"
#include "formats/LayoutWriter.h"
#include "screens/LayoutFile.h"
#include "support/Fixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace uitext_test {

using testing_support::TempDir;

// On an 800 x 600 screen. Widths in font pixels: space 4, 'A' 7, 'B' 8, 't' 5, 'z' 6; letter
// spacing 2 pixels.
FontSourceFont FixtureFont(uint32_t height, const std::string& page) {
    // The glyphs sit side by side on one page 256 pixels wide, each starting where the one before
    // ends. With these widths the space starts at u = 0, 'A' at 4/256 and 'B' at 11/256, which the
    // clipping test relies on; changing a width or the order moves those numbers.
    FontSourceFont font;
    font.pixelHeight = height;
    font.glyphTextureHeight = float(height) / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName(page));
    const struct {
        uint16_t code;
        float width;
    } glyphs[] = {{0x20, 4}, {0x41, 7}, {0x42, 8}, {0x74, 5}, {0x7A, 6}};
    float u = 0.0f;
    for (const auto& g : glyphs) {
        font.glyphs.push_back({0, g.code, g.width, g.width / 256.0f, u, 0.0f});
        u += g.width / 256.0f;
    }
    return font;
}

// Holds one inner vector per draw call, so the outer size counts batches and the inner size counts
// vertices.
struct DrawLog {
    std::vector<std::vector<ScreenQuadVertex>> vertices;
};
// The table slots are plain function pointers and carry no object, so Draw finds the running
// test's log through this global. It is set only between SetUp and TearDown, and Draw does not
// check it for null.
DrawLog* g_Log = nullptr;

// The size fixes every conversion in the tests: one pixel is 1/800 across and 1/600 down, so a
// text height of 0.02 is 12 pixels.
void ScreenSize(uint32_t* width, uint32_t* height) {
    *width = 800;
    *height = 600;
}
int GetState() { return 0; }
int SetBlend(int, uint32_t, uint32_t) { return 0; }
int SetTest(int, float) { return 0; }
RasterResult SetWorld(const K_Matrix*) { return kRasterOk; }
RasterResult Apply(K_Material*) { return kRasterOk; }
// The vertices are copied because the pointer is only borrowed for the call and the tests read
// them afterwards. Indices are ignored, so tests see the quads' corners in queue order.
RasterResult Draw(const void* vertices, uint32_t vertexCount, uint32_t, const uint16_t*, uint32_t) {
    const auto* v = static_cast<const ScreenQuadVertex*>(vertices);
    g_Log->vertices.emplace_back(v, v + vertexCount);
    return kRasterOk;
}

class UiTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        // Taken after Init, so TearDown gives Shutdown the same table that Init left behind.
        m_Saved = RasterizerFuncTable;
        RasterizerFuncTable.GetScreenSize = ScreenSize;
        RasterizerFuncTable.GetAlphaBlend = GetState;
        RasterizerFuncTable.GetAlphaTest = GetState;
        RasterizerFuncTable.SetAlphaBlend = SetBlend;
        RasterizerFuncTable.SetAlphaTest = SetTest;
        RasterizerFuncTable.SetWorldMatrix = SetWorld;
        RasterizerFuncTable.ApplyMaterial = Apply;
        RasterizerFuncTable.DrawIndexedTriangleList = Draw;
        g_Log = &m_Log;
    }
    void TearDown() override {
        // Quads a test left queued are flushed first, while the stub slots and g_Log are still in
        // place and the fonts are still loaded. Moving this below the lines that follow would send
        // the leftovers to the real table or through a null log, or carry them into the next test.
        DrawTextQuads();
        ClearFontSets();
        // The code page is global state and the Hangul syllable test changes it to 949, so it is
        // reset for whichever test runs next.
        SetFontCodePage(0);
        RasterizerFuncTable = m_Saved;
        g_Log = nullptr;
        Rasterizer::Shutdown();
    }

    FontSetHandle Load(const std::string& name, const FontSource& source) {
        const std::vector<uint8_t> bytes = FontWriter::Build(source);
        // Building the string from iterators keeps zero bytes, which a conversion from a C string
        // would cut at.
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        return LoadFontSet(path);
    }
    FontSetHandle LoadFixture() {
        FontSource set;
        // The spacing is a fraction of the screen width: 0.0025 * 800 = 2 pixels. The three
        // heights below are 0.02, 0.0267 and 0.04 of the 600-pixel screen height.
        set.letterSpacing = 0.0025f;
        for (uint32_t height : {12u, 16u, 24u})
            set.fonts.push_back(FixtureFont(height, "Fixture" + std::to_string(height) + "_0.tga"));
        return Load("sans.kfr", set);
    }
    // Pixel left edges of every glyph record.
    static std::vector<float> Lefts(const UiText& text) {
        std::vector<float> out;
        // Empty records for missing glyphs are included too, so an index here matches the index in
        // GetGlyphs.
        for (const UiGlyph& g : text.GetGlyphs()) out.push_back(g.m_Quad.m_Left);
        return out;
    }

    TempDir m_Dir;
    RasterizerSlots m_Saved{};
    DrawLog m_Log;
};

K_String Wide(const char16_t* text) {
    K_String out;
    out.SetWide(text);
    return out;
}

TEST_F(UiTextTest, BuildsNothingUntilAFontIsResolved) {
    ASSERT_NE(LoadFixture(), nullptr);
    UiText text;
    // Loading a font set does not by itself give a text a font; that happens in SetHeight further
    // down. Until then both measuring calls answer 0 and SetText stores the string without making
    // records.
    EXPECT_EQ(text.MeasureText(K_String("AB")), 0.0f);
    EXPECT_EQ(text.m_HorizontalAlign, 1);
    EXPECT_EQ(text.m_VerticalAlign, 2);
    EXPECT_EQ(text.m_Color.packed, 0xFFFFFFFFu);
    EXPECT_EQ(text.m_Height, 0.0f);
    EXPECT_EQ(text.m_pFont, nullptr);
    text.SetText(K_String("AB"));
    EXPECT_STREQ(text.GetText().GetNarrow(), "AB");
    EXPECT_TRUE(text.GetGlyphs().empty());
    EXPECT_EQ(text.MeasureRange(0, 1), 0.0f);

    // Height 0 takes the smallest font and snaps to its pixel height.
    text.SetHeight(0.0f);
    ASSERT_NE(text.m_pFont, nullptr);
    EXPECT_EQ(text.m_pFont->m_PixelHeight, 12u);
    EXPECT_FLOAT_EQ(text.m_Height, 12.0f / 600.0f);
    // The string set earlier gets its records now, so choosing a font rebuilds the glyphs without
    // another SetText.
    EXPECT_EQ(text.GetGlyphs().size(), 2u);

    // At or above the largest font the height is kept and the largest is scaled up.
    text.SetHeight(0.1f);
    EXPECT_EQ(text.m_pFont->m_PixelHeight, 24u);
    EXPECT_FLOAT_EQ(text.m_Height, 0.1f);
    // A height between fonts snaps to the next taller one.
    text.SetHeight(0.0225f);
    // 0.0225 * 600 = 13.5 pixels, which lies between the 12 and 16 pixel fonts.
    EXPECT_EQ(text.m_pFont->m_PixelHeight, 16u);
    EXPECT_FLOAT_EQ(text.m_Height, 16.0f / 600.0f);
}

TEST_F(UiTextTest, ReadsATextStyleRecord) {
    FontSource set;
    set.fonts.push_back(FixtureFont(16, "Fixture16_0.tga"));
    ASSERT_NE(Load("style.kfr", set), nullptr);
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource("version 1\nlist 3\nrecord\nu 9\nc 0xFF102030\nf 0.02\n"
                                       "i 0\ni 1\ns \"style.kfr\"\nu 9\n",
                                       file, &error),
              1)
        << error;
    const LayoutRecord& record = file.m_Lists[3][0];
    UiText text;
    // Read takes its values starting at this index and moves it past what it used. The style
    // begins at value 1 with the colour, then height, two alignments and font name, so a
    // successful read ends at 6, on the last number.
    size_t at = 0;
    EXPECT_EQ(text.Read(record, &at, K_String()), 0); // a u32 is no colour
    at = 1;
    K_String folder;
    folder.SetWide(m_Dir.Engine("").c_str());
    // The length test comes first so that an empty folder is never indexed at -1. The separator is
    // added only when missing, because the font name in the record is relative to this folder.
    if (folder.GetLength() && folder.GetWide()[folder.GetLength() - 1] != u'\\')
        folder.Append(K_String("\\"));
    ASSERT_EQ(text.Read(record, &at, folder), 1);
    EXPECT_EQ(at, 6u);
    EXPECT_EQ(text.m_Color.packed, 0xFF102030u);
    EXPECT_EQ(text.m_BaseColor.packed, 0xFF102030u);
    EXPECT_EQ(text.m_HorizontalAlign, 0);
    EXPECT_EQ(text.m_VerticalAlign, 1);
    ASSERT_NE(text.m_pFont, nullptr);
    // The record asks for 0.02, or 12 pixels, but the set named in it holds only a 16 pixel font,
    // so that one is chosen.
    EXPECT_EQ(text.m_pFont->m_PixelHeight, 16u);
    EXPECT_TRUE(text.GetGlyphs().empty());
}

TEST_F(UiTextTest, GlyphsWidthsAndPositions) {
    ASSERT_NE(LoadFixture(), nullptr);
    UiText text;
    text.SetHeight(0.02f); // 12 px font: line 11 px, scale 11/12
    text.SetVerticalAlign(1);
    // The pen starts at 0.1 * 800 = 80 pixels across and 0.1 * 600 = 60 pixels down.
    text.SetPosition(0.1f, 0.1f);
    struct Case {
        const char* text;
        std::vector<float> widths; // pixel widths of the records
        std::vector<float> lefts;  // laid out from x = 80 px
        float pixelWidth;
    };
    const Case cases[] = {
        // 'A' 7 * 11/12 -> 6, 'B' 8 -> 7, 'z' 6 -> 5.5 -> 6 (halves up); spacing 2 between.
        {"ABz", {6, 7, 6}, {80, 88, 97}, 6 + 2 + 7 + 2 + 6},
        // The space advances by the unscaled width of 't' (5), with no spacing.
        {"A B", {6, 4, 7}, {80, 88, 93}, 6 + 2 + 5 + 7},
        // A missing glyph is an empty record that advances by the spacing only.
        {"A?B", {6, 0, 7}, {80, 0, 90}, 6 + 2 + 2 + 7},
        // A trailing space keeps its advance.
        {"A ", {6, 4}, {80, 88}, 6 + 2 + 5},
    };
    for (const Case& c : cases) {
        text.SetText(K_String(c.text));
        const std::vector<UiGlyph>& glyphs = text.GetGlyphs();
        ASSERT_EQ(glyphs.size(), c.widths.size()) << c.text;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_EQ(glyphs[i].m_PixelWidth, c.widths[i]) << c.text << " " << i;
            if (glyphs[i].m_pGlyph) {
                EXPECT_EQ(glyphs[i].m_Quad.m_Height, 11.0f);
            }
        }
        EXPECT_EQ(Lefts(text), c.lefts) << c.text;
        // The total stops at the last glyph's right edge without its spacing: "ABz" ends at 97 + 6
        // = 103, and 103 - 80 = 23 pixels.
        EXPECT_FLOAT_EQ(text.m_PixelWidth, c.pixelWidth) << c.text;
        EXPECT_FLOAT_EQ(text.m_Width, c.pixelWidth / 800.0f) << c.text;
        // Measuring without glyphs gives the same width, as a fresh text in the style does.
        EXPECT_EQ(text.MeasureText(K_String(c.text)), text.m_Width) << c.text;
        for (const UiGlyph& g : glyphs) {
            if (g.m_pGlyph) {
                EXPECT_FLOAT_EQ(g.m_Quad.m_Top, 60.0f);
            }
        }
    }

    // Right and centre alignment, bottom alignment; colour and depth go into the quads.
    text.SetText(K_String("ABz"));
    text.SetHorizontalAlign(2);
    // The text is 23 pixels wide, so right alignment starts it at 80 - 23 = 57 and centring at 80
    // - 11.5 = 68.5. The setters move the existing records, with no new SetText.
    EXPECT_EQ(Lefts(text), (std::vector<float>{57, 65, 74}));
    text.SetHorizontalAlign(0);
    EXPECT_EQ(Lefts(text), (std::vector<float>{68.5f, 76.5f, 85.5f}));
    text.SetVerticalAlign(2);
    // Bottom alignment moves up by the full 12 pixel text height, not by the 11 pixel height of
    // the quads.
    EXPECT_FLOAT_EQ(text.GetGlyphs()[0].m_Quad.m_Top, 60.0f - 12.0f);
    text.SetColor(K_Color(0x80FF0000u));
    text.SetDepth(0.5f);
    for (const UiGlyph& g : text.GetGlyphs()) {
        for (const ScreenQuadVertex& v : g.m_Quad.m_Vertices) {
            EXPECT_EQ(v.colour, 0x80FF0000u);
            EXPECT_EQ(v.z, 0.5f);
        }
    }
    // SetColor left the base colour alone, so this returns to the white the text started with.
    text.RestoreBaseColor();
    EXPECT_EQ(text.GetGlyphs()[0].m_Quad.m_Vertices[0].colour, 0xFFFFFFFFu);
}

TEST_F(UiTextTest, MeasuringFittingAndSearching) {
    ASSERT_NE(LoadFixture(), nullptr);
    UiText text;
    text.SetHeight(0.02f);
    text.SetPosition(0.0f, 0.5f);
    // Left edges: A 0, 8, 16; space 24; B 29, 38, 47; space 56; z 61, 69, 77 (right edge 83).
    text.SetText(K_String("AAA BBB zzz"));
    const float px = 1.0f / 800.0f;
    // A range counts the spacing after its last character: three 'A' give 3 * (6 + 2) = 24, not
    // 22. An end past the text is clamped, while a reversed range or a start past the end measures
    // 0.
    EXPECT_FLOAT_EQ(text.MeasureRange(0, 2), 24 * px);
    EXPECT_FLOAT_EQ(text.MeasureRange(2, 4), (8 + 5 + 9) * px);
    EXPECT_FLOAT_EQ(text.MeasureRange(8, 99), 24 * px);
    EXPECT_EQ(text.MeasureRange(3, 2), 0.0f);
    EXPECT_EQ(text.MeasureRange(11, 12), 0.0f);

    // Fitting leaves out the spacing after the last character. From 0 with 55 pixels, character 6
    // ends at 47 + 7 = 54 and fits, while the next space would reach 61. Backward from 10, the
    // right edge is 83; character 4 at 29 needs 54 pixels, but the space at 24 would need 59. The
    // starting character is returned even if it is wider than the limit, and a start past the end
    // gives 0.
    const struct {
        float width;
        int from;
        int last, first; // LastFittingFrom(width, from), FirstFittingBefore(width, from)
    } fits[] = {
        {55 * px, 0, 6, 0},  {55 * px, 10, 10, 4}, {0.0f, 3, 3, 3},  {1.0f, 0, 10, 0},
        {1.0f, 10, 10, 0},   {3 * px, 4, 4, 4},    {1.0f, 12, 0, 0}, {22 * px, 8, 10, 6},
    };
    for (const auto& f : fits) {
        EXPECT_EQ(text.LastFittingFrom(f.width, f.from), f.last) << f.width << " " << f.from;
        EXPECT_EQ(text.FirstFittingBefore(f.width, f.from), f.first) << f.width << " " << f.from;
    }

    text.SetText(K_String("AB  z"));
    // The indices are A 0, B 1, spaces 2 and 3, z 4. A backward search for a space that finds none
    // returns 0, which is also the answer for a space at index 0. The forward one returns the
    // length, here 5. A backward start beyond the text comes back unchanged, as with 9.
    const struct {
        int (UiText::*search)(int) const;
        int from, found;
    } searches[] = {
        {&UiText::FindSpaceBackward, 1, 0},    {&UiText::FindSpaceBackward, 4, 3},
        {&UiText::FindSpaceBackward, 9, 9},    {&UiText::FindSpaceForward, 0, 2},
        {&UiText::FindSpaceForward, 4, 5},     {&UiText::FindNonSpaceBackward, 3, 1},
        {&UiText::FindNonSpaceForward, 2, 4},  {&UiText::FindNonSpaceForward, 0, 0},
    };
    for (const auto& s : searches) EXPECT_EQ((text.*s.search)(s.from), s.found) << s.from;
}

TEST_F(UiTextTest, HitTestOfACentredText) {
    UiText text;
    // The fields are set directly because hit testing needs only the box, not a font or glyphs.
    // Centred both ways on 0.5, the box spans 0.4 to 0.6 across and 0.49 to 0.51 down, and its
    // left edge counts as inside.
    text.m_Width = 0.2f;
    text.m_Height = 0.02f;
    text.m_HorizontalAlign = 0;
    text.m_VerticalAlign = 0;
    text.SetPosition(0.5f, 0.5f);
    const struct {
        float x, y;
        int hit;
    } cases[] = {{0.41f, 0.5f, 1}, {0.61f, 0.5f, 0}, {0.4f, 0.5f, 1},
                 {0.5f, 0.505f, 1}, {0.5f, 0.52f, 0}, {0.39f, 0.5f, 0}};
    for (const auto& c : cases) EXPECT_EQ(text.HitTest(c.x, c.y), c.hit) << c.x << " " << c.y;
    text.SetClipRect(0.45f, 0.0f, 1.0f, 1.0f);
    // The point is still inside the text's box but left of the clip edge at 0.45, so both tests
    // must pass for a hit.
    EXPECT_EQ(text.HitTest(0.41f, 0.5f), 0);
    // A turned rectangle is refused and the old one stays.
    text.SetClipRect(0.6f, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(text.m_Clip[0], 0.45f);
}

TEST_F(UiTextTest, ClippingCutsGlyphsAndTheirTextureCoordinates) {
    ASSERT_NE(LoadFixture(), nullptr);
    UiText text;
    text.SetHeight(0.04f); // 24 px font, line 23: 'A' 7 wide at 80, 'B' 8 wide at 89
    text.SetVerticalAlign(1);
    text.SetPosition(0.1f, 0.1f);
    text.SetText(K_String("AB"));
    ASSERT_EQ(Lefts(text), (std::vector<float>{80, 89}));
    const float uB = 11.0f / 256.0f; // after the space and 'A' on the page

    text.Draw();
    EXPECT_EQ(GetQueuedTextQuadCount(), 2u);
    DrawTextQuads();

    // The clip's right edge at 93 px halves 'B'.
    text.SetClipRect(0.0f, 0.0f, 93.0f / 800.0f, 1.0f);
    text.Draw();
    ASSERT_EQ(GetQueuedTextQuadCount(), 2u);
    // The first batch was logged as well, so it is cleared to leave only the clipped one.
    m_Log.vertices.clear();
    DrawTextQuads();
    // Both glyphs go out in a single draw call with four vertices each, so 'B' starts at index 4.
    ASSERT_EQ(m_Log.vertices.size(), 1u);
    ASSERT_EQ(m_Log.vertices[0].size(), 8u);
    const ScreenQuadVertex* b = &m_Log.vertices[0][4];
    EXPECT_EQ(b[2].x, 88.5f); // top-left, on the half pixel
    EXPECT_EQ(b[3].x, 92.5f); // top-right: 4 of 8 pixels kept
    EXPECT_FLOAT_EQ(b[2].u, uB);
    // Position and texture are cut in the same proportion: 93 - 89 = 4 of 8 pixels remain, hence
    // half of the glyph's 8/256 on the page.
    EXPECT_FLOAT_EQ(b[3].u, uB + 4.0f / 256.0f);
    EXPECT_EQ(b[0].y, 60.0f + 23.0f - 0.5f);

    // Wholly outside: nothing.
    text.SetClipRect(0.5f, 0.0f, 1.0f, 1.0f);
    text.Draw();
    EXPECT_EQ(GetQueuedTextQuadCount(), 0u);
}

TEST_F(UiTextTest, WrapsAtSpaces) {
    ASSERT_NE(LoadFixture(), nullptr);
    UiText text;
    text.SetHeight(0.02f);
    const float px = 1.0f / 800.0f;
    const struct {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"AAA BBB zzz", 55 * px, {"AAA BBB", "zzz"}},
        {"AAA BBB zzz", 1.0f, {"AAA BBB zzz"}},
        // A word wider than the width overflows on its own line and wrapping goes on.
        {"AAAAAAAAAA B", 30 * px, {"AAAAAAAAAA", "B"}},
        {"B AAAAAAAAAA B", 30 * px, {"B", "AAAAAAAAAA", "B"}},
        {"", 1.0f, {}},
    };
    for (const auto& c : cases) {
        text.SetText(K_String(c.text));
        std::vector<UiText> lines;
        text.WrapIntoLines(c.width, lines);
        std::vector<std::string> got;
        for (const UiText& line : lines) {
            // The null check is needed because a std::string cannot be built from a null pointer.
            got.push_back(line.GetText().GetNarrow() ? line.GetText().GetNarrow() : "");
            EXPECT_EQ(line.m_pFont, text.m_pFont);
        }
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST_F(UiTextTest, AHangulSyllableIsThreePiecesAtOnePen) {
    SetFontCodePage(949);
    FontSource source;
    source.letterSpacing = 0.0025f;
    // This source lists only the five Latin glyphs, so the Hangul pieces found below do not come
    // from its glyph list.
    source.fonts.push_back(FixtureFont(11, "DezeZivurev611_0.tga"));
    ASSERT_NE(Load("korean.kfr", source), nullptr);
    UiText text;
    text.SetHeight(11.0f / 600.0f); // line 10, scale 10/11: 'A' 6, jamo cells 10 -> 9, 'B' 7
    text.SetVerticalAlign(1);
    text.SetText(Wide(u"A\uD55CB"));
    const std::vector<UiGlyph>& glyphs = text.GetGlyphs();
    ASSERT_EQ(glyphs.size(), 5u);
    const uint16_t codes[] = {0x41, 0xAC71, 0xACD7, 0xACEF, 0x42};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_NE(glyphs[i].m_pGlyph, nullptr);
        EXPECT_EQ(glyphs[i].m_pGlyph->m_Code, codes[i]) << i;
    }
    // The three pieces share one pen position and advance once, by 9 + 2 = 11 pixels, which puts
    // 'B' at 8 + 11 = 19.
    EXPECT_EQ(Lefts(text), (std::vector<float>{0, 8, 8, 8, 19}));
    EXPECT_EQ(text.MeasureText(text.GetText()), text.m_Width);
    const float px = 1.0f / 800.0f;
    // Ranges and GetCharGlyph count characters, not records: character 1 is the syllable's three
    // records, and character 2 is record 4.
    EXPECT_FLOAT_EQ(text.MeasureRange(1, 1), 11 * px);
    EXPECT_FLOAT_EQ(text.MeasureRange(0, 2), 28 * px);
    EXPECT_EQ(text.GetCharGlyph(2), &glyphs[4]);
    EXPECT_EQ(text.GetCharGlyph(3), nullptr);
    EXPECT_EQ(text.NextCharGlyph(&glyphs[0]), &glyphs[1]);
    // Starting from a middle piece still skips the rest of its syllable, and going back lands on
    // the first piece.
    EXPECT_EQ(text.NextCharGlyph(&glyphs[2]), &glyphs[4]);
    EXPECT_EQ(text.PrevCharGlyph(&glyphs[4]), &glyphs[1]);
    EXPECT_EQ(text.PrevCharGlyph(&glyphs[0]), nullptr);
}

TEST(HangulTest, PiecesOfSyllablesAndJamo) {
    const struct {
        uint16_t code;
        uint32_t count;
        uint16_t pieces[3];
    } cases[] = {
        {0xD55C, 3, {0xAC00 + 113, 0xAC00 + 215, 0xAC00 + 239}}, // initial set 5, medial set 3
        {0xAC00, 2, {0xAC00, 0xAC00 + 152}},                     // no final: sets 0, 0
        {0xD7A3, 3, {0xAC00 + 5 * 19 + 18, 0xAC00 + 3 * 21 + 21 + 151, 0xAC00 + 27 + 235 + 27}},
        {0x3131, 1, {0xAC00}},       // a consonant alone: its initial piece
        {0x3133, 1, {0xAC00}},       // a final-only cluster: no initial, no medial
        {0x314F, 1, {0xAC00 + 152}}, // a vowel alone
        {0x0041, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        uint16_t pieces[3] = {0, 0, 0};
        ASSERT_EQ(ComposeHangul(c.code, pieces), c.count) << c.code;
        for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(pieces[i], c.pieces[i]) << c.code << " " << i;
    }
}

// Every syllable and compatibility jamo splits as the C library's Johab code says.
TEST(HangulTest, SplitAgreesWithJohab) {
    // These tables turn Johab's five-bit fields into the numbers SplitHangul returns, which count
    // from 1 and use 0 for an absent part. Unused field values map to 0 as well.
    const int cho[32] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                         15, 16, 17, 18, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int jung[32] = {0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 6, 7, 8, 9, 10, 11,
                          0, 0, 12, 13, 14, 15, 16, 17, 0, 0, 18, 19, 20, 21, 0, 0};
    const int jong[32] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                          15, 16, 0, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 0, 0};
    iconv_t cd = iconv_open("JOHAB", "UTF-16LE");
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    KAIDOMAR_NEED_FIXTURE(cd != iconv_t(-1), "the C library's JOHAB converter");
    std::vector<uint16_t> codes;
    for (uint32_t c = 0xAC00; c <= 0xD7A3; ++c) codes.push_back(uint16_t(c));
    for (uint32_t c = 0x3131; c <= 0x3163; ++c) codes.push_back(uint16_t(c));
    // 11172 is 19 * 21 * 28, the number of syllables, and 51 is the length of the jamo range.
    ASSERT_EQ(codes.size(), 11172u + 51u);
    for (uint16_t code : codes) {
        char in[2] = {char(code & 0xFF), char(code >> 8)};
        unsigned char out[4] = {0, 0, 0, 0};
        char* pIn = in;
        char* pOut = reinterpret_cast<char*>(out);
        // iconv advances the pointers and lowers the counts, so all four are set afresh for each
        // code. Two bytes left of four means exactly one two-byte character was written.
        size_t inLeft = 2, outLeft = 4;
        ASSERT_NE(iconv(cd, &pIn, &inLeft, &pOut, &outLeft), size_t(-1)) << code;
        ASSERT_EQ(outLeft, 2u) << code;
        const int b0 = out[0], b1 = out[1];
        // No valid part is -1, so a part that SplitHangul fails to write shows up as a mismatch.
        int initial = -1, medial = -1, final = -1;
        ASSERT_EQ(SplitHangul(code, &initial, &medial, &final), 1);
        // Below the top bit, a Johab code holds five bits each for initial, medial and final.
        // 0xD55C becomes 0xD065: the fields are 20, 3 and 5, and the tables turn them into 19, 1
        // and 4.
        EXPECT_EQ(initial, cho[(b0 >> 2) & 31]) << std::hex << code;
        EXPECT_EQ(medial, jung[(b0 & 3) * 8 + (b1 >> 5)]) << std::hex << code;
        EXPECT_EQ(final, jong[b1 & 31]) << std::hex << code;
    }
    iconv_close(cd);
    int a, b, c;
    EXPECT_EQ(SplitHangul(0x41, &a, &b, &c), 0);
}

} // namespace uitext_test
