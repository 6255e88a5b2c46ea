// Two peer programs on 127.0.0.1: one hosts on the game's port, one joins; lobby messages set
// the joiner's name, clan, colour and team on both; the host starts the game and both play 300
// net turns of scripted commands at ten times speed, logging the same commands every turn.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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

TEST(LobbyProcess, TwoPeersAgreeOnTheLobbyAndEveryNetTurn) {
    TempDir dir;
    const std::string peer = std::string("'") + LOBBY_PEER_PATH + "'";
    const std::string common = " --turns 300 --fast --timeout 50";
    const std::string host = peer + " --port 7175 --log '" + dir.Native("host.log") + "'" + common +
                             " --script 'name:Hiro kind:1:0 used:2 players:2 wait:3 start'";
    const std::string join = peer + " --port 23176 --join 7175 --log '" + dir.Native("join.log") +
                             "'" + common + " --script 'team:1 clan:3 colour:4 name:Aiko'";
    std::string out;
    // The host first; the joiner searches for it for 4 s of its clock.
    const int code = RunCommand("(" + host + " & h=$!; sleep 0.3; " + join +
                                    "; j=$?; wait $h; echo \"exit $? $j\") 2>&1",
                                &out);
    ASSERT_EQ(code, 0) << out;
    ASSERT_NE(out.find("exit 0 0"), std::string::npos) << out;
    const std::string hostLog = dir.ReadFile("host.log"), joinLog = dir.ReadFile("join.log");
    const std::vector<std::string> hostTurns = Lines(hostLog, "netturn ");
    ASSERT_EQ(hostTurns.size(), 300u);
    EXPECT_EQ(Lines(joinLog, "netturn "), hostTurns);
    // Both players' commands reach both every net turn, once the packets sent ahead of the
    // game's first turn are through.
    size_t both = 0;
    for (const std::string& line : hostTurns) both += line.find(" commands 2 ") != std::string::npos;
    EXPECT_GE(both, 290u);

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

} // namespace lobbyprocess_test
