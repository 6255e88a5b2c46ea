// Arbitrary bytes as the computer-player profiles' saved part (the reader the load shares), read,
// written and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/AIProfilesSavedPart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("aiprofilespartfuzz-in");
    static const FuzzScratchFile s_Once("aiprofilespartfuzz-once");
    static const FuzzScratchFile s_Twice("aiprofilespartfuzz-twice");
    return fuzz_record::RoundTrip<AIProfilesSavedPart>(data, size, s_In, s_Once, s_Twice);
}
