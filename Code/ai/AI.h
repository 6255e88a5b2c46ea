#pragma once
// One computer player: its knowledge of the map (one record per category-0 pathing sector, in
// groups of 25), its choice of enemy and target sector, its idle army, the timers of its
// periodic steps, and its economy planner. Owned by the AIManager for one game. Every decision
// draws only from gAIRand and reads only replicated state, so every peer plays it alike.
#include "ai/AIWarParty.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class Building;
class EconomyManager;
class LevelMap;
class SectorMap;
class Unit;
class WorldObject;

constexpr uint32_t kAINoSector = 0xFFFF;
constexpr uint32_t kAIUnitTypeCount = 155;
constexpr uint32_t kAISectorGroupSize = 25;
constexpr uint32_t kAIStateSnapshotBytes = 280;

// Diagnostic counters the tallies keep (never read by a decision).
enum {
    kCounterHorseSearches = 0, // horse steps that sent nobody
    kCounterHorseFetches = 1,  // peasants sent for a horse
    kCounterRetargets = 2,
    kCounterAllySignals = 3,
    kCounterAllyUnits = 4,
    kCounterEnemyUnits = 5,
    kCounterAllyBuildings = 6,
    kCounterEnemyBuildings = 7,
};

// One unit's strength as the computer players tally it: value 0 its strength, 1 its support,
// 2..7 its damage by damage kind, 8..13 its health weighed by its defences; 14..19 stay 0.
struct AIStrengthRecord {
    float m_Values[20] = {};
};

struct AISectorInfo {
    int32_t m_SectorId = -1;
    int32_t m_TallyTurn = -1;
    float m_EnemyStrength = 0, m_EnemySupport = 0;
    float m_AllyStrength = 0, m_AllySupport = 0;
    float m_EnemyValues[12] = {};
    float m_AllyValues[12] = {};
    float m_EnemyWeaponValues[6] = {};
    int32_t m_AllyClass1Count = 0, m_EnemyClass1Count = 0;
    int32_t m_EnemyUnitCount = 0, m_AllyUnitCount = 0;
    int32_t m_EnemyBuildingCount = 0, m_AllyBuildingCount = 0;
    int32_t m_Threat = 0;
    int32_t m_SmoothedThreat = 0;
    int32_t m_SectorFlag = 0;
    K_Vector3 m_Centre;
    int32_t m_FirstColumn = -1, m_FirstRow = -1, m_EndColumn = -1, m_EndRow = -1;
    std::vector<uint32_t> m_Neighbours; // sector ids joined by portals

    void ClearTallies();
};

class AI {
    friend struct AISavedPart; // the saved game's part (AI_IO.cpp)
    friend struct AIUnsavedState; // tests: hands across what the saved part leaves out
public:
    AI();
    ~AI();
    AI(const AI&) = delete;
    AI& operator=(const AI&) = delete;

    void Reset();
    void SetUp(int32_t player, LevelMap* pLevel);
    void SetProfile(uint32_t index); // kept only when below the profile count
    uint32_t GetProfileIndex() const { return m_ProfileIndex; }
    float GetProfileValue(int value) const;

    AISectorInfo* GetSector(uint32_t sectorId);
    uint32_t GetSectorCount() const { return uint32_t(m_Sectors.size()); }
    uint32_t GetGroupCount() const { return m_GroupCount; }
    K_List<AISectorInfo*>& GetGroup(uint32_t g) { return m_pSectorGroups[g]; }

    void SetFightingEnabled(int flag) { m_FightingEnabled = flag; }
    int IsFightingEnabled() const { return m_FightingEnabled; }
    void SetPeasantsFight(int flag) { m_PeasantsFight = flag; }
    int GetPeasantsFight() const { return m_PeasantsFight; }
    void SetUnitTypeAllowed(int32_t unitType, int value);
    int IsUnitTypeAllowed(int32_t unitType) const;
    void ClearSectorTallies();
    void AddUnitToTally(Unit* pUnit, const AIStrengthRecord& record);
    void AddBuildingToTally(Building* pBuilding);
    uint32_t FindTallySector(const K_Vector3& at) const; // category 0; kAINoSector none
    int IsSectorThreatened(uint32_t sectorId);

    void AddIdleUnit(Unit* pUnit);
    void RemoveIdleUnit(Unit* pUnit);
    void ForgetUnit(Unit* pUnit);

    // The decision pass (one per round-robin turn of this slot).
    void Update(uint32_t arg);
    int32_t ChooseNearestEnemy(int reachableOnly);
    void ConfirmEnemy();
    void ScoreSectorGroup();
    void PickTargetSector();
    // A new target sector (AIRetarget.cpp): gathering parties given up and a mission chosen
    // when it moved far, defenders bought when it is by the town and outnumbers the free
    // fighters, then every party refreshed.
    void Retarget();
    // Fills m_IdleArmy and m_FreeFighters from the player's units; while no unit's orders or
    // standing changed (GetUnitStateChangeCount) and no party started, launched or ended since
    // the last walk, the lists are already what the walk would give and are kept.
    void CollectIdleUnits();
    void ScanIdleUnits(std::vector<uint16_t>& idleArmy, std::vector<uint16_t>& freeFighters) const;
    // Checking the kept lists: with the check on, every kept answer is compared with a fresh
    // walk (counted in GetIdleListsKept and GetIdleListsWrong; the walks that were needed in
    // GetIdleListsWalked).
    static void SetIdleListCheck(int on);
    static uint32_t GetIdleListsKept();
    static uint32_t GetIdleListsWrong();
    static uint32_t GetIdleListsWalked();
    void RefreshPeasantStamina();
    // A tame horse near the start is fetched into the stable (planned when missing) by one
    // peasant at a time until the stable is full (AIHorseStep.cpp).
    void HorseStep();
    uint32_t GetCounter(int i) const { return m_Counters[i]; }
    // Once the purchase gate is open (and, unless forced, the purchase interval has passed): a
    // unit of the type made at once, free, by a completed building of this player that trains
    // it and that no other player sees; with the gear when the player owns the gear's building.
    // Null when nothing was bought (AIPurchase.cpp).
    Unit* BuyUnit(int32_t type, int32_t gear, int force);

    int32_t GetPlayerId() const { return m_PlayerId; }
    int32_t GetEnemyPlayer() const { return m_EnemyPlayer; }
    void SetEnemyPlayer(int32_t p) { m_EnemyPlayer = p; }
    uint32_t GetTargetSector() const { return m_TargetSector; }
    uint32_t GetHomeSector() const { return m_HomeSector; }
    EconomyManager* GetEconomy() const { return m_pEconomy; }
    LevelMap* GetLevel() const { return m_pLevel; }
    SectorMap* GetSectorMap(int32_t category) const;
    uint32_t GetGearInterval() const { return m_GearInterval; }
    uint32_t GetTowerInterval() const { return m_TowerInterval; }
    uint32_t GetLaunchInterval() const { return m_LaunchInterval; }
    uint32_t GetPurchaseInterval() const { return m_PurchaseInterval; }
    const std::vector<uint16_t>& GetIdleArmy() const { return m_IdleArmy; }
    const std::vector<uint16_t>& GetFreeFighters() const { return m_FreeFighters; }

    // Field values in field order, 4 bytes each, the rest zero.
    void GetStateSnapshot(uint8_t* pOut) const;

    // War parties (AIWarParty_Owner.cpp).
    AIWarParty* GetWarParty(int32_t index); // 0..7, or 27 the home party; null otherwise
    const AIWarParty* GetWarParty(int32_t index) const {
        return const_cast<AI*>(this)->GetWarParty(index);
    }
    // More than 14 live members of launched parties and free fighters together.
    int HasLargeArmy() const;
    int32_t FindFreeWarParty();             // the first inactive of 0..7, set up; -1 none
    void StepWarParties(uint32_t arg);      // 0..7 in order, then the home party
    // Battle gear of the player's units that touches their war parties: the periodic step tells
    // each member's party before its gear rule; the gates hand a member to its party's mission
    // gear or ready gear. A gate answers non-zero for a unit under a forced order or with its
    // ability busy, 0 when its gear cannot be switched now, -1 for a unit in no war party.
    void GearStep();
    // Watchtowers with a guard and their power ready fire it on enemies gathered under them
    // (AITowerStep.cpp): clan 2's strike, the other clans' tower ability.
    void TowerStep();
    // Live units of the player in the square of half-size radius (the units' sweep index, in
    // index order): riders of type 126 on a mount of type 129 and units their gear cloaks are not
    // counted; the filter leaves out ranged or close fighters, units under a gear's ability, units
    // above a share of their health or below a share of their stamina. The second count leaves
    // out those under the ability and nobody else.
    struct UnitCountFilter {
        int m_SkipRanged = 0;
        int m_SkipMelee = 0;
        int32_t m_WithoutGearAbility = -1; // a gear id: units with its ability attached are left out
        float m_MaxHealth = 0.0f;          // 0..1, 0: any
        float m_MinStamina = 0.0f;         // 0..1, 0: any
    };
    int32_t CountUnitsNear(float x, float y, float radius, int32_t player) const;
    int32_t CountUnitsNear(float x, float y, float radius, int32_t player, const UnitCountFilter& f) const;
    int32_t CountNotUnderAbility(float x, float y, float radius, int32_t player, int32_t ability) const;
    // The area searches of the gear rules (AIGearStep.cpp). Fallen units are dead or dying ones;
    // the nearest ones must be reachable (category 3); ties keep the first in index order.
    int32_t CountFallenUnitsNear(float x, float y, float radius, int32_t player) const;
    int32_t CountPeasantsNear(float x, float y, float radius, int32_t player) const;
    Unit* FindHealthiestUnitNear(float x, float y, float radius, int32_t player) const;
    Unit* FindNearestFallenUnit(float x, float y, float radius) const;
    Unit* FindNearestUnarmedUnit(float x, float y, float radius, int32_t player, const Unit* pExcluded) const;
    // The nearest of the hostile players' nearest standing watchtowers; null for none.
    Building* FindNearestHostileTower(const K_Vector3& point) const;
    // The battle-gear step's rule for one unit that passed the gates, by the id of its gear.
    void ApplyGearStepRule(Unit* pUnit);
    // The step's first rule: a unit of type 104, or of type 130 at most 80 % healthy, takes up a
    // fallen unit within 10 (1: the unit was handled, the one already taking one up included).
    int TakesUpFallenUnit(Unit& u);
    // 1 when the category's path from `from` to `to` crosses a sector scored above the limit or
    // holding enemy buildings, unless a closed roadblock stands there; 0 also without a path.
    int IsPathThreatened(const K_Vector3& from, const K_Vector3& to, int32_t category, int32_t limit);
    // An ally's minimap signals (u, v: fractions of the minimap), AIAllySignals.cpp.
    void OnAllyLookSignal(float u, float v);
    void OnAllyFightSignal(float u, float v);
    uint32_t FindSignalSector(float u, float v) const;
    int UseMissionGearOf(Unit* pUnit);
    int SwitchOnReadyGearOf(Unit* pUnit);
    // The gear rules on events (AIGearEvents.cpp), for the player's own unit past the common
    // gate: attacked by a unit; engaging or engaged by a unit or building; come to help the
    // target against the other unit; let out of a building (gear 65 only).
    void OnUnitAttacked(Unit* pUnit, Unit* pAttacker);
    void OnUnitEngaged(Unit* pUnit, WorldObject* pTarget);
    void OnTargetAcquired(Unit* pUnit, Unit* pTarget, Unit* pOther);
    void OnUnitLeftBuilding(Unit* pUnit);
    // The unit's fight rating against the other is at least the other's against it, each with
    // the weapon it fights with now (Unit::RateTarget).
    int IsStronger(Unit* pUnit, Unit* pOther) const;
    // Live magic objects of the type in the square of half-size radius (their sweep index).
    int32_t CountMagicObjectsNear(float x, float y, float radius, int32_t type) const;
    // The nearest reachable (category 3) live peasant of the player's clan's peasant type, not
    // in a tower; its squared ground distance when asked. First found on ties.
    Unit* FindNearestPeasantOf(int32_t player, const K_Vector3& point, float* pDistanceSquared) const;
    // A unit or building of this player attacked: every war party and the home party hear of it.
    void OnAttacked(Unit* pAttacker);
    // The units docked in the first completed docking building of the clan let out, as many as
    // it holds (AIDockedUnits.cpp).
    void ReleaseDockedUnits();
    void ResetLaunchesSinceAttacked() { m_LaunchesSinceAttacked = 0; }
    void RefreshWarParties();               // 0..7, then the home party
    void SplitWarPartiesByArea();
    void AddBattleReport(const AIBattleReport& report); // at most five kept, the oldest dropped
    const std::vector<AIBattleReport>& GetBattleReports() const { return m_RiziruReports; }
    void ChooseEnemyFromReports();
    void ScaleMissionWeight(int32_t mission, float f) { m_MissionWeights[mission] *= f; }
    float GetMissionWeight(int32_t mission) const { return m_MissionWeights[mission]; }
    void ClearForcedTarget() { m_ForcedTargetSector = kAINoSector; }
    void NoteLaunch() { ++m_PartiesLaunched; }
    void NoteLaunchDone();
    uint32_t GetPartiesLaunched() const { return m_PartiesLaunched; }
    uint32_t GetLaunchesSinceAttacked() const { return m_LaunchesSinceAttacked; }
    int IsAllOut() const { return m_AllOut; }
    void SetAllOut(int v) { m_AllOut = v; }
    void SetTargetSector(uint32_t s) { m_TargetSector = s; }
    void ClearIdleArmy() {
        m_IdleArmy.clear();
        m_IdleListsValid = 0;
    }
    void LaunchReadyParties();

    // Target choice (AIMission_Choice.cpp): the mission block (mission, parameter, second
    // mission, its parameter, sectors A, B, C) and the war party that takes it.
    int ChooseMission(); // the party's index, -1 without a free party, 0 when nothing was chosen
    void ChooseSecondMission();
    int ComposeWarParty();

    // Composition (AIComposition.cpp): sizes per recruit category (indexed by category 0..7),
    // the recruits of a category added to a party's wish list, and the estimates and
    // availability tests the planning shares. Costs are (rice, water, time).
    void SplitPartySize(int32_t mission, int32_t& total, int32_t (&counts)[8]);
    void AddRecruitsOfCategory(AIWarParty& party, int32_t mission, int32_t clan, int category, int32_t n);
    void AddHeroRecruit(AIWarParty& party, int32_t mission, int32_t clan);
    void AddSpecialRecruit(AIWarParty& party, int32_t mission, int32_t clan);
    int HasKeepPrerequisites() const;
    int IsInCategory(int32_t kind, int category) const;
    void EstimateCost(int32_t kind, int32_t (&out)[3]);
    void EstimateBuildingCost(int32_t buildingType, int32_t (&out)[3]);
    void EstimateGearCost(int32_t unitType, int32_t gear, int32_t (&out)[3]);
    int CanTrainType(int32_t unitType);
    int IsBuildingAllowed(int32_t buildingType);
    int IsUnitTypeAvailable(int32_t unitType);
    int32_t GetMissionBlock(int i) const { return m_Mission[i]; }
    uint32_t FindValuedSector(uint32_t sector);
    uint32_t FindVantageSector(uint32_t sector);
    int IsValuedSector(uint32_t sector) const;
    int IsVantageSector(uint32_t sector) const;
    int IsSectorApproachable(uint32_t sector);

    // Searches for the missions: the nearest reachable one (category 3), first found on ties.
    Unit* FindIdleUnitForGear(int32_t kind);
    Unit* FindNearestUnitOf(int32_t player, const K_Vector3& point);
    Unit* FindNearestHostileUnit(const K_Vector3& point);
    WorldObject* FindNearestBuildingOf(int32_t player, const K_Vector3& point);
    WorldObject* FindNearestHostileBuilding(const K_Vector3& point);
    WorldObject* FindTargetOf(int32_t player, const K_Vector3& point, int buildingsFirst);
    WorldObject* FindHostileTarget(const K_Vector3& point, int buildingsFirst);

    // The unit is not one the computer player ever takes as a fighter: types 36, 79, 81, 82.
    static int IsExcludedType(int32_t unitType);

private:
    void BuildSectorRecords();
    void DisbandGatheringParties();           // the active parties not yet launched
    int32_t CountUnassignedLaunchedMembers() const; // live, in launched parties without a mission
    void BuyDefendersIfOutnumbered();
    int32_t DrawUnitTypeToBuy(int32_t clan);  // -1 for a clan without unit types
    uint32_t FindBetterNeighbour(uint32_t start, int depth, float margin, int vantage);
    void BuildingCostWalk(int32_t buildingType, int32_t (&out)[3], std::vector<char>& onPath);
    void UnitCostWalk(int32_t kind, int32_t (&out)[3], std::vector<char>& onPath);
    int BuildingAllowedWalk(int32_t buildingType, std::vector<char>& onPath);
    int UnitAvailableWalk(int32_t unitType, std::vector<char>& onPath);

    int32_t m_PlayerId = -1;
    EconomyManager* m_pEconomy = nullptr;
    std::vector<AISectorInfo> m_Sectors;
    std::vector<uint16_t> m_IdleArmy;     // unit handles
    std::vector<uint16_t> m_FreeFighters; // unit handles
    int m_IdleListsValid = 0;          // the two lists are a walk's, taken at the marks below
    uint32_t m_IdleListsUnitMark = 0;  // GetUnitStateChangeCount then
    uint32_t m_IdleListsPartyMark = 0; // the parties' active and launched flags then
    std::unique_ptr<K_List<AISectorInfo*>[]> m_pSectorGroups;
    uint32_t m_GroupCount = 0;
    float m_MissionWeights[12] = {};
    int32_t m_UnitTypeAllowed[kAIUnitTypeCount] = {};
    uint32_t m_NumUnitTypes = kAIUnitTypeCount;
    uint32_t m_GroupCursor = 0;
    uint32_t m_PrevTargetSector = kAINoSector;
    uint32_t m_TargetSector = kAINoSector;
    uint32_t m_ForcedTargetSector = kAINoSector;
    uint32_t m_LastLaunch = 0, m_LaunchInterval = 0;
    uint32_t m_LastGearCheck = 0, m_GearInterval = 0;
    uint32_t m_LastTowerCheck = 0, m_TowerInterval = 0;
    uint32_t m_LastPurchase = 0, m_PurchaseInterval = 0;
    uint32_t m_HomeSector = kAINoSector;
    float m_SnapshotTuning[2] = {};
    uint32_t m_ProfileIndex = 0;
    int32_t m_Mission[7] = {};
    int32_t m_EnemyPlayer = -1;
    uint32_t m_PartiesLaunched = 0;
    uint32_t m_LastHarassTime = 0;
    uint32_t m_LaunchesSinceAttacked = 0;
    int32_t m_AllOut = 0;
    int32_t m_FightingEnabled = 1;
    int32_t m_PeasantsFight = 0;
    uint32_t m_Counters[27] = {};
    LevelMap* m_pLevel = nullptr;
    AIWarParty m_WarParties[kWarPartyCount];
    AIWarParty m_HomeParty;
    std::vector<AIBattleReport> m_RiziruReports;
};
