// The unit step of a game turn, headless: UnitManager::UpdateAll for 2,000 idle units and for
// 2,000 units walking by root motion (each move changes the ground height under the unit and
// updates the grid tree and the sweep index), and the sync pass over them. There is no
// independent implementation of the unit step to compare against; the summary reports unit
// updates per second and the milliseconds of one turn as a share of the 100 ms game turn (the
// aim: walking within a tenth of it).
#include "BenchUnitWorld.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

using namespace bench_unit_world;

void KeepOnTheMap() {
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
        Unit* u = p->m_Data;
        const K_Vector3& at = u->m_Position;
        if (at.x < 10.0f || at.y < 10.0f || at.x > kMapSize - 10.0f || at.y > kMapSize - 10.0f)
            u->FacePosition(kMapSize / 2, kMapSize / 2, 0);
    }
}

void Turn() {
    gNow += GameTimer::kTurnStep;
    gGameTimer.AdvanceTurn(gNow, GameTimer::kTurnStep);
    gUnitManager.UpdateAll(gGameTimer.GetGameTime());
}

void BM_UpdateAll(benchmark::State& state) {
    const int walking = int(state.range(0));
    NewGame(walking);
    for (auto _ : state) {
        Turn();
        if (walking) {
            state.PauseTiming();
            KeepOnTheMap();
            state.ResumeTiming();
        }
    }
    state.counters["unit_updates_per_s"] =
        benchmark::Counter(double(state.iterations()) * kUnitPoolSize, benchmark::Counter::kIsRate);
    state.SetLabel(walking ? "2000 walking" : "2000 idle");
}

void BM_SyncPass(benchmark::State& state) {
    NewGame(1);
    for (int t = 0; t < 5; ++t) Turn();
    uint32_t value = 0;
    for (auto _ : state) value ^= gUnitManager.ComputeSyncValue(0);
    benchmark::DoNotOptimize(value);
    state.SetLabel("2000 units, images and orders");
}

BENCHMARK(BM_UpdateAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncPass)->Unit(benchmark::kMillisecond);

double CpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

// Milliseconds of processor time per turn, over a number of turns.
double MeasureTurn(int walking, int turns) {
    NewGame(walking);
    double spent = 0.0;
    for (int t = 0; t < turns; ++t) {
        const double start = CpuMs();
        Turn();
        spent += CpuMs() - start;
        if (walking) KeepOnTheMap();
    }
    return spent / turns;
}

} // namespace

int main(int argc, char** argv) {
    if (!SetUpWorld()) {
        std::fprintf(stderr, "UnitBench: the world could not be set up\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double idle = MeasureTurn(0, 200);
    const double walking = MeasureTurn(1, 200);
    NewGame(1);
    const double start = CpuMs();
    for (int i = 0; i < 50; ++i) gUnitManager.ComputeSyncValue(0);
    const double sync = (CpuMs() - start) / 50;
    std::printf("\nUnit step of one 100 ms game turn (processor time, 2,000 units):\n");
    std::printf("  idle     %7.3f ms  %5.2f %% of the turn  %10.0f unit updates/s\n", idle, idle,
                2000.0 * 1000.0 / idle);
    std::printf("  walking  %7.3f ms  %5.2f %% of the turn  %10.0f unit updates/s  (aim: 10 %%)\n",
                walking, walking, 2000.0 * 1000.0 / walking);
    std::printf("  sync pass %6.3f ms  %5.2f %% of the turn\n", sync, sync);
    benchmark::Shutdown();
    gUnitManager.Shutdown();
    return 0;
}
