// A computer player turning to a new target sector: parties still gathering for the old one are
// given up and a new mission is chosen when the target moved far; when the new target is by the
// town and the enemy there outnumbers what the player has free, units are bought at once. Every
// war party then hears of the new target.
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "ai/EconomyManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace {

using warparty_internal::PartyDistanceSquared;

constexpr float kFarRetarget = 32.0f;        // the target moved further than this: replan
constexpr float kNearHomeSquared = 2500.0f;  // the new target is this close to the town
constexpr int kBuyAttempts = 10;

// The unit types a clan trains: its own range, and the expansion's range.
struct TypeRanges {
    int32_t m_Lo, m_Hi, m_XLo, m_XHi;
};

int RangesOfClan(int32_t clan, TypeRanges& out) {
    switch (clan) {
    case 0: out = {0, 18, 116, 119}; return 1;
    case 2: out = {30, 43, 124, 125}; return 1;
    case 3: out = {19, 29, 120, 123}; return 1;
    case 5: out = {44, 54, 126, 127}; return 1;
    default: return 0;
    }
}

} // namespace

// One draw per attempt. With the expansion the two ranges are drawn over as one list: the base
// range first, then the expansion's.
int32_t AI::DrawUnitTypeToBuy(int32_t clan) {
    TypeRanges r;
    if (!RangesOfClan(clan, r)) return -1;
    if (!gGameSetup.m_bExpansion) return gAIRand.NextInRange(r.m_Lo, r.m_Hi);
    const uint32_t base = uint32_t(r.m_Hi - r.m_Lo + 1);
    const uint32_t extra = uint32_t(r.m_XHi - r.m_XLo + 1);
    const uint32_t pick = gAIRand.NextBelow(base + extra);
    return pick < base ? r.m_Lo + int32_t(pick) : r.m_XLo + int32_t(pick - base);
}

void AI::DisbandGatheringParties() {
    for (AIWarParty& w : m_WarParties)
        if (w.IsActive() && !w.IsLaunched()) w.Disband();
}

int32_t AI::CountUnassignedLaunchedMembers() const {
    int32_t n = 0;
    for (const AIWarParty& w : m_WarParties)
        if (w.IsActive() && w.IsLaunched() && w.GetMission() == -1) n += w.CountLiveMembers();
    return n;
}

void AI::BuyDefendersIfOutnumbered() {
    const AISectorInfo* pHome = GetSector(m_HomeSector);
    const AISectorInfo* pTarget = GetSector(m_TargetSector);
    if (!pHome || !pTarget) return;
    if (PartyDistanceSquared(pHome->m_Centre, pTarget->m_Centre) >= kNearHomeSquared) return;
    const int32_t lacking =
        pTarget->m_EnemyUnitCount - int32_t(m_FreeFighters.size()) - CountUnassignedLaunchedMembers();
    if (lacking <= 3) return;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    const int32_t clan = pSelf ? pSelf->GetClan() : -1;
    const int k = gAIRand.NextInRange(1, 3);
    for (int i = 0; i < k; ++i)
        for (int attempt = 0; attempt < kBuyAttempts; ++attempt) {
            const int32_t type = DrawUnitTypeToBuy(clan);
            Unit* pUnit = type == -1 ? nullptr : BuyUnit(type, -1, 1);
            if (pUnit) {
                m_FreeFighters.push_back(uint16_t(pUnit->GetHandle()));
                m_IdleListsValid = 0;
                break;
            }
        }
}

void AI::Retarget() {
    CollectIdleUnits();
    if (m_PrevTargetSector == kAINoSector) {
        DisbandGatheringParties();
        m_PrevTargetSector = m_TargetSector;
        ChooseMission();
        return;
    }
    const AISectorInfo* pPrev = GetSector(m_PrevTargetSector);
    const AISectorInfo* pNew = GetSector(m_TargetSector);
    if (pPrev && pNew && !m_AllOut &&
        PartyDistanceSquared(pPrev->m_Centre, pNew->m_Centre) > kFarRetarget * kFarRetarget) {
        DisbandGatheringParties();
        m_pEconomy->ClearRequests();
        m_PrevTargetSector = m_TargetSector;
        ChooseMission();
        BuyDefendersIfOutnumbered();
    }
    RefreshWarParties();
}
