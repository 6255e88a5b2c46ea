/*
 * Draws into a 64 x 64 OpenGL device made for each test and turns the result into colours a test
 * can compare. SetUp creates the device and puts it in a known state, the draw helpers send
 * vertices to it, and Pixel and Image read the target back for checks such as ColorNear or for
 * WritePng. The fixture's methods share one device pointer, so they work only between SetUp and
 * TearDown. Colours are 32-bit values with alpha in the top byte, then red, green and blue.
 */
#include "GlTestSupport.h"

#include "K_Rasterizer/gl/GlRasterDevice.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace gltest {

uint32_t ArgbFromUnit(double a, double r, double g, double b) {
    auto channel = [](double v) {
        // Clamping comes first because Argb does not mask its arguments: 1.2 would round to 306
        // and spill into the next channel. 0.5 becomes 127.5 and rounds up to 128.
        v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
        return static_cast<uint32_t>(std::lround(v * 255.0));
    };
    return Argb(channel(a), channel(r), channel(g), channel(b));
}

::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance,
                                     bool checkAlpha) {
    const int shifts[4] = {24, 16, 8, 0};
    // Starting at 1 skips the shift of 24, which is the alpha channel.
    for (int i = checkAlpha ? 0 : 1; i < 4; ++i) {
        const int a = static_cast<int>((actual >> shifts[i]) & 0xFF);
        const int e = static_cast<int>((expected >> shifts[i]) & 0xFF);
        // The limit is inclusive: with a tolerance of 2, 0x80 against 0x82 passes and 0x83 fails.
        // The first channel outside it ends the check, and the message shows both whole colours.
        if (std::abs(a - e) > tolerance) {
            char text[96];
            std::snprintf(text, sizeof(text), "0x%08X, expected 0x%08X (+-%d)", actual, expected,
                          tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

namespace {

// PNG stores its integers with the highest byte first, so 64 is written as 00 00 00 40.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    // The length counts only the data, while the checksum covers the type and the data, so its
    // start is taken after the length is written. For the empty IEND chunk it covers just the four
    // type letters.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutU32(out, static_cast<uint32_t>(crc));
}

} // namespace

int WritePng(const std::string& path, uint32_t width, uint32_t height, const uint32_t* argb) {
    // RGBA, 8 bits, each row with filter 0.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + width * 4));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t c = argb[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(ChannelR(c)));
            raw.push_back(static_cast<uint8_t>(ChannelG(c)));
            raw.push_back(static_cast<uint8_t>(ChannelB(c)));
            raw.push_back(static_cast<uint8_t>(ChannelA(c)));
        }
    }
    // compress reads packedSize as the room available and overwrites it with the bytes used, so
    // the buffer starts at the worst case and is cut down afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        return 0;
    packed.resize(packedSize);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32(header, width);
    PutU32(header, height);
    // Bit depth 8, colour type 6 (RGBA), then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    std::filesystem::path where(path);
    if (where.is_relative()) {
        std::error_code error;
        // The link names the running program on Linux. If it can't be read, nothing is written and
        // the result is 0.
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return 0;
        where = program.parent_path() / where;
    }
    FILE* out = std::fopen(where.c_str(), "wb");
    if (!out) return 0;
    const size_t written = std::fwrite(file.data(), 1, file.size(), out);
    // fclose is tested first so that the file is closed even after a short write, and because
    // buffered bytes may fail to reach the disk only at that point.
    return std::fclose(out) == 0 && written == file.size();
}

void GlDeviceTest::SetUp() {
    device = CreateGlRasterDevice();
    RasterDeviceCreateParams params{};
    params.width = kWidth;
    params.height = kHeight;
    params.colorDepth = 32;
    params.depthBits = 24;
    KAIDOMAR_NEED_FIXTURE(device->Create(params) == kRasterOk,
                          "no OpenGL 3.3 context: " << GetGlRasterDeviceError(device));
    // The target starts opaque black with depth 1.0, beyond the 0.5 the draw helpers use by
    // default.
    device->Clear(kRasterClearTarget | kRasterClearDepth, 0xFF000000u, 1.0f, 0);
    // A plain start: no lighting, no culling, stage 0 passes the diffuse colour.
    State(RasterState::Lighting, 0);
    State(RasterState::CullMode, 1);
    Stage(0, RasterStageState::ColorOp, 2);
    Stage(0, RasterStageState::ColorArg1, 0);
    Stage(0, RasterStageState::AlphaOp, 2);
    Stage(0, RasterStageState::AlphaArg1, 0);
}

void GlDeviceTest::TearDown() {
    // GoogleTest calls TearDown even when SetUp skipped or failed, so a device whose Create failed
    // is also destroyed here.
    DestroyGlRasterDevice(device);
    device = nullptr;
}

uint32_t GlDeviceTest::Pixel(uint32_t x, uint32_t y) {
    uint32_t value = 0;
    // Right and bottom are exclusive, so x to x + 1 covers one pixel. A failed read is reported
    // and the test goes on with 0.
    const RasterRect rect = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                             static_cast<int32_t>(x + 1), static_cast<int32_t>(y + 1)};
    EXPECT_EQ(device->ReadBackBuffer(rect, &value), kRasterOk);
    return value;
}

std::vector<uint32_t> GlDeviceTest::Image() {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    const RasterRect rect = {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
    EXPECT_EQ(device->ReadBackBuffer(rect, pixels.data()), kRasterOk);
    return pixels;
}

void GlDeviceTest::DrawScreenRect(float left, float top, float right, float bottom,
                                  uint32_t diffuse, float z) {
    // Both triangles share the diagonal from top right to bottom left and wind the same way. The
    // texture spans the rectangle once.
    const ScreenVertex v[6] = {
        {left, top, z, 1.0f, diffuse, 0xFF000000u, 0.0f, 0.0f},
        {right, top, z, 1.0f, diffuse, 0xFF000000u, 1.0f, 0.0f},
        {left, bottom, z, 1.0f, diffuse, 0xFF000000u, 0.0f, 1.0f},
        {right, top, z, 1.0f, diffuse, 0xFF000000u, 1.0f, 0.0f},
        {right, bottom, z, 1.0f, diffuse, 0xFF000000u, 1.0f, 1.0f},
        {left, bottom, z, 1.0f, diffuse, 0xFF000000u, 0.0f, 1.0f},
    };
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(device->Draw(RasterPrimitive::TriangleList, kScreenFvf, v, 6), kRasterOk);
}

void GlDeviceTest::DrawScreenQuad(uint32_t diffuse, uint32_t specular, float z) {
    // The quad runs from -1 to 65, one pixel past each edge, so the border pixels are surely
    // covered. Texture coordinates stretch over those 66 pixels too, so they are slightly inset on
    // the visible target.
    const float w = static_cast<float>(kWidth) + 1.0f;
    const float h = static_cast<float>(kHeight) + 1.0f;
    const ScreenVertex v[4] = {
        {-1.0f, -1.0f, z, 1.0f, diffuse, specular, 0.0f, 0.0f},
        {w, -1.0f, z, 1.0f, diffuse, specular, 1.0f, 0.0f},
        {-1.0f, h, z, 1.0f, diffuse, specular, 0.0f, 1.0f},
        {w, h, z, 1.0f, diffuse, specular, 1.0f, 1.0f},
    };
    ASSERT_EQ(device->Draw(RasterPrimitive::TriangleStrip, kScreenFvf, v, 4), kRasterOk);
}

RasterSurfaceId GlDeviceTest::SolidTexture(uint32_t argb) {
    // The masks match the layout of Argb, so the colour can be copied in as it is. With a single
    // texel the pitch plays no part.
    const RasterPixelFormat format = {32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0};
    const RasterSurfaceId id = device->CreateTexture(1, 1, format, 0);
    EXPECT_NE(id, 0u);
    void* data = nullptr;
    uint32_t pitch = 0;
    EXPECT_EQ(device->LockTexture(id, &data, &pitch), kRasterOk);
    std::memcpy(data, &argb, 4);
    EXPECT_EQ(device->UnlockTexture(id), kRasterOk);
    return id;
}

void GlDeviceTest::SetIdentityTransforms() {
    // With all three matrices identity, untransformed vertices are given directly in clip space.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetTransform(RasterTransform::World, identity);
    device->SetTransform(RasterTransform::View, identity);
    device->SetTransform(RasterTransform::Projection, identity);
}

} // namespace gltest
