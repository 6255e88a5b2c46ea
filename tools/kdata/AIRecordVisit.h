/*
 * Walks a record's fields through a visitor template, so that one list of names and one order
 * serve both printing and building. Visit goes through the record's own fields and hands the
 * nested parts to VisitEconomy and VisitParty, each under a longer prefix. AIPrinter turns the
 * fields into text and AIBuilder fills them from it. Some steps depend on values visited just
 * before, such as the sector count or a party's owner, so moving a line can change what gets read.
 */
#pragma once
// The fields of one computer player's record of the computer players' saved part
// (savegame/AISavedRecord.h) in file order, for the printer and the builder of `kdata record ai`
// and of the computer players' part in `kdata save`; a prefix names the fields of one record
// among several.
#include "kdata/KdataRecordLines.h"
#include "savegame/AISavedRecord.h"

#include <string>
#include <vector>

namespace kdata_ai {

using ai_io::AIRecord;
using ai_io::EconomyRecord;
using ai_io::WarPartyRecord;
using kdata_lines::Builder;
using kdata_lines::Printer;

// The calls follow the file's order, not the arrays' indexes: entry 10 of m_MissionTable comes
// first, then 11, then 0 to 9. Sorting them by index would change the order of the fields.
template <class V> void VisitParty(const std::string& prefix, WarPartyRecord& w, V& v) {
    auto name = [&](const char* field) { return prefix + field; };
    v.Word(name("Owner").c_str(), w.m_Owner);
    v.Word(name("Mission").c_str(), w.m_Mission);
    // When building, Owner has been filled from the text by now, so the text itself decides
    // whether more fields follow. With -1 the party consists of Owner and Mission alone, and the
    // other members keep what they had.
    if (w.m_Owner == -1) return;
    const char* const block[7] = {"Phase", "SubMission", "SubPhase", "StageSector", "AuxTarget", "TargetSector", "Index"};
    for (int i = 0; i < 7; ++i) v.Word(name(block[i]).c_str(), w.m_Block[i]);
    v.Word(name("Leader").c_str(), w.m_Leader);
    v.Word(name("Launched").c_str(), w.m_Flags[0]);
    v.Word(name("InContact").c_str(), w.m_Flags[1]);
    v.Floats(name("Waypoint").c_str(), w.m_First, 3);
    int32_t* t = w.m_MissionTable;
    v.Word(name("Table10").c_str(), t[10]);
    v.FloatWords(name("DamageDealt").c_str(), &t[11], 1);
    v.Words(name("MissionTimers").c_str(), t, 4);
    const char* const family[6] = {"ParentParty", "ChildParty", "PathingGroup", "PathPlanned", "Succeeded", "Engaged"};
    for (int i = 0; i < 6; ++i) v.Word(name(family[i]).c_str(), t[4 + i]);
    // Taken as one run from the first element, which needs the 27 floats to lie without gaps.
    v.Floats(name("Points").c_str(), &w.m_Points[0][0], 27);
    v.Route(name("Route").c_str(), w.m_Route);
    v.Floats(name("LegEnd").c_str(), w.m_Second, 3);
    v.Floats(name("ContactPoint").c_str(), w.m_Third, 3);
    v.Word(name("Fighting").c_str(), w.m_Flags[2]);
    v.FloatWords(name("LaunchStrength").c_str(), &t[12], 1);
    v.Word(name("Table13").c_str(), t[13]);
    v.Word(name("Active").c_str(), t[14]);
    v.Words(name("Table15").c_str(), &t[15], 2);
    v.Word(name("GatherStart").c_str(), t[17]);
    v.Word(name("GatherTime").c_str(), t[18]);
    // Entry 19 of the table has no field: GatherTime is 18 and this run covers 20 to 22.
    v.Words(name("Table20").c_str(), &t[20], 3);
    v.Words(name("HorseSearch14").c_str(), &t[23], 2);
    v.Words(name("HitsBy0").c_str(), w.m_SecondTable, 6);
    // HitsBy0 covers entries 0 to 5 and this run 7 to 10, so entry 6 has no field in the text.
    v.Words(name("HitsBy6").c_str(), &w.m_SecondTable[7], 4);
    v.Words(name("HorseSearch").c_str(), &w.m_SecondTable[11], 14);
    v.Word(name("MemberCount").c_str(), w.m_MemberCount);
    for (int i = 0; i < kWarPartySlots; ++i) v.Words(name(("Slot" + std::to_string(i)).c_str()).c_str(), w.m_Slots[i], 5);
}

// With an empty prefix the first name is "Economy.BuildingsStarted". The calls cover m_Words 0 to
// 20 without a gap, so a changed count has to be matched by the index of the next call.
template <class V> void VisitEconomy(EconomyRecord& e, V& v, const std::string& prefix = std::string()) {
    auto n = [&](const char* field) { return prefix + "Economy." + field; };
    int32_t* w = e.m_Words;
    const char* const counts[5] = {"BuildingsStarted", "PlannedRice", "PlannedWater", "NoWaterIncome", "TrainBudget"};
    for (int i = 0; i < 5; ++i) v.Word(n(counts[i]).c_str(), w[i]);
    v.FloatWords(n("NearestRivalStart").c_str(), &w[5], 3);
    v.Word(n("LastReplan").c_str(), w[8]);
    v.FloatWords(n("SpendRates").c_str(), &w[9], 4); // rice, water, their previous values
    v.Word(n("ClanBuildingsDone").c_str(), w[13]);
    v.Word(n("Spare14").c_str(), w[14]);
    v.Word(n("GatherEnabled").c_str(), w[15]);
    v.Word(n("BuildEnabled").c_str(), w[16]);
    v.Word(n("TrainEnabled").c_str(), w[17]);
    v.Words(n("Spare18").c_str(), &w[18], 3);
    v.Floats(n("BasePosition").c_str(), e.m_First, 3);
    v.Floats(n("FrontPosition").c_str(), e.m_Second, 3);
}

// The record's fields after its version and expansion flag, in file order.
template <class V> void Visit(AIRecord& r, V& v, const std::string& prefix = std::string()) {
    auto p = [&](const char* field) { return prefix + field; };
    // Has to come before the loop: AIBuilder sizes m_Sectors here, and the loop runs over that
    // size.
    v.Sectors(p("Sectors").c_str(), r);
    for (size_t i = 0; i < r.m_Sectors.size(); ++i) {
        ai_io::SectorEntry& s = r.m_Sectors[i];
        const std::string n = prefix + "Sector" + std::to_string(i) + ".";
        v.Word((n + "Id").c_str(), s.m_Words[0]);
        v.Word((n + "Threat").c_str(), s.m_Words[1]);
        v.Word((n + "SmoothedThreat").c_str(), s.m_Words[2]);
        v.Word((n + "TallyTurn").c_str(), s.m_Words[3]);
        v.Floats((n + "Centre").c_str(), s.m_Centre, 3);
        v.Words((n + "Counts").c_str(), s.m_Ints, 10);
    }
    v.FloatWords(p("MissionWeights").c_str(), r.m_Table, 12);
    // Visit does not fill m_Expansion, so the caller has to set it beforehand; it decides whether
    // the text has a UnitTypes field.
    if (r.m_Expansion) v.List(p("UnitTypes").c_str(), r.m_Expanded);
    const char* const block[14] = {"ProfileIndex",  "PrevTargetSector", "TargetSector",   "ForcedTargetSector",
                                   "LastLaunch",    "LaunchInterval",   "LastGearCheck",  "GearInterval",
                                   "LastTowerCheck", "TowerInterval",   "LastPurchase",   "PurchaseInterval",
                                   "HomeSector",    "GroupCursor"};
    for (int i = 0; i < 14; ++i) v.Word(p(block[i]).c_str(), r.m_Block16[i]);
    v.FloatWords(p("Tuning").c_str(), &r.m_Block16[14], 2);
    const char* const six[6] = {"EnemyPlayer",           "LastHarassTime", "PartiesLaunched",
                                "LaunchesSinceAttacked", "Fighting",       "PeasantsFight"};
    for (int i = 0; i < 6; ++i) v.Word(p(six[i]).c_str(), r.m_Six[i]);
    v.Words(p("MissionBlock").c_str(), r.m_Seven, 7);
    VisitEconomy(r.m_Economy, v, prefix);
    VisitParty(prefix + "Home.", r.m_Home, v);
    for (int i = 0; i < kWarPartyCount; ++i) VisitParty(prefix + "Party" + std::to_string(i) + ".", r.m_Parties[i], v);
}

struct AIPrinter : Printer {
    void Sectors(const char* name, AIRecord& r) {
        uint32_t n = uint32_t(r.m_Sectors.size());
        Word(name, n);
    }
    // Flattens the points to x, y, z in one field: two points give six values, an empty route
    // none.
    void Route(const char* name, std::vector<K_Vector3>& route) {
        std::vector<float> values;
        for (const K_Vector3& p : route) values.insert(values.end(), {p.x, p.y, p.z});
        Floats(name, values.data(), int(values.size()));
    }
};

struct AIBuilder : Builder {
    void Sectors(const char* name, AIRecord& r) {
        int32_t n = 0;
        Word(name, n);
        if (m_Error.empty() && (n < 0 || n > ai_io::kMaxSectors)) Bad(name, std::to_string(n));
        // Once m_Error is set the list becomes empty, so a count from a failed read is not used as
        // a size and Visit's sector loop has nothing to do.
        r.m_Sectors.resize(m_Error.empty() ? size_t(n) : 0);
    }
    void Route(const char* name, std::vector<K_Vector3>& route) {
        const int count = Count(name);
        // Six values make two points; seven are refused. A count of -1 also lands here, since -1 %
        // 3 is not zero, and the route stays as it was.
        if (count > 3 * ai_io::kMaxRoutePoints || count % 3) {
            if (m_Error.empty())
                m_Error = "line " + std::to_string(m_Lines[name].first) + ": field " + name +
                          " needs three values a point, 4096 points at most";
            return;
        }
        std::vector<float> values(size_t(count < 0 ? 0 : count));
        Floats(name, values.data(), count);
        route.clear();
        for (size_t i = 0; i + 2 < values.size(); i += 3) route.emplace_back(values[i], values[i + 1], values[i + 2]);
    }
};

} // namespace kdata_ai
