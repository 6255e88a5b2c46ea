// The links between units that riding, leading and following keep, and the small answers built
// on them.
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

// Links the horse already has with this same peasant do not stand in the way, so asking again
// about a horse in hand still gives 1. A link to anyone else, on either side, refuses.
int Unit::CanLeadHorse(const Unit* pHorse) const {
    if (!pHorse || !IsPeasant() || IsDeadOrDying() || pHorse->IsDeadOrDying()) return 0;
    if (pHorse->m_Type != kUnitTypeHorse && pHorse->m_Type != kUnitTypeWildHorse) return 0;
    if (pHorse->m_pFollower && pHorse->m_pFollower != this) return 0;
    if (m_pClaimedHorse && m_pClaimedHorse != pHorse) return 0;
    if (pHorse->m_pClaimer && pHorse->m_pClaimer != this) return 0;
    return 1;
}

// Keeps the link one to one, with both ends set together. The target is checked before the old
// link is dropped, so a refused call leaves the unit following whom it followed before.
int Unit::Follow(Unit* pTarget) {
    if (!pTarget || pTarget == this) return 0;
    if (pTarget->m_pFollower && pTarget->m_pFollower != this) return 0;
    StopFollowing();
    m_pFollowing = pTarget;
    pTarget->m_pFollower = this;
    return 1;
}

// The target's back link is cleared only if it still names this unit, so another follower is not
// cut off.
void Unit::StopFollowing() {
    if (m_pFollowing && m_pFollowing->m_pFollower == this) m_pFollowing->m_pFollower = nullptr;
    m_pFollowing = nullptr;
}

void Unit::SetHeldObject(const WorldObject* pObject) {
    m_HeldObject = pObject ? pObject->GetHandle() : kNoHandle;
}

// A field or load that this unit claimed by holding it is free again.
void Unit::ClearHeldObject() {
    // The claim is lifted only when it carries this unit's handle, compared in 16 bits as claims
    // are kept. An object that is gone or claimed by another is left alone, but the handle is
    // forgotten either way.
    if (m_HeldObject != kNoHandle) {
        Object* pHeld = GetObjectByHandle(m_HeldObject, 0);
        uint16_t claimer = kNoClaimer;
        if (pHeld && pHeld->GetClaimer(claimer) && claimer == uint16_t(GetHandle())) pHeld->Claim(0, kNoClaimer);
    }
    m_HeldObject = kNoHandle;
}

// These types take their clan row from m_ClanLook, which a horse turning wild sets to 4; the
// others use the record kept on the unit.
const Data_Clans* Unit::GetClanRecord() const {
    if (m_Type == kUnitTypeHorse || m_Type == kUnitTypeWildHorse || m_Type == kUnitTypeHerdAnimal ||
        m_Type == kUnitTypeDoomedFollower || m_Type == kUnitTypeFollowerAnimal)
        return gDatLoader.FindClansRecord(m_ClanLook);
    return m_pClanRecord;
}

// Asking again for the building already held gives 1 and changes nothing. A place at another
// building is given up before the search, so a failed call leaves the unit with no place at all.
int Unit::ReserveEntrance(uint32_t building) {
    BuildingSeam& buildings = *gUnitSeams.m_pBuildings;
    if (m_WorkPositionBuilding == building && m_WorkPositionIndex >= 0) return 1;
    if (m_WorkPositionBuilding != kNoHandle) ReleaseEntrance();
    const int32_t position = buildings.FindNearestFreeWorkPosition(building, m_Position.x, m_Position.y);
    if (position < 0) return 0;
    buildings.SetWorkPositionUnit(building, position, this);
    m_WorkPositionBuilding = building;
    m_WorkPositionIndex = position;
    return 1;
}

// The building may be gone by now, so it is asked first; the unit's own fields are cleared
// regardless. m_PlacementCheck set to 1 lets AvoidBuildings work for this unit again.
void Unit::ReleaseEntrance() {
    BuildingSeam& buildings = *gUnitSeams.m_pBuildings;
    if (m_WorkPositionBuilding != kNoHandle && buildings.BuildingExists(m_WorkPositionBuilding))
        buildings.ReleaseWorkPositions(m_WorkPositionBuilding, this);
    m_WorkPositionBuilding = kNoHandle;
    m_WorkPositionIndex = -1;
    m_PlacementCheck = 1;
}

void Unit::LeaveWorkBuilding() {
    if (m_WorkBuilding == kNoHandle) return;
    gUnitSeams.m_pBuildings->UnitLeft(m_WorkBuilding, this);
    m_WorkBuilding = kNoHandle;
    m_PlacementCheck = 1;
}
