// Model, texture and effect tables: stored forms, a round trip of every table through the writer
// and the loader, and rows written by hand where strings and single bytes sit between numbers.
#include "database/Data_Graphics.h"

#include "DataRowTesting.h"

#include <gtest/gtest.h>

namespace data_graphics_test {
using namespace data_row_testing;

// The list is expanded three times below, for column names, for writing and for checking. Each
// entry is pasted onto both `Data_` and `kDat_`, so a row type and its table constant must share
// one spelling. The stored forms are written out by hand, so a new table needs an entry here and a
// row there.
#define GRAPHICS_TABLES(X)                                                                         \
    X(Models)                                                                                      \
    X(Textures)                                                                                    \
    X(TerrainTextures)                                                                             \
    X(UVAs)                                                                                        \
    X(Materials)                                                                                   \
    X(Effects)                                                                                     \
    X(Beams)                                                                                       \
    X(Decals)                                                                                      \
    X(TeamColors)                                                                                  \
    X(GameLOD)                                                                                     \
    X(MAXJointProperties)                                                                          \
    X(MAXTriangleProperties)

TEST(Data_Graphics, StoredFormsFollowTheDataDescription) {
    struct FormCase {
        const char* table;
        std::vector<std::string> stored;
        // A bare count stands for that many four-byte numbers, integer or float alike; `s` is a
        // string and `b` a single byte, and a count before the letter repeats it. So "1 2s b 2"
        // reads as number, string, string, byte, number, number.
        const char* readAs;
    };
    const FormCase cases[] = {
        {"Data_Models", StoredForm<Data_Models>(), "1 2s b 2"},
        {"Data_Textures", StoredForm<Data_Textures>(), "1 s"},
        {"Data_TerrainTextures", StoredForm<Data_TerrainTextures>(), "1 s"},
        {"Data_UVAs", StoredForm<Data_UVAs>(), "1 s"},
        {"Data_Materials", StoredForm<Data_Materials>(), "1 2s"},
        {"Data_Effects", StoredForm<Data_Effects>(), "1 2s 5"},
        {"Data_Beams", StoredForm<Data_Beams>(), "2 s 29"},
        {"Data_Decals", StoredForm<Data_Decals>(), "22"},
        {"Data_TeamColors", StoredForm<Data_TeamColors>(), "7"},
        {"Data_GameLOD", StoredForm<Data_GameLOD>(), "1 s 9"},
        {"Data_MAXJointProperties", StoredForm<Data_MAXJointProperties>(), "1 2s"},
        {"Data_MAXTriangleProperties", StoredForm<Data_MAXTriangleProperties>(), "1 2s 2"},
    };
    // A mismatch does not stop the loop, and the table name in the message tells which row of the
    // list failed.
    for (const FormCase& c : cases) EXPECT_EQ(c.stored, ExpandForm(c.readAs)) << c.table;

#define GRAPHICS_NAMES(Name) ExpectUsableColumnNames<Data_##Name>("Data_" #Name);
    GRAPHICS_TABLES(GRAPHICS_NAMES)
#undef GRAPHICS_NAMES
}

TEST(Data_Graphics, EveryTableRoundTripsThroughWriterAndLoader) {
    TestDataFile file;
// All twelve tables go into the same file before the single load, so each one is checked with the
// others present.
#define GRAPHICS_PUT(Name) file.PutFilled<Data_##Name>(kDat_##Name);
    GRAPHICS_TABLES(GRAPHICS_PUT)
#undef GRAPHICS_PUT
    DatLoader loader;
    // The checks below read their rows from `loader`, so a failed load has to end the test here.
    ASSERT_EQ(file.Load(loader), 1);
#define GRAPHICS_CHECK(Name) ExpectFilled<Data_##Name>(loader, kDat_##Name);
    GRAPHICS_TABLES(GRAPHICS_CHECK)
#undef GRAPHICS_CHECK
}

TEST(Data_Graphics, ModelRowWrittenByHandReadsFieldByField) {
    // A model row is 4 + two strings + 1 + 4 + 4 bytes: the single byte is not padded.
    HandBytes bytes;
    // The calls must follow the column order, since the bytes carry no names. The float starts
    // right after the single byte; a reader that skipped padding there would take both remaining
    // numbers from the wrong place.
    bytes.Int(17).Narrow("").Wide(u"Units\\Sam\u00e9").Byte(0xA5).Float(-1.25f).Int(-1);
    Data_Models row;
    ASSERT_EQ(ReadHandRow(bytes.Bytes(), row), 1);
    EXPECT_EQ(row.m_Id, 17);
    EXPECT_TRUE(row.m_Open2.IsEmpty());
    EXPECT_EQ(RowText(row.m_Name), "Units\\Sam\u00e9");
    // 0xA5 has its top bit set: an unsigned byte gives 165, where a signed one would give -91 and
    // fail.
    EXPECT_EQ(row.m_Collision, 0xA5);
    EXPECT_EQ(row.m_Open5, -1.25f);
    EXPECT_EQ(row.m_Open6, -1);
}

TEST(Data_Graphics, BeamEffectAndDetailRowsWrittenByHandReadFieldByField) {
    // The set holds column numbers counted from 1: 9 to 28 and the last one, 32. The form "2 s 29"
    // cannot tell floats from integers, so they are named separately.
    std::set<int> beamFloats = {32};
    for (int k = 9; k <= 28; ++k) beamFloats.insert(k);
    Data_Beams beam;
    // Column k of a numbered row holds k, or k + 0.5 where it is listed as a float, or the text
    // "Fk" where it is a string. A field bound one column too late therefore shows: `m_Open9`
    // would read 10.5 instead of 9.5.
    ASSERT_EQ(ReadHandRow(NumberedRow("2 s 29", beamFloats).Bytes(), beam), 1);
    EXPECT_EQ(beam.m_Open2, 2);
    EXPECT_EQ(RowText(beam.m_Open3), "F3");
    EXPECT_EQ(beam.m_Open8, 8);
    EXPECT_EQ(beam.m_Open9, 9.5f);
    EXPECT_EQ(beam.m_Open28, 28.5f);
    EXPECT_EQ(beam.m_Open31, 31);
    EXPECT_EQ(beam.m_Open32, 32.5f);

    Data_Effects effect;
    ASSERT_EQ(ReadHandRow(NumberedRow("1 2s 5", {}).Bytes(), effect), 1);
    // Columns 2 and 3 are both strings, so "F3" proves that the file name is the second of them.
    EXPECT_EQ(RowText(effect.m_FileName), "F3");
    EXPECT_EQ(effect.m_Open4, 4);
    EXPECT_EQ(effect.m_Open7, 7);

    Data_GameLOD level;
    ASSERT_EQ(ReadHandRow(NumberedRow("1 s 9", {8, 9}).Bytes(), level), 1);
    EXPECT_EQ(level.m_NameText, 3);
    EXPECT_EQ(level.m_ModelDetail, 7);
    // Factor 14 is stored before factor 13, in columns 8 and 9; putting the fields in numeric
    // order would swap their values.
    EXPECT_EQ(level.m_DecalTimeFactor14, 8.5f);
    EXPECT_EQ(level.m_DecalTimeFactor13, 9.5f);
    EXPECT_EQ(level.m_MapSounds, 11);
}

} // namespace data_graphics_test
