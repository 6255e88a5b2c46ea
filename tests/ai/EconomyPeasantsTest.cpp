// The peasant balance's own pieces: which peasant the planner takes for a job (the next idle one
// in turn, else a gatherer between trips) and how many gatherers it moves between rice and water
// by what the plan still lacks of each.
#include "EconomyTestWorld.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace economy_peasants_test {

class EconomyPeasants : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        rows.m_Units.push_back(unit_test_world::UnitRow(5, 1, 0, 100));
        rows.m_Units.push_back(unit_test_world::UnitRow(36, 1, 0, 100));
        for (Data_Clans& c : rows.m_Clans) {
            c.m_UnitTimerCap1 = 60; // a peasant carries 60 rice or 120 water
            c.m_UnitTimerCap2 = 120;
            c.m_RiceStorage = c.m_WaterStorage = c.m_RiceMaximum = c.m_WaterMaximum =
                1000; // stores of 1000
        }
    }
    void SetUp() override {
        EconomyWorld::SetUp();
        LoadPlayerRules(gDatLoader, gPlayerManager);
        Player* pSelf = gPlayerManager.GetPlayer(1);
        pSelf->RaiseRiceLimit(1000);
        pSelf->RaiseWaterLimit(1000);
        ASSERT_FALSE(pSelf->IsRiceStorageFull() || pSelf->IsWaterStorageFull());
    }
    // A peasant of player 1 with an order of `type` in `state` (none for -1), playing `animation`.
    Unit* Peasant(int32_t type, int32_t state, int32_t animation, int32_t unitType = 5) {
        Unit* p = Create(unitType, 1);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        if (type >= 0) {
            UnitOrder order;
            std::memset(&order, 0, sizeof order);
            order.m_Type = type;
            order.m_Mode = 1;
            order.m_Params[0] = order.m_Params[1] = 0xFFFF;
            order.m_Params[2] = state;
            EXPECT_TRUE(p->SetOrder(&order));
        }
        p->m_AnimationState = animation;
        return p;
    }
};

// One gatherer at a time in each state: whether a search between trips takes it, and whether a
// search in any state does. Animations: 10 standing idle, 20 walking, 58 harvesting, 61 and 65
// standing with a load of rice or water.
TEST_F(EconomyPeasants, AGathererIsTakenBetweenTripsOnly) {
    enum Tweak { kNone, kLoad, kStoreFull, kHeld, kEngaged, kSpecial };
    struct Case {
        const char* name;
        int rice;
        int32_t state, animation;
        Tweak tweak;
        int between, any;
    };
    const Case cases[] = {
        {"rice: first state, standing", 1, 0, 10, kNone, 1, 1},
        {"rice: first state, walking with nothing", 1, 0, 20, kNone, 1, 1},
        {"rice: first state, walking with a load", 1, 0, 20, kLoad, 0, 1},
        {"rice: harvesting", 1, 1, 58, kNone, 0, 1},
        {"rice: waits with its load at a full store", 1, 3, 61, kStoreFull, 1, 1},
        {"rice: stands with its load, room in the store", 1, 3, 61, kLoad, 0, 1},
        {"rice: walks its load to a full store", 1, 3, 20, kStoreFull, 0, 1},
        {"rice: forced order", 1, 0, 10, kHeld, 0, 0},
        {"rice: engaged", 1, 0, 10, kEngaged, 0, 0},
        {"rice: special worker", 1, 0, 10, kSpecial, 0, 0},
        {"water: searching, standing", 0, 5, 10, kNone, 1, 1},
        {"water: searching, walking with a load", 0, 5, 20, kLoad, 0, 1},
        {"water: drawing at a well", 0, 8, 71, kNone, 0, 1},
        {"water: waits with its load at a full store", 0, 10, 65, kStoreFull, 1, 1},
        {"water: stands with its load, room in the store", 0, 10, 65, kLoad, 0, 1},
        {"water: forced order", 0, 5, 10, kHeld, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit* p = Peasant(c.rice ? UnitOrders_HarvestRice : UnitOrders_PeasantAI_GatherWater, c.state,
                          c.animation, c.tweak == kSpecial ? 36 : 5);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->m_Job, c.rice ? 5 : 4);
        Player* pSelf = gPlayerManager.GetPlayer(1);
        if (c.tweak == kLoad || c.tweak == kStoreFull) {
            if (c.rice) p->SetRice(5000);
            else p->SetWater(5000);
        }
        if (c.tweak == kStoreFull) {
            pSelf->SetRice(c.rice ? 1000 : 0);
            pSelf->SetWater(c.rice ? 0 : 1000);
        }
        if (c.tweak == kHeld) p->GetCurrentOrder()->m_Held = 1;
        if (c.tweak == kEngaged) p->m_Engaged = 1;
        const int kind = c.rice ? 1 : 2, otherKind = c.rice ? 2 : 1;
        EXPECT_EQ(m_pEconomy->FindIdlePeasant(kind, 0), c.between ? p : nullptr);
        EXPECT_EQ(m_pEconomy->FindIdlePeasant(0, 0), c.between ? p : nullptr);
        EXPECT_EQ(m_pEconomy->FindIdlePeasant(kind, 1), c.any ? p : nullptr);
        EXPECT_EQ(m_pEconomy->FindIdlePeasant(otherKind, 1), nullptr);
        EXPECT_EQ(m_pEconomy->FindIdlePeasant(3, 1), nullptr);
        TearDown();
        SetUp();
    }
}

// Idle peasants come first, in turn round the idle list (from the position after the last one
// taken, wrapping), whatever the kind; a busy one is passed over, and with nobody idle the
// gatherers between trips follow, rice before water for kind 0.
TEST_F(EconomyPeasants, IdlePeasantsAreTakenInTurnBeforeGatherers) {
    Unit* pWater = Peasant(UnitOrders_PeasantAI_GatherWater, 5, 10);
    Unit* pRice = Peasant(UnitOrders_HarvestRice, 0, 10);
    Unit* a = Peasant(-1, 0, 10);
    Unit* b = Peasant(-1, 0, 10);
    Unit* c = Peasant(-1, 0, 10);
    ASSERT_TRUE(a && b && c && pRice && pWater);
    ASSERT_EQ(a->m_Job, 0);
    const Unit* expected[] = {b, c, a, b};
    for (const Unit* p : expected) EXPECT_EQ(m_pEconomy->FindIdlePeasant(3, 0), p);
    c->m_AnimationState = 20; // busy: not idle
    EXPECT_EQ(m_pEconomy->FindIdlePeasant(2, 0), a);
    EXPECT_EQ(m_pEconomy->FindIdlePeasant(1, 0), b);
    a->m_WarParty = 0; // in a war party: passed over, nothing more for kind 3
    b->m_AnimationState = 20;
    EXPECT_EQ(m_pEconomy->FindIdlePeasant(3, 0), nullptr);
    EXPECT_EQ(m_pEconomy->FindIdlePeasant(0, 0), pRice);
    EXPECT_EQ(m_pEconomy->FindIdlePeasant(2, 0), pWater);
}

// The gatherers moved, by hand: T = dR w + dW r; H = truncate(dW r (W + R) / T) carriers wanted;
// below H rice gatherers go to water while the water still lacks more trips than there are
// carriers, else carriers go to rice while the rice lacks more trips than there are gatherers.
TEST_F(EconomyPeasants, GatherersMoveBetweenRiceAndWaterByTheDeficits) {
    struct Case {
        const char* name;
        int32_t R, W, dR, dW;
        float r, w;
        int32_t riceLoad, waterLoad;
        int type3;
        int32_t shift;
    };
    const Case cases[] = {
        {"nothing lacking", 6, 2, 0, 0, 0.2f, 0.4f, 60, 120, 0, 0},
        // T = 600 x 0.4 = 240; H = 0: W >= H; 600 / 60 - 6 = 4 trips more than gatherers, W - H 2.
        {"rice lacking, carriers to rice", 6, 2, 600, 0, 0.2f, 0.4f, 60, 120, 0, -2},
        {"rice lacking, one carrier to give", 2, 1, 600, 0, 0.2f, 0.4f, 60, 120, 0, -1},
        {"rice lacking, game type 3 keeps the carriers", 6, 2, 600, 0, 0.2f, 0.4f, 60, 120, 1, 0},
        {"rice lacking, enough gatherers", 6, 2, 300, 0, 0.2f, 0.4f, 60, 120, 0, 0},
        // T = 1200 x 0.2 = 240; H = truncate(1200 x 0.2 x 8 / 240) = 8; 1200 / 120 - 2 = 8: 6 move.
        {"water lacking, gatherers to water", 6, 2, 0, 1200, 0.2f, 0.4f, 60, 120, 0, 6},
        {"water lacking, few trips", 6, 2, 0, 480, 0.2f, 0.4f, 60, 120, 0, 2},
        // T = 600 x 0.4 + 600 x 0.2 = 360; H = truncate(600 x 0.2 x 8 / 360) = 2 = W: carriers
        // to rice up to min(0, ...) = 0.
        {"both lacking, balanced", 6, 2, 600, 600, 0.2f, 0.4f, 60, 120, 0, 0},
        // H = truncate(1800 x 0.2 x 8 / (600 x 0.4 + 1800 x 0.2)) = truncate(4.8) = 4: 2 move
        // (1800 / 120 - 2 = 13 trips more).
        {"both lacking, water more", 6, 2, 600, 1800, 0.2f, 0.4f, 60, 120, 0, 2},
        // A load of 0 from the data counts as 1: 10 trips, capped by H - W = 6.
        {"water lacking, load 0", 6, 2, 0, 10, 0.2f, 0.4f, 60, 0, 0, 6},
        {"no gatherers at all", 0, 0, 600, 600, 0.3333f, 0.3333f, 60, 120, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIGathererShift(c.R, c.W, c.dR, c.dW, c.r, c.w, c.riceLoad, c.waterLoad, c.type3), c.shift);
    }
}

} // namespace economy_peasants_test
