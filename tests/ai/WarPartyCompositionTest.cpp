// War-party composition: party sizes as the computer player launches more, the share of each
// recruit category, the fallbacks of categories without candidates, draws that add nobody, the
// mounted wish, and the cost estimates and availability walks over hand-built training chains
// and tech trees (a cyclic one included).
#include "WarPartyTestWorld.h"

#include "ai/AIWarParty.h"
#include "buildings/BuildingManager.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace warparty_test {

// Player 1 is of clan 0, whose kinds are ids 0..33. Types 10 (close combat, class 2), 11
// (ranged, class 3), 12 (class 5) and 13 (class 0, rides horse type 79) are trained at building
// 7; type 13 is trained from type 10 at building 8, which needs building 7. Buildings 20 and 21
// need each other. Type 14 is a clan-2 soldier (kind 65), the only kind of clan 2.
class WarPartyComposition : public WarPartyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyWorld::AddRows(rows);
        const int32_t classes[5] = {2, 3, 5, 0, 2};
        for (int32_t i = 0; i < 5; ++i) {
            Data_Units r = manager_test_world::UnitRow(10 + i, 1, i == 4 ? 2 : 0, 100);
            r.m_AICategory = classes[i];
            r.m_RideableHorseType = i == 3 ? 79 : -1;
            r.m_RangedWeapon = r.m_CloseCombatWeapon = -1;
            r.m_RiceCost = 10 * (i + 1);
            r.m_WaterCost = 5;
            r.m_ProducerBuilding[0] = i == 3 ? 8 : 7;
            r.m_ProducerBuilding[1] = r.m_ProducerBuilding[2] = -1;
            rows.m_Units.push_back(r);
        }
        auto building = [&](int32_t id, int32_t rice, int32_t water, float time) {
            Data_Buildings b{};
            b.m_Id = id;
            b.m_RiceCost = rice;
            b.m_WaterCost = water;
            b.m_BuildTime = time;
            for (Data_Buildings::TrainingPair& p : b.m_Training) p = {-1, -1, 0, 0};
            rows.m_Buildings.push_back(b);
            return &rows.m_Buildings.back();
        };
        Data_Buildings* b7 = building(7, 100, 50, 20.0f);
        for (int32_t i = 0; i < 3; ++i) b7->m_Training[i] = {-1, 10 + i, 0, 15};
        b7->m_Training[3] = {-1, 14, 0, 15};
        building(8, 200, 100, 40.0f)->m_Training[0] = {10, 13, 0, 30};
        building(20, 1, 2, 3.0f);
        building(21, 4, 5, 6.0f);
    }

    void AddTables(DatWriter& writer) override {
        WarPartyWorld::AddTables(writer);
        const int32_t kinds[5][2] = {{0, 10}, {1, 11}, {2, 12}, {3, 13}, {65, 14}};
        const int32_t mission2[5] = {8, 4, 6, 5, 7};
        std::vector<Data_UnitAndRiziruGear> rows;
        std::vector<Data_UnitToUnitAndRiziruGear> plain;
        std::vector<Data_UnitToWarPartyEffectiveness> effect;
        for (int i = 0; i < 5; ++i) {
            rows.push_back(Data_UnitAndRiziruGear{kinds[i][0], kinds[i][1], -1, 0});
            plain.push_back(Data_UnitToUnitAndRiziruGear{kinds[i][1], kinds[i][0], -1, -1, -1});
            Data_UnitToWarPartyEffectiveness e{};
            e.m_Id = kinds[i][0];
            for (int32_t& v : e.m_Weight) v = mission2[i]; // alike for every mission
            effect.push_back(e);
        }
        std::vector<Data_AIWarPartyMakeUps> makeUps;
        for (int32_t m = 0; m < 12; ++m) {
            Data_AIWarPartyMakeUps r{};
            r.m_Id = m;
            r.m_Weight[0] = 0.5f;  // category 2
            r.m_Weight[1] = 0.25f; // category 3
            r.m_Weight[2] = 0.2f;  // category 0 (mounted), x 1.25 at horse usage 50: 0.25
            r.m_MinSize = 4;
            r.m_MaxSize = 10;
            makeUps.push_back(r);
        }
        std::vector<Data_BuildingTechTree> tree;
        tree.push_back(Data_BuildingTechTree{8, {7, -1, -1, -1}});
        tree.push_back(Data_BuildingTechTree{20, {21, -1, -1, -1}});
        tree.push_back(Data_BuildingTechTree{21, {20, -1, -1, -1}});
        writer.SetTableRows(kDat_UnitAndRiziruGear, rows);
        writer.SetTableRows(kDat_UnitToUnitAndRiziruGear, plain);
        writer.SetTableRows(kDat_UnitToWarPartyEffectiveness, effect);
        writer.SetTableRows(kDat_AIWarPartyMakeUps, makeUps);
        writer.SetTableRows(kDat_BuildingTechTree, tree);
    }

    void SetUp() override {
        WarPartyWorld::SetUp();
        ASSERT_EQ(gBuildingManager.Init(), 1);
    }
    void TearDown() override {
        gBuildingManager.Shutdown();
        WarPartyWorld::TearDown();
    }

    // The wish list of a party: (kind, role, horse wish) of each slot holding a kind.
    static std::vector<std::vector<int32_t>> Wishes(const AIWarParty& p) {
        std::vector<std::vector<int32_t>> out;
        for (int i = 0; i < kWarPartySlots; ++i)
            if (p.GetSlot(i).m_UnitKind != -1)
                out.push_back({p.GetSlot(i).m_UnitKind, p.GetSlot(i).m_Role, p.GetSlot(i).m_WantsHorse});
        return out;
    }
};

// The first party asks for the row's minimum; after four launches up to min + (max - min) - 1;
// all out, 12..17 whatever the row says. The counts split by the weights and add up to the
// total: 4 recruits of weights (0.5, 0.25, 0.25) are 2, 1 and 1.
TEST_F(WarPartyComposition, SizesGrowWithLaunchesAndSplitByWeight) {
    struct Case {
        uint32_t launches;
        int allOut;
        int32_t least, most;
        uint32_t drawsPerSplit;
    };
    const Case cases[] = {{0, 0, 4, 4, 1}, {4, 0, 4, 9, 1}, {9, 0, 4, 9, 1}, {0, 1, 12, 17, 3}};
    for (const Case& c : cases) {
        while (m_pAI->GetPartiesLaunched() < c.launches) m_pAI->NoteLaunch();
        m_pAI->SetAllOut(c.allOut);
        int32_t lowest = 100, highest = 0;
        for (int i = 0; i < 200; ++i) {
            int32_t total = 0, counts[8];
            const uint32_t draws = gAIRand.GetDrawCount();
            m_pAI->SplitPartySize(2, total, counts);
            ASSERT_EQ(gAIRand.GetDrawCount() - draws, c.drawsPerSplit);
            int32_t sum = 0;
            for (int32_t n : counts) sum += n;
            ASSERT_EQ(sum, total);
            lowest = std::min(lowest, total);
            highest = std::max(highest, total);
            if (total == 4) {
                EXPECT_EQ(counts[2], 2);
                EXPECT_EQ(counts[3], 1);
                EXPECT_EQ(counts[0], 1);
            }
        }
        EXPECT_EQ(lowest, c.least) << c.launches << " launches, all out " << c.allOut;
        EXPECT_EQ(highest, c.most) << c.launches << " launches, all out " << c.allOut;
    }
    int32_t total = 7, counts[8];
    const uint32_t draws = gAIRand.GetDrawCount();
    m_pAI->SplitPartySize(-1, total, counts);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(gAIRand.GetDrawCount(), draws) << "no second mission draws nothing";
}

// A composed party of the first launch: four wishes for its mission, the mounted one wishing for
// a horse, the close-combat kind (highest score) for category 2, the mission block taken whole.
TEST_F(WarPartyComposition, TheFirstPartyWishesForFourRecruitsOfItsMission) {
    m_pAI->SetTargetSector(1);
    ASSERT_EQ(m_pAI->ChooseMission(), 0);
    AIWarParty* p = m_pAI->GetWarParty(0);
    const int32_t m = p->GetMission();
    std::vector<std::vector<int32_t>> wishes = Wishes(*p);
    ASSERT_EQ(wishes.size(), 4u);
    int mounted = 0;
    for (const std::vector<int32_t>& w : wishes) {
        EXPECT_EQ(w[1], m);
        if (w[0] == 3) {
            EXPECT_EQ(w[2], 1) << "a mounted recruit wishes for a horse";
            ++mounted;
        }
        EXPECT_TRUE(w[0] == 0 || w[0] == 1 || w[0] == 3) << w[0];
    }
    EXPECT_EQ(mounted, 1);
    EXPECT_EQ(p->GetTargetSector(), 1u);
}

// Categories without a candidate fall back (1 -> 5, 5 -> 2, and 2 adds nobody); kinds that
// cannot be had score 0, and draws over nothing but zeros add no recruit (but still draw).
TEST_F(WarPartyComposition, FallbacksAndZeroScores) {
    struct Case {
        int32_t clan;
        int category;
        int32_t disallowed; // a unit type not allowed, -1 none
        std::vector<int32_t> kinds;
    };
    const Case cases[] = {
        {0, 1, -1, {2, 2}},   // no healer: category 5's kind
        {2, 5, -1, {65, 65}}, // clan 2 has no class 5: category 2's kind
        {2, 3, -1, {65, 65}}, // 3 -> 5 -> 2
        {0, 7, -1, {2, 2}},   // no gear flag: category 5
        {0, 5, 12, {}},       // the only candidate not allowed
        {3, 2, -1, {}},       // clan 3 has no kind at all
    };
    for (const Case& c : cases) {
        AIWarParty* p = m_pAI->GetWarParty(0);
        p->SetUp(1, m_pAI.get(), 0);
        m_pAI->SetUnitTypeAllowed(12, c.disallowed == 12 ? 0 : 1);
        const uint32_t draws = gAIRand.GetDrawCount();
        m_pAI->AddRecruitsOfCategory(*p, 2, c.clan, c.category, 2);
        std::vector<int32_t> kinds;
        for (const std::vector<int32_t>& w : Wishes(*p)) kinds.push_back(w[0]);
        EXPECT_EQ(kinds, c.kinds) << "clan " << c.clan << " category " << c.category;
        EXPECT_EQ(gAIRand.GetDrawCount() - draws, c.clan == 3 ? 0u : 2u);
    }
}

// Cost estimates: a kind trained from nothing costs its training and the missing building; a
// kind trained from another adds that one's estimate (no idle unit of it); a tech-tree cycle is
// counted once round and is not allowed. Availability follows the training inputs.
TEST_F(WarPartyComposition, EstimatesAndAvailabilityWalkChainsAndEndOnCycles) {
    struct Case {
        int32_t kind;
        int32_t rice, water, time;
    };
    const Case cases[] = {
        {0, 10 + 100, 5 + 50, 15 + 20},                          // type 10 at building 7
        {3, 40 + 200 + 100 + 110, 5 + 100 + 50 + 55, 30 + 40 + 20 + 35}, // type 13 from type 10
        {-1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t cost[3];
        m_pAI->EstimateCost(c.kind, cost);
        EXPECT_EQ(cost[0], c.rice) << "kind " << c.kind;
        EXPECT_EQ(cost[1], c.water) << "kind " << c.kind;
        EXPECT_EQ(cost[2], c.time) << "kind " << c.kind;
    }
    int32_t cost[3];
    m_pAI->EstimateBuildingCost(20, cost);
    EXPECT_EQ(cost[0], 1 + 4);
    EXPECT_EQ(cost[1], 2 + 5);
    EXPECT_EQ(cost[2], 3 + 6);
    EXPECT_EQ(m_pAI->IsBuildingAllowed(20), 0);
    EXPECT_EQ(m_pAI->IsBuildingAllowed(8), 1);
    EXPECT_EQ(m_pAI->CanTrainType(13), 1);
    EXPECT_EQ(m_pAI->IsUnitTypeAvailable(13), 1);
    m_pAI->SetUnitTypeAllowed(10, 0);
    EXPECT_EQ(m_pAI->IsUnitTypeAvailable(13), 0) << "its input is not allowed";
    EXPECT_EQ(m_pAI->IsUnitTypeAvailable(5), 1) << "peasants always";
}

} // namespace warparty_test
