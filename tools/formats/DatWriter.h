#pragma once
// Writes game data files ("Kaidomar.Dat") as DatLoader and DataTableFile read them: version 2,
// an 8-byte field of zeros, the directory position; then each table's column directory and rows;
// the directory last. Strings are written in one stored form, the wide one. Rows of the 65 tables
// the program reads are encoded through their row types (database/Tables.h), so the writer and
// the loader share one definition; any other table is encoded by its column type codes. Used by
// `kdata dat build` and by tests to make their fixtures.
#include "database/Tables.h"

#include <cstdint>
#include <string>
#include <vector>

class K_String;

struct DatColumn {
    std::string name;
    uint32_t type; // DatColumnType
};

// Little-endian values and stored strings appended to a byte vector.
class DatByteSink {
public:
    explicit DatByteSink(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    void PutByte(uint8_t value) { m_Bytes.push_back(value); }
    void PutUInt16(uint16_t value);
    void PutUInt32(uint32_t value);
    void PutUInt64(uint64_t value);
    void PutFloat(float value);
    void PutDouble(double value);
    void PutWide(const std::u16string& text); // the wide stored form; empty text: length 0
    void PutString(const K_String& text);

private:
    std::vector<uint8_t>& m_Bytes;
};

// Writes a row through its field list.
class DatWriteVisitor : public DatVisitor<DatWriteVisitor> {
public:
    explicit DatWriteVisitor(DatByteSink& sink) : m_Sink(sink) {}
    void Int32(const char*, int32_t& value, int = -1) { m_Sink.PutUInt32(uint32_t(value)); }
    void UInt32(const char*, uint32_t& value, int = -1) { m_Sink.PutUInt32(value); }
    void Float(const char*, float& value, int = -1) { m_Sink.PutFloat(value); }
    void Fixed(const char*, int32_t& value, int = -1) { m_Sink.PutUInt32(uint32_t(value)); }
    void Byte(const char*, uint8_t& value, int = -1) { m_Sink.PutByte(value); }
    void String(const char*, K_String& value, int = -1) { m_Sink.PutString(value); }

private:
    DatByteSink& m_Sink;
};

std::u16string DatUtf8ToWide(const std::string& text);

// The column name of a field: "Name", or "Name[i]" for element i of an array field.
std::string DatColumnName(const char* name, int index);

// A row type's columns, in stored order.
template <class Row> std::vector<DatColumn> DatColumnsOf() {
    std::vector<DatColumn> columns;
    auto sink = [&columns](const char* name, int index, uint32_t type) {
        columns.push_back({DatColumnName(name, index), type});
    };
    DatColumnVisitor<decltype(sink)> visitor(sink);
    Row row{}; // zeroed: a visitor that lists or sizes fields reads none of them
    row.VisitFields(visitor);
    return columns;
}

template <class Row> void DatWriteRow(DatByteSink& sink, Row& row) {
    DatWriteVisitor visitor(sink);
    row.VisitFields(visitor);
}

class DatWriter {
public:
    // Adds the next table of the directory: its columns and its rows, already encoded.
    void AddTable(const std::string& name, const std::vector<DatColumn>& columns, uint32_t rowCount,
                  const std::vector<uint8_t>& rowBytes);
    // The same from row structs of a row type.
    template <class Row> void AddRows(const std::string& name, std::vector<Row>& rows) {
        std::vector<uint8_t> bytes;
        DatByteSink sink(bytes);
        for (Row& row : rows) DatWriteRow(sink, row);
        AddTable(name, DatColumnsOf<Row>(), static_cast<uint32_t>(rows.size()), bytes);
    }
    // Replaces the table at a directory position already added.
    void SetTable(size_t position, const std::string& name, const std::vector<DatColumn>& columns,
                  uint32_t rowCount, const std::vector<uint8_t>& rowBytes);
    // Rows of table t of the program, at its directory position and under its name.
    template <class Row> void SetTableRows(int t, std::vector<Row>& rows) {
        std::vector<uint8_t> bytes;
        DatByteSink sink(bytes);
        for (Row& row : rows) DatWriteRow(sink, row);
        SetTable(kDatTables[t].m_Position, kDatTables[t].m_pName, DatColumnsOf<Row>(),
                 static_cast<uint32_t>(rows.size()), bytes);
    }
    size_t GetTableCount() const { return m_Tables.size(); }

    std::vector<uint8_t> Build() const;
    // Writes the file to a native (Linux) path, replacing any file there.
    bool WriteFile(const std::string& nativePath, std::string* error = nullptr) const;

private:
    struct Table {
        std::string name;
        std::vector<DatColumn> columns;
        uint32_t rowCount;
        std::vector<uint8_t> rowBytes;
    };
    std::vector<Table> m_Tables;
};

// A file in which every one of the 65 tables sits at its directory position with zero rows,
// and placeholders fill the other positions up to kDatMinDirectoryEntries: the base that tests
// put their rows into.
void DatAddEmptyTables(DatWriter& writer);
// The name this project gives the placeholder at a position the program never reads.
std::string DatPlaceholderName(uint32_t position);
// The table the program reads from a directory position, or -1.
int DatTableAtPosition(uint32_t position);
