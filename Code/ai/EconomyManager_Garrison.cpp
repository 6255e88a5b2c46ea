// The economy planner's watchtower step: the computer player's empty towers get its best
// close-combat unit kinds as their garrison, one more tower for every war party it has launched.
#include "ai/AI.h"
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"

#include <cstdint>
#include <cstring>

namespace {

// The clan's trained unit types: base game lo..hi - 1, expansion games lo..hi and xlo..xhi - 1.
struct ClanUnitRange {
    int32_t m_Clan, m_Lo, m_Hi, m_ExpansionLo, m_ExpansionHi;
};
constexpr ClanUnitRange kClanUnitRanges[] = {
    {0, 0, 18, 116, 119}, {2, 30, 43, 124, 125}, {3, 19, 29, 120, 123}, {5, 44, 54, 126, 127}};

int IsBoundUnitType(int32_t u) {
    return u >= 31 && u <= 33;
}

// A close-combat weapon's worth on a tower wall: damage × (its 18th value + 0.5) × reach / 10,
// times the projectile's multiplier when it throws one that has it.
float TowerScore(const Data_Weapons& w) {
    float score = w.m_Damage * (w.m_SplashRadius + 0.5f) * w.m_MaxRange / 10.0f;
    const Data_Projectiles* pShot = w.m_Projectile != -1 ? gDatLoader.FindProjectilesRecord(w.m_Projectile) : nullptr;
    if (pShot && pShot->m_Pierce != 0) score *= float(pShot->m_Pierce);
    return score;
}

// A unit of the player has an enter-tower order on this tower waiting in its queue.
int IsTowerPromised(int32_t player, const Building& tower) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, cursor); u; u = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        if (u->IsFree() || !u->HasOrderType(UnitOrders_EnterWatchtower, 1)) continue;
        const int32_t i = u->FindOrderIndex(UnitOrders_EnterWatchtower, 1);
        const UnitOrder* o = i >= 0 ? u->GetOrderByIndex(uint32_t(i)) : nullptr;
        if (o && uint32_t(o->m_Params[0]) == uint32_t(tower.GetHandle())) return 1;
    }
    return 0;
}

} // namespace

void EconomyManager::BuildTowerCandidates() {
    m_TowerCandidates.Init(10, 5);
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return;
    const ClanUnitRange* pRange = nullptr;
    for (const ClanUnitRange& r : kClanUnitRanges)
        if (r.m_Clan == pSelf->GetClan()) pRange = &r;
    if (!pRange) return;
    const int expansion = gGameSetup.m_bExpansion != 0;
    auto consider = [this](int32_t u) {
        const Data_Units* pUnit = gDatLoader.FindUnitsRecord(u);
        if (!pUnit || pUnit->m_CloseCombatWeapon == -1) return;
        const Data_Weapons* pWeapon = gDatLoader.FindWeaponsRecord(pUnit->m_CloseCombatWeapon);
        const int32_t kind = AIPlainKindOf(u);
        if (!pWeapon || kind == -1) return;
        m_TowerCandidates.AddTail(AITowerCandidate{kind, TowerScore(*pWeapon)});
    };
    for (int32_t u = pRange->m_Lo; u < pRange->m_Hi + (expansion ? 1 : 0); ++u) consider(u);
    if (expansion)
        for (int32_t u = pRange->m_ExpansionLo; u < pRange->m_ExpansionHi; ++u) consider(u);
    m_TowerCandidates.Sort(0);
}

// Runs only while the computer player fights. Towers are taken in the completed-list order; a
// tower already manned or promised to a unit on its way is left alone.
void EconomyManager::GarrisonTowers() {
    if (!m_pAI || !m_pAI->IsFightingEnabled()) return;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return;
    if (!m_TowerCandidates.GetCount()) BuildTowerCandidates();
    const int32_t T = AITowerType(pSelf->GetClan());
    BuildingManager& bm = gBuildingManager;
    if (T < 0 || !bm.HasBuildingOfType(m_PlayerId, T)) return;
    const int32_t towers = bm.GetBuildingCount(m_PlayerId, T);
    for (int32_t i = 0; i < towers && int64_t(i) < int64_t(m_pAI->GetPartiesLaunched()) + 1; ++i) {
        Building* pTower = bm.GetNthBuildingOfType(m_PlayerId, T, i);
        if (!pTower || !pTower->IsWatchtower(1) || pTower->m_Occupant != kBuildingNoHandle) continue;
        if (IsTowerPromised(m_PlayerId, *pTower)) continue;
        Unit* pGuard = nullptr;
        for (auto* n = m_TowerCandidates.GetHeadNode(); n && !pGuard; n = n->m_pNext) {
            Unit* u = m_pAI->FindIdleUnitForGear(n->m_Data.m_Id);
            if (u && !u->IsDeadOrDying() && !IsBoundUnitType(u->m_Type)) pGuard = u;
        }
        if (pGuard) {
            m_pAI->RemoveIdleUnit(pGuard);
            UnitOrder order;
            std::memset(&order, 0, sizeof order);
            order.m_Type = UnitOrders_EnterWatchtower;
            order.m_Mode = pGuard->GetOrderMode();
            order.m_CommandValue = 1;
            order.m_Params[0] = int32_t(pTower->GetHandle());
            pGuard->SetOrder(&order);
            continue;
        }
        const auto* pFirst = m_TowerCandidates.GetHeadNode();
        const Data_UnitAndRiziruGear* pKind =
            pFirst ? gDatLoader.FindUnitAndRiziruGearRecord(pFirst->m_Data.m_Id) : nullptr;
        if (pKind) RequestUnit(pKind->m_UnitType, -1, 1, pTower->m_Position);
    }
}
