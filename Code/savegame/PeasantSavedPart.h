#pragma once
// The peasant manager's part of a saved game as a record: version 100, the player count (at most
// 10), then per player the next free peasant's game time, the creation switch, the peasant
// limit, the population when the schedule was last set and the time of the last free peasant.
// No markers. The game reads it whole before the manager changes (Peasants_IO.cpp); the data
// tool dumps and builds it through the same reader and writer.
#include "buildings/PeasantManager.h"

#include <cstdint>

class K_File;

struct PeasantSavedPart {
    static constexpr int32_t kVersion = 100;
    static constexpr int32_t kEntryWords = 5;

    int32_t m_Version = kVersion;
    int32_t m_Count = kPeasantPlayers;
    uint32_t m_Entries[kPeasantPlayers][kEntryWords] = {};

    // 1 read; 0 refused with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter);
    int Write(K_File& file, uint32_t& counter) const;
};
