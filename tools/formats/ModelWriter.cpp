/*
 * Serialises in-memory model records into byte buffers, one field after another, so the order of
 * the append calls is itself the file layout. The small helpers write scalars low byte first and
 * build vectors, boxes, bit sets and lists from them. The four Build functions put their counts
 * ahead of the arrays, which mostly carry no length of their own. Strings pass through
 * AppendString, which may draw on a file-wide list with a cursor, so the order in which strings
 * are written matters too. WriteFile puts a finished buffer on disk.
 */
#include "formats/ModelWriter.h"

#include "models/JointAnimData.h"
#include "models/MeshData.h"
#include "models/ModelDefinition.h"
#include "models/SkinData.h"

#include <cstdio>
#include <cstring>

namespace modelwriter_internal {

using Bytes = std::vector<uint8_t>;

// Shifting keeps the output independent of the host's byte order: 0x12345678 is appended as 78 56
// 34 12.
void U32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void I32(Bytes& out, int32_t value) {
    U32(out, uint32_t(value));
}

// The bit pattern is copied with memcpy, not converted or cast through a pointer, so the exact
// float survives: 1.0f is appended as 00 00 80 3F.
void F32(Bytes& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(out, bits);
}

// Comma operators run left to right, so x, y, z order is guaranteed here and in the other comma
// chains. Arguments of a single call would give no such promise.
void Vector(Bytes& out, const K_Vector3& v) {
    F32(out, v.x), F32(out, v.y), F32(out, v.z);
}

// w goes first, ahead of x, y and z.
void Rotation(Bytes& out, const K_Quaternion& q) {
    F32(out, q.w), F32(out, q.x), F32(out, q.y), F32(out, q.z);
}

// The number of set bits comes before the size in bits, then the words.
void BitSet(Bytes& out, const K_BitArray& bits) {
    U32(out, bits.GetSetBitCount());
    U32(out, bits.GetBitCount());
    // A size that is a multiple of 32 still gets an extra word: 31 bits take one word, 32 take two
    // and 0 takes one. The bit array must hold that many words, unless it has none, when zeros are
    // written in their place.
    const uint32_t words = bits.GetBitCount() / 32 + 1;
    for (uint32_t i = 0; i < words; ++i) U32(out, bits.GetWords() ? bits.GetWords()[i] : 0);
}

// A set that was never read (no words) is written absent.
void OptionalBitSet(Bytes& out, const K_BitArray& bits) {
    // The presence word stands alone when it is 0; nothing else of the set follows.
    U32(out, bits.GetWords() ? 1 : 0);
    if (bits.GetWords()) BitSet(out, bits);
}

// An empty list is a single zero word.
void List(Bytes& out, const std::vector<int32_t>& list) {
    U32(out, uint32_t(list.size()));
    for (int32_t value : list) I32(out, value);
}

// Half extents precede the centre, and a box takes 40 bytes: 12 + 12 + 16.
void Box(Bytes& out, const K_OrientedBox& box) {
    Vector(out, box.m_HalfExtents);
    Vector(out, box.m_Centre);
    Rotation(out, box.m_Rotation);
}

// The packed form is written as held, not worked out from the four floats, so a caller who changes
// one must change the other.
void Color(Bytes& out, const MeshColor& c) {
    F32(out, c.r), F32(out, c.g), F32(out, c.b), F32(out, c.a);
    U32(out, c.packed);
}

void Uv(Bytes& out, const MeshUv& uv) {
    F32(out, uv.u), F32(out, uv.v);
}

} // namespace modelwriter_internal

void ModelWriter::AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    modelwriter_internal::U32(out, value);
}

void ModelWriter::AppendF32(std::vector<uint8_t>& out, float value) {
    modelwriter_internal::F32(out, value);
}

namespace {
// Borrowed, not owned: the vector must stay alive until another list or null is set.
const std::vector<std::vector<uint8_t>>* s_pStoredStrings = nullptr;
// Runs on from one Build call to the next; only UseStoredStrings sets it back to 0.
size_t s_NextStoredString = 0;
} // namespace

// Passing the same list again rewinds it, which is needed before building the same file a second
// time.
void ModelWriter::UseStoredStrings(const std::vector<std::vector<uint8_t>>* stored) {
    s_pStoredStrings = stored;
    s_NextStoredString = 0;
}

void ModelWriter::AppendString(std::vector<uint8_t>& out, const K_String& text) {
    // The cursor moves even when the entry is empty, which keeps entries and strings in step. Once
    // the list is used up, the remaining strings are written wide.
    if (s_pStoredStrings && s_NextStoredString < s_pStoredStrings->size()) {
        const std::vector<uint8_t>& stored = (*s_pStoredStrings)[s_NextStoredString++];
        if (!stored.empty()) {
            // The entry is copied whole, with no lead byte or count added, so it must already
            // contain them.
            out.insert(out.end(), stored.begin(), stored.end());
            return;
        }
    }
    const char16_t* units = text.GetWide();
    uint32_t length = 0;
    if (units)
        while (units[length]) ++length;
    out.push_back(0);
    // A null text gets count 0 and no units, while an empty but non-null one gets count 1 and its
    // terminator, so the two stay distinct in the file.
    if (!units) {
        modelwriter_internal::U32(out, 0);
        return;
    }
    // The count includes the terminator, and the loop below runs to i == length to write it. "ab"
    // becomes 00, then 03 00 00 00, then 61 00 62 00 00 00.
    modelwriter_internal::U32(out, length + 1);
    for (uint32_t i = 0; i <= length; ++i) {
        out.push_back(uint8_t(units[i]));
        out.push_back(uint8_t(units[i] >> 8));
    }
}

// Sections are written in a fixed order after the table of counts. The definition's version
// decides the table's length and the effects, while each record's own version word decides its
// optional fields, so records of different versions can share a file.
std::vector<uint8_t> ModelWriter::BuildDefinition(const ModelDefinition& d) {
    using namespace modelwriter_internal;
    Bytes out;
    const uint32_t version = uint32_t(d.m_Version);
    U32(out, version);
    I32(out, d.m_AnimGroupId);
    AppendString(out, d.m_Text);
    U32(out, uint32_t(d.m_NameIndexBlock.size()));
    out.insert(out.end(), d.m_NameIndexBlock.begin(), d.m_NameIndexBlock.end());
    U32(out, uint32_t(d.m_NameIndexValues.size()));
    for (uint32_t value : d.m_NameIndexValues) U32(out, value);

    uint32_t counts[ModelDefinition::kCountCount];
    // Starts from the stored counts so that entries not overwritten below keep their values.
    std::memcpy(counts, d.m_Counts, sizeof counts);
    counts[ModelDefinition::kAnimations] = d.m_Animations.Count();
    counts[ModelDefinition::kJointAnimNames] = d.m_JointAnimNames.Count();
    counts[ModelDefinition::kMeshSkinPairs] = d.m_MeshSkinNames.Count();
    counts[ModelDefinition::kMaterialSets] = d.m_MaterialSets.Count();
    counts[ModelDefinition::kChildren] = d.m_Children.Count();
    // This is the same test as the one around the effect loop below. Change them together, or the
    // table would announce a number of records that differs from what follows.
    if (version == 302) counts[ModelDefinition::kEffects] = d.m_Effects.Count();
    if (d.m_Events.Count()) counts[ModelDefinition::kEventDataBytes] = uint32_t(d.m_EventData.size());
    counts[ModelDefinition::kLods] = uint32_t(d.m_LodMeshIndices.size());
    counts[ModelDefinition::kMarkers] = d.m_Markers.Count();
    counts[ModelDefinition::kEvents] = d.m_Events.Count();
    // Version 300 leaves out the entry at index 12.
    const uint32_t countCount = version == 300 ? 12 : 13;
    for (uint32_t i = 0; i < countCount; ++i) U32(out, counts[i]);

    for (uint32_t i = 0; i < d.m_JointAnimNames.Count(); ++i)
        AppendString(out, d.m_JointAnimNames[i]);
    // Mesh and skin names alternate pair by pair, so one count covers both.
    for (uint32_t i = 0; i < d.m_MeshSkinNames.Count(); ++i) {
        AppendString(out, d.m_MeshSkinNames[i].mesh);
        AppendString(out, d.m_MeshSkinNames[i].skin);
    }
    for (uint32_t i = 0; i < d.m_Animations.Count(); ++i) {
        const ModelAnimation& a = d.m_Animations[i];
        U32(out, a.version);
        I32(out, a.valueA), I32(out, a.valueB);
        // Written as held, not summed from the variants' weights.
        U32(out, a.totalWeight);
        U32(out, a.variants.Count());
        U32(out, a.flags);
        for (uint32_t j = 0; j < a.variants.Count(); ++j) {
            const ModelAnimVariant& v = a.variants[j];
            I32(out, v.version), I32(out, v.valueA), I32(out, v.jointClip), I32(out, v.valueC);
            I32(out, v.meshAnimation);
            U32(out, v.weight);
            U32(out, uint32_t(v.events.size()));
            for (uint32_t event : v.events) U32(out, event);
            U32(out, uint32_t(v.markers.size()));
            for (uint32_t marker : v.markers) U32(out, marker);
            OptionalBitSet(out, v.childSet), OptionalBitSet(out, v.effectSet);
            OptionalBitSet(out, v.setC), OptionalBitSet(out, v.setD);
        }
    }
    for (uint32_t i = 0; i < d.m_Children.Count(); ++i) {
        const ChildModelAttachment& c = d.m_Children[i];
        U32(out, c.version);
        AppendString(out, c.name);
        I32(out, c.valueA), I32(out, c.parentMode), I32(out, c.parentJoint), I32(out, c.valueD);
        I32(out, c.childMode), I32(out, c.childJoint), I32(out, c.startAnimation);
        I32(out, c.valueH), U32(out, c.valueI);
        // The version tests do not follow the file order: version 101 adds groupMask and list at
        // the end, while the later ownTime (102) and randomSource (103) sit before lodMask. A
        // version 100 record has none of the four.
        if (c.version >= 102) U32(out, c.ownTime);
        if (c.version >= 103) I32(out, c.randomSource);
        OptionalBitSet(out, c.lodMask);
        if (c.version >= 101) {
            OptionalBitSet(out, c.groupMask);
            List(out, c.list);
        }
    }
    if (version == 302) {
        for (uint32_t i = 0; i < d.m_Effects.Count(); ++i) {
            const EffectAttachment& e = d.m_Effects[i];
            U32(out, e.version);
            AppendString(out, e.name);
            I32(out, e.valueA), I32(out, e.mode), I32(out, e.joint), I32(out, e.valueD);
            OptionalBitSet(out, e.lodMask), OptionalBitSet(out, e.groupMask);
            List(out, e.list);
        }
    }
    const AttachPointTable& t = d.m_AttachPoints;
    U32(out, t.m_Version);
    U32(out, t.m_KindCount);
    // The counts of all kinds come before the first point, and the points then follow grouped by
    // kind. Counts 2, 0, 1 mean two points of kind 0, then one of kind 2.
    for (uint32_t k = 0; k < t.m_KindCount; ++k) U32(out, t.GetCount(k));
    for (uint32_t k = 0; k < t.m_KindCount; ++k) {
        for (uint32_t i = 0; i < t.GetCount(k); ++i) {
            const AttachPoint& p = *t.Get(k, i);
            U32(out, p.version);
            I32(out, p.mode), I32(out, p.joint), I32(out, p.valueC);
            U32(out, p.followRotation);
            Box(out, p.box);
        }
    }
    for (int32_t index : d.m_LodMeshIndices) I32(out, index);
    for (uint32_t i = 0; i < d.m_Markers.Count(); ++i) {
        const AnimMarker& m = d.m_Markers[i];
        I32(out, m.version), I32(out, m.valueA), I32(out, m.valueB), I32(out, m.valueC);
        AppendString(out, m.name);
        I32(out, m.type);
        F32(out, m.value);
    }
    for (uint32_t i = 0; i < d.m_Events.Count(); ++i) {
        const AnimEvent& e = d.m_Events[i];
        U32(out, e.version);
        for (int32_t value : e.values) I32(out, value);
        F32(out, e.time);
        U32(out, e.length), U32(out, e.offset);
        // Only version 100 records lack this word.
        if (e.version != 100) U32(out, e.hold);
    }
    // Raw bytes with no length in front; their size is in the table of counts, set under the same
    // condition.
    if (d.m_Events.Count()) out.insert(out.end(), d.m_EventData.begin(), d.m_EventData.end());
    for (uint32_t i = 0; i < d.m_MaterialSets.Count(); ++i) {
        const MaterialSet& s = d.m_MaterialSets[i];
        U32(out, s.version);
        // Both lengths precede both lists, so the names cannot be written in the same pass as
        // their count.
        U32(out, uint32_t(s.lodNames.size()));
        U32(out, s.names.Count());
        for (int32_t name : s.lodNames) I32(out, name);
        for (uint32_t n = 0; n < s.names.Count(); ++n) AppendString(out, s.names[n]);
    }
    return out;
}

// Static attributes come first, then triangle indices, per-vertex attribute indices, sharing lists
// and finally the vertex animations. An attribute with no base elements has neither an index list
// nor a sharing list.
std::vector<uint8_t> ModelWriter::BuildMesh(const MeshData& m) {
    using namespace modelwriter_internal;
    Bytes out;
    U32(out, MeshData::kVersion);
    AppendString(out, m.m_MeshName);
    AppendString(out, m.m_MaterialName);
    U32(out, m.m_Animations.Count());
    U32(out, m.GetTriangleCount());
    U32(out, m.GetVertexCount());
    // The order positions, normals, colours, UVs must match the pointer table below, since both
    // are indexed by the same attribute number.
    const uint32_t base[kMeshAttributeCount] = {
        uint32_t(m.m_Positions.size()), uint32_t(m.m_Normals.size()), uint32_t(m.m_Colors.size()),
        uint32_t(m.m_Uvs.size())};
    for (uint32_t count : base) U32(out, count);
    for (uint32_t count : m.m_AnimatedCounts) U32(out, count);
    for (const K_Vector3& v : m.m_Positions) Vector(out, v);
    for (const K_Vector3& v : m.m_Normals) Vector(out, v);
    for (const MeshColor& c : m.m_Colors) Color(out, c);
    for (const MeshUv& uv : m.m_Uvs) Uv(out, uv);
    // Sixteen bits each, low byte first, with no count of their own in front.
    for (uint16_t index : m.m_Indices) {
        out.push_back(uint8_t(index));
        out.push_back(uint8_t(index >> 8));
    }
    const std::vector<uint32_t>* indices[kMeshAttributeCount] = {&m.m_PosIndex, &m.m_NormIndex,
                                                                 &m.m_ColIndex, &m.m_UvIndex};
    for (uint32_t a = 0; a < kMeshAttributeCount; ++a)
        if (base[a])
            for (uint32_t index : *indices[a]) U32(out, index);
    // Skips by the same test as the index lists above, so both blocks hold the same attributes.
    for (uint32_t a = 0; a < kMeshAttributeCount; ++a) {
        if (!base[a]) continue;
        for (uint32_t count : m.m_Sharing[a].counts) U32(out, count);
        for (uint32_t vertex : m.m_Sharing[a].vertices) U32(out, vertex);
    }
    for (uint32_t i = 0; i < m.m_Animations.Count(); ++i) {
        const MeshVertexAnimation& a = m.m_Animations[i];
        AppendString(out, a.name);
        U32(out, a.frameCount);
        U32(out, a.flags);
        F32(out, a.duration);
        // No count precedes the times, so there must be exactly frameCount of them.
        for (float time : a.times) F32(out, time);
        // Data is interleaved by frame: all of frame 0's attributes, then frame 1's. The source
        // arrays are flat, so with 10 animated positions frame 2 starts at entry 20, and each
        // array used needs frameCount times its animated count of entries.
        for (uint32_t f = 0; f < a.frameCount; ++f) {
            if (a.HasAttribute(kMeshPositions))
                for (uint32_t e = 0; e < m.m_AnimatedCounts[kMeshPositions]; ++e)
                    Vector(out, a.positions[f * m.m_AnimatedCounts[kMeshPositions] + e]);
            if (a.HasAttribute(kMeshNormals))
                for (uint32_t e = 0; e < m.m_AnimatedCounts[kMeshNormals]; ++e)
                    Vector(out, a.normals[f * m.m_AnimatedCounts[kMeshNormals] + e]);
            if (a.HasAttribute(kMeshColors))
                for (uint32_t e = 0; e < m.m_AnimatedCounts[kMeshColors]; ++e)
                    Color(out, a.colors[f * m.m_AnimatedCounts[kMeshColors] + e]);
            if (a.HasAttribute(kMeshUvs))
                for (uint32_t e = 0; e < m.m_AnimatedCounts[kMeshUvs]; ++e)
                    Uv(out, a.uvs[f * m.m_AnimatedCounts[kMeshUvs] + e]);
        }
    }
    return out;
}

// The position and rotation arrays and every clip's tracks run parallel to m_Joints, so each must
// have at least one entry per joint.
std::vector<uint8_t> ModelWriter::BuildJointAnim(const JointAnimData& d) {
    using namespace modelwriter_internal;
    Bytes out;
    const uint32_t joints = d.m_Joints.Count();
    U32(out, JointAnimData::kVersion);
    U32(out, joints);
    U32(out, uint32_t(d.m_Values.size()));
    U32(out, d.m_Clips.Count());
    U32(out, d.m_RootIndex);
    for (uint32_t value : d.m_Values) U32(out, value);
    // Three separate passes: all default positions, then all rest positions, then all rest
    // rotations, not one joint's values together.
    for (uint32_t j = 0; j < joints; ++j) Vector(out, d.m_DefaultPositions[j]);
    for (uint32_t j = 0; j < joints; ++j) Vector(out, d.m_RestPositions[j]);
    for (uint32_t j = 0; j < joints; ++j) Rotation(out, d.m_RestRotations[j]);
    for (uint32_t j = 0; j < joints; ++j) {
        const JointRecord& r = d.m_Joints[j];
        AppendString(out, r.name);
        U32(out, r.flags), I32(out, r.parent), U32(out, r.marker), U32(out, r.valueE);
    }
    for (uint32_t c = 0; c < d.m_Clips.Count(); ++c) {
        const JointClip& clip = d.m_Clips[c];
        AppendString(out, clip.name);
        F32(out, clip.duration);
        for (uint32_t j = 0; j < joints; ++j) {
            const JointTrack& t = clip.tracks[j];
            U32(out, t.keyCount), U32(out, t.hasPositions), U32(out, t.hasRotations);
            // A track without keys ends after its three header words, whatever its two flags say.
            if (!t.keyCount) continue;
            // The times, positions and rotations have no lengths of their own; each list written
            // must hold keyCount entries.
            for (float time : t.times) F32(out, time);
            if (t.hasPositions)
                for (const K_Vector3& v : t.positions) Vector(out, v);
            if (t.hasRotations)
                for (const K_Quaternion& q : t.rotations) Rotation(out, q);
        }
    }
    return out;
}

// Four header words, then 8 bytes a vertex, 8 an influence and 12 a joint offset: 2 vertices, 3
// influences and 1 joint make 16 + 16 + 24 + 12 = 68 bytes.
std::vector<uint8_t> ModelWriter::BuildSkin(const SkinData& s) {
    using namespace modelwriter_internal;
    Bytes out;
    U32(out, SkinData::kVersion);
    U32(out, s.GetVertexCount()), U32(out, s.GetInfluenceCount()), U32(out, s.GetJointCount());
    for (const SkinVertex& v : s.m_Vertices) U32(out, v.first), U32(out, v.count);
    for (const SkinInfluence& i : s.m_Influences) U32(out, i.joint), F32(out, i.weight);
    for (const K_Vector3& offset : s.m_JointOffsets) Vector(out, offset);
    return out;
}

bool ModelWriter::WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes,
                            std::string* error) {
    FILE* file = std::fopen(nativePath.c_str(), "wb");
    // A failed open short-circuits to false. An empty buffer succeeds, since 0 bytes written
    // equals 0 asked for.
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered data, so a full disk may show up only here. The file is closed
    // after a short write too, which keeps the handle from leaking.
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok && error) *error = nativePath + ": cannot be written";
    return ok;
}
