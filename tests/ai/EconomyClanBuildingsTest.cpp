// The clan-building step for clan 0 (well 14, hut 6, storage 12, watchtower 13): huts keep up
// with the other buildings (truncate(n / 3 + 2)), a tower for every two other buildings past
// three and never a fifth, and game type 3 asks for nothing but the first two huts.
#include "EconomyTestWorld.h"
#include "buildings/GameSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace economy_clan_buildings_test {

class EconomyClanBuildings : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        for (int32_t id : {6, 12, 13, 14, 15, 16, 17, 18}) {
            Data_Buildings b{};
            b.m_Id = id;
            b.m_AIPriority = 40;
            b.m_AIPriorityAdjust = 3;
            b.m_Model = 1;
            b.m_MaxHitPoints = 100;
            for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
            if (id == 15) { // owning a 15 allows eight towers
                b.m_LimitRaisedType = 13;
                b.m_LimitRaise = 8;
            }
            rows.m_Buildings.push_back(b);
        }
    }
    void TearDown() override {
        gGameSetup.m_GameType = m_SavedGameType;
        EconomyWorld::TearDown();
    }
    decltype(gGameSetup.m_GameType) m_SavedGameType = gGameSetup.m_GameType;
};

TEST_F(EconomyClanBuildings, HutsAndTowersKeepUpWithTheTown) {
    struct Case {
        const char* name;
        int gameType;
        std::vector<int32_t> owned;
        std::vector<int32_t> requested; // sorted
    };
    const Case cases[] = {
        {"nothing yet", 0, {}, {6, 14}},
        // 4 others and 2 huts: truncate(4 / 3 + 2) = 3, a third hut; 6 non-towers ≥ 3.
        {"third hut", 0, {14, 15, 16, 17, 6, 6}, {6, 13}},
        {"three huts", 0, {14, 15, 16, 17, 6, 6, 6}, {13}},
        // Four towers: never a fifth, however large the town.
        {"no fifth tower", 0, {14, 15, 16, 17, 18, 15, 16, 17, 18, 6, 6, 6, 6, 6, 6, 13, 13, 13, 13}, {}},
        {"three towers", 0, {14, 15, 16, 17, 18, 15, 16, 17, 18, 6, 6, 6, 6, 6, 6, 13, 13, 13}, {13}},
        {"game type 3: first huts", 3, {6}, {6}},
        {"game type 3: nothing more", 3, {15, 16, 17, 6, 6}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGameSetup.m_GameType = decltype(gGameSetup.m_GameType)(c.gameType);
        for (int32_t t : c.owned) Own(t);
        m_pEconomy->PlanClanBuildings();
        std::vector<int32_t> got = Buildings();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.requested);
        TearDown();
        SetUp();
    }
}

} // namespace economy_clan_buildings_test
