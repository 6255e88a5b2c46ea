// kdata record dump|build aiprofiles: the computer-player profiles' part of a saved game as text
// and back, read and written by the engine's own reader and writer.
//   kdata record dump aiprofiles FILE
//   kdata record build aiprofiles SRC FILE
// Lines: "Marker N" (the number of the part's marker), "Difficulty N", "Profiles N", then per
// profile "Name" and "File" (quoted, \\ and \" escaped, ASCII only) and the eleven values under
// their profile-file keys ("Aggressiveness 50" ...), floats printed to read back to the same bits.
#include "kdata/KdataCommands.h"

#include "ai/AIPlayerProfileManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int RunAIProfilesRecordCommand(const std::string& command, int argc, char** argv);

namespace kdata_aiprofiles {

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// The inverse of Unquote: a quote or backslash gets a backslash before it, so a"b prints as
// "a\"b". A null narrow text prints as "".
std::string Quote(const K_String& text) {
    std::string out = "\"";
    const char* narrow = text.GetNarrow();
    for (const char* p = narrow ? narrow : ""; *p; ++p) {
        if (*p == '\\' || *p == '"') out += '\\';
        out += *p;
    }
    return out + "\"";
}

// Leaves out untouched when it returns false, since the text is collected in raw first.
bool Unquote(const std::string& text, K_String& out) {
    // The size test matters for a lone quote character, which would otherwise count as both the
    // opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    std::string raw;
    for (size_t k = 1; k + 1 < text.size(); ++k) {
        char c = text[k];
        if (c == '\\') {
            // A backslash right before the closing quote has nothing to escape, so the text is
            // refused instead of taking that quote as content.
            if (k + 2 >= text.size()) return false;
            c = text[++k];
        } else if (c == '"' || uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) {
            return false;
        }
        raw += c;
    }
    // The empty text is stored as size 0, as a string that never held text writes it.
    if (raw.empty())
        out.Release();
    else
        out.SetNarrow(raw.c_str());
    return true;
}

// Prints the text that Build accepts, in the same order. Nothing is printed until the whole part
// has loaded and the file is known to end there.
int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    uint8_t marker[5] = {};
    // Reads ahead for the marker's number, its fifth byte, then returns to the start because Load
    // reads the marker itself.
    if (!file.Read(marker, 5, 1) || !file.Seek(0)) return Fail(path + ": no marker");
    // The global saved game must point at this file and hold its marker number before Load runs.
    // The pointer is cleared before any return, since file is a local and would leave it dangling.
    gSavedGame.m_pFile = &file;
    gSavedGame.m_MarkerCounter = marker[4];
    AIPlayerProfileManager manager;
    const int ok = manager.Load(file);
    gSavedGame.m_pFile = nullptr;
    if (!ok) return 1;
    // Bytes after the part have no place in the text, so a file that holds more is refused rather
    // than dumped incompletely.
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the part in " + path);
    std::printf("Marker %u\nDifficulty %d\nProfiles %u\n", unsigned(marker[4]),
                manager.m_DifficultyWord, manager.GetCount());
    for (uint32_t i = 0; i < manager.GetCount(); ++i) {
        const AIPlayerProfile* p = manager.GetProfile(i);
        std::printf("Name %s\nFile %s\n", Quote(p->m_DisplayName).c_str(),
                    Quote(p->m_FileName).c_str());
        for (int k = 0; k < kAIProfileValueCount; ++k)
            std::printf("%s %s\n", kAIProfileKeys[k], KdataFloatText(p->m_Values[k]).c_str());
    }
    return 0;
}

// Parses the whole source into a manager before creating the target, so a refused source never
// touches the file at path.
int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::vector<std::pair<std::string, std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first space only, so quoted names keep the spaces inside them.
        const size_t space = line.find(' ');
        lines.emplace_back(line.substr(0, space),
                           space == std::string::npos ? "" : line.substr(space + 1));
    }
    size_t at = 0;
    // Moves on only when the current line has the wanted key. This makes the order of lines
    // strict: a missing, repeated or misplaced key fails at the first call that expects another.
    auto next = [&](const char* name, std::string& value) {
        if (at >= lines.size() || lines[at].first != name) return false;
        value = lines[at++].second;
        return true;
    };
    std::string value;
    long marker = -1, difficulty = 0, count = -1;
    char* end = nullptr;
    // The comma expression parses first and then tests *end, which is nonzero if any text is left:
    // "12x" stops at the x and is refused. The limit of 255 exists because the marker stores its
    // number in one byte.
    if (!next("Marker", value) || (marker = std::strtol(value.c_str(), &end, 10), *end) ||
        marker < 0 || marker > 255)
        return Fail(source + ": needs \"Marker 0..255\" first");
    if (!next("Difficulty", value) || (difficulty = std::strtol(value.c_str(), &end, 10), *end))
        return Fail(source + ": needs \"Difficulty N\" second");
    if (!next("Profiles", value) || (count = std::strtol(value.c_str(), &end, 10), *end) ||
        count < 0 || count > 10000)
        return Fail(source + ": needs \"Profiles N\" third");
    AIPlayerProfileManager manager;
    manager.m_DifficultyWord = int32_t(difficulty);
    for (long i = 0; i < count; ++i) {
        K_String name, file;
        float values[kAIProfileValueCount];
        if (!next("Name", value) || !Unquote(value, name) || !next("File", value) ||
            !Unquote(value, file))
            return Fail(source + ": profile " + std::to_string(i) + " needs Name and File");
        // Values must follow in the order of kAIProfileKeys, the order in which Dump prints them.
        for (int k = 0; k < kAIProfileValueCount; ++k)
            if (!next(kAIProfileKeys[k], value) || !KdataParseFloat(value, values[k]))
                return Fail(source + ": profile " + std::to_string(i) + " needs " +
                            kAIProfileKeys[k]);
        // The file name goes before the display name here, the reverse of their order in the text.
        manager.AddStoredProfile(file, name, values);
    }
    // Catches a Profiles count that is too low: with "Profiles 1" and two profiles given, the
    // second Name line is reported.
    if (at != lines.size()) return Fail(source + ": unexpected line \"" + lines[at].first + "\"");
    K_File out;
    if (!out.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    // Mirrors Dump: the pointer and the marker number are set before Save, and the pointer is
    // cleared straight after it, while out still exists.
    gSavedGame.m_pFile = &out;
    gSavedGame.m_MarkerCounter = uint32_t(marker);
    const int ok = manager.Save(out);
    gSavedGame.m_pFile = nullptr;
    // A failed close counts as a failed write, so success is reported only once the file has been
    // closed.
    return ok && out.Close() ? 0 : Fail("cannot write " + path);
}

} // namespace kdata_aiprofiles

// Here argv holds only the paths, one for dump and two for build. Any other combination prints the
// usage and returns 2.
int RunAIProfilesRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 1) return kdata_aiprofiles::Dump(argv[0]);
    if (command == "build" && argc == 2) return kdata_aiprofiles::Build(argv[0], argv[1]);
    std::fprintf(stderr, "%s", kRecordUsage);
    return 2;
}
