// kdata record dump|build gear: one item's record of the battle gear's saved part as text and
// back, read and written by the engine's own reader and writer (savegame/GearSavedRecord.h).
//   kdata record dump gear FILE
//   kdata record build gear SRC FILE
// Lines in file order: "Version 100|101", "Type", "Unit" (its handle; -1 for a unit outside the
// world), "SecondType" (kept), "StoredUnit", "Active", "Ability" (0 or -1 for none). Build, dump
// and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "kdata/ObjectRecordVisits.h"
#include "savegame/GearSavedRecord.h"

#include <cstdio>
#include <string>

int RunGearRecordCommand(const std::string& command, int argc, char** argv) {
    using gear_io::GearSavedRecord;
    if (command == "dump" && argc == 1) return kdata_lines::DumpRecordFile<GearSavedRecord>(argv[0], kdata_gear::kVisit);
    if (command == "build" && argc == 2)
        return kdata_lines::BuildRecordFile<GearSavedRecord>(argv[0], argv[1], kdata_gear::kVisit);
    std::fprintf(stderr, "usage: kdata record dump gear FILE | kdata record build gear SRC FILE\n");
    return 2;
}
