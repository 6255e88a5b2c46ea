#pragma once
// Writes bitmap font sets (.kfr) as LoadFontSet reads them: the header, then each font record
// with its page names in the engine string's stored form and its 20-byte glyph records. Used by
// `kdata font` and by tests and fuzz seeds for their fixtures. Glyphs are written in the order
// given (a test may write them out of order to see the reader refuse them).
#include <cstdint>
#include <string>
#include <vector>

struct FontSourceGlyph {
    uint16_t pageIndex = 0;
    uint16_t code = 0;
    float pixelWidth = 0.0f;
    float textureWidth = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

struct FontSourceFont {
    uint32_t pixelHeight = 0;
    float glyphTextureHeight = 0.0f;
    std::vector<std::vector<uint8_t>> pageNames; // each in its stored form (StoredName)
    std::vector<FontSourceGlyph> glyphs;
};

struct FontSource {
    uint32_t valid = 1;
    float letterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    std::vector<FontSourceFont> fonts;
    std::vector<uint8_t> trailing; // written after the last font
};

class FontWriter {
public:
    static std::vector<uint8_t> Build(const FontSource& source);
    // The stored form of a UTF-8 name (wide form; empty text is stored without text).
    static std::vector<uint8_t> StoredName(const std::string& utf8);
    static bool WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes,
                          std::string* error = nullptr);
};
