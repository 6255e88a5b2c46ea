// Arbitrary bytes as one ability object of the ability objects' saved part, its handle and record
// (the reader the load and `kdata record` share), read, written and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/AbilitySavedRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("abilityrecordfuzz-in");
    static const FuzzScratchFile s_Once("abilityrecordfuzz-once");
    static const FuzzScratchFile s_Twice("abilityrecordfuzz-twice");
    return fuzz_record::RoundTrip<abilities_io::AbilitySavedRecord>(data, size, s_In, s_Once, s_Twice);
}
