/*
 * Holds per-player selection lists, one selected building per player and a group number per unit
 * slot, and applies the group commands to them. A live selected building takes precedence over
 * selected units when a group is assigned or extended. The lists share one flag on the unit,
 * m_InPlayerSelection, which the add, remove and select paths keep up to date. Refresh then
 * derives an observer's alliances from what is selected, asking the seam about buildings and
 * observers.
 */
#include "units/PlayerSelections.h"

#include "units/Unit.h"
#include "units/UnitManager.h"

// Group entries are indexed by handle slot modulo this size; with fewer entries than pool slots,
// two units would share one.
static_assert(kSelectionUnitSlots == kUnitPoolSize, "a group entry per unit slot");

namespace playerselections_internal {

SelectionSeam sEmptySeam;

inline int ValidPlayer(int player) {
    return player >= 0 && player < int(kSelectionPlayerCount);
}

K_List<Unit*>::Node* FindNode(const K_List<Unit*>& list, const Unit* pUnit) {
    for (K_List<Unit*>::Node* pNode = list.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data == pUnit) return pNode;
    return nullptr;
}

} // namespace playerselections_internal

SelectionSeam::~SelectionSeam() {}
// With this answer GetPlayerSelectedBuilding reports no building whatever handle is stored, so the
// group commands work on units alone.
int SelectionSeam::IsBuildingLive(uint32_t) {
    return 0;
}
int SelectionSeam::GetBuildingOwner(uint32_t) {
    return -1;
}
void SelectionSeam::ClearBuildingGroup(int, int) {}
void SelectionSeam::SetBuildingGroup(uint32_t, int) {}
uint32_t SelectionSeam::FindBuildingOfGroup(int, int) {
    return kNoHandle;
}
int SelectionSeam::IsObserver(int) {
    return 0;
}
void SelectionSeam::SetObserverAllies(int, uint32_t) {}
void SelectionSeam::HighlightRallyBuilding(uint32_t) {}

PlayerSelections::PlayerSelections() : m_pSeam(&playerselections_internal::sEmptySeam) {
    for (K_List<Unit*>& list : m_Lists) list.Init(kSelectionLimit, kSelectionLimit);
    Reset();
}

PlayerSelections::~PlayerSelections() {}

// The seam is borrowed, not owned: it must outlive its use here.
void PlayerSelections::SetSeam(SelectionSeam* pSeam) {
    m_pSeam = pSeam ? pSeam : &playerselections_internal::sEmptySeam;
}

// Forgets the units without touching them, so their m_InPlayerSelection flags stay as they were.
// The installed seam stays too.
void PlayerSelections::Reset() {
    for (K_List<Unit*>& list : m_Lists) list.RemoveAll();
    for (uint32_t& building : m_Buildings) building = kNoHandle;
    for (GroupEntry& entry : m_Groups) entry = GroupEntry{kNoHandle, kNoGroup};
}

void PlayerSelections::AddToPlayerSelection(int player, Unit* pUnit) {
    using namespace playerselections_internal;
    if (!ValidPlayer(player) || !pUnit) return;
    K_List<Unit*>& list = m_Lists[player];
    // A garrisoned unit, a duplicate or a 91st unit is refused before anything changes, so a
    // refusal neither sets the flag nor refreshes alliances.
    if (pUnit->m_Garrisoned || FindNode(list, pUnit) || list.GetCount() >= kSelectionLimit) return;
    list.AddTail(pUnit);
    pUnit->m_InPlayerSelection = 1;
    Refresh(player);
}

void PlayerSelections::RemoveFromPlayerSelection(int player, Unit* pUnit) {
    using namespace playerselections_internal;
    if (!ValidPlayer(player) || !pUnit) return;
    // Cleared before the search, so the flag drops even when this player's list does not hold the
    // unit.
    pUnit->m_InPlayerSelection = 0;
    K_List<Unit*>::Node* pNode = FindNode(m_Lists[player], pUnit);
    if (!pNode) return;
    m_Lists[player].Remove(pNode);
    Refresh(player);
}

void PlayerSelections::ClearPlayerSelection(int player) {
    if (!playerselections_internal::ValidPlayer(player)) return;
    // The flags are reached through the list, so they must be cleared before RemoveAll empties it.
    for (K_List<Unit*>::Node* pNode = m_Lists[player].GetHeadNode(); pNode; pNode = pNode->m_pNext)
        pNode->m_Data->m_InPlayerSelection = 0;
    m_Lists[player].RemoveAll();
    Refresh(player);
}

// Stops at the first list that holds the unit, unlike RemoveFromAllPlayerSelections, which goes
// through all ten and also clears the flag.
void PlayerSelections::DropFromPlayerSelections(Unit* pUnit) {
    if (!pUnit) return;
    for (int player = int(kSelectionPlayerCount) - 1; player >= 0; --player) {
        K_List<Unit*>::Node* pNode = playerselections_internal::FindNode(m_Lists[player], pUnit);
        if (pNode) {
            m_Lists[player].Remove(pNode);
            return;
        }
    }
}

void PlayerSelections::RemoveFromAllPlayerSelections(Unit* pUnit) {
    if (!pUnit) return;
    for (K_List<Unit*>& list : m_Lists) {
        K_List<Unit*>::Node* pNode = playerselections_internal::FindNode(list, pUnit);
        if (pNode) list.Remove(pNode);
    }
    pUnit->m_InPlayerSelection = 0;
}

int PlayerSelections::IsInPlayerSelection(const Unit* pUnit, int player) const {
    if (!playerselections_internal::ValidPlayer(player) || !pUnit) return 0;
    return playerselections_internal::FindNode(m_Lists[player], pUnit) != nullptr;
}

uint32_t PlayerSelections::GetPlayerSelectionCount(int player) const {
    return playerselections_internal::ValidPlayer(player) ? m_Lists[player].GetCount() : 0;
}

Unit* PlayerSelections::GetFirstSelectedUnit(int player, K_List<Unit*>::Node*& cursor) const {
    cursor =
        playerselections_internal::ValidPlayer(player) ? m_Lists[player].GetHeadNode() : nullptr;
    return cursor ? cursor->m_Data : nullptr;
}

// Steps from the node the cursor stands on, so that unit must still be on the list; take the next
// one before removing it. Past the end the cursor stays null and further calls return null.
Unit* PlayerSelections::GetNextSelectedUnit(int, K_List<Unit*>::Node*& cursor) const {
    if (cursor) cursor = cursor->m_pNext;
    return cursor ? cursor->m_Data : nullptr;
}

void PlayerSelections::SetPlayerSelectedBuilding(int player, uint32_t building) {
    if (!playerselections_internal::ValidPlayer(player)) return;
    m_Buildings[player] = building;
    Refresh(player);
}

void PlayerSelections::ClearPlayerSelectedBuilding(int player) {
    if (!playerselections_internal::ValidPlayer(player)) return;
    m_Buildings[player] = kNoHandle;
    Refresh(player);
}

void PlayerSelections::ForgetBuilding(uint32_t building) {
    for (int player = 0; player < int(kSelectionPlayerCount); ++player)
        if (m_Buildings[player] == building && building != kNoHandle)
            ClearPlayerSelectedBuilding(player);
}

uint32_t PlayerSelections::GetPlayerSelectedBuilding(int player) const {
    if (!playerselections_internal::ValidPlayer(player)) return kNoHandle;
    const uint32_t building = m_Buildings[player];
    // Liveness is tested on each read, so the handle of a destroyed building may linger in
    // m_Buildings without being reported.
    return building != kNoHandle && m_pSeam->IsBuildingLive(building) ? building : kNoHandle;
}

int PlayerSelections::GetUnitGroup(const Unit* pUnit) const {
    if (!pUnit) return kNoGroup;
    const GroupEntry& entry = m_Groups[GetHandleSlot(pUnit->GetHandle()) % kSelectionUnitSlots];
    // The stored handle must match in full: a new unit in a reused slot carries another handle, so
    // the old unit's group is not passed on to it.
    return entry.m_Handle == pUnit->GetHandle() ? entry.m_Group : kNoGroup;
}

void PlayerSelections::SetUnitGroup(const Unit* pUnit, int group) {
    if (!pUnit) return;
    GroupEntry& entry = m_Groups[GetHandleSlot(pUnit->GetHandle()) % kSelectionUnitSlots];
    entry = GroupEntry{pUnit->GetHandle(), group};
}

void PlayerSelections::ApplyAssignGroup(int player, int group) {
    if (!playerselections_internal::ValidPlayer(player)) return;
    K_List<Unit*>::Node* pCursor = nullptr;
    // The group's old members leave before the new ones join; the other way round, the new members
    // would be wiped as well. If A and B are in group 3 and only B and C are selected, A ends with
    // no group and B and C with 3.
    for (Unit* pUnit = gUnitManager.GetFirstPlayerUnit(player, pCursor); pUnit;
         pUnit = gUnitManager.GetNextPlayerUnit(player, pCursor))
        if (GetUnitGroup(pUnit) == group) SetUnitGroup(pUnit, kNoGroup);
    const uint32_t building = GetPlayerSelectedBuilding(player);
    if (gUnitManager.GetPlayerUnitCount(player) == 0 && building == kNoHandle) return;
    m_pSeam->ClearBuildingGroup(player, group);
    if (building != kNoHandle) {
        // Another player's building (selecting it is allowed) keeps its owner's group.
        if (m_pSeam->GetBuildingOwner(building) == player) m_pSeam->SetBuildingGroup(building, group);
        return;
    }
    for (K_List<Unit*>::Node* pNode = m_Lists[player].GetHeadNode(); pNode; pNode = pNode->m_pNext)
        SetUnitGroup(pNode->m_Data, group);
}

// Unlike ApplyAssignGroup, present members stay. A unit has room for one group only, so adding a
// unit of group 2 to group 5 takes it out of 2.
void PlayerSelections::ApplyAddToGroup(int player, int group) {
    if (!playerselections_internal::ValidPlayer(player)) return;
    const uint32_t building = GetPlayerSelectedBuilding(player);
    if (gUnitManager.GetPlayerUnitCount(player) == 0 && building == kNoHandle) return;
    if (building != kNoHandle) {
        if (m_pSeam->GetBuildingOwner(building) == player) m_pSeam->SetBuildingGroup(building, group);
        return;
    }
    for (K_List<Unit*>::Node* pNode = m_Lists[player].GetHeadNode(); pNode; pNode = pNode->m_pNext)
        SetUnitGroup(pNode->m_Data, group);
}

void PlayerSelections::ApplySelectGroup(int player, int group) {
    if (!playerselections_internal::ValidPlayer(player)) return;
    m_Buildings[player] = kNoHandle;
    K_List<Unit*>& list = m_Lists[player];
    for (K_List<Unit*>::Node* pNode = list.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        pNode->m_Data->m_InPlayerSelection = 0;
    list.RemoveAll();
    // A building in the group wins: it becomes the whole selection, and units with the same number
    // are left unselected.
    const uint32_t building = m_pSeam->FindBuildingOfGroup(player, group);
    if (building != kNoHandle) {
        m_Buildings[player] = building;
        return;
    }
    K_List<Unit*>::Node* pCursor = nullptr;
    // Units join in the unit manager's order until the list holds 90. Garrisoned ones are passed
    // over but keep their group number, so they can be selected with it once outside.
    for (Unit* pUnit = gUnitManager.GetFirstPlayerUnit(player, pCursor);
         pUnit && list.GetCount() < kSelectionLimit;
         pUnit = gUnitManager.GetNextPlayerUnit(player, pCursor)) {
        if (pUnit->m_Garrisoned || GetUnitGroup(pUnit) != group) continue;
        list.AddTail(pUnit);
        pUnit->m_InPlayerSelection = 1;
    }
}

// Only a player without a playing player in its set-up slot takes its alliances from what it
// has selected: allied with the owners of its selected units and building, or with players 0..7
// when it has selected nothing.
void PlayerSelections::Refresh(int player) {
    if (!m_pSeam->IsObserver(player)) return;
    uint32_t owners = 0;
    for (K_List<Unit*>::Node* pNode = m_Lists[player].GetHeadNode(); pNode;
         pNode = pNode->m_pNext) {
        const int owner = pNode->m_Data->m_Player;
        // Each owner sets one bit: units of players 1 and 3 give 0x2 | 0x8 = 0xA. Units of type -1
        // and owners outside 0..7 add nothing, and if no bit is set at all the mask becomes 0xFF.
        if (pNode->m_Data->m_Type != -1 && owner >= 0 && owner < 8) owners |= 1u << owner;
    }
    const uint32_t building = GetPlayerSelectedBuilding(player);
    if (building != kNoHandle) {
        const int owner = m_pSeam->GetBuildingOwner(building);
        if (owner >= 0 && owner < 8) owners |= 1u << owner;
    }
    m_pSeam->SetObserverAllies(player, owners ? owners : 0xFFu);
}
