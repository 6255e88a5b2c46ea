#include "k_standard/K_BitArray.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"

#include <bit>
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

static_assert(std::endian::native == std::endian::little); // the words are stored as held

// An array that was never sized still writes its one (zero) word, as the record demands.
int K_BitArray::Write(K_File& file) const {
    const uint32_t zero = 0;
    return file.Write(&m_SetBitCount, 4, 1) && file.Write(&m_BitCount, 4, 1) &&
           (m_pWords ? file.Write(m_pWords, 4, WordCount()) : file.Write(&zero, 4, 1));
}

// Both counts come from the file: the words they call for must be in the bytes that are left
// before anything is allocated, and more set bits than bits is refused.
int K_BitArray::Read(K_File& file, K_RefusalReason* pWhy) {
    Free();
    K_RefusalReason why;
    why.m_Offset = file.Tell();
    uint32_t setBitCount, bitCount;
    if (!file.Read(&setBitCount, 4, 1) || !file.Read(&bitCount, 4, 1)) {
        why.m_Check = "bit array counts run past the end of the file";
        if (pWhy) *pWhy = why;
        return 0;
    }
    const uint32_t words = bitCount / 32 + 1;
    const int64_t left = file.GetSize() - file.Tell();
    if (setBitCount > bitCount || left < 0 || uint64_t(words) * 4 > uint64_t(left)) {
        why.m_Check = setBitCount > bitCount ? "bit array has more set bits than bits"
                                             : "bit array words run past the end of the file";
        if (pWhy) *pWhy = why;
        return 0;
    }
    auto* pWords = static_cast<uint32_t*>(K_Alloc(size_t(words) * sizeof(uint32_t)));
    if (!file.Read(pWords, 4, words)) {
        K_Free(pWords);
        why.m_Check = "bit array words cannot be read";
        if (pWhy) *pWhy = why;
        return 0;
    }
    m_SetBitCount = setBitCount;
    m_BitCount = bitCount;
    m_pWords = pWords;
    return 1;
}
