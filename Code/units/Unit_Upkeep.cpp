/*
 * Small unit helpers: giving up gear, the tower fade and two state tests.
 */
#include "units/Unit.h"

#include "buildings/Building.h"
#include "database/UnitTypes.h"
#include "units/RiziruGear.h"

namespace unit_upkeep_internal {
constexpr float kTowerFadeMs = 600.0f;
} // namespace unit_upkeep_internal

void Unit::ReleaseRiziruGear() {
    if (!m_pRiziruGear) return;
    RiziruGear* pGear = m_pRiziruGear;
    // Cleared first, so the unit no longer points at the gear while the manager releases it.
    m_pRiziruGear = nullptr;
    gRiziruGearManager.ReleaseRiziruGear(pGear);
}

float Unit::GetTowerFade() const {
    // With 150 ms left t is 0.25: a leaving unit gets 0.25, the default case 0.75.
    const float t = float(GetDisplacementTimeLeft()) / unit_upkeep_internal::kTowerFadeMs;
    switch (GetCurrentOrderType()) {
    case UnitOrders_Attack:
    case UnitOrders_CastSpell:
    case UnitOrders_InWatchtower: return 1.0f;
    case UnitOrders_LeaveWatchtower: return t;
    default: return 1.0f - t;
    }
}

// Widened to 64 bits because a maximum of 32768 or more would overflow 16.16.
int Unit::IsStaminaFull() const { return int64_t(m_Stamina) == int64_t(GetMaxStamina(this)) << 16; }

int Unit::IsType19Class() const {
    return m_Type == kUnitTypeCorpseEater || (m_Type == kUnitTypeUndead && IsExpansionGame());
}
