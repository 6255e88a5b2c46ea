// A level script's scene holds the end of the game back: while a script's camera holds the view
// the end-of-game checks wait, so a scene that makes everyone allies (as the demo level's opening
// does) does not decide the game; once the player's camera is back the checks run again.
#include "ScriptedSkirmish.h"

#include <vector>

TEST_F(ScriptedSkirmish, AScriptSceneHoldsTheEndChecksUntilThePlayersCameraIsBack) {
    StartScripted();
    // The demo script's opening scene is over and everyone is back at war: the game goes on.
    std::vector<uint32_t> values = Play(120, {20});
    ASSERT_EQ(values.size(), 120u) << "the demo level's skirmish ended during its opening";
    EXPECT_EQ(gRiziruScriptManager.IsGameCameraOn(), 1);

    // A scene with everyone at peace: allies everywhere would win the game at once, but the
    // script's camera holds the view, so nothing ends however long it lasts.
    Script()->MakeEveryoneNeutral();
    Script()->CameraEnable();
    EXPECT_EQ(gRiziruScriptManager.IsGameCameraOn(), 0);
    values = Play(320, {20}, values);
    ASSERT_EQ(values.size(), 320u) << "the game ended while the script's scene held the view";

    // The player's camera back with everyone still allied: the game is decided and ends.
    Script()->CameraDisable();
    EXPECT_EQ(gRiziruScriptManager.IsGameCameraOn(), 1);
    values = Play(520, {20}, values);
    EXPECT_LT(values.size(), 520u) << "a game of allies only did not end";
    EndGame();
    EXPECT_EQ(gRiziruScriptManager.IsGameCameraOn(), 1) << "the next game would start in a scene";
    gAIPlayerProfileManager.Reset();
}
