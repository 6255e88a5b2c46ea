#pragma once
// One item's record in the battle gear's part of a saved game, as the file holds it: its version
// (101; 100 read), a marker, the type and its unit's handle (-1 in version 101 for a unit not in
// the world), a marker, the type again (kept), the handle the item keeps of its unit, its on flag
// and its ability object's handle (0 or -1 for none).
//
// The record keeps every word as read and looks at no pool or table while it reads: the saved
// game checks the type's row and that a unit carries one item, and resolves the handles, when it
// applies the part (Gear_IO.cpp); the data tool dumps and builds it through the same reader and
// writer.
#include "k_standard/K_File.h"
#include "savegame/SavedPartReader.h"
#include "units/MagicAbilityManager.h"
#include "units/RiziruGear.h"
#include "world/ObjectHandle.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace gear_io {

constexpr uint32_t kSmallestGearRecord = 4 + 5 + 8 + 5 + 16;

inline int IsNoGearAbility(int32_t handle) {
    return handle == 0 || handle == -1;
}

struct GearSavedRecord {
    int32_t m_Version = kRiziruGearVersion;
    int32_t m_Type = -1;
    int32_t m_Unit = 0;
    int32_t m_SecondType = -1;
    int32_t m_StoredUnit = 0;
    int32_t m_Active = 0;
    int32_t m_Ability = 0;
    // Where the type and the unit were read, for the checks against the game.
    int64_t m_TypeAt = 0, m_UnitAt = 0;

    // A unit the load looks for (version 101 marks a unit outside the world as -1).
    int HasUnit() const { return !(m_Version == kRiziruGearVersion && m_Unit == -1); }

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        return out.Word(m_Version) && out.Marker() && out.Word(m_Type) && out.Word(m_Unit) && out.Marker() &&
               out.Word(m_SecondType) && out.Word(m_StoredUnit) && out.Word(m_Active) && out.Word(m_Ability);
    }

    // 1 read and every value fits; 0 refused with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "battle gear part truncated");
        in.SetMarkerText("battle gear marker is wrong");
        if (!in.Word(m_Version)) return 0;
        if (m_Version != 100 && m_Version != kRiziruGearVersion)
            return in.Refuse("battle gear record version is not 100 or 101");
        if (!in.Marker() || !in.Word(m_Type)) return 0;
        m_TypeAt = in.LastOffset();
        if (!in.Word(m_Unit)) return 0;
        m_UnitAt = in.LastOffset();
        if (!in.Marker() || !in.Word(m_SecondType) || !in.Word(m_StoredUnit) || !in.Word(m_Active) ||
            !in.Word(m_Ability))
            return 0;
        if (!IsNoGearAbility(m_Ability) && GetHandleSlot(uint32_t(m_Ability)) >= kMagicAbilityPoolSize)
            return in.Refuse("battle gear ability outside the pool");
        return 1;
    }
};

// The whole part: the manager's version (100), a marker, the number of items and their records.
struct GearSavedPart {
    int32_t m_Version = kRiziruGearManagerVersion;
    std::vector<GearSavedRecord> m_Records;

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(m_Version) || !out.Marker() || !out.Word(int32_t(m_Records.size()))) return 0;
        for (const GearSavedRecord& r : m_Records)
            if (!r.Write(file, counter)) return 0;
        return 1;
    }

    // At most max items; check looks at each record as it is read and refuses it (0, with its
    // refusal line) or takes it.
    int Read(K_File& file, uint32_t& counter, int32_t max = int32_t(kRiziruGearPoolSize),
             const std::function<int(const GearSavedRecord&)>& check = nullptr) {
        SavedPartReader in(file, counter, "battle gear part truncated");
        in.SetMarkerText("battle gear marker is wrong");
        int32_t count = 0;
        if (!in.Word(m_Version)) return 0;
        if (m_Version != kRiziruGearManagerVersion) return in.Refuse("battle gear part version is not 100");
        if (!in.Marker() ||
            !in.Count(count, max, kSmallestGearRecord, "battle gear count above the free items or the bytes left"))
            return 0;
        m_Records.assign(size_t(count), GearSavedRecord());
        for (GearSavedRecord& r : m_Records)
            if (!r.Read(file, counter) || (check && !check(r))) return 0;
        return 1;
    }
};

} // namespace gear_io
