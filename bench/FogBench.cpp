// The fog of war on a 256 x 256-cell terrain (257 x 257 vertices, random heights, 10 % cover)
// with 8 players of 200 sight objects each, radii 3 to 20 cells:
//   - FOW/sight circles: every object's sight circle drawn once; sight cells walked per second;
//   - FOW/rebuild eight planes: each player's objects redrawn into its planes (ms);
//   - FOW/turn update: one turn's FOW::Update with the units moving (ms), and its share of the
//     100 ms game turn;
//   - BruteForce/line of sight: every vertex of every disc tested by walking the grid line to
//     the observer; cells per second, and the ratio to the sight table's walk.
#include "world/FOW.h"
#include "world/SightCircleTable.h"
#include "world/SightObject.h"
#include "world/WorldSeams.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Vertices along a side, one more than the 256 cells. Vertices lie 2 world units apart, so the
// world is 512 wide.
constexpr int kSide = 257;
constexpr int kPlayers = 8;
constexpr int kPerPlayer = 200;

class Terrain : public TerrainSeam {
public:
    Terrain() : m_Heights(kSide * kSide), m_Cover(kSide * kSide) {
        // The seed is fixed, so each FogWorld stands on the same ground and the benchmarks can be
        // compared with one another.
        std::mt19937 rng(4242);
        std::uniform_real_distribution<float> height(0.0f, 12.0f);
        std::uniform_int_distribution<int> percent(0, 99);
        for (int k = 0; k < kSide * kSide; ++k) {
            m_Heights[size_t(k)] = height(rng);
            m_Cover[size_t(k)] = percent(rng) < 10;
        }
    }
    int32_t GetVertexColumns() override { return kSide; }
    int32_t GetVertexRows() override { return kSide; }
    float GetWorldWidth() override { return 2.0f * (kSide - 1); }
    float GetWorldHeight() override { return 2.0f * (kSide - 1); }
    float GetHeight(float x, float y) override { return m_Heights[size_t(Nearest(x, y))]; }
    // The index is row * 257 + column and is not checked: it must be below 66,049.
    float GetVertexHeight(uint32_t v) override { return m_Heights[v]; }
    int IsCoverVertex(uint32_t v) override { return m_Cover[v]; }
    static int Nearest(float x, float y) {
        // Halves and rounds to the closest vertex, with no blending between heights: x = 5.2 gives
        // int(3.1) = 3. The clamps catch x = 512 or a unit slightly over the edge, which would
        // otherwise index outside the arrays.
        int cx = int(x * 0.5f + 0.5f), cy = int(y * 0.5f + 0.5f);
        cx = cx < 0 ? 0 : (cx > kSide - 1 ? kSide - 1 : cx);
        cy = cy < 0 ? 0 : (cy > kSide - 1 ? kSide - 1 : cy);
        return cy * kSide + cx;
    }
    std::vector<float> m_Heights;
    std::vector<int> m_Cover;
};

class Observer : public SightObject {
public:
    int m_Player = 0;
    // World units moved per turn along x and y, between -1 and 1.
    float m_Vx = 0, m_Vy = 0;
};

class Units : public UnitSeam {
public:
    SightObject* GetFirstPlayerUnit(int player, int& cursor) override {
        // The cursor is a plain index into the observers, whose players lie in consecutive blocks
        // of 200: player 3 owns 600 to 799. This must agree with how FogWorld deals out m_Player.
        cursor = player * kPerPlayer;
        return GetNextPlayerUnit(player, cursor);
    }
    SightObject* GetNextPlayerUnit(int player, int& cursor) override {
        // Tested before the access, so the end of a player's block, or a player number past the
        // last, gives null.
        if (cursor >= (player + 1) * kPerPlayer || player >= kPlayers) return nullptr;
        return &(*m_pObservers)[size_t(cursor++)];
    }
    // The cast holds because the units handed out here come from the Observer vector.
    int GetUnitPlayer(SightObject* p) override { return static_cast<Observer*>(p)->m_Player; }
    int IsInactive(SightObject*) override { return 0; }
    std::vector<Observer>* m_pObservers = nullptr;
};

class Players : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return player < kPlayers; }
    // Even players form one side and odd players the other; a player also counts as allied with
    // itself.
    int AreAllied(int a, int b) override { return (a & 1) == (b & 1); }
};

struct FogWorld {
    Terrain terrain;
    Units units;
    Players players;
    PresentationSeam presentation;
    // Sized once and never resized, since Units hands out pointers into it.
    std::vector<Observer> observers = std::vector<Observer>(kPlayers * kPerPlayer);
    std::unique_ptr<SightCircleTable> table = std::make_unique<SightCircleTable>();
    std::unique_ptr<FOW> fog = std::make_unique<FOW>();

    FogWorld() {
        // The seams are global, so only one FogWorld may exist at a time. They are set before
        // Init, so the fog finds this world's terrain, units and players.
        gWorldSeams.m_pTerrain = &terrain;
        gWorldSeams.m_pUnits = &units;
        gWorldSeams.m_pPlayers = &players;
        gWorldSeams.m_pPresentation = &presentation;
        units.m_pObservers = &observers;
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> place(0.0f, 2.0f * (kSide - 1)), speed(-1.0f, 1.0f);
        std::uniform_int_distribution<int> cells(3, 20);
        for (size_t i = 0; i < observers.size(); ++i) {
            Observer& o = observers[i];
            o.InitId(uint32_t(i), kObjectKindUnit);
            o.AcquireHandle();
            // Whole division: observer 450 belongs to player 2.
            o.m_Player = int(i) / kPerPlayer;
            o.m_Position = K_Vector3(place(rng), place(rng), 0);
            // Follows the new position, because the sight position is kept separately from
            // m_Position.
            o.UpdateSightPosition();
            // The radius is given in world units, two per cell: 3 to 20 cells become 6 to 40.
            o.SetSightRadius(2.0f * float(cells(rng)));
            o.m_Vx = speed(rng);
            o.m_Vy = speed(rng);
        }
        fog->Init(table.get());
    }
    ~FogWorld() {
        // The fog is freed while the seams still point at this world; only then are they reset.
        fog->Free();
        ResetWorldSeams();
    }
    void Move() {
        const float size = 2.0f * (kSide - 1);
        for (Observer& o : observers) {
            o.m_Position.x += o.m_Vx;
            o.m_Position.y += o.m_Vy;
            // The position is not clamped, only the speed turned round: at 511.6 with speed 0.7 a
            // unit reaches 512.3 and returns on the next move. It oversteps by less than 1, which
            // Nearest absorbs.
            if (o.m_Position.x < 0 || o.m_Position.x > size) o.m_Vx = -o.m_Vx;
            if (o.m_Position.y < 0 || o.m_Position.y > size) o.m_Vy = -o.m_Vy;
            o.UpdateSightPosition();
        }
    }
    int64_t DrawAll(uint32_t* pPlane) {
        int64_t walked = 0;
        for (Observer& o : observers) walked += fog->DrawSightCircle(&o, pPlane, 0);
        return walked;
    }
    void RebuildAll() {
        // The flag on each object and the fog's own invalidation are both set again before the
        // rebuilds, so a repeated call does not rely on what the last one left.
        for (Observer& o : observers) o.m_CachedSight = 1;
        fog->InvalidateAllUnitSight();
        for (int p = 0; p < kPlayers; ++p) fog->RebuildUnitSight(p);
    }
};

// The plain test: every vertex of the disc, visible when no vertex on the grid line between it
// and the observer rises above the line of sight.
int64_t BruteForceAll(FogWorld& w, std::vector<uint8_t>& plane) {
    int64_t tested = 0;
    for (Observer& o : w.observers) {
        // The same rounding as Terrain::Nearest, but without its clamp.
        const int cx = int((o.m_SightPosition.x + 1.0f) * 0.5f);
        const int cy = int((o.m_SightPosition.y + 1.0f) * 0.5f);
        const int n = o.m_SightRadiusCells > 20 ? 20 : o.m_SightRadiusCells;
        // The eye is 2 above the ground at the observer, while a target counts as seen from 1
        // above its own vertex.
        const float eye = w.terrain.GetHeight(o.m_SightPosition.x, o.m_SightPosition.y) + 2.0f;
        for (int i = -n; i <= n; ++i)
            for (int j = -n; j <= n; ++j) {
                const int x = cx + j, y = cy + i;
                // Vertices outside the disc or the terrain are skipped before counting, so they do
                // not raise the rate. A radius of 3 tests at most 29 vertices.
                if (i * i + j * j > n * n || x < 0 || y < 0 || x >= kSide || y >= kSide) continue;
                ++tested;
                // The longer of the two distances, so the walk moves one whole vertex along that
                // axis per step: i = 2, j = 5 takes 5 steps, of which 1 to 4 are looked at.
                const int steps = std::abs(i) > std::abs(j) ? std::abs(i) : std::abs(j);
                const float target = w.terrain.m_Heights[size_t(y * kSide + x)] + 1.0f;
                const float dTarget = std::sqrt(float(i * i + j * j));
                // At the observer's own vertex the distance is 0 and 1 replaces it; no step
                // follows there, so it is seen, as are its direct neighbours.
                const float slope = (target - eye) / (dTarget > 0 ? dTarget : 1.0f);
                bool seen = true;
                for (int k = 1; k < steps && seen; ++k) {
                    const float fx = float(cx) + float(j) * float(k) / float(steps);
                    const float fy = float(cy) + float(i) * float(k) / float(steps);
                    // No bounds test is needed when the observer's vertex is on the grid: points
                    // between two grid vertices stay on it.
                    const int vx = int(fx + 0.5f), vy = int(fy + 0.5f);
                    float h = w.terrain.m_Heights[size_t(vy * kSide + vx)];
                    // Cover raises only what stands in between; the target's own cover is not
                    // added to its height.
                    if (w.terrain.m_Cover[size_t(vy * kSide + vx)]) h += 10.0f;
                    const float d = std::sqrt((fx - float(cx)) * (fx - float(cx)) +
                                              (fy - float(cy)) * (fy - float(cy)));
                    // Comparing slopes avoids working out the line's height at every step. With
                    // the eye at 8, a vertex of height 9 at distance 2 has slope 0.5 and hides a
                    // target of 10 at distance 5, whose slope is 0.4. d is at least 1 because k
                    // starts at 1.
                    if ((h - eye) / d > slope) seen = false;
                }
                if (seen) plane[size_t(y * kSide + x)] = 1;
            }
    }
    return tested;
}

void SightCircles(benchmark::State& state) {
    FogWorld w;
    std::vector<uint32_t> plane(size_t(w.fog->m_PlaneWords));
    int64_t walked = 0;
    // The world and the plane are made before the loop, so only the drawing is timed.
    for (auto _ : state) walked += w.DrawAll(plane.data());
    state.counters["cells/s"] = benchmark::Counter(double(walked), benchmark::Counter::kIsRate);
}

void RebuildPlanes(benchmark::State& state) {
    FogWorld w;
    for (auto _ : state) w.RebuildAll();
}

void TurnUpdate(benchmark::State& state) {
    FogWorld w;
    for (auto _ : state) {
        // Moving the 1,600 units is part of the measured time, and their places carry over to the
        // next iteration.
        w.Move();
        w.fog->Update();
    }
}

void BruteForce(benchmark::State& state) {
    FogWorld w;
    std::vector<uint8_t> plane(size_t(kSide * kSide));
    int64_t tested = 0;
    for (auto _ : state) tested += BruteForceAll(w, plane);
    state.counters["cells/s"] = benchmark::Counter(double(tested), benchmark::Counter::kIsRate);
}

// Returns the mean time of one call, with no warm-up; times must be above 0.
template <class F> double Seconds(F f, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) f();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / times;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("FOW/sight circles", SightCircles)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FOW/rebuild eight planes", RebuildPlanes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FOW/turn update", TurnUpdate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BruteForce/line of sight", BruteForce)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Built after the registered benchmarks have ended, since their worlds use the same global
    // seams and reset them when destroyed.
    FogWorld w;
    std::vector<uint32_t> plane(size_t(w.fog->m_PlaneWords));
    std::vector<uint8_t> brutePlane(size_t(kSide * kSide));
    int64_t walked = 0, tested = 0;
    // Assigned, not added up: walked keeps the cells of one pass, which fits the mean time of one
    // pass. Both sight tests run before anything moves, so they see the same positions.
    const double tableSeconds = Seconds([&] { walked = w.DrawAll(plane.data()); }, 5);
    const double bruteSeconds = Seconds([&] { tested = BruteForceAll(w, brutePlane); }, 2);
    const double update = Seconds([&] { w.Move(); w.fog->Update(); }, 20);
    const double rebuild = Seconds([&] { w.RebuildAll(); }, 5);
    const double tableRate = double(walked) / tableSeconds;
    const double bruteRate = double(tested) / bruteSeconds;
    std::printf("sight table %.0f cells/s, brute force %.0f cells/s, table / brute %.2f\n",
                tableRate, bruteRate, tableRate / bruteRate);
    // The milliseconds double as the percentage because the turn is 100 ms long: 0.004 s prints as
    // 4.00 ms and 4.0 %.
    std::printf("rebuild of eight planes %.2f ms; turn update %.2f ms = %.1f %% of the 100 ms turn\n",
                rebuild * 1000.0, update * 1000.0, update * 1000.0);
    benchmark::Shutdown();
    return 0;
}
