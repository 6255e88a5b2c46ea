#pragma once
// What the order queues and the units' order interface ask of other subsystems, one operation
// each, with what the orders rely on. The base classes answer as a game without those subsystems
// does, so callers never test for null; a started game answers through the units, buildings and
// gear (SimulationSeams.h). Tests install recording fakes.
//
// The seams:
//   MountSeam::IsMountUnderway        (answered by the horses, Unit_Horse.cpp) the horse
//                                     exists, a unit claims it and
//                                     that unit plays one of the mounting states 30, 31, 32
//   UnitOrderSeam (the unit-side rules of giving orders)
//     LeaveWorkBuilding, ReleaseEntrance, ClearHeldObject, StopFollowing
//                                     the unit's release steps toward buildings, objects and the
//                                     unit it follows
//     Disengage                       close combat: the engagement ended
//     HandleLoadsOnOrderChange        peasant loads kept, dropped or handed on
//     ReleaseClaimedHorse             (answered by the horses, Unit_Catch.cpp) a horse not yet
//                                     tamed let go
//     PlayAnimation                   animation control: a state asked for
//     ClearPathingGroup               (answered by the units) the unit leaves its pathing group
//     GetGearAttackState              battle gear: the ability's attack animation, -1 none
//     IsBuildingStanding, IsEntranceReservedBy
//                                     buildings: a handle that names a standing building, and
//                                     whether the unit holds its entrance
#include <cstdint>

class Unit;
struct UnitOrder;

class MountSeam {
public:
    virtual ~MountSeam();
    // The mount order on this horse can no longer be broken off. No horses yet: 0.
    virtual int IsMountUnderway(int32_t horseHandle);
};

class UnitOrderSeam {
public:
    virtual ~UnitOrderSeam();
    virtual void StopMovement(Unit* pUnit); // Unit::StopPathMovement
    virtual void LeaveWorkBuilding(Unit* pUnit);
    virtual void ReleaseEntrance(Unit* pUnit);
    virtual void ClearHeldObject(Unit* pUnit);
    virtual void StopFollowing(Unit* pUnit);
    virtual void Disengage(Unit* pUnit);
    virtual void HandleLoadsOnOrderChange(Unit* pUnit, const UnitOrder* pNewOrder);
    virtual void ReleaseClaimedHorse(Unit* pUnit);
    virtual void PlayAnimation(Unit* pUnit, int32_t state);
    virtual void ClearPathingGroup(Unit* pUnit);
    virtual int32_t GetGearAttackState(Unit* pUnit); // -1: no gear ability sets one
    virtual int IsBuildingStanding(uint32_t buildingHandle);
    virtual int IsEntranceReservedBy(uint32_t buildingHandle, Unit* pUnit);
};

struct OrderSeams {
    MountSeam* m_pMount;
    UnitOrderSeam* m_pUnitOrders;
};

extern OrderSeams gOrderSeams;

void ResetOrderSeams(); // puts back the answers of a game without those subsystems

inline MountSeam& GetMountSeam() {
    return *gOrderSeams.m_pMount;
}
inline UnitOrderSeam& GetUnitOrderSeam() {
    return *gOrderSeams.m_pUnitOrders;
}
