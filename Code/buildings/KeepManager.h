#pragma once
// The keep manager: each player's keep and what it offers, up to six hero slots (one hero of
// each slot's type at a time, with a cooldown after its death) and the monk-ninja, of which a
// player owns a limited number. Checks and charges the costs, asks the keep for the units and
// counts the heroes and monk-ninjas outside the population cap. One global (gKeepManager);
// main thread only. Its turn step is empty.
//
// What it asks of subsystems that are not built yet goes through gKeepServices, which answers
// as a game without them:
//   buildings      a keep's type, owner, state and the unit it brings out (Building::SpawnUnit)
//   commands       the summon and monk-ninja game commands of the local player
// What it shows the local player (the minimap ping, the console's keep buttons and slot
// pictures) goes through gpKeepPresentation, a hook a headless game leaves empty.
#include <cstdint>

class Unit;

constexpr int32_t kKeepPartVersion = 101;
constexpr int32_t kHeroSlots = 6;
constexpr int32_t kKeepPlayers = 10;

class KeepServices {
public:
    virtual ~KeepServices() {}
    virtual int32_t GetBuildingType(uint32_t) { return -1; }
    virtual int32_t GetBuildingOwner(uint32_t) { return -1; }
    virtual int IsBuildingDestroyed(uint32_t) { return 1; }
    virtual int IsBuildingComplete(uint32_t) { return 0; }
    virtual Unit* SpawnUnit(uint32_t, int32_t, int32_t) { return nullptr; }
    virtual void WriteSummonHero(uint32_t, int32_t) {} // NetCommands::WriteSummonHero
    virtual void WriteTrainMonkNinja(uint32_t) {}      // NetCommands::WriteTrainMonkNinja
};

extern KeepServices* gKeepServices;
void ResetKeepServices();

// What the keeps show the local player: presentation installs it, a headless game leaves it
// empty, and nothing it does changes the game.
class KeepPresentation {
public:
    virtual ~KeepPresentation() {}
    virtual void PingMiniMap(uint32_t) {} // the keep's handle
    virtual void UpdateKeepButtons() {}   // Console::UpdateKeepButtons
    virtual void RefreshHeroSlot(int32_t) {}
};

extern KeepPresentation* gpKeepPresentation; // never null
void ResetKeepPresentation();

int IsKeepType(int32_t buildingType); // 5, 29, 45, 58

class KeepManager {
public:
    KeepManager() { Reset(); }
    void Reset();

    void InitHeroSlots();
    int SetKeep(int32_t player, uint32_t building); // building handle, 0 to clear
    int SummonHero(int32_t player, int32_t heroType, uint32_t keep);
    void RequestHeroSummon(int32_t slot);
    int CanSummonHeroNow(int32_t slot);
    int IsSlotCoolingDown(int32_t slot);
    float GetCooldownProgress(int32_t slot);
    void RequestMonkNinja();
    int TrainMonkNinja(int32_t player);
    int CanAffordMonkNinja(int32_t player);
    int IsUnderMonkNinjaLimit(int32_t player);
    int HasReachedClanMonkNinjaLimit(int32_t player);
    void SetMonkNinja(int32_t player, int32_t flag);
    int32_t GetMonkNinjaChoice(int32_t player) const;
    int IsMonkNinjaChoiceOff(int32_t player) const;
    void SetMonkNinjaActive(int32_t player, int32_t flag);
    int IsMonkNinjaActive(int32_t player) const;
    void OnMonkNinjaLost(int32_t player);
    void OnHeroDied(int32_t player, int32_t heroType);
    void ActivateHero(int32_t player, int32_t heroType);
    void DeactivateHero(int32_t player, int32_t heroType);
    void SetHeroAsAlreadyActive(int32_t player, int32_t heroType);
    int IsSlotFilled(int32_t player, int32_t slot) const;
    int32_t GetHeroType(int32_t player, int32_t slot) const;
    int IsHeroSummoned(int32_t player, int32_t slot) const;
    int IsHeroRequested(int32_t player, int32_t slot) const;
    uint32_t GetMonkNinjaCount(int32_t player) const;
    int32_t CountSummonedHeroes(int32_t player) const;
    uint32_t GetKeep(int32_t player) const;

    // Fields, in their stored order.
    int32_t m_PartVersion;
    uint32_t m_Keep[kKeepPlayers]; // building handles; 0 for none
    int32_t m_MonkNinjaChoice[kKeepPlayers];
    int32_t m_MonkNinjaActive[kKeepPlayers];
    int32_t m_MonkNinjaLimit[kKeepPlayers];
    uint32_t m_MonkNinjaCount[kKeepPlayers];
    int32_t m_HeroType[kKeepPlayers * kHeroSlots];
    int32_t m_HeroSummoned[kKeepPlayers * kHeroSlots];
    int32_t m_HeroRequested[kKeepPlayers * kHeroSlots];
    uint32_t m_HeroDeathTime[kKeepPlayers * kHeroSlots];
    int32_t m_HeroReady[kKeepPlayers * kHeroSlots];

private:
    int32_t FindSlot(int32_t player, int32_t heroType) const; // -1 for none
    int32_t GetCooldown(int32_t player, int32_t heroType) const;
    int CanPayHero(int32_t player, int32_t heroType) const;
};

extern KeepManager gKeepManager;
