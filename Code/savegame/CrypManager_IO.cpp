// The cryp manager's part of a saved game (version 101; 100 read, whose none is 0 where 101 has
// -1): each player's cryp and first-cryp word, the bound units with their stored stamina, the
// three requested words, the gathering units with their spawns, and the raisers with their
// undead. References are handles: buildings and units are back in their saved slots when this
// part is read. The whole part is read and checked before the manager changes; entries whose
// unit did not come back are dropped.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kCrypNone = 0xFFFFFFFFu;
constexpr int32_t kCrypMaxSpawns = 3;

uint32_t UnitWord(const Unit* pUnit) {
    return pUnit && !pUnit->IsDeadOrDying() ? uint32_t(pUnit->GetHandle()) : kCrypNone;
}

// A stored unit reference: none (-1, or 0 in version 100) or a unit in its slot of any
// generation.
Unit* ResolveUnit(uint32_t word, uint32_t none) {
    if (word == none || word == kCrypNone) return nullptr;
    return GetUnitByHandle(word & 0xFFFF, 1);
}

struct CrypSavedPart {
    uint32_t m_Version = 0;
    uint32_t m_Cryp[kCrypPlayers] = {};
    int32_t m_FirstCryp[kCrypPlayers] = {};
    int32_t m_SecondWord[kCrypPlayers] = {};
    uint32_t m_Bound[kCrypPlayers][kCrypSlots] = {};
    int32_t m_Stamina[kCrypPlayers][kCrypSlots] = {};
    int32_t m_Requested[kCrypSlots] = {};
    struct Gathering {
        uint32_t m_Unit;
        int32_t m_Spawns;
        uint32_t m_LastSpawn;
    };
    std::vector<Gathering> m_Gathering;
    struct Raiser {
        uint32_t m_Raiser, m_Undead;
    };
    std::vector<Raiser> m_Raisers;

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "cryp part truncated");
        int expansion = 0;
        if (!in.Version(m_Version, expansion)) return 0;
        if (m_Version != 100 && m_Version != 101) return in.Refuse("cryp part version is not 100 or 101");
        int32_t players = 0, slots = 0;
        if (!in.Word(players)) return 0;
        if (players != kCrypPlayers) return in.Refuse("cryp player count is not 10");
        if (!in.Words(m_Cryp, kCrypPlayers) || !in.Words(m_FirstCryp, kCrypPlayers)) return 0;
        if (!in.Word(players) || !in.Word(slots)) return 0;
        if (players != kCrypPlayers || slots != kCrypSlots)
            return in.Refuse("cryp bound-unit table is not 10 x 3");
        if (!in.Words(m_SecondWord, kCrypPlayers)) return 0;
        for (int32_t p = 0; p < kCrypPlayers; ++p)
            for (int32_t k = 0; k < kCrypSlots; ++k)
                if (!in.Word(m_Bound[p][k]) || !in.Word(m_Stamina[p][k])) return 0;
        if (!in.Words(m_Requested, kCrypSlots)) return 0;
        int32_t n = 0;
        if (!in.Count(n, int32_t(kUnitPoolSize), 12, "cryp gathering units above the unit pool or the bytes left"))
            return 0;
        m_Gathering.resize(size_t(n));
        for (Gathering& g : m_Gathering) {
            if (!in.Word(g.m_Unit) || !in.Word(g.m_Spawns) || !in.Word(g.m_LastSpawn)) return 0;
            if (g.m_Spawns < 0 || g.m_Spawns > kCrypMaxSpawns) return in.Refuse("cryp spawn count outside 0..3");
        }
        if (!in.Count(n, int32_t(kUnitPoolSize), 8, "cryp raisers above the unit pool or the bytes left"))
            return 0;
        m_Raisers.resize(size_t(n));
        for (Raiser& r : m_Raisers)
            if (!in.Word(r.m_Raiser) || !in.Word(r.m_Undead)) return 0;
        return 1;
    }

    void Apply() const {
        CrypManager& m = gCrypManager;
        const uint32_t none = m_Version == 100 ? 0u : kCrypNone;
        for (int32_t p = 0; p < kCrypPlayers; ++p) {
            Building* pCryp = m_Cryp[p] == none || m_Cryp[p] == kCrypNone
                                  ? nullptr
                                  : gBuildingManager.GetBuildingByHandle(m_Cryp[p] & 0xFFFF, 1);
            m.m_Cryp[p] = pCryp ? uint32_t(pCryp->GetHandle()) : 0u;
            m.m_FirstCryp[p] = m_FirstCryp[p];
            for (int32_t k = 0; k < kCrypSlots; ++k) {
                m.m_pBound[p][k] = ResolveUnit(m_Bound[p][k], none);
                m.m_StoredStamina[p][k] = m_Stamina[p][k];
            }
        }
        for (int32_t k = 0; k < kCrypSlots; ++k) m.m_Requested[k] = m_Requested[k];
        // The lists name only units that came back; an entry without one is dropped.
        m.m_Gathering.RemoveAll();
        for (const Gathering& g : m_Gathering) {
            Unit* pUnit = ResolveUnit(g.m_Unit, none);
            if (pUnit) m.m_Gathering.AddTail(GatheringEntry{pUnit, g.m_Spawns, g.m_LastSpawn});
            else K_ReportRefusal("saved game", "cryp gathering entry without its unit dropped", -1);
        }
        m.m_Raisers.RemoveAll();
        for (const Raiser& r : m_Raisers) {
            RaiserEntry e{ResolveUnit(r.m_Raiser, none), ResolveUnit(r.m_Undead, none)};
            if (e.m_pRaiser || e.m_pUndead) m.m_Raisers.AddTail(e);
        }
    }
};

} // namespace

int SaveCrypManagerPart(K_File& file) {
    CrypManager& m = gCrypManager;
    SavedPartWriter out(file, gSavedGame.m_MarkerCounter);
    m.m_PartVersion = kCrypPartVersion;
    if (!out.Word(m.m_PartVersion) || !out.Word(kCrypPlayers)) return 0;
    for (int32_t p = 0; p < kCrypPlayers; ++p) {
        Building* pCryp = m.m_Cryp[p] ? gBuildingManager.GetBuildingByHandle(m.m_Cryp[p], 0) : nullptr;
        if (!out.Word(pCryp && !pCryp->IsDestroyed() ? uint32_t(pCryp->GetHandle()) : kCrypNone)) return 0;
    }
    if (!out.Words(m.m_FirstCryp, kCrypPlayers) || !out.Word(kCrypPlayers) || !out.Word(kCrypSlots)) return 0;
    // The second per-player word: this build's cryp keeps none.
    for (int32_t p = 0; p < kCrypPlayers; ++p)
        if (!out.Word(0)) return 0;
    for (int32_t p = 0; p < kCrypPlayers; ++p)
        for (int32_t k = 0; k < kCrypSlots; ++k)
            if (!out.Word(UnitWord(m.m_pBound[p][k])) || !out.Word(m.m_StoredStamina[p][k])) return 0;
    if (!out.Words(m.m_Requested, kCrypSlots) || !out.Word(int32_t(m.m_Gathering.GetCount()))) return 0;
    for (const K_List<GatheringEntry>::Node* n = m.m_Gathering.GetHeadNode(); n; n = n->m_pNext)
        if (!out.Word(UnitWord(n->m_Data.m_pUnit)) || !out.Word(n->m_Data.m_Spawns) ||
            !out.Word(n->m_Data.m_LastSpawn))
            return 0;
    if (!out.Word(int32_t(m.m_Raisers.GetCount()))) return 0;
    for (const K_List<RaiserEntry>::Node* n = m.m_Raisers.GetHeadNode(); n; n = n->m_pNext)
        if (!out.Word(UnitWord(n->m_Data.m_pRaiser)) || !out.Word(UnitWord(n->m_Data.m_pUndead))) return 0;
    return 1;
}

int LoadCrypManagerPart(K_File& file) {
    return LoadWholePart<CrypSavedPart>(file, gSavedGame.m_MarkerCounter);
}
