// What a projectile in flight meets besides units and buildings: the world objects (rice
// fields, boulders, loads), the scenery of the level and the magic objects, each asked through
// its own index in that order. Within the first kind that yields a hit every object the segment
// meets goes on the projectile's hit list and the last one met is the one hit.
//
// Scenery answers by its Data_StaticObjects row, in the columns the projectiles read: material
// class (field 18), the model's hit boxes in place of the plain box (22), the angle in degrees
// by which it turns a deflectable shot aside (23; 0 for none), and that deflection's effect and
// sound (24, 25). World objects answer by their impact category and magic objects by their
// targetable category.
//
// The ground a shot comes down on is the level's terrain: its water surfaces, its ground types
// (from the terrain textures) and the slope's normal, which turns a bouncing shot. A shot whose
// impact leaves an object behind makes it on the ground where the shot came down.
#include "units/ProjectileWiring.h"

#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/Projectile.h"
#include "units/UnitSeams.h"
#include "world/GameLevel.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/LevelMap.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdint>

namespace projectilewiring_internal {

struct Keys {
    uint32_t m_Keys[64];
    uint32_t m_Count = 0;
};

int CollectKey(uint32_t key, void* pUser) {
    Keys& keys = *static_cast<Keys*>(pUser);
    if (keys.m_Count < 64) keys.m_Keys[keys.m_Count++] = key;
    return 1;
}

int SegmentMeetsCentredBox(const K_Vector3& a, const K_Vector3& b, const K_Vector3& centre,
                           const K_Vector3& half, K_Vector3& point) {
    return SegmentMeetsBox(a, b, centre - half, centre + half, point);
}

int ObjectMet(const Object& object, const K_Vector3& a, const K_Vector3& b, K_Vector3& point) {
    const int count = object.GetHitBoxCount();
    K_OrientedBox box;
    for (int i = 0; i < count; ++i)
        if (object.GetHitBox(box, i) && box.IntersectSegment(a, b, point)) return 1;
    return 0;
}

// With the type's hit-box flag: the model's kind-4 boxes 0 and 1 turned and placed with the
// object; else the object's box about its position.
int StaticObjectMet(const StaticObject& object, const K_Vector3& a, const K_Vector3& b,
                    K_Vector3& point) {
    if (object.m_pTypeRecord && object.m_pTypeRecord->m_UseModelHitBoxes && object.m_pModel) {
        for (int i = 0; i < 2; ++i) {
            AttachBox attach;
            if (!GetModelSeam().GetAttachPoint(object.m_pModel, 4, i, attach)) continue;
            K_OrientedBox box;
            box.m_HalfExtents = attach.m_HalfExtents;
            K_Vector3 centre = attach.m_Centre;
            object.m_Orientation.RotateVector(centre);
            box.m_Centre = centre + object.m_Position;
            box.m_Rotation = object.m_Orientation;
            if (box.IntersectSegment(a, b, point)) return 1;
        }
        return 0;
    }
    return SegmentMeetsCentredBox(a, b, object.m_Position, object.m_HalfExtents, point);
}

int IsAlliedShot(int shooter, int owner) {
    return owner == shooter || GetPlayerSeam().AreAllied(shooter, owner);
}

const Terrain* LevelTerrain() {
    return GetGameLevelMap().GetTerrain();
}

class GameProjectileWorld : public ProjectileWorldSeam {
public:
    int GetWaterLevel(float x, float y, float& level) override {
        const Terrain* pTerrain = LevelTerrain();
        if (!pTerrain) return ProjectileWorldSeam::GetWaterLevel(x, y, level);
        return pTerrain->GetWaterLevelAt(x, y, &level);
    }

    int32_t GetGroundType(float x, float y) override {
        const Terrain* pTerrain = LevelTerrain();
        return pTerrain ? pTerrain->GetGroundType(x, y) : ProjectileWorldSeam::GetGroundType(x, y);
    }

    // Off the terrain (or with none) the ground is flat.
    void GetGroundNormal(float x, float y, K_Vector3& normal) override {
        ProjectileWorldSeam::GetGroundNormal(x, y, normal);
        const Terrain* pTerrain = LevelTerrain();
        if (!pTerrain) return;
        K_Vector3 n = normal;
        pTerrain->GetHeightAndNormal(x, y, &n);
        if (n.z > 0.0f) normal = n;
    }

    void CreateObject(int32_t type, int player, const K_Vector3& at) override {
        if (type < 0) return;
        K_Matrix transform;
        transform.SetIdentity();
        transform.SetTranslation(at);
        gObjectManager.CreateObject(type, player, transform, -1);
    }

    int FindObjectHit(Projectile* pShot, const K_Vector3& from, const K_Vector3& to,
                      int32_t& kind, uint32_t& handle, K_Vector3& point) override {
        if (from.x == to.x && from.y == to.y && from.z == to.z) return 0;
        const float gx = pShot->m_HalfExtents.x + 2.0f, gy = pShot->m_HalfExtents.y + 2.0f;
        const SweepRect rect = {pShot->m_Position.x - gx, pShot->m_Position.y - gy,
                                pShot->m_Position.x + gx, pShot->m_Position.y + gy};
        if (FindObjects(pShot, rect, from, to, kind, handle, point)) return 1;
        if (FindStaticObjects(pShot, rect, from, to, kind, handle, point)) return 1;
        return FindMagicObjects(pShot, rect, from, to, kind, handle, point);
    }

    int GetObjectHitTraits(int32_t kind, uint32_t handle, ProjectileObjectTraits& out) override {
        if (kind == kObjectKindObject) {
            const Object* p = GetObjectByHandle(handle, 0);
            if (!p || p->IsFree() || !p->m_pTypeRecord) return 0;
            out.m_MaterialClass = p->m_pTypeRecord->m_ImpactCategory;
            out.m_RiceField = p->IsRiceField();
            return 1;
        }
        if (kind == kObjectKindStaticObject) {
            StaticObject* p = GetStaticObjectByHandle(handle, 0);
            if (!p || p->IsFree() || !p->m_pTypeRecord) return 0;
            const Data_StaticObjects& row = *p->m_pTypeRecord;
            out.m_MaterialClass = row.m_MaterialClass;
            out.m_Destructible = p->IsDestructible();
            out.m_DeflectAngle = row.m_DeflectAngle > 0 ? float(row.m_DeflectAngle) : 0.0f;
            out.m_DeflectEffect = row.m_DeflectEffect;
            out.m_DeflectSound = row.m_DeflectSound;
            return 1;
        }
        if (kind == kObjectKindMagicObject) {
            const MagicObject* p = GetLiveMagicObject(handle, 0);
            if (!p) return 0;
            out.m_MaterialClass = 2;
            return 1;
        }
        return 0;
    }

private:
    // Every object met goes on the hit list; the last one is the hit.
    static void Take(Projectile* pShot, int32_t objectKind, uint32_t objectHandle,
                     const K_Vector3& met, int32_t& kind, uint32_t& handle, K_Vector3& point) {
        pShot->AddToHitList(uint32_t(objectKind), objectHandle);
        kind = objectKind;
        handle = objectHandle;
        point = met;
    }

    static int FindObjects(Projectile* pShot, const SweepRect& rect, const K_Vector3& from,
                           const K_Vector3& to, int32_t& kind, uint32_t& handle, K_Vector3& point) {
        SweepIndex& index = gSweepIndexes[kSweepObjects];
        if (!index.GetQuantum()) return 0;
        Keys keys;
        index.QueryRect(CollectKey, &keys, rect);
        int found = 0;
        for (uint32_t i = 0; i < keys.m_Count; ++i) {
            Object* p = gObjectManager.GetObjectBySlot(keys.m_Keys[i]);
            if (!p || p->IsFree() || p->m_Removed || p->IsSpawner()) continue;
            const uint32_t h = uint32_t(p->GetHandle());
            if (!pShot->TakesHitOn(kObjectKindObject, h)) continue;
            K_Vector3 met;
            if (!ObjectMet(*p, from, to, met)) continue;
            Take(pShot, kObjectKindObject, h, met, kind, handle, point);
            found = 1;
        }
        return found;
    }

    static int FindStaticObjects(Projectile* pShot, const SweepRect& rect, const K_Vector3& from,
                                 const K_Vector3& to, int32_t& kind, uint32_t& handle,
                                 K_Vector3& point) {
        if (!gStaticSweepIndex.IsBuilt()) return 0;
        Keys keys;
        gStaticSweepIndex.QueryRect(CollectKey, &keys, rect);
        int found = 0;
        for (uint32_t i = 0; i < keys.m_Count; ++i) {
            StaticObject* p = gStaticObjectManager.GetObjectBySlot(int32_t(keys.m_Keys[i]));
            if (!p || p->IsFree() || p->IsDead() || p->IsIndestructible()) continue;
            const uint32_t h = uint32_t(p->GetHandle());
            if (!pShot->TakesHitOn(kObjectKindStaticObject, h)) continue;
            K_Vector3 met;
            if (!StaticObjectMet(*p, from, to, met)) continue;
            Take(pShot, kObjectKindStaticObject, h, met, kind, handle, point);
            found = 1;
        }
        return found;
    }

    // Magic objects of the shooter's allies are passed over, whatever the player.
    static int FindMagicObjects(Projectile* pShot, const SweepRect& rect, const K_Vector3& from,
                                const K_Vector3& to, int32_t& kind, uint32_t& handle,
                                K_Vector3& point) {
        SweepIndex& index = gSweepIndexes[kSweepMagicObjects];
        if (!index.GetQuantum()) return 0;
        Keys keys;
        index.QueryRect(CollectKey, &keys, rect);
        int found = 0;
        for (uint32_t i = 0; i < keys.m_Count; ++i) {
            if (!gMagicObjectManager.IsInitialised() || keys.m_Keys[i] >= kMagicObjectPoolSize) continue;
            MagicObject* p = gMagicObjectManager.GetMagicObjectByIndex(keys.m_Keys[i]);
            if ( p->IsFree() || p->IsDestroyed() || !p->IsTargetable()) continue;
            if (IsAlliedShot(pShot->GetPlayer(), p->GetPlayer())) continue;
            const uint32_t h = uint32_t(p->GetHandle());
            if (!pShot->TakesHitOn(kObjectKindMagicObject, h)) continue;
            K_Vector3 centre, half, met;
            p->GetBoundingBox(centre, half);
            if (!SegmentMeetsCentredBox(from, to, centre, half, met)) continue;
            Take(pShot, kObjectKindMagicObject, h, met, kind, handle, point);
            found = 1;
        }
        return found;
    }
};

GameProjectileWorld s_ProjectileWorld;
ProjectileWorldSeam* s_pPrevious = nullptr;

} // namespace projectilewiring_internal

void InstallProjectileWiring() {
    using namespace projectilewiring_internal;
    if (gProjectileSeams.m_pWorld == &s_ProjectileWorld) return;
    s_pPrevious = gProjectileSeams.m_pWorld;
    gProjectileSeams.m_pWorld = &s_ProjectileWorld;
}

void RemoveProjectileWiring() {
    using namespace projectilewiring_internal;
    if (gProjectileSeams.m_pWorld != &s_ProjectileWorld) return;
    gProjectileSeams.m_pWorld = s_pPrevious;
    s_pPrevious = nullptr;
}
