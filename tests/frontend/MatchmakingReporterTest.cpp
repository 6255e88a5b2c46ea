// The reporter's heartbeat rule on a test clock, and the four answers byte for byte from set-ups
// (with the test text table, where text id N reads "TN").
#include "FrontEndFixture.h"
#include "K_Matchmaking/K_Matchmaking.h"
#include "buildings/GameSetup.h"
#include "frontend/MatchmakingReporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend_test {
namespace {

K_String SlotText(const char* text) {
    K_String out;
    out.SetNarrow(text);
    return out;
}

uint32_t gNow = 0;
uint32_t TestClock() {
    return gNow;
}
void CountHeartbeat(void* param) {
    ++*static_cast<int*>(param);
}
void NoAnswer(char*, int, void*) {}

TEST(MatchmakingReporterTest, HeartbeatsAtMostEvery30Seconds) {
    MatchKitSetServer("127.0.0.1", 9); // nothing answers: reports only go out
    struct Step {
        uint32_t m_Time;
        char m_Call; // 'c' a set-up change (SendHeartbeat), 't' Think
        int m_Heartbeats;
    };
    // A burst inside 30 s leaves one pending heartbeat, sent by the first Think once 30 s are
    // over; a change after a quiet 30 s goes at once. The last rows cross the counter's wrap.
    const Step steps[] = {{31000, 'c', 1}, {32000, 'c', 1}, {40000, 'c', 1}, {60000, 'c', 1},
                          {60999, 't', 1}, {61000, 't', 2}, {70000, 't', 2}, {91001, 'c', 3},
                          {0xFFFFF000u, 'c', 4}, {0x00004000u, 'c', 4}, {0x00007000u, 't', 5}};
    MatchmakingReporter reporter;
    int heartbeats = 0;
    reporter.SetClock(TestClock);
    reporter.SetHeartbeatSink(CountHeartbeat, &heartbeats);
    reporter.SendHeartbeat(); // not active: nothing, not even pending
    EXPECT_EQ(reporter.IsHeartbeatPending(), 0);
    for (int kind = 0; kind < 4; ++kind) reporter.SetCallback(kind, NoAnswer);
    reporter.SetGame("kaidomar", "Xk4p9Q", MatchmakingReporter::kBasePort);
    gNow = 1000;
    reporter.Start();
    ASSERT_EQ(reporter.IsActive(), 1);
    for (const Step& step : steps) {
        gNow = step.m_Time;
        if (step.m_Call == 'c')
            reporter.SendHeartbeat();
        else
            reporter.Think();
        EXPECT_EQ(heartbeats, step.m_Heartbeats) << "at " << step.m_Time;
    }
    reporter.Stop();
    EXPECT_EQ(reporter.IsActive(), 0);
    gNow += 40000;
    reporter.SendHeartbeat();
    EXPECT_EQ(heartbeats, 5);
}

using MatchmakingAnswersTest = ProgramFolder;

struct SlotSpec {
    uint32_t m_State;
    const char* m_Name; // null: slot not in use
    uint32_t m_Clan;
    uint16_t m_Team;
};

void Fill(GameSetup& setup, const std::vector<SlotSpec>& slots) {
    setup.Reset();
    for (size_t i = 0; i < slots.size(); ++i) {
        setup.m_Slots[i].m_State = slots[i].m_State;
        setup.m_Slots[i].m_InUse = slots[i].m_Name ? 1 : 0;
        setup.m_Slots[i].m_Name = SlotText(slots[i].m_Name ? slots[i].m_Name : "");
        setup.m_Slots[i].m_Clan = slots[i].m_Clan;
        setup.m_Slots[i].m_Team = slots[i].m_Team;
    }
}

std::string All(OnlineLobby::ReportSource& source, int size = 2048) {
    std::vector<char> buffer(size_t(size), 'x');
    OnlineLobby::ReportBasic(buffer.data(), size, &source);
    OnlineLobby::ReportInfo(buffer.data(), size, &source);
    OnlineLobby::ReportRules(buffer.data(), size, &source);
    OnlineLobby::ReportPlayers(buffer.data(), size, &source);
    return std::string(buffer.data());
}

TEST_F(MatchmakingAnswersTest, FourAnswersByteExact) {
    GameSetup setup;
    OnlineLobby::ReportSource source;
    source.m_pSetup = &setup;
    source.m_Version = K_String("1.50q");

    // 8 positions, 3 humans and a computer, four open; a "\" in the names is dropped.
    Fill(setup, {{kSlotHuman, "Ann", 0, 1}, {kSlotHuman, "B\\o", 1, 2}, {kSlotHuman, nullptr, 2, 0},
                 {kSlotComputer, "Cy", 5, 3}, {kSlotOpen, nullptr, 0, 0}, {kSlotOpen, nullptr, 0, 0},
                 {kSlotOpen, nullptr, 0, 0}, {kSlotOpen, nullptr, 0, 0}});
    setup.m_GameName = K_String("Ann's \\game");
    setup.m_LevelFile = K_String("Plains.rnw");
    setup.m_GameType = 1;
    source.m_LevelPlayerCount = 8;
    EXPECT_EQ(All(source),
              "\\gamename\\kaidomar\\gamever\\1.50q\\location\\93105"
              "\\hostname\\Ann's game\\hostport\\7175\\mapfile\\Plains.rnw\\mapname\\Plains.rnw"
              "\\gametype\\T154\\enumgametype\\1\\numplayers\\4\\maxplayers\\8"
              "\\gamemode\\openplaying\\version\\1.50q\\passwordProtected\\0"
              "\\internalVersion\\1.516000\\usedPlayerSlotCount\\4\\unclosedPlayerSlotCount\\8"
              "\\freeObserverSlotCount\\0"
              "\\sarmysize\\1\\stownsize\\0\\sresources\\2\\shorses\\2\\speasantcap\\1"
              "\\sriceregrow\\2\\syinyang\\1\\sgamespeed\\4\\password\\0\\stimelimit\\0"
              "\\player_0\\Ann\\ping_0\\200\\clan_0\\Vovivu\\team_0\\1\\"
              "\\player_1\\Bo\\ping_1\\200\\clan_1\\\\team_1\\2\\"
              "\\player_3\\Cy\\ping_3\\200\\clan_3\\Vado\\team_3\\3\\");

    // 4 positions: closed places lower the maximum, open ones past the level are observers; an
    // expansion set-up reports its version with a "W".
    Fill(setup, {{kSlotHuman, nullptr, 0, 0}, {kSlotOpen, nullptr, 0, 0}, {kSlotClosed, nullptr, 0, 0},
                 {kSlotHuman, nullptr, 0, 0}, {kSlotOpen, nullptr, 0, 0}, {kSlotClosed, nullptr, 0, 0},
                 {kSlotOpen, nullptr, 0, 0}, {kSlotOpen, nullptr, 0, 0}});
    setup.m_bExpansion = 1;
    setup.m_PasswordFlag = 1;
    setup.m_GameType = 3;
    setup.m_TimeLimit = 2;
    source.m_LevelPlayerCount = 4;
    std::string answers = All(source);
    EXPECT_EQ(answers.substr(0, 48), "\\gamename\\kaidomar\\gamever\\W1.50q\\location\\93105");
    for (const char* pair :
         {"\\gametype\\T287\\enumgametype\\3\\numplayers\\2\\maxplayers\\6\\", "\\version\\W1.50q\\",
          "\\passwordProtected\\1\\", "\\usedPlayerSlotCount\\2\\unclosedPlayerSlotCount\\3"
          "\\freeObserverSlotCount\\3\\", "\\password\\1\\stimelimit\\2"})
        EXPECT_NE(answers.find(pair), std::string::npos) << pair;
    EXPECT_EQ(answers.find("player_"), std::string::npos);

    // The answers never pass the kit's buffer (the buffer has exactly this size).
    EXPECT_EQ(All(source, 40).size(), 39u);
}

} // namespace
} // namespace frontend_test
