// The texture back end on the null device: which device format each source becomes, the pixels
// written into it, compressed files with and without the device's DXT formats, static textures,
// the binding cache, screen capture, and the re-creation of every texture with its device.
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DxtDecode.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "formats/DdsWriter.h"
#include "formats/TgaWriter.h"
#include "k_standard/K_Color.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace texture_test {

using testing_support::TempDir;

// A compressed format is told by its FourCC alone, so every other field stays zero. A test adds
// this entry to the null device's format list when it wants DXT1 offered.
constexpr RasterPixelFormat kDxt1Format = {0, 0, 0, 0, 0, kFourCCDxt1};

// The rasterizer and its null device are global, so they are reset both before and after a test.
// Starting the rasterizer is left to the test body, which lets a test change the device's format
// list or the settings first.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        device = GetNullRasterDevice();
    }
    void TearDown() override { ResetRasterizerForTest(); }

    // The log is cleared after Init so that later call counts hold only what the test itself
    // caused. A failed ASSERT here returns from this helper only; the test body carries on.
    void Start() {
        ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
        device->ClearLog();
    }

    // Writes through the native path but returns the engine's path for the same file, which is
    // what the texture manager is given. The stream is closed before returning so the bytes are on
    // disk when a load follows.
    K_String Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir.Native(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        K_String path;
        path.SetWide(dir.Engine(name).c_str());
        return path;
    }

    // The pixels are RGBA words, red in the top byte, whatever depth the file gets. An empty list
    // is allowed; the capture test counts on it giving a picture of zero texels.
    K_String WriteTga(const std::string& name, uint16_t w, uint16_t h, uint8_t bits,
                      const std::vector<uint32_t>& rgba) {
        TgaImage image;
        image.width = w;
        image.height = h;
        image.bitsPerPixel = bits;
        image.rgba = rgba;
        return Write(name, TgaWriter::Build(image));
    }

    // Goes from handle to record to the null device's own copy of the surface. If either lookup
    // fails it returns one shared empty texture, so a test fails on a comparison instead of
    // following a null pointer. Look the surface up again after the device is re-created, since
    // the record may then name another one.
    const NullRasterDevice::Texture& Surface(K_TextureHandle handle) {
        static const NullRasterDevice::Texture s_None{};
        TextureRecord* pRecord = K_TextureMgr::GetTexture(handle);
        if (!pRecord) return s_None;
        auto found = device->textures.find(pRecord->m_Surface);
        return found == device->textures.end() ? s_None : found->second;
    }

    // Texel (x, y) of a 16- or 32-bit surface as stored.
    static uint32_t Texel(const NullRasterDevice::Texture& t, uint32_t x, uint32_t y) {
        const uint32_t bytes = t.format.bitCount / 8;
        uint32_t v = 0;
        // Bytes are joined lowest first, as the device stores them: 08 C4 in a 16-bit surface
        // reads as 0xC408. Rows are found by pitch, not by width, because a surface row may be
        // longer than its texels.
        for (uint32_t i = 0; i < bytes; ++i)
            v |= uint32_t(t.bytes[size_t(y) * t.pitch + x * bytes + i]) << (8 * i);
        return v;
    }

    NullRasterDevice* device = nullptr;
    DisplayModeSettings settings;
    TempDir dir;
};

// The device words the engine's RGBA words become, written out per format.
uint32_t As8888(uint32_t p) {
    // Alpha moves from the low byte to the top and the colours shift down: 0xC0804020 becomes
    // 0x20C08040.
    return (p & 0xFF) << 24 | p >> 8;
}
uint32_t AsX888(uint32_t p) {
    // Same colour layout with the alpha dropped and the top byte zero: 0xC0804020 becomes
    // 0x00C08040.
    return p >> 8;
}
uint32_t As565(uint32_t p) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue without rounding: C0, 80, 40 give 0x18,
    // 0x20 and 8, packed as 0xC408.
    return (p >> 27) << 11 | ((p >> 18) & 0x3F) << 5 | ((p >> 11) & 0x1F);
}
uint32_t As4444(uint32_t p) {
    // Keeps the top four bits of each channel and puts alpha first: 0xC0804020 becomes 0x2C84.
    return ((p >> 4) & 0xF) << 12 | (p >> 28) << 8 | ((p >> 20) & 0xF) << 4 | ((p >> 12) & 0xF);
}
uint32_t As1555(uint32_t p) {
    return ((p & 0xFF) >> 7) << 15 | (p >> 27) << 10 | ((p >> 19) & 0x1F) << 5 | ((p >> 11) & 0x1F);
}

TEST_F(TextureTest, SourcesBecomeTheFormatsTheirDepthAndFlagsAskFor) {
    Start();
    const uint32_t pixel = 0xC0804020; // r C0, g 80, b 40, a 20
    struct Case {
        const char* what;
        uint8_t bits;
        int flags;
        uint32_t bitCount;
        uint32_t alphaMask;
        int formatCode;
        uint32_t stored; // texel (0, 0) as the device holds it
    };
    // Depth and flags decide together. Only 32-bit sources keep alpha: forced down by 0x40 they
    // become 4-4-4-4, while a 24-bit source becomes 5-6-5. A 16-bit file holds five bits per
    // colour, so its expected values start from the pixel masked with 0xF8F8F800, and forcing it
    // to 32 bits with 0x80 brings neither the lost bits nor an alpha.
    const Case cases[] = {
        {"32-bit", 32, 0, 32, 0xFF000000u, 1, As8888(pixel)},
        {"24-bit", 24, 0, 32, 0, 2, AsX888(pixel)},
        {"16-bit", 16, 0, 16, 0, 32, As565(pixel & 0xF8F8F800u)},
        {"32-bit forced to 16", 32, 0x40, 16, 0xF000, 16, As4444(pixel)},
        {"16-bit forced to 32", 16, 0x80, 32, 0, 2, AsX888(pixel & 0xF8F8F800u)},
        {"24-bit forced to 16", 24, 0x40, 16, 0, 32, As565(pixel)},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own file name, so none can be answered with a texture loaded for an
        // earlier one.
        K_String path = WriteTga("t" + std::to_string(n++) + ".tga", 3, 2, c.bits,
                                 std::vector<uint32_t>(6, pixel));
        K_TextureHandle handle = K_TextureMgr::Load(path, c.flags);
        ASSERT_NE(handle, nullptr) << c.what;
        const NullRasterDevice::Texture& t = Surface(handle);
        EXPECT_EQ(t.format.bitCount, c.bitCount) << c.what;
        EXPECT_EQ(t.format.alphaMask, c.alphaMask) << c.what;
        EXPECT_EQ(K_TextureMgr::GetTexture(handle)->m_Format, c.formatCode) << c.what;
        // The six texels are equal, so the far corner must hold the same word as the first;
        // reading it also covers the second row.
        EXPECT_EQ(Texel(t, 2, 1), c.stored) << c.what;
        EXPECT_EQ(t.dynamic, 1) << c.what;
    }
}

TEST_F(TextureTest, RowsArriveTopRowFirstAndOddSizesStay) {
    Start();
    std::vector<uint32_t> picture;
    // The product wraps at 32 bits and scatters the values, so a misplaced row or column shows up
    // as a wrong texel. Alpha is forced to 0xFF and does not vary.
    for (uint32_t i = 0; i < 300 * 200; ++i) picture.push_back((i * 2654435761u) | 0xFF);
    K_TextureHandle handle = K_TextureMgr::Load(WriteTga("odd.tga", 300, 200, 32, picture), 0);
    ASSERT_NE(handle, nullptr);
    const NullRasterDevice::Texture& t = Surface(handle);
    EXPECT_EQ(t.width, 300u);
    EXPECT_EQ(t.height, 200u);
    // The first and last rows would show a flipped picture, and row 1 a wrong row length. Texel
    // (151, 1), for example, must be picture[451].
    for (uint32_t y : {0u, 1u, 199u})
        for (uint32_t x : {0u, 151u, 299u})
            EXPECT_EQ(Texel(t, x, y), As8888(picture[y * 300 + x])) << x << "," << y;
}

TEST_F(TextureTest, CompressedFilesGoToTheDeviceOrAreDecoded) {
    const uint32_t w = 8, h = 4;
    std::vector<uint32_t> picture(w * h, 0xFF0000FF);
    // This row is blue with zero alpha. DXT1 has no colour for a transparent texel, so it must
    // come back as plain zero and not as blue.
    for (uint32_t x = 0; x < w; ++x) picture[x] = 0x0000FF00; // transparent top row
    const std::vector<uint8_t> dxt1Blocks = DdsWriter::EncodeDxt(kFourCCDxt1, w, h, picture);
    const std::vector<uint8_t> dxt1 =
        DdsWriter::Build(DdsWriter::DxtHeader(w, h, kFourCCDxt1), dxt1Blocks);
    const std::vector<uint8_t> dxt5 = DdsWriter::Build(
        DdsWriter::DxtHeader(w, h, kFourCCDxt5), DdsWriter::EncodeDxt(kFourCCDxt5, w, h, picture));

    // Without DXT formats: DXT1 becomes 16 bits with alpha (4-4-4-4), DXT5 32 bits with alpha.
    Start();
    K_TextureHandle a = K_TextureMgr::Load(Write("a.dds", dxt1), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Surface(a).format.bitCount, 16u);
    EXPECT_EQ(Surface(a).format.alphaMask, 0xF000u);
    EXPECT_EQ(K_TextureMgr::GetTexture(a)->m_Format, 16);
    EXPECT_EQ(Texel(Surface(a), 3, 0), 0u); // transparent black
    // Opaque red in 4-4-4-4 is 0xFF00: alpha F, red F, green and blue 0.
    EXPECT_EQ(Texel(Surface(a), 3, 1), As4444(0xFF0000FF));
    K_TextureHandle b = K_TextureMgr::Load(Write("b.dds", dxt5), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Surface(b).format.bitCount, 32u);
    EXPECT_EQ(Surface(b).format.alphaMask, 0xFF000000u);
    EXPECT_EQ(Texel(Surface(b), 5, 2), As8888(0xFF0000FF));

    // With DXT1 offered, the file's blocks go to the device as they are.
    ResetRasterizerForTest();
    // The format is added between the reset and Start so that the device already offers it when
    // the rasterizer initialises.
    device->textureFormats.push_back(kDxt1Format);
    Start();
    K_TextureHandle c = K_TextureMgr::Load(Write("c.dds", dxt1), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Surface(c).format.fourCC, kFourCCDxt1);
    // An 8 x 4 picture is two DXT1 blocks of 8 bytes, so the surface must hold just those 16
    // bytes, without the file's header.
    EXPECT_EQ(Surface(c).bytes, dxt1Blocks);
}

TEST_F(TextureTest, UncompressedDdsKeepsAFormatTheDeviceHasAndConvertsOthers) {
    Start();
    const std::vector<uint32_t> picture = {0x10203040, 0x50607080, 0x90A0B0C0, 0xD0E0F011};
    const DdsHeaderFields argb = DdsWriter::RgbHeader(2, 2, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    K_TextureHandle kept = K_TextureMgr::Load(
        Write("argb.dds", DdsWriter::Build(argb, DdsWriter::EncodeRgb(argb, picture))), 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Surface(kept).format.alphaMask, 0xFF000000u);
    EXPECT_EQ(Texel(Surface(kept), 1, 1), As8888(picture[3]));

    // A 24-bit DDS without alpha ends up as 5-6-5, unlike a 24-bit TGA, which becomes 32 bits
    // without alpha. The texel checked below, 0x90A0B0C0, is stored as 0x9516.
    const DdsHeaderFields rgb = DdsWriter::RgbHeader(2, 2, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    K_TextureHandle converted = K_TextureMgr::Load(
        Write("rgb.dds", DdsWriter::Build(rgb, DdsWriter::EncodeRgb(rgb, picture))), 0);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(Surface(converted).format.bitCount, 16u);
    EXPECT_EQ(Surface(converted).format.greenMask, 0x07E0u);
    EXPECT_EQ(Texel(Surface(converted), 0, 1), As565(picture[2]));
}

TEST_F(TextureTest, MalformedAndUnsupportedFilesFailAndLeaveNothing) {
    Start();
    TgaImage rle;
    rle.width = 2;
    rle.height = 2;
    rle.imageType = 10;
    rle.rgba.assign(4, 0xFFFFFFFF);
    // 64 x 64 in DXT1 takes 16 x 16 blocks of 8 bytes, 2048 in all, but only 100 bytes follow the
    // header.
    DdsHeaderFields past = DdsWriter::DxtHeader(64, 64, kFourCCDxt1);
    const std::vector<uint8_t> shortDds = DdsWriter::Build(past, std::vector<uint8_t>(100, 0));
    DdsHeaderFields pitch = DdsWriter::RgbHeader(4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    // Four 32-bit texels need a row of 16 bytes. The 64 data bytes are right for the picture, so
    // the stated pitch of 8 is the only thing wrong.
    pitch.pitchOrLinearSize = 8;
    const std::vector<uint8_t> badPitch = DdsWriter::Build(pitch, std::vector<uint8_t>(64, 0));
    rle.imageType = 2;
    std::vector<uint8_t> huge = TgaWriter::Build(rle);
    // Bytes 12 to 15 of a TGA header are width and height. The stated picture would need over 17
    // billion bytes, more than a 32-bit size can hold.
    for (int i = 12; i < 16; ++i) huge[i] = 0xFF; // 65535 x 65535 stated, 16 bytes present
    rle.imageType = 10;
    const K_String paths[] = {
        Write("rle.tga", TgaWriter::Build(rle)),
        Write("huge.tga", huge),
        Write("short.dds", shortDds),
        Write("pitch.dds", badPitch),
        Write("empty.dds", {}),
    };
    K_String missing;
    missing.SetWide(dir.Engine("missing.tga").c_str());
    for (const K_String& path : paths)
        EXPECT_EQ(K_TextureMgr::Load(path, 0), nullptr) << path.GetNarrow();
    EXPECT_EQ(K_TextureMgr::Load(missing, 0), nullptr);
    // A refused file must leave no handle and no record, and the device must not even have been
    // asked for a texture.
    EXPECT_EQ(K_TextureMgr::GetCount(), 0u);
    EXPECT_EQ(D3D7Texture::GetRecordCount(), 0u);
    EXPECT_EQ(device->Count(NullCall::CreateTexture), 0u);
}

TEST_F(TextureTest, StaticTexturesRefuseNewPixels) {
    Start();
    const K_String path = WriteTga("s.tga", 2, 2, 32, std::vector<uint32_t>(4, 0x11223344));
    K_TextureHandle fixed = K_TextureMgr::Load(path, kTextureStatic);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(Surface(fixed).dynamic, 0);
    std::vector<uint32_t> fresh(4, 0xAABBCCDD);
    // The upload must fail and the first pixels must survive it. The texture loaded without the
    // flag below takes the same upload, which shows that the flag makes the difference.
    EXPECT_EQ(K_TextureMgr::UploadPixels(K_TextureMgr::GetTexture(fixed), fresh.data()),
              kRasterFail);
    EXPECT_EQ(Texel(Surface(fixed), 1, 1), As8888(0x11223344));

    K_TextureHandle open = K_TextureMgr::Load(WriteTga("d.tga", 2, 2, 32, {}), 0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(K_TextureMgr::UploadPixels(K_TextureMgr::GetTexture(open), fresh.data()), kRasterOk);
    EXPECT_EQ(Texel(Surface(open), 1, 1), As8888(0xAABBCCDD));
}

TEST_F(TextureTest, BindingSendsOnlyChangesUntilTheCacheIsCleared) {
    Start();
    K_TextureHandle a = K_TextureMgr::Load(WriteTga("a.tga", 1, 1, 32, {0}), 0);
    K_TextureHandle b = K_TextureMgr::Load(WriteTga("b.tga", 1, 1, 32, {0}), 0);
    ASSERT_TRUE(a && b);
    // Loading may touch the device too, so the log is cleared to count the bindings alone.
    device->ClearLog();
    EXPECT_EQ(K_TextureMgr::BindToStage(&a->m_Data, 0), kRasterOk);
    EXPECT_EQ(K_TextureMgr::BindToStage(&a->m_Data, 0), kRasterOk);
    EXPECT_EQ(K_TextureMgr::BindToStage(&b->m_Data, 1), kRasterOk);
    // Three calls but two sent: the repeat of the first texture on stage 0 is dropped. Once the
    // cache is cleared, the same binding goes out again and makes three.
    EXPECT_EQ(device->Count(NullCall::SetTexture), 2u);
    EXPECT_EQ(device->boundTextures[0], K_TextureMgr::GetTexture(a)->m_Surface);
    D3D7Texture::ClearBindCache();
    K_TextureMgr::BindToStage(&a->m_Data, 0);
    EXPECT_EQ(device->Count(NullCall::SetTexture), 3u);
    // Direct3D 7 has texture stages 0 to 7, so 8 is the first index out of range.
    EXPECT_EQ(K_TextureMgr::BindToStage(&a->m_Data, 8), kRasterInvalidArg);

    // A released texture's stage is bound again even when its handle node comes back for
    // another texture.
    K_TextureMgr::Release(a);
    K_TextureHandle c = K_TextureMgr::Load(WriteTga("c.tga", 1, 1, 32, {0}), 0);
    ASSERT_NE(c, nullptr);
    K_TextureMgr::BindToStage(&c->m_Data, 0);
    EXPECT_EQ(device->boundTextures[0], K_TextureMgr::GetTexture(c)->m_Surface);
}

int g_FillCalls = 0;
// The description handed back only points at these pixels, so they need storage that outlives the
// callback.
uint32_t g_FillPixels[4 * 4];

// Reads the colour through pUserData on every call, so a later refill picks up a changed value.
// That also means the caller's variable must still exist when the device is re-created.
int FillCallback(TextureDesc* pDesc, void* pUserData) {
    ++g_FillCalls;
    const uint32_t colour = *static_cast<uint32_t*>(pUserData);
    for (uint32_t& p : g_FillPixels) p = colour;
    pDesc->m_Width = pDesc->m_Height = 4;
    pDesc->m_Format = 1;
    pDesc->m_BitDepth = 32;
    pDesc->m_Alpha = 1;
    pDesc->m_pPixels = g_FillPixels;
    return 1;
}

// Returning 0 turns the texture down, and Create then gives a null handle.
int RefusingCallback(TextureDesc*, void*) {
    return 0;
}

TEST_F(TextureTest, DeviceRecreationRefillsCallbackTexturesAndReloadsFiles) {
    Start();
    g_FillCalls = 0;
    uint32_t colour = 0x12345678;
    K_String name;
    name.SetNarrow("made in memory");
    K_TextureHandle made = K_TextureMgr::Create(name, FillCallback, &colour, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_FillCalls, 1);
    // A known name returns the existing handle without a new fill; the count of 2 after the device
    // change would otherwise be 3.
    EXPECT_EQ(K_TextureMgr::Create(name, FillCallback, &colour, 0), made);
    EXPECT_EQ(K_TextureMgr::Create(K_String("refused"), RefusingCallback, nullptr, 0), nullptr);
    K_TextureHandle file =
        K_TextureMgr::Load(WriteTga("f.tga", 2, 2, 24, {0x10203040, 0, 0, 0}), 0);
    ASSERT_NE(file, nullptr);

    // The colour changes before the mode switch, so the new pixels can only come from calling the
    // callback again and not from a saved copy.
    colour = 0x9ABCDEF0;
    settings.resolutionIndex = 2;
    ASSERT_EQ(RasterizerFuncTable.SetDisplayMode(&settings, nullptr), kRasterOk);
    EXPECT_EQ(g_FillCalls, 2);
    EXPECT_EQ(Texel(Surface(made), 3, 3), As8888(0x9ABCDEF0));
    EXPECT_EQ(Surface(file).width, 2u);
    EXPECT_EQ(Texel(Surface(file), 0, 0), AsX888(0x10203040));
    // One made texture and one loaded file: the surfaces of the old device are gone and the
    // refused texture left none.
    EXPECT_EQ(device->textures.size(), 2u);
}

TEST_F(TextureTest, CaptureReadsTheBackBufferIntoATexture) {
    Start();
    const K_Color colour(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_EQ(RasterizerFuncTable.Clear(kRasterClearTarget, &colour), kRasterOk);
    K_TextureHandle target = K_TextureMgr::Load(WriteTga("cap.tga", 4, 4, 32, {}), 0);
    ASSERT_NE(target, nullptr);
    // The buffer has one word for each texel of the 4 x 4 texture, not for each pixel of the
    // rectangle, whose edges may be fractions.
    std::vector<uint32_t> pixels(16, 0);
    const TextureRect rect = {10.7f, 20.2f, 30.0f, 40.0f};
    EXPECT_EQ(K_TextureMgr::CaptureScreen(K_TextureMgr::GetTexture(target), pixels.data(), &rect),
              kRasterOk);
    EXPECT_EQ(pixels[5], 0x00FF00FFu);
    EXPECT_EQ(Texel(Surface(target), 2, 2), As8888(0x00FF00FF));

    // A texture of another depth than the back buffer's gets the back buffer's precision (5-6-5
    // here is not involved: the 32-bit buffer keeps 8 bits) and no alpha; the texture is left.
    K_TextureHandle other = K_TextureMgr::Load(WriteTga("cap16.tga", 4, 4, 32, {}), 0x40);
    ASSERT_NE(other, nullptr);
    // Filling with ones first proves that the zero alpha expected below was written by the
    // capture.
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    EXPECT_EQ(K_TextureMgr::CaptureScreen(K_TextureMgr::GetTexture(other), pixels.data(), nullptr),
              kRasterOk);
    EXPECT_EQ(pixels[15], 0x00FF0000u);
    EXPECT_EQ(Texel(Surface(other), 3, 3), 0u);
}

} // namespace texture_test
