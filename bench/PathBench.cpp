// Path planning on a generated 256 x 256-cell map with obstacles: Path::Create (with its
// reachability check) over 1,000 seeded start/goal pairs, against a plain 8-connected grid A*
// (octile estimate, binary heap, no corner cutting) on the same cells and pairs in the same run.
// Reports paths per second and sectors expanded per second for the engine, paths and nodes per
// second for the grid search, the ratio of paths per second, and unreachable pairs apart, with
// the exact counts beside the times. The map and pairs are the golden line's (path tests).
#include "../tests/world/PathGeneratedMap.h"
#include "world/Path.h"
#include "world/PathFinder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using path_generated::GeneratedMap;
using path_generated::PlanPair;

// The grid search: g costs and closed marks stamped by search number, so nothing is cleared
// between searches; a binary heap of (f, cell) with stale entries skipped when popped.
class GridAStar {
public:
    // Members are initialised in declaration order, so m_Passable has to stay declared before the
    // three arrays that take their length from it. The obstacle data is copied into bytes here, so
    // a search reads no part of the map.
    explicit GridAStar(const GeneratedMap& map)
        : m_Side(map.m_Side), m_Passable(map.m_Side * map.m_Side), m_G(m_Passable.size()),
          m_Stamp(m_Passable.size(), 0), m_Closed(m_Passable.size(), 0) {
        for (size_t i = 0; i < m_Passable.size(); ++i) m_Passable[i] = map.m_Passable[i] ? 1 : 0;
        // This is room for one entry per cell. A cell reopened at a lower cost is pushed again, so
        // the vector may still grow past it.
        m_Heap.reserve(m_Passable.size());
    }

    // 1 when the goal was reached; nodes counts the cells expanded.
    int Search(uint32_t start, uint32_t goal, uint64_t& nodes) {
        // Raising the number makes every earlier stamp stale. The first search runs as number 1,
        // so the zero-filled arrays match nothing at the start.
        ++m_Search;
        m_Heap.clear();
        const int32_t gx = int32_t(goal % m_Side), gy = int32_t(goal / m_Side);
        // The start is opened without a passability test. When start and goal are the same cell,
        // it is popped at once and the search returns 1 with one node counted.
        Open(start, 0.0f, gx, gy);
        while (!m_Heap.empty()) {
            const Entry top = Pop();
            const uint32_t c = top.cell;
            // When a cell was reopened at a lower cost, its cheaper entry pops first and closes
            // it. The dearer one left in the heap stops here, before it can be counted as a node.
            if (m_Closed[c] == m_Search) continue;
            m_Closed[c] = m_Search;
            ++nodes;
            // The goal is tested when popped, not when first pushed, because a cheaper way to it
            // may still turn up while it waits in the heap. The goal itself counts as an expanded
            // node.
            if (c == goal) return 1;
            const int32_t x = int32_t(c % m_Side), y = int32_t(c / m_Side);
            const float g = m_G[c];
            for (int k = 0; k < 8; ++k) {
                const int32_t nx = x + kDx[k], ny = y + kDy[k];
                if (nx < 0 || ny < 0 || nx >= int32_t(m_Side) || ny >= int32_t(m_Side)) continue;
                const uint32_t n = uint32_t(nx) + uint32_t(ny) * m_Side;
                if (!m_Passable[n] || m_Closed[n] == m_Search) continue;
                // A diagonal step needs both cells beside it free: going from (5,5) to (6,6)
                // requires (6,5) and (5,6). Both lie inside the map because x, y, nx and ny have
                // all been range-checked by now.
                if (k >= 4 && (!m_Passable[uint32_t(nx) + uint32_t(y) * m_Side] ||
                               !m_Passable[uint32_t(x) + uint32_t(ny) * m_Side]))
                    continue;
                const float ng = g + (k >= 4 ? 1.41421356f : 1.0f);
                // m_G still holds costs of earlier searches, so it means something only where the
                // stamp matches. An equal cost doesn't reopen the cell, which keeps needless
                // duplicates out of the heap.
                if (m_Stamp[n] == m_Search && m_G[n] <= ng) continue;
                Open(n, ng, gx, gy);
            }
        }
        return 0;
    }

private:
    struct Entry {
        float f;
        uint32_t cell;
    };
    // The four straight steps must come first and the four diagonals last: Search takes k >= 4 to
    // mean a diagonal, both for the corner test and for the step cost.
    static constexpr int32_t kDx[8] = {1, -1, 0, 0, 1, 1, -1, -1};
    static constexpr int32_t kDy[8] = {0, 0, 1, -1, 1, -1, 1, -1};

    // Records the cost and stamp, then pushes the cell and sifts it up until its parent's f is no
    // larger. Callers must have checked that the new cost is an improvement, as it overwrites the
    // old one unconditionally.
    void Open(uint32_t cell, float g, int32_t gx, int32_t gy) {
        m_G[cell] = g;
        m_Stamp[cell] = m_Search;
        const int32_t dx = std::abs(int32_t(cell % m_Side) - gx);
        const int32_t dy = std::abs(int32_t(cell / m_Side) - gy);
        // The shorter axis is covered by diagonals and the rest by straight steps. For dx = 3 and
        // dy = 5 this gives 5 + 0.414 * 3 = 6.24, the same as three diagonals and two straight
        // steps.
        const float h = float(dx > dy ? dx : dy) + 0.41421356f * float(dx > dy ? dy : dx);
        m_Heap.push_back({g + h, cell});
        size_t i = m_Heap.size() - 1;
        while (i > 0) {
            const size_t parent = (i - 1) / 2;
            if (m_Heap[parent].f <= m_Heap[i].f) break;
            std::swap(m_Heap[parent], m_Heap[i]);
            i = parent;
        }
    }
    // The heap must not be empty; Search checks that before each call. The last entry moves to the
    // root and sinks below its smaller child. With a single entry, n becomes 0 and the loop ends
    // on its first turn.
    Entry Pop() {
        const Entry top = m_Heap.front();
        m_Heap.front() = m_Heap.back();
        m_Heap.pop_back();
        size_t i = 0;
        const size_t n = m_Heap.size();
        for (;;) {
            const size_t l = 2 * i + 1, r = l + 1;
            size_t least = i;
            if (l < n && m_Heap[l].f < m_Heap[least].f) least = l;
            if (r < n && m_Heap[r].f < m_Heap[least].f) least = r;
            if (least == i) break;
            std::swap(m_Heap[least], m_Heap[i]);
            i = least;
        }
        return top;
    }

    uint32_t m_Side;
    std::vector<uint8_t> m_Passable;
    std::vector<float> m_G;
    std::vector<uint32_t> m_Stamp;
    std::vector<uint32_t> m_Closed;
    std::vector<Entry> m_Heap;
    uint32_t m_Search = 0;
};

// Owns the map, the pairs and both searchers. The finder is given pointers into map, so the map
// must stay in place for as long as the finder is used.
struct Scene {
    GeneratedMap map;
    std::vector<PlanPair> pairs;
    SectorPathFinder* pFinder = nullptr;
    GridAStar* pGrid = nullptr;

    Scene() {
        char name[] = "/tmp/pathbench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        // Only the unique name is needed, since Generate takes a path and not a descriptor.
        close(fd);
        const bool built = map.Generate(path_generated::kBenchSeed, path_generated::kBenchSide,
                                        path_generated::kBenchObstacles,
                                        path_generated::kBenchMaxObstacle, 0, name);
        // Removed before the result is checked, so a failed build leaves no temporary file behind.
        std::remove(name);
        if (!built) std::abort();
        pairs = path_generated::RandomPairs(map, path_generated::kBenchPairs,
                                            path_generated::kBenchSeed);
        // The world is two units wide per cell, so 256 cells give a side of 512.
        const float side = 2.0f * float(path_generated::kBenchSide);
        if (!InitPathPool(side, side)) std::abort();
        pFinder = new SectorPathFinder(&map.m_Map, &map.m_Grid, side, side);
        pGrid = new GridAStar(map);
    }
    ~Scene() {
        // Teardown runs in reverse order of setup: the finder goes before the path pool, and the
        // map, being a member, is destroyed only after this body.
        delete pGrid;
        delete pFinder;
        ShutdownPathPool();
    }
};

Scene& TheScene() {
    // Built on the first call and then shared. The benchmark functions call this before their
    // timed loops, so map generation isn't measured.
    static Scene s_Scene;
    return s_Scene;
}

// One pass of the engine over the pairs whose reachability matches `reachable` (-1: all).
struct EngineCounts {
    uint64_t paths = 0, failed = 0, expanded = 0;
};
EngineCounts EnginePass(Scene& s, const std::vector<int>& reachable, int which) {
    EngineCounts counts;
    for (size_t i = 0; i < s.pairs.size(); ++i) {
        // With which at -1 the first test fails and reachable isn't indexed, so callers may pass
        // an empty vector. Otherwise it needs one entry per pair, in the same order.
        if (which >= 0 && reachable[i] != which) continue;
        // The finder's counter is reset before each pair and read straight after Create, so
        // sectors expanded for refused pairs are included in the sum.
        s.pFinder->ResetSectorsExpanded();
        Path* pPath = Path::Create(s.pairs[i].start, s.pairs[i].goal, s.pFinder, 0);
        counts.expanded += s.pFinder->GetSectorsExpanded();
        if (pPath) {
            ++counts.paths;
            // Each path is released before the next is created, so a pass holds one at a time and
            // its time includes the release.
            Path::Release(pPath);
        } else {
            ++counts.failed;
        }
    }
    return counts;
}

struct GridCounts {
    uint64_t paths = 0, failed = 0, nodes = 0;
};
GridCounts GridPass(Scene& s, const std::vector<int>& reachable, int which) {
    GridCounts counts;
    for (size_t i = 0; i < s.pairs.size(); ++i) {
        if (which >= 0 && reachable[i] != which) continue;
        // counts.nodes is passed by reference and Search only adds to it, so it sums over the
        // whole pass.
        if (s.pGrid->Search(s.pairs[i].startCell, s.pairs[i].goalCell, counts.nodes))
            ++counts.paths;
        else
            ++counts.failed;
    }
    return counts;
}

// The grid search decides which group a pair belongs to. The engine may still refuse a pair called
// reachable here, and that shows up as refused in the reachable group.
std::vector<int> Reachability(Scene& s) {
    std::vector<int> reachable;
    for (const PlanPair& p : s.pairs) {
        uint64_t nodes = 0;
        reachable.push_back(s.pGrid->Search(p.startCell, p.goalCell, nodes));
    }
    return reachable;
}

void EngineAll(benchmark::State& state) {
    Scene& s = TheScene();
    const std::vector<int> all;
    for (auto _ : state) benchmark::DoNotOptimize(EnginePass(s, all, -1).paths);
}

void GridAll(benchmark::State& state) {
    Scene& s = TheScene();
    const std::vector<int> all;
    for (auto _ : state) benchmark::DoNotOptimize(GridPass(s, all, -1).paths);
}

// Returns the mean time of one pass. The callers' lambdas overwrite their counts each round, so
// counts and seconds both describe a single pass.
template <class Pass> double Seconds(Pass pass, int rounds) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) pass();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / rounds;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Path::Create/1000 pairs", EngineAll)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GridAStar/1000 pairs", GridAll)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    Scene& s = TheScene();
    const std::vector<int> reachable = Reachability(s);
    EngineCounts engine[2];
    GridCounts grid[2];
    double engineSeconds[2], gridSeconds[2];
    // Index 1 holds the reachable pairs and 0 the others, matching the values Search returns. Both
    // searchers are timed on one group before moving to the next.
    for (int which = 1; which >= 0; --which) {
        engineSeconds[which] = Seconds([&] { engine[which] = EnginePass(s, reachable, which); }, 5);
        gridSeconds[which] = Seconds([&] { grid[which] = GridPass(s, reachable, which); }, 5);
    }
    std::printf("map %u x %u cells, %u sectors, %zu pairs: %llu reachable, %llu not\n",
                s.map.m_Side, s.map.m_Side, s.map.m_Map.GetSectorCount(), s.pairs.size(),
                (unsigned long long)(grid[1].paths + grid[1].failed),
                (unsigned long long)(grid[0].paths + grid[0].failed));
    const char* names[2] = {"unreachable", "reachable"};
    for (int which = 1; which >= 0; --which) {
        // Refused pairs count towards the rate, otherwise the unreachable group would have none:
        // 100 pairs refused in 0.02 s make 5000 pairs/s.
        const double ePaths =
            double(engine[which].paths + engine[which].failed) / engineSeconds[which];
        const double gPaths = double(grid[which].paths + grid[which].failed) / gridSeconds[which];
        std::printf("%s pairs:\n", names[which]);
        std::printf("  Path::Create  %llu paths, %llu refused, %llu sectors expanded in %.3f ms: "
                    "%.0f pairs/s, %.0f sectors/s\n",
                    (unsigned long long)engine[which].paths,
                    (unsigned long long)engine[which].failed,
                    (unsigned long long)engine[which].expanded, engineSeconds[which] * 1000.0,
                    ePaths, double(engine[which].expanded) / engineSeconds[which]);
        std::printf("  grid A*       %llu paths, %llu refused, %llu nodes expanded in %.3f ms: "
                    "%.0f pairs/s, %.0f nodes/s\n",
                    (unsigned long long)grid[which].paths, (unsigned long long)grid[which].failed,
                    (unsigned long long)grid[which].nodes, gridSeconds[which] * 1000.0, gPaths,
                    double(grid[which].nodes) / gridSeconds[which]);
        // Above 1 the engine handles more pairs per second than the grid search.
        std::printf("  pairs per second, Path::Create / grid A*: %.2f\n", ePaths / gPaths);
    }
    benchmark::Shutdown();
    return 0;
}
