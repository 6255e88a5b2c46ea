// kdata record dump|build magicobject: one magic object of the magic objects' saved part, its
// handle and its record, as text and back, read and written by the engine's own reader and writer
// (savegame/MagicObjectSavedRecord.h).
//   kdata record dump magicobject FILE
//   kdata record build magicobject SRC FILE
// Lines in file order: "Handle", "Version 100", "Expansion 0|1" (the version word's top bit), the
// object base ("Orientation" w x y z, "Position", "Motion", "HalfExtents", "BaseHalfExtents"),
// "FirstType" (kept), "Type", "Destroyed", "Player", "CreationClock", "CreationTime", "Alpha"
// (a float), "Reserved", "Active", "HitPoints" (16.16), "Abilities" (two handles, 0 or -1 for
// none). Build, dump and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "kdata/ObjectRecordVisits.h"
#include "savegame/MagicObjectSavedRecord.h"

#include <cstdio>
#include <string>

int RunMagicObjectRecordCommand(const std::string& command, int argc, char** argv) {
    using magic_objects_io::MagicObjectSavedRecord;
    if (command == "dump" && argc == 1)
        return kdata_lines::DumpRecordFile<MagicObjectSavedRecord>(argv[0], kdata_magic_object::kVisit);
    if (command == "build" && argc == 2)
        return kdata_lines::BuildRecordFile<MagicObjectSavedRecord>(argv[0], argv[1], kdata_magic_object::kVisit);
    std::fprintf(stderr, "usage: kdata record dump magicobject FILE | kdata record build magicobject SRC FILE\n");
    return 2;
}
