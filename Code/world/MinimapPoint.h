#pragma once
// Where a point on the minimap (fractions 0..1, v from the top) lies on a map of cx × cy terrain
// cells: the map sits centred in a square of the next power of two, so the longer side fills
// the minimap and the shorter one has a border. Shared by the minimap's drawing and by the
// simulation, which reads the players' minimap signals with it.
#include <cstdint>

// The border fractions on the two axes; 0 without cells.
inline void MinimapBorders(uint32_t cx, uint32_t cy, float& borderX, float& borderY) {
    borderX = borderY = 0.0f;
    if (!cx || !cy) return;
    const uint32_t longest = cx > cy ? cx : cy;
    uint32_t side = 1;
    while (side < longest) side <<= 1;
    const uint32_t offX = (side - cx) / 2, offY = (side - cy) / 2;
    const uint32_t least = offX < offY ? offX : offY;
    borderX = float(offX - least) / float(longest);
    borderY = float(offY - least) / float(longest);
}

// The world point (x, y) at the corner of the cell under the minimap point; 0 off the map.
inline int MinimapPointToWorld(uint32_t cx, uint32_t cy, float u, float v, float& x, float& y) {
    if (!cx || !cy) return 0;
    float bx, by;
    MinimapBorders(cx, cy, bx, by);
    const float c = (u - bx) / (1.0f - 2.0f * bx);
    const float d = ((1.0f - v) - by) / (1.0f - 2.0f * by);
    if (!(c >= 0.0f && c <= 1.0f && d >= 0.0f && d <= 1.0f)) return 0;
    const uint32_t col = uint32_t(c * float(cx)), row = uint32_t(d * float(cy));
    if (col > cx || row > cy) return 0;
    x = float(2 * col);
    y = float(2 * row);
    return 1;
}
