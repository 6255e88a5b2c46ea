#pragma once
// The demo game folder that scripts/build-demo.sh makes from content/demo, for the tests that
// run the game or load its files. Under CTest the run builds one folder (the demo.game fixture,
// in BUILD_DIR/demo-game, marked with its stamp once whole) and each test copies it; a test
// binary run by hand, or a folder whose stamp is out of date, builds its own.
#include <string>

namespace testing_support {

// Fills the folder `game` (made when missing) with the demo game: a copy of the run's folder
// under `buildDir` when its stamp is current, else the output of the script of the source tree
// `sourceDir` with the tools of `buildDir` (with levelsOnly, only the levels and what the
// terrain draws with; a copy holds everything). 1 on success; otherwise 0 with the commands'
// output in *pOutput when given.
int MakeDemoGame(const std::string& sourceDir, const std::string& buildDir, const std::string& game,
                 std::string* pOutput = nullptr, bool levelsOnly = false);

} // namespace testing_support
