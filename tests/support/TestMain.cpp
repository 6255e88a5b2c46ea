#include "TestHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// The out-of-memory tests need the sanitizer's allocator to return null instead of aborting,
// also when a test binary is run by hand rather than through CTest.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Each test starts with settings and player-profile folders of its own, empty, and the programs
// it starts inherit them: the user's own folders are never read or written, a test does not see
// what an earlier test of the same process (or a run beside it) stored there, and the folders go
// when the test ends. A test that sets the variables itself restores them before it ends.
// Outside the tests (a suite's own set-up) the process has a pair of its own as well.
class PrivateUserFolders : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override { Enter(m_Process); }
    void OnTestProgramEnd(const testing::UnitTest&) override { Leave(m_Process); }
    void OnTestStart(const testing::TestInfo&) override { Enter(m_Test); }
    void OnTestEnd(const testing::TestInfo&) override { Leave(m_Test); }

private:
    struct Scope {
        std::string folder;
        std::optional<std::string> saved[2];
    };
    static void Enter(Scope& scope) {
        scope.saved[0] = Saved("XDG_CONFIG_HOME");
        scope.saved[1] = Saved("XDG_DATA_HOME");
        char pattern[] = "/tmp/kaidomar-user-XXXXXX";
        if (!mkdtemp(pattern)) return;
        scope.folder = pattern;
        setenv("XDG_CONFIG_HOME", (scope.folder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (scope.folder + "/data").c_str(), 1);
    }
    static void Leave(Scope& scope) {
        Restore("XDG_CONFIG_HOME", scope.saved[0]);
        Restore("XDG_DATA_HOME", scope.saved[1]);
        if (scope.folder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(scope.folder, ignored);
        scope.folder.clear();
    }
    static std::optional<std::string> Saved(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    Scope m_Process, m_Test;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing_support::InstallHooks();
    testing::UnitTest::GetInstance()->listeners().Append(new PrivateUserFolders);
    return RUN_ALL_TESTS();
}
