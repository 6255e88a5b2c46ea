// Sweep-index queries for 2,000 moving objects, as in a busy game turn: every object moves and is
// updated, then each makes one nearest search (excluding itself) and one 16 x 16 rectangle query
// around itself. The brute-force twin does the same motion and the same queries by scanning all
// boxes. Reports queries per second for each, then the ratio.
#include "world/SweepIndex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kObjects = 2000;
constexpr float kMapSize = 512.0f;

struct Mover {
    struct {
        float x, y;
    } m_Position, m_BaseHalfExtents, m_Velocity;
    int32_t m_SweepSlot = 0xFFFF;
};

struct World {
    std::vector<Mover> movers;
    World() : movers(kObjects) {
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> place(0.0f, kMapSize), half(0.5f, 2.0f),
            speed(-1.0f, 1.0f);
        for (Mover& m : movers) {
            m.m_Position = {place(rng), place(rng)};
            m.m_BaseHalfExtents = {half(rng), half(rng)};
            m.m_Velocity = {speed(rng), speed(rng)};
        }
    }
    void Step() {
        for (Mover& m : movers) {
            m.m_Position.x += m.m_Velocity.x;
            m.m_Position.y += m.m_Velocity.y;
            if (m.m_Position.x < 0 || m.m_Position.x > kMapSize) m.m_Velocity.x = -m.m_Velocity.x;
            if (m.m_Position.y < 0 || m.m_Position.y > kMapSize) m.m_Velocity.y = -m.m_Velocity.y;
        }
    }
};

struct Query {
    uint32_t self;
    uint32_t hits;
};

int NotSelf(uint32_t key, void* pUser) {
    return key != static_cast<Query*>(pUser)->self;
}
int Count(uint32_t, void* pUser) {
    ++static_cast<Query*>(pUser)->hits;
    return 0;
}

struct IndexedWorld : World {
    SweepIndex index;
    IndexedWorld() {
        index.Init(kMapSize, kMapSize, 5.0f, kObjects, kObjects);
        for (uint32_t k = 0; k < kObjects; ++k) index.Insert(&movers[k], k);
    }
    uint32_t Turn() {
        Step();
        for (Mover& m : movers) index.Update(&m);
        uint32_t sum = 0;
        for (uint32_t k = 0; k < kObjects; ++k) {
            const Mover& m = movers[k];
            Query q{k, 0};
            sum += index.FindNearest(NotSelf, &q, m.m_Position.x, m.m_Position.y, nullptr);
            index.QueryRect(Count, &q,
                            SweepRect{m.m_Position.x - 8, m.m_Position.y - 8, m.m_Position.x + 8,
                                      m.m_Position.y + 8});
            sum += q.hits;
        }
        return sum;
    }
};

struct BruteWorld : World {
    uint32_t Turn() {
        Step();
        uint32_t sum = 0;
        for (uint32_t k = 0; k < kObjects; ++k) {
            const float x = movers[k].m_Position.x, y = movers[k].m_Position.y;
            float best = 3.4e38f;
            uint32_t bestKey = 0xFFFF, hits = 0;
            for (uint32_t j = 0; j < kObjects; ++j) {
                const Mover& o = movers[j];
                const float x0 = o.m_Position.x - o.m_BaseHalfExtents.x;
                const float x1 = o.m_Position.x + o.m_BaseHalfExtents.x;
                const float y0 = o.m_Position.y - o.m_BaseHalfExtents.y;
                const float y1 = o.m_Position.y + o.m_BaseHalfExtents.y;
                const float gx = x < x0 ? x0 - x : x > x1 ? x - x1 : 0.0f;
                const float gy = y < y0 ? y0 - y : y > y1 ? y - y1 : 0.0f;
                const float d = gx * gx + gy * gy;
                if (j != k && d < best) {
                    best = d;
                    bestKey = j;
                }
                hits += x0 <= x + 8 && x1 >= x - 8 && y0 <= y + 8 && y1 >= y - 8;
            }
            sum += bestKey + hits;
        }
        return sum;
    }
};

template <class W> void RunTurns(benchmark::State& state) {
    W world;
    for (auto _ : state) benchmark::DoNotOptimize(world.Turn());
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kObjects);
    state.counters["queries/s"] =
        benchmark::Counter(double(state.iterations()) * 2 * kObjects, benchmark::Counter::kIsRate);
}

template <class W> double QueriesPerSecond() {
    W world;
    world.Turn();
    const int turns = 20;
    const auto start = std::chrono::steady_clock::now();
    uint32_t sum = 0;
    for (int i = 0; i < turns; ++i) sum += world.Turn();
    benchmark::DoNotOptimize(sum);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return turns * 2.0 * kObjects / spent.count();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("SweepIndex/2000 movers", RunTurns<IndexedWorld>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BruteForce/2000 movers", RunTurns<BruteWorld>)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double indexed = QueriesPerSecond<IndexedWorld>();
    const double brute = QueriesPerSecond<BruteWorld>();
    std::printf("2000 movers: sweep index %.0f queries/s, brute force %.0f queries/s, "
                "sweep / brute %.2f\n",
                indexed, brute, indexed / brute);
    benchmark::Shutdown();
    return 0;
}
