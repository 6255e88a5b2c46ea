// Close combat: a unit that reaches its target locks with it (engages), and a free target unit
// engages back. A target has a limited number of attacker slots; its attackers are spread
// evenly around it, and two units in a duel circle each other between swings. Attacker lists
// hold handles, so a slot freed and reused never counts as an old attacker.
#include "k_standard/K_MathFunctions.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"
#include "world/WorldObject.h"

#include <cmath>

namespace unitcombat_internal {

// ArrangeAttackers sizes its local arrays with this, and GetMaxAttackers cuts each limit to it, so
// a slot index below the limit stays inside the arrays.
constexpr int32_t kSlotCount = 16;
constexpr float kFullTurn = 6.2831855f;
// Milliseconds per unit of distance for a walk to a slot. ArrangeAttackers cuts each move to one
// unit, so such a step takes 400 ms.
constexpr float kSlotStepMs = 400.0f;
// Milliseconds per unit of distance for the spacing and circling moves of UpdateEngaged: half a
// unit takes 175 ms.
constexpr float kSpacingStepMs = 350.0f;
constexpr uint32_t kStepAsideMs = 350;
constexpr float kStepAsideDistance = 0.8f;
// Multiplied by the unit's radius, this gives half the side of the square searched for crowding
// units: a radius of 1.0 looks 1.3 to each side.
constexpr float kCrowdingBox = 1.3f;
constexpr uint32_t kWorkPositionSnapMs = 250;

K_Vector3 PositionOf(WorldObject* pObject) {
    K_Vector3 p;
    pObject->GetPosition(p);
    return p;
}

Unit* AsUnit(WorldObject* pObject) {
    // Null in gives null out, so the result of a lookup can be passed straight in; a building
    // gives null as well.
    return pObject && pObject->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pObject) : nullptr;
}

K_Vector3 Ground(const K_Vector3& v) {
    return K_Vector3(v.x, v.y, 0.0f);
}

float GroundLength(const K_Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float GroundDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    // The root is left out because the results are compared with each other or with a squared
    // reach.
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// v turned by angle radians about the vertical axis.
K_Vector3 Rotate(const K_Vector3& v, float angle) {
    // A quarter turn takes (1, 0) to (0, 1). The height passes through unchanged.
    const float c = K_CosF(angle), s = K_SinF(angle);
    return K_Vector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// Truncated to whole milliseconds: length x per-unit time.
uint32_t StepTime(float length, float perUnit) {
    // 0.5 x 350 gives 175 ms; a length under 1/350 gives 0 ms.
    return uint32_t(length * perUnit);
}

int IsTargetingUnit(const Unit& attacker, const Unit& target) {
    // The handle counts together with the object kind. m_Engaged is not part of this test, so
    // callers that need a running fight check it themselves.
    return attacker.m_AttackTargetKind == kObjectKindUnit &&
           attacker.m_AttackTarget == uint32_t(target.GetHandle());
}

int IsAttackOnUnit(const Unit& unit) {
    const UnitOrder* pOrder = unit.GetCurrentOrder();
    // Parameter 2 of an attack order is the target's kind and parameter 3 its handle; parameters 0
    // and 1 are the target's ground position as floats.
    return pOrder && pOrder->m_Type == UnitOrders_Attack && pOrder->m_Params[2] == kObjectKindUnit;
}

// The shared slot table of the attacker arrangement.
struct AttackerSlot {
    K_Vector3 m_Point;
    Unit* m_pAttacker;
    float m_NearestDistance; // squared; -1 none
    // Valid for the candidates still waiting at the time of the last FindNearest. Once this
    // attacker gets a place elsewhere, the slot must be searched again.
    Unit* m_pNearest;
    // Set for a filled slot and also for a closed one; a closed slot keeps a null m_pAttacker, and
    // that is how the final pass skips it.
    int32_t m_Taken;
};

void FindNearest(AttackerSlot& slot, Unit* const* pWork, uint32_t count) {
    slot.m_pNearest = nullptr;
    slot.m_NearestDistance = -1.0f;
    for (uint32_t i = 0; i < count; ++i) {
        // Null entries are attackers that already have a place. When none are left the slot keeps
        // a null m_pNearest, which FarthestFreeSlot passes over.
        if (!pWork[i]) continue;
        const float d = GroundDistanceSquared(slot.m_Point, pWork[i]->m_IndexedPosition);
        // The pointer is tested first because the starting distance of -1 is below any real one
        // and would block the first candidate. On equal distances the earlier entry stays.
        if (!slot.m_pNearest || d < slot.m_NearestDistance) {
            slot.m_pNearest = pWork[i];
            slot.m_NearestDistance = d;
        }
    }
}

// The free slot whose nearest candidate is farthest; the lower slot number on ties. -1 none.
int32_t FarthestFreeSlot(const AttackerSlot* pSlots, int32_t count) {
    int32_t best = -1;
    for (int32_t k = 0; k < count; ++k) {
        const AttackerSlot& s = pSlots[k];
        if (s.m_Taken || !s.m_pNearest) continue;
        // The strict comparison is what keeps the lower number on ties: nearest distances of 4, 9
        // and 9 give slot 1.
        if (best < 0 || s.m_NearestDistance > pSlots[best].m_NearestDistance) best = k;
    }
    return best;
}

// Carries the search through the index query's void pointer. m_Best means something once m_pFound
// is set.
struct CrowdSearch {
    Unit* m_pUnit;
    Unit* m_pFound;
    float m_Best;
};

// Keeps the nearest unit that really crowds the searching one. It returns 1 whether or not the
// candidate is taken; the result travels in the CrowdSearch.
int VisitCrowding(uint32_t key, void* pUser) {
    CrowdSearch* pSearch = static_cast<CrowdSearch*>(pUser);
    Unit* pUnit = pSearch->m_pUnit;
    Unit* pOther = GetUnitByHandle(key, 1);
    if (!pOther || pOther == pUnit || pOther->IsDeadOrDying() || IsHorseType(pOther->m_Type))
        return 1;
    const int32_t targetKind = pUnit->m_AttackTargetKind;
    const uint32_t target = pUnit->m_AttackTarget;
    // The unit's own target is meant to be close, so it does not count as crowding.
    if (targetKind == kObjectKindUnit && uint32_t(pOther->GetHandle()) == target) return 1;
    // Comrades fighting the same target are passed over. Around a unit target their spacing comes
    // from the slots of ArrangeAttackers, and stepping away from them here would work against it.
    if (pOther->m_Engaged && pOther->m_AttackTargetKind == targetKind &&
        pOther->m_AttackTarget == target)
        return 1;
    // Units that are fighting this one belong near it as well.
    if (pOther->m_Engaged && IsTargetingUnit(*pOther, *pUnit)) return 1;
    const float half = kCrowdingBox * pUnit->GetRadius();
    // The box is measured again between the indexed positions, the same ones the distance below
    // uses, so the choice does not depend on how the index stores its entries.
    if (std::fabs(pOther->m_IndexedPosition.x - pUnit->m_IndexedPosition.x) > half ||
        std::fabs(pOther->m_IndexedPosition.y - pUnit->m_IndexedPosition.y) > half)
        return 1;
    const float d = GroundDistanceSquared(pOther->m_IndexedPosition, pUnit->m_IndexedPosition);
    if (!pSearch->m_pFound || d < pSearch->m_Best) {
        pSearch->m_pFound = pOther;
        pSearch->m_Best = d;
    }
    return 1;
}

// Makes the target fight back against the unit that engaged it.
void FightBack(Unit& target, Unit& unit, uint32_t now) {
    // A finishing swing is taken off first, so that the tests below see the order underneath it.
    if (target.GetCurrentOrderType() == UnitOrders_FinishSwing) target.PopOrder();
    const UnitOrder* pCurrent = target.GetCurrentOrder();
    // A target already fighting under a commanded order keeps that order below the new attack.
    // Otherwise its old fight is undone here, before m_AttackTarget is overwritten: Disengage
    // needs the old handle to leave the former target's attacker list.
    if (!(target.m_Engaged && pCurrent && pCurrent->m_Commanded)) {
        target.Disengage();
        target.DropAutomaticAttack();
        target.ReleaseEntrance();
    }
    target.m_PendingOrderActive = 1;
    target.m_PendingOrderTime = now;
    UnitOrder gearAction;
    const int setAside = target.GetCurrentOrderType() == UnitOrders_RiziruGear;
    if (setAside) {
        // Copied before the pop, which takes the order off the queue. The attack is pushed next
        // and the copy goes back on top, so the gear action runs first and the attack waits under
        // it.
        gearAction = *target.GetCurrentOrder();
        target.PopOrder();
    }
    target.PushAttack(&unit, 0, 0, target.GetOrderMode(), 1);
    if (setAside) target.PushOrder(&gearAction, 1);
    // The lock is written by hand and not through Engage, which would itself lead to FightBack on
    // the other unit.
    target.m_Engaged = 1;
    target.m_CombatState = 0;
    target.m_StandGround = 0;
    target.m_AttackTarget = uint32_t(unit.GetHandle());
    target.m_AttackTargetKind = kObjectKindUnit;
    target.m_AttackTargetPoint = PositionOf(&unit);
    target.m_IndexedPosition = target.m_Position;
    target.FacePosition(unit.m_Position.x, unit.m_Position.y, 0);
    // Makes the link mutual: each of the two now stands in the other's list, which the
    // one-attacker-each test of IsInDuel relies on.
    unit.AddAttacker(&target);
    target.CallForHelp(&unit);
    gCombatSeams.m_pCombat->TellComputerPlayer(&target, 0);
}

} // namespace unitcombat_internal

int32_t Unit::GetMaxAttackers() const {
    // While riding, the mount's type decides how many can gather round. A mount that is set but
    // not yet ridden does not count.
    const int32_t type = (m_pMount && m_Riding) ? m_pMount->m_Type : m_Type;
    const int32_t maximum = gCombatSeams.m_pCombat->GetMaxAttackersOfType(type);
    // The slot table has 16 places; a type that allows none is never engaged.
    if (maximum <= 0) return 0;
    // A data value of 20 becomes 16.
    return maximum > unitcombat_internal::kSlotCount ? unitcombat_internal::kSlotCount : maximum;
}

// Adds at the tail and ignores a handle already listed, so the count is the number of distinct
// attackers and the head is the oldest. The limit is not checked here; Engage does that
// beforehand.
void Unit::AddAttacker(Unit* pAttacker) {
    if (!pAttacker) return;
    const uint32_t handle = uint32_t(pAttacker->GetHandle());
    for (K_List<uint32_t>::Node* p = m_Attackers.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == handle) return;
    m_Attackers.AddTail(handle);
}

// An attacker that is not listed changes nothing. Stopping at the first match is enough because
// AddAttacker keeps handles unique.
void Unit::RemoveAttacker(const Unit* pAttacker) {
    if (!pAttacker) return;
    const uint32_t handle = uint32_t(pAttacker->GetHandle());
    for (K_List<uint32_t>::Node* p = m_Attackers.GetHeadNode(); p; p = p->m_pNext) {
        if (p->m_Data == handle) {
            m_Attackers.Remove(p);
            return;
        }
    }
}

void Unit::PruneAttackers() {
    K_List<uint32_t>::Node* p = m_Attackers.GetHeadNode();
    while (p) {
        // The next node is read before the removal, since the current one may be gone afterwards.
        K_List<uint32_t>::Node* pNext = p->m_pNext;
        Unit* pAttacker = GetUnitByHandle(p->m_Data, 0);
        if (!pAttacker || pAttacker->IsDeadOrDying()) m_Attackers.Remove(p);
        p = pNext;
    }
}

// Skips dead and vanished attackers itself, so it needs no pruning first. On equal health the
// older attacker wins; with no living attacker the result is null.
Unit* Unit::GetWeakestAttacker() {
    Unit* pWeakest = nullptr;
    for (K_List<uint32_t>::Node* p = m_Attackers.GetHeadNode(); p; p = p->m_pNext) {
        Unit* pAttacker = GetUnitByHandle(p->m_Data, 0);
        if (!pAttacker || pAttacker->IsDeadOrDying()) continue;
        if (!pWeakest || pAttacker->m_Health < pWeakest->m_Health) pWeakest = pAttacker;
    }
    return pWeakest;
}

// UpdateEngaged asks this of the target: a target doing anything else has left the fight, and the
// lock on it is dropped.
int Unit::IsInCombatOrder() const {
    const int32_t type = GetCurrentOrderType();
    return type == UnitOrders_Animate || type == UnitOrders_Attack ||
           type == UnitOrders_RiziruGear || type == UnitOrders_CastSpell ||
           type == UnitOrders_Rear || type == UnitOrders_AbsorbUnit ||
           type == UnitOrders_AbsorbCorpse;
}

// Locks this unit onto the target and returns 1, or returns 0. All refusals come before the first
// change to the unit's fight, so a refused call does no more than prune dead attackers.
int Unit::Engage(WorldObject* pTarget) {
    using namespace unitcombat_internal;
    if (!pTarget || IsDeadOrDying() || m_Garrisoned || IsHorseType(m_Type) || pTarget->IsDead())
        return 0;
    Unit* pTargetUnit = AsUnit(pTarget);
    if (m_Attackers.GetCount() > 0) {
        PruneAttackers();
        // A unit under attack may only turn to someone who is targeting it: attacked by B, it
        // cannot engage C unless C targets it too.
        if (m_Attackers.GetCount() > 0 && !(pTargetUnit && IsTargetingUnit(*pTargetUnit, *this)))
            return 0;
    }
    // The target will take a slot on this unit when it fights back, so a full unit may engage only
    // someone already in its list. With a limit of 0 and an empty list, 0 >= 0 counts as full and
    // no fight is opened.
    const int full = int32_t(m_Attackers.GetCount()) >= GetMaxAttackers();
    if (pTargetUnit) {
        if (pTargetUnit->m_Garrisoned || pTargetUnit->m_Hold ||
            int32_t(pTargetUnit->GetAttackerCount()) >= pTargetUnit->GetMaxAttackers())
            return 0;
        if (full) {
            int isAttacker = 0;
            const uint32_t handle = uint32_t(pTargetUnit->GetHandle());
            for (K_List<uint32_t>::Node* p = m_Attackers.GetHeadNode(); p; p = p->m_pNext)
                if (p->m_Data == handle) isAttacker = 1;
            if (!isAttacker) return 0;
        }
    } else if (full) {
        return 0;
    }

    const uint32_t now = gGameTimer.GetGameTime();
    m_Engaged = 1;
    // The side that opens the fight gets 1 here; FightBack gives the answering side 0.
    m_CombatState = 1;
    m_StandGround = 0;
    ClearOrderHold();
    m_Motion = K_Vector3();
    ResetKnockback();
    m_AttackTarget = uint32_t(pTarget->GetHandle());
    m_AttackTargetKind = int32_t(pTarget->GetKind());
    m_AttackTargetPoint = PositionOf(pTarget);
    m_IndexedPosition = m_Position;
    m_PendingOrderActive = 1;
    m_PendingOrderTime = now;
    FacePosition(m_AttackTargetPoint.x, m_AttackTargetPoint.y, 0);
    gCombatSeams.m_pCombat->TellComputerPlayer(this, 0);
    // Comes after the target fields are set, because SnapToWorkPosition compares them with the
    // stored work position.
    if (pTarget->GetKind() == kObjectKindBuilding) SnapToWorkPosition();
    // For buildings, horses and dying units the lock stays one-sided: nobody is listed as an
    // attacker and nothing strikes back through this path.
    if (!pTargetUnit || pTargetUnit->IsDeadOrDying() || IsHorseType(pTargetUnit->m_Type)) return 1;
    pTargetUnit->AddAttacker(this);
    // A target busy with an ability still counts this attacker, but it is not made to turn round.
    if (gUnitSeams.m_pAbilities->IsAbilityBusyAt(pTargetUnit, 0)) return 1;
    CallForHelp(pTargetUnit);
    if (pTargetUnit->m_EngagePoint) pTargetUnit->ClearEngagePoint();
    // Just the first attacker makes the target turn. A second one brings the count to 2 and leaves
    // the target with its present opponent.
    if (pTargetUnit->GetAttackerCount() <= 1) FightBack(*pTargetUnit, *this, now);
    return 1;
}

// Ends this unit's own attack. Its m_Attackers list is left alone, so those attacking it carry on,
// and UpdateEngaged can pick one of them right afterwards.
void Unit::Disengage() {
    GetUnitOrderSeam().Disengage(this);
    // The order seam above is told in every case; the rest runs once per fight, so a repeated call
    // is harmless to the fields below.
    if (!m_Engaged) return;
    // Must run while m_AttackTarget still names the opponent; otherwise the slot on the target
    // would stay occupied.
    if (m_AttackTargetKind == kObjectKindUnit)
        if (Unit* pTarget = GetUnitByHandle(m_AttackTarget, 0)) pTarget->RemoveAttacker(this);
    m_Engaged = 0;
    m_PendingOrderActive = 0;
    m_PendingOrderTime = 0;
    ClearEngagePoint();
    m_AttackTarget = kNoHandle;
    ResetKnockback();
    ReleaseEntrance();
    gCombatSeams.m_pCombat->TellComputerPlayer(this, 1);
}

// One turn of a running fight. It needs a current order and a target that are not null, as both
// are used without a test.
void Unit::UpdateEngaged(WorldObject* pTarget) {
    using namespace unitcombat_internal;
    UnitOrder* pOrder = GetCurrentOrder();
    const K_Vector3 targetAt = PositionOf(pTarget);
    pOrder->SetParamFloat(0, targetAt.x);
    pOrder->SetParamFloat(1, targetAt.y);
    // A swing that ended since the last turn counts before the next one starts.
    const int swingEnded = IsAnimationFinished() || HasAnimationLooped();
    PlayCombatAnimation(0);
    // Displacements of a fight show in the indexed position; at the end of a swing the real
    // position catches up with it, provided the mover can stand there.
    if (swingEnded && IsPassableFor(m_IndexedPosition, GetMovingBody()->m_pPathFinder))
        SetPosition(m_IndexedPosition.x, m_IndexedPosition.y, 0.0f);
    Unit* pTargetUnit = AsUnit(pTarget);
    const K_Vector3 aim = pTargetUnit ? pTargetUnit->m_IndexedPosition : targetAt;
    // Spreads the units attacking this one, not those around its target.
    ArrangeAttackers();
    FacePosition(aim.x, aim.y, 0);
    if (!pTargetUnit) return;

    const float r = GetRadius(), tr = pTargetUnit->GetRadius();
    float meleeMin = 0.0f, meleeMax = 0.0f;
    GetWeaponRanges(0, this, meleeMin, meleeMax);
    const uint32_t now = gGameTimer.GetGameTime();
    // The target is held or no longer fighting. The choices are tried in order: the weakest
    // attacker, then shooting, then following on foot.
    if (pTargetUnit->m_Hold || !pTargetUnit->IsInCombatOrder()) {
        // Copied before Disengage, which goes through the order seam; pOrder is not touched again
        // on this branch.
        const int32_t commanded = pOrder->m_Commanded, mode = pOrder->m_Mode;
        Disengage();
        if (Unit* pWeakest = GetWeakestAttacker()) {
            // The existing attack order is redirected to the new opponent's handle, so no further
            // order is needed in the queue.
            GetCurrentOrder()->m_Params[3] = int32_t(pWeakest->GetHandle());
            Engage(pWeakest);
            return;
        }
        if (!IsMeleeAttacker() || HasWeapon(1, this)) {
            StartRangedAttack(pTargetUnit);
            return;
        }
        if (mode == 4) return;
        // Centre to centre, so both radii count: a weapon range of 1.5 with two radii of 0.5
        // reaches 2.5, compared below as 6.25.
        const float reach = meleeMax + r + tr;
        if (GroundDistanceSquared(m_Position, targetAt) <= reach * reach) return;
        PathFinder* pFinder = GetMovingBody()->m_pPathFinder;
        // A mover without a path finder counts as able to get there. If the target cannot be
        // reached or this unit is not targetable, the attack order ends.
        if (IsTargetable() && (!pFinder || pFinder->CanReach(GetMovingBody()->m_Position, targetAt)))
            PushMoveToObject(pTargetUnit, commanded, 1, mode, reach);
        else
            PopOrder();
        return;
    }
    const int busy = IsAbilityBusyAt(0);
    if (!IsTargetable() || busy) return;

    // Keeping the right distance.
    const float d1 = r + tr + meleeMin, d2 = r + tr + meleeMax;
    const K_Vector3 away = Ground(m_IndexedPosition - pTargetUnit->m_IndexedPosition);
    const float d = GroundLength(away);
    // Zero distance is excluded because the direction is found by dividing by it.
    if (d > 0.0f && (d < d1 || d > d2)) {
        const float step = d < d1 ? (d1 - d < 1.0f ? d1 - d : 1.0f)
                                  : -(d - d2 < 1.0f ? d - d2 : 1.0f);
        const K_Vector3 offset(away.x / d * step, away.y / d * step, 0.0f);
        const K_Vector3 end = GetMovingBody()->m_IndexedPosition + offset;
        const float length = std::fabs(step);
        if (length > 0.0f && IsPositionFreeOfStructures(end, r, this))
            StartDisplacement(offset, now, StepTime(length, kSpacingStepMs), 0);
    }
    // Circling in a duel. Two units on one spot have no direction to turn: no circling.
    if (swingEnded && GetDisplacementTimeLeft() == 0 && GetKnockbackTimeLeft() == 0 &&
        IsInDuel(pTargetUnit)) {
        const float distance = GroundLength(away);
        if (distance > 0.0f) {
            // The arc walked is angle x distance, so this limit keeps it within the unit's own
            // radius: radius 0.5 at distance 2 gives at most 0.25 radians either way.
            const float limit = r / distance;
            const float angle = gUnitRand.NextFloat(-limit, limit);
            // Turning the offset about the target leaves the distance between the two unchanged.
            const K_Vector3 spot = pTargetUnit->m_IndexedPosition + Rotate(away, angle);
            const K_Vector3 move = Ground(spot - m_IndexedPosition);
            const float length = GroundLength(move);
            if (length > 0.0f && IsPositionFreeOfStructures(spot, r, this))
                StartDisplacement(move, now,
                                  length > 1.0f ? uint32_t(kSpacingStepMs)
                                                : StepTime(length, kSpacingStepMs),
                                  0);
        }
    }
}

void Unit::ArrangeAttackers() {
    using namespace unitcombat_internal;
    if (IsDeadOrDying()) return;
    PruneAttackers();
    const int32_t maximum = GetMaxAttackers();
    // A single attacker has nobody to be spread from, and a limit of 0 would divide by zero in the
    // slot angle.
    if (m_Attackers.GetCount() <= 1 || maximum <= 0) return;
    // Over the limit, allied attackers are dropped along with dead ones. If there are still too
    // many, nobody is moved this turn.
    if (int32_t(m_Attackers.GetCount()) > maximum) {
        K_List<uint32_t>::Node* p = m_Attackers.GetHeadNode();
        while (p) {
            K_List<uint32_t>::Node* pNext = p->m_pNext;
            Unit* pAttacker = GetUnitByHandle(p->m_Data, 0);
            if (!pAttacker || pAttacker->IsDeadOrDying() || pAttacker->IsAlliedWith(m_Player))
                m_Attackers.Remove(p);
            p = pNext;
        }
        if (int32_t(m_Attackers.GetCount()) > maximum) return;
    }
    // Plain pointers are enough because they live for this call alone. An entry turns null once
    // its attacker has a place.
    Unit* work[kSlotCount] = {};
    uint32_t count = 0;
    for (K_List<uint32_t>::Node* p = m_Attackers.GetHeadNode(); p && count < kSlotCount; p = p->m_pNext)
        if (Unit* pAttacker = GetUnitByHandle(p->m_Data, 0)) work[count++] = pAttacker;
    if (count <= 1) return;
    // The ring is anchored on one attacker, so slot 0 lies on its present spot. The unit's own
    // opponent is preferred, which keeps that pair steady while others move round them.
    Unit* pReference = work[0];
    if (m_Engaged && m_AttackTargetKind == kObjectKindUnit) {
        for (uint32_t i = 0; i < count; ++i)
            if (uint32_t(work[i]->GetHandle()) == m_AttackTarget) pReference = work[i];
    }
    AttackerSlot slots[kSlotCount];
    const K_Vector3 offset = Ground(pReference->m_IndexedPosition - m_IndexedPosition);
    for (int32_t k = 0; k < maximum; ++k) {
        // All slots share the reference's distance; with a limit of 4 they lie a quarter turn
        // apart.
        const K_Vector3 turned = Rotate(offset, float(k) * (kFullTurn / float(maximum)));
        slots[k] = AttackerSlot{m_IndexedPosition + turned, nullptr, -1.0f, nullptr, 0};
        FindNearest(slots[k], work, count);
    }
    // The slots that nobody will fill: each time the one whose nearest attacker is farthest.
    for (int32_t closed = 0; closed < maximum - int32_t(count); ++closed) {
        const int32_t k = FarthestFreeSlot(slots, maximum);
        if (k < 0) break;
        slots[k].m_Taken = 1;
    }
    for (uint32_t assigned = 0; assigned < count; ++assigned) {
        const int32_t k = FarthestFreeSlot(slots, maximum);
        if (k < 0) break;
        Unit* pChosen = slots[k].m_pNearest;
        slots[k].m_Taken = 1;
        slots[k].m_pAttacker = pChosen;
        for (uint32_t i = 0; i < count; ++i)
            if (work[i] == pChosen) work[i] = nullptr;
        // Slots whose nearest was somebody else are still right; only those that pointed at the
        // attacker just placed are searched again.
        for (int32_t j = 0; j < maximum; ++j)
            if (!slots[j].m_Taken && slots[j].m_pNearest == pChosen) FindNearest(slots[j], work, count);
    }
    for (int32_t k = 0; k < maximum; ++k) {
        Unit* pAttacker = slots[k].m_pAttacker;
        // An attacker still being moved finishes that move first, so steps do not pile up. Horses
        // and riders are not shifted.
        if (!pAttacker || pAttacker->GetKnockbackTimeLeft() != 0 ||
            IsHorseType(pAttacker->m_Type) || pAttacker->m_Riding)
            continue;
        K_Vector3 move = Ground(slots[k].m_Point - pAttacker->m_IndexedPosition);
        float length = GroundLength(move);
        // Within one unit of its slot the attacker counts as placed, and is only asked to make
        // room for units of other fights.
        if (length < 1.0f) {
            pAttacker->StepAside();
            continue;
        }
        // The way is cut to one unit per step, so an attacker three units off needs several turns,
        // with its slot worked out anew each time.
        move = K_Vector3(move.x / length, move.y / length, 0.0f);
        length = 1.0f;
        if (!IsPositionFreeOfStructures(pAttacker->m_IndexedPosition + move, GetRadius(), pAttacker))
            continue;
        pAttacker->StartKnockback(move, gGameTimer.GetGameTime(), StepTime(length, kSlotStepMs), 0);
    }
}

// Both must be engaged with attack orders on units, on foot, with exactly one attacker each. A
// second attacker on either side therefore stops the circling.
int Unit::IsInDuel(Unit* pTarget) {
    using namespace unitcombat_internal;
    if (!pTarget || !m_Engaged || IsDeadOrDying() || !IsAttackOnUnit(*this)) return 0;
    if (!pTarget->m_Engaged || !IsAttackOnUnit(*pTarget)) return 0;
    if (m_Attackers.GetCount() != 1 || pTarget->m_Attackers.GetCount() != 1) return 0;
    return !m_pMount && !pTarget->m_pMount;
}

void Unit::StepAside() {
    using namespace unitcombat_internal;
    // A unit with two or more attackers stays put, since its own attackers are being placed around
    // it.
    if (IsHorseType(m_Type) || m_Attackers.GetCount() >= 2) return;
    const float half = kCrowdingBox * GetRadius();
    const SweepRect rect = {m_IndexedPosition.x - half, m_IndexedPosition.y - half,
                            m_IndexedPosition.x + half, m_IndexedPosition.y + half};
    CrowdSearch search = {this, nullptr, 0.0f};
    if (SweepIndex* pUnits = GetPathingWorld().m_pUnits) pUnits->QueryRect(VisitCrowding, &search, rect);
    if (!search.m_pFound) return;
    K_Vector3 away = Ground(m_IndexedPosition - search.m_pFound->m_IndexedPosition);
    const float length = GroundLength(away);
    // Two units on the same spot give no direction, so the step goes along x; this also avoids a
    // division by zero.
    away = length > 0.0f ? K_Vector3(away.x / length * kStepAsideDistance,
                                      away.y / length * kStepAsideDistance, 0.0f)
                         : K_Vector3(kStepAsideDistance, 0.0f, 0.0f);
    if (IsPositionFreeOfStructures(GetMovingBody()->m_IndexedPosition + away, GetRadius(), this))
        StartKnockback(away, gGameTimer.GetGameTime(), kStepAsideMs, 0);
}

void Unit::SnapToWorkPosition() {
    using namespace unitcombat_internal;
    // The stored work position must belong to the building now under attack; one from an earlier
    // building, or a negative index, leaves the unit where it is.
    if (m_AttackTargetKind != kObjectKindBuilding || m_WorkPositionBuilding != m_AttackTarget ||
        m_WorkPositionIndex < 0)
        return;
    WorldObject* pBuilding = GetObjectByKindAndHandle(kObjectKindBuilding, m_AttackTarget);
    K_Vector3 point;
    if (!pBuilding ||
        !gMoveSeams.m_pBuildings->GetWorkPositionPointAt(m_AttackTarget, m_WorkPositionIndex, point))
        return;
    // Pushed outward from the building's centre by the unit's radius.
    const K_Vector3 out = Ground(point - PositionOf(pBuilding));
    const float length = GroundLength(out);
    // A point 3 from the centre and a radius of 0.5 puts the unit at 3.5. A point on the centre
    // itself has no outward direction and stays.
    if (length > 0.0f) {
        const float r = GetRadius();
        point.x += out.x / length * r;
        point.y += out.y / length * r;
    }
    Unit* pBody = GetMovingBody();
    // Set on the moving body, so a mounted unit slides together with its horse, over 250 ms
    // instead of jumping.
    pBody->m_Knockback.Set(Ground(point - pBody->m_Position), gGameTimer.GetGameTime(),
                           kWorkPositionSnapMs, 0);
}
