#pragma once
// The fields of a player's record and of the statistics block of the players' saved part
// (savegame/PlayerSavedRecord.h), in file order, for the printer and the builder of
// `kdata record player|statistics` and of the players' part in `kdata save`; a prefix names the
// fields of one record among several.
#include "kdata/KdataRecordLines.h"
#include "savegame/PlayerSavedRecord.h"

#include <string>

namespace kdata_player {

// The record's fields in file order, for the printer and the builder alike.
template <class V> void Visit(PlayerSavedRecord& r, V& v, const std::string& prefix = std::string()) {
    auto n = [&](const char* field) { return prefix + field; };
    v.Word(n("Index").c_str(), r.m_Index);
    v.Word(n("FirstClan").c_str(), r.m_FirstClan);
    v.Text(n("FirstName").c_str(), r.m_FirstName);
    v.Words(n("Creation").c_str(), r.m_Creation, PlayerSavedRecord::kCreationWords);
    v.Word(n("CeaseFire").c_str(), r.m_CeaseFire);
    v.Word(n("Alliance").c_str(), r.m_Alliance);
    v.Word(n("Team").c_str(), r.m_Team);
    v.Word(n("InGame").c_str(), r.m_InGame);
    v.Word(n("Computer").c_str(), r.m_Computer);
    v.Word(n("Dead").c_str(), r.m_Dead);
    v.Text(n("Name").c_str(), r.m_Name);
    v.Word(n("Clan").c_str(), r.m_Clan);
    v.Floats(n("Start").c_str(), r.m_Start, 3);
    v.Word(n("Exposure").c_str(), r.m_Exposure);
    v.Word(n("Countdown").c_str(), r.m_Countdown);
    if (r.m_HasExpansionWords) v.Words(n("ExpansionWords").c_str(), r.m_ExpansionWords, 2);
    v.Word(n("Presence").c_str(), r.m_Presence);
    v.Word(n("Colour").c_str(), r.m_Colour);
    if (r.m_Version == 102) v.Words(n("NewWords").c_str(), r.m_NewWords, 2);
    v.Word(n("Rice").c_str(), r.m_Rice);
    v.Word(n("Water").c_str(), r.m_Water);
    v.Word(n("RiceLimit").c_str(), r.m_RiceLimit);
    v.Word(n("WaterLimit").c_str(), r.m_WaterLimit);
    v.Words(n("RiceRing").c_str(), r.m_RiceRing, PlayerSavedRecord::kRingWords);
    v.Words(n("WaterRing").c_str(), r.m_WaterRing, PlayerSavedRecord::kRingWords);
    v.Words(n("RingState").c_str(), r.m_RingState, 8);
    v.Word(n("Yin").c_str(), r.m_Yin);
    v.Word(n("Yang").c_str(), r.m_Yang);
    v.Word(n("Invested").c_str(), r.m_Invested);
    v.Floats(n("PointProgress").c_str(), &r.m_PointProgress, 1);
    v.Floats(n("PointCost").c_str(), &r.m_PointCost, 1);
    v.Word(n("ClanMultiplier").c_str(), r.m_ClanMultiplier);
    v.Floats(n("HutCentre").c_str(), r.m_HutCentre, 3);
    v.Word(n("HutCount").c_str(), r.m_HutCount);
    v.Word(n("CentreSpare").c_str(), r.m_CentreSpare);
    v.Bits(n("Learned").c_str(), r.m_Learned);
    v.Bits(n("InProgress").c_str(), r.m_InProgress);
    v.Floats(n("Cameras").c_str(), r.m_Cameras, PlayerSavedRecord::kCameraWords);
}

} // namespace kdata_player

namespace kdata_statistics {

using kdata_lines::Builder;
using kdata_lines::Printer;

// The records' fields in file order; the summon counters take as many values as their line has.
template <class V> void Visit(PlayerStatisticsSaved& s, V& v) {
    for (int32_t i = 0; i < s.m_Count; ++i) {
        PlayerStatisticsSaved::Entry& e = s.m_Entries[i];
        const std::string n = std::to_string(i);
        v.Words(("Counters" + n).c_str(), e.m_Counters, PlayerStatisticsSaved::kCounters);
        v.Summons(("Summons" + n).c_str(), e);
        v.Word(("RiceWatered" + n).c_str(), e.m_RiceWatered);
        if (s.m_Version == 102) {
            v.Words(("BuildingsLostTo" + n).c_str(), e.m_BuildingsLostTo, s.m_Count);
            v.Words(("UnitsLostTo" + n).c_str(), e.m_UnitsLostTo, s.m_Count);
        }
    }
}

struct StatisticsPrinter : Printer {
    void Summons(const char* name, PlayerStatisticsSaved::Entry& e) { Words(name, e.m_Summons, e.m_SummonCount); }
};

struct StatisticsBuilder : Builder {
    void Summons(const char* name, PlayerStatisticsSaved::Entry& e) {
        const int count = Count(name);
        if (count > PlayerStatisticsSaved::kSummons && m_Error.empty())
            m_Error = "line " + std::to_string(m_Lines[name].first) + ": field " + name + " holds more than 5 values";
        e.m_SummonCount = count < 0 || count > PlayerStatisticsSaved::kSummons ? 0 : count;
        Words(name, e.m_Summons, count < 0 ? 0 : count);
    }
};

} // namespace kdata_statistics
