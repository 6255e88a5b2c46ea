#pragma once
// The cryp manager: the special production of several clan units, one step a game turn after
// the peasants. Each player's cryp makes three bound units (types 31..33) that keep their
// stamina while away; gathering units (type 34) store up to three spawns; storm units (types
// 114, 115) strike the enemies around them while the weather is wet; and in expansion games
// raisers (type 125) raise an undead from a corpse. One global (gCrypManager); main thread only.
//
// What it asks of subsystems that are not built yet goes through gCrypServices, which answers
// as a game without them:
//   buildings      a cryp's type, owner and state, and the unit it brings out
//   commands       the cryp-unit game command of the local player
//   weather        the humidity and the lightning threshold, strikes and lost storm units
//   abilities      the strike's ability object, the mark of a unit killed by an ability
//   living world   the corpse flag of temporary creatures
//   units          the silent and speed-refresh flags of a unit taken out of the game
//   fog            whether the local player sees a point
//   presentation   effects, sound, minimap ping, spawn models, bolts, scorch decals and flashes
//                  (hooks a headless game leaves empty)
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class Unit;

constexpr int32_t kCrypPartVersion = 101;
constexpr int32_t kCrypPlayers = 10;
constexpr int32_t kCrypSlots = 3;
constexpr int32_t kMaxStormStrikes = 5;

class CrypServices {
public:
    virtual ~CrypServices() {}
    virtual int32_t GetBuildingType(uint32_t) { return -1; }
    virtual int32_t GetBuildingOwner(uint32_t) { return -1; }
    virtual int IsBuildingDestroyed(uint32_t) { return 1; }
    virtual Unit* SpawnUnit(uint32_t, int32_t, int32_t) { return nullptr; }
    virtual void WriteCrypUnit(int32_t) {} // NetCommands::WriteCrypUnit
    virtual float GetHumidity() { return 0.0f; }
    virtual int32_t GetLightningThreshold() { return 1; }
    virtual void OnLightningStrike(const K_Vector3&) {} // Weather::OnLightningStrike
    virtual void OnStormUnitLost(Unit*) {}               // Weather::OnStormUnitLost
    // Ability object 170 made at the point for the owner, switched on once and released.
    virtual void StrikeAbility(int32_t, int32_t, const K_Vector3&) {}
    virtual int WasKilledByAbility(Unit*) { return 0; }
    virtual int HasCorpseFlag(Unit*) { return 0; }
    virtual void MarkSilent(Unit*) {}
    virtual int IsPointVisible(const K_Vector3&) { return 0; } // to the local player
};

extern CrypServices* gCrypServices;
void ResetCrypServices();

// What the cryp and its storms show and sound: presentation installs it, a headless game leaves
// it empty, and nothing it does changes the game.
class CrypPresentation {
public:
    virtual ~CrypPresentation() {}
    virtual void ShowEffect(int32_t, const K_Vector3&) {}
    virtual void AttachEffect(Unit*, int32_t) {}
    virtual void PlaySound(int32_t, const K_Vector3&) {}
    virtual void PingMiniMap(uint32_t) {}
    virtual void ShowSpawnModel(Unit*, int32_t, int32_t) {} // unit, spawn index, on
    virtual void AddBolt(const K_Vector3&, const K_Vector3&) {}
    virtual void PlaceScorch(int32_t, const K_Vector3&) {}
    virtual void FlashLightning(const K_Vector3&) {}
};

extern CrypPresentation* gpCrypPresentation; // never null
void ResetCrypPresentation();

struct GatheringEntry {
    Unit* m_pUnit;
    int32_t m_Spawns; // 0..3
    uint32_t m_LastSpawn;
};

struct StormEntry {
    Unit* m_pUnit;
    uint32_t m_StrikeTimes[kMaxStormStrikes];
};

struct RaiserEntry {
    Unit* m_pRaiser; // either may be null
    Unit* m_pUndead;
};

class CrypManager {
public:
    CrypManager();
    ~CrypManager();
    CrypManager(const CrypManager&) = delete;
    CrypManager& operator=(const CrypManager&) = delete;
    void Reset();

    int SetCryptBuilding(int32_t player, uint32_t building); // handle, 0 to clear
    int IsBoundSlotFilled(int32_t player, int32_t k) const;
    int IsBoundUnitRequested(int32_t k) const;
    int CanAffordBoundUnit(int32_t player, int32_t k) const;
    void RequestBoundUnit(int32_t k);
    void CreateBoundUnit(int32_t player, int32_t k);
    void OnBoundUnitLost(int32_t player, int32_t slot);
    float GetBoundUnitStaminaFraction(int32_t player, int32_t k) const;
    int32_t CountBoundUnits(int32_t player) const;
    // The stamina a support unit spends to lend its gear to a unit of the type: a quarter (types
    // 30, 35, 37, 38, 41, 42) or half (types 39, 43) of the first bound unit type's full stamina.
    static float GetGearCost(int32_t unitType);

    void RegisterGatheringUnit(Unit* pUnit);
    void UnregisterGatheringUnit(Unit* pUnit);
    int32_t GetSpawnCount(Unit* pUnit) const;
    void UseSpawns(Unit* pUnit, int32_t n);

    void RegisterStormUnit(Unit* pUnit);
    void UnregisterStormUnit(Unit* pUnit);

    void RegisterRaiser(Unit* pUnit);
    int HasCorpseInReach(Unit* pRaiser, float radius);
    int RaiseUndead(Unit* pRaiser, float radius);
    void OnRaiserLost(Unit* pUnit);
    void OnUndeadLost(Unit* pUnit);
    int RaiseCorpsesInArea(int32_t owner, const K_Vector3& centre, float halfSize,
                           int32_t healthPercent, int32_t staminaPercent);

    void Update(uint32_t now);

    // Fields, in their stored order.
    int32_t m_PartVersion;
    uint32_t m_Cryp[kCrypPlayers]; // building handles; 0 for none
    int32_t m_FirstCryp[kCrypPlayers];
    Unit* m_pBound[kCrypPlayers][kCrypSlots];
    int32_t m_StoredStamina[kCrypPlayers][kCrypSlots]; // 16.16
    int32_t m_Requested[kCrypSlots];

    K_List<GatheringEntry> m_Gathering;
    K_List<StormEntry> m_Storms;
    K_List<RaiserEntry> m_Raisers;
    K_List<Unit*> m_Targets; // the storm's kept targets

private:
    void UpdateStorm(StormEntry& entry, uint32_t now, int32_t targets, float range);
    RaiserEntry* FindRaiserEntry(Unit* pRaiser);
    void DropEmptyRaiserEntries();
};

extern CrypManager gCrypManager;

// A corpse the raisers may take: any player's, or (owner 0..9) an ally's of the owner.
int IsRaisableCorpse(Unit* pUnit, int32_t owner);
