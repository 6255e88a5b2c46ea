// Arbitrary bytes as one unit of the units' saved part, its reference word and record (the reader
// the load and `kdata record` share). A refused record says why; an accepted one is written, and
// what it writes reads back and writes again to the same bytes, with as many markers.
#include "FuzzScratchFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/UnitSavedRecord.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using units_io::UnitSavedRecord;

// The record read from in and written to out; 0 when the read refused.
int ReadAndWrite(const FuzzScratchFile& in, const FuzzScratchFile& out) {
    K_File file;
    if (!file.Open(in.EnginePathWide())) std::abort();
    std::unique_ptr<UnitSavedRecord> pRecord(new UnitSavedRecord);
    uint32_t counter = 0;
    K_ClearLastRefusal();
    if (!units_io::ReadUnitSavedRecord(file, counter, *pRecord)) {
        if (K_GetLastRefusal().empty()) std::abort(); // refused without saying why
        return 0;
    }
    file.Close();
    K_File written;
    uint32_t markers = 0;
    if (!written.Create(out.EnginePathWide()) || !units_io::WriteUnitSavedRecord(written, markers, *pRecord) ||
        !written.Close())
        std::abort();
    if (markers != counter) std::abort();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("unitrecordfuzz-in");
    static const FuzzScratchFile s_Once("unitrecordfuzz-once");
    static const FuzzScratchFile s_Twice("unitrecordfuzz-twice");
    s_In.Write(data, size);
    if (!ReadAndWrite(s_In, s_Once)) return 0;
    if (!ReadAndWrite(s_Once, s_Twice)) std::abort(); // what it wrote must read
    if (s_Once.Read() != s_Twice.Read()) std::abort();
    return 0;
}
