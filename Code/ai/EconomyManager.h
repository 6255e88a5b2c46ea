#pragma once
// A computer player's economy planner: once per decision pass it keeps its base where the rice
// is, plans the clan's buildings, carries out the building requests (a spot, a facing, a peasant
// with a build order) and shares the peasants between rice, water and the other jobs. Requests
// live in small priority queues that are emptied at the end of every pass. Owned by its AI; acts
// by direct calls on units, buildings and players.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class AI;
class Building;
class Unit;
class WorldObject;

constexpr int kEconomyRequestNodes = 20;
constexpr uint32_t kEconomySnapshotBytes = 116;

// Where a computer player may put a building: the player's view of the map. The built-in answers
// are the placement grid's computer test and ring search over the world the game installs
// (SetPlacementWorld); tests may install their own.
class AIPlacementSeam {
public:
    virtual ~AIPlacementSeam() {}
    virtual int CanPlace(int32_t player, float x, float y, float width, float depth);
    // The first free spot of the ring search from (x, y) for a square of side `size`, within
    // `radius`.
    virtual int FindFreeSpot(int32_t player, float x, float y, float size, float radius,
                             float& outX, float& outY);
    // The side of a new building's square footprint (2r + 1, r the larger half-extent of the
    // model's placement box); 9 without a model.
    virtual float GetBuildingSize(int32_t buildingType);
};
void SetAIPlacementSeam(AIPlacementSeam* pSeam); // null: the built-in answers

// The clan's building types (clans 0, 2, 3, 5); -1 for another clan.
int32_t AIHutType(int32_t clan);
int32_t AIWellType(int32_t clan);
int32_t AITowerType(int32_t clan);
int32_t AIStorageType(int32_t clan);
int32_t AIStorageFollowUpType(int32_t clan); // what the storage turns into in expansion games
int32_t AIBasicPeasantType(int32_t clan);
// How many gatherers the peasant balance moves, from the gatherer counts (rice R, water W), what
// the plan still lacks (dR, dW), the rates per gatherer (r, w, units per second) and the clan's
// load per trip: positive, rice gatherers sent to water; negative, water carriers sent to rice.
// In game type 3 no carrier leaves the water.
int32_t AIGathererShift(int32_t R, int32_t W, int32_t dR, int32_t dW, float r, float w, int32_t riceLoad,
                        int32_t waterLoad, int type3);
// The player's live units building b (an order to help build it, current or under the walk to it).
int32_t AICountBuilders(int32_t player, const Building& b);
// The unit type's plain unit-and-gear id (the kind without gear); -1 none.
int32_t AIPlainKindOf(int32_t unitType);
// The building that fits gear of a kind (kinds 0, 1, 12, 13, 14, 16); -1 for the other kinds.
int32_t AIGearBuildingOfKind(int32_t kind);

// A unit kind (unit-and-gear id) weighed for a watchtower; the list sorts on m_Key, the score.
struct AITowerCandidate {
    int32_t m_Id;
    float m_Key;
};

struct EconomyRequest {
    int32_t m_Next = -1, m_Prev = -1; // node indexes
    int32_t m_Kind = 0;               // 0 building, 1 training, 2 gear
    int32_t m_Value = 0;
    int32_t m_UnitType = -1, m_GearId = -1, m_BuildingType = -1;
};

class EconomyManager {
    friend struct AISavedPart; // the saved game's part (AI_IO.cpp)
    friend struct AIUnsavedState; // tests: hands across what the saved part leaves out
public:
    EconomyManager();

    void SetUp(int32_t player, AI* pAI);
    void Update();

    K_Vector3 ChooseBasePosition(const K_Vector3& start);
    K_Vector3 FindNearestRivalStart();
    K_Vector3 ChooseFrontPosition(const K_Vector3& base, const K_Vector3& rival);
    // Every 10 s: a base crowded by two or more foreign buildings moves to the nearest free field
    // cluster, and a hut is asked for there.
    void CheckBase();
    // Rice and water per second that the work under way uses (buildings going up, gear being
    // fitted, units in training); PlanSpending keeps them as the previous rates and puts the next
    // building request's cost by when no building was started in the pass.
    void EstimateSpending();
    void PlanSpending();
    float GetRiceSpendRate() const { return m_RiceSpendRate; }
    float GetWaterSpendRate() const { return m_WaterSpendRate; }
    int32_t GetPlannedRice() const { return m_PlannedRice; }
    int32_t GetPlannedWater() const { return m_PlannedWater; }
    // The best-weighed technique of an owned research building is researched once the player
    // has its points with 2 to spare: the technique started, or -1.
    int32_t Research();

    // Requests.
    int RequestBuilding(int32_t buildingType);
    int RequestWithPrerequisites(int32_t buildingType, int depth);
    int CanBuild(int32_t buildingType);
    int CanAfford(int32_t buildingType);
    int ComputeBuildingRequestValue(int32_t buildingType);
    void ClearRequests();
    // Forgets which unit types were asked for since the marks were last cleared, so that a type
    // refused once may be asked for again.
    void ClearRequestMarks() { m_RequestedUnitTypes.ClearAll(); }
    int GetQueueCount(int kind) const;
    int RequestTraining(int32_t unitType, int32_t buildingType, int32_t value);
    int RequestGear(int32_t unitType, int32_t gearId, int32_t buildingType, int32_t value);

    // Training (EconomyManager_Training.cpp).
    int CanAffordUnit(int32_t unitType);
    int32_t GetTrainingInput(int32_t outType, int32_t buildingType, int32_t prevInput) const;
    int RequestUnitType(int32_t unitType, int depth);
    int RequestUnitAt(int32_t unitType, int32_t buildingType, int depth);
    int RequestUnit(int32_t unitType, int32_t gearId, int32_t count, const K_Vector3& position);
    // Substitutions made before a unit request is planned: types asked for in place of others,
    // gear dropped that cannot be had (EconomyManager_Substitutions.cpp).
    void AdjustRequest(int32_t& unitType, int32_t& gearId);
    // 1 when the gear needs no building, or (asked with `request`) when the player owns it; the
    // building is then planned. flag 1 and the building type for the kinds a building fits.
    int GetGearBuilding(int32_t gearId, int32_t& flag, int32_t& buildingType, int request);
    void ProcessTrainingRequests();
    Building* FindUsableBuilding(int32_t buildingType);
    Building* FindAlmostFinishedBuilding(int32_t buildingType);
    int SendToTrain(Unit* pUnit, Building* pBuilding, int32_t value);
    // Spare gatherers (in/out) sent to be trained for the training requests of peasant types.
    void TrainPeasants(int32_t& spareWater, int32_t& spareRice);
    int32_t GetPeasantTrainingBudget() const;
    int32_t GetTrainBudget() const { return m_TrainBudget; }
    // The queue walked from its lowest value: node indexes in that order.
    int GetQueue(int kind, int32_t* pOut, int max) const;
    const EconomyRequest& GetNode(int i) const { return m_RequestPool[i]; }

    // Buildings.
    void PlanClanBuildings();
    void ProcessBuildingRequests();
    int BuildBuilding(int32_t buildingType);
    int OrderBuild(Unit* pPeasant, int32_t buildingType, float x, float y, const K_Vector3& facing,
                   float size);

    // Peasants.
    void AssignPeasants();
    Unit* FindIdlePeasant(int kind, int anyState);
    // worker: a special worker (type 36), which takes no other job, sent to the fields.
    int SendToGatherRice(Unit* pPeasant, int worker = 0);
    int SendToGatherWater(Unit* pPeasant);
    int SendToWaterRice(Unit* pPeasant, WorldObject* pField);
    int SendToRepair(Unit* pPeasant, Building* pBuilding);
    int SendToHelpBuild(Unit* pPeasant, Building* pBuilding);
    int SendToFire(Unit* pPeasant, Building* pBuilding);
    // The nearest tame horse within 100, else wild horse within 150, fetched (order 13).
    int SendForHorse(Unit* pPeasant);
    // The worst fire outside threatened ground gets one more peasant, while at most 5 fight fires.
    void FightFires();
    // Spare water carriers and rice gatherers (in/out): what is taken from them counts down.
    Unit* PickSparePeasant(int32_t& spareWater, int32_t& spareRice);
    void RepairOne(int32_t& spareWater, int32_t& spareRice);
    void HelpBuild(int32_t& spareWater, int32_t& spareRice);
    void BalanceWatering(Unit* const* pKeep = nullptr, int keepCount = 0);

    // Battle gear (AIGearRequests.cpp): the gear queue's requests carried out; the crypt's bound
    // kind most wanted by the gathering war party (-1 none); the unit kinds whose request is
    // carried out by a step of their own (1 when taken over); the docking building's fill.
    void ProcessGearRequests();
    int32_t ChooseBoundUnitKind();
    int HandleSpecialRequest(int32_t unitKind);
    int SendToEquip(Unit* pUnit, Building* pBuilding);
    void FillDock(Building& dock, int32_t idleKind, int32_t fallbackType);
    void PlanDockingBuilding(); // clan 0's docking building, once the army is large
    void PlanStorageFollowUp(); // expansion games: the storage's follow-up once the storage stands

    // Watchtowers (EconomyManager_Garrison.cpp).
    void GarrisonTowers();
    void BuildTowerCandidates();
    const K_List<AITowerCandidate>& GetTowerCandidates() const { return m_TowerCandidates; }

    void AddPlannedCost(int32_t rice, int32_t water) {
        m_PlannedRice += rice;
        m_PlannedWater += water;
    }
    void SetGatherEnabled(int f) { m_GatherEnabled = f; }
    void SetBuildEnabled(int f) { m_BuildEnabled = f; }
    void SetTrainEnabled(int f) { m_TrainEnabled = f; }
    int IsGatherEnabled() const { return m_GatherEnabled; }
    int IsBuildEnabled() const { return m_BuildEnabled; }
    int IsTrainEnabled() const { return m_TrainEnabled; }
    const K_Vector3& GetBasePosition() const { return m_BasePosition; }
    const K_Vector3& GetFrontPosition() const { return m_FrontPosition; }
    int AreClanBuildingsDone();

    // Field values in field order, 4 bytes each, the rest zero.
    void GetStateSnapshot(uint8_t* pOut) const;

    // Placement searches. A result's score is 1 until a spot is found, then minus the spot's
    // distance to the reference point.
    int TryRingAround(float x, float y, float size, float fw, float fd, const K_Vector3& reference,
                      float& score, K_Vector3& spot);
    int PlaceNearBuildings(int32_t buildingType, float size, const K_Vector3& reference,
                           float& score, K_Vector3& spot);
    int PlaceNearHuts(float size, K_Vector3& reference, float& score, K_Vector3& spot);
    int PlaceHut(float size, K_Vector3& reference, float& score, K_Vector3& spot);
    int PlaceTower(float size, K_Vector3& reference, float& score, K_Vector3& spot);
    int FindFreeSpotNear(float x, float y, float size, float& score, K_Vector3& spot);

    // A point more than 30 from the base whose category-0 sector, or a sector joined to it, holds
    // a standing building or a live unit of a hostile player: no hut goes there and no peasant
    // is sent there to gather.
    int IsHeldByEnemy(const K_Vector3& at) const;
    // A peasant's errand to `to`, more than 30 from the base, along a path from `from` that
    // crosses threatened ground (a smoothed threat above 20 or an enemy building on the way):
    // the peasant is not sent. Near the base the path is not asked about.
    int IsFarPathThreatened(const K_Vector3& from, const K_Vector3& to);
    int HasCompletedCrypt() const;
    void AdjustCryptGear(int32_t unitType, int32_t& gearId);

private:
    int TakeRequestNode();
    void InsertByValue(int kind, int node);
    void RemoveRequest(int node, int kind);
    int FindBuildingRequest(int32_t buildingType) const;
    int FindTrainingRequest(int kind, int32_t unitType, int32_t gearId, int32_t buildingType) const;
    int AddTrainingRequest(int kind, int32_t unitType, int32_t gearId, int32_t buildingType, int32_t value);
    void RequestMissingBuilding(int32_t buildingType, int depth);
    int IsInputAtHand(int32_t inputType);
    Unit* FindNearestIdleUnitOfType(int32_t unitType, const K_Vector3& point);

    int CarryOutGearRequest(const EconomyRequest& r); // 1: done, the node goes
    int EquipFromBuilding(Unit* pUnit, int32_t buildingType);
    void RequestSwitchLender(const K_Vector3& at);
    void CallBoundUnit(int32_t boundKind);
    // The nearest idle unit carrying the gear (any of the switched-on lenders' with anyGear; the
    // first in the list without pNear).
    Unit* FindIdleCarrier(int32_t gear, const Unit* pNear, int anyGear) const;

    int IsReachable(const K_Vector3& from, const K_Vector3& to) const;
    int IsInThreatenedSector(const K_Vector3& at) const;
    int GameType() const;

    int32_t m_PlayerId = -1;
    AI* m_pAI = nullptr;
    int32_t m_BuildingsStarted = 0;
    float m_RiceSpendRate = 0, m_WaterSpendRate = 0;
    float m_PrevRiceSpendRate = 0, m_PrevWaterSpendRate = 0;
    int32_t m_PlannedRice = 0, m_PlannedWater = 0;
    int32_t m_NoWaterIncome = 0;
    int32_t m_TrainBudget = 0;
    K_Vector3 m_BasePosition;
    K_Vector3 m_FrontPosition;
    K_Vector3 m_NearestRivalStart;
    int32_t m_ClanBuildingsDone = 0;
    uint32_t m_LastReplan = 0;
    K_BitArray m_RequestedUnitTypes;
    K_BitArray m_UnitTypesOnPath; // unit types being requested further up the current walk
    K_BitArray m_BuiltThisPass;
    K_List<AITowerCandidate> m_TowerCandidates; // best first, built once
    EconomyRequest m_RequestPool[kEconomyRequestNodes];
    int32_t m_NumRequestNodes = 0;
    int32_t m_QueueHead[3] = {-1, -1, -1}; // highest value
    int32_t m_QueueTail[3] = {-1, -1, -1}; // lowest value
    int32_t m_GatherEnabled = 0;
    int32_t m_BuildEnabled = 0;
    int32_t m_TrainEnabled = 0;
    // A special kind's own step asks for units in turn; a kind asked for from inside it is
    // planned as a plain request, so that two special kinds cannot call each other for ever.
    int32_t m_InSpecialRequest = 0;
};
