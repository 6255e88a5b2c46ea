// What a unit of its type can do, as changed for this unit by its learned techniques, the
// ability objects acting on it and its battle gear. Until abilities and gear exist the unit has
// none, so only the techniques change the type's values.
#include "units/Unit.h"

#include "database/Data_Combat.h"

namespace unit_queries {

// The integer part of a whole-unit value times a technique factor.
int32_t Scaled(int32_t value, float factor) {
    const float scaled = float(value) * factor;
    if (!(scaled == scaled) || scaled >= 2147483648.0f || scaled <= -2147483648.0f) return value;
    return int32_t(scaled);
}

} // namespace unit_queries

int32_t Unit::GetMaxHealth(const Unit* pUnit) const {
    if (!pUnit) return GetMaxHealth();
    return unit_queries::Scaled(GetMaxHealth(), pUnit->GetTechniqueModifier(13, 1));
}

int32_t Unit::GetMaxStamina(const Unit* pUnit) const {
    if (!pUnit) return GetMaxStamina();
    return unit_queries::Scaled(GetMaxStamina(), pUnit->GetTechniqueModifier(14, 1));
}

int32_t Unit::GetStartStamina(const Unit* pUnit) const {
    if (!pUnit) return GetStartStamina();
    return unit_queries::Scaled(GetStartStamina(), pUnit->GetTechniqueModifier(14, 1));
}

float Unit::GetHealthRegenRate(const Unit* pUnit) const {
    const Data_Units* pRow = GetTypeRecord();
    const float rate = pRow ? pRow->m_HealRate : 0.0f;
    return pUnit ? rate * pUnit->GetTechniqueModifier(12, 1) : rate;
}
