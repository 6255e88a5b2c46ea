#pragma once
// Scenery placed by the level (trees, rocks, fences, spawn points, water sources), typed by
// Data_StaticObjects. It stays where it is placed but can be damaged, burn, be felled, spread
// fire, hide what lies behind it from sight and turn see-through in front of units. Instances
// live in StaticObjectManager's pool (one global, gStaticObjectManager); its per-turn burning is
// simulation, its fading, effects and drawing are display.
#include "k_standard/K_List.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <functional>

class Effect;
class LevelSeam;
class K_File;
class K_OrientedBox;
class ModelInstance;
class VisualObject;
struct Data_StaticObjects;

constexpr int32_t kStaticObjectVersion = 101;
constexpr int32_t kStaticObjectVersionNoWater = 100;
constexpr int32_t kStaticObjectTypeCount = 83;
constexpr int32_t kStaticTypeRemains = 29;
constexpr int32_t kStaticType61 = 61;
constexpr int32_t kStaticTypeSpawnPoint = 66;
constexpr int32_t kStaticTypeWaterSource = 70;
constexpr int32_t kMaxStaticObjects = 5000;
constexpr int32_t kBurnLevelFull = 0x640000; // 100.0 in 16.16
constexpr uint32_t kStaticRecordSize = 145;  // version 101; 100 lacks the water region (141)

class StaticObject : public WorldObject {
public:
    StaticObject();
    ~StaticObject() override;

    int IsDead() override;
    int IsHiddenFrom(int player) override;
    // The saved part. Load refuses a version other than 100 and 101 and a type outside
    // -1..82; nothing changes unless the whole part was read. A level's object whose saved
    // type differs takes that type's row (refused without one), model, look and cover.
    int Load(K_File& file) override;
    int Save(K_File& file) override;
    // The data tool's writer: either version, so that a file reads back byte for byte.
    int SaveAs(K_File& file, int32_t version);

    int IsIndestructible() const;
    int IsDestroyed() const;
    int IsDestructible() const;
    int IsForest() const;
    int IsSpawnPoint() const { return m_Type == kStaticTypeSpawnPoint; }
    int IsWaterSource() const { return m_Type == kStaticTypeWaterSource; }
    int IsType61() const { return m_Type == kStaticType61; }
    int HasCollisionModel() const;
    int HasSharedModel() const;
    // Walkers steer round it and no unit is put on it: standing, with a collision model.
    int BlocksMovement() const { return !IsDestroyed() && HasCollisionModel(); }

    // 1, or 0 for a type without a row (nothing set up then).
    int Setup(int32_t type, const K_Vector3& position, const K_Quaternion& rotation);
    void Remove();

    void AddHitPoints(int32_t amount);
    void AddBurn(int32_t amount);
    void TakeDamage(int32_t amount, int32_t kind, int halve);
    void AttachHitEffect(int32_t effect);
    void StopHitEffect();
    void StopFireEffects();
    void UpdateBurning(uint32_t now);
    void SpreadFire(uint32_t now);
    void ThrowFire(int count);
    void UpdateFireEffects();
    void Fell(int force);

    // Footprint: the model's kind-4 attach point 1 at the position; 0 without a model.
    int GetFootprint(K_Vector3& minimum, K_Vector3& maximum) const;
    void MarkCover(int set);
    void SetSkin(int skin);

    void MakeSeeThrough(uint32_t frameTime);
    // Each visible static object of a forest type whose box `hits` answers 1 for turns
    // see-through: the trees between the camera and what the local player must see.
    static void FadeVisibleForest(const std::function<int(const K_OrientedBox&)>& hits, uint32_t frameTime);
    void UpdateSeeThrough(uint32_t frameTime);
    void UpdateFrame(uint32_t frameTime);

    int32_t m_StaticVersion;
    int32_t m_Type;
    int32_t m_HitPoints; // 16.16
    int32_t m_BurnLevel; // 16.16, 0 .. 100.0
    int32_t m_WaterRegion;
    float m_SeeThroughAlpha;
    float m_RemainsAlpha;
    int32_t m_TypeValues[3];
    int32_t m_Reserved;
    Effect* m_pHitEffect;
    Effect* m_pFireEffects[3];
    ModelInstance* m_pModel;
    ModelInstance* m_pOldModel;
    VisualObject* m_pImage;
    int32_t m_SeeThroughActive;
    int32_t m_FadingBack;
    uint32_t m_SeeThroughTime;
    uint32_t m_RemainsFadeStart;
    uint32_t m_LastFireSpreadTime;
    uint32_t m_FireSpreadInterval;
    const Data_StaticObjects* m_pTypeRecord;
    K_Vector3 m_Scale;
    uint8_t m_Type61Flag;

private:
    void ResetStaticFields();
    ModelInstance* LoadTypeModel(const Data_StaticObjects* pRecord);
    void TakeSavedType(const Data_StaticObjects* pRecord);
};

class StaticObjectManager {
public:
    StaticObjectManager();
    ~StaticObjectManager();
    StaticObjectManager(const StaticObjectManager&) = delete;
    StaticObjectManager& operator=(const StaticObjectManager&) = delete;

    // Game set-up: the pool for count objects (at most 5000), the static sweep index, then the
    // objects of the five placement lists. 1, or 0 when the sweep index cannot be set up.
    int LoadLevel(int32_t count);
    void Shutdown();
    void FreeTypeModels();
    ModelInstance* GetTypeModel(int32_t type);

    StaticObject* GetObjectBySlot(int32_t slot) const; // null outside the pool
    StaticObject* FirstObject(K_List<StaticObject*>::Node*& pCursor) const;
    StaticObject* NextObject(K_List<StaticObject*>::Node*& pCursor) const;
    StaticObject* FindStaticObjectAt(float x, float y);
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetActiveCount() const { return int32_t(m_ActiveList.GetCount()); }

    void Update(uint32_t now);
    void UpdateFrame(uint32_t frameTime);
    void DrawOpaque();
    void DrawSeeThrough();
    void DrawLate();
    void SetSkin(int skin);

    // The five placement passes, in the order LoadLevel runs them. Each reads its list from the
    // level and releases it; records with a type outside the table, past the pool or with
    // missing rows create nothing.
    void CreatePlacedObjects();
    void CreateUnscaledObjects();
    void CreateWaterSources();
    void CreateSpawnPoints();
    void CreateType61Objects();
    // How many objects those passes would create from the level behind the seam (the pool's
    // slots 0 to n - 1 that a fresh level fills), without touching the pool or the level's
    // lists: what a saved game's static objects may name, known before the level is loaded.
    static int32_t CountPlacedObjects(LevelSeam& level);

    int32_t m_Initialised;
    int32_t m_Reserved;
    int32_t m_Capacity;
    StaticObject* m_pObjects;
    K_List<StaticObject*> m_ActiveList;
    K_List<StaticObject*> m_FreeList;
    K_List<StaticObject*> m_SeeThroughList;
    K_List<StaticObject*> m_LateList;
    int32_t m_TreeFadeEnabled;
    ModelInstance* m_pTypeModels[kStaticObjectTypeCount];

private:
    StaticObject* CreateFromPlacement(int32_t type, const K_Vector3& position,
                                      const K_Quaternion& rotation, int32_t nameIndex,
                                      int32_t waterRegion);
    void DrawList(K_List<StaticObject*>& list, int lighting);
};

extern StaticObjectManager& gStaticObjectManager;

// The static object of a handle: slots below 4000 and below the level's capacity (a level holds
// up to 5000, and fewer than 4000 leave the rest of the range past its array); null for a
// destroyed object, or unless anyGeneration, for a handle of another generation.
StaticObject* GetStaticObjectByHandle(uint32_t handle, int anyGeneration);

namespace static_object_globals {
void BuildStaticObjectManager();
void DestroyStaticObjectManager();
} // namespace static_object_globals
