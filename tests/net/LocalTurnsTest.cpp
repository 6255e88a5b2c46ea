// A headless game's own turns: the lead is sent as the driver starts the game, each net turn
// takes back the local player's packet of that turn and runs its commands as that player's, a
// full command buffer leaves early with nothing lost, and the driver and the command buffer get
// back their own session and frame when the game's turns stop.
#include "net/LocalTurns.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SimulationObjects.h"
#include "net/Turns.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace local_turns_test {

struct Executed {
    uint32_t m_Id;
    int m_Sender;
};
std::vector<Executed> s_Executed;

int Record(const uint8_t* p, int sender) {
    s_Executed.push_back({uint32_t(p[0]) | uint32_t(p[1]) << 8, sender});
    return 1;
}

class LocalTurnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pPrevious = platform::SetClockSource(&m_Clock);
        ConstructSimulationObjects();
        for (uint32_t id = 0; id < kNetCommandCount; ++id) gNetCommands.SetExecutor(id, Record);
        s_Executed.clear();
    }
    void TearDown() override {
        StopLocalTurns();
        DestroySimulationObjects();
        platform::SetClockSource(m_pPrevious);
    }
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
};

TEST_F(LocalTurnsTest, EachNetTurnRunsTheLocalPlayersCommandsOnceInOrder) {
    GameSessionSeam* pBefore = gTurns.GetSession();
    TurnFrameSeam* pFrameBefore = gTurns.GetFrame();
    GameSessionSeam* pCommandsBefore = gNetCommands.GetSession();
    ASSERT_EQ(StartLocalTurns(2), 1);
    EXPECT_EQ(gTurns.GetSession()->GetNetTurn(), 0);
    EXPECT_EQ(gTurns.GetSession()->GetSentNetTurn(), 0) << "the single player's lead of one, sent at the start";
    EXPECT_EQ(gTurns.GetSession()->IsInGame(), 1);

    // Two-byte commands in a repeating order: the 117th sends the buffer early.
    const uint32_t kIds[4] = {2, 4, 13, 14};
    for (int i = 0; i < 120; ++i) {
        switch (kIds[i % 4]) {
        case 2: gNetCommands.WriteClearUnitSelection(); break;
        case 4: gNetCommands.WriteDeselectBuilding(); break;
        case 13: gNetCommands.WriteHoldCommand(); break;
        default: gNetCommands.WriteStopCommand(); break;
        }
    }
    GameSessionSeam& source = *gTurns.GetSession();
    EXPECT_EQ(source.GetSentNetTurn(), 1) << "the full buffer left early";
    EXPECT_EQ(source.SendTurn(), 1);
    EXPECT_EQ(source.GetSentNetTurn(), 2);
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        EXPECT_EQ(source.ReceiveTurn(), 1);
        EXPECT_EQ(source.GetNetTurn(), turn + 1);
    }
    EXPECT_EQ(source.ReceiveTurn(), 0) << "net turn 3 was not sent";
    ASSERT_EQ(s_Executed.size(), 120u);
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(s_Executed[i].m_Id, kIds[i % 4]) << i;
        EXPECT_EQ(s_Executed[i].m_Sender, 2) << i;
    }
    EXPECT_EQ(gNetCommands.GetSender(), -1);

    StopLocalTurns();
    EXPECT_EQ(gTurns.GetSession(), pBefore);
    EXPECT_EQ(gTurns.GetFrame(), pFrameBefore);
    EXPECT_EQ(gNetCommands.GetSession(), pCommandsBefore);
    EXPECT_EQ(AreLocalTurnsStarted(), 0);
}

} // namespace local_turns_test
