#pragma once
// The units' part of a saved game as the file holds it, read and checked whole before any unit
// changes: a marker, the version word (100; its top bit in expansion games, which then hold the
// teleport setting), two markers, the manager's settings, a marker, the count and each unit as its
// reference word and record (UnitSavedRecord.h), the two extra-draw lists each after a marker,
// four markers, and the ten per-player lists of references. The saved game captures the manager
// into it and applies it back (Units_IO.cpp); the data tool dumps and builds it through the same
// reader and writer.
#include "savegame/UnitSavedRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace units_io {

constexpr int32_t kUnitsPartVersion = 100;
constexpr int32_t kUnitsPartSettings = 6;

struct UnitsSavedPart {
    uint32_t m_Version = kUnitsPartVersion; // without the top bit
    int32_t m_Expansion = 0;                // the version word's top bit
    // Unused, silhouettes, unreachable teleporting (expansion only), unused, last AI step time,
    // unused.
    int32_t m_Settings[kUnitsPartSettings] = {};
    // The records in file order; they live in m_Blocks (a read makes them in one block).
    std::vector<UnitSavedRecord*> m_Units;
    std::vector<std::unique_ptr<UnitSavedRecord[]>> m_Blocks;
    // This build draws no extra passes: the first list carries the free slots' order (Units_IO.cpp
    // FreeSlotOrder), the second is empty.
    std::vector<int32_t> m_ExtraDraw[2];
    std::vector<int32_t> m_PlayerLists[kUnitPlayerCount];
    uint32_t m_OrderNodes = 0; // the orders the units hold, counted by the read

    void Resize(size_t count) {
        if (count <= m_Units.size()) {
            m_Units.resize(count);
            return;
        }
        const size_t more = count - m_Units.size();
        m_Blocks.emplace_back(new UnitSavedRecord[more]);
        for (size_t i = 0; i < more; ++i) m_Units.push_back(&m_Blocks.back()[i]);
    }
    // 1 read and checked (versions, counts, slots named once, links to units of the part, type
    // rows); 0 with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter);
    int Write(K_File& file, uint32_t& counter) const;
    // The writer in three steps, for a save that captures and writes one unit at a time: all up
    // to the count, each unit's reference word and record, then the lists.
    int WriteHead(RecordWriter& io, K_File& file, int32_t count) const;
    static int WriteUnit(RecordWriter& io, K_File& file, UnitSavedRecord& r);
    int WriteTail(RecordWriter& io) const;
};

} // namespace units_io
