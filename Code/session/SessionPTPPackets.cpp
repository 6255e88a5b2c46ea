/*
 * Converts session packets between raw bytes and SessionPacket, with no state beyond a constant
 * table. Both directions look the type up in that table to learn how many u32 fields follow and
 * what kind of tail may come last. The writer fills a caller's buffer and checks only that the
 * packet fits. The reader works from the type byte outwards, first the fixed part and then the
 * rule for that kind of tail, so a handler gets fields whose lengths have been checked.
 */
#include "session/SessionPTPPackets.h"

#include <cstring>

namespace sessionpackets_internal {

// What follows a type's fixed fields.
enum Tail : uint8_t {
    kNoTail,
    kDescriptionTail,
    kPlayerDataTail,
    kSessionDataTail,
    kMessageTail,
    kTurnDataTail,
    kPlayerListTail,
    kReportTail,
    kFileNameTail,
};

// m_Words counts u32 fields, not bytes, and must not exceed kSessionPacketMaxWords, the size of
// the array the reader fills.
struct Layout {
    uint8_t m_Words;
    uint8_t m_Tail;
};

// Rows are found by position, so their order must match the packet type values. A row left out at
// the end would be zeroed, which reads as no fields and no tail.
constexpr Layout kLayouts[kSessionPacketTypes] = {
    {2, kNoTail},           // 0 discovery request (after its flag byte)
    {3, kDescriptionTail},  // 1 discovery reply
    {9, kNoTail},           // 2 join request
    {0, kPlayerDataTail},   // 3 joiner data
    {2, kNoTail},           // 4 introduction
    {2, kNoTail},           // 5 welcome
    {0, kPlayerDataTail},   // 6 host data
    {0, kSessionDataTail},  // 7 session data
    {0, kDescriptionTail},  // 8 session description
    {1, kPlayerListTail},   // 9 player list
    {2, kNoTail},           // 10 player accepted
    {0, kNoTail},           // 11 close
    {1, kNoTail},           // 12 introduction answer
    {0, kPlayerDataTail},   // 13 member data
    {2, kNoTail},           // 14 joiner confirmed
    {1, kNoTail},           // 15 acceptance seen
    {1, kNoTail},           // 16 leave
    {2, kReportTail},       // 17 connectivity report
    {2, kTurnDataTail},     // 18 relayed turn data
    {0, kMessageTail},      // 19 connectionless message
    {0, kMessageTail},      // 20 player message
    {0, kTurnDataTail},     // 21 turn data
    {5, kFileNameTail},     // 22 file offer
    {1, kNoTail},           // 23 file accept
    {2, kNoTail},           // 24 file reject
    {1, kMessageTail},      // 25 file chunk
    {2, kNoTail},           // 26 file cancel
    {1, kNoTail},           // 27 ping
    {1, kNoTail},           // 28 pong
};

} // namespace sessionpackets_internal

using namespace sessionpackets_internal;

// Stores only the low 16 bits, byte by byte, so neither host byte order nor alignment matters:
// 0x1234 becomes 34 12.
void PutSessionU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutSessionU32(uint8_t* p, uint32_t v) {
    PutSessionU16(p, v & 0xFFFF);
    PutSessionU16(p + 2, v >> 16);
}
uint32_t GetSessionU16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t GetSessionU32(const uint8_t* p) {
    return GetSessionU16(p) | GetSessionU16(p + 2) << 16;
}

uint32_t SessionPacketWordCount(uint8_t type) {
    return type < kSessionPacketTypes ? kLayouts[type].m_Words : 0;
}

// Type 0 gives 1 + 1 + 4 * 2 = 10 bytes, a join request 1 + 4 * 9 = 37. An unknown type gives 1,
// so callers check the type first.
uint32_t SessionPacketHeaderSize(uint8_t type) {
    return 1 + (type == kPktDiscoveryRequest ? 1 : 0) + 4 * SessionPacketWordCount(type);
}

int IsConnectedPacketType(uint8_t type) {
    // Two ranges are needed because type 19, the connectionless message, lies between them.
    return (type >= kPktJoinRequest && type <= kPktRelayedTurn) ||
                   (type >= kPktPlayerMessage && type <= kPktFileCancel)
               ? 1
               : 0;
}

uint32_t WriteSessionPacket(uint8_t* pOut, uint32_t capacity, const SessionPacket& packet) {
    if (packet.m_Type >= kSessionPacketTypes) return 0;
    const uint32_t header = SessionPacketHeaderSize(packet.m_Type);
    // A tail length set on a type without a tail is ignored rather than refused.
    const uint32_t tail = kLayouts[packet.m_Type].m_Tail == kNoTail ? 0 : packet.m_TailLength;
    // The second test catches a sum that wraps past 32 bits, which would otherwise look small
    // enough to fit.
    if (header + tail > capacity || header + tail < header) return 0;
    uint8_t* p = pOut;
    *p++ = packet.m_Type;
    if (packet.m_Type == kPktDiscoveryRequest) *p++ = packet.m_Flag;
    for (uint32_t i = 0; i < SessionPacketWordCount(packet.m_Type); ++i, p += 4)
        PutSessionU32(p, packet.m_Words[i]);
    if (tail) std::memcpy(p, packet.m_pTail, tail);
    return header + tail;
}

const char* ReadSessionPacket(const uint8_t* p, uint32_t length,
                              const SessionPacketLimits& limits, SessionPacket& out,
                              int64_t* pOffset) {
    *pOffset = 0;
    // Clears what an earlier read left. A packet that fails on its tail still leaves its fields
    // filled in, so the return value decides whether they may be used.
    out = SessionPacket{};
    if (length == 0) return "empty session packet";
    const uint8_t type = p[0];
    if (type >= kSessionPacketTypes) return "unknown session packet type";
    const Layout layout = kLayouts[type];
    const uint32_t header = SessionPacketHeaderSize(type);
    // Keeps the field reads below inside the packet and the tail length subtraction from wrapping.
    if (length < header) return "session packet shorter than its fields";
    out.m_Type = type;
    uint32_t at = 1;
    if (type == kPktDiscoveryRequest) out.m_Flag = p[at++];
    for (uint32_t i = 0; i < layout.m_Words; ++i, at += 4) out.m_Words[i] = GetSessionU32(p + at);
    out.m_pTail = p + header;
    out.m_TailLength = length - header;
    *pOffset = header;

    uint32_t limit = 0;
    // Tails with a plain size limit break out to the comparison at the end; the structured ones
    // return from their own case.
    switch (layout.m_Tail) {
    case kNoTail:
        return out.m_TailLength ? "session packet longer than its fields" : nullptr;
    case kDescriptionTail:
        limit = limits.m_DescriptionLimit;
        break;
    case kPlayerDataTail:
        limit = limits.m_PlayerDataLimit;
        break;
    case kSessionDataTail:
        limit = limits.m_SessionDataLimit;
        break;
    case kMessageTail:
        limit = limits.m_MessageLimit;
        break;
    case kTurnDataTail:
        limit = limits.m_TurnDataLimit;
        break;
    case kPlayerListTail: {
        // Everyone but the joiner and the host, at most; the count is checked before it
        // multiplies anything.
        const uint32_t k = out.m_Words[0];
        // Testing for fewer than 2 first keeps the subtraction from wrapping. With 8 players, k
        // may be 0 to 6.
        if (limits.m_MaxPlayers < 2 || k > limits.m_MaxPlayers - 2) {
            *pOffset = 1;
            return "player list count above max players - 2";
        }
        // Each entry is a u16 id plus an address: with 7-byte addresses, 6 entries need exactly 54
        // bytes.
        if (out.m_TailLength != k * (2 + limits.m_PackedAddressSize))
            return "player list length differs from its count";
        return nullptr;
    }
    case kReportTail: {
        const uint32_t m = out.m_Words[1];
        if (m != limits.m_MaxPlayers) {
            *pOffset = 5;
            return "report's max players differs from ours";
        }
        // Rounds up to one bit per player in whole words: 8 players give w = 1 and a tail of 4 *
        // (1 + 8) = 36 bytes, while 33 players would need w = 2.
        const uint32_t w = (m + 31) / 32;
        if (out.m_TailLength != 4 * (w + m)) return "report length differs from its count";
        return nullptr;
    }
    case kFileNameTail: {
        const void* end = out.m_TailLength ? std::memchr(out.m_pTail, 0, out.m_TailLength) : nullptr;
        if (!end) return "file name without its terminator";
        // The count includes the terminator, so "a.txt" gives 6 and the tail must be exactly 6
        // bytes long.
        const uint32_t name = uint32_t(static_cast<const uint8_t*>(end) - out.m_pTail) + 1;
        if (name != out.m_TailLength) return "bytes after the file name";
        if (name > kFileNameMax) return "file name too long";
        return nullptr;
    }
    default:
        break;
    }
    return out.m_TailLength > limit ? "session packet tail above its limit" : nullptr;
}
