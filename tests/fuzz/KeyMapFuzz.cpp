// Arbitrary bytes read as a key file. Anything may be refused, but nothing may read out of
// bounds, leak or hang; a file that reads writes back to exactly its bytes, a refusal names a
// check and an offset inside the file, and the key map read from the same bytes holds only
// bindings the checks allow.
#include "FuzzScratchFile.h"
#include "interface/KeyFile.h"
#include "interface/KeyMap.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    K_SetRefusalSink(nullptr);
    KeyFile file;
    K_RefusalReason why;
    if (file.Read(data, size, &why)) {
        const std::vector<uint8_t> rebuilt = file.Write();
        if (rebuilt.size() != size || (size && std::memcmp(rebuilt.data(), data, size))) std::abort();
    } else if (!why.m_Check || why.m_Offset < 0 || uint64_t(why.m_Offset) > size) {
        std::abort();
    }

    static const FuzzScratchFile s_Scratch("keymapfuzz");
    s_Scratch.Write(data, size);
    K_File disk;
    if (!disk.Open(s_Scratch.EnginePathWide())) std::abort();
    KeyMap map;
    map.Read(disk);
    for (int32_t hotKey = 0; hotKey < kHotKeyCount; ++hotKey) {
        const KeyFileRecord record{map.GetKey(hotKey), map.GetModifiers(hotKey), map.GetPressFlag(hotKey)};
        if (CheckKeyRecord(record)) std::abort();
    }
    return 0;
}
