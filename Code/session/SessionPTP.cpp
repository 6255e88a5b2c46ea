/*
 * Runs a turn-based session between players over a Pumper, which carries the packets and reports
 * connections through the thunks. Create sets up the limits and buffers, Host or a join enters a
 * session, and Update must then be called regularly to pump the network, move joins and timeouts
 * along and deliver queued events. Turn data goes out through SendTurnData, is collected per
 * player by ReceiveTurnData, and GetNextTurn hands out a turn once it is complete. Player records
 * are indexed by id, while m_PlayerList names the occupied ones. Leave winds a session down over
 * later Update calls; Destroy ends it at once.
 */
#include "session/SessionPTP.h"

#include "K_Network/NetLog.h"
#include "k_standard/K_Refusal.h"
#include "session/SessionPTPPackets.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Time.h"

#include <cstring>

namespace sessionptp_internal {

// The first byte of the packet, put in front of the payload by SendPacket: 20 for SendBuffer, 21
// for SendTurnData.
constexpr uint8_t kTypePlayerMessage = 20;
constexpr uint8_t kTypeTurnData = 21;
// The reason given to the Pumper when the whole session ends here, by Destroy or by Leave.
constexpr uint32_t kDropDestroyed = 1;

// Every hosted session of this process gets the next number, advertised in discovery replies.
uint32_t s_HostedSessions = 0;


} // namespace sessionptp_internal

using namespace sessionptp_internal;

// Turn numbers wrap around but skip kNoTurn, which is kept to mean "none". NextTurn(kNoTurn) is 0,
// so the first turn sent after m_LastSentTurn = kNoTurn is turn 0.
uint32_t NextTurn(uint32_t turn) {
    ++turn;
    return turn == kNoTurn ? 0 : turn;
}

// The reverse of NextTurn, with the same gap: the turn before 0 is kNoTurn - 1.
uint32_t PreviousTurn(uint32_t turn) {
    --turn;
    return turn == kNoTurn ? kNoTurn - 1 : turn;
}

// Steps forward from one turn to the other, less one for the skipped kNoTurn when the count wraps:
// from kNoTurn - 1 to 0 is 1. It is one-way: from 5 to 3 goes nearly the whole way round, so
// callers that want "behind" swap the arguments.
uint32_t TurnDistance(uint32_t from, uint32_t to) {
    return to >= from ? to - from : to - from - 1;
}

// Leaves a closed session that owns no memory. Create sets the working values again, so one object
// can be used for several sessions in turn.
SessionPTP::SessionPTP()
    : m_State(kSessionClosed), m_Advertised(0), m_CurrentTurn(kNoTurn), m_TurnTime(0),
      m_LastSentTurn(kNoTurn), m_LargestChunk(0), m_pPool(nullptr), m_pPumper(nullptr),
      m_pLeaveCallback(nullptr), m_pLeaveContext(nullptr), m_Log(nullptr), m_ApplicationId(0),
      m_ApplicationVersion(0), m_MaxPlayers(0), m_MessageLimit(0), m_TurnDataLimit(0),
      m_DescriptionLimit(0), m_SessionDataLimit(0), m_PlayerDataLimit(0), m_TurnHistory(0),
      m_IsHost(0), m_LocalId(-1), m_HostId(-1), m_PlayerListCount(0), m_SessionInstance(0),
      m_HostConnection(kPumperNoConnection), m_JoinStart(0), m_JoinInProgress(0),
      m_pSessionData(nullptr), m_SessionDataLength(0), m_pDescription(nullptr),
      m_DescriptionLength(0), m_StallInterval(0), m_CheckRunning(0), m_LastTurnDataTime(0),
      m_LeaveDone(0), m_AdmissionCount(0), m_Admitting(0), m_AdmittedPlayer(-1),
      m_pJoinData(nullptr), m_JoinDataLength(0), m_PendingCount(0), m_EarlyCount(0), m_Browsing(0),
      m_BrowseInterval(0), m_BrowseRequestInterval(0), m_LastBrowse(0), m_pFound(nullptr),
      m_FoundCount(0), m_AnsweredCount(0), m_PingSequence(0), m_PingFirst(0), m_PingCount(0),
      m_pPingCallback(nullptr), m_pPingContext(nullptr), m_FileIdCounter(0), m_pChunk(nullptr),
      m_ChunkCapacity(0) {
    std::memset(m_Awaited, 0, sizeof m_Awaited);
    std::memset(m_MessagesWaiting, 0, sizeof m_MessagesWaiting);
    std::memset(m_FreeSlots, 0, sizeof m_FreeSlots);
    std::memset(m_ClosedSlots, 0, sizeof m_ClosedSlots);
    std::memset(m_PlayerList, 0, sizeof m_PlayerList);
    std::memset(m_LastHeard, 0, sizeof m_LastHeard);
    // Bytes of 0xFF read as kNoTurn, the value Create writes for each slot.
    std::memset(m_LastTurns, 0xFF, sizeof m_LastTurns);
    std::memset(m_TurnData, 0, sizeof m_TurnData);
    std::memset(m_SentTo, 0, sizeof m_SentTo);
}

SessionPTP::~SessionPTP() {
    // Returns at once when the session is closed, so an explicit Destroy beforehand does no harm.
    Destroy();
}

// Works on a copy of the settings and tests it before the session's members are touched; a refused
// call leaves the session closed, ready for another try.
int SessionPTP::Create(const SessionSettings& given) {
    Hold hold(*this);
    if (m_State != kSessionClosed) return 0;
    SessionSettings s = given;
    // Messages and turn data share one limit, the larger of the two: 500 and 800 become 800 for
    // both.
    const uint32_t limit =
        s.m_MessageLimit > s.m_TurnDataLimit ? s.m_MessageLimit : s.m_TurnDataLimit;
    s.m_MessageLimit = s.m_TurnDataLimit = limit;
    s.m_Pumper.m_MaxConnections = s.m_MaxPlayers;
    s.m_Pumper.m_Log = s.m_Log;
    if (s.m_Pumper.m_GiveUpTimeout < kSessionLinkGiveUp)
        s.m_Pumper.m_GiveUpTimeout = kSessionLinkGiveUp;
    // The history has to be smaller than the turn ring, or old turns would be pushed out before
    // GetNextTurn lets them go. The send buffer needs one byte more than the limit for the packet
    // type.
    if (!s.m_pPool || s.m_MaxPlayers == 0 || s.m_MaxPlayers > kSessionMaxSlots || limit == 0 ||
        s.m_TurnHistory == 0 || s.m_TurnHistory >= kSessionTurnDataSlots ||
        s.m_DescriptionLimit > limit || s.m_SessionDataLimit > limit ||
        s.m_PlayerDataLimit > limit || limit + 1 > sizeof m_SendBuffer)
        return 0;

    m_Events.Reset();
    m_pPool = s.m_pPool;
    m_Log = s.m_Log;
    m_pPumper = K_New<Pumper>();
    if (!m_pPumper->Start(s.m_Pumper, m_pPool, s.m_pOwnerThread)) {
        // Undoes what was set so far, so that m_State and the pointers agree that nothing is
        // running.
        K_Delete(m_pPumper);
        m_pPumper = nullptr;
        m_pPool = nullptr;
        m_Log = nullptr;
        return 0;
    }
    m_pPumper->SetLossTest(0, 0);
    m_pPumper->SetHandler(kPumperEventConnected, OnConnectThunk, this);
    m_pPumper->SetHandler(kPumperEventDisconnected, OnDisconnectThunk, this);
    m_pPumper->SetHandler(kPumperEventReceived, OnReceiveThunk, this);
    m_pPumper->SetHandler(kPumperEventDirect, OnDirectThunk, this);
    m_State = kSessionOpen;
    m_ApplicationId = s.m_ApplicationId;
    m_ApplicationVersion = s.m_ApplicationVersion;
    m_MaxPlayers = s.m_MaxPlayers;
    m_MessageLimit = s.m_MessageLimit;
    m_TurnDataLimit = s.m_TurnDataLimit;
    m_DescriptionLimit = s.m_DescriptionLimit;
    m_SessionDataLimit = s.m_SessionDataLimit;
    m_PlayerDataLimit = s.m_PlayerDataLimit;
    m_TurnHistory = s.m_TurnHistory;
    m_LargestChunk = limit - 13;
    m_Advertised = 0;
    m_IsHost = 0;
    m_LocalId = m_HostId = -1;
    m_CurrentTurn = m_LastSentTurn = kNoTurn;
    m_PlayerListCount = 0;
    m_JoinInProgress = 0;
    m_LeaveDone = 0;
    m_StallInterval = 0;
    m_CheckRunning = 0;
    for (uint32_t id = 0; id < kSessionMaxSlots; ++id) {
        SessionPlayer& player = m_Players[id];
        // This overwrites m_pData without freeing it, which is right just because Create runs on a
        // closed session, whose buffers FreeAll has already given back.
        player = SessionPlayer{};
        player.m_Id = int(id);
        m_FreeSlots[id] = 0;
        m_ClosedSlots[id] = 0;
        m_LastTurns[id] = kNoTurn;
        m_LastHeard[id] = 0;
        m_SentTo[id] = 0;
        m_TurnData[id].m_First = m_TurnData[id].m_Count = 0;
        // Slots past m_MaxPlayers keep a default record: no data buffer, and not marked free.
        if (id >= m_MaxPlayers) continue;
        // The extra byte keeps the size above zero when the limit is 0.
        player.m_pData = static_cast<uint8_t*>(K_AllocZeroed(m_PlayerDataLimit + 1, 1));
        SetPlayerState(player, kPlayerFree, kNoTurn);
        m_FreeSlots[id] = 1;
    }
    m_pSessionData = static_cast<uint8_t*>(K_AllocZeroed(m_SessionDataLimit + 1, 1));
    m_pDescription = static_cast<uint8_t*>(K_AllocZeroed(m_DescriptionLimit + 1, 1));
    m_SessionDataLength = m_DescriptionLength = 0;
    m_pJoinData = static_cast<uint8_t*>(K_AllocZeroed(m_PlayerDataLimit + 1, 1));
    m_JoinDataLength = 0;
    m_pFound = static_cast<FoundSession*>(K_AllocZeroed(kMaxFoundSessions, sizeof(FoundSession)));
    m_FoundCount = m_AnsweredCount = 0;
    m_PlayerMessages.Init(32, 32);
    m_Offers.Init(8, 8);
    m_SendingFiles.Init(8, 8);
    m_ReceivingFiles.Init(8, 8);
    m_AdmissionCount = m_PendingCount = m_EarlyCount = 0;
    m_Admitting = 0;
    m_AdmittedPlayer = -1;
    m_HostConnection = kPumperNoConnection;
    std::memset(m_Awaited, 0, sizeof m_Awaited);
    std::memset(m_MessagesWaiting, 0, sizeof m_MessagesWaiting);
    m_PingCount = m_PingFirst = 0;
    return 1;
}

void SessionPTP::Destroy() {
    Hold hold(*this);
    if (m_State == kSessionClosed) return;
    StopBrowsing();
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        SessionPlayer& player = m_Players[m_PlayerList[i]];
        // The test depends on the numeric order of the state constants; reordering them changes
        // who gets these events and who is disconnected.
        if (player.m_State < kPlayerACC || player.m_State > kPlayerWTL) continue;
        m_Events.Post(kSessionEventPlayerLost, player.m_Id);
        m_Events.Post(kSessionEventPlayerLeft, player.m_Id);
        m_pPumper->Disconnect(player.m_ConnectionId, kDropDestroyed, 0);
    }
    m_Events.Post(kSessionEventDestroyed, -1);
    // Comes after the loop because it wipes the player records and deletes the Pumper that the
    // loop still uses.
    FreeAll();
    m_State = kSessionClosed;
}

// Everything the session holds goes back: its messages to the pool, then the reliable layer
// (which gives back its own), then the records and blobs.
void SessionPTP::FreeAll() {
    FreeAllTransfers();
    for (uint32_t id = 0; id < kSessionMaxSlots; ++id) ReleaseTurnData(int(id));
    PlayerMessage pending;
    while (m_PlayerMessages.RemoveHead(&pending)) m_pPool->Release(pending.m_pMessage);
    m_PlayerMessages.Release();
    K_Free(m_pJoinData);
    m_pJoinData = nullptr;
    K_Free(m_pFound);
    m_pFound = nullptr;
    m_FoundCount = m_AnsweredCount = m_PendingCount = m_EarlyCount = m_AdmissionCount = 0;
    m_Admitting = m_JoinInProgress = 0;
    m_AdmittedPlayer = -1;
    m_PingCount = 0;
    if (m_pPumper) {
        m_pPumper->Stop();
        K_Delete(m_pPumper);
        m_pPumper = nullptr;
    }
    for (SessionPlayer& player : m_Players) {
        K_Free(player.m_pData);
        player = SessionPlayer{};
    }
    K_Free(m_pSessionData);
    K_Free(m_pDescription);
    m_pSessionData = m_pDescription = nullptr;
    m_SessionDataLength = m_DescriptionLength = 0;
    m_PlayerListCount = 0;
    m_IsHost = 0;
    m_LocalId = m_HostId = -1;
    m_CurrentTurn = m_LastSentTurn = kNoTurn;
    m_pLeaveCallback = nullptr;
    m_pLeaveContext = nullptr;
}

// Turns an open session into a hosted one with the local player in slot 0. The parameters are
// tested before a slot is taken, and a length without its pointer is refused; a length of 0 may
// come with a null pointer.
int SessionPTP::Host(const SessionHostParams& params) {
    Hold hold(*this);
    if (m_State != kSessionOpen) return 0;
    // Done before the tests, so a call refused for its parameters has ended browsing all the same.
    StopBrowsing();
    if (params.m_DescriptionLength > m_DescriptionLimit ||
        params.m_SessionDataLength > m_SessionDataLimit ||
        params.m_PlayerDataLength > m_PlayerDataLimit)
        return 0;
    if ((params.m_DescriptionLength && !params.m_pDescription) ||
        (params.m_SessionDataLength && !params.m_pSessionData) ||
        (params.m_PlayerDataLength && !params.m_pPlayerData))
        return 0;
    if (!m_FreeSlots[0]) return 0;
    // The local player gets a connection to itself, so its own turn data travels the same way as
    // that of the others and SendTurnData needs no special case.
    uint32_t loopback = 0;
    if (!m_pPumper->OpenLoopback(&loopback)) return 0;

    SessionPlayer& local = m_Players[0];
    TakeSlot(0, loopback, 1);
    if (params.m_PlayerDataLength)
        std::memcpy(local.m_pData, params.m_pPlayerData, params.m_PlayerDataLength);
    local.m_DataLength = params.m_PlayerDataLength;
    // The states are walked through for their side effects: ACC with turn 0 starts m_TurnCounter
    // at 0, so the first data from the loopback counts as turn 0, and ACT then clears m_FirstTurn.
    SetPlayerState(local, kPlayerACC, 0);
    SetPlayerState(local, kPlayerWBA, kNoTurn);
    SetPlayerState(local, kPlayerACT, kNoTurn);
    // None of the three states above grants these rights. Without them SendTurnData would pass
    // over the local player and its turns would not complete.
    local.m_MayReceive = local.m_MaySendTurns = 1;

    m_State = kSessionInSession;
    m_CurrentTurn = 0;
    m_TurnTime = K_GetTickCount();
    m_LastTurnDataTime = m_TurnTime; // a stall counts from here
    m_LastSentTurn = kNoTurn;
    m_IsHost = 1;
    m_LocalId = m_HostId = 0;
    // The first hosted session gets 0. The counter belongs to the process and is not reset by
    // Destroy.
    m_SessionInstance = s_HostedSessions++;
    m_HostConnection = kPumperNoConnection;
    m_JoinStart = 0;
    if (params.m_SessionDataLength)
        std::memcpy(m_pSessionData, params.m_pSessionData, params.m_SessionDataLength);
    m_SessionDataLength = params.m_SessionDataLength;
    if (params.m_DescriptionLength)
        std::memcpy(m_pDescription, params.m_pDescription, params.m_DescriptionLength);
    m_DescriptionLength = params.m_DescriptionLength;

    m_Events.Post(kSessionEventHosted, 0);
    m_Events.Post(kSessionEventDescriptionChanged, -1);
    m_Events.Post(kSessionEventDataChanged, -1);
    m_Events.Post(kSessionEventPlayerAccepted, 0);
    m_Events.Post(kSessionEventPlayerActive, 0);
    m_Events.Post(kSessionEventPlayerDataChanged, 0);
    m_Events.Post(kSessionEventHostKnown, 0);
    m_Events.Post(kSessionEventHostChanged, 0);
    return 1;
}

// A closed, open or already leaving session calls the callback at once and stays as it is. A
// joining or running one says goodbye, marks its players LVG and lets the Pumper wind down; the
// callback then comes from a later Update, after Destroy.
void SessionPTP::Leave(SessionLeaveCallback callback, void* context) {
    Hold hold(*this);
    if (m_State == kSessionClosed) {
        if (callback) callback(context);
        return;
    }
    if (m_Log) {
        NET_LOG(m_Log, "SessionPTP", "SessionPTP::Leave - Leaving session - Players still active:");
        NET_LOG(m_Log, "SessionPTP", "ID - JNG - ACC - WBA - ACT - WTL - LVG - StatusTime - ConnID");
        const uint32_t now = K_GetTickCount();
        for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
            const SessionPlayer& p = m_Players[m_PlayerList[i]];
            NET_LOG(m_Log, "SessionPTP", "%d - %d%d%d%d%d%d - %d - %d", p.m_Id,
                    p.m_State == kPlayerJNG, p.m_State == kPlayerACC, p.m_State == kPlayerWBA,
                    p.m_State == kPlayerACT, p.m_State == kPlayerWTL, p.m_State == kPlayerLVG,
                    int(now - p.m_StateTime), int(p.m_ConnectionId));
        }
    }
    if (m_State != kSessionJoining && m_State != kSessionInSession) {
        if (callback) callback(context);
        return;
    }
    uint8_t goodbye[4];
    // The goodbye carries the last turn sent from here, or kNoTurn if there was none.
    PutSessionU32(goodbye, m_LastSentTurn);
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        SessionPlayer& player = m_Players[m_PlayerList[i]];
        if (player.m_State == kPlayerLVG) continue;
        if (player.m_Id != m_LocalId) SendPacket(player, kPktLeave, goodbye, 4, 1);
        SetPlayerState(player, kPlayerLVG, kNoTurn);
        m_Events.Post(kSessionEventPlayerLost, player.m_Id);
        m_Events.Post(kSessionEventPlayerLeft, player.m_Id);
    }
    m_pLeaveCallback = callback;
    m_pLeaveContext = context;
    // Set before Pumper::Leave, because LeaveDoneThunk ignores the call in other states and an
    // early finish would be lost.
    m_State = kSessionLeaving;
    m_pPumper->Leave(kDropDestroyed, LeaveDoneThunk, this);
}

// Called from inside Pumper::Update, which still holds the reliable layer: the session is
// destroyed by SessionPTP::Update once that call has returned.
void SessionPTP::LeaveDoneThunk(void* context) {
    SessionPTP* session = static_cast<SessionPTP*>(context);
    if (session->m_State == kSessionLeaving) session->m_LeaveDone = 1;
}

void SessionPTP::Update(int dispatch) {
    {
        Hold hold(*this);
        if (m_State == kSessionClosed) return;
        // The connect, disconnect and receive thunks run inside this call, so the session's state
        // may be different when it returns.
        m_pPumper->Update(dispatch);
        if (m_LeaveDone) {
            m_LeaveDone = 0;
            // Copied first, since Destroy clears both members. The callback runs after the session
            // has closed, so it may find the object ready for a new Create.
            SessionLeaveCallback callback = m_pLeaveCallback;
            void* context = m_pLeaveContext;
            Destroy();
            if (callback) callback(context);
        }
        // Asked again because the branch above may have closed the session and deleted the Pumper.
        if (m_State != kSessionClosed) {
            const uint32_t now = K_GetTickCount();
            UpdateBrowsing(now);
            UpdateTimeouts(now);
            if (m_State == kSessionInSession && m_IsHost) UpdateAdmission();
            if (m_State == kSessionInSession) UpdateFileSends(now);
            if (m_State == kSessionInSession) CheckStalls(now);
        }
    }
    // A session closed during this call delivers its events even with dispatch 0: the next Update
    // returns at the top, and the player-lost and destroyed events would stay in the queue.
    if (dispatch || m_State == kSessionClosed) DispatchEvents();
}

void SessionPTP::SetIdleTimeouts(uint32_t a, uint32_t b) {
    Hold hold(*this);
    if (m_pPumper) m_pPumper->SetIdleTimeouts(b, a);
}

// Outside a session this and the next getters give a neutral answer (0, -1 or kNoTurn) instead of
// a value left in the members.
uint32_t SessionPTP::GetPlayerCount() const {
    return InSession() ? m_PlayerListCount : 0;
}
int SessionPTP::GetLocalPlayerId() const {
    return InSession() ? m_LocalId : -1;
}
int SessionPTP::GetHostPlayerId() const {
    return InSession() ? m_HostId : -1;
}
uint32_t SessionPTP::GetCurrentTurn() const {
    return InSession() ? m_CurrentTurn : kNoTurn;
}
uint32_t SessionPTP::GetLastSentTurn() const {
    return InSession() ? m_LastSentTurn : kNoTurn;
}
int SessionPTP::IsHost() const {
    return InSession() && m_LocalId == m_HostId ? 1 : 0;
}

// Unlike the getters above, this does not ask for a running session; an id out of range gives
// kPlayerUnset.
int SessionPTP::GetPlayerState(int id) const {
    return id >= 0 && id < int(kSessionMaxSlots) ? m_Players[id].m_State : kPlayerUnset;
}

// Tells whether a turn has to wait for this player's data. IsTurnComplete and GetNextTurn both
// rely on it, so they agree on who belongs to a turn.
int SessionPTP::TakesPartIn(const SessionPlayer& p, uint32_t turn) const {
    if (p.m_State == kPlayerACT) return 1;
    // The signed difference keeps the order right when turn numbers wrap. With a first turn of 10,
    // turn 11 counts and turn 10 does not.
    if (p.m_State == kPlayerWTL)
        return p.m_FirstTurn == kNoTurn || int32_t(turn - p.m_FirstTurn) > 0 ? 1 : 0;
    // WBA counts for its first turn alone, because GetNextTurn makes the player ACT when that turn
    // is taken.
    if (p.m_State == kPlayerWBA) return turn == p.m_FirstTurn ? 1 : 0;
    return 0;
}

// With checkTurn 0 the turn is ignored and just ACT counts.
int SessionPTP::IsPlayerInTurn(int id, int checkTurn, uint32_t turn) const {
    if (!InSession() || id < 0 || uint32_t(id) >= m_MaxPlayers) return 0;
    const SessionPlayer& p = m_Players[id];
    return checkTurn ? TakesPartIn(p, turn) : (p.m_State == kPlayerACT ? 1 : 0);
}

uint32_t SessionPTP::GetLastTurnOfPlayer(int id) const {
    if (!InSession() || id < 0 || uint32_t(id) >= m_MaxPlayers) return kNoTurn;
    const TurnList& list = m_TurnData[id];
    if (list.m_Count == 0 || !TakesPartIn(m_Players[id], m_CurrentTurn)) return kNoTurn;
    // The newest entry of the ring: with 8 slots, first 6 and count 4 it is slot (6 + 4 - 1) % 8 =
    // 1.
    return list.m_Items[(list.m_First + list.m_Count - 1) % kSessionTurnDataSlots].m_Turn;
}

// kNoTurn doubles as "no latency known", given for players other than ACC and ACT, so callers must
// test for it before using the number.
uint32_t SessionPTP::GetPlayerLatency(int id) {
    Hold hold(*this);
    if (!m_pPumper || id < 0 || uint32_t(id) >= m_MaxPlayers) return kNoTurn;
    const SessionPlayer& p = m_Players[id];
    if (p.m_State != kPlayerACC && p.m_State != kPlayerACT) return kNoTurn;
    return m_pPumper->GetPing(p.m_ConnectionId);
}

int SessionPTP::SetAdvertised(int flag) {
    Hold hold(*this);
    if (!IsHost()) return 0;
    m_Advertised = flag ? 1 : 0;
    return 1;
}

int SessionPTP::SetJoinable(int flag) {
    Hold hold(*this);
    if (!IsHost()) return 0;
    m_pPumper->SetAcceptConnections(flag ? 1 : 0);
    // A joiner turned away is told at once: a polite close would wind down for half a minute
    // before the joiner heard it, leaving it on its waiting dialog while the game started.
    if (!flag) {
        // Goes backwards because DropPlayer can take the entry out and move the later ones down;
        // those have been visited already, so no joiner is skipped.
        for (uint32_t i = m_PlayerListCount; i-- > 0;)
            if (m_Players[m_PlayerList[i]].m_State == kPlayerJNG) DropPlayer(m_PlayerList[i], 8, 0);
    }
    return 1;
}

// Opens the slots below count and closes the rest: with 8 slots and count 4, ids 0 to 3 open and 4
// to 7 close. A count above m_MaxPlayers adds nothing, since that limit is fixed by Create.
void SessionPTP::SetMaxPlayers(uint32_t count) {
    Hold hold(*this);
    for (uint32_t id = 0; id < m_MaxPlayers; ++id) {
        if (id < count)
            OpenSlot(int(id));
        else
            CloseSlot(int(id));
    }
}

void SessionPTP::OpenSlot(int id) {
    Hold hold(*this);
    if (!m_pPumper || id < 0 || uint32_t(id) >= m_MaxPlayers || !m_ClosedSlots[id]) return;
    // Closing a slot took one connection from the Pumper, and opening gives it back. If that fails
    // the slot stays closed, so the two counts keep in step.
    if (!m_pPumper->RestoreSlot()) return;
    m_ClosedSlots[id] = 0;
    m_FreeSlots[id] = 1;
    SetJoinable(1);
}

void SessionPTP::CloseSlot(int id) {
    Hold hold(*this);
    if (!m_pPumper || id < 0 || uint32_t(id) >= m_MaxPlayers || m_ClosedSlots[id]) return;
    SessionPlayer& p = m_Players[id];
    if (p.m_State != kPlayerFree) {
        if (id == m_LocalId) return; // the local player keeps its own slot
        // Saved now, because removing the player resets m_ConnectionId to kPumperNoConnection.
        const uint32_t connection = p.m_ConnectionId;
        DropPlayer(id, 8, 0);
        // DropPlayer may leave a player who is already LVG in place while its connection or leave
        // turn is pending; the slot is then not closed.
        if (p.m_State != kPlayerFree || !m_pPumper->DropConnection(connection)) return;
    } else if (!m_pPumper->DropConnection(kPumperNoConnection)) {
        return;
    }
    // RemovePlayer has just marked the slot free, so this has to come after the drop.
    m_FreeSlots[id] = 0;
    m_ClosedSlots[id] = 1;
}

// A player still taking part is disconnected and removed in one go. One already LVG is removed
// once its connection has gone and its leave turn has passed; before that the call does nothing
// and can be repeated later.
void SessionPTP::DropPlayer(int id, uint32_t reason, int graceful) {
    Hold hold(*this);
    if (!InSession() || id < 0 || uint32_t(id) >= m_MaxPlayers) return;
    SessionPlayer& p = m_Players[id];
    if (p.m_State == kPlayerFree || p.m_State == kPlayerUnset) return;
    if (p.m_State != kPlayerLVG) {
        m_pPumper->Disconnect(p.m_ConnectionId, reason, graceful);
        // Has to come before RemovePlayer, which ignores players in other states.
        SetPlayerState(p, kPlayerLVG, kNoTurn);
        RemovePlayer(id);
        return;
    }
    if (m_pPumper->IsConnected(p.m_ConnectionId)) return;
    // Leave turn 12 is too early at current turn 10 or 12; at 13 the difference is -1 and the
    // removal goes on.
    if (p.m_LeaveTurn != kNoTurn && int32_t(p.m_LeaveTurn - m_CurrentTurn) >= 0) return;
    m_pPumper->Disconnect(p.m_ConnectionId, reason, 0);
    RemovePlayer(id);
}

// Returns the slot for the next player. The player must be LVG already, and the local player is
// not removed this way.
void SessionPTP::RemovePlayer(int id) {
    Hold hold(*this);
    if (!InSession() || id < 0 || uint32_t(id) >= m_MaxPlayers || id == m_LocalId) return;
    SessionPlayer& p = m_Players[id];
    if (p.m_State != kPlayerLVG) return;
    // The connection goes with the player: a peer still sending reaches nobody.
    if (m_pPumper->IsConnected(p.m_ConnectionId)) m_pPumper->Disconnect(p.m_ConnectionId, 5, 0);
    // Clears the connection id, so the disconnect above must come first.
    SetPlayerState(p, kPlayerFree, kNoTurn);
    // Data left here would be counted as turns of the next player in this slot.
    ReleaseTurnData(id);
    RemoveFromPlayerList(id);
    m_Awaited[id] = 0;
    m_MessagesWaiting[id] = 0;
    // An admission normally ends when the player's first turn data arrives in ReceiveTurnData; a
    // removed player sends none, so it is ended here.
    if (m_AdmittedPlayer == id) {
        m_Admitting = 0;
        m_AdmittedPlayer = -1;
    }
    m_FreeSlots[id] = 1;
    SetJoinable(1);
    // The lowest id left becomes host, which lets peers with the same list reach the same choice
    // without asking: 3, 1 and 5 give 1. The leaver is already off the list. The host-changed
    // event is left to GetNextTurn, which compares m_HostId before and after the removal.
    if (id == m_HostId && m_PlayerListCount > 0) {
        int lowest = m_PlayerList[0];
        for (uint32_t i = 1; i < m_PlayerListCount; ++i)
            if (m_PlayerList[i] < lowest) lowest = m_PlayerList[i];
        m_HostId = lowest;
        m_IsHost = lowest == m_LocalId ? 1 : 0;
        m_Events.Post(kSessionEventHostKnown, lowest);
    }
}

// For the host alone. Length 0 clears the description and needs no data pointer.
int SessionPTP::SetSessionDescription(const void* data, uint32_t length) {
    Hold hold(*this);
    if (!IsHost() || length > m_DescriptionLimit || (length && !data)) return 0;
    if (length) std::memcpy(m_pDescription, data, length);
    m_DescriptionLength = length;
    m_Events.Post(kSessionEventDescriptionChanged, -1);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Player records

void SessionPTP::SetPlayerState(SessionPlayer& p, int state, uint32_t turn) {
    p.m_State = state;
    p.m_StateTime = K_GetTickCount();
    // Happens on each call, even when the state stays the same, so flags for awaited confirmations
    // must be set after it.
    std::memset(p.m_Acknowledgements, 0, sizeof p.m_Acknowledgements);
    // Survives in WTL alone. A caller that passes through another state has to save the leave turn
    // first, as GetNextTurn does.
    p.m_LeaveTurn = state == kPlayerWTL ? turn : kNoTurn;
    switch (state) {
    case kPlayerFree:
        p.m_ConnectionId = kPumperNoConnection;
        p.m_TurnCounter = 0;
        p.m_MayReceive = p.m_MaySendTurns = 0;
        p.m_DataLength = 0;
        p.m_FirstTurn = kNoTurn;
        break;
    case kPlayerJNG:
        p.m_MayReceive = p.m_MaySendTurns = 0;
        break;
    case kPlayerACC:
        // Incoming turn data carries no number, so the count for this player starts at the turn it
        // enters with.
        p.m_TurnCounter = p.m_FirstTurn = turn;
        break;
    case kPlayerACT:
        // kNoTurn here means that no entry turn is pending any more.
        p.m_FirstTurn = kNoTurn;
        break;
    case kPlayerLVG:
        p.m_FirstTurn = kNoTurn;
        p.m_MayReceive = p.m_MaySendTurns = 0;
        break;
    // WBA and WTL keep m_FirstTurn and both rights; TakesPartIn needs that first turn to tell when
    // the player starts.
    default:
        break;
    }
}

// Does not look for duplicates: an id listed twice would be visited twice by the loops that send
// and count turns.
void SessionPTP::AddToPlayerList(int id) {
    m_PlayerList[m_PlayerListCount++] = id;
}

// Closes the gap and keeps the order: 0, 3, 5 without 3 becomes 0, 5. An id not on the list
// changes nothing.
void SessionPTP::RemoveFromPlayerList(int id) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < m_PlayerListCount; ++i)
        if (m_PlayerList[i] != id) m_PlayerList[out++] = m_PlayerList[i];
    m_PlayerListCount = out;
}

SessionPlayer* SessionPTP::FindByConnection(uint32_t connection) {
    // Records without a connection hold this same value, so it must not match one of them.
    if (connection == kPumperNoConnection) return nullptr;
    for (uint32_t i = 0; i < m_PlayerListCount; ++i)
        if (m_Players[m_PlayerList[i]].m_ConnectionId == connection)
            return &m_Players[m_PlayerList[i]];
    return nullptr;
}

// Builds the packet in the shared m_SendBuffer, type byte first, so data must not point into that
// buffer. Returns 0 when the packet does not fit or the Pumper refuses it.
int SessionPTP::SendPacket(SessionPlayer& player, uint8_t type, const void* data,
                           uint32_t length, int reliable) {
    if (length + 1 > sizeof m_SendBuffer) return 0;
    m_SendBuffer[0] = type;
    if (length) std::memcpy(m_SendBuffer + 1, data, length);
    return m_pPumper->Send(player.m_ConnectionId, m_SendBuffer, length + 1, reliable) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Turn data

NetMessage* SessionPTP::FindTurnData(int id, uint32_t turn) const {
    const TurnList& list = m_TurnData[id];
    // Searches from the newest entry back. The message still belongs to the ring, so callers must
    // not release it.
    for (uint32_t i = list.m_Count; i-- > 0;) {
        const TurnData& item = list.m_Items[(list.m_First + i) % kSessionTurnDataSlots];
        if (item.m_Turn == turn) return item.m_pMessage;
    }
    return nullptr;
}

int SessionPTP::HoldsData(int id, uint32_t turn) const {
    return FindTurnData(id, turn) ? 1 : 0;
}

// Takes over the message. A full ring gives its oldest back to the pool: with 8 slots and first 7,
// slot 7 is released, first becomes 0 and the new entry goes into slot 7.
void SessionPTP::AppendTurnData(int id, uint32_t turn, NetMessage* message) {
    TurnList& list = m_TurnData[id];
    if (list.m_Count == kSessionTurnDataSlots) {
        m_pPool->Release(list.m_Items[list.m_First].m_pMessage);
        list.m_First = (list.m_First + 1) % kSessionTurnDataSlots;
        --list.m_Count;
    }
    list.m_Items[(list.m_First + list.m_Count) % kSessionTurnDataSlots] = TurnData{turn, message};
    ++list.m_Count;
}

void SessionPTP::ReleaseTurnData(int id) {
    TurnList& list = m_TurnData[id];
    for (uint32_t i = 0; i < list.m_Count; ++i)
        m_pPool->Release(list.m_Items[(list.m_First + i) % kSessionTurnDataSlots].m_pMessage);
    list.m_First = list.m_Count = 0;
}

// Sends the local data for the turn after m_LastSentTurn. On 0 the turn has not advanced, and the
// call is to be repeated with the same bytes.
int SessionPTP::SendTurnData(const void* data, uint32_t length) {
    Hold hold(*this);
    if (!InSession() || length > m_TurnDataLimit) return 0;
    const uint32_t turn = NextTurn(m_LastSentTurn);
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        SessionPlayer& p = m_Players[m_PlayerList[i]];
        if (!p.m_MaySendTurns) continue;
        // An accepted player starts to receive data with exactly its first turn. Before that it
        // stays ACC and is passed over by the next test.
        if (p.m_State == kPlayerACC && p.m_FirstTurn == turn)
            SetPlayerState(p, kPlayerWBA, kNoTurn);
        if (p.m_State != kPlayerWBA && p.m_State != kPlayerACT) continue;
        if (m_SentTo[p.m_Id] || !m_pPumper->IsConnected(p.m_ConnectionId)) continue;
        // A refused send keeps who has the turn already: the caller sends the same bytes
        // again, and only the rest get them, so nobody counts one turn's data twice.
        if (!SendPacket(p, kTypeTurnData, data, length, 1)) return 0;
        m_SentTo[p.m_Id] = 1;
    }
    // Cleared once the whole list has been served; the marks have to outlast a refused call.
    std::memset(m_SentTo, 0, sizeof m_SentTo);
    m_LastSentTurn = turn;
    return 1;
}

// Complete when each player taking part has its data here. One leaving in this very turn is not
// waited for, and a join in progress holds turns back altogether.
int SessionPTP::IsTurnComplete(uint32_t turn) const {
    if (m_JoinInProgress) return 0;
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        const SessionPlayer& p = m_Players[m_PlayerList[i]];
        if (!TakesPartIn(p, turn)) continue;
        if (p.m_State == kPlayerWTL && p.m_LeaveTurn == turn) continue;
        if (!HoldsData(p.m_Id, turn)) return 0;
    }
    return 1;
}

// Hands out the current turn, with messages indexed by player id and null for those without data,
// then moves on to the next. Returns 0 and changes no turn while data is missing. The messages
// still belong to the session and go back to the pool after m_TurnHistory more turns, so the
// caller must not release them.
int SessionPTP::GetNextTurn(NetMessage** messages, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) messages[i] = nullptr;
    if (!InSession() || !IsTurnComplete(m_CurrentTurn)) return 0;
    m_Events.Post(kSessionEventTurnCompleted, int32_t(m_CurrentTurn));
    int order[kSessionMaxSlots];
    const uint32_t players = m_PlayerListCount;
    // A copy, because RemovePlayer changes m_PlayerList while this loop runs.
    std::memcpy(order, m_PlayerList, sizeof order);
    for (uint32_t i = 0; i < players; ++i) {
        SessionPlayer& p = m_Players[order[i]];
        if ((p.m_State == kPlayerWBA || p.m_State == kPlayerWTL) &&
            p.m_FirstTurn == m_CurrentTurn) {
            m_Events.Post(kSessionEventPlayerActive, p.m_Id);
            const int wasLeaving = p.m_State == kPlayerWTL;
            // Saved because the step through ACT clears it. That step is needed to clear
            // m_FirstTurn for a player who leaves before its first turn has been taken.
            const uint32_t leaveTurn = p.m_LeaveTurn;
            SetPlayerState(p, kPlayerACT, kNoTurn);
            if (wasLeaving) SetPlayerState(p, kPlayerWTL, leaveTurn);
        }
        if (p.m_State == kPlayerWTL && p.m_LeaveTurn == m_CurrentTurn) {
            // Remembered to see whether the removal hands the host's role to someone else.
            const int host = m_HostId;
            SetPlayerState(p, kPlayerLVG, kNoTurn);
            m_Events.Post(kSessionEventPlayerLeft, p.m_Id);
            RemovePlayer(p.m_Id);
            if (m_HostId != host) m_Events.Post(kSessionEventHostChanged, m_HostId);
        } else if (TakesPartIn(p, m_CurrentTurn)) {
            if (uint32_t(p.m_Id) < count) messages[p.m_Id] = FindTurnData(p.m_Id, m_CurrentTurn);
            TurnList& list = m_TurnData[p.m_Id];
            // Releases at most one old message per player and turn. At turn 20 with a history of
            // 5, data of turn 14 is 6 back and goes, while 15 stays. The signed test spares data
            // that is ahead: for turn 22 the one-way distance is huge although the data is still
            // needed.
            if (list.m_Count &&
                TurnDistance(list.m_Items[list.m_First].m_Turn, m_CurrentTurn) > m_TurnHistory &&
                int32_t(m_CurrentTurn - list.m_Items[list.m_First].m_Turn) > 0) {
                m_pPool->Release(list.m_Items[list.m_First].m_pMessage);
                list.m_First = (list.m_First + 1) % kSessionTurnDataSlots;
                --list.m_Count;
            }
        }
    }
    m_CurrentTurn = NextTurn(m_CurrentTurn);
    m_TurnTime = K_GetTickCount();
    // Runs after m_CurrentTurn has advanced, so handlers that ask for the current turn get the
    // next one.
    m_Events.DispatchTurn();
    return 1;
}

// Takes over the message, strips its type byte and files it under the sender's next turn.
void SessionPTP::ReceiveTurnData(SessionPlayer& sender, NetMessage* message) {
    const uint32_t now = K_GetTickCount();
    m_pPool->Consume(message, 1);
    // The number comes from counting the sender's packets, so they must arrive complete and in
    // order; SendTurnData sends them reliably for that reason.
    const uint32_t turn = sender.m_TurnCounter;
    sender.m_TurnCounter = NextTurn(sender.m_TurnCounter);
    // Data numbered far from the current turn cannot be a turn we will take: not kept.
    if (m_CurrentTurn != kNoTurn && TurnDistance(m_CurrentTurn, turn) > kSessionTurnsAhead &&
        TurnDistance(turn, m_CurrentTurn) > m_TurnHistory) {
        // Both distances had to fail, one forward and one back. At turn 20 with a history of 5,
        // turn 15 is kept and 14 is released. The counter has moved already, so the sender's next
        // data keeps its right number.
        m_pPool->Release(message);
        return;
    }
    AppendTurnData(sender.m_Id, turn, message);
    // The first data kept from the admitted player ends its admission and takes it out of the
    // queue.
    if (m_Admitting && m_AdmittedPlayer == sender.m_Id) {
        m_Admitting = 0;
        m_AdmittedPlayer = -1;
        uint32_t out = 0;
        for (uint32_t i = 0; i < m_AdmissionCount; ++i)
            if (m_AdmissionQueue[i] != sender.m_Id) m_AdmissionQueue[out++] = m_AdmissionQueue[i];
        m_AdmissionCount = out;
    }
    m_LastHeard[sender.m_Id] = now;
    m_Events.Post(kSessionEventTurnData, sender.m_Id);
    m_LastTurnDataTime = now;
    m_LastTurns[sender.m_Id] = turn;
    // Tests the turn that just arrived, which may lie ahead of m_CurrentTurn, so the event does
    // not promise that GetNextTurn will succeed.
    if (InSession() && IsTurnComplete(turn)) {
        if (m_CheckRunning) EndStallCheck();
        m_Events.Post(kSessionEventTurnComplete, int32_t(turn));
    }
}

// ---------------------------------------------------------------------------------------------
// Player messages

int SessionPTP::SendBuffer(const void* data, uint32_t length, int mode, int target) {
    Hold hold(*this);
    if (!InSession() || mode < 0 || mode > 7 || length > m_MessageLimit) return 0;
    const int reliable = mode < 4 ? 1 : 0;
    const int kind = mode & 3;
    if (kind == 2) {
        if (m_HostId < 0) return 0;
        return SendPacket(m_Players[m_HostId], kTypePlayerMessage, data, length, reliable);
    }
    if (kind == 3) {
        if (target < 0 || uint32_t(target) >= m_MaxPlayers || !m_Players[target].m_MayReceive)
            return 0;
        return SendPacket(m_Players[target], kTypePlayerMessage, data, length, reliable);
    }
    int result = 0;
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        SessionPlayer& p = m_Players[m_PlayerList[i]];
        if (!p.m_MayReceive || (kind == 1 && p.m_Id == m_LocalId)) continue;
        result = SendPacket(p, kTypePlayerMessage, data, length, reliable);
    }
    return result;
}

// Takes the oldest queued message; it then belongs to the caller, who has to give it back to the
// pool. Returns nullptr when nothing waits or no session runs.
NetMessage* SessionPTP::ReceiveMessage(int* pSender) {
    Hold hold(*this);
    PlayerMessage item;
    if (!InSession() || !m_PlayerMessages.RemoveHead(&item)) return nullptr;
    if (pSender) *pSender = item.m_Sender;
    if (item.m_Sender >= 0 && item.m_Sender < int(kSessionMaxSlots) &&
        m_MessagesWaiting[item.m_Sender])
        --m_MessagesWaiting[item.m_Sender];
    return item.m_pMessage;
}

void SessionPTP::ReceivePlayerMessage(SessionPlayer& sender, NetMessage* message) {
    m_pPool->Consume(message, 1);
    m_PlayerMessages.AddTail(PlayerMessage{sender.m_Id, message});
    m_LastHeard[sender.m_Id] = K_GetTickCount();
    // The message is queued in the other states too but without an event, so the queue can hold
    // more than the events announced.
    if (sender.m_State == kPlayerACC || sender.m_State == kPlayerACT)
        m_Events.Post(kSessionEventPlayerMessage, sender.m_Id);
}

// ---------------------------------------------------------------------------------------------
// Events

int SessionPTP::SetEventCallback(uint32_t kind, SessionEventCallback callback, void* context) {
    Hold hold(*this);
    return m_Events.SetCallback(kind, callback, context) ? 1 : 0;
}

void SessionPTP::DispatchEvents() {
    Hold hold(*this);
    m_Events.DispatchGeneral();
}

// The Pumper calls plain functions; the context is the session that Create registered with them.
void SessionPTP::OnConnectThunk(const PumperEvent& event, void* context) {
    static_cast<SessionPTP*>(context)->OnConnect(event);
}
void SessionPTP::OnDisconnectThunk(const PumperEvent& event, void* context) {
    static_cast<SessionPTP*>(context)->OnDisconnect(event);
}
void SessionPTP::OnReceiveThunk(const PumperEvent& event, void* context) {
    static_cast<SessionPTP*>(context)->OnReceive(event);
}
void SessionPTP::OnDirectThunk(const PumperEvent& event, void* context) {
    static_cast<SessionPTP*>(context)->OnDirect(event);
}

// Sorts out a new link by role: a host gives it a slot, a joiner that reached its host sends its
// request, and a link between two other players is introduced or parked.
void SessionPTP::OnConnect(const PumperEvent& event) {
    Hold hold(*this);
    if (m_State == kSessionClosed) return;
    if (event.m_Value < m_MessageLimit) {
        m_pPumper->Disconnect(event.m_Id, 3, 1);
        return;
    }
    const uint32_t loopback =
        m_LocalId >= 0 ? m_Players[m_LocalId].m_ConnectionId : kPumperNoConnection;
    // The local player's own loopback already belongs to its slot and must not take a second one.
    if (event.m_Id == loopback) return;
    if (m_State == kSessionInSession && m_IsHost) {
        const int id = LowestFreeSlot();
        if (id < 0 || !TakeSlot(id, event.m_Id, 0)) {
            m_pPumper->Disconnect(event.m_Id, 2, 1);
            return;
        }
        return;
    }
    if (m_State == kSessionJoining && event.m_Id == m_HostConnection) {
        // A joiner has to accept links from here on, since the other players connect to it as well
        // as the host.
        m_pPumper->SetAcceptConnections(1);
        SessionPacket request;
        request.m_Type = kPktJoinRequest;
        // The joiner's own settings, in the order of the wire format; the reader takes the words
        // by position.
        const uint32_t words[9] = {m_ApplicationId,    m_ApplicationVersion, m_MaxPlayers,
                                   m_MessageLimit,     m_TurnDataLimit,      m_DescriptionLimit,
                                   m_SessionDataLimit, m_PlayerDataLimit,    m_TurnHistory};
        std::memcpy(request.m_Words, words, sizeof words);
        uint8_t buffer[64];
        const uint32_t length = WriteSessionPacket(buffer, sizeof buffer, request);
        m_pPumper->Send(event.m_Id, buffer, length, 1);
        SessionPacket data;
        data.m_Type = kPktJoinerData;
        data.m_pTail = m_pJoinData;
        data.m_TailLength = m_JoinDataLength;
        // The player data can be as long as its limit allows, too much for the small buffer used
        // for the request.
        const uint32_t dataLength = WriteSessionPacket(m_SendBuffer, sizeof m_SendBuffer, data);
        m_pPumper->Send(event.m_Id, m_SendBuffer, dataLength, 1);
        return;
    }
    if (m_State != kSessionJoining && m_State != kSessionInSession) {
        m_pPumper->Disconnect(event.m_Id, 0, 1);
        NET_LOG(m_Log, "SessionPTP", "Invalid state in SessionPTP::OnConnect().");
        return;
    }
    // The player is known already, so it is told who is calling: the local id first, then its own.
    if (SessionPlayer* player = FindByConnection(event.m_Id)) {
        SessionPacket intro;
        intro.m_Type = kPktIntroduction;
        intro.m_Words[0] = uint32_t(m_LocalId);
        intro.m_Words[1] = uint32_t(player->m_Id);
        SendTo(*player, intro, 1);
        return;
    }
    // No player record has this connection yet, so it waits here with its arrival time. When the
    // table is full the link is dropped.
    if (m_PendingCount < sizeof m_Pending / sizeof m_Pending[0])
        m_Pending[m_PendingCount++] = PendingConnection{event.m_Id, K_GetTickCount()};
    else
        m_pPumper->Disconnect(event.m_Id, 0, 1);
}

void SessionPTP::OnDisconnect(const PumperEvent& event) {
    Hold hold(*this);
    // Done in whatever state the session is, so a dead link does not keep a place in the pending
    // table.
    ForgetPendingConnection(event.m_Id);
    if (m_State == kSessionJoining && event.m_Id == m_HostConnection) {
        FailJoin();
        return;
    }
    if (!InSession()) return;
    SessionPlayer* p = FindByConnection(event.m_Id);
    if (!p) return;
    if (m_IsHost) {
        // A lost player confirms nobody any more: joiners waiting for it go on without it.
        for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
            // A flag that is set means the joiner still waits for that player's confirmation. The
            // lost player's flag is cleared, and a joiner with no flags left is admitted.
            SessionPlayer& j = m_Players[m_PlayerList[i]];
            if (j.m_State != kPlayerJNG || !j.m_Acknowledgements[p->m_Id]) continue;
            j.m_Acknowledgements[p->m_Id] = 0;
            // An entry turn already behind could not be played: first turn 8 at current turn 10
            // becomes 10, while 12 stays.
            if (j.m_FirstTurn == kNoTurn || int32_t(m_CurrentTurn - j.m_FirstTurn) > 0)
                j.m_FirstTurn = m_CurrentTurn;
            int waiting = 0;
            for (uint8_t flag : j.m_Acknowledgements) waiting |= flag;
            if (!waiting) Admit(j.m_Id);
        }
    }
    if (p->m_State == kPlayerLVG) return;
    // A player who has not started to play holds up no turn yet, so it can go at once without an
    // agreed leave turn.
    if (p->m_State == kPlayerJNG || p->m_State == kPlayerACC || p->m_State == kPlayerWBA) {
        m_Admitting = 0;
        m_JoinInProgress = 0;
        SetPlayerState(*p, kPlayerLVG, kNoTurn);
        m_Events.Post(kSessionEventPlayerLost, p->m_Id);
        RemovePlayer(p->m_Id);
    } else if (p->m_State == kPlayerACT || p->m_State == kPlayerWTL) {
        // Reported but kept on the list: turns still count on this player until it is dropped or
        // its leave turn is taken in GetNextTurn.
        m_Events.Post(kSessionEventPlayerLost, p->m_Id);
    }
}

namespace sessionptp_internal {

// "session packet from player N" / "... on connection", the refusal's source.
struct SessionPacketSource {
    SessionPacketSource(const char* prefix, int id) {
        uint32_t n = 0;
        // Stops at 44 characters of the 48, which leaves room for a digit and the zero.
        while (prefix[n] && n < sizeof m_Text - 4) {
            m_Text[n] = prefix[n];
            ++n;
        }
        // One digit at most: id 3 is added as "3", while -1 for an unknown sender and ids from 10
        // up leave the prefix as it is.
        if (id >= 0 && id < 10) m_Text[n++] = char('0' + id);
        m_Text[n] = 0;
    }
    char m_Text[48];
};

} // namespace sessionptp_internal

// The bounds for ReadSessionPacket come from this session's own settings, not from the packet.
SessionPacketLimits SessionPTP::Limits() const {
    SessionPacketLimits limits;
    limits.m_MaxPlayers = m_MaxPlayers;
    limits.m_MessageLimit = m_MessageLimit;
    limits.m_TurnDataLimit = m_TurnDataLimit;
    limits.m_DescriptionLimit = m_DescriptionLimit;
    limits.m_SessionDataLimit = m_SessionDataLimit;
    limits.m_PlayerDataLimit = m_PlayerDataLimit;
    limits.m_PackedAddressSize = kNetPackedSizeIP;
    return limits;
}

// Takes one message from a connection, tests its form and passes it on parsed. From Receive on the
// message is held here, so each refusal must release it.
void SessionPTP::OnReceive(const PumperEvent& event) {
    Hold hold(*this);
    if (m_State != kSessionJoining && m_State != kSessionInSession) return;
    NetMessage* message = m_pPumper->Receive(event.m_Id, event.m_Value);
    if (!message) return;
    uint32_t length = 0;
    const uint8_t* p = m_pPool->GetData(message, &length);
    // The parser reads one continuous block, so an empty message or one in several pieces is
    // refused.
    if (length == 0 || message->m_pNext) {
        m_pPool->Release(message);
        return;
    }
    if (!IsConnectedPacketType(p[0])) {
        NET_LOG(m_Log, "SessionPTP", "Unknown packet type in SessionPTP::OnReceive().");
        m_pPool->Release(message);
        return;
    }
    // May be null: a connection whose player is not known yet can send too, and ReceiveConnected
    // has to deal with that.
    SessionPlayer* sender = FindByConnection(event.m_Id);
    SessionPacket packet;
    int64_t offset = 0;
    // The reader returns the text of the failed check, or null when the packet is in order.
    if (const char* check = ReadSessionPacket(p, length, Limits(), packet, &offset)) {
        const SessionPacketSource source("session packet from player ", sender ? sender->m_Id : -1);
        K_ReportRefusal(source.m_Text, check, offset);
        m_pPool->Release(message);
        return;
    }
    ReceiveConnected(sender, event.m_Id, message, packet);
}

void SessionPTP::OnDirect(const PumperEvent& event) {
    Hold hold(*this);
    // An open session listens as well, because discovery replies arrive before a session is
    // joined.
    if (m_State != kSessionOpen && m_State != kSessionInSession) return;
    NetMessage* message = m_pPumper->ReceiveDirect(event.m_Value);
    if (!message) return;
    uint32_t length = 0;
    const uint8_t* p = m_pPool->GetData(message, &length);
    if (length == 0 || message->m_pNext) {
        m_pPool->Release(message);
        return;
    }
    // Packets without a connection are limited to these five types; types that belong to a
    // connected player are refused here.
    const uint8_t type = p[0];
    if (type != kPktDiscoveryRequest && type != kPktDiscoveryReply && type != kPktConnectionless &&
        type != kPktPing && type != kPktPong) {
        NET_LOG(m_Log, "SessionPTP", "Unknown packet type in SessionPTP::OnDirect().");
        m_pPool->Release(message);
        return;
    }
    SessionPacket packet;
    int64_t offset = 0;
    if (const char* check = ReadSessionPacket(p, length, Limits(), packet, &offset)) {
        K_ReportRefusal("connectionless session packet", check, offset);
        m_pPool->Release(message);
        return;
    }
    // No sender is passed on, since these packets come without a connection that could name a
    // player.
    ReceiveDirect(message, packet);
}
