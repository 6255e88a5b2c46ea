#pragma once
// The one owner of every building: a pool of 500 records kept for the whole process, the active
// list in creation order, the free list, each player's buildings, and per player and type the
// completed buildings linked through the records. Creates, destroys, replaces and hands over
// buildings, runs them once per game turn, answers the counting and limit questions, keeps the
// nine shared models and feeds the sync checksum. Built by the frame's construction table;
// main thread only.
#include "buildings/BuildingModel.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class Building;

constexpr uint32_t kBuildingPoolSize = 500;
constexpr int32_t kBuildingPlayerCount = 10;
constexpr int32_t kBuildingManagerVersion = 100;
constexpr uint32_t kBuildingLogRecordKind = 1;
constexpr int kSharedModelCount = 9;
constexpr int32_t kSharedHorseModel = 8;

// Per player and type: the completed buildings, linked through their next/previous-of-type
// links; spare is 1 once a complete peasant hut joined.
struct CompletedListEntry {
    Building* m_pFirst;
    Building* m_pLast;
    int32_t m_Count;
    int32_t m_Spare;
};

// One building entry of a level file, as the level reader hands it over.
struct LevelBuildingEntry {
    K_Quaternion m_Rotation;
    K_Vector3 m_Position;
    int32_t m_Type; // -1: an empty entry
    int32_t m_Unused[2];
    int32_t m_NameIndex;
    int32_t m_Owner;
    uint32_t m_FirePercent;
    uint32_t m_HitPointPercent;
};

namespace buildings_io {
struct BuildingsSavedPart;
}

class BuildingManager {
public:
    BuildingManager();
    ~BuildingManager();
    BuildingManager(const BuildingManager&) = delete;
    BuildingManager& operator=(const BuildingManager&) = delete;

    // 1, or 0 when the pool cannot be had. A shared model whose data row is missing is left out
    // with a refusal line; one that is named but does not load is fatal.
    int Init();
    void Reset();
    void Shutdown();
    int IsInitialised() const { return m_pPool != nullptr; }

    // Shared models lent to buildings by clan (2, 3, 5; any other as 0).
    static int32_t RallyFlagModelIndex(int32_t clan);
    static int32_t SecondModelIndex(int32_t clan);
    const BuildingModel& GetSharedModel(int32_t index) const { return m_SharedModels[index < 0 || index >= kSharedModelCount ? 0 : index]; }

    // Creation and removal. A handle other than -1 asks for its slot, which must be free.
    // Types without a row and owners outside 0..9 are refused (null).
    Building* CreateBuilding(int32_t type, int32_t player, int32_t handle, int32_t initialState);
    void DestroyBuilding(Building* pBuilding);
    Building* ReplaceBuilding(Building* pBuilding, int32_t type, int32_t player);
    void ChangeOwner(Building* pBuilding, int32_t player);
    // The level's entries: each with a type that has a row, an owner 0..9 and a finite
    // position and rotation is placed complete (a zero rotation is the identity; a name index
    // without a name places it unnamed); others are refused with a refusal line naming the
    // entry. 1 when all were placed.
    int PlaceLevelBuildings(const LevelBuildingEntry* pEntries, uint32_t count);

    void Update(uint32_t gameTime);

    // Each of the player's buildings killed (the player defeated, the game's end).
    void KillPlayerBuildings(int32_t player);
    // The interface's hut cycling: the hut after the locally selected one in the completed list
    // of the clan's hut type (the first when the selection is none of them or the last).
    Building* GetNextPeasantHut(int32_t player);
    // The building leaves its completed list and is appended again (no storage change).
    void MoveToEndOfTypeList(Building* pBuilding);

    // Spatial queries over the building index (the square clamped to the map).
    Building* FindBuildingContainingPoint(float x, float y); // null off the map
    Building* FindBuildingAt(int32_t player, const K_Vector3& point, float radius);
    Building* FindBuildingByExitPoint(int32_t player, const K_Vector3& point, float radius);
    // The first building hit by the ray (its pick boxes, or with wholeBody its hit boxes), live
    // or not, in the order of the active list, which stands in for the drawing's visible list.
    Building* FindBuildingOnRay(const K_Vector3& origin, const K_Vector3& direction, int wholeBody);
    // The standing building under the mouse: the first in list order whose pick boxes the ray
    // meets (ruins and buildings dying are passed over); null for none.
    Building* HoverByRay(const K_Vector3& origin, const K_Vector3& direction);
    // Per frame, before the scenery is drawn: each building of the drawing's visible list
    // fades the scenery in front of it (Building::FadeSceneryInFront).
    void FadeSceneryInFront(const K_Vector3& eye, uint32_t frameTime);
    // Every active building's drawn model takes the skin (the model detail option).
    void SetSkin(int skin);

    // Lookups; players, types, slots and handles are checked (null or 0 outside).
    Building* GetBuildingByHandle(uint32_t handle, int anyGeneration);
    Building* GetBuildingAt(uint32_t slot);
    Building* GetFirstPlayerBuilding(int32_t player, K_List<Building*>::Node*& cursor);
    Building* GetNextPlayerBuilding(int32_t player, K_List<Building*>::Node*& cursor);
    int32_t GetPlayerBuildingCount(int32_t player) const;
    void AddToPlayerList(Building* pBuilding);
    void RemoveFromPlayerList(Building* pBuilding);
    K_List<Building*>& GetActiveList() { return m_ActiveList; }
    K_List<Building*>& GetFreeList() { return m_FreeList; }

    // Completed lists.
    void LinkCompleted(Building* pBuilding, int showMessage);
    void UnlinkCompleted(Building* pBuilding);
    CompletedListEntry* GetCompletedListEntry(int32_t player, int32_t type);
    Building* GetFirstBuildingOfType(int32_t player, int32_t type);
    int HasBuildingOfType(int32_t player, int32_t type);
    int32_t GetBuildingCount(int32_t player, int32_t type);
    int32_t GetBuildingCountWithTransform(int32_t player, int32_t type);
    int HasBuildingOfTypeOrTransform(int32_t player, int32_t type);
    Building* FindBuildingOfTypeOrTransform(int32_t player, int32_t type);
    Building* GetNthBuildingOfType(int32_t player, int32_t type, int32_t n);
    int HasBuildingUnderConstruction(int32_t player, int32_t type);
    int32_t CountUnderConstruction(int32_t player, int32_t type);
    int32_t CountBuildingsWithUnitInside(int32_t player);

    // Peasant-hut flags.
    Building* FindHutWithFirstFlag(int32_t player, int32_t type);
    int32_t CountHutsWithFirstFlag(int32_t player, int32_t type);
    int32_t CountHutsWithSecondFlag(int32_t player, int32_t type);
    void PassHutFlags(int32_t player, int32_t type);

    Building* GetFirstBurningBuilding(int32_t player);
    Building* GetNextBurningBuilding(int32_t player);

    // Type tables.
    int IsTypeDisabled(int32_t type) const;
    void EnableType(int32_t type);
    void DisableType(int32_t type);
    int IsTypeAllowed(int32_t type) const;
    void SetTypeAllowed(int32_t type, int on);
    void ResetTypeLimits(int32_t player);
    void SetTypeLimit(int32_t player, int32_t type, int32_t value);
    int32_t GetTypeLimit(int32_t player, int32_t type) const;

    // Build limits (watchtowers).
    static int IsLimitedType(int32_t type);
    int32_t GetBuildLimit(int32_t player, int32_t type);
    int CanBuildAnother(int32_t player, int32_t type);
    int32_t GetRemainingBuildable(int32_t player, int32_t type);
    // The types that would raise the limit, sorted by their rows' sort key; 1 when any.
    int ListLimitRaisingTypes(int32_t player, int32_t type, K_List<int32_t>& list);

    // Drawn marks (per pool slot; presentation writes and reads them).
    void ClearDrawnMarks();
    void MarkDrawn(const Building* pBuilding);
    int IsDrawn(const Building* pBuilding) const;

    // The first completed building of every (player, type) as 204-byte records: folded into
    // the running checksum from 0, or (writeToLog) written to the game log as kind 1 and 0
    // returned.
    uint32_t ComputeSyncChecksum(int writeToLog);

    int32_t m_Version;

private:
    friend struct buildings_io::BuildingsSavedPart; // the saved game's building part rebuilds the lists
    void LoadSharedModels();
    void ClearTables();
    void ReturnToFreeList(Building* pBuilding);
    void SetPlayerFlags(const Building* pBuilding);
    Building* FindNear(int32_t player, const K_Vector3& point, float radius, int byExit);
    Building* HutWalk(int32_t player, int32_t type, int flag, int32_t* pCount);

    Building* m_pPool;
    K_List<Building*> m_ActiveList;
    K_List<Building*> m_FreeList;
    K_List<Building*>* m_pPlayerLists;
    uint32_t m_BurningCursor;
    int32_t m_TypeDisabled[111];
    K_BitArray m_TypeAllowed;
    int32_t m_TypeLimits[kBuildingPlayerCount][111];
    CompletedListEntry m_Completed[kBuildingPlayerCount][111];
    BuildingModel m_SharedModels[kSharedModelCount];
    K_BitArray m_DrawnMarks;
};

extern BuildingManager& gBuildingManager;

namespace building_manager_globals {
void BuildBuildingManager();
void DestroyBuildingManager();
} // namespace building_manager_globals
