#pragma once
// Splash damage around a point: units, buildings, world objects, magic objects and static
// objects within the attack's splash radius, each through its own damage operation, falling
// off with distance. Called by projectile impacts and by ability effects.
//
// Until the buildings take damage, one seam stands in:
//   BuildingDamageSeam  Building::TakeDamage (by default nothing: the call is recorded by tests)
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
void ResetBuildingDamageSeam();

// A radius of 0 or less (or not finite) does nothing.
void ApplyAreaDamage(const K_Vector3& centre, WorldObject* pExcluded, WorldObject* pFirer,
                     const AttackInfo& attack);
