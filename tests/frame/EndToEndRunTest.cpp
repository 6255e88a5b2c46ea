// The whole road a person takes through the program, in this process, on the demo game folder:
// the program's own start-up (logos included) drawing offscreen through the OpenGL back end
// (Mesa, EGL surfaceless) with SDL's dummy video driver, driven only by synthesised SDL events at
// points taken from the demo layouts. Space in the first logo ends the logos; Escape ends the
// main menu's intro; single player, skirmish, start; the loading screen; game turns run and the
// computer player's units move; Escape opens the console menu, quit and its confirmation leave
// the game; the statistics count and Continue returns to the main menu, which comes to rest;
// exit and its confirmation end the main loop as the program's does. The test leaves a PNG of
// each screen (EndToEnd_*.png).
#include "GlTestSupport.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "buildings/PlayerManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/FrameLog.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "frontend/MainMenu.h"
#include "frontend/QuitScreen.h"
#include "frontend/SinglePlayerMenu.h"
#include "frontend/SkirmishSetupScreen.h"
#include "interface/Console.h"
#include "interface/Interface2D.h"
#include "interface/PostGameStats.h"
#include "k_standard/K_List.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "rasterizer/RasterizerTestReset.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace end_to_end_run_test {

using testing_support::TempDir;

constexpr int kSpace = 44, kEscape = 41; // SDL scan codes

class EndToEndRun : public testing::Test {
protected:
    void SetUp() override {
        std::string out;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, m_Game.Path(), &out))
            << out;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(m_Game.Path().c_str()), 0);
        RefreshProgramDirectory();
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        ResetRasterizerForTest();
        m_pDevice = CreateGlRasterDevice();
        SetRasterDevice(m_pDevice);
        static const char* const kArguments[] = {"kaidomar"};
        SetProgramArguments(1, kArguments);
    }
    void TearDown() override {
        if (gGameApp.GetState() == kAppStateGameRunning) EndGame();
        AppShutdown();
        SetProgramArguments(0, nullptr);
        DestroyGameWindow();
        ResetRasterizerForTest();
        SetRasterDevice(nullptr);
        if (m_pDevice) DestroyGlRasterDevice(m_pDevice);
        gGameApp = GameApp();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }

    // One pass of the main loop after the clock moved on.
    void Pass(uint32_t ms = 20) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
    }
    void Passes(int count, uint32_t ms = 20) {
        for (int i = 0; i < count && gGameApp.GetState() != kAppStateQuit; ++i) Pass(ms);
    }
    void Key(int scancode) {
        platform::ScriptKey(scancode, 1);
        Pass();
        platform::ScriptKey(scancode, 0);
        Pass();
    }
    void Click(int32_t x, int32_t y) {
        platform::ScriptMouseMotion(x, y);
        Pass();
        platform::ScriptMouseButton(0, 1, 1, x, y);
        Pass();
        platform::ScriptMouseButton(0, 0, 1, x, y);
        Pass();
    }
    void ClickControl(K_Screen* pScreen, uint32_t id) {
        ASSERT_NE(pScreen, nullptr);
        ScreenControl* pControl = pScreen->FindControl(id);
        ASSERT_NE(pControl, nullptr) << id;
        Click(int32_t((pControl->m_X + pControl->m_Width * 0.5f) * float(m_Width)),
              int32_t((pControl->m_Y + pControl->m_Height * 0.5f) * float(m_Height)));
    }
    // A main-menu entry (a model button) is clicked where its control answers the pointer.
    void ClickEntry(uint32_t id) {
        K_Screen* pMenu = GetScreen(MainMenu::GetScreen());
        ASSERT_NE(pMenu, nullptr);
        ScreenControl* pEntry = pMenu->FindControl(id);
        ASSERT_NE(pEntry, nullptr) << id;
        for (uint32_t y = 4; y < m_Height; y += 8)
            for (uint32_t x = 4; x < m_Width; x += 8)
                if (pEntry->HitTest(float(x) / float(m_Width), float(y) / float(m_Height))) {
                    Click(int32_t(x), int32_t(y));
                    return;
                }
        ADD_FAILURE() << "entry " << id << " answers no pixel";
    }
    void Picture(const char* name) {
        std::vector<uint32_t> frame(size_t(m_Width) * m_Height);
        ASSERT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(m_Width), int32_t(m_Height)}, frame.data()),
                  kRasterOk);
        gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/frame/EndToEnd_" + name + ".png", m_Width,
                         m_Height, frame.data());
    }

    TempDir m_Game;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    RasterDevice* m_pDevice = nullptr;
    uint32_t m_Width = 0, m_Height = 0;
};

TEST_F(EndToEndRun, FromTheLogosThroughASkirmishToTheExit) {
    const auto began = std::chrono::steady_clock::now();
    // The frame's milestones go to the log the environment names, as in the program.
    const std::string log = m_Game.Path() + "/run.log";
    setenv("KAIDOMAR_LOG", log.c_str(), 1);
    OpenFrameLog();
    // Space waits in the queue: the first logo's pump reads it and the logos end there.
    platform::ScriptKey(kSpace, 1);
    const int started = AppStartUp(nullptr, m_pWindow);
    if (!started && !Rasterizer::IsReady()) {
        const std::string reason = GetGlRasterDeviceError(m_pDevice);
        KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
    }
    ASSERT_EQ(started, 1);
    platform::ScriptKey(kSpace, 0);
    const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
    platform::SendWindowMessage(m_pWindow, activate);
    RasterizerFuncTable.GetScreenSize(&m_Width, &m_Height);
    // Without the key the logos would wait for the held clock, each to its 10,000-frame guard.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << "the logos ran on";

    EnterFrontEnd();
    Passes(5);
    K_Screen* pMenu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pMenu);
    EXPECT_TRUE(MainMenu::IsIntroRunning());
    Key(kEscape);
    EXPECT_FALSE(MainMenu::IsIntroRunning());
    Passes(20);
    Picture("MainMenu");

    ClickEntry(425);
    Passes(40);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SinglePlayerMenu::GetScreen()));
    Passes(25);
    Picture("SinglePlayer");
    ClickControl(GetScreen(SinglePlayerMenu::GetScreen()), 439);
    Passes(30);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SkirmishSetupScreen::GetScreen()));
    Picture("Skirmish");
    ClickControl(GetScreen(SkirmishSetupScreen::GetScreen()), 520);
    int loading = 0;
    for (int i = 0; i < 200 && gGameApp.GetState() != kAppStateGameRunning; ++i) {
        Pass();
        if (!loading && gGameApp.GetState() != kAppStateFrontEnd) {
            Picture("Loading");
            loading = 1;
        }
    }
    ASSERT_EQ(gGameApp.GetState(), kAppStateGameRunning);

    // The computer player's units: at least one leaves where it stood within 60 turns.
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    std::vector<std::pair<Unit*, K_Vector3>> theirs;
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->m_Player != local && !p->m_Data->IsCreature()) theirs.push_back({p->m_Data, p->m_Data->m_Position});
    ASSERT_FALSE(theirs.empty());
    const uint32_t firstTurn = gSyncChecksumRing.GetLastTurn();
    for (int i = 0; i < 400 && gSyncChecksumRing.GetLastTurn() < firstTurn + 60; ++i) Pass();
    EXPECT_GE(gSyncChecksumRing.GetLastTurn(), firstTurn + 60) << "the turns ran";
    int moved = 0;
    for (const auto& [pUnit, at] : theirs)
        moved += !pUnit->IsDeadOrDying() && (pUnit->m_Position.x != at.x || pUnit->m_Position.y != at.y);
    EXPECT_GT(moved, 0) << "the computer player acted";
    Picture("Game");

    // Escape: the console menu; quit, then its confirmation, leave the game.
    Key(kEscape);
    Passes(15, 50);
    K_Screen* pConsoleMenu = GetScreen(Console::GetState().m_SubScreens[1]);
    ASSERT_NE(pConsoleMenu, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pConsoleMenu);
    Picture("ConsoleMenu");
    ClickControl(pConsoleMenu, 342);
    Passes(15, 50);
    K_Screen* pConfirm = GetScreen(Console::GetState().m_SubScreens[2]);
    ASSERT_NE(pConfirm, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pConfirm);
    Picture("QuitConfirm");
    ClickControl(pConfirm, 342);
    for (int i = 0; i < 50 && !PostGameStats::GetScreen(); ++i) Pass();
    const ScreenHandle stats = PostGameStats::GetScreen();
    ASSERT_NE(stats, nullptr);
    ASSERT_EQ(gGameApp.GetState(), kAppStateFrontEnd);
    const PostGameStats::State& s = PostGameStats::GetState();
    for (int i = 0; i < 100 && s.m_bCounting; ++i) Pass(100);
    EXPECT_EQ(s.m_bCounting, 0);
    Picture("Statistics");
    ClickControl(GetScreen(stats), PostGameStats::kContinueButton);
    Passes(60);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pMenu = GetScreen(MainMenu::GetScreen()));
    Picture("MainMenuAgain");

    // Exit and its confirmation: the application's final state ends the main loop.
    ClickEntry(427);
    Passes(40);
    K_Screen* pQuit = GetScreen(QuitScreen::GetScreen());
    ASSERT_NE(pQuit, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pQuit);
    Passes(25);
    Picture("Exit");
    ClickControl(pQuit, 427);
    Passes(100);
    EXPECT_EQ(gGameApp.GetState(), kAppStateQuit);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::minutes(10));
    unsetenv("KAIDOMAR_LOG");
    // The states in the order they came: leaving the game enters the front end with the
    // statistics over its main menu; Continue enters it again.
    std::ifstream in(log);
    std::string line, steps;
    while (std::getline(in, line))
        for (const char* step : {"start-up done", "front end", "main menu", "end-of-game screen"})
            if (line.find(step) != std::string::npos) steps += std::string(steps.empty() ? "" : ", ") + step;
    EXPECT_EQ(steps, "start-up done, front end, main menu, front end, main menu, end-of-game screen, front end, "
                     "main menu");
}

} // namespace end_to_end_run_test
