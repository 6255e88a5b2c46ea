// What the units and the magic objects ask of the buildings, the techniques and the scripts in
// the started demo skirmish: a peasant sent into an allied building site helps build it, a magic
// object set up inside a building stands beside it, a new unit starts with its owner's stamina
// technique, and a script's switch for teleports to unreachable spots reaches the abilities for
// its own game.
#include "SkirmishFixture.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Matrix.h"
#include "script/RiziruScriptCommands.h"
#include "units/MagicAbility.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameLevel.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

#include <cmath>

namespace skirmish_test {

namespace {

K_Vector3 BesideStart(int32_t player, float dx, float dy) {
    const K_Vector3 start = gPlayerManager.GetPlayer(player)->GetStartPosition();
    const float x = start.x + dx, y = start.y + dy;
    return K_Vector3(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
}

Unit* FirstOf(int32_t player, bool peasant) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature() && bool(p->IsPeasant()) == peasant) return p;
    return nullptr;
}

Building* MakeBuilding(int32_t player, int32_t type, const K_Vector3& at, bool complete) {
    Building* b = gBuildingManager.CreateBuilding(type, player, -1, kBuildingUnderConstruction);
    if (!b) return nullptr;
    b->SetPosition(at.x, at.y, at.z);
    if (complete) b->AddConstructionWork(IntToFixed(b->GetMaxHitPoints()));
    return b;
}

constexpr int32_t kStable = 10;
constexpr int32_t kLongBreath = 1; // clan 0's technique: stamina x 1.2 (effect kind 14)

} // namespace

// A magic object set up on a building stands at a free spot within 35 of the point, outside
// every building; set up in the open it stays where it was put.
TEST_F(Skirmish, AMagicObjectSetUpOnABuildingStandsBesideIt) {
    StartSkirmish(0);
    Building* pStable = MakeBuilding(0, kStable, BesideStart(0, 20.0f, -20.0f), true);
    ASSERT_NE(pStable, nullptr);
    const K_Vector3 on = pStable->m_Position;
    ASSERT_EQ(gBuildingManager.FindBuildingContainingPoint(on.x, on.y), pStable);
    MagicObject* pMoved = gMagicObjectManager.CreateMagicObject(1, 0, K_Quaternion(), on, -1);
    ASSERT_NE(pMoved, nullptr);
    const K_Vector3 at = pMoved->m_Position;
    EXPECT_EQ(gBuildingManager.FindBuildingContainingPoint(at.x, at.y), nullptr);
    const float dx = at.x - on.x, dy = at.y - on.y;
    EXPECT_GT(std::sqrt(dx * dx + dy * dy), 0.0f);
    EXPECT_LE(std::sqrt(dx * dx + dy * dy), 35.0f);
    gMagicObjectManager.RemoveMagicObject(pMoved); // a player holds one of the type at a time

    const K_Vector3 open = BesideStart(0, -15.0f, 15.0f);
    ASSERT_EQ(gBuildingManager.FindBuildingContainingPoint(open.x, open.y), nullptr);
    MagicObject* pStays = gMagicObjectManager.CreateMagicObject(1, 0, K_Quaternion(), open, -1);
    ASSERT_NE(pStays, nullptr);
    EXPECT_EQ(pStays->m_Position.x, open.x);
    EXPECT_EQ(pStays->m_Position.y, open.y);
    gMagicObjectManager.RemoveMagicObject(pStays);
}

// A unit made after its owner learned the stamina technique starts with the technique's share
// of its type's start stamina; one made before, or for another player, with the type's own.
TEST_F(Skirmish, ANewUnitStartsWithItsOwnersStaminaTechnique) {
    StartSkirmish(0);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    ASSERT_NE(pPlayer, nullptr);
    ASSERT_EQ(pPlayer->GetClan(), 0) << "the technique is clan 0's";
    Unit* pModel = FirstOf(0, false);
    ASSERT_NE(pModel, nullptr);
    const int32_t type = pModel->m_Type;
    const int32_t plain = pModel->GetStartStamina();
    ASSERT_GT(plain, 0);
    K_Quaternion rotation;
    rotation.SetIdentity();
    Unit* pBefore = gUnitManager.CreateUnit(type, 0, BesideStart(0, 5.0f, 5.0f), rotation, -1);
    ASSERT_NE(pBefore, nullptr);
    EXPECT_EQ(pBefore->m_Stamina, IntToFixed(plain));

    ASSERT_EQ(pPlayer->HasTechnique(kLongBreath), 0);
    pPlayer->LearnTechnique(kLongBreath);
    ASSERT_NE(pPlayer->HasTechnique(kLongBreath), 0);
    Unit* pAfter = gUnitManager.CreateUnit(type, 0, BesideStart(0, 6.0f, 5.0f), rotation, -1);
    ASSERT_NE(pAfter, nullptr);
    EXPECT_EQ(pAfter->m_Stamina, IntToFixed(int32_t(float(plain) * 1.2f)));
    EXPECT_GT(pAfter->m_Stamina, pBefore->m_Stamina);
    Unit* pOther = gUnitManager.CreateUnit(type, 1, BesideStart(1, 5.0f, 5.0f), rotation, -1);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(pOther->m_Stamina, IntToFixed(plain)) << "another player";
}

// The level script's switch is what the abilities' teleport asks; the next game starts without it.
TEST_F(Skirmish, AScriptsUnreachableTeleportSwitchHoldsForItsOwnGame) {
    StartSkirmish(0);
    EXPECT_EQ(gpAbilityWorldSeam->AllowsUnreachableTeleport(), 0);
    RiziruScriptCommands script(nullptr);
    script.AllowUnreachableTeleporting(1);
    EXPECT_EQ(gpAbilityWorldSeam->AllowsUnreachableTeleport(), 1);
    script.AllowUnreachableTeleporting(0);
    EXPECT_EQ(gpAbilityWorldSeam->AllowsUnreachableTeleport(), 0);
    script.AllowUnreachableTeleporting(1);
    EndGame();
    StartSkirmish(0);
    EXPECT_EQ(gpAbilityWorldSeam->AllowsUnreachableTeleport(), 0) << "carried into the next game";
}

} // namespace skirmish_test
