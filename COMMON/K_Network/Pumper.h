#pragma once
// The reliable-datagram layer under the peer-to-peer session. One Pumper owns one datagram
// socket (none in single player), a fixed table of connection slots, a pool of I/O records for
// its own socket operations and a queue of events for the session. It sends and receives
// connectionless packets, admits or rejects connection requests and routes connection packets
// to their connection. Driven entirely by Pumper::Update from the thread that owns it: there is
// no network thread. Every operation takes the one re-entrant lock.
#include "K_Network/DGramSocket.h"
#include "K_Network/MessagePool.h"
#include "K_Network/NetList.h"
#include "K_Network/PumperConn.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Log.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Thread.h"

#include <cstdint>

struct PumperSettings {
    uint32_t m_MaxPayload = 256; // 1..65526
    uint32_t m_MaxConnections = 8;
    uint32_t m_PostedRecvs = 4; // below m_IoRecords
    uint32_t m_IoRecords = 64;
    uint32_t m_AcceptConnections = 1;
    uint32_t m_AllowSameHost = 1;
    uint32_t m_RequiredPort = 0;
    K_LogHandle m_Log = nullptr;
    uint32_t m_ConnectTimeout = 10000;
    uint32_t m_RetryInterval = 2000;
    uint32_t m_SpareTimeout = 2000;
    uint32_t m_PacketRecords = 64;
    uint32_t m_SendSlots = 48;
    uint32_t m_RecvSlots = 48;
    uint32_t m_InitialRtt = 250;
    uint32_t m_RttSmoothing = 8;
    uint32_t m_MaxResendTimeout = 5000;
    uint32_t m_MinAckDelay = 0;
    uint32_t m_Transport = kNetTransportNone;
    uint32_t m_Port = 0;
    uint32_t m_SocketRecords = 64;
    uint32_t m_SocketSendQueue = 16;
    uint32_t m_SocketRecvQueue = 48;
    // The socket's kernel buffers each way (the system caps them at its own limit): a server
    // that many clients talk to at once needs room for their bursts.
    uint32_t m_SocketBufferBytes = 65536;
    // A reliable packet unacknowledged this long ends its connection (timed out); above 0.
    uint32_t m_GiveUpTimeout = 60000;
    // A connection the peer opened ends (timed out) when no message comes on it this long after
    // it is connected; above 0.
    uint32_t m_FirstMessageTimeout = 10000;
    // Connected connections a peer opened that have brought no message yet that one host may
    // hold (0: half the slots, at least 2); beyond that, its oldest one gives way to its
    // next once silent for a second, and until then its confirmations go unanswered.
    uint32_t m_UnheardPerHost = 0;
    // Messages and bytes all connections may hold queued or unacknowledged together, beyond the
    // few each is guaranteed (0 for the messages: what a pool of fixed size leaves after the
    // receives, the connectionless sends and each slot's guaranteed and control messages, at
    // most half of it; none for a growing pool; 0 for the bytes: no budget of bytes).
    uint32_t m_QueueBudget = 0;
    uint32_t m_QueueBudgetBytes = 0;

    bool IsValid() const;
};

enum PumperEventKind : uint32_t {
    kPumperEventConnected = 0,    // id, negotiated maxPayload
    kPumperEventDisconnected = 1, // id, reason, detail
    kPumperEventReceived = 2,     // id, node for Pumper::Receive
    kPumperEventDirect = 3,       // 0xFFFFFFFF, node for Pumper::ReceiveDirect
};
constexpr uint32_t kPumperEventKinds = 4;
constexpr uint32_t kPumperNoConnection = 0xFFFFFFFF;

struct PumperEvent {
    uint32_t m_Kind;
    uint32_t m_Id;
    uint32_t m_Value;
    uint32_t m_Detail;
};

using PumperEventHandler = void (*)(const PumperEvent& event, void* context);
using PumperLeaveCompletion = void (*)(void* context);

struct PumperEventQueue {
    struct Handler {
        PumperEventHandler m_pFunction;
        void* m_pContext;
    };
    K_List<PumperEvent> m_Events;
    Handler m_Handlers[kPumperEventKinds];
};

class Pumper {
public:
    enum State : int32_t { Stopped = 0, Running = 1, RunningLocal = 2, Leaving = 3 };

    Pumper();
    ~Pumper(); // Stop

    bool Start(const PumperSettings& settings, MessagePool* pool, K_Thread* owner);
    void Stop();
    void Leave(uint32_t detail, PumperLeaveCompletion done, void* context);
    void Update(int dispatchEvents);
    void SetHandler(uint32_t kind, PumperEventHandler function, void* context);
    // Every queued event in order to its kind's handler. A received message that the handler
    // leaves untaken is released, so ignored events cannot hold pool messages.
    void DispatchEvents();

    bool SendDirect(const NetAddress& address, const void* data, uint32_t length);
    bool SendDirectList(const NetAddress& address, const NetMessage* chain);
    NetMessage* ReceiveDirect(uint32_t node); // the caller owns (and releases) the message
    bool OpenLoopback(uint32_t* id);
    bool Connect(const NetAddress& address, uint32_t* id);
    // Every call naming a connection compares the full 32-bit id: an id of a closed connection
    // whose slot serves another peer now reaches nobody.
    bool Disconnect(uint32_t id, uint32_t detail, int polite);
    bool Send(uint32_t id, const void* data, uint32_t length, int reliable);
    bool SendList(uint32_t id, const NetMessage* chain, int reliable);
    NetMessage* Receive(uint32_t id, uint32_t node); // the caller owns (and releases) the message
    bool GetPeerAddress(uint32_t id, NetAddress* address);
    bool IsConnected(uint32_t id);
    uint32_t GetPing(uint32_t id);
    uint32_t GetUnackedCount(uint32_t id);
    void SetAcceptConnections(uint32_t flag);
    bool DropConnection(uint32_t id);
    bool RestoreSlot();
    bool GetLocalAddress(uint32_t index, NetAddress* address);
    uint32_t GetTransport();
    void SetLossTest(uint32_t sendLossPercent, uint32_t recvLossPercent);
    // Stored and handed to every connection, which reads neither (see PumperConn::SetIdleTimeouts).
    void SetIdleTimeouts(uint32_t a, uint32_t b);

    int32_t GetState() const { return m_State; }
    uint16_t GetPort(); // the socket's bound port, 0 without a socket

    // For the connections, under the lock.
    void ConnReportConnected(uint32_t id, uint32_t maxPayload);
    void ConnReportDisconnected(PumperConn* conn, uint32_t id, uint32_t reason, uint32_t detail);
    void ConnReleaseSlot(PumperConn* conn);
    void ConnReportReceived(uint32_t id, uint32_t node);
    bool SendConnectionlessPacket(const NetAddress& address, const uint8_t* data, uint32_t length);
    IoCompletion MakeConnCompletion(uint32_t slot, uint32_t record);
    bool ConnWithinBudget(uint32_t bytes) const;
    bool ConnMayConnect(const PumperConn* conn, uint32_t now); // a peer confirms its request
    void ConnQueued(uint32_t bytes);
    void ConnUnqueued(uint32_t bytes);

    // What all connections hold queued or unacknowledged, and the budget for it.
    uint32_t GetQueuedMessages();
    uint32_t GetQueuedBytes();
    uint32_t GetQueueBudget();

private:
    struct Slot {
        uint32_t m_Index;
        uint32_t m_Generation;
        PumperConn* m_pConn;
        int32_t m_List; // 0 free, 1 active, 2 reserved
        Slot* m_pPrev;
        Slot* m_pNext;
    };
    struct IoRecord {
        uint32_t m_State; // 0 free, 1 queued for sending, 2 being sent, 3 receive posted,
                          // 4 connectionless message received
        uint32_t m_Time;
        NetMessage* m_pMessage;
        IoRecord* m_pPrev;
        IoRecord* m_pNext;
        uint32_t m_Index;
    };
    class Hold;

    static void SendCompleteThunk(bool ok, NetMessage* message, void* context, uint64_t user);
    static void RecvCompleteThunk(bool ok, NetMessage* message, void* context, uint64_t user);
    static void ConnSendCompleteThunk(bool ok, NetMessage* message, void* context, uint64_t user);
    static void OwnerUpdateThunk(void* object, void* data);
    static void CreateSocketThunk(void* object, void* data);
    static void DestroySocketThunk(void* object, void* data);

    bool IsRunning() const { return m_State == Running || m_State == RunningLocal; }
    PumperConn* FindConn(uint32_t id) const; // active connection with exactly this id
    Slot* TakeFreeSlot();
    void MoveSlot(Slot* slot, int32_t list);
    ConnIds MakeConnIds(Slot* slot);
    void QueueEvent(uint32_t kind, uint32_t id, uint32_t value, uint32_t detail);
    void UpdateSends(uint32_t now);
    void UpdateRecvs(uint32_t now);
    void SendComplete(bool ok, NetMessage* message, uint32_t record);
    void RecvComplete(bool ok, NetMessage* message, uint32_t record);
    void ConnSendComplete(bool ok, NetMessage* message, uint64_t user);
    void Admit(uint32_t now, const PktConnectRequest& request, const NetAddress& source);
    void GiveWay(PumperConn* conn);
    bool SendRejectionPacket(const NetAddress& address, uint8_t reason, uint32_t id,
                             uint32_t serial);
    bool QueueConnectionless(const NetAddress& address, const uint8_t* header,
                             uint32_t headerLength, const NetPayload& payload, const char* lockText,
                             const char* recordText, const char* sourceFile);
    IoRecord* TakeIoRecord();
    void FreeIoRecord(IoRecord* record); // releases its message too
    void ReleaseIoLists();

    int32_t m_State;
    DGramSocket* m_pSocket;
    MessagePool* m_pPool;
    K_LogHandle m_Log;
    K_Random m_Random;
    K_CriticalSection m_Lock;
    PumperEventQueue m_Events;
    K_Thread* m_pOwner;
    K_ThreadCallbackHandle m_OwnerCallback;
    PumperLeaveCompletion m_pLeaveDone;
    void* m_pLeaveContext;
    uint32_t m_AcceptConnections;
    uint32_t m_AllowSameHost;
    uint32_t m_RequiredPort;
    uint32_t m_SerialCounter;
    uint32_t m_SlotCount;
    Slot* m_pSlots;
    NetRecordList<Slot> m_FreeSlots;
    NetRecordList<Slot> m_ActiveSlots;
    NetRecordList<Slot> m_ReservedSlots;
    uint32_t m_MaxPayload;
    uint32_t m_PostedRecvs;
    uint32_t m_IoRecordCount;
    IoRecord* m_pIoRecords;
    NetRecordList<IoRecord> m_IoFree;
    NetRecordList<IoRecord> m_SendQueue;
    NetRecordList<IoRecord> m_Sending;
    NetRecordList<IoRecord> m_PostedRecvList;
    NetRecordList<IoRecord> m_ReceivedDirect;
    int32_t m_RecvDone;
    int32_t m_InUpdateRecvs;
    uint32_t m_IdleTimeoutA;
    uint32_t m_IdleTimeoutB;
    PumperSettings m_Settings;
    DGramSocketParams m_SocketParams; // for creating the socket on the owner thread
    bool m_SocketCreated;
    uint32_t m_QueueBudget; // 0: none
    uint32_t m_QueueBudgetBytes; // 0: none
    uint32_t m_QueuedMessages;
    uint32_t m_QueuedBytes;
    uint32_t m_UnheardPerHost;
};
