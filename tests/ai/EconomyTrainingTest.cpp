// The economy planner's training side on a small hand-built tree: a wish for a unit type becomes
// training requests at owned buildings and building requests for what is missing (prerequisites
// first), cycles in the training data end, and the pass sends an idle unit into its building.
#include "EconomyTestWorld.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace economy_training_test {

using economy_test_world::Request;

// Units: 5 a peasant; 10 made at 90 from a peasant; 11 made at 92 from a 10; 12 and 13 made at 93
// from each other (at 95 also from a 10); 14 made at 94 from nothing. Building 90 needs 91. Only
// 11 costs rice (500).
class EconomyTraining : public economy_test_world::EconomyWorld {
protected:
    static Data_Buildings BuildingRow(int32_t id, std::vector<std::pair<int32_t, int32_t>> pairs) {
        Data_Buildings b{};
        b.m_Id = id;
        b.m_AIPriority = 40;
        b.m_AIPriorityAdjust = 3;
        b.m_Model = 1;
        b.m_MaxHitPoints = 100;
        for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
        for (size_t i = 0; i < pairs.size(); ++i) {
            b.m_Training[i].m_UnitIn = pairs[i].first;
            b.m_Training[i].m_UnitOut = pairs[i].second;
        }
        return b;
    }
    void AddRows(manager_test_world::ManagerRows& rows) override {
        const int32_t producer[][2] = {{5, -1}, {10, 90}, {11, 92}, {12, 93}, {13, 93}, {14, 94}};
        for (const auto& p : producer) {
            Data_Units u = unit_test_world::UnitRow(p[0], 1, 0, 100);
            u.m_ProducerBuilding[0] = p[1];
            u.m_ProducerBuilding[1] = u.m_ProducerBuilding[2] = -1;
            u.m_RiziruGear[0] = u.m_RiziruGear[1] = u.m_RiziruGear[2] = -1;
            u.m_RiceCost = p[0] == 11 ? 500 : 0;
            rows.m_Units.push_back(u);
        }
        rows.m_Buildings.push_back(BuildingRow(6, {}));
        rows.m_Buildings.push_back(BuildingRow(90, {{5, 10}}));
        rows.m_Buildings.push_back(BuildingRow(91, {}));
        rows.m_Buildings.push_back(BuildingRow(92, {{10, 11}}));
        rows.m_Buildings.push_back(BuildingRow(93, {{13, 12}, {12, 13}}));
        rows.m_Buildings.push_back(BuildingRow(94, {{-1, 14}}));
        rows.m_Buildings.push_back(BuildingRow(95, {{10, 12}}));
    }
    void AddTables(DatWriter& writer) override {
        std::vector<Data_BuildingTechTree> tree;
        for (int32_t id : {6, 90, 91, 92, 93, 94}) {
            Data_BuildingTechTree t{};
            t.m_Id = id;
            for (int32_t& p : t.m_Prerequisite) p = -1;
            if (id == 90) t.m_Prerequisite[0] = 91;
            tree.push_back(t);
        }
        writer.SetTableRows(kDat_BuildingTechTree, tree);
        std::vector<Data_UnitToUnitAndRiziruGear> kinds;
        for (int32_t id : {5, 10, 11, 12, 13, 14}) kinds.push_back({id, 200 + id, -1, -1, -1});
        writer.SetTableRows(kDat_UnitToUnitAndRiziruGear, kinds);
    }
};

TEST_F(EconomyTraining, TrainingQueueKeepsTheLowestValueAndOrderOfArrival) {
    EXPECT_EQ(m_pEconomy->RequestTraining(-1, 90, 1), 0);
    for (const Request& r : {Request{10, 92, 3}, Request{5, 90, 2}, Request{12, 93, 3}, Request{10, 92, 5},
                             Request{5, 90, 1}})
        m_pEconomy->RequestTraining(std::get<0>(r), std::get<1>(r), std::get<2>(r));
    // (10, 92) keeps 3 over 5; (5, 90) drops from 2 to 1; equal values by arrival.
    EXPECT_EQ(Training(), (std::vector<Request>{{5, 90, 1}, {10, 92, 3}, {12, 93, 3}}));
    EXPECT_EQ(m_pEconomy->GetTrainingInput(10, 90, -1), 5);
    EXPECT_EQ(m_pEconomy->GetTrainingInput(10, 90, 5), -1);
    EXPECT_EQ(m_pEconomy->GetTrainingInput(13, 93, -1), 12);
    EXPECT_EQ(m_pEconomy->GetTrainingInput(14, 94, -1), -1);
}

TEST_F(EconomyTraining, UnitRequestsBecomeTrainingAndMissingBuildings) {
    struct Case {
        const char* name;
        std::vector<int32_t> owned;
        int peasant;
        int32_t unitType;
        int result;
        std::vector<int32_t> buildings;
        std::vector<Request> training;
    };
    const Case cases[] = {
        // The school's prerequisite is queued, not the school; no training without it.
        {"missing prerequisite", {6}, 1, 10, 0, {91}, {}},
        {"prerequisite owned", {6, 91}, 1, 10, 0, {90}, {}},
        {"school and peasant", {6, 90}, 1, 10, 1, {}, {{5, 90, 0}}},
        {"school, no peasant", {6, 90}, 0, 10, 0, {}, {}},
        // 11 needs a 10: the 10 is planned one level down (value 1).
        {"input planned", {6, 90, 92}, 1, 11, 0, {}, {{5, 90, 1}}},
        {"cycle ends", {6, 93}, 1, 12, 0, {}, {}},
        {"from nothing", {6, 94}, 0, 14, 0, {}, {{14, 94, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t t : c.owned) Own(t);
        if (c.peasant) Create(5, 1);
        EXPECT_EQ(m_pEconomy->RequestUnitType(c.unitType, 0), c.result);
        EXPECT_EQ(Buildings(), c.buildings);
        EXPECT_EQ(Training(), c.training);
        // A type that failed is not tried again in the same update.
        if (!c.result) {
            m_pEconomy->ClearRequests();
            EXPECT_EQ(m_pEconomy->RequestUnitType(c.unitType, 0), 0);
            EXPECT_EQ(m_pEconomy->GetQueueCount(0) + m_pEconomy->GetQueueCount(1), 0);
        }
        TearDown();
        SetUp();
    }
}

// The war parties' entry point: the plain kind without gear, a gear the type cannot take is none.
TEST_F(EconomyTraining, AUnitRequestSetsTheBudgetAndPlansTheTraining) {
    Own(6);
    Own(90);
    Create(5, 1);
    EXPECT_EQ(m_pEconomy->RequestUnit(10, 7, 3, K_Vector3()), 0);
    EXPECT_EQ(m_pEconomy->GetQueueCount(1), 0);
    EXPECT_EQ(m_pEconomy->RequestUnit(10, -1, 3, K_Vector3()), 1);
    EXPECT_EQ(m_pEconomy->GetTrainBudget(), 3);
    EXPECT_EQ(Training(), (std::vector<Request>{{5, 90, 0}}));
    EXPECT_EQ(m_pEconomy->RequestUnit(155, -1, 1, K_Vector3()), 0);
}

TEST_F(EconomyTraining, ThePassSendsAnIdleUnitIntoItsBuildingWhenAffordable) {
    Own(6);
    Building* pHall = Own(90);
    Own(92);
    Building* pBarracks = Own(95);
    Unit* pSoldier = Create(10, 1);
    ASSERT_NE(pSoldier, nullptr);
    // 11 costs 500 rice: the soldier is not sent, the cost is planned and the node goes.
    m_pEconomy->RequestTraining(10, 92, 2);
    m_pEconomy->ProcessTrainingRequests();
    EXPECT_NE(pSoldier->GetCurrentOrderType(), UnitOrders_EnterToTrain);
    EXPECT_EQ(m_pEconomy->GetQueueCount(1), 0);
    // A peasant at the hall is left for the peasant step; the soldier goes into 95, which it
    // can pay for.
    Create(5, 1);
    m_pEconomy->RequestTraining(5, 90, 1);
    m_pEconomy->RequestTraining(10, 95, 2);
    m_pEconomy->ProcessTrainingRequests();
    EXPECT_EQ(Training(), (std::vector<Request>{{5, 90, 1}}));
    EXPECT_EQ(pSoldier->GetCurrentOrderType(), UnitOrders_EnterToTrain);
    EXPECT_EQ(uint32_t(pSoldier->GetCurrentOrder()->m_Params[0]), pBarracks->GetHandle());
    EXPECT_TRUE(pBarracks->IsEntranceReservedBy(pSoldier->GetHandle()));
    EXPECT_FALSE(pHall->IsEntranceReservedBy(pSoldier->GetHandle()));
    // The entrance holds one: a second send is refused.
    EXPECT_EQ(m_pEconomy->SendToTrain(Create(10, 1), pBarracks, 2), 0);
}

// Spare peasants go into the hall for a peasant-type request while the unit budget lasts; the
// peasant budget keeps home one more peasant for every quarter of store room left empty (with
// empty stores five, with full ones one).
TEST_F(EconomyTraining, SparePeasantsAreSentToBeTrainedWithinBothBudgets) {
    Own(6);
    Building* pHall = Own(90);
    struct Case {
        int peasants;
        int fullStores;
        int32_t unitBudget;
        int32_t peasantBudget;
        int sent;
    };
    const Case kCases[] = {
        {3, 0, 1, 0, 0}, // 3 - 5 kept
        {6, 0, 1, 1, 1},
        {6, 1, 1, 5, 1}, // one unit asked for: one sent
        {6, 1, 0, 5, 0}, // no unit asked for
    };
    Player* pPlayer = gPlayerManager.GetPlayer(1);
    PlayerClanRules& rules = gPlayerManager.m_ClanRules[pPlayer->GetClan()];
    const PlayerClanRules saved = rules;
    rules.m_Valid = 1;
    rules.m_RiceMaximum = rules.m_WaterMaximum = 1000;
    pPlayer->RaiseRiceLimit(200);
    pPlayer->RaiseWaterLimit(200);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.peasants * 10 + c.fullStores);
        std::vector<Unit*> peasants;
        for (int i = 0; i < c.peasants; ++i) peasants.push_back(Create(5, 1));
        pPlayer->SetRice(c.fullStores ? pPlayer->GetRiceLimit() : 0);
        pPlayer->SetWater(c.fullStores ? pPlayer->GetWaterLimit() : 0);
        m_pEconomy->ClearRequests();
        m_pEconomy->RequestUnit(10, -1, c.unitBudget, K_Vector3());
        EXPECT_EQ(m_pEconomy->GetPeasantTrainingBudget(), c.peasantBudget);
        int32_t spareWater = 0, spareRice = 0;
        m_pEconomy->TrainPeasants(spareWater, spareRice);
        int sent = 0;
        for (Unit* p : peasants) sent += p->GetCurrentOrderType() == UnitOrders_EnterToTrain;
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(m_pEconomy->GetTrainBudget(), c.unitBudget - c.sent);
        EXPECT_EQ(pHall->IsEntranceTaken() ? 1 : 0, c.sent);
        for (Unit* p : peasants) gUnitManager.FreeUnit(p);
        pHall->ReleaseEntrance();
    }
    rules = saved;
}

} // namespace economy_training_test
