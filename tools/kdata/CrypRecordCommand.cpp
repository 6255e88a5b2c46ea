// kdata record dump|build cryp: the cryp manager's saved part as text and back, read and written
// by the engine's own reader and writer (savegame/CrypSavedRecord.h).
//   kdata record dump cryp FILE
//   kdata record build cryp SRC FILE
// Lines in file order: "Version 100|101", "Expansion 0|1" (the version word's top bit), "Cryp",
// "FirstCryp" and "SecondWord" (ten words each, a player's a word), "Bound<p>" and "Stamina<p>"
// for each player p (three words each), "Requested" (three words), "GatheringCount N" and
// "Gathering<i>" (unit, spawns, last spawn time), "RaiserCount N" and "Raiser<i>" (raiser,
// undead). Build, dump and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "savegame/CrypSavedRecord.h"

#include <cstdio>
#include <string>

namespace kdata_cryp {

using cryp_io::CrypSavedRecord;

const auto kVisit = [](CrypSavedRecord& r, auto& v) {
    v.Word("Version", r.m_Version);
    v.Word("Expansion", r.m_Expansion);
    r.m_Expansion = r.m_Expansion ? 1 : 0; // any other value sets the top bit
    v.Words("Cryp", r.m_Cryp, kCrypPlayers);
    v.Words("FirstCryp", r.m_FirstCryp, kCrypPlayers);
    v.Words("SecondWord", r.m_SecondWord, kCrypPlayers);
    for (int32_t p = 0; p < kCrypPlayers; ++p) {
        v.Words(("Bound" + std::to_string(p)).c_str(), r.m_Bound[p], kCrypSlots);
        v.Words(("Stamina" + std::to_string(p)).c_str(), r.m_Stamina[p], kCrypSlots);
    }
    v.Words("Requested", r.m_Requested, kCrypSlots);
    v.Size("GatheringCount", r.m_Gathering, int32_t(kUnitPoolSize));
    for (size_t i = 0; i < r.m_Gathering.size(); ++i) {
        CrypSavedRecord::Gathering& g = r.m_Gathering[i];
        int32_t words[3] = {int32_t(g.m_Unit), g.m_Spawns, int32_t(g.m_LastSpawn)};
        v.Words(("Gathering" + std::to_string(i)).c_str(), words, 3);
        g = {uint32_t(words[0]), words[1], uint32_t(words[2])};
    }
    v.Size("RaiserCount", r.m_Raisers, int32_t(kUnitPoolSize));
    for (size_t i = 0; i < r.m_Raisers.size(); ++i) {
        CrypSavedRecord::Raiser& e = r.m_Raisers[i];
        int32_t words[2] = {int32_t(e.m_Raiser), int32_t(e.m_Undead)};
        v.Words(("Raiser" + std::to_string(i)).c_str(), words, 2);
        e = {uint32_t(words[0]), uint32_t(words[1])};
    }
};

} // namespace kdata_cryp

kdata_lines::PartText kdata_lines::CrypPartText() {
    return MakePartText<cryp_io::CrypSavedRecord>(kdata_cryp::kVisit);
}

int RunCrypRecordCommand(const std::string& command, int argc, char** argv) {
    using cryp_io::CrypSavedRecord;
    if (command == "dump" && argc == 1) return kdata_lines::DumpRecordFile<CrypSavedRecord>(argv[0], kdata_cryp::kVisit);
    if (command == "build" && argc == 2)
        return kdata_lines::BuildRecordFile<CrypSavedRecord>(argv[0], argv[1], kdata_cryp::kVisit);
    std::fprintf(stderr, "usage: kdata record dump cryp FILE | kdata record build cryp SRC FILE\n");
    return 2;
}
