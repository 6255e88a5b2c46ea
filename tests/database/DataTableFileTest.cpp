/*
 * Tests the reader that opens a data file and hands out its rows as text, one bound string per
 * column. The tests build files in memory with the writer, often patch a few bytes at positions
 * worked out from the layout, save them to a temporary folder and open them. Reading goes in a
 * fixed order: open, select a table, bind columns, then read rows until the reader returns 0. That
 * 0 means either the end of the rows or an unreadable row, and several tests check that the two
 * are told apart.
 */
#include "database/DataTableFile.h"

#include "DatTestFiles.h"

#include "k_standard/K_Refusal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace data_table_file_test {

using namespace dat_test;
using testing_support::ShownPath;
using testing_support::TempDir;

// One column of every type code; its cells are written here byte by byte.
const std::vector<DatColumn> kAllTypes = {
    {"U8", kDatColumnUInt8},   {"Char", kDatColumnChar16}, {"Byte", kDatColumnByte},
    {"I16", kDatColumnInt16},  {"I32", kDatColumnInt32},   {"F32", kDatColumnFloat},
    {"F64", kDatColumnDouble}, {"Text", kDatColumnString},
};

// Writes one row in the column order of kAllTypes, so a change to that list needs the same change
// here. The cells before the text take 1 + 2 + 1 + 2 + 4 + 4 + 8 = 22 bytes. Floating-point values
// come in as bit patterns, so a test fixes the stored bits exactly.
std::vector<uint8_t> AllTypesRow(uint8_t u8, uint16_t unit, uint8_t byte, uint16_t i16,
                                 uint32_t i32, uint32_t floatBits, uint64_t doubleBits,
                                 const std::u16string& text) {
    std::vector<uint8_t> bytes;
    DatByteSink sink(bytes);
    sink.PutByte(u8);
    sink.PutUInt16(unit);
    sink.PutByte(byte);
    sink.PutUInt16(i16);
    sink.PutUInt32(i32);
    sink.PutUInt32(floatBits);
    sink.PutUInt64(doubleBits);
    sink.PutWide(text);
    return bytes;
}

// The row count is given apart from the row bytes and nothing here compares them. The caller has
// to keep them in step, or set them apart on purpose.
struct Table {
    std::string name;
    std::vector<DatColumn> columns;
    uint32_t rowCount;
    std::vector<uint8_t> rows;
};

// Tables land in the file in the order given, so the first one in the list is table 0 to the
// reader.
std::vector<uint8_t> FileOf(const std::vector<Table>& tables) {
    DatWriter writer;
    for (const Table& table : tables)
        writer.AddTable(table.name, table.columns, table.rowCount, table.rows);
    return writer.Build();
}

// Selects the table, binds each column and reads to the stop, giving one line per row with the
// cells joined by '|'. An empty last cell leaves a trailing '|'. Pass atEnd to learn whether the
// reading stopped at the end or at a row it could not read.
std::vector<std::string> ReadAllRows(DataTableFile& file, int table, int* atEnd = nullptr) {
    std::vector<std::string> rows;
    EXPECT_EQ(file.SelectTable(table), 1);
    // Sized once before binding, because the reader keeps the address of each cell and fills it on
    // every read. Growing the vector afterwards would move the cells away from those addresses.
    std::vector<K_String> cells(file.GetColumnCount(table));
    for (size_t c = 0; c < cells.size(); ++c) file.BindColumn(int(c), &cells[c]);
    while (file.ReadRow()) {
        std::string row;
        for (size_t c = 0; c < cells.size(); ++c) (c ? row += '|' : row) += Text(cells[c]);
        rows.push_back(row);
    }
    if (atEnd) *atEnd = file.IsAtEnd();
    return rows;
}

// Every type code turns into the text the reader promises, in fixed notation by
// default and in the shortest exact form when asked.
TEST(DataTableFile, TurnsEveryTypeCodeIntoText) {
    // The values sit at the edges of their types, to show which are signed. The byte 0xFF reads as
    // 255, but 0xFFFF in the 16-bit column is -1 and 0xFFFFFFFB in the 32-bit column is -5. In the
    // second row the unit 0x00E9 comes out as the two UTF-8 bytes C3 A9.
    std::vector<uint8_t> rows = AllTypesRow(0xFF, u'A', 7, 0xFFFF, 0xFFFFFFFBu, 0x3FC00000u /*1.5*/,
                                            0x3FD0000000000000ull /*0.25*/, u"abc");
    const std::vector<uint8_t> second =
        AllTypesRow(0, 0x00E9, 255, 0x8000, 0x80000000u, 0x3DCCCCCDu /*0.1f*/,
                    0x3FB999999999999Aull /*0.1*/, u"");
    rows.insert(rows.end(), second.begin(), second.end());
    TempDir dir;
    const K_String path = WriteDatFile(dir, FileOf({{"Types", kAllTypes, 2, rows}}));

    DataTableFile file;
    ASSERT_EQ(file.Open(path), 1);
    int atEnd = 0;
    EXPECT_EQ(ReadAllRows(file, 0, &atEnd),
              (std::vector<std::string>{"255|A|7|-1|-5|1.50000|0.25000|abc",
                                        "0|\xC3\xA9|255|-32768|-2147483648|0.10000|0.10000|"}));
    EXPECT_EQ(atEnd, 1);

    // The switch takes effect on a file that is already open, and selecting the table again starts
    // over at its first row. Fixed notation has five decimals, so 1.5 changes from 1.50000 to 1.5.
    file.SetExactFloats(1);
    EXPECT_EQ(ReadAllRows(file, 0),
              (std::vector<std::string>{"255|A|7|-1|-5|1.5|0.25|abc",
                                        "0|\xC3\xA9|255|-32768|-2147483648|0.1|0.1|"}));
}

// Exact float text reads back to the same bits, for the awkward values too.
TEST(DataTableFile, ExactFloatTextReadsBackToTheSameBits) {
    // Besides the marked ones, the list holds the smallest normal float, the largest finite one,
    // the next float above 1, and 16777218, where neighbouring floats are already 2 apart.
    const uint32_t floatBits[] = {0x00000001u /*smallest denormal*/,
                                  0x00800000u,
                                  0x7F7FFFFFu,
                                  0x80000000u /*-0*/,
                                  0x3F800001u,
                                  0xC2F6E979u,
                                  0x7F800000u /*inf*/,
                                  0x4B800001u};
    std::vector<uint8_t> rows;
    DatByteSink sink(rows);
    for (uint32_t bits : floatBits) sink.PutUInt32(bits);
    TempDir dir;
    DataTableFile file;
    ASSERT_EQ(file.Open(WriteDatFile(dir, FileOf({{"F", {{"F", kDatColumnFloat}}, 8, rows}}))), 1);
    file.SetExactFloats(1);
    const std::vector<std::string> texts = ReadAllRows(file, 0);
    ASSERT_EQ(texts.size(), 8u);
    for (size_t i = 0; i < texts.size(); ++i) {
        const float back = std::strtof(texts[i].c_str(), nullptr);
        uint32_t backBits;
        // The bits are compared because == would accept 0 for -0.
        std::memcpy(&backBits, &back, 4);
        EXPECT_EQ(backBits, floatBits[i]) << texts[i];
        // Nine significant digits are enough for any float. With a sign, a point and an exponent
        // such as e-38 that makes 15 characters, so 16 rules out needless digits.
        EXPECT_LE(texts[i].size(), 16u) << texts[i];
    }
}

TEST(DataTableFile, OpensVersion2Only) {
    const std::vector<uint8_t> good = FileOf({{"T", {{"Id", kDatColumnInt32}}, 0, {}}});
    // The version is the first four bytes, low byte first. 0x02000000 is the number 2 with its
    // bytes reversed and must be refused too.
    for (uint32_t version : {0u, 1u, 2u, 3u, 0x02000000u}) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, 0, version);
        TempDir dir;
        DataTableFile file;
        EXPECT_EQ(file.Open(WriteDatFile(dir, bytes)), version == 2 ? 1 : 0) << version;
        EXPECT_EQ(file.GetTableCount(), version == 2 ? 1u : 0u);
    }
}

// The end of the rows and a row that cannot be read both stop ReadRow; only the first is the
// end. A truncated table is not a short list.
TEST(DataTableFile, TellsTheEndOfTheRowsFromAnUnreadableRow) {
    std::vector<uint8_t> strings;
    DatByteSink sink(strings);
    sink.PutWide(u"one");
    sink.PutWide(u"two");
    // The length of the second string runs past the end of the file.
    std::vector<uint8_t> tooLong = strings;
    // The first string takes 1 form byte, 4 length bytes and 8 bytes for three letters and a
    // terminator, 13 in all. The second string's form byte follows at 13, so its length starts at
    // 14.
    PutU32(tooLong, 1 + 4 + 8 + 1, 1000);

    struct EndCase {
        const char* what;
        std::vector<DatColumn> columns;
        uint32_t rowCount;
        std::vector<uint8_t> rows;
        size_t rowsRead;
        int atEnd;
    };
    // A bad type code does not stop the file from opening; it shows when a row is read. The
    // overlong string still lets the first row through, so one row is read and the end is not
    // reported.
    const EndCase cases[] = {
        {"no rows", {{"S", kDatColumnString}}, 0, {}, 0, 1},
        {"two whole rows", {{"S", kDatColumnString}}, 2, strings, 2, 1},
        {"a string length past the file", {{"S", kDatColumnString}}, 2, tooLong, 1, 0},
        {"a type code outside 0..7", {{"I", kDatColumnInt32}, {"X", 8}}, 1, {1, 0, 0, 0, 2}, 0, 0},
    };
    for (const EndCase& c : cases) {
        TempDir dir;
        // The table is written last before the directory, so a cut row stays inside the file.
        DataTableFile file;
        ASSERT_EQ(file.Open(WriteDatFile(dir, FileOf({{"T", c.columns, c.rowCount, c.rows}}))), 1)
            << c.what;
        // Starts at a value that no case expects, so a result that was never written cannot pass.
        int atEnd = -1;
        EXPECT_EQ(ReadAllRows(file, 0, &atEnd).size(), c.rowsRead) << c.what;
        EXPECT_EQ(atEnd, c.atEnd) << c.what;
        // Once stopped, the reader stays stopped: another call must not go on with the bytes after
        // the bad row.
        EXPECT_EQ(file.ReadRow(), 0) << c.what;
    }
}

// Counts from the file are checked before anything is sized by them.
TEST(DataTableFile, RefusesCountsTheFileCannotHold) {
    const std::vector<uint8_t> good = FileOf({{"T", {{"Id", kDatColumnInt32}}, 0, {}}});
    const uint64_t directory = DirectoryPosition(good);
    const uint64_t columns = ReadU64(good, directory + 4);
    const uint64_t rows = TablePosition(good, 0);
    // The patched fields are the table count, the column count of table 0, its row count, and the
    // low half of the 8-byte directory position at offset 12. The table count opens the directory;
    // an 8-byte column position per table and then an 8-byte row position per table follow it.
    for (auto [at, value] : std::vector<std::pair<uint64_t, uint32_t>>{{directory, 0xFFFFFFFFu},
                                                                       {columns, 0x10000000u},
                                                                       {rows, 0x7FFFFFFFu},
                                                                       {12, 1u << 30}}) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, at, value);
        TempDir dir;
        DataTableFile file;
        EXPECT_EQ(file.Open(WriteDatFile(dir, bytes)), 0) << at;
        EXPECT_EQ(file.GetTableCount(), 0u);
    }
}

TEST(DataTableFile, BindingsFollowTheSelection) {
    std::vector<uint8_t> first;
    DatByteSink a(first);
    for (int32_t i = 0; i < 2; ++i) {
        a.PutUInt32(uint32_t(i));
        a.PutWide(i ? u"beta" : u"alpha");
    }
    std::vector<uint8_t> second;
    DatByteSink b(second);
    b.PutUInt32(99);
    b.PutWide(u"other");
    TempDir dir;
    DataTableFile file;
    ASSERT_EQ(file.Open(WriteDatFile(
                  dir, FileOf({{"Data_ScriptCommands", {{"Index", 4}, {"Name", 7}}, 2, first},
                               {"Second", {{"Index", 4}, {"Name", 7}}, 1, second}}))),
              1);
    // Table names are matched without regard to case.
    EXPECT_EQ(file.FindTable(K_String("data_scriptcommands")), 0);
    EXPECT_EQ(file.FindTable(K_String("Second")), 1);
    EXPECT_EQ(file.FindTable(K_String("Third")), -1);
    EXPECT_EQ(file.GetRowCount(0), 2u);
    // A table number outside the file gives 0 rows rather than an error, on both sides of the
    // range.
    EXPECT_EQ(file.GetRowCount(2), 0u);
    EXPECT_EQ(file.GetRowCount(-1), 0u);
    EXPECT_EQ(file.BindColumn(0, nullptr), 0); // nothing selected
    EXPECT_EQ(file.SelectTable(2), 0);

    // Only column 1 bound: column 0 is still read and skipped.
    ASSERT_EQ(file.SelectTable(0), 1);
    K_String name;
    // Columns count from 0, so 2 is one past the last of this table's two columns and is refused.
    EXPECT_EQ(file.BindColumn(2, &name), 0);
    ASSERT_EQ(file.BindColumn(1, &name), 1);
    ASSERT_EQ(file.ReadRow(), 1);
    EXPECT_EQ(Text(name), "alpha");
    ASSERT_EQ(file.ReadRow(), 1);
    EXPECT_EQ(Text(name), "beta");
    EXPECT_EQ(file.ReadRow(), 0);
    EXPECT_EQ(file.IsAtEnd(), 1);

    // A new selection drops the old bindings.
    ASSERT_EQ(file.SelectTable(1), 1);
    // The row holding "other" is read with nothing bound, so the string must still have "beta"
    // from the table before.
    ASSERT_EQ(file.ReadRow(), 1);
    EXPECT_EQ(Text(name), "beta");
}

// Whatever a damaged file holds, the reader stays inside it (the sanitizers watch).
TEST(DataTableFile, DamagedFilesNeverReadOutside) {
    std::vector<uint8_t> rows = AllTypesRow(1, u'x', 2, 3, 4, 0x3F800000u, 0, u"text");
    const std::vector<uint8_t> good =
        FileOf({{"A", kAllTypes, 1, rows}, {"B", kAllTypes, 1, rows}});
    TempDir dir;
    // One reader serves all the damaged files, so each open also has to replace whatever the last
    // file left behind.
    DataTableFile file;
    for (size_t at = 0; at < good.size(); ++at) {
        // Flips the lowest bit, the highest bit and then all bits of the byte, for a small change,
        // a large one and a full inversion. Many damaged files may still open, so their text is
        // not checked.
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] ^= flip;
            if (!file.Open(WriteDatFile(dir, bytes))) continue;
            for (uint32_t t = 0; t < file.GetTableCount(); ++t) ReadAllRows(file, int(t));
        }
        // Here at is the length kept, from 0 up to one byte short of the whole. The directory lies
        // at the end of the file, so each of these cuts damages it or removes it and the open must
        // fail.
        std::vector<uint8_t> cut(good.begin(), good.begin() + at);
        EXPECT_EQ(file.Open(WriteDatFile(dir, cut)), 0) << "cut at " << at;
    }
}

// Every refusal says why in one line: the file, the check that failed and the byte offset, for
// the file as opened and for a row that cannot be read. Offsets are worked out from the layout.
TEST(DataTableFile, RefusalsNameTheFileTheCheckAndTheOffset) {
    const std::vector<uint8_t> good = FileOf({{"T", {{"Id", kDatColumnInt32}}, 0, {}}});
    const uint64_t directory = DirectoryPosition(good);
    const uint64_t columns = ReadU64(good, directory + 4);
    const uint64_t rows = TablePosition(good, 0);
    // Returns a patched copy, so the good file stays intact for the next case. Four bytes are
    // replaced, low byte first.
    auto with = [&good](uint64_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, at, value);
        return bytes;
    };
    std::vector<uint8_t> strings;
    DatByteSink sink(strings);
    sink.PutWide(u"one");
    sink.PutWide(u"two");
    PutU32(strings, 1 + 4 + 8 + 1, 1000); // the second string's length runs past the file
    const std::vector<uint8_t> tooLong = FileOf({{"T", {{"S", kDatColumnString}}, 2, strings}});
    const std::vector<uint8_t> badType =
        FileOf({{"T", {{"I", kDatColumnInt32}, {"X", 8}}, 1, {1, 0, 0, 0, 2}}});

    struct RefusalCase {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens; // the refusal comes from reading the first table's rows
        std::string check;
        uint64_t offset;
    };
    // Messages count tables from 0 but rows and columns from 1. An offset names the start of the
    // item that failed. For the long string that is the table's position + 4 for the row count +
    // 13 for the first string, the start of the second cell and not its length field. For the
    // unknown type it is 4 for the count + 4 for the integer cell.
    const RefusalCase cases[] = {
        {"version 3", with(0, 3), false, "version 3, only version 2 is read", 0},
        {"a cut header", std::vector<uint8_t>(good.begin(), good.begin() + 10), false,
         "file header runs past the end of the file", 4},
        {"the directory past the end", with(12, 1u << 30), false,
         "directory position 1073741824 is past the end of the file", 12},
        {"a directory count past the file", with(directory, 0xFFFFFFFFu), false,
         "directory: 4294967295 tables need at least", directory},
        {"a column count past the file", with(columns, 0x10000000u), false,
         "table 0 (T): 268435456 columns need at least", columns},
        {"a row count past the file", with(rows, 0x7FFFFFFFu), false,
         "table 0 (T): 2147483647 rows need at least", rows},
        {"a string past the end", tooLong, true,
         "table 0 (T), row 2 of 2, column 1 (S): string length runs past the end of the file",
         TablePosition(tooLong, 0) + 4 + 13},
        {"an unknown type code", badType, true,
         "table 0 (T), row 1 of 1, column 2 (X): the column's type code is unknown",
         TablePosition(badType, 0) + 4 + 4},
    };
    for (const RefusalCase& c : cases) {
        TempDir dir;
        const K_String path = WriteDatFile(dir, c.bytes, "Broken.dat");
        // The last refusal outlives the reader that caused it. Without clearing it, a line from
        // the case before could pass for this one, and the check for an empty line after a good
        // open would fail.
        K_ClearLastRefusal();
        DataTableFile file;
        ASSERT_EQ(file.Open(path), c.opens ? 1 : 0) << c.what;
        if (c.opens) {
            EXPECT_EQ(K_GetLastRefusal(), "") << c.what;
            ReadAllRows(file, 0);
        }
        const std::string line = K_GetLastRefusal();
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // line begins with the shown path.
        EXPECT_EQ(line.rfind(ShownPath(Text(path)) + ": ", 0), 0u) << c.what << ": " << line;
        EXPECT_NE(line.find(c.check), std::string::npos) << c.what << ": " << line;
        const std::string offset = " (offset " + std::to_string(c.offset) + ")";
        // The distance from the last match to the end equals the suffix length only if the offset
        // closes the line, with nothing after it.
        EXPECT_EQ(line.size() - line.rfind(offset), offset.size()) << c.what << ": " << line;
    }
}

} // namespace data_table_file_test
