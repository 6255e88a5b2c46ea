// Arbitrary bytes opened as a game data file, by DatLoader (every one of the 65 tables and its
// index, then a lookup of every id through the checked lookups and the UTF-8 form of every
// string of every row) and by DataTableFile (every table selected, every column bound, every row
// read). Anything may fail, but a failed load says why; nothing may read or write out of bounds,
// leak, or hang.
#include "database/DatLoader.h"
#include "database/DataTableFile.h"
#include "FuzzScratchFile.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("datfuzz");
    return s_Scratch;
}

// Asks every string of a row for its UTF-8 form: the row then owns a copy beside its borrowed
// text, which the loader's Clear must free.
class NarrowEveryString : public DatVisitor<NarrowEveryString> {
public:
    void Int32(const char*, int32_t&, int = -1) {}
    void UInt32(const char*, uint32_t&, int = -1) {}
    void Float(const char*, float&, int = -1) {}
    void Fixed(const char*, int32_t&, int = -1) {}
    void Byte(const char*, uint8_t&, int = -1) {}
    void String(const char*, K_String& value, int = -1) {
        if (const char* narrow = value.GetNarrow()) m_Bytes = m_Bytes + narrow[0];
    }
    volatile int m_Bytes = 0;
};

template <class Row> void NarrowRows(const DatLoader& loader, int t) {
    Row* rows = const_cast<Row*>(static_cast<const Row*>(loader.GetRows(t)));
    NarrowEveryString visitor;
    for (uint32_t i = 0; i < loader.GetCount(t); ++i) rows[i].VisitFields(visitor);
}

void LoadAll(const K_String& path) {
    DatLoader loader;
    K_ClearLastRefusal();
    if (!loader.Load(path)) {
        for (int t = 0; t < kDatTableCount; ++t)
            if (loader.GetCount(t) || loader.GetRows(t) || loader.GetIndex(t)) std::abort();
        if (K_GetLastRefusal().empty()) std::abort();
        return;
    }
#define KAIDOMAR_FUZZ_NARROW(Name, Position, Capacity, Lookup)                                     \
    NarrowRows<Data_##Name>(loader, kDat_##Name);
    KAIDOMAR_DAT_TABLES(KAIDOMAR_FUZZ_NARROW)
#undef KAIDOMAR_FUZZ_NARROW
    // Ids as a file, a save or a peer might send them: the checked lookups answer every one.
    volatile int32_t found = 0;
#define KAIDOMAR_FUZZ_LOOKUP_1(Name)                                                               \
    for (int id = -2; id <= kDatTables[kDat_##Name].m_Capacity + 1; ++id)                          \
        if (const Data_##Name* pRow = loader.Find##Name##Record(id)) found = found + pRow->m_Id;
#define KAIDOMAR_FUZZ_LOOKUP_0(Name)
#define KAIDOMAR_FUZZ_LOOKUP(Name, Position, Capacity, Lookup) KAIDOMAR_FUZZ_LOOKUP_##Lookup(Name)
    KAIDOMAR_DAT_TABLES(KAIDOMAR_FUZZ_LOOKUP)
#undef KAIDOMAR_FUZZ_LOOKUP
}

void ReadAllTables(const K_String& path) {
    DataTableFile file;
    if (!file.Open(path)) return;
    K_String cells[8];
    for (uint32_t t = 0; t < file.GetTableCount(); ++t) {
        if (!file.SelectTable(int(t))) continue;
        for (int c = 0; c < 8; ++c) file.BindColumn(c, &cells[c]);
        file.SetExactFloats(t & 1);
        uint32_t rows = 0;
        while (file.ReadRow()) ++rows;
        if (file.IsAtEnd() && rows != file.GetRowCount(int(t))) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const K_String& path = Scratch().EnginePath();
    Scratch().Write(data, size);
    LoadAll(path);
    ReadAllTables(path);
    return 0;
}
