// The demo game folder brought up for a benchmark as the game's start-up does it (the shared
// headless bring-up, support/HeadlessDemoGame.h) with the data tool's set-up record of the demo
// set-up the benchmark names (KAIDOMAR_DEMO_SETUP). Nothing that draws, sounds, reads input or
// opens a window is linked. Shared by the benchmarks that play the demo level headless.
#pragma once

#include "support/HeadlessDemoGame.h"

namespace demo_game_bench {

class DemoGame : public testing_support::HeadlessDemoGame {
public:
    // Brings the game up in `game` (default: build/ci/demo-game); 0 with a message on stderr.
    int Start(const char* name, const char* game) {
        SetName(name);
        if (!ReadSetupRecord(KDATA_PATH, KAIDOMAR_DEMO_SETUP, m_Header)) return 0;
        return HeadlessDemoGame::Start(name, game ? game : KAIDOMAR_DEMO_GAME_DIR);
    }
    // The set-up record in gGameSetup, ready to be changed before Begin.
    int ApplySetup() { return HeadlessDemoGame::ApplySetup(m_Header, K_String("Skirmish")); }

private:
    GameSetupHeader m_Header;
};

} // namespace demo_game_bench
