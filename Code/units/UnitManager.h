#pragma once
// The one owner of every unit: a pool of 2000 slots that lives for the whole process, the
// active and free lists, each player's units, and per player the units of each type and the
// peasants of each job. Runs the unit step of every game turn in a fixed order and answers the
// game's counting and lookup questions. Built by the frame's construction table; main thread
// only.
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "world/GlobalSlot.h"

#include <cstdint>

class LevelMap;
class SelectionManager;
class Unit;
struct PickRay;
struct ScreenRect;

constexpr int32_t kPeasantJobCount = 10;

// A type or job list: intrusive through each unit's next and previous links.
struct UnitListHead {
    Unit* m_pFirst;
    Unit* m_pLast;
    int32_t m_Count;
    int32_t m_RoundRobin; // FindNextIdleUnit's last position
};

class UnitManager {
public:
    UnitManager();
    ~UnitManager();
    UnitManager(const UnitManager&) = delete;
    UnitManager& operator=(const UnitManager&) = delete;

    int Init(); // 1, or 0 when the pool cannot be had
    void Reset();
    void Shutdown();
    int IsInitialised() const { return m_Initialised; }

    // A new unit, or null: no free slot, no free order node, a type without a row, a player
    // outside 0..9, or (handle not -1) a saved handle whose slot is not free.
    Unit* CreateUnit(int32_t type, int32_t player, const K_Vector3& position,
                     const K_Quaternion& rotation, int32_t handle);
    // Game set-up of a new game (after Reset): one unit for each of the level's unit placements
    // in file order, the player at the placement's word 44; the units created count in their
    // owner's statistics (horse types 79 and 81 aside) and a named placement's unit is given to
    // the scripts by name. A placement of type -1 makes nothing; an unknown type, a player
    // outside 0..9, a position or rotation that is not finite, or no free slot is refused with a
    // refusal line naming the record's byte offset in the array. The placements are released
    // afterwards. 1 when every placement was made.
    int CreateLevelUnits(LevelMap& map);
    void FreeUnit(Unit* pUnit);
    void SetUnitPlayer(Unit* pUnit, int32_t player); // nothing while releasing or off 0..9
    void UnlinkFromTypeList(Unit* pUnit); // nothing for a unit in no list
    void LinkToTypeList(Unit* pUnit);     // by its owner, peasant job or type
    // The player-list part of SetUnitPlayer, for a caller that handles the type list itself.
    void MovePlayerList(Unit* pUnit, int32_t player);
    int IsReleasing() const { return m_Releasing; }

    void UpdateAll(uint32_t time);
    // The unit part of the sync checksum (write 0), or the images written to the game log.
    uint32_t ComputeSyncValue(int write);

    // Lookups. Indexes, players, types and jobs are checked: out of range gives null or 0.
    Unit* GetUnitByIndex(uint32_t index);
    Unit* GetFirstPlayerUnit(int32_t player, K_List<Unit*>::Node*& cursor);
    Unit* GetNextPlayerUnit(int32_t player, K_List<Unit*>::Node*& cursor);
    Unit* GetFirstUnitOfType(int32_t player, int32_t type);
    Unit* GetLastUnitOfType(int32_t player, int32_t type);
    int HasUnitOfType(int32_t player, int32_t type);
    int32_t CountUnitsOfType(int32_t player, int32_t type);
    Unit* GetNthUnitOfType(int32_t player, int32_t type, int32_t n);
    int32_t CountUnitsOfJob(int32_t player, int32_t job);
    Unit* GetFirstUnitOfJob(int32_t player, int32_t job);
    Unit* GetLastUnitOfJob(int32_t player, int32_t job);
    int IsInTypeList(int32_t player, int32_t type, const Unit* pUnit);
    int IsInJobList(int32_t player, int32_t job, const Unit* pUnit);
    int32_t CountDeadOrDying(int32_t player);
    int32_t GetPopulation(int32_t player);
    float GetMeanDamageValue(int32_t type);
    // The Data_Units word at byte 420 of a type (0 for a type without a row): the interface's
    // command handling tests it for a unit's effective type.
    int32_t GetTypeWord420(int32_t type);
    Unit* FindFirstIdleUnit(int32_t player, int32_t type);
    Unit* FindNextIdleUnit(int32_t player, int32_t type);
    // The same walk with the caller's own round-robin position: the list head's position is
    // simulation (the computer players' peasant search moves it), a local key keeps its own.
    Unit* FindNextIdleUnit(int32_t player, int32_t type, int32_t& roundRobin);
    // The idle-peasants key: the local selection (building and units) is emptied, then takes the
    // local player's idle peasants from the first one round the list until it comes back.
    void SelectAllIdlePeasants(SelectionManager& selection);
    // Game set-up, near its end: every active unit's fade-in start goes back to 0.
    void ResetEffectTimes();
    void KillPlayerUnits(int32_t player);

    // Mouse picking over the units in view, for the local selection (SelectionManager.cpp):
    // this machine's only, never read by the turn.
    void UpdateHoverAtCursor(const PickRay& ray);
    void UpdateHoverInRect(const PickRay& ray, const ScreenRect& rect);
    void ClickSelect(const PickRay& ray);
    void ClickSelectAllLike(const PickRay& ray);
    void BoxSelect(const PickRay& ray, const ScreenRect& rect, int replace);
    void SelectAllLike(Unit* pUnit);
    void SelectAllOnScreen();
    Unit* PickUnit(const PickRay& ray, int skipDead);

    // Training costs with the player's techniques for a building type applied.
    int32_t GetRiceCost(int32_t player, int32_t type, int32_t buildingType);
    int32_t GetWaterCost(int32_t player, int32_t type, int32_t buildingType);

    // The level scripts' mass order resets.
    void DisengageAllUnits();
    void ClearAllUnitOrders();
    void ClearAllNonPeasantOrders();

    // Per-type movement values taken from a unit's model (its set-up and type change fill them).
    void ComputeTypeMovement(const Unit* pUnit);
    float GetState0Rate(const Unit* pUnit) const;
    float GetState2Rate(const Unit* pUnit) const;
    float GetRunSpeed(const Unit* pUnit) const;
    float GetWalkSpeed(const Unit* pUnit) const;
    float GetBaseRunSpeed(const Unit* pUnit) const;

    K_List<Unit*>& GetActiveList() { return m_ActiveList; }
    K_List<Unit*>& GetFreeList() { return m_FreeList; }
    int32_t GetPlayerUnitCount(int32_t player) const;
    UnitListHead* GetTypeListHead(int32_t player, int32_t type);
    UnitListHead* GetJobListHead(int32_t player, int32_t job);

    int32_t m_SilhouettesEnabled;
    int32_t m_UnreachableTeleportingAllowed;

private:
    friend struct UnitSavedPart; // the saved game's units part (Units_IO.cpp)
    UnitListHead* HeadFor(const Unit* pUnit);
    void ResetLists();
    void ReleaseSlot(Unit* pUnit); // out of the active list, released, to the free list's tail
    K_List<Unit*>::Node* FirstActiveAfter(uint32_t serial);
    static uint32_t FoldOrderImages(const Unit& unit, int write, uint32_t value);
    int32_t GetCost(int32_t player, int32_t type, int32_t buildingType, int water);
    float MovementTable(int table, const Unit* pUnit) const;

    Unit* m_pUnits;
    K_List<Unit*> m_ActiveList;
    K_List<Unit*> m_FreeList;
    K_List<Unit*> m_PlayerLists[10];
    uint32_t m_LastAIStepTime;
    int32_t m_Releasing;
    uint32_t m_ActiveSerial; // counts creations: the update pass's place in creation order
    UnitListHead m_TypeLists[10][155];
    UnitListHead m_JobLists[10][kPeasantJobCount];
    float m_MeanDamageValues[155];
    float m_MovementTables[6][155]; // tables 1..6: 1 / state 0 length, state 0 length,
                                    // 1 / state 2 length, speeds of states 20, 28, 29
    int32_t m_Initialised;
};

extern UnitManager& gUnitManager;

namespace unit_manager_globals {
void BuildUnitManager();
void DestroyUnitManager();
} // namespace unit_manager_globals
