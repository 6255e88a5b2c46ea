#pragma once
// Uncompressed true-colour TGA (image type 2, no colour map), read with every size checked
// against the bytes that are really there before anything is allocated or copied. The texture
// manager reads the header and the pixel bytes into its scratch image and converts them here;
// tools and tests decode whole files from memory.
#include <cstddef>
#include <cstdint>
#include <vector>

class K_File;
struct K_RefusalReason;

constexpr uint32_t kTgaHeaderSize = 18;
// Larger sides are refused: the scratch image is square, side x side x 4 bytes twice over.
constexpr uint32_t kTgaMaxSide = 4096;
// Image descriptor bit 4: rows are stored top row first (see TgaFile::ConvertRows).
constexpr uint8_t kTgaDescriptorTopDown = 0x10;

struct TgaInfo {
    uint32_t idLength = 0;
    uint32_t imageType = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;  // 16, 24 or 32
    uint32_t bytesPerPixel = 0; // 2, 3 or 4
    uint32_t descriptor = 0;
    uint32_t pixelOffset = 0; // header + image ID
    uint64_t pixelBytes = 0;  // width x height x bytesPerPixel
    int formatCode = 0;       // 1 (32-bit), 2 (24-bit), 32 (16-bit)
    int alpha = 0;            // set for 32-bit
};

namespace TgaFile {

// The 18 header bytes: only colour-map type 0 and image type 2 with 16, 24 or 32 bits per pixel
// and sides 1..kTgaMaxSide pass. 1 ok, 0 refused.
// pWhy gets the failed check and the offset of its field.
int ParseHeader(const uint8_t header[kTgaHeaderSize], TgaInfo& info,
                K_RefusalReason* pWhy = nullptr);

// Raw pixel bytes (info.pixelBytes of them, as stored) to RGBA words (red in bits 24-31, alpha in
// 0-7), top row first. 24-bit B,G,R gets alpha 0xFF; 32-bit is B,G,R,A; 16-bit 1-5-5-5 words have
// each channel shifted left by 3 and alpha 0x80. Rows are stored bottom row first unless
// descriptor bit 4 is set; bit 5 (the usual "top-left origin" bit) is not looked at.
void ConvertRows(const TgaInfo& info, const uint8_t* pRaw, uint32_t* pRgba);

// A whole file from memory: header, image ID and every pixel byte present. 1 ok, 0 refused.
int Decode(const uint8_t* pData, size_t size, TgaInfo& info, std::vector<uint32_t>& rgba);

// From an open file at its start: header, skips the ID, checks that the pixel bytes are in the
// file, and leaves the file at the first pixel byte. 1 ok, 0 refused (and reported).
int ReadHeader(K_File& file, TgaInfo& info);

} // namespace TgaFile
