#pragma once
// One end of one reliable-messaging connection. Numbers reliable packets, keeps them until they
// are acknowledged and resends them on the round-trip estimator's time-out, acknowledges what it
// receives (behind outgoing data or in AckList packets) and hands received messages over in
// sequence order; opened by the four-packet handshake and closed politely, by abort or by
// rejection. Each Pumper owns one per connection slot and calls it only under its lock.
#include "K_Network/DGramSocket.h"
#include "K_Network/MessagePool.h"
#include "K_Network/NetList.h"
#include "K_Network/PumpModRTT.h"
#include "K_Network/PumperPacket.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Log.h"

#include <cstdint>

class Pumper;

// The values one side chooses for a connection (made by Pumper::MakeConnIds).
struct ConnIds {
    uint32_t m_Id;       // slot index | generation << 16
    uint32_t m_Serial;   // never 0
    uint32_t m_Key;      // 1..32766, quoted by the peer's close packets
    uint32_t m_FirstSeq; // below 32767: the peer numbers its reliable packets from it
    uint32_t m_MaxPayload;
};

// The payload of a send: flat bytes, or a chain of pool messages whose pieces go in order.
struct NetPayload {
    const uint8_t* m_pData;
    uint32_t m_Length;
    const NetMessage* m_pChain;
    static NetPayload Flat(const void* data, uint32_t length);
    static NetPayload Chain(const NetMessage* chain);
};

// By default a reliable packet that stays unacknowledged this long ends its connection (timed
// out), so that no connection resends into silence forever. A user with a longer wait of its own
// (the session's stall check and late-player dialog) sets a longer one in the settings.
constexpr uint32_t kReliableGiveUpMs = 60000;

// A connection the peer opened must bring its first message this long after it is connected, or
// it ends (timed out): every peer of this layer's users speaks as soon as it is connected, so
// connections that stay silent only hold a slot.
constexpr uint32_t kFirstMessageMs = 10000;

// However full the budget for queued messages of all connections is, each connection may queue
// this many: a ping, an answer or a handshake always goes while others hoard the pool.
constexpr uint32_t kQueueGuaranteed = 4;

struct PumperConnParams {
    DGramSocket* m_pSocket;
    Pumper* m_pOwner;
    MessagePool* m_pPool;
    uint32_t m_SlotIndex;
    uint32_t m_MaxPayload;
    uint32_t m_ConnectTimeout;
    uint32_t m_RetryInterval;
    uint32_t m_SpareTimeout;
    uint32_t m_PacketRecords;
    uint32_t m_SendSlots;
    uint32_t m_RecvSlots;
    uint32_t m_InitialRtt;
    uint32_t m_RttSmoothing;
    uint32_t m_MaxResendTimeout;
    uint32_t m_MinAckDelay;
    K_LogHandle m_Log;
    uint32_t m_GiveUpTimeout = kReliableGiveUpMs;
    uint32_t m_FirstMessageTimeout = kFirstMessageMs;
};

// Disconnect reasons reported by connections (0-4 are the Reject reasons).
enum PumperDisconnectReason : uint32_t {
    kDisconnectAbortedLocally = 5,
    kDisconnectAbortedByPeer = 6,
    kDisconnectClosedLocally = 7,
    kDisconnectClosedByPeer = 8,
    kDisconnectTimedOut = 9,
};

constexpr uint32_t kNoNode = 0xFFFFFFFF;
// A polite close sends its first DisconnectRequest after this long and gives up after twice it.
constexpr uint32_t kDisconnectRequestDelayMs = 30000;
constexpr uint32_t kDisconnectGiveUpMs = 60000;

class PumperConn {
public:
    enum State : int32_t {
        Free = 0,
        Loopback = 1,
        Connecting = 2,
        Accepting = 3,
        Confirming = 4,
        Connected = 5,
        Disconnecting = 6,
    };

    struct SeqWindow {
        uint16_t m_Size;
        uint16_t m_Low;
        uint16_t m_High;
    };

    // The list a packet record is on.
    enum ListState : int32_t {
        kListFree = 0,
        kListHeld = 1,       // waits for the peer's window
        kListReady = 2,      // goes out at the next pass
        kListInFlight = 3,   // sent, kept until acknowledged (control packets: until sent)
        kListOutOfOrder = 4, // received ahead of the expected one
        kListReceived = 5,   // received in order, waits for PumperConn::Receive
    };

    // One packet, sent or received, on at most one list.
    struct SendRecord {
        int32_t m_ListState; // ListState
        uint32_t m_Time;     // entered its list; for in-flight packets: the first send
        NetMessage* m_pMessage;
        SendRecord* m_pPrev;
        SendRecord* m_pNext;
        int32_t m_SendPending;
        int32_t m_AckedWhilePending;
        uint32_t m_LastSendTime;
        int32_t m_AppendedAcks;
        uint32_t m_Index;
        // Discarded while its send was pending at the socket: the send completion frees it.
        int32_t m_Orphaned;
        // Counted in the owner's budget of queued sends (the bytes queued), until freed.
        int32_t m_Counted;
        uint32_t m_QueuedBytes;
    };

    PumperConn();
    ~PumperConn(); // Destroy

    bool Create(const PumperConnParams& params);
    void Destroy();

    void StartConnect(uint32_t now, const ConnIds& ids, const NetAddress& address);
    void StartAccept(uint32_t now, const ConnIds& ids, const NetAddress& address, uint32_t peerId,
                     uint32_t peerSerial);
    void ResendAccept(uint32_t now);
    void StartLoopback(uint32_t now, const ConnIds& ids);

    bool Send(uint32_t now, const NetPayload& payload, int reliable);
    NetMessage* Receive(uint32_t node); // kNoNode: the first received message
    void Disconnect(uint32_t now, uint32_t reason, uint32_t detail);
    void Abort(uint32_t reason, uint32_t detail);
    void OnReject(uint32_t serial, uint32_t reason);
    void CancelAccept();
    // Back to Free: records and their messages released, every value zeroed (no report).
    void Reset();
    // One received connection packet; the connection takes the message.
    void Dispatch(uint32_t now, PumperPacketType type, uint32_t id, NetMessage* message);
    void Update(uint32_t now);
    // The socket's answer for a send of record `index`.
    void OnSendComplete(bool ok, NetMessage* message, uint32_t index);

    bool GetPeerAddress(NetAddress* address) const;
    uint32_t GetId() const;
    uint32_t GetSerial() const;

    int32_t GetState() const { return m_State; }
    uint32_t GetOwnId() const { return m_Own.m_Id; }
    uint32_t GetPeerId() const { return m_PeerId; }
    uint32_t GetPeerSerial() const { return m_PeerSerial; }
    const NetAddress& GetPeerAddressRef() const { return m_PeerAddress; }
    uint32_t GetPing() const { return m_Rtt.GetPing(); }
    uint32_t GetUnackedCount() const;
    // Opened by the peer (accepted here), connected, and no message from it yet.
    bool IsSilent() const { return m_State == Connected && m_Accepted && !m_Heard; }
    uint32_t GetStateTime() const { return m_StateTime; }
    bool HasReceived(uint32_t node) const;
    // Kept for the session, which passes 0 for both, and read by nothing here: a connection
    // whose peer falls silent ends by the resend give-up (m_GiveUpTimeout) or the handshake
    // time-out, and the session's own stall check decides about players long before; a third
    // idle rule would only race those two.
    void SetIdleTimeouts(uint32_t a, uint32_t b) {
        m_IdleTimeoutA = a;
        m_IdleTimeoutB = b;
    }
    const PumpModRTT& GetRtt() const { return m_Rtt; }
    const SeqWindow& GetSendWindow() const { return m_SendWindow; }
    const SeqWindow& GetRecvWindow() const { return m_RecvWindow; }

private:
    struct PendingAck {
        uint32_t m_Tick;
        uint16_t m_Sequence;
    };
    struct SendTime {
        uint32_t m_Tick;
        uint16_t m_Sequence;
    };
    using RecordList = NetRecordList<SendRecord>;

    bool SendUnreliable(uint32_t now, const NetPayload& payload);
    bool SendReliable(uint32_t now, const NetPayload& payload);
    bool QueueSend(uint32_t now, const uint8_t* header, uint32_t headerLength,
                   const NetPayload& payload, bool held);
    bool MayQueue(uint32_t bytes) const; // within the owner's budget for data sends
    void CountQueued(SendRecord* record);
    void DeliverLoopback(uint32_t now, SendRecord* record, uint32_t headerLength);
    void QueueControl(uint32_t now, const uint8_t* packet, uint32_t length);
    void SendConnectRequest(uint32_t now);
    void SendConnectAccept(uint32_t now);
    void SendConnectConfirm(uint32_t now, PumperPacketType type);
    void TakePeerValues(const PktConnectConfirm& packet);

    void UpdateHandshake(uint32_t now);
    void UpdateDisconnect(uint32_t now);
    void UpdateResends(uint32_t now);
    void UpdateSends(uint32_t now);
    void SendAcks(uint32_t now);
    uint32_t AppendAcks(SendRecord* record);
    void StripAcks(SendRecord* record, bool requeue);
    void SendFailed(SendRecord* record);
    void ProcessAck(uint32_t now, uint16_t sequence);
    void AddPendingAck(uint32_t now, uint16_t sequence);
    bool PopPendingAck(uint16_t* sequence);
    void RecordSendTime(uint32_t now, uint16_t sequence);
    void ForgetSendTime(uint16_t sequence);
    void UpdateSendWindow();
    bool FitsSendWindow(uint16_t sequence) const;
    void ReceiveData(uint32_t now, const PktData& packet, NetMessage* message);
    void DeliverInOrder(uint32_t now);
    void DispatchHandshake(uint32_t now, PumperPacketType type, NetMessage* message);

    uint32_t FreeSendCapacity() const;
    uint32_t FreeRecvCapacity(bool expected) const; // expected: the packet the window waits on
    SendRecord* TakeRecord();
    void FreeRecord(SendRecord* record); // releases its message too
    RecordList* ListOf(SendRecord* record);
    void ReportDisconnected(uint32_t reason, uint32_t detail);

    int32_t m_State;
    uint32_t m_StateTime;
    uint32_t m_MaxPayload;
    int32_t m_Assembling; // fragments are never assembled here: always 0
    K_LogHandle m_Log;
    DGramSocket* m_pSocket;
    Pumper* m_pOwner;
    MessagePool* m_pPool;
    ConnIds m_Own;
    uint32_t m_PeerId;
    uint32_t m_PeerSerial;
    uint32_t m_PeerKey;
    uint32_t m_NextSendSeq; // low 16 bits used
    uint32_t m_PeerMaxPayload;
    NetAddress m_PeerAddress;
    uint32_t m_ConnectTimeout;
    uint32_t m_RetryInterval;
    uint32_t m_LastHandshakeSend;
    uint32_t m_CloseReason;
    uint32_t m_CloseDetail;
    uint32_t m_LastSendTime;
    uint32_t m_InitialRtt;
    uint32_t m_RttSmoothing;
    uint32_t m_MaxResendTimeout;
    uint32_t m_MinAckDelay;
    uint32_t m_GiveUpTimeout;
    uint32_t m_FirstMessageTimeout;
    int32_t m_Accepted; // opened by the peer
    int32_t m_Heard;    // a data packet has come on the connection
    PumpModRTT m_Rtt;
    SeqWindow m_SendWindow;
    SeqWindow m_RecvWindow;
    K_List<PendingAck> m_PendingAcks;
    uint32_t* m_pPendingAckBits; // one bit per sequence number: no duplicates, in O(1)
    K_List<SendTime> m_SendTimes;

    uint32_t m_SlotIndex;
    uint32_t m_SpareTimeout;
    uint32_t m_SendSlots;
    uint32_t m_RecvSlots;
    uint32_t m_IdleTimeoutA;
    uint32_t m_IdleTimeoutB;
    uint32_t m_RecordCount;
    SendRecord* m_pRecords;
    RecordList m_Free;
    RecordList m_Held;
    RecordList m_Ready;
    RecordList m_InFlight;
    RecordList m_OutOfOrder;
    RecordList m_Received;
};
