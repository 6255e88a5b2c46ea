#pragma once
// The session's packets: a type byte (0 to 28), fixed little-endian u32 fields without padding,
// then for some types a variable tail. One table gives each type's fields and tail, so that the
// writer and the reader cannot disagree; the reader checks a packet's layout against the local
// limits before any handler reads a field (what the sender's state allows stays with the
// handlers).
#include <cstdint>

enum SessionPacketType : uint8_t {
    kPktDiscoveryRequest = 0, // u8 0, application id, version
    kPktDiscoveryReply = 1,   // application id, version, session instance; description
    kPktJoinRequest = 2,      // the nine settings
    kPktJoinerData = 3,       // player data
    kPktIntroduction = 4,     // sender id, receiver id
    kPktWelcome = 5,          // joiner id, host id
    kPktHostData = 6,         // player data
    kPktSessionData = 7,      // session data
    kPktDescription = 8,      // session description
    kPktPlayerList = 9,       // k; k x (u16 id, packed address)
    kPktPlayerAccepted = 10,  // player id, first turn
    kPktClose = 11,
    kPktIntroAnswer = 12,      // last sent turn + 1
    kPktMemberData = 13,       // player data
    kPktJoinerConfirmed = 14,  // joiner id, last sent turn + 1
    kPktAcceptanceSeen = 15,   // the joiner's first turn
    kPktLeave = 16,            // last sent turn
    kPktReport = 17,           // last completed turn, m; w lost-player words; m newest turns
    kPktRelayedTurn = 18,      // player id, turn; turn data
    kPktConnectionless = 19,   // message
    kPktPlayerMessage = 20,    // message
    kPktTurnData = 21,         // turn data
    kPktFileOffer = 22,        // file id, size low, size high, 0, caller value; name and its 0
    kPktFileAccept = 23,       // file id
    kPktFileReject = 24,       // file id, reason
    kPktFileChunk = 25,        // file id; bytes
    kPktFileCancel = 26,       // file id, reason
    kPktPing = 27,             // sequence number
    kPktPong = 28,             // sequence number
};
constexpr uint32_t kSessionPacketTypes = 29;
constexpr uint32_t kSessionPacketMaxWords = 9;
constexpr uint32_t kFileNameMax = 260; // a file offer's name with its terminating zero, at most

// What a packet may carry here: the session's settings and the packed size of its transport's
// addresses (7 for IPv4).
struct SessionPacketLimits {
    uint32_t m_MaxPlayers = 8;
    uint32_t m_MessageLimit = 256;
    uint32_t m_TurnDataLimit = 256;
    uint32_t m_DescriptionLimit = 256;
    uint32_t m_SessionDataLimit = 256;
    uint32_t m_PlayerDataLimit = 256;
    uint32_t m_PackedAddressSize = 7;
};

// One packet, its fields in order; the tail points into the packet it was read from, or at
// the bytes to write.
struct SessionPacket {
    uint8_t m_Type = 0;
    uint8_t m_Flag = 0; // type 0's byte 1
    uint32_t m_Words[kSessionPacketMaxWords] = {};
    const uint8_t* m_pTail = nullptr;
    uint32_t m_TailLength = 0;
};

uint32_t SessionPacketWordCount(uint8_t type); // the fixed u32 fields after the type byte
uint32_t SessionPacketHeaderSize(uint8_t type); // type byte, type 0's flag, the fixed fields
int IsConnectedPacketType(uint8_t type);       // 2-18, 20-26

// Lays the packet out in `pOut`: its length, or 0 when it passes `capacity`.
uint32_t WriteSessionPacket(uint8_t* pOut, uint32_t capacity, const SessionPacket& packet);
// Reads a packet's layout: null when sound, else the failed check (a static text) with its
// offset. Lengths: exact for the fixed types; tails within their limit (a discovery reply's
// and a description's the description limit, player data the player data limit, and so on);
// a player list of k at most max players - 2 entries, checked before its length; a report
// whose m is the local max players; a file offer's name with its terminator inside the packet.
const char* ReadSessionPacket(const uint8_t* p, uint32_t length,
                              const SessionPacketLimits& limits, SessionPacket& out,
                              int64_t* pOffset);

// Little-endian fields for the tails that carry their own structure (player list, report).
void PutSessionU16(uint8_t* p, uint32_t v);
void PutSessionU32(uint8_t* p, uint32_t v);
uint32_t GetSessionU16(const uint8_t* p);
uint32_t GetSessionU32(const uint8_t* p);
