// A boulder pushed in the started demo skirmish: the player's smart order on a boulder at rest
// gives one soldier the push; the soldier walks up to the boulder, shoves it away from itself and
// the order ends, and the boulder rolls.
#include "BoulderModels.h"
#include "SkirmishFixture.h"

#include "buildings/BuildingSeams.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace skirmish_boulder_test {

using skirmish_test::BoulderModels;
using skirmish_test::Skirmish;

class SkirmishBoulder : public Skirmish {
protected:
    void SetUp() override {
        Skirmish::SetUp();
        m_BoulderModels.SetModelSystem(&m_Models, &m_Archives);
        m_pPreviousModels = gWorldSeams.m_pModels;
    }
    void TearDown() override {
        Skirmish::TearDown();
        gWorldSeams.m_pModels = m_pPreviousModels;
    }

    static Unit* FirstSoldier(int player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
             p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!p->IsDeadOrDying() && !p->IsPeasant()) return p;
        return nullptr;
    }

    BoulderModels m_BoulderModels;
    ModelSeam* m_pPreviousModels = nullptr;
};

// With the boulder's model (as the drawn game has it) and without one (a headless game loads no
// world models: the boulder has no box and no radius), the soldier ends its walk beside the
// boulder, the boulder leaves its place away from the soldier and the order is over.
TEST_F(SkirmishBoulder, ASoldierWalksUpToABoulderAndShovesItAway) {
    for (const bool model : {true, false}) {
        SCOPED_TRACE(model ? "the boulder with its model" : "a boulder without a model");
        gWorldSeams.m_pModels = model ? static_cast<ModelSeam*>(&m_BoulderModels) : m_pPreviousModels;
        StartSkirmish();
        Unit* pSoldier = FirstSoldier(0);
        ASSERT_NE(pSoldier, nullptr);
        const uint32_t soldier = pSoldier->GetHandle();
        const K_Vector3 from = pSoldier->m_Position;
        const float x = from.x + 9.0f, y = from.y + 2.0f;
        ASSERT_TRUE(gBuildingSeams.m_pReach->CanReach(pSoldier->GetPathingCategory(), from.x, from.y, x, y));
        K_Matrix at;
        at.SetRotationTranslation(K_Quaternion(), K_Vector3(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y)));
        Object* pBoulder = gObjectManager.CreateObject(kObjectTypeBoulder41, -1, at, -1);
        ASSERT_NE(pBoulder, nullptr);
        EXPECT_EQ(pBoulder->m_pModel != nullptr, model);
        const uint32_t boulder = pBoulder->GetHandle();
        const K_Vector3 rest = pBoulder->m_Position;

        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectUnit(ObjectHandle(soldier));
        gNetCommands.WriteObjectTargetCommand(0, pBoulder, 0);

        bool ordered = false, shoved = false;
        K_Vector3 shovedFrom;
        for (uint32_t t = 1; t <= 400 && !shoved; ++t) {
            Play(t, {100});
            Unit* p = GetUnitByHandle(soldier, 0);
            Object* b = GetObjectByHandle(boulder, 0);
            ASSERT_TRUE(p && b);
            ordered = ordered || p->HasOrderType(UnitOrders_PushBoulder, 0);
            if (!b->m_AtRest) {
                shoved = true;
                shovedFrom = p->m_Position;
                EXPECT_FALSE(p->HasOrderType(UnitOrders_PushBoulder, 0)) << "the order ends with the shove";
                // Shoved from beside it: within the reach of a walking unit of its box.
                K_Vector3 centre = b->m_Position, half;
                b->GetBoundingBox(centre, half);
                const float reach = p->GetRadius() + b->m_Radius + std::hypot(half.x, half.y) + 0.5f;
                EXPECT_LE(std::hypot(p->m_Position.x - rest.x, p->m_Position.y - rest.y), reach);
            }
        }
        ASSERT_TRUE(ordered) << "the smart order gave the soldier the push";
        ASSERT_TRUE(shoved) << "the soldier never shoved the boulder";

        Play(gSyncChecksumRing.GetLastTurn() + 20, {100});
        const Object* b = GetObjectByHandle(boulder, 0);
        ASSERT_NE(b, nullptr);
        const float ax = rest.x - shovedFrom.x, ay = rest.y - shovedFrom.y;
        const float mx = b->m_Position.x - rest.x, my = b->m_Position.y - rest.y;
        EXPECT_GT(std::hypot(mx, my), 0.5f) << "the boulder rolled";
        EXPECT_GT(ax * mx + ay * my, 0.0f) << "away from the soldier";
        EndGame();
    }
}

} // namespace skirmish_boulder_test
