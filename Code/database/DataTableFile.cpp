/*
 * Reads tables of a game data file by the layout the file itself stores, and turns their cells
 * into text. Open loads the file into memory and fills arrays that run in parallel, indexed by
 * table number: names, positions, columns and row counts. SelectTable then makes one binding slot
 * per column, BindColumn fills slots, and ReadRow walks the columns in stored order through
 * ReadCell. Everything shares the one position of m_File, so rows of two tables cannot be read in
 * turns: selecting a table drops the earlier selection.
 */
#include "database/DataTableFile.h"

#include "database/DataTable.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace data_table_file {

constexpr uint32_t kDataTableVersion = 2;

// The smallest stored size of a cell of each type code (0 for a code no row can hold: a row
// with one fails when read).
uint32_t CellMinBytes(uint32_t type) {
    switch (type) {
    case kDatColumnUInt8:
    case kDatColumnByte:
        return 1;
    case kDatColumnChar16:
    case kDatColumnInt16:
        return 2;
    case kDatColumnInt32:
    case kDatColumnFloat:
        return 4;
    case kDatColumnDouble:
        return 8;
    case kDatColumnString:
        return kDatMinStringBytes;
    default:
        // Adds nothing to the row size summed in ReadRowCount, so an unknown code does not stop
        // the file from opening.
        return 0;
    }
}

// The shortest "%.Ng" text that reads back to the same value (every float needs at most 9
// significant digits, every double 17).
void SetExactText(K_String& out, double value, int isFloat) {
    char text[64];
    // "%g" drops trailing zeros, so the lowest precision still gives short text: 0.1f stops at
    // once with "0.1", while the float nearest 1/3 goes on to 8 digits, "0.33333334".
    const int first = isFloat ? 6 : 15;
    const int last = isFloat ? 9 : 17;
    for (int digits = first; digits <= last; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        // NaN compares unequal even to itself, so the test below could not end the loop.
        if (std::isnan(value)) break;
        // A float must be parsed as a float: "0.1" parsed as a double differs from 0.1f widened to
        // double, and the short text would be turned down.
        const double back =
            isFloat ? double(std::strtof(text, nullptr)) : std::strtod(text, nullptr);
        // 0 and -0 compare equal, so the sign needs its own test.
        if (back == value && std::signbit(back) == std::signbit(value)) break;
    }
    out.SetNarrow(text);
}

// The refusal messages hand the result to "%s", which must not get a null pointer.
const char* Narrow(const K_String& text) {
    const char* narrow = text.GetNarrow();
    return narrow ? narrow : "";
}

// Frees the block only and runs no destructors, so elements that need one must be destroyed first.
// Nulling the caller's pointer lets Close run again without freeing the block twice.
template <class T> void FreeArray(T*& array) {
    K_Free(array);
    array = nullptr;
}

} // namespace data_table_file

// The pointers must start as null because Open begins with Close, which tests them.
DataTableFile::DataTableFile() {
    m_TableCount = 0;
    m_pColumnDirectoryPositions = nullptr;
    m_pRowPositions = nullptr;
    m_pColumnCounts = nullptr;
    m_pRowCounts = nullptr;
    m_pTableNames = nullptr;
    m_ppColumns = nullptr;
    m_SelectedTable = -1;
    m_CurrentRow = -1;
    m_ppBindings = nullptr;
    m_ExactFloats = 0;
    m_RowFailed = 0;
}

DataTableFile::~DataTableFile() {
    Destroy();
}

// Close leaves m_ExactFloats alone, so the setting lasts from one Open to the next and only this
// puts it back to the default.
void DataTableFile::Reset() {
    Close();
    m_ExactFloats = 0;
}

void DataTableFile::Destroy() {
    Close();
}

int DataTableFile::Open(const K_String& path) {
    Close();
    // Kept before the first check and not cleared by Close, so that refusals in ReadDirectory and
    // later in ReadRow can name the file.
    m_Path.Copy(path);
    const char16_t* widePath = path.GetWide();
    // Read into memory: the cells are read a few bytes at a time, and a memory file also takes a
    // seek to its very end (the first row of an empty last table).
    if (!widePath || !m_File.OpenInMemory(widePath, nullptr, 0)) {
        K_ReportRefusalFormat(path, -1, "cannot be opened (missing, unreadable or empty)");
        return 0;
    }
    DatReader reader(m_File);
    uint32_t version;
    uint64_t unused, directoryPosition;
    // Where the header breaks off: the version at 0, the unused field at 4, the directory
    // position at 12.
    const int64_t cut = !reader.ReadUInt32(version)             ? 0
                        : !reader.ReadUInt64(unused)            ? 4
                        : !reader.ReadUInt64(directoryPosition) ? 12
                                                                : -1;
    // The chain stops at the first read that falls short: a file of 10 bytes yields the version
    // but not the 8 bytes at offset 4, so cut is 4.
    if (cut >= 0) {
        K_ReportRefusalFormat(path, cut, "file header runs past the end of the file");
        Close();
        return 0;
    }
    if (version != data_table_file::kDataTableVersion) {
        K_ReportRefusalFormat(path, 0, "version %u, only version %u is read", version,
                              data_table_file::kDataTableVersion);
        Close();
        return 0;
    }
    // A failure can leave the arrays partly filled; Close copes with that state.
    if (!ReadDirectory(directoryPosition)) {
        Close();
        return 0;
    }
    return 1;
}

// The order matters: the destructor loops need m_TableCount and m_pColumnCounts, so the arrays are
// freed and the count is zeroed only after them.
void DataTableFile::Close() {
    ClearSelection();
    m_File.Close();
    if (m_pTableNames)
        for (uint32_t t = 0; t < m_TableCount; ++t) m_pTableNames[t].~K_String();
    if (m_ppColumns) {
        for (uint32_t t = 0; t < m_TableCount; ++t) {
            DataTableColumn* columns = m_ppColumns[t];
            // Null for a table whose columns were not reached before ReadDirectory failed.
            if (!columns) continue;
            for (uint32_t c = 0; c < m_pColumnCounts[t]; ++c) columns[c].~DataTableColumn();
            K_Free(columns);
        }
    }
    data_table_file::FreeArray(m_pColumnDirectoryPositions);
    data_table_file::FreeArray(m_pRowPositions);
    data_table_file::FreeArray(m_pColumnCounts);
    data_table_file::FreeArray(m_pRowCounts);
    data_table_file::FreeArray(m_pTableNames);
    data_table_file::FreeArray(m_ppColumns);
    m_TableCount = 0;
    m_DirectoryPosition = 0;
}

int DataTableFile::FindTable(const K_String& name) const {
    for (uint32_t t = 0; t < m_TableCount; ++t)
        if (m_pTableNames[t].IsEqual(name)) return static_cast<int>(t);
    return -1;
}

uint32_t DataTableFile::GetRowCount(int table) const {
    if (table < 0 || static_cast<uint32_t>(table) >= m_TableCount) return 0;
    return m_pRowCounts[table];
}

// Selecting the current table again goes back to its first row, but its columns must then be bound
// anew. A bad index leaves nothing selected.
int DataTableFile::SelectTable(int table) {
    ClearSelection();
    if (table < 0 || static_cast<uint32_t>(table) >= m_TableCount) return 0;
    const uint32_t columns = m_pColumnCounts[table];
    // Zeroed, so each column starts unbound. A table of no columns still gets one slot, which
    // keeps the allocation from being empty.
    m_ppBindings = static_cast<K_String**>(K_AllocZeroed(columns ? columns : 1, sizeof(K_String*)));
    // Must be set before BeginRows, which looks up the row position by it.
    m_SelectedTable = table;
    if (!BeginRows()) {
        ClearSelection();
        return 0;
    }
    return 1;
}

// Only the pointer is kept: the string stays the caller's and must live until it is unbound or the
// selection ends.
int DataTableFile::BindColumn(int column, K_String* pString) {
    if (m_SelectedTable < 0 || column < 0 ||
        static_cast<uint32_t>(column) >= m_pColumnCounts[m_SelectedTable])
        return 0;
    m_ppBindings[column] = pString;
    return 1;
}

// Unbound cells are read too, because strings vary in length and the next cell can only be found
// by passing over this one. When a row fails, strings bound to columns before the bad one already
// hold that row's text.
int DataTableFile::ReadRow() {
    if (m_SelectedTable < 0 || m_RowFailed ||
        static_cast<uint32_t>(m_CurrentRow) >= m_pRowCounts[m_SelectedTable])
        return 0;
    const DataTableColumn* columns = m_ppColumns[m_SelectedTable];
    for (uint32_t c = 0; c < m_pColumnCounts[m_SelectedTable]; ++c) {
        // Taken before the read, so that a refusal points to the start of the cell and not to
        // where reading stopped.
        const int64_t at = m_File.Tell();
        if (!ReadCell(columns[c].m_Type, m_ppBindings[c])) {
            // The file now stands somewhere inside the row: no later row could be read right.
            m_RowFailed = 1;
            const uint32_t type = columns[c].m_Type;
            // Rows and columns are reported counting from 1, the table by its index from 0; names
            // are cut to 64 bytes.
            K_ReportRefusalFormat(
                m_Path, at, "table %d (%.64s), row %d of %u, column %u (%.64s): %s",
                m_SelectedTable, data_table_file::Narrow(m_pTableNames[m_SelectedTable]),
                m_CurrentRow + 1, m_pRowCounts[m_SelectedTable], c + 1,
                data_table_file::Narrow(columns[c].m_Name),
                type >= kDatColumnTypeCount ? "the column's type code is unknown"
                : type == kDatColumnString
                    ? "string length runs past the end of the file or its text has no terminator"
                    : "value runs past the end of the file");
            return 0;
        }
    }
    ++m_CurrentRow;
    return 1;
}

// An empty table is at its end straight after SelectTable, as row 0 equals a row count of 0.
int DataTableFile::IsAtEnd() const {
    return m_SelectedTable >= 0 && !m_RowFailed &&
           static_cast<uint32_t>(m_CurrentRow) == m_pRowCounts[m_SelectedTable];
}

// Leaves the file and the directory arrays in place, so another table can be selected without
// opening the file again.
void DataTableFile::ClearSelection() {
    data_table_file::FreeArray(m_ppBindings);
    m_SelectedTable = -1;
    m_CurrentRow = -1;
    m_RowFailed = 0;
}

// The directory holds the table count, the column directory positions of all tables, their row
// positions, then their names. With 3 tables at position P the lists start at P + 4 and P + 28,
// and the names at P + 52.
int DataTableFile::ReadDirectory(uint64_t position) {
    DatReader reader(m_File);
    uint32_t count;
    if (!reader.Seek(position)) {
        // 12 is the offset of the header field that holds this position.
        K_ReportRefusalFormat(m_Path, 12, "directory position %llu is past the end of the file",
                              static_cast<unsigned long long>(position));
        return 0;
    }
    if (!reader.ReadUInt32(count)) {
        K_ReportRefusalFormat(m_Path, int64_t(position),
                              "directory: table count runs past the end of the file");
        return 0;
    }
    // Two positions and at least an empty name per table must still be in the file.
    if (!reader.Fits(count, 8 + 8 + kDatMinStringBytes)) {
        K_ReportRefusalFormat(m_Path, int64_t(position),
                              "directory: %u tables need at least %llu bytes, %llu are left", count,
                              static_cast<unsigned long long>(count) * (8 + 8 + kDatMinStringBytes),
                              static_cast<unsigned long long>(reader.BytesLeft()));
        return 0;
    }
    m_DirectoryPosition = position;
    // The count has passed the size check above, so a damaged one cannot ask for huge arrays here.
    const size_t n = count ? count : 1;
    m_pColumnDirectoryPositions = static_cast<uint64_t*>(K_AllocZeroed(n, sizeof(uint64_t)));
    m_pRowPositions = static_cast<uint64_t*>(K_AllocZeroed(n, sizeof(uint64_t)));
    m_pColumnCounts = static_cast<uint32_t*>(K_AllocZeroed(n, sizeof(uint32_t)));
    m_pRowCounts = static_cast<uint32_t*>(K_AllocZeroed(n, sizeof(uint32_t)));
    m_ppColumns = static_cast<DataTableColumn**>(K_AllocZeroed(n, sizeof(DataTableColumn*)));
    m_pTableNames = static_cast<K_String*>(K_Alloc(n * sizeof(K_String)));
    // Close destroys m_TableCount names, so every string must be constructed before the count is
    // set and before any return below.
    for (uint32_t t = 0; t < count; ++t) new (&m_pTableNames[t]) K_String;
    m_TableCount = count;
    // The size check above already covers both position lists, so a short read here has no message
    // of its own.
    for (uint32_t t = 0; t < count; ++t)
        if (!reader.ReadUInt64(m_pColumnDirectoryPositions[t])) return 0;
    for (uint32_t t = 0; t < count; ++t)
        if (!reader.ReadUInt64(m_pRowPositions[t])) return 0;
    for (uint32_t t = 0; t < count; ++t) {
        const int64_t at = m_File.Tell();
        if (!reader.ReadString(m_pTableNames[t])) {
            K_ReportRefusalFormat(
                m_Path, at,
                "directory: name of table %u runs past the end of the file or has no "
                "terminator",
                t);
            return 0;
        }
    }
    // This must follow the names, since ReadColumns moves the file position, and come before the
    // row counts, since ReadRowCount sizes a row by its column types.
    for (uint32_t t = 0; t < count; ++t)
        if (!ReadColumns(static_cast<int>(t))) return 0;
    for (uint32_t t = 0; t < count; ++t)
        if (!ReadRowCount(static_cast<int>(t))) return 0;
    return 1;
}

// A column directory is the column count, then the type codes of all columns, then all their
// names.
int DataTableFile::ReadColumns(int table) {
    using data_table_file::Narrow;
    DatReader reader(m_File);
    uint32_t count;
    const uint64_t position = m_pColumnDirectoryPositions[table];
    const char* name = Narrow(m_pTableNames[table]);
    if (!reader.Seek(position)) {
        // Reports where the bad position is stored, in the first list of the directory: for table
        // 2 that is 4 + 16 = 20 bytes into it.
        K_ReportRefusalFormat(
            m_Path, int64_t(m_DirectoryPosition + 4 + 8 * uint64_t(table)),
            "table %d (%.64s): column directory position %llu is past the end of the file", table,
            name, static_cast<unsigned long long>(position));
        return 0;
    }
    if (!reader.ReadUInt32(count)) {
        K_ReportRefusalFormat(m_Path, int64_t(position),
                              "table %d (%.64s): column count runs past the end of the file", table,
                              name);
        return 0;
    }
    if (!reader.Fits(count, 4 + kDatMinStringBytes)) {
        K_ReportRefusalFormat(
            m_Path, int64_t(position),
            "table %d (%.64s): %u columns need at least %llu bytes, %llu are left", table, name,
            count, static_cast<unsigned long long>(count) * (4 + kDatMinStringBytes),
            static_cast<unsigned long long>(reader.BytesLeft()));
        return 0;
    }
    auto* columns =
        static_cast<DataTableColumn*>(K_Alloc((count ? count : 1) * sizeof(DataTableColumn)));
    for (uint32_t c = 0; c < count; ++c) new (&columns[c]) DataTableColumn{K_String(), 0};
    // Stored with its count once all elements are constructed and before more is read, so that
    // Close releases the columns if a read below fails.
    m_ppColumns[table] = columns;
    m_pColumnCounts[table] = count;
    // Codes are taken as they come; an unknown one is refused only when ReadRow meets it.
    for (uint32_t c = 0; c < count; ++c)
        if (!reader.ReadUInt32(columns[c].m_Type)) return 0;
    for (uint32_t c = 0; c < count; ++c) {
        const int64_t at = m_File.Tell();
        if (!reader.ReadString(columns[c].m_Name)) {
            K_ReportRefusalFormat(
                m_Path, at,
                "table %d (%.64s): name of column %u runs past the end of the file or has no "
                "terminator",
                table, name, c + 1);
            return 0;
        }
    }
    return 1;
}

int DataTableFile::ReadRowCount(int table) {
    using data_table_file::Narrow;
    DatReader reader(m_File);
    uint32_t count;
    const uint64_t position = m_pRowPositions[table];
    if (!reader.Seek(position)) {
        // The bad position stands in the second list, behind the column directory positions: with
        // 3 tables, table 1 has it at 4 + 24 + 8 = 36 bytes into the directory.
        K_ReportRefusalFormat(
            m_Path,
            int64_t(m_DirectoryPosition + 4 + 8 * uint64_t(m_TableCount) + 8 * uint64_t(table)),
            "table %d (%.64s): position %llu is past the end of the file", table,
            Narrow(m_pTableNames[table]), static_cast<unsigned long long>(position));
        return 0;
    }
    if (!reader.ReadUInt32(count)) {
        K_ReportRefusalFormat(m_Path, int64_t(position),
                              "table %d (%.64s): row count runs past the end of the file", table,
                              Narrow(m_pTableNames[table]));
        return 0;
    }
    // A row count is bounded by the bytes its rows need at the least (one byte for a row of no
    // columns), so that a caller sizing a list by it, or reading every row, stays within the
    // file.
    uint64_t rowBytes = 0;
    for (uint32_t c = 0; c < m_pColumnCounts[table]; ++c)
        rowBytes += data_table_file::CellMinBytes(m_ppColumns[table][c].m_Type);
    // Columns of 4, 8 and 1 bytes need 13 a row, so 100 bytes left allow 7 rows (91) but not 8
    // (104). The upper limit keeps the count within m_CurrentRow, which is an int.
    if (count > 0x7FFFFFFFu || !reader.Fits(count, rowBytes ? rowBytes : 1)) {
        K_ReportRefusalFormat(m_Path, int64_t(position),
                              "table %d (%.64s): %u rows need at least %llu bytes, %llu are left",
                              table, Narrow(m_pTableNames[table]), count,
                              static_cast<unsigned long long>(count) * (rowBytes ? rowBytes : 1),
                              static_cast<unsigned long long>(reader.BytesLeft()));
        return 0;
    }
    m_pRowCounts[table] = count;
    return 1;
}

int DataTableFile::BeginRows() {
    DatReader reader(m_File);
    // The 4 bytes skipped are the row count, which stands right before the first row.
    if (!reader.Seek(m_pRowPositions[m_SelectedTable] + 4)) return 0;
    m_CurrentRow = 0;
    return 1;
}

// Reads one cell at the current file position. The bytes are taken before pString is looked at, so
// an unbound cell still moves the file on to the next one.
int DataTableFile::ReadCell(uint32_t type, K_String* pString) {
    DatReader reader(m_File);
    uint8_t bytes[8];
    switch (type) {
    case kDatColumnUInt8:
    case kDatColumnByte:
        if (!reader.ReadByte(bytes[0])) return 0;
        if (pString) pString->SetInt(bytes[0]);
        return 1;
    case kDatColumnChar16:
    case kDatColumnInt16: {
        if (!m_File.Read(bytes, 1, 2)) return 0;
        // The low byte comes first: 0x34 0x12 gives 0x1234.
        const uint16_t unit = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        if (!pString) return 1;
        // The same two bytes give different text: 0x41 0x00 is the character "A" for one type and
        // the number 65 for the other.
        if (type == kDatColumnChar16)
            pString->SetChar(static_cast<char16_t>(unit));
        else
            pString->SetInt(static_cast<int16_t>(unit));
        return 1;
    }
    case kDatColumnInt32: {
        int32_t value;
        if (!reader.ReadInt32(value)) return 0;
        if (pString) pString->SetInt(value);
        return 1;
    }
    case kDatColumnFloat: {
        float value;
        if (!reader.ReadFloat(value)) return 0;
        if (!pString) return 1;
        if (m_ExactFloats)
            data_table_file::SetExactText(*pString, value, 1);
        else
            pString->SetFloat(value);
        return 1;
    }
    case kDatColumnDouble: {
        uint64_t bits;
        if (!reader.ReadUInt64(bits)) return 0;
        double value;
        // Copies the bit pattern; a plain assignment would convert the integer's value instead.
        std::memcpy(&value, &bits, sizeof value);
        if (!pString) return 1;
        if (m_ExactFloats)
            data_table_file::SetExactText(*pString, value, 0);
        else
            pString->SetDouble(value);
        return 1;
    }
    case kDatColumnString:
        // The length of a string shows only while reading it, so an unbound one is read into
        // m_Scratch to get past it.
        return reader.ReadString(pString ? *pString : m_Scratch);
    default:
        // The size of such a cell is unknown, so it cannot be skipped and the row fails.
        return 0;
    }
}
