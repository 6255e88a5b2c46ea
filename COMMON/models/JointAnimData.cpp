/*
 * Loads a skeleton and its clips from a binary file and turns the stored keys into joint poses.
 * The three load calls differ in how they open the file; each then runs Read, which checks counts
 * against the file size before it allocates, and Finish, which closes the file. A failed load
 * leaves the object empty. The pose methods are const and index the arrays directly, so they
 * depend on what Read enforced: one track per joint in each clip, and parents stored before their
 * children.
 */
#include "models/JointAnimData.h"

#include "k_standard/K_File.h"
#include "models/AnimPlayback.h"
#include "models/ModelFileReader.h"
#include "models/ModelLoad.h"

namespace jointanim_internal {
// Smallest size of a stored joint: four 4-byte words make 16 bytes, and the other 5 are the least
// a name takes, the same 5 the clip check in Read counts.
constexpr uint64_t kMinJoint = 21;
constexpr uint64_t kTrackHeader = 12;

// Fits comes before the resize so that a count larger than the file can hold is refused instead of
// allocated. A read that fails midway leaves the vector partly filled; Read then clears the whole
// object.
int ReadVectors(ModelFileReader& in, std::vector<K_Vector3>& out, uint32_t count,
                const char* check) {
    if (!in.Fits(count, 12, check)) return 0;
    out.resize(count);
    for (K_Vector3& v : out)
        if (!in.F32(v.x, check) || !in.F32(v.y, check) || !in.F32(v.z, check)) return 0;
    return 1;
}

int ReadRotations(ModelFileReader& in, std::vector<K_Quaternion>& out, uint32_t count,
                  const char* check) {
    if (!in.Fits(count, 16, check)) return 0;
    out.resize(count);
    for (K_Quaternion& q : out)
        if (!in.F32(q.w, check) || !in.F32(q.x, check) || !in.F32(q.y, check) ||
            !in.F32(q.z, check))
            return 0;
    return 1;
}

bool Differs(const K_Vector3& a, const K_Vector3& b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// Compares components, not orientations: q and -q describe the same rotation but count as
// different here.
bool Differs(const K_Quaternion& a, const K_Quaternion& b) {
    return a.w != b.w || a.x != b.x || a.y != b.y || a.z != b.z;
}
} // namespace jointanim_internal

using namespace jointanim_internal;

void JointAnimData::Clear() {
    m_RootIndex = 0;
    m_Values.clear();
    m_DefaultPositions.clear();
    m_RestPositions.clear();
    m_RestRotations.clear();
    m_Joints.Free();
    m_Clips.Free();
}

int JointAnimData::GetParent(int joint) const {
    const JointRecord* pJoint = m_Joints.At(joint);
    return pJoint ? pJoint->parent : -1;
}

uint32_t JointAnimData::GetFlags(int joint) const {
    const JointRecord* pJoint = m_Joints.At(joint);
    return pJoint ? pJoint->flags : 0;
}

float JointAnimData::GetClipDuration(int clip) const {
    const JointClip* pClip = m_Clips.At(clip);
    return pClip ? pClip->duration : 0.0f;
}

void JointAnimData::EvaluateJoint(int clip, float position, int joint, K_Vector3& outPosition,
                                  K_Quaternion& outRotation) const {
    // The defaults go in first, so every early return below, and a track that has only positions
    // or only rotations, leaves a usable value in the other output.
    outPosition = m_DefaultPositions[size_t(joint)];
    outRotation.SetIdentity();
    const JointClip* pClip = GetClip(clip);
    if (!pClip) return;
    const JointTrack& track = pClip->tracks[uint32_t(joint)];
    if (!track.keyCount) return;
    int a = 0, b = 0;
    float t = 0.0f;
    // The comparisons are arranged so that a NaN position fails the first one and becomes 0.
    const float x = position >= 0.0f ? (position <= 1.0f ? position : 1.0f) : 0.0f;
    AnimPlayback::FindKeys(track.times.data(), track.keyCount, x, a, b, t);
    if (!track.positions.empty())
        outPosition.Lerp(track.positions[size_t(a)], track.positions[size_t(b)], t);
    if (!track.rotations.empty())
        outRotation.Slerp(track.rotations[size_t(a)], track.rotations[size_t(b)], t);
}

int JointAnimData::PoseJoint(int clip, float position, int joint, K_Matrix& out) const {
    out.SetIdentity();
    // Only the requested joint needs a range check: every parent has a lower index, so the rest of
    // the chain is in range too.
    if (joint < 0 || joint >= GetJointCount() || size_t(joint) >= m_DefaultPositions.size())
        return 0;
    // The chain from the joint up to the root (parents always come earlier), then the matrices
    // from the root down: each joint's key pose followed by its parent's matrix.
    std::vector<int> chain;
    // Ends because each step goes to a lower index or straight to 0. With joint 5 under 2 and
    // joint 2 without a parent, the chain becomes 5, 2, 0.
    for (int j = joint;; ) {
        chain.push_back(j);
        if (j == 0) break;
        const int parent = GetParent(j);
        j = parent == -1 ? 0 : parent;
    }
    for (size_t i = chain.size(); i-- > 0;) {
        K_Vector3 p;
        K_Quaternion r;
        EvaluateJoint(clip, position, chain[i], p, r);
        K_Matrix local;
        local.SetRotationTranslation(r, p);
        // The last chain entry is joint 0, which has nothing above it. For the others, out still
        // holds the matrix of the joint handled just before, which is the parent.
        if (i + 1 < chain.size()) local.Multiply(out);
        out = local;
    }
    return 1;
}

int JointAnimData::FindJoint(const K_String& name) const {
    for (uint32_t i = 0; i < m_Joints.Count(); ++i)
        if (m_Joints[i].name.Compare(name) == 0) return int(i);
    return -1;
}

// Receives Read's result as an argument, so reading is over before the file is closed here.
int JointAnimData::Finish(int ok, K_File& file) {
    file.Close();
    if (!ok) Clear();
    return ok;
}

int JointAnimData::Load(const K_String& name, void* buffer, uint32_t bufferSize) {
    Clear();
    K_File file;
    if (!ModelOpenFile(file, name, 0, nullptr, nullptr, buffer, bufferSize,
                       ModelFallback::kDefault))
        return 0;
    return Finish(Read(file), file);
}

int JointAnimData::LoadFromArchive(const K_String& name, K_ArchiveNode* pArchive, void* buffer,
                                   uint32_t bufferSize) {
    Clear();
    K_File file;
    if (!ModelOpenFile(file, name, 1, pArchive, nullptr, buffer, bufferSize,
                       ModelFallback::kSource))
        return 0;
    return Finish(Read(file), file);
}

int JointAnimData::LoadFromArchives(const K_String& name,
                                    const K_List<K_ArchiveNode*>* pArchives, void* buffer,
                                    uint32_t bufferSize) {
    Clear();
    if (!pArchives) return 0;
    K_File file;
    if (!ModelOpenFile(file, name, 1, nullptr, pArchives, buffer, bufferSize,
                       ModelFallback::kSource))
        return 0;
    return Finish(Read(file), file);
}

int JointAnimData::Read(K_File& file) {
    Clear();
    ModelFileReader in(file, "joint animation");
    // The lambda gives all the early returns one common exit, where a failure clears whatever had
    // been stored so far.
    const int ok = [&]() -> int {
        uint32_t version, jointCount, valueCount, clipCount;
        if (!in.U32(version, "version word")) return 0;
        if (version != kVersion) return in.RefuseAt("version is not 101", 0);
        if (!in.U32(jointCount, "joint count") || !in.U32(valueCount, "value count") ||
            !in.U32(clipCount, "clip count") || !in.U32(m_RootIndex, "root index"))
            return 0;
        if (m_RootIndex != 0) return in.RefuseAt("root index is not 0", in.Tell() - 4);
        // Joint 0 is the root that every evaluation starts from.
        if (jointCount == 0) return in.RefuseAt("no joints", 4);
        if (!in.Fits(valueCount, 4, "values pass the end")) return 0;
        m_Values.resize(valueCount);
        for (uint32_t& value : m_Values)
            if (!in.U32(value, "values")) return 0;
        // A lower bound for all joint data at once, 61 bytes per joint: 10 joints need at least
        // 610 bytes left in the file.
        if (!in.Fits(jointCount, 12 + 12 + 16 + kMinJoint, "joints pass the end")) return 0;
        if (!ReadVectors(in, m_DefaultPositions, jointCount, "default positions") ||
            !ReadVectors(in, m_RestPositions, jointCount, "rest positions") ||
            !ReadRotations(in, m_RestRotations, jointCount, "rest rotations"))
            return 0;
        m_Joints.Allocate(jointCount);
        // For joint 0 no index is earlier, so only -1 passes the parent test and the first joint
        // is sure to have no parent. The offset reported for a bad parent goes back 12 bytes, over
        // the parent and the two words read after it.
        for (uint32_t j = 0; j < jointCount; ++j) {
            JointRecord& joint = m_Joints[j];
            if (!in.String(joint.name, "joint name") || !in.U32(joint.flags, "joint") ||
                !in.I32(joint.parent, "joint") || !in.U32(joint.marker, "joint") ||
                !in.U32(joint.valueE, "joint"))
                return 0;
            // Evaluation walks the joints in order and needs every parent done first.
            if (joint.parent != -1 && (joint.parent < 0 || uint32_t(joint.parent) >= j))
                return in.RefuseAt("parent is not -1 or an earlier joint", in.Tell() - 12);
        }
        // Each clip needs at least a 5-byte name, a 4-byte duration and one header per joint: with
        // 20 joints, 9 + 240 = 249 bytes.
        if (!in.Fits(clipCount, 5 + 4 + uint64_t(jointCount) * kTrackHeader, "clips pass the end"))
            return 0;
        m_Clips.Allocate(clipCount);
        for (uint32_t c = 0; c < clipCount; ++c) {
            JointClip& clip = m_Clips[c];
            if (!in.String(clip.name, "clip name") || !in.F32(clip.duration, "clip duration"))
                return 0;
            // Checked again for each clip, because names and keys read since the first check have
            // used up bytes that it did not count.
            if (!in.Fits(jointCount, kTrackHeader, "tracks pass the end")) return 0;
            clip.tracks.Allocate(jointCount);
            for (uint32_t j = 0; j < jointCount; ++j) {
                JointTrack& t = clip.tracks[j];
                if (!in.U32(t.keyCount, "track key count") ||
                    !in.U32(t.hasPositions, "track") || !in.U32(t.hasRotations, "track"))
                    return 0;
                // A track without keys has no key data in the file. Its flags stay as stored, but
                // its vectors stay empty, and those are what evaluation tests.
                if (t.keyCount == 0) continue;
                const uint64_t keyBytes =
                    4 + (t.hasPositions ? 12 : 0) + (t.hasRotations ? 16 : 0);
                if (!in.Fits(t.keyCount, keyBytes, "track keys pass the end")) return 0;
                t.times.resize(t.keyCount);
                if (!in.Floats(t.times.data(), t.keyCount, "key times")) return 0;
                if (t.hasPositions &&
                    !ReadVectors(in, t.positions, t.keyCount, "key positions"))
                    return 0;
                if (t.hasRotations &&
                    !ReadRotations(in, t.rotations, t.keyCount, "key rotations"))
                    return 0;
            }
            // Has to follow the track loop, since it reads the first and last keys of track 0.
            DeriveRootMotion(clip);
        }
        return 1;
    }();
    if (!ok) Clear();
    return ok;
}

// A root track flagged with positions or rotations but holding no keys gives no motion.
void JointAnimData::DeriveRootMotion(JointClip& clip) {
    const JointTrack& root = clip.tracks[0];
    clip.rootTranslation = 0;
    clip.rootRotation = 0;
    clip.rootDisplacement = K_Vector3();
    clip.rootRotationChange.SetIdentity();
    if (!root.positions.empty()) {
        const K_Vector3& first = root.positions.front();
        const K_Vector3& last = root.positions.back();
        // Only the end keys matter: a root that wanders and returns to its first position, or has
        // a single key, counts as not translating. From (0,0,0) to (0,0,3) the displacement is
        // (0,0,3).
        clip.rootTranslation = Differs(first, last);
        if (clip.rootTranslation)
            clip.rootDisplacement.Set(last.x - first.x, last.y - first.y, last.z - first.z);
    }
    if (!root.rotations.empty()) {
        const K_Quaternion& first = root.rotations.front();
        const K_Quaternion& last = root.rotations.back();
        clip.rootRotation = Differs(first, last);
        if (clip.rootRotation) {
            // The turn from the first key to the last is last times the conjugate of first; for
            // unit quaternions the conjugate is the inverse.
            K_Quaternion conjugate = first;
            conjugate.Conjugate();
            clip.rootRotationChange = last;
            clip.rootRotationChange.Multiply(conjugate);
        }
    }
    clip.rootMotion.SetIdentity();
    clip.rootMotion.SetRotationTranslation(clip.rootRotationChange, clip.rootDisplacement);
    // Both directions are stored so that an instance can apply whole rounds of a clip played
    // forwards or backwards without inverting a matrix at each step.
    clip.rootMotionInverse = clip.rootMotion;
    clip.rootMotionInverse.Invert();
}
