// kdata aiprofile: a computer-player profile file as the game reads it, and back. The dump
// prints the "Name" and the eleven values after the game's defaults and clamps, one
// "key value" line each, in the game's key order; build writes the INI file from lines in
// that form (the values' text as given), so a built file dumps to its source.
#include "kdata/KdataCommands.h"

#include "ai/AIPlayerProfileManager.h"
#include "k_standard/K_String.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

const char* const kAIProfileUsage =
    "  kdata aiprofile dump FILE         a computer-player profile as the game reads it\n"
    "  kdata aiprofile build SRC FILE    a profile file from lines in the dump's form\n";

namespace kdata_aiprofile {

int Fail(const std::string& message) {
    return KdataFail("aiprofile", message);
}

int Dump(const char* path) {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return Fail(std::string("cannot open ") + path);
    AIPlayerProfile profile;
    ReadAIProfileFile(path, profile);
    const char* name = profile.m_DisplayName.GetNarrow();
    std::printf("Name %s\n", name ? name : "");
    for (int k = 0; k < kAIProfileValueCount; ++k)
        std::printf("%s %.9g\n", kAIProfileKeys[k], double(profile.m_Values[k]));
    return 0;
}

// Every key once, in any order; a line break or '=' cannot reach the file through a name.
int Build(const char* source, const char* target) {
    std::ifstream in(source);
    if (!in) return Fail(std::string("cannot open ") + source);
    std::string name;
    std::string values[kAIProfileValueCount];
    bool haveName = false, have[kAIProfileValueCount] = {};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "Name") {
            if (haveName) return Fail("line " + std::to_string(number) + ": a second Name");
            name = value;
            haveName = true;
            continue;
        }
        int k = 0;
        while (k < kAIProfileValueCount && key != kAIProfileKeys[k]) ++k;
        if (k == kAIProfileValueCount || have[k] || value.empty() ||
            value.find('=') != std::string::npos)
            return Fail("line " + std::to_string(number) + ": unknown, repeated or empty key " + key);
        values[k] = value;
        have[k] = true;
    }
    if (!haveName) return Fail("no Name line");
    for (int k = 0; k < kAIProfileValueCount; ++k)
        if (!have[k]) return Fail(std::string("no ") + kAIProfileKeys[k] + " line");
    std::ostringstream out;
    out << "[" << kAIProfileSection << "]\r\n";
    out << "Name=" << name << "\r\n";
    for (int k = 0; k < kAIProfileValueCount; ++k) out << kAIProfileKeys[k] << "=" << values[k] << "\r\n";
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    const std::string bytes = out.str();
    if (!file || !file.write(bytes.data(), std::streamsize(bytes.size())))
        return Fail(std::string("cannot write ") + target);
    return 0;
}

} // namespace kdata_aiprofile

int RunAIProfileCommand(int argc, char** argv) {
    if (argc == 2 && std::string(argv[0]) == "dump") return kdata_aiprofile::Dump(argv[1]);
    if (argc == 3 && std::string(argv[0]) == "build") return kdata_aiprofile::Build(argv[1], argv[2]);
    std::fputs(kAIProfileUsage, stderr);
    return 2;
}
