// kdata record dump|build ability: one ability object of the ability objects' saved part, its
// handle and its record, as text and back, read and written by the engine's own reader and writer
// (savegame/AbilitySavedRecord.h).
//   kdata record dump ability FILE
//   kdata record build ability SRC FILE
// Lines in file order: "Handle", "Version 100|101|102", "Expansion 0|1" (the version word's top
// bit), the object base ("Orientation" w x y z, "Position", "Motion", "HalfExtents",
// "BaseHalfExtents"), "Type", "Player", "Active", "Caster", "OwnerDead" (from version 101),
// "Holder", "Charges", "StartTime", "TrackedProjectile", "Started", "Kept" (two words), then the
// handle lists "AffectedUnits", "AffectedObjects", "AffectedStaticObjects", "AffectedBuildings",
// "MadeMagicObjects" and "SummonedUnits", as many values as their line holds. Build, dump and
// build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "kdata/ObjectRecordVisits.h"
#include "savegame/AbilitySavedRecord.h"

#include <cstdio>
#include <string>

int RunAbilityRecordCommand(const std::string& command, int argc, char** argv) {
    using abilities_io::AbilitySavedRecord;
    if (command == "dump" && argc == 1)
        return kdata_lines::DumpRecordFile<AbilitySavedRecord>(argv[0], kdata_ability::kVisit);
    if (command == "build" && argc == 2)
        return kdata_lines::BuildRecordFile<AbilitySavedRecord>(argv[0], argv[1], kdata_ability::kVisit);
    std::fprintf(stderr, "usage: kdata record dump ability FILE | kdata record build ability SRC FILE\n");
    return 2;
}
