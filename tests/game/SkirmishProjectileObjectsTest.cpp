// Shots in a running game meet more than units and buildings: an arrow loosed at a tree or at
// the other side's shrine hits it, wounds it and stays in it; a tree that turns shots aside
// sends a deflectable arrow on its way with one draw, and an allied shrine lets it pass.
#include "SkirmishShots.h"

#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "k_standard/K_Random.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "net/NetCommands.h"
#include "net/SyncChecksumRing.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace skirmish_test {

// The arrow meets the tree's box, the tree loses the arrow's damage and the arrow stays stuck
// where it met it (the demo tree is of material class 2, whose action is to stick).
TEST_F(SkirmishShots, AnArrowStopsInTheTreeItMeetsAndWoundsIt) {
    StartSkirmish();
    StaticObject* pTree = FindTree();
    ASSERT_NE(pTree, nullptr) << "the demo level has no tree";
    ASSERT_EQ(pTree->m_pTypeRecord->m_MaterialClass, 2) << "the demo tree's material class";
    const int32_t before = pTree->m_HitPoints;
    const K_Vector3 aim(pTree->m_Position.x, pTree->m_Position.y, pTree->m_Position.z + 1.0f);
    Projectile* pArrow = LooseArrowAt(1, aim);
    ASSERT_NE(pArrow, nullptr);

    ASSERT_TRUE(PlayUntilHurt(pTree->m_HitPoints, 4)) << "the arrow never met the tree";

    EXPECT_EQ(before - pTree->m_HitPoints, 20 << 16) << "multiplier 1 for kind 0";
    EXPECT_EQ(pArrow->m_State, kProjectileStuck);
    EXPECT_LT(std::fabs(pArrow->m_Position.x - (pTree->m_Position.x - pTree->m_HalfExtents.x)), 0.01f)
        << "stuck on the tree's near face";
}

// The shrine of player 0 takes an arrow of player 1 and keeps it; the same arrow of player 0
// flies through its own side's shrine untouched. (Both come from the east: a tree stands west
// of the shrine.)
TEST_F(SkirmishShots, AnEnemyArrowHitsTheShrineAndAnAlliedOnePassesIt) {
    StartSkirmish();
    MagicObject* pShrine = FindShrine();
    ASSERT_NE(pShrine, nullptr) << "the level places no shrine";
    ASSERT_EQ(pShrine->GetPlayer(), 0);
    const int32_t before = pShrine->m_HitPoints;
    const K_Vector3 aim(pShrine->m_Position.x, pShrine->m_Position.y, pShrine->m_Position.z + 1.0f);
    Projectile* pOwn = LooseArrowAt(0, aim, -1.0f);
    ASSERT_NE(pOwn, nullptr);
    PlayTurns(4);
    EXPECT_EQ(pShrine->m_HitPoints, before);
    for (uint32_t i = 0; i < pOwn->m_HitCount; ++i)
        EXPECT_NE(pOwn->m_HitList[i][0], uint32_t(kObjectKindMagicObject)) << "an own shrine is no obstacle";

    Projectile* pTheirs = LooseArrowAt(1, aim, -1.0f);
    ASSERT_NE(pTheirs, nullptr);
    ASSERT_TRUE(PlayUntilHurt(pShrine->m_HitPoints, 4)) << "the arrow never met the shrine";
    EXPECT_EQ(before - pShrine->m_HitPoints, 10 << 16) << "the shrine halves kind 0";
    EXPECT_EQ(pTheirs->m_State, kProjectileStuck);
}

// A tree type that turns shots aside by 30 degrees and an arrow row that may be turned with
// factor 0.5: the arrow keeps its speed, turns by at most 15 degrees, wounds the tree, does not
// stick, and the turn takes the axis draw and the angle draw of the projectiles' generator.
TEST_F(SkirmishShots, ATreeThatDeflectsTurnsTheArrowAsideAndItFliesOn) {
    StartSkirmish();
    StaticObject* pTree = FindTree();
    ASSERT_NE(pTree, nullptr);
    Data_StaticObjects* pRow = const_cast<Data_StaticObjects*>(pTree->m_pTypeRecord);
    pRow->m_DeflectAngle = 30;
    const int32_t before = pTree->m_HitPoints;
    const K_Vector3 aim(pTree->m_Position.x, pTree->m_Position.y, pTree->m_Position.z + 1.0f);
    Projectile* pArrow = LooseArrowAt(1, aim);
    ASSERT_NE(pArrow, nullptr);
    ProjectileType* pType = const_cast<ProjectileType*>(pArrow->m_pType);
    pType->m_Deflectable = 1;
    pType->m_DeflectFactor = 0.5f;
    pType->m_Lifetime = 0.0f;
    pType->m_Gravity = 0.0f;

    // The arrow reaches the tree in the turn that moves it past x - half extent.
    K_Vector3 velocity;
    uint32_t draws = 0;
    for (int turn = 0; turn < 4 && pTree->m_HitPoints == before; ++turn) {
        velocity = pArrow->m_Motion;
        draws = gProjectileRand.GetDrawCount();
        PlayTurns(1);
    }
    pRow->m_DeflectAngle = 0;
    pType->m_Deflectable = 0;

    ASSERT_LT(pTree->m_HitPoints, before) << "the arrow never met the tree";
    EXPECT_EQ(gProjectileRand.GetDrawCount() - draws, 2u) << "the axis turn, then the angle";
    EXPECT_NE(pArrow->m_State, kProjectileStuck);
    const K_Vector3 after = pArrow->m_Motion;
    EXPECT_NEAR(after.Length(), velocity.Length(), 1e-3f);
    const float cosine = (after.x * velocity.x + after.y * velocity.y + after.z * velocity.z) /
                         (after.Length() * velocity.Length());
    EXPECT_GE(cosine, std::cos(15.0f * 3.14159265f / 180.0f) - 1e-5f);
}

} // namespace skirmish_test
