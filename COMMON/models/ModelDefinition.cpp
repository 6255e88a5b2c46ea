/*
 * Reads a model definition from a disk file, a memory buffer or archives into one object and
 * answers lookups on it by index. A load empties the object, opens a file and passes Read's result
 * to Finish, which closes the file and then either records the name or clears everything. Sections
 * are read strictly in file order, because each starts where the previous one ended, and version
 * words decide which fields are present. Events, their data and the variants that name them are
 * cross-checked once everything is in memory. Lookups report a bad index through 0, null or -1.
 */
#include "models/ModelDefinition.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "models/ModelFileReader.h"

// Smallest stored size of each record: a count read from the file must leave at least that
// many bytes per record before the records are allocated.
namespace modeldef_internal {
// These sizes follow the read methods field by field and must change with them. A variant, for
// example, is a version, five values and two counts (32 bytes) plus four optional bit sets of at
// least 4 bytes each, which gives 48. Too large a minimum would refuse good files.
constexpr uint64_t kMinString = 5;
constexpr uint64_t kMinAnimation = 24;
constexpr uint64_t kMinVariant = 48;
constexpr uint64_t kMinChild = 49;
// Version 4, name 5, four values 16, two masks 8 and the list count 4 make 37.
constexpr uint64_t kMinEffect = 37;
constexpr uint64_t kAttachPointSize = 60;
constexpr uint64_t kMinMarker = 29;
// Counted for version 100; version 101 adds 4 bytes for hold, and a minimum has to suit the
// shorter form.
constexpr uint64_t kMinEvent = 32;
constexpr uint64_t kMinMaterialSet = 12;

// A source without words frees the target, so a record that is reused for several copies does not
// keep the bits of the previous one.
void CopyBits(K_BitArray& to, const K_BitArray& from) {
    if (from.GetWords()) {
        to.CopyFrom(from);
    } else {
        to.Free();
    }
}
} // namespace modeldef_internal

using namespace modeldef_internal;

// Copies by version: a field the source's version does not store is zeroed or emptied instead of
// copied. A version 101 child thus yields its group mask and list, but ownTime and randomSource
// become 0. The version limits match those in ReadChild and have to move together with them.
void ChildModelAttachment::CopyFrom(const ChildModelAttachment& o) {
    version = o.version;
    name = o.name;
    valueA = o.valueA, parentMode = o.parentMode, parentJoint = o.parentJoint;
    valueD = o.valueD, childMode = o.childMode, childJoint = o.childJoint;
    startAnimation = o.startAnimation, valueH = o.valueH, valueI = o.valueI;
    ownTime = version >= 102 ? o.ownTime : 0;
    randomSource = version >= 103 ? o.randomSource : 0;
    CopyBits(lodMask, o.lodMask);
    if (version >= 101) {
        CopyBits(groupMask, o.groupMask);
        list = o.list;
    } else {
        groupMask.Free();
        list.clear();
    }
}

// Needs no version cases, since ReadEffect accepts version 100 alone and that stores every field.
void EffectAttachment::CopyFrom(const EffectAttachment& o) {
    version = o.version;
    name = o.name;
    valueA = o.valueA, mode = o.mode, joint = o.joint, valueD = o.valueD;
    CopyBits(lodMask, o.lodMask);
    CopyBits(groupMask, o.groupMask);
    list = o.list;
}

void AnimMarker::CopyFrom(const AnimMarker& o) {
    version = o.version;
    valueA = o.valueA, valueB = o.valueB, valueC = o.valueC;
    name = o.name;
    type = o.type;
    value = o.value;
}

// Dropping m_Valid makes Add refuse until ReadAttachPoints has filled the table again.
void AttachPointTable::Clear() {
    m_Valid = 0;
    m_Version = 100;
    m_KindCount = 0;
    m_pCounts.reset();
    m_pPoints.reset();
}

// Appends one point to a kind by building a block one larger; with 3 points, entries 0 to 2 are
// copied and the new one lands at index 3. Returns 0 for a table that was not read or an unknown
// kind, as no new kinds are made here. Pointers into the kind's old block are invalid afterwards.
int AttachPointTable::Add(uint32_t kind, const AttachPoint& point) {
    if (!m_Valid || !m_pCounts || !m_pPoints || kind >= m_KindCount) return 0;
    const uint32_t count = m_pCounts[kind];
    std::unique_ptr<AttachPoint[]> grown(new AttachPoint[count + 1]);
    for (uint32_t i = 0; i < count; ++i) grown[i] = m_pPoints[kind][i];
    grown[count] = point;
    // The old block is freed here, after the new point has been copied, so the argument may itself
    // be a reference into that block.
    m_pPoints[kind] = std::move(grown);
    m_pCounts[kind] = count + 1;
    return 1;
}

// An animation index outside the block gives 0, the same answer as an animation without variants.
int ModelDefinition::GetVariantCount(int animation) const {
    const ModelAnimation* pAnimation = m_Animations.At(animation);
    return pAnimation ? int(pAnimation->variants.Count()) : 0;
}

const ModelAnimVariant* ModelDefinition::GetVariant(int animation, int variant) const {
    const ModelAnimation* pAnimation = m_Animations.At(animation);
    return pAnimation ? pAnimation->variants.At(variant) : nullptr;
}

// Hands out a full copy through CopyFrom; on a bad index the caller's record stays untouched.
int ModelDefinition::GetChild(int i, ChildModelAttachment& out) const {
    const ChildModelAttachment* pChild = m_Children.At(i);
    if (!pChild) return 0;
    out.CopyFrom(*pChild);
    return 1;
}

int ModelDefinition::GetEffect(int i, EffectAttachment& out) const {
    const EffectAttachment* pEffect = m_Effects.At(i);
    if (!pEffect) return 0;
    out.CopyFrom(*pEffect);
    return 1;
}

const AttachPoint* ModelDefinition::GetAttachPoint(uint32_t kind, uint32_t i) const {
    return m_AttachPoints.Get(kind, i);
}

// Copies the point out, so the result stays valid when Add later replaces the kind's block, unlike
// the pointer from the other overload.
int ModelDefinition::GetAttachPoint(uint32_t kind, uint32_t i, AttachPoint& out) const {
    const AttachPoint* pPoint = m_AttachPoints.Get(kind, i);
    if (!pPoint) return 0;
    out = *pPoint;
    return 1;
}

// Turns a level of detail into an index into the mesh/skin pairs. The stored indices are taken
// from the file without a range check, so it is made here: with two pairs, a stored 2 or -1 comes
// back as -1.
int ModelDefinition::GetLodMeshIndex(int lod) const {
    if (lod < 0 || size_t(lod) >= m_LodMeshIndices.size()) return -1;
    const int32_t pair = m_LodMeshIndices[size_t(lod)];
    return m_MeshSkinNames.At(pair) ? pair : -1;
}

// The name table is dropped before the block it was loaded from, so it cannot outlive that memory.
// Zeroing the counts also matters to the next read, because version 300 files fill only twelve of
// them.
void ModelDefinition::Clear() {
    m_pNameIndex.reset();
    m_NameIndexBlock.clear();
    m_NameIndexValues.clear();
    for (uint32_t& count : m_Counts) count = 0;
    m_Animations.Free();
    m_JointAnimNames.Free();
    m_MeshSkinNames.Free();
    m_MaterialSets.Free();
    m_Children.Free();
    m_Effects.Free();
    m_EffectDefinitions.clear();
    m_AttachPoints.Clear();
    m_LodMeshIndices.clear();
    m_Markers.Free();
    m_Events.Free();
    m_EventData.clear();
}

// Ends a load once Read has run. The file is closed on success and failure alike, but a failed
// close turns a good read into a failure only when needClose is set, as the archive loads do. The
// name is recorded on success only.
int ModelDefinition::Finish(int ok, K_File& file, const K_String& name, int needClose) {
    const int closed = file.Close();
    if (ok && needClose && !closed) ok = 0;
    if (!ok) {
        Clear();
        return 0;
    }
    m_Name = name;
    return 1;
}

// Tries the caller's buffer first and falls back to opening the path directly when there is no
// buffer or the in-memory open fails. The object is emptied before that, so a failed open leaves
// no old model behind.
int ModelDefinition::Load(const K_String& name, void* buffer, uint32_t bufferSize,
                          int keepNameIndex) {
    Clear();
    K_File file;
    const char16_t* path = name.GetWide();
    if (!(buffer && bufferSize && file.OpenInMemory(path, buffer, bufferSize)) &&
        !file.Open(path)) {
        K_ReportRefusal(name, "cannot be opened", -1);
        return 0;
    }
    // Read runs while the arguments are evaluated, hence before Finish closes the file.
    return Finish(Read(file, keepNameIndex), file, name, 0);
}

int ModelDefinition::LoadFromArchive(const K_String& name, K_ArchiveNode* pArchive, void* buffer,
                                     uint32_t bufferSize, int keepNameIndex) {
    // With a buffer the whole job passes to Load, where pArchive plays no part and the result of
    // closing does not count.
    if (buffer && bufferSize) return Load(name, buffer, bufferSize, keepNameIndex);
    Clear();
    K_File file;
    if (!file.OpenIn(name.GetWide(), pArchive)) {
        K_ReportRefusal(name, "cannot be opened", -1);
        return 0;
    }
    return Finish(Read(file, keepNameIndex), file, name, 1);
}

// Like Load, but both the in-memory open and the fallback search the given archives. A null list
// fails without a report, after the object has been emptied.
int ModelDefinition::LoadFromArchives(const K_String& name,
                                      const K_List<K_ArchiveNode*>* pArchives, void* buffer,
                                      uint32_t bufferSize, int keepNameIndex) {
    Clear();
    if (!pArchives) return 0;
    K_File file;
    const char16_t* path = name.GetWide();
    if (!(buffer && bufferSize && file.OpenInMemoryInArchives(path, buffer, bufferSize, *pArchives)) &&
        !file.OpenInArchives(path, *pArchives)) {
        K_ReportRefusal(name, "cannot be opened", -1);
        return 0;
    }
    return Finish(Read(file, keepNameIndex), file, name, 1);
}

// ReadSections may return from any point with sections half filled; clearing here means none of
// its early returns has to clean up.
int ModelDefinition::Read(K_File& file, int keepNameIndex) {
    Clear();
    ModelFileReader in(file, "model definition");
    if (ReadSections(in, keepNameIndex)) return 1;
    Clear();
    return 0;
}

// Each section follows one pattern: check that its count times the smallest record size fits in
// the bytes left, allocate, then read the records. The check comes first so that a damaged count
// is refused before it can cause a huge allocation.
int ModelDefinition::ReadSections(ModelFileReader& in, int keepNameIndex) {
    uint32_t version;
    if (!in.U32(version, "version word")) return 0;
    if (version < 300 || version > 302) return in.RefuseAt("version is not 300 to 302", 0);
    m_Version = int32_t(version);
    if (!in.I32(m_AnimGroupId, "animation group id") || !in.String(m_Text, "text")) return 0;

    // Name index: a string table block, then one value per name. Skipped unless asked for.
    uint32_t blockSize;
    if (!in.U32(blockSize, "name index size")) return 0;
    // Keeping or skipping the index must consume the same number of bytes, or all later sections
    // would be read from the wrong place.
    if (keepNameIndex) {
        if (!in.Fits(blockSize, 1, "name index block passes the end")) return 0;
        m_NameIndexBlock.resize(blockSize);
        if (!in.Bytes(m_NameIndexBlock.data(), blockSize, "name index block")) return 0;
        m_pNameIndex = std::make_unique<K_SortedStringTable>();
        // An empty block still gives a table object, just without loading anything into it.
        if (blockSize && !m_pNameIndex->Load(m_NameIndexBlock.data(), blockSize))
            return in.Refuse("name index block is damaged");
    } else if (!in.Skip(blockSize, "name index block passes the end")) {
        return 0;
    }
    uint32_t valueCount;
    if (!in.U32(valueCount, "name index value count")) return 0;
    if (!in.Fits(valueCount, 4, "name index values pass the end")) return 0;
    if (keepNameIndex) {
        m_NameIndexValues.resize(valueCount);
        for (uint32_t& value : m_NameIndexValues)
            if (!in.U32(value, "name index value")) return 0;
    } else if (!in.Skip(uint64_t(valueCount) * 4, "name index values pass the end")) {
        return 0;
    }

    // Version 300 has no thirteenth count; it keeps the 0 that Clear stored.
    const uint32_t countCount = version == 300 ? 12 : 13;
    for (uint32_t i = 0; i < countCount; ++i)
        if (!in.U32(m_Counts[i], "section counts")) return 0;

    if (!in.Fits(m_Counts[kJointAnimNames], kMinString, "joint-animation names pass the end"))
        return 0;
    m_JointAnimNames.Allocate(m_Counts[kJointAnimNames]);
    for (uint32_t i = 0; i < m_JointAnimNames.Count(); ++i)
        if (!in.String(m_JointAnimNames[i], "joint-animation name")) return 0;

    // A pair is two strings, so 3 pairs need at least 30 bytes left.
    if (!in.Fits(m_Counts[kMeshSkinPairs], 2 * kMinString, "mesh/skin names pass the end"))
        return 0;
    m_MeshSkinNames.Allocate(m_Counts[kMeshSkinPairs]);
    for (uint32_t i = 0; i < m_MeshSkinNames.Count(); ++i)
        if (!in.String(m_MeshSkinNames[i].mesh, "mesh name") ||
            !in.String(m_MeshSkinNames[i].skin, "skin name"))
            return 0;

    if (!in.Fits(m_Counts[kAnimations], kMinAnimation, "animations pass the end")) return 0;
    m_Animations.Allocate(m_Counts[kAnimations]);
    for (uint32_t i = 0; i < m_Animations.Count(); ++i)
        if (!ReadAnimation(in, m_Animations[i])) return 0;

    if (!in.Fits(m_Counts[kChildren], kMinChild, "child attachments pass the end")) return 0;
    m_Children.Allocate(m_Counts[kChildren]);
    for (uint32_t i = 0; i < m_Children.Count(); ++i)
        if (!ReadChild(in, m_Children[i])) return 0;

    // Only version 302 stores effects; the earlier versions' effect count stands for nothing.
    if (version == 302) {
        if (!in.Fits(m_Counts[kEffects], kMinEffect, "effect attachments pass the end")) return 0;
        m_Effects.Allocate(m_Counts[kEffects]);
        for (uint32_t i = 0; i < m_Effects.Count(); ++i)
            if (!ReadEffect(in, m_Effects[i])) return 0;
        // Runs before the remaining sections are read; if one of those fails, Clear empties the
        // definitions together with the effects.
        LoadEffects();
    }

    // Attach points carry their own kind and point counts, so none of m_Counts sizes them.
    if (!ReadAttachPoints(in)) return 0;

    if (!in.Fits(m_Counts[kLods], 4, "level-of-detail meshes pass the end")) return 0;
    m_LodMeshIndices.resize(m_Counts[kLods]);
    for (int32_t& index : m_LodMeshIndices)
        if (!in.I32(index, "level-of-detail mesh")) return 0;

    if (!in.Fits(m_Counts[kMarkers], kMinMarker, "markers pass the end")) return 0;
    m_Markers.Allocate(m_Counts[kMarkers]);
    for (uint32_t i = 0; i < m_Markers.Count(); ++i)
        if (!ReadMarker(in, m_Markers[i])) return 0;

    if (!in.Fits(m_Counts[kEvents], kMinEvent, "events pass the end")) return 0;
    m_Events.Allocate(m_Counts[kEvents]);
    for (uint32_t i = 0; i < m_Events.Count(); ++i)
        if (!ReadEvent(in, m_Events[i])) return 0;
    // Event data is present only behind at least one event. Without events the material sets
    // follow at once, whatever the data size count says.
    if (m_Events.Count()) {
        const uint32_t dataSize = m_Counts[kEventDataBytes];
        if (dataSize == 0) return in.Refuse("events without event data");
        if (!in.Fits(dataSize, 1, "event data passes the end")) return 0;
        m_EventData.resize(dataSize);
        if (!in.Bytes(m_EventData.data(), dataSize, "event data")) return 0;
    }

    // Material sets come last in the file, although their count was read with the others near the
    // start.
    if (!in.Fits(m_Counts[kMaterialSets], kMinMaterialSet, "material sets pass the end"))
        return 0;
    m_MaterialSets.Allocate(m_Counts[kMaterialSets]);
    for (uint32_t i = 0; i < m_MaterialSets.Count(); ++i)
        if (!ReadMaterialSet(in, m_MaterialSets[i])) return 0;

    // Has to wait until now: variants are read before the events they name, and events before the
    // data their commands lie in.
    return CheckEvents(in);
}

// Events are handed to the command dispatcher as stored, so a command that leaves the data block,
// a command too short for its id and a variant naming an event that does not exist are refused
// here, once, instead of being trusted when the event fires.
int ModelDefinition::CheckEvents(ModelFileReader& in) {
    for (uint32_t i = 0; i < m_Events.Count(); ++i) {
        const AnimEvent& event = m_Events[i];
        if (event.length < 4) return in.Refuse("event command shorter than its id");
        // The sum is made in 64 bits. An offset of 0xFFFFFFFC with length 8 gives 0x100000004 and
        // is refused, where a 32-bit sum would wrap to 4 and pass.
        if (uint64_t(event.offset) + event.length > m_EventData.size())
            return in.Refuse("event command outside the event data");
    }
    for (uint32_t a = 0; a < m_Animations.Count(); ++a) {
        const ModelAnimation& animation = m_Animations[a];
        for (uint32_t v = 0; v < animation.variants.Count(); ++v)
            for (uint32_t event : animation.variants[v].events)
                if (event >= m_Events.Count()) return in.Refuse("variant names a missing event");
    }
    return 1;
}

// Reads one animation and then its variants. The variant count is stored ahead of the flags, so it
// waits in a local until the fixed fields are done.
int ModelDefinition::ReadAnimation(ModelFileReader& in, ModelAnimation& a) {
    uint32_t variantCount;
    if (!in.U32(a.version, "animation version")) return 0;
    // The word has already been read, so stepping back 4 bytes reports where it starts; the other
    // record readers do the same.
    if (a.version != 100) return in.RefuseAt("animation version is not 100", in.Tell() - 4);
    if (!in.I32(a.valueA, "animation") || !in.I32(a.valueB, "animation") ||
        !in.U32(a.totalWeight, "animation") || !in.U32(variantCount, "animation") ||
        !in.U32(a.flags, "animation"))
        return 0;
    if (!in.Fits(variantCount, kMinVariant, "variants pass the end")) return 0;
    a.variants.Allocate(variantCount);
    for (uint32_t i = 0; i < variantCount; ++i)
        if (!ReadVariant(in, a.variants[i])) return 0;
    return 1;
}

// The event and marker lists each carry their own count directly in front of them, so one local
// serves both in turn.
int ModelDefinition::ReadVariant(ModelFileReader& in, ModelAnimVariant& v) {
    uint32_t version, count;
    if (!in.U32(version, "variant version")) return 0;
    if (version != 100) return in.RefuseAt("variant version is not 100", in.Tell() - 4);
    v.version = int32_t(version);
    if (!in.I32(v.valueA, "variant") || !in.I32(v.jointClip, "variant") ||
        !in.I32(v.valueC, "variant") || !in.I32(v.meshAnimation, "variant") ||
        !in.U32(v.weight, "variant") || !in.U32(count, "variant event count"))
        return 0;
    if (!in.Fits(count, 4, "variant events pass the end")) return 0;
    v.events.resize(count);
    for (uint32_t& event : v.events)
        if (!in.U32(event, "variant event")) return 0;
    if (!in.U32(count, "variant marker count")) return 0;
    if (!in.Fits(count, 4, "variant markers pass the end")) return 0;
    v.markers.resize(count);
    for (uint32_t& marker : v.markers)
        if (!in.U32(marker, "variant marker")) return 0;
    // The && chain reads left to right and stops at the first failure, so the order of the
    // operands is the order in the file.
    return in.OptionalBitSet(v.childSet, "variant child set") &&
           in.OptionalBitSet(v.effectSet, "variant effect set") &&
           in.OptionalBitSet(v.setC, "variant set C") && in.OptionalBitSet(v.setD, "variant set D");
}

// Versions add fields in the middle of the record: ownTime from 102 and randomSource from 103 come
// before the level-of-detail mask, while the group mask and list from 101 come after it. A version
// 101 record therefore goes from valueI straight to the mask and still ends with a list.
int ModelDefinition::ReadChild(ModelFileReader& in, ChildModelAttachment& c) {
    if (!in.U32(c.version, "child version")) return 0;
    if (c.version < 100 || c.version > 103)
        return in.RefuseAt("child version is not 100 to 103", in.Tell() - 4);
    if (!in.String(c.name, "child name") || !in.I32(c.valueA, "child") ||
        !in.I32(c.parentMode, "child") || !in.I32(c.parentJoint, "child") ||
        !in.I32(c.valueD, "child") || !in.I32(c.childMode, "child") ||
        !in.I32(c.childJoint, "child") || !in.I32(c.startAnimation, "child") ||
        !in.I32(c.valueH, "child") || !in.U32(c.valueI, "child"))
        return 0;
    if (c.version >= 102 && !in.U32(c.ownTime, "child own time")) return 0;
    if (c.version >= 103 && !in.I32(c.randomSource, "child random source")) return 0;
    if (!in.OptionalBitSet(c.lodMask, "child level-of-detail mask")) return 0;
    if (c.version >= 101) {
        uint32_t count;
        if (!in.OptionalBitSet(c.groupMask, "child group mask") ||
            !in.U32(count, "child list count") || !in.Fits(count, 4, "child list passes the end"))
            return 0;
        c.list.resize(count);
        for (int32_t& value : c.list)
            if (!in.I32(value, "child list")) return 0;
    }
    return 1;
}

int ModelDefinition::ReadEffect(ModelFileReader& in, EffectAttachment& e) {
    uint32_t count;
    if (!in.U32(e.version, "effect version")) return 0;
    if (e.version != 100) return in.RefuseAt("effect version is not 100", in.Tell() - 4);
    // The list count is read and checked within the same chain, so the resize below runs only with
    // a count that fits.
    if (!in.String(e.name, "effect name") || !in.I32(e.valueA, "effect") ||
        !in.I32(e.mode, "effect") || !in.I32(e.joint, "effect") || !in.I32(e.valueD, "effect") ||
        !in.OptionalBitSet(e.lodMask, "effect level-of-detail mask") ||
        !in.OptionalBitSet(e.groupMask, "effect group mask") ||
        !in.U32(count, "effect list count") || !in.Fits(count, 4, "effect list passes the end"))
        return 0;
    e.list.resize(count);
    for (int32_t& value : e.list)
        if (!in.I32(value, "effect list")) return 0;
    return 1;
}

// The file holds the counts of all kinds first and then all points, kind by kind. Any failure
// leaves m_Valid unset, and Read then clears the table.
int ModelDefinition::ReadAttachPoints(ModelFileReader& in) {
    AttachPointTable& t = m_AttachPoints;
    if (!in.U32(t.m_Version, "attach-point table version")) return 0;
    if (t.m_Version != 100)
        return in.RefuseAt("attach-point table version is not 100", in.Tell() - 4);
    if (!in.U32(t.m_KindCount, "attach-point kind count")) return 0;
    if (!in.Fits(t.m_KindCount, 4, "attach-point kinds pass the end")) return 0;
    t.m_pCounts.reset(new uint32_t[t.m_KindCount + 1]);
    t.m_pPoints.reset(new std::unique_ptr<AttachPoint[]>[t.m_KindCount + 1]);
    // Summed in 64 bits: two kinds of 0x80000000 points would add up to 0 in 32 bits and slip past
    // the check that follows.
    uint64_t total = 0;
    for (uint32_t k = 0; k < t.m_KindCount; ++k) {
        if (!in.U32(t.m_pCounts[k], "attach-point count")) return 0;
        total += t.m_pCounts[k];
    }
    if (!in.Fits(total, kAttachPointSize, "attach points pass the end")) return 0;
    for (uint32_t k = 0; k < t.m_KindCount; ++k) {
        const uint32_t count = t.m_pCounts[k];
        // An empty kind keeps a null block; Add copes with that, as it has no old points to copy.
        if (!count) continue;
        t.m_pPoints[k].reset(new AttachPoint[count]);
        for (uint32_t i = 0; i < count; ++i) {
            AttachPoint& p = t.m_pPoints[k][i];
            if (!in.U32(p.version, "attach point version")) return 0;
            if (p.version != 100)
                return in.RefuseAt("attach point version is not 100", in.Tell() - 4);
            if (!in.I32(p.mode, "attach point") || !in.I32(p.joint, "attach point") ||
                !in.I32(p.valueC, "attach point") || !in.U32(p.followRotation, "attach point") ||
                !in.Box(p.box, "attach point box"))
                return 0;
        }
    }
    // Set last, so only a completely read table accepts new points.
    t.m_Valid = 1;
    return 1;
}

// A marker has no counts or optional parts; the chain reads its fields in file order and its
// result is the method's own.
int ModelDefinition::ReadMarker(ModelFileReader& in, AnimMarker& m) {
    uint32_t version;
    if (!in.U32(version, "marker version")) return 0;
    if (version != 100) return in.RefuseAt("marker version is not 100", in.Tell() - 4);
    m.version = int32_t(version);
    return in.I32(m.valueA, "marker") && in.I32(m.valueB, "marker") &&
           in.I32(m.valueC, "marker") && in.String(m.name, "marker name") &&
           in.I32(m.type, "marker") && in.F32(m.value, "marker");
}

// Length and offset are stored unchecked here, because the event data is read only after all
// events; CheckEvents tests them later.
int ModelDefinition::ReadEvent(ModelFileReader& in, AnimEvent& e) {
    if (!in.U32(e.version, "event version")) return 0;
    if (e.version != 100 && e.version != 101)
        return in.RefuseAt("event version is not 100 or 101", in.Tell() - 4);
    for (int32_t& value : e.values)
        if (!in.I32(value, "event")) return 0;
    if (!in.F32(e.time, "event") || !in.U32(e.length, "event") || !in.U32(e.offset, "event"))
        return 0;
    // Version 100 does not store hold and keeps this 1; version 101 overwrites it with the file's
    // value.
    e.hold = 1;
    return e.version == 100 || in.U32(e.hold, "event hold");
}

// Both counts stand in front of both lists, so the name count can be checked only after the level
// entries have been read, when the bytes left are those for the names.
int ModelDefinition::ReadMaterialSet(ModelFileReader& in, MaterialSet& s) {
    uint32_t lodCount, nameCount;
    if (!in.U32(s.version, "material set version")) return 0;
    if (s.version != 100) return in.RefuseAt("material set version is not 100", in.Tell() - 4);
    if (!in.U32(lodCount, "material set") || !in.U32(nameCount, "material set") ||
        !in.Fits(lodCount, 4, "material set levels pass the end"))
        return 0;
    s.lodNames.resize(lodCount);
    for (int32_t& name : s.lodNames)
        if (!in.I32(name, "material set level")) return 0;
    if (!in.Fits(nameCount, kMinString, "material names pass the end")) return 0;
    s.names.Allocate(nameCount);
    for (uint32_t i = 0; i < nameCount; ++i)
        if (!in.String(s.names[i], "material name")) return 0;
    return 1;
}

// Tells whether playback passed this event's time in the step from oldPosition to newPosition,
// both ends included. The sign of speed gives the direction, with 0 taken as forward, and so
// decides whether the positions lie in order or the step ran over the end.
int AnimEvent::IsCrossed(float newPosition, float oldPosition, float speed,
                         int wrapAllowed) const {
    // Positions are limited to 0..1; a NaN fails the first comparison and becomes 0.
    const float n = newPosition >= 0.0f ? (newPosition <= 1.0f ? newPosition : 1.0f) : 0.0f;
    const float o = oldPosition >= 0.0f ? (oldPosition <= 1.0f ? oldPosition : 1.0f) : 0.0f;
    const float t = time;
    if (speed >= 0.0f) {
        if (o <= n) return o <= t && t <= n;
        // Forward over the end: from 0.9 to 0.1, times 0.95 and 0.05 are crossed but 0.5 is not.
        // Without wrapAllowed such a step crosses nothing.
        return wrapAllowed && (t >= o || t <= n);
    }
    if (n <= o) return n <= t && t <= o;
    // Backward over the start, the mirror case: from 0.1 to 0.9, times 0.05 and 0.95 count and 0.5
    // does not.
    return wrapAllowed && (t >= n || t <= o);
}

// Shared by all definitions. It has to be set before a model is loaded, as LoadEffects consults it
// only during the read.
ModelEffectLoader ModelDefinition::s_EffectLoader = nullptr;

// Each effect's particle system is looked up under "EFFECT" in the current directory, named by
// path: the current directory itself is never changed, since other threads resolve names too.
void ModelDefinition::LoadEffects() {
    // Every effect gets a null slot first, so the list matches m_Effects index for index even when
    // no loader is set or loading is switched off.
    m_EffectDefinitions.assign(m_Effects.Count(), nullptr);
    if (m_Effects.Count() == 0 || !s_EffectLoader || !m_LoadEffects) return;
    K_String folder;
    folder.SetToCurrentDirectory(1);
    folder += "EFFECT\\";
    for (uint32_t i = 0; i < m_Effects.Count(); ++i)
        m_EffectDefinitions[i] = s_EffectLoader(folder + m_Effects[i].name);
}
