#pragma once
// What every player has selected. The local side (this machine only: the local player's
// selection of up to 90 units or one building, the hover list, the highlighted building and the
// local control groups) changes at once when the interface asks and sends the matching game
// command; the replicated side (PlayerSelections, identical on every peer) follows when those
// commands run in the turn. Nothing on the local side is read by the simulation. One global
// object, main thread only.
//
// Until the interface, the input library, the fog and the buildings' side land, the local side
// reaches them through one seam:
//   LocalSelectionSeam  the selection commands sent (by default through gNetCommands), the
//                       modifier keys, the interface's pending command mode and mouse action,
//                       the units' pick tests against a ray or a screen rectangle, and the
//                       buildings by handle (selectable, owner, visibility, flags, local groups,
//                       the selection sound)
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"
#include "units/PlayerSelections.h"

#include <cstdint>

class Unit;

constexpr uint32_t kNoBuilding = 0xFFFF;

// A pick ray from the camera through the mouse, and a screen rectangle in pixels.
struct PickRay {
    K_Vector3 m_Origin;
    K_Vector3 m_Direction;
};
struct ScreenRect {
    float m_X0, m_Y0, m_X1, m_Y1;
};

enum SelectionCommand : int32_t {
    kSelectUnitCommand = 0,
    kDeselectUnitCommand = 1,
    kDeselectAllUnitsCommand = 2,
    kSelectBuildingCommand = 3,
    kDeselectBuildingCommand = 4,
    kAssignGroupCommand = 21,
    kAddToGroupCommand = 22,
    kSelectGroupCommand = 23,
};

class LocalSelectionSeam {
public:
    virtual ~LocalSelectionSeam() {}
    // The command with its 16-bit value (a handle or a group; none for 2 and 4).
    virtual void SendCommand(int32_t id, int32_t value);
    enum Key { kShift = 0, kCtrl = 1 };
    virtual int IsKeyPressed(int32_t) { return 0; } // either key of the pair, keyboard present
    virtual void ResetCommandMode() {}              // the interface's pending command mode
    virtual void CancelMouseAction() {}             // InterfaceMouse::CancelAction
    // Unit::HitTestModel and Unit::IsInScreenRect (the model boxes of attachment group 2).
    virtual int HitTestModel(Unit*, const PickRay&) { return 0; }
    virtual int IsInScreenRect(Unit*, const ScreenRect&) { return 0; }
    virtual int IsUnitVisible(int player, Unit* pUnit); // FOW::IsUnitVisible (the units' seam)
    // Buildings by handle: a building without a type record counts as selectable.
    virtual int IsBuildingSelectable(uint32_t) { return 1; }
    virtual int GetBuildingOwner(uint32_t) { return -1; }
    virtual int IsBuildingVisible(int, uint32_t) { return 1; } // FOW::IsBuildingVisible
    virtual void SetBuildingSelected(uint32_t, int) {}
    virtual void SetBuildingHighlighted(uint32_t, int) {}
    virtual int GetBuildingLocalGroup(uint32_t) { return -1; }
    virtual void SetBuildingLocalGroup(uint32_t, int) {}
    // Every building of the player whose local group is `group` gets -1.
    virtual void ClearBuildingLocalGroup(int, int) {}
    // The player's first building (in its building list) of the local group, or kNoBuilding.
    virtual uint32_t FindBuildingOfLocalGroup(int, int) { return kNoBuilding; }
    virtual void PlayBuildingSelectSound(uint32_t) {}
};

class SelectionManager {
public:
    SelectionManager();
    ~SelectionManager();
    SelectionManager(const SelectionManager&) = delete;
    SelectionManager& operator=(const SelectionManager&) = delete;

    int Init(); // 1 (the lists allocate as they fill)
    void Reset();
    void Shutdown();
    void SetSeam(LocalSelectionSeam* pSeam); // null restores the default
    LocalSelectionSeam& GetSeam() const { return *m_pSeam; }
    void SetLocalPlayer(int player) { m_LocalPlayer = player; }
    int GetLocalPlayer() const { return m_LocalPlayer; }
    PlayerSelections& GetPlayerSelections() { return m_PlayerSelections; }

    // The local selection.
    void SelectUnit(Unit* pUnit);
    void DeselectUnit(Unit* pUnit, int silent);
    void DeselectAllUnits();
    void SelectBuilding(uint32_t building);
    void DeselectBuilding(int silent);
    uint32_t GetSelectedBuilding() const { return m_SelectedBuilding; }
    int HasSelectedBuilding() const { return m_SelectedBuilding != kNoBuilding; }
    uint32_t GetSelectionCount() const { return m_LocalSelection.GetCount(); }
    uint32_t CountSelectedPeasants() const;
    Unit* GetFirstLocalSelected(K_List<Unit*>::Node*& cursor) const;
    Unit* GetNextLocalSelected(K_List<Unit*>::Node*& cursor) const;
    int IsSelectionForeign() const;
    int IsSelectedBuildingForeign() const;
    void SortSelection();
    void PruneHiddenSelection(); // the game turn's selection step
    // A freed unit leaves the local selection (silently) and the hover list.
    void ForgetUnit(Unit* pUnit);

    void AddHover(Unit* pUnit);
    void RemoveHover(Unit* pUnit);
    void ClearHover();
    uint32_t GetHoverCount() const { return m_Hover.GetCount(); }
    void SetHighlightedBuilding(uint32_t building);
    void ClearHighlightedBuilding();
    uint32_t GetHighlightedBuilding() const { return m_HighlightedBuilding; }

    // Local control groups (the digit keys).
    void AssignGroup(int group);
    void AddToGroup(int group);
    void SelectGroup(int group);
    int32_t CountGroupUnits(int group) const;
    int GetSelectionGroup() const;

    // The replicated side, as the command executors call it.
    void ApplyAssignGroup(int player, int group) { m_PlayerSelections.ApplyAssignGroup(player, group); }
    void ApplyAddToGroup(int player, int group) { m_PlayerSelections.ApplyAddToGroup(player, group); }
    void ApplySelectGroup(int player, int group) { m_PlayerSelections.ApplySelectGroup(player, group); }

    // Picking: the relation of the local selection's first unit (-1 none, 0 own, 1 hostile,
    // 2 allied) and whether a unit passes it.
    enum Relation { kNoRelation = -1, kOwn = 0, kHostile = 1, kAllied = 2 };
    int GetRelationFilter() const;
    int PassesRelation(const Unit* pUnit, int relation) const;

    // The box-selection list of the picking passes (emptied after each box).
    K_List<Unit*> m_BoxList;

private:
    void SetUnitLocalGroups(int group, int clearFirst);

    K_List<Unit*> m_Hover;
    K_List<Unit*> m_LocalSelection;
    PlayerSelections m_PlayerSelections;
    K_List<Unit*> m_SortLists[2];
    uint32_t m_HighlightedBuilding;
    uint32_t m_SelectedBuilding;
    int m_LocalPlayer;
    LocalSelectionSeam* m_pSeam;
};

extern SelectionManager& gSelectionManager;

namespace selection_manager_globals {
void BuildSelectionManager();
void DestroySelectionManager();
} // namespace selection_manager_globals
