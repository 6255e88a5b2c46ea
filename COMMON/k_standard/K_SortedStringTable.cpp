#include "k_standard/K_SortedStringTable.h"

#include "k_standard/K_Memory.h"

#include <new>

K_SortedStringTable::K_SortedStringTable() : m_pStrings(nullptr), m_Count(0) {}

K_SortedStringTable::~K_SortedStringTable() {
    Free();
}

// The block comes from an archive: the count is checked against the units present before
// anything is allocated (every string takes at least its terminator), and each string must end
// inside the block.
int K_SortedStringTable::Load(const void* block, uint32_t length) {
    Free();
    if (!block || length <= 7) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    auto word = [bytes](uint32_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const uint32_t count = word(0);
    const uint32_t byteSize = word(4);
    if (length < byteSize) return 0;
    const uint32_t units = (length - 8) / 2;
    if (count > units) return 0;
    if (count == 0) return 1;

    // The units are copied out once: the block need not be aligned for char16_t.
    char16_t* pUnits = static_cast<char16_t*>(K_Alloc(size_t(units) * sizeof(char16_t)));
    for (uint32_t i = 0; i < units; ++i)
        pUnits[i] = char16_t(bytes[8 + 2 * i] | bytes[8 + 2 * i + 1] << 8);

    K_String* pStrings = static_cast<K_String*>(K_Alloc(size_t(count) * sizeof(K_String)));
    uint32_t made = 0;
    uint32_t at = 0;
    int ok = 1;
    while (made < count) {
        uint32_t end = at;
        while (end < units && pUnits[end] != 0) ++end;
        if (end == units) {
            ok = 0;
            break;
        }
        K_String* pString = new (&pStrings[made]) K_String();
        ++made;
        pString->SetWide(pUnits + at);
        at = end + 1;
    }
    K_Free(pUnits);
    if (!ok) {
        for (uint32_t i = 0; i < made; ++i) pStrings[i].~K_String();
        K_Free(pStrings);
        return 0;
    }
    m_pStrings = pStrings;
    m_Count = count;
    return 1;
}

void K_SortedStringTable::Free() {
    for (uint32_t i = 0; i < m_Count; ++i) m_pStrings[i].~K_String();
    K_Free(m_pStrings);
    m_pStrings = nullptr;
    m_Count = 0;
}

// The names were sorted case-insensitively when the archive was written, so the search runs
// with the process-wide case switch off whatever it was, and puts it back.
uint32_t K_SortedStringTable::Find(const K_String& text) const {
    if (m_Count == 0) return kNotFound;
    const int previous = K_String::SetCaseSensitive(0);
    uint32_t lo = 0;
    uint32_t hi = m_Count - 1;
    uint32_t found = kNotFound;
    while (hi != lo && hi - lo != 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int order = text.Compare(m_pStrings[mid]);
        if (order == 0) {
            found = mid;
            break;
        }
        if (order < 0)
            hi = mid;
        else
            lo = mid;
    }
    if (found == kNotFound) {
        if (text.Compare(m_pStrings[lo]) == 0)
            found = lo;
        else if (text.Compare(m_pStrings[hi]) == 0)
            found = hi;
    }
    K_String::SetCaseSensitive(previous);
    return found;
}

const K_String* K_SortedStringTable::GetAt(uint32_t index) const {
    return index < m_Count ? &m_pStrings[index] : nullptr;
}
