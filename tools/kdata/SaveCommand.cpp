// kdata save dump|build: a saved game as editable text and back.
//   kdata save dump FILE        the head, the header and the parts' bytes, read through the
//                               load's own walk (refusals name the file, the check, the offset)
//   kdata save build SRC FILE   the file from that text, any file version 5 to 14
// The text: "Version", "SessionMode", "LocalPlayer", "Marker0", the header's fields as in
// `kdata record dump gamesetup` (the layout by the version: 8656 bytes from 12, 8652 before),
// "Marker1", then "PartBytes N" and the parts' bytes as "Bytes" lines of hex, 32 bytes a line,
// in file order. The markers are the bytes the file holds ("GOOD" and a number); a build writes
// them from the given numbers. Build, dump and build again gives the same bytes.
#include "kdata/KdataCommands.h"

#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

const char* const kSaveUsage =
    "  kdata save dump FILE              a saved game as \"Name value\" lines: head, header, "
    "the parts' bytes\n"
    "  kdata save build SRC FILE         the saved game from such lines (file version 5 to 14)\n";

namespace kdata_save {

int Fail(const std::string& message) {
    return KdataFail("save", message);
}

int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    SavedGameHead head;
    GameSetupHeader header;
    uint32_t counter = 0;
    if (!WalkSavedGameHead(file, head, header, counter)) return 1;
    std::printf("Version %u\n", head.m_Version);
    std::printf("SessionMode %u\n", head.m_SessionMode);
    std::printf("LocalPlayer %d\n", head.m_LocalPlayer);
    std::printf("Marker0 0\n");
    PrintGameSetupHeaderFields(header, head.m_Version);
    std::printf("Marker1 1\n");
    const int64_t rest = file.GetSize() - file.Tell();
    std::printf("PartBytes %lld\n", static_cast<long long>(rest));
    std::vector<uint8_t> bytes(size_t(rest > 0 ? rest : 0));
    if (!bytes.empty() && !file.Read(bytes.data(), uint32_t(bytes.size()), 1))
        return Fail(path + ": cannot read the parts");
    for (size_t at = 0; at < bytes.size(); at += 32) {
        std::string line = "Bytes ";
        for (size_t k = at; k < bytes.size() && k < at + 32; ++k) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", bytes[k]);
            line += hex;
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && !*end && out >= low && out <= high;
}

bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
    if (text.empty() || text.size() % 2) return false;
    for (size_t k = 0; k < text.size(); k += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(k, 2);
        const unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
        if (*end || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') return false;
        out.push_back(uint8_t(byte));
    }
    return true;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::map<std::string, std::string> lines;
    std::vector<uint8_t> parts;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        const std::string where = source + ": line " + std::to_string(number) + ": ";
        if (name == "Bytes") {
            if (!ParseHex(value, parts)) return Fail(where + "bad hex bytes");
            continue;
        }
        if (!lines.emplace(name, value).second) return Fail(where + name + " given twice");
    }
    int64_t values[6] = {};
    const char* const kNames[6] = {"Version", "SessionMode", "LocalPlayer",
                                   "Marker0", "Marker1",     "PartBytes"};
    const int64_t kHigh[6] = {kSavedGameVersion, 0xFFFFFFFFLL, INT32_MAX, 255, 255, INT32_MAX};
    const int64_t kLow[6] = {kSavedGameOldestVersion, 0, INT32_MIN, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        auto it = lines.find(kNames[i]);
        if (it == lines.end()) return Fail(source + ": missing field " + kNames[i]);
        if (!ParseNumber(it->second, kLow[i], kHigh[i], values[i]))
            return Fail(source + ": field " + kNames[i] + ": bad value \"" + it->second + "\"");
    }
    if (values[5] != int64_t(parts.size()))
        return Fail(source + ": PartBytes is " + std::to_string(values[5]) +
                    " but the Bytes lines hold " + std::to_string(parts.size()));
    const uint32_t version = uint32_t(values[0]);
    GameSetupHeader header;
    const std::string error = BuildGameSetupHeaderFields(lines, version, header);
    if (!error.empty()) return Fail(source + ": " + error);

    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    const uint32_t head[3] = {version, uint32_t(values[1]), uint32_t(int32_t(values[2]))};
    const uint8_t marker0[5] = {'G', 'O', 'O', 'D', uint8_t(values[3])};
    const uint8_t marker1[5] = {'G', 'O', 'O', 'D', uint8_t(values[4])};
    int ok = file.Write(head, 4, 3) && file.Write(marker0, 5, 1) &&
             WriteGameSetupHeader(file, header, version) && file.Write(marker1, 5, 1);
    if (ok && !parts.empty()) ok = file.Write(parts.data(), uint32_t(parts.size()), 1);
    if (!ok || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

} // namespace kdata_save

int RunSaveCommand(int argc, char** argv) {
    const std::string command = argc > 0 ? argv[0] : "";
    if (command == "dump" && argc == 2) return kdata_save::Dump(argv[1]);
    if (command == "build" && argc == 3) return kdata_save::Build(argv[1], argv[2]);
    std::fprintf(stderr, "%s", kSaveUsage);
    return 2;
}
