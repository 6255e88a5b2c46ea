// The simulation's own game start, with every presentation hook left empty (no loading screen,
// interface, camera, drawing, effects, sounds or music), plays the demo skirmish turn for turn as
// the frame's start that shows it, and a second and a third game started the same way in the same
// program play alike. The headless hooks are the simulation's own: the game's turns come from the
// simulation's local turns, not the frame's session, and its turn frame keeps the game running.
#include "SkirmishFixture.h"

#include "net/SimulationGame.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "world/GameGlobals.h"

#include <sstream>
#include <string>
#include <vector>

namespace simulation_game_start_test {

using skirmish_test::Skirmish;

using HeadlessHooks = SimulationGameHooks;

// The first turn whose sync value differs, or empty.
std::string FirstDifference(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& headless) {
    std::ostringstream out;
    for (size_t t = 0; t < shown.size() && t < headless.size(); ++t)
        if (shown[t] != headless[t]) return (out << "turn " << t + 1 << ": sync value", out.str());
    if (shown.size() != headless.size()) out << "the games ran " << shown.size() << " and " << headless.size() << " turns";
    return out.str();
}

struct Case {
    const char* m_Name;
    int m_GameType;   // -1: the set-up's own
    int m_SendArmy;   // the human side's army sent at the other side at turn 0
    uint32_t m_Turns;
};

class SimulationGameStart : public Skirmish {
protected:
    void ReadSetup(int gameType) {
        ASSERT_NO_FATAL_FAILURE(skirmish_test::ApplyDemoSetup(*s_pGame, "Skirmish"));
        if (gameType >= 0) gGameSetup.m_GameType = uint32_t(gameType);
    }
    // The turns due as the clock moves on 100 ms at a time, run by the simulation alone.
    std::vector<uint32_t> PlayHeadless(uint32_t turns) {
        std::vector<uint32_t> values;
        for (int pass = 0; pass < 20000 && values.size() < turns && gInGameMarker.IsSet(); ++pass) {
            m_Clock.Advance(100);
            RunSimulationTurns(uint32_t(gRealTimeClock.GetTime()));
            const uint32_t last = gSyncChecksumRing.GetLastTurn();
            while (values.size() < turns && values.size() + 1 <= last)
                values.push_back(gSyncChecksumRing.Get(uint32_t(values.size() + 1)));
        }
        return values;
    }
};

TEST_F(SimulationGameStart, PlaysAsTheShownStartAndAgainAfterIt) {
    const Case cases[] = {
        {"the armies sent at each other", -1, 1, 400},
        {"every side with its starting town", 1, 0, 400},
    };
    for (const Case& c : cases) {
        StartSkirmish(c.m_GameType);
        if (c.m_SendArmy) OrderAttack();
        const std::vector<uint32_t> shown = Play(c.m_Turns, {100});
        EndGame();
        ASSERT_EQ(shown.size(), size_t(c.m_Turns)) << c.m_Name << ": the shown game ended early";

        for (int game = 1; game <= 2; ++game) {
            ReadSetup(c.m_GameType);
            HeadlessHooks hooks;
            ASSERT_EQ(StartSimulationGame(hooks), 1) << c.m_Name << ": " << GetSimulationGameFailure().m_Message;
            if (c.m_SendArmy) OrderAttack();
            EXPECT_EQ(FirstDifference(shown, PlayHeadless(c.m_Turns)), "") << c.m_Name << ", headless game " << game;
            EndSimulationGame(hooks);
        }
    }
}

// A start that fails says why and leaves nothing of the game behind: the next start plays.
TEST_F(SimulationGameStart, AFailedStartSaysWhyAndTheNextOnePlays) {
    ReadSetup(-1);
    gGameSetup.m_LevelFile = K_String("Levels\\NoSuchLevel.rnw");
    HeadlessHooks hooks;
    EXPECT_EQ(StartSimulationGame(hooks), 0);
    ASSERT_NE(GetSimulationGameFailure().m_Message, nullptr);
    EXPECT_STREQ(GetSimulationGameFailure().m_Message, "BAD LEVEL!");
    EXPECT_EQ(GetSimulationGameFailure().m_ToFrontEnd, 1);
    EndSimulationGame(hooks);

    ReadSetup(-1);
    ASSERT_EQ(StartSimulationGame(hooks), 1);
    EXPECT_EQ(GetSimulationGameFailure().m_Message, nullptr);
    EXPECT_EQ(PlayHeadless(20).size(), 20u);
    EndSimulationGame(hooks);
}

} // namespace simulation_game_start_test
