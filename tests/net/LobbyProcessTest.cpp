// Peer programs on 127.0.0.1: one hosts on the game's port, the others join; lobby messages set
// the joiners' names, clans, colours and teams on every peer; the host starts the game and all
// play net turns of scripted commands at ten times speed, logging the same commands every net turn
// and the same sync value every game turn (over 600 of them with two, four and eight programs),
// with and without socket faults; a joiner with a wrong password is kicked.
#include "session/GameSession.h"
#include "support/FreePorts.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

// Runs the host and `joiners` joiners (joiner j: name Pj, team 1, clan 3, colour j, and
// joinerOptions[j - 1] where given); their logs in *pLogs, the host's first. Empty when every
// program exited with its code of `codes` (all 0 when empty), else what they said.
std::string RunPeers(const TempDir& dir, int joiners, uint32_t turns, const std::string& hostOptions,
                     const std::string& joinOptions, std::vector<std::string>* pLogs,
                     uint32_t timeout = 50, const std::vector<std::string>& joinerOptions = {},
                     const std::vector<int>& codes = {}) {
    const std::string peer = std::string("'") + LOBBY_PEER_PATH + "'";
    const std::string common =
        " --turns " + std::to_string(turns) + " --fast --timeout " + std::to_string(timeout);
    // The host's port and the joiners' after it, free on this machine now.
    const uint16_t first = testing_support::FreeUdpPorts(uint32_t(joiners) + 1);
    if (!first) return "no free UDP ports ";
    const std::string hostPort = std::to_string(first);
    // Each program starts once the one before says it is in: the host once it hosts, a joiner
    // once its join is done (two joining at the same moment are both dropped by design). The
    // wait reads the log, whatever the machine's load; a program that never gets in ends the
    // wait at its own time-out.
    auto after = [&](int j) {
        const std::string log = dir.Native("peer" + std::to_string(j) + ".log");
        const std::string said = j == 0 ? "hosting" : "joined";
        return "while kill -0 $last 2>/dev/null && ! grep -q '^" + said + "' '" + log +
               "' 2>/dev/null; do sleep 0.05; done; ";
    };
    std::string line = "(codes=''; " + peer + " --port " + hostPort + " --log '" + dir.Native("peer0.log") +
                       "'" + common + hostOptions + " --script 'name:Hiro used:" +
                       std::to_string(joiners + 1) + " players:" + std::to_string(joiners + 1) +
                       " wait:3 start' & pids=$!; last=$!; " + after(0);
    for (int j = 1; j <= joiners; ++j) {
        const std::string n = std::to_string(j);
        const std::string own = size_t(j - 1) < joinerOptions.size() ? joinerOptions[size_t(j - 1)] : "";
        line += peer + " --port " + std::to_string(first + j) + " --join " + hostPort + " --log '" +
                dir.Native("peer" + n + ".log") + "'" + common + joinOptions + own + " --seed " + n +
                " --script 'team:1 clan:3 colour:" + n + " name:P" + n + "' & pids=\"$pids $!\"; last=$!; " +
                (j < joiners ? after(j) : "");
    }
    line += "for p in $pids; do wait $p; codes=\"$codes $?\"; done; echo \"exit$codes\") 2>&1";
    std::string out;
    const int code = RunCommand(line, &out);
    pLogs->clear();
    for (int j = 0; j <= joiners; ++j) pLogs->push_back(dir.ReadFile("peer" + std::to_string(j) + ".log"));
    std::string expected = "exit";
    for (int j = 0; j <= joiners; ++j) expected += " " + std::to_string(size_t(j) < codes.size() ? codes[size_t(j)] : 0);
    return code == 0 && out.find(expected + "\n") != std::string::npos ? std::string() : out + " ";
}

bool EndsWith(const std::string& line, const std::string& end) {
    return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
}

void ExpectAgreement(const std::vector<std::string>& logs, size_t turns) {
    const std::vector<std::string> hostTurns = Lines(logs[0], "netturn ");
    ASSERT_EQ(hostTurns.size(), turns);
    // Every player's command reaches every peer every net turn, once the packets sent ahead of
    // the game's first turn are through.
    const std::string all = " commands " + std::to_string(logs.size());
    size_t whole = 0;
    for (const std::string& line : hostTurns) whole += EndsWith(line, all);
    EXPECT_GE(whole, turns - 10);
    const std::vector<std::string> slots = Lines(logs[0], "slot ");
    ASSERT_EQ(slots.size(), 8u);
    EXPECT_EQ(slots[0], "slot 0 inuse 1 kind 3 name Hiro team 2/2 clan 0 colour 0 state 0");
    const std::string start = Lines(logs[0], "start ").at(0);
    // The used slots hold distinct colours.
    std::vector<std::string> colours;
    for (const std::string& slot : slots) {
        if (slot.find(" inuse 1 ") == std::string::npos) continue;
        const std::string colour = slot.substr(slot.find(" colour "));
        for (const std::string& other : colours) EXPECT_NE(colour, other) << slot;
        colours.push_back(colour);
    }
    EXPECT_EQ(colours.size(), logs.size());
    // The game turns those net turns gave, each with its stored sync value.
    const std::vector<std::string> hostGameTurns = Lines(logs[0], "gameturn ");
    EXPECT_GE(hostGameTurns.size(), 2 * turns);
    for (size_t j = 1; j < logs.size(); ++j) {
        EXPECT_EQ(Lines(logs[j], "netturn "), hostTurns) << "peer " << j;
        const std::vector<std::string> gameTurns = Lines(logs[j], "gameturn ");
        const size_t both = std::min(gameTurns.size(), hostGameTurns.size());
        EXPECT_GE(both, 2 * turns - 10);
        EXPECT_TRUE(std::equal(gameTurns.begin(), gameTurns.begin() + std::ptrdiff_t(both),
                               hostGameTurns.begin())) << "peer " << j;
        EXPECT_EQ(Lines(logs[j], "slot "), slots) << "peer " << j;
        const std::string joinStart = Lines(logs[j], "start ").at(0);
        EXPECT_EQ(joinStart.substr(0, joinStart.find(" local")), start.substr(0, start.find(" local")));
            // The joiner's own choices, in whichever slot it was given (a colour another player
        // holds already is answered by the host with a free one).
        const std::string mine = "name P" + std::to_string(j) + " team 1/2 clan 3 colour ";
        size_t found = 0;
        for (const std::string& slot : slots) found += slot.find(mine) != std::string::npos;
        EXPECT_EQ(found, 1u) << mine;
    }
}

// One test for every run: each run's peers load the machine, so the runs go one after another.
TEST(LobbyProcess, PeersAgreeOnTheLobbyAndEveryNetTurnWithAndWithoutSocketFaults) {
    std::vector<std::string> logs;
    {
        TempDir dir;
        const std::string failure = RunPeers(dir, 1, 300, "", "", &logs);
        ASSERT_TRUE(failure.empty()) << failure;
        ExpectAgreement(logs, 300);
    }
    {
        TempDir dir;
        const std::string failure = RunPeers(dir, 3, 280, "", "", &logs);
        ASSERT_TRUE(failure.empty()) << failure;
        ExpectAgreement(logs, 280);
    }
    // 5 % of the datagrams lost and 2.5 % doubled on both sides, in a game protected by a
    // password the joiner gives.
    {
        TempDir dir;
        const std::string failure = RunPeers(dir, 1, 100, " --drop 5 --seed 7 --password lotus",
                                             " --drop 5 --password lotus", &logs);
        ASSERT_TRUE(failure.empty()) << failure;
        ExpectAgreement(logs, 100);
    }
    // A wrong password: the host kicks the joiner (text 41) and frees its slot.
    TempDir dir;
    const std::string failure = RunPeers(dir, 1, 30, " --password lotus", " --password Lotus", &logs, 8);
    EXPECT_NE(failure.find("dialog 0 T41\n"), std::string::npos) << failure;
    const std::vector<std::string> slots = Lines(logs[0], "slot 1 ");
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].find("slot 1 inuse 0"), 0u) << slots[0];
}

// Eight programs meet in one lobby: seven join one after the other, each with its own name,
// clan and colour, and all eight play 280 net turns with every player's command in each.
TEST(LobbyProcess, EightProgramsGoThroughTheLobbyAndAgreeEveryNetTurn) {
    TempDir dir;
    std::vector<std::string> logs;
    const std::string failure = RunPeers(dir, 7, 280, "", "", &logs, 80);
    ASSERT_TRUE(failure.empty()) << failure;
    ExpectAgreement(logs, 280);
}

// Four programs on sockets that lose 5 % of their datagrams: the fourth leaves politely after 30
// game net turns, the third vanishes without a word after 60. The leave does not wait out its
// time-out; the two left drop both players at the same net turn and agree to the end, also on the
// vanished player's last turns, which only one of them may have had straight from it.
TEST(LobbyProcess, APoliteLeaverAndAVanishedPeerAreDroppedAndTheOthersAgree) {
    const uint32_t kTurns = 150;
    std::vector<std::string> logs;
    TempDir dir;
    const std::string failure = RunPeers(dir, 3, kTurns, " --drop 5 --seed 7", " --drop 5", &logs,
                                         80, {"", " --vanish 60", " --leave 30"}, {0, 0, 3, 0});
    ASSERT_TRUE(failure.empty()) << failure;
    const std::vector<std::string> host = Lines(logs[0], "netturn ");
    ASSERT_EQ(host.size(), kTurns);
    const std::vector<std::string> other = Lines(logs[1], "netturn ");
    ASSERT_EQ(other.size(), kTurns);
    for (uint32_t t = 0; t < kTurns; ++t) ASSERT_EQ(other[t], host[t]) << "the first net turn the two differ";
    const std::vector<std::string> hostGameTurns = Lines(logs[0], "gameturn ");
    const std::vector<std::string> otherGameTurns = Lines(logs[1], "gameturn ");
    const size_t both = std::min(hostGameTurns.size(), otherGameTurns.size());
    EXPECT_GE(both, 2u * kTurns - 10);
    for (size_t t = 0; t < both; ++t)
        ASSERT_EQ(otherGameTurns[t], hostGameTurns[t]) << "the first game turn the two differ";
    // Each one that went played in step up to its going.
    const std::vector<std::string> vanished = Lines(logs[2], "netturn "), leaver = Lines(logs[3], "netturn ");
    ASSERT_EQ(vanished.size(), 60u);
    ASSERT_EQ(leaver.size(), 30u);
    EXPECT_EQ(vanished, std::vector<std::string>(host.begin(), host.begin() + 60));
    EXPECT_EQ(leaver, std::vector<std::string>(host.begin(), host.begin() + 30));
    // The session's leave ended on the others' answers, not on its limit (ten times the game's
    // 10 s on the peers' fast clock: a busy machine may take more than a real second).
    const std::vector<std::string> left = Lines(logs[3], "left after ");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LT(std::stoul(left[0].substr(11)), 10 * kLeaveWait) << left[0];
    // Four commands a turn while all play, then three, then two.
    EXPECT_TRUE(EndsWith(host[10], " commands 4")) << host[10];
    EXPECT_TRUE(EndsWith(host[45], " commands 3")) << host[45];
    EXPECT_TRUE(EndsWith(host.back(), " commands 2")) << host.back();
}

} // namespace lobbyprocess_test
