// Arbitrary bytes as the drawn buildings' saved part (the reader the load shares), read, written
// and read again.
#include "FuzzRecordRoundTrip.h"

#include "savegame/VisualBuildingSavedPart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_In("visualbuildingpartfuzz-in");
    static const FuzzScratchFile s_Once("visualbuildingpartfuzz-once");
    static const FuzzScratchFile s_Twice("visualbuildingpartfuzz-twice");
    return fuzz_record::RoundTrip<visual_buildings_io::VisualBuildingsSavedPart>(data, size, s_In, s_Once, s_Twice);
}
