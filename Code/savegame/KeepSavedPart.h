#pragma once
// The keep manager's part of a saved game as a record: each player's keep, five per-player tables
// (the monk-ninja choice, switch, limit and count, and a fifth this build keeps none of) and the
// six hero slots of every player with their five values. The saved game reads it whole and
// checks it before the manager changes; the data tool dumps and builds it through the same
// reader and writer.
#include "buildings/KeepManager.h"

#include <cstdint>

class K_File;

struct KeepSavedPart {
    static constexpr uint32_t kNone = 0xFFFFFFFFu; // no keep (version 100 stored 0)
    static constexpr int32_t kSlotValues = 5;      // type, summoned, requested, death time, ready
    static constexpr int32_t kSlotTotal = kKeepPlayers * kHeroSlots;

    uint32_t m_Version = kKeepPartVersion;
    int m_Expansion = 0; // the version word's top bit
    uint32_t m_Keep[kKeepPlayers] = {};
    int32_t m_Tables[5][kKeepPlayers] = {};
    int32_t m_Slots[kSlotTotal][kSlotValues] = {};

    // 1, or 0 with the refusal line (versions 100 and 101, ten players, ten by six heroes).
    int Read(K_File& file, uint32_t& counter);
    int Write(K_File& file, uint32_t& counter) const;
    // The running game's keep manager as this build saves it (version 101, no fifth table).
    void Capture();
    void Apply() const;
};
