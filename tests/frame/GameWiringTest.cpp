// The pieces of a running game answering each other, headless on the demo level with the null
// back end and the game-start seam's own answers: a skirmish started through StartGame hosts its
// own session, starts the wild-creature spawner and gives the keep manager its players' flags;
// the frame's in-game passes run its turns, whose end checks eliminate the sides left with
// nothing and see the game over; the end of the game resets the managers and closes the session.
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/PlayerManager.h"
#include "buildings/SplitPairManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "net/GameSession.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "units/OrderManager.h"
#include "units/UnitManager.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using testing_support::RunCommand;
using testing_support::TempDir;

namespace gamewiring_test {

// Starting towns need buildings that a headless game does not have yet; everything else is the
// game's own.
class NoTownServices : public GameSetupServices {
public:
    const Data_StartingTowns* FindStartingTownsRecord(int32_t) override { return nullptr; }
    const Data_StartingArmies* FindStartingArmiesRecord(int32_t) override { return nullptr; }
};

class HeadlessSeam : public GameStartSeam {
public:
    GameSetupServices& GetSetupServices() override { return m_Services; }
    NoTownServices m_Services;
};

class GameWiring : public testing::Test {
protected:
    void SetUp() override {
        const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
        const std::string content = std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo";
        ASSERT_EQ(RunCommand("mkdir -p '" + m_Dir.Native("Levels") + "' && '" + kdata +
                             "' level build '" + content + "/levels/Demo' '" +
                             m_Dir.Native("Levels/Demo.rnw") + "' && '" + kdata + "' dat build '" +
                             content + "/data' '" + m_Dir.Native("Kaidomar.Dat") + "' >/dev/null"),
                  0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(m_Dir.Path().c_str()), 0);
        RefreshProgramDirectory();

        m_pPreviousClock = platform::SetClockSource(&m_Clock);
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
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        ASSERT_EQ(gObjectManager.Init(), 1);
        SetGameStartSeam(&m_Seam);

        // Two players of a skirmish without the level's placements, victory mode 3.
        gGameSetup.Reset();
        gGameSetup.m_LevelFile = u"\\Levels\\Demo.rnw";
        gGameSetup.m_Seed = 2026;
        gGameSetup.m_bCampaign = 0;
        gGameSetup.m_GameType = 3;
        for (int i = 0; i < 2; ++i) {
            gGameSetup.m_Slots[i].m_InUse = 1;
            gGameSetup.m_Slots[i].m_State = i == 0 ? kSlotHuman : kSlotComputer;
            gGameSetup.m_Slots[i].m_Clan = i == 0 ? 0 : 5;
            gGameSetup.m_Slots[i].m_Colour = uint16_t(i);
        }
        gGameSetup.m_Slots[1].m_KeepWord = 1;
    }
    void TearDown() override {
        EndGame();
        SetGameStartSeam(nullptr);
        gObjectManager.Shutdown();
        gUnitManager.Shutdown();
        gOrderManager.Shutdown();
        DestroyGameWindow();
        gGameApp = GameApp();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }
    // Passes 20 ms apart, as the main loop runs them.
    void RunPasses(int count) {
        for (int pass = 0; pass < count; ++pass) {
            m_Clock.Advance(20);
            gAppStateDispatcher.Run();
        }
    }

    TempDir m_Dir;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    HeadlessSeam m_Seam;
};

TEST_F(GameWiring, ASkirmishStartsItsManagersAndSessionAndEndsThem) {
    ASSERT_EQ(StartGame(), 1);
    EXPECT_EQ(gGameApp.GetState(), kAppStateGameRunning);
    EXPECT_EQ(gGameSession.IsStarted(), 1) << "a session of its own";
    EXPECT_EQ(gPlayerManager.GetLocalPlayerId(), 0);
    EXPECT_EQ(gAppStateDispatcher.IsWaitingForFirstTurn(), 1);
    EXPECT_EQ(gMapSpawner.m_Initialised, 1);
    EXPECT_EQ(gSplitPairServices->IsGameRunning(), 1);
    // Slot 1's keep word turns off its player's monk-ninja choice; slot 0 keeps the default.
    EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(0), 1);
    EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(1), 0);
    EndGame();
    EXPECT_EQ(gGameSession.IsStarted(), 0);
    EXPECT_EQ(gMapSpawner.m_Initialised, 0);
    EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(1), 1) << "the keeps' defaults again";
    EXPECT_EQ(gSplitPairServices->IsGameRunning(), 0) << "the units are released after this";
}

TEST_F(GameWiring, TheTurnsRunAtTheSetUpsSpeedWithTheSinglePlayerLead) {
    for (uint32_t speed : {7u, 2u}) {
        gGameSetup.m_GameSpeed = speed;
        ASSERT_EQ(StartGame(), 1);
        RunPasses(20);
        EXPECT_EQ(gTurns.GetGameSpeed(), speed);
        EXPECT_EQ(gTurns.GetLead(), 1u) << "one net turn ahead alone";
        EndGame();
    }
}

TEST_F(GameWiring, TheTurnsEndAGameThatNoSideCanGoOnWith) {
    ASSERT_EQ(StartGame(), 1);
    // Neither player has a unit or a building: the first turn's end checks remove both, and the
    // last removal sees the game over without a winner.
    RunPasses(150); // 3 s
    EXPECT_EQ(gAppStateDispatcher.IsWaitingForFirstTurn(), 0);
    EXPECT_GE(gTurns.GetGameTurn(), 10u);
    for (int player = 0; player < 2; ++player) {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        ASSERT_NE(pPlayer, nullptr);
        EXPECT_EQ(pPlayer->IsDead(), 1) << player;
    }
    EXPECT_EQ(gTurns.IsGameWon(), 0u);
    EXPECT_GT(gTurns.GetEndTurn(), 0u) << "the end of the game was seen";
    EXPECT_LT(gTurns.GetEndTurn(), gTurns.GetGameTurn() + 100u);
}

} // namespace gamewiring_test
