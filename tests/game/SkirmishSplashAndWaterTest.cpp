// The demo's splash weapon and its watering: the fire-jar weapon row splashes the enemies and the
// magic objects round its point, sparing its own side; an ability that waters pours on the rice
// fields it reaches and on nothing else.
#include "SkirmishFixture.h"

#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Matrix.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/UnitSeams.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace skirmish_test {

// The fire jar's splash, thrown by player 1 at the shrine of player 0, hurts the shrine and the
// soldier beside it and spares the thrower's own soldier standing there too.
TEST_F(Skirmish, TheDemoFireJarSplashesTheOtherSideRoundItsPoint) {
    StartSkirmish();
    const Data_Weapons* pJar = gDatLoader.FindWeaponsRecord(3);
    ASSERT_NE(pJar, nullptr) << "the demo has no splash weapon";
    ASSERT_GT(pJar->m_SplashRadius, 0.0f) << "no splash radius";
    MagicObject* pShrine = nullptr;
    for (auto* p = gMagicObjectManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->GetType() == 1) pShrine = p->m_Data;
    ASSERT_NE(pShrine, nullptr) << "the level places no shrine";
    ASSERT_TRUE(pShrine->IsTargetable());
    const K_Vector3 at = pShrine->m_Position;
    Unit* pThrower = gUnitManager.CreateUnit(53, 1, K_Vector3(at.x + 10.0f, at.y + 6.0f, 0.0f),
                                             K_Quaternion(), -1);
    Unit* pTheirs = gUnitManager.CreateUnit(1, 0, K_Vector3(at.x + 1.0f, at.y + 1.0f, 0.0f),
                                            K_Quaternion(), -1);
    Unit* pOwn = gUnitManager.CreateUnit(53, 1, K_Vector3(at.x - 1.0f, at.y + 1.0f, 0.0f),
                                         K_Quaternion(), -1);
    Unit* pFar = gUnitManager.CreateUnit(1, 0, K_Vector3(at.x + 6.0f, at.y + 4.0f, 0.0f),
                                         K_Quaternion(), -1);
    ASSERT_TRUE(pThrower && pTheirs && pOwn && pFar);
    const int32_t shrine = pShrine->m_HitPoints, theirs = pTheirs->m_Health, own = pOwn->m_Health,
                  far = pFar->m_Health;

    gCombatSeams.m_pCombat->ApplySplashDamage(at, nullptr, pThrower, 3, 0);

    EXPECT_LT(pShrine->m_HitPoints, shrine);
    EXPECT_LT(pTheirs->m_Health, theirs);
    EXPECT_EQ(pOwn->m_Health, own);
    EXPECT_EQ(pFar->m_Health, far);
}

// An ability row that waters, fired beside a rice field and a rock: the field's level rises by
// the row's two units (the climate's one level a unit), the rock keeps its word as it was.
TEST_F(Skirmish, AnAbilityPoursWaterOnTheRiceFieldsItReaches) {
    StartSkirmish();
    Data_Abilities* pRow = const_cast<Data_Abilities*>(gDatLoader.FindAbilitiesRecord(1));
    ASSERT_NE(pRow, nullptr);
    pRow->m_GathersTargets = 1;
    pRow->m_AffectsObjects = 1;
    pRow->m_QueryAllObjects = 1;
    pRow->m_Radius = 3;
    pRow->m_WaterRiceFlag = 1;
    pRow->m_WaterRiceAmount = 2.0f;
    const Data_Climates* pClimate = gDatLoader.FindClimatesRecord(0);
    ASSERT_TRUE(pClimate && pClimate->m_RainGainC == 1);
    const K_Vector3 at(60.0f, 12.0f, 0.0f);
    Object* pField = gObjectManager.CreateObject(kObjectTypeRiceField, -1, K_Matrix(at), -1);
    Object* pRock =
        gObjectManager.CreateObject(9, -1, K_Matrix(K_Vector3(at.x + 1.0f, at.y, 0.0f)), -1);
    ASSERT_TRUE(pField && pRock);
    const uint32_t level = pField->m_WaterLevel, rock = pRock->m_WaterLevel;
    MagicAbility* pAbility = gMagicAbilityManager.CreateAtPosition(1, 0, at, -1);
    ASSERT_NE(pAbility, nullptr);

    pAbility->Fire();

    EXPECT_EQ(pField->m_WaterLevel, level + 2);
    EXPECT_EQ(pRock->m_WaterLevel, rock);
    gMagicAbilityManager.Release(pAbility);
}

} // namespace skirmish_test
