#include "database/DatLoader.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_String.h"

#include <cstring>
#include <new>

// Unity builds put several files in one unit: helpers live in a named namespace.
namespace dat_loader {

// What the loader needs of each row type, reached by table index.
struct DatRowOps {
    // Reads count rows and indexes them as they come: rows and index are set even on failure,
    // with built holding the rows constructed so far, for destroy.
    int (*load)(DatMemoryReader& reader, uint32_t count, int32_t capacity, void*& rows,
                int32_t*& index, uint32_t& built);
    void (*destroy)(void* rows, uint32_t count);
    uint32_t (*minBytes)();
};

// Each row is constructed right before its fields are read into it, once, and goes into the
// index in the same pass: the index maps each id below the capacity to its first row in file
// order. Rows with a negative id or one at or past the capacity stay loaded and counted but are
// not indexed.
template <class Row>
int LoadRows(DatMemoryReader& reader, uint32_t count, int32_t capacity, void*& rows,
             int32_t*& index, uint32_t& built) {
    Row* typed = count ? static_cast<Row*>(K_Alloc(sizeof(Row) * size_t(count))) : nullptr;
    int32_t* ids = static_cast<int32_t*>(K_Alloc(sizeof(int32_t) * size_t(capacity)));
    std::memset(ids, 0xFF, sizeof(int32_t) * size_t(capacity)); // every entry -1
    rows = typed;
    index = ids;
    built = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Row* row = new (&typed[i]) Row;
        built = i + 1;
        if (!DatReadRow(reader, *row)) return 0;
        const int32_t id = row->m_Id;
        if (id >= 0 && id < capacity && ids[id] < 0) ids[id] = static_cast<int32_t>(i);
    }
    return 1;
}

template <class Row> void DestroyRows(void* rows, uint32_t count) {
    if (!rows) return;
    Row* typed = static_cast<Row*>(rows);
    for (uint32_t i = 0; i < count; ++i) typed[i].~Row();
    K_Free(rows);
}

template <class Row> uint32_t RowMinBytes() {
    static const uint32_t s_Bytes = DatRowMinBytes<Row>();
    return s_Bytes;
}

const DatRowOps kRowOps[kDatTableCount] = {
#define KAIDOMAR_DAT_OPS(Name, Position, Capacity, Lookup)                                         \
    {LoadRows<Data_##Name>, DestroyRows<Data_##Name>, RowMinBytes<Data_##Name>},
    KAIDOMAR_DAT_TABLES(KAIDOMAR_DAT_OPS)
#undef KAIDOMAR_DAT_OPS
};

// The whole file in one block, released on every way out of Load. Read as K_File::OpenInMemory
// does (disk before archive, as K_File::Open searches; an empty file or one of 4 GB or more is
// refused), but into a block the loader reads straight from.
struct DatFileBytes {
    uint8_t* m_pBytes = nullptr;
    uint32_t m_Size = 0;

    ~DatFileBytes() { K_Free(m_pBytes); }

    int Read(const char16_t* path) {
        K_File file;
        uint32_t size;
        if (!file.Open(path) || !file.GetSize32(size) || size == 0) return 0;
        m_pBytes = static_cast<uint8_t*>(K_AllocBuffer(size));
        m_Size = size;
        return file.Read(m_pBytes, size, 1);
    }
};

// Table names are compared ignoring the case of A-Z whatever the process-wide string setting:
// the file's names are ASCII, written by tools that may not keep the case.
int NameMatches(const K_String& stored, const char* expected) {
    const char16_t* text = stored.GetWide();
    if (!text) return 0;
    const uint32_t length = stored.GetLength();
    if (length != std::strlen(expected)) return 0;
    for (uint32_t i = 0; i < length; ++i) {
        char16_t a = text[i];
        char16_t b = static_cast<unsigned char>(expected[i]);
        if (a >= 'A' && a <= 'Z') a = char16_t(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char16_t(b - 'A' + 'a');
        if (a != b) return 0;
    }
    return 1;
}

// The directory as read: released on every way out of Load.
struct DatDirectory {
    uint32_t m_Count = 0;
    uint64_t* m_pTablePositions = nullptr;
    K_String* m_pNames = nullptr;

    ~DatDirectory() {
        if (m_pNames)
            for (uint32_t i = 0; i < m_Count; ++i) m_pNames[i].~K_String();
        K_Free(m_pNames);
        K_Free(m_pTablePositions);
    }

    int Read(DatMemoryReader& reader) {
        uint32_t count;
        if (!reader.ReadUInt32(count)) return 0;
        // The loader reads fixed positions up to 81: a shorter directory is refused rather than
        // read past its arrays. The count is also bounded by the bytes that can hold it (two
        // positions and at least an empty name per entry) before anything is allocated.
        if (count < kDatMinDirectoryEntries) return 0;
        if (!reader.Fits(count, 8 + 8 + kDatMinStringBytes)) return 0;
        m_pTablePositions = static_cast<uint64_t*>(K_Alloc(sizeof(uint64_t) * count));
        m_pNames = static_cast<K_String*>(K_Alloc(sizeof(K_String) * count));
        for (uint32_t i = 0; i < count; ++i) new (&m_pNames[i]) K_String;
        m_Count = count;
        uint64_t unused;
        for (uint32_t i = 0; i < count; ++i)
            if (!reader.ReadUInt64(unused)) return 0; // column directories: the typed reader's
        for (uint32_t i = 0; i < count; ++i)
            if (!reader.ReadUInt64(m_pTablePositions[i])) return 0;
        for (uint32_t i = 0; i < count; ++i)
            if (!reader.ReadString(m_pNames[i])) return 0;
        return 1;
    }
};

} // namespace dat_loader

DatLoader::DatLoader() {
    std::memset(m_Counts, 0, sizeof m_Counts);
    for (int t = 0; t < kDatTableCount; ++t) {
        m_pRows[t] = nullptr;
        m_pIndexes[t] = nullptr;
    }
}

DatLoader::~DatLoader() {
    Clear();
}

void DatLoader::Clear() {
    for (int t = 0; t < kDatTableCount; ++t) {
        dat_loader::kRowOps[t].destroy(m_pRows[t], m_Counts[t]);
        K_Free(m_pIndexes[t]);
        m_Counts[t] = 0;
        m_pRows[t] = nullptr;
        m_pIndexes[t] = nullptr;
    }
}

int DatLoader::Load(const K_String& path) {
    Clear();
    const char16_t* widePath = path.GetWide();
    if (!widePath) return 0;
    // The whole file is read into memory first: the rows are then read field by field from
    // memory, with no call into the file per field.
    dat_loader::DatFileBytes bytes;
    if (!bytes.Read(widePath)) return 0;
    DatMemoryReader reader(bytes.m_pBytes, bytes.m_Size);

    uint32_t version;
    uint64_t unused, directoryPosition;
    dat_loader::DatDirectory directory;
    int ok = reader.ReadUInt32(version) && reader.ReadUInt64(unused) &&
             reader.ReadUInt64(directoryPosition) && reader.Seek(directoryPosition) &&
             directory.Read(reader);

    for (int t = 0; ok && t < kDatTableCount; ++t) {
        const DatTableDesc& desc = kDatTables[t];
        const dat_loader::DatRowOps& ops = dat_loader::kRowOps[t];
        uint32_t count = 0;
        ok = dat_loader::NameMatches(directory.m_pNames[desc.m_Position], desc.m_pName) &&
             reader.Seek(directory.m_pTablePositions[desc.m_Position]) &&
             reader.ReadUInt32(count) &&
             // A count from the file is checked against the bytes its rows need at the least
             // before anything is allocated: a corrupt count fails here.
             reader.Fits(count, ops.minBytes());
        if (!ok) break;
        uint32_t built = 0;
        ok = ops.load(reader, count, desc.m_Capacity, m_pRows[t], m_pIndexes[t], built);
        m_Counts[t] = built;
    }

    if (!ok) {
        Clear();
        return 0;
    }
    return 1;
}
