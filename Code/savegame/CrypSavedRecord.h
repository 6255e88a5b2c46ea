#pragma once
// The cryp manager's part of a saved game as the file holds it (version 101; 100 read, whose none
// is 0 where 101 has -1; the version word's top bit marks an expansion game): the player count
// (10), each player's cryp and first-cryp word, the table's shape (10 x 3), each player's second
// word (kept), the bound units with their stored stamina, the three requested words, the
// gathering units with their spawns and last spawn time, and the raisers with their undead.
// References are handles, kept as read: the saved game resolves them when it applies the part
// (CrypManager_IO.cpp); the data tool dumps and builds it through the same reader and writer.
#include "buildings/CrypManager.h"
#include "k_standard/K_File.h"
#include "savegame/SavedPartReader.h"
#include "units/Unit.h"

#include <cstdint>
#include <vector>

namespace cryp_io {

constexpr uint32_t kCrypNone = 0xFFFFFFFFu;
constexpr int32_t kCrypMaxSpawns = 3;

struct CrypSavedRecord {
    uint32_t m_Version = kCrypPartVersion; // without the expansion bit
    int m_Expansion = 0;                   // the version word's top bit
    uint32_t m_Cryp[kCrypPlayers] = {};
    int32_t m_FirstCryp[kCrypPlayers] = {};
    int32_t m_SecondWord[kCrypPlayers] = {};
    uint32_t m_Bound[kCrypPlayers][kCrypSlots] = {};
    int32_t m_Stamina[kCrypPlayers][kCrypSlots] = {};
    int32_t m_Requested[kCrypSlots] = {};
    struct Gathering {
        uint32_t m_Unit = 0;
        int32_t m_Spawns = 0;
        uint32_t m_LastSpawn = 0;
    };
    std::vector<Gathering> m_Gathering;
    struct Raiser {
        uint32_t m_Raiser = 0, m_Undead = 0;
    };
    std::vector<Raiser> m_Raisers;

    // The word that stands for none in this version.
    uint32_t None() const { return m_Version == 100 ? 0u : kCrypNone; }

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(m_Version | (m_Expansion ? kSavedExpansionBit : 0u)) || !out.Word(kCrypPlayers) ||
            !out.Words(m_Cryp, kCrypPlayers) || !out.Words(m_FirstCryp, kCrypPlayers) || !out.Word(kCrypPlayers) ||
            !out.Word(kCrypSlots) || !out.Words(m_SecondWord, kCrypPlayers))
            return 0;
        for (int32_t p = 0; p < kCrypPlayers; ++p)
            for (int32_t k = 0; k < kCrypSlots; ++k)
                if (!out.Word(m_Bound[p][k]) || !out.Word(m_Stamina[p][k])) return 0;
        if (!out.Words(m_Requested, kCrypSlots) || !out.Word(int32_t(m_Gathering.size()))) return 0;
        for (const Gathering& g : m_Gathering)
            if (!out.Word(g.m_Unit) || !out.Word(g.m_Spawns) || !out.Word(g.m_LastSpawn)) return 0;
        if (!out.Word(int32_t(m_Raisers.size()))) return 0;
        for (const Raiser& r : m_Raisers)
            if (!out.Word(r.m_Raiser) || !out.Word(r.m_Undead)) return 0;
        return 1;
    }

    // 1 read and every value fits; 0 refused with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "cryp part truncated");
        if (!in.Version(m_Version, m_Expansion)) return 0;
        if (m_Version != 100 && m_Version != 101) return in.Refuse("cryp part version is not 100 or 101");
        int32_t players = 0, slots = 0;
        if (!in.Word(players)) return 0;
        if (players != kCrypPlayers) return in.Refuse("cryp player count is not 10");
        if (!in.Words(m_Cryp, kCrypPlayers) || !in.Words(m_FirstCryp, kCrypPlayers)) return 0;
        if (!in.Word(players) || !in.Word(slots)) return 0;
        if (players != kCrypPlayers || slots != kCrypSlots) return in.Refuse("cryp bound-unit table is not 10 x 3");
        if (!in.Words(m_SecondWord, kCrypPlayers)) return 0;
        for (int32_t p = 0; p < kCrypPlayers; ++p)
            for (int32_t k = 0; k < kCrypSlots; ++k)
                if (!in.Word(m_Bound[p][k]) || !in.Word(m_Stamina[p][k])) return 0;
        if (!in.Words(m_Requested, kCrypSlots)) return 0;
        int32_t n = 0;
        if (!in.Count(n, int32_t(kUnitPoolSize), 12, "cryp gathering units above the unit pool or the bytes left"))
            return 0;
        m_Gathering.assign(size_t(n), Gathering());
        for (Gathering& g : m_Gathering) {
            if (!in.Word(g.m_Unit) || !in.Word(g.m_Spawns)) return 0;
            if (g.m_Spawns < 0 || g.m_Spawns > kCrypMaxSpawns) return in.Refuse("cryp spawn count outside 0..3");
            if (!in.Word(g.m_LastSpawn)) return 0;
        }
        if (!in.Count(n, int32_t(kUnitPoolSize), 8, "cryp raisers above the unit pool or the bytes left")) return 0;
        m_Raisers.assign(size_t(n), Raiser());
        for (Raiser& r : m_Raisers)
            if (!in.Word(r.m_Raiser) || !in.Word(r.m_Undead)) return 0;
        return 1;
    }
};

} // namespace cryp_io
