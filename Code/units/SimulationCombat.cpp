// The fights' points, statistics and difficulty come from the players (PlayersForCombat); the
// computer players hear of the fights; a unit that dies or leaves the world is gone for the
// managers that keep units of its type; objects take blows by their own rows, and a blow's
// splash reaches everything around it.
#include "units/SimulationSeams.h"

#include "ai/AIManager.h"
#include "buildings/AreaDamage.h"
#include "buildings/CrypManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/SerpentManager.h"
#include "buildings/SplitPairManager.h"
#include "database/DamageMultipliers.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_World.h"
#include "database/UnitTypes.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/Projectile.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

// Passes news of a fight to the AI manager and to the keep, split-pair, cryp and serpent managers,
// and brings damage to targets that are not units. GetObjectDamageFactor and DamageObject take a
// kind and a handle and look the target up afresh on each call, so a handle that no longer finds
// anything yields 0. ApplySplashDamage fills one AttackInfo, from the firing unit or from the
// weapon row, and hands it to ApplyAreaDamage. The methods keep no state of their own between
// calls.
void SimulationCombat::CreditWarPartyDamage(int32_t player, int32_t party, float damage) {
    gAIManager.CreditWarPartyDamage(player, party, damage);
}

void SimulationCombat::CountWarPartyHit(int32_t player, int32_t party, int32_t attacker) {
    gAIManager.CountWarPartyHit(player, party, attacker);
}

// Two notices go out: the first is keyed by the victim's player, the second names the victim
// itself. pUnit must not be null, since its player is read here.
void SimulationCombat::TellComputerPlayerOfAttacker(Unit* pUnit, Unit* pAttacker) {
    gAIManager.OnAttacked(pUnit->m_Player, pAttacker);
    gAIManager.OnUnitAttackedBy(pUnit, pAttacker);
}

void SimulationCombat::TellComputerPlayer(Unit* pUnit, int32_t notice) {
    gAIManager.OnUnitFightNotice(pUnit, notice);
}

void SimulationCombat::TellComputerPlayerOfHelp(Unit* pResponder, Unit* pVictim, Unit* pAttacker) {
    gAIManager.OnHelpCame(pResponder, pVictim, pAttacker);
}

// The tests are separate ifs and not an else chain, so one death can be reported to several
// managers. pUnit must still be intact, because its type and player are read and some managers get
// the pointer itself.
void SimulationCombat::TellSpecialManagersOfDeath(Unit* pUnit) {
    const int32_t type = pUnit->m_Type;
    const int32_t player = pUnit->m_Player;
    const int expansion = gGameSetup.m_bExpansion != 0;
    if (type == kUnitTypeMonkNinja || type == kUnitTypeOtherMonkNinja)
        gKeepManager.OnMonkNinjaLost(player);
    if (pUnit->IsHero()) gKeepManager.OnHeroDied(player, type);
    if (expansion && type == kUnitTypeSplitHalf) gSplitPairManager.OnUnitGone(pUnit);
    // Both bounds are inclusive and the manager gets an offset, not a type: the first bound type
    // gives 0, the one two above it gives 2. The bound types therefore have to stay contiguous.
    if (type >= kUnitTypeFirstBound && type <= kUnitTypeLastBound)
        gCrypManager.OnBoundUnitLost(player, type - kUnitTypeFirstBound);
    if (type == kUnitTypeGatherer) gCrypManager.UnregisterGatheringUnit(pUnit);
    if (type == kUnitTypeStormUnit || type == kUnitTypeSecondStormUnit)
        gCrypManager.UnregisterStormUnit(pUnit);
    if (expansion && type == kUnitTypeUndead) gCrypManager.OnUndeadLost(pUnit);
    if (expansion && type == kUnitTypeRaiser) gCrypManager.OnRaiserLost(pUnit);
    if (type == kUnitTypeCharger) gSerpentManager.OnChargingUnitLost(pUnit);
    if (type == kUnitTypeWasting) gSerpentManager.RemoveWastingUnit(pUnit);
    if (type == kUnitTypeSerpentBound) gSerpentManager.UnregisterBoundUnit(pUnit);
}

// World objects, scenery and magic objects take a blow or a shot by their own rows.
float SimulationCombat::GetObjectDamageFactor(int32_t kind, uint32_t handle, int32_t damageKind) {
    // Only kinds 0 to 5 go on to the multiplier lookup; -1 or 6 ends here with a factor of 0.
    if (damageKind < 0 || damageKind > 5) return 0.0f;
    if (kind == kObjectKindObject) {
        const Object* p = GetObjectByHandle(handle, 0);
        // The type record is dereferenced on the next line, so an object without one counts as
        // taking no damage.
        if (!p || p->IsFree() || p->m_Removed || !p->m_pTypeRecord) return 0.0f;
        return DamageMultiplierOf(*p->m_pTypeRecord, damageKind);
    }
    if (kind == kObjectKindStaticObject) {
        StaticObject* p = GetStaticObjectByHandle(handle, 0);
        if (!p || p->IsFree() || p->IsDead() || !p->IsDestructible()) return 0.0f;
        return DamageMultiplierOf(*p->m_pTypeRecord, damageKind);
    }
    if (kind == kObjectKindMagicObject) {
        const MagicObject* p = GetLiveMagicObject(handle, 0);
        if (!p || !p->IsTargetable()) return 0.0f;
        return DamageMultiplierOf(*p->m_pRecord, damageKind);
    }
    // Any other kind, units and buildings included, gets a factor of 0 here.
    return 0.0f;
}

// Returns nonzero when the target is gone after the blow, and 0 when it survived or could not be
// found. The Unit argument is ignored, and the damage is passed on unscaled.
int SimulationCombat::DamageObject(int32_t kind, uint32_t handle, Unit*, int32_t damage, int32_t damageKind) {
    if (kind == kObjectKindObject) {
        Object* p = GetObjectByHandle(handle, 0);
        if (!p || p->IsFree() || p->m_Removed) return 0;
        p->TakeDamage(damage, damageKind, 0);
        // Objects already removed were turned away above, so a nonzero result means the removal
        // happened during this blow.
        return p->m_Removed != 0;
    }
    if (kind == kObjectKindStaticObject) {
        StaticObject* p = GetStaticObjectByHandle(handle, 0);
        if (!p || p->IsFree() || p->IsDead()) return 0;
        p->TakeDamage(damage, damageKind, 0);
        return p->IsDead();
    }
    if (kind == kObjectKindMagicObject) {
        MagicObject* p = GetLiveMagicObject(handle, 0);
        if (!p) return 0;
        p->TakeDamage(damage, damageKind, 0);
        return p->IsDestroyed();
    }
    return 0;
}

// The splash of a blow or an arrow: the attack the firing unit makes with that weapon (its
// bonuses included), or the weapon row's when the weapon is not the unit's own.
void SimulationCombat::ApplySplashDamage(const K_Vector3& at, WorldObject* pVictim, Unit* pFirer,
                                         int32_t weapon, int32_t) {
    // The row is required even when the unit's own figures are used below: a negative weapon or
    // one without a row makes no splash.
    const Data_Weapons* pRow = weapon >= 0 ? gDatLoader.FindWeaponsRecord(weapon) : nullptr;
    if (!pRow) return;
    AttackInfo attack;
    attack.m_Weapon = weapon;
    // Doubles as a marker and a selector: 1 is the ranged weapon, 0 the close-combat one, -1
    // neither. Ranged is tested first, so a weapon that matches both counts as ranged.
    int ranged = -1;
    if (pFirer && weapon == pFirer->GetRangedWeapon(pFirer)) ranged = 1;
    else if (pFirer && weapon == pFirer->GetCloseCombatWeapon(pFirer)) ranged = 0;
    // A null pFirer leaves ranged at -1, so the unit is dereferenced only inside this branch.
    if (ranged >= 0) {
        attack.m_Damage = pFirer->GetWeaponDamage(ranged, pFirer);
        attack.m_StaminaDamage = pFirer->GetWeaponStaminaDamage(ranged, pFirer, pFirer->m_Position.z);
        attack.m_DamageKind = pFirer->GetWeaponDamageKind(ranged, pFirer);
        attack.m_SplashRadius = pFirer->GetWeaponSplashRadius(ranged, pFirer);
        attack.m_SplashHurtsAllies = pFirer->GetWeaponSplashHurtsAllies(ranged, pFirer);
        attack.m_SplashNoFalloff = pFirer->GetWeaponSplashNoFalloff(ranged, pFirer);
        attack.m_Burn = pFirer->GetWeaponBurnFlag(ranged, pFirer);
        attack.m_BurnTime = pFirer->GetWeaponBurnTime(ranged, pFirer);
        attack.m_BuildingFire = pFirer->GetWeaponBuildingFire(ranged, pFirer);
    } else {
        attack.m_Damage = pRow->m_Damage;
        attack.m_StaminaDamage = pRow->m_StaminaDamage;
        attack.m_DamageKind = pRow->m_DamageKind;
        attack.m_SplashRadius = pRow->m_SplashRadius;
        attack.m_SplashHurtsAllies = pRow->m_SplashHurtsAllies;
        attack.m_SplashNoFalloff = pRow->m_SplashNoFalloff;
        attack.m_BuildingFire = pRow->m_BuildingFire;
    }
    // pFirer can still be null here, when the figures came from the row.
    ApplyAreaDamage(at, pVictim, pFirer, attack);
}
