// What the OpenGL device reports of itself, the formats it offers and takes (16-bit targets,
// compressed blocks as the files hold them), and the ids it hands out.
#include "GlTestSupport.h"

#include "K_Rasterizer/gl/GlRasterDevice.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>

using namespace gltest;

namespace gl_device_info_test {

constexpr uint32_t kDxt1 = 0x31545844u; // "DXT1"

TEST(GlDeviceInfoTest, EnumeratesOneWindowedDeviceWithTheResolutionTable) {
    RasterDevice* device = CreateGlRasterDevice();
    std::vector<RasterDriverDesc> drivers;
    ASSERT_EQ(device->EnumerateDrivers(drivers), kRasterOk);
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_TRUE(drivers[0].primary);
    EXPECT_TRUE(drivers[0].gammaSupport);
    ASSERT_EQ(drivers[0].devices.size(), 1u);
    const RasterDeviceDesc& desc = drivers[0].devices[0];
    EXPECT_STREQ(desc.name, "OpenGL device");
    EXPECT_TRUE(desc.hardwareRasterization && desc.hardwareTransform && desc.canRenderWindowed);
    EXPECT_EQ(desc.maxActiveLights, 8u);
    EXPECT_TRUE(desc.caps.zBiasTriangles && desc.caps.zBiasLines && desc.caps.cubeMaps);
    // No display here: every size of the table, at 16 and 32 bits; the 16-bit 1024 x 768 mode
    // the video settings look for among them.
    const auto& modes = drivers[0].modes;
    EXPECT_EQ(modes.size(), 38u);
    auto has = [&](uint32_t w, uint32_t h, uint32_t bits) {
        return std::any_of(modes.begin(), modes.end(), [&](const RasterDisplayMode& m) {
            return m.width == w && m.height == h && m.bitsPerPixel == bits;
        });
    };
    EXPECT_TRUE(has(1024, 768, 16));
    EXPECT_TRUE(has(320, 200, 32));
    EXPECT_TRUE(has(1600, 1200, 32));
    EXPECT_FALSE(has(1920, 1080, 32));
    uint32_t vendor = 1, id = 1;
    char description[512] = {};
    device->GetIdentifier(vendor, id, description);
    EXPECT_EQ(vendor, 0u);
    EXPECT_EQ(id, 0u);
    DestroyGlRasterDevice(device);
}

TEST(GlDeviceInfoTest, SixteenBitTargetReadsBackQuantised) {
    RasterDevice* device = CreateGlRasterDevice();
    RasterDeviceCreateParams params{};
    params.width = 16;
    params.height = 16;
    params.colorDepth = 16;
    params.depthBits = 16;
    if (device->Create(params) != kRasterOk) {
        const std::string reason = GetGlRasterDeviceError(device);
        DestroyGlRasterDevice(device);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }
    EXPECT_EQ(device->GetBackBufferDepth(), 16u);
    // 0x84 has no exact 5-bit value: it becomes 16 / 31 (0x84) in red and blue and 33 / 63
    // (0x85) in green, all opaque.
    ASSERT_EQ(device->Clear(kRasterClearTarget, Argb(0x00, 0x84, 0x84, 0x84), 1.0f, 0), kRasterOk);
    uint32_t pixel = 0;
    ASSERT_EQ(device->ReadBackBuffer({3, 3, 4, 4}, &pixel), kRasterOk);
    EXPECT_TRUE(ColorNear(pixel, Argb(0xFF, 0x84, 0x85, 0x84), 1));
    DestroyGlRasterDevice(device);
}

// The threads of this process, as the system lists them.
int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// The driver starts its threads with the first context; destroying the last device ends them, so
// a program that has shut its rasterizer down exits with only its own threads.
TEST(GlDeviceInfoTest, DestroyingTheLastDeviceEndsTheDriversThreads) {
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RasterDevice* device = CreateGlRasterDevice();
        RasterDeviceCreateParams params{};
        params.width = 64;
        params.height = 64;
        params.colorDepth = 32;
        params.depthBits = 16;
        if (device->Create(params) != kRasterOk) {
            const std::string reason = GetGlRasterDeviceError(device);
            DestroyGlRasterDevice(device);
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_EQ(device->Clear(kRasterClearTarget, Argb(0xFF, 0x20, 0x40, 0x60), 1.0f, 0), kRasterOk);
        uint32_t pixel = 0;
        ASSERT_EQ(device->ReadBackBuffer({3, 3, 4, 4}, &pixel), kRasterOk);
        EXPECT_TRUE(ColorNear(pixel, Argb(0xFF, 0x20, 0x40, 0x60), 1)) << "the display works again";
        DestroyGlRasterDevice(device);
        EXPECT_EQ(ThreadCount(), before);
    }
}

class GlTextureIdTest : public GlDeviceTest {};

TEST_F(GlTextureIdTest, CompressedBlocksAreTakenAsTheFileHoldsThem) {
    std::vector<RasterPixelFormat> formats;
    device->GetTextureFormats(formats);
    const bool dxt = std::any_of(formats.begin(), formats.end(),
                                 [](const RasterPixelFormat& f) { return f.fourCC == kDxt1; });
    KAIDOMAR_NEED_FIXTURE(dxt, "the OpenGL driver has no S3TC textures");
    const RasterPixelFormat format = {0, 0, 0, 0, 0, kDxt1};
    const RasterSurfaceId id = device->CreateTexture(4, 4, format, 0);
    ASSERT_NE(id, 0u);
    void* data = nullptr;
    uint32_t pitch = 0;
    ASSERT_EQ(device->LockTexture(id, &data, &pitch), kRasterOk);
    EXPECT_EQ(pitch, 8u); // one row of one 8-byte block
    // Colour 0 pure red (5-6-5), colour 1 pure blue, every texel index 0: solid red.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    std::memcpy(data, block, sizeof(block));
    ASSERT_EQ(device->UnlockTexture(id), kRasterOk);
    device->SetTexture(0, id);
    Stage(0, RasterStageState::ColorOp, 2);
    Stage(0, RasterStageState::ColorArg1, 2);
    DrawScreenQuad(Argb(0xFF, 0, 0xFF, 0));
    EXPECT_TRUE(ColorNear(Pixel(30, 30), Argb(0xFF, 0xFF, 0, 0), 1));
}

TEST_F(GlTextureIdTest, ReleasedAndUnknownIdsAreRefused) {
    const RasterSurfaceId texture = SolidTexture(0xFFFFFFFFu);
    device->ReleaseTexture(texture);
    void* data = nullptr;
    uint32_t pitch = 0;
    EXPECT_NE(device->LockTexture(texture, &data, &pitch), kRasterOk);
    EXPECT_NE(device->LockTexture(0x12345u, &data, &pitch), kRasterOk);
    const RasterBufferId buffer = device->CreateVertexBuffer(kScreenFvf, 3, 1, 0);
    ASSERT_NE(buffer, 0u);
    EXPECT_NE(device->DrawBuffer(RasterPrimitive::TriangleList, buffer, 1, 3), kRasterOk)
        << "past the buffer's end";
    const uint16_t outside[3] = {0, 1, 3};
    EXPECT_NE(device->DrawBufferIndexed(RasterPrimitive::TriangleList, buffer, 0, 3, outside, 3),
              kRasterOk)
        << "index past the vertex range";
    device->ReleaseVertexBuffer(buffer);
    EXPECT_NE(device->DrawBuffer(RasterPrimitive::TriangleList, buffer, 0, 3), kRasterOk);
    // An unsupported pixel format makes no texture.
    const RasterPixelFormat odd = {24, 0xFF0000, 0xFF00, 0xFF, 0, 0};
    EXPECT_EQ(device->CreateTexture(4, 4, odd, 0), 0u);
}

} // namespace gl_device_info_test
