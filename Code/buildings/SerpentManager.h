#pragma once
// The serpent charge manager: per player a charging unit (type 104) that takes a corpse near it
// whenever its stamina reaches 25.0 and turns it into ability object 85, up to three bound units
// (type 27) that die with it, and the wasting units (type 83) that lose a share of their maximum
// health every turn and die with their player's charging unit. One global (gSerpentManager);
// main thread only.
//
// What it asks of other subsystems goes through gSerpentServices (the simulation installs its
// own when a game's objects are built; the default answers as a game without them):
//   living world   the corpse flag of temporary creatures
//   abilities      an ability object made at a transform and switched on
//   units          the silent and speed-refresh flags of a unit taken out of the game
// The effects at the corpse and the charging unit go through gpSerpentPresentation, a hook a
// headless game leaves empty.
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class Unit;

constexpr int32_t kSerpentPartVersion = 101;
constexpr int32_t kSerpentPlayers = 10;
constexpr int32_t kBoundSlots = 3;
constexpr int32_t kChargeStamina = 25 << 16; // 25.0 in 16.16

class SerpentServices {
public:
    virtual ~SerpentServices() {}
    virtual int HasCorpseFlag(Unit*) { return 0; }
    virtual void CreateAbility(int32_t, int32_t, const K_Vector3&, const K_Quaternion&) {}
    virtual void MarkSilent(Unit*) {} // the silent and speed-refresh flags
};

extern SerpentServices* gSerpentServices;
void ResetSerpentServices();

// What the charges show: presentation installs it, a headless game leaves it empty, and nothing
// it does changes the game.
class SerpentPresentation {
public:
    virtual ~SerpentPresentation() {}
    virtual void ShowEffect(int32_t, const K_Vector3&, const K_Quaternion&) {}
};

extern SerpentPresentation* gpSerpentPresentation; // never null
void ResetSerpentPresentation();

// A corpse another unit may take: dying with its death animation finished, and of no kind
// that must stay (bound and special units, heroes, creatures, animals, temporary creatures).
int IsTakeableCorpse(Unit* pUnit);

class SerpentManager {
public:
    SerpentManager();
    ~SerpentManager();
    SerpentManager(const SerpentManager&) = delete;
    SerpentManager& operator=(const SerpentManager&) = delete;
    void Reset();

    void SetChargingUnit(Unit* pUnit);
    void RegisterBoundUnit(Unit* pUnit);
    void AddWastingUnit(Unit* pUnit);
    void OnChargingUnitLost(Unit* pUnit);
    void UnregisterBoundUnit(Unit* pUnit);
    void RemoveWastingUnit(Unit* pUnit);
    void Update();
    int TransformToType122(Unit* pUnit);
    int TransformToType121(Unit* pUnit);

    Unit* GetChargingUnit(int32_t player) const;
    Unit* GetBoundUnit(int32_t player, int32_t slot) const;

    // Fields, in their stored order.
    int32_t m_PartVersion;
    Unit* m_pBound[kSerpentPlayers][kBoundSlots];
    Unit* m_pCharging[kSerpentPlayers];
    K_List<Unit*> m_Wasting;

private:
    void Charge(int32_t player, Unit* pCharging);
};

extern SerpentManager gSerpentManager;

// The health a wasting unit loses in one turn (16.16, negative): the loss's magnitude is rounded,
// so a unit of 100 maximum health at 10 % a second loses exactly 1.0.
int32_t WastingDelta(int32_t maxHealth, float ratePercent);
