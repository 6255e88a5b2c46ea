// A fixture font's glyph quads drawn offscreen on Mesa through the whole engine path (the page
// loaded by the texture manager, its "Font_" material, the batched draw with alpha blending),
// with the pixels read back against colours worked out from the scene.
#include "screens/K_Font.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/FontWriter.h"
#include "formats/TgaWriter.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/Fixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace font_gl_test {

constexpr uint32_t kTargetWidth = 320; // resolution index 1
constexpr uint32_t kTargetHeight = 200;
constexpr uint32_t kDiffuse = 0xFF406080u; // the text colour of every quad

// A quad in screen pixels over the glyph's cell, edges on half pixels as screen quads put them.
TextQuad GlyphQuad(const K_Glyph& glyph, float glyphTextureHeight, float left, float top,
                   float height) {
    TextQuad quad;
    const float right = left + glyph.m_PixelWidth, bottom = top + height;
    const float u0 = glyph.m_U, u1 = glyph.m_U + glyph.m_TextureWidth;
    const float v0 = glyph.m_V, v1 = glyph.m_V + glyphTextureHeight;
    // Strip order: bottom-left, bottom-right, top-left, top-right.
    quad.m_Vertices[0] = {left - 0.5f, bottom - 0.5f, 0.5f, 1.0f, kDiffuse, u0, v1};
    quad.m_Vertices[1] = {right - 0.5f, bottom - 0.5f, 0.5f, 1.0f, kDiffuse, u1, v1};
    quad.m_Vertices[2] = {left - 0.5f, top - 0.5f, 0.5f, 1.0f, kDiffuse, u0, v0};
    quad.m_Vertices[3] = {right - 0.5f, top - 0.5f, 0.5f, 1.0f, kDiffuse, u1, v0};
    quad.m_pMaterial = glyph.m_pFontMaterial;
    return quad;
}

bool Near(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 2) return false;
    }
    return true;
}

TEST(FontGlTest, GlyphQuadsDrawTheirCellsBlended) {
    ResetRasterizerForTest();
    RasterDevice* device = CreateGlRasterDevice();
    SetRasterDevice(device);
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    const int started = Rasterizer::Init(1, &settings, nullptr);
    if (started != 0) {
        const std::string reason = GetGlRasterDeviceError(device);
        ResetRasterizerForTest();
        DestroyGlRasterDevice(device);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }

    // The page: 'A' a solid white 8 x 16 block at the top left, 'B' beside it white at half
    // alpha, transparent green elsewhere (a glyph sampled from the wrong place shows green).
    testing_support::TempDir dir;
    TgaImage page;
    page.width = 256;
    page.height = 256;
    page.descriptor = 0x08; // 8 alpha bits; rows bottom row first, as every reader agrees
    page.rgba.assign(256 * 256, 0x00FF0000u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) page.rgba[size_t(y) * 256 + size_t(x)] = x < 8 ? 0xFFFFFFFFu : 0xFFFFFF80u;
    ASSERT_TRUE(TgaWriter::WriteFile(dir.Native("Fixture16_0.tga"), TgaWriter::Build(page)));
    FontSource source;
    FontSourceFont font;
    font.pixelHeight = 16;
    font.glyphTextureHeight = 16.0f / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName("Fixture16_0.tga"));
    font.glyphs = {{0, 'A', 8, 8.0f / 256.0f, 0, 0}, {0, 'B', 8, 8.0f / 256.0f, 8.0f / 256.0f, 0}};
    source.fonts.push_back(font);
    const std::vector<uint8_t> bytes = FontWriter::Build(source);
    dir.WriteFile("fixture.kfr", std::string(bytes.begin(), bytes.end()));
    K_String path;
    path.SetWide(dir.Engine("fixture.kfr").c_str());
    const FontSet* pSet = GetFontSet(LoadFontSet(path));
    ASSERT_NE(pSet, nullptr);
    const K_Font& fixture = pSet->m_Fonts[0];
    const K_Glyph* a = fixture.FindGlyph('A');
    const K_Glyph* b = fixture.FindGlyph('B');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    const K_Color black(0xFF000000u);
    RasterizerFuncTable.Clear(3, &black);
    RasterizerFuncTable.SetCullMode(1);
    QueueTextQuad(GlyphQuad(*a, fixture.m_GlyphTextureHeight, 20, 30, 16));
    TextQuad hidden = GlyphQuad(*a, fixture.m_GlyphTextureHeight, 100, 30, 16);
    hidden.m_Draw = 0.0f;
    QueueTextQuad(hidden);
    QueueTextQuad(GlyphQuad(*b, fixture.m_GlyphTextureHeight, 28, 30, 16));
    DrawTextQuads();
    std::vector<uint32_t> image(kTargetWidth * kTargetHeight);
    ASSERT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kTargetWidth), int32_t(kTargetHeight)},
                                                image.data()),
              kRasterOk);
    auto pixel = [&](int x, int y) { return image[size_t(y) * kTargetWidth + size_t(x)] & 0xFFFFFFu; };
    // Stage 0 modulates twice texture by diffuse: white texels give twice (0x40, 0x60, 0x80).
    const uint32_t full = 0x80C0FFu;
    // Half the texel's alpha: half that colour over black.
    const uint32_t half = 0x406080u;
    const struct {
        int x, y;
        uint32_t colour;
    } cases[] = {{20, 30, full}, {27, 45, full}, {24, 38, full}, {28, 30, half}, {35, 45, half},
                 {19, 38, 0},    {36, 38, 0},    {24, 29, 0},    {24, 46, 0},    {104, 38, 0}};
    for (const auto& c : cases)
        EXPECT_TRUE(Near(pixel(c.x, c.y), c.colour))
            << c.x << "," << c.y << ": " << std::hex << pixel(c.x, c.y) << " not " << c.colour;

    ClearFontSets();
    ResetRasterizerForTest();
    DestroyGlRasterDevice(device);
}

} // namespace font_gl_test
