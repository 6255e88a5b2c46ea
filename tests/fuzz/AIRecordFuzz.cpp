// Arbitrary bytes as one computer player's record of the computer players' saved part (the walk
// the load and `kdata record` share, of any sector count). A refused record says why; an
// accepted one is written, and what it writes reads back and writes again to the same bytes,
// with as many markers. (A table stored short, war parties' included, is written whole, so the
// first write may differ from the input.)
#include "FuzzScratchFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/AISavedRecord.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using ai_io::AIRecord;

// The record read from in and written to out; 0 when the read refused. With exact, the writer
// must lay down as many markers as the reader met.
int ReadAndWrite(const FuzzScratchFile& in, const FuzzScratchFile& out, int exact) {
    K_File file;
    if (!file.Open(in.EnginePathWide())) std::abort();
    std::unique_ptr<AIRecord> pRecord(new AIRecord);
    uint32_t counter = 0;
    K_ClearLastRefusal();
    ai_io::PartReader reader(file, counter);
    if (!ai_io::WalkAI(reader, *pRecord, -1)) {
        if (K_GetLastRefusal().empty()) std::abort(); // refused without saying why
        return 0;
    }
    file.Close();
    K_File written;
    uint32_t markers = 0;
    ai_io::PartWriter writer(written, markers);
    if (!written.Create(out.EnginePathWide()) || !ai_io::WalkAI(writer, *pRecord, -1) || !written.Close())
        std::abort();
    if (exact && markers != counter) std::abort();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("airecordfuzz-in");
    static const FuzzScratchFile s_Once("airecordfuzz-once");
    static const FuzzScratchFile s_Twice("airecordfuzz-twice");
    s_In.Write(data, size);
    if (!ReadAndWrite(s_In, s_Once, 0)) return 0;
    if (!ReadAndWrite(s_Once, s_Twice, 1)) std::abort(); // what it wrote must read
    if (s_Once.Read() != s_Twice.Read()) std::abort();
    return 0;
}
