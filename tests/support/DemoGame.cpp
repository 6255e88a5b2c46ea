#include "DemoGame.h"

#include "RunCommand.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace testing_support {

namespace demogame_internal {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The run's folder made current, once per process: at once when the demo.game fixture of this
// run did it, else by the script (what it printed on failure in *pOutput).
bool SharedFolderIsCurrent(const std::string& sourceDir, const std::string& buildDir,
                           std::string* pOutput) {
    static int s_Current = -1;
    static std::string s_Output;
    if (s_Current < 0) {
        const char* fixture = std::getenv("KAIDOMAR_DEMO_GAME_FIXTURE");
        if (fixture && *fixture) {
            s_Current = 1;
        } else {
            const std::string script = sourceDir + "/scripts/build-demo.sh";
            s_Current = RunCommand("flock " + Quote(buildDir + "/demo-game.lock") + " bash " +
                                       Quote(script) + " --shared " + Quote(buildDir) + " " +
                                       Quote(buildDir + "/demo-game") + " 2>&1",
                                   &s_Output) == 0;
        }
    }
    if (!s_Current && pOutput) *pOutput = "building the demo game folder failed:\n" + s_Output;
    return s_Current == 1;
}

} // namespace demogame_internal

int MakeDemoGame(const std::string& sourceDir, const std::string& buildDir, const std::string& game,
                 std::string* pOutput) {
    namespace fs = std::filesystem;
    if (!demogame_internal::SharedFolderIsCurrent(sourceDir, buildDir, pOutput)) return 0;
    const fs::path link = fs::path(buildDir) / "demo-game";
    // The copy holds a shared lock on the folder's stamp, which the script takes exclusively
    // before it removes a folder a newer one replaced. Should that happen between resolving the
    // link and taking the lock, the link names the newer folder by then.
    for (int resolve = 0; resolve < 3; ++resolve) {
        std::error_code error;
        const fs::path folder = fs::canonical(link, error);
        if (error) break;
        const int stamp = open((folder / ".stamp").c_str(), O_RDONLY | O_CLOEXEC);
        if (stamp < 0) continue;
        if (flock(stamp, LOCK_SH) != 0 || !fs::exists(folder / ".stamp")) {
            close(stamp);
            continue;
        }
        fs::create_directories(game, error);
        if (!error)
            fs::copy(folder, game,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        close(stamp);
        if (!error) fs::remove(fs::path(game) / ".stamp", error);
        if (!error) return 1;
        if (pOutput)
            *pOutput = "copying " + folder.string() + " to " + game + ": " + error.message();
        return 0;
    }
    if (pOutput)
        *pOutput = link.string() +
                   " names no demo game folder (the demo.game test builds it: ctest -R demo.game)";
    return 0;
}

} // namespace testing_support
