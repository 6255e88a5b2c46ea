// The level's own units, made once when a new game is set up.
#include "units/UnitManager.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Refusal.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace unitlevel_internal {

// One NaN or infinite component is enough to refuse the record.
int AllFinite(const PlacementRecord& r) {
    const float values[] = {r.m_Position.x, r.m_Position.y, r.m_Position.z, r.m_Rotation.w,
                            r.m_Rotation.x, r.m_Rotation.y, r.m_Rotation.z};
    for (float f : values)
        if (!std::isfinite(f)) return 0;
    return 1;
}

} // namespace unitlevel_internal

// Makes a unit for each usable record. A refused one is reported and skipped while the rest are
// still made; the answer is 1 only when none was refused. The records are released at the end, so
// everything needed from them is read inside the loop.
int UnitManager::CreateLevelUnits(LevelMap& map) {
    int all = 1;
    for (uint32_t i = 0; i < map.m_Units.m_Count; ++i) {
        const PlacementRecord& r = map.m_Units.m_pRecords[i];
        // An empty record is passed over without a report and does not change the answer.
        if (r.m_Type == -1) continue;
        // Widened before the multiplication so that a large index cannot overflow 32 bits.
        const int64_t offset = int64_t(i) * PlacementRecord::kSize;
        const int32_t player = int32_t(r.m_Values[0]);
        const char* pRefused = nullptr;
        // The range is tested before the row lookup, and the first failing test gives the reported
        // reason.
        if (r.m_Type < 0 || r.m_Type >= kUnitTypeCount || !gDatLoader.FindUnitsRecord(r.m_Type))
            pRefused = "unit type without a row";
        else if (player < 0 || player >= kUnitPlayerCount)
            pRefused = "player outside 0..9";
        else if (!unitlevel_internal::AllFinite(r))
            pRefused = "position or rotation not finite";
        Unit* pUnit = nullptr;
        if (!pRefused) {
            pUnit = CreateUnit(r.m_Type, player, r.m_Position, r.m_Rotation, -1);
            if (!pUnit) pRefused = "no free unit slot";
        }
        if (pRefused) {
            K_ReportRefusal("level units", pRefused, offset);
            all = 0;
            continue;
        }
        // Horses, tame or wild, do not count as units their player created.
        if (r.m_Type != kUnitTypeHorse && r.m_Type != kUnitTypeWildHorse)
            if (Player* pOwner = gPlayerManager.GetPlayer(pUnit->m_Player))
                ++pOwner->m_Stats.m_UnitsCreated;
        const K_String* pName = map.GetObjectName(r.m_NameIndex);
        if (pName && !pName->IsEmpty()) GetLevelSeam().AddNamedObject(*pName, pUnit);
    }
    map.ReleaseUnits();
    return all;
}
