// Loading levels and asking the terrain: LevelMap::Load against reading the same file into
// memory, on a small level and on a full-size one (256 x 256 cells, four pathing categories with
// sector maps, thousands of placements), the terrain build (planes, normals, patches) on its own,
// and GetHeight, GetHeightAndNormal and IsWaterAt over a million random points against reading
// the nearest vertex's height from a plain array. Reports ms per load and the ratio to the read,
// and queries per second (the goal: 10 million GetHeight per second on one core).
#include "formats/LevelWriter.h"
#include "formats/SectorMapWriter.h"
#include "k_standard/K_String.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One generated level on disk. The same path is kept in two spellings: native for the standard
// streams and the final removal, engine with backslashes for LevelMap::Load. The byte count sizes
// the read buffer and the throughput figure.
struct BenchFile {
    std::string native;
    K_String engine;
    uint64_t bytes = 0;
};

BenchFile Save(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::random_device random;
    // The random number in the name keeps two runs at once from overwriting each other's files.
    const fs::path path = fs::temp_directory_path() /
                          ("kaidomar-levelbench-" + std::to_string(random()) + "-" + name);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything opens it again.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    BenchFile file;
    file.native = path.string();
    std::string engine = file.native;
    for (char& c : engine)
        if (c == '/') c = '\\';
    file.engine.SetNarrow(engine.c_str());
    file.bytes = bytes.size();
    return file;
}

// Square sectors of `size` cells over the whole map, each joined to its right and upper
// neighbour.
std::vector<uint8_t> GridSectors(uint32_t cells, uint32_t size) {
    SectorMapSource src;
    src.width = src.height = cells;
    // Rounded up so a partial sector covers the remainder: 40 cells in sectors of 16 give 3 a
    // side, the last only 8 cells wide.
    const uint32_t perSide = (cells + size - 1) / size;
    std::vector<uint16_t> grid(size_t(cells) * cells);
    // Sector ids run row by row, matching the loop below: with 3 a side, cell (20, 5) lies in
    // sector 1 and cell (20, 35) in sector 7.
    for (uint32_t y = 0; y < cells; ++y)
        for (uint32_t x = 0; x < cells; ++x)
            grid[y * cells + x] = uint16_t((y / size) * perSide + x / size);
    src.rows = SectorRowsFromCells(cells, cells, grid);
    for (uint32_t i = 0; i < perSide * perSide; ++i) {
        SectorMapSource::Sector s;
        s.id = i;
        s.area = 0;
        s.firstColumn = (i % perSide) * size;
        s.endColumn = std::min(cells, s.firstColumn + size);
        s.firstRow = (i / perSide) * size;
        s.endRow = std::min(cells, s.firstRow + size);
        // The subtractions are unsigned: below the first row or sector 0 they wrap to huge values,
        // which the range test rejects. The other two tests stop joins across a row's end: with 3
        // a side, sectors 2 and 3 are consecutive but not adjacent.
        for (uint32_t n : {i + 1, i + perSide, i - 1, i - perSide}) {
            if (n >= perSide * perSide || (n == i + 1 && n % perSide == 0) ||
                (n + 1 == i && i % perSide == 0))
                continue;
            SectorMapSource::Portal p;
            p.neighbour = n;
            s.portals.push_back(p);
        }
        src.sectors.push_back(s);
    }
    SectorMapSource::Area area;
    src.areas = {area};
    return WriteSectorMapBlock(src);
}

LevelSource MakeLevel(uint32_t cells, uint32_t placements, uint32_t categories) {
    // A fixed seed, so runs of one build measure the same level. Vertices and placements draw from
    // this one sequence, so an added draw changes everything after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    LevelSource s;
    s.name = u"Bench";
    TerrainSource& t = s.terrain;
    // A grid of cells needs one more vertex than cells on each axis: 257 x 257 for the full level.
    t.verticesX = t.verticesY = cells + 1;
    t.hasWaterLevels = true;
    t.waterLevels = {{1, 2.0f}};
    t.tileNames = {u"grass00.tga", u"rock00.tga"};
    for (uint32_t y = 0; y <= cells; ++y)
        for (uint32_t x = 0; x <= cells; ++x) {
            TerrainVertexSource v;
            // Waves of up to 6 either way plus noise below 1, so the ground crosses the water
            // level of 2 many times.
            v.height =
                6.0f * std::sin(float(x) * 0.11f) * std::cos(float(y) * 0.07f) + unit(random);
            v.color = 0x808080 + (x & 0x3F);
            // A checkerboard of 2 x 2 vertex blocks: vertices 0 and 1 of a row take one tile, 2
            // and 3 the other.
            v.tileNameIndex = int32_t((x / 2 + y / 2) & 1);
            // Ground below region 1's level of 2.0 joins that region; a height of 1.2 gets flag 1,
            // one of 1.7 gets flag 2.
            if (v.height < 2.0f) {
                v.waterRegion = 1;
                v.flags |= v.height < 1.5f ? 1u : 2u;
            }
            t.vertices.push_back(v);
        }
    s.units.present = s.staticObjects.present = true;
    s.units.records.resize(placements / 3);
    // The remainder, not a second division, so the two groups always add up to the requested
    // total: 60 becomes 20 and 40.
    s.staticObjects.records.resize(placements - placements / 3);
    for (auto& r : s.units.records)
        r.m_Position = K_Vector3(unit(random) * 2 * cells, unit(random) * 2 * cells, 0);
    for (auto& r : s.staticObjects.records)
        r.m_Position = K_Vector3(unit(random) * 2 * cells, unit(random) * 2 * cells, 0);
    s.hasPathing = true;
    // One name per category, so the categories argument may be at most 4.
    const char16_t* names[] = {u"PATHING_CATEGORY_AI", u"PATHING_CATEGORY_BUILDING_PLACEMENT",
                               u"PATHING_CATEGORY_FLOATER", u"PATHING_CATEGORY_WALKER"};
    const std::vector<uint8_t> sectors = GridSectors(cells, 16);
    for (uint32_t i = 0; i < categories; ++i) {
        PathingEntrySource e;
        e.name = names[i];
        e.hasSectorMap = true;
        e.sectorMapBlock = sectors;
        e.hasGrid = true;
        e.gridWidth = e.gridHeight = cells;
        e.gridCells.assign(size_t(cells) * cells, true);
        s.pathing.push_back(e);
    }
    s.startPositions.present = true;
    s.startPositions.records.resize(4);
    return s;
}

// Both are filled at the start of main, before the benchmarks are registered, because registration
// copies its arguments.
BenchFile g_Small;
BenchFile g_Full;

// The map is local, so each timed load also pays for building and destroying a LevelMap.
bool Load(const BenchFile& file) {
    LevelMap map;
    return map.Load(file.engine) == 1;
}

// The baseline allocates a fresh buffer each time, and that cost counts. A short read sets the
// stream's fail state and returns false.
bool Read(const BenchFile& file) {
    std::ifstream in(file.native, std::ios::binary);
    std::vector<char> bytes(file.bytes);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
    return bool(in);
}

// Both steps report the file's size as bytes processed, so load and read can be compared as
// throughput.
void Run(benchmark::State& state, const BenchFile& file, bool (*step)(const BenchFile&)) {
    for (auto _ : state)
        if (!step(file)) state.SkipWithError("failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
}

// The first call is untimed and warms the caches; the mean covers only the rounds after it.
template <typename Step> double MillisecondsPer(int rounds, Step step) {
    step();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) step();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

} // namespace

int main(int argc, char** argv) {
    g_Small = Save(BuildLevelFile(MakeLevel(40, 60, 3)), "small.rnw");
    g_Full = Save(BuildLevelFile(MakeLevel(256, 6000, 4)), "full.rnw");
    benchmark::RegisterBenchmark("LevelLoad/small", Run, g_Small, Load)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadIntoMemory/small", Run, g_Small, Read)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LevelLoad/full", Run, g_Full, Load)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadIntoMemory/full", Run, g_Full, Read)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Timed again outside the benchmark library, so the load / read ratio is printed whatever
    // benchmark filter was given.
    for (const auto& entry :
         {std::pair<const char*, const BenchFile*>{"small", &g_Small}, {"full", &g_Full}}) {
        const char* name = entry.first;
        const BenchFile* file = entry.second;
        const double load = MillisecondsPer(10, [&] { return Load(*file); });
        const double read = MillisecondsPer(10, [&] { return Read(*file); });
        std::printf("%s (%llu bytes): load %.3f ms, read %.3f ms, load / read %.1f\n", name,
                    static_cast<unsigned long long>(file->bytes), load, read, load / read);
    }

    LevelMap map;
    if (!map.Load(g_Full.engine)) return 1;
    // The terrain belongs to the map, which therefore has to stay alive through all the queries
    // below.
    Terrain& terrain = *map.GetTerrain();
    std::printf("terrain build (planes, normals, patches) of the full level: %.3f ms\n",
                MillisecondsPer(10, [&] { terrain.RebuildAllPatches(1, 1); }));

    const int count = 1000000;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(0.0f, float(terrain.GetWorldWidth()));
    // Points are drawn beforehand so that random number generation stays out of the timed loops.
    // One range serves both axes because the level is square.
    std::vector<float> xs(count), ys(count);
    for (int i = 0; i < count; ++i) xs[size_t(i)] = across(random), ys[size_t(i)] = across(random);
    std::vector<float> heights(size_t(terrain.GetVerticesX()) * terrain.GetVerticesY());
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = terrain.GetVertices()[i].m_Height;
    const uint32_t stride = terrain.GetVerticesX();
    // Writing each sum to a volatile keeps the compiler from dropping the queries as unused.
    volatile float sink = 0.0f;
    auto perSecond = [&](const char* what, auto query) {
        const double ms = MillisecondsPer(3, [&] {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i) sum += query(xs[size_t(i)], ys[size_t(i)]);
            sink = sink + sum;
        });
        // Queries per millisecond over 1000 are millions per second: a million queries in 50 ms
        // print as 20.
        std::printf("%-34s %8.1f million per second\n", what, count / ms / 1000.0);
        return ms;
    };
    const double nearest = perSecond("nearest vertex from an array", [&](float x, float y) {
        // Halving turns world units into vertex steps, and adding 0.5 before truncating rounds to
        // the nearest: 5.2 gives 3.1, so vertex 3 at 6.0. The far edge, 512, gives 256, still the
        // last vertex.
        return heights[uint32_t(y * 0.5f + 0.5f) * stride + uint32_t(x * 0.5f + 0.5f)];
    });
    const double height =
        perSecond("Terrain::GetHeight", [&](float x, float y) { return terrain.GetHeight(x, y); });
    perSecond("Terrain::GetHeightAndNormal", [&](float x, float y) {
        K_Vector3 normal;
        // Adding normal.z makes the result depend on the normal, so its computation cannot be
        // optimized away.
        return terrain.GetHeightAndNormal(x, y, &normal) + normal.z;
    });
    perSecond("Terrain::IsWaterAt",
              [&](float x, float y) { return float(terrain.IsWaterAt(x, y, 0)); });
    // Both values are times for the same points, so a larger ratio means a slower GetHeight.
    std::printf("GetHeight / nearest-vertex read: %.1f\n", height / nearest);

    std::error_code ignored;
    fs::remove(g_Small.native, ignored);
    fs::remove(g_Full.native, ignored);
    benchmark::Shutdown();
    return 0;
}
