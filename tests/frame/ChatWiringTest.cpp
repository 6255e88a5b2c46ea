// In-game chat in the running program: a line typed in the chat box leaves as the session's chat
// message, and a chat message received shows in the chat list unless the sender is muted.
#include "buildings/GameSetup.h"
#include "frame/ChatWiring.h"
#include "frame/InGameMenuWiring.h"
#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/InterfaceSeams.h"
#include "interface/MessageList.h"
#include "k_standard/K_String.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace chat_wiring_test {

using Bytes = std::vector<uint8_t>;

// Slots 0 (us) and 1 are in the session; what we send directly is kept.
class TwoPlayers : public LobbySessionSeam {
public:
    int GetLocalPlayer() override { return 0; }
    int GetMaxPlayers() override { return 8; }
    int IsPlayerInSession(int slot) override { return slot == 0 || slot == 1; }
    int SendDirect(int player, const uint8_t* p, uint32_t n) override {
        m_Sent.push_back({player, Bytes(p, p + n)});
        return 1;
    }
    struct Sent {
        int m_Player;
        Bytes m_Bytes;
    };
    std::vector<Sent> m_Sent;
};

class SoundRecorder : public InterfaceSeams {
public:
    void PlayClanSound(int32_t, int32_t kind) override { m_Kinds.push_back(kind); }
    std::vector<int32_t> m_Kinds;
};

class ChatWiring : public ::testing::Test {
protected:
    void SetUp() override {
        gGameSetup.Reset();
        for (int slot = 0; slot < 2; ++slot) gGameSetup.m_Slots[slot].m_InUse = 1;
        gGameSetup.m_Slots[1].m_Name.SetNarrow("Rin");
        Console::SetUpChatRows(0, 1);
        SetUpMessageLists(nullptr);
        gNetCommands.SetLobbySession(&m_Session);
        gNetCommands.SetLobby(&ChatLobbySeam(m_FrontEnd));
        InstallInGameMenuWiring();
    }
    void TearDown() override {
        SetInGameMenuSeams(nullptr);
        gNetCommands.SetLobby(nullptr);
        gNetCommands.SetLobbySession(nullptr);
        gChatMessages.Reset();
        gGameSetup.Reset();
        Console::SetUpChatRows(-1, 1);
    }
    TwoPlayers m_Session;
    LobbySeam m_FrontEnd;
};

TEST_F(ChatWiring, ATypedLineGoesOutAndAReceivedOneShowsUnlessMuted) {
    K_String line;
    line.SetNarrow("hi");
    GetInGameMenuSeams().SendChatLine(line);
    ASSERT_EQ(m_Session.m_Sent.size(), 1u);
    EXPECT_EQ(m_Session.m_Sent[0].m_Player, 1);
    const Bytes chat = {2, 0, 'h', 0, 'i', 0, 0, 0};
    EXPECT_EQ(m_Session.m_Sent[0].m_Bytes, chat);

    ASSERT_EQ(gNetCommands.ReadDirectMessage(1, chat.data(), uint32_t(chat.size())), 1);
    ASSERT_EQ(gChatMessages.GetLineCount(), 1u);
    const char* shown = gChatMessages.GetShownLines().front().m_Text.GetText().GetNarrow();
    EXPECT_STREQ(shown, "Rin>> hi");

    // With the console's chat-sound box set, a received line plays clan sound 19 for us.
    SoundRecorder sounds;
    SetInterfaceSeams(&sounds);
    Console::GetState().m_bChatSound = 1;
    ASSERT_EQ(gNetCommands.ReadDirectMessage(1, chat.data(), uint32_t(chat.size())), 1);
    Console::GetState().m_bChatSound = 0;
    SetInterfaceSeams(nullptr);
    EXPECT_EQ(sounds.m_Kinds, (std::vector<int32_t>{19}));
    ASSERT_EQ(gChatMessages.GetLineCount(), 2u);

    Console::SetPlayerMuted(0, 1); // row 0 shows slot 1, the highest
    ASSERT_TRUE(Console::IsPlayerMuted(1));
    ASSERT_EQ(gNetCommands.ReadDirectMessage(1, chat.data(), uint32_t(chat.size())), 1);
    EXPECT_EQ(gChatMessages.GetLineCount(), 2u);
}

} // namespace chat_wiring_test
