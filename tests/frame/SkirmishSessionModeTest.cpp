// What the drawn game gives the simulation at a game's start: the session mode the player chose
// in the front end.
#include "SkirmishFixture.h"

#include "frame/GameOptions.h"
#include "frame/Startup.h"

namespace skirmish_test {

// The game starts in the mode the front end chose (a campaign's single player, a skirmish), not
// always as a skirmish.
TEST_F(Skirmish, ADrawnGameStartsInTheChosenSessionMode) {
    for (uint32_t mode : {2u, 0u}) {
        gGameOptions.SetSessionMode(mode);
        StartSkirmish(0);
        EXPECT_EQ(gPlayerManager.m_SessionMode, int32_t(mode));
        EndGame();
    }
}

} // namespace skirmish_test
