#pragma once
// The reliable-messaging wire format: one type byte, then little-endian fields with no padding.
// Types 0-2 travel outside any connection; types 3-14 carry the receiving side's connection id
// right after the type byte. Each Write* fills a buffer of at least the packet's size and
// returns the bytes written; each Read* checks the exact length rules of its type before it
// fills anything and returns false for a datagram that breaks them, reporting the failed check
// and its byte offset as a refusal of the sender's address (or of "packet" without one).
#include <cstdint>

class NetAddress;

enum class PumperPacketType : uint8_t {
    Direct = 0,
    Reject = 1,
    ConnectRequest = 2,
    ConnectAccept = 3,
    ConnectConfirm = 4,
    ConnectConfirmAck = 5,
    DisconnectRequest = 6,
    DisconnectAck = 7,
    Abort = 8,
    Unreliable = 9,
    Reliable = 10,
    FragmentFirst = 11,
    FragmentMiddle = 12,
    FragmentLast = 13,
    AckList = 14,
};

constexpr uint32_t kPumperProtocolVersion = 2;
constexpr uint32_t kPumperTypeCount = 15;

constexpr uint32_t kDirectHeaderSize = 3;
constexpr uint32_t kRejectSize = 10;
constexpr uint32_t kConnectRequestSize = 13;
constexpr uint32_t kConnectAcceptSize = 17;
constexpr uint32_t kConnectConfirmSize = 23; // also ConnectConfirmAck, the longest control packet
constexpr uint32_t kCloseSize = 11;          // DisconnectRequest and Abort
constexpr uint32_t kDisconnectAckSize = 9;
constexpr uint32_t kUnreliableHeaderSize = 7;
constexpr uint32_t kReliableHeaderSize = 9; // also the three fragment types
constexpr uint32_t kAckListHeaderSize = 7;

// Reject reasons, which are also the disconnect reasons 0-4.
enum PumperRejectReason : uint8_t {
    kRejectNoFreeSlot = 0,
    kRejectNotAccepting = 1,
    kRejectSameHost = 2,
    kRejectWrongVersion = 3,
    kRejectWrongPort = 4,
};
constexpr uint8_t kRejectReasonLast = 4;

struct PktReject {
    uint8_t m_Reason;
    uint32_t m_Id;     // the requester's connection id
    uint32_t m_Serial; // the requester's serial
};

struct PktConnectRequest {
    uint32_t m_Version;
    uint32_t m_Id;
    uint32_t m_Serial;
};

struct PktConnectAccept {
    uint32_t m_RequesterId;
    uint32_t m_RequesterSerial;
    uint32_t m_AcceptorId;
    uint32_t m_AcceptorSerial;
};

// ConnectConfirm and ConnectConfirmAck: the receiver's id and serial, then the sender's values.
struct PktConnectConfirm {
    uint32_t m_ReceiverId;
    uint32_t m_ReceiverSerial;
    uint16_t m_FirstSequence;
    uint32_t m_Key;
    uint32_t m_MaxPayload;
    uint32_t m_RecvWindow; // low 16 bits used
};

// DisconnectRequest and Abort.
struct PktClose {
    uint32_t m_ReceiverId;
    uint32_t m_Key;
    uint8_t m_Reason; // the sender's, not read by the receiver
    uint8_t m_Detail;
};

struct PktDisconnectAck {
    uint32_t m_ReceiverId;
    uint32_t m_Key;
};

// Unreliable, Reliable and the fragments: the fields point into the datagram.
struct PktData {
    PumperPacketType m_Type;
    uint32_t m_ReceiverId;
    uint16_t m_Sequence; // 0 for Unreliable
    uint16_t m_PayloadLength;
    const uint8_t* m_pPayload;
    uint32_t m_AckCount; // whole pairs after the payload; an odd last byte is ignored
    const uint8_t* m_pAcks;
    uint32_t m_HeaderSize;
    uint16_t GetAck(uint32_t index) const;
};

struct PktAckList {
    uint32_t m_ReceiverId;
    uint16_t m_Count;
    const uint8_t* m_pAcks;
    uint16_t GetAck(uint32_t index) const;
};

uint32_t WriteDirectHeader(uint8_t* out, uint16_t payloadLength);
uint32_t WriteReject(uint8_t* out, const PktReject& packet);
uint32_t WriteConnectRequest(uint8_t* out, const PktConnectRequest& packet);
uint32_t WriteConnectAccept(uint8_t* out, const PktConnectAccept& packet);
uint32_t WriteConnectConfirm(uint8_t* out, PumperPacketType type, const PktConnectConfirm& packet);
uint32_t WriteClose(uint8_t* out, PumperPacketType type, const PktClose& packet);
uint32_t WriteDisconnectAck(uint8_t* out, const PktDisconnectAck& packet);
// The header of a data packet (7 bytes for Unreliable, else 9); payload and acknowledgements
// follow it.
uint32_t WriteDataHeader(uint8_t* out, PumperPacketType type, uint32_t receiverId,
                         uint16_t sequence, uint16_t payloadLength);
uint32_t WriteAck(uint8_t* out, uint16_t sequence);
uint32_t WriteAckListHeader(uint8_t* out, uint32_t receiverId, uint16_t count);

// Reports a datagram refused for a check outside the readers (routing, serials and keys); always
// false.
bool RefusePacket(const NetAddress* from, const char* check, uint32_t offset);

// The connection id of a packet of types 3-14 (false when the datagram is too short for one).
bool ReadConnectionId(const uint8_t* data, uint32_t length, uint32_t* id,
                      const NetAddress* from = nullptr);
// Direct: longer than 2 bytes, exactly L + 3, and L at most maxPayload.
bool ReadDirect(const uint8_t* data, uint32_t length, uint32_t maxPayload, const uint8_t** payload,
                uint16_t* payloadLength, const NetAddress* from = nullptr);
bool ReadReject(const uint8_t* data, uint32_t length, PktReject* packet,
                const NetAddress* from = nullptr); // reason 0..4 too
bool ReadConnectRequest(const uint8_t* data, uint32_t length, PktConnectRequest* packet,
                        const NetAddress* from = nullptr);
bool ReadConnectAccept(const uint8_t* data, uint32_t length, PktConnectAccept* packet,
                       const NetAddress* from = nullptr);
bool ReadConnectConfirm(const uint8_t* data, uint32_t length, PktConnectConfirm* packet,
                        const NetAddress* from = nullptr);
bool ReadClose(const uint8_t* data, uint32_t length, PktClose* packet,
               const NetAddress* from = nullptr);
bool ReadDisconnectAck(const uint8_t* data, uint32_t length, PktDisconnectAck* packet,
                       const NetAddress* from = nullptr);
bool ReadData(const uint8_t* data, uint32_t length, PktData* packet,
              const NetAddress* from = nullptr);
bool ReadAckList(const uint8_t* data, uint32_t length, PktAckList* packet,
                 const NetAddress* from = nullptr);
