/*
 * Exercises PlayerSelections: each player's list of selected units, its one selected building, and
 * the numbered groups that both can belong to. The fixture plugs a fake building seam into a fresh
 * PlayerSelections for each test, so building questions get fixed answers while the units come
 * from the unit world. A test issues add, assign and select calls, then reads back the list, the
 * unit's m_InPlayerSelection flag, its group and what the fake recorded. List and flag are checked
 * separately because a unit can sit in several lists but has one flag.
 */
#include "units/PlayerSelections.h"

#include "UnitTestWorld.h"

namespace player_selection_test {

using namespace unit_test_world;

// Buildings 0x101 (player 1, group 4) and 0x202 (player 2) alive; records the observer alliances.
class FakeBuildings : public SelectionSeam {
public:
    int IsBuildingLive(uint32_t b) override { return b == 0x101 || b == 0x202; }
    int GetBuildingOwner(uint32_t b) override { return b == 0x101 ? 1 : b == 0x202 ? 2 : -1; }
    void ClearBuildingGroup(int player, int group) override {
        if (player == 1 && m_Group101 == group) m_Group101 = -1;
    }
    // Player 2's building is recorded as well, so a test can prove that player 1's commands never
    // reach it.
    void SetBuildingGroup(uint32_t b, int group) override {
        if (b == 0x101) m_Group101 = group;
        if (b == 0x202) m_Group202 = group;
    }
    // Without the -1 check a query for group -1 would match building 0x101 while it has no group,
    // since m_Group101 starts at -1. 0xFFFF is the answer for no building.
    uint32_t FindBuildingOfGroup(int player, int group) override {
        return player == 1 && group != -1 && m_Group101 == group ? 0x101 : 0xFFFF;
    }
    int IsObserver(int player) override { return player == 8; }
    void SetObserverAllies(int player, uint32_t allies) override {
        m_Allies.push_back({player, allies});
    }
    int m_Group101 = -1, m_Group202 = -1;
    // Kept in call order with repeats, so a test can compare the whole sequence of refreshes and
    // notice an extra one.
    std::vector<std::pair<int, uint32_t>> m_Allies;
};

class PlayerSelectionWorld : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        m_Selections.SetSeam(&m_Buildings);
    }
    // Returns the list in the order the selection hands it out. The cursor belongs to the caller
    // and must go unchanged from one call to the next.
    std::vector<Unit*> Listed(int player) {
        std::vector<Unit*> units;
        K_List<Unit*>::Node* pCursor = nullptr;
        for (Unit* p = m_Selections.GetFirstSelectedUnit(player, pCursor); p;
             p = m_Selections.GetNextSelectedUnit(player, pCursor))
            units.push_back(p);
        return units;
    }
    // Declared before m_Selections, which holds its address: members are destroyed in reverse
    // order, so the seam outlives its user.
    FakeBuildings m_Buildings;
    PlayerSelections m_Selections;
};

TEST_F(PlayerSelectionWorld, AddingSkipsTowerUnitsRepeatsAndThe91stUnit) {
    std::vector<Unit*> units;
    // With unit 1 garrisoned, 91 of the 92 qualify. The 90 places go to unit 0 and units 2 to 90,
    // and unit 91 finds the list full.
    for (int i = 0; i < 92; ++i) units.push_back(Create(1, 1));
    units[1]->m_Garrisoned = 1;
    for (Unit* p : units) m_Selections.AddToPlayerSelection(1, p);
    m_Selections.AddToPlayerSelection(1, units[0]);
    const std::vector<Unit*> listed = Listed(1);
    ASSERT_EQ(listed.size(), 90u);
    EXPECT_EQ(listed[0], units[0]);
    EXPECT_EQ(listed[1], units[2]); // the tower unit was passed over
    EXPECT_EQ(listed[89], units[90]);
    EXPECT_EQ(units[1]->m_InPlayerSelection, 0);
    EXPECT_EQ(units[91]->m_InPlayerSelection, 0);
    EXPECT_EQ(units[90]->m_InPlayerSelection, 1);
    // Another player may hold the same unit, and removing clears the flag.
    m_Selections.AddToPlayerSelection(3, units[0]);
    EXPECT_TRUE(m_Selections.IsInPlayerSelection(units[0], 3));
    m_Selections.RemoveFromPlayerSelection(1, units[0]);
    EXPECT_FALSE(m_Selections.IsInPlayerSelection(units[0], 1));
    // The flag is 0 although player 3 was given the same unit, so a cleared flag does not prove
    // that no list holds it.
    EXPECT_EQ(units[0]->m_InPlayerSelection, 0);
    m_Selections.ClearPlayerSelection(1);
    EXPECT_EQ(m_Selections.GetPlayerSelectionCount(1), 0u);
    EXPECT_EQ(units[5]->m_InPlayerSelection, 0);
    // Players outside 0..9 change nothing.
    m_Selections.AddToPlayerSelection(10, units[3]);
    m_Selections.AddToPlayerSelection(-1, units[3]);
    EXPECT_EQ(units[3]->m_InPlayerSelection, 0);
}

TEST_F(PlayerSelectionWorld, ADyingUnitLeavesOnlyTheHighestNumberedListThatHoldsIt) {
    Unit* pUnit = Create(1, 2);
    m_Selections.AddToPlayerSelection(2, pUnit);
    m_Selections.AddToPlayerSelection(5, pUnit);
    m_Selections.DropFromPlayerSelections(pUnit);
    EXPECT_TRUE(m_Selections.IsInPlayerSelection(pUnit, 2));
    EXPECT_FALSE(m_Selections.IsInPlayerSelection(pUnit, 5));
    // One list still holds the unit, so the flag must survive the drop from player 5's list.
    EXPECT_EQ(pUnit->m_InPlayerSelection, 1);
    m_Selections.RemoveFromAllPlayerSelections(pUnit);
    EXPECT_FALSE(m_Selections.IsInPlayerSelection(pUnit, 2));
}

TEST_F(PlayerSelectionWorld, SelectingAGroupOf120TakesTheFirst90InUnitListOrder) {
    std::vector<Unit*> units;
    for (int i = 0; i < 120; ++i) units.push_back(Create(1, 1));
    Unit* pOther = Create(1, 1); // in no group
    // A selection holds at most 90 units, so the group of 120 is built in two rounds of 60. This
    // relies on ApplyAddToGroup keeping the members of the first round.
    for (int start = 0; start < 120; start += 60) {
        m_Selections.ClearPlayerSelection(1);
        for (int i = start; i < start + 60; ++i) m_Selections.AddToPlayerSelection(1, units[i]);
        m_Selections.ApplyAddToGroup(1, 3);
    }
    units[7]->m_Garrisoned = 1;
    m_Selections.AddToPlayerSelection(1, pOther);
    m_Selections.ApplySelectGroup(1, 3);
    const std::vector<Unit*> listed = Listed(1);
    ASSERT_EQ(listed.size(), 90u);
    // Garrisoned unit 7 is passed over, so the 90 places reach one unit further: 0 to 6 and 8 to
    // 90.
    std::vector<Unit*> expected(units.begin(), units.begin() + 91);
    expected.erase(expected.begin() + 7);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(pOther->m_InPlayerSelection, 0);
    EXPECT_EQ(m_Selections.GetUnitGroup(pOther), -1);
}

TEST_F(PlayerSelectionWorld, AssigningMovesTheGroupAndABuildingTakesItFromTheUnits) {
    Unit* pA = Create(1, 1);
    Unit* pB = Create(1, 1);
    m_Selections.AddToPlayerSelection(1, pA);
    m_Selections.ApplyAssignGroup(1, 4);
    m_Selections.ClearPlayerSelection(1);
    m_Selections.AddToPlayerSelection(1, pB);
    m_Selections.ApplyAssignGroup(1, 4);
    // pA was not selected during the second assignment, so the group must be taken from its former
    // members and not just from the selected units.
    EXPECT_EQ(m_Selections.GetUnitGroup(pA), -1);
    EXPECT_EQ(m_Selections.GetUnitGroup(pB), 4);
    // With a building selected the building takes the group; the units lose it.
    m_Selections.SetPlayerSelectedBuilding(1, 0x101);
    m_Selections.ApplyAssignGroup(1, 4);
    EXPECT_EQ(m_Selections.GetUnitGroup(pB), -1);
    EXPECT_EQ(m_Buildings.m_Group101, 4);
    // Selecting the group selects only the building and empties the list.
    m_Selections.AddToPlayerSelection(1, pA);
    m_Selections.ApplySelectGroup(1, 4);
    EXPECT_EQ(m_Selections.GetPlayerSelectedBuilding(1), 0x101u);
    EXPECT_EQ(m_Selections.GetPlayerSelectionCount(1), 0u);
    // A destroyed building is forgotten.
    m_Selections.ForgetBuilding(0x101);
    EXPECT_EQ(m_Selections.GetPlayerSelectedBuilding(1), 0xFFFFu);
    // Another player's selected building takes no group from player 1, by assigning or adding,
    // and player 1's units keep theirs.
    m_Selections.AddToPlayerSelection(1, pB);
    m_Selections.ApplyAssignGroup(1, 6);
    m_Selections.SetPlayerSelectedBuilding(1, 0x202);
    m_Selections.ApplyAssignGroup(1, 7);
    m_Selections.ApplyAddToGroup(1, 7);
    EXPECT_EQ(m_Buildings.m_Group202, -1);
    EXPECT_EQ(m_Selections.GetUnitGroup(pB), 6);
}

TEST_F(PlayerSelectionWorld, AGroupGivenToAUnitIsNotInheritedByTheNextUnitOfItsSlot) {
    Unit* pUnit = Create(1, 1);
    const uint32_t handle = pUnit->GetHandle();
    m_Selections.AddToPlayerSelection(1, pUnit);
    m_Selections.ApplyAssignGroup(1, 2);
    m_Selections.RemoveFromAllPlayerSelections(pUnit);
    gUnitManager.FreeUnit(pUnit);
    Unit* pNext = nullptr;
    // Creates units until one lands in the freed slot. Create may return null, hence the check on
    // p, and the bound ends the loop if the slot never comes round.
    for (int i = 0; i < 2000 && !pNext; ++i) {
        Unit* p = Create(1, 1);
        if (p && GetHandleSlot(p->GetHandle()) == GetHandleSlot(handle)) pNext = p;
    }
    ASSERT_NE(pNext, nullptr);
    // Same slot but another handle: a group remembered by slot alone would pass to the new unit.
    EXPECT_NE(pNext->GetHandle(), handle);
    EXPECT_EQ(m_Selections.GetUnitGroup(pNext), -1);
}

TEST_F(PlayerSelectionWorld, AnObserverIsAlliedWithWhatItHasSelected) {
    Unit* pUnit = Create(1, 2);
    m_Selections.ClearPlayerSelection(8);
    m_Selections.AddToPlayerSelection(8, pUnit);
    m_Selections.SetPlayerSelectedBuilding(8, 0x101);
    m_Selections.AddToPlayerSelection(1, pUnit); // not an observer: no refresh
    m_Selections.RemoveFromPlayerSelection(8, pUnit);
    m_Selections.ClearPlayerSelectedBuilding(8);
    // Each mask has one bit per allied player. Clearing gives 0xFF, the unit of player 2 gives 1
    // << 2 = 0x04, the building of player 1 adds 0x02 for 0x06, removing the unit leaves 0x02, and
    // with nothing selected it is 0xFF again.
    const std::vector<std::pair<int, uint32_t>> expected = {
        {8, 0xFF}, {8, 0x04}, {8, 0x06}, {8, 0x02}, {8, 0xFF}};
    EXPECT_EQ(m_Buildings.m_Allies, expected);
}

} // namespace player_selection_test
