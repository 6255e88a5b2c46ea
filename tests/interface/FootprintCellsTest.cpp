// The footprint grid under a building being placed: white cells, and the blocked ones red over
// them only when the building does not fit.
#include "interface/InterfaceMouse.h"
#include "world/PlacementGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace footprint_cells_test {

using Cell = std::pair<int32_t, int32_t>; // column, row

// Asks the interface for the coloured cells of a placement grid and checks their order, place and
// colour. The list holds 11 x 11 = 121 white cells row by row, then one red cell for each blocked
// one if the building does not fit. Red comes last because it is drawn over the white.
TEST(FootprintCells, WhiteCellsThenTheBlockedOnesInRedWhenItDoesNotFit) {
    const struct {
        const char* what;
        uint32_t bitCount;
        // A bit number is row x 11 + column. Bit 25 is column 3 of row 2, which from the origin
        // (50, 70) gives (53, 72); bit 120 is the far corner (60, 80).
        std::vector<uint32_t> blocked;
        int valid;
        std::set<Cell> red;
    } cases[] = {
        {"fits: white alone", 121, {0, 60}, 1, {}},
        {"blocked corners and one inside", 121, {0, 120, 2 * 11 + 3}, 0, {{50, 70}, {60, 80}, {53, 72}}},
        {"nothing blocked yet invalid", 121, {}, 0, {}},
        {"a grid smaller than drawn answers for its own cells", 30, {29}, 0, {{50 + 7, 70 + 2}}},
    };
    for (const auto& c : cases) {
        PlacementGrid grid;
        grid.m_FirstColumn = 50;
        grid.m_FirstRow = 70;
        // With 30 bits only cells 0 to 29 have an answer; the cells past them are drawn white and
        // never red.
        grid.m_BlockedCells.Resize(c.bitCount);
        for (uint32_t bit : c.blocked) grid.m_BlockedCells.Set(bit);
        std::vector<FootprintCell> cells;
        InterfaceMouse::GetFootprintCells(grid, c.valid, &cells);
        ASSERT_EQ(cells.size(), 121u + c.red.size()) << c.what;
        for (size_t i = 0; i < 121; ++i) {
            EXPECT_EQ(cells[i].m_Column, 50 + int32_t(i % 11)) << c.what;
            EXPECT_EQ(cells[i].m_Row, 70 + int32_t(i / 11)) << c.what;
            EXPECT_EQ(cells[i].m_Colour.g, 1.0f) << c.what;
            EXPECT_FLOAT_EQ(cells[i].m_Colour.a, 0.8f) << c.what;
        }
        // A set, because the order among the red cells does not matter; the size check above rules
        // out duplicates.
        std::set<Cell> red;
        for (size_t i = 121; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].m_Colour.r, 1.0f) << c.what;
            EXPECT_EQ(cells[i].m_Colour.g, 0.0f) << c.what;
            EXPECT_FLOAT_EQ(cells[i].m_Colour.a, 0.8f) << c.what;
            red.insert({cells[i].m_Column, cells[i].m_Row});
        }
        EXPECT_EQ(red, c.red) << c.what;
    }
    // A grid without cells shows every cell red when the building does not fit.
    PlacementGrid unmarked;
    // With no bits at all, 121 white and 121 red cells make 242.
    unmarked.m_BlockedCells.Free();
    std::vector<FootprintCell> cells;
    InterfaceMouse::GetFootprintCells(unmarked, 0, &cells);
    EXPECT_EQ(cells.size(), 242u);
}

} // namespace footprint_cells_test
