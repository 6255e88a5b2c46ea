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
    void* (*create)(uint32_t count);
    void (*destroy)(void* rows, uint32_t count);
    int (*read)(DatReader& reader, void* rows, uint32_t count);
    int32_t (*id)(const void* rows, uint32_t row);
    uint32_t (*minBytes)();
};

template <class Row> void* CreateRows(uint32_t count) {
    if (count == 0) return nullptr;
    Row* rows = static_cast<Row*>(K_Alloc(sizeof(Row) * size_t(count)));
    for (uint32_t i = 0; i < count; ++i) new (&rows[i]) Row;
    return rows;
}

template <class Row> void DestroyRows(void* rows, uint32_t count) {
    if (!rows) return;
    Row* typed = static_cast<Row*>(rows);
    for (uint32_t i = 0; i < count; ++i) typed[i].~Row();
    K_Free(rows);
}

template <class Row> int ReadRows(DatReader& reader, void* rows, uint32_t count) {
    Row* typed = static_cast<Row*>(rows);
    for (uint32_t i = 0; i < count; ++i)
        if (!DatReadRow(reader, typed[i])) return 0;
    return 1;
}

template <class Row> int32_t RowId(const void* rows, uint32_t row) {
    return static_cast<const Row*>(rows)[row].m_Id;
}

const DatRowOps kRowOps[kDatTableCount] = {
#define KAIDOMAR_DAT_OPS(Name, Position, Capacity, Lookup)                                         \
    {CreateRows<Data_##Name>, DestroyRows<Data_##Name>, ReadRows<Data_##Name>, RowId<Data_##Name>, \
     DatRowMinBytes<Data_##Name>},
    KAIDOMAR_DAT_TABLES(KAIDOMAR_DAT_OPS)
#undef KAIDOMAR_DAT_OPS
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

    int Read(DatReader& reader) {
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
    // The whole file is read into memory first (disk before archive, as K_File::Open searches):
    // the rows are then read field by field from memory instead of one system call per field.
    K_File file;
    if (!file.OpenInMemory(widePath, nullptr, 0)) return 0;
    DatReader reader(file);

    uint32_t version;
    uint64_t unused, directoryPosition;
    dat_loader::DatDirectory directory;
    int ok = reader.ReadUInt32(version) && reader.ReadUInt64(unused) &&
             reader.ReadUInt64(directoryPosition) && reader.Seek(directoryPosition) &&
             directory.Read(reader);

    for (int t = 0; ok && t < kDatTableCount; ++t) {
        const DatTableDesc& desc = kDatTables[t];
        uint32_t count = 0;
        ok = dat_loader::NameMatches(directory.m_pNames[desc.m_Position], desc.m_pName) &&
             reader.Seek(directory.m_pTablePositions[desc.m_Position]) &&
             reader.ReadUInt32(count) &&
             // A count from the file is checked against the bytes its rows need at the least
             // before anything is allocated: a corrupt count fails here.
             reader.Fits(count, dat_loader::kRowOps[t].minBytes());
        if (!ok) break;
        m_Counts[t] = count;
        m_pRows[t] = dat_loader::kRowOps[t].create(count);
        ok = dat_loader::kRowOps[t].read(reader, m_pRows[t], count);
    }

    if (!ok) {
        Clear();
        return 0;
    }

    // The index maps each id below the capacity to its first row in file order. Rows with a
    // negative id or one at or past the capacity stay loaded and counted but are not indexed.
    for (int t = 0; t < kDatTableCount; ++t) {
        const int32_t capacity = kDatTables[t].m_Capacity;
        int32_t* index = static_cast<int32_t*>(K_Alloc(sizeof(int32_t) * size_t(capacity)));
        for (int32_t id = 0; id < capacity; ++id) index[id] = -1;
        for (uint32_t row = 0; row < m_Counts[t]; ++row) {
            const int32_t id = dat_loader::kRowOps[t].id(m_pRows[t], row);
            if (id >= 0 && id < capacity && index[id] < 0) index[id] = static_cast<int32_t>(row);
        }
        m_pIndexes[t] = index;
    }
    return 1;
}
