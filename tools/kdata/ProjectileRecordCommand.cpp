// kdata record dump|build projectile: a live projectile's 192-byte sync record (a game-log record
// of kind 3) as editable text and back. One field a line, "Name value...", named and laid out as
// the engine's kProjectileSyncFields; floats with nine digits or as 0xXXXXXXXX bits when nine
// digits would not read back. The bytes between the fields are 0; a file the engine's check
// refuses prints its refusal line on stderr.
#include "kdata/KdataCommands.h"

#include "units/ProjectileManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Moves a projectile record between its bytes and its text, with the engine's field table
// supplying each name, byte offset, word count and number form. Both directions walk that table
// and meet in one zeroed byte buffer, where words are fetched and stored low byte first. Dumping
// fills the buffer only after the engine's check accepts the file. Building checks names, counts
// and values itself, and opens the output only once the whole source has been taken.
int RunProjectileRecordCommand(const std::string& command, int argc, char** argv);

namespace kdata_projectile {

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// Assembles the word byte by byte, so neither alignment nor the host's byte order matters: 78 56
// 34 12 gives 0x12345678.
uint32_t GetWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of GetWord; the two must keep the same byte order.
void PutWord(uint8_t* p, uint32_t word) {
    for (int b = 0; b < 4; ++b) p[b] = uint8_t(word >> (8 * b));
}

std::string FormatWord(uint32_t word, int isFloat) {
    char text[40];
    if (!isFloat) {
        // Integers print signed, so 0xFFFFFFFF comes out as -1, which ParseWord turns back into
        // the same word.
        std::snprintf(text, sizeof text, "%d", int32_t(word));
        return text;
    }
    float value;
    std::memcpy(&value, &word, 4);
    std::snprintf(text, sizeof text, "%.9g", double(value));
    const float back = std::strtof(text, nullptr);
    // Compares bits rather than values, because a NaN never equals itself and 0 equals -0. A
    // mismatch falls through to the hex form.
    if (std::memcmp(&back, &value, 4) == 0) return text;
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

bool ParseWord(const std::string& token, int isFloat, uint32_t& out) {
    char* end = nullptr;
    // A 0x token in a float field is the raw bits, not a hex number to convert: "0x3FC00000" and
    // "1.5" store the same word. Such tokens skip strtof, which would read them as the number's
    // value.
    const bool bits = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    if (isFloat && !bits) {
        const float value = std::strtof(token.c_str(), &end);
        if (token.empty() || *end) return false;
        std::memcpy(&out, &value, 4);
        return true;
    }
    const long long v = std::strtoll(token.c_str(), &end, 0);
    // The range spans int32 and uint32 together, so both "-1" and "0xFFFFFFFF" pass and give the
    // same word.
    if (token.empty() || *end || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = uint32_t(uint64_t(v));
    return true;
}

} // namespace kdata_projectile

int RunProjectileRecordCommand(const std::string& command, int argc, char** argv) {
    using namespace kdata_projectile;
    // Building writes only the table's fields, so this zeroing is what sets the bytes between
    // them.
    uint8_t record[kProjectileSyncRecordSize] = {};
    if (command == "dump" && argc == 1) {
        const std::string path = argv[0];
        std::ifstream in(path, std::ios::binary);
        if (!in) return Fail("cannot open " + path);
        // One byte past the record is enough to refuse a longer file.
        char bytes[kProjectileSyncRecordSize + 1];
        in.read(bytes, sizeof bytes);
        // The count, not the stream's state, tells the check how much was read; a short file
        // leaves the rest of the array unset.
        const uint32_t length = uint32_t(in.gcount());
        if (!CheckProjectileSyncRecord(reinterpret_cast<const uint8_t*>(bytes), length, path.c_str()))
            return 1;
        std::memcpy(record, bytes, kProjectileSyncRecordSize);
        for (const ProjectileSyncField& f : kProjectileSyncFields) {
            std::printf("%s", f.m_Name);
            // Offsets are in bytes and words take four, so a field's third word starts 8 bytes
            // past its offset.
            for (uint32_t w = 0; w < f.m_Words; ++w)
                std::printf(" %s", FormatWord(GetWord(record + f.m_Offset + 4 * w), f.m_Float).c_str());
            std::printf("\n");
        }
        return 0;
    }
    if (command == "build" && argc == 2) {
        const std::string source = argv[0], path = argv[1];
        std::ifstream in(source, std::ios::binary);
        if (!in) return Fail("cannot read " + source);
        std::map<std::string, std::vector<std::string>> given;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::istringstream words(line);
            std::string name;
            // Blank lines and # lines are passed over but still counted, which keeps reported line
            // numbers true to the source.
            if (!(words >> name) || name[0] == '#') continue;
            if (given.count(name))
                return Fail("line " + std::to_string(number) + ": " + name + " given twice");
            std::vector<std::string>& values = given[name];
            for (std::string v; words >> v;) values.push_back(v);
        }
        for (const ProjectileSyncField& f : kProjectileSyncFields) {
            auto it = given.find(f.m_Name);
            if (it == given.end()) return Fail(std::string("missing field ") + f.m_Name);
            // Too many values are refused as well as too few, so nothing on a line is silently
            // dropped.
            if (it->second.size() != f.m_Words)
                return Fail(std::string("field ") + f.m_Name + " needs " +
                            std::to_string(f.m_Words) + " values");
            for (uint32_t w = 0; w < f.m_Words; ++w) {
                uint32_t word = 0;
                if (!ParseWord(it->second[w], f.m_Float, word))
                    return Fail(std::string("field ") + f.m_Name + ": bad value \"" + it->second[w] + "\"");
                PutWord(record + f.m_Offset + 4 * w, word);
            }
            // Each field used is removed, so what remains names no field in the table. The message
            // gives the first leftover in name order, not line order.
            given.erase(it);
        }
        if (!given.empty()) return Fail("unknown field " + given.begin()->first);
        std::ofstream out(path, std::ios::binary);
        if (!out.write(reinterpret_cast<const char*>(record), sizeof record))
            return Fail("cannot write " + path);
        return 0;
    }
    // Reached on an unknown command or a wrong argument count; 2 sets this apart from the 1
    // returned for a refused record.
    std::fprintf(stderr,
                 "usage: kdata record dump projectile FILE | kdata record build projectile SRC FILE\n");
    return 2;
}
