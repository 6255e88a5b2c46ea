/*
 * Feeds the placement tests through one PlacementWorld object, registered only while a level is
 * installed. A cell test asks the grid, the water and the sector map in turn. A blocker search
 * picks a sweep index by kind; a visitor turns each key into an object and drops what does not
 * block, and the rest reach the caller's callback as boxes. A Query on the stack carries the
 * caller's settings and the stop flag through the visits.
 */
#include "buildings/GamePlacementWorld.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/PassabilityGrid.h"
#include "world/PlacementGrid.h"
#include "world/SectorMap.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"

namespace game_placement_internal {
namespace {

constexpr int32_t kPassCategory = 1;
constexpr int32_t kSectorCategory = 3;

PlacementImageHooks sImageHooks = {nullptr, nullptr};

struct Query {
    PlacementWorld::BlockerCallback m_pfn;
    void* m_pUser;
    int m_Player;
    int m_ForComputer;
    int m_LocalPlayer;
    int m_Stopped;
};

// The callback answers 0 to end the search. That is remembered in m_Stopped, because the visitors
// return 0 in every case; later visits then return without calling the callback again.
int Hand(Query& q, const WorldObject& object) {
    if (q.m_Stopped) return 0;
    const PlacementBox box{object.m_Position.x, object.m_Position.y, object.m_HalfExtents.x,
                           object.m_HalfExtents.y};
    if (!q.m_pfn(box, q.m_pUser)) q.m_Stopped = 1;
    return 0;
}

int VisitUnit(uint32_t key, void* pUser) {
    Query& q = *static_cast<Query*>(pUser);
    Unit* pUnit = gUnitManager.GetUnitByIndex(key);
    if (!pUnit || pUnit->IsDeadOrDying()) return 0;
    // The asking player's own unit does not block while it can be targeted and no ability keeps it
    // busy; a busy one goes on to the tests below.
    if (pUnit->m_Player == q.m_Player && pUnit->IsTargetable() &&
        !pUnit->IsAbilityBusyAt(gGameTimer.GetGameTime()))
        return 0;
    if (pUnit->IsCreature() || pUnit->IgnoredByPlacement()) return 0;
    // Fog and the two type exceptions apply to the interface alone: for the computer a fogged unit
    // still blocks.
    if (!q.m_ForComputer) {
        if (pUnit->m_Type == 79 || pUnit->m_Type == 81) return 0;
        if (!gFOW.IsUnitVisible(q.m_LocalPlayer, pUnit)) return 0;
    }
    return Hand(q, *pUnit);
}

int VisitBuilding(uint32_t key, void* pUser) {
    Query& q = *static_cast<Query*>(pUser);
    Building* pBuilding = gBuildingManager.GetBuildingAt(key);
    if (!pBuilding || pBuilding->IsFree()) return 0;
    if (!q.m_ForComputer && sImageHooks.m_pfnIsBuildingUnseen &&
        sImageHooks.m_pfnIsBuildingUnseen(pBuilding))
        return 0;
    return Hand(q, *pBuilding);
}

int VisitObject(uint32_t key, void* pUser) {
    Query& q = *static_cast<Query*>(pUser);
    Object* pObject = gObjectManager.GetObjectBySlot(key);
    if (!pObject || pObject->IsFree()) return 0;
    if (!q.m_ForComputer) {
        const int32_t type = pObject->m_Type;
        if (IsBoulderObjectType(type) || type == kObjectTypeRiceLoad || type == kObjectTypeWaterLoad)
            return 0;
    }
    return Hand(q, *pObject);
}

int VisitStaticObject(uint32_t key, void* pUser) {
    Query& q = *static_cast<Query*>(pUser);
    StaticObject* pObject = gStaticObjectManager.GetObjectBySlot(int32_t(key));
    if (!pObject || pObject->IsDestroyed()) return 0;
    return Hand(q, *pObject);
}

class GamePlacementWorld : public PlacementWorld {
public:
    float GetWorldWidth() override { return m_pTerrain ? float(m_pTerrain->GetWorldWidth()) : 0.0f; }
    float GetWorldHeight() override { return m_pTerrain ? float(m_pTerrain->GetWorldHeight()) : 0.0f; }
    int HasPassabilityGrid() override {
        return m_pLevel && m_pLevel->GetPassabilityGrid(kPassCategory) ? 1 : 0;
    }
    int IsCellBlocked(int32_t col, int32_t row) override {
        PassabilityGrid* pGrid = m_pLevel ? m_pLevel->GetPassabilityGrid(kPassCategory) : nullptr;
        // The sign tests come before the casts, since -1 would turn into 4294967295. Without a
        // grid each cell counts as blocked.
        if (!pGrid || col < 0 || row < 0 || !pGrid->IsPassable(uint32_t(col), uint32_t(row))) return 1;
        // Cells are 2 world units wide and the tests use the centre: column 3 covers 6 to 8 and
        // gives x = 7.
        const float x = 2.0f * float(col) + 1.0f, y = 2.0f * float(row) + 1.0f;
        float depth = 0.0f;
        if (m_pTerrain && m_pTerrain->GetWaterDepthAt(x, y, &depth) && depth > 0.0f) return 1;
        // Without a sector map this test is skipped. With one, a point outside the sectors or in a
        // closed sector blocks.
        if (SectorMap* pSectors = m_pLevel->GetSectorMap(kSectorCategory)) {
            const uint32_t sector = pSectors->FindSector(x, y);
            if (sector == kNoSector) return 1;
            const PathSector* pSector = pSectors->GetSector(sector);
            if (pSector && !pSector->IsOpen()) return 1;
        }
        return 0;
    }
    void QueryBlockers(int kind, const SweepRect& rect, int player, int forComputer,
                       BlockerCallback callback, void* pUser) override {
        if (!m_pLevel) return;
        Query q{callback, pUser, player, forComputer, m_LocalPlayer, 0};
        switch (kind) {
        case kPlacementUnits: gSweepIndexes[kSweepUnits].QueryRect(VisitUnit, &q, rect); break;
        case kPlacementBuildings:
            gSweepIndexes[kSweepBuildings].QueryRect(VisitBuilding, &q, rect);
            break;
        case kPlacementObjects: gSweepIndexes[kSweepObjects].QueryRect(VisitObject, &q, rect); break;
        case kPlacementStaticObjects:
            if (gStaticSweepIndex.IsBuilt()) gStaticSweepIndex.QueryRect(VisitStaticObject, &q, rect);
            break;
        case kPlacementVisualBuildings:
        case kPlacementVisualObjects:
            // Images bypass Query: the hook gets the caller's callback directly, so ending the
            // search at its 0 is up to the hook.
            if (!forComputer && sImageHooks.m_pfnQueryImages)
                sImageHooks.m_pfnQueryImages(kind, rect, callback, pUser);
            break;
        default: break;
        }
    }

    LevelMap* m_pLevel = nullptr;
    Terrain* m_pTerrain = nullptr;
    int m_LocalPlayer = -1;
};

GamePlacementWorld sWorld;

} // namespace
} // namespace game_placement_internal

// The pointers are kept and nothing is copied, so the level and terrain must outlive their
// installation. With a null level the other two arguments are still stored: the local player reads
// as -1 afterwards only if -1 is passed.
void InstallGamePlacementWorld(LevelMap* pLevel, Terrain* pTerrain, int localPlayer) {
    using namespace game_placement_internal;
    sWorld.m_pLevel = pLevel;
    sWorld.m_pTerrain = pTerrain;
    sWorld.m_LocalPlayer = localPlayer;
    SetPlacementWorld(pLevel ? &sWorld : nullptr);
}

int GetGamePlacementLocalPlayer() {
    return game_placement_internal::sWorld.m_LocalPlayer;
}

// The hooks are copied and stay in place when another level is installed.
void SetPlacementImageHooks(const PlacementImageHooks& hooks) {
    game_placement_internal::sImageHooks = hooks;
}
