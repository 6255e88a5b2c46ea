/*
 * Builds a small set of model files in memory: a walking figure with a skin and a sword in its
 * hand, and a block with a turning door and a simpler far mesh. Each builder fills a plain data
 * structure and has ModelWriter encode it; BuildModelDemo gathers the results under their file
 * names. The builders share no state, but they agree by number and by name: joint indices, clip
 * indices, event slots and file names in one must match those in the others.
 */
#include "formats/ModelDemo.h"

#include "formats/ModelWriter.h"
#include "models/JointAnimData.h"
#include "models/MeshData.h"
#include "models/ModelDefinition.h"
#include "models/SkinData.h"

#include <cstring>
#include <memory>

namespace modeldemo_internal {

// One row of a skeleton table. The row's position in the table is the joint's number, which
// parent, the clips, the boxes and the attach points use.
struct JointSpec {
    const char* name;
    int parent;
    K_Vector3 offset; // from the parent (model space for roots)
    uint32_t flags;
};

// The row numbers are repeated in WalkerJoints (2 chest, 3 head, 4 and 6 arms, 8 and 10 legs) and
// in kWalkerBoxes, so a row put in the middle shifts them all.
const JointSpec kWalker[kDemoWalkerJoints] = {
    {"root", -1, {0.0f, 0.0f, 1.0f}, 0},      {"spine", 0, {0.0f, 0.0f, 0.3f}, 0},
    {"chest", 1, {0.0f, 0.0f, 0.3f}, 0},      {"head", 2, {0.0f, 0.0f, 0.3f}, 0},
    {"arm_l", 2, {0.0f, 0.25f, 0.0f}, 0},     {"hand_l", 4, {0.0f, 0.0f, -0.5f}, 0},
    {"arm_r", 2, {0.0f, -0.25f, 0.0f}, 0},    {"hand_r", 6, {0.0f, 0.0f, -0.5f}, 8},
    {"leg_l", 0, {0.0f, 0.12f, 0.0f}, 0},     {"foot_l", 8, {0.0f, 0.0f, -0.9f}, 0},
    {"leg_r", 0, {0.0f, -0.12f, 0.0f}, 0},    {"foot_r", 10, {0.0f, 0.0f, -0.9f}, 0},
};

// Joint 2, the door, is turned by the clip in BlockJoints and carries a hit box in
// BlockDefinition.
const JointSpec kBlock[3] = {
    {"base", -1, {0.0f, 0.0f, 0.0f}, 0},
    {"roof", 0, {0.0f, 0.0f, 2.0f}, 0},
    {"door", 0, {1.0f, 0.0f, 0.0f}, 0x8000},
};

K_Vector3 Add(const K_Vector3& a, const K_Vector3& b) {
    return K_Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

// Model-space rest positions: each joint's offset added along its parent chain.
std::vector<K_Vector3> RestPositions(const JointSpec* joints, int count) {
    std::vector<K_Vector3> out(static_cast<size_t>(count));
    // One pass is enough because a parent stands before its children in the tables; a child listed
    // first would add a position not yet computed. The head comes out at 1.0 + 0.3 + 0.3 + 0.3 =
    // 1.9 high.
    for (int j = 0; j < count; ++j)
        out[size_t(j)] = joints[j].parent < 0 ? joints[j].offset
                                              : Add(out[size_t(joints[j].parent)], joints[j].offset);
    return out;
}

// Makes a track from its keys. An empty list marks that channel as absent; a list that is given
// needs one entry for each time, which the callers see to.
JointTrack Track(std::vector<float> times, std::vector<K_Vector3> positions,
                 std::vector<K_Quaternion> rotations) {
    JointTrack t;
    // Counted before times is moved from, since the moved-from vector no longer holds the keys.
    t.keyCount = uint32_t(times.size());
    t.hasPositions = positions.empty() ? 0 : 1;
    t.hasRotations = rotations.empty() ? 0 : 1;
    t.times = std::move(times);
    t.positions = std::move(positions);
    t.rotations = std::move(rotations);
    return t;
}

// Axis first, angle last. The callers pass unit axes, so the angle alone gives the size and
// direction of the turn.
K_Quaternion Turn(float x, float y, float z, float angle) {
    return K_Quaternion(x, y, z, angle);
}

// Stores each joint twice over: its offset from the parent as the default position, and its summed
// model-space place as the rest position. It appends to the lists, so it must run once, on a fresh
// JointAnimData.
void Skeleton(JointAnimData& d, const JointSpec* joints, int count) {
    d.m_Joints.Allocate(uint32_t(count));
    const std::vector<K_Vector3> rest = RestPositions(joints, count);
    for (int j = 0; j < count; ++j) {
        JointRecord& r = d.m_Joints[uint32_t(j)];
        r.name.SetNarrow(joints[j].name);
        r.parent = joints[j].parent;
        r.flags = joints[j].flags;
        d.m_DefaultPositions.push_back(joints[j].offset);
        d.m_RestPositions.push_back(rest[size_t(j)]);
        d.m_RestRotations.push_back(K_Quaternion());
    }
}

// Prepares clip c with one track for each joint and returns it for the caller to fill. m_Clips
// must already be allocated past c, and must not be allocated again while the reference is in use.
// Joints given no track keep the default one.
JointClip& Clip(JointAnimData& d, uint32_t c, const char* name, float duration, int joints) {
    JointClip& clip = d.m_Clips[c];
    clip.name.SetNarrow(name);
    clip.duration = duration;
    clip.tracks.Allocate(uint32_t(joints));
    return clip;
}

std::vector<uint8_t> WalkerJoints() {
    JointAnimData d;
    Skeleton(d, kWalker, kDemoWalkerJoints);
    d.m_Clips.Allocate(7);
    // The moving cycles carry the figure forward (+y, the way a unit faces) by their root track,
    // with a bob, the legs and arms swinging about x in opposite phases.
    auto stride = [&](uint32_t c, const char* name, float duration, float distance, float bob,
                      float swing) {
        JointClip& clip = Clip(d, c, name, duration, kDemoWalkerJoints);
        std::vector<K_Vector3> root;
        // Odd keys are lowered by the bob. For the walk, y goes 0, 0.3, 0.6, 0.9, 1.2 while z goes
        // 1, 0.95, 1, 0.95, 1; the 1.0 is the root's own height in kWalker.
        for (int k = 0; k <= 4; ++k)
            root.push_back(K_Vector3(0.0f, distance * float(k) / 4.0f, (k % 2) ? 1.0f - bob : 1.0f));
        // Key times run from 0 to 1 in every clip whatever its duration, so they are fractions of
        // the clip.
        clip.tracks[0] = Track({0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, root, {});
        for (int leg : {8, 10, 4, 6}) {
            // The left leg (8) swings with the right arm (6), and the right leg (10) with the left
            // arm (4). The last key repeats the first, so the limbs close the cycle while the root
            // ends one distance further on.
            const float sign = (leg == 8 || leg == 6) ? 1.0f : -1.0f;
            clip.tracks[uint32_t(leg)] =
                Track({0.0f, 0.5f, 1.0f}, {},
                      {Turn(1, 0, 0, sign * swing), Turn(1, 0, 0, -sign * swing),
                       Turn(1, 0, 0, sign * swing)});
        }
    };
    // The clip numbers 0 to 3 are what the variants in WalkerDefinition refer to. Distance over
    // duration sets the pace: 1.2 for the walk, 3.5 for the run, 3 for the trot and 8 for the
    // gallop.
    stride(0, "walk", 1.0f, 1.2f, 0.05f, 0.4f);
    JointClip& idleA = Clip(d, 1, "idle_a", 2.0f, kDemoWalkerJoints);
    idleA.tracks[2] = Track({0.0f, 0.5f, 1.0f}, {},
                            {K_Quaternion(), Turn(1, 0, 0, 0.1f), K_Quaternion()});
    JointClip& idleB = Clip(d, 2, "idle_b", 1.5f, kDemoWalkerJoints);
    idleB.tracks[3] = Track({0.0f, 0.5f, 1.0f}, {},
                            {Turn(0, 0, 1, -0.6f), Turn(0, 0, 1, 0.6f), Turn(0, 0, 1, -0.6f)});
    JointClip& attack = Clip(d, 3, "attack", 0.8f, kDemoWalkerJoints);
    // The right arm is furthest out at 0.5, the time of the hit event in WalkerDefinition; moving
    // one means moving the other.
    attack.tracks[6] = Track({0.0f, 0.5f, 1.0f}, {},
                             {K_Quaternion(), Turn(0, 1, 0, -1.5f), K_Quaternion()});
    attack.tracks[2] = Track({0.0f, 0.5f, 1.0f}, {},
                             {K_Quaternion(), Turn(0, 0, 1, 0.5f), K_Quaternion()});
    stride(4, "run", 0.7f, 2.45f, 0.1f, 0.8f);
    stride(5, "trot", 0.8f, 2.4f, 0.06f, 0.5f);
    stride(6, "gallop", 0.6f, 4.8f, 0.12f, 0.9f);
    return ModelWriter::BuildJointAnim(d);
}

std::vector<uint8_t> BlockJoints() {
    JointAnimData d;
    Skeleton(d, kBlock, 3);
    d.m_Clips.Allocate(1);
    JointClip& open = Clip(d, 0, "door", 2.0f, 3);
    // The door turns about the vertical axis to 1.2 and back, so the clip ends in the pose it
    // started in.
    open.tracks[2] = Track({0.0f, 0.5f, 1.0f}, {},
                           {K_Quaternion(), Turn(0, 0, 1, 1.2f), K_Quaternion()});
    return ModelWriter::BuildJointAnim(d);
}

// Triangles from positions (each corner names a position); every corner is its own vertex, so
// positions shared by corners fan out through the sharing list.
void Triangles(MeshData& m, const std::vector<K_Vector3>& positions,
               const std::vector<uint32_t>& corners, uint32_t packedColour) {
    m.m_Positions = positions;
    // A single colour serves the whole mesh, which is why every colour index below is 0.
    m.m_Colors.assign(1, MeshColor());
    m.m_Colors[0].packed = packedColour;
    m.m_Uvs = {MeshUv{0.0f, 0.0f}, MeshUv{1.0f, 0.0f}, MeshUv{0.0f, 1.0f}};
    const uint32_t V = uint32_t(corners.size());
    for (uint32_t v = 0; v < V; ++v) {
        // Vertices are numbered in corner order and stored in 16 bits, so a mesh can have at most
        // 65536 corners. The walker uses 7 x 36 = 252.
        m.m_Indices.push_back(uint16_t(v));
        m.m_PosIndex.push_back(corners[v]);
        m.m_ColIndex.push_back(0);
        // Gives each triangle the same three texture corners, in order.
        m.m_UvIndex.push_back(v % 3);
    }
    // Inverts an index list: how many vertices use each entry, then those vertices grouped by
    // entry. For two triangles the texture indices 0 1 2 0 1 2 give counts 2 2 2 and vertices 0 3
    // 1 4 2 5. Each index must be below entries, and s.vertices must start empty.
    auto share = [&](MeshSharing& s, const std::vector<uint32_t>& index, size_t entries) {
        s.counts.assign(entries, 0);
        for (uint32_t e : index) ++s.counts[e];
        for (size_t e = 0; e < entries; ++e)
            for (uint32_t v = 0; v < V; ++v)
                if (index[v] == e) s.vertices.push_back(v);
    };
    share(m.m_Sharing[kMeshPositions], m.m_PosIndex, positions.size());
    share(m.m_Sharing[kMeshColors], m.m_ColIndex, 1);
    share(m.m_Sharing[kMeshUvs], m.m_UvIndex, 3);
    // The mesh itself does not move: one animation with one frame at time 0.
    m.m_Animations.Allocate(1);
    m.m_Animations[0].name.SetNarrow("still");
    m.m_Animations[0].frameCount = 1;
    m.m_Animations[0].times = {0.0f};
}

// The figure as seven boxes: hips, chest, head, two arms, two legs. A box runs along a bone
// between two joints; its lower corners follow the first joint, its upper corners the second,
// so the box bends with its bone. Sizes in model units (the figure is 1.9 tall).
struct WalkerBox {
    int low, high;           // joints the lower and upper four corners follow
    K_Vector3 centre;        // middle of the box in x and y, at the rest pose
    float halfX, halfY;      // half the depth (x) and the width (y)
    float bottom, top;       // heights of the lower and upper faces
};

// Heights are absolute model heights, not relative to a joint, and must fit the rest positions
// kWalker gives: the hips end at 1.3, where the spine joint lies. The z of centre is not used. The
// head names joint 3 twice, so it stays rigid.
const WalkerBox kWalkerBoxes[] = {
    {0, 1, {0.0f, 0.0f, 0.0f}, 0.11f, 0.18f, 0.95f, 1.3f},    // hips: root to spine
    {1, 2, {0.0f, 0.0f, 0.0f}, 0.13f, 0.22f, 1.3f, 1.62f},    // chest: spine to chest
    {3, 3, {0.0f, 0.0f, 0.0f}, 0.1f, 0.1f, 1.65f, 1.93f},     // head
    {5, 4, {0.0f, 0.26f, 0.0f}, 0.06f, 0.06f, 1.05f, 1.62f},  // left arm: hand up to shoulder
    {7, 6, {0.0f, -0.26f, 0.0f}, 0.06f, 0.06f, 1.05f, 1.62f}, // right arm
    {9, 8, {0.0f, 0.11f, 0.0f}, 0.08f, 0.07f, 0.0f, 1.0f},    // left leg: foot up to hip
    {11, 10, {0.0f, -0.11f, 0.0f}, 0.08f, 0.07f, 0.0f, 1.0f}, // right leg
};

// Returns the mesh and hands the skin out through skinBytes. Both come from one loop because the
// skin needs one vertex for each mesh position, in the same order.
std::vector<uint8_t> WalkerMesh(std::vector<uint8_t>& skinBytes) {
    const std::vector<K_Vector3> rest = RestPositions(kWalker, kDemoWalkerJoints);
    std::vector<K_Vector3> positions;
    std::vector<uint32_t> corners;
    SkinData s;
    // Corner numbers are bits: 1 is the high x side, 2 the high y side, 4 the top. Each row goes
    // round one face, and all six wind the same way as seen from outside, which a changed row must
    // keep.
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const WalkerBox& box : kWalkerBoxes) {
        // Shifts the face table to this box's own corners. The third box starts at 16, so its
        // first face becomes triangles 16 17 19 and 16 19 18.
        const uint32_t first = uint32_t(positions.size());
        for (int i = 0; i < 8; ++i) {
            positions.push_back(K_Vector3(box.centre.x + (i & 1 ? box.halfX : -box.halfX),
                                          box.centre.y + (i & 2 ? box.halfY : -box.halfY),
                                          i & 4 ? box.top : box.bottom));
            // The influence count is read before the push below, so it is the index of the
            // influence about to be added. Each corner follows a single joint at full weight.
            s.m_Vertices.push_back(SkinVertex{uint32_t(s.m_Influences.size()), 1});
            s.m_Influences.push_back(SkinInfluence{uint32_t(i & 4 ? box.high : box.low), 1.0f});
        }
        for (const auto& f : faces)
            corners.insert(corners.end(), {first + f[0], first + f[1], first + f[2], first + f[0],
                                           first + f[2], first + f[3]});
    }
    MeshData m;
    m.m_MeshName.SetNarrow("walker");
    m.m_MaterialName.SetNarrow("walker.mat");
    Triangles(m, positions, corners, 0xFFC08040);
    // The same model-space positions Skeleton stores in the joint file, so skin and skeleton agree
    // on the rest pose.
    s.m_JointOffsets = rest;
    skinBytes = ModelWriter::BuildSkin(s);
    return ModelWriter::BuildMesh(m);
}

std::vector<uint8_t> SwordMesh() {
    MeshData m;
    m.m_MeshName.SetNarrow("sword");
    m.m_MaterialName.SetNarrow("sword.mat");
    // One flat triangle with its point at the origin, widening to 0.06 at 0.9 below it.
    Triangles(m, {K_Vector3(0.0f, 0.0f, 0.0f), K_Vector3(0.0f, 0.03f, -0.9f),
                  K_Vector3(0.0f, -0.03f, -0.9f)},
              {0, 1, 2}, 0xFFB0B0C0);
    return ModelWriter::BuildMesh(m);
}

// A box of side 2 (12 triangles), or at the far level a single roof-shaped pair.
std::vector<uint8_t> BlockMesh(int far) {
    MeshData m;
    m.m_MeshName.SetNarrow(far ? "block_far" : "block");
    m.m_MaterialName.SetNarrow("block.mat");
    std::vector<K_Vector3> p;
    // Corners are numbered by the same bits as in WalkerMesh, with the block standing on z = 0.
    for (int i = 0; i < 8; ++i)
        p.push_back(K_Vector3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 2.0f : 0.0f));
    std::vector<uint32_t> corners;
    if (far) {
        // Two triangles sharing the edge 0-7 make one slope from the low edge at y = -1 to the
        // high edge at y = 1. Positions 2 to 5 are still stored, with a sharing count of 0.
        corners = {0, 1, 7, 0, 7, 6};
    } else {
        const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces)
            corners.insert(corners.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    }
    Triangles(m, p, corners, 0xFFFFFFFF);
    return ModelWriter::BuildMesh(m);
}

// Fills one allocated slot and appends its words, lowest byte first, to the byte pool all events
// share. The offset is taken before the bytes go in: the walker's three events get offsets 0, 12
// and 20, with lengths 12, 8 and 8.
void AddEvent(ModelDefinition& d, uint32_t slot, float time, uint32_t hold,
              const std::vector<uint32_t>& words) {
    AnimEvent& e = d.m_Events[slot];
    e.version = 101;
    e.time = time;
    e.hold = hold;
    e.offset = uint32_t(d.m_EventData.size());
    e.length = uint32_t(words.size() * 4);
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) d.m_EventData.push_back(uint8_t(w >> (8 * i)));
}

// Fills one variant of an animation. The events are slots in m_Events, and children sets that many
// bits from 0 up; with 0 the child set is left as it was.
void Variant(ModelAnimVariant& v, int clip, uint32_t weight, std::vector<uint32_t> events,
             int children) {
    v.version = 100;
    v.jointClip = clip;
    v.weight = weight;
    v.events = std::move(events);
    if (children) {
        v.childSet.Resize(uint32_t(children));
        for (int i = 0; i < children; ++i) v.childSet.Set(uint32_t(i));
    }
}

// The fields the three definitions have in common. Every detail level starts on mesh 0; a model
// with a separate far mesh replaces the list afterwards.
void Base(ModelDefinition& d, const char* name, int lods) {
    d.m_Version = 302;
    d.m_Name.SetNarrow(name);
    d.m_AnimGroupId = 1;
    d.m_AttachPoints.m_Valid = 1;
    d.m_LodMeshIndices.assign(size_t(lods), 0);
}

std::vector<uint8_t> WalkerDefinition() {
    ModelDefinition d;
    Base(d, "walker", 2);
    d.m_JointAnimNames.Allocate(1);
    d.m_JointAnimNames[0].SetNarrow("walker.jnt");
    d.m_MeshSkinNames.Allocate(1);
    d.m_MeshSkinNames[0].mesh.SetNarrow("walker.msh");
    d.m_MeshSkinNames[0].skin.SetNarrow("walker.skn");
    d.m_Events.Allocate(3);
    uint32_t factor = 0;
    const float one = 1.0f;
    // Event data is made of 32-bit words, so the float goes in as its bit pattern, 0x3F800000 for
    // 1.0.
    std::memcpy(&factor, &one, 4);
    AddEvent(d, 0, 0.5f, 1, {0, factor, uint32_t(kDemoHand)}); // the hit
    AddEvent(d, 1, 0.25f, 0, {40, 607});                      // a footstep
    AddEvent(d, 2, 0.75f, 0, {40, 609});
    d.m_Animations.Allocate(3);
    ModelAnimation& walk = d.m_Animations[0];
    walk.flags = 1;
    walk.totalWeight = 1;
    walk.variants.Allocate(1);
    Variant(walk.variants[0], 0, 1, {1, 2}, 1);
    ModelAnimation& idle = d.m_Animations[1];
    idle.flags = 3;
    // The sum of the variants' weights, 1 + 3, and to be changed with them.
    idle.totalWeight = 4;
    idle.variants.Allocate(2);
    Variant(idle.variants[0], 1, 1, {}, 1);
    Variant(idle.variants[1], 2, 3, {}, 1);
    ModelAnimation& attack = d.m_Animations[2];
    attack.totalWeight = 1;
    attack.variants.Allocate(1);
    // Uses clip 3 and event slot 0, the hit; the walk above uses slots 1 and 2, the footsteps.
    Variant(attack.variants[0], 3, 1, {0}, 1);
    d.m_Children.Allocate(1);
    ChildModelAttachment& sword = d.m_Children[0];
    sword.version = 103;
    sword.name.SetNarrow("sword.mdf");
    sword.parentMode = 1;
    sword.parentJoint = kDemoHand;
    sword.childMode = 0;
    // One bit for each of the two levels given to Base, both set, so the sword belongs to the near
    // and the far level.
    sword.lodMask.Resize(2);
    sword.lodMask.Set(0);
    sword.lodMask.Set(1);
    sword.groupMask.Resize(1);
    sword.groupMask.Set(0);
    d.m_MaterialSets.Allocate(1);
    // One entry for each detail level, an index into names; both levels share the one name.
    d.m_MaterialSets[0].lodNames = {0, 0};
    d.m_MaterialSets[0].names.Allocate(1);
    d.m_MaterialSets[0].names[0].SetNarrow("walker.tga");
    return ModelWriter::BuildDefinition(d);
}

std::vector<uint8_t> SwordDefinition() {
    ModelDefinition d;
    Base(d, "sword", 2);
    d.m_MeshSkinNames.Allocate(1);
    // The skin name stays unset, as SwordMesh makes a mesh without a skin.
    d.m_MeshSkinNames[0].mesh.SetNarrow("sword.msh");
    // Untextured: the set's name finds no texture and gives the model its material, sword.mat.
    d.m_MaterialSets.Allocate(1);
    d.m_MaterialSets[0].lodNames = {0, 0};
    d.m_MaterialSets[0].names.Allocate(1);
    d.m_MaterialSets[0].names[0].SetNarrow("sword");
    return ModelWriter::BuildDefinition(d);
}

std::vector<uint8_t> BlockDefinition() {
    ModelDefinition d;
    Base(d, "block", 2);
    // The near level takes mesh 0 and the far level mesh 1, in the order m_MeshSkinNames lists
    // them below. The material set's lodNames pairs its two names the same way.
    d.m_LodMeshIndices = {0, 1};
    d.m_JointAnimNames.Allocate(1);
    d.m_JointAnimNames[0].SetNarrow("block.jnt");
    d.m_MeshSkinNames.Allocate(2);
    d.m_MeshSkinNames[0].mesh.SetNarrow("block.msh");
    d.m_MeshSkinNames[1].mesh.SetNarrow("block_far.msh");
    d.m_Animations.Allocate(1);
    d.m_Animations[0].flags = 1;
    d.m_Animations[0].totalWeight = 1;
    d.m_Animations[0].variants.Allocate(1);
    Variant(d.m_Animations[0].variants[0], 0, 1, {}, 0);
    d.m_MaterialSets.Allocate(1);
    d.m_MaterialSets[0].lodNames = {0, 1};
    d.m_MaterialSets[0].names.Allocate(2);
    d.m_MaterialSets[0].names[0].SetNarrow("block.tga");
    d.m_MaterialSets[0].names[1].SetNarrow("block_far.tga");
    // Kind 0 hit boxes (one on the door joint, turning with it), kind 1 the footprint; the same
    // two boxes again as kind 2, the boxes the interface's 3-D controls are picked by.
    AttachPointTable& t = d.m_AttachPoints;
    t.m_KindCount = 3;
    // make_unique zeroes both arrays, so each kind starts with a count of 0 and no points. The
    // table is sized here, before the first point is added.
    t.m_pCounts = std::make_unique<uint32_t[]>(3);
    t.m_pPoints = std::make_unique<std::unique_ptr<AttachPoint[]>[]>(3);
    AttachPoint body;
    body.mode = 0;
    body.box.SetMinMaxXYZ(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 2.0f);
    d.AddAttachPoint(0, body);
    AttachPoint door;
    door.mode = 1;
    door.joint = 2;
    door.followRotation = 1;
    // Measured from the door joint, which rests at x = 1: the box spans x from 1 to 1.2 in the
    // model, just outside the block's side.
    door.box.SetMinMaxXYZ(0.0f, 0.2f, -0.5f, 0.5f, 0.0f, 1.5f);
    d.AddAttachPoint(0, door);
    AttachPoint footprint;
    footprint.mode = 0;
    // Half a unit wider than the block on each side.
    footprint.box.SetMinMaxXYZ(-1.5f, 1.5f, -1.5f, 1.5f, 0.0f, 0.1f);
    d.AddAttachPoint(1, footprint);
    d.AddAttachPoint(2, body);
    d.AddAttachPoint(2, door);
    return ModelWriter::BuildDefinition(d);
}

} // namespace modeldemo_internal

std::vector<ModelDemoFile> BuildModelDemo() {
    using namespace modeldemo_internal;
    std::vector<uint8_t> skin;
    // Must run before the list below, because it also fills skin, which the list moves out.
    std::vector<uint8_t> walkerMesh = WalkerMesh(skin);
    // The definitions refer to the other files by these exact names: walker.mdf names walker.jnt,
    // walker.msh, walker.skn and sword.mdf. Renaming an entry means changing the definition that
    // uses it.
    return {
        {"walker.mdf", "definition", WalkerDefinition()},
        {"walker.jnt", "joints", WalkerJoints()},
        {"walker.msh", "mesh", std::move(walkerMesh)},
        {"walker.skn", "skin", std::move(skin)},
        {"sword.mdf", "definition", SwordDefinition()},
        {"sword.msh", "mesh", SwordMesh()},
        {"block.mdf", "definition", BlockDefinition()},
        {"block.jnt", "joints", BlockJoints()},
        {"block.msh", "mesh", BlockMesh(0)},
        {"block_far.msh", "mesh", BlockMesh(1)},
    };
}
