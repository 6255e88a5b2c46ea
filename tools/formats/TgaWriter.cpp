/*
 * Builds a TGA in memory, an 18-byte header, the ID and then the pixels, and separately writes
 * finished bytes to disk. The caller joins the two steps, so a test can alter or cut the bytes in
 * between.
 */
#include "formats/TgaWriter.h"

#include <cstdio>

std::vector<uint8_t> TgaWriter::Build(const TgaImage& image) {
    std::vector<uint8_t> out(18, 0);
    out[0] = uint8_t(image.id.size());
    out[1] = image.colorMapType;
    out[2] = image.imageType;
    out[12] = uint8_t(image.width);
    out[13] = uint8_t(image.width >> 8);
    out[14] = uint8_t(image.height);
    out[15] = uint8_t(image.height >> 8);
    out[16] = image.bitsPerPixel;
    out[17] = image.descriptor;
    // Byte by byte: g++ 12 at -O3 misreads a range insert here as a write past the header.
    for (char c : image.id) out.push_back(uint8_t(c));
    for (uint32_t stored = 0; stored < image.height; ++stored) {
        // With height 4 and bottom-up storage, stored row 0 comes from image row 3.
        const uint32_t row = image.rowsTopFirst ? stored : image.height - 1u - stored;
        for (uint32_t x = 0; x < image.width; ++x) {
            const size_t index = size_t(row) * image.width + x;
            // Pixels past the end of rgba are written as zero, so a short vector still gives a
            // full-sized file.
            const uint32_t p = index < image.rgba.size() ? image.rgba[index] : 0;
            const uint8_t r = uint8_t(p >> 24), g = uint8_t(p >> 16), b = uint8_t(p >> 8),
                          a = uint8_t(p);
            if (image.bitsPerPixel == 16) {
                // Opaque red, 0xFF0000FF, becomes 0xFC00 and is stored as 00 FC.
                const uint32_t word = uint32_t(a >= 0x80) << 15 | uint32_t(r >> 3) << 10 |
                                      uint32_t(g >> 3) << 5 | uint32_t(b >> 3);
                out.push_back(uint8_t(word));
                out.push_back(uint8_t(word >> 8));
            } else {
                out.push_back(b);
                out.push_back(g);
                out.push_back(r);
                if (image.bitsPerPixel == 32) out.push_back(a);
            }
        }
    }
    return out;
}

bool TgaWriter::WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(nativePath.c_str(), "wb");
    if (!file) return false;
    const bool ok =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the test so that the file is closed even after a failed write.
    return std::fclose(file) == 0 && ok;
}
