// The readers of the model system's four files against bytes laid out by hand, their refusals
// (each naming its check), every prefix of a good file, and the writer: a file that loads,
// written again, gives the same bytes.
#include "ModelBytes.h"
#include "formats/ModelWriter.h"
#include "k_standard/K_Refusal.h"
#include "models/JointAnimData.h"
#include "models/MeshData.h"
#include "models/ModelDefinition.h"
#include "models/SkinData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace model_files_test {

using namespace model_test;

// Lays model bytes on disk through FileOfBytes, has a model reader load them, checks what the
// object then holds, and hands it to ModelWriter to compare the bytes written with those laid.
// ReadDefinition and ReadResource carry the data from byte vector to object and pass on the
// reader's own result, 1 for a load and 0 for a refusal. Refusal tests break a field of a good
// file and look for a fragment of the text in the shared last-refusal string, which has to be
// cleared before the read to prove anything. Several tests load into the same object again, so a
// read must also replace or drop what was there.
std::string Narrow(const K_String& text) {
    const char* narrow = text.GetNarrow();
    return narrow ? narrow : "";
}

// ModelDefinition needs its own helper because its Read takes a second argument: with keep at 0
// the name index is passed over instead of stored.
int ReadDefinition(const std::vector<uint8_t>& bytes, ModelDefinition& d, int keep = 1) {
    FileOfBytes scratch(bytes);
    K_File file;
    // -1 keeps a scratch file that did not open apart from a refusal, so a test that expects 0
    // cannot pass without the reader having run.
    if (!scratch.Open(file)) return -1;
    return d.Read(file, keep);
}

// Serves the mesh, joint and skin readers, whose Read takes the file alone. scratch is declared
// before file, so it is destroyed after it and outlasts the reading.
template <typename T> int ReadResource(const std::vector<uint8_t>& bytes, T& resource) {
    FileOfBytes scratch(bytes);
    K_File file;
    if (!scratch.Open(file)) return -1;
    return resource.Read(file);
}

TEST(ModelDefinitionFile, ReadsHandLaidVersion301AndWritesTheSameBytes) {
    const std::vector<uint8_t> bytes = HandDefinition();
    auto d = std::make_unique<ModelDefinition>();
    // ASSERT rather than EXPECT: the lines below dereference what the read filled, which a refused
    // file would leave empty.
    ASSERT_EQ(1, ReadDefinition(bytes, *d));
    EXPECT_EQ(301, d->m_Version);
    EXPECT_EQ(7, d->m_AnimGroupId);
    EXPECT_EQ("walker", Narrow(d->m_Text));
    ASSERT_TRUE(d->m_pNameIndex);
    EXPECT_EQ(1u, d->m_pNameIndex->GetCount());
    EXPECT_EQ("walker.jnt", Narrow(*d->GetJointAnimName()));
    EXPECT_EQ("walker.skn", Narrow(d->GetMeshSkinNames(0)->skin)); // narrow form read
    ASSERT_EQ(1, d->GetAnimationCount());
    EXPECT_EQ(1u, d->GetAnimation(0)->flags);
    const ModelAnimVariant* v = d->GetVariant(0, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(0, v->jointClip);
    EXPECT_EQ(3u, v->weight); // stored before the lists, kept after them
    EXPECT_EQ(std::vector<uint32_t>({0}), v->events);
    EXPECT_TRUE(v->childSet.Test(0));
    EXPECT_EQ(0u, v->effectSet.GetBitCount()); // absent: empty
    // Set D is laid as 40 bits in the words 0x80000001 and 0x1. Bits 0 and 31 come from the first
    // word and bit 32 is the lowest of the second, so this pins the step from word to word.
    EXPECT_TRUE(v->setD.Test(31) && v->setD.Test(32) && v->setD.Test(0));
    // Version 301: a non-zero effect count stands for no records.
    EXPECT_EQ(0, d->GetEffectCount());
    // The raw count 2 stays in m_Counts although no record exists, and the byte comparison at the
    // end needs the writer to put that 2 back.
    EXPECT_EQ(2u, d->m_Counts[ModelDefinition::kEffects]);
    const ChildModelAttachment* c = d->GetChild(0);
    ASSERT_TRUE(c);
    EXPECT_EQ("sword.mdf", Narrow(c->name));
    EXPECT_EQ(4, c->parentJoint);
    EXPECT_EQ(std::vector<int32_t>({-3, 4}), c->list);
    EXPECT_TRUE(c->lodMask.Test(1));
    // Kinds (2, 0, 1): two points of kind 0, none of kind 1, one of kind 2.
    EXPECT_EQ(2u, d->m_AttachPoints.GetCount(0));
    EXPECT_EQ(0u, d->m_AttachPoints.GetCount(1));
    ASSERT_EQ(1u, d->m_AttachPoints.GetCount(2));
    // The points are stored in one run and split by the per-kind counts: points 0 and 1 go to kind
    // 0, none to kind 1, so point 2 is the first of kind 2.
    const AttachPoint* p = d->GetAttachPoint(2, 0);
    EXPECT_EQ(1, p->mode);
    EXPECT_EQ(1u, p->followRotation);
    // Point 2 is laid with ten floats of (20 + i) * 0.5. The first is 10.0 and the last 14.5, so
    // these two checks pin both ends of the box.
    EXPECT_EQ(10.0f, p->box.m_HalfExtents.x);
    EXPECT_EQ(14.5f, p->box.m_Rotation.z);
    EXPECT_EQ(0, d->GetLodMeshIndex(0));
    // This -1 is the value stored for level 1, not an answer for a level out of range, though a
    // caller sees the same number for both.
    EXPECT_EQ(-1, d->GetLodMeshIndex(1));
    const AnimEvent* e = d->GetEvent(0);
    ASSERT_TRUE(e);
    EXPECT_EQ(1u, e->hold); // version 100 takes 1
    EXPECT_EQ(0.5f, e->time);
    // The data bytes count up from 0xA0 and the event starts at offset 2, hence 0xA2. Its 6 bytes
    // end exactly at the block's 8.
    EXPECT_EQ(0xA2, d->GetEventCommand(*e)[0]);
    EXPECT_EQ(0.25f, d->GetMarker(0)->value);
    EXPECT_EQ("skin_b", Narrow(d->m_MaterialSets[0].names[1]));

    // The narrow skin name comes back in the wide form; the rest is the same bytes.
    DefinitionFaults wide;
    wide.narrowSkinName = false;
    EXPECT_EQ(HandDefinition(wide), ModelWriter::BuildDefinition(*d));
}

TEST(ModelDefinitionFile, Version300HasTwelveCountsAndNoGroupMasks) {
    DefinitionFaults f;
    f.version = 300;
    // A child record below version 101 has neither group mask nor list in the file, so the reader
    // must go straight on to the attach points after the LOD mask.
    f.childVersion = 100;
    auto d = std::make_unique<ModelDefinition>();
    ASSERT_EQ(1, ReadDefinition(HandDefinition(f), *d));
    EXPECT_EQ(0u, d->GetChild(0)->groupMask.GetBitCount());
    EXPECT_FALSE(d->GetChild(0)->groupMask.GetWords());
    // The thirteenth count is 4 in a version 301 file. Version 300 does not store it, and it has
    // to read as 0 rather than take the next four bytes.
    EXPECT_EQ(0u, d->m_Counts[ModelDefinition::kChildGroups]);
    f.narrowSkinName = false;
    EXPECT_EQ(HandDefinition(f), ModelWriter::BuildDefinition(*d));
}

TEST(ModelDefinitionFile, SkipsTheNameIndexUnlessAsked) {
    auto d = std::make_unique<ModelDefinition>();
    ASSERT_EQ(1, ReadDefinition(HandDefinition(), *d, 0));
    EXPECT_FALSE(d->m_pNameIndex);
    EXPECT_TRUE(d->m_NameIndexValues.empty());
    // Skipping still has to move past the index: a 14-byte block, then its value count and the
    // value 77. The animation count follows directly, so a right count shows that reading resumed
    // at the right byte.
    EXPECT_EQ(1, d->GetAnimationCount());
}

// One way to spoil a good definition: fault changes the field and check is a fragment of the
// refusal text it must lead to.
struct RefusalCase {
    const char* name;
    std::function<void(DefinitionFaults&)> fault;
    const char* check;
};

TEST(ModelDefinitionFile, RefusesWhatItCannotTrust) {
    // The numbers sit at or past a limit. Offset 3 plus length 6 ends at 9 of 8 bytes; 0xFFFFFFFE
    // plus 6 wraps to 4 in 32 bits and would look as if it fitted; 0x40000000 kinds of 4 bytes
    // wrap to 0. The huge counts are written without records behind them, so they must be held
    // against the file's size.
    const RefusalCase cases[] = {
        {"version", [](DefinitionFaults& f) { f.version = 303; }, "version is not 300 to 302"},
        {"child version", [](DefinitionFaults& f) { f.childVersion = 104; }, "child version"},
        {"event version", [](DefinitionFaults& f) { f.eventVersion = 102; }, "event version"},
        {"events without data", [](DefinitionFaults& f) { f.eventDataBytes = 0; },
         "events without event data"},
        {"command under 4 bytes", [](DefinitionFaults& f) { f.eventLength = 3; },
         "shorter than its id"},
        {"command past the block", [](DefinitionFaults& f) { f.eventOffset = 3; },
         "outside the event data"},
        {"offset wraps", [](DefinitionFaults& f) { f.eventOffset = 0xFFFFFFFE; },
         "outside the event data"},
        {"variant event", [](DefinitionFaults& f) { f.variantEvent = 1; }, "missing event"},
        {"animation count", [](DefinitionFaults& f) { f.animationCount = 0x10000000; },
         "animations pass the end"},
        {"kind count", [](DefinitionFaults& f) { f.kindCount = 0x40000000; },
         "attach-point kinds pass the end"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        DefinitionFaults f;
        c.fault(f);
        auto d = std::make_unique<ModelDefinition>();
        // Without this, a read that failed without a text of its own could match the text of the
        // case before.
        K_ClearLastRefusal();
        EXPECT_EQ(0, ReadDefinition(HandDefinition(f), *d));
        EXPECT_NE(std::string::npos, K_GetLastRefusal().find(c.check)) << K_GetLastRefusal();
        EXPECT_NE(std::string::npos, K_GetLastRefusal().find("(offset ")) << K_GetLastRefusal();
        // The object is new for each case, so a count other than 0 could only be something the
        // refused read left behind.
        EXPECT_EQ(0, d->GetAnimationCount());
        EXPECT_EQ(0, d->GetChildCount());
    }
}

// Every prefix of a good file is refused, and the object is left empty.
TEST(ModelFiles, EveryShortenedFileIsRefused) {
    // The same four objects take every cut, so each refused read must leave its object fit for the
    // next one.
    auto d = std::make_unique<ModelDefinition>();
    auto m = std::make_unique<MeshData>();
    auto j = std::make_unique<JointAnimData>();
    auto s = std::make_unique<SkinData>();
    const std::vector<uint8_t> files[4] = {HandDefinition(), HandMesh(), HandJoints(), HandSkin()};
    for (int kind = 0; kind < 4; ++kind) {
        const std::vector<uint8_t>& whole = files[kind];
        // Starts with the empty file and stops one byte short of the whole, the one length that
        // must load.
        for (size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(std::to_string(kind) + " cut at " + std::to_string(n));
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
            const int read = kind == 0   ? ReadDefinition(cut, *d)
                             : kind == 1 ? ReadResource(cut, *m)
                             : kind == 2 ? ReadResource(cut, *j)
                                         : ReadResource(cut, *s);
            ASSERT_EQ(0, read);
        }
    }
    // The last cut of each file lacks a single byte, so these zeros show that a read failing at
    // the very end still gives up all it had filled.
    EXPECT_EQ(0, d->GetAnimationCount());
    EXPECT_EQ(0u, m->GetVertexCount());
    EXPECT_EQ(0, j->GetJointCount());
    EXPECT_EQ(0u, s->GetVertexCount());
}

TEST(MeshFile, ReadsHandLaidMeshAndWritesTheSameBytes) {
    const std::vector<uint8_t> bytes = HandMesh();
    auto m = std::make_unique<MeshData>();
    ASSERT_EQ(1, ReadResource(bytes, *m));
    EXPECT_EQ(3u, m->GetVertexCount());
    EXPECT_EQ(1u, m->GetTriangleCount());
    EXPECT_EQ(K_Vector3(1, 2, 3).y, m->m_Positions[1].y);
    EXPECT_EQ(0x80402010u, m->m_Colors[0].packed);
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 1}), m->m_PosIndex);
    // The file stores how many vertices share each position, here 1 and 2, while the object keeps
    // where each entry's vertices start: 0, then 0 + 1 = 1. The writer has to turn the starts back
    // into counts for the bytes to agree.
    EXPECT_EQ(std::vector<uint32_t>({0, 1}), m->m_Sharing[kMeshPositions].starts);
    ASSERT_EQ(1, m->GetAnimationCount());
    const MeshVertexAnimation* a = m->GetAnimation(0);
    EXPECT_EQ(2u, a->frameCount);
    ASSERT_EQ(4u, a->positions.size()); // two frames of two positions
    // Frames lie one after another, so index 3 is frame 1, position 1. It is laid as (1, 1, 9), x
    // being the frame number.
    EXPECT_EQ(1.0f, a->positions[3].x);
    EXPECT_FALSE(m->IsStatic());
    EXPECT_EQ(bytes, ModelWriter::BuildMesh(*m));

    MeshFaults single;
    single.frameCount = 1;
    // Reads into the object that still holds the two-frame mesh, so the 2 positions checked below
    // also show that the earlier 4 were replaced.
    ASSERT_EQ(1, ReadResource(HandMesh(single), *m));
    EXPECT_TRUE(m->IsStatic());
    EXPECT_EQ(2u, m->GetAnimation(0)->positions.size()); // frame 0 only
}

TEST(MeshFile, RefusesIndicesOutsideTheirArrays) {
    struct Case {
        const char* name;
        MeshFaults f;
        const char* check;
    };
    // Each case takes the first value outside its range: vertex 3 of three, position 2 of two, and
    // 3 animated positions over two stored. For the sharing sum, counts 1 and 1 make 2 where there
    // are three vertices.
    Case cases[5];
    cases[0] = {"triangle", {}, "triangle vertex"};
    cases[0].f.triangleIndex = 3;
    cases[1] = {"position index", {}, "attribute index"};
    cases[1].f.posIndex = 2;
    cases[2] = {"sharing sum", {}, "sharing counts"};
    cases[2].f.shareCount = 1;
    cases[3] = {"animated count", {}, "animated count above"};
    cases[3].f.animatedPositions = 3;
    cases[4] = {"no frames", {}, "frame count is 0"};
    cases[4].f.frameCount = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = std::make_unique<MeshData>();
        K_ClearLastRefusal();
        EXPECT_EQ(0, ReadResource(HandMesh(c.f), *m));
        EXPECT_NE(std::string::npos, K_GetLastRefusal().find(c.check)) << K_GetLastRefusal();
        EXPECT_EQ(0u, m->GetVertexCount());
    }
}

TEST(JointAnimFile, ReadsHandLaidSkeletonWithItsRootMotion) {
    const std::vector<uint8_t> bytes = HandJoints();
    auto j = std::make_unique<JointAnimData>();
    ASSERT_EQ(1, ReadResource(bytes, *j));
    EXPECT_EQ(3, j->GetJointCount());
    EXPECT_EQ(1, j->GetParent(2));
    EXPECT_EQ(-1, j->GetParent(0));
    // There is no joint 7. The answer is the same -1 the root gives, so -1 alone does not tell a
    // root from a bad index.
    EXPECT_EQ(-1, j->GetParent(7));
    EXPECT_EQ(8u, j->GetFlags(2));
    K_String hand;
    // The file holds "hand", so finding it by "HAND" shows that the search ignores case.
    hand.SetNarrow("HAND");
    EXPECT_EQ(2, j->FindJoint(hand));
    const JointClip* clip = j->GetClip(0);
    ASSERT_TRUE(clip);
    EXPECT_EQ(1.5f, clip->duration);
    EXPECT_EQ(1, clip->rootTranslation);
    // The root's keys lie at x = 0 and x = 2, and the displacement is last key minus first.
    EXPECT_EQ(2.0f, clip->rootDisplacement.x);
    EXPECT_EQ(0, clip->rootRotation);
    // The translation sits in one of these two cells, by row or by column, and the other is 0. The
    // sum reads it under either layout, and the inverse must give the opposite sign.
    EXPECT_EQ(2.0f, clip->rootMotion.m[3][0] + clip->rootMotion.m[0][3]);
    EXPECT_EQ(-2.0f, clip->rootMotionInverse.m[3][0] + clip->rootMotionInverse.m[0][3]);
    EXPECT_EQ(0u, clip->tracks[1].keyCount);
    EXPECT_EQ(bytes, ModelWriter::BuildJointAnim(*j));

    // A root that ends where it starts has no displacement.
    JointFaults still;
    still.rootKeys = 1;
    ASSERT_EQ(1, ReadResource(HandJoints(still), *j));
    EXPECT_EQ(0, j->GetClip(0)->rootTranslation);
    EXPECT_EQ(0.0f, j->GetClip(0)->rootDisplacement.x);
}

TEST(JointAnimFile, RefusesSkeletonsEvaluationCannotWalk) {
    struct Case {
        const char* name;
        JointFaults f;
        const char* check;
    };
    // Joint 2 may name only joint 0, joint 1 or -1 as its parent. The value 2 is the joint itself
    // and -2 is no second way to say "none". With parents always earlier, one pass in index order
    // finds each parent done before its children.
    Case cases[4];
    cases[0] = {"root index", {}, "root index is not 0"};
    cases[0].f.rootIndex = 1;
    cases[1] = {"no joints", {}, "no joints"};
    cases[1].f.jointCount = 0;
    cases[2] = {"later parent", {}, "parent is not -1 or an earlier joint"};
    cases[2].f.lastParent = 2;
    cases[3] = {"negative parent", {}, "parent is not -1 or an earlier joint"};
    cases[3].f.lastParent = -2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto j = std::make_unique<JointAnimData>();
        K_ClearLastRefusal();
        EXPECT_EQ(0, ReadResource(HandJoints(c.f), *j));
        EXPECT_NE(std::string::npos, K_GetLastRefusal().find(c.check)) << K_GetLastRefusal();
    }
}

TEST(SkinFile, ReadsHandLaidSkinAndRefusesInfluencesOutOfRange) {
    const std::vector<uint8_t> bytes = HandSkin();
    auto s = std::make_unique<SkinData>();
    ASSERT_EQ(1, ReadResource(bytes, *s));
    // With count 0 this vertex owns no influence. Influence 0 therefore belongs to neither vertex,
    // yet it is kept, since the bytes written back must include it.
    EXPECT_EQ(0u, s->m_Vertices[0].count);
    EXPECT_EQ(2u, s->m_Vertices[1].count);
    EXPECT_EQ(0.75f, s->m_Influences[2].weight);
    EXPECT_EQ(6.0f, s->m_JointOffsets[1].z);
    EXPECT_EQ(2u, s->GetJointsUsed());
    EXPECT_EQ(bytes, ModelWriter::BuildSkin(*s));

    SkinFaults past;
    past.secondFirst = 2; // influences 2 and 3 of 3
    K_ClearLastRefusal();
    EXPECT_EQ(0, ReadResource(HandSkin(past), *s));
    EXPECT_NE(std::string::npos, K_GetLastRefusal().find("outside the influence array"));
    SkinFaults joint;
    joint.influenceJoint = 2; // only two offsets
    EXPECT_EQ(0, ReadResource(HandSkin(joint), *s));
    EXPECT_NE(std::string::npos, K_GetLastRefusal().find("has no offset"));
    // The object held a good skin from the first read, so this shows that a refused read also
    // clears what an earlier one loaded.
    EXPECT_EQ(0u, s->GetVertexCount());
}

// Every file and record version, made in code, written, read and written again.
TEST(ModelDefinitionFile, EveryVersionRoundTrips) {
    for (uint32_t version = 300; version <= 302; ++version) {
        for (uint32_t childVersion = 100; childVersion <= 103; ++childVersion) {
            SCOPED_TRACE(std::to_string(version) + "/" + std::to_string(childVersion));
            auto d = std::make_unique<ModelDefinition>();
            d->m_Version = int32_t(version);
            d->m_AnimGroupId = 3;
            d->m_Counts[ModelDefinition::kReserved6] = 5;
            d->m_Children.Allocate(1);
            d->m_Children[0].version = childVersion;
            // These fields are set for every child version, although the list is stored from 101,
            // ownTime from 102 and randomSource from 103. An older record drops them in the first
            // write, and the checks below expect them back as empty or 0.
            d->m_Children[0].ownTime = 1;
            d->m_Children[0].randomSource = 2;
            d->m_Children[0].list = {1, 2};
            d->m_Children[0].lodMask.Resize(3);
            d->m_Children[0].lodMask.Set(2);
            d->m_Effects.Allocate(version == 302 ? 1 : 0);
            if (version == 302) d->m_Effects[0].name.SetNarrow("spark.psd");
            d->m_AttachPoints.m_Valid = 1;
            d->m_Events.Allocate(2);
            d->m_Events[0].version = 100;
            d->m_Events[0].length = 4;
            d->m_Events[1].version = 101;
            // hold is 0 here because version 100, which does not store it, reads as 1. Only a 0
            // that comes back proves that version 101 stored the field.
            d->m_Events[1].hold = 0;
            d->m_Events[1].length = 4;
            d->m_Events[1].offset = 4;
            // Two commands of 4 bytes, the least an event may have. The second starts at 4 and
            // ends at 8, exactly the end of the block.
            d->m_EventData = {1, 0, 0, 0, 2, 0, 0, 0};
            const std::vector<uint8_t> bytes = ModelWriter::BuildDefinition(*d);
            auto back = std::make_unique<ModelDefinition>();
            ASSERT_EQ(1, ReadDefinition(bytes, *back));
            EXPECT_EQ(bytes, ModelWriter::BuildDefinition(*back));
            EXPECT_EQ(version == 302 ? 1 : 0, back->GetEffectCount());
            EXPECT_EQ(childVersion >= 101 ? 2u : 0u, back->GetChild(0)->list.size());
            EXPECT_EQ(childVersion >= 102 ? 1u : 0u, back->GetChild(0)->ownTime);
            EXPECT_EQ(childVersion >= 103 ? 2 : 0, back->GetChild(0)->randomSource);
            EXPECT_EQ(1u, back->GetEvent(0)->hold);
            EXPECT_EQ(0u, back->GetEvent(1)->hold);
            EXPECT_EQ(5u, back->m_Counts[ModelDefinition::kReserved6]);
        }
    }
}

TEST(ModelDefinition, AccessorsReadOutOfRangeAsNone) {
    auto d = std::make_unique<ModelDefinition>();
    ASSERT_EQ(1, ReadDefinition(HandDefinition(), *d));
    EXPECT_FALSE(d->GetVariant(0, 1));
    EXPECT_FALSE(d->GetVariant(-1, 0));
    EXPECT_FALSE(d->GetVariant(1, 0));
    EXPECT_EQ(0, d->GetVariantCount(-1));
    EXPECT_FALSE(d->GetChild(1));
    EXPECT_FALSE(d->GetChild(-1));
    EffectAttachment effect;
    // The file's effect count is 2, but version 301 has no records for it, so index 0 is already
    // out of range.
    EXPECT_EQ(0, d->GetEffect(0, effect));
    EXPECT_FALSE(d->GetAttachPoint(3, 0));
    // Kind 1 is in the table but has no points, unlike kind 3 above, which is past the table. Both
    // read as none.
    EXPECT_FALSE(d->GetAttachPoint(1, 0));
    EXPECT_EQ(-1, d->GetLodMeshIndex(2));
    EXPECT_EQ(-1, d->GetLodMeshIndex(-1));
    EXPECT_FALSE(d->GetEvent(1));
    EXPECT_FALSE(d->GetMarker(-1));

    // A kind without points grows to one; a kind past the table is refused.
    AttachPoint point;
    point.joint = 5;
    EXPECT_EQ(1, d->AddAttachPoint(1, point));
    ASSERT_EQ(1u, d->m_AttachPoints.GetCount(1));
    EXPECT_EQ(5, d->GetAttachPoint(1, 0)->joint);
    EXPECT_EQ(1, d->AddAttachPoint(0, point));
    EXPECT_EQ(3u, d->m_AttachPoints.GetCount(0));
    EXPECT_EQ(0, d->AddAttachPoint(3, point));

    // A second load frees everything from the first.
    ASSERT_EQ(1, ReadDefinition(HandDefinition(), *d));
    // Back to 2 and 0 from the 3 and 1 that the added points had made, so none of them outlived
    // the second load.
    EXPECT_EQ(2u, d->m_AttachPoints.GetCount(0));
    EXPECT_EQ(0u, d->m_AttachPoints.GetCount(1));
}

} // namespace model_files_test
