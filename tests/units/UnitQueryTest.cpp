/*
 * Checks what a unit answers about itself: weapon damage and reach, sight, defences, rank, type
 * flags, stamina and captivity. The fixture writes a small set of rows to a data file, loads it
 * through gDatLoader, and the tests then set unit fields by hand and compare the answers with
 * numbers worked out from those rows. Several queries take a unit pointer that brings learned
 * techniques into the result; passing null gives the plain row value. The expansion setting and
 * the gear seam are global, so the tests that change them put them back at their end.
 */
#include "units/Unit.h"

#include "UnitTestWorld.h"
#include "support/TestHooks.h"

#include "buildings/PlayerManager.h"
#include "units/MagicAbility.h"
#include "units/Projectile.h"
#include "units/RiziruGear.h"
#include "units/UnitAttackProfile.h"

#include <cstring>

namespace unit_query_test {

using namespace unit_test_world;

// Answers the raven count from a plain field, whichever unit asks, so a test can pick the count
// without raising any ravens.
class CountedSpawns : public SpecialManagerSeam {
public:
    int32_t GetSpawnCount(Unit*) override { return m_Count; }
    int32_t m_Count = 0;
};

// Generated rows. Type 1 (clan 0): ranged weapon 5, close-combat weapon 6, sight 12, one
// multiplier per damage kind. Type 4 (clan 0) has no weapons; type 0 charges with ability 3's
// weapon 7; type 34 raises ravens. Techniques 10..16 of clan 0's block, by weapon filter:
//   10 either (0): damage x1.5     11 close-combat only (1): damage x2   12 ranged only (2): x3
//   13 none (-1): damage x5        14 either: reach x1.5                 15 ranged only: x1.5
//   16 defence against damage kind 1 (effect kind 5) x0.5
class UnitQueries : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        // The seam points at a member of this fixture, so it is good only while the fixture lives.
        gUnitSeams.m_pSpecialManagers = &m_Spawns;
        std::vector<Data_Units> units;
        Data_Units soldier = UnitRow(1, 1, 0, 100);
        soldier.m_RangedWeapon = 5;
        soldier.m_CloseCombatWeapon = 6;
        // The six multipliers all differ, so an answer read from a neighbouring column shows up.
        // The zero for kind 3 is there for the reciprocal, which must not divide by it.
        soldier.m_DamageMultiplierKind0 = 0.5f;
        soldier.m_DamageMultiplierKind1 = 0.25f;
        soldier.m_DamageMultiplierKind2 = 2.0f;
        soldier.m_DamageMultiplierKind3 = 0.0f;
        soldier.m_DamageMultiplierKind4 = 4.0f;
        soldier.m_DamageMultiplierKind5 = 1.25f;
        // Deliberately not in ascending order: the ranged attack type is the first match by
        // column, so 11 is expected although 4 is smaller.
        soldier.m_SpecialCommand[0] = 7;
        soldier.m_SpecialCommand[1] = 11;
        soldier.m_SpecialCommand[2] = 4;
        soldier.m_DefaultRiziruGear = 12; // default gear
        // Values that differ from one another, so that the move value queries can be told apart by
        // the number they return.
        soldier.m_Open72 = 0.25f;
        soldier.m_Open73 = 0.5f;
        soldier.m_Open78 = 3.5f;
        soldier.m_Open83 = 6.0f;
        soldier.m_LeadsHorses = 1;  // leads a clicked horse away (byte 224)
        soldier.m_Open98 = 2;  // byte 468
        soldier.m_Open101 = 3; // byte 480, an expansion flag
        units.push_back(soldier);
        Data_Units unarmed = UnitRow(4, 1, 0, 100);
        unarmed.m_RangedWeapon = unarmed.m_CloseCombatWeapon = -1;
        units.push_back(unarmed);
        Data_Units charger = UnitRow(0, 1, 0, 100);
        charger.m_RangedWeapon = 5;
        charger.m_CloseCombatWeapon = -1;
        // Leads to the charge weapon in two steps: ability 3's row names weapon 7. The unit's own
        // ranged weapon stays 5 and is the fallback when stamina is short.
        charger.m_DefaultAbility = 3;
        units.push_back(charger);
        Data_Units raiser = UnitRow(34, 1, 0, 100);
        // Never the expected answer for this type: the raven count decides its ranged weapon, so a
        // 5 coming back would show that the count was ignored.
        raiser.m_RangedWeapon = 5;
        units.push_back(raiser);
        // Sights outside the accepted span at both ends: type 8 with 1 is raised to 3 cells, type
        // 9 with 80 is cut to the terrain's side of 50.
        for (int32_t sight : {1, 80}) {
            Data_Units r = UnitRow(sight == 1 ? 8 : 9, 1, 0, 100);
            r.m_SightRange = sight;
            units.push_back(r);
        }

        std::vector<Data_Weapons> weapons;
        // Adds a row and returns a pointer into the vector, so that a weapon with more columns can
        // be completed afterwards. The pointer holds only until the vector reallocates.
        auto weapon = [&](int32_t id, float damage, float minRange, float maxRange) {
            Data_Weapons w{};
            w.m_Id = id;
            w.m_Damage = damage;
            w.m_MinRange = minRange;
            w.m_MaxRange = maxRange;
            // One more than the reach on foot, so that a mounted answer cannot be mistaken for the
            // other.
            w.m_MountedMaxRange = maxRange + 1.0f;
            w.m_Projectile = -1;
            weapons.push_back(w);
            return &weapons.back();
        };
        // Must come before the first call: pBow is kept while its columns are filled in, and
        // growth of the vector would leave it dangling. Raise the number if more than four weapons
        // are added.
        weapons.reserve(4);
        Data_Weapons* pBow = weapon(5, 10.0f, 8.0f, 20.0f);
        pBow->m_HeightSpan = 10.0f;
        pBow->m_HigherTargetFactor = 2.0f;
        pBow->m_LowerTargetFactor = 0.5f;
        pBow->m_StaminaDamage = 4.0f; // stamina damage
        pBow->m_Projectile = 2;
        pBow->m_BurnTime = 3; // burn time, seconds
        weapon(6, 4.0f, 0.0f, 2.0f);
        weapon(7, 30.0f, 25.0f, 20.0f); // a minimum beyond the maximum

        std::vector<Data_Abilities> abilities(1);
        abilities[0] = Data_Abilities{};
        abilities[0].m_Id = 3;
        abilities[0].m_Weapon = 7;
        abilities.push_back(Data_Abilities{});
        // Has a row but no weapon; the stamina test needs it to be found by its id, beside type 29
        // below.
        abilities[1].m_Id = 67;
        abilities[1].m_Weapon = -1;
        units.push_back(UnitRow(29, 1, 0, 100));

        std::vector<Data_Techniques> techniques;
        // Builds a technique with a single effect, placed in the third pair. Clan, building and
        // unit types are set to -1 because 0 is a real id here: clan 0 and unit type 0 both have
        // rows.
        auto technique = [&](int32_t id, int32_t filter, int32_t kind, float value) {
            Data_Techniques t{};
            t.m_Id = id;
            t.m_Clan = -1;
            t.m_Building = -1;
            for (int32_t& u : t.m_UnitType) u = -1;
            t.m_WeaponFilter = filter;
            t.m_EffectKind1 = t.m_EffectKind2 = t.m_EffectKind4 = -1; // unused pairs
            t.m_EffectKind3 = kind;
            t.m_EffectValue3 = value;
            techniques.push_back(t);
        };
        technique(10, 0, 20, 1.5f);
        technique(11, 1, 20, 2.0f);
        technique(12, 2, 20, 3.0f);
        technique(13, -1, 20, 5.0f);
        technique(14, 0, 23, 1.5f);
        technique(15, 2, 23, 1.5f);
        technique(16, 0, 5, 0.5f);
        // Kind 25 does not multiply. Whoever has learned this technique gets 1.0 for the first two
        // move values, whatever this 2.0 says. Kind 26 in the next row supplies the added value,
        // which is 1.5 as given.
        technique(17, 0, 25, 2.0f);
        technique(18, 0, 26, 1.5f);

        std::vector<Data_Models> models(1);
        models[0] = Data_Models{};
        models[0].m_Id = 1;
        models[0].m_Name.SetNarrow("soldier");
        std::vector<Data_Clans> clans(1);
        clans[0] = Data_Clans{};
        // The watchtower's values for clan 0, floats in whole-number columns: the ranged
        // minimum 3 (byte 180), the range bonus 5 (184), the tower height 10 (188).
        const float tower[3] = {3.0f, 5.0f, 10.0f};
        // Copies the bits of the float. A plain assignment would convert 3.0 to the whole number
        // 3, and those bits read back as a float are a tiny fraction close to zero.
        std::memcpy(&clans[0].m_TowerMinimumRange, &tower[0], 4);
        std::memcpy(&clans[0].m_TowerRangeBonus, &tower[1], 4);
        std::memcpy(&clans[0].m_TowerHeight, &tower[2], 4);
        DatWriter writer;
        DatAddEmptyTables(writer);
        std::vector<Data_UnitAnimStates> states = AnimStateRows();
        writer.SetTableRows(kDat_UnitAnimStates, states);
        writer.SetTableRows(kDat_Techniques, techniques);
        writer.SetTableRows(kDat_Units, units);
        writer.SetTableRows(kDat_Models, models);
        writer.SetTableRows(kDat_Clans, clans);
        writer.SetTableRows(kDat_Weapons, weapons);
        writer.SetTableRows(kDat_Abilities, abilities);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Queries.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Queries.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);
    }
    // Makes a unit of player 0 that knows exactly the listed techniques; clearing first removes
    // whatever it was created with. Returns null when creation fails, so the tests check the
    // result before using it.
    Unit* Learned(int32_t type, std::initializer_list<uint32_t> techniques) {
        Unit* pUnit = Create(type, 0);
        if (!pUnit) return nullptr;
        pUnit->m_Techniques.ClearAll();
        for (uint32_t t : techniques) pUnit->m_Techniques.Set(t);
        return pUnit;
    }
    CountedSpawns m_Spawns;
};

// The bow: 10 damage, span 10, uphill factor 2, downhill 0.5; heights from the unit's own.
TEST_F(UnitQueries, WeaponDamageWithHillShotsAndWeaponTechniques) {
    // heightAbove is measured from the unit's own height; the loop turns it into the absolute
    // height that the query takes.
    struct Case {
        int ranged;
        std::initializer_list<uint32_t> learned;
        float heightAbove, damage;
        int garrisoned = 0;
    };
    // The hill share is the height difference over the span of 10, at most 1, and blends plain
    // damage with the uphill or downhill factor. Techniques multiply on top: 10 x 1.5 x 3 = 45 for
    // the bow and 4 x 1.5 x 2 = 12 in close combat. From the tower, a target 10 higher is level
    // again and takes the plain 10.
    const Case kCases[] = {
        {1, {}, 0.0f, 10.0f},
        {1, {}, 5.0f, 15.0f},  // half up: 2 x 0.5 x 10 + 10 x 0.5
        {1, {}, 30.0f, 20.0f}, // the fraction stops at 1
        {1, {}, -5.0f, 7.5f},  // half down: 0.5 x 0.5 x 10 + 10 x 0.5
        // Ranged: the either-weapon and the ranged-only technique, not close-combat only or none.
        {1, {10, 11, 12, 13}, 0.0f, 45.0f},
        // Close combat: either-weapon and close-combat only.
        {0, {10, 11, 12, 13}, 0.0f, 12.0f},
        {0, {}, 0.0f, 4.0f},
        // In a watchtower the shot starts 10 higher: level ground is all the way down.
        {1, {}, 0.0f, 5.0f, 1},
        {1, {}, 10.0f, 10.0f, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.ranged << " " << c.heightAbove << " " << c.garrisoned);
        Unit* pUnit = Learned(1, c.learned);
        ASSERT_TRUE(pUnit);
        // A height other than 0 makes the result depend on the unit's own position; a query that
        // used the target height alone would fail already on level ground.
        pUnit->m_Position.z = 2.0f;
        pUnit->m_Garrisoned = c.garrisoned;
        EXPECT_FLOAT_EQ(pUnit->GetWeaponDamage(c.ranged, pUnit, 2.0f + c.heightAbove), c.damage);
        pUnit->m_Garrisoned = 0;
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitQueries, WeaponColumnsAndMissingWeapons) {
    Unit* pArmed = Learned(1, {});
    Unit* pUnarmed = Learned(4, {});
    ASSERT_TRUE(pArmed && pUnarmed);
    EXPECT_EQ(pArmed->GetRangedWeapon(pArmed), 5);
    EXPECT_EQ(pArmed->GetCloseCombatWeapon(pArmed), 6);
    EXPECT_EQ(pArmed->GetWeaponProjectile(1, pArmed), 2);
    EXPECT_TRUE(pArmed->HasWeaponProjectile(1, pArmed));
    // The row holds whole seconds, the answer is in 16.16.
    EXPECT_EQ(pArmed->GetWeaponBurnTime(1, pArmed), 3 << 16);
    // Stamina damage 4 at half up: 4 + 4 x 0.5 x 2; no clamp at twice the span: 4 + 4 x 2 x 2.
    pArmed->m_Position.z = 1.0f;
    EXPECT_FLOAT_EQ(pArmed->GetWeaponStaminaDamage(1, pArmed, 6.0f), 8.0f);
    EXPECT_FLOAT_EQ(pArmed->GetWeaponStaminaDamage(1, pArmed, 21.0f), 20.0f);
    EXPECT_EQ(pArmed->IsUnarmed(pArmed), 0);
    // A missing weapon is reported in two ways: damage and burn time are 0, while the drains,
    // class, projectile and yin factor are -1. A caller has to test the latter before using them
    // as amounts or ids.
    for (int ranged : {0, 1}) {
        EXPECT_EQ(pUnarmed->HasWeapon(ranged, pUnarmed), 0);
        EXPECT_FLOAT_EQ(pUnarmed->GetWeaponDamage(ranged, pUnarmed, 5.0f), 0.0f);
        EXPECT_FLOAT_EQ(pUnarmed->GetWeaponLifeDrain(ranged, pUnarmed), -1.0f);
        EXPECT_FLOAT_EQ(pUnarmed->GetWeaponStaminaDrain(ranged, pUnarmed), -1.0f);
        EXPECT_EQ(pUnarmed->GetWeaponClass(ranged, pUnarmed), -1);
        EXPECT_EQ(pUnarmed->GetWeaponProjectile(ranged, pUnarmed), -1);
        EXPECT_EQ(pUnarmed->GetWeaponYinFactor(ranged, pUnarmed), -1);
        EXPECT_EQ(pUnarmed->GetWeaponBurnTime(ranged, pUnarmed), 0);
    }
    EXPECT_EQ(pUnarmed->IsUnarmed(pUnarmed), 1);
    // Without a unit the answer is 0, so a 0 here does not prove that there is a weapon.
    EXPECT_EQ(pUnarmed->IsUnarmed(nullptr), 0);

    // The attack profile gathers the same answers, the height taken for both damages.
    AttackInfo bow, none;
    // With the unit at height 1, a target at 6 is half the span up, so damage is 15 and stamina
    // damage 8, the same as from the single queries.
    GetAttackProfile(*pArmed, 1, pArmed, 6.0f, bow);
    EXPECT_FLOAT_EQ(bow.m_Damage, pArmed->GetWeaponDamage(1, pArmed, 6.0f));
    EXPECT_FLOAT_EQ(bow.m_StaminaDamage, 8.0f);
    EXPECT_EQ(bow.m_Weapon, 5);
    EXPECT_EQ(bow.m_DamageKind, pArmed->GetWeaponDamageKind(1, pArmed));
    EXPECT_EQ(bow.m_BurnTime, 3 << 16);
    EXPECT_FLOAT_EQ(bow.m_LifeDrain, pArmed->GetWeaponLifeDrain(1, pArmed));
    // Filled again without clearing, so the close-combat weapon 6 has to replace the 5 left by the
    // call before.
    GetAttackProfile(*pArmed, 0, pArmed, 6.0f, bow);
    EXPECT_EQ(bow.m_Weapon, 6);
    GetAttackProfile(*pUnarmed, 1, pUnarmed, 6.0f, none);
    EXPECT_EQ(none.m_Weapon, -1);
    EXPECT_FLOAT_EQ(none.m_Damage, 0.0f);
    EXPECT_FLOAT_EQ(none.m_StaminaDrain, -1.0f);
}

TEST_F(UnitQueries, WeaponRangesGrowByTheTechniquesForThatWeapon) {
    // riding and garrisoned are switched on by the loop for that case alone; type 0 needs stamina
    // as well before its charge weapon counts.
    struct Case {
        int32_t type;
        int ranged, riding;
        std::initializer_list<uint32_t> learned;
        float minimum, maximum;
        int garrisoned = 0;
    };
    // Technique 14 is open to either weapon, yet it lengthens only the close-combat reach, 2 x 1.5
    // = 3, and leaves the bow at 20. Technique 15 takes the bow to 20 x 1.5 = 30. From the tower
    // the order matters: (20 + 5) x 1.5 = 37.5, where multiplying first would give 35.
    const Case kCases[] = {
        {1, 0, 0, {}, 0.0f, 2.0f},       {1, 0, 0, {14}, 0.0f, 3.0f},
        {1, 0, 0, {15}, 0.0f, 2.0f},     {1, 1, 0, {}, 8.0f, 20.0f},
        {1, 1, 0, {14}, 8.0f, 20.0f},    {1, 1, 0, {15}, 8.0f, 30.0f},
        {1, 1, 1, {}, 8.0f, 21.0f},      // mounted: the mounted maximum
        {0, 1, 0, {}, 20.0f, 20.0f},     // the charge weapon's minimum comes down to its maximum
        // In a watchtower: the clan's minimum, the bonus added before the techniques multiply;
        // the close-combat reach is the ground's.
        {1, 1, 0, {}, 3.0f, 25.0f, 1},   {1, 1, 0, {15}, 3.0f, 37.5f, 1},
        {1, 0, 0, {}, 0.0f, 2.0f, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.ranged << " " << c.riding << " "
                                        << c.garrisoned);
        Unit* pUnit = Learned(c.type, c.learned);
        Unit* pHorse = c.riding ? Create(4, 0) : nullptr; // only the link is read
        ASSERT_TRUE(pUnit);
        ASSERT_TRUE(pHorse || !c.riding);
        // At 80 stamina the charger uses weapon 7, whose minimum of 25 lies beyond its maximum of
        // 20. With less, weapon 5 would answer and the clamp would go untested.
        if (c.type == 0) pUnit->m_Stamina = 80 << 16;
        if (pHorse) {
            pUnit->m_pMount = pHorse;
            pUnit->m_Riding = 1;
        }
        pUnit->m_Garrisoned = c.garrisoned;
        // Starts at a value that no case expects, so an output the query leaves unwritten fails
        // the check.
        float minimum = -1.0f, maximum = -1.0f;
        pUnit->GetWeaponRanges(c.ranged, pUnit, minimum, maximum);
        EXPECT_FLOAT_EQ(minimum, c.minimum);
        EXPECT_FLOAT_EQ(maximum, c.maximum);
        EXPECT_FLOAT_EQ(pUnit->GetTowerRangeBonus(), c.garrisoned ? 5.0f : 0.0f);
        // The tower flag and the mount link were set by hand, so they are taken back by hand
        // before either unit is freed; the rider must not be left pointing at a freed horse.
        pUnit->m_Garrisoned = 0;
        pUnit->m_pMount = nullptr;
        pUnit->m_Riding = 0;
        if (pHorse) gUnitManager.FreeUnit(pHorse);
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitQueries, RangedWeaponChoiceForChargersAndRavenRaisers) {
    Unit* pCharger = Learned(0, {});
    ASSERT_TRUE(pCharger);
    // The charge weapon needs at least 80 stamina in 16.16. Exactly 80 is enough, and one step of
    // 1/65536 below it brings back weapon 5. Without a unit to judge by, the answer is weapon 5 as
    // well.
    pCharger->m_Stamina = 80 << 16;
    EXPECT_EQ(pCharger->GetRangedWeapon(pCharger), 7);
    EXPECT_EQ(pCharger->GetRangedWeapon(nullptr), 5);
    pCharger->m_Stamina = (80 << 16) - 1;
    EXPECT_EQ(pCharger->GetRangedWeapon(pCharger), 5);

    Unit* pRaiser = Learned(34, {});
    ASSERT_TRUE(pRaiser);
    // Indexed by the raven count: none means no ranged weapon, and one to three ravens give
    // weapons 101 to 103.
    const int32_t kWeapons[] = {-1, 101, 102, 103};
    for (int32_t count = 0; count < 4; ++count) {
        m_Spawns.m_Count = count;
        EXPECT_EQ(pRaiser->GetRangedWeapon(pRaiser), kWeapons[count]);
    }
    // A count past three is fatal: a message box is shown and the program asks to exit, which the
    // test hooks turn into an exception. The boxes are cleared first so that the last one belongs
    // to this call.
    m_Spawns.m_Count = 4;
    testing_support::ClearBoxes();
    EXPECT_THROW(pRaiser->GetRangedWeapon(pRaiser), testing_support::ExitRequested);
    ASSERT_FALSE(testing_support::Boxes().empty());
    EXPECT_EQ(testing_support::Boxes().back().text, "INVALID RAVEN COUNT!!!");
}

TEST_F(UnitQueries, SightRangeDefencesAndTheirReciprocals) {
    struct SightCase {
        int32_t type;
        std::initializer_list<uint32_t> learned;
        int32_t cells;
    };
    // Technique 14 (either weapon) lengthens sight; 13 (no weapon) is not taken. The test
    // terrain is 50 cells a side.
    const SightCase kSight[] = {{1, {}, 12}, {1, {14}, 18}, {1, {13}, 12}, {8, {}, 3}, {9, {}, 50}};
    // Technique 14 gives 12 x 1.5 = 18 cells, so the effect that lengthens the close-combat reach
    // also lengthens sight.
    for (const SightCase& c : kSight) {
        Unit* pUnit = Learned(c.type, c.learned);
        ASSERT_TRUE(pUnit);
        EXPECT_EQ(pUnit->GetSightRange(pUnit), c.cells);
        gUnitManager.FreeUnit(pUnit);
    }

    Unit* pUnit = Learned(1, {16});
    ASSERT_TRUE(pUnit);
    struct DefenceCase {
        int32_t kind;
        float plain, withTechnique, reciprocal;
    };
    // Technique 16 touches kind 1 alone and halves it, 0.25 x 0.5 = 0.125. The reciprocal comes
    // from the plain row value, so kind 1 gives 1 / 0.25 = 4 and not 8. For kind 3 a multiplier of
    // 0 gives a reciprocal of 0 instead of a division by zero.
    const DefenceCase kDefences[] = {
        {0, 0.5f, 0.5f, 2.0f},     {1, 0.25f, 0.125f, 4.0f}, {2, 2.0f, 2.0f, 0.5f},
        {3, 0.0f, 0.0f, 0.0f},     {4, 4.0f, 4.0f, 0.25f},   {5, 1.25f, 1.25f, 0.8f},
    };
    for (const DefenceCase& c : kDefences) {
        SCOPED_TRACE(c.kind);
        // Null leaves the techniques out, although this same unit has learned one.
        EXPECT_FLOAT_EQ(pUnit->GetDefense(nullptr, c.kind), c.plain);
        EXPECT_FLOAT_EQ(pUnit->GetDefense(pUnit, c.kind), c.withTechnique);
        EXPECT_FLOAT_EQ(pUnit->GetDefenseReciprocal(c.kind), c.reciprocal);
    }
    EXPECT_FLOAT_EQ(pUnit->GetDefense1(pUnit), 0.125f);
    EXPECT_FLOAT_EQ(pUnit->GetDamageTakenFactor(pUnit), 1.0f);
}

TEST_F(UnitQueries, RankOrdering) {
    struct Case {
        int32_t rankA, healthA, rankB, healthB;
        int outranks, outranked, equal;
    };
    // Rank is compared first and health only breaks a tie: rank 2 with 10 health stands above rank
    // 1 with 50. The three answers exclude each other, so exactly one is 1 in each case.
    const Case kCases[] = {
        {2, 10, 1, 50, 1, 0, 0}, {1, 50, 2, 10, 0, 1, 0},
        {1, 50, 1, 10, 1, 0, 0}, {1, 10, 1, 10, 0, 0, 1},
    };
    // The units are pointed at these local rows instead of the loaded one, because both are of
    // type 1 and would otherwise share a rank. The loop can then change a rank by writing to the
    // row.
    Data_Units rowA = UnitRow(1, 1, 0, 100), rowB = UnitRow(1, 1, 0, 100);
    Unit* pA = Learned(1, {});
    Unit* pB = Learned(1, {});
    ASSERT_TRUE(pA && pB);
    pA->SetTypeRecord(&rowA);
    pB->SetTypeRecord(&rowB);
    for (const Case& c : kCases) {
        rowA.m_Rank = c.rankA;
        rowB.m_Rank = c.rankB;
        pA->m_Health = c.healthA << 16;
        pB->m_Health = c.healthB << 16;
        EXPECT_EQ(pA->OutranksUnit(*pB), c.outranks);
        EXPECT_EQ(pA->IsOutrankedBy(*pB), c.outranked);
        EXPECT_EQ(pA->IsEqualInRank(*pB), c.equal);
    }
}

TEST_F(UnitQueries, RowValuesAndWhatTechniquesChangeInThem) {
    // Two units of the same type, so any difference between their answers comes from the
    // techniques and not from the row.
    Unit* pPlain = Learned(1, {});
    Unit* pTrained = Learned(1, {17, 18});
    ASSERT_TRUE(pPlain && pTrained);
    struct Case {
        int32_t attackType;
        int has;
    };
    const Case kAttackTypes[] = {{7, 1}, {11, 1}, {4, 1}, {0, 1}, {16, 0}, {-1, 0}};
    for (const Case& c : kAttackTypes) EXPECT_EQ(pPlain->HasAttackType(c.attackType), c.has);
    EXPECT_EQ(pPlain->GetRangedAttackType(), 11); // the first of 4, 11, 16 in column order
    EXPECT_EQ(pPlain->GetAttackType(5), -1);
    EXPECT_EQ(pPlain->GetDefaultRiziruGear(), 12);
    EXPECT_FLOAT_EQ(pPlain->GetMoveValue1(pPlain), 0.25f);
    EXPECT_FLOAT_EQ(pPlain->GetMoveValue2(pPlain), 0.5f);
    EXPECT_FLOAT_EQ(pTrained->GetMoveValue1(pTrained), 1.0f); // effect kind 25 fixes them
    EXPECT_FLOAT_EQ(pTrained->GetMoveValue2(pTrained), 1.0f);
    // A trained unit asked without a unit to take techniques from falls back to the row's 0.25.
    EXPECT_FLOAT_EQ(pTrained->GetMoveValue1(nullptr), 0.25f);
    EXPECT_FLOAT_EQ(pPlain->GetMoveValueByIndex(2), 3.5f);
    // An index that has no move value answers 0.
    EXPECT_FLOAT_EQ(pPlain->GetMoveValueByIndex(7), 0.0f);
    EXPECT_FLOAT_EQ(pPlain->GetMoveValue3(), 6.0f);
    EXPECT_FLOAT_EQ(pPlain->GetAddedValue(pPlain), 0.0f);
    EXPECT_FLOAT_EQ(pTrained->GetAddedValue(pTrained), 1.5f);
    EXPECT_EQ(pPlain->IsTargetable(), 1);
    // Being garrisoned is enough to take a unit out of targeting; the flag is cleared again for
    // the queries that follow.
    pPlain->m_Garrisoned = 1;
    EXPECT_EQ(pPlain->IsTargetable(), 0);
    pPlain->m_Garrisoned = 0;
    EXPECT_EQ(pPlain->GetGearValue552(), 0);
    EXPECT_EQ(pPlain->GetGearValue556(), 2);
}

// The gear seam knows the test's ability objects by the row they carry.
class RowGearAbilities : public GearAbilitySeam {
public:
    const Data_Abilities* GetRow(MagicAbility* p) override { return p->m_pRow; }
};

// Stamina as gait and run speed see it: ability 67 on type 29's active gear runs it dry.
TEST_F(UnitQueries, StaminaIsSpentWhileType29WearsItsExhaustingGear) {
    RowGearAbilities seam;
    gpGearAbilitySeam = &seam;
    struct Case {
        int32_t type, ability;
        int active;
        int32_t seen;
    };
    // The first case meets all three conditions: type 29, ability 67, and the ability active. The
    // others each break one of them and see the full 50.
    const Case kCases[] = {{29, 67, 1, 0}, {29, 67, 0, 50 << 16}, {29, 3, 1, 50 << 16},
                           {1, 67, 1, 50 << 16}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.ability << " " << c.active);
        Unit* pUnit = Create(c.type, 0);
        ASSERT_TRUE(pUnit);
        // Ability and gear live on the stack for one pass of the loop. The links to them are cut
        // at the end of the pass, before the unit is freed and the two objects go out of scope.
        MagicAbility ability;
        ability.m_pRow = gDatLoader.FindAbilitiesRecord(c.ability);
        ability.m_Active = c.active;
        RiziruGear gear;
        gear.m_pAbility = &ability;
        pUnit->m_Stamina = 50 << 16;
        pUnit->m_pRiziruGear = &gear;
        EXPECT_EQ(pUnit->GetStamina(), c.seen);
        // The getter reports 0 but the stored stamina stays as it was, so code that reads the
        // field directly sees a different value from code that asks.
        EXPECT_EQ(pUnit->m_Stamina, 50 << 16);
        pUnit->m_pRiziruGear = nullptr;
        gear.m_pAbility = nullptr;
        gUnitManager.FreeUnit(pUnit);
    }
    // The installed seam is a local of this test, so the default has to be back before the
    // function returns.
    ResetGearAbilitySeam();
}

// Captivity is an expansion matter: an order 48 at any depth of the queue, the base included.
TEST_F(UnitQueries, SlavesHoldACaptiveOrderSomewhereInTheirQueueInExpansionGames) {
    // Order 48 is tried on top, in the middle and at the base. The queue 1, 48, 3 appears twice,
    // and the expansion setting alone changes its answer from 1 to 0.
    struct Case {
        std::vector<int32_t> queue; // base first
        int expansion;
        int slave;
    } cases[] = {
        {{1}, 1, 0},        {{1, 48}, 1, 1},    {{1, 48, 3}, 1, 1},
        {{48, 3, 2}, 1, 1}, {{1, 48, 3}, 0, 0}, {{1, 3, 2}, 1, 0},
    };
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    for (const Case& c : cases) {
        std::vector<UnitOrder> orders(c.queue.size());
        for (size_t i = 0; i < c.queue.size(); ++i) orders[i].m_Type = c.queue[i];
        // Loading replaces the whole queue, which lets one unit serve all cases. The capacity is
        // passed back unchanged.
        ASSERT_EQ(pUnit->m_OrderHandler.LoadOrders(orders.data(), uint32_t(orders.size()),
                                                   pUnit->m_OrderHandler.GetCapacity()),
                  1);
        gPlayerManager.m_Settings.m_Expansion = c.expansion;
        EXPECT_EQ(pUnit->IsSlave(), c.slave) << c.queue.size() << " orders, expansion " << c.expansion;
    }
    // The settings belong to the global player manager and not to the unit, so the test puts back
    // the plain game.
    gPlayerManager.m_Settings.m_Expansion = 0;
}

// The three type flags of the commands and the interface; byte 480 only counts in an expansion
// game, and a unit without flags (type 4) answers 0 to all three.
TEST_F(UnitQueries, TypeFlagsAndTheExpansionOnlyFlag) {
    // Type 1 is asked twice: flag 480 is 3 in its row but reads as 0 without the expansion, while
    // the other two stay the same.
    struct Case {
        int32_t type;
        int expansion;
        int32_t leads, flag468, flag480;
    } cases[] = {
        {1, 0, 1, 2, 0},
        {1, 1, 1, 2, 3},
        {4, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", expansion " << c.expansion);
        Unit* pUnit = Create(c.type, 0);
        ASSERT_NE(pUnit, nullptr);
        // Set after the unit exists, so the flag must be judged when it is asked for and not when
        // the unit is created.
        gPlayerManager.m_Settings.m_Expansion = c.expansion;
        EXPECT_EQ(pUnit->GetHorseLeadingFlag(), c.leads);
        EXPECT_EQ(pUnit->GetTypeFlag468(), c.flag468);
        EXPECT_EQ(pUnit->GetTypeFlag480(), c.flag480);
        // Follows the same column as the leading flag, reduced to yes or no.
        EXPECT_EQ(pUnit->CanCatchHorses(), c.leads != 0);
        gUnitManager.FreeUnit(pUnit);
    }
    gPlayerManager.m_Settings.m_Expansion = 0;
}

} // namespace unit_query_test
