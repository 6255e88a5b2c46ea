// The serpent charge manager's part of a saved game (SerpentSavedRecord.h). The units' part
// comes first, so every reference names a loaded slot; references to units that are gone load as
// none.
#include "buildings/SerpentManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SerpentSavedRecord.h"
#include "units/Unit.h"
#include "world/ObjectHandle.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using serpent_io::SerpentSavedRecord;

int32_t StoredReference(Unit* pUnit) {
    if (!pUnit || pUnit->IsDeadOrDying()) return -1;
    return int32_t(uint32_t(pUnit->GetHandle()));
}

// The unit of a stored reference: null for the empty value or a unit that is gone.
Unit* ResolveReference(const SerpentSavedRecord& r, int32_t stored) {
    return stored == r.Empty() ? nullptr : GetUnitByHandle(uint32_t(stored), 1);
}

} // namespace

int SaveSerpentManagerPart(K_File& file) {
    SerpentManager& m = gSerpentManager;
    SerpentSavedRecord r;
    for (int32_t p = 0; p < kSerpentPlayers; ++p) {
        for (int32_t s = 0; s < kBoundSlots; ++s) r.m_Bound[p][s] = StoredReference(m.m_pBound[p][s]);
        r.m_Charging[p] = StoredReference(m.m_pCharging[p]);
    }
    for (auto* pNode = m.m_Wasting.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        r.m_Wasting.push_back(StoredReference(pNode->m_Data));
    return r.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadSerpentManagerPart(K_File& file) {
    SerpentSavedRecord r;
    if (!r.Read(file, gSavedGame.m_MarkerCounter)) return 0;
    // The load's walk comes before the saved units are back: it looks at none.
    if (IsSavedGameWalk()) return 1;
    std::vector<Unit*> wasting;
    std::unique_ptr<uint8_t[]> seen(new uint8_t[kUnitPoolSize]());
    for (size_t i = 0; i < r.m_Wasting.size(); ++i) {
        Unit* pUnit = ResolveReference(r, r.m_Wasting[i]);
        if (!pUnit) continue;
        const uint32_t slot = GetHandleSlot(pUnit->GetHandle());
        if (seen[slot]) {
            K_ReportRefusal(file, "serpent manager wasting list names a unit twice", r.m_WastingAt + int64_t(4 * i));
            return 0;
        }
        seen[slot] = 1;
        wasting.push_back(pUnit);
    }

    // The whole part is read: now it becomes the manager's.
    SerpentManager& m = gSerpentManager;
    m.m_PartVersion = kSerpentPartVersion;
    for (int32_t row = 0; row < kSerpentPlayers; ++row) {
        const int inTable = row < r.m_Rows;
        for (int32_t c = 0; c < kBoundSlots; ++c)
            m.m_pBound[row][c] = inTable && c < r.m_Columns ? ResolveReference(r, r.m_Bound[row][c]) : nullptr;
        m.m_pCharging[row] = inTable ? ResolveReference(r, r.m_Charging[row]) : nullptr;
    }
    m.m_Wasting.Init(uint32_t(r.m_Wasting.size()) + 1, 32);
    for (Unit* pUnit : wasting) m.m_Wasting.AddTail(pUnit);
    return 1;
}
