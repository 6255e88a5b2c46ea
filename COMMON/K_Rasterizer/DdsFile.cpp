/*
 * Checks DDS headers and turns the top image level into RGBA words with red in the highest byte.
 * ParseHeader is the gate for both routes: Decode takes a whole file in memory and returns pixels,
 * while ReadHeader takes an open file, reports refusals and leaves the pixel data to its caller.
 * Block-compressed data goes to DxtDecode; uncompressed rows are split by the header's channel
 * masks. No state is kept between calls; everything passes through DdsInfo, which must be filled
 * before ConvertRgbRows uses it.
 */
#include "K_Rasterizer/DdsFile.h"

#include "K_Rasterizer/DxtDecode.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"

namespace DdsFile {
namespace {

// Built byte by byte, so neither the alignment of p nor the host's byte order matters.
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A channel of `width` bits scaled to 8: wider ones keep their top bits, narrower ones repeat
// their bits (5 bits 0x1F -> 0xFF).
uint32_t ScaleTo8(uint32_t value, uint32_t width) {
    // An absent colour mask has width 0, so that channel reads as 0.
    if (width == 0) return 0;
    if (width >= 8) return (value >> (width - 8)) & 0xFF;
    uint32_t out = 0;
    // The value is laid down again every width bits until the byte is full: 5 bits 0x10 gives 0x80
    // at shift 3, then 0x04 at shift -2, together 0x84.
    for (int shift = 8 - int(width); shift > -int(width); shift -= int(width))
        out |= shift >= 0 ? value << shift : value >> -shift;
    return out & 0xFF;
}

uint32_t Channel(uint32_t pixel, uint32_t mask) {
    uint32_t lowest, width;
    MaskShape(mask, lowest, width);
    return ScaleTo8((pixel & mask) >> lowest, width);
}

} // namespace

void MaskShape(uint32_t mask, uint32_t& lowest, uint32_t& width) {
    lowest = width = 0;
    // Without this return the search below would never find a set bit.
    if (!mask) return;
    while (!(mask >> lowest & 1)) ++lowest;
    // Each pass clears the lowest set bit, so width counts set bits: 0xF800 gives lowest 11 and
    // width 5.
    for (uint32_t m = mask; m; m &= m - 1) ++width;
}

// Returns 1, or 0 with the failed check and its byte offset from the file start in pWhy, which may
// be null. After a refusal info may be partly filled and must not be used.
int ParseHeader(const uint8_t header[kDdsHeaderSize], DdsInfo& info, K_RefusalReason* pWhy) {
    auto refuse = [pWhy](const char* check, int64_t offset) {
        if (pWhy) *pWhy = K_RefusalReason{check, offset};
        return 0;
    };
    info = DdsInfo{};
    if (Read32(header) != 0x20534444u) return refuse("not a DDS file (no \"DDS \" mark)", 0);
    if (Read32(header + 4) != 124) return refuse("DDS header size is not 124", 4);
    info.flags = Read32(header + 8);
    info.height = Read32(header + 12);
    info.width = Read32(header + 16);
    info.pitchOrLinearSize = Read32(header + 20);
    info.mipMapCount = Read32(header + 28);
    info.alphaBitDepth = Read32(header + 32);
    info.pixelFlags = Read32(header + 80);
    const uint32_t fourCC = Read32(header + 84);
    info.redMask = Read32(header + 92);
    info.greenMask = Read32(header + 96);
    info.blueMask = Read32(header + 100);
    info.alphaMask = Read32(header + 104);
    if (info.height == 0 || info.height > kDdsMaxSide)
        return refuse("DDS height is 0 or too large", 12);
    if (info.width == 0 || info.width > kDdsMaxSide)
        return refuse("DDS width is 0 or too large", 16);

    if (info.pixelFlags & kDdsPixelFourCC) {
        info.fourCC = fourCC;
        if (!DxtDecode::BlockBytes(fourCC)) return refuse("DDS FourCC is not DXT1 to DXT5", 84);
        info.redMask = info.greenMask = info.blueMask = info.alphaMask = 0;
        // Counts the top level only; smaller mip levels may follow it in the file.
        info.dataBytes = DxtDecode::ImageBytes(fourCC, info.width, info.height);
    } else {
        if (!(info.pixelFlags & kDdsPixelRgb))
            return refuse("DDS pixel format is neither FourCC nor RGB", 80);
        info.bitCount = Read32(header + 88);
        if (info.bitCount != 16 && info.bitCount != 24 && info.bitCount != 32)
            return refuse("DDS bits per pixel are not 16, 24 or 32", 88);
        // Cleared before the width check, so a leftover alpha mask that the flags do not claim
        // cannot refuse the file.
        if (!(info.pixelFlags & kDdsPixelAlphaPixels)) info.alphaMask = 0;
        const uint64_t limit = info.bitCount == 32 ? 0xFFFFFFFFull : (1ull << info.bitCount) - 1;
        if ((info.redMask | info.greenMask | info.blueMask) == 0 ||
            (uint64_t(info.redMask | info.greenMask | info.blueMask | info.alphaMask) & ~limit))
            return refuse("DDS colour masks are empty or wider than a pixel", 92);
        info.rowBytes = info.width * (info.bitCount / 8);
        info.dataBytes = uint64_t(info.rowBytes) * info.height;
        // The rows are read back to back, so a file that states another row size (padded rows,
        // or a pitch too small for its width) would be read skewed or short: refused.
        if ((info.flags & kDdsFlagPitch) && !(info.flags & kDdsFlagLinearSize) &&
            info.pitchOrLinearSize != info.rowBytes)
            return refuse("DDS pitch is not the row size", 20);
    }
    // The same header field holds either pitch or linear size. With both flags set it is taken as
    // linear size, and the pitch check above is skipped.
    if ((info.flags & kDdsFlagLinearSize) && info.pitchOrLinearSize != info.dataBytes)
        return refuse("DDS linear size is not the top level's size", 20);
    info.alpha = info.alphaBitDepth != 0 || info.alphaMask != 0;
    return 1;
}

// Does no bounds checks: pRaw must hold info.dataBytes bytes and pRgba width * height words. With
// masks 0xF800, 0x07E0 and 0x001F and no alpha, the bytes 00 F8 form 0xF800 and become 0xFF0000FF.
void ConvertRgbRows(const DdsInfo& info, const uint8_t* pRaw, uint32_t* pRgba) {
    const uint32_t bytes = info.bitCount / 8;
    for (uint32_t y = 0; y < info.height; ++y) {
        const uint8_t* p = pRaw + size_t(y) * info.rowBytes;
        for (uint32_t x = 0; x < info.width; ++x, p += bytes) {
            uint32_t pixel = 0;
            for (uint32_t i = 0; i < bytes; ++i) pixel |= uint32_t(p[i]) << (8 * i);
            // Without an alpha mask the pixel is opaque, whereas a missing colour channel becomes
            // 0.
            const uint32_t a = info.alphaMask ? Channel(pixel, info.alphaMask) : 0xFF;
            pRgba[size_t(y) * info.width + x] = Channel(pixel, info.redMask) << 24 |
                                                Channel(pixel, info.greenMask) << 16 |
                                                Channel(pixel, info.blueMask) << 8 | a;
        }
    }
}

int Decode(const uint8_t* pData, size_t size, DdsInfo& info, std::vector<uint32_t>& rgba) {
    rgba.clear();
    if (!pData || size < kDdsHeaderSize || !ParseHeader(pData, info)) return 0;
    // The size test above keeps this subtraction from wrapping. Checking before the resize means a
    // short file cannot trigger a large allocation; extra bytes after the top level are accepted.
    if (info.dataBytes > size - kDdsHeaderSize) return 0;
    rgba.resize(size_t(info.width) * info.height);
    const uint8_t* pBlocks = pData + kDdsHeaderSize;
    if (info.fourCC)
        return DxtDecode::DecodeImage(info.fourCC, pBlocks, size - kDdsHeaderSize, info.width,
                                      info.height, rgba.data());
    ConvertRgbRows(info, pBlocks, rgba.data());
    return 1;
}

int ReadHeader(K_File& file, DdsInfo& info) {
    uint8_t header[kDdsHeaderSize];
    if (!file.Read(header, kDdsHeaderSize, 1)) {
        K_ReportRefusal(file, "DDS header runs past the end of the file", 0);
        return 0;
    }
    K_RefusalReason why;
    if (!ParseHeader(header, info, &why)) {
        K_ReportRefusal(file, why.m_Check, why.m_Offset);
        return 0;
    }
    const int64_t size = file.GetSize();
    // The signed comparison comes first, so a negative or too small size fails before the unsigned
    // subtraction could wrap.
    if (size >= int64_t(kDdsHeaderSize) && info.dataBytes <= uint64_t(size) - kDdsHeaderSize)
        return 1;
    K_ReportRefusal(file, "DDS top level runs past the end of the file", kDdsHeaderSize);
    return 0;
}

} // namespace DdsFile
