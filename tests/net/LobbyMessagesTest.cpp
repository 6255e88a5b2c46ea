/*
 * Checks the lobby side of NetCommands: the bytes its writers lay out, and what its readers do
 * with them. Writers fill the command buffer, Written copies and empties it, and Read hands bytes
 * to ExecuteLobbyArea on behalf of a sender; direct messages go through ReadDirectMessage instead.
 * Effects land in the global gGameSetup and in two recording fakes, one for the session and one
 * for the lobby screen. As gGameSetup is shared, it has to be reset between tests and between
 * cases that start afresh.
 */
#include "buildings/GameSetup.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace lobbymessages_test {

using Bytes = std::vector<uint8_t>;

// Stands in for the turn session behind the command buffer. A send just empties the buffer, so a
// writer that runs out of room can go on, and what was in it is lost.
class BufferSession : public GameSessionSeam {
public:
    explicit BufferSession(NetCommands& commands) : m_Commands(commands) {}
    int SendTurn() override {
        ++m_EarlySends;
        m_Commands.Clear();
        return 1;
    }
    // Fixed, so that the start message's net turn can be foretold: 40 + 10 = 50.
    int GetSentNetTurn() override { return 40; }
    int m_EarlySends = 0;

private:
    NetCommands& m_Commands;
};

// The session as the lobby sees it: who hosts, who we are, who is in, and what was asked of it.
class FakeLobbySession : public LobbySessionSeam {
public:
    int IsHost() override { return m_Local == m_Host; }
    int GetHostPlayer() override { return m_Host; }
    int GetLocalPlayer() override { return m_Local; }
    // The range check comes first, so a slot number from a message cannot index past m_In.
    int IsPlayerInSession(int slot) override { return slot >= 0 && slot < 10 && m_In[slot]; }
    void DropPlayer(int player) override { m_Dropped.push_back(player); }
    void LeaveToFrontEnd(uint32_t text) override { m_LeftWith.push_back(text); }
    void OpenSessionSlot(int slot) override { m_Opened.push_back(slot); }
    void CloseSessionSlot(int slot) override { m_Closed.push_back(slot); }
    // Offset by one, so 0 means never called: StopJoining(0) gives 1 and StopJoining(1) gives 2.
    void StopJoining(int advertised) override { m_StoppedJoining = 1 + advertised; }
    int SendDirect(int player, const uint8_t* p, uint32_t n) override {
        // The bytes are copied, as the sender's buffer need not outlive the call.
        m_Direct.push_back({player, Bytes(p, p + n)});
        return 1;
    }
    void TellPingAnswered(int player, uint16_t) override { m_PingAnswered.push_back(player); }
    uint32_t GetGameTime() override { return 7; }
    // Player and cancel flag in one number: 103 is player 3 with cancel 1.
    void SchedulePasswordKick(int player, int cancel) override { m_KickCancelled.push_back(player + 100 * cancel); }

    int m_Host = 0;
    int m_Local = 0;
    int m_In[10] = {};
    int m_StoppedJoining = 0;
    std::vector<int> m_Dropped, m_Opened, m_Closed, m_PingAnswered, m_KickCancelled;
    std::vector<uint32_t> m_LeftWith;
    struct Direct {
        int m_Player;
        Bytes m_Bytes;
    };
    std::vector<Direct> m_Direct;
};

// The lobby screen as a recorder. Texts come back as "T" and their id, so an expected line such as
// "Kenji T214" shows which text was chosen without any text table.
class FakeLobby : public LobbySeam {
public:
    const char* GetText(uint32_t id) override {
        (m_TextBuffer = 'T') += std::to_string(id);
        m_Texts.push_back(m_TextBuffer);
        return m_Texts.back().c_str();
    }
    // Lines are kept as "player:line"; player -1 marks the lobby's own notices, such as someone
    // joining.
    void ShowLobbyChat(int player, const char* line) override { m_Chat.push_back(std::to_string(player) + ":" + line); }
    void ShowChat(const char* line) override { m_ChatList.push_back(line); }
    // Id and value in one number: option 14 set to 3 is kept as 14003.
    void ShowOption(uint32_t id, uint32_t value) override { m_Options.push_back(id * 1000 + value); }
    void StartGame(uint32_t turn) override { m_StartedAt = turn; }
    int IsReadyToStart() override { return m_Ready; }
    void TellStartFailed() override { ++m_StartFailed; }
    void ShowDialog(int layout, const char* text, LobbyDialogHandler handler, void* context) override {
        m_Dialog = std::to_string(layout) + ":" + text;
        // The handler is kept, not called, so a test presses the dialog's buttons itself.
        m_Handler = handler;
        m_Context = context;
    }
    const char* GetProgramFolder() override { return m_Folder.c_str(); }
    uint32_t AddComputerProfile(const float values[11], const char* name) override {
        // The size comes from the member array; the parameter is a mere pointer, whose sizeof
        // would copy too little.
        std::memcpy(m_Profile, values, sizeof m_Profile);
        m_ProfileName = name;
        // An arbitrary profile number, which the computer slot must then hold as m_AIProfile.
        return 4;
    }
    int GetLocalProfile(LobbyProfile* p) override {
        // Without a profile the caller's structure is left untouched.
        if (!m_HasProfile) return 0;
        *p = m_LocalProfile;
        return 1;
    }
    int IsIgnored(int player) override { return player == m_Ignored; }
    int IsChatSoundOn() override { return 1; }
    void PlayChatSound() override { ++m_ChatSounds; }

    std::string m_TextBuffer;
    std::vector<std::string> m_Texts;
    std::vector<std::string> m_Chat, m_ChatList;
    std::vector<uint32_t> m_Options;
    uint32_t m_StartedAt = 0;
    int m_Ready = 1;
    int m_StartFailed = 0;
    std::string m_Dialog;
    LobbyDialogHandler m_Handler = nullptr;
    void* m_Context = nullptr;
    std::string m_Folder;
    float m_Profile[11] = {};
    std::string m_ProfileName;
    int m_HasProfile = 0;
    LobbyProfile m_LocalProfile;
    int m_Ignored = -1;
    int m_ChatSounds = 0;
};

// Low byte first; bits above the lower 16 are cut off.
void PutU16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
    // Low half first, so 0x01020304 is laid out as 04 03 02 01.
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
void PutText(Bytes& b, const std::u16string& text) {
    for (char16_t c : text) PutU16(b, c);
    // The closing zero is a full 16-bit unit, so a text of n units takes 2n + 2 bytes.
    PutU16(b, 0);
}
// Engine strings from plain text (the string's own constructors read a format).
K_String Plain(const std::u16string& text) {
    K_String s;
    s.SetWide(text.c_str());
    return s;
}
std::u16string Wide(const K_String& s) {
    // GetWide may give null, from which a std::u16string must not be built.
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : std::u16string();
}

class LobbyMessagesTest : public ::testing::Test {
protected:
    // m_Buffer holds a reference to m_Commands, which is why m_Commands is declared before it.
    LobbyMessagesTest() : m_Buffer(m_Commands) {
        m_Commands.SetSession(&m_Buffer);
        m_Commands.SetLobbySession(&m_Session);
        m_Commands.SetLobby(&m_Lobby);
        // The set-up is a global, so whatever ran before could otherwise show through.
        gGameSetup.Reset();
    }
    ~LobbyMessagesTest() override { gGameSetup.Reset(); }

    Bytes Written() {
        uint32_t used = 0;
        const uint8_t* p = m_Commands.GetContents(&used);
        // Copied before Clear, since p points into the buffer that is about to be emptied.
        Bytes out(p, p + used);
        m_Commands.Clear();
        return out;
    }
    // What the buffer holds, read back as the sender's lobby messages.
    int Deliver(int sender) { return Read(sender, Written()); }
    int Read(int sender, const Bytes& area) {
        // The sender must be set before the area is read, because what a message may do depends on
        // who sent it.
        m_Commands.SetSender(sender);
        // "test" and 18 are the label and the starting offset used in refusals: a fault 10 bytes
        // into the area is reported as "test: ... (offset 28)".
        return m_Commands.ExecuteLobbyArea(area.data(), uint32_t(area.size()), "test", 18);
    }

    NetCommands m_Commands;
    BufferSession m_Buffer;
    FakeLobbySession m_Session;
    FakeLobby m_Lobby;
};

TEST_F(LobbyMessagesTest, WritersLayOutTheMessagesByteForByte) {
    struct Case {
        void (*write)(NetCommands&);
        Bytes bytes;
    };
    // Ids and slot numbers are 16 bits wide, low byte first. Some values take 32 bits, such as the
    // slot type 0x00010003, laid out as 3, 0, 1, 0. In a level message four zero bytes come before
    // the size, so the name starts at offset 10.
    const Case cases[] = {
        {[](NetCommands& c) { c.WriteSlotTeam(3, 4); }, {2, 0, 3, 0, 4, 0}},
        {[](NetCommands& c) { c.WriteSlotClan(1, 5, 0x01020304); }, {3, 0, 1, 0, 5, 0, 4, 3, 2, 1}},
        {[](NetCommands& c) { c.WriteSlotType(2, 0x00010003); }, {6, 0, 2, 0, 3, 0, 1, 0}},
        {[](NetCommands& c) { c.WriteSlotState(7, 6); }, {7, 0, 7, 0, 6, 0}},
        {[](NetCommands& c) { c.WriteSlotColour(0, 7); }, {9, 0, 0, 0, 7, 0}},
        {[](NetCommands& c) { c.WriteOptionInteger(3); }, {10, 0, 3, 0}},
        {[](NetCommands& c) { c.WriteOption216(2); }, {18, 0, 2, 0}},
        {[](NetCommands& c) { c.WriteTeamOption(1); }, {21, 0, 1, 0, 0, 0}},
        {[](NetCommands& c) { c.WriteSlotKind(5, 1); }, {24, 0, 5, 0, 1, 0}},
        {[](NetCommands& c) { c.WriteKickPlayer(4); }, {27, 0, 4, 0}},
        {[](NetCommands& c) { c.WriteSlotCheckOptionB(1); }, {29, 0, 1, 0, 0, 0}},
        {[](NetCommands& c) { c.WriteExpansionFlag(1); }, {30, 0, 1, 0}},
        {[](NetCommands& c) { c.WriteSlotName(1, K_String("Ab")); }, {1, 0, 1, 0, 'A', 0, 'b', 0, 0, 0}},
        {[](NetCommands& c) { c.WriteLevel(0x1234, K_String("x.rnw")); },
         {4, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 'x', 0, '.', 0, 'r', 0, 'n', 0, 'w', 0, 0, 0}},
        // Sent net turn 40 + 10; the seed is the game time times the tick count.
        {[](NetCommands& c) { c.WriteStartGame(); }, {}},
    };
    for (const Case& c : cases) {
        c.write(m_Commands);
        const Bytes got = Written();
        // Empty expected bytes mark the start message. Its seed depends on the tick count, so just
        // the length, the id and the net turn are compared.
        if (c.bytes.empty()) {
            ASSERT_EQ(got.size(), 10u);
            EXPECT_EQ(got[0], 5);
            EXPECT_EQ(got[2], 50);
            // 2 means StopJoining was called with 1: writing the start also closes the session to
            // new players.
            EXPECT_EQ(m_Session.m_StoppedJoining, 2);
        } else {
            EXPECT_EQ(got, c.bytes) << "message " << int(c.bytes[0]);
        }
    }
}

// Each writer's message read back changes the set-up as the host's message would.
TEST_F(LobbyMessagesTest, MessagesFromTheHostChangeTheSetup) {
    // The test plays a client, so messages delivered from slot 0 come from the host and may change
    // any slot.
    m_Session.m_Local = 1;
    m_Commands.WriteSlotName(2, K_String("Kenji"));
    m_Commands.WriteSlotTeam(2, 3);
    m_Commands.WriteSlotClan(2, 3, 9);
    m_Commands.WriteSlotType(2, 1);
    m_Commands.WriteSlotState(2, 0);
    m_Commands.WriteSlotColour(2, 6);
    m_Commands.WriteOptionInteger(2);
    m_Commands.WriteGameName(K_String("Evening game"));
    m_Commands.WriteUsedSlotCount(4);
    m_Commands.WriteOption206(9);
    m_Commands.WriteOption208(3);
    m_Commands.WriteOption212(1);
    m_Commands.WriteOption218(1);
    m_Commands.WriteOption220(0);
    m_Commands.WriteSecondOption(0);
    m_Commands.WriteGameSpeed(7);
    m_Commands.WriteExpansionFlag(1);
    ASSERT_EQ(Deliver(0), 1);
    // A reference, so it also shows the changes made by the later deliveries.
    const GameSetupSlot& s = gGameSetup.m_Slots[2];
    EXPECT_EQ(Wide(s.m_Name), u"Kenji");
    EXPECT_EQ(s.m_SlotWord, 3u);
    EXPECT_EQ(s.m_Difficulty, 2u); // the team option is off: shown as 2
    EXPECT_EQ(s.m_Clan, 3u);
    EXPECT_EQ(s.m_Word1, 9u);
    EXPECT_EQ(s.m_KeepWord, 1u);
    EXPECT_EQ(s.m_Word0, 1u);
    EXPECT_EQ(s.m_Colour, 6u);
    EXPECT_EQ(gGameSetup.m_GameType, 2u);
    EXPECT_EQ(Wide(gGameSetup.m_GameName), u"Evening game");
    EXPECT_EQ(gGameSetup.m_PlayerSlots, 4u);
    EXPECT_EQ(gGameSetup.m_TimeLimit, 0u); // message 13 changes nothing
    EXPECT_EQ(gGameSetup.m_ArmySize, 3u);
    EXPECT_EQ(gGameSetup.m_Resources, 1u);
    EXPECT_EQ(gGameSetup.m_RiceRegrowth, 1u);
    EXPECT_EQ(gGameSetup.m_YinYang, 0u);
    EXPECT_EQ(gGameSetup.m_GameSpeed, 7u);
    EXPECT_EQ(gGameSetup.m_bExpansion, 1u);
    // The messages that reach ShowOption, in the order written. The game speed, the used-slot
    // count and message 13 are not among them.
    EXPECT_EQ(m_Lobby.m_Options, (std::vector<uint32_t>{14003, 16001, 19001, 20000}));
    ASSERT_FALSE(m_Lobby.m_Chat.empty());
    EXPECT_EQ(m_Lobby.m_Chat[0], "-1:Kenji T214"); // a first name: "name joined"

    // The team option shows every chosen team; a rename is told with both names.
    m_Commands.WriteTeamOption(1);
    m_Commands.WriteSlotName(2, K_String("Aiko"));
    ASSERT_EQ(Deliver(0), 1);
    EXPECT_EQ(s.m_Difficulty, 3u);
    EXPECT_EQ(m_Lobby.m_Chat.back(), "-1:Kenji T213 Aiko");

    // After the start only message 18 and a kick count.
    gGameSetup.m_StartNetTurn = 90;
    m_Commands.WriteOption208(1);
    m_Commands.WriteOption216(3);
    ASSERT_EQ(Deliver(0), 1);
    EXPECT_EQ(gGameSetup.m_ArmySize, 3u);
    EXPECT_EQ(gGameSetup.m_PeasantCap, 3u);
}

TEST_F(LobbyMessagesTest, TextsAreCutToTheirFields) {
    m_Session.m_Local = 1;
    // The name field holds 20 units with its closing zero, so 25 letters are cut to 19 and the
    // message is 4 + 40 = 44 bytes.
    const std::u16string name25(25, u'n');
    m_Commands.WriteSlotName(0, Plain(name25));
    Bytes bytes = Written();
    EXPECT_EQ(bytes.size(), 4u + 2 * 20);
    ASSERT_EQ(Read(0, bytes), 1);
    EXPECT_EQ(Wide(gGameSetup.m_Slots[0].m_Name), std::u16string(19, u'n'));

    // Around the limit of 100 units with the zero: 99 letters just fit, 100 lose one and 150 lose
    // 51. All three give a message of 202 bytes.
    for (uint32_t length : {99u, 100u, 150u}) {
        const std::u16string line(length, u'c');
        m_Commands.WriteLobbyChat(Plain(line));
        bytes = Written();
        EXPECT_EQ(bytes.size(), 2u + 2 * 100);
        ASSERT_EQ(Read(1, bytes), 1);
        EXPECT_EQ(m_Lobby.m_Chat.back(), "1:" + std::string(99, 'c'));
    }
    // A longer text from a peer's own writer is cut the same way when read.
    Bytes chat;
    PutU16(chat, 0);
    PutText(chat, std::u16string(300, u'z'));
    // The reader must step over the whole text, not just the 99 units it keeps. A leftover 'z'
    // (122) would be taken for an unknown id and the result would be 0.
    ASSERT_EQ(Read(1, chat), 1);
    EXPECT_EQ(m_Lobby.m_Chat.back(), "1:" + std::string(99, 'z'));
}

// A malformed message drops the sender (the area is read no further).
TEST_F(LobbyMessagesTest, MalformedMessagesDropTheSender) {
    m_Session.m_Host = 0;
    m_Session.m_Local = 2;
    struct Case {
        const char* what;
        int sender;
        Bytes bytes;
    };
    // A chat message whose text runs to the end of the area without a closing zero.
    Bytes longText = {0, 0};
    for (int i = 0; i < 10; ++i) PutU16(longText, 'a'); // no zero
    // The short cases break the layout and the numbered ones carry a value outside its range, such
    // as slot 10 where slots run from 0 to 9. The last case shows that one sound message in front
    // does not save the area.
    const Case cases[] = {
        {"unknown id", 0, {31, 0, 0, 0}},
        {"id cut short", 0, {1}},
        {"fixed part cut short", 0, {3, 0, 1, 0, 2, 0, 0, 0}},
        {"text without zero", 0, longText},
        {"slot 10", 0, {2, 0, 10, 0, 1, 0}},
        {"team 5", 0, {2, 0, 1, 0, 5, 0}},
        {"clan 1", 0, {3, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
        {"clan 6", 0, {3, 0, 1, 0, 6, 0, 0, 0, 0, 0}},
        {"state 7", 0, {7, 0, 1, 0, 7, 0}},
        {"colour 8", 0, {9, 0, 1, 0, 8, 0}},
        {"kind 4", 0, {24, 0, 1, 0, 4, 0}},
        {"used count 11", 0, {12, 0, 11, 0}},
        {"kick of player 10", 0, {27, 0, 10, 0}},
        {"level with a path", 0, {4, 0, 0, 0, 0, 0, 1, 0, 0, 0, '.', 0, '.', 0, '/', 0, 'x', 0, 0, 0}},
        {"level named ..", 0, {4, 0, 0, 0, 0, 0, 1, 0, 0, 0, '.', 0, '.', 0, 0, 0}},
        {"a good message, then a cut one", 1, {2, 0, 1, 0, 1, 0, 9, 0}},
    };
    for (const Case& c : cases) {
        // Cases that begin with a sound message may change the set-up, so each starts from a fresh
        // one.
        gGameSetup.Reset();
        EXPECT_EQ(Read(c.sender, c.bytes), 0) << c.what;
    }
    // Sound: a non-host setting its own slot, chat, and the host setting any slot.
    EXPECT_EQ(Read(1, {2, 0, 1, 0, 4, 0, 0, 0, 'h', 0, 0, 0}), 1);
    EXPECT_EQ(Read(0, {9, 0, 5, 0, 7, 0}), 1);
    // The list was not cleared after the cases above, so it speaks for them too: ExecuteLobbyArea
    // reports a malformed area by returning 0 and drops nobody itself.
    EXPECT_TRUE(m_Session.m_Dropped.empty());
    EXPECT_TRUE(m_Session.m_LeftWith.empty());
}

// A well-formed message its sender may not send is refused alone, with its offset: the messages
// around it still apply and the sender stays.
TEST_F(LobbyMessagesTest, AMessageTheSenderMayNotSendIsRefusedAlone) {
    m_Session.m_Host = 0;
    m_Session.m_Local = 2;
    struct Case {
        const char* what;
        int sender;
        Bytes bytes;
        const char* check;
    };
    const Case cases[] = {
        {"another player's slot", 1, {2, 0, 3, 0, 1, 0}, "lobby message for another player's slot"},
        {"an option from a non-host", 1, {14, 0, 1, 0}, "lobby message only the host sends"},
        {"the start from a non-host", 1, {5, 0, 99, 0, 0, 0, 1, 0, 0, 0}, "lobby message only the host sends"},
        {"a kick from a non-host", 3, {27, 0, 1, 0}, "lobby message only the host sends"},
        {"a computer slot from a non-host", 1, [] {
             // Message 26 by hand: id and slot (4 bytes), eleven floats (44) and the computer
             // value (4) make 52, followed by an empty name. It has to be well formed, or it would
             // fail for its layout and not for its sender.
             Bytes b = {26, 0, 1, 0};
             b.resize(52, 0);
             b.push_back(0);
             b.push_back(0);
             return b;
         }(), "lobby message only the host sends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGameSetup.Reset();
        gGameSetup.m_Slots[c.sender].m_InUse = 1;
        // Slot 3 and the army size are what the first two cases try to change, so their values are
        // noted beforehand.
        const uint32_t slotWord = gGameSetup.m_Slots[3].m_SlotWord;
        const uint32_t army = gGameSetup.m_ArmySize;
        // The sender's own clan before and its chat line after the refused message.
        Bytes area = {3, 0, uint8_t(c.sender), 0, 3, 0, 0, 0, 0, 0};
        // The clan message in front takes 10 bytes, so the refusal has to name offset 18 + 10 =
        // 28.
        const size_t refusedAt = area.size();
        area.insert(area.end(), c.bytes.begin(), c.bytes.end());
        const Bytes chat = {0, 0, 'h', 0, 'i', 0, 0, 0};
        area.insert(area.end(), chat.begin(), chat.end());
        m_Lobby.m_Chat.clear();
        K_ClearLastRefusal();
        // Still 1, because a refused message is not a malformed one. Its full length has to be
        // skipped, or the chat line behind it would be read from the wrong place.
        EXPECT_EQ(Read(c.sender, area), 1);
        EXPECT_EQ(K_GetLastRefusal(), std::string("test: ") + c.check + " (offset " + std::to_string(18 + refusedAt) + ")");
        EXPECT_EQ(gGameSetup.m_Slots[c.sender].m_Clan, 3u);
        ASSERT_EQ(m_Lobby.m_Chat.size(), 1u);
        EXPECT_EQ(m_Lobby.m_Chat[0], std::to_string(c.sender) + ":hi");
        // Nothing of the refused message took effect.
        EXPECT_EQ(gGameSetup.m_Slots[3].m_SlotWord, slotWord);
        EXPECT_EQ(gGameSetup.m_ArmySize, army);
        EXPECT_EQ(gGameSetup.m_StartNetTurn, 0u);
        // Slot 1 is the sender's own slot in that case, and the computer message is refused all
        // the same.
        EXPECT_NE(gGameSetup.m_Slots[1].m_State, uint32_t(kSlotComputer));
    }
    EXPECT_TRUE(m_Session.m_Dropped.empty());
    EXPECT_TRUE(m_Session.m_LeftWith.empty());
}

TEST_F(LobbyMessagesTest, PickFreeColourSkipsOtherUsedSlots) {
    struct Case {
        std::vector<int> used; // colour per slot 0..7, -1 unused
        int wanted;
        int slot;
        int expected;
    };
    // The wanted colour is given if no other used slot has it, otherwise the smallest free one.
    // With 0, 1 and 5 taken, slot 3 asks for 5 and gets 2.
    const Case cases[] = {
        {{-1, -1, -1, -1, -1, -1, -1, -1}, 5, 0, 5},
        {{5, -1, -1, -1, -1, -1, -1, -1}, 5, 0, 5}, // its own colour
        {{5, -1, -1, -1, -1, -1, -1, -1}, 5, 1, 0},
        {{0, 1, 5, -1, -1, -1, -1, -1}, 5, 3, 2},
        {{0, 1, 2, 3, 4, 5, 6, -1}, 0, 7, 7},
        {{-1, -1, -1, -1, -1, -1, -1, -1}, 9, 2, 0}, // out of range: the smallest free
    };
    for (const Case& c : cases) {
        gGameSetup.Reset();
        for (int slot = 0; slot < 8; ++slot) {
            gGameSetup.m_Slots[slot].m_InUse = c.used[size_t(slot)] >= 0;
            // An unused slot gets colour 0, which must not count as taken: in the third case slot
            // 1 is given 0 although the unused slots carry it.
            gGameSetup.m_Slots[slot].m_Colour = uint16_t(c.used[size_t(slot)] < 0 ? 0 : c.used[size_t(slot)]);
        }
        // Slots 8 and 9 do not count.
        gGameSetup.m_Slots[8].m_InUse = 1;
        // Slot 8 holds the very colour expected, so the answer would change if that slot were
        // counted.
        gGameSetup.m_Slots[8].m_Colour = uint16_t(c.expected);
        EXPECT_EQ(NetCommands::PickFreeColour(c.wanted, c.slot), c.expected);
    }
}

// The slot check against the used-slot count (2) and the options for watching slots (A: state
// 5 allowed, B: state 6 allowed).
TEST_F(LobbyMessagesTest, CheckSlotMovesWatchersAndRemovesTheRest) {
    struct Case {
        int slot;
        uint32_t kind;
        uint16_t state;
        uint32_t a, b;
        int inUseAfter;
        uint16_t stateAfter;
        int dropped; // -1 none
        int localLeft;
    };
    // Slots 0 and 1 are within the count of 2. Slot 3 in state 0 with only A set moves to state 5
    // and stays. With neither option set it also goes to 5, but the player is dropped, or leaves
    // if it is the local one.
    const Case cases[] = {
        {1, kSlotHuman, 0, 0, 0, 1, 0, -1, 0},     // within: unchanged
        {1, kSlotHuman, 5, 0, 0, 1, 0, -1, 0},     // within, 5 not allowed, nor 6: back to 0
        {1, kSlotHuman, 5, 0, 1, 1, 6, -1, 0},     // 5 not allowed, 6 is
        {1, kSlotHuman, 6, 1, 0, 1, 5, -1, 0},     // 6 not allowed, 5 is
        {3, kSlotHuman, 0, 1, 0, 1, 5, -1, 0},     // beyond: a watcher
        {3, kSlotHuman, 2, 0, 1, 1, 6, -1, 0},
        {3, kSlotHuman, 0, 0, 0, 1, 5, 3, 0},      // beyond, no watchers allowed: dropped
        {4, kSlotHuman, 0, 0, 0, 1, 5, -1, 1},     // the local player leaves
        {3, kSlotComputer, 0, 1, 1, 0, 0, -1, 0},  // a computer beyond the count is reset
        {1, kSlotComputer, 5, 0, 0, 1, 5, -1, 0},  // a computer within is left alone
    };
    for (const Case& c : cases) {
        gGameSetup.Reset();
        // The fakes live as long as the test, so their lists are emptied for each case; otherwise
        // an earlier drop would be counted again.
        m_Session.m_Dropped.clear();
        m_Session.m_LeftWith.clear();
        // Slot 4 is the local player and slot 3 a player in the session, which is why the same
        // check makes one leave and drops the other.
        m_Session.m_Local = 4;
        m_Session.m_In[3] = 1;
        gGameSetup.m_PlayerSlots = 2;
        gGameSetup.m_Options[2] = c.a;
        gGameSetup.m_Options[3] = c.b;
        GameSetupSlot& s = gGameSetup.m_Slots[c.slot];
        s.m_InUse = 1;
        s.m_State = c.kind;
        // The watcher state (0, 5 or 6) is held in m_Team, while m_State holds the kind of slot.
        s.m_Team = c.state;
        m_Commands.CheckSlot(c.slot);
        EXPECT_EQ(int(s.m_InUse), c.inUseAfter) << c.slot << " " << c.state;
        EXPECT_EQ(s.m_Team, c.stateAfter) << c.slot << " " << c.state;
        EXPECT_EQ(m_Session.m_Dropped, c.dropped < 0 ? std::vector<int>() : std::vector<int>{c.dropped});
        // The local player goes back to the front end with text 363.
        EXPECT_EQ(m_Session.m_LeftWith, c.localLeft ? std::vector<uint32_t>{363} : std::vector<uint32_t>());
    }
    // Nothing while the used-slot count is 0.
    gGameSetup.Reset();
    gGameSetup.m_Slots[5].m_InUse = 1;
    m_Commands.CheckSlot(5);
    EXPECT_EQ(gGameSetup.m_Slots[5].m_Team, 0u);
}

TEST_F(LobbyMessagesTest, SlotKindsComputerSlotsStartAndKick) {
    m_Session.m_Local = 0;
    // Slot 3 is left out of the session, so it can become a computer without anyone being dropped.
    m_Session.m_In[0] = m_Session.m_In[2] = 1;
    gGameSetup.m_Slots[1].m_InUse = 1;
    gGameSetup.m_Slots[1].m_Colour = 0;
    gGameSetup.m_Slots[0].m_InUse = 1;
    // Slots 0 and 1 both hold colour 0, which makes 1 the smallest free colour for the new
    // computer.
    gGameSetup.m_Slots[0].m_Colour = 0;

    // A slot outside the session becomes a computer player with a free colour.
    m_Commands.WriteSlotKind(3, kSlotComputer);
    ASSERT_EQ(Deliver(0), 1);
    const GameSetupSlot& c = gGameSetup.m_Slots[3];
    EXPECT_EQ(c.m_InUse, 1u);
    EXPECT_EQ(c.m_State, kSlotComputer);
    // Text 67 and the slot number counted from 1, so slot 3 is shown as 4.
    EXPECT_EQ(Wide(c.m_Name), u"T67 4");
    EXPECT_EQ(c.m_Colour, 1u);
    EXPECT_EQ(m_Session.m_Closed, std::vector<int>{3});

    // Message 26: the profile's values clamped, its name, the computer value; kept by a later 24.
    const float values[11] = {50.0f, 150.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1, 2, 3, 4, 5, 6, 7};
    m_Commands.WriteComputerSlot(3, values, 12, K_String("Turtle"));
    // Sets the same kind once more. The name and profile from message 26 must survive instead of
    // going back to "T67 4".
    m_Commands.WriteSlotKind(3, kSlotComputer);
    ASSERT_EQ(Deliver(0), 1);
    EXPECT_EQ(m_Lobby.m_Profile[0], 50.0f);
    EXPECT_EQ(m_Lobby.m_Profile[1], 100.0f);
    EXPECT_EQ(m_Lobby.m_Profile[2], 0.0f);
    EXPECT_EQ(m_Lobby.m_Profile[3], 0.0f);
    EXPECT_EQ(m_Lobby.m_ProfileName, "Turtle");
    EXPECT_EQ(c.m_AIProfile, 4u);
    EXPECT_EQ(c.m_Word2, 12u);
    EXPECT_EQ(Wide(c.m_Name), u"Turtle");

    // A player in the session whose slot is closed is dropped; an open slot in the session stays.
    gGameSetup.m_Slots[2].m_InUse = 1;
    gGameSetup.m_Slots[2].m_Name = "Jun";
    m_Commands.WriteSlotKind(2, kSlotOpen);
    m_Commands.WriteSlotKind(2, kSlotClosed);
    ASSERT_EQ(Deliver(0), 1);
    // One entry for two messages: opening the slot left its player alone, and closing it caused
    // the drop.
    EXPECT_EQ(m_Session.m_Dropped, std::vector<int>{2});
    EXPECT_EQ(m_Lobby.m_Chat.back(), "-1:Jun T219");
    EXPECT_EQ(gGameSetup.m_Slots[2].m_State, kSlotClosed);

    // The start: stored and asked for when the screen agrees, refused otherwise.
    m_Lobby.m_Ready = 0;
    // Net turn 99 and seed 7. The message reads as valid even when the screen is not ready;
    // nothing is stored and the failure is told instead.
    ASSERT_EQ(Read(0, {5, 0, 99, 0, 0, 0, 7, 0, 0, 0}), 1);
    EXPECT_EQ(m_Lobby.m_StartFailed, 1);
    EXPECT_EQ(gGameSetup.m_StartNetTurn, 0u);
    m_Lobby.m_Ready = 1;
    ASSERT_EQ(Read(0, {5, 0, 99, 0, 0, 0, 7, 0, 0, 0}), 1);
    EXPECT_EQ(gGameSetup.m_StartNetTurn, 99u);
    EXPECT_EQ(gGameSetup.m_Seed, 7u);
    EXPECT_EQ(m_Lobby.m_StartedAt, 99u);

    // A kick, after the start too: another player is dropped, the local player leaves (text 41).
    ASSERT_EQ(Read(0, {27, 0, 6, 0, 27, 0, 0, 0}), 1);
    EXPECT_EQ(m_Session.m_Dropped.back(), 6);
    EXPECT_EQ(m_Session.m_LeftWith, std::vector<uint32_t>{41});
}

// Message 4: a level of the announced size is taken; another size asks for the download, and
// the dialog's first button asks the host for the file.
TEST_F(LobbyMessagesTest, ALevelOfAnotherSizeAsksForTheFile) {
    m_Session.m_Host = 0;
    m_Session.m_Local = 1;
    m_Lobby.m_Folder = ::testing::TempDir() + "lobbylevel";
    const std::string levels = m_Lobby.m_Folder + "/Levels";
    // With -p an already existing folder is no error, so the test can run again in the same place.
    ASSERT_EQ(std::system(("mkdir -p '" + levels + "'").c_str()), 0);
    FILE* f = std::fopen((levels + "/Dunes.rnw").c_str(), "wb");
    ASSERT_TRUE(f);
    // Five bytes, the size the first level message announces.
    std::fwrite("12345", 1, 5, f);
    std::fclose(f);

    m_Commands.WriteLevel(5, K_String("Dunes.rnw"));
    ASSERT_EQ(Deliver(0), 1);
    EXPECT_EQ(Wide(gGameSetup.m_LevelFile), u"Dunes.rnw");
    EXPECT_TRUE(m_Lobby.m_Dialog.empty());
    EXPECT_EQ(m_Lobby.m_Chat.back(), "-1:T215 Dunes.rnw");
    EXPECT_STREQ(m_Commands.GetRequestedLevel(), "");

    // No file of this name was made, which leads to the download dialog just as a wrong size does.
    m_Commands.WriteLevel(6, K_String("Dunes2.rnw"));
    ASSERT_EQ(Deliver(0), 1);
    // rfind with position 0 tests the beginning of the string: layout 2 and text 338, whatever
    // follows.
    EXPECT_EQ(m_Lobby.m_Dialog.rfind("2:T338", 0), 0u);
    // The file the session will take when the host offers it, and its size.
    EXPECT_STREQ(m_Commands.GetRequestedLevel(), "Dunes2.rnw");
    EXPECT_EQ(m_Commands.GetRequestedLevelSize(), 6u);
    ASSERT_TRUE(m_Lobby.m_Handler);
    // Button 0 asks the host for the file, and button 1 further down leaves the lobby with text 0.
    m_Lobby.m_Handler(0, m_Lobby.m_Context);
    ASSERT_EQ(m_Session.m_Direct.size(), 1u);
    EXPECT_EQ(m_Session.m_Direct[0].m_Player, 0);
    // Direct messages have ids of their own: 5 asks for a file here, while 5 in a lobby area is
    // the start.
    Bytes request = {5, 0};
    PutText(request, u"Dunes2.rnw");
    EXPECT_EQ(m_Session.m_Direct[0].m_Bytes, request);
    m_Lobby.m_Handler(1, m_Lobby.m_Context);
    EXPECT_EQ(m_Session.m_LeftWith, std::vector<uint32_t>{0});
}

TEST_F(LobbyMessagesTest, DirectMessages) {
    m_Session.m_Host = 0;
    m_Session.m_Local = 0;
    gGameSetup.m_Slots[2].m_Name = "Ren";
    gGameSetup.m_Password = "lotus";
    // The sender is passed along with the bytes, so SetSender plays no part here.
    auto read = [&](int sender, const Bytes& b) {
        return m_Commands.ReadDirectMessage(sender, b.data(), uint32_t(b.size()));
    };
    // Ping: answered with the same sequence; the answer clears the pending mark.
    EXPECT_EQ(read(2, {0, 0, 0x34, 0x12}), 1);
    ASSERT_EQ(m_Session.m_Direct.size(), 1u);
    EXPECT_EQ(m_Session.m_Direct[0].m_Bytes, (Bytes{1, 0, 0x34, 0x12}));
    // A short ping is passed over with result 1, unlike a chat text without its zero, which gives
    // 0.
    EXPECT_EQ(read(2, {0, 0, 1}), 1); // too short: no answer
    EXPECT_EQ(m_Session.m_Direct.size(), 1u);
    EXPECT_EQ(read(2, {1, 0, 0x34, 0x12}), 1);
    EXPECT_EQ(m_Session.m_PingAnswered, std::vector<int>{2});

    // Chat: "name>> text" with the sound; an ignored sender is not shown; no zero is malformed.
    Bytes chat = {2, 0};
    PutText(chat, u"hello");
    EXPECT_EQ(read(2, chat), 1);
    EXPECT_EQ(m_Lobby.m_ChatList, std::vector<std::string>{"Ren>> hello"});
    EXPECT_EQ(m_Lobby.m_ChatSounds, 1);
    m_Lobby.m_Ignored = 2;
    // Ignoring a player hides the line but the message is still valid, so the result stays 1.
    EXPECT_EQ(read(2, chat), 1);
    EXPECT_EQ(m_Lobby.m_ChatList.size(), 1u);
    EXPECT_EQ(read(2, {2, 0, 'h', 0}), 0);

    // The password: the right one cancels the kick, a wrong one does not.
    Bytes answer = {4, 0};
    PutText(answer, u"lotus");
    Bytes wrong = {4, 0};
    // Differs in the first letter's case alone, so the comparison has to mind upper and lower
    // case.
    PutText(wrong, u"Lotus");
    EXPECT_EQ(read(3, wrong), 1);
    EXPECT_TRUE(m_Session.m_KickCancelled.empty());
    EXPECT_EQ(read(3, answer), 1);
    EXPECT_EQ(m_Session.m_KickCancelled, std::vector<int>{103});

    // Asked for the password: answered only to the host.
    m_Session.m_Local = 3;
    m_Session.m_Direct.clear();
    EXPECT_EQ(read(2, {3, 0}), 1);
    EXPECT_TRUE(m_Session.m_Direct.empty());
    EXPECT_EQ(read(0, {3, 0}), 1);
    ASSERT_EQ(m_Session.m_Direct.size(), 1u);
    EXPECT_EQ(m_Session.m_Direct[0].m_Bytes, answer);
    // 12 is outside slots 0 to 9. The ping is not answered, which the unchanged count below
    // confirms.
    EXPECT_EQ(read(12, {0, 0, 1, 0}), 1); // a sender past the slots is ignored
    EXPECT_EQ(m_Session.m_Direct.size(), 1u);
}

// Level requests are served only for plain names of the levels folder.
TEST_F(LobbyMessagesTest, FileRequestsServeOnlyPlainNames) {
    m_Session.m_Host = 0;
    m_Session.m_Local = 0;
    m_Lobby.m_Folder = "/game";
    // Adds a record of offered files to the fake session, as "player:path", so a refused request
    // shows up as an empty list.
    struct Offer : FakeLobbySession {
        int OfferFile(int player, const char16_t* path) override {
            m_Offers.push_back(std::to_string(player) + ":" + Plain(path).GetNarrow());
            return 1;
        }
        std::vector<std::string> m_Offers;
    } session;
    m_Commands.SetLobbySession(&session);
    // A name passes with one dot and an ending such as .rnw or .kme. Separators, a drive colon, a
    // second dot, an empty name and the 55-unit name are turned away.
    const struct {
        std::u16string name;
        const char* offered; // null: refused
    } cases[] = {
        {u"Dunes.rnw", "1:/game\\Levels\\Dunes.rnw"},
        {u"Isles.kme", "1:/game\\Levels\\Isles.kme"},
        {u"..\\secret.rnw", nullptr},
        {u"a/b.rnw", nullptr},
        {u"C:x.rnw", nullptr},
        {u"two.dots.rnw", nullptr},
        {u"", nullptr},
        {std::u16string(51, u'x') + u".rnw", nullptr},
    };
    for (const auto& c : cases) {
        session.m_Offers.clear();
        Bytes request = {5, 0};
        PutText(request, c.name);
        // The result is 1 for refused names too, so the offer list is the one thing that tells
        // them apart.
        EXPECT_EQ(m_Commands.ReadDirectMessage(1, request.data(), uint32_t(request.size())), 1);
        if (c.offered)
            EXPECT_EQ(session.m_Offers, std::vector<std::string>{c.offered});
        else
            EXPECT_TRUE(session.m_Offers.empty()) << Plain(c.name).GetNarrow();
    }
    // The local session ends with this function while m_Commands lives on, so the fixture's own
    // session is put back.
    m_Commands.SetLobbySession(&m_Session);
}

} // namespace lobbymessages_test
