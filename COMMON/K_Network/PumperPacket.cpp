/*
 * Turns the messaging layer's packets into bytes and back, multi-byte numbers lowest byte first.
 * Each writer fills a caller's buffer from its start and returns the bytes written; it gets no
 * buffer size, so the caller must provide enough room. Each reader checks lengths and, except for
 * the bare id reader, the type before it fills its output, so a refused datagram leaves the output
 * untouched. Refusals are reported in one place and come back as false. Payloads and
 * acknowledgements are not copied: the results point into the datagram, which must outlive them.
 */
#include "K_Network/PumperPacket.h"

#include "K_Network/NetAddress.h"
#include "k_standard/K_Refusal.h"

#include <cstdio>

namespace pumperpacket_internal {
namespace {

// The Put helpers return their size so that a writer can advance its offset with each field. The
// order of those calls is the wire layout, and the readers repeat it as fixed offsets, so both
// must change together.
uint32_t Put8(uint8_t* out, uint8_t value) {
    out[0] = value;
    return 1;
}

// Writing byte by byte makes the result independent of the host's byte order and allows odd
// addresses: 0x1234 goes out as 0x34, 0x12.
uint32_t Put16(uint8_t* out, uint16_t value) {
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    return 2;
}

uint32_t Put32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
    return 4;
}

uint16_t Get16(const uint8_t* in) {
    return uint16_t(in[0] | in[1] << 8);
}

// Each byte is widened to unsigned before the shift; a top byte of 0x80 or more shifted by 24 as a
// plain int would reach the sign bit.
uint32_t Get32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// One line for a refused datagram: its sender's address and port ("packet" when the caller has
// no address), the check and the byte offset. Always false, for the readers' returns.
bool Refuse(const NetAddress* from, const char* check, uint32_t offset) {
    K_String text;
    // An address that cannot be turned into text is reported like a missing one, under the name
    // "packet".
    if (from && from->ToString(text)) {
        char source[96];
        std::snprintf(source, sizeof source, "%s:%u", text.GetNarrow(), unsigned(from->GetPort()));
        K_ReportRefusal(source, check, offset);
    } else {
        K_ReportRefusal("packet", check, offset);
    }
    return false;
}

// A packet of one fixed size: a short one fails where it ends, a long one at its first extra byte.
bool HasSize(const uint8_t* data, uint32_t length, uint32_t size, const char* check,
             const NetAddress* from) {
    if (!data || length == 0) return Refuse(from, "empty datagram", 0);
    // The offset tells both cases apart: with a size of 10, a 7-byte datagram is reported at 7 and
    // a 12-byte one at 10.
    if (length != size) return Refuse(from, check, length < size ? length : size);
    return true;
}

// Looks at the first byte only, so the caller must still check the length before it reads further.
bool IsType(const uint8_t* data, uint32_t length, PumperPacketType type, const char* check,
            const NetAddress* from) {
    if (!data || length == 0) return Refuse(from, "empty datagram", 0);
    if (data[0] != uint8_t(type)) return Refuse(from, check, 0);
    return true;
}

} // namespace
} // namespace pumperpacket_internal

using namespace pumperpacket_internal;

// Lets code that makes its own checks on a packet report them in the same form as the readers
// here.
bool RefusePacket(const NetAddress* from, const char* check, uint32_t offset) {
    return Refuse(from, check, offset);
}

// The index is not checked and must be below m_AckCount. Entries are two bytes each, so index 3
// reads bytes 6 and 7 of the list.
uint16_t PktData::GetAck(uint32_t index) const {
    return Get16(m_pAcks + 2 * index);
}

uint16_t PktAckList::GetAck(uint32_t index) const {
    return Get16(m_pAcks + 2 * index);
}

// Returns 3, the offset at which the caller places the payload. The length given must be exactly
// what follows, since ReadDirect refuses any difference.
uint32_t WriteDirectHeader(uint8_t* out, uint16_t payloadLength) {
    uint32_t at = Put8(out, uint8_t(PumperPacketType::Direct));
    return at + Put16(out + at, payloadLength);
}

uint32_t WriteReject(uint8_t* out, const PktReject& packet) {
    uint32_t at = Put8(out, uint8_t(PumperPacketType::Reject));
    at += Put8(out + at, packet.m_Reason);
    at += Put32(out + at, packet.m_Id);
    return at + Put32(out + at, packet.m_Serial);
}

uint32_t WriteConnectRequest(uint8_t* out, const PktConnectRequest& packet) {
    uint32_t at = Put8(out, uint8_t(PumperPacketType::ConnectRequest));
    at += Put32(out + at, packet.m_Version);
    at += Put32(out + at, packet.m_Id);
    return at + Put32(out + at, packet.m_Serial);
}

uint32_t WriteConnectAccept(uint8_t* out, const PktConnectAccept& packet) {
    uint32_t at = Put8(out, uint8_t(PumperPacketType::ConnectAccept));
    at += Put32(out + at, packet.m_RequesterId);
    at += Put32(out + at, packet.m_RequesterSerial);
    at += Put32(out + at, packet.m_AcceptorId);
    return at + Put32(out + at, packet.m_AcceptorSerial);
}

// Confirm and its answer share this layout and differ only in the type byte. The 16-bit sequence
// puts the key at offset 11, and the whole packet comes to 23 bytes.
uint32_t WriteConnectConfirm(uint8_t* out, PumperPacketType type, const PktConnectConfirm& packet) {
    uint32_t at = Put8(out, uint8_t(type));
    at += Put32(out + at, packet.m_ReceiverId);
    at += Put32(out + at, packet.m_ReceiverSerial);
    at += Put16(out + at, packet.m_FirstSequence);
    at += Put32(out + at, packet.m_Key);
    at += Put32(out + at, packet.m_MaxPayload);
    return at + Put32(out + at, packet.m_RecvWindow);
}

uint32_t WriteClose(uint8_t* out, PumperPacketType type, const PktClose& packet) {
    uint32_t at = Put8(out, uint8_t(type));
    at += Put32(out + at, packet.m_ReceiverId);
    at += Put32(out + at, packet.m_Key);
    at += Put8(out + at, packet.m_Reason);
    return at + Put8(out + at, packet.m_Detail);
}

uint32_t WriteDisconnectAck(uint8_t* out, const PktDisconnectAck& packet) {
    uint32_t at = Put8(out, uint8_t(PumperPacketType::DisconnectAck));
    at += Put32(out + at, packet.m_ReceiverId);
    return at + Put32(out + at, packet.m_Key);
}

uint32_t WriteDataHeader(uint8_t* out, PumperPacketType type, uint32_t receiverId,
                         uint16_t sequence, uint16_t payloadLength) {
    uint32_t at = Put8(out, uint8_t(type));
    at += Put32(out + at, receiverId);
    // An Unreliable packet carries no sequence, so its header is 7 bytes instead of 9 and the
    // argument is ignored. In both forms the payload length is the last field of the header, which
    // ReadData relies on.
    if (type != PumperPacketType::Unreliable) at += Put16(out + at, sequence);
    return at + Put16(out + at, payloadLength);
}

// An entry has no type or count of its own. Behind a data payload the receiver works out the
// number of entries from the bytes left over; in an AckList packet the header states it.
uint32_t WriteAck(uint8_t* out, uint16_t sequence) {
    return Put16(out, sequence);
}

// The count must equal the entries appended afterwards, or ReadAckList refuses the packet.
uint32_t WriteAckListHeader(uint8_t* out, uint32_t receiverId, uint16_t count) {
    uint32_t at = Put8(out, uint8_t(PumperPacketType::AckList));
    at += Put32(out + at, receiverId);
    return at + Put16(out + at, count);
}

// Takes bytes 1 to 4 without looking at the type, so it suits only packets whose first field is an
// id. A Reject has its reason there and a ConnectRequest its version.
bool ReadConnectionId(const uint8_t* data, uint32_t length, uint32_t* id, const NetAddress* from) {
    if (!data || length < 5)
        return Refuse(from, "connection packet shorter than its type and id", data ? length : 0);
    *id = Get32(data + 1);
    return true;
}

bool ReadDirect(const uint8_t* data, uint32_t length, uint32_t maxPayload, const uint8_t** payload,
                uint16_t* payloadLength, const NetAddress* from) {
    if (!IsType(data, length, PumperPacketType::Direct, "not a Direct packet", from)) return false;
    if (length <= 2) return Refuse(from, "Direct packet shorter than its header", length);
    uint16_t declared = Get16(data + 1);
    // The match must be exact: a declared length of 100 needs a datagram of 103 bytes. Nothing may
    // trail a Direct payload, unlike a data packet, where acknowledgements follow.
    if (length != uint32_t(declared) + kDirectHeaderSize)
        return Refuse(from, "Direct packet length differs from its length field", 1);
    if (declared > maxPayload)
        return Refuse(from, "Direct payload longer than the largest payload", 1);
    *payload = data + kDirectHeaderSize;
    *payloadLength = declared;
    return true;
}

bool ReadReject(const uint8_t* data, uint32_t length, PktReject* packet, const NetAddress* from) {
    // The type is tested first, so another kind of packet is reported as such and not as a wrong
    // size.
    if (!IsType(data, length, PumperPacketType::Reject, "not a Reject packet", from) ||
        !HasSize(data, length, kRejectSize, "Reject packet is not 10 bytes long", from))
        return false;
    // Reasons stop at 4 because a connection's own disconnect reasons start at 5; a larger value
    // from the peer would read as one of those.
    if (data[1] > kRejectReasonLast) return Refuse(from, "Reject reason above 4", 1);
    packet->m_Reason = data[1];
    packet->m_Id = Get32(data + 2);
    packet->m_Serial = Get32(data + 6);
    return true;
}

bool ReadConnectRequest(const uint8_t* data, uint32_t length, PktConnectRequest* packet,
                        const NetAddress* from) {
    if (!IsType(data, length, PumperPacketType::ConnectRequest, "not a ConnectRequest packet",
                from) ||
        !HasSize(data, length, kConnectRequestSize, "ConnectRequest packet is not 13 bytes long",
                 from))
        return false;
    // The version is only extracted here; whether it is acceptable is for the caller to decide.
    packet->m_Version = Get32(data + 1);
    packet->m_Id = Get32(data + 5);
    packet->m_Serial = Get32(data + 9);
    return true;
}

bool ReadConnectAccept(const uint8_t* data, uint32_t length, PktConnectAccept* packet,
                       const NetAddress* from) {
    if (!IsType(data, length, PumperPacketType::ConnectAccept, "not a ConnectAccept packet",
                from) ||
        !HasSize(data, length, kConnectAcceptSize, "ConnectAccept packet is not 17 bytes long",
                 from))
        return false;
    packet->m_RequesterId = Get32(data + 1);
    packet->m_RequesterSerial = Get32(data + 5);
    packet->m_AcceptorId = Get32(data + 9);
    packet->m_AcceptorSerial = Get32(data + 13);
    return true;
}

bool ReadConnectConfirm(const uint8_t* data, uint32_t length, PktConnectConfirm* packet,
                        const NetAddress* from) {
    // The size comes first because both accepted types have the same one, and this check also
    // rules out null and empty input before data[0] is read.
    if (!HasSize(data, length, kConnectConfirmSize,
                 "ConnectConfirm or ConnectConfirmAck packet is not 23 bytes long", from))
        return false;
    if (data[0] != uint8_t(PumperPacketType::ConnectConfirm) &&
        data[0] != uint8_t(PumperPacketType::ConnectConfirmAck))
        return Refuse(from, "not a ConnectConfirm or ConnectConfirmAck packet", 0);
    packet->m_ReceiverId = Get32(data + 1);
    packet->m_ReceiverSerial = Get32(data + 5);
    packet->m_FirstSequence = Get16(data + 9);
    packet->m_Key = Get32(data + 11);
    packet->m_MaxPayload = Get32(data + 15);
    packet->m_RecvWindow = Get32(data + 19);
    return true;
}

// Serves both closing packets, which share one layout. The reader does not record which of the two
// came, so a caller that must know looks at the type byte.
bool ReadClose(const uint8_t* data, uint32_t length, PktClose* packet, const NetAddress* from) {
    if (!HasSize(data, length, kCloseSize, "DisconnectRequest or Abort packet is not 11 bytes long",
                 from))
        return false;
    if (data[0] != uint8_t(PumperPacketType::DisconnectRequest) &&
        data[0] != uint8_t(PumperPacketType::Abort))
        return Refuse(from, "not a DisconnectRequest or Abort packet", 0);
    packet->m_ReceiverId = Get32(data + 1);
    packet->m_Key = Get32(data + 5);
    packet->m_Reason = data[9];
    packet->m_Detail = data[10];
    return true;
}

bool ReadDisconnectAck(const uint8_t* data, uint32_t length, PktDisconnectAck* packet,
                       const NetAddress* from) {
    if (!IsType(data, length, PumperPacketType::DisconnectAck, "not a DisconnectAck packet",
                from) ||
        !HasSize(data, length, kDisconnectAckSize, "DisconnectAck packet is not 9 bytes long",
                 from))
        return false;
    packet->m_ReceiverId = Get32(data + 1);
    packet->m_Key = Get32(data + 5);
    return true;
}

// Splits a data packet into header, payload and the acknowledgements that fill the rest. For a
// Reliable packet of 115 bytes with a payload length of 100, the header takes 9 and the remaining
// 6 bytes are 3 acknowledgements.
bool ReadData(const uint8_t* data, uint32_t length, PktData* packet, const NetAddress* from) {
    if (!data || length == 0) return Refuse(from, "empty datagram", 0);
    uint8_t type = data[0];
    uint32_t header;
    if (type == uint8_t(PumperPacketType::Unreliable)) {
        if (length <= 6) return Refuse(from, "Unreliable packet shorter than its header", length);
        // The range test needs Reliable, FragmentLast and the types between them to keep
        // consecutive values, all with a sequence in their header.
        header = kUnreliableHeaderSize;
    } else if (type >= uint8_t(PumperPacketType::Reliable) &&
               type <= uint8_t(PumperPacketType::FragmentLast)) {
        if (length < kReliableHeaderSize)
            return Refuse(from, "Reliable or fragment packet shorter than its header", length);
        header = kReliableHeaderSize;
    } else {
        return Refuse(from, "not a data packet", 0);
    }
    uint16_t payloadLength = Get16(data + header - 2);
    // A longer datagram is accepted, since the surplus is acknowledgements. This check also keeps
    // the subtraction for m_AckCount below from wrapping around.
    if (length < header + payloadLength)
        return Refuse(from, "payload length field runs past the end of the datagram", header - 2);
    packet->m_Type = PumperPacketType(type);
    packet->m_ReceiverId = Get32(data + 1);
    // Unreliable packets have no sequence, so 0 here means nothing for them; m_Type must be looked
    // at first.
    packet->m_Sequence = header == kReliableHeaderSize ? Get16(data + 5) : 0;
    packet->m_PayloadLength = payloadLength;
    packet->m_pPayload = data + header;
    // The division rounds down, so a single leftover byte does not count as an entry.
    packet->m_AckCount = (length - header - payloadLength) / 2;
    packet->m_pAcks = data + header + payloadLength;
    packet->m_HeaderSize = header;
    return true;
}

bool ReadAckList(const uint8_t* data, uint32_t length, PktAckList* packet, const NetAddress* from) {
    if (!IsType(data, length, PumperPacketType::AckList, "not an AckList packet", from))
        return false;
    if (length <= 6) return Refuse(from, "AckList packet shorter than its header", length);
    uint16_t count = Get16(data + 5);
    // A count of 3 needs 2 * 3 + 7 = 13 bytes. A count of 0 passes with the bare 7-byte header,
    // and then m_pAcks points at the datagram's end and must not be read.
    if (length != 2 * uint32_t(count) + kAckListHeaderSize)
        return Refuse(from, "AckList packet length differs from its count", 5);
    packet->m_ReceiverId = Get32(data + 1);
    packet->m_Count = count;
    packet->m_pAcks = data + kAckListHeaderSize;
    return true;
}
