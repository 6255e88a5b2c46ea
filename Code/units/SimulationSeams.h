#pragma once
// The simulation's own wiring: the seams through which one simulation subsystem reaches another
// (the units' paths and sectors, carried loads, spawner placement, battle gear, the order
// interface's release steps, creatures' ambient-life rows, the buildings' reach, the managers
// the buildings tell, the docking and keep managers' questions, the fights, the game turn's
// updates, and the managers' services and world questions of units/SimulationServices.h)
// answered by the subsystems themselves. Installed when the game's objects are built and removed
// when they are torn down; tests may replace a seam, the game never keeps a default.
#include "buildings/BuildingSeams.h"
#include "buildings/DockingManager.h"
#include "buildings/KeepManager.h"
#include "buildings/PlayerUnitSeam.h"
#include "net/NetSeams.h"
#include "units/OrderSeams.h"
#include "units/UnitSeams.h"

#include <cstdint>

struct Data_AmbientLife;
class K_Vector3;

void InstallSimulationSeams();
void RemoveSimulationSeams(); // the defaults again, where these seams are still installed

// The ambient-life row of a creature (a temporary creature takes row 0); null for none.
const Data_AmbientLife* GetCreatureAmbientRow(const Unit& unit);

class SimulationPaths : public PathSeam {
public:
    uint32_t FindSector(int32_t category, float x, float y) override;
    float GetPathSpeed(Unit* pUnit) override;
};

class SimulationLoads : public LoadSeam {
public:
    void ReleaseLoads(Unit* pUnit) override;
};

class SimulationSpecialManagers : public SpecialManagerSeam {
public:
    int GetSpawnerPlacement(Unit* pUnit, int32_t& waterFlag, float& depthFactor) override;
    float GetWaterDepthAt(float x, float y) override;
};

class SimulationGear : public GearSeam {
public:
    void ReleaseGear(Unit* pUnit) override;
};

// Disengage keeps the base answer: Unit::Disengage asks it before ending the engagement itself.
class SimulationUnitOrders : public UnitOrderSeam {
public:
    void LeaveWorkBuilding(Unit* pUnit) override;
    void ReleaseEntrance(Unit* pUnit) override;
    void ClearHeldObject(Unit* pUnit) override;
    void StopFollowing(Unit* pUnit) override;
    void HandleLoadsOnOrderChange(Unit* pUnit, const UnitOrder* pNewOrder) override;
    void PlayAnimation(Unit* pUnit, int32_t state) override;
    int32_t GetGearAttackState(Unit* pUnit) override;
    int IsBuildingStanding(uint32_t buildingHandle) override;
    int IsEntranceReservedBy(uint32_t buildingHandle, Unit* pUnit) override;
};

class SimulationCreatures : public MoveCreatureSeam {
public:
    float GetFlyingHeight(Unit* pUnit) override;
    int VanishesWhenThreatened(Unit* pUnit) override;
    int GetHomeArea(Unit* pUnit, K_Vector3& home, float& radius) override;
};

// The managers a building tells of itself: the keep and cryp managers, the map spawner's horses,
// the peasant manager's storage limits and the owner's computer player.
class SimulationBuildingManagers : public BuildingManagersSeam {
public:
    void RegisterKeep(Building* pBuilding, int32_t player) override;
    void MoveKeep(Building* pBuilding, int32_t from, int32_t to) override;
    void RegisterCryp(Building* pBuilding) override;
    void DropSpawnerHorses(int32_t count) override;
    int LimitHoldsShare(int32_t player, int water, int32_t share) override;
    void TellBuildingAttacked(Building* pBuilding, Unit* pAttacker) override;
    void CreditWarPartyDamage(int32_t player, int32_t party, float damage) override;
    void TellUnitFromBuilding(Building* pBuilding, Unit* pUnit) override;
    void TellUnitEquipped(Building* pBuilding, Unit* pUnit) override;
    void TellCostsShort(Building* pBuilding, Unit* pUnit, uint32_t rice, uint32_t water) override;
};

// The fights as the simulation answers them (SimulationCombat.cpp).
class SimulationCombat : public PlayersForCombat {
public:
    void CreditWarPartyDamage(int32_t player, int32_t party, float damage) override;
    void CountWarPartyHit(int32_t player, int32_t party, int32_t attacker) override;
    void TellComputerPlayerOfAttacker(Unit* pUnit, Unit* pAttacker) override;
    void TellComputerPlayer(Unit* pUnit, int32_t notice) override;
    void TellComputerPlayerOfHelp(Unit* pResponder, Unit* pVictim, Unit* pAttacker) override;
    void TellSpecialManagersOfDeath(Unit* pUnit) override;
    float GetObjectDamageFactor(int32_t kind, uint32_t handle, int32_t damageKind) override;
    int DamageObject(int32_t kind, uint32_t handle, Unit* pAttacker, int32_t damage, int32_t damageKind) override;
    void ApplySplashDamage(const K_Vector3& at, WorldObject* pVictim, Unit* pFirer, int32_t weapon,
                           int32_t kind) override;
};

// What a game turn ages that only shows (beams, lightning bolts): presentation installs it; a
// headless game without it plays the same turns.
class TurnPresentation {
public:
    virtual ~TurnPresentation() {}
    virtual void UpdateBeams(uint32_t) {}
    virtual void UpdateLightning(uint32_t) {}
};

extern TurnPresentation* gpTurnPresentation; // never null
void ResetTurnPresentation();

// The game turn's updates of every subsystem, in the driver's order (SimulationTurnUpdates.cpp).
class SimulationTurnUpdates : public TurnUpdateSeam {
public:
    void UpdateFOW() override;
    void UpdateMagicObjects(uint32_t t) override;
    void UpdateRiziruGear(uint32_t t) override;
    void UpdatePathingGroups() override;
    void UpdateUnits(uint32_t t) override;
    void UpdateBuildings(uint32_t t) override;
    void UpdateStaticObjects(uint32_t t) override;
    void UpdateObjects(uint32_t t) override;
    void UpdatePeasants(uint32_t t) override;
    void UpdateScripts() override;
    void UpdateBeams(uint32_t t) override;
    void UpdateLightning(uint32_t t) override;
    void UpdateWeather() override;
    void UpdateTerrain(uint32_t t) override;
    void UpdateAI(uint32_t t) override;
    void UpdateSelections() override;
    void UpdatePlayers(uint32_t t) override;
    uint32_t ComputeUnitChecksum() override;
    uint32_t ComputeBuildingChecksum() override;
};

// Buildings by handle of the current generation, as the special managers ask about them
// (SimulationManagerServices.cpp): null, -1 or "gone" for none.
namespace building_handles {
Building* LiveBuilding(uint32_t handle);
int32_t BuildingType(uint32_t handle);
int32_t BuildingOwner(uint32_t handle);
int IsBuildingGone(uint32_t handle); // none, or destroyed
Unit* SpawnAt(uint32_t handle, int32_t unitType, int32_t player); // null when gone
} // namespace building_handles

// The docking manager's questions about its buildings and units (SimulationManagerServices.cpp).
class SimulationDockingServices : public DockingServices {
public:
    int BuildingExists(uint32_t handle) override;
    uint32_t ResolveSavedBuilding(uint32_t handle) override;
    int32_t GetBuildingType(uint32_t handle) override;
    int32_t GetBuildingOwner(uint32_t handle) override;
    int IsBuildingDestroyed(uint32_t handle) override;
    int IsHoldingDockedUnits(uint32_t handle) override;
    int TakeDockedUnits(uint32_t handle) override;
    Unit* SpawnUnit(uint32_t handle, int32_t unitType, int32_t player) override;
    int GetBonePointWithFlag(uint32_t handle, uint32_t flag, K_Vector3& out) override;
    void GetTransform(uint32_t handle, K_Vector3& position, K_Quaternion& rotation) override;
    void GetControlGroups(Unit* pUnit, int32_t& local, int32_t& replicated) override;
    void SetControlGroups(Unit* pUnit, int32_t local, int32_t replicated) override;
    void StartGroup2Effects(uint32_t handle) override;
    void StopGroup2Effects(uint32_t handle) override;
    void StopWorkingEffects(uint32_t handle) override;
    int32_t GetGearType(Unit* pUnit) override;
    void EquipGear(Unit* pUnit, int32_t gearType) override;
    void DeselectLocal(Unit* pUnit) override;
    void OnUnitFromBuilding(int32_t owner, uint32_t building, Unit* pUnit) override;
    void CreateAbility(int32_t ability, int32_t player, const K_Vector3& position,
                      const K_Quaternion& rotation) override;
};

// The keep manager's questions about keeps, and its requests as game commands.
class SimulationKeepServices : public KeepServices {
public:
    int32_t GetBuildingType(uint32_t handle) override;
    int32_t GetBuildingOwner(uint32_t handle) override;
    int IsBuildingDestroyed(uint32_t handle) override;
    int IsBuildingComplete(uint32_t handle) override;
    Unit* SpawnUnit(uint32_t handle, int32_t unitType, int32_t player) override;
    void WriteSummonHero(uint32_t keep, int32_t heroType) override;
    void WriteTrainMonkNinja(uint32_t keep) override;
};
