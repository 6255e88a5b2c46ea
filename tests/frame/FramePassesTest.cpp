// The frame's passes driving the game-turn driver: in a running single-player game the in-game
// pass pumps the session, runs each game turn as it falls due and executes the commands of each
// net turn; the first game turn ends the wait for it; the front-end pass feeds the frame-rate
// meter; a send waiting for the peers stops waiting once the game is being left or closed.
#include "frontend/OnlineLobby.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "buildings/GameSetup.h"
#include "formats/TextTableWriter.h"
#include "frontend/SetupText.h"
#include "interface/MessageList.h"
#include "k_standard/K_TextTable.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "support/TempDir.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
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
        OnlineLobby::Release();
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

// A player dropped for falling out of step is a line of the game messages: the text, then the
// player's name, or the player-number text and the number for a slot without one.
TEST_F(FramePassesTest, AFallenOutPlayerIsNamedInTheGameMessages) {
    testing_support::TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    RefreshProgramDirectory();
    dir.WriteFile("Interface/Text/.keep", "");
    TextTableWriter texts;
    texts.AddEntryUtf8(kSyncFailureText, "Out of step:");
    texts.AddEntryUtf8(kPlayerNumberText, "Player");
    ASSERT_TRUE(texts.WriteFile(dir.Native("Interface/Text/EMFL_Front_End.kt")));
    K_ReleaseAllTextTables();
    SetupText::SetTextTable(nullptr);
    // The table's name has no language letter: a start-up earlier in the process set one.
    const char16_t language = K_GetTextTableLanguage();
    K_SetTextTableLanguage(0);
    gGameSetup.m_Slots[1].m_Name = K_String("Aiko");
    gGameMessages.SetLayout(0.0f, 0.0f, 1.0f, 0.5f, 0.02f);
    GetFrameTurnSeam().ShowGameMessage(kSyncFailureText, 1, 1);
    GetFrameTurnSeam().ShowGameMessage(kSyncFailureText, 3, 0);
    std::vector<std::string> lines;
    for (const MessageList::Line& line : gGameMessages.GetShownLines())
        lines.push_back(line.m_Text.GetText().GetNarrow() ? line.m_Text.GetText().GetNarrow() : "");
    EXPECT_EQ(lines, (std::vector<std::string>{"Out of step: Aiko", "Out of step: Player 4"}));
    gGameMessages.Reset();
    gGameSetup.m_Slots[1].m_Name = K_String();
    K_ReleaseAllTextTables();
    SetupText::SetTextTable(nullptr);
    K_SetTextTableLanguage(language);
    EXPECT_EQ(chdir(cwd), 0);
    RefreshProgramDirectory();
}

} // namespace framepasses_test
