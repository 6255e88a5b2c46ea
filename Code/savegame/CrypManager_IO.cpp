// The cryp manager's part of a saved game (CrypSavedRecord.h). References are handles: buildings
// and units are back in their saved slots when this part is read. The whole part is read and
// checked before the manager changes; entries whose unit did not come back are dropped, and an
// expansion game's version word sets the game's expansion flag.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "savegame/CrypSavedRecord.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <cstdint>
#include <vector>

namespace {

using cryp_io::CrypSavedRecord;
using cryp_io::kCrypNone;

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
    CrypSavedRecord m_Record;

    int Read(K_File& file, uint32_t& counter) { return m_Record.Read(file, counter); }

    void Apply() const {
        const CrypSavedRecord& r = m_Record;
        CrypManager& m = gCrypManager;
        const uint32_t none = r.None();
        if (r.m_Expansion) gGameSetup.m_bExpansion = 1;
        for (int32_t p = 0; p < kCrypPlayers; ++p) {
            Building* pCryp = r.m_Cryp[p] == none || r.m_Cryp[p] == kCrypNone
                                  ? nullptr
                                  : gBuildingManager.GetBuildingByHandle(r.m_Cryp[p] & 0xFFFF, 1);
            m.m_Cryp[p] = pCryp ? uint32_t(pCryp->GetHandle()) : 0u;
            m.m_FirstCryp[p] = r.m_FirstCryp[p];
            for (int32_t k = 0; k < kCrypSlots; ++k) {
                m.m_pBound[p][k] = ResolveUnit(r.m_Bound[p][k], none);
                m.m_StoredStamina[p][k] = r.m_Stamina[p][k];
            }
        }
        for (int32_t k = 0; k < kCrypSlots; ++k) m.m_Requested[k] = r.m_Requested[k];
        // The lists name only units that came back; an entry without one is dropped.
        m.m_Gathering.RemoveAll();
        for (const CrypSavedRecord::Gathering& g : r.m_Gathering) {
            Unit* pUnit = ResolveUnit(g.m_Unit, none);
            if (pUnit) m.m_Gathering.AddTail(GatheringEntry{pUnit, g.m_Spawns, g.m_LastSpawn});
            else K_ReportRefusal("saved game", "cryp gathering entry without its unit dropped", -1);
        }
        m.m_Raisers.RemoveAll();
        for (const CrypSavedRecord::Raiser& e : r.m_Raisers) {
            RaiserEntry entry{ResolveUnit(e.m_Raiser, none), ResolveUnit(e.m_Undead, none)};
            if (entry.m_pRaiser || entry.m_pUndead) m.m_Raisers.AddTail(entry);
        }
    }
};

} // namespace

int SaveCrypManagerPart(K_File& file) {
    CrypManager& m = gCrypManager;
    m.m_PartVersion = kCrypPartVersion;
    CrypSavedRecord r;
    r.m_Version = uint32_t(m.m_PartVersion);
    for (int32_t p = 0; p < kCrypPlayers; ++p) {
        Building* pCryp = m.m_Cryp[p] ? gBuildingManager.GetBuildingByHandle(m.m_Cryp[p], 0) : nullptr;
        r.m_Cryp[p] = pCryp && !pCryp->IsDestroyed() ? uint32_t(pCryp->GetHandle()) : kCrypNone;
        r.m_FirstCryp[p] = m.m_FirstCryp[p];
        // The second per-player word: this build's cryp keeps none.
        r.m_SecondWord[p] = 0;
        for (int32_t k = 0; k < kCrypSlots; ++k) {
            r.m_Bound[p][k] = UnitWord(m.m_pBound[p][k]);
            r.m_Stamina[p][k] = m.m_StoredStamina[p][k];
        }
    }
    for (int32_t k = 0; k < kCrypSlots; ++k) r.m_Requested[k] = m.m_Requested[k];
    for (const K_List<GatheringEntry>::Node* n = m.m_Gathering.GetHeadNode(); n; n = n->m_pNext)
        r.m_Gathering.push_back({UnitWord(n->m_Data.m_pUnit), n->m_Data.m_Spawns, n->m_Data.m_LastSpawn});
    for (const K_List<RaiserEntry>::Node* n = m.m_Raisers.GetHeadNode(); n; n = n->m_pNext)
        r.m_Raisers.push_back({UnitWord(n->m_Data.m_pRaiser), UnitWord(n->m_Data.m_pUndead)});
    return r.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadCrypManagerPart(K_File& file) {
    return LoadWholePart<CrypSavedPart>(file, gSavedGame.m_MarkerCounter);
}
