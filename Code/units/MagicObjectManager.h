#pragma once
// The one owner of every magic object: a pool of 800 made at start-up, a free list taken from
// the front and given back at the back, the live ones in creation order and per player (at most
// 100 each). The turn's magic-object step removes the destroyed ones.
#include "k_standard/K_List.h"
#include "units/MagicObject.h"

#include <cstdint>

class LevelMap;

constexpr uint32_t kMagicObjectPoolSize = 800;
constexpr uint32_t kMagicObjectsPerPlayer = 100;
constexpr int32_t kMagicObjectPlayers = 10;

class MagicObjectManager {
public:
    MagicObjectManager();
    ~MagicObjectManager();
    MagicObjectManager(const MagicObjectManager&) = delete;
    MagicObjectManager& operator=(const MagicObjectManager&) = delete;

    int Init(); // 1, or 0 when memory runs out
    void Reset();
    void Shutdown();
    // Game set-up of a new game: the level's placements in file order, then the list released.
    // A placement whose type has no row or whose player is outside 0..9 is refused and logged.
    void CreateLevelMagicObjects(LevelMap& level);

    int CanCreate(int player, int32_t type);
    // handle -1: the first free slot; else (loading) the handle's slot, below 800 and free.
    MagicObject* CreateMagicObject(int32_t type, int player, const K_Quaternion& rotation,
                                   const K_Vector3& position, int32_t handle);
    void RemoveMagicObject(MagicObject* pObject);
    // Loading: the free object of a slot joins the active list and its player's list as it is,
    // for the caller to fill; null when the slot is outside the pool or not free, or the player
    // lies outside 0..9.
    MagicObject* TakeFreeSlot(uint32_t slot, int player);
    void RemovePlayerMagicObjects(int player);
    void RemoveAllPlayerMagicObjects();
    void UpdateAll(uint32_t time);

    MagicObject* GetMagicObjectByIndex(uint32_t i) { return &m_pPool[i]; }
    K_List<MagicObject*>& GetActiveList() { return m_ActiveList; }
    K_List<MagicObject*>& GetFreeList() { return m_FreeList; }
    uint32_t GetPlayerCount(int player) const;
    // The player's objects in list order: the index-th, null past the end or for a player
    // outside 0..9.
    MagicObject* GetPlayerMagicObject(int player, uint32_t index) const;
    int IsInitialised() const { return m_Initialised; }

private:
    void RebuildFreeList();

    MagicObject* m_pPool;
    K_List<MagicObject*> m_ActiveList;
    K_List<MagicObject*> m_FreeList;
    K_List<MagicObject*> m_PlayerLists[kMagicObjectPlayers];
    int32_t m_Version;
    int32_t m_Initialised;
};

extern MagicObjectManager& gMagicObjectManager;
// The live magic object of a handle (bound 800); null for another generation unless asked.
MagicObject* GetLiveMagicObject(uint32_t handle, int anyGeneration);

namespace magic_object_globals {
void BuildMagicObjectManager();
void DestroyMagicObjectManager();
} // namespace magic_object_globals
