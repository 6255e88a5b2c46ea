#pragma once
// K_List: a doubly-linked list whose nodes come from node blocks owned by the list itself, so
// adding and removing never touch the heap once the pool is big enough. Payloads live by value
// in the nodes (a pointer payload is not owned). One list belongs to one thread: no locking.
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Memory.h"

#include <concepts>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

template <typename T> class K_List {
public:
    struct Node {
        Node* m_pNext;
        Node* m_pPrev;
        T m_Data;
    };

    K_List();
    K_List(uint32_t firstSize, uint32_t growthSize); // a first size of 0 is taken as 1
    ~K_List() { Release(); }
    K_List(const K_List&) = delete;
    K_List& operator=(const K_List&) = delete;

    uint32_t Init(uint32_t firstSize, uint32_t growthSize); // returns the growth size
    void Reset();                                           // memory freed, block sizes kept
    void FreeStorage() { Reset(); }
    void Release();   // memory freed, every field zeroed: Init before the next use
    void RemoveAll(); // elements back to the free list, blocks kept

    Node* AddTail(const T& value);
    Node* AddTailCopy(const T* pValue) { return AddTail(*pValue); }
    Node* AddHead(const T& value);
    Node* InsertBefore(const T& value, Node* pNode); // pNode must be an element of this list
    Node* LinkTail(Node* pNode);                     // does not change the count
    Node* Remove(Node* pNode); // the returned node is back in the pool: do not use it
    T PopFront();              // T{} when empty
    int RemoveHead(T* pOut);   // 1, or 0 with *pOut untouched when empty
    int PopFrontValue(T* pOut) { return RemoveHead(pOut); }

    // One cursor per list, shared by GetFirst, GetNext and GetAt: nested walks over the same
    // list disturb each other, and removing the node under the cursor moves it to the next node.
    T GetFirst();             // T{} when empty
    T GetNext();              // T{} at the end
    T* GetAt(uint32_t index); // null past the end; leaves the cursor on that node
    uint32_t GetCount() const { return m_Count; }
    // Direct node walks (node->m_pNext / m_pPrev) that leave the cursor alone.
    Node* GetHeadNode() const { return m_pHead; }
    Node* GetTailNode() const { return m_pTail; }

    // Sorts payloads that carry a float m_Key (a 32-bit value followed by its key). Not stable:
    // the order of equal keys is the one these exact steps give, and the simulation's results
    // depend on it. ascending 0 = descending.
    void Sort(int ascending) requires requires(const T& item) {
        { item.m_Key } -> std::same_as<const float&>;
    };
    // The same steps for a list of pointers, keyed by a signed 32-bit member of each object.
    template <typename Object>
    void Sort(int ascending, int32_t Object::*pKey) requires std::is_pointer_v<T> &&
        std::is_convertible_v<T, const Object*>;

    // A free node with both links cleared. With no free node it adds a block: the first-block
    // size for the first, the growth-block size after that. A fixed-capacity list (growth size 0)
    // that runs out anyway gets another block of its first-block size, so no element is lost;
    // a list used after Release without Init (both sizes 0) is a program error: fatal.
    Node* AllocNode();

private:
    struct Block {
        Block* m_pNext;
        Block* m_pPrev;
        Node* m_pNodes;
        uint32_t m_NodeCount;
    };

    void AddBlock();
    void FreeBlocks();
    void PushFree(Node* pNode);
    Node* UnlinkHead();
    template <typename KeyOf>
    void SortRange(Node** ppFirst, Node** ppLast, uint32_t lo, uint32_t hi, int ascending,
                   const KeyOf& keyOf);

    Node* m_pHead;
    Node* m_pTail;
    Node* m_pFreeHead;
    Node* m_pFreeTail;
    Block* m_pBlocks;
    Node* m_pCursor;
    uint32_t m_Count;
    uint32_t m_BlockCount;
    uint32_t m_FirstBlockSize;
    uint32_t m_GrowthBlockSize;
};

template <typename T>
K_List<T>::K_List()
    : m_pHead(nullptr), m_pTail(nullptr), m_pFreeHead(nullptr), m_pFreeTail(nullptr),
      m_pBlocks(nullptr), m_pCursor(nullptr), m_Count(0), m_BlockCount(0), m_FirstBlockSize(128),
      m_GrowthBlockSize(128) {}

template <typename T>
K_List<T>::K_List(uint32_t firstSize, uint32_t growthSize)
    : m_pHead(nullptr), m_pTail(nullptr), m_pFreeHead(nullptr), m_pFreeTail(nullptr),
      m_pBlocks(nullptr), m_pCursor(nullptr), m_Count(0), m_BlockCount(0),
      m_FirstBlockSize(firstSize ? firstSize : 1), m_GrowthBlockSize(growthSize) {}

template <typename T> uint32_t K_List<T>::Init(uint32_t firstSize, uint32_t growthSize) {
    FreeBlocks();
    m_pHead = m_pTail = m_pFreeHead = m_pFreeTail = m_pCursor = nullptr;
    m_Count = 0;
    m_FirstBlockSize = firstSize ? firstSize : 1;
    m_GrowthBlockSize = growthSize;
    return m_GrowthBlockSize;
}

template <typename T> void K_List<T>::Reset() {
    FreeBlocks();
    m_pHead = m_pTail = m_pFreeHead = m_pFreeTail = m_pCursor = nullptr;
    m_Count = 0;
}

template <typename T> void K_List<T>::Release() {
    Reset();
    m_FirstBlockSize = 0;
    m_GrowthBlockSize = 0;
}

// Walks from the head and pushes each node at the free front, so the old tail's node is the
// first one reused.
template <typename T> void K_List<T>::RemoveAll() {
    Node* pNode = m_pHead;
    while (pNode) {
        Node* pNext = pNode->m_pNext;
        PushFree(pNode);
        pNode = pNext;
    }
    m_pHead = m_pTail = m_pCursor = nullptr;
    m_Count = 0;
}

template <typename T> typename K_List<T>::Node* K_List<T>::AddTail(const T& value) {
    Node* pNode = AllocNode();
    pNode->m_Data = value;
    LinkTail(pNode);
    ++m_Count;
    return pNode;
}

template <typename T> typename K_List<T>::Node* K_List<T>::AddHead(const T& value) {
    Node* pNode = AllocNode();
    pNode->m_Data = value;
    pNode->m_pPrev = nullptr;
    pNode->m_pNext = m_pHead;
    if (m_pHead)
        m_pHead->m_pPrev = pNode;
    else
        m_pTail = pNode;
    m_pHead = pNode;
    ++m_Count;
    return pNode;
}

template <typename T>
typename K_List<T>::Node* K_List<T>::InsertBefore(const T& value, Node* pNode) {
    Node* pNew = AllocNode();
    pNew->m_Data = value;
    pNew->m_pPrev = pNode->m_pPrev;
    pNew->m_pNext = pNode;
    if (pNode == m_pHead)
        m_pHead = pNew;
    else
        pNode->m_pPrev->m_pNext = pNew;
    pNode->m_pPrev = pNew;
    ++m_Count;
    return pNew;
}

template <typename T> typename K_List<T>::Node* K_List<T>::LinkTail(Node* pNode) {
    pNode->m_pNext = nullptr;
    pNode->m_pPrev = m_pTail;
    if (m_pTail)
        m_pTail->m_pNext = pNode;
    else
        m_pHead = pNode;
    m_pTail = pNode;
    return pNode;
}

// The cursor steps to the removed node's successor first: a walk that removes the element under
// the cursor and then calls GetNext skips the element that followed it. Callers rely on this.
template <typename T> typename K_List<T>::Node* K_List<T>::Remove(Node* pNode) {
    if (pNode == m_pCursor) m_pCursor = pNode->m_pNext;
    if (pNode->m_pNext) pNode->m_pNext->m_pPrev = pNode->m_pPrev;
    if (pNode->m_pPrev) pNode->m_pPrev->m_pNext = pNode->m_pNext;
    if (pNode == m_pHead) m_pHead = pNode->m_pNext;
    if (pNode == m_pTail) m_pTail = pNode->m_pPrev;
    PushFree(pNode);
    --m_Count;
    return pNode;
}

// Unlinks the head under the same cursor rule as Remove; the caller reads the payload and then
// gives the node back.
template <typename T> typename K_List<T>::Node* K_List<T>::UnlinkHead() {
    Node* pNode = m_pHead;
    if (!pNode) return nullptr;
    if (pNode == m_pCursor) m_pCursor = pNode->m_pNext;
    m_pHead = pNode->m_pNext;
    if (m_pHead)
        m_pHead->m_pPrev = nullptr;
    else
        m_pTail = nullptr;
    --m_Count;
    return pNode;
}

template <typename T> T K_List<T>::PopFront() {
    Node* pNode = UnlinkHead();
    if (!pNode) return T{};
    T value = pNode->m_Data;
    PushFree(pNode);
    return value;
}

template <typename T> int K_List<T>::RemoveHead(T* pOut) {
    Node* pNode = UnlinkHead();
    if (!pNode) return 0;
    *pOut = pNode->m_Data;
    PushFree(pNode);
    return 1;
}

template <typename T> T K_List<T>::GetFirst() {
    m_pCursor = m_pHead;
    return m_pCursor ? m_pCursor->m_Data : T{};
}

// Past the end the cursor is null; another GetNext then reports the end again instead of
// following a null link.
template <typename T> T K_List<T>::GetNext() {
    if (!m_pCursor) return T{};
    m_pCursor = m_pCursor->m_pNext;
    return m_pCursor ? m_pCursor->m_Data : T{};
}

template <typename T> T* K_List<T>::GetAt(uint32_t index) {
    if (index >= m_Count) return nullptr;
    Node* pNode = m_pHead;
    while (index--) pNode = pNode->m_pNext;
    m_pCursor = pNode;
    return &pNode->m_Data;
}

template <typename T> typename K_List<T>::Node* K_List<T>::AllocNode() {
    if (!m_pFreeHead) AddBlock();
    Node* pNode = m_pFreeHead;
    m_pFreeHead = pNode->m_pNext;
    if (m_pFreeHead)
        m_pFreeHead->m_pPrev = nullptr;
    else
        m_pFreeTail = nullptr;
    pNode->m_pNext = nullptr;
    pNode->m_pPrev = nullptr;
    return pNode;
}

// Nodes 0 .. n-1 are pushed at the free front in that order, so the highest-numbered node of a
// new block is handed out first. Payloads with constructors are built here, once per block.
template <typename T> void K_List<T>::AddBlock() {
    uint32_t count = m_BlockCount == 0 ? m_FirstBlockSize : m_GrowthBlockSize;
    if (count == 0) count = m_FirstBlockSize;
    if (count == 0) K_FATAL(u"K_List used after Release without Init.");

    Block* pBlock = static_cast<Block*>(K_Alloc(sizeof(Block)));
    Node* pNodes = static_cast<Node*>(K_Alloc(size_t(count) * sizeof(Node)));
    for (uint32_t i = 0; i < count; ++i) new (&pNodes[i]) Node;
    pBlock->m_pNodes = pNodes;
    pBlock->m_NodeCount = count;
    pBlock->m_pPrev = nullptr;
    pBlock->m_pNext = m_pBlocks;
    if (m_pBlocks) m_pBlocks->m_pPrev = pBlock;
    m_pBlocks = pBlock;
    ++m_BlockCount;
    for (uint32_t i = 0; i < count; ++i) PushFree(&pNodes[i]);
}

// Touches only the block list and the block count: every caller clears the rest itself.
template <typename T> void K_List<T>::FreeBlocks() {
    Block* pBlock = m_pBlocks;
    while (pBlock) {
        Block* pNext = pBlock->m_pNext;
        if constexpr (!std::is_trivially_destructible_v<Node>) {
            for (uint32_t i = 0; i < pBlock->m_NodeCount; ++i) pBlock->m_pNodes[i].~Node();
        }
        K_Free(pBlock->m_pNodes);
        K_Free(pBlock);
        pBlock = pNext;
    }
    m_pBlocks = nullptr;
    m_BlockCount = 0;
}

template <typename T> void K_List<T>::PushFree(Node* pNode) {
    pNode->m_pPrev = nullptr;
    pNode->m_pNext = m_pFreeHead;
    if (m_pFreeHead)
        m_pFreeHead->m_pPrev = pNode;
    else
        m_pFreeTail = pNode;
    m_pFreeHead = pNode;
}

template <typename T> void K_List<T>::Sort(int ascending) requires requires(const T& item) {
    { item.m_Key } -> std::same_as<const float&>;
}
{
    if (m_Count == 0) return;
    SortRange(&m_pHead, &m_pTail, 0, m_Count - 1, ascending,
              [](const T& item) { return item.m_Key; });
}

template <typename T>
template <typename Object>
void K_List<T>::Sort(int ascending, int32_t Object::*pKey) requires std::is_pointer_v<T> &&
    std::is_convertible_v<T, const Object*> {
    if (m_Count == 0) return;
    SortRange(&m_pHead, &m_pTail, 0, m_Count - 1, ascending,
              [pKey](const T& item) { return static_cast<const Object*>(item)->*pKey; });
}

// A range is given by the link that holds its first node (the head field at the top, else the
// next link of the node before the range) and the link that holds its last node (the tail field
// at the top, else the previous link of the node after it), with its indexes lo .. hi.
// Quicksort swaps payloads only; the insertion finish relinks nodes. Ranges of more than 16
// nodes are partitioned around the median of the first, second and last node; not the middle
// one, so input already in order costs quadratic time, but the order of equal keys depends on
// this choice as on every other step and comparison here.
template <typename T>
template <typename KeyOf>
void K_List<T>::SortRange(Node** ppFirst, Node** ppLast, uint32_t lo, uint32_t hi, int ascending,
                          const KeyOf& keyOf) {
    using Key = decltype(keyOf(std::declval<const T&>()));
    auto after = [ascending](Key a, Key b) { return ascending ? a > b : a < b; };
    auto before = [ascending](Key a, Key b) { return ascending ? a < b : a > b; };
    auto notBefore = [ascending](Key a, Key b) { return ascending ? a >= b : a <= b; };
    using std::swap;

    while (hi - lo + 1 > 16) {
        Node* pFirst = *ppFirst;
        Node* pSecond = pFirst->m_pNext;
        Node* pLast = *ppLast;
        if (after(keyOf(pFirst->m_Data), keyOf(pSecond->m_Data)))
            swap(pFirst->m_Data, pSecond->m_Data);
        if (after(keyOf(pFirst->m_Data), keyOf(pLast->m_Data))) swap(pFirst->m_Data, pLast->m_Data);
        if (after(keyOf(pSecond->m_Data), keyOf(pLast->m_Data)))
            swap(pSecond->m_Data, pLast->m_Data);
        Node* pPivot = pLast->m_pPrev;
        swap(pSecond->m_Data, pPivot->m_Data);
        const Key pivotKey = keyOf(pPivot->m_Data);

        // The first node (not after the pivot) and the pivot node itself stop both cursors, so
        // neither leaves the range.
        Node* pForward = pFirst;
        uint32_t j = lo;
        Node* pBackward = pPivot;
        uint32_t i = hi - 1;
        for (;;) {
            do {
                pForward = pForward->m_pNext;
                ++j;
            } while (before(keyOf(pForward->m_Data), pivotKey));
            do {
                pBackward = pBackward->m_pPrev;
                --i;
            } while (after(keyOf(pBackward->m_Data), pivotKey));
            if (j >= i) break;
            swap(pForward->m_Data, pBackward->m_Data);
        }
        swap(pForward->m_Data, pPivot->m_Data);

        // The two parts share no node, so finishing them in either order gives the same list:
        // the smaller part recurses and the larger one loops, which keeps the depth logarithmic
        // (a long list in reverse order would otherwise recurse once per element).
        if (j - lo <= hi - j) {
            SortRange(ppFirst, &pForward->m_pPrev, lo, j - 1, ascending, keyOf);
            ppFirst = &pForward->m_pNext;
            lo = j + 1;
        } else {
            SortRange(&pForward->m_pNext, ppLast, j + 1, hi, ascending, keyOf);
            ppLast = &pForward->m_pPrev;
            hi = j - 1;
        }
    }

    // Insertion finish: an out-of-order node goes before the first node whose key is not before
    // its own, that is ahead of any node with an equal key.
    Node* pEarlier = *ppFirst;
    while (pEarlier != *ppLast) {
        Node* pLater = pEarlier->m_pNext;
        if (!after(keyOf(pEarlier->m_Data), keyOf(pLater->m_Data))) {
            pEarlier = pLater;
            continue;
        }
        pEarlier->m_pNext = pLater->m_pNext;
        if (pLater == *ppLast)
            *ppLast = pEarlier;
        else
            pLater->m_pNext->m_pPrev = pEarlier;

        Node* pAt = *ppFirst;
        while (pAt != pEarlier && !notBefore(keyOf(pAt->m_Data), keyOf(pLater->m_Data)))
            pAt = pAt->m_pNext;
        pLater->m_pNext = pAt;
        pLater->m_pPrev = pAt->m_pPrev;
        if (pAt == *ppFirst)
            *ppFirst = pLater;
        else
            pAt->m_pPrev->m_pNext = pLater;
        pAt->m_pPrev = pLater;
    }
}
