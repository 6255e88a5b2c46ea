// The launch commands of the attack animations: an archer's command 18 fires its bow's
// projectile at its target, which the flight then hurts; 23 fires a given type; the same
// battle runs the same way twice.
#include "UnitCombatWorld.h"

#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace unit_combat_world;

constexpr int32_t kArrowType = 7;
constexpr int32_t kSeekingGear = 3;    // the archer's gear: its ability waits for the shots
constexpr int32_t kSeekingAbility = 8; // 3.0 damage of kind 1 on the enemy the shot hit

class LevelGround : public ProjectileWorldSeam {
public:
    float GetMapWidth() override { return 100.0f; }
    float GetMapHeight() override { return 100.0f; }
    float GetGroundHeight(float x, float) override { return x / 10.0f - 1.0f; } // under the slope
};

class Launches : public CombatWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        CombatWorld::AddData(writer, units);
        Data_Weapons bow = WeaponRow(kBow, 5.0f, 3.0f, 20.0f, 1);
        bow.m_Projectile = kArrowType;
        std::vector<Data_Weapons> weapons = {WeaponRow(kSword, 10.0f, 0.0f, 1.0f, 0), bow};
        writer.SetTableRows(kDat_Weapons, weapons);
        Data_Projectiles arrow{};
        arrow.m_Id = kArrowType;
        arrow.m_Open6 = kBow;
        arrow.m_Speed = 20.0f;
        arrow.m_FlightModel = 4;
        arrow.m_Lifetime = 3.0f;
        for (int32_t* p : {&arrow.m_Open59, &arrow.m_Open60, &arrow.m_Open61, &arrow.m_Open62,
                           &arrow.m_Open63, &arrow.m_Open64, &arrow.m_Open65, &arrow.m_Open66,
                           &arrow.m_Open67, &arrow.m_Open68, &arrow.m_Open69})
            *p = -1; // every impact ends it
        arrow.m_Open86 = 1;
        for (int32_t& e : arrow.m_ImpactEffect) e = -1;
        for (int32_t& s : arrow.m_ImpactSound) s = -1;
        arrow.m_LaunchEffect = arrow.m_LaunchSound = arrow.m_MissEffect = arrow.m_MissSound = -1;
        arrow.m_Open28 = arrow.m_TrailBeam = arrow.m_SecondaryProjectile = arrow.m_Open79 = -1;
        arrow.m_ImpactDecal = -1;
        std::vector<Data_Projectiles> projectiles = {arrow};
        writer.SetTableRows(kDat_Projectiles, projectiles);
        Data_Abilities seeking{};
        seeking.m_Id = kSeekingAbility;
        seeking.m_AbilityKind = 11;
        seeking.m_Targeting = seeking.m_TypeFilter0 = seeking.m_Duration = -1;
        seeking.m_MagicObjectLimit = seeking.m_Effect = seeking.m_TargetEffect = -1;
        seeking.m_OwnerAnimation = seeking.m_HorseAnimation = -1;
        seeking.m_StanceReplacement = seeking.m_AttackReplacement = seeking.m_GroupOff = -1;
        seeking.m_GivesGearKind = seeking.m_GrantsAbility = seeking.m_MagicObjectType = -1;
        seeking.m_Weapon = seeking.m_SummonType = seeking.m_MaterialSet = -1;
        seeking.m_ChancePercent = 100;
        seeking.m_AffectsEnemies = 1;
        seeking.m_StrikeDamageKind1Flag = 1;
        seeking.m_StrikeDamageKind1 = 3.0f;
        std::vector<Data_Abilities> abilities = {seeking};
        writer.SetTableRows(kDat_Abilities, abilities);
        Data_RiziruGear gear{};
        gear.m_Id = kSeekingGear;
        gear.m_Ability = kSeekingAbility;
        gear.m_UnitType = 30;
        std::vector<Data_RiziruGear> gearRows = {gear};
        writer.SetTableRows(kDat_RiziruGear, gearRows);
        for (Data_Units& u : units)
            if (u.m_Id == 30) u.m_RiziruGear[0] = kSeekingGear;
    }
    void SetUp() override {
        CombatWorld::SetUp();
        gProjectileSeams.m_pWorld = &m_Ground;
        ASSERT_EQ(gProjectileManager.Init(), 1);
    }
    void TearDown() override {
        gProjectileManager.Shutdown();
        ResetProjectileSeams();
        CombatWorld::TearDown();
    }
    static int Command(Unit* pUnit, std::vector<uint32_t> words) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : words)
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(w >> (8 * b)));
        return ToolScript::Execute(bytes.data(), uint32_t(bytes.size()), pUnit);
    }
    void Aim(Unit* pArcher, Unit* pTarget) {
        pArcher->m_AttackTargetKind = 0;
        pArcher->m_AttackTarget = HandleOf(pTarget);
    }
    void Step() {
        Turn();
        gProjectileManager.UpdateTurn(gGameTimer.GetGameTime());
    }
    // Three volleys of command 18 a second apart; the target's health after each turn.
    std::vector<int32_t> Battle(uint32_t seed) {
        SeedRandomStreams(seed);
        Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
        Unit* pTarget = Create(1, 1, 28.0f, 12.0f);
        Aim(pArcher, pTarget);
        std::vector<int32_t> health;
        for (int turn = 0; turn < 30; ++turn) {
            if (turn % 10 == 0) Command(pArcher, {18, 0, 0xFFFFFFFF});
            Step();
            health.push_back(pTarget->m_Health);
        }
        health.push_back(int32_t(gProjectileRand.GetDrawCount()));
        pArcher->KillOutright();
        pTarget->KillOutright();
        for (int i = 0; i < 30; ++i) Step();
        gProjectileManager.Reset();
        return health;
    }
    LevelGround m_Ground;
};

TEST_F(Launches, CommandEighteenFiresTheBowAndTheArrowHurts) {
    Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 25.0f, 10.0f);
    Aim(pArcher, pTarget);
    const int32_t before = pTarget->m_Health;
    EXPECT_EQ(Command(pArcher, {18, 0, 0xFFFFFFFF}), 1);
    ASSERT_EQ(gProjectileManager.GetActiveCount(), 1u);
    const Projectile* p = gProjectileManager.GetActive(0);
    EXPECT_EQ(p->m_TypeId, kArrowType);
    EXPECT_EQ(p->m_FirerHandle, HandleOf(pArcher));
    EXPECT_EQ(p->m_Player, 0);
    for (int i = 0; i < 15 && gProjectileManager.GetActiveCount(); ++i) Step();
    EXPECT_EQ(before - pTarget->m_Health, 5 * 65536);
}

// The archer's switched-on gear takes the arrow as its pending shot and fires at the unit it
// hits when it ends: the arrow's 5.0 and the gear's 3.0.
TEST_F(Launches, AGearWaitingForTheShotFiresAtWhatItHits) {
    magic_ability_globals::BuildMagicAbilityManager();
    ASSERT_EQ(gMagicAbilityManager.Init(), 1);
    riziru_gear_globals::BuildRiziruGearManager();
    ASSERT_EQ(gRiziruGearManager.Init(), 1);
    Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 25.0f, 10.0f);
    pArcher->EquipRiziruGear(kSeekingGear);
    ASSERT_NE(pArcher->m_pRiziruGear, nullptr);
    pArcher->m_pRiziruGear->Activate();
    pArcher->SetRiziruGearOn(1);
    MagicAbility* pAbility = pArcher->m_pRiziruGear->m_pAbility;
    ASSERT_EQ(pAbility->IsActive(), 1);
    Aim(pArcher, pTarget);
    const int32_t before = pTarget->m_Health;
    EXPECT_EQ(Command(pArcher, {18, 0, 0xFFFFFFFF}), 1);
    ASSERT_EQ(gProjectileManager.GetActiveCount(), 1u);
    EXPECT_EQ(pAbility->m_TrackedProjectile, int32_t(gProjectileManager.GetActive(0)->GetHandle()));
    for (int i = 0; i < 15 && gProjectileManager.GetActiveCount(); ++i) Step();
    EXPECT_EQ(before - pTarget->m_Health, 8 * 65536);
    EXPECT_EQ(pAbility->m_TrackedProjectile, -1);
    gUnitManager.Reset();
    gRiziruGearManager.Shutdown();
    riziru_gear_globals::DestroyRiziruGearManager();
    gMagicAbilityManager.Shutdown();
    magic_ability_globals::DestroyMagicAbilityManager();
    ResetAbilitySeams();
}

TEST_F(Launches, NothingIsFiredWithoutAProjectileOrALaunchPoint) {
    Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 25.0f, 10.0f);
    Aim(pArcher, pTarget);
    struct Case {
        std::vector<uint32_t> record;
    };
    // 19 uses the sword, which has no projectile; mode 2 has no launch point; mode 1 needs an
    // existing bone; 23 of a type outside the table.
    const Case cases[] = {{{19, 0, 0xFFFFFFFF}}, {{18, 2, 0xFFFFFFFF}}, {{18, 1, 40}},
                          {{23, 200, 0, 0xFFFFFFFF}}};
    for (const Case& c : cases) {
        EXPECT_EQ(Command(pArcher, c.record), 1);
        EXPECT_EQ(gProjectileManager.GetActiveCount(), 0u) << c.record[0];
    }
    EXPECT_EQ(Command(pArcher, {23, uint32_t(kArrowType), 0, 0xFFFFFFFF}), 1);
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 1u);
}

TEST_F(Launches, TheSameVolleysHurtTheSameWayTwice) {
    const std::vector<int32_t> first = Battle(77);
    const std::vector<int32_t> second = Battle(77);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[29], (100 - 3 * 5) * 65536); // three arrows of the bow's 5
}

} // namespace
