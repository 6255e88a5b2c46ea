// Four computer players on the demo level in its two teams: every side builds up and trains before
// the armies meet. The two starts of a valley stand 14 apart: when the set-up made all four
// enemies, each valley's pair fought from the first turns, the losing side's peasants died in the
// fighting and it never trained a unit.
#include "SkirmishFixture.h"

#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"

#include <cmath>

namespace skirmish_test {

namespace {

struct SideAt {
    uint32_t m_Trained = 0;
    int m_Standing = 0; // standing buildings within 20 of the side's start
    int m_Dead = 1;
};

SideAt LookAt(int32_t player) {
    SideAt side;
    const Player* p = gPlayerManager.GetPlayer(player);
    if (!p) return side;
    side.m_Dead = p->IsDead() ? 1 : 0;
    side.m_Trained = gPlayerManager.GetStat(player, kStatUnitsTrained);
    const K_Vector3& start = p->GetStartPosition();
    K_List<Building*>::Node* at = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, at); b;
         b = gBuildingManager.GetNextPlayerBuilding(player, at)) {
        const K_Vector3& c = b->GetFootprint().m_Centre;
        if (!b->IsDestroyed() && std::hypot(c.x - start.x, c.y - start.y) <= 20.0f)
            ++side.m_Standing;
    }
    return side;
}

} // namespace

TEST_F(FourComputers, EverySideTrainsUnitsAndHoldsItsBasePastTwoThousandTurns) {
    constexpr uint32_t kTurns = 2000;
    SideAt sides[4];
    const FourRun run = PlayFour(kTurns + 50, {100}, [&](uint32_t turn) {
        if (turn == kTurns)
            for (int32_t player = 0; player < 4; ++player) sides[player] = LookAt(player);
    });
    ASSERT_EQ(run.m_SyncValues.size(), size_t(kTurns + 50))
        << "the game ended at turn " << run.m_DecidedAt;
    for (int32_t player = 0; player < 4; ++player) {
        SCOPED_TRACE(player);
        std::printf("side %d at turn %u: %u units trained, %d buildings standing at its start\n",
                    player, kTurns, sides[player].m_Trained, sides[player].m_Standing);
        EXPECT_EQ(sides[player].m_Dead, 0);
        EXPECT_GE(sides[player].m_Trained, 2u);
        EXPECT_GE(sides[player].m_Standing, 4) << "its town is falling";
    }
}

} // namespace skirmish_test
