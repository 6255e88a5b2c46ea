#pragma once
// The demo game folder that scripts/build-demo.sh makes from content/demo, for the tests that
// run the game or load its files. A run has one: BUILD_DIR/demo-game, a link to the folder built
// for the present sources and tools. Under CTest the demo.game fixture makes it current before
// the tests that name the fixture start (they find KAIDOMAR_DEMO_GAME_FIXTURE set and trust it);
// a test binary run by hand makes it current once per process, under a lock another run waits
// on. A rebuild of the tools makes a new folder and moves the link: it never writes to a folder
// a running suite copies from.
#include <string>

namespace testing_support {

// Fills the folder `game` (made when missing) with a copy of the run's demo game folder, made
// current first when no fixture did (from the script of the source tree `sourceDir` and the
// tools of `buildDir`). 1 on success; otherwise 0 with the reason in *pOutput when given.
int MakeDemoGame(const std::string& sourceDir, const std::string& buildDir, const std::string& game,
                 std::string* pOutput = nullptr);

} // namespace testing_support
