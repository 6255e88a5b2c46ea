/*
 * Turns uncompressed true-colour TGA data into 32-bit colour words in two stages: ParseHeader
 * checks the header and fills a TgaInfo, then ConvertRows walks the pixel rows using only that
 * TgaInfo. Decode runs both stages on a block of memory. ReadHeader runs the first on an open file
 * and stops at the pixels, leaving the caller to read info.pixelBytes bytes and convert them.
 * ConvertRows checks no sizes itself, so its info must come from a parse that returned 1.
 */
#include "K_Rasterizer/TgaFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"

namespace TgaFile {

int ParseHeader(const uint8_t header[kTgaHeaderSize], TgaInfo& info, K_RefusalReason* pWhy) {
    auto refuse = [pWhy](const char* check, int64_t offset) {
        if (pWhy) *pWhy = K_RefusalReason{check, offset};
        return 0;
    };
    // Cleared first so that nothing from an earlier image survives; after a refusal info holds
    // only the fields read up to the failed check.
    info = TgaInfo{};
    info.idLength = header[0];
    info.imageType = header[2];
    info.width = uint32_t(header[12]) | uint32_t(header[13]) << 8;
    info.height = uint32_t(header[14]) | uint32_t(header[15]) << 8;
    info.bitsPerPixel = header[16];
    info.descriptor = header[17];
    if (header[1] != 0) return refuse("TGA has a colour map", 1);
    if (info.imageType != 2) return refuse("TGA image type is not 2 (uncompressed true colour)", 2);
    switch (info.bitsPerPixel) {
    case 16:
        info.bytesPerPixel = 2;
        info.formatCode = 32;
        break;
    case 24:
        info.bytesPerPixel = 3;
        info.formatCode = 2;
        break;
    case 32:
        info.bytesPerPixel = 4;
        info.formatCode = 1;
        info.alpha = 1;
        break;
    default:
        return refuse("TGA bits per pixel are not 16, 24 or 32", 16);
    }
    if (info.width == 0 || info.width > kTgaMaxSide)
        return refuse("TGA width is 0 or too large", 12);
    if (info.height == 0 || info.height > kTgaMaxSide)
        return refuse("TGA height is 0 or too large", 14);
    info.pixelOffset = kTgaHeaderSize + info.idLength;
    info.pixelBytes = uint64_t(info.width) * info.height * info.bytesPerPixel;
    return 1;
}

void ConvertRows(const TgaInfo& info, const uint8_t* pRaw, uint32_t* pRgba) {
    const size_t rowBytes = size_t(info.width) * info.bytesPerPixel;
    const int topDown = (info.descriptor & kTgaDescriptorTopDown) != 0;
    for (uint32_t row = 0; row < info.height; ++row) {
        // Output row 0 is the top of the picture: in a bottom-up image 4 rows high it is taken
        // from stored row 3.
        const uint8_t* p = pRaw + rowBytes * (topDown ? row : info.height - 1 - row);
        uint32_t* pOut = pRgba + size_t(row) * info.width;
        for (uint32_t x = 0; x < info.width; ++x, p += info.bytesPerPixel) {
            uint32_t r, g, b, a;
            if (info.bytesPerPixel == 2) {
                const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                // Five bits shifted up by 3 reach 248 at most, so a white 16-bit pixel becomes
                // 0xF8F8F880.
                r = ((word >> 10) & 0x1F) << 3;
                g = ((word >> 5) & 0x1F) << 3;
                b = (word & 0x1F) << 3;
                a = 0x80;
            } else {
                b = p[0];
                g = p[1];
                r = p[2];
                a = info.bytesPerPixel == 4 ? p[3] : 0xFF;
            }
            pOut[x] = r << 24 | g << 16 | b << 8 | a;
        }
    }
}

int Decode(const uint8_t* pData, size_t size, TgaInfo& info, std::vector<uint32_t>& rgba) {
    rgba.clear();
    if (!pData || size < kTgaHeaderSize || !ParseHeader(pData, info)) return 0;
    // The offset is compared first, so the unsigned subtraction cannot wrap round.
    if (info.pixelOffset > size || info.pixelBytes > size - info.pixelOffset) return 0;
    rgba.resize(size_t(info.width) * info.height);
    ConvertRows(info, pData + info.pixelOffset, rgba.data());
    return 1;
}

int ReadHeader(K_File& file, TgaInfo& info) {
    uint8_t header[kTgaHeaderSize];
    if (!file.Read(header, kTgaHeaderSize, 1)) {
        K_ReportRefusal(file, "TGA header runs past the end of the file", 0);
        return 0;
    }
    K_RefusalReason why;
    if (!ParseHeader(header, info, &why)) {
        K_ReportRefusal(file, why.m_Check, why.m_Offset);
        return 0;
    }
    const int64_t size = file.GetSize();
    // A negative size is refused before the cast would turn it into a huge unsigned one.
    if (size < 0 || uint64_t(size) < info.pixelOffset ||
        info.pixelBytes > uint64_t(size) - info.pixelOffset) {
        K_ReportRefusal(file, "TGA pixels run past the end of the file", int64_t(info.pixelOffset));
        return 0;
    }
    return file.Seek(info.pixelOffset);
}

} // namespace TgaFile
