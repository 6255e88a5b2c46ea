#pragma once
// One magic object's entry in the magic objects' part of a saved game, as the file holds it: its
// handle, then its record: version 100 (the word's top bit marks an expansion game), two markers,
// the object base record, the type twice (the second is kept), the destroyed flag, the owning
// player, six words (creation clock, creation time, alpha's bits, a reserved word, the active
// flag, hit points in 16.16) and its two ability objects' handles (0 or -1 for none).
//
// The record keeps every word as read and looks at no pool or table while it reads: the saved
// game checks the slot, the type's row and the player's share and resolves the ability objects
// when it applies the part (MagicObjects_IO.cpp); the data tool dumps and builds it through the
// same reader and writer.
#include "k_standard/K_File.h"
#include "savegame/SavedObjectBase.h"
#include "savegame/SavedPartReader.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "world/ObjectHandle.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace magic_objects_io {

constexpr int32_t kMagicObjectsPartVersion = 100;
constexpr uint32_t kMagicObjectEntryBytes = 4 + 4 + 10 + 68 + 4 * 12;

inline int IsNoAbility(int32_t handle) {
    return handle == 0 || handle == -1;
}

struct MagicObjectSavedRecord {
    uint32_t m_Handle = 0;
    uint32_t m_Version = kMagicObjectVersion; // without the expansion bit
    int m_Expansion = 0;                      // the version word's top bit
    SavedObjectBase m_Base;
    int32_t m_FirstType = -1, m_Type = -1, m_Destroyed = 0, m_Player = 0;
    int32_t m_Words[6] = {}; // creation clock, creation time, alpha's bits, reserved, active, hit points
    int32_t m_Abilities[2] = {};
    // Where the handle, the type and the player were read, for the checks against the game.
    int64_t m_HandleAt = 0, m_TypeAt = 0, m_PlayerAt = 0;

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        const uint32_t version = m_Version | (m_Expansion ? kSavedExpansionBit : 0u);
        return out.Word(m_Handle) && out.Word(version) && out.Marker() && out.Marker() && m_Base.Write(out) &&
               out.Word(m_FirstType) && out.Word(m_Type) && out.Word(m_Destroyed) && out.Word(m_Player) &&
               out.Words(m_Words, 6) && out.Words(m_Abilities, 2);
    }

    // 1 read and every value fits; 0 refused with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "magic objects part truncated");
        in.SetMarkerText("magic objects marker is wrong");
        if (!in.Word(m_Handle)) return 0;
        m_HandleAt = in.LastOffset();
        if (m_Handle == 0 || m_Handle > 0xFFFF || GetHandleSlot(m_Handle) >= kMagicObjectPoolSize)
            return in.Refuse("magic object handle outside the pool");
        if (!in.Version(m_Version, m_Expansion)) return 0;
        if (m_Version != uint32_t(kMagicObjectVersion)) return in.Refuse("MagicObject load failed: bad version number");
        if (!in.Marker() || !in.Marker() || !m_Base.Read(in, "magic object position or orientation not finite") ||
            !in.Word(m_FirstType) || !in.Word(m_Type))
            return 0;
        m_TypeAt = in.LastOffset();
        if (!in.Word(m_Destroyed) || !in.Word(m_Player)) return 0;
        m_PlayerAt = in.LastOffset();
        if (m_Player < 0 || m_Player >= kMagicObjectPlayers) return in.Refuse("magic object player outside 0..9");
        if (!in.Words(m_Words, 6)) return 0;
        float alpha = 0.0f;
        std::memcpy(&alpha, &m_Words[2], 4);
        if (!SavedFinite(&alpha, 1)) return in.Refuse("magic object alpha not finite");
        for (int32_t& ability : m_Abilities) {
            if (!in.Word(ability)) return 0;
            if (!IsNoAbility(ability) && (uint32_t(ability) > 0xFFFF || GetHandleSlot(uint32_t(ability)) >= kMagicAbilityPoolSize))
                return in.Refuse("magic object's ability object outside the pool");
        }
        return 1;
    }
};

// The whole part: its version (100; the word's top bit marks an expansion game), a marker, the
// number of magic objects and their entries.
struct MagicObjectsSavedPart {
    uint32_t m_Version = kMagicObjectsPartVersion;
    int m_Expansion = 0;
    std::vector<std::unique_ptr<MagicObjectSavedRecord>> m_Records;

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(m_Version | (m_Expansion ? kSavedExpansionBit : 0u)) || !out.Marker() ||
            !out.Word(int32_t(m_Records.size())))
            return 0;
        for (const std::unique_ptr<MagicObjectSavedRecord>& r : m_Records)
            if (!r->Write(file, counter)) return 0;
        return 1;
    }

    // counted looks at the count before the entries are read, check at each entry as it is read;
    // either refuses (0, with its refusal line) or goes on.
    int Read(K_File& file, uint32_t& counter, const std::function<int(SavedPartReader&, int32_t)>& counted = nullptr,
             const std::function<int(const MagicObjectSavedRecord&)>& check = nullptr) {
        SavedPartReader in(file, counter, "magic objects part truncated");
        in.SetMarkerText("magic objects marker is wrong");
        int32_t count = 0;
        if (!in.Version(m_Version, m_Expansion)) return 0;
        if (m_Version != uint32_t(kMagicObjectsPartVersion))
            return in.Refuse("MagicObjectManager load failed: bad version number");
        if (!in.Marker()) return 0;
        if (!in.Count(count, int32_t(kMagicObjectPoolSize), kMagicObjectEntryBytes,
                      "magic object count above the pool or the bytes left"))
            return 0;
        if (counted && !counted(in, count)) return 0;
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<MagicObjectSavedRecord> r(new MagicObjectSavedRecord());
            if (!r->Read(file, counter) || (check && !check(*r))) return 0;
            m_Records.push_back(std::move(r));
        }
        return 1;
    }
};

} // namespace magic_objects_io
