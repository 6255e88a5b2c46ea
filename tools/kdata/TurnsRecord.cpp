// kdata record dump|build turns: the game-turn driver's saved part (154 bytes) as "Name value"
// lines and back, read by the engine's own checking reader and written by its writer. The
// speed table is one line per speed, "SpeedN length credit".
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "net/Turns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kdata_record {
// Converts the turn driver's saved part between its binary form and two text layouts. The
// standalone record commands use Print and Parse, with one line per speed, while the saved-game
// text goes through kVisit, which lists the speed table as two arrays. Both layouts fill or read
// the same TurnsSavedPart and leave the binary side to ReadTurnsSavedPart and WriteTurnsSavedPart.
// A field added to the part has to be added to Print, Parse and kVisit alike.
std::string FormatFloat(float value); // RecordCommand.cpp: nine digits, or the bits
} // namespace kdata_record

namespace kdata_turns {

using Fields = std::map<std::string, std::vector<std::string>>;

// Typed access to the name-to-values map. Each getter returns false and records a message on
// failure, so calls can be chained with && and the message left behind is that of the first
// failure. It keeps only a reference to the map, which must outlive it.
class TurnsFields {
public:
    explicit TurnsFields(const Fields& fields) : m_Fields(fields) {}

    // Parses in 64 bits so that both signed and unsigned spellings of a 32-bit word fit: -1 is
    // stored as 4294967295, and 4294967296 is refused. Base 0 accepts 0x hex and also reads a
    // leading 0 as octal, so 010 gives 8.
    bool UInt(const std::string& name, uint32_t& out, size_t index = 0) {
        const std::string* token = Token(name, index);
        if (!token) return false;
        char* end = nullptr;
        const long long v = std::strtoll(token->c_str(), &end, 0);
        // The empty test is needed because strtoll consumes nothing from an empty token and leaves
        // end at the terminator, which would otherwise pass as 0.
        if (token->empty() || *end || v < INT32_MIN || v > int64_t(UINT32_MAX))
            return Bad(name, *token);
        out = uint32_t(uint64_t(v));
        return true;
    }
    bool Float(const std::string& name, float& out, size_t index = 0) {
        const std::string* token = Token(name, index);
        if (!token) return false;
        char* end = nullptr;
        // A 0x token holds the float's raw bits, so 0x3F800000 gives 1.0. This has to come before
        // strtof, which would take the same token as a hexadecimal number and give 1065353216.
        if (token->size() > 2 && (*token)[0] == '0' && ((*token)[1] == 'x' || (*token)[1] == 'X')) {
            const unsigned long long bits = std::strtoull(token->c_str(), &end, 16);
            if (*end || bits > UINT32_MAX) return Bad(name, *token);
            const uint32_t b = uint32_t(bits);
            // Copying the bytes keeps the exact bit pattern, which a numeric conversion from the
            // integer would not.
            std::memcpy(&out, &b, 4);
            return true;
        }
        out = std::strtof(token->c_str(), &end);
        if (token->empty() || *end) return Bad(name, *token);
        return true;
    }
    const std::string& Error() const { return m_Error; }

private:
    // The returned pointer refers into the caller's map; null means m_Error has been set, either
    // for a missing name or for too few values on its line.
    const std::string* Token(const std::string& name, size_t index) {
        auto it = m_Fields.find(name);
        if (it == m_Fields.end()) {
            m_Error = "missing field " + name;
            return nullptr;
        }
        if (index >= it->second.size()) {
            m_Error = "field " + name + " has too few values";
            return nullptr;
        }
        return &it->second[index];
    }
    bool Bad(const std::string& name, const std::string& token) {
        m_Error = "field " + name + ": bad value \"" + token + "\"";
        return false;
    }

    const Fields& m_Fields;
    std::string m_Error;
};

void Print(const TurnsSavedPart& p) {
    auto f = kdata_record::FormatFloat;
    std::printf("Version %u\n", p.m_Version);
    std::printf("Count %u\n", p.m_Count);
    // The loop runs over the fixed table size, not m_Count, so every slot is printed whatever the
    // count says.
    for (uint32_t i = 0; i < kGameSpeedCount; ++i)
        std::printf("Speed%u %u %s\n", i, p.m_RealTurnLengths[i],
                    f(p.m_GameTurnsPerNetTurn[i]).c_str());
    std::printf("GameSpeed %u\n", p.m_GameSpeed);
    std::printf("RequestedSpeed %u\n", p.m_RequestedSpeed);
    std::printf("Drift %s\n", f(p.m_Drift).c_str());
    std::printf("TurnLength %u\n", p.m_TurnLength);
    std::printf("Reserved16 %u\n", unsigned(p.m_Reserved16));
    std::printf("GameTurn %u\n", p.m_GameTurn);
    std::printf("PendingGameTurns %s\n", f(p.m_PendingGameTurns).c_str());
    std::printf("FramesSinceTurn %u\n", p.m_FramesSinceTurn);
    std::printf("GameTimeAtTurn %u\n", p.m_GameTimeAtTurn);
    std::printf("EndTurn %u\n", p.m_EndTurn);
    std::printf("NetTurn %u\n", p.m_NetTurn);
    std::printf("Lead %u\n", p.m_Lead);
    std::printf("ConfiguredLead %u\n", p.m_ConfiguredLead);
    std::printf("Reserved %u\n", p.m_Reserved);
    std::printf("EndChecksEnabled %u\n", p.m_EndChecksEnabled);
}

// Looks fields up by name, so the order of the source lines does not matter. On failure p may
// already be partly filled and must not be used.
bool Parse(const Fields& fields, TurnsSavedPart& p, std::string& error) {
    TurnsFields r(fields);
    bool ok = r.UInt("Version", p.m_Version) && r.UInt("Count", p.m_Count);
    // Testing ok in the loop condition stops at the first bad speed line, so a later lookup cannot
    // overwrite its message.
    for (uint32_t i = 0; ok && i < kGameSpeedCount; ++i) {
        const std::string name = "Speed" + std::to_string(i);
        ok =
            r.UInt(name, p.m_RealTurnLengths[i], 0) && r.Float(name, p.m_GameTurnsPerNetTurn[i], 1);
    }
    // UInt fills a 32-bit word, so the 16-bit field is read into a wider local and checked before
    // narrowing. Without the check 65536 would be stored as 0; a source value of -1 arrives as
    // 4294967295 and is refused too.
    uint32_t reserved16 = 0;
    ok = ok && r.UInt("GameSpeed", p.m_GameSpeed) && r.UInt("RequestedSpeed", p.m_RequestedSpeed) &&
         r.Float("Drift", p.m_Drift) && r.UInt("TurnLength", p.m_TurnLength) &&
         r.UInt("Reserved16", reserved16) && r.UInt("GameTurn", p.m_GameTurn) &&
         r.Float("PendingGameTurns", p.m_PendingGameTurns) &&
         r.UInt("FramesSinceTurn", p.m_FramesSinceTurn) &&
         r.UInt("GameTimeAtTurn", p.m_GameTimeAtTurn) && r.UInt("EndTurn", p.m_EndTurn) &&
         r.UInt("NetTurn", p.m_NetTurn) && r.UInt("Lead", p.m_Lead) &&
         r.UInt("ConfiguredLead", p.m_ConfiguredLead) && r.UInt("Reserved", p.m_Reserved) &&
         r.UInt("EndChecksEnabled", p.m_EndChecksEnabled);
    if (!ok) {
        error = r.Error();
        return false;
    }
    if (reserved16 > 0xFFFF) {
        error = "Reserved16 must be 0 to 65535";
        return false;
    }
    p.m_Reserved16 = uint16_t(reserved16);
    return true;
}

// The part inside a saved game's text (`kdata save`), read and written by the driver's own
// reader and writer; the speed table as two lines of eleven values.
struct TurnsSavedRecord {
    // The unnamed second parameter gives Read and Write the same call shape as
    // PlayerStatisticsSaved, whose counter this part has no use for.
    TurnsSavedPart m_Part;
    int Read(K_File& file, uint32_t&) { return ReadTurnsSavedPart(file, m_Part); }
    int Write(K_File& file, uint32_t&) const { return WriteTurnsSavedPart(file, m_Part); }
};

// The visitor type is left open so that one list of names can serve more than one direction, and
// the order of the calls sets the order of the lines. The fields add up to the part's 154 bytes: 8
// for version and count, 88 for eleven speeds of two words, 56 for fourteen further words and 2
// for Reserved16.
const auto kVisit = [](TurnsSavedRecord& r, auto& v) {
    TurnsSavedPart& p = r.m_Part;
    v.Word("Version", p.m_Version);
    v.Word("Count", p.m_Count);
    // Equal lower and upper bounds allow exactly one count, the size of the fixed arrays visited
    // next.
    v.Range("Count", int32_t(p.m_Count), int32_t(kGameSpeedCount), int32_t(kGameSpeedCount));
    v.Words("TurnLengths", p.m_RealTurnLengths, int(kGameSpeedCount));
    v.Floats("TurnsPerNetTurn", p.m_GameTurnsPerNetTurn, int(kGameSpeedCount));
    v.Word("GameSpeed", p.m_GameSpeed);
    v.Word("RequestedSpeed", p.m_RequestedSpeed);
    v.Floats("Drift", &p.m_Drift, 1);
    v.Word("TurnLength", p.m_TurnLength);
    // The 16-bit field passes through a 32-bit local because the visitor works on whole words. The
    // copy back after the range call is what stores a value the visitor has changed.
    int32_t reserved16 = p.m_Reserved16;
    v.Word("Reserved16", reserved16);
    v.Range("Reserved16", reserved16, 0, 0xFFFF);
    p.m_Reserved16 = uint16_t(reserved16);
    v.Word("GameTurn", p.m_GameTurn);
    v.Floats("PendingGameTurns", &p.m_PendingGameTurns, 1);
    v.Word("FramesSinceTurn", p.m_FramesSinceTurn);
    v.Word("GameTimeAtTurn", p.m_GameTimeAtTurn);
    v.Word("EndTurn", p.m_EndTurn);
    v.Word("NetTurn", p.m_NetTurn);
    v.Word("Lead", p.m_Lead);
    v.Word("ConfiguredLead", p.m_ConfiguredLead);
    v.Word("Reserved", p.m_Reserved);
    v.Word("EndChecksEnabled", p.m_EndChecksEnabled);
};

} // namespace kdata_turns

kdata_lines::PartText kdata_lines::TurnsPartText() {
    return MakePartText<kdata_turns::TurnsSavedRecord>(kdata_turns::kVisit);
}

int DumpTurnsRecord(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide()))
        return KdataFail("record", "cannot open " + path);
    TurnsSavedPart part;
    if (!ReadTurnsSavedPart(file, part)) return 1;
    // The reader must end exactly at the end of the file; this catches a longer file whose
    // beginning happens to read as a valid part.
    if (file.Tell() != file.GetSize())
        return KdataFail("record", "bytes left after the record in " + path);
    kdata_turns::Print(part);
    return 0;
}

int BuildTurnsRecord(const std::map<std::string, std::vector<std::string>>& fields,
                     const std::string& source, const std::string& path) {
    TurnsSavedPart part;
    std::string error;
    // Parsing finishes before the output is created, so a bad source leaves an existing file at
    // that path untouched.
    if (!kdata_turns::Parse(fields, part, error)) return KdataFail("record", source + ": " + error);
    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide()))
        return KdataFail("record", "cannot create " + path);
    if (!WriteTurnsSavedPart(file, part)) return KdataFail("record", "cannot write " + path);
    // Closing can fail as well, so its result decides the exit code and is reported as a write
    // failure.
    return file.Close() ? 0 : KdataFail("record", "cannot write " + path);
}
