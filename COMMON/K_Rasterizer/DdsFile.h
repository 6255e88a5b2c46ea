#pragma once
// DDS files: the magic, the 124-byte surface description and the top level's pixels (mip levels
// after it are ignored), uncompressed RGB or DXT1-DXT5. The header's sizes, pitch and linear size
// are checked against each other and against the bytes in the file before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <vector>

class K_File;
struct K_RefusalReason;

constexpr uint32_t kDdsHeaderSize = 128; // "DDS " and the 124-byte description
constexpr uint32_t kDdsMaxSide = 4096;

// Description flags and pixel-format flags the reader looks at.
constexpr uint32_t kDdsFlagPitch = 0x8;
constexpr uint32_t kDdsFlagLinearSize = 0x80000;
constexpr uint32_t kDdsPixelAlphaPixels = 0x1;
constexpr uint32_t kDdsPixelFourCC = 0x4;
constexpr uint32_t kDdsPixelRgb = 0x40;

struct DdsInfo {
    uint32_t flags = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitchOrLinearSize = 0;
    uint32_t mipMapCount = 0;
    uint32_t alphaBitDepth = 0;
    uint32_t pixelFlags = 0;
    uint32_t fourCC = 0;   // 0 for uncompressed files
    uint32_t bitCount = 0; // 16, 24 or 32 for uncompressed files, 0 for DXT
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    int alpha = 0;          // an alpha mask with the alpha-pixels flag, or an alpha bit depth
    uint32_t rowBytes = 0;  // uncompressed: width x bitCount / 8
    uint64_t dataBytes = 0; // the top level's bytes
};

namespace DdsFile {

// The 128 header bytes. Refused: another magic or description size, sides of 0 or past
// kDdsMaxSide, a FourCC other than DXT1-DXT5, an uncompressed format other than RGB of 16, 24 or
// 32 bits with a colour mask, masks outside the bit count, a stated pitch other than the row size,
// a stated linear size other than the top level's size. 1 ok, 0 refused.
// pWhy gets the failed check and the offset of its field.
int ParseHeader(const uint8_t header[kDdsHeaderSize], DdsInfo& info,
                K_RefusalReason* pWhy = nullptr);

// Uncompressed rows (rowBytes each, top row first) to RGBA words through the masks; a channel
// without a mask reads 0, alpha without a mask 0xFF.
void ConvertRgbRows(const DdsInfo& info, const uint8_t* pRaw, uint32_t* pRgba);

// A whole file from memory to RGBA words (DXT through DxtDecode). 1 ok, 0 refused.
int Decode(const uint8_t* pData, size_t size, DdsInfo& info, std::vector<uint32_t>& rgba);

// From an open file at its start: the header, and whether the top level's bytes are in the
// file; the file is left at the first data byte. 1 ok, 0 refused (and reported).
int ReadHeader(K_File& file, DdsInfo& info);

// Index of a mask's lowest set bit and its count of set bits (0, 0 for no mask).
void MaskShape(uint32_t mask, uint32_t& lowest, uint32_t& width);

} // namespace DdsFile
