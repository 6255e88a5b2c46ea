// The economy planner's battle-gear step: the gear requests of the pass carried out by sending
// units to the buildings that fit the gear, by the units that lend theirs (the crypt's bound
// units and the other lenders) or by asking for a lender; the crypt's bound unit most wanted; the
// special unit kinds that a unit request hands over to their own step (docking, gear switched
// on); and the docking building's fill.
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace ai_gear_requests {

// The queue that ProcessGearRequests reads, and from which it must also remove what it has carried
// out.
constexpr int kGearRequestQueue = 2;

// Gives -1 both for no gear and for an id without a record; no kind handled in this step matches
// that.
int32_t GearKindOfId(int32_t gear) {
    const Data_RiziruGear* pGear = gear == -1 ? nullptr : gDatLoader.FindRiziruGearRecord(gear);
    return pGear ? pGear->m_GearKind : -1;
}

// A unit without gear gives -1, so a search for gear -1 with anyGear off would match units that
// carry nothing.
int32_t CarriedGearId(const Unit& u) {
    return u.m_pRiziruGear ? u.m_pRiziruGear->m_GearType : -1;
}

// Stamina is kept in fixed point with 16 bits of fraction, which the shift drops: 180224 stands
// for 2.75 and gives 2.
float WholeStaminaOf(const Unit& u) {
    return float(u.m_Stamina >> 16);
}

// Accepts null, so the result of a lookup by handle or by type can be passed in directly.
int IsLiveLender(const Unit* p) {
    return p && !p->IsFree() && !p->IsDeadOrDying();
}

// The crypt's bound kind and the gear a lender carries for gear kinds 2, 3 and 4.
int BoundKindOfGear(int32_t kind, int32_t& boundKind, int32_t& lenderGear) {
    switch (kind) {
    // The numbers cross over: gear kind 3 belongs to bound kind 2 and gear kind 4 to bound kind 1.
    // The votes in ChooseBoundUnitKind use the same pairing and have to change together with this.
    // Any other kind returns 0 and leaves both outputs alone.
    case 2: boundKind = 0; lenderGear = 18; return 1;
    case 3: boundKind = 2; lenderGear = 20; return 1;
    case 4: boundKind = 1; lenderGear = 19; return 1;
    default: return 0;
    }
}

// The building for gear kinds 8 to 11 follows from the unit's type, not from the request. A type
// without one gives -1, and the request then waits.
int32_t EquipBuildingForType(int32_t u) {
    switch (u) {
    case 35: return 42;
    case 37: return 51;
    case 42: return 44;
    default: return -1;
    }
}

int IsSwitchOnGear(int32_t g) {
    return g == 30 || g == 31 || g == 32 || g == 41;
}

} // namespace ai_gear_requests

// Searches the idle army for a live unit of this player. With anyGear set, the gear argument is
// ignored and any switch-on gear will do. The unit found stays in the idle list; taking it out is
// left to the caller.
Unit* EconomyManager::FindIdleCarrier(int32_t gear, const Unit* pNear, int anyGear) const {
    using namespace ai_gear_requests;
    if (!m_pAI) return nullptr;
    Unit* pBest = nullptr;
    float best = 0.0f;
    for (uint16_t h : m_pAI->GetIdleArmy()) {
        Unit* p = GetUnitByHandle(h, 0);
        if (!IsLiveLender(p) || p->m_Player != m_PlayerId) continue;
        const int32_t carried = CarriedGearId(*p);
        if (anyGear ? !IsSwitchOnGear(carried) : carried != gear) continue;
        // Without a unit to measure from, the first match is taken; otherwise the whole list is
        // searched for the nearest.
        if (!pNear) return p;
        const float d = DistanceSquaredXY(p->m_Position, pNear->m_Position);
        if (!pBest || d < best) {
            pBest = p;
            best = d;
        }
    }
    return pBest;
}

// Returns 1 when the unit can be equipped at the building, even if the player cannot pay yet. In
// that case no order is given and the cost is added to the planned rice and water instead.
int EconomyManager::SendToEquip(Unit* pUnit, Building* pBuilding) {
    using namespace ai_gear_requests;
    if (!m_TrainEnabled || !pUnit || !pBuilding || pUnit->m_Type == kUnitTypeCalledPeasant ||
        pUnit->IsDeadOrDying())
        return 0;
    const UnitOrder* pCurrent = pUnit->GetCurrentOrder();
    // A held order is not replaced.
    if (pCurrent && pCurrent->m_Held) return 0;
    if (!IsReachable(pUnit->m_Position, pBuilding->m_Position)) return 0;
    const int32_t gear = pUnit->GetRiziruGearIdForBuilding(pBuilding->m_Type);
    const Data_RiziruGear* pGear = gear == -1 ? nullptr : gDatLoader.FindRiziruGearRecord(gear);
    if (!pGear) return 0;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (pSelf && int64_t(pSelf->GetRice()) >= pGear->m_RiceCost && int64_t(pSelf->GetWater()) >= pGear->m_WaterCost) {
        UnitOrder order{};
        order.m_Type = UnitOrders_Train;
        order.m_Mode = pUnit->GetOrderMode();
        // Marks the order as commanded, which keeps the battle-gear event rules off the unit while
        // this is its current order.
        order.m_Commanded = 1;
        order.m_Params[0] = int32_t(pBuilding->GetHandle());
        pUnit->SetOrder(&order);
    } else {
        m_PlannedRice += pGear->m_RiceCost;
        m_PlannedWater += pGear->m_WaterCost;
    }
    return 1;
}

// Lets the empty slots of the first active war party not yet launched vote for the bound kinds
// they need, scores each kind, and returns the highest. The answer is -1 when there is no
// completed crypt, no such party, or the chosen slot is already filled.
int32_t EconomyManager::ChooseBoundUnitKind() {
    using namespace ai_gear_requests;
    if (!HasCompletedCrypt() || gCrypManager.CountBoundUnits(m_PlayerId) >= 3 || !m_pAI) return -1;
    const AIWarParty* pParty = nullptr;
    for (int i = 0; i < kWarPartyCount && !pParty; ++i) {
        const AIWarParty* p = m_pAI->GetWarParty(i);
        if (p && p->IsActive() && !p->IsLaunched()) pParty = p;
    }
    if (!pParty) return -1;
    int32_t c[3] = {};
    for (int i = 0; i < kWarPartySlots; ++i) {
        const AIWarPartySlot& s = pParty->GetSlot(i);
        // A slot that already has its unit, or that wants no kind, casts no vote.
        if (s.m_Unit != 0 || s.m_UnitKind == -1) continue;
        const Data_UnitAndRiziruGear* pKind = gDatLoader.FindUnitAndRiziruGearRecord(s.m_UnitKind);
        switch (pKind ? GearKindOfId(pKind->m_RiziruGear) : -1) {
        case 2: ++c[0]; break;
        case 4: ++c[1]; break;
        case 3: ++c[2]; break;
        // Gear kind 5 can come from any of the three bound units, so it votes for all of them.
        case 5: ++c[0], ++c[1], ++c[2]; break;
        default: break;
        }
    }
    int32_t d[3];
    for (int k = 0; k < 3; ++k) {
        const float q = gCrypManager.GetBoundUnitStaminaFraction(m_PlayerId, k);
        d[k] = gCrypManager.IsBoundSlotFilled(m_PlayerId, k) || c[k] == 0 ? 0 : c[k] + 2 * int32_t(q / 30.0f);
    }
    int32_t k;
    // Ties go to the higher kind: scores of 3, 3 and 1 choose kind 1, and three equal scores
    // choose kind 2.
    if (d[0] > d[1])
        k = d[2] < d[0] ? 0 : 2;
    else
        k = d[2] < d[1] ? 1 : 2;
    // A filled slot scores 0 but can still come out first when the others are 0 too, so it has to
    // be ruled out here.
    return gCrypManager.IsBoundSlotFilled(m_PlayerId, k) ? -1 : k;
}

// The crypt answers a computer player's call for a bound unit at once, as the command's reader
// does for a player's.
void EconomyManager::CallBoundUnit(int32_t k) {
    using namespace ai_gear_requests;
    // The range test also takes in the -1 that ChooseBoundUnitKind gives for no choice, so its
    // result can be passed on unchecked.
    if (k >= 0 && k < 3 && gCrypManager.CanAffordBoundUnit(m_PlayerId, k)) gCrypManager.CreateBoundUnit(m_PlayerId, k);
}

// Prefers a usable building, then one that is almost finished. If there is neither, the building
// or what it needs first is asked for, and the answer 0 keeps the gear request in its queue.
int EconomyManager::EquipFromBuilding(Unit* pUnit, int32_t b) {
    using namespace ai_gear_requests;
    Building* pAt = FindUsableBuilding(b);
    if (!pAt) pAt = FindAlmostFinishedBuilding(b);
    if (!pAt) {
        if (RequestWithPrerequisites(b, 0)) RequestBuilding(b);
        return 0;
    }
    return SendToEquip(pUnit, pAt);
}

// The cheapest lender of gear 30, 31 or 32 by its estimated cost: unit 35, 42 or 37.
void EconomyManager::RequestSwitchLender(const K_Vector3& at) {
    using namespace ai_gear_requests;
    if (!m_pAI) return;
    int32_t sum[3];
    // These ids are in the order of units 35, 42 and 37, which the branches below rely on.
    const int32_t ids[3] = {74, 91, 79};
    for (int i = 0; i < 3; ++i) {
        int32_t cost[3];
        m_pAI->EstimateCost(ids[i], cost);
        sum[i] = cost[0] + cost[1] + cost[2];
    }
    // The first lender must be strictly cheapest. Sums of 100, 100 and 120 choose unit 42, and
    // 100, 120 and 100 choose unit 37.
    if (sum[0] < sum[1] && sum[0] < sum[2])
        RequestUnit(35, 30, 1, at);
    else if (sum[1] <= sum[0] && sum[1] < sum[2])
        RequestUnit(42, 32, 1, at);
    else
        RequestUnit(37, 31, 1, at);
}

// Returns 1 when the request is done with and may leave the queue, 0 when it has to wait, though a
// waiting request may already have asked for a building or a lender. The caller must have made
// sure that m_pAI is set, as it is used here untested.
int EconomyManager::CarryOutGearRequest(const EconomyRequest& r) {
    using namespace ai_gear_requests;
    Unit* pUnit = nullptr;
    for (uint16_t h : m_pAI->GetIdleArmy()) {
        Unit* p = GetUnitByHandle(h, 0);
        if (IsLiveLender(p) && p->m_Type == r.m_UnitType) {
            pUnit = p;
            break;
        }
    }
    if (!pUnit) return 0;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    const int32_t kind = GearKindOfId(r.m_GearId);
    // A crypt still under construction counts too, so that a second one is not planned meanwhile.
    const int crypt = HasCompletedCrypt() ||
                      gBuildingManager.HasBuildingUnderConstruction(m_PlayerId, kBuildingTypeCryp);
    auto planCrypt = [&]() {
        if (RequestWithPrerequisites(kBuildingTypeCryp, 0)) RequestBuilding(kBuildingTypeCryp);
    };
    int32_t boundKind = -1, lenderGear = -1;
    if (kind == 0 || kind == 1 || (kind >= 12 && kind <= 14) || kind == 16) return EquipFromBuilding(pUnit, r.m_BuildingType);
    if (BoundKindOfGear(kind, boundKind, lenderGear)) {
        if (!crypt) {
            planCrypt();
            return 0;
        }
        if (gCrypManager.IsBoundSlotFilled(m_PlayerId, boundKind)) {
            Unit* pLender = FindIdleCarrier(lenderGear, pUnit, 0);
            // A lender that belongs to a war party is left there. The cost depends on the type of
            // the unit that receives the gear, and whole stamina points must cover it.
            if (IsLiveLender(pLender) && pLender->m_WarParty < 0 &&
                WholeStaminaOf(*pLender) >= CrypManager::GetGearCost(pUnit->m_Type)) {
                pLender->UseRiziruGearOnUnit(pUnit);
                m_pAI->RemoveIdleUnit(pLender);
                return 1;
            }
        } else if (ChooseBoundUnitKind() == boundKind) {
            // Called just when this kind is also the one most wanted now; otherwise the request
            // waits for its turn.
            CallBoundUnit(boundKind);
        }
        return 0;
    }
    switch (kind) {
    case 5: {
        if (!crypt) {
            planCrypt();
            return 0;
        }
        Unit* pBest = nullptr;
        float best = 0.0f;
        for (int32_t type : {31, 32, 33}) {
            // Looks at the first unit of each of the three types, and skips one without the
            // stamina for this receiver.
            Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, type);
            if (!IsLiveLender(p) || WholeStaminaOf(*p) < CrypManager::GetGearCost(pUnit->m_Type)) continue;
            const float d = DistanceSquaredXY(p->m_Position, pUnit->m_Position);
            if (!pBest || d < best) {
                pBest = p;
                best = d;
            }
        }
        if (!pBest) {
            // With no lender able to pay, the most wanted bound unit is called and the request
            // waits for a later pass.
            CallBoundUnit(ChooseBoundUnitKind());
            return 0;
        }
        // The nearest lender is chosen before it is known to be idle, so a busy one makes the
        // request wait instead of passing it to one further off.
        if (!pBest->IsIdle()) return 0;
        pBest->UseRiziruGearOnUnit(pUnit);
        return 1;
    }
    case 6: {
        Unit* pPeasant = FindIdlePeasant(0, 1);
        if (!pPeasant) return 0;
        UnitOrder order{};
        order.m_Type = UnitOrders_AbsorbUnit;
        order.m_Mode = pUnit->GetOrderMode();
        order.m_Commanded = 1;
        order.m_Params[0] = int32_t(pPeasant->GetHandle());
        order.SetParamFloat(1, 0.2f);
        // Pushed onto the unit's orders, where the train and dock orders are set with SetOrder.
        // The first parameter names the peasant to absorb.
        pUnit->PushOrder(&order, 0);
        return 1;
    }
    case 7: {
        if (gUnitManager.HasUnitOfType(m_PlayerId, kUnitTypeRestorer)) {
            // The restorer must carry gear 38 and have full stamina, with the maximum shifted into
            // the same fixed point as the current value. If restorers exist but none is ready, the
            // request waits and no other lender is sought.
            for (Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, kUnitTypeRestorer); p;
                 p = p->GetNextInTypeList())
                if (p->m_Stamina >= (p->GetMaxStamina() << 16) && CarriedGearId(*p) == 38) {
                    p->UseRiziruGearOnUnit(pUnit);
                    return 1;
                }
            return 0;
        }
        // Without a restorer, an idle unit with switch-on gear is taken off the idle list and
        // switched on. The request is kept, so a later pass can look for a restorer again.
        if (Unit* pSwitch = FindIdleCarrier(-1, nullptr, 1)) {
            m_pAI->RemoveIdleUnit(pSwitch);
            pSwitch->SwitchRiziruGearOn(0);
            return 0;
        }
        if (pSelf) RequestSwitchLender(pSelf->GetStartPosition());
        return 0;
    }
    case 8:
    case 9:
    case 10:
    case 11: {
        const int32_t b = EquipBuildingForType(pUnit->m_Type);
        return b == -1 ? 0 : EquipFromBuilding(pUnit, b);
    }
    case 15: {
        Unit* pLender = FindIdleCarrier(74, pUnit, 0);
        if (!pLender) {
            // The lender is asked for at the receiver's own position, and the request stays queued
            // until one is idle.
            RequestUnit(47, 74, 1, pUnit->m_Position);
            return 0;
        }
        m_pAI->RemoveIdleUnit(pLender);
        pLender->UseRiziruGearOnUnit(pUnit);
        return 1;
    }
    default: return 0;
    }
}

void EconomyManager::ProcessGearRequests() {
    using namespace ai_gear_requests;
    if (!m_pAI) return;
    // Has to come first, because the requests below pick both their receivers and their lenders
    // from the idle army.
    m_pAI->CollectIdleUnits();
    // The queue is copied into a local array, so removing requests inside the loop does not
    // disturb the walk.
    int32_t nodes[kEconomyRequestNodes];
    const int n = GetQueue(kGearRequestQueue, nodes, kEconomyRequestNodes);
    if (n == 0) return;
    const int32_t f = m_RequestPool[nodes[0]].m_Value;
    for (int i = 0; i < n; ++i) {
        // Taken by value, because carrying out a request can add new ones to the planner while
        // this one is still being read.
        const EconomyRequest r = m_RequestPool[nodes[i]];
        // Requests far from the first one's value are left for another pass: if the first has 20,
        // one with 29 is tried and one with 30 is not.
        if (r.m_Value >= f + 10) continue;
        if (CarryOutGearRequest(r)) RemoveRequest(nodes[i], kGearRequestQueue);
    }
}

// The docking building's fill: nothing while it is full or will be with the units on their way;
// else an idle unit of the kind docks there, or one is asked for.
void EconomyManager::FillDock(Building& dock, int32_t idleKind, int32_t fallbackType) {
    using namespace ai_gear_requests;
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(dock.m_Type);
    // Without a building record the capacity is 0, and the test below then ends the fill at once.
    const int32_t capacity = pRow ? pRow->m_DockingCapacity : 0;
    const int32_t docked = gDockingManager.CountDockedAt(dock.GetHandle());
    if (docked >= capacity) return;
    int32_t coming = 0;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(m_PlayerId, cursor); u; u = gUnitManager.GetNextPlayerUnit(m_PlayerId, cursor)) {
        if (u->IsFree()) continue;
        const UnitOrder* o = u->GetCurrentOrder();
        // Counts a unit just when docking here is its current order; the comparison adds 1 or 0.
        coming += o && o->m_Type == UnitOrders_EnterToDock && uint32_t(o->m_Params[0]) == uint32_t(dock.GetHandle());
    }
    // Sends at most one unit a call. With room for four, two docked and one coming, one more is
    // sent; the next call then finds four and stops.
    if (coming + docked >= capacity) return;
    if (Unit* pUnit = m_pAI ? m_pAI->FindIdleUnitForGear(idleKind) : nullptr) {
        UnitOrder order{};
        order.m_Type = UnitOrders_EnterToDock;
        order.m_Mode = pUnit->GetOrderMode();
        order.m_Commanded = 1;
        order.m_Params[0] = int32_t(dock.GetHandle());
        pUnit->SetOrder(&order);
        return;
    }
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (pSelf) RequestUnit(fallbackType, -1, 1, pSelf->GetStartPosition());
}

// Returns 1 when the id belongs to a special kind, even if nothing could be done this time, and 0
// when the caller should treat it as an ordinary request.
int EconomyManager::HandleSpecialRequest(int32_t id) {
    using namespace ai_gear_requests;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    // While one special request is being handled a nested call gets 0, so a unit request made from
    // inside cannot start this step again.
    if (!pSelf || !m_pAI || m_InSpecialRequest) return 0;
    struct Inside {
        int32_t& m_Flag;
        explicit Inside(int32_t& flag) : m_Flag(flag) { m_Flag = 1; }
        // The destructor clears the flag on each way out, so a new return added below needs no
        // cleanup of its own.
        ~Inside() { m_Flag = 0; }
    } inside(m_InSpecialRequest);
    const K_Vector3 start = pSelf->GetStartPosition();
    auto dockStep = [&](int32_t b, int32_t idleKind, int32_t fallbackType, int holdingStops) {
        // Works with the first building of the type alone; further ones are not filled.
        Building* pDock = gBuildingManager.HasBuildingOfType(m_PlayerId, b)
                              ? gBuildingManager.GetNthBuildingOfType(m_PlayerId, b, 0)
                              : nullptr;
        if (!pDock) {
            // This also runs while holdingStops is set, since that flag matters just for a dock
            // that already exists.
            if (RequestWithPrerequisites(b, 0)) RequestBuilding(b);
        } else if (!(holdingStops && pDock->IsHoldingDockedUnits())) {
            FillDock(*pDock, idleKind, fallbackType);
        }
        return 1;
    };
    if (id >= 50 && id <= 52) return dockStep(31, 58, 26, 0);
    if (id == 83) return dockStep(52, 95, 43, 1);
    if (id >= 93 && id <= 96) {
        // An idle carrier of any switch-on gear is preferred, and a new lender is asked for just
        // when there is none.
        if (Unit* pSwitch = FindIdleCarrier(-1, nullptr, 1))
            pSwitch->SwitchRiziruGearOn(0);
        else
            RequestSwitchLender(start);
        return 1;
    }
    if (id == 125 || id == 126) {
        if (Unit* pUnit = m_pAI->FindIdleUnitForGear(100))
            pUnit->SwitchRiziruGearOn(0);
        else
            RequestUnit(45, 72, 1, start);
        return 1;
    }
    return 0;
}
