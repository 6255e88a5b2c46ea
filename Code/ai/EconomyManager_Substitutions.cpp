// What a computer player asks for in place of a unit or gear it cannot have: substitutions made
// before a unit request is planned, and the building a kind of gear is fitted at.
#include "ai/AI.h"
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "buildings/KeepManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace {

int32_t GearKindOf(int32_t gear) {
    const Data_RiziruGear* pGear = gear == -1 ? nullptr : gDatLoader.FindRiziruGearRecord(gear);
    return pGear ? pGear->m_GearKind : -1;
}

// The clan's basic fighter, asked for in place of a hero the player already has.
int32_t BasicUnitOfClan(int32_t clan) {
    switch (clan) {
    case 0: return 8;
    case 2: return 30;
    case 3: return 29;
    case 5: return 46;
    default: return -1;
    }
}

float WholeStamina(const Unit& u) {
    return float(u.m_Stamina) / 65536.0f;
}

// The bound unit type and the crypt's bound kind that lend gear of kinds 2, 3 and 4.
int BoundOfGearKind(int32_t kind, int32_t& unitType, int32_t& boundKind) {
    switch (kind) {
    case 2: unitType = 31; boundKind = 0; return 1;
    case 3: unitType = 33; boundKind = 2; return 1;
    case 4: unitType = 32; boundKind = 1; return 1;
    default: return 0;
    }
}

} // namespace

int32_t AIGearBuildingOfKind(int32_t kind) {
    switch (kind) {
    case 0: return 4;
    case 1: return 9;
    case 12: return 30;
    case 13: return 37;
    case 14: return 56;
    case 16: return 63;
    default: return -1;
    }
}

int EconomyManager::GetGearBuilding(int32_t gear, int32_t& flag, int32_t& building, int request) {
    flag = building = -1;
    const int32_t kind = GearKindOf(gear);
    if ((kind >= 2 && kind <= 11) || kind == 15) return 1;
    const int32_t at = AIGearBuildingOfKind(kind);
    if (at == -1) return 0;
    flag = 1;
    building = at;
    if (!request) return 0;
    if (gBuildingManager.HasBuildingOfTypeOrTransform(m_PlayerId, at)) return 1;
    RequestBuilding(at);
    return 0;
}

int EconomyManager::HasCompletedCrypt() const {
    return gBuildingManager.HasBuildingOfType(m_PlayerId, kBuildingTypeCryp);
}

// Clan 2 lends gear of kinds 2..5 from the crypt's bound units: without a crypt one is planned
// and the gear dropped; with one, the gear is dropped when no lender can pay for it and none
// can be afforded.
void EconomyManager::AdjustCryptGear(int32_t u, int32_t& g) {
    const int32_t kind = GearKindOf(g);
    const float cost = CrypManager::GetGearCost(u);
    int32_t lender = -1, boundKind = -1;
    if (BoundOfGearKind(kind, lender, boundKind)) {
        if (!HasCompletedCrypt()) {
            RequestBuilding(kBuildingTypeCryp);
            g = -1;
            return;
        }
        Unit* pLender = nullptr;
        for (Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, lender); p && !pLender; p = p->GetNextInTypeList())
            if (!p->IsDeadOrDying() && p->m_WarParty < 0) pLender = p;
        if (pLender) {
            if (WholeStamina(*pLender) < cost) g = -1;
        } else if (!gCrypManager.CanAffordBoundUnit(m_PlayerId, boundKind)) {
            g = -1;
        }
        return;
    }
    if (kind != 5) return;
    if (!HasCompletedCrypt()) {
        RequestBuilding(kBuildingTypeCryp);
        g = -1;
        return;
    }
    for (int32_t type : {31, 32, 33}) {
        const Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, type);
        if (p && WholeStamina(*p) >= cost) return;
    }
    if (gCrypManager.CountBoundUnits(m_PlayerId) > 2) {
        g = -1;
        return;
    }
    for (int32_t k = 0; k < 3; ++k)
        if (!gCrypManager.IsBoundSlotFilled(m_PlayerId, k)) {
            if (!gCrypManager.CanAffordBoundUnit(m_PlayerId, k)) g = -1;
            return;
        }
}

// The keep's special unit (66, 68) is asked for only while the keep can still make one: once the
// player holds as many as its clan allows, the clan's basic unit is asked for instead.
void EconomyManager::AdjustRequest(int32_t& u, int32_t& g) {
    if (u == -1) return;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    const int32_t clan = pSelf ? pSelf->GetClan() : -1;
    const int hasCaptain = gUnitManager.HasUnitOfType(m_PlayerId, kUnitTypeCharger);
    if (u == 27) {
        u = hasCaptain ? 30 : 29;
        g = -1;
    } else if (u == 36 || (u == 104 && hasCaptain)) {
        u = 30;
        g = -1;
    }
    if (g == 38) g = -1;
    if (clan == 2 && g != -1) AdjustCryptGear(u, g);
    if (IsHeroType(u) && gUnitManager.HasUnitOfType(m_PlayerId, u)) {
        u = BasicUnitOfClan(clan);
        g = -1;
    }
    if ((u == 66 || u == 68) && gKeepManager.HasReachedClanMonkNinjaLimit(m_PlayerId)) {
        u = BasicUnitOfClan(clan);
        g = -1;
    }
}
