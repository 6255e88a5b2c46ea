// kdata record dump|build gamesetup: the saved game's set-up header as editable text and back,
// read and written by the engine's own reader and writer. A file of 8656 bytes is the layout of
// version 12 and later (dumped as "Version 14"), one of 8652 bytes the older one ("Version 10");
// build writes the layout of the Version line. One field a line, "Name value":
//   texts are quoted, with \\, \" and \uXXXX for every unit outside printable ASCII; a text
//   reads back without the spaces in front of it (the stored form pads with spaces);
//   numbers are decimal; the slots' fields are SlotN<Field>.
#include "kdata/KdataCommands.h"

#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// Converts a saved game's set-up header to "Name value" lines and back. One template, Visit, names
// the fields in order, and the visitor passed to it decides the direction: Printer writes each
// field to stdout, Builder looks each one up by name in a map of lines and parses it. Both carry
// the layout version, which Visit consults for the field that only newer layouts have. The same
// visitors serve the file commands here and the two functions that other code calls with a header
// of its own.
int RunGameSetupRecordCommand(const std::string& command, int argc, char** argv);

std::string KdataQuotedText(const K_String& text) {
    std::string out;
    const char16_t* units = text.GetWide();
    for (uint32_t k = 0; k < text.GetLength(); ++k) {
        const char16_t c = units[k];
        if (c == u'\\' || c == u'"') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            out += hex;
        }
    }
    return "\"" + out + "\"";
}

// Reverses KdataQuotedText. The text is assigned only after the whole string has passed, so a
// refused value leaves it unchanged.
bool KdataParseQuoted(const std::string& s, K_String& text) {
    std::u16string units;
    bool ok = s.size() >= 2 && s.front() == '"' && s.back() == '"';
    // Runs between the outer quotes only; the last character was already checked to be the closing
    // one.
    for (size_t k = 1; ok && k + 1 < s.size(); ++k) {
        const char c = s[k];
        if (c == '"' || uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) {
            ok = false;
        } else if (c != '\\') {
            units += char16_t(c);
        } else if (k + 2 < s.size() && (s[k + 1] == '\\' || s[k + 1] == '"')) {
            units += char16_t(s[++k]);
        } else if (k + 6 < s.size() && s[k + 1] == 'u') {
            char* end = nullptr;
            const std::string hex = s.substr(k + 2, 4);
            const unsigned long u = std::strtoul(hex.c_str(), &end, 16);
            // A zero unit is refused because SetWide gets a plain pointer below, and the text
            // would end at that unit.
            ok = *end == 0 && hex.size() == 4 && u != 0;
            units += char16_t(u);
            // The escape is six characters long; the loop's own ++k steps over the sixth.
            k += 5;
        } else {
            ok = false;
        }
    }
    if (!ok || units.size() > 255) return false;
    text.SetWide(units.c_str());
    return true;
}

namespace kdata_gamesetup {

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// Every field of the header in stored order, for the dump and the build alike.
template <class V> void Visit(GameSetupHeader& h, V& v) {
    // The names are the text format itself: Printer writes them and Builder searches for them, so
    // renaming one makes existing sources fail with a missing field.
    v.Text("LevelFile", h.m_LevelFile);
    v.Text("ScriptLibrary", h.m_ScriptLibrary);
    v.Text("GameName", h.m_GameName);
    v.Int("PasswordFlag", h.m_PasswordFlag);
    v.Text("Password", h.m_Password);
    v.Text("SavedGameName", h.m_SavedGameName);
    v.Int("LobbyReturn", h.m_LobbyReturn);
    v.Text("JoinAddress", h.m_JoinAddress);
    v.Int("Reserved0", h.m_Reserved0);
    v.Int("LevelScriptFlag", h.m_LevelScriptFlag);
    // The only field that depends on the version. It is a 32-bit value, which accounts for the
    // four bytes between the sizes 8652 and 8656.
    if (v.m_Version >= kGameSetupExpansionVersion) v.Int("Expansion", h.m_Expansion);
    v.Int("SetupWord", h.m_SetupWord);
    v.Int("Campaign", h.m_Campaign);
    v.Int("StartTick", h.m_StartTick);
    v.Int("StartNetTurn", h.m_StartNetTurn);
    v.Half("GameType", h.m_GameType);
    v.Half("PlayerCount", h.m_PlayerCount);
    v.Half("TimeLimit", h.m_TimeLimit);
    v.Half("ArmySize", h.m_ArmySize);
    v.Half("TownSize", h.m_TownSize);
    v.Half("Resources", h.m_Resources);
    v.Half("Horses", h.m_Horses);
    v.Half("PeasantCap", h.m_PeasantCap);
    v.Half("RiceRegrowth", h.m_RiceRegrowth);
    v.Half("Reserved16", h.m_Reserved16);
    for (int i = 0; i < kGameSetupSlotCount; ++i)
        v.Int(("PlayerValue" + std::to_string(i)).c_str(), h.m_PlayerValues[i]);
    v.Int("Handicaps", h.m_Handicaps);
    v.Int("FixedStarts", h.m_FixedStarts);
    for (int i = 0; i < kGameSetupSlotCount; ++i) {
        GameSetupHeaderSlot& s = h.m_Slots[i];
        const std::string p = "Slot" + std::to_string(i);
        // The name is a temporary string that lives only until the call returns, so a visitor must
        // not keep the pointer.
        v.Int((p + "InUse").c_str(), s.m_InUse);
        v.Text((p + "Name").c_str(), s.m_Name);
        v.Int((p + "Difficulty").c_str(), s.m_Difficulty);
        v.Int((p + "SlotWord").c_str(), s.m_SlotWord);
        v.Int((p + "Clan").c_str(), s.m_Clan);
        v.Half((p + "Team").c_str(), s.m_Team);
        v.Half((p + "Reserved0").c_str(), s.m_Reserved0);
        v.Int((p + "KeepWord").c_str(), s.m_KeepWord);
        v.Half((p + "Colour").c_str(), s.m_Colour);
        v.Half((p + "Reserved1").c_str(), s.m_Reserved1);
        v.Int((p + "Kind").c_str(), s.m_Kind);
        v.Int((p + "AIProfile").c_str(), s.m_AIProfile);
    }
}

// Takes the fields by non-const reference because Visit is shared with Builder; it only reads
// them.
struct Printer {
    uint32_t m_Version;
    void Text(const char* name, K_String& text) { std::printf("%s %s\n", name, KdataQuotedText(text).c_str()); }
    void Int(const char* name, int32_t& v) { std::printf("%s %d\n", name, v); }
    void Half(const char* name, uint16_t& v) { std::printf("%s %u\n", name, unsigned(v)); }
};

// Refers to the caller's map, which must outlive it. A failed field keeps its former value and the
// visit goes on, so m_Error has to be checked before the header is used. Only the first error is
// kept.
struct Builder {
    uint32_t m_Version;
    const std::map<std::string, std::string>& m_Lines;
    std::string m_Error;

    const std::string* Find(const char* name) {
        auto it = m_Lines.find(name);
        if (it != m_Lines.end()) return &it->second;
        if (m_Error.empty()) m_Error = std::string("missing field ") + name;
        return nullptr;
    }
    void Bad(const char* name, const std::string& value) {
        if (m_Error.empty())
            m_Error = std::string("field ") + name + ": bad value \"" + value + "\"";
    }
    // The range is tested in 64 bits before the caller narrows the value, so 65536 for a Half
    // field is refused rather than stored as 0. Numbers too long for strtoll are clamped to its
    // limits and fall outside the range too.
    bool Number(const char* name, int64_t low, int64_t high, int64_t& out) {
        const std::string* value = Find(name);
        if (!value) return false;
        char* end = nullptr;
        out = std::strtoll(value->c_str(), &end, 10);
        // An empty value needs its own test: strtoll returns 0 for it with end at the terminator,
        // just as for a valid number.
        if (value->empty() || *end || out < low || out > high) {
            Bad(name, *value);
            return false;
        }
        return true;
    }
    void Int(const char* name, int32_t& v) {
        int64_t n = 0;
        if (Number(name, INT32_MIN, INT32_MAX, n)) v = int32_t(n);
    }
    void Half(const char* name, uint16_t& v) {
        int64_t n = 0;
        if (Number(name, 0, 0xFFFF, n)) v = uint16_t(n);
    }
    void Text(const char* name, K_String& text) {
        const std::string* value = Find(name);
        // When the field is missing, Find has already recorded that, so Bad is only for a value
        // that is present.
        if (value && !KdataParseQuoted(*value, text)) Bad(name, *value);
    }
};

int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    // The version is told from the file size alone, and it must be settled before the reader is
    // called.
    const int64_t size = file.GetSize();
    uint32_t version = 0;
    if (size == kGameSetupHeaderSize)
        version = 14;
    else if (size == kGameSetupOldHeaderSize)
        version = 10;
    else
        return Fail(path + ": a set-up header is 8656 or 8652 bytes, not " + std::to_string(size));
    GameSetupHeader header;
    if (!ReadGameSetupHeader(file, version, header)) return 1;
    Printer printer{version};
    std::printf("Version %u\n", version);
    Visit(header, printer);
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::map<std::string, std::string> lines;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The stream is binary, so a source with CRLF line ends still has its CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first space only, so a quoted text keeps the spaces inside it.
        const size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        // Without a space the value is empty. The test is needed because npos + 1 wraps to 0, and
        // substr would then return the whole line as the value.
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        // emplace does not replace an existing entry, so a repeated name shows up as false.
        if (!lines.emplace(name, value).second)
            return Fail(source + ": line " + std::to_string(number) + ": " + name + " given twice");
    }
    auto version = lines.find("Version");
    // Compared as text, so "014" is refused, and std::stoul below can only meet one of these two
    // numbers.
    if (version == lines.end() || (version->second != "14" && version->second != "10"))
        return Fail(source + ": Version must be 14 or 10");
    GameSetupHeader header;
    Builder builder{uint32_t(std::stoul(version->second)), lines, ""};
    Visit(header, builder);
    // Tested before Create, so a faulty source does not touch the output file.
    if (!builder.m_Error.empty()) return Fail(source + ": " + builder.m_Error);
    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!WriteGameSetupHeader(file, header, builder.m_Version)) return Fail("cannot write " + path);
    return file.Close() ? 0 : Fail("cannot write " + path);
}

} // namespace kdata_gamesetup

// Prints no Version line; the caller passes the version and has to record it if the text is to be
// built again.
void PrintGameSetupHeaderFields(GameSetupHeader& header, uint32_t version) {
    kdata_gamesetup::Printer printer{version};
    kdata_gamesetup::Visit(header, printer);
}

// On a non-empty result the header may be partly filled, since fields that parsed were already
// stored.
std::string BuildGameSetupHeaderFields(const std::map<std::string, std::string>& lines,
                                       uint32_t version, GameSetupHeader& header) {
    kdata_gamesetup::Builder builder{version, lines, ""};
    kdata_gamesetup::Visit(header, builder);
    return builder.m_Error;
}

int RunGameSetupRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 1) return kdata_gamesetup::Dump(argv[0]);
    if (command == "build" && argc == 2) return kdata_gamesetup::Build(argv[0], argv[1]);
    std::fprintf(stderr, "%s", kRecordUsage);
    return 2;
}
