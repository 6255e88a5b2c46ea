// kdata record dump|build ai: one computer player's record of the computer players' saved part
// as text and back, walked by the engine's own writer and reader (savegame/AISavedRecord.h).
//   kdata record dump ai FILE
//   kdata record build ai SRC FILE
// Lines in file order: "Version 100", "Expansion 0|1" (the version word's top bit, which adds the
// unit-type table), "Sectors N" and each sector entry's ".Id", ".Threat", ".SmoothedThreat",
// ".TallyTurn", ".Centre" and ".Counts", the mission weights, the unit types (expansion only), the
// player's blocks word by word, its economy planner ("Economy.") and its home and eight war
// parties ("Home.", "Party0." .. "Party7."): a party not in use (Owner -1) holds its mission
// alone. Words that hold a float's bits print as floats (nine digits or 0xXXXXXXXX bits). The
// fixed tables are written whole: a record whose stored table counts fall short of them would
// not build back to its bytes and is refused by the dump. Build, dump and build gives the same
// bytes; what the engine's reader refuses is not built.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "kdata/KdataRecordLines.h"
#include "savegame/AISavedRecord.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kdata_ai {

using ai_io::AIRecord;
using ai_io::EconomyRecord;
using ai_io::WarPartyRecord;
using kdata_lines::Builder;
using kdata_lines::Printer;

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

template <class V> void VisitParty(const std::string& prefix, WarPartyRecord& w, V& v) {
    auto name = [&](const char* field) { return prefix + field; };
    v.Word(name("Owner").c_str(), w.m_Owner);
    v.Word(name("Mission").c_str(), w.m_Mission);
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
    v.Words(name("Table20").c_str(), &t[20], 3);
    v.Words(name("HorseSearch14").c_str(), &t[23], 2);
    v.Words(name("HitsBy0").c_str(), w.m_SecondTable, 6);
    v.Words(name("HitsBy6").c_str(), &w.m_SecondTable[7], 4);
    v.Words(name("HorseSearch").c_str(), &w.m_SecondTable[11], 14);
    v.Word(name("MemberCount").c_str(), w.m_MemberCount);
    for (int i = 0; i < kWarPartySlots; ++i) v.Words(name(("Slot" + std::to_string(i)).c_str()).c_str(), w.m_Slots[i], 5);
}

template <class V> void VisitEconomy(EconomyRecord& e, V& v) {
    int32_t* w = e.m_Words;
    const char* const counts[5] = {"BuildingsStarted", "PlannedRice", "PlannedWater", "NoWaterIncome", "TrainBudget"};
    for (int i = 0; i < 5; ++i) v.Word((std::string("Economy.") + counts[i]).c_str(), w[i]);
    v.FloatWords("Economy.NearestRivalStart", &w[5], 3);
    v.Word("Economy.LastReplan", w[8]);
    v.FloatWords("Economy.SpendRates", &w[9], 4); // rice, water, their previous values
    v.Word("Economy.ClanBuildingsDone", w[13]);
    v.Word("Economy.Spare14", w[14]);
    v.Word("Economy.GatherEnabled", w[15]);
    v.Word("Economy.BuildEnabled", w[16]);
    v.Word("Economy.TrainEnabled", w[17]);
    v.Words("Economy.Spare18", &w[18], 3);
    v.Floats("Economy.BasePosition", e.m_First, 3);
    v.Floats("Economy.FrontPosition", e.m_Second, 3);
}

// The record's fields after its version and expansion flag, in file order.
template <class V> void Visit(AIRecord& r, V& v) {
    v.Sectors(r);
    for (size_t i = 0; i < r.m_Sectors.size(); ++i) {
        ai_io::SectorEntry& s = r.m_Sectors[i];
        const std::string n = "Sector" + std::to_string(i) + ".";
        v.Word((n + "Id").c_str(), s.m_Words[0]);
        v.Word((n + "Threat").c_str(), s.m_Words[1]);
        v.Word((n + "SmoothedThreat").c_str(), s.m_Words[2]);
        v.Word((n + "TallyTurn").c_str(), s.m_Words[3]);
        v.Floats((n + "Centre").c_str(), s.m_Centre, 3);
        v.Words((n + "Counts").c_str(), s.m_Ints, 10);
    }
    v.FloatWords("MissionWeights", r.m_Table, 12);
    if (r.m_Expansion) v.List("UnitTypes", r.m_Expanded);
    const char* const block[14] = {"ProfileIndex",  "PrevTargetSector", "TargetSector",   "ForcedTargetSector",
                                   "LastLaunch",    "LaunchInterval",   "LastGearCheck",  "GearInterval",
                                   "LastTowerCheck", "TowerInterval",   "LastPurchase",   "PurchaseInterval",
                                   "HomeSector",    "GroupCursor"};
    for (int i = 0; i < 14; ++i) v.Word(block[i], r.m_Block16[i]);
    v.FloatWords("Tuning", &r.m_Block16[14], 2);
    const char* const six[6] = {"EnemyPlayer",           "LastHarassTime", "PartiesLaunched",
                                "LaunchesSinceAttacked", "Fighting",       "PeasantsFight"};
    for (int i = 0; i < 6; ++i) v.Word(six[i], r.m_Six[i]);
    v.Words("MissionBlock", r.m_Seven, 7);
    VisitEconomy(r.m_Economy, v);
    VisitParty("Home.", r.m_Home, v);
    for (int i = 0; i < kWarPartyCount; ++i) VisitParty("Party" + std::to_string(i) + ".", r.m_Parties[i], v);
}

struct AIPrinter : Printer {
    void Sectors(AIRecord& r) {
        uint32_t n = uint32_t(r.m_Sectors.size());
        Word("Sectors", n);
    }
    void Route(const char* name, std::vector<K_Vector3>& route) {
        std::vector<float> values;
        for (const K_Vector3& p : route) values.insert(values.end(), {p.x, p.y, p.z});
        Floats(name, values.data(), int(values.size()));
    }
};

struct AIBuilder : Builder {
    void Sectors(AIRecord& r) {
        int32_t n = 0;
        Word("Sectors", n);
        if (m_Error.empty() && (n < 0 || n > ai_io::kMaxSectors)) Bad("Sectors", std::to_string(n));
        r.m_Sectors.resize(m_Error.empty() ? size_t(n) : 0);
    }
    void Route(const char* name, std::vector<K_Vector3>& route) {
        const int count = Count(name);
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

// The record from its lines, or "" and why not.
std::string RecordFromText(std::istream& in, AIRecord& r) {
    AIBuilder builder;
    const std::string error = builder.ReadLines(in);
    if (!error.empty()) return error;
    int32_t version = 0;
    builder.Word("Version", version);
    if (builder.m_Error.empty() && version != int32_t(ai_io::kAIPartVersion))
        builder.Bad("Version", std::to_string(version));
    builder.Word("Expansion", r.m_Expansion);
    if (builder.m_Error.empty() && r.m_Expansion != 0 && r.m_Expansion != 1)
        builder.Bad("Expansion", std::to_string(r.m_Expansion));
    if (!builder.m_Error.empty()) return builder.m_Error;
    Visit(r, builder);
    return builder.Finish();
}

int WriteRecord(AIRecord& r, const std::string& path) {
    K_File file;
    uint32_t counter = 0;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    ai_io::PartWriter out(file, counter);
    if (!ai_io::WalkAI(out, r, -1) || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

// 1 read whole; 0 with the reader's refusal line.
int ReadRecord(const std::string& path, AIRecord& r, std::string& error) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return (error = "cannot open " + path), 0;
    uint32_t counter = 0;
    ai_io::PartReader in(file, counter);
    if (!ai_io::WalkAI(in, r, -1)) return 0;
    if (file.Tell() != file.GetSize()) return (error = "bytes left after the record in " + path), 0;
    return 1;
}

int Dump(const std::string& path) {
    std::unique_ptr<AIRecord> pRecord(new AIRecord);
    std::string error;
    if (!ReadRecord(path, *pRecord, error)) return error.empty() ? 1 : Fail(error);
    AIPrinter printer;
    Visit(*pRecord, printer);
    const std::string text = "Version " + std::to_string(pRecord->m_Version) + "\nExpansion " +
                             std::to_string(pRecord->m_Expansion) + "\n" + printer.m_Text;
    std::istringstream lines(text);
    std::unique_ptr<AIRecord> pAgain(new AIRecord);
    if (!RecordFromText(lines, *pAgain).empty() ||
        !kdata_lines::BuildsBackTo(path, [&](const std::string& scratch) { return WriteRecord(*pAgain, scratch) == 0; }))
        return Fail(path + ": the record's text would not build back to its bytes (a table stored short)");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::unique_ptr<AIRecord> pRecord(new AIRecord);
    const std::string error = RecordFromText(in, *pRecord);
    if (!error.empty()) return Fail(source + ": " + error);
    if (WriteRecord(*pRecord, path)) return 1;
    // What the engine's reader refuses (an owner or mission out of range, a non-finite position,
    // a table too long) is not left behind.
    std::unique_ptr<AIRecord> pAgain(new AIRecord);
    std::string why;
    if (ReadRecord(path, *pAgain, why)) return 0;
    std::filesystem::remove(path);
    return Fail(source + ": the engine's reader refuses the record built from it");
}

} // namespace kdata_ai

int RunAIRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 1) return kdata_ai::Dump(argv[0]);
    if (command == "build" && argc == 2) return kdata_ai::Build(argv[0], argv[1]);
    std::fprintf(stderr, "usage: kdata record dump ai FILE | kdata record build ai SRC FILE\n");
    return 2;
}
