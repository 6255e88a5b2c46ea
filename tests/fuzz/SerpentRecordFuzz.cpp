// Arbitrary bytes as the serpent charge manager's saved part (the reader the load and `kdata
// record` share), read, written and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/SerpentSavedRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("serpentrecordfuzz-in");
    static const FuzzScratchFile s_Once("serpentrecordfuzz-once");
    static const FuzzScratchFile s_Twice("serpentrecordfuzz-twice");
    return fuzz_record::RoundTrip<serpent_io::SerpentSavedRecord>(data, size, s_In, s_Once, s_Twice);
}
