// Arbitrary bytes as one item's record of the battle gear's saved part (the reader the load and
// `kdata record` share), read, written and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/GearSavedRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("gearrecordfuzz-in");
    static const FuzzScratchFile s_Once("gearrecordfuzz-once");
    static const FuzzScratchFile s_Twice("gearrecordfuzz-twice");
    return fuzz_record::RoundTrip<gear_io::GearSavedRecord>(data, size, s_In, s_Once, s_Twice);
}
