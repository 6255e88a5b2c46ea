#pragma once
// The replicated selections: for each player 0..9 the units it has selected (at most 90), its
// selected building, and the control-group number of every unit and building. They change only
// when a player's selection commands are executed in the turn, on every machine in the same
// order, and the order commands of a player act on its list. The local selection, the hover
// list and picking are the interface's; nothing here is presentation. Main thread only.
//
// Still seams (their owners replace them):
//   SelectionSeam   buildings (which are alive, their replicated groups, the first building of
//                   a player in a group) and the observer alliances of a player whose set-up
//                   slot holds no playing player
#include "k_standard/K_List.h"
#include "world/ObjectHandle.h"

#include <cstdint>

class Unit;

constexpr uint32_t kSelectionPlayerCount = 10;
constexpr uint32_t kSelectionLimit = 90;
constexpr int32_t kNoGroup = -1;
constexpr uint32_t kSelectionUnitSlots = 2000; // the unit pool's size

class SelectionSeam {
public:
    virtual ~SelectionSeam();
    // 1 when the handle resolves to a live building (exact generation).
    virtual int IsBuildingLive(uint32_t building);
    virtual int GetBuildingOwner(uint32_t building); // -1 without one
    // Every building of the player whose replicated group is `group` gets -1.
    virtual void ClearBuildingGroup(int player, int group);
    virtual void SetBuildingGroup(uint32_t building, int group);
    // The first building of the player (in its building list) in the replicated group, else
    // 0xFFFF.
    virtual uint32_t FindBuildingOfGroup(int player, int group);
    // The player's set-up slot holds no playing player (slot state 6).
    virtual int IsObserver(int player);
    // Sets the player's alliance bits for players 0..7 to `allies` (bit n: player n).
    virtual void SetObserverAllies(int player, uint32_t allies);
    // Building::HighlightRallyBuilding.
    virtual void HighlightRallyBuilding(uint32_t building);
};

class PlayerSelections {
public:
    PlayerSelections();
    ~PlayerSelections();
    PlayerSelections(const PlayerSelections&) = delete;
    PlayerSelections& operator=(const PlayerSelections&) = delete;

    void SetSeam(SelectionSeam* pSeam); // null restores the empty seam
    SelectionSeam& GetSeam() const { return *m_pSeam; }
    // The end of a game: every list emptied, no selected buildings, no unit groups.
    void Reset();

    // Players outside 0..9 and null units do nothing (queries answer 0 or null).
    void AddToPlayerSelection(int player, Unit* pUnit);
    void RemoveFromPlayerSelection(int player, Unit* pUnit);
    void ClearPlayerSelection(int player);
    // A dying unit leaves the first list that holds it, searched from player 9 down; its flag
    // stays and nothing is refreshed.
    void DropFromPlayerSelections(Unit* pUnit);
    // An inactive unit leaves every list.
    void RemoveFromAllPlayerSelections(Unit* pUnit);
    int IsInPlayerSelection(const Unit* pUnit, int player) const;
    uint32_t GetPlayerSelectionCount(int player) const;
    Unit* GetFirstSelectedUnit(int player, K_List<Unit*>::Node*& cursor) const;
    Unit* GetNextSelectedUnit(int player, K_List<Unit*>::Node*& cursor) const;

    void SetPlayerSelectedBuilding(int player, uint32_t building);
    void ClearPlayerSelectedBuilding(int player);
    void ForgetBuilding(uint32_t building);
    // The player's selected building while it is alive, else 0xFFFF.
    uint32_t GetPlayerSelectedBuilding(int player) const;

    void ApplyAssignGroup(int player, int group);
    void ApplyAddToGroup(int player, int group);
    void ApplySelectGroup(int player, int group);
    // A unit's replicated group (-1 none; a unit whose slot was reused starts with none).
    int GetUnitGroup(const Unit* pUnit) const;
    // Puts a unit in a group (-1: none), as a unit that comes out of a building takes the group
    // of the unit that went in. A null unit does nothing.
    void SetUnitGroup(const Unit* pUnit, int group);

private:
    void Refresh(int player);

    K_List<Unit*> m_Lists[kSelectionPlayerCount];
    uint32_t m_Buildings[kSelectionPlayerCount];
    // Per unit slot: the handle the group was given to, and the group.
    struct GroupEntry {
        uint32_t m_Handle;
        int32_t m_Group;
    };
    GroupEntry m_Groups[kSelectionUnitSlots];
    SelectionSeam* m_pSeam;
};
