// The text forms of the saved game's parts of objects in the world, for `kdata save`, each read
// and written by the game's own reader and writer of the part.
//
// Projectiles: "Version" (100), "Count", then per projectile "Projectile<i>." and "Handle",
// "Category", "Version" (100|101), "Type", "FirerHandle", "FirerKind", the object base
// ("Orientation" w x y z, "Position", "Motion", "HalfExtents", "BaseHalfExtents"), "Hits" (kind
// and handle pairs), "HasTarget" and, when it is 1, "Target" (kind and handle), then the flight
// groups by their names ("State" .. "BuildingFire", the unused words "Kept0" and "Kept1").
//
// RiziruGear: "Version" (100), "Count", then per item "Gear<i>." and its record's lines (`kdata
// record dump gear`).
//
// MagicAbilities: "Version" (100|101), "Expansion" (the version word's top bit), "Count", then per
// ability object "Ability<i>." and its entry's lines (`kdata record dump ability`).
//
// MagicObjects: "Version" (100), "Expansion", "Count", then per magic object "MagicObject<i>." and
// its entry's lines (`kdata record dump magicobject`).
//
// Objects: "Version" (100), "Expansion", "Count", then per world object "Object<i>." and
// "EntryType", "EntryOwner", "Handle" (the entry's words before the record) and its record's
// lines (`kdata record dump object`).
//
// StaticObjects: "Version" (100), "Reserved", "TreeFade", "Count", then per static object
// "Static<i>." and "EntryType", "Handle", "Version" (100|101), "Type", the object base,
// "HitPoints", "BurnLevel", "TypeValue0", "WaterRegion" (101), "Scale", "Flag" (a byte),
// "TypeValues", "RemainsAlpha", "SeeThroughAlpha" and the six words "SeeThroughActive" ..
// "FireSpreadInterval".
//
// VisualObjects: "Version" (100), "Count", then per image "Image<i>." and "Entry" (source,
// handle, type, owner word, origin), "Version", "BaseVersion", the object base, "Words" (the
// record's other 21 words); then the two bit arrays, "FirstBitCount" and "FirstBits" (its set
// bits; no line for an empty array), "SecondBitCount" and "SecondBits".
//
// VisualBuildings: "Version" (100), "Count", then per copy "Copy<i>." and "Building" (its
// handle, -1 for none), "Version" (100|101), the object base, the second base record as
// "AgainOrientation" .. "AgainBaseHalfExtents", "Type", "Fade" (three floats), "TextureFlag",
// "State", "Owner", "Viewer", "Condition", "Model", "Clan", from version 101 "Seen",
// "OwnerChanged", "HiddenAtCreation", "SightLost", and "AnimationPosition".
#include "kdata/SaveObjectParts.h"

#include "kdata/KdataRecordLines.h"
#include "kdata/ObjectRecordFields.h"
#include "kdata/ObjectRecordVisits.h"
#include "savegame/ObjectsSavedPart.h"
#include "savegame/ProjectileSavedPart.h"
#include "savegame/StaticObjectsSavedPart.h"
#include "savegame/VisualBuildingSavedPart.h"
#include "savegame/VisualObjectsSavedPart.h"

#include <cstdint>
#include <string>

namespace kdata_objects {

using namespace kdata_lines;

// The flight groups' words, vectors and quaternions as lines.
template <class Vis> struct FlightText {
    Vis& m_V;
    template <class T> int W(const char* name, T& word) {
        AnyWord(m_V, name, word);
        return 1;
    }
    int V(const char* name, K_Vector3& v) {
        float f[3] = {v.x, v.y, v.z};
        m_V.Floats(name, f, 3);
        v = K_Vector3(f[0], f[1], f[2]);
        return 1;
    }
    int Q(const char* name, K_Quaternion& q) {
        float f[4] = {q.w, q.x, q.y, q.z};
        m_V.Floats(name, f, 4);
        q.w = f[0];
        q.x = f[1];
        q.y = f[2];
        q.z = f[3];
        return 1;
    }
};

const auto kProjectile = [](projectiles_io::ProjectileSavedRecord& r, auto& v) {
    using projectiles_io::ProjectileSavedRecord;
    v.Word("Handle", r.m_Handle);
    v.Word("Category", r.m_Category);
    v.Word("Version", r.m_Version);
    v.Word("Type", r.m_Type);
    v.Word("FirerHandle", r.m_FirerHandle);
    v.Word("FirerKind", r.m_FirerKind);
    float base[16];
    ProjectileSavedRecord::BaseWords(r.m_Base, base);
    VisitObjectBase(base, v);
    ProjectileSavedRecord::SetBaseWords(r.m_Base, base);
    AnyList(v, "Hits", r.m_Hits);
    v.Range("Hits", int32_t(r.m_Hits.size()), 0, 2 * int32_t(kProjectileHitListSize));
    if (r.m_Hits.size() % 2) v.Range("Hits", int32_t(r.m_Hits.size()), 0, -1); // pairs only
    v.Word("HasTarget", r.m_HasTarget);
    if (r.m_HasTarget == 1) {
        uint32_t target[2] = {r.m_TargetKind, r.m_TargetHandle};
        v.Words("Target", target, 2);
        r.m_TargetKind = target[0];
        r.m_TargetHandle = target[1];
    }
    FlightText<std::remove_reference_t<decltype(v)>> groups{v};
    projectiles_io::FlightGroups(*r.m_pGroups, r.m_Kept, groups);
};

const auto kProjectiles = [](projectiles_io::ProjectileSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    VisitEntries(v, "Projectile", part.m_Records, int32_t(kProjectilePoolSize), kProjectile);
};

const auto kGear = [](gear_io::GearSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    VisitEntries(v, "Gear", part.m_Records, int32_t(kRiziruGearPoolSize), kdata_gear::kVisit);
};

const auto kAbilities = [](abilities_io::AbilitiesSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    v.Word("Expansion", part.m_Expansion);
    part.m_Expansion = part.m_Expansion ? 1 : 0; // any other value sets the top bit
    VisitEntries(v, "Ability", part.m_Records, int32_t(kMagicAbilityPoolSize),
                 kdata_ability::kVisit);
};

const auto kMagicObjects = [](magic_objects_io::MagicObjectsSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    v.Word("Expansion", part.m_Expansion);
    part.m_Expansion = part.m_Expansion ? 1 : 0;
    VisitEntries(v, "MagicObject", part.m_Records, int32_t(kMagicObjectPoolSize),
                 kdata_magic_object::kVisit);
};

const auto kObject = [](world_objects_io::ObjectSavedEntry& e, auto& v) {
    v.Word("EntryType", e.m_Type);
    v.Word("EntryOwner", e.m_Owner);
    v.Word("Handle", e.m_Handle);
    kdata_object_record::VisitObjectRecord(e.m_Record, v);
};

const auto kObjects = [](world_objects_io::ObjectsSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    v.Word("Expansion", part.m_Expansion);
    part.m_Expansion = part.m_Expansion ? 1 : 0;
    VisitEntries(v, "Object", part.m_Entries, int32_t(kMaxObjects), kObject);
};

const auto kStaticObject = [](static_objects_io::StaticObjectSavedRecord& r, auto& v) {
    v.Word("EntryType", r.m_EntryType);
    v.Word("Handle", r.m_Handle);
    v.Word("Version", r.m_Version);
    v.Range("Version", r.m_Version, kStaticObjectVersionNoWater, kStaticObjectVersion);
    v.Word("Type", r.m_Type);
    VisitObjectBase(r.m_Base, v);
    v.Word("HitPoints", r.m_HitPoints);
    v.Word("BurnLevel", r.m_BurnLevel);
    v.Word("TypeValue0", r.m_TypeValue0);
    if (r.m_Version == kStaticObjectVersion) v.Word("WaterRegion", r.m_WaterRegion);
    v.Floats("Scale", r.m_Scale, 3);
    int32_t flag = r.m_Flag;
    v.Word("Flag", flag);
    v.Range("Flag", flag, 0, 255);
    r.m_Flag = uint8_t(flag);
    v.Words("TypeValues", r.m_TypeValues, 2);
    v.Floats("RemainsAlpha", &r.m_Alphas[0], 1);
    v.Floats("SeeThroughAlpha", &r.m_Alphas[1], 1);
    v.Word("SeeThroughActive", r.m_Words[0]);
    v.Word("FadingBack", r.m_Words[1]);
    v.Word("SeeThroughTime", r.m_Words[2]);
    v.Word("RemainsFadeStart", r.m_Words[3]);
    v.Word("LastFireSpread", r.m_Words[4]);
    v.Word("FireSpreadInterval", r.m_Words[5]);
};

const auto kStaticObjects = [](static_objects_io::StaticObjectsSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    v.Word("Reserved", part.m_Reserved);
    v.Word("TreeFade", part.m_TreeFade);
    VisitEntries(v, "Static", part.m_Records, kMaxStaticObjects, kStaticObject);
};

const auto kImage = [](visual_objects_io::VisualObjectSavedImage& image, auto& v) {
    v.Words("Entry", image.m_Entry, 5);
    v.Word("Version", image.m_Record[0]);
    v.Word("BaseVersion", image.m_Record[1]);
    float base[16];
    std::memcpy(base, &image.m_Record[2], sizeof base);
    VisitObjectBase(base, v);
    std::memcpy(&image.m_Record[2], base, sizeof base);
    v.Words("Words", &image.m_Record[18], 21);
};

// A bit array as its size ("<name>BitCount") and its set bits ("<name>Bits"; no line for an
// empty array).
template <class V> void VisitBits(V& v, const std::string& name, K_BitArray& bits) {
    int32_t count = int32_t(bits.GetBitCount());
    const std::string countName = name + "BitCount";
    v.Word(countName.c_str(), count);
    v.Range(countName.c_str(), count, 0, 1 << 24);
    if (count > 0 && count <= (1 << 24)) v.Bits((name + "Bits").c_str(), bits, uint32_t(count));
}

const auto kVisualObjects = [](visual_objects_io::VisualObjectsSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    VisitEntries(v, "Image", part.m_Images, visual_objects_io::kMaxImages, kImage);
    VisitBits(v, "First", part.m_Bits[0]);
    VisitBits(v, "Second", part.m_Bits[1]);
};

// A copy's object base record: its orientation and four vectors.
template <class V>
void VisitCopyBase(V& v, const std::string& prefix, visual_buildings_io::BaseRecord& b) {
    static const char* const kVectors[4] = {"Position", "Motion", "HalfExtents", "BaseHalfExtents"};
    v.Floats((prefix + "Orientation").c_str(), b.m_Orientation, 4);
    for (int k = 0; k < 4; ++k) v.Floats((prefix + kVectors[k]).c_str(), b.m_Vectors[k], 3);
}

const auto kCopy = [](visual_buildings_io::CopyRecord& r, auto& v) {
    v.Word("Building", r.m_Building);
    v.Word("Version", r.m_Version);
    VisitCopyBase(v, "", r.m_Base);
    VisitCopyBase(v, "Again", r.m_Again);
    v.Word("Type", r.m_Type);
    v.Floats("Fade", r.m_Vector, 3);
    static const char* const kWords[7] = {"TextureFlag", "State", "Owner", "Viewer",
                                          "Condition",   "Model", "Clan"};
    for (int k = 0; k < 7; ++k) v.Word(kWords[k], r.m_Words[k]);
    static const char* const kFlags[4] = {"Seen", "OwnerChanged", "HiddenAtCreation", "SightLost"};
    if (r.m_Version == visual_buildings_io::kRecordVersion)
        for (int k = 0; k < 4; ++k) v.Word(kFlags[k], r.m_Flags[k]);
    v.Floats("AnimationPosition", &r.m_AnimationPosition, 1);
};

const auto kVisualBuildings = [](visual_buildings_io::VisualBuildingsSavedPart& part, auto& v) {
    v.Word("Version", part.m_Version);
    VisitEntries(v, "Copy", part.m_Records, int32_t(visual_buildings_io::kCopyPoolSize), kCopy);
};

} // namespace kdata_objects

kdata_lines::PartText kdata_lines::ProjectilesPartText() {
    return MakePartText<projectiles_io::ProjectileSavedPart>(kdata_objects::kProjectiles);
}

kdata_lines::PartText kdata_lines::GearPartText() {
    return MakePartText<gear_io::GearSavedPart>(kdata_objects::kGear);
}

kdata_lines::PartText kdata_lines::AbilitiesPartText() {
    return MakePartText<abilities_io::AbilitiesSavedPart>(kdata_objects::kAbilities);
}

kdata_lines::PartText kdata_lines::MagicObjectsPartText() {
    return MakePartText<magic_objects_io::MagicObjectsSavedPart>(kdata_objects::kMagicObjects);
}

kdata_lines::PartText kdata_lines::ObjectsPartText() {
    return MakePartText<world_objects_io::ObjectsSavedPart>(kdata_objects::kObjects);
}

kdata_lines::PartText kdata_lines::StaticObjectsPartText() {
    return MakePartText<static_objects_io::StaticObjectsSavedPart>(kdata_objects::kStaticObjects);
}

kdata_lines::PartText kdata_lines::VisualObjectsPartText() {
    return MakePartText<visual_objects_io::VisualObjectsSavedPart>(kdata_objects::kVisualObjects);
}

kdata_lines::PartText kdata_lines::VisualBuildingsPartText() {
    return MakePartText<visual_buildings_io::VisualBuildingsSavedPart>(
        kdata_objects::kVisualBuildings);
}
