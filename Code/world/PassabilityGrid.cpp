#include "world/PassabilityGrid.h"

#include "k_standard/K_File.h"

int PassabilityGrid::Read(K_File& file) {
    Free();
    uint32_t size[2];
    if (!file.Read(size, 4, 2)) return 0;
    // Sides past the largest map, and cells without a bit, would send IsPassable outside the
    // array: refuse them here, once.
    if (size[0] > kPassabilityGridMaxSize || size[1] > kPassabilityGridMaxSize) return 0;
    if (!m_Cells.Read(file)) return 0;
    if (m_Cells.GetBitCount() < size[0] * size[1]) {
        m_Cells.Free();
        return 0;
    }
    m_Width = size[0];
    m_Height = size[1];
    return 1;
}

int PassabilityGrid::Write(K_File& file) const {
    const uint32_t size[2] = {m_Width, m_Height};
    return file.Write(size, 4, 2) && m_Cells.Write(file);
}

void PassabilityGrid::Free() {
    m_Cells.Free();
    m_Width = 0;
    m_Height = 0;
}
