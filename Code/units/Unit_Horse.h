#pragma once
// What riding and leading horses ask of subsystems that are not built yet, one operation each.
// Until an owner installs its implementation in gHorseSeams a seam does nothing and answers as a
// game without that subsystem (no nearest horse found, no gear), so callers never test for null.
//
// The one list of what still stands in:
//   HorseWorldSeam         the peasant manager's nearest free horse; battle gear switched off for
//                          the climb and its always-on ability switched on after dismounting
//                          (Magic, gear and selections); the horse's selection dropped
//                          the map spawner's random point near the spawn point a wild horse
//                          belongs to; a stable taking a horse in (Building::AddHorse) and
//                          the count of wild horses stabled (PlayerManager::CountHorseStabled)
//   HorsePresentation      hooks a headless game leaves empty: the pack saddle shown or hidden,
//                          the model's cycling of animation variants, effects on a horse, the
//                          fade of a horse going into a stable, skin and colour
#include "k_standard/K_Vector.h"
#include "units/UnitOrder.h"

#include <cstdint>

class Unit;

class HorseWorldSeam {
public:
    virtual ~HorseWorldSeam() {}
    // PeasantManager::FindNearestHorse (player, position, pathing category, range in world
    // units): the handle of a living type-79 horse, 0xFFFF for none.
    virtual uint32_t FindNearestHorse(int, const K_Vector3&, int32_t, float) { return 0xFFFF; }
    virtual void SwitchGearOff(Unit*) {}          // Unit::SwitchRiziruGearOff (0)
    virtual void RestoreAlwaysOnAbility(Unit*) {} // the gear's activation-mode-1 ability
    virtual void LeaveSelection(Unit*) {}         // SelectionManager: the horse leaves it
    // Unit::FindNearestStaticObjectOfKind and MapSpawner::PickRandomPoint: 1 with a point near
    // the spawn point the wild horse belongs to, 0 for none (then nothing is drawn).
    virtual int PickWanderPoint(Unit*, K_Vector3&) { return 0; }
    virtual int AddHorseToStable(uint32_t, Unit*) { return 0; } // 1 accepted
    virtual void CountHorseStabled(uint32_t) {}                 // the stable's owner
};

class HorsePresentation {
public:
    virtual ~HorsePresentation() {}
    virtual void ShowPackSaddle(Unit*, int) {}
    virtual void SetVariantCycling(Unit*, int) {}
    virtual void AttachEffect(Unit*, int32_t, Unit*) {} // (horse, effect, at the unit)
    virtual void ApplySkin(Unit*) {}
};

struct HorseSeams {
    HorseWorldSeam* m_pWorld;
    HorsePresentation* m_pPresentation;
};

extern HorseSeams gHorseSeams;

void ResetHorseSeams();

// Mounting points and the rider's seat: bone flag values.
constexpr uint32_t kBoneFlagFirstMount = 0x100;
constexpr uint32_t kBoneFlagSecondMount = 0x200;
// The registry slot of the mount order's approach callback.
constexpr int32_t kHorseApproachCallback = kHorseApproachArrivalSlot;
