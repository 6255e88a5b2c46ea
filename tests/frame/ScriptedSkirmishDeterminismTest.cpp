// The demo level's script in the headless skirmish decides the same game however the frames
// fall: 3,000 turns played with a pass every 20 ms and with passes at irregular times (as a
// drawn game at 10 and at 60 frames a second and everything between) give the same sync value
// every turn, the script's orders and events included, and so does the same game played by a
// freshly started program.
#include "ScriptedSkirmish.h"
#include "SkirmishFixture.h"
#include "support/RunCommand.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kTurns = 3000;

} // namespace

// The second program's half of the next test: plays the scripted game with a pass every 20 ms
// and writes each turn's sync value, one a line, to the file the environment names. Skipped
// when run on its own.
TEST_F(ScriptedSkirmish, PlaysTheScriptedGameForAFirstProgram) {
    const char* out = std::getenv("KAIDOMAR_TEST_SCRIPTED_OUT");
    if (!out) GTEST_SKIP() << "run by TheScriptedGameIsTheSameHoweverTheFramesFall";
    StartScripted();
    const std::vector<uint32_t> values = Play(kTurns, {20});
    std::ofstream file(out);
    for (uint32_t value : values) file << value << "\n";
    EndGame();
    gAIPlayerProfileManager.Reset();
}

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

    // A second program knows nothing of this one's memory (the script library loaded afresh).
    const std::string out = s_pGame->Native("scripted-sync.txt");
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    std::string output;
    const int code = testing_support::RunCommand("KAIDOMAR_TEST_SCRIPTED_OUT=" + skirmish_test::Quote(out) + " " +
                                    skirmish_test::Quote(self) +
                                    " --gtest_filter=ScriptedSkirmish.PlaysTheScriptedGameForAFirstProgram 2>&1",
                                &output);
    ASSERT_EQ(code, 0) << output;
    std::vector<uint32_t> there;
    std::ifstream file(out);
    for (uint32_t value; file >> value;) there.push_back(value);
    ASSERT_EQ(there.size(), even.first.size()) << "the other program's game ended on another turn\n" << output;
    for (size_t t = 0; t < there.size(); ++t)
        ASSERT_EQ(there[t], even.first[t]) << "the other program's turn " << t + 1 << " differs";
}
