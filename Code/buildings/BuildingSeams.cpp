/*
 * Sets up the table through which buildings reach other subsystems, filled with default objects
 * that live as long as the process. The gear defaults are the ones implemented here, and they pass
 * each request on to the unit.
 */
#include "buildings/BuildingSeams.h"

#include "units/MagicAbility.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"

namespace building_seams_internal {
BuildingManagersSeam sManagers;
BuildingReachSeam sReach;
BuildingPresentation sPresentation;
BuildingGearSeam sGear;
BuildingSightSeam sSight;
} // namespace building_seams_internal

// The initialisers follow the member order of BuildingSeams, presentation before gear.
BuildingSeams gBuildingSeams = {&building_seams_internal::sManagers,
                                &building_seams_internal::sReach, &building_seams_internal::sPresentation,
                                &building_seams_internal::sGear, &building_seams_internal::sSight};

void ResetBuildingSeams() {
    using namespace building_seams_internal;
    // Replaced implementations are only unhooked, not deleted, so their installer still owns them.
    gBuildingSeams = BuildingSeams{&sManagers, &sReach, &sPresentation, &sGear, &sSight};
}

int32_t BuildingGearSeam::GetGearForUnit(Unit* pUnit, int32_t buildingType) {
    return pUnit->GetRiziruGearIdForBuilding(buildingType);
}

int BuildingGearSeam::GetUnitGear(Unit* pUnit, int32_t& gear, int32_t& value) {
    // Without gear both outputs keep the caller's values.
    if (!pUnit->m_pRiziruGear) return 0;
    gear = pUnit->m_pRiziruGear->m_GearType;
    value = pUnit->GetGearAbilityCharges();
    return 1;
}

void BuildingGearSeam::GiveGear(Unit* pUnit, int32_t buildingType) {
    pUnit->EquipRiziruGearFromBuilding(buildingType);
}

void BuildingGearSeam::RestoreGear(Unit* pUnit, int32_t gear, int32_t value) {
    // Equipping comes first because the charges are written to the ability of the gear now worn;
    // without an ability that has a row, value is dropped.
    pUnit->EquipRiziruGear(gear);
    MagicAbility* pAbility = pUnit->m_pRiziruGear ? pUnit->m_pRiziruGear->m_pAbility : nullptr;
    if (pAbility && gpGearAbilitySeam->GetRow(pAbility)) pAbility->m_Charges = value;
}
