#pragma once
// The pool of order nodes shared by every unit's and building's order queue, and the registry of
// the seven move-arrival tests whose slot numbers saved games store instead of addresses. One
// global instance: built by the frame's construction table, set up once at start-up, emptied at
// the end of every game, freed at exit. Main thread only.
#include "units/UnitOrder.h"

#include "k_standard/K_List.h"

#include <cstdint>

class Unit;

// One order in a queue: the record, then the links toward the top and toward the base.
struct OrderNode {
    UnitOrder m_Order;
    OrderNode* m_pNext; // toward the top; null at the top
    OrderNode* m_pPrev; // toward the base; null at the base
};

// Called by the move order each turn before the unit moves on, with the remaining path distance
// and the move's context word; nonzero ends the move.
using OrderArrivalCallback = int (*)(Unit* pUnit, float remainingDistance, int32_t context);

constexpr uint32_t kOrderManagerNodeCount = 5000;

class OrderManager {
public:
    OrderManager(); // clears the flag and the array pointer only
    ~OrderManager();
    OrderManager(const OrderManager&) = delete;
    OrderManager& operator=(const OrderManager&) = delete;

    int Init();        // 1; the node array and both lists, every node free in address order
    void Shutdown();   // frees the array and empties both lists
    void ReleaseAll(); // every used node back to the free list, head first (end of a game)

    OrderNode* AllocOrder();          // the free list's head, now on the used list; null when none
    void FreeOrder(OrderNode* pNode); // order bytes zeroed (links kept), to the free list's tail
    int IsInitialised() const { return m_Initialised; }

    void SetCallback(int32_t slot, OrderArrivalCallback callback); // slot 0..6
    OrderArrivalCallback GetCallback(int32_t slot) const;          // null outside 0..6
    int32_t FindCallback(OrderArrivalCallback callback) const;     // first slot, -1 for none

    uint32_t GetFreeCount() const { return m_FreeList.GetCount(); }
    uint32_t GetUsedCount() const { return m_UsedList.GetCount(); }

private:
    int m_Initialised;
    OrderNode* m_pNodes;
    // Each array node's place on the used list, null while it is not there: a free finds its
    // node at once instead of walking the used list (a big battle frees thousands a turn).
    K_List<OrderNode*>::Node** m_pUsedPlaces;
    K_List<OrderNode*> m_FreeList;
    K_List<OrderNode*> m_UsedList;
    OrderArrivalCallback m_Callbacks[kArrivalCallbackCount];
};

extern OrderManager& gOrderManager;

// The construction table's entries for the global instance.
namespace order_manager {
void BuildOrderManager();
void DestroyOrderManager();
} // namespace order_manager
