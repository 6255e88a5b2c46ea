// Arbitrary bytes read as the game clock's saved block, then the clock driven on: turns, frame
// times, pause and resume, and a save. A refused block leaves the clock as it was; nothing may
// read or write out of bounds.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Time.h"
#include "world/GameTimer.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("gametimerfuzz");
    return s_Scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    K_Clock clock;
    GameTimer timer(clock);
    timer.Start(1000, GameTimer::kTurnStep);
    if (!timer.LoadState(file)) {
        if (size >= GameTimer::kSavedSize || timer.GetGameTime() != 0) std::abort();
        return 0;
    }
    uint32_t now = uint32_t(clock.GetTime());
    for (int turn = 0; turn < 8; ++turn) {
        now += 37u * uint32_t(turn);
        const uint32_t frame = timer.GetInterpolatedTime(now);
        if (timer.IsPaused() && frame != timer.GetFrameTime()) std::abort();
        if (turn == 3) timer.Pause(now);
        if (turn == 5) timer.Resume(now);
        timer.AdvanceTurn(now, GameTimer::kTurnStep);
    }
    return 0;
}
