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
    // Only items whose unit is still in the game (also dying: its gear's aura goes on until the
    // unit is gone), under the handle the item keeps, are written; the part's own version also
    // from a manager whose pool never started.
    gear_io::GearSavedPart part;
    for (const K_List<RiziruGear*>::Node* n = m.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const RiziruGear* g = n->m_Data;
        if (!g->m_pUnit || GetUnitByHandle(g->m_UnitHandle, 0) != g->m_pUnit) continue;
        GearSavedRecord r;
        r.m_Type = r.m_SecondType = g->m_GearType;
        r.m_Unit = g->m_pUnit->IsInactive() ? 0 : int32_t(g->m_pUnit->GetHandle());
        r.m_StoredUnit = int32_t(g->m_UnitHandle);
        r.m_Active = g->m_Active;
        r.m_Ability = int32_t(AbilityWord(*g));
        part.m_Records.push_back(r);
    }
    return part.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadRiziruGearPart(K_File& file) {
    RiziruGearManager& m = gRiziruGearManager;
    // The load's walk comes before the saved units are back: it looks at no pool.
    const int walk = IsSavedGameWalk();
    gear_io::GearSavedPart part;
    std::vector<Unit*> units;
    std::vector<uint8_t> carried(kUnitPoolSize, 0);
    auto check = [&](const GearSavedRecord& r) {
        if (!gDatLoader.FindRiziruGearRecord(r.m_Type)) {
            K_ReportRefusal(file, "battle gear type without a row", r.m_TypeAt);
            return 0;
        }
        Unit* pUnit = nullptr;
        if (!walk && r.HasUnit()) {
            pUnit = GetUnitByHandle(uint32_t(r.m_Unit) & 0xFFFF, 1);
            if (pUnit) {
                const uint32_t slot = GetHandleSlot(pUnit->GetHandle());
                if (carried[slot] || pUnit->m_pRiziruGear) {
                    K_ReportRefusal(file, "battle gear unit already carries gear", r.m_UnitAt);
                    return 0;
                }
                carried[slot] = 1;
            }
        }
        units.push_back(pUnit);
        return 1;
    };
    if (!part.Read(file, gSavedGame.m_MarkerCounter,
                   walk ? int32_t(kRiziruGearPoolSize) : int32_t(m.GetFreeList().GetCount()), check))
        return 0;
    std::vector<GearSavedItem> items(part.m_Records.size());
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].m_Record = part.m_Records[i];
        items[i].m_pUnit = units[i];
    }
    if (walk) return 1;
    for (const GearSavedItem& item : items) {
        const GearSavedRecord& r = item.m_Record;
        RiziruGear* g = m.Allocate(-1);
        if (!g) {
            K_ReportRefusal(file, "battle gear count above the free items or the bytes left", file.Tell());
            return 0;
        }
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
