// The matchserver program as a user starts it: settings from its INI file, the port it prints,
// the greeting reaching the lobby room, and the key never printed.
#include "K_Matchmaking/K_Matchmaking.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A path that cannot be opened gives an empty string, so the polling loop below may call this
// before the shell has created the file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MatchServerProgramTest, ServesFromItsSettingsFile) {
    // The clock count in the folder's name keeps runs started at different times out of each
    // other's files.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("matchserver-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program is started on it.
    std::ofstream(folder / "nokey.ini") << "[matchserver]\nPort=0\n";
    std::string output;
    EXPECT_EQ(testing_support::RunCommand(std::string(MATCHSERVER_PATH) + " " +
                                              (folder / "nokey.ini").string() + " 2>&1",
                                          &output),
              1);
    EXPECT_NE(output.find("no GameKey"), std::string::npos) << output;

    std::ofstream(folder / "m.ini") << "[matchserver]\nPort=0\nGameKey=Zq81Lm\n"
                                       "Greeting=Be kind in the lobby\n";
    // Receives what "echo $!" prints: the id of the background timeout process, not of the server
    // it runs.
    std::string pid;
    // At most 60 s, should the test stop before it ends the server itself.
    ASSERT_EQ(testing_support::RunCommand("timeout 60 " + std::string(MATCHSERVER_PATH) + " " +
                                              (folder / "m.ini").string() + " > " +
                                              (folder / "out.txt").string() +
                                              " 2>&1 & echo $!",
                                          &pid),
              0);
    // 0 means not printed yet, so the loop ends at the first port found or after 6000 waits of 10
    // ms, about the 60 s the server may live.
    unsigned port = 0;
    // The sanitized server may take seconds to start on a busy machine.
    for (int i = 0; i < 6000 && !port; ++i) {
        std::string out = ReadFile(folder / "out.txt");
        size_t at = out.find("UDP port ");
        // "UDP port " is 9 characters long, so at + 9 is the first digit, and stoul stops at the
        // first character that is not one.
        if (at != std::string::npos) port = unsigned(std::stoul(out.substr(at + 9)));
        if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(port, 0u);

    // m_Connected starts at -1 so that a callback that never ran differs from any result the check
    // below accepts.
    struct Seen {
        std::string m_Raw;
        int m_Connected = -1;
    } seen;
    ChatGlobalCallbacks global;
    // The lambdas capture nothing, so they can serve as plain function pointers; the Seen object
    // reaches them through param instead.
    global.m_pRaw = [](MatchChat*, const char* line, void* param) {
        static_cast<Seen*>(param)->m_Raw = line;
    };
    global.m_pParam = &seen;
    MatchChat* chat = ChatConnect(
        "127.0.0.1", int(port), "Ann", "Ann", "kaidomar", "Zq81Lm", global, nullptr,
        [](MatchChat*, int success, void* param) { static_cast<Seen*>(param)->m_Connected = success; },
        &seen, 0);
    ASSERT_TRUE(chat);
    ChatChannelCallbacks channel;
    ChatEnterChannel(chat, "#GSP!kaidomar", "", channel, nullptr, nullptr, 0);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.m_Raw.empty() && std::chrono::steady_clock::now() < end) {
        ChatThink(chat);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(seen.m_Connected, 1);
    EXPECT_EQ(seen.m_Raw, ":s 332 Be kind in the lobby");
    ChatDisconnect(chat);

    // timeout passes the signal on to the server.
    testing_support::RunCommand("kill " + pid);
    // Read afresh, so the search for the key also covers what was written during the chat.
    std::string out = ReadFile(folder / "out.txt");
    EXPECT_EQ(out.find("Zq81Lm"), std::string::npos) << out;
    std::filesystem::remove_all(folder);
}

} // namespace
