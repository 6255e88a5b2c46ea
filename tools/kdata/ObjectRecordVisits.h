#pragma once
// The text forms of single records of the saved game's object parts, shared by their `kdata
// record` commands and the parts' text in `kdata save`: visit(record, printer or builder) names
// every field in file order.
#include "kdata/KdataRecordLines.h"
#include "savegame/AbilitySavedRecord.h"
#include "savegame/GearSavedRecord.h"
#include "savegame/MagicObjectSavedRecord.h"

namespace kdata_gear {

using gear_io::GearSavedRecord;

inline const auto kVisit = [](GearSavedRecord& r, auto& v) {
    v.Word("Version", r.m_Version);
    v.Word("Type", r.m_Type);
    v.Word("Unit", r.m_Unit);
    v.Word("SecondType", r.m_SecondType);
    v.Word("StoredUnit", r.m_StoredUnit);
    v.Word("Active", r.m_Active);
    v.Word("Ability", r.m_Ability);
};

} // namespace kdata_gear

namespace kdata_ability {

using abilities_io::AbilitySavedRecord;

inline const auto kVisit = [](AbilitySavedRecord& r, auto& v) {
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

namespace kdata_magic_object {

using magic_objects_io::MagicObjectSavedRecord;

inline const auto kVisit = [](MagicObjectSavedRecord& r, auto& v) {
    v.Word("Handle", r.m_Handle);
    v.Word("Version", r.m_Version);
    v.Word("Expansion", r.m_Expansion);
    r.m_Expansion = r.m_Expansion ? 1 : 0; // any other value sets the top bit
    kdata_lines::VisitObjectBase(r.m_Base.m_Words, v);
    v.Word("FirstType", r.m_FirstType);
    v.Word("Type", r.m_Type);
    v.Word("Destroyed", r.m_Destroyed);
    v.Word("Player", r.m_Player);
    v.Word("CreationClock", r.m_Words[0]);
    v.Word("CreationTime", r.m_Words[1]);
    v.FloatWords("Alpha", &r.m_Words[2], 1);
    v.Word("Reserved", r.m_Words[3]);
    v.Word("Active", r.m_Words[4]);
    v.Word("HitPoints", r.m_Words[5]);
    v.Words("Abilities", r.m_Abilities, 2);
};

} // namespace kdata_magic_object
