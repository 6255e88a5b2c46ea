// Building, technique, ability and economy tables: stored forms, a round trip of every table
// through the writer and the loader, and rows written by hand where strings and single bytes sit
// between numbers.
#include "database/Data_Economy.h"

#include "DataRowTesting.h"

#include <gtest/gtest.h>

namespace data_economy_test {
using namespace data_row_testing;

// One list drives the name check, the writing and the reading back, so a table cannot be written
// without also being checked. The stored forms are kept apart because each needs its own expected
// text.
#define ECONOMY_TABLES(X)                                                                          \
    X(Buildings)                                                                                   \
    X(BuildingTechTree)                                                                            \
    X(Techniques)                                                                                  \
    X(Abilities)                                                                                   \
    X(Spells)                                                                                      \
    X(MagicObjects)                                                                                \
    X(Clans)                                                                                       \
    X(WorldVariables)                                                                              \
    X(AIWarPartyMakeUps)                                                                           \
    X(StartingTowns)                                                                               \
    X(StartingArmies)                                                                              \
    X(Upgrades)

// Besides numbers and s for strings, the notation here uses b for a column stored as a single
// byte. The buildings row adds up to 105 columns, with its byte at 79; the magic objects row has
// 24, with its byte at 22.
TEST(Data_Economy, StoredFormsFollowTheDataDescription) {
    struct FormCase {
        const char* table;
        std::vector<std::string> stored;
        const char* readAs;
    };
    const FormCase cases[] = {
        {"Data_Buildings", StoredForm<Data_Buildings>(), "1 s 55 2s 19 b 21 2s 3"},
        {"Data_BuildingTechTree", StoredForm<Data_BuildingTechTree>(), "5"},
        {"Data_Techniques", StoredForm<Data_Techniques>(), "10 s 14"},
        {"Data_Abilities", StoredForm<Data_Abilities>(), "1 s 177"},
        {"Data_Spells", StoredForm<Data_Spells>(), "8"},
        {"Data_MagicObjects", StoredForm<Data_MagicObjects>(), "1 s 19 b 2"},
        {"Data_Clans", StoredForm<Data_Clans>(), "48 4s"},
        {"Data_WorldVariables", StoredForm<Data_WorldVariables>(), "42"},
        {"Data_AIWarPartyMakeUps", StoredForm<Data_AIWarPartyMakeUps>(), "9"},
        {"Data_StartingTowns", StoredForm<Data_StartingTowns>(), "6"},
        {"Data_StartingArmies", StoredForm<Data_StartingArmies>(), "9"},
        {"Data_Upgrades", StoredForm<Data_Upgrades>(), "13 s 1"},
    };
    // The failure message carries the table name, since all cases share this one line.
    for (const FormCase& c : cases) EXPECT_EQ(c.stored, ExpandForm(c.readAs)) << c.table;

#define ECONOMY_NAMES(Name) ExpectUsableColumnNames<Data_##Name>("Data_" #Name);
    ECONOMY_TABLES(ECONOMY_NAMES)
#undef ECONOMY_NAMES
}

// The file is filled completely before the load, and the checks then ask the loader for each table
// by the same id it was stored under.
TEST(Data_Economy, EveryTableRoundTripsThroughWriterAndLoader) {
    TestDataFile file;
#define ECONOMY_PUT(Name) file.PutFilled<Data_##Name>(kDat_##Name);
    ECONOMY_TABLES(ECONOMY_PUT)
#undef ECONOMY_PUT
    DatLoader loader;
    // Stops the test if the load fails, as the checks below would otherwise report every table.
    ASSERT_EQ(file.Load(loader), 1);
#define ECONOMY_CHECK(Name) ExpectFilled<Data_##Name>(loader, kDat_##Name);
    ECONOMY_TABLES(ECONOMY_CHECK)
#undef ECONOMY_CHECK
}

TEST(Data_Economy, BuildingRowWrittenByHandReadsFieldByField) {
    // Only these twelve of the 105 columns are floats; the other numeric columns hold their
    // position as an integer.
    const HandBytes bytes =
        NumberedRow("1 s 55 2s 19 b 21 2s 3", {8, 9, 10, 11, 12, 13, 14, 50, 72, 73, 74, 81});
    Data_Buildings row;
    ASSERT_EQ(ReadHandRow(bytes.Bytes(), row), 1);
    EXPECT_EQ(row.m_Id, 1);
    EXPECT_EQ(RowText(row.m_Open2), "F2");
    EXPECT_EQ(row.m_Model, 3);
    EXPECT_EQ(row.m_Clan, 4);
    EXPECT_EQ(row.m_MaxHitPoints, 7);
    EXPECT_EQ(row.m_BurnRate, 8.5f);
    // The multipliers fill the float columns 9 to 14, directly after the burn rate at 8, so an
    // offset of one would show at either end.
    EXPECT_EQ(row.m_DamageMultiplierKind1, 9.5f);
    EXPECT_EQ(row.m_DamageMultiplierKind4, 14.5f);
    EXPECT_EQ(row.m_RiceCost, 16);
    EXPECT_EQ(row.m_WaterRefund, 19);
    // Six training pairs of four fields: entering type, type that comes out, an open field and
    // the training time.
    for (int k = 0; k < 6; ++k) {
        // Pair k starts at column 22 + 4k. The first takes 22 to 25 and the last, k = 5, takes 42
        // to 45; a wrong pair size would show from the second pair on.
        EXPECT_EQ(row.m_Training[k].m_UnitIn, 22 + 4 * k);
        EXPECT_EQ(row.m_Training[k].m_UnitOut, 23 + 4 * k);
        EXPECT_EQ(row.m_Training[k].m_Open, 24 + 4 * k);
        EXPECT_EQ(row.m_Training[k].m_Time, 25 + 4 * k);
    }
    EXPECT_EQ(row.m_ImpactCategory, 49);
    EXPECT_EQ(row.m_BuildTime, 50.5f);
    EXPECT_EQ(row.m_ToolTip, 53);
    EXPECT_EQ(row.m_ReuseSlotAtOnce, 57);
    // Two strings follow each other at 58 and 59, after the run of 55 numbers that ends at column
    // 57.
    EXPECT_EQ(RowText(row.m_Open58), "F58");
    EXPECT_EQ(RowText(row.m_UniqueText), "F59");
    EXPECT_EQ(row.m_DockingCapacity, 62);
    EXPECT_EQ(row.m_AIPriority, 71);
    EXPECT_EQ(row.m_FireGrowLevel, 74.5f);
    // This is the single-byte column, and its position 79 fits into a byte. Reading it as a full
    // number would swallow part of the next column, so the check of column 80 guards its width as
    // well.
    EXPECT_EQ(row.m_TrainsUnits, 79);
    EXPECT_EQ(row.m_TransformType, 80);
    EXPECT_EQ(row.m_TransformSpeed, 81.5f);
    EXPECT_EQ(row.m_TransformWaterRefund, 85);
    // The last number before the two strings at 101 and 102; together with them it shows that the
    // 21 columns after the byte are all in place.
    EXPECT_EQ(row.m_Open100, 100);
    EXPECT_EQ(RowText(row.m_TeamTextureA), "F101");
    EXPECT_EQ(RowText(row.m_TeamTextureB), "F102");
    EXPECT_EQ(row.m_Open103, 103);
    // Column 105 ends the row.
    EXPECT_EQ(row.m_AmbientSound, 105);
}

TEST(Data_Economy, TechniqueAndAbilityRowsWrittenByHandReadFieldByField) {
    Data_Techniques technique;
    // The string in column 11 splits the row into ten numbers before it and fourteen after it, 25
    // columns in all.
    ASSERT_EQ(ReadHandRow(NumberedRow("10 s 14", {14, 21, 23, 25}).Bytes(), technique), 1);
    EXPECT_EQ(technique.m_PaidInYang, 2);
    EXPECT_EQ(technique.m_ResearchTime, 4);
    EXPECT_EQ(technique.m_Clan, 5);
    // Four unit types take columns 6 to 9.
    EXPECT_EQ(technique.m_UnitType[0], 6);
    EXPECT_EQ(technique.m_UnitType[3], 9);
    EXPECT_EQ(RowText(technique.m_Open11), "F11");
    // Each effect is an integer kind followed by its float value, but the pairs are not evenly
    // spaced: the first is at 13 and 14, the second only at 20 and 21, with the ability amount,
    // filter, building and ability among the columns between them.
    EXPECT_EQ(technique.m_EffectKind1, 13);
    EXPECT_EQ(technique.m_EffectValue1, 14.5f);
    EXPECT_EQ(technique.m_AbilityAmount, 15);
    EXPECT_EQ(technique.m_WeaponFilter, 16);
    EXPECT_EQ(technique.m_Building, 18);
    EXPECT_EQ(technique.m_Ability, 19);
    EXPECT_EQ(technique.m_EffectKind2, 20);
    EXPECT_EQ(technique.m_EffectValue2, 21.5f);
    EXPECT_EQ(technique.m_EffectKind4, 24);
    EXPECT_EQ(technique.m_EffectValue4, 25.5f);

    Data_Abilities ability;
    // After the string in column 2 come 177 numbers without a break, so nothing but the values
    // themselves reveals a shifted column. The checks are spread over the whole run up to 179.
    ASSERT_EQ(ReadHandRow(NumberedRow("1 s 177", {68, 84, 86, 90, 93, 95, 97, 99, 101, 103, 105,
                                                  108, 110, 112, 114, 116, 118, 129, 131})
                              .Bytes(),
                          ability),
              1);
    EXPECT_EQ(ability.m_ActivationKind, 3);
    EXPECT_EQ(ability.m_AbilityKind, 10);
    EXPECT_EQ(ability.m_StaminaCostPercent, 24);
    EXPECT_EQ(ability.m_YangCost, 29);
    EXPECT_EQ(ability.m_ChancePercent, 36);
    EXPECT_EQ(ability.m_Effect, 53);
    EXPECT_EQ(ability.m_HealRateFactor, 68.5f);
    EXPECT_EQ(ability.m_MultiplyDamageMultipliers, 91);
    // From column 93 to 103 floats and integers alternate, each flag standing just before its
    // multiplier. The flag checked next is the integer at 102, between the floats at 101 and 103,
    // so a shift by one would mix up the two kinds.
    EXPECT_EQ(ability.m_DamageMultiplierKind0, 93.5f);
    EXPECT_EQ(ability.m_DamageMultiplierKind4Flag, 102);
    EXPECT_EQ(ability.m_StrikeDamageKind4, 118.5f);
    EXPECT_EQ(ability.m_YangScore, 131.5f);
    EXPECT_EQ(ability.m_AttackReplacement, 135);
    EXPECT_EQ(ability.m_CloaksCarrier, 145);
    EXPECT_EQ(ability.m_Weapon, 153);
    EXPECT_EQ(ability.m_ExclusiveOnTargets, 179);
}

TEST(Data_Economy, MagicObjectAndClanRowsWrittenByHandReadFieldByField) {
    Data_MagicObjects magic;
    // Six floats at 9 to 14 are the only ones in this row.
    ASSERT_EQ(ReadHandRow(NumberedRow("1 s 19 b 2", {9, 10, 11, 12, 13, 14}).Bytes(), magic), 1);
    EXPECT_EQ(magic.m_DamageMultiplierKind1, 9.5f);
    EXPECT_EQ(magic.m_DamageMultiplierKind4, 14.5f);
    EXPECT_EQ(magic.m_RandomTurn, 21);
    // The single byte sits at column 22, between two runs of full numbers. The values 23 and 24
    // behind it come out right only if exactly one byte was read.
    EXPECT_EQ(magic.m_Open22, 22);
    EXPECT_EQ(magic.m_DeathAbility, 23);
    EXPECT_EQ(magic.m_Open24, 24);

    Data_Clans clan;
    ASSERT_EQ(ReadHandRow(NumberedRow("48 4s", {40}).Bytes(), clan), 1);
    EXPECT_EQ(clan.m_RiceStorage, 9);
    EXPECT_EQ(clan.m_WaterStoragePerBuilding, 18);
    // The only float among the 48 numbers, with an integer checked right behind it at 41.
    EXPECT_EQ(clan.m_PointMultiplier, 40.5f);
    EXPECT_EQ(clan.m_RiceStoragePerOtherBuilding, 41);
    EXPECT_EQ(clan.m_TowerHeight, 48);
    // The four strings close the row at columns 49 to 52, straight after the tower height at 48.
    EXPECT_EQ(RowText(clan.m_TeamTexture[0]), "F49");
    EXPECT_EQ(RowText(clan.m_TeamTexture[3]), "F52");
}

} // namespace data_economy_test
