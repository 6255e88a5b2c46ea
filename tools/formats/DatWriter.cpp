/*
 * Serialises tables held in memory into the byte image of a data file. Tables collect in a
 * DatWriter in directory order, each with its columns and already encoded row bytes. Build then
 * lays them out behind a header, notes where each one lands, appends the directory and goes back
 * to set its position; WriteFile saves that image. DatByteSink does the low-level appending, and
 * DatAddEmptyTables fills a writer with empty tables that SetTable can later replace.
 */
#include "formats/DatWriter.h"

#include "database/Tables.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Unicode.h"

#include <cstdio>
#include <cstring>
#include <fstream>

void DatByteSink::PutUInt16(uint16_t value) {
    m_Bytes.push_back(uint8_t(value));
    m_Bytes.push_back(uint8_t(value >> 8));
}

// Lowest byte first: 0x01020304 goes out as 04 03 02 01.
void DatByteSink::PutUInt32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) m_Bytes.push_back(uint8_t(value >> shift));
}

void DatByteSink::PutUInt64(uint64_t value) {
    PutUInt32(uint32_t(value));
    PutUInt32(uint32_t(value >> 32));
}

void DatByteSink::PutFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutUInt32(bits);
}

void DatByteSink::PutDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutUInt64(bits);
}

// The count includes the closing zero unit, so "ab" takes 11 bytes: 00, then 03 00 00 00, then 61
// 00 62 00 00 00. Empty text takes five zero bytes and has no closing unit.
void DatByteSink::PutWide(const std::u16string& text) {
    PutByte(0);
    if (text.empty()) {
        PutUInt32(0);
        return;
    }
    PutUInt32(static_cast<uint32_t>(text.size() + 1));
    for (char16_t unit : text) PutUInt16(unit);
    PutUInt16(0);
}

void DatByteSink::PutString(const K_String& text) {
    const char16_t* wide = text.GetWide();
    PutWide(wide ? std::u16string(wide, text.GetLength()) : std::u16string());
}

std::string DatColumnName(const char* name, int index) {
    std::string column = name ? name : "";
    if (index >= 0) {
        // Appended piece by piece: g++ 12 at -O3 warns falsely on "[" + std::to_string(...).
        column += '[';
        column += std::to_string(index);
        column += ']';
    }
    return column;
}

void DatWriter::AddTable(const std::string& name, const std::vector<DatColumn>& columns,
                         uint32_t rowCount, const std::vector<uint8_t>& rowBytes) {
    m_Tables.push_back({name, columns, rowCount, rowBytes});
}

// A position not yet added is ignored without any sign to the caller; the writer never grows here.
void DatWriter::SetTable(size_t position, const std::string& name,
                         const std::vector<DatColumn>& columns, uint32_t rowCount,
                         const std::vector<uint8_t>& rowBytes) {
    if (position < m_Tables.size()) m_Tables[position] = {name, columns, rowCount, rowBytes};
}

std::u16string DatUtf8ToWide(const std::string& text) {
    // The text ends at its first zero byte, as a C string does.
    const size_t bytes = std::strlen(text.c_str());
    // The capacity passed below is one more than the length because the string owns a terminator
    // slot there, which may hold only a zero.
    std::u16string wide(K_Utf8ToUtf16Length(text.c_str(), bytes), u'\0');
    K_Utf8ToUtf16(text.c_str(), bytes, wide.data(), wide.size() + 1);
    return wide;
}

std::vector<uint8_t> DatWriter::Build() const {
    std::vector<uint8_t> bytes;
    DatByteSink sink(bytes);
    sink.PutUInt32(2);
    sink.PutUInt64(0);
    sink.PutUInt64(0); // the directory position, set at the end
    std::vector<uint64_t> columnPositions, rowPositions;
    for (const Table& table : m_Tables) {
        // The sink appends to this same vector, so its size is the absolute file offset of
        // whatever is written next. The first table lands at 20, after a header of 4 + 8 + 8
        // bytes.
        columnPositions.push_back(bytes.size());
        sink.PutUInt32(static_cast<uint32_t>(table.columns.size()));
        for (const DatColumn& column : table.columns) sink.PutUInt32(column.type);
        for (const DatColumn& column : table.columns) sink.PutWide(DatUtf8ToWide(column.name));
        rowPositions.push_back(bytes.size());
        sink.PutUInt32(table.rowCount);
        // Row bytes are copied as they stand; nothing here checks them against rowCount, so the
        // caller must keep the two in step.
        bytes.insert(bytes.end(), table.rowBytes.begin(), table.rowBytes.end());
    }
    const uint64_t directory = bytes.size();
    sink.PutUInt32(static_cast<uint32_t>(m_Tables.size()));
    for (uint64_t position : columnPositions) sink.PutUInt64(position);
    for (uint64_t position : rowPositions) sink.PutUInt64(position);
    for (const Table& table : m_Tables) sink.PutWide(DatUtf8ToWide(table.name));
    // Overwrites the second 8-byte field, at offset 4 + 8 = 12, in place, since the sink can only
    // append.
    for (int i = 0; i < 8; ++i) bytes[12 + i] = uint8_t(directory >> (8 * i));
    return bytes;
}

bool DatWriter::WriteFile(const std::string& nativePath, std::string* error) const {
    const std::vector<uint8_t> bytes = Build();
    std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the test flushes buffered data, so a late write failure is caught along with
    // a failed open.
    out.close();
    if (!out) {
        if (error) *error = nativePath + ": cannot be written";
        return false;
    }
    return true;
}

std::string DatPlaceholderName(uint32_t position) {
    char name[32];
    std::snprintf(name, sizeof name, "Data_Reserved%02u", position);
    return name;
}

int DatTableAtPosition(uint32_t position) {
    for (int t = 0; t < kDatTableCount; ++t)
        if (kDatTables[t].m_Position == position) return t;
    return -1;
}

// Expects an empty writer: AddTable appends, so tables already present would shift every position.
void DatAddEmptyTables(DatWriter& writer) {
    // Indexed by table number, not by directory position; the loop below maps one to the other.
    std::vector<std::vector<DatColumn>> columns(kDatTableCount);
#define KAIDOMAR_DAT_COLUMNS(Name, Position, Capacity, Lookup)                                     \
    columns[kDat_##Name] = DatColumnsOf<Data_##Name>();
    KAIDOMAR_DAT_TABLES(KAIDOMAR_DAT_COLUMNS)
#undef KAIDOMAR_DAT_COLUMNS
    for (uint32_t position = 0; position < kDatMinDirectoryEntries; ++position) {
        const int t = DatTableAtPosition(position);
        if (t >= 0)
            writer.AddTable(kDatTables[t].m_pName, columns[t], 0, {});
        else
            writer.AddTable(DatPlaceholderName(position), {{"Id", kDatColumnInt32}}, 0, {});
    }
}
