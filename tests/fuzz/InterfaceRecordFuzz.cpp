// Arbitrary bytes as the interface's saved part (the reader the load and `kdata record` share),
// read, written and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/InterfaceSavedRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("interfacerecordfuzz-in");
    static const FuzzScratchFile s_Once("interfacerecordfuzz-once");
    static const FuzzScratchFile s_Twice("interfacerecordfuzz-twice");
    return fuzz_record::RoundTrip<interface_io::InterfaceSavedRecord>(data, size, s_In, s_Once, s_Twice);
}
