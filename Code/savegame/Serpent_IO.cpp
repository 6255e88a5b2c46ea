// The serpent charge manager's part of a saved game: version 101, the table's shape (10 rows of
// 3 bound-unit slots), the slots, each player's charging unit, then the wasting units. A unit is
// stored as its handle; an empty slot or a dead or dying unit as -1 (0 in version 100). The
// units' part comes first, so every reference names a loaded slot. No markers.
#include "buildings/SerpentManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "units/Unit.h"
#include "world/ObjectHandle.h"

#include <cstdint>
#include <memory>

namespace {

constexpr int32_t kSerpentOldVersion = 100;
constexpr int32_t kSerpentMaxWasting = int32_t(kUnitPoolSize);

int32_t StoredReference(Unit* pUnit) {
    if (!pUnit || pUnit->IsDeadOrDying()) return -1;
    return int32_t(uint32_t(pUnit->GetHandle()));
}

// 1 with the unit of a stored reference (null for the empty value or a unit that is gone); 0 for
// a word that is no unit handle at all.
int ResolveReference(int32_t stored, int32_t empty, Unit*& pOut) {
    pOut = nullptr;
    if (stored == empty) return 1;
    if (stored < 0 || stored > 0xFFFF || GetHandleSlot(uint32_t(stored)) >= kUnitPoolSize) return 0;
    // The load's walk comes before the saved units are back: it looks at none.
    if (IsSavedGameWalk()) return 1;
    pOut = GetUnitByHandle(uint32_t(stored), 1);
    return 1;
}

} // namespace

int SaveSerpentManagerPart(K_File& file) {
    SerpentManager& m = gSerpentManager;
    const int32_t head[3] = {kSerpentPartVersion, kSerpentPlayers, kBoundSlots};
    if (!file.Write(head, 4, 3)) return 0;
    for (int32_t p = 0; p < kSerpentPlayers; ++p)
        for (int32_t s = 0; s < kBoundSlots; ++s) {
            const int32_t ref = StoredReference(m.m_pBound[p][s]);
            if (!file.Write(&ref, 4, 1)) return 0;
        }
    for (int32_t p = 0; p < kSerpentPlayers; ++p) {
        const int32_t ref = StoredReference(m.m_pCharging[p]);
        if (!file.Write(&ref, 4, 1)) return 0;
    }
    const int32_t k = int32_t(m.m_Wasting.GetCount());
    if (!file.Write(&k, 4, 1)) return 0;
    for (auto* pNode = m.m_Wasting.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const int32_t ref = StoredReference(pNode->m_Data);
        if (!file.Write(&ref, 4, 1)) return 0;
    }
    return 1;
}

int LoadSerpentManagerPart(K_File& file) {
    SerpentManager& m = gSerpentManager;
    int64_t at = file.Tell();
    auto refuse = [&](const char* check) {
        K_ReportRefusal(file, check, at);
        return 0;
    };
    int32_t head[3] = {};
    if (!file.Read(head, 4, 3)) return refuse("serpent manager part truncated");
    const int32_t version = head[0], rows = head[1], columns = head[2];
    if (version != kSerpentOldVersion && version != kSerpentPartVersion)
        return refuse("serpent manager part version is not 100 or 101");
    // The manager holds ten rows of three slots; a larger table would write past them.
    if (rows < 0 || rows > kSerpentPlayers || columns < 0 || columns > kBoundSlots)
        return refuse("serpent manager table is not within 10 rows of 3 slots");
    const int32_t empty = version == kSerpentOldVersion ? 0 : -1;

    Unit* bound[kSerpentPlayers][kBoundSlots] = {};
    Unit* charging[kSerpentPlayers] = {};
    auto read = [&](Unit*& pOut) {
        at = file.Tell();
        int32_t stored = 0;
        if (!file.Read(&stored, 4, 1)) return refuse("serpent manager part truncated");
        if (!ResolveReference(stored, empty, pOut))
            return refuse("serpent manager unit reference outside the unit pool");
        return 1;
    };
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            if (!read(bound[r][c])) return 0;
    for (int32_t r = 0; r < rows; ++r)
        if (!read(charging[r])) return 0;

    at = file.Tell();
    int32_t k = 0;
    if (!file.Read(&k, 4, 1)) return refuse("serpent manager part truncated");
    const int64_t left = file.GetSize() - file.Tell();
    if (k < 0 || k > kSerpentMaxWasting || int64_t(k) * 4 > left)
        return refuse("serpent manager wasting-unit count above the unit pool or the bytes left");
    std::unique_ptr<Unit*[]> wasting(new Unit*[size_t(k) + 1]);
    std::unique_ptr<uint8_t[]> seen(new uint8_t[kUnitPoolSize]());
    int32_t kept = 0;
    for (int32_t i = 0; i < k; ++i) {
        Unit* pUnit = nullptr;
        if (!read(pUnit)) return 0;
        if (!pUnit) continue;
        const uint32_t slot = GetHandleSlot(pUnit->GetHandle());
        if (seen[slot]) return refuse("serpent manager wasting list names a unit twice");
        seen[slot] = 1;
        wasting[size_t(kept++)] = pUnit;
    }

    // The whole part is read: now it becomes the manager's.
    if (IsSavedGameWalk()) return 1;
    m.m_PartVersion = kSerpentPartVersion;
    for (int32_t r = 0; r < kSerpentPlayers; ++r) {
        for (int32_t c = 0; c < kBoundSlots; ++c) m.m_pBound[r][c] = bound[r][c];
        m.m_pCharging[r] = charging[r];
    }
    m.m_Wasting.Init(uint32_t(k) + 1, 32);
    for (int32_t i = 0; i < kept; ++i) m.m_Wasting.AddTail(wasting[size_t(i)]);
    return 1;
}
