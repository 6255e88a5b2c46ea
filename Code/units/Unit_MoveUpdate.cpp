// The move order's step of a game turn: plan a path to the order's point, fit the end of the
// path to a free spot where nobody stands or is headed, decide arrival, and otherwise move on
// with the turn's speed, gait and steering. A unit that arrives where it cannot stand pushes a
// move to its own position, so that the next steps find it a free spot nearby.
#include "k_standard/K_OrientedBox.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <cmath>

namespace unitmoveupdate_internal {

constexpr float kFitDistance = 12.0f;     // path ends nearer than this are fitted and marked
constexpr float kArrivedRemaining = 0.5f; // a one-waypoint path this near its end has arrived
// Keeps a group member's wanted spot this far inside the map's edges.
constexpr float kGroupEdgeMargin = 0.1f;

// Height is left out, so a slope does not make a point count as farther away.
float GroundDistance(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

K_Vector3 Ground(const K_Vector3& v) {
    return K_Vector3(v.x, v.y, 0.0f);
}

int IsMove(const UnitOrder* pOrder) {
    return pOrder && pOrder->m_Type == UnitOrders_Move;
}

// A unit left with its base order alone steps to a free spot near where it stands.
void SettleIfIdle(Unit& unit) {
    // A count of 1 means that the base order alone is left. With more in the queue, the order now
    // on top decides what the unit does.
    if (unit.GetOrderCount() != 1) return;
    // The two zeros make this a move that nobody commanded, so PopOrder will not set m_StandGround
    // when it ends.
    unit.PushMoveOrder(unit.m_Position.x, unit.m_Position.y, 0, 0, unit.GetOrderMode(),
                       unit.GetRadius());
}

// The move ends when its destination cannot be fitted.
void EndUnfittedMove(Unit& unit) {
    unit.PopOrder();
    SettleIfIdle(unit);
}

// The building under construction that holds the point and belongs to an ally, or kNoHandle.
uint32_t FindAlliedSite(const Unit& unit, const K_Vector3& point) {
    constexpr uint32_t kCapacity = 16;
    uint32_t handles[kCapacity];
    MoveBuildingSeam& buildings = *gMoveSeams.m_pBuildings;
    // The queried area is a single point, its lower and upper corners being the same.
    const uint32_t count =
        buildings.QueryBuildings(point.x, point.y, point.x, point.y, handles, kCapacity);
    // Bounded by the capacity as well as the count, so a count above 16 cannot read past the
    // array.
    for (uint32_t i = 0; i < count && i < kCapacity; ++i) {
        K_OrientedBox box;
        if (!buildings.IsUnderConstruction(handles[i]) || !buildings.GetFootprint(handles[i], box))
            continue;
        // The point is tested at height 0, so the box is brought down to it. A sphere of radius 0
        // makes this a point-in-footprint test.
        box.m_Centre.z = 0.0f;
        if (!box.IntersectsSphere(Ground(point), 0.0f)) continue;
        const int owner = buildings.GetOwner(handles[i]);
        // A negative owner is not passed to AreAllies. The first building that fits is returned,
        // in the order of the query.
        if (owner >= 0 && gMoveSeams.m_pPlayers->AreAllies(unit.m_Player, owner)) return handles[i];
    }
    return kNoHandle;
}

} // namespace unitmoveupdate_internal

// Checks the order and its leash first, then lets MoveToPoint or ApproachObject decide whether the
// step goes on. What follows is fitting the end, testing for arrival and moving. Many branches pop
// or push orders, so a pointer into the queue must not be used after such a call without being
// fetched again.
void Unit::UpdateMove() {
    using namespace unitmoveupdate_internal;
    if (!IsTargetable()) {
        ClearOrders();
        return;
    }
    m_MoveFlag = 1;
    // Cycles 5, 4, 3, 2, 1, 0 and back to 5. MoveToPoint tests the passability of its point on the
    // steps where this is 0, one in six.
    m_StepCounter = m_StepCounter == 0 ? 5 : m_StepCounter - 1;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!IsMove(pOrder)) return;
    // Paths are planned and measured from the body's position, while the orders, the path and the
    // fitting flags belong to this unit.
    Unit* pBody = GetMovingBody();
    // The finder of the body's pathing category, which a change of type or a mount changes.
    if (PathFinder* pFinder = pBody->GetCategoryFinder()) pBody->m_pPathFinder = pFinder;
    const K_Vector3 point(pOrder->GetParamFloat(0), pOrder->GetParamFloat(1), 0.0f);
    // Parameters 2 and 3 hold the target's kind and handle. If the lookup finds nothing, the order
    // is carried out as a move to its point.
    WorldObject* pTarget = GetObjectByKindAndHandle(pOrder->m_Params[2], uint32_t(pOrder->m_Params[3]));
    if (IsBeyondGuardLeash(pTarget)) {
        PopOrder();
        return;
    }
    int close = 0;
    // A non-zero parameter 5 sends the unit to the point even though there is a target; the target
    // still counts for the leash and the fitting. On a move to a point, close stays 0.
    const int goOn = (!pTarget || pOrder->m_Params[5]) ? MoveToPoint(pBody, point)
                                                       : ApproachObject(pBody, pTarget, close);
    if (!goOn || !m_pPath) return;
    // The call above may have changed the queue, so the order is fetched and checked again.
    pOrder = GetCurrentOrder();
    if (!IsMove(pOrder)) return;

    // Where the path ends and how far that is.
    PathWaypoint* pLast = m_pPath->LastWaypoint();
    const int oneWaypoint = m_pPath->GetWaypointCount() == 1;
    // With another move below, this path is just one leg: its end is not fitted, and arrival waits
    // until no waypoint is left.
    const int belowIsMove = IsMove(GetOrderBelowCurrent());
    // A path without waypoints ends where the body stands, which makes the remaining distance 0.
    K_Vector3 end = pLast ? Ground(pLast->m_Position) : Ground(pBody->m_Position);
    float remaining = GroundDistance(pBody->m_Position, end);
    Unit* pTargetUnit = pTarget && pTarget->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pTarget)
                                                                          : nullptr;

    // The end is fitted only once it is nearer than 12, when the neighbourhood is about to matter.
    // A walk that serves the order below is exempt, as its end may have to lie on occupied ground.
    if (remaining < kFitDistance && m_PlacementCheck && !IsApproachingForOrder() && !belowIsMove) {
        const float radius = GetRadius();
        const float sight = float(GetSightRange(this));
        int fitted = 0, failed = 0;
        K_Vector3 spot;
        // Units without a group, members already fitted and wounded units keep their end while it
        // is free. The other branch gives a group member its own place in the formation.
        if (!GetPathingGroup() || m_DestinationFitted || IsWounded()) {
            if (!pTarget && !IsPositionFree(end, radius, this, pTargetUnit, 1)) {
                // The search starts from the order's point, not from the end of the path. A free
                // spot counts only if a path to it can be planned.
                if (FindFreePosition(point, radius, spot, this, sight, pTargetUnit, 0) &&
                    PlanPath(Ground(pBody->m_Position), spot, pBody->m_pPathFinder, 0))
                    fitted = 1;
                else
                    failed = 1;
            } else if (!m_Destination.IsInSweepIndex()) {
                SetDestinationMarker(end);
            }
        } else {
            // Set before the search, so that later steps take the branch above. Otherwise the
            // offset would be added again to the point that is rewritten below.
            m_DestinationFitted = 1;
            const PathingWorld& world = GetPathingWorld();
            const K_Vector3& offset = m_PathingFields.m_FormationOffset;
            K_Vector3 wanted(point.x + offset.x, point.y + offset.y, 0.0f);
            // On a map 200 wide, a wanted x of 204 becomes 199.9 and one of -3 becomes 0.1.
            wanted.x = std::fmin(std::fmax(wanted.x, kGroupEdgeMargin), world.m_MapWidth - kGroupEdgeMargin);
            wanted.y = std::fmin(std::fmax(wanted.y, kGroupEdgeMargin), world.m_MapHeight - kGroupEdgeMargin);
            // An offset that leads too far from the shared point is dropped, and the member looks
            // for a spot around the point itself.
            if (!IsWithinTwoSectors(point, wanted)) wanted = point;
            if (FindFreePosition(wanted, radius, spot, this, sight, pTargetUnit, 0) &&
                PlanPath(Ground(pBody->m_Position), spot, pBody->m_pPathFinder, 0)) {
                // The spot replaces the order's point, so the reach test in MoveToPoint and later
                // planning work with this member's own place.
                pOrder->SetParamFloat(0, spot.x);
                pOrder->SetParamFloat(1, spot.y);
                fitted = 1;
            } else {
                failed = 1;
            }
        }
        // The order is popped here, and a settling move may be pushed in its place, so pOrder is
        // stale and the step has to end.
        if (failed) {
            EndUnfittedMove(*this);
            return;
        }
        if (fitted) {
            // The old markers go first, then the end and the remaining distance are measured
            // again, because the path now leads to the new spot.
            ClearDestinationMarkers();
            pLast = m_pPath->LastWaypoint();
            end = pLast ? Ground(pLast->m_Position) : Ground(spot);
            remaining = GroundDistance(pBody->m_Position, end);
            if (!pTargetUnit && remaining < kFitDistance) SetDestinationMarker(end);
        }
    }

    // Arrival.
    const int useLookAhead = GetPathingGroup() && (m_WayAheadClear || m_LookAheadInUse);
    // 1 means that a path of one waypoint was completed, 2 that the waypoints ran out. The
    // settling rules below treat the two differently.
    int arrived = 0;
    if (oneWaypoint && !belowIsMove) {
        if (m_pPath->HasPassedWaypoint(pBody->m_Position, m_LookAheadPoint, useLookAhead) ||
            remaining < kArrivedRemaining)
            arrived = 1;
    } else if (!m_pPath->FirstWaypoint()) {
        arrived = 2;
    } else if (m_pPath->HasPassedWaypoint(pBody->m_Position, m_LookAheadPoint, useLookAhead) &&
               !AdvanceWaypoint()) {
        arrived = 2;
    }
    if (arrived) {
        // Copied now because PopOrder below ends the life of what pOrder points to, and the
        // settling move needs these values.
        const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
        const int32_t mode = pOrder->m_Mode;
        // MoveToPoint plans only when m_pPath is null, so a path left here would be walked by the
        // next move.
        Path::Release(m_pPath);
        m_pPath = nullptr;
        // Has to be asked before the pop, since it looks at the order below the current one.
        if (IsApproachingForOrder()) {
            PopOrder();
            return;
        }
        PopOrder();
        const UnitOrder* pNow = GetCurrentOrder();
        const int32_t type = pNow ? pNow->m_Type : -1;
        if (type == UnitOrders_Animate || type == UnitOrders_Move ||
            type == UnitOrders_RiziruGear || type == UnitOrders_CastSpell)
            return;
        // A melee attacker without a ranged weapon goes straight back to its attack. Another
        // attacker that arrived with 1 still has to pass the checks below.
        if (type == UnitOrders_Attack && (arrived == 2 || (IsMeleeAttacker() && !m_RangedWeapon)))
            return;
        if (IsPositionFree(m_Position, GetRadius(), this, nullptr, 1)) return;
        // With orders left above the base order, only a guard order reached with arrived at 1 lets
        // the unit settle. A unit down to its base order settles either way.
        if (GetOrderCount() > 1 && (arrived == 2 || type != UnitOrders_Guard)) return;
        // The new move takes over the flags and mode of the finished one, so a commanded move
        // stays commanded while the unit finds its spot.
        PushMoveOrder(m_Position.x, m_Position.y, commanded, commandValue, mode, GetRadius());
        return;
    }

    // Moving on.
    // P7 holds the registry slot plus one (0: no test).
    if (GetMoveArrivalSlot(*pOrder) >= 0) {
        OrderArrivalCallback callback = gOrderManager.GetCallback(GetMoveArrivalSlot(*pOrder));
        // A non-zero answer ends the move early, before the unit has taken this turn's step.
        if (callback && callback(this, remaining, pOrder->m_Params[8])) {
            PopOrder();
            return;
        }
    }
    // The three entries sample the position before the step, after steering and choice of
    // animation, and at the end.
    m_LastStepPositions[0] = m_Position;
    uint32_t waypoints = 0;
    if (m_pPath) {
        waypoints = m_pPath->GetWaypointCount();
        if (!m_pPath->Plan(Ground(pBody->m_Position))) {
            PopOrder();
            return;
        }
    }
    ProbeAhead(0);
    UpdateBuildingAvoidance();
    SetMoveSpeed(pBody, pOrder, close, remaining);
    SteerAlongPath(pBody);
    ChooseMoveAnimation(pBody, pOrder);
    m_LastStepPositions[1] = m_Position;
    UpdateMoveAnimationRate(pBody);
    // A changed waypoint count means that the look-ahead was taken for a path that has since
    // changed, so it is dropped.
    if (m_pPath && m_pPath->GetWaypointCount() != waypoints) m_LookAheadInUse = 0;
    m_LastStepPositions[2] = m_Position;
}

// Returns 1 when the step should go on and 0 when it must stop. On 0 the order may have been
// popped, exchanged for another or left as it is, so the caller cannot infer the state of the
// queue from it.
int Unit::MoveToPoint(Unit* pBody, const K_Vector3& point) {
    using namespace unitmoveupdate_internal;
    UnitOrder* pOrder = GetCurrentOrder();
    // An impassable point stops this step but leaves the order and its path in place.
    if (m_StepCounter == 0 && pBody->m_pPathFinder && !IsPassableFor(point, pBody->m_pPathFinder))
        return 0;
    if (!m_pPath) {
        if (!PlanPath(Ground(pBody->m_Position), point, pBody->m_pPathFinder, 0)) {
            PopOrder();
            return 0;
        }
        // A marker from an earlier destination would no longer match the path just planned.
        ClearDestinationMarkers();
    }
    // A peasant sent onto an ally's building site helps to build there instead, unless a help
    // order is already in its queue.
    if (IsPeasant() && !HasOrderType(UnitOrders_HelpBuild, 1)) {
        const uint32_t site = FindAlliedSite(*this, point);
        if (site != kNoHandle) {
            const int32_t mode = pOrder->m_Mode, commanded = pOrder->m_Commanded;
            const int32_t commandValue = pOrder->m_CommandValue;
            // Read before the pop, after which the order below would be the current one.
            const UnitOrder* pBelow = GetOrderBelowCurrent();
            const int placing = pBelow && pBelow->m_Type == UnitOrders_PlaceBuilding;
            PopOrder();
            // The placing order that this move served goes too, or it would stay in the queue
            // beneath the help order.
            if (placing) PopOrder();
            UnitOrder help{};
            help.m_Type = UnitOrders_HelpBuild;
            help.m_Mode = mode;
            help.m_Commanded = commanded;
            help.m_CommandValue = commandValue;
            help.m_Params[0] = int32_t(site);
            PushOrder(&help, 0);
            return 0;
        }
    }
    const float reach = pOrder->GetParamFloat(4);
    // With a reach of 2, a body 3 away walks on, while one 1.5 away goes on to the checks below.
    if (GroundDistance(pBody->m_Position, point) > reach) return 1;
    // Within reach but on an occupied point, the move stays alive so that UpdateMove can fit its
    // end.
    if (!IsApproachingForOrder() && !IsPositionFree(point, pBody->GetRadius(), pBody, nullptr, 1))
        return 1;
    PopOrder();
    const UnitOrder* pNow = GetCurrentOrder();
    // A ranged attacker that arrived without a clear view of the point gets a further move, to a
    // spot picked with 1 and the old reach as limits. The pop came first, so that this move lands
    // directly on the attack.
    if (pNow && pNow->m_Type == UnitOrders_Attack && (!IsMeleeAttacker() || m_RangedWeapon) &&
        !HasLineOfSight(point)) {
        K_Vector3 spot;
        if (FindBestPositionInAnnulus(pBody->m_Position, point, pBody->GetRadius(), spot, 1.0f,
                                      reach, pBody, nullptr, 0))
            PushMoveOrder(spot.x, spot.y, pNow->m_Commanded, pNow->m_CommandValue, pNow->m_Mode,
                          GetRadius());
    }
    return 0;
}

// Tells whether a target has gone too far from what this unit guards. It applies only to orders in
// guard mode that have a target; UpdateMove then gives up the chase.
int Unit::IsBeyondGuardLeash(WorldObject* pTarget) {
    const UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder || pOrder->m_Mode != kOrderModeGuard || !pTarget) return 0;
    K_Vector3 guarded;
    // Kind 0 means a guarded unit and kind 1 a guarded building, so at most one of the two
    // pointers is set.
    Unit* pGuardUnit = m_GuardKind == 0 ? GetUnitByHandle(m_GuardTarget, 0) : nullptr;
    WorldObject* pGuardBuilding =
        m_GuardKind == 1 ? GetObjectByKindAndHandle(kObjectKindBuilding, m_GuardTarget) : nullptr;
    // If the guarded unit is itself the target, its position says nothing about straying, so the
    // guard point is used if it is valid. With nothing to measure from there is no leash.
    if (pGuardUnit && pGuardUnit != pTarget)
        guarded = pGuardUnit->m_Position;
    else if (pGuardBuilding)
        guarded = pGuardBuilding->m_Position;
    else if (m_GuardPointValid)
        guarded = m_GuardPoint;
    else
        return 0;
    const float sight = float(GetSightRange(this));
    float meleeMin = 0.0f, meleeMax = 0.0f, rangedMin = 0.0f, rangedMax = 0.0f;
    GetWeaponRanges(0, this, meleeMin, meleeMax);
    GetWeaponRanges(1, this, rangedMin, rangedMax);
    const float radius = GetRadius();
    const float d = unitmoveupdate_internal::GroundDistance(pTarget->m_Position, guarded);
    // Both limits must be exceeded, so the longer one decides. With sight 20, melee 2, ranged 15
    // and radius 0.5 they are 22.5 and 36: a target 30 away is still followed, one 37 away is not.
    return d > sight + meleeMax + radius && d > sight + rangedMax + 2.0f * radius;
}
