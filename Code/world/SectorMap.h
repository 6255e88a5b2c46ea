#pragma once
// The pathing sector map of one pathing category: passable cells grouped into sectors joined by
// portals, sectors grouped into areas, and two area-to-area reachability matrices (one ignoring
// roadblocks, one honouring them). The level map owns one per category, loaded from the level
// file and freed with it; roadblock commands change the open states and the live matrix.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_File;
class PassabilityGrid;

// Stored layout markers of the sector-map block.
constexpr uint32_t kSectorMapNewLayout = 500000; // first word selecting the new layout
constexpr uint32_t kSectorMapMaxSize = 256;      // cells per side
constexpr int32_t kPathSectorVersion = 101;      // with roadblock key and portal rectangles
constexpr int32_t kPathSectorVersionNoKey = -2;  // portal rectangles, no roadblock key
constexpr uint32_t kPathAreaVersion = 100;
constexpr uint32_t kNoSector = 0xFFFF;
constexpr uint32_t kNoArea = 0xFFFF;
// Reachability costs area count squared bits and one flood per area; a block with more areas
// than any 256 x 256 map needs is refused rather than allowed to exhaust memory or time.
constexpr uint32_t kSectorMapMaxAreas = 8192;

struct SectorPortal {
    uint32_t m_Neighbour; // sector index, kNoSector for none
    uint32_t m_Word;      // kept as stored
    uint32_t m_ValueCount;
    uint16_t* m_pValues; // kept as stored
};

struct PortalRect {
    uint32_t m_Word;              // kept as stored
    float m_X0, m_Y0, m_X1, m_Y1; // the border segment the portal passes through (world units)
};

class PathSector {
public:
    PathSector();
    ~PathSector() { Free(); }
    PathSector(const PathSector&) = delete;
    PathSector& operator=(const PathSector&) = delete;
    void Free();

    int IsOpen() const { return m_RoadblockKey == -1 || (m_State & 1); }
    // Only a roadblock sector opens and closes; others are always open.
    void SetOpen(int open) {
        if (m_RoadblockKey == -1) return;
        m_State = open ? uint16_t(m_State | 1u) : uint16_t(m_State & ~1u);
    }
    // Old-form sectors carry no portal rectangles; the portal points below then answer the
    // sector's centre.
    int HasPortalRects() const { return m_pPortalRects != nullptr; }
    int FindPortal(uint32_t neighbour, uint32_t* pPortal) const; // 1 and the index, or 0
    K_Vector2 PortalCentre(uint32_t portal) const;
    K_Vector2 ClipToPortal(uint32_t portal, const K_Vector2& a, const K_Vector2& b) const;

    uint32_t m_Id;     // equals the index; kNoSector before loading
    uint32_t m_AreaId; // kNoArea before loading
    uint32_t m_PortalCount;
    K_Vector3 m_Centre;
    uint8_t m_Block[20];                                       // kept as stored
    uint32_t m_Word;                                           // kept as stored
    uint32_t m_FirstColumn, m_EndColumn, m_FirstRow, m_EndRow; // cells, ends exclusive
    int32_t m_RoadblockKey;                                    // -1 when in no roadblock
    uint16_t m_State;                                          // bit 0 open
    SectorPortal* m_pPortals;
    PortalRect* m_pPortalRects; // null for old-form sectors
};

class PathArea {
public:
    PathArea();
    ~PathArea() { Free(); }
    PathArea(const PathArea&) = delete;
    PathArea& operator=(const PathArea&) = delete;
    void Free();

    int IsOpen() const { return m_Flags & 1; }

    uint32_t m_Id;
    int32_t m_RoadblockKey;
    uint16_t m_Flags; // bit 0 open
    uint32_t m_NeighbourCount;
    uint32_t* m_pNeighbours;
};

// Each row is a sequence of 3-byte runs {u16 sector index or kNoSector, u8 length - 1} from
// column 0; the loader has checked that the runs of a row cover at most the map width.
class SectorRows {
public:
    SectorRows() = default;
    ~SectorRows() { Free(); }
    SectorRows(const SectorRows&) = delete;
    SectorRows& operator=(const SectorRows&) = delete;
    void Free();

    uint32_t Lookup(uint32_t column, uint32_t row) const;     // kNoSector past the runs
    uint32_t LookupRuns(uint32_t column, uint32_t row) const; // the same from the runs alone
    // Every cell's sector of the first `columns` columns read from the runs into a table, which
    // Lookup answers from (walking a row's runs per look-up was a large part of path planning);
    // a map too large for the table is answered from the runs. FillCellRow follows a row's change.
    void FillCells(uint32_t columns);
    void FillCellRow(uint32_t row);

    uint32_t m_Word = 0; // kept as stored
    uint32_t m_RowCount = 0;
    uint32_t* m_pRowSizes = nullptr;
    uint8_t** m_ppRows = nullptr;
    uint32_t m_CellColumns = 0; // 0: no table
    uint16_t* m_pCells = nullptr;
};

class SectorMap {
public:
    SectorMap();
    ~SectorMap() { Free(); }
    SectorMap(const SectorMap&) = delete;
    SectorMap& operator=(const SectorMap&) = delete;

    // From the file's current position; frees earlier contents first. 1 ok; 0 for a short or
    // inconsistent block, which leaves the map empty.
    int Load(K_File& file);
    void Free();

    uint32_t FindSector(float x, float y) const; // world units; kNoSector outside every sector
    // The sector of one cell, with no look at its neighbours: kNoSector outside the map.
    uint32_t GetCellSector(uint32_t column, uint32_t row) const { return m_Rows.Lookup(column, row); }
    uint32_t GetArea(uint32_t sector) const;     // kNoArea for none or an index out of range
    uint32_t GetSectorCount() const { return m_SectorCount; }
    uint32_t GetAreaCount() const { return m_AreaCount; }
    int AreasConnected(uint32_t a, uint32_t b) const;
    int AreasConnectedStatic(uint32_t a, uint32_t b) const;
    int CanReach(const K_Vector3& p, const K_Vector3& q) const;
    void SetRoadblockOpen(int32_t key, int open);
    // Opening and closing one by one, as a saved game restores its closed roadblocks: the live
    // matrix follows only after RebuildReachability.
    void SetAreaOpen(uint32_t area, int open);
    void RebuildReachability();
    // Makes walkable cells that belong to no sector (where a felled tree stood): each becomes a
    // one-cell sector appended after the others, with portals to the sectors beside it. It joins
    // the area of a neighbour outside any roadblock, or a new area; areas it touches become
    // neighbours and both reachability matrices are rebuilt. Sector and area numbers already
    // handed out keep their meaning. Cells outside the map or in a sector already are skipped.
    // The number of cells opened.
    uint32_t OpenCells(const uint32_t* pColumns, const uint32_t* pRows, uint32_t count);

    const PathSector* GetSector(uint32_t sector) const {
        return sector < m_SectorCount ? &m_pSectors[sector] : nullptr;
    }
    PathSector* GetSector(uint32_t sector) {
        return sector < m_SectorCount ? &m_pSectors[sector] : nullptr;
    }
    const PathArea* GetAreaRecord(uint32_t area) const {
        return area < m_AreaCount ? &m_pAreas[area] : nullptr;
    }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

private:
    int LoadBlock(K_File& file);
    int BuildAreasFromSectors();
    void BuildAreaNeighbours();
    void BuildReachability();
    void FloodStatic(uint32_t start);
    void FloodLive(uint32_t start);
    uint32_t LookupCell(float x, float y) const;
    uint32_t AppendCellSector(uint32_t column, uint32_t row);
    void AddPortal(uint32_t from, uint32_t to, float x0, float y0, float x1, float y1);
    uint32_t AppendArea();
    void LinkAreas(uint32_t a, uint32_t b);
    void SetCellSector(uint32_t column, uint32_t row, uint32_t sector);
    static int Connected(const K_BitArray& matrix, uint32_t n, uint32_t a, uint32_t b);

    uint32_t m_Width; // cells
    uint32_t m_Height;
    uint32_t m_SectorCount;
    PathSector* m_pSectors;
    uint32_t m_AreaCount;
    PathArea* m_pAreas;
    SectorRows m_Rows;
    K_BitArray m_StaticReach;
    K_BitArray m_LiveReach;
    uint32_t* m_pFloodStack; // scratch for the floods: one entry per neighbour link, plus one
    uint32_t m_FloodStackSize;
};

// The walkable cells a felled tree at (x, y) (world units) leaves outside every sector, opened
// on the map: those the grid lets one walk on that are joined to the tree's own cells, within
// kOpenReachCells of its cell, and nearer it than any standing object's position in pStanding
// (those still block their own cells). The number opened.
constexpr int64_t kOpenReachCells = 4;
uint32_t OpenCellsLeftBy(SectorMap& map, const PassabilityGrid& grid, float x, float y,
                         const K_Vector2* pStanding, uint32_t standingCount);
