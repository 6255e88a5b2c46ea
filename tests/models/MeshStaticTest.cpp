// Static meshes built once and drawn from shared vertices (in memory or a device buffer), the
// scaled draw, stage-0 wrapping for moving texture coordinates, and the key pose of joints
// without parent.
#include "ModelBytes.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterDevice.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "models/JointAnimInstance.h"
#include "models/MeshAnimInstance.h"

#include <gtest/gtest.h>

namespace mesh_static_test {

using namespace model_test;

// Goes through UTF-16, the form in which the tests pass their temporary paths.
K_String Engine(const std::u16string& path) {
    K_String text;
    text.SetWide(path.c_str());
    return text;
}

// Holds the null back end for one test. Tests declare it first, so it is destroyed last, after the
// caches and meshes that may hold device resources.
struct NullRasterizer {
    NullRasterizer() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. After a failed start the test still runs on.
        EXPECT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }
    ~NullRasterizer() { Rasterizer::Shutdown(); }
};

// The iterator range keeps zero bytes, which a conversion from a C string would cut off.
std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A single frame makes the mesh static; HandMesh with its defaults counts as animated.
std::vector<uint8_t> StaticMesh() {
    MeshFaults f;
    f.frameCount = 1;
    return HandMesh(f);
}

// Each comparison adds 0 or 1. The log runs on until ClearLog, so clear it first to count just the
// draws that follow.
int Count(NullCall kind) {
    int n = 0;
    for (const NullDeviceCall& call : GetNullRasterDevice()->log) n += call.kind == kind;
    return n;
}

TEST(MeshStatic, BuildsEachVertexFromTheBaseArrays) {
    NullRasterizer rasterizer;
    MeshData mesh;
    FileOfBytes file(StaticMesh());
    ASSERT_EQ(1, mesh.Load(K_String(file.Path()), nullptr, 0));
    ASSERT_EQ(1, mesh.IsStatic());
    ASSERT_EQ(1, mesh.BuildStaticGeometry(1, 1)); // kept in memory: no device buffer after all
    EXPECT_EQ(nullptr, mesh.m_VertexBuffer);
    const ModelVertex* v = mesh.GetStaticVertices();
    ASSERT_NE(nullptr, v);
    // Expected x, y, z in vertex order. Vertices 1 and 2 coincide, so equal positions are not
    // merged.
    const float positions[3][3] = {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(positions[i][0], v[i].x);
        EXPECT_EQ(positions[i][1], v[i].y);
        EXPECT_EQ(positions[i][2], v[i].z);
        EXPECT_EQ(1.0f, v[i].nz); // no normals stored
        EXPECT_EQ(0x80402010u, v[i].diffuse);
        EXPECT_EQ(0xFF000000u, v[i].specular);
    }
    // The permission is gone for good: a later request stays in memory.
    EXPECT_EQ(1, mesh.BuildStaticGeometry(1, 0));
    // The result 1 above says only that geometry exists, not where it lives, so the buffer is
    // checked separately.
    EXPECT_EQ(nullptr, mesh.m_VertexBuffer);

    MeshData animated;
    FileOfBytes moving(HandMesh());
    ASSERT_EQ(1, animated.Load(K_String(moving.Path()), nullptr, 0));
    EXPECT_EQ(0, animated.IsStatic());
    // The same arguments succeed on the static mesh above; here the animated frames cause the
    // refusal, and no geometry is left behind.
    EXPECT_EQ(0, animated.BuildStaticGeometry(1, 0));
    EXPECT_FALSE(animated.HasStaticGeometry());
}

// An instance that neither deforms nor recolours draws the shared geometry: from a device
// buffer when the cache allows one; with overrides allowed, from memory.
TEST(MeshStatic, UndeformedInstancesDrawTheSharedGeometry) {
    NullRasterizer rasterizer;
    testing_support::TempDir dir;
    // Two files with the same bytes, so that one mesh can use a device buffer while the other
    // stays in memory.
    dir.WriteFile("s.msh", AsText(StaticMesh()));
    dir.WriteFile("t.msh", AsText(StaticMesh()));
    MeshDataCache cache;
    cache.Init();
    // Set ahead of the binds, since the buffer is expected right after Bind, before any draw.
    cache.m_UseVertexBuffers = 1;
    {
        MeshAnimInstance buffered;
        ASSERT_EQ(1, buffered.Bind(Engine(dir.Engine("s.msh")), 0, 0, 0, cache));
        EXPECT_NE(nullptr, buffered.GetMesh()->m_VertexBuffer);
        MeshAnimInstance inMemory;
        // The flag before the cache, 0 above and 1 here, allows overrides and so keeps the
        // vertices in memory.
        ASSERT_EQ(1, inMemory.Bind(Engine(dir.Engine("t.msh")), 0, 0, 1, cache));
        EXPECT_NE(nullptr, inMemory.GetMesh()->GetStaticVertices());
        GetNullRasterDevice()->ClearLog();
        buffered.Draw();
        EXPECT_EQ(1, Count(NullCall::DrawBufferIndexed));
        inMemory.Draw();
        // The log was not cleared in between, so this total of one covers both draws.
        EXPECT_EQ(1, Count(NullCall::DrawIndexed));
        // A mesh without a material draws with the default one, not the one left current.
        int defaults = 0;
        const RasterizerSlots saved = RasterizerFuncTable;
        // A lambda converts to a plain function pointer only without captures, so it reaches the
        // local counter through a static pointer.
        static int* s_pDefaults;
        s_pDefaults = &defaults;
        RasterizerFuncTable.ApplyDefaultMaterial = []() -> RasterResult {
            return ++*s_pDefaults, 0;
        };
        MeshData& shared = const_cast<MeshData&>(*inMemory.GetMesh());
        const MaterialHandle own = shared.m_Material;
        // The draw without material adds one default call and the draw with its own material
        // restored adds none, hence the total of 1.
        shared.m_Material = nullptr;
        inMemory.Draw();
        shared.m_Material = own;
        inMemory.Draw();
        // Put back while the counter is still alive, as the replacement writes through a pointer
        // to it.
        RasterizerFuncTable = saved;
        EXPECT_EQ(defaults, 1);
        // An override makes the vertices the instance's own.
        ASSERT_EQ(1, inMemory.SetOverride(kOverrideDiffuse, 1));
        inMemory.GetColorOverride(kOverrideDiffuse)[1] = 0x11223344;
        inMemory.Evaluate();
        EXPECT_EQ(0x11223344u, inMemory.GetVertices()[1].diffuse);
        // The override stays with the instance: the shared colour, which other users of the mesh
        // would draw, is unchanged.
        EXPECT_EQ(0x80402010u, inMemory.GetMesh()->GetStaticVertices()[1].diffuse);
    }
    // The inner scope has already destroyed the instances, so none still uses a mesh when the
    // cache is emptied.
    cache.Clear();
}

TEST(MeshStatic, ScalesTheDrawAndWrapsMovingTextureCoordinates) {
    NullRasterizer rasterizer;
    testing_support::TempDir dir;
    dir.WriteFile("m.msh", AsText(HandMesh()));
    MeshDataCache cache;
    cache.Init();
    {
        MeshAnimInstance mesh;
        ASSERT_EQ(1, mesh.Bind(Engine(dir.Engine("m.msh")), 0, 1, 1, cache));
        K_Material material;
        // The low 5 is there to show that drawing leaves the other bits of the word alone.
        material.m_Stages[0].wordA = 0x70000000u | 0x5;
        mesh.SetMaterialOverride(&material);
        mesh.SetScale(K_Vector3(2.0f, 2.0f, 2.0f));
        const K_Matrix world;
        Rasterizer::SetWorldMatrix(&world);
        // Cleared after the world matrix is set, so the log holds only what Draw itself sends.
        GetNullRasterDevice()->ClearLog();
        mesh.Draw();
        std::vector<float> worldScales;
        std::vector<uint32_t> normalize;
        for (const NullDeviceCall& call : GetNullRasterDevice()->log) {
            if (call.kind == NullCall::SetTransform) worldScales.push_back(call.matrix[0]);
            if (call.kind == NullCall::SetRenderState &&
                call.a == uint32_t(RasterState::NormalizeNormals))
                normalize.push_back(call.b);
        }
        ASSERT_FALSE(worldScales.empty());
        // The first transform carries the scale, 1 * 2 = 2; the last puts the caller's unscaled
        // world matrix back.
        EXPECT_EQ(2.0f, worldScales.front());
        EXPECT_EQ(1.0f, worldScales.back());
        // Scaling changes the length of normals, so normalizing is switched on for the draw and
        // off again afterwards.
        EXPECT_EQ((std::vector<uint32_t>{1, 0}), normalize);
        EXPECT_EQ(0x70000005u, material.m_Stages[0].wordA); // coordinates not interpolated

        // The second draw differs from the first only by this flag, set directly in the cached
        // mesh.
        const_cast<MeshData*>(mesh.GetMesh())->m_Animations[0].flags |= 0x800;
        mesh.Draw();
        // The draw edits the material in place: bits 0x60000000 are cleared, while 0x10000000 and
        // the low 5 remain.
        EXPECT_EQ(0x10000005u, material.m_Stages[0].wordA);
    }
    cache.Clear();
}

TEST(JointAnimInstance, GivesTheKeyPoseOfJointsWithoutParent) {
    testing_support::TempDir dir;
    JointFaults f;
    f.lastParent = -1; // joint 2 hangs from no joint
    const std::vector<uint8_t> bytes = HandJoints(f);
    dir.WriteFile("j.jnt", std::string(bytes.begin(), bytes.end()));
    JointAnimCache cache;
    cache.Init();
    JointAnimInstance joints;
    ASSERT_EQ(1, joints.Bind(Engine(dir.Engine("j.jnt")), cache));
    K_Matrix m;
    ASSERT_EQ(1, joints.GetParentlessJointMatrix(0, 0.5f, m));
    EXPECT_FLOAT_EQ(1.0f, m.m[3][0]); // the root halfway from (0,0,0) to (2,0,0)
    ASSERT_EQ(1, joints.GetParentlessJointMatrix(2, 0.5f, m));
    // At the same time 0.5 the root stands at x = 1, so 1 + 2 = 3.
    EXPECT_FLOAT_EQ(3.0f, m.m[3][0]); // its default (2,0,0) on the root
    // Joint 1 has a parent and is refused. The matrix still held x = 3 from the call before, so
    // the checks below show that a refusal resets it.
    EXPECT_EQ(0, joints.GetParentlessJointMatrix(1, 0.5f, m));
    EXPECT_EQ(1.0f, m.m[0][0]);
    EXPECT_EQ(0.0f, m.m[3][0]);
    EXPECT_EQ(0, joints.GetParentlessJointMatrix(3, 0.5f, m));
    // Both start opposite to the expected values, so the call must write each of them.
    int translates = 0, rotates = 1;
    ASSERT_EQ(1, joints.GetRootMotionFlags(0, translates, rotates));
    EXPECT_EQ(1, translates);
    EXPECT_EQ(0, rotates);
    EXPECT_EQ(0, joints.GetRootMotionFlags(1, translates, rotates));
    // The instance shares the cache's scope here, so it lets go explicitly before the cache is
    // cleared.
    joints.Release();
    cache.Clear();
}

} // namespace mesh_static_test
