#pragma once
// The precomputed sight disc every fog-of-war sight test walks: each cell of a 41 x 41 square
// around an observer, sorted by distance from the centre, with the two neighbours one step closer
// (its parents) and the cell's offset in the terrain's vertex grid. One global instance, built
// for the grid size of the level in play.
#include <cstdint>

constexpr int SIGHT_TABLE_SIZE = 41;
constexpr int kSightTableCells = SIGHT_TABLE_SIZE * SIGHT_TABLE_SIZE;
constexpr int kSightTableMaxRadius = SIGHT_TABLE_SIZE / 2; // 20 cells

struct SightRecord {
    float m_XOffset;      // world units: 2 x column offset
    float m_YOffset;      // world units: 2 x row offset
    int32_t m_SquareIndex; // (row + 20) x 41 + (column + 20)
    int32_t m_ParentA;
    int32_t m_ParentB;
    int32_t m_GridOffset; // row offset x grid width + column offset
};

class SightCircleTable {
public:
    SightCircleTable(); // empty, not built
    ~SightCircleTable();
    SightCircleTable(const SightCircleTable&) = delete;
    SightCircleTable& operator=(const SightCircleTable&) = delete;

    // Builds the records for a grid of that width and height (their grid offsets depend on it).
    void Build(int32_t gridWidth, int32_t gridHeight);
    int IsBuilt() const { return m_Built; }
    int IsBuiltFor(int32_t gridWidth, int32_t gridHeight) const {
        return m_Built && m_GridWidth == gridWidth && m_GridHeight == gridHeight;
    }

    static constexpr int kRecordCount = kSightTableCells - 1; // every cell but the centre
    static constexpr int kCentreIndex = kSightTableMaxRadius * SIGHT_TABLE_SIZE +
                                        kSightTableMaxRadius;

    const SightRecord* GetRecords() const { return m_Records; }
    // Just past the last record within n cells of the centre (n = 1..20).
    const SightRecord* GetDiscEnd(int n) const { return m_pRingEnds[n - 1]; }

    int32_t m_MaxRadius;
    SightRecord m_Records[kRecordCount];
    const SightRecord* m_pRingEnds[kSightTableMaxRadius];
    float m_Horizon[kSightTableCells]; // written by each sight test before it is read
    int32_t m_Built;
    int32_t m_GridWidth;
    int32_t m_GridHeight;

private:
    void BuildParents(int32_t* pParentA, int32_t* pParentB) const;
    void BuildRecords(const int32_t* pParentA, const int32_t* pParentB);
    static void SortByDistance(SightRecord* pRecords, float* pDistances);
};
