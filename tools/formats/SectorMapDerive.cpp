/*
 * Turns a grid of passable cells into a sector map, and makes or edits such grids. A grid comes
 * from drawn text rows or from terrain, and footprints can then be cut out of it. DeriveSectorMap
 * covers what is left with rectangles, joins touching ones by portals and groups connected ones
 * into areas. Grids are row by row, cell (x, y) at y * width + x, and a cell is 2 world units
 * wide. Footprints have to be blocked before the sectors are derived, since the sectors keep no
 * link to the grid.
 */
#include "formats/SectorMapDerive.h"

#include "world/Terrain.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace sector_derive {

struct Rect {
    uint32_t x0, y0, x1, y1; // cells, ends exclusive
};

} // namespace sector_derive

using sector_derive::Rect;

bool DeriveSectorMap(uint32_t width, uint32_t height, const std::vector<bool>& passable,
                     SectorMapSource& out) {
    return DeriveSectorMap(width, height, passable, {}, out);
}

bool DeriveSectorMap(uint32_t width, uint32_t height, const std::vector<bool>& passable,
                     const std::vector<int32_t>& roadblocks, SectorMapSource& out) {
    // Grids larger than the map are accepted and only their first width * height cells are read.
    // Both failing returns come before out is touched, so the caller's map survives them.
    if (width < 1 || height < 1 || width > 256 || height > 256 ||
        passable.size() < size_t(width) * height ||
        (!roadblocks.empty() && roadblocks.size() < size_t(width) * height))
        return false;
    // Without roadblocks every cell has key -1, so keys split nothing.
    auto keyOf = [&](size_t cell) { return roadblocks.empty() ? -1 : roadblocks[cell]; };
    // Marks a cell that belongs to no rectangle; blocked cells keep it to the end.
    constexpr uint16_t kNone = 0xFFFF;
    std::vector<uint16_t> cells(size_t(width) * height, kNone);
    std::vector<Rect> rects;
    // Greedy rectangles in row order: as wide as the free passable run allows, then as tall as
    // whole rows of that width allow, each side at most 16 cells.
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (!passable[y * width + x] || cells[y * width + x] != kNone) continue;
            // Keeps every id below kNone: the highest one given out is 0xFFFD.
            if (rects.size() >= kNone - 1) return false;
            Rect r{x, y, x + 1, y + 1};
            const int32_t key = keyOf(y * width + x);
            // Growth to the right stops at a blocked cell, one already taken, another key or the
            // side limit. A free 20 by 3 map yields columns 0 to 16 and 16 to 20, both three rows
            // tall.
            while (r.x1 < width && r.x1 - r.x0 < kDerivedSectorSide && passable[y * width + r.x1] &&
                   cells[y * width + r.x1] == kNone && keyOf(y * width + r.x1) == key)
                ++r.x1;
            // One unsuitable cell rejects the whole next row and ends the growth, which keeps the
            // shape a full rectangle of a single key.
            for (bool grow = true; grow && r.y1 < height && r.y1 - r.y0 < kDerivedSectorSide;) {
                for (uint32_t cx = r.x0; cx < r.x1; ++cx)
                    if (!passable[r.y1 * width + cx] || cells[r.y1 * width + cx] != kNone ||
                        keyOf(r.y1 * width + cx) != key)
                        grow = false;
                if (grow) ++r.y1;
            }
            // The id is the rectangle's index, so it is taken before the push.
            const uint16_t id = uint16_t(rects.size());
            for (uint32_t cy = r.y0; cy < r.y1; ++cy)
                for (uint32_t cx = r.x0; cx < r.x1; ++cx) cells[cy * width + cx] = id;
            rects.push_back(r);
        }
    }

    out = SectorMapSource();
    out.newLayout = true;
    out.width = width;
    out.height = height;
    out.rows = SectorRowsFromCells(width, height, cells);
    const uint32_t count = uint32_t(rects.size());
    out.sectors.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        SectorMapSource::Sector& s = out.sectors[i];
        s.id = i;
        s.firstColumn = r.x0, s.endColumn = r.x1, s.firstRow = r.y0, s.endRow = r.y1;
        // The middle in cells is (x0 + x1) / 2, and at 2 units a cell that is simply the sum:
        // columns 3 to 7 span 6 to 14, centre 10.
        s.centre[0] = float(r.x0 + r.x1);
        s.centre[1] = float(r.y0 + r.y1);
        // The first cell speaks for the whole rectangle, because growth never crossed into another
        // key.
        s.roadblockKey = keyOf(r.y0 * width + r.x0);
    }
    // Portals: the shared part of two touching edges, in world units (2 per cell).
    auto addPortal = [&](uint32_t a, uint32_t b, float x0, float y0, float x1, float y1) {
        SectorMapSource::Portal p;
        p.neighbour = b;
        p.x0 = x0, p.y0 = y0, p.x1 = x1, p.y1 = y1;
        out.sectors[a].portals.push_back(p);
    };
    // Touching sectors, found along the cell borders (a < b, in increasing order).
    std::set<std::pair<uint32_t, uint32_t>> touching;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t here = cells[y * width + x];
            if (here == kNone) continue;
            // Looking right and up is enough, as every border is met from its left or lower cell.
            // The set merges the many cell pairs along one border into a single entry.
            const uint16_t right = x + 1 < width ? cells[y * width + x + 1] : kNone;
            const uint16_t up = y + 1 < height ? cells[(y + 1) * width + x] : kNone;
            for (uint16_t other : {right, up})
                if (other != kNone && other != here)
                    touching.insert(
                        {std::min<uint32_t>(here, other), std::max<uint32_t>(here, other)});
        }
    for (const auto& [a, b] : touching) {
        const Rect& p = rects[a];
        const Rect& q = rects[b];
        const uint32_t lowY = std::max(p.y0, q.y0), highY = std::min(p.y1, q.y1);
        const uint32_t lowX = std::max(p.x0, q.x0), highX = std::min(p.x1, q.x1);
        // The pair is known to share at least one cell edge, so x ranges that just meet mean a
        // vertical border, and otherwise the border is horizontal. Columns 0 to 16 beside 16 to
        // 20, both in rows 0 to 3, get a portal at x = 32 from y = 0 to 6.
        if (p.x1 == q.x0 || q.x1 == p.x0) {
            const float x = float(2 * (p.x1 == q.x0 ? p.x1 : p.x0));
            addPortal(a, b, x, float(2 * lowY), x, float(2 * highY));
            addPortal(b, a, x, float(2 * lowY), x, float(2 * highY));
        } else {
            const float y = float(2 * (p.y1 == q.y0 ? p.y1 : p.y0));
            addPortal(a, b, float(2 * lowX), y, float(2 * highX), y);
            addPortal(b, a, float(2 * lowX), y, float(2 * highX), y);
        }
    }
    // Areas: connected sets of sectors of one key, numbered in order of their first sector.
    std::vector<uint32_t> area(count, 0xFFFFFFFF);
    uint32_t areas = 0;
    for (uint32_t start = 0; start < count; ++start) {
        if (area[start] != 0xFFFFFFFF) continue;
        std::vector<uint32_t> stack = {start};
        // Sectors are marked when pushed, not when popped, so none enters the stack twice.
        area[start] = areas;
        while (!stack.empty()) {
            const uint32_t s = stack.back();
            stack.pop_back();
            // A portal to a sector of another key is kept but not followed, so a roadblock forms
            // areas of its own even where the ground is continuous.
            for (const SectorMapSource::Portal& p : out.sectors[s].portals)
                if (area[p.neighbour] == 0xFFFFFFFF &&
                    out.sectors[p.neighbour].roadblockKey == out.sectors[s].roadblockKey) {
                    area[p.neighbour] = areas;
                    stack.push_back(p.neighbour);
                }
        }
        ++areas;
    }
    out.areas.resize(areas);
    std::vector<std::set<uint32_t>> neighbours(areas);
    for (uint32_t i = 0; i < count; ++i) {
        out.sectors[i].area = area[i];
        out.areas[area[i]].roadblockKey = out.sectors[i].roadblockKey;
        // Portals exist in both directions, so this relation is symmetric too. Two areas linked
        // here have different keys, or the search above would have joined them.
        for (const SectorMapSource::Portal& p : out.sectors[i].portals)
            if (area[p.neighbour] != area[i]) neighbours[area[i]].insert(area[p.neighbour]);
    }
    for (uint32_t a = 0; a < areas; ++a) {
        out.areas[a].id = a;
        out.areas[a].neighbours.assign(neighbours[a].begin(), neighbours[a].end());
    }
    return true;
}

bool ReadDrawnPassability(const std::vector<std::string>& rows, DrawnPassability& out,
                          std::string& error) {
    out = DrawnPassability();
    // Clamped before the cast, so that a huge size cannot wrap round to a small one and pass the
    // check below.
    const uint32_t height = uint32_t(std::min<size_t>(rows.size(), 0xFFFFFFFFu));
    const uint32_t width = height ? uint32_t(std::min<size_t>(rows[0].size(), 0xFFFFFFFFu)) : 0;
    if (!width || width > 256 || height > 256) {
        error = "the map must be 1 to 256 cells a side";
        return false;
    }
    out.width = width;
    out.height = height;
    out.passable.assign(size_t(width) * height, false);
    out.roadblocks.assign(size_t(width) * height, -1);
    std::set<int32_t> closed;
    for (uint32_t y = 0; y < height; ++y) {
        // The drawing has its top row first while y grows upwards, so the last text row is y = 0.
        const std::string& row = rows[height - 1 - y];
        if (row.size() != width) {
            // Numbers the row as drawn, from 1 at the top: with 5 rows, y = 0 is reported as row
            // 5. Rows already read stay in out after a failure.
            error = "row " + std::to_string(height - y) + " is not " + std::to_string(width) +
                    " cells wide";
            return false;
        }
        for (uint32_t x = 0; x < width; ++x) {
            const char c = row[x];
            const size_t cell = size_t(y) * width + x;
            if (c == '.' || c == '#') {
                out.passable[cell] = c == '.';
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                // Capitals come before small letters in ASCII, and only letters reach this point,
                // so one comparison tells them apart.
                const bool capital = c <= 'Z';
                out.passable[cell] = true;
                // 'c' and 'C' both give key 3; the capital also lists that key as closed, so a
                // single capital closes it for all its cells.
                out.roadblocks[cell] = int32_t(c - (capital ? 'A' : 'a')) + 1;
                if (capital) closed.insert(out.roadblocks[cell]);
            } else {
                error = "cells are '.' (passable) or '#' (blocked), or a letter (a roadblock)";
                return false;
            }
        }
    }
    out.closedKeys.assign(closed.begin(), closed.end());
    return true;
}

void BlockFootprints(uint32_t width, uint32_t height, std::vector<bool>& passable,
                     const std::vector<FootprintCentre>& centres, float half) {
    // The range test is negated so that a half that is not a number is refused as well.
    if (passable.size() != size_t(width) * height || !(half > 0.0f && half < 1e6f)) return;
    // Cell c spans [2c, 2c + 2]: it is blocked when the square's open span overlaps it.
    auto span = [](double centre, double half, uint32_t count, int64_t& first, int64_t& last) {
        // With centre 5 and half 1.5 the span 3.5 to 6.5 gives cells 1 to 3. With centre 4 and
        // half 2 it gives cells 1 and 2: cell 3, touched only at its edge, stays open. Clamping
        // leaves first > last for a square off the map.
        first = std::max<int64_t>(0, int64_t(std::floor((centre - half) / 2.0)));
        last = std::min<int64_t>(int64_t(count) - 1, int64_t(std::ceil((centre + half) / 2.0)) - 1);
        return first <= last;
    };
    for (const FootprintCentre& c : centres) {
        // Far outside the map (or not a number) blocks nothing, and keeps the casts in range.
        if (!(std::fabs(c.x) < 1e6f && std::fabs(c.y) < 1e6f)) continue;
        int64_t x0, x1, y0, y1;
        if (!span(c.x, half, width, x0, x1) || !span(c.y, half, height, y0, y1)) continue;
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) passable[size_t(y) * width + size_t(x)] = false;
    }
}

// With water set the result marks cells for moving on water, otherwise for dry and level ground.
std::vector<bool> DerivePassability(const Terrain& terrain, float minNormalZ, bool water) {
    const uint32_t w = terrain.GetCellsX(), h = terrain.GetCellsY();
    std::vector<bool> cells(size_t(w) * h, false);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const TerrainVertex* v = terrain.GetVertex(x, y);
            auto length = [](const K_Plane& p) {
                return std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
            };
            // Multiplying by the length avoids needing unit normals. For a minimum of 0.7 the
            // normal (0, 3, 4) has length 5, and 4 >= 3.5 passes. Both of the cell's planes must
            // pass.
            const bool flat = v->m_Plane1.c >= minNormalZ * length(v->m_Plane1) &&
                              v->m_Plane2.c >= minNormalZ * length(v->m_Plane2);
            uint32_t wet = 0;
            // The two bits of k step through the four corners, so the last column and row also ask
            // about index w and h.
            for (uint32_t k = 0; k < 4; ++k)
                wet += terrain.IsWaterAtCell(x + (k & 1), y + (k >> 1), 0) ? 1 : 0;
            // A cell with one to three wet corners is a shore and passable in neither mode. Slope
            // plays no part on water.
            cells[y * w + x] = water ? wet == 4 : (flat && wet == 0);
        }
    return cells;
}
