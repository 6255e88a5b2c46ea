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
#include "savegame/AbilitySavedRecord.h"

#include <cstdio>
#include <string>

namespace kdata_ability {

using abilities_io::AbilitySavedRecord;

const auto kVisit = [](AbilitySavedRecord& r, auto& v) {
    v.Word("Handle", r.m_Handle);
    v.Word("Version", r.m_Version);
    v.Word("Expansion", r.m_Expansion);
    r.m_Expansion = r.m_Expansion ? 1 : 0; // any other value sets the top bit
    kdata_lines::VisitObjectBase(r.m_Base.m_Words, v);
    v.Word("Type", r.m_Type);
    v.Word("Player", r.m_Player);
    v.Word("Active", r.m_Active);
    v.Word("Caster", r.m_Caster);
    if (r.m_Version >= 101) v.Word("OwnerDead", r.m_OwnerDead);
    v.Word("Holder", r.m_Holder);
    v.Word("Charges", r.m_Words[0]);
    v.Word("StartTime", r.m_Words[1]);
    v.Word("TrackedProjectile", r.m_Words[2]);
    v.Word("Started", r.m_Words[3]);
    v.Words("Kept", &r.m_Words[4], 2);
    v.List("AffectedUnits", r.m_Lists[0]);
    v.List("AffectedObjects", r.m_Lists[1]);
    v.List("AffectedStaticObjects", r.m_Lists[2]);
    v.List("AffectedBuildings", r.m_Lists[3]);
    v.List("MadeMagicObjects", r.m_Made);
    v.List("SummonedUnits", r.m_Summoned);
};

} // namespace kdata_ability

int RunAbilityRecordCommand(const std::string& command, int argc, char** argv) {
    using abilities_io::AbilitySavedRecord;
    if (command == "dump" && argc == 1)
        return kdata_lines::DumpRecordFile<AbilitySavedRecord>(argv[0], kdata_ability::kVisit);
    if (command == "build" && argc == 2)
        return kdata_lines::BuildRecordFile<AbilitySavedRecord>(argv[0], argv[1], kdata_ability::kVisit);
    std::fprintf(stderr, "usage: kdata record dump ability FILE | kdata record build ability SRC FILE\n");
    return 2;
}
