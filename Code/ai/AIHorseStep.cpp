// A computer player's horses: a tame horse by its town is fetched into a stable (one is planned
// when there is none), one peasant at a time, until the stable is full.
#include "ai/AI.h"
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/SectorMap.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kHorseJob = 3;
constexpr float kTownHorseReach = 50.0f;
constexpr float kTameHorseReach = 100.0f, kWildHorseReach = 150.0f;
constexpr int32_t kApproachState = 12;

int32_t StableTypeOf(int32_t clan) {
    switch (clan) {
    case 0: return 10;
    case 2: return 49;
    case 3: return 35;
    case 5: return 68;
    default: return -1;
    }
}

// A unit of the player with an order to mount or fetch this horse, current or queued.
int IsHorseSpoken(int32_t player, const Unit& horse) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        if (p->IsDeadOrDying()) continue;
        for (uint32_t i = 0; i < p->GetOrderCount(); ++i) {
            const UnitOrder* o = p->GetOrderByIndex(i);
            if (o && (o->m_Type == UnitOrders_Mount || o->m_Type == UnitOrders_LeadHorse) &&
                uint32_t(o->m_Params[0]) == horse.GetHandle())
                return 1;
        }
    }
    return 0;
}

} // namespace

void AI::HorseStep() {
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return;
    const K_Vector3& start = pSelf->GetStartPosition();
    Unit* pHorse = gPeasantManager.FindNearestHorse(start.x, start.y, kTownHorseReach);
    if (!pHorse || pHorse->GetOrderCount() >= 2) {
        ++m_Counters[kCounterHorseSearches];
        return;
    }
    if (IsHorseSpoken(m_PlayerId, *pHorse)) {
        ++m_Counters[kCounterHorseSearches];
        return;
    }
    const int32_t stable = StableTypeOf(pSelf->GetClan());
    if (stable < 0) {
        ++m_Counters[kCounterHorseSearches];
        return;
    }
    if (!gBuildingManager.HasBuildingOfType(m_PlayerId, stable)) {
        if (m_pEconomy->RequestWithPrerequisites(stable, 0)) m_pEconomy->RequestBuilding(stable);
        ++m_Counters[kCounterHorseSearches];
        return;
    }
    const Building* pStable = gBuildingManager.GetNthBuildingOfType(m_PlayerId, stable, 0);
    if (!pStable || pStable->IsDestroyed() || pStable->IsStableFull() ||
        gUnitManager.CountUnitsOfJob(m_PlayerId, kHorseJob) > 0) {
        ++m_Counters[kCounterHorseSearches];
        return;
    }
    Unit* pPeasant = m_pEconomy->FindIdlePeasant(0, 0);
    if (pPeasant && m_pEconomy->SendForHorse(pPeasant))
        ++m_Counters[kCounterHorseFetches];
    else
        ++m_Counters[kCounterHorseSearches];
}

// A tame horse near the peasant first, else a wild one further out; one that cannot be reached,
// or that lies away from the base at the end of a path through threatened ground, is left.
int EconomyManager::SendForHorse(Unit* p) {
    if (!m_GatherEnabled || !p || p->GetMount() || p->m_Type == kUnitTypeCalledPeasant) return 0;
    Unit* pHorse = gPeasantManager.FindNearestHorse(p->m_Position.x, p->m_Position.y, kTameHorseReach);
    if (!pHorse) pHorse = gPeasantManager.FindNearestWildHorse(p->m_Position.x, p->m_Position.y, kWildHorseReach);
    if (!pHorse) return 0;
    if (!IsReachable(p->m_Position, pHorse->m_Position)) return 0;
    if (IsFarPathThreatened(p->m_Position, pHorse->m_Position)) return 0;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_LeadHorse;
    order.m_Mode = p->GetOrderMode();
    order.m_Params[0] = int32_t(pHorse->GetHandle());
    order.m_Params[1] = 0xFFFF;
    order.m_Params[2] = kApproachState;
    p->m_CatchesWild = pHorse->m_Type == kUnitTypeWildHorse ? 1 : 0;
    p->SetOrder(&order);
    return 1;
}
