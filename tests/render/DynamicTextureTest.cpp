// Dynamic textures on the null back end: sizes and formats, uploads, the pixels coming back
// after the device's textures are re-created, and the release of every user.
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "render/DynamicTexture.h"

#include <gtest/gtest.h>

#include <vector>

namespace dynamic_texture_test {

// Each test runs one DynamicTexture against a rasterizer brought up on the null device. Pixels are
// written to the texture's own copy, reach the device by Upload or by the function table's restore
// call, and are read back through the manager's record and the device's surface bytes. Create
// comes first: without a texture Upload returns 0 and the getters give null or zero.
class DynamicTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }
    void TearDown() override {
        // The member is destroyed only after TearDown has returned, so its texture is given up
        // here, while the manager and the device are still up.
        texture.Release();
        Rasterizer::Shutdown();
    }
    // Texel words as the device stores a 32-bit surface.
    static std::vector<uint32_t> Stored(K_TextureHandle handle) {
        std::vector<uint32_t> out;
        TextureRecord* pRecord = K_TextureMgr::GetTexture(handle);
        // A handle the manager does not know gives an empty vector, which fails a comparison with
        // expected texels instead of reading through null.
        if (!pRecord) return out;
        const NullRasterDevice::Texture& t = GetNullRasterDevice()->textures.at(pRecord->m_Surface);
        for (uint32_t y = 0; y < t.height; ++y)
            for (uint32_t x = 0; x < t.width; ++x) {
                uint32_t v = 0;
                // The lowest address holds the lowest byte: 33 22 11 00 becomes 0x00112233. Rows
                // are stepped by the pitch, which may be larger than width * 4.
                for (uint32_t i = 0; i < 4; ++i)
                    v |= uint32_t(t.bytes[size_t(y) * t.pitch + x * 4 + i]) << (8 * i);
                out.push_back(v);
            }
        return out;
    }
    DynamicTexture texture;
};

TEST_F(DynamicTextureTest, SidesAndFormats) {
    EXPECT_EQ(texture.Upload(), 0); // nothing made yet
    struct Case {
        unsigned side;
        int format;
        bool made;
        int storedFormat, depth;
    };
    // The refused sides, 100 and 0, come before anything has been made, so zeros are expected from
    // every getter. The later cases call Create again on the same object without a Release between
    // them. Formats 0 and 2 both end up stored as 2 with 24 bits.
    const Case cases[] = {{100, 1, false, 0, 0}, {0, 1, false, 0, 0},   {64, 0, true, 2, 24},
                          {16, 1, true, 1, 32},  {8, 16, true, 16, 16}, {256, 2, true, 2, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        K_String name("dyn");
        const K_TextureHandle handle = texture.Create(name, c.side, c.format);
        EXPECT_EQ(handle != nullptr, c.made);
        EXPECT_EQ(texture.GetSide(), c.made ? c.side : 0u);
        EXPECT_EQ(texture.GetFormat(), c.storedFormat);
        EXPECT_EQ(texture.GetBitDepth(), c.depth);
        EXPECT_EQ(texture.GetPixels() != nullptr, c.made);
    }
}

TEST_F(DynamicTextureTest, UploadsAndComesBackWithTheLastPixels) {
    K_String name("minimap");
    ASSERT_NE(texture.Create(name, 2, 2), nullptr);
    // A new texture reads as zero on the device before the first upload.
    EXPECT_EQ(Stored(texture.GetTexture()), std::vector<uint32_t>(4, 0u));
    uint32_t* p = texture.GetPixels();
    // The low byte of a pixel word is the one dropped in this format: 0x11223344 is stored as
    // 0x112233.
    p[0] = 0x11223344u, p[1] = 0x55667788u, p[2] = 0x99AABBCCu, p[3] = 0xDDEEFF00u;
    EXPECT_EQ(texture.Upload(), 1);
    // 24-bit: the colour bytes, no alpha.
    const std::vector<uint32_t> first = {0x112233u, 0x556677u, 0x99AABBu, 0xDDEEFFu};
    EXPECT_EQ(Stored(texture.GetTexture()), first);
    // Written but not uploaded: the re-created texture still shows them.
    p[0] = 0xFF000000u;
    // No Upload comes between the write through p and this call, so the 0xFF0000 read back can
    // only come from the texture's own pixel copy.
    RasterizerFuncTable.RestoreTextures();
    EXPECT_EQ(Stored(texture.GetTexture())[0], 0xFF0000u);
}

TEST_F(DynamicTextureTest, ReleaseTakesTheTextureFromEveryUser) {
    // The count is taken first so that the check after the release does not depend on what else
    // the manager holds.
    const uint32_t before = K_TextureMgr::GetCount();
    K_String name("clouds");
    ASSERT_NE(texture.Create(name, 4, 1), nullptr);
    // A second user of the same name shares the texture.
    DynamicTexture other;
    ASSERT_EQ(other.Create(name, 4, 1), texture.GetTexture());
    texture.Release();
    EXPECT_EQ(K_TextureMgr::GetCount(), before);
    // The second user keeps its handle, but the handle no longer resolves, and its Upload then
    // reports 0.
    EXPECT_EQ(K_TextureMgr::GetTexture(other.GetTexture()), nullptr);
    EXPECT_EQ(texture.GetTexture(), nullptr);
    EXPECT_EQ(texture.GetPixels(), nullptr);
    EXPECT_EQ(other.Upload(), 0);
}

} // namespace dynamic_texture_test
