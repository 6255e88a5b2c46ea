// The demo level's script in the headless skirmish decides the same game however the frames
// fall: 3,000 turns played with a pass every 20 ms and with passes at irregular times (as a
// drawn game at 10 and at 60 frames a second and everything between) give the same sync value
// every turn, the script's orders and events included.
#include "ScriptedSkirmish.h"

#include <vector>

namespace {

constexpr uint32_t kTurns = 3000;

} // namespace

TEST_F(ScriptedSkirmish, TheScriptedGameIsTheSameHoweverTheFramesFall) {
    auto run = [&](const std::vector<int>& steps) {
        StartScripted();
        // Read at turn 100: a game decided before turn 3,000 has no script left at its end.
        std::vector<uint32_t> values = Play(100, steps);
        const uint32_t events = Script() ? Script()->GetEventCount() : 0xFFFFFFFFu;
        const int scoutSentOn = Script() && Script()->PeekScriptGlobal(0) != 0;
        values = Play(kTurns, steps, values);
        EndGame();
        gAIPlayerProfileManager.Reset();
        EXPECT_EQ(scoutSentOn, 1) << "the script never made its scout";
        return std::make_pair(values, events);
    };
    // A game decided before turn 3,000 must be decided on the same turn in both.
    const auto even = run({20});
    ASSERT_GE(even.first.size(), size_t(500)) << "the game stopped early";
    const auto irregular = run({100, 16, 17, 7, 100, 59, 3, 31, 16});
    ASSERT_EQ(irregular.first.size(), even.first.size()) << "the game ended on another turn";
    EXPECT_EQ(irregular.second, even.second) << "the script's events differ";
    for (size_t t = 0; t < even.first.size(); ++t)
        ASSERT_EQ(irregular.first[t], even.first[t]) << "turn " << t + 1 << " differs";
}
