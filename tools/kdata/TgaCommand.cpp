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
#include "K_Rasterizer/TgaFile.h"
#include "formats/TgaWriter.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

const char* const kTgaUsage =
    "  kdata tga dump FILE             an uncompressed true-colour TGA as text\n"
    "  kdata tga build SRC FILE        a TGA from text in the dump's form\n";

// Named, so that unity builds cannot mix these up with the other commands' helpers.
namespace kdata_tga {

// A whole word as a number (base 0: decimal, 0x hex), or false.
bool Number(const std::string& text, int base, unsigned long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, base);
    return end && *end == '\0';
}

int DumpBytes(const std::vector<uint8_t>& b, std::string& text, K_RefusalReason& why) {
    if (b.size() < 18) {
        why.m_Check = "shorter than a TGA header";
        why.m_Offset = int64_t(b.size());
        return 0;
    }
    const uint32_t idLength = b[0], colorMapType = b[1], imageType = b[2];
    const uint32_t width = b[12] | b[13] << 8, height = b[14] | b[15] << 8, bits = b[16];
    const uint32_t descriptor = b[17];
    if (colorMapType != 0 || imageType != 2 || (bits != 16 && bits != 24 && bits != 32)) {
        why.m_Check = "not an uncompressed true-colour image without colour map";
        why.m_Offset = colorMapType != 0 ? 1 : imageType != 2 ? 2 : 16;
        return 0;
    }
    const uint64_t bytesPerPixel = bits / 8;
    const uint64_t need = 18 + uint64_t(idLength) + uint64_t(width) * height * bytesPerPixel;
    if (b.size() != need) {
        why.m_Check = "the file's size is not the one its header gives";
        why.m_Offset = int64_t(b.size() < need ? b.size() : need);
        return 0;
    }
    std::ostringstream out;
    char line[96];
    std::snprintf(line, sizeof line, "width %u\nheight %u\nbits %u\ndescriptor 0x%02X\nid ", width,
                  height, bits, descriptor);
    out << line << std::string(b.begin() + 18, b.begin() + 18 + idLength) << "\npixels\n";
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
            std::snprintf(line, sizeof line, "%s%02X%02X%02X%02X", x ? " " : "", r, g, bl, a);
            out << line;
        }
        out << "\n";
    }
    text = out.str();
    return 1;
}

int BuildBytes(const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
    std::istringstream in(text);
    TgaImage image;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return 0;
    };
    bool pixels = false;
    while (!pixels && std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "pixels") {
            pixels = true;
        } else if (key == "id") {
            if (rest.size() > 255) return fail("an id of more than 255 bytes");
            image.id = rest;
        } else if (key == "width" || key == "height" || key == "bits" || key == "descriptor") {
            unsigned long value;
            if (!Number(rest, 0, value) || value > (key == "width" || key == "height" ? 0xFFFFu : 0xFFu))
                return fail("bad number in \"" + line + "\"");
            if ((key == "width" || key == "height") && (value == 0 || value > kTgaMaxSide))
                return fail("the game reads sides of 1 to " + std::to_string(kTgaMaxSide) + " only");
            if (key == "width") image.width = uint16_t(value);
            if (key == "height") image.height = uint16_t(value);
            if (key == "bits") {
                if (value != 16 && value != 24 && value != 32) return fail("bits must be 16, 24 or 32");
                image.bitsPerPixel = uint8_t(value);
            }
            if (key == "descriptor") image.descriptor = uint8_t(value);
        } else if (!line.empty()) {
            return fail("unknown line \"" + line + "\"");
        }
    }
    if (!pixels) return fail("no \"pixels\" line");
    if (!image.width || !image.height) return fail("a width and a height come before the pixels");
    image.rowsTopFirst = image.descriptor & 0x10;
    for (uint32_t row = 0; row < image.height; ++row) {
        ++number;
        if (!std::getline(in, line)) return fail("fewer pixel rows than the height");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string word;
        uint32_t count = 0;
        while (words >> word) {
            unsigned long pixel;
            if (word.size() != 8 || !Number(word, 16, pixel))
                return fail("pixel \"" + word + "\" is not RRGGBBAA");
            image.rgba.push_back(uint32_t(pixel));
            ++count;
        }
        if (count != image.width) return fail("the row is not as wide as the image");
    }
    bytes = TgaWriter::Build(image);
    return 1;
}

} // namespace kdata_tga

const KdataTextForm& KdataTgaForm() {
    static const KdataTextForm s_Form = {
        "tga", kTgaUsage, kdata_tga::DumpBytes, kdata_tga::BuildBytes,
        // The game's texture reader takes the header: sides of 1 to its largest only.
        [](const std::vector<uint8_t>& bytes, K_RefusalReason& why) {
            TgaInfo info;
            return bytes.size() >= kTgaHeaderSize && TgaFile::ParseHeader(bytes.data(), info, &why);
        }};
    return s_Form;
}

int RunTgaCommand(int argc, char** argv) {
    return RunKdataTextForm(KdataTgaForm(), argc, argv);
}
