#pragma once
// The serpent charge manager's part of a saved game as the file holds it: version 101 (100 read),
// the table's shape (at most 10 rows of 3 bound-unit slots), the slots row by row, each row's
// charging unit, then the count of wasting units and their references. A unit is stored as its
// handle; an empty slot or a dead or dying unit as -1 (0 in version 100). No markers. The
// references are kept as read: the saved game resolves them when it applies the part
// (Serpent_IO.cpp); the data tool dumps and builds it through the same reader and writer.
#include "buildings/SerpentManager.h"
#include "k_standard/K_File.h"
#include "savegame/SavedPartReader.h"
#include "units/Unit.h"
#include "world/ObjectHandle.h"

#include <cstdint>
#include <vector>

namespace serpent_io {

constexpr int32_t kSerpentOldVersion = 100;
constexpr int32_t kSerpentMaxWasting = int32_t(kUnitPoolSize);

struct SerpentSavedRecord {
    int32_t m_Version = kSerpentPartVersion;
    int32_t m_Rows = kSerpentPlayers, m_Columns = kBoundSlots;
    int32_t m_Bound[kSerpentPlayers][kBoundSlots] = {};
    int32_t m_Charging[kSerpentPlayers] = {};
    std::vector<int32_t> m_Wasting;
    int64_t m_WastingAt = 0; // where the first wasting unit was read

    // The word that stands for an empty slot in this version.
    int32_t Empty() const { return m_Version == kSerpentOldVersion ? 0 : -1; }
    // A stored reference that is the empty value or names a slot of the unit pool.
    int IsReference(int32_t stored) const {
        return stored == Empty() || (stored >= 0 && stored <= 0xFFFF && GetHandleSlot(uint32_t(stored)) < kUnitPoolSize);
    }

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (m_Rows < 0 || m_Rows > kSerpentPlayers || m_Columns < 0 || m_Columns > kBoundSlots) return 0;
        if (!out.Word(m_Version) || !out.Word(m_Rows) || !out.Word(m_Columns)) return 0;
        for (int32_t r = 0; r < m_Rows; ++r)
            if (m_Columns && !out.Words(m_Bound[r], uint32_t(m_Columns))) return 0;
        if (m_Rows && !out.Words(m_Charging, uint32_t(m_Rows))) return 0;
        return out.Word(int32_t(m_Wasting.size())) &&
               (m_Wasting.empty() || out.Words(m_Wasting.data(), uint32_t(m_Wasting.size())));
    }

    // 1 read and every value fits; 0 refused with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "serpent manager part truncated");
        if (!in.Word(m_Version)) return 0;
        if (m_Version != kSerpentOldVersion && m_Version != kSerpentPartVersion)
            return in.Refuse("serpent manager part version is not 100 or 101");
        if (!in.Word(m_Rows) || !in.Word(m_Columns)) return 0;
        // The manager holds ten rows of three slots; a larger table would write past them.
        if (m_Rows < 0 || m_Rows > kSerpentPlayers || m_Columns < 0 || m_Columns > kBoundSlots)
            return in.Refuse("serpent manager table is not within 10 rows of 3 slots");
        auto read = [&](int32_t& stored) {
            if (!in.Word(stored)) return 0;
            return IsReference(stored) ? 1 : in.Refuse("serpent manager unit reference outside the unit pool");
        };
        for (int32_t r = 0; r < m_Rows; ++r)
            for (int32_t c = 0; c < m_Columns; ++c)
                if (!read(m_Bound[r][c])) return 0;
        for (int32_t r = 0; r < m_Rows; ++r)
            if (!read(m_Charging[r])) return 0;
        int32_t k = 0;
        if (!in.Count(k, kSerpentMaxWasting, 4,
                      "serpent manager wasting-unit count above the unit pool or the bytes left"))
            return 0;
        m_WastingAt = file.Tell();
        m_Wasting.assign(size_t(k), 0);
        for (int32_t& stored : m_Wasting)
            if (!read(stored)) return 0;
        return 1;
    }
};

} // namespace serpent_io
