// Sweep-index queries for a crowd of moving objects, as in a busy game turn: every object moves
// and is updated, then each makes one nearest search (excluding itself) and one 16 x 16 rectangle
// query around itself. The brute-force twin quantises the same boxes once per turn and answers
// the same queries by scanning them all. Before anything is timed, every answer of one turn is
// checked against the scan: the nearest key's distance equals the least distance and each
// rectangle reports exactly the overlapping keys.
//
// The mover count is the parameter (--movers=500,2000,8000 by default). Two layouts: a fixed
// 512 x 512 map, and constant density (the map grows with the count: 512 x 512 holds 2,000).
// The summary alternates the two sides in rounds and reports processor time per query and the
// ratio brute / index (how many times faster the index is).
#include "world/SweepIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kFixedMapSize = 512.0f;
constexpr int kDensityMovers = 2000; // per 512 x 512 at constant density
constexpr float kRectHalf = 8.0f;

float MapSizeFor(int movers, int constantDensity) {
    return constantDensity ? kFixedMapSize * std::sqrt(float(movers) / float(kDensityMovers))
                           : kFixedMapSize;
}

struct Mover {
    struct {
        float x, y;
    } m_Position, m_BaseHalfExtents, m_Velocity;
    int32_t m_SweepSlot = kNoSweepSlot;
};

struct World {
    float mapSize;
    std::vector<Mover> movers;
    World(int count, float size) : mapSize(size), movers(size_t(count)) {
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> place(0.0f, size), half(0.5f, 2.0f),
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
            if (m.m_Position.x < 0 || m.m_Position.x > mapSize) m.m_Velocity.x = -m.m_Velocity.x;
            if (m.m_Position.y < 0 || m.m_Position.y > mapSize) m.m_Velocity.y = -m.m_Velocity.y;
        }
    }
    SweepRect RectAround(const Mover& m) const {
        return SweepRect{m.m_Position.x - kRectHalf, m.m_Position.y - kRectHalf,
                         m.m_Position.x + kRectHalf, m.m_Position.y + kRectHalf};
    }
};

struct Query {
    uint32_t self;
    uint32_t hits;
    std::vector<uint32_t>* pKeys; // the check's record, null while timed
};

int NotSelf(uint32_t key, void* pUser) {
    return key != static_cast<Query*>(pUser)->self;
}
int Count(uint32_t key, void* pUser) {
    Query* q = static_cast<Query*>(pUser);
    ++q->hits;
    if (q->pKeys) q->pKeys->push_back(key);
    return 0;
}

struct IndexedWorld : World {
    SweepIndex index;
    IndexedWorld(int count, float size) : World(count, size) {
        index.Init(size, size, 5.0f, uint32_t(count), uint32_t(count));
        for (uint32_t k = 0; k < uint32_t(count); ++k) index.Insert(&movers[k], k);
    }
    void Move() {
        Step();
        for (Mover& m : movers) index.Update(&m);
    }
    uint32_t Turn() {
        Move();
        uint32_t sum = 0;
        for (uint32_t k = 0; k < movers.size(); ++k) {
            const Mover& m = movers[k];
            Query q{k, 0, nullptr};
            sum += index.FindNearest(NotSelf, &q, m.m_Position.x, m.m_Position.y, nullptr);
            index.QueryRect(Count, &q, RectAround(m));
            sum += q.hits;
        }
        return sum;
    }
};

// The indexes' metric: edges clamped to the map and quantised to 16 bits, per-axis gaps to the
// nearest edge (0 inside), squared sums.
struct BruteWorld : World {
    float half, inverse;
    std::vector<int32_t> x0, x1, y0, y1;
    BruteWorld(int count, float size)
        : World(count, size), x0(size_t(count)), x1(size_t(count)), y0(size_t(count)),
          y1(size_t(count)) {
        const float quantum = size / 65535.0f;
        half = quantum / 2.0f;
        inverse = 1.0f / quantum;
    }
    int32_t Q(float v) const {
        v = std::clamp(v, 0.0f, mapSize);
        return int32_t((v + half) * inverse);
    }
    void Move() {
        Step();
        for (size_t j = 0; j < movers.size(); ++j) {
            const Mover& o = movers[j];
            x0[j] = Q(o.m_Position.x - o.m_BaseHalfExtents.x);
            x1[j] = Q(o.m_Position.x + o.m_BaseHalfExtents.x);
            y0[j] = Q(o.m_Position.y - o.m_BaseHalfExtents.y);
            y1[j] = Q(o.m_Position.y + o.m_BaseHalfExtents.y);
        }
    }
    // The least squared distance to another box (-1 none) and the count of boxes that overlap
    // the rectangle around mover k; the keys of both when asked.
    int64_t Scan(uint32_t k, uint32_t& hits, std::vector<uint32_t>* pNearest,
                 std::vector<uint32_t>* pHits) const {
        const Mover& m = movers[k];
        const int32_t qx = Q(m.m_Position.x), qy = Q(m.m_Position.y);
        const SweepRect r = RectAround(m);
        const int32_t rx0 = Q(r.x0), rx1 = Q(r.x1), ry0 = Q(r.y0), ry1 = Q(r.y1);
        int64_t best = -1;
        hits = 0;
        for (uint32_t j = 0; j < movers.size(); ++j) {
            const int64_t gx = qx < x0[j] ? x0[j] - qx : qx > x1[j] ? qx - x1[j] : 0;
            const int64_t gy = qy < y0[j] ? y0[j] - qy : qy > y1[j] ? qy - y1[j] : 0;
            const int64_t d = gx * gx + gy * gy;
            if (j != k && (best < 0 || d <= best)) {
                if (pNearest && d != best) pNearest->clear();
                if (pNearest) pNearest->push_back(j);
                best = d;
            }
            const int overlaps = x0[j] <= rx1 && x1[j] >= rx0 && y0[j] <= ry1 && y1[j] >= ry0;
            hits += uint32_t(overlaps);
            if (overlaps && pHits) pHits->push_back(j);
        }
        return best;
    }
    uint32_t Turn() {
        Move();
        uint32_t sum = 0;
        for (uint32_t k = 0; k < movers.size(); ++k) {
            uint32_t hits = 0;
            sum += uint32_t(Scan(k, hits, nullptr, nullptr)) + hits;
        }
        return sum;
    }
};

// Moves both worlds a few turns, then compares every answer of one turn. 1 when all agree.
int CheckAnswers(int count, float size) {
    IndexedWorld indexed(count, size);
    BruteWorld brute(count, size);
    for (int turn = 0; turn < 3; ++turn) {
        indexed.Move();
        brute.Move();
    }
    std::vector<uint32_t> nearest, bruteHits, hits;
    for (uint32_t k = 0; k < uint32_t(count); ++k) {
        nearest.clear();
        bruteHits.clear();
        hits.clear();
        uint32_t hitCount = 0;
        brute.Scan(k, hitCount, &nearest, &bruteHits);
        const Mover& m = indexed.movers[k];
        Query q{k, 0, &hits};
        const uint32_t key =
            indexed.index.FindNearest(NotSelf, &q, m.m_Position.x, m.m_Position.y, nullptr);
        indexed.index.QueryRect(Count, &q, indexed.RectAround(m));
        std::sort(hits.begin(), hits.end());
        if (std::find(nearest.begin(), nearest.end(), key) == nearest.end()) {
            std::printf("FAIL: %d movers, mover %u: nearest key %u is not among the %zu nearest\n",
                        count, k, key, nearest.size());
            return 0;
        }
        if (hits != bruteHits) {
            std::printf("FAIL: %d movers, mover %u: rectangle reports %zu keys, scan finds %zu\n",
                        count, k, hits.size(), bruteHits.size());
            return 0;
        }
    }
    return 1;
}

double CpuSeconds() {
    return double(std::clock()) / double(CLOCKS_PER_SEC);
}

// Processor seconds per query over `turns` turns.
template <class W> double BestSecondsPerQuery(W& world, int turns) {
    const double start = CpuSeconds();
    uint32_t sum = 0;
    for (int i = 0; i < turns; ++i) sum += world.Turn();
    benchmark::DoNotOptimize(sum);
    return (CpuSeconds() - start) / (double(turns) * 2.0 * double(world.movers.size()));
}

void Summary(int count, int constantDensity) {
    const float size = MapSizeFor(count, constantDensity);
    const char* layout = constantDensity ? "constant density" : "fixed map";
    if (!CheckAnswers(count, size)) {
        std::exit(1);
    }
    IndexedWorld indexed(count, size);
    BruteWorld brute(count, size);
    indexed.Turn();
    brute.Turn();
    // Alternate the two sides so that a change in the machine's load hits both; keep each
    // side's best round.
    const int indexTurns = std::max(4, 80000 / count);
    const int bruteTurns = std::max(1, 4000000 / (count * count / 10 + 1));
    double bestIndex = 1e9, bestBrute = 1e9;
    for (int round = 0; round < 5; ++round) {
        bestIndex = std::min(bestIndex, BestSecondsPerQuery(indexed, indexTurns));
        bestBrute = std::min(bestBrute, BestSecondsPerQuery(brute, bruteTurns));
    }
    std::printf("%5d movers, %-16s map %6.1f: index %8.1f ns/query, brute force %9.1f ns/query, "
                "brute / index %6.2f\n",
                count, layout, double(size), bestIndex * 1e9, bestBrute * 1e9,
                bestBrute / bestIndex);
}

template <class W> void RunTurns(benchmark::State& state) {
    const int count = int(state.range(0));
    W world(count, MapSizeFor(count, int(state.range(1))));
    for (auto _ : state) benchmark::DoNotOptimize(world.Turn());
    state.counters["queries/s"] =
        benchmark::Counter(double(state.iterations()) * 2 * count, benchmark::Counter::kIsRate);
}

std::vector<int> ParseMovers(int& argc, char** argv) {
    std::vector<int> counts;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--movers=", 9) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        for (const char* p = argv[i] + 9; *p;) {
            char* end = nullptr;
            const long value = std::strtol(p, &end, 10);
            if (end == p || value < 2 || value > 16000) {
                std::fprintf(stderr, "--movers takes counts from 2 to 16000: %s\n", argv[i]);
                std::exit(2);
            }
            counts.push_back(int(value));
            p = *end == ',' ? end + 1 : end;
        }
    }
    argc = kept;
    if (counts.empty()) counts = {500, 2000, 8000};
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<int> counts = ParseMovers(argc, argv);
    for (int count : counts)
        for (int constantDensity : {0, 1}) {
            benchmark::RegisterBenchmark("SweepIndex", RunTurns<IndexedWorld>)
                ->Args({count, constantDensity})
                ->ArgNames({"movers", "constantDensity"})
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BruteForce", RunTurns<BruteWorld>)
                ->Args({count, constantDensity})
                ->ArgNames({"movers", "constantDensity"})
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (int count : counts)
        for (int constantDensity : {0, 1}) Summary(count, constantDensity);
    benchmark::Shutdown();
    return 0;
}
