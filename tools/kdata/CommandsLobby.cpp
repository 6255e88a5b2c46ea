// kdata commands, lobby side: lobby messages (a turn packet written before the game, or a bare
// area) and direct messages, one message a line, and the same lines built back into bytes:
//   kdata commands dump --lobby FILE     kdata commands build --lobby TEXT FILE
//   kdata commands dump --direct FILE    kdata commands build --direct TEXT FILE
// A line is "OFFSET ID Name field=value ...": numbers in decimal, profile values as floats
// ("bits:0x..." when not finite), texts in double quotes (UTF-8, \" and \\ escaped). A lobby
// area is checked by the engine's own checks; the first refused message ends the listing with
// the refusal line (file, check, offset) on stderr and exit code 1. The join password of a
// direct message is never shown: its line gives its length only (and cannot be built back).
#include "kdata/KdataCommands.h"

#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "session/GameSession.h"
#include "net/NetCommands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kdata_lobby {

// Fields from offset 2: u16, u32, f (a float), t (a text to its zero).
struct MessageLayout {
    // Printed for the reader only: Build takes a name from the line but picks the layout by the
    // id.
    const char* name;
    // Entries are "kind:key", separated by spaces, in the order of the bytes. Besides the kinds
    // above there is p, a text like t of which Describe shows only the length. Texts stand last in
    // their layouts, and FindValue depends on that.
    const char* fields;
};
// The position in the table is the message id, so StartGame is 5; an entry put in the middle would
// shift the ids after it.
const MessageLayout kLobby[kLobbyMessageCount] = {
    {"LobbyChat", "t:line"},
    {"SlotName", "u16:slot t:name"},
    {"SlotTeam", "u16:slot u16:team"},
    {"SlotClan", "u16:slot u16:clan u32:clanvalue"},
    {"Level", "u32:zero u32:size t:file"},
    {"StartGame", "u32:startnetturn u32:seed"},
    {"SlotType", "u16:slot u32:type"},
    {"SlotState", "u16:slot u16:state"},
    {"SlotFlag", "u16:slot u32:value"},
    {"SlotColour", "u16:slot u16:colour"},
    {"OptionInteger", "u16:value"},
    {"GameName", "t:name"},
    {"UsedSlotCount", "u16:count"},
    {"Option206", "u16:value"},
    {"Option208", "u16:value"},
    {"Option210", "u16:value"},
    {"Option212", "u16:value"},
    {"Option214", "u16:value"},
    {"Option216", "u16:value"},
    {"Option218", "u16:value"},
    {"Option220", "u16:value"},
    {"TeamOption", "u32:on"},
    {"SecondOption", "u32:on"},
    {"GameSpeed", "u16:speed"},
    {"SlotKind", "u16:slot u16:kind"},
    {"IntroduceRequest", "u16:player"},
    {"ComputerSlot", "u16:slot f:v0 f:v1 f:v2 f:v3 f:v4 f:v5 f:v6 f:v7 f:v8 f:v9 f:v10 "
                     "u32:computervalue t:profile"},
    {"KickPlayer", "u16:player"},
    {"SlotCheckOptionA", "u32:on"},
    {"SlotCheckOptionB", "u32:on"},
    {"ExpansionFlag", "u16:flag"},
};
// Kinds from this number on are listed as "Ignored" by DumpDirect and refused by Build.
constexpr uint32_t kDirectCount = 6;
const MessageLayout kDirect[kDirectCount] = {
    {"Ping", "u16:sequence"},   {"PingAnswer", "u16:sequence"}, {"Chat", "t:text"},
    {"PasswordRequest", ""},    {"Password", "p:password"},     {"LevelRequest", "t:file"},
};

// Puts the value together from single bytes, low byte first, so neither alignment nor the host's
// byte order matters: 34 12 gives 0x1234.
uint32_t U16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}
// Keeps the low 16 bits only, so 65537 would be stored as 1.
void PutU16(std::string& b, uint32_t v) {
    b.push_back(char(v & 0xFF));
    b.push_back(char((v >> 8) & 0xFF));
}
void PutU32(std::string& b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

// An empty layout gives an empty list, so such a message is its id alone.
std::vector<std::string> Fields(const char* layout) {
    std::vector<std::string> out;
    std::istringstream in(layout);
    for (std::string field; in >> field;) out.push_back(field);
    return out;
}

// The line of one message whose bytes were judged whole (texts end inside `size`).
std::string Describe(const MessageLayout& layout, uint32_t id, const uint8_t* p, uint32_t size) {
    std::string line = std::to_string(id) + " " + layout.name;
    // Starts behind the 16-bit id. The reads of numbers below are not checked against size; the
    // callers check the message first.
    uint32_t at = 2;
    char text[64];
    for (const std::string& field : Fields(layout.fields)) {
        const size_t colon = field.find(':');
        const std::string kind = field.substr(0, colon), name = field.substr(colon + 1);
        if (kind == "u16") {
            std::snprintf(text, sizeof text, " %s=%u", name.c_str(), U16(p + at));
            at += 2;
        } else if (kind == "u32") {
            std::snprintf(text, sizeof text, " %s=%u", name.c_str(), U32(p + at));
            at += 4;
        } else if (kind == "f") {
            const uint32_t bits = U32(p + at);
            float value;
            std::memcpy(&value, &bits, 4);
            // Not-finite values go out as bits because their text form could lose a NaN's payload;
            // Build reads the "bits:" form back exactly.
            if (std::isfinite(value))
                std::snprintf(text, sizeof text, " %s=%.9g", name.c_str(), double(value));
            else
                std::snprintf(text, sizeof text, " %s=bits:0x%08X", name.c_str(), bits);
            at += 4;
        } else {
            std::vector<char16_t> units;
            while (at + 1 < size && U16(p + at)) {
                units.push_back(char16_t(U16(p + at)));
                at += 2;
            }
            // Steps over the closing zero, so that a following field would start at the right
            // place.
            at += 2;
            if (kind == "p") {
                std::snprintf(text, sizeof text, " %s=(%u characters)", name.c_str(),
                              unsigned(units.size()));
            } else {
                // The loop above leaves the zero out, and SetWide gets no length, so the end has
                // to be marked again.
                units.push_back(0);
                K_String s;
                s.SetWide(units.data());
                std::string quoted;
                for (const char* c = s.GetNarrow(); c && *c; ++c) {
                    // FindValue undoes this: without the backslash a quote inside the text would
                    // end the value early.
                    if (*c == '"' || *c == '\\') quoted.push_back('\\');
                    quoted.push_back(*c);
                }
                // Appended directly because a message text can be longer than the 64-character
                // buffer. The continue skips the shared append below, which would add the buffer's
                // old content again.
                line += " " + name + "=\"" + quoted + "\"";
                continue;
            }
        }
        line += text;
    }
    return line;
}

// Returns 1 when the file could be opened and 0 otherwise, with bytes then left unchanged.
int ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::stringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return 1;
}

int DumpLobby(const std::string& path) {
    std::string bytes;
    if (!ReadFile(path, bytes)) return KdataFail("commands", "cannot read " + path);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t length = uint32_t(bytes.size());
    uint32_t areaOffset = 0, areaLength = length;
    // The length is tested first because U32 reads four bytes. A file that fails either test is
    // taken as a bare area from its first byte.
    if (length >= kTurnPacketFrameSize && U32(p) == kTurnPacketKind) {
        TurnPacketHeader h;
        int64_t offset = 0;
        if (const char* check = ReadTurnPacketHeader(p, length, h, &offset)) {
            K_ReportRefusal(path.c_str(), check, offset);
            return 1;
        }
        std::printf("packet gameturn=%u netturn=%u sender=%u ingame=%u area=%u checksum=0x%08X\n",
                    h.m_GameTurn, h.m_NetTurn, h.m_Sender, h.m_InGame, h.m_AreaLength,
                    h.m_Checksum);
        areaOffset = kTurnPacketHeaderSize;
        areaLength = h.m_AreaLength;
    }
    // Runs while even one byte is left, so a cut-off tail goes to CheckLobbyMessage and is
    // reported instead of being dropped silently.
    for (uint32_t at = 0; at < areaLength;) {
        const uint8_t* m = p + areaOffset + at;
        uint32_t size = 0;
        if (const char* why = CheckLobbyMessage(m, areaLength - at, &size)) {
            K_ReportRefusal(path.c_str(), why, int64_t(areaOffset + at));
            return 1;
        }
        // Indexes kLobby without a test of its own and relies on the check above having accepted
        // the id and set size. The printed offset counts from the start of the file, header
        // included.
        std::printf("%u %s\n", areaOffset + at, Describe(kLobby[U16(m)], U16(m), m, size).c_str());
        at += size;
    }
    return 0;
}

// One direct message: the kind and its fields as the receiver reads them.
int DumpDirect(const std::string& path) {
    std::string bytes;
    if (!ReadFile(path, bytes)) return KdataFail("commands", "cannot read " + path);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t length = uint32_t(bytes.size());
    // Needed before U16 can read the kind.
    if (length < 2) {
        K_ReportRefusal(path.c_str(), "direct message kind cut short", 0);
        return 1;
    }
    const uint32_t kind = U16(p);
    if (kind >= kDirectCount) {
        std::printf("0 %u Ignored\n", kind);
        return 0;
    }
    const std::string fields = kDirect[kind].fields;
    // Testing the first field is enough, since a direct layout has one field at most. Kind and
    // sequence take two bytes each, hence the 4.
    if (fields.find("u16") == 0 && length < 4) {
        K_ReportRefusal(path.c_str(), "direct message sequence cut short", 2);
        return 1;
    }
    if (fields.find("t:") == 0 || fields.find("p:") == 0) {
        int ended = 0;
        // Looks for the closing zero in whole 16-bit units. In a 6-byte message it tests offsets 2
        // and 4; a single odd byte at the end is not read.
        for (uint32_t at = 2; at + 1 < length && !ended; at += 2) ended = U16(p + at) == 0;
        if (!ended) {
            K_ReportRefusal(path.c_str(), "direct text without its zero", 2);
            return 1;
        }
    }
    // The leading 0 is the offset, as a direct message starts at the file's first byte; Build
    // expects that column.
    std::printf("0 %s\n", Describe(kDirect[kind], kind, p, length).c_str());
    return 0;
}

// The value after "name=" in a line, with a quoted text unescaped; 0 when missing.
int FindValue(const std::string& line, const std::string& name, std::string& out) {
    // The space and the equals sign keep one key from matching inside another: "v1" does not find
    // "v10=", nor "value" find "computervalue=".
    const std::string key = " " + name + "=";
    // Takes the first match. As texts come last in their layouts, a number's key is met before any
    // text that happens to contain the same words.
    const size_t at = line.find(key);
    if (at == std::string::npos) return 0;
    size_t i = at + key.size();
    out.clear();
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            // Takes the character after a backslash as it stands, so an escaped quote does not end
            // the loop.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            out.push_back(line[i]);
        }
        // Gives 0 when the line ends before the closing quote, which Build then reports as a
        // missing field.
        return i < line.size();
    }
    while (i < line.size() && line[i] != ' ') out.push_back(line[i++]);
    return 1;
}

int Build(const std::string& textPath, const std::string& outPath, int direct) {
    std::ifstream in(textPath);
    if (!in) return KdataFail("commands", "cannot read " + textPath);
    std::string out;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        // The packet line is skipped, so a dumped turn packet is built back as a bare area without
        // its header.
        if (line.empty() || line.compare(0, 7, "packet ") == 0) continue;
        std::istringstream words(line);
        uint32_t offset = 0, id = 0;
        std::string name;
        const uint32_t count = direct ? kDirectCount : kLobbyMessageCount;
        // The offset has to be there but is not used; the order of the lines decides where each
        // message lands.
        if (!(words >> offset >> id >> name) || id >= count) {
            return KdataFail("commands", textPath + ":" + std::to_string(lineNumber) +
                                             ": expected OFFSET ID NAME");
        }
        const MessageLayout& layout = direct ? kDirect[id] : kLobby[id];
        PutU16(out, id);
        for (const std::string& field : Fields(layout.fields)) {
            const size_t colon = field.find(':');
            const std::string kind = field.substr(0, colon), key = field.substr(colon + 1);
            std::string value;
            // A password value that starts with a bracket is the length note Describe prints in
            // place of the text, so it is refused instead of being built as the password.
            if (!FindValue(line, key, value) || (kind == "p" && value.find('(') == 0))
                return KdataFail("commands", textPath + ":" + std::to_string(lineNumber) +
                                                 ": missing " + key);
            if (kind == "u16") {
                PutU16(out, uint32_t(std::strtoul(value.c_str(), nullptr, 10)));
            } else if (kind == "u32") {
                PutU32(out, uint32_t(std::strtoul(value.c_str(), nullptr, 10)));
            } else if (kind == "f") {
                uint32_t bits;
                if (value.compare(0, 5, "bits:") == 0) {
                    bits = uint32_t(std::strtoul(value.c_str() + 5, nullptr, 16));
                } else {
                    const float f = std::strtof(value.c_str(), nullptr);
                    std::memcpy(&bits, &f, 4);
                }
                PutU32(out, bits);
            } else {
                K_String s;
                s.SetNarrow(value.c_str());
                const char16_t* wide = s.GetWide();
                // Writes the text's 16-bit units one by one; a null pointer writes none, and the
                // closing zero below still follows.
                for (uint32_t i = 0; wide && i < s.GetLength(); ++i) PutU16(out, wide[i]);
                PutU16(out, 0);
            }
        }
    }
    // Opened only after the last line has been accepted, so an error in the text leaves an
    // existing output file as it was.
    std::ofstream file(outPath, std::ios::binary);
    file.write(out.data(), std::streamsize(out.size()));
    return file ? 0 : KdataFail("commands", "cannot write " + outPath);
}

} // namespace kdata_lobby

// Arguments after "dump" or "build": --lobby or --direct, then the files; -1 when not ours.
int RunCommandsLobby(int argc, char** argv) {
    // With -1 RunCommandsCommand goes on to its own arguments. Its plain dump takes exactly two,
    // so a --lobby or --direct call with the wrong number of files ends in the usage text.
    if (argc < 3) return -1;
    const int direct = !std::strcmp(argv[1], "--direct");
    if (!direct && std::strcmp(argv[1], "--lobby")) return -1;
    if (argc == 3 && !std::strcmp(argv[0], "dump"))
        return direct ? kdata_lobby::DumpDirect(argv[2]) : kdata_lobby::DumpLobby(argv[2]);
    if (argc == 4 && !std::strcmp(argv[0], "build"))
        return kdata_lobby::Build(argv[2], argv[3], direct);
    return -1;
}
