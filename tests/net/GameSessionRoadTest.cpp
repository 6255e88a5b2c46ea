// A single-player game takes the session's real road: started, hosted alone on the loopback
// connection, turns exchanged through the game-turn driver with commands executed for player 0,
// left and closed with every pool message back; again and again in one process.
#include "session/GameSession.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"

#include "k_standard/K_Time.h"
#include "platform/Clock.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace gamesessionroad_test {

struct ManualClockSource {
    ManualClockSource() { m_pPrevious = platform::SetClockSource(&m_Source); }
    ~ManualClockSource() { platform::SetClockSource(m_pPrevious); }
    platform::ManualClock m_Source;
    platform::ClockSource* m_pPrevious = nullptr;
};

class SinglePlayerGame : public SessionGameSeam {
public:
    int GetNetworkRole() override { return m_Role; }
    int IsGameRunning() override { return 1; }
    int PlayerExists(int slot) override { return slot == 0; }
    int ResetLeftSlot(int player) override {
        m_Left.push_back(player);
        return 0;
    }
    void ShowPlayerLeft(int player, int) override { m_Shown.push_back(player); }
    int m_Role = 0;
    std::vector<int> m_Left;
    std::vector<int> m_Shown;
};

class Checksums : public TurnUpdateSeam {
public:
    uint32_t ComputeUnitChecksum() override { return 5; }
};

class RunningFrame : public TurnFrameSeam {
public:
    int GetApplicationState() override { return 1; }
};

struct Executed {
    uint32_t id;
    int sender;
    uint32_t gameTurn;
};
std::vector<Executed> s_Executed;
const Turns* s_pTurns = nullptr;

int RecordExecutor(const uint8_t* p, int sender) {
    s_Executed.push_back({uint32_t(p[0]) | uint32_t(p[1] & 0x7F) << 8, sender,
                          s_pTurns ? s_pTurns->GetGameTurn() : 0});
    return 1;
}

class GameSessionRoadTest : public ::testing::Test {
protected:
    GameSessionRoadTest() {
        s_Executed.clear();
        s_pTurns = &m_Turns;
        m_Session.SetGame(&m_Game);
        m_Session.SetFrame(&m_Frame);
        m_Turns.SetSession(&m_Session);
        m_Turns.SetFrame(&m_Frame);
        m_Turns.SetUpdates(&m_Checksums);
        m_Commands.SetSession(&m_Session);
        for (uint32_t id = 0; id < kNetCommandCount; ++id)
            m_Commands.SetExecutor(id, RecordExecutor);
    }
    ~GameSessionRoadTest() override { s_pTurns = nullptr; }

    // One game: start, host, `netTurns` net turns of 200 ms with a hold and a stop written in
    // each, game turns run as they fall due, then leave and close.
    void PlayOneGame(int netTurns) {
        s_Executed.clear();
        ASSERT_EQ(m_Session.Start(0), 1);
        EXPECT_EQ(m_Session.IsInGame(), 1) << "single player writes commands at once";
        ASSERT_EQ(m_Session.Host(), 1);
        EXPECT_EQ(m_Session.GetLocalPlayerIndex(), 0);
        EXPECT_EQ(m_Session.GetSentNetTurn(), 0) << "the lead of one packet";
        EXPECT_EQ(m_Session.GetNetTurn(), 0);
        uint32_t now = 1000;
        int written = 0;
        for (int step = 0; step < netTurns * 4; ++step) {
            if (step % 4 == 0) {
                m_Commands.WriteHoldCommand();
                m_Commands.WriteStopCommand();
                written += 2;
            }
            now += 50;
            m_Turns.PumpNetTurn(now);
            while (m_Turns.IsGameTurnDue(now)) m_Turns.RunGameTurn(now);
        }
        // Every command written before the last packet went out has run once, for player 0,
        // in the order written.
        ASSERT_GE(s_Executed.size(), size_t(written - 4));
        for (size_t i = 0; i < s_Executed.size(); ++i) {
            EXPECT_EQ(s_Executed[i].id, i % 2 == 0 ? 13u : 14u) << i;
            EXPECT_EQ(s_Executed[i].sender, 0) << i;
        }
        EXPECT_GT(m_Turns.GetGameTurn(), 0u);
        EXPECT_EQ(m_Session.GetPlayersInSession(), 1);
        EXPECT_EQ(m_Session.GetAcceptedCount(), 1);

        EXPECT_EQ(m_Session.Leave(), 1);
        EXPECT_EQ(m_Session.Leave(), 0) << "a second leave does nothing";
        EXPECT_EQ(m_Session.GetSession().GetState(), kSessionClosed);
        EXPECT_EQ(m_Session.GetPool().GetInUseCount(), 0u);
        m_Session.Close();
        EXPECT_EQ(m_Session.IsStarted(), 0);
        EXPECT_EQ(m_Session.GetNetTurn(), -1);
        EXPECT_EQ(m_Session.GetPool().GetInUseCount(), 0u);
    }

    ManualClockSource m_Clock;
    K_Clock m_RealTime;
    GameTimer m_GameTimer{m_RealTime};
    SyncChecksumRing m_Ring;
    Turns m_Turns{m_RealTime, m_GameTimer, m_Ring};
    NetCommands m_Commands;
    GameSession m_Session{m_Commands, m_Ring, m_Turns};
    SinglePlayerGame m_Game;
    RunningFrame m_Frame;
    Checksums m_Checksums;
};

TEST_F(GameSessionRoadTest, ASinglePlayerGameRunsOverTheSessionAndEndsClean) {
    PlayOneGame(30);
    // The ring was filled turn by turn, as single player does: a slot starts at 0xFFFFFFFF and
    // game turn 3 adds the unit checksum 5.
    EXPECT_EQ(m_Ring.Get(3), 4u);
}

TEST_F(GameSessionRoadTest, GamesFollowOneAnotherInOneProcess) {
    for (int game = 0; game < 3; ++game) {
        SCOPED_TRACE(game);
        PlayOneGame(10 + game);
        m_Turns.Clear();
    }
    // A session object of its own does the same.
    NetCommands commands;
    GameSession other(commands, m_Ring, m_Turns);
    other.SetGame(&m_Game);
    ASSERT_EQ(other.Start(0), 1);
    m_Turns.SetSession(&other);
    ASSERT_EQ(other.Host(), 1);
    EXPECT_EQ(other.Leave(), 1);
    other.Close();
    EXPECT_EQ(other.GetPool().GetInUseCount(), 0u);
    m_Turns.SetSession(&m_Session);
}

TEST_F(GameSessionRoadTest, CloseWithoutLeaveGivesEveryMessageBack) {
    ASSERT_EQ(m_Session.Start(0), 1);
    ASSERT_EQ(m_Session.Host(), 1);
    for (int i = 0; i < 5; ++i) m_Session.SendTurn(); // held, never taken
    m_Session.Pump(1);
    EXPECT_GT(m_Session.GetPool().GetInUseCount(), 0u);
    m_Session.Close();
    EXPECT_EQ(m_Session.GetPool().GetInUseCount(), 0u);
    EXPECT_EQ(m_Session.SendTurn(), 0) << "closed: nothing is sent";
}

TEST_F(GameSessionRoadTest, DropPlayerOnlyForPlayersOfTheSession) {
    ASSERT_EQ(m_Session.Start(0), 1);
    ASSERT_EQ(m_Session.Host(), 1);
    for (int player : {-1, 1, 7, 10}) EXPECT_EQ(m_Session.DropPlayer(player), 0) << player;
    EXPECT_TRUE(m_Game.m_Left.empty());
    m_Session.Close();
}

} // namespace gamesessionroad_test
