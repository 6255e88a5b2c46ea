// kdata profile: player profile files (.kmp, versions 1 to 7) as editable text and back. The dump
// reads with the engine's own checks and prints the first refusal (check and byte offset) when
// the file does not read.
#include "frontend/PlayerProfileFile.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace kdata_profile {

// The line of the text that gave the value the game's reader refused in the built file: a
// playlist entry by its place among the "table" lines, any other field by its key word; 0 when
// no line names it.
int RefusedLine(const std::string& text, const PlayerProfileFile& read, const K_RefusalReason& why) {
    const char* check = why.m_Check ? why.m_Check : "";
    std::string key;
    int64_t entry = -1;
    if (std::strstr(check, "playlist table length")) {
        key = "tablelength";
    } else if (std::strstr(check, "playlist")) {
        key = "table";
        const int64_t tables = read.m_ValuesOffset +
                               int64_t(4 * PlayerProfileFile::GetValueCount(read.m_Version)) +
                               (read.m_Version >= 7 ? 4 : 0);
        if (read.m_ValuesOffset >= 0 && why.m_Offset >= tables) entry = (why.m_Offset - tables) / 4;
    } else if (std::strstr(check, "shuffle")) {
        key = "shuffle";
    } else if (std::strstr(check, "stored name")) {
        key = "name";
    } else if (std::strstr(check, "product")) {
        key = "product";
    } else if (std::strstr(check, "version")) {
        key = "version";
    } else if (std::strstr(check, "key")) {
        key = "keycount";
    } else if (std::strstr(check, "level")) {
        key = "level";
    }
    if (key.empty()) return 0;
    std::istringstream in(text);
    std::string line;
    int first = 0;
    int64_t seen = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != key) continue;
        if (!first) first = number;
        if (entry < 0) return number;
        for (std::string value; words >> value; ++seen)
            if (seen == entry) return number;
    }
    return first;
}

} // namespace kdata_profile

const char* const kProfileUsage =
    "  kdata profile dump FILE     a player profile (.kmp, any version) as text: version,\n"
    "                              product, values, playlist tables, shuffle, keys, level;\n"
    "                              or the first failed check and its offset\n"
    "  kdata profile build SRC FILE  a player profile from text in the dump's form\n";

int RunProfileCommand(int argc, char** argv) {
    const KdataTextForm form{
        "profile", kProfileUsage,
        [](const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
            PlayerProfileFile file;
            if (!file.Read(bytes.data(), bytes.size(), &why)) return 0;
            text = file.ToSource();
            return 1;
        },
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            PlayerProfileFile file;
            if (!file.FromSource(text, &error)) return 0;
            bytes = file.Write();
            // What the game would refuse is refused here, at the line that gave the value.
            PlayerProfileFile check;
            K_RefusalReason why;
            if (check.Read(bytes.data(), bytes.size(), &why)) return 1;
            const int line = kdata_profile::RefusedLine(text, check, why);
            error = (line ? "line " + std::to_string(line) + ": " : std::string("the text: ")) +
                    (why.m_Check ? why.m_Check : "the game's reader refuses it");
            return 0;
        },
        nullptr};
    return RunKdataTextForm(form, argc, argv);
}
