/*
 * Turns a material description into the bytes of a material file, then puts those bytes on disk.
 * Build appends the fields to one growing buffer through the Append helpers, and the version alone
 * picks the layout, so the order of the calls is the file format. WriteFile is a separate step
 * that takes any bytes.
 */
#include "formats/MatWriter.h"

#include "k_standard/K_Unicode.h"

#include <cstdio>
#include <cstring>

namespace mat_writer {

// UTF-8 to UTF-16 with the engine's converter; a malformed sequence becomes U+FFFD so that any
// text still gives a string.
std::u16string ToWide(const std::string& text) {
    // The size passed is one more than the string's length, which covers the terminator slot
    // std::u16string keeps after its last unit.
    std::u16string out(K_Utf8ToUtf16Length(text.data(), text.size()), u'\0');
    K_Utf8ToUtf16(text.data(), text.size(), out.data(), out.size() + 1);
    return out;
}

} // namespace mat_writer

// Lowest byte first whatever the host's byte order: 0x36810044 gives 44 00 81 36.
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
    // An empty text is five zero bytes, with no terminator. "A" gives the form byte 0, size 2,
    // then 41 00 00 00.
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
        // The flag decides, not the text: a texture without bit 0 is dropped, and bit 0 with an
        // empty texture still writes the empty form.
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
        // Each of the eight stages stores its two words; only the name depends on the mask. Mask 5
        // writes names for stages 0 and 2.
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
    // Closing flushes buffered bytes, so a full disk may show only here. It runs after a failed
    // write too, which releases the handle.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (error) *error = nativePath + ": could not be written";
        return false;
    }
    return true;
}
