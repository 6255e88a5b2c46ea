/*
 * Keeps a fixed array of order nodes and moves each node between a free list and a used list. Init
 * fills the free list, AllocOrder moves its head to the used list, and FreeOrder returns a node to
 * the free tail once it has proved the node is in use. The arrival callbacks form a separate table
 * that Init and Shutdown leave alone.
 */
#include "units/OrderManager.h"

#include "k_standard/K_Memory.h"
#include "world/GlobalSlot.h"

#include <cstring>

namespace order_manager {
constinit GlobalSlot<OrderManager> sOrderManager;

void BuildOrderManager() {
    BuildGlobalSlot<OrderManager, sOrderManager>();
}
void DestroyOrderManager() {
    DestroyGlobalSlot<OrderManager, sOrderManager>();
}
} // namespace order_manager

constinit OrderManager& gOrderManager = order_manager::sOrderManager.m_Object;

OrderManager::OrderManager()
    : m_Initialised(0), m_pNodes(nullptr), m_pUsedPlaces(nullptr),
      m_FreeList(kOrderManagerNodeCount, 0), m_UsedList(kOrderManagerNodeCount, 0), m_Callbacks{} {}

OrderManager::~OrderManager() {
    Shutdown();
}

int OrderManager::Init() {
    // Lets Init run again without leaking the old arrays; node pointers handed out before that are
    // then stale.
    Shutdown();
    m_pNodes = static_cast<OrderNode*>(K_AllocZeroed(kOrderManagerNodeCount, sizeof(OrderNode)));
    m_pUsedPlaces = static_cast<K_List<OrderNode*>::Node**>(
        K_AllocZeroed(kOrderManagerNodeCount, sizeof(K_List<OrderNode*>::Node*)));
    m_FreeList.Init(kOrderManagerNodeCount, 0);
    m_UsedList.Init(kOrderManagerNodeCount, 0);
    for (uint32_t i = 0; i < kOrderManagerNodeCount; ++i) m_FreeList.AddTail(&m_pNodes[i]);
    m_Initialised = 1;
    return 1;
}

void OrderManager::Shutdown() {
    m_FreeList.RemoveAll();
    m_UsedList.RemoveAll();
    K_Free(m_pNodes);
    m_pNodes = nullptr;
    K_Free(m_pUsedPlaces);
    m_pUsedPlaces = nullptr;
    m_Initialised = 0;
}

// Ends only because FreeOrder takes the head off the used list on each pass, which needs every
// used node to have its place recorded.
void OrderManager::ReleaseAll() {
    while (K_List<OrderNode*>::Node* pHead = m_UsedList.GetHeadNode()) FreeOrder(pHead->m_Data);
}

OrderNode* OrderManager::AllocOrder() {
    if (!m_Initialised) return nullptr;
    OrderNode* pNode = nullptr;
    if (!m_FreeList.RemoveHead(&pNode)) return nullptr;
    // The node's array index picks the entry, so FreeOrder can unlink it without a search and tell
    // used from free.
    m_pUsedPlaces[pNode - m_pNodes] = m_UsedList.AddTail(pNode);
    return pNode;
}

void OrderManager::FreeOrder(OrderNode* pNode) {
    // Only nodes on the used list come back; anything else (a node already free, an address
    // that is no node of the array) is left alone, so a stray pointer cannot put a node on the
    // free list twice.
    if (!m_pNodes || !pNode) return;
    // Integers, because C++ gives no reliable order to pointers from different arrays. An address
    // 3 * sizeof(OrderNode) past the first is index 3; one byte further leaves a remainder and is
    // refused.
    const uintptr_t at = reinterpret_cast<uintptr_t>(pNode);
    const uintptr_t first = reinterpret_cast<uintptr_t>(m_pNodes);
    if (at < first || at - first >= uintptr_t(kOrderManagerNodeCount) * sizeof(OrderNode) ||
        (at - first) % sizeof(OrderNode) != 0)
        return;
    const size_t index = (at - first) / sizeof(OrderNode);
    K_List<OrderNode*>::Node* pPlace = m_pUsedPlaces[index];
    if (!pPlace) return;
    m_pUsedPlaces[index] = nullptr;
    m_UsedList.Remove(pPlace);
    std::memset(&pNode->m_Order, 0, sizeof(pNode->m_Order));
    m_FreeList.AddTail(pNode);
}

void OrderManager::SetCallback(int32_t slot, OrderArrivalCallback callback) {
    if (slot >= 0 && slot < kArrivalCallbackCount) m_Callbacks[slot] = callback;
}

OrderArrivalCallback OrderManager::GetCallback(int32_t slot) const {
    return slot >= 0 && slot < kArrivalCallbackCount ? m_Callbacks[slot] : nullptr;
}

int32_t OrderManager::FindCallback(OrderArrivalCallback callback) const {
    if (!callback) return -1; // an empty slot is not "no test"
    for (int32_t slot = 0; slot < kArrivalCallbackCount; ++slot)
        if (m_Callbacks[slot] == callback) return slot;
    return -1;
}
