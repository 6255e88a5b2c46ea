/*
 * Checks font sets from the stored bytes up to the draw calls. Fixture sets are built in memory by
 * FontWriter, then either read straight by FontSetFile or written to a temporary folder and loaded
 * by path. The fixture class swaps slots of the rasterizer's function table for recorders that
 * write into a shared log, so batching can be compared as text without reading pixels. That log is
 * reached through a global pointer, valid between SetUp and TearDown. The last tests run the kdata
 * command line tool and check its text, its exit code and the files it leaves.
 */
#include "screens/FontSetFile.h"
#include "screens/K_Font.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "formats/FontWriter.h"
#include "k_standard/K_Refusal.h"
#include "support/Fixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace font_test {

using testing_support::TempDir;

// A face with known widths: space 4 px, 'A' 7 px, 'B' 8 px, 'z' 6 px on one 256 x 256 page.
FontSourceFont FixtureFont(uint32_t height, const std::string& page) {
    FontSourceFont font;
    font.pixelHeight = height;
    font.glyphTextureHeight = float(height) / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName(page));
    const struct {
        uint16_t code;
        float width;
    } glyphs[] = {{0x20, 4}, {0x41, 7}, {0x42, 8}, {0x7A, 6}};
    // Cells lie side by side along the top of the page, so each glyph starts where the previous
    // one ended: space at 0, 'A' at 4/256, 'B' at 11/256, 'z' at 19/256. The codes are listed in
    // ascending order because the reader refuses a font whose codes do not ascend.
    float u = 0.0f;
    for (const auto& g : glyphs) {
        font.glyphs.push_back({0, g.code, g.width, g.width / 256.0f, u, 0.0f});
        u += g.width / 256.0f;
    }
    return font;
}

// Keeps the fonts in the order the heights are given, which lets a test store them unsorted. The
// page name carries the height, so height 16 gives "Fixture16_0.tga" and material names can be
// told apart.
FontSource FixtureSet(std::vector<uint32_t> heights) {
    FontSource set;
    set.letterSpacing = 0.001f;
    set.lineSpacing = 0.0125f;
    for (uint32_t height : heights)
        set.fonts.push_back(FixtureFont(height, "Fixture" + std::to_string(height) + "_0.tga"));
    return set;
}

// Taking int lets character literals and numbers above 127 share one list without narrowing
// errors; each value is then cut to a byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(uint8_t(b));
    return out;
}

// Pins the file layout independently of FontWriter, so a mistake shared by the reader and the
// writer cannot hide. Numbers are little-endian: 00 00 80 3F is 0x3F800000, the float 1.0. A
// narrow name is the byte 01, a 32-bit size that counts the terminator (6 for "a.tga"), then the
// characters. Each glyph takes 20 bytes: page index and code as 16-bit values, then four floats.
TEST(FontSetFileTest, ReadsAHandLaidFile) {
    // One font: height 12, glyph texture height 0.5, one narrow page name "a.tga", two glyphs.
    const std::vector<uint8_t> bytes = Bytes({
        0x01, 0, 0, 0,  0x00, 0x00, 0x80, 0x3F,  0x00, 0x00, 0x00, 0x40,  0x01, 0, 0, 0,
        0x0C, 0, 0, 0,  0x00, 0x00, 0x00, 0x3F,  0x01, 0, 0, 0,
        0x01, 0x06, 0, 0, 0, 'a', '.', 't', 'g', 'a', 0,
        0x02, 0, 0, 0,
        0x00, 0x00, 0x41, 0x00,  0x00, 0x00, 0xE0, 0x40,  0x00, 0x00, 0x80, 0x3C,  0, 0, 0, 0,  0x00, 0x00, 0x80, 0x3E,
        0x03, 0x00, 0x5C, 0xD5,  0x00, 0x00, 0x40, 0x41,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    });
    FontSetFile file;
    ASSERT_EQ(file.Read(bytes.data(), bytes.size(), nullptr), 1);
    EXPECT_EQ(file.m_LetterSpacing, 1.0f);
    EXPECT_EQ(file.m_LineSpacing, 2.0f);
    ASSERT_EQ(file.m_Fonts.size(), 1u);
    const FontRecord& font = file.m_Fonts[0];
    EXPECT_EQ(font.m_PixelHeight, 12u);
    EXPECT_EQ(font.m_GlyphTextureHeight, 0.5f);
    ASSERT_EQ(font.m_PageNames.size(), 1u);
    K_String page;
    page.SetNarrow("a.tga");
    EXPECT_TRUE(font.m_PageNames[0].IsEqual(page));
    ASSERT_EQ(font.m_Glyphs.size(), 2u);
    EXPECT_EQ(font.m_Glyphs[0].m_Code, 0x41);
    EXPECT_EQ(font.m_Glyphs[0].m_PixelWidth, 7.0f);
    EXPECT_EQ(font.m_Glyphs[0].m_TextureWidth, 1.0f / 64.0f);
    EXPECT_EQ(font.m_Glyphs[0].m_V, 0.25f);
    // The font lists one page, yet page index 3 is read as stored: the reader does not refuse an
    // index past the page list.
    EXPECT_EQ(font.m_Glyphs[1].m_PageIndex, 3);
    EXPECT_EQ(font.m_Glyphs[1].m_Code, 0xD55C);
    EXPECT_EQ(font.m_Glyphs[1].m_PixelWidth, 12.0f);
    EXPECT_TRUE(file.m_Trailing.empty());
    // The writer lays the same record out the same way (it stores names in the wide form).
    FontSource source;
    source.letterSpacing = 1.0f;
    source.lineSpacing = 2.0f;
    FontSourceFont writtenFont;
    writtenFont.pixelHeight = 12;
    writtenFont.glyphTextureHeight = 0.5f;
    // Page names in a FontSourceFont are already encoded bytes, not text, so the narrow form can
    // be handed over directly and the result compared byte for byte.
    writtenFont.pageNames.push_back(Bytes({0x01, 0x06, 0, 0, 0, 'a', '.', 't', 'g', 'a', 0}));
    writtenFont.glyphs = {{0, 0x41, 7.0f, 1.0f / 64.0f, 0.0f, 0.25f}, {3, 0xD55C, 12.0f, 0, 0, 0}};
    source.fonts.push_back(writtenFont);
    EXPECT_EQ(FontWriter::Build(source), bytes);
}

// Each case breaks one thing in an otherwise good file and expects both the text of the check and
// the byte offset it reports. Offsets point at the field or record that failed: a bad width in the
// second glyph gives 69 + 20 + 4, while an ordering fault gives the start of the later glyph of
// the pair.
TEST(FontSetFileTest, RefusesWithTheCheckAndItsOffset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct RefusalCase {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* check;
        int64_t offset;
    };
    // Edits the source before it is laid out, for faults the writer can express. Counts that
    // disagree with the data have to be patched into the finished bytes instead, which withCount
    // does.
    auto built = [](auto edit) {
        FontSource source = FixtureSet({12});
        edit(source);
        return FontWriter::Build(source);
    };
    // Overwrites four bytes in little-endian order. The vector is taken by value, so the good
    // bytes stay intact for the following cases.
    auto withCount = [](std::vector<uint8_t> bytes, size_t at, uint32_t count) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(count >> (8 * i));
        return bytes;
    };
    // The four glyphs fill 80 bytes after offset 69. A count of 5 would need 100, and cutting
    // three bytes off leaves 77, so both cases fail at the count at 65 before a glyph is read.
    const std::vector<uint8_t> good = built([](FontSource&) {});
    // Header 16, font record: height 4, texture height 4, page count 4 at 24, the page name
    // "Fixture12_0.tga" (5 + 16 x 2 = 37 bytes) at 28, the glyph count at 65, glyphs from 69.
    const RefusalCase cases[] = {
        {"empty", {}, "the header is cut short", 0},
        {"valid word 0", built([](FontSource& s) { s.valid = 0; }), "the valid word is 0", 0},
        {"letter spacing not finite", built([&](FontSource& s) { s.letterSpacing = nan; }),
         "a stored float is not finite", 4},
        {"glyph width not finite",
         built([](FontSource& s) { s.fonts[0].glyphs[1].pixelWidth = INFINITY; }),
         "a stored float is not finite", 69 + 20 + 4},
        {"font count past the end", withCount(good, 12, 0x10000000),
         "the font count passes the end of the file", 12},
        {"page count past the end", withCount(good, 24, 1000), "the page count passes the end of the file", 24},
        {"glyph count past the end", withCount(good, 65, 5), "the glyph count passes the end of the file", 65},
        {"page name size past the end", withCount(good, 29, 0x7FFFFFFF),
         "a page name is cut short or lacks its terminator", 28},
        {"codes out of order",
         built([](FontSource& s) { std::swap(s.fonts[0].glyphs[1], s.fonts[0].glyphs[2]); }),
         "glyph codes do not ascend", 69 + 40},
        {"equal codes", built([](FontSource& s) { s.fonts[0].glyphs[3].code = 0x42; }),
         "glyph codes do not ascend", 69 + 60},
        {"cut inside a glyph", std::vector<uint8_t>(good.begin(), good.end() - 3),
         "the glyph count passes the end of the file", 65},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        FontSetFile file;
        K_RefusalReason why;
        EXPECT_EQ(file.Read(c.bytes.data(), c.bytes.size(), &why), 0);
        EXPECT_STREQ(why.m_Check, c.check);
        EXPECT_EQ(why.m_Offset, c.offset);
        // Holds for faults found deep inside a font record too, so a refused read leaves no
        // half-read fonts for a caller to use.
        EXPECT_TRUE(file.m_Fonts.empty());
    }
    // The unedited bytes must pass, which shows that the refusals above come from the edits and
    // not from the base file.
    FontSetFile file;
    EXPECT_EQ(file.Read(good.data(), good.size(), nullptr), 1);
}

// What reached the rasterizer's table while text was drawn.
struct DrawLog {
    // One line of text per recorded call, in call order, so a whole draw sequence can be compared
    // with a list of strings.
    std::vector<std::string> calls;
    // One entry per draw call, at the same position in indices and vertices.
    std::vector<std::vector<uint16_t>> indices;
    std::vector<std::vector<ScreenQuadVertex>> vertices;
    // The simulated alpha blend and alpha test switches. The getters report them and the setters
    // change them, and a test may preset them to stand for the state before drawing.
    int blend = 0, test = 0;
};
// The recorders take no context argument, so they find the running test's log here. It is null
// outside a test of the fixture, when the recorders that log must not be called.
DrawLog* g_Log = nullptr;

// A fixed size makes the font choice computable: a fraction of 0.02 of a height of 600 asks for 12
// pixels.
void RecordScreenSize(uint32_t* width, uint32_t* height) {
    *width = 800;
    *height = 600;
}
int RecordGetBlend() { return g_Log->blend; }
int RecordGetTest() { return g_Log->test; }
// Returns the previous switch and stores the new one, so code that saves the state by either the
// getter or the return value sees consistent answers.
int RecordSetBlend(int enable, uint32_t src, uint32_t dst) {
    const int previous = g_Log->blend;
    g_Log->blend = enable;
    g_Log->calls.push_back("blend " + std::to_string(enable) + " " + std::to_string(src) + " " +
                           std::to_string(dst));
    return previous;
}
int RecordSetTest(int enable, float reference) {
    const int previous = g_Log->test;
    g_Log->test = enable;
    char text[48];
    // Two decimals keep the text stable for comparison: a reference of 0.01 is logged as 0.01 and
    // zero as 0.00.
    std::snprintf(text, sizeof text, "test %d %.2f", enable, double(reference));
    g_Log->calls.push_back(text);
    return previous;
}
RasterResult RecordWorld(const K_Matrix*) {
    g_Log->calls.push_back("world");
    return kRasterOk;
}
// Logs the name rather than the handle, so expected sequences can be written as literals.
RasterResult RecordApply(K_Material* material) {
    g_Log->calls.push_back("material " + std::string(material->m_Name.GetNarrow()));
    return kRasterOk;
}
RasterResult RecordDraw(const void* vertices, uint32_t vertexCount, uint32_t fvf,
                        const uint16_t* indices, uint32_t indexCount) {
    g_Log->calls.push_back("draw " + std::to_string(vertexCount) + " " + std::to_string(indexCount) +
                           " fvf " + std::to_string(fvf));
    // Copies the arrays, because the log is examined after the call has returned and the caller's
    // buffers need not last that long.
    g_Log->indices.emplace_back(indices, indices + indexCount);
    const auto* v = static_cast<const ScreenQuadVertex*>(vertices);
    g_Log->vertices.emplace_back(v, v + vertexCount);
    return kRasterOk;
}

// Gives each test a started rasterizer, recording slots, an empty log and a folder of its own.
// GoogleTest builds a new fixture object per test, so files and log entries do not carry over.
class FontSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        // The table is saved after Init, so that TearDown puts back the slots as Init left them,
        // and before the recorders go in.
        m_Saved = RasterizerFuncTable;
        RasterizerFuncTable.GetScreenSize = RecordScreenSize;
        RasterizerFuncTable.GetAlphaBlend = RecordGetBlend;
        RasterizerFuncTable.GetAlphaTest = RecordGetTest;
        RasterizerFuncTable.SetAlphaBlend = RecordSetBlend;
        RasterizerFuncTable.SetAlphaTest = RecordSetTest;
        RasterizerFuncTable.SetWorldMatrix = RecordWorld;
        RasterizerFuncTable.ApplyMaterial = RecordApply;
        RasterizerFuncTable.DrawIndexedTriangleList = RecordDraw;
        g_Log = &m_Log;
    }
    void TearDown() override {
        // The order matters: font sets go while the rasterizer is still up, and the saved slots
        // return before the log pointer is cleared and Shutdown runs, so that shutdown cannot
        // reach a recorder with no log behind it. The code page is reset because it would
        // otherwise leak into the next test.
        ClearFontSets();
        SetFontCodePage(0);
        RasterizerFuncTable = m_Saved;
        g_Log = nullptr;
        Rasterizer::Shutdown();
    }

    // Returns the path in the form the engine loads, ready to pass to LoadFontSet or
    // FindFontSetByName.
    K_String Write(const std::string& name, const FontSource& source) {
        const std::vector<uint8_t> bytes = FontWriter::Build(source);
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        return path;
    }

    TempDir m_Dir;
    RasterizerSlots m_Saved{};
    DrawLog m_Log;
};

TEST_F(FontSetTest, LoadingTwiceSharesTheSet) {
    const K_String path = Write("sans.kfr", FixtureSet({12, 16, 24}));
    FontSetHandle first = LoadFontSet(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetDefaultFontSet(), first);
    FontSet* pSet = GetFontSet(first);
    ASSERT_NE(pSet, nullptr);
    // The count holds extra loads, not holders: 0 after the first load and 1 after the second.
    EXPECT_EQ(pSet->m_ReferenceCount, 0u);
    EXPECT_EQ(pSet->m_MaxPixelHeight, 24u);
    EXPECT_EQ(pSet->m_LetterSpacing, 0.001f);
    EXPECT_EQ(LoadFontSet(path), first);
    EXPECT_EQ(pSet->m_ReferenceCount, 1u);
    EXPECT_EQ(FindFontSetByName(path), first);

    // A refused file leaves the list and the default as they were.
    FontSource bad = FixtureSet({12});
    // 0x10 comes after the space's 0x20, so the second glyph breaks the order. Its record starts
    // at 69 + 20 = 89, the offset expected below.
    bad.fonts[0].glyphs[1].code = 0x10;
    const K_String badPath = Write("bad.kfr", bad);
    // Clears older text, so the search below can match just the refusal made by this load.
    K_ClearLastRefusal();
    EXPECT_EQ(LoadFontSet(badPath), nullptr);
    EXPECT_NE(K_GetLastRefusal().find("glyph codes do not ascend (offset 89)"), std::string::npos)
        << K_GetLastRefusal();
    FontSource invalid;
    invalid.valid = 0;
    EXPECT_EQ(LoadFontSet(Write("none.kfr", invalid)), nullptr);
    EXPECT_EQ(GetDefaultFontSet(), first);
    EXPECT_EQ(FindFontSetByName(badPath), nullptr);

    ClearFontSets();
    EXPECT_EQ(GetDefaultFontSet(), nullptr);
    // A handle is looked up, not followed blindly: once the sets are cleared, the old handle
    // yields null.
    EXPECT_EQ(GetFontSet(first), nullptr);
}

TEST_F(FontSetTest, FontChoiceByHeight) {
    // Heights in an order that exercises the walk, on an 800 x 600 screen.
    FontSetHandle handle = LoadFontSet(Write("sans.kfr", FixtureSet({24, 12, 16})));
    ASSERT_NE(handle, nullptr);
    const FontSet* pSet = GetFontSet(handle);
    // The fraction is of the screen height. The cases fit the smallest font at least as tall as
    // the request, or the tallest when none is: 0.0225 x 600 = 13.5 gives 16 although 12 is
    // nearer, and 0.05 x 600 = 30 gives 24. Zero and negative fractions give the smallest font.
    const struct {
        float fraction;
        uint32_t height;
    } cases[] = {{0.02f, 12}, {0.025f, 16}, {0.05f, 24}, {0.0f, 12}, {0.0225f, 16},
                 {-1.0f, 12}, {2.0f, 24}, {0.0266f, 16}};
    for (const auto& c : cases) {
        const K_Font* font = pSet->FindFont(c.fraction);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->m_PixelHeight, c.height) << c.fraction;
    }
    // A set with no fonts is a valid file and loads; the lookup then has nothing to return and
    // gives null.
    FontSource empty;
    const FontSet* pEmpty = GetFontSet(LoadFontSet(Write("empty.kfr", empty)));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->FindFont(0.02f), nullptr);
}

TEST_F(FontSetTest, GlyphsAndTheirMaterials) {
    FontSource source = FixtureSet({16});
    // A glyph on a page the file does not have.
    source.fonts[0].glyphs.push_back({7, 0x100, 5, 0, 0, 0});
    const FontSet* pSet = GetFontSet(LoadFontSet(Write("sans.kfr", source)));
    ASSERT_NE(pSet, nullptr);
    const K_Font& font = pSet->m_Fonts[0];
    // The missing codes probe the gaps of the lookup: below the first glyph (0x00), between
    // neighbours (0x21, 0x43) and above the last (0xFFFF).
    const struct {
        uint16_t code;
        float width; // 0: no glyph
    } cases[] = {{0x20, 4}, {0x41, 7}, {0x7A, 6}, {0x100, 5}, {0x43, 0}, {0x00, 0}, {0xFFFF, 0}, {0x21, 0}};
    for (const auto& c : cases) {
        const K_Glyph* glyph = font.FindGlyph(c.code);
        if (c.width == 0.0f) {
            EXPECT_EQ(glyph, nullptr) << c.code;
            continue;
        }
        ASSERT_NE(glyph, nullptr) << c.code;
        EXPECT_EQ(glyph->m_Code, c.code);
        EXPECT_EQ(glyph->m_PixelWidth, c.width);
    }
    const K_Glyph* onPage = font.FindGlyph(0x41);
    K_Material* pFont = MaterialCache::GetMaterial(onPage->m_pFontMaterial);
    K_Material* pPoint = MaterialCache::GetMaterial(onPage->m_pPointMaterial);
    ASSERT_NE(pFont, nullptr);
    ASSERT_NE(pPoint, nullptr);
    EXPECT_STREQ(pFont->m_Name.GetNarrow(), "Fixture16_0.tgaFont_");
    EXPECT_STREQ(pPoint->m_Name.GetNarrow(), "Fixture16_0.tgaPoint_");
    // Point sampling: both filters 1, the other bits as the font material has them.
    EXPECT_EQ(pPoint->m_Stages[0].wordA, (pFont->m_Stages[0].wordA & 0xFD7FFFFFu) | 0x01400000u);
    // Two 2-bit fields sit at bits 22 and 24. The mask above clears their high bits (23 and 25)
    // and the OR sets their low bits, so together they read 0101, which is 5.
    EXPECT_EQ((pPoint->m_Stages[0].wordA >> 22) & 0xF, 0x5u);
    // Page index 7 has no page behind it. The glyph is still found and keeps its width, but both
    // material handles are null, so users of a glyph must allow for that.
    const K_Glyph* offPage = font.FindGlyph(0x100);
    EXPECT_EQ(offPage->m_pFontMaterial, nullptr);
    EXPECT_EQ(offPage->m_pPointMaterial, nullptr);
    FontSet emptyFonts;
    emptyFonts.m_Fonts.resize(1);
    EXPECT_EQ(emptyFonts.m_Fonts[0].FindGlyph(0x41), nullptr);
}

// The added cells are expected when the code page is 949 at load time. The third face, with
// another name and height, shares the set but gets none.
TEST_F(FontSetTest, KoreanFontsGetJamoCells) {
    SetFontCodePage(949);
    FontSource source;
    source.fonts.push_back(FixtureFont(11, "DezeZivurev611_0.tga"));
    source.fonts.push_back(FixtureFont(28, "DezeZivurev628_0.tga"));
    source.fonts.push_back(FixtureFont(14, "Other14_0.tga"));
    const FontSet* pSet = GetFontSet(LoadFontSet(Write("korean.kfr", source)));
    ASSERT_NE(pSet, nullptr);
    const K_Font& small = pSet->m_Fonts[0];
    const K_Font& large = pSet->m_Fonts[1];
    const K_Font& other = pSet->m_Fonts[2];
    // One name from the file plus the added pages. Cells of 10 x 11 give 25 x 23 = 575 a page, so
    // 344 fit on one; at 80 a page the larger cells need five, which makes six names.
    ASSERT_EQ(small.m_PageNames.size(), 2u);
    EXPECT_STREQ(small.m_PageNames[1].GetNarrow(), "ROK_10x11_01.tga");
    ASSERT_EQ(large.m_PageNames.size(), 6u);
    EXPECT_STREQ(large.m_PageNames[5].GetNarrow(), "ROK_24x28_05.tga");
    EXPECT_EQ(small.m_GlyphCount, 4u + 344u);
    EXPECT_EQ(other.m_GlyphCount, 4u);

    // The cell number is the code minus 0xAC00. For the large font 343 = 4 x 80 + 23, so it lies
    // on the fifth added page at row 2, column 3: u = 3 x 24 = 72 and v = 2 x 30 = 60. Codes with
    // no cell of their own, such as 0xD55C and 0x3131, come back as the 0xAC00 glyph.
    struct JamoCase {
        const K_Font* font;
        uint16_t code;
        uint16_t cellCode; // the glyph found
        uint16_t page;
        float u, v; // in texels of the 256-texel page
    };
    // 10 x 11 cells: 25 a row; 24 x 28 cells (row pitch 30): 10 a row, 8 rows, 80 a page.
    const JamoCase cases[] = {
        {&small, 0xAC00, 0xAC00, 1, 0, 0},
        {&small, 0xAC00 + 26, 0xAC00 + 26, 1, 10, 11},
        {&small, 0xD55C, 0xAC00, 1, 0, 0},
        {&small, 0x3131, 0xAC00, 1, 0, 0},
        {&large, 0xAC00 + 343, 0xAC00 + 343, 1 + 4, 72, 60},
        {&large, 0xAC00 + 80, 0xAC00 + 80, 2, 0, 0},
    };
    for (const JamoCase& c : cases) {
        const K_Glyph* glyph = c.font->FindGlyph(c.code);
        ASSERT_NE(glyph, nullptr) << c.code;
        EXPECT_EQ(glyph->m_Code, c.cellCode);
        EXPECT_EQ(glyph->m_PageIndex, c.page) << c.code;
        // Exact comparison works because dividing a whole texel by 256 and multiplying back loses
        // nothing in a float.
        EXPECT_EQ(glyph->m_U * 256.0f, c.u) << c.code;
        EXPECT_EQ(glyph->m_V * 256.0f, c.v) << c.code;
        EXPECT_EQ(glyph->m_PixelWidth, c.font == &small ? 10.0f : 24.0f);
        EXPECT_NE(glyph->m_pFontMaterial, nullptr);
    }
    // The file's own glyphs are still found; a face with no jamo pages finds no syllable.
    EXPECT_EQ(small.FindGlyph(0x41)->m_PixelWidth, 7.0f);
    EXPECT_EQ(other.FindGlyph(0xAC00), nullptr);
    EXPECT_EQ(other.FindGlyph(0x7A)->m_PixelWidth, 6.0f);
}

// Uses the same face and page name as the Korean test, so the code page is what makes the
// difference.
TEST_F(FontSetTest, LocalesOtherThanKoreanGetNoJamo) {
    SetFontCodePage(1252);
    FontSource source;
    source.fonts.push_back(FixtureFont(11, "DezeZivurev611_0.tga"));
    const FontSet* pSet = GetFontSet(LoadFontSet(Write("korean.kfr", source)));
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->m_Fonts[0].m_PageNames.size(), 1u);
    EXPECT_EQ(pSet->m_Fonts[0].FindGlyph(0xAC00), nullptr);
}

// The corners get x, x + 1, x + 2 and x + 3, so a vertex in the log tells which quad and corner it
// came from. A draw value of 0 marks a quad to be skipped.
TextQuad Quad(MaterialHandle material, float x, float draw = 1.0f) {
    TextQuad quad;
    for (int i = 0; i < 4; ++i) quad.m_Vertices[i] = {x + float(i), 0, 0, 1, 0xFFFFFFFF, 0, 0};
    quad.m_Draw = draw;
    quad.m_pMaterial = material;
    return quad;
}

TEST_F(FontSetTest, TextQuadsDrawInBatches) {
    K_String nameA, nameB;
    nameA.SetNarrow("a.tgaFont_");
    nameB.SetNarrow("b.tgaFont_");
    MaterialHandle a = MaterialCache::FindOrLoad(nameA, nullptr, 1);
    MaterialHandle b = MaterialCache::FindOrLoad(nameB, nullptr, 1);
    // These calls frame every expected sequence, even for an empty queue. The closing pair shows
    // both switches at 0 because the log starts with them off.
    const std::vector<std::string> kOpen = {"blend 1 5 6", "test 1 0.01", "world"};
    const std::vector<std::string> kClose = {"blend 0 5 6", "test 0 0.00"};
    auto with = [&](std::vector<std::string> middle) {
        std::vector<std::string> all = kOpen;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), kClose.begin(), kClose.end());
        return all;
    };
    struct BatchCase {
        const char* name;
        std::vector<TextQuad> quads;
        std::vector<std::string> calls;
    };
    // One quad past the batch limit of 300. The full batch has 300 x 4 = 1200 vertices and 300 x 6
    // = 1800 indices, the rest 4 and 6, and the material is applied once for both.
    std::vector<TextQuad> many(301, Quad(a, 0));
    const BatchCase cases[] = {
        {"301 quads of one material: 300 and 1", many,
         with({"material a.tgaFont_", "draw 1200 1800 fvf 324", "draw 4 6 fvf 324"})},
        {"a quad not to be drawn keeps the batch", {Quad(a, 0), Quad(a, 10, 0.0f), Quad(a, 20)},
         with({"material a.tgaFont_", "draw 8 12 fvf 324"})},
        {"a material change draws what is pending", {Quad(a, 0), Quad(b, 10), Quad(b, 20), Quad(a, 30)},
         with({"material a.tgaFont_", "draw 4 6 fvf 324", "material b.tgaFont_", "draw 8 12 fvf 324",
               "material a.tgaFont_", "draw 4 6 fvf 324"})},
        {"an empty queue draws nothing", {}, with({})},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning in place resets the calls and the simulated switches while g_Log keeps
        // pointing at the same object.
        m_Log = DrawLog{};
        for (const TextQuad& quad : c.quads) QueueTextQuad(quad);
        DrawTextQuads();
        EXPECT_EQ(m_Log.calls, c.calls);
        EXPECT_EQ(GetQueuedTextQuadCount(), 0u);
    }
    // Two quads: corners b..b+3 as triangles (b, b+1, b+2) and (b+1, b+3, b+2); the skipped quad
    // left no vertices behind.
    m_Log = DrawLog{};
    QueueTextQuad(Quad(a, 0));
    QueueTextQuad(Quad(a, 10, 0.0f));
    QueueTextQuad(Quad(a, 20));
    DrawTextQuads();
    ASSERT_EQ(m_Log.indices.size(), 1u);
    EXPECT_EQ(m_Log.indices[0], (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    // Vertex 4 is the first corner of the second drawn quad. A value of 10 here would mean the
    // skipped quad had been copied in.
    EXPECT_EQ(m_Log.vertices[0][4].x, 20.0f);
    // States that were on before stay on.
    m_Log = DrawLog{};
    m_Log.blend = 1;
    m_Log.test = 1;
    QueueTextQuad(Quad(a, 0));
    DrawTextQuads();
    // Closing restores the switches found at the start rather than turning them off, so the last
    // two calls carry 1 where the cases above had 0.
    EXPECT_EQ(m_Log.calls.back(), "test 1 0.00");
    EXPECT_EQ(m_Log.calls[m_Log.calls.size() - 2], "blend 1 5 6");
}

// Dumping to text and building again must give identical bytes, including what text easily loses:
// a narrow page name, a name with a non-ASCII letter and quotes, and bytes after the last font.
TEST(KdataFontTest, DumpAndBuildRoundTrip) {
    TempDir dir;
    FontSource source = FixtureSet({12, 16});
    source.fonts[1].pageNames.push_back(Bytes({0x01, 0x03, 0, 0, 0, 'x', 'y', 0})); // narrow form
    source.fonts[1].pageNames.push_back(FontWriter::StoredName("Ω \"q\".tga"));
    source.trailing = Bytes({0x0A, 0x0B});
    const std::vector<uint8_t> bytes = FontWriter::Build(source);
    dir.WriteFile("a.kfr", std::string(bytes.begin(), bytes.end()));
    const std::string kdata = std::string("'") + KDATA_PATH + "' font ";
    std::string text;
    ASSERT_EQ(testing_support::RunCommand(kdata + "dump '" + dir.Native("a.kfr") + "'", &text), 0);
    // The wide name is printed as text and the narrow one as raw hex, which keeps its stored form
    // through the rebuild. The texture height is 16 / 256 = 0.0625.
    EXPECT_NE(text.find("font 16 0.0625\npage \"Fixture16_0.tga\"\npage-bytes 0103000000787900\n"),
              std::string::npos)
        << text;
    // The fields are page, code, pixel width, texture width, u and v: for 'A' 7 / 256 =
    // 0.02734375, and u = 4 / 256 = 0.015625 after the space.
    EXPECT_NE(text.find("glyph 0 0x0041 7 0.02734375 0.015625 0\n"), std::string::npos) << text;
    dir.WriteFile("a.txt", text);
    ASSERT_EQ(testing_support::RunCommand(kdata + "build '" + dir.Native("a.txt") + "' '" +
                                          dir.Native("b.kfr") + "'"),
              0);
    EXPECT_EQ(dir.ReadFile("b.kfr"), std::string(bytes.begin(), bytes.end()));

    // A refused file names its check and offset and fails.
    std::vector<uint8_t> bad = bytes;
    bad[0] = 0;
    bad[1] = 0;
    bad[2] = 0;
    bad[3] = 0;
    dir.WriteFile("bad.kfr", std::string(bad.begin(), bad.end()));
    // Standard error is merged into the output, so the message is captured whichever stream the
    // tool writes it to.
    ASSERT_EQ(testing_support::RunCommand(kdata + "dump '" + dir.Native("bad.kfr") + "' 2>&1", &text), 1);
    EXPECT_NE(text.find("the valid word is 0 (offset 0)"), std::string::npos) << text;
}

// Glyph pages drawn from DejaVu Sans: each font's cells are its height tall, every glyph lies on
// its page, and a drawn letter leaves coverage in its cell while the page past the glyphs stays
// empty.
TEST(KdataFontTest, RendersGlyphPagesFromATrueTypeFace) {
    const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    KAIDOMAR_NEED_FIXTURE(std::filesystem::exists(face), "DejaVu Sans (fonts-dejavu-core) at " << face);
    TempDir dir;
    // The letters are out of order, the e acute is two UTF-8 bytes, and a newline and a control
    // character follow. The expected glyphs are sorted by code, include a space that the text does
    // not list, and have none for the last two characters.
    dir.WriteFile("chars.txt", "BA\xC3\xA9\n\x01");
    const std::string kdata = std::string("'") + KDATA_PATH + "' font ";
    ASSERT_EQ(testing_support::RunCommand(kdata + "render '" + face + "' 12,24 '" +
                                          dir.Native("chars.txt") + "' '" + dir.Native("out") + "'"),
              0);
    ASSERT_EQ(testing_support::RunCommand(kdata + "build '" + dir.Native("out/DejaVuSans.txt") +
                                          "' '" + dir.Native("out/set.kfr") + "'"),
              0);
    const std::string bytes = dir.ReadFile("out/set.kfr");
    FontSetFile file;
    ASSERT_EQ(file.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr), 1);
    ASSERT_EQ(file.m_Fonts.size(), 2u);
    for (const FontRecord& font : file.m_Fonts) {
        SCOPED_TRACE(font.m_PixelHeight);
        EXPECT_EQ(font.m_GlyphTextureHeight * 256.0f, float(font.m_PixelHeight));
        ASSERT_EQ(font.m_Glyphs.size(), 4u); // space, A, B, e acute
        const uint16_t codes[] = {0x20, 0x41, 0x42, 0xE9};
        for (size_t i = 0; i < 4; ++i) {
            const FontGlyphRecord& glyph = font.m_Glyphs[i];
            EXPECT_EQ(glyph.m_Code, codes[i]);
            EXPECT_GT(glyph.m_PixelWidth, 0.0f);
            // Texture width in texels equals pixel width, so glyphs are stored at the size they
            // are drawn.
            EXPECT_EQ(glyph.m_TextureWidth * 256.0f, glyph.m_PixelWidth);
            EXPECT_LE(glyph.m_U + glyph.m_TextureWidth, 1.0f);
        }
        const std::string page = dir.ReadFile("out/" + std::string(font.m_PageNames[0].GetNarrow()));
        // An 18-byte TGA header and four bytes per pixel, with nothing after them. The width is at
        // bytes 12 and 13 and the height at 14 and 15, low byte first.
        ASSERT_EQ(page.size(), 18u + 256u * 256u * 4u);
        EXPECT_EQ(uint8_t(page[12]) | uint8_t(page[13]) << 8, 256);
        EXPECT_EQ(uint8_t(page[14]) | uint8_t(page[15]) << 8, 256);
        // Rows are stored bottom row first.
        auto alpha = [&](int x, int y) {
            // y counts from the top, so y = 0 reads stored row 255. Alpha is the fourth byte of a
            // pixel.
            return uint8_t(page[18 + (size_t(255 - y) * 256 + size_t(x)) * 4 + 3]);
        };
        // Sums alpha over the glyph's cell starting from the page's top row, without using m_V, so
        // it suits glyphs in the first row of cells, as these few are.
        auto covered = [&](const FontGlyphRecord& glyph) {
            int sum = 0;
            const int left = int(glyph.m_U * 256.0f);
            for (int y = 0; y < int(font.m_PixelHeight); ++y)
                for (int x = left; x < left + int(glyph.m_PixelWidth); ++x) sum += alpha(x, y);
            return sum;
        };
        EXPECT_EQ(covered(font.m_Glyphs[0]), 0); // the space
        EXPECT_GT(covered(font.m_Glyphs[1]), 0);
        EXPECT_GT(font.m_Glyphs[2].m_PixelWidth, 0.0f);
        EXPECT_EQ(alpha(255, 255), 0);
    }
    // The same 'A' must be wider at 24 than at 12, which shows that the requested sizes reach the
    // drawing and that the fonts keep the order asked for.
    EXPECT_GT(file.m_Fonts[1].m_Glyphs[1].m_PixelWidth, file.m_Fonts[0].m_Glyphs[1].m_PixelWidth);
}

} // namespace font_test
