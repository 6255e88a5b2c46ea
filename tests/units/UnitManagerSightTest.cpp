#include "units/UnitManager.h"

#include "UnitTestWorld.h"

namespace unit_manager_sight_test {

using namespace unit_test_world;

class RecordingSight : public UnitSightSeam {
public:
    void InvalidateUnitSight(int player) override { m_Invalidated.push_back(player); }
    std::vector<int> m_Invalidated;
};

class AbilityBusy : public AbilitySeam {
public:
    int IsAbilityBusyAt(Unit*, uint32_t) override { return m_Busy; }
    int m_Busy = 0;
};

class IdleSightWorld : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gUnitSeams.m_pSight = &m_Sight;
        gUnitSeams.m_pAbilities = &m_Abilities;
    }
    RecordingSight m_Sight;
    AbilityBusy m_Abilities;
};

// The flag follows the current order turn by turn; the fog hears of each change once, for the
// owner, and not at all while an ability holds the unit.
TEST_F(IdleSightWorld, IdleUnitsJoinTheCachedSightAndTheFogHearsOfEachChange) {
    Unit* pUnit = Create(1, 3);
    ASSERT_NE(pUnit, nullptr);
    struct Step {
        std::vector<int32_t> queue; // base first; empty: unchanged
        int busy;
        int32_t flag;
        size_t calls; // invalidations so far
    } steps[] = {
        {{}, 0, 1, 1},        // a new unit stands idle
        {{}, 0, 1, 1},        // no change, no rebuild
        {{1, 14}, 1, 1, 1},   // held by an ability: the order step and its sight wait
        {{}, 0, 0, 2},        // order 14 is not idle
        {{1}, 0, 1, 3},       // idle again
    };
    for (const Step& s : steps) {
        if (!s.queue.empty()) {
            std::vector<UnitOrder> orders(s.queue.size());
            for (size_t i = 0; i < s.queue.size(); ++i) orders[i].m_Type = s.queue[i];
            ASSERT_EQ(pUnit->m_OrderHandler.LoadOrders(orders.data(), uint32_t(orders.size()),
                                                       pUnit->m_OrderHandler.GetCapacity()),
                      1);
        }
        m_Abilities.m_Busy = s.busy;
        Turn();
        EXPECT_EQ(pUnit->m_CachedSight, s.flag) << s.calls;
        EXPECT_EQ(m_Sight.m_Invalidated.size(), s.calls);
    }
    for (int player : m_Sight.m_Invalidated) EXPECT_EQ(player, 3);
}

} // namespace unit_manager_sight_test
