// The text forms of the players', the peasant manager's and the computer players' parts of a
// saved game in `kdata save dump|build`, through the parts' own readers and writers.
//
// Players: "Version 100..102", "LocalPlayer", "ResourceChecks", "Players N" (0..9), then each
// record's fields as `kdata record dump player` gives them, named "Player<k>." (its "Version"
// and "Expansion" first; "ExpansionWords" where the record holds them), then from version 101
// "Statistics N" (0..10) and the records' fields as `kdata record dump statistics` gives them.
//
// PeasantManager: "Version 100", "Players N" (0..10), then one line a value with N words, one a
// player: "NextPeasantTime", "GenerationEnabled", "PeasantCap", "LastPopulation",
// "LastPeasantTime".
//
// AI: "Computers N" (0..9), "RoundRobin" (0..7), "LastStep", "StartTime", then each computer
// player's record as `kdata record dump ai` gives it, named "AI<i>." ("Version 100" and
// "Expansion" first).
//
// AIPlayerProfileManager: "Version 100", "Difficulty", "Profiles N", then each profile's "Name"
// and "File" (quoted as player names are) and its eleven values under their profile-file keys,
// named "Profile<i>." ("Profile0.Aggressiveness 50"). An empty name is stored without text.
#include "kdata/KdataCommands.h"

#include "kdata/AIRecordVisit.h"
#include "kdata/KdataRecordLines.h"
#include "kdata/PlayerRecordVisit.h"
#include "savegame/AIProfilesSavedPart.h"
#include "savegame/AISavedRecord.h"
#include "savegame/PeasantSavedPart.h"
#include "savegame/PlayersSavedPart.h"

#include <string>

namespace kdata_save_players {

using kdata_lines::Builder;
using kdata_lines::Printer;

// Whether the visit builds from text, and whether the text gives a field.
inline int Building(Printer&) {
    return 0;
}
inline int Building(Builder&) {
    return 1;
}
inline int Given(Printer&, const std::string&) {
    return 0;
}
inline int Given(Builder& b, const std::string& name) {
    return b.Count(name) >= 0;
}

template <class V> void VisitPlayers(PlayersSavedPart& part, V& v) {
    v.Word("Version", part.m_Version);
    v.Range("Version", part.m_Version, 100, 102);
    v.Word("LocalPlayer", part.m_Local);
    v.Word("ResourceChecks", part.m_ResourceChecks);
    v.Word("Players", part.m_Count);
    v.Range("Players", part.m_Count, 0, kWildPlayer);
    const int32_t count = part.m_Count >= 0 && part.m_Count <= kWildPlayer ? part.m_Count : 0;
    for (int32_t k = 0; k < count; ++k) {
        PlayerSavedRecord& r = part.m_Records[size_t(k)];
        const std::string prefix = "Player" + std::to_string(k) + ".";
        int32_t version = int32_t(r.m_Version);
        v.Word((prefix + "Version").c_str(), version);
        v.Range((prefix + "Version").c_str(), version, 100, version == 101 ? 100 : 102);
        v.Word((prefix + "Expansion").c_str(), r.m_Expansion);
        v.Range((prefix + "Expansion").c_str(), r.m_Expansion, 0, 1);
        r.m_Version = uint32_t(version);
        // A version-100 record holds the two expansion words in an expansion game only.
        if (Building(v))
            r.m_HasExpansionWords =
                version == 102 || r.m_Expansion || Given(v, prefix + "ExpansionWords");
        kdata_player::Visit(r, v, prefix);
    }
    if (part.m_Version < 101) return;
    PlayerStatisticsSaved& s = part.m_Stats;
    s.m_Version = uint32_t(part.m_Version);
    v.Word("Statistics", s.m_Count);
    v.Range("Statistics", s.m_Count, 0, kMaxPlayers);
    if (s.m_Count < 0 || s.m_Count > kMaxPlayers) s.m_Count = 0;
    kdata_statistics::Visit(s, v);
}

template <class V> void VisitPeasants(PeasantSavedPart& part, V& v) {
    static const char* const kNames[PeasantSavedPart::kEntryWords] = {
        "NextPeasantTime", "GenerationEnabled", "PeasantCap", "LastPopulation", "LastPeasantTime"};
    v.Word("Version", part.m_Version);
    v.Word("Players", part.m_Count);
    v.Range("Players", part.m_Count, 0, kPeasantPlayers);
    const int32_t count = part.m_Count >= 0 && part.m_Count <= kPeasantPlayers ? part.m_Count : 0;
    for (int32_t w = 0; w < PeasantSavedPart::kEntryWords; ++w) {
        uint32_t column[kPeasantPlayers] = {};
        for (int32_t p = 0; p < count; ++p) column[p] = part.m_Entries[p][w];
        v.Words(kNames[w], column, count);
        for (int32_t p = 0; p < count; ++p) part.m_Entries[p][w] = column[p];
    }
}

template <class V> void VisitAI(ai_io::AIManagerRecord& part, V& v) {
    v.Size("Computers", part.m_AIs, kAISlotCount);
    v.Word("RoundRobin", part.m_RoundRobin);
    v.Range("RoundRobin", part.m_RoundRobin, 0, 7);
    v.Word("LastStep", part.m_LastStep);
    v.Word("StartTime", part.m_StartTime);
    for (size_t i = 0; i < part.m_AIs.size(); ++i) {
        ai_io::AIRecord& r = part.m_AIs[i];
        const std::string prefix = "AI" + std::to_string(i) + ".";
        int32_t version = int32_t(r.m_Version);
        v.Word((prefix + "Version").c_str(), version);
        v.Range((prefix + "Version").c_str(), version, int32_t(ai_io::kAIPartVersion),
                int32_t(ai_io::kAIPartVersion));
        r.m_Version = uint32_t(version);
        v.Word((prefix + "Expansion").c_str(), r.m_Expansion);
        v.Range((prefix + "Expansion").c_str(), r.m_Expansion, 0, 1);
        kdata_ai::Visit(r, v, prefix);
    }
}

template <class V> void VisitProfiles(AIProfilesSavedPart& part, V& v) {
    v.Word("Version", part.m_Version);
    v.Range("Version", part.m_Version, AIProfilesSavedPart::kVersion,
            AIProfilesSavedPart::kVersion);
    v.Word("Difficulty", part.m_Difficulty);
    v.Size("Profiles", part.m_Profiles, 0xFFFF);
    for (size_t i = 0; i < part.m_Profiles.size(); ++i) {
        AIPlayerProfile& p = part.m_Profiles[i];
        const std::string prefix = "Profile" + std::to_string(i) + ".";
        v.Text((prefix + "Name").c_str(), p.m_DisplayName);
        v.Text((prefix + "File").c_str(), p.m_FileName);
        for (int k = 0; k < kAIProfileValueCount; ++k)
            v.Floats((prefix + kAIProfileKeys[k]).c_str(), &p.m_Values[k], 1);
        // A name that never held text is stored as size 0, as the game writes it.
        if (Building(v)) {
            if (!p.m_DisplayName.GetLength()) p.m_DisplayName.Release();
            if (!p.m_FileName.GetLength()) p.m_FileName.Release();
        }
    }
}

} // namespace kdata_save_players

kdata_lines::PartText kdata_lines::PlayersPartText() {
    using namespace kdata_save_players;
    return MakePartTextWith<PlayersSavedPart, kdata_statistics::StatisticsPrinter,
                            kdata_statistics::StatisticsBuilder>(
        [](PlayersSavedPart& part, auto& v) { VisitPlayers(part, v); });
}

kdata_lines::PartText kdata_lines::PeasantPartText() {
    using namespace kdata_save_players;
    return MakePartText<PeasantSavedPart>(
        [](PeasantSavedPart& part, auto& v) { VisitPeasants(part, v); });
}

kdata_lines::PartText kdata_lines::AIPartText() {
    using namespace kdata_save_players;
    return MakePartTextWith<ai_io::AIManagerRecord, kdata_ai::AIPrinter, kdata_ai::AIBuilder>(
        [](ai_io::AIManagerRecord& part, auto& v) { VisitAI(part, v); });
}

kdata_lines::PartText kdata_lines::AIProfilesPartText() {
    using namespace kdata_save_players;
    return MakePartText<AIProfilesSavedPart>(
        [](AIProfilesSavedPart& part, auto& v) { VisitProfiles(part, v); });
}
