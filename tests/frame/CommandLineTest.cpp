#include "frame/CommandLine.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cstring>
#include <string>
#include <vector>

namespace commandline_test {

std::string Text(const K_String& s) {
    const char* narrow = s.GetNarrow();
    return narrow ? narrow : "";
}

struct LookupCase {
    const char* line;
    const char* key;
    bool found;
    const char* value;
};

// Lines as a launcher or a shell would give them, the program first.
const LookupCase kLookups[] = {
    // Whole lines are lower-cased, values too; keys are found in any case and with any prefix.
    {"kaidomar -NAME Anne-Marie", "name", true, "anne-marie"},
    {"kaidomar +Name Anne-Marie", "Name", true, "anne-marie"},
    {"kaidomar /name Anne-Marie", "NAME", true, "anne-marie"},
    // The hyphen prefix is tried first, then plus, then slash.
    {"kaidomar /name slash -name hyphen", "name", true, "hyphen"},
    {"kaidomar /name slash +name plus", "name", true, "plus"},
    // Only whole tokens after the program.
    {"/games/my-name/-name/kaidomar -room x", "name", false, ""},
    {"kaidomar -hostile", "host", false, ""},
    {"kaidomar -names bob", "name", false, ""},
    {"kaidomar --name bob", "name", false, ""},
    {"kaidomar name bob", "name", false, ""},
    // A value is the whole next token, unless that is a launch key.
    {"kaidomar -host -name bob", "host", true, ""},
    {"kaidomar -host -name bob", "name", true, "bob"},
    {"kaidomar -name", "name", true, ""},
    {"kaidomar -map /levels/Big.map", "map", true, "/levels/big.map"},
    {"kaidomar -name -bob-", "name", true, "-bob-"},
    {"kaidomar -port -5", "port", true, "-5"},
    // Quotes group blanks into one token and go; blanks inside stay.
    {"kaidomar -name \"Anne Marie\" -room lobby", "name", true, "anne marie"},
    {"kaidomar -name \"  Anne  \" -room lobby", "name", true, "  anne  "},
    {"\"/opt/Kaidomar Game/kaidomar\"   -host", "host", true, ""},
    {"kaidomar -room \"\"", "room", true, ""},
    {"", "name", false, ""},
};

TEST(CommandLine, OptionsAreWholeTokensAfterTheProgram) {
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(testing::Message() << c.line << " / " << c.key);
        CommandLine line;
        EXPECT_EQ(line.InitFromText(c.line), 1);
        K_String value;
        value.SetNarrow("untouched");
        EXPECT_EQ(line.GetValue(c.key, value), c.found ? 1 : 0);
        EXPECT_EQ(Text(value), c.found ? std::string(c.value) : std::string("untouched"));
    }
}

TEST(CommandLine, ArgumentsAreTokensAsTheyCame) {
    // From a shell, quotes are gone already; quotes inside an argument are dropped at its ends.
    const char* argv[] = {
        "/home/anne/-connect/kaidomar", "-Name", "\"Anne Marie\"", "-connect", "10.0.0.2", nullptr};
    CommandLine line;
    EXPECT_EQ(line.Init(5, argv), 1);
    K_String value;
    ASSERT_EQ(line.GetValue("name", value), 1);
    EXPECT_EQ(Text(value), "anne marie");
    ASSERT_EQ(line.GetValue("connect", value), 1);
    EXPECT_EQ(Text(value), "10.0.0.2");
    EXPECT_NE(Text(line.GetText()).find("-name"), std::string::npos);
}

TEST(CommandLine, ThePasswordNeverReachesTheLogText) {
    const char* const kLines[] = {
        "kaidomar -name bob -password Secret1 -room main",
        "kaidomar /PASSWORD Secret1",
        "kaidomar -password=Secret1",
        "kaidomar -password \"Secret1 and more\"",
    };
    for (const char* text : kLines) {
        SCOPED_TRACE(text);
        CommandLine line;
        line.InitFromText(text);
        K_String log;
        line.GetLogText(log);
        EXPECT_EQ(Text(log).find("secret1"), std::string::npos) << Text(log);
        EXPECT_NE(Text(log).find("kaidomar"), std::string::npos);
    }
    CommandLine line;
    line.InitFromText("kaidomar -password -room main");
    K_String log;
    line.GetLogText(log);
    EXPECT_EQ(Text(log), "kaidomar -password -room main"); // no value: nothing to hide
}

struct LaunchCase {
    const char* line;
    int32_t networkGame;
    int launchPending;
    int matchmaking;
    int hasHost;
    uint8_t host[4];
    uint16_t port;
    int connectFailed;
};

const LaunchCase kLaunches[] = {
    {"kaidomar", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 0},
    {"kaidomar -host", 1, 1, 1, 0, {0, 0, 0, 0}, 0, 0},
    {"kaidomar -host -nogamespy", 1, 1, 0, 0, {0, 0, 0, 0}, 0, 0},
    // Hosting wins; the address is not read.
    {"kaidomar -host -connect 10.0.0.2", 1, 1, 1, 0, {0, 0, 0, 0}, 0, 0},
    {"kaidomar -connect 192.168.1.20", 2, 1, 1, 1, {192, 168, 1, 20}, 7175, 0},
    {"kaidomar -connect 10.0.0.2 -port 6000 -nogamespy", 2, 1, 0, 1, {10, 0, 0, 2}, 6000, 0},
    {"kaidomar -connect 10.0.0.2 -port 0", 2, 1, 1, 1, {10, 0, 0, 2}, 7175, 0},
    {"kaidomar -connect 10.0.0.2 -port abc", 2, 1, 1, 1, {10, 0, 0, 2}, 7175, 0},
    // No numeric address: no host, no launch, reported.
    {"kaidomar -connect server.example.com", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect 12abc", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect 1.2.3", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect 1.2.3.4.5", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect 256.1.1.1", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect 0.0.0.0", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect 255.255.255.255", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect 10.0.0.2 -port 70000", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
    {"kaidomar -connect 10.0.0.2 -port -5", 0, 0, 0, 0, {0, 0, 0, 0}, 0, 1},
};

TEST(CommandLine, OnlineLaunches) {
    for (const LaunchCase& c : kLaunches) {
        SCOPED_TRACE(c.line);
        CommandLine line;
        line.InitFromText(c.line);
        LaunchSettings launch;
        launch.m_NetworkGame = 99; // every field starts from its reset value
        EXPECT_EQ(ApplyCommandLine(line, launch), 1);
        EXPECT_EQ(launch.m_NetworkGame, c.networkGame);
        EXPECT_EQ(launch.m_LaunchPending, c.launchPending);
        EXPECT_EQ(launch.m_MatchmakingLaunch, c.matchmaking);
        EXPECT_EQ(launch.m_HasHostAddress, c.hasHost);
        EXPECT_EQ(std::memcmp(launch.m_HostAddress, c.host, 4), 0);
        EXPECT_EQ(launch.m_HostPort, c.port);
        EXPECT_EQ(launch.m_ConnectFailed, c.connectFailed);
        EXPECT_EQ(launch.m_ExpansionContent, c.networkGame != 0 || c.connectFailed ? 1 : 0);
        EXPECT_EQ(launch.m_UserSkip, 1);
        EXPECT_EQ(launch.m_LevelPlacements, 1);
    }
}

TEST(CommandLine, PlayerAndLobbySettings) {
    const char* argv[] = {
        "kaidomar", "-map",  "Levels\\Custom.MAP", "-name",       "Anne-Marie", "-password",
        "Se-cret",  "-room", "Main Hall",          "-maxplayers", "4"};
    CommandLine line;
    LaunchSettings launch;
    EXPECT_EQ(ParseCommandLine(line, 11, argv, launch), 1);
    EXPECT_EQ(launch.m_HasLevelPath, 1);
    EXPECT_EQ(Text(launch.m_LevelPath), "levels\\custom.map");
    EXPECT_EQ(launch.m_HasPlayerName, 1);
    EXPECT_EQ(Text(launch.m_PlayerName), "anne-marie");
    EXPECT_EQ(Text(launch.m_LobbyPassword), "se-cret");
    EXPECT_EQ(Text(launch.m_LobbyRoom), "main hall");
    EXPECT_EQ(launch.m_NetworkGame, 0);

    const char* bare[] = {"kaidomar", "-name"};
    EXPECT_EQ(ParseCommandLine(line, 2, bare, launch), 1);
    EXPECT_EQ(launch.m_HasLevelPath, 0);
    EXPECT_EQ(launch.m_HasPlayerName, 0); // an empty name changes nothing
    EXPECT_EQ(Text(launch.m_LobbyPassword), "");
}

// A launcher (or a script gone wrong) may pass a very long line: joining it takes time in
// proportion to its length, so start-up is not held up for seconds by its own command line.
// The processor seconds one join of `count` arguments and its log text take (processor time,
// so that a busy machine does not make a linear join look slow).
double JoinSeconds(int count, CommandLine& line, K_String& log) {
    std::vector<std::string> arguments = {"kaidomar"};
    for (int i = 1; i < count; ++i) arguments.push_back("Arg" + std::to_string(i));
    arguments.push_back("-NAME");
    arguments.push_back("Last");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const std::clock_t start = std::clock();
    line.Init(int(argv.size()), argv.data());
    line.GetLogText(log);
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

TEST(CommandLine, AVeryLongLineIsJoinedInLinearTime) {
    // Eight times the arguments take about eight times as long when the join is linear; the
    // old join, which copied the whole line for every argument, took sixty-four times as long.
    CommandLine small;
    K_String smallLog;
    const double smallSeconds = JoinSeconds(25000, small, smallLog);
    CommandLine line;
    K_String log;
    const double seconds = JoinSeconds(200000, line, log);
    EXPECT_LT(seconds, 24.0 * smallSeconds + 0.05);

    K_String value;
    EXPECT_TRUE(line.GetValue("name", value));
    EXPECT_EQ(Text(value), "last");
    const std::string text = Text(line.GetText());
    EXPECT_EQ(text.compare(0, 19, "kaidomar arg1 arg2 "), 0);
    EXPECT_EQ(text.size(), Text(log).size());
    EXPECT_EQ(text.substr(text.size() - 20), "arg199999 -name last");
}

} // namespace commandline_test
