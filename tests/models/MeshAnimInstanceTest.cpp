// A mesh instance's vertices: evaluated through the sharing lists, skinned against a per-vertex
// double-precision reference (none, one and several influences), left alone by a skin for
// another mesh, recoloured by overrides, and drawn through the rasterizer table.
#include "ModelBytes.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "models/JointAnimInstance.h"
#include "models/MeshAnimInstance.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>

namespace mesh_instance_test {

using namespace model_test;

std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

K_String Engine(const std::u16string& path) {
    K_String text;
    text.SetWide(path.c_str());
    return text;
}

struct Rig {
    testing_support::TempDir dir;
    MeshDataCache meshes;
    JointAnimCache skeletons;
    SkinDataCache skins;
    MeshAnimInstance mesh;
    JointAnimInstance joints;

    explicit Rig(const std::vector<uint8_t>& skinBytes,
                 const std::vector<uint8_t>& meshBytes = HandMesh()) {
        dir.WriteFile("m.msh", AsText(meshBytes));
        dir.WriteFile("j.jnt", AsText(HandJoints()));
        dir.WriteFile("s.skn", AsText(skinBytes));
        meshes.Init();
        skeletons.Init();
        skins.Init();
        EXPECT_EQ(1, mesh.Bind(Engine(dir.Engine("m.msh")), 0, 1, 1, meshes));
        EXPECT_EQ(1, joints.Bind(Engine(dir.Engine("j.jnt")), skeletons));
        joints.Play(0, 1);
        joints.AdvanceLogic(400, 0); // the root walks: joint matrices are not identities
        joints.AdvanceDisplay(450);
    }
    const SkinData* Skin() { return skins.Get(Engine(dir.Engine("s.skn"))); }
};

// Entry 0 follows joint 2 alone (its weight ignored); entry 1 three joints.
std::vector<uint8_t> ThreeJointSkin() {
    Bytes s;
    s.U32(1).U32(2).U32(4).U32(3);
    s.U32(0).U32(1).U32(1).U32(3);
    s.U32(2).F32(0.3f).U32(0).F32(0.2f).U32(1).F32(0.3f).U32(2).F32(0.5f);
    s.F32(0.5f).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(2);
    return s.b;
}

void Reference(const K_Matrix& m, const K_Vector3& o, const double p[3], double w, double out[3]) {
    const double x = p[0] - o.x, y = p[1] - o.y, z = p[2] - o.z;
    for (int c = 0; c < 3; ++c)
        out[c] += w * (x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c]);
}

TEST(MeshAnimInstance, SkinsEveryPositionAsTheReference) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        Rig rig(variant == 0 ? ThreeJointSkin() : HandSkin());
        const SkinData* skin = rig.Skin();
        ASSERT_TRUE(skin);
        const ModelVertex* v = rig.mesh.GetVertices();
        // Before skinning: frame 0 of the animation's own positions, fanned out.
        const double source[2][3] = {{v[0].x, v[0].y, v[0].z}, {v[1].x, v[1].y, v[1].z}};
        EXPECT_EQ(9.0, source[1][2]);
        EXPECT_EQ(v[1].y, v[2].y);
        ASSERT_EQ(1, rig.mesh.Skin(rig.joints, *skin));
        for (uint32_t e = 0; e < 2; ++e) {
            double expected[3] = {0, 0, 0};
            const SkinVertex& record = skin->m_Vertices[e];
            for (uint32_t k = 0; k < record.count; ++k) {
                const SkinInfluence& in = skin->m_Influences[record.first + k];
                Reference(*rig.joints.GetJointMatrix(int(in.joint)), skin->m_JointOffsets[in.joint],
                          source[e], record.count == 1 ? 1.0 : in.weight, expected);
            }
            // Vertex 0 uses entry 0; vertices 1 and 2 share entry 1.
            for (uint32_t vertex : e == 0 ? std::vector<uint32_t>{0} : std::vector<uint32_t>{1, 2}) {
                EXPECT_NEAR(expected[0], v[vertex].x, 1e-5);
                EXPECT_NEAR(expected[1], v[vertex].y, 1e-5);
                EXPECT_NEAR(expected[2], v[vertex].z, 1e-5);
            }
        }
        if (variant == 1) { // no influences: the origin
            EXPECT_EQ(0.0f, v[0].x + v[0].y + v[0].z);
        }
    }
}

TEST(MeshAnimInstance, LeavesPositionsUnskinnedForAForeignSkin) {
    Bytes three; // three positions, the mesh has two
    three.U32(1).U32(3).U32(1).U32(1).U32(0).U32(1).U32(0).U32(1).U32(0).U32(1);
    three.U32(0).F32(1).F32(0).F32(0).F32(0);
    Bytes far; // joint 5 of a three-joint skeleton
    far.U32(1).U32(2).U32(1).U32(6).U32(0).U32(1).U32(0).U32(1).U32(5).F32(1);
    for (int i = 0; i < 18; ++i) far.F32(0);
    for (const Bytes* bytes : {&three, &far}) {
        Rig rig(bytes->b);
        const SkinData* skin = rig.Skin();
        ASSERT_TRUE(skin);
        const ModelVertex before = rig.mesh.GetVertices()[1];
        EXPECT_EQ(0, rig.mesh.Skin(rig.joints, *skin));
        EXPECT_EQ(before.x, rig.mesh.GetVertices()[1].x);
        EXPECT_EQ(before.z, rig.mesh.GetVertices()[1].z);
    }
}

TEST(MeshAnimInstance, EvaluatesFramesAndAppliesOverrides) {
    Rig rig(HandSkin());
    MeshAnimInstance& mesh = rig.mesh;
    mesh.GetDisplay().Play(0, 1);
    mesh.AdvanceDisplayAndEvaluate(500); // 0.25 of 2 s: a quarter of the way to frame 1
    EXPECT_NEAR(0.25f, mesh.GetVertices()[2].x, 1e-6);
    EXPECT_EQ(0xFF000000u, mesh.GetVertices()[0].specular);

    // The diffuse override starts from the current colours; filled, it recolours the mesh.
    ASSERT_EQ(1, mesh.SetOverride(kOverrideDiffuse, 1));
    uint32_t* diffuse = mesh.GetColorOverride(kOverrideDiffuse);
    ASSERT_TRUE(diffuse);
    EXPECT_EQ(0x80402010u, diffuse[1]);
    diffuse[1] = 0xFF00FF00;
    ASSERT_EQ(1, mesh.SetOverride(kOverrideSpecularAlpha, 1));
    mesh.GetAlphaOverride(kOverrideSpecularAlpha)[2] = 0x11;
    mesh.Evaluate();
    EXPECT_EQ(0x80402010u, mesh.GetVertices()[0].diffuse);
    EXPECT_EQ(0xFF00FF00u, mesh.GetVertices()[1].diffuse);
    EXPECT_EQ(0x11000000u, mesh.GetVertices()[2].specular);
    mesh.SetOverride(kOverrideDiffuse, 0);
    mesh.Evaluate();
    EXPECT_EQ(0x80402010u, mesh.GetVertices()[1].diffuse);
    EXPECT_FALSE(mesh.GetColorOverride(kOverrideDiffuse));
    EXPECT_EQ(0, mesh.SetOverride(4, 1));
}

// A frame's pose keeps what has not changed from the frame before; at every step it must be
// byte for byte what a new instance builds (and skins) at the same display position, animation
// and overrides.
TEST(MeshAnimInstance, AKeptPoseMatchesAFreshBuildAtEveryStep) {
    for (int doubly = 0; doubly < 2; ++doubly) {
        SCOPED_TRACE(doubly);
        // Doubly: vertex 1 listed twice among the position entries, vertex 2 by none.
        MeshFaults faults;
        faults.thirdShared = doubly ? 1 : 2;
        Rig rig(ThreeJointSkin(), HandMesh(faults));
        const SkinData* skin = rig.Skin();
        ASSERT_TRUE(skin);
        MeshAnimInstance& kept = rig.mesh;
        const K_String name = Engine(rig.dir.Engine("m.msh"));
        const auto matches = [&](int skinned, const char* step) {
            SCOPED_TRACE(step);
            MeshAnimInstance fresh;
            ASSERT_EQ(1, fresh.Bind(name, 0, 1, 1, rig.meshes));
            fresh.SelectAnimation(kept.GetAnimation());
            fresh.GetDisplay() = kept.GetDisplay();
            const uint32_t n = kept.GetVertexCount();
            for (uint32_t kind : {kOverrideDiffuse, kOverrideSpecular}) {
                if (!kept.GetColorOverride(kind)) continue;
                fresh.SetOverride(kind, 1);
                std::memcpy(fresh.GetColorOverride(kind), kept.GetColorOverride(kind), n * 4);
            }
            for (uint32_t kind : {kOverrideDiffuseAlpha, kOverrideSpecularAlpha}) {
                if (!kept.GetAlphaOverride(kind)) continue;
                fresh.SetOverride(kind, 1);
                std::memcpy(fresh.GetAlphaOverride(kind), kept.GetAlphaOverride(kind), n);
            }
            fresh.Evaluate();
            if (skinned) {
                ASSERT_EQ(1, fresh.Skin(rig.joints, *skin));
            }
            EXPECT_EQ(0, std::memcmp(fresh.GetVertices(), kept.GetVertices(), n * sizeof(ModelVertex)));
        };
        const auto pose = [&](uint32_t time, int skinned, const char* step) {
            rig.joints.AdvanceDisplay(time);
            kept.AdvanceDisplayAndPose(time, skinned ? &rig.joints : nullptr, skinned ? skin : nullptr);
            matches(skinned, step);
        };
        kept.GetDisplay().Play(0, 1);
        pose(0, 1, "start");
        pose(500, 1, "between the frames");
        pose(500, 1, "the same keys again");
        pose(500, 0, "unskinned at the same keys");
        pose(2100, 1, "wrapped");
        ASSERT_EQ(1, kept.SetOverride(kOverrideDiffuseAlpha, 1));
        kept.GetAlphaOverride(kOverrideDiffuseAlpha)[1] = 0x40;
        pose(2300, 1, "an alpha override");
        kept.GetAlphaOverride(kOverrideDiffuseAlpha)[1] = 0x90;
        pose(2300, 1, "the override refilled at the same keys");
        ASSERT_EQ(1, kept.SetOverride(kOverrideDiffuse, 1));
        kept.GetColorOverride(kOverrideDiffuse)[0] = 0x12345678;
        pose(2300, 1, "a colour override over it");
        kept.SetOverride(kOverrideDiffuse, 0);
        kept.SetOverride(kOverrideDiffuseAlpha, 0);
        pose(2300, 1, "the overrides gone");
        kept.SelectAnimation(1); // none: the base arrays
        pose(2400, 1, "no animation");
        kept.SelectAnimation(0);
        kept.GetDisplay().Play(2400, 1);
        pose(2900, 1, "the animation again");
        // Skinned apart and posed again at the same time: the skin starts from the built positions.
        kept.Evaluate();
        ASSERT_EQ(1, kept.Skin(rig.joints, *skin));
        pose(2900, 1, "skinned twice");
        pose(2900, 0, "built without a skin");
    }
}

TEST(MeshAnimInstance, DrawsOneIndexedListThroughTheTable) {
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    {
        Rig rig(HandSkin());
        const SkinData* pSkin = rig.Skin();
        ASSERT_NE(nullptr, pSkin);
        rig.mesh.Evaluate();
        rig.mesh.Skin(rig.joints, *pSkin);
        NullRasterDevice& device = *GetNullRasterDevice();
        device.keepDrawData = 1;
        device.ClearLog();
        rig.mesh.Draw();
        device.keepDrawData = 0;
        int drawn = 0;
        for (const NullDeviceCall& call : device.log) {
            if (call.kind != NullCall::DrawIndexed) continue;
            ++drawn;
            EXPECT_EQ(466u, call.b); // position, normal, both colours, one texture pair
            EXPECT_EQ(3u, call.c);   // vertices
            EXPECT_EQ(3u, call.d);   // indices of one triangle
            // What reached the device is the skinned vertices, byte for byte.
            ASSERT_EQ(call.vertexBytes.size(), 3 * sizeof(ModelVertex));
            EXPECT_EQ(0, std::memcmp(call.vertexBytes.data(), rig.mesh.GetVertices(),
                                     call.vertexBytes.size()));
            EXPECT_EQ(call.indices.size(), 3u);
        }
        EXPECT_EQ(1, drawn);
    }
    Rasterizer::Shutdown();
}

} // namespace mesh_instance_test
