// Game commands and the game-turn driver, headless. Commands written through the command
// buffer's writers (a full buffer sends its turn first) against a plain append of the same bytes
// into a buffer of the same size; a turn's command area split and run through the splitter
// against the same executors called on records split beforehand; and the driver's own cost per
// game turn (pump, net turn, game turn with no units and every update empty) as a share of the
// 100 ms game turn (the aim: under 0.1 %). The executors here only count, so the splitter's
// figures are its own cost, not the units'.
#include "k_standard/K_Time.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "world/GameTimer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kCommandsPerIteration = 1000;

// A session whose every net turn is complete once sent; a full command buffer's early send
// empties it.
class BenchSession : public GameSessionSeam {
public:
    int IsStarted() override { return 1; }
    int IsInGame() override { return 1; }
    int ReceiveTurn() override {
        if (m_Sent < m_NetTurn) return 0;
        ++m_NetTurn;
        return 1;
    }
    int SendTurn() override {
        if (m_pCommands) m_pCommands->Clear();
        ++m_Sent;
        return 1;
    }
    int GetNetTurn() override { return m_NetTurn; }
    int GetSentNetTurn() override { return m_Sent; }

    NetCommands* m_pCommands = nullptr;
    int m_NetTurn = 0;
    int m_Sent = -1;
};

// Milliseconds that the benchmark moves by hand, so that the turn arithmetic sees them as such.
class ManualClock : public platform::ClockSource {
public:
    uint32_t ReadMilliseconds() override { return m_Now; }
    uint64_t ReadPerformanceFrequency() override { return 1000; }
    uint64_t ReadPerformanceCounter() override { return m_Now; }
    uint64_t ReadWallTime() override { return platform::kFileTimeUnixEpoch; }
    uint32_t m_Now = 1000;
};

class RunningFrame : public TurnFrameSeam {
public:
    int GetApplicationState() override { return 1; }
    uint32_t GetSetupSpeed() override { return 5; }
};

// The bytes the writers produce for one select and one move, taken from the buffer itself.
std::vector<uint8_t> RecordPair() {
    BenchSession session;
    NetCommands commands;
    session.m_pCommands = &commands;
    commands.SetSession(&session);
    commands.WriteSelectUnit(0x1234);
    commands.WriteMoveCommand(4, 100.5f, 200.25f);
    uint32_t used = 0;
    const uint8_t* p = commands.GetContents(&used);
    return std::vector<uint8_t>(p, p + used);
}

void BM_CommandWriters(benchmark::State& state) {
    BenchSession session;
    NetCommands commands;
    session.m_pCommands = &commands;
    commands.SetSession(&session);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCommandsPerIteration / 2; ++i) {
            commands.WriteSelectUnit(uint16_t(0x1000 + i));
            commands.WriteMoveCommand(4, float(i), 200.25f);
        }
        benchmark::DoNotOptimize(commands.GetUsed());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandsPerIteration);
}
BENCHMARK(BM_CommandWriters);

void BM_PlainAppend(benchmark::State& state) {
    const std::vector<uint8_t> pair = RecordPair();
    const uint32_t selectSize = 4, moveSize = uint32_t(pair.size()) - selectSize;
    uint8_t buffer[kCommandBufferSize];
    uint32_t used = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCommandsPerIteration / 2; ++i) {
            if (used + selectSize > sizeof buffer) used = 0;
            std::memcpy(buffer + used, pair.data(), selectSize);
            used += selectSize;
            if (used + moveSize > sizeof buffer) used = 0;
            std::memcpy(buffer + used, pair.data() + selectSize, moveSize);
            used += moveSize;
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandsPerIteration);
}
BENCHMARK(BM_PlainAppend);

uint32_t gExecuted = 0;
int CountRecord(const uint8_t* pRecord, int sender) {
    gExecuted += pRecord[0] + uint32_t(sender);
    return 1;
}

// One full turn's area: select and move pairs up to the buffer's limit.
std::vector<uint8_t> FullArea(std::vector<uint32_t>* pOffsets) {
    const std::vector<uint8_t> pair = RecordPair();
    std::vector<uint8_t> area;
    while (area.size() + pair.size() <= kCommandBufferSize) {
        pOffsets->push_back(uint32_t(area.size()));
        pOffsets->push_back(uint32_t(area.size()) + 4);
        area.insert(area.end(), pair.begin(), pair.end());
    }
    return area;
}

void BM_SplitterRun(benchmark::State& state) {
    NetCommands commands;
    commands.SetExecutor(0, CountRecord);
    commands.SetExecutor(37, CountRecord);
    commands.SetSender(0);
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> area = FullArea(&offsets);
    for (auto _ : state) {
        if (!commands.ExecuteCommandArea(area.data(), uint32_t(area.size()), "bench", 0)) {
            state.SkipWithError("the splitter refused the area");
            return;
        }
    }
    benchmark::DoNotOptimize(gExecuted);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(offsets.size()));
}
BENCHMARK(BM_SplitterRun);

void BM_PreSplitRun(benchmark::State& state) {
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> area = FullArea(&offsets);
    for (auto _ : state) {
        for (uint32_t at : offsets) CountRecord(area.data() + at, 0);
        benchmark::DoNotOptimize(gExecuted);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(offsets.size()));
}
BENCHMARK(BM_PreSplitRun);

// The driver's own work per game turn: the frames' pumps, the net turn's dispatch, the game
// turns it credits (single-player speed 5) with their 24 empty updates and stored sync values.
void BM_DriverGameTurn(benchmark::State& state) {
    ManualClock clock;
    platform::SetClockSource(&clock);
    K_Clock realTime;
    GameTimer gameTimer(realTime);
    SyncChecksumRing ring;
    Turns turns(realTime, gameTimer, ring);
    BenchSession session;
    RunningFrame frame;
    TurnUpdateSeam updates;
    turns.SetSession(&session);
    turns.SetFrame(&frame);
    turns.SetUpdates(&updates);
    turns.SetSpeedTables(1);
    turns.StartGame();
    uint64_t gameTurns = 0;
    // Up to the first game turn (the first net turns send the lead and credit nothing).
    for (int frame = 0; frame < 100 && turns.GetGameTurn() == 0; ++frame) {
        clock.m_Now += 10;
        turns.PumpNetTurn(clock.m_Now);
        while (turns.IsGameTurnDue(clock.m_Now)) turns.RunGameTurn(clock.m_Now);
    }
    // An iteration is one net turn's 100 ms in frames of 10 ms.
    for (auto _ : state) {
        for (int frame = 0; frame < 10; ++frame) {
            clock.m_Now += 10;
            const uint32_t now = clock.m_Now;
            turns.PumpNetTurn(now);
            while (turns.IsGameTurnDue(now)) {
                turns.RunGameTurn(now);
                ++gameTurns;
            }
        }
    }
    platform::SetClockSource(nullptr);
    if (gameTurns == 0) {
        state.SkipWithError("no game turn ran");
        return;
    }
    state.counters["game_turns"] = double(gameTurns);
    state.counters["us_per_game_turn"] = benchmark::Counter(
        double(gameTurns), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_DriverGameTurn)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
