// Unit and combat tables: stored forms, a round trip of every table through the writer and the
// loader, rows written by hand where strings sit between numbers, and the weapons' height
// adjustment.
#include "database/Data_Combat.h"

#include "DataRowTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace data_combat_test {
using namespace data_row_testing;

// The macros below paste each entry onto both Data_ and kDat_, so an entry without a row type or a
// table id of that name does not compile. The tables are put into the test file in this order.
#define COMBAT_TABLES(X)                                                                           \
    X(Units)                                                                                       \
    X(Weapons)                                                                                     \
    X(Projectiles)                                                                                 \
    X(RiziruGear)                                                                                  \
    X(UnitAndRiziruGear)                                                                           \
    X(UnitToWarPartyEffectiveness)                                                                 \
    X(UnitToUnitAndRiziruGear)                                                                     \
    X(UnitAnimStates)                                                                              \
    X(UnitSpeechFXEvents)                                                                          \
    X(WeaponEffects)                                                                               \
    X(WeaponImpact)                                                                                \
    X(WeaponSFX)                                                                                   \
    X(UnitRiziruPlans)                                                                             \
    X(Creatures)                                                                                   \
    X(HorseSound)

// The notation also fixes the column positions used by the hand-written rows further down. For
// units, "1 s 1 2s 55 s 43" adds up to 104 columns, with strings at 2, 4, 5 and 61.
TEST(Data_Combat, StoredFormsFollowTheDataDescription) {
    struct FormCase {
        const char* table;
        std::vector<std::string> stored;
        const char* readAs;
    };
    const FormCase cases[] = {
        {"Data_Units", StoredForm<Data_Units>(), "1 s 1 2s 55 s 43"},
        {"Data_Weapons", StoredForm<Data_Weapons>(), "32"},
        {"Data_Projectiles", StoredForm<Data_Projectiles>(), "1 s 2 s 86"},
        {"Data_RiziruGear", StoredForm<Data_RiziruGear>(), "5 s 3"},
        {"Data_UnitAndRiziruGear", StoredForm<Data_UnitAndRiziruGear>(), "4"},
        {"Data_UnitToWarPartyEffectiveness", StoredForm<Data_UnitToWarPartyEffectiveness>(), "13"},
        {"Data_UnitToUnitAndRiziruGear", StoredForm<Data_UnitToUnitAndRiziruGear>(), "5"},
        {"Data_UnitAnimStates", StoredForm<Data_UnitAnimStates>(), "1 3s 5"},
        {"Data_UnitSpeechFXEvents", StoredForm<Data_UnitSpeechFXEvents>(), "11"},
        {"Data_WeaponEffects", StoredForm<Data_WeaponEffects>(), "17"},
        {"Data_WeaponImpact", StoredForm<Data_WeaponImpact>(), "1 s"},
        {"Data_WeaponSFX", StoredForm<Data_WeaponSFX>(), "12"},
        {"Data_UnitRiziruPlans", StoredForm<Data_UnitRiziruPlans>(), "1 s 15"},
        {"Data_Creatures", StoredForm<Data_Creatures>(), "2"},
        {"Data_HorseSound", StoredForm<Data_HorseSound>(), "3"},
    };
    // A number in the notation stands for integers and floats alike: the run of 55 in the units
    // row covers both. Whether a column is read as the right one of the two is seen only in the
    // tests that compare values.
    for (const FormCase& c : cases) EXPECT_EQ(c.stored, ExpandForm(c.readAs)) << c.table;

#define COMBAT_NAMES(Name) ExpectUsableColumnNames<Data_##Name>("Data_" #Name);
    COMBAT_TABLES(COMBAT_NAMES)
#undef COMBAT_NAMES
}

// Writing and checking both go by the same row type, so members declared in the wrong order could
// still agree with themselves here. The hand-written rows compare them with fixed column positions
// instead.
TEST(Data_Combat, EveryTableRoundTripsThroughWriterAndLoader) {
    TestDataFile file;
#define COMBAT_PUT(Name) file.PutFilled<Data_##Name>(kDat_##Name);
    COMBAT_TABLES(COMBAT_PUT)
#undef COMBAT_PUT
    DatLoader loader;
    // The lookups below make sense only after a successful load, so a failure ends the test here.
    ASSERT_EQ(file.Load(loader), 1);
#define COMBAT_CHECK(Name) ExpectFilled<Data_##Name>(loader, kDat_##Name);
    COMBAT_TABLES(COMBAT_CHECK)
#undef COMBAT_CHECK
}

TEST(Data_Combat, UnitRowWrittenByHandReadsFieldByField) {
    // The braces list the float columns, which hold their position plus a half; the other numeric
    // columns hold their position as an integer. The list must follow the row type: a float member
    // whose column is missing from it would be handed the bytes of an integer.
    const HandBytes bytes =
        NumberedRow("1 s 1 2s 55 s 43", {9,  14, 15, 19, 20, 32, 33, 34, 35, 36, 37, 44, 53,
                                         70, 72, 73, 76, 77, 78, 79, 80, 81, 82, 83, 85, 93});
    Data_Units row;
    ASSERT_EQ(ReadHandRow(bytes.Bytes(), row), 1);
    EXPECT_EQ(row.m_Id, 1);
    EXPECT_EQ(RowText(row.m_Open2), "F2");
    // A number between two strings, so it reads 3 only if the reader has consumed the string
    // before it exactly.
    EXPECT_EQ(row.m_Model, 3);
    EXPECT_EQ(RowText(row.m_TeamTexture), "F4");
    EXPECT_EQ(RowText(row.m_TeamTextureLowDetail), "F5");
    EXPECT_EQ(row.m_Clan, 6);
    EXPECT_EQ(row.m_EyeHeight, 9.5f);
    EXPECT_EQ(row.m_RiceCost, 10);
    EXPECT_EQ(row.m_MaxHealth, 13);
    EXPECT_EQ(row.m_StaminaRegen, 19.5f);
    EXPECT_EQ(row.m_PointDamageBonus, 20.5f);
    EXPECT_EQ(row.m_RangedWeapon, 22);
    EXPECT_EQ(row.m_CloseCombatWeapon, 23);
    EXPECT_EQ(row.m_HitEffectKind1, 26);
    EXPECT_EQ(row.m_HitEffectKind4, 31);
    // The damage multipliers lie in the float columns 32 to 37, right after the hit effects in the
    // integer columns 26 to 31. Checking the first and last of each run pins down where one ends
    // and the other starts.
    EXPECT_EQ(row.m_DamageMultiplierKind1, 32.5f);
    EXPECT_EQ(row.m_DamageMultiplierKind4, 37.5f);
    EXPECT_EQ(row.m_SightRange, 43);
    EXPECT_EQ(row.m_WorldObjectValue, 44.5f);
    // Five commands fill columns 48 to 52, and the two ends are enough to fix the start and length
    // of the array.
    EXPECT_EQ(row.m_SpecialCommand[0], 48);
    EXPECT_EQ(row.m_SpecialCommand[4], 52);
    EXPECT_EQ(row.m_ImpactCategory, 54);
    EXPECT_EQ(row.m_Rank, 55);
    // The third producer is the last number before the string in column 61, so the array takes
    // columns 58 to 60.
    EXPECT_EQ(row.m_ProducerBuilding[2], 60);
    EXPECT_EQ(RowText(row.m_Portrait), "F61");
    EXPECT_EQ(row.m_ToolTip, 62);
    EXPECT_EQ(row.m_RiziruGear[0], 65);
    EXPECT_EQ(row.m_RiziruGear[2], 67);
    EXPECT_EQ(row.m_RunStaminaCost, 70.5f);
    EXPECT_EQ(row.m_NoHeightAdjustment, 90);
    EXPECT_EQ(row.m_Open93, 93.5f);
    // Column 104 is the last one of the row, so a column missing or added anywhere before it would
    // show up here.
    EXPECT_EQ(row.m_RunWakeEffect, 104);
}

TEST(Data_Combat, ProjectileRowWrittenByHandReadsFieldByField) {
    // The row has 91 columns, 1 + 1 + 2 + 1 + 86, and the last of them is a float.
    const HandBytes bytes = NumberedRow("1 s 2 s 86", {7,  8,  11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                        56, 57, 58, 70, 72, 73, 76, 77, 78, 83, 84, 91});
    Data_Projectiles row;
    ASSERT_EQ(ReadHandRow(bytes.Bytes(), row), 1);
    EXPECT_EQ(row.m_Kind, 3);
    EXPECT_EQ(RowText(row.m_Name), "F2");
    EXPECT_EQ(row.m_ModelOrMaterial, 4);
    EXPECT_EQ(RowText(row.m_UvAnimation), "F5");
    EXPECT_EQ(row.m_Weapon, 6);
    EXPECT_EQ(row.m_Speed, 7.5f);
    EXPECT_EQ(row.m_Clearance, 8.5f);
    EXPECT_EQ(row.m_OrientationMode, 10);
    EXPECT_EQ(row.m_ImpactFadeStart, 16.5f);
    EXPECT_EQ(row.m_SpinBaseX, 18.5f);
    EXPECT_EQ(row.m_SpinRangeZ, 23.5f);
    EXPECT_EQ(row.m_SpinRateRange, 25.5f);
    EXPECT_EQ(row.m_UseOrientationMode, 26);
    EXPECT_EQ(row.m_TrailEffect, 28);
    // The checks do not run in column order: this one goes back to column 9 after column 28. The
    // expected value gives the column, not the place in this list.
    EXPECT_EQ(row.m_FlightModel, 9);
    EXPECT_EQ(row.m_GravityFactor, 12.5f);
    EXPECT_EQ(row.m_Lifetime, 13.5f);
    EXPECT_EQ(row.m_LaunchEffect, 27);
    // Eleven impact effects take columns 29 to 39, followed by the miss effect at 40 and the
    // launch sound at 41. The impact sounds repeat the pattern from 42 to 52, with the miss sound
    // at 53.
    EXPECT_EQ(row.m_ImpactEffect[0], 29);
    EXPECT_EQ(row.m_ImpactEffect[10], 39);
    EXPECT_EQ(row.m_MissEffect, 40);
    EXPECT_EQ(row.m_LaunchSound, 41);
    EXPECT_EQ(row.m_ImpactSound[0], 42);
    EXPECT_EQ(row.m_ImpactSound[10], 52);
    EXPECT_EQ(row.m_MissSound, 53);
    EXPECT_EQ(row.m_Homing, 54);
    EXPECT_EQ(row.m_TrailBeam, 55);
    EXPECT_EQ(row.m_Scale, 56.5f);
    EXPECT_EQ(row.m_ScaleLimit, 58.5f);
    // Another array of eleven, in columns 59 to 69, with a float directly behind it at 70.
    EXPECT_EQ(row.m_ImpactAction[0], 59);
    EXPECT_EQ(row.m_ImpactAction[10], 69);
    EXPECT_EQ(row.m_Restitution, 70.5f);
    EXPECT_EQ(row.m_ImpactObjectType, 71);
    EXPECT_EQ(row.m_FadeStart, 72.5f);
    EXPECT_EQ(row.m_FadeEnd, 73.5f);
    EXPECT_EQ(row.m_SecondaryProjectile, 74);
    EXPECT_EQ(row.m_SecondaryMaxSpeed, 78.5f);
    EXPECT_EQ(row.m_SpawnedProjectile, 79);
    EXPECT_EQ(row.m_SpawnCountMax, 82);
    EXPECT_EQ(row.m_SpawnMinSpeed, 83.5f);
    EXPECT_EQ(row.m_SpawnMaxSpeed, 84.5f);
    EXPECT_EQ(row.m_NoHitTests, 85);
    EXPECT_EQ(row.m_Pierce, 86);
    EXPECT_EQ(row.m_RestAfterGroundHits, 87);
    EXPECT_EQ(row.m_ImpactDecal, 88);
    EXPECT_EQ(row.m_Mature, 89);
    // Column 91 closes the row, so this value holds only if all the columns before it have the
    // right width.
    EXPECT_EQ(row.m_StaticObjectHitFactor, 91.5f);
}

TEST(Data_Combat, GearAndAnimationRowsWrittenByHandReadFieldByField) {
    Data_RiziruGear gear;
    // Five numbers come before the only string, which is why it reads "F6", and three more follow
    // up to column 9.
    ASSERT_EQ(ReadHandRow(NumberedRow("5 s 3", {}).Bytes(), gear), 1);
    EXPECT_EQ(gear.m_Ability, 4);
    EXPECT_EQ(gear.m_UnitType, 5);
    EXPECT_EQ(RowText(gear.m_Open6), "F6");
    EXPECT_EQ(gear.m_Open9, 9);

    Data_UnitAnimStates state;
    ASSERT_EQ(ReadHandRow(NumberedRow("1 3s 5", {}).Bytes(), state), 1);
    // Three strings stand in a row at columns 2 to 4; checking the outer two and the number behind
    // them shows that none is skipped or read twice.
    EXPECT_EQ(RowText(state.m_Open2), "F2");
    EXPECT_EQ(RowText(state.m_Open4), "F4");
    EXPECT_EQ(state.m_Open5, 5);
    EXPECT_EQ(state.m_Open9, 9);
}

// The fraction f is the height difference divided by the span, held between -1 and 1. The share 1
// - |f| of the damage stays as it is, and the share |f| is multiplied by the modifier and by the
// factor for a higher or lower target. The modifier therefore does not touch the unadjusted share.
TEST(Data_Combat, HeightAdjustmentOfWeaponDamage) {
    // A height difference that is not a number has to leave the damage at 8 instead of spreading
    // into the result.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct HeightCase {
        float span;
        float heightDifference;
        float modifier;
        float expected; // damage 8, factor 1.5 when the target is higher, 0.5 when lower
    };
    // With a span of 0, a plain division would give infinity for a difference of 3 and NaN for a
    // difference of 0, so both are tried.
    const HeightCase cases[] = {
        {4.0f, 0.0f, 1.0f, 8.0f},   // level: unchanged
        {4.0f, 2.0f, 1.0f, 10.0f},  // f = 0.5: 8 x 0.5 + 8 x 1.5 x 0.5
        {4.0f, 1.0f, 2.0f, 12.0f},  // f = 0.25, modifier 2: 8 x 0.75 + 8 x 2 x 1.5 x 0.25
        {4.0f, -40.0f, 1.0f, 4.0f}, // far below: f clamped to -1, 8 x 0.5
        {4.0f, 40.0f, 1.0f, 12.0f}, // far above: f clamped to 1, 8 x 1.5
        {0.0f, 3.0f, 1.0f, 8.0f},   // a span of 0 adjusts nothing instead of dividing by zero
        {0.0f, 0.0f, 1.0f, 8.0f},   {4.0f, nan, 1.0f, 8.0f},
    };
    for (const HeightCase& c : cases) {
        Data_Weapons weapon;
        weapon.m_HeightSpan = c.span;
        weapon.m_HigherTargetFactor = 1.5f;
        weapon.m_LowerTargetFactor = 0.5f;
        const float damage = weapon.AdjustForHeight(8.0f, c.heightDifference, c.modifier);
        // Exact comparison works because spans, factors and fractions were chosen so that each
        // step is exact in binary floating point.
        EXPECT_EQ(damage, c.expected) << "span " << c.span << ", difference " << c.heightDifference;
        const float fraction = weapon.GetHeightFraction(c.heightDifference);
        // A comparison with NaN is false, so this also fails for a fraction that is NaN, not just
        // for one out of range.
        EXPECT_TRUE(fraction >= -1.0f && fraction <= 1.0f) << fraction;
    }
}

} // namespace data_combat_test
