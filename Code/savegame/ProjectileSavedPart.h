#pragma once
// The projectiles' part of a saved game as a record: a marker, the part's version (100), the
// number of active projectiles and, in creation order, each one's handle, category (its player)
// and record. A record (version 101; 100 read, the same layout): a marker, the version, type,
// category, the firer's handle and kind, the object base record, the hit list and the target as
// kinded references (object kind and handle; a flag word, the reference only when it is 1), then
// the flight state in fixed groups (FlightGroups, with the names the data tool gives them) and
// the shot's damage.
//
// The record keeps every word as read. Its reader checks the slots (in the pool, named once),
// the types against the projectile manager's rows, categories 0..9, finite values, hit lists of
// at most ten and the states; the saved game puts the projectiles back from it
// (Projectiles_IO.cpp) and the data tool dumps and builds it through the same reader and writer.
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedPartReader.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "world/ObjectHandle.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace projectiles_io {

constexpr int32_t kProjectilePartVersion = 100;
constexpr int32_t kProjectileRecordVersion = 101;
constexpr uint32_t kNoKind = 0xFFFFFFFFu;
constexpr uint32_t kSmallestProjectileRecord = 5 + 20 + 68 + 4 + 4 + 236;

// The record's groups after the references, in the stored order, each word with its name: io
// reads, writes or visits one word, vector or quaternion at a time. kept are the two words the
// record holds unused.
template <typename IO> int FlightGroups(Projectile& p, uint32_t (&kept)[2], IO& io) {
    AttackInfo& a = p.m_Attack;
    return io.W("State", p.m_State) && io.W("StateTime", p.m_StateTime) &&
           io.W("Alpha", p.m_Alpha) && io.W("GroundContactTurns", p.m_GroundContactTurns) &&
           io.W("ReversalCount", p.m_ReversalCount) && io.W("GroundHits", p.m_GroundHits) &&
           io.V("TargetPoint", p.m_TargetPoint) && io.V("HitOffset", p.m_HitOffset) &&
           io.V("HitPoint", p.m_HitPoint) && io.W("TurnTime", p.m_TurnTime) &&
           io.W("FrameTime", p.m_FrameTime) && io.V("SpinAxis", p.m_SpinAxis) &&
           io.V("DrawnPosition", p.m_DrawnPosition) && io.Q("Spin", p.m_Spin) &&
           io.W("AtRest", p.m_AtRest) && io.W("DecalPlaced", p.m_DecalPlaced) &&
           io.W("BobPhase", p.m_BobPhase) && io.W("BobStart", p.m_BobStart) &&
           io.V("DrawnVelocity", p.m_DrawnVelocity) &&
           io.Q("DrawnOrientation", p.m_DrawnOrientation) && io.W("Scale", p.m_Scale) &&
           io.W("SpinRate", p.m_SpinRate) && io.W("DrawnSpinRate", p.m_DrawnSpinRate) &&
           io.W("Kept0", kept[0]) && io.Q("DrawnSpin", p.m_DrawnSpin) && io.W("Kept1", kept[1]) &&
           io.W("Damage", a.m_Damage) && io.W("StaminaDamage", a.m_StaminaDamage) &&
           io.W("Weapon", a.m_Weapon) && io.W("DamageKind", a.m_DamageKind) &&
           io.W("SplashRadius", a.m_SplashRadius) &&
           io.W("SplashHurtsAllies", a.m_SplashHurtsAllies) &&
           io.W("SplashNoFalloff", a.m_SplashNoFalloff) && io.W("Burn", a.m_Burn) &&
           io.W("LifeDrain", a.m_LifeDrain) && io.W("StaminaDrain", a.m_StaminaDrain) &&
           io.W("BurnTime", a.m_BurnTime) && io.W("BuildingFire", a.m_BuildingFire);
}

struct FlightWriter {
    SavedPartWriter& m_Out;
    template <typename V> int W(const char*, V& v) { return m_Out.Words(&v, 1); }
    int V(const char*, K_Vector3& v) { return W("", v.x) && W("", v.y) && W("", v.z); }
    int Q(const char*, K_Quaternion& q) {
        return W("", q.w) && W("", q.x) && W("", q.y) && W("", q.z);
    }
};

// Reads the words and keeps the floats for the finite check.
struct FlightReader {
    SavedPartReader& m_In;
    std::vector<float> m_Floats;
    template <typename V> int W(const char*, V& v) {
        static_assert(sizeof(V) == 4, "a stored word");
        if (!m_In.Words(&v, 1)) return 0;
        if constexpr (std::is_same_v<V, float>) m_Floats.push_back(v);
        return 1;
    }
    int V(const char*, K_Vector3& v) { return W("", v.x) && W("", v.y) && W("", v.z); }
    int Q(const char*, K_Quaternion& q) {
        return W("", q.w) && W("", q.x) && W("", q.y) && W("", q.z);
    }
};

// One projectile's entry as the file holds it.
struct ProjectileSavedRecord {
    uint32_t m_Handle = 0;
    int32_t m_Version = kProjectileRecordVersion;
    int32_t m_Type = -1, m_Category = -1;
    uint32_t m_FirerHandle = 0xFFFF;
    int32_t m_FirerKind = -1;
    WorldObject m_Base;
    std::vector<uint32_t> m_Hits; // kind, handle pairs
    int32_t m_HasTarget = 0;      // the reference follows only when this is 1
    uint32_t m_TargetKind = kNoKind, m_TargetHandle = 0xFFFF;
    // The flight groups: of a live projectile while it is written, else of the staged copy.
    std::unique_ptr<Projectile> m_pGroups{new Projectile()};
    Projectile* m_pLive = nullptr;
    uint32_t m_Kept[2] = {};

    Projectile& Groups() const { return m_pLive ? *m_pLive : *m_pGroups; }

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        WorldObject base;
        float words[16];
        BaseWords(m_Base, words);
        SetBaseWords(base, words);
        if (!out.Word(m_Handle) || !out.Word(m_Category) || !out.Marker() || !out.Word(m_Version) ||
            !out.Word(m_Type) || !out.Word(m_Category) || !out.Word(m_FirerHandle) ||
            !out.Word(m_FirerKind) || !base.Save(file) || !out.Word(int32_t(m_Hits.size() / 2)) ||
            (!m_Hits.empty() && !out.Words(m_Hits.data(), uint32_t(m_Hits.size()))) ||
            !out.Word(m_HasTarget))
            return 0;
        if (m_HasTarget == 1 && (!out.Word(m_TargetKind) || !out.Word(m_TargetHandle))) return 0;
        uint32_t kept[2] = {m_Kept[0], m_Kept[1]};
        FlightWriter groups{out};
        return FlightGroups(Groups(), kept, groups);
    }

    // seen marks the slots named so far.
    int Read(K_File& file, uint32_t& counter, std::vector<uint8_t>& seen) {
        SavedPartReader in(file, counter, "projectile part truncated");
        in.SetMarkerText("projectile marker is wrong");
        int32_t category = 0, hits = 0;
        if (!in.Word(m_Handle) || !in.Word(category)) return 0;
        const uint32_t slot = GetHandleSlot(m_Handle);
        if (m_Handle == 0 || m_Handle > 0xFFFF || slot >= kProjectilePoolSize)
            return in.Refuse("projectile handle outside the pool");
        if (seen[slot]) return in.Refuse("projectile slot named twice");
        seen[slot] = 1;
        if (category < 0 || category >= kProjectilePlayers)
            return in.Refuse("projectile category outside 0..9");
        if (!in.Marker() || !in.Word(m_Version)) return 0;
        if (m_Version != 100 && m_Version != kProjectileRecordVersion)
            return in.Refuse("Projectile load failed: bad version number");
        if (!in.Word(m_Type) || !in.Word(m_Category) || !in.Word(m_FirerHandle) ||
            !in.Word(m_FirerKind))
            return 0;
        if (!gProjectileManager.HasType(m_Type)) return in.Refuse("projectile type without a row");
        if (m_Category != category)
            return in.Refuse("projectile categories of entry and record differ");
        const int64_t baseAt = file.Tell();
        if (!m_Base.Load(file)) return 0;
        float base[16];
        BaseWords(m_Base, base);
        if (!SavedFinite(base, 16)) {
            K_ReportRefusal(file, "projectile position or orientation not finite", baseAt);
            return 0;
        }
        if (!in.Count(hits, int32_t(kProjectileHitListSize), 8,
                      "projectile hit list above ten entries"))
            return 0;
        m_Hits.resize(size_t(hits) * 2);
        if (hits && !in.Words(m_Hits.data(), uint32_t(hits) * 2)) return 0;
        if (!in.Word(m_HasTarget)) return 0;
        if (m_HasTarget == 1 && (!in.Word(m_TargetKind) || !in.Word(m_TargetHandle))) return 0;
        FlightReader groups{in, {}};
        if (!FlightGroups(*m_pGroups, m_Kept, groups)) return 0;
        if (!SavedFinite(groups.m_Floats.data(), int(groups.m_Floats.size())))
            return in.Refuse("projectile flight value not finite");
        if (m_pGroups->m_State < kProjectileEnded || m_pGroups->m_State > kProjectileFloating)
            return in.Refuse("projectile state outside 0..4");
        return 1;
    }

    // The object base's sixteen floats: orientation (w, x, y, z), position, motion, half extents,
    // base half extents.
    static void BaseWords(const WorldObject& b, float out[16]) {
        const float words[16] = {
            b.m_Orientation.w, b.m_Orientation.x,     b.m_Orientation.y,     b.m_Orientation.z,
            b.m_Position.x,    b.m_Position.y,        b.m_Position.z,        b.m_Motion.x,
            b.m_Motion.y,      b.m_Motion.z,          b.m_HalfExtents.x,     b.m_HalfExtents.y,
            b.m_HalfExtents.z, b.m_BaseHalfExtents.x, b.m_BaseHalfExtents.y, b.m_BaseHalfExtents.z};
        for (int i = 0; i < 16; ++i) out[i] = words[i];
    }
    static void SetBaseWords(WorldObject& b, const float w[16]) {
        b.m_Orientation.w = w[0];
        b.m_Orientation.x = w[1];
        b.m_Orientation.y = w[2];
        b.m_Orientation.z = w[3];
        b.m_Position = K_Vector3(w[4], w[5], w[6]);
        b.m_Motion = K_Vector3(w[7], w[8], w[9]);
        b.m_HalfExtents = K_Vector3(w[10], w[11], w[12]);
        b.m_BaseHalfExtents = K_Vector3(w[13], w[14], w[15]);
    }
};

struct ProjectileSavedPart {
    int32_t m_Version = kProjectilePartVersion;
    std::vector<std::unique_ptr<ProjectileSavedRecord>> m_Records;

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Marker() || !out.Word(m_Version) || !out.Word(int32_t(m_Records.size()))) return 0;
        for (const std::unique_ptr<ProjectileSavedRecord>& r : m_Records)
            if (!r->Write(file, counter)) return 0;
        return 1;
    }

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "projectile part truncated");
        in.SetMarkerText("projectile marker is wrong");
        int32_t count = 0;
        if (!in.Marker() || !in.Word(m_Version)) return 0;
        if (m_Version != kProjectilePartVersion)
            return in.Refuse("ProjectileManager load failed: bad version number");
        if (!in.Count(count, int32_t(kProjectilePoolSize), 8 + kSmallestProjectileRecord,
                      "projectile count above the pool or the bytes left"))
            return 0;
        std::vector<uint8_t> seen(kProjectilePoolSize, 0);
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<ProjectileSavedRecord> r(new ProjectileSavedRecord());
            if (!r->Read(file, counter, seen)) return 0;
            m_Records.push_back(std::move(r));
        }
        return 1;
    }
};

} // namespace projectiles_io
