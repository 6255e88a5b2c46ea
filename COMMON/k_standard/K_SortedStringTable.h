#pragma once
// A sorted table of names loaded from one unpacked archive name block (u32 count, u32 byte size,
// then zero-terminated UTF-16 strings), searched by binary search in the case-insensitive order
// of K_String::Compare. Owned by value by its archive.
#include "k_standard/K_String.h"

#include <cstdint>

class K_SortedStringTable {
public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFF;

    K_SortedStringTable();
    ~K_SortedStringTable();
    K_SortedStringTable(const K_SortedStringTable&) = delete;
    K_SortedStringTable& operator=(const K_SortedStringTable&) = delete;

    // 1 ok; 0 for a block that is too short, claims more strings or bytes than it holds, or has
    // a string without its terminator (the table is then empty).
    int Load(const void* block, uint32_t length);
    void Free();

    uint32_t Find(const K_String& text) const;   // index, or kNotFound
    const K_String* GetAt(uint32_t index) const; // null past the end
    uint32_t GetCount() const { return m_Count; }

private:
    K_String* m_pStrings;
    uint32_t m_Count;
};
