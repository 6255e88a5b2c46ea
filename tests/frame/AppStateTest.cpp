// The application object, the state machine and the main loop, run in this process on a real
// window of SDL's dummy video driver: the way from state -1 to the front end, which states need
// the application running, the single close request, activation acting once per change, the
// pause rules of deactivation, the main loop sleeping while inactive and paused, and the system
// commands refused in full screen.
#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "frontend/OnlineLobby.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "world/GameTimer.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "support/TempDir.h"
#include "support/TestHooks.h"
#include "formats/TextTableWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_TextTable.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

class AppStateTest : public testing::Test {
protected:
    void SetUp() override {
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        // Whatever the window's creation queued is handled before the test starts.
        DrainQueue();
        gGameApp = GameApp();
        gMinimapRefreshRequest = 0;
    }
    void TearDown() override {
        DestroyGameWindow();
        gGameApp = GameApp();
        OnlineLobby::Release();
        DestroyGlobalObjects();
    }

    void DrainQueue() {
        platform::WindowMessage message{};
        while (platform::PeekWindowMessage(m_pWindow, message)) {
        }
    }
    int QuitQueued() {
        platform::WindowMessage message{};
        int quit = 0;
        while (platform::PeekWindowMessage(m_pWindow, message))
            if (message.kind == platform::kWindowQuit) quit = 1;
        return quit;
    }
    void Activate(int active) {
        const platform::WindowMessage message{platform::kWindowActivateApp, active, 0};
        platform::SendWindowMessage(m_pWindow, message);
    }
    uint32_t Now() { return uint32_t(gRealTimeClock.GetTime()); }

    PlatformWindow* m_pWindow = nullptr;
};

TEST_F(AppStateTest, StartsAtMinusOneAndGoesThroughFourToTheFrontEnd) {
    EXPECT_EQ(gGameApp.GetState(), -1);
    EXPECT_EQ(gGameApp.IsRunning(), 0);
    gAppStateDispatcher.Run();
    EXPECT_EQ(gGameApp.GetState(), -1); // no pass for -1

    gGameApp.SetState(kAppStateGoToFrontEnd); // the first game set-up step after start-up
    gAppStateDispatcher.Run();
    EXPECT_EQ(gGameApp.GetState(), kAppStateFrontEnd);
    gAppStateDispatcher.Run(); // the front end's pass runs whether or not the application runs
    EXPECT_EQ(gGameApp.GetState(), kAppStateFrontEnd);
}

// The state after one pass, with the application running or not. States 9, 10 and 11 wait for
// the running application; state 3 with a set-up naming no level goes back to the front end.
TEST_F(AppStateTest, PassesThatWaitForTheRunningApplication) {
    struct Case {
        int state;
        int running;
        int after;
    };
    const Case cases[] = {
        {kAppStateRollCredits, 0, kAppStateRollCredits},
        {kAppStateRollCredits, 1, kAppStateFrontEnd},
        {kAppStateRollExpansionCredits, 0, kAppStateRollExpansionCredits},
        {kAppStateRollExpansionCredits, 1, kAppStateFrontEnd},
        {kAppStateRequestClose, 0, kAppStateRequestClose},
        {kAppStateRequestClose, 1, kAppStateQuit},
        {kAppStateStartGame, 0, kAppStateGoToFrontEnd},
        {kAppStateLeaveGame, 0, kAppStateFrontEnd},
        {kAppStateQuit, 1, kAppStateQuit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", running " << c.running);
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        if (c.running) Activate(1);
        ASSERT_EQ(gGameApp.IsRunning(), c.running);
        gGameApp.SetState(c.state);
        gAppStateDispatcher.Run();
        EXPECT_EQ(gGameApp.GetState(), c.after);
        DrainQueue();
    }
}

TEST_F(AppStateTest, StateElevenClosesTheWindowOnlyOnce) {
    Activate(1);
    gGameApp.SetState(kAppStateRequestClose);
    gAppStateDispatcher.Run();
    EXPECT_EQ(gGameApp.GetState(), kAppStateQuit);
    EXPECT_TRUE(QuitQueued());

    gGameApp.SetState(kAppStateRequestClose);
    for (int i = 0; i < 3; ++i) gAppStateDispatcher.Run();
    EXPECT_EQ(gGameApp.GetState(), kAppStateRequestClose);
    EXPECT_FALSE(QuitQueued());
}

TEST_F(AppStateTest, TheSameActivationTwiceActsOnce) {
    gGameApp.SetState(kAppStateFrontEnd);
    Activate(1);
    EXPECT_EQ(gMinimapRefreshRequest, 1);
    EXPECT_EQ(gGameApp.IsActivated(), 1);
    gMinimapRefreshRequest = 0;
    Activate(1);
    EXPECT_EQ(gMinimapRefreshRequest, 0);

    Activate(0);
    EXPECT_EQ(gMinimapRefreshRequest, 1);
    EXPECT_EQ(gGameApp.IsActivated(), 0);
    gMinimapRefreshRequest = 0;
    Activate(0);
    EXPECT_EQ(gMinimapRefreshRequest, 0);
}

// Deactivation pauses the game clock itself only outside the pause toggle's states (0, 1, 2, 3
// and 8); the passes stop exactly when the clock ends up paused, and reactivation resumes only a
// clock that the deactivation found running.
TEST_F(AppStateTest, DeactivationStopsThePassesOnlyWithThePausedClock) {
    struct Case {
        int state;
        int pausedBefore;
        int runningWhileInactive;
        int pausedAfterReactivation;
    };
    const Case cases[] = {
        {kAppStateFrontEnd, 0, 1, 0},     // the front end keeps running
        {kAppStateFrontEnd, 1, 0, 1},     // already paused: stays paused
        {kAppStateGoToFrontEnd, 0, 0, 0}, // paused here, resumed on reactivation
        {kAppStateStartNextGame, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", paused " << c.pausedBefore);
        gGameApp = GameApp();
        gGameTimer.Reset();
        gGameApp.SetState(c.state);
        Activate(1);
        ASSERT_EQ(gGameApp.IsRunning(), 1);
        if (c.pausedBefore) gGameTimer.Pause(Now());
        Activate(0);
        EXPECT_EQ(gGameApp.IsRunning(), c.runningWhileInactive);
        EXPECT_EQ(gGameApp.IsActivated(), 0);
        Activate(1);
        EXPECT_EQ(gGameApp.IsRunning(), 1);
        EXPECT_EQ(gGameTimer.IsPaused(), uint32_t(c.pausedAfterReactivation));
    }
}

// Inactive and paused, each step of the main loop sleeps until a message comes and runs no pass
// (a pass would take state 4 to the front end); once active again an idle step runs a pass.
TEST_F(AppStateTest, TheMainLoopSleepsWhileInactiveAndPaused) {
    gGameApp.SetState(kAppStateGoToFrontEnd);
    Activate(1);
    Activate(0); // state 4: deactivation pauses the clock
    ASSERT_EQ(gGameApp.IsRunning(), 0);

    static constexpr int kMessages = 3;
    static constexpr int kGapMs = 150;
    std::thread poster([window = m_pWindow] {
        for (int i = 0; i < kMessages; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kGapMs));
            platform::PostWindowMessage(window,
                                        platform::WindowMessage{platform::kWindowPaint, 0, 0});
        }
    });
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i) MainLoopStep();
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - wallStart)
                            .count();
    poster.join();

    EXPECT_EQ(gGameApp.GetState(), kAppStateGoToFrontEnd) << "a pass ran while inactive";
    EXPECT_GE(wallMs, kMessages * kGapMs - 50);
    EXPECT_LT(cpuMs, 0.25 * double(wallMs)) << "the loop used the processor while waiting";

    Activate(1);
    for (int i = 0; i < 20 && gGameApp.GetState() != kAppStateFrontEnd; ++i) MainLoopStep();
    EXPECT_EQ(gGameApp.GetState(), kAppStateFrontEnd);
}

TEST_F(AppStateTest, SystemCommandsRefusedInFullScreen) {
    struct Case {
        int64_t command;
        int fullScreen;
        int refused;
    };
    const Case cases[] = {
        {platform::kSysCommandMove, 1, 1},       {platform::kSysCommandMove, 0, 0},
        {platform::kSysCommandSize, 1, 1},       {platform::kSysCommandMaximize, 1, 1},
        {platform::kSysCommandMaximize, 0, 0},   {platform::kSysCommandMinimize, 1, 0},
        {platform::kSysCommandScreenSave, 0, 1}, {platform::kSysCommandMonitorPower, 0, 1},
        {platform::kSysCommandMove + 2, 1, 0}, // compared exactly: low bits are not masked
    };
    // The window asks the back end through its table, as a started program has it: an earlier
    // rasterizer's shutdown in this process emptied it.
    FillRasterizerFuncTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.command << " full screen " << c.fullScreen);
        D3D7Device::SetFullScreenFlag(c.fullScreen);
        const platform::WindowMessage message{platform::kWindowSysCommand, c.command, 0};
        EXPECT_EQ(GameWindowProc(m_pWindow, message, nullptr), c.refused);
    }
    D3D7Device::SetFullScreenFlag(0);
}

// The exit-error list keeps the first five codes; their texts come out in recording order, each
// after a line break, under text 16 of "ErrorMessages".
TEST(ExitErrorsTest, TheFirstFiveCodesAreShownInOrder) {
    testing_support::TempDir dir;
    TextTableWriter table;
    for (int id : {0, 1, 2, 3, 5, 11, 12})
        ASSERT_TRUE(table.AddEntryUtf8(id, std::string("T").append(std::to_string(id))));
    ASSERT_TRUE(table.AddEntryUtf8(16, "Caption"));
    ASSERT_TRUE(table.WriteFile(dir.Native("ErrorMessages.ktE")));

    char16_t previous[1024] = {};
    ASSERT_TRUE(K_GetCurrentDirectory(previous, 1024));
    ASSERT_TRUE(K_SetCurrentDirectory(dir.Engine().c_str()));
    const char16_t previousLanguage = K_GetTextTableLanguage();
    K_SetTextTableLanguage(u'E');
    ConstructGlobalObjects();
    ClearExitErrors();
    testing_support::ClearBoxes();

    for (int code : {0, 1, 2, 3, 5, 11, 12}) RecordExitError(code);
    EXPECT_EQ(GetExitErrorCount(), 5u);
    ShowExitErrors();

    ClearExitErrors();
    OnlineLobby::Release();
    DestroyGlobalObjects();
    K_SetTextTableLanguage(previousLanguage);
    K_SetCurrentDirectory(previous);
    ASSERT_EQ(testing_support::Boxes().size(), 1u);
    EXPECT_EQ(testing_support::Boxes()[0].text, "\nT0\nT1\nT2\nT3\nT5");
    EXPECT_EQ(testing_support::Boxes()[0].caption, "Caption");
    testing_support::ClearBoxes();
}

} // namespace
