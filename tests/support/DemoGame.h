#pragma once
// The demo game folder that scripts/build-demo.sh makes from content/demo, for the tests that
// run the game or load its files. Under CTest one folder is built once per run (the DemoGame
// fixture, handed over in KAIDOMAR_DEMO_GAME) and each test takes a copy of it; a test binary
// started by hand builds its own.
#include <string>

namespace testing_support {

// Fills the folder `game` (made when missing) with the demo game: a copy of the fixture's
// folder when there is one, else the output of the script of the source tree `sourceDir` with
// the tools of `buildDir`. 1 on success; otherwise 0 with the commands' output in *pOutput
// when given.
int MakeDemoGame(const std::string& sourceDir, const std::string& buildDir, const std::string& game,
                 std::string* pOutput = nullptr);

} // namespace testing_support
