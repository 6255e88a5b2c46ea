#pragma once
// What the peasant orders share (Unit_Peasant*.cpp): their carriers, their targets by handle,
// claims on fields and loads, reach, animation cycles and standing idle.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

namespace unit_peasant {

constexpr int32_t kIdleAnimation = 10;
// The peasant orders' words: target, home, state; walks in mode 2.
constexpr int32_t kTargetParam = 0;
constexpr int32_t kHomeParam = 1;
constexpr int32_t kStateParam = 2;
constexpr int32_t kWalkMode = 2;

inline Unit* PackHorseOf(const Unit& unit) {
    Unit* pHorse = unit.GetClaimedHorse();
    return pHorse && pHorse->m_Type == kUnitTypeHorse ? pHorse : nullptr;
}

inline Building* LiveBuilding(int32_t handle) {
    if (uint32_t(handle) == kNoHandle) return nullptr;
    Building* p = gBuildingManager.GetBuildingByHandle(uint32_t(handle), 0);
    return p && !p->IsDestroyed() ? p : nullptr;
}

// A static object of the handle's own generation.
inline StaticObject* LiveStaticObject(int32_t handle) {
    if (uint32_t(handle) == kNoHandle) return nullptr;
    StaticObject* p = gStaticObjectManager.GetObjectBySlot(int32_t(uint32_t(handle) & 0x3FFFu));
    return p && !p->IsFree() && uint32_t(p->GetHandle()) == uint32_t(handle) ? p : nullptr;
}

inline float GroundDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline int CanReach(const Unit& unit, const K_Vector3& to) {
    return gBuildingSeams.m_pReach->CanReach(unit.GetPathingCategory(), unit.m_Position.x,
                                             unit.m_Position.y, to.x, to.y);
}

// One cycle of the current animation: a one-shot one at its end, a looping one wrapped.
inline int HasCompletedCycle(const Unit& unit) {
    return unit.IsAnimationFinished() || unit.HasAnimationLooped();
}

inline void GoIdle(Unit& unit) {
    if (unit.m_AnimationState != unit.ResolveAnimation(kIdleAnimation))
        unit.PlayAnimation(kIdleAnimation, -1, 0);
}

inline void StandStill(Unit& unit) {
    unit.m_MotionRecord.m_Velocity = K_Vector3();
}

inline Object* LiveObject(int32_t handle) {
    if (uint32_t(handle) == kNoHandle) return nullptr;
    Object* p = GetObjectByHandle(uint32_t(handle), 0);
    return p && !p->IsFree() && !p->m_Removed ? p : nullptr;
}

inline int IsClaimedBy(const Object& object, const Unit& unit) {
    uint16_t claimer;
    return object.GetClaimer(claimer) && claimer == uint16_t(unit.GetHandle());
}

// Holding an object claims it; letting go gives the claim up.
inline void LetGo(Unit& unit) {
    if (Object* pHeld = LiveObject(int32_t(unit.m_HeldObject)))
        if (IsClaimedBy(*pHeld, unit)) pHeld->Claim(0, kNoClaimer);
    unit.ClearHeldObject();
}

// A unit holds one object at a time: taking another gives up the claim on the first, which would
// otherwise stay claimed by nobody at work on it and be closed to every other peasant.
inline void Hold(Unit& unit, Object& object) {
    if (unit.m_HeldObject != uint32_t(object.GetHandle())) LetGo(unit);
    object.Claim(1, uint16_t(unit.GetHandle()));
    unit.SetHeldObject(&object);
}

// A field stays claimed only while the unit has work on it queued: an order that replaced or
// cleared the harvest or the watering gives the field up, or no other peasant could take it.
inline void LetGoOfFieldWithoutWork(Unit& unit) {
    const Object* pHeld = LiveObject(int32_t(unit.m_HeldObject));
    if (!pHeld || !pHeld->IsRiceField()) return;
    if (unit.HasOrderType(UnitOrders_HarvestRice, 1) || unit.HasOrderType(UnitOrders_PeasantAI_WaterRice, 1))
        return;
    LetGo(unit);
}

inline int IsComputerOwned(const Unit& unit) {
    const Player* p = gPlayerManager.GetPlayer(unit.m_Player);
    return p && p->IsInGame() && p->IsComputer() && unit.m_Player != 9;
}

} // namespace unit_peasant
