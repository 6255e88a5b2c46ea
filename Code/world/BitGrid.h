#pragma once
// A grid of bits, row after row (bit x + y x width): the form of the level's passability grids.
// Owned by value by the level map's pathing categories; their loader sizes and fills it.
#include "k_standard/K_BitArray.h"

#include <cstdint>

class BitGrid {
public:
    BitGrid() : m_Width(0), m_Height(0) {}

    // Width and height 0, bits freed.
    void Reset() {
        m_Width = 0;
        m_Height = 0;
        m_Bits.Free();
    }
    // Nonzero when the cell's bit is set. No bound check: callers test the cell against the
    // grid's size first.
    int Test(uint32_t x, uint32_t y) const { return m_Bits.Test(x + y * uint32_t(m_Width)); }

    int32_t m_Width;
    int32_t m_Height;
    K_BitArray m_Bits;
};
