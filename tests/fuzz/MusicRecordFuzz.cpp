// Arbitrary bytes as the music player's saved part (the reader the load and `kdata record` share),
// read, written and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/MusicSavedRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("musicrecordfuzz-in");
    static const FuzzScratchFile s_Once("musicrecordfuzz-once");
    static const FuzzScratchFile s_Twice("musicrecordfuzz-twice");
    return fuzz_record::RoundTrip<music_io::MusicSavedRecord>(data, size, s_In, s_Once, s_Twice);
}
