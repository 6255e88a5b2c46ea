// The demo level's script in the headless skirmish decides the same game however the frames
// fall: 3,000 turns played with a pass every 20 ms and with passes at irregular times (as a
// drawn game at 10 and at 60 frames a second and everything between) give the same sync value
// every turn, the script's orders and events included, and the same calls into the script on
// the same turns (turn, script, entry, code, a, b); so does the same game played by a freshly
// started program. A second script that hands control back with the rounding mode changed
// changes nothing of the game, and an order it gives in an Event call is in the sync value of
// that turn.
#include "ScriptedSkirmish.h"
#include "SkirmishFixture.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "support/RunCommand.h"

#include <cfenv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kTurns = 3000;

// Every hand-over into a script, one line each: the game turn, the script's place in the
// manager's list, the entry, the Event call's code and values.
class CallLog : public ScriptCallLog {
public:
    CallLog() { gScriptThreadPool.SetCallLog(this); }
    ~CallLog() override { gScriptThreadPool.SetCallLog(nullptr); }
    void OnScriptCall(RiziruScriptInterface* pInterface, ScriptCallEntry entry, BSEvent code,
                      uint32_t a, uint32_t b) override {
        static const char* const kEntries[] = {"setup", "event", "skip", "abort", "resume"};
        m_Lines.push_back(std::to_string(gTurns.GetGameTurn()) + " " +
                          std::to_string(gRiziruScriptManager.GetScriptIndex(pInterface)) + " " +
                          kEntries[entry] + " " + std::to_string(int(code)) + " " +
                          std::to_string(a) + " " + std::to_string(b));
    }
    std::vector<std::string> m_Lines;
};

size_t CountCalls(const std::vector<std::string>& lines, const std::string& part) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos;
    return n;
}

} // namespace

// The second program's half of the next test: plays the scripted game with a pass every 20 ms
// and writes each turn's sync value, one a line, to the file the environment names. Skipped
// when run on its own.
TEST_F(ScriptedSkirmish, DISABLED_PlaysTheScriptedGameForAFirstProgram) {
    const char* out = std::getenv("KAIDOMAR_TEST_SCRIPTED_OUT");
    if (!out) FAIL() << "only run by TheScriptedGameIsTheSameHoweverTheFramesFall";
    CallLog log;
    StartScripted();
    const std::vector<uint32_t> values = Play(kTurns, {20});
    std::ofstream file(out);
    for (uint32_t value : values) file << value << "\n";
    EndGame();
    gAIPlayerProfileManager.Reset();
    std::ofstream calls(std::string(out) + ".calls");
    for (const std::string& line : log.m_Lines) calls << line << "\n";
}

TEST_F(ScriptedSkirmish, TheScriptedGameIsTheSameHoweverTheFramesFall) {
    struct Run {
        std::vector<uint32_t> m_Values;
        uint32_t m_Events;
        std::vector<std::string> m_Calls;
    };
    auto run = [&](const std::vector<int>& steps) {
        CallLog log;
        StartScripted();
        // Read at turn 100: a game decided before turn 3,000 has no script left at its end.
        std::vector<uint32_t> values = Play(100, steps);
        const uint32_t events = Script() ? Script()->GetEventCount() : 0xFFFFFFFFu;
        const int scoutSentOn = Script() && Script()->PeekScriptGlobal(0) != 0;
        values = Play(kTurns, steps, values);
        EndGame();
        gAIPlayerProfileManager.Reset();
        EXPECT_EQ(scoutSentOn, 1) << "the script never made its scout";
        return Run{values, events, log.m_Lines};
    };
    // A game decided before turn 3,000 must be decided on the same turn in both.
    const Run even = run({20});
    ASSERT_GE(even.m_Values.size(), size_t(500)) << "the game stopped early";
    // The log holds the script's whole life: its Setup, the resume after its wait, the events
    // it registered, its Abort at the game's end.
    EXPECT_EQ(CountCalls(even.m_Calls, " setup "), 1u);
    EXPECT_GE(CountCalls(even.m_Calls, " resume "), 1u);
    EXPECT_GE(CountCalls(even.m_Calls, " event "), 2u);
    EXPECT_EQ(CountCalls(even.m_Calls, " abort "), 1u);
    const Run irregular = run({100, 16, 17, 7, 100, 59, 3, 31, 16});
    ASSERT_EQ(irregular.m_Values.size(), even.m_Values.size()) << "the game ended on another turn";
    EXPECT_EQ(irregular.m_Events, even.m_Events) << "the script's events differ";
    for (size_t t = 0; t < even.m_Values.size(); ++t)
        ASSERT_EQ(irregular.m_Values[t], even.m_Values[t]) << "turn " << t + 1 << " differs";
    EXPECT_EQ(irregular.m_Calls, even.m_Calls) << "the calls into the script differ";

    // A second program knows nothing of this one's memory (the script library loaded afresh).
    const std::string out = s_pGame->Native("scripted-sync.txt");
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    std::string output;
    const int code = testing_support::RunCommand(
        "KAIDOMAR_TEST_SCRIPTED_OUT=" + skirmish_test::Quote(out) + " " +
            testing_support::kOneTestOfItsOwn + skirmish_test::Quote(self) +
            " --gtest_also_run_disabled_tests --gtest_filter=ScriptedSkirmish.DISABLED_PlaysTheScriptedGameForAFirstProgram 2>&1",
        &output);
    ASSERT_EQ(code, 0) << output;
    std::vector<uint32_t> there;
    std::ifstream file(out);
    for (uint32_t value; file >> value;) there.push_back(value);
    ASSERT_EQ(there.size(), even.m_Values.size()) << "the other program's game ended on another turn\n" << output;
    for (size_t t = 0; t < there.size(); ++t)
        ASSERT_EQ(there[t], even.m_Values[t]) << "the other program's turn " << t + 1 << " differs";
    std::vector<std::string> calls;
    std::ifstream callFile(out + ".calls");
    for (std::string line; std::getline(callFile, line);) calls.push_back(line);
    EXPECT_EQ(calls, even.m_Calls) << "the other program's calls into the script differ";
}

// The test script beside the demo's, copied into the game folder: plays 600 turns with the
// parameters given, checking that the game's own code runs rounding to nearest; the sync values
// and the calls into the scripts.
class TestScriptSkirmish : public ScriptedSkirmish {
protected:
    std::pair<std::vector<uint32_t>, std::vector<std::string>> Run(uint32_t switches, uint32_t order) {
        const std::string copy = s_pGame->Native("Scripts") + "/Rounding Test_F.so";
        std::filesystem::copy_file(KAIDOMAR_ROUNDING_SCRIPT, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        CallLog log;
        StartScripted();
        uint32_t parameters[10] = {switches, order};
        EXPECT_NE(gRiziruScriptManager.LoadScript(K_String("Rounding Test"), parameters, 1), 0u)
            << gRiziruScriptManager.GetLastFault();
        std::vector<uint32_t> values;
        for (uint32_t turns = 50; turns <= 600; turns += 50) {
            values = Play(turns, {100, 16, 17, 7, 59, 3, 31}, values);
            EXPECT_EQ(std::fegetround(), FE_TONEAREST) << "turn " << turns;
        }
        EndGame();
        gAIPlayerProfileManager.Reset();
        std::filesystem::remove(copy);
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        EXPECT_GE(CountCalls(log.m_Lines, " 1 event "), 5u) << "the test script's countdown did not run";
        EXPECT_GE(CountCalls(log.m_Lines, " 1 resume "), 10u) << "the test script's waits did not run";
        EXPECT_EQ(values.size(), size_t(600));
        return {values, log.m_Lines};
    }
};

// The same game whether the script changes the rounding mode each time it hands control back or
// not.
TEST_F(TestScriptSkirmish, AScriptThatChangesTheRoundingModeChangesNothing) {
    const std::vector<uint32_t> plain = Run(0, 0).first;
    const std::vector<uint32_t> switched = Run(1, 0).first;
    ASSERT_EQ(switched.size(), plain.size());
    for (size_t t = 0; t < plain.size(); ++t)
        ASSERT_EQ(switched[t], plain[t]) << "turn " << t + 1 << " differs";
}

// The soldier sent off in the script's first Event call: the games agree up to that turn and
// part at the first units' sync value from it on (the units' value is taken every third turn,
// the buildings' the turn after), never later.
TEST_F(TestScriptSkirmish, AnOrderGivenInEventIsInThatTurnsSyncValue) {
    const std::vector<uint32_t> still = Run(0, 0).first;
    const auto ordered = Run(0, 1);
    uint32_t eventTurn = 0;
    for (const std::string& line : ordered.second)
        if (line.find(" 1 event ") != std::string::npos) {
            eventTurn = uint32_t(std::stoul(line));
            break;
        }
    ASSERT_GT(eventTurn, 0u);
    size_t first = 0;
    while (first < still.size() && first < ordered.first.size() && still[first] == ordered.first[first]) ++first;
    ASSERT_LT(first, still.size()) << "the order never reached a sync value";
    const uint32_t parted = uint32_t(first + 1);
    EXPECT_EQ(parted, eventTurn + (3 - eventTurn % 3) % 3) << "Event on turn " << eventTurn;
}
