/*
 * Precomputes the cells of a square around an observer, nearest first, so that a walk over the
 * records meets both parents of a cell before the cell itself. Build works out the parent indices,
 * then fills and sorts the records and marks where each whole radius ends. The sort runs on local
 * arrays that still hold the centre; the other cells are then copied into the members. The grid
 * size is stored first because the records' grid offsets are worked from it.
 */
#include "world/SightCircleTable.h"

#include <cfloat>
#include <cmath>

namespace sight_table {

int Sign(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Row and column run from -20 to 20: the corner (-20, -20) gives 0 and the centre 20 * 41 + 20 =
// 840.
int SquareIndex(int row, int column) {
    return (row + kSightTableMaxRadius) * SIGHT_TABLE_SIZE + (column + kSightTableMaxRadius);
}

} // namespace sight_table

SightCircleTable::SightCircleTable()
    : m_MaxRadius(kSightTableMaxRadius), m_Records(), m_pRingEnds(), m_Horizon(), m_Built(0),
      m_GridWidth(0), m_GridHeight(0) {}

SightCircleTable::~SightCircleTable() {
    m_Built = 0;
}

void SightCircleTable::Build(int32_t gridWidth, int32_t gridHeight) {
    m_GridWidth = gridWidth;
    m_GridHeight = gridHeight;
    int32_t parentA[kSightTableCells];
    int32_t parentB[kSightTableCells];
    BuildParents(parentA, parentB);
    BuildRecords(parentA, parentB);
    // The centre has no record, yet the innermost cells name it as parent, so its horizon is set
    // here, to the lowest finite float.
    m_Horizon[kCentreIndex] = -FLT_MAX;
    m_Built = 1;
}

// Each cell's neighbours one step toward the centre: the diagonal step and the straight step
// along the longer axis, so both parents are strictly closer than the cell.
void SightCircleTable::BuildParents(int32_t* pParentA, int32_t* pParentB) const {
    using namespace sight_table;
    for (int i = -kSightTableMaxRadius; i <= kSightTableMaxRadius; ++i)
        for (int j = -kSightTableMaxRadius; j <= kSightTableMaxRadius; ++j) {
            const int own = SquareIndex(i, j);
            const int i1 = i - Sign(i);
            const int j1 = j - Sign(j);
            int a = own, b = own;
            if (i == 0 && j == 0) {
            } else if (i == j || i == -j) {
                a = b = SquareIndex(i1, j1);
            } else if (j == 0) {
                a = b = SquareIndex(i1, 0);
            } else if (i == 0) {
                a = b = SquareIndex(0, j1);
            } else {
                a = SquareIndex(i1, j1);
                // The second parent steps along the longer axis only: (1, 3) has parents (0, 2)
                // and (1, 2), while (3, 1) has (2, 0) and (2, 1).
                b = (i < 0 ? -i : i) < (j < 0 ? -j : j) ? SquareIndex(i, j1) : SquareIndex(i1, j);
            }
            pParentA[own] = a;
            pParentB[own] = b;
        }
}

void SightCircleTable::BuildRecords(const int32_t* pParentA, const int32_t* pParentB) {
    using namespace sight_table;
    SightRecord all[kSightTableCells];
    float distances[kSightTableCells];
    int n = 0;
    for (int i = -kSightTableMaxRadius; i <= kSightTableMaxRadius; ++i)
        for (int j = -kSightTableMaxRadius; j <= kSightTableMaxRadius; ++j) {
            const int own = SquareIndex(i, j);
            SightRecord& r = all[n];
            r.m_XOffset = 2.0f * float(j);
            r.m_YOffset = 2.0f * float(i);
            r.m_SquareIndex = own;
            r.m_ParentA = pParentA[own];
            r.m_ParentB = pParentB[own];
            // Negative for cells before the centre: with a grid 100 wide, row -1 and column 2 give
            // -98.
            r.m_GridOffset = i * m_GridWidth + j;
            distances[n] = std::sqrt(float(i * i + j * j));
            ++n;
        }
    SortByDistance(all, distances);

    // The centre (distance 0) sorts first and is dropped.
    for (int k = 1; k < kSightTableCells; ++k) m_Records[k - 1] = all[k];
    for (int r = 0; r < kSightTableMaxRadius; ++r) m_pRingEnds[r] = m_Records + kRecordCount;
    float radius = 1.0f;
    for (int k = 1; k < kSightTableCells; ++k) {
        // The first cell beyond a radius closes that disc. Four cells lie at distance 1, so k = 5
        // is the first beyond it and the end is m_Records + 4. One step per cell is enough, since
        // a cell lies at each whole distance up to 20.
        if (distances[k] > radius && radius <= float(kSightTableMaxRadius)) {
            m_pRingEnds[int(radius) - 1] = m_Records + (k - 1);
            radius += 1.0f;
        }
    }
}

// Ascending distance; equal distances by square index, so the order is the same everywhere
// (it does not change any result: parents are always strictly closer). Once per level.
void SightCircleTable::SortByDistance(SightRecord* pRecords, float* pDistances) {
    for (int k = 1; k < kSightTableCells; ++k) {
        const SightRecord record = pRecords[k];
        const float distance = pDistances[k];
        int m = k;
        // Exact float comparison works here because equal sums of squares give equal roots: (3, 4)
        // and (5, 0) are both 5.
        while (m > 0 && (pDistances[m - 1] > distance ||
                         (pDistances[m - 1] == distance &&
                          pRecords[m - 1].m_SquareIndex > record.m_SquareIndex))) {
            pRecords[m] = pRecords[m - 1];
            pDistances[m] = pDistances[m - 1];
            --m;
        }
        pRecords[m] = record;
        pDistances[m] = distance;
    }
}
