// Opening cells of a loaded sector map at run time: a felled tree leaves walkable cells that the
// level builder left out of every sector. They become one-cell sectors appended after the
// stored ones, so the numbers units, paths and the computer players hold stay valid.
#include "world/SectorMap.h"

#include "k_standard/K_Memory.h"
#include "world/PassabilityGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace sector_open {

// Moves n constructed elements to a new block of n + 1, the new one default-made; the old
// block's owned pointers pass to the new one, so nothing is freed twice.
template <class T> T* GrowByOne(T* pOld, uint32_t n) {
    T* pNew = static_cast<T*>(K_AllocZeroed(size_t(n) + 1, sizeof(T)));
    if (n) std::memcpy(static_cast<void*>(pNew), static_cast<const void*>(pOld), size_t(n) * sizeof(T));
    new (&pNew[n]) T();
    K_Free(pOld);
    return pNew;
}

} // namespace sector_open

void SectorMap::SetCellSector(uint32_t column, uint32_t row, uint32_t sector) {
    if (row >= m_Rows.m_RowCount || column >= m_Width) return;
    std::vector<uint32_t> cells(m_Width, kNoSector);
    const uint8_t* runs = m_Rows.m_ppRows[row];
    uint32_t at = 0;
    for (uint32_t i = 0; i + 3 <= m_Rows.m_pRowSizes[row]; i += 3) {
        const uint32_t id = uint32_t(runs[i]) | uint32_t(runs[i + 1]) << 8;
        for (uint32_t k = 0; k <= runs[i + 2] && at < m_Width; ++k) cells[at++] = id;
    }
    cells[column] = sector;
    std::vector<uint8_t> bytes;
    for (uint32_t x = 0; x < m_Width;) {
        uint32_t length = 1;
        while (x + length < m_Width && length < 256 && cells[x + length] == cells[x]) ++length;
        bytes.push_back(uint8_t(cells[x] & 0xFF));
        bytes.push_back(uint8_t(cells[x] >> 8));
        bytes.push_back(uint8_t(length - 1));
        x += length;
    }
    K_Free(m_Rows.m_ppRows[row]);
    m_Rows.m_ppRows[row] = static_cast<uint8_t*>(K_Alloc(bytes.size()));
    std::memcpy(m_Rows.m_ppRows[row], bytes.data(), bytes.size());
    m_Rows.m_pRowSizes[row] = uint32_t(bytes.size());
    m_Rows.FillCellRow(row);
}

uint32_t SectorMap::AppendCellSector(uint32_t column, uint32_t row) {
    const uint32_t id = m_SectorCount;
    m_pSectors = sector_open::GrowByOne(m_pSectors, m_SectorCount);
    ++m_SectorCount;
    PathSector& s = m_pSectors[id];
    s.m_Id = id;
    s.m_FirstColumn = column, s.m_EndColumn = column + 1;
    s.m_FirstRow = row, s.m_EndRow = row + 1;
    s.m_Centre = K_Vector3(2.0f * float(column) + 1.0f, 2.0f * float(row) + 1.0f, 0.0f);
    // Portal rectangles are given from the start (the array grows with the portals).
    s.m_pPortalRects = static_cast<PortalRect*>(K_AllocZeroed(1, sizeof(PortalRect)));
    SetCellSector(column, row, id);
    return id;
}

void SectorMap::AddPortal(uint32_t from, uint32_t to, float x0, float y0, float x1, float y1) {
    PathSector& s = m_pSectors[from];
    if (s.FindPortal(to, nullptr)) return;
    const uint32_t n = s.m_PortalCount;
    SectorPortal* pPortals = static_cast<SectorPortal*>(K_AllocZeroed(size_t(n) + 1, sizeof(SectorPortal)));
    if (n) std::memcpy(pPortals, s.m_pPortals, size_t(n) * sizeof(SectorPortal));
    pPortals[n].m_Neighbour = to;
    K_Free(s.m_pPortals);
    s.m_pPortals = pPortals;
    // Old-form sectors carry no rectangles and keep carrying none.
    if (s.m_pPortalRects) {
        PortalRect* pRects = static_cast<PortalRect*>(K_AllocZeroed(size_t(n) + 1, sizeof(PortalRect)));
        if (n) std::memcpy(pRects, s.m_pPortalRects, size_t(n) * sizeof(PortalRect));
        pRects[n].m_X0 = x0, pRects[n].m_Y0 = y0, pRects[n].m_X1 = x1, pRects[n].m_Y1 = y1;
        K_Free(s.m_pPortalRects);
        s.m_pPortalRects = pRects;
    }
    s.m_PortalCount = n + 1;
}

uint32_t SectorMap::AppendArea() {
    const uint32_t id = m_AreaCount;
    m_pAreas = sector_open::GrowByOne(m_pAreas, m_AreaCount);
    ++m_AreaCount;
    m_pAreas[id].m_Id = id;
    return id;
}

void SectorMap::LinkAreas(uint32_t a, uint32_t b) {
    if (a == b || a >= m_AreaCount || b >= m_AreaCount) return;
    auto add = [](PathArea& area, uint32_t neighbour) {
        for (uint32_t k = 0; k < area.m_NeighbourCount; ++k)
            if (area.m_pNeighbours[k] == neighbour) return;
        uint32_t* pNew = static_cast<uint32_t*>(K_AllocZeroed(size_t(area.m_NeighbourCount) + 1, 4));
        if (area.m_NeighbourCount)
            std::memcpy(pNew, area.m_pNeighbours, size_t(area.m_NeighbourCount) * 4);
        pNew[area.m_NeighbourCount] = neighbour;
        K_Free(area.m_pNeighbours);
        area.m_pNeighbours = pNew;
        ++area.m_NeighbourCount;
    };
    add(m_pAreas[a], b);
    add(m_pAreas[b], a);
}

uint32_t SectorMap::OpenCells(const uint32_t* pColumns, const uint32_t* pRows, uint32_t count) {
    uint32_t opened = 0;
    const uint32_t firstNew = m_SectorCount;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t x = pColumns[i], y = pRows[i];
        if (x >= m_Width || y >= m_Height || y >= m_Rows.m_RowCount) continue;
        if (m_Rows.Lookup(x, y) != kNoSector || m_SectorCount + 1 >= kNoSector) continue;
        AppendCellSector(x, y);
        ++opened;
    }
    if (!opened) return 0;
    // Portals along each new cell's four sides, both ways.
    for (uint32_t s = firstNew; s < m_SectorCount; ++s) {
        const uint32_t x = m_pSectors[s].m_FirstColumn, y = m_pSectors[s].m_FirstRow;
        const float wx = 2.0f * float(x), wy = 2.0f * float(y);
        struct Side {
            int use;
            uint32_t x, y;
            float x0, y0, x1, y1;
        };
        const Side sides[4] = {{x > 0, x - 1, y, wx, wy, wx, wy + 2.0f},
                               {x + 1 < m_Width, x + 1, y, wx + 2.0f, wy, wx + 2.0f, wy + 2.0f},
                               {y > 0, x, y - 1, wx, wy, wx + 2.0f, wy},
                               {y + 1 < m_Height, x, y + 1, wx, wy + 2.0f, wx + 2.0f, wy + 2.0f}};
        for (const Side& side : sides) {
            if (!side.use) continue;
            const uint32_t other = m_Rows.Lookup(side.x, side.y);
            if (other == kNoSector || other == s) continue;
            AddPortal(s, other, side.x0, side.y0, side.x1, side.y1);
            AddPortal(other, s, side.x0, side.y0, side.x1, side.y1);
        }
    }
    // Areas: a new cell joins the first area outside any roadblock it touches, new cells that
    // touch joining alike, else a new area of its own; every other area it touches becomes a
    // neighbour. Repeated until no new cell's area changes, so cells reached only through other
    // new cells are settled too.
    for (int changed = 1; changed;) {
        changed = 0;
        for (uint32_t s = firstNew; s < m_SectorCount; ++s) {
            PathSector& sector = m_pSectors[s];
            if (sector.m_AreaId != kNoArea) continue;
            for (uint32_t k = 0; k < sector.m_PortalCount; ++k) {
                const uint32_t area = m_pSectors[sector.m_pPortals[k].m_Neighbour].m_AreaId;
                if (area < m_AreaCount && m_pAreas[area].m_RoadblockKey == -1) {
                    sector.m_AreaId = area;
                    changed = 1;
                    break;
                }
            }
        }
    }
    for (uint32_t s = firstNew; s < m_SectorCount; ++s) {
        if (m_pSectors[s].m_AreaId != kNoArea) continue;
        // Alone among roadblocks (or with no neighbour at all): an area of its own, which the
        // cells reached from it share.
        const uint32_t area = AppendArea();
        std::vector<uint32_t> stack = {s};
        m_pSectors[s].m_AreaId = area;
        while (!stack.empty()) {
            const PathSector& at = m_pSectors[stack.back()];
            stack.pop_back();
            for (uint32_t k = 0; k < at.m_PortalCount; ++k) {
                const uint32_t next = at.m_pPortals[k].m_Neighbour;
                if (next >= firstNew && m_pSectors[next].m_AreaId == kNoArea) {
                    m_pSectors[next].m_AreaId = area;
                    stack.push_back(next);
                }
            }
        }
    }
    for (uint32_t s = firstNew; s < m_SectorCount; ++s) {
        const PathSector& sector = m_pSectors[s];
        for (uint32_t k = 0; k < sector.m_PortalCount; ++k)
            LinkAreas(sector.m_AreaId, m_pSectors[sector.m_pPortals[k].m_Neighbour].m_AreaId);
    }
    uint64_t links = 1;
    for (uint32_t a = 0; a < m_AreaCount; ++a) links += m_pAreas[a].m_NeighbourCount;
    K_Free(m_pFloodStack);
    m_pFloodStack = static_cast<uint32_t*>(K_AllocZeroed(size_t(links), sizeof(uint32_t)));
    m_FloodStackSize = uint32_t(links);
    BuildReachability();
    return opened;
}

uint32_t OpenCellsLeftBy(SectorMap& map, const PassabilityGrid& grid, float x, float y,
                         const K_Vector2* pStanding, uint32_t standingCount) {
    if (!map.GetSectorCount() || !(x >= 0.0f && y >= 0.0f && x < 1024.0f && y < 1024.0f))
        return 0;
    const uint32_t width = std::min(map.GetWidth(), grid.m_Width);
    const uint32_t height = std::min(map.GetHeight(), grid.m_Height);
    const int64_t cx = int64_t(0.5f * x), cy = int64_t(0.5f * y);
    // The cell is the object's when its centre lies nearer the object than any standing one's
    // (by the larger of the two distances along the axes, the shape of a square footprint).
    auto distance = [](float px, float py, float qx, float qy) {
        return std::max(std::fabs(px - qx), std::fabs(py - qy));
    };
    auto candidate = [&](int64_t column, int64_t row) {
        if (column < 0 || row < 0 || column >= int64_t(width) || row >= int64_t(height)) return false;
        if (std::max(std::llabs(column - cx), std::llabs(row - cy)) > kOpenReachCells) return false;
        if (!grid.IsPassable(uint32_t(column), uint32_t(row))) return false;
        if (map.GetCellSector(uint32_t(column), uint32_t(row)) != kNoSector) return false;
        const float px = 2.0f * float(column) + 1.0f, py = 2.0f * float(row) + 1.0f;
        const float own = distance(px, py, x, y);
        for (uint32_t i = 0; i < standingCount; ++i)
            if (distance(px, py, pStanding[i].x, pStanding[i].y) < own) return false;
        return true;
    };
    std::vector<uint8_t> seen(size_t(2 * kOpenReachCells + 1) * (2 * kOpenReachCells + 1), 0);
    auto mark = [&](int64_t column, int64_t row) -> uint8_t& {
        return seen[size_t(row - cy + kOpenReachCells) * (2 * kOpenReachCells + 1) +
                    size_t(column - cx + kOpenReachCells)];
    };
    std::vector<uint32_t> columns, rows;
    std::vector<std::pair<int64_t, int64_t>> stack;
    // Seeds: the cells whose centres lie within one cell of the object's position.
    for (int64_t row = cy - 1; row <= cy + 1; ++row)
        for (int64_t column = cx - 1; column <= cx + 1; ++column) {
            const float px = 2.0f * float(column) + 1.0f, py = 2.0f * float(row) + 1.0f;
            if (distance(px, py, x, y) > 2.0f || !candidate(column, row) || mark(column, row))
                continue;
            mark(column, row) = 1;
            stack.push_back({column, row});
        }
    while (!stack.empty()) {
        const auto [column, row] = stack.back();
        stack.pop_back();
        columns.push_back(uint32_t(column));
        rows.push_back(uint32_t(row));
        const int64_t next[4][2] = {{column - 1, row}, {column + 1, row}, {column, row - 1},
                                    {column, row + 1}};
        for (const auto& n : next)
            if (candidate(n[0], n[1]) && !mark(n[0], n[1])) {
                mark(n[0], n[1]) = 1;
                stack.push_back({n[0], n[1]});
            }
    }
    // Row order, then column order: the new sectors' numbers do not depend on the walk.
    std::vector<size_t> order(columns.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return rows[a] != rows[b] ? rows[a] < rows[b] : columns[a] < columns[b];
    });
    std::vector<uint32_t> sortedColumns, sortedRows;
    for (size_t i : order) sortedColumns.push_back(columns[i]), sortedRows.push_back(rows[i]);
    return map.OpenCells(sortedColumns.data(), sortedRows.data(), uint32_t(sortedColumns.size()));
}
