#pragma once
// The peer-to-peer session: up to eight players, each holding a reliable connection to every
// other (the local player's own through a loopback connection), one of them the host, and every
// player's data for each turn reaching every other. One per game, embedded in GameSession and
// pumped from the main thread; it owns its reliable layer and takes every message from the
// caller's pool.
//
// Turn numbers are u32 counters that skip 0xFFFFFFFF, which means "none" in every turn field.
#include "K_Network/MessagePool.h"
#include "K_Network/Pumper.h"
#include "K_Network/NetAddress.h"
#include "K_Network/SessionEventQueue.h"
#include "session/FileTransfer.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Log.h"
#include "k_standard/K_Thread.h"

#include <cstdint>

constexpr uint32_t kNoTurn = 0xFFFFFFFF;
constexpr uint32_t kSessionMaxSlots = 8;
// Received turn data kept per player: the turn history behind the current turn and what a
// player may send ahead of it.
constexpr uint32_t kSessionTurnDataSlots = 32;
// Direct turn data further ahead of the current turn than this is not kept.
constexpr uint32_t kSessionTurnsAhead = 16;
constexpr uint32_t kSessionJoinTimeout = 60000;
constexpr uint32_t kSessionHandshakeTimeout = 60000;
constexpr uint32_t kSessionPendingTimeout = 60000;
constexpr uint32_t kMaxFoundSessions = 64;
constexpr uint32_t kMaxPendingPings = 100;
constexpr uint32_t kMaxPlayerMessagesPerSender = 32;
constexpr uint32_t kBrowseInterval = 750;
constexpr uint32_t kBrowseAtInterval = 2000;
// Requests to a given address go out four times a second: a join searches for four seconds, and
// at one request a second four lost round trips in a row (one in sixty at a fifth of datagrams
// lost) leave the joiner without its host. The host still answers one requester at most once per
// 750 ms, so the extra requests cost it nothing but a look-up; a found session stays listed for
// the longer interval.
constexpr uint32_t kBrowseAtRequestInterval = 250;
// The shortest time a connection to a player resends unacknowledged data before it gives up.
// The stall check and the game's late-player dialog decide about silent players; a connection
// that gave up first would leave a player nobody can drop (two players never decide alone), so
// a peer back from a long level load would find its game stalled for good.
constexpr uint32_t kSessionLinkGiveUp = 600000;

uint32_t NextTurn(uint32_t turn);                  // -2 gives 0
uint32_t PreviousTurn(uint32_t turn);              // 0 gives -2
uint32_t TurnDistance(uint32_t from, uint32_t to); // increments from `from` to `to`

struct SessionSettings {
    MessagePool* m_pPool = nullptr; // borrowed
    K_Thread* m_pOwnerThread = nullptr;
    uint32_t m_ApplicationId = 0;
    uint32_t m_ApplicationVersion = 0;
    uint32_t m_MaxPlayers = 8;
    uint32_t m_MessageLimit = 256;
    uint32_t m_TurnDataLimit = 256;
    uint32_t m_DescriptionLimit = 256;
    uint32_t m_SessionDataLimit = 256;
    uint32_t m_PlayerDataLimit = 256;
    uint32_t m_TurnHistory = 4;
    K_LogHandle m_Log = nullptr; // borrowed
    PumperSettings m_Pumper;
};

enum SessionState : int { kSessionClosed = 0, kSessionOpen, kSessionJoining, kSessionInSession,
                          kSessionLeaving };

enum SessionPlayerState : int {
    kPlayerUnset = 0,
    kPlayerFree = 1,
    kPlayerJNG = 2,
    kPlayerACC = 3,
    kPlayerWBA = 4,
    kPlayerACT = 5,
    kPlayerWTL = 6,
    kPlayerLVG = 7,
};

struct SessionPlayer {
    int m_State = kPlayerUnset;
    uint32_t m_StateTime = 0;
    int m_Id = 0;
    uint32_t m_ConnectionId = kPumperNoConnection;
    uint32_t m_TurnCounter = 0;
    int m_JoinFlag = 0;
    int m_MayReceive = 0;
    int m_MaySendTurns = 0;
    uint32_t m_DataLength = 0;
    uint8_t* m_pData = nullptr; // the player data limit's bytes
    uint32_t m_FirstTurn = kNoTurn;
    uint32_t m_LeaveTurn = kNoTurn;
    uint8_t m_Acknowledgements[kSessionMaxSlots] = {};
    // Connectivity report, kept while a stall check runs.
    uint32_t m_ReportedTurn = 0;
    uint32_t m_ReportInterval = 500;
    uint32_t m_LastReportReceived = 0;
    uint32_t m_LastReportSent = 0;
    int m_Silent = 0;
    int m_Decided = 0;
    uint32_t m_ReportedTurns[kSessionMaxSlots] = {};
    uint32_t m_Lateness[100] = {};
    uint32_t m_LatenessCount = 0;
    uint32_t m_LostSet = 0; // bit k: player k counted as lost
};

// Host parameters: the description, session data and player data.
struct SessionHostParams {
    uint32_t m_DescriptionLength = 0;
    uint32_t m_SessionDataLength = 0;
    uint32_t m_PlayerDataLength = 0;
    const void* m_pDescription = nullptr;
    const void* m_pSessionData = nullptr;
    const void* m_pPlayerData = nullptr;
};

// Join parameters: the host's address, the session instance from discovery, our player data.
struct SessionJoinParams {
    NetAddress m_HostAddress;
    uint32_t m_SessionInstance = kNoTurn;
    uint32_t m_PlayerDataLength = 0;
    const void* m_pPlayerData = nullptr;
};

// Discovery replies given to one host in the browse interval from m_Since: to each port once, to
// at most kRepliesPerHost ports.
constexpr uint32_t kRepliesPerHost = 4;
struct AnsweredHost {
    NetAddress m_Host;
    uint32_t m_Since = 0;
    uint32_t m_Count = 0;
    uint16_t m_Ports[kRepliesPerHost] = {};
};

// One session found by discovery, as ForEachFoundSession hands it out.
struct FoundSession {
    uint32_t m_Seen = 0;
    NetAddress m_Address;
    uint32_t m_SessionInstance = 0;
    uint32_t m_Capacity = 0;
    uint32_t m_Length = 0;
    uint8_t m_Description[256] = {};
};

using SessionLeaveCallback = void (*)(void* context);
using FileTransferCallback = void (*)(FileTransfer& transfer, void* context);
using FoundSessionCallback = void (*)(const FoundSession& session, void* context);
using PingCallback = void (*)(const NetAddress& address, float seconds, void* context);

class SessionPTP {
public:
    SessionPTP();
    ~SessionPTP(); // Destroy
    SessionPTP(const SessionPTP&) = delete;
    SessionPTP& operator=(const SessionPTP&) = delete;

    int Create(const SessionSettings& settings);
    void Destroy();
    int Host(const SessionHostParams& params);
    int Join(const SessionJoinParams& params);
    void Leave(SessionLeaveCallback callback, void* context);
    void Update(int dispatch);
    void SetIdleTimeouts(uint32_t a, uint32_t b);

    int GetState() const { return m_State; }
    uint32_t GetPlayerCount() const;
    int GetLocalPlayerId() const;
    int GetHostPlayerId() const;
    uint32_t GetCurrentTurn() const;
    uint32_t GetLastSentTurn() const;
    int IsHost() const;
    int IsPlayerInTurn(int id, int checkTurn, uint32_t turn) const;
    int IsPlayerInTurn(int id, int checkTurn) const {
        return IsPlayerInTurn(id, checkTurn, m_CurrentTurn);
    }
    uint32_t GetLastTurnOfPlayer(int id) const;
    int GetPlayerState(int id) const; // 0 for an id outside the slots
    uint32_t GetPlayerLatency(int id);
    int SetAdvertised(int flag);
    int SetJoinable(int flag);
    void SetMaxPlayers(uint32_t count);
    void OpenSlot(int id);
    void CloseSlot(int id);
    void DropPlayer(int id, uint32_t reason, int graceful);
    void RemovePlayer(int id);
    int SetSessionDescription(const void* data, uint32_t length);
    void SetStallInterval(uint32_t milliseconds) { m_StallInterval = milliseconds; }
    // The stall check: the last step of every Update.
    void CheckStalls(uint32_t now);
    int IsStallCheckRunning() const { return m_CheckRunning; }
    uint32_t GetReportAge(int id) const;
    int32_t GetReportLateness(int id, uint32_t index) const;
    void MarkPlayerLost(int id);
    int IsPlayerLost(int id) const; // in the local lost set
    void RelayTurns(int id);
    uint32_t GetStallInterval() const { return m_StallInterval; }

    // The local player's data for its next turn, to every player that takes turns (itself
    // through the loopback): 1, or 0 with the last sent turn unchanged.
    int SendTurnData(const void* data, uint32_t length);
    // The current turn when complete: each taking-part player's message (front at its data) in
    // `messages` by id, the rest null; the messages stay the session's and are good until the
    // next call. 1 when a turn was taken.
    int GetNextTurn(NetMessage** messages, uint32_t count);
    int IsTurnComplete(uint32_t turn) const;
    // Player messages: modes 0-3 reliable, 4-7 unreliable (0/4 all, 1/5 all but us, 2/6 the
    // host, 3/7 the target).
    int SendBuffer(const void* data, uint32_t length, int mode, int target);
    NetMessage* ReceiveMessage(int* pSender); // the caller releases it

    // Discovery and ping.
    void StartBrowsing(uint16_t port);
    void StartBrowsingAt(const NetAddress& address);
    void StopBrowsing();
    void ForEachFoundSession(FoundSessionCallback callback, void* context);
    uint32_t GetFoundSessionCount() const { return m_FoundCount; }
    uint32_t GetTransportKind();
    void Ping(const NetAddress& address);
    void SetPingCallback(PingCallback callback, void* context);
    uint16_t GetPort(); // the reliable layer's socket port, 0 without one
    int GetAdvertised() const { return m_Advertised; }
    uint32_t GetSessionInstance() const { return m_SessionInstance; }
    const uint8_t* GetPlayerData(int id, uint32_t* pLength) const;

    // File transfer between players.
    int OfferFile(int player, const char16_t* path, uint32_t callerValue);
    int AcceptFile(uint32_t fileId, const char16_t* localPath);
    void RejectFile(uint32_t fileId, uint32_t reason);
    void CancelFile(uint32_t fileId, uint32_t reason);
    int FindFile(uint32_t fileId, FileTransfer** ppTransfer);
    void ForEachOffer(FileTransferCallback callback, void* context);
    void ForEachSendingFile(FileTransferCallback callback, void* context);
    void ForEachReceivingFile(FileTransferCallback callback, void* context);
    void GetFileCounts(uint32_t* pOffers, uint32_t* pReceiving, uint32_t* pSending) const;

    int SetEventCallback(uint32_t kind, SessionEventCallback callback, void* context);
    void DispatchEvents();
    MessagePool* GetPool() const { return m_pPool; }

private:
    struct TurnData {
        uint32_t m_Turn;
        NetMessage* m_pMessage;
    };
    struct TurnList {
        uint32_t m_First; // index of the oldest element
        uint32_t m_Count;
        TurnData m_Items[kSessionTurnDataSlots];
    };
    struct PlayerMessage {
        int m_Sender;
        NetMessage* m_pMessage;
    };
    struct PendingConnection {
        uint32_t m_Connection;
        uint32_t m_Time;
    };
    struct EarlyIntroduction {
        uint32_t m_Connection;
        uint32_t m_Sender;
        uint32_t m_Receiver;
    };
    struct PendingPing {
        NetAddress m_Address;
        uint32_t m_Sequence;
        uint64_t m_SendTime;
    };
    class Hold;

    static void OnConnectThunk(const PumperEvent& event, void* context);
    static void OnDisconnectThunk(const PumperEvent& event, void* context);
    static void OnReceiveThunk(const PumperEvent& event, void* context);
    static void OnDirectThunk(const PumperEvent& event, void* context);
    static void LeaveDoneThunk(void* context);
    void OnConnect(const PumperEvent& event);
    void OnDisconnect(const PumperEvent& event);
    void OnReceive(const PumperEvent& event);
    void OnDirect(const PumperEvent& event);

    void SetPlayerState(SessionPlayer& player, int state, uint32_t turn);
    int TakeSlot(int id, uint32_t connection, int joinFlag); // a free slot as JNG
    int LowestFreeSlot() const;
    void Admit(int joiner);
    void UpdateAdmission();
    void UpdateTimeouts(uint32_t now);
    void UpdateBrowsing(uint32_t now);
    void CheckJoinComplete();
    void FailJoin();
    void Introduce(uint32_t connection, uint32_t sender, uint32_t receiver, int early);
    void ForgetPendingConnection(uint32_t connection);
    int SendTo(SessionPlayer& player, const struct SessionPacket& packet, int reliable);
    void ReceiveConnected(SessionPlayer* sender, uint32_t connection, NetMessage* message,
                          const struct SessionPacket& packet);
    void ReceiveDirect(NetMessage* message, const struct SessionPacket& packet);
    // Whether a discovery request from this address gets a reply now (and counts it).
    bool AnswerDiscoveryFrom(const NetAddress& from, uint32_t now);
    void ReleaseAfter(NetMessage* message);
    void ResetConnectivity(SessionPlayer& player, uint32_t notDecided, uint32_t now);
    void WelcomeToReports(SessionPlayer& player, uint32_t now); // a slot just taken
    int IsStillJoining(const SessionPlayer& player) const;    // JNG or ACC
    void SendReport(SessionPlayer& player);
    void ReceiveReport(SessionPlayer& sender, const struct SessionPacket& packet);
    void ReceiveRelayedTurn(NetMessage* message, const struct SessionPacket& packet);
    void DropStalledPlayer(SessionPlayer& player, uint32_t leaveTurn);
    void StartStallCheck(uint32_t now);
    void EndStallCheck();
    uint32_t NewestHeldTurn(int id) const; // kNoTurn when none
    void UpdateFileSends(uint32_t now);
    void ReceiveFilePacket(SessionPlayer& sender, uint32_t connection,
                           const struct SessionPacket& packet);
    void FreeTransfer(FileTransfer* transfer, int deletePartial);
    void RemoveTransfer(FileTransfer* transfer); // from whichever list holds it
    void CancelTransfer(FileTransfer* transfer, uint32_t reason, int tellPeer);
    void FreeAllTransfers();
    int CanExchangeFiles(int player) const; // ACC, WBA or ACT
    struct SessionPacketLimits Limits() const;
    int IsJoinedPeerId(uint32_t id) const; // below max players, not ours, not the host's
    void StoreBlob(uint8_t* buffer, uint32_t* pLength, uint32_t limit,
                   const struct SessionPacket& packet);
    int TakesPartIn(const SessionPlayer& player, uint32_t turn) const;
    int HoldsData(int id, uint32_t turn) const;
    NetMessage* FindTurnData(int id, uint32_t turn) const;
    void AppendTurnData(int id, uint32_t turn, NetMessage* message);
    void ReleaseTurnData(int id);
    void AddToPlayerList(int id);
    void RemoveFromPlayerList(int id);
    SessionPlayer* FindByConnection(uint32_t connection);
    int SendPacket(SessionPlayer& player, uint8_t type, const void* data, uint32_t length,
                   int reliable);
    void ReceiveTurnData(SessionPlayer& sender, NetMessage* message);
    void ReceivePlayerMessage(SessionPlayer& sender, NetMessage* message);
    void FreeAll();
    int InSession() const { return m_State == kSessionInSession; }

    int m_State;
    int m_Advertised;
    uint32_t m_CurrentTurn;
    uint32_t m_TurnTime;
    uint32_t m_LastSentTurn;
    uint32_t m_LargestChunk;
    MessagePool* m_pPool;
    Pumper* m_pPumper;
    SessionLeaveCallback m_pLeaveCallback;
    void* m_pLeaveContext;
    SessionEventQueue m_Events;
    K_LogHandle m_Log;
    K_CriticalSection m_Lock;
    uint32_t m_ApplicationId;
    uint32_t m_ApplicationVersion;
    uint32_t m_MaxPlayers;
    uint32_t m_MessageLimit;
    uint32_t m_TurnDataLimit;
    uint32_t m_DescriptionLimit;
    uint32_t m_SessionDataLimit;
    uint32_t m_PlayerDataLimit;
    uint32_t m_TurnHistory;
    int m_IsHost;
    int m_LocalId;
    int m_HostId;
    SessionPlayer m_Players[kSessionMaxSlots];
    uint8_t m_FreeSlots[kSessionMaxSlots];   // 1: in the free list (kept in id order)
    uint8_t m_ClosedSlots[kSessionMaxSlots]; // 1: taken out of use by CloseSlot
    int m_PlayerList[kSessionMaxSlots];      // ids in the order they were taken
    uint32_t m_PlayerListCount;
    uint32_t m_LastHeard[kSessionMaxSlots];
    uint32_t m_SessionInstance;
    uint32_t m_HostConnection;
    uint32_t m_JoinStart;
    int m_JoinInProgress;
    uint8_t* m_pSessionData;
    uint32_t m_SessionDataLength;
    uint8_t* m_pDescription;
    uint32_t m_DescriptionLength;
    K_List<PlayerMessage> m_PlayerMessages;
    TurnList m_TurnData[kSessionMaxSlots];
    uint32_t m_StallInterval;
    int m_CheckRunning;
    uint32_t m_LastTurnDataTime;
    uint32_t m_LastTurns[kSessionMaxSlots];
    int m_LeaveDone;                       // the reliable layer closed after a leave
    int m_AdmissionQueue[kSessionMaxSlots];
    uint32_t m_AdmissionCount;
    int m_Admitting;
    int m_AdmittedPlayer;
    uint8_t m_Awaited[kSessionMaxSlots];
    uint8_t* m_pJoinData;
    uint32_t m_JoinDataLength;
    PendingConnection m_Pending[kSessionMaxSlots * 2];
    uint32_t m_PendingCount;
    EarlyIntroduction m_Early[kSessionMaxSlots];
    uint32_t m_EarlyCount;
    int m_Browsing;
    uint32_t m_BrowseInterval;        // a found session not seen for this long leaves the list
    uint32_t m_BrowseRequestInterval; // between two discovery requests
    uint32_t m_LastBrowse;
    NetAddress m_BrowseTarget;
    FoundSession* m_pFound; // kMaxFoundSessions
    uint32_t m_FoundCount;
    AnsweredHost m_Answered[kMaxFoundSessions];
    uint32_t m_AnsweredCount;
    uint32_t m_PingSequence;
    PendingPing m_Pings[kMaxPendingPings];
    uint32_t m_PingFirst;
    uint32_t m_PingCount;
    PingCallback m_pPingCallback;
    void* m_pPingContext;
    uint32_t m_MessagesWaiting[kSessionMaxSlots];
    uint32_t m_FileIdCounter;
    K_List<FileTransfer*> m_Offers;
    K_List<FileTransfer*> m_SendingFiles;
    K_List<FileTransfer*> m_ReceivingFiles;
    uint8_t* m_pChunk; // the largest chunk
    uint32_t m_ChunkCapacity;
    uint8_t m_SentTo[kSessionMaxSlots];    // players holding the turn data being sent
    uint8_t m_SendBuffer[1024];
};

// The session lock for the length of a scope; re-entrant, as the reliable layer's callbacks run
// inside Update.
class SessionPTP::Hold {
public:
    explicit Hold(SessionPTP& session) : m_Lock(session.m_Lock) { m_Lock.Enter(); }
    ~Hold() { m_Lock.Leave(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    K_CriticalSection& m_Lock;
};
