#pragma once
// The demo game folder that scripts/build-demo.sh makes from content/demo, for the tests that
// run the game or load its files.
#include <string>

namespace testing_support {

// Fills the folder `game` (made when missing) with the demo game: the output of the script of
// the source tree `sourceDir` with the tools of `buildDir` (with levelsOnly, only the levels and
// what the terrain draws with). 1 on success; otherwise 0 with the script's output in *pOutput
// when given.
int MakeDemoGame(const std::string& sourceDir, const std::string& buildDir, const std::string& game,
                 std::string* pOutput = nullptr, bool levelsOnly = false);

} // namespace testing_support
