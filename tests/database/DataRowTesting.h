#pragma once
// Helpers of the row-layout tests: a row type's stored form, rows with a distinct value in
// every field, a text dump of every field, rows written by hand byte by byte and read back, and
// whole data files built with the writer and opened with the loader.
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace data_row_testing {

// A stored form written as the data description gives it: "1 s 1 2s 55 s 43" is one 4-byte
// value, a string, one 4-byte value, two strings, ... ("b" a single byte). Expanded to one
// token per field: "4", "s" or "b".
inline std::vector<std::string> ExpandForm(const std::string& readAs) {
    std::vector<std::string> fields;
    std::istringstream in(readAs);
    std::string word;
    while (in >> word) {
        const char last = word.back();
        if (last == 's' || last == 'b') {
            const int count = word.size() > 1 ? std::stoi(word.substr(0, word.size() - 1)) : 1;
            fields.insert(fields.end(), count, std::string(1, last));
        } else {
            fields.insert(fields.end(), std::stoi(word), "4");
        }
    }
    return fields;
}

struct ColumnCollector {
    std::vector<std::string> names;
    std::vector<uint32_t> types;
    __attribute__((noinline)) void operator()(const char* name, int index, uint32_t type) {
        names.push_back(index < 0 ? std::string(name)
                                  : std::string(name) + "[" + std::to_string(index) + "]");
        types.push_back(type);
    }
};

template <class Row> ColumnCollector ColumnsOf() {
    ColumnCollector collector;
    DatColumnVisitor<ColumnCollector> visitor(collector);
    Row row;
    row.VisitFields(visitor);
    return collector;
}

// The stored form of a row type, one token per field as ExpandForm gives them.
inline std::vector<std::string> StoredForm(const ColumnCollector& columns) {
    std::vector<std::string> form;
    for (uint32_t type : columns.types) {
        form.push_back(type == kDatColumnString ? "s" : type == kDatColumnByte ? "b" : "4");
    }
    return form;
}
template <class Row> std::vector<std::string> StoredForm() {
    return StoredForm(ColumnsOf<Row>());
}

// Column names head the readable sources: each must be unique in its table and made of ASCII
// letters, digits, '_' and the element brackets.
inline void ExpectUsableColumnNames(const ColumnCollector& columns, const char* table) {
    std::set<std::string> seen;
    for (const std::string& name : columns.names) {
        EXPECT_TRUE(seen.insert(name).second) << table << ": column " << name << " twice";
        for (char c : name) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '[' || c == ']';
            EXPECT_TRUE(ok) << table << ": column " << name;
        }
    }
}
template <class Row> void ExpectUsableColumnNames(const char* table) {
    ExpectUsableColumnNames(ColumnsOf<Row>(), table);
}

// Fills every field from its position k and a seed: signed ints of both signs, floats with a
// fraction, bytes with the high bit set, strings with non-ASCII letters and, every third string,
// an empty one.
class RowFillVisitor : public DatVisitor<RowFillVisitor> {
public:
    explicit RowFillVisitor(int seed) : m_Seed(seed) {}
    void Int32(const char*, int32_t& value, int = -1) {
        value = (m_Seed * 1000 + m_Field) * (m_Field % 2 ? -1 : 1);
        ++m_Field;
    }
    void UInt32(const char*, uint32_t& value, int = -1) { value = 0x80000000u + m_Field++; }
    void Float(const char*, float& value, int = -1) {
        value = static_cast<float>(m_Seed) + static_cast<float>(m_Field) * -0.375f;
        ++m_Field;
    }
    void Fixed(const char*, int32_t& value, int = -1) { value = m_Field++ * 65536 + 1; }
    void Byte(const char*, uint8_t& value, int = -1) { value = uint8_t(0x80 + m_Field++); }
    __attribute__((noinline)) void String(const char*, K_String& value, int = -1) {
        if (m_Strings++ % 3 == 2)
            value.Clear();
        else
            value.SetNarrow(
                ("Fé" + std::to_string(m_Seed) + "ß" + std::to_string(m_Field)).c_str());
        ++m_Field;
    }

private:
    int m_Seed;
    int m_Field = 0;
    int m_Strings = 0;
};

// Every field as "Name=value" in stored order; floats by their bits.
class RowDumpVisitor : public DatVisitor<RowDumpVisitor> {
public:
    void Int32(const char* name, int32_t& value, int index = -1) { Put(name, index, value); }
    void UInt32(const char* name, uint32_t& value, int index = -1) { Put(name, index, value); }
    void Float(const char* name, float& value, int index = -1) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Put(name, index, int64_t(bits));
    }
    void Fixed(const char* name, int32_t& value, int index = -1) { Put(name, index, value); }
    void Byte(const char* name, uint8_t& value, int index = -1) { Put(name, index, value); }
    __attribute__((noinline)) void String(const char* name, K_String& value, int index = -1) {
        const char* text = value.GetNarrow();
        m_Lines.push_back(Key(name, index) + "=\"" + (text ? text : "") + "\"");
    }
    std::vector<std::string> m_Lines;

private:
    static std::string Key(const char* name, int index) {
        return index < 0 ? name : std::string(name) + "[" + std::to_string(index) + "]";
    }
    // Out of line: rows of a hundred fields and more would otherwise inline a hundred copies.
    __attribute__((noinline)) void Put(const char* name, int index, int64_t value) {
        m_Lines.push_back(Key(name, index) + "=" + std::to_string(value));
    }
};

template <class Row> Row FilledRow(int seed, int32_t id) {
    Row row;
    RowFillVisitor fill(seed);
    row.VisitFields(fill);
    row.m_Id = id;
    return row;
}

template <class Row> std::vector<std::string> DumpRow(const Row& source) {
    Row row(source);
    RowDumpVisitor dump;
    row.VisitFields(dump);
    return dump.m_Lines;
}

// A row written by hand, byte by byte, as the stored form describes it.
class HandBytes {
public:
    HandBytes& Int(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    HandBytes& Float(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    HandBytes& Byte(uint8_t value) {
        m_Bytes.push_back(static_cast<char>(value));
        return *this;
    }
    // Narrow form: form byte 1, the length counting the terminating zero, the bytes, the zero.
    HandBytes& Narrow(const std::string& text) {
        Byte(1);
        if (text.empty()) return U32(0);
        U32(static_cast<uint32_t>(text.size() + 1));
        m_Bytes += text;
        return Byte(0);
    }
    // Wide form: form byte 0, the length in UTF-16 units counting the terminator, the units.
    HandBytes& Wide(const std::u16string& text) {
        Byte(0);
        if (text.empty()) return U32(0);
        U32(static_cast<uint32_t>(text.size() + 1));
        for (char16_t unit : text) Byte(uint8_t(unit & 0xff)).Byte(uint8_t(unit >> 8));
        return Byte(0).Byte(0);
    }
    const std::string& Bytes() const { return m_Bytes; }

private:
    HandBytes& U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) Byte(uint8_t(value >> (8 * i)));
        return *this;
    }
    std::string m_Bytes;
};

// A row written from its stored form with field k (counted from 1) holding k: 4-byte fields
// the integer k, or the float k + 0.5 where floatFields names k; strings "F" + k, narrow for odd
// k and wide for even k; bytes k.
inline HandBytes NumberedRow(const std::string& readAs, const std::set<int>& floatFields) {
    HandBytes bytes;
    int k = 0;
    for (const std::string& field : ExpandForm(readAs)) {
        ++k;
        if (field == "s") {
            const std::string text = std::string(1, 'F') += std::to_string(k);
            if (k % 2)
                bytes.Narrow(text);
            else
                bytes.Wide(std::u16string(text.begin(), text.end()));
        } else if (field == "b") {
            bytes.Byte(static_cast<uint8_t>(k));
        } else if (floatFields.count(k)) {
            bytes.Float(static_cast<float>(k) + 0.5f);
        } else {
            bytes.Int(k);
        }
    }
    return bytes;
}

// Reads one row from the bytes with the loader's row reader; 1 when it read and used up every
// byte.
template <class Row> int ReadHandRow(const std::string& bytes, Row& row) {
    DatMemoryReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!DatReadRow(reader, row)) return 0;
    return reader.BytesLeft() == 0;
}

inline std::string RowText(const K_String& text) {
    const char* narrow = text.GetNarrow();
    return narrow ? narrow : "";
}

// A data file built with the writer, every table empty until rows are put in, and loaded.
class TestDataFile {
public:
    TestDataFile() { DatAddEmptyTables(m_Writer); }

    // Two filled rows: the highest id the index holds, then the capacity itself, which is
    // loaded and counted but cannot be looked up.
    template <class Row> void PutFilled(int t) {
        const int32_t capacity = kDatTables[t].m_Capacity;
        std::vector<Row> rows = {FilledRow<Row>(t, capacity - 1),
                                 FilledRow<Row>(t + 100, capacity)};
        m_Writer.SetTableRows(t, rows);
    }

    int Load(DatLoader& loader) {
        std::string error;
        if (!m_Writer.WriteFile(m_Dir.Native("Kaidomar.Dat"), &error)) {
            ADD_FAILURE() << error;
            return 0;
        }
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        return loader.Load(path);
    }

private:
    testing_support::TempDir m_Dir;
    DatWriter m_Writer;
};

// The rows PutFilled wrote came back through the loader, field for field, the first by its id.
template <class Row> void ExpectFilled(const DatLoader& loader, int t) {
    const char* table = kDatTables[t].m_pName;
    const int32_t capacity = kDatTables[t].m_Capacity;
    ASSERT_EQ(loader.GetCount(t), 2u) << table;
    const Row* rows = static_cast<const Row*>(loader.GetRows(t));
    ASSERT_EQ(loader.GetIndex(t)[capacity - 1], 0) << table;
    EXPECT_EQ(DumpRow(rows[0]), DumpRow(FilledRow<Row>(t, capacity - 1))) << table;
    EXPECT_EQ(DumpRow(rows[1]), DumpRow(FilledRow<Row>(t + 100, capacity))) << table;
}

} // namespace data_row_testing
