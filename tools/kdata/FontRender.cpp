// kdata font render: draws the glyphs of a TrueType face at several pixel heights onto 256 x 256
// glyph pages (TGA, white with the coverage as alpha) and writes the font set's
// source in the form `kdata font build` reads. Each height is one font whose glyph cells are
// exactly that many pixels tall: the face is scaled so that its ascent and descent fill the
// cell, and a glyph is as wide as its advance.
#include "formats/FontWriter.h"
#include "formats/TgaWriter.h"
#include "kdata/KdataCommands.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kdata_font_render {
namespace {

constexpr int kPageSide = 256;
constexpr int kPadding = 1; // between cells, so that filtering never reads a neighbour

int Fail(const std::string& message) {
    return KdataFail("font", message);
}

// The BMP characters of UTF-8 text, control characters left out; malformed bytes are skipped.
std::set<uint32_t> Characters(const std::string& text) {
    std::set<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                   : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size()) {
            ++i;
            continue;
        }
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            ok = ok && (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        i += ok ? size_t(extra) + 1 : 1;
        if (ok && code >= 0x20 && code != 0x7F && code < 0x10000 && (code < 0xD800 || code > 0xDFFF))
            out.insert(code);
    }
    return out;
}

std::string Float(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

struct Page {
    std::vector<uint32_t> rgba = std::vector<uint32_t>(kPageSide * kPageSide, 0xFFFFFF00u);
};

// Renders one height; appends its lines to the source and writes its pages.
bool RenderHeight(FT_Face face, int height, const std::set<uint32_t>& codes, const std::string& dir,
                  const std::string& base, std::ostringstream& source, std::string& error) {
    const long span = long(face->ascender) - long(face->descender);
    if (span <= 0) {
        error = "the face has no ascent or descent";
        return false;
    }
    const FT_F26Dot6 size = FT_F26Dot6(int64_t(height) * 64 * face->units_per_EM / span);
    if (FT_Set_Char_Size(face, 0, size, 72, 72)) {
        error = "the face cannot be scaled to " + std::to_string(height) + " pixels";
        return false;
    }
    const int ascent = int((int64_t(face->ascender) * size / face->units_per_EM + 63) / 64);

    std::vector<Page> pages(1);
    std::ostringstream glyphs;
    int x = 0, y = 0;
    for (uint32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0 && code != 0x20) continue; // the face lacks it
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
        const FT_GlyphSlot slot = face->glyph;
        const int width = std::clamp(int((slot->advance.x + 32) >> 6), 1, kPageSide);
        if (x + width > kPageSide) {
            x = 0;
            y += height + kPadding;
        }
        if (y + height > kPageSide) {
            pages.emplace_back();
            x = 0;
            y = 0;
        }
        Page& page = pages.back();
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int py = ascent - slot->bitmap_top + int(row);
            if (py < 0 || py >= height) continue;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = slot->bitmap_left + int(column);
                if (px < 0 || px >= width) continue;
                const uint8_t alpha = bitmap.buffer[row * unsigned(bitmap.pitch) + column];
                page.rgba[size_t(y + py) * kPageSide + size_t(x + px)] = 0xFFFFFF00u | alpha;
            }
        }
        char line[128];
        std::snprintf(line, sizeof line, "glyph %zu 0x%04X %d %s %s %s\n", pages.size() - 1,
                      unsigned(code), width, Float(float(width) / kPageSide).c_str(),
                      Float(float(x) / kPageSide).c_str(), Float(float(y) / kPageSide).c_str());
        glyphs << line;
        x += width + kPadding;
    }

    source << "font " << height << " " << Float(float(height) / kPageSide) << "\n";
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string name = base + std::to_string(height) + "_" + std::to_string(i) + ".tga";
        TgaImage image;
        image.width = kPageSide;
        image.height = kPageSide;
        image.bitsPerPixel = 32;
        // 8 alpha bits and rows bottom row first: the engine reads the origin bits otherwise
        // than other programs do, and this layout is the one every reader agrees on.
        image.descriptor = 0x08;
        image.rgba = pages[i].rgba;
        if (!TgaWriter::WriteFile(dir + "/" + name, TgaWriter::Build(image))) {
            error = "cannot write " + dir + "/" + name;
            return false;
        }
        source << "page \"" << name << "\"\n";
    }
    source << glyphs.str();
    return true;
}

} // namespace
} // namespace kdata_font_render

// TTF HEIGHTS CHARS DIR: HEIGHTS as "12,16,24"; CHARS a UTF-8 file whose characters are drawn
// (the space always is). Writes DIR/<face><height>_<page>.tga and DIR/<face>.txt.
int RunFontRender(const std::string& ttf, const std::string& heights, const std::string& chars,
                  const std::string& dir) {
    using namespace kdata_font_render;
    std::vector<int> list;
    std::stringstream words(heights);
    for (std::string word; std::getline(words, word, ',');) {
        char* end = nullptr;
        const long value = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || value < 4 || value > kPageSide)
            return Fail("heights are pixel sizes from 4 to 256, separated by commas: " + heights);
        list.push_back(int(value));
    }
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    std::ifstream in(chars, std::ios::binary);
    if (!in) return Fail("cannot read " + chars);
    std::set<uint32_t> codes = Characters(std::string(std::istreambuf_iterator<char>(in), {}));
    codes.insert(0x20);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library)) return Fail("FreeType does not start");
    if (FT_New_Face(library, ttf.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        return Fail("cannot read the face " + ttf);
    }
    std::string base = ttf.substr(ttf.find_last_of('/') + 1);
    base = base.substr(0, base.find_last_of('.'));
    std::ostringstream source;
    source << "valid 1\nletterSpacing 0\nlineSpacing 0\n";
    std::string error;
    bool ok = true;
    for (int height : list)
        if (!(ok = RenderHeight(face, height, codes, dir, base, source, error))) break;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) return Fail(error);
    std::ofstream out(dir + "/" + base + ".txt", std::ios::binary);
    out << source.str();
    if (!out) return Fail("cannot write " + dir + "/" + base + ".txt");
    return 0;
}
