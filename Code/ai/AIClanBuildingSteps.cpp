// Two of the clan-building steps of the economy planner's pass: the storage's follow-up in
// expansion games, and clan 0's docking building, built and filled once the army is large.
#include "ai/AI.h"
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"

#include <cstdint>

// The building type each clan may add once it has its storage, or -1 for a clan without one, which
// PlanStorageFollowUp takes as nothing to plan.
int32_t AIStorageFollowUpType(int32_t clan) {
    switch (clan) {
    case 0: return 84;
    case 2: return 86;
    case 3: return 85;
    case 5: return 87;
    default: return -1;
    }
}

void EconomyManager::PlanStorageFollowUp() {
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf || !gGameSetup.m_bExpansion) return;
    const int32_t S = AIStorageType(pSelf->GetClan()), next = AIStorageFollowUpType(pSelf->GetClan());
    if (S < 0 || next < 0) return;
    BuildingManager& bm = gBuildingManager;
    if (!bm.HasBuildingOfType(m_PlayerId, S) || bm.HasBuildingOfType(m_PlayerId, next)) return;
    const Building* pFirst = bm.GetFirstBuildingOfType(m_PlayerId, S);
    // While the first storage is still transforming, the step waits for a later pass.
    if (!pFirst || pFirst->IsTransforming()) return;
    if (RequestWithPrerequisites(next, 0)) RequestBuilding(next);
}

void EconomyManager::PlanDockingBuilding() {
    // A player who already has a dock passes even when CanBuild refuses another, so that the dock
    // can still be filled.
    if (!CanBuild(kBuildingTypeDock) &&
        !gBuildingManager.HasBuildingOfType(m_PlayerId, kBuildingTypeDock))
        return;
    // The army test comes before both halves, so a standing dock isn't filled either while the
    // army is small.
    if (!m_pAI || !m_pAI->HasLargeArmy()) return;
    if (gBuildingManager.GetBuildingCount(m_PlayerId, kBuildingTypeDock) == 0) {
        if (RequestWithPrerequisites(kBuildingTypeDock, 0)) RequestBuilding(kBuildingTypeDock);
        // Filling starts on a later pass, once the count shows a dock.
        return;
    }
    if (Building* pDock = gBuildingManager.GetNthBuildingOfType(m_PlayerId, kBuildingTypeDock, 0))
        FillDock(*pDock, 20, 7);
}
