// Team colours on the null back end: the colour table from the data file, recoloured pixels as
// the device stores them, and the cache of recoloured textures.
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "formats/TgaWriter.h"
#include "render/TeamColors.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace team_colors_test {

// Each test runs on a data file written into a temporary directory and loaded through gDatLoader,
// with the rasterizer started on the null device. A texture test writes a small TGA, asks
// gTeamColors for its recoloured version by name and team, and reads the texels back from the
// device's own bytes. The loader, the rasterizer and gTeamColors are globals that outlive a test,
// so TearDown empties them for the next one. The fixture only loads the table; a test must call
// gTeamColors.Init itself before it expects a colour or a texture.
class TeamColorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_globals::BuildDatLoader();
        std::vector<Data_TeamColors> rows(8);
        // Red rises and blue falls with the index, so a lookup that is off by one row gives a
        // different colour: row 7 is 0.7, 0.5, 0.3.
        for (int i = 0; i < 8; ++i) {
            rows[i] = Data_TeamColors{};
            rows[i].m_Id = i;
            rows[i].m_Red = 0.1f * float(i);
            rows[i].m_Green = 0.5f;
            rows[i].m_Blue = 1.0f - 0.1f * float(i);
        }
        // With these values truncating and rounding differ. 0.85 x 255 = 216.75 is D8 cut and D9
        // rounded, and 0.1 x 255 = 25.5 is 19 cut.
        rows[3].m_Red = 0.95f, rows[3].m_Green = 0.85f, rows[3].m_Blue = 0.1f;
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_TeamColors, rows);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }
    void TearDown() override {
        // The recoloured textures go back to the texture manager here, so this comes before the
        // rasterizer is shut down.
        gTeamColors.Release();
        Rasterizer::Shutdown();
        gDatLoader.Clear();
    }
    // The image's base name as the engine looks it up.
    K_String WriteImage(const std::string& name, const std::vector<uint32_t>& rgba) {
        // Four words fill the 2 x 2 image; each has red in its top byte and alpha in its lowest.
        TgaImage image;
        image.width = 2;
        image.height = 2;
        image.bitsPerPixel = 32;
        image.rgba = rgba;
        const std::vector<uint8_t> bytes = TgaWriter::Build(image);
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        return path;
    }
    static std::vector<uint32_t> Texels(K_TextureHandle handle) {
        std::vector<uint32_t> out;
        TextureRecord* pRecord = K_TextureMgr::GetTexture(handle);
        // An unknown handle gives an empty list, so a comparison with expected texels fails
        // instead of reading through null.
        if (!pRecord) return out;
        const NullRasterDevice::Texture& t = GetNullRasterDevice()->textures.at(pRecord->m_Surface);
        for (uint32_t y = 0; y < t.height; ++y)
            for (uint32_t x = 0; x < t.width; ++x) {
                uint32_t v = 0;
                // Rows are found by the pitch, which may be more than width x 4. The first byte in
                // memory becomes the lowest of the word.
                for (uint32_t i = 0; i < 4; ++i)
                    v |= uint32_t(t.bytes[size_t(y) * t.pitch + x * 4 + i]) << (8 * i);
                out.push_back(v);
            }
        return out;
    }
    testing_support::TempDir m_Dir;
};

// The device's 8-8-8-8 word of an engine RGBA word.
uint32_t As8888(uint32_t p) {
    // The word turns right by one byte, moving alpha from the bottom to the top: F2D819FF becomes
    // FFF2D819.
    return (p & 0xFF) << 24 | p >> 8;
}

TEST_F(TeamColorsTest, ColoursByIndexAndBlackOutside) {
    // This compares addresses: the shared Black object itself is returned, not a copy of it.
    EXPECT_EQ(gTeamColors.GetColor(0), &K_Color::Black); // before Init
    gTeamColors.Init(0);
    struct Case {
        int32_t index;
        float r, g, b, a;
    };
    const Case cases[] = {{0, 0.0f, 0.5f, 1.0f, 1.0f},
                          {3, 0.95f, 0.85f, 0.1f, 1.0f},
                          {7, 0.7f, 0.5f, 0.3f, 1.0f},
                          {-1, 0, 0, 0, 1},
                          {8, 0, 0, 0, 1},
                          {-100, 0, 0, 0, 1}};
    // Indices -1 and 8 lie just outside the eight rows, and both must still give a pointer that
    // can be read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const K_Color* p = gTeamColors.GetColor(c.index);
        EXPECT_FLOAT_EQ(p->r, c.r);
        EXPECT_FLOAT_EQ(p->g, c.g);
        EXPECT_FLOAT_EQ(p->b, c.b);
        EXPECT_FLOAT_EQ(p->a, c.a);
    }
}

TEST_F(TeamColorsTest, MarkedPixelsTakeTheTeamColourByteForByte) {
    gTeamColors.Init(0);
    // Marked: the three colour bytes zero (any alpha). Blue 1 or any colour is not marked.
    const K_String base =
        WriteImage("skin.tga", {0x000000FFu, 0x00000080u, 0x00000100u, 0xFF0000FFu});
    // Alpha survives the recolouring: 00000080 becomes F2D81980.
    K_TextureHandle texture = gTeamColors.GetColoredTexture(base, 3);
    ASSERT_NE(texture, nullptr);
    // Team 3: trunc(0.95 x 255) = F2, trunc(0.85 x 255) = D8, trunc(0.1 x 255) = 19.
    const std::vector<uint32_t> expected = {As8888(0xF2D819FFu), As8888(0xF2D81980u),
                                            As8888(0x00000100u), As8888(0xFF0000FFu)};
    EXPECT_EQ(Texels(texture), expected);
}

TEST_F(TeamColorsTest, TheCacheRemembersNamesTeamsAndFailures) {
    gTeamColors.Init(0);
    const K_String base = WriteImage("skin.tga", {0, 0, 0, 0});
    K_TextureHandle a = gTeamColors.GetColoredTexture(base, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(gTeamColors.GetColoredTexture(base, 2), a);
    EXPECT_EQ(gTeamColors.GetCacheCount(), 1u);
    // The same image for another team is an entry of its own, with its own texture.
    K_TextureHandle b = gTeamColors.GetColoredTexture(base, 5);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(gTeamColors.GetCacheCount(), 2u);
    // A missing image makes no texture, but the attempt is remembered.
    K_String missing;
    missing.SetWide(m_Dir.Engine("none.tga").c_str());
    EXPECT_EQ(gTeamColors.GetColoredTexture(missing, 1), nullptr);
    EXPECT_EQ(gTeamColors.GetCacheCount(), 3u);
    // The count stays at 3 on this second request, which shows that the failed entry was found and
    // not added again.
    EXPECT_EQ(gTeamColors.GetColoredTexture(missing, 1), nullptr);
    EXPECT_EQ(gTeamColors.GetCacheCount(), 3u);
    // No name or no team: nothing asked.
    EXPECT_EQ(gTeamColors.GetColoredTexture(K_String(), 1), nullptr);
    EXPECT_EQ(gTeamColors.GetColoredTexture(base, -1), nullptr);
    EXPECT_EQ(gTeamColors.GetCacheCount(), 3u);
    // Release takes the recoloured textures with their entries.
    const uint32_t before = K_TextureMgr::GetCount();
    gTeamColors.Release();
    // Three entries go but only two textures, since the entry for the missing image never had one.
    EXPECT_EQ(K_TextureMgr::GetCount(), before - 2);
    EXPECT_EQ(gTeamColors.GetCacheCount(), 0u);
}

} // namespace team_colors_test
