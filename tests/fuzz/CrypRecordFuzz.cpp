// Arbitrary bytes as the cryp manager's saved part (the reader the load and `kdata record` share),
// read, written and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/CrypSavedRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("cryprecordfuzz-in");
    static const FuzzScratchFile s_Once("cryprecordfuzz-once");
    static const FuzzScratchFile s_Twice("cryprecordfuzz-twice");
    return fuzz_record::RoundTrip<cryp_io::CrypSavedRecord>(data, size, s_In, s_Once, s_Twice);
}
