// The unit's side of its order queue: the rules every giver of orders goes through (the garrison
// filter, the releases and resets before a new order), the queries over the queue, and the two
// callbacks that tidy the unit whenever its current order changes and may put a follow-up on top.
#include "units/Unit.h"

#include "k_standard/K_Fatal.h"
#include "units/OrderSeams.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/Unit_PeasantSteps.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <initializer_list>

namespace unit_orders {

// Differs from 0, which JobOfOrderType gives for types without a job of their own: 0 overwrites
// the unit's job, this value leaves it alone.
constexpr int32_t kJobUnchanged = -1;

// The peasant job under which a unit doing an order of this type is filed.
int32_t JobOfOrderType(int32_t type) {
    // The bare numbers 14, 15 and 16 share the job of the orders beside them, and RunCurrentOrder
    // has no step for them.
    switch (type) {
    case UnitOrders_PlaceBuilding:
    case UnitOrders_HelpBuild:
        return 1;
    case UnitOrders_EnterToTrain:
        return 2;
    case UnitOrders_LeadHorse:
    case 14:
        return 3;
    case UnitOrders_PeasantAI_GatherWater:
    case 15:
    case UnitOrders_StoreWater:
        return 4;
    case UnitOrders_HarvestRice:
    case 16:
    case UnitOrders_StoreRice:
        return 5;
    case UnitOrders_PeasantAI_WaterRice:
        return 6;
    case UnitOrders_Repair:
        return 7;
    case UnitOrders_Attack:
        return 8;
    case UnitOrders_ExtinguishFire:
        return 9;
    // These come up in the middle of other work. A peasant with job 4 that gets a move on top
    // keeps job 4, whereas an order that falls to the default would file it under 0.
    case UnitOrders_Move:
    case UnitOrders_EnterWatchtower:
    case UnitOrders_LeaveWatchtower:
    case UnitOrders_InWatchtower:
    case UnitOrders_TeleportWatchtower:
    case UnitOrders_FallFromWatchtower:
    case UnitOrders_DieInWatchtower:
    case UnitOrders_Rear:
    case UnitOrders_DieMounted:
        return kJobUnchanged;
    default:
        return 0;
    }
}

// What a unit garrisoned in a watchtower may be given: attacks, the finishing swing, spells, the
// tower orders, and its death (a unit dying in its tower must not stay standing there).
int IsTowerOrderType(int32_t type) {
    // The range test relies on the watchtower types being numbered without a gap from
    // EnterWatchtower to DieInWatchtower. A type inserted between them is let through as well.
    return type == UnitOrders_Attack || type == UnitOrders_FinishSwing ||
           type == UnitOrders_CastSpell ||
           (type >= UnitOrders_EnterWatchtower && type <= UnitOrders_DieInWatchtower) ||
           type == UnitOrders_Die;
}

int IsAnyOf(int32_t type, std::initializer_list<int32_t> types) {
    for (int32_t t : types)
        if (t == type) return 1;
    return 0;
}

} // namespace unit_orders

// A null order or one barred by the garrison filter returns 0 before anything is touched.
// Otherwise the unit lets go of its surroundings, leaves its fight and hands the order to the
// handler. Unlike QueueOrder and PushOrder, it does not ask whether the unit is dead or dying.
int Unit::SetOrder(const UnitOrder* pOrder) {
    if (!pOrder) return 0;
    if (m_Garrisoned && !unit_orders::IsTowerOrderType(pOrder->m_Type)) return 0;
    UnitOrderSeam& seam = GetUnitOrderSeam();
    StopMovement();
    seam.LeaveWorkBuilding(this);
    seam.ReleaseEntrance(this);
    seam.ClearHeldObject(this);
    seam.StopFollowing(this);
    // Breaking off a fight is a command the unit keeps: it will not turn back to its attackers
    // by itself.
    UnitOrder order = *pOrder;
    // Has to run before Disengage, which ends the fight that is tested here. The flags go into the
    // local copy, so the caller's order stays unchanged.
    if (m_Engaged && m_Attackers.GetCount() > 0) {
        SetOrderHold();
        order.m_Commanded = 1;
        order.m_CommandValue = 1;
    }
    Disengage();
    ClearEngagePoint();
    const int set = m_OrderHandler.SetOrder(&order);
    // Comes after the change of orders, as in PopOrder and ClearOrders, so that it judges the unit
    // by its new queue.
    unit_peasant::LetGoOfFieldWithoutWork(*this);
    return set;
}

// The current order carries on, so movement is not stopped here as it is in PushOrder.
int Unit::QueueOrder(const UnitOrder* pOrder) {
    if (!pOrder || IsDeadOrDying()) return 0;
    return m_OrderHandler.QueueOrder(pOrder);
}

// The pushed order becomes the current one, so the movement of the order it interrupts is stopped
// first. A refused order returns 0 and leaves that movement running.
int Unit::PushOrder(const UnitOrder* pOrder, int quiet) {
    if (!pOrder || IsDeadOrDying()) return 0;
    if (m_Garrisoned && !unit_orders::IsTowerOrderType(pOrder->m_Type)) return 0;
    StopMovement();
    return m_OrderHandler.PushOrder(pOrder, quiet);
}

void Unit::PopOrder() {
    // A dead or dying unit keeps its orders, so a caller cannot take it for granted that the order
    // is gone afterwards.
    if (IsDeadOrDying()) return;
    StopMovement();
    // The order is examined before the pop, while it and the count are still there. A count of 2
    // means the base order with this one move above it.
    const UnitOrder* pCurrent = GetCurrentOrder();
    // A unit whose last commanded move has ended stays where it is. Only a move: a soldier
    // whose commanded attack ended with a kill goes on to the next enemy in sight.
    const int lastCommandedMove = GetOrderCount() == 2 && pCurrent && pCurrent->m_Commanded &&
                                  pCurrent->m_Type == UnitOrders_Move;
    m_OrderHandler.PopOrder();
    unit_peasant::LetGoOfFieldWithoutWork(*this);
    // Set only after the pop, and not for horses.
    if (lastCommandedMove && !IsHorseType(m_Type)) m_StandGround = 1;
}

void Unit::ClearOrders() {
    // The order that keeps a garrisoned unit in its tower is not cleared when it is the sole one
    // above the base order.
    if (m_Garrisoned && GetOrderCount() == 2 && GetCurrentOrderType() == UnitOrders_InWatchtower)
        return;
    StopMovement();
    m_OrderHandler.ClearOrders();
    unit_peasant::LetGoOfFieldWithoutWork(*this);
}

void Unit::StorePendingOrder(const int32_t* pWords) {
    // Nothing is stored unless the unit is open for a pending order. pWords must hold five words
    // plus kUnitOrderParams more: type, mode, commanded flag, command value, held flag, then the
    // parameters.
    if (!m_PendingOrderActive || !pWords) return;
    // Commands come from peers: a type that no order has never enters.
    if (!IsValidOrderType(pWords[0])) return;
    UnitOrder order;
    order.m_Type = pWords[0];
    order.m_Mode = pWords[1];
    order.m_Commanded = pWords[2];
    order.m_CommandValue = pWords[3];
    order.m_Held = pWords[4];
    for (uint32_t i = 0; i < kUnitOrderParams; ++i) order.m_Params[i] = pWords[5 + i];
    // Written over whatever was pending before, so the latest accepted order wins. It does not
    // enter the queue here.
    m_PendingOrder = order;
    m_PendingOrderFlag = 1;
}

uint32_t Unit::GetFreeOrderSlots() const {
    return m_OrderHandler.GetCapacity() - GetOrderCount();
}

// Points into the queue's node, or is null when there is no order. The pointer ends with the node,
// so copy what is needed before popping, as the move step does.
UnitOrder* Unit::GetCurrentOrder() const {
    OrderNode* pNode = m_OrderHandler.GetCurrentOrder();
    return pNode ? &pNode->m_Order : nullptr;
}

UnitOrder* Unit::GetOrderBelowCurrent() const {
    OrderNode* pNode = m_OrderHandler.GetPreviousOrder();
    return pNode ? &pNode->m_Order : nullptr;
}

UnitOrder* Unit::GetOrderByIndex(uint32_t index) const {
    OrderNode* pNode = m_OrderHandler.GetOrderByIndex(index);
    return pNode ? &pNode->m_Order : nullptr;
}

// With an empty queue the mode is 0.
int32_t Unit::GetOrderMode() const {
    const UnitOrder* pCurrent = GetCurrentOrder();
    return pCurrent ? pCurrent->m_Mode : 0;
}

// The direction affects how soon a match is found, not the answer.
int Unit::HasOrderType(int32_t type, int fromTop) const {
    return FindOrderIndex(type, fromTop) >= 0;
}

// Indices count from the current order, which is 0, down to the base order at count - 1, whichever
// end the search starts from. The direction matters when a type occurs twice: with Guard at the
// base, then Move, Attack and Move on top, a search for Move gives 0 from the top and 2 from the
// base.
int32_t Unit::FindOrderIndex(int32_t type, int fromTop) const {
    const int32_t count = int32_t(GetOrderCount());
    if (fromTop) {
        int32_t index = 0;
        for (OrderNode* p = m_OrderHandler.GetCurrentOrder(); p; p = p->m_pPrev, ++index)
            if (p->m_Order.m_Type == type) return index;
        return -1;
    }
    int32_t index = count - 1;
    for (OrderNode* p = m_OrderHandler.GetBaseOrder(); p; p = p->m_pNext, --index)
        if (p->m_Order.m_Type == type) return index;
    return -1;
}

int Unit::IsDoingOrder(int32_t type) const {
    const UnitOrder* pCurrent = GetCurrentOrder();
    if (!pCurrent) return 0;
    if (pCurrent->m_Type == type) return 1;
    const UnitOrder* pBelow = GetOrderBelowCurrent();
    // A move directly on top of the order counts as part of doing it, such as walking to the place
    // of work. Another order on top does not.
    return pCurrent->m_Type == UnitOrders_Move && pBelow && pBelow->m_Type == type;
}

int Unit::IsInUninterruptibleOrder() const {
    if (IsDeadOrDying()) return 1;
    // A fixed list of types, whereas IsBusyOrDead below asks the order handler, so the two can
    // differ for the same order.
    return unit_orders::IsAnyOf(GetCurrentOrderType(), {6, 7, 8, 29, 37, 40});
}

int Unit::IsBusyOrDead() const {
    if (IsDeadOrDying()) return 1;
    return m_OrderHandler.IsOrderUninterruptible(m_OrderHandler.GetCurrentOrder());
}

// Tells whether the walk on top serves the order below it. UpdateMove then leaves the path's end
// unfitted and pops the move on arrival without settling. The type of the current order is not
// checked, so the question makes sense only while a move is on top.
int Unit::IsApproachingForOrder() {
    const UnitOrder* pBelow = GetOrderBelowCurrent();
    if (!pBelow) return 0;
    UnitOrderSeam& seam = GetUnitOrderSeam();
    const int32_t* p = pBelow->m_Params;
    switch (pBelow->m_Type) {
    case UnitOrders_Attack:
        // Only a melee attacker without a ranged weapon walks right up to a standing building.
        // Parameter 2 is the target's kind and 3 its handle; other attacks have their end fitted
        // like a plain move.
        return p[2] == 1 && seam.IsBuildingStanding(uint32_t(p[3])) && IsMeleeAttacker() &&
               m_RangedWeapon == 0;
    case UnitOrders_HorseLife:
        // A horse qualifies in states 21 and 22 outright, but in state 19 only while its claimer
        // has an order to lead it.
        return p[1] == 21 || p[1] == 22 ||
               (p[1] == 19 && m_pClaimer && m_pClaimer->HasOrderType(UnitOrders_LeadHorse, 1));
    case UnitOrders_Mount:
    case UnitOrders_ExtinguishFire:
    case UnitOrders_HarvestRice:
    case UnitOrders_PeasantAI_GatherWater:
    case UnitOrders_LeadHorse:
    case 14:
    case 15:
    case 16:
    case UnitOrders_Repair:
    case UnitOrders_PlaceBuilding:
    case UnitOrders_HelpBuild:
    case UnitOrders_StoreRice:
    case UnitOrders_StoreWater:
    case UnitOrders_PeasantAI_WaterRice:
    case UnitOrders_PushBoulder:
    case UnitOrders_PickUpLoad:
    case UnitOrders_LeaveWatchtower:
    case UnitOrders_AbsorbUnit:
    case UnitOrders_AbsorbCorpse:
    case UnitOrders_FreeCaptive:
        return 1;
    case UnitOrders_EnterStable:
    case UnitOrders_EnterToTrain:
    case UnitOrders_Train:
    case UnitOrders_EnterWatchtower:
    case UnitOrders_EnterToDock:
        // The unit may walk onto the entrance only while the building stands and the entrance is
        // reserved for it. Without the reservation the move is fitted like any other, so the unit
        // stops at a free spot.
        return seam.IsBuildingStanding(uint32_t(p[0])) &&
               seam.IsEntranceReservedBy(uint32_t(p[0]), this);
    default:
        return 0;
    }
}

void Unit::SetCurrentOrderModeToOne() {
    // Changes the order in the queue itself; the orders below it keep their modes.
    if (UnitOrder* pCurrent = GetCurrentOrder()) pCurrent->m_Mode = kOrderModeNormal;
}

void Unit::SetOrderHold() {
    m_Hold = 1;
    m_HoldTime = gGameTimer.GetGameTime();
}

void Unit::ClearEngagePoint() {
    m_EngagePoint = 0;
}

void Unit::ClearAttackTarget() {
    Disengage();
    ClearEngagePoint();
    m_AttackTarget = kNoHandle;
}

// A kind of -1 matches neither unit nor building, and the point is marked invalid, so
// IsBeyondGuardLeash finds nothing to measure from.
void Unit::ClearGuardTarget() {
    m_GuardKind = -1;
    m_GuardPointValid = 0;
    m_GuardTarget = kNoHandle;
    m_GuardPoint = K_Vector3(0.0f, 0.0f, 0.0f);
}

void Unit::StopMovement() {
    GetUnitOrderSeam().StopMovement(this);
}

// Succeeds only while an attack animation is showing: state 2, or the state that the unit's gear
// gives. With a gear state of 30, both 30 and 2 qualify; with -1, only 2 does. On failure pOut is
// not written and the engage point stays.
int Unit::MakeFinishSwingOrder(UnitOrder* pOut) {
    const int32_t gearState = GetUnitOrderSeam().GetGearAttackState(this);
    const int32_t attackState = gearState >= 0 ? gearState : 2;
    if (m_AnimationState != attackState && m_AnimationState != 2) return 0;
    if (IsDeadOrDying()) return 0;
    *pOut = UnitOrder{};
    pOut->m_Type = UnitOrders_FinishSwing;
    pOut->m_Mode = GetOrderMode();
    ClearEngagePoint();
    return 1;
}

void Unit::RunCurrentOrder(uint32_t time) {
    const int32_t type = GetCurrentOrderType();
    // No order, and the three types without a step, are passed over quietly. This has to come
    // before the validity check, which is fatal.
    if (type == kNoUnitOrder || type == 14 || type == 15 || type == 16) return;
    // Orders from saved games, scripts and peers are checked where they enter; a type that
    // still gets here is a fault of the program.
    if (!IsValidOrderType(type)) K_FATAL(u"Invalid Order.");
    // The type was read once at the top, and each branch returns. A step may pop or push orders,
    // and what it puts on top waits for the next call.
    if (type == UnitOrders_Move) return UpdateMove();
    if (type == UnitOrders_Face) return UpdateFace();
    if (type == UnitOrders_PeasantAI_GatherWater) return UpdateGatherWater(time);
    if (type == UnitOrders_PeasantAI_WaterRice) return UpdateWaterRice(time);
    if (type == UnitOrders_HarvestRice) return UpdateHarvestRice(time);
    if (type == UnitOrders_PickUpLoad) return UpdatePickUpLoad(time);
    if (type == UnitOrders_StoreRice) return UpdateStoreRice(time);
    if (type == UnitOrders_StoreWater) return UpdateStoreWater(time);
    if (type == UnitOrders_Mount) return UpdateMount(time);
    if (type == UnitOrders_Dismount) return UpdateDismount(time);
    if (type == UnitOrders_ForcedDismount) return UpdateForcedDismount(time);
    if (type == UnitOrders_HorseLife) return UpdateHorseLife(time);
    if (type == UnitOrders_LeadHorse) return UpdateLeadHorse(time);
    if (type == UnitOrders_PlaceBuilding) return UpdatePlaceBuilding(time);
    if (type == UnitOrders_HelpBuild) return UpdateHelpBuild(time);
    if (type == UnitOrders_Repair) return UpdateRepair(time);
    if (type == UnitOrders_ExtinguishFire) return UpdateExtinguishFire(time);
    if (type == UnitOrders_Guard) return UpdateGuard();
    if (type == UnitOrders_FinishSwing) return UpdateFinishSwing(time);
    if (type == UnitOrders_RiziruGear) return UpdateRiziruGearOrder(time);
    if (type == UnitOrders_EnterToTrain) return UpdateEnterToTrain(time);
    if (type == UnitOrders_Train) return UpdateEnterForGear(time);
    if (type == UnitOrders_EnterToDock) return UpdateEnterToDock(time);
    if (type == UnitOrders_EnterStable) return UpdateEnterStable(time);
    if (type == UnitOrders_AbsorbUnit) return UpdateAbsorbUnit(time);
    if (type == UnitOrders_AbsorbCorpse) return UpdateAbsorbCorpse(time);
    if (type == UnitOrders_EnterWatchtower) return UpdateEnterWatchtower(time);
    if (type == UnitOrders_LeaveWatchtower) return UpdateLeaveWatchtower(time);
    if (type == UnitOrders_InWatchtower) return UpdateInWatchtower(time);
    if (type == UnitOrders_TeleportWatchtower) return UpdateTeleportWatchtower(time);
    if (type == UnitOrders_FallFromWatchtower) return UpdateFallFromWatchtower(time);
    if (type == UnitOrders_DieInWatchtower) return UpdateDieInWatchtower(time);
    if (type == UnitOrders_AnimalLife) return UpdateAnimalLife(time);
    if (type == UnitOrders_CreatureLife) return UpdateCreatureLife(time);
    if (type == UnitOrders_PushBoulder) return UpdatePushBoulder(time);
    if (type == UnitOrders_CastSpell) return UpdateCastSpell(time);
    if (type == UnitOrders_Captive) return UpdateCaptive(time);
    if (type == UnitOrders_FreeCaptive) return UpdateFreeCaptive(time);
    if (type == UnitOrders_Freed) return UpdateFreed(time);
    // Types without a method of their own above go to the order seam.
    gUnitSeams.m_pOrders->RunCurrentOrder(this, time);
}

namespace unit_orders {

void SetJobFromOrderType(Unit& unit, int32_t newType) {
    // The dead keep the job they had, so their place in the lists does not change.
    if (unit.IsDeadOrDying()) return;
    const int32_t job = JobOfOrderType(newType);
    if (job == kJobUnchanged || job == unit.m_Job) return;
    if (!unit.IsPeasant()) {
        unit.m_Job = job;
        return;
    }
    // Peasants are listed by job, so the unit leaves its list while m_Job still has the old value
    // and joins again under the new one. Changing the job while it is linked would leave it in the
    // wrong list.
    gUnitManager.UnlinkFromTypeList(&unit);
    unit.m_Job = job;
    gUnitManager.LinkToTypeList(&unit);
}

// What a unit may be holding on to when its walk or its field work is broken off.
void ReleaseThree(Unit& unit) {
    UnitOrderSeam& seam = GetUnitOrderSeam();
    seam.ClearHeldObject(&unit);
    seam.ReleaseClaimedHorse(&unit);
    seam.ReleaseEntrance(&unit);
}

int IsIdleOrRidingIdle(int32_t state) {
    // The animation states in which a unit whose Rear order ends is left alone; from another state
    // it is put into 10.
    return state == 10 || state == 39;
}

} // namespace unit_orders

// Runs when a new order is about to take the place of the current one. pContext is the unit, as
// given in InstallOrderCallbacks, and pCurrent is the order being interrupted. A return of 1 means
// that pFollowUp has been filled in and is to be used; on 0 it is ignored.
int Unit::OnOrderChange(OrderNode* pCurrent, int32_t newType, UnitOrder* pFollowUp, void* pContext,
                        const UnitOrder* pNewOrder) {
    using namespace unit_orders;
    Unit& unit = *static_cast<Unit*>(pContext);
    UnitOrderSeam& seam = GetUnitOrderSeam();
    UnitOrder& current = pCurrent->m_Order;

    seam.HandleLoadsOnOrderChange(&unit, pNewOrder);
    if (current.m_Type == UnitOrders_Rear && !IsIdleOrRidingIdle(unit.m_AnimationState))
        seam.PlayAnimation(&unit, 10);
    // New orders of these types let the unit keep its work building and its pathing group; another
    // type takes it out of both.
    if (!IsAnyOf(newType, {2, 23, 27, 28, 34, 45, 46})) {
        seam.LeaveWorkBuilding(&unit);
        seam.ClearPathingGroup(&unit);
    }
    if (newType != UnitOrders_LeadHorse) seam.StopFollowing(&unit);
    SetJobFromOrderType(unit, newType);

    const int alive = !unit.IsDeadOrDying();
    // A reference into the interrupted order, so writing to it changes what that order finds when
    // it resumes. Parameter 2 is a state only for the peasant work below; in a move it is the
    // target's kind, so the other cases must leave it alone.
    int32_t& state = current.m_Params[2];
    switch (current.m_Type) {
    case UnitOrders_Move:
        ReleaseThree(unit);
        return 0;
    case UnitOrders_Repair:
    case UnitOrders_HelpBuild:
    case UnitOrders_LeaveWatchtower:
    case UnitOrders_InWatchtower:
    case UnitOrders_TeleportWatchtower:
    case UnitOrders_FallFromWatchtower:
    case UnitOrders_DieInWatchtower:
        seam.ReleaseEntrance(&unit);
        return 0;
    case UnitOrders_LeadHorse:
        seam.ReleaseClaimedHorse(&unit);
        return 0;
    case UnitOrders_Attack:
    case UnitOrders_FinishSwing:
        // No finishing swing if the new order is one of these types or the unit is still engaged.
        // Otherwise a swing under way becomes the follow-up.
        if (IsAnyOf(newType, {3, 10, 29, 32, 35, 37, 38, 47}) || unit.m_Engaged) return 0;
        return unit.MakeFinishSwingOrder(pFollowUp);
    case UnitOrders_HarvestRice:
        // Interrupted at work, the harvest resumes after the new order from its restart state.
        if (state == 0) return 0;
        // An attack drops the harvest's holds and sets the order back to its start, without a
        // follow-up.
        if (alive && newType == UnitOrders_Attack) {
            ReleaseThree(unit);
            state = 0;
            return 0;
        }
        if (!alive || newType == UnitOrders_Die) return 0;
        // Interrupted in state 3 by a move, for example, the follow-up takes the same first two
        // parameters with state 4, and the old order is set to 0. That 0 makes a later
        // interruption of the old order return at once instead of producing a second follow-up.
        pFollowUp->m_Type = UnitOrders_HarvestRice;
        pFollowUp->m_Mode = unit.GetOrderMode();
        pFollowUp->m_Params[0] = current.m_Params[0];
        pFollowUp->m_Params[1] = current.m_Params[1];
        pFollowUp->m_Params[2] = 4;
        state = 0;
        return 1;
    case UnitOrders_PeasantAI_GatherWater:
        // No follow-up here: the order stays in the queue and is set to state 5 for its return. An
        // attack also releases what the peasant holds, unless the state is 0, in which case the
        // second branch just sets 5.
        if (state != 0 && alive && newType == UnitOrders_Attack) {
            ReleaseThree(unit);
            state = 5;
        } else if (state != 5 && alive && newType != UnitOrders_Die) {
            state = 5;
        }
        return 0;
    case UnitOrders_PeasantAI_WaterRice:
        if (state != 0 && alive && newType == UnitOrders_Attack) {
            ReleaseThree(unit);
            state = 40;
            return 0;
        }
        // State 40 marks an order already dealt with. One interrupted in state 12 by a move is set
        // to 40, while a follow-up with the same first two parameters starts in 47.
        if (state == 40 || !alive || newType == UnitOrders_Die) return 0;
        pFollowUp->m_Type = UnitOrders_PeasantAI_WaterRice;
        pFollowUp->m_Mode = unit.GetOrderMode();
        pFollowUp->m_Params[0] = current.m_Params[0];
        pFollowUp->m_Params[1] = current.m_Params[1];
        pFollowUp->m_Params[2] = 47;
        state = 40;
        return 1;
    default:
        return 0;
    }
}

// The counterpart for an order that ends: pPopped is the finished order and newType the one that
// comes up beneath it. As above, 1 means that pFollowUp is to be used.
int Unit::OnOrderResume(OrderNode* pPopped, int32_t newType, UnitOrder* pFollowUp, void* pContext,
                        const UnitOrder* pNewTop) {
    using namespace unit_orders;
    Unit& unit = *static_cast<Unit*>(pContext);
    UnitOrderSeam& seam = GetUnitOrderSeam();
    const int32_t popped = pPopped->m_Order.m_Type;

    // An attack that ends mid-swing lets the swing play out before the order below resumes.
    if (!unit.m_Garrisoned && popped == UnitOrders_Attack &&
        !IsAnyOf(newType, {3, 10, 26, 29, 32, 35, 37, 38, 47})) {
        // A unit still engaged keeps its target and its fight, so the tidying below is skipped.
        if (unit.m_Engaged) return 0;
        // The tidying is put off, not lost: when the finishing swing is popped in turn, this runs
        // again with a type other than Attack and gets past this block.
        if (unit.MakeFinishSwingOrder(pFollowUp)) return 1;
    }
    seam.HandleLoadsOnOrderChange(&unit, pNewTop);
    if (popped == UnitOrders_Rear && !IsIdleOrRidingIdle(unit.m_AnimationState))
        seam.PlayAnimation(&unit, 10);
    if (!IsAnyOf(newType, {2, 23, 27, 28, 34, 45})) seam.LeaveWorkBuilding(&unit);
    if (newType != UnitOrders_LeadHorse) seam.StopFollowing(&unit);
    // What is left of the fight is dropped before the order below resumes, so that order does not
    // start with an old target.
    unit.Disengage();
    unit.ClearEngagePoint();
    unit.ClearAttackTarget();
    // Files the unit under the job of the order that resumes; a resumed move leaves the job as it
    // is.
    SetJobFromOrderType(unit, newType);
    return 0;
}

// The handler passes this pointer back as pContext, so it must stay valid as long as the callbacks
// are set. Until they are, orders change without the tidying above.
void Unit::InstallOrderCallbacks() {
    m_OrderHandler.SetChangeCallback(Unit::OnOrderChange, this);
    m_OrderHandler.SetPopCallback(Unit::OnOrderResume, this);
}
