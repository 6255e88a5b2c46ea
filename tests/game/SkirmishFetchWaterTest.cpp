// The fetch-water command in the running skirmish: the level's natural water sources answer the
// command's searches for the selected peasants and for the selected building's rally point.
#include "SkirmishFixture.h"

#include "buildings/PeasantManager.h"
#include "units/Unit_PeasantSteps.h"
#include "world/StaticObject.h"

namespace skirmish_test {

// A click on the water sends the selected peasant to the level's nearest source and sets the
// selected hall's rally point on the source nearest the click; a soldier walks to the point.
TEST_F(Skirmish, AFetchWaterClickSendsPeasantsToTheLevelsSource) {
    StartSkirmish(0);
    GiveHutAndPeasants(0, 1);
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pPeasant = nullptr;
    Unit* pSoldier = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor)) {
        if (p->IsPeasant() && !pPeasant) pPeasant = p;
        if (!p->IsPeasant() && !pSoldier) pSoldier = p;
    }
    ASSERT_NE(pPeasant, nullptr);
    ASSERT_NE(pSoldier, nullptr);
    Building* pHall = MakeCompleteBuilding(7, 15.0f, -15.0f); // a hall that has a rally point
    ASSERT_NE(pHall, nullptr);
    const K_Vector3 from = pPeasant->m_Position;
    StaticObject* pSource = gPeasantManager.FindNearestNaturalWaterSource(from.x, from.y, 3);
    ASSERT_NE(pSource, nullptr) << "no water source on the level";
    const float x = pSource->m_Position.x + 1.0f, y = pSource->m_Position.y;

    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WriteSelectUnit(pSoldier->GetHandle());
    gNetCommands.WriteSelectBuilding(pHall->GetHandle());
    gNetCommands.WriteFetchWaterCommand(0, 0xFFFF, x, y); // no water body named: any source
    Play(8, {100});

    const int32_t index = pPeasant->FindOrderIndex(UnitOrders_PeasantAI_GatherWater, 1);
    ASSERT_GE(index, 0) << "the peasant was not sent for water";
    const UnitOrder* pOrder = pPeasant->GetOrderByIndex(uint32_t(index));
    ASSERT_NE(pOrder, nullptr);
    EXPECT_EQ(uint32_t(pOrder->m_Params[unit_peasant::kTargetParam]), uint32_t(pSource->GetHandle()));
    EXPECT_EQ(pHall->m_RallyPointSet, 1);
    EXPECT_EQ(pHall->m_RallyX, pSource->m_Position.x);
    EXPECT_EQ(pHall->m_RallyY, pSource->m_Position.y);
    EXPECT_TRUE(pSoldier->HasOrderType(UnitOrders_Move, 0));
}

} // namespace skirmish_test
