// The headless skirmish needs nothing from the program's start-up that the game reads: a game
// played in a process that never ran the start-up (the tests, the tools, a peer) plays like one
// played after it.
#include "SkirmishFixture.h"

#include "k_standard/K_SineTable.h"
#include "world/FreePosition.h"

#include <cmath>

namespace skirmish_test {

// The armies meet and fight it out within 800 turns: the attackers take their spots round their
// targets from the free-position search, which reads the sine table. The first game runs before the
// start-up's fill of the table, the second after it; their sync values agree turn by turn.
TEST_F(Skirmish, AGameBeforeTheProgramsStartUpPlaysLikeOneAfterIt) {
    const uint32_t kTurns = 800;
    auto play = [this](K_Vector3& spot) {
        StartSkirmish();
        RemoveStartingPeasants();
        // A spot round the human side's first unit, seen from 30 m east of it, lies on the ring.
        K_List<Unit*>::Node* cursor = nullptr;
        Unit* pUnit = gUnitManager.GetFirstPlayerUnit(0, cursor);
        spot = K_Vector3(0.0f, 0.0f, 0.0f);
        if (pUnit) {
            const K_Vector3 centre = pUnit->m_Position;
            const K_Vector3 near(centre.x + 30.0f, centre.y, centre.z);
            if (!FindBestPositionInAnnulus(near, centre, 1.0f, spot, 4.0f, 6.0f, nullptr, nullptr, 0))
                spot = centre;
            spot = K_Vector3(spot.x - centre.x, spot.y - centre.y, 0.0f);
        }
        AttackFirstStanding();
        std::vector<uint32_t> values;
        for (uint32_t t = 100; t <= kTurns; t += 100) {
            values = Play(t, {100}, values);
            AttackFirstStanding();
        }
        EndGame();
        return values;
    };
    K_Vector3 before, after;
    const std::vector<uint32_t> first = play(before);
    InitSineTable(); // as the program's start-up does
    const std::vector<uint32_t> second = play(after);

    const float fromCentre = std::sqrt(before.x * before.x + before.y * before.y);
    EXPECT_GE(fromCentre, 3.9f) << "the spot fell on the centre";
    EXPECT_LE(fromCentre, 6.1f);
    EXPECT_GT(before.x, 0.0f) << "the spot is not on the side it was sought from";
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
    ASSERT_GE(first.size(), size_t(400)) << "the turns stopped before the armies met";
    ASSERT_EQ(second.size(), first.size());
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "turn " << t + 1;
}

} // namespace skirmish_test
