// The economy planner's training side: a wish for a unit type becomes training requests at the
// buildings that make it and building requests for whatever is missing on the way, and the pass
// sends idle units of the planned input types into those buildings.
#include "ai/AI.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kTrainingQueue = 1, kGearQueue = 2;
constexpr int kMaxRequestDepth = 16;
constexpr int32_t kUnitTypeEnd = 155, kBuildingTypeEnd = 111;

int IsUnitTypeId(int32_t u) {
    return u >= 0 && u < kUnitTypeEnd;
}
int IsBuildingTypeId(int32_t b) {
    return b >= 0 && b < kBuildingTypeEnd;
}
int IsPeasantUnitType(int32_t u) {
    return u == 5 || u == 24 || u == 40 || u == 51;
}
int IsHeroUnitType(int32_t u) {
    return (u >= 85 && u <= 115) || (u >= 136 && u <= 154);
}
int IsHutBuildingType(int32_t b) {
    return b == 6 || b == 32 || b == 46 || b == 59;
}
// Units 66 and 68 come from the clan's keep.
int32_t KeepTypeOfClan(int32_t clan) {
    return clan == 0 ? 5 : clan == 2 ? 45 : clan == 3 ? 29 : clan == 5 ? 58 : -1;
}

// A pair of b that makes u out of nothing: its entering type is -1.
int IsTrainedFromNothing(int32_t u, int32_t b) {
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b);
    if (!pRow) return 0;
    for (const Data_Buildings::TrainingPair& pair : pRow->m_Training)
        if (pair.m_UnitOut == u && pair.m_UnitIn == -1) return 1;
    return 0;
}

// The entering types of b's pairs that make u, in pair order, each once.
int TrainingInputs(int32_t u, int32_t b, int32_t (&out)[6]) {
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b);
    int n = 0;
    if (!pRow) return 0;
    for (const Data_Buildings::TrainingPair& pair : pRow->m_Training) {
        if (pair.m_UnitOut != u || !IsUnitTypeId(pair.m_UnitIn)) continue;
        int seen = 0;
        for (int i = 0; i < n; ++i) seen |= out[i] == pair.m_UnitIn;
        if (!seen) out[n++] = pair.m_UnitIn;
    }
    return n;
}

float DistanceSquaredXY(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

int32_t AIPlainKindOf(int32_t unitType) {
    const Data_UnitToUnitAndRiziruGear* pRow = gDatLoader.FindUnitToUnitAndRiziruGearRecord(unitType);
    return pRow ? pRow->m_Open2 : -1;
}

// ---- Training and gear requests (queues 1 and 2) ----

int EconomyManager::FindTrainingRequest(int kind, int32_t u, int32_t g, int32_t b) const {
    for (int at = m_QueueHead[kind]; at >= 0; at = m_RequestPool[at].m_Next) {
        const EconomyRequest& r = m_RequestPool[at];
        if (r.m_UnitType == u && r.m_BuildingType == b && (kind != kGearQueue || r.m_GearId == g)) return at;
    }
    return -1;
}

// A request already there with a value not above v stands; a higher one is replaced.
int EconomyManager::AddTrainingRequest(int kind, int32_t u, int32_t g, int32_t b, int32_t v) {
    if (u == -1) return 0;
    const int existing = FindTrainingRequest(kind, u, g, b);
    if (existing >= 0) {
        if (m_RequestPool[existing].m_Value <= v) return 1;
        RemoveRequest(existing, kind);
        m_RequestPool[existing].m_Value = v;
        InsertByValue(kind, existing);
        return 1;
    }
    const int node = TakeRequestNode();
    if (node < 0) return 0;
    EconomyRequest& r = m_RequestPool[node];
    r.m_Kind = kind;
    r.m_Value = v;
    r.m_UnitType = u;
    r.m_GearId = g;
    r.m_BuildingType = b;
    InsertByValue(kind, node);
    return 1;
}

int EconomyManager::RequestTraining(int32_t u, int32_t b, int32_t v) {
    return AddTrainingRequest(kTrainingQueue, u, -1, b, v);
}

int EconomyManager::RequestGear(int32_t u, int32_t g, int32_t b, int32_t v) {
    return AddTrainingRequest(kGearQueue, u, g, b, v);
}

// ---- The prerequisite planner ----

int EconomyManager::CanAffordUnit(int32_t u) {
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf || !gDatLoader.FindUnitsRecord(u)) return 0;
    return int64_t(pSelf->GetRice()) >= gUnitManager.GetRiceCost(m_PlayerId, u, -1) &&
           int64_t(pSelf->GetWater()) >= gUnitManager.GetWaterCost(m_PlayerId, u, -1);
}

// Two pairs with the same input and output would send a walk by `prevInput` round for ever:
// the walk goes on from the first pair that matches both, so it always moves forward.
int32_t EconomyManager::GetTrainingInput(int32_t out, int32_t b, int32_t prev) const {
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b);
    if (!pRow) return -1;
    int from = 0;
    if (prev != -1) {
        from = 6;
        for (int i = 0; i < 6; ++i)
            if (pRow->m_Training[i].m_UnitIn == prev && pRow->m_Training[i].m_UnitOut == out) {
                from = i + 1;
                break;
            }
    }
    for (int i = from; i < 6; ++i)
        if (pRow->m_Training[i].m_UnitOut == out) return pRow->m_Training[i].m_UnitIn;
    return -1;
}

// A type already being requested further up the walk (a cycle in the training data) answers 0
// without recursing again; acyclic data gets the same answers as without the guard.
int EconomyManager::RequestUnitType(int32_t u, int depth) {
    if (!IsUnitTypeId(u) || m_RequestedUnitTypes.Test(uint32_t(u))) return 0;
    if (m_UnitTypesOnPath.Test(uint32_t(u)) || depth > kMaxRequestDepth) return 0;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(u);
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pRow || !pSelf) return 0;
    int32_t at[3] = {pRow->m_ProducerBuilding[0], pRow->m_ProducerBuilding[1], pRow->m_ProducerBuilding[2]};
    if (u == 66 || u == 68) at[0] = KeepTypeOfClan(pSelf->GetClan());
    m_UnitTypesOnPath.Set(uint32_t(u));
    int result = 0;
    for (int32_t b : at) result |= RequestUnitAt(u, b, depth);
    m_UnitTypesOnPath.Clear(uint32_t(u));
    if (!result) m_RequestedUnitTypes.Set(uint32_t(u));
    return result;
}

// Building b is missing: b itself when it may be built now, else what it waits for. A hut is
// asked for only while the player owns no completed hut.
void EconomyManager::RequestMissingBuilding(int32_t b, int depth) {
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return;
    const int ownsHut = gBuildingManager.HasBuildingOfType(m_PlayerId, AIHutType(pSelf->GetClan()));
    if (CanBuild(b)) {
        if (!IsHutBuildingType(b) || !ownsHut) RequestBuilding(b);
        return;
    }
    const Data_BuildingTechTree* pTree = gDatLoader.FindBuildingTechTreeRecord(b);
    if (!pTree) return;
    for (int32_t p : pTree->m_Prerequisite) {
        if (p == -1 || p == b || (IsHutBuildingType(p) && ownsHut)) continue;
        if (RequestWithPrerequisites(p, depth)) RequestBuilding(p);
    }
}

int EconomyManager::IsInputAtHand(int32_t i) {
    if (IsPeasantUnitType(i)) return gUnitManager.CountUnitsOfType(m_PlayerId, i) > 0;
    const int32_t kind = AIPlainKindOf(i);
    return kind != -1 && m_pAI && m_pAI->FindIdleUnitForGear(kind) != nullptr;
}

int EconomyManager::RequestUnitAt(int32_t u, int32_t b, int depth) {
    if (!IsBuildingTypeId(b) || !gDatLoader.FindBuildingsRecord(b)) return 0;
    const int owned = gBuildingManager.HasBuildingOfType(m_PlayerId, b);
    if (!owned && !gBuildingManager.HasBuildingUnderConstruction(m_PlayerId, b)) RequestMissingBuilding(b, depth);
    int32_t inputs[6];
    const int n = TrainingInputs(u, b, inputs);
    for (int k = 0; k < n; ++k) RequestUnitType(inputs[k], depth + 1);
    if (!owned) return 0;
    if (GetTrainingInput(u, b, -1) == -1) {
        if (IsTrainedFromNothing(u, b) || u == 66 || u == 68) RequestTraining(u, b, depth);
        return 0;
    }
    for (int k = 0; k < n; ++k) {
        if (IsInputAtHand(inputs[k])) {
            RequestTraining(inputs[k], b, depth);
            return 1;
        }
        RequestUnitType(inputs[k], depth + 1);
    }
    return 0;
}

int EconomyManager::RequestUnit(int32_t u, int32_t g, int32_t count, const K_Vector3&) {
    AdjustRequest(u, g);
    const Data_Units* pUnit = gDatLoader.FindUnitsRecord(u);
    const Data_UnitToUnitAndRiziruGear* pKinds = gDatLoader.FindUnitToUnitAndRiziruGearRecord(u);
    if (!IsUnitTypeId(u) || !pUnit || !pKinds) return 0;
    int32_t kind = -1;
    if (g == -1) {
        kind = pKinds->m_Open2;
    } else {
        const int32_t variants[3] = {pKinds->m_Open3, pKinds->m_Open4, pKinds->m_Open5};
        int found = 0;
        for (int k = 0; k < 3 && !found; ++k)
            if (pUnit->m_RiziruGear[k] == g) {
                kind = variants[k];
                found = 1;
            }
        if (!found) return 0;
    }
    if (kind == -1) return 0;
    const int special = HandleSpecialRequest(kind);
    m_TrainBudget = count;
    const int32_t plain = pKinds->m_Open2;
    const int result = special || (plain != -1 && m_pAI && m_pAI->FindIdleUnitForGear(plain)) ? 0 : RequestUnitType(u, 0);
    // A unit of the type already idle is fitted with the gear where the gear is to be had.
    if (g != -1 && m_pAI) {
        int idle = 0;
        for (uint16_t h : m_pAI->GetIdleArmy()) {
            const Unit* p = GetUnitByHandle(h, 0);
            idle |= p && p->m_Type == u;
        }
        int32_t flag = -1, building = -1;
        if (idle && GetGearBuilding(g, flag, building, 1)) RequestGear(u, g, building, 0);
    }
    return result;
}

// ---- Carrying training requests out (pass step 9) ----

Building* EconomyManager::FindUsableBuilding(int32_t b) {
    const int32_t n = gBuildingManager.GetBuildingCount(m_PlayerId, b);
    for (int32_t i = 0; i < n; ++i) {
        Building* p = gBuildingManager.GetNthBuildingOfType(m_PlayerId, b, i);
        if (!p || !p->IsComplete() || p->IsDestroyed() || p->HasUnitInside()) continue;
        if (p->HasResearchItem() || p->IsTransforming()) continue;
        return p;
    }
    return nullptr;
}

Building* EconomyManager::FindAlmostFinishedBuilding(int32_t b) {
    constexpr int32_t kAlmostDone = 80 << 16; // progress is a 16.16 percent
    Building* pBest = nullptr;
    const int32_t n = gBuildingManager.GetBuildingCount(m_PlayerId, b);
    for (int32_t i = 0; i < n; ++i) {
        Building* p = gBuildingManager.GetNthBuildingOfType(m_PlayerId, b, i);
        if (!p || !p->IsComplete() || p->IsDestroyed() || p->m_TrainingProgress < kAlmostDone) continue;
        if (!pBest || p->m_TrainingProgress > pBest->m_TrainingProgress) pBest = p;
    }
    return pBest;
}

// The first of the idle army's units of that type nearest the point (ties: list order).
Unit* EconomyManager::FindNearestIdleUnitOfType(int32_t u, const K_Vector3& point) {
    if (!m_pAI) return nullptr;
    Unit* pBest = nullptr;
    float best = 0.0f;
    for (uint16_t h : m_pAI->GetIdleArmy()) {
        Unit* p = GetUnitByHandle(h, 0);
        if (!p || p->IsDeadOrDying() || p->m_Type != u || p->m_Player != m_PlayerId) continue;
        const float d = DistanceSquaredXY(p->m_Position, point);
        if (!pBest || d < best) {
            pBest = p;
            best = d;
        }
    }
    return pBest;
}

void EconomyManager::ProcessTrainingRequests() {
    if (m_pAI) m_pAI->CollectIdleUnits();
    int at = m_QueueTail[kTrainingQueue];
    while (at >= 0) {
        const int next = m_RequestPool[at].m_Prev;
        const EconomyRequest r = m_RequestPool[at];
        if (IsPeasantUnitType(r.m_UnitType)) {
            at = next; // left for the peasant step
            continue;
        }
        // Heroes and the keep's own units go through the keep's production, which the game
        // does not have yet: such requests are dropped with the rest.
        if (!IsHeroUnitType(r.m_UnitType) && r.m_UnitType != kUnitTypeMonkNinja &&
            r.m_UnitType != kUnitTypeOtherMonkNinja &&
            FindNearestIdleUnitOfType(r.m_UnitType, K_Vector3())) {
            Building* pAt = FindUsableBuilding(r.m_BuildingType);
            if (!pAt) pAt = FindAlmostFinishedBuilding(r.m_BuildingType);
            if (pAt) {
                Unit* pUnit = FindNearestIdleUnitOfType(r.m_UnitType, pAt->m_Position);
                if (pUnit && pAt->GetTrainingResult(pUnit->m_Type) != -1) SendToTrain(pUnit, pAt, r.m_Value);
            } else if (RequestWithPrerequisites(r.m_BuildingType, 0)) {
                RequestBuilding(r.m_BuildingType);
            }
        }
        RemoveRequest(at, kTrainingQueue);
        at = next;
    }
}

int EconomyManager::SendToTrain(Unit* pUnit, Building* pBuilding, int32_t v) {
    if (!pUnit || !pBuilding || pUnit->m_Type == kUnitTypeCalledPeasant || !m_TrainEnabled ||
        pUnit->IsDeadOrDying())
        return 0;
    const UnitOrder* pCurrent = pUnit->GetCurrentOrder();
    if (pCurrent && pCurrent->m_Held) return 0;
    if (!IsReachable(pUnit->m_Position, pBuilding->m_Position)) return 0;
    const int32_t out = pBuilding->GetTrainingResult(pUnit->m_Type);
    if (!CanAffordUnit(out)) {
        AddPlannedCost(gUnitManager.GetRiceCost(m_PlayerId, out, pBuilding->GetType()),
                       gUnitManager.GetWaterCost(m_PlayerId, out, pBuilding->GetType()));
        return 1;
    }
    // The entrance holds one unit: a building already promised to another answers no. It is
    // reserved after the new order, whose change releases any entrance the unit held.
    if (!pBuilding->IsEntranceReservedBy(kBuildingNoHandle)) return 0;
    pUnit->Disengage();
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_EnterToTrain;
    order.m_Mode = pUnit->GetOrderMode();
    order.m_Commanded = 1;
    order.m_CommandValue = v;
    order.m_Params[0] = int32_t(pBuilding->GetHandle());
    if (!pUnit->SetOrder(&order)) return 0;
    pBuilding->ReserveEntrance(pUnit->GetHandle(), v);
    if (m_pAI) m_pAI->RemoveIdleUnit(pUnit);
    return 1;
}

// ---- Peasants into soldiers (step 3 of the peasant balance) ----

// The budget keeps a share of the clan's peasants home: more as the fuller store empties (a
// quarter of room spent costs one more), and none while peasants are freed for other work (job 2).
int32_t EconomyManager::GetPeasantTrainingBudget() const {
    constexpr int32_t kFreedJob = 2;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return 0;
    const int32_t basic = AIBasicPeasantType(pSelf->GetClan());
    const int32_t peasants = basic < 0 ? 0 : gUnitManager.CountUnitsOfType(m_PlayerId, basic);
    // A limit of 0 counts as 1 rather than dividing by it.
    const float riceLimit = float(pSelf->GetRiceLimit() ? pSelf->GetRiceLimit() : 1);
    const float waterLimit = float(pSelf->GetWaterLimit() ? pSelf->GetWaterLimit() : 1);
    const float fill = std::min(float(pSelf->GetRice()) / riceLimit, float(pSelf->GetWater()) / waterLimit);
    const int32_t kept = int32_t((1.0f - fill) / 0.25f + 1.0f);
    const int32_t budget = peasants - kept - gUnitManager.CountUnitsOfJob(m_PlayerId, kFreedJob);
    return budget > 0 ? budget : 0;
}

void EconomyManager::TrainPeasants(int32_t& sW, int32_t& sR) {
    constexpr int32_t kWaterJob = 4, kRiceJob = 5;
    constexpr int kRiceGatherer = 1, kWaterCarrier = 2;
    const int32_t idle = gUnitManager.CountUnitsOfJob(m_PlayerId, 0);
    if (sW == 0 && sR == 0 && idle == 0) return;
    const int32_t budget = GetPeasantTrainingBudget();
    int32_t nodes[kEconomyRequestNodes];
    const int n = GetQueue(kTrainingQueue, nodes, kEconomyRequestNodes);
    for (int i = 0; i < n && m_TrainBudget != 0 && budget != 0; ++i) {
        const EconomyRequest r = m_RequestPool[nodes[i]];
        if (!IsPeasantUnitType(r.m_UnitType)) continue;
        Building* pAt = FindUsableBuilding(r.m_BuildingType);
        if (!pAt) pAt = FindAlmostFinishedBuilding(r.m_BuildingType);
        if (!pAt) continue;
        const int waterFirst = sW > sR;
        Unit* pPeasant = FindIdlePeasant(waterFirst ? kWaterCarrier : kRiceGatherer, 0);
        if (!pPeasant && (waterFirst ? sR : sW) != 0)
            pPeasant = FindIdlePeasant(waterFirst ? kRiceGatherer : kWaterCarrier, 0);
        if (!pPeasant) continue;
        if (pPeasant->m_Job == kWaterJob) --sW;
        else if (pPeasant->m_Job == kRiceJob) --sR;
        if (pAt->GetTrainingResult(pPeasant->m_Type) != -1 && SendToTrain(pPeasant, pAt, r.m_Value)) --m_TrainBudget;
    }
}

