#pragma once
// The computer players of a running game: one AI per computer-controlled slot 0..8, created when
// the game starts and freed when it ends, updated one slot at a time from the game turn on every
// peer, told of unit events, and switched in parts by level scripts. Everything here runs inside
// the game turn and is timed by game time.
#include <cstdint>
#include <vector>

class AI;
class Building;
struct AIStrengthRecord;
class AIWarParty;
class LevelMap;
class Unit;

constexpr int kAISlotCount = 9;
constexpr uint32_t kAIRoundRobinStep = 250;     // ms of game time between round-robin steps
constexpr uint32_t kAIPurchaseGateTime = 2700000; // ms of game time after the start
constexpr uint32_t kAISyncSnapshotBytes = 16536;
constexpr uint32_t kAIGearMomentLimit = 4096; // kept per turn; later ones are dropped

class AIManager {
    friend struct AISavedPart; // the saved game's part (AI_IO.cpp)
public:
    AIManager() = default;
    ~AIManager() { FreeAll(); }
    AIManager(const AIManager&) = delete;
    AIManager& operator=(const AIManager&) = delete;

    // The running game's level (its sector maps); the frame sets it before Start.
    void SetLevel(LevelMap* pLevel) { m_pLevel = pLevel; }
    LevelMap* GetLevel() const { return m_pLevel; }

    void Start();
    void FreeAll();
    void Reset();
    void Update(uint32_t gameTurnValue);
    void ForceUpdate(int slot, uint32_t gameTurnValue);

    AI* GetAI(int slot) const;
    uint32_t GetCount() const { return m_Count; }
    uint32_t GetRoundRobinIndex() const { return m_RoundRobinIndex; }
    uint32_t GetRoundRobinReference() const { return m_RoundRobinReference; }
    uint32_t GetStartTime() const { return m_StartTime; }

    // The tallies: every 2000 ms the unit pass begins a unit tally and shows each living unit;
    // every turn each building is shown (TallyBuildings, from Update).
    void BeginUnitTally();
    void ConsiderUnit(Unit* pUnit);
    void ConsiderBuilding(Building* pBuilding);
    void TallyBuildings();
    static void EvaluateUnit(Unit* pUnit, AIStrengthRecord& record);

    void OnUnitBusy(Unit* pUnit);
    void OnUnitIdle(Unit* pUnit);
    void OnUnitRemoved(Unit* pUnit);
    // A unit or building of the player was attacked by the unit (computer players 0..8 only).
    void OnAttacked(int32_t player, Unit* pAttacker);
    // Moments of the battle-gear rules, from the unit and building code: a unit attacked by a
    // unit, a unit's fight notice (0 engaged, 2 firing and 4 turned on an attacker are
    // engagements with its attack target; the others are not gear moments), a unit come to
    // help the victim against the attacker (the victim owner's rule, for its own responder),
    // a unit let out of a building. Each is kept for the owner's computer player and its rule
    // runs at the start of the next Update, in the order of the moments: the unit code is left
    // to finish what it was doing before a rule changes the unit's orders.
    void OnUnitAttackedBy(Unit* pUnit, Unit* pAttacker);
    void OnUnitFightNotice(Unit* pUnit, int32_t notice);
    void OnHelpCame(Unit* pResponder, Unit* pVictim, Unit* pAttacker);
    void OnUnitFromBuilding(Unit* pUnit);
    void RunGearMoments();
    uint32_t GetPendingGearMoments() const { return uint32_t(m_GearMoments.size()); }

    // An ally's look-here (fight 0) or fight-here signal at minimap fractions (u, v), passed to
    // the player's computer player.
    void OnAllySignal(int32_t player, int fight, float u, float v);

    void EnableBuilding(int slot) { SetEconomyFlag(slot, 1, 1); }
    void DisableBuilding(int slot) { SetEconomyFlag(slot, 1, 0); }
    void EnableTraining(int slot) { SetEconomyFlag(slot, 2, 1); }
    void DisableTraining(int slot) { SetEconomyFlag(slot, 2, 0); }
    void EnableHarvesting(int slot) { SetEconomyFlag(slot, 0, 1); }
    void DisableHarvesting(int slot) { SetEconomyFlag(slot, 0, 0); }
    void EnableFighting(int slot);
    void DisableFighting(int slot);
    void EnablePeasantFighting(int slot, int flag);
    int IsBuildingEnabled(int slot) const { return GetEconomyFlag(slot, 1); }
    int IsTrainingEnabled(int slot) const { return GetEconomyFlag(slot, 2); }
    int IsHarvestingEnabled(int slot) const { return GetEconomyFlag(slot, 0); }
    int IsFightingEnabled(int slot) const;
    int IsPeasantFightingEnabled(int slot) const;
    void EnableUnitTraining(int slot, int32_t unitType, int flag);

    // Open once 2,700,000 ms of game time have passed since the computer players were created.
    int IsPurchaseGateOpen() const;

    // The 16536-byte snapshot: the three header values, then per slot the computer player's
    // 280 bytes, the economy's 116 bytes and the eight war parties' 180 bytes each; slots
    // without a computer player stay zero.
    void FillSyncSnapshot(uint8_t* pOut) const;

    // Every computer player's launched war parties go on as one party per reachable area; for
    // scripts that open or close roadblocks.
    void RefreshWarPartyPaths();

    // Reports from the damage code about members of war parties (computer players 0..8 only):
    // damage a member dealt (whole units as a float), and a member hit by a player.
    void CreditWarPartyDamage(int32_t player, int32_t party, float damage);
    void CountWarPartyHit(int32_t player, int32_t party, int32_t attackingPlayer);

    // A slot whose player exists, is in the game and is computer-controlled.
    static int IsComputerSlot(int slot);

private:
    struct GearMoment {
        int32_t m_Kind;       // 0 attacked, 1 engaged, 2 helped, 3 left a building
        int32_t m_Player;     // whose computer player runs the rule
        uint32_t m_Unit;      // handles
        int32_t m_OtherKind;  // object kind of the second handle
        uint32_t m_Other;
        uint32_t m_Third;
    };
    void KeepGearMoment(const GearMoment& m);
    void StepRoundRobin(uint32_t gameTurnValue);

    AIWarParty* FindMemberParty(int32_t player, int32_t party) const;
    void SetEconomyFlag(int slot, int which, int flag);
    int GetEconomyFlag(int slot, int which) const;

    AI* m_pAIs[kAISlotCount] = {};
    uint32_t m_Count = 0;
    uint32_t m_RoundRobinIndex = 0;
    uint32_t m_RoundRobinReference = 0;
    uint32_t m_StartTime = 0;
    LevelMap* m_pLevel = nullptr;
    std::vector<GearMoment> m_GearMoments;
};

extern AIManager gAIManager;
