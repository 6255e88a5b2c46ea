#pragma once
// K_BitArray: a set of bits that keeps the number of set bits, owned by value by its user (fog,
// reachability, passability, marks per handle slot). The block always holds bit count / 32 + 1
// words, so a multiple of 32 still gets a spare word.
#include "k_standard/K_Fatal.h"

#include <cstdint>

class K_File;
struct K_RefusalReason;

class K_BitArray {
public:
    K_BitArray() : m_SetBitCount(0), m_BitCount(0), m_pWords(nullptr) {}
    ~K_BitArray() { Free(); }
    K_BitArray(const K_BitArray&) = delete;
    K_BitArray& operator=(const K_BitArray&) = delete;

    void Resize(uint32_t bitCount); // all bits clear
    void Free();
    void ClearAll();
    void SetAll(); // the set-bit count becomes the bit count, although the spare bits are set too
    // Callers keep bit numbers below the bit count; only debug builds check it.
    void Set(uint32_t bit);
    void Clear(uint32_t bit);
    int Test(uint32_t bit) const;
    void CopyFrom(const K_BitArray& other);

    // The file record: set-bit count, bit count, then bit count / 32 + 1 words (little-endian).
    // Read leaves the array empty (freed) on any failure, including counts that the bytes left
    // in the file cannot hold or a set-bit count above the bit count. 1 ok, 0 failed; pWhy then
    // gets the failed check and its offset, for the caller to report with the file's name.
    int Write(K_File& file) const;
    int Read(K_File& file, K_RefusalReason* pWhy = nullptr);

    uint32_t GetSetBitCount() const { return m_SetBitCount; }
    uint32_t GetBitCount() const { return m_BitCount; }
    const uint32_t* GetWords() const { return m_pWords; }

private:
    uint32_t WordCount() const { return m_BitCount / 32 + 1; }
    void CheckBit([[maybe_unused]] uint32_t bit) const {
#ifndef NDEBUG
        K_ASSERT(m_pWords && bit < m_BitCount);
#endif
    }

    uint32_t m_SetBitCount;
    uint32_t m_BitCount;
    uint32_t* m_pWords;
};

inline void K_BitArray::Set(uint32_t bit) {
    CheckBit(bit);
    uint32_t& word = m_pWords[bit / 32];
    const uint32_t mask = 1u << (bit % 32);
    if (!(word & mask)) {
        word |= mask;
        ++m_SetBitCount;
    }
}

inline void K_BitArray::Clear(uint32_t bit) {
    CheckBit(bit);
    uint32_t& word = m_pWords[bit / 32];
    const uint32_t mask = 1u << (bit % 32);
    if (word & mask) {
        word &= ~mask;
        --m_SetBitCount;
    }
}

inline int K_BitArray::Test(uint32_t bit) const {
    CheckBit(bit);
    return (m_pWords[bit / 32] >> (bit % 32)) & 1u;
}
