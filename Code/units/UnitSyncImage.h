#pragma once
// The fixed image of a unit's synchronised state: 277 little-endian 32-bit words (1108 bytes,
// word 1 first) that go into the unit part of the sync checksum and, for a sync dump, into the
// game log as a data record of kind 0. Its layout is the peers' contract: handles and values
// only, never an address. Built by Unit::BuildSyncImage.
#include <cstdint>

constexpr uint32_t kUnitSyncImageWords = 277;
constexpr uint32_t kUnitSyncImageBytes = kUnitSyncImageWords * 4;
constexpr uint32_t kUnitSyncImageLogKind = 0;

class UnitSyncImage {
public:
    UnitSyncImage() { Clear(); }
    virtual ~UnitSyncImage() {}

    void Clear(); // every word 0
    // Word numbers run 1..277 as in the layout; others are ignored (0 when read).
    void SetWord(uint32_t word, uint32_t value);
    void SetFloat(uint32_t word, float value);
    uint32_t GetWord(uint32_t word) const;

    uint32_t Checksum(uint32_t seed) const; // ComputeSyncChecksum over the 1108 bytes
    void WriteToLog() const;                // Log::WriteDataRecord of kind 0
    const uint8_t* GetBytes() const { return m_Bytes; }

private:
    uint8_t m_Bytes[kUnitSyncImageBytes];
};
