/*
 * Checks the records a built SightCircleTable holds for the 41 x 41 square of cells around an
 * observer. One test walks them in order, checking coverage, ascending distance, offsets and
 * parents, then compares each disc end with the distances on both sides of it. The other looks up
 * single cells and compares their two parents with hand-worked answers. A table must be built for
 * a grid width before its records are read.
 */
#include "world/SightCircleTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace sightcircletable_test {

struct Cell {
    int row, column;
};

// Undoes the square's row-major numbering, with the centre at (0, 0): index 39 is row 0 - 20 =
// -20, column 39 - 20 = 19.
Cell CellOf(int squareIndex) {
    return {squareIndex / SIGHT_TABLE_SIZE - 20, squareIndex % SIGHT_TABLE_SIZE - 20};
}

int SquaredDistance(int squareIndex) {
    const Cell c = CellOf(squareIndex);
    return c.row * c.row + c.column * c.column;
}

TEST(SightCircleTable, RecordsCoverTheSquareInDistanceOrderWithStrictlyCloserParents) {
    const int32_t kWidth = 77;
    auto table = std::make_unique<SightCircleTable>();
    EXPECT_FALSE(table->IsBuilt());
    table->Build(kWidth, 50);
    ASSERT_TRUE(table->IsBuiltFor(kWidth, 50));
    EXPECT_FALSE(table->IsBuiltFor(kWidth + 1, 50));
    EXPECT_EQ(table->m_MaxRadius, 20);

    std::set<int> seen;
    int previous = 0;
    for (int k = 0; k < SightCircleTable::kRecordCount; ++k) {
        const SightRecord& r = table->GetRecords()[k];
        const Cell c = CellOf(r.m_SquareIndex);
        ASSERT_TRUE(seen.insert(r.m_SquareIndex).second) << "each cell once";
        ASSERT_NE(r.m_SquareIndex, SightCircleTable::kCentreIndex) << "no centre record";
        const int d = SquaredDistance(r.m_SquareIndex);
        ASSERT_GE(d, previous) << "ascending distance at " << k;
        previous = d;
        EXPECT_EQ(r.m_XOffset, 2.0f * float(c.column));
        EXPECT_EQ(r.m_YOffset, 2.0f * float(c.row));
        // The step in a grid kWidth cells wide: row 1, column -2 gives 77 - 2 = 75.
        EXPECT_EQ(r.m_GridOffset, c.row * kWidth + c.column);
        for (int parent : {r.m_ParentA, r.m_ParentB}) {
            ASSERT_LT(SquaredDistance(parent), d) << "parent strictly closer, record " << k;
            const Cell p = CellOf(parent);
            EXPECT_LE(std::abs(p.row - c.row), 1);
            EXPECT_LE(std::abs(p.column - c.column), 1);
        }
    }
    EXPECT_EQ(seen.size(), size_t(41 * 41 - 1));

    // Ring end n - 1 lies just past the last record within n cells.
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        const SightRecord* pEnd = table->GetDiscEnd(n);
        ASSERT_GT(pEnd, table->GetRecords());
        EXPECT_LE(SquaredDistance((pEnd - 1)->m_SquareIndex), n * n);
        // Reading pEnd works even for n = 20, because the square's corners lie at squared distance
        // 800, beyond 400.
        EXPECT_GT(SquaredDistance(pEnd->m_SquareIndex), n * n);
    }
    // Hand-counted discs: 4 cells within 1, 12 within 2 (the centre left out).
    EXPECT_EQ(table->GetDiscEnd(1) - table->GetRecords(), 4);
    EXPECT_EQ(table->GetDiscEnd(2) - table->GetRecords(), 12);
}

TEST(SightCircleTable, ParentsStepTowardTheCentre) {
    auto table = std::make_unique<SightCircleTable>();
    table->Build(41, 41);
    // In these cases a cell on an axis or diagonal has the same parent twice; the others have a
    // diagonal step and a straight one.
    const struct {
        Cell cell, a, b;
    } kCases[] = {
        {{3, 3}, {2, 2}, {2, 2}},     {{-2, 2}, {-1, 1}, {-1, 1}}, {{0, -5}, {0, -4}, {0, -4}},
        {{4, 0}, {3, 0}, {3, 0}},     {{1, 3}, {0, 2}, {1, 2}},    {{-3, 1}, {-2, 0}, {-2, 1}},
        {{2, -7}, {1, -6}, {2, -6}},  {{-20, 19}, {-19, 18}, {-19, 19}},
    };
    auto square = [](Cell c) { return (c.row + 20) * 41 + c.column + 20; };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.cell.row << "," << c.cell.column);
        bool found = false;
        for (int k = 0; k < SightCircleTable::kRecordCount; ++k) {
            const SightRecord& r = table->GetRecords()[k];
            if (r.m_SquareIndex != square(c.cell)) continue;
            found = true;
            EXPECT_EQ(r.m_ParentA, square(c.a));
            EXPECT_EQ(r.m_ParentB, square(c.b));
        }
        EXPECT_TRUE(found);
    }
}

} // namespace sightcircletable_test
