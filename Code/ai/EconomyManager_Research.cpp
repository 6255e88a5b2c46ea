// The economy planner's research step and its spending estimate. Every pass the computer player
// weighs the techniques its buildings could research by how many of its units they would help and
// researches the best one once it has the points; the spending estimate tells the later steps how
// fast the work under way uses rice and water.
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "k_standard/K_List.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace {

// One technique the research step weighs; the list sorts on m_Key, the score.
struct TechniqueCandidate {
    int32_t m_Id;
    float m_Key;
    int32_t m_Cost;
    int32_t m_Units;
    int32_t m_Weight;
};

// What a technique of each kind is worth to a computer player per unit it helps.
int32_t TechniqueWeight(int32_t kind) {
    if (kind >= 0 && kind <= 4) return 4;
    if (kind >= 6 && kind <= 8) return 2;
    if (kind == 10) return 6;
    if (kind >= 12 && kind <= 15) return 3;
    if (kind >= 17 && kind <= 22) return 5;
    return 1;
}

float FixedSeconds(int32_t fixed) {
    return float(fixed) / 65536.0f;
}

// The player's first completed building of the type (building-list order) with no unit inside,
// nothing researched or equipped and no docked units held.
Building* FindResearchBuilding(int32_t player, int32_t type) {
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
         p = gBuildingManager.GetNextPlayerBuilding(player, cursor))
        if (p->GetType() == type && p->IsComplete() && !p->IsDestroyed() && !p->HasUnitInside() &&
            p->GetResearchItem() == -1 && !p->m_HoldingUnits && !p->m_HeldUnits.GetCount())
            return p;
    return nullptr;
}

} // namespace

// Only completed buildings research, and a technique the player has learned or is learning is
// not weighed again. The technique's building is the row's research building; its kind is the
// row's kind column.
int32_t EconomyManager::Research() {
    Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return -1;
    BuildingManager& bm = gBuildingManager;
    K_List<TechniqueCandidate> candidates;
    candidates.Init(16, 8);
    // Every technique id, whether or not the rows before it exist: each clan's techniques lie
    // in a block of ids of their own, so a table may leave ids out.
    const uint32_t ids = uint32_t(kDatTables[kDat_Techniques].m_Capacity);
    for (uint32_t t = 0; t < ids; ++t) {
        const Data_Techniques* pRow = gDatLoader.FindTechniquesRecord(int32_t(t));
        if (!pRow) continue;
        const int32_t building = pRow->m_Open10;
        if (!bm.HasBuildingOfType(m_PlayerId, building) || pSelf->HasTechnique(int32_t(t)) ||
            pSelf->IsTechniqueInProgress(int32_t(t)))
            continue;
        int32_t n = pRow->m_Clan == pSelf->GetClan() ? gUnitManager.GetPopulation(m_PlayerId) : 0;
        for (int32_t u : pRow->m_UnitType)
            if (u != -1) n += gUnitManager.CountUnitsOfType(m_PlayerId, u);
        const int32_t weight = TechniqueWeight(pRow->m_Open12);
        float score = float(n) * float(weight);
        if (int64_t(pRow->m_PointCost) > int64_t(pSelf->GetYin()) + int64_t(pSelf->GetYang())) score *= 0.6f;
        candidates.AddTail(TechniqueCandidate{int32_t(t), score, pRow->m_PointCost, n, weight});
    }
    if (!candidates.GetCount()) return -1;
    candidates.Sort(0);
    const int32_t best = candidates.GetHeadNode()->m_Data.m_Id;
    const Data_Techniques* pRow = gDatLoader.FindTechniquesRecord(best);
    if (best == -1 || !pRow || bm.GetBuildingCount(m_PlayerId, pRow->m_Open10) == 0) return -1;
    const uint32_t points = pRow->m_PaidInYang ? pSelf->GetYang() : pSelf->GetYin();
    if (int64_t(points) <= int64_t(pRow->m_PointCost) + 2) return -1;
    Building* pBuilding = FindResearchBuilding(m_PlayerId, pRow->m_Open10);
    if (!pBuilding) return -1;
    return pSelf->StartTechnique(best, pBuilding->GetHandle()) ? best : -1;
}

// Rates in rice and water per second: buildings going up (cost over build time, once per builder
// at work), gear being fitted (cost over the time left) and units in training (cost over the
// training time).
void EconomyManager::EstimateSpending() {
    m_RiceSpendRate = m_WaterSpendRate = 0.0f;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        if (b->IsDestroyed()) continue;
        if (b->IsUnderConstruction()) {
            const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b->GetType());
            if (!pRow || !(pRow->m_BuildTime > 0.0f)) continue;
            const float builders = float(AICountBuilders(m_PlayerId, *b));
            m_RiceSpendRate += float(pRow->m_RiceCost) / pRow->m_BuildTime * builders;
            m_WaterSpendRate += float(pRow->m_WaterCost) / pRow->m_BuildTime * builders;
        } else if (b->IsEquippingUnit()) {
            const Data_RiziruGear* pGear = gDatLoader.FindRiziruGearRecord(b->GetResearchItem());
            const float left = FixedSeconds(b->GetEquipTime(b->GetResearchItem())) *
                               (1.0f - float(b->GetProgress()) / 65536.0f);
            if (!pGear || !(left > 0.0f)) continue;
            m_RiceSpendRate += float(pGear->m_RiceCost) / left;
            m_WaterSpendRate += float(pGear->m_WaterCost) / left;
        } else if (b->HasUnitInside()) {
            const float time = FixedSeconds(b->GetTrainingTime(b->GetUnitInsideType()));
            const Data_Units* pUnit = gDatLoader.FindUnitsRecord(b->GetTrainingResult(b->GetUnitInsideType()));
            if (!pUnit || !(time > 0.0f)) continue;
            m_RiceSpendRate += float(pUnit->m_RiceCost) / time;
            m_WaterSpendRate += float(pUnit->m_WaterCost) / time;
        }
    }
}

// When no building was started in this pass, the next building request's cost is put by, so the
// steps after it do not spend what that building needs.
void EconomyManager::PlanSpending() {
    m_PrevRiceSpendRate = m_RiceSpendRate;
    m_PrevWaterSpendRate = m_WaterSpendRate;
    if (m_BuildingsStarted != 0) return;
    int32_t nodes[kEconomyRequestNodes];
    if (GetQueue(0, nodes, kEconomyRequestNodes) == 0) return;
    if (const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(m_RequestPool[nodes[0]].m_BuildingType))
        AddPlannedCost(pRow->m_RiceCost, pRow->m_WaterCost);
}
