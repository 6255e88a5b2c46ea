// The scripts' costs per game turn. Tool scripts: one turn of the model events of 500 fighting
// units (a blow, a footstep sound, a child model and a speech record each) through
// ToolScript::Execute against the same handlers called directly with their argument words.
// Script workers: 100 hand-overs (50 resumes of a parked script, 50 Event calls) through the
// worker pool beside the same functions called directly. The summary reports the tool scripts'
// ratio to the direct calls (aim: under 2), the cost of one hand-over, and each turn's work as a
// share of the 100 ms game turn (aim: under 1 %).
#include "database/Data_Interface.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"
#include "script/ScriptEvent.h"
#include "script/ScriptThreadPool.h"
#include "script/ToolScript.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kUnits = 500;
constexpr int kHandOvers = 50; // of each kind

volatile uint32_t gSink = 0;

// A handler that reads its words as a game handler does and folds them into the sink.
int ReadWords(uint32_t id, const uint8_t* args, uint32_t length, WorldObject*) {
    uint32_t word = 0, sum = id;
    ToolScript::BeginArgs(args, length);
    while (ToolScript::ReadArg(word)) sum = sum * 31u + word;
    gSink = gSink + sum;
    return 1;
}

struct Record {
    std::vector<uint8_t> bytes;
};
std::vector<Record> gRecords;

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

int SetUpTable() {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kaidomar_scriptbench.dat";
    std::vector<Data_ScriptCommands> rows(54);
    for (int32_t i = 0; i < 54; ++i) {
        rows[size_t(i)] = Data_ScriptCommands{};
        rows[size_t(i)].m_Id = i;
        rows[size_t(i)].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
    }
    DatWriter writer;
    writer.AddRows("Data_ScriptCommands", rows);
    if (!writer.WriteFile(file.string())) return 0;
    K_String path;
    path.SetNarrow(file.string().c_str());
    const int ok = ToolScript::Open(path);
    std::filesystem::remove(file);
    if (!ok) return 0;
    for (uint32_t id : {0u, 40u, 13u, 42u}) ToolScript::SetHandler(id, ReadWords);
    for (int u = 0; u < kUnits; ++u) {
        gRecords.push_back({Bytes({0, 0x3F800000u, uint32_t(u & 3)})}); // a blow: factor 1, bone
        gRecords.push_back({Bytes({40, 607})});                        // a footstep sound
        gRecords.push_back({Bytes({13, 2})});                          // a child model shown
        gRecords.push_back({Bytes({42, 17})});                         // a speech kind
    }
    return 1;
}

uint32_t Id(const Record& r) {
    uint32_t id;
    std::memcpy(&id, r.bytes.data(), 4);
    return id;
}

void ExecuteTurn() {
    for (const Record& r : gRecords) ToolScript::Execute(r.bytes.data(), uint32_t(r.bytes.size()), nullptr);
}

void DirectTurn() {
    for (const Record& r : gRecords)
        ReadWords(Id(r), r.bytes.data() + 4, uint32_t(r.bytes.size() - 4), nullptr);
}

// The worker pool with a host under which every wait has ended.
class ResumeHost : public ScriptPoolHost {
public:
    int TestWait(ScriptEvent*, int) override { return 1; }
    void FreeEvent(ScriptEvent* pRecord) override { delete pRecord; }
};
ResumeHost gHost;
int gStop = 0;

void ParkForever(RiziruScriptInterface*) {
    while (!gStop) {
        gSink = gSink + 1;
        auto* record = new ScriptEvent;
        if (!gScriptThreadPool.WaitForEvent(record)) delete record;
    }
}

void OnEvent(RiziruScriptInterface*, BSEvent, uint32_t a, uint32_t) { gSink = gSink + a; }

RiziruScriptInterface* const kScript = reinterpret_cast<RiziruScriptInterface*>(uintptr_t(0x100));

void HandOverTurn() {
    for (int i = 0; i < kHandOvers; ++i) gScriptThreadPool.ResumeWaitingScripts();
    for (int i = 0; i < kHandOvers; ++i) gScriptThreadPool.CallEvent(OnEvent, kScript, BSEvent(0), uint32_t(i), 0);
}

void DirectCallTurn() {
    for (int i = 0; i < kHandOvers; ++i) gSink = gSink + 1;
    for (int i = 0; i < kHandOvers; ++i) OnEvent(kScript, BSEvent(0), uint32_t(i), 0);
}

void BM_ToolScriptExecute(benchmark::State& state) {
    for (auto _ : state) ExecuteTurn();
    state.SetLabel("one turn: 4 records of 500 units");
}
void BM_ToolScriptDirect(benchmark::State& state) {
    for (auto _ : state) DirectTurn();
    state.SetLabel("the same handlers called directly");
}
void BM_ScriptHandOvers(benchmark::State& state) {
    for (auto _ : state) HandOverTurn();
    state.SetLabel("50 resumes and 50 Event calls");
}
void BM_ScriptDirectCalls(benchmark::State& state) {
    for (auto _ : state) DirectCallTurn();
    state.SetLabel("the same calls without a worker");
}

BENCHMARK(BM_ToolScriptExecute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToolScriptDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptHandOvers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptDirectCalls)->Unit(benchmark::kMicrosecond);

double CpuMs() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

template <typename F> double PerTurnMs(F turn, int turns) {
    const double start = CpuMs();
    for (int t = 0; t < turns; ++t) turn();
    return (CpuMs() - start) / turns;
}

} // namespace

int main(int argc, char** argv) {
    if (!SetUpTable()) {
        std::fprintf(stderr, "ScriptBench: the command table could not be set up\n");
        return 1;
    }
    gScriptThreadPool.Init();
    gScriptThreadPool.SetHost(&gHost);
    gScriptThreadPool.CallScript(ParkForever, kScript);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const int turns = 2000;
    const double execute = PerTurnMs(ExecuteTurn, turns), direct = PerTurnMs(DirectTurn, turns);
    const double handOvers = PerTurnMs(HandOverTurn, turns), calls = PerTurnMs(DirectCallTurn, turns);
    std::printf("\nScripts in one 100 ms game turn (processor time):\n");
    std::printf("  tool scripts, 500 units  %8.4f ms  %6.3f %% of the turn  ratio to direct %5.2f  (aims: under 1 %%, under 2)\n",
                execute, execute, direct > 0.0 ? execute / direct : 0.0);
    std::printf("  100 hand-overs           %8.4f ms  %6.3f %% of the turn  %6.2f us each, plain calls %.4f ms  (aim: under 1 %%)\n",
                handOvers, handOvers, handOvers * 1000.0 / (2 * kHandOvers), calls);
    benchmark::Shutdown();
    gStop = 1;
    gScriptThreadPool.ResumeWaitingScripts();
    gScriptThreadPool.Shutdown();
    gScriptThreadPool.SetHost(nullptr);
    ToolScript::Release();
    return 0;
}
