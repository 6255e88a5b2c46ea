/*
 * Binds a unit to its type's Data_Units row and answers the unit's set-up values from it.
 * SetTypeRecord comes first: until then, and after a null row, the getters that read the row give
 * 0.
 */
#include "units/UnitData.h"

#include "database/Data_Combat.h"

UnitData::UnitData() : m_pTypeRecord(nullptr) {
    for (float& r : m_DamageReciprocals) r = 0.0f;
}

UnitData::~UnitData() {}

// Keeps the pointer and not a copy, so the row must outlive the binding. The reciprocals are
// cleared before the null test, so unbinding leaves none of the old row's values.
void UnitData::SetTypeRecord(const Data_Units* pRow) {
    m_pTypeRecord = pRow;
    for (float& r : m_DamageReciprocals) r = 0.0f;
    if (!pRow) return;
    // The row keeps its multipliers in the order of damage kinds 1, 5, 0, 3, 2, 4.
    const float byKind[6] = {pRow->m_DamageMultiplierKind0, pRow->m_DamageMultiplierKind1,
                             pRow->m_DamageMultiplierKind2, pRow->m_DamageMultiplierKind3,
                             pRow->m_DamageMultiplierKind4, pRow->m_DamageMultiplierKind5};
    // A multiplier of 0.5 becomes 2.0.
    for (int k = 0; k < 6; ++k) m_DamageReciprocals[k] = byKind[k] != 0.0f ? 1.0f / byKind[k] : 0.0f;
}

int32_t UnitData::GetMaxHealth() const {
    return m_pTypeRecord ? m_pTypeRecord->m_MaxHealth : 0;
}

int32_t UnitData::GetMaxStamina() const {
    return m_pTypeRecord ? m_pTypeRecord->m_MaxStamina : 0;
}

int32_t UnitData::GetStartStamina() const {
    return m_pTypeRecord ? m_pTypeRecord->m_StartStamina : 0;
}

float UnitData::GetSightRange() const {
    return m_pTypeRecord ? float(m_pTypeRecord->m_SightRange) : 0.0f;
}

float UnitData::GetCoverSightFactor() {
    return 1.0f;
}
