// The game commands' answers about buildings, units, players and signals, and their installation
// (the managers' answers and the replicated selections' are in CommandSeams_Managers.cpp).
#include "net/CommandSeams.h"

#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Fixed.h"
#include "net/NetCommandExecute.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "units/PlayerSelections.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"

#include <cstdint>

namespace command_seams_internal {

// The keep, cryp, docking, gear and object answers (CommandSeams_Managers.cpp).
void FillManagerCommandServices(NetCommandServices& services);
// The buildings and players as the replicated selections see them.
SelectionSeam& GetCommandSelectionSeam();

Building* LiveBuilding(uint32_t handle) {
    Building* p = gBuildingManager.IsInitialised() ? gBuildingManager.GetBuildingByHandle(handle, 0) : nullptr;
    return p && !p->IsFree() ? p : nullptr;
}

Building* StandingBuilding(uint32_t handle) {
    Building* p = LiveBuilding(handle);
    return p && !p->IsDestroyed() ? p : nullptr;
}

namespace {

// What building commands read and do, from the building manager.
class SimulationCommandBuildings : public CommandBuildingSeam {
public:
    int GetBuildingOwner(uint32_t building) override {
        const Building* p = StandingBuilding(building);
        return p ? p->GetOwner() : -1;
    }
    int GetBuildingPosition(uint32_t building, float* pX, float* pY) override {
        const Building* p = LiveBuilding(building);
        if (!p) return 0;
        *pX = p->m_Position.x;
        *pY = p->m_Position.y;
        return 1;
    }
    int GetBuilding(uint32_t building, CommandBuildingFacts* pOut) override {
        const Building* p = LiveBuilding(building);
        if (!p) return 0;
        pOut->m_Type = p->GetType();
        pOut->m_Owner = p->GetOwner();
        pOut->m_Complete = p->IsComplete();
        pOut->m_Destroyed = p->IsDestroyed();
        pOut->m_Burning = p->m_FireAmount > 0.0f;
        pOut->m_Damaged = p->m_HitPoints < IntToFixed(p->GetMaxHitPoints());
        pOut->m_Watchtower = p->IsWatchtower();
        pOut->m_PeasantHut = p->IsPeasantHut();
        pOut->m_Stable = p->IsStable();
        pOut->m_Occupant = p->m_Occupant;
        pOut->m_TypeHitPoints = p->GetMaxHitPoints();
        pOut->m_X = p->m_Position.x;
        pOut->m_Y = p->m_Position.y;
        pOut->m_EquipsUnit = p->IsEquippingUnit();
        pOut->m_TypeEnabled = gBuildingManager.IsTypeAllowed(p->GetType());
        const int32_t horses = p->GetStabledHorseCount(); // -1: not a complete stable
        pOut->m_HeldUnits = horses > 0 ? horses : 0;
        pOut->m_Full = p->IsStable() && p->IsStableFull();
        if (const Data_Buildings* pRow = p->GetTypeRecord()) {
            pOut->m_KindValue = pRow->m_Clan;
            pOut->m_EnteringUnitType = pRow->m_EnteringUnitType;
            pOut->m_TypeRiceCost = pRow->m_RiceCost;
            pOut->m_TypeWaterCost = pRow->m_WaterCost;
        }
        return 1;
    }
    // The Ctrl and Alt bits ride as the rally target and its kind into the orders of the units
    // that leave for the point.
    void SetRallyPoint(uint32_t building, float x, float y, int ctrl, int alt) override {
        if (Building* p = StandingBuilding(building)) p->SetRallyPoint(x, y, ctrl, alt);
    }
    void RefreshImage(uint32_t building) override {
        if (const Building* p = LiveBuilding(building)) gpCommandPresentation->RefreshBuildingImage(*p);
    }
    int GetBonePositionXY(uint32_t building, int32_t bone, float* pX, float* pY) override {
        const Building* p = StandingBuilding(building);
        return p && p->GetBonePositionXY(bone, *pX, *pY);
    }
    void ApplyDamage(uint32_t building, int32_t amount) override {
        if (Building* p = StandingBuilding(building)) p->ChangeHitPoints(amount);
    }
    void CancelTraining(uint32_t building) override {
        if (Building* p = StandingBuilding(building)) p->CancelWork();
    }
    void CancelResearch(uint32_t building) override {
        if (Building* p = StandingBuilding(building)) p->CancelResearch();
    }
    // A hut's first flag is its peasant production switch.
    void FlipPeasantProduction(uint32_t building) override {
        if (Building* p = StandingBuilding(building)) p->m_HutFlags[0] = !p->m_HutFlags[0];
    }
    void KeepOneHutOn(int player, int32_t buildingType) override {
        if (!gBuildingManager.IsInitialised() || gBuildingManager.FindHutWithFirstFlag(player, buildingType)) return;
        for (Building* p = gBuildingManager.GetFirstBuildingOfType(player, buildingType); p; p = p->m_pNextOfType)
            if (!p->IsDestroyed()) {
                p->m_HutFlags[0] = 1;
                return;
            }
    }
    void StartTransformation(uint32_t building) override {
        if (Building* p = StandingBuilding(building)) p->StartTransform();
    }
    void CancelTransformation(uint32_t building) override {
        if (Building* p = StandingBuilding(building)) p->CancelTransform();
    }
    int AcceptsUnit(uint32_t building, Unit* pUnit) override {
        const Building* p = StandingBuilding(building);
        return p && pUnit && p->CanUnitTypeEnter(pUnit->m_Type);
    }
    int32_t GetTrainingResult(uint32_t building, int32_t unitType) override {
        const Building* p = StandingBuilding(building);
        return p ? p->GetTrainingResult(unitType) : -1;
    }
    void UseTowerPower(uint32_t building) override {
        if (Building* p = StandingBuilding(building)) p->UsePower();
    }
    void UseAreaAbility(uint32_t building) override {
        if (Building* p = StandingBuilding(building)) p->StartStrike();
    }
};

// The executors' moves, attacks and attack checks are the units' own orders.
class SimulationCommandMoves : public UnitCommandMoves {
public:
    void AttackPoint(CommandIssue issue, Unit* pUnit, float x, float y, int commandValue) override {
        switch (issue) {
        case CommandIssue::Queue:
            pUnit->QueueAttackPoint(x, y, 1, commandValue, kOrderModeNormal, 0);
            break;
        case CommandIssue::Pending:
            pUnit->DeferAttackPoint(x, y, 1, commandValue, kOrderModeNormal, 0);
            break;
        case CommandIssue::Order:
            pUnit->OrderAttackPoint(x, y, 1, commandValue, kOrderModeNormal, 0);
            break;
        }
    }
    void Attack(CommandIssue issue, Unit* pUnit, int32_t kind, uint32_t target,
                int commandValue) override {
        WorldObject* pTarget = GetObjectByKindAndHandle(kind, target);
        if (!pTarget) return;
        switch (issue) {
        case CommandIssue::Queue:
            pUnit->QueueAttack(pTarget, 1, commandValue, kOrderModeNormal, 0);
            break;
        case CommandIssue::Pending:
            pUnit->DeferAttack(pTarget, 1, commandValue, kOrderModeNormal, 0);
            break;
        case CommandIssue::Order:
            pUnit->OrderAttack(pTarget, 1, commandValue, kOrderModeNormal, 0);
            break;
        }
    }
    int CanAttackTarget(Unit* pUnit, int32_t kind, uint32_t target) override {
        return pUnit->CanDamage(kind, target);
    }
    int CanFreeCaptives(Unit* pUnit) override { return pUnit->CanFreeCaptives(); }
    // A unit's attached units are its followers; its type's limit is its follower capacity.
    int32_t GetAttachedCount(Unit* pUnit) override { return int32_t(pUnit->m_Followers.GetCount()); }
    int32_t GetAttachedLimit(Unit* pUnit) override { return pUnit->GetFollowerCapacity(); }
    void TransferFollower(Unit* pFrom, Unit* pTo) override { pFrom->TransferFollower(pTo); }
};

// What the command writers read of a unit: its type's category value (a follower is handed
// only to a unit of category 1 or 5).
class SimulationCommandUnits : public CommandUnitSeam {
public:
    int GetUnitTypeCategory(WorldObject* p) override {
        if (!p || p->GetKind() != kObjectKindUnit) return 0;
        const Data_Units* pRow = static_cast<Unit*>(p)->GetTypeRecord();
        return pRow ? pRow->m_AICategory : 0;
    }
};

// What the executors ask of the players, from the player manager and the game set-up.
class SimulationCommandPlayers : public CommandPlayerSeam {
public:
    int PlayerExists(int player) override { return gPlayerManager.GetPlayer(player) != nullptr; }
    int AreAllied(int a, int b) override { return a == b || gPlayerManager.AreAllies(a, b); }
    int IsDefeated(int player) override {
        const Player* p = gPlayerManager.GetPlayer(player);
        return p && p->IsDead();
    }
    int IsActive(int player) override { return gPlayerManager.IsPlayerActive(player); }
    int GetSlotState(int player) override {
        return player >= 0 && player < kGameSetupSlotCount ? int(gGameSetup.m_Slots[player].m_State)
                                                           : CommandPlayerSeam::GetSlotState(player);
    }
    int GetClan(int player) override {
        const Player* p = gPlayerManager.GetPlayer(player);
        return p ? p->GetClan() : -1;
    }
    // Refunds: not counted as collected.
    void AddRice(int player, int32_t amount) override {
        Player* p = gPlayerManager.GetPlayer(player);
        if (p && amount > 0) p->AddRice(uint32_t(amount), 0);
    }
    void AddWater(int player, int32_t amount) override {
        Player* p = gPlayerManager.GetPlayer(player);
        if (p && amount > 0) p->AddWater(uint32_t(amount), 0);
    }
    int CanAffordBuilding(int player, int32_t buildingType) override {
        return gPlayerManager.CanAffordBuilding(player, buildingType);
    }
    void ResearchTechnique(int player, int32_t technique, uint32_t building) override {
        if (Player* p = gPlayerManager.GetPlayer(player)) p->StartTechnique(technique, building);
    }
    int OwnsCompletedBuilding(int player, int32_t buildingType) override {
        const CompletedListEntry* pEntry =
            gBuildingManager.IsInitialised() ? gBuildingManager.GetCompletedListEntry(player, buildingType)
                                             : nullptr;
        return pEntry && pEntry->m_Count > 0;
    }
    // The set-up's rice regrowth option: peasants water fields only while it is on.
    int IsRiceWateringOn() override { return gGameSetup.m_RiceRegrowth != 0; }
    int IsExpansionGame() override { return gGameSetup.m_bExpansion != 0; }
};

// A signal tells the allied computer players; the marker only shows, for the local player.
class SimulationCommandSignals : public CommandSignalSeam {
public:
    void TellComputerPlayer(int player, int fight, float x, float y, float) override {
        gAIManager.OnAllySignal(player, fight, x, y);
    }
    int GetLocalPlayer() override { return gPlayerManager.GetLocalPlayerId(); }
    void PlaceMarker(int fight, float x, float y, float z) override {
        gpCommandPresentation->PlaceSignalMarker(fight, x, y, z);
    }
};

SimulationCommandBuildings sBuildings;
SimulationCommandMoves sMoves;
SimulationCommandUnits sUnits;
SimulationCommandPlayers sPlayers;
SimulationCommandSignals sSignals;
CommandPresentation sNoPresentation;

} // namespace
} // namespace command_seams_internal

using namespace command_seams_internal;

CommandPresentation* gpCommandPresentation = &sNoPresentation;

// The selections InstallGameCommands gave the command seam to; null while none are installed.
static PlayerSelections* s_pInstalledSelections = nullptr;

void SetCommandPresentation(CommandPresentation* pPresentation) {
    gpCommandPresentation = pPresentation ? pPresentation : &sNoPresentation;
}

// The players' replicated selections are the selection manager's: the executors change them and
// the pathing groups are formed from them, so the selection manager is built first.
void InstallGameCommands() {
    PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
    s_pInstalledSelections = &selections;
    selections.SetSeam(&GetCommandSelectionSeam());
    NetCommandServices services;
    services.m_pSelections = &selections;
    services.m_pBuildings = &sBuildings;
    services.m_pPlayers = &sPlayers;
    services.m_pMoves = &sMoves;
    services.m_pSignals = &sSignals;
    FillManagerCommandServices(services);
    InstallNetCommandExecutors(gNetCommands, services);
    gNetCommands.SetUnitSeam(&sUnits);
}

// The executors and the seams go with the command buffer: nothing keeps pointers into the
// selections and managers torn down after it.
void RemoveGameCommands() {
    if (!s_pInstalledSelections) return;
    RemoveNetCommandExecutors(gNetCommands);
    if (&gNetCommands.GetUnitSeam() == &sUnits) gNetCommands.SetUnitSeam(nullptr);
    if (&s_pInstalledSelections->GetSeam() == &GetCommandSelectionSeam())
        s_pInstalledSelections->SetSeam(nullptr);
    s_pInstalledSelections = nullptr;
}
