#include "buildings/SplitPairManager.h"

#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/WorldSeams.h"

namespace splitpair_internal {
SplitPairServices gIdleServices;

constexpr float kMoveDistance = 0.5f;
} // namespace splitpair_internal

SplitPairServices* gSplitPairServices = &splitpair_internal::gIdleServices;
SplitPairManager gSplitPairManager;

int SplitPairServices::IsExpansionGame() { return GetObjectSeam().IsExpansionGame(); }

void ResetSplitPairServices() { gSplitPairServices = &splitpair_internal::gIdleServices; }

SplitPairManager::SplitPairManager() : m_Version(kSplitPairVersion), m_Pairs() {}

SplitPairManager::~SplitPairManager() { m_Pairs.Release(); }

void SplitPairManager::Split(Unit* pUnit) {
    using namespace splitpair_internal;
    if (!gSplitPairServices->IsExpansionGame() || !pUnit || pUnit->m_Type != kUnitTypeSplittable)
        return;
    // Without room for the twin the split changes nothing: the unit is kept whole rather than
    // taken out of the game.
    if (gUnitManager.GetFreeList().GetCount() == 0 ||
        !gDatLoader.FindUnitsRecord(kUnitTypeSplitHalf))
        return;
    const K_Vector3 position = pUnit->m_Position;
    const K_Quaternion rotation = pUnit->m_Orientation;
    const int32_t owner = pUnit->m_Player;
    pUnit->ChangeType(kUnitTypeSplitHalf, owner);
    Unit* pTwin = gUnitManager.CreateUnit(kUnitTypeSplitHalf, owner, position, rotation, -1);
    if (!pTwin) {
        // Room was checked above; an order pool run dry is the one way here.
        gUnitManager.FreeUnit(pUnit);
        return;
    }
    pTwin->m_Health = pUnit->m_Health;
    pTwin->m_Stamina = pUnit->m_Stamina;
    pUnit->OrderMove(position.x, position.y, 1, 1, 1, kMoveDistance, 0, 0);
    pTwin->OrderMove(position.x, position.y, 1, 1, 1, kMoveDistance, 0, 0);
    m_Pairs.AddTail(SplitPair{pUnit, pTwin});
}

void SplitPairManager::OnUnitGone(Unit* pUnit) {
    using namespace splitpair_internal;
    if (!gSplitPairServices->IsExpansionGame() || !pUnit || pUnit->m_Type != kUnitTypeSplitHalf)
        return;
    K_List<SplitPair>::Node* pNode = m_Pairs.GetHeadNode();
    while (pNode && pNode->m_Data.m_pUnit != pUnit && pNode->m_Data.m_pTwin != pUnit)
        pNode = pNode->m_pNext;
    if (!pNode) return;
    Unit* pOther = pNode->m_Data.m_pUnit == pUnit ? pNode->m_Data.m_pTwin : pNode->m_Data.m_pUnit;
    m_Pairs.Remove(pNode);
    // At the end of a game every unit is released: the survivor has nothing to turn back for.
    if (!gSplitPairServices->IsGameRunning() || !pOther || pOther->IsDeadOrDying()) return;
    // Inside another unit's release the unit manager's releasing flag is up and ChangeType
    // leaves the type lists alone; the flag covers the released unit only (already out of its
    // lists here), so the survivor moves to the list of its new type as in any other turn.
    pOther->ChangeType(kUnitTypeSplittable, pOther->m_Player);
    if (gUnitManager.IsReleasing()) {
        gUnitManager.UnlinkFromTypeList(pOther);
        gUnitManager.LinkToTypeList(pOther);
    }
    gUnitSeams.m_pGear->ReleaseGear(pOther);
}
