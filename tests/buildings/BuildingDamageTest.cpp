// Damage, fire and destruction of buildings: exact 16.16 damage against hand-worked values, the
// damage look's stages, the destruction tail run once, burning, and the burning debris draws.
#include "BuildingTestWorld.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "net/Turns.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "world/Weather.h"

#include <utility>
#include <vector>

using namespace building_test_world;

namespace {

// The hall's model with two bones that show fire: one of type 84 (flag 0x400) and one flagged
// 0x400 and 0x800 (types 84 and 85).
BuildingModelDefinition BurningHallModel() {
    BuildingModelDefinition d = HallModel("Hall");
    auto bone = [&](float x, float y, uint32_t flags) {
        BuildingModelBone& b = d.m_Bones[d.m_BoneCount++];
        b.m_Position.Set(x, y, 3.0f);
        b.m_RestRotation.SetIdentity();
        b.m_Flags = flags;
    };
    bone(1.0f, 0.0f, 0x400);
    bone(-1.0f, 0.0f, 0x400 | 0x800);
    return d;
}

class CountingPresentation : public RecordingPresentation {
public:
    void FireStarted(Building*) override { ++m_FireAlerts; }
    void PlayFireSound(Building*, int32_t event, float) override { m_FireSounds.push_back(event); }
    void PlayAmbientSound(Building*, int32_t event, float fade) override {
        m_WorkSounds.push_back({event, fade});
    }
    void StopAmbientSound(Building*, float fade) override { m_WorkSounds.push_back({-1, fade}); }
    int m_FireAlerts = 0;
    std::vector<int32_t> m_FireSounds;
    std::vector<std::pair<int32_t, float>> m_WorkSounds; // event (-1: stopped), fade
};

class BuildingDamage : public BuildingWorld {
protected:
    void SetUp() override {
        BuildingWorld::SetUp();
        gBuildingSeams.m_pPresentation = &m_Shown;
        BuildingModel::ClearDefinitions();
        ASSERT_EQ(BuildingModel::AddDefinition(BurningHallModel()), 1);
        ASSERT_EQ(BuildingModel::AddDefinition(BareModel("Flag")), 1);
        gPlayerManager.m_SessionMode = 2;
        gWeather.m_MaxRainAmount = 0;
        gWeather.m_RainAmount = 0.0f;
    }
    void TearDown() override {
        gWeather.m_MaxRainAmount = 0;
        gWeather.m_RainAmount = 0.0f;
        gProjectileManager.Shutdown();
        gPlayerManager.m_SessionMode = 0;
        BuildingWorld::TearDown();
    }
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        for (Data_Buildings& r : rows) {
            r.m_DamageMultiplierKind0 = 2.0f;
            r.m_DamageMultiplierKind1 = r.m_DamageMultiplierKind2 = r.m_DamageMultiplierKind3 = 1.0f;
            r.m_DamageMultiplierKind4 = r.m_DamageMultiplierKind5 = 1.0f;
            r.m_BurnRate = 0.5f;
            r.m_FireDamageFactor = 10.0f;
            r.m_FireDieDownLevel = 0.2f;
            r.m_FireGrowLevel = 0.6f;
            r.m_Open103 = -1;
            r.m_AmbientSound = r.m_Id == 20 ? 77 : -1;
        }
    }
    // Unit type 1 earns a building-damage bonus of 0.5 per point; the rain weakens fire by 50.
    void ChangeTables(DatWriter& writer) override {
        std::vector<Data_Units> units;
        for (int32_t id : {1, 5, 79, 82}) units.push_back(unit_test_world::UnitRow(id, 10, 0, 100));
        units[0].m_PointDamageBonus = 0.5f;
        writer.SetTableRows(kDat_Units, units);
        Data_WorldVariables world{};
        world.m_WetFireFactor = 50.0f;
        world.m_FallDamageFactor = 2;
        std::vector<Data_WorldVariables> worlds{world};
        writer.SetTableRows(kDat_WorldVariables, worlds);
        // Weapon 3: 10 points of kind 1 and 0.5 of fire on a building.
        Data_Weapons weapon{};
        weapon.m_Id = 3;
        weapon.m_Damage = 10.0f;
        weapon.m_DamageKind = 1;
        weapon.m_BuildingFire = 0.5f;
        std::vector<Data_Weapons> weapons{weapon};
        writer.SetTableRows(kDat_Weapons, weapons);
    }
    Unit* MakeUnit(int32_t type, int32_t player, float x, float y) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(type, player, K_Vector3(x, y, 0.0f), identity, -1);
    }
    // A complete building at its full hit points.
    Building* Whole(int32_t type, float x = 50.0f, float y = 50.0f) {
        Building* p = Create(type, 0, kBuildingComplete, x, y);
        if (p) p->ChangeHitPoints(IntToFixed(p->GetMaxHitPoints()));
        return p;
    }
    void InstallDebris() {
        ASSERT_EQ(gProjectileManager.Init(), 1);
        m_Debris.m_Speed = 10.0f;
        m_Debris.m_FlightMode = 3;
        m_Debris.m_Pierce = 1;
        gProjectileManager.SetType(29, &m_Debris);
    }
    CountingPresentation m_Shown;
    ProjectileType m_Debris;
};

constexpr int32_t kFull = 100 << 16;

TEST_F(BuildingDamage, DamageIsScaledByKindHalvingRainAndDifficultyInExact16_16) {
    struct Case {
        const char* m_Name;
        int32_t m_Damage, m_Kind, m_Halve;
        float m_Rain;
        int32_t m_Difficulty; // the owner's difficulty word; 3 gives 1.25
        int32_t m_Lost;
    };
    const Case cases[] = {
        // An odd raw value loses its lowest unit in the halving; x 2.0 gives the base again.
        {"halved kind 0 at x 2.0", (10 << 16) + 1, 0, 1, 0.0f, 0, 10 << 16},
        {"kind 0 at x 2.0", 10 << 16, 0, 0, 0.0f, 0, 20 << 16},
        // round-down((1 - 0.3) x 65536 + 0.5) = 45875
        {"kind 3 in full rain", 10 << 16, 3, 0, 1.0f, 0, 458750},
        {"kind 3 in half rain", 10 << 16, 3, 0, 0.5f, 0, FixedMul(10 << 16, 55706)},
        {"rain leaves kind 1 alone", 10 << 16, 1, 0, 1.0f, 0, 10 << 16},
        {"a kind outside 0..5 takes no multiplier", 10 << 16, 9, 0, 0.0f, 0, 10 << 16},
        {"difficulty 1.25", 10 << 16, 1, 0, 0.0f, 3, 819200},
        {"a blow never heals", -(10 << 16), 1, 0, 0.0f, 0, 0},
    };
    float x = 10.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        gWeather.m_MaxRainAmount = c.m_Rain > 0.0f ? 100 : 0;
        gWeather.m_RainAmount = c.m_Rain * 100.0f;
        gPlayerManager.m_Settings.m_DifficultyOption = 1;
        gPlayerManager.m_Settings.m_DifficultyWords[0] = c.m_Difficulty;
        Building* p = Whole(20, x, 50.0f);
        x += 10.0f;
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->m_HitPoints, kFull);
        p->TakeDamage(1, nullptr, c.m_Damage, 0.0f, c.m_Kind, c.m_Halve);
        EXPECT_EQ(kFull - p->m_HitPoints, c.m_Lost);
    }
}

TEST_F(BuildingDamage, AUnitsPointsRaiseItsDamageAndEarnItsPlayerPoints) {
    Building* p = Whole(20);
    Unit* pAttacker = MakeUnit(1, 1, 60.0f, 50.0f);
    ASSERT_NE(pAttacker, nullptr);
    gPlayerManager.GetPlayer(1)->AddToYinPoints(2); // clan 2 counts yin: (2 x 0.5 + 1) = x 2
    p->TakeDamage(1, pAttacker, 10 << 16, 0.0f, 1, 0);
    EXPECT_EQ(kFull - p->m_HitPoints, 20 << 16);
    // A unit's own building is left alone by the damage of its own building.
    p->TakeDamage(0, p, 10 << 16, 1.0f, 1, 0);
    EXPECT_EQ(kFull - p->m_HitPoints, 20 << 16);
    EXPECT_EQ(p->m_FireAmount, 0.0f);
}

TEST_F(BuildingDamage, TheLookFollowsTheThirdsAndRepairTakesItBack) {
    Building* p = Whole(20);
    struct Step {
        int32_t m_HitPoints; // 16.16 of 100
        float m_Position;
    };
    // 43647 and 21823 are two and one third of 65536: above the first the look is whole.
    const Step steps[] = {{FixedMul(kFull, 43648), 0.0f}, {FixedMul(kFull, 43647), 0.5f},
                          {FixedMul(kFull, 21823), 0.5f}, {FixedMul(kFull, 21822), 1.0f},
                          {kFull, 0.0f}};
    for (const Step& s : steps) {
        p->ChangeHitPoints(s.m_HitPoints - p->m_HitPoints);
        EXPECT_EQ(p->GetAnimationPosition(), s.m_Position) << s.m_HitPoints;
    }
    EXPECT_EQ(p->GetState(), kBuildingComplete);
}

// The working sound starts once the building stands complete, fades out over half a second
// when it shows damage, comes back when repaired and stops at once when the building goes. A
// type without one, or a building still being built, plays nothing.
TEST_F(BuildingDamage, TheWorkingSoundFollowsTheBuildingsLook) {
    using Sounds = std::vector<std::pair<int32_t, float>>;
    Building* pSite = Create(20, 0, kBuildingUnderConstruction, 80.0f, 80.0f);
    ASSERT_NE(pSite, nullptr);
    Whole(6, 20.0f, 20.0f);
    Turn();
    EXPECT_EQ(m_Shown.m_WorkSounds, Sounds{});

    Building* p = Whole(20);
    Turn();
    Turn();
    EXPECT_EQ(m_Shown.m_WorkSounds, (Sounds{{77, 0.0f}}));
    p->ChangeHitPoints(FixedMul(kFull, 43647) - p->m_HitPoints);
    Turn();
    Turn();
    EXPECT_EQ(m_Shown.m_WorkSounds, (Sounds{{77, 0.0f}, {-1, 0.5f}}));
    p->ChangeHitPoints(kFull - p->m_HitPoints);
    Turn();
    EXPECT_EQ(m_Shown.m_WorkSounds, (Sounds{{77, 0.0f}, {-1, 0.5f}, {77, 0.0f}}));
    p->Release();
    EXPECT_EQ(m_Shown.m_WorkSounds, (Sounds{{77, 0.0f}, {-1, 0.5f}, {77, 0.0f}, {-1, 0.0f}}));
    EXPECT_EQ(p->m_AmbientSoundEvent, -1);
}

TEST_F(BuildingDamage, DestructionCountsBothPlayersEmptiesTheTowerAndHandsOnTheHutFlagsOnce) {
    Building* pHut = Whole(6, 20.0f, 20.0f);
    Building* pOther = Whole(6, 40.0f, 20.0f);
    ASSERT_NE(pOther, nullptr);
    pOther->m_HutFlags[0] = pOther->m_HutFlags[1] = 0;
    pHut->m_HutFlags[0] = pHut->m_HutFlags[1] = 1;
    Unit* pAttacker = MakeUnit(5, 1, 25.0f, 20.0f);
    ASSERT_NE(pAttacker, nullptr);
    pHut->TakeDamage(1, pAttacker, 200 << 16, 0.0f, 1, 0);
    EXPECT_EQ(pHut->GetState(), kBuildingDestroyed);
    EXPECT_EQ(pHut->m_HitPoints, 0);
    EXPECT_EQ(pOther->m_HutFlags[0], 1);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatBuildingsLost), 1u);
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatBuildingsDestroyed), 1u);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatBuildingsLostTo + 1), 1u);
    // A destroyed building takes nothing more and counts nothing more.
    pHut->TakeDamage(1, pAttacker, 200 << 16, 0.0f, 1, 0);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatBuildingsLost), 1u);

    // A watchtower's occupant of clan 0 falls from the height it stood at.
    m_Terrain.m_Height = 0.0f;
    Building* pTower = Whole(13, 70.0f, 70.0f);
    Unit* pGuard = MakeUnit(1, 0, 70.0f, 70.0f);
    ASSERT_NE(pGuard, nullptr);
    pGuard->m_Position.z = 3.0f;
    pTower->SetOccupant(pGuard->GetHandle());
    pTower->Kill();
    EXPECT_EQ(pTower->m_Occupant, kBuildingNoHandle);
    const UnitOrder* pOrder = pGuard->GetCurrentOrder();
    ASSERT_NE(pOrder, nullptr);
    EXPECT_EQ(pOrder->m_Type, UnitOrders_FallFromWatchtower);
    EXPECT_EQ(pOrder->GetParamFloat(0), 6.0f); // 3 above the ground x the world's factor 2
    EXPECT_EQ(pOrder->m_Params[1], 51);
    // Kill (a defeated player, the game's end) counts nothing.
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatBuildingsLost), 1u);
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatBuildingsDestroyed), 1u);
}

// A level or script setting 0 percent destroys the building and empties it as any destruction
// does, but counts nothing.
TEST_F(BuildingDamage, ZeroPercentDestroysAndHandsOnWithoutStatistics) {
    Building* pHut = Whole(6, 20.0f, 20.0f);
    Building* pOther = Whole(6, 40.0f, 20.0f);
    pOther->m_HutFlags[0] = pOther->m_HutFlags[1] = 0;
    pHut->m_HutFlags[0] = pHut->m_HutFlags[1] = 1;
    pHut->SetHitPointsPercent(0);
    EXPECT_EQ(pHut->GetState(), kBuildingDestroyed);
    EXPECT_EQ(pOther->m_HutFlags[0], 1);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatBuildingsLost), 0u);
    pOther->SetHitPointsPercent(150 << 16);
    EXPECT_EQ(pOther->m_HitPoints, kFull);
}

TEST_F(BuildingDamage, FireBurnsGrowsAndDiesDownInExactSteps) {
    Building* p = Whole(20);
    p->AddFire(1.0f, 1); // x flammability 0.5
    EXPECT_EQ(p->m_FireAmount, 0.5f);
    EXPECT_EQ(p->m_FireStarter, 1);
    EXPECT_EQ(m_Shown.m_FireAlerts, 1);
    p->AddFire(0.2f, 0); // the first starter stays
    EXPECT_EQ(p->m_FireStarter, 1);
    p->SetFireAmount(0.5f);
    const int32_t before = p->m_HitPoints;
    Turn();
    // -(1.0 x 6600/65536 x 10 x 0.5 x 0.5) x 65536 + 0.5 = -16499.5, truncated toward zero.
    EXPECT_EQ(before - p->m_HitPoints, 16499);
    EXPECT_EQ(p->m_FireAmount, 0.5f); // between the thresholds the fire holds
    EXPECT_EQ(p->m_Burning, 1);
    ASSERT_FALSE(m_Shown.m_FireSounds.empty());
    EXPECT_EQ(m_Shown.m_FireSounds.back(), 75);

    const float t = float(Turns::kTurnSecondsFixed) / 65536.0f;
    p->SetFireAmount(0.8f);
    Turn();
    EXPECT_FLOAT_EQ(p->m_FireAmount, 0.8f + t * 0.5f * 0.02f);
    EXPECT_EQ(m_Shown.m_FireSounds.back(), 74);
    p->SetFireAmount(0.1f);
    Turn();
    EXPECT_FLOAT_EQ(p->m_FireAmount, 0.1f - t * 0.5f * 0.05f);
    EXPECT_EQ(m_Shown.m_FireSounds.back(), 76);

    // Full rain takes rain x 50 x t x 0.01 (x flammability) before the step.
    gWeather.m_MaxRainAmount = 100;
    gWeather.m_RainAmount = 100.0f;
    p->SetFireAmount(0.5f);
    Turn();
    EXPECT_FLOAT_EQ(p->m_FireAmount, 0.5f - 50.0f * t * 0.01f * 0.5f);
}

TEST_F(BuildingDamage, AnInvulnerableBuildingBurnsWithoutLosingPointsAndAFireGoesOut) {
    Building* p = Whole(20);
    p->m_Invulnerable = 1;
    p->SetFireAmount(0.05f);
    for (int i = 0; i < 40 && p->m_FireAmount > 0.0f; ++i) Turn();
    EXPECT_EQ(p->m_HitPoints, kFull);
    EXPECT_EQ(p->m_FireAmount, 0.0f);
    Turn();
    EXPECT_EQ(p->m_Burning, 0);
    EXPECT_EQ(p->m_FireStarter, -1);
}

TEST_F(BuildingDamage, DebrisIsThrownFromType84PointsWithFourDrawsEach) {
    InstallDebris();
    Building* p = Whole(20);
    ASSERT_EQ(p->m_FirePointCount, 3u);
    EXPECT_EQ(p->m_FirePoints[0].m_EffectType, 84);
    EXPECT_EQ(p->m_FirePoints[1].m_EffectType, 84);
    EXPECT_EQ(p->m_FirePoints[2].m_EffectType, 85);
    p->SetFireAmount(0.5f);
    const uint32_t draws = gBuildingRand.GetDrawCount();
    p->ChangeHitPoints(FixedMul(kFull, 43647) - p->m_HitPoints); // down to the 0.5 look: 2 pieces
    EXPECT_EQ(gBuildingRand.GetDrawCount() - draws, 8u);
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 2u);
    // Below the lower threshold nothing is thrown, even at destruction.
    p->SetFireAmount(0.1f);
    p->Kill();
    EXPECT_EQ(gBuildingRand.GetDrawCount() - draws, 8u);

    // The debris draws repeat exactly from the same seed.
    Building* q = Whole(20, 20.0f, 20.0f);
    q->SetFireAmount(1.0f);
    K_Random copy = gBuildingRand;
    q->Kill();
    EXPECT_EQ(gBuildingRand.GetDrawCount() - copy.GetDrawCount(), 16u);
}

// The damage look holds as time passes: a building hit again in the same third neither changes
// its look nor throws more burning debris, however long after its last change (the look once
// ran on with the time since the building's state was set, so every later blow looked new).
TEST_F(BuildingDamage, TheDamageLookHoldsAndLaterBlowsInTheSameThirdThrowNothing) {
    InstallDebris();
    Building* p = Whole(20);
    for (int i = 0; i < 50; ++i) Turn(); // five seconds: more than the model's 2 s animations
    EXPECT_EQ(p->GetAnimationPosition(), 0.0f);
    p->SetFireAmount(0.5f);
    p->ChangeHitPoints(FixedMul(kFull, 43647) - p->m_HitPoints);
    EXPECT_EQ(p->GetAnimationPosition(), 0.5f);
    const uint32_t draws = gBuildingRand.GetDrawCount();
    for (int i = 0; i < 30; ++i) Turn();
    p->ChangeHitPoints(-IntToFixed(1));
    EXPECT_EQ(p->GetAnimationPosition(), 0.5f);
    EXPECT_EQ(gBuildingRand.GetDrawCount(), draws);
    p->ChangeHitPoints(kFull - p->m_HitPoints);
    EXPECT_EQ(p->GetAnimationPosition(), 0.0f);
}

TEST_F(BuildingDamage, AModelWithoutType84PointsThrowsNoDebris) {
    InstallDebris();
    BuildingModel::ClearDefinitions();
    ASSERT_EQ(BuildingModel::AddDefinition(HallModel("Hall")), 1);
    ASSERT_EQ(BuildingModel::AddDefinition(BareModel("Flag")), 1);
    Building* p = Whole(20);
    EXPECT_EQ(p->m_FirePointCount, 0u);
    p->SetFireAmount(1.0f);
    const uint32_t draws = gBuildingRand.GetDrawCount();
    p->Kill();
    EXPECT_EQ(p->GetState(), kBuildingDestroyed);
    EXPECT_EQ(p->m_FireAmount, 0.0f); // a destroyed building keeps no fire
    p->SetFireAmount(1.0f); // nor does a script give it any
    EXPECT_EQ(p->m_FireAmount, 0.0f);
    EXPECT_EQ(gBuildingRand.GetDrawCount(), draws);
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 0u);
}

// A shot of weapon 3 flying into a building's hit box deals its damage and fire to it.
TEST_F(BuildingDamage, AShotIntoTheHitBoxHurtsAndLightsTheBuilding) {
    InstallDebris();
    ProjectileType arrow;
    arrow.m_WeaponId = 3;
    arrow.m_Speed = 20.0f;
    arrow.m_FlightMode = 4;
    arrow.m_Pierce = 1;
    gProjectileManager.SetType(7, &arrow);
    Building* p = Whole(20, 50.0f, 50.0f);
    Projectile* pShot = gProjectileManager.CreateProjectile(7, 1, 0xFFFF, -1, 0.0f);
    ASSERT_NE(pShot, nullptr);
    pShot->Launch(K_Vector3(40.0f, 50.0f, 1.0f), K_Vector3(20.0f, 0.0f, 0.0f));
    for (int turn = 0; turn < 10 && p->m_HitPoints == kFull; ++turn) {
        Turn();
        gProjectileManager.UpdateTurn(gGameTimer.GetGameTime());
    }
    EXPECT_EQ(kFull - p->m_HitPoints, 10 << 16);
    EXPECT_EQ(p->m_FireAmount, 0.25f); // 0.5 x flammability 0.5
}

} // namespace
