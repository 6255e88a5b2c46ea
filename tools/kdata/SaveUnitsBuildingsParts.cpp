// The units' and the buildings' parts of a saved game as text and back, for `kdata save`, read
// and written by the game's own reader and writer (savegame/UnitsSavedPart.h,
// savegame/BuildingsSavedPart.h).
//
// Units: "Version", "Expansion" (the version word's top bit), the settings "Unused0",
// "Silhouettes", "UnreachableTeleporting" (expansion only), "Unused3", "LastAIStepTime",
// "Unused5", "Units N", then each unit's lines under "Unit<i>.": "Reference", "Version" and the
// record's fields as `kdata record dump unit` gives them; then "ExtraDraw0", "ExtraDraw1" and
// "Player0" to "Player9", each list's references.
//
// Buildings: "Version", "Expansion" (the top bit), "BurningCursor", in the expansion layout "Rows"
// and "Columns", the completed-building counts as "Completed<row>" lines, "Buildings N", then each
// building's lines under "Building<i>.": its entry "EntryType", "EntryOwner", "Handle",
// "Complete", its record's "Version" (101..104) and "Expansion", the object base record
// ("Orientation", "Position", "Motion", "HalfExtents", "BaseHalfExtents"), the main block's words
// by name ("Dropped0" and "Dropped1" before version 103, the horse slots under "Horse<n>.",
// "Invulnerable" from 104, "Transforming" in the expansion layout from 103), "Held N" and each
// held docking entry's words as "Held<j>", "HasInside", "HasResearch", the inside block
// ("InsideReference" and its words) and the research when their flags are set, and from version
// 102 "Animation" and "AnimationPosition"; then "PlayerLists N" and "Player<p>" with each list's
// handles. The layout follows the top bits as the game reads a file that says nothing else of
// expansion before the part.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "kdata/UnitRecordVisit.h"
#include "savegame/BuildingsSavedPart.h"
#include "savegame/UnitsSavedPart.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace kdata_units_part {

using units_io::UnitSavedRecord;
using units_io::UnitsSavedPart;

template <class V> void Visit(UnitsSavedPart& part, V& v) {
    v.Word("Version", part.m_Version);
    v.Range("Version", int32_t(part.m_Version), units_io::kUnitsPartVersion,
            units_io::kUnitsPartVersion);
    v.Word("Expansion", part.m_Expansion);
    v.Range("Expansion", part.m_Expansion, 0, 1);
    int32_t* settings = part.m_Settings;
    v.Word("Unused0", settings[0]);
    v.Word("Silhouettes", settings[1]);
    if (part.m_Expansion) v.Word("UnreachableTeleporting", settings[2]);
    v.Word("Unused3", settings[3]);
    v.Word("LastAIStepTime", settings[4]);
    v.Word("Unused5", settings[5]);
    int32_t count = int32_t(part.m_Units.size());
    v.Word("Units", count);
    v.Range("Units", count, 0, int32_t(kUnitPoolSize));
    if (count >= 0 && count <= int32_t(kUnitPoolSize) && size_t(count) != part.m_Units.size())
        part.Resize(size_t(count));
    for (size_t i = 0; i < part.m_Units.size(); ++i) {
        UnitSavedRecord& r = *part.m_Units[i];
        kdata_unit::Prefixed<V> unit{v, "Unit" + std::to_string(i) + "."};
        unit.Word("Reference", r.m_Reference);
        unit.Word("Version", r.m_Version);
        unit.Range("Version", r.m_Version, 100, kUnitRecordVersion);
        if (r.m_Version >= 100 && r.m_Version <= kUnitRecordVersion) kdata_unit::Visit(r, unit);
    }
    v.List("ExtraDraw0", part.m_ExtraDraw[0]);
    v.List("ExtraDraw1", part.m_ExtraDraw[1]);
    for (int32_t p = 0; p < kUnitPlayerCount; ++p)
        v.List(("Player" + std::to_string(p)).c_str(), part.m_PlayerLists[p]);
}

} // namespace kdata_units_part

namespace kdata_buildings_part {

using buildings_io::BuildingSavedRecord;
using buildings_io::BuildingsSavedPart;

// A block's words (BuildingsSavedPart.h) as lines under a prefix, a horse slot's under its own.
template <class V> struct BlockLines {
    V& m_V;
    std::string m_Prefix;
    std::string m_Entry;

    template <class T> int W(const char* name, T& v) {
        const std::string full = m_Prefix + m_Entry + name;
        if constexpr (std::is_same_v<T, float>)
            m_V.Floats(full.c_str(), &v, 1);
        else
            m_V.Word(full.c_str(), v);
        return 1;
    }
    int H(const char* name, uint32_t& v) { return W(name, v); }
    void Entry(int32_t slot) {
        m_Entry = slot < 0 ? std::string() : "Horse" + std::to_string(slot) + ".";
    }
};

// The list of 32-bit words under name, for a list kept as handles.
template <class V> void HandleList(V& v, const char* name, std::vector<uint32_t>& list) {
    std::vector<int32_t> words(list.begin(), list.end());
    v.List(name, words);
    list.assign(words.begin(), words.end());
}

template <class V>
void VisitRecord(BuildingSavedRecord& r, kdata_unit::Prefixed<V>& v, int& expansion) {
    v.Word("Version", r.m_Version);
    v.Range("Version", int32_t(r.m_Version), 101, kBuildingRecordVersion);
    v.Word("Expansion", r.m_Bit);
    v.Range("Expansion", r.m_Bit, 0, 1);
    if (r.m_Bit) expansion = 1;
    r.m_Expansion = r.m_Version >= 103 && expansion;
    kdata_lines::VisitObjectBase(r.m_Base, v);
    BlockLines<V> lines{v.m_V, v.m_Prefix, std::string()};
    buildings_io::MainBlock(r.m_Words, lines, r.m_Version, r.m_Expansion, r.m_Dropped);
    int32_t held = int32_t(r.m_Held.size());
    v.Word("Held", held);
    v.Range("Held", held, 0, int32_t(kUnitPoolSize));
    if (held >= 0 && held <= int32_t(kUnitPoolSize)) r.m_Held.resize(size_t(held));
    for (size_t j = 0; j < r.m_Held.size(); ++j) {
        HeldUnitEntry& e = r.m_Held[j];
        int32_t words[13] = {int32_t(e.m_Unit)};
        std::memcpy(words + 1, e.m_Words, sizeof e.m_Words);
        v.Words(("Held" + std::to_string(j)).c_str(), words, int(r.HeldWords()));
        e.m_Unit = uint32_t(words[0]);
        std::memcpy(e.m_Words, words + 1, sizeof e.m_Words);
    }
    v.Word("HasInside", r.m_HasInside);
    v.Word("HasResearch", r.m_HasResearch);
    if (r.m_HasInside) {
        v.Word("InsideReference", r.m_InsideReference);
        buildings_io::InsideWords(r.m_Words, lines, r.m_Expansion);
    }
    if (r.m_HasResearch) buildings_io::ResearchWords(r.m_Words, lines);
    if (r.m_Version >= 102) {
        v.Word("Animation", r.m_Animation);
        v.Floats("AnimationPosition", &r.m_AnimationPosition, 1);
    }
}

template <class V> void Visit(BuildingsSavedPart& part, V& v) {
    v.Word("Version", part.m_Version);
    v.Range("Version", int32_t(part.m_Version), buildings_io::kBuildingPartVersion,
            buildings_io::kBuildingPartVersion);
    v.Word("Expansion", part.m_Bit);
    v.Range("Expansion", part.m_Bit, 0, 1);
    int expansion = part.m_Bit ? 1 : 0;
    part.m_Expansion = expansion;
    v.Word("BurningCursor", part.m_BurningCursor);
    if (expansion) {
        v.Word("Rows", part.m_Rows);
        v.Range("Rows", part.m_Rows, 0, kBuildingPlayerCount);
        v.Word("Columns", part.m_Columns);
        v.Range("Columns", part.m_Columns, 0, kBuildingTypeCount);
    } else {
        part.m_Rows = kBuildingPlayerCount;
        part.m_Columns = buildings_io::kOldCountColumns;
    }
    const int fits = part.m_Rows >= 0 && part.m_Rows <= kBuildingPlayerCount &&
                     part.m_Columns >= 0 && part.m_Columns <= kBuildingTypeCount;
    const int32_t rows = fits ? part.m_Rows : 0, columns = fits ? part.m_Columns : 0;
    part.m_Counts.resize(size_t(rows) * size_t(columns));
    for (int32_t row = 0; row < rows; ++row)
        v.Words(("Completed" + std::to_string(row)).c_str(),
                part.m_Counts.data() + size_t(row) * size_t(columns), columns);
    int32_t count = int32_t(part.m_Entries.size());
    v.Word("Buildings", count);
    v.Range("Buildings", count, 0, int32_t(kBuildingPoolSize));
    if (count >= 0 && count <= int32_t(kBuildingPoolSize)) part.m_Entries.resize(size_t(count));
    for (size_t i = 0; i < part.m_Entries.size(); ++i) {
        BuildingsSavedPart::Entry& e = part.m_Entries[i];
        kdata_unit::Prefixed<V> building{v, "Building" + std::to_string(i) + "."};
        building.Word("EntryType", e.m_Type);
        building.Word("EntryOwner", e.m_Owner);
        building.Word("Handle", e.m_Handle);
        building.Word("Complete", e.m_Complete);
        VisitRecord(e.m_Record, building, expansion);
    }
    v.Word("PlayerLists", part.m_ListCount);
    v.Range("PlayerLists", part.m_ListCount, 0, kBuildingPlayerCount);
    for (int32_t p = 0; p < part.m_ListCount && p < kBuildingPlayerCount; ++p)
        HandleList(v, ("Player" + std::to_string(p)).c_str(), part.m_PlayerLists[p]);
}

} // namespace kdata_buildings_part

kdata_lines::PartText kdata_lines::UnitsPartText() {
    using namespace kdata_units_part;
    return kdata_lines::MakePartTextWith<UnitsSavedPart, kdata_unit::UnitPrinter, kdata_unit::UnitBuilder>(
        [](UnitsSavedPart& part, auto& v) { kdata_units_part::Visit(part, v); });
}

kdata_lines::PartText kdata_lines::BuildingsPartText() {
    using namespace kdata_buildings_part;
    return kdata_lines::MakePartTextWith<BuildingsSavedPart, kdata_lines::Printer, kdata_lines::Builder>(
        [](BuildingsSavedPart& part, auto& v) { kdata_buildings_part::Visit(part, v); });
}
