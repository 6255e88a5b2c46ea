// Arbitrary bytes read as a bitmap font set. Anything may be refused, but nothing may read or
// write out of bounds, leak or hang; a set that is read writes back to exactly its bytes, and a
// set that loads (on a Korean locale or not, on the null device) finds its glyphs without
// reading past its glyph table.
#include "FuzzScratchFile.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "formats/FontWriter.h"
#include "k_standard/K_Refusal.h"
#include "screens/FontSetFile.h"
#include "screens/K_Font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("fontfuzz");
    return s_Scratch;
}

// Page names become materials that stay in the cache for the program's life: the rasterizer
// is started afresh now and then so that the fuzzer's names do not fill it.
void StartRasterizer() {
    static uint32_t s_Runs = 0;
    if (s_Runs++ % 256 != 0) return;
    Rasterizer::Shutdown();
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    if (Rasterizer::Init(0, &settings, nullptr) < 0) std::abort();
    static int s_Registered = 0;
    if (!s_Registered++) std::atexit(Rasterizer::Shutdown);
}

FontSource SourceOf(const FontSetFile& file) {
    FontSource source;
    source.valid = file.m_Valid;
    source.letterSpacing = file.m_LetterSpacing;
    source.lineSpacing = file.m_LineSpacing;
    for (const FontRecord& font : file.m_Fonts) {
        FontSourceFont out;
        out.pixelHeight = font.m_PixelHeight;
        out.glyphTextureHeight = font.m_GlyphTextureHeight;
        out.pageNames = font.m_StoredPageNames;
        for (const FontGlyphRecord& g : font.m_Glyphs)
            out.glyphs.push_back({g.m_PageIndex, g.m_Code, g.m_PixelWidth, g.m_TextureWidth, g.m_U, g.m_V});
        source.fonts.push_back(out);
    }
    source.trailing = file.m_Trailing;
    return source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    K_SetRefusalSink(nullptr);
    FontSetFile file;
    K_RefusalReason why;
    if (file.Read(data, size, &why)) {
        const std::vector<uint8_t> rebuilt = FontWriter::Build(SourceOf(file));
        if (rebuilt.size() != size || (size && std::memcmp(rebuilt.data(), data, size))) std::abort();
    } else if (!why.m_Check || why.m_Offset < 0 || uint64_t(why.m_Offset) > size) {
        std::abort();
    }

    StartRasterizer();
    GetNullRasterDevice()->ClearLog();
    SetFontCodePage(size && (data[size - 1] & 1) ? 949 : 1252);
    Scratch().Write(data, size);
    FontSetHandle handle = LoadFontSet(Scratch().EnginePath());
    if (FontSet* pSet = GetFontSet(handle)) {
        for (const K_Font& font : pSet->m_Fonts) {
            for (uint32_t code : {0x0u, 0x41u, 0x3131u, 0xAC00u, 0xAD57u, 0xD55Cu, 0xFFFFu}) {
                const K_Glyph* glyph = font.FindGlyph(uint16_t(code));
                if (glyph && (glyph < font.m_Glyphs.data() || glyph >= font.m_Glyphs.data() + font.m_Glyphs.size()))
                    std::abort();
            }
        }
    }
    ClearFontSets();
    return 0;
}
