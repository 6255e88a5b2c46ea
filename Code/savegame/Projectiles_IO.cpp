// The projectiles' part of a saved game, laid out in ProjectileSavedPart.h: a marker, the part's
// version (100), the number of active projectiles and, in creation order, each one's handle,
// category (its player) and record.
//
// The part is read whole and checked first (slots in the pool and named once, types the manager
// knows, categories 0..9, finite vectors, hit lists of at most ten); then the pool is cleared and
// every projectile is put back in its slot under its saved handle. Nothing is drawn from a random
// stream: the loaded values replace what a set-up would make.
#include "k_standard/K_File.h"
#include "savegame/ProjectileSavedPart.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "world/ObjectHandle.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <memory>
#include <vector>

using projectiles_io::ProjectileSavedRecord;

namespace {

// A kinded reference worth keeping: kinds whose objects the simulation finds again must still
// name a live one; the other kinds (effects, projectiles, decals, images, ability objects) are
// kept as they are, since a shot only compares them with what it meets.
int IsKeptReference(uint32_t kind, uint32_t handle) {
    if (handle == 0xFFFFFFFFu || handle > 0xFFFF || kind == 7 || kind > 11) return 0;
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 11: return GetObjectByKindAndHandle(int32_t(kind), handle) != nullptr;
    default: return 1;
    }
}

// The projectile as this build saves it; its flight groups are written from the projectile.
void CaptureRecord(Projectile& p, ProjectileSavedRecord& r) {
    r.m_Handle = uint32_t(p.GetHandle());
    r.m_Type = p.m_TypeId;
    r.m_Category = p.m_Player;
    r.m_FirerHandle = p.m_FirerHandle;
    r.m_FirerKind = p.m_FirerKind;
    float base[16];
    ProjectileSavedRecord::BaseWords(p, base);
    ProjectileSavedRecord::SetBaseWords(r.m_Base, base);
    // The hit list as the objects still are; the target only while it lives.
    for (uint32_t i = 0; i < p.m_HitCount && i < kProjectileHitListSize; ++i)
        if (IsKeptReference(p.m_HitList[i][0], p.m_HitList[i][1])) {
            r.m_Hits.push_back(p.m_HitList[i][0]);
            r.m_Hits.push_back(p.m_HitList[i][1]);
        }
    r.m_HasTarget = p.m_TargetHandle != 0xFFFF && IsKeptReference(p.m_TargetKind, p.m_TargetHandle);
    r.m_TargetKind = p.m_TargetKind;
    r.m_TargetHandle = p.m_TargetHandle;
    r.m_pLive = &p;
}

} // namespace

struct ProjectileSavedPart : projectiles_io::ProjectileSavedPart {
    static int Save(K_File& file, uint32_t& counter) {
        ProjectileManager& m = gProjectileManager;
        projectiles_io::ProjectileSavedPart part;
        for (uint32_t i = 0; i < m.m_ActiveCount; ++i) {
            std::unique_ptr<ProjectileSavedRecord> r(new ProjectileSavedRecord());
            CaptureRecord(m.m_pPool[m.m_Active[i]], *r);
            part.m_Records.push_back(std::move(r));
        }
        return part.Write(file, counter);
    }

    void Apply() {
        ProjectileManager& m = gProjectileManager;
        // Whatever flies when the load begins ends: the pool holds exactly the file's projectiles.
        m.Reset();
        std::vector<uint8_t> used(kProjectilePoolSize, 0);
        for (const std::unique_ptr<ProjectileSavedRecord>& r : m_Records) {
            const uint32_t slot = GetHandleSlot(r->m_Handle);
            Projectile& p = m.m_pPool[slot];
            const Projectile& g = *r->m_pGroups;
            p.m_pType = &m.m_Types[r->m_Type];
            p.m_TypeId = r->m_Type;
            p.m_Player = r->m_Category;
            p.m_FirerHandle = r->m_FirerHandle & 0xFFFF;
            p.m_FirerKind = r->m_FirerKind;
            p.m_Id = (r->m_Handle << 16) | kObjectKindProjectile;
            p.m_Orientation = r->m_Base.m_Orientation;
            p.m_Position = r->m_Base.m_Position;
            p.m_Motion = r->m_Base.m_Motion;
            p.m_HalfExtents = r->m_Base.m_HalfExtents;
            p.m_BaseHalfExtents = r->m_Base.m_BaseHalfExtents;
            p.m_Version = r->m_Base.m_Version;
            p.m_HitCount = 0;
            for (size_t i = 0; i + 1 < r->m_Hits.size(); i += 2)
                if (IsKeptReference(r->m_Hits[i], r->m_Hits[i + 1])) {
                    p.m_HitList[p.m_HitCount][0] = r->m_Hits[i];
                    p.m_HitList[p.m_HitCount][1] = r->m_Hits[i + 1];
                    ++p.m_HitCount;
                }
            p.m_TargetKind = projectiles_io::kNoKind;
            p.m_TargetHandle = 0xFFFF;
            if (IsKeptReference(r->m_TargetKind, r->m_TargetHandle)) {
                p.m_TargetKind = r->m_TargetKind;
                p.m_TargetHandle = r->m_TargetHandle;
            }
            p.m_State = g.m_State;
            p.m_StateTime = g.m_StateTime;
            p.m_Alpha = g.m_Alpha;
            p.m_GroundContactTurns = g.m_GroundContactTurns;
            p.m_ReversalCount = g.m_ReversalCount;
            p.m_GroundHits = g.m_GroundHits;
            p.m_TargetPoint = g.m_TargetPoint;
            p.m_HitOffset = g.m_HitOffset;
            p.m_HitPoint = g.m_HitPoint;
            p.m_TurnTime = g.m_TurnTime;
            p.m_FrameTime = g.m_FrameTime;
            p.m_SpinAxis = g.m_SpinAxis;
            p.m_DrawnPosition = g.m_DrawnPosition;
            p.m_Spin = g.m_Spin;
            p.m_AtRest = g.m_AtRest;
            p.m_DecalPlaced = g.m_DecalPlaced;
            p.m_BobPhase = g.m_BobPhase;
            p.m_BobStart = g.m_BobStart;
            p.m_DrawnVelocity = g.m_DrawnVelocity;
            p.m_DrawnOrientation = g.m_DrawnOrientation;
            p.m_Scale = g.m_Scale;
            p.m_SpinRate = g.m_SpinRate;
            p.m_DrawnSpinRate = g.m_DrawnSpinRate;
            p.m_DrawnSpin = g.m_DrawnSpin;
            p.m_Attack = g.m_Attack;
            p.m_TrailCreated = 0;
            m.m_Active[m.m_ActiveCount++] = uint16_t(slot);
            ++m.m_PlayerCounts[r->m_Category];
            used[slot] = 1;
        }
        // The free ring holds the other slots in slot order.
        m.m_FreeHead = 0;
        m.m_FreeCount = 0;
        for (uint32_t i = 0; i < kProjectilePoolSize; ++i)
            if (!used[i]) m.m_FreeRing[m.m_FreeCount++] = uint16_t(i);
    }
};

int SaveProjectilesPart(K_File& file) {
    return ProjectileSavedPart::Save(file, gSavedGame.m_MarkerCounter);
}

int LoadProjectilesPart(K_File& file) {
    return LoadWholePart<ProjectileSavedPart>(file, gSavedGame.m_MarkerCounter);
}
