// Arbitrary bytes as one player's record of the players' saved part, or as its statistics block
// of part version 101 or 102, the first byte choosing (the readers the load and `kdata record`
// share). A refused record says why; an accepted one is written, and what it writes reads back
// and writes again to the same bytes.
#include "FuzzScratchFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/PlayerSavedRecord.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The statistics block of the part version read from in and written to out; 0 when refused.
int ReadAndWriteStatistics(const FuzzScratchFile& in, const FuzzScratchFile& out, uint32_t version) {
    K_File file;
    if (!file.Open(in.EnginePathWide())) std::abort();
    PlayerStatisticsSaved stats;
    stats.m_Version = version;
    uint32_t counter = 0;
    K_ClearLastRefusal();
    if (!stats.Read(file, counter)) {
        if (K_GetLastRefusal().empty()) std::abort();
        return 0;
    }
    file.Close();
    K_File written;
    uint32_t markers = 0;
    if (!written.Create(out.EnginePathWide()) || !stats.Write(written, markers) || !written.Close())
        std::abort();
    if (markers != counter) std::abort();
    return 1;
}

// The record read from in and written to out; 0 when the read refused.
int ReadAndWrite(const FuzzScratchFile& in, const FuzzScratchFile& out, int& expansion) {
    K_File file;
    if (!file.Open(in.EnginePathWide())) std::abort();
    PlayerSavedRecord record;
    uint32_t counter = 0;
    expansion = 0;
    K_ClearLastRefusal();
    if (!record.Read(file, counter, expansion)) {
        if (K_GetLastRefusal().empty()) std::abort(); // refused without saying why
        return 0;
    }
    file.Close();
    if (expansion != record.m_Expansion) std::abort();
    K_File written;
    uint32_t markers = 0;
    if (!written.Create(out.EnginePathWide()) || !record.Write(written, markers) || !written.Close())
        std::abort();
    if (markers != counter) std::abort();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("playerrecordfuzz-in");
    static const FuzzScratchFile s_Once("playerrecordfuzz-once");
    static const FuzzScratchFile s_Twice("playerrecordfuzz-twice");
    if (size == 0) return 0;
    s_In.Write(data + 1, size - 1);
    if (data[0] % 3) {
        const uint32_t version = data[0] % 3 == 1 ? 101 : 102;
        if (!ReadAndWriteStatistics(s_In, s_Once, version)) return 0;
        if (!ReadAndWriteStatistics(s_Once, s_Twice, version)) std::abort();
        if (s_Once.Read() != s_Twice.Read()) std::abort();
        return 0;
    }
    int expansion = 0;
    if (!ReadAndWrite(s_In, s_Once, expansion)) return 0;
    if (!ReadAndWrite(s_Once, s_Twice, expansion)) std::abort(); // what it wrote must read
    if (s_Once.Read() != s_Twice.Read()) std::abort();
    return 0;
}
