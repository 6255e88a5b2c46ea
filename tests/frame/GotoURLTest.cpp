/*
 * Checks that only well-formed http and https addresses are handed to xdg-open, and that the
 * opener is started and collected properly. One fixture swaps the spawn for a recorder, so the
 * tests can inspect the argument list without starting a process. The other runs the real spawn
 * against a shell script found through PATH. Both alter process-wide state, the recorder or the
 * environment, and put it back in TearDown.
 */
#include "frame/GotoURL.h"

#include "platform/Browser.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gotourl_test {

std::vector<std::vector<std::string>> g_Spawned;

// Returning 1 reports a started opener, which GotoURL passes on as success; RefuseSpawn gives the
// opposite answer.
int RecordSpawn(const std::vector<std::string>& arguments) {
    g_Spawned.push_back(arguments);
    return 1;
}

class GotoURLRecorded : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is global and outlives each test, so it is emptied before use.
        g_Spawned.clear();
        m_Previous = platform::SetSpawnRecorder(RecordSpawn);
    }
    void TearDown() override { platform::SetSpawnRecorder(m_Previous); }
    platform::SpawnRecorder m_Previous = nullptr;
};

struct AddressCase {
    const char* address;
    bool opened;
};
// The scheme matches in either case, and something must follow the two slashes. A leading space is
// refused, not trimmed, and spaces, quotes, control characters and non-ASCII bytes are refused
// anywhere.
const AddressCase kAddresses[] = {
    {"http://www.example.com/", true},
    {"https://example.com/patch?id=12&lang=en#top", true},
    {"HTTPS://EXAMPLE.COM", true},
    {"https://example.com/a;b|c$(d)`e`", true}, // one argument: nothing here is a command
    {"https://", false},
    {"http:/example.com", false},
    {"ftp://example.com/", false},
    {"file:///etc/passwd", false},
    {"/usr/bin/xterm", false},
    {"--help", false},
    {"javascript:alert(1)", false},
    {" https://example.com", false},
    {"https://example.com/a b", false},
    {"https://example.com/\"quoted\"", false},
    {"https://example.com/'quoted'", false},
    {"https://example.com/\tx", false},
    {"https://example.com/\nx", false},
    {"https://example.com/\x7f", false},
    {"https://example.com/\xc3\xa9", false}, // not percent-encoded
    {"", false},
};

TEST_F(GotoURLRecorded, OnlyWebAddressesAreOpenedAsOneArgument) {
    for (const AddressCase& c : kAddresses) {
        g_Spawned.clear();
        EXPECT_EQ(GotoURL(c.address, 5), c.opened ? 1 : 0) << c.address;
        if (c.opened) {
            ASSERT_EQ(g_Spawned.size(), 1u) << c.address;
            EXPECT_EQ(g_Spawned[0], (std::vector<std::string>{"xdg-open", c.address}));
        } else {
            EXPECT_TRUE(g_Spawned.empty()) << c.address;
        }
    }
    EXPECT_EQ(GotoURL(nullptr, 5), 0);
}

int RefuseSpawn(const std::vector<std::string>&) {
    return 0;
}

TEST_F(GotoURLRecorded, AnOpenerThatDoesNotStartIsReported) {
    // Replaces the fixture's recorder. TearDown still restores the right one, because m_Previous
    // was saved before either was installed.
    platform::SetSpawnRecorder(RefuseSpawn);
    EXPECT_EQ(GotoURL("https://example.com/", 1), 0);
}

// ---------------------------------------------------------------------------------------------
// The real spawn, with a stand-in opener found through PATH.

// Child processes of this one that have ended but were not collected.
int ZombieChildren() {
    int zombies = 0;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    // With the error code, a /proc that cannot be opened yields an empty loop and a count of 0,
    // not an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) continue;
        // A process name may itself hold spaces or brackets, so fields are counted from the last
        // bracket. In "412 (xdg-open) Z 300 1", the state is two characters past it and the parent
        // id, 300, starts four past it.
        size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        char state = line[close + 2];
        std::string ppid = line.substr(close + 4, line.find(' ', close + 4) - (close + 4));
        if (state == 'Z' && ppid == self) ++zombies;
    }
    return zombies;
}

class GotoURLSpawned : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // Left empty when PATH is unset, so TearDown can tell an unset variable from an empty one.
        if (path) m_SavedPath = path;
    }
    void TearDown() override {
        if (m_SavedPath)
            setenv("PATH", m_SavedPath->c_str(), 1);
        else
            unsetenv("PATH");
        unsetenv("KAIDOMAR_OPENER_OUT");
    }
    testing_support::TempDir m_Dir;
    std::optional<std::string> m_SavedPath;
};

// The opener gets the address as its one argument, its standard streams on /dev/null, and is
// collected once it ends.
TEST_F(GotoURLSpawned, StartsTheOpenerWithTheAddressAndCollectsIt) {
    const std::string out = m_Dir.Native("out.txt");
    // The script writes to a .part file and renames it, so out.txt appears only once complete; the
    // wait below tests for nothing but its existence.
    m_Dir.WriteFile("bin/xdg-open",
                    "#!/bin/sh\n"
                    "streams=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1)"
                    " $(readlink /proc/$$/fd/2)\"\n"
                    "printf '%s\\n' \"$#\" \"$1\" \"$streams\" > \"$KAIDOMAR_OPENER_OUT.part\"\n"
                    "mv \"$KAIDOMAR_OPENER_OUT.part\" \"$KAIDOMAR_OPENER_OUT\"\n");
    ASSERT_EQ(chmod(m_Dir.Native("bin/xdg-open").c_str(), 0755), 0);
    // The script's directory comes first to hide any installed xdg-open. The old path stays behind
    // it because the script needs readlink and mv.
    setenv("PATH", (m_Dir.Native("bin") + ":" + m_SavedPath.value_or("/usr/bin:/bin")).c_str(), 1);
    setenv("KAIDOMAR_OPENER_OUT", out.c_str(), 1);

    const char* address = "https://example.com/x?a=1&b=$(touch%20y);z";
    ASSERT_EQ(GotoURL(address, 5), 1);
    // Waits in steps of at least 1 ms, 5000 at most, so about five seconds before giving up.
    for (int i = 0; i < 5000 && !m_Dir.Exists("out.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_Dir.Exists("out.txt"));
    EXPECT_EQ(m_Dir.ReadFile("out.txt"),
              std::string("1\n") + address + "\n/dev/null /dev/null /dev/null\n");

    // The opener ends on its own schedule, so an uncollected child may be seen briefly; only one
    // still there after three seconds fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int zombies = ZombieChildren();
    while (zombies && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        zombies = ZombieChildren();
    }
    EXPECT_EQ(zombies, 0);
}

TEST_F(GotoURLSpawned, NoOpenerInstalledIsAFailure) {
    std::filesystem::create_directories(m_Dir.Native("empty"));
    // The old path is not appended here, so no installed opener can be found.
    setenv("PATH", m_Dir.Native("empty").c_str(), 1);
    EXPECT_EQ(GotoURL("https://example.com/", 5), 0);
}

} // namespace gotourl_test
