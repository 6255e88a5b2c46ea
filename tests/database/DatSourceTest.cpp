#include "formats/DatSource.h"

#include "database/DatLoader.h"
#include "DatTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dat_source_test {

using namespace dat_test;
using testing_support::TempDir;

// A backslash is doubled only where the reader would otherwise take it as the start of an escape.
// In "Textures\grass.tga" it stands before g and stays single, but in "Textures\rock.tga" the \r
// would read back as a carriage return. Of two backslashes at the end, the first stands before
// another and is doubled while the second stays, which gives three.
TEST(DatSource, CellEscapesReadBackAndLeavePathsAlone) {
    struct EscapeCase {
        std::string text;
        std::string cell;
    };
    const EscapeCase cases[] = {
        {"plain", "plain"},
        {"Textures\\grass.tga", "Textures\\grass.tga"},
        {"Textures\\rock.tga", "Textures\\\\rock.tga"},
        {"a\tb", "a\\tb"},
        {"line\nnext\r", "line\\nnext\\r"},
        {"\\", "\\"},
        {"\\\\", "\\\\\\"}, // the last one stands before nothing
        {"end\\", "end\\"},
        {"\\\t", "\\\\\\t"},
        {"", ""},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(DatEscapeCell(c.text), c.cell) << c.text;
        // Read back through a one-column source.
        DatSourceTable table;
        // The empty text makes a source whose second line is blank. It must still count as one row
        // with an empty cell, so the parser may not skip blank lines here.
        ASSERT_TRUE(DatParseSource("S:string\n" + c.cell + "\n", table, nullptr)) << c.cell;
        ASSERT_EQ(table.rows.size(), 1u);
        EXPECT_EQ(table.rows[0][0], c.text) << c.cell;
    }
}

// Sources that cannot be compiled name what is wrong and where.
TEST(DatSource, CompileErrorsNameTheirPlace) {
    std::vector<DatSourceTable> base;
    std::string error;
    {
        TempDir dir;
        ASSERT_FALSE(DatDecompile(dir.Native("missing.dat"), base, &error));
        const std::vector<uint8_t> bytes = EmptyDatBytes();
        dir.WriteFile("empty.dat", std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(DatDecompile(dir.Native("empty.dat"), base, &error)) << error;
    }
    const size_t units = kDatTables[kDat_Units].m_Position;
    const size_t creatures = kDatTables[kDat_Creatures].m_Position;
    struct ErrorCase {
        const char* what;
        size_t position;
        std::string source; // replaces the table's source; empty: the table is dropped
        std::string name;   // replaces the table's name when not empty
        std::string expect; // part of the message
    };
    const ErrorCase cases[] = {
        {"a bad whole number", creatures, "Id:int\tUnitType:int\n1\tx\n", "",
         "row 1: column UnitType"},
        {"a number past 32 bits", creatures, "Id:int\tUnitType:int\n1\t2147483648\n", "",
         "UnitType"},
        {"a missing cell", creatures, "Id:int\tUnitType:int\n1\n", "", "line 2"},
        {"a missing column", creatures, "Id:int\n", "", "1 columns"},
        {"a header without types", creatures, "Id\tUnitType\n", "", "line 1"},
        {"another table at the position", units, "Id:int\n", "Data_Unit", "holds Data_Units"},
        {"a bad placeholder cell", 3, "Id:byte\n256\n", "", "row 1"},
        {"too few tables", base.size() - 1, "", "", "at least 82"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<DatSourceTable> tables = base;
        if (c.source.empty()) {
            tables.erase(tables.begin() + long(c.position));
        } else {
            std::string why;
            const std::string name = tables[c.position].name;
            // A fault may be found by the parser or later by the compiler. If the parser refuses,
            // its message is the one checked and the compile is skipped.
            if (!DatParseSource(c.source, tables[c.position], &why)) {
                EXPECT_NE(why.find(c.expect), std::string::npos) << c.what << ": " << why;
                continue;
            }
            // The name saved before parsing is put back unless the case brings its own, so a name
            // mismatch arises only in the case that asks for it.
            tables[c.position].name = c.name.empty() ? name : c.name;
        }
        DatWriter writer;
        std::vector<std::string> warnings;
        std::string why;
        EXPECT_FALSE(DatCompile(tables, writer, warnings, &why)) << c.what;
        EXPECT_NE(why.find(c.expect), std::string::npos) << c.what << ": " << why;
    }
    // The game reads a cell by the type its file gives it, so a column of another type (named
    // as the game names it or not) builds, with a warning that names the column.
    for (const char* source : {"Id:int\tUnit:float\n", "Id:int\tUnitType:float\n"}) {
        std::vector<DatSourceTable> tables = base;
        std::string why;
        ASSERT_TRUE(DatParseSource(source, tables[creatures], &why)) << why;
        DatWriter writer;
        std::vector<std::string> warnings;
        EXPECT_TRUE(DatCompile(tables, writer, warnings, &why)) << source << ": " << why;
        // The warnings are joined before the search, so the check does not depend on how many
        // there are or which one names the column.
        std::string all;
        for (const std::string& warning : warnings) all += warning + "\n";
        EXPECT_NE(all.find("column 2"), std::string::npos) << source << ": " << all;
    }
}

// Rows the engine survives but that look wrong are compiled with a warning each.
TEST(DatSource, WarnsAboutRowsTheGameMustSurvive) {
    TempDir dir;
    const std::vector<uint8_t> bytes = EmptyDatBytes();
    dir.WriteFile("empty.dat", std::string(bytes.begin(), bytes.end()));
    std::vector<DatSourceTable> tables;
    std::string error;
    ASSERT_TRUE(DatDecompile(dir.Native("empty.dat"), tables, &error)) << error;

    // Builds a full row from a few named cells: "0" in each column, an empty text in string
    // columns, then the given values. A name that matches no column changes nothing and raises no
    // error, so spell the names as the table has them.
    auto rowOf = [](const DatSourceTable& table,
                    const std::vector<std::pair<std::string, std::string>>& set) {
        std::vector<std::string> row(table.columns.size(), "0");
        for (size_t c = 0; c < table.columns.size(); ++c)
            if (table.columns[c].type == kDatColumnString) row[c] = "";
        for (const auto& [name, value] : set)
            for (size_t c = 0; c < table.columns.size(); ++c)
                if (table.columns[c].name == name) row[c] = value;
        return row;
    };
    DatSourceTable& weapons = tables[kDatTables[kDat_Weapons].m_Position];
    weapons.rows.push_back(rowOf(weapons, {{"Id", "0"}, {"HeightSpan", "0"}}));
    weapons.rows.push_back(rowOf(weapons, {{"Id", "1"}, {"HeightSpan", "2.5"}}));
    DatSourceTable& sounds = tables[kDatTables[kDat_SoundEvents].m_Position];
    std::vector<std::pair<std::string, std::string>> silent = {{"Id", "0"}};
    std::vector<std::pair<std::string, std::string>> zeroWeights = {{"Id", "1"},
                                                                    {"ChoiceSound[0]", "4"}};
    std::vector<std::pair<std::string, std::string>> fine = {
        {"Id", "2"}, {"ChoiceSound[0]", "4"}, {"ChoiceWeight[0]", "1"}};
    // Slot 0 becomes -1 for the silent row alone; the other two keep sound 4 there. That leaves
    // one row with no sound at all, one with a sound whose weights are all 0, and one with a sound
    // of weight 1. Only the middle one is expected to warn.
    for (int i = 0; i < 10; ++i) {
        const std::string sound = "ChoiceSound[" + std::to_string(i) + "]";
        silent.push_back({sound, "-1"});
        if (i) zeroWeights.push_back({sound, "-1"});
        if (i) fine.push_back({sound, "-1"});
    }
    sounds.rows.push_back(rowOf(sounds, silent));
    sounds.rows.push_back(rowOf(sounds, zeroWeights));
    sounds.rows.push_back(rowOf(sounds, fine));

    DatWriter writer;
    std::vector<std::string> warnings;
    ASSERT_TRUE(DatCompile(tables, writer, warnings, &error)) << error;
    // Five rows went in and two may warn. The sound warning comes first although the weapon rows
    // were added earlier. Row numbers count from 1, so the sound row with id 1 is row 2.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("Data_SoundEvents row 2 (id 1)"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("Data_Weapons row 1 (id 0)"), std::string::npos) << warnings[1];

    // Still written: the game loads both rows.
    DatLoader loader;
    ASSERT_EQ(loader.Load(WriteDatFile(dir, writer.Build())), 1);
    ASSERT_NE(loader.FindWeaponsRecord(0), nullptr);
    EXPECT_EQ(loader.FindWeaponsRecord(0)->m_HeightSpan, 0.0f);
    EXPECT_EQ(loader.FindSoundEventsRecord(1)->m_Choices[0].m_Sound, 4);
}

// Any table of any column types survives dump, build and dump as the same text, and a file the
// writer built comes back byte for byte.
TEST(DatSource, DumpBuildDumpKeepsSourcesAndBytes) {
    std::vector<uint8_t> typed;
    DatByteSink sink(typed);
    // Values that careless number text would lose: the sign of -0, the smallest denormal, the
    // largest finite float, and 16777218, which lies above the range where a float holds each
    // whole number.
    const float floats[] = {0.1f, -0.0f, 1.0e-45f, 3.4028235e38f, 16777218.0f, -2.5f};
    // The cells of a row must be written in the order and width of the columns given to SetTable
    // below, and the number of passes must equal the row count passed there.
    for (int row = 0; row < 6; ++row) {
        sink.PutByte(uint8_t(row * 50));
        sink.PutUInt16(row ? char16_t(u'a' + row) : 0);
        sink.PutByte(uint8_t(255 - row));
        sink.PutUInt16(uint16_t(int16_t(-row * 1000)));
        sink.PutUInt32(uint32_t(-row * 100000));
        sink.PutFloat(floats[row]);
        // In row 0 this is -1e-300. In the later rows the tiny term is lost in rounding, and row 3
        // gives 0.30000000000000004, which needs 17 digits to come back exactly.
        sink.PutDouble(row * 0.1 - 1e-300);
        // Row 1 has a tab, a newline and a backslash before an n, so the dumped text must tell a
        // real backslash from an escape.
        sink.PutWide(row == 1 ? u"tab\there\\new\nline" : row == 2 ? u"\u00e9\u4e2d" : u"");
    }
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTable(3, "Data_Reserved03",
                    {{"U8", 0},
                     {"Char", 1},
                     {"Byte", 2},
                     {"I16", 3},
                     {"I32", 4},
                     {"F32", 5},
                     {"F64", 6},
                     {"Text", 7}},
                    6, typed);
    DatWriter extra = writer;
    extra.AddTable("Data_Extra", {{"Id", 4}}, 1, {9, 0, 0, 0}); // an 83rd table
    for (const DatWriter* w : {&writer, &extra}) {
        TempDir dir;
        const std::vector<uint8_t> built = w->Build();
        dir.WriteFile("a.dat", std::string(built.begin(), built.end()));
        std::string error;
        std::vector<DatSourceTable> first, second;
        ASSERT_TRUE(DatDecompile(dir.Native("a.dat"), first, &error)) << error;
        ASSERT_TRUE(DatWriteSourceFolder(first, dir.Native("src"), &error)) << error;
        std::vector<DatSourceTable> read;
        ASSERT_TRUE(DatReadSourceFolder(dir.Native("src"), read, &error)) << error;
        DatWriter rebuilt;
        std::vector<std::string> warnings;
        ASSERT_TRUE(DatCompile(read, rebuilt, warnings, &error)) << error;
        // Compares whole files, so table order, names, column types and cell bits all have to
        // survive the trip through text.
        EXPECT_EQ(rebuilt.Build(), built);
        ASSERT_TRUE(rebuilt.WriteFile(dir.Native("b.dat"), &error));
        ASSERT_TRUE(DatDecompile(dir.Native("b.dat"), second, &error)) << error;
        ASSERT_EQ(first.size(), second.size());
        for (size_t t = 0; t < first.size(); ++t)
            EXPECT_EQ(DatFormatSource(first[t]), DatFormatSource(second[t])) << t;
        // The shortest text that reads back to the same float is expected, not 0.100000001. Row
        // 1's text is held unescaped in memory; escapes belong to the source text.
        EXPECT_EQ(first[3].rows[0][5], "0.1");
        EXPECT_EQ(first[3].rows[1][7], "tab\there\\new\nline");
    }
}

// The demo data set compiles without warnings and loads, with every dense table the start-up
// walks by fixed ids filled.
TEST(DatSource, DemoDataCompilesAndLoads) {
    std::vector<DatSourceTable> tables;
    std::string error;
    ASSERT_TRUE(DatReadSourceFolder(KAIDOMAR_DEMO_DATA_DIR, tables, &error)) << error;
    DatWriter writer;
    std::vector<std::string> warnings;
    ASSERT_TRUE(DatCompile(tables, writer, warnings, &error)) << error;
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    TempDir dir;
    DatLoader loader;
    ASSERT_EQ(loader.Load(WriteDatFile(dir, writer.Build())), 1);

    struct Dense {
        int table;
        int ids; // ids 0 .. ids - 1 must all have rows
    };
    // The techniques entry takes its bound from the loaded row count, so its ids must run from 0
    // without a gap. The other bounds are fixed.
    const Dense dense[] = {
        {kDat_Textures, 1111},
        {kDat_TerrainTextures, 825},
        {kDat_UVAs, 1072},
        {kDat_Cursors, 60},
        {kDat_Music, 24},
        {kDat_Themes, 3},
        {kDat_Beams, 24},
        {kDat_TeamColors, 8},
        {kDat_SoundEvents, 765},
        {kDat_SpeechFXEvents, 814},
        {kDat_WorldVariables, 1},
        {kDat_Climates, 1},
        {kDat_HorseSound, 1},
        {kDat_GameLOD, 5},
        {kDat_Techniques, int(loader.GetCount(kDat_Techniques))},
    };
    // The index gives a row number for an id, and a negative value where the id has no row. The
    // first gap ends the test and is named.
    for (const Dense& d : dense)
        for (int id = 0; id < d.ids; ++id)
            ASSERT_GE(loader.GetIndex(d.table)[id], 0)
                << kDatTables[d.table].m_pName << " id " << id;
}

} // namespace dat_source_test
