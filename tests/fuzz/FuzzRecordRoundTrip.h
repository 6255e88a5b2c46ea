#pragma once
// Arbitrary bytes through a saved record's reader (the one the load and `kdata record` share),
// for record kinds R with R::Read(file, counter) and R::Write(file, counter): a refused record
// says why; an accepted one is written, and what it writes reads back and writes again to the
// same bytes, with as many markers.
#include "FuzzScratchFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace fuzz_record {

// The record read from in and written to out; 0 when the read refused.
template <class R> int ReadAndWrite(const FuzzScratchFile& in, const FuzzScratchFile& out) {
    K_File file;
    if (!file.Open(in.EnginePathWide())) std::abort();
    std::unique_ptr<R> pRecord(new R);
    uint32_t counter = 0;
    K_ClearLastRefusal();
    if (!pRecord->Read(file, counter)) {
        if (K_GetLastRefusal().empty()) std::abort(); // refused without saying why
        return 0;
    }
    file.Close();
    K_File written;
    uint32_t markers = 0;
    if (!written.Create(out.EnginePathWide()) || !pRecord->Write(written, markers) || !written.Close()) std::abort();
    if (markers != counter) std::abort();
    return 1;
}

template <class R> int RoundTrip(const uint8_t* data, size_t size, const FuzzScratchFile& in,
                                 const FuzzScratchFile& once, const FuzzScratchFile& twice) {
    in.Write(data, size);
    if (!ReadAndWrite<R>(in, once)) return 0;
    if (!ReadAndWrite<R>(once, twice)) std::abort(); // what it wrote must read
    if (once.Read() != twice.Read()) std::abort();
    return 0;
}

} // namespace fuzz_record
