#pragma once
// Writes DDS files: the magic, the 124-byte description from the fields given, then the data
// bytes as given. Helpers encode uncompressed RGB rows through channel masks and DXT1/DXT3/DXT5
// blocks from RGBA words (red in bits 24-31, alpha in 0-7, top row first) with a plain end-point
// fit, enough for fixtures. Tests also use it for files a reader must refuse.
#include <cstdint>
#include <string>
#include <vector>

struct DdsHeaderFields {
    uint32_t size = 124;
    uint32_t flags = 0x1007; // caps, height, width, pixel format
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitchOrLinearSize = 0;
    uint32_t depth = 0;
    uint32_t mipMapCount = 0;
    uint32_t alphaBitDepth = 0;
    uint32_t pixelFormatSize = 32;
    uint32_t pixelFlags = 0;
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    uint32_t caps = 0x1000; // texture
};

class DdsWriter {
public:
    // Uncompressed: pixel flags RGB (+ alpha pixels with an alpha mask), the pitch flag and the
    // row size as pitch.
    static DdsHeaderFields RgbHeader(uint32_t width, uint32_t height, uint32_t bitCount,
                                     uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                     uint32_t alphaMask);
    // Compressed: pixel flag FourCC, the linear-size flag and the top level's size.
    static DdsHeaderFields DxtHeader(uint32_t width, uint32_t height, uint32_t fourCC);

    static std::vector<uint8_t> EncodeRgb(const DdsHeaderFields& header,
                                          const std::vector<uint32_t>& rgba);
    // fourCC DXT1, DXT3 or DXT5 (DXT2/DXT4 blocks are laid out as DXT3/DXT5).
    static std::vector<uint8_t> EncodeDxt(uint32_t fourCC, uint32_t width, uint32_t height,
                                          const std::vector<uint32_t>& rgba);

    static std::vector<uint8_t> Build(const DdsHeaderFields& header,
                                      const std::vector<uint8_t>& data);
    static bool WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes);
};
