// The demo skirmish (victory by units, the starting soldiers of both sides each sent at the other
// side's first soldier at turn 0) fought to its end twice: once seen from player 0's seat and once
// from player 1's. Who sits at this machine changes nothing of the game: the same sync value every
// turn, the same turn the game is won, the same winner and end turn, the same draws of every
// logged stream.
#include "SkirmishFixture.h"

#include "net/Turns.h"

namespace skirmish_test {

struct FoughtGame {
    std::vector<uint32_t> m_Values;
    uint32_t m_DecidedAt = 0, m_EndTurn = 0;
    int m_Dead0 = -1, m_Dead1 = -1;
    std::vector<uint32_t> m_Draws;
};

class SkirmishLocalPlayer : public Skirmish {
protected:
    // Each side's soldiers ordered at the other side's first soldier, as their players would.
    static void BothSidesAttack() {
        for (int32_t side = 0; side < 2; ++side) {
            K_List<Unit*>::Node* cursor = nullptr;
            WorldObject* pTarget = gUnitManager.GetFirstPlayerUnit(1 - side, cursor);
            ASSERT_NE(pTarget, nullptr);
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(side, cursor); p; p = gUnitManager.GetNextPlayerUnit(side, cursor))
                p->OrderAttack(pTarget, 1, 0, kOrderModeNormal, 0);
        }
    }
    FoughtGame Fight(int32_t localPlayer) {
        K_Random* const streams[] = {&gInitRand, &gAIRand,    &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                                     &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand};
        FoughtGame game;
        StartSkirmish();
        RemoveStartingPeasants();
        gPlayerManager.SetLocalPlayerId(localPlayer);
        for (K_Random* pStream : streams) game.m_Draws.push_back(pStream->GetDrawCount());
        BothSidesAttack();
        uint32_t turns = 0;
        while (turns < 6000 && gInGameMarker.IsSet()) {
            turns += 10;
            game.m_Values = Play(turns, {100}, game.m_Values);
            if (!game.m_DecidedAt && gTurns.IsGameWon()) {
                game.m_DecidedAt = turns;
                game.m_EndTurn = gTurns.GetEndTurn();
                game.m_Dead0 = gPlayerManager.GetPlayer(0)->IsDead();
                game.m_Dead1 = gPlayerManager.GetPlayer(1)->IsDead();
            }
        }
        for (size_t i = 0; i < game.m_Draws.size(); ++i) game.m_Draws[i] = streams[i]->GetDrawCount() - game.m_Draws[i];
        gPlayerManager.SetLocalPlayerId(0);
        EndGame();
        return game;
    }
};

TEST_F(SkirmishLocalPlayer, TheFightEndsAlikeFromEitherSeat) {
    const FoughtGame first = Fight(0);
    ASSERT_NE(first.m_DecidedAt, 0u) << "no side won";
    EXPECT_NE(first.m_Dead0, first.m_Dead1) << "one side fell";
    EXPECT_EQ(first.m_Values.size(), first.m_EndTurn) << "the turns stop at the end turn";
    const FoughtGame other = Fight(1);
    EXPECT_EQ(other.m_DecidedAt, first.m_DecidedAt);
    EXPECT_EQ(other.m_EndTurn, first.m_EndTurn);
    EXPECT_EQ(other.m_Dead0, first.m_Dead0);
    EXPECT_EQ(other.m_Dead1, first.m_Dead1);
    EXPECT_EQ(other.m_Draws, first.m_Draws);
    ASSERT_EQ(other.m_Values.size(), first.m_Values.size());
    for (size_t t = 0; t < first.m_Values.size(); ++t)
        ASSERT_EQ(other.m_Values[t], first.m_Values[t]) << "the first turn the games part: " << t + 1;
}

} // namespace skirmish_test
