#include "database/DatLoader.h"

#include "DatTestFiles.h"

#include "k_standard/K_Refusal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace dat_loader_test {

using namespace dat_test;
using testing_support::ShownPath;
using testing_support::TempDir;

// Every count zero and every pointer null: what a failed load must leave.
void ExpectEmpty(const DatLoader& loader) {
    for (int t = 0; t < kDatTableCount; ++t) {
        EXPECT_EQ(loader.GetCount(t), 0u) << kDatTables[t].m_pName;
        EXPECT_EQ(loader.GetRows(t), nullptr) << kDatTables[t].m_pName;
        EXPECT_EQ(loader.GetIndex(t), nullptr) << kDatTables[t].m_pName;
    }
}

template <class Row> std::vector<Row> FilledRows(int seed, const std::vector<int32_t>& ids) {
    std::vector<Row> rows(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        FillVisitor fill(seed + int(i), ids[i]);
        rows[i].VisitFields(fill);
    }
    return rows;
}

std::vector<Data_Creatures> Creatures(const std::vector<std::pair<int32_t, int32_t>>& rows) {
    std::vector<Data_Creatures> out(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        out[i].m_Id = rows[i].first;
        out[i].m_UnitType = rows[i].second;
    }
    return out;
}

// Every table, three rows each with every field set apart: each row must come back field for
// field at its index. Catches a table read from the wrong position, a row reader that skips or
// misreads a field kind, and an index built from the wrong rows.
TEST(DatLoader, EveryTableLoadsItsRowsFieldForField) {
    TempDir dir;
    DatWriter writer;
    DatAddEmptyTables(writer);
#define FILL_TABLE(Name, Position, Capacity, Lookup)                                               \
    {                                                                                              \
        auto rows = FilledRows<Data_##Name>(kDat_##Name % 10 + 1, {0, 1, Capacity - 1});           \
        writer.SetTableRows(kDat_##Name, rows);                                                    \
    }
    KAIDOMAR_DAT_TABLES(FILL_TABLE)
#undef FILL_TABLE
    DatLoader loader;
    ASSERT_EQ(loader.Load(WriteDatFile(dir, writer.Build())), 1);

#define CHECK_TABLE(Name, Position, Capacity, Lookup)                                              \
    {                                                                                              \
        ASSERT_EQ(loader.GetCount(kDat_##Name), 3u) << #Name;                                      \
        const int32_t ids[3] = {0, 1, Capacity - 1};                                               \
        auto* rows = const_cast<Data_##Name*>(                                                     \
            static_cast<const Data_##Name*>(loader.GetRows(kDat_##Name)));                         \
        for (int i = 0; i < 3; ++i) {                                                              \
            CheckVisitor check(kDat_##Name % 10 + 1 + i, ids[i]);                                  \
            rows[i].VisitFields(check);                                                            \
            EXPECT_GT(check.m_Fields, 0) << #Name;                                                 \
            EXPECT_EQ(check.m_Wrong, 0) << #Name << " row " << i;                                  \
            if (ids[i] >= Capacity) continue;                                                      \
            int first = 0;                                                                         \
            while (ids[first] != ids[i]) ++first;                                                  \
            EXPECT_EQ(loader.GetIndex(kDat_##Name)[ids[i]], first) << #Name << " id " << ids[i];   \
        }                                                                                          \
    }
    KAIDOMAR_DAT_TABLES(CHECK_TABLE)
#undef CHECK_TABLE
}

// Rows encoded here by hand, not by the writer: little-endian values, a narrow string with its
// terminator counted, and a string of length 0 that takes exactly its five bytes.
TEST(DatLoader, ReadsTheStoredFormByteForByte) {
    TempDir dir;
    DatWriter writer;
    DatAddEmptyTables(writer);
    std::vector<uint8_t> creatures = {
        7,    0,    0,    0,    42,   0,    0,    0,     // id 7, unit type 42
        0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04}; // -2
    writer.SetTable(kDatTables[kDat_Creatures].m_Position, "Data_Creatures",
                    DatColumnsOf<Data_Creatures>(), 2, creatures);
    std::vector<uint8_t> textures = {3,   0,   0,   0, 1, 9, 0, 0, 0,   'R', 'o', 'c', 'k', '.',
                                     't', 'g', 'a', 0, 4, 0, 0, 0, 0,   0,   0,   0,   0,   5,
                                     0,   0,   0,   0, 2, 0, 0, 0, 'W', 0,   0,   0};
    writer.SetTable(kDatTables[kDat_Textures].m_Position, "Data_Textures",
                    DatColumnsOf<Data_Textures>(), 3, textures);
    DatLoader loader;
    ASSERT_EQ(loader.Load(WriteDatFile(dir, writer.Build())), 1);

    ASSERT_NE(loader.FindCreaturesRecord(7), nullptr);
    EXPECT_EQ(loader.FindCreaturesRecord(7)->m_UnitType, 42);
    EXPECT_EQ(loader.GetCount(kDat_Creatures), 2u);
    const auto* creatureRows = static_cast<const Data_Creatures*>(loader.GetRows(kDat_Creatures));
    EXPECT_EQ(creatureRows[1].m_Id, -2);
    EXPECT_EQ(creatureRows[1].m_UnitType, 0x04030201);

    ASSERT_EQ(loader.GetCount(kDat_Textures), 3u);
    EXPECT_EQ(Text(loader.GetTexturesRecord(3)->m_Name), "Rock.tga");
    EXPECT_EQ(Text(loader.GetTexturesRecord(4)->m_Name), "");
    EXPECT_EQ(Text(loader.GetTexturesRecord(5)->m_Name), "W");
}

// Ids: the first of equal ids wins; ids past the capacity (44 for creatures) or negative are
// loaded and counted but not indexed; the checked lookup answers null for every id it cannot
// serve, the unchecked one gives the same row where it can.
TEST(DatLoader, IndexesTheFirstRowOfEachIdBelowTheCapacity) {
    TempDir dir;
    DatWriter writer;
    DatAddEmptyTables(writer);
    auto rows = Creatures({{5, 100}, {44, 101}, {5, 102}, {-1, 103}, {43, 104}, {0, 105}});
    writer.SetTableRows(kDat_Creatures, rows);
    DatLoader loader;
    ASSERT_EQ(loader.Load(WriteDatFile(dir, writer.Build())), 1);
    EXPECT_EQ(loader.GetCount(kDat_Creatures), 6u);

    struct IdCase {
        int id;
        int unitType; // -1: no row for the id
    };
    const IdCase cases[] = {{5, 100}, {43, 104},     {0, 105},
                            {1, -1},  {44, -1},      {-1, -1},
                            {45, -1}, {1 << 30, -1}, {-2147483647 - 1, -1}};
    for (const IdCase& c : cases) {
        const Data_Creatures* row = loader.FindCreaturesRecord(c.id);
        if (c.unitType < 0) {
            EXPECT_EQ(row, nullptr) << "id " << c.id;
            continue;
        }
        ASSERT_NE(row, nullptr) << "id " << c.id;
        EXPECT_EQ(row->m_UnitType, c.unitType) << "id " << c.id;
        EXPECT_EQ(loader.GetCreaturesRecord(c.id), row) << "id " << c.id;
    }
    // The table that holds no rows has an index of -1 entries only.
    for (int id = 0; id < kDatTables[kDat_Units].m_Capacity; ++id)
        ASSERT_EQ(loader.GetIndex(kDat_Units)[id], -1);
    EXPECT_EQ(loader.FindUnitsRecord(0), nullptr);
}

// Names at the 65 positions are compared ignoring case; a wrong name fails and empties the
// object; whatever stands at the 17 unread positions does not matter.
TEST(DatLoader, ChecksTableNamesAtTheirPositionsOnly) {
    struct NameCase {
        const char* what;
        uint32_t position;
        std::string name;
        std::vector<DatColumn> columns;
        std::vector<uint8_t> rows;
        uint32_t rowCount;
        int loads;
    };
    const uint32_t units = kDatTables[kDat_Units].m_Position;
    const NameCase cases[] = {
        {"upper case", units, "DATA_UNITS", DatColumnsOf<Data_Units>(), {}, 0, 1},
        {"mixed case", units, "data_Units", DatColumnsOf<Data_Units>(), {}, 0, 1},
        {"another table", units, "Data_Unit", DatColumnsOf<Data_Units>(), {}, 0, 0},
        {"an empty name", units, "", DatColumnsOf<Data_Units>(), {}, 0, 0},
        {"a longer name", units, "Data_Units2", DatColumnsOf<Data_Units>(), {}, 0, 0},
        // Position 3 is never read: any name, any columns, rows that no row type would read.
        {"unread position", 3, "Anything at all", {{"X", kDatColumnDouble}}, {1, 2, 3}, 1000, 1},
        {"unread position, first", 4, "Data_Units", {}, {}, 0, 1},
    };
    for (const NameCase& c : cases) {
        TempDir dir;
        DatWriter writer;
        DatAddEmptyTables(writer);
        auto rows = Creatures({{1, 2}});
        writer.SetTableRows(kDat_Creatures, rows);
        writer.SetTable(c.position, c.name, c.columns, c.rowCount, c.rows);
        DatLoader loader;
        EXPECT_EQ(loader.Load(WriteDatFile(dir, writer.Build())), c.loads) << c.what;
        if (c.loads)
            EXPECT_NE(loader.FindCreaturesRecord(1), nullptr) << c.what;
        else
            ExpectEmpty(loader);
    }
}

// Counts taken from the file that the file cannot hold fail the load before anything is sized
// by them; so does a directory of fewer than 82 entries.
TEST(DatLoader, RefusesCountsTheFileCannotHold) {
    const std::vector<uint8_t> good = EmptyDatBytes();
    const uint64_t directory = DirectoryPosition(good);
    const uint64_t units = TablePosition(good, kDatTables[kDat_Units].m_Position);
    struct CountCase {
        const char* what;
        uint64_t at;
        uint32_t value;
    };
    const CountCase cases[] = {
        {"81 directory entries", directory, 81},
        {"no directory entries", directory, 0},
        {"a directory count past the file", directory, 0xFFFFFFFFu},
        {"a row count past the file", units, 0x7FFFFFFFu},
        {"a row count past the rows left", units, uint32_t(good.size() / 64)},
        {"the directory past the end", 12, uint32_t(good.size() + 1)},
    };
    for (const CountCase& c : cases) {
        TempDir dir;
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, c.at, c.value);
        DatLoader loader;
        EXPECT_EQ(loader.Load(WriteDatFile(dir, bytes)), 0) << c.what;
        ExpectEmpty(loader);
    }
    // A file with 81 tables, each in its place, is refused as well.
    DatWriter writer81;
    for (uint32_t position = 0; position < 81; ++position) {
        const int t = DatTableAtPosition(position);
        writer81.AddTable(t >= 0 ? kDatTables[t].m_pName : DatPlaceholderName(position),
                          {{"Id", kDatColumnInt32}}, 0, {});
    }
    TempDir dir;
    DatLoader loader;
    EXPECT_EQ(loader.Load(WriteDatFile(dir, writer81.Build())), 0);
    ExpectEmpty(loader);
}

// A file cut short anywhere, or with any byte of its rows or directory changed, either loads
// or fails cleanly (the sanitizers watch every read); a cut file never loads.
TEST(DatLoader, TruncatedOrDamagedFilesFailCleanly) {
    DatWriter writer;
    DatAddEmptyTables(writer);
    auto units = FilledRows<Data_Units>(1, {0, 1});
    writer.SetTableRows(kDat_Units, units);
    auto textures = FilledRows<Data_Textures>(2, {0, 1, 2});
    writer.SetTableRows(kDat_Textures, textures);
    const std::vector<uint8_t> good = writer.Build();
    TempDir dir;
    {
        DatLoader loader;
        ASSERT_EQ(loader.Load(WriteDatFile(dir, good)), 1);
    }
    std::vector<size_t> cuts = {0, 1, 4, 11, 12, 19, 20};
    for (size_t cut = 21; cut < good.size(); cut += 211) cuts.push_back(cut);
    for (size_t back = 1; back <= 48; ++back) cuts.push_back(good.size() - back);
    const uint64_t unitsAt = TablePosition(good, kDatTables[kDat_Units].m_Position);
    for (size_t cut = unitsAt; cut < unitsAt + 600 && cut < good.size(); cut += 3)
        cuts.push_back(cut);
    DatLoader loader;
    for (size_t cut : cuts) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
        ASSERT_EQ(loader.Load(WriteDatFile(dir, bytes)), 0) << "cut at " << cut;
        ExpectEmpty(loader);
    }
    // Flipped bytes in the directory and in the rows.
    std::vector<size_t> flips;
    for (size_t at = DirectoryPosition(good); at < good.size(); at += 37) flips.push_back(at);
    for (size_t at = unitsAt; at < unitsAt + 800 && at < good.size(); at += 5) flips.push_back(at);
    for (size_t at : flips) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0xA5;
        if (loader.Load(WriteDatFile(dir, bytes)) == 0) ExpectEmpty(loader);
    }
}

// A second load frees the first one's rows (the leak checker watches) and holds only the new
// file's; a failed load after a good one leaves nothing.
TEST(DatLoader, ReloadReplacesEverything) {
    TempDir dir;
    DatWriter first;
    DatAddEmptyTables(first);
    auto firstRows = FilledRows<Data_Units>(3, {0, 2});
    first.SetTableRows(kDat_Units, firstRows);
    DatWriter second;
    DatAddEmptyTables(second);
    auto secondRows = FilledRows<Data_Units>(4, {1});
    second.SetTableRows(kDat_Units, secondRows);

    DatLoader loader;
    ASSERT_EQ(loader.Load(WriteDatFile(dir, first.Build(), "a.dat")), 1);
    ASSERT_EQ(loader.Load(WriteDatFile(dir, second.Build(), "b.dat")), 1);
    EXPECT_EQ(loader.GetCount(kDat_Units), 1u);
    EXPECT_EQ(loader.FindUnitsRecord(0), nullptr);
    ASSERT_NE(loader.FindUnitsRecord(1), nullptr);
    CheckVisitor check(4, 1);
    const_cast<Data_Units*>(loader.FindUnitsRecord(1))->VisitFields(check);
    EXPECT_EQ(check.m_Wrong, 0);

    K_String missing;
    missing.SetWide(dir.Engine("missing.dat").c_str());
    EXPECT_EQ(loader.Load(missing), 0);
    ExpectEmpty(loader);
    loader.Clear();
    ExpectEmpty(loader);
}

// The rows' strings borrow their text from the loader's block: they read as any string, take a
// narrow copy and grow by edits (then owning a buffer), and Clear and a reload release exactly
// what they own (AddressSanitizer reports a freed borrowed text, the leak checker a lost copy).
TEST(DatLoader, LoadedStringsBehaveAsOwnStrings) {
    TempDir dir;
    DatWriter writer;
    DatAddEmptyTables(writer);
    auto textures = FilledRows<Data_Textures>(5, {0, 1, 2});
    writer.SetTableRows(kDat_Textures, textures);
    const K_String path = WriteDatFile(dir, writer.Build());
    DatLoader loader;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(loader.Load(path), 1);
        auto* rows = const_cast<Data_Textures*>(
            static_cast<const Data_Textures*>(loader.GetRows(kDat_Textures)));
        EXPECT_EQ(Text(rows[0].m_Name), "s5_1"); // GetNarrow makes a copy the row now owns
        rows[1].m_Name.Append(K_String(u"_and_a_longer_tail"));
        EXPECT_EQ(Text(rows[1].m_Name), "s6_1_and_a_longer_tail");
        rows[2].m_Name.ReplaceChar(u'_', u'-'); // in place, in the borrowed units
        EXPECT_EQ(Text(rows[2].m_Name), "s7-1");
        const K_String copy(rows[2].m_Name);
        EXPECT_EQ(Text(copy), "s7-1");
    }
    loader.Clear();
    ExpectEmpty(loader);
}

// Every refusal says why in one line: the file, the check that failed and the byte offset where
// the file breaks it. Offsets are worked out here from the file's layout.
TEST(DatLoader, RefusalsNameTheFileTheCheckAndTheOffset) {
    const std::vector<uint8_t> good = EmptyDatBytes();
    const uint64_t directory = DirectoryPosition(good);
    const uint32_t entries = ReadU32(good, directory);
    const uint32_t unitsEntry = kDatTables[kDat_Units].m_Position;
    const uint64_t unitsAt = TablePosition(good, unitsEntry);
    const uint64_t unitsPositionAt = directory + 4 + 8 * uint64_t(entries) + 8 * unitsEntry;

    // Textures rows by hand (id, then the name in its stored form): row 1 is id 3 with "Rock",
    // row 2 is id 4 with a name whose form the case fills in.
    auto texturesFile = [](const std::vector<uint8_t>& secondName) {
        const uint8_t kFirst[] = {3, 0, 0, 0, 1, 5, 0, 0, 0, 'R', 'o', 'c', 'k', 0, 4, 0, 0, 0};
        std::vector<uint8_t> rows(sizeof kFirst + secondName.size());
        std::copy(std::begin(kFirst), std::end(kFirst), rows.begin());
        std::copy(secondName.begin(), secondName.end(), rows.begin() + sizeof kFirst);
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTable(kDatTables[kDat_Textures].m_Position, "Data_Textures",
                        DatColumnsOf<Data_Textures>(), 2, rows);
        return writer.Build();
    };
    const std::vector<uint8_t> pastTheEnd = texturesFile({0, 0xFF, 0xFF, 0xFF, 0x7F});
    const std::vector<uint8_t> noTerminator = texturesFile({1, 2, 0, 0, 0, 'a', 'b'});
    // The second row's name: after the count (4), row 1 (4 + 5 + 5) and row 2's id (4).
    const uint64_t secondName =
        TablePosition(pastTheEnd, kDatTables[kDat_Textures].m_Position) + 4 + 14 + 4;

    // Offset of the stored name of directory entry `entry`, walked over the names before it.
    auto nameAt = [](const std::vector<uint8_t>& bytes, uint32_t entry) {
        const uint64_t at = DirectoryPosition(bytes);
        uint64_t name = at + 4 + 16 * uint64_t(ReadU32(bytes, at));
        for (uint32_t i = 0; i < entry; ++i) {
            const uint32_t size = ReadU32(bytes, name + 1);
            name += 5 + (bytes[name] ? size : 2 * uint64_t(size));
        }
        return name;
    };
    DatWriter renamed;
    DatAddEmptyTables(renamed);
    renamed.SetTable(unitsEntry, "Data_Unit", DatColumnsOf<Data_Units>(), 0, {});
    const std::vector<uint8_t> renamedBytes = renamed.Build();

    struct RefusalCase {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string check;
        int64_t offset; // -1: the line names no offset
    };
    auto with = [&good](uint64_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, at, value);
        return bytes;
    };
    const RefusalCase cases[] = {
        {"an empty file", {}, "is empty", -1},
        {"a cut header", std::vector<uint8_t>(good.begin(), good.begin() + 10),
         "file header runs past the end of the file", 4},
        {"the directory past the end", with(12, uint32_t(good.size() + 1)),
         "directory position " + std::to_string(good.size() + 1) + " is past the end", 12},
        {"81 directory entries", with(directory, 81), "directory: lists 81 tables, fewer than",
         int64_t(directory)},
        {"a directory count past the file", with(directory, 0xFFFFFFFFu),
         "directory: 4294967295 tables need at least", int64_t(directory)},
        {"another table at a read position", renamedBytes,
         "directory: table " + std::to_string(unitsEntry) +
             " is named \"Data_Unit\", the game reads Data_Units there",
         int64_t(nameAt(renamedBytes, unitsEntry))},
        {"a table past the end", with(unitsPositionAt, uint32_t(good.size() + 1)),
         "table Data_Units: position " + std::to_string(good.size() + 1) + " is past the end",
         int64_t(unitsPositionAt)},
        {"a row count past the file", with(unitsAt, 0x7FFFFFFFu),
         "table Data_Units: 2147483647 rows need at least", int64_t(unitsAt)},
        {"a string past the end", pastTheEnd,
         "table Data_Textures, row 2 of 2, field Name: string length runs past the end",
         int64_t(secondName)},
        {"a string without its terminator", noTerminator,
         "table Data_Textures, row 2 of 2, field Name: string length runs past the end of the "
         "file or its text has no terminator",
         int64_t(secondName)},
    };
    for (const RefusalCase& c : cases) {
        TempDir dir;
        const K_String path = WriteDatFile(dir, c.bytes, "Broken.dat");
        K_ClearLastRefusal();
        DatLoader loader;
        EXPECT_EQ(loader.Load(path), 0) << c.what;
        ExpectEmpty(loader);
        const std::string line = K_GetLastRefusal();
        EXPECT_EQ(line.rfind(ShownPath(Text(path)) + ": ", 0), 0u) << c.what << ": " << line;
        EXPECT_NE(line.find(c.check), std::string::npos) << c.what << ": " << line;
        const std::string offset =
            c.offset < 0 ? std::string("(offset") : " (offset " + std::to_string(c.offset) + ")";
        if (c.offset < 0)
            EXPECT_EQ(line.find(offset), std::string::npos) << c.what << ": " << line;
        else
            EXPECT_EQ(line.size() - line.rfind(offset), offset.size()) << c.what << ": " << line;
    }
    // A file that is not there names itself and no offset.
    TempDir dir;
    K_String missing;
    missing.SetWide(dir.Engine("missing.dat").c_str());
    DatLoader loader;
    EXPECT_EQ(loader.Load(missing), 0);
    EXPECT_EQ(K_GetLastRefusal(),
              ShownPath(Text(missing)) + ": cannot be opened (missing or unreadable)");
}

} // namespace dat_loader_test
