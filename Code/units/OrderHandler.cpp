#include "units/OrderHandler.h"

#include "units/OrderSeams.h"

#include <cstring>

namespace {
uint32_t gUnitStateChanges = 0;
} // namespace

uint32_t GetUnitStateChangeCount() {
    return gUnitStateChanges;
}

void NoteUnitStateChange() {
    ++gUnitStateChanges;
}

OrderHandler::OrderHandler()
    : m_Capacity(0), m_Size(0), m_pBase(nullptr), m_pCurrent(nullptr), m_Busy(0),
      m_pChangeCallback(nullptr), m_pChangeContext(nullptr), m_pPopCallback(nullptr),
      m_pPopContext(nullptr) {}

OrderHandler::~OrderHandler() {
    Kill();
}

int OrderHandler::Init(uint32_t capacity, const UnitOrder& baseOrder) {
    NoteUnitStateChange();
    Kill();
    m_Capacity = capacity;
    OrderNode* pNode = CopyOrder(&baseOrder);
    // Without a base node the handler must stay empty: a live handler always has one, and an
    // owner created over a dry pool is refused instead of running on a missing order.
    if (!pNode) {
        m_Capacity = 0;
        return 0;
    }
    m_pBase = m_pCurrent = pNode;
    m_Size = 1;
    return 1;
}

void OrderHandler::Kill() {
    NoteUnitStateChange();
    // A pool already shut down took its nodes with it: only the links are dropped.
    if (!gOrderManager.IsInitialised()) m_pCurrent = nullptr;
    while (m_pCurrent) {
        OrderNode* pBelow = m_pCurrent->m_pPrev;
        gOrderManager.FreeOrder(m_pCurrent);
        m_pCurrent = pBelow;
        --m_Size;
    }
    m_Size = 0;
    m_Capacity = 0;
    m_pBase = nullptr;
    m_Busy = 0;
    m_pChangeCallback = nullptr;
    m_pChangeContext = nullptr;
}

void OrderHandler::SetChangeCallback(OrderCallback callback, void* pContext) {
    m_pChangeCallback = callback;
    m_pChangeContext = pContext;
}

void OrderHandler::ClearChangeCallback() {
    m_pChangeCallback = nullptr;
    m_pChangeContext = nullptr;
}

void OrderHandler::SetPopCallback(OrderCallback callback, void* pContext) {
    m_pPopCallback = callback;
    m_pPopContext = pContext;
}

void OrderHandler::ClearPopCallback() {
    m_pPopCallback = nullptr;
    m_pPopContext = nullptr;
}

int OrderHandler::CallChange(int32_t newType, UnitOrder* pFollowUp, const UnitOrder* pNewOrder) {
    if (!m_pChangeCallback || m_Busy) return 0;
    return m_pChangeCallback(m_pCurrent, newType, pFollowUp, m_pChangeContext, pNewOrder);
}

// A follow-up goes on top with the busy flag set: it calls no callback and cannot chain.
void OrderHandler::PushFollowUp(const UnitOrder& followUp) {
    NoteUnitStateChange();
    const int busy = m_Busy;
    m_Busy = 1;
    PushOrder(&followUp, 0);
    m_Busy = busy;
}

void OrderHandler::FreeAboveBase() {
    NoteUnitStateChange();
    while (m_pCurrent && m_pCurrent != m_pBase) {
        OrderNode* pBelow = m_pCurrent->m_pPrev;
        gOrderManager.FreeOrder(m_pCurrent);
        m_pCurrent = pBelow;
        --m_Size;
    }
    if (m_pBase) m_pBase->m_pNext = nullptr;
}

int OrderHandler::PushOrder(const UnitOrder* pOrder, int quiet) {
    NoteUnitStateChange();
    // An empty (killed) handler has no order to push onto.
    if (m_Size < 1 || !pOrder) return 0;
    if (IsPushRefusedOrderType(pOrder->m_Type)) return 0;
    if (IsOrderUninterruptible(m_pCurrent) && !IsForcingOrderType(pOrder->m_Type)) return 0;

    UnitOrder followUp{};
    const int answered = quiet ? 0 : CallChange(pOrder->m_Type, &followUp, pOrder);
    OrderNode* pNode = CopyOrder(pOrder);
    if (!pNode) return 0; // the callback has run; its follow-up is dropped

    pNode->m_pPrev = m_pCurrent;
    m_pCurrent->m_pNext = pNode;
    m_pCurrent = pNode;
    ++m_Size;
    if (answered) PushFollowUp(followUp);
    return 1;
}

int OrderHandler::QueueOrder(const UnitOrder* pOrder) {
    NoteUnitStateChange();
    if (m_Size < 1 || !pOrder) return 0;
    if (m_Size == 1) return PushOrder(pOrder, 0);
    if (IsBaseOnlyOrderType(pOrder->m_Type)) return 0;
    OrderNode* pNode = CopyOrder(pOrder);
    if (!pNode) return 0;

    // Directly above the base, below everything queued before: queued orders run in the order
    // they were queued.
    OrderNode* pAbove = m_pBase->m_pNext;
    pNode->m_pPrev = m_pBase;
    pNode->m_pNext = pAbove;
    pAbove->m_pPrev = pNode;
    m_pBase->m_pNext = pNode;
    ++m_Size;
    return 1;
}

int OrderHandler::SetOrder(const UnitOrder* pOrder) {
    NoteUnitStateChange();
    if (m_Size < 1 || !pOrder) return 0;
    if (m_Size == 1) return PushOrder(pOrder, 0);

    const UnitOrder& current = m_pCurrent->m_Order;
    const int sameHorse = current.m_Type == UnitOrders_Mount &&
                          pOrder->m_Type == UnitOrders_Mount &&
                          current.m_Params[0] == pOrder->m_Params[0];

    if (IsFinishFirstOrderType(current.m_Type) && !IsForcingOrderType(pOrder->m_Type) &&
        !sameHorse) {
        // The running order finishes first; the new one waits directly below it. Copied before
        // anything is dropped, so a full handler refuses and stays as it was.
        OrderNode* pNode = CopyOrder(pOrder);
        if (!pNode) return 0;
        if (IsBaseOnlyOrderType(pOrder->m_Type)) {
            OrderNode* pOldBase = m_pBase;
            pNode->m_pNext = pOldBase->m_pNext;
            pNode->m_pNext->m_pPrev = pNode;
            m_pBase = pNode;
            gOrderManager.FreeOrder(pOldBase);
            pOldBase->m_pNext = pOldBase->m_pPrev = nullptr;
            return 1;
        }
        OrderNode* pBetween = m_pBase->m_pNext;
        while (pBetween != m_pCurrent) {
            OrderNode* pNext = pBetween->m_pNext;
            gOrderManager.FreeOrder(pBetween);
            --m_Size;
            pBetween = pNext;
        }
        pNode->m_pPrev = m_pBase;
        pNode->m_pNext = m_pCurrent;
        m_pBase->m_pNext = pNode;
        m_pCurrent->m_pPrev = pNode;
        ++m_Size;
        return 1;
    }

    if (sameHorse) {
        OrderNode* pNext = m_pCurrent->m_pNext;
        OrderNode* pPrev = m_pCurrent->m_pPrev;
        m_pCurrent->m_Order = *pOrder;
        m_pCurrent->m_pNext = pNext;
        m_pCurrent->m_pPrev = pPrev;
        return 1;
    }

    UnitOrder followUp{};
    const int answered = CallChange(pOrder->m_Type, &followUp, pOrder);
    const int busy = m_Busy;
    m_Busy = 1;
    ClearOrders();
    const int result = PushOrder(pOrder, 0);
    m_Busy = busy;
    if (answered) PushFollowUp(followUp);
    return result;
}

void OrderHandler::ClearOrders() {
    NoteUnitStateChange();
    if (m_Size < 1) return;
    UnitOrder followUp{};
    int answered = 0;
    if (m_Size > 1) {
        answered = CallChange(kNoUnitOrder, &followUp, nullptr);
        FreeAboveBase();
    }
    m_pCurrent = m_pBase;
    m_pBase->m_Order.m_Mode = kOrderModeNormal;
    if (answered) PushFollowUp(followUp);
}

void OrderHandler::PopOrder() {
    NoteUnitStateChange();
    // Popping the base would leave a live handler without an order: callers pop only above it,
    // and a stray pop does nothing.
    if (m_Size < 2) return;
    UnitOrder followUp{};
    OrderNode* pBelow = m_pCurrent->m_pPrev;
    int answered = 0;
    if (m_pPopCallback && !m_Busy)
        answered = m_pPopCallback(m_pCurrent, pBelow->m_Order.m_Type, &followUp, m_pPopContext,
                                  &pBelow->m_Order);
    OrderNode* pOld = m_pCurrent;
    m_pCurrent = pBelow;
    m_pCurrent->m_pNext = nullptr;
    gOrderManager.FreeOrder(pOld);
    pOld->m_pNext = pOld->m_pPrev = nullptr;
    --m_Size;
    if (answered) PushFollowUp(followUp);
}

OrderNode* OrderHandler::GetPreviousOrder() const {
    return m_pCurrent ? m_pCurrent->m_pPrev : nullptr;
}

OrderNode* OrderHandler::GetOrderByIndex(uint32_t index) const {
    if (m_Size < 1 || index >= uint32_t(m_Size)) return nullptr;
    OrderNode* pNode = m_pCurrent;
    for (uint32_t i = 0; i < index && pNode; ++i) pNode = pNode->m_pPrev;
    return pNode;
}

int OrderHandler::IsOrderUninterruptible(const OrderNode* pNode) const {
    if (!pNode) return 0;
    switch (pNode->m_Order.m_Type) {
    case UnitOrders_Dismount:
    case UnitOrders_ForcedDismount:
    case UnitOrders_Die:
    case UnitOrders_Remove:
    case UnitOrders_TeleportWatchtower:
    case UnitOrders_DieInWatchtower:
    case UnitOrders_Rear:
    case UnitOrders_DieMounted:
        return 1;
    case UnitOrders_Mount:
        // Once the rider is climbing on, the mount cannot be broken off.
        return GetMountSeam().IsMountUnderway(pNode->m_Order.m_Params[0]) ? 1 : 0;
    default:
        return 0;
    }
}

OrderNode* OrderHandler::CopyOrder(const UnitOrder* pOrder) {
    if (!gOrderManager.IsInitialised() || uint32_t(m_Size) + 1 > m_Capacity) return nullptr;
    OrderNode* pNode = gOrderManager.AllocOrder();
    if (!pNode) return nullptr;
    pNode->m_Order = *pOrder;
    pNode->m_pNext = pNode->m_pPrev = nullptr;
    return pNode;
}

int OrderHandler::LoadOrders(const UnitOrder* pOrders, uint32_t count, uint32_t capacity) {
    NoteUnitStateChange();
    if (count < 1 || count > capacity || count > kOrderHandlerCapacity) return 0;
    if (!gOrderManager.IsInitialised()) return 0;
    // Every node is taken before the old queue goes, so a dry pool leaves the queue as it was.
    OrderNode* pNodes[kOrderHandlerCapacity] = {};
    for (uint32_t i = 0; i < count; ++i) {
        pNodes[i] = gOrderManager.AllocOrder();
        if (pNodes[i]) continue;
        for (uint32_t j = 0; j < i; ++j) gOrderManager.FreeOrder(pNodes[j]);
        return 0;
    }
    FreeAboveBase();
    if (m_pBase) gOrderManager.FreeOrder(m_pBase);
    for (uint32_t i = 0; i < count; ++i) {
        pNodes[i]->m_Order = pOrders[i];
        pNodes[i]->m_pPrev = i ? pNodes[i - 1] : nullptr;
        pNodes[i]->m_pNext = i + 1 < count ? pNodes[i + 1] : nullptr;
    }
    m_Capacity = capacity;
    m_pBase = pNodes[0];
    m_pCurrent = pNodes[count - 1];
    m_Size = int32_t(count);
    return 1;
}
