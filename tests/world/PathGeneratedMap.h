#pragma once
// Seeded random pathing maps for the path tests and the path benchmark: a passability grid with
// rectangular obstacles, its sector map derived by the level builder's generator and loaded by
// the engine's loader, and some sectors made roadblocks (each its own area, the other areas
// re-derived around them) that a test may close.
#include "formats/SectorMapDerive.h"
#include "formats/SectorMapWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "world/BitGrid.h"
#include "k_standard/K_Vector.h"
#include "world/SectorMap.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace path_generated {

class GeneratedMap {
public:
    // side x side cells; obstacles rectangles of 1..maxObstacle cells a side; roadblocks sectors
    // given keys 1..roadblocks. scratch: a native file path the map block is written to.
    bool Generate(uint32_t seed, uint32_t side, uint32_t obstacles, uint32_t maxObstacle,
                  uint32_t roadblocks, const std::string& scratch) {
        K_Random random;
        random.Seed(seed);
        m_Side = side;
        m_Passable.assign(side * side, true);
        for (uint32_t i = 0; i < obstacles; ++i) {
            const uint32_t w = 1 + random.NextBelow(maxObstacle),
                           h = 1 + random.NextBelow(maxObstacle);
            const uint32_t x0 = random.NextBelow(side), y0 = random.NextBelow(side);
            for (uint32_t y = y0; y < y0 + h && y < side; ++y)
                for (uint32_t x = x0; x < x0 + w && x < side; ++x) m_Passable[x + y * side] = false;
        }
        SectorMapSource src;
        if (!DeriveSectorMap(side, side, m_Passable, src)) return false;
        const uint32_t sectors = uint32_t(src.sectors.size());
        m_Roadblock.assign(sectors, 0);
        for (uint32_t k = 1; k <= roadblocks && sectors; ++k) {
            const uint32_t s = random.NextBelow(sectors);
            if (!m_Roadblock[s]) m_Roadblock[s] = int32_t(k);
        }
        MakeAreas(src);
        const std::vector<uint8_t> block = WriteSectorMapBlock(src);
        {
            std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
            if (!out) return false;
        }
        std::u16string engine;
        for (char c : scratch) engine.push_back(c == '/' ? u'\\' : char16_t(uint8_t(c)));
        K_File file;
        if (!file.Open(engine.c_str()) || !m_Map.Load(file)) return false;
        m_Grid.m_Width = int32_t(side);
        m_Grid.m_Height = int32_t(side);
        m_Grid.m_Bits.Resize(side * side);
        for (uint32_t i = 0; i < side * side; ++i)
            if (m_Passable[i]) m_Grid.m_Bits.Set(i);
        m_Sectors = src.sectors;
        return true;
    }

    // Cells a walker may stand on: passable and not in a closed roadblock sector.
    bool IsWalkable(uint32_t x, uint32_t y) const {
        if (x >= m_Side || y >= m_Side || !m_Passable[x + y * m_Side]) return false;
        const uint32_t s = m_Map.FindSector(2.0f * float(x) + 1.0f, 2.0f * float(y) + 1.0f);
        const PathSector* pSector = m_Map.GetSector(s);
        return pSector && pSector->IsOpen();
    }

    // 4-connected components of walkable cells, independent of sectors and portals.
    std::vector<int32_t> FloodComponents() const {
        std::vector<int32_t> component(m_Side * m_Side, -1);
        std::vector<uint32_t> stack;
        int32_t next = 0;
        for (uint32_t start = 0; start < m_Side * m_Side; ++start) {
            if (component[start] >= 0 || !IsWalkable(start % m_Side, start / m_Side)) continue;
            component[start] = next;
            stack.push_back(start);
            while (!stack.empty()) {
                const uint32_t c = stack.back();
                stack.pop_back();
                const uint32_t x = c % m_Side, y = c / m_Side;
                const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    const uint32_t nx = x + uint32_t(dx[k]), ny = y + uint32_t(dy[k]);
                    if (!IsWalkable(nx, ny)) continue;
                    const uint32_t n = nx + ny * m_Side;
                    if (component[n] >= 0) continue;
                    component[n] = next;
                    stack.push_back(n);
                }
            }
            ++next;
        }
        return component;
    }

    uint32_t m_Side = 0;
    std::vector<bool> m_Passable;
    std::vector<int32_t> m_Roadblock; // per sector: its key, 0 for none
    std::vector<SectorMapSource::Sector> m_Sectors;
    SectorMap m_Map;
    BitGrid m_Grid;

private:
    // Each roadblock sector is an area of its own; the other areas are the sets of sectors joined
    // without passing a roadblock. Area neighbours follow the portals.
    void MakeAreas(SectorMapSource& src) {
        const uint32_t n = uint32_t(src.sectors.size());
        std::vector<uint32_t> area(n, 0xFFFFFFFFu);
        uint32_t areas = 0;
        for (uint32_t s = 0; s < n; ++s) {
            if (area[s] != 0xFFFFFFFFu) continue;
            area[s] = areas;
            if (!m_Roadblock[s]) {
                std::vector<uint32_t> stack{s};
                while (!stack.empty()) {
                    const uint32_t t = stack.back();
                    stack.pop_back();
                    for (const auto& portal : src.sectors[t].portals) {
                        const uint32_t u = portal.neighbour;
                        if (u >= n || m_Roadblock[u] || area[u] != 0xFFFFFFFFu) continue;
                        area[u] = areas;
                        stack.push_back(u);
                    }
                }
            }
            ++areas;
        }
        src.areas.assign(areas, SectorMapSource::Area{});
        std::vector<std::set<uint32_t>> neighbours(areas);
        for (uint32_t s = 0; s < n; ++s) {
            src.sectors[s].area = area[s];
            src.sectors[s].roadblockKey = m_Roadblock[s] ? m_Roadblock[s] : -1;
            if (m_Roadblock[s]) src.areas[area[s]].roadblockKey = m_Roadblock[s];
            for (const auto& portal : src.sectors[s].portals)
                if (portal.neighbour < n && area[portal.neighbour] != area[s])
                    neighbours[area[s]].insert(area[portal.neighbour]);
        }
        for (uint32_t a = 0; a < areas; ++a) {
            src.areas[a].id = a;
            src.areas[a].neighbours.assign(neighbours[a].begin(), neighbours[a].end());
        }
        src.storeMatrices = false;
    }
};

// The benchmark's map and pairs, also pinned by the golden line of the path tests.
constexpr uint32_t kBenchSeed = 2026;
constexpr uint32_t kBenchSide = 256;
constexpr uint32_t kBenchObstacles = 1400;
constexpr uint32_t kBenchMaxObstacle = 12;
constexpr uint32_t kBenchPairs = 1000;

struct PlanPair {
    K_Vector3 start, goal;
    uint32_t startCell, goalCell;
};

// Start and goal at the centres of passable cells, drawn from the seed.
inline std::vector<PlanPair> RandomPairs(const GeneratedMap& map, uint32_t count, uint32_t seed) {
    std::vector<uint32_t> cells;
    for (uint32_t c = 0; c < map.m_Side * map.m_Side; ++c)
        if (map.m_Passable[c]) cells.push_back(c);
    std::vector<PlanPair> pairs;
    if (cells.empty()) return pairs;
    K_Random random;
    random.Seed(seed);
    for (uint32_t i = 0; i < count; ++i) {
        PlanPair p;
        p.startCell = cells[random.NextBelow(uint32_t(cells.size()))];
        p.goalCell = cells[random.NextBelow(uint32_t(cells.size()))];
        p.start = K_Vector3(2.0f * float(p.startCell % map.m_Side) + 1.0f,
                            2.0f * float(p.startCell / map.m_Side) + 1.0f, 0.0f);
        p.goal = K_Vector3(2.0f * float(p.goalCell % map.m_Side) + 1.0f,
                           2.0f * float(p.goalCell / map.m_Side) + 1.0f, 0.0f);
        pairs.push_back(p);
    }
    return pairs;
}

} // namespace path_generated
