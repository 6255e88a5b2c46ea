#pragma once
// A war party: up to 32 units of one computer player that carry out one mission together. The
// record gathers members (or requests for them), launches, runs its mission phase by phase and
// reports how it went when it is reset. It acts on its members only by direct calls into the
// unit code inside the game turn, draws only from gAIRand and reads only replicated state, so
// every peer runs it alike. Members are held by unit handle: a handle that no longer resolves is
// a unit whose pooled object was freed (and maybe reused), never a member.
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class AI;
class Building;
class Path;
class PathFinder;
class StaticObject;
class Unit;
class WorldObject;

constexpr int kWarPartySlots = 32;
constexpr int kWarPartyCount = 8;
constexpr int kHomePartyIndex = 27;
constexpr uint32_t kWarPartySnapshotBytes = 180;
constexpr uint32_t kWarPartyGatherTime = 150000; // ms of game time
constexpr int kWarPartyHorseCounters = 16;

// What a war party sets out to do (its mission and second mission).
constexpr int32_t kMissionAmbush = 0;
constexpr int32_t kMissionHighGround = 1;
constexpr int32_t kMissionAttack = 2;
constexpr int32_t kMissionAssault = 3; // every unit at once, toward the target
constexpr int32_t kMissionDefend = 4;
constexpr int32_t kMissionRaid = 5;
constexpr int32_t kMissionHarass = 6;
constexpr int32_t kMissionDecoy = 7;
constexpr int32_t kMissionScreen = 8;
constexpr int32_t kMissionStrike = 9;
constexpr int32_t kMissionFlank = 10;
constexpr int32_t kMissionPatrol = 11;

struct AIWarPartySlot {
    uint32_t m_Unit = 0;     // unit handle; 0 none (free slot or open request)
    int32_t m_InUse = 0;     // 1 once a member or request was put here
    int32_t m_UnitKind = -1; // unit-and-gear id asked for or held; -1 none
    int32_t m_Role = -1;     // mission this member serves
    int32_t m_WantsHorse = 0;
};

// What a war party leaves its computer player when it ends.
struct AIBattleReport {
    int32_t m_Succeeded = 0;
    int32_t m_Engaged = 0;
    K_Vector3 m_ContactPoint;
    int32_t m_HitsByPlayer[10] = {};
    float m_DamageDealt = 0;
    float m_LaunchStrength = 0;
};

// A path point list of a mission leg.
using AIPointList = K_List<K_Vector3>;

class AIWarParty {
    friend struct AISavedPart; // the saved game's part (AI_IO.cpp)
    friend struct AIUnsavedState; // tests: hands across what the saved part leaves out
public:
    AIWarParty();
    ~AIWarParty();
    AIWarParty(const AIWarParty&) = delete;
    AIWarParty& operator=(const AIWarParty&) = delete;

    void SetUp(int32_t player, AI* pAI, int32_t index);
    void Reset();
    void Disband();
    void SetMission(int32_t mission, int32_t phase, int32_t subMission, int32_t subPhase,
                    uint32_t stage, uint32_t aux, uint32_t target);
    void AddRecruit(int32_t kind, int32_t role, int32_t wantsHorse);
    void AddMember(Unit* pUnit, int32_t role);
    void RemoveMember(Unit* pUnit);
    void DropLostMembers();
    void AssignRoles(int32_t mission, int32_t phase, int32_t subMission, int32_t subPhase,
                     uint32_t stage, uint32_t aux, uint32_t target);
    int CountLiveMembers() const;
    Unit* ChooseLeader();
    int AreMembersIdle() const;
    int SplitOffSubMission();
    void TakeMembersOf(int32_t index);
    void SplitByArea();
    void AddDamageDealt(float damage);
    void CountHitBy(int32_t player);
    void GetStateSnapshot(uint8_t* pOut) const;

    // The per-update life.
    void Step(uint32_t arg);
    int FillRequests();
    void Launch(int force);
    void RunMission();
    void Refresh();
    int OnAttacked(Unit* pAttacker);
    void SwitchOffMissionGear(Unit* pMember);
    int ApplySupportAbilities();
    // Battle gear the missions use: switched on for missions 1 and 6 (and used at the target
    // by mission 6), the second missions' gear on their cue, ready gear before the start.
    void UseMissionGear();
    void CheckMemberGear(Unit* pMember);
    void SwitchOnReadyGear(Unit* pMember);
    void HealWounded();
    // One search for a tame horse within 30 of the leader for the nearest free member (the home
    // party: free fighter); every way out is counted.
    void MountHorses();
    void AdvanceLeg();
    void DropPassedPoints();

    // Movement shared by the missions.
    int CheckContact(int holdPhase, int firstPhase, int lastEarly, int lastLate);
    void GatherAtTarget(int32_t nextPhase);
    void WaitUntilReady(int32_t nextPhase);
    // Queued moves along the path up to the leg end, with the given command value.
    void MoveAlongLeg(int32_t commandValue = 0);
    // The last usable cell along the direction before ten in a row that `seer` does not see
    // (a zero direction goes along +y); a free spot near the map's edge when none is usable.
    K_Vector3 FindHiddenPoint(const K_Vector3& origin, const K_Vector3& direction, int32_t seer);
    // Round the target out of the enemy's sight: from, then ring points up to the one nearest
    // where the enemy would first see a party coming back from the far side; [from, from] when
    // the far side is not joined to the target, empty when the target cannot be reached.
    void PlanCirclingPath(const K_Vector3& from, const K_Vector3& to, AIPointList& list);
    void RefineCirclingPath(const K_Vector3& to, AIPointList& list);
    // A path from `from` to `to` that bends round the stretches the enemy sees (up to five
    // detours), every point passable; empty when `to` cannot be reached.
    void PlanHiddenPath(AIPointList& list, const K_Vector3& from, const K_Vector3& to);
    // Eight hidden points round `to` scored for mission 2 (away from towers) or 5 (near huts,
    // away from towers); the index of the chosen one in the ring, -1 when none.
    int RingApproachPoints(const K_Vector3& from, const K_Vector3& to, int32_t scoring);
    // Uphill on the terrain grid out of the enemy's sight, drifting toward `drift`.
    K_Vector3 ClimbTerrain(const K_Vector3& start, const K_Vector3& drift);
    const K_Vector3& GetPoint(int i) const { return m_Points[i]; }
    // The last cell walked along the list before the enemy sees one; 0 for an empty walk.
    int SightPointOf(const AIPointList& list, K_Vector3& out) const;
    // Plans a path through the leader's path finder into `list` (from first); 0 when none.
    int PlanPath(AIPointList& list, const K_Vector3& from, const K_Vector3& to);

    // Missions 2 and 3.
    void UpdateAttack();
    void UpdateAssault();
    void FightNearest();
    void ChooseTargetNearLeader();

    // Mission 4 and the home party.
    void UpdateDefend();
    void RetargetDefend();
    void DefendOnAttacked(Unit* pAttacker);
    void UpdateHomeParty();
    void RetargetHomeParty();
    void HomePartyOnAttacked(Unit* pAttacker);
    // The own watchtower (or else building) nearest the point that no other launched party
    // holds; the nearest building of the player as the last resort.
    Building* FindDefencePost(const K_Vector3& point) const;
    Building* FindEdgeBuilding(uint32_t sector) const;
    K_Vector3 PostPosition(uint32_t sector) const;
    // The map's marked defensive site (static type 61) that suits holding ground between home
    // and target best: its priority less a hundredth of its squared distance from their
    // midpoint, less 50 on threatened ground and 20 for each launched party of the owner (this
    // one included) already standing in its sector; sites in no sector are passed over. First
    // on ties; null when the map marks none.
    StaticObject* ChooseDefenceSite(const K_Vector3& home, const K_Vector3& target) const;

    // Mission 6 (harassment) and mission 9 (strike).
    void UpdateHarass();
    void RetargetHarass();
    // The run-in path: a random sector two rings out from the target, or the target itself when
    // it is close; `list` holds from and the path's points (passable), empty and 0 when none.
    int PlanHarassPath(const K_Vector3& from, const K_Vector3& target, AIPointList& list);
    void UpdateStrike();
    // Mission 10.
    void UpdateFlank();

    // Mission 0 (ambush from cover) and mission 1 (the high ground).
    void UpdateAmbush();
    K_Vector3 ChooseCover(const K_Vector3& from, const K_Vector3& target);
    void UpdateHighGround();
    K_Vector3 ChooseHill(const K_Vector3& from, const K_Vector3& target);
    // Mission 5 (raid).
    void UpdateRaid();
    // Members leave their pathing groups and storm the target; casters guard the leader.
    void StormTarget();
    // Mission 7 (decoy), mission 8 (screen) and mission 11 (patrol).
    void UpdateDecoy();
    void UpdateScreen();
    void UpdatePatrol();
    // The enemy's unit nearest the member whose current (or next) order attacks it.
    Unit* FindAttackerOf(const Unit* pMember) const;
    K_Vector3 ChooseLurePoint(const K_Vector3& from, const K_Vector3& anchor) const;
    K_Vector3 ChooseScreenPoint(const K_Vector3& from, const K_Vector3& anchor) const;

    // Slots and members.
    const AIWarPartySlot& GetSlot(int i) const { return m_Slots[i]; }
    Unit* GetSlotUnit(int i) const; // the member when its handle still resolves
    Unit* GetLeader() const;
    int IsActive() const { return m_Active; }
    int IsLaunched() const { return m_Launched; }
    int32_t GetIndex() const { return m_Index; }
    int32_t GetPlayer() const { return m_Player; }
    int32_t GetMission() const { return m_Mission; }
    int32_t GetPhase() const { return m_Phase; }
    int32_t GetSubMission() const { return m_SubMission; }
    int32_t GetSubPhase() const { return m_SubPhase; }
    uint32_t GetTargetSector() const { return m_TargetSector; }
    uint32_t GetAuxTarget() const { return m_AuxTarget; }
    uint32_t GetStageSector() const { return m_StageSector; }
    uint32_t GetCount() const { return m_Count; }
    int32_t GetParentParty() const { return m_ParentParty; }
    int32_t GetChildParty() const { return m_ChildParty; }
    int IsInContact() const { return m_InContact; }
    const AIBattleReport& GetOutcome() const { return m_Outcome; }
    uint32_t GetHorseSearchCount(int i) const { return m_HorseSearchCounts[i]; }
    const AIPointList& GetPath() const { return m_Path; }
    const K_Vector3& GetWaypoint() const { return m_Waypoint; }
    const K_Vector3& GetLegEnd() const { return m_LegEnd; }
    int32_t GetPathingGroup() const { return m_PathingGroup; }
    int IsFightingEnabled() const { return m_FightingEnabled; }

    // Script and test access to the record's fields.
    void SetPhase(int32_t phase) { m_Phase = phase; }
    void SetGatherStart(uint32_t t) { m_GatherStart = t; }
    void SetSucceeded(int v) { m_Outcome.m_Succeeded = v; }
    void SetEngaged(int v) { m_Outcome.m_Engaged = v; }
    void SetLaunchStrength(float v) { m_Outcome.m_LaunchStrength = v; }
    void SetLaunched(int v) { m_Launched = v; }
    void SetChildParty(int32_t i) { m_ChildParty = i; }
    void SetParentParty(int32_t i) { m_ParentParty = i; }
    void SetInContact(int v) { m_InContact = v; }
    AIPointList& EditPath() { return m_Path; }
    void SetWaypoint(const K_Vector3& p) { m_Waypoint = p; }
    void SetLegEnd(const K_Vector3& p) { m_LegEnd = p; }

    // The phase a mission starts at; -1 for a value that names no mission.
    static int32_t FirstPhaseOf(int32_t mission);

private:
    void FreeSlot(AIWarPartySlot& slot);
    void ReportOutcome();
    void UnlinkFamily();
    int BuyMissing();
    void Recruit(uint32_t missing, int limitByMissing, uint32_t& members, uint32_t& taken);
    // A slot's horse wish (its member, or null for an open request): a horse from the clan's
    // stable, the stable planned when horses roam near home, or the wish given up.
    void SeeToHorseWish(int slot, Unit* pMember);
    int CanReachStart(Unit* pUnit) const;
    K_Vector3 TargetCentre() const;
    PathFinder* LeaderFinder() const;
    int CanLeaderReach(const K_Vector3& from, const K_Vector3& to) const;
    void ReleasePathingGroup();
    int IsHeldByOtherParty(const Building* pBuilding) const;
    K_Vector3 ChoosePost(int homeFallback);
    void GroupLiveMembers(); // a pathing group of the live members for the next moves
    Unit* FindEngagedMember() const; // the last live member in slot order that is engaged
    // The hold's child party: taken back after 10 s idle. 1 when a new part should split off.
    int HoldChild(int settled);
    void HoldSplitOff(); // roles again and a new screen split off, else an attack
    void LureOrScreen(int screen);
    K_Vector3 MissionAnchor() const;

    AI* m_pAI = nullptr;
    int32_t m_Player = -1;
    int32_t m_Index = -1;
    int32_t m_Mission = -1;
    int32_t m_Phase = -1;
    int32_t m_SubMission = -1;
    int32_t m_SubPhase = -1;
    uint32_t m_StageSector = 0xFFFF;
    uint32_t m_AuxTarget = 0xFFFF;
    uint32_t m_TargetSector = 0xFFFF;
    uint32_t m_Leader = 0; // unit handle
    uint32_t m_Count = 0;
    AIBattleReport m_Outcome;
    int32_t m_ParentParty = -1;
    int32_t m_ChildParty = -1;
    int32_t m_Active = 0;
    int32_t m_Launched = 0;
    int32_t m_InContact = 0;
    uint32_t m_GatherStart = 0;
    uint32_t m_GatherTime = 0;
    int32_t m_PathingGroup = 0; // pool index + 1 of the group lent to the current leg; 0 none
    int32_t m_MissionTimers[4] = {};
    int32_t m_FightingEnabled = 0;
    K_Vector3 m_Points[9];
    AIPointList m_Path;
    K_List<Unit*> m_Ranked;
    K_Vector3 m_Waypoint;
    K_Vector3 m_LegEnd;
    int32_t m_PathPlanned = 0; // the first int of the missions' scratch
    uint32_t m_HorseSearchCounts[kWarPartyHorseCounters] = {};
    AIWarPartySlot m_Slots[kWarPartySlots];
};
