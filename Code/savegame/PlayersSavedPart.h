#pragma once
// The players' part of a saved game as one record: its version (100..102), a marker, the local
// player and the resource-checks flag, a marker, the count of player records (at most nine: the
// creatures' player 9 is never stored), each record (PlayerSavedRecord.h), and from version 101
// the statistics block. The game reads the whole part into this record before any player
// changes and writes it from the running game; the data tool dumps and builds it through the
// same reader and writer.
#include "savegame/PlayerSavedRecord.h"

#include <cstdint>
#include <memory>

class K_File;

struct PlayersSavedPart {
    static constexpr int32_t kVersion = 102;

    int32_t m_Version = kVersion;
    int32_t m_Local = 0;
    int32_t m_ResourceChecks = 1;
    int32_t m_Count = 0;
    // Set by a record whose version word has the top bit; read as the game's flag before it.
    int m_Expansion = 0;
    std::unique_ptr<PlayerSavedRecord[]> m_Records{new PlayerSavedRecord[size_t(kWildPlayer)]};
    PlayerStatisticsSaved m_Stats;

    // The running game's players as this build saves them (version 102).
    void Capture(int expansion);
    int Write(K_File& file, uint32_t& counter) const;
    // 1 read and every value fits; 0 refused with the refusal line (file, check, offset).
    // expansion: whether the game is an expansion one, which adds two words to version-100 records.
    int Read(K_File& file, uint32_t& counter, int expansion);
    // The same with the game set-up's flag.
    int Read(K_File& file, uint32_t& counter);
};
