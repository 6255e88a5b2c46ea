// Child visibility by group, attach points placed on their joints, and the bone
// queries' neutral answers, on the small figure of ModelRig.h.
#include "ModelRig.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"

#include <gtest/gtest.h>

namespace model_attachments_test {

using namespace model_rig;

// Materials load through the rasterizer: the null back end.
struct NullRasterizer {
    NullRasterizer() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        EXPECT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }
    ~NullRasterizer() { Rasterizer::Shutdown(); }
};

struct Chain {
    NullRasterizer rasterizer;
    testing_support::TempDir dir;
    K_String folder;
    K_Random first, second;
    ModelSystem system;
    // top.mdf carries mid.mdf on its hand (groups `topGroups`), mid.mdf carries blade.mdf
    // (groups `midGroups`); blade.mdf has no children. top.mdf has two hit boxes (kind 4): one
    // on the hand joint, one fixed.
    Chain(std::vector<uint32_t> topGroups, std::vector<uint32_t> midGroups) {
        folder = Engine(dir.Engine());
        dir.WriteFile("fig.jnt", AsText(FigureJoints()));
        dir.WriteFile("fig.msh", AsText(model_test::HandMesh()));
        dir.WriteFile("fig.skn", AsText(model_test::HandSkin()));
        const K_String joints = Engine(dir.Engine("fig.jnt"));
        auto write = [&](const char* name, const char* child, const std::vector<uint32_t>& groups,
                         bool points) {
            auto d = FigureDefinition(joints, child ? Engine(dir.Engine(child)) : K_String());
            if (child) {
                ChildModelAttachment& c = d->m_Children[0];
                c.groupMask.Resize(8);
                for (uint32_t g : groups) c.groupMask.Set(g);
            }
            if (points) {
                AttachPointTable& t = d->m_AttachPoints;
                t.Clear();
                t.m_Valid = 1;
                t.m_KindCount = 5;
                t.m_pCounts = std::make_unique<uint32_t[]>(5);
                t.m_pPoints = std::make_unique<std::unique_ptr<AttachPoint[]>[]>(5);
                AttachPoint onHand;
                onHand.mode = 1;
                onHand.joint = 2;
                onHand.box.SetCentreAndSize(K_Vector3(0.5f, 0, 0), K_Vector3(1, 1, 1));
                AttachPoint fixed;
                fixed.mode = 0;
                fixed.joint = 2;
                fixed.box.SetCentreAndSize(K_Vector3(0, 0, 3), K_Vector3(2, 2, 2));
                EXPECT_EQ(1, d->AddAttachPoint(4, onHand));
                EXPECT_EQ(1, d->AddAttachPoint(4, fixed));
            }
            dir.WriteFile(name, AsText(ModelWriter::BuildDefinition(*d)));
        };
        write("blade.mdf", nullptr, {}, false);
        write("mid.mdf", "blade.mdf", midGroups, false);
        write("top.mdf", "mid.mdf", topGroups, true);
        EXPECT_EQ(1, system.Init(&first, &second, folder, 0));
    }
    ModelInitParams Params() {
        ModelInitParams p;
        p.pModelSystem = &system;
        p.name = Engine(dir.Engine("top.mdf"));
        p.level = 0;
        return p;
    }
};

TEST(ModelAttachments, GroupsReachGrandchildrenThroughTheirOwnMasks) {
    struct Case {
        std::vector<uint32_t> top, mid;
        int group;
        int childBit, grandchildBit;
    };
    const Case cases[] = {
        {{2}, {2}, 2, 1, 1},     // both carry the group
        {{2}, {5}, 2, 1, 0},     // the grandchild's mask lacks it
        {{5}, {2}, 2, 0, 1},     // the child lacks it, its own child has it
        {{}, {}, 2, 0, 0},       // no masks
        {{2, 7}, {7}, 7, 1, 1},  // another bit of the mask
        {{2}, {2}, -1, 0, 0},    // no group
        {{2}, {2}, 40, 0, 0},    // past the masks
    };
    for (const Case& c : cases) {
        Chain chain(c.top, c.mid);
        ModelInstance top;
        ASSERT_EQ(1, top.Init(chain.Params()));
        ModelInstance* pMid = top.GetChildInstance(0);
        ASSERT_NE(pMid, nullptr);
        ASSERT_NE(pMid->GetChildInstance(0), nullptr);
        top.SetChildModelsByGroup(1, c.group, 1);
        EXPECT_EQ(top.GetChildModelBit(1, 0), c.childBit) << c.group;
        EXPECT_EQ(pMid->GetChildModelBit(1, 0), c.grandchildBit) << c.group;
        EXPECT_EQ(top.GetChildModelBit(0, 0), 0); // the variant's set is left alone
        top.SetChildModelsByGroup(1, c.group, 0);
        EXPECT_EQ(top.GetChildModelBit(1, 0), 0);
        EXPECT_EQ(pMid->GetChildModelBit(1, 0), 0);
    }
}

TEST(ModelAttachments, AttachPointsFollowTheirJointAndBonesAnswerNeutrally) {
    Chain chain({}, {});
    ModelInstance top;
    ASSERT_EQ(1, top.Init(chain.Params()));
    top.PlayAnimation(3, 0, 0, 0); // the attack turns the arm
    top.UpdateAnimation(500, 0, 0, -1);

    EXPECT_EQ(top.GetAttachPointCount(4), 2);
    EXPECT_EQ(top.GetAttachPointCount(3), 0);
    EXPECT_EQ(top.GetAttachPointCount(-1), 0);
    EXPECT_EQ(top.GetAttachPointCount(1000), 0);
    EXPECT_EQ(top.GetAttachPointRecord(4, 2), nullptr);
    EXPECT_EQ(top.GetAttachPointRecord(-1, 0), nullptr);

    AttachPoint point;
    ASSERT_EQ(1, top.GetAttachPointTransform(4, 0, point));
    const K_Vector3 hand = top.GetBonePosition(2);
    EXPECT_NEAR(point.box.m_Centre.x, hand.x + 0.5f, 1e-5f);
    EXPECT_NEAR(point.box.m_Centre.y, hand.y, 1e-5f);
    EXPECT_NEAR(point.box.m_Centre.z, hand.z, 1e-5f);
    ASSERT_EQ(1, top.GetAttachPointTransform(4, 1, point));
    EXPECT_FLOAT_EQ(point.box.m_Centre.z, 3.0f); // mode 0 stays where the definition has it
    EXPECT_EQ(0, top.GetAttachPointTransform(4, 5, point));

    K_String name;
    top.GetBoneName(3, name);
    EXPECT_TRUE(name.IsEmpty());
    const K_Quaternion rest = top.GetBoneRestRotation(7);
    EXPECT_EQ(rest.w, 1.0f);
    EXPECT_EQ(top.GetBoneRestPosition(-1).x, 0.0f);
    ModelInstance none;
    EXPECT_EQ(none.GetAttachPointCount(4), 0);
    EXPECT_EQ(none.GetBoneRestRotation(0).w, 1.0f);
}

} // namespace model_attachments_test
