#include "k_standard/K_BitArray.h"

#include "k_standard/K_Memory.h"

#include <cstring>

void K_BitArray::Resize(uint32_t bitCount) {
    Free();
    m_BitCount = bitCount;
    m_pWords = static_cast<uint32_t*>(K_AllocZeroed(WordCount(), sizeof(uint32_t)));
    m_SetBitCount = 0;
}

void K_BitArray::Free() {
    K_Free(m_pWords);
    m_SetBitCount = 0;
    m_BitCount = 0;
    m_pWords = nullptr;
}

// An array that was never sized has no words: clearing or setting it only touches the count.
void K_BitArray::ClearAll() {
    if (m_pWords) memset(m_pWords, 0, size_t(WordCount()) * sizeof(uint32_t));
    m_SetBitCount = 0;
}

void K_BitArray::SetAll() {
    if (m_pWords) memset(m_pWords, 0xFF, size_t(WordCount()) * sizeof(uint32_t));
    m_SetBitCount = m_BitCount;
}

// A larger block is kept when the other array is not bigger: only the bit count comes down.
void K_BitArray::CopyFrom(const K_BitArray& other) {
    if (&other == this) return;
    if (m_BitCount < other.m_BitCount)
        Resize(other.m_BitCount);
    else
        m_BitCount = other.m_BitCount;
    if (other.m_BitCount != 0)
        memcpy(m_pWords, other.m_pWords, size_t(other.WordCount()) * sizeof(uint32_t));
    m_SetBitCount = other.m_SetBitCount;
}
