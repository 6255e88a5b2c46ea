#include "formats/MatWriter.h"

#include <cstdio>
#include <cstring>

namespace mat_writer {

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD so that any text still gives a string.
std::u16string ToWide(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        uint32_t code = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
        }
        if (length > 1) {
            bool good = i + length <= text.size();
            uint32_t value = lead & (0x7F >> length);
            for (size_t k = 1; good && k < length; ++k) {
                const uint8_t next = uint8_t(text[i + k]);
                good = (next & 0xC0) == 0x80;
                value = value << 6 | (next & 0x3F);
            }
            if (good) {
                code = value;
            } else {
                length = 1;
            }
        }
        i += length;
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(code > 0xFFFF ? char16_t(0xFFFD) : char16_t(code));
        }
    }
    return out;
}

} // namespace mat_writer

void MatWriter::AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

void MatWriter::AppendF32(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    AppendU32(out, bits);
}

void MatWriter::AppendString(std::vector<uint8_t>& out, const std::string& utf8) {
    out.push_back(0);
    if (utf8.empty()) {
        AppendU32(out, 0);
        return;
    }
    const std::u16string wide = mat_writer::ToWide(utf8);
    AppendU32(out, uint32_t(wide.size() + 1));
    for (char16_t unit : wide) {
        out.push_back(uint8_t(unit));
        out.push_back(uint8_t(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

std::vector<uint8_t> MatWriter::Build(const MatSource& s) {
    std::vector<uint8_t> out;
    AppendU32(out, s.version);
    const uint32_t v = s.version;
    if (v == 1 || v == 2 || v == 4) {
        AppendString(out, s.name);
        AppendU32(out, s.diffuse);
        AppendU32(out, s.ambient);
        AppendU32(out, s.specular);
        AppendU32(out, s.emissive);
        AppendF32(out, s.power);
        AppendU32(out, s.minFilter);
        AppendU32(out, s.magFilter);
        AppendU32(out, s.flags);
        if (s.flags & 1) AppendString(out, s.texture);
        if (v >= 2) {
            AppendU32(out, s.addressing);
            AppendU32(out, s.unused);
        }
        if (v == 4) {
            AppendU32(out, s.diffuseSource);
            AppendU32(out, s.ambientSource);
            AppendU32(out, s.specularSource);
            AppendU32(out, s.emissiveSource);
        }
    } else if (v == 5 || v == 6) {
        AppendString(out, s.name);
        if (v == 6) AppendU32(out, s.textureFactor);
        AppendU32(out, s.diffuse);
        AppendU32(out, s.ambient);
        AppendU32(out, s.specular);
        AppendU32(out, s.emissive);
        AppendF32(out, s.power);
        AppendU32(out, s.diffuseSource);
        AppendU32(out, s.ambientSource);
        AppendU32(out, s.specularSource);
        AppendU32(out, s.emissiveSource);
        AppendU32(out, s.stageMask);
        for (int i = 0; i < 8; ++i) {
            AppendU32(out, s.stages[i].wordA);
            AppendU32(out, s.stages[i].wordB);
            if (s.stageMask >> i & 1) AppendString(out, s.stages[i].texture);
        }
    }
    return out;
}

bool MatWriter::WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes,
                          std::string* error) {
    FILE* file = std::fopen(nativePath.c_str(), "wb");
    if (!file) {
        if (error) *error = nativePath + ": cannot be created";
        return false;
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (error) *error = nativePath + ": could not be written";
        return false;
    }
    return true;
}
