#pragma once
// K_Array: a growable array that grows by a fixed step, owned by value by its user. The plain
// instance holds 32-bit words; record instances (a value followed by a K_String, say) have their
// elements constructed with the block and destroyed with it.
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Memory.h"

#include <cstdint>
#include <new>
#include <type_traits>

template <typename T> class K_Array {
public:
    // The default set-up: capacity 0, initial size 4, grow step 4, count 0; Init allocates.
    K_Array() : m_pData(nullptr), m_Capacity(0), m_InitialSize(4), m_GrowStep(4), m_Count(0) {}
    ~K_Array() { Free(); }
    K_Array(const K_Array&) = delete;
    K_Array& operator=(const K_Array&) = delete;

    void Init();                        // initial-size elements, count 0
    uint32_t AddUnique(const T& value); // index of the first equal element, else appends
    // Grows by whole steps to reach index and raises the count to index + 1. New plain elements
    // are zero-filled, so those skipped between the old count and index read 0 on every peer.
    // A size past 32 bits, or growing after Free zeroed the step, is a program error: fatal.
    T* GetAtGrow(uint32_t index);
    void Free(); // frees the block and zeroes all five fields

    T* GetData() const { return m_pData; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetCount() const { return m_Count; }

private:
    static T* AllocBlock(uint32_t count);
    static void FreeBlock(T* pData, uint32_t count);
    void Regrow(uint64_t capacity);

    T* m_pData;
    uint32_t m_Capacity;
    uint32_t m_InitialSize;
    uint32_t m_GrowStep;
    uint32_t m_Count;
};

template <typename T> void K_Array<T>::Init() {
    FreeBlock(m_pData, m_Capacity);
    m_pData = AllocBlock(m_InitialSize);
    m_Capacity = m_InitialSize;
    m_Count = 0;
}

template <typename T> uint32_t K_Array<T>::AddUnique(const T& value) {
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_pData[i] == value) return i;
    if (m_Count == m_Capacity) {
        if (m_GrowStep == 0) K_FATAL(u"K_Array grown with a grow step of 0.");
        Regrow(uint64_t(m_Capacity) + m_GrowStep);
    }
    m_pData[m_Count] = value;
    return m_Count++;
}

// The step count is worked out in 64 bits: indexes come from files, and one near 2^32 must not
// wrap the new capacity round to a small block.
template <typename T> T* K_Array<T>::GetAtGrow(uint32_t index) {
    if (index >= m_Capacity) {
        if (m_GrowStep == 0) K_FATAL(u"K_Array grown with a grow step of 0.");
        const uint64_t steps = (uint64_t(index) - m_Capacity) / m_GrowStep + 1;
        Regrow(m_Capacity + steps * m_GrowStep);
    }
    if (index >= m_Count) m_Count = index + 1;
    return &m_pData[index];
}

template <typename T> void K_Array<T>::Free() {
    FreeBlock(m_pData, m_Capacity);
    m_pData = nullptr;
    m_Capacity = 0;
    m_InitialSize = 0;
    m_GrowStep = 0;
    m_Count = 0;
}

template <typename T> T* K_Array<T>::AllocBlock(uint32_t count) {
    if (count == 0) return nullptr;
    if constexpr (std::is_trivially_default_constructible_v<T>) {
        return static_cast<T*>(K_AllocZeroed(count, sizeof(T)));
    } else {
        T* pData = static_cast<T*>(K_Alloc(size_t(count) * sizeof(T)));
        for (uint32_t i = 0; i < count; ++i) new (&pData[i]) T();
        return pData;
    }
}

template <typename T> void K_Array<T>::FreeBlock(T* pData, uint32_t count) {
    if (!pData) return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (uint32_t i = 0; i < count; ++i) pData[i].~T();
    }
    K_Free(pData);
}

template <typename T> void K_Array<T>::Regrow(uint64_t capacity) {
    if (capacity > UINT32_MAX) K_FATAL(u"K_Array grown past 2^32 elements.");
    T* pData = AllocBlock(uint32_t(capacity));
    for (uint32_t i = 0; i < m_Count; ++i) pData[i] = m_pData[i];
    FreeBlock(m_pData, m_Capacity);
    m_pData = pData;
    m_Capacity = uint32_t(capacity);
}

extern template class K_Array<uint32_t>;
