#pragma once
// DatLoader: the game database. One process-wide object reads the 65 tables of "Kaidomar.Dat"
// into memory at start-up; the rows stay read-only until Clear and are borrowed by pointer
// through one lookup per table. Level scripts get this object as it stands, so its three field
// arrays and every row layout (Tables.h) keep their order.
#include "database/Tables.h"

#include <cstdint>

class K_String;

// Unchecked lookups:
//   Get<Name>Record(id): for ids the code itself guarantees (0 to capacity - 1, row present).
// Checked lookups, for ids that come from a file, a saved game, a script or a peer:
//   Find<Name>Record(id): null for an id outside 0 to capacity - 1 or without a row.
#define KAIDOMAR_DAT_LOOKUP_0(Name)
#define KAIDOMAR_DAT_LOOKUP_1(Name)                                                                \
    const Data_##Name* Get##Name##Record(int id) const {                                           \
        return static_cast<const Data_##Name*>(m_pRows[kDat_##Name]) +                             \
               m_pIndexes[kDat_##Name][id];                                                        \
    }                                                                                              \
    const Data_##Name* Find##Name##Record(int id) const {                                          \
        return FindRecord<Data_##Name>(kDat_##Name, id);                                           \
    }
#define KAIDOMAR_DAT_LOOKUP(Name, Position, Capacity, Lookup) KAIDOMAR_DAT_LOOKUP_##Lookup(Name)

class DatLoader {
public:
    DatLoader();  // zeroes every count and pointer
    ~DatLoader(); // Clear

    DatLoader(const DatLoader&) = delete;
    DatLoader& operator=(const DatLoader&) = delete;

    // Reads all 65 tables and builds their indexes: 1, or 0 with the object empty and the reason
    // reported as a refusal (the file, the check that failed, the byte offset).
    int Load(const K_String& path);
    // Releases every row and the block they live in, and zeroes the object.
    void Clear();

    KAIDOMAR_DAT_TABLES(KAIDOMAR_DAT_LOOKUP)

    // Rows of table t, loaded ones included whose ids cannot be looked up.
    uint32_t GetCount(int t) const { return m_Counts[t]; }
    const void* GetRows(int t) const { return m_pRows[t]; }        // count rows in file order
    const int32_t* GetIndex(int t) const { return m_pIndexes[t]; } // capacity entries, -1 = none

private:
    // The one writer of rows after the load: it sorts the resource name tables in place.
    friend void InitResourceNameTables(DatLoader& loader);

    template <class Row> const Row* FindRecord(int t, int id) const {
        if (id < 0 || id >= kDatTables[t].m_Capacity || !m_pIndexes[t]) return nullptr;
        const int32_t entry = m_pIndexes[t][id];
        if (entry < 0) return nullptr;
        return static_cast<const Row*>(m_pRows[t]) + entry;
    }

    uint32_t m_Counts[kDatTableCount];
    void* m_pRows[kDatTableCount];
    int32_t* m_pIndexes[kDatTableCount];
    void* m_pBlock; // every row, index and string text of the load: one allocation
};
