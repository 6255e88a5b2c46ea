// What riding, leading and the animals' walks ask of the running game: a player's nearest free
// horse from the peasant manager, battle gear switched off for a climb and always-on gear
// switched on again after the way down, the random point near the spawn point an animal belongs
// to from the map spawner, a stable taking a horse in and its owner counting it, and a horse
// leaving the selections when it goes into a stable or wild.
#include "units/HorseWiring.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/PeasantManager.h"
#include "buildings/PlayerManager.h"
#include "units/PlayerSelections.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/Unit_Horse.h"

namespace horsewiring_internal {

// The spawn kind an animal walks near: horses 0, the animals that can be tamed 11, the hunting
// animal 30, a creature its own kind; -1 for none.
int32_t SpawnKindOf(const Unit& unit) {
    if (IsHorseType(unit.m_Type)) return 0;
    if (unit.m_Type == 82 || unit.m_Type == 133 || unit.m_Type == 134) return 11;
    if (unit.m_Type == 129) return 30;
    return MapSpawner::GetCreatureKind(unit.m_Type);
}

class GameHorseWorld : public HorseWorldSeam {
public:
    uint32_t FindNearestHorse(int player, const K_Vector3& at, int32_t, float range) override {
        Unit* pHorse = gPeasantManager.FindNearestHorse(at.x, at.y, range);
        if (!pHorse || pHorse->m_Player != player || pHorse->IsDeadOrDying()) return kNoHandle;
        return uint32_t(pHorse->GetHandle());
    }
    void SwitchGearOff(Unit* pUnit) override { pUnit->SwitchRiziruGearOff(0); }
    void RestoreAlwaysOnAbility(Unit* pUnit) override { pUnit->RestoreAlwaysOnGear(); }
    // The nearest spawn point of the animal's kind (the first of equals, in the level's order).
    int PickWanderPoint(Unit* pUnit, K_Vector3& out) override {
        const int32_t kind = SpawnKindOf(*pUnit);
        if (kind < 0) return 0;
        const MapSpawnPoint* pNearest = nullptr;
        float best = 0.0f;
        for (int32_t i = 0; i < gMapSpawner.m_PointCount; ++i) {
            const MapSpawnPoint& p = gMapSpawner.m_Points[i];
            if (p.m_Kind != kind) continue;
            const float dx = p.m_Position.x - pUnit->m_Position.x, dy = p.m_Position.y - pUnit->m_Position.y;
            const float d = dx * dx + dy * dy;
            if (pNearest && d >= best) continue;
            pNearest = &p;
            best = d;
        }
        return pNearest ? gMapSpawner.PickRandomPoint(*pNearest, out) : 0;
    }
    int AddHorseToStable(uint32_t stable, Unit* pHorse) override {
        Building* pStable = gBuildingManager.GetBuildingByHandle(stable, 0);
        return pStable && !pStable->IsDestroyed() && pStable->AddHorse(pHorse);
    }
    // The replicated selections in turn order on every peer; the local one only when the horse
    // is in it, so that the local player's command mode is not cut short otherwise.
    void LeaveSelection(Unit* pHorse) override {
        gSelectionManager.GetPlayerSelections().RemoveFromAllPlayerSelections(pHorse);
        if (pHorse->m_Selected) gSelectionManager.DeselectUnit(pHorse, 1);
    }
    void CountHorseStabled(uint32_t stable) override {
        if (Building* pStable = gBuildingManager.GetBuildingByHandle(stable, 0))
            gPlayerManager.AddStat(pStable->GetOwner(), kStatHorses);
    }
};

GameHorseWorld s_HorseWorld;
HorseWorldSeam* s_pPrevious = nullptr;

} // namespace horsewiring_internal

void InstallHorseWiring() {
    using namespace horsewiring_internal;
    if (gHorseSeams.m_pWorld == &s_HorseWorld) return;
    s_pPrevious = gHorseSeams.m_pWorld;
    gHorseSeams.m_pWorld = &s_HorseWorld;
}

void RemoveHorseWiring() {
    using namespace horsewiring_internal;
    if (gHorseSeams.m_pWorld != &s_HorseWorld) return;
    gHorseSeams.m_pWorld = s_pPrevious;
    s_pPrevious = nullptr;
}
