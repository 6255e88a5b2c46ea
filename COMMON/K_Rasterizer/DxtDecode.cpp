/*
 * Expands DXT blocks to RGBA words. DecodeImage checks the size, walks the 4 x 4 blocks and gives
 * each to DecodeBlock, which lets DecodeColors write whole texels and then, for formats other than
 * DXT1, replaces their alpha through SetAlpha. That order matters, because DecodeColors overwrites
 * the alpha byte. No state is kept between calls.
 */
#include "K_Rasterizer/DxtDecode.h"

namespace DxtDecode {
namespace {

uint32_t Read16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// The top bits are repeated at the bottom so that full scale stays full scale: red 31 gives 248 |
// 7 = 255, where a plain shift would stop at 248.
void Expand565(uint32_t c, uint32_t rgb[3]) {
    const uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    rgb[0] = r << 3 | r >> 2;
    rgb[1] = g << 2 | g >> 4;
    rgb[2] = b << 3 | b >> 2;
}

// The colour half of every format: two 5-6-5 end points and sixteen 2-bit indexes. DXT1 blocks
// whose first end point is not above the second hold three colours and transparent black.
void DecodeColors(const uint8_t* p, int dxt1, uint32_t texels[16]) {
    const uint32_t c0 = Read16(p), c1 = Read16(p + 2);
    uint32_t e[4][3];
    Expand565(c0, e[0]);
    Expand565(c1, e[1]);
    uint32_t alpha[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 3; ++i) {
        if (!dxt1 || c0 > c1) {
            // The added 1 rounds to nearest: end points 255 and 0 give 170 and 85.
            e[2][i] = (2 * e[0][i] + e[1][i] + 1) / 3;
            e[3][i] = (e[0][i] + 2 * e[1][i] + 1) / 3;
        } else {
            e[2][i] = (e[0][i] + e[1][i]) / 2;
            e[3][i] = 0;
        }
    }
    if (dxt1 && c0 <= c1) alpha[3] = 0;
    const uint32_t bits =
        uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    for (int t = 0; t < 16; ++t) {
        const uint32_t k = (bits >> (2 * t)) & 3;
        texels[t] = e[k][0] << 24 | e[k][1] << 16 | e[k][2] << 8 | alpha[k];
    }
}

void SetAlpha(uint32_t& texel, uint32_t alpha) {
    texel = (texel & 0xFFFFFF00u) | (alpha & 0xFF);
}

} // namespace

uint32_t BlockBytes(uint32_t fourCC) {
    if (fourCC == kFourCCDxt1) return 8;
    if (fourCC == kFourCCDxt2 || fourCC == kFourCCDxt3 || fourCC == kFourCCDxt4 ||
        fourCC == kFourCCDxt5)
        return 16;
    return 0;
}

// Sides are rounded up to whole blocks: a 5 x 5 DXT1 image takes 2 x 2 blocks, 32 bytes.
uint64_t ImageBytes(uint32_t fourCC, uint32_t width, uint32_t height) {
    return uint64_t((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(fourCC);
}

void DecodeBlock(uint32_t fourCC, const uint8_t* pBlock, uint32_t texels[16]) {
    if (fourCC == kFourCCDxt1) {
        DecodeColors(pBlock, 1, texels);
        return;
    }
    DecodeColors(pBlock + 8, 0, texels);
    if (fourCC == kFourCCDxt2 || fourCC == kFourCCDxt3) {
        // Sixteen explicit 4-bit alphas.
        for (int t = 0; t < 16; ++t) {
            // Even texels use the low half of the byte. Repeating the nibble spreads 0-15 over
            // 0-255: 8 becomes 0x88.
            const uint32_t a = (pBlock[t / 2] >> (4 * (t & 1))) & 0xF;
            SetAlpha(texels[t], a << 4 | a);
        }
        return;
    }
    // Two 8-bit end points and sixteen 3-bit indexes; a first end point not above the second
    // gives four steps plus 0 and 255.
    const uint32_t a0 = pBlock[0], a1 = pBlock[1];
    uint32_t a[8] = {a0, a1};
    if (a0 > a1) {
        // With a0 = 255 and a1 = 0, i = 1 gives 1533 / 7 = 219 and i = 6 gives 36.
        for (uint32_t i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    uint64_t bits = 0;
    // Gathered into one word because 3-bit indexes cross byte borders: texel 2 uses bits 6 to 8.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(pBlock[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) SetAlpha(texels[t], a[(bits >> (3 * t)) & 7]);
}

int DecodeImage(uint32_t fourCC, const uint8_t* pBlocks, size_t size, uint32_t width,
                uint32_t height, uint32_t* pRgba) {
    const uint32_t blockBytes = BlockBytes(fourCC);
    if (!blockBytes || !pBlocks || ImageBytes(fourCC, width, height) > size) return 0;
    const uint32_t blocksWide = (width + 3) / 4;
    uint32_t texels[16];
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            DecodeBlock(fourCC, pBlocks + (size_t(by) * blocksWide + bx) * blockBytes, texels);
            // Blocks on the right and bottom edges are clipped: at width 6 the second block writes
            // only columns 4 and 5.
            for (uint32_t ty = 0; ty < 4 && by * 4 + ty < height; ++ty)
                for (uint32_t tx = 0; tx < 4 && bx * 4 + tx < width; ++tx)
                    pRgba[size_t(by * 4 + ty) * width + bx * 4 + tx] = texels[ty * 4 + tx];
        }
    return 1;
}

} // namespace DxtDecode
