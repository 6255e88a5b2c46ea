// The TGA and DDS readers and the DXT decoder: files written by ImageMagick (an independent
// writer and decoder) decode to what ImageMagick decodes from them; our own writer makes the
// small fixtures for orientation, formats and every refusal of a malformed header.
#include "K_Rasterizer/DdsFile.h"
#include "K_Rasterizer/DxtDecode.h"
#include "K_Rasterizer/TgaFile.h"
#include "support/Fixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "formats/DdsWriter.h"
#include "formats/TgaWriter.h"
#include "k_standard/K_File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tga_dds_test {

using testing_support::RunCommand;
using testing_support::TempDir;

// An absolute path, so the search path cannot pick another program of that name.
const char* const kConvert = "/usr/bin/convert";

// Runs the program once with its output discarded; exit status 0 means it is there and starts. The
// ImageMagick tests ask this first.
bool HaveImageMagick() {
    return RunCommand(std::string(kConvert) + " -version >/dev/null 2>&1") == 0;
}

// Stream buffer iterators take the bytes unformatted, so values that look like white space are
// kept. A file that cannot be opened gives an empty vector, which the size checks or the decoders
// then reject.
std::vector<uint8_t> ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the file is complete before an external command or a reader
// opens it.
void WriteNative(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture with no symmetry: every texel differs in each channel from its neighbours.
std::vector<uint32_t> TestPicture(uint32_t width, uint32_t height, bool alpha) {
    std::vector<uint32_t> rgba;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The channels step by different amounts and wrap at 256, so swapped channels, rows or
            // columns change the picture. Texel (1, 0) with alpha is 0x25072D20: 37, 7, 45, 32.
            const uint32_t r = (x * 37 + y * 11) & 0xFF, g = (y * 53 + 7) & 0xFF,
                           b = (x * 5 + y * 91 + 40) & 0xFF,
                           a = alpha ? ((x * 29 + y * 17 + 3) & 0xFF) : 0xFF;
            rgba.push_back(r << 24 | g << 16 | b << 8 | a);
        }
    return rgba;
}

// Shifts instead of copying memory, so red comes first on any host, as ImageMagick's raw rgba
// format wants: 0x11223344 becomes 11 22 33 44.
std::vector<uint8_t> ToBytes(const std::vector<uint32_t>& rgba) {
    std::vector<uint8_t> bytes;
    for (uint32_t p : rgba)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(p >> shift));
    return bytes;
}

// The inverse of ToBytes. One to three bytes left over at the end are ignored, and empty input
// gives an empty picture.
std::vector<uint32_t> FromBytes(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> rgba;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        rgba.push_back(uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                       uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]);
    return rgba;
}

std::vector<uint32_t> FlipRows(const std::vector<uint32_t>& rgba, uint32_t width) {
    std::vector<uint32_t> out;
    // The test comes before the decrement, so the unsigned counter runs from the last row down to
    // 0 and stops without wrapping. With two rows the body sees row 1, then row 0.
    for (size_t row = rgba.size() / width; row-- > 0;)
        out.insert(out.end(), rgba.begin() + long(row * width),
                   rgba.begin() + long(row * width + width));
    return out;
}

// ImageMagick's own decode of a file, as RGBA bytes, orientation applied.
std::vector<uint32_t> ImDecode(const TempDir& dir, const std::string& file) {
    const std::string out = dir.Native(file + ".rgba");
    const std::string command = std::string(kConvert) + " '" + dir.Native(file) +
                                "' -auto-orient -depth 8 rgba:'" + out + "'";
    // A failed command yields an empty picture, which then fails the comparison by its size.
    if (RunCommand(command) != 0) return {};
    return FromBytes(ReadNative(out));
}

// ImageMagick writes `file` from a picture, with the extra options given.
bool ImWrite(const TempDir& dir, const std::vector<uint32_t>& picture, uint32_t width,
             uint32_t height, const std::string& options, const std::string& file) {
    // Raw RGBA has no header, so the size and depth must stand on the command line ahead of the
    // input file. The caller's options follow the input and so act on the picture being written.
    const std::string raw = dir.Native(file + ".in");
    WriteNative(raw, ToBytes(picture));
    const std::string command = std::string(kConvert) + " -size " + std::to_string(width) + "x" +
                                std::to_string(height) + " -depth 8 rgba:'" + raw + "' " + options +
                                " '" + dir.Native(file) + "'";
    return RunCommand(command) == 0;
}

int MaxChannelDifference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Channels are subtracted as signed ints; unsigned words would wrap when b's channel is
        // the larger. 0x10 against 0x18 gives 8.
        const int d = std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
        if (d > worst) worst = d;
    }
    return worst;
}

// Reports the single worst channel difference of the whole picture, not one failure for each
// texel. The size check comes first because the loop indexes both vectors by the length of the
// first, and its failure leaves this helper only.
void ExpectClose(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs,
                 int tolerance, const std::string& what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int d = MaxChannelDifference(ours[i], theirs[i]);
        if (d > worst) worst = d;
    }
    EXPECT_LE(worst, tolerance) << what;
}

TEST(TgaDdsImageMagick, TgaFilesDecodeAsImageMagickDecodesThem) {
    KAIDOMAR_NEED_FIXTURE(HaveImageMagick(), "no ImageMagick at " << kConvert);
    TempDir dir;
    // Odd sides give rows of 39 bytes at 24 bits and 26 at 16 bits, so a reader that padded rows
    // to four bytes would go wrong.
    const uint32_t w = 13, h = 7;
    const std::vector<uint32_t> alpha = TestPicture(w, h, true);
    const std::vector<uint32_t> opaque = TestPicture(w, h, false);
    struct Case {
        const char* file;
        const std::vector<uint32_t>* picture;
        const char* options;
        uint32_t bits;
        int tolerance;
    };
    const Case cases[] = {
        {"a32.tga", &alpha, "", 32, 0},
        {"o24.tga", &opaque, "-alpha off", 24, 0},
        {"o16.tga", &opaque, "-alpha off -depth 5", 16, 7},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ImWrite(dir, *c.picture, w, h, c.options, c.file)) << c.file;
        const std::vector<uint8_t> bytes = ReadNative(dir.Native(c.file));
        TgaInfo info;
        std::vector<uint32_t> ours;
        ASSERT_EQ(TgaFile::Decode(bytes.data(), bytes.size(), info, ours), 1) << c.file;
        EXPECT_EQ(info.bitsPerPixel, c.bits) << c.file;
        EXPECT_EQ(info.descriptor & 0x30, 0u) << c.file; // ImageMagick's default: bottom-left
        std::vector<uint32_t> theirs = ImDecode(dir, c.file);
        // ImageMagick stretches five bits to the full range, so 31 reads as 255, where our reader
        // gives 0xF8. Masking its result puts both in the same form. The low three bits are then
        // clear on both sides, so a real mismatch is at least 8 and the tolerance of 7 lets none
        // through.
        if (c.bits == 16)
            for (uint32_t& p : theirs) p = (p & 0xF8F8F800u) | 0x80; // our 16-bit alpha is 0x80
        ExpectClose(ours, theirs, c.tolerance, c.file);
    }
}

// The standard's top-left bit (5) is not what this reader looks at: such a file, rows stored
// top row first, comes out upside down. Bit 4 is the one that says "top row first" here.
TEST(TgaDdsImageMagick, TopLeftFilesComeOutUpsideDown) {
    KAIDOMAR_NEED_FIXTURE(HaveImageMagick(), "no ImageMagick at " << kConvert);
    TempDir dir;
    const uint32_t w = 6, h = 5;
    const std::vector<uint32_t> picture = TestPicture(w, h, true);
    ASSERT_TRUE(ImWrite(dir, picture, w, h, "-orient TopLeft", "tl.tga"));
    const std::vector<uint8_t> bytes = ReadNative(dir.Native("tl.tga"));
    TgaInfo info;
    std::vector<uint32_t> ours;
    ASSERT_EQ(TgaFile::Decode(bytes.data(), bytes.size(), info, ours), 1);
    // Confirms that the option really set bit 5 and left bit 4 clear; otherwise the flip below
    // would prove nothing.
    EXPECT_EQ(info.descriptor & 0x30, 0x20u);
    const std::vector<uint32_t> theirs = ImDecode(dir, "tl.tga");
    // ImageMagick gets the original picture back, so the file itself is in order and the flipped
    // rows come from our reader.
    EXPECT_EQ(theirs, picture);
    EXPECT_EQ(ours, FlipRows(picture, w));
}

TEST(TgaDdsImageMagick, DdsFilesDecodeAsImageMagickDecodesThem) {
    KAIDOMAR_NEED_FIXTURE(HaveImageMagick(), "no ImageMagick at " << kConvert);
    TempDir dir;
    // 10 x 6: blocks cut by both edges.
    const uint32_t w = 10, h = 6;
    const std::vector<uint32_t> alpha = TestPicture(w, h, true);
    const std::vector<uint32_t> opaque = TestPicture(w, h, false);
    struct Case {
        const char* file;
        const std::vector<uint32_t>* picture;
        const char* compression; // written by ImageMagick; null: by our writer
        uint32_t fourCC;
        int tolerance; // both decoders read the same blocks; they may round differently
    };
    // A zero FourCC marks the uncompressed files, which must match exactly. The compressed ones
    // allow 8 steps in a channel, since DXT decoders may round the blended colours differently.
    const Case cases[] = {
        {"none32.dds", &alpha, "none", 0, 0},
        {"none24.dds", &opaque, "none", 0, 0},
        {"dxt1.dds", &opaque, "dxt1", kFourCCDxt1, 8},
        {"dxt5.dds", &alpha, "dxt5", kFourCCDxt5, 8},
        // ImageMagick 6 writes no DXT3; it reads ours.
        {"dxt3.dds", &alpha, nullptr, kFourCCDxt3, 8},
    };
    for (const Case& c : cases) {
        if (c.compression) {
            // Comparing the picture's address tells whether the case is the opaque one, which is
            // then written without an alpha channel. Mipmaps are turned off so the file holds the
            // one level being compared.
            const std::string options = std::string(c.picture == &opaque ? "-alpha off " : "") +
                                        "-define dds:compression=" + c.compression +
                                        " -define dds:mipmaps=0";
            ASSERT_TRUE(ImWrite(dir, *c.picture, w, h, options, c.file)) << c.file;
        } else {
            // Encoding with our writer still leaves an outside check, because ImageMagick decodes
            // the same file below.
            WriteNative(dir.Native(c.file),
                        DdsWriter::Build(DdsWriter::DxtHeader(w, h, c.fourCC),
                                         DdsWriter::EncodeDxt(c.fourCC, w, h, *c.picture)));
        }
        const std::vector<uint8_t> bytes = ReadNative(dir.Native(c.file));
        DdsInfo info;
        std::vector<uint32_t> ours;
        ASSERT_EQ(DdsFile::Decode(bytes.data(), bytes.size(), info, ours), 1) << c.file;
        EXPECT_EQ(info.fourCC, c.fourCC) << c.file;
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(info.height, h);
        ExpectClose(ours, ImDecode(dir, c.file), c.tolerance, c.file);
        // Uncompressed files lose nothing, so they are also compared with the source. Two readers
        // that agree could still both be wrong.
        if (!c.fourCC) {
            EXPECT_EQ(ours, *c.picture) << c.file;
        }
    }
}

TEST(TgaFileTest, OrientationFormatsAndAlpha) {
    const std::vector<uint32_t> picture = {0x11223344, 0x55667788, 0x99AABBCC,
                                           0xDDEEFF10, 0x20304050, 0x60708090};
    struct Case {
        uint8_t bits;
        uint8_t descriptor;
        bool rowsTopFirst;
        std::vector<uint32_t> expected; // what the reader gives, top row first
        int formatCode;
        int alpha;
    };
    // The vector is taken by value, so the shared picture stays as it is for the other cases.
    auto opaque = [](std::vector<uint32_t> v) {
        for (uint32_t& p : v) p |= 0xFF;
        return v;
    };
    // A 16-bit file keeps five bits of each colour and the reader reports alpha as 0x80:
    // 0x11223344 is expected as 0x10203080.
    auto sixteen = [](std::vector<uint32_t> v) {
        for (uint32_t& p : v) p = (p & 0xF8F8F800u) | 0x80;
        return v;
    };
    // The writer takes the descriptor and the real row order separately, so a case can make them
    // disagree. The third one stores the top row first but sets only bit 5, and so must come out
    // flipped.
    const Case cases[] = {
        {32, 0x08, false, picture, 1, 1},
        {32, 0x18, true, picture, 1, 1},              // bit 4: stored top row first
        {32, 0x28, true, FlipRows(picture, 3), 1, 1}, // bit 5 alone does not flip
        {24, 0x00, false, opaque(picture), 2, 0},
        {16, 0x00, false, sixteen(picture), 32, 0},
    };
    for (const Case& c : cases) {
        TgaImage image;
        image.width = 3;
        image.height = 2;
        image.bitsPerPixel = c.bits;
        image.descriptor = c.descriptor;
        image.rowsTopFirst = c.rowsTopFirst;
        // An ID string sits between header and pixels. With two bytes there, a reader that did not
        // skip it would read shifted colours.
        image.id = "id";
        image.rgba = picture;
        const std::vector<uint8_t> bytes = TgaWriter::Build(image);
        TgaInfo info;
        std::vector<uint32_t> out;
        ASSERT_EQ(TgaFile::Decode(bytes.data(), bytes.size(), info, out), 1) << int(c.bits);
        EXPECT_EQ(out, c.expected) << int(c.bits) << " " << int(c.descriptor);
        EXPECT_EQ(info.formatCode, c.formatCode);
        EXPECT_EQ(info.alpha, c.alpha);
    }
}

TEST(TgaFileTest, RefusesWhatItCannotRead) {
    TgaImage good;
    good.width = 300;
    good.height = 200;
    good.bitsPerPixel = 24;
    good.rgba.assign(300 * 200, 0x10203040);
    const std::vector<uint8_t> goodBytes = TgaWriter::Build(good);
    TgaInfo info;
    std::vector<uint32_t> out;
    // The unchanged file must decode first, so that a later refusal is due to the one thing
    // changed. This also fills out with 60000 texels, which the emptiness check in the loop relies
    // on.
    ASSERT_EQ(TgaFile::Decode(goodBytes.data(), goodBytes.size(), info, out), 1);
    EXPECT_EQ(info.width, 300u);
    EXPECT_EQ(info.height, 200u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Works on a copy of the good image, so changes do not pile up from case to case.
    auto with = [&](auto change) {
        TgaImage image = good;
        change(image);
        return TgaWriter::Build(image);
    };
    std::vector<uint8_t> shortFile = goodBytes;
    shortFile.pop_back();
    // Only the 18 header bytes are kept, and byte 0, the ID length, claims 200 more.
    std::vector<uint8_t> idPastEnd(goodBytes.begin(), goodBytes.begin() + 18);
    idPastEnd[0] = 200;
    std::vector<uint8_t> wide = goodBytes;
    wide[13] = 0x7F; // width 0x7F2C: far past the bytes and past the side limit
    const Case cases[] = {
        {"compressed (type 10)", with([](TgaImage& i) { i.imageType = 10; })},
        {"colour-mapped", with([](TgaImage& i) { i.colorMapType = 1; })},
        {"8 bits per pixel", with([](TgaImage& i) { i.bitsPerPixel = 8; })},
        {"zero width", with([](TgaImage& i) { i.width = 0; })},
        {"zero height", with([](TgaImage& i) { i.height = 0; })},
        {"one byte short", shortFile},
        {"ID past the end", idPastEnd},
        {"huge width", wide},
        {"header only", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 18)},
        {"short header", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 17)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TgaFile::Decode(c.bytes.data(), c.bytes.size(), info, out), 0) << c.what;
        // A refusal must also clear the caller's vector, so that no texels of an earlier picture
        // are taken for this file's.
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(TgaFileTest, ReadHeaderFromFileChecksThePixelsArePresent) {
    TempDir dir;
    TgaImage image;
    image.width = 4;
    image.height = 3;
    image.id = "abc";
    image.rgba.assign(12, 0x01020304);
    std::vector<uint8_t> bytes = TgaWriter::Build(image);
    WriteNative(dir.Native("ok.tga"), bytes);
    // Just the last pixel byte goes, so the header is still whole and correct. ReadHeader has to
    // compare the file's size with what the header asks for.
    bytes.pop_back();
    WriteNative(dir.Native("short.tga"), bytes);
    K_File file;
    TgaInfo info;
    ASSERT_EQ(file.Open(dir.Engine("ok.tga").c_str()), 1);
    ASSERT_EQ(TgaFile::ReadHeader(file, info), 1);
    // 18 header bytes and 3 of ID: the file is left standing at the first pixel byte.
    EXPECT_EQ(file.Tell(), 21);
    ASSERT_EQ(file.Open(dir.Engine("short.tga").c_str()), 1);
    EXPECT_EQ(TgaFile::ReadHeader(file, info), 0);
}

// Blocks written by hand, with the texels the format defines for them.
TEST(DxtDecodeTest, BlocksDecodeAsTheFormatsDefine) {
    // DXT1, four-colour mode: white and black end points, indexes 0,1,2,3 in the first row.
    const uint8_t fourColor[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0x00, 0x00, 0x00};
    uint32_t t[16];
    // Indexes are two bits each, lowest first, so 0xE4 (binary 11 10 01 00) reads 0, 1, 2, 3. The
    // first end point is the larger, which selects two blends at thirds: 170 (0xAA) and 85 (0x55).
    // The other index bytes are zero, so t[4] is white again.
    DxtDecode::DecodeBlock(kFourCCDxt1, fourColor, t);
    EXPECT_EQ(t[0], 0xFFFFFFFFu);
    EXPECT_EQ(t[1], 0x000000FFu);
    EXPECT_EQ(t[2], 0xAAAAAAFFu);
    EXPECT_EQ(t[3], 0x555555FFu);
    EXPECT_EQ(t[4], 0xFFFFFFFFu);
    // Three-colour mode (first end point not above the second): index 3 is transparent black.
    const uint8_t threeColor[8] = {0x00, 0x00, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    // The end points are little-endian 5-6-5 words, 0x0000 and 0x001F: black, then pure blue.
    // Index 2 is their midpoint, 255 / 2 cut to 127 (0x7F).
    DxtDecode::DecodeBlock(kFourCCDxt1, threeColor, t);
    EXPECT_EQ(t[0], 0x000000FFu);
    EXPECT_EQ(t[1], 0x0000FFFFu);
    EXPECT_EQ(t[2], 0x00007FFFu);
    EXPECT_EQ(t[3], 0x00000000u);
    // DXT3: explicit 4-bit alphas 0x0..0xF.
    uint8_t dxt3[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    DxtDecode::DecodeBlock(kFourCCDxt3, dxt3, t);
    // Each byte holds two alphas, low half first, so 0x10 gives 0 and then 1. Multiplying by 0x11
    // spreads four bits over eight: 0xF becomes 0xFF.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i], 0xFFFFFF00u | uint32_t(i * 0x11)) << i;
    // DXT5: end points 255 and 0 with the eight-step ramp, then the six-step one with 0 and 255.
    uint8_t dxt5[16] = {255, 0, 0x88, 0xC6, 0xFA, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    // Alpha indexes are three bits each, lowest first across bytes, so 88 C6 FA reads 0 to 7. With
    // 255 above 0 the steps are sevenths, rounded to nearest: index 2 is 6 * 255 / 7 = 218.6, so
    // 219.
    DxtDecode::DecodeBlock(kFourCCDxt5, dxt5, t);
    const uint32_t ramp[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i] & 0xFF, ramp[i]) << i;
    // A first end point not above the second selects the shorter ramp: index 2 is (4 * 10 + 60) /
    // 5 = 20, and indexes 6 and 7 are fixed at 0 and 255. The index bytes stay as they were.
    dxt5[0] = 10;
    dxt5[1] = 60;
    DxtDecode::DecodeBlock(kFourCCDxt5, dxt5, t);
    const uint32_t ramp6[8] = {10, 60, 20, 30, 40, 50, 0, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i] & 0xFF, ramp6[i]) << i;
}

TEST(DdsFileTest, OurFilesRoundTripAndSizesAreChecked) {
    const uint32_t w = 5, h = 3;
    const std::vector<uint32_t> picture = TestPicture(w, h, true);
    const DdsHeaderFields argb = DdsWriter::RgbHeader(w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    const std::vector<uint8_t> file = DdsWriter::Build(argb, DdsWriter::EncodeRgb(argb, picture));
    DdsInfo info;
    std::vector<uint32_t> out;
    ASSERT_EQ(DdsFile::Decode(file.data(), file.size(), info, out), 1);
    EXPECT_EQ(out, picture);
    EXPECT_EQ(info.alpha, 1);

    const DdsHeaderFields dxt1 = DdsWriter::DxtHeader(w, h, kFourCCDxt1);
    const std::vector<uint8_t> blocks = DdsWriter::EncodeDxt(kFourCCDxt1, w, h, picture);
    // 5 x 3 texels round up to 2 x 1 blocks of 8 bytes.
    ASSERT_EQ(blocks.size(), 16u);

    struct Case {
        const char* what;
        DdsHeaderFields header;
        size_t dataBytes;
    };
    // The header is passed and returned by value, so a case starts from the unchanged argb or dxt1
    // header.
    auto change = [](DdsHeaderFields h, auto f) {
        f(h);
        return h;
    };
    // The sizes follow from 5 x 3 texels: rows of 20 bytes, 60 in all, so pitches of 16 and 24
    // miss on either side. A width of 0x40000000 times 4 bytes is 2^32, which would wrap to 0 in
    // 32-bit arithmetic and pass a careless size check. The 16-bit case also sets the pitch to 10,
    // the right row size for that depth, so that the red mask 0xFF0000 is what gets it refused.
    const Case cases[] = {
        {"data one byte short", argb, 59},
        {"blocks one byte short", dxt1, 15},
        {"zero width", change(argb, [](DdsHeaderFields& f) { f.width = 0; }), 60},
        {"zero height", change(dxt1, [](DdsHeaderFields& f) { f.height = 0; }), 16},
        {"huge width", change(argb, [](DdsHeaderFields& f) { f.width = 0x40000000; }), 60},
        {"pitch too small", change(argb, [](DdsHeaderFields& f) { f.pitchOrLinearSize = 16; }), 60},
        {"pitch too large", change(argb, [](DdsHeaderFields& f) { f.pitchOrLinearSize = 24; }), 60},
        {"linear size past the data",
         change(dxt1, [](DdsHeaderFields& f) { f.pitchOrLinearSize = 1u << 30; }), 16},
        {"description size", change(argb, [](DdsHeaderFields& f) { f.size = 100; }), 60},
        {"unknown FourCC", change(dxt1, [](DdsHeaderFields& f) { f.fourCC = 0x30315844; }), 16},
        {"8-bit RGB", change(argb, [](DdsHeaderFields& f) { f.bitCount = 8; }), 60},
        {"mask outside 16 bits",
         change(argb, [](DdsHeaderFields& f) { f.bitCount = 16, f.pitchOrLinearSize = 10; }), 60},
        {"no colour masks",
         change(argb, [](DdsHeaderFields& f) { f.redMask = f.greenMask = f.blueMask = 0; }), 60},
        {"neither RGB nor FourCC", change(argb, [](DdsHeaderFields& f) { f.pixelFlags = 0x1; }),
         60},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes =
            DdsWriter::Build(c.header, std::vector<uint8_t>(c.dataBytes, 0x5A));
        EXPECT_EQ(DdsFile::Decode(bytes.data(), bytes.size(), info, out), 0) << c.what;
    }
    std::vector<uint8_t> badMagic = file;
    badMagic[3] = 'X';
    EXPECT_EQ(DdsFile::Decode(badMagic.data(), badMagic.size(), info, out), 0);
    // The magic word and header take 4 + 124 = 128 bytes, so 127 is one short of a whole header.
    EXPECT_EQ(DdsFile::Decode(file.data(), 127, info, out), 0);
}

} // namespace tga_dds_test
