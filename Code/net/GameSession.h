#pragma once
// The game's side of the session, as far as the lockstep turn exchange goes: each net turn this
// player sends one turn packet (its commands since the last one and the sync value of its game
// turn), and a net turn is dispatched once every player's packet is there, in player-slot order,
// each command executed for its sender. One object per process; main thread only.
//
// Turn packet (little-endian, no padding): u32 99, u32 the sender's game turn, u32 net turn,
// u32 sender index, u16 in-game flag (1: game commands follow, 0: lobby messages), the command
// area of n bytes (n at most 233, one command buffer), u32 the sync value of that game turn.
#include "net/NetCommands.h"
#include "net/NetSeams.h"

#include <cstdint>

class SyncChecksumRing;
class Turns;

constexpr uint32_t kTurnPacketKind = 99;
constexpr uint32_t kTurnPacketHeaderSize = 18;
constexpr uint32_t kTurnPacketMaxSize = kTurnPacketFrameSize + kCommandBufferSize;
constexpr uint32_t kTurnPacketMaxRead = 1024; // of one player's packet, at most
constexpr int kSessionSlotCount = 10;
// Packets the session refused, kept to be sent again in order before any later one.
constexpr uint32_t kMaxPendingTurnPackets = 16;
constexpr uint32_t kSyncFailureText = 193;  // the sync-failure line, then the name
constexpr uint32_t kPlayerNumberText = 114; // the line for a player without a name

struct TurnPacketHeader {
    uint32_t m_GameTurn;
    uint32_t m_NetTurn;
    uint32_t m_Sender;
    uint32_t m_InGame;
    uint32_t m_AreaLength; // n: the command area starts at offset 18
    uint32_t m_Checksum;
};

// Lays out a packet (22 + n bytes, n at most 233) in `pOut`; returns its length.
uint32_t WriteTurnPacket(uint8_t* pOut, const TurnPacketHeader& header, const uint8_t* pArea);
// The header of a received packet: null when it is sound, else the check it fails (a static
// text) with its offset: at least 22 bytes, kind 99, an area of at most 233 bytes.
const char* ReadTurnPacketHeader(const uint8_t* pPacket, uint32_t length, TurnPacketHeader& header,
                                 int64_t* pOffset);

class GameSession : public GameSessionSeam {
public:
    GameSession(NetCommands& commands, SyncChecksumRing& ring, const Turns& turns);
    ~GameSession() override;
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Null restores the empty seam.
    void SetExchange(TurnExchangeSeam* pExchange);
    void SetFrame(TurnFrameSeam* pFrame);

    // Flags the session's start, close and load set.
    void SetStarted(int started) { m_Started = started; }
    void SetInGame(int inGame) { m_InGame = inGame; }
    void SetSyncCheck(int syncCheck) { m_SyncCheck = syncCheck; }
    void SetSessionRunning(int running) { m_SessionRunning = running; }
    void SetLocalPlayerIndex(int slot) { m_LocalPlayer = slot; }
    int GetLocalPlayerIndex() const { return m_LocalPlayer; }
    int IsSyncCheck() const { return m_SyncCheck; }
    uint32_t GetStallInterval() const { return m_StallInterval; }
    uint16_t GetStrikes(int slot) const { return m_Strikes[slot]; }
    uint32_t GetPendingPacketCount() const { return m_PendingCount; }

    int IsStarted() override { return m_Started; }
    int IsInGame() override { return m_InGame; }
    void Pump() override;
    // Takes the command buffer into the packet of the next net turn and sends it; 1 when sent.
    // A packet the session refuses is kept and sent again, the same bytes, before any later
    // one; the buffer is empty afterwards either way, so a writer that flushed finds room.
    int SendTurn() override;
    // Dispatches the current net turn when every taking-part player's packet is there: 1; 0
    // when it is not complete (nothing happens) or the session closed during the dispatch.
    int ReceiveTurn() override;
    int GetNetTurn() override;
    int GetSentNetTurn() override;
    int GetSlowestLag() override; // 0 alone
    int IsPlayerInSession(int slot) override;
    // One player's packet, for the sender set in the command buffer: its sync value when it was
    // read to its end, 0 when it was malformed (the sender is dropped, reason 1).
    int DispatchTurnPacket(const uint8_t* pPacket, uint32_t length);

private:
    void SwitchToGame(int inGame);
    int TrySendPending();
    void CompareSyncValue(int sender, const TurnPacketHeader& header);

    NetCommands& m_Commands;
    SyncChecksumRing& m_Ring;
    const Turns& m_Turns;
    TurnExchangeSeam* m_pExchange;
    TurnFrameSeam* m_pFrame;
    int m_Started;
    int m_InGame;
    int m_SyncCheck;
    int m_SessionRunning;
    int m_LocalPlayer;
    uint16_t m_Strikes[kSessionSlotCount];
    uint32_t m_StallInterval;
    uint32_t m_PendingCount;
    uint32_t m_PendingLengths[kMaxPendingTurnPackets];
    uint8_t m_Pending[kMaxPendingTurnPackets][kTurnPacketMaxSize];
    uint8_t m_Received[kTurnPacketMaxRead];
};
