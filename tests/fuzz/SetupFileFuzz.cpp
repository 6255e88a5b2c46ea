// Arbitrary bytes read as the game-setup hand-off file (first byte even), or (first byte odd) as
// a level's player records and start positions handed to the player manager. An accepted
// hand-off file writes back to the very same bytes, so the start-up writer only ever replaces a
// file it could have written; accepted players are each listed once, with a player 9 in game.
#include "FuzzScratchFile.h"
#include "buildings/PlayerManager.h"
#include "buildings/SetupFile.h"
#include "k_standard/K_Random.h"
#include "world/LevelRecords.h"
#include "k_standard/K_File.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const FuzzScratchFile& Rewritten() {
    static const FuzzScratchFile s_Rewritten("setupfilefuzz-out");
    return s_Rewritten;
}

void FuzzPlayers(const uint8_t* data, size_t size) {
    // data: record count, start count, session mode, grouping and slot flags, then the records
    // and the start positions as laid out in the level file (what is missing reads as zero).
    if (size < 4) return;
    const uint32_t records = data[0] % 16, starts = data[1] % 16;
    std::vector<uint8_t> bytes(records * PlayerSetupRecord::kSize +
                               starts * StartPositionRecord::kSize);
    if (!bytes.empty()) std::memcpy(bytes.data(), data + 4, std::min(bytes.size(), size - 4));
    std::vector<PlayerSetupRecord> r(records);
    std::vector<StartPositionRecord> p(starts);
    for (uint32_t k = 0; k < records; ++k) r[k].Decode(&bytes[k * PlayerSetupRecord::kSize]);
    for (uint32_t k = 0; k < starts; ++k)
        p[k].Decode(&bytes[records * PlayerSetupRecord::kSize + k * StartPositionRecord::kSize]);
    static const int s_Rules = [] {
        for (int clan : {0, 2, 3, 5}) gPlayerManager.m_ClanRules[clan].m_Valid = 1;
        return 1;
    }();
    (void)s_Rules;
    PlayerInitSource source;
    source.m_pRecords = r.data();
    source.m_RecordCount = records;
    source.m_pStarts = p.data();
    source.m_StartCount = starts;
    source.m_FromSlots = data[3] & 1;
    source.m_TeamGrouping = (data[3] >> 1) & 1;
    for (int m = 0; m < kMaxPlayers; ++m) source.m_SlotVacant[m] = (data[3] >> 2) & 1;
    gPlayerManager.m_SessionMode = data[2] % 6;
    K_Random rand;
    if (gPlayerManager.Init(source, rand)) {
        const int32_t listed = gPlayerManager.GetListCount();
        if (listed > kMaxPlayers || !gPlayerManager.IsPlayerActive(kWildPlayer)) std::abort();
        for (int32_t a = 0; a < listed; ++a)
            for (int32_t b = a + 1; b < listed; ++b)
                if (gPlayerManager.GetListed(a) == gPlayerManager.GetListed(b)) std::abort();
        gPlayerManager.Update(1000);
    }
    gPlayerManager.Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    if (size > 0 && (data[0] & 1)) {
        FuzzPlayers(data + 1, size - 1);
        return 0;
    }
    SetupFile setup;
    if (!ParseSetupFile(data, uint32_t(size), K_String("fuzz"), setup)) return 0;
    K_File out;
    if (!out.Create(Rewritten().EnginePathWide()) || !WriteSetupFileTo(out, setup) || !out.Close())
        std::abort();
    K_File back;
    std::vector<uint8_t> bytes(size + 1);
    if (!back.Open(Rewritten().EnginePathWide()) || back.GetSize() != int64_t(size) ||
        (size && !back.Read(bytes.data(), uint32_t(size), 1)) ||
        std::memcmp(bytes.data(), data, size) != 0)
        std::abort();
    return 0;
}
