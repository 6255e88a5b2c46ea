// The game session's notices in the running program: its dialogs are the message dialog with the
// session's button answers, and its way back to the front end is the dispatcher's state 4.
#include "buildings/GameSetup.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "frame/GameWiring.h"
#include "interface/MessageDialog.h"
#include "interface/MessageList.h"
#include "net/NetSeams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(SessionNotices, DialogsAndTheWayBackReachTheFrontEnd) {
    SessionGameSeam& game = GetFrameSessionGame();
    MessageDialog::Reset();
    EXPECT_TRUE(game.IsDialogFree());
    game.ShowDialog(6, "Waiting for: Rin");
    const MessageDialog::State& dialog = MessageDialog::GetState();
    EXPECT_EQ(dialog.m_ButtonLayout, 6);
    ASSERT_NE(dialog.m_pfnResult, nullptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(dialog.m_pResultData), 6);
    // A close that no button made (result -1) answers nothing.
    EXPECT_EQ(dialog.m_pfnResult(-1, dialog.m_pResultData), 1);
    MessageDialog::Reset();

    gGameApp = GameApp();
    gGameApp.SetState(kAppStateFrontEnd);
    game.TellLocalPlayer(2); // no staging page: nothing to tell
    game.ReturnToFrontEnd();
    EXPECT_EQ(gGameApp.GetState(), kAppStateGoToFrontEnd);
    gGameApp = GameApp();
}

// The late-player dialog lists the players it waits for by the set-up's names; a slot without
// one is named by its number.
TEST(SessionNotices, LatePlayersAreNamed) {
    SessionGameSeam& game = GetFrameSessionGame();
    const GameSetup saved = gGameSetup;
    gGameSetup.m_Slots[1].m_Name.SetNarrow("Rin");
    gGameSetup.m_Slots[2].m_Name.SetNarrow("");
    EXPECT_EQ(std::string(game.GetPlayerName(1)), "Rin");
    const std::string unnamed = game.GetPlayerName(2);
    EXPECT_EQ(unnamed.substr(unnamed.size() - 1), "3") << unnamed;
    EXPECT_EQ(std::string(game.GetPlayerName(1)), "Rin") << "each name kept apart";
    EXPECT_EQ(std::string(game.GetPlayerName(-1)), "");
    EXPECT_EQ(std::string(game.GetPlayerName(kGameSetupSlotCount)), "");
    gGameSetup = saved;
}

// A player that left: a human's slot opens, a computer's is a computer player again, and the
// notice names the player that left; in a game the player is out of it.
TEST(SessionNotices, APlayerThatLeftFreesItsSlotAndIsNamed) {
    ConstructGlobalObjects();
    SessionGameSeam& game = GetFrameSessionGame();
    const GameSetup saved = gGameSetup;
    gGameSetup.m_Slots[2].m_InUse = 1;
    gGameSetup.m_Slots[2].m_Name.SetNarrow("Rin");
    gGameSetup.m_Slots[2].m_State = kSlotHuman;
    gGameSetup.m_Slots[3].m_InUse = 1;
    gGameSetup.m_Slots[3].m_Name.SetNarrow("Old");
    gGameSetup.m_Slots[3].m_State = kSlotComputer;
    EXPECT_EQ(game.ResetLeftSlot(2), int(kSlotHuman));
    EXPECT_EQ(gGameSetup.m_Slots[2].m_State, kSlotOpen);
    EXPECT_EQ(gGameSetup.m_Slots[2].m_InUse, 0u);
    EXPECT_TRUE(gGameSetup.m_Slots[2].m_Name.IsEmpty());

    gGameApp = GameApp();
    gGameApp.SetState(kAppStateGameRunning);
    gGameMessages.SetLayout(0.0f, 0.0f, 1.0f, 0.5f, 0.02f);
    game.ShowPlayerLeft(2, int(kSlotHuman));
    ASSERT_EQ(gGameMessages.GetLineCount(), 1u);
    const char* line = gGameMessages.GetShownLines().back().m_Text.GetText().GetNarrow();
    EXPECT_EQ(std::string(line ? line : "").rfind("Rin", 0), 0u) << line;
    gGameMessages.Reset();
    gGameApp = GameApp();

    EXPECT_EQ(game.ResetLeftSlot(3), int(kSlotComputer));
    EXPECT_EQ(gGameSetup.m_Slots[3].m_State, kSlotComputer);
    EXPECT_EQ(gGameSetup.m_Slots[3].m_InUse, 1u);
    EXPECT_EQ(game.ResetLeftSlot(-1), 0);
    EXPECT_EQ(game.ResetLeftSlot(kGameSetupSlotCount), 0);
    // Nothing was asked for: no level is expected.
    EXPECT_STREQ(game.GetExpectedLevel(), "");
    EXPECT_EQ(game.GetExpectedLevelSize(), 0u);
    gGameSetup = saved;
    DestroyGlobalObjects();
}
