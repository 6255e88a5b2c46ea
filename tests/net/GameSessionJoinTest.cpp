// The game session as host and as joiner on the in-process network with a stepped clock: the
// join machine's road and its failures, the join port, a joined game whose turns run on both.
#include "session/GameSession.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"

#include "K_Network/NetAddress.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "world/GameTimer.h"
#include "support/TempDir.h"
#include "k_standard/K_Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gamesessionjoin_test {

NetAddress Loopback(uint16_t port) {
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return address;
}

class Game : public SessionGameSeam {
public:
    explicit Game(int role) : m_Role(role) {}
    int GetNetworkRole() override { return m_Role; }
    int GetConnectionType() override { return 3; }
    int GetJoinAddress(NetAddress* pAddress) override {
        *pAddress = Loopback(7175);
        return 1;
    }
    const char* GetText(uint32_t id) override {
        m_TextIds.push_back(id);
        m_Scratch = "T" + std::to_string(id);
        return m_Scratch.c_str();
    }
    void ShowDialog(int layout, const char* text) override {
        m_Dialogs.push_back(std::to_string(layout) + ":" + text);
    }
    void SetDialogText(const char* text) override { m_Texts.push_back(text); }
    void CloseDialog() override { ++m_Closed; }
    void ReturnToFrontEnd() override { ++m_FrontEnd; }
    int PlayerExists(int) override { return 1; }
    int IsGameRunning() override { return m_Running; }
    const char* GetExpectedLevel() override { return m_Level.c_str(); }
    uint64_t GetExpectedLevelSize() override { return m_LevelSize; }
    void TellLevelOffered() override { ++m_LevelOffered; }
    int GetDescriptionFields(SessionDescriptionFields* pFields) override {
        *pFields = m_Fields;
        return 1;
    }
    // The online lobby page's server list: the next address while any remain.
    int GetNextServerPingAddress(NetAddress* pAddress) override {
        ++m_ServerPingAsks;
        if (m_ServerPingTargets.empty()) return 0;
        *pAddress = m_ServerPingTargets.front();
        m_ServerPingTargets.erase(m_ServerPingTargets.begin());
        return 1;
    }
    int HasText(const std::string& text) const {
        for (const std::string& t : m_Texts)
            if (t == text) return 1;
        return 0;
    }

    int m_Role;
    int m_Running = 0; // a game runs (application state 1 or 2)
    std::string m_Scratch;
    std::vector<uint32_t> m_TextIds;
    std::vector<std::string> m_Dialogs;
    std::vector<std::string> m_Texts;
    int m_Closed = 0;
    int m_FrontEnd = 0;
    std::string m_Level;
    uint64_t m_LevelSize = 0;
    int m_LevelOffered = 0;
    SessionDescriptionFields m_Fields;
    std::vector<NetAddress> m_ServerPingTargets;
    int m_ServerPingAsks = 0;
};

class NetworkFrame : public TurnFrameSeam {
public:
    int IsNetworkGame() override { return 1; }
    void SetApplicationState(int state) override { m_State = state; }
    int m_State = 0;
};

// One player's program: its game session, driver and command buffer.
struct Player {
    explicit Player(int role) : m_Game(role) {
        m_Session.SetGame(&m_Game);
        m_Session.SetFrame(&m_Frame);
        m_Turns.SetSession(&m_Session);
        m_Turns.SetFrame(&m_Frame);
        m_Commands.SetSession(&m_Session);
    }
    Game m_Game;
    NetworkFrame m_Frame;
    K_Clock m_RealTime;
    GameTimer m_GameTimer{m_RealTime};
    SyncChecksumRing m_Ring;
    Turns m_Turns{m_RealTime, m_GameTimer, m_Ring};
    NetCommands m_Commands;
    GameSession m_Session{m_Commands, m_Ring, m_Turns};
};

class GameSessionJoinTest : public ::testing::Test {
protected:
    GameSessionJoinTest() : m_Network(3) {
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(50000);
        m_pPreviousSockets = platform::SetSocketProvider(&m_Network);
    }
    ~GameSessionJoinTest() override {
        m_Players.clear();
        platform::SetSocketProvider(m_pPreviousSockets);
        platform::SetClockSource(m_pPreviousClock);
    }
    Player& Add(int role) {
        m_Players.push_back(std::make_unique<Player>(role));
        return *m_Players.back();
    }
    void Step(int steps) {
        for (int i = 0; i < steps; ++i) {
            m_Clock.Advance(10);
            for (auto& player : m_Players)
                if (player->m_Session.IsStarted()) player->m_Session.Pump(1);
        }
    }
    Player& HostWith(const char* description) {
        Player& host = Add(1);
        EXPECT_EQ(host.m_Session.Start(0), 1);
        EXPECT_EQ(host.m_Session.Host(), 1);
        EXPECT_EQ(host.m_Session.SetDescription(description), 1);
        return host;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock;
    platform::LossyTransport m_Network;
    platform::SocketProvider* m_pPreviousSockets;
    std::vector<std::unique_ptr<Player>> m_Players;
};

TEST_F(GameSessionJoinTest, AJoinerFindsTheHostJoinsAndBothRunTurns) {
    Player& host = HostWith("1\x1E" "1.50q\x1E" "game\x1E" "1 / 8\x1E" "level\x1E");
    EXPECT_EQ(host.m_Session.GetSession().GetPort(), 7175);
    EXPECT_EQ(host.m_Session.GetLocalPlayerIndex(), 0);
    Player& joiner = Add(2);
    ASSERT_EQ(joiner.m_Session.Start(0), 1);
    EXPECT_EQ(joiner.m_Session.GetSession().GetPort(), 7174);
    ASSERT_EQ(joiner.m_Session.Host(), 1);
    EXPECT_EQ(joiner.m_Game.m_Dialogs.front(), "1:T293");
    for (int i = 0; i < 1000 && joiner.m_Session.GetJoinState() != kJoinDone; ++i) Step(1);
    ASSERT_EQ(joiner.m_Session.GetJoinState(), kJoinDone);
    EXPECT_EQ(joiner.m_Game.m_FrontEnd, 0);
    EXPECT_EQ(joiner.m_Session.GetLocalPlayerIndex(), 1);
    EXPECT_TRUE(joiner.m_Game.HasText("T322"));
    EXPECT_EQ(joiner.m_Session.GetSession().GetPlayerCount(), 2u);

    // Both run net turns through their drivers: the joiner's sent turns start at its first.
    uint32_t now = 100000;
    for (int i = 0; i < 300; ++i) {
        now += 20;
        m_Clock.Advance(20);
        for (auto& player : m_Players) player->m_Turns.PumpNetTurn(now);
    }
    EXPECT_GT(host.m_Session.GetNetTurn(), 20);
    EXPECT_GT(joiner.m_Session.GetNetTurn(), 20);
    // In step: neither completes a turn without the other's data, so they differ by the lead.
    EXPECT_LE(std::abs(host.m_Session.GetNetTurn() - joiner.m_Session.GetNetTurn()), 4);
}

TEST_F(GameSessionJoinTest, TheHostsDescriptionHasItsTwentyFieldsAndLetsAJoinerIn) {
    Player& host = Add(1);
    SessionDescriptionFields& f = host.m_Game.m_Fields;
    f.m_ConnectionType = 3;
    f.m_VersionText = "1.50q";
    f.m_GameName = "Duel";
    f.m_LevelName = "Isle.map";
    f.m_Option200 = 7;
    for (int i = 0; i < 8; ++i) f.m_OptionWords[i] = i + 1;
    f.m_GameSpeed = 4;
    f.m_PasswordFlag = 0;
    f.m_PlayingPlayers = 1;
    f.m_Capacity = 6;
    f.m_UsedPlaying = 1;
    f.m_UsedPlayingOpen = 3;
    f.m_UnusedOpen = 2;
    ASSERT_EQ(host.m_Session.Start(0), 1);
    ASSERT_EQ(host.m_Session.Host(), 1);
    host.m_Session.UpdateDescription();
    EXPECT_STREQ(host.m_Session.GetLastDescription(),
                 "1\x1E" "1.50q\x1E" "Duel\x1E" "1 / 6\x1E" "Isle.map\x1E" "7\x1E" "1\x1E" "2\x1E"
                 "3\x1E" "4\x1E" "5\x1E" "6\x1E" "7\x1E" "8\x1E" "4\x1E" "0\x1E" "1.516000\x1E"
                 "1\x1E" "3\x1E" "2\x1E");
    Player& joiner = Add(2);
    ASSERT_EQ(joiner.m_Session.Start(0), 1);
    ASSERT_EQ(joiner.m_Session.Host(), 1);
    for (int i = 0; i < 1000 && joiner.m_Session.GetJoinState() != kJoinDone; ++i) Step(1);
    EXPECT_EQ(joiner.m_Session.GetLocalPlayerIndex(), 1);
    // A session on connection type 2 is hidden instead.
    f.m_ConnectionType = 2;
    host.m_Session.UpdateDescription();
    EXPECT_EQ(host.m_Session.GetSession().GetAdvertised(), 0);
}

TEST_F(GameSessionJoinTest, AFullSessionFailsWith317WithoutJoining) {
    Player& host = HostWith("1\x1E" "1.50q\x1E" "game\x1E" "8 / 8\x1E" "level\x1E");
    Player& joiner = Add(2);
    ASSERT_EQ(joiner.m_Session.Start(0), 1);
    ASSERT_EQ(joiner.m_Session.Host(), 1);
    for (int i = 0; i < 100 && joiner.m_Session.GetJoinState() != kJoinFailed; ++i) Step(1);
    EXPECT_EQ(joiner.m_Session.GetJoinState(), kJoinFailed);
    EXPECT_TRUE(joiner.m_Game.HasText("T317"));
    EXPECT_EQ(host.m_Session.GetSession().GetPlayerCount(), 1u) << "never tried to join";
    // The failure stays shown for 10 s, then the joiner goes back to the front end.
    Step(995);
    EXPECT_EQ(joiner.m_Game.m_FrontEnd, 0);
    Step(10);
    EXPECT_EQ(joiner.m_Game.m_FrontEnd, 1);
    EXPECT_EQ(joiner.m_Session.IsStarted(), 0);
    EXPECT_EQ(joiner.m_Session.GetJoinState(), kJoinFailed) << "back without joining";
    joiner.m_Session.Pump();
    EXPECT_EQ(joiner.m_Game.m_FrontEnd, 1) << "once";
}

TEST_F(GameSessionJoinTest, NoHostFailsWith316WhenTheSearchRunsOut) {
    Player& joiner = Add(2);
    ASSERT_EQ(joiner.m_Session.Start(0), 1);
    ASSERT_EQ(joiner.m_Session.Host(), 1);
    Step(350); // 4 s on the local network
    EXPECT_EQ(joiner.m_Session.GetJoinState(), kJoinSearching);
    Step(100);
    EXPECT_EQ(joiner.m_Session.GetJoinState(), kJoinFailed);
    EXPECT_TRUE(joiner.m_Game.HasText("T316"));
}

TEST_F(GameSessionJoinTest, AJoinGivenNoPortTakesTheFirstFree) {
    Player& holder = Add(2); // holds 7174
    ASSERT_EQ(holder.m_Session.Start(7174), 1);
    Player& joiner = Add(2);
    ASSERT_EQ(joiner.m_Session.Start(0), 1);
    EXPECT_EQ(joiner.m_Session.GetSession().GetPort(), 7175);
}

// The online lobby turns the server pings on: every 2000 ms the pump asks the page for five
// addresses (fewer when it runs out) and pings each; the answers come back through the
// session's ping callback. Off, and after a close, nothing is asked.
TEST_F(GameSessionJoinTest, ServerPingsAskThePageForFiveAddressesEveryTwoSeconds) {
    Player& host = HostWith("listed game");
    Player& lobby = Add(2); // the lobby's session, on the lobby's port
    ASSERT_EQ(lobby.m_Session.Start(7177), 1);
    std::vector<uint16_t> answered;
    lobby.m_Session.GetSession().SetPingCallback(
        [](const NetAddress& from, float, void* c) { static_cast<std::vector<uint16_t>*>(c)->push_back(from.GetPort()); },
        &answered);
    for (int i = 0; i < 7; ++i) lobby.m_Game.m_ServerPingTargets.push_back(Loopback(host.m_Session.GetSession().GetPort()));
    Step(300);
    EXPECT_EQ(lobby.m_Game.m_ServerPingAsks, 0) << "pings before the lobby turned them on";

    lobby.m_Session.SetServerPing(1);
    Step(1);
    EXPECT_EQ(lobby.m_Game.m_ServerPingAsks, 5);
    Step(100); // 1000 ms: the answers are in, no second pass yet
    EXPECT_EQ(lobby.m_Game.m_ServerPingAsks, 5);
    EXPECT_EQ(answered, std::vector<uint16_t>(5, host.m_Session.GetSession().GetPort()));
    Step(100); // the second pass pings the last two and finds the list empty
    EXPECT_EQ(lobby.m_Game.m_ServerPingAsks, 8);
    Step(50);
    EXPECT_EQ(answered.size(), 7u);
    Step(200); // one ask per pass while the list stays empty
    EXPECT_EQ(lobby.m_Game.m_ServerPingAsks, 9);

    lobby.m_Session.SetServerPing(0);
    Step(400);
    EXPECT_EQ(lobby.m_Game.m_ServerPingAsks, 9);
    lobby.m_Session.SetServerPing(1);
    lobby.m_Session.Close();
    EXPECT_EQ(lobby.m_Session.IsServerPing(), 0) << "a closed session keeps pinging";
}

// Discovery broadcasts to port 7175 unless the lobby aims it at one address: then it asks
// that address alone and finds what answers there.
TEST_F(GameSessionJoinTest, DiscoveryAimedAtAnAddressAsksThatAddressAlone) {
    HostWith("aimed game");
    Player* browsers[3];
    for (int i = 0; i < 3; ++i) {
        browsers[i] = &Add(2);
        ASSERT_EQ(browsers[i]->m_Session.Start(uint32_t(7177 + i)), 1);
    }
    browsers[1]->m_Session.SetDiscoveryAddress(Loopback(7300)); // nobody there
    browsers[2]->m_Session.SetDiscoveryAddress(Loopback(7175));
    std::vector<std::string> found[3];
    auto collect = [](const FoundSession& f, void* c) {
        static_cast<std::vector<std::string>*>(c)->push_back(reinterpret_cast<const char*>(f.m_Description));
    };
    for (int step = 0; step < 200; ++step) {
        for (int i = 0; i < 3; ++i) {
            found[i].clear();
            browsers[i]->m_Session.BrowseSessions(collect, &found[i]);
        }
        Step(1);
    }
    EXPECT_EQ(found[0], std::vector<std::string>{"aimed game"}) << "the broadcast";
    EXPECT_TRUE(found[1].empty()) << "aimed elsewhere, yet it found the host";
    EXPECT_EQ(found[2], std::vector<std::string>{"aimed game"}) << "aimed at the host";
}

TEST_F(GameSessionJoinTest, CancelLeavesAndReturnsToTheFrontEnd) {
    Player& joiner = Add(2);
    ASSERT_EQ(joiner.m_Session.Start(0), 1);
    ASSERT_EQ(joiner.m_Session.Host(), 1);
    Step(10);
    joiner.m_Session.CancelJoin();
    EXPECT_EQ(joiner.m_Game.m_FrontEnd, 1);
    EXPECT_EQ(joiner.m_Session.GetJoinState(), kJoinFailed);
    EXPECT_EQ(joiner.m_Game.m_Closed, 1);
    EXPECT_EQ(joiner.m_Session.IsStarted(), 0);
    EXPECT_EQ(joiner.m_Session.GetPool().GetInUseCount(), 0u);
}

namespace {
void Count(uint32_t kind, int32_t, void* context) {
    ++(*static_cast<std::map<uint32_t, int>*>(context))[kind];
}
// The program folder a received level goes under.
class FolderLobby : public LobbySeam {
public:
    const char* GetProgramFolder() override { return m_Folder.c_str(); }
    std::string m_Folder;
};
} // namespace

TEST_F(GameSessionJoinTest, AnOfferedLevelIsTakenOnlyWhenItIsTheAwaitedOne) {
    Player& host = HostWith("1\x1E" "1.50q\x1E" "game\x1E" "1 / 8\x1E" "level\x1E");
    Player& joiner = Add(2);
    testing_support::TempDir dir;
    FolderLobby lobby;
    const std::u16string folder = dir.Engine();
    lobby.m_Folder.assign(folder.begin(), folder.end());
    joiner.m_Commands.SetLobby(&lobby);
    ASSERT_EQ(joiner.m_Session.Start(0), 1);
    ASSERT_EQ(joiner.m_Session.Host(), 1);
    for (int i = 0; i < 1000 && joiner.m_Session.GetJoinState() != kJoinDone; ++i) Step(1);
    ASSERT_EQ(joiner.m_Session.GetJoinState(), kJoinDone);
    uint32_t now = 100000;
    for (int i = 0; i < 100; ++i) { // turns run: both see the other active
        now += 20;
        m_Clock.Advance(20);
        for (auto& player : m_Players) player->m_Turns.PumpNetTurn(now);
    }
    std::map<uint32_t, int> hostEvents;
    host.m_Session.GetSession().SetEventCallback(kSessionEventFileRefused, Count, &hostEvents);
    host.m_Session.GetSession().SetEventCallback(kSessionEventFileSent, Count, &hostEvents);
    joiner.m_Game.m_Level = "Wanted.map";
    joiner.m_Game.m_LevelSize = 5;
    struct Case {
        const char* file; // the name the host offers
        uint64_t size;
        int taken;
    };
    const Case kCases[] = {
        {"Other.map", 5, 0}, {"Wanted.map", 6, 0}, {"Wanted.map", 5, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        hostEvents.clear();
        dir.WriteFile(std::string("src/") + c.file, std::string(size_t(c.size), 'L'));
        const std::u16string path = dir.Engine(std::string("src/") + c.file);
        ASSERT_EQ(host.m_Session.GetSession().OfferFile(1, path.c_str(), 0), 1);
        for (int i = 0; i < 300; ++i) {
            now += 10;
            m_Clock.Advance(10);
            for (auto& player : m_Players) player->m_Turns.PumpNetTurn(now);
        }
        EXPECT_EQ(hostEvents[kSessionEventFileRefused], c.taken ? 0 : 1);
        EXPECT_EQ(hostEvents[kSessionEventFileSent], c.taken);
    }
    EXPECT_EQ(joiner.m_Game.m_LevelOffered, 1);
    EXPECT_EQ(dir.ReadFile("Levels/Wanted.map"), "LLLLL");
    EXPECT_FALSE(dir.Exists("Levels/Other.map"));
    joiner.m_Commands.SetLobby(nullptr);
}

class LateTest : public GameSessionJoinTest {
protected:
    void SetUp() override {
        HostWith("1\x1E" "1.50q\x1E" "game\x1E" "1 / 8\x1E" "level\x1E");
        Player& joiner = Add(2);
        ASSERT_EQ(joiner.m_Session.Start(0), 1);
        ASSERT_EQ(joiner.m_Session.Host(), 1);
        for (int i = 0; i < 1000 && joiner.m_Session.GetJoinState() != kJoinDone; ++i) Step(1);
        ASSERT_EQ(joiner.m_Session.GetJoinState(), kJoinDone);
        Run(100, -1);
    }
    // Net turns of 20 ms passes on every player but `stopped`.
    void Run(int passes, int stopped) {
        for (int i = 0; i < passes; ++i) {
            m_Now += 20;
            m_Clock.Advance(20);
            for (size_t p = 0; p < m_Players.size(); ++p)
                if (int(p) != stopped && m_Players[p]->m_Session.IsStarted())
                    m_Players[p]->m_Turns.PumpNetTurn(m_Now);
        }
    }
    uint32_t m_Now = 100000;
};

TEST_F(LateTest, AHostInTheLobbyDropsItsSilentOnlyJoinerAfterFifteenSeconds) {
    Player& host = *m_Players[0];
    // The stall check starts after 6 s without turn data; silence counts from then.
    Run(700, 1); // 14 s: late (over 6 s), not yet given up (15 s)
    EXPECT_EQ(host.m_Session.IsWaiting(), 1);
    EXPECT_EQ(host.m_Session.GetLateDialogShown(), 1);
    EXPECT_EQ(host.m_Game.m_Dialogs.back().substr(0, 7), "6:T198 ");
    EXPECT_EQ(host.m_Session.GetSession().GetPlayerState(1), kPlayerACT);
    Run(500, 1); // 24 s
    EXPECT_EQ(host.m_Session.GetSession().GetPlayerState(1), kPlayerFree);
    EXPECT_EQ(host.m_Session.IsStarted(), 1);
}

// Given up after the limit like a host's silent only joiner: alone with it, the client drops it
// and, without a host, goes back.
TEST_F(LateTest, AClientWhoseHostIsGoneReturnsToTheFrontEnd) {
    Player& joiner = *m_Players[1];
    Run(1000, 0); // 20 s: waiting (from 6 s on) not yet past the limit of 15 s
    EXPECT_EQ(joiner.m_Game.m_FrontEnd, 0);
    Run(500, 0);
    EXPECT_EQ(joiner.m_Game.m_FrontEnd, 1);
    EXPECT_EQ(joiner.m_Session.IsStarted(), 0);
}

// While a game's first turns run, everyone may still be loading: a silent player is shown as late
// but given up only after 90 s; then the last player left drops it and plays on alone. The late
// dialog's leave button ends the game.
TEST_F(LateTest, InAGamesFirstTurnsASilentPlayerIsGivenUpOnlyAfterNinetySeconds) {
    Player& host = *m_Players[0];
    host.m_Game.m_Running = 1;
    ASSERT_LT(host.m_Turns.GetGameTurn(), 5u);
    Run(1500, 1); // 30 s: past the 15 s of the lobby
    EXPECT_EQ(host.m_Session.GetLateDialogShown(), 1);
    EXPECT_EQ(host.m_Game.m_Dialogs.back().substr(0, 7), "6:T198 ");
    EXPECT_EQ(host.m_Session.GetSession().IsPlayerLost(1), 0);
    Run(3000, 1); // 90 s
    EXPECT_EQ(host.m_Session.GetSession().GetPlayerState(1), kPlayerACT);
    const int turn = host.m_Session.GetNetTurn();
    Run(1000, 1); // 110 s
    EXPECT_EQ(host.m_Session.GetSession().GetPlayerState(1), kPlayerFree);
    EXPECT_EQ(host.m_Session.GetLateDialogShown(), 0);
    EXPECT_GT(host.m_Session.GetNetTurn(), turn + 20) << "the survivor plays on";
}

TEST_F(LateTest, TheLateDialogsLeaveButtonEndsTheGame) {
    Player& host = *m_Players[0];
    host.m_Game.m_Running = 1;
    Run(1500, 1);
    ASSERT_EQ(host.m_Session.GetLateDialogShown(), 1);
    // The polite leave waits for goodbyes the silent joiner never sends, on a clock that runs.
    struct RunningClock : platform::ManualClock {
        uint32_t ReadMilliseconds() override {
            Advance(1);
            return ManualClock::ReadMilliseconds();
        }
    } running;
    running.SetMilliseconds(m_Clock.ReadMilliseconds());
    const int closed = host.m_Game.m_Closed;
    platform::SetClockSource(&running);
    host.m_Session.LeaveLateGame();
    platform::SetClockSource(&m_Clock);
    EXPECT_EQ(host.m_Frame.m_State, 8);
    EXPECT_EQ(host.m_Game.m_Closed, closed + 1);
    EXPECT_EQ(host.m_Session.IsStarted(), 0);
    EXPECT_EQ(host.m_Game.m_FrontEnd, 0) << "a game ends through its own state, not the front end";
}

// The protocol logs: giving the session its folder deletes the earlier runs' "protlog*.txt" and
// nothing else; every start opens a new log named by the clock's milliseconds. Without a folder
// nothing is written.
TEST_F(GameSessionJoinTest, EachStartOpensAProtocolLogInTheFolderGiven) {
    testing_support::TempDir folder;
    folder.WriteFile("protlog12.txt", "an earlier run");
    folder.WriteFile("protlog.txt.keep", "not a log");
    folder.WriteFile("notes.txt", "kept");
    auto logs = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("protlog", 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    Player& host = Add(1);
    host.m_Session.SetProtocolLogFolder(folder.Engine().c_str());
    EXPECT_FALSE(folder.Exists("protlog12.txt"));
    EXPECT_TRUE(folder.Exists("protlog.txt.keep"));
    EXPECT_TRUE(folder.Exists("notes.txt"));
    ASSERT_EQ(host.m_Session.Start(0), 1);
    const std::string first = "protlog" + std::to_string(K_GetTickCount()) + ".txt";
    EXPECT_EQ(logs(), (std::vector<std::string>{"protlog.txt.keep", first}));
    host.m_Session.Close();
    m_Clock.Advance(1000);
    ASSERT_EQ(host.m_Session.Start(0), 1);
    const std::string second = "protlog" + std::to_string(K_GetTickCount()) + ".txt";
    EXPECT_EQ(logs(), (std::vector<std::string>{"protlog.txt.keep", first, second}));

    Player& other = Add(1); // no folder: no log
    host.m_Session.Close();
    m_Clock.Advance(1000);
    ASSERT_EQ(other.m_Session.Start(0), 1);
    EXPECT_EQ(logs().size(), 3u);
}

} // namespace gamesessionjoin_test
