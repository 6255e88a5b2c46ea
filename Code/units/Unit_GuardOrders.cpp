// Guarding a unit, a building or a point (order 4) and switching battle gear on or off (order
// 29).
#include "database/Data_Combat.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/PathFinder.h"
#include "world/WorldObject.h"

namespace unit_guard {

// Compared with word 2 of the guard order; a value that is neither of these two is handled as a
// guarded point.
constexpr int32_t kGuardUnit = 0;
constexpr int32_t kGuardBuilding = 1;
constexpr int32_t kGearOn = 53;
constexpr int32_t kGearWait = 54;
constexpr int32_t kGearOff = 55;

// Squared and over x and y only, so callers compare it with a squared range and height plays no
// part.
float GroundDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Animation 10 is started only when it is not already playing, so calling this turn after turn
// does not restart it on the unit or its mount.
void StandGuard(Unit& unit) {
    if (unit.m_AnimationState != unit.ResolveAnimation(10)) unit.PlayAnimation(10, -1, 0);
    if (Unit* pMount = unit.GetMount())
        if (pMount->m_AnimationState != pMount->ResolveAnimation(10)) pMount->PlayAnimation(10, -1, 0);
    unit.m_MotionRecord.m_Velocity = K_Vector3();
    unit.m_MoveFlag = 0;
}

int32_t GearAbility(const Unit& unit) {
    const RiziruGear* pGear = unit.m_pRiziruGear;
    return pGear && pGear->m_pRow ? pGear->m_pRow->m_Ability : -1;
}

} // namespace unit_guard

// Each turn ends in one of three ways: the order is popped and the guard target cleared, the unit
// stands, or a move is pushed while the guard order stays on the unit for later turns.
void Unit::UpdateGuard() {
    using namespace unit_guard;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    const int32_t kind = pOrder->m_Params[2];
    const uint32_t handle = uint32_t(pOrder->m_Params[3]);
    const float s = float(GetSightRange(this));
    Unit* pMover = m_pMount ? m_pMount : this;
    K_Vector3 target;
    // The range allowed before the unit moves: the full sight range for a point, half for a unit,
    // 1.4 times for a building. A sight range of 20 gives 20, 10 and 28.
    float r = s;
    int moves = 0;
    int farAway = 0;
    if (kind == kGuardUnit) {
        Unit* pGuarded = GetUnitByHandle(handle, 0);
        if (!pGuarded || pGuarded->IsDeadOrDying()) {
            PopOrder();
            return ClearGuardTarget();
        }
        target = pGuarded->m_Position;
        r = s * 0.5f;
        // Every unit type goes to a guarded unit under attack: none is known to stay put.
        moves = GroundDistanceSquared(m_Position, target) > r * r || pGuarded->GetAttackerCount() > 0;
        // 400 is a squared distance, so this means more than 20 away.
        farAway = GroundDistanceSquared(m_Position, target) > 400.0f;
    } else if (kind == kGuardBuilding) {
        WorldObject* pBuilding = gMoveSeams.m_pObjects->GetObject(kObjectKindBuilding, handle);
        if (!pBuilding || pBuilding->IsDead()) {
            PopOrder();
            return ClearGuardTarget();
        }
        target = pBuilding->m_Position;
        r = s * 1.4f;
        moves = GroundDistanceSquared(m_Position, target) > r * r;
    } else {
        if (!m_GuardPointValid) {
            PopOrder();
            return ClearGuardTarget();
        }
        target = m_GuardPoint;
        moves = GroundDistanceSquared(m_Position, target) > r * r;
    }
    if (!moves) return StandGuard(*this);
    PathFinder* pFinder = GetMovingBody()->m_pPathFinder;
    // Tested only once a move is wanted: a unit already in range keeps its guard even where no
    // path leads to the target.
    if (pFinder && !pFinder->CanReach(GetMovingBody()->m_Position, target)) {
        PopOrder();
        return ClearGuardTarget();
    }
    const float radius = pMover->GetRadius();
    K_Vector3 spot;
    // Taking off the mover's radius keeps its whole body inside the range: 10 with a radius of 1
    // searches up to 9 from the target.
    const float reach = r - radius;
    if (reach > 0.0f && FindBestPositionInAnnulus(m_Position, target, radius, spot, 0.0f, reach, pMover, nullptr, 0)) {
        PushMoveOrder(spot.x, spot.y, 1, 1, kOrderModeGuard, radius);
        return;
    }
    // With no free spot, only a distant guarded unit is walked to directly; otherwise the unit
    // stands and the next turn tries again.
    if (kind == kGuardUnit && farAway) {
        PushMoveOrder(target.x, target.y, 1, 1, kOrderModeGuard, radius);
        return;
    }
    StandGuard(*this);
}

void Unit::UpdateRiziruGearOrder(uint32_t) {
    using namespace unit_guard;
    if (IsDeadOrDying()) return;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    // Both words are copied because the ability is still compared after the order has been popped.
    const int32_t step = pOrder->m_Params[0];
    const int32_t ability = pOrder->m_Params[1];
    if (step == kGearWait) {
        if ((m_pRiziruGear && m_pRiziruGear->m_Active) || IsAbilityBusyAt(0)) return;
        return PopOrder();
    }
    if (!m_pRiziruGear || m_pRider) return PopOrder();
    // A gear type of -1 takes the off path even when the step asks for on.
    if (step == kGearOff || m_pRiziruGear->m_GearType == -1) {
        if (GearAbility(*this) == ability) {
            m_RiziruGearOn = 0;
            PopOrder();
            m_pRiziruGear->Deactivate();
        } else {
            PopOrder();
        }
        return;
    }
    if (step != kGearOn) return;
    if (GearAbility(*this) != ability) {
        m_RiziruGearOn = 0;
        return PopOrder();
    }
    m_RiziruGearOn = 1;
    // Popped before activating, so this pop cannot remove an order that the activation adds.
    PopOrder();
    m_pRiziruGear->Activate();
    if (m_pRiziruGear && m_pRiziruGear->m_Active) return;
    // Refused, or used up at once (a one shot, whose gear the activation may already have taken
    // from the unit): the request goes too, or the gear would look busy for ever (the gear's turn
    // check only looks at active items).
    m_RiziruGearOn = 0;
    SetRiziruGearRequest(0);
    // Step and ability are both matched so that an unrelated order now on top is left alone.
    const UnitOrder* pNow = GetCurrentOrder();
    if (pNow && pNow->m_Type == UnitOrders_RiziruGear && pNow->m_Params[0] == kGearOn &&
        pNow->m_Params[1] == ability)
        PopOrder();
}
