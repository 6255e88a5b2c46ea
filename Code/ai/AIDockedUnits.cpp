// A computer player under attack lets the units docked in its clan's docking building out, so
// that they can answer with the rest of its idle army.
#include "ai/AI.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/DockingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace {

int32_t DockingTypeOf(int32_t clan) {
    switch (clan) {
    case 0: return 3;
    case 2: return 52;
    case 3: return 31;
    default: return -1; // clan 5 docks nowhere
    }
}

} // namespace

// The first completed docking building of the clan's type, emptied one unit at a time up to its
// capacity; a unit its building cannot make stays docked.
void AI::ReleaseDockedUnits() {
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    const int32_t type = pSelf ? DockingTypeOf(pSelf->GetClan()) : -1;
    if (type < 0) return;
    const int32_t n = gBuildingManager.GetBuildingCount(m_PlayerId, type);
    for (int32_t i = 0; i < n; ++i) {
        Building* b = gBuildingManager.GetNthBuildingOfType(m_PlayerId, type, i);
        if (!b || !b->IsComplete() || b->IsDestroyed()) continue;
        const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type);
        const int32_t capacity = pRow ? pRow->m_DockingCapacity : 0;
        for (int32_t k = 0; k < capacity; ++k) gDockingManager.UndockUnit(b->GetHandle(), 0);
        return;
    }
}
