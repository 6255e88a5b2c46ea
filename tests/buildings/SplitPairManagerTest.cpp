/*
 * Checks how a unit of type 116 splits into two of type 117 and how the survivor turns back into
 * 116 when its other half goes. The fixture puts its own game state and damage seam behind the
 * global manager, so a test can choose the expansion and running flags, and a unit's release
 * reaches OnUnitGone as well as direct calls do. Pairs live in the global gSplitPairManager and
 * must be emptied between tests.
 */
#include "buildings/SplitPairManager.h"

#include "ManagerTestWorld.h"

namespace split_pair_test {

using namespace manager_test_world;

class TestGame : public SplitPairServices {
public:
    int IsExpansionGame() override { return m_Expansion; }
    int IsGameRunning() override { return m_Running; }
    int m_Expansion = 1;
    int m_Running = 1;
};

// The unit's release tells the pairs, as the damage step's seam does in the game.
class TellingPairs : public DamageSeam {
public:
    void TellSpecialManagersOfDeath(Unit* pUnit) override { gSplitPairManager.OnUnitGone(pUnit); }
};

class SplitPairWorld : public ManagerWorld {
protected:
    void SetUp() override {
        ManagerWorld::SetUp();
        // The globals point at members of this fixture, and gtest builds a new fixture for each
        // test, so flags changed in one test are back at 1 in the next.
        gSplitPairServices = &m_Game;
        gUnitSeams.m_pDamage = &m_Damage;
    }
    void TearDown() override {
        // Pairs go before the base class tears down its world, so a unit released from there on
        // finds no pair, and none holds a unit pointer into the next test.
        gSplitPairManager.m_Pairs.RemoveAll();
        ResetSplitPairServices();
        ManagerWorld::TearDown();
    }
    // Only queues the die order; no update runs, so the unit is dying but still in the pool and
    // its type can be read.
    static void StartDying(Unit* pUnit) {
        UnitOrder die{};
        die.m_Type = UnitOrders_Die;
        ASSERT_EQ(pUnit->PushOrder(&die, 1), 1);
    }
    // The split unit and its twin, both of type 117.
    std::pair<Unit*, Unit*> SplitOne() {
        Unit* pUnit = Create(116, 3, 40.0f, 30.0f);
        pUnit->m_Health = 0x2A8000;
        pUnit->m_Stamina = 0x118000;
        gSplitPairManager.Split(pUnit);
        // The new pair is at the tail. It is copied, so the pointers returned stay usable after
        // the manager drops the pair. Split must have succeeded, or the list may have no tail to
        // read.
        const SplitPair pair = gSplitPairManager.m_Pairs.GetTailNode()->m_Data;
        return {pair.m_pUnit, pair.m_pTwin};
    }
    TestGame m_Game;
    TellingPairs m_Damage;
};

TEST_F(SplitPairWorld, ASplitMakesTwoHalvesThatWalkToThePlace) {
    EXPECT_EQ(gSplitPairManager.m_Version, 100);
    auto [pUnit, pTwin] = SplitOne();
    ASSERT_TRUE(pUnit && pTwin);
    EXPECT_NE(pUnit, pTwin);
    EXPECT_EQ(pUnit->m_Type, 117);
    EXPECT_EQ(pTwin->m_Type, 117);
    EXPECT_EQ(pTwin->m_Player, 3);
    // The halves are compared with each other, not with the 0x2A8000 set before the split.
    EXPECT_EQ(pTwin->m_Health, pUnit->m_Health);
    EXPECT_EQ(pTwin->m_Stamina, pUnit->m_Stamina);
    EXPECT_EQ(CountOfType(3, 117), 2);
    EXPECT_EQ(CountOfType(3, 116), 0);
    for (Unit* p : {pUnit, pTwin}) {
        const UnitOrder* pMove = p->GetCurrentOrder();
        ASSERT_TRUE(pMove);
        EXPECT_EQ(pMove->m_Type, UnitOrders_Move);
        EXPECT_EQ(pMove->m_Commanded, 1);
    }
    EXPECT_EQ(gSplitPairManager.GetPairCount(), 1u);
}

TEST_F(SplitPairWorld, OnlyAWholeUnitInAnExpansionGameSplits) {
    struct Case {
        const char* name;
        int32_t type;
        int expansion;
    } cases[] = {{"type 1", 1, 1}, {"type 117", 117, 1}, {"outside the expansion", 116, 0}};
    for (const Case& c : cases) {
        m_Game.m_Expansion = c.expansion;
        Unit* pUnit = Create(c.type, 2);
        // Counted after Create and anew for each case, since units of earlier cases stay in the
        // pool; a twin made by mistake would raise it.
        const uint32_t active = gUnitManager.GetActiveList().GetCount();
        gSplitPairManager.Split(pUnit);
        EXPECT_EQ(pUnit->m_Type, c.type) << c.name;
        EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), active) << c.name;
        EXPECT_EQ(gSplitPairManager.GetPairCount(), 0u) << c.name;
    }
    // Null must be accepted by both calls; returning at all is the whole check.
    gSplitPairManager.Split(nullptr);
    gSplitPairManager.OnUnitGone(nullptr);
}

// With no room for the twin the unit stays whole and in the game.
TEST_F(SplitPairWorld, AFullPoolLeavesTheUnitWhole) {
    Unit* pUnit = Create(116, 1);
    // The unit to split was made first and has its slot; filling the rest until Create fails
    // leaves none for a twin.
    while (Create(1, 0)) {
    }
    gSplitPairManager.Split(pUnit);
    EXPECT_EQ(pUnit->m_Type, 116);
    EXPECT_FALSE(pUnit->m_Released);
    EXPECT_EQ(CountOfType(1, 116), 1);
    EXPECT_EQ(gSplitPairManager.GetPairCount(), 0u);
}

// The survivor changes back only if it is not dying itself and the game still runs; in all three
// cases the pair is dropped.
TEST_F(SplitPairWorld, WhenOneHalfGoesTheOtherTurnsBack) {
    struct Case {
        const char* name;
        int otherDying;
        int running;
        int32_t otherType;
    } cases[] = {{"the other alive", 0, 1, 116},
                 {"the other already dying", 1, 1, 117},
                 {"at the end of a game", 0, 0, 117}};
    for (const Case& c : cases) {
        m_Game.m_Running = c.running;
        auto [pUnit, pTwin] = SplitOne();
        // Must come before OnUnitGone, which decides by the other half's state at that moment.
        if (c.otherDying) StartDying(pUnit);
        StartDying(pTwin);
        gSplitPairManager.OnUnitGone(pTwin);
        EXPECT_EQ(pUnit->m_Type, c.otherType) << c.name;
        EXPECT_EQ(gSplitPairManager.GetPairCount(), 0u) << c.name;
        // Its own end later finds no pair.
        gSplitPairManager.OnUnitGone(pUnit);
        EXPECT_EQ(pUnit->m_Type, c.otherType) << c.name;
        // Clears the units so that the next case starts with an empty pool.
        gUnitManager.Reset();
    }
}

// The twin released by the unit manager: the survivor leaves the type list of 117 for 116's.
TEST_F(SplitPairWorld, ASurvivorInsideAnotherUnitsReleaseChangesItsLists) {
    auto [pUnit, pTwin] = SplitOne();
    // No direct call to OnUnitGone here: the release reaches it through TellingPairs, while the
    // unit manager is still busy freeing the twin.
    gUnitManager.FreeUnit(pTwin);
    EXPECT_EQ(pUnit->m_Type, 116);
    EXPECT_EQ(CountOfType(3, 116), 1);
    EXPECT_EQ(CountOfType(3, 117), 0);
    // The same pointer under the new type shows that the survivor was changed in place, not
    // replaced by a new unit.
    EXPECT_EQ(gUnitManager.GetFirstUnitOfType(3, 116), pUnit);
    EXPECT_EQ(gSplitPairManager.GetPairCount(), 0u);
}

} // namespace split_pair_test
