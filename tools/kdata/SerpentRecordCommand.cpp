// kdata record dump|build serpent: the serpent charge manager's saved part as text and back, read
// and written by the engine's own reader and writer (savegame/SerpentSavedRecord.h).
//   kdata record dump serpent FILE
//   kdata record build serpent SRC FILE
// Lines in file order: "Version 100|101", "Rows" (0..10), "Columns" (0..3), "Bound<r>" for each
// row (Columns unit references), "Charging" (Rows references), "Wasting" (as many references as
// its line holds). A reference is a unit handle or the empty value (-1; 0 in version 100). Build,
// dump and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "savegame/SerpentSavedRecord.h"

#include <cstdio>
#include <string>

namespace kdata_serpent {

using serpent_io::SerpentSavedRecord;

const auto kVisit = [](SerpentSavedRecord& r, auto& v) {
    v.Word("Version", r.m_Version);
    v.Word("Rows", r.m_Rows);
    v.Range("Rows", r.m_Rows, 0, kSerpentPlayers);
    v.Word("Columns", r.m_Columns);
    v.Range("Columns", r.m_Columns, 0, kBoundSlots);
    const int fits = r.m_Rows >= 0 && r.m_Rows <= kSerpentPlayers && r.m_Columns >= 0 && r.m_Columns <= kBoundSlots;
    const int32_t rows = fits ? r.m_Rows : 0;
    for (int32_t row = 0; row < rows; ++row) v.Words(("Bound" + std::to_string(row)).c_str(), r.m_Bound[row], r.m_Columns);
    v.Words("Charging", r.m_Charging, rows);
    v.List("Wasting", r.m_Wasting);
};

} // namespace kdata_serpent

kdata_lines::PartText kdata_lines::SerpentPartText() {
    return MakePartText<serpent_io::SerpentSavedRecord>(kdata_serpent::kVisit);
}

int RunSerpentRecordCommand(const std::string& command, int argc, char** argv) {
    using serpent_io::SerpentSavedRecord;
    if (command == "dump" && argc == 1)
        return kdata_lines::DumpRecordFile<SerpentSavedRecord>(argv[0], kdata_serpent::kVisit);
    if (command == "build" && argc == 2)
        return kdata_lines::BuildRecordFile<SerpentSavedRecord>(argv[0], argv[1], kdata_serpent::kVisit);
    std::fprintf(stderr, "usage: kdata record dump serpent FILE | kdata record build serpent SRC FILE\n");
    return 2;
}
