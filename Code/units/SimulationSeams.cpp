#include "units/SimulationSeams.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/CrypManager.h"
#include "buildings/KeepManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/PeasantManager.h"
#include "database/DatLoader.h"
#include "database/Data_World.h"
#include "k_standard/K_Vector.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "units/SimulationServices.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/SectorMap.h"

#include <cfloat>

namespace simulation_seams_internal {

// The sector of the category's map under a point: kNoSector for none.
uint32_t UnitSectorAt(int32_t category, float x, float y) {
    const SectorMap* pMap = GetUnitSectorMap(category);
    return pMap ? pMap->FindSector(x, y) : kNoSector;
}

// The buildings' reach for units: the units' sector maps of the level.
class SimulationReach : public BuildingReachSeam {
public:
    uint32_t FindSector(int32_t category, float x, float y) override { return UnitSectorAt(category, x, y); }
    int CanReach(int32_t category, float x0, float y0, float x1, float y1) override {
        const SectorMap* pMap = GetUnitSectorMap(category);
        return !pMap || pMap->CanReach(K_Vector3(x0, y0, 0.0f), K_Vector3(x1, y1, 0.0f));
    }
};

SimulationPaths sPaths;
SimulationLoads sLoads;
SimulationSpecialManagers sSpecialManagers;
SimulationGear sGear;
SimulationUnitOrders sUnitOrders;
SimulationCreatures sCreatures;
SimulationReach sReach;
SimulationBuildingManagers sBuildingManagers;
SimulationCombat sCombat;
SimulationTurnUpdates sTurnUpdates;
SimulationDockingServices sDockingServices;
SimulationKeepServices sKeepServices;

// What each seam held before, put back on removal.
PathSeam* spPreviousPaths = nullptr;
LoadSeam* spPreviousLoads = nullptr;
SpecialManagerSeam* spPreviousSpecialManagers = nullptr;
GearSeam* spPreviousGear = nullptr;
UnitOrderSeam* spPreviousUnitOrders = nullptr;
MoveCreatureSeam* spPreviousCreatures = nullptr;
BuildingReachSeam* spPreviousReach = nullptr;
BuildingManagersSeam* spPreviousBuildingManagers = nullptr;
CombatSeam* spPreviousCombat = nullptr;
DockingServices* spPreviousDockingServices = nullptr;
KeepServices* spPreviousKeepServices = nullptr;

// Puts ours in the slot, keeping what it held, or gives the slot back what it held.
template <class Seam> void Swap(int install, Seam*& pSlot, Seam* pOurs, Seam*& pPrevious) {
    if (install && pSlot != pOurs) {
        pPrevious = pSlot;
        pSlot = pOurs;
    } else if (!install && pSlot == pOurs && pPrevious) {
        pSlot = pPrevious;
    }
}

void SwapAll(int install) {
    Swap<PathSeam>(install, gUnitSeams.m_pPaths, &sPaths, spPreviousPaths);
    Swap<LoadSeam>(install, gUnitSeams.m_pLoads, &sLoads, spPreviousLoads);
    Swap<SpecialManagerSeam>(install, gUnitSeams.m_pSpecialManagers, &sSpecialManagers,
                             spPreviousSpecialManagers);
    Swap<GearSeam>(install, gUnitSeams.m_pGear, &sGear, spPreviousGear);
    Swap<UnitOrderSeam>(install, gOrderSeams.m_pUnitOrders, &sUnitOrders, spPreviousUnitOrders);
    Swap<MoveCreatureSeam>(install, gMoveSeams.m_pCreatures, &sCreatures, spPreviousCreatures);
    Swap<BuildingReachSeam>(install, gBuildingSeams.m_pReach, &sReach, spPreviousReach);
    Swap<BuildingManagersSeam>(install, gBuildingSeams.m_pManagers, &sBuildingManagers,
                               spPreviousBuildingManagers);
    Swap<CombatSeam>(install, gCombatSeams.m_pCombat, &sCombat, spPreviousCombat);
    Swap<DockingServices>(install, gDockingServices, &sDockingServices, spPreviousDockingServices);
    Swap<KeepServices>(install, gKeepServices, &sKeepServices, spPreviousKeepServices);
    gTurns.SetUpdates(install ? &sTurnUpdates : nullptr);
}

Building* StandingBuilding(uint32_t handle) {
    if (!gBuildingManager.IsInitialised()) return nullptr;
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    return p && !p->IsDestroyed() ? p : nullptr;
}

// The computer player of an owner the buildings tell (they ask only for active computer owners
// other than player 9); null for none.
AI* ComputerOf(int32_t player) {
    return player != 9 && AIManager::IsComputerSlot(player) ? gAIManager.GetAI(player) : nullptr;
}

// Spawn points that may be a creature's home: the horse and animal kinds, and its own.
int IsHomeKind(int32_t kind, int32_t own) {
    return kind == 0 || kind == 11 || kind == 30 || kind == own;
}

} // namespace simulation_seams_internal

using namespace simulation_seams_internal;

void InstallSimulationSeams() {
    SwapAll(1);
    InstallSimulationServices();
}

void RemoveSimulationSeams() {
    RemoveSimulationServices();
    SwapAll(0);
}

const Data_AmbientLife* GetCreatureAmbientRow(const Unit& unit) {
    const int32_t row = unit.m_TemporaryCreature
                            ? 0
                            : MapSpawner::GetAmbientRowOfKind(MapSpawner::GetCreatureKind(unit.m_Type));
    return row >= 0 ? gDatLoader.FindAmbientLifeRecord(row) : nullptr;
}

// Paths -------------------------------------------------------------------------------------

uint32_t SimulationPaths::FindSector(int32_t category, float x, float y) {
    return UnitSectorAt(category, x, y);
}

// The speed the steering gave the moving body this turn (the horse's while riding), in the
// units of the unit manager's speed tables.
float SimulationPaths::GetPathSpeed(Unit* pUnit) {
    if (!pUnit) return 0.0f;
    Unit* pBody = pUnit->GetMovingBody();
    return pBody ? pBody->m_MotionRecord.m_Speed : 0.0f;
}

// Loads: what a released peasant still carries goes with it; the slot starts empty.
void SimulationLoads::ReleaseLoads(Unit* pUnit) {
    pUnit->m_CarriedRice = 0;
    pUnit->m_CarriedWater = 0;
}

// Spawner placement: a creature's ambient-life row says whether it swims (the row's flag read
// by the creature's animation); a swimmer keeps to the surface of the water it stands in.
int SimulationSpecialManagers::GetSpawnerPlacement(Unit* pUnit, int32_t& waterFlag, float& depthFactor) {
    const Data_AmbientLife* pRow = GetCreatureAmbientRow(*pUnit);
    if (!pRow) return 0;
    waterFlag = pRow->m_Open15 != 0;
    depthFactor = -1.0f;
    return 1;
}

float SimulationSpecialManagers::GetWaterDepthAt(float x, float y) {
    return gMoveSeams.m_pTerrain->GetWaterDepth(x, y);
}

void SimulationGear::ReleaseGear(Unit* pUnit) {
    pUnit->ReleaseRiziruGear();
}

// Orders ------------------------------------------------------------------------------------

void SimulationUnitOrders::LeaveWorkBuilding(Unit* pUnit) {
    pUnit->LeaveWorkBuilding();
}
void SimulationUnitOrders::ReleaseEntrance(Unit* pUnit) {
    pUnit->ReleaseEntrance();
}
void SimulationUnitOrders::ClearHeldObject(Unit* pUnit) {
    pUnit->ClearHeldObject();
}
void SimulationUnitOrders::StopFollowing(Unit* pUnit) {
    pUnit->StopFollowing();
}
void SimulationUnitOrders::HandleLoadsOnOrderChange(Unit* pUnit, const UnitOrder* pNewOrder) {
    pUnit->HandleLoadsOnOrderChange(pNewOrder);
}
void SimulationUnitOrders::PlayAnimation(Unit* pUnit, int32_t state) {
    pUnit->PlayAnimation(state, -1, 0);
}
// The battle-gear ability's attack animation, -1 when the gear sets none.
int32_t SimulationUnitOrders::GetGearAttackState(Unit* pUnit) {
    const int32_t state = gUnitSeams.m_pGear->GetAttackState(pUnit, 2);
    return state == 2 ? -1 : state;
}
int SimulationUnitOrders::IsBuildingStanding(uint32_t buildingHandle) {
    return StandingBuilding(buildingHandle) != nullptr;
}
int SimulationUnitOrders::IsEntranceReservedBy(uint32_t buildingHandle, Unit* pUnit) {
    const Building* p = StandingBuilding(buildingHandle);
    return p && pUnit && p->IsEntranceReservedBy(uint32_t(pUnit->GetHandle()));
}

// Creatures ---------------------------------------------------------------------------------

// A row with its flying flag flies at its height.
float SimulationCreatures::GetFlyingHeight(Unit* pUnit) {
    const Data_AmbientLife* pRow = GetCreatureAmbientRow(*pUnit);
    return pRow && pRow->m_Open11 != 0 ? pRow->m_SpawnHeight : 0.0f;
}

int SimulationCreatures::VanishesWhenThreatened(Unit* pUnit) {
    const Data_AmbientLife* pRow = GetCreatureAmbientRow(*pUnit);
    return pRow && pRow->m_Open7 != 0;
}

// A row tied to a home area keeps the creature near the nearest spawn point of its kind (or of
// the horse and animal kinds), within that point's radius.
int SimulationCreatures::GetHomeArea(Unit* pUnit, K_Vector3& home, float& radius) {
    const Data_AmbientLife* pRow = GetCreatureAmbientRow(*pUnit);
    if (!pRow || pRow->m_Open16 == 0) return 0;
    const int32_t own = MapSpawner::GetCreatureKind(pUnit->m_Type);
    const MapSpawnPoint* pBest = nullptr;
    float best = FLT_MAX;
    for (int32_t i = 0; i < gMapSpawner.m_PointCount; ++i) {
        const MapSpawnPoint& point = gMapSpawner.m_Points[i];
        if (!IsHomeKind(point.m_Kind, own)) continue;
        const float d = point.m_Position.DistanceSquaredXY(pUnit->m_Position);
        if (d < best) {
            best = d;
            pBest = &point;
        }
    }
    if (!pBest) return 0;
    home = pBest->m_Position;
    radius = float(pBest->m_Radius) / 65536.0f;
    return 1;
}

// Buildings' managers -----------------------------------------------------------------------

void SimulationBuildingManagers::RegisterKeep(Building* pBuilding, int32_t player) {
    gKeepManager.SetKeep(player, uint32_t(pBuilding->GetHandle()));
}

// The old owner's keep is cleared only when it was this one (its handle renewed by the owner
// change reads as gone), so a player that holds another keep keeps it.
void SimulationBuildingManagers::MoveKeep(Building* pBuilding, int32_t from, int32_t to) {
    const uint32_t held = gKeepManager.GetKeep(from);
    const Building* pHeld = held && gBuildingManager.IsInitialised()
                                ? gBuildingManager.GetBuildingByHandle(held, 0)
                                : nullptr;
    if (held && (!pHeld || pHeld == pBuilding)) gKeepManager.SetKeep(from, 0);
    gKeepManager.SetKeep(to, uint32_t(pBuilding->GetHandle()));
}

void SimulationBuildingManagers::RegisterCryp(Building* pBuilding) {
    gCrypManager.SetCryptBuilding(pBuilding->GetOwner(), uint32_t(pBuilding->GetHandle()));
}

void SimulationBuildingManagers::DropSpawnerHorses(int32_t count) {
    for (int32_t i = 0; i < count; ++i) gMapSpawner.OnHorseLost();
}

// A lost hut's or storage building's share comes off only while the limit still holds what the
// owner's remaining huts and storage buildings give.
int SimulationBuildingManagers::LimitHoldsShare(int32_t player, int water, int32_t) {
    return water ? gPeasantManager.IsWaterLimitAtExpected(player) : gPeasantManager.IsRiceLimitAtExpected(player);
}

void SimulationBuildingManagers::TellBuildingAttacked(Building* pBuilding, Unit* pAttacker) {
    gAIManager.OnAttacked(pBuilding->GetOwner(), pAttacker);
}

void SimulationBuildingManagers::CreditWarPartyDamage(int32_t player, int32_t party, float damage) {
    gAIManager.CreditWarPartyDamage(player, party, damage);
}

void SimulationBuildingManagers::TellUnitFromBuilding(Building*, Unit* pUnit) {
    gAIManager.OnUnitFromBuilding(pUnit);
}

// An equipped unit comes out to no order of its own: outside a war party it is the computer
// player's to use again, so it rejoins the idle army.
void SimulationBuildingManagers::TellUnitEquipped(Building*, Unit* pUnit) {
    if (!pUnit || pUnit->m_WarParty != -1) return;
    if (AI* pAI = ComputerOf(pUnit->m_Player)) pAI->AddIdleUnit(pUnit);
}

// What the unit's training lacked is planned for by the owner's economy in its next pass, so its
// peasants gather it.
void SimulationBuildingManagers::TellCostsShort(Building* pBuilding, Unit*, uint32_t rice, uint32_t water) {
    AI* pAI = ComputerOf(pBuilding->GetOwner());
    EconomyManager* pEconomy = pAI ? pAI->GetEconomy() : nullptr;
    if (pEconomy) pEconomy->AddPlannedCost(int32_t(rice), int32_t(water));
}
