// The docking and keep managers' questions about buildings and units, answered by the building
// manager, the units, their gear, the abilities and the computer players; the keep's requests
// written as the local player's game commands.
#include "units/SimulationSeams.h"

#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "units/MagicAbilityManager.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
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

// The building's own effect switches: its flags change, and its drawing is told.
void SimulationDockingServices::StartGroup2Effects(uint32_t handle) {
    if (Building* p = LiveBuilding(handle)) p->StartGroup2Effects();
}

void SimulationDockingServices::StopGroup2Effects(uint32_t handle) {
    if (Building* p = LiveBuilding(handle)) p->StopGroup2Effects();
}

void SimulationDockingServices::StopWorkingEffects(uint32_t handle) {
    if (Building* p = LiveBuilding(handle)) p->StopWorkingEffects();
}

// A docked unit's battle gear goes with it and comes back on it when it is let out.
int32_t SimulationDockingServices::GetGearType(Unit* pUnit) {
    return pUnit->m_pRiziruGear ? pUnit->m_pRiziruGear->m_GearType : -1;
}

void SimulationDockingServices::EquipGear(Unit* pUnit, int32_t gearType) {
    pUnit->EquipRiziruGear(gearType);
}

// Only the machine whose player has the unit selected holds it in its local selection; that
// machine takes it out and tells the other machines by command, as a click would.
void SimulationDockingServices::DeselectLocal(Unit* pUnit) {
    if (pUnit->m_Selected) gSelectionManager.DeselectUnit(pUnit, 0);
}

void SimulationDockingServices::OnUnitFromBuilding(int32_t, uint32_t, Unit* pUnit) {
    gAIManager.OnUnitFromBuilding(pUnit);
}

void SimulationDockingServices::CreateAbility(int32_t ability, int32_t player, const K_Vector3& position,
                                              const K_Quaternion& rotation) {
    gMagicAbilityManager.CreateAtTransform(ability, int(player), position, rotation, -1);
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
