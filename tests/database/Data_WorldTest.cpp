// World, climate and campaign tables: stored forms, a round trip of every table through the
// writer and the loader, and rows written by hand where a string sits between numbers.
#include "database/Data_World.h"

#include "DataRowTesting.h"

#include <gtest/gtest.h>

namespace data_world_test {
using namespace data_row_testing;

// Three macros below run over this list and paste each entry onto `Data_` and `kDat_`. The
// hand-written `cases` do not follow it, so a table added or removed here has to be changed there
// too.
#define WORLD_TABLES(X)                                                                            \
    X(Objects)                                                                                     \
    X(StaticObjects)                                                                               \
    X(AmbientLife)                                                                                 \
    X(ForestAlerts)                                                                                \
    X(Climates)                                                                                    \
    X(Precipitation)                                                                               \
    X(TileSet)                                                                                     \
    X(Provinces)

TEST(Data_World, StoredFormsFollowTheDataDescription) {
    struct FormCase {
        const char* table;
        std::vector<std::string> stored;
        // A number alone counts four-byte columns, so "19" is a row of nineteen numbers without
        // any string, while "1 2s 2" has two strings in its middle.
        const char* readAs;
    };
    const FormCase cases[] = {
        {"Data_Objects", StoredForm<Data_Objects>(), "1 s 26"},
        {"Data_StaticObjects", StoredForm<Data_StaticObjects>(), "1 s 25"},
        {"Data_AmbientLife", StoredForm<Data_AmbientLife>(), "19"},
        {"Data_ForestAlerts", StoredForm<Data_ForestAlerts>(), "1 s 4"},
        {"Data_Climates", StoredForm<Data_Climates>(), "9"},
        {"Data_Precipitation", StoredForm<Data_Precipitation>(), "1 s 15"},
        {"Data_TileSet", StoredForm<Data_TileSet>(), "6"},
        {"Data_Provinces", StoredForm<Data_Provinces>(), "1 2s 2"},
    };
    for (const FormCase& c : cases) EXPECT_EQ(c.stored, ExpandForm(c.readAs)) << c.table;

#define WORLD_NAMES(Name) ExpectUsableColumnNames<Data_##Name>("Data_" #Name);
    WORLD_TABLES(WORLD_NAMES)
#undef WORLD_NAMES
}

TEST(Data_World, EveryTableRoundTripsThroughWriterAndLoader) {
    TestDataFile file;
#define WORLD_PUT(Name) file.PutFilled<Data_##Name>(kDat_##Name);
    WORLD_TABLES(WORLD_PUT)
#undef WORLD_PUT
    DatLoader loader;
    // The load must succeed before any row is looked up, so a failure stops the test instead of
    // running the eight checks.
    ASSERT_EQ(file.Load(loader), 1);
#define WORLD_CHECK(Name) ExpectFilled<Data_##Name>(loader, kDat_##Name);
    WORLD_TABLES(WORLD_CHECK)
#undef WORLD_CHECK
}

TEST(Data_World, ObjectRowsWrittenByHandReadFieldByField) {
    Data_Objects object;
    // Only columns 13 to 18 are floats and hold k + 0.5; the other numbers hold k. The halves are
    // exact in binary, so plain equality is enough.
    ASSERT_EQ(ReadHandRow(NumberedRow("1 s 26", {13, 14, 15, 16, 17, 18}).Bytes(), object), 1);
    EXPECT_EQ(object.m_Model, 3);
    EXPECT_EQ(object.m_MaxAmount, 7);
    EXPECT_EQ(object.m_Lifetime, 12);
    EXPECT_EQ(object.m_DamageMultiplierKind1, 13.5f);
    // Kind 1 sits in column 13 and kind 4 in column 18, the two ends of the float run. The
    // multipliers are thus not simply four neighbouring columns, and the column cannot be worked
    // out by adding the kind to 12.
    EXPECT_EQ(object.m_DamageMultiplierKind4, 18.5f);
    EXPECT_EQ(object.m_ImpactCategory, 19);
    EXPECT_EQ(object.m_Open28, 28);

    Data_StaticObjects scenery;
    // Scenery has one column fewer than objects, 27 against 28, and its floats sit elsewhere:
    // column 8 alone, then 12 to 17.
    ASSERT_EQ(ReadHandRow(NumberedRow("1 s 25", {8, 12, 13, 14, 15, 16, 17}).Bytes(), scenery), 1);
    EXPECT_EQ(scenery.m_MaxHitPoints, 7);
    EXPECT_EQ(scenery.m_BurnRate, 8.5f);
    EXPECT_EQ(scenery.m_SharedModel, 11);
    EXPECT_EQ(scenery.m_DamageMultiplierKind1, 12.5f);
    EXPECT_EQ(scenery.m_DamageMultiplierKind4, 17.5f);
    EXPECT_EQ(scenery.m_Forest, 20);
    EXPECT_EQ(scenery.m_Destructible, 21);
    // Column 27 is the last of this row, so a match shows that no column before it was skipped or
    // read twice.
    EXPECT_EQ(scenery.m_DrawLate, 27);

    Data_Precipitation weather;
    // The floats form two pairs, 10 with 11 and 16 with 17, and the second pair ends the row of 17
    // columns.
    ASSERT_EQ(ReadHandRow(NumberedRow("1 s 15", {10, 11, 16, 17}).Bytes(), weather), 1);
    EXPECT_EQ(RowText(weather.m_Open2), "F2");
    EXPECT_EQ(weather.m_RainWatersFields, 8);
    EXPECT_EQ(weather.m_GrowthFactorDry, 10.5f);
    EXPECT_EQ(weather.m_GrowthFactorFullRain, 11.5f);
    EXPECT_EQ(weather.m_Open17, 17.5f);
}

} // namespace data_world_test
