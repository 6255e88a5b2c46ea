#pragma once
// The part of a unit bound to its type's Data_Units row: the row itself and the answers the
// unit's set-up needs from it. Techniques, abilities and gear do not change these answers yet;
// the full type queries replace them.
#include "world/SightObject.h"

#include <cstdint>

struct Data_Units;

class UnitData : public SightObject {
public:
    UnitData();
    ~UnitData() override;

    void SetTypeRecord(const Data_Units* pRow); // null unbinds
    const Data_Units* GetTypeRecord() const { return m_pTypeRecord; }

    int32_t GetMaxHealth() const;  // whole units
    int32_t GetMaxStamina() const; // whole units
    int32_t GetStartStamina() const;
    float GetSightRange() const; // world units
    float GetCoverSightFactor() override;

    const Data_Units* m_pTypeRecord;
    float m_DamageReciprocals[6]; // 1 / the row's multiplier per damage kind, 0 for 0
};
