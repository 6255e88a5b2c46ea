#pragma once
// One of the ten participants of a game (index 0..9; 9 owns the wild creatures and neutral
// objects): identity, clan, team and relations; rice and water stocks with their limits and the
// income of the last 30 s; yin and yang points and the techniques learned with them; the
// creation counters; the start and camera positions; the hut centre; the hut-loss exposure.
// Stocks, limits and costs are whole units; the income rate is 16.16.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

struct Data_Clans;
class Building;

constexpr int kTechniqueCount = 82;
constexpr int kIncomeRingSize = 30;
constexpr int kCameraPositionCount = 9;
constexpr uint32_t kMaxYinYangPoints = 10;

struct PlayerStats {
    uint32_t m_BuildingsCreated = 0;
    uint32_t m_UnitsCreated = 0;
    uint32_t m_RiceGathered = 0;
    uint32_t m_WaterGathered = 0;
};

// The game data a player reads, gathered in one place (PlayerRules.cpp fills it from the
// loaded tables; tests give values by hand).
struct PlayerClanRules {
    uint32_t m_RiceMaximum = 0, m_RiceBase = 0, m_StartingRice = 0;
    uint32_t m_WaterMaximum = 0, m_WaterBase = 0, m_StartingWater = 0;
    int32_t m_EarnsYang = 0;
    float m_PointMultiplier = 1.0f;
    uint32_t m_HutRiceCost = 0, m_HutWaterCost = 0; // the clan's peasant hut
    int32_t m_Valid = 0;                            // a Data_Clans row exists
};

struct PlayerWorldRules {
    int32_t m_LowPointCost = 0, m_HighPointCost = 0;
    uint32_t m_ExposureDelay = 0; // ms
    float m_DamagePointFactor = 0.0f, m_KillPointFactor = 0.0f;
    float m_NearFactor = 0.0f, m_FarFactor = 0.0f;
    int32_t m_DistanceRadius = 0;
    // Damage factors of the difficulty words 0, 1, 2 and 4 (word 3 is 1.25).
    float m_DifficultyFactors[3] = {1.0f, 1.0f, 1.0f};
    float m_Difficulty4Factor = 1.0f;
};

struct PlayerTechniqueRule {
    int32_t m_PaidInYang = 0;
    uint32_t m_Cost = 0;
};

// Set by the game set-up before the players are made.
struct PlayerGameSettings {
    int32_t m_ResourceSetting = 2;
    int32_t m_GameType = 0;
    int32_t m_Teams[10] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    int32_t m_YinYangEnabled = 1;
    int32_t m_Expansion = 0;
    int32_t m_DifficultyWords[10] = {}; // each set-up slot's difficulty word
    int32_t m_DifficultyOption = 0;     // the set-up's difficulty option
    int32_t m_OptionsDifficulty = 0;    // the game options' difficulty (the local player's)
};

class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void Init(int32_t index, const K_String& name, int32_t clan);
    void Clear();
    void SetClan(int32_t clan);

    int32_t GetId() const { return m_Id; }
    int32_t GetClan() const { return m_Clan; }
    int32_t GetTeam() const { return m_Team; }
    const K_String& GetName() const { return m_Name; }
    void SetColour(int32_t colour) { m_Colour = colour; }
    int32_t GetColour() const { return m_Colour; }
    int IsVovivu() const { return m_Clan == 0; }
    int IsLotus() const { return m_Clan == 2; }
    int IsSerpent() const { return m_Clan == 3; }
    int IsWolf() const { return m_Clan == 5; }

    void SetCeaseFire(int32_t p) { m_CeaseFireMask |= Bit(p); }
    void ClearCeaseFire(int32_t p) { m_CeaseFireMask &= ~Bit(p); }
    int HasCeaseFire(int32_t p) const { return (m_CeaseFireMask & Bit(p)) != 0; }
    void SetAlly(int32_t p) { m_AllianceMask |= Bit(p); }
    void ClearAlly(int32_t p) { m_AllianceMask &= ~Bit(p); }
    int IsAlly(int32_t p) const { return (m_AllianceMask & Bit(p)) != 0; }

    int IsInGame() const { return m_InGame; }
    void SetInGame(int flag) { m_InGame = flag; }
    int IsComputer() const { return m_Computer; }
    void SetComputer(int flag) { m_Computer = flag; }
    int IsDead() const { return m_Dead; }
    void SetDead(int flag);

    // Resources.
    uint32_t GetRice() const { return m_Rice; }
    uint32_t GetWater() const { return m_Water; }
    uint32_t GetRiceLimit() const { return m_RiceLimit; }
    uint32_t GetWaterLimit() const { return m_WaterLimit; }
    uint32_t GetRiceRoom() const { return m_RiceLimit - m_Rice; }
    uint32_t GetWaterRoom() const { return m_WaterLimit - m_Water; }
    int IsRiceStorageFull() const { return m_Rice >= m_RiceLimit; }
    int IsWaterStorageFull() const { return m_Water >= m_WaterLimit; }
    void SetRice(uint32_t v) { m_Rice = v < m_RiceLimit ? v : m_RiceLimit; }
    void SetWater(uint32_t v) { m_Water = v < m_WaterLimit ? v : m_WaterLimit; }
    void AddRice(uint32_t amount, int countAsCollected);
    void AddWater(uint32_t amount, int countAsCollected);
    void SpendRice(uint32_t amount);
    void SpendWater(uint32_t amount);
    void RaiseRiceLimit(uint32_t delta);
    void RaiseWaterLimit(uint32_t delta);
    void LowerRiceLimit(uint32_t delta);
    void LowerWaterLimit(uint32_t delta);
    int32_t GetRiceIncome() const;
    int32_t GetWaterIncome() const;
    void ExpireRiceIncome(uint32_t now);
    void ExpireWaterIncome(uint32_t now);

    // Yin and yang.
    void AddYinToScore(float x) { AddToScore(x, 0); }
    void AddYangToScore(float x) { AddToScore(x, 1); }
    void AddToYinPoints(uint32_t n) { AddPoints(m_Yin, n); }
    void AddToYangPoints(uint32_t n) { AddPoints(m_Yang, n); }
    void RemoveYinPoints(uint32_t n);
    void RemoveYangPoints(uint32_t n);
    void AddInvestedPoints(uint32_t n);
    void RemoveInvestedPoints(uint32_t n);
    void EarnForDamage(int32_t damage, float distance);
    void EarnForPeasantDamage(int32_t damage, float distance);
    void EarnForKill(int32_t damage);
    // The kill value of the victim's unit type (Data_Units byte 448), earned as points.
    void EarnForUnitKill(int32_t unitType);
    uint32_t GetYin() const { return m_Yin; }
    uint32_t GetYang() const { return m_Yang; }
    uint32_t GetInvestedPoints() const { return m_InvestedPoints; }
    float GetPointProgress() const { return m_PointProgress; }
    float GetPointCost() const { return m_PointCost; }
    int32_t GetClanPointMultiplier() const { return m_ClanPointMultiplier; }

    // Techniques (ids 0..81; any other id reads as not learned).
    int HasTechnique(int32_t t) const;
    int IsTechniqueInProgress(int32_t t) const;
    int CanAffordTechnique(int32_t t) const;
    int LearnTechnique(int32_t t);
    // Pays the technique's points and has the building (by handle) research it; 0 when it
    // cannot, and then nothing stays paid.
    int StartTechnique(int32_t t, uint32_t building);
    void CancelTechnique(int32_t t, uint32_t building);
    void MarkTechniqueInProgress(int32_t t, int flag);

    // Positions.
    const K_Vector3& GetStartPosition() const { return m_StartPosition; }
    void SetStartPosition(const K_Vector3& p) { m_StartPosition = p; }
    void AddHutToCentre(float x, float y);
    void SetHutCentre(float x, float y, uint32_t count); // RecomputeHutCentre's result
    float GetDistanceToHutCentre(const K_Vector3& point) const;
    void SetCameraPosition(int32_t i, const K_Vector3& p);
    K_Vector3 GetCameraPosition(int32_t i) const; // zero outside 0..8
    // The camera bookmarks are these positions: view data, never in the sync record.
    void SetCameraBookmark(int32_t slot, const K_Vector3& p) { SetCameraPosition(slot, p); }

    // What needs the buildings and units (PlayerBuildings.cpp).
    // The first of this player's buildings of the type (list order) with no unit inside, nothing
    // researched or equipped and no docked units held; null when none.
    Building* FindIdleBuildingOfType(int32_t type) const;
    // The mean of the completed huts of the clan's hut type; the centre stays when there are none.
    void RecomputeHutCentre();
    int32_t CountHorses() const;     // in completed stables, and units of type 79
    int32_t CountAllHorses() const;  // and units of type 81
    int32_t CountWolfMounts() const; // clan 5 or player 9: type-82 animals stabled and in the field
    int32_t GetPopulationForCap() const;
    uint32_t GetMaxUnits() const;          // the limit a level script gave (0 until one is given)
    int32_t CountWildType129() const;      // player 9 only: its units of type 129
    int32_t CountAmbientUnits(int32_t entry) const; // units of the Data_AmbientLife row's type

    // Presence flags and exposure.
    int m_HadBuilding = 0, m_HadPeasantHut = 0, m_HasBuilding = 0, m_HasPeasantHut = 0,
        m_HasUnit = 0;
    void UpdateExposure(uint32_t now);
    int32_t GetExposureState() const { return m_ExposureState; }
    void SetExposureState(int32_t state) { m_ExposureState = state; }
    uint32_t GetCountdownStart() const { return m_CountdownStart; }

    PlayerStats m_Stats;
    uint32_t m_TechLevel = 0; // the technology level a level script gives the player

private:
    friend struct PlayerSavedRecord; // the saved game's player record
    static uint32_t Bit(int32_t p) { return 1u << (uint32_t(p) & 31u); }
    struct IncomeRing {
        uint32_t m_Amount[kIncomeRingSize] = {};
        uint32_t m_Time[kIncomeRingSize] = {};
        uint32_t m_Newest = 0, m_Oldest = 0, m_Count = 0, m_Sum = 0;
        void Push(uint32_t amount, uint32_t now);
        void Expire(uint32_t now);
        void Reset() { *this = IncomeRing(); }
    };
    void Add(uint32_t& stock, uint32_t limit, uint32_t& gathered, IncomeRing& ring,
             uint32_t amount, int countAsCollected, int water);
    void AddToScore(float x, int yang);
    void AddPoints(uint32_t& points, uint32_t n);
    void EarnPoints(float points);
    void RecomputePointCost();
    const PlayerClanRules& ClanRules() const;

    int32_t m_Id = -1;
    uint32_t m_CeaseFireMask = 0, m_AllianceMask = 0;
    int32_t m_Colour = -1;
    int32_t m_InGame = 0, m_Computer = 0, m_Dead = 0;
    K_String m_Name;
    int32_t m_Clan = -1;
    K_Vector3 m_StartPosition;
    int32_t m_Team = -1;
    int32_t m_ExposureState = 1;
    uint32_t m_CountdownStart = 0;
    uint32_t m_Rice = 0, m_Water = 0, m_RiceLimit = 0, m_WaterLimit = 0;
    IncomeRing m_RiceRing, m_WaterRing;
    uint32_t m_Yin = 0, m_Yang = 0, m_InvestedPoints = 0;
    float m_PointProgress = 0.0f;
    float m_PointCost = 0.0f;
    int32_t m_ClanPointMultiplier = 0;
    float m_HutCentre[2] = {0.0f, 0.0f};
    uint32_t m_HutCount = 0;
    K_BitArray m_Learned, m_InProgress;
    K_Vector3 m_CameraPositions[kCameraPositionCount];
    int32_t m_PartVersion = 102;
};
