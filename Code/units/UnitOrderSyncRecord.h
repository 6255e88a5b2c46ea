#pragma once
// An order as peers compare it: the five header words and only the parameter words its type
// uses, every other word zero, as 76 little-endian bytes. The unit manager's sync pass folds
// them into the sync checksum and the game log's sync dump writes them as records of kind 4. A
// move's arrival test and its context never enter. One record serves a whole pass.
#include "units/UnitOrder.h"

#include <cstdint>

constexpr uint32_t kOrderLogRecordKind = 4;

class UnitOrderSyncRecord {
public:
    UnitOrderSyncRecord();
    virtual ~UnitOrderSyncRecord();

    void Set(const UnitOrder& order);
    void WriteToLog() const;                // one data record of kind 4, 76 bytes
    uint32_t Checksum(uint32_t seed) const; // the running sync checksum over the 76 bytes

    const UnitOrder& GetOrder() const { return m_Order; }
    const uint8_t* GetBytes() const { return m_Bytes; }

    // Bit i set: parameter word Pi of this type enters the comparison (0 for any other type).
    static uint32_t GetSyncedParams(int32_t type);

private:
    UnitOrder m_Order;
    uint8_t m_Bytes[kUnitOrderBytes];
};
