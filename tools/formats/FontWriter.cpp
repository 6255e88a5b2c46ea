/*
 * Flattens a FontSource into the bytes of a font set in one forward pass, taking the counts from
 * the vectors' sizes. Page names are copied as they stand, so callers first turn them into stored
 * form with StoredName. Words, floats, strings and the file itself are written through MatWriter.
 */
#include "formats/FontWriter.h"

#include "formats/MatWriter.h"

namespace font_writer {

void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

} // namespace font_writer

std::vector<uint8_t> FontWriter::Build(const FontSource& source) {
    std::vector<uint8_t> out;
    MatWriter::AppendU32(out, source.valid);
    MatWriter::AppendF32(out, source.letterSpacing);
    MatWriter::AppendF32(out, source.lineSpacing);
    MatWriter::AppendU32(out, uint32_t(source.fonts.size()));
    for (const FontSourceFont& font : source.fonts) {
        MatWriter::AppendU32(out, font.pixelHeight);
        MatWriter::AppendF32(out, font.glyphTextureHeight);
        MatWriter::AppendU32(out, uint32_t(font.pageNames.size()));
        // No length is added here: the bytes must already be a complete stored string, or the
        // reader loses its place.
        for (const std::vector<uint8_t>& name : font.pageNames)
            out.insert(out.end(), name.begin(), name.end());
        MatWriter::AppendU32(out, uint32_t(font.glyphs.size()));
        for (const FontSourceGlyph& glyph : font.glyphs) {
            // Two 16-bit fields and four floats make up the 20 bytes of a glyph.
            font_writer::AppendU16(out, glyph.pageIndex);
            font_writer::AppendU16(out, glyph.code);
            MatWriter::AppendF32(out, glyph.pixelWidth);
            MatWriter::AppendF32(out, glyph.textureWidth);
            MatWriter::AppendF32(out, glyph.u);
            MatWriter::AppendF32(out, glyph.v);
        }
    }
    // No count covers these bytes.
    out.insert(out.end(), source.trailing.begin(), source.trailing.end());
    return out;
}

std::vector<uint8_t> FontWriter::StoredName(const std::string& utf8) {
    std::vector<uint8_t> out;
    MatWriter::AppendString(out, utf8);
    return out;
}

bool FontWriter::WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes,
                           std::string* error) {
    return MatWriter::WriteFile(nativePath, bytes, error);
}
