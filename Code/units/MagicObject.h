#pragma once
// A magic object: a world object that a spell, an ability, a projectile, a script or the level
// leaves standing, with an owner, hit points, its own sight and one or two ability objects that
// do its work. The 800 of them live in the MagicObjectManager's pool.
//
// Until the ability objects, models, effects and the buildings' containment test land, they come
// through one seam:
//   MagicObjectSeam  ability objects made on the object or at a transform, moved, switched on,
//                    released, their keep-running flag; the live building under a point and a
//                    free spot near it; the script's named objects
#include "buildings/BuildingModel.h"
#include "world/SightObject.h"

#include <cstdint>

class Effect;
class MagicAbility;
struct Data_MagicObjects;
class K_String;

constexpr int32_t kMagicObjectVersion = 100;

class MagicObjectSeam {
public:
    virtual ~MagicObjectSeam() {}
    // MagicAbilityManager::CreateOnHolder (ability, owner, holder): null for none.
    virtual MagicAbility* CreateOnHolder(int32_t, int, WorldObject*) { return nullptr; }
    // MagicAbilityManager::CreateAtTransform (ability, owner, point, rotation).
    virtual MagicAbility* CreateAtTransform(int32_t, int, const K_Vector3&, const K_Quaternion&) {
        return nullptr;
    }
    virtual void SetPosition(MagicAbility*, const K_Vector3&) {}
    virtual void SetActive(MagicAbility*, int) {}
    virtual void Release(MagicAbility*) {}
    virtual int KeepsRunning(MagicAbility*) { return 0; } // the keep-running flag
    // BuildingManager::FindBuildingContainingPoint: 1 when a live building covers the point.
    virtual int IsInsideBuilding(float, float) { return 0; }
    // FindFreePosition (point, spacing, out, radius): 1 with a free spot.
    virtual int FindFreeSpot(const K_Vector3&, float, float, K_Vector3&) { return 0; }
    virtual void AddNamedObject(const K_String&, uint32_t) {} // RiziruScriptManager
    virtual int IsPointVisible(int, float, float) { return 1; } // FOW::IsPointVisible
};

extern MagicObjectSeam* gpMagicObjectSeam; // never null
void ResetMagicObjectSeam();

class MagicObject : public SightObject {
public:
    MagicObject();
    ~MagicObject() override;

    int IsDead() override { return IsDestroyed(); }
    int IsHiddenFrom(int player) override;
    int IsAlliedWith(int) override { return 0; }

    void ResetFields();
    // 0 when the point lies in a building with no free spot within 35.0 (nothing changed).
    int Setup(int32_t type, int player, const K_Quaternion& rotation, const K_Vector3& position);
    void Release();
    // 16.16 amount; halve takes half first. A damage type outside 0..5 is taken unscaled.
    void TakeDamage(int32_t amount, int32_t damageType, int halve);
    void OnAbilityStopped(MagicAbility* pAbility);
    // After a load has put back the saved fields (type, record, position, orientation): the
    // type's model and effect again, the box from the model, the grid tree and the sweep index
    // under the slot, and the type's sight.
    void RebuildAfterLoad(uint32_t slot);
    int IsDestroyed() const { return m_Destroyed; }
    int GetPlayer() const { return m_Player; }
    int32_t GetType() const { return m_Type; }
    int IsTargetable() const;

    void SetTransform(const K_Quaternion& rotation, const K_Vector3& translation);
    void SetPositionOnGround(const K_Vector3& point);
    void SetPosition(float x, float y, float height);
    // The model's bounds (attach point 0 of kind 0) about the position; without a model or
    // bounds: half extents 5.0 about the position.
    void GetBoundingBox(K_Vector3& centre, K_Vector3& halfExtents) const;

    int32_t m_Type;
    int32_t m_Destroyed;
    int32_t m_Player;
    uint32_t m_CreationClock; // engine clock at set-up: saved, read by nothing in the turn
    uint32_t m_CreationTime;  // game time
    // The model as the simulation reads it (its registered boxes and animation lengths, served
    // like the buildings' by model name); null without one. The drawing keeps its own copy.
    BuildingModel* m_pModel;
    float m_Alpha;
    Effect* m_pEffect;        // the effect's owner link: cleared by the effect when it ends
    const Data_MagicObjects* m_pRecord;
    int32_t m_Reserved;
    int32_t m_Active;
    int32_t m_HitPoints; // 16.16
    MagicAbility* m_pMainAbility;
    MagicAbility* m_pSecondAbility;
    int32_t m_Version;

private:
    void RefreshIndexes();
    void LoadModel();

    BuildingModel m_Model; // what m_pModel points to while the object has a model
};
