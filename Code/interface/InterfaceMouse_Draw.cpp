// What the mouse interface draws over the world while a building is being placed.
#include "interface/InterfaceMouse.h"

#include "k_standard/K_Color.h"
#include "world/PlacementGrid.h"

#include <cstdint>
#include <vector>

void InterfaceMouse::GetFootprintCells(const PlacementGrid& grid, int valid, std::vector<FootprintCell>* pCells) {
    pCells->clear();
    constexpr int32_t side = PlacementGrid::kSide;
    const K_Color white(1.0f, 1.0f, 1.0f, 0.8f), red(1.0f, 0.0f, 0.0f, 0.8f);
    for (int32_t row = 0; row < side; ++row)
        for (int32_t column = 0; column < side; ++column)
            pCells->push_back({grid.m_FirstColumn + column, grid.m_FirstRow + row, white});
    if (valid) return;
    // A grid not marked yet has no cells to ask: everything shows red. A marked grid smaller
    // than the drawn one answers only for the cells it holds.
    const uint32_t marked = grid.m_BlockedCells.GetBitCount();
    for (int32_t row = 0; row < side; ++row)
        for (int32_t column = 0; column < side; ++column) {
            const uint32_t bit = uint32_t(row * side + column);
            if (marked == 0 || (bit < marked && grid.m_BlockedCells.Test(bit)))
                pCells->push_back({grid.m_FirstColumn + column, grid.m_FirstRow + row, red});
        }
}
