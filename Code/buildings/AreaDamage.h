#pragma once
// Splash damage around a point: units, buildings, world objects, magic objects and static
// objects within the attack's splash radius, each through its own damage operation, falling
// off with distance. Called by projectile impacts and by ability effects. The watchtowers'
// powers (Building::UsePower and the strike) live beside it.
//
// Two seams, which tests replace by recording fakes, and one presentation hook:
//   BuildingDamageSeam       Building::TakeDamage (by default the building's own; the base
//                            class records nothing and does nothing)
//   TowerPowerSeam           an ability made at a point, switched on and released at once
//   TowerStrikePresentation  what the strike shows (effects 278 and 279, the bolt, the weather's
//                            flash, the scorch decal where the local player sees it): the drawn
//                            game installs it, a headless game leaves it empty
#include "k_standard/K_Vector.h"
#include "units/Projectile.h" // AttackInfo

#include <cstdint>

class Building;
class WorldObject;

class BuildingDamageSeam {
public:
    virtual ~BuildingDamageSeam() {}
    // (building handle, firer's player, firer, 16.16 damage, building factor, damage kind, the
    // nearest point, the direction from the centre to it, the burn word)
    virtual void TakeDamage(uint32_t, int, WorldObject*, int32_t, float, int32_t, const K_Vector3&,
                            const K_Vector3&, int32_t) {}
};

extern BuildingDamageSeam* gpBuildingDamageSeam; // never null

class TowerPowerSeam {
public:
    virtual ~TowerPowerSeam() {}
    // MagicAbilityManager::CreateAtPosition, MagicAbility::SetActive (1), then Release.
    virtual void ReleaseAbilityAt(int32_t, int, const K_Vector3&) {}
};

extern TowerPowerSeam* gpTowerPowerSeam; // never null
void ResetTowerPowerSeam();

// Nothing it does reaches the simulation: the strike lands and damages alike without it.
class TowerStrikePresentation {
public:
    virtual ~TowerStrikePresentation() {}
    // The strike's start from the tower: effect 278 at the bone point (kept by the tower while
    // it lasts), the bolt to the strike point, the weather's flash there when its humidity has
    // reached the lightning level.
    virtual void ShowStrikeStart(Building*, const K_Vector3&, const K_Vector3&) {}
    // The landing: effect 279 at the point and, where the local player sees it, a scorch decal.
    virtual void ShowStrikeLanding(Building*, const K_Vector3&) {}
};

extern TowerStrikePresentation* gpTowerStrikePresentation; // never null
void ResetTowerStrikePresentation();
void ResetBuildingDamageSeam();

// A radius of 0 or less (or not finite) does nothing.
void ApplyAreaDamage(const K_Vector3& centre, WorldObject* pExcluded, WorldObject* pFirer,
                     const AttackInfo& attack);
