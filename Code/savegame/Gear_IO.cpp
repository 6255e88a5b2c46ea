// The battle gear's part of a saved game: the manager's version (100), a marker, the number of
// items, then each item of a live unit in active-list order (GearSavedRecord.h). The whole part is
// read and checked first (types with a row, units that came back and carry one item at most);
// then each item takes a free record and is attached to its unit again.
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "savegame/GearSavedRecord.h"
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

using gear_io::GearSavedRecord;

struct GearSavedItem {
    GearSavedRecord m_Record;
    Unit* m_pUnit = nullptr;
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
    // Only items whose unit is still in the game (also dying: its gear's aura goes on until the
    // unit is gone), under the handle the item keeps, are written.
    std::vector<const RiziruGear*> saved;
    for (const K_List<RiziruGear*>::Node* n = m.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const RiziruGear* g = n->m_Data;
        if (g->m_pUnit && GetUnitByHandle(g->m_UnitHandle, 0) == g->m_pUnit)
            saved.push_back(g);
    }
    // The part's own version, also from a manager whose pool never started.
    if (!out.Word(kRiziruGearManagerVersion) || !out.Marker() || !out.Word(int32_t(saved.size()))) return 0;
    for (const RiziruGear* g : saved) {
        GearSavedRecord r;
        r.m_Type = r.m_SecondType = g->m_GearType;
        r.m_Unit = g->m_pUnit->IsInactive() ? 0 : int32_t(g->m_pUnit->GetHandle());
        r.m_StoredUnit = int32_t(g->m_UnitHandle);
        r.m_Active = g->m_Active;
        r.m_Ability = int32_t(AbilityWord(*g));
        if (!r.Write(file, gSavedGame.m_MarkerCounter)) return 0;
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
                  gear_io::kSmallestGearRecord,
                  "battle gear count above the free items or the bytes left"))
        return 0;
    std::vector<GearSavedItem> items(static_cast<size_t>(count));
    std::vector<uint8_t> carried(kUnitPoolSize, 0);
    for (GearSavedItem& item : items) {
        GearSavedRecord& r = item.m_Record;
        if (!r.Read(file, gSavedGame.m_MarkerCounter)) return 0;
        if (!gDatLoader.FindRiziruGearRecord(r.m_Type)) {
            K_ReportRefusal(file, "battle gear type without a row", r.m_TypeAt);
            return 0;
        }
        if (!walk && r.HasUnit()) {
            item.m_pUnit = GetUnitByHandle(uint32_t(r.m_Unit) & 0xFFFF, 1);
            if (item.m_pUnit) {
                const uint32_t slot = GetHandleSlot(item.m_pUnit->GetHandle());
                if (carried[slot] || item.m_pUnit->m_pRiziruGear) {
                    K_ReportRefusal(file, "battle gear unit already carries gear", r.m_UnitAt);
                    return 0;
                }
                carried[slot] = 1;
            }
        }
    }
    if (walk) return 1;
    for (const GearSavedItem& item : items) {
        const GearSavedRecord& r = item.m_Record;
        RiziruGear* g = m.Allocate(-1);
        if (!g) return in.Refuse("battle gear count above the free items or the bytes left");
        g->m_GearType = r.m_Type;
        g->m_pRow = gDatLoader.FindRiziruGearRecord(r.m_Type);
        g->m_pUnit = item.m_pUnit;
        g->m_UnitHandle = item.m_pUnit ? uint32_t(item.m_pUnit->GetHandle()) : 0u;
        g->m_Active = r.m_Active ? 1 : 0;
        g->m_pAbility =
            gear_io::IsNoGearAbility(r.m_Ability) ? nullptr : gMagicAbilityManager.GetSlot(GetHandleSlot(uint32_t(r.m_Ability)));
        g->m_Version = r.m_Version;
        if (item.m_pUnit) item.m_pUnit->m_pRiziruGear = g;
    }
    return 1;
}
