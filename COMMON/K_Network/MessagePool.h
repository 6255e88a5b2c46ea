#pragma once
// The network message pool: fixed-size buffers from which the socket, the reliable-messaging
// layer, the session and the game session take every message and to which they return it.
// The game creates one pool per session (1024-byte buffers, 256 of them, no growth), so a full
// pool makes Lock fail instead of allocating. A message is handed around by its record.
#include "K_Network/NetAddress.h"
#include "k_standard/K_Thread.h"

#include <cstdint>

struct NetMessage {
    uint32_t m_Start;    // offset of the first valid byte in the buffer
    uint32_t m_End;      // offset after the last valid byte
    uint32_t m_Length;   // m_End - m_Start, or the whole chain's length for the first of a chain
    uint8_t* m_pBuffer;  // block-size bytes
    NetMessage* m_pNext; // next piece of a chain
    NetAddress m_Address;

    // Pool bookkeeping: the free or in-use list the record is on.
    NetMessage* m_pListPrev;
    NetMessage* m_pListNext;
    int32_t m_InUse;
};

class MessagePool {
public:
    MessagePool();
    ~MessagePool(); // Clear

    void Init(uint32_t blockSize, uint32_t count, uint32_t growthStep);
    void Clear();
    void AddBlock(uint32_t count);

    NetMessage* Lock(uint32_t size);   // null when size > block size or none is free (fixed pool)
    void Release(NetMessage* message); // the message and every message chained behind it
    void Append(NetMessage* first, NetMessage* second);

    // Bounds are clamped to the message: no operation moves start or end outside the buffer.
    void Consume(NetMessage* message, uint32_t count);
    void Truncate(NetMessage* message, uint32_t count);
    void SetLength(NetMessage* message, uint32_t length);
    // Copies at the end; 0 (nothing copied) when the bytes would pass the buffer's end.
    int Write(NetMessage* message, const void* data, uint32_t count, int lock);
    uint8_t* TakeBuffer(NetMessage* message);
    uint32_t GetLength(const NetMessage* message) const { return message->m_Length; }
    uint8_t* GetData(NetMessage* message, uint32_t* length) const;
    uint32_t CopyOut(const NetMessage* message, void* destination, uint32_t capacity) const;

    void SetAddress(NetMessage* message, const NetAddress& address) const {
        message->m_Address = address;
    }
    void GetAddress(const NetMessage* message, NetAddress* address) const {
        *address = message->m_Address;
    }
    void SetAddressFromSockAddr(NetMessage* message, uint32_t kind,
                                const uint8_t sockAddr[kNetSockAddrSize]) const {
        message->m_Address.SetSockAddr(kind, sockAddr);
    }

    int32_t GetFreeCount() const; // -1 for a growing pool
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetMessageCount() const { return m_MessageCount; }
    uint32_t GetInUseCount() const { return m_InUseCount; }
    uint32_t GetHighWater() const { return m_HighWater; }

private:
    struct Block {
        uint32_t m_Count;
        NetMessage* m_pRecords;
        uint8_t* m_pBuffers;
        Block* m_pNext;
    };

    static void Unlink(NetMessage*& head, NetMessage* message);
    static void Push(NetMessage*& head, NetMessage* message);

    uint32_t m_BlockSize;
    uint32_t m_MessageCount;
    uint32_t m_GrowthStep;
    uint32_t m_HighWater;
    K_CriticalSection m_Lock;
    uint32_t m_BlockCount;
    Block* m_pBlocks;
    NetMessage* m_pFree;
    NetMessage* m_pInUse;
    uint32_t m_FreeCount;
    uint32_t m_InUseCount;
};
