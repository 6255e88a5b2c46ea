// A unit sent onto its owner's complete building in the started demo skirmish docks there when
// the building's type row names the unit's type as the one it takes in, and not because another
// column of the row happens to hold that type.
#include "SkirmishFixture.h"

#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "units/UnitOrder.h"

namespace skirmish_test {

namespace {

Unit* AnyOwnSoldier(int32_t player) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying() && !p->IsPeasant() && !p->IsCreature()) return p;
    return nullptr;
}

} // namespace

TEST_F(Skirmish, AUnitDocksWhereTheBuildingsRowTakesItsTypeIn) {
    StartSkirmish(0);
    Unit* pSoldier = AnyOwnSoldier(0);
    ASSERT_NE(pSoldier, nullptr);
    Building* pKeep = MakeCompleteBuilding(kBuildingTypeKeep, 24.0f, 24.0f);
    ASSERT_NE(pKeep, nullptr);
    Data_Buildings* pRow = const_cast<Data_Buildings*>(pKeep->GetTypeRecord());
    ASSERT_NE(pRow, nullptr);
    const int32_t keptEntering = pRow->m_EnteringUnitType, keptRaise = pRow->m_LimitRaise;
    const int32_t other = pSoldier->m_Type + 1;
    struct Case {
        const char* m_pName;
        int32_t m_Entering;   // the unit type the row takes in
        int32_t m_LimitRaise; // a column beside it that holds a unit-type-like number
        bool m_Docks;
    };
    const Case cases[] = {
        {"the row takes the unit's type in", pSoldier->m_Type, other, true},
        {"only the limit column holds the unit's type", other, pSoldier->m_Type, false},
    };
    uint32_t turn = gSyncChecksumRing.GetLastTurn();
    for (const Case& c : cases) {
        pRow->m_EnteringUnitType = c.m_Entering;
        pRow->m_LimitRaise = c.m_LimitRaise;
        pSoldier->ClearOrders();
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectUnit(pSoldier->GetHandle());
        gNetCommands.WriteBuildingTargetCommand(0, pKeep, pKeep->m_Position.x, pKeep->m_Position.y, 1);
        bool docks = false, moved = false;
        for (int i = 0; i < 10 && !docks && !moved; ++i) {
            Play(++turn, {100});
            for (uint32_t k = 0; k < pSoldier->GetOrderCount(); ++k)
                if (const UnitOrder* p = pSoldier->GetOrderByIndex(k)) {
                    docks = docks || p->m_Type == UnitOrders_EnterToDock;
                    moved = moved || p->m_Type == UnitOrders_Move;
                }
        }
        EXPECT_EQ(docks, c.m_Docks) << c.m_pName;
        EXPECT_TRUE(docks || moved) << c.m_pName << ": the command reached no order";
    }
    pRow->m_EnteringUnitType = keptEntering;
    pRow->m_LimitRaise = keptRaise;
}

} // namespace skirmish_test
