#include "DemoGame.h"

#include "RunCommand.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

namespace demogame_internal {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The run's folder when the fixture has finished it for the present sources and tools.
bool SharedFolderIsCurrent(const std::filesystem::path& script, const std::string& buildDir,
                           const std::filesystem::path& shared) {
    std::ifstream in(shared / ".stamp");
    if (!in) return false;
    const std::string stamp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string current;
    if (RunCommand("bash " + Quote(script.string()) + " --stamp " + Quote(buildDir) + " 2>/dev/null",
                   &current) != 0)
        return false;
    return !current.empty() && stamp == current;
}

} // namespace demogame_internal

int MakeDemoGame(const std::string& sourceDir, const std::string& buildDir, const std::string& game,
                 std::string* pOutput, bool levelsOnly) {
    using demogame_internal::Quote;
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(game, error);
    const fs::path script = fs::path(sourceDir) / "scripts" / "build-demo.sh";
    const fs::path shared = fs::path(buildDir) / "demo-game";
    if (demogame_internal::SharedFolderIsCurrent(script, buildDir, shared)) {
        fs::copy(shared, game, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (!error) fs::remove(fs::path(game) / ".stamp", error);
        if (!error) return 1;
        if (pOutput) *pOutput = "copying " + shared.string() + " to " + game + ": " + error.message();
        return 0;
    }
    return RunCommand("bash " + Quote(script.string()) + " " + Quote(buildDir) + " " + Quote(game) +
                          (levelsOnly ? " levels" : "") + " 2>&1",
                      pOutput) == 0;
}

} // namespace testing_support
