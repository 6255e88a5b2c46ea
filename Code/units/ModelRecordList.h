#pragma once
// A list of a model record's entries (animations, variants, events, bones, boxes) sized by what
// the model file holds. Writing an entry past the end grows the list to take it, so a record
// read from a file and one built entry by entry in code fill it alike; reading is bounded by
// the size (callers check Size() or use At()).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

template <typename T> class ModelRecordList {
public:
    ModelRecordList() = default;
    ModelRecordList(std::initializer_list<T> entries) : m_Entries(entries) {}

    uint32_t Size() const { return uint32_t(m_Entries.size()); }
    void Resize(uint32_t size) { m_Entries.resize(size); }
    void Clear() { m_Entries.clear(); }
    void Add(const T& entry) { m_Entries.push_back(entry); }
    T& operator[](uint32_t i) {
        if (i >= m_Entries.size()) m_Entries.resize(size_t(i) + 1);
        return m_Entries[i];
    }
    const T& operator[](uint32_t i) const { return m_Entries[i]; }
    const T* At(int64_t i) const {
        return i >= 0 && uint64_t(i) < m_Entries.size() ? &m_Entries[size_t(i)] : nullptr;
    }
    typename std::vector<T>::iterator begin() { return m_Entries.begin(); }
    typename std::vector<T>::iterator end() { return m_Entries.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_Entries.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_Entries.end(); }

private:
    std::vector<T> m_Entries;
};
