#pragma once
// The per-turn sync values of a running game: each game turn adds its checksum into the slot of
// its turn modulo 100, and every turn packet carries (and every received one is compared with)
// the slot of the sender's game turn. One object per game, reset at game set-up; main thread
// only.
#include <cstdint>

class SyncChecksumRing {
public:
    static constexpr uint32_t kSlotCount = 100;
    static constexpr uint32_t kNoTurn = 0xFFFFFFFF;

    SyncChecksumRing() { Reset(); }

    // Every slot all ones, last turn 0, first turn none.
    void Reset();
    // slot[turn % 100] += value (wrapping); the turn becomes the last, and the first when lower.
    void Add(uint32_t value, uint32_t turn);
    uint32_t Get(uint32_t turn) const { return m_Slots[turn % kSlotCount]; }
    // 1 when a peer's value for its game turn agrees with ours. Before anything was stored since
    // the reset every value agrees (nothing to compare with yet). After that a turn agrees only
    // when it lies within the 100 turns ending at the last stored one, whose slots still hold
    // their own turns, and its value equals that slot: a peer that stamps its packets with turns
    // outside that window (older ones in particular) cannot slip past the comparison.
    int Check(uint32_t value, uint32_t turn) const;

    uint32_t GetLastTurn() const { return m_LastTurn; }
    uint32_t GetFirstTurn() const { return m_FirstTurn; }

private:
    uint32_t m_Slots[kSlotCount];
    uint32_t m_LastTurn;
    uint32_t m_FirstTurn;
};
