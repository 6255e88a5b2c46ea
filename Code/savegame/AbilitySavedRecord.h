#pragma once
// One ability object's entry in the ability objects' part of a saved game, as the file holds it:
// the object's handle, then its record (version 102; 100 and 101 read, 100 without the caster's
// dead flag; the version word's top bit marks an expansion game): two markers, the object base
// record, type, player, active flag, caster handle, the caster's dead flag, the magic object it
// belongs to, six words (charges, start time, tracked projectile, started flag, two kept 0), a
// marker, four lists of handles (affected units, objects, static objects, buildings), a marker,
// the magic objects it made, the units it summoned, an end marker.
//
// The record keeps every word as read, handles included, and looks at no pool or table while it
// reads: the saved game checks the slots and the type's row and resolves the handles when it
// applies the part (Abilities_IO.cpp); the data tool dumps and builds it through the same reader
// and writer.
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedObjectBase.h"
#include "savegame/SavedPartReader.h"
#include "buildings/BuildingManager.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/Unit.h"
#include "world/ObjectHandle.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace abilities_io {

constexpr int32_t kAbilityPartVersion = 101;
constexpr int32_t kAbilityRecordVersion = 102;
constexpr int32_t kAbilityRefNone = -1;
constexpr int kAbilityListCount = 4;
// The smallest record (version 100): version, two markers, base, five words, six words, two
// markers, six counts, the end marker; with the entry's handle.
constexpr uint32_t kSmallestAbilityEntry = 4 + 4 + 10 + 68 + 20 + 24 + 10 + 24 + 5;

inline int IsNoneRef(int32_t handle) {
    return handle == 0 || handle == kAbilityRefNone;
}

// A handle word that can name a slot of a pool of poolSize.
inline int IsHandleInPool(int32_t handle, uint32_t poolSize) {
    return uint32_t(handle) <= 0xFFFF && GetHandleSlot(uint32_t(handle)) < poolSize;
}

struct AbilitySavedRecord {
    uint32_t m_Handle = 0;
    uint32_t m_Version = kAbilityRecordVersion; // without the expansion bit
    int m_Expansion = 0;                         // the version word's top bit
    SavedObjectBase m_Base;
    int32_t m_Type = -1, m_Player = 0, m_Active = 0;
    int32_t m_Caster = kAbilityRefNone, m_OwnerDead = 0, m_Holder = kAbilityRefNone;
    int32_t m_Words[6] = {}; // charges, start time, tracked projectile, started flag, two kept 0
    std::vector<int32_t> m_Lists[kAbilityListCount]; // affected units, objects, static objects, buildings
    std::vector<int32_t> m_Made, m_Summoned;
    // Where the handle and the type were read, for the checks the saved game makes against its pools.
    int64_t m_HandleAt = 0, m_TypeAt = 0;

    // The pools each list's handles must lie in; staticObjects is the level's pool (at most a
    // level's largest while no level is loaded).
    static void ListPools(uint32_t staticObjects, uint32_t out[kAbilityListCount]) {
        out[0] = kUnitPoolSize;
        out[1] = kMaxObjects;
        out[2] = staticObjects > 0 ? staticObjects : 1;
        out[3] = kBuildingPoolSize;
    }

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        const uint32_t version = m_Version | (m_Expansion ? kSavedExpansionBit : 0u);
        if (!out.Word(m_Handle) || !out.Word(version) || !out.Marker() || !out.Marker() ||
            !m_Base.Write(out) || !out.Word(m_Type) || !out.Word(m_Player) ||
            !out.Word(m_Active) || !out.Word(m_Caster))
            return 0;
        if (m_Version >= 101 && !out.Word(m_OwnerDead)) return 0;
        if (!out.Word(m_Holder) || !out.Words(m_Words, 6) || !out.Marker()) return 0;
        for (const std::vector<int32_t>& list : m_Lists)
            if (!WriteList(out, list)) return 0;
        return out.Marker() && WriteList(out, m_Made) && WriteList(out, m_Summoned) && out.Marker();
    }

    // 1 read and every value fits; 0 refused with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter, uint32_t staticObjects = uint32_t(kMaxStaticObjects)) {
        SavedPartReader in(file, counter, "ability objects part truncated");
        in.SetMarkerText("ability objects marker is wrong");
        if (!in.Word(m_Handle)) return 0;
        m_HandleAt = in.LastOffset();
        if (m_Handle == 0 || m_Handle > 0xFFFF || GetHandleSlot(m_Handle) >= kMagicAbilityPoolSize)
            return in.Refuse("ability object handle outside the pool");
        if (!in.Version(m_Version, m_Expansion)) return 0;
        if (m_Version < 100 || m_Version > uint32_t(kAbilityRecordVersion))
            return in.Refuse("MagicAbility load failed: bad version number");
        if (!in.Marker() || !in.Marker() || !m_Base.Read(in, "ability object position or orientation not finite"))
            return 0;
        if (!in.Word(m_Type)) return 0;
        m_TypeAt = in.LastOffset();
        if (m_Type < 0) return in.Refuse("ability object type without a Data_Abilities row");
        if (!in.Word(m_Player)) return 0;
        if (m_Player < 0 || m_Player >= kAbilityPlayers) return in.Refuse("ability object player outside 0..9");
        if (!in.Word(m_Active)) return 0;
        if (m_Active != 0 && m_Active != 1) return in.Refuse("ability object active flag not 0 or 1");
        if (!in.Word(m_Caster)) return 0;
        m_OwnerDead = 0;
        if (m_Version >= 101 && !in.Word(m_OwnerDead)) return 0;
        if (!in.Word(m_Holder)) return 0;
        if (!IsNoneRef(m_Holder) && !IsHandleInPool(m_Holder, kMagicObjectPoolSize))
            return in.Refuse("ability object's magic object outside the pool");
        if (!in.Words(m_Words, 6) || !in.Marker()) return 0;
        static const char* const kChecks[kAbilityListCount] = {
            "affected unit count above the pool or the bytes left",
            "affected object count above the pool or the bytes left",
            "affected static object count above the pool or the bytes left",
            "affected building count above the pool or the bytes left"};
        uint32_t pools[kAbilityListCount];
        ListPools(staticObjects, pools);
        for (int k = 0; k < kAbilityListCount; ++k)
            if (!ReadList(in, m_Lists[k], pools[k], kChecks[k])) return 0;
        if (!in.Marker()) return 0;
        if (!ReadList(in, m_Made, kMagicObjectPoolSize, "made magic object count above the pool or the bytes left"))
            return 0;
        const int64_t madeAt = in.LastOffset();
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (!IsNoneRef(m_Made[i]) && !IsHandleInPool(m_Made[i], kMagicObjectPoolSize)) {
                K_ReportRefusal(file, "made magic object outside the pool", madeAt + int64_t(4 * i));
                return 0;
            }
        if (!ReadList(in, m_Summoned, kUnitPoolSize, "summoned unit count above the pool or the bytes left"))
            return 0;
        return in.Marker();
    }

private:
    static int WriteList(SavedPartWriter& out, const std::vector<int32_t>& list) {
        return out.Word(int32_t(list.size())) && (list.empty() || out.Words(list.data(), uint32_t(list.size())));
    }
    static int ReadList(SavedPartReader& in, std::vector<int32_t>& list, uint32_t pool, const char* check) {
        int32_t n = 0;
        if (!in.Count(n, int32_t(pool), 4, check)) return 0;
        list.assign(size_t(n), 0);
        return n == 0 || in.Words(list.data(), uint32_t(n));
    }
};

// The whole part: its version (101; 100 read; the word's top bit marks an expansion game), a
// marker, the number of ability objects and their entries.
struct AbilitiesSavedPart {
    uint32_t m_Version = kAbilityPartVersion;
    int m_Expansion = 0;
    std::vector<std::unique_ptr<AbilitySavedRecord>> m_Records;

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(m_Version | (m_Expansion ? kSavedExpansionBit : 0u)) || !out.Marker() ||
            !out.Word(int32_t(m_Records.size())))
            return 0;
        for (const std::unique_ptr<AbilitySavedRecord>& r : m_Records)
            if (!r->Write(file, counter)) return 0;
        return 1;
    }

    // counted looks at the count before the entries are read, check at each entry as it is read;
    // either refuses (0, with its refusal line) or goes on. staticObjects bounds the affected
    // static objects' handles.
    int Read(K_File& file, uint32_t& counter, uint32_t staticObjects = uint32_t(kMaxStaticObjects),
             const std::function<int(SavedPartReader&, int32_t)>& counted = nullptr,
             const std::function<int(const AbilitySavedRecord&)>& check = nullptr) {
        SavedPartReader in(file, counter, "ability objects part truncated");
        in.SetMarkerText("ability objects marker is wrong");
        int32_t count = 0;
        if (!in.Version(m_Version, m_Expansion)) return 0;
        if (m_Version != 100 && m_Version != uint32_t(kAbilityPartVersion))
            return in.Refuse("MagicAbilityManager load failed: bad version number");
        if (!in.Marker()) return 0;
        if (!in.Count(count, int32_t(kMagicAbilityPoolSize), kSmallestAbilityEntry,
                      "ability object count above the pool or the bytes left"))
            return 0;
        if (counted && !counted(in, count)) return 0;
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<AbilitySavedRecord> r(new AbilitySavedRecord());
            if (!r->Read(file, counter, staticObjects) || (check && !check(*r))) return 0;
            m_Records.push_back(std::move(r));
        }
        return 1;
    }
};

} // namespace abilities_io
