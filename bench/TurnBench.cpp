// Game commands and the game-turn driver, headless. Commands written through the command
// buffer's writers (a full buffer sends its turn first) against a plain append of the same bytes
// into a buffer of the same size; a turn's command area split and run through the splitter
// against the same executors called on records split beforehand; and the driver's own cost per
// game turn (pump, net turn, game turn with no units and every update empty) as a share of the
// 100 ms game turn (the aim: under 0.1 %). The executors of the first pair only count, so the
// splitter's figures are its own cost, not the units'. The second pair runs the game's own
// executors on 2,000 units: net turns of 90-unit selections, moves and smart orders (attack an
// enemy) taken through GameSession::ReceiveTurn, beside the same records split beforehand and
// handed to the executors one at a time.
#include "BenchUnitWorld.h"

#include "k_standard/K_Time.h"
#include "session/GameSession.h"
#include "net/NetCommandExecute.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "units/PlayerSelections.h"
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

// Players 0 and 1 play; each is allied with itself only.
class TwoPlayers : public CommandPlayerSeam {
public:
    int PlayerExists(int player) override { return player == 0 || player == 1; }
    int AreAllied(int a, int b) override { return a == b; }
    int IsActive(int player) override { return PlayerExists(player); }
};

// Hands out the canned packets of slot 0 in turn, one net turn each, round and round.
class CannedTurns : public TurnExchangeSeam {
public:
    int GetNetTurn() override { return m_NetTurn; }
    int TakeTurn(int) override {
        ++m_NetTurn;
        return 1;
    }
    int IsPlayerInTurn(int slot) override { return slot == 0; }
    int GetTurnData(int slot, const uint8_t** ppPacket, uint32_t* pLength) override {
        if (slot != 0 || m_Packets.empty()) return 0;
        const std::vector<uint8_t>& packet = m_Packets[size_t(m_NetTurn - 1) % m_Packets.size()];
        *ppPacket = packet.data();
        *pLength = uint32_t(packet.size());
        return 1;
    }
    int IsPlayerInSession(int slot) override { return slot == 0; }
    int PlayerExists(int slot) override { return slot == 0; }

    std::vector<std::vector<uint8_t>> m_Packets;
    int m_NetTurn = 1;
};

class CommandArea {
public:
    CommandArea& U16(uint32_t v) {
        m_Bytes.push_back(uint8_t(v));
        m_Bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    CommandArea& F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U16(bits & 0xFFFF).U16(bits >> 16);
    }
    std::vector<uint8_t> m_Bytes;
};

// The units of a player in creation order (the world alternates players 0 and 1).
std::vector<uint16_t> PlayerUnits(int player) {
    std::vector<uint16_t> handles;
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->m_Player == player) handles.push_back(p->m_Data->GetHandle());
    return handles;
}

// Player 0's command areas, each within one buffer: for each group of 90 of its units a new
// selection (clear, then 57 + 33 selects over two net turns), a move, and a smart order on one
// of player 1's units.
std::vector<std::vector<uint8_t>> CommandAreas(uint32_t* pCommands) {
    const std::vector<uint16_t> own = PlayerUnits(0), enemies = PlayerUnits(1);
    std::vector<std::vector<uint8_t>> areas;
    *pCommands = 0;
    for (size_t group = 0; group + 90 <= own.size() && group / 90 < enemies.size(); group += 90) {
        CommandArea first, second;
        first.U16(2);
        for (size_t i = 0; i < 57; ++i) first.U16(0).U16(own[group + i]);
        for (size_t i = 57; i < 90; ++i) second.U16(0).U16(own[group + i]);
        const float x = 40.0f + float(group % 400), y = 300.0f - float(group % 250);
        second.U16(37).U16(0).F32(x).F32(y);
        second.U16(38).U16(0).F32(x).F32(y).U16(enemies[group / 90]);
        areas.push_back(first.m_Bytes);
        areas.push_back(second.m_Bytes);
        *pCommands += 1 + 90 + 2;
    }
    return areas;
}

// The 2,000 units, the replicated selections and the game's executors, made once.
struct ExecutorWorld {
    PlayerSelections m_Selections;
    TwoPlayers m_Players;
    NetCommands m_Commands;
    int m_Ready = 0;

    ExecutorWorld() {
        if (!bench_unit_world::SetUpWorld()) return;
        NetCommandServices services;
        services.m_pSelections = &m_Selections;
        services.m_pPlayers = &m_Players;
        InstallNetCommandExecutors(m_Commands, services);
        m_Ready = 1;
    }
    void NewGame() {
        m_Selections.Reset();
        bench_unit_world::NewGame(0);
    }
};

ExecutorWorld& GetExecutorWorld() {
    static ExecutorWorld world;
    return world;
}

void BM_ReceiveTurnOn2000Units(benchmark::State& state) {
    ExecutorWorld& world = GetExecutorWorld();
    if (!world.m_Ready) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    world.NewGame();
    uint32_t commandsPerRound = 0;
    const std::vector<std::vector<uint8_t>> areas = CommandAreas(&commandsPerRound);
    CannedTurns exchange;
    for (const std::vector<uint8_t>& area : areas) {
        TurnPacketHeader h{};
        h.m_InGame = 1;
        h.m_AreaLength = uint32_t(area.size());
        std::vector<uint8_t> packet(kTurnPacketMaxSize);
        packet.resize(WriteTurnPacket(packet.data(), h, area.data()));
        exchange.m_Packets.push_back(packet);
    }
    K_Clock realTime;
    GameTimer gameTimer(realTime);
    SyncChecksumRing ring;
    Turns turns(realTime, gameTimer, ring);
    GameSession session(world.m_Commands, ring, turns);
    session.SetExchange(&exchange);
    session.SetInGame(1);
    session.SetSessionRunning(1);
    for (auto _ : state)
        for (size_t i = 0; i < areas.size(); ++i)
            if (!session.ReceiveTurn()) {
                state.SkipWithError("a net turn was not taken");
                return;
            }
    session.SetExchange(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * commandsPerRound);
    state.SetLabel(std::to_string(areas.size()) + " net turns of 90-unit selections, moves, smart orders");
}
BENCHMARK(BM_ReceiveTurnOn2000Units)->Unit(benchmark::kMillisecond);

void BM_PreSplitOn2000Units(benchmark::State& state) {
    ExecutorWorld& world = GetExecutorWorld();
    if (!world.m_Ready) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    world.NewGame();
    uint32_t commandsPerRound = 0;
    const std::vector<std::vector<uint8_t>> areas = CommandAreas(&commandsPerRound);
    // Each record alone: the splitter finds one record and hands it on, so what is left of it is
    // the executor's call and the record's own checks.
    struct Record {
        const uint8_t* m_pRecord;
        uint32_t m_Size;
    };
    std::vector<Record> records;
    for (const std::vector<uint8_t>& area : areas)
        for (uint32_t at = 0; at < area.size();) {
            const uint32_t size = GetNetCommandSize(uint32_t(area[at] | area[at + 1] << 8) & kNetCommandIdMask);
            records.push_back({area.data() + at, size});
            at += size;
        }
    world.m_Commands.SetSender(0);
    for (auto _ : state)
        for (const Record& r : records)
            if (!world.m_Commands.ExecuteCommandArea(r.m_pRecord, r.m_Size, "bench", 0)) {
                state.SkipWithError("a record was refused");
                return;
            }
    world.m_Commands.SetSender(-1);
    state.SetItemsProcessed(int64_t(state.iterations()) * commandsPerRound);
    state.SetLabel("the same records, split beforehand, one at a time");
}
BENCHMARK(BM_PreSplitOn2000Units)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
