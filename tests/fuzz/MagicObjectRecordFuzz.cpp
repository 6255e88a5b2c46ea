// Arbitrary bytes as one magic object of the magic objects' saved part, its handle and record (the
// reader the load and `kdata record` share), read, written and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/MagicObjectSavedRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("magicobjectrecordfuzz-in");
    static const FuzzScratchFile s_Once("magicobjectrecordfuzz-once");
    static const FuzzScratchFile s_Twice("magicobjectrecordfuzz-twice");
    return fuzz_record::RoundTrip<magic_objects_io::MagicObjectSavedRecord>(data, size, s_In, s_Once, s_Twice);
}
