// Harvesting rice (order 11), picking up loads (order 30) and storing what is carried at a
// building (orders 21 and 22). One step per game turn; walks are move orders pushed on top.
//
// Order 11: P0 the field or rice load, P1 the hut, P2 the state. Order 30: P0 the load, P1 the
// sub-state. Orders 21 and 22: P0 the building, P1 the sub-state.
#include "buildings/PeasantManager.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "k_standard/K_Fixed.h"
#include "units/ArrivalTests.h"
#include "units/EconomyLedger.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/Unit_PeasantSteps.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

namespace unit_rice {

using namespace unit_peasant;

// Steps a peasant through taking rice from fields and loose loads and bringing it to a building;
// the pick-up and storing orders also handle water. The harvest order loops through walking,
// harvesting, searching for the next field and delivering, while a load on the way is fetched by a
// pick-up order pushed above it. Before a walk is pushed, the order below is normally set to the
// state wanted on arrival, so popping the move resumes the right step. Fields and loads are
// claimed through the unit's single held object, hut places through a reserved entrance, and the
// steps that end work must give these back. Field and load amounts are 16.16 fixed point, carried
// amounts are thousandths of a unit.
enum HarvestState : int32_t {
    kGo = 0,
    kHarvest = 1,
    kNextField = 2,
    kDeliver = 3,
    kStop = 4,
};

// Each order uses one walk and one take or hand-over value. The second is written before the move
// is pushed, so it is what runs when the move pops.
enum LoadSubState : int32_t {
    kLoadWalk = 38,
    kLoadTake = 39,
    kStoreRiceWalk = 34,
    kStoreRiceHandOver = 35,
    kStoreWaterWalk = 36,
    kStoreWaterHandOver = 37,
};

// Same index as kHomeParam, so what this word means depends on the type of the order it is read
// from.
constexpr int32_t kSubStateParam = 1;
constexpr int32_t kHarvesting = 58;
constexpr int32_t kStartHarvest = 59;
constexpr int32_t kEndHarvest = 60;
constexpr int32_t kIdleCarryingRice = 61;
constexpr int32_t kHandOverRice = 62;
constexpr int32_t kTakeUpRice = 63;
constexpr int32_t kHandOverWater = 67;
constexpr uint32_t kHarvestTick = 1000; // ms
// The move registry's slot of the load arrival test.
constexpr int32_t kLoadGoneSlot = kLoadGoneArrivalSlot;

uint32_t Now() {
    return gGameTimer.GetGameTime();
}

// More than 5 % of its most, not being removed, and free or this unit's.
int CanHarvest(const Object& field, const Unit& unit) {
    if (!field.IsRiceField() || field.m_Removed) return 0;
    // A maximum of 200 gives a threshold of 10 units, and a field holding exactly 10 is refused.
    // The 64-bit product matters because a 16.16 amount times 100 passes 32 bits above about 327
    // units. Without a type record the maximum is 0, so a field with anything on it passes.
    const int64_t most = field.m_pTypeRecord ? int64_t(field.m_pTypeRecord->m_MaxAmount) << 16 : 0;
    if (!(int64_t(field.GetAmount()) * 100 > most * 5)) return 0;
    return !field.IsClaimed() || IsClaimedBy(field, unit);
}

// Hundredths of a rice unit per harvest tick; 0 without a clan record, so such a unit gains
// nothing.
int32_t HarvestRate(const Unit& unit) {
    const Data_Clans* pRow = unit.GetClanRecord();
    return pRow ? pRow->m_Open2 : 0;
}

// Writes the slot only when it holds something else, so a walk has its test even if
// RegisterArrivalTests has not run.
void UseSlot(int32_t slot, OrderArrivalCallback test) {
    if (gOrderManager.GetCallback(slot) != test) gOrderManager.SetCallback(slot, test);
}

// Arrival tests run while the move is the current order, so the order that pushed it is found one
// below. The type check keeps an unrelated order's words from being overwritten.
void SetStateBelowMove(Unit& unit, int32_t type, int32_t param, int32_t value) {
    if (UnitOrder* pBelow = unit.GetOrderBelowCurrent())
        if (pBelow->m_Type == type) pBelow->m_Params[param] = value;
}

// Leaves the target alone until it is within sight, then checks that it can still be worked and
// claims it, so peasants further away do not block it. If the target is gone, used up or claimed
// by another, the harvest order below is set to search again and the test returns 1.
int HarvestArrivalTest(Unit* pUnit, float remaining, int32_t target) {
    if (remaining > pUnit->GetSightRange()) return 0;
    Object* pTarget = LiveObject(target);
    if (pTarget && pTarget->IsRiceField() && CanHarvest(*pTarget, *pUnit)) {
        if (!IsClaimedBy(*pTarget, *pUnit)) Hold(*pUnit, *pTarget);
        return 0;
    }
    if (pTarget && pTarget->IsRiceLoad() && (!pTarget->IsClaimed() || IsClaimedBy(*pTarget, *pUnit))) {
        if (!IsClaimedBy(*pTarget, *pUnit)) Hold(*pUnit, *pTarget);
        return 0;
    }
    SetStateBelowMove(*pUnit, UnitOrders_HarvestRice, kStateParam, kNextField);
    return 1;
}

int LoadGoneTest(Unit*, float, int32_t load);

void RegisterArrivalTests() {
    gOrderManager.SetCallback(kHarvestArrivalSlot, HarvestArrivalTest);
    gOrderManager.SetCallback(kLoadGoneSlot, LoadGoneTest);
}

// The load can vanish while the peasant is still walking. UpdatePickUpLoad then resumes in its
// take step, where TakeLoad finds no load and pops.
int LoadGoneTest(Unit*, float, int32_t load) {
    return LiveObject(load) == nullptr;
}

void PushPickUp(Unit& unit, const UnitOrder& order, Object& load) {
    // Holding the load gives up whatever the unit held before, including its field, so the field
    // has to be claimed again later.
    Hold(unit, load);
    UnitOrder pickUp{};
    pickUp.m_Type = UnitOrders_PickUpLoad;
    pickUp.m_Mode = order.m_Mode;
    pickUp.m_Commanded = order.m_Commanded;
    pickUp.m_CommandValue = order.m_CommandValue;
    pickUp.m_Params[0] = int32_t(uint32_t(load.GetHandle()));
    pickUp.m_Params[kSubStateParam] = kLoadWalk;
    unit.PushOrder(&pickUp, 1);
}

// The goal lies 0.1 below the target's position in y, the same point UpdateHarvestRice uses as its
// goal when looking for loads on the way.
void PushWalkToTarget(Unit& unit, const UnitOrder& order, const Object& target, int32_t commanded,
                      int32_t commandValue) {
    UseSlot(kHarvestArrivalSlot, HarvestArrivalTest);
    unit.PushMoveQuiet(target.m_Position.x, target.m_Position.y - 0.1f, commanded, commandValue,
                       kWalkMode, unit.GetRadius(), kHarvestArrivalSlot + 1,
                       int32_t(uint32_t(target.GetHandle())));
    (void)order;
}

// A carrier takes what fits of an amount; the rest is returned.
uint32_t TakeInto(Unit& carrier, uint32_t amount, int rice) {
    // What was taken is measured from the carrier's own total, because adding may stop at its
    // capacity. With room for 700 and 1000 offered, 300 is returned.
    const uint32_t before = rice ? carrier.GetRice() : carrier.GetWater();
    if (rice) carrier.AddRice(amount);
    else carrier.AddWater(amount);
    const uint32_t taken = (rice ? carrier.GetRice() : carrier.GetWater()) - before;
    return amount - taken;
}

} // namespace unit_rice

int Unit::IsRiceFull() const {
    // The carried amount is in thousandths and the capacity in whole units, so a capacity of 40 is
    // full at 40000. A capacity of 0 counts as full.
    return uint64_t(m_CarriedRice) >= uint64_t(GetRiceCapacity()) * 1000u;
}

// A pack horse with room keeps the party working after the peasant is full; without a horse the
// peasant alone decides.
int Unit::IsPartyRiceFull() const {
    if (!IsRiceFull()) return 0;
    const Unit* pHorse = unit_peasant::PackHorseOf(*this);
    return !pHorse || pHorse->IsRiceFull();
}

// Searches around the nearest hut, not around the unit, but with the unit's own sight range.
// Returns null when there is no hut or both searches fail.
WorldObject* Unit::FindHarvestTargetNearHut() {
    Building* pHut = gPeasantManager.FindNearestPeasantHut(m_Player, m_Position.x, m_Position.y,
                                                           GetPathingCategory());
    if (!pHut) return nullptr;
    const float sight = GetSightRange();
    Object* p = gPeasantManager.FindHarvestTarget(m_Player, pHut->m_Position.x, pHut->m_Position.y,
                                                  sight, GetPathingCategory());
    if (!p)
        p = gPeasantManager.FindRiceFieldWithRice(m_Player, pHut->m_Position.x, pHut->m_Position.y,
                                                  sight, GetPathingCategory());
    return p;
}

void Unit::UpdateHarvestRice(uint32_t now) {
    using namespace unit_rice;
    if (!IsPeasant()) {
        ClearOrders();
        return;
    }
    if (IsDeadOrDying()) return;
    m_MoveFlag = 0;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    switch (pOrder->m_Params[kStateParam]) {
    case kGo: {
        // Restarts the tick count, so time spent before this trip earns no rice.
        m_HarvestClock = now;
        if (IsPartyRiceFull()) return ReturnRice(pOrder);
        // Set before the walk is pushed, so the order harvests once the move pops.
        pOrder->m_Params[kStateParam] = kHarvest;
        Object* pTarget = LiveObject(pOrder->m_Params[kTargetParam]);
        const int keep = pTarget && CanReach(*this, pTarget->m_Position) &&
                         (pTarget->IsRiceField() || (pTarget->IsRiceLoad() && !pTarget->IsClaimed()));
        // A target that is gone, out of reach or a claimed load is replaced by one near the hut.
        // With none found, a computer player's unit drops the order, while another stays idle and
        // tries again next turn, since the target is still unusable.
        if (!keep) {
            pTarget = static_cast<Object*>(FindHarvestTargetNearHut());
            if (!pTarget) {
                if (IsComputerOwned(*this)) return PopOrder();
                return GoIdle(*this);
            }
            pOrder->m_Params[kTargetParam] = int32_t(uint32_t(pTarget->GetHandle()));
        }
        const K_Vector3 goal(pTarget->m_Position.x, pTarget->m_Position.y - 0.1f, 0.0f);
        const int32_t second = m_CarriedRice ? 0 : pOrder->m_CommandValue;
        // With empty hands a detour is worth checking: the search is centred halfway to the goal
        // and reaches 3 beyond sight. From (0,0) to a goal at (10,0) with a sight of 8 it looks
        // within 11 of (5,0).
        if (m_CarriedRice == 0) {
            const K_Vector3 middle((m_Position.x + goal.x) * 0.5f, (m_Position.y + goal.y) * 0.5f, 0.0f);
            const float s = GetSightRange() + 3.0f;
            Object* pLoad = gPeasantManager.FindRiceLoadInArea(m_Player, middle.x, middle.y, s, s, 3);
            if (pLoad) {
                // Back to kGo, so that after the pick-up the harvest order judges its target and
                // load afresh instead of harvesting from where the load lay.
                pOrder->m_Params[kStateParam] = kGo;
                if (GroundDistanceSquared(pLoad->m_Position, middle) <= s * s)
                    return PushPickUp(*this, *pOrder, *pLoad);
            }
        }
        return PushWalkToTarget(*this, *pOrder, *pTarget, pOrder->m_Commanded, second);
    }
    case kHarvest:
        return HarvestField(pOrder, now);
    case kNextField:
        return FindNextRiceField(pOrder);
    case kDeliver:
        return DeliverRice(pOrder);
    case kStop:
        return StopHarvest(pOrder);
    default:
        return;
    }
}

void Unit::HarvestField(UnitOrder* pOrder, uint32_t now) {
    using namespace unit_rice;
    Object* pField = LiveObject(pOrder->m_Params[kTargetParam]);
    const int full = IsPartyRiceFull();
    // A rice load as target fails CanHarvest too, so a party with room goes on to
    // FindNextRiceField, which can push the pick-up. A full party stays here with an exhausted
    // field to play out its closing animations.
    if (!pField || (!CanHarvest(*pField, *this) && !full)) return FindNextRiceField(pOrder);
    if (!full && CanHarvest(*pField, *this)) {
        if (!IsClaimedBy(*pField, *this)) Hold(*this, *pField);
        // The animation is the real progress marker: start, then the harvesting loop, which alone
        // yields rice. Any other animation, such as the one left over from the walk, goes to the
        // default case.
        switch (m_AnimationState) {
        case kHandOverRice:
            if (HasCompletedCycle(*this)) PlayAnimation(kStartHarvest, -1, 0);
            break;
        case kStartHarvest:
            FacePosition(pField->m_Position.x, pField->m_Position.y, 0);
            if (HasCompletedCycle(*this)) PlayAnimation(kHarvesting, -1, 0);
            break;
        case kHarvesting:
            if (now - m_HarvestClock >= kHarvestTick) {
                const int32_t rate = HarvestRate(*this);
                const uint32_t thousandths = rate > 0 ? uint32_t(rate) * 10u : 0u;
                // The party is not full here, so if the peasant is full there is a pack horse with
                // room.
                Unit* pCarrier = !IsRiceFull() ? this : PackHorseOf(*this);
                const uint32_t before = pCarrier ? pCarrier->GetRice() : 0u;
                if (pCarrier) pCarrier->AddRice(thousandths);
                const uint32_t kept = pCarrier ? pCarrier->GetRice() - before : 0u;
                // Field and carrier use different units for the same amount: a rate of 150 adds
                // 1500 thousandths and takes 1.5 units, or 98304 in 16.16.
                const int32_t take = FixedDiv(IntToFixed(rate), IntToFixed(100));
                const int32_t had = pField->GetAmount();
                const int64_t left = int64_t(had) - take;
                pField->SetAmount(left < 0 ? 0 : int32_t(left));
                if (gEconomyLedgerTap) {
                    gEconomyLedgerTap->Harvest(m_Player, uint32_t(pField->GetHandle()), thousandths,
                                               had - pField->GetAmount());
                    NoteEconomyFlow(m_Player, 1, EconomyFlow::kHarvestClamped, thousandths - kept);
                }
                // Advancing by one tick instead of to now keeps the remainder: a turn at 1040 ms
                // leaves 40 ms for the next tick. If several ticks are due, they are paid one per
                // call.
                m_HarvestClock += kHarvestTick;
            }
            break;
        default:
            // The clock starts again here, so the walk to the field is not paid as harvest time. A
            // peasant already carrying rice skips the opening animation.
            m_HarvestClock = now;
            PlayAnimation(m_CarriedRice ? kHarvesting : kStartHarvest, -1, 0);
            break;
        }
    }
    // Asked again because the tick above may just have filled the party. From here the harvesting
    // cycle is finished, then the ending and the taking up are played before the walk home.
    if (!IsPartyRiceFull()) return;
    if (m_AnimationState == kHarvesting) {
        if (HasCompletedCycle(*this)) PlayAnimation(kEndHarvest, -1, 0);
    } else if (m_AnimationState == kEndHarvest) {
        if (HasCompletedCycle(*this)) PlayAnimation(kTakeUpRice, -1, 0);
    } else if (HasCompletedCycle(*this) || m_AnimationState == kIdleCarryingRice) {
        // The field is given up before the trip, so others can harvest it meanwhile.
        if (IsClaimedBy(*pField, *this)) LetGo(*this);
        ReturnRice(pOrder);
    }
}

// Turns the given order into a harvest order in its delivery state and pushes the walk to a hut
// place. It is also reached from TakeLoad with a pick-up order, which is why the type is written
// too.
void Unit::ReturnRice(UnitOrder* pOrder) {
    using namespace unit_rice;
    Building* pHome = LiveBuilding(pOrder->m_Params[kHomeParam]);
    int32_t owner = m_Player;
    // If the remembered hut belongs to an ally, the search stays among that ally's huts instead of
    // switching to the unit's own.
    if (pHome && pHome->GetOwner() != m_Player && gPlayerManager.AreAllies(pHome->GetOwner(), m_Player))
        owner = pHome->GetOwner();
    Building* pHut =
        gPeasantManager.FindNearestPeasantHut(owner, m_Position.x, m_Position.y, GetPathingCategory());
    // The order of the tests matters: an entrance is reserved only at a hut that stands and can be
    // reached, and the work position index is read after the reservation.
    if (pHut && CanReach(*this, pHut->m_Position) && !pHut->IsDestroyed() &&
        ReserveEntrance(uint32_t(pHut->GetHandle())) && m_WorkPositionIndex >= 0) {
        pOrder->m_Type = UnitOrders_HarvestRice;
        pOrder->m_Params[kHomeParam] = int32_t(uint32_t(pHut->GetHandle()));
        pOrder->m_Params[kStateParam] = kDeliver;
        const K_Vector3 at = pHut->GetWorkPositionPoint(uint32_t(m_WorkPositionIndex));
        PushMoveQuiet(at.x, at.y, pOrder->m_Commanded, pOrder->m_CommandValue, kWalkMode, GetRadius());
        return;
    }
    // With no usable hut the peasant stands idle and gives up its claim. The state is left as it
    // was, so later turns ask again, and this return keeps the idle animation from restarting each
    // time.
    if (m_AnimationState == kIdleCarryingRice || m_AnimationState == kIdleAnimation) return;
    PlayAnimation(kIdleAnimation, -1, 0);
    StandStill(*this);
    LetGo(*this);
}

void Unit::FindNextRiceField(UnitOrder* pOrder) {
    using namespace unit_rice;
    Object* pOld = LiveObject(pOrder->m_Params[kTargetParam]);
    // Searching around the old field rather than the peasant keeps the work in the same group of
    // fields.
    const K_Vector3 around = pOld && pOld->IsRiceField() ? pOld->m_Position : m_Position;
    Object* pFound = gPeasantManager.FindHarvestTarget(m_Player, around.x, around.y, GetSightRange(),
                                                       GetPathingCategory());
    if (pOld && IsClaimedBy(*pOld, *this)) LetGo(*this);
    if (pFound && pFound->IsRiceLoad()) {
        pOrder->m_Params[kStateParam] = kGo;
        return PushPickUp(*this, *pOrder, *pFound);
    }
    if (pFound) {
        // TakeLoad can pass its pick-up order here, so the type is written along with target and
        // state to make it a harvest order.
        pOrder->m_Type = UnitOrders_HarvestRice;
        pOrder->m_Params[kTargetParam] = int32_t(uint32_t(pFound->GetHandle()));
        pOrder->m_Params[kStateParam] = kHarvest;
        if (CanReach(*this, pFound->m_Position)) {
            const int carrying = m_CarriedRice != 0;
            PushWalkToTarget(*this, *pOrder, *pFound, carrying ? 0 : pOrder->m_Commanded,
                             carrying ? 0 : pOrder->m_CommandValue);
        }
        return;
    }
    // A part load is taken home when nothing is left to harvest. With empty hands the peasant
    // idles, and only a computer player's unit also drops the order, which frees it for other
    // work.
    if (m_CarriedRice) return ReturnRice(pOrder);
    GoIdle(*this);
    if (IsComputerOwned(*this)) PopOrder();
}

void Unit::DeliverRice(UnitOrder* pOrder) {
    using namespace unit_rice;
    Building* pHut = LiveBuilding(pOrder->m_Params[kHomeParam]);
    if (!pHut) return ReturnRice(pOrder);
    Player* pOwner = gPlayerManager.GetPlayer(pHut->GetOwner());
    // The order and the reserved entrance are kept, so the delivery resumes by itself once the
    // storage has room.
    if (pOwner && pOwner->IsRiceStorageFull()) return GoIdle(*this);
    // Compared with the resolved number, as the animation actually playing may differ from the one
    // asked for; otherwise it could be restarted every turn.
    if (m_AnimationState != ResolveAnimation(kHandOverRice)) {
        FacePosition(pHut->m_Position.x, pHut->m_Position.y, 0);
        PlayAnimation(kHandOverRice, -1, 0);
    }
    if (!HasCompletedCycle(*this)) return;
    HandLoadsTo(pOwner, 1);
    ReleaseEntrance();
    const UnitOrder* pBelow = GetOrderBelowCurrent();
    // Directly above an idle order the harvest repeats from kGo. Above any other order, or none,
    // it pops so that what lies below can go on.
    if (!pBelow || pBelow->m_Type != UnitOrders_Idle) return PopOrder();
    pOrder->m_Type = UnitOrders_HarvestRice;
    pOrder->m_Params[kStateParam] = kGo;
    // A computer player's peasant picks a new target near the hut; another's goes back to its old
    // one, which kGo checks again.
    if (IsComputerOwned(*this))
        if (Object* pNext = gPeasantManager.FindHarvestTarget(m_Player, pHut->m_Position.x,
                                                              pHut->m_Position.y, GetSightRange(),
                                                              GetPathingCategory()))
            pOrder->m_Params[kTargetParam] = int32_t(uint32_t(pNext->GetHandle()));
}

// The one-shot ending of an interrupted harvest: the animation plays out, then the order pops.
void Unit::StopHarvest(UnitOrder* pOrder) {
    using namespace unit_rice;
    if (Object* pTarget = LiveObject(pOrder->m_Params[kTargetParam]))
        if (IsClaimedBy(*pTarget, *this)) LetGo(*this);
    // The interruption may come on the way to the hut, when an entrance is already reserved.
    ReleaseEntrance();
    switch (m_AnimationState) {
    case kStartHarvest:
        if (HasCompletedCycle(*this)) PlayAnimation(kEndHarvest, -1, 0);
        return;
    case kHarvesting:
        // Unlike the normal ending in HarvestField, this does not wait for the harvesting cycle to
        // complete.
        PlayAnimation(kEndHarvest, -1, 0);
        return;
    case kEndHarvest:
        if (HasCompletedCycle(*this)) {
            if (m_CarriedRice) PlayAnimation(kTakeUpRice, -1, 0);
            else PopOrder();
        }
        return;
    case kHandOverRice:
    case kTakeUpRice:
        if (HasCompletedCycle(*this)) PopOrder();
        return;
    default:
        PopOrder();
        return;
    }
}

void Unit::UpdatePickUpLoad(uint32_t) {
    using namespace unit_rice;
    if (!IsPeasant()) {
        ClearOrders();
        return;
    }
    if (IsDeadOrDying()) return;
    m_MoveFlag = 0;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    Object* pLoad = LiveObject(pOrder->m_Params[kTargetParam]);
    switch (pOrder->m_Params[kSubStateParam]) {
    case kLoadWalk:
        // Advanced before the walk is pushed, so the order takes the load when the move pops.
        pOrder->m_Params[kSubStateParam] = kLoadTake;
        if (pLoad) {
            // A peasant carries one kind of load: the other kind is dropped on setting out, not on
            // arrival.
            if (pLoad->IsRiceLoad()) DropWater();
            else if (pLoad->IsWaterLoad()) DropRice();
            if (CanReach(*this, pLoad->m_Position)) {
                UseSlot(kLoadGoneSlot, LoadGoneTest);
                PushMoveQuiet(pLoad->m_Position.x, pLoad->m_Position.y, pOrder->m_Commanded,
                              pOrder->m_CommandValue, kWalkMode, GetRadius(), kLoadGoneSlot + 1,
                              int32_t(uint32_t(pLoad->GetHandle())));
                return;
            }
        }
        return PopOrder();
    case kLoadTake:
        return TakeLoad(pOrder, pLoad);
    default:
        return;
    }
}

// A load larger than the room left gives what fits and keeps the rest (less than a unit left is
// lost); a load nobody had room for stays. Either way it is no longer claimed.
void Unit::TakeLoad(UnitOrder* pOrder, WorldObject* pLoadObject) {
    using namespace unit_rice;
    Object* pLoad = static_cast<Object*>(pLoadObject);
    if (!pLoad || !CanReach(*this, pLoad->m_Position)) return PopOrder();
    const int rice = pLoad->IsRiceLoad();
    if (!rice && !pLoad->IsWaterLoad()) return PopOrder();
    // From 16.16 to thousandths: 3.5 units are 229376 and become 3500. The 64-bit product is
    // needed from about 65.5 units on.
    const uint32_t amount = uint32_t((uint64_t(uint32_t(pLoad->GetAmount())) * 1000u) >> 16);
    uint32_t rest = amount;
    Unit* pHorse = PackHorseOf(*this);
    // One visit fills one carrier. What does not fit the peasant stays in the load and is not
    // passed on to the horse, which is used only when the peasant is already full.
    if (!(rice ? IsRiceFull() : IsWaterFull())) rest = TakeInto(*this, rest, rice);
    else if (pHorse && !(rice ? pHorse->IsRiceFull() : pHorse->IsWaterFull()))
        rest = TakeInto(*pHorse, rest, rice);
    // Claim and held handle are cleared before the load may be destroyed below, so the unit does
    // not keep a handle to a removed object.
    if (IsClaimedBy(*pLoad, *this)) pLoad->Claim(0, kNoClaimer);
    if (m_HeldObject == uint32_t(pLoad->GetHandle())) ClearHeldObject();
    if (rest != amount) {
        if (rest < 1000u) {
            NoteEconomyFlow(m_Player, rice, EconomyFlow::kLoadLeftLost, rest);
            pLoad->SetAmount(0);
            gObjectManager.DestroyObject(pLoad);
        } else {
            // Converting back rounds down: a rest of 1234 becomes 80871, which reads as 1233, and
            // the missing thousandth is entered in the ledger as rounding.
            pLoad->SetAmount(int32_t((uint64_t(rest) << 16) / 1000u));
            const uint32_t kept = uint32_t((uint64_t(uint32_t(pLoad->GetAmount())) * 1000u) >> 16);
            NoteEconomyFlow(m_Player, rice, EconomyFlow::kLoadRounding, rest - kept);
        }
    }
    if (rice) {
        // A pick-up pushed by a harvest returns to it. One given on its own turns into a harvest
        // order through ReturnRice or FindNextRiceField.
        if (HasOrderType(UnitOrders_HarvestRice, 0)) return PopOrder();
        if (IsPartyRiceFull()) return ReturnRice(pOrder);
        return FindNextRiceField(pOrder);
    }
    if (HasOrderType(UnitOrders_PeasantAI_GatherWater, 0) ||
        HasOrderType(UnitOrders_PeasantAI_WaterRice, 0))
        return PopOrder();
    if (IsPartyWaterFull()) return ReturnWater(pOrder);
    FindWaterSource(pOrder);
}

void Unit::UpdateStoreRice(uint32_t) {
    UpdateStore(1);
}

void Unit::UpdateStoreWater(uint32_t) {
    UpdateStore(0);
}

// Serves both kinds of load. The carried amount is checked every turn, so the order ends as soon
// as there is nothing left to store.
void Unit::UpdateStore(int rice) {
    using namespace unit_rice;
    if (!IsPeasant() || (rice ? m_CarriedRice : m_CarriedWater) == 0) return PopOrder();
    if (IsDeadOrDying()) return;
    m_MoveFlag = 0;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    const int32_t walk = rice ? kStoreRiceWalk : kStoreWaterWalk;
    const int32_t handOver = rice ? kStoreRiceHandOver : kStoreWaterHandOver;
    const int32_t sub = pOrder->m_Params[kSubStateParam];
    Building* pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(pOrder->m_Params[kTargetParam]), 0);
    if (sub == walk) return StoreWalk(pOrder, rice);
    if (sub != handOver) return;
    Player* pOwner = pBuilding ? gPlayerManager.GetPlayer(pBuilding->GetOwner()) : nullptr;
    if (pOwner && (rice ? pOwner->IsRiceStorageFull() : pOwner->IsWaterStorageFull()))
        return GoIdle(*this);
    if (pBuilding && !pBuilding->IsDestroyed()) {
        const int32_t animation = rice ? kHandOverRice : kHandOverWater;
        if (m_AnimationState != ResolveAnimation(animation)) PlayAnimation(animation, -1, 0);
        if (!HasCompletedCycle(*this)) return;
        HandLoadsTo(pOwner, rice);
        // The hut's handle and the command flag are copied before the pop, because pOrder no
        // longer stands for this order afterwards.
        const uint32_t home = uint32_t(pBuilding->GetHandle());
        const int32_t commanded = pOrder->m_Commanded;
        PopOrder();
        // Work is resumed only if the peasant would otherwise stand idle; a waiting order takes
        // precedence.
        if (GetCurrentOrderType() != UnitOrders_Idle) return;
        UnitOrder next{};
        next.m_Mode = GetOrderMode();
        next.m_Commanded = commanded;
        next.m_Params[kHomeParam] = int32_t(home);
        if (rice) {
            Object* pField = gPeasantManager.FindRipeRiceField(m_Player, m_Position.x, m_Position.y,
                                                               GetSightRange(), GetPathingCategory());
            // Without a ripe field in sight the peasant stays idle rather than receiving a harvest
            // order with no target.
            if (!pField) return;
            next.m_Type = UnitOrders_HarvestRice;
            next.m_Params[kTargetParam] = int32_t(uint32_t(pField->GetHandle()));
            next.m_Params[kStateParam] = kGo;
            SetOrder(&next);
        } else {
            next.m_Type = UnitOrders_PeasantAI_GatherWater;
            next.m_Params[kTargetParam] = int32_t(kNoHandle);
            next.m_Params[kStateParam] = 5;
            PushOrder(&next, 0);
        }
        return;
    }
    // The building was lost on the way, so the load is redirected to the nearest hut of the unit's
    // own player.
    Building* pHut = gPeasantManager.FindNearestPeasantHut(m_Player, m_Position.x, m_Position.y,
                                                           GetPathingCategory());
    if (!pHut) return GoIdle(*this);
    pOrder->m_Params[kTargetParam] = int32_t(uint32_t(pHut->GetHandle()));
    pOrder->m_Params[kSubStateParam] = handOver;
    StoreWalk(pOrder, rice);
}

// Reach is tested against the building's centre, but the walk ends at the nearest point of its
// footprint. If it cannot be reached the sub-state stays unchanged, so an order still in its walk
// step tries again next turn.
void Unit::StoreWalk(UnitOrder* pOrder, int rice) {
    using namespace unit_rice;
    Building* pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(pOrder->m_Params[kTargetParam]), 0);
    if (!pBuilding) return PopOrder();
    K_Vector3 nearest = pBuilding->m_Position;
    pBuilding->DistanceToFootprint(m_Position, nearest);
    if (!CanReach(*this, pBuilding->m_Position)) return;
    pOrder->m_Params[kSubStateParam] = rice ? kStoreRiceHandOver : kStoreWaterHandOver;
    PushMoveQuiet(nearest.x, nearest.y, pOrder->m_Commanded, 0, kWalkMode, GetRadius());
}
