/*
 * Turns the computer players' sync snapshot into named text and back, checks its raw bytes and
 * names the field at a given byte. The field tables drive all of this: a field has no stored
 * offset, its place follows from the counts before it. GetAISyncPartOffset gives the start of each
 * part, and the readers and writers step on from there word by word. The caller runs
 * CheckAISyncRecord before AISyncRecordToText, which reads the full snapshot without a size of its
 * own. AISyncRecordFromText starts from zeros, so whatever the text form omits comes back as zero.
 */
#include "ai/AISyncRecord.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AISnapshot.h"
#include "ai/AIWarParty.h"
#include "ai/EconomyManager.h"
#include "k_standard/K_Refusal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// The orders below are those of AI::GetStateSnapshot, EconomyManager::GetStateSnapshot and
// AIWarParty::GetStateSnapshot.
const AISyncField kAIFields[] = {
    {"PlayerId", 1, 0},          {"Sectors", 1, 0},          {"MissionWeights", 12, 1},
    {"GroupCursor", 1, 0},       {"GroupCount", 1, 0},       {"PrevTargetSector", 1, 0},
    {"TargetSector", 1, 0},      {"ForcedTargetSector", 1, 0}, {"LastLaunch", 1, 0},
    {"LaunchInterval", 1, 0},    {"LastGearCheck", 1, 0},    {"GearInterval", 1, 0},
    {"LastTowerCheck", 1, 0},    {"TowerInterval", 1, 0},    {"LastPurchase", 1, 0},
    {"PurchaseInterval", 1, 0},  {"HomeSector", 1, 0},       {"SnapshotTuning", 2, 1},
    {"Mission", 7, 0},           {"EnemyPlayer", 1, 0},      {"Counters", 27, 0},
};

// The counts add up to 24 words, so the fields take 96 bytes. Inserting, removing or resizing a
// line moves every later field, so the table has to change together with the snapshot writer.
const AISyncField kEconomyFields[] = {
    {"PlayerId", 1, 0},          {"BuildingsStarted", 1, 0}, {"RiceSpendRate", 1, 1},
    {"WaterSpendRate", 1, 1},    {"PrevRiceSpendRate", 1, 1}, {"PrevWaterSpendRate", 1, 1},
    {"PlannedRice", 1, 0},       {"PlannedWater", 1, 0},     {"NoWaterIncome", 1, 0},
    {"TrainBudget", 1, 0},       {"BasePosition", 3, 1},     {"FrontPosition", 3, 1},
    {"NearestRivalStart", 3, 1}, {"ClanBuildingsDone", 1, 0}, {"LastReplan", 1, 0},
    {"GatherEnabled", 1, 0},     {"BuildEnabled", 1, 0},     {"TrainEnabled", 1, 0},
};

// Names must be unique within one table because the text reader finds fields by name. The same
// name may stand in two tables, since only the open section's table is searched.
const AISyncField kWarPartyFields[] = {
    {"Player", 1, 0},         {"Index", 1, 0},          {"Mission", 1, 0},
    {"Phase", 1, 0},          {"SubMission", 1, 0},     {"SubPhase", 1, 0},
    {"StageSector", 1, 0},    {"AuxTarget", 1, 0},      {"TargetSector", 1, 0},
    {"Count", 1, 0},          {"ParentParty", 1, 0},    {"ChildParty", 1, 0},
    {"Active", 1, 0},         {"Launched", 1, 0},       {"InContact", 1, 0},
    {"GatherStart", 1, 0},    {"GatherTime", 1, 0},     {"MissionTimers", 4, 0},
    {"FightingEnabled", 1, 0}, {"Waypoint", 3, 1},      {"LegEnd", 3, 1},
    {"PathPlanned", 1, 0},    {"HorseSearchCounts", kWarPartyHorseCounters, 0},
};

const char* const kHeaderNames[3] = {"RoundRobinIndex", "RoundRobinReference", "StartTime"};
// Indexed by AISyncPartKind, so the order must match the enum. These words also open sections in
// the text and are matched before field names, so no field may be called by one of them.
const char* const kPartNames[3] = {"AI", "Economy", "WarParty"};
constexpr uint32_t kHeaderBytes = 12;

// Bytes that the named fields fill, which can be less than the part's stored size;
// CheckAISyncRecord wants the rest to be zero.
uint32_t FieldBytes(int kind) {
    uint32_t count = 0, words = 0;
    const AISyncField* p = GetAISyncFields(kind, count);
    for (uint32_t i = 0; i < count; ++i) words += p[i].m_Count;
    return words * 4;
}

// Reads byte by byte, so neither alignment nor the host's byte order matters. The bytes are
// widened before shifting so that a high top byte does not shift into the sign of an int.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

using ai_snapshot::PutU32;

// Nine significant digits are enough for a float to read back to the same bits. Not-a-number has
// no such decimal form, so its bits are printed in hex, which ParseValue takes back.
std::string ValueText(uint32_t bits, int isFloat) {
    char text[48];
    if (!isFloat) {
        std::snprintf(text, sizeof text, "%d", int32_t(bits));
        return text;
    }
    float value;
    std::memcpy(&value, &bits, 4);
    // Only not-a-number differs from itself.
    if (value != value)
        std::snprintf(text, sizeof text, "0x%08X", bits);
    else
        std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// The whole word must be used up: "12x" or an empty word gives 0, and bits is then left as it was.
int ParseValue(const std::string& text, int isFloat, uint32_t& bits) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    if (isFloat) {
        // In a float field the 0x form gives the raw bits, not a hexadecimal number to convert:
        // 0x3F800000 becomes 1.0.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            const unsigned long long v = std::strtoull(text.c_str() + 2, &end, 16);
            if (*end || end == text.c_str() + 2 || v > UINT32_MAX) return 0;
            bits = uint32_t(v);
            return 1;
        }
        const float value = std::strtof(text.c_str(), &end);
        if (*end || end == text.c_str()) return 0;
        std::memcpy(&bits, &value, 4);
        return 1;
    }
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Signed and unsigned spellings are both taken, from -2147483648 to 4294967295. "-1" and
    // "4294967295" give the same bits, FFFFFFFF.
    if (*end || end == text.c_str() || errno || v < INT32_MIN || v > int64_t(UINT32_MAX)) return 0;
    bits = uint32_t(uint64_t(v));
    return 1;
}

// Lets the loops over parts treat the kinds alike: the party loop runs once for a computer player
// or an economy.
int PartCount(int kind) { return kind == kAISyncPartWarParty ? kWarPartyCount : 1; }

} // namespace

// An unknown kind gives null with a count of 0, so a loop over the fields does nothing.
const AISyncField* GetAISyncFields(int kind, uint32_t& count) {
    switch (kind) {
    case kAISyncPartAI:
        count = sizeof kAIFields / sizeof kAIFields[0];
        return kAIFields;
    case kAISyncPartEconomy:
        count = sizeof kEconomyFields / sizeof kEconomyFields[0];
        return kEconomyFields;
    case kAISyncPartWarParty:
        count = sizeof kWarPartyFields / sizeof kWarPartyFields[0];
        return kWarPartyFields;
    }
    count = 0;
    return nullptr;
}

uint32_t GetAISyncPartBytes(int kind) {
    switch (kind) {
    case kAISyncPartAI: return kAIStateSnapshotBytes;
    case kAISyncPartEconomy: return kEconomySnapshotBytes;
    case kAISyncPartWarParty: return kWarPartySnapshotBytes;
    }
    return 0;
}

// After the header come all computer players, then all economies, then all war parties, with the
// eight parties of a slot side by side. Party 1 of slot 5 is thus war party 5 * 8 + 1 = 41 in its
// block. Slot and party are not range checked here.
uint32_t GetAISyncPartOffset(int kind, int slot, int party) {
    const uint32_t economies = kHeaderBytes + kAISlotCount * kAIStateSnapshotBytes;
    const uint32_t parties = economies + kAISlotCount * kEconomySnapshotBytes;
    switch (kind) {
    case kAISyncPartAI: return kHeaderBytes + uint32_t(slot) * kAIStateSnapshotBytes;
    case kAISyncPartEconomy: return economies + uint32_t(slot) * kEconomySnapshotBytes;
    default:
        return parties + (uint32_t(slot) * kWarPartyCount + uint32_t(party)) * kWarPartySnapshotBytes;
    }
}

// Stops at the first failure and fills why only then. The size is tested first because the later
// checks read at fixed offsets.
int CheckAISyncRecord(const uint8_t* pBytes, size_t size, K_RefusalReason& why) {
    if (size != kAISyncSnapshotBytes) {
        why.m_Check = "a computer players' snapshot is 16536 bytes";
        // The offset is where the data ends or where the surplus begins: 100 bytes report 100,
        // 20000 bytes report 16536.
        why.m_Offset = int64_t(size < kAISyncSnapshotBytes ? size : kAISyncSnapshotBytes);
        return 0;
    }
    if (GetU32(pBytes) > 7) {
        why.m_Check = "round-robin index above 7";
        why.m_Offset = 0;
        return 0;
    }
    for (int kind = 0; kind < 3; ++kind)
        for (int slot = 0; slot < kAISlotCount; ++slot)
            for (int party = 0; party < PartCount(kind); ++party) {
                const uint32_t at = GetAISyncPartOffset(kind, slot, party);
                // Starts just past the last named field. Such bytes would be lost in the text
                // form, which has no name for them.
                for (uint32_t i = FieldBytes(kind); i < GetAISyncPartBytes(kind); ++i)
                    if (pBytes[at + i]) {
                        why.m_Check = "bytes after a part's fields not zero";
                        why.m_Offset = at + i;
                        return 0;
                    }
            }
    return 1;
}

// The inverse of GetAISyncPartOffset. An offset inside a word names the word it belongs to, so
// bytes 4 to 7 all give RoundRobinReference.
std::string DescribeAISyncOffset(uint32_t offset) {
    if (offset < kHeaderBytes) return kHeaderNames[offset / 4];
    if (offset >= kAISyncSnapshotBytes) return "(beyond the snapshot)";
    // Goes from the last block to the first, so the first block that starts at or before the
    // offset is the one that holds it.
    for (int kind = 2; kind >= 0; --kind) {
        if (offset < GetAISyncPartOffset(kind, 0, 0)) continue;
        const uint32_t partBytes = GetAISyncPartBytes(kind);
        const uint32_t index = (offset - GetAISyncPartOffset(kind, 0, 0)) / partBytes;
        // Undoes the slot and party numbering: war party 41 gives slot 5, party 1. For the other
        // kinds PartCount is 1, so the index is the slot and the party is 0.
        const uint32_t slot = index / uint32_t(PartCount(kind)), party = index % uint32_t(PartCount(kind));
        std::string text = kPartNames[kind];
        text.append(" ").append(std::to_string(slot));
        if (kind == kAISyncPartWarParty) text.append(" ").append(std::to_string(party));
        uint32_t at = (offset - GetAISyncPartOffset(kind, 0, 0)) % partBytes / 4;
        uint32_t count = 0;
        const AISyncField* p = GetAISyncFields(kind, count);
        // Here at is the word within the part, lowered by each field that is passed. Word 3 of a
        // computer player passes PlayerId and Sectors, becomes 1 and ends as MissionWeights[1].
        for (uint32_t i = 0; i < count; at -= p[i].m_Count, ++i)
            if (at < p[i].m_Count) {
                text.append(" ").append(p[i].m_Name);
                if (p[i].m_Count > 1) text.append("[").append(std::to_string(at)).append("]");
                return text;
            }
        return text.append(" (unused)");
    }
    return "";
}

// Reads the full snapshot size from pBytes without checking it.
std::string AISyncRecordToText(const uint8_t* pBytes) {
    std::string out;
    for (int i = 0; i < 3; ++i)
        out.append(kHeaderNames[i]).append(" ").append(std::to_string(GetU32(pBytes + 4 * i))).append("\n");
    // The text is grouped by slot although the bytes are grouped by kind, so each part's start is
    // looked up anew.
    for (int slot = 0; slot < kAISlotCount; ++slot)
        for (int kind = 0; kind < 3; ++kind)
            for (int party = 0; party < PartCount(kind); ++party) {
                const uint8_t* part = pBytes + GetAISyncPartOffset(kind, slot, party);
                uint32_t used = 0;
                // A part is left out only when all its bytes are zero. The reader fills left-out
                // parts with zeros, so nothing is lost.
                for (uint32_t i = 0; i < GetAISyncPartBytes(kind); ++i) used |= part[i];
                if (!used) continue;
                out.append(kPartNames[kind]).append(" ").append(std::to_string(slot));
                if (kind == kAISyncPartWarParty) out.append(" ").append(std::to_string(party));
                out += "\n";
                uint32_t count = 0;
                const AISyncField* p = GetAISyncFields(kind, count);
                for (uint32_t f = 0; f < count; ++f) {
                    out += p[f].m_Name;
                    // The part pointer runs on across the fields, which works because they are
                    // stored without gaps in table order.
                    for (uint32_t k = 0; k < p[f].m_Count; ++k, part += 4)
                        out.append(" ").append(ValueText(GetU32(part), p[f].m_Float));
                    out += "\n";
                }
            }
    return out;
}

// The output is reset first and filled as lines are read, so after a return of 0 it holds the
// fields read before the bad line and should not be used.
int AISyncRecordFromText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.assign(kAISyncSnapshotBytes, 0);
    std::vector<uint8_t> seen(kAISyncSnapshotBytes / 4, 0); // per word: given by a line
    // One flag per section, ten for each slot: the computer player, the economy and eight war
    // parties.
    std::vector<uint8_t> sections(kAISlotCount * (2 + kWarPartyCount), 0);
    std::istringstream in(text);
    std::string line;
    int number = 0;
    int kind = -1; // the open section's part kind; -1 the header
    uint32_t base = 0;
    auto fail = [&](const std::string& why) {
        error = std::string("line ").append(std::to_string(number)).append(": ").append(why);
        return 0;
    };
    while (std::getline(in, line)) {
        // Counted before blank and "#" lines are skipped, so the number in an error matches the
        // line in the text.
        ++number;
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        std::vector<std::string> values;
        for (std::string v; words >> v;) values.push_back(v);
        int section = -1;
        for (int k = 0; k < 3; ++k)
            if (name == kPartNames[k]) section = k;
        // A section line only moves the place where the following fields are written. Sections may
        // come in any order, but the header's fields must come first, because kind does not return
        // to -1.
        if (section >= 0) {
            const size_t want = section == kAISyncPartWarParty ? 2 : 1;
            uint32_t slot = 0, party = 0;
            if (values.size() != want || !ParseValue(values[0], 0, slot) || slot >= kAISlotCount ||
                (want == 2 && (!ParseValue(values[1], 0, party) || party >= kWarPartyCount)))
                return fail(name + (want == 2 ? " needs a slot 0..8 and a party 0..7"
                                              : " needs a slot 0..8"));
            // Slot 2, war party 3 is flag 2 * 10 + 2 + 3 = 25.
            const size_t index = slot * (2 + kWarPartyCount) +
                                 (section == kAISyncPartWarParty ? 2 + party : size_t(section));
            if (sections[index]) return fail("section \"" + line + "\" given twice");
            sections[index] = 1;
            kind = section;
            base = GetAISyncPartOffset(section, int(slot), int(party));
            continue;
        }
        uint32_t at = 0;
        const AISyncField* pField = nullptr;
        if (kind < 0) {
            for (int i = 0; i < 3; ++i)
                if (name == kHeaderNames[i]) {
                    // Stands in for a table entry, so a header value goes through the same count,
                    // repeat and number checks as the other fields.
                    static const AISyncField header = {"", 1, 0};
                    pField = &header;
                    at = uint32_t(i) * 4;
                }
        } else {
            uint32_t count = 0;
            const AISyncField* p = GetAISyncFields(kind, count);
            // The offset grows by the size of each field passed, which gives the same places as
            // AISyncRecordToText uses.
            for (uint32_t i = 0, offset = base; i < count; offset += 4 * p[i].m_Count, ++i)
                if (name == p[i].m_Name) {
                    pField = &p[i];
                    at = offset;
                }
        }
        if (!pField)
            return fail("unknown field " + name +
                        (kind < 0 ? " before the first section" : std::string(" in ") + kPartNames[kind]));
        if (values.size() != pField->m_Count)
            return fail(name + " needs " + std::to_string(pField->m_Count) + " value" +
                        (pField->m_Count > 1 ? "s" : ""));
        // Testing the first word is enough, because a field is marked whole and fields do not
        // overlap.
        if (seen[at / 4]) return fail(name + " given twice");
        for (uint32_t k = 0; k < pField->m_Count; ++k) {
            uint32_t bits = 0;
            if (!ParseValue(values[k], pField->m_Float, bits))
                return fail(name + ": bad value \"" + values[k] + "\"");
            PutU32(&bytes[at + 4 * k], bits);
            seen[at / 4 + k] = 1;
        }
    }
    return 1;
}
