// The battle gear's part of a saved game: the manager's version (100), a marker, the number of
// items, then each item of a live unit in active-list order (version 101; 100 read): the type and
// the unit's handle, a marker, the type again, the item's unit handle, its on flag and its
// ability object's handle. The whole part is read and checked first (types with a row, units
// that came back and carry one item at most); then each item takes a free record and is attached
// to its unit again.
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/ObjectHandle.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kSmallestGearRecord = 4 + 5 + 8 + 5 + 16;

struct GearSavedItem {
    int32_t m_Type = -1;
    Unit* m_pUnit = nullptr;
    int32_t m_Active = 0;
    MagicAbility* m_pAbility = nullptr;
    uint32_t m_Version = 0;
};

// The item's ability object unless it has ended.
uint32_t AbilityWord(const RiziruGear& g) {
    const MagicAbility* pAbility = g.m_pAbility;
    return pAbility && !pAbility->IsFree() && !pAbility->m_Freed ? uint32_t(pAbility->GetHandle()) : 0u;
}

} // namespace

int SaveRiziruGearPart(K_File& file) {
    RiziruGearManager& m = gRiziruGearManager;
    SavedPartWriter out(file, gSavedGame.m_MarkerCounter);
    // Only items whose unit lives, under the handle the item keeps, are written.
    std::vector<const RiziruGear*> saved;
    for (const K_List<RiziruGear*>::Node* n = m.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const RiziruGear* g = n->m_Data;
        if (g->m_pUnit && !g->m_pUnit->IsDeadOrDying() && GetUnitByHandle(g->m_UnitHandle, 0) == g->m_pUnit)
            saved.push_back(g);
    }
    // The part's own version, also from a manager whose pool never started.
    if (!out.Word(kRiziruGearManagerVersion) || !out.Marker() || !out.Word(int32_t(saved.size()))) return 0;
    for (const RiziruGear* g : saved) {
        const uint32_t unit = g->m_pUnit->IsInactive() ? 0u : uint32_t(g->m_pUnit->GetHandle());
        if (!out.Word(kRiziruGearVersion) || !out.Marker() || !out.Word(g->m_GearType) || !out.Word(unit) ||
            !out.Marker() || !out.Word(g->m_GearType) || !out.Word(g->m_UnitHandle) || !out.Word(g->m_Active) ||
            !out.Word(AbilityWord(*g)))
            return 0;
    }
    return 1;
}

int LoadRiziruGearPart(K_File& file) {
    RiziruGearManager& m = gRiziruGearManager;
    SavedPartReader in(file, gSavedGame.m_MarkerCounter, "battle gear part truncated");
    in.SetMarkerText("battle gear marker is wrong");
    int32_t version = 0, count = 0;
    if (!in.Word(version)) return 0;
    if (version != kRiziruGearManagerVersion) return in.Refuse("battle gear part version is not 100");
    // The load's walk comes before the saved units are back: it looks at no pool.
    const int walk = IsSavedGameWalk();
    if (!in.Marker() ||
        !in.Count(count, walk ? int32_t(kRiziruGearPoolSize) : int32_t(m.GetFreeList().GetCount()),
                  kSmallestGearRecord,
                  "battle gear count above the free items or the bytes left"))
        return 0;
    std::vector<GearSavedItem> items(static_cast<size_t>(count));
    std::vector<uint8_t> carried(kUnitPoolSize, 0);
    for (GearSavedItem& item : items) {
        int32_t type = 0;
        uint32_t unit = 0, storedUnit = 0, ability = 0;
        if (!in.Word(item.m_Version)) return 0;
        if (item.m_Version != 100 && item.m_Version != uint32_t(kRiziruGearVersion))
            return in.Refuse("battle gear record version is not 100 or 101");
        if (!in.Marker() || !in.Word(item.m_Type) || !in.Word(unit) || !in.Marker() || !in.Word(type) ||
            !in.Word(storedUnit) || !in.Word(item.m_Active) || !in.Word(ability))
            return 0;
        if (!gDatLoader.FindRiziruGearRecord(item.m_Type)) return in.Refuse("battle gear type without a row");
        if (!walk && !(item.m_Version == uint32_t(kRiziruGearVersion) && unit == 0xFFFFFFFFu)) {
            item.m_pUnit = GetUnitByHandle(unit & 0xFFFF, 1);
            if (item.m_pUnit) {
                const uint32_t slot = GetHandleSlot(item.m_pUnit->GetHandle());
                if (carried[slot] || item.m_pUnit->m_pRiziruGear)
                    return in.Refuse("battle gear unit already carries gear");
                carried[slot] = 1;
            }
        }
        if (ability != 0 && ability != 0xFFFFFFFFu) {
            const uint32_t slot = GetHandleSlot(ability);
            if (slot >= kMagicAbilityPoolSize) return in.Refuse("battle gear ability outside the pool");
            if (!walk) item.m_pAbility = gMagicAbilityManager.GetSlot(slot);
        }
    }
    if (walk) return 1;
    for (const GearSavedItem& item : items) {
        RiziruGear* g = m.Allocate(-1);
        if (!g) return in.Refuse("battle gear count above the free items or the bytes left");
        g->m_GearType = item.m_Type;
        g->m_pRow = gDatLoader.FindRiziruGearRecord(item.m_Type);
        g->m_pUnit = item.m_pUnit;
        g->m_UnitHandle = item.m_pUnit ? uint32_t(item.m_pUnit->GetHandle()) : 0u;
        g->m_Active = item.m_Active ? 1 : 0;
        g->m_pAbility = item.m_pAbility;
        g->m_Version = int32_t(item.m_Version);
        if (item.m_pUnit) item.m_pUnit->m_pRiziruGear = g;
    }
    return 1;
}
