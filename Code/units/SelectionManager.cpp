/*
 * Holds what the local player has selected, hovers and highlights, and turns clicks, boxes and
 * group keys into changes to it. The picking passes walk the units in view, filter them by owner
 * and state, and hand the matches to SelectionManager, which updates its list and the flag on the
 * unit together and then sends a command through the seam. The relation of the first selected unit
 * decides what a shift pick may add. Passes that add units end with SortSelection, so the head
 * that later relation checks read is the top unit of the sorted order.
 */
#include "units/SelectionManager.h"

#include "database/Data_Combat.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/GlobalSlot.h"
#include "world/ObjectGridTree.h"
#include "world/WorldIndexes.h"

#include <utility>

namespace selection_internal {
LocalSelectionSeam sDefaultSeam;
GlobalSlot<SelectionManager> sSelectionManager;

// Linear scan, used on the selection and hover lists, which hold at most kSelectionLimit entries.
// Null means the unit is not in the list.
K_List<Unit*>::Node* FindNode(K_List<Unit*>& list, const Unit* pUnit) {
    for (K_List<Unit*>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pUnit) return p;
    return nullptr;
}

// Passes that test this skip the horse under a rider, so a mounted pair is represented by its
// rider alone.
int IsRiddenHorse(const Unit* pUnit) { return IsHorseType(pUnit->m_Type) && pUnit->m_pRider; }

// The units in view, as the culling tree lists them for the frame.
template <typename Visit> void ForEachUnitInView(Visit visit) {
    // The visit callback returns nonzero to go on and 0 to stop. It may change the selection,
    // hover and box lists, but must not remove nodes from this visible list, because the next node
    // is read after the call.
    K_List<WorldObject*>& list = gObjectGridTree.GetVisibleList(kVisibleUnits);
    for (K_List<WorldObject*>::Node* p = list.GetHeadNode(); p; p = p->m_pNext) {
        WorldObject* pObject = p->m_Data;
        // The kind test is what makes the static_cast below valid, since the list holds
        // WorldObject pointers.
        if (!pObject || pObject->GetKind() != kObjectKindUnit) continue;
        if (!visit(static_cast<Unit*>(pObject))) return;
    }
}

int AreEnemies(int a, int b) { return gMoveSeams.m_pPlayers->AreEnemies(a, b); }
// A player counts as his own ally here, so code that must tell own units from allied ones has to
// test for the local player first or exclude him explicitly.
int AreAllies(int a, int b) { return a == b || gMoveSeams.m_pPlayers->AreAllies(a, b); }
} // namespace selection_internal

void LocalSelectionSeam::SendCommand(int32_t id, int32_t value) {
    // Handles are cut to their low 16 bits, so 0x12345 would go out as 0x2345. The group commands
    // below pass the untouched value instead, which lets group -1 through as -1.
    const ObjectHandle v = ObjectHandle(uint32_t(value) & 0xFFFF);
    switch (id) {
    case kSelectUnitCommand: gNetCommands.WriteSelectUnit(v); break;
    case kDeselectUnitCommand: gNetCommands.WriteDeselectUnit(v); break;
    case kDeselectAllUnitsCommand: gNetCommands.WriteClearUnitSelection(); break;
    case kSelectBuildingCommand: gNetCommands.WriteSelectBuilding(v); break;
    case kDeselectBuildingCommand: gNetCommands.WriteDeselectBuilding(); break;
    case kAssignGroupCommand: gNetCommands.WriteDefineGroup(value); break;
    case kAddToGroupCommand: gNetCommands.WriteAddToGroup(value); break;
    case kSelectGroupCommand: gNetCommands.WriteSelectGroup(value); break;
    default: break;
    }
}

int LocalSelectionSeam::IsUnitVisible(int player, Unit* pUnit) {
    return gUnitSeams.m_pPlayers->IsUnitVisible(player, pUnit);
}

// Bound during constant initialization, so the reference itself does not depend on the order of
// dynamic initializers. The object behind it may be used only between BuildSelectionManager and
// DestroySelectionManager.
constinit SelectionManager& gSelectionManager = selection_internal::sSelectionManager.m_Object;

void selection_manager_globals::BuildSelectionManager() {
    BuildGlobalSlot<SelectionManager, selection_internal::sSelectionManager>();
}

void selection_manager_globals::DestroySelectionManager() {
    DestroyGlobalSlot<SelectionManager, selection_internal::sSelectionManager>();
}

// The seam starts at the default object and SetSeam never stores null, so the rest of the class
// calls through m_pSeam without a check.
SelectionManager::SelectionManager()
    : m_BoxList(kSelectionLimit, kSelectionLimit), m_Hover(kSelectionLimit, kSelectionLimit),
      m_LocalSelection(kSelectionLimit, kSelectionLimit), m_HighlightedBuilding(kNoBuilding),
      m_SelectedBuilding(kNoBuilding), m_LocalPlayer(0), m_pSeam(&selection_internal::sDefaultSeam) {
    for (K_List<Unit*>& list : m_SortLists) list.Init(kSelectionLimit, kSelectionLimit);
}

SelectionManager::~SelectionManager() {}

int SelectionManager::Init() {
    Reset();
    return 1;
}

// Works purely locally: no command is sent, and the local player and the seam are kept. The units
// still in the lists must be alive, because their flags are written here.
void SelectionManager::Reset() {
    // Flags are cleared before the lists are emptied, since the lists are what leads to the
    // flagged units. A flag left set would make SelectUnit or AddHover refuse that unit later.
    for (K_List<Unit*>::Node* p = m_LocalSelection.GetHeadNode(); p; p = p->m_pNext)
        p->m_Data->m_Selected = 0;
    for (K_List<Unit*>::Node* p = m_Hover.GetHeadNode(); p; p = p->m_pNext) p->m_Data->m_Hover = 0;
    m_LocalSelection.RemoveAll();
    m_Hover.RemoveAll();
    m_BoxList.RemoveAll();
    m_PlayerSelections.Reset();
    m_HighlightedBuilding = kNoBuilding;
    m_SelectedBuilding = kNoBuilding;
}

void SelectionManager::Shutdown() {
    // Must come first: it walks the lists to clear the units' flags, and only then can the lists
    // themselves be reset.
    Reset();
    m_LocalSelection.Reset();
    m_Hover.Reset();
    m_BoxList.Reset();
    for (K_List<Unit*>& list : m_SortLists) list.Reset();
}

void SelectionManager::SetSeam(LocalSelectionSeam* pSeam) {
    m_pSeam = pSeam ? pSeam : &selection_internal::sDefaultSeam;
}

// Keeps m_Selected and list membership in step, so the flag alone rules out duplicates. With 90
// units selected, the 91st is refused without a command. A selected building is not released here;
// the picking passes do that beforehand.
void SelectionManager::SelectUnit(Unit* pUnit) {
    if (!pUnit || pUnit->m_Selected || m_LocalSelection.GetCount() >= kSelectionLimit) return;
    // Garrisoned units and units whose current order type is 0 are refused. Passes that do not
    // check for these themselves rely on this line.
    if (pUnit->m_Garrisoned || pUnit->GetCurrentOrderType() == 0) return;
    m_LocalSelection.AddTail(pUnit);
    pUnit->m_Selected = 1;
    m_pSeam->SendCommand(kSelectUnitCommand, pUnit->GetHandle());
}

// Tolerates a unit that is not in the list: the flag is cleared anyway, and the command is still
// sent unless silent is set.
void SelectionManager::DeselectUnit(Unit* pUnit, int silent) {
    if (!pUnit) return;
    m_pSeam->ResetCommandMode();
    if (K_List<Unit*>::Node* pNode = selection_internal::FindNode(m_LocalSelection, pUnit))
        m_LocalSelection.Remove(pNode);
    pUnit->m_Selected = 0;
    if (!silent) m_pSeam->SendCommand(kDeselectUnitCommand, pUnit->GetHandle());
}

// Sends one command for the whole list, even when the list is already empty.
void SelectionManager::DeselectAllUnits() {
    m_pSeam->ResetCommandMode();
    for (K_List<Unit*>::Node* p = m_LocalSelection.GetHeadNode(); p; p = p->m_pNext)
        p->m_Data->m_Selected = 0;
    m_LocalSelection.RemoveAll();
    m_pSeam->SendCommand(kDeselectAllUnitsCommand, 0);
}

void SelectionManager::SelectBuilding(uint32_t building) {
    // A refused building leaves the former one selected, because this test comes before any
    // change.
    if (building == kNoBuilding || !m_pSeam->IsBuildingSelectable(building)) return;
    m_pSeam->PlayBuildingSelectSound(building);
    // Must run before the new handle is stored, as it clears the flag of the old building and sets
    // m_SelectedBuilding to kNoBuilding. Peers therefore receive the deselect command before the
    // select command.
    DeselectBuilding(0);
    m_SelectedBuilding = building;
    m_pSeam->SetBuildingSelected(building, 1);
    m_pSeam->SendCommand(kSelectBuildingCommand, int32_t(building));
}

void SelectionManager::DeselectBuilding(int silent) {
    // The pending command mode is dropped even when no building is selected; only the steps after
    // the next test depend on one.
    m_pSeam->ResetCommandMode();
    if (m_SelectedBuilding == kNoBuilding) return;
    m_pSeam->SetBuildingSelected(m_SelectedBuilding, 0);
    m_SelectedBuilding = kNoBuilding;
    if (!silent) m_pSeam->SendCommand(kDeselectBuildingCommand, 0);
}

uint32_t SelectionManager::CountSelectedPeasants() const {
    uint32_t count = 0;
    for (K_List<Unit*>::Node* p = m_LocalSelection.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->IsPeasant()) ++count;
    return count;
}

// Starts a walk that GetNextLocalSelected continues with the same cursor; null ends it. Advance
// before deselecting the unit just returned, because the next step reads that unit's node.
Unit* SelectionManager::GetFirstLocalSelected(K_List<Unit*>::Node*& cursor) const {
    cursor = m_LocalSelection.GetHeadNode();
    return cursor ? cursor->m_Data : nullptr;
}

Unit* SelectionManager::GetNextLocalSelected(K_List<Unit*>::Node*& cursor) const {
    // A null cursor stays null, so calling again after the end keeps returning null.
    cursor = cursor ? cursor->m_pNext : nullptr;
    return cursor ? cursor->m_Data : nullptr;
}

// Judges the whole selection by its first unit. An empty selection is not foreign.
int SelectionManager::IsSelectionForeign() const {
    K_List<Unit*>::Node* pHead = m_LocalSelection.GetHeadNode();
    return pHead && pHead->m_Data->m_Player != m_LocalPlayer;
}

int SelectionManager::IsSelectedBuildingForeign() const {
    return m_SelectedBuilding != kNoBuilding &&
           m_pSeam->GetBuildingOwner(m_SelectedBuilding) != m_LocalPlayer;
}

void SelectionManager::SortSelection() {
    // Units with gear first, then the rest; each part from the highest type rank down, in
    // selection order among equal ranks.
    for (K_List<Unit*>& list : m_SortLists) list.RemoveAll();
    for (K_List<Unit*>::Node* p = m_LocalSelection.GetHeadNode(); p; p = p->m_pNext) {
        Unit* pUnit = p->m_Data;
        // For a mounted unit the gear is looked up on the mount, while the rank compared below is
        // still the unit's own.
        const Unit* pGearHolder = pUnit->m_pMount ? pUnit->m_pMount : pUnit;
        K_List<Unit*>& list = m_SortLists[pGearHolder->m_pRiziruGear ? 0 : 1];
        // Insertion sort, highest rank first. The >= steps past equal ranks and so keeps their
        // order: ranks 2, 5a, 5b, 1 become 5a, 5b, 2, 1. With a plain > the later 5b would land
        // before 5a.
        K_List<Unit*>::Node* pBefore = list.GetHeadNode();
        while (pBefore && pBefore->m_Data->GetRank() >= pUnit->GetRank()) pBefore = pBefore->m_pNext;
        if (pBefore) {
            list.InsertBefore(pUnit, pBefore);
        } else {
            list.AddTail(pUnit);
        }
    }
    // Only the order changes. The same units go back in, so their flags stay set and no command is
    // sent.
    m_LocalSelection.RemoveAll();
    for (K_List<Unit*>& list : m_SortLists)
        for (K_List<Unit*>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
            m_LocalSelection.AddTail(p->m_Data);
    for (K_List<Unit*>& list : m_SortLists) list.RemoveAll();
}

void SelectionManager::PruneHiddenSelection() {
    using namespace selection_internal;
    if (K_List<Unit*>::Node* pHead = m_LocalSelection.GetHeadNode()) {
        Unit* pFirst = pHead->m_Data;
        // The first unit stands for the selection. If it is own or allied, the whole step ends
        // here, before the building test too.
        if (AreAllies(pFirst->m_Player, m_LocalPlayer)) return;
        const Data_Units* pRow = pFirst->GetTypeRecord();
        // Wildlife (clan 4) stays selected when out of sight.
        if (!pRow || pRow->m_Clan != 4) {
            // Hidden units are gathered first and deselected afterwards, because DeselectUnit
            // removes nodes from the list being walked.
            Unit* hidden[kSelectionLimit];
            uint32_t count = 0;
            for (K_List<Unit*>::Node* p = pHead; p && count < kSelectionLimit; p = p->m_pNext)
                if (!m_pSeam->IsUnitVisible(m_LocalPlayer, p->m_Data)) hidden[count++] = p->m_Data;
            for (uint32_t i = 0; i < count; ++i) DeselectUnit(hidden[i], 0);
        }
    }
    if (m_SelectedBuilding != kNoBuilding && !m_pSeam->IsBuildingVisible(m_LocalPlayer, m_SelectedBuilding))
        DeselectBuilding(0);
}

void SelectionManager::ForgetUnit(Unit* pUnit) {
    if (!pUnit) return;
    // The test keeps the loss of an unselected unit from resetting the pending command mode, which
    // DeselectUnit does on every call. Checking both flag and list catches a unit that is marked
    // in only one of them.
    if (pUnit->m_Selected || selection_internal::FindNode(m_LocalSelection, pUnit)) DeselectUnit(pUnit, 1);
    RemoveHover(pUnit);
}

// Follows the same rule as the selection: flag and list change together, and the flag rules out
// duplicates. Hovering sends no command.
void SelectionManager::AddHover(Unit* pUnit) {
    if (!pUnit || pUnit->m_Hover || m_Hover.GetCount() >= kSelectionLimit) return;
    m_Hover.AddTail(pUnit);
    pUnit->m_Hover = 1;
}

void SelectionManager::RemoveHover(Unit* pUnit) {
    if (!pUnit) return;
    if (K_List<Unit*>::Node* pNode = selection_internal::FindNode(m_Hover, pUnit)) m_Hover.Remove(pNode);
    pUnit->m_Hover = 0;
}

void SelectionManager::ClearHover() {
    for (K_List<Unit*>::Node* p = m_Hover.GetHeadNode(); p; p = p->m_pNext) p->m_Data->m_Hover = 0;
    m_Hover.RemoveAll();
}

void SelectionManager::SetHighlightedBuilding(uint32_t building) {
    // The old highlight goes off before the new one goes on. Setting the same building again
    // therefore ends with it highlighted; the reverse order would leave it dark.
    if (m_HighlightedBuilding != kNoBuilding) m_pSeam->SetBuildingHighlighted(m_HighlightedBuilding, 0);
    m_HighlightedBuilding = building;
    if (building != kNoBuilding) m_pSeam->SetBuildingHighlighted(building, 1);
}

void SelectionManager::ClearHighlightedBuilding() { SetHighlightedBuilding(kNoBuilding); }

// The local player's units of the selection, from the first up to the first foreign one.
void SelectionManager::SetUnitLocalGroups(int group, int) {
    for (K_List<Unit*>::Node* p = m_LocalSelection.GetHeadNode(); p; p = p->m_pNext) {
        if (p->m_Data->m_Player != m_LocalPlayer) break;
        p->m_Data->m_LocalGroup = group;
    }
}

void SelectionManager::AssignGroup(int group) {
    if (m_LocalSelection.GetCount() == 0 && m_SelectedBuilding == kNoBuilding) return;
    // Group -1 means no group: the selected units and building lose their number, and other
    // members of any group are left alone.
    if (group == -1) {
        for (K_List<Unit*>::Node* p = m_LocalSelection.GetHeadNode(); p; p = p->m_pNext)
            p->m_Data->m_LocalGroup = -1;
        if (m_SelectedBuilding != kNoBuilding) m_pSeam->SetBuildingLocalGroup(m_SelectedBuilding, -1);
    } else {
        K_List<Unit*>::Node* cursor;
        // The former members are released before the new ones are marked, or the loop would wipe
        // the new marks. If A and B hold group 3 and B and C are selected, A and B go to -1, then
        // B and C get 3.
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(m_LocalPlayer, cursor); p;
             p = gUnitManager.GetNextPlayerUnit(m_LocalPlayer, cursor))
            if (p->m_LocalGroup == group) p->m_LocalGroup = -1;
        m_pSeam->ClearBuildingLocalGroup(m_LocalPlayer, group);
        // An own building takes the group by itself; otherwise the number goes to the selected
        // units.
        if (m_SelectedBuilding != kNoBuilding && m_pSeam->GetBuildingOwner(m_SelectedBuilding) == m_LocalPlayer) {
            m_pSeam->SetBuildingLocalGroup(m_SelectedBuilding, group);
        } else {
            SetUnitLocalGroups(group, 1);
        }
    }
    m_pSeam->SendCommand(kAssignGroupCommand, group);
}

// Unlike AssignGroup, the present members keep the group. A unit stores one number, so adding it
// here takes it out of its former group.
void SelectionManager::AddToGroup(int group) {
    if (group == -1) return;
    if (m_LocalSelection.GetCount() == 0 && m_SelectedBuilding == kNoBuilding) return;
    if (m_SelectedBuilding != kNoBuilding && m_pSeam->GetBuildingOwner(m_SelectedBuilding) == m_LocalPlayer) {
        m_pSeam->SetBuildingLocalGroup(m_SelectedBuilding, group);
    } else {
        SetUnitLocalGroups(group, 0);
    }
    m_pSeam->SendCommand(kAddToGroupCommand, group);
}

// Replaces the selection without the usual deselect and select calls, so that one select-group
// command stands for the entire change instead of one command per unit.
void SelectionManager::SelectGroup(int group) {
    m_pSeam->CancelMouseAction();
    if (m_SelectedBuilding != kNoBuilding) m_pSeam->SetBuildingSelected(m_SelectedBuilding, 0);
    m_SelectedBuilding = kNoBuilding;
    for (K_List<Unit*>::Node* p = m_LocalSelection.GetHeadNode(); p; p = p->m_pNext)
        p->m_Data->m_Selected = 0;
    m_LocalSelection.RemoveAll();
    // A building with this group number wins, and units with the same number are then not
    // selected.
    const uint32_t building = m_pSeam->FindBuildingOfLocalGroup(m_LocalPlayer, group);
    if (building != kNoBuilding) {
        m_SelectedBuilding = building;
        m_pSeam->SetBuildingSelected(building, 1);
        m_pSeam->SendCommand(kSelectGroupCommand, group);
        return;
    }
    K_List<Unit*>::Node* cursor;
    // Units are added directly, because SelectUnit would send a command for each. The limit and
    // the garrison test are therefore repeated here.
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(m_LocalPlayer, cursor);
         p && m_LocalSelection.GetCount() < kSelectionLimit;
         p = gUnitManager.GetNextPlayerUnit(m_LocalPlayer, cursor)) {
        if (p->m_Garrisoned || p->m_LocalGroup != group) continue;
        m_LocalSelection.AddTail(p);
        p->m_Selected = 1;
    }
    // The units come in the player's list order, so they are sorted before use. A group without
    // members leaves the selection empty, and the command is still sent.
    SortSelection();
    m_pSeam->SendCommand(kSelectGroupCommand, group);
}

int32_t SelectionManager::CountGroupUnits(int group) const {
    if (group == -1) return 0;
    // With a building selected the result is 1 for any group except -1, without looking at the
    // units.
    if (m_SelectedBuilding != kNoBuilding) return 1;
    int32_t count = 0;
    K_List<Unit*>::Node* cursor;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(m_LocalPlayer, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(m_LocalPlayer, cursor))
        if (p->m_LocalGroup == group) ++count;
    return count;
}

// Returns a group only if the selection is exactly that group. Mixed numbers, a foreign first unit
// or an empty selection give -1.
int SelectionManager::GetSelectionGroup() const {
    if (m_SelectedBuilding != kNoBuilding) return m_pSeam->GetBuildingLocalGroup(m_SelectedBuilding);
    K_List<Unit*>::Node* pHead = m_LocalSelection.GetHeadNode();
    if (!pHead || pHead->m_Data->m_Player != m_LocalPlayer) return -1;
    const int group = pHead->m_Data->m_LocalGroup;
    if (group == -1) return -1;
    for (K_List<Unit*>::Node* p = pHead; p; p = p->m_pNext)
        if (p->m_Data->m_LocalGroup != group) return -1;
    // Catches a partial selection: with five units in group 2 and four of them selected, 5 differs
    // from 4 and the result is -1. Garrisoned members count too, although SelectGroup leaves them
    // out.
    return CountGroupUnits(group) == int32_t(m_LocalSelection.GetCount()) ? group : -1;
}

// Own is tested before allied because AreAllies also accepts the same player. An owner who is
// neither enemy nor ally gives kNoRelation, which PassesRelation treats as no restriction.
int SelectionManager::GetRelationFilter() const {
    K_List<Unit*>::Node* pHead = m_LocalSelection.GetHeadNode();
    if (!pHead) return kNoRelation;
    const int owner = pHead->m_Data->m_Player;
    if (owner == m_LocalPlayer) return kOwn;
    if (selection_internal::AreEnemies(owner, m_LocalPlayer)) return kHostile;
    if (selection_internal::AreAllies(owner, m_LocalPlayer)) return kAllied;
    return kNoRelation;
}

int SelectionManager::PassesRelation(const Unit* pUnit, int relation) const {
    switch (relation) {
    case kOwn: return pUnit->m_Player == m_LocalPlayer;
    case kHostile: return selection_internal::AreEnemies(pUnit->m_Player, m_LocalPlayer);
    // Lets the local player's own units through as well, since AreAllies is true for equal
    // players.
    case kAllied: return selection_internal::AreAllies(pUnit->m_Player, m_LocalPlayer);
    default: return 1;
    }
}

// The picking passes: this machine's interface only.
namespace selection_internal {
// A unit that a click or a box may pick.
int IsCandidate(Unit* pUnit, int localPlayer) {
    if (pUnit->IsDeadOrDying() || pUnit->m_Garrisoned) return 0;
    if (IsAnimalType(pUnit->m_Type) || pUnit->IsCreature() || pUnit->m_AmbientOnly) return 0;
    return gSelectionManager.GetSeam().IsUnitVisible(localPlayer, pUnit);
}
} // namespace selection_internal

void UnitManager::ClickSelect(const PickRay& ray) {
    using namespace selection_internal;
    SelectionManager& s = gSelectionManager;
    LocalSelectionSeam& seam = s.GetSeam();
    s.ClearHover();
    int relation = SelectionManager::kNoRelation;
    // Without shift the click replaces the selection, or goes to ClickSelectAllLike when ctrl is
    // held. With shift it changes the present one, limited to the first unit's relation, and does
    // nothing while a building is selected.
    if (!seam.IsKeyPressed(LocalSelectionSeam::kShift)) {
        if (seam.IsKeyPressed(LocalSelectionSeam::kCtrl)) {
            ClickSelectAllLike(ray);
            return;
        }
        s.DeselectAllUnits();
        s.DeselectBuilding(0);
    } else {
        if (s.HasSelectedBuilding()) return;
        relation = s.GetRelationFilter();
    }
    const int local = s.GetLocalPlayer();
    // The first unit hit in the order of the visible list is taken; distances along the ray are
    // not compared.
    ForEachUnitInView([&](Unit* pUnit) {
        if (!IsCandidate(pUnit, local) || !s.PassesRelation(pUnit, relation)) return 1;
        if (!seam.HitTestModel(pUnit, ray)) return 1;
        // With shift this toggles the unit. After a plain click the flags were just cleared, so
        // the unit is selected.
        if (pUnit->m_Selected) {
            s.DeselectUnit(pUnit, 0);
        } else {
            s.SelectUnit(pUnit);
        }
        s.SortSelection();
        return 0;
    });
}

void UnitManager::ClickSelectAllLike(const PickRay& ray) {
    using namespace selection_internal;
    SelectionManager& s = gSelectionManager;
    LocalSelectionSeam& seam = s.GetSeam();
    s.ClearHover();
    int relation = SelectionManager::kNoRelation;
    if (seam.IsKeyPressed(LocalSelectionSeam::kShift)) {
        if (s.HasSelectedBuilding()) return;
        relation = s.GetRelationFilter();
    } else {
        s.DeselectBuilding(0);
        s.DeselectAllUnits();
    }
    const int local = s.GetLocalPlayer();
    // The walk only finds the unit; SelectAllLike then makes its own walk. A miss without shift
    // leaves nothing selected, because the old selection is already gone.
    Unit* pHit = nullptr;
    ForEachUnitInView([&](Unit* pUnit) {
        if (!IsCandidate(pUnit, local) || !s.PassesRelation(pUnit, relation)) return 1;
        if (!seam.HitTestModel(pUnit, ray)) return 1;
        pHit = pUnit;
        return 0;
    });
    if (pHit) SelectAllLike(pHit);
}

void UnitManager::SelectAllLike(Unit* pUnit) {
    using namespace selection_internal;
    if (!pUnit) return;
    SelectionManager& s = gSelectionManager;
    const int local = s.GetLocalPlayer();
    // The owner of the given unit decides what counts as alike. A unit that is neither own,
    // hostile nor allied selects nothing.
    int relation;
    if (pUnit->m_Player == local) {
        relation = SelectionManager::kOwn;
    } else if (AreEnemies(pUnit->m_Player, local)) {
        relation = SelectionManager::kHostile;
    } else if (AreAllies(pUnit->m_Player, local)) {
        relation = SelectionManager::kAllied;
    } else {
        return;
    }
    const int32_t type = pUnit->m_Type;
    ForEachUnitInView([&](Unit* p) {
        if (p->IsDeadOrDying() || IsRiddenHorse(p) || !s.GetSeam().IsUnitVisible(local, p)) return 1;
        int like = 0;
        // Type matters for own units only. An own unit of type 7 gathers own units of type 7,
        // while an enemy gathers enemies of every type. The allied case excludes the local player,
        // whom AreAllies would accept.
        if (relation == SelectionManager::kOwn) like = p->m_Player == local && p->m_Type == type;
        if (relation == SelectionManager::kHostile) like = AreEnemies(p->m_Player, local);
        if (relation == SelectionManager::kAllied) like = p->m_Player != local && AreAllies(p->m_Player, local);
        if (like) s.SelectUnit(p);
        return 1;
    });
    s.SortSelection();
}

void UnitManager::BoxSelect(const PickRay&, const ScreenRect& rect, int replace) {
    using namespace selection_internal;
    SelectionManager& s = gSelectionManager;
    LocalSelectionSeam& seam = s.GetSeam();
    const int local = s.GetLocalPlayer();
    int relation = SelectionManager::kNoRelation;
    // A nonzero replace starts afresh even while shift is held.
    if (!seam.IsKeyPressed(LocalSelectionSeam::kShift) || replace) {
        s.DeselectAllUnits();
        s.DeselectBuilding(0);
    } else {
        if (s.HasSelectedBuilding()) return;
        relation = s.GetRelationFilter();
    }
    // A shift box starts from the relation of the present selection, so a hostile or allied one
    // keeps its kind whatever the box contains.
    int hostileMark = relation == SelectionManager::kHostile;
    int alliedMark = relation == SelectionManager::kAllied;
    s.m_BoxList.RemoveAll();
    ForEachUnitInView([&](Unit* pUnit) {
        if (!IsCandidate(pUnit, local) || !seam.IsInScreenRect(pUnit, rect)) return 1;
        s.m_BoxList.AddTail(pUnit);
        // The first own unit fixes the relation to kOwn, and later units no longer change the
        // marks. A box over an enemy, an ally and an own unit sets both marks, yet ends with kOwn
        // and takes only the own unit.
        if (relation == SelectionManager::kNoRelation) {
            if (pUnit->m_Player == local) {
                relation = SelectionManager::kOwn;
            } else if (AreAllies(pUnit->m_Player, local)) {
                alliedMark = 1;
            } else {
                hostileMark = 1;
            }
        }
        return 1;
    });
    // Precedence is own, then hostile, then allied. Units are selected only after the walk, since
    // any unit in the box can still change this choice.
    int pick = SelectionManager::kNoRelation;
    if (relation == SelectionManager::kOwn) {
        pick = SelectionManager::kOwn;
    } else if (hostileMark) {
        pick = SelectionManager::kHostile;
    } else if (alliedMark) {
        pick = SelectionManager::kAllied;
    }
    if (pick != SelectionManager::kNoRelation)
        for (K_List<Unit*>::Node* p = s.m_BoxList.GetHeadNode(); p; p = p->m_pNext)
            if (s.PassesRelation(p->m_Data, pick)) s.SelectUnit(p->m_Data);
    s.m_BoxList.RemoveAll();
    s.SortSelection();
}

void UnitManager::SelectAllOnScreen() {
    using namespace selection_internal;
    SelectionManager& s = gSelectionManager;
    s.DeselectBuilding(0);
    s.DeselectAllUnits();
    const int local = s.GetLocalPlayer();
    ForEachUnitInView([&](Unit* p) {
        // Leaves out peasants and takes only the local player's units, without asking the seam
        // about visibility. Garrisoned units are turned away later by SelectUnit.
        if (p->m_Player != local || p->IsPeasant() || p->IsDeadOrDying() || IsRiddenHorse(p)) return 1;
        if (IsAnimalType(p->m_Type) || p->IsCreature() || p->m_AmbientOnly) return 1;
        s.SelectUnit(p);
        return 1;
    });
    s.SortSelection();
}

void UnitManager::UpdateHoverAtCursor(const PickRay& ray) {
    using namespace selection_internal;
    SelectionManager& s = gSelectionManager;
    const int local = s.GetLocalPlayer();
    // Goes through the whole view instead of stopping at a hit, so that units the ray has left
    // lose their hover. Repeated calls are harmless, as AddHover ignores a unit already flagged.
    ForEachUnitInView([&](Unit* p) {
        if (p->IsDeadOrDying() || p->IsCreature() || p->m_AmbientOnly) return 1;
        if (s.GetSeam().IsUnitVisible(local, p) && s.GetSeam().HitTestModel(p, ray)) {
            s.AddHover(p);
        } else if (p->m_Hover) {
            s.RemoveHover(p);
        }
        return 1;
    });
}

void UnitManager::UpdateHoverInRect(const PickRay&, const ScreenRect& rect) {
    using namespace selection_internal;
    SelectionManager& s = gSelectionManager;
    const int local = s.GetLocalPlayer();
    // A drag up or to the left gives reversed corners, so a copy is put in order: (300, 200) to
    // (100, 50) becomes (100, 50) to (300, 200).
    ScreenRect r = rect;
    if (r.m_X1 < r.m_X0) std::swap(r.m_X0, r.m_X1);
    if (r.m_Y1 < r.m_Y0) std::swap(r.m_Y0, r.m_Y1);
    ForEachUnitInView([&](Unit* p) {
        if (p->IsDeadOrDying() || IsRiddenHorse(p) || p->IsCreature() || p->m_AmbientOnly) return 1;
        if (s.GetSeam().IsUnitVisible(local, p) && s.GetSeam().IsInScreenRect(p, r)) {
            s.AddHover(p);
        } else if (p->m_Hover) {
            s.RemoveHover(p);
        }
        return 1;
    });
}

// A pure query that changes neither selection nor hover. It returns the first hit in visible-list
// order or null, and does not test visibility for the local player.
Unit* UnitManager::PickUnit(const PickRay& ray, int skipDead) {
    using namespace selection_internal;
    Unit* pHit = nullptr;
    ForEachUnitInView([&](Unit* p) {
        if ((skipDead && p->IsDeadOrDying()) || IsRiddenHorse(p) || p->m_Garrisoned) return 1;
        if (!gSelectionManager.GetSeam().HitTestModel(p, ray)) return 1;
        pHit = p;
        return 0;
    });
    return pHit;
}
