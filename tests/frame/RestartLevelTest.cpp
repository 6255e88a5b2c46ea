// Restarting the level from a running skirmish: the game ends first (every pool empties, as
// leaving a game does), the campaign globals go back to what the level's first Setup left, and
// the same level starts again and plays the same turns as the first start.
#include "SkirmishFixture.h"

#include "frame/GameApp.h"
#include "script/RiziruScriptManager.h"

namespace skirmish_test {

TEST_F(Skirmish, RestartingTheLevelEndsTheGameAndPlaysItAgainFromTheStart) {
    StartSkirmish();
    const std::vector<uint32_t> first = Play(30, {100});
    ASSERT_EQ(first.size(), 30u);
    const uint32_t kept = gRiziruScriptManager.GetCampaignGlobal(3);
    gRiziruScriptManager.SetCampaignGlobal(3, kept + 7);
    gGameApp.SetState(kAppStateRestartLevel);
    gAppStateDispatcher.Run();
    ASSERT_TRUE(gInGameMarker.IsSet());
    EXPECT_EQ(gRiziruScriptManager.GetCampaignGlobal(3), kept);
    EXPECT_LE(gSyncChecksumRing.GetLastTurn(), 1u);
    EXPECT_EQ(Play(30, {100}), first);
}

} // namespace skirmish_test
