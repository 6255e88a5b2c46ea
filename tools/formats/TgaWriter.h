#pragma once
// Writes uncompressed true-colour TGA files (image type 2) from RGBA words (red in bits 24-31,
// alpha in 0-7, top row first). The header fields are written as given, so tests can also make
// files a reader must refuse (another image type, sides past the bytes, a short file).
#include <cstdint>
#include <string>
#include <vector>

struct TgaImage {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 32; // 16 (1-5-5-5), 24 or 32
    uint8_t descriptor = 0;    // written as given (bit 4: right-to-left in the standard, bit 5:
                               // top-left origin)
    bool rowsTopFirst = false; // store the rows top row first instead of bottom row first
    uint8_t imageType = 2;
    uint8_t colorMapType = 0;
    std::string id;
    std::vector<uint32_t> rgba; // width x height words
};

class TgaWriter {
public:
    // Header, ID and every pixel; a 16-bit pixel keeps the top 5 bits of each channel and sets
    // the attribute bit when alpha is 0x80 or more.
    static std::vector<uint8_t> Build(const TgaImage& image);
    static bool WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes);
};
