#pragma once
// The stored form of a bitmap font set (.kfr), read from the whole file held in memory: what
// LoadFontSet builds its fonts from and what `kdata font dump` prints. Reading checks every
// count against the bytes left before anything is sized by it, so a corrupt file is refused
// with the check that failed and its byte offset instead of exhausting memory.
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

struct K_RefusalReason;

struct FontGlyphRecord {
    uint16_t m_PageIndex = 0;
    uint16_t m_Code = 0; // UTF-16 code unit
    float m_PixelWidth = 0.0f;
    float m_TextureWidth = 0.0f; // fraction of the page width
    float m_U = 0.0f;            // left edge, fraction of the page width
    float m_V = 0.0f;            // top edge, fraction of the page height
};

struct FontRecord {
    uint32_t m_PixelHeight = 0;
    float m_GlyphTextureHeight = 0.0f;
    std::vector<K_String> m_PageNames; // relative to the folder of the .kfr file
    std::vector<std::vector<uint8_t>> m_StoredPageNames; // each name's bytes as stored (tools)
    std::vector<FontGlyphRecord> m_Glyphs;
};

struct FontSetFile {
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kFontRecordMinSize = 16; // with no pages and no glyphs
    static constexpr uint32_t kPageNameMinSize = 5;    // form byte and size
    static constexpr uint32_t kGlyphRecordSize = 20;

    uint32_t m_Valid = 0;
    float m_LetterSpacing = 0.0f; // fraction of the screen width added after every glyph
    float m_LineSpacing = 0.0f;   // fraction of the screen height added between lines
    std::vector<FontRecord> m_Fonts;
    std::vector<uint8_t> m_Trailing; // bytes after the last font record (ignored by the engine)

    // 1 with the set read, 0 refused (pWhy: the check and its offset; the set is left empty). A
    // zero valid word, a float that is not finite, a count the bytes left cannot hold, a page
    // name that does not read and glyph codes that do not ascend are refused.
    int Read(const uint8_t* bytes, uint64_t size, K_RefusalReason* pWhy);
};
