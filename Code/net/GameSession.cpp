/*
 * Builds and sends the local player's turn packets and dispatches the players' packets of the
 * current net turn. SendTurn moves the command buffer into a queue of waiting packets and sends
 * from its front, so a refused packet keeps its bytes and its place. ReceiveTurn takes a complete
 * net turn from the exchange and passes its packets in slot order to DispatchTurnPacket, which
 * reads the area as game commands or lobby messages and then compares sync values. The in-game
 * flag, shared by both directions, picks that reading. The command buffer's sender must be set
 * before a dispatch.
 */
#include "net/GameSession.h"

#include "k_standard/K_Refusal.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"

#include <cstring>

namespace gamesession_internal {

constexpr uint32_t kStallIntervalOutside = 6000;
constexpr uint32_t kStallIntervalInGame = 2000;

// Used when no seam is set, so m_pExchange and m_pFrame are not null and their callers need no
// check.
TurnExchangeSeam s_NoExchange;
TurnFrameSeam s_NoSetup;

// Written byte by byte, so the layout depends on neither the machine's byte order nor alignment:
// 0x1234 is stored as 34 12. Bits above the low 16 are dropped.
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}
uint32_t GetU16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t GetU32(const uint8_t* p) {
    return GetU16(p) | GetU16(p + 2) << 16;
}

// "turn packet of player N": the refusal's source.
struct PacketSource {
    // The copy includes the terminating zero, and the slot number is then written from that zero
    // on. At most two digits follow the 22 characters of the prefix, which fits m_Text; a slot
    // outside 0 to 99, such as the sender -1, becomes "?".
    explicit PacketSource(int slot) {
        static const char kPrefix[] = "turn packet of player ";
        std::memcpy(m_Text, kPrefix, sizeof kPrefix);
        char* p = m_Text + sizeof kPrefix - 1;
        if (slot < 0 || slot > 99) {
            *p++ = '?';
        } else {
            if (slot >= 10) *p++ = char('0' + slot / 10);
            *p++ = char('0' + slot % 10);
        }
        *p = 0;
    }
    char m_Text[32];
};

} // namespace gamesession_internal

using namespace gamesession_internal;

// The packet has no length field for its area: the reader derives it from the total length, so the
// sync value must follow the area directly. With an area of 5 bytes it lands at offset 23 and the
// packet is 27 bytes long. A longer area than the command buffer's size is cut.
uint32_t WriteTurnPacket(uint8_t* pOut, const TurnPacketHeader& h, const uint8_t* pArea) {
    const uint32_t n = h.m_AreaLength <= kCommandBufferSize ? h.m_AreaLength : kCommandBufferSize;
    PutU32(pOut, kTurnPacketKind);
    PutU32(pOut + 4, h.m_GameTurn);
    PutU32(pOut + 8, h.m_NetTurn);
    PutU32(pOut + 12, h.m_Sender);
    PutU16(pOut + 16, h.m_InGame);
    if (n) std::memcpy(pOut + kTurnPacketHeaderSize, pArea, n);
    PutU32(pOut + kTurnPacketHeaderSize + n, h.m_Checksum);
    return kTurnPacketFrameSize + n;
}

const char* ReadTurnPacketHeader(const uint8_t* p, uint32_t length, TurnPacketHeader& h,
                                 int64_t* pOffset) {
    *pOffset = 0;
    // This test must come first: it keeps the fixed fields inside the packet and the subtraction
    // below from wrapping. A packet of 30 bytes has an area of 8 and its sync value at offset 26.
    if (length < kTurnPacketFrameSize) return "turn packet shorter than 22 bytes";
    if (GetU32(p) != kTurnPacketKind) return "turn packet kind is not 99";
    h.m_AreaLength = length - kTurnPacketFrameSize;
    if (h.m_AreaLength > kCommandBufferSize) {
        *pOffset = kTurnPacketHeaderSize;
        return "command area longer than 233 bytes";
    }
    h.m_GameTurn = GetU32(p + 4);
    h.m_NetTurn = GetU32(p + 8);
    h.m_Sender = GetU32(p + 12);
    h.m_InGame = GetU16(p + 16);
    h.m_Checksum = GetU32(p + kTurnPacketHeaderSize + h.m_AreaLength);
    return nullptr;
}

GameSession::GameSession(NetCommands& commands, SyncChecksumRing& ring, const Turns& turns)
    : m_Commands(commands), m_Ring(ring), m_Turns(turns), m_pExchange(&s_NoExchange),
      m_pFrame(&s_NoSetup), m_Started(0), m_InGame(0), m_SyncCheck(0), m_SessionRunning(0),
      m_LocalPlayer(-1), m_StallInterval(kStallIntervalOutside), m_PendingCount(0) {
    for (uint16_t& strikes : m_Strikes) strikes = 0;
    for (uint32_t& length : m_PendingLengths) length = 0;
}

GameSession::~GameSession() = default;

void GameSession::SetExchange(TurnExchangeSeam* pExchange) {
    m_pExchange = pExchange ? pExchange : &s_NoExchange;
}

void GameSession::SetFrame(TurnFrameSeam* pFrame) {
    m_pFrame = pFrame ? pFrame : &s_NoSetup;
}

void GameSession::Pump() {
    m_pExchange->Pump();
}

int GameSession::GetNetTurn() {
    return m_pExchange->GetNetTurn();
}
int GameSession::GetSentNetTurn() {
    return m_pExchange->GetSentNetTurn();
}
int GameSession::GetSlowestLag() {
    return 0;
}
int GameSession::IsPlayerInSession(int slot) {
    return m_pExchange->IsPlayerInSession(slot);
}

// Sends from the oldest packet on and stops at the first refusal, so the order holds. The rest
// move down one place after a send, which keeps the oldest at index 0. An empty queue counts as
// sent.
int GameSession::TrySendPending() {
    while (m_PendingCount) {
        if (!m_pExchange->SendTurnData(m_Pending[0], m_PendingLengths[0])) return 0;
        --m_PendingCount;
        for (uint32_t i = 0; i < m_PendingCount; ++i) {
            std::memcpy(m_Pending[i], m_Pending[i + 1], m_PendingLengths[i + 1]);
            m_PendingLengths[i] = m_PendingLengths[i + 1];
        }
    }
    return 1;
}

int GameSession::SendTurn() {
    // Packets refused before go first, the same bytes, in order.
    const int hadPending = m_PendingCount != 0;
    const int pendingSent = TrySendPending();
    uint32_t used = 0;
    const uint8_t* pArea = m_Commands.GetContents(&used);
    if (hadPending && used == 0) return pendingSent;        // that packet was this call's send
    if (m_PendingCount == kMaxPendingTurnPackets) return 0; // the buffer keeps its commands

    // Waiting packets take the numbers right after the last one sent: with 7 sent and 2 waiting,
    // this packet is net turn 10.
    const int netTurn = m_pExchange->GetSentNetTurn() + 1 + int(m_PendingCount);
    const int start = m_pFrame->GetStartNetTurn();
    // With a start net turn of 5, packet 4 is still marked as lobby and packet 5 as game. A start
    // of 0 leaves the flags as they were set.
    if (start) m_InGame = m_SyncCheck = netTurn >= start ? 1 : 0;
    TurnPacketHeader h;
    h.m_GameTurn = m_Turns.GetGameTurn();
    h.m_NetTurn = uint32_t(netTurn);
    h.m_Sender = uint32_t(m_LocalPlayer);
    h.m_InGame = uint32_t(m_InGame);
    h.m_AreaLength = used;
    h.m_Checksum = m_Ring.Get(h.m_GameTurn);
    m_PendingLengths[m_PendingCount] = WriteTurnPacket(m_Pending[m_PendingCount], h, pArea);
    ++m_PendingCount;
    // Cleared only after WriteTurnPacket has copied the area out of the buffer.
    m_Commands.Clear();
    // After a refusal above, the new packet just waits; the next call starts again from the
    // oldest.
    return pendingSent ? TrySendPending() : 0;
}

void GameSession::SwitchToGame(int inGame) {
    if (inGame && !m_InGame) m_StallInterval = kStallIntervalInGame;
    if (!inGame && m_InGame) m_StallInterval = kStallIntervalOutside;
    if (m_StallInterval) m_pExchange->SetStallInterval(m_StallInterval);
    m_InGame = m_SyncCheck = inGame;
}

int GameSession::ReceiveTurn() {
    const int start = m_pFrame->GetStartNetTurn();
    // Judged by the net turn about to be dispatched, not the one being sent, since sending runs
    // ahead.
    if (start) SwitchToGame(m_pExchange->GetNetTurn() >= start ? 1 : 0);
    int count = m_pFrame->GetPlayerCount();
    // A count outside 1 to 10 falls back to all the slots.
    if (count <= 0 || count > kSessionSlotCount) count = kSessionSlotCount;
    if (!m_pExchange->TakeTurn(count)) return 0;
    for (int slot = 0; slot < count; ++slot) {
        if (!m_pExchange->IsPlayerInTurn(slot)) continue;
        m_Commands.SetSender(slot);
        const uint8_t* pPacket = nullptr;
        uint32_t length = 0;
        // Only what the session handed out is read, and at most 1024 bytes of it.
        if (!m_pExchange->GetTurnData(slot, &pPacket, &length) || !pPacket) continue;
        // A packet cut here is still refused later, as 1024 bytes leave an area far above 233.
        if (length > kTurnPacketMaxRead) length = kTurnPacketMaxRead;
        std::memcpy(m_Received, pPacket, length);
        if (m_Turns.GetGameTurn() > 0 && !m_pExchange->PlayerExists(slot)) continue;
        DispatchTurnPacket(m_Received, length);
        // A dispatched packet can end the session; the remaining slots are then left alone and the
        // sender is reset before leaving.
        if (!m_SessionRunning) {
            m_Commands.SetSender(-1);
            return 0;
        }
    }
    m_Commands.SetSender(-1);
    return 1;
}

int GameSession::DispatchTurnPacket(const uint8_t* pPacket, uint32_t length) {
    const int sender = m_Commands.GetSender();
    const PacketSource source(sender);
    TurnPacketHeader h;
    int64_t offset = 0;
    // Stays 0 when the header is refused, so that case shares the drop below with a refused area.
    int parsed = 0;
    if (const char* check = ReadTurnPacketHeader(pPacket, length, h, &offset)) {
        K_ReportRefusal(source.m_Text, check, offset);
    } else if (m_InGame) {
        // The local flag decides how the area reads, not the packet's.
        parsed = m_Commands.ExecuteCommandArea(pPacket + kTurnPacketHeaderSize, h.m_AreaLength,
                                               source.m_Text, kTurnPacketHeaderSize);
    } else {
        parsed =
            m_pExchange->ReadLobbyMessages(sender, pPacket + kTurnPacketHeaderSize, h.m_AreaLength);
        if (!parsed)
            K_ReportRefusal(source.m_Text, "lobby messages refused", kTurnPacketHeaderSize);
    }
    if (!parsed) {
        m_pExchange->DropPlayer(sender, 1);
        return 0;
    }
    if (m_SyncCheck) CompareSyncValue(sender, h);
    return int(h.m_Checksum);
}

// A mismatch adds 3 strikes and a match takes one away. Mismatch, match, match, mismatch gives 3,
// 2, 1, 4 and drops the player; one more match in between gives 3, 2, 1, 0, 3 and does not.
void GameSession::CompareSyncValue(int sender, const TurnPacketHeader& h) {
    if (sender < 0 || sender >= kSessionSlotCount) return;
    uint16_t& strikes = m_Strikes[sender];
    if (m_Ring.Check(h.m_Checksum, h.m_GameTurn)) {
        if (strikes > 0) --strikes;
        return;
    }
    // One mismatch is forgiven; a second within the next three packets drops the player.
    strikes = uint16_t(strikes + 3);
    if (strikes <= 3 || !m_pExchange->IsPlayerInSession(sender)) return;
    // Reason 0 here, against 1 for a malformed packet.
    m_pExchange->DropPlayer(sender, 0);
    const int byName = m_pFrame->HasPlayerName(sender);
    m_pFrame->ShowGameMessage(byName ? kSyncFailureText : kPlayerNumberText, sender, byName);
}
