#include "K_Network/DGramSocket.h"

#include "K_Network/NetLog.h"
#include "k_standard/K_Time.h"
#include "platform/Sockets.h"

#include <cstring>

namespace dgramsocket_internal {
namespace {

struct ErrorName {
    int m_Code;
    const char* m_pName;
};

const ErrorName kErrorNames[] = {
    {10004, "WSAEINTR"},
    {10009, "WSAEBADF"},
    {10013, "WSAEACCES"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"},
    {10102, "WSAENOMORE"},
    {10103, "WSAECANCELLED"},
    {10104, "WSAEINVALIDPROCTABLE"},
    {10105, "WSAEINVALIDPROVIDER"},
    {10106, "WSAEPROVIDERFAILEDINIT"},
    {10107, "WSASYSCALLFAILURE"},
    {10108, "WSASERVICE_NOT_FOUND"},
    {10109, "WSATYPE_NOT_FOUND"},
    {10110, "WSA_E_NO_MORE"},
    {10111, "WSA_E_CANCELLED"},
    {10112, "WSAEREFUSED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
    {11005, "WSA_QOS_RECEIVERS"},
    {11006, "WSA_QOS_SENDERS"},
    {11007, "WSA_QOS_NO_SENDERS"},
    {11008, "WSA_QOS_NO_RECEIVERS"},
    {11009, "WSA_QOS_REQUEST_CONFIRMED"},
    {11010, "WSA_QOS_ADMISSION_FAILURE"},
    {11011, "WSA_QOS_POLICY_FAILURE"},
    {11012, "WSA_QOS_BAD_STYLE"},
    {11013, "WSA_QOS_BAD_OBJECT"},
    {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR"},
    {11015, "WSA_QOS_GENERIC_ERROR"},
};

constexpr uint32_t kLargestUdpDatagram = 65507;
// Datagrams too long for their buffer are consumed one by one; past this many in one call the
// receive waits in the queue for the next pump, so a flood of them cannot hold the thread.
constexpr uint32_t kMaxOversizeInARow = 64;
// Completed receives per pump; the rest wait for the next one.
constexpr uint32_t kMaxReadsPerPump = 4096;
// Waiting receives served by one call to the socket.
constexpr uint32_t kReadBatch = 64;

void Complete(const IoCompletion& completion, bool ok, NetMessage* message) {
    if (completion.m_pFunction)
        completion.m_pFunction(ok, message, completion.m_pContext, completion.m_UserValue);
}

} // namespace
} // namespace dgramsocket_internal

using namespace dgramsocket_internal;

bool EnsureWinsock() {
    return true;
}

const char* WinsockErrorNameNarrow(int code) {
    for (const ErrorName& entry : kErrorNames)
        if (entry.m_Code == code) return entry.m_pName;
    return "Unknown Winsock Error.";
}

K_String WinsockErrorName(int code) {
    K_String name;
    name.SetNarrow(WinsockErrorNameNarrow(code));
    return name;
}

DGramSocket::DGramSocket()
    : m_Transport(kNetTransportNone), m_MaxDatagram(0), m_pSocket(nullptr), m_Log(nullptr),
      m_pPool(nullptr), m_SendQueue(16, 16), m_RecvQueue(16, 16), m_SendQueueCapacity(0),
      m_RecvQueueCapacity(0), m_LatencyLow(0), m_LatencyHigh(0), m_SendLossPercent(0),
      m_RecvLossPercent(0), m_LostSends(0) {}

DGramSocket::~DGramSocket() {
    Destroy();
}

bool DGramSocket::Create(const DGramSocketParams& params) {
    uint32_t transport = params.m_Transport;
    bool polled = transport == kNetTransportIPX || transport == kNetTransportUDP;
    if (m_pSocket) {
        NET_LOG(params.m_Log, "DGramSocket", "DGramSocket::Create() - Failed to create socket.");
        return false;
    }
    bool ok = params.m_MaxDatagram != 0 && params.m_pPool &&
              !(transport == kNetTransportUDPOverlapped && params.m_SocketRecords == 0) &&
              !(polled && (params.m_SocketSendQueue == 0 || params.m_SocketRecvQueue == 0)) &&
              EnsureWinsock();
    // IPX does not exist on this system: its sockets cannot be made. Both UDP kinds are served
    // by the same polled socket; the largest UDP datagram bounds maxDatagram.
    ok = ok && (transport == kNetTransportUDP || transport == kNetTransportUDPOverlapped) &&
         params.m_MaxDatagram <= kLargestUdpDatagram;
    if (ok) {
        int error = 0;
        m_pSocket = platform::OpenUdpSocket(uint16_t(params.m_Port), params.m_SocketBufferBytes, &error);
        if (!m_pSocket) {
            NET_LOG(params.m_Log, "DGramSocket", "Error in DGramSocket::Create() - %s.",
                    WinsockErrorNameNarrow(error));
            ok = false;
        }
    }
    if (!ok) {
        Destroy();
        NET_LOG(params.m_Log, "DGramSocket", "DGramSocket::Create() - Failed to create socket.");
        return false;
    }
    m_Transport = transport;
    m_MaxDatagram = params.m_MaxDatagram;
    m_Log = params.m_Log;
    m_pPool = params.m_pPool;
    m_SendQueueCapacity = polled ? params.m_SocketSendQueue : params.m_SocketRecords;
    m_RecvQueueCapacity = polled ? params.m_SocketRecvQueue : params.m_SocketRecords;
    m_LatencyLow = m_LatencyHigh = 0;
    NET_LOG(m_Log, "DGramSocket", "DGramSocket::Create() - Socket created.");
    return true;
}

// The socket goes first, so that a completion which calls back in finds no socket and is
// refused instead of queuing on the way out.
void DGramSocket::Destroy() {
    delete m_pSocket;
    m_pSocket = nullptr;
    QueuedIo entry{};
    while (m_SendQueue.RemoveHead(&entry)) Complete(entry.m_Completion, false, entry.m_pMessage);
    while (m_RecvQueue.RemoveHead(&entry)) Complete(entry.m_Completion, false, entry.m_pMessage);
    m_Transport = kNetTransportNone;
    m_MaxDatagram = 0;
    m_Log = nullptr;
    m_pPool = nullptr;
    m_SendQueueCapacity = m_RecvQueueCapacity = 0;
    m_LatencyLow = m_LatencyHigh = 0;
    m_SendLossPercent = m_RecvLossPercent = 0;
    m_LostSends = 0;
}

bool DGramSocket::Send(NetMessage* message, const IoCompletion& completion) {
    if (!m_pSocket) return false;
    uint32_t draw = m_LossRandom.NextBelow(100);
    if (draw < m_SendLossPercent) {
        ++m_LostSends;
        Complete(completion, true, message);
        return true;
    }
    return SendTo(message, completion);
}

bool DGramSocket::SendTo(NetMessage* message, const IoCompletion& completion) {
    if (!m_pSocket) return false;
    if (!message->m_Address.IsIP()) {
        NET_LOG(m_Log, "DGramSocket", "Error in DGramSocket::SendTo() - %s.",
                WinsockErrorNameNarrow(platform::kSockErrorAfNoSupport));
        return false;
    }
    platform::Ipv4Endpoint to{};
    message->m_Address.GetIpv4(to.m_Address, &to.m_Port);
    int error = 0;
    platform::SockStatus status = m_pSocket->SendTo(message->m_pBuffer + message->m_Start,
                                                    message->m_End - message->m_Start, to, &error);
    if (status == platform::SockStatus::Ok) {
        Complete(completion, true, message);
        return true;
    }
    if (status == platform::SockStatus::WouldBlock) {
        // A full queue refuses: the caller keeps the message and learns that nothing started.
        if (m_SendQueue.GetCount() >= m_SendQueueCapacity) {
            NET_LOG(m_Log, "DGramSocket", "Error in DGramSocket::SendTo() - %s.",
                    WinsockErrorNameNarrow(platform::kSockErrorWouldBlock));
            return false;
        }
        m_SendQueue.AddTail(QueuedIo{message, completion});
        return true;
    }
    NET_LOG(m_Log, "DGramSocket", "Error in DGramSocket::SendTo() - %s.",
            WinsockErrorNameNarrow(error));
    return false;
}

DGramSocket::ReadResult DGramSocket::ReadInto(NetMessage* message, const char* where) {
    platform::Ipv4Endpoint from{};
    uint32_t length = 0;
    int error = 0;
    uint32_t capacity = m_pPool->GetBlockSize();
    for (uint32_t oversize = 0;; ++oversize) {
        platform::SockStatus status =
            m_pSocket->RecvFrom(message->m_pBuffer, capacity, &length, &from, &error);
        if (status == platform::SockStatus::Ok) {
            message->m_Start = 0;
            message->m_End = message->m_Length = length;
            message->m_pNext = nullptr;
            message->m_Address.SetIpv4(m_Transport, from.m_Address, from.m_Port);
            return ReadResult::Done;
        }
        if (status == platform::SockStatus::WouldBlock) return ReadResult::WouldBlock;
        NET_LOG(m_Log, "DGramSocket", "Error in DGramSocket::%s() - %s.", where,
                WinsockErrorNameNarrow(error));
        // A datagram longer than the buffer is gone from the socket: try the next one.
        if (error != platform::kSockErrorMsgSize) return ReadResult::Failed;
        if (oversize + 1 >= kMaxOversizeInARow) return ReadResult::WouldBlock;
    }
}

bool DGramSocket::RecvFrom(NetMessage* message, const IoCompletion& completion) {
    if (!m_pSocket) return false;
    // Receives already waiting are served first, and the next pump reads for every one of them
    // until the socket has nothing left: asking the socket here as well would only cost a call
    // that finds nothing. The loss test draws once per read, so it keeps reading here.
    if (m_RecvQueue.GetCount() > 0 && m_RecvLossPercent == 0) {
        if (m_RecvQueue.GetCount() >= m_RecvQueueCapacity) return false;
        m_RecvQueue.AddTail(QueuedIo{message, completion});
        return true;
    }
    ReadResult result = ReadInto(message, "RecvFrom");
    uint32_t draw = m_LossRandom.NextBelow(100);
    if (draw < m_RecvLossPercent) return false;
    if (result == ReadResult::Done) {
        Complete(completion, true, message);
        return true;
    }
    if (result == ReadResult::Failed || m_RecvQueue.GetCount() >= m_RecvQueueCapacity) return false;
    m_RecvQueue.AddTail(QueuedIo{message, completion});
    return true;
}

void DGramSocket::Pump() {
    m_LostSends = 0;
    if (!m_pSocket) return;
    OnSocketRead();
    OnSocketWrite();
}

// The waiting receives are served in order, as many as one call to the socket fills: a batch
// that comes back short has emptied the socket, so no further call is needed to learn that. Each
// completed entry leaves the queue before its completion runs: a completion may post the next
// receive, which then joins the same queue behind the others (RecvFrom reads nothing while
// receives wait, so it cannot overtake the batch). With the loss test on, RecvFrom does read at
// once; the batch is then one receive, as each read must be done before the next begins.
void DGramSocket::OnSocketRead() {
    uint32_t reads = 0, oversize = 0;
    while (reads < kMaxReadsPerPump && oversize < kMaxOversizeInARow && m_pSocket) {
        platform::RecvSlot slots[kReadBatch];
        NetMessage* messages[kReadBatch];
        uint32_t largest = m_RecvLossPercent ? 1 : kReadBatch;
        uint32_t count = 0;
        for (K_List<QueuedIo>::Node* pNode = m_RecvQueue.GetHeadNode(); pNode && count < largest;
             pNode = pNode->m_pNext, ++count) {
            messages[count] = pNode->m_Data.m_pMessage;
            slots[count] = platform::RecvSlot{messages[count]->m_pBuffer,
                                              m_pPool->GetBlockSize(),
                                              0,
                                              {},
                                              platform::SockStatus::Ok,
                                              0};
        }
        if (count == 0) return;
        platform::SockStatus status = platform::SockStatus::Ok;
        int error = 0;
        uint32_t filled = m_pSocket->RecvBatch(slots, count, &status, &error);
        // Slot i arrived in messages[i]; a datagram too long for its buffer is dropped, and the
        // datagrams after it move up to the receives still waiting, in order.
        uint32_t next = 0;
        for (uint32_t i = 0; i < filled && m_pSocket; ++i) {
            ++reads;
            const platform::RecvSlot& slot = slots[i];
            if (slot.m_Status != platform::SockStatus::Ok) {
                NET_LOG(m_Log, "DGramSocket", "Error in DGramSocket::OnSocketRead() - %s.",
                        WinsockErrorNameNarrow(slot.m_Error));
                ++oversize;
                continue;
            }
            oversize = 0;
            NetMessage* message = messages[next++];
            if (message != messages[i])
                std::memcpy(message->m_pBuffer, messages[i]->m_pBuffer, slot.m_Length);
            message->m_Start = 0;
            message->m_End = message->m_Length = slot.m_Length;
            message->m_pNext = nullptr;
            message->m_Address.SetIpv4(m_Transport, slot.m_From.m_Address, slot.m_From.m_Port);
            QueuedIo entry{};
            m_RecvQueue.RemoveHead(&entry);
            Complete(entry.m_Completion, true, message);
        }
        if (filled < count) {
            if (status == platform::SockStatus::Error)
                NET_LOG(m_Log, "DGramSocket", "Error in DGramSocket::OnSocketRead() - %s.",
                        WinsockErrorNameNarrow(error));
            return;
        }
    }
}

// A send that fails outright completes with failure and leaves the queue; left there it would
// fail again at every pump and hold up every send behind it.
void DGramSocket::OnSocketWrite() {
    while (m_pSocket) {
        K_List<QueuedIo>::Node* pHead = m_SendQueue.GetHeadNode();
        if (!pHead) return;
        NetMessage* message = pHead->m_Data.m_pMessage;
        platform::Ipv4Endpoint to{};
        message->m_Address.GetIpv4(to.m_Address, &to.m_Port);
        int error = 0;
        platform::SockStatus status = m_pSocket->SendTo(
            message->m_pBuffer + message->m_Start, message->m_End - message->m_Start, to, &error);
        if (status == platform::SockStatus::WouldBlock) return;
        QueuedIo entry{};
        m_SendQueue.RemoveHead(&entry);
        if (status == platform::SockStatus::Error)
            NET_LOG(m_Log, "DGramSocket", "Error in DGramSocket::OnSocketWrite() - %s.",
                    WinsockErrorNameNarrow(error));
        Complete(entry.m_Completion, status == platform::SockStatus::Ok, message);
    }
}

uint16_t DGramSocket::GetPort() {
    if (!m_pSocket) return 0;
    uint16_t port = 0;
    int error = 0;
    if (!m_pSocket->GetLocalPort(&port, &error)) {
        NET_LOG(m_Log, "DGramSocket", "Error in DGramSocket::GetPort() - %s.",
                WinsockErrorNameNarrow(error));
        return 0;
    }
    return port;
}

bool DGramSocket::GetLocalAddress(uint32_t index, NetAddress* address) {
    uint16_t port = GetPort();
    if (!m_pSocket || port == 0) return false;
    K_String text;
    if (!GetLocalAddressText(m_Transport, index, text)) return false;
    return address->FromString(m_Transport, text, port);
}

void DGramSocket::SetLossTest(uint32_t sendLossPercent, uint32_t recvLossPercent) {
    m_SendLossPercent = sendLossPercent > 100 ? 100 : sendLossPercent;
    m_RecvLossPercent = recvLossPercent > 100 ? 100 : recvLossPercent;
    m_LossRandom.Seed(K_GetTickCount());
}
