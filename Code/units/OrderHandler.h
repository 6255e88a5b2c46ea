#pragma once
// One owner's order queue: a stack of order nodes from the global OrderManager over a base order
// (what the owner falls back to), with the current order on top and queued orders in between.
// A member of every unit and building. The owner hears of every change through two callbacks
// and may answer with one follow-up order, which the handler pushes on top. Main thread only.
#include "units/OrderManager.h"
#include "units/UnitOrder.h"

#include <cstdint>

// Change and pop callbacks: the current node, the new order's type (-1 when the queue is being
// cleared), a zeroed follow-up record to fill, the owner, and the new order (null when
// clearing). Nonzero: the follow-up record was filled and is to be pushed.
using OrderCallback = int (*)(OrderNode* pCurrent, int32_t newType, UnitOrder* pFollowUp,
                              void* pContext, const UnitOrder* pNewOrder);

// A count that moves whenever any order queue changes. Code that writes in place what a unit's
// order or army standing is made of (the current order's type, the garrison flag, the war-party
// mark) moves it too, so a reader holding a list built from those fields knows when to build it
// again. Only its changes mean anything.
uint32_t GetUnitStateChangeCount();
void NoteUnitStateChange();

constexpr uint32_t kOrderHandlerCapacity = 10; // units and buildings, base included

class OrderHandler {
public:
    OrderHandler(); // every field 0
    ~OrderHandler();
    OrderHandler(const OrderHandler&) = delete;
    OrderHandler& operator=(const OrderHandler&) = delete;

    // 1 with the base order in place; 0 (the handler left empty) when the pool has no node.
    int Init(uint32_t capacity, const UnitOrder& baseOrder);
    void Kill(); // every node back to the pool; the pop callback stays

    void SetChangeCallback(OrderCallback callback, void* pContext);
    void ClearChangeCallback();
    void SetPopCallback(OrderCallback callback, void* pContext);
    void ClearPopCallback();

    int SetOrder(const UnitOrder* pOrder);             // 1 taken, 0 refused
    int QueueOrder(const UnitOrder* pOrder);           // 1 / 0
    int PushOrder(const UnitOrder* pOrder, int quiet); // 1 / 0
    void PopOrder();                                   // the base order is never popped
    void ClearOrders(); // only the base order stays, its mode back to 1

    OrderNode* GetPreviousOrder() const;              // just below the current one, or null
    OrderNode* GetOrderByIndex(uint32_t index) const; // 0 current .. m_Size - 1 base; null past
    int IsOrderUninterruptible(const OrderNode* pNode) const;
    OrderNode* CopyOrder(const UnitOrder* pOrder); // a pool node with a copy, or null

    // Replaces the whole queue with `count` orders, base first, as a saved game holds them,
    // without callbacks or queue rules; the callbacks stay. 0 (nothing changed) when count is
    // outside 1..capacity or the pool lacks nodes. The caller has checked the records.
    int LoadOrders(const UnitOrder* pOrders, uint32_t count, uint32_t capacity);

    uint32_t GetCapacity() const { return m_Capacity; }
    int32_t GetSize() const { return m_Size; }
    OrderNode* GetBaseOrder() const { return m_pBase; }
    OrderNode* GetCurrentOrder() const { return m_pCurrent; }
    int IsBusy() const { return m_Busy; }

private:
    int CallChange(int32_t newType, UnitOrder* pFollowUp, const UnitOrder* pNewOrder);
    void PushFollowUp(const UnitOrder& followUp);
    void FreeAboveBase();

    uint32_t m_Capacity;
    int32_t m_Size;
    OrderNode* m_pBase;
    OrderNode* m_pCurrent;
    int m_Busy;
    OrderCallback m_pChangeCallback;
    void* m_pChangeContext;
    OrderCallback m_pPopCallback;
    void* m_pPopContext;
};
