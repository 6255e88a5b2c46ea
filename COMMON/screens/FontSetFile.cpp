/*
 * Parses a font set held in memory into plain records, or refuses it whole. Read takes the 16-byte
 * header, then calls ReadFont for each font; both go through one Reader, which holds the position
 * and the first failure. Each step runs only if those before it succeeded, and a refusal hands
 * that failure to the caller and empties the set. The bytes are borrowed for the call; what is
 * kept is copied out.
 */
#include "screens/FontSetFile.h"

#include "k_standard/K_Refusal.h"

#include <cmath>
#include <cstring>

namespace kfont_file {

// Typed little-endian reads that fail past the end and remember the first failed check.
class Reader {
public:
    Reader(const uint8_t* bytes, uint64_t size) : m_pBytes(bytes), m_Size(size) {}

    // Needs m_At to stay at or below m_Size, or the unsigned difference would wrap; the number
    // reads check the length before they move it.
    uint64_t Left() const { return m_Size - m_At; }
    uint64_t At() const { return m_At; }

    // Returns false so that callers can record the failure and return it in one expression. The
    // pointer is kept, not the text, and is passed on in K_RefusalReason after the Reader is gone,
    // so check must be a string literal.
    bool Fail(const char* check, uint64_t at) {
        if (!m_pCheck) {
            m_pCheck = check;
            m_FailedAt = at;
        }
        return false;
    }
    bool U16(uint16_t& out, const char* check) {
        if (Left() < 2) return Fail(check, m_At);
        out = uint16_t(m_pBytes[m_At] | m_pBytes[m_At + 1] << 8);
        m_At += 2;
        return true;
    }
    bool U32(uint32_t& out, const char* check) {
        if (Left() < 4) return Fail(check, m_At);
        // Each byte is widened to unsigned before its shift: as a promoted int, a top byte of 0x80
        // or more would overflow when shifted by 24.
        out = uint32_t(m_pBytes[m_At]) | uint32_t(m_pBytes[m_At + 1]) << 8 |
              uint32_t(m_pBytes[m_At + 2]) << 16 | uint32_t(m_pBytes[m_At + 3]) << 24;
        m_At += 4;
        return true;
    }
    bool F32(float& out, const char* check) {
        // Taken before the read, since U32 has moved on by 4 when the value is tested.
        const uint64_t at = m_At;
        uint32_t bits = 0;
        if (!U32(bits, check)) return false;
        std::memcpy(&out, &bits, 4);
        if (!std::isfinite(out)) return Fail("a stored float is not finite", at);
        return true;
    }
    // count records of at least minSize bytes each must fit in what is left.
    bool Fits(uint32_t count, uint32_t minSize, const char* check, uint64_t countAt) {
        // The product needs 64 bits: in 32, a count of 214748365 glyphs of 20 bytes would wrap to
        // 4 and pass.
        if (uint64_t(count) * minSize > Left()) return Fail(check, countAt);
        return true;
    }
    bool String(K_String& out, std::vector<uint8_t>& stored) {
        uint64_t used = 0;
        if (!out.ReadFromMemory(m_pBytes + m_At, Left(), used))
            return Fail("a page name is cut short or lacks its terminator", m_At);
        stored.assign(m_pBytes + m_At, m_pBytes + m_At + used);
        m_At += used;
        return true;
    }

    const uint8_t* m_pBytes;
    uint64_t m_Size;
    uint64_t m_At = 0;
    const char* m_pCheck = nullptr;
    uint64_t m_FailedAt = 0;
};

bool ReadFont(Reader& in, FontRecord& font) {
    uint32_t pages = 0, glyphs = 0;
    if (!in.U32(font.m_PixelHeight, "the font record is cut short") ||
        !in.F32(font.m_GlyphTextureHeight, "the font record is cut short"))
        return false;
    // Kept so that a count too large for the file is reported at its own offset, not at the one
    // after it.
    uint64_t countAt = in.At();
    if (!in.U32(pages, "the font record is cut short") ||
        !in.Fits(pages, FontSetFile::kPageNameMinSize, "the page count passes the end of the file",
                 countAt))
        return false;
    font.m_PageNames.resize(pages);
    font.m_StoredPageNames.resize(pages);
    for (uint32_t i = 0; i < pages; ++i)
        if (!in.String(font.m_PageNames[i], font.m_StoredPageNames[i])) return false;
    countAt = in.At();
    if (!in.U32(glyphs, "the glyph count is cut short") ||
        !in.Fits(glyphs, FontSetFile::kGlyphRecordSize,
                 "the glyph count passes the end of the file", countAt))
        return false;
    font.m_Glyphs.resize(glyphs);
    for (uint32_t i = 0; i < glyphs; ++i) {
        FontGlyphRecord& glyph = font.m_Glyphs[i];
        const uint64_t at = in.At();
        if (!in.U16(glyph.m_PageIndex, "a glyph record is cut short") ||
            !in.U16(glyph.m_Code, "a glyph record is cut short") ||
            !in.F32(glyph.m_PixelWidth, "a glyph record is cut short") ||
            !in.F32(glyph.m_TextureWidth, "a glyph record is cut short") ||
            !in.F32(glyph.m_U, "a glyph record is cut short") ||
            !in.F32(glyph.m_V, "a glyph record is cut short"))
            return false;
        // Lookups search the codes by halves: they must ascend.
        if (i > 0 && glyph.m_Code <= font.m_Glyphs[i - 1].m_Code)
            return in.Fail("glyph codes do not ascend", at);
    }
    return true;
}

} // namespace kfont_file

int FontSetFile::Read(const uint8_t* bytes, uint64_t size, K_RefusalReason* pWhy) {
    using kfont_file::Reader;
    *this = FontSetFile{};
    // Null bytes count as size 0, so the first read refuses them as a short header.
    Reader in(bytes, bytes ? size : 0);
    uint32_t count = 0;
    bool ok = in.U32(m_Valid, "the header is cut short");
    if (ok && m_Valid == 0) ok = in.Fail("the valid word is 0", 0);
    ok = ok && in.F32(m_LetterSpacing, "the header is cut short") &&
         in.F32(m_LineSpacing, "the header is cut short");
    const uint64_t countAt = in.At();
    ok = ok && in.U32(count, "the header is cut short") &&
         in.Fits(count, kFontRecordMinSize, "the font count passes the end of the file", countAt);
    if (ok) {
        m_Fonts.resize(count);
        for (FontRecord& font : m_Fonts)
            if (!(ok = kfont_file::ReadFont(in, font))) break;
    }
    if (!ok) {
        if (pWhy) {
            pWhy->m_Check = in.m_pCheck;
            pWhy->m_Offset = int64_t(in.m_FailedAt);
        }
        *this = FontSetFile{};
        return 0;
    }
    // Reached only after the header has been read, so bytes is not null here. Whatever follows the
    // last font is kept, not refused.
    m_Trailing.assign(bytes + in.At(), bytes + size);
    return 1;
}
