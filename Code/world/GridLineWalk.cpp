#include "world/GridLineWalk.h"

#include <cmath>

namespace {

// trunc(v / size), the cell of a coordinate. Coordinates far outside any grid would make the
// conversion undefined; they are held to the int range (NaN gives 0).
uint32_t GridCellOf(float v, float size) {
    const float q = v / size;
    if (q >= 2147483648.0f) return 0x7FFFFFFFu;
    if (q > -2147483648.0f) return uint32_t(int32_t(q));
    if (q <= -2147483648.0f) return 0x80000000u;
    return 0;
}

// A cell number as the signed value it was computed from, widened so that + 1 cannot overflow.
int64_t SignedCell(uint32_t cell) {
    return int32_t(cell);
}

// The walk along the major axis a, stepping the minor axis b when the accumulated offset t
// crosses a cell edge. Visits are reported as (a, b) or (b, a) so that one body serves both
// directions; the callback always receives (column, row).
struct GridMajorWalk {
    GridLineCallback m_Callback;
    void* m_pUser;
    int m_MajorIsX;
    uint32_t m_EndA;
    uint32_t m_EndB;

    // 0: stopped by the callback; 1: the end cell; -1: go on.
    int Visit(uint32_t a, uint32_t b) const {
        const int result = m_MajorIsX ? m_Callback(a, b, 1, m_pUser) : m_Callback(b, a, 1, m_pUser);
        if (result == 0) return 0;
        if (a == m_EndA && b == m_EndB) return 1;
        return -1;
    }

    // a0, b0: the start point on each axis; da, db: the segment's extents; sizeA, sizeB: the
    // cell size along each axis.
    int Run(uint32_t a, uint32_t b, float a0, float b0, float da, float db, float sizeA,
            float sizeB) const {
        const float slope = std::fabs(db) * std::fabs(1.0f / da);
        const uint32_t stepA = da > 0.0f ? 1u : 0xFFFFFFFFu;
        const float firstA =
            da > 0.0f ? float(SignedCell(a) + 1) * sizeA - a0 : a0 - float(SignedCell(a)) * sizeA;
        const uint32_t stepB = db > 0.0f ? 1u : 0xFFFFFFFFu;
        // The distance already covered inside the start cell on the minor axis, measured from
        // the edge the walk enters through.
        float t =
            db > 0.0f ? b0 - float(SignedCell(b)) * sizeB : float(SignedCell(b) + 1) * sizeB - b0;
        const float length = std::fabs(db);
        const float perCell = sizeA * slope;
        float advance = firstA * slope;
        float covered = 0.0f;
        while (covered < length) {
            covered += advance;
            t += advance;
            if (covered > length) {
                t -= covered - length;
                covered = length;
            }
            advance = perCell;
            int result;
            if (t == sizeB) {
                // Exactly through a corner: diagonally on, neither side cell is visited.
                if ((result = Visit(a, b)) >= 0) return result;
                a += stepA;
                b += stepB;
                t -= sizeB;
            } else if (t > sizeB) {
                // The minor edge is crossed inside this major cell: both cells of it.
                if ((result = Visit(a, b)) >= 0) return result;
                b += stepB;
                if ((result = Visit(a, b)) >= 0) return result;
                a += stepA;
                t -= sizeB;
            } else {
                if ((result = Visit(a, b)) >= 0) return result;
                a += stepA;
            }
        }
        return 1;
    }
};

} // namespace

int GridLineWalk(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                 GridLineCallback callback, void* pUser) {
    // Equal extents go y-major.
    if (std::fabs(x1 - x0) > std::fabs(y1 - y0))
        return GridLineWalk::WalkXMajor(x0, y0, x1, y1, cellWidth, cellHeight, callback, pUser);
    return GridLineWalk::WalkYMajor(x0, y0, x1, y1, cellWidth, cellHeight, callback, pUser);
}

int GridLineWalk::WalkRow(uint32_t firstColumn, uint32_t lastColumn, uint32_t row,
                          GridLineCallback callback, void* pUser) {
    const uint32_t step = lastColumn < firstColumn ? 0xFFFFFFFFu : 1u;
    for (uint32_t column = firstColumn;; column += step) {
        const int result = callback(column, row, 1, pUser);
        if (column == lastColumn) return result;
        if (result == 0) return 0;
    }
}

int GridLineWalk::WalkColumn(uint32_t firstRow, uint32_t lastRow, uint32_t column,
                             GridLineCallback callback, void* pUser) {
    const uint32_t step = lastRow < firstRow ? 0xFFFFFFFFu : 1u;
    for (uint32_t row = firstRow;; row += step) {
        const int result = callback(column, row, 1, pUser);
        if (row == lastRow) return result;
        if (result == 0) return 0;
    }
}

int GridLineWalk::WalkXMajor(float x0, float y0, float x1, float y1, float cellWidth,
                             float cellHeight, GridLineCallback callback, void* pUser) {
    const uint32_t c = GridCellOf(x0, cellWidth), r = GridCellOf(y0, cellHeight);
    const uint32_t ce = GridCellOf(x1, cellWidth), re = GridCellOf(y1, cellHeight);
    if (r == re) return WalkRow(c, ce, r, callback, pUser);
    const GridMajorWalk walk{callback, pUser, 1, ce, re};
    return walk.Run(c, r, x0, y0, x1 - x0, y1 - y0, cellWidth, cellHeight);
}

int GridLineWalk::WalkYMajor(float x0, float y0, float x1, float y1, float cellWidth,
                             float cellHeight, GridLineCallback callback, void* pUser) {
    const uint32_t c = GridCellOf(x0, cellWidth), r = GridCellOf(y0, cellHeight);
    const uint32_t ce = GridCellOf(x1, cellWidth), re = GridCellOf(y1, cellHeight);
    if (c == ce) return WalkColumn(r, re, c, callback, pUser);
    const GridMajorWalk walk{callback, pUser, 0, re, ce};
    return walk.Run(r, c, y0, x0, y1 - y0, x1 - x0, cellHeight, cellWidth);
}
