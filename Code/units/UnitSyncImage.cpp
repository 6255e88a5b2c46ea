/*
 * Keeps each 32-bit word low byte first in one fixed array, so the checksum and the log record
 * take the same bytes whatever the machine's byte order. Floats go through the same word setter as
 * their raw bits.
 */
#include "units/UnitSyncImage.h"

#include "world/GameLog.h"
#include "world/SyncChecksum.h"

#include <cstring>

void UnitSyncImage::Clear() {
    std::memset(m_Bytes, 0, sizeof(m_Bytes));
}

void UnitSyncImage::SetWord(uint32_t word, uint32_t value) {
    if (word < 1 || word > kUnitSyncImageWords) return;
    // Word 1 fills bytes 0 to 3 and word 277 bytes 1104 to 1107, the array's end.
    uint8_t* p = m_Bytes + (word - 1) * 4;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

void UnitSyncImage::SetFloat(uint32_t word, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    SetWord(word, bits);
}

uint32_t UnitSyncImage::GetWord(uint32_t word) const {
    if (word < 1 || word > kUnitSyncImageWords) return 0;
    const uint8_t* p = m_Bytes + (word - 1) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t UnitSyncImage::Checksum(uint32_t seed) const {
    return ComputeSyncChecksum(m_Bytes, kUnitSyncImageBytes, seed);
}

void UnitSyncImage::WriteToLog() const {
    Log::WriteDataRecord(kUnitSyncImageLogKind, m_Bytes, kUnitSyncImageBytes);
}
