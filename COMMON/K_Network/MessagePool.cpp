/*
 * Hands out fixed-size message buffers and takes them back without allocating for each request.
 * AddBlock allocates records and buffers a block at a time and puts the records on the free list;
 * Lock moves one to the in-use list, and Release empties a whole chain and moves it back. In
 * between, callers fill, trim, chain and read a message through the offsets in its record. Changes
 * to the lists and counters are made under one lock, which must be re-entrant: Init and Lock call
 * other locking methods while holding it.
 */
#include "K_Network/MessagePool.h"

#include "k_standard/K_Fatal.h"
#include "k_standard/K_Memory.h"

#include <cstring>
#include <new>

namespace messagepool_internal {
namespace {

// Holds the lock for a scope, so that each early return below leaves it too.
class PoolLock {
public:
    explicit PoolLock(K_CriticalSection& lock) : m_Lock(lock) { m_Lock.Enter(); }
    ~PoolLock() { m_Lock.Leave(); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

private:
    K_CriticalSection& m_Lock;
};

} // namespace
} // namespace messagepool_internal

using messagepool_internal::PoolLock;

MessagePool::MessagePool()
    : m_BlockSize(0), m_MessageCount(0), m_GrowthStep(0), m_HighWater(0), m_BlockCount(0),
      m_pBlocks(nullptr), m_pFree(nullptr), m_pInUse(nullptr), m_FreeCount(0), m_InUseCount(0) {}

MessagePool::~MessagePool() {
    Clear();
}

void MessagePool::Init(uint32_t blockSize, uint32_t count, uint32_t growthStep) {
    PoolLock hold(m_Lock);
    Clear();
    m_BlockSize = blockSize;
    m_MessageCount = 0;
    m_GrowthStep = growthStep;
    AddBlock(count);
}

// Frees every record, in use or not, so no caller may still hold a message. Block size and growth
// step survive: a growing pool allocates again at the next Lock.
void MessagePool::Clear() {
    PoolLock hold(m_Lock);
    Block* pBlock = m_pBlocks;
    while (pBlock) {
        Block* pNext = pBlock->m_pNext;
        // The records were built by placement new in raw memory, so their destructors are run by
        // hand before it is freed.
        for (uint32_t i = 0; i < pBlock->m_Count; ++i) pBlock->m_pRecords[i].~NetMessage();
        K_Free(pBlock->m_pRecords);
        K_Free(pBlock->m_pBuffers);
        K_Free(pBlock);
        pBlock = pNext;
    }
    m_pBlocks = nullptr;
    m_pFree = m_pInUse = nullptr;
    m_BlockCount = m_MessageCount = m_FreeCount = m_InUseCount = m_HighWater = 0;
}

void MessagePool::AddBlock(uint32_t count) {
    PoolLock hold(m_Lock);
    if (count == 0) return;
    Block* pBlock = static_cast<Block*>(K_Alloc(sizeof(Block)));
    pBlock->m_Count = count;
    pBlock->m_pRecords = static_cast<NetMessage*>(K_Alloc(sizeof(NetMessage) * size_t(count)));
    pBlock->m_pBuffers =
        static_cast<uint8_t*>(K_AllocZeroed(size_t(count), m_BlockSize ? m_BlockSize : 1));
    pBlock->m_pNext = m_pBlocks;
    m_pBlocks = pBlock;
    // Pushed in reverse so that the block's first record is handed out first.
    for (uint32_t i = count; i-- > 0;) {
        NetMessage* pMessage = new (&pBlock->m_pRecords[i]) NetMessage();
        pMessage->m_Start = pMessage->m_End = pMessage->m_Length = 0;
        // Record i keeps this slice for life: with 1024-byte blocks, record 2 starts at byte 2048.
        pMessage->m_pBuffer = pBlock->m_pBuffers + size_t(i) * m_BlockSize;
        pMessage->m_pNext = nullptr;
        pMessage->m_InUse = 0;
        Push(m_pFree, pMessage);
    }
    ++m_BlockCount;
    m_MessageCount += count;
    m_FreeCount += count;
}

// A record without a predecessor is taken to be the head, so the caller must pass the list the
// record is really on.
void MessagePool::Unlink(NetMessage*& head, NetMessage* message) {
    if (message->m_pListPrev)
        message->m_pListPrev->m_pListNext = message->m_pListNext;
    else
        head = message->m_pListNext;
    if (message->m_pListNext) message->m_pListNext->m_pListPrev = message->m_pListPrev;
    message->m_pListPrev = message->m_pListNext = nullptr;
}

// Overwrites both links, so the record must already be off its former list.
void MessagePool::Push(NetMessage*& head, NetMessage* message) {
    message->m_pListPrev = nullptr;
    message->m_pListNext = head;
    if (head) head->m_pListPrev = message;
    head = message;
}

// The size is only checked, not stored: the message comes out empty, and its buffer may still hold
// bytes from an earlier use.
NetMessage* MessagePool::Lock(uint32_t size) {
    PoolLock hold(m_Lock);
    if (size > m_BlockSize) return nullptr;
    if (!m_pFree) {
        if (m_GrowthStep == 0) return nullptr;
        AddBlock(m_GrowthStep);
    }
    NetMessage* pMessage = m_pFree;
    Unlink(m_pFree, pMessage);
    --m_FreeCount;
    Push(m_pInUse, pMessage);
    pMessage->m_InUse = 1;
    ++m_InUseCount;
    if (m_InUseCount > m_HighWater) m_HighWater = m_InUseCount;
    return pMessage;
}

// Releasing a record that is not in use is a fault of the program (a double release would put
// one buffer in two hands), not of any data.
void MessagePool::Release(NetMessage* message) {
    PoolLock hold(m_Lock);
    while (message) {
        K_ASSERT(message->m_InUse);
        // Read before m_pNext is cleared below, or the rest of the chain would be lost.
        NetMessage* pNext = message->m_pNext;
        message->m_Start = message->m_End = message->m_Length = 0;
        message->m_pNext = nullptr;
        message->m_Address.Clear();
        message->m_InUse = 0;
        Unlink(m_pInUse, message);
        --m_InUseCount;
        Push(m_pFree, message);
        ++m_FreeCount;
        message = pNext;
    }
}

void MessagePool::Append(NetMessage* first, NetMessage* second) {
    PoolLock hold(m_Lock);
    if (!first || !second) return;
    NetMessage* pLast = first;
    while (pLast->m_pNext) pLast = pLast->m_pNext;
    pLast->m_pNext = second;
    // Only the first record carries the chain's total: 100 bytes joined by 50 give 150 there,
    // while the second keeps its 50.
    first->m_Length += second->m_Length;
}

// Works on this piece alone, even at the head of a chain. With start 0, end 10 and count 4, start
// becomes 4 and the length drops by 4.
void MessagePool::Consume(NetMessage* message, uint32_t count) {
    PoolLock hold(m_Lock);
    uint32_t piece = message->m_End - message->m_Start;
    if (count > piece) count = piece;
    message->m_Start += count;
    message->m_Length -= count;
}

void MessagePool::Truncate(NetMessage* message, uint32_t count) {
    PoolLock hold(m_Lock);
    uint32_t piece = message->m_End - message->m_Start;
    if (count > piece) count = piece;
    message->m_End -= count;
    message->m_Length -= count;
}

void MessagePool::SetLength(NetMessage* message, uint32_t length) {
    PoolLock hold(m_Lock);
    if (length > m_BlockSize) length = m_BlockSize;
    message->m_Start = 0;
    message->m_End = length;
    message->m_Length = length;
}

int MessagePool::Write(NetMessage* message, const void* data, uint32_t count, int lock) {
    if (lock) m_Lock.Enter();
    int ok = 0;
    // Testing count first keeps the subtraction from wrapping. In a 1024-byte buffer with end at
    // 1000, 24 bytes fit and 25 are refused.
    if (count <= m_BlockSize && message->m_End <= m_BlockSize - count) {
        if (count) std::memcpy(message->m_pBuffer + message->m_End, data, count);
        message->m_End += count;
        message->m_Length = message->m_End - message->m_Start;
        ok = 1;
    }
    if (lock) m_Lock.Leave();
    return ok;
}

// The offsets do not follow what is written through the returned pointer; SetLength must then
// declare how many bytes are valid.
uint8_t* MessagePool::TakeBuffer(NetMessage* message) {
    PoolLock hold(m_Lock);
    message->m_Start = message->m_End = message->m_Length = 0;
    return message->m_pBuffer;
}

uint8_t* MessagePool::GetData(NetMessage* message, uint32_t* length) const {
    *length = message->m_Length;
    return message->m_pBuffer + message->m_Start;
}

uint32_t MessagePool::CopyOut(const NetMessage* message, void* destination,
                              uint32_t capacity) const {
    if (capacity < message->m_Length) return 0;
    uint8_t* pOut = static_cast<uint8_t*>(destination);
    uint32_t total = 0;
    for (const NetMessage* pPiece = message; pPiece; pPiece = pPiece->m_pNext) {
        uint32_t piece = pPiece->m_End - pPiece->m_Start;
        // total never exceeds capacity, so this cannot wrap. A stop here returns 0 although
        // earlier pieces have already been copied.
        if (piece > capacity - total) return 0;
        if (piece) std::memcpy(pOut + total, pPiece->m_pBuffer + pPiece->m_Start, piece);
        total += piece;
    }
    return total;
}

int32_t MessagePool::GetFreeCount() const {
    if (m_GrowthStep != 0) return -1;
    return int32_t(m_FreeCount);
}
