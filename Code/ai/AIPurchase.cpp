// A computer player buying a unit once the purchase gate is open: one of its buildings that
// trains the type and that no other player can see makes the unit at once, without taking any
// rice or water; the buy counts in the statistics as a trained unit.
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/KeepManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "units/Unit.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>

namespace {

// A type with no building record trains nothing, so the caller just skips that building.
int TrainsType(const Building& b, int32_t type) {
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b.GetType());
    if (!pRow) return 0;
    for (const Data_Buildings::TrainingPair& pair : pRow->m_Training)
        if (pair.m_UnitOut == type) return 1;
    return 0;
}

} // namespace

// Pass -1 as gear for a plain unit. A nonzero force skips only the waiting time since the last
// buy; the gate, the type range and the hidden building are still required. Null means nothing was
// bought and nothing was counted.
Unit* AI::BuyUnit(int32_t type, int32_t gear, int force) {
    if (!gAIManager.IsPurchaseGateOpen() || type < 0 || type >= int32_t(kAIUnitTypeCount)) return nullptr;
    const uint32_t now = gGameTimer.GetGameTime();
    if (!force && now - m_LastPurchase < m_PurchaseInterval) return nullptr;
    Building* pShop = nullptr;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); b && !pShop;
         b = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        if (!b->IsComplete() || b->IsDestroyed() || !TrainsType(*b, type)) continue;
        int seen = 0;
        // Allies are not exempt: any other active slot that sees the building rules it out.
        for (int32_t i = 0; i < kAISlotCount && !seen; ++i) {
            const Player* p = gPlayerManager.GetPlayer(i);
            seen = i != m_PlayerId && p && gPlayerManager.IsPlayerActive(i) && gFOW.IsBuildingVisible(i, b);
        }
        if (!seen) pShop = b;
    }
    if (!pShop) return nullptr;
    int giveGear = 0;
    // Gear that has no record, a kind outside 0..16 or a missing required building does not stop
    // the purchase; the unit then comes without it. An answer of -1 means the kind needs no
    // building.
    if (gear != -1) {
        const Data_RiziruGear* pGear = gDatLoader.FindRiziruGearRecord(gear);
        if (pGear && pGear->m_GearKind >= 0 && pGear->m_GearKind <= 16) {
            const int32_t at = AIGearBuildingOfKind(pGear->m_GearKind);
            giveGear = at == -1 || gBuildingManager.HasBuildingOfTypeOrTransform(m_PlayerId, at);
        }
    }
    Unit* pUnit = pShop->SpawnUnit(type, m_PlayerId);
    if (!pUnit) return nullptr;
    if (giveGear) {
        pUnit->EquipRiziruGear(gear);
        gPlayerManager.AddStat(m_PlayerId, kStatGear);
    }
    gPlayerManager.AddStat(m_PlayerId, kStatUnitsTrained);
    // The five hero statistics lie in a row, so a hero kept in slot 3 counts under
    // kStatHeroesSummoned + 3.
    if (IsHeroType(type))
        for (int32_t slot = 0; slot < 5; ++slot)
            if (gKeepManager.GetHeroType(m_PlayerId, slot) == type) {
                gPlayerManager.AddStat(m_PlayerId, kStatHeroesSummoned + slot);
                break;
            }
    // Set only after a successful spawn, so a failed try costs no waiting time. Forced buys set it
    // too and so delay the next unforced one.
    m_LastPurchase = now;
    return pUnit;
}
