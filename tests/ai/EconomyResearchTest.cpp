// The economy planner's research step and spending estimate on hand-built rows: techniques are
// weighed by the units they help and the kind's weight, one the player cannot pay for keeps 0.6
// of its score, the best is researched only with its points plus 2 in hand and a free building;
// building, training and spending rates follow the work under way.
#include "EconomyTestWorld.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace economy_research_test {

// Player 1 (clan 0) researches at 90; 91 it never owns. Unit 1 is the default soldier; 5 enters 92
// and leaves as a 10 (costing 30 rice and 12 water, 6 s).
class EconomyResearch : public economy_test_world::EconomyWorld {
protected:
    static Data_Techniques Technique(int32_t id, int32_t kind, int32_t clan, std::vector<int32_t> units,
                                     int32_t building, int32_t cost) {
        Data_Techniques t{};
        t.m_Id = id;
        t.m_PointCost = cost;
        t.m_Clan = clan;
        for (int32_t& u : t.m_UnitType) u = -1;
        for (size_t i = 0; i < units.size(); ++i) t.m_UnitType[i] = units[i];
        t.m_Open10 = building;
        t.m_Open12 = kind;
        t.m_Building = -1;
        t.m_Ability = -1;
        return t;
    }
    void AddRows(manager_test_world::ManagerRows& rows) override {
        for (int32_t id : {5, 10}) {
            Data_Units u = unit_test_world::UnitRow(id, 1, 0, 100);
            u.m_RiceCost = id == 10 ? 30 : 0;
            u.m_WaterCost = id == 10 ? 12 : 0;
            rows.m_Units.push_back(u);
        }
        for (int32_t id : {90, 91, 92}) {
            Data_Buildings b{};
            b.m_Id = id;
            b.m_Model = 1;
            b.m_MaxHitPoints = 100;
            b.m_RiceCost = 100;
            b.m_WaterCost = 50;
            b.m_BuildTime = 10.0f;
            for (auto& t : b.m_Training) t = {-1, -1, 0, 0};
            if (id == 92) b.m_Training[0] = {5, 10, 0, 6};
            rows.m_Buildings.push_back(b);
        }
    }
    void AddTables(DatWriter& writer) override {
        std::vector<Data_Techniques> rows = {
            Technique(0, 10, -1, {1}, 90, 5),       // 3 units × 6
            Technique(1, 0, 0, {}, 90, 1),          // the clan's population 3 × 4
            Technique(2, 17, -1, {1, 1, 1}, 90, 7), // 9 × 5
            Technique(3, 10, -1, {1, 1, 1, 1}, 91, 1), // 12 × 6, but no building 91
            Technique(4, 99, -1, {1}, 90, 1),       // any other kind: 3 × 1
        };
        writer.SetTableRows(kDat_Techniques, rows);
    }
    void SetUp() override {
        EconomyWorld::SetUp();
        LoadPlayerRules(gDatLoader, gPlayerManager);
        for (int i = 0; i < 3; ++i) ASSERT_NE(Create(1, 1), nullptr);
    }
};

TEST_F(EconomyResearch, TheBestWeighedTechniqueIsResearchedOnceItsPointsAreInHand) {
    Player* pSelf = gPlayerManager.GetPlayer(1);
    Building* pHall = Own(90);
    struct Step {
        const char* name;
        uint32_t addYin;
        int ownSecond;
        int32_t started;
        uint32_t yinAfter;
    };
    const Step steps[] = {
        // 2 scores 45 × 0.6 = 27 over 0's 18 while its 7 points are out of reach: nothing else
        // is tried.
        {"best unaffordable", 6, 0, -1, 6},
        // 10 points: 2 is worth its full 45 and 10 > 7 + 2.
        {"points in hand", 4, 0, 2, 3},
        // 2 is under way; 0 (5 points) keeps 0.6 (10.8) and 1 leads with 12, but 3 is not above 1 + 2.
        {"cost plus two", 0, 0, -1, 3},
        {"building busy", 1, 0, -1, 4},
        {"second building", 0, 1, 1, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        pSelf->AddToYinPoints(s.addYin);
        Building* pSecond = s.ownSecond ? Own(90) : nullptr;
        EXPECT_EQ(m_pEconomy->Research(), s.started);
        EXPECT_EQ(pSelf->GetYin(), s.yinAfter);
        if (s.started == 2) {
            EXPECT_EQ(pHall->GetResearchItem(), 2);
        }
        if (pSecond) {
            EXPECT_EQ(pSecond->GetResearchItem(), s.started);
        }
    }
    EXPECT_FALSE(pSelf->IsTechniqueInProgress(3));
}

// Each clan's techniques lie in a block of ids of their own: a table of two rows, ids 0 and 25,
// still has 25 weighed (3 units x 5 against 0's population 3 x 4).
class EconomyResearchSparseIds : public EconomyResearch {
protected:
    void AddTables(DatWriter& writer) override {
        std::vector<Data_Techniques> rows = {Technique(0, 0, 0, {}, 90, 1), Technique(25, 17, -1, {1}, 90, 1)};
        writer.SetTableRows(kDat_Techniques, rows);
    }
};

TEST_F(EconomyResearchSparseIds, ATechniqueWhoseIdLiesBeyondTheRowCountIsWeighed) {
    Own(90);
    gPlayerManager.GetPlayer(1)->AddToYinPoints(10);
    EXPECT_EQ(m_pEconomy->Research(), 25);
}

TEST_F(EconomyResearch, WithoutItsBuildingOrAnyTechniqueNothingIsResearched) {
    Player* pSelf = gPlayerManager.GetPlayer(1);
    pSelf->AddToYinPoints(10);
    EXPECT_EQ(m_pEconomy->Research(), -1);
    Own(91, kBuildingUnderConstruction);
    Own(90, kBuildingUnderConstruction);
    EXPECT_EQ(m_pEconomy->Research(), -1);
    EXPECT_EQ(pSelf->GetYin(), 10u);
}

// Two builders on a site (100 rice, 50 water over 10 s) and a 10 in training at 92 (30 rice, 12
// water over 6 s).
TEST_F(EconomyResearch, SpendingRatesFollowBuildersAndTraining) {
    Building* pSite = Own(91, kBuildingUnderConstruction);
    auto build = [pSite](Unit* u) {
        UnitOrder order;
        std::memset(&order, 0, sizeof order);
        order.m_Type = UnitOrders_HelpBuild;
        order.m_Mode = 1;
        order.m_Params[0] = int32_t(pSite->GetHandle());
        ASSERT_EQ(u->SetOrder(&order), 1);
    };
    m_pEconomy->EstimateSpending();
    EXPECT_FLOAT_EQ(m_pEconomy->GetRiceSpendRate(), 0.0f);
    build(Create(5, 1));
    build(Create(5, 1));
    Building* pSchool = Own(92);
    pSchool->m_UnitTypeInside = 5;
    m_pEconomy->EstimateSpending();
    EXPECT_FLOAT_EQ(m_pEconomy->GetRiceSpendRate(), 100.0f / 10.0f * 2.0f + 30.0f / 6.0f);
    EXPECT_FLOAT_EQ(m_pEconomy->GetWaterSpendRate(), 50.0f / 10.0f * 2.0f + 12.0f / 6.0f);
    // With nothing started in the pass the next building request's cost is put by.
    m_pEconomy->RequestBuilding(90);
    m_pEconomy->PlanSpending();
    EXPECT_EQ(m_pEconomy->GetPlannedRice(), 100);
    EXPECT_EQ(m_pEconomy->GetPlannedWater(), 50);
}

} // namespace economy_research_test
