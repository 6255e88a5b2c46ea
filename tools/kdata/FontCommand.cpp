// kdata font: bitmap font sets (.kfr) as editable text and back. One field a line, in the order
// the file stores them:
//   valid 1
//   letterSpacing 0.00100000005        (floats print with nine digits and read back exactly)
//   lineSpacing 0
//   font 16 0.0625                     (pixel height, glyph texture height; starts a font)
//   page "Sans16_0.tga"                (a page name, stored in the wide form)
//   page-bytes 00050000004100...       (a page name stored any other way, as its bytes in hex)
//   glyph 0 0x0041 9 0.03515625 0 0    (page, code, pixel width, texture width, u, v)
//   trailing 0a0b                      (bytes after the last font, when there are any)
// `render` draws a TrueType face into glyph pages and writes that text for them (FontRender.cpp).
// The dump reads the file with the engine's own reader and prints the first refusal (check and
// byte offset) when it does not read.
#include "formats/FontWriter.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Unicode.h"
#include "kdata/KdataCommands.h"
#include "screens/FontSetFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

const char* const kFontUsage =
    "  kdata font dump FILE            a font set (.kfr) as text, or the first failed check\n"
    "                                  and its offset\n"
    "  kdata font build SRC FILE       a font set from text in the dump's form\n"
    "  kdata font render TTF HEIGHTS CHARS DIR\n"
    "                                  glyph pages (TGA) of a TrueType face at the pixel\n"
    "                                  heights (\"12,16,24\") for the characters of the UTF-8\n"
    "                                  file CHARS, and DIR/<face>.txt, their font set's source\n";

int RunFontRender(const std::string& ttf, const std::string& heights, const std::string& chars,
                  const std::string& dir);

namespace kdata_font {
namespace {

int Fail(const std::string& message) {
    return KdataFail("font", message);
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Float(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1) return false;
        out.push_back(uint8_t(value));
    }
    return true;
}

std::string ToUtf8(const K_String& text) {
    const uint32_t units = text.GetLength();
    std::string utf8;
    if (units) {
        const size_t length = K_Utf16ToUtf8Length(text.GetWide(), units);
        utf8.assign(length + 1, '\0');
        K_Utf16ToUtf8(text.GetWide(), units, utf8.data(), utf8.size());
        utf8.resize(length);
    }
    return utf8;
}

// A quoted name when the writer stores that text as exactly these bytes, else the bytes.
std::string PageLine(const K_String& name, const std::vector<uint8_t>& stored) {
    const std::string utf8 = ToUtf8(name);
    bool plain = FontWriter::StoredName(utf8) == stored;
    for (char c : utf8) plain = plain && c != '"' && c != '\\' && uint8_t(c) >= 0x20;
    if (plain) return "page \"" + utf8 + "\"";
    return "page-bytes " + Hex(stored);
}

std::string Dump(const FontSetFile& file) {
    std::ostringstream out;
    out << "valid " << file.m_Valid << "\nletterSpacing " << Float(file.m_LetterSpacing)
        << "\nlineSpacing " << Float(file.m_LineSpacing) << "\n";
    for (const FontRecord& font : file.m_Fonts) {
        out << "font " << font.m_PixelHeight << " " << Float(font.m_GlyphTextureHeight) << "\n";
        for (size_t i = 0; i < font.m_PageNames.size(); ++i)
            out << PageLine(font.m_PageNames[i], font.m_StoredPageNames[i]) << "\n";
        for (const FontGlyphRecord& glyph : font.m_Glyphs) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%04X", unsigned(glyph.m_Code));
            out << "glyph " << glyph.m_PageIndex << " " << code << " " << Float(glyph.m_PixelWidth)
                << " " << Float(glyph.m_TextureWidth) << " " << Float(glyph.m_U) << " "
                << Float(glyph.m_V) << "\n";
        }
    }
    if (!file.m_Trailing.empty()) out << "trailing " << Hex(file.m_Trailing) << "\n";
    return out.str();
}

bool Unsigned(const std::string& text, uint32_t limit, uint32_t& out) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || value > limit) return false;
    out = uint32_t(value);
    return true;
}

// The game refuses a font set holding a float that is not finite.
bool Real(const std::string& text, float& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return *end == '\0' && std::isfinite(out);
}

// One line into the source; false with a reason for a bad line.
bool ApplyLine(const std::string& line, FontSource& source, std::string& why) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    auto need = [&](size_t count) {
        if (args.size() == count) return true;
        why = "\"" + key + "\" takes " + std::to_string(count) + " values";
        return false;
    };
    if (key == "valid") {
        if (!need(1) || !Unsigned(args[0], 0xFFFFFFFFu, source.valid)) return false;
        if (!source.valid) why = "the game reads no font set whose valid word is 0";
        return source.valid != 0;
    }
    if (key == "letterSpacing") return need(1) && Real(args[0], source.letterSpacing);
    if (key == "lineSpacing") return need(1) && Real(args[0], source.lineSpacing);
    if (key == "trailing") return need(1) && FromHex(args[0], source.trailing);
    if (key == "font") {
        FontSourceFont font;
        if (!need(2) || !Unsigned(args[0], 0xFFFFFFFFu, font.pixelHeight) ||
            !Real(args[1], font.glyphTextureHeight))
            return false;
        source.fonts.push_back(font);
        return true;
    }
    if (source.fonts.empty()) {
        why = "\"" + key + "\" before the first \"font\" line";
        return false;
    }
    FontSourceFont& font = source.fonts.back();
    if (key == "page") {
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (open == std::string::npos || close == open) {
            why = "a page name is not quoted";
            return false;
        }
        font.pageNames.push_back(FontWriter::StoredName(line.substr(open + 1, close - open - 1)));
        return true;
    }
    if (key == "page-bytes") {
        std::vector<uint8_t> bytes;
        if (!need(1) || !FromHex(args[0], bytes)) return false;
        font.pageNames.push_back(bytes);
        return true;
    }
    if (key == "glyph") {
        FontSourceGlyph glyph;
        uint32_t page = 0, code = 0;
        if (!need(6) || !Unsigned(args[0], 0xFFFF, page) || !Unsigned(args[1], 0xFFFF, code) ||
            !Real(args[2], glyph.pixelWidth) || !Real(args[3], glyph.textureWidth) ||
            !Real(args[4], glyph.u) || !Real(args[5], glyph.v))
            return false;
        glyph.pageIndex = uint16_t(page);
        glyph.code = uint16_t(code);
        // The game looks codes up by halves: it reads no font whose codes do not ascend.
        if (!font.glyphs.empty() && glyph.code <= font.glyphs.back().code) {
            why = "glyph codes must ascend within a font";
            return false;
        }
        font.glyphs.push_back(glyph);
        return true;
    }
    why = "unknown key \"" + key + "\"";
    return false;
}

int Build(const std::string& sourcePath, const std::string& outPath) {
    std::ifstream in(sourcePath);
    if (!in) return Fail("cannot read " + sourcePath);
    FontSource source;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string why = "bad value";
        if (!ApplyLine(line, source, why))
            return Fail(sourcePath + ":" + std::to_string(number) + ": " + why + ": " + line);
    }
    std::string error;
    if (!FontWriter::WriteFile(outPath, FontWriter::Build(source), &error)) return Fail(error);
    return 0;
}

int DumpFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, bytes)) return Fail("cannot read " + path);
    FontSetFile file;
    K_RefusalReason why;
    if (!file.Read(bytes.data(), bytes.size(), &why)) {
        K_ReportRefusal(path.c_str(), why.m_Check, why.m_Offset);
        return 1;
    }
    std::fputs(Dump(file).c_str(), stdout);
    return 0;
}

} // namespace
} // namespace kdata_font

int RunFontCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_font::DumpFile(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_font::Build(argv[1], argv[2]);
    if (argc == 5 && !std::strcmp(argv[0], "render"))
        return RunFontRender(argv[1], argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage:\n%s", kFontUsage);
    return 2;
}
