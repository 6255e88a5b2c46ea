/*
 * Supplies the default objects behind the unit and combat seams and the two global tables through
 * which callers reach them. A call goes through a pointer in gUnitSeams or gCombatSeams to
 * whatever object is installed there; the defaults defined here mostly hand the question back to
 * the unit or look it up in the data tables. Some defaults call through gCombatSeams themselves,
 * so replacing a combat seam changes their answers too. The tables only point at the objects, and
 * each reset function restores its own table and leaves the other alone.
 */
#include "units/UnitSeams.h"

#include "buildings/PlayerUnitSeam.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/StaticObject.h"

#include <cmath>
#include <cstring>

namespace unitseams_internal {
// Damage and engagement are the units' own: their defaults do the work.
class UnitDamage : public DamageSeam {
public:
    void KillOutright(Unit* pUnit) override { pUnit->KillOutright(); }
    // The combat seam is looked up at the time of the call, so one installed later still hears of
    // the death.
    void TellSpecialManagersOfDeath(Unit* pUnit) override {
        gCombatSeams.m_pCombat->TellSpecialManagersOfDeath(pUnit);
    }
    void Kill(Unit* pUnit) override { pUnit->Kill(); }
};

class UnitEngagement : public EngagementSeam {
public:
    // Disengage runs first, while the unit's engage point is still as the fight left it; the point
    // is cleared afterwards.
    void ReleaseEngagements(Unit* pUnit) override {
        pUnit->Disengage();
        pUnit->ClearEngagePoint();
    }
};

// These objects last as long as the program, so the tables can point at them again at any reset.
OrderStepSeam gOrders;
UnitDamage gDamage;
LoadSeam gLoads;
HorseSeam gHorses;
UnitEngagement gEngagement;
PathSeam gPaths;
BuildingSeam gBuildings;
SpecialManagerSeam gSpecialManagers;
GearSeam gGear;
AbilitySeam gAbilities;
PlayersForUnits gPlayers; // the player manager's answers
UnitPresentation gPresentation;
UnitSightSeam gSight;
} // namespace unitseams_internal

// The initialisers are matched to the members of UnitSeams by position, here and in
// ResetUnitSeams, so a new seam must take the same place in all three.
UnitSeams gUnitSeams = {
    &unitseams_internal::gOrders,    &unitseams_internal::gDamage,
    &unitseams_internal::gLoads,     &unitseams_internal::gHorses,
    &unitseams_internal::gEngagement, &unitseams_internal::gPaths,
    &unitseams_internal::gBuildings, &unitseams_internal::gSpecialManagers,
    &unitseams_internal::gGear,      &unitseams_internal::gAbilities,
    &unitseams_internal::gPlayers,   &unitseams_internal::gPresentation,
    &unitseams_internal::gSight,
};

void ResetUnitSeams() {
    using namespace unitseams_internal;
    gUnitSeams = {&gOrders,    &gDamage,           &gLoads, &gHorses,     &gEngagement,
                  &gPaths,     &gBuildings,        &gSpecialManagers,     &gGear,
                  &gAbilities, &gPlayers,          &gPresentation,        &gSight};
}

namespace unitseams_internal {
CombatSeam gCombat;
CombatPresentation gCombatPresentation;
} // namespace unitseams_internal

CombatSeams gCombatSeams = {&unitseams_internal::gCombat,
                            &unitseams_internal::gCombatPresentation, nullptr};

// The selections pointer goes back to null as well, so a game that uses replicated selections has
// to install them again after a reset.
void ResetCombatSeams() {
    gCombatSeams = {&unitseams_internal::gCombat, &unitseams_internal::gCombatPresentation,
                    nullptr};
}

void PlayerUnitSeam::RemoveFromPlayerSelections(Unit* pUnit) {
    // Without installed selections there is nothing to leave, and the call does nothing.
    if (gCombatSeams.m_pSelections) gCombatSeams.m_pSelections->RemoveFromAllPlayerSelections(pUnit);
}

namespace {
// A negative type means no row and never reaches the table; callers must be ready for null.
const Data_Units* TypeRow(int32_t type) { return type >= 0 ? gDatLoader.FindUnitsRecord(type) : nullptr; }
} // namespace

// A type without a row takes no attackers at all, as 0 is the answer then.
int32_t CombatSeam::GetMaxAttackersOfType(int32_t type) {
    const Data_Units* pRow = TypeRow(type);
    return pRow ? pRow->m_MaxAttackers : 0;
}

int CombatSeam::IsHealerType(int32_t type) {
    const Data_Units* pRow = TypeRow(type);
    return pRow && pRow->m_AICategory == 1;
}
int CombatSeam::IsHunterType(int32_t type) {
    const Data_Units* pRow = TypeRow(type);
    return pRow && pRow->m_HuntsWildAnimals != 0;
}
int CombatSeam::IsUnhealableType(int32_t type) {
    const Data_Units* pRow = TypeRow(type);
    return pRow && pRow->m_NeverHealed != 0;
}
// Asks the installed combat seam instead of the table, so movement and combat agree on who is a
// healer even when that seam is replaced.
int MoveObjectSeam::IsHealerType(int32_t type) { return gCombatSeams.m_pCombat->IsHealerType(type); }
// A static object that is part of a forest (the flag before its type's destructible flag) is
// reached 2.0 farther; others at their centre.
float MoveObjectSeam::GetStaticObjectReach(WorldObject* pObject) {
    // The kind has to be checked before the cast below, which is valid only for a static object.
    if (!pObject || pObject->GetKind() != kObjectKindStaticObject) return 0.0f;
    const Data_StaticObjects* pRow = static_cast<StaticObject*>(pObject)->m_pTypeRecord;
    return pRow && pRow->m_Forest != 0 ? 2.0f : 0.0f;
}

int32_t CombatSeam::GetCasterSpell(Unit* pUnit) {
    const Data_Units* pRow = pUnit->GetTypeRecord();
    if (!pRow) return -1;
    // The order of the type's commands decides, not the spell number: with 11 placed before 4 the
    // answer is 11.
    for (int32_t command : pRow->m_SpecialCommand)
        if (command == 4 || command == 11 || command == 16) return command;
    return -1;
}

// Battle gear and abilities answer from the unit itself unless a test installs its own.
void GearSeam::EquipDefaultGear(Unit* pUnit) {
    // Gear the unit already carries is kept, so a repeated call does not replace it; -1 means the
    // unit has no default gear.
    const int32_t gear = pUnit->GetDefaultRiziruGear();
    if (gear != -1 && !pUnit->m_pRiziruGear) pUnit->EquipRiziruGear(gear);
}
int GearSeam::GetGearMeleeRule(Unit* pUnit) { return pUnit->GetGearMeleeRule(); }
// Only states 0 and 2 are looked up on the unit; state 1, for example, comes back unchanged.
int32_t GearSeam::GetAttackState(Unit* pUnit, int32_t state) {
    if (state == 0) return pUnit->GetGearValue552();
    if (state == 2) return pUnit->GetGearValue556();
    return state;
}
int AbilitySeam::IsAbilityBusyAt(Unit* pUnit, uint32_t level) { return pUnit->ComputeAbilityBusyAt(level); }
int CombatSeam::IsAttackLockedByAbility(Unit* pUnit) { return pUnit->IsAttackLockedByAbility(); }
// The damage trigger runs on the unit that was hit, while the strike trigger below runs on the
// attacker.
void CombatSeam::TriggerOnDamage(Unit* pUnit, Unit* pAttacker, int flag) { pUnit->TriggerOnDamage(pAttacker, flag); }
void CombatSeam::TriggerOnStrike(Unit* pAttacker, Unit* pVictim) { pAttacker->TriggerOnStrike(pVictim); }
void CombatSeam::TriggerOnDeath(Unit* pUnit) { pUnit->TriggerOnDeath(); }
void CombatSeam::ReleaseHorse(Unit* pHorse) { pHorse->ReleaseHorse(); }
void CombatSeam::StopBusyAbilities(Unit* pUnit) { pUnit->StopBusyAbilities(); }

float CombatSeam::GetHelpRadius(Unit* pVictim) {
    const Data_Units* pRow = pVictim->GetTypeRecord();
    const Data_Clans* pClan = pRow ? gDatLoader.FindClansRecord(pRow->m_Clan) : nullptr;
    // The owner's clan also steps in when the type names a clan that has no record.
    if (!pClan) pClan = gDatLoader.FindClansRecord(gUnitSeams.m_pPlayers->GetPlayerClan(pVictim->m_Player));
    if (!pClan) return 0.0f;
    // A float stored in a column the table reads as a whole number.
    float radius = 0.0f;
    // The bits are copied, not converted: a column value of 1092616192 (0x41200000) is the radius
    // 10.0, where a cast would give about 1.09 billion.
    std::memcpy(&radius, &pClan->m_HelpRadius, sizeof(radius));
    // A bit pattern that is not a finite positive number counts as no radius, so callers never get
    // a negative, infinite or NaN distance.
    return std::isfinite(radius) && radius > 0.0f ? radius : 0.0f;
}
