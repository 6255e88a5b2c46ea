#pragma once
// One datagram socket of the reliable-messaging layer (Pumper owns it). Sends and receives whole
// datagrams held in pool messages and reports the end of each operation through a completion.
// The socket is non-blocking and polled by DGramSocket::Pump on the thread that pumps: a send
// or receive that would block waits in a queue and is retried there. The socket has no lock of
// its own; its caller locks around every call and every completion.
#include "K_Network/MessagePool.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Log.h"
#include "k_standard/K_Random.h"

#include <cstdint>

namespace platform {
class UdpSocket;
}

// ok is false when the operation failed or was abandoned.
using IoCompletionFunction = void (*)(bool ok, NetMessage* message, void* context,
                                      uint64_t userValue);

struct IoCompletion {
    IoCompletionFunction m_pFunction;
    void* m_pContext;
    uint64_t m_UserValue;
};

struct DGramSocketParams {
    uint32_t m_Transport = kNetTransportUDPOverlapped;
    uint32_t m_Port = 0;
    uint32_t m_MaxDatagram = 1024;
    uint32_t m_SocketRecords = 64;
    uint32_t m_SocketSendQueue = 16;
    uint32_t m_SocketRecvQueue = 48;
    uint32_t m_SocketBufferBytes = 65536; // each way
    MessagePool* m_pPool = nullptr;
    K_LogHandle m_Log = nullptr;
};

// Nothing to start on this system; kept so callers read as they do elsewhere.
bool EnsureWinsock();
// The Windows Sockets constant's name for an error number ("WSAEWOULDBLOCK"), or
// "Unknown Winsock Error.".
K_String WinsockErrorName(int code);
const char* WinsockErrorNameNarrow(int code);

class DGramSocket {
public:
    DGramSocket();
    ~DGramSocket(); // Destroy

    bool Create(const DGramSocketParams& params);
    void Destroy(); // abandons every queued operation (completions with failure)

    // true: the completion has been called already or will be called exactly once later;
    // false: the operation did not start and its completion is never called. A send that
    // succeeds at once calls its completion before returning.
    bool Send(NetMessage* message, const IoCompletion& completion);
    bool SendTo(NetMessage* message, const IoCompletion& completion);
    bool RecvFrom(NetMessage* message, const IoCompletion& completion);
    void Pump(); // retries the queued receives and sends

    uint16_t GetPort();
    bool GetLocalAddress(uint32_t index, NetAddress* address);
    void SetLossTest(uint32_t sendLossPercent, uint32_t recvLossPercent);

    uint32_t GetTransport() const { return m_Transport; }
    uint32_t GetQueuedSends() const { return m_SendQueue.GetCount(); }
    uint32_t GetQueuedRecvs() const { return m_RecvQueue.GetCount(); }

private:
    struct QueuedIo {
        NetMessage* m_pMessage;
        IoCompletion m_Completion;
    };
    enum class ReadResult { Done, WouldBlock, Failed };

    void OnSocketRead();
    void OnSocketWrite();
    ReadResult ReadInto(NetMessage* message, const char* where);

    uint32_t m_Transport;
    uint32_t m_MaxDatagram;
    platform::UdpSocket* m_pSocket;
    K_LogHandle m_Log;
    MessagePool* m_pPool;
    K_List<QueuedIo> m_SendQueue;
    K_List<QueuedIo> m_RecvQueue;
    uint32_t m_SendQueueCapacity;
    uint32_t m_RecvQueueCapacity;
    K_Random m_LossRandom;
    uint32_t m_LatencyLow;
    uint32_t m_LatencyHigh;
    uint32_t m_SendLossPercent;
    uint32_t m_RecvLossPercent;
    uint32_t m_LostSends; // sends the loss test swallowed since the last Pump
};
