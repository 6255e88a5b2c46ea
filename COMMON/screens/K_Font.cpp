/*
 * Loads bitmap font sets, picks fonts and glyphs for text, and draws queued text quads in batches.
 * LoadFontSet reads and checks a file, then BuildFont turns each record into glyphs tied to page
 * materials and, for known Korean faces, adds a grid of jamo cells. The handles given out are
 * nodes of the set list in a single FontState, which also holds the default set, the code page and
 * the quad queue. DrawTextQuads sends the queue in order, then empties it. No call here takes a
 * lock, so they need to come from one thread at a time.
 */
#include "screens/K_Font.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/RasterTypes.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Refusal.h"
#include "platform/Input.h"
#include "screens/FontSetFile.h"

#include <cmath>
#include <cstdio>

namespace kfont_internal {

constexpr uint32_t kTextureFlags = 1024;
constexpr uint32_t kKoreanCodePage = 949;
// The "Point_" material samples its page without filtering: stage 0's minification and
// magnification filters become 1.
constexpr uint32_t kPointFilterClear = 0xFD7FFFFF;
// With bits 23 and 25 cleared by the mask and bits 22 and 24 set here, the bit pairs 22-23 and
// 24-25 each read 1; the other bits keep their values.
constexpr uint32_t kPointFilterSet = 0x01400000;
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendInverseSourceAlpha = 6;

// The Korean faces that get jamo pages, by the name of their first page.
struct JamoFace {
    const char* firstPage;
    const char* jamoPages; // a printf pattern of the jamo page number when there are several
    uint32_t pageCount;
    // Cell width and row pitch are in pixels of a 256 by 256 page; BuildFont divides by both, so
    // neither may be 0.
    uint32_t cellWidth;
    uint32_t rowPitch;
};
constexpr JamoFace kJamoFaces[] = {
    {"DezeZivurev611_0.tga", "ROK_10x11_01.tga", 1, 10, 11},
    {"DezeZivurev613_0.tga", "ROK_12x13_01.tga", 1, 12, 15},
    {"DezeZivurev615_0.tga", "ROK_13x15_%02d.tga", 2, 13, 17},
    {"DezeZivurev617_0.tga", "ROK_14x17_%02d.tga", 2, 14, 19},
    {"DezeZivurev621_0.tga", "ROK_18x21_%02d.tga", 3, 18, 23},
    {"DezeZivurev626_0.tga", "ROK_22x26_%02d.tga", 4, 22, 28},
    {"DezeZivurev628_0.tga", "ROK_24x28_%02d.tga", 5, 24, 30},
    {"DezeZivurev636_0.tga", "ROK_32x36_%02d.tga", 8, 32, 38},
};

// The state shared by all the functions below, created by the first call of State. The vertex and
// index arrays are scratch space that each batch overwrites from the start. Indices are 16 bits
// wide, so kTextQuadsPerDraw may not exceed 16384 (65536 vertices).
struct FontState {
    K_List<FontSet*> m_Sets{4, 4};
    FontSetHandle m_Default = nullptr;
    uint32_t m_CodePage = 0; // 0: the locale's
    K_List<TextQuad> m_Queue{256, 256};
    ScreenQuadVertex m_Vertices[kTextQuadsPerDraw * 4];
    uint16_t m_Indices[kTextQuadsPerDraw * 6];
};

FontState& State() {
    static FontState s_State;
    return s_State;
}

MaterialHandle PageMaterial(const K_String& name, K_TextureHandle texture) {
    // Made by the engine, never read from a .mat file.
    MaterialHandle material = MaterialCache::FindOrLoad(name, nullptr, 1);
    if (K_Material* pMaterial = MaterialCache::GetMaterial(material))
        pMaterial->SetStageTexture(0, texture);
    return material;
}

void AddPage(K_Font& font, const K_String& folder, const K_String& name) {
    K_TextureHandle texture = K_TextureMgr::Load(folder + name, kTextureFlags);
    // Both materials show the same texture but need separate names: the filter bits changed below
    // must affect only the point version.
    MaterialHandle fontMaterial = PageMaterial(name + "Font_", texture);
    MaterialHandle pointMaterial = PageMaterial(name + "Point_", texture);
    if (K_Material* pPoint = MaterialCache::GetMaterial(pointMaterial)) {
        uint32_t& word = pPoint->m_Stages[0].wordA;
        word = (word & kPointFilterClear) | kPointFilterSet;
    }
    // The three arrays grow together, so one page index addresses the name and both materials.
    font.m_PageNames.push_back(name);
    font.m_FontMaterials.push_back(fontMaterial);
    font.m_PointMaterials.push_back(pointMaterial);
}

const JamoFace* FindJamoFace(const K_String& firstPage) {
    for (const JamoFace& face : kJamoFaces) {
        K_String name;
        name.SetNarrow(face.firstPage);
        if (name.IsEqual(firstPage)) return &face;
    }
    return nullptr;
}

// Adds the file's pages first, so that the page indices stored in its glyphs hold as they are, and
// the jamo pages behind them. The glyphs follow the same order: the file's, then the jamo cells.
// Materials are attached last, when every page exists.
void BuildFont(K_Font& font, const FontRecord& record, const K_String& folder, int korean) {
    font.m_Korean = korean;
    font.m_PixelHeight = record.m_PixelHeight;
    font.m_GlyphTextureHeight = record.m_GlyphTextureHeight;
    for (const K_String& name : record.m_PageNames) AddPage(font, folder, name);

    // A Korean font whose first page is none of the known faces has no cell size: it gets no
    // jamo cells rather than a division by zero.
    const JamoFace* face =
        korean && !record.m_PageNames.empty() ? FindJamoFace(record.m_PageNames[0]) : nullptr;
    const uint32_t firstJamoPage = uint32_t(font.m_PageNames.size());
    if (face) {
        // Jamo pages are numbered from 1: page 2 of the third face gives ROK_13x15_02.tga. A name
        // without a pattern simply ignores the number.
        for (uint32_t page = 1; page <= face->pageCount; ++page) {
            char name[32];
            std::snprintf(name, sizeof name, face->jamoPages, int(page));
            K_String pageName;
            pageName.SetNarrow(name);
            AddPage(font, folder, pageName);
        }
    }

    const uint32_t fileGlyphs = uint32_t(record.m_Glyphs.size());
    font.m_Glyphs.resize(fileGlyphs + (face ? K_Font::kJamoCellCount : 0));
    for (uint32_t i = 0; i < fileGlyphs; ++i) {
        const FontGlyphRecord& in = record.m_Glyphs[i];
        K_Glyph& glyph = font.m_Glyphs[i];
        glyph.m_PageIndex = in.m_PageIndex;
        glyph.m_Code = in.m_Code;
        glyph.m_PixelWidth = in.m_PixelWidth;
        glyph.m_TextureWidth = in.m_TextureWidth;
        glyph.m_U = in.m_U;
        glyph.m_V = in.m_V;
    }
    if (face) {
        // Whole cells only; the rest of a row or page stays unused. With a width of 13 and a pitch
        // of 17, a row holds 19 cells and a page 19 * 15 = 285. Cell 300 then lands on the second
        // jamo page as cell 15: column 15, row 0, so U is 195 / 256 and V is 0.
        const uint32_t perRow = 256 / face->cellWidth;
        const uint32_t perPage = perRow * (256 / face->rowPitch);
        font.m_JamoBase = fileGlyphs;
        font.m_JamoCount = K_Font::kJamoCellCount;
        for (uint32_t i = 0; i < K_Font::kJamoCellCount; ++i) {
            K_Glyph& glyph = font.m_Glyphs[fileGlyphs + i];
            const uint32_t cell = i % perPage;
            glyph.m_Code = uint16_t(K_Font::kJamoFirstCode + i);
            glyph.m_PixelWidth = float(face->cellWidth);
            glyph.m_TextureWidth = float(face->cellWidth) / 256.0f;
            glyph.m_U = float(cell % perRow * face->cellWidth) / 256.0f;
            glyph.m_V = float(cell / perRow * face->rowPitch) / 256.0f;
            glyph.m_PageIndex = uint16_t(firstJamoPage + i / perPage);
        }
    }
    font.m_GlyphCount = uint32_t(font.m_Glyphs.size());
    for (K_Glyph& glyph : font.m_Glyphs) {
        // The file's page index is not checked when it is read, so a glyph naming a page that does
        // not exist is skipped here instead of indexing past the material arrays.
        if (glyph.m_PageIndex >= font.m_PageNames.size()) continue;
        glyph.m_pFontMaterial = font.m_FontMaterials[glyph.m_PageIndex];
        glyph.m_pPointMaterial = font.m_PointMaterials[glyph.m_PageIndex];
    }
}

// Reports its own failures, so the caller only has to stop. An empty file counts as read and
// yields no bytes; FontSetFile::Read then refuses it for its short header.
int ReadWholeFile(const K_String& path, std::vector<uint8_t>& bytes) {
    K_File file;
    uint32_t size = 0;
    if (!path.GetWide() || !file.Open(path.GetWide()) || !file.GetSize32(size)) {
        K_ReportRefusal(path, "the file cannot be opened", -1);
        return 0;
    }
    bytes.resize(size);
    if (size && !file.Read(bytes.data(), size, 1)) {
        K_ReportRefusal(path, "the file cannot be read", -1);
        return 0;
    }
    return 1;
}

// Sends the first pending quads of the scratch arrays, four vertices and six indices each, and
// sets the caller's count to 0 so that the next batch starts at the front. The count is reset even
// when the rasterizer has no draw function, which drops those quads.
void DrawPending(uint32_t& pending) {
    if (!pending) return;
    const RasterizerSlots& table = RasterizerFuncTable;
    if (table.DrawIndexedTriangleList)
        table.DrawIndexedTriangleList(State().m_Vertices, pending * 4, RasterFvf::kScreenColorTex1,
                                      State().m_Indices, pending * 6);
    pending = 0;
}

} // namespace kfont_internal

using namespace kfont_internal;

// Finds the glyph for a code, or null. In a Korean font with jamo cells, the codes of those cells
// are turned straight into an index; other codes outside the ranges tested here go to a binary
// search of the file's glyphs, which relies on the ascending order that FontSetFile::Read
// enforces.
const K_Glyph* K_Font::FindGlyph(uint16_t code) const {
    if (m_Glyphs.empty()) return nullptr;
    if (m_Korean && m_JamoCount) {
        // BuildFont lays the cells out in code order, so kJamoFirstCode + 5 is the glyph at
        // m_JamoBase + 5.
        if (code >= kJamoFirstCode && code < kJamoFirstCode + kJamoCellCount)
            return &m_Glyphs[m_JamoBase + (code - kJamoFirstCode)];
        if ((code >= 0x3131 && code <= 0x3163) || (code >= 0xAD58 && code <= 0xD7A3))
            return &m_Glyphs[m_JamoBase];
    }
    // Only the file's glyphs are searched: the jamo cells after them need not sort above them.
    const uint32_t searched = m_JamoCount ? m_JamoBase : uint32_t(m_Glyphs.size());
    // Without this, searched - 1 would wrap to the largest unsigned value.
    if (searched == 0) return nullptr;
    uint32_t low = 0, high = searched - 1;
    while (low <= high) {
        const uint32_t middle = low + (high - low) / 2;
        const uint16_t at = m_Glyphs[middle].m_Code;
        if (at == code) return &m_Glyphs[middle];
        if (at < code) {
            low = middle + 1;
        } else {
            // The code sorts below the first glyph; middle - 1 would wrap and keep the loop
            // running past the array.
            if (middle == 0) break;
            high = middle - 1;
        }
    }
    return nullptr;
}

// Picks the font for a height given as a fraction of the screen height, held to 0 to 1. An exact
// pixel height wins; otherwise the smallest font above the target, or the tallest one if none is
// above it. The pointer leads into m_Fonts and lasts only as long as that array is unchanged.
// Without a screen size the target is 0, which gives the smallest font.
const K_Font* FontSet::FindFont(float heightFraction) const {
    if (m_Fonts.empty()) return nullptr;
    const float fraction = heightFraction < 0.0f ? 0.0f : heightFraction > 1.0f ? 1.0f : heightFraction;
    uint32_t width = 0, height = 0;
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&width, &height);
    const uint32_t target = uint32_t(std::lround(double(height) * double(fraction)));
    const K_Font* candidate = &m_Fonts[0];
    for (const K_Font& font : m_Fonts) {
        if (font.m_PixelHeight == target) return &font;
        // While the candidate is too small any taller font replaces it, even one far above the
        // target; after that only smaller fonts still above the target do. For heights 10, 30, 16
        // and a target of 14 the candidate goes 10, 30, 16.
        if (candidate->m_PixelHeight < target) {
            if (font.m_PixelHeight > candidate->m_PixelHeight) candidate = &font;
        } else if (font.m_PixelHeight > target && font.m_PixelHeight < candidate->m_PixelHeight) {
            candidate = &font;
        }
    }
    return candidate;
}

FontSetHandle LoadFontSet(const K_String& path) {
    FontState& state = State();
    // A set already loaded gains a reference and is returned as it is; the default set changes
    // only on a fresh load.
    if (FontSetHandle found = FindFontSetByName(path)) {
        ++found->m_Data->m_ReferenceCount;
        return found;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return nullptr;
    FontSetFile file;
    K_RefusalReason why;
    if (!file.Read(bytes.data(), bytes.size(), &why)) {
        K_ReportRefusal(path, why);
        return nullptr;
    }
    K_String folder;
    path.GetDirectory(folder, 1);
    const uint32_t codePage = state.m_CodePage ? state.m_CodePage : platform::GetUserCodePage();
    // Decided once per load and stored in each font, so it holds for the life of the set.
    const int korean = codePage == kKoreanCodePage ? 1 : 0;

    // Everything that can refuse the file has run: from here the load takes its textures and
    // materials and cannot fail, so a refused file leaves nothing behind.
    FontSet* pSet = new FontSet;
    pSet->m_LetterSpacing = file.m_LetterSpacing;
    pSet->m_LineSpacing = file.m_LineSpacing;
    pSet->m_Fonts.resize(file.m_Fonts.size());
    for (size_t i = 0; i < file.m_Fonts.size(); ++i)
        BuildFont(pSet->m_Fonts[i], file.m_Fonts[i], folder, korean);
    pSet->m_Name = path;
    for (const K_Font& font : pSet->m_Fonts)
        if (font.m_PixelHeight > pSet->m_MaxPixelHeight) pSet->m_MaxPixelHeight = font.m_PixelHeight;
    FontSetHandle handle = state.m_Sets.AddTail(pSet);
    state.m_Default = handle;
    return handle;
}

// Compares the handle with the nodes of the list and reads data only from a node found there, so a
// handle that is not in the list gives null.
FontSet* GetFontSet(FontSetHandle handle) {
    if (!handle) return nullptr;
    for (FontSetHandle node = State().m_Sets.GetHeadNode(); node; node = node->m_pNext)
        if (node == handle) return node->m_Data;
    return nullptr;
}

FontSetHandle FindFontSetByName(const K_String& name) {
    for (FontSetHandle node = State().m_Sets.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data->m_Name.IsEqual(name)) return node;
    return nullptr;
}

// Deletes every set whatever its reference count, so no handle or font pointer may be used
// afterwards. The list holds plain pointers, hence the sets are deleted before the nodes; the
// default is reset because it points to one of those nodes.
void ClearFontSets() {
    FontState& state = State();
    for (FontSetHandle node = state.m_Sets.GetHeadNode(); node; node = node->m_pNext)
        delete node->m_Data;
    state.m_Sets.RemoveAll();
    state.m_Default = nullptr;
}

FontSetHandle GetDefaultFontSet() {
    return State().m_Default;
}

void SetDefaultFontSet(FontSetHandle handle) {
    State().m_Default = handle;
}

// Takes effect at the next fresh load; sets already loaded keep the choice made for them. 0 goes
// back to the user's code page.
void SetFontCodePage(uint32_t codePage) {
    State().m_CodePage = codePage;
}

void QueueTextQuad(const TextQuad& quad) {
    State().m_Queue.AddTail(quad);
}

uint32_t GetQueuedTextQuadCount() {
    return State().m_Queue.GetCount();
}

// Draws the queue with alpha blending and alpha test on, joining neighbouring quads of one
// material into a single call. Order is kept because later quads may cover earlier ones, so
// materials A, A, B, A take three calls and are not sorted into two.
void DrawTextQuads() {
    FontState& state = State();
    const RasterizerSlots& table = RasterizerFuncTable;
    if (!table.SetAlphaBlend || !table.SetAlphaTest || !table.GetAlphaBlend || !table.GetAlphaTest) {
        // Emptied even though nothing is drawn, or the queue would grow with every frame of text.
        state.m_Queue.RemoveAll();
        return;
    }
    // These two values are handed back at the end. The blend factors and the alpha reference are
    // not read, so afterwards they are the fixed ones passed there.
    const int blend = table.GetAlphaBlend();
    const int test = table.GetAlphaTest();
    table.SetAlphaBlend(1, kBlendSourceAlpha, kBlendInverseSourceAlpha);
    table.SetAlphaTest(1, 0.01f);
    K_Matrix identity;
    identity.SetIdentity();
    if (table.SetWorldMatrix) table.SetWorldMatrix(&identity);

    uint32_t pending = 0;
    MaterialHandle current = nullptr;
    // Tells the first quad from a repeat: current starts as null, so a first quad with a null
    // material would otherwise look unchanged and skip the reset of the texture stages.
    int applied = 0;
    for (const auto* node = state.m_Queue.GetHeadNode(); node; node = node->m_pNext) {
        const TextQuad& quad = node->m_Data;
        // Skipped before the material is compared, so a quad that is not drawn does not split a
        // batch.
        if (quad.m_Draw == 0.0f) continue;
        // The scratch arrays are full; the material stays applied for the quads that follow.
        if (pending == kTextQuadsPerDraw) DrawPending(pending);
        if (!applied || quad.m_pMaterial != current) {
            // The waiting quads belong to the previous material and must go out before the new one
            // is applied.
            DrawPending(pending);
            current = quad.m_pMaterial;
            applied = 1;
            K_Material* pMaterial = MaterialCache::GetMaterial(current);
            if (pMaterial && table.ApplyMaterial)
                table.ApplyMaterial(pMaterial);
            else if (!pMaterial && table.ResetTextureStages)
                table.ResetTextureStages();
        }
        // Indices count from the start of the batch: the third quad (pending 2) fills vertices 8
        // to 11 and gets indices 8, 9, 10 and 9, 11, 10, two triangles sharing the edge 9-10.
        const uint16_t b = uint16_t(pending * 4);
        for (int i = 0; i < 4; ++i) state.m_Vertices[b + i] = quad.m_Vertices[i];
        uint16_t* indices = &state.m_Indices[pending * 6];
        const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
        for (int i = 0; i < 6; ++i) indices[i] = uint16_t(b + order[i]);
        ++pending;
    }
    // The loop draws only on a full batch or a change of material, so the last batch is still
    // waiting here.
    DrawPending(pending);
    table.SetAlphaBlend(blend, kBlendSourceAlpha, kBlendInverseSourceAlpha);
    table.SetAlphaTest(test, 0.0f);
    state.m_Queue.RemoveAll();
}
