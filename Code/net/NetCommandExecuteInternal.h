#pragma once
// What the executor files share: the installed services, the record readers, the sender and
// eligibility tests, the walk over a sender's selection and the order family that smart orders
// and several commands give. Only NetCommandExecute*.cpp include it.
#include "net/NetCommandExecute.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"

#include <cmath>
#include <cstring>

namespace netexecute_internal {

extern NetCommandServices s_Services;

constexpr uint32_t kQueueMask = 0x0C; // Shift
constexpr uint32_t kCtrlMask = 0x03;
constexpr uint32_t kAltMask = 0x30;

inline uint32_t ReadU16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
inline uint32_t ReadU32(const uint8_t* p) {
    return ReadU16(p) | ReadU16(p + 2) << 16;
}
inline float ReadF32(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The modifier word of a record: Shift queues, Ctrl and Alt travel into the orders.
struct Modifiers {
    explicit Modifiers(uint32_t word)
        : m_Queued((word & kQueueMask) != 0), m_Ctrl((word & kCtrlMask) != 0),
          m_Alt((word & kAltMask) != 0) {}
    int m_Queued;
    int m_Ctrl;
    int m_Alt;
};

inline PlayerSelections& Selections() {
    return *s_Services.m_pSelections;
}
inline CommandPlayerSeam& Players() {
    return *s_Services.m_pPlayers;
}
inline CommandBuildingSeam& Buildings() {
    return *s_Services.m_pBuildings;
}
inline CommandMoveSeam& Moves() {
    return *s_Services.m_pMoves;
}

// Every executor first: a sender outside 0..9 or without a player record does nothing.
inline int IsKnownSender(int sender) {
    return sender >= 0 && sender < int(kSelectionPlayerCount) && Players().PlayerExists(sender);
}

// A selected unit that the sender may command: its own, not in a building or tower, not dead.
inline int IsEligible(const Unit* pUnit, int sender) {
    return pUnit->m_Player == sender && !pUnit->m_Garrisoned && !pUnit->IsDeadOrDying();
}

// The sender's selected building when it is alive and the sender's own, else 0xFFFF.
inline uint32_t OwnSelectedBuilding(int sender) {
    const uint32_t building = Selections().GetPlayerSelectedBuilding(sender);
    if (building == kNoHandle) return kNoHandle;
    return Buildings().GetBuildingOwner(building) == sender ? building : kNoHandle;
}

// The building of a handle when it is there and the sender's own: its facts, else 0.
inline int GetOwnBuilding(uint32_t building, int sender, CommandBuildingFacts* pOut) {
    return Buildings().GetBuilding(building, pOut) && pOut->m_Owner == sender;
}

inline CommandIssue IssueFor(const Unit* pUnit, int queued) {
    if (queued) return CommandIssue::Queue;
    return pUnit->m_PendingOrderActive ? CommandIssue::Pending : CommandIssue::Order;
}

// Runs `step` for each selected unit of the sender; the next unit is taken before the step.
template <typename Step> void ForEachSelected(int sender, Step step) {
    K_List<Unit*>::Node* pCursor = nullptr;
    Unit* pUnit = Selections().GetFirstSelectedUnit(sender, pCursor);
    while (pUnit) {
        Unit* pNext = Selections().GetNextSelectedUnit(sender, pCursor);
        step(pUnit);
        pUnit = pNext;
    }
}

inline UnitOrder MakeOrder(int32_t type, int32_t mode) {
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = type;
    order.m_Mode = mode;
    return order;
}

// Gives a built order the way every command does: behind the queue with Shift, else kept as the
// pending order of a unit in an uninterruptible action, else now.
inline void GiveOrder(Unit* pUnit, const UnitOrder& order, int queued) {
    if (queued) {
        pUnit->QueueOrder(&order);
    } else if (pUnit->m_PendingOrderActive) {
        int32_t words[kUnitOrderWords];
        words[0] = order.m_Type;
        words[1] = order.m_Mode;
        words[2] = order.m_Commanded;
        words[3] = order.m_CommandValue;
        words[4] = order.m_Held;
        for (uint32_t i = 0; i < kUnitOrderParams; ++i) words[5 + i] = order.m_Params[i];
        pUnit->StorePendingOrder(words);
    } else {
        pUnit->SetOrder(&order);
    }
}

inline int FloatsFinite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

void InstallOrderExecutors(NetCommands& commands);
void InstallBuildingExecutors(NetCommands& commands);

} // namespace netexecute_internal
