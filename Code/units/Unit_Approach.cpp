// A move toward an object: follow it while it moves, give up on it when it dies or hides, plan
// the way to a free spot within reach, and hand over to the attack once an enemy is within
// reach: fire at it, or engage it in close combat.
#include "database/DatLoader.h"
#include "k_standard/K_OrientedBox.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Path.h"

#include <cmath>

namespace unitapproach_internal {

// Constants ending in 2 are squared distances, to be compared with Distance2, whereas the others
// are plain lengths. ApproachObject judges the target at each step and either lets the move go on,
// turns it into a move to a point, or pops it to give way to the order below. PlanApproach
// supplies the path whenever there is none or the old one no longer fits. Both use the order's
// parameters as shared memory: 0 and 1 hold the goal, 2 and 3 the target, 4 the reach, and 6 marks
// that a firing spot was planned.
constexpr float kDeadTargetReach2 = 625.0f; // a dead target farther than 25 leaves a point move
constexpr float kCloseEnemy2 = 100.0f;      // an enemy within 10 makes the unit run
constexpr float kNearTarget2 = 225.0f;      // within 15 the target counts as near
constexpr float kNearMove = 0.5f;           // how far a near target moves before a re-plan
constexpr float kFarMove = 5.0f;
// Both the least distance from the target for a firing spot and the least distance a fallback spot
// must lie from the unit to be worth a walk.
constexpr float kMinSpot = 1.0f;
constexpr float kFallbackSearch = 35.0f;
constexpr uint32_t kNudgeTime = 150; // ms

// Squared and without height, so callers compare it with squared limits and need no root.
float Distance2(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

K_Vector3 Ground(const K_Vector3& v) {
    return K_Vector3(v.x, v.y, 0.0f);
}

// The kind is checked before the cast, so null and other objects give null.
Unit* AsUnit(WorldObject* pObject) {
    return pObject && pObject->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pObject) : nullptr;
}

// Objects that are neither unit nor building have the owner -1, which the caller never takes for
// an enemy.
int OwnerOf(WorldObject* pObject) {
    if (Unit* pUnit = AsUnit(pObject)) return pUnit->m_Player;
    if (pObject && pObject->GetKind() == kObjectKindBuilding)
        return gMoveSeams.m_pBuildings->GetOwner(uint32_t(pObject->GetHandle()));
    return -1;
}

// Turns a move toward an object into a move to a point: the coordinates in parameters 0 and 1 stay
// and become the goal.
void ForgetTarget(UnitOrder* pOrder) {
    pOrder->m_Params[2] = -1;
    pOrder->m_Params[3] = int32_t(kNoHandle);
}

// With only the base order left, a move to the unit's own position is pushed. The result is always
// 0, so a caller can return it directly as the outcome of its step.
int SettleIfIdle(Unit& unit) {
    if (unit.GetOrderCount() == 1)
        unit.PushMoveOrder(unit.m_Position.x, unit.m_Position.y, 0, 0, unit.GetOrderMode(),
                           unit.GetRadius());
    return 0;
}

} // namespace unitapproach_internal

// The distance at which the rings around a target begin. Null, an unlisted kind and a building
// without a footprint give 0.
float GetObjectReachRadius(WorldObject* pObject) {
    using namespace unitapproach_internal;
    if (!pObject) return 0.0f;
    switch (pObject->GetKind()) {
    case kObjectKindUnit: return static_cast<Unit*>(pObject)->GetRadius();
    case kObjectKindBuilding: {
        K_OrientedBox box;
        if (!gMoveSeams.m_pBuildings->GetFootprint(uint32_t(pObject->GetHandle()), box)) return 0.0f;
        // Goes by the longer side: half extents of 3 and 5 give about 14.1, which lies clear of
        // the corners.
        return 2.0f * 1.4142135f * std::fmax(box.m_HalfExtents.x, box.m_HalfExtents.y);
    }
    case kObjectKindObject:
        return 4.0f * std::fmax(pObject->m_HalfExtents.x, pObject->m_HalfExtents.y);
    case kObjectKindStaticObject: return gMoveSeams.m_pObjects->GetStaticObjectReach(pObject);
    case 11: return 0.5f;
    default: return 0.0f;
    }
}

// Does one step of the approach. The result is 1 while the movement should go on and 0 when this
// step is over, mostly because the order was popped. pBody is the body whose path is planned and
// whose radius has to fit, while the order and the weapons are those of this unit.
int Unit::ApproachObject(Unit* pBody, WorldObject* pTarget, int& close) {
    using namespace unitapproach_internal;
    close = 0;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder || !pTarget) return 0;
    const float d2 = Distance2(m_Position, pTarget->m_Position);
    const float r = pOrder->GetParamFloat(4);
    // The checks for a dead or hidden target and for re-planning run only when the step counter is
    // at 0.
    const int sixth = m_StepCounter == 0;
    Unit* pTargetUnit = AsUnit(pTarget);
    const int isBuilding = pTarget->GetKind() == kObjectKindBuilding;
    if (sixth) {
        if (pTarget->IsDead()) {
            // Far from the fallen target the unit still walks to the place last stored; within 25
            // the move simply ends.
            if (d2 > kDeadTargetReach2) ForgetTarget(pOrder);
            else PopOrder();
            return 0;
        }
        // Buildings are exempt. The attack waiting below has to forget the target as well, or it
        // would keep aiming at something the player cannot see.
        if (!isBuilding && pTarget->IsHiddenFrom(m_Player)) {
            ForgetTarget(pOrder);
            UnitOrder* pBelow = GetOrderBelowCurrent();
            if (pBelow && pBelow->m_Type == UnitOrders_Attack) ForgetTarget(pBelow);
            return 1;
        }
    }
    // The point the order was last planned for, against which later movement of the target is
    // measured.
    K_Vector3 known(pOrder->GetParamFloat(0), pOrder->GetParamFloat(1), 0.0f);
    const int owner = OwnerOf(pTarget);
    const int enemy = owner >= 0 && gMoveSeams.m_pPlayers->AreEnemies(m_Player, owner);
    const int closeCombat = IsMeleeAttacker() && !m_RangedWeapon;
    // A weapon id without a row in the weapons table is no weapon.
    const int32_t rangedWeapon = GetRangedWeapon(this);
    const int hasRanged = rangedWeapon >= 0 && gDatLoader.FindWeaponsRecord(rangedWeapon);
    MoveCombatSeam& combat = *gMoveSeams.m_pCombat;
    int suppressClose = 0;

    // Fire at the target from here, or find a spot between 1.0 and the reach from which to.
    // 1 when the step is decided (the caller returns 0).
    auto fireOrCloseIn = [&]() -> int {
        if (HasLineOfSight(pTarget->m_Position)) {
            // Copied first, because the order they belong to is gone after PopOrder.
            const int32_t commanded = pOrder->m_Commanded, mode = pOrder->m_Mode;
            PopOrder();
            const UnitOrder* pNow = GetCurrentOrder();
            // An attack that already waited below the move is used again; pushing another would
            // stack two.
            if (!pNow || pNow->m_Type != UnitOrders_Attack)
                combat.PushAttack(this, pTarget, commanded, commanded, mode, 0);
            combat.StartRangedAttack(this, pTarget);
            return 1;
        }
        // A spot has been planned already, so the caller carries on along that path instead of
        // searching again at each step.
        if (pOrder->m_Params[6]) return 0;
        K_Vector3 spot;
        if (FindBestPositionInAnnulus(m_IndexedPosition, pTarget->m_Position, pBody->GetRadius(),
                                      spot, kMinSpot, r, pBody, nullptr, 0)) {
            // A spot within the body's own radius is not worth a path: the move ends and a short
            // displacement covers the rest.
            if (Distance2(spot, pBody->m_Position) <= pBody->GetRadius() * pBody->GetRadius()) {
                PopOrder();
                m_Displacement.Set(Ground(spot - pBody->m_Position), gGameTimer.GetGameTime(),
                                   kNudgeTime, 0);
            } else {
                StopMovement();
                PlanPath(Ground(pBody->m_Position), spot, pBody->m_pPathFinder, 0);
                pOrder->m_Params[6] = 1;
            }
        } else {
            // No spot offers itself, so the attack takes over from where the unit stands.
            const int32_t commanded = pOrder->m_Commanded, mode = pOrder->m_Mode;
            PopOrder();
            const UnitOrder* pNow = GetCurrentOrder();
            if (!pNow || pNow->m_Type != UnitOrders_Attack)
                combat.PushAttack(this, pTarget, commanded, commanded, mode, 0);
        }
        return 1;
    };

    if (pTargetUnit && enemy) {
        // Writes the enemy's current place into the order, so that the move still has a goal if
        // the target is forgotten later.
        known = Ground(pTargetUnit->m_IndexedPosition);
        pOrder->SetParamFloat(0, known.x);
        pOrder->SetParamFloat(1, known.y);
        // The target has all the close attackers it can take. A unit with a ranged weapon changes
        // to it and ends the move; one without gives up.
        if (closeCombat &&
            int32_t(pTargetUnit->m_Attackers.GetCount()) >= combat.GetMaxAttackers(pTargetUnit)) {
            if (!hasRanged) {
                PopOrder();
                return SettleIfIdle(*this);
            }
            m_RangedWeapon = 1;
            PopOrder();
            return 0;
        }
        // Within reach, a shooter has to stand on a free spot and a close fighter needs a clear
        // line. Horses and mounted riders go on to the planning below instead.
        if (d2 <= r * r && !pTargetUnit->m_Hold) {
            const int ownSpotFree = IsPositionFree(m_Position, GetRadius(), this, nullptr, 1);
            const int carried = IsHorseType(m_Type) || (m_pMount && m_Riding);
            if (carried || (!closeCombat && !ownSpotFree)) {
                // on to the re-planning below
            } else if (!closeCombat) {
                if (fireOrCloseIn()) return 0;
            } else if (HasClearLineOfSight(pTargetUnit->m_IndexedPosition)) {
                const int32_t commanded = pOrder->m_Commanded, mode = pOrder->m_Mode;
                PopOrder();
                const UnitOrder* pNow = GetCurrentOrder();
                if (!pNow || pNow->m_Type != UnitOrders_Attack)
                    combat.PushAttack(this, pTarget, commanded, commanded, mode, 0);
                // Comes after the attack order is in place, so the fight begins with that order
                // current.
                combat.Engage(this, pTargetUnit);
                return 0;
            }
        }
    } else {
        const UnitOrder* pBelow = GetOrderBelowCurrent();
        if (gMoveSeams.m_pObjects->IsHealerType(m_Type) && pBelow &&
            pBelow->m_Type == UnitOrders_CastSpell) {
            suppressClose = 1;
            // The spell waits directly below, so popping the move within reach brings it up.
            if (d2 <= r * r) {
                PopOrder();
                return 0;
            }
        }
        if (isBuilding && enemy && d2 <= r * r) {
            const uint32_t building = uint32_t(pTarget->GetHandle());
            if (closeCombat) {
                K_Vector3 work;
                // The entrance is reserved before its point is asked for, and only when both
                // succeed does the move turn toward that point.
                if (ReserveEntrance(building) &&
                    gMoveSeams.m_pBuildings->GetWorkPositionPoint(building, this, work)) {
                    pOrder->m_Params[2] = 1;
                    pOrder->m_Params[3] = int32_t(kNoHandle);
                    pOrder->SetParamFloat(0, work.x);
                    pOrder->SetParamFloat(1, work.y);
                    // From here the order leads to a point beside the building, so its reach
                    // shrinks to two radii of the unit.
                    pOrder->SetParamFloat(4, 2.0f * GetRadius());
                    // The old path led to the building itself and has to go before the new goal is
                    // followed.
                    StopMovement();
                    m_PlacementCheck = 0;
                    return 1;
                }
                // No work position was to be had, so the unit takes its ranged weapon if it has
                // one, and the move ends either way.
                if (hasRanged) m_RangedWeapon = 1;
                PopOrder();
                return 0;
            }
            if (IsPositionFree(m_Position, GetRadius(), this, nullptr, 1) && fireOrCloseIn())
                return 0;
        }
    }

    if (sixth) {
        // A near target needs closer tracking: at a distance of 10 a shift of more than 0.5 brings
        // a new plan, at 40 only one of more than 5.
        const float moveLimit = d2 <= kNearTarget2 ? kNearMove : kFarMove;
        const int moved = Distance2(pTarget->m_Position, known) > moveLimit * moveLimit;
        if (moved && !PlanApproach(pOrder, pBody, pTarget)) {
            PopOrder();
            return SettleIfIdle(*this);
        }
        if (m_pPath) {
            PathWaypoint* pLast = m_pPath->LastWaypoint();
            // A path is dropped when its end lies more than 15 from the stored point or when
            // somebody else has taken the spot there.
            if (pLast && (Distance2(pLast->m_Position, known) > kNearTarget2 ||
                          !IsPositionFree(pLast->m_Position, GetRadius(), this, pTargetUnit, 1))) {
                Path::Release(m_pPath);
                // Without a path the check below plans a new one in the same step.
                m_pPath = nullptr;
            }
        }
    }
    if (!m_pPath && !PlanApproach(pOrder, pBody, pTarget)) {
        PopOrder();
        return 0;
    }
    if (!suppressClose && d2 <= kCloseEnemy2 && pTargetUnit && enemy) close = 1;
    return 1;
}

// Replaces the current path with one to a free spot around the target. On 0 no path was made and
// the order may already have lost its target, so both callers pop it.
int Unit::PlanApproach(UnitOrder* pOrder, Unit* pBody, WorldObject* pTarget) {
    using namespace unitapproach_internal;
    StopMovement();
    const float reach = GetObjectReachRadius(pTarget);
    const K_Vector3 target = Ground(pTarget->m_Position);
    pOrder->SetParamFloat(0, target.x);
    pOrder->SetParamFloat(1, target.y);
    float largest = pOrder->GetParamFloat(4);
    // Keeps the ring at least 1 wide: a target radius of 3 with an order reach of 2 gives a ring
    // from 3 to 4.
    if (largest < reach + 1.0f) largest = reach + 1.0f;
    Unit* pTargetUnit = AsUnit(pTarget);
    const float radius = pBody->GetRadius();
    K_Vector3 spot;
    int found;
    // Close fighters and shooters use different searches over the same ring; only the one for
    // shooters also takes the unit's own position into account.
    if (IsMeleeAttacker() && !m_RangedWeapon)
        found = FindFreePositionRing(target, radius, spot, reach, largest, pBody, 0, pTargetUnit, 0);
    else
        found = FindBestPositionInAnnulus(m_Position, target, radius, spot, reach, largest, pBody,
                                          pTargetUnit, 0);
    if (!found) {
        // With the ring full, any free spot within 35 of the target will do, unless it lies within
        // 1 of where the unit already stands.
        if (!FindFreePosition(target, radius, spot, pBody, kFallbackSearch, pTargetUnit, 0) ||
            Distance2(spot, m_Position) <= kMinSpot * kMinSpot)
            return 0;
        StopMovement();
        // The fallback spot may be out of reach of the target, so the order becomes a plain move
        // to that point.
        ForgetTarget(pOrder);
        pOrder->SetParamFloat(0, spot.x);
        pOrder->SetParamFloat(1, spot.y);
    }
    StopMovement();
    if (!PlanPath(Ground(pBody->m_Position), Ground(spot), pBody->m_pPathFinder, 0)) return 0;
    // Reached only with a path in hand, so a failed plan leaves the markers alone.
    ClearDestinationMarkers();
    return 1;
}
