/*
 * Accumulates each turn's checksum in slot turn modulo 100, so turn 205 adds onto turn 105's slot
 * 5, and checks peers' values against slots still current.
 */
#include "net/SyncChecksumRing.h"

void SyncChecksumRing::Reset() {
    for (uint32_t& slot : m_Slots) slot = 0xFFFFFFFF;
    m_LastTurn = 0;
    m_FirstTurn = kNoTurn;
}

void SyncChecksumRing::Add(uint32_t value, uint32_t turn) {
    if (turn < m_FirstTurn) m_FirstTurn = turn;
    m_Slots[turn % kSlotCount] += value;
    m_LastTurn = turn;
}

int SyncChecksumRing::Check(uint32_t value, uint32_t turn) const {
    if (m_FirstTurn == kNoTurn) return 1;
    if (turn > m_LastTurn || m_LastTurn - turn >= kSlotCount) return 0;
    return value == m_Slots[turn % kSlotCount] ? 1 : 0;
}
