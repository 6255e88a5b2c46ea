/*
 * Loads a sector map block and answers which sector a point lies in and whether two areas connect.
 * Loading takes the header, the sectors, the area records and matrices if the layout has them,
 * then the row runs; areas, neighbours and matrices that were not stored are derived from the
 * sectors. A query turns a point into a cell, the cell into a sector, the sector into its area,
 * then tests a pair of matrix bits. Open bits feed the live matrix, which stays stale after a
 * change until it is flooded again. The floods share one scratch stack and need the area
 * neighbours first.
 */
#include "world/SectorMap.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The one bounded reader of the block: little-endian typed reads that fail past the end, and
// counts checked against the bytes left before anything is allocated for them. The first
// failure is reported, naming the file, the check and its offset; the load stops there.
class BlockReader {
public:
    explicit BlockReader(K_File& file) : m_File(file), m_End(file.GetSize()) {}
    int SizeKnown() const { return m_End >= 0; }
    int64_t Tell() const { return m_File.Tell(); }
    uint64_t Left() const {
        const int64_t left = m_End - m_File.Tell();
        return left > 0 ? uint64_t(left) : 0;
    }
    // The product is taken in 64 bits: callers pass counts read as 32 bits and element sizes of at
    // most 68, so it cannot wrap and slip under the limit.
    int Fits(uint64_t count, uint64_t size) const { return count * size <= Left(); }
    int Bytes(void* pOut, uint32_t size) {
        const int64_t at = m_File.Tell();
        // A size of 0 succeeds without touching the file, which an empty row relies on.
        return size == 0 || m_File.Read(pOut, 1, size) || PastEnd(at);
    }
    int U32(uint32_t& value) {
        uint8_t b[4];
        const int64_t at = m_File.Tell();
        if (!m_File.Read(b, 1, 4)) return PastEnd(at);
        // Put together byte by byte, so the result does not depend on the byte order or alignment
        // of the machine. On a short read the value is left untouched.
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return 1;
    }
    int I32(int32_t& value) {
        uint32_t raw;
        if (!U32(raw)) return 0;
        value = int32_t(raw);
        return 1;
    }
    int U16(uint16_t& value) {
        uint8_t b[2];
        const int64_t at = m_File.Tell();
        if (!m_File.Read(b, 1, 2)) return PastEnd(at);
        value = uint16_t(b[0] | b[1] << 8);
        return 1;
    }
    int F32(float& value) {
        uint32_t raw;
        if (!U32(raw)) return 0;
        std::memcpy(&value, &raw, 4);
        return 1;
    }

    int Fail(const char* check, int64_t offset) {
        // Only the first failure is reported. The 0 returned lets a caller end its own read with
        // the same statement that reports.
        if (!m_Failed) K_ReportRefusal(m_File, check, offset);
        m_Failed = 1;
        return 0;
    }
    int PastEnd(int64_t at) { return Fail("sector map runs past the end of the file", at); }

private:
    K_File& m_File;
    int64_t m_End;
    int m_Failed = 0;
};

constexpr uint64_t kMinPortalBytes = 12; // neighbour, word, value count
constexpr uint64_t kPortalRectBytes = 20;
// Version, id, area and portal count take 16 bytes, the centre 12, the kept block 20 and the five
// words 20: 68 in all.
constexpr uint64_t kMinOldSectorBytes = 68; // version .. the five words
// Four 32-bit fields (version, id, neighbour count, roadblock key) and the 16-bit flags: 4 x 4 + 2
// = 18.
constexpr uint64_t kMinAreaBytes = 18;

// Zeroed memory is what lets a half-read map be freed: pointers not yet filled in are null. A
// count of 0 still asks for one element, so an empty list does not depend on what a zero-sized
// allocation gives.
template <class T> T* AllocArray(uint64_t count) {
    return static_cast<T*>(K_AllocZeroed(size_t(count ? count : 1), sizeof(T)));
}

int ReadSector(BlockReader& r, PathSector& s, uint32_t sectorCount, uint32_t width,
               uint32_t height) {
    uint32_t version;
    const int64_t start = r.Tell();
    if (!r.U32(version)) return 0;
    // The version decides the tail of the record: 101 has the key and the rectangles, -2 the
    // rectangles alone. Any other value is read as the old form with neither, not refused.
    const int hasKey = version == uint32_t(kPathSectorVersion);
    const int hasRects = hasKey || version == uint32_t(kPathSectorVersionNoKey);
    uint32_t portalCount;
    if (!r.U32(s.m_Id) || !r.U32(s.m_AreaId) || !r.U32(portalCount) || !r.F32(s.m_Centre.x) ||
        !r.F32(s.m_Centre.y) || !r.F32(s.m_Centre.z) || !r.Bytes(s.m_Block, sizeof(s.m_Block)) ||
        !r.U32(s.m_Word) || !r.U32(s.m_FirstColumn) || !r.U32(s.m_EndColumn) ||
        !r.U32(s.m_FirstRow) || !r.U32(s.m_EndRow))
        return 0;
    s.m_RoadblockKey = -1;
    if (hasKey && !r.I32(s.m_RoadblockKey)) return 0;
    // Ends are exclusive, so an end equal to the map size is valid and first == end is an empty
    // range. The reported offset, start + 52, is that of the first column: 16 bytes of header, 12
    // of centre, 20 of block and 4 of word precede it.
    if (s.m_FirstColumn > s.m_EndColumn || s.m_EndColumn > width || s.m_FirstRow > s.m_EndRow ||
        s.m_EndRow > height)
        return r.Fail("sector's columns or rows lie outside the map", start + 52);
    if (!r.Fits(portalCount, kMinPortalBytes + (hasRects ? kPortalRectBytes : 0)))
        return r.Fail("sector's portals run past the end of the file", start + 12);
    s.m_pPortals = AllocArray<SectorPortal>(portalCount);
    // Set before the portals are read, so that a refusal halfway still frees the value lists read
    // so far; the entries after them are zero.
    s.m_PortalCount = portalCount;
    for (uint32_t k = 0; k < portalCount; ++k) {
        SectorPortal& p = s.m_pPortals[k];
        uint32_t valueCount;
        const int64_t portalAt = r.Tell();
        if (!r.U32(p.m_Neighbour) || !r.U32(p.m_Word) || !r.U32(valueCount)) return 0;
        // Checked against the total count, not the sectors read so far, as a portal may lead to a
        // later sector. BuildAreaNeighbours indexes the sectors with this number without testing
        // it again.
        if (p.m_Neighbour != kNoSector && p.m_Neighbour >= sectorCount)
            return r.Fail("portal leads to a sector beyond the sector count", portalAt);
        if (!r.Fits(valueCount, 2))
            return r.Fail("portal values run past the end of the file", portalAt + 8);
        p.m_pValues = AllocArray<uint16_t>(valueCount);
        p.m_ValueCount = valueCount;
        for (uint32_t v = 0; v < valueCount; ++v)
            if (!r.U16(p.m_pValues[v])) return 0;
    }
    // The rectangles follow the last portal's values as a separate run, one per portal in the same
    // order, so one index serves both arrays.
    if (hasRects) {
        s.m_pPortalRects = AllocArray<PortalRect>(portalCount);
        for (uint32_t k = 0; k < portalCount; ++k) {
            PortalRect& rect = s.m_pPortalRects[k];
            if (!r.U32(rect.m_Word) || !r.F32(rect.m_X0) || !r.F32(rect.m_Y0) ||
                !r.F32(rect.m_X1) || !r.F32(rect.m_Y1))
                return 0;
        }
    }
    return 1;
}

int ReadArea(BlockReader& r, PathArea& a, uint32_t index, uint32_t areaCount) {
    uint32_t version, neighbourCount;
    const int64_t start = r.Tell();
    if (!r.U32(version)) return 0;
    if (version != kPathAreaVersion) return r.Fail("area version is unknown", start);
    if (!r.U32(a.m_Id) || !r.U32(neighbourCount) || !r.I32(a.m_RoadblockKey) || !r.U16(a.m_Flags))
        return 0;
    // Area ids index the reachability matrices: each must be its own index.
    if (a.m_Id != index) return r.Fail("area id is not its index", start + 4);
    if (!r.Fits(neighbourCount, 4))
        return r.Fail("area neighbours run past the end of the file", start + 8);
    a.m_pNeighbours = AllocArray<uint32_t>(neighbourCount);
    a.m_NeighbourCount = neighbourCount;
    for (uint32_t k = 0; k < neighbourCount; ++k) {
        const int64_t at = r.Tell();
        if (!r.U32(a.m_pNeighbours[k])) return 0;
        // The floods use these numbers directly as indices into the areas and as bit positions, so
        // one out of range has to be refused here.
        if (a.m_pNeighbours[k] >= areaCount)
            return r.Fail("area neighbour is beyond the area count", at);
    }
    return 1;
}

int ReadRows(BlockReader& r, SectorRows& rows, uint32_t width, uint32_t height,
             uint32_t sectorCount) {
    uint32_t rowCount;
    const int64_t start = r.Tell();
    if (!r.U32(rows.m_Word) || !r.U32(rowCount)) return 0;
    if (rowCount != height) return r.Fail("row count is not the map's height", start + 4);
    if (!r.Fits(rowCount, 4)) return r.Fail("row sizes run past the end of the file", start + 4);
    rows.m_pRowSizes = AllocArray<uint32_t>(rowCount);
    rows.m_ppRows = AllocArray<uint8_t*>(rowCount);
    rows.m_RowCount = rowCount;
    // The sizes of all rows come first, then the runs of all rows, hence two loops.
    for (uint32_t y = 0; y < rowCount; ++y) {
        const int64_t at = r.Tell();
        if (!r.U32(rows.m_pRowSizes[y])) return 0;
        // Whole runs only: the loop over the runs below reads three bytes at each step and would
        // otherwise pass the end of the row.
        if (rows.m_pRowSizes[y] % 3 != 0)
            return r.Fail("row size is not a whole number of runs", at);
    }
    for (uint32_t y = 0; y < rowCount; ++y) {
        const uint32_t size = rows.m_pRowSizes[y];
        const int64_t rowAt = r.Tell();
        if (!r.Fits(size, 1)) return r.Fail("row runs past the end of the file", rowAt);
        rows.m_ppRows[y] = AllocArray<uint8_t>(size);
        if (!r.Bytes(rows.m_ppRows[y], size)) return 0;
        uint32_t covered = 0;
        for (uint32_t at = 0; at < size; at += 3) {
            const uint8_t* run = rows.m_ppRows[y] + at;
            const uint32_t sector = uint32_t(run[0]) | uint32_t(run[1]) << 8;
            if (sector != kNoSector && sector >= sectorCount)
                return r.Fail("row run names a sector beyond the sector count", rowAt + at);
            // The length is stored less one: 0 covers one cell and 255 covers 256, so a single run
            // can fill the widest row. Runs that end before the map's width are accepted, and the
            // cells after them belong to no sector.
            covered += uint32_t(run[2]) + 1;
            if (covered > width)
                return r.Fail("row runs cover more than the map's width", rowAt + at);
        }
    }
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

PathSector::PathSector()
    : m_Id(kNoSector), m_AreaId(kNoArea), m_PortalCount(0), m_Centre(0, 0, 0), m_Block(), m_Word(0),
      m_FirstColumn(0), m_EndColumn(0), m_FirstRow(0), m_EndRow(0), m_RoadblockKey(-1), m_State(1),
      m_pPortals(nullptr), m_pPortalRects(nullptr) {}

void PathSector::Free() {
    // The value lists hang off the portals, so they go before the portal array. Clearing the
    // pointers and the count afterwards makes a second call, such as the destructor's, find
    // nothing to free.
    for (uint32_t k = 0; m_pPortals && k < m_PortalCount; ++k) K_Free(m_pPortals[k].m_pValues);
    K_Free(m_pPortals);
    K_Free(m_pPortalRects);
    m_pPortals = nullptr;
    m_pPortalRects = nullptr;
    m_PortalCount = 0;
}

int PathSector::FindPortal(uint32_t neighbour, uint32_t* pPortal) const {
    // The first match wins when several portals lead to the same sector.
    for (uint32_t k = 0; k < m_PortalCount; ++k)
        if (m_pPortals[k].m_Neighbour == neighbour) {
            if (pPortal) *pPortal = k;
            return 1;
        }
    return 0;
}

K_Vector2 PathSector::PortalCentre(uint32_t portal) const {
    if (!m_pPortalRects || portal >= m_PortalCount) return K_Vector2(m_Centre.x, m_Centre.y);
    const PortalRect& r = m_pPortalRects[portal];
    if (r.m_X0 == r.m_X1 && r.m_Y0 == r.m_Y1) return K_Vector2(r.m_X0, r.m_Y0);
    // The midpoint of the segment: one from (10, 6) to (14, 6) gives (12, 6).
    return K_Vector2(r.m_X0 + (r.m_X1 - r.m_X0) / 2.0f, r.m_Y0 + (r.m_Y1 - r.m_Y0) / 2.0f);
}

// Where the line a-b crosses the portal's segment, kept on the segment; a line parallel to it
// takes the portal's centre.
K_Vector2 PathSector::ClipToPortal(uint32_t portal, const K_Vector2& a, const K_Vector2& b) const {
    if (!m_pPortalRects || portal >= m_PortalCount) return PortalCentre(portal);
    const PortalRect& r = m_pPortalRects[portal];
    if (r.m_X0 == r.m_X1 && r.m_Y0 == r.m_Y1) return K_Vector2(r.m_X0, r.m_Y0);
    // The cross product of the segment's direction with that of a-b. For the segment (4, 0)-(4,
    // 8), a = (0, 2) and b = (8, 6) it is 4 x 0 - 8 x 8 = -64, and t below is (-16 - 16) / -64 =
    // 0.5, the point (4, 4).
    const float denom = (b.y - a.y) * (r.m_X1 - r.m_X0) - (r.m_Y1 - r.m_Y0) * (b.x - a.x);
    // Near zero means parallel, and also a and b at the same point; dividing would give a huge or
    // undefined t.
    if (denom >= -0.001f && denom <= 0.001f) return PortalCentre(portal);
    const float t = ((b.x - a.x) * (r.m_Y0 - a.y) - (b.y - a.y) * (r.m_X0 - a.x)) / denom;
    float x = r.m_X0 + (r.m_X1 - r.m_X0) * t;
    float y = r.m_Y0 + (r.m_Y1 - r.m_Y0) * t;
    // t is not limited to 0..1, so a crossing beyond an end is pulled back to that end: with b =
    // (8, 30) in the example above t is 2, y is 16 and becomes 8. The ends may be stored in either
    // order, while std::clamp needs the lower bound first, hence min and max.
    x = std::clamp(x, std::min(r.m_X0, r.m_X1), std::max(r.m_X0, r.m_X1));
    y = std::clamp(y, std::min(r.m_Y0, r.m_Y1), std::max(r.m_Y0, r.m_Y1));
    return K_Vector2(x, y);
}

PathArea::PathArea()
    : m_Id(kNoArea), m_RoadblockKey(-1), m_Flags(1), m_NeighbourCount(0), m_pNeighbours(nullptr) {}

void PathArea::Free() {
    K_Free(m_pNeighbours);
    m_pNeighbours = nullptr;
    m_NeighbourCount = 0;
}

void SectorRows::Free() {
    // After a refused load some row pointers may still be null, as the pointer array starts zeroed
    // and is filled row by row.
    for (uint32_t y = 0; m_ppRows && y < m_RowCount; ++y) K_Free(m_ppRows[y]);
    K_Free(m_ppRows);
    K_Free(m_pRowSizes);
    K_Free(m_pCells);
    m_ppRows = nullptr;
    m_pRowSizes = nullptr;
    m_pCells = nullptr;
    m_CellColumns = 0;
    m_RowCount = 0;
    m_Word = 0;
}

// Larger maps than this many cells keep to the runs: the table is a help, not a need.
constexpr uint64_t kMostTableCells = uint64_t(1) << 22;

void SectorRows::FillCells(uint32_t columns) {
    // The old table goes first and the column count drops to 0, so that each early return below
    // leaves look-ups on the runs.
    K_Free(m_pCells);
    m_pCells = nullptr;
    m_CellColumns = 0;
    const uint64_t cells = uint64_t(columns) * m_RowCount;
    if (cells == 0 || cells > kMostTableCells) return;
    m_pCells = static_cast<uint16_t*>(K_Alloc(size_t(cells) * sizeof(uint16_t)));
    if (!m_pCells) return;
    // Set only once the table exists: Lookup takes a column below this count as proof that there
    // is a table to read.
    m_CellColumns = columns;
    for (uint32_t row = 0; row < m_RowCount; ++row) FillCellRow(row);
}

void SectorRows::FillCellRow(uint32_t row) {
    if (!m_pCells || row >= m_RowCount) return;
    uint16_t* pRow = m_pCells + size_t(row) * m_CellColumns;
    // Read from the runs and not through Lookup, which would answer from the very table being
    // filled. Cells past the runs get 0xFFFF, which is kNoSector and fits the 16 bits.
    for (uint32_t column = 0; column < m_CellColumns; ++column)
        pRow[column] = uint16_t(LookupRuns(column, row));
}

uint32_t SectorRows::Lookup(uint32_t column, uint32_t row) const {
    if (row >= m_RowCount) return kNoSector;
    // Without a table the column count is 0, so this test fails for each column and the runs
    // answer.
    if (column < m_CellColumns) return m_pCells[size_t(row) * m_CellColumns + column];
    return LookupRuns(column, row);
}

uint32_t SectorRows::LookupRuns(uint32_t column, uint32_t row) const {
    if (row >= m_RowCount) return kNoSector;
    const uint8_t* runs = m_ppRows[row];
    uint32_t covered = 0;
    for (uint32_t at = 0; at + 3 <= m_pRowSizes[row]; at += 3) {
        // Covered is the first column after this run. With runs of 5 cells of sector 3 and 2 cells
        // of sector 7, column 4 gives 3, column 5 gives 7 and column 7 gives none.
        covered += uint32_t(runs[at + 2]) + 1;
        if (covered > column) return uint32_t(runs[at]) | uint32_t(runs[at + 1]) << 8;
    }
    return kNoSector;
}

// ---------------------------------------------------------------------------------------------

SectorMap::SectorMap()
    : m_Width(0), m_Height(0), m_SectorCount(0), m_pSectors(nullptr), m_AreaCount(0),
      m_pAreas(nullptr), m_pFloodStack(nullptr), m_FloodStackSize(0) {}

void SectorMap::Free() {
    if (m_pSectors) {
        // The sectors were constructed in place in plain memory, so their destructors are called
        // by hand before the block is released; the same holds for the areas.
        for (uint32_t s = 0; s < m_SectorCount; ++s) m_pSectors[s].~PathSector();
        K_Free(m_pSectors);
    }
    if (m_pAreas) {
        for (uint32_t a = 0; a < m_AreaCount; ++a) m_pAreas[a].~PathArea();
        K_Free(m_pAreas);
    }
    m_pSectors = nullptr;
    m_pAreas = nullptr;
    m_SectorCount = m_AreaCount = 0;
    m_Width = m_Height = 0;
    m_Rows.Free();
    m_StaticReach.Free();
    m_LiveReach.Free();
    K_Free(m_pFloodStack);
    m_pFloodStack = nullptr;
    m_FloodStackSize = 0;
}

int SectorMap::Load(K_File& file) {
    Free();
    // A refusal may leave sectors, areas or rows half filled. Freeing them here lets LoadBlock
    // return from any point without cleaning up.
    if (!LoadBlock(file)) {
        Free();
        return 0;
    }
    return 1;
}

int SectorMap::LoadBlock(K_File& file) {
    BlockReader r(file);
    if (!r.SizeKnown()) return r.Fail("sector map file size is unknown", -1);
    uint32_t first, width, height, sectorCount, areaCount = 0;
    const int64_t start = r.Tell();
    if (!r.U32(first)) return 0;
    int newLayout = 0;
    // A first word below 500000 is itself the width. From 500000 up the width follows in the next
    // word, but only exactly 500000 brings an area count and area records; a larger one is
    // otherwise read like the old layout.
    if (first < kSectorMapNewLayout) {
        width = first;
    } else {
        if (!r.U32(width)) return 0;
        newLayout = first == kSectorMapNewLayout;
    }
    // In both forms the width is the word just before this one, hence heightAt - 4 in its refusal.
    const int64_t heightAt = r.Tell();
    if (!r.U32(height) || !r.U32(sectorCount)) return 0;
    if (width == 0 || width > kSectorMapMaxSize)
        return r.Fail("map width is 0 or too large", heightAt - 4);
    if (height == 0 || height > kSectorMapMaxSize)
        return r.Fail("map height is 0 or too large", heightAt);
    if (newLayout && !r.U32(areaCount)) return 0;
    // Row runs name sectors in 16 bits with 0xFFFF as none.
    if (sectorCount >= kNoSector) return r.Fail("sector count is 65535 or more", heightAt + 4);
    if (!r.Fits(sectorCount, kMinOldSectorBytes))
        return r.Fail("sectors run past the end of the file", heightAt + 4);
    if (areaCount > kSectorMapMaxAreas) return r.Fail("area count is too large", heightAt + 8);
    if (!r.Fits(areaCount, kMinAreaBytes))
        return r.Fail("areas run past the end of the file", heightAt + 8);
    m_Width = width;
    m_Height = height;

    m_pSectors = AllocArray<PathSector>(sectorCount);
    // Each sector is constructed before the first is read and before the count is set, so Free
    // after a refusal destroys only valid objects.
    for (uint32_t s = 0; s < sectorCount; ++s) new (&m_pSectors[s]) PathSector();
    m_SectorCount = sectorCount;
    for (uint32_t s = 0; s < sectorCount; ++s) {
        const int64_t sectorAt = r.Tell();
        if (!ReadSector(r, m_pSectors[s], sectorCount, width, height)) return 0;
        // Only the new layout knows its area count by now; the old one derives it from these ids
        // later.
        if (newLayout && m_pSectors[s].m_AreaId != kNoArea && m_pSectors[s].m_AreaId >= areaCount)
            return r.Fail("sector's area is beyond the area count", sectorAt + 8);
    }

    int matricesRead = 0;
    if (newLayout) {
        m_pAreas = AllocArray<PathArea>(areaCount);
        for (uint32_t a = 0; a < areaCount; ++a) new (&m_pAreas[a]) PathArea();
        m_AreaCount = areaCount;
        for (uint32_t a = 0; a < areaCount; ++a)
            if (!ReadArea(r, m_pAreas[a], a, areaCount)) return 0;
        uint32_t flag;
        if (!r.U32(flag)) return 0;
        if (flag) {
            // At the limit of 8192 areas this is 67108864, so the 32-bit product cannot overflow.
            const uint32_t bits = areaCount * areaCount;
            // The live matrix is stored before the static one. Both are read straight from the
            // file, and the reader carries on from where they leave its position.
            K_BitArray* const matrices[2] = {&m_LiveReach, &m_StaticReach};
            for (K_BitArray* pMatrix : matrices) {
                const int64_t at = r.Tell();
                K_RefusalReason why;
                if (!pMatrix->Read(file, &why)) return r.Fail(why.m_Check, why.m_Offset);
                if (pMatrix->GetBitCount() != bits)
                    return r.Fail("reachability matrix is not area count squared", at + 4);
            }
            matricesRead = 1;
        }
    }
    if (!ReadRows(r, m_Rows, width, height, sectorCount)) return 0;
    m_Rows.FillCells(width);

    if (!newLayout) {
        if (!BuildAreasFromSectors())
            return r.Fail("sectors' area ids do not run 0, 1, 2... below the area limit", start);
        BuildAreaNeighbours();
    }
    // Room for the start plus one entry per neighbour link. It is needed even when the matrices
    // were stored, because RebuildReachability floods again after a roadblock changes.
    uint64_t links = 1;
    for (uint32_t a = 0; a < m_AreaCount; ++a) links += m_pAreas[a].m_NeighbourCount;
    m_pFloodStack = AllocArray<uint32_t>(links);
    m_FloodStackSize = uint32_t(links);
    // Stored matrices are kept as read. Otherwise, and so for each block without area records,
    // they are flooded from the neighbours, which must be complete by now.
    if (!matricesRead) BuildReachability();
    return 1;
}

// Old layout: one area per distinct area id of the sectors, ascending, taking the roadblock key
// and state of its first sector. The ids index the matrices, so they must run 0 .. count - 1;
// sectors with no area (0xFFFF) belong to none.
int SectorMap::BuildAreasFromSectors() {
    uint32_t count = 0;
    for (uint32_t s = 0; s < m_SectorCount; ++s) {
        const uint32_t id = m_pSectors[s].m_AreaId;
        if (id == kNoArea) continue;
        // Refused before the allocation, since the highest id alone sets how many areas are made.
        if (id >= kSectorMapMaxAreas) return 0;
        if (id + 1 > count) count = id + 1;
    }
    m_pAreas = AllocArray<PathArea>(count);
    for (uint32_t a = 0; a < count; ++a) new (&m_pAreas[a]) PathArea();
    m_AreaCount = count;
    for (uint32_t s = 0; s < m_SectorCount; ++s) {
        const PathSector& sector = m_pSectors[s];
        if (sector.m_AreaId == kNoArea) continue;
        PathArea& area = m_pAreas[sector.m_AreaId];
        // A claimed id means that an earlier sector has already given this area its key and state.
        if (area.m_Id != kNoArea) continue;
        area.m_Id = sector.m_AreaId;
        area.m_RoadblockKey = sector.m_RoadblockKey;
        area.m_Flags = sector.m_State;
    }
    for (uint32_t a = 0; a < count; ++a)
        if (m_pAreas[a].m_Id != a) return 0;
    return 1;
}

// Neighbours of area i: the areas of the sectors that the portals of i's sectors lead to,
// other than i itself and none; distinct, ascending.
void SectorMap::BuildAreaNeighbours() {
    // One pair per portal is the most there can be, so the array needs no growing.
    uint64_t pairCount = 0;
    for (uint32_t s = 0; s < m_SectorCount; ++s) pairCount += m_pSectors[s].m_PortalCount;
    uint64_t* pPairs = AllocArray<uint64_t>(pairCount);
    uint64_t used = 0;
    for (uint32_t s = 0; s < m_SectorCount; ++s) {
        const PathSector& sector = m_pSectors[s];
        if (sector.m_AreaId == kNoArea) continue;
        for (uint32_t k = 0; k < sector.m_PortalCount; ++k) {
            const uint32_t neighbour = sector.m_pPortals[k].m_Neighbour;
            if (neighbour == kNoSector) continue;
            const uint32_t other = m_pSectors[neighbour].m_AreaId;
            if (other == kNoArea || other == sector.m_AreaId) continue;
            // The area goes in the high half and its neighbour in the low half, so one plain sort
            // groups the pairs by area and puts each group's neighbours in ascending order.
            pPairs[used++] = uint64_t(sector.m_AreaId) << 32 | other;
        }
    }
    std::sort(pPairs, pPairs + used);
    used = uint64_t(std::unique(pPairs, pPairs + used) - pPairs);
    // Runs one step past the last pair to close the last group. With the pairs (0,1), (0,2),
    // (1,0), i = 2 closes area 0 with two neighbours and i = 3 closes area 1 with one. With no
    // pairs nothing is written, and such areas keep a count of 0.
    for (uint64_t i = 0, start = 0; i <= used; ++i) {
        if (i < used && (pPairs[i] >> 32) == (pPairs[start] >> 32)) continue;
        if (i > start) {
            PathArea& area = m_pAreas[pPairs[start] >> 32];
            area.m_NeighbourCount = uint32_t(i - start);
            area.m_pNeighbours = AllocArray<uint32_t>(i - start);
            for (uint64_t j = start; j < i; ++j)
                area.m_pNeighbours[j - start] = uint32_t(pPairs[j]);
        }
        start = i;
    }
    K_Free(pPairs);
}

void SectorMap::BuildReachability() {
    const uint32_t bits = m_AreaCount * m_AreaCount;
    m_StaticReach.Resize(bits);
    m_LiveReach.Resize(bits);
    for (uint32_t a = 0; a < m_AreaCount; ++a) {
        FloodStatic(a);
        FloodLive(a);
    }
}

void SectorMap::RebuildReachability() {
    // The floods only set bits and take a set bit as already visited, so without clearing, a
    // closed area would stay reachable. The static matrix ignores the open states and needs no
    // rebuild.
    m_LiveReach.ClearAll();
    for (uint32_t a = 0; a < m_AreaCount; ++a) FloodLive(a);
}

// Each area is expanded at most once per flood, so the stack never holds more than one entry
// per neighbour link plus the start.
void SectorMap::FloodStatic(uint32_t start) {
    const uint32_t n = m_AreaCount;
    uint32_t top = 0;
    m_pFloodStack[top++] = start;
    while (top) {
        const uint32_t a = m_pFloodStack[--top];
        // Row start, column a: with 4 areas, start 1 and a 3 give bit 7. The bit is both the
        // result and the visited mark, so an area pushed more than once is expanded only the first
        // time.
        const uint32_t bit = n * start + a;
        if (m_StaticReach.Test(bit)) continue;
        m_StaticReach.Set(bit);
        const PathArea& area = m_pAreas[a];
        for (uint32_t k = 0; k < area.m_NeighbourCount; ++k)
            m_pFloodStack[top++] = area.m_pNeighbours[k];
    }
}

// A closed area is reached (it gets its own bit) but passes nothing on, and closed neighbours
// are not entered: a closed area is reachable only from itself.
void SectorMap::FloodLive(uint32_t start) {
    const uint32_t n = m_AreaCount;
    uint32_t top = 0;
    m_pFloodStack[top++] = start;
    while (top) {
        const uint32_t a = m_pFloodStack[--top];
        const uint32_t bit = n * start + a;
        if (m_LiveReach.Test(bit)) continue;
        m_LiveReach.Set(bit);
        const PathArea& area = m_pAreas[a];
        if (!area.IsOpen()) continue;
        for (uint32_t k = 0; k < area.m_NeighbourCount; ++k) {
            const uint32_t next = area.m_pNeighbours[k];
            if (m_pAreas[next].IsOpen()) m_pFloodStack[top++] = next;
        }
    }
}

void SectorMap::SetAreaOpen(uint32_t area, int open) {
    if (area >= m_AreaCount) return;
    if (open)
        m_pAreas[area].m_Flags |= 1;
    else
        m_pAreas[area].m_Flags &= uint16_t(~1u);
}

void SectorMap::SetRoadblockOpen(int32_t key, int open) {
    // -1 stands for no roadblock; let through, it would match each ordinary sector and change its
    // state.
    if (key == -1) return;
    for (uint32_t s = 0; s < m_SectorCount; ++s) {
        PathSector& sector = m_pSectors[s];
        if (sector.m_RoadblockKey != key) continue;
        if (open)
            sector.m_State |= 1;
        else
            sector.m_State &= uint16_t(~1u);
        // The area follows only if it carries a roadblock key of its own, so a keyed sector inside
        // an ordinary area does not close that area. The range test also leaves out sectors with
        // no area.
        if (sector.m_AreaId < m_AreaCount && m_pAreas[sector.m_AreaId].m_RoadblockKey != -1)
            SetAreaOpen(sector.m_AreaId, open);
    }
    // Once after the loop, as each rebuild floods from each area.
    RebuildReachability();
}

// Points with a negative coordinate are outside the map too (truncation would fold (-2, 0)
// into column 0).
uint32_t SectorMap::LookupCell(float x, float y) const {
    // Cells are 2 units wide: the point (5, 3) lies in column 2, row 1.
    const float cx = 0.5f * x;
    const float cy = 0.5f * y;
    // Written as a negated test so that a NaN coordinate, for which each comparison is false, is
    // also outside and never reaches the conversion to an integer.
    if (!(cx >= 0.0f && cx < float(m_Width) && cy >= 0.0f && cy < float(m_Height)))
        return kNoSector;
    return m_Rows.Lookup(uint32_t(cx), uint32_t(cy));
}

uint32_t SectorMap::FindSector(float x, float y) const {
    if (m_SectorCount == 0) return kNoSector;
    const uint32_t found = LookupCell(x, y);
    if (found != kNoSector) return found;
    // A point on a cell border (even whole coordinates) may take a neighbouring cell's sector.
    auto onBorder = [](float v) { return v == std::floor(v) && std::fmod(v, 2.0f) == 0.0f; };
    const int xBorder = onBorder(x);
    const int yBorder = onBorder(y);
    const float width = float(m_Width) * 2.0f;
    const float height = float(m_Height) * 2.0f;
    struct Try {
        int use;
        float x, y;
    };
    // Zeroed, so entries not filled in below are skipped; a point on no border has none to try.
    Try tries[4] = {};
    // The conditions keep a try inside the map. On the far edge of a map 64 cells wide, x = 128 is
    // outside for LookupCell, but x - 1 = 127 finds column 63.
    if (xBorder && !yBorder) {
        tries[0] = {x > 1, x - 1, y};
        tries[1] = {x < width - 1, x + 1, y};
    } else if (yBorder && !xBorder) {
        tries[0] = {y > 1, x, y - 1};
        tries[1] = {y < height - 1, x, y + 1};
    } else if (xBorder && yBorder) {
        // On a corner the four cells that meet there are tried diagonally. The order is fixed, so
        // of several sectors the one on the lower x side wins.
        tries[0] = {x > 1 && y > 1, x - 1, y - 1};
        tries[1] = {x > 1 && y < height - 1, x - 1, y + 1};
        tries[2] = {x < width - 1 && y > 1, x + 1, y - 1};
        tries[3] = {x < width - 1 && y < height - 1, x + 1, y + 1};
    }
    for (const Try& t : tries) {
        if (!t.use) continue;
        const uint32_t sector = LookupCell(t.x, t.y);
        if (sector != kNoSector) return sector;
    }
    return kNoSector;
}

uint32_t SectorMap::GetArea(uint32_t sector) const {
    if (sector >= m_SectorCount) return kNoArea;
    return m_pSectors[sector].m_AreaId;
}

int SectorMap::Connected(const K_BitArray& matrix, uint32_t n, uint32_t a, uint32_t b) {
    if (a >= n || b >= n) return 0; // kNoArea included
    // Either direction is enough, since neighbour lists may link one way only. With n = 4, areas 1
    // and 3 are joined by bit 13 (from 3 to 1) or bit 7 (from 1 to 3). An area's own flood sets
    // its diagonal bit, so it is connected to itself even when closed.
    return matrix.Test(a + b * n) || matrix.Test(b + a * n);
}

int SectorMap::AreasConnected(uint32_t a, uint32_t b) const {
    return Connected(m_LiveReach, m_AreaCount, a, b);
}

int SectorMap::AreasConnectedStatic(uint32_t a, uint32_t b) const {
    return Connected(m_StaticReach, m_AreaCount, a, b);
}

int SectorMap::CanReach(const K_Vector3& p, const K_Vector3& q) const {
    const uint32_t from = FindSector(p.x, p.y);
    const uint32_t to = FindSector(q.x, q.y);
    if (from == kNoSector || to == kNoSector) return 0;
    // Uses the live matrix, so closed roadblocks count. Sectors that belong to no area give 0,
    // even when both points lie in the same one.
    return AreasConnected(GetArea(from), GetArea(to));
}
