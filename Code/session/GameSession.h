#pragma once
// The game's side of the session, as far as the lockstep turn exchange goes: each net turn this
// player sends one turn packet (its commands since the last one and the sync value of its game
// turn), and a net turn is dispatched once every player's packet is there, in player-slot order,
// each command executed for its sender. One object per process; main thread only.
//
// Turn packet (little-endian, no padding): u32 99, u32 the sender's game turn, u32 net turn,
// u32 sender index, u16 in-game flag (1: game commands follow, 0: lobby messages), the command
// area of n bytes (n at most 233, one command buffer), u32 the sync value of that game turn.
#include "K_Network/MessagePool.h"
#include "net/GameLogFile.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "session/SessionPTP.h"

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
constexpr uint32_t kSessionApplicationId = 1;
constexpr uint32_t kSessionApplicationVersion = 0x05ED0002;
constexpr uint32_t kSessionPort = 7175;
constexpr uint32_t kSessionMessageSize = 1024; // the message pool: 256 messages of 1024 bytes
constexpr uint32_t kSessionMessageCount = 256;
constexpr uint32_t kHostAcceptWait = 60000;  // ms for the own acceptance
constexpr uint32_t kHostLocalIdWait = 120000; // ms from then for the local player index
constexpr uint32_t kLeaveWait = 10000;
constexpr uint32_t kLateLimit = 15000;      // ms of silence before a player is given up
constexpr uint32_t kLateLimitStart = 90000; // in the first game turns, while everyone loads

// The asynchronous join (network role 2).
enum JoinState : int {
    kJoinSearching = 0,
    kJoinJoining = 1,
    kJoinWaiting = 2,
    kJoinStarting = 3,
    kJoinDone = 4,   // joined, the turns started
    kJoinFailed = 5, // failed or cancelled; stays once the join is back in the front end
};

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

// The program's game port: a host opens it, discovery asks there, direct joins go there. 7175
// unless the game's settings name another; 0 or one out of range keeps 7175.
void SetGamePort(uint32_t port);
uint32_t GetGamePort();

class GameSession : public GameSessionSeam {
public:
    GameSession(NetCommands& commands, SyncChecksumRing& ring, Turns& turns);
    ~GameSession() override;
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Null restores the embedded session as the turn exchange.
    void SetExchange(TurnExchangeSeam* pExchange);
    void SetFrame(TurnFrameSeam* pFrame);
    void SetGame(SessionGameSeam* pGame); // null restores the empty seam
    // The program's folder: it takes the protocol logs ("protlog<ms>.txt"; the ones of earlier
    // runs are deleted now) and, in "Levels", the levels other players send. Without a folder
    // (the default) the session logs nothing and accepts no level.
    void SetProtocolLogFolder(const char16_t* folder);

    // Starts the session for a game: a host on the game port, a join on `port` (given 0 it
    // tries the four from the one below the game port: 7174 to 7177). 1, or 0 when no port
    // could be opened.
    int Start(uint32_t port);
    // The game port of this program (GetGamePort, SetGamePort below).
    void SetGamePort(uint32_t port) { ::SetGamePort(port); }
    uint32_t GetGamePort() const { return ::GetGamePort(); }
    // Hosts (single player, host) and starts the game turns: 1, or 0 when the session could not
    // be created or this player was not accepted in time.
    int Host();
    void Pump(int wait);
    // The polite leave, once: waits at most the leave wait (10 s) for the session to close.
    int Leave();
    // A clock that runs faster than real time (the process tests') stretches the wait with it.
    void SetLeaveWait(uint32_t ms) { m_LeaveWait = ms; }
    // The same for a join's search for its host (4 s on a local network, else 10 s): on such a
    // clock the search would otherwise be over in a fraction of a real second.
    void SetJoinSearchTime(uint32_t ms) { m_JoinSearchTime = ms; }
    void Close(); // at once, no handshake
    // Drops a player of the session (reason 2) and runs the left-player handling; 0 when the
    // session does not hold the player.
    int DropPlayer(int player);

    // The session description that discovery hands out (the host's); 1 when the session took it.
    int SetDescription(const char* text);
    // The host's: builds the description from the set-up (20 fields, each ended by 0x1E) and
    // sends it when it changed; on a connection of type 2 the session is hidden instead.
    void UpdateDescription();
    const char* GetLastDescription() const { return m_LastDescription; }
    // Local-network discovery on port 7175, started once per session, and every session found
    // so far handed to `callback`. Discovery broadcasts unless an address is set: then it asks
    // that address alone (a network that carries no broadcasts, or one machine).
    void BrowseSessions(FoundSessionCallback callback, void* context);
    void SetDiscoveryAddress(const NetAddress& address) { m_DiscoveryAddress = address; m_HasDiscoveryAddress = 1; }
    void ClearDiscoveryAddress() { m_HasDiscoveryAddress = 0; }
    // "name - fraction;" for every file being sent, received or offered, rebuilt by each pump.
    const char* GetTransferStatus() const { return m_TransferStatus.GetNarrow(); }
    // The join dialog's cancel button: leave, close, close the dialog, back to the front end.
    void CancelJoin();
    // The late dialog's leave button: leave, close, then end the game or go to the front end.
    void LeaveLateGame();
    // The online lobby's server list turns the server pings on and off: while on, every 2000 ms
    // the pump asks the lobby page for five server addresses and pings each.
    void SetServerPing(int flag) { m_ServerPing = flag ? 1 : 0; }
    int IsServerPing() const { return m_ServerPing; }
    int IsJoinActive() const { return m_JoinActive; }
    int GetJoinState() const { return m_JoinState; }
    int GetLateDialogShown() const { return m_LateDialogShown; }

    SessionPTP& GetSession() { return m_Session; }
    MessagePool& GetPool() { return m_Pool; }
    int GetNetworkRole() const { return m_Role; }
    int GetPlayersInSession() const { return m_PlayersInSession; }
    int GetAcceptedCount() const { return m_AcceptedCount; }
    int IsAccepted() const { return m_Accepted; }
    int IsWaiting() const { return m_Waiting; }
    int IsLeaving() const { return m_Leaving; }
    int HasLeft() const { return m_Left; }
    int IsSessionRunning() const { return m_SessionRunning; }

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
    int IsNextPacketInGame() override;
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
    // The host's lobby refresh, once per net turn before the game: the whole lobby state in ten
    // steps after each new player, then the new players' introductions; due password kicks.
    void RefreshLobby() override;
    // NetCommands::SendPing with this session's next sequence, stamped in the timing ring: 1
    // when sent.
    int SendPing(int slot) override;
    // A game's game log (single player too), "gamelogN_P.glog" beside the protocol logs (N the clock's
    // milliseconds at its start, P the local player), opened at the first game turn with a sync value and closed
    // with the session or at the first differing sync value; none without a log folder.
    int IsWritingGameLog() override;
    void FlushGameLog() override;
    // The timing ring: 100 entries indexed by a number modulo 100. StampTime records the clock
    // for the number; TakeElapsed gives the milliseconds since and frees the entry, -1 when the
    // entry holds another number or none.
    void StampTime(uint16_t number);
    int32_t TakeElapsed(uint16_t number);
    // The host's answer to a player becoming active (its own slot, or a joiner to introduce).
    void AnnounceLocalPlayer(int player);
    int GetLobbyStep() const { return m_LobbyStep; }
    // The host's level-name lobby message, written again (a joiner that received the file
    // checks it then).
    void WriteCurrentLevel();
    // One player's packet, for the sender set in the command buffer: its sync value when it was
    // read to its end, 0 when it was malformed (the sender is dropped, reason 1).
    int DispatchTurnPacket(const uint8_t* pPacket, uint32_t length);

private:
    // The embedded session as the turn packets' transport.
    class PtpExchange : public TurnExchangeSeam {
    public:
        explicit PtpExchange(GameSession& owner) : m_Owner(owner) {}
        int SendTurnData(const uint8_t* pPacket, uint32_t length) override;
        int GetSentNetTurn() override;
        int GetNetTurn() override;
        int TakeTurn(int playerCount) override;
        int IsPlayerInTurn(int slot) override;
        int GetTurnData(int slot, const uint8_t** ppPacket, uint32_t* pLength) override;
        int IsPlayerInSession(int slot) override;
        void DropPlayer(int slot, int reason) override;
        void SetStallInterval(uint32_t milliseconds) override;
        void Pump() override;
        int PlayerExists(int slot) override;
        int ReadLobbyMessages(int sender, const uint8_t* pArea, uint32_t length) override;

    private:
        GameSession& m_Owner;
        NetMessage* m_Taken[kSessionMaxSlots] = {};
    };

    // What the lobby and direct messages ask of this session.
    class LobbyLink : public LobbySessionSeam {
    public:
        explicit LobbyLink(GameSession& owner) : m_Owner(owner) {}
        int IsHost() override;
        int GetHostPlayer() override;
        int GetLocalPlayer() override;
        int GetMaxPlayers() override;
        int IsPlayerInSession(int slot) override;
        void DropPlayer(int player) override;
        void LeaveToFrontEnd(uint32_t textId) override;
        void UpdateDescription() override;
        void OpenSessionSlot(int slot) override;
        void CloseSessionSlot(int slot) override;
        void StopJoining(int advertisedToo) override;
        int IsReceivingFile(const char* name) override;
        int OfferFile(int player, const char16_t* path) override;
        int SendDirect(int player, const uint8_t* pData, uint32_t length) override;
        void TellPingAnswered(int player, uint16_t sequence) override;
        uint32_t GetLead() override;
        uint32_t GetGameTime() override;
        void SchedulePasswordKick(int player, int cancel) override;
        void TellOwnSlotMessage(int slot) override;

    private:
        GameSession& m_Owner;
    };

    void RunLobbyStep(int step);
    static void OnSessionEvent(uint32_t kind, int32_t value, void* context);
    static void OnLeft(void* context);
    void HandleEvent(uint32_t kind, int32_t value);
    void StepJoin(uint32_t now);
    void FailJoinWith(uint32_t text, uint32_t now);
    void ShowJoinText(const char* text);
    void MonitorLatePlayers(uint32_t now);
    void PingServers(uint32_t now);
    void OnFileOffered(uint32_t fileId);
    void UpdateTransferStatus();
    void ReadDirectMessages();
    int DropFromSession(int player, uint32_t reason);
    void HandlePlayerLeft(int player);
    void OpenProtocolLog();
    void SwitchToGame(int inGame);
    int TrySendPending();
    void CompareSyncValue(int sender, const TurnPacketHeader& header);

    NetCommands& m_Commands;
    SyncChecksumRing& m_Ring;
    Turns& m_Turns;
    MessagePool m_Pool;
    SessionPTP m_Session;
    PtpExchange m_PtpExchange;
    LobbyLink m_LobbyLink;
    int m_LobbyStep; // 10: idle
    uint8_t m_NewPlayers[kSessionSlotCount];
    uint32_t m_KickTurn[kSessionSlotCount]; // 0: none
    // The host's lobby refresh: the net turn whose packet carries each slot's messages last
    // written (-1 none).
    int m_SlotWrittenTurn[kSessionSlotCount];
    uint16_t m_PingSequence;
    struct TimingEntry {
        uint16_t m_Tag; // 0xFFFF: free
        uint16_t m_Value;
        uint32_t m_Time;
    };
    TimingEntry m_Timing[100];
    TurnExchangeSeam* m_pExchange;
    TurnFrameSeam* m_pFrame;
    SessionGameSeam* m_pGame;
    K_LogHandle m_ProtocolLog;
    char16_t m_LogFolder[260];
    int m_Role;
    int m_PlayersInSession;
    int m_AcceptedCount;
    int m_Accepted;
    int m_Leaving;
    int m_Left;
    uint32_t m_LeaveWait = kLeaveWait;
    uint32_t m_JoinSearchTime = 0; // 0: the game's own
    GameLogWriter m_GameLog;
    int m_GameLogTried = 0; // once a session: a log that cannot be created is not tried again
    int m_Waiting;
    uint32_t m_WaitingSince;
    int m_ServerPing;
    uint32_t m_ServerPingTime;
    int m_Browsing;
    NetAddress m_DiscoveryAddress;
    int m_HasDiscoveryAddress;
    uint8_t m_Joined[kSessionSlotCount];
    int m_JoinActive;
    int m_JoinState;
    uint32_t m_JoinDeadline;
    int m_JoinShownState;
    int32_t m_JoinShownSeconds;
    FoundSession m_JoinTarget;
    int m_LateDialogShown;
    uint32_t m_LateButtonTime;
    char m_LastDescription[256];
    K_String m_TransferStatus;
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
