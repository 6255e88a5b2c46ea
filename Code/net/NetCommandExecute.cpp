/*
 * Carries out received commands on the sender's selection, one executor function per command
 * number. InstallNetCommandExecutors stores the services, fills the gaps with defaults and
 * registers the functions, so it must run before commands are executed. An executor reads its
 * fields from the command's bytes, checks the sender, and then changes the selection or gives
 * orders to the selected units. Orders for moving and attacking go through the moves service,
 * whose default, UnitCommandMoves, passes them to the units and the pathing groups.
 */
#include "net/NetCommandExecute.h"

#include "net/NetCommandExecuteInternal.h"
#include "database/UnitTypes.h"
#include "world/PathingGroup.h"
#include "world/WorldSeams.h"

namespace netexecute_internal {

NetCommandServices s_Services;

} // namespace netexecute_internal

namespace netexecute_selection {

using namespace netexecute_internal;

// These take the place of services the installer was given as null, so executors can call a
// service without testing it first.
CommandPlayerSeam s_NoPlayers;
CommandBuildingSeam s_NoBuildings;
UnitCommandMoves s_UnitMoves;
CommandObjectSeam s_NoObjects;
CommandGearSeam s_NoGear;
CommandDockingSeam s_NoDocking;
CommandKeepSeam s_NoKeep;
CommandCrypSeam s_NoCryps;
CommandSignalSeam s_NoSignals;

// Group numbers are signed 16-bit values: the bytes FF FF read as -1, not 65535.
int ReadGroup(const uint8_t* p) {
    return int(int16_t(uint16_t(ReadU16(p))));
}

// Returns 1 for an unknown sender or a unit that is gone as well; the command then simply changes
// nothing.
int SelectUnit(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    if (Unit* pUnit = GetUnitByHandle(ReadU16(p + 2), 0))
        Selections().AddToPlayerSelection(sender, pUnit);
    return 1;
}

int DeselectUnit(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    if (Unit* pUnit = GetUnitByHandle(ReadU16(p + 2), 0))
        Selections().RemoveFromPlayerSelection(sender, pUnit);
    return 1;
}

int ClearUnitSelection(const uint8_t*, int sender) {
    if (IsKnownSender(sender)) Selections().ClearPlayerSelection(sender);
    return 1;
}

int SelectBuilding(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t building = ReadU16(p + 2);
    // A building gone by now leaves the sender's earlier selection as it was.
    if (!Selections().GetSeam().IsBuildingLive(building)) return 1;
    Selections().SetPlayerSelectedBuilding(sender, building);
    Selections().GetSeam().HighlightRallyBuilding(building);
    return 1;
}

int DeselectBuilding(const uint8_t*, int sender) {
    if (IsKnownSender(sender)) Selections().ClearPlayerSelectedBuilding(sender);
    return 1;
}

int Dismount(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    // The queue flag sits in the command's first word here, while Move and AttackPosition take
    // theirs from the modifiers at offset 2.
    const int queued = (ReadU16(p) & kNetCommandVariantFlag) != 0;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (pUnit->IsDeadOrDying() || pUnit->m_Player != sender) return;
        // Besides riders, a peasant with a claimed horse can carry out this order; other units on
        // foot are passed over.
        if (!pUnit->GetMount() && !(pUnit->IsPeasant() && pUnit->GetClaimedHorse())) return;
        const UnitOrder order = MakeOrder(UnitOrders_Dismount, pUnit->GetOrderMode());
        if (queued)
            pUnit->QueueOrder(&order);
        else
            pUnit->SetOrder(&order);
    });
    return 1;
}

int GuardTarget(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t target = ReadU16(p + 4), kind = ReadU16(p + 6);
    // A target gone meanwhile is guarded at (0, 0), as on every machine.
    float x = 0.0f, y = 0.0f;
    // Kind 0 means a unit, any other kind a building. The position is looked up once, before the
    // loop, so all the selected units get the same point.
    if (kind == 0) {
        if (Unit* pTarget = GetUnitByHandle(target, 0)) {
            x = pTarget->m_Position.x;
            y = pTarget->m_Position.y;
        }
    } else if (!Buildings().GetBuildingPosition(target, &x, &y)) {
        // Clears whatever the failed lookup may have left in x and y.
        x = y = 0.0f;
    }
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        UnitOrder order = MakeOrder(UnitOrders_Guard, kOrderModeGuard);
        order.SetParamFloat(0, x);
        order.SetParamFloat(1, y);
        // The order's parameters are x, y, kind and target, in that order; GuardPosition fills the
        // same four.
        order.m_Params[2] = int32_t(kind);
        order.m_Params[3] = int32_t(target);
        pUnit->SetOrder(&order);
        pUnit->m_GuardTarget = target;
        pUnit->m_GuardKind = int32_t(kind);
        // The unit guards a target now, so a point left by an earlier GuardPosition no longer
        // counts.
        pUnit->m_GuardPointValid = 0;
        pUnit->m_Hold = 0;
    });
    return 1;
}

int GuardPosition(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const float x = ReadF32(p + 4), y = ReadF32(p + 8);
    ForEachSelected(sender, [&](Unit* pUnit) {
        // Units with a pending order are skipped here, unlike in GuardTarget.
        if (!IsEligible(pUnit, sender) || pUnit->m_PendingOrderActive) return;
        UnitOrder order = MakeOrder(UnitOrders_Guard, kOrderModeGuard);
        order.SetParamFloat(0, x);
        order.SetParamFloat(1, y);
        // Kind -1 with no handle marks a guard order without a target, which keeps it apart from
        // kind 0, a unit.
        order.m_Params[2] = -1;
        order.m_Params[3] = int32_t(kNoHandle);
        pUnit->SetOrder(&order);
        pUnit->m_GuardTarget = kNoHandle;
        pUnit->m_GuardKind = -1;
        pUnit->m_GuardPointValid = 1;
        pUnit->m_GuardPoint = K_Vector3(x, y, 0.0f);
        pUnit->m_Hold = 0;
    });
    return 1;
}

int Hold(const uint8_t*, int sender) {
    if (!IsKnownSender(sender)) return 1;
    ForEachSelected(sender, [&](Unit* pUnit) {
        // Units engaged with a target or in an order that cannot be interrupted keep what they are
        // doing.
        if (!IsEligible(pUnit, sender) || pUnit->m_EngagedTarget != kNoHandle ||
            pUnit->IsInUninterruptibleOrder())
            return;
        pUnit->ClearOrders();
        UnitOrder* pOrder = pUnit->GetCurrentOrder();
        // An order can remain after the clearing. If it is the finishing of a swing, the mode goes
        // to the last order in the queue instead, so the swing keeps its own mode.
        if (pOrder && pOrder->m_Type == UnitOrders_FinishSwing)
            pOrder = pUnit->GetOrderByIndex(pUnit->GetOrderCount() - 1);
        if (pOrder) pOrder->m_Mode = kOrderModeStandGuard;
        pUnit->m_Hold = 0;
    });
    return 1;
}

int Stop(const uint8_t*, int sender) {
    if (!IsKnownSender(sender)) return 1;
    ForEachSelected(sender, [&](Unit* pUnit) {
        // Unlike Hold, this also reaches units engaged with a target.
        if (!IsEligible(pUnit, sender) || pUnit->IsInUninterruptibleOrder()) return;
        pUnit->ClearOrders();
        pUnit->m_StandGround = 1;
        pUnit->m_Hold = 0;
    });
    return 1;
}

int DefineGroup(const uint8_t* p, int sender) {
    if (IsKnownSender(sender)) Selections().ApplyAssignGroup(sender, ReadGroup(p + 2));
    return 1;
}

int AddToGroup(const uint8_t* p, int sender) {
    if (IsKnownSender(sender)) Selections().ApplyAddToGroup(sender, ReadGroup(p + 2));
    return 1;
}

int SelectGroup(const uint8_t* p, int sender) {
    if (IsKnownSender(sender)) Selections().ApplySelectGroup(sender, ReadGroup(p + 2));
    return 1;
}

int Move(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t modifiers = ReadU16(p + 2);
    const int queued = (modifiers & kQueueMask) != 0;
    const int ctrl = (modifiers & kCtrlMask) != 0, alt = (modifiers & kAltMask) != 0;
    const float x = ReadF32(p + 4), y = ReadF32(p + 8);
    const uint32_t building = OwnSelectedBuilding(sender);
    // A selected building of the sender's own takes the command as its rally point, and no unit
    // moves.
    if (building != kNoHandle) {
        Buildings().SetRallyPoint(building, x, y, ctrl, alt);
        return 1;
    }
    // The groups are formed once for the whole command, before the units get their separate move
    // orders.
    Moves().CreatePathingGroupForMove(sender, queued, x, y);
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (IsEligible(pUnit, sender))
            Moves().Move(IssueFor(pUnit, queued), pUnit, x, y, ctrl, alt);
    });
    return 1;
}

int AttackPosition(const uint8_t* p, int sender) {
    if (!IsKnownSender(sender)) return 1;
    const uint32_t modifiers = ReadU16(p + 2);
    const int queued = (modifiers & kQueueMask) != 0, alt = (modifiers & kAltMask) != 0;
    const float x = ReadF32(p + 4), y = ReadF32(p + 8);
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (!IsEligible(pUnit, sender)) return;
        // Worked out for each unit, since the same command may be queued, deferred or given at
        // once depending on the unit.
        const CommandIssue issue = IssueFor(pUnit, queued);
        // A unit without a close-combat weapon walks there instead, forced.
        if (Moves().GetMeleeWeapon(pUnit) == -1)
            Moves().Move(issue, pUnit, x, y, 1, alt);
        else
            Moves().AttackPoint(issue, pUnit, x, y, alt);
    });
    return 1;
}

// 45: the selected units stop where they are, passive (the design's order-5 command).
int StopOrder(const uint8_t*, int sender) {
    if (!IsKnownSender(sender)) return 1;
    ForEachSelected(sender, [&](Unit* pUnit) {
        if (pUnit->m_Player != sender || pUnit->IsDeadOrDying()) return;
        // A unit that has a target but is not yet engaged with it is left alone; one without a
        // target, or already engaged, is stopped.
        if (pUnit->m_EngagedTarget != kNoHandle && !pUnit->m_Engaged) return;
        const UnitOrder order = MakeOrder(UnitOrders_Stop, kOrderModePassive);
        pUnit->SetOrder(&order);
        pUnit->m_Hold = 0;
    });
    return 1;
}

} // namespace netexecute_selection

void InstallNetCommandExecutors(NetCommands& commands, const NetCommandServices& services) {
    using namespace netexecute_internal;
    using namespace netexecute_selection;
    // Without selections nothing is installed, and the services and executors set before stay in
    // place.
    if (!services.m_pSelections) return;
    // Only the pointers are copied, so the service objects must outlive the executors' use.
    s_Services = services;
    if (!s_Services.m_pPlayers) s_Services.m_pPlayers = &s_NoPlayers;
    if (!s_Services.m_pBuildings) s_Services.m_pBuildings = &s_NoBuildings;
    if (!s_Services.m_pMoves) s_Services.m_pMoves = &s_UnitMoves;
    if (!s_Services.m_pObjects) s_Services.m_pObjects = &s_NoObjects;
    if (!s_Services.m_pGear) s_Services.m_pGear = &s_NoGear;
    if (!s_Services.m_pDocking) s_Services.m_pDocking = &s_NoDocking;
    if (!s_Services.m_pKeep) s_Services.m_pKeep = &s_NoKeep;
    if (!s_Services.m_pCryps) s_Services.m_pCryps = &s_NoCryps;
    if (!s_Services.m_pSignals) s_Services.m_pSignals = &s_NoSignals;
    // The numbers are the command numbers in the packets, so peers must agree on them; changing
    // one here alone would make the machines run different commands.
    commands.SetExecutor(0, SelectUnit);
    commands.SetExecutor(1, DeselectUnit);
    commands.SetExecutor(2, ClearUnitSelection);
    commands.SetExecutor(3, SelectBuilding);
    commands.SetExecutor(4, DeselectBuilding);
    commands.SetExecutor(9, Dismount);
    commands.SetExecutor(11, GuardTarget);
    commands.SetExecutor(12, GuardPosition);
    commands.SetExecutor(13, Hold);
    commands.SetExecutor(14, Stop);
    commands.SetExecutor(21, DefineGroup);
    commands.SetExecutor(22, AddToGroup);
    commands.SetExecutor(23, SelectGroup);
    commands.SetExecutor(37, Move);
    commands.SetExecutor(44, AttackPosition);
    commands.SetExecutor(45, StopOrder);
    InstallOrderExecutors(commands);
    InstallBuildingExecutors(commands);
}

void UnitCommandMoves::CreatePathingGroupForMove(int player, int queued, float x, float y) {
    gPathingGroupManager.FormGroups(player, queued, x, y);
}

void UnitCommandMoves::Move(CommandIssue issue, Unit* pUnit, float x, float y, int commanded,
                            int commandValue) {
    // Taken once, so the queued, deferred and immediate forms of a move all use the same radius.
    const float radius = GetPathingSeam().GetRadius(pUnit);
    switch (issue) {
    case CommandIssue::Queue:
        pUnit->QueueMoveOrder(x, y, commanded, commandValue, kOrderModeNormal, radius);
        break;
    case CommandIssue::Pending:
        pUnit->DeferMoveOrder(x, y, commanded, commandValue, kOrderModeNormal, radius);
        break;
    case CommandIssue::Order:
        pUnit->OrderMove(x, y, commanded, commandValue, kOrderModeNormal, radius);
        break;
    }
}

int UnitCommandMoves::GetMeleeWeapon(Unit* pUnit) {
    return pUnit->GetCloseCombatWeapon(pUnit);
}

// A tame horse clicked: peasants and catching types lead it away (order 13) unless another unit
// has it; other units mount it when the riding rules let them.
int UnitCommandMoves::CanMountHorse(Unit* pUnit, Unit* pHorse) {
    if (!pUnit || !pHorse || pHorse->m_Type != kUnitTypeHorse || pHorse->IsDeadOrDying()) return 0;
    // A horse already claimed by this same unit is still allowed, so repeating the click does not
    // fail.
    if (pUnit->CanCatchHorses())
        return !pUnit->IsDeadOrDying() && (!pHorse->GetClaimer() || pHorse->GetClaimer() == pUnit);
    return pUnit->CanMountHorse(pHorse);
}

// A catcher sent for a wild horse goes on to wild ones after it, else to tame ones.
void UnitCommandMoves::SetLeadsWildHorse(Unit* pUnit, int on) {
    if (pUnit) pUnit->m_CatchesWild = on ? 1 : 0;
}

void RemoveNetCommandExecutors(NetCommands& commands) {
    using namespace netexecute_internal;
    // Clears the whole range of numbers, including those set by the order and building installers.
    // The executors go before the services, so no registered function is left with emptied
    // services.
    for (uint32_t id = 0; id < kNetCommandCount; ++id) commands.SetExecutor(id, nullptr);
    s_Services = NetCommandServices();
}

const NetCommandServices& GetNetCommandServices() {
    return netexecute_internal::s_Services;
}
