// kdata setup: the game-setup hand-off file as editable text and back, read and written by the
// engine's own reader and writer. One item a line:
//   LocalPlayer N
//   Player I absent
//   Player I Known K Team T Won W Stats S1 .. S14 Name TEXT        (TEXT: UTF-8 to the line end)
//   Player I Known K Team T Won W Stats S1 .. S14 Units 0xXXXX ..   (a name with control
//                                                                    characters or surrogates)
// The ten players come in index order. A refused file prints the reader's refusal line.
#include "kdata/KdataCommands.h"

#include "buildings/SetupFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Turns a SetupFile into one line per player and back. Dump reads the whole file into the struct
// before it prints, and chooses for each name between plain UTF-8 and a list of 16-bit units.
// Build walks the lines in order, fills the records one after another and creates the output only
// when the whole source has been accepted. NameIsText and ToUtf8 decide what the text form can
// hold, and FromUtf8 has to accept what they produce.
const char* const kSetupUsage =
    "  kdata setup dump FILE             the game-setup hand-off file as lines of text\n"
    "  kdata setup build SRC FILE        a hand-off file from lines in the dump's form\n";

namespace kdata_setup {

int Fail(const std::string& message) {
    return KdataFail("setup", message);
}

// A name prints as text when every unit is a printable character outside the surrogates.
bool NameIsText(const std::u16string& name) {
    // Surrogates are kept out because ToUtf8 encodes each unit by itself and would turn a pair
    // into two invalid sequences. An empty name passes and prints as text.
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) return false;
    return true;
}

// Needs a name that NameIsText has accepted. Three bytes are enough for a 16-bit unit: 0x00E9
// becomes C3 A9, and 0x20AC becomes E2 82 AC.
std::string ToUtf8(const std::u16string& name) {
    std::string out;
    for (char16_t c : name) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 of characters below 0x10000 only (what the dump writes as text).
bool FromUtf8(const std::string& text, std::u16string& out) {
    out.clear();
    // The lead byte gives the length and the first bits, and each following byte adds six more: C3
    // A9 starts with 3, and 3 << 6 | 0x29 is 0xE9. Lead bytes of four-byte sequences fall to the
    // last branch and are refused.
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = text[i];
        uint32_t c = 0;
        size_t n = 0;
        if (b < 0x80) c = b, n = 1;
        else if ((b & 0xE0) == 0xC0) c = b & 0x1F, n = 2;
        else if ((b & 0xF0) == 0xE0) c = b & 0x0F, n = 3;
        else return false;
        // Tested before the following bytes are read, so a sequence cut off at the end of the text
        // is refused and not read past.
        if (i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char t = text[i + k];
            if ((t & 0xC0) != 0x80) return false;
            c = c << 6 | (t & 0x3F);
        }
        // A zero unit would end the name early, as Build hands it on as a zero-terminated string.
        if (c == 0) return false;
        out += char16_t(c);
        i += n;
    }
    return true;
}

// Base 0 accepts decimal, 0x for hex and a leading 0 for octal, so 010 is 8. Signed and unsigned
// spellings share one range, and -1 gives the same word as 4294967295.
bool ParseWord(const std::string& token, uint32_t& out) {
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 0);
    if (token.empty() || !end || *end || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = uint32_t(v);
    return true;
}

int Dump(const std::string& path) {
    SetupFile setup;
    if (!ReadSetupFile(KdataEnginePath(path).GetWide(), setup)) return Fail("cannot read " + path);
    std::printf("LocalPlayer %d\n", setup.m_LocalPlayer);
    for (int i = 0; i < kSetupFilePlayers; ++i) {
        const SetupFileRecord& r = setup.m_Records[i];
        if (!r.m_Present) {
            std::printf("Player %d absent\n", i);
            continue;
        }
        std::printf("Player %d Known %d Team %d Won %d Stats", i, r.m_ResultKnown, r.m_Team,
                    r.m_Won);
        for (uint32_t s : r.m_Stats) std::printf(" %u", s);
        // The pointer may be null for a name without text, and a std::u16string must not be built
        // from a null pointer.
        const char16_t* wide = r.m_Name.GetWide();
        const std::u16string name(wide ? wide : u"", r.m_Name.GetLength());
        if (NameIsText(name)) {
            std::printf(" Name %s\n", ToUtf8(name).c_str());
        } else {
            std::printf(" Units");
            for (char16_t c : name) std::printf(" 0x%04X", unsigned(c));
            std::printf("\n");
        }
    }
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source);
    if (!in) return Fail("cannot read " + source);
    SetupFile setup;
    // next is both the index the next Player line must carry and the number of players read so
    // far.
    int seenLocal = 0, next = 0;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A source with Windows line ends keeps its carriage return where the stream does not
        // translate it, and it would otherwise become part of a name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string where = source + ":" + std::to_string(number) + ": ";
        std::istringstream words(line);
        std::string key;
        words >> key;
        uint32_t value = 0;
        if (key == "LocalPlayer") {
            std::string token, extra;
            if (seenLocal || !(words >> token) || !ParseWord(token, value) || (words >> extra))
                return Fail(where + "expected one LocalPlayer N before the players");
            setup.m_LocalPlayer = int32_t(value);
            seenLocal = 1;
            continue;
        }
        std::string index;
        // The index is compared as text, so "03" does not pass for 3. Once ten players are read, a
        // further Player line is refused before it can reach past the records.
        if (key != "Player" || !(words >> index) || index != std::to_string(next) ||
            next >= kSetupFilePlayers)
            return Fail(where + "expected Player " + std::to_string(next));
        SetupFileRecord& r = setup.m_Records[next++];
        std::string token;
        if (!(words >> token)) return Fail(where + "expected absent or Known");
        if (token == "absent") {
            std::string extra;
            if (words >> extra) return Fail(where + "text after absent");
            r.m_Present = 0;
            continue;
        }
        r.m_Present = 1;
        std::string a, b, c, d, e, f;
        // The six tokens are the value of Known, the word Team, its value, the word Won, its value
        // and the word Stats.
        if (token != "Known" || !(words >> a >> b >> c >> d >> e >> f) || b != "Team" ||
            d != "Won" || f != "Stats")
            return Fail(where + "expected Known K Team T Won W Stats ...");
        uint32_t known = 0, team = 0, won = 0;
        // The words are unsigned here, so a negative Known or Won becomes a large number and fails
        // the test against 1.
        if (!ParseWord(a, known) || known > 1 || !ParseWord(c, team) || !ParseWord(e, won) ||
            won > 1)
            return Fail(where + "Known and Won are 0 or 1, Team a 32-bit word");
        r.m_ResultKnown = int32_t(known);
        r.m_Team = int32_t(team);
        r.m_Won = int32_t(won);
        for (uint32_t& s : r.m_Stats)
            if (!(words >> token) || !ParseWord(token, s))
                return Fail(where + "expected fourteen statistics");
        std::string kind;
        if (!(words >> kind)) return Fail(where + "expected Name or Units");
        std::u16string name;
        if (kind == "Name") {
            std::string rest;
            // The rest of the line is taken whole, as a name may contain blanks. Only the one
            // blank after "Name" is removed, so further leading blanks stay part of the name.
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            if (!FromUtf8(rest, name)) return Fail(where + "the name is no UTF-8 of 16-bit characters");
        } else if (kind == "Units") {
            while (words >> token) {
                // Zero is refused for the same reason as in FromUtf8, and larger values would not
                // fit one unit. No units at all gives an empty name.
                if (!ParseWord(token, value) || value == 0 || value > 0xFFFF)
                    return Fail(where + "a unit is 0x0001 to 0xFFFF");
                name += char16_t(value);
            }
        } else {
            return Fail(where + "expected Name or Units");
        }
        r.m_Name.SetWide(name.c_str());
    }
    if (!seenLocal || next != kSetupFilePlayers)
        return Fail(source + ": expected LocalPlayer and ten players");
    // Created only after every line has passed, so a faulty source does not overwrite an existing
    // file.
    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide()) || !WriteSetupFileTo(file, setup) ||
        !file.Close())
        return Fail("cannot write " + path);
    return 0;
}

} // namespace kdata_setup

int RunSetupCommand(int argc, char** argv) {
    if (argc == 2 && std::string(argv[0]) == "dump") return kdata_setup::Dump(argv[1]);
    if (argc == 3 && std::string(argv[0]) == "build") return kdata_setup::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kSetupUsage);
    return 2;
}
