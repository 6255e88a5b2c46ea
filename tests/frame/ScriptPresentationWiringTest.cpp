// The frame's answer to the script commands' presentation list: the script camera and the game
// camera move as the commands ask, the script's texts reach the message lists; removed, the list
// is the headless default again.
#include "frame/SoundWiring.h"
#include "interface/InputCommandMaps.h"
#include "interface/MessageList.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "render/Camera.h"
#include "render/GameCamera.h"
#include "script/RiziruScriptCommands.h"
#include "script/ScriptPresentation.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// The script's texts: the message to the chat list, cinematic text to both text lists, titles to
// the title list, each list's switches on its own lists only.
TEST(ScriptPresentationWiring, TheScriptsTextsReachTheirLists) {
    SetUpMessageLists(nullptr);
    InstallScriptSoundWiring();
    ScriptPresentation& view = GetScriptPresentation();
    const auto counts = [] {
        return std::vector<uint32_t>{gCinematicTitle.GetLineCount(), gCinematicText.GetLineCount(),
                                     gCinematicTextBox.GetLineCount(), gChatMessages.GetLineCount()};
    };
    view.AddScriptMessage(K_String("Hold the ford"));
    view.TextSetColor(ScriptPresentation::kTitleList, K_Color(1.0f, 0.0f, 0.0f));
    view.TextAddLine(ScriptPresentation::kTitleList, K_String("Act one"), 3000);
    view.TextSetFade(ScriptPresentation::kTextLists, 50, 60);
    view.TextAddLine(ScriptPresentation::kTextLists, K_String("Dawn"), 500);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 1, 1, 1}));
    const MessageList::Line& title = gCinematicTitle.GetShownLines().front();
    EXPECT_EQ(title.m_End - title.m_Start, 200u + 3000u + 200u);
    EXPECT_EQ(title.m_Colour.r, 1.0f);
    EXPECT_EQ(title.m_Colour.g, 0.0f);
    const MessageList::Line& text = gCinematicTextBox.GetShownLines().front();
    EXPECT_EQ(text.m_End - text.m_Start, 50u + 500u + 60u);
    view.TextSetAutoClear(ScriptPresentation::kTextLists, 1);
    view.TextAddLine(ScriptPresentation::kTextLists, K_String("Noon"), 500);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 1, 1, 1}));
    view.TextClear(ScriptPresentation::kTextLists);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 0, 0, 1}));
    view.TextClear(ScriptPresentation::kTitleList);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 0, 0, 1}));
    RemoveScriptSoundWiring();
    for (MessageList* pList : {&gCinematicTitle, &gCinematicText, &gCinematicTextBox, &gChatMessages}) pList->Reset();
}

// Taking the player's control away puts the cut-scene context on the interface's stack and
// giving it back takes it off, leaving a context the game put there alone.
TEST(ScriptPresentationWiring, UserControlMovesTheInputContext) {
    input_command_maps_globals::BuildInputCommandMaps();
    InstallScriptSoundWiring();
    gInputCommandMaps.SetContext(kContextGame);
    RiziruScriptCommands commands(nullptr);
    commands.DisableUserControl();
    EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextCinematic));
    commands.DisableUserControl(); // once only
    commands.EnableUserControl();
    EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextGame));
    gInputCommandMaps.PushContext(kContextSubScreen);
    commands.EnableUserControl();
    EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextSubScreen));
    RemoveScriptSoundWiring();
    input_command_maps_globals::DestroyInputCommandMaps();
}
