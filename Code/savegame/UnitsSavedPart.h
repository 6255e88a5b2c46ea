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
    std::vector<std::unique_ptr<UnitSavedRecord>> m_Units;
    std::vector<int32_t> m_ExtraDraw[2];
    std::vector<int32_t> m_PlayerLists[kUnitPlayerCount];
    uint32_t m_OrderNodes = 0; // the orders the units hold, counted by the read

    void Resize(size_t count) {
        m_Units.resize(count);
        for (std::unique_ptr<UnitSavedRecord>& p : m_Units)
            if (!p) p.reset(new UnitSavedRecord);
    }
    // 1 read and checked (versions, counts, slots named once, links to units of the part, type
    // rows); 0 with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter);
    int Write(K_File& file, uint32_t& counter) const;
};

} // namespace units_io
