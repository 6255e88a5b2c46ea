#pragma once
// Bitmap fonts: font sets loaded from .kfr files, each holding fonts of one face at several
// pixel heights with their texture pages and sorted glyph tables, and the text-quad queue that
// text elements fill during a frame and DrawTextQuads draws once, batched by material. The sets
// live in one global list from their load until ClearFontSets. Main thread only.
//
// On a Korean locale, fonts whose first page is one of the known Korean faces get extra pages
// of Hangul jamo cells after their own glyphs, from which text elements compose syllables.
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

struct FontRecord;

struct K_Glyph {
    uint16_t m_PageIndex = 0;
    uint16_t m_Code = 0;
    float m_PixelWidth = 0.0f;
    float m_TextureWidth = 0.0f;
    float m_U = 0.0f;
    float m_V = 0.0f;
    // The page's materials; both null when the font has no such page.
    MaterialHandle m_pFontMaterial = nullptr;
    MaterialHandle m_pPointMaterial = nullptr;
};

class K_Font {
public:
    static constexpr uint32_t kJamoCellCount = 344;
    static constexpr uint16_t kJamoFirstCode = 0xAC00;

    // The glyph of a UTF-16 code unit, or null. On a Korean font the jamo cells answer for the
    // Hangul ranges the text elements compose from.
    const K_Glyph* FindGlyph(uint16_t code) const;

    int m_Korean = 0;
    uint32_t m_PixelHeight = 0;
    float m_GlyphTextureHeight = 0.0f; // every glyph's height, a fraction of the page height
    uint32_t m_GlyphCount = 0;
    std::vector<K_Glyph> m_Glyphs;
    std::vector<K_String> m_PageNames;
    std::vector<MaterialHandle> m_FontMaterials;
    std::vector<MaterialHandle> m_PointMaterials;
    // Index of the first generated jamo glyph (the file's glyph count); 0 with no jamo cells.
    uint32_t m_JamoBase = 0;
    uint32_t m_JamoCount = 0;
};

class FontSet {
public:
    // The font for text of that height (a fraction of the screen height): one of exactly the
    // height, else the smallest taller one, else the tallest. Null when the set has no fonts.
    const K_Font* FindFont(float heightFraction) const;

    K_String m_Name;
    uint32_t m_ReferenceCount = 0;
    float m_LetterSpacing = 0.0f; // fraction of the screen width added after every glyph
    float m_LineSpacing = 0.0f;   // fraction of the screen height added between lines
    uint32_t m_MaxPixelHeight = 0;
    std::vector<K_Font> m_Fonts;
};

using FontSetHandle = K_List<FontSet*>::Node*;

// The set loaded under that name (raising its reference count), else the set read from the
// file, which becomes the current default. Null when the file cannot be read or is refused
// (reported with its check and offset); a refused file leaves the list and the default as they
// were and takes no texture or material.
FontSetHandle LoadFontSet(const K_String& path);
FontSet* GetFontSet(FontSetHandle handle); // null for a handle not in the list
FontSetHandle FindFontSetByName(const K_String& name);
void ClearFontSets();
FontSetHandle GetDefaultFontSet();
void SetDefaultFontSet(FontSetHandle handle);

// The ANSI code page the fonts take the Korean flag from (949); tests may replace the
// locale's answer. 0 restores it.
void SetFontCodePage(uint32_t codePage);

// One queued glyph: four pre-transformed vertices (strip order of ScreenQuad: the quad's
// corners b, b+1, b+2, b+3 draw as triangles b, b+1, b+2 and b+1, b+3, b+2), drawn only when
// m_Draw is non-zero, with its material.
struct TextQuad {
    ScreenQuadVertex m_Vertices[4];
    float m_Draw = 1.0f;
    MaterialHandle m_pMaterial = nullptr;
};
constexpr uint32_t kTextQuadsPerDraw = 300;

void QueueTextQuad(const TextQuad& quad);
uint32_t GetQueuedTextQuadCount();
// Draws the queue in order, one draw per run of one material (at most 300 quads each), with
// alpha blending and testing on, then empties it.
void DrawTextQuads();
