#pragma once
// Which 2 x 2-unit pathing cells of one pathing category can be crossed: bit x + y x width set
// means passable. Owned by its pathing category in the level map.
#include "k_standard/K_BitArray.h"

#include <cstdint>

class K_File;

constexpr uint32_t kPassabilityGridMaxSize = 256; // cells per side

class PassabilityGrid {
public:
    // u32 width, u32 height, then the cells as a K_BitArray. A side above 256, or fewer bits
    // than width x height, fails the read and leaves the grid empty. 1 ok.
    int Read(K_File& file);
    int Write(K_File& file) const;
    void Free();

    int IsPassable(uint32_t x, uint32_t y) const {
        return x < m_Width && y < m_Height && m_Cells.Test(x + y * m_Width);
    }

    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    K_BitArray m_Cells;
};
