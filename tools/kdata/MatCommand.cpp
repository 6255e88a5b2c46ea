// kdata mat: material files (.mat) as editable text and back. The text has one field a line,
// "key value", in the order the version stores them; the dump prints exactly the fields the
// file's version holds, and build accepts any subset (the others keep the writer's defaults):
//   version 5
//   name rock.mat
//   diffuse 0xFFFFFFFF            (also ambient, specular, emissive, textureFactor: packed ARGB)
//   power 0
//   minFilter 2                   (also magFilter, flags, addressing, unused, the four
//   texture rock.tga               ...Source keys and stageMask: unsigned numbers)
//   stage 0 0x36810044 0x20 rock.tga   (index, word A, word B, texture name when in the mask)
// Names are the rest of the line (UTF-8). The dump reads the file with bounded reads of its own:
// the engine's loader would need a running rasterizer for the textures.
#include "formats/MatWriter.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

const char* const kMatUsage =
    "  kdata mat dump FILE             the fields of a material file, one \"key value\" a line\n"
    "  kdata mat build SRC FILE        a material file from lines in the dump's form\n";

// Named, so that unity builds cannot mix these up with the other commands' helpers.
namespace kdata_mat {
namespace {

// Bounded reads over the file's bytes; every read fails past the end.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    bool U32(uint32_t& out) {
        if (m_Bytes.size() - m_At < 4) return false;
        out = uint32_t(m_Bytes[m_At]) | uint32_t(m_Bytes[m_At + 1]) << 8 |
              uint32_t(m_Bytes[m_At + 2]) << 16 | uint32_t(m_Bytes[m_At + 3]) << 24;
        m_At += 4;
        return true;
    }
    bool F32(float& out) {
        uint32_t bits;
        if (!U32(bits)) return false;
        std::memcpy(&out, &bits, 4);
        return true;
    }
    // The stored string form: form byte, size (terminator included), then UTF-16 units or, for a
    // non-zero form, Windows-1252 bytes (only ASCII is kept as it is here).
    bool String(std::string& out) {
        out.clear();
        if (m_Bytes.size() - m_At < 1) return false;
        const uint8_t form = m_Bytes[m_At++];
        uint32_t size;
        if (!U32(size)) return false;
        const uint64_t bytes = form ? uint64_t(size) : uint64_t(size) * 2;
        if (bytes > m_Bytes.size() - m_At) return false;
        for (uint32_t i = 0; i + 1 < size; ++i) {
            uint32_t unit =
                form ? m_Bytes[m_At + i]
                     : uint32_t(m_Bytes[m_At + 2 * i]) | uint32_t(m_Bytes[m_At + 2 * i + 1]) << 8;
            if (unit == 0) break;
            if (form && unit >= 0x80) unit = 0xFFFD;
            AppendUtf8(out, unit);
        }
        m_At += size_t(bytes);
        return true;
    }

private:
    // Surrogates are written as they are: names are ASCII in practice.
    static void AppendUtf8(std::string& out, uint32_t unit) {
        if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            out += char(0xC0 | unit >> 6);
            out += char(0x80 | (unit & 0x3F));
        } else {
            out += char(0xE0 | unit >> 12);
            out += char(0x80 | (unit >> 6 & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }

    const std::vector<uint8_t>& m_Bytes;
    size_t m_At = 0;
};

bool Parse(const std::vector<uint8_t>& bytes, MatSource& s) {
    Reader in(bytes);
    if (!in.U32(s.version)) return false;
    const uint32_t v = s.version;
    bool ok = true;
    if (v == 1 || v == 2 || v == 4) {
        ok = in.String(s.name) && in.U32(s.diffuse) && in.U32(s.ambient) && in.U32(s.specular) &&
             in.U32(s.emissive) && in.F32(s.power) && in.U32(s.minFilter) && in.U32(s.magFilter) &&
             in.U32(s.flags);
        if (ok && (s.flags & 1)) ok = in.String(s.texture);
        if (ok && v >= 2) ok = in.U32(s.addressing) && in.U32(s.unused);
        if (ok && v == 4)
            ok = in.U32(s.diffuseSource) && in.U32(s.ambientSource) && in.U32(s.specularSource) &&
                 in.U32(s.emissiveSource);
    } else if (v == 5 || v == 6) {
        ok = in.String(s.name) && (v == 5 || in.U32(s.textureFactor)) && in.U32(s.diffuse) &&
             in.U32(s.ambient) && in.U32(s.specular) && in.U32(s.emissive) && in.F32(s.power) &&
             in.U32(s.diffuseSource) && in.U32(s.ambientSource) && in.U32(s.specularSource) &&
             in.U32(s.emissiveSource) && in.U32(s.stageMask);
        for (int i = 0; ok && i < 8; ++i) {
            ok = in.U32(s.stages[i].wordA) && in.U32(s.stages[i].wordB);
            if (ok && (s.stageMask >> i & 1)) ok = in.String(s.stages[i].texture);
        }
    }
    return ok;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Float(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

std::string Dump(const MatSource& s) {
    std::ostringstream out;
    const uint32_t v = s.version;
    out << "version " << v << "\n";
    if (v != 1 && v != 2 && v != 4 && v != 5 && v != 6) return out.str();
    out << "name " << s.name << "\n";
    if (v == 6) out << "textureFactor " << Hex(s.textureFactor) << "\n";
    out << "diffuse " << Hex(s.diffuse) << "\nambient " << Hex(s.ambient) << "\nspecular "
        << Hex(s.specular) << "\nemissive " << Hex(s.emissive) << "\npower " << Float(s.power)
        << "\n";
    if (v <= 4) {
        out << "minFilter " << s.minFilter << "\nmagFilter " << s.magFilter << "\nflags " << s.flags
            << "\n";
        if (s.flags & 1) out << "texture " << s.texture << "\n";
        if (v >= 2) out << "addressing " << s.addressing << "\nunused " << s.unused << "\n";
    }
    if (v == 4 || v >= 5) {
        out << "diffuseSource " << s.diffuseSource << "\nambientSource " << s.ambientSource
            << "\nspecularSource " << s.specularSource << "\nemissiveSource " << s.emissiveSource
            << "\n";
    }
    if (v >= 5) {
        out << "stageMask " << Hex(s.stageMask) << "\n";
        for (int i = 0; i < 8; ++i) {
            out << "stage " << i << " " << Hex(s.stages[i].wordA) << " " << Hex(s.stages[i].wordB);
            if (s.stageMask >> i & 1) out << " " << s.stages[i].texture;
            out << "\n";
        }
    }
    return out.str();
}

bool Number(const std::string& text, uint32_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || value > 0xFFFFFFFFull || text[0] == '-') return false;
    out = uint32_t(value);
    return true;
}

// One "key value" line into the source; false for an unknown key or a bad value.
bool ApplyLine(const std::string& line, MatSource& s) {
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "name") {
        s.name = rest;
        return true;
    }
    if (key == "texture") {
        s.texture = rest;
        return true;
    }
    if (key == "power") {
        char* end = nullptr;
        s.power = std::strtof(rest.c_str(), &end);
        return !rest.empty() && *end == '\0';
    }
    if (key == "stage") {
        std::istringstream words(rest);
        std::string index, a, b;
        words >> index >> a >> b;
        uint32_t i;
        MatStageSource stage;
        if (!Number(index, i) || i >= 8 || !Number(a, stage.wordA) || !Number(b, stage.wordB))
            return false;
        std::string name;
        std::getline(words >> std::ws, name);
        stage.texture = name;
        s.stages[i] = stage;
        return true;
    }
    struct Field {
        const char* key;
        uint32_t MatSource::*field;
    };
    static const Field kFields[] = {
        {"version", &MatSource::version},
        {"textureFactor", &MatSource::textureFactor},
        {"diffuse", &MatSource::diffuse},
        {"ambient", &MatSource::ambient},
        {"specular", &MatSource::specular},
        {"emissive", &MatSource::emissive},
        {"minFilter", &MatSource::minFilter},
        {"magFilter", &MatSource::magFilter},
        {"flags", &MatSource::flags},
        {"addressing", &MatSource::addressing},
        {"unused", &MatSource::unused},
        {"diffuseSource", &MatSource::diffuseSource},
        {"ambientSource", &MatSource::ambientSource},
        {"specularSource", &MatSource::specularSource},
        {"emissiveSource", &MatSource::emissiveSource},
        {"stageMask", &MatSource::stageMask},
    };
    for (const Field& field : kFields)
        if (key == field.key) return Number(rest, s.*field.field);
    return false;
}

} // namespace
} // namespace kdata_mat

const KdataTextForm& KdataMatForm() {
    static const KdataTextForm s_Form = {
        "mat", kMatUsage,
        [](const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
            MatSource source;
            if (!kdata_mat::Parse(bytes, source)) {
                why.m_Check = "a field of the material's version runs past the end";
                why.m_Offset = int64_t(bytes.size());
                return 0;
            }
            text = kdata_mat::Dump(source);
            return 1;
        },
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            MatSource source;
            if (!KdataApplyLines(text, false,
                                 [&](const std::string& line) { return kdata_mat::ApplyLine(line, source); },
                                 error))
                return 0;
            bytes = MatWriter::Build(source);
            return 1;
        },
        nullptr};
    return s_Form;
}

int RunMatCommand(int argc, char** argv) {
    return RunKdataTextForm(KdataMatForm(), argc, argv);
}
