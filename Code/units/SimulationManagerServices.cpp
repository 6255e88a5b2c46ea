// The docking and keep managers' questions about buildings and units, answered by the building
// manager and the units; the keep's requests written as the local player's game commands.
#include "units/SimulationSeams.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "units/Unit.h"

namespace building_handles {

Building* LiveBuilding(uint32_t handle) {
    return gBuildingManager.IsInitialised() ? gBuildingManager.GetBuildingByHandle(handle, 0) : nullptr;
}
int32_t BuildingType(uint32_t handle) {
    const Building* p = LiveBuilding(handle);
    return p ? p->GetType() : -1;
}
int32_t BuildingOwner(uint32_t handle) {
    const Building* p = LiveBuilding(handle);
    return p ? p->GetOwner() : -1;
}
int IsBuildingGone(uint32_t handle) {
    const Building* p = LiveBuilding(handle);
    return !p || p->IsDestroyed();
}
Unit* SpawnAt(uint32_t handle, int32_t unitType, int32_t player) {
    Building* p = LiveBuilding(handle);
    return p && !p->IsDestroyed() ? p->SpawnUnit(unitType, player) : nullptr;
}

} // namespace building_handles

using namespace building_handles;

// Docking -----------------------------------------------------------------------------------

int SimulationDockingServices::BuildingExists(uint32_t handle) {
    return LiveBuilding(handle) != nullptr;
}

uint32_t SimulationDockingServices::ResolveSavedBuilding(uint32_t handle) {
    const Building* p = gBuildingManager.IsInitialised()
                            ? gBuildingManager.GetBuildingByHandle(handle, 1)
                            : nullptr;
    return p && !p->IsFree() ? p->GetHandle() : 0;
}

int32_t SimulationDockingServices::GetBuildingType(uint32_t handle) {
    return BuildingType(handle);
}

int32_t SimulationDockingServices::GetBuildingOwner(uint32_t handle) {
    return BuildingOwner(handle);
}

int SimulationDockingServices::IsBuildingDestroyed(uint32_t handle) {
    return IsBuildingGone(handle);
}

int SimulationDockingServices::IsHoldingDockedUnits(uint32_t handle) {
    const Building* p = LiveBuilding(handle);
    return p && p->m_HoldingUnits != 0;
}

int SimulationDockingServices::TakeDockedUnits(uint32_t handle) {
    Building* p = LiveBuilding(handle);
    return p ? p->TakeDockedUnits() : 0;
}

Unit* SimulationDockingServices::SpawnUnit(uint32_t handle, int32_t unitType, int32_t player) {
    return SpawnAt(handle, unitType, player);
}

// The flag is a bone flag word with one bit set.
int SimulationDockingServices::GetBonePointWithFlag(uint32_t handle, uint32_t flag, K_Vector3& out) {
    const Building* p = LiveBuilding(handle);
    if (!p || flag == 0) return 0;
    int bit = 0;
    while (!(flag & (1u << bit))) ++bit;
    return p->GetBonePointWithFlag(bit, out);
}

void SimulationDockingServices::GetTransform(uint32_t handle, K_Vector3& position, K_Quaternion& rotation) {
    const Building* p = LiveBuilding(handle);
    if (!p) return DockingServices::GetTransform(handle, position, rotation);
    position = p->m_Position;
    rotation = p->m_Orientation;
}

void SimulationDockingServices::GetControlGroups(Unit* pUnit, int32_t& local, int32_t& replicated) {
    pUnit->GetControlGroups(local, replicated);
}

void SimulationDockingServices::SetControlGroups(Unit* pUnit, int32_t local, int32_t replicated) {
    pUnit->SetControlGroups(local, replicated);
}

// Keeps -------------------------------------------------------------------------------------

int32_t SimulationKeepServices::GetBuildingType(uint32_t handle) {
    return BuildingType(handle);
}

int32_t SimulationKeepServices::GetBuildingOwner(uint32_t handle) {
    return BuildingOwner(handle);
}

int SimulationKeepServices::IsBuildingDestroyed(uint32_t handle) {
    return IsBuildingGone(handle);
}

int SimulationKeepServices::IsBuildingComplete(uint32_t handle) {
    const Building* p = LiveBuilding(handle);
    return p && p->IsComplete();
}

Unit* SimulationKeepServices::SpawnUnit(uint32_t handle, int32_t unitType, int32_t player) {
    return SpawnAt(handle, unitType, player);
}

void SimulationKeepServices::WriteSummonHero(uint32_t keep, int32_t heroType) {
    gNetCommands.WriteKeepProduction(heroType, LiveBuilding(keep));
}

void SimulationKeepServices::WriteTrainMonkNinja(uint32_t) {
    gNetCommands.WriteUpgradeKeep();
}
