// Game sessions in one process on a network that loses, doubles, reorders and delays datagrams
// from the first one on (seeded, with a stepped clock): two, four and eight players join one
// after another through the join machine while the lobby's net turns run, every join completes
// at its first try (a refusal fails the test with the reason on the joiner's dialog), the game
// starts and every player's sync value agrees on every game turn; then one player vanishes and
// every other drops it at the same net turn and plays on. SESSION_FAULT_SEEDS=N adds N seeds
// from 100 on of each of the six cases (about a quarter of a second each).
#include "session/GameSession.h"
#include "net/GameLogFile.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"

#include "K_Network/NetAddress.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "buildings/GameSetup.h"
#include "k_standard/K_Time.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "support/TempDir.h"
#include "units/UnitSyncImage.h"
#include "world/GameLog.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gamesessionfaults_test {

constexpr uint16_t kHostPort = 7175;

NetAddress Loopback(uint16_t port) {
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return address;
}

struct Peer;
Peer* s_pRunning = nullptr; // the peer whose pass runs now: the executors' and checksums' owner

class Game : public SessionGameSeam {
public:
    explicit Game(int role) : m_Role(role) {}
    int GetNetworkRole() override { return m_Role; }
    int GetConnectionType() override { return 3; }
    int GetJoinAddress(NetAddress* pAddress) override {
        *pAddress = Loopback(kHostPort);
        return 1;
    }
    const char* GetText(uint32_t id) override {
        m_Scratch = "T" + std::to_string(id);
        return m_Scratch.c_str();
    }
    void ShowDialog(int, const char* text) override { m_Dialog = text; }
    void SetDialogText(const char* text) override { m_Dialog = text; }
    void ReturnToFrontEnd() override { ++m_FrontEnd; }
    int PlayerExists(int) override { return 1; }
    int IsGameRunning() override { return m_Running; }
    int GetDescriptionFields(SessionDescriptionFields* f) override {
        f->m_ConnectionType = 3;
        f->m_VersionText = "1.50q";
        f->m_GameName = "faults";
        f->m_LevelName = "level";
        f->m_PlayingPlayers = 1;
        f->m_Capacity = 8;
        return 1;
    }

    int m_Role;
    int m_Running = 0;
    std::string m_Scratch;
    std::string m_Dialog; // the join dialog's text as it stands
    int m_FrontEnd = 0;
};

class Frame : public TurnFrameSeam {
public:
    int IsNetworkGame() override { return 1; }
    int GetStartNetTurn() override { return m_Start; }
    uint32_t GetSetupSpeed() override { return 4; }
    // The front end until the start message is read, then the running game.
    int GetApplicationState() override { return m_Start ? 1 : 0; }
    void ShowGameMessage(uint32_t textId, int player, int) override {
        m_Messages.push_back({textId, player});
    }
    int m_Start = 0;
    std::vector<std::pair<uint32_t, int>> m_Messages; // text id, player
};

// The lobby's start message starts this peer's game at its start net turn. The set-up is one per
// program; the peers of this process share it, so each reads the start from a set-up not yet
// started.
class StartingLobby : public LobbySeam {
public:
    explicit StartingLobby(Frame& frame, Game& game) : m_Frame(frame), m_Game(game) {}
    void StartGame(uint32_t startNetTurn) override {
        m_Frame.m_Start = int(startNetTurn);
        m_Game.m_Running = 1;
        gGameSetup.m_StartNetTurn = 0;
    }
    Frame& m_Frame;
    Game& m_Game;
};

// The simulation's state: every executed command folds into the game's hash, which the sync
// values sum, and into its net turn's record.
class Updates : public TurnUpdateSeam {
public:
    uint32_t ComputeUnitChecksum() override;
    uint32_t ComputeBuildingChecksum() override;
    void WriteSyncDump(uint32_t turnRemainder) override;
};

struct Peer {
    Peer(int role, uint16_t port) : m_Game(role), m_Port(port) {
        m_Session.SetGame(&m_Game);
        m_Session.SetFrame(&m_Frame);
        m_Turns.SetSession(&m_Session);
        m_Turns.SetFrame(&m_Frame);
        m_Turns.SetUpdates(&m_Updates);
        m_Commands.SetSession(&m_Session);
        for (uint32_t id = 0; id < kNetCommandCount; ++id) m_Commands.SetExecutor(id, Execute);
        m_Commands.SetLobby(&m_Lobby);
    }
    static int Execute(const uint8_t* pRecord, int sender) {
        Peer& p = *s_pRunning;
        const uint32_t id = (uint32_t(pRecord[0]) | uint32_t(pRecord[1]) << 8) & kNetCommandIdMask;
        std::string& turn = p.m_NetTurns[p.m_Session.GetNetTurn() - 1];
        turn += "[" + std::to_string(sender) + "]";
        for (uint32_t i = 0; i < GetNetCommandSize(id); ++i) {
            p.m_Hash = (p.m_Hash ^ pRecord[i]) * 1099511628211ull;
            turn += char('a' + pRecord[i] % 26);
        }
        return 1;
    }
    // One pass of the program's loop at `now`.
    void Pass(uint32_t now) {
        s_pRunning = this;
        if (!m_Session.IsStarted()) return;
        if (m_Session.IsJoinActive()) {
            m_Session.Pump(1);
            return;
        }
        const int before = m_Session.GetNetTurn();
        m_Turns.PumpNetTurn(now);
        if (m_Session.IsInGame() && m_Turns.IsGameTurnDue(now)) {
            m_Turns.RunGameTurn(now);
            const uint32_t turn = m_Turns.GetGameTurn();
            m_Sync[turn] = m_Ring.Get(turn);
        }
        // A command every net turn of the game: a move to a point of this player and turn.
        if (m_Session.IsInGame() && m_Session.GetNetTurn() != before)
            m_Commands.WriteMoveCommand(0, float(m_Session.GetLocalPlayerIndex() * 1000 + before % 97),
                                        float(before));
    }
    int Joined() const { return m_Session.GetJoinState() == kJoinDone; }

    Game m_Game;
    uint16_t m_Port;
    Frame m_Frame;
    StartingLobby m_Lobby{m_Frame, m_Game};
    Updates m_Updates;
    K_Clock m_RealTime;
    GameTimer m_GameTimer{m_RealTime};
    SyncChecksumRing m_Ring;
    Turns m_Turns{m_RealTime, m_GameTimer, m_Ring};
    NetCommands m_Commands;
    GameSession m_Session{m_Commands, m_Ring, m_Turns};
    uint64_t m_Hash = 1469598103934665603ull;
    std::map<uint32_t, uint32_t> m_Sync;       // game turn -> its stored sync value
    std::map<int, std::string> m_NetTurns;     // net turn -> its commands, in slot order
    int m_Vanished = 0;                        // stopped: the program hangs or died
};

uint32_t Updates::ComputeUnitChecksum() {
    return uint32_t(s_pRunning->m_Hash);
}
uint32_t Updates::ComputeBuildingChecksum() {
    return uint32_t(s_pRunning->m_Hash >> 32);
}
// The game log's record of every game turn: the state as a unit image (its turn in word 1, the
// hash in words 20 and 21).
void Updates::WriteSyncDump(uint32_t) {
    UnitSyncImage image;
    image.SetWord(1, s_pRunning->m_Turns.GetGameTurn());
    image.SetWord(20, uint32_t(s_pRunning->m_Hash));
    image.SetWord(21, uint32_t(s_pRunning->m_Hash >> 32));
    image.WriteToLog();
}

struct Case {
    int m_Players;
    uint32_t m_DropPercent;
    uint32_t m_Seed;
};

class SessionsOnALossyNetwork {
protected:
    SessionsOnALossyNetwork(uint32_t seed, uint32_t dropPercent) : m_Network(seed) {
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(50000);
        m_pPreviousSockets = platform::SetSocketProvider(&m_Network);
        platform::LossyTransport::Faults faults;
        faults.m_DropPercent = dropPercent;
        faults.m_DuplicatePercent = 5;
        faults.m_ReorderPercent = 10;
        faults.m_MaxDelayMs = 200;
        m_Network.SetFaults(faults);
        gGameSetup.Reset();
    }
    ~SessionsOnALossyNetwork() {
        m_Peers.clear();
        gGameSetup.Reset();
        s_pRunning = nullptr;
        platform::SetSocketProvider(m_pPreviousSockets);
        platform::SetClockSource(m_pPreviousClock);
    }
    void Step(int passes) {
        for (int i = 0; i < passes; ++i) {
            m_Clock.Advance(10);
            const uint32_t now = K_GetTickCount();
            for (auto& peer : m_Peers)
                if (!peer->m_Vanished) peer->Pass(now);
        }
    }
    // Joins a new player: "" when it joined, else the reason its dialog showed when the join was
    // refused and the joiner went back to the front end.
    std::string Join(Peer& joiner) {
        if (joiner.m_Session.Start(joiner.m_Port) != 1 || joiner.m_Session.Host() != 1)
            return "the joiner's session did not start";
        while (!joiner.Joined() && joiner.m_Session.IsStarted()) Step(1);
        if (joiner.Joined()) return "";
        EXPECT_EQ(joiner.m_Session.GetJoinState(), kJoinFailed);
        EXPECT_GE(joiner.m_Game.m_FrontEnd, 1);
        return "refused with " + joiner.m_Game.m_Dialog;
    }
    // The host and `players` - 1 joiners, joined one after another, all taking part in turns;
    // "" when they are, else what went wrong.
    std::string Meet(int players) {
        m_Peers.push_back(std::make_unique<Peer>(1, kHostPort));
        Peer& host = *m_Peers[0];
        if (host.m_Session.Start(0) != 1 || host.m_Session.Host() != 1) return "no host";
        host.m_Session.UpdateDescription();
        for (int j = 1; j < players; ++j) {
            m_Peers.push_back(std::make_unique<Peer>(2, uint16_t(7200 + j)));
            const std::string failure = Join(*m_Peers.back());
            if (!failure.empty()) return "joiner " + std::to_string(j) + ": " + failure + Views();
        }
        // Everyone sees everyone take part in the lobby's net turns once their first turns come.
        auto allActive = [&] {
            for (auto& peer : m_Peers)
                for (int id = 0; id < players; ++id)
                    if (peer->m_Session.GetSession().GetPlayerState(id) != kPlayerACT) return false;
            return true;
        };
        for (int i = 0; i < 3000 && !allActive(); ++i) Step(1);
        return allActive() ? "" : "not everyone takes part" + Views();
    }
    // The host's start message, as every player reads it at one net turn: the start net turn.
    int StartGame() {
        const int start = m_Peers[0]->m_Session.GetSentNetTurn() + 10;
        for (auto& peer : m_Peers) {
            EXPECT_LT(peer->m_Session.GetSentNetTurn(), start);
            peer->m_Frame.m_Start = start;
            peer->m_Game.m_Running = 1;
        }
        return start;
    }

    // Each player's view of the session, for a failure's message.
    std::string Views() const {
        std::string out;
        for (const auto& peer : m_Peers) {
            SessionPTP& s = peer->m_Session.GetSession();
            out += "\nport " + std::to_string(peer->m_Port) + " local " + std::to_string(s.GetLocalPlayerId()) +
                   " turn " + std::to_string(int(s.GetCurrentTurn())) + " sent " +
                   std::to_string(int(s.GetLastSentTurn())) + " check " + std::to_string(s.IsStallCheckRunning()) +
                   " game turn " + std::to_string(peer->m_Turns.GetGameTurn()) + " states";
            for (int id = 0; id < 8; ++id)
                ((out += ' ') += std::to_string(s.GetPlayerState(id))) += s.IsPlayerLost(id) ? "L" : "";
            if (peer->m_Vanished) out += " (vanished)";
        }
        return out;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock;
    platform::LossyTransport m_Network;
    platform::SocketProvider* m_pPreviousSockets;
    std::vector<std::unique_ptr<Peer>> m_Peers;
};

class GameSessionFaultsTest : public SessionsOnALossyNetwork, public ::testing::TestWithParam<Case> {
protected:
    GameSessionFaultsTest() : SessionsOnALossyNetwork(GetParam().m_Seed, GetParam().m_DropPercent) {}
};

TEST_P(GameSessionFaultsTest, JoinsUnderFaultsCompleteTheGameAgreesAndAVanishedPlayerIsDropped) {
    const Case c = GetParam();
    ASSERT_EQ(Meet(c.m_Players), "");
    Peer& host = *m_Peers[0];
    const int start = StartGame();
    for (int i = 0; i < 40000 && host.m_Turns.GetGameTurn() < 300; ++i) Step(1);
    for (auto& peer : m_Peers) {
        SCOPED_TRACE(peer->m_Port);
        ASSERT_GE(peer->m_Turns.GetGameTurn(), 290u);
        for (uint32_t t = 1; t <= 290; ++t) ASSERT_EQ(peer->m_Sync[t], host.m_Sync[t]) << "game turn " << t;
        EXPECT_EQ(peer->m_Session.GetSession().GetPlayerCount(), uint32_t(c.m_Players)) << "nobody dropped";
    }

    // The last player vanishes: the others give it up after their limit and drop it at the same
    // net turn, then play on in step.
    Peer& gone = *m_Peers.back();
    const int goneId = gone.m_Session.GetLocalPlayerIndex();
    gone.m_Vanished = 1;
    const uint32_t vanishedAt = host.m_Turns.GetGameTurn();
    for (int i = 0; i < 40000 && host.m_Turns.GetGameTurn() < vanishedAt + 300; ++i) Step(1);
    int lastWithIt = -1;
    for (size_t p = 0; p + 1 < m_Peers.size(); ++p) {
        Peer& peer = *m_Peers[p];
        SCOPED_TRACE(peer.m_Port);
        EXPECT_EQ(peer.m_Session.GetSession().GetPlayerState(goneId), kPlayerFree);
        ASSERT_GE(peer.m_Turns.GetGameTurn(), vanishedAt + 250) << Views();
        int last = -1;
        for (const auto& [turn, commands] : peer.m_NetTurns)
            if (commands.find("[" + std::to_string(goneId) + "]") != std::string::npos) last = turn;
        if (p == 0) lastWithIt = last;
        EXPECT_EQ(last, lastWithIt) << "the last net turn with the vanished player's commands";
        for (uint32_t t = 1; t <= vanishedAt + 250; ++t)
            ASSERT_EQ(peer.m_Sync[t], host.m_Sync[t]) << "game turn " << t;
        for (const auto& [turn, commands] : host.m_NetTurns) {
            if (!peer.m_NetTurns.count(turn)) continue;
            ASSERT_EQ(peer.m_NetTurns[turn], commands) << "net turn " << turn;
        }
    }
    EXPECT_GT(lastWithIt, start);
}

// The one game log a peer's session wrote in its folder ("" when there is not exactly one).
std::string GameLogIn(const testing_support::TempDir& dir, const std::string& folder) {
    std::string found;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Native(folder))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("gamelog", 0) == 0 && entry.path().extension() == ".glog") found = name, ++count;
    }
    return count == 1 ? folder + "/" + found : std::string();
}

// Two players' simulations part on purpose at one game turn: every other player sees the
// first differing sync value in that player's packet for that game turn, forgives it once, and
// at the next differing packet drops the player with the sync-failure line naming it.
class DesyncTest : public SessionsOnALossyNetwork, public ::testing::Test {
protected:
    DesyncTest() : SessionsOnALossyNetwork(21, 0) {}
};

TEST_F(DesyncTest, APlayerWhoseSimulationPartsIsDroppedAfterItsSecondDifferingPacket) {
    ASSERT_EQ(Meet(3), "");
    // Each program writes its game log beside its protocol logs, in a folder of its own.
    testing_support::TempDir dir;
    for (size_t p = 0; p < m_Peers.size(); ++p) {
        dir.WriteFile("peer" + std::to_string(p) + "/made", "");
        m_Peers[p]->m_Session.SetProtocolLogFolder(dir.Engine("peer" + std::to_string(p)).c_str());
    }
    StartGame();
    Peer& host = *m_Peers[0];
    Peer& parted = *m_Peers[2];
    for (int i = 0; i < 20000 && parted.m_Turns.GetGameTurn() < 60; ++i) Step(1);
    // Its state changes alone after game turn 60.
    ASSERT_EQ(parted.m_Turns.GetGameTurn(), 60u);
    parted.m_Hash ^= 0x5A5A;
    for (int i = 0; i < 20000 && host.m_Turns.GetGameTurn() < 200; ++i) Step(1);
    for (int p = 0; p < 2; ++p) {
        Peer& peer = *m_Peers[size_t(p)];
        SCOPED_TRACE(p);
        uint32_t first = 1;
        while (first < 200 && parted.m_Sync[first] == peer.m_Sync[first]) ++first;
        EXPECT_GT(first, 60u);
        EXPECT_LE(first, 62u) << "the first game turn whose stored sync value differs";
        EXPECT_EQ(peer.m_Session.GetSession().GetPlayerState(2), kPlayerFree);
        EXPECT_EQ(peer.m_Frame.m_Messages, (std::vector<std::pair<uint32_t, int>>{{kSyncFailureText, 2}}));
        EXPECT_EQ(peer.m_Session.GetSession().GetPlayerState(1 - p), kPlayerACT) << "the two that agree play on";
    }
    // The last net turn with the parted player's commands is the same for both.
    auto lastWith = [](const Peer& peer) {
        int last = -1;
        for (const auto& [turn, commands] : peer.m_NetTurns)
            if (commands.find("[2]") != std::string::npos) last = turn;
        return last;
    };
    EXPECT_EQ(lastWith(*m_Peers[0]), lastWith(*m_Peers[1]));
    // The two peers' game logs name where they part: the record of the first differing game
    // turn, in the field that holds the state changed on purpose.
    uint32_t first = 1;
    while (first < 200 && parted.m_Sync[first] == host.m_Sync[first]) ++first;
    const std::string hostLog = GameLogIn(dir, "peer0"), partedLog = GameLogIn(dir, "peer2");
    ASSERT_NE(hostLog, "");
    ASSERT_NE(partedLog, "");
    // Read while the games still run: each log reads whole after its last game turn.
    const std::string named = FindGameLogDifference(K_String(dir.Engine(hostLog).c_str()),
                                                    K_String(dir.Engine(partedLog).c_str()));
    EXPECT_EQ(named.substr(0, named.find(", byte")),
              "record " + std::to_string(first - 1) +
                  ", the unit manager's unit images (kind 0): field word 20");
    // Each log ended at the first differing sync value its peer read: the games played on after
    // that write nothing more, so a long game cannot carry the turns before it out of the file.
    const auto hostSize = std::filesystem::file_size(dir.Native(hostLog));
    const auto partedSize = std::filesystem::file_size(dir.Native(partedLog));
    for (int i = 0; i < 20000 && host.m_Turns.GetGameTurn() < 260; ++i) Step(1);
    ASSERT_GE(host.m_Turns.GetGameTurn(), 260u);
    EXPECT_EQ(std::filesystem::file_size(dir.Native(hostLog)), hostSize);
    EXPECT_EQ(std::filesystem::file_size(dir.Native(partedLog)), partedSize);
}

// The host's lobby refresh writes a joiner's slot as the host sees it, three net turns before the
// packet is dispatched; a name the joiner gives in one of those net turns must not be taken back
// by it. The turn packets pass through a canned exchange: the host's own and the joiner's, whose
// packet of net turn 4 names its slot.
class CannedLobbyExchange : public TurnExchangeSeam {
public:
    explicit CannedLobbyExchange(NetCommands& commands) : m_Commands(commands) {}
    int SendTurnData(const uint8_t* p, uint32_t length) override {
        m_Packets[++m_Sent][0].assign(p, p + length);
        return 1;
    }
    int GetSentNetTurn() override { return m_Sent; }
    int GetNetTurn() override { return m_NetTurn; }
    int TakeTurn(int) override {
        if (m_Packets[m_NetTurn].size() < 2) return 0;
        m_Taken = m_Packets[m_NetTurn++];
        return 1;
    }
    int IsPlayerInTurn(int slot) override { return slot == 0 || slot == 1; }
    int GetTurnData(int slot, const uint8_t** pp, uint32_t* pLength) override {
        *pp = m_Taken[slot].data();
        *pLength = uint32_t(m_Taken[slot].size());
        return 1;
    }
    int IsPlayerInSession(int slot) override { return slot == 0 || slot == 1; }
    int ReadLobbyMessages(int, const uint8_t* pArea, uint32_t length) override {
        return m_Commands.ExecuteLobbyArea(pArea, length, "canned packet", kTurnPacketHeaderSize);
    }
    NetCommands& m_Commands;
    int m_Sent = -1;
    int m_NetTurn = 0;
    std::map<int, std::map<int, std::vector<uint8_t>>> m_Packets; // net turn -> slot -> packet
    std::map<int, std::vector<uint8_t>> m_Taken;
};

class LobbyRefreshTest : public SessionsOnALossyNetwork, public ::testing::Test {
protected:
    LobbyRefreshTest() : SessionsOnALossyNetwork(31, 0) {}
};

TEST_F(LobbyRefreshTest, AJoinersNameGivenWhileTheRefreshIsOnItsWayIsNotTakenBack) {
    m_Peers.push_back(std::make_unique<Peer>(1, kHostPort));
    Peer& host = *m_Peers[0];
    ASSERT_EQ(host.m_Session.Start(0), 1);
    ASSERT_EQ(host.m_Session.Host(), 1);
    CannedLobbyExchange exchange(host.m_Commands);
    host.m_Session.SetExchange(&exchange);
    s_pRunning = &host;
    gGameSetup.m_Slots[1].m_InUse = 1;
    gGameSetup.m_Slots[1].m_State = kSlotHuman;
    host.m_Session.AnnounceLocalPlayer(1); // the refresh starts: slot 1 is its step 3
    for (int i = 0; i < 3; ++i) host.m_Session.SendTurn(); // the lead
    NetCommands joiner;
    for (int turn = 0; turn < 20; ++turn) {
        // The joiner's packet for this net turn: its name in net turn 4, before the refresh's
        // packet for slot 1 (net turn 6) is dispatched.
        joiner.Clear();
        if (turn == 4) joiner.WriteSlotName(1, K_String("P1"));
        uint32_t used = 0;
        const uint8_t* pArea = joiner.GetContents(&used);
        TurnPacketHeader h{0, uint32_t(turn), 1, 0, used, 0};
        std::vector<uint8_t> packet(kTurnPacketMaxSize);
        packet.resize(WriteTurnPacket(packet.data(), h, pArea));
        exchange.m_Packets[turn][1] = packet;
        ASSERT_EQ(host.m_Session.ReceiveTurn(), 1) << turn;
        host.m_Session.RefreshLobby();
        host.m_Session.SendTurn();
        if (turn == 6) {
            EXPECT_TRUE(gGameSetup.m_Slots[1].m_Name.IsEmpty()) << "the refresh's own net turn";
        }
    }
    const char* name = gGameSetup.m_Slots[1].m_Name.GetNarrow();
    EXPECT_STREQ(name ? name : "", "P1");
    host.m_Session.SetExchange(nullptr);
}

// The host's lobby refresh runs over ten net turns; the game starts in the middle of it. Every
// peer reads the packets from the start net turn on as game commands, so the refresh's slot
// messages stay out of them (read as commands they would be refused and their writer dropped),
// while the game's own commands go in.
TEST_F(LobbyRefreshTest, LobbyMessagesStayOutOfThePacketsFromTheStartNetTurnOn) {
    m_Peers.push_back(std::make_unique<Peer>(1, kHostPort));
    Peer& host = *m_Peers[0];
    ASSERT_EQ(host.m_Session.Start(0), 1);
    ASSERT_EQ(host.m_Session.Host(), 1);
    CannedLobbyExchange exchange(host.m_Commands);
    host.m_Session.SetExchange(&exchange);
    s_pRunning = &host;
    gGameSetup.m_Slots[1].m_InUse = 1;
    gGameSetup.m_Slots[1].m_State = kSlotHuman;
    host.m_Frame.m_Start = 5;
    host.m_Session.AnnounceLocalPlayer(1);
    for (int turn = 0; turn < 10; ++turn) {
        host.m_Session.RefreshLobby();
        if (turn > 5) host.m_Commands.WriteMoveCommand(0, 1.0f, 2.0f); // the game runs
        host.m_Session.SendTurn();
    }
    for (int turn = 0; turn < 10; ++turn) {
        SCOPED_TRACE(turn);
        const std::vector<uint8_t>& packet = exchange.m_Packets[turn][0];
        TurnPacketHeader h;
        int64_t offset = 0;
        ASSERT_EQ(ReadTurnPacketHeader(packet.data(), uint32_t(packet.size()), h, &offset),
                  nullptr);
        ASSERT_EQ(h.m_NetTurn, uint32_t(turn));
        if (turn < 5)
            EXPECT_GT(h.m_AreaLength, 0u) << "the refresh's messages";
        else
            EXPECT_EQ(h.m_AreaLength, turn == 5 ? 0u : 12u) << "a move's 12 bytes alone";
    }
    host.m_Session.SetExchange(nullptr);
}

// The host starts while a fourth player is still joining: the host drops that joiner at once, the
// three in the lobby read the start at one net turn and play in step (the started game never waits
// for a joiner that will not read the start), and the joiner's join fails at once with its reason
// on its dialog and takes it back to the front end.
class StartWhileJoiningTest : public SessionsOnALossyNetwork, public ::testing::Test {
protected:
    StartWhileJoiningTest() : SessionsOnALossyNetwork(41, 5) {}
};

TEST_F(StartWhileJoiningTest, AJoinStillRunningAtTheStartFailsWithItsReasonAndTheGamePlays) {
    ASSERT_EQ(Meet(3), "");
    Peer& host = *m_Peers[0];
    m_Peers.push_back(std::make_unique<Peer>(2, uint16_t(7203)));
    Peer& late = *m_Peers.back();
    ASSERT_EQ(late.m_Session.Start(late.m_Port), 1);
    ASSERT_EQ(late.m_Session.Host(), 1);
    for (int i = 0; i < 3000 && host.m_Session.GetSession().GetPlayerState(3) != kPlayerJNG; ++i)
        Step(1);
    ASSERT_EQ(host.m_Session.GetSession().GetPlayerState(3), kPlayerJNG) << Views();
    s_pRunning = &host;
    host.m_Commands.WriteStartGame();
    EXPECT_EQ(host.m_Session.GetSession().GetPlayerState(3), kPlayerFree) << "dropped at the start";
    // The joiner hears it at once (its connection to the host is closed, not wound down over
    // half a minute) and goes back to the front end saying its join failed.
    for (int i = 0; i < 100 && !late.m_Game.m_FrontEnd; ++i) Step(1);
    EXPECT_FALSE(late.Joined());
    EXPECT_EQ(late.m_Session.GetJoinState(), kJoinFailed);
    EXPECT_EQ(late.m_Game.m_Dialog, "T314");
    EXPECT_GE(late.m_Game.m_FrontEnd, 1) << "told within a second of the start";
    for (int i = 0; i < 40000 && host.m_Turns.GetGameTurn() < 200; ++i) Step(1);
    for (size_t p = 0; p < 3; ++p) {
        Peer& peer = *m_Peers[p];
        SCOPED_TRACE(p);
        EXPECT_EQ(peer.m_Frame.m_Start, host.m_Frame.m_Start);
        ASSERT_GE(peer.m_Turns.GetGameTurn(), 190u) << Views();
        EXPECT_EQ(peer.m_Session.GetSession().GetPlayerCount(), 3u);
        for (uint32_t t = 1; t <= 190; ++t)
            ASSERT_EQ(peer.m_Sync[t], host.m_Sync[t]) << "game turn " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Players, GameSessionFaultsTest,
                         ::testing::Values(Case{2, 5, 11}, Case{2, 20, 12}, Case{4, 5, 13},
                                           Case{4, 20, 14}, Case{8, 5, 15}, Case{8, 20, 16}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(info.param.m_Players) + "PlayersAt" +
                                    std::to_string(info.param.m_DropPercent) + "PercentLoss";
                         });

std::vector<Case> SweptCases() {
    std::vector<Case> cases;
    const char* text = std::getenv("SESSION_FAULT_SEEDS");
    const uint32_t seeds = text ? uint32_t(std::strtoul(text, nullptr, 10)) : 0;
    for (int players : {2, 4, 8})
        for (uint32_t drop : {5u, 20u})
            for (uint32_t seed = 100; seed < 100 + seeds; ++seed)
                cases.push_back(Case{players, drop, seed});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Seeds, GameSessionFaultsTest, ::testing::ValuesIn(SweptCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(info.param.m_Players) + "PlayersAt" +
                                    std::to_string(info.param.m_DropPercent) + "PercentLossSeed" +
                                    std::to_string(info.param.m_Seed);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GameSessionFaultsTest);

} // namespace gamesessionfaults_test
