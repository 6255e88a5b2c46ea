// Arbitrary bytes as the weather's saved part. A refused part says why; an accepted one writes
// back to exactly the bytes it was read from, and a turn update after it stays in range.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Weather.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("weatherfuzz");
    return s_Scratch;
}
// Kept apart from the input's file, so what Save writes never lands on the bytes Load read.
const FuzzScratchFile& Written() {
    static const FuzzScratchFile s_Written("weatherfuzz-out");
    return s_Written;
}

// The globals live for the whole process, so later inputs return at the guard and reuse them.
void BuildWorldOnce() {
    static int s_Built = 0;
    if (s_Built) return;
    s_Built = 1;
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BuildWorldOnce();
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    Weather weather;
    // Load gets its address and Save its value, so the part is written in the form it was read in.
    int expansion = 0;
    if (!weather.Load(file, &expansion)) return 0;
    // The part may end before the input does: with 100 bytes given and 60 read, only those 60 are
    // compared.
    const size_t read = size_t(file.Tell());
    file.Close();
    K_File out;
    if (!out.Create(Written().EnginePathWide())) std::abort();
    if (!weather.Save(out, expansion)) std::abort();
    // Closed before the file is opened again below, so that everything written is there to read.
    out.Close();
    std::string written;
    if (FILE* pBack = std::fopen(Written().NativePath().c_str(), "rb")) {
        char buffer[64];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pBack)) > 0;)
            written.append(buffer, n);
        std::fclose(pBack);
    }
    // The size is compared first, so memcmp never runs past a shorter result. A file that could
    // not be opened leaves the string empty, which fails here too unless nothing was read.
    if (written.size() != read || std::memcmp(written.data(), data, read) != 0) std::abort();
    weather.Update();
    // Written as the negation of the range because a NaN fails both comparisons and so aborts as
    // well.
    if (!(weather.m_Humidity >= 0.0f && weather.m_Humidity <= 100.0f)) std::abort();
    return 0;
}
