/*
 * Answers questions about buildings for the unit and movement code by looking the handle up in
 * gBuildingManager on each call, so no building pointer is kept between calls. Queries mostly go
 * through Live, which refuses destroyed buildings, while the calls that give something back and
 * the owner query ask the manager directly, so a destroyed building it still finds can be released
 * too. InstallBuildingSeams hangs the static objects into gUnitSeams and gMoveSeams, and
 * RemoveBuildingSeams takes them out again. The object seam remembers the one it replaced and
 * forwards to it.
 */
#include "buildings/BuildingServices.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "database/DamageMultipliers.h"
#include "database/Data_Economy.h"
#include "k_standard/K_OrientedBox.h"
#include "units/Unit.h"
#include "world/WorldIndexes.h"

namespace building_services_internal {
BuildingsForUnits sForUnits;
BuildingsForMovement sForMovement;
BuildingSeam sDefaultForUnits;
MoveBuildingSeam sDefaultForMovement;
BuildingsAsObjects sAsObjects;

// Null stands both for a handle the manager does not find and for a destroyed building, so callers
// need a single test.
Building* Live(uint32_t handle) {
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    return p && !p->IsDestroyed() ? p : nullptr;
}

// The caller's buffer for one index query, handed to Collect through its void pointer. m_Count
// never passes m_Capacity.
struct Query {
    uint32_t* m_pHandles;
    uint32_t m_Capacity;
    uint32_t m_Count;
};

// The index delivers manager keys, so each is turned into a handle here. Hits beyond the capacity
// are dropped without notice: a result equal to the capacity may be incomplete. Only free entries
// are skipped; a destroyed building can still be listed, and the calls that use Live refuse it
// later.
int Collect(uint32_t key, void* pUser) {
    Query& q = *static_cast<Query*>(pUser);
    Building* p = gBuildingManager.GetBuildingAt(key);
    if (p && !p->IsFree() && q.m_Count < q.m_Capacity) q.m_pHandles[q.m_Count++] = p->GetHandle();
    return 0;
}
} // namespace building_services_internal

int BuildingsForUnits::BuildingExists(uint32_t handle) {
    return building_services_internal::Live(handle) != nullptr;
}

// Returns -1 when there is no live building or no free position. The search gets height 0, and the
// distance it finds is not passed on.
int32_t BuildingsForUnits::FindNearestFreeWorkPosition(uint32_t handle, float x, float y) {
    Building* p = building_services_internal::Live(handle);
    uint32_t index = 0;
    float distance = 0.0f;
    if (!p || !p->FindNearestFreeWorkPosition(K_Vector3(x, y, 0.0f), index, distance)) return -1;
    return int32_t(index);
}

void BuildingsForUnits::SetWorkPositionUnit(uint32_t handle, int32_t index, Unit* pUnit) {
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    // A null unit writes kBuildingNoHandle, which empties the position.
    if (p && index >= 0) p->SetWorkPositionUnit(uint32_t(index), pUnit ? pUnit->GetHandle() : kBuildingNoHandle);
}

void BuildingsForUnits::ReleaseWorkPositions(uint32_t handle, Unit* pUnit) {
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    if (p && pUnit) p->ReleaseWorkPositions(pUnit->GetHandle());
}

// The unit gives back its positions and a reservation of the entrance it did not use.
void BuildingsForUnits::UnitLeft(uint32_t handle, Unit* pUnit) {
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    if (!p || !pUnit) return;
    p->ReleaseWorkPositions(pUnit->GetHandle());
    // The reservation goes only if nobody is inside and this unit holds it, so another unit's
    // claim on the entrance survives.
    if (!p->HasUnitInside() && p->IsEntranceReservedBy(pUnit->GetHandle())) p->ReleaseEntrance();
}

void BuildingsForUnits::LeaveTower(Unit* pUnit) {
    if (!pUnit) return;
    // The walk does not stop at the first match, so no building in the active list still names the
    // unit afterwards.
    for (auto* pNode = gBuildingManager.GetActiveList().GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data->m_Occupant == pUnit->GetHandle()) pNode->m_Data->SetOccupant(kBuildingNoHandle);
}

int BuildingsForUnits::CountBuildingsWithUnitInside(int player) {
    return gBuildingManager.CountBuildingsWithUnitInside(player);
}

uint32_t BuildingsForMovement::QueryBuildings(float x0, float y0, float x1, float y1, uint32_t* pHandles, uint32_t capacity) {
    building_services_internal::Query q{pHandles, capacity, 0};
    // Without a buffer or room in it the index is not asked at all.
    if (!pHandles || !capacity) return 0;
    gSweepIndexes[kSweepBuildings].QueryRect(building_services_internal::Collect, &q, SweepRect{x0, y0, x1, y1});
    return q.m_Count;
}

int BuildingsForMovement::GetFootprint(uint32_t handle, K_OrientedBox& box) {
    Building* p = building_services_internal::Live(handle);
    if (!p) return 0;
    box = p->GetFootprint();
    return 1;
}

int BuildingsForMovement::GetOwner(uint32_t handle) {
    // The owner of a destroyed building is still reported while the manager finds it; -1 means no
    // building.
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    return p ? p->GetOwner() : -1;
}

int BuildingsForMovement::GetWorkPositionPoint(uint32_t handle, Unit* pUnit, K_Vector3& point) {
    // The unit itself must name this building as its work place; the index it holds is then
    // checked in GetWorkPositionPointAt.
    if (!pUnit || pUnit->m_WorkPositionBuilding != handle) return 0;
    return GetWorkPositionPointAt(handle, pUnit->m_WorkPositionIndex, point);
}

float BuildingsForMovement::DistanceToFootprint(uint32_t handle, const K_Vector3& point, K_Vector3& nearest) {
    Building* p = building_services_internal::Live(handle);
    // -1 cannot be mistaken for a distance, and nearest is left as it was in that case.
    return p ? p->DistanceToFootprint(point, nearest) : -1.0f;
}

int BuildingsForMovement::GetWorkPositionPointAt(uint32_t handle, int32_t index, K_Vector3& point) {
    Building* p = building_services_internal::Live(handle);
    if (!p || index < 0 || uint32_t(index) >= p->GetWorkPositionCount()) return 0;
    point = p->GetWorkPositionPoint(uint32_t(index));
    return 1;
}

int BuildingsForMovement::AreAllSlotsTaken(uint32_t handle) {
    Building* p = building_services_internal::Live(handle);
    // A building that is gone counts as full, the answer that offers no slot.
    return p ? p->AreAllSlotsTaken() : 1;
}

// A damage kind outside 0..5 has no multiplier: 0.
float BuildingsForMovement::GetDamageFactor(uint32_t handle, int32_t damageKind) {
    Building* p = building_services_internal::Live(handle);
    const Data_Buildings* pRow = p ? p->GetTypeRecord() : nullptr;
    if (!pRow || damageKind < 0 || damageKind > 5) return 0.0f;
    return DamageMultiplierOf(*pRow, damageKind);
}

// A building whose type row takes no damage (column 236 zero) is no target; a type without a
// row counts as taking damage.
int BuildingsForMovement::TakesDamage(uint32_t handle) {
    Building* p = building_services_internal::Live(handle);
    const Data_Buildings* pRow = p ? p->GetTypeRecord() : nullptr;
    // A handle without a live building also gives 1, because pRow is null then, so this answer
    // does not prove that the building exists.
    return !pRow || pRow->m_TakesDamage != 0;
}

int BuildingsForMovement::HasOccupant(uint32_t handle) {
    Building* p = building_services_internal::Live(handle);
    return p && p->m_Occupant != kBuildingNoHandle;
}

uint32_t BuildingsForMovement::FindTowerOf(Unit* pUnit) {
    if (!pUnit) return kBuildingNoHandle;
    for (auto* pNode = gBuildingManager.GetActiveList().GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data->m_Occupant == pUnit->GetHandle()) return pNode->m_Data->GetHandle();
    return kBuildingNoHandle;
}

WorldObject* BuildingsAsObjects::GetObject(int32_t kind, uint32_t handle) {
    // A destroyed building comes back as null, and kind 1 is never passed on to the replaced seam.
    if (kind == 1) return building_services_internal::Live(handle);
    return m_pOthers ? m_pOthers->GetObject(kind, handle) : nullptr;
}

float BuildingsAsObjects::GetStaticObjectReach(WorldObject* pObject) {
    // The qualified call takes the base class's answer directly; a virtual call would land here
    // again.
    return m_pOthers ? m_pOthers->GetStaticObjectReach(pObject) : MoveObjectSeam::GetStaticObjectReach(pObject);
}

int BuildingsAsObjects::IsHealerType(int32_t type) {
    return m_pOthers ? m_pOthers->IsHealerType(type) : 0;
}

void InstallBuildingSeams() {
    using namespace building_services_internal;
    gUnitSeams.m_pBuildings = &sForUnits;
    gMoveSeams.m_pBuildings = &sForMovement;
    // A second install must not store sAsObjects as its own m_pOthers, or GetObject would call
    // itself without end for other kinds.
    if (gMoveSeams.m_pObjects != &sAsObjects) {
        sAsObjects.m_pOthers = gMoveSeams.m_pObjects;
        gMoveSeams.m_pObjects = &sAsObjects;
    }
}

void RemoveBuildingSeams() {
    // Each pointer is put back only if it still names our object, so a seam installed over it
    // since then stays in place.
    if (gUnitSeams.m_pBuildings == &building_services_internal::sForUnits)
        gUnitSeams.m_pBuildings = &building_services_internal::sDefaultForUnits;
    if (gMoveSeams.m_pBuildings == &building_services_internal::sForMovement)
        gMoveSeams.m_pBuildings = &building_services_internal::sDefaultForMovement;
    if (gMoveSeams.m_pObjects == &building_services_internal::sAsObjects)
        gMoveSeams.m_pObjects = building_services_internal::sAsObjects.m_pOthers;
}
