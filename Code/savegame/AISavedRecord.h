#pragma once
// One computer player's record in the computer players' part of a saved game, as the file holds
// it (its sector list, tables, blocks, economy planner, home party and eight war parties), and
// the walks over the layout that the writer and the reader share, so what is written is what is
// read. What each word keeps is listed in AI_IO.cpp. The saved game captures a computer player
// into a record and applies one back; the data tool dumps and builds the record through the same
// walk.
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIWarParty.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Vector.h"
#include "savegame/SavedPartReader.h"

#include <cstdint>
#include <vector>

namespace ai_io {

constexpr uint32_t kAIPartVersion = 100;
constexpr int32_t kNoUnit = -1;
constexpr int32_t kMaxRoutePoints = 4096;
constexpr int32_t kMaxSectors = 0xFFFF;

struct SectorEntry {
    int32_t m_Words[4] = {}; // 0, 15, 16, 1
    float m_Centre[3] = {};
    int32_t m_Ints[10] = {};
};

struct WarPartyRecord {
    int32_t m_Owner = -1;
    int32_t m_Mission = -1;
    int32_t m_Block[7] = {};
    int32_t m_Leader = kNoUnit;
    int32_t m_Flags[3] = {};
    float m_First[3] = {}, m_Second[3] = {}, m_Third[3] = {};
    int32_t m_MissionTable[25] = {};
    float m_Points[9][3] = {};
    std::vector<K_Vector3> m_Route;
    int32_t m_SecondTable[25] = {};
    int32_t m_MemberCount = 0;
    int32_t m_Slots[kWarPartySlots][5] = {};
};

struct EconomyRecord {
    int32_t m_Words[21] = {};
    float m_First[3] = {}, m_Second[3] = {};
};

struct AIRecord {
    int32_t m_Player = -1;
    uint32_t m_Version = kAIPartVersion;
    int m_Expansion = 0;
    std::vector<SectorEntry> m_Sectors;
    int32_t m_Table[12] = {};
    std::vector<int32_t> m_Expanded;
    int32_t m_Block16[16] = {};
    int32_t m_Six[6] = {};
    int32_t m_Seven[7] = {};
    EconomyRecord m_Economy;
    WarPartyRecord m_Home;
    WarPartyRecord m_Parties[kWarPartyCount];
};

struct AIManagerRecord {
    int32_t m_Count = 0;
    int32_t m_RoundRobin = 0;
    uint32_t m_LastStep = 0;
    uint32_t m_StartTime = 0;
    std::vector<AIRecord> m_AIs;

    // The part as the file holds it, of any count up to nine and any sector count (the data
    // tool's view; the load checks both against the game): 1, or 0 with the refusal line.
    int Read(K_File& file, uint32_t& counter);
    int Write(K_File& file, uint32_t& counter) const;
};

// The writer and the reader share one walk over the layout.
class PartWriter {
public:
    PartWriter(K_File& file, uint32_t& counter) : m_Out(file, counter) {}
    static constexpr int kReading = 0;
    int Marker() { return m_Out.Marker(); }
    int Word(int32_t& v) { return m_Out.Word(v); }
    int Word(uint32_t& v) { return m_Out.Word(v); }
    int Words(int32_t* p, uint32_t n) { return !n || m_Out.Words(p, n); }
    int Vector(float* v) { return m_Out.Words(v, 3); }
    int Version(uint32_t& v, int& expansion) {
        return m_Out.Word(expansion ? (v | kSavedExpansionBit) : v);
    }
    // Writes the count; `n` is the number of items the caller holds.
    int Count(int32_t& n, int32_t, uint32_t, const char*) { return m_Out.Word(n); }
    int Refuse(const char*) { return 0; }

private:
    SavedPartWriter m_Out;
};

class PartReader {
public:
    PartReader(K_File& file, uint32_t& counter)
        : m_In(file, counter, "computer-player part truncated") {
        m_In.SetMarkerText("computer-player record marker is wrong");
    }
    static constexpr int kReading = 1;
    int Marker() { return m_In.Marker(); }
    int Word(int32_t& v) { return m_In.Word(v); }
    int Word(uint32_t& v) { return m_In.Word(v); }
    int Words(int32_t* p, uint32_t n) { return !n || m_In.Words(p, n); }
    int Vector(float* v) {
        if (!m_In.Words(v, 3)) return 0;
        return SavedFinite(v, 3) ? 1 : m_In.Refuse("computer-player position not finite");
    }
    int Version(uint32_t& v, int& expansion) { return m_In.Version(v, expansion); }
    int Count(int32_t& n, int32_t max, uint32_t entrySize, const char* check) {
        return m_In.Count(n, max, entrySize, check);
    }
    int Refuse(const char* check) { return m_In.Refuse(check); }

private:
    SavedPartReader m_In;
};

// A count standing before a fixed table of `size` entries: at most the table.
template <class IO> int TableCount(IO& io, int32_t size, const char* check, int32_t& n) {
    n = size;
    return io.Count(n, size, 4, check);
}

template <class IO> int WalkVersion(IO& io, const char* wrong) {
    uint32_t version = kAIPartVersion;
    int expansion = 0;
    if (!io.Marker() || !io.Version(version, expansion)) return 0;
    if (IO::kReading && (version != kAIPartVersion || expansion)) return io.Refuse(wrong);
    return 1;
}

template <class IO> int WalkWarParty(IO& io, WarPartyRecord& w) {
    if (!WalkVersion(io, "AIWarParty load failed: bad version number")) return 0;
    if (!io.Word(w.m_Owner) || !io.Word(w.m_Mission)) return 0;
    if (w.m_Owner == -1) return 1;
    if (IO::kReading && (w.m_Owner < 0 || w.m_Owner >= kAISlotCount))
        return io.Refuse("war party owner outside 0..8");
    if (IO::kReading && (w.m_Mission < -1 || w.m_Mission > 11))
        return io.Refuse("war party mission outside -1..11");
    if (!io.Words(w.m_Block, 7) || !io.Word(w.m_Leader) || !io.Word(w.m_Flags[0]) ||
        !io.Word(w.m_Flags[1]) || !io.Vector(w.m_First) || !io.Words(w.m_MissionTable + 10, 2))
        return 0;
    int32_t n = 0;
    if (!TableCount(io, 10, "war party mission table count above 10", n) ||
        !io.Words(w.m_MissionTable, uint32_t(n)))
        return 0;
    if (!TableCount(io, 9, "war party point table count above 9", n)) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (!io.Vector(w.m_Points[i])) return 0;
    int32_t route = int32_t(w.m_Route.size());
    if (!io.Count(route, kMaxRoutePoints, 12, "war party route above 4096 points or the bytes left"))
        return 0;
    w.m_Route.resize(size_t(route));
    for (K_Vector3& p : w.m_Route) {
        float v[3] = {p.x, p.y, p.z};
        if (!io.Vector(v)) return 0;
        p = K_Vector3(v[0], v[1], v[2]);
    }
    if (!io.Vector(w.m_Second) || !io.Vector(w.m_Third) || !io.Word(w.m_Flags[2]) ||
        !io.Words(w.m_MissionTable + 12, 7) || !io.Words(w.m_MissionTable + 20, 5) ||
        !io.Words(w.m_SecondTable, 6) || !io.Words(w.m_SecondTable + 7, 18) ||
        !io.Word(w.m_MemberCount))
        return 0;
    if (IO::kReading && (w.m_MemberCount < 0 || w.m_MemberCount > kWarPartySlots))
        return io.Refuse("war party member count outside 0..32");
    if (!TableCount(io, kWarPartySlots, "war party slot count above 32", n)) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (!io.Words(w.m_Slots[i], 5)) return 0;
    return 1;
}

template <class IO> int WalkEconomy(IO& io, EconomyRecord& e) {
    if (!WalkVersion(io, "EconomyManager load failed: bad version number")) return 0;
    return io.Words(e.m_Words, 21) && io.Vector(e.m_First) && io.Vector(e.m_Second);
}

template <class IO> int WalkAI(IO& io, AIRecord& r, int32_t sectorCount) {
    if (!io.Marker() || !io.Version(r.m_Version, r.m_Expansion)) return 0;
    if (IO::kReading && r.m_Version != kAIPartVersion)
        return io.Refuse("AI load failed: bad version number");
    int32_t m = int32_t(r.m_Sectors.size());
    if (!io.Count(m, kMaxSectors, 68, "computer-player sector entries above the bytes left")) return 0;
    // The entries stand for the level's sectors, each once: other counts belong to another map.
    if (IO::kReading && sectorCount >= 0 && m != sectorCount)
        return io.Refuse("computer-player sector entries do not match the level's sectors");
    r.m_Sectors.resize(size_t(m));
    for (SectorEntry& s : r.m_Sectors) {
        int32_t ten = 10;
        if (!io.Words(s.m_Words, 4) || !io.Vector(s.m_Centre) || !io.Word(ten)) return 0;
        if (IO::kReading && ten != 10) return io.Refuse("computer-player sector entry count is not 10");
        if (!io.Words(s.m_Ints, 10)) return 0;
    }
    int32_t n = 0;
    if (!TableCount(io, 12, "computer-player table count above 12", n) || !io.Words(r.m_Table, uint32_t(n)))
        return 0;
    if (r.m_Expansion) {
        int32_t k = int32_t(r.m_Expanded.size());
        if (!io.Count(k, int32_t(kAIUnitTypeCount), 4, "computer-player unit-type table above 155"))
            return 0;
        r.m_Expanded.resize(size_t(k));
        if (!io.Words(r.m_Expanded.data(), uint32_t(k))) return 0;
    }
    if (!io.Words(r.m_Block16, 16) || !io.Words(r.m_Six, 6) || !io.Words(r.m_Seven, 7) ||
        !WalkEconomy(io, r.m_Economy) || !WalkWarParty(io, r.m_Home))
        return 0;
    if (!TableCount(io, kWarPartyCount, "war party count above 8", n)) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (!WalkWarParty(io, r.m_Parties[i])) return 0;
    return 1;
}

// The whole part: a marker and the version word 100, the count of records, the round-robin index
// (0..7), the last step and the start time, then the records. expected: the count the game's
// players make, or -1 for any count up to nine; each(record, i) runs after each record is read or
// written and may refuse it.
template <class IO, class Each>
int WalkAIManager(IO& io, AIManagerRecord& rec, int32_t expected, int32_t sectorCount, Each each) {
    if (!IO::kReading) rec.m_Count = int32_t(rec.m_AIs.size());
    if (!WalkVersion(io, "AIManager load failed: bad version number") || !io.Word(rec.m_Count) ||
        !io.Word(rec.m_RoundRobin) || !io.Word(rec.m_LastStep) || !io.Word(rec.m_StartTime))
        return 0;
    if (IO::kReading) {
        if (rec.m_RoundRobin < 0 || rec.m_RoundRobin > 7)
            return io.Refuse("computer-player round-robin index outside 0..7");
        if (expected < 0 ? rec.m_Count < 0 || rec.m_Count > kAISlotCount : rec.m_Count != expected)
            return io.Refuse("computer-player count is not the game's computer players");
        rec.m_AIs.assign(size_t(rec.m_Count), AIRecord());
    }
    for (int32_t i = 0; i < rec.m_Count; ++i)
        if (!WalkAI(io, rec.m_AIs[size_t(i)], sectorCount) || !each(rec.m_AIs[size_t(i)], i)) return 0;
    return 1;
}

inline int AIManagerRecord::Read(K_File& file, uint32_t& counter) {
    PartReader in(file, counter);
    return WalkAIManager(in, *this, -1, -1, [](AIRecord&, int32_t) { return 1; });
}
inline int AIManagerRecord::Write(K_File& file, uint32_t& counter) const {
    AIManagerRecord copy = *this; // the walk is the reader's too, so it takes the record unconst
    PartWriter out(file, counter);
    return WalkAIManager(out, copy, -1, -1, [](AIRecord&, int32_t) { return 1; });
}

} // namespace ai_io
