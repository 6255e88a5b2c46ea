// kdata tga: true-colour TGA images as editable text and back, so that textures of the demo
// data are built from sources a person can diff. The text:
//   width 2
//   height 1
//   bits 32                      (16, 24 or 32)
//   descriptor 0x18              (bit 4 set: rows stored top row first)
//   id any text                  (the image ID, may be empty)
//   pixels
//   FF0000FF 00FF0080            (one line per row, top row first: RRGGBBAA per pixel)
// The image type is 2 and there is no colour map. For 24-bit images alpha is written as FF and
// ignored; for 16-bit images each channel keeps its top 5 bits and alpha is 80 or 00.
#include "formats/TgaWriter.h"
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

const char* const kTgaUsage =
    "  kdata tga dump FILE             an uncompressed true-colour TGA as text\n"
    "  kdata tga build SRC FILE        a TGA from text in the dump's form\n";

// Named, so that unity builds cannot mix these up with the other commands' helpers.
namespace kdata_tga {

int Fail(const std::string& message) { return KdataFail("tga", message); }

// A whole word as a number (base 0: decimal, 0x hex), or false.
bool Number(const std::string& text, int base, unsigned long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, base);
    return end && *end == '\0';
}

int Dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot read \"" + path + "\"");
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (b.size() < 18) return Fail("shorter than a TGA header");
    const uint32_t idLength = b[0], colorMapType = b[1], imageType = b[2];
    const uint32_t width = b[12] | b[13] << 8, height = b[14] | b[15] << 8, bits = b[16];
    const uint32_t descriptor = b[17];
    if (colorMapType != 0 || imageType != 2 || (bits != 16 && bits != 24 && bits != 32))
        return Fail("not an uncompressed true-colour image without colour map");
    const uint64_t bytesPerPixel = bits / 8;
    const uint64_t need = 18 + uint64_t(idLength) + uint64_t(width) * height * bytesPerPixel;
    if (b.size() != need)
        return Fail("the file holds " + std::to_string(b.size()) + " bytes, its header " +
                    std::to_string(need));
    std::printf("width %u\nheight %u\nbits %u\ndescriptor 0x%02X\nid %s\npixels\n", width, height,
                bits, descriptor, std::string(b.begin() + 18, b.begin() + 18 + idLength).c_str());
    const bool topFirst = descriptor & 0x10;
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t stored = topFirst ? row : height - 1 - row;
        const uint8_t* p = b.data() + 18 + idLength + size_t(stored) * width * bytesPerPixel;
        for (uint32_t x = 0; x < width; ++x, p += bytesPerPixel) {
            uint32_t r, g, bl, a;
            if (bits == 16) {
                const uint32_t w = p[0] | p[1] << 8;
                r = (w >> 10 & 31) << 3, g = (w >> 5 & 31) << 3, bl = (w & 31) << 3;
                a = (w & 0x8000) ? 0x80 : 0;
            } else {
                bl = p[0], g = p[1], r = p[2];
                a = bits == 32 ? p[3] : 0xFF;
            }
            std::printf("%s%02X%02X%02X%02X", x ? " " : "", r, g, bl, a);
        }
        std::printf("\n");
    }
    return 0;
}

int Build(const std::string& source, const std::string& file) {
    std::ifstream in(source);
    if (!in) return Fail("cannot read \"" + source + "\"");
    TgaImage image;
    std::string line;
    unsigned value = 0;
    bool pixels = false;
    while (!pixels && std::getline(in, line)) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "pixels") {
            pixels = true;
        } else if (key == "id") {
            image.id = rest;
        } else if (key == "width" || key == "height" || key == "bits" || key == "descriptor") {
            unsigned long number;
            if (!Number(rest, 0, number) || number > 0xFFFF)
                return Fail(source + ": bad number in \"" + line + "\"");
            value = unsigned(number);
            if (key == "width") image.width = uint16_t(value);
            if (key == "height") image.height = uint16_t(value);
            if (key == "bits") image.bitsPerPixel = uint8_t(value);
            if (key == "descriptor") image.descriptor = uint8_t(value);
        } else if (!line.empty()) {
            return Fail(source + ": unknown line \"" + line + "\"");
        }
    }
    if (!pixels || image.id.size() > 255 ||
        (image.bitsPerPixel != 16 && image.bitsPerPixel != 24 && image.bitsPerPixel != 32))
        return Fail(source + ": needs bits 16, 24 or 32, an id of at most 255 bytes and pixels");
    image.rowsTopFirst = image.descriptor & 0x10;
    for (uint32_t row = 0; row < image.height; ++row) {
        if (!std::getline(in, line)) return Fail(source + ": fewer pixel rows than the height");
        std::istringstream words(line);
        std::string word;
        uint32_t count = 0;
        while (words >> word) {
            unsigned long pixel;
            if (word.size() != 8 || !Number(word, 16, pixel))
                return Fail(source + ": pixel \"" + word + "\" is not RRGGBBAA");
            image.rgba.push_back(uint32_t(pixel));
            ++count;
        }
        if (count != image.width)
            return Fail(source + ": row " + std::to_string(row) + " is not as wide as the image");
    }
    if (!TgaWriter::WriteFile(file, TgaWriter::Build(image)))
        return Fail("cannot write \"" + file + "\"");
    return 0;
}

} // namespace kdata_tga

int RunTgaCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_tga::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_tga::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kTgaUsage);
    return 2;
}
