// The frame's passes driving the game-turn driver: in a running single-player game the in-game
// pass pumps the session, runs each game turn as it falls due and executes the commands of each
// net turn; the first game turn ends the wait for it; the front-end pass feeds the frame-rate
// meter; a send waiting for the peers stops waiting once the game is being left or closed.
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "net/GameSession.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace framepasses_test {

class SinglePlayer : public SessionGameSeam {
public:
    int PlayerExists(int slot) override { return slot == 0; }
};

std::vector<int> s_Senders;
int RecordExecutor(const uint8_t*, int sender) {
    s_Senders.push_back(sender);
    return 1;
}

class FramePassesTest : public testing::Test {
protected:
    void SetUp() override {
        m_pPrevious = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        platform::WindowMessage message{};
        while (platform::PeekWindowMessage(m_pWindow, message)) {
        }
        gGameApp = GameApp();
        s_Senders.clear();
    }
    void TearDown() override {
        gGameSession.Close();
        gGameSession.SetGame(nullptr);
        DestroyGameWindow();
        gGameApp = GameApp();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPrevious);
    }
    void Activate() {
        const platform::WindowMessage message{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, message);
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    SinglePlayer m_Game;
};

TEST_F(FramePassesTest, TheInGamePassRunsTheTurnsOfASinglePlayerGame) {
    gGameSession.SetGame(&m_Game);
    for (uint32_t id = 0; id < kNetCommandCount; ++id) gNetCommands.SetExecutor(id, RecordExecutor);
    ASSERT_EQ(gGameSession.Start(0), 1);
    ASSERT_EQ(gGameSession.Host(), 1);
    Activate();
    ASSERT_EQ(gGameApp.IsRunning(), 1);
    gGameApp.SetState(kAppStateGameRunning);
    gAppStateDispatcher.SetWaitingForFirstTurn(1);

    int written = 0;
    for (int pass = 0; pass < 150; ++pass) { // 3 s of passes 20 ms apart
        if (pass % 10 == 0) {
            gNetCommands.WriteHoldCommand();
            ++written;
        }
        m_Clock.Advance(20);
        gAppStateDispatcher.Run();
    }
    EXPECT_EQ(gAppStateDispatcher.IsWaitingForFirstTurn(), 0) << "the first game turn ended it";
    EXPECT_GE(gTurns.GetGameTurn(), 10u);
    EXPECT_GE(int(s_Senders.size()), written - 2) << "all but the last net turn's commands";
    for (int sender : s_Senders) EXPECT_EQ(sender, 0);
    EXPECT_EQ(gGameSession.Leave(), 1);
    gGameSession.Close();
    EXPECT_EQ(gGameSession.GetPool().GetInUseCount(), 0u);
}

TEST_F(FramePassesTest, FrontEndFramesFeedTheFrameRateMeter) {
    Activate();
    gGameApp.SetState(kAppStateFrontEnd);
    for (int pass = 0; pass < 100; ++pass) { // one front-end frame every 20 ms
        m_Clock.Advance(20);
        gAppStateDispatcher.Run();
    }
    EXPECT_NEAR(gAppStateDispatcher.GetFrameRate().GetRate(), 50.0f, 5.0f);
}

TEST_F(FramePassesTest, ASendWaitingForPeersStopsWhenTheGameIsLeftOrClosed) {
    Activate();
    struct Case {
        int state;
        int keepWaiting;
    };
    const Case kCases[] = {
        {kAppStateGameRunning, 1},  {kAppStateInGameMenu, 1},
        {kAppStateLeaveGame, 0},    {kAppStateLeaveGameWithEndScreen, 0},
        {kAppStateRequestClose, 0}, {kAppStateQuit, 0},
    };
    for (const Case& c : kCases) {
        gGameApp.SetState(c.state);
        EXPECT_EQ(GetFrameTurnSeam().PumpMessages(), c.keepWaiting) << c.state;
    }
}

} // namespace framepasses_test
