#pragma once
// DXT1-DXT5 block decoding to RGBA words (red in bits 24-31, alpha in 0-7). Used where the
// device cannot take a compressed format: the texture is decoded here and converted to the
// uncompressed format chosen instead. DXT2 and DXT4 hold premultiplied colour and are decoded as
// stored, as DXT3 and DXT5 are.
#include <cstddef>
#include <cstdint>

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kFourCCDxt1 = MakeFourCC('D', 'X', 'T', '1');
constexpr uint32_t kFourCCDxt2 = MakeFourCC('D', 'X', 'T', '2');
constexpr uint32_t kFourCCDxt3 = MakeFourCC('D', 'X', 'T', '3');
constexpr uint32_t kFourCCDxt4 = MakeFourCC('D', 'X', 'T', '4');
constexpr uint32_t kFourCCDxt5 = MakeFourCC('D', 'X', 'T', '5');

namespace DxtDecode {

// 8 for DXT1, 16 for DXT2-DXT5, 0 for anything else.
uint32_t BlockBytes(uint32_t fourCC);
// Bytes of a width x height image: whole 4 x 4 blocks, rows of blocks; 0 for another FourCC.
uint64_t ImageBytes(uint32_t fourCC, uint32_t width, uint32_t height);
// One block to 16 texels, row by row.
void DecodeBlock(uint32_t fourCC, const uint8_t* pBlock, uint32_t texels[16]);
// A whole image (top row first); 0 when the FourCC is not DXT1-DXT5 or `size` is short.
int DecodeImage(uint32_t fourCC, const uint8_t* pBlocks, size_t size, uint32_t width,
                uint32_t height, uint32_t* pRgba);

} // namespace DxtDecode
