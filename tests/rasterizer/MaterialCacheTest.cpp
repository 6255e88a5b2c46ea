// The material cache: name sharing, the ".mat" name rules, where files are looked for, release
// for all users, and what happens when every material is in use.
#include "K_Rasterizer/MaterialCache.h"
#include "RasterizerTestReset.h"
#include "support/TempDir.h"
#include "formats/MatWriter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using testing_support::TempDir;

K_String Text(const char* text) {
    K_String out;
    out.SetNarrow(text);
    return out;
}

// A version-5 file without textures whose diffuse colour tells which file it came from.
void WriteMaterial(const TempDir& dir, const std::string& relative, const std::string& storedName,
                   uint32_t diffuse) {
    MatSource source;
    source.version = 5;
    source.name = storedName;
    source.diffuse = diffuse;
    const std::vector<uint8_t> bytes = MatWriter::Build(source);
    dir.WriteFile(relative, std::string(bytes.begin(), bytes.end()));
}

class MaterialCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest(); // no rasterizer holds on to the pool
        MaterialCache::Init();
        MaterialCache::Folder.SetWide(m_Dir.Engine().c_str());
    }
    void TearDown() override { MaterialCache::Shutdown(); }

    MaterialHandle Get(const char* name, int noLoad = 0, const K_String* subfolder = nullptr) {
        return MaterialCache::FindOrLoad(Text(name), subfolder, noLoad);
    }
    uint32_t Diffuse(MaterialHandle handle) {
        K_Material* material = MaterialCache::GetMaterial(handle);
        return material ? material->m_Diffuse.packed : 0;
    }

    TempDir m_Dir;
};

TEST_F(MaterialCacheTest, BlankMaterialIsSharedWithAndWithoutExtension) {
    MaterialHandle first = Get("Glow");
    ASSERT_NE(first, nullptr);
    K_Material* material = MaterialCache::GetMaterial(first);
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->m_Name.IsEqual(Text("Glow.mat")));
    EXPECT_TRUE(material->Equals([] {
        K_Material expected;
        expected.m_Name.SetNarrow("glow.mat");
        return expected;
    }()));
    EXPECT_EQ(Get("Glow.mat"), first);
    EXPECT_EQ(Get("GLOW"), first);
    // Built in memory under that name, the material is what every later user gets.
    material->m_Diffuse = 0xFF00FF00u;
    EXPECT_EQ(Diffuse(Get("glow")), 0xFF00FF00u);
}

TEST_F(MaterialCacheTest, NoLoadFlagGivesBlankMaterialEvenWhenTheFileExists) {
    WriteMaterial(m_Dir, "rock.mat", "rock.mat", 0xFFFF0000u);
    MaterialHandle blank = Get("rock", 1);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(Diffuse(blank), 0xFFFFFFFFu); // the default, not the file's red
    // Found by name afterwards, so loading is not tried again either.
    EXPECT_EQ(Get("rock"), blank);
    EXPECT_EQ(Diffuse(blank), 0xFFFFFFFFu);
}

TEST_F(MaterialCacheTest, ReleaseReleasesForAllUsersAndTheFileIsReadAgain) {
    WriteMaterial(m_Dir, "rock.mat", "rock.mat", 0xFFFF0000u);
    MaterialHandle loaded = Get("rock");
    ASSERT_EQ(Diffuse(loaded), 0xFFFF0000u);
    MaterialCache::GetMaterial(loaded)->m_Diffuse = 0xFF0000FFu;
    EXPECT_EQ(Get("Rock.mat"), loaded); // a second user shares the changed material

    MaterialCache::Release(loaded);
    WriteMaterial(m_Dir, "rock.mat", "rock.mat", 0xFF123456u);
    EXPECT_EQ(Diffuse(Get("rock")), 0xFF123456u);
}

TEST_F(MaterialCacheTest, FolderAndSubfolderArePlacedBeforeTheFileName) {
    WriteMaterial(m_Dir, "units/rock.mat", "rock.mat", 0xFF00FF00u);
    const K_String units = Text("units");
    EXPECT_EQ(Diffuse(Get("rock.tga", 0, &units)), 0xFF00FF00u); // any extension becomes .mat

    WriteMaterial(m_Dir, "sky/sub/cloud.mat", "cloud.mat", 0xFF0000FFu);
    WriteMaterial(m_Dir, "sky/cloud.mat", "cloud.mat", 0xFFFFFF00u);
    const K_String sub = Text("sub");
    MaterialCache::Folder.SetWide(m_Dir.Engine("sky").c_str());
    EXPECT_EQ(Diffuse(Get("cloud", 0, &sub)), 0xFF0000FFu);
}

TEST_F(MaterialCacheTest, LoadedMaterialIsFoundAgainOnlyByItsStoredName) {
    WriteMaterial(m_Dir, "wall.mat", "Brick.mat", 0xFFFF0000u);
    MaterialHandle first = Get("wall");
    ASSERT_EQ(Diffuse(first), 0xFFFF0000u);
    EXPECT_TRUE(MaterialCache::GetMaterial(first)->m_Name.IsEqual(Text("brick.mat")));
    // The stored name is not "wall.mat": the file is loaded into a second material.
    MaterialHandle second = Get("wall");
    EXPECT_NE(second, first);
    EXPECT_EQ(Diffuse(second), 0xFFFF0000u);
    EXPECT_EQ(Get("BRICK"), first);
}

TEST_F(MaterialCacheTest, ExhaustedPoolGivesNullAndADoubleReleaseFreesOnce) {
    std::set<MaterialHandle> handles;
    MaterialHandle kept = nullptr;
    for (uint32_t i = 0; i < 1500; ++i) {
        MaterialHandle handle = Get(("m" + std::to_string(i)).c_str(), 1);
        ASSERT_NE(handle, nullptr) << i;
        handles.insert(handle);
        if (i == 700) kept = handle;
    }
    EXPECT_EQ(handles.size(), 1500u);
    EXPECT_EQ(Get("one-too-many", 1), nullptr);
    EXPECT_EQ(Get("one-too-many"), nullptr);
    EXPECT_EQ(MaterialCache::GetMaterial(nullptr), nullptr);
    EXPECT_TRUE(handles.count(Get("M1499.mat"))); // names are still found

    // Releasing the same handle twice frees one material, not two.
    MaterialCache::Release(kept);
    MaterialCache::Release(kept);
    MaterialCache::Release(nullptr);
    EXPECT_NE(Get("again", 1), nullptr);
    EXPECT_EQ(Get("and-again", 1), nullptr);
}

TEST(MaterialCacheLifetime, NothingHappensOutsideInitAndShutdown) {
    ResetRasterizerForTest();
    EXPECT_EQ(MaterialCache::FindOrLoad(Text("x"), nullptr, 1), nullptr);
    MaterialCache::Release(nullptr);
    MaterialCache::Init();
    MaterialHandle handle = MaterialCache::FindOrLoad(Text("x"), nullptr, 1);
    EXPECT_NE(handle, nullptr);
    MaterialCache::Shutdown();
    EXPECT_EQ(MaterialCache::GetMaterial(handle), nullptr);
    MaterialCache::Release(handle);
}

} // namespace
