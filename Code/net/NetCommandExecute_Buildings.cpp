// The executors that act on buildings, the keep, battle gear, docking and the players: placing,
// destroying, research, training and research cancels, towers, peasant huts, keep productions,
// special units, area abilities, transformations, gear, followers and the minimap signals. A
// building acts only for its owner; a handle that no longer resolves does nothing.
#include "net/NetCommandExecuteInternal.h"

#include "database/BuildingTypes.h"
#include "database/Data_Combat.h"
#include "database/UnitTypes.h"

namespace netexecute_buildings {

using namespace netexecute_internal;

// 5: destroy one's own building; with the refund flag only while it is still being built, and
// then its owner gets back the type's rice and water.
int DestroyBuilding(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 2);
    const uint32_t refund = ReadU32(p + 4);
    CommandBuildingFacts b;
    if (!GetOwnBuilding(building, sender, &b)) return 1;
    if (refund) {
        if (b.m_Complete) return 1;
        Players().AddRice(b.m_Owner, b.m_TypeRiceCost);
        Players().AddWater(b.m_Owner, b.m_TypeWaterCost);
    }
    // The type's full hit points in 16.16, kept within the word.
    const int64_t points = int64_t(b.m_TypeHitPoints < 0 ? 0 : b.m_TypeHitPoints) << 16;
    Buildings().ApplyDamage(building, points > INT32_MAX ? INT32_MIN + 1 : -int32_t(points));
    return 1;
}

// 6: the sender's selected peasants get one build order for a new building.
int PlaceBuilding(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const int32_t type = int32_t(ReadU16(p + 2));
    const Modifiers m(ReadU16(p + 40));
    if (!Players().CanAffordBuilding(sender, type)) return 1;
    UnitOrder order = MakeOrder(UnitOrders_PlaceBuilding, 0);
    order.m_Commanded = m.m_Ctrl;
    order.m_CommandValue = m.m_Alt;
    order.m_Params[0] = type;
    order.m_Params[3] = int32_t(kNoHandle);
    order.m_Params[4] = int32_t(kNoHandle);
    for (uint32_t i = 0; i < 9; ++i) order.SetParamFloat(5 + i, ReadF32(p + 4 + 4 * i));
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (pUnit->m_Player == sender && pUnit->IsPeasant() && !pUnit->IsDeadOrDying())
            GiveOrder(pUnit, order, m.m_Queued);
    });
    return 1;
}

// 16: research at one's own building; a sender without a player record fails.
int ResearchTechnique(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 0;
    const uint32_t building = ReadU16(p + 4);
    CommandBuildingFacts b;
    if (GetOwnBuilding(building, sender, &b))
        Players().ResearchTechnique(sender, int32_t(ReadU16(p + 2)), building);
    return 1;
}

// 17: switches a unit's battle gear on or off, or clears the request when it cannot be.
int ToggleGear(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    Unit* pUnit = GetUnitByHandle(ReadU16(p + 2), 0);
    if (!pUnit || !IsEligible(pUnit, sender)) return 1;
    CommandGearSeam& gear = *s_Services.m_pGear;
    if (gear.CanToggle(pUnit))
        gear.Toggle(pUnit);
    else
        gear.SetRequest(pUnit, 0);
    return 1;
}

int CancelTraining(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 4);
    CommandBuildingFacts b;
    if (GetOwnBuilding(building, sender, &b) && !b.m_Destroyed)
        Buildings().CancelTraining(building);
    return 1;
}

int CancelResearch(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 4);
    CommandBuildingFacts b;
    if (GetOwnBuilding(building, sender, &b) && !b.m_Destroyed)
        Buildings().CancelResearch(building);
    return 1;
}

// 24: the watchtower's occupant leaves it.
int EvacuateTower(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 2);
    CommandBuildingFacts b;
    if (!GetOwnBuilding(building, sender, &b) || !b.m_Watchtower) return 1;
    Unit* pOccupant = GetUnitByHandle(b.m_Occupant, 0);
    if (!pOccupant) return 1;
    UnitOrder order = MakeOrder(UnitOrders_LeaveWatchtower, kOrderModeNormal);
    order.m_Params[0] = int32_t(building);
    pOccupant->SetOrder(&order);
    return 1;
}

// 25: a complete peasant hut switches its peasant production; one hut of the owner's stays on.
int TogglePeasantHut(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 2);
    CommandBuildingFacts b;
    if (!GetOwnBuilding(building, sender, &b) || !b.m_PeasantHut || !b.m_Complete ||
        b.m_Destroyed)
        return 1;
    Buildings().FlipPeasantProduction(building);
    Buildings().KeepOneHutOn(b.m_Owner, b.m_Type);
    return 1;
}

// 26: a keep production of one of the sender's hero slots at its own building.
int KeepProduction(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const int32_t type = int32_t(ReadU16(p + 2));
    const uint32_t building = ReadU16(p + 4);
    CommandBuildingFacts b;
    if (GetOwnBuilding(building, sender, &b) && s_Services.m_pKeep->IsHeroSlot(sender, type))
        s_Services.m_pKeep->StartProduction(sender, type, building);
    return 1;
}

int SpecialUnitRequest(const uint8_t* p, int sender) {
    if (IsKnownSender(sender)) s_Services.m_pCryps->RequestUnit(sender, int32_t(ReadU16(p + 2)));
    return 1;
}

int UpgradeKeep(const uint8_t*, int sender) {
    if (IsKnownSender(sender)) s_Services.m_pKeep->UpgradeKeep(sender);
    return 1;
}

// 30: the docking action of a docking building toward the record's point, or the area ability
// of types 53 and 151.
int BuildingAbility(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 2);
    CommandBuildingFacts b;
    if (!GetOwnBuilding(building, sender, &b)) return 1;
    if (b.m_Type == kBuildingTypeDock) {
        const float x = ReadF32(p + 6), y = ReadF32(p + 10);
        if (FloatsFinite(x, y) && s_Services.m_pDocking->AcceptsBuilding(building))
            s_Services.m_pDocking->DockingAction(building, x, y, 0.0f);
    } else if (b.m_Type == kBuildingTypeStrikeTower || b.m_Type == 151) {
        Buildings().UseAreaAbility(building);
    }
    return 1;
}

// 31: the docking action toward a point the sender sees.
int DockingTarget(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 2);
    const float x = ReadF32(p + 4), y = ReadF32(p + 8);
    CommandBuildingFacts b;
    if (!GetOwnBuilding(building, sender, &b) || b.m_Type != kBuildingTypeDock) return 1;
    CommandDockingSeam& docking = *s_Services.m_pDocking;
    if (docking.AcceptsBuilding(building) && docking.IsPointVisible(sender, x, y))
        docking.DockingAction(building, x, y, 0.0f);
    return 1;
}

// 32: a complete watchtower's tower power (kind value 2 uses command 30 instead).
int TowerAbility(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 2);
    CommandBuildingFacts b;
    if (GetOwnBuilding(building, sender, &b) && b.m_Watchtower && b.m_Complete &&
        !b.m_Destroyed && b.m_KindValue != 2)
        Buildings().UseTowerPower(building);
    return 1;
}

// 34: the docking request on the sender's own selected building.
int DockingRequest(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = OwnSelectedBuilding(sender);
    CommandBuildingFacts b;
    if (building != kNoHandle && Buildings().GetBuilding(building, &b) && !b.m_Destroyed)
        s_Services.m_pDocking->DockingRequest(building, ReadU16(p + 2));
    return 1;
}

// 35: the sender's unit uses its battle gear on a unit, a world object, a building or a point.
int UseGear(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    Unit* pUnit = GetUnitByHandle(ReadU16(p + 2), 0);
    if (!pUnit || pUnit->m_Player != sender || pUnit->IsDeadOrDying()) return 1;
    CommandGearSeam& gear = *s_Services.m_pGear;
    if (!gear.HasGear(pUnit)) return 1;
    switch (ReadU32(p + 4)) {
    case 0:
        if (Unit* pTarget = GetUnitByHandle(ReadU16(p + 8), 0)) gear.UseOnUnit(pUnit, pTarget);
        break;
    case 1: {
        CommandObjectFacts o;
        const uint32_t object = ReadU16(p + 10);
        if (s_Services.m_pObjects->GetObject(2, object, &o)) gear.UseOnObject(pUnit, object);
        break;
    }
    case 2: {
        CommandBuildingFacts b;
        const uint32_t building = ReadU16(p + 12);
        if (Buildings().GetBuilding(building, &b)) gear.UseOnBuilding(pUnit, building);
        break;
    }
    default:
        gear.UseAtPosition(pUnit, ReadF32(p + 14), ReadF32(p + 18));
        break;
    }
    return 1;
}

// 36: the first selected unit of type 142 of the sender's with attached units hands one over.
int TransferFollower(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    Unit* pTarget = GetUnitByHandle(ReadU16(p + 2), 0);
    if (!pTarget || pTarget->IsDeadOrDying()) return 1;
    const Data_Units* pRow = pTarget->GetTypeRecord();
    if (!pRow || (pRow->m_AICategory != 1 && pRow->m_AICategory != 5)) return 1;
    if (Moves().GetAttachedCount(pTarget) >= Moves().GetAttachedLimit(pTarget)) return 1;
    int done = 0;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (done || pUnit->m_Player != sender || pUnit->m_Type != kUnitTypeFollowerGiver ||
            Moves().GetAttachedCount(pUnit) <= 0)
            return;
        Moves().TransferFollower(pUnit, pTarget);
        done = 1;
    });
    return 1;
}

// 46 and 47: a look-here or fight-here signal to the sender's allies.
int Signal(const uint8_t* p, int sender, int fight) {
    if (!IsKnownSender(sender)) return 1;
    CommandPlayerSeam& players = Players();
    const int slotState = players.GetSlotState(sender);
    if (!fight && (players.IsDefeated(sender) || slotState == 5 || slotState == 6)) return 1;
    if (fight && players.IsDefeated(sender) && slotState != 6) return 1;
    const float x = ReadF32(p + 2), y = ReadF32(p + 6);
    CommandSignalSeam& signals = *s_Services.m_pSignals;
    for (int player = 0; player <= 8; ++player) {
        if (player == sender || !players.PlayerExists(player) || !players.IsActive(player) ||
            !players.AreAllied(player, sender) || players.IsDefeated(player))
            continue;
        signals.TellComputerPlayer(player, fight, x, y, 0.0f);
    }
    const int local = signals.GetLocalPlayer();
    if (local >= 0 && (local == sender || players.AreAllied(local, sender)))
        signals.PlaceMarker(fight, x, y, 0.0f);
    return 1;
}

int LookHere(const uint8_t* p, int sender) {
    return Signal(p, sender, 0);
}

int FightHere(const uint8_t* p, int sender) {
    return Signal(p, sender, 1);
}

// 49 and 50: expansion games turn one's own building into its follow-up type.
int StartTransformation(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender) || !Players().IsExpansionGame()) return 1;
    const uint32_t building = ReadU16(p + 2);
    CommandBuildingFacts b;
    if (GetOwnBuilding(building, sender, &b)) Buildings().StartTransformation(building);
    return 1;
}

int CancelTransformation(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender) || !Players().IsExpansionGame()) return 1;
    const uint32_t building = ReadU16(p + 2);
    CommandBuildingFacts b;
    if (GetOwnBuilding(building, sender, &b)) Buildings().CancelTransformation(building);
    return 1;
}

} // namespace netexecute_buildings

void netexecute_internal::InstallBuildingExecutors(NetCommands& commands) {
    using namespace netexecute_buildings;
    commands.SetExecutor(5, DestroyBuilding);
    commands.SetExecutor(6, PlaceBuilding);
    commands.SetExecutor(16, ResearchTechnique);
    commands.SetExecutor(17, ToggleGear);
    commands.SetExecutor(19, CancelTraining);
    commands.SetExecutor(20, CancelResearch);
    commands.SetExecutor(24, EvacuateTower);
    commands.SetExecutor(25, TogglePeasantHut);
    commands.SetExecutor(26, KeepProduction);
    commands.SetExecutor(27, SpecialUnitRequest);
    commands.SetExecutor(28, UpgradeKeep);
    commands.SetExecutor(30, BuildingAbility);
    commands.SetExecutor(31, DockingTarget);
    commands.SetExecutor(32, TowerAbility);
    commands.SetExecutor(34, DockingRequest);
    commands.SetExecutor(35, UseGear);
    commands.SetExecutor(36, TransferFollower);
    commands.SetExecutor(46, LookHere);
    commands.SetExecutor(47, FightHere);
    commands.SetExecutor(49, StartTransformation);
    commands.SetExecutor(50, CancelTransformation);
}
