#include "world/PathFinder.h"

#include "k_standard/K_Memory.h"
#include "world/BitGrid.h"
#include "world/GridLineWalk.h"
#include "world/Path.h"
#include "world/SectorMap.h"

#include <cfloat>
#include <cmath>

namespace path_finder {

// Neighbour directions (dx, dy) by index, and the order each octant of a cell tries them in:
// the nearest borders first.
constexpr int kDirections[8][2] = {{-1, 1}, {0, 1},   {1, 1},  {-1, 0},
                                   {1, 0},  {-1, -1}, {0, -1}, {1, -1}};
constexpr int kOctantOrder[8][8] = {{3, 1, 0, 6, 5, 4, 2, 7}, {1, 3, 0, 4, 2, 6, 5, 7},
                                    {1, 4, 2, 3, 0, 6, 7, 5}, {4, 1, 2, 6, 7, 3, 0, 5},
                                    {4, 6, 7, 1, 2, 3, 5, 0}, {6, 4, 7, 3, 5, 1, 2, 0},
                                    {6, 3, 5, 4, 7, 1, 0, 2}, {3, 6, 5, 1, 0, 4, 7, 2}};

int Octant(float fx, float fy) {
    if (fy > 0.5f) {
        if (fx > 0.5f) return fy > fx ? 2 : 3;
        return fy <= 1.0f - fx ? 0 : 1;
    }
    if (fx > 0.5f) return fy <= 1.0f - fx ? 5 : 4;
    return fy > fx ? 7 : 6;
}

float ClampToMap(float v, float hi) {
    return v < 0.0f ? 0.0f : (v > hi ? hi : v);
}

// fmod(v, 2) == 0, exactly and without the library call (asked for every neighbour a plan
// weighs): halving, truncating and doubling are exact in double for every float, and so is the
// difference, which is the remainder itself (an infinity gives a NaN, as fmod does).
int IsEvenWhole(float v) {
    const double d = double(v);
    return d - 2.0 * std::trunc(d * 0.5) == 0.0;
}

float Distance(float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

struct LineState {
    SectorPathFinder* m_pFinder;
};

int LineCellPassable(uint32_t column, uint32_t row, int32_t, void* pUser) {
    LineState& state = *static_cast<LineState*>(pUser);
    return state.m_pFinder->IsPointPassable(K_Vector3(2.0f * float(column), 2.0f * float(row), 0));
}

struct ReachState {
    const SectorPathFinder* m_pFinder;
    const SectorMap* m_pMap;
    uint32_t m_Area;
    int m_Found;
    K_Vector3 m_Point;
    uint32_t m_Sector;
};

int LineCellReachable(uint32_t column, uint32_t row, int32_t, void* pUser) {
    ReachState& state = *static_cast<ReachState*>(pUser);
    const float x = 2.0f * float(column) + 1.0f;
    const float y = 2.0f * float(row) + 1.0f;
    const uint32_t sector = state.m_pMap->FindSector(x, y);
    if (sector == kNoSector) return 1;
    if (!state.m_pMap->AreasConnected(state.m_pMap->GetArea(sector), state.m_Area)) return 1;
    state.m_Found = 1;
    state.m_Point.Set(x, y, 0.0f);
    state.m_Sector = sector;
    return 0;
}

// The same centre and crossing as the sector's own portal rectangles give, for a segment the
// finder worked out itself.
K_Vector2 SegmentCentre(const float* s) {
    if (s[0] == s[2] && s[1] == s[3]) return K_Vector2(s[0], s[1]);
    return K_Vector2(s[0] + (s[2] - s[0]) / 2.0f, s[1] + (s[3] - s[1]) / 2.0f);
}

K_Vector2 ClipToSegment(const float* s, const K_Vector2& a, const K_Vector2& b) {
    if (s[0] == s[2] && s[1] == s[3]) return K_Vector2(s[0], s[1]);
    const float denom = (b.y - a.y) * (s[2] - s[0]) - (s[3] - s[1]) * (b.x - a.x);
    if (denom >= -0.001f && denom <= 0.001f) return SegmentCentre(s);
    const float t = ((b.x - a.x) * (s[1] - a.y) - (b.y - a.y) * (s[0] - a.x)) / denom;
    float x = s[0] + (s[2] - s[0]) * t;
    float y = s[1] + (s[3] - s[1]) * t;
    const float loX = s[0] < s[2] ? s[0] : s[2], hiX = s[0] < s[2] ? s[2] : s[0];
    const float loY = s[1] < s[3] ? s[1] : s[3], hiY = s[1] < s[3] ? s[3] : s[1];
    x = x < loX ? loX : (x > hiX ? hiX : x);
    y = y < loY ? loY : (y > hiY ? hiY : y);
    return K_Vector2(x, y);
}

} // namespace path_finder

SectorPathFinder::SectorPathFinder(const SectorMap* pMap, const BitGrid* pGrid, float mapWidth,
                                   float mapHeight)
    : m_pMap(pMap), m_pGrid(pGrid), m_MapWidth(mapWidth), m_MapHeight(mapHeight),
      m_NodeCount(pMap ? pMap->GetSectorCount() : 0), m_pNodes(nullptr), m_ppSortScratch(nullptr),
      m_SectorsExpanded(0) {
    const uint32_t count = m_NodeCount ? m_NodeCount : 1;
    m_pNodes = static_cast<SectorSearchNode*>(K_AllocZeroed(count, sizeof(SectorSearchNode)));
    m_ppSortScratch =
        static_cast<SectorSearchNode**>(K_AllocZeroed(count, sizeof(SectorSearchNode*)));
    // Each sector is on the open list at most once, so one node per sector is enough; the block
    // is made now so that planning never allocates.
    m_OpenList.Init(count, 0);
    m_OpenList.Remove(m_OpenList.AddTail(nullptr));
}

SectorPathFinder::~SectorPathFinder() {
    K_Free(m_pNodes);
    K_Free(m_ppSortScratch);
}

// Outside the grid's own size (which may be smaller than the map's, or empty) a cell is
// impassable.
int SectorPathFinder::IsCellPassable(int64_t column, int64_t row) const {
    if (!m_pGrid || column < 0 || row < 0 || column >= m_pGrid->m_Width || row >= m_pGrid->m_Height)
        return 0;
    return m_pGrid->Test(uint32_t(column), uint32_t(row));
}

int SectorPathFinder::IsSectorUsable(uint32_t sector) const {
    const PathSector* pSector = m_pMap->GetSector(sector);
    return pSector && pSector->IsOpen();
}

// The bound tests are written so that a NaN coordinate fails them.
// A cell of the grid that the map leaves out of every sector (under a standing tree) is closed:
// the map has its say for the cell itself, not for the neighbours a border point may take.
int SectorPathFinder::IsPointPassable(const K_Vector3& p) {
    if (!(p.x >= 0.0f && p.x < m_MapWidth && p.y >= 0.0f && p.y < m_MapHeight)) return 0;
    const int64_t column = int64_t(0.5f * p.x), row = int64_t(0.5f * p.y);
    if (!IsCellPassable(column, row)) return 0;
    if (m_pMap && m_pMap->GetSectorCount() &&
        m_pMap->GetCellSector(uint32_t(column), uint32_t(row)) == kNoSector)
        return 0;
    if (m_pMap) {
        const PathSector* pSector = m_pMap->GetSector(m_pMap->FindSector(p.x, p.y));
        if (pSector && !pSector->IsOpen()) return 0;
    }
    return 1;
}

// The cell walk knows nothing of the map's edges, so a line with an end outside the map (or a
// NaN end) is refused before walking: it would otherwise visit wrapped cell numbers.
int SectorPathFinder::IsLineClear(const K_Vector3& from, const K_Vector3& to) {
    if (m_pMap) {
        const uint32_t sector = m_pMap->FindSector(from.x, from.y);
        if (sector != kNoSector && IsInSector(to.x, to.y, sector)) return 1;
    }
    auto inside = [this](const K_Vector3& p) {
        return p.x >= 0.0f && p.x < m_MapWidth && p.y >= 0.0f && p.y < m_MapHeight;
    };
    if (!inside(from) || !inside(to)) return 0;
    path_finder::LineState state{this};
    return GridLineWalk(from.x, from.y, to.x, to.y, 2.0f, 2.0f, path_finder::LineCellPassable,
                        &state) != 0;
}

int SectorPathFinder::IsInSector(float x, float y, uint32_t sector) const {
    if (!m_pMap) return 0;
    if (m_pMap->FindSector(x, y) == sector) return 1;
    const int xEdge = x > 0.0f && path_finder::IsEvenWhole(x);
    const int yEdge = y > 0.0f && path_finder::IsEvenWhole(y);
    if (xEdge && m_pMap->FindSector(x - 0.0001f, y) == sector) return 1;
    if (yEdge && m_pMap->FindSector(x, y - 0.0001f) == sector) return 1;
    if (xEdge && yEdge && m_pMap->FindSector(x - 0.0001f, y - 0.0001f) == sector) return 1;
    return 0;
}

void SectorPathFinder::GetSectorsOfPoint(float x, float y, uint32_t (&sectors)[4]) const {
    constexpr uint32_t kUnused = 0xFFFFFFFFu; // no sector number, kNoSector included, is this
    sectors[0] = sectors[1] = sectors[2] = sectors[3] = kUnused;
    if (!m_pMap) return;
    sectors[0] = m_pMap->FindSector(x, y);
    const int xEdge = x > 0.0f && path_finder::IsEvenWhole(x);
    const int yEdge = y > 0.0f && path_finder::IsEvenWhole(y);
    if (xEdge) sectors[1] = m_pMap->FindSector(x - 0.0001f, y);
    if (yEdge) sectors[2] = m_pMap->FindSector(x, y - 0.0001f);
    if (xEdge && yEdge) sectors[3] = m_pMap->FindSector(x - 0.0001f, y - 0.0001f);
}

int SectorPathFinder::IsInReachableArea(float x, float y, uint32_t area) const {
    if (!m_pMap) return 0;
    auto connected = [this, area](float px, float py) {
        return m_pMap->AreasConnected(m_pMap->GetArea(m_pMap->FindSector(px, py)), area);
    };
    if (connected(x, y)) return 1;
    const int xEdge = x > 0.0f && path_finder::IsEvenWhole(x);
    const int yEdge = y > 0.0f && path_finder::IsEvenWhole(y);
    if (xEdge && connected(x - 0.00001f, y)) return 1;
    if (yEdge && connected(x, y - 0.00001f)) return 1;
    if (xEdge && yEdge && connected(x - 0.00001f, y - 0.00001f)) return 1;
    return 0;
}

int SectorPathFinder::CanReach(const K_Vector3& from, const K_Vector3& to) {
    if (!m_pMap) return 0;
    const uint32_t sector = m_pMap->FindSector(from.x, from.y);
    if (sector == kNoSector) return 0;
    return IsInReachableArea(to.x, to.y, m_pMap->GetArea(sector));
}

float SectorPathFinder::GetPathLength(const K_Vector3& from, const K_Vector3& to) {
    Path* pPath = Path::CreateUnchecked(from, to, this);
    if (!pPath) return FLT_MAX;
    const float length = pPath->GetLength(from);
    Path::Release(pPath);
    return length;
}

int SectorPathFinder::IsPathLongerThan(const K_Vector3& from, const K_Vector3& to, float limit) {
    // Every way of making the path ends at the goal asked for unless the plan moves the goal
    // (a clear line, a plan, or no path at all: FLT_MAX), and its legs from `from` are no shorter
    // than the straight line; the margin keeps the answer clear of rounding in the summed legs.
    const float direct = from.DistanceXY(to);
    const float margin = 0.001f * (limit > 1.0f ? limit : 1.0f);
    if (m_pMap && direct > limit + margin && !std::isnan(to.x) && !std::isnan(to.y)) {
        K_Vector3 s;
        if (!AdjustStart(from, s)) return 1;
        const uint32_t startSector = m_pMap->FindSector(s.x, s.y);
        if (startSector == kNoSector) return 1;
        const float gx = path_finder::ClampToMap(to.x, m_MapWidth - 0.01f),
                    gy = path_finder::ClampToMap(to.y, m_MapHeight - 0.01f);
        if (IsInReachableArea(gx, gy, m_pMap->GetArea(startSector))) return 1;
    }
    return !(GetPathLength(from, to) <= limit);
}

int SectorPathFinder::FindPassableNeighbour(const K_Vector3& src, K_Vector3* pOut) {
    auto usable = [this](int64_t cx, int64_t cy) {
        if (!IsCellPassable(cx, cy)) return 0;
        if (!m_pMap) return 1;
        return IsSectorUsable(m_pMap->FindSector(2.0f * float(cx), 2.0f * float(cy)));
    };
    const float hx = std::floor(0.5f * src.x);
    const float hy = std::floor(0.5f * src.y);
    // A NaN or far-off point has no cell; the grid holds at most a few hundred cells a side.
    if (!(hx >= -2.0f && hx <= 65536.0f && hy >= -2.0f && hy <= 65536.0f)) return 0;
    const int64_t cx = int64_t(hx);
    const int64_t cy = int64_t(hy);
    if (usable(cx, cy)) {
        *pOut = src;
        return 1;
    }
    const float fx = src.x / 2.0f - std::floor(src.x / 2.0f);
    const float fy = src.y / 2.0f - std::floor(src.y / 2.0f);
    const int* pOrder = path_finder::kOctantOrder[path_finder::Octant(fx, fy)];
    for (int i = 0; i < 8; ++i) {
        const int dx = path_finder::kDirections[pOrder[i]][0];
        const int dy = path_finder::kDirections[pOrder[i]][1];
        if (!usable(cx + dx, cy + dy)) continue;
        pOut->x = src.x + float(dx) * (2.0f * (dx < 1 ? fx : 1.0f - fx) + 0.01f);
        pOut->y = src.y + float(dy) * (2.0f * (dy < 1 ? fy : 1.0f - fy) + 0.01f);
        pOut->z = src.z;
        return 1;
    }
    return 0;
}

int SectorPathFinder::FindReachableCellOnLine(const K_Vector3& from, const K_Vector3& to,
                                              uint32_t area, K_Vector3* pPoint,
                                              uint32_t* pSector) const {
    if (!m_pMap) return 0;
    auto inside = [this](const K_Vector3& p) {
        return p.x >= 0.0f && p.x < m_MapWidth && p.y >= 0.0f && p.y < m_MapHeight;
    };
    if (!inside(from) || !inside(to)) return 0;
    path_finder::ReachState state{this, m_pMap, area, 0, K_Vector3(), kNoSector};
    GridLineWalk(from.x, from.y, to.x, to.y, 2.0f, 2.0f, path_finder::LineCellReachable, &state);
    if (!state.m_Found) return 0;
    *pPoint = state.m_Point;
    if (pSector) *pSector = state.m_Sector;
    return 1;
}

// Old-form sectors store no portal rectangles. Their portal is the border the two sectors'
// cell bounds share, or the point midway between the sector centres when they share none.
// Writes x0, y0, x1, y1; 0 when the portal or its neighbour is out of range.
int SectorPathFinder::OldFormSegment(uint32_t sector, uint32_t portal, float* s) const {
    const PathSector* a = m_pMap->GetSector(sector);
    if (!a || portal >= a->m_PortalCount) return 0;
    const PathSector* b = m_pMap->GetSector(a->m_pPortals[portal].m_Neighbour);
    if (!b) return 0;
    auto overlap = [](uint32_t lo0, uint32_t hi0, uint32_t lo1, uint32_t hi1, uint32_t* pLo,
                      uint32_t* pHi) {
        *pLo = lo0 > lo1 ? lo0 : lo1;
        *pHi = hi0 < hi1 ? hi0 : hi1;
        return *pLo < *pHi;
    };
    uint32_t lo = 0, hi = 0;
    const int sideBySide = a->m_EndColumn == b->m_FirstColumn || b->m_EndColumn == a->m_FirstColumn;
    const int aboveBelow = a->m_EndRow == b->m_FirstRow || b->m_EndRow == a->m_FirstRow;
    if (sideBySide && overlap(a->m_FirstRow, a->m_EndRow, b->m_FirstRow, b->m_EndRow, &lo, &hi)) {
        const float x =
            2.0f * float(a->m_EndColumn == b->m_FirstColumn ? a->m_EndColumn : a->m_FirstColumn);
        s[0] = x, s[1] = 2.0f * float(lo), s[2] = x, s[3] = 2.0f * float(hi);
        return 1;
    }
    if (aboveBelow &&
        overlap(a->m_FirstColumn, a->m_EndColumn, b->m_FirstColumn, b->m_EndColumn, &lo, &hi)) {
        const float y = 2.0f * float(a->m_EndRow == b->m_FirstRow ? a->m_EndRow : a->m_FirstRow);
        s[0] = 2.0f * float(lo), s[1] = y, s[2] = 2.0f * float(hi), s[3] = y;
        return 1;
    }
    s[0] = s[2] = a->m_Centre.x + (b->m_Centre.x - a->m_Centre.x) / 2.0f;
    s[1] = s[3] = a->m_Centre.y + (b->m_Centre.y - a->m_Centre.y) / 2.0f;
    return 1;
}

K_Vector2 SectorPathFinder::PortalCentre(uint32_t sector, uint32_t portal) const {
    const PathSector* pSector = m_pMap ? m_pMap->GetSector(sector) : nullptr;
    if (!pSector) return K_Vector2();
    if (pSector->HasPortalRects()) return pSector->PortalCentre(portal);
    float s[4];
    if (!OldFormSegment(sector, portal, s))
        return K_Vector2(pSector->m_Centre.x, pSector->m_Centre.y);
    return path_finder::SegmentCentre(s);
}

K_Vector2 SectorPathFinder::ClipToPortal(uint32_t sector, uint32_t portal, const K_Vector2& a,
                                         const K_Vector2& b) const {
    const PathSector* pSector = m_pMap ? m_pMap->GetSector(sector) : nullptr;
    if (!pSector) return K_Vector2();
    if (pSector->HasPortalRects()) return pSector->ClipToPortal(portal, a, b);
    float s[4];
    if (!OldFormSegment(sector, portal, s))
        return K_Vector2(pSector->m_Centre.x, pSector->m_Centre.y);
    return path_finder::ClipToSegment(s, a, b);
}

void SectorPathFinder::ResetSearch() {
    for (uint32_t i = 0; i < m_NodeCount; ++i) m_pNodes[i] = SectorSearchNode{};
    m_OpenList.RemoveAll();
    m_SectorsExpanded = 0;
}

// After every node of equal or lower cost: equal costs leave in the order they came.
void SectorPathFinder::InsertSorted(SectorSearchNode* pNode) {
    for (K_List<SectorSearchNode*>::Node* p = m_OpenList.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->m_Cost > pNode->m_Cost) {
            m_OpenList.InsertBefore(pNode, p);
            return;
        }
    m_OpenList.AddTail(pNode);
}

// A stable sort by cost: nodes whose cost dropped move forward past dearer ones only, and
// equal costs keep their order. Insertion sort, since only a few nodes are out of place.
void SectorPathFinder::Resort() {
    uint32_t n = 0;
    for (K_List<SectorSearchNode*>::Node* p = m_OpenList.GetHeadNode(); p; p = p->m_pNext)
        m_ppSortScratch[n++] = p->m_Data;
    for (uint32_t i = 1; i < n; ++i) {
        SectorSearchNode* pNode = m_ppSortScratch[i];
        uint32_t j = i;
        while (j > 0 && m_ppSortScratch[j - 1]->m_Cost > pNode->m_Cost) {
            m_ppSortScratch[j] = m_ppSortScratch[j - 1];
            --j;
        }
        m_ppSortScratch[j] = pNode;
    }
    n = 0;
    for (K_List<SectorSearchNode*>::Node* p = m_OpenList.GetHeadNode(); p; p = p->m_pNext)
        p->m_Data = m_ppSortScratch[n++];
}

// Sectors opened at run time (SectorMap::OpenCells) come after the stored ones: the search's
// blocks grow to the map's count before a plan.
void SectorPathFinder::FitSectorCount() {
    const uint32_t count = m_pMap ? m_pMap->GetSectorCount() : 0;
    if (count <= m_NodeCount) return;
    K_Free(m_pNodes);
    K_Free(m_ppSortScratch);
    m_NodeCount = count;
    m_pNodes = static_cast<SectorSearchNode*>(K_AllocZeroed(count, sizeof(SectorSearchNode)));
    m_ppSortScratch =
        static_cast<SectorSearchNode**>(K_AllocZeroed(count, sizeof(SectorSearchNode*)));
    m_OpenList.Init(count, 0);
    m_OpenList.Remove(m_OpenList.AddTail(nullptr));
}

int SectorPathFinder::AdjustStart(const K_Vector3& start, K_Vector3& s) {
    s = start;
    s.x = path_finder::ClampToMap(s.x, m_MapWidth - 0.01f);
    s.y = path_finder::ClampToMap(s.y, m_MapHeight - 0.01f);
    if (!IsCellPassable(int64_t(s.x / 2.0f), int64_t(s.y / 2.0f)) ||
        !IsSectorUsable(m_pMap->FindSector(s.x, s.y))) {
        K_Vector3 moved;
        if (!FindPassableNeighbour(s, &moved)) return 0;
        s = moved;
    }
    return 1;
}

int SectorPathFinder::PlanPath(const K_Vector3& start, Path* pPath) {
    m_SectorsExpanded = 0;
    FitSectorCount();
    if (!m_pMap || !pPath || m_NodeCount == 0) return 0;
    PathWaypoint* pGoal = pPath->FirstWaypoint();
    if (!pGoal) return 0;
    K_Vector3 s;
    K_Vector3 g = pGoal->m_Position;
    if (std::isnan(start.x) || std::isnan(start.y) || std::isnan(g.x) || std::isnan(g.y)) return 0;
    g.x = path_finder::ClampToMap(g.x, m_MapWidth - 0.01f);
    g.y = path_finder::ClampToMap(g.y, m_MapHeight - 0.01f);
    if (!AdjustStart(start, s)) return 0;
    const uint32_t startSector = m_pMap->FindSector(s.x, s.y);
    if (startSector == kNoSector) return 0;
    const uint32_t startArea = m_pMap->GetArea(startSector);

    if (!IsInReachableArea(g.x, g.y, startArea)) {
        K_Vector3 moved;
        if (FindReachableCellOnLine(g, s, startArea, &moved, nullptr)) {
            g.x = moved.x;
            g.y = moved.y;
            pGoal->m_Position.x = g.x;
            pGoal->m_Position.y = g.y;
        }
    }
    if (IsInSector(g.x, g.y, startSector)) return 1;
    // The goal stays put from here: its sectors are found once, not at every neighbour.
    uint32_t goalSectors[4];
    GetSectorsOfPoint(g.x, g.y, goalSectors);
    auto holdsGoal = [&goalSectors](uint32_t sector) {
        return int(goalSectors[0] == sector) | int(goalSectors[1] == sector) |
               int(goalSectors[2] == sector) | int(goalSectors[3] == sector);
    };

    ResetSearch();
    SectorSearchNode& first = m_pNodes[startSector];
    first.m_pSector = m_pMap->GetSector(startSector);
    first.m_EntryX = s.x;
    first.m_EntryY = s.y;
    m_OpenList.AddTail(&first);

    SectorSearchNode* pNode = nullptr;
    while (m_OpenList.RemoveHead(&pNode)) {
        ++m_SectorsExpanded;
        const PathSector* pSector = pNode->m_pSector;
        const uint32_t sector = uint32_t(pNode - m_pNodes);
        if (holdsGoal(sector)) {
            const uint32_t before = pPath->GetWaypointCount();
            if (BuildWaypoints(s, pPath, sector)) return 1;
            while (pPath->GetWaypointCount() > before) pPath->PopWaypoint();
            return 0;
        }
        int resort = 0;
        for (uint32_t k = 0; k < pSector->m_PortalCount; ++k) {
            const uint32_t m = pSector->m_pPortals[k].m_Neighbour;
            if (m >= m_NodeCount || m == startSector) continue;
            const PathSector* pNeighbour = m_pMap->GetSector(m);
            if (!pNeighbour->IsOpen()) continue;
            const K_Vector2 c = PortalCentre(sector, k);
            float d = path_finder::Distance(pNode->m_EntryX, pNode->m_EntryY, c.x, c.y);
            if (d == 0.0f) d = 0.5f;
            float cost = pNode->m_Cost + d;
            if (holdsGoal(m)) cost += path_finder::Distance(c.x, c.y, g.x, g.y);
            SectorSearchNode& next = m_pNodes[m];
            if (!next.m_pSector) {
                next.m_pSector = pNeighbour;
                next.m_pParent = pSector;
                next.m_StepCount = pNode->m_StepCount + 1;
                next.m_Cost = cost;
                next.m_EntryX = c.x;
                next.m_EntryY = c.y;
                InsertSorted(&next);
            } else if (next.m_Cost > cost) {
                // Cheaper found: the new parent, cost and entry point are taken, but a sector
                // already expanded is not queued again. Every peer plans this same way.
                next.m_pParent = pSector;
                next.m_StepCount = pNode->m_StepCount + 1;
                next.m_Cost = cost;
                next.m_EntryX = c.x;
                next.m_EntryY = c.y;
                resort = 1;
            }
        }
        if (resort && m_OpenList.GetCount() >= 2) Resort();
    }
    return 0;
}

// Walks from the goal sector back along the parents, putting one waypoint on each portal
// crossed. A map whose portal back from child to parent is missing, or whose parents loop
// (possible only with inconsistent portal data), fails the plan rather than guessing.
int SectorPathFinder::BuildWaypoints(const K_Vector3& s, Path* pPath, uint32_t goalSector) {
    PathWaypoint* pGoal = pPath->FirstWaypoint();
    K_Vector2 prev(pGoal->m_Position.x, pGoal->m_Position.y);
    uint32_t child = goalSector;
    const PathSector* pParent = m_pNodes[child].m_pParent;
    uint32_t steps = 0;
    while (pParent) {
        if (++steps > m_NodeCount) return 0;
        const uint32_t parent = uint32_t(pParent - m_pMap->GetSector(0));
        uint32_t k = 0;
        if (!m_pMap->GetSector(child)->FindPortal(parent, &k)) return 0;
        const PathSector* pGrand = m_pNodes[parent].m_pParent;
        K_Vector2 next(s.x, s.y);
        if (pGrand) {
            uint32_t back = 0;
            if (!pParent->FindPortal(uint32_t(pGrand - m_pMap->GetSector(0)), &back)) return 0;
            next = PortalCentre(parent, back);
        }
        const K_Vector2 point = ClipToPortal(child, k, prev, next);
        if (!pPath->PushWaypoint(K_Vector3(point.x, point.y, 0.0f))) return 0;
        prev = point;
        child = parent;
        pParent = pGrand;
    }
    return 1;
}
