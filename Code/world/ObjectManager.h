#pragma once
// The pool of 4000 objects (one global, gObjectManager): the shared models of the object types
// and the three rice looks, the level's objects at game set-up, every object's turn, the state
// records of the sync check and the game log, and the saved objects. The free list is first in,
// first out, so a released slot comes back only after every other free slot was used.
#include "k_standard/K_List.h"
#include "world/Object.h"
#include "world/WorldSeams.h"

#include <cstdint>

class K_File;
class K_Matrix;
class ModelInstance;

constexpr int32_t kObjectManagerVersion = 100;
constexpr uint32_t kMaxObjects = 4000;
constexpr uint32_t kObjectStateRecordSize = 132;
constexpr uint32_t kObjectStateLogKind = 2;
constexpr uint32_t kMaxObjectPlacements = 5000;
constexpr uint32_t kRiceQuadsPerDraw = 200;

class ObjectManager {
public:
    ObjectManager();
    ~ObjectManager();
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;

    int Init(); // 1, or 0 when the pool cannot be allocated
    void Shutdown();
    void Reset();

    // A failing rice model leaves the looks without a model (the fields are drawn as quads and
    // need none); it is reported, not fatal.
    void LoadRiceModels();
    ModelInstance* GetTypeModel(int32_t type);
    ModelInstance* GetRiceModel(int look) const;
    void SetRiceGrowthEnabled(int on) { m_RiceGrowthEnabled = on; }
    int IsRiceGrowthEnabled() const { return m_RiceGrowthEnabled; }

    // handle -1: the head of the free list; otherwise that handle's slot, only when it is free.
    // Null when no slot is to be had or the type has no row.
    Object* CreateObject(int32_t type, int32_t owner, const K_Matrix& transform, int32_t handle);
    void DestroyObject(Object* pObject);

    Object* GetObjectBySlot(uint32_t slot) const; // null outside the pool
    uint32_t GetObjectCount() const { return m_ActiveList.GetCount(); }
    Object* FirstObject(K_List<Object*>::Node*& pCursor) const;
    Object* NextObject(K_List<Object*>::Node*& pCursor) const;
    Object* PickObject(const K_Vector3& origin, const K_Vector3& direction) const;
    Object* FindObjectAt(float x, float y);
    void SetSkin(int skin);

    // The level's three lists, in this order; each releases its list.
    void CreatePairedObjects();
    void CreatePlacedObjects();
    void CreateSpawners();

    void Update(uint32_t now);
    // Once a frame: every rice field with an image as a textured quad, 200 to a draw.
    void DrawRice();

    // toLog 1: each active object's state record to the game log (kind 2); toLog 0: folded into
    // the running checksum from seed, which is returned.
    uint32_t WriteStates(int toLog, uint32_t seed = 0);

    // One saved object: type, owner and handle, then the object's own part. LoadObject re-creates
    // it in its slot (which must lie in the pool and be free, its type must have a row); 1 ok.
    int SaveObject(Object& object, K_File& file);
    int LoadObject(K_File& file);

    int32_t m_Version;
    int32_t m_Initialised;
    Object* m_pObjects;
    K_List<Object*> m_ActiveList;
    K_List<Object*> m_FreeList;
    int32_t m_RiceLookFrames[3];
    ModelInstance* m_pTypeModels[kObjectTypeCount];
    ModelInstance* m_pRiceModels[3];
    int32_t m_RiceGrowthEnabled;
    int32_t m_RiceMaterials; // 1 when both rice materials have their animation's textures
    float m_RiceFrameU[3];
    float m_RiceFrameV[3];
    float m_RiceFrameWidth;
    float m_RiceFrameHeight;
    RiceVertex m_RiceVertices[4 * kRiceQuadsPerDraw];
    uint16_t m_RiceIndices[6 * kRiceQuadsPerDraw];
    int32_t m_RiceQuadCount;

private:
    void FlushRice();
    Object* CreatePlaced(int32_t type, const K_Matrix& transform, int32_t nameIndex);
    void FreeModels();
};

extern ObjectManager& gObjectManager;

// The object of a handle (slots below 4000): null for a removed object, or unless anyGeneration,
// for a handle of another generation.
Object* GetObjectByHandle(uint32_t handle, int anyGeneration);
// Magic objects come with their own pool (bound 800) above the world: the game installs the
// lookup into it; without one no handle resolves.
WorldObject* GetMagicObjectByHandle(uint32_t handle, int anyGeneration);
using MagicObjectLookup = WorldObject* (*)(uint32_t handle, int anyGeneration);
void SetMagicObjectLookup(MagicObjectLookup lookup); // null: none

namespace object_manager_globals {
void BuildObjectManager();
void DestroyObjectManager();
} // namespace object_manager_globals
