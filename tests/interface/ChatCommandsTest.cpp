// The chat line parser over a recorder of its sends (prefixes, "/MSG", the watcher's slot, the
// three scopes), and the console's chat panel players that give the scope and recipients.
#include "buildings/GameSetup.h"
#include "interface/ChatCommands.h"
#include "interface/Console.h"
#include "k_standard/K_String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace chat_commands_test {

std::string Narrow(const K_String& text) {
    const char* p = text.GetNarrow();
    return p ? p : "";
}

class Recorder : public ChatSenders {
public:
    void ToAll(const K_String& text) override { m_Sent.push_back("all:" + Narrow(text)); }
    void ToAllies(const K_String& text) override { m_Sent.push_back("allies:" + Narrow(text)); }
    void ToPlayer(int32_t slot, const K_String& text) override {
        m_Sent.push_back(std::to_string(slot) + ":" + Narrow(text));
    }
    void ToPlayerByName(const K_String& name, const K_String& text) override {
        m_Sent.push_back("name " + Narrow(name) + ":" + Narrow(text));
    }
    int32_t GetLocalSlot() override { return 1; }
    int32_t GetChatScope() override { return m_Scope; }
    // Slot 1 is ours: ticked, yet a line never goes to ourselves.
    int IsChatRecipient(int32_t slot) override { return slot == 1 || slot == 2 || slot == 5; }
    int IsLocalOutOfPlay() override { return m_bOutOfPlay; }
    void ShowNotice(uint32_t textId) override { m_Sent.push_back("notice " + std::to_string(textId)); }
    int32_t m_Scope = 1;
    int m_bOutOfPlay = 0;
    std::vector<std::string> m_Sent;
};

class ChatCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gGameSetup.Reset();
        ChatCommands::SetSenders(&m_Recorder);
    }
    void TearDown() override {
        ChatCommands::SetSenders(nullptr);
        gGameSetup.Reset();
        Console::SetUpChatRows(-1, 1); // no rows once the slots are empty
    }
    std::vector<std::string> Send(const char* line) {
        m_Recorder.m_Sent.clear();
        K_String text;
        text.SetNarrow(line);
        ChatCommands::SendChatLine(text);
        return m_Recorder.m_Sent;
    }
    Recorder m_Recorder;
};

using Sent = std::vector<std::string>;

TEST_F(ChatCommandsTest, PrefixesAndScopesPickTheReceivers) {
    struct Case {
        const char* m_Line;
        int32_t m_Scope;
        int m_bWatcher;
        Sent m_Sent;
    };
    const Case cases[] = {
        {"", 1, 0, {}},
        {"/T hold the bridge", 1, 0, {"allies:hold the bridge"}},
        {"/TEAM go", 2, 0, {"allies:go"}},
        {"/T ", 1, 0, {}},
        {"/TEAMgo", 1, 0, {"all:/TEAMgo"}},
        {"/t prefixes in any case", 1, 0, {"allies:prefixes in any case"}},
        {"/msg Rin hi", 1, 0, {"name Rin:hi"}},
        {"/MSG Rin meet at the ford", 1, 0, {"name Rin:meet at the ford"}},
        {"/MSG Rin", 1, 0, {}},
        {"/MSG Rin ", 1, 0, {}},
        {"/MSG  hello", 1, 0, {}},
        {"hello", 0, 0, {"allies:hello"}},
        {"hello", 1, 0, {"all:hello"}},
        {"hello", 2, 0, {"2:hello", "5:hello"}},
        {"hello", 7, 0, {"2:hello", "5:hello"}},
        // A watcher: team chat and all still go; ticked players and whispers do not.
        {"/T hi", 1, 1, {"allies:hi"}},
        {"hello", 1, 1, {"all:hello"}},
        {"hello", 2, 1, {}},
        {"/MSG Rin hi", 1, 1, {"all:/MSG Rin hi"}},
        {"/MSG Rin hi", 2, 1, {}},
    };
    for (const Case& c : cases) {
        gGameSetup.m_Slots[1].m_Team = c.m_bWatcher ? 6 : 1;
        m_Recorder.m_Scope = c.m_Scope;
        EXPECT_EQ(Send(c.m_Line), c.m_Sent) << "\"" << c.m_Line << "\" scope " << c.m_Scope;
    }
}

// A defeated player has no team left: its team chat, by prefix or by the selector, goes to
// everyone with the notice; a watcher's stays team chat.
TEST_F(ChatCommandsTest, ADefeatedPlayersTeamChatGoesToEveryone) {
    struct Case {
        const char* m_Line;
        int32_t m_Scope;
        int m_bWatcher;
        Sent m_Sent;
    };
    const Case cases[] = {
        {"/T hold", 1, 0, {"all:hold", "notice 265"}},
        {"/TEAM hold", 2, 0, {"all:hold", "notice 265"}},
        {"/T ", 1, 0, {}},
        {"hello", 0, 0, {"all:hello", "notice 265"}},
        {"hello", 1, 0, {"all:hello"}},
        {"hello", 2, 0, {"2:hello", "5:hello"}},
        {"/MSG Rin hi", 0, 0, {"name Rin:hi"}},
        {"/T hold", 1, 1, {"allies:hold"}},
        {"hello", 0, 1, {"allies:hello"}},
    };
    m_Recorder.m_bOutOfPlay = 1;
    for (const Case& c : cases) {
        gGameSetup.m_Slots[1].m_Team = c.m_bWatcher ? 6 : 1;
        m_Recorder.m_Scope = c.m_Scope;
        EXPECT_EQ(Send(c.m_Line), c.m_Sent) << "\"" << c.m_Line << "\" scope " << c.m_Scope;
    }
}

// Slots 0, 2, 3 and 6 are in the game; the local player is slot 2 on team 1 with slot 6.
class ChatPanelTest : public ChatCommandsTest {
protected:
    void SetUp() override {
        ChatCommandsTest::SetUp();
        const int32_t slots[4] = {0, 2, 3, 6};
        const uint16_t teams[4] = {0, 1, 2, 1};
        for (int i = 0; i < 4; ++i) {
            gGameSetup.m_Slots[slots[i]].m_InUse = 1;
            gGameSetup.m_Slots[slots[i]].m_Team = teams[i];
            gGameSetup.m_Slots[slots[i]].m_Name.SetNarrow(("P" + std::to_string(slots[i])).c_str());
        }
    }
    static std::string Recipients() {
        std::string out;
        for (int32_t slot = -1; slot < 9; ++slot) out += Console::IsChatRecipient(slot) ? '1' : '0';
        return out;
    }
};

TEST_F(ChatPanelTest, RowsRecipientsAndSelectorFollowEachOther) {
    Console::SetUpChatRows(2, 0);
    const Console::State& s = Console::GetState();
    ASSERT_EQ(s.m_ChatRows, 4);
    EXPECT_EQ(s.m_ChatRowInfo[0].m_Slot, 6); // the highest slot first
    EXPECT_EQ(Narrow(s.m_ChatRowInfo[3].m_Name), "P0");
    EXPECT_EQ(Console::GetChatScope(), 0);
    // Slots -1..8.
    EXPECT_EQ(Recipients(), "0001000100");

    Console::SetUpChatRows(2, 1);
    EXPECT_EQ(Console::GetChatScope(), 1);
    EXPECT_EQ(Recipients(), "0101100100");

    Console::SetUpChatRows(2, 5); // no entry: the own row and the team's are ticked
    EXPECT_EQ(Console::GetChatScope(), 2);
    EXPECT_EQ(Recipients(), "0001000100");

    // Ticking slot 3 (row 1) leaves the team: the ticked players; ticking slot 0 too: all.
    Console::SetChatRecipient(1, 1);
    EXPECT_EQ(Console::GetChatScope(), 2);
    Console::SetChatRecipient(3, 1);
    EXPECT_EQ(Console::GetChatScope(), 1);
    Console::SelectChatScope(0);
    EXPECT_EQ(Console::GetChatScope(), 0);
    EXPECT_EQ(Recipients(), "0001000100");
    Console::SelectChatScope(2); // changes nothing
    EXPECT_EQ(Console::GetChatScope(), 0);
    Console::SetChatRecipient(7, 1); // no such row
    EXPECT_EQ(Console::GetChatScope(), 0);

    Console::SetPlayerMuted(1, 1);
    EXPECT_TRUE(Console::IsPlayerMuted(3));
    EXPECT_FALSE(Console::IsPlayerMuted(0));
    EXPECT_FALSE(Console::IsPlayerMuted(4));
}

TEST_F(ChatPanelTest, TheDefaultSendersAskTheConsole) {
    Console::SetUpChatRows(3, 5); // slot 3's team 2 has nobody else
    ChatCommands::SetSenders(nullptr);
    EXPECT_EQ(ChatCommands::GetSenders().GetChatScope(), 2);
    EXPECT_TRUE(ChatCommands::GetSenders().IsChatRecipient(3));
    EXPECT_FALSE(ChatCommands::GetSenders().IsChatRecipient(6));
}

} // namespace chat_commands_test
