#pragma once
// Splash damage around a point: units, buildings, world objects, magic objects and static
// objects within the attack's splash radius, each through its own damage operation, falling
// off with distance. Called by projectile impacts and by ability effects. The watchtowers'
// powers (Building::UsePower and the strike) live beside it.
//
// Two seams, which tests replace by recording fakes:
//   BuildingDamageSeam  Building::TakeDamage (by default the building's own; the base class
//                       records nothing and does nothing)
//   TowerPowerSeam      an ability made at a point, switched on and released at once; the
//                       strike's presentation (effects 278 and 279, the bolt, the weather's
//                       flash, the scorch decal where the local player sees it): hooks a
//                       headless game leaves empty
#include "k_standard/K_Vector.h"
#include "units/Projectile.h" // AttackInfo

#include <cstdint>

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
    // The strike's start: effect 278 at the bone point, the bolt to the strike point, the
    // weather's flash when its humidity has reached the lightning level.
    virtual void ShowStrikeStart(const K_Vector3&, const K_Vector3&) {}
    // The landing: effect 279 and, where the local player sees it, a scorch decal.
    virtual void ShowStrikeLanding(const K_Vector3&) {}
};

extern TowerPowerSeam* gpTowerPowerSeam; // never null
void ResetTowerPowerSeam();
void ResetBuildingDamageSeam();

// A radius of 0 or less (or not finite) does nothing.
void ApplyAreaDamage(const K_Vector3& centre, WorldObject* pExcluded, WorldObject* pFirer,
                     const AttackInfo& attack);
