/*
 * Builds a DDS file in memory in two halves that Build joins: a DdsHeaderFields from RgbHeader or
 * DxtHeader, and the pixel bytes from EncodeRgb or EncodeDxt. EncodeDxt cuts the picture into 4x4
 * blocks and hands the same 16 texels to an alpha encoder, where the format has one, and then to
 * ColorBlock. Nothing checks that header and data agree, so the caller has to pass the same size
 * and format to both halves. The functions share no state, and multi-byte values are written byte
 * by byte, low byte first, whatever the host's order.
 */
#include "formats/DdsWriter.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dds_writer {

constexpr uint32_t kDxt1 = 0x31545844u;
constexpr uint32_t kDxt5 = 0x35545844u;
constexpr uint32_t kDxt4 = 0x34545844u;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Position of the lowest set bit, found by stepping up from bit 0; an empty mask gives 0 because
// the loop tests the mask first.
uint32_t Lowest(uint32_t mask) {
    uint32_t n = 0;
    while (mask && !(mask >> n & 1)) ++n;
    return n;
}

// Counts set bits by clearing the lowest one on each pass: 0xF800 takes five passes and gives 5.
uint32_t Width(uint32_t mask) {
    uint32_t n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// Fits an 8-bit channel into its mask by dropping low bits or adding zero ones, then shifting it
// into place. For 0xFF and mask 0xF800 the width is 5, 255 >> 3 is 31, and 31 << 11 is 0xF800. A
// channel without a mask adds nothing to the word.
uint32_t Pack(uint32_t value8, uint32_t mask) {
    if (!mask) return 0;
    const uint32_t width = Width(mask);
    const uint32_t v = width >= 8 ? value8 << (width - 8) : value8 >> (8 - width);
    return (v << Lowest(mask)) & mask;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040FF gives 31, 32 and 8, packed as
// 0xFC08.
uint32_t To565(uint32_t p) {
    return ((p >> 27) & 0x1F) << 11 | ((p >> 18) & 0x3F) << 5 | ((p >> 11) & 0x1F);
}

// Copies the top bits into the freed low ones so that the full range is reached: 31 becomes 248 |
// 7 = 255, where a plain shift would stop at 248.
void From565(uint32_t c, int rgb[3]) {
    const int r = int(c >> 11) & 0x1F, g = int(c >> 5) & 0x3F, b = int(c) & 0x1F;
    rgb[0] = r << 3 | r >> 2;
    rgb[1] = g << 2 | g >> 4;
    rgb[2] = b << 3 | b >> 2;
}

int Distance(const int a[3], uint32_t p) {
    const int d[3] = {a[0] - int(p >> 24 & 0xFF), a[1] - int(p >> 16 & 0xFF),
                      a[2] - int(p >> 8 & 0xFF)};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Takes the brightest and darkest texels as end points, then gives each texel the nearest palette
// entry. The order of the two stored end points tells a DXT1 decoder which palette to build, so
// the swaps below are part of the format and not a tidy-up.
void ColorBlock(const uint32_t texels[16], bool dxt1, std::vector<uint8_t>& out) {
    bool transparent = false;
    int lo = 1 << 30, hi = -1;
    uint32_t c0 = 0, c1 = 0;
    for (int t = 0; t < 16; ++t) {
        const uint32_t p = texels[t];
        // Texels under half alpha are kept out of the end-point choice; their colour will not be
        // shown, so it must not widen the range. The other formats carry alpha in a block of its
        // own.
        if (dxt1 && (p & 0xFF) < 0x80) {
            transparent = true;
            continue;
        }
        const int luma = int(p >> 24 & 0xFF) * 2 + int(p >> 16 & 0xFF) * 4 + int(p >> 8 & 0xFF);
        if (luma > hi) hi = luma, c0 = To565(p);
        if (luma < lo) lo = luma, c1 = To565(p);
    }
    // Brightness order is not 565 order: pure green (luma 1020, 0x07E0) is brighter than pure red
    // (luma 510, 0xF800) yet smaller as a number, so the end points may need swapping to get four
    // colours.
    if (transparent) {
        if (c0 > c1) std::swap(c0, c1); // three colours and transparent black
    } else if (c0 < c1) {
        std::swap(c0, c1);
    }
    int palette[4][3];
    From565(c0, palette[0]);
    From565(c1, palette[1]);
    // Equal end points also fall to the three-colour form. That does no harm to an opaque block of
    // one colour: the first entry wins ties, so its texels take index 0.
    const bool four = c0 > c1;
    for (int i = 0; i < 3; ++i) {
        // The added 1 rounds the thirds to the nearest value: between 255 and 0 the entries are
        // 511 / 3 = 170 and 256 / 3 = 85.
        palette[2][i] = four ? (2 * palette[0][i] + palette[1][i] + 1) / 3
                             : (palette[0][i] + palette[1][i]) / 2;
        palette[3][i] = four ? (palette[0][i] + 2 * palette[1][i] + 1) / 3 : 0;
    }
    uint32_t bits = 0;
    for (int t = 0; t < 16; ++t) {
        uint32_t best = 0;
        if (transparent && (texels[t] & 0xFF) < 0x80) {
            best = 3;
        } else {
            int bestDistance = 1 << 30;
            for (uint32_t k = 0; k < (four ? 4u : 3u); ++k) {
                const int d = Distance(palette[k], texels[t]);
                if (d < bestDistance) bestDistance = d, best = k;
            }
        }
        bits |= best << (2 * t);
    }
    Put32(out, c0 | c1 << 16);
    Put32(out, bits);
}

// Stores the highest alpha first and the lowest second, the order that selects eight steps. For
// 255 and 0 the first steps between them are 1533 / 7 = 219 and 1278 / 7 = 182. With equal ends
// the search is skipped and index 0 stands for the whole block.
void AlphaBlock5(const uint32_t texels[16], std::vector<uint8_t>& out) {
    int a0 = 0, a1 = 255;
    for (int t = 0; t < 16; ++t) {
        const int a = int(texels[t] & 0xFF);
        if (a > a0) a0 = a;
        if (a < a1) a1 = a;
    }
    int steps[8] = {a0, a1};
    for (int i = 1; i < 7; ++i) steps[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    uint64_t bits = 0;
    for (int t = 0; t < 16; ++t) {
        const int a = int(texels[t] & 0xFF);
        int best = 0;
        for (int k = 1; k < 8 && a0 != a1; ++k)
            if (std::abs(steps[k] - a) < std::abs(steps[best] - a)) best = k;
        // Sixteen 3-bit indices, texel 0 lowest, fill 48 bits, hence the six bytes written after
        // the two ends.
        bits |= uint64_t(best) << (3 * t);
    }
    out.push_back(uint8_t(a0));
    out.push_back(uint8_t(a1));
    for (int i = 0; i < 6; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

// Keeps the top four bits of alpha, two texels a byte with the earlier one in the low half: 0x80
// then 0xFF gives 0xF8.
void AlphaBlock3(const uint32_t texels[16], std::vector<uint8_t>& out) {
    for (int t = 0; t < 16; t += 2)
        out.push_back(uint8_t((texels[t] & 0xFF) >> 4 | ((texels[t + 1] & 0xFF) >> 4) << 4));
}

} // namespace dds_writer

DdsHeaderFields DdsWriter::RgbHeader(uint32_t width, uint32_t height, uint32_t bitCount,
                                     uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                     uint32_t alphaMask) {
    using namespace dds_writer;
    DdsHeaderFields h;
    h.flags = 0x100F;
    h.width = width;
    h.height = height;
    // Rows have no padding, which matches what EncodeRgb writes.
    h.pitchOrLinearSize = width * (bitCount / 8);
    h.pixelFlags = 0x40 | (alphaMask ? 0x1 : 0);
    h.bitCount = bitCount;
    h.redMask = redMask;
    h.greenMask = greenMask;
    h.blueMask = blueMask;
    h.alphaMask = alphaMask;
    return h;
}

DdsHeaderFields DdsWriter::DxtHeader(uint32_t width, uint32_t height, uint32_t fourCC) {
    using namespace dds_writer;
    DdsHeaderFields h;
    h.flags = 0x81007;
    h.width = width;
    h.height = height;
    // Partial blocks count as whole ones: 5x5 texels take 2 * 2 blocks, 32 bytes as DXT1 and 64
    // otherwise, the same amount EncodeDxt produces.
    h.pitchOrLinearSize = ((width + 3) / 4) * ((height + 3) / 4) * (fourCC == kDxt1 ? 8 : 16);
    h.pixelFlags = 0x4;
    h.fourCC = fourCC;
    return h;
}

std::vector<uint8_t> DdsWriter::EncodeRgb(const DdsHeaderFields& header,
                                          const std::vector<uint32_t>& rgba) {
    using namespace dds_writer;
    std::vector<uint8_t> out;
    const uint32_t bytes = header.bitCount / 8;
    for (size_t i = 0; i < size_t(header.width) * header.height; ++i) {
        // Pixels past the end of a short input become zero, so the output keeps the size the
        // header promises.
        const uint32_t p = i < rgba.size() ? rgba[i] : 0;
        const uint32_t word =
            Pack(p >> 24 & 0xFF, header.redMask) | Pack(p >> 16 & 0xFF, header.greenMask) |
            Pack(p >> 8 & 0xFF, header.blueMask) | Pack(p & 0xFF, header.alphaMask);
        for (uint32_t b = 0; b < bytes; ++b) out.push_back(uint8_t(word >> (8 * b)));
    }
    return out;
}

std::vector<uint8_t> DdsWriter::EncodeDxt(uint32_t fourCC, uint32_t width, uint32_t height,
                                          const std::vector<uint32_t>& rgba) {
    using namespace dds_writer;
    std::vector<uint8_t> out;
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
            uint32_t texels[16];
            for (uint32_t t = 0; t < 16; ++t) {
                // Texels past the edge repeat the last row and column.
                uint32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
                // In a picture 5 wide the second block asks for columns 4 to 7 and gets column 4
                // four times.
                if (x >= width) x = width - 1;
                if (y >= height) y = height - 1;
                const size_t index = size_t(y) * width + x;
                texels[t] = index < rgba.size() ? rgba[index] : 0;
            }
            // The alpha half has to come before the colour half in a 16-byte block. A code that is
            // none of the three constants is encoded with 4-bit alpha.
            if (fourCC == kDxt5 || fourCC == kDxt4)
                AlphaBlock5(texels, out);
            else if (fourCC != kDxt1)
                AlphaBlock3(texels, out);
            ColorBlock(texels, fourCC == kDxt1, out);
        }
    return out;
}

// Writes the magic and 31 words, 128 bytes in total, with height ahead of width. The size fields
// are copied from the header and not computed, so odd values pass through unchanged.
std::vector<uint8_t> DdsWriter::Build(const DdsHeaderFields& h, const std::vector<uint8_t>& data) {
    using namespace dds_writer;
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    Put32(out, h.size);
    Put32(out, h.flags);
    Put32(out, h.height);
    Put32(out, h.width);
    Put32(out, h.pitchOrLinearSize);
    Put32(out, h.depth);
    Put32(out, h.mipMapCount);
    Put32(out, h.alphaBitDepth);
    for (int i = 0; i < 10; ++i) Put32(out, 0);
    Put32(out, h.pixelFormatSize);
    Put32(out, h.pixelFlags);
    Put32(out, h.fourCC);
    Put32(out, h.bitCount);
    Put32(out, h.redMask);
    Put32(out, h.greenMask);
    Put32(out, h.blueMask);
    Put32(out, h.alphaMask);
    Put32(out, h.caps);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool DdsWriter::WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(nativePath.c_str(), "wb");
    if (!file) return false;
    const bool ok =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a failed write, and the result of closing counts too, since
    // buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && ok;
}
