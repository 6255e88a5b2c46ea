/*
 * Converts command records between three forms: the length-prefixed byte stream, one byte vector
 * per record, and a text line. One table, kCommands, drives each reading direction: its argument
 * letters decide how many words a record must have and how each is printed or parsed. Reading a
 * stream and parsing a line both refuse ids without a handler, while writing a stream copies the
 * records unchecked. Printing goes through ToolScript's single static argument reader, so it must
 * not run while a handler is still reading its own arguments.
 */
#include "script/ToolScriptText.h"

#include "script/ToolScript.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace toolscripttext_internal {

// The handlers' words, by command id (ids 29, 30 and 43 have no handler).
const ToolScriptCommandInfo kCommands[kToolScriptCommandCount] = {
    {"MeleeHit", "fi"},           {"MeleeHitWithImpact", "ifi"}, {"HealSpell", "i"},
    {"Decal", "iii"},             {"Reserved4", ""},              {"DropObject", "iii"},
    {"CreateUnit", "iff"},        {"HideAllChildModels", ""},     {"HideChildModel", "i"},
    {"HideModel", ""},            {"Reserved10", ""},             {"FootstepSound", ""},
    {"ShowAllChildModels", ""},   {"ShowChildModel", "i"},        {"BattleGearModels", "ii"},
    {"ShowModel", ""},            {"Reserved16", ""},             {"Burst", "iiiiiiiiiiii"},
    {"LaunchMeleeWeapon", "ii"},  {"LaunchDefaultWeapon", "ii"},  {"Reserved20", ""},
    {"KillAndAge", ""},           {"Reserved22", ""},             {"LaunchProjectile", "iii"},
    {"Reserved24", ""},           {"ThrowPiece", "iii"},          {"Reserved26", ""},
    {"MaterialSet", "i"},         {"Reserved28", ""},             {"Unbound29", nullptr},
    {"Unbound30", nullptr},       {"ReleaseEffect", "i"},         {"HorseSound", "i"},
    {"GearCommand", "i"},         {"GearAbility", "ii"},          {"Reserved35", ""},
    {"Reserved36", ""},           {"Reserved37", ""},             {"BoneEffect", "iii"},
    {"EffectSound", "i"},         {"Sound", "i"},                 {"Speech", "i"},
    {"UnitSpeech", "i"},          {"Unbound43", nullptr},         {"Reserved44", ""},
    {"Reserved45", ""},           {"VariantChildModels", ""},     {"VariantEffects", ""},
    {"Reserved48", ""},           {"Reserved49", ""},             {"ToggleChildModel", "i"},
    {"Reserved51", ""},           {"ToggleEffect", "i"},          {"Reserved53", ""},
};

// Assembles the word byte by byte, so neither the host's byte order nor the alignment of p
// matters; four readable bytes are required.
uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}

// Gives 0 in every case, so a caller can return it directly; a null pWhy just drops the details.
int Refuse(K_RefusalReason* pWhy, const char* check, size_t offset) {
    if (pWhy) {
        pWhy->m_Check = check;
        pWhy->m_Offset = int64_t(offset);
    }
    return 0;
}

} // namespace toolscripttext_internal

using namespace toolscripttext_internal;

const ToolScriptCommandInfo* GetToolScriptCommandInfo(uint32_t id) {
    return id < kToolScriptCommandCount ? &kCommands[id] : nullptr;
}

// Records read before a refused one stay in the list, so its contents count only when 1 is
// returned. Empty input gives 1 and no records.
int ReadToolScriptRecords(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& records,
                          K_RefusalReason* pWhy) {
    records.clear();
    size_t at = 0;
    while (at < size) {
        if (size - at < 4) return Refuse(pWhy, "record length cut short", at);
        const uint32_t length = Word(data + at);
        // The minimum of 4 guarantees that the id word read below exists.
        if (length < 4 || length % 4 != 0) return Refuse(pWhy, "record length not whole words", at);
        // The length does not count its own four bytes. The subtraction cannot wrap, because at
        // least 4 bytes were found left above.
        if (length > size - at - 4) return Refuse(pWhy, "record cut short", at);
        const uint32_t id = Word(data + at + 4);
        const ToolScriptCommandInfo* info = GetToolScriptCommandInfo(id);
        if (!info) return Refuse(pWhy, "unknown command id", at + 4);
        if (!info->m_Args) return Refuse(pWhy, "command id without a handler", at + 4);
        // Only too few words are refused; surplus ones stay in the record. HealSpell has one
        // letter, so its length must be at least 8.
        if (length - 4 < 4 * std::strlen(info->m_Args)) return Refuse(pWhy, "arguments cut short", at + 8);
        records.emplace_back(data + at + 4, data + at + 4 + length);
        // A HealSpell record of length 8 moves the offset by 12.
        at += 4 + size_t(length);
    }
    return 1;
}

std::vector<uint8_t> WriteToolScriptRecords(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& r : records) {
        PutWord(out, uint32_t(r.size()));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

std::string ToolScriptRecordToText(const std::vector<uint8_t>& record) {
    // Without a whole id word there is nothing to name, and the size minus 4 below would wrap.
    if (record.size() < 4) return "";
    const uint32_t id = Word(record.data());
    const ToolScriptCommandInfo* info = GetToolScriptCommandInfo(id);
    std::string line = info ? info->m_Name : std::to_string(id);
    // The words as the handler reads them, through the game's reader.
    ToolScript::BeginArgs(record.data() + 4, uint32_t(record.size() - 4));
    // An unknown id or one without a handler has no letters here, so all its words fall to the raw
    // loop further down.
    for (const char* t = info && info->m_Args ? info->m_Args : ""; *t; ++t) {
        char text[48];
        if (*t == 'f') {
            float f = 0.0f;
            if (!ToolScript::ReadArg(f)) break;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // A float that prints back to other bits (a NaN's payload) is kept as its word.
            std::snprintf(text, sizeof text, "%.9g", double(f));
            // Nine significant digits bring back any finite float exactly; the bits are compared
            // because a NaN never equals itself.
            float back = std::strtof(text, nullptr);
            uint32_t backBits;
            std::memcpy(&backBits, &back, 4);
            if (backBits != bits) std::snprintf(text, sizeof text, "w:0x%08" PRIx32, bits);
        } else {
            int32_t v = 0;
            if (!ToolScript::ReadArg(v)) break;
            std::snprintf(text, sizeof text, "%" PRId32, v);
        }
        line += ' ';
        line += text;
    }
    uint32_t extra;
    while (ToolScript::ReadArg(extra)) {
        char text[24];
        std::snprintf(text, sizeof text, " w:0x%08" PRIx32, extra);
        line += text;
    }
    // The shared reader would otherwise keep pointing into this record's bytes after the caller
    // has freed them.
    ToolScript::BeginArgs(nullptr, 0);
    return line;
}

// The record is filled as tokens are parsed, so after a failure it may hold the id and some words;
// use it only when the returned string is empty.
std::string ToolScriptRecordFromText(const std::string& line, std::vector<uint8_t>& record) {
    record.clear();
    std::istringstream in(line);
    std::string name;
    if (!(in >> name)) return "an empty line";
    // The count serves as "not found", being one past the last valid id.
    uint32_t id = kToolScriptCommandCount;
    for (uint32_t i = 0; i < kToolScriptCommandCount; ++i)
        if (name == kCommands[i].m_Name) id = i;
    if (id == kToolScriptCommandCount) {
        char* end = nullptr;
        errno = 0;
        const unsigned long v = std::strtoul(name.c_str(), &end, 10);
        // The minus sign needs its own test because strtoul accepts it and negates the value.
        if (errno || !end || *end || name[0] == '-' || v >= kToolScriptCommandCount)
            return "unknown command \"" + name + "\"";
        id = uint32_t(v);
    }
    if (!kCommands[id].m_Args) return "command \"" + name + "\" has no handler";
    PutWord(record, id);
    const char* types = kCommands[id].m_Args;
    std::string token;
    size_t n = 0;
    while (in >> token) {
        char* end = nullptr;
        errno = 0;
        uint32_t word = 0;
        // A raw word may stand at any position, also in place of a typed argument, which is how a
        // NaN's exact bits get back in.
        if (token.rfind("w:0x", 0) == 0) {
            const unsigned long v = std::strtoul(token.c_str() + 4, &end, 16);
            // The size test catches a bare "w:0x", where strtoul stops at the terminator and looks
            // successful. The upper bound matters where unsigned long has 64 bits.
            if (errno || !end || *end || token.size() < 5 || v > 0xFFFFFFFFul) return "bad word \"" + token + "\"";
            word = uint32_t(v);
        } else if (n < std::strlen(types) && types[n] == 'f') {
            // The errno value is not consulted, since strtof may set it for a subnormal number
            // that it still returns.
            const float f = std::strtof(token.c_str(), &end);
            if (!end || *end) return "bad float \"" + token + "\"";
            std::memcpy(&word, &f, 4);
        } else if (n < std::strlen(types)) {
            const long long v = std::strtoll(token.c_str(), &end, 10);
            // The range is signed: 4294967295 is refused, while -1 gives the word 0xFFFFFFFF.
            if (errno || !end || *end || v < INT32_MIN || v > INT32_MAX) return "bad integer \"" + token + "\"";
            word = uint32_t(int32_t(v));
        } else {
            return "word \"" + token + "\" past the command's arguments (write it as w:0x...)";
        }
        PutWord(record, word);
        // Raw words count too, keeping n in step with the letters: in "MeleeHit w:0x3fc00000 3"
        // the 3 is still matched with the letter i.
        ++n;
    }
    if (n < std::strlen(types)) return "command \"" + name + "\" needs " + std::to_string(std::strlen(types)) + " words";
    return "";
}
