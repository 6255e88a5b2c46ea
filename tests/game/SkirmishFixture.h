// The demo skirmish started headless as a test fixture: the game folder built by the demo build
// script, brought up as the game's start-up does it (support/HeadlessDemoGame.h, shared with the
// benchmarks), the Skirmish set-up started by the simulation and its turns run by the simulation
// alone, on its local turns, with every presentation hook empty. Tests of the running game's
// rules derive from it or use it as it stands.
#pragma once

#include "DemoSkirmish.h"
#include "FourComputersFixture.h"

#include "buildings/BuildingModel.h"
#include "database/DatLoader.h"
#include "k_standard/K_Random.h"
#include "net/SimulationGame.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "support/HeadlessDemoGame.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"
#include "world/ObjectManager.h"

#include <string>
#include <unistd.h>

namespace skirmish_test {

class Skirmish : public DemoSkirmish {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_Built);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(m_Game.Start("game_tests", s_pGame->Path().c_str()), 1);
    }
    void TearDown() override {
        EndGame();
        m_Game.Stop();
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }

    int StartGame() override {
        m_Started = 1;
        return m_Game.Begin();
    }
    void RunPass(uint32_t ms) override { m_Game.Pass(ms); }
    void EndGame() override {
        if (!m_Started) return;
        m_Game.End();
        m_Started = 0;
    }
    bool GameOver() override { return IsSimulationGameOver(); }

    testing_support::HeadlessDemoGame m_Game;
    platform::ManualClock& m_Clock = m_Game.m_Clock;
    std::string m_OldDirectory;
    int m_Started = 0;
};

// Four computer players playing the demo level among themselves, headless.
using FourComputers = FourComputersOn<Skirmish>;

} // namespace skirmish_test
