// kdata record dump|build keep: the keep manager's saved part as text and back, read and written
// by the engine's own reader and writer (savegame/KeepSavedPart.h).
//   kdata record dump keep FILE
//   kdata record build keep SRC FILE
// Lines: "Version 100|101", "Expansion 0|1" (bit 31 of the version word), "Keep" with the ten
// players' keep handles (-1: none; version 100 wrote 0), the five per-player tables
// "MonkNinjaChoice", "MonkNinjaActive", "MonkNinjaLimit", "MonkNinjaCount", "Unused" (ten values
// each), then "Hero0" to "Hero59", each slot's type, summoned, requested, death time and ready.
// Values are 32-bit words written as signed numbers. Build, dump and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "savegame/KeepSavedPart.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kdata_keep {

const char* const kTables[5] = {"MonkNinjaChoice", "MonkNinjaActive", "MonkNinjaLimit", "MonkNinjaCount",
                                "Unused"};

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

void PrintWords(const char* name, const int32_t* words, int count) {
    std::printf("%s", name);
    for (int i = 0; i < count; ++i) std::printf(" %d", words[i]);
    std::printf("\n");
}

int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    KeepSavedPart part;
    uint32_t counter = 0;
    if (!part.Read(file, counter)) return 1;
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
    std::printf("Version %u\n", part.m_Version);
    std::printf("Expansion %d\n", part.m_Expansion);
    int32_t keeps[kKeepPlayers];
    for (int p = 0; p < kKeepPlayers; ++p) keeps[p] = int32_t(part.m_Keep[p]);
    PrintWords("Keep", keeps, kKeepPlayers);
    for (int t = 0; t < 5; ++t) PrintWords(kTables[t], part.m_Tables[t], kKeepPlayers);
    for (int i = 0; i < KeepSavedPart::kSlotTotal; ++i)
        PrintWords(("Hero" + std::to_string(i)).c_str(), part.m_Slots[i], KeepSavedPart::kSlotValues);
    return 0;
}

bool ParseWord(const std::string& token, int32_t& out) {
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 10);
    if (token.empty() || *end || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = int32_t(uint32_t(uint64_t(v)));
    return true;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::map<std::string, std::vector<std::string>> given;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        if (given.count(name)) return Fail(source + ": line " + std::to_string(number) + ": " + name + " given twice");
        std::vector<std::string>& values = given[name];
        for (std::string v; words >> v;) values.push_back(v);
    }
    // Every field once, with its number of values, each a 32-bit word.
    auto take = [&](const std::string& name, int count, int32_t* out) -> std::string {
        auto it = given.find(name);
        if (it == given.end()) return "missing field " + name;
        if (it->second.size() != size_t(count))
            return "field " + name + " needs " + std::to_string(count) + " value" + (count > 1 ? "s" : "");
        for (int i = 0; i < count; ++i)
            if (!ParseWord(it->second[size_t(i)], out[i]))
                return "field " + name + ": bad value \"" + it->second[size_t(i)] + "\"";
        given.erase(it);
        return "";
    };
    KeepSavedPart part;
    int32_t version = 0, expansion = 0, keeps[kKeepPlayers] = {};
    std::string error = take("Version", 1, &version);
    if (error.empty() && version != 100 && version != 101) error = "field Version: not 100 or 101";
    if (error.empty()) error = take("Expansion", 1, &expansion);
    if (error.empty() && expansion != 0 && expansion != 1) error = "field Expansion: not 0 or 1";
    if (error.empty()) error = take("Keep", kKeepPlayers, keeps);
    for (int t = 0; t < 5 && error.empty(); ++t) error = take(kTables[t], kKeepPlayers, part.m_Tables[t]);
    for (int i = 0; i < KeepSavedPart::kSlotTotal && error.empty(); ++i)
        error = take("Hero" + std::to_string(i), KeepSavedPart::kSlotValues, part.m_Slots[i]);
    if (error.empty() && !given.empty()) error = "unknown field " + given.begin()->first;
    if (!error.empty()) return Fail(source + ": " + error);
    part.m_Version = uint32_t(version);
    part.m_Expansion = expansion;
    for (int p = 0; p < kKeepPlayers; ++p) part.m_Keep[p] = uint32_t(keeps[p]);

    K_File file;
    uint32_t counter = 0;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!part.Write(file, counter) || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

// The same lines through the generic printer and builder, for the keep manager's part inside a
// saved game's text (`kdata save`).
const auto kVisit = [](KeepSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    v.Word("Expansion", part.m_Expansion);
    v.Words("Keep", reinterpret_cast<int32_t*>(part.m_Keep), kKeepPlayers);
    for (int t = 0; t < 5; ++t) v.Words(kTables[t], part.m_Tables[t], kKeepPlayers);
    for (int i = 0; i < KeepSavedPart::kSlotTotal; ++i)
        v.Words(("Hero" + std::to_string(i)).c_str(), part.m_Slots[i], KeepSavedPart::kSlotValues);
};

} // namespace kdata_keep

kdata_lines::PartText kdata_lines::KeepPartText() {
    return MakePartText<KeepSavedPart>(kdata_keep::kVisit);
}

int RunKeepRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 1) return kdata_keep::Dump(argv[0]);
    if (command == "build" && argc == 2) return kdata_keep::Build(argv[0], argv[1]);
    std::fprintf(stderr, "usage: kdata record dump keep FILE | kdata record build keep SRC FILE\n");
    return 2;
}
