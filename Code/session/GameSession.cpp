/*
 * Runs one multiplayer session from opening a port to closing it, and carries the turn packets of
 * both the lobby and the running game. Start creates the session, Host then either hosts or begins
 * a join, and Pump must be called again and again after that: it drives the session, whose events
 * arrive in HandleEvent, and steps the join and the watch on late players. SendTurn frames the
 * buffered commands and queues them until the exchange takes them; ReceiveTurn takes a turn and
 * hands each player's packet to the game's or the lobby's reader. Losing the host can close the
 * session in the middle of such a call, which is what the tests of m_SessionRunning are for.
 */
#include "session/GameSession.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "K_Network/NetTime.h"
#include "k_standard/K_Time.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"

#include <cstring>

namespace gamesession_internal {

// Milliseconds. They set the session's stall interval and also decide in MonitorLatePlayers from
// what silence on a player is named as late.
constexpr uint32_t kStallIntervalOutside = 6000;
constexpr uint32_t kStallIntervalInGame = 2000;
// A game log goes on in its second file past this size: a long game of large armies writes some
// hundreds of megabytes an hour, of which only the turns before a desync tell anything.
constexpr uint32_t kGameLogLimit = 64u << 20;

TurnFrameSeam s_NoSetup;
SessionGameSeam s_NoGame;

// The drop reason of DropPlayer. The other reasons passed in this code are 1 for a packet or
// message that did not read and 0 for a sync failure.
constexpr uint32_t kDropByGame = 2;
constexpr uint32_t kConnectTimeout = 60000;
// A lost handshake datagram is sent again after this long: every connection of a join waits
// for it, and the join as a whole has a minute.
constexpr uint32_t kRetryInterval = 2000;
constexpr uint32_t kInitialRtt = 400;
constexpr uint32_t kJoinPortsBelow = 1; // a join's first port lies this far below the game's
constexpr uint32_t kJoinPortsTried = 4;

const char kSessionData[] = "SESSION DATA";
const char kHostPlayerData[] = "Ronwick Host Player";
const char kJoinPlayerData[] = "Ronwick Join Player";
constexpr uint32_t kJoinSearchLocal = 4000; // connection type 3
constexpr uint32_t kJoinSearch = 10000;
// The three extras are added to the running deadline, not to the current time, so time saved in
// one step is kept for the next. A search of 10000 that finds a session after 3000 has its
// deadline moved to 25000, with 22000 left.
constexpr uint32_t kJoinFoundExtra = 15000;
constexpr uint32_t kJoinJoinedExtra = 45000;
constexpr uint32_t kJoinAcceptedExtra = 30000;
constexpr uint32_t kJoinFailureShown = 10000;
constexpr uint32_t kLateButtonDelay = 2000;
constexpr uint32_t kServerPingInterval = 2000;
constexpr uint32_t kServerPingsPerPass = 5;
enum : uint32_t {
    kTextSearching = 293,
    kTextSearchingSeconds = 294,
    kTextJoining = 295,
    kTextWaiting = 296,
    kTextWaitingPlayers = 297,
    kTextStarting = 298,
    kTextStarted = 322,
    kTextNoSession = 316,
    kTextSessionFull = 317,
    kTextJoinRefused = 319,
    kTextNotAccepted = 320,
    kTextNoPlayerIndex = 321,
    kTextJoinFailed = 314,
    kTextLatePlayers = 198,
    kTextLeaveButton = 5,
};

// The fourth field of a description ("players / capacity"), fields ending at 0x1E: 1 with both
// numbers, 0 when the field is missing or does not read.
int ReadPlayersField(const FoundSession& found, int* pPlayers, int* pCapacity) {
    // The stated length is cut to the array, so a larger value cannot lead the scan past the
    // description.
    const uint32_t length =
        found.m_Length < sizeof found.m_Description ? found.m_Length : sizeof found.m_Description;
    // Three separators lie before the fourth field, so the scan stops just behind the third one.
    // For a field "3 / 8" the loop below then reads 3, skips the blanks, takes the slash and reads
    // 8.
    uint32_t field = 0, at = 0;
    while (field < 3 && at < length) {
        if (found.m_Description[at++] == 0x1E) ++field;
    }
    if (field < 3) return 0;
    int values[2] = {0, 0};
    for (int v = 0; v < 2; ++v) {
        while (at < length && found.m_Description[at] == ' ') ++at;
        // Six digits at most keep the value at 999999 or less, far from overflow. A seventh digit
        // in the first number stands where the slash is expected and makes the field unreadable.
        uint32_t digits = 0;
        while (at < length && found.m_Description[at] >= '0' && found.m_Description[at] <= '9' &&
               digits < 6) {
            values[v] = values[v] * 10 + (found.m_Description[at++] - '0');
            ++digits;
        }
        if (!digits) return 0;
        while (at < length && found.m_Description[at] == ' ') ++at;
        // The test also steps over the slash, and only after the first number. A description
        // ending before it counts as unreadable.
        if (v == 0 && (at >= length || found.m_Description[at++] != '/')) return 0;
    }
    *pPlayers = values[0];
    *pCapacity = values[1];
    return 1;
}

// A capacity of 0 marks the target as still empty, so the first session with a capacity stays and
// later ones are ignored. StepJoin sets the capacity back to 0 before each pass over the found
// sessions.
void TakeFirstFound(const FoundSession& found, void* context) {
    FoundSession* target = static_cast<FoundSession*>(context);
    if (target->m_Capacity == 0) *target = found;
}
constexpr uint32_t kDefaultGameNameText = 1;

void DeleteProtocolLog(const char16_t* path, void*, int isDirectory) {
    if (!isDirectory) K_DeleteFile(path);
}

// Writes the low byte first, one byte at a time, so the packet does not depend on the machine's
// byte order or on alignment. Bits above the lowest 16 are dropped; PutU32 therefore passes its
// upper half shifted down.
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
    // The prefix takes 22 characters, two digits and the ending zero bring it to 25, so the 32
    // bytes of m_Text suffice. Slots outside 0 to 99 are written as "?" to keep that bound.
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
    // The text lives inside the object, so a pointer to it is good only as long as the
    // PacketSource itself.
    char m_Text[32];
};

} // namespace gamesession_internal

using namespace gamesession_internal;

// Lays out kind, game turn, net turn and sender as four bytes each, the in-game flag as two, then
// the area and last the checksum. The area's length is not written; the reader derives it from the
// packet's length. An area longer than kCommandBufferSize is cut to it, and pOut must have room
// for kTurnPacketFrameSize plus the area.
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

// Returns null when the header reads, else the reason as text, with pOffset at the place in the
// packet it concerns. After a refusal h is not to be used, since it may be partly filled.
const char* ReadTurnPacketHeader(const uint8_t* p, uint32_t length, TurnPacketHeader& h,
                                 int64_t* pOffset) {
    *pOffset = 0;
    if (length < kTurnPacketFrameSize) return "turn packet shorter than 22 bytes";
    if (GetU32(p) != kTurnPacketKind) return "turn packet kind is not 99";
    // What is left after the fixed 22 bytes is the area: a packet of 32 bytes carries 10 bytes of
    // commands, one of 22 bytes none.
    h.m_AreaLength = length - kTurnPacketFrameSize;
    if (h.m_AreaLength > kCommandBufferSize) {
        *pOffset = kTurnPacketHeaderSize;
        return "command area longer than 233 bytes";
    }
    h.m_GameTurn = GetU32(p + 4);
    h.m_NetTurn = GetU32(p + 8);
    h.m_Sender = GetU32(p + 12);
    h.m_InGame = GetU16(p + 16);
    // The checksum lies behind the area, so its place can be found only after the area's length
    // has been checked.
    h.m_Checksum = GetU32(p + kTurnPacketHeaderSize + h.m_AreaLength);
    return nullptr;
}

// m_InGame begins at 2, which is neither lobby nor game; Start replaces it with 0 or 1. The
// session itself is created only in Start.
GameSession::GameSession(NetCommands& commands, SyncChecksumRing& ring, Turns& turns)
    : m_Commands(commands), m_Ring(ring), m_Turns(turns), m_PtpExchange(*this),
      m_LobbyLink(*this), m_LobbyStep(10), m_PingSequence(0),
      m_pExchange(&m_PtpExchange), m_pFrame(&s_NoSetup), m_pGame(&s_NoGame),
      m_ProtocolLog(nullptr), m_Role(0), m_PlayersInSession(0), m_AcceptedCount(0),
      m_Accepted(0), m_Leaving(0), m_Left(0), m_Waiting(0), m_WaitingSince(0), m_ServerPing(0), m_ServerPingTime(0),
      m_Browsing(0), m_HasDiscoveryAddress(0), m_JoinActive(0), m_JoinState(kJoinSearching), m_JoinDeadline(0),
      m_JoinShownState(-1), m_JoinShownSeconds(-1), m_LateDialogShown(0), m_LateButtonTime(0),
      m_Started(0), m_InGame(2), m_SyncCheck(0), m_SessionRunning(0),
      m_LocalPlayer(-1), m_StallInterval(kStallIntervalOutside), m_PendingCount(0) {
    m_LogFolder[0] = 0;
    m_LastDescription[0] = 0;
    for (uint16_t& strikes : m_Strikes) strikes = 0;
    for (uint32_t& length : m_PendingLengths) length = 0;
    for (uint8_t& joined : m_Joined) joined = 0;
    for (uint8_t& fresh : m_NewPlayers) fresh = 0;
    for (uint32_t& turn : m_KickTurn) turn = 0;
    for (int& turn : m_SlotWrittenTurn) turn = -1;
    for (TimingEntry& entry : m_Timing) entry = TimingEntry{0xFFFF, 0, 0};
    m_Commands.SetLobbySession(&m_LobbyLink);
}

// The session goes without telling anyone: the game side may be gone already.
GameSession::~GameSession() {
    // The commands object holds a pointer to m_LobbyLink, a part of this object, so the link is
    // taken back before anything else goes.
    m_Commands.SetLobbySession(nullptr);
    m_Session.Destroy();
    // The log was handed to the session in its settings, so it is closed only after the session is
    // destroyed.
    K_CloseLog(m_ProtocolLog);
}

// Null goes back to the embedded session. Pump compares m_pExchange with m_PtpExchange to know
// which of the two it has to drive.
void GameSession::SetExchange(TurnExchangeSeam* pExchange) {
    m_pExchange = pExchange ? pExchange : &m_PtpExchange;
}

void GameSession::SetGame(SessionGameSeam* pGame) {
    m_pGame = pGame ? pGame : &s_NoGame;
}

// Sets the folder for both kinds of log and deletes the logs already in it. It has to come before
// Start, because the log of a running session would match the patterns too. A null or empty folder
// turns logging off, and a path too long for m_LogFolder is cut.
void GameSession::SetProtocolLogFolder(const char16_t* folder) {
    m_LogFolder[0] = 0;
    if (!folder || !folder[0]) return;
    uint32_t n = 0;
    while (folder[n] && n + 1 < sizeof m_LogFolder / sizeof m_LogFolder[0]) {
        m_LogFolder[n] = folder[n];
        ++n;
    }
    m_LogFolder[n] = 0;
    K_ForEachFileIn(u"protlog*.txt", m_LogFolder, DeleteProtocolLog, nullptr, K_FOREACH_FILES);
    K_ForEachFileIn(u"gamelog*.glog", m_LogFolder, DeleteProtocolLog, nullptr, K_FOREACH_FILES);
    K_ForEachFileIn(u"gamelog*.glog.1", m_LogFolder, DeleteProtocolLog, nullptr, K_FOREACH_FILES);
}

// Asking opens the log: the first call after Start with a folder set creates the file.
// m_GameLogTried allows one try per session, so neither a failed open nor the closing in
// CompareSyncValue is followed by a new file until Start or Close clears the flag.
int GameSession::IsWritingGameLog() {
    if (!m_GameLog.IsOpen() && !m_GameLogTried && m_Started && m_LogFolder[0]) {
        m_GameLogTried = 1;
        K_String path;
        // Programs that share a folder (the process tests' peers) keep their own logs apart.
        path.FormatWide(u"%s\\gamelog%u_%d.glog", m_LogFolder, unsigned(K_GetTickCount()),
                        m_LocalPlayer);
        m_GameLog.Open(path.GetWide(), kGameLogLimit);
    }
    return m_GameLog.IsOpen();
}

void GameSession::FlushGameLog() {
    m_GameLog.Flush();
}

// Start calls this after destroying the old session, so the log closed here no longer has a
// session writing to it.
void GameSession::OpenProtocolLog() {
    K_CloseLog(m_ProtocolLog);
    m_ProtocolLog = nullptr;
    if (!m_LogFolder[0]) return;
    K_String path;
    path.FormatWide(u"%s\\protlog%u.txt", m_LogFolder, unsigned(K_GetTickCount()));
    m_ProtocolLog = K_OpenLog(path.GetWide(), 0, 1, 1);
}

// ---------------------------------------------------------------------------------------------
// Session road

namespace gamesession_internal {
uint32_t sGamePort = kSessionPort;
} // namespace gamesession_internal

// The port is shared by all sessions of the program and takes effect at the next Start. Values
// outside 1 to 65535 select kSessionPort, so 0 and 70000 give the same result.
void SetGamePort(uint32_t port) {
    sGamePort = port && port < 65536 ? port : kSessionPort;
}

uint32_t GetGamePort() {
    return sGamePort;
}

// Builds a fresh session for the role the game reports: 0 plays without a network transport, 1
// hosts for others, 2 joins. It can be called again after an earlier session, whose state it
// resets. It returns 0 when no port could be opened; Host is to be called only after a 1.
int GameSession::Start(uint32_t port) {
    SetSimulationFloatState();
    m_JoinActive = 0;
    m_JoinState = kJoinSearching;
    m_LateDialogShown = 0;
    m_GameLog.Close(); // a game's log ends with its session
    m_GameLogTried = 0;
    m_Accepted = m_Leaving = m_Left = m_ServerPing = m_Waiting = 0;
    m_AcceptedCount = m_PlayersInSession = 0;
    m_Role = m_pGame->GetNetworkRole();
    // The command buffer may be built after this session (the global objects' order).
    m_Commands.SetLobbySession(&m_LobbyLink);
    // A saved game and a game without network begin in the game at once; the others begin in the
    // lobby, where packets are read as lobby messages.
    m_InGame = m_pGame->IsLoadingSavedGame() || m_Role == 0 ? 1 : 0;
    m_SyncCheck = 0;
    // The old session was created over m_Pool, so it has to go before the pool is set up again.
    m_Session.Destroy();
    m_Pool.Init(kSessionMessageSize, kSessionMessageCount, 0);

    SessionSettings settings;
    settings.m_pPool = &m_Pool;
    settings.m_ApplicationId = kSessionApplicationId;
    settings.m_ApplicationVersion = kSessionApplicationVersion;
    settings.m_MaxPlayers = 8;
    OpenProtocolLog();
    settings.m_Log = m_ProtocolLog;
    settings.m_Pumper.m_ConnectTimeout = kConnectTimeout;
    settings.m_Pumper.m_RetryInterval = kRetryInterval;
    settings.m_Pumper.m_InitialRtt = kInitialRtt;
    settings.m_Pumper.m_Transport = m_Role == 0 ? kNetTransportNone : kNetTransportUDP;
    SetSimulationFloatState();

    // A join given no port tries four in turn; the others use the game's port.
    uint32_t first = m_Role == 2 ? port : GetGamePort();
    uint32_t tries = 1;
    if (m_Role == 2 && port == 0) {
        // With a game port of P the tries are P-1, P, P+1 and P+2, which leaves room for several
        // programs on one machine. A game port of 1 starts at 1 itself, because 0 is no port to
        // ask for.
        first = GetGamePort() > 1 ? GetGamePort() - kJoinPortsBelow : GetGamePort();
        tries = kJoinPortsTried;
    }
    int created = 0;
    for (uint32_t i = 0; i < tries && !created; ++i) {
        settings.m_Pumper.m_Port = first + i;
        created = m_Session.Create(settings);
    }
    if (!created) return 0;

    // Every kind of event goes to the same function with this object as its context, so the object
    // must stay at its address while the session lives.
    for (uint32_t kind = 0; kind < kSessionEventKinds; ++kind)
        m_Session.SetEventCallback(kind, OnSessionEvent, this);
    m_Session.SetIdleTimeouts(0, 0);
    if (m_Role != 0) m_Session.SetStallInterval(kStallIntervalOutside);
    m_SessionRunning = 1;
    m_Started = 1;
    // Commands left over from an earlier session must not go out in the first packet of this one.
    m_Commands.Clear();
    for (uint16_t& strikes : m_Strikes) strikes = 0;
    for (uint8_t& joined : m_Joined) joined = 0;
    for (TimingEntry& entry : m_Timing) entry = TimingEntry{0xFFFF, 0, 0};
    for (int& turn : m_SlotWrittenTurn) turn = -1;
    m_PendingCount = 0;
    m_LocalPlayer = -1;
    return 1;
}

// Does the work of both sides. For role 2 it only starts the search and returns 1 at once;
// StepJoin carries the join on from Pump, so a 1 does not mean joined. For the other roles it
// blocks until the session has accepted the local player and given it an id, or returns 0 when a
// wait runs out.
int GameSession::Host() {
    m_Session.SetMaxPlayers(8);
    if (m_Role == 2) {
        NetAddress address;
        if (!m_pGame->GetJoinAddress(&address)) return 0;
        m_Session.SetAdvertised(0);
        m_Session.StartBrowsingAt(address);
        m_Browsing = 1;
        m_JoinActive = 1;
        m_JoinState = kJoinSearching;
        m_JoinTarget = FoundSession{};
        uint32_t search = m_pGame->GetConnectionType() == 3 ? kJoinSearchLocal : kJoinSearch;
        // A search time set from outside takes precedence over both built-in ones; 0 means that
        // none is set.
        if (m_JoinSearchTime) search = m_JoinSearchTime;
        m_JoinDeadline = K_GetTickCount() + search;
        // These values make the first StepJoin see a change and write its text.
        m_JoinShownState = -1;
        m_JoinShownSeconds = -1;
        m_pGame->ShowDialog(1, m_pGame->GetText(kTextSearching));
        return 1;
    }
    const char* name = m_pGame->GetGameName();
    if (!name || !name[0]) name = m_pGame->GetText(kDefaultGameNameText);
    SessionHostParams params;
    // The ending zero is sent along, here and in the sizes of the two data texts below.
    params.m_DescriptionLength = uint32_t(std::strlen(name)) + 1;
    params.m_pDescription = name;
    params.m_SessionDataLength = sizeof kSessionData;
    params.m_pSessionData = kSessionData;
    params.m_PlayerDataLength = sizeof kHostPlayerData;
    params.m_pPlayerData = kHostPlayerData;
    if (!m_Session.Host(params)) return 0;
    // Role 0 hosts a session too, but one that is neither advertised nor open to joins.
    m_Session.SetJoinable(m_Role == 1 ? 1 : 0);
    m_Session.SetAdvertised(m_Role == 1 ? 1 : 0);

    // Our own acceptance comes as an event of the session's first pump.
    const uint32_t begin = K_GetTickCount();
    // The count is raised by HandleEvent during Pump, so the loop has to pump to make progress.
    // The same events can end the session, hence the state test on each round.
    while (m_AcceptedCount <= 0) {
        if (!m_SessionRunning || m_Session.GetState() != kSessionInSession) return 0;
        if (K_GetTickCount() - begin >= kHostAcceptWait) return 0;
        Pump(1);
    }
    while (m_Session.GetLocalPlayerId() < 0) {
        if (!m_SessionRunning || m_Session.GetState() != kSessionInSession) return 0;
        // Both waits are measured from the same begin, so this limit includes the time the
        // acceptance took.
        if (K_GetTickCount() - begin >= kHostLocalIdWait) return 0;
        Pump(1);
    }
    // SendTurn writes m_LocalPlayer into the packet header, so it is set before the turns start.
    m_LocalPlayer = m_Session.GetLocalPlayerId();
    m_Turns.StartGame();
    return 1;
}

void GameSession::Pump() {
    Pump(1);
}

// The wait reaches only the embedded session; another exchange is pumped in its own way. The
// session goes first, so that the join and late-player steps act on the events that have just come
// in.
void GameSession::Pump(int wait) {
    if (m_pExchange == &m_PtpExchange)
        m_Session.Update(wait);
    else
        m_pExchange->Pump();
    const uint32_t now = K_GetTickCount();
    // FailJoinWith clears m_JoinActive, yet the failed join must be stepped on until its message
    // has been shown. Close then clears m_SessionRunning, which ends the stepping.
    if (m_Role == 2 && (m_JoinActive || (m_JoinState == kJoinFailed && m_SessionRunning)))
        StepJoin(now);
    PingServers(now);
    MonitorLatePlayers(now);
    UpdateTransferStatus();
}

// The online lobby's listed servers, five per pass; their answers reach the page through the
// session's ping callback.
void GameSession::PingServers(uint32_t now) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x700 it
    // gives 0x800, which is 2048 and past the interval.
    if (!m_ServerPing || now - m_ServerPingTime < kServerPingInterval) return;
    m_ServerPingTime = now;
    for (uint32_t i = 0; i < kServerPingsPerPass; ++i) {
        NetAddress address;
        if (!m_pGame->GetNextServerPingAddress(&address)) break;
        m_Session.Ping(address);
    }
}

namespace gamesession_internal {
// Adds one entry such as "map - 0.500000;" for each transfer. The context is the text being built
// in UpdateTransferStatus.
void AddTransferStatus(FileTransfer& transfer, void* context) {
    K_String entry;
    entry.Format("%s - %f;", transfer.m_Name.GetNarrow() ? transfer.m_Name.GetNarrow() : "",
                 double(transfer.m_Progress));
    *static_cast<K_String*>(context) += entry;
}
} // namespace gamesession_internal

// Builds the text anew on each pass while there are transfers or offers: sending first, then
// receiving, then offers. Without any it returns early and leaves the last text in place.
void GameSession::UpdateTransferStatus() {
    uint32_t offers = 0, receiving = 0, sending = 0;
    m_Session.GetFileCounts(&offers, &receiving, &sending);
    if (!offers && !receiving && !sending) return;
    m_TransferStatus = K_String();
    m_Session.ForEachSendingFile(AddTransferStatus, &m_TransferStatus);
    m_Session.ForEachReceivingFile(AddTransferStatus, &m_TransferStatus);
    m_Session.ForEachOffer(AddTransferStatus, &m_TransferStatus);
}

// The search is started by the first call and later calls only list what it has found. m_Browsing
// is cleared by a join and by Close, after which the next call starts a search again.
void GameSession::BrowseSessions(FoundSessionCallback callback, void* context) {
    if (!m_Browsing) {
        if (m_HasDiscoveryAddress)
            m_Session.StartBrowsingAt(m_DiscoveryAddress);
        else
            m_Session.StartBrowsing(uint16_t(GetGamePort()));
        m_Browsing = 1;
    }
    m_Session.ForEachFoundSession(callback, context);
}

// ---------------------------------------------------------------------------------------------
// The join machine

void GameSession::ShowJoinText(const char* text) {
    m_pGame->SetDialogText(text);
}

// Leaves the session open and only changes the state: the message stays for kJoinFailureShown,
// then the failed case of StepJoin leaves and closes.
void GameSession::FailJoinWith(uint32_t text, uint32_t now) {
    m_pGame->SetDialogText(m_pGame->GetText(text));
    m_JoinActive = 0;
    m_JoinState = kJoinFailed;
    m_JoinDeadline = now + kJoinFailureShown;
}

// One step of the join, run on each Pump. The usual path is searching, joining, waiting, starting,
// done; each step either moves to the next state or fails when its time is up. The text is
// rewritten only when the state or the full second has changed.
void GameSession::StepJoin(uint32_t now) {
    // The difference is taken as signed, so a deadline that has passed gives a negative value even
    // across a wrap of the tick count. The seconds cannot stand in for timeLeft: 400 ms before and
    // 400 ms after the deadline both give 0.
    const int32_t seconds = int32_t(m_JoinDeadline - now) / 1000;
    const int timeLeft = int32_t(m_JoinDeadline - now) > 0;
    const int changed = m_JoinState != m_JoinShownState || seconds != m_JoinShownSeconds;
    m_JoinShownState = m_JoinState;
    m_JoinShownSeconds = seconds;
    K_String text;
    switch (m_JoinState) {
    case kJoinSearching: {
        if (changed) {
            text.Format("%s,       %d", m_pGame->GetText(kTextSearchingSeconds), seconds);
            ShowJoinText(text.GetNarrow());
        }
        // The target is emptied on each step, so it describes a session in the current list and
        // not one that has gone since.
        m_JoinTarget.m_Capacity = 0;
        m_Session.ForEachFoundSession(TakeFirstFound, &m_JoinTarget);
        if (m_JoinTarget.m_Capacity) {
            int players = 0, capacity = 0;
            // A description of "3 / 8" goes on to the join, "8 / 8" fails as full, and one without
            // a readable field fails as no session.
            if (!ReadPlayersField(m_JoinTarget, &players, &capacity))
                FailJoinWith(kTextNoSession, now);
            else if (players >= capacity)
                FailJoinWith(kTextSessionFull, now);
            else {
                m_JoinDeadline += kJoinFoundExtra;
                m_JoinState = kJoinJoining;
            }
        } else if (!timeLeft) {
            FailJoinWith(kTextNoSession, now);
        }
        break;
    }
    case kJoinJoining: {
        if (changed) {
            text.Format("%s      %d", m_pGame->GetText(kTextJoining), seconds);
            ShowJoinText(text.GetNarrow());
        }
        SessionJoinParams params;
        params.m_HostAddress = m_JoinTarget.m_Address;
        params.m_SessionInstance = m_JoinTarget.m_SessionInstance;
        params.m_PlayerDataLength = sizeof kJoinPlayerData;
        params.m_pPlayerData = kJoinPlayerData;
        // A later BrowseSessions then starts a new search instead of listing this one's results.
        m_Browsing = 0;
        if (!m_Session.Join(params)) {
            FailJoinWith(kTextJoinRefused, now);
            break;
        }
        m_JoinDeadline += kJoinJoinedExtra;
        // HandleEvent fills both again during the following pumps: each accepted player raises the
        // count, and the completed join sets m_Accepted.
        m_AcceptedCount = 0;
        m_Accepted = 0;
        m_JoinState = kJoinWaiting;
        break;
    }
    case kJoinWaiting:
        if (changed) {
            text.Format("%s %d %s                                      %d",
                        m_pGame->GetText(kTextWaiting), m_AcceptedCount,
                        m_pGame->GetText(kTextWaitingPlayers), seconds);
            ShowJoinText(text.GetNarrow());
        }
        // Acceptance is tested before the time, so one that arrives on the very last step still
        // counts.
        if (m_Accepted) {
            m_JoinDeadline += kJoinAcceptedExtra;
            m_JoinState = kJoinStarting;
        } else if (!timeLeft) {
            FailJoinWith(kTextNotAccepted, now);
        }
        break;
    case kJoinStarting:
        if (changed) {
            text.Format("%s %d", m_pGame->GetText(kTextStarting), seconds);
            ShowJoinText(text.GetNarrow());
        }
        // Without our own player index the game cannot start: wait for it while time is left.
        m_LocalPlayer = m_Session.GetLocalPlayerId();
        if (m_LocalPlayer < 0) {
            if (!timeLeft) FailJoinWith(kTextNoPlayerIndex, now);
            break;
        }
        m_Turns.StartGame();
        m_JoinActive = 0;
        ShowJoinText(m_pGame->GetText(kTextStarted));
        m_JoinState = kJoinDone;
        break;
    case kJoinFailed:
        // The state stays: a join that went back to the front end never reads as done.
        if (timeLeft) break;
        // Leave needs the session alive to tell the others, so it comes before Close, which
        // destroys it. The front end is entered only when both are done.
        m_pGame->CloseDialog();
        Leave();
        Close();
        m_pGame->ReturnToFrontEnd();
        break;
    default:
        break;
    }
}

int GameSession::SetDescription(const char* text) {
    if (!text) return 0;
    return m_Session.SetSessionDescription(text, uint32_t(std::strlen(text)) + 1);
}

// Publishes the game's state to those searching for it. Connection type 2 withdraws the session
// from search and joining instead, and nothing is sent while no player is playing.
void GameSession::UpdateDescription() {
    SessionDescriptionFields f;
    if (!m_pGame->GetDescriptionFields(&f)) return;
    if (f.m_ConnectionType == 2) {
        m_Session.SetAdvertised(0);
        m_Session.SetJoinable(0);
        return;
    }
    if (f.m_PlayingPlayers < 1) return;
    K_String players;
    // ReadPlayersField reads this form on the joining side. It must stay the fourth field of the
    // text below and keep its slash.
    players.Format("%d / %d", f.m_PlayingPlayers, f.m_Capacity);
    const char rs = 0x1E;
    K_String text;
    text.Format("%d%c%s%c%s%c%s%c%s%c%d%c%d%c%d%c%d%c%d%c%d%c%d%c%d%c%d%c%d%c%d%c%f%c%d%c%d%c%d%c",
                f.m_ConnectionType == 4 ? 0 : 1, rs, f.m_VersionText ? f.m_VersionText : "", rs,
                f.m_GameName ? f.m_GameName : "", rs, players.GetNarrow(), rs,
                f.m_LevelName ? f.m_LevelName : "", rs, f.m_Option200, rs, f.m_OptionWords[0], rs,
                f.m_OptionWords[1], rs, f.m_OptionWords[2], rs, f.m_OptionWords[3], rs,
                f.m_OptionWords[4], rs, f.m_OptionWords[5], rs, f.m_OptionWords[6], rs,
                f.m_OptionWords[7], rs, f.m_GameSpeed, rs, f.m_PasswordFlag, rs, double(1.516f),
                rs, f.m_UsedPlaying, rs, f.m_UsedPlayingOpen, rs, f.m_UnusedOpen, rs);
    const char* narrow = text.GetNarrow();
    // An unchanged text is not sent again, so this can be called often.
    if (!narrow || std::strcmp(narrow, m_LastDescription) == 0) return;
    // A description longer than the session carries is not sent (names are the set-up's).
    if (std::strlen(narrow) + 1 > sizeof m_LastDescription) return;
    if (!SetDescription(narrow)) return;
    // Remembered only after the session has taken it, so a description that was refused is tried
    // again on the next call.
    std::memcpy(m_LastDescription, narrow, std::strlen(narrow) + 1);
}

// Ends the join at once, without the time FailJoinWith gives its message. With m_JoinActive
// cleared here and m_SessionRunning cleared by Close, Pump does not step this join again.
void GameSession::CancelJoin() {
    m_JoinActive = 0;
    m_JoinState = kJoinFailed;
    Leave();
    Close();
    m_pGame->CloseDialog();
    m_pGame->ReturnToFrontEnd();
}

// ---------------------------------------------------------------------------------------------
// Late players

void GameSession::MonitorLatePlayers(uint32_t now) {
    // m_Waiting is set only between the session's stall check events, so a session that runs
    // smoothly costs nothing here.
    if (!m_Waiting || m_pGame->IsGameClockPaused() || !m_SessionRunning) return;
    const int inGame = m_pGame->IsGameRunning();
    // The first five game turns, 0 to 4, have a limit of their own.
    const uint32_t limit = inGame && m_Turns.GetGameTurn() < 5 ? kLateLimitStart : kLateLimit;
    const uint32_t stall = inGame ? kStallIntervalInGame : kStallIntervalOutside;
    const int host = m_Session.IsHost();
    K_String late;
    int anyLate = 0;
    for (int id = 0; id < int(kSessionMaxSlots); ++id) {
        const int state = m_Session.GetPlayerState(id);
        // The states from kPlayerACC to kPlayerWTL count as being in the session, the same range
        // IsPlayerInSession uses.
        if (id == m_LocalPlayer || state < kPlayerACC || state > kPlayerWTL) continue;
        int32_t lateness = m_Session.GetReportLateness(id, 0);
        if (lateness < 0) lateness = 0;
        const uint32_t age = m_Session.GetReportAge(id);
        // The larger of the two values counts. A lateness of -200 is first raised to 0, so with a
        // report age of 700 the silence is 700; without that step the cast would turn it into a
        // huge number.
        const uint32_t silence = uint32_t(lateness) > age ? uint32_t(lateness) : age;
        if (silence > limit) {
            // Outside a game, a host with a single other player drops that player itself. In all
            // other cases the player is only marked as lost in the session.
            if (!inGame && host && m_Session.GetPlayerCount() == 2)
                DropPlayer(id);
            else
                m_Session.MarkPlayerLost(id);
        }
        if (silence > stall) {
            if (anyLate) late += ", ";
            late += m_pGame->GetPlayerName(id);
            anyLate = 1;
        }
    }
    K_String text;
    text.Format("%s %s", m_pGame->GetText(kTextLatePlayers), late.GetNarrow() ? late.GetNarrow() : "");
    // Once open, the dialog gets the current names on every pass. It is opened only when somebody
    // is late and no other dialog is in the way, and the event that ends the stall check closes
    // it.
    if (m_LateDialogShown) {
        m_pGame->SetDialogText(text.GetNarrow());
    } else if (anyLate && m_pGame->IsDialogFree()) {
        m_pGame->ShowDialog(6, text.GetNarrow());
        m_LateDialogShown = 1;
        m_LateButtonTime = now + kLateButtonDelay;
    }
    // Waiting past twice the limit: a game's dropping is the stall check's (the same leave turn
    // on every peer); in the lobby the silent players are dropped here.
    if (inGame || NetTicksSince(m_WaitingSince, now) <= 2 * limit) return;
    const uint32_t current = m_Session.GetCurrentTurn();
    for (int id = 0; id < int(kSessionMaxSlots); ++id) {
        const int state = m_Session.GetPlayerState(id);
        if (id == m_LocalPlayer || state < kPlayerACC || state > kPlayerWTL) continue;
        const uint32_t newest = m_Session.GetLastTurnOfPlayer(id);
        // kNoTurn is not a turn number and is tested first. The signed difference holds across a
        // wrap: with current turn 42 a player whose newest turn is 41 gives -1 and is dropped, one
        // at 42 stays.
        if (newest == kNoTurn || int32_t(newest - current) < 0) DropPlayer(id);
        if (!m_SessionRunning) return; // the host left: closed and back in the front end
    }
    // Player 0 is the host. If its slot is no longer in the session, although none of the drops
    // above closed it, a lobby without a host is left here.
    const int hostState = m_Session.GetPlayerState(0);
    if (m_SessionRunning && m_LocalPlayer != 0 && (hostState < kPlayerACC || hostState > kPlayerWTL)) {
        Close();
        m_pGame->ReturnToFrontEnd();
    }
}

// Gives up waiting for the late players. The way out depends on the state: a running game changes
// the application state, a lobby returns to the front end.
void GameSession::LeaveLateGame() {
    Leave();
    Close();
    if (m_LateDialogShown) m_pGame->CloseDialog();
    m_LateDialogShown = 0;
    if (m_pGame->IsGameRunning())
        m_pFrame->SetApplicationState(8);
    else
        m_pGame->ReturnToFrontEnd();
}

// Called by the session when leaving is complete; clearing m_Leaving ends the wait in Leave.
void GameSession::OnLeft(void* context) {
    static_cast<GameSession*>(context)->m_Leaving = 0;
}

// Tells the others and waits for that to finish, but for no longer than m_LeaveWait. It returns 0
// when this session has been left before; only Start clears m_Left.
int GameSession::Leave() {
    if (m_Left) return 0;
    m_Leaving = 1;
    m_Session.Leave(OnLeft, this);
    const uint32_t begin = K_GetTickCount();
    while (m_Leaving && K_GetTickCount() - begin < m_LeaveWait) {
        if (m_Session.GetState() == kSessionClosed) break;
        // The session is updated directly and not through Pump, so no join step or late-player
        // check can run while leaving.
        m_Session.Update(1);
    }
    m_Leaving = 0;
    m_Left = 1;
    return 1;
}

// Ends the session without a word to the others; where they should know, Leave goes first.
// HandleEvent itself can call this, so code that has dropped a player must look at
// m_SessionRunning before it goes on.
void GameSession::Close() {
    m_GameLog.Close();
    m_GameLogTried = 0;
    m_Session.Destroy();
    // Events the session still holds go to HandleEvent now and do not wait for the next session.
    m_Session.DispatchEvents();
    m_Browsing = m_SessionRunning = m_ServerPing = 0;
    m_Started = 0;
    m_PendingCount = 0;
}

int GameSession::DropPlayer(int player) {
    return DropFromSession(player, kDropByGame);
}

// Slots without a player are turned away, so a second drop of the same player does not lower the
// player count again. HandlePlayerLeft is called here directly and may close the session.
int GameSession::DropFromSession(int player, uint32_t reason) {
    const int state = m_Session.GetPlayerState(player);
    if (state == kPlayerUnset || state == kPlayerFree) return 0;
    m_Session.DropPlayer(player, reason, 1);
    if (m_Role == 1) m_pGame->TellPlayerLost(player);
    HandlePlayerLeft(player);
    return 1;
}

// Shared by the session's leave event and by our own drops. What the game reports for the slot
// decides whether it is closed (1 or 2) or opened for another player.
void GameSession::HandlePlayerLeft(int player) {
    --m_PlayersInSession;
    if (player >= 0 && player < kSessionSlotCount) m_Joined[player] = 0;
    const int kind = m_pGame->ResetLeftSlot(player);
    if (kind == 1 || kind == 2)
        m_Session.CloseSlot(player);
    else
        m_Session.OpenSlot(player);
    m_pGame->ShowPlayerLeft(player, kind);
    // Player 0 is the host: in the lobby its going ends the session for everybody else, while a
    // running game goes on.
    if (!m_pGame->IsGameRunning() && player == 0 && m_LocalPlayer != 0) {
        Close();
        m_pGame->ReturnToFrontEnd();
    }
}

void GameSession::OnSessionEvent(uint32_t kind, int32_t value, void* context) {
    static_cast<GameSession*>(context)->HandleEvent(kind, value);
}

void GameSession::HandleEvent(uint32_t kind, int32_t value) {
    switch (kind) {
    case kSessionEventJoinComplete:
        m_LocalPlayer = value;
        m_pGame->TellLocalPlayer(value);
        // This is what moves the join from waiting to starting in StepJoin.
        m_Accepted = 1;
        break;
    case kSessionEventJoinFailed:
        m_JoinActive = 0;
        m_JoinState = kJoinFailed;
        Leave();
        Close();
        m_pGame->ReturnToFrontEnd();
        // Here the message opens after the return to the front end, unlike in FailJoinWith, where
        // it is shown first and the return follows.
        m_pGame->ShowDialog(0, m_pGame->GetText(kTextJoinFailed));
        break;
    case kSessionEventPlayerAccepted:
        // Host waits for this count to rise above 0, and a joining player shows it in the waiting
        // text.
        ++m_AcceptedCount;
        if (m_Role == 1) m_pGame->TellPlayerAccepted(value);
        break;
    case kSessionEventPlayerLost:
        if (m_Role == 1) m_pGame->TellPlayerLost(value);
        --m_AcceptedCount;
        break;
    case kSessionEventPlayerMessage:
        ReadDirectMessages();
        break;
    case kSessionEventStallCheckStarted:
        m_Waiting = 1;
        m_WaitingSince = K_GetTickCount();
        break;
    case kSessionEventStallCheckEnded:
        m_Waiting = 0;
        if (m_LateDialogShown) {
            m_pGame->CloseDialog();
            m_LateDialogShown = 0;
        }
        break;
    case kSessionEventPlayerActive:
        // The value indexes m_Joined, so it is checked first. The players are counted in any case.
        if (value >= 0 && value < kSessionSlotCount) {
            if (m_Role != 0) m_Joined[value] = 1;
            // Told only while the count is still 0, that is for the first player who becomes
            // active.
            if (m_PlayersInSession == 0) m_pGame->TellPlayerActive(value);
        }
        ++m_PlayersInSession;
        if (m_Role == 1) AnnounceLocalPlayer(value);
        break;
    case kSessionEventPlayerLeft:
        HandlePlayerLeft(value);
        break;
    case kSessionEventFileOffered:
        OnFileOffered(uint32_t(value));
        break;
    case kSessionEventFileSent:
        m_pGame->ResendLevelName();
        break;
    case kSessionEventFileCancelled:
        // Nobody is dropped for it: the receiver is asked for the level again.
        m_pGame->TellLevelCancelled(uint32_t(value));
        break;
    default:
        break;
    }
}

// A level offered by another player is taken only when it is the one this player waits for,
// with the size the host announced, and its name names a file in the levels folder and
// nothing else (no separators, no drive, no parent).
void GameSession::OnFileOffered(uint32_t fileId) {
    FileTransfer* offer = nullptr;
    // The id can also belong to a file this side is sending, so only an incoming offer is taken
    // further.
    if (!m_Session.FindFile(fileId, &offer) || offer->m_Kind != kFileIncomingOffer) return;
    const char* name = offer->m_Name.GetNarrow();
    const char* expected = m_pGame->GetExpectedLevel();
    const char* folder = m_Commands.GetLobby().GetProgramFolder();
    // The order matters: name, expected and folder are known to be non-null before they are
    // compared or read.
    int good = name && name[0] && expected && offer->m_OfferValue == 0 && folder && folder[0] &&
               std::strcmp(name, expected) == 0 && std::strcmp(name, "..") != 0 &&
               std::strcmp(name, ".") != 0 && offer->m_Size == m_pGame->GetExpectedLevelSize();
    // The flag is tested before the pointer is read, so a null name never enters the loop.
    for (const char* p = name; good && *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') good = 0;
    if (!good) {
        m_Session.RejectFile(fileId, 0);
        return;
    }
    K_String path;
    path.SetNarrow(folder);
    path.Append(K_String("\\Levels\\"));
    path += offer->m_Name.GetWide();
    m_pGame->TellLevelOffered();
    // When the local file cannot be set up the offer is refused, so the sender gets an answer in
    // either case.
    if (!m_Session.AcceptFile(fileId, path.GetWide())) m_Session.RejectFile(fileId, 0);
}

// Every waiting player message goes to the game's reader; a malformed one drops its sender.
void GameSession::ReadDirectMessages() {
    int sender = -1;
    while (NetMessage* message = m_Session.ReceiveMessage(&sender)) {
        uint32_t length = 0;
        const uint8_t* p = m_Pool.GetData(message, &length);
        const int ok = m_Commands.ReadDirectMessage(sender, p, length);
        // The bytes at p belong to the message, so it is released only after the reader is done,
        // and before the sender may be dropped.
        m_Pool.Release(message);
        if (!ok) DropFromSession(sender, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// The embedded session as the turn exchange

int GameSession::PtpExchange::SendTurnData(const uint8_t* pPacket, uint32_t length) {
    return m_Owner.m_Session.SendTurnData(pPacket, length);
}
int GameSession::PtpExchange::GetSentNetTurn() {
    return int(m_Owner.m_Session.GetLastSentTurn());
}
int GameSession::PtpExchange::GetNetTurn() {
    return int(m_Owner.m_Session.GetCurrentTurn());
}
int GameSession::PtpExchange::TakeTurn(int) {
    // Fills m_Taken, from which IsPlayerInTurn and GetTurnData answer. They describe the turn
    // taken last, and a null entry means that the slot has no packet in it.
    return m_Owner.m_Session.GetNextTurn(m_Taken, kSessionMaxSlots);
}
int GameSession::PtpExchange::IsPlayerInTurn(int slot) {
    return slot >= 0 && slot < int(kSessionMaxSlots) && m_Taken[slot] ? 1 : 0;
}
int GameSession::PtpExchange::GetTurnData(int slot, const uint8_t** ppPacket, uint32_t* pLength) {
    if (slot < 0 || slot >= int(kSessionMaxSlots) || !m_Taken[slot]) return 0;
    *ppPacket = m_Owner.m_Pool.GetData(m_Taken[slot], pLength);
    return 1;
}
int GameSession::PtpExchange::IsPlayerInSession(int slot) {
    const int state = m_Owner.m_Session.GetPlayerState(slot);
    return state >= kPlayerACC && state <= kPlayerWTL ? 1 : 0;
}
void GameSession::PtpExchange::DropPlayer(int slot, int reason) {
    m_Owner.DropFromSession(slot, uint32_t(reason));
}
void GameSession::PtpExchange::SetStallInterval(uint32_t milliseconds) {
    m_Owner.m_Session.SetStallInterval(milliseconds);
}
void GameSession::PtpExchange::Pump() {
    m_Owner.m_Session.Update(1);
}
int GameSession::PtpExchange::PlayerExists(int slot) {
    return m_Owner.m_pGame->PlayerExists(slot);
}
int GameSession::PtpExchange::ReadLobbyMessages(int sender, const uint8_t* pArea,
                                               uint32_t length) {
    // The temporary source lives until the call returns, so its text may be passed here. The
    // header size makes the reader's offsets count from the start of the packet.
    return m_Owner.m_Commands.ExecuteLobbyArea(pArea, length, PacketSource(sender).m_Text,
                                               kTurnPacketHeaderSize);
}

void GameSession::SetFrame(TurnFrameSeam* pFrame) {
    m_pFrame = pFrame ? pFrame : &s_NoSetup;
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

// Sends the oldest packet first and stops at the first refusal, so the order is kept. Of three
// waiting packets with the first taken and the second refused, two stay, moved down by one place.
// It returns 1 only when nothing waits any more.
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

// Packs the buffered commands into at most one new packet. It returns 1 when everything has been
// handed over and 0 when a packet still waits or the queue is full.
int GameSession::SendTurn() {
    // Packets refused before go first, the same bytes, in order.
    const int hadPending = m_PendingCount != 0;
    const int pendingSent = TrySendPending();
    uint32_t used = 0;
    const uint8_t* pArea = m_Commands.GetContents(&used);
    if (hadPending && used == 0) return pendingSent;        // that packet was this call's send
    if (m_PendingCount == kMaxPendingTurnPackets) return 0; // the buffer keeps its commands

    // The waiting packets already have their numbers. With turn 40 sent last and two waiting as 41
    // and 42, the new packet is 43.
    const int netTurn = m_pExchange->GetSentNetTurn() + 1 + int(m_PendingCount);
    const int start = m_pFrame->GetStartNetTurn();
    // The packet's own net turn decides, not the turn being played. With a start of 50, packet 49
    // is still a lobby packet and 50 is the first of the game.
    if (start) m_InGame = m_SyncCheck = netTurn >= start ? 1 : 0;
    TurnPacketHeader h;
    h.m_GameTurn = m_Turns.GetGameTurn();
    h.m_NetTurn = uint32_t(netTurn);
    h.m_Sender = uint32_t(m_LocalPlayer);
    h.m_InGame = uint32_t(m_InGame);
    h.m_AreaLength = used;
    // The checksum belongs to the game turn in the same header; CompareSyncValue looks up that
    // turn on the other side.
    h.m_Checksum = m_Ring.Get(h.m_GameTurn);
    m_PendingLengths[m_PendingCount] = WriteTurnPacket(m_Pending[m_PendingCount], h, pArea);
    ++m_PendingCount;
    // pArea points at the commands' own buffer, so it may be cleared only after the packet has
    // been written.
    m_Commands.Clear();
    // If older packets are still refused the new one is not tried, because it must not overtake
    // them.
    return pendingSent ? TrySendPending() : 0;
}

// The reader decides by the packet's net turn against the start net turn (ReceiveTurn); without
// a start net turn the in-game flag stands.
int GameSession::IsNextPacketInGame() {
    const int start = m_pFrame->GetStartNetTurn();
    if (!start) return m_InGame == 1 ? 1 : 0;
    return m_pExchange->GetSentNetTurn() + 1 + int(m_PendingCount) >= start ? 1 : 0;
}

// The interval changes only when the side changes, but it is handed to the exchange on every call.
// Checksums are compared only while in the game.
void GameSession::SwitchToGame(int inGame) {
    if (inGame && !m_InGame) m_StallInterval = kStallIntervalInGame;
    if (!inGame && m_InGame) m_StallInterval = kStallIntervalOutside;
    if (m_StallInterval) m_pExchange->SetStallInterval(m_StallInterval);
    m_InGame = m_SyncCheck = inGame;
}

int GameSession::ReceiveTurn() {
    const int start = m_pFrame->GetStartNetTurn();
    // The switch comes before the turn is taken, so all packets of one net turn are read the same
    // way, and every peer changes over at the same turn.
    if (start) SwitchToGame(m_pExchange->GetNetTurn() >= start ? 1 : 0);
    int count = m_pFrame->GetPlayerCount();
    if (count <= 0 || count > kSessionSlotCount) count = kSessionSlotCount;
    if (!m_pExchange->TakeTurn(count)) return 0;
    for (int slot = 0; slot < count; ++slot) {
        if (!m_pExchange->IsPlayerInTurn(slot)) continue;
        // The readers take the sender from here, so it is set for each slot and put back to -1 on
        // both ways out of the loop.
        m_Commands.SetSender(slot);
        const uint8_t* pPacket = nullptr;
        uint32_t length = 0;
        // Only what the session handed out is read, and at most 1024 bytes of it.
        if (!m_pExchange->GetTurnData(slot, &pPacket, &length) || !pPacket) continue;
        if (length > kTurnPacketMaxRead) length = kTurnPacketMaxRead;
        // The readers work on our own copy, because dispatching can drop players or close the
        // session the bytes came from.
        std::memcpy(m_Received, pPacket, length);
        // Once the game has passed turn 0, packets of a slot without a player in the game are
        // skipped. At turn 0 this test is not made.
        if (m_Turns.GetGameTurn() > 0 && !m_pExchange->PlayerExists(slot)) continue;
        DispatchTurnPacket(m_Received, length);
        // Dispatching may have dropped the host and closed the session; the remaining packets are
        // then no longer read.
        if (!m_SessionRunning) {
            m_Commands.SetSender(-1);
            return 0;
        }
    }
    m_Commands.SetSender(-1);
    return 1;
}

// Reads one packet for the sender set in m_Commands; the sender field in the header is not
// consulted. It returns the packet's checksum, or 0 when the packet was refused and its sender
// dropped.
int GameSession::DispatchTurnPacket(const uint8_t* pPacket, uint32_t length) {
    const int sender = m_Commands.GetSender();
    const PacketSource source(sender);
    TurnPacketHeader h;
    int64_t offset = 0;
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
    // Compared only after the area has been carried out without a refusal.
    if (m_SyncCheck) CompareSyncValue(sender, h);
    return int(h.m_Checksum);
}

// A mismatch adds 3 strikes and a match takes 1 away, and more than 3 drops the player. Mismatch,
// match, match, mismatch runs 3, 2, 1, 4 and drops; with three matches in between it runs 3, 2, 1,
// 0, 3 and is forgiven.
void GameSession::CompareSyncValue(int sender, const TurnPacketHeader& h) {
    if (sender < 0 || sender >= kSessionSlotCount) return;
    uint16_t& strikes = m_Strikes[sender];
    if (m_Ring.Check(h.m_Checksum, h.m_GameTurn)) {
        if (strikes > 0) --strikes;
        return;
    }
    // The games have parted: the game log ends here, flushed, so that the turns before this one
    // stay on disk (written on, it would pass its limit and overwrite them in its other file).
    m_GameLog.Close();
    // One mismatch is forgiven; a second within the next three packets drops the player.
    strikes = uint16_t(strikes + 3);
    // A player who has left already is not dropped again, and no second message is shown for one.
    if (strikes <= 3 || !m_pExchange->IsPlayerInSession(sender)) return;
    m_pExchange->DropPlayer(sender, 0);
    const int byName = m_pFrame->HasPlayerName(sender);
    m_pFrame->ShowGameMessage(kSyncFailureText, sender, byName);
}
