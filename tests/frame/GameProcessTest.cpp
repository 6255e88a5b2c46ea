// Two game programs on 127.0.0.1 play one network game of the demo skirmish: one hosts, one
// joins, the host starts, both armies (soldiers and peasants) are ordered into battle, and both
// processes give the same sync value every game turn and end with the same losses.
#include "support/DemoGame.h"
#include "support/FreePorts.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace gameprocess_test {

// The level file the host of the pages runs changes to.
constexpr const char* kSecondMap = "Second.rnw";

using testing_support::RunCommand;
using testing_support::TempDir;

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// The demo game folder with the skirmish's set-up record; "" when made, else what failed.
std::string MakeGame(const TempDir& game) {
    std::string out;
    const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
    if (!testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, game.Path(), &out)) return out + " ";
    if (RunCommand("cd '" + std::string(KAIDOMAR_SOURCE_DIR) + "' && '" + kdata +
                       "' record build gamesetup content/demo/setups/Skirmish.txt '" + game.Native("Skirmish") + "' 2>&1",
                   &out) != 0)
        return out + " ";
    if (RunCommand("cd '" + std::string(KAIDOMAR_SOURCE_DIR) + "' && '" + kdata +
                       "' record build gamesetup content/demo/setups/FourComputers.txt '" +
                       game.Native("FourComputers") + "' 2>&1",
                   &out) != 0)
        return out + " ";
    return "";
}

// The commands of the last packet a single-player run sent up to line `at` of its log (the
// turn where runs part ran them), decoded by kdata; the peer writes each beside its log.
std::string DecodeLastPacket(const std::string& logText, const std::string& logPath, int at) {
    std::istringstream in(logText);
    std::string line, net;
    for (int n = 1; n <= at && std::getline(in, line); ++n)
        if (line.compare(0, 7, "packet ") == 0) net = line.substr(7, line.find(' ', 7) - 7);
    if (net.empty()) return "\nno commands were sent before it";
    std::string out;
    RunCommand("'" + std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata' commands dump '" + logPath + ".packet" +
                   net + "' 2>&1",
               &out);
    return "\nthe commands of net turn " + net + " in " + logPath + ":\n" + out;
}

// `count` ports free on this machine now, as --host-port and --port values of the host and each
// joiner; empty when none were found.
std::vector<std::string> FreePorts(uint32_t count) {
    const uint16_t first = testing_support::FreeUdpPorts(count);
    std::vector<std::string> ports;
    for (uint32_t i = 0; first && i < count; ++i) ports.push_back(std::to_string(first + i));
    return ports;
}

// The game folder's INI file names a game port free on this machine now (with the join ports
// below and the lobby port above it free too); 0 when none was found.
uint16_t UseFreeGamePort(const TempDir& game) {
    const uint16_t first = testing_support::FreeUdpPorts(4);
    if (!first) return 0;
    game.WriteFile("Kaidomar.ini", game.ReadFile("Kaidomar.ini") + "\n[Network]\nPort=" + std::to_string(first + 1) + "\n");
    return uint16_t(first + 1);
}

// The peer program's command line without its role and log: `players` human sides, ended by
// their time-out (real seconds) if their turns have not all been played by then.
std::string PeerCommand(const TempDir& game, uint32_t turns, int players, uint32_t timeout = 240) {
    return std::string("'") + GAME_PEER_PATH + "' --game '" + game.Path() + "' --setup Skirmish --fast --timeout " +
           std::to_string(timeout) + " --players " + std::to_string(players) + " --turns " + std::to_string(turns);
}

// The single-player runs with frames between their turns take a pass, and a sleep, for every
// game turn: on two cores of a busy machine such a run took more than 240 s for its 2,000 turns.
constexpr uint32_t kFramesTimeout = 900;

// Two peers' logs of one game: `turns` turn lines each, alike line for line, and the same
// sides left at the end.
void ExpectLogsAgree(const std::string& host, const std::string& join, uint32_t turns, const std::string& out) {
    const std::vector<std::string> a = Lines(host, "turn "), b = Lines(join, "turn ");
    ASSERT_EQ(a.size(), turns) << out;
    ASSERT_EQ(b.size(), turns) << out;
    for (uint32_t t = 0; t < turns; ++t) ASSERT_EQ(a[t], b[t]) << "the first turn the two games differ";
    EXPECT_EQ(Lines(host, "player "), Lines(join, "player "));
}

// Waits (a shell loop; the programs may start slowly on a loaded machine) until `file` holds
// `text`, at most `seconds`.
std::string WaitFor(const std::string& file, const std::string& text, int seconds) {
    return "for i in $(seq " + std::to_string(seconds * 10) + "); do grep -q '" + text + "' '" + file +
           "' 2>/dev/null && break; sleep 0.1; done; ";
}

// The shell line that runs `peer` as host (host.log) and, once the host says it hosts, as a
// joiner (join.log), and prints "exit A B" with their exit codes.
// The host on a free port and the joiner from another; "" when no two ports are free.
std::string TwoPeersLine(const TempDir& game, const std::string& command) {
    const std::vector<std::string> ports = FreePorts(2);
    if (ports.size() != 2) return "";
    const std::string peer = command + " --host-port " + ports[0];
    return "(" + peer + " --log '" + game.Native("host.log") + "' & h=$!; " + WaitFor(game.Native("host.log"), "hosting", 300) +
           peer + " --join --port " + ports[1] + " --log '" + game.Native("join.log") +
           "' & j=$!; wait $h; a=$?; wait $j; b=$?; echo \"exit $a $b\") 2>&1";
}

TEST(GameProcess, TwoProgramsPlayingOneNetworkGameAgreeEveryTurn) {
    TempDir game;
    ASSERT_EQ(MakeGame(game), "");
    std::string out;
    const uint32_t kTurns = 900; // the armies meet and fight well before
    const std::string line = TwoPeersLine(game, PeerCommand(game, kTurns, 2));
    ASSERT_FALSE(line.empty()) << "no free UDP ports";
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

// The network game with gear (game_peer --scenario gear): each program aims its side's targeted
// gear at the other side and switches the rest on, so each runs one side's gear as its local
// player's and the other's as a remote player's. Every turn's sync value and each unit's gear
// at the end agree, each side's gear was used, and aimed gear spent a charge.
TEST(GameProcess, GearAimedByTheLocalOrARemotePlayerPlaysTheSameInBothPrograms) {
    TempDir game;
    ASSERT_EQ(MakeGame(game), "");
    std::string out;
    const uint32_t kTurns = 600;
    const std::string line = TwoPeersLine(game, PeerCommand(game, kTurns, 2) + " --scenario gear");
    ASSERT_FALSE(line.empty()) << "no free UDP ports";
    ASSERT_EQ(RunCommand(line, &out), 0);
    EXPECT_NE(out.find("exit 0 0\n"), std::string::npos) << out;
    const std::string host = game.ReadFile("host.log"), join = game.ReadFile("join.log");
    ASSERT_NO_FATAL_FAILURE(ExpectLogsAgree(host, join, kTurns, out));
    const std::vector<std::string> gear = Lines(host, "gear ");
    EXPECT_EQ(gear, Lines(join, "gear "));
    int used[2] = {0, 0}, on[2] = {0, 0};
    for (const std::string& g : gear) {
        int player = 0, type = 0, isOn = 0, charges = 0, of = 0;
        unsigned unit = 0;
        ASSERT_EQ(std::sscanf(g.c_str(), "gear player %d unit %x type %d on %d charges %d of %d", &player, &unit, &type,
                              &isOn, &charges, &of),
                  6)
            << g;
        ASSERT_TRUE(player == 0 || player == 1) << g;
        used[player] += of > 0 && charges < of;
        on[player] += of == 0 && isOn;
    }
    EXPECT_GT(used[0] + on[0], 0) << "player 0's gear was never used\n" << host;
    EXPECT_GT(used[1] + on[1], 0) << "player 1's gear was never used\n" << host;
    // Aimed gear walks to its target (which moves on meanwhile) and strikes it: each program ran
    // that use once as the local player's and once as a remote player's.
    EXPECT_GT(used[0] + used[1], 0) << "no aimed gear spent a charge\n" << host;
}

// Three programs play; the third is killed once its game runs (it has ordered its army out, some
// game turns in). The two others drop it by their stall check and play on to the end, still
// agreeing every turn.
TEST(GameProcess, APlayerKilledMidGameIsDroppedAndTheOthersPlayOn) {
    TempDir game;
    ASSERT_EQ(MakeGame(game), "");
    const uint32_t kTurns = 600;
    const std::vector<std::string> ports = FreePorts(3);
    ASSERT_EQ(ports.size(), 3u) << "no free UDP ports";
    const std::string peer = PeerCommand(game, kTurns, 3) + " --host-port " + ports[0];
    const std::string third = game.Native("third.log");
    const std::string line =
        "(" + peer + " --log '" + game.Native("host.log") + "' & h=$!; " +
        WaitFor(game.Native("host.log"), "hosting", 300) + peer + " --join --port " + ports[1] + " --log '" +
        game.Native("join.log") + "' & j=$!; " + WaitFor(game.Native("join.log"), "joined", 300) + peer +
        " --join --port " + ports[2] + " --log '" + third + "' & k=$!; " +
        WaitFor(third, "^armies", 300) + "kill -9 $k; wait $h; a=$?; wait $j; b=$?; echo \"exit $a $b\") 2>&1";
    std::string out;
    ASSERT_EQ(RunCommand(line, &out), 0);
    EXPECT_NE(out.find("exit 0 0\n"), std::string::npos) << out;
    ASSERT_EQ(Lines(game.ReadFile("third.log"), "start ").size(), 1u) << "the third program never played";
    ExpectLogsAgree(game.ReadFile("host.log"), game.ReadFile("join.log"), kTurns, out);
}

// Two programs meet the way players do, through the front end's pages (clicks on the demo
// layouts): one hosts, the other joins; on the staging page both choose clan, colour and team,
// the joiner says a line, the host hears it and changes the map and options on its settings
// page, the joiner's page follows and it sets ready, the host starts. Both leave the front end
// with one set-up and the same staging labels, and play alike every turn.
std::string PagesCommand(const TempDir& game, const std::string& pages, const std::string& profile,
                         const std::string& tag, uint32_t turns) {
    // The player's profile in the player's own data folder, as the profile screen saved it.
    const std::string profiles = game.Native(tag + "-data") + "/kaidomar/PlayerProfiles";
    return "mkdir -p '" + profiles + "' && cp '" + game.Native("PlayerProfiles") + "/" + profile + ".kmp' '" +
           profiles + "/' && XDG_CONFIG_HOME='" + game.Native(tag + "-config") + "' XDG_DATA_HOME='" + game.Native(tag + "-data") +
           "' '" + GAME_PEER_PATH + "' --game '" + game.Path() + "' --pages " + pages + " --name '" + profile +
           "' --map '" + kSecondMap + "' --timeout 480 --turns " + std::to_string(turns) + " --log '" +
           game.Native(tag + ".log") + "'";
}

// A second map for the host to change to: the demo level under another file name, in the game
// folder both programs share. "" when made.
std::string AddSecondMap(const TempDir& game) {
    std::string out;
    if (RunCommand("cd '" + game.Native("Levels") + "' && set -- *.rnw && cp \"$1\" '" + kSecondMap + "' 2>&1", &out) != 0)
        return out + " ";
    return "";
}


// The host plays the demo's "Demo Player" profile, the joiner its "Veteran"; the joiner starts
// once the host is on its staging page. The programs run on the real clock throughout (about two
// minutes for the 300 turns), or with " --fast" ten times faster once each one's game runs: the
// host's clock speeds up while the joiner still loads, which once cut the joiner off for good.
// `prepare`, when given, sets the game folder up further and returns shell commands run first
// (and " kill" lines for anything they leave running, put last).
using Prepare = std::pair<std::string, std::string> (*)(const TempDir& game);
void ExpectAGameThroughThePages(const std::string& pages, const std::string& clock = "", Prepare prepare = nullptr,
                                std::string* pHostLog = nullptr, std::string* pJoinLog = nullptr) {
    TempDir game;
    ASSERT_EQ(MakeGame(game), "");
    ASSERT_EQ(AddSecondMap(game), "");
    std::pair<std::string, std::string> around;
    if (prepare) around = prepare(game);
    ASSERT_NE(UseFreeGamePort(game), 0) << "no free UDP ports";
    const uint32_t kTurns = 300;
    std::string out;
    const std::string line = "(" + around.first + PagesCommand(game, pages, "Demo Player", "host", kTurns) + clock +
                             " & h=$!; " + WaitFor(game.Native("host.log"), "staging", 300) +
                             PagesCommand(game, pages, "Veteran", "join", kTurns) + clock +
                             " --join & j=$!; wait $h; a=$?; wait $j; b=$?; " + around.second + "echo \"exit $a $b\") 2>&1";
    ASSERT_EQ(RunCommand(line, &out), 0);
    const std::string host = game.ReadFile("host.log"), join = game.ReadFile("join.log");
    EXPECT_NE(out.find("exit 0 0\n"), std::string::npos) << out << "\nhost:\n" << host.substr(0, 3000) << "\njoiner:\n"
                                                         << join.substr(0, 3000);
    if (pHostLog) *pHostLog = host;
    if (pJoinLog) *pJoinLog = join;
    // The host heard the joiner's line in its staging chat before it changed the settings.
    EXPECT_EQ(Lines(host, "heard the joiner").size(), 1u) << host.substr(0, 2000);
    const std::vector<std::string> hostSetup = Lines(host, "setup "), joinSetup = Lines(join, "setup ");
    ASSERT_EQ(hostSetup.size(), 1u) << out;
    ASSERT_EQ(joinSetup.size(), 1u) << out;
    EXPECT_EQ(hostSetup[0], joinSetup[0]);
    // The host's map and options; slot 0 the host's profile, slot 1 the joiner's, both human,
    // with the clan, colour and team each chose.
    EXPECT_EQ(hostSetup[0].find(std::string("setup level ") + kSecondMap + " "), 0u) << hostSetup[0];
    EXPECT_NE(hostSetup[0].find(" army 3 "), std::string::npos) << hostSetup[0];
    EXPECT_NE(hostSetup[0].find(" resources 2 "), std::string::npos) << hostSetup[0];
    EXPECT_NE(hostSetup[0].find("| 1 3 Demo Player 5 4 2 "), std::string::npos) << hostSetup[0];
    EXPECT_NE(hostSetup[0].find("| 1 3 Veteran 3 6 1 "), std::string::npos) << hostSetup[0];
    // Both staging pages showed the same rows and settings.
    const std::vector<std::string> hostLabels = Lines(host, "labels "), joinLabels = Lines(join, "labels ");
    ASSERT_EQ(hostLabels.size(), 1u);
    ASSERT_EQ(joinLabels.size(), 1u);
    EXPECT_EQ(hostLabels[0], joinLabels[0]);
    // The joiner's search dialog read its texts from the front-end table.
    const std::vector<std::string> dialogs = Lines(join, "dialog Looking for the game");
    EXPECT_FALSE(dialogs.empty()) << join.substr(0, 400);
    const std::vector<std::string> hostStart = Lines(host, "start "), joinStart = Lines(join, "start ");
    ASSERT_EQ(hostStart.size(), 1u);
    ASSERT_EQ(joinStart.size(), 1u);
    EXPECT_EQ(hostStart[0].substr(0, hostStart[0].find(" local")) + " local 0", hostStart[0]);
    EXPECT_EQ(hostStart[0].substr(0, hostStart[0].find(" local")) + " local 1", joinStart[0]);
    const std::vector<std::string> a = Lines(host, "turn "), b = Lines(join, "turn ");
    ASSERT_EQ(a.size(), kTurns);
    ASSERT_EQ(b.size(), kTurns);
    for (uint32_t t = 0; t < kTurns; ++t) ASSERT_EQ(a[t], b[t]) << "the first turn the two games differ";
}

TEST(PagesProcess, TwoProgramsMeetByDirectIpAndPlayOneGame) {
    ExpectAGameThroughThePages("direct", " --fast");
}

// A joiner with no host to find: the search ends in text 316 and the front end starts over at
// the main menu; pressing the search dialog's button instead cancels at once.
TEST(PagesProcess, AJoinThatFindsNoGameOrIsCancelledGoesBackToTheMainMenu) {
    TempDir game;
    ASSERT_EQ(MakeGame(game), "");
    ASSERT_NE(UseFreeGamePort(game), 0) << "no free UDP ports";
    for (const char* cancel : {"", " --cancel"}) {
        SCOPED_TRACE(cancel);
        std::string out;
        RunCommand(PagesCommand(game, "direct", "Veteran", "join", 10) + " --join" + cancel + " 2>&1", &out);
        const std::string join = game.ReadFile("join.log");
        EXPECT_EQ(Lines(join, "back at the main menu").size(), 1u) << out << join;
        EXPECT_EQ(Lines(join, "dialog No game was found at that address.").size(), cancel[0] ? 0u : 1u) << join;
        EXPECT_EQ(Lines(join, "cancel").size(), cancel[0] ? 1u : 0u) << join;
    }
}

// The joiner finds the host's game in its local-network lobby's list.
TEST(PagesProcess, TwoProgramsMeetInTheLocalNetworkLobbyAndPlayOneGame) {
    ExpectAGameThroughThePages("lan");
}

// The joiner finds the host's game in its internet lobby's list, served by a match server on
// this machine: it takes a free port, which the game folder's INI file then names with the key;
// the row shows what the host reported.
std::pair<std::string, std::string> StartMatchServer(const TempDir& game) {
    const std::string kKey = "Pq7rT2";
    std::string ini = game.ReadFile("Kaidomar.ini");
    const size_t section = ini.find("[Matchmaking]");
    if (section != std::string::npos) ini.erase(section);
    game.WriteFile("Kaidomar.ini", ini);
    game.WriteFile("matchserver.ini", "[matchserver]\nPort=0\nGameKey=" + kKey + "\nGreeting=Welcome to the test lobby\n");
    const std::string log = game.Native("matchserver.log");
    return {"'" + std::string(MATCHSERVER_PATH) + "' '" + game.Native("matchserver.ini") + "' > '" + log +
                "' 2>&1 & m=$!; " + WaitFor(log, "UDP port", 300) + "port=$(sed -n 's/.*UDP port \\([0-9]*\\).*/\\1/p' '" +
                log + "'); printf '\\n[Matchmaking]\\nServer=127.0.0.1\\nPort=%s\\nGameKey=" + kKey + "\\n' \"$port\" >> '" +
                game.Native("Kaidomar.ini") + "'; ",
            "kill $m; wait $m; "};
}

TEST(PagesProcess, TwoProgramsMeetInTheInternetLobbyAndPlayOneGame) {
    std::string host, join;
    ExpectAGameThroughThePages("internet", "", StartMatchServer, &host, &join);
    const std::vector<std::string> listed = Lines(join, "listed ");
    ASSERT_EQ(listed.size(), 1u) << join.substr(0, 600);
    // The host's name for its game, its address, players and map, as it reported them.
    EXPECT_EQ(listed[0].find("listed Peer game | 127.0.0.1 | "), 0u) << listed[0];
}

// A single-player game of the skirmish with a fixed stream of commands (selections, a group,
// moves with a Shift-queued one, guards, hold, stop, an attack on a point, stale handles, a turn
// that overflows the command buffer, smart orders) played by three programs at once, each with
// other frames between turns (none, 60 a second, random lengths): the same sync value every game
// turn, the same dispatch game turn for every net turn, the same packets.
TEST(GameProcess, ASinglePlayerGameRunsTheSameInEveryProcessWhateverItsFrames) {
    TempDir game;
    ASSERT_EQ(MakeGame(game), "");
    const uint32_t kTurns = 2000;
    const std::string peer = PeerCommand(game, kTurns, 1, kFramesTimeout);
    const char* kFrames[3] = {"none", "60", "random:7"};
    std::string line = "(";
    for (int i = 0; i < 3; ++i)
        line += peer + " --frames " + kFrames[i] + " --log '" + game.Native("run" + std::to_string(i) + ".log") +
                "' & p" + std::to_string(i) + "=$!; ";
    line += "wait $p0; a=$?; wait $p1; b=$?; wait $p2; c=$?; echo \"exit $a $b $c\") 2>&1";
    std::string out;
    ASSERT_EQ(RunCommand(line, &out), 0);
    EXPECT_NE(out.find("exit 0 0 0\n"), std::string::npos) << out;
    const std::string first = game.ReadFile("run0.log");
    EXPECT_EQ(Lines(first, "start ").size(), 1u) << out;
    EXPECT_EQ(Lines(first, "early ").size(), 1u) << "the overflowing turn left early once";
    EXPECT_GE(Lines(first, "packet ").size(), 6u) << "the scripted commands were sent";
    // A mismatch shows the commands its turn ran: the last packet decodes.
    const std::string decoded = DecodeLastPacket(first, game.Native("run0.log"), 1 << 30);
    EXPECT_NE(decoded.find("the commands of net turn "), std::string::npos) << decoded;
    EXPECT_EQ(decoded.find("cannot read"), std::string::npos) << decoded;
    const std::vector<std::string> turns = Lines(first, "turn ");
    const std::vector<std::string> ended = Lines(first, "ended ");
    if (ended.empty()) {
        EXPECT_EQ(turns.size(), kTurns);
    }
    for (int i = 1; i < 3; ++i) {
        std::istringstream a(first), b(game.ReadFile("run" + std::to_string(i) + ".log"));
        std::string x, y;
        int at = 1;
        for (; std::getline(a, x); ++at) {
            ASSERT_TRUE(std::getline(b, y)) << "run " << i << " ends before line " << at << ": " << x;
            ASSERT_EQ(x, y) << "the first line where run " << i << " (frames " << kFrames[i] << ") differs, line " << at
                            << DecodeLastPacket(first, game.Native("run0.log"), at)
                            << DecodeLastPacket(game.ReadFile("run" + std::to_string(i) + ".log"),
                                                game.Native("run" + std::to_string(i) + ".log"), at);
        }
        EXPECT_FALSE(std::getline(b, y)) << "run " << i << " goes on: " << y;
    }
}

} // namespace gameprocess_test

namespace gameprocess_test {

// The scenarios of the single-player game, each played by four programs at once with other
// frames between turns (none, 10 and 60 a second, random lengths), to its end: every log line
// alike (each game turn's sync value, each net turn's dispatch turn and packet, and what the game
// left: each side's survivors with their health and position bits, stocks, buildings, and the
// streams' draw counts). The battle is 20 against 20 close-combat units given one attack order
// and fought until one side has no unit, every blow logged (turn, attacker, victim, its health); the town trains at a hall with every kind of rally point
// while a computer player builds; the economy sends peasants to rice, water and a burning hut.
struct Scenario {
    const char* m_Name;
    uint32_t m_Turns; // the battle's bound; the town's and the economy's end turn
    uint32_t m_FrameSeed;
};

std::string ScenarioLog(const TempDir& game, const Scenario& s, int run) {
    return game.ReadFile(std::string(s.m_Name) + std::to_string(run) + ".log");
}

TEST(GameProcess, EachScenarioRunsTheSameInEveryProcessWhateverItsFrames) {
    TempDir game;
    ASSERT_EQ(MakeGame(game), "");
    const Scenario kScenarios[] = {
        {"battle", 3000, 11},
        {"town", 2000, 12},
        {"economy", 3000, 13},
    };
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.m_Name);
        const std::string peer = PeerCommand(game, s.m_Turns, 1, kFramesTimeout) + " --scenario " + s.m_Name;
        const std::string frames[4] = {"none", "10", "60", "random:" + std::to_string(s.m_FrameSeed)};
        std::string line = "(";
        for (int i = 0; i < 4; ++i)
            line += peer + " --frames " + frames[i] + " --log '" + game.Native(s.m_Name + std::to_string(i) + ".log") +
                    "' & p" + std::to_string(i) + "=$!; ";
        line += "wait $p0; a=$?; wait $p1; b=$?; wait $p2; c=$?; wait $p3; d=$?; echo \"exit $a $b $c $d\") 2>&1";
        std::string out;
        ASSERT_EQ(RunCommand(line, &out), 0);
        EXPECT_NE(out.find("exit 0 0 0 0\n"), std::string::npos) << out;
        const std::string first = ScenarioLog(game, s, 0);
        ASSERT_EQ(Lines(first, "ended at turn ").size(), 1u) << out << first.substr(first.size() > 400 ? first.size() - 400 : 0);
        ASSERT_EQ(Lines(first, "outcome ").size(), 2u);
        EXPECT_EQ(Lines(first, "draws ").size(), 1u);
        if (std::string(s.m_Name) == "battle") {
            EXPECT_GT(Lines(first, "blow turn ").size(), 100u);
        }
        for (int i = 1; i < 4; ++i) {
            std::istringstream a(first), b(ScenarioLog(game, s, i));
            std::string x, y;
            int at = 1;
            for (; std::getline(a, x); ++at) {
                ASSERT_TRUE(std::getline(b, y)) << "run " << i << " ends before line " << at << ": " << x;
                ASSERT_EQ(x, y) << "the first line where run " << i << " (frames " << frames[i] << ") differs, line " << at
                                << DecodeLastPacket(first, game.Native(s.m_Name + std::string("0.log")), at)
                                << DecodeLastPacket(ScenarioLog(game, s, i),
                                                    game.Native(s.m_Name + std::to_string(i) + ".log"), at);
            }
            EXPECT_FALSE(std::getline(b, y)) << "run " << i << " goes on: " << y;
        }
    }
}

} // namespace gameprocess_test

namespace gameprocess_test {

// Four computer players playing among themselves (the four-computer set-up, starting towns, no
// command from anyone) in two programs at once, one without frames between turns and one with
// random ones: every game turn's sync value alike, and at the end the same sides, stocks,
// buildings, draws, computer-player draws and computer-player snapshot. Two programs only, and a
// time-out far beyond what the run needs, so a busy machine with two cores holds it.
TEST(GameProcess, FourComputerPlayersPlayTheSameInTwoProcesses) {
    TempDir game;
    ASSERT_EQ(MakeGame(game), "");
    constexpr uint32_t kTurns = 1500;
    const std::string peer = std::string("'") + GAME_PEER_PATH + "' --game '" + game.Path() +
                             "' --setup FourComputers --fast --timeout 1500 --players 1 --turns " +
                             std::to_string(kTurns) + " --scenario computers";
    const std::string frames[2] = {"none", "random:21"};
    std::string line = "(";
    for (int i = 0; i < 2; ++i)
        line += peer + " --frames " + frames[i] + " --log '" + game.Native("computers" + std::to_string(i) + ".log") +
                "' & p" + std::to_string(i) + "=$!; ";
    line += "wait $p0; a=$?; wait $p1; b=$?; echo \"exit $a $b\") 2>&1";
    std::string out;
    ASSERT_EQ(RunCommand(line, &out), 0);
    EXPECT_NE(out.find("exit 0 0\n"), std::string::npos) << out;
    const std::string first = game.ReadFile("computers0.log");
    ASSERT_EQ(Lines(first, "ended at turn ").size(), 1u) << out << first.substr(first.size() > 400 ? first.size() - 400 : 0);
    EXPECT_EQ(Lines(first, "turn ").size(), kTurns);
    EXPECT_EQ(Lines(first, "outcome ").size(), 4u);
    ASSERT_EQ(Lines(first, "computers draws ").size(), 1u);
    EXPECT_EQ(Lines(first, "computers draws 0 ").size(), 0u) << "the computer players drew nothing";
    EXPECT_TRUE(Lines(first, "packet ").empty()) << "nobody gave a command";
    std::istringstream a(first), b(game.ReadFile("computers1.log"));
    std::string x, y;
    for (int at = 1; std::getline(a, x); ++at) {
        ASSERT_TRUE(std::getline(b, y)) << "the second run ends before line " << at << ": " << x;
        ASSERT_EQ(x, y) << "the first line where the run with random frames differs, line " << at;
    }
    EXPECT_FALSE(std::getline(b, y)) << "the second run goes on: " << y;
}

} // namespace gameprocess_test
