// What the planner asks for in place of a unit or gear it cannot have, and the building a kind of
// gear is fitted at: types swapped for others, gear dropped, a crypt planned for clan 2's lent
// gear, the gear's building planned when it is missing.
#include "EconomyTestWorld.h"
#include "units/Unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace economy_substitution_test {

// Gear 1 is of kind 0 (fitted at building 4), gear 2 of kind 2 (lent by the crypt's bound unit
// 31), gear 3 of kind 5, gear 4 of kind 17 (no building fits it).
class EconomySubstitution : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        for (int32_t id : {8, 27, 29, 30, 36, 90, 104})
            rows.m_Units.push_back(unit_test_world::UnitRow(id, 1, id == 30 ? 2 : 0, 100));
        // Only these two building types get a row here: 4, where gear of kind 0 is fitted, and 43,
        // the crypt looked for in the planned queue.
        for (int32_t id : {4, 43}) {
            Data_Buildings b{};
            b.m_Id = id;
            b.m_Model = 1;
            b.m_MaxHitPoints = 100;
            // The first two values are the unit going in and the unit coming out. With -1 in both,
            // no slot trains anything, whereas a zero-filled slot would name unit type 0.
            for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
            rows.m_Buildings.push_back(b);
        }
    }
    void AddTables(DatWriter& writer) override {
        std::vector<Data_RiziruGear> gear;
        // Each pair is a gear id and its kind, so {3, 5} makes gear 3 one of kind 5.
        const int32_t kinds[][2] = {{1, 0}, {2, 2}, {3, 5}, {4, 17}, {38, 6}};
        for (const auto& k : kinds) {
            Data_RiziruGear g{};
            g.m_Id = k[0];
            g.m_GearKind = k[1];
            gear.push_back(g);
        }
        writer.SetTableRows(kDat_RiziruGear, gear);
    }
    // Player `player`'s planner (player 2 is of clan 2); started for it when needed.
    EconomyManager* PlannerOf(int32_t player) {
        // Player 1's planner already runs from SetUp, so this branch serves player 2. The player
        // is marked as a computer player before Start, the same order as in SetUp.
        if (!gAIManager.GetAI(player)) {
            gPlayerManager.GetPlayer(player)->SetComputer(1);
            gAIManager.Start();
        }
        return gAIManager.GetAI(player)->GetEconomy();
    }
    // Takes the planner as an argument because Buildings() of the base class reads only player
    // 1's.
    static std::vector<int32_t> PlannedBuildings(const EconomyManager& e) {
        int32_t nodes[kEconomyRequestNodes];
        const int n = e.GetQueue(0, nodes, kEconomyRequestNodes);
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(e.GetNode(nodes[i]).m_BuildingType);
        return out;
    }
};

TEST_F(EconomySubstitution, TypesAndGearAreSwappedBeforeAUnitIsAskedFor) {
    // u and g are the unit type and gear asked for, wantU and wantG what AdjustRequest leaves in
    // them; a gear of -1 means none.
    struct Case {
        const char* name;
        int32_t player, u, g;
        int ownCaptain, ownHero;
        int32_t wantU, wantG;
        bool cryptPlanned;
    };
    // In every row where the unit type changes, the gear is lost too: 27 with gear 1 ends as 29
    // with -1. Rows that keep the type lose the gear only for gear 38 or for clan 2's missing
    // crypt.
    const Case cases[] = {
        {"nothing for -1", 1, -1, 1, 0, 0, -1, 1, false},
        {"27 becomes 29", 1, 27, 1, 0, 0, 29, -1, false},
        {"27 becomes 30 beside a 104", 1, 27, 1, 1, 0, 30, -1, false},
        {"36 becomes 30", 1, 36, 1, 0, 0, 30, -1, false},
        {"104 stays while none is had", 1, 104, 1, 0, 0, 104, 1, false},
        {"a second 104 becomes 30", 1, 104, 1, 1, 0, 30, -1, false},
        {"gear 38 is dropped", 1, 29, 38, 0, 0, 29, -1, false},
        {"a hero not yet had stays", 1, 90, 1, 0, 0, 90, 1, false},
        {"a hero had becomes the basic unit", 1, 90, 1, 0, 1, 8, -1, false},
        {"clan 0 keeps lent gear", 1, 29, 2, 0, 0, 29, 2, false},
        {"clan 2 without a crypt plans one", 2, 29, 2, 0, 0, 29, -1, true},
        {"clan 2, kind 5, without a crypt", 2, 29, 3, 0, 0, 29, -1, true},
        {"clan 2, gear a building fits", 2, 29, 1, 0, 0, 29, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EconomyManager* pPlanner = PlannerOf(c.player);
        // A planner serves several rows, so a crypt queued by one would still be found in the
        // next; the last row expects none right after two that plan it.
        pPlanner->ClearRequests();
        std::vector<Unit*> made;
        if (c.ownCaptain) made.push_back(Create(104, c.player));
        if (c.ownHero) made.push_back(Create(90, c.player));
        // AdjustRequest rewrites both arguments in place, so it works on copies of the constant
        // row.
        int32_t u = c.u, g = c.g;
        pPlanner->AdjustRequest(u, g);
        EXPECT_EQ(u, c.wantU);
        EXPECT_EQ(g, c.wantG);
        const std::vector<int32_t> planned = PlannedBuildings(*pPlanner);
        // Only the presence of 43 is compared; other planned buildings do not matter here.
        EXPECT_EQ(std::find(planned.begin(), planned.end(), 43) != planned.end(), c.cryptPlanned);
        // Units must go before the next row, since owning a 104 or a 90 changes the answer: the
        // row where 104 stays needs a player without one.
        for (Unit* p : made) gUnitManager.FreeUnit(p);
    }
}

TEST_F(EconomySubstitution, TheGearsBuildingIsPlannedWhenMissing) {
    struct Case {
        const char* name;
        int32_t gear;
        int request, own;
        int result;
        int32_t flag, building;
        bool planned;
    };
    // The flag and building are reported even when the result is 0, as for kind 0 without its
    // building. Kinds 2 and 17 both give -1 for the two, and only the result, 1 against 0, tells
    // them apart.
    const Case cases[] = {
        {"kind 0, not asked", 1, 0, 0, 0, 1, 4, false},
        {"kind 0, asked, missing", 1, 1, 0, 0, 1, 4, true},
        {"kind 0, asked, owned", 1, 1, 1, 1, 1, 4, false},
        {"kind 2 needs no building", 2, 1, 0, 1, -1, -1, false},
        {"kind 5 needs no building", 3, 1, 0, 1, -1, -1, false},
        {"kind 17 is never fitted", 4, 1, 0, 0, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pEconomy->ClearRequests();
        Building* pShop = c.own ? Own(4) : nullptr;
        // No row expects 7, so an output that the call leaves unwritten fails the checks below.
        int32_t flag = 7, building = 7;
        EXPECT_EQ(m_pEconomy->GetGearBuilding(c.gear, flag, building, c.request), c.result);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(building, c.building);
        // A planned row needs the queue to hold exactly one entry, building 4.
        EXPECT_EQ(Buildings() == std::vector<int32_t>{4}, c.planned);
        // Removed so that no later row starts with the building owned.
        if (pShop) gBuildingManager.DestroyBuilding(pShop);
    }
}

} // namespace economy_substitution_test
