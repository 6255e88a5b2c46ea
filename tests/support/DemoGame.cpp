#include "DemoGame.h"

#include "RunCommand.h"

#include <filesystem>

namespace testing_support {

namespace demogame_internal {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace demogame_internal

int MakeDemoGame(const std::string& sourceDir, const std::string& buildDir, const std::string& game,
                 std::string* pOutput, bool levelsOnly) {
    using demogame_internal::Quote;
    std::error_code error;
    std::filesystem::create_directories(game, error);
    const std::filesystem::path script = std::filesystem::path(sourceDir) / "scripts" / "build-demo.sh";
    return RunCommand("bash " + Quote(script.string()) + " " + Quote(buildDir) + " " + Quote(game) +
                          (levelsOnly ? " levels" : "") + " 2>&1",
                      pOutput) == 0;
}

} // namespace testing_support
