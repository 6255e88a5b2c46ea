// Arbitrary bytes read as the saved game's set-up header in both layouts (version 14: 8656 bytes,
// version 10: 8652), each accepted header then handed to the set-up with its check. A refused
// header or set-up says why and leaves the set-up as it was; an accepted header writes back to
// the very bytes it was read from, and an accepted set-up holds only values game set-up can use.
#include "FuzzScratchFile.h"
#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const FuzzScratchFile& Rewritten() {
    static const FuzzScratchFile s_Rewritten("gamesetupfuzz-out");
    return s_Rewritten;
}

void ReadAs(const uint8_t* data, size_t size, uint32_t version) {
    const K_String source("fuzz");
    GameSetupHeader header;
    K_ClearLastRefusal();
    if (!ParseGameSetupHeader(data, uint32_t(size), version, source, header)) {
        if (K_GetLastRefusal().empty()) std::abort();
        return;
    }
    const uint32_t need = GetGameSetupHeaderSize(version);
    if (size < need) std::abort();
    {
        K_File file;
        if (!file.Create(Rewritten().EnginePathWide())) std::abort();
        if (!WriteGameSetupHeader(file, header, version) || !file.Close()) std::abort();
    }
    K_File back;
    static uint8_t written[kGameSetupHeaderSize + 1];
    if (!back.Open(Rewritten().EnginePathWide()) || back.GetSize() != int64_t(need) ||
        !back.Read(written, need, 1) || std::memcmp(written, data, need) != 0)
        std::abort();

    GameSetup setup;
    setup.Reset();
    setup.m_GameName = u"before";
    K_ClearLastRefusal();
    if (!ApplyGameSetupHeader(header, version, source, setup)) {
        if (K_GetLastRefusal().empty() || setup.m_GameName != K_String(u"before")) std::abort();
        return;
    }
    K_RefusalReason why;
    if (!setup.Check(why) || setup.m_GameType > 3 || setup.m_ArmySize > 3) std::abort();
    for (const GameSetupSlot& slot : setup.m_Slots)
        if (slot.m_InUse && (slot.m_Team > 6 || slot.m_Colour > 7 || slot.m_State > 3))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAs(data, size, 14);
    ReadAs(data, size, 10);
    return 0;
}
