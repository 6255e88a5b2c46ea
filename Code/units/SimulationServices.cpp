// The managers' services, the units' players, the fog's and the moving units' questions about
// players and objects, and sight, answered by the simulation's own subsystems.
#include "units/SimulationServices.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIPlayerProfileManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/CrypManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerUnitSeam.h"
#include "buildings/SerpentManager.h"
#include "buildings/SplitPairManager.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/SelectionManager.h"
#include "units/SimulationSeams.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectManager.h"
#include "world/PathFinder.h"
#include "world/StaticObject.h"
#include "world/Weather.h"
#include "world/WorldSeams.h"

using building_handles::BuildingOwner;
using building_handles::BuildingType;
using building_handles::IsBuildingGone;
using building_handles::LiveBuilding;
using building_handles::SpawnAt;

namespace simulation_services_internal {

// Walkers plan their paths in category 3.
constexpr uint32_t kWalkerPaths = 3;
// The stable animals the spawner counts: horses, and the kind-11 animals kept in their own pens.
constexpr int32_t kHorseUnit = 79;
constexpr int32_t kPennedAnimalUnit = 82;

class SimulationPlayerServices : public PlayerServices {
public:
    uint32_t GetGameTime() override { return gGameTimer.GetGameTime(); }
    // The Intelligence of the computer player's profile; 0 for a player without one.
    float GetComputerIntelligence(int32_t player) override {
        const AI* pAI = gAIManager.GetAI(player);
        return pAI ? pAI->GetProfileValue(kAIIntelligence) : 0.0f;
    }
    void KillPlayerUnits(int32_t player) override {
        if (gUnitManager.IsInitialised()) gUnitManager.KillPlayerUnits(player);
    }
    // Monk-ninjas, summoned heroes and the cryp's bound units do not count toward the limit.
    int32_t CountUnitsOutsideCap(int32_t player) override {
        return int32_t(gKeepManager.GetMonkNinjaCount(player)) + gKeepManager.CountSummonedHeroes(player) +
               gCrypManager.CountBoundUnits(player);
    }
    // A player removed may leave one side standing.
    void CheckForEndGame() override { gTurns.CheckVictory(); }
    // A player taken out of the game leaves no magic object behind.
    void RemovePlayerMagicObjects(int32_t player) override {
        if (player >= 0 && player < kMaxPlayers)
            gMagicObjectManager.RemovePlayerMagicObjects(player);
    }
    // A player's exposure changes what every player sees of its units and of the map: the fog
    // recomputes every player's sight at its next update.
    void InvalidateAllSight() override {
        gFOW.InvalidateAllUnitSight();
        gFOW.InvalidateAllBuildingSight();
    }
    // A technique learned reaches every unit the player already has, in its unit list's order.
    void ApplyLearnedTechniques(int32_t player) override {
        if (!gUnitManager.IsInitialised()) return;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
             p = gUnitManager.GetNextPlayerUnit(player, cursor))
            p->ApplyLearnedTechniques(player);
    }
    // Walkers' paths on the running game's level, once its finders exist.
    float GetPathLength(const K_Vector3& from, const K_Vector3& to) override {
        PathFinder* pFinder = GetUnitPathFinders().Get(kWalkerPaths);
        return pFinder ? pFinder->GetPathLength(from, to) : PlayerServices::GetPathLength(from, to);
    }
};

// The end of a game clears the in-game marker before it releases the units, so a twin released
// then only drops its pair.
class SimulationSplitPairServices : public SplitPairServices {
public:
    int IsGameRunning() override { return gInGameMarker.IsSet(); }
};

class SimulationSpawnerServices : public SpawnerServices {
public:
    int32_t GetHorseOption() override { return int32_t(gGameSetup.m_Horses); }
    // Horses in the slots of the player's stables; the penned animals in their pens.
    int32_t CountStableAnimals(int32_t player, int32_t unitType) override {
        if (!gBuildingManager.IsInitialised() || (unitType != kHorseUnit && unitType != kPennedAnimalUnit))
            return 0;
        int32_t count = 0;
        for (auto* pNode = gBuildingManager.GetActiveList().GetHeadNode(); pNode; pNode = pNode->m_pNext) {
            const Building* p = pNode->m_Data;
            if (p->GetOwner() != player || p->IsDestroyed()) continue;
            const int32_t n = unitType == kHorseUnit ? p->CountHorses() : p->GetStabledHorseCount();
            if (n > 0) count += n;
        }
        return count;
    }
};

// A corpse taken with order 32 goes silently, and its next motion step works its speed out again.
void MarkTakenCorpse(Unit* pUnit) {
    if (!pUnit) return;
    pUnit->m_Removing = 1;
    pUnit->m_AnimationStarted = 1;
}

// The cryp's buildings by handle, and its units requested as the local player's game commands.
class SimulationCrypServices : public CrypServices {
public:
    int32_t GetBuildingType(uint32_t handle) override { return BuildingType(handle); }
    int32_t GetBuildingOwner(uint32_t handle) override { return BuildingOwner(handle); }
    int IsBuildingDestroyed(uint32_t handle) override { return IsBuildingGone(handle); }
    Unit* SpawnUnit(uint32_t handle, int32_t unitType, int32_t player) override {
        return SpawnAt(handle, unitType, player);
    }
    void WriteCrypUnit(int32_t slot) override { gNetCommands.WriteSpecialUnitRequest(uint16_t(slot)); }
    // The storms strike while the level's weather is at least as humid as its lightning level.
    float GetHumidity() override { return gWeather.m_Humidity; }
    int32_t GetLightningThreshold() override { return int32_t(gWeather.m_LightningThreshold); }
    // A strike dries the air a little, and a storm unit lost dries it strongly.
    void OnLightningStrike(const K_Vector3&) override { gWeather.Dry(); }
    void OnStormUnitLost(Unit*) override { gWeather.DryStrongly(); }
    // The strike's ability object works once where it struck and is let go.
    void StrikeAbility(int32_t ability, int32_t player, const K_Vector3& at) override {
        MagicAbility* pStrike = gMagicAbilityManager.CreateAtPosition(ability, int(player), at, -1);
        if (!pStrike) return;
        pStrike->SetActive(1);
        gMagicAbilityManager.Release(pStrike);
    }
    int HasCorpseFlag(Unit* pUnit) override { return pUnit && pUnit->IsTemporaryCreature(); }
    int WasKilledByAbility(Unit* pUnit) override { return pUnit && pUnit->m_KilledByAbility; }
    void MarkSilent(Unit* pUnit) override { MarkTakenCorpse(pUnit); }
    // Only the scorch mark asks: it is drawn where the local player sees the strike.
    int IsPointVisible(const K_Vector3& at) override {
        return gFOW.IsPointVisible(gPlayerManager.GetLocalPlayerId(), at.x, at.y);
    }
};

// The serpent charges' corpses and the ability each one becomes.
class SimulationSerpentServices : public SerpentServices {
public:
    int HasCorpseFlag(Unit* pUnit) override { return pUnit && pUnit->IsTemporaryCreature(); }
    void CreateAbility(int32_t ability, int32_t player, const K_Vector3& at,
                       const K_Quaternion& rotation) override {
        if (MagicAbility* p =
                gMagicAbilityManager.CreateAtTransform(ability, int(player), at, rotation, -1))
            p->SetActive(1);
    }
    void MarkSilent(Unit* pUnit) override { MarkTakenCorpse(pUnit); }
};

// The units' players are the player manager's (clan, colour, learned techniques); a unit
// released leaves the local selection and the hover list too, and the computer players tally the
// units each turn.
class SimulationPlayerUnits : public PlayersForUnits {
public:
    void DeselectLocalSilently(Unit* pUnit) override { gSelectionManager.ForgetUnit(pUnit); }
    void BeginAIUnitStep() override { gAIManager.BeginUnitTally(); }
    void ObserveUnitForAI(Unit* pUnit) override { gAIManager.ConsiderUnit(pUnit); }
};

// The world's questions about players (which take part, who is allied) answered by the player
// manager: the units' sync value covers the units of the players in the game.
class SimulationWorldPlayers : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return gPlayerManager.IsPlayerActive(player); }
    int AreAllied(int a, int b) override { return gPlayerManager.AreAllies(a, b); }
    int GetExposureState(int player) override {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        return pPlayer ? pPlayer->GetExposureState() : 0;
    }
    int GetSetupSlotTeam(int player) override {
        return player >= 0 && player < int(kGameSetupSlotCount) ? gGameSetup.m_Slots[player].m_Team : 0;
    }
    int GetLocalPlayer() override { return gPlayerManager.GetLocalPlayerId(); }
    // The fog walks a player's standing buildings in slot order; the cursor is the slot.
    SightObject* GetFirstPlayerBuilding(int player, int& cursor) override {
        cursor = -1;
        return GetNextPlayerBuilding(player, cursor);
    }
    SightObject* GetNextPlayerBuilding(int player, int& cursor) override {
        if (!gBuildingManager.IsInitialised()) return nullptr;
        for (uint32_t slot = uint32_t(cursor + 1); slot < kBuildingPoolSize; ++slot) {
            Building* pBuilding = gBuildingManager.GetBuildingAt(slot);
            if (!pBuilding || pBuilding->IsDestroyed() || pBuilding->GetOwner() != player) continue;
            cursor = int(slot);
            return pBuilding;
        }
        cursor = int(kBuildingPoolSize);
        return nullptr;
    }
    int GetBuildingPlayer(SightObject* pBuilding) override {
        return pBuilding ? static_cast<Building*>(pBuilding)->GetOwner() : -1;
    }
};

// Moving and attacking units ask the player manager who is an enemy or an ally, and the
// managers for the objects they target.
class SimulationMovePlayers : public MovePlayerSeam {
public:
    int AreEnemies(int a, int b) override { return gPlayerManager.AreEnemies(a, b); }
    int AreAllies(int a, int b) override { return a == b || gPlayerManager.AreAllies(a, b); }
};

// The building manager's own answer for buildings sits over this one when it starts and passes
// the other kinds down to it.
class SimulationMoveObjects : public MoveObjectSeam {
public:
    WorldObject* GetObject(int32_t kind, uint32_t handle) override {
        WorldObject* p = nullptr;
        switch (kind) {
        case kObjectKindBuilding: {
            Building* pBuilding = LiveBuilding(handle);
            return pBuilding && !pBuilding->IsDestroyed() ? pBuilding : nullptr;
        }
        case kObjectKindObject:
            p = GetObjectByHandle(handle, 0);
            break;
        case kObjectKindStaticObject:
            p = GetStaticObjectByHandle(handle, 0);
            break;
        case kObjectKindMagicObject:
            p = GetMagicObjectByHandle(handle, 0);
            break;
        default:
            break;
        }
        return p && !p->IsFree() ? p : nullptr;
    }
};

// What the players' buildings and units see is the fog's to cache; it hears when that may have
// changed, in a drawn game and a headless one alike.
class SimulationBuildingSight : public BuildingSightSeam {
public:
    void InvalidateBuildingSight(int32_t player) override { gFOW.InvalidateBuildingSight(player); }
};

class SimulationUnitSight : public UnitSightSeam {
public:
    void InvalidateUnitSight(int player) override { gFOW.InvalidateUnitSight(player); }
};

WorldObject* LiveMagicObject(uint32_t handle, int anyGeneration) {
    return GetLiveMagicObject(handle, anyGeneration);
}

SimulationPlayerServices sPlayerServices;
SimulationSplitPairServices sSplitPairServices;
SimulationSpawnerServices sSpawnerServices;
SimulationCrypServices sCrypServices;
SimulationSerpentServices sSerpentServices;
SimulationPlayerUnits sPlayerUnits;
SimulationWorldPlayers sWorldPlayers;
SimulationMovePlayers sMovePlayers;
SimulationMoveObjects sMoveObjects;
SimulationBuildingSight sBuildingSight;
SimulationUnitSight sUnitSight;

// What each slot held before, put back on removal.
PlayerServices* spPreviousPlayerServices = nullptr;
SplitPairServices* spPreviousSplitPairServices = nullptr;
SpawnerServices* spPreviousSpawnerServices = nullptr;
CrypServices* spPreviousCrypServices = nullptr;
SerpentServices* spPreviousSerpentServices = nullptr;
PlayerUnitSeam* spPreviousPlayerUnits = nullptr;
PlayerSeam* spPreviousWorldPlayers = nullptr;
MovePlayerSeam* spPreviousMovePlayers = nullptr;
MoveObjectSeam* spPreviousMoveObjects = nullptr;
BuildingSightSeam* spPreviousBuildingSight = nullptr;
UnitSightSeam* spPreviousUnitSight = nullptr;
PlayerSelections* spPreviousSelections = nullptr;

// Puts ours in the slot, keeping what it held, or gives the slot back what it held.
template <class Seam> void Swap(int install, Seam*& pSlot, Seam* pOurs, Seam*& pPrevious) {
    if (install && pSlot != pOurs) {
        pPrevious = pSlot;
        pSlot = pOurs;
    } else if (!install && pSlot == pOurs) {
        pSlot = pPrevious;
    }
}

void SwapAll(int install) {
    Swap<PlayerServices>(install, gPlayerServices, &sPlayerServices, spPreviousPlayerServices);
    Swap<SplitPairServices>(install, gSplitPairServices, &sSplitPairServices, spPreviousSplitPairServices);
    Swap<SpawnerServices>(install, gSpawnerServices, &sSpawnerServices, spPreviousSpawnerServices);
    Swap<CrypServices>(install, gCrypServices, &sCrypServices, spPreviousCrypServices);
    Swap<SerpentServices>(install, gSerpentServices, &sSerpentServices, spPreviousSerpentServices);
    Swap<PlayerUnitSeam>(install, gUnitSeams.m_pPlayers, &sPlayerUnits, spPreviousPlayerUnits);
    Swap<PlayerSeam>(install, gWorldSeams.m_pPlayers, &sWorldPlayers, spPreviousWorldPlayers);
    Swap<MovePlayerSeam>(install, gMoveSeams.m_pPlayers, &sMovePlayers, spPreviousMovePlayers);
    Swap<MoveObjectSeam>(install, gMoveSeams.m_pObjects, &sMoveObjects, spPreviousMoveObjects);
    Swap<BuildingSightSeam>(install, gBuildingSeams.m_pSight, &sBuildingSight, spPreviousBuildingSight);
    Swap<UnitSightSeam>(install, gUnitSeams.m_pSight, &sUnitSight, spPreviousUnitSight);
    // The fights and releases reach the players' replicated selections, the selection manager's.
    PlayerSelections* pSelections = &gSelectionManager.GetPlayerSelections();
    Swap<PlayerSelections>(install, gCombatSeams.m_pSelections, pSelections, spPreviousSelections);
    SetMagicObjectLookup(install ? LiveMagicObject : nullptr);
}

} // namespace simulation_services_internal

void InstallSimulationServices() {
    simulation_services_internal::SwapAll(1);
}

void RemoveSimulationServices() {
    simulation_services_internal::SwapAll(0);
}
