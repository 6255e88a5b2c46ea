// The caches share one resource per file name whatever the folder or letter case, keep unused
// resources until purged, and retry files that failed.
#include "ModelBytes.h"
#include "k_standard/K_File.h"
#include "models/ModelResourceCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace model_cache_test {

using namespace model_test;

K_String Engine(const std::u16string& path) {
    K_String text;
    text.SetWide(path.c_str());
    return text;
}

std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs with the folder as the current directory, as the game runs in its game folder.
class InFolder {
public:
    explicit InFolder(const testing_support::TempDir& dir) {
        K_GetCurrentDirectory(m_Old, 1024);
        K_SetCurrentDirectory(dir.Engine().c_str());
    }
    ~InFolder() { K_SetCurrentDirectory(m_Old); }

private:
    char16_t m_Old[1024] = {};
};

TEST(ModelResourceCache, SharesOneResourcePerFileName) {
    testing_support::TempDir dir;
    dir.WriteFile("skins/walker.skn", AsText(HandSkin()));
    dir.WriteFile("WALKER.SKN", AsText(HandSkin()));
    InFolder folder(dir);
    SkinDataCache cache;
    cache.Init();
    SkinData* first = cache.Get(Engine(dir.Engine("skins/walker.skn")));
    ASSERT_TRUE(first);
    K_String bare;
    bare.SetNarrow("Walker.Skn");
    EXPECT_EQ(first, cache.Get(bare));
    EXPECT_EQ(2, cache.GetCount(first));
    EXPECT_EQ(1u, cache.GetEntryCount());
}

TEST(ModelResourceCache, KeepsUnusedResourcesUntilPurged) {
    testing_support::TempDir dir;
    const char* names[3] = {"b.skn", "a.skn", "c.skn"};
    for (const char* name : names) dir.WriteFile(name, AsText(HandSkin()));
    SkinDataCache cache;
    cache.Init();
    SkinData* got[3];
    for (int i = 0; i < 3; ++i) got[i] = cache.Get(Engine(dir.Engine(names[i])));
    ASSERT_TRUE(got[0] && got[1] && got[2]);

    // Released to 0 with the purge flag clear: still there, and found without the file.
    cache.Release(got[0]);
    std::remove(dir.Native("b.skn").c_str());
    EXPECT_EQ(got[0], cache.Get(Engine(dir.Engine("b.skn"))));
    cache.Release(got[0]);

    // Released twice more than got: a negative count, nothing deleted.
    cache.Release(got[1]);
    cache.Release(got[1]);
    EXPECT_EQ(-1, cache.GetCount(got[1]));
    EXPECT_EQ(3u, cache.GetEntryCount());

    // The purge flag deletes every entry at 0 at once, later ones as they reach 0.
    cache.SetPurgeUnused(1);
    EXPECT_EQ(2u, cache.GetEntryCount()); // b went; a (at -1) and c stay
    cache.Release(got[2]);
    EXPECT_EQ(1u, cache.GetEntryCount());
    cache.Release(nullptr); // not held: ignored
    EXPECT_EQ(1u, cache.GetEntryCount());
    cache.Clear();
    EXPECT_EQ(0u, cache.GetEntryCount());
}

TEST(ModelResourceCache, RetriesAFileThatFailed) {
    testing_support::TempDir dir;
    SkinFaults bad;
    bad.influenceJoint = 9;
    dir.WriteFile("s.skn", AsText(HandSkin(bad)));
    SkinDataCache cache;
    cache.Init();
    EXPECT_FALSE(cache.Get(Engine(dir.Engine("s.skn"))));
    EXPECT_EQ(0u, cache.GetEntryCount());
    dir.WriteFile("s.skn", AsText(HandSkin()));
    EXPECT_TRUE(cache.Get(Engine(dir.Engine("s.skn"))));
    EXPECT_FALSE(cache.Get(Engine(dir.Engine("missing.skn"))));
    EXPECT_FALSE(cache.GetFromArchives(Engine(dir.Engine("s.skn")), nullptr));
}

TEST(ModelResourceCache, LoadsFilesLargerThanItsBuffer) {
    testing_support::TempDir dir;
    // A skin of 4000 positions (32 kB of vertex records) passes the 16 kB buffer.
    Bytes big;
    big.U32(1).U32(4000).U32(1).U32(1);
    for (int i = 0; i < 4000; ++i) big.U32(0).U32(1);
    big.U32(0).F32(1.0f).F32(0).F32(0).F32(0);
    ASSERT_GT(big.Size(), SkinDataCache::kBufferSize);
    dir.WriteFile("big.skn", AsText(big.b));
    SkinDataCache cache;
    cache.Init();
    SkinData* skin = cache.Get(Engine(dir.Engine("big.skn")));
    ASSERT_TRUE(skin);
    EXPECT_EQ(4000u, skin->GetVertexCount());

    DefinitionFaults wide;
    dir.WriteFile("walker.mdf", AsText(HandDefinition(wide)));
    ModelDefinitionCache definitions;
    definitions.Init();
    definitions.ReserveBuffer(16); // smaller than the file
    const ModelDefinition* d = definitions.Get(Engine(dir.Engine("walker.mdf")));
    ASSERT_TRUE(d);
    EXPECT_EQ(1, d->GetAnimationCount());
    EXPECT_FALSE(d->m_pNameIndex); // the cache never keeps the name index
}

TEST(ModelResourceCache, GrowsTheSharedScratchAreasToTheLargestResource) {
    testing_support::TempDir dir;
    dir.WriteFile("tri.msh", AsText(HandMesh()));
    dir.WriteFile("arm.jnt", AsText(HandJoints()));
    MeshDataCache meshes;
    meshes.Init();
    EXPECT_EQ(256u, meshes.GetScratchVertexCapacity());
    ASSERT_TRUE(meshes.Get(Engine(dir.Engine("tri.msh"))));
    EXPECT_EQ(256u, meshes.GetScratchVertexCapacity());
    JointAnimCache joints;
    joints.Init();
    ASSERT_TRUE(joints.Get(Engine(dir.Engine("arm.jnt"))));
    EXPECT_EQ(3u, joints.m_ScratchVectors.size());
}

} // namespace model_cache_test
