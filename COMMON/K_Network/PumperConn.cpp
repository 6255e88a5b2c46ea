/*
 * Runs one end of a packet connection over a socket: handshake, numbered reliable packets with
 * acknowledgements, resends, and an orderly or abrupt close. A packet on its way out sits in a
 * SendRecord that moves from m_Held or m_Ready to m_InFlight, while an arriving one goes to
 * m_Received, by way of m_OutOfOrder if it came early, until Receive hands it over. Create comes
 * first, then one of StartConnect, StartAccept or StartLoopback; after that the owner calls Update
 * regularly and feeds in packets through Dispatch and finished sends through OnSendComplete. Both
 * directions draw on one pool of records, so a backlog in one reduces the room of the other. Reset
 * brings the object back to Free, from where it can be started again without another Create.
 */
#include "K_Network/PumperConn.h"

#include "K_Network/NetLog.h"
#include "K_Network/NetTime.h"
#include "K_Network/Pumper.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Memory.h"

#include <cstring>

namespace pumperconn_internal {
namespace {

// Sequence numbers are 16 bits wide. The pending-acknowledgement bitmap keeps one bit per number,
// which makes 65536 / 32 = 2048 words, or 8 KB for a connection.
constexpr uint32_t kSequenceSpace = 65536;
constexpr uint32_t kAckBitWords = kSequenceSpace / 32;
// A window wider than half the sequence space could not tell old numbers from new ones.
constexpr uint32_t kLargestWindow = kSequenceSpace / 2;
constexpr uint32_t kExpectedPacketReserve = 1;

// Outgoing and stored packets keep their header: the type byte and, for data packets, the
// sequence number at bytes 5..6.
uint8_t TypeOf(const NetMessage* message) {
    return message->m_pBuffer[message->m_Start];
}

// Reads the number low byte first: bytes 0x34 0x12 give 0x1234. It works only while the header is
// still at m_Start, so it must not be used on a message whose header has been consumed for
// delivery.
uint16_t SequenceOf(const NetMessage* message) {
    const uint8_t* at = message->m_pBuffer + message->m_Start + 5;
    return uint16_t(at[0] | at[1] << 8);
}

// A range test, so it depends on the enum keeping Reliable and the fragment types next to each
// other.
bool IsReliableType(uint8_t type) {
    return type >= uint8_t(PumperPacketType::Reliable) &&
           type <= uint8_t(PumperPacketType::FragmentLast);
}

uint16_t WindowSize(uint32_t slots) {
    return uint16_t(slots > kLargestWindow ? kLargestWindow : slots);
}

// Sequence s lies in the window that starts at low and holds size numbers (modulo 65536).
bool InWindow(uint16_t low, uint16_t size, uint16_t s) {
    // The cast back to 16 bits makes the test work across the wrap, because the subtraction itself
    // is done in int. With low 65530 and size 64, s = 3 gives 9 and lies inside, while s = 65529
    // gives 65535 and lies outside.
    return uint16_t(s - low) < size;
}

} // namespace
} // namespace pumperconn_internal

using namespace pumperconn_internal;

// The payload keeps the caller's pointer, so the bytes must stay valid until Send has written them
// into a pool message.
NetPayload NetPayload::Flat(const void* data, uint32_t length) {
    return NetPayload{static_cast<const uint8_t*>(data), length, nullptr};
}

// Adds up the used bytes of the pieces, so the size checks in Send need not walk the chain again.
// A null chain gives length 0 and a null m_pChain, which QueueSend treats as an empty flat
// payload.
NetPayload NetPayload::Chain(const NetMessage* chain) {
    uint32_t length = 0;
    for (const NetMessage* pPiece = chain; pPiece; pPiece = pPiece->m_pNext)
        length += pPiece->m_End - pPiece->m_Start;
    return NetPayload{nullptr, length, chain};
}

// Takes no memory. The null m_pRecords marks the object as not yet created, which lets Destroy run
// on it without effect.
PumperConn::PumperConn()
    : m_State(Free), m_StateTime(0), m_MaxPayload(0), m_Assembling(0), m_Log(nullptr),
      m_pSocket(nullptr), m_pOwner(nullptr), m_pPool(nullptr), m_Own{}, m_PeerId(0),
      m_PeerSerial(0), m_PeerKey(0), m_NextSendSeq(0), m_PeerMaxPayload(0), m_ConnectTimeout(0),
      m_RetryInterval(0), m_LastHandshakeSend(0), m_CloseReason(0), m_CloseDetail(0),
      m_LastSendTime(0), m_InitialRtt(0), m_RttSmoothing(0), m_MaxResendTimeout(0),
      m_MinAckDelay(0), m_GiveUpTimeout(kReliableGiveUpMs),
      m_FirstMessageTimeout(kFirstMessageMs), m_Accepted(0), m_Heard(0), m_SendWindow{}, m_RecvWindow{},
      m_PendingAcks(64, 64),
      m_pPendingAckBits(nullptr), m_SendTimes(64, 64), m_SlotIndex(0), m_SpareTimeout(0),
      m_SendSlots(0), m_RecvSlots(0), m_IdleTimeoutA(0), m_IdleTimeoutB(0), m_RecordCount(0),
      m_pRecords(nullptr) {}

PumperConn::~PumperConn() {
    Destroy();
}

bool PumperConn::Create(const PumperConnParams& params) {
    // Must come before the members are overwritten: messages left from an earlier Create have to
    // go back to the pool they came from, not to the new one.
    Destroy();
    m_pSocket = params.m_pSocket;
    m_pOwner = params.m_pOwner;
    m_pPool = params.m_pPool;
    m_SlotIndex = params.m_SlotIndex;
    m_MaxPayload = params.m_MaxPayload;
    m_ConnectTimeout = params.m_ConnectTimeout;
    m_RetryInterval = params.m_RetryInterval;
    m_SpareTimeout = params.m_SpareTimeout;
    m_SendSlots = params.m_SendSlots;
    m_RecvSlots = params.m_RecvSlots;
    m_InitialRtt = params.m_InitialRtt;
    m_RttSmoothing = params.m_RttSmoothing;
    m_MaxResendTimeout = params.m_MaxResendTimeout;
    m_MinAckDelay = params.m_MinAckDelay;
    m_GiveUpTimeout = params.m_GiveUpTimeout;
    m_FirstMessageTimeout = params.m_FirstMessageTimeout;
    m_Log = params.m_Log;
    m_RecordCount = params.m_PacketRecords;
    // One array serves sends, early arrivals and delivered messages alike; the slot counts given
    // to the lists below limit what each direction may use of it. Zeroed records start without a
    // message and with no send pending, which OnSendComplete and Destroy test.
    m_pRecords = static_cast<SendRecord*>(K_AllocZeroed(m_RecordCount, sizeof(SendRecord)));
    m_pPendingAckBits = static_cast<uint32_t*>(K_AllocZeroed(kAckBitWords, sizeof(uint32_t)));
    m_Free.Init(m_RecordCount);
    m_Held.Init(m_SendSlots);
    m_Ready.Init(m_SendSlots);
    m_InFlight.Init(m_SendSlots);
    m_OutOfOrder.Init(m_RecvSlots);
    m_Received.Init(m_RecvSlots);
    for (uint32_t i = 0; i < m_RecordCount; ++i) {
        // The index stays fixed for the life of the array. The owner receives it in
        // ConnReportReceived and passes it to Receive, and a socket completion carries it back to
        // OnSendComplete.
        m_pRecords[i].m_Index = i;
        m_Free.AddTail(&m_pRecords[i]);
    }
    m_State = Free;
    return true;
}

// Messages whose send is still pending at the socket stay with the socket: its completion
// releases them (the owner routes completions that find no connection to the pool).
void PumperConn::Destroy() {
    if (!m_pRecords) return;
    for (uint32_t i = 0; i < m_RecordCount; ++i) {
        SendRecord& record = m_pRecords[i];
        if (record.m_pMessage && !record.m_SendPending) m_pPool->Release(record.m_pMessage);
    }
    K_Free(m_pRecords);
    K_Free(m_pPendingAckBits);
    m_pRecords = nullptr;
    m_pPendingAckBits = nullptr;
    m_RecordCount = 0;
    m_PendingAcks.RemoveAll();
    m_SendTimes.RemoveAll();
    m_State = Free;
}

// ---------------------------------------------------------------------------------------------
// Opening

void PumperConn::StartConnect(uint32_t now, const ConnIds& ids, const NetAddress& address) {
    // Start of the side that opens: Connecting until a ConnectAccept arrives, then Confirming,
    // then Connected. The peer's id, serial and key are not known yet.
    m_State = Connecting;
    m_StateTime = now;
    m_Accepted = m_Heard = 0;
    m_Own = ids;
    m_MaxPayload = ids.m_MaxPayload;
    m_PeerAddress = address;
    m_Rtt.Init(m_InitialRtt, m_RttSmoothing, m_MaxResendTimeout, m_MinAckDelay);
    uint16_t size = WindowSize(m_RecvSlots);
    // The peer numbers its reliable packets from our m_FirstSeq, which it learns from our confirm
    // packet, so the window can be set before any contact. With a first number of 65500 and 64
    // slots the upper end wraps to 27.
    m_RecvWindow = SeqWindow{size, uint16_t(ids.m_FirstSeq), uint16_t(ids.m_FirstSeq + size - 1)};
    // Has to follow the setting of m_PeerAddress, because QueueSend stamps that address on the
    // message. The packet leaves with the next UpdateSends.
    SendConnectRequest(now);
}

void PumperConn::StartAccept(uint32_t now, const ConnIds& ids, const NetAddress& address,
                             uint32_t peerId, uint32_t peerSerial) {
    m_State = Accepting;
    m_StateTime = now;
    // Marks this as the accepting side, which arms the first-message limit in UpdateHandshake once
    // the connection is up.
    m_Accepted = 1;
    m_Heard = 0;
    m_Own = ids;
    m_MaxPayload = ids.m_MaxPayload;
    m_PeerAddress = address;
    m_PeerId = peerId;
    m_PeerSerial = peerSerial;
    m_Rtt.Init(m_InitialRtt, m_RttSmoothing, m_MaxResendTimeout, m_MinAckDelay);
    uint16_t size = WindowSize(m_RecvSlots);
    m_RecvWindow = SeqWindow{size, uint16_t(ids.m_FirstSeq), uint16_t(ids.m_FirstSeq + size - 1)};
    SendConnectAccept(now);
}

void PumperConn::ResendAccept(uint32_t now) {
    // The timer in UpdateHandshake does not repeat a ConnectAccept, so the owner must call this
    // when one has to go out again. In other states it does nothing.
    if (m_State == Accepting) SendConnectAccept(now);
}

void PumperConn::StartLoopback(uint32_t now, const ConnIds& ids) {
    // The connection is its own peer: both halves of the agreement are filled from the same ids
    // and no handshake takes place. QueueSend then moves messages straight to m_Received without
    // using the socket.
    m_State = Loopback;
    m_StateTime = now;
    m_Accepted = m_Heard = 0;
    m_Own = ids;
    m_MaxPayload = ids.m_MaxPayload;
    m_PeerId = ids.m_Id;
    m_PeerSerial = ids.m_Serial;
    m_PeerKey = ids.m_Key;
    m_PeerMaxPayload = ids.m_MaxPayload;
    m_NextSendSeq = ids.m_FirstSeq;
    m_PeerAddress.Clear();
    if (m_pSocket) m_pSocket->GetLocalAddress(0, &m_PeerAddress);
    uint16_t size = WindowSize(m_RecvSlots);
    m_SendWindow = SeqWindow{size, uint16_t(ids.m_FirstSeq), uint16_t(ids.m_FirstSeq + size - 1)};
    m_RecvWindow = m_SendWindow;
    // Reported last, so an owner that sends from inside this call finds ids, windows and state
    // complete.
    m_pOwner->ConnReportConnected(m_Own.m_Id, m_MaxPayload);
}

void PumperConn::SendConnectRequest(uint32_t now) {
    uint8_t packet[kConnectRequestSize];
    uint32_t length = WriteConnectRequest(
        packet, PktConnectRequest{kPumperProtocolVersion, m_Own.m_Id, m_Own.m_Serial});
    QueueControl(now, packet, length);
    // Set even if the queue refused the packet, so a refusal is treated like a loss and tried
    // again after m_RetryInterval.
    m_LastHandshakeSend = now;
}

void PumperConn::SendConnectAccept(uint32_t now) {
    uint8_t packet[kConnectAcceptSize];
    // The requester's own id and serial come first, so that it can match the answer to its
    // request. Ours follow, and it will quote them from then on.
    uint32_t length = WriteConnectAccept(
        packet, PktConnectAccept{m_PeerId, m_PeerSerial, m_Own.m_Id, m_Own.m_Serial});
    QueueControl(now, packet, length);
    m_LastHandshakeSend = now;
}

void PumperConn::SendConnectConfirm(uint32_t now, PumperPacketType type) {
    // Our half of the agreement: the number the peer must start counting from, the key it must
    // quote to close, and the payload and window we can take.
    PktConnectConfirm confirm{m_PeerId,    m_PeerSerial,       uint16_t(m_Own.m_FirstSeq),
                              m_Own.m_Key, m_Own.m_MaxPayload, m_RecvSlots};
    uint8_t packet[kConnectConfirmSize];
    uint32_t length = WriteConnectConfirm(packet, type, confirm);
    QueueControl(now, packet, length);
    // A ConnectConfirmAck is not repeated by timer. If it is lost, the peer sends its
    // ConnectConfirm again and the Connected state answers with another one.
    if (type == PumperPacketType::ConnectConfirm) m_LastHandshakeSend = now;
}

// The peer's half of the agreement: we number our reliable packets from its first sequence
// number, and its window bounds how far ahead of its oldest unacknowledged packet we may send.
void PumperConn::TakePeerValues(const PktConnectConfirm& packet) {
    m_NextSendSeq = packet.m_FirstSequence;
    m_PeerKey = packet.m_Key;
    m_PeerMaxPayload = packet.m_MaxPayload;
    // Only the low 16 bits of the field count. DispatchHandshake has already turned away a value
    // whose low half is 0, which would leave a window that no packet fits.
    uint16_t size = WindowSize(packet.m_RecvWindow & 0xFFFF);
    m_SendWindow =
        SeqWindow{size, packet.m_FirstSequence, uint16_t(packet.m_FirstSequence + size - 1)};
    // Both ends settle on the smaller limit: 1400 here and 1200 at the peer gives 1200 on each
    // side.
    if (m_PeerMaxPayload < m_MaxPayload) m_MaxPayload = m_PeerMaxPayload;
}

// ---------------------------------------------------------------------------------------------
// Sending

bool PumperConn::Send(uint32_t now, const NetPayload& payload, int reliable) {
    // Disconnecting refuses new data too, so that the queues can run empty and the closing request
    // can go out.
    if (m_State != Connected && m_State != Loopback) return false;
    m_LastSendTime = now;
    return reliable ? SendReliable(now, payload) : SendUnreliable(now, payload);
}

bool PumperConn::SendUnreliable(uint32_t now, const NetPayload& payload) {
    // There is no splitting into fragments, so a payload longer than one packet is refused.
    // Unreliable data carries 0 as its sequence number and takes no part in the window.
    if (payload.m_Length > m_MaxPayload) return false;
    if (!MayQueue(kUnreliableHeaderSize + payload.m_Length)) return false;
    uint8_t header[kUnreliableHeaderSize];
    uint32_t length = WriteDataHeader(header, PumperPacketType::Unreliable, m_PeerId, 0,
                                      uint16_t(payload.m_Length));
    return QueueSend(now, header, length, payload, false);
}

// The sequence number is spent only once the packet is queued: a refused send must leave no
// gap that the receiver would wait on for ever.
bool PumperConn::SendReliable(uint32_t now, const NetPayload& payload) {
    // The test for 0 also protects the division that follows.
    if (m_MaxPayload == 0 || payload.m_Length > m_MaxPayload) return false;
    // A payload shorter than the limit needs 1 record; one that fills it exactly asks for 2, since
    // 1200 / 1200 + 1 = 2. The same figure is compared with the pool's free messages, where a
    // negative count skips that comparison.
    uint32_t needed = payload.m_Length / m_MaxPayload + 1;
    int32_t poolFree = m_pPool->GetFreeCount();
    if (FreeSendCapacity() < needed || (poolFree >= 0 && uint32_t(poolFree) < needed)) return false;
    if (!MayQueue(kReliableHeaderSize + payload.m_Length)) return false;
    uint16_t sequence = uint16_t(m_NextSendSeq);
    uint8_t header[kReliableHeaderSize];
    uint32_t length = WriteDataHeader(header, PumperPacketType::Reliable, m_PeerId, sequence,
                                      uint16_t(payload.m_Length));
    // Packets beyond the peer's window wait as held; the receiver would drop them (and
    // acknowledge them as repeats), so sending them early would lose them.
    bool held = m_State != Loopback && (m_Held.GetCount() > 0 || !FitsSendWindow(sequence));
    // While one packet is held, later ones are held as well, even if an acknowledgement has just
    // made room for them. That keeps m_Held in sequence order, which UpdateSends relies on when it
    // stops at the first packet that does not fit.
    if (!QueueSend(now, header, length, payload, held)) return false;
    m_NextSendSeq = uint16_t(m_NextSendSeq + 1);
    return true;
}

bool PumperConn::QueueSend(uint32_t now, const uint8_t* header, uint32_t headerLength,
                           const NetPayload& payload, bool held) {
    // The capacity tests come before a message is locked, so a refusal here has nothing to undo,
    // and TakeRecord below can count on a free record.
    if (FreeSendCapacity() == 0 || m_Free.GetCount() == 0) return false;
    // A loopback message occupies a receive slot at once. It counts as the expected packet because
    // nothing can arrive ahead of it, so it may use the last free record.
    if (m_State == Loopback && FreeRecvCapacity(true) == 0) return false;
    NetMessage* message = m_pPool->Lock(headerLength + payload.m_Length);
    if (!message) return false;
    int ok = m_pPool->Write(message, header, headerLength, 1);
    if (payload.m_pChain) {
        for (const NetMessage* pPiece = payload.m_pChain; pPiece && ok; pPiece = pPiece->m_pNext)
            ok = m_pPool->Write(message, pPiece->m_pBuffer + pPiece->m_Start,
                                pPiece->m_End - pPiece->m_Start, 1);
    } else if (payload.m_Length) {
        ok = ok && m_pPool->Write(message, payload.m_pData, payload.m_Length, 1);
    }
    // No record has been taken yet at this point, so releasing the message undoes everything.
    if (!ok) {
        m_pPool->Release(message);
        return false;
    }
    m_pPool->SetAddress(message, m_PeerAddress);
    SendRecord* record = TakeRecord();
    record->m_pMessage = message;
    record->m_Time = now;
    if (m_State == Loopback) {
        uint8_t type = header[0];
        if (type != uint8_t(PumperPacketType::Unreliable) &&
            type != uint8_t(PumperPacketType::Reliable))
            K_FATAL(u"Illegal loopback packet type in PumperConn::QueueSend().");
        DeliverLoopback(now, record, headerLength);
        return true;
    }
    record->m_ListState = held ? kListHeld : kListReady;
    (held ? m_Held : m_Ready).AddTail(record);
    CountQueued(record);
    return true;
}

// Data waits in the pool until the peer acknowledges it, so peers that never do would take
// every message, and with them every receive, from all connections: beyond its guaranteed few,
// a connection queues only while all of them together are within the owner's budget.
bool PumperConn::MayQueue(uint32_t bytes) const {
    // Loopback messages wait for no acknowledgement and are not counted with the owner, so its
    // budget does not apply.
    if (m_State == Loopback) return true;
    uint32_t mine = m_Held.GetCount() + m_Ready.GetCount() + m_InFlight.GetCount();
    return mine < kQueueGuaranteed || m_pOwner->ConnWithinBudget(bytes);
}

void PumperConn::CountQueued(SendRecord* record) {
    // The size is stored because the message changes later: acknowledgements are appended and cut
    // off again. If 1210 bytes were queued and the packet grew to 1218, FreeRecord must still give
    // back 1210.
    record->m_Counted = 1;
    record->m_QueuedBytes = record->m_pMessage->m_End - record->m_pMessage->m_Start;
    m_pOwner->ConnQueued(record->m_QueuedBytes);
}

void PumperConn::DeliverLoopback(uint32_t now, SendRecord* record, uint32_t headerLength) {
    // Drops the header, so the receiver gets the bare payload just as it does for a packet from
    // the network.
    m_pPool->Consume(record->m_pMessage, headerLength);
    record->m_ListState = kListReceived;
    record->m_Time = now;
    m_Received.AddTail(record);
    m_SendWindow.m_Low = uint16_t(m_SendWindow.m_Low + 1);
    m_SendWindow.m_High = uint16_t(m_SendWindow.m_High + 1);
    // Comes after the record is on m_Received and marked as such, because the owner may call
    // Receive with this index from inside the report, and that frees the record.
    m_pOwner->ConnReportReceived(m_Own.m_Id, record->m_Index);
}

void PumperConn::QueueControl(uint32_t now, const uint8_t* packet, uint32_t length) {
    // The result is dropped on purpose. Requests and confirms are repeated by timer, a closing
    // request is tried again by UpdateDisconnect, and an unanswered peer repeats its own confirm.
    QueueSend(now, packet, length, NetPayload{nullptr, 0, nullptr}, false);
}

// ---------------------------------------------------------------------------------------------
// Receiving

NetMessage* PumperConn::Receive(uint32_t node) {
    if (m_State == Free) return nullptr;
    SendRecord* record = nullptr;
    // kNoNode takes the oldest message. A specific index is checked first, so one that is out of
    // range or already taken gives null instead of another list's record.
    if (node == kNoNode)
        record = m_Received.GetHead();
    else if (HasReceived(node))
        record = &m_pRecords[node];
    if (!record) return nullptr;
    m_Received.Remove(record);
    NetMessage* message = record->m_pMessage;
    // Cleared before FreeRecord, which releases a message still attached to the record. From here
    // the caller owns the message and must return it to the pool.
    record->m_pMessage = nullptr;
    FreeRecord(record);
    return message;
}

bool PumperConn::HasReceived(uint32_t node) const {
    return node < m_RecordCount && m_pRecords[node].m_ListState == kListReceived;
}

void PumperConn::Dispatch(uint32_t now, PumperPacketType type, uint32_t id, NetMessage* message) {
    // Points into the message, so it may be used only as long as the message has not been released
    // or handed on.
    const NetAddress* from = &message->m_Address;
    // Dispatch owns the message from the start: each path releases it, stores it in a record or
    // passes it to a handler that does. Id and sender must both match before a byte of the packet
    // is acted on.
    if (m_State == Free || id != m_Own.m_Id || message->m_Address != m_PeerAddress) {
        RefusePacket(from, "connection id or sender does not match the connection", 1);
        m_pPool->Release(message);
        return;
    }
    const uint8_t* data = message->m_pBuffer + message->m_Start;
    uint32_t length = message->m_End - message->m_Start;
    switch (type) {
    case PumperPacketType::Unreliable: {
        PktData packet;
        if (m_State != Connected || !ReadData(data, length, &packet, from)) break;
        // A data packet from the peer lifts the first-message limit; acknowledgement lists and
        // handshake repeats do not.
        m_Heard = 1;
        // ProcessAck can call the owner through FreeRecord, so the state is tested again for each
        // acknowledgement and once more after the loop.
        for (uint32_t i = 0; i < packet.m_AckCount && m_State == Connected; ++i)
            ProcessAck(now, packet.GetAck(i));
        if (m_State != Connected || FreeRecvCapacity(false) == 0) break;
        // Cuts off the acknowledgements behind the payload. With a payload of 100 bytes and three
        // acknowledgements, 6 bytes go from the end; Consume then removes the header at the front.
        m_pPool->Truncate(message, length - packet.m_HeaderSize - packet.m_PayloadLength);
        m_pPool->Consume(message, packet.m_HeaderSize);
        SendRecord* record = TakeRecord();
        record->m_pMessage = message;
        record->m_ListState = kListReceived;
        record->m_Time = now;
        m_Received.AddTail(record);
        m_pOwner->ConnReportReceived(m_Own.m_Id, record->m_Index);
        return;
    }
    case PumperPacketType::Reliable:
    case PumperPacketType::FragmentFirst:
    case PumperPacketType::FragmentMiddle:
    case PumperPacketType::FragmentLast: {
        PktData packet;
        if (!ReadData(data, length, &packet, from)) break;
        ReceiveData(now, packet, message);
        return;
    }
    case PumperPacketType::AckList: {
        PktAckList packet;
        if ((m_State != Connected && m_State != Disconnecting) ||
            !ReadAckList(data, length, &packet, from))
            break;
        for (uint32_t i = 0; i < packet.m_Count && m_State != Free; ++i)
            ProcessAck(now, packet.GetAck(i));
        break;
    }
    case PumperPacketType::ConnectAccept:
    case PumperPacketType::ConnectConfirm:
    case PumperPacketType::ConnectConfirmAck:
    case PumperPacketType::DisconnectRequest:
    case PumperPacketType::DisconnectAck:
    case PumperPacketType::Abort:
        DispatchHandshake(now, type, message);
        return;
    default:
        break;
    }
    m_pPool->Release(message);
}

// Fragments (types 11-13) are never sent by this layer, which refuses messages longer than one
// packet; held for reassembly they would chain pool messages without bound, so they are
// dropped. Acknowledgements riding on data are taken in Disconnecting too: the data still in
// flight there can only be released by them.
void PumperConn::ReceiveData(uint32_t now, const PktData& packet, NetMessage* message) {
    // Also owns the message on every path. The checks run in a fixed order: state, window, room,
    // and only then is the packet acknowledged and stored.
    if (packet.m_Type != PumperPacketType::Reliable ||
        (m_State != Connected && m_State != Disconnecting)) {
        m_pPool->Release(message);
        return;
    }
    for (uint32_t i = 0; i < packet.m_AckCount && m_State != Free; ++i)
        ProcessAck(now, packet.GetAck(i));
    // While closing, the payload is dropped but still acknowledged, so that the peer stops
    // resending it and can empty its own queue.
    if (m_State == Disconnecting) AddPendingAck(now, packet.m_Sequence);
    if (m_State != Connected) {
        m_pPool->Release(message);
        return;
    }
    m_Heard = 1;
    uint32_t length = message->m_End - message->m_Start;
    m_pPool->Truncate(message, length - packet.m_HeaderSize - packet.m_PayloadLength);
    uint16_t sequence = packet.m_Sequence;
    if (!InWindow(m_RecvWindow.m_Low, m_RecvWindow.m_Size, sequence)) {
        // Acknowledged again because the first acknowledgement may have been lost; without an
        // answer the peer would resend the packet until it gave up.
        AddPendingAck(now, sequence); // a repeat of a packet delivered before
        m_pPool->Release(message);
        return;
    }
    // Dropped without an acknowledgement, so the peer keeps the packet and sends it again later.
    // The packet the window waits on may take the last free record; an early one may not.
    if (FreeRecvCapacity(sequence == m_RecvWindow.m_Low) == 0) {
        m_pPool->Release(message);
        return;
    }
    // From here the peer may forget the packet, so this must come after the room check. The
    // duplicate found further down is acknowledged by it as well.
    AddPendingAck(now, sequence);
    if (sequence == m_RecvWindow.m_Low) {
        m_pPool->Consume(message, kReliableHeaderSize);
        m_RecvWindow.m_Low = uint16_t(m_RecvWindow.m_Low + 1);
        m_RecvWindow.m_High = uint16_t(m_RecvWindow.m_High + 1);
        SendRecord* record = TakeRecord();
        record->m_pMessage = message;
        record->m_ListState = kListReceived;
        record->m_Time = now;
        m_Received.AddTail(record);
        m_pOwner->ConnReportReceived(m_Own.m_Id, record->m_Index);
        // The new packet may close a gap. If 10 was expected while 11 and 12 are stored, its
        // arrival delivers 10, 11 and 12 in turn and the window then starts at 13. Had the report
        // above led to a Reset, m_OutOfOrder would be empty and nothing would happen.
        DeliverInOrder(now);
        return;
    }
    // Looks for a copy already stored. A second one would take another record and, once the first
    // was delivered, lie below the window with nothing left to remove it.
    for (SendRecord* stored = m_OutOfOrder.GetHead(); stored; stored = stored->m_pNext) {
        if (SequenceOf(stored->m_pMessage) == sequence) {
            m_pPool->Release(message);
            return;
        }
    }
    SendRecord* record = TakeRecord();
    record->m_pMessage = message;
    record->m_ListState = kListOutOfOrder;
    record->m_Time = now;
    // Stored with its header still on, since the sequence number is read from there until the
    // packet is delivered.
    m_OutOfOrder.AddTail(record);
}

void PumperConn::DeliverInOrder(uint32_t now) {
    // m_OutOfOrder is in order of arrival, not of sequence, so each round searches it from the
    // head for the next number. It ends at the first gap. Moving a record between the two receive
    // lists leaves the receive capacity unchanged.
    for (;;) {
        SendRecord* found = nullptr;
        for (SendRecord* stored = m_OutOfOrder.GetHead(); stored; stored = stored->m_pNext) {
            if (SequenceOf(stored->m_pMessage) == m_RecvWindow.m_Low) {
                found = stored;
                break;
            }
        }
        if (!found) return;
        m_OutOfOrder.Remove(found);
        m_pPool->Consume(found->m_pMessage, kReliableHeaderSize);
        m_RecvWindow.m_Low = uint16_t(m_RecvWindow.m_Low + 1);
        m_RecvWindow.m_High = uint16_t(m_RecvWindow.m_High + 1);
        found->m_ListState = kListReceived;
        found->m_Time = now;
        m_Received.AddTail(found);
        m_pOwner->ConnReportReceived(m_Own.m_Id, found->m_Index);
    }
}

void PumperConn::DispatchHandshake(uint32_t now, PumperPacketType type, NetMessage* message) {
    // Every handshake and closing packet has a fixed length of at most 23 bytes: a copy lets
    // the message go back to the pool before the answers below take messages of their own.
    uint8_t data[kConnectConfirmSize];
    uint32_t length = m_pPool->CopyOut(message, data, sizeof data);
    // Copied because the address is part of the message, which is released next.
    NetAddress source = message->m_Address;
    m_pPool->Release(message);
    if (length == 0) return;
    switch (type) {
    case PumperPacketType::ConnectAccept: {
        PktConnectAccept packet;
        if (!ReadConnectAccept(data, length, &packet, &source) || m_State != Connecting) return;
        // The serial ties the answer to this attempt, so an accept that quotes a different one
        // cannot complete the handshake.
        if (packet.m_RequesterSerial != m_Own.m_Serial) {
            RefusePacket(&source, "ConnectAccept quotes another serial", 5);
            return;
        }
        m_PeerId = packet.m_AcceptorId;
        m_PeerSerial = packet.m_AcceptorSerial;
        // m_StateTime is left alone: m_ConnectTimeout covers Connecting and Confirming together,
        // counted from StartConnect.
        m_State = Confirming;
        SendConnectConfirm(now, PumperPacketType::ConnectConfirm);
        return;
    }
    case PumperPacketType::ConnectConfirm: {
        PktConnectConfirm packet;
        if (!ReadConnectConfirm(data, length, &packet, &source)) return;
        if (packet.m_ReceiverSerial != m_Own.m_Serial) {
            RefusePacket(&source, "ConnectConfirm quotes another serial", 5);
            return;
        }
        // A repeated confirm means our answer was lost or is late. Answering again is enough;
        // taking the peer's values a second time would set the send numbering back to its start.
        if (m_State == Connected) {
            SendConnectConfirm(now, PumperPacketType::ConnectConfirmAck);
            return;
        }
        if (m_State != Accepting) return;
        // A window of 0 would hold every packet for ever: no peer of this layer sends one.
        if ((packet.m_RecvWindow & 0xFFFF) == 0) {
            RefusePacket(&source, "ConnectConfirm offers a receive window of 0", 19);
            return;
        }
        // The owner can still say no. The state then stays Accepting, so a later ConnectConfirm
        // asks again until the time-out.
        if (!m_pOwner->ConnMayConnect(this, now)) return;
        m_State = Connected;
        m_StateTime = now;
        // Must precede the report, because it may lower m_MaxPayload to the peer's limit.
        TakePeerValues(packet);
        SendConnectConfirm(now, PumperPacketType::ConnectConfirmAck);
        m_pOwner->ConnReportConnected(m_Own.m_Id, m_MaxPayload);
        return;
    }
    case PumperPacketType::ConnectConfirmAck: {
        PktConnectConfirm packet;
        // Requiring Confirming lets the first answer through and ignores repeats, which would
        // otherwise restart the send window in mid-connection.
        if (!ReadConnectConfirm(data, length, &packet, &source) || m_State != Confirming) return;
        if (packet.m_ReceiverSerial != m_Own.m_Serial) {
            RefusePacket(&source, "ConnectConfirmAck quotes another serial", 5);
            return;
        }
        if ((packet.m_RecvWindow & 0xFFFF) == 0) {
            RefusePacket(&source, "ConnectConfirmAck offers a receive window of 0", 19);
            return;
        }
        TakePeerValues(packet);
        m_State = Connected;
        m_StateTime = now;
        m_pOwner->ConnReportConnected(m_Own.m_Id, m_MaxPayload);
        return;
    }
    case PumperPacketType::DisconnectRequest: {
        PktClose packet;
        if (!ReadClose(data, length, &packet, &source)) return;
        if (packet.m_Key != m_Own.m_Key) {
            RefusePacket(&source, "DisconnectRequest quotes another key", 5);
            return;
        }
        uint8_t answer[kDisconnectAckSize];
        uint32_t size = WriteDisconnectAck(answer, PktDisconnectAck{m_PeerId, m_PeerKey});
        // Sent outside the connection's queues, because Reset below frees whatever is queued. The
        // id and key are read before Reset clears them.
        m_pOwner->SendConnectionlessPacket(source, answer, size);
        // Has to come before Reset, which clears the id that the report passes to the owner.
        ReportDisconnected(kDisconnectClosedByPeer, packet.m_Detail);
        Reset();
        return;
    }
    case PumperPacketType::DisconnectAck: {
        PktDisconnectAck packet;
        if (!ReadDisconnectAck(data, length, &packet, &source)) return;
        if (packet.m_Key != m_Own.m_Key) {
            RefusePacket(&source, "DisconnectAck quotes another key", 5);
            return;
        }
        // The peer has confirmed our request, so the reason and detail saved by Disconnect are
        // reported now.
        ReportDisconnected(m_CloseReason, m_CloseDetail);
        Reset();
        return;
    }
    case PumperPacketType::Abort: {
        PktClose packet;
        if (!ReadClose(data, length, &packet, &source)) return;
        if (packet.m_Key != m_Own.m_Key) {
            RefusePacket(&source, "Abort quotes another key", 5);
            return;
        }
        ReportDisconnected(kDisconnectAbortedByPeer, packet.m_Detail);
        Reset();
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Periodic work

void PumperConn::Update(uint32_t now) {
    // Each step can end in Reset, hence the repeated tests for Free. Sends run before SendAcks so
    // that waiting acknowledgements first ride on data packets, and only those left over get a
    // packet of their own. Loopback has nothing to time.
    if (m_State == Free || m_State == Loopback) return;
    UpdateDisconnect(now);
    if (m_State == Free) return;
    UpdateHandshake(now);
    if (m_State == Free) return;
    UpdateResends(now);
    if (m_State == Free) return;
    UpdateSends(now);
    SendAcks(now);
}

// Every span here is measured by NetTicksSince: right across the counter's wrap, and a stamp
// taken after this step read its clock counts as no time.
void PumperConn::UpdateHandshake(uint32_t now) {
    uint32_t elapsed = NetTicksSince(m_StateTime, now);
    uint32_t sinceSend = NetTicksSince(m_LastHandshakeSend, now);
    switch (m_State) {
    case Accepting:
        // This side only waits; a connection that the peer never confirms is dropped here.
        if (elapsed > m_ConnectTimeout) Abort(kDisconnectTimedOut, 0);
        return;
    case Connecting:
        if (elapsed > m_ConnectTimeout)
            Abort(kDisconnectTimedOut, 0);
        else if (sinceSend > m_RetryInterval)
            SendConnectRequest(now);
        return;
    case Confirming:
        if (elapsed > m_ConnectTimeout)
            Abort(kDisconnectTimedOut, 0);
        else if (sinceSend > m_RetryInterval)
            SendConnectConfirm(now, PumperPacketType::ConnectConfirm);
        return;
    // A connection we accepted must bring a first data packet within m_FirstMessageTimeout, or it
    // is aborted. One we opened is exempt, since StartConnect leaves m_Accepted at 0.
    case Connected:
        // stateTime is when the connection was made.
        if (m_Accepted && !m_Heard && elapsed > m_FirstMessageTimeout)
            Abort(kDisconnectTimedOut, 0);
        return;
    default:
        return;
    }
}

void PumperConn::UpdateDisconnect(uint32_t now) {
    if (m_State != Disconnecting) return;
    uint32_t elapsed = NetTicksSince(m_StateTime, now);
    // The upper limit for the whole close, counted from Disconnect: it ends even if data stays
    // unacknowledged or the peer does not answer.
    if (elapsed > kDisconnectGiveUpMs) {
        ReportDisconnected(m_CloseReason, m_CloseDetail);
        Reset();
        return;
    }
    // The request waits until earlier data has been acknowledged and a minimum delay has passed.
    // After that it repeats about once per smoothed round trip, and not while a previous request
    // is still queued or at the socket.
    if (elapsed < kDisconnectRequestDelayMs || m_Held.GetCount() || m_Ready.GetCount() ||
        m_InFlight.GetCount() || NetTicksSince(m_LastSendTime, now) < m_Rtt.GetSrtt())
        return;
    m_LastSendTime = now;
    uint8_t packet[kCloseSize];
    // Only the low 8 bits of reason and detail travel, so a detail of 300 reaches the peer as 44.
    // The local report keeps the full values.
    uint32_t length =
        WriteClose(packet, PumperPacketType::DisconnectRequest,
                   PktClose{m_PeerId, m_PeerKey, uint8_t(m_CloseReason), uint8_t(m_CloseDetail)});
    QueueControl(now, packet, length);
}

// Every packet due by the time-out as it stands goes again, and the time-out doubles once for
// the round: doubled for each packet, a few losses together would push it to its ceiling and
// hold every turn behind it. A resent packet gives no round-trip sample: its acknowledgement may
// answer either send, and counted from the first it would grow the estimate with every loss.
void PumperConn::UpdateResends(uint32_t now) {
    const uint32_t timeout = m_Rtt.GetResendTimeout();
    int resent = 0;
    SendRecord* record = m_InFlight.GetHead();
    while (record) {
        SendRecord* next = record->m_pNext;
        // A message still at the socket must not be handed over a second time or have
        // acknowledgements written into it. Control and unreliable packets are not resent.
        if (record->m_SendPending || record->m_AckedWhilePending ||
            !IsReliableType(TypeOf(record->m_pMessage))) {
            record = next;
            continue;
        }
        // Measured from m_Time, the first send, whereas the resend test below uses the latest one.
        // Disconnecting has its own limit in UpdateDisconnect.
        if (m_State == Connected && NetTicksSince(record->m_Time, now) >= m_GiveUpTimeout) {
            Abort(kDisconnectTimedOut, 0);
            return;
        }
        if (NetTicksSince(record->m_LastSendTime, now) >= timeout) {
            resent = 1;
            ForgetSendTime(SequenceOf(record->m_pMessage));
            record->m_AppendedAcks = int32_t(AppendAcks(record));
            record->m_SendPending = 1;
            uint32_t previousSend = record->m_LastSendTime;
            record->m_LastSendTime = now;
            if (!m_pSocket ||
                !m_pSocket->Send(record->m_pMessage,
                                 m_pOwner->MakeConnCompletion(m_SlotIndex, record->m_Index))) {
                NET_LOG(m_Log, "PumperConn",
                        "Pumper:  SendTo() failed in PumperConn::UpdateResends().");
                // The refused attempt does not count as a send, so the packet is still due in the
                // next pass. SendFailed also uses this stamp for the acknowledgements it puts
                // back, so they do not wait afresh.
                record->m_LastSendTime = previousSend;
                SendFailed(record);
            }
        }
        record = next;
    }
    if (resent) m_Rtt.BackOff();
}

void PumperConn::UpdateSends(uint32_t now) {
    // Held packets go out, in order, as soon as they fit the peer's window.
    while (SendRecord* held = m_Held.GetHead()) {
        // Stops at the first packet that does not fit instead of looking further, so that packets
        // leave in sequence order.
        if (!FitsSendWindow(SequenceOf(held->m_pMessage))) break;
        m_Held.Remove(held);
        held->m_ListState = kListReady;
        held->m_Time = now;
        m_Ready.AddTail(held);
    }
    // With m_InFlight full the rest stays in m_Ready until acknowledgements or completions make
    // room.
    if (m_InFlight.IsFull()) {
        NET_LOG(m_Log, "PumperConn", "Error in PumperConn::UpdateSends() - No free blocks.");
        return;
    }
    while (SendRecord* record = m_Ready.GetHead()) {
        if (m_InFlight.IsFull()) {
            NET_LOG(m_Log, "PumperConn", "Error in PumperConn::UpdateSends() - No free blocks 2.");
            return;
        }
        m_Ready.Remove(record);
        uint8_t type = TypeOf(record->m_pMessage);
        // Done at the last moment, so the packet takes the acknowledgements pending now and not
        // those from when it was queued.
        record->m_AppendedAcks = int32_t(AppendAcks(record));
        record->m_ListState = kListInFlight;
        record->m_Time = now;
        record->m_LastSendTime = now;
        record->m_SendPending = 1;
        m_InFlight.AddTail(record);
        if (IsReliableType(type)) RecordSendTime(now, SequenceOf(record->m_pMessage));
        // A send that succeeds at once runs its completion before Send returns, and that may
        // free the record: nothing touches it afterwards.
        if (!m_pSocket || !m_pSocket->Send(record->m_pMessage, m_pOwner->MakeConnCompletion(
                                                                   m_SlotIndex, record->m_Index))) {
            NET_LOG(m_Log, "PumperConn", "Pumper:  SendTo() failed in PumperConn::UpdateSends().");
            SendFailed(record);
        }
    }
}

// A socket refusal or a failed completion: a reliable packet stays in flight for the resend
// pass (its acknowledgements go back to the pending list); anything else is released.
void PumperConn::SendFailed(SendRecord* record) {
    record->m_SendPending = 0;
    // If the acknowledgement came while the send was pending, the packet has reached the peer by
    // an earlier send and needs no resend, so it is freed like an unreliable one.
    if (IsReliableType(TypeOf(record->m_pMessage)) && !record->m_AckedWhilePending) {
        StripAcks(record, true);
        return;
    }
    m_InFlight.Remove(record);
    FreeRecord(record);
}

void PumperConn::OnSendComplete(bool ok, NetMessage* message, uint32_t index) {
    SendRecord* record = index < m_RecordCount ? &m_pRecords[index] : nullptr;
    // The record may have been reused, so index, message and pending flag must all agree.
    // Otherwise no record owns the message and it goes straight back to the pool.
    if (!record || record->m_pMessage != message || !record->m_SendPending) {
        m_pPool->Release(message);
        return;
    }
    // Reset gave up this record while the socket still held its message. The message is released
    // here and the pointer cleared, so that FreeRecord does not release it twice; FreeRecord then
    // lowers the owner's byte count and makes the record usable again.
    if (record->m_Orphaned) {
        m_pPool->Release(message);
        record->m_pMessage = nullptr;
        record->m_Orphaned = 0;
        record->m_SendPending = 0;
        FreeRecord(record);
        return;
    }
    if (!ok) {
        NET_LOG(m_Log, "PumperConn", "Pumper:  Send failure indicated in Pumper::SendComplete().");
        SendFailed(record);
        return;
    }
    if (IsReliableType(TypeOf(message)) && !record->m_AckedWhilePending) {
        record->m_SendPending = 0;
        StripAcks(record, false); // a resend carries the acknowledgements pending by then
        return;
    }
    // Reached by packets that need no acknowledgement and by those acknowledged while the send was
    // pending: nothing waits for them any more.
    record->m_SendPending = 0;
    m_InFlight.Remove(record);
    FreeRecord(record);
}

uint32_t PumperConn::AppendAcks(SendRecord* record) {
    uint8_t type = TypeOf(record->m_pMessage);
    if (type != uint8_t(PumperPacketType::Unreliable) &&
        type != uint8_t(PumperPacketType::Reliable) &&
        type != uint8_t(PumperPacketType::FragmentLast))
        return 0;
    NetMessage* message = record->m_pMessage;
    uint32_t count = 0;
    uint16_t sequence;
    // Room is tested before a number is popped, since a popped number that found no space would be
    // lost. With 5 bytes left in the block, two acknowledgements go in and 1 byte stays unused.
    while (m_pPool->GetBlockSize() - message->m_End >= 2 && PopPendingAck(&sequence)) {
        uint8_t bytes[2];
        WriteAck(bytes, sequence);
        m_pPool->Write(message, bytes, 2, 0);
        ++count;
    }
    return count;
}

void PumperConn::StripAcks(SendRecord* record, bool requeue) {
    uint32_t count = uint32_t(record->m_AppendedAcks);
    NetMessage* message = record->m_pMessage;
    // The appended numbers are the last 2 * count bytes: for three of them and an m_End of 120
    // they start at 114. With requeue they return to the pending list because they did not go out.
    // They are cut off in both cases, or the next AppendAcks would write behind stale ones.
    if (requeue) {
        const uint8_t* at = message->m_pBuffer + message->m_End - 2 * count;
        for (uint32_t i = 0; i < count; ++i)
            AddPendingAck(record->m_LastSendTime, uint16_t(at[2 * i] | at[2 * i + 1] << 8));
    }
    m_pPool->Truncate(message, 2 * count);
    record->m_AppendedAcks = 0;
}

void PumperConn::ProcessAck(uint32_t now, uint16_t sequence) {
    for (K_List<SendTime>::Node* pNode = m_SendTimes.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        if (pNode->m_Data.m_Sequence != sequence) continue;
        uint32_t sample = NetTicksSince(pNode->m_Data.m_Tick, now);
        // A reply within the same tick counts as 1, so a sample of 0 never reaches the estimate.
        m_Rtt.AddSample(sample ? sample : 1);
        m_SendTimes.Remove(pNode);
        break;
    }
    SendRecord* found = nullptr;
    for (SendRecord* record = m_InFlight.GetHead(); record; record = record->m_pNext) {
        // Records already marked as acknowledged are passed over, so a repeated acknowledgement
        // finds nothing and leaves the window as it is.
        if (!record->m_AckedWhilePending && IsReliableType(TypeOf(record->m_pMessage)) &&
            SequenceOf(record->m_pMessage) == sequence) {
            found = record;
            break;
        }
    }
    if (!found) return;
    // The socket still uses the message, so the record can only be marked for now.
    // UpdateSendWindow treats it as acknowledged already.
    if (found->m_SendPending) {
        found->m_AckedWhilePending = 1; // the send completion releases it
    } else {
        m_InFlight.Remove(found);
        FreeRecord(found);
    }
    UpdateSendWindow();
}

// The window starts at the oldest packet not yet acknowledged: the receiver's next expected
// number is never below it, so nothing inside it can lie beyond the receiver's window.
void PumperConn::UpdateSendWindow() {
    // Finds how far the oldest unacknowledged packet lies behind the next number, modulo 65536.
    // With next = 5 and packets 65534 and 2 outstanding, the distances are 7 and 3, so the window
    // starts at 65534 and, for a size of 64, ends at 61. With nothing outstanding it starts at
    // next.
    uint16_t next = uint16_t(m_NextSendSeq);
    uint16_t back = 0;
    RecordList* lists[] = {&m_Held, &m_Ready, &m_InFlight};
    for (RecordList* list : lists) {
        for (SendRecord* record = list->GetHead(); record; record = record->m_pNext) {
            if (record->m_AckedWhilePending || !IsReliableType(TypeOf(record->m_pMessage)))
                continue;
            uint16_t distance = uint16_t(next - SequenceOf(record->m_pMessage));
            if (distance > back) back = distance;
        }
    }
    m_SendWindow.m_Low = uint16_t(next - back);
    m_SendWindow.m_High = uint16_t(m_SendWindow.m_Low + m_SendWindow.m_Size - 1);
}

bool PumperConn::FitsSendWindow(uint16_t sequence) const {
    return InWindow(m_SendWindow.m_Low, m_SendWindow.m_Size, sequence);
}

void PumperConn::RecordSendTime(uint32_t now, uint16_t sequence) {
    // Keeps the earlier stamp if the number is already listed, so one number has one entry.
    for (K_List<SendTime>::Node* pNode = m_SendTimes.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data.m_Sequence == sequence) return;
    m_SendTimes.AddTail(SendTime{now, sequence});
}

void PumperConn::ForgetSendTime(uint16_t sequence) {
    for (K_List<SendTime>::Node* pNode = m_SendTimes.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        if (pNode->m_Data.m_Sequence != sequence) continue;
        m_SendTimes.Remove(pNode);
        return;
    }
}

void PumperConn::AddPendingAck(uint32_t now, uint16_t sequence) {
    // The bitmap mirrors m_PendingAcks: a bit is set exactly while its number is in the list,
    // which finds duplicates without a search. Number 70 is bit 6 of word 2. A repeat keeps the
    // older time stamp, so it cannot postpone the acknowledgement.
    uint32_t& word = m_pPendingAckBits[sequence >> 5];
    uint32_t bit = 1u << (sequence & 31);
    if (word & bit) return;
    word |= bit;
    m_PendingAcks.AddTail(PendingAck{now, sequence});
}

bool PumperConn::PopPendingAck(uint16_t* sequence) {
    PendingAck ack;
    // An empty list leaves the output untouched. Otherwise the bit is cleared together with the
    // entry, so the number can be added again later.
    if (!m_PendingAcks.RemoveHead(&ack)) return false;
    m_pPendingAckBits[ack.m_Sequence >> 5] &= ~(1u << (ack.m_Sequence & 31));
    *sequence = ack.m_Sequence;
    return true;
}

void PumperConn::SendAcks(uint32_t now) {
    bool hadAcks = m_PendingAcks.GetCount() > 0;
    bool built = false;
    // How many 2-byte numbers one packet takes: a limit of 1200 allows 601, reduced if the pool
    // block has less room behind the header. The minimum of 1 matters, because with 0 the loop
    // below would pop nothing and not advance.
    uint32_t perPacket = (m_MaxPayload + 2) / 2;
    uint32_t room = (m_pPool->GetBlockSize() - kAckListHeaderSize) / 2;
    if (perPacket > room) perPacket = room;
    if (perPacket == 0) perPacket = 1;
    while (K_List<PendingAck>::Node* pOldest = m_PendingAcks.GetHeadNode()) {
        // The list is in order of adding, so testing the oldest is enough. Once it is due, newer
        // ones that fit go along before their own delay has passed.
        if (NetTicksSince(pOldest->m_Data.m_Tick, now) < m_Rtt.GetAckDelay()) break;
        if (FreeSendCapacity() == 0) break;
        NetMessage* message = m_pPool->Lock(m_MaxPayload + kReliableHeaderSize);
        // Nothing has been popped yet, so the acknowledgements stay pending for the next pass.
        if (!message) break;
        uint32_t count = m_PendingAcks.GetCount();
        if (count > perPacket) count = perPacket;
        uint8_t header[kAckListHeaderSize];
        // The count is written ahead of the numbers, so exactly that many must follow; it was
        // limited to the length of the list, and each pop below therefore succeeds.
        m_pPool->Write(message, header, WriteAckListHeader(header, m_PeerId, uint16_t(count)), 1);
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t sequence = 0;
            PopPendingAck(&sequence);
            uint8_t bytes[2];
            WriteAck(bytes, sequence);
            m_pPool->Write(message, bytes, 2, 1);
        }
        m_pPool->SetAddress(message, m_PeerAddress);
        SendRecord* record = TakeRecord();
        record->m_pMessage = message;
        record->m_ListState = kListReady;
        record->m_Time = now;
        m_Ready.AddTail(record);
        CountQueued(record);
        built = true;
    }
    // UpdateSends has already run in this pass of Update, so without this call the new packets
    // would wait for the next one.
    if (hadAcks && built && m_PendingAcks.GetCount() == 0) UpdateSends(now);
}

// ---------------------------------------------------------------------------------------------
// Closing

void PumperConn::Disconnect(uint32_t now, uint32_t reason, uint32_t detail) {
    // Loopback ends at once and Connected closes in an orderly way, with UpdateDisconnect doing
    // the rest. In the other states Abort takes over with its own reason, so a second Disconnect
    // cuts short a close that is still waiting.
    if (m_State == Loopback) {
        ReportDisconnected(reason, detail);
        Reset();
    } else if (m_State == Connected) {
        m_State = Disconnecting;
        m_StateTime = now;
        m_CloseReason = reason;
        m_CloseDetail = detail;
        // Makes the first closing request wait for at least one smoothed round trip.
        m_LastSendTime = now;
    } else {
        Abort(kDisconnectAbortedLocally, detail);
    }
}

void PumperConn::Abort(uint32_t reason, uint32_t detail) {
    if (m_State == Free) return;
    if (m_State != Loopback) {
        uint8_t packet[kCloseSize];
        uint32_t length =
            WriteClose(packet, PumperPacketType::Abort,
                       PktClose{m_PeerId, m_PeerKey, uint8_t(reason), uint8_t(detail)});
        // Sent three times because nothing is left after Reset to repeat a lost one, and directly
        // because Reset empties the queues.
        for (int i = 0; i < 3; ++i)
            m_pOwner->SendConnectionlessPacket(m_PeerAddress, packet, length);
    }
    ReportDisconnected(reason, detail);
    Reset();
}

void PumperConn::OnReject(uint32_t serial, uint32_t reason) {
    // Only the opening side, before it is connected, can be rejected. The peer's reason is
    // reported unchanged.
    if (m_State != Connecting && m_State != Confirming) return;
    // The owner routes a Reject here only when it comes from this connection's peer.
    if (serial != m_Own.m_Serial) {
        RefusePacket(&m_PeerAddress, "Reject quotes another serial", 6);
        return;
    }
    ReportDisconnected(reason, 0);
    Reset();
}

void PumperConn::CancelAccept() {
    if (m_State != Accepting) return;
    // This connection was not yet reported as connected, so the owner gets the slot back without a
    // disconnect report.
    m_pOwner->ConnReleaseSlot(this);
    Reset();
}

void PumperConn::ReportDisconnected(uint32_t reason, uint32_t detail) {
    m_pOwner->ConnReportDisconnected(this, m_Own.m_Id, reason, detail);
}

void PumperConn::Reset() {
    RecordList* lists[] = {&m_Held, &m_Ready, &m_InFlight, &m_OutOfOrder, &m_Received};
    for (RecordList* list : lists) {
        while (SendRecord* record = list->PopHead()) {
            if (record->m_SendPending) {
                // The socket still holds the message, so the record stays off every list until
                // OnSendComplete returns it to m_Free. Until then a restarted connection has that
                // many fewer free records.
                record->m_Orphaned = 1;
                record->m_ListState = kListFree;
                continue;
            }
            FreeRecord(record);
        }
    }
    uint16_t sequence;
    // Popped one at a time so that the bitmap bits are cleared too. Emptying only the list would
    // leave them set, and AddPendingAck would then ignore those numbers in the next connection.
    while (PopPendingAck(&sequence)) {
    }
    m_SendTimes.RemoveAll();
    m_Own = ConnIds{};
    m_PeerId = m_PeerSerial = m_PeerKey = 0;
    m_NextSendSeq = 0;
    m_PeerMaxPayload = 0;
    m_PeerAddress.Clear();
    m_SendWindow = SeqWindow{};
    m_RecvWindow = SeqWindow{};
    m_CloseReason = m_CloseDetail = 0;
    m_Assembling = 0;
    m_Rtt.Init(0, 1, 0, 0);
    m_Accepted = m_Heard = 0;
    m_State = Free;
}

// ---------------------------------------------------------------------------------------------
// Records

// Sends and packets received ahead of the expected one share the records. Both leave one
// record free for the packet the receive window waits on: once sends and early arrivals had
// taken every record, the expected packet was dropped on both sides alike, no early packet could
// be delivered, and two peers sending to each other stalled for good.
uint32_t PumperConn::FreeSendCapacity() const {
    uint32_t used = m_Held.GetCount() + m_Ready.GetCount() + m_InFlight.GetCount();
    uint32_t free = m_Free.GetCount();
    // The second test also keeps the subtraction of the reserve below from going under 0.
    if (used >= m_SendSlots || free <= kExpectedPacketReserve) return 0;
    uint32_t room = m_SendSlots - used;
    free -= kExpectedPacketReserve;
    // The tighter limit decides: with 64 slots, 10 used and 5 free records, there is room for 54
    // by slots but for 4 by records, so the answer is 4.
    return room < free ? room : free;
}

uint32_t PumperConn::FreeRecvCapacity(bool expected) const {
    uint32_t used = m_OutOfOrder.GetCount() + m_Received.GetCount();
    // With one free record left, the expected packet still gets room for 1 and an early or
    // unreliable one gets 0.
    uint32_t reserve = expected ? 0 : kExpectedPacketReserve;
    uint32_t free = m_Free.GetCount();
    if (used >= m_RecvSlots || free <= reserve) return 0;
    uint32_t room = m_RecvSlots - used;
    free -= reserve;
    return room < free ? room : free;
}

PumperConn::SendRecord* PumperConn::TakeRecord() {
    SendRecord* record = m_Free.PopHead();
    if (!record) return nullptr;
    // Clears what the last use left behind, except m_Index. The record is on no list now, so the
    // caller must put it on one and set m_ListState to match.
    record->m_ListState = kListFree;
    record->m_Time = 0;
    record->m_pMessage = nullptr;
    record->m_SendPending = 0;
    record->m_AckedWhilePending = 0;
    record->m_LastSendTime = 0;
    record->m_AppendedAcks = 0;
    record->m_Orphaned = 0;
    record->m_Counted = 0;
    record->m_QueuedBytes = 0;
    return record;
}

void PumperConn::FreeRecord(SendRecord* record) {
    // The record must already be off its list. The stored size is given back to the owner, and a
    // message still attached goes back to the pool.
    if (record->m_Counted) m_pOwner->ConnUnqueued(record->m_QueuedBytes);
    record->m_Counted = 0;
    record->m_QueuedBytes = 0;
    if (record->m_pMessage) m_pPool->Release(record->m_pMessage);
    record->m_pMessage = nullptr;
    record->m_ListState = kListFree;
    record->m_SendPending = 0;
    record->m_AckedWhilePending = 0;
    // Added at the tail while TakeRecord pops the head, so an index rests as long as possible
    // before it names another message.
    m_Free.AddTail(record);
}

uint32_t PumperConn::GetUnackedCount() const {
    // Held packets are counted without a look at their type, since only SendReliable queues
    // anything as held. The other two lists also carry control and unreliable packets.
    uint32_t count = m_Held.GetCount();
    const RecordList* lists[] = {&m_Ready, &m_InFlight};
    for (const RecordList* list : lists)
        for (SendRecord* record = list->GetHead(); record; record = record->m_pNext)
            if (!record->m_AckedWhilePending && IsReliableType(TypeOf(record->m_pMessage))) ++count;
    return count;
}

bool PumperConn::GetPeerAddress(NetAddress* address) const {
    // On false the caller's address is left untouched.
    if (m_State != Connected && m_State != Loopback) return false;
    *address = m_PeerAddress;
    return true;
}

uint32_t PumperConn::GetId() const {
    // An id of 0 stands for no open connection, and that includes one that is already closing.
    return (m_State == Connected || m_State == Loopback) ? m_Own.m_Id : 0;
}

uint32_t PumperConn::GetSerial() const {
    return (m_State == Connected || m_State == Loopback) ? m_Own.m_Serial : 0;
}
