#include "world/GameTimer.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gametimer_test {

// Every test drives the real-time clock by hand; the frequency 0 is the millisecond counter.
class GameTimerTest : public ::testing::Test {
protected:
    void SetUp() override { m_Previous = platform::SetClockSource(&m_Source); }
    void TearDown() override { platform::SetClockSource(m_Previous); }

    platform::ManualClock m_Source;
    platform::ClockSource* m_Previous = nullptr;
};

// One operation on the clock and what it must answer: the frame time for an interpolation,
// the game time after a turn.
struct Step {
    enum Op { kInterpolate, kTurn } op;
    uint32_t now;
    uint32_t expected;
    float average; // the interval average after the step
};

TEST_F(GameTimerTest, FrameTimeRunsTowardTheNextTurnByTheAverageInterval) {
    // Start at 1000: the first estimate is one step ahead; the turn step is 0 until a turn ran.
    // The average takes the intervals since the last turn: 100; then two overdue frames, 101
    // and 130; the turns at 1250 (150) and 1350 (100) make five samples, 581 / 5 = 116.2; from
    // then on each sample replaces one mean: (581 + 160 - 116.2) / 5 = 124.96, and so on.
    const Step kSteps[] = {
        {Step::kInterpolate, 1050, 0, 0.0f},
        {Step::kTurn, 1100, 100, 100.0f}, // estimate 1200
        {Step::kInterpolate, 1100, 100, 100.0f},
        {Step::kInterpolate, 1125, 125, 100.0f},
        {Step::kInterpolate, 1199, 199, 100.0f},
        {Step::kInterpolate, 1200, 200, 100.0f},
        {Step::kInterpolate, 1201, 200, 100.5f},     // overdue: holds, and 101 is a sample
        {Step::kInterpolate, 1230, 200, 331.0f / 3}, // overdue again: 130 more
        {Step::kTurn, 1250, 200, 120.25f},           // estimate 1250 + 120
        {Step::kInterpolate, 1310, 250, 120.25f},    // 60 / 120
        {Step::kTurn, 1350, 300, 116.2f},            // estimate 1466
        {Step::kTurn, 1510, 400, 124.96f},           // estimate 1634
        {Step::kInterpolate, 1572, 450, 124.96f},    // 62 / 124
        {Step::kInterpolate, 1634, 500, 124.96f},
        {Step::kInterpolate, 1635, 500, 124.968f}, // (624.8 + 125 - 124.96) / 5
    };
    K_Clock clock;
    GameTimer timer(clock);
    timer.Start(1000, 100);
    for (const Step& step : kSteps) {
        SCOPED_TRACE(::testing::Message()
                     << (step.op == Step::kTurn ? "turn at " : "frame at ") << step.now);
        if (step.op == Step::kTurn) {
            timer.AdvanceTurn(step.now, 100);
            EXPECT_EQ(timer.GetGameTime(), step.expected);
        } else {
            EXPECT_EQ(timer.GetInterpolatedTime(step.now), step.expected);
            EXPECT_EQ(timer.GetFrameTime(), step.expected);
        }
        EXPECT_FLOAT_EQ(timer.GetIntervalAverage().GetAverage(), step.average);
    }
}

TEST_F(GameTimerTest, NextTurnDueAtTheTurnStartGivesTheWholeStep) {
    // Two turns in the same millisecond: the average interval is 0 and the estimate equals the
    // turn start, so the fraction would be 0 / 0.
    K_Clock clock;
    GameTimer timer(clock);
    timer.Start(0, 100);
    timer.AdvanceTurn(0, 100);
    EXPECT_EQ(timer.GetInterpolatedTime(0), 200u);
}

TEST_F(GameTimerTest, FrameTimeKeepsEveryMillisecondInLongGames) {
    // Past 2^24 ms (4.7 hours) of game time a float no longer holds every millisecond; the
    // frame time still lands exactly between the turn's game time and the next.
    testing_support::TempDir dir;
    const uint32_t gameTime = (1u << 24) + 1;
    std::string block;
    for (uint32_t word : {0u, 100u, 100u, gameTime, gameTime, 0u, 0u, 0u})
        for (int b = 0; b < 4; ++b) block.push_back(char(word >> (8 * b)));
    dir.WriteFile("clock.bin", block);
    K_Clock clock;
    GameTimer timer(clock);
    K_File file;
    ASSERT_EQ(file.Open(dir.Engine("clock.bin").c_str()), 1);
    ASSERT_EQ(timer.LoadState(file), 1);
    const struct {
        uint32_t now, frame;
    } kFrames[] = {{0, gameTime}, {1, gameTime + 1}, {50, gameTime + 50}, {99, gameTime + 99}};
    for (const auto& f : kFrames) EXPECT_EQ(timer.GetInterpolatedTime(f.now), f.frame) << f.now;
}

TEST_F(GameTimerTest, PauseFreezesTheClockAndResumeKeepsTheTurnTimes) {
    K_Clock clock;
    GameTimer timer(clock);
    timer.Start(0, 100);
    timer.AdvanceTurn(100, 100); // estimate 200
    EXPECT_EQ(timer.GetInterpolatedTime(150), 150u);

    timer.Pause(150);
    EXPECT_EQ(timer.IsPaused(), 1u);
    EXPECT_EQ(timer.GetInterpolatedTime(180), 150u) << "the frame time of the pause";
    timer.AdvanceTurn(200, 100);
    EXPECT_EQ(timer.GetGameTime(), 100u) << "no turn while paused";
    EXPECT_EQ(timer.GetIntervalAverage().GetAverage(), 100.0f);
    timer.Pause(190); // already paused: ignored

    timer.Resume(1150);
    EXPECT_EQ(timer.IsPaused(), 0u);
    // Turn start and estimate stayed where they were: the next turn is long overdue.
    EXPECT_EQ(timer.GetInterpolatedTime(1150), 200u);
    timer.Resume(1160); // running: ignored
    timer.AdvanceTurn(1160, 100);
    EXPECT_EQ(timer.GetGameTime(), 200u);
}

std::vector<uint32_t> Words(const std::string& bytes) {
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t w = 0;
        for (int b = 3; b >= 0; --b) w = (w << 8) | uint8_t(bytes[i + b]);
        words.push_back(w);
    }
    return words;
}

TEST_F(GameTimerTest, SavedBlockIsEightWordsAndLoadingRestartsRealTimeAtTheTurn) {
    testing_support::TempDir dir;
    K_Clock clock;
    GameTimer timer(clock);
    timer.Start(5000, 100);
    timer.AdvanceTurn(5100, 100);
    timer.GetInterpolatedTime(5150);
    timer.Pause(5160);
    timer.Resume(5190);
    timer.Pause(5200);
    {
        K_File file;
        ASSERT_EQ(file.Create(dir.Engine("clock.bin").c_str()), 1);
        ASSERT_EQ(timer.SaveState(file), 1);
    }
    const std::string saved = dir.ReadFile("clock.bin");
    ASSERT_EQ(saved.size(), size_t(GameTimer::kSavedSize));
    // turn start, estimate, step, game time, frame time, paused at, paused total, paused
    EXPECT_EQ(Words(saved), (std::vector<uint32_t>{5100, 5200, 100, 100, 150, 5200, 30, 1}));

    // A fresh process: its real-time clock reads 777777 ms when the game is loaded.
    m_Source.Advance(777777);
    K_Clock loadClock;
    loadClock.Advance();
    GameTimer loaded(loadClock);
    K_File file;
    ASSERT_EQ(file.Open(dir.Engine("clock.bin").c_str()), 1);
    ASSERT_EQ(loaded.LoadState(file), 1);
    EXPECT_EQ(loadClock.GetTime(), 5100u) << "real time goes on from the last turn";
    EXPECT_EQ(loaded.IsPaused(), 1u);
    EXPECT_EQ(loaded.GetGameTime(), 100u);
    EXPECT_EQ(loaded.GetFrameTime(), 150u);
    m_Source.Advance(40);
    loaded.Resume(uint32_t(loadClock.GetTime()));
    EXPECT_EQ(loaded.GetInterpolatedTime(uint32_t(loadClock.GetTime())), 140u);
}

TEST_F(GameTimerTest, ShortSavedBlockFailsAndChangesNothing) {
    testing_support::TempDir dir;
    dir.WriteFile("clock.bin", std::string(31, '\x7F'));
    m_Source.Advance(900);
    K_Clock clock;
    GameTimer timer(clock);
    timer.Start(50, 100);
    timer.AdvanceTurn(150, 100);
    K_File file;
    ASSERT_EQ(file.Open(dir.Engine("clock.bin").c_str()), 1);
    K_ClearLastRefusal();
    EXPECT_EQ(timer.LoadState(file), 0);
    EXPECT_NE(K_GetLastRefusal().find("clock.bin: game clock paused flag truncated (offset 28)"),
              std::string::npos)
        << K_GetLastRefusal();
    EXPECT_EQ(timer.GetGameTime(), 100u);
    EXPECT_EQ(timer.IsPaused(), 0u);
    EXPECT_EQ(timer.GetInterpolatedTime(200), 150u);
    m_Source.Advance(5);
    EXPECT_EQ(clock.GetTime(), 5u) << "the real-time clock was not reset";
}

TEST_F(GameTimerTest, WrappedCountersLoseOneTick) {
    const struct {
        uint32_t then, now, elapsed;
    } kCases[] = {{5, 10, 5},          {7, 7, 0},           {10, 5, 4294967290u},
                  {0xFFFFFFFFu, 0, 0}, {0xFFFFFFFFu, 1, 1}, {0, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : kCases)
        EXPECT_EQ(ElapsedTicks(c.then, c.now), c.elapsed) << c.then << " -> " << c.now;

    // Game time differences follow the same rule.
    K_Clock clock;
    GameTimer timer(clock);
    timer.Start(0, 100);
    for (uint32_t now : {100u, 200u, 300u}) timer.AdvanceTurn(now, 100);
    EXPECT_EQ(timer.GetTimeSince(100), 200u);
    EXPECT_EQ(timer.GetTimeSince(400), 4294967195u);

    // Real-time intervals across the millisecond counter's wrap: 0x10 - 0xFFFFFFF0 - 1 = 31.
    m_Source.SetPerformanceFrequency(0);
    K_Clock counter;
    GameTimer wrapped(counter);
    wrapped.Start(0xFFFFFFF0u, 100);
    wrapped.AdvanceTurn(0x10, 100);
    EXPECT_EQ(wrapped.GetIntervalAverage().GetAverage(), 31.0f);
    EXPECT_EQ(wrapped.GetInterpolatedTime(0x10 + 31), 200u) << "the estimate is 0x10 + 31";
    EXPECT_EQ(wrapped.GetInterpolatedTime(0x10 + 32), 200u);
}

} // namespace gametimer_test
