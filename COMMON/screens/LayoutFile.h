#pragma once
// The stored form of a screen layout (.ksr), read from the whole file held in memory: the text
// table's name and every control record, list by list, each record as the values its type
// stores in order. The screen loader builds its controls from these records and `kdata layout`
// prints and rebuilds them. Reading checks every count and length against the bytes left before
// anything is sized by it, and refuses a float that is not finite.
#include "k_standard/K_String.h"

#include <cstdint>
#include <string>
#include <vector>

struct K_RefusalReason;

// A string as stored: its form byte and its bytes (size narrow bytes when the form is non-zero,
// size UTF-16 units otherwise).
struct LayoutString {
    uint8_t m_Form = 0;
    std::vector<uint8_t> m_Bytes;
    K_String ToString() const;
};

// One stored value. Kinds: 'u' u32, 'i' i32, 'c' packed ARGB, 'f' f32 (its bits in m_Word),
// 's' string, 'L' u32 count and ids, 'V' a u32 only files of version 2 or more store.
struct LayoutValue {
    char m_Kind = 'u';
    uint32_t m_Word = 0;
    LayoutString m_Text;
    std::vector<uint32_t> m_List;
    float AsFloat() const;
};

struct LayoutRecord {
    std::vector<LayoutValue> m_Values;
    uint64_t m_Offset = 0; // where the record starts in the file (for refusals)
};

struct LayoutFile {
    // The lists in file order: control types 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, the tooltip
    // elements (kTooltipList), then types 11, 13, 14 and 12.
    static constexpr uint32_t kListCount = 15;
    static constexpr int32_t kTooltipList = -2;
    static const int32_t kListTypes[kListCount];

    uint32_t m_Version = 0;
    LayoutString m_TextTable;
    std::vector<LayoutRecord> m_Lists[kListCount];
    std::vector<uint8_t> m_Trailing; // bytes after the last list (ignored by the engine)

    // The kinds a record of list n stores, in order ('V' read only from version 2 on).
    static const std::string& Schema(uint32_t list);

    // 1 with the file read, 0 refused (pWhy: the check and its offset; the file left empty).
    int Read(const uint8_t* bytes, uint64_t size, K_RefusalReason* pWhy);
};
