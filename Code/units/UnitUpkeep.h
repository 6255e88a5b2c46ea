#pragma once
// What a unit entering a watchtower asks of the tower and of this machine's interface, until
// the towers and the interface land:
//   TowerEntrySeam  the tower's side (its occupant and the unit's tower link, the stand point,
//                   the tower's sight range, the owner's building sight marked for recomputing)
//                   and the local deselection of a selected unit, which sends its command
#include "k_standard/K_Vector.h"

#include <cstdint>

class Unit;

class TowerEntrySeam {
public:
    virtual ~TowerEntrySeam() {}
    // 1 with the stand point and sight range when the building is a tower that took the unit.
    virtual int OccupyTower(uint32_t, Unit*, K_Vector3&, float&) { return 0; }
    virtual void DeselectLocal(Unit*) {} // a headless game has no local selection
};

extern TowerEntrySeam* gpTowerEntrySeam; // never null
void ResetTowerEntrySeam();
