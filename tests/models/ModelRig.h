#pragma once
// A small animated figure for the instance tests, made in code and written by the model
// writer: a three-joint chain (root, arm, hand; the hand carries flag 8) with four clips, the
// hand-made one-triangle mesh and skin, and a definition whose animations are
//   0 walk: loops, one variant, root (0,0,0) to (2,0,0) over 1 s, an event at 0.5 (command 7);
//   1 idle: loops, two weighted variants (weights 1 and 3), drawn again at every wrap; each
//     has an event at 0 (commands 11 and 12);
//   2 attack: plays once, a hold event at 0.5 (command 0 with two argument words);
//   3 pose: two variants of weight 0 and total 0;
//   4 strike: plays once, two variants of equal weight drawn at the end, the first with an
//     event at 0.9 (command 15), the second at 0.1 (command 16).
// Levels of detail 0 and 1 both use the one mesh; a material set names "skin_a" at level 0
// and none at level 1.
#include "ModelBytes.h"
#include "models/JointAnimData.h"
#include "models/ModelDefinition.h"
#include "support/TempDir.h"
#include "formats/ModelWriter.h"

#include <memory>
#include <string>

namespace model_rig {

inline std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline K_String Engine(const std::u16string& path) {
    K_String text;
    text.SetWide(path.c_str());
    return text;
}

inline JointTrack Track(std::vector<float> times, std::vector<K_Vector3> positions,
                        std::vector<K_Quaternion> rotations) {
    JointTrack t;
    t.keyCount = uint32_t(times.size());
    t.hasPositions = positions.empty() ? 0 : 1;
    t.hasRotations = rotations.empty() ? 0 : 1;
    t.times = std::move(times);
    t.positions = std::move(positions);
    t.rotations = std::move(rotations);
    return t;
}

inline std::vector<uint8_t> FigureJoints() {
    JointAnimData d;
    const char* names[3] = {"root", "arm", "hand"};
    d.m_Joints.Allocate(3);
    for (int j = 0; j < 3; ++j) {
        d.m_Joints[uint32_t(j)].name.SetNarrow(names[j]);
        d.m_Joints[uint32_t(j)].parent = j - 1;
        d.m_Joints[uint32_t(j)].flags = j == 2 ? 8 : 0;
        d.m_DefaultPositions.push_back(K_Vector3(j == 0 ? 0.0f : 1.0f, 0.0f, 0.0f));
        d.m_RestPositions.push_back(K_Vector3());
        d.m_RestRotations.push_back(K_Quaternion());
    }
    const float durations[4] = {1.0f, 2.0f, 1.0f, 1.0f};
    const char* clips[4] = {"walk", "idle_a", "idle_b", "attack"};
    d.m_Clips.Allocate(4);
    for (uint32_t c = 0; c < 4; ++c) {
        JointClip& clip = d.m_Clips[c];
        clip.name.SetNarrow(clips[c]);
        clip.duration = durations[c];
        clip.tracks.Allocate(3);
        if (c == 0)
            clip.tracks[0] = Track({0.0f, 0.5f, 1.0f},
                                   {K_Vector3(), K_Vector3(1, 0, 0), K_Vector3(2, 0, 0)}, {});
        const float turn = c == 3 ? 1.5707964f : 0.5f;
        clip.tracks[1] = Track({0.0f, 1.0f}, {},
                               {K_Quaternion(), K_Quaternion(0.0f, 0.0f, 1.0f, turn)});
    }
    return ModelWriter::BuildJointAnim(d);
}

inline void AddEvent(ModelDefinition& d, uint32_t slot, float time, uint32_t hold,
                     std::vector<uint32_t> words) {
    AnimEvent& e = d.m_Events[slot];
    e.version = 101;
    e.time = time;
    e.hold = hold;
    e.offset = uint32_t(d.m_EventData.size());
    e.length = uint32_t(words.size() * 4);
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) d.m_EventData.push_back(uint8_t(w >> (8 * i)));
}

inline void Variant(ModelAnimVariant& v, int clip, uint32_t weight, std::vector<uint32_t> events) {
    v.version = 100;
    v.jointClip = clip;
    v.weight = weight;
    v.events = std::move(events);
}

// The definition; jointName is the skeleton's file as the cache is to open it; childName, when
// not empty, adds a child model on the hand shown by every variant.
inline std::unique_ptr<ModelDefinition> FigureDefinition(const K_String& jointName,
                                                         const K_String& childName = K_String()) {
    auto d = std::make_unique<ModelDefinition>();
    d->m_Version = 302;
    d->m_Name.SetNarrow("figure");
    d->m_AnimGroupId = 4;
    d->m_JointAnimNames.Allocate(1);
    d->m_JointAnimNames[0] = jointName;
    d->m_MeshSkinNames.Allocate(1);
    d->m_MeshSkinNames[0].mesh.SetNarrow("fig.msh");
    d->m_MeshSkinNames[0].skin.SetNarrow("fig.skn");
    d->m_LodMeshIndices = {0, 0};
    d->m_Events.Allocate(7);
    AddEvent(*d, 0, 0.5f, 0, {7});
    AddEvent(*d, 1, 0.0f, 0, {11});
    AddEvent(*d, 2, 0.0f, 0, {12});
    AddEvent(*d, 3, 0.5f, 1, {0, 5, 6});
    AddEvent(*d, 4, 0.25f, 0, {13});
    AddEvent(*d, 5, 0.9f, 0, {15});
    AddEvent(*d, 6, 0.1f, 0, {16});
    d->m_Animations.Allocate(5);
    ModelAnimation& walk = d->m_Animations[0];
    walk.flags = 1;
    walk.variants.Allocate(1);
    Variant(walk.variants[0], 0, 1, {0, 4});
    walk.totalWeight = 1;
    ModelAnimation& idle = d->m_Animations[1];
    idle.flags = 3;
    idle.variants.Allocate(2);
    Variant(idle.variants[0], 1, 1, {1});
    Variant(idle.variants[1], 2, 3, {2});
    idle.totalWeight = 4;
    ModelAnimation& attack = d->m_Animations[2];
    attack.flags = 0;
    attack.variants.Allocate(1);
    Variant(attack.variants[0], 3, 1, {3});
    attack.totalWeight = 1;
    ModelAnimation& pose = d->m_Animations[3];
    pose.flags = 3;
    pose.variants.Allocate(2);
    Variant(pose.variants[0], 1, 0, {});
    Variant(pose.variants[1], 2, 0, {});
    pose.totalWeight = 0;
    ModelAnimation& strike = d->m_Animations[4];
    strike.flags = 2;
    strike.variants.Allocate(2);
    Variant(strike.variants[0], 3, 1, {5});
    Variant(strike.variants[1], 0, 1, {6});
    strike.totalWeight = 2;
    d->m_MaterialSets.Allocate(1);
    d->m_MaterialSets[0].lodNames = {0, -1};
    d->m_MaterialSets[0].names.Allocate(1);
    d->m_MaterialSets[0].names[0].SetNarrow("skin_a.tga");
    if (!childName.IsEmpty()) {
        d->m_Children.Allocate(1);
        ChildModelAttachment& c = d->m_Children[0];
        c.version = 103;
        c.name = childName;
        c.parentMode = 1;
        c.parentJoint = 2;
        c.childMode = 0;
        c.startAnimation = 0;
        c.lodMask.Resize(2);
        c.lodMask.Set(0);
        c.lodMask.Set(1);
        for (uint32_t a = 0; a < 5; ++a)
            for (uint32_t v = 0; v < d->m_Animations[a].variants.Count(); ++v) {
                d->m_Animations[a].variants[v].childSet.Resize(1);
                d->m_Animations[a].variants[v].childSet.Set(0);
            }
    }
    d->m_AttachPoints.m_Valid = 1;
    return d;
}

// The files in a folder: fig.jnt, fig.msh, fig.skn, figure.mdf (with the child blade.mdf when
// asked) and blade.mdf (the figure without children, under another name). Definitions and
// skeletons are named by full path, meshes and skins relative to the folder (the model
// directory).
struct FigureFiles {
    testing_support::TempDir dir;
    K_String folder;

    explicit FigureFiles(bool withChild = false) {
        folder = Engine(dir.Engine());
        dir.WriteFile("fig.jnt", AsText(FigureJoints()));
        dir.WriteFile("fig.msh", AsText(model_test::HandMesh()));
        dir.WriteFile("fig.skn", AsText(model_test::HandSkin()));
        const K_String joints = Engine(dir.Engine("fig.jnt"));
        dir.WriteFile("figure.mdf",
                      AsText(ModelWriter::BuildDefinition(
                          *FigureDefinition(joints, withChild ? Path("blade.mdf") : K_String()))));
        dir.WriteFile("blade.mdf", AsText(ModelWriter::BuildDefinition(*FigureDefinition(joints))));
    }
    K_String Path(const char* name) const { return Engine(dir.Engine(name)); }
};

} // namespace model_rig
