// Splash damage in exact 16.16 against hand-worked values: units take half at the edge, other
// objects none; allies, the excluded object, no fall-off and objects destroyed mid-splash.
#include "UnitTestWorld.h"
#include "buildings/AreaDamage.h"
#include "database/Data_Economy.h"
#include "units/MagicObjectManager.h"

#include <cmath>
#include <vector>

namespace area_damage_test {

using unit_test_world::UnitWorld;

class AreaDamageTest : public UnitWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>&) override {
        Data_MagicObjects r{};
        r.m_HitPoints = 10; // hit points
        r.m_Targetable = 1;  // targetable
        r.m_DamageMultiplierKind0 = r.m_DamageMultiplierKind1 = r.m_DamageMultiplierKind2 = 1.0f;
        r.m_DamageMultiplierKind3 = r.m_DamageMultiplierKind4 = r.m_DamageMultiplierKind5 = 1.0f;
        r.m_MainAbility = r.m_SecondAbility = r.m_DeathAbility = -1;
        std::vector<Data_MagicObjects> rows{r};
        writer.SetTableRows(kDat_MagicObjects, rows);
    }
    void SetUp() override {
        UnitWorld::SetUp();
        ASSERT_EQ(gSweepIndexes[kSweepMagicObjects].Init(100.0f, 100.0f, 8.0f, kMagicObjectPoolSize,
                                                          kMagicObjectPoolSize), 1);
        magic_object_globals::BuildMagicObjectManager();
        ASSERT_EQ(gMagicObjectManager.Init(), 1);
    }
    void TearDown() override {
        gMagicObjectManager.Shutdown();
        magic_object_globals::DestroyMagicObjectManager();
        UnitWorld::TearDown();
    }
    // A unit d to the east of the centre (50, 50), at the same height.
    Unit* UnitAt(float d, int player = 3) { // player 1 learns a technique that wards off kind 0
        Unit* p = Create(1, player, 50.0f + d, 50.0f);
        p->m_Position = K_Vector3(50.0f + d, 50.0f, 5.0f);
        gSweepIndexes[kSweepUnits].Update(p);
        return p;
    }
    MagicObject* MagicAt(float d, int player = 1) {
        K_Quaternion identity;
        MagicObject* p = gMagicObjectManager.CreateMagicObject(0, player, identity, K_Vector3(50.0f + d, 50.0f, 0.0f), -1);
        p->SetPosition(50.0f + d, 50.0f, 0.0f);
        return p;
    }
    K_Vector3 Centre(const MagicObject* pObject = nullptr) const {
        return pObject ? pObject->m_Position : K_Vector3(50.0f, 50.0f, 5.0f);
    }
    static AttackInfo Splash(float damage, float radius) {
        AttackInfo a;
        a.m_Damage = damage;
        a.m_StaminaDamage = 2.0f;
        a.m_DamageKind = 0;
        a.m_SplashRadius = radius;
        a.m_SplashHurtsAllies = 0;
        return a;
    }
};

TEST_F(AreaDamageTest, UnitsFallOffToHalfAtTheEdge) {
    // R = 4.0: f = (R - d / 2) / R; damage 10.0 and stamina 2.0 scaled by it.
    struct Case { float m_D; int32_t m_Health; int32_t m_StaminaLost; };
    const Case kCases[] = {
        {0.0f, (100 << 16) - 655360, 131072},  // f 1
        {2.0f, (100 << 16) - 491520, 98304},   // f 0.75
        {4.0f, (100 << 16) - 327680, 65536},   // f 0.5 at the edge
        {4.01f, 100 << 16, 0},                 // outside
    };
    std::vector<Unit*> units;
    for (const Case& c : kCases) units.push_back(UnitAt(c.m_D));
    for (Unit* p : units) p->m_Stamina = 50 << 16;
    ApplyAreaDamage(Centre(), nullptr, nullptr, Splash(10.0f, 4.0f));
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(kCases[i].m_D);
        EXPECT_EQ(units[i]->m_Health, kCases[i].m_Health);
        EXPECT_EQ((50 << 16) - units[i]->m_Stamina, kCases[i].m_StaminaLost);
    }
}

TEST_F(AreaDamageTest, NoFallOffAlliesAndTheExcludedObject) {
    Unit* pFirer = UnitAt(-30.0f, 0);
    Unit* pOwn = UnitAt(3.0f, 0);
    Unit* pEnemy = UnitAt(3.0f, 2);
    Unit* pExcluded = UnitAt(1.0f, 2);
    AttackInfo a = Splash(10.0f, 4.0f);
    a.m_SplashNoFalloff = 1;
    ApplyAreaDamage(Centre(), pExcluded, pFirer, a);
    EXPECT_EQ(pOwn->m_Health, 100 << 16);           // the firer's own units are spared
    EXPECT_EQ(pEnemy->m_Health, 90 << 16);          // whole damage: no fall-off
    EXPECT_EQ(pExcluded->m_Health, 100 << 16);
    a.m_SplashHurtsAllies = 1;
    ApplyAreaDamage(Centre(), pExcluded, pFirer, a);
    EXPECT_EQ(pOwn->m_Health, 90 << 16);
    EXPECT_EQ(pEnemy->m_Health, 80 << 16);
}

TEST_F(AreaDamageTest, MagicObjectsTakeNothingAtTheEdge) {
    // f = (R - d) / R for everything but units.
    MagicObject* pEdge = MagicAt(4.0f);
    MagicObject* pHalf = MagicAt(2.0f);
    const K_Vector3 centre(50.0f, 50.0f, pHalf->m_Position.z);
    // The edge object stands higher on the sloped ground: measure its own 3-D distance.
    const float dz = pEdge->m_Position.z - centre.z;
    ASSERT_GT(std::sqrt(16.0f + dz * dz), 4.0f);
    pEdge->SetPosition(54.0f, 50.0f, centre.z - 5.4f); // back to the centre's height
    ASSERT_FLOAT_EQ(pEdge->m_Position.z, centre.z);
    ApplyAreaDamage(centre, nullptr, nullptr, Splash(10.0f, 4.0f));
    EXPECT_EQ(pHalf->m_HitPoints, 5 << 16);
    EXPECT_EQ(pEdge->m_HitPoints, 10 << 16);
}

TEST_F(AreaDamageTest, ObjectsDestroyedMidSplashAreSkippedCleanly) {
    MagicObject* pA = MagicAt(0.0f);
    MagicObject* pB = MagicAt(0.5f);
    MagicObject* pFar = MagicAt(20.0f);
    const K_Vector3 centre = Centre(pA);
    ApplyAreaDamage(centre, nullptr, nullptr, Splash(40.0f, 3.0f));
    EXPECT_EQ(pA->IsDestroyed(), 1);
    EXPECT_EQ(pB->IsDestroyed(), 1);
    EXPECT_EQ(pFar->IsDestroyed(), 0);
    EXPECT_EQ(gMagicObjectManager.GetActiveList().GetCount(), 1u);
    // A unit killed by the splash is not hit again by a second splash in the same turn.
    Unit* pUnit = UnitAt(0.0f);
    ApplyAreaDamage(Centre(), nullptr, nullptr, Splash(200.0f, 3.0f));
    EXPECT_TRUE(pUnit->IsDeadOrDying());
    const int32_t health = pUnit->m_Health;
    ApplyAreaDamage(Centre(), nullptr, nullptr, Splash(200.0f, 3.0f));
    EXPECT_EQ(pUnit->m_Health, health);
}

TEST_F(AreaDamageTest, NoRadiusDoesNothing) {
    Unit* pUnit = UnitAt(0.0f);
    for (float radius : {0.0f, -1.0f, NAN, 1e-9f}) {
        ApplyAreaDamage(Centre(), nullptr, nullptr, Splash(10.0f, radius));
        EXPECT_EQ(pUnit->m_Health, 100 << 16);
    }
}

} // namespace area_damage_test
