// The frame's answer to the script commands' presentation list: the script camera and the game
// camera move as the commands ask; removed, the list is the headless default again.
#include "frame/SoundWiring.h"
#include "render/Camera.h"
#include "render/GameCamera.h"
#include "script/ScriptPresentation.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

TEST(ScriptPresentationWiring, TheScriptCameraFollowsTheCommands) {
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    InstallScriptSoundWiring();
    ScriptPresentation& view = GetScriptPresentation();
    view.EnableScriptCamera(1);
    EXPECT_TRUE(gScriptCamera.IsEnabled());
    view.CameraLockPosition(10.0f, 20.0f, 0.0f, 1.0f);
    EXPECT_TRUE(gScriptCamera.IsLocked());
    view.CameraLockOn(nullptr, 0.0f); // unlock
    view.EnableScriptCamera(0);
    EXPECT_FALSE(gScriptCamera.IsEnabled());
    RemoveScriptSoundWiring();
    // The default does nothing.
    GetScriptPresentation().EnableScriptCamera(1);
    EXPECT_FALSE(gScriptCamera.IsEnabled());
    gScriptCamera.Clear();
    game_globals::DestroyGameTimer();
    game_globals::DestroyRealTimeClock();
}
