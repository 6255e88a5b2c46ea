// Two peer programs on 127.0.0.1: one hosts on the game's port, one joins; lobby messages set
// the joiner's name, clan, colour and team on both; the host starts the game and both play
// net turns of scripted commands at ten times speed, logging the same commands every turn, with
// and without socket faults.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace lobbyprocess_test {

using testing_support::RunCommand;
using testing_support::TempDir;

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// Runs the host and the joiner; their logs in *pHost and *pJoin. Empty when both exited 0,
// else what they said.
std::string RunPair(const TempDir& dir, uint32_t turns, const std::string& hostOptions,
                    const std::string& joinOptions, std::string* pHost, std::string* pJoin,
                    uint32_t timeout = 50) {
    const std::string peer = std::string("'") + LOBBY_PEER_PATH + "'";
    const std::string common =
        " --turns " + std::to_string(turns) + " --fast --timeout " + std::to_string(timeout);
    const std::string host = peer + " --port 7175 --log '" + dir.Native("host.log") + "'" + common +
                             hostOptions +
                             " --script 'name:Hiro kind:1:0 used:2 players:2 wait:3 start'";
    const std::string join = peer + " --port 23176 --join 7175 --log '" + dir.Native("join.log") +
                             "'" + common + joinOptions +
                             " --script 'team:1 clan:3 colour:4 name:Aiko'";
    std::string out;
    // The host first; the joiner searches for it for 4 s of its clock.
    const int code = RunCommand("(" + host + " & h=$!; sleep 0.3; " + join +
                                    "; j=$?; wait $h; echo \"exit $? $j\") 2>&1",
                                &out);
    *pHost = dir.ReadFile("host.log");
    *pJoin = dir.ReadFile("join.log");
    return code == 0 && out.find("exit 0 0") != std::string::npos ? std::string() : out + " ";
}

void ExpectAgreement(const std::string& hostLog, const std::string& joinLog, size_t turns) {
    const std::vector<std::string> hostTurns = Lines(hostLog, "netturn ");
    ASSERT_EQ(hostTurns.size(), turns);
    EXPECT_EQ(Lines(joinLog, "netturn "), hostTurns);
    // Both players' commands reach both every net turn, once the packets sent ahead of the
    // game's first turn are through.
    size_t both = 0;
    for (const std::string& line : hostTurns) both += line.find(" commands 2 ") != std::string::npos;
    EXPECT_GE(both, turns - 10);

    const std::vector<std::string> slots = Lines(hostLog, "slot ");
    EXPECT_EQ(Lines(joinLog, "slot "), slots);
    ASSERT_GE(slots.size(), 2u);
    EXPECT_EQ(slots[0], "slot 0 inuse 1 kind 3 name Hiro team 2/2 clan 0 colour 0 state 0");
    EXPECT_EQ(slots[1], "slot 1 inuse 1 kind 3 name Aiko team 1/2 clan 3 colour 4 state 0");
    const std::vector<std::string> hostStart = Lines(hostLog, "start "), joinStart = Lines(joinLog, "start ");
    ASSERT_EQ(hostStart.size(), 1u);
    ASSERT_EQ(joinStart.size(), 1u);
    EXPECT_EQ(hostStart[0].substr(0, hostStart[0].find(" local")),
              joinStart[0].substr(0, joinStart[0].find(" local")));
}

// One test for every run: they share the game's port and must not run side by side. The
// second loses 5 % of the datagrams and doubles 2.5 % on both sides, in a game protected by a
// password the joiner gives; in the third the joiner gives a wrong one and is kicked.
TEST(LobbyProcess, TwoPeersAgreeOnTheLobbyAndEveryNetTurnWithAndWithoutSocketFaults) {
    std::string hostLog, joinLog;
    {
        TempDir dir;
        const std::string failure = RunPair(dir, 300, "", "", &hostLog, &joinLog);
        ASSERT_TRUE(failure.empty()) << failure;
        ExpectAgreement(hostLog, joinLog, 300);
    }
    {
        TempDir dir;
        const std::string failure =
            RunPair(dir, 100, " --drop 5 --seed 3 --password lotus",
                    " --drop 5 --seed 9 --password lotus", &hostLog, &joinLog);
        ASSERT_TRUE(failure.empty()) << failure;
        ExpectAgreement(hostLog, joinLog, 100);
    }
    TempDir dir;
    const std::string failure = RunPair(dir, 30, " --password lotus", " --password Lotus",
                                        &hostLog, &joinLog, 8);
    EXPECT_NE(failure.find("dialog 0 T41\n"), std::string::npos) << failure;
    const std::vector<std::string> slots = Lines(hostLog, "slot 1 ");
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].find("slot 1 inuse 0"), 0u) << slots[0];
}

} // namespace lobbyprocess_test
