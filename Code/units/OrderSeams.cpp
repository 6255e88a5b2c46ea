/*
 * Supplies the default answers behind gOrderSeams: most requests do nothing and most queries say
 * no, while stopping movement, releasing a horse and leaving a pathing group go straight to the
 * unit. Callers reach them through the two pointers, which start out on these defaults.
 */
#include "units/OrderSeams.h"

#include "units/Unit.h"

MountSeam::~MountSeam() = default;

// MountSeam::IsMountUnderway is the horses' own (Unit_Horse.cpp).

UnitOrderSeam::~UnitOrderSeam() = default;
void UnitOrderSeam::StopMovement(Unit* pUnit) {
    pUnit->StopPathMovement();
}
void UnitOrderSeam::LeaveWorkBuilding(Unit*) {}
void UnitOrderSeam::ReleaseEntrance(Unit*) {}
void UnitOrderSeam::ClearHeldObject(Unit*) {}
void UnitOrderSeam::StopFollowing(Unit*) {}
void UnitOrderSeam::Disengage(Unit*) {}
void UnitOrderSeam::HandleLoadsOnOrderChange(Unit*, const UnitOrder*) {}
void UnitOrderSeam::ReleaseClaimedHorse(Unit* pUnit) {
    pUnit->ReleaseClaimedHorse();
}
void UnitOrderSeam::PlayAnimation(Unit*, int32_t) {}
// Accepts a null unit, whereas StopMovement and ReleaseClaimedHorse need a real one.
void UnitOrderSeam::ClearPathingGroup(Unit* pUnit) {
    if (pUnit) pUnit->ClearPathingGroupLink();
}
int32_t UnitOrderSeam::GetGearAttackState(Unit*) {
    return -1;
}
int UnitOrderSeam::IsBuildingStanding(uint32_t) {
    return 0;
}
int UnitOrderSeam::IsEntranceReservedBy(uint32_t, Unit*) {
    return 0;
}

namespace order_seams {
MountSeam sNoMounts;
UnitOrderSeam sNoUnitOrderServices;
} // namespace order_seams

OrderSeams gOrderSeams = {&order_seams::sNoMounts, &order_seams::sNoUnitOrderServices};

// Only the pointers change; whoever installed another seam still owns it.
void ResetOrderSeams() {
    gOrderSeams.m_pMount = &order_seams::sNoMounts;
    gOrderSeams.m_pUnitOrders = &order_seams::sNoUnitOrderServices;
}
