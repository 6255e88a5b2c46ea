#pragma once
// Small pathing maps for the path tests, drawn as text and loaded through the sector-map
// writer and loader: one character per 2 x 2 cell, top row first; a digit or letter names the
// sector the cell belongs to ('0'-'9' then 'a'-'z', numbered without gaps), '#' is a blocked
// cell in no sector. Each sector is its own area. Portals join sectors whose cells touch across
// an edge, on the whole shared border, listed by ascending neighbour; tests may give their own
// portal segments.
#include "formats/SectorMapWriter.h"
#include "k_standard/K_File.h"
#include "support/TempDir.h"
#include "world/BitGrid.h"
#include "world/SectorMap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace path_test {

struct PortalSegment {
    uint32_t from, to;
    float x0, y0, x1, y1;
};

struct DrawnMap {
    uint32_t width = 0, height = 0;
    std::vector<std::string> rows;          // top row first
    std::vector<PortalSegment> portals;     // empty: derived from the drawing
    std::map<uint32_t, int32_t> roadblocks; // sector -> roadblock key
    bool oldForm = false;                   // sectors without portal rectangles
};

inline uint32_t SectorOf(char c) {
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 10);
    return 0xFFFF;
}

class LoadedMap {
public:
    // 1 when the drawing loaded; the grid marks every cell that is in a sector passable.
    int Load(const DrawnMap& drawn) {
        const uint32_t w = drawn.width, h = drawn.height;
        std::vector<uint16_t> cells(w * h, 0xFFFF);
        uint32_t sectorCount = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t s = SectorOf(drawn.rows[h - 1 - y][x]);
                cells[x + y * w] = uint16_t(s);
                if (s != 0xFFFF && s + 1 > sectorCount) sectorCount = s + 1;
            }
        SectorMapSource src;
        src.newLayout = !drawn.oldForm;
        src.width = w;
        src.height = h;
        src.rows = SectorRowsFromCells(w, h, cells);
        src.sectors.resize(sectorCount);
        for (uint32_t s = 0; s < sectorCount; ++s) {
            SectorMapSource::Sector& sector = src.sectors[s];
            sector.version = drawn.oldForm ? 0 : 101;
            sector.id = s;
            sector.area = s;
            sector.firstColumn = sector.firstRow = 0xFFFFFFFF;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    if (cells[x + y * w] == s) {
                        sector.firstColumn = std::min(sector.firstColumn, x);
                        sector.firstRow = std::min(sector.firstRow, y);
                        sector.endColumn = std::max(sector.endColumn, x + 1);
                        sector.endRow = std::max(sector.endRow, y + 1);
                    }
            sector.centre[0] = float(sector.firstColumn + sector.endColumn);
            sector.centre[1] = float(sector.firstRow + sector.endRow);
            auto key = drawn.roadblocks.find(s);
            if (key != drawn.roadblocks.end()) sector.roadblockKey = key->second;
        }
        std::vector<PortalSegment> portals = drawn.portals;
        if (portals.empty()) portals = DerivePortals(sectorCount, w, h, cells);
        for (const PortalSegment& p : portals) {
            SectorMapSource::Portal portal;
            portal.neighbour = p.to;
            portal.x0 = p.x0, portal.y0 = p.y0, portal.x1 = p.x1, portal.y1 = p.y1;
            src.sectors[p.from].portals.push_back(portal);
        }
        if (!drawn.oldForm) {
            src.areas.resize(sectorCount);
            for (uint32_t s = 0; s < sectorCount; ++s) {
                src.areas[s].id = s;
                auto key = drawn.roadblocks.find(s);
                if (key != drawn.roadblocks.end()) src.areas[s].roadblockKey = key->second;
                for (const auto& portal : src.sectors[s].portals)
                    src.areas[s].neighbours.push_back(portal.neighbour);
            }
        }
        const std::vector<uint8_t> block = WriteSectorMapBlock(src);
        m_Dir.WriteFile("map.bin", std::string(block.begin(), block.end()));
        K_File file;
        if (!file.Open(m_Dir.Engine("map.bin").c_str())) return 0;
        if (!m_Map.Load(file)) return 0;
        m_Grid.m_Width = int32_t(w);
        m_Grid.m_Height = int32_t(h);
        m_Grid.m_Bits.Resize(w * h);
        for (uint32_t i = 0; i < w * h; ++i)
            if (cells[i] != 0xFFFF) m_Grid.m_Bits.Set(i);
        return 1;
    }

    float WorldWidth() const { return 2.0f * float(m_Map.GetWidth()); }
    float WorldHeight() const { return 2.0f * float(m_Map.GetHeight()); }

    SectorMap m_Map;
    BitGrid m_Grid;

private:
    // Every pair of sectors whose cells touch across an edge shares one portal covering the
    // border between their bounds (the drawings use rectangular sectors).
    static std::vector<PortalSegment> DerivePortals(uint32_t count, uint32_t w, uint32_t h,
                                                    const std::vector<uint16_t>& cells) {
        struct Extent {
            bool any = false;
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        };
        std::map<std::pair<uint32_t, uint32_t>, Extent> shared;
        auto add = [&](uint32_t a, uint32_t b, float x0, float y0, float x1, float y1) {
            if (a == 0xFFFF || b == 0xFFFF || a == b) return;
            Extent& e = shared[{a, b}];
            if (!e.any) {
                e = {true, x0, y0, x1, y1};
                return;
            }
            e.x0 = std::min(e.x0, x0), e.y0 = std::min(e.y0, y0);
            e.x1 = std::max(e.x1, x1), e.y1 = std::max(e.y1, y1);
        };
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t a = cells[x + y * w];
                if (x + 1 < w) {
                    const uint32_t b = cells[x + 1 + y * w];
                    const float bx = 2.0f * float(x + 1);
                    add(a, b, bx, 2.0f * y, bx, 2.0f * (y + 1));
                    add(b, a, bx, 2.0f * y, bx, 2.0f * (y + 1));
                }
                if (y + 1 < h) {
                    const uint32_t b = cells[x + (y + 1) * w];
                    const float by = 2.0f * float(y + 1);
                    add(a, b, 2.0f * x, by, 2.0f * (x + 1), by);
                    add(b, a, 2.0f * x, by, 2.0f * (x + 1), by);
                }
            }
        std::vector<PortalSegment> portals;
        for (uint32_t a = 0; a < count; ++a)
            for (const auto& [pair, e] : shared)
                if (pair.first == a) portals.push_back({a, pair.second, e.x0, e.y0, e.x1, e.y1});
        return portals;
    }

    testing_support::TempDir m_Dir;
};

} // namespace path_test
