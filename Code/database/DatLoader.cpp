#include "database/DatLoader.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// Unity builds put several files in one unit: helpers live in a named namespace.
namespace dat_loader {

// Why a field of a row could not be read, found by reading the row again field by field after
// the fast pass failed: the first field that fails, its offset and the reason.
class DatFailureVisitor : public DatVisitor<DatFailureVisitor> {
public:
    explicit DatFailureVisitor(DatMemoryReader& reader) : m_Reader(reader) {}

    void Int32(const char* name, int32_t& value, int index = -1) {
        Check(name, index, m_Reader.ReadInt32(value));
    }
    void UInt32(const char* name, uint32_t& value, int index = -1) {
        Check(name, index, m_Reader.ReadUInt32(value));
    }
    void Float(const char* name, float& value, int index = -1) {
        Check(name, index, m_Reader.ReadFloat(value));
    }
    void Fixed(const char* name, int32_t& value, int index = -1) {
        Check(name, index, m_Reader.ReadInt32(value));
    }
    void Byte(const char* name, uint8_t& value, int index = -1) {
        Check(name, index, m_Reader.ReadByte(value));
    }
    void String(const char* name, K_String& value, int index = -1) {
        if (m_pName) return;
        const uint64_t left = m_Reader.BytesLeft();
        if (left < kDatMinStringBytes || !m_Reader.ReadString(value))
            Fail(name, index,
                 left < kDatMinStringBytes ? "string runs past the end of the file"
                                           : "string length runs past the end of the file or "
                                             "its text has no terminator");
    }

    const char* m_pName = nullptr; // null while every field read
    int m_Index = -1;
    const char* m_pWhy = "";
    uint64_t m_Offset = 0;

private:
    void Check(const char* name, int index, int ok) {
        if (!m_pName && !ok) Fail(name, index, "value runs past the end of the file");
    }
    void Fail(const char* name, int index, const char* why) {
        if (m_pName) return;
        m_pName = name;
        m_Index = index;
        m_pWhy = why;
        m_Offset = m_Reader.GetPosition();
    }

    DatMemoryReader& m_Reader;
};

// Releases what a loaded row's strings own: a string borrows its text from the loader's block
// and owns a buffer only once asked for its narrow form or edited. Rows hold nothing else that
// needs destroying (their members are the fields they visit), so this is their whole teardown.
class DatReleaseVisitor : public DatVisitor<DatReleaseVisitor> {
public:
    void Int32(const char*, int32_t&, int = -1) {}
    void UInt32(const char*, uint32_t&, int = -1) {}
    void Float(const char*, float&, int = -1) {}
    void Fixed(const char*, int32_t&, int = -1) {}
    void Byte(const char*, uint8_t&, int = -1) {}
    void String(const char*, K_String& value, int = -1) {
        if (value.OwnsMemory()) value.Release();
    }
};

// Where a table's reading stopped, for the refusal.
struct DatRowFailure {
    uint32_t m_Row = 0;
    const char* m_pField = "";
    int m_Index = -1;
    const char* m_pWhy = "";
    uint64_t m_Offset = 0;
};

// What the loader needs of each row type, reached by table index.
struct DatRowOps {
    // Reads count rows into rows (room for count of them) and indexes them as they come into
    // index (capacity entries): built gets the rows constructed so far, also on failure, for
    // release; a failure is described in failure.
    int (*load)(DatMemoryReader& reader, uint32_t count, int32_t capacity, void* rows,
                int32_t* index, uint32_t& built, DatRowFailure& failure);
    void (*release)(void* rows, uint32_t count);
    uint32_t (*minBytes)();
    size_t rowSize;
};

// Each row is constructed right before its fields are read into it, once, and goes into the
// index in the same pass: the index maps each id below the capacity to its first row in file
// order. Rows with a negative id or one at or past the capacity stay loaded and counted but are
// not indexed.
template <class Row>
int LoadRows(DatMemoryReader& reader, uint32_t count, int32_t capacity, void* rows, int32_t* index,
             uint32_t& built, DatRowFailure& failure) {
    Row* typed = static_cast<Row*>(rows);
    std::memset(index, 0xFF, sizeof(int32_t) * size_t(capacity)); // every entry -1
    built = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Row* row = new (&typed[i]) Row;
        built = i + 1;
        const uint64_t start = reader.GetPosition();
        if (!DatReadRow(reader, *row)) {
            // Read the row again to say which field failed and why.
            reader.Seek(start);
            reader.SetStringRoom(nullptr);
            Row scratch;
            DatFailureVisitor locate(reader);
            scratch.VisitFields(locate);
            failure.m_Row = i;
            if (locate.m_pName) {
                failure.m_pField = locate.m_pName;
                failure.m_Index = locate.m_Index;
                failure.m_pWhy = locate.m_pWhy;
                failure.m_Offset = locate.m_Offset;
            } else {
                failure.m_pWhy = "row cannot be read";
                failure.m_Offset = start;
            }
            return 0;
        }
        const int32_t id = row->m_Id;
        if (id >= 0 && id < capacity && index[id] < 0) index[id] = static_cast<int32_t>(i);
    }
    return 1;
}

template <class Row> void ReleaseRows(void* rows, uint32_t count) {
    if (!rows) return;
    Row* typed = static_cast<Row*>(rows);
    DatReleaseVisitor release;
    for (uint32_t i = 0; i < count; ++i) typed[i].VisitFields(release);
}

template <class Row> uint32_t RowMinBytes() {
    static const uint32_t s_Bytes = DatRowMinBytes<Row>();
    return s_Bytes;
}

const DatRowOps kRowOps[kDatTableCount] = {
#define KAIDOMAR_DAT_OPS(Name, Position, Capacity, Lookup)                                         \
    {LoadRows<Data_##Name>, ReleaseRows<Data_##Name>, RowMinBytes<Data_##Name>,                    \
     sizeof(Data_##Name)},
    KAIDOMAR_DAT_TABLES(KAIDOMAR_DAT_OPS)
#undef KAIDOMAR_DAT_OPS
};

// Every table's rows and index, and the text of every string, share one block: rows at 16-byte
// boundaries, then the indexes, then the string units.
constexpr size_t kDatBlockAlign = 16;

size_t AlignUp(size_t bytes) {
    return (bytes + kDatBlockAlign - 1) & ~(kDatBlockAlign - 1);
}

// The whole file in one block, released on every way out of Load. Read as K_File::OpenInMemory
// does (disk before archive, as K_File::Open searches; an empty file or one of 4 GB or more is
// refused), but into a block the loader reads straight from.
struct DatFileBytes {
    uint8_t* m_pBytes = nullptr;
    uint32_t m_Size = 0;

    ~DatFileBytes() { K_Free(m_pBytes); }

    // 0 with the reason in why.
    int Read(const char16_t* path, const char*& why) {
        K_File file;
        uint32_t size;
        if (!file.Open(path)) {
            why = "cannot be opened (missing or unreadable)";
            return 0;
        }
        if (!file.GetSize32(size)) {
            why = "is 4 GB or larger";
            return 0;
        }
        if (size == 0) {
            why = "is empty";
            return 0;
        }
        m_pBytes = static_cast<uint8_t*>(K_AllocBuffer(size));
        m_Size = size;
        if (!file.Read(m_pBytes, size, 1)) {
            why = "cannot be read";
            return 0;
        }
        return 1;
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
    uint64_t m_Start = 0;
    uint64_t* m_pTablePositions = nullptr;
    uint64_t* m_pNameOffsets = nullptr;
    K_String* m_pNames = nullptr;

    ~DatDirectory() {
        if (m_pNames)
            for (uint32_t i = 0; i < m_Count; ++i) m_pNames[i].~K_String();
        K_Free(m_pNames);
        K_Free(m_pNameOffsets);
        K_Free(m_pTablePositions);
    }

    // Where the position of table entry i is stored.
    uint64_t TablePositionOffset(uint32_t i) const {
        return m_Start + 4 + 8 * uint64_t(m_Count) + 8 * uint64_t(i);
    }

    int Read(DatMemoryReader& reader, const K_String& path) {
        uint32_t count;
        m_Start = reader.GetPosition();
        if (!reader.ReadUInt32(count)) {
            K_ReportRefusalFormat(path, int64_t(m_Start),
                                  "directory: table count runs past the end of the file");
            return 0;
        }
        // The loader reads fixed positions up to 81: a shorter directory is refused rather than
        // read past its arrays. The count is also bounded by the bytes that can hold it (two
        // positions and at least an empty name per entry) before anything is allocated.
        if (count < kDatMinDirectoryEntries) {
            K_ReportRefusalFormat(path, int64_t(m_Start),
                                  "directory: lists %u tables, fewer than the %u read", count,
                                  kDatMinDirectoryEntries);
            return 0;
        }
        if (!reader.Fits(count, 8 + 8 + kDatMinStringBytes)) {
            K_ReportRefusalFormat(
                path, int64_t(m_Start),
                "directory: %u tables need at least %llu bytes, %llu are left", count,
                static_cast<unsigned long long>(count) * (8 + 8 + kDatMinStringBytes),
                static_cast<unsigned long long>(reader.BytesLeft()));
            return 0;
        }
        m_pTablePositions = static_cast<uint64_t*>(K_Alloc(sizeof(uint64_t) * count));
        m_pNameOffsets = static_cast<uint64_t*>(K_Alloc(sizeof(uint64_t) * count));
        m_pNames = static_cast<K_String*>(K_Alloc(sizeof(K_String) * count));
        for (uint32_t i = 0; i < count; ++i) new (&m_pNames[i]) K_String;
        m_Count = count;
        // The column directories are the typed reader's; the bytes were counted by Fits above,
        // so only the names can run past the end.
        reader.Seek(reader.GetPosition() + 8 * uint64_t(count));
        for (uint32_t i = 0; i < count; ++i) reader.ReadUInt64(m_pTablePositions[i]);
        for (uint32_t i = 0; i < count; ++i) {
            m_pNameOffsets[i] = reader.GetPosition();
            if (!reader.ReadString(m_pNames[i])) {
                K_ReportRefusalFormat(
                    path, int64_t(m_pNameOffsets[i]),
                    "directory: name of table %u runs past the end of the file or has no "
                    "terminator",
                    i);
                return 0;
            }
        }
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
    m_pBlock = nullptr;
}

DatLoader::~DatLoader() {
    Clear();
}

void DatLoader::Clear() {
    for (int t = 0; t < kDatTableCount; ++t) {
        dat_loader::kRowOps[t].release(m_pRows[t], m_Counts[t]);
        m_Counts[t] = 0;
        m_pRows[t] = nullptr;
        m_pIndexes[t] = nullptr;
    }
    K_Free(m_pBlock);
    m_pBlock = nullptr;
}

int DatLoader::Load(const K_String& path) {
    Clear();
    const char16_t* widePath = path.GetWide();
    if (!widePath) {
        K_ReportRefusal("(no path)", "the data file has no name", -1);
        return 0;
    }
    // The whole file is read into memory first: the rows are then read field by field from
    // memory, with no call into the file per field.
    dat_loader::DatFileBytes bytes;
    const char* why = "";
    if (!bytes.Read(widePath, why)) {
        K_ReportRefusal(path, why, -1);
        return 0;
    }
    DatMemoryReader reader(bytes.m_pBytes, bytes.m_Size);

    uint32_t version;
    uint64_t unused, directoryPosition;
    if (!reader.ReadUInt32(version) || !reader.ReadUInt64(unused) ||
        !reader.ReadUInt64(directoryPosition)) {
        K_ReportRefusalFormat(path, int64_t(reader.GetPosition()),
                              "file header runs past the end of the file");
        return 0;
    }
    if (!reader.Seek(directoryPosition)) {
        K_ReportRefusalFormat(path, 12,
                              "directory position %llu is past the end of the file (%u bytes)",
                              static_cast<unsigned long long>(directoryPosition), bytes.m_Size);
        return 0;
    }
    dat_loader::DatDirectory directory;
    if (!directory.Read(reader, path)) return 0;

    // First every table's name and row count, each count checked against the bytes its rows
    // need at the least; then one block is sized for all rows, indexes and string text.
    uint32_t counts[kDatTableCount];
    uint64_t rowStarts[kDatTableCount];
    size_t blockBytes = 0;
    for (int t = 0; t < kDatTableCount; ++t) {
        const DatTableDesc& desc = kDatTables[t];
        const dat_loader::DatRowOps& ops = dat_loader::kRowOps[t];
        const uint32_t entry = desc.m_Position;
        if (!dat_loader::NameMatches(directory.m_pNames[entry], desc.m_pName)) {
            const char* name = directory.m_pNames[entry].GetNarrow();
            K_ReportRefusalFormat(path, int64_t(directory.m_pNameOffsets[entry]),
                                  "directory: table %u is named \"%.64s\", the game reads %s there",
                                  entry, name ? name : "", desc.m_pName);
            return 0;
        }
        const uint64_t position = directory.m_pTablePositions[entry];
        if (!reader.Seek(position)) {
            K_ReportRefusalFormat(path, int64_t(directory.TablePositionOffset(entry)),
                                  "table %s: position %llu is past the end of the file",
                                  desc.m_pName, static_cast<unsigned long long>(position));
            return 0;
        }
        if (!reader.ReadUInt32(counts[t])) {
            K_ReportRefusalFormat(path, int64_t(position),
                                  "table %s: row count runs past the end of the file",
                                  desc.m_pName);
            return 0;
        }
        // A count from the file is checked before anything is sized by it: a corrupt count
        // fails here.
        if (!reader.Fits(counts[t], ops.minBytes())) {
            K_ReportRefusalFormat(path, int64_t(position),
                                  "table %s: %u rows need at least %llu bytes, %llu are left",
                                  desc.m_pName, counts[t],
                                  static_cast<unsigned long long>(counts[t]) * ops.minBytes(),
                                  static_cast<unsigned long long>(reader.BytesLeft()));
            return 0;
        }
        rowStarts[t] = reader.GetPosition();
        blockBytes += dat_loader::AlignUp(ops.rowSize * size_t(counts[t]));
    }
    const size_t indexStart = blockBytes;
    for (int t = 0; t < kDatTableCount; ++t)
        blockBytes += dat_loader::AlignUp(sizeof(int32_t) * size_t(kDatTables[t].m_Capacity));
    // Each unit of string text takes at least one byte of the file, so strings stored once fit
    // in as many units as the file has bytes; a file that makes tables share bytes reads its
    // strings twice, and those past the room take buffers of their own.
    const size_t unitStart = blockBytes;
    blockBytes += sizeof(char16_t) * size_t(bytes.m_Size);
    m_pBlock = K_Alloc(blockBytes);
    uint8_t* block = static_cast<uint8_t*>(m_pBlock);
    K_StringUnits room{reinterpret_cast<char16_t*>(block + unitStart),
                       reinterpret_cast<char16_t*>(block + blockBytes)};
    reader.SetStringRoom(&room);

    size_t rowAt = 0, indexAt = indexStart;
    for (int t = 0; t < kDatTableCount; ++t) {
        const DatTableDesc& desc = kDatTables[t];
        const dat_loader::DatRowOps& ops = dat_loader::kRowOps[t];
        void* rows = counts[t] ? block + rowAt : nullptr;
        int32_t* index = reinterpret_cast<int32_t*>(block + indexAt);
        rowAt += dat_loader::AlignUp(ops.rowSize * size_t(counts[t]));
        indexAt += dat_loader::AlignUp(sizeof(int32_t) * size_t(desc.m_Capacity));
        m_pRows[t] = rows;
        m_pIndexes[t] = index;
        reader.Seek(rowStarts[t]);
        uint32_t built = 0;
        dat_loader::DatRowFailure failure;
        const int ok = ops.load(reader, counts[t], desc.m_Capacity, rows, index, built, failure);
        m_Counts[t] = built;
        if (!ok) {
            if (failure.m_Index >= 0)
                K_ReportRefusalFormat(path, int64_t(failure.m_Offset),
                                      "table %s, row %u of %u, field %s[%d]: %s", desc.m_pName,
                                      failure.m_Row + 1, counts[t], failure.m_pField,
                                      failure.m_Index, failure.m_pWhy);
            else
                K_ReportRefusalFormat(
                    path, int64_t(failure.m_Offset), "table %s, row %u of %u, field %s: %s",
                    desc.m_pName, failure.m_Row + 1, counts[t], failure.m_pField, failure.m_pWhy);
            Clear();
            return 0;
        }
    }
    return 1;
}
