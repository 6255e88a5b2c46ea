#pragma once
// What riding and leading horses ask of subsystems that are not built yet, one operation each.
// Until an owner installs its implementation in gHorseSeams a seam does nothing and answers as a
// game without that subsystem (no nearest horse found, no gear), so callers never test for null.
//
// The one list of what still stands in:
//   HorseWorldSeam         the peasant manager's nearest free horse; battle gear switched off for
//                          the climb and its always-on ability switched on after dismounting
//                          (Magic, gear and selections); the horse's selection dropped
//   HorsePresentation      hooks a headless game leaves empty: the pack saddle shown or hidden,
//                          the model's cycling of animation variants
#include "k_standard/K_Vector.h"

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
};

class HorsePresentation {
public:
    virtual ~HorsePresentation() {}
    virtual void ShowPackSaddle(Unit*, int) {}
    virtual void SetVariantCycling(Unit*, int) {}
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
constexpr int32_t kHorseApproachCallback = 5;
