// kdata record dump|build docking: the docking manager's saved part as text and back, read and
// written by the engine's own reader and writer. The part carries no version of its own (the
// saved game's does), so the dump is told it:
//   kdata record dump docking FILE [VERSION]   (VERSION 7 when not given)
//   kdata record build docking SRC FILE
// Lines: "Version N" (the saved game's), "Marker N" (the marker counter's byte), "Count N", then
// one "EntryK" line per entry with its words in the stored order: building, unit type, unit
// handle, health, stamina, maximum health, maximum stamina, war party, gear type, dock time,
// combine progress, bay, reserved, and from version 7 on the local and replicated groups. Below
// version 5 the part is empty and the dump has the version line only.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"

#include "buildings/DockingManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kdata_docking {

using Fields = std::map<std::string, std::vector<std::string>>;

int Fail(const std::string& message) { return KdataFail("record", message); }

// Words per entry, in the text and in the rows of DockingSavedRecord: version 6 gives 13, version
// 7 gives 15 because the two group words join at the end. Readers and writers here all take the
// width from this function, so they agree on it.
uint32_t WordCount(int32_t version) { return version >= kDockingGroupsSavedVersion ? 15 : 13; }

// Fills all 15 words whatever the version, so w needs room for 15 and callers cut the result to
// WordCount. The order must match FromWords index for index. Unsigned members go through a signed
// word: a handle of 0xFFFFFFFF is printed as -1, and ParseWord turns that back into the same bits.
void EntryWords(const DockingEntry& e, int32_t* w) {
    const int32_t values[15] = {int32_t(e.m_Building), e.m_UnitType,   int32_t(e.m_UnitHandle),
                                e.m_Health,            e.m_Stamina,    e.m_MaxHealth,
                                e.m_MaxStamina,        e.m_WarParty,   e.m_GearType,
                                int32_t(e.m_DockTime), e.m_CombineProgress, e.m_Bay,
                                e.m_Reserved,          e.m_LocalGroup, e.m_ReplicatedGroup};
    for (int i = 0; i < 15; ++i) w[i] = values[i];
}

// Reads all 15 words, so a caller with a 13-word entry must pass an array whose last two words are
// already zero; both groups then come out as 0.
DockingEntry FromWords(const int32_t* w) {
    DockingEntry e{};
    e.m_Building = uint32_t(w[0]);
    e.m_UnitType = w[1];
    e.m_UnitHandle = uint32_t(w[2]);
    e.m_Health = w[3];
    e.m_Stamina = w[4];
    e.m_MaxHealth = w[5];
    e.m_MaxStamina = w[6];
    e.m_WarParty = w[7];
    e.m_GearType = w[8];
    e.m_DockTime = uint32_t(w[9]);
    e.m_CombineProgress = w[10];
    e.m_Bay = w[11];
    e.m_Reserved = w[12];
    e.m_LocalGroup = w[13];
    e.m_ReplicatedGroup = w[14];
    return e;
}

// Accepts a 32-bit word written as signed or unsigned, in decimal, 0x hex or, with a leading 0,
// octal. "4294967295" passes the range check and is narrowed to 0xFFFFFFFF, which is stored as -1,
// the same word "-1" gives. On failure out is left alone.
bool ParseWord(const std::string& token, int32_t& out) {
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 0);
    // The empty test is needed because strtoll stops at the terminator of an empty string, which
    // would otherwise pass as 0. Numbers too big for long long are clamped by strtoll and so fail
    // the range check.
    if (token.empty() || *end || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = int32_t(uint32_t(uint64_t(v)));
    return true;
}

// Looks up a field that must hold exactly one value. A missing name, a name with no values and a
// name with several get the same message; the caller puts the source path in front of it.
bool One(const Fields& fields, const std::string& name, int32_t& out, std::string& error) {
    auto it = fields.find(name);
    if (it == fields.end() || it->second.size() != 1) {
        error = "field " + name + " needs one value";
        return false;
    }
    if (!ParseWord(it->second[0], out)) {
        error = "field " + name + ": bad value \"" + it->second[0] + "\"";
        return false;
    }
    return true;
}

// Checks the version typed on the dump command line; being out of the 0 to 1000 range counts as a
// failure just like text that is no number.
bool ParseVersion(const std::string& text, int32_t& version) {
    return ParseWord(text, version) && version >= 0 && version <= 1000;
}

int Dump(const std::string& path, int32_t version) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    K_List<DockingEntry> entries;
    uint8_t marker = 0;
    if (!ReadDockingPart(file, version, entries, marker)) return 1;
    // The part does not say its version, so reading with the wrong one can end early; leftover
    // bytes are refused before anything is printed.
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
    std::printf("Version %d\n", version);
    if (version < kDockingFirstSavedVersion) return 0;
    std::printf("Marker %u\n", unsigned(marker));
    std::printf("Count %u\n", entries.GetCount());
    uint32_t k = 0;
    for (K_List<DockingEntry>::Node* p = entries.GetHeadNode(); p; p = p->m_pNext, ++k) {
        int32_t w[15];
        EntryWords(p->m_Data, w);
        std::printf("Entry%u", k);
        for (uint32_t i = 0; i < WordCount(version); ++i) std::printf(" %d", w[i]);
        std::printf("\n");
    }
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    Fields fields;
    std::string line;
    while (std::getline(in, line)) {
        // Splitting on whitespace also drops the carriage return that a source with Windows line
        // ends keeps, since the stream is opened in binary mode.
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        if (fields.count(name)) return Fail(source + ": " + name + " given twice");
        // The name is entered even when no values follow it, so a bare name is still caught as a
        // duplicate later and fails the value count when it is looked up.
        std::vector<std::string>& values = fields[name];
        for (std::string v; words >> v;) values.push_back(v);
    }
    std::string error;
    int32_t version = 0, marker = 0, count = 0;
    if (!One(fields, "Version", version, error)) return Fail(source + ": " + error);
    K_List<DockingEntry> entries;
    if (version >= kDockingFirstSavedVersion) {
        if (!One(fields, "Marker", marker, error) || !One(fields, "Count", count, error))
            return Fail(source + ": " + error);
        if (marker < 0 || marker > 255) return Fail(source + ": Marker must be 0 to 255");
        if (count < 0 || count > 100000) return Fail(source + ": Count must be 0 to 100000");
        for (int32_t k = 0; k < count; ++k) {
            // Entries are found by name, so their lines may stand in any order in the source; the
            // list is built in the order of K, from 0 to Count - 1.
            const std::string name = "Entry" + std::to_string(k);
            auto it = fields.find(name);
            if (it == fields.end() || it->second.size() != WordCount(version))
                return Fail(source + ": " + name + " needs " + std::to_string(WordCount(version)) +
                            " values");
            // Zeroed so that below version 7 the two group words, which the source does not give,
            // reach FromWords as 0.
            int32_t w[15] = {};
            for (uint32_t i = 0; i < WordCount(version); ++i)
                if (!ParseWord(it->second[i], w[i]))
                    return Fail(source + ": " + name + ": bad value \"" + it->second[i] + "\"");
            entries.AddTail(FromWords(w));
        }
    }
    // The output is created only after the whole source has been checked, so a bad source leaves
    // no new file behind.
    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!WriteDockingPart(file, version, entries, uint8_t(marker))) return Fail("cannot write " + path);
    // Success is reported only once Close succeeds too.
    return file.Close() ? 0 : Fail("cannot write " + path);
}

// The part inside a saved game's text (`kdata save`): its layout follows the file's version; its
// marker is the file's next one. Lines: "Count", then "EntryK" as above.
struct DockingSavedRecord {
    // Set by Read from the version of the file being read; Write and kVisit ask PartFileVersion
    // again instead of using this.
    int32_t m_Version = kDockingSavedVersion;
    // One row per docked entry, its words in EntryWords order and WordCount wide; Write refuses a
    // row of another width.
    std::vector<std::vector<int32_t>> m_Entries;

    // Returns 1 on success and 0 on refusal. The counter is shared with the caller and moves on by
    // one only when a marker was read and matched, so a file too old to have this part leaves it
    // unchanged.
    int Read(K_File& file, uint32_t& counter) {
        m_Version = int32_t(kdata_lines::PartFileVersion());
        K_List<DockingEntry> entries(20, 20);
        uint8_t marker = 0;
        const int ok = ReadDockingPart(file, m_Version, entries, marker);
        m_Entries.clear();
        // With ok at 0 the loop does not start, so a failed read leaves m_Entries empty.
        for (K_List<DockingEntry>::Node* p = entries.GetHeadNode(); ok && p; p = p->m_pNext) {
            int32_t w[15];
            EntryWords(p->m_Data, w);
            m_Entries.emplace_back(w, w + WordCount(m_Version));
        }
        entries.Release();
        if (!ok) return 0;
        if (m_Version < kDockingFirstSavedVersion) return 1;
        // The marker is a single byte, so only the counter's low byte is compared: a counter of
        // 258 expects marker 2. The reported offset steps back one byte to the marker just read.
        if (marker != uint8_t(counter)) {
            K_ReportRefusal(file, "docking part's validation marker out of order", file.Tell() - 1);
            return 0;
        }
        ++counter;
        return 1;
    }
    int Write(K_File& file, uint32_t& counter) const {
        const int32_t version = int32_t(kdata_lines::PartFileVersion());
        // Such a version has no place for docking entries, so a record that holds some is refused
        // rather than losing them silently.
        if (version < kDockingFirstSavedVersion) return m_Entries.empty() ? 1 : 0;
        K_List<DockingEntry> entries(20, 20);
        int ok = 1;
        for (const std::vector<int32_t>& e : m_Entries) {
            int32_t w[15] = {};
            // The width test comes before the copy and keeps it within the 15 words of w. After
            // one bad row ok stays 0, so no later row is added and nothing is written.
            ok = ok && e.size() == WordCount(version);
            for (size_t i = 0; ok && i < e.size(); ++i) w[i] = e[i];
            if (ok) entries.AddTail(FromWords(w));
        }
        ok = ok && WriteDockingPart(file, version, entries, uint8_t(counter));
        entries.Release();
        // Advances only after a successful write, mirroring Read, so the markers that follow keep
        // the same numbering in both directions.
        if (ok) ++counter;
        return ok;
    }
};

const auto kVisit = [](DockingSavedRecord& r, auto& v) {
    const int32_t version = int32_t(kdata_lines::PartFileVersion());
    if (version < kDockingFirstSavedVersion) return;
    v.Size("Count", r.m_Entries, 100000);
    for (size_t k = 0; k < r.m_Entries.size(); ++k) {
        std::vector<int32_t>& e = r.m_Entries[k];
        // Words needs storage for the full row. A row that already has this width is unchanged,
        // and a new, empty one is filled out with zeros first.
        e.resize(WordCount(version));
        v.Words(("Entry" + std::to_string(k)).c_str(), e.data(), int(e.size()));
    }
};

} // namespace kdata_docking

kdata_lines::PartText kdata_lines::DockingPartText() {
    return MakePartText<kdata_docking::DockingSavedRecord>(kdata_docking::kVisit);
}

int RunDockingRecordCommand(const std::string& command, int argc, char** argv) {
    using namespace kdata_docking;
    if (command == "dump" && (argc == 1 || argc == 2)) {
        int32_t version = kDockingSavedVersion;
        // A version is parsed only when given; otherwise the current saved version set above
        // stands.
        if (argc == 2 && !ParseVersion(argv[1], version)) return Fail("bad version " + std::string(argv[1]));
        return Dump(argv[0], version);
    }
    if (command == "build" && argc == 2) return Build(argv[0], argv[1]);
    std::fprintf(stderr, "%s", kRecordUsage);
    return 2;
}
