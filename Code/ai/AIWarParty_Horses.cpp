// Horses for a war party: the wishes of members and requests that want to ride (a horse from the
// clan's stable, or a stable planned when horses roam near home), and the search that puts a
// launched party's members, or the home party's fighters, on a tame horse near the leader.
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"

#include <cstring>
#include <vector>

namespace {

using namespace warparty_internal;

// The ways out of the mount search, counted in m_HorseSearchCounts.
enum HorseSearchCount {
    // The values index m_HorseSearchCounts, so their order fixes which counter is raised.
    // IsHorseClaimed also returns two of them, and its 0 for an unclaimed horse works because
    // neither of those two is the first value.
    kSearchDone,
    kNothingFound,
    // Also counted for a living horse with more than one order queued.
    kHorseDead,
    kHorseUsable,
    kClaimedByMount,
    kNotClaimed,
    kClaimedByLead,
    kUnclaimed,
    kWinnerFound,
    kNoWinner,
    kWinnerDead,
    kWinnerAlive,
    kWinnerEngaging,
    kWinnerFree,
    kWinnerMounting,
    kOrderGiven,
};

// This range is measured from the party leader, while the next two are measured from the centre of
// the home sector.
constexpr float kMountSearchRange = 30.0f;
constexpr float kTameHorseRange = 100.0f;
constexpr float kWildHorseRange = 150.0f;

// A clan without a stable type gets -1, on which SeeToHorseWish gives the wish up.
int32_t StableTypeOf(int32_t clan) {
    switch (clan) {
    case 0: return 10;
    case 2: return 49;
    case 3: return 35;
    case 5: return 68;
    default: return -1;
    }
}

// The order is zeroed first, so parameters the caller leaves alone are 0. The target handle goes
// into parameter 0, where HasOrderOn looks for it.
UnitOrder MakePartyOrder(int32_t type, uint32_t target) {
    UnitOrder order;
    std::memset(&order, 0, sizeof(order));
    order.m_Type = type;
    order.m_Mode = kOrderModeNormal;
    order.m_Commanded = 1;
    order.m_CommandValue = 1;
    order.m_Params[0] = int32_t(target);
    return order;
}

// Some queued order of the type aimed at the handle.
int HasOrderOn(const Unit* u, int32_t type, uint32_t handle) {
    // The whole queue is searched, so an order still waiting behind others counts as well.
    for (uint32_t i = 0; i < u->GetOrderCount(); ++i) {
        const UnitOrder* o = u->GetOrderByIndex(i);
        if (o && o->m_Type == type && uint32_t(o->m_Params[0]) == handle) return 1;
    }
    return 0;
}

// A unit of the player already on its way to mount the horse, or, not mounting anything, leading it.
int IsHorseClaimed(int32_t player, uint32_t horse) {
    // A unit with a mount order is judged by its mount orders alone, even if it also has an order
    // to lead this horse. The first unit found with a claim decides the answer.
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        if (u->IsFree()) continue;
        if (u->HasOrderType(UnitOrders_Mount, 0)) {
            if (HasOrderOn(u, UnitOrders_Mount, horse)) return kClaimedByMount;
        } else if (HasOrderOn(u, UnitOrders_LeadHorse, horse)) {
            return kClaimedByLead;
        }
    }
    return 0;
}

} // namespace

// FillRequests calls this with the slot's member, or with null for a request nobody fills yet,
// when the clan comes from the player instead. It ends by clearing the wish, by sending the member
// to a stable, or by leaving the wish standing for a later update. A standing wish holds back the
// launch through FillRequests, so a hopeless one has to be cleared.
void AIWarParty::SeeToHorseWish(int slot, Unit* pMember) {
    AIWarPartySlot& s = m_Slots[slot];
    int32_t clan = -1;
    if (pMember) {
        const Data_Units* pRow = gDatLoader.FindUnitsRecord(pMember->m_Type);
        clan = pRow ? pRow->m_Clan : -1;
        // Clan 5's riders are the types whose mount is the tame horse.
        if (clan == 5 && (!pRow || pRow->m_RideableHorseType != kUnitTypeHorse)) {
            s.m_WantsHorse = 0;
            return;
        }
    } else if (const Player* pPlayer = gPlayerManager.GetPlayer(m_Player)) {
        clan = pPlayer->GetClan();
    }
    const int32_t stableType = StableTypeOf(clan);
    EconomyManager* pEconomy = m_pAI ? m_pAI->GetEconomy() : nullptr;
    const AISectorInfo* pHome = m_pAI ? m_pAI->GetSector(m_pAI->GetHomeSector()) : nullptr;
    // Without a stable type or a home sector no horse can be arranged, and the wish would keep the
    // party waiting.
    if (stableType < 0 || !pHome) {
        s.m_WantsHorse = 0;
        return;
    }
    const K_Vector3 home = pHome->m_Centre;
    if (gBuildingManager.HasBuildingOfType(m_Player, stableType)) {
        Building* pStable = gBuildingManager.GetFirstBuildingOfType(m_Player, stableType);
        if (pStable->IsStableEmpty()) {
            // A member already on its way to a horse or into the stable keeps its wish although
            // the stable now reads as empty.
            if (pMember && (pMember->GetCurrentOrderType() == UnitOrders_Mount ||
                            pMember->GetCurrentOrderType() == UnitOrders_EnterStable))
                return;
            // Nobody on the economy side fetches horses into a stable: the wish lapses as when
            // no peasant could be sent.
            s.m_WantsHorse = 0;
            return;
        }
        // An open request has nobody to send, so its wish waits until a unit fills the slot.
        if (!pMember) return;
        // The enter order is pushed behind a move, so it may be second in the queue while the
        // member walks. Looking at both places keeps a later update from giving the pair again.
        const UnitOrder* pNext = pMember->GetOrderByIndex(1);
        if (pMember->GetCurrentOrderType() == UnitOrders_EnterStable ||
            (pNext && pNext->m_Type == UnitOrders_EnterStable))
            return;
        pMember->OrderMove(home.x, home.y, 1, 1, 1, pMember->GetRadius());
        UnitOrder enter = MakePartyOrder(UnitOrders_EnterStable, uint32_t(pStable->GetHandle()));
        enter.m_Params[1] = 32;
        pMember->PushOrder(&enter, 0);
        return;
    }
    // With no stable yet, one is worth planning if a tame horse is within 100 of home or, failing
    // that, a wild one within 150. With neither, the wish is dropped.
    Unit* pHorse = gPeasantManager.FindNearestHorse(home.x, home.y, kTameHorseRange);
    if (!pHorse) pHorse = gPeasantManager.FindNearestWildHorse(home.x, home.y, kWildHorseRange);
    if (!pHorse) {
        s.m_WantsHorse = 0;
        return;
    }
    // The wish stays set after this, so the request is repeated on later updates until a stable
    // stands.
    if (pEconomy && pEconomy->RequestWithPrerequisites(stableType, 0))
        pEconomy->RequestBuilding(stableType);
}

// Looks at a single horse, the nearest to the leader, and gives at most one mount order per call.
// If that horse or the chosen rider turns out unsuitable, the call ends without trying another. A
// counter is raised at the stages passed, so the counts show where searches stop.
void AIWarParty::MountHorses() {
    ++m_HorseSearchCounts[kSearchDone];
    Unit* pLeader = GetLeader();
    Unit* pHorse = pLeader ? gPeasantManager.FindNearestHorse(pLeader->m_Position.x, pLeader->m_Position.y,
                                                             kMountSearchRange)
                           : nullptr;
    if (!pHorse) {
        ++m_HorseSearchCounts[kNothingFound];
        return;
    }
    if (pHorse->IsDeadOrDying() || pHorse->GetOrderCount() > 1) {
        ++m_HorseSearchCounts[kHorseDead];
        return;
    }
    ++m_HorseSearchCounts[kHorseUsable];
    const uint32_t horse = uint32_t(pHorse->GetHandle());
    const int claimed = IsHorseClaimed(m_Player, horse);
    if (claimed == kClaimedByMount) {
        ++m_HorseSearchCounts[kClaimedByMount];
        return;
    }
    // This means not claimed by a mounting unit; a horse being led raises this counter and
    // kClaimedByLead too.
    ++m_HorseSearchCounts[kNotClaimed];
    if (claimed == kClaimedByLead) {
        ++m_HorseSearchCounts[kClaimedByLead];
        return;
    }
    ++m_HorseSearchCounts[kUnclaimed];
    std::vector<Unit*> candidates;
    // The home party draws its riders from the owner's free fighters instead of its slots. Either
    // source can yield null entries, which IsLive removes below.
    if (m_Index == kHomePartyIndex) {
        for (uint16_t h : m_pAI->GetFreeFighters()) candidates.push_back(GetUnitByHandle(h, 0));
    } else {
        for (int i = 0; i < kWarPartySlots; ++i) candidates.push_back(GetSlotUnit(i));
    }
    Unit* pWinner = nullptr;
    float best = 0.0f;
    for (Unit* u : candidates) {
        if (!IsLive(u) || !u->CanMountHorse(pHorse) || u->IsPeasant() || u->GetMount() ||
            u->m_Engaged || u->m_EngagePoint)
            continue;
        const float d = PartyDistanceSquared(u->m_Position, pHorse->m_Position);
        // Squared distances suffice for comparing. On a tie the earlier candidate stays: with 25,
        // 16 and 16 the second one wins. The value in best means nothing until pWinner is set.
        if (!pWinner || d < best) {
            pWinner = u;
            best = d;
        }
    }
    if (!pWinner) {
        ++m_HorseSearchCounts[kNoWinner];
        return;
    }
    ++m_HorseSearchCounts[kWinnerFound];
    if (pWinner->IsDeadOrDying()) {
        ++m_HorseSearchCounts[kWinnerDead];
        return;
    }
    ++m_HorseSearchCounts[kWinnerAlive];
    // Combat state is tested after the choice, so a nearest rider in combat ends the search
    // instead of passing the horse to the next nearest.
    if (pWinner->m_CombatState) {
        ++m_HorseSearchCounts[kWinnerEngaging];
        return;
    }
    ++m_HorseSearchCounts[kWinnerFree];
    // A mount order for this same horse would already have been caught by IsHorseClaimed, so this
    // one concerns another horse.
    if (pWinner->HasOrderType(UnitOrders_Mount, 0)) {
        ++m_HorseSearchCounts[kWinnerMounting];
        return;
    }
    // The horse's handle in parameter 0 is what lets IsHorseClaimed see this claim on the next
    // search.
    UnitOrder mount = MakePartyOrder(UnitOrders_Mount, horse);
    pWinner->PushOrder(&mount, 0);
    ++m_HorseSearchCounts[kOrderGiven];
}
