// The projectiles' part of a saved game: a marker, the part's version (100), the number of active
// projectiles and, in creation order, each one's handle, category (its player) and record. A
// record (version 101; 100 read): a marker, the version, type, category, the firer's handle and
// kind, the object base record, the hit list and the target as kinded references (object kind and
// handle), then the flight state in fixed groups and the shot's damage.
//
// The part is read whole and checked first (slots in the pool and named once, types the manager
// knows, categories 0..9, finite vectors, hit lists of at most ten); then the pool is cleared and
// every projectile is put back in its slot under its saved handle. Nothing is drawn from a random
// stream: the loaded values replace what a set-up would make.
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "world/ObjectHandle.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr int32_t kProjectilePartVersion = 100;
constexpr int32_t kProjectileRecordVersion = 101;
constexpr uint32_t kNoKind = 0xFFFFFFFFu;
constexpr uint32_t kSmallestProjectileRecord = 5 + 20 + 68 + 4 + 4 + 236;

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

// The record's groups after the references, in the stored order, for a projectile or a staged
// copy (io reads, writes or hands over one word at a time).
template <typename IO>
int FlightGroups(Projectile& p, IO& io) {
    auto vec = [&](K_Vector3& v) { return io.W(v.x) && io.W(v.y) && io.W(v.z); };
    auto quat = [&](K_Quaternion& q) { return io.W(q.w) && io.W(q.x) && io.W(q.y) && io.W(q.z); };
    uint32_t unused = 0;
    AttackInfo& a = p.m_Attack;
    return io.W(p.m_State) && io.W(p.m_StateTime) && io.W(p.m_Alpha) && io.W(p.m_GroundContactTurns) &&
           io.W(p.m_ReversalCount) && io.W(p.m_GroundHits) && vec(p.m_TargetPoint) && vec(p.m_HitOffset) &&
           vec(p.m_HitPoint) && io.W(p.m_TurnTime) && io.W(p.m_FrameTime) && vec(p.m_SpinAxis) &&
           vec(p.m_DrawnPosition) && quat(p.m_Spin) && io.W(p.m_AtRest) && io.W(p.m_DecalPlaced) &&
           io.W(p.m_BobPhase) && io.W(p.m_BobStart) && vec(p.m_DrawnVelocity) && quat(p.m_DrawnOrientation) &&
           io.W(p.m_Scale) && io.W(p.m_SpinRate) && io.W(p.m_DrawnSpinRate) && io.W(unused) &&
           quat(p.m_DrawnSpin) && io.W(unused) && io.W(a.m_Damage) && io.W(a.m_StaminaDamage) &&
           io.W(a.m_Weapon) && io.W(a.m_DamageKind) && io.W(a.m_SplashRadius) && io.W(a.m_SplashHurtsAllies) &&
           io.W(a.m_SplashNoFalloff) && io.W(a.m_Burn) && io.W(a.m_LifeDrain) && io.W(a.m_StaminaDrain) &&
           io.W(a.m_BurnTime) && io.W(a.m_BuildingFire);
}

struct GroupWriter {
    SavedPartWriter& m_Out;
    template <typename V> int W(V& v) { return m_Out.Words(&v, 1); }
};

// Reads into a staged projectile and keeps the float words for the finite check.
struct GroupReader {
    SavedPartReader& m_In;
    std::vector<float> m_Floats;
    template <typename V> int W(V& v) {
        static_assert(sizeof(V) == 4, "a stored word");
        if (!m_In.Words(&v, 1)) return 0;
        if constexpr (std::is_same_v<V, float>) m_Floats.push_back(v);
        return 1;
    }
};

} // namespace

// One projectile as read: a staged copy of the fields the record holds.
struct ProjectileSavedRecord {
    uint32_t m_Handle = 0;
    int32_t m_Type = -1, m_Category = -1;
    uint32_t m_FirerHandle = 0xFFFF;
    int32_t m_FirerKind = -1;
    WorldObject m_Base;
    std::vector<uint32_t> m_Hits; // kind, handle pairs
    uint32_t m_TargetKind = kNoKind, m_TargetHandle = 0xFFFF;
    std::unique_ptr<Projectile> m_pGroups{new Projectile()};
};

struct ProjectileSavedPart {
    std::vector<std::unique_ptr<ProjectileSavedRecord>> m_Records;

    static int WriteRecord(Projectile& p, SavedPartWriter& out, K_File& file) {
        // The hit list as the objects still are; the target only while it lives.
        std::vector<uint32_t> hits;
        for (uint32_t i = 0; i < p.m_HitCount && i < kProjectileHitListSize; ++i)
            if (IsKeptReference(p.m_HitList[i][0], p.m_HitList[i][1])) {
                hits.push_back(p.m_HitList[i][0]);
                hits.push_back(p.m_HitList[i][1]);
            }
        const int target = p.m_TargetHandle != 0xFFFF && IsKeptReference(p.m_TargetKind, p.m_TargetHandle);
        if (!out.Marker() || !out.Word(kProjectileRecordVersion) || !out.Word(p.m_TypeId) || !out.Word(p.m_Player) ||
            !out.Word(p.m_FirerHandle) || !out.Word(p.m_FirerKind) || !p.WorldObject::Save(file) ||
            !out.Word(int32_t(hits.size() / 2)) || (!hits.empty() && !out.Words(hits.data(), uint32_t(hits.size()))) ||
            !out.Word(target))
            return 0;
        if (target && (!out.Word(p.m_TargetKind) || !out.Word(p.m_TargetHandle))) return 0;
        GroupWriter groups{out};
        return FlightGroups(p, groups);
    }

    static int Write(K_File& file, uint32_t& counter) {
        ProjectileManager& m = gProjectileManager;
        SavedPartWriter out(file, counter);
        if (!out.Marker() || !out.Word(kProjectilePartVersion) || !out.Word(m.m_ActiveCount)) return 0;
        for (uint32_t i = 0; i < m.m_ActiveCount; ++i) {
            Projectile& p = m.m_pPool[m.m_Active[i]];
            if (!out.Word(uint32_t(p.GetHandle())) || !out.Word(p.m_Player) || !WriteRecord(p, out, file)) return 0;
        }
        return 1;
    }

    int Read(K_File& file, uint32_t& counter) {
        ProjectileManager& m = gProjectileManager;
        SavedPartReader in(file, counter, "projectile part truncated");
        in.SetMarkerText("projectile marker is wrong");
        int32_t version = 0, count = 0;
        if (!in.Marker() || !in.Word(version)) return 0;
        if (version != kProjectilePartVersion) return in.Refuse("ProjectileManager load failed: bad version number");
        if (!in.Count(count, int32_t(kProjectilePoolSize), 8 + kSmallestProjectileRecord,
                      "projectile count above the pool or the bytes left"))
            return 0;
        std::vector<uint8_t> seen(kProjectilePoolSize, 0);
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<ProjectileSavedRecord> r(new ProjectileSavedRecord());
            int32_t category = 0, recordVersion = 0, hits = 0, target = 0;
            if (!in.Word(r->m_Handle) || !in.Word(category)) return 0;
            const uint32_t slot = GetHandleSlot(r->m_Handle);
            if (r->m_Handle == 0 || r->m_Handle > 0xFFFF || slot >= kProjectilePoolSize)
                return in.Refuse("projectile handle outside the pool");
            if (seen[slot]) return in.Refuse("projectile slot named twice");
            seen[slot] = 1;
            if (category < 0 || category >= kProjectilePlayers) return in.Refuse("projectile category outside 0..9");
            if (!in.Marker() || !in.Word(recordVersion)) return 0;
            if (recordVersion != 100 && recordVersion != kProjectileRecordVersion)
                return in.Refuse("Projectile load failed: bad version number");
            if (!in.Word(r->m_Type) || !in.Word(r->m_Category) || !in.Word(r->m_FirerHandle) ||
                !in.Word(r->m_FirerKind))
                return 0;
            if (r->m_Type < 0 || r->m_Type >= kProjectileTypeCount || !m.m_HasType[r->m_Type])
                return in.Refuse("projectile type without a row");
            if (r->m_Category != category) return in.Refuse("projectile categories of entry and record differ");
            const int64_t baseAt = file.Tell();
            if (!r->m_Base.Load(file)) return 0;
            const WorldObject& b = r->m_Base;
            const float base[16] = {b.m_Orientation.w, b.m_Orientation.x, b.m_Orientation.y, b.m_Orientation.z,
                                    b.m_Position.x,    b.m_Position.y,    b.m_Position.z,    b.m_Motion.x,
                                    b.m_Motion.y,      b.m_Motion.z,      b.m_HalfExtents.x, b.m_HalfExtents.y,
                                    b.m_HalfExtents.z, b.m_BaseHalfExtents.x, b.m_BaseHalfExtents.y,
                                    b.m_BaseHalfExtents.z};
            if (!SavedFinite(base, 16)) {
                K_ReportRefusal(file, "projectile position or orientation not finite", baseAt);
                return 0;
            }
            if (!in.Count(hits, int32_t(kProjectileHitListSize), 8, "projectile hit list above ten entries"))
                return 0;
            r->m_Hits.resize(size_t(hits) * 2);
            if (hits && !in.Words(r->m_Hits.data(), uint32_t(hits) * 2)) return 0;
            if (!in.Word(target)) return 0;
            if (target == 1 && (!in.Word(r->m_TargetKind) || !in.Word(r->m_TargetHandle))) return 0;
            GroupReader groups{in, {}};
            if (!FlightGroups(*r->m_pGroups, groups)) return 0;
            if (!SavedFinite(groups.m_Floats.data(), int(groups.m_Floats.size())))
                return in.Refuse("projectile flight value not finite");
            if (r->m_pGroups->m_State < kProjectileEnded || r->m_pGroups->m_State > kProjectileFloating)
                return in.Refuse("projectile state outside 0..4");
            m_Records.push_back(std::move(r));
        }
        return 1;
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
            p.m_TargetKind = kNoKind;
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
    return ProjectileSavedPart::Write(file, gSavedGame.m_MarkerCounter);
}

int LoadProjectilesPart(K_File& file) {
    return LoadWholePart<ProjectileSavedPart>(file, gSavedGame.m_MarkerCounter);
}
