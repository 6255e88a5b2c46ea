// Two game programs on 127.0.0.1 play one network game of the demo skirmish: one hosts, one
// joins, the host starts, both armies (soldiers and peasants) are ordered into battle, and both
// processes give the same sync value every game turn and end with the same losses.
#include "support/DemoGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace gameprocess_test {

using testing_support::RunCommand;
using testing_support::TempDir;

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

TEST(GameProcess, TwoProgramsPlayingOneNetworkGameAgreeEveryTurn) {
    TempDir game;
    std::string out;
    const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
    ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, game.Path(), &out)) << out;
    ASSERT_EQ(RunCommand("cd '" + std::string(KAIDOMAR_SOURCE_DIR) + "' && '" + kdata +
                             "' record build gamesetup content/demo/setups/Skirmish.txt '" +
                             game.Native("Skirmish") + "' 2>&1",
                         &out),
              0)
        << out;
    const uint32_t kTurns = 900; // the armies meet and fight well before
    const std::string peer = std::string("'") + GAME_PEER_PATH + "' --game '" + game.Path() +
                             "' --setup Skirmish --fast --timeout 1200 --turns " + std::to_string(kTurns);
    const std::string line = "(" + peer + " --log '" + game.Native("host.log") + "' & h=$!; sleep 0.5; " + peer +
                             " --join --port 23176 --log '" + game.Native("join.log") +
                             "' & j=$!; wait $h; a=$?; wait $j; b=$?; echo \"exit $a $b\") 2>&1";
    ASSERT_EQ(RunCommand(line, &out), 0);
    EXPECT_NE(out.find("exit 0 0\n"), std::string::npos) << out;
    const std::string host = game.ReadFile("host.log"), join = game.ReadFile("join.log");
    const std::vector<std::string> hostStart = Lines(host, "start "), joinStart = Lines(join, "start ");
    ASSERT_EQ(hostStart.size(), 1u) << out;
    ASSERT_EQ(joinStart.size(), 1u) << out;
    // The same start turn; the host plays slot 0, the joiner slot 1.
    EXPECT_EQ(hostStart[0].substr(0, hostStart[0].find(" local")) + " local 0", hostStart[0]);
    EXPECT_EQ(hostStart[0].substr(0, hostStart[0].find(" local")) + " local 1", joinStart[0]);
    const std::vector<std::string> a = Lines(host, "turn "), b = Lines(join, "turn ");
    ASSERT_EQ(a.size(), kTurns);
    ASSERT_EQ(b.size(), kTurns);
    for (uint32_t t = 0; t < kTurns; ++t) ASSERT_EQ(a[t], b[t]) << "the first turn the two games differ";
    // Both armies were ordered into battle: the same losses on both sides of the wire.
    const std::vector<std::string> hostSides = Lines(host, "player "), joinSides = Lines(join, "player ");
    ASSERT_EQ(hostSides.size(), 2u);
    EXPECT_EQ(hostSides, joinSides);
    EXPECT_EQ(Lines(host, "armies "), std::vector<std::string>{"armies 8 8"});
    unsigned living0 = 0, living1 = 0;
    ASSERT_EQ(std::sscanf(hostSides[0].c_str(), "player 0 living %u", &living0), 1);
    ASSERT_EQ(std::sscanf(hostSides[1].c_str(), "player 1 living %u", &living1), 1);
    EXPECT_LT(living0 + living1, 16u);
}

} // namespace gameprocess_test
