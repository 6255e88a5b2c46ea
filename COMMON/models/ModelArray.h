#pragma once
// A block of records allocated with its exact count, as the model files store them. The records
// hold bit sets and strings that cannot be copied, so the block is made once per load and
// freed whole. Owned by value by its record or resource.
#include <cstdint>
#include <memory>

template <typename T> class ModelArray {
public:
    void Allocate(uint32_t count) {
        m_pItems.reset(count ? new T[count] : nullptr);
        m_Count = count;
    }
    void Free() {
        m_pItems.reset();
        m_Count = 0;
    }
    uint32_t Count() const { return m_Count; }
    T& operator[](uint32_t i) { return m_pItems[i]; }
    const T& operator[](uint32_t i) const { return m_pItems[i]; }
    // Null for an index outside the block, negative ones included.
    T* At(int64_t i) { return i >= 0 && i < int64_t(m_Count) ? &m_pItems[size_t(i)] : nullptr; }
    const T* At(int64_t i) const {
        return i >= 0 && i < int64_t(m_Count) ? &m_pItems[size_t(i)] : nullptr;
    }

private:
    std::unique_ptr<T[]> m_pItems;
    uint32_t m_Count = 0;
};
