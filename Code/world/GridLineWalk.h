#pragma once
// Visits, in order, the cells of a regular grid that a straight segment passes through, handing
// each to a callback that may stop the walk. The path finder's line-of-passage test, the free-
// position search, units and the computer players walk the 2 x 2 pathing cells with it; their
// answers depend on the exact visit order, including where float steps land on cell edges.
// The walk knows nothing of the grid's size: callers keep their segments inside the grid (a
// point left of or below the grid gives cell numbers that wrap round as unsigned values).
#include <cstdint>

// (column, row, always 1, user value): nonzero to go on, 0 to stop.
using GridLineCallback = int (*)(uint32_t column, uint32_t row, int32_t one, void* pUser);

// 1 when the walk reached its end, 0 when the callback stopped it; a segment within one row or
// column returns the callback's result for its last cell.
int GridLineWalk(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                 GridLineCallback callback, void* pUser);

// The pieces of the walk. The entry function above shares this name: GridLineWalk::WalkRow
// names the class, GridLineWalk(...) the function.
class GridLineWalk {
public:
    // One row from the first column to the last (backwards when last < first).
    static int WalkRow(uint32_t firstColumn, uint32_t lastColumn, uint32_t row,
                       GridLineCallback callback, void* pUser);
    static int WalkColumn(uint32_t firstRow, uint32_t lastRow, uint32_t column,
                          GridLineCallback callback, void* pUser);
    // Segments longer in x (one visit per column) and the rest (one visit per row).
    static int WalkXMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                          GridLineCallback callback, void* pUser);
    static int WalkYMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                          GridLineCallback callback, void* pUser);
};
