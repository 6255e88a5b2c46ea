// Timed displacements started, stepped, reset and timed through the horse while a unit rides,
// and knock-backs refused while the unit cannot be targeted or an ability keeps it busy.
#include "units/Unit.h"
#include "units/UnitSeams.h"

#include <gtest/gtest.h>

namespace unit_move_displacement_test {

class BusyAbilities : public AbilitySeam {
public:
    int IsAbilityBusyAt(Unit*, uint32_t) override { return m_Busy; }
    int m_Busy = 0;
};

TEST(UnitMoveDisplacement, ARiderMovesThroughItsHorsesRecords) {
    Unit rider, horse;
    rider.m_pMount = &horse;
    horse.m_pRider = &rider;
    struct Case {
        int m_Riding;
        int m_HorseMoves; // the horse's record carries it, else the rider's own
    };
    for (const Case& c : {Case{1, 1}, Case{0, 0}}) {
        rider.m_Riding = horse.m_Riding = c.m_Riding;
        rider.ResetDisplacement();
        horse.m_Displacement.Reset();
        rider.StartDisplacement(K_Vector3(10.0f, 0.0f, 0.0f), 1000, 1000, 0);
        Unit& carrier = c.m_HorseMoves ? horse : rider;
        Unit& other = c.m_HorseMoves ? rider : horse;
        EXPECT_EQ(carrier.m_Displacement.m_Channels[0].m_Duration, 1000u);
        EXPECT_EQ(other.m_Displacement.m_Channels[0].m_Duration, 0u);
        EXPECT_FLOAT_EQ(rider.StepDisplacement(1250).x, 2.5f);
        EXPECT_EQ(rider.GetDisplacementTimeLeft(), 750u);
        // The frame's channel goes on from the turn's, without moving it.
        EXPECT_FLOAT_EQ(rider.StepDisplacementForFrame(1500).x, 2.5f);
        EXPECT_EQ(rider.GetDisplacementTimeLeft(), 750u);
        rider.ResetDisplacement();
        EXPECT_EQ(rider.GetDisplacementTimeLeft(), 0u);
        EXPECT_EQ(carrier.m_Displacement.IsRunning(), 0);
    }
}

TEST(UnitMoveDisplacement, KnockBackIsRefusedWhileHiddenInATowerOrBusy) {
    BusyAbilities abilities;
    gUnitSeams.m_pAbilities = &abilities;
    struct Case {
        int m_Garrisoned;
        int m_Busy;
        int m_Taken;
    };
    const Case cases[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        Unit unit;
        unit.m_Garrisoned = c.m_Garrisoned;
        abilities.m_Busy = c.m_Busy;
        unit.m_Knockback.Set(K_Vector3(1.0f, 0.0f, 0.0f), 0, 50, 0);
        EXPECT_EQ(unit.StartKnockback(K_Vector3(0.0f, 4.0f, 0.0f), 100, 200, 0), c.m_Taken);
        // Refused: the record stays as it was.
        EXPECT_EQ(unit.GetKnockbackTimeLeft(), c.m_Taken ? 200u : 50u);
        EXPECT_FLOAT_EQ(unit.m_Knockback.m_Channels[0].m_Remaining.y, c.m_Taken ? 4.0f : 0.0f);
        if (c.m_Taken) {
            EXPECT_FLOAT_EQ(unit.StepKnockback(200).y, 2.0f);
        }
        unit.m_Garrisoned = 0;
    }
    ResetUnitSeams();
}

} // namespace unit_move_displacement_test
