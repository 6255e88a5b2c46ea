// The texture manager over the null device: name sharing and its releases, the hooks and what
// they short-cut, the ".dds" substitution, folders and the current directory, groups, the
// scratch image, and the hook-up the game's resource-name tables use.
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "database/ResourceNameTables.h"
#include "formats/DdsWriter.h"
#include "formats/TgaWriter.h"
#include "k_standard/K_File.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace texture_mgr_test {

using testing_support::TempDir;

// Gives "?" on failure, which no real directory path can equal, so a comparison with a known
// directory then fails.
std::u16string CurrentDirectory() {
    char16_t buffer[K_MaxPathUnits];
    return K_GetCurrentDirectory(buffer, K_MaxPathUnits) ? std::u16string(buffer) : u"?";
}

K_String Str(const char* text) {
    K_String s;
    s.SetNarrow(text);
    return s;
}

// A null narrow pointer becomes an empty string, since building a std::string from null is
// undefined.
std::string Narrow(const K_String& s) {
    return s.GetNarrow() ? s.GetNarrow() : "";
}

class TextureMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        device = GetNullRasterDevice();
        // Taken before anything changes the directory; tests compare against it and TearDown
        // returns to it.
        m_StartDirectory = CurrentDirectory();
        ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
        // Drops the calls Init made, so the counts in a test cover only its own loads and
        // releases.
        device->ClearLog();
    }
    void TearDown() override {
        // Hooks, substitution flag and group are static state that outlives the fixture. The hooks
        // go before the reset, so none of the recording functions is installed while it runs.
        K_TextureMgr::SetHooks(nullptr, nullptr, nullptr);
        K_TextureMgr::SetDdsExtension(0);
        K_TextureMgr::SetGroup(0);
        ResetRasterizerForTest();
        // The directory must be back before RefreshProgramDirectory, which takes the program
        // directory from the current one.
        K_SetCurrentDirectory(m_StartDirectory.c_str());
        RefreshProgramDirectory();
    }

    // A small TGA at a path inside the test folder; returns its engine path.
    K_String WriteTga(const std::string& name, uint16_t side = 2) {
        TgaImage image;
        image.width = image.height = side;
        // The cast makes the product a size_t; two uint16_t values would otherwise be multiplied
        // as int, which overflows for large sides.
        image.rgba.assign(size_t(side) * side, 0x204060FF);
        const std::vector<uint8_t> bytes = TgaWriter::Build(image);
        dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(dir.Engine(name).c_str());
        return path;
    }

    // Makes the test folder the program directory, as if the game had started there.
    void StartInTestFolder() {
        ASSERT_EQ(K_SetCurrentDirectory(dir.Engine().c_str()), 1);
        RefreshProgramDirectory();
        K_TextureMgr::Init(256);
        // Going back makes the current directory differ from the program directory, so a load that
        // resolved a relative name against the wrong one would not find the test's files.
        ASSERT_EQ(K_SetCurrentDirectory(m_StartDirectory.c_str()), 1);
    }

    NullRasterDevice* device = nullptr;
    // Kept as a member so that a test can alter it and pass it to SetDisplayMode after Init.
    DisplayModeSettings settings;
    TempDir dir;
    std::u16string m_StartDirectory;
};

TEST_F(TextureMgrTest, OneNameSharesOneHandleUntilItsLastRelease) {
    const K_String path = WriteTga("shared.tga");
    K_TextureHandle first = K_TextureMgr::Load(path, 0);
    ASSERT_NE(first, nullptr);
    K_String upper = path;
    upper.Replace(Str("shared"), Str("SHARED"));
    EXPECT_EQ(K_TextureMgr::Load(upper, 0), first); // names match whatever their case
    EXPECT_EQ(K_TextureMgr::GetCount(), 1u);
    // The second Load only added a user to the existing texture, so the device created just one.
    EXPECT_EQ(device->Count(NullCall::CreateTexture), 1u);

    // Two loads mean two users: the first release returns 0 and leaves the texture alive, the
    // second returns 1 and frees it on the device.
    EXPECT_EQ(K_TextureMgr::Release(first), 0);
    EXPECT_TRUE(K_TextureMgr::IsValid(first));
    EXPECT_EQ(device->Count(NullCall::ReleaseTexture), 0u);
    EXPECT_EQ(K_TextureMgr::Release(first), 1);
    EXPECT_FALSE(K_TextureMgr::IsValid(first));
    EXPECT_EQ(K_TextureMgr::GetTexture(first), nullptr);
    EXPECT_EQ(device->Count(NullCall::ReleaseTexture), 1u);
    EXPECT_EQ(D3D7Texture::GetRecordCount(), 0u);
    // A stale or null handle has nothing left to release.
    EXPECT_EQ(K_TextureMgr::Release(first), 1);
    EXPECT_EQ(K_TextureMgr::Release(nullptr), 1);
    // An empty name yields null rather than a texture.
    EXPECT_EQ(K_TextureMgr::Load(K_String(), 0), nullptr);
}

// What the three hooks were told, in call order. The answer field works the other way: LoadHook
// returns it, and null lets Load go on to the file.
struct HookLog {
    std::vector<std::string> loadNames;
    std::vector<std::u16string> loadDirectories;
    std::vector<std::string> postNames;
    std::vector<K_TextureHandle> postHandles;
    std::vector<K_TextureHandle> preReleases;
    K_TextureHandle answer = nullptr;
};
HookLog g_Hooks;

K_TextureHandle LoadHook(const K_String& name, int reserved) {
    EXPECT_EQ(reserved, 0);
    g_Hooks.loadNames.push_back(Narrow(name));
    // Records the directory at the moment of the call, which shows whether the manager had already
    // changed to its folder.
    g_Hooks.loadDirectories.push_back(CurrentDirectory());
    return g_Hooks.answer;
}
void PostLoadHook(const K_String& name, K_TextureHandle handle, int reserved) {
    EXPECT_EQ(reserved, 0);
    g_Hooks.postNames.push_back(Narrow(name));
    g_Hooks.postHandles.push_back(handle);
}
void PreReleaseHook(K_TextureHandle handle, int reserved) {
    EXPECT_EQ(reserved, 0);
    g_Hooks.preReleases.push_back(handle);
}

TEST_F(TextureMgrTest, HooksHearOfLoadsAndReleasesAndTheLoadHookShortCuts) {
    // The log is global and survives a test, so it is emptied before the hooks are installed.
    g_Hooks = HookLog{};
    K_TextureMgr::SetHooks(LoadHook, PostLoadHook, PreReleaseHook);
    const K_String path = WriteTga("hooked.tga");
    K_TextureHandle handle = K_TextureMgr::Load(path, 0);
    ASSERT_NE(handle, nullptr);
    // The hooks get the name as requested, extension included: the game's name tables list
    // "name.tga".
    ASSERT_EQ(g_Hooks.loadNames.size(), 1u);
    EXPECT_EQ(g_Hooks.loadNames[0], Narrow(path));
    ASSERT_EQ(g_Hooks.postNames.size(), 1u);
    EXPECT_EQ(g_Hooks.postNames[0], Narrow(path));
    EXPECT_EQ(g_Hooks.postHandles[0], handle);

    // The hook's answer is handed out as it is: no directory change (the folder is not even
    // there), no back-end call, no post-load hook.
    g_Hooks.answer = handle;
    K_TextureMgr::Folder = Str("no such folder");
    device->ClearLog();
    const uint32_t records = D3D7Texture::GetRecordCount();
    // There is no file called other.tga, so this handle can only come from the hook.
    EXPECT_EQ(K_TextureMgr::Load(Str("other.tga"), 0), handle);
    EXPECT_EQ(g_Hooks.loadNames.back(), "other.tga");
    EXPECT_EQ(g_Hooks.loadDirectories.back(), m_StartDirectory);
    EXPECT_EQ(CurrentDirectory(), m_StartDirectory);
    EXPECT_EQ(g_Hooks.postNames.size(), 1u);
    EXPECT_EQ(D3D7Texture::GetRecordCount(), records);
    EXPECT_EQ(K_TextureMgr::GetCount(), 1u);
    EXPECT_TRUE(device->log.empty());

    // One release is enough although Load handed the handle out twice: an answer from the hook
    // adds no user.
    EXPECT_EQ(K_TextureMgr::Release(handle), 1);
    EXPECT_EQ(g_Hooks.preReleases, std::vector<K_TextureHandle>{handle});
}

TEST_F(TextureMgrTest, DdsSubstitutionLooksForTheDdsFile) {
    const DdsHeaderFields header = DdsWriter::RgbHeader(2, 2, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    const std::vector<uint8_t> dds =
        DdsWriter::Build(header, DdsWriter::EncodeRgb(header, std::vector<uint32_t>(4, 0)));
    // Only the .dds file exists, so a load of only.tga can succeed solely through the
    // substitution.
    dir.WriteFile("only.dds", std::string(dds.begin(), dds.end()));
    K_String asTga;
    asTga.SetWide(dir.Engine("only.tga").c_str());

    EXPECT_EQ(K_TextureMgr::Load(asTga, 0), nullptr);
    // Returns the previous setting, here 0. The same name then loads, so the failed attempt before
    // it left nothing behind that blocks a retry.
    EXPECT_EQ(K_TextureMgr::SetDdsExtension(1), 0);
    K_TextureHandle handle = K_TextureMgr::Load(asTga, 0);
    ASSERT_NE(handle, nullptr);
    K_String extension;
    // The record keeps the name of the file actually read, not the one requested.
    K_TextureMgr::GetTexture(handle)->m_Name.GetExtension(extension);
    EXPECT_EQ(Narrow(extension), "dds");
    EXPECT_EQ(K_TextureMgr::SetDdsExtension(0), 1);
}

TEST_F(TextureMgrTest, FoldersAreResolvedFromTheProgramDirectoryAndTheDirectoryIsRestored) {
    WriteTga("base.tga");
    WriteTga("sub/inner.tga");
    WriteTga("abs/outer.tga");
    StartInTestFolder();
    struct Case {
        const char* folder; // K_TextureMgr::Folder ("" none, "@abs" the absolute folder)
        const char* name;
        bool loads;
        const char* recordFolder; // relative to the test folder
    };
    // A folder that exists but lacks the file makes the load fail, with no fallback: "sub" with
    // base.tga gives null. Only a folder that can't be entered falls back to the program
    // directory, as in the last row.
    const Case cases[] = {
        {"", "base.tga", true, ""},
        {"sub", "inner.tga", true, "sub"},
        {"sub", "base.tga", false, nullptr},
        {"@abs", "outer.tga", true, "abs"},
        {"no such folder", "base.tga", true, ""}, // the folder change fails: program directory
    };
    for (const Case& c : cases) {
        // The absolute path is known only at run time, so the table holds a marker that is
        // replaced here.
        if (std::string(c.folder) == "@abs")
            K_TextureMgr::Folder.SetWide(dir.Engine("abs").c_str());
        else
            K_TextureMgr::Folder = Str(c.folder);
        K_TextureHandle handle = K_TextureMgr::Load(Str(c.name), 0);
        // Placed ahead of the skip for null handles, so the directory is also checked after a
        // failed load.
        EXPECT_EQ(CurrentDirectory(), m_StartDirectory) << c.folder << " " << c.name;
        EXPECT_EQ(handle != nullptr, c.loads) << c.folder << " " << c.name;
        if (!handle) continue;
        K_String expected;
        expected.SetWide(dir.Engine(c.recordFolder).c_str());
        // The record's folder has no trailing backslash, so the expected path must lose any it has
        // before the two are compared.
        expected.RemoveTrailingBackslash();
        EXPECT_EQ(Narrow(K_TextureMgr::GetTexture(handle)->m_Folder), Narrow(expected)) << c.name;
        // Frees the name again; otherwise the last case would share the base.tga loaded by the
        // first and never resolve its own folder.
        K_TextureMgr::Release(handle);
    }
    // An absolute name is loaded as it is and keeps no folder.
    K_TextureHandle absolute = K_TextureMgr::Load(WriteTga("sub/second.tga"), 0);
    ASSERT_NE(absolute, nullptr);
    EXPECT_TRUE(K_TextureMgr::GetTexture(absolute)->m_Folder.IsEmpty());

    // A file texture is reloaded from its folder when the device comes back.
    K_TextureMgr::Folder = Str("sub");
    // The file is only in sub and the current directory is elsewhere, so the bare name isn't
    // enough for the reload after the mode change; the folder is needed too.
    K_TextureHandle relative = K_TextureMgr::Load(Str("inner.tga"), 0);
    ASSERT_NE(relative, nullptr);
    settings.resolutionIndex = 3;
    ASSERT_EQ(RasterizerFuncTable.SetDisplayMode(&settings, nullptr), kRasterOk);
    EXPECT_NE(K_TextureMgr::GetTexture(relative)->m_Surface, 0u);
    EXPECT_EQ(CurrentDirectory(), m_StartDirectory);
}

TEST_F(TextureMgrTest, GroupsTagTexturesAndReleaseGroupReleasesOnlyTheirs) {
    // SetGroup returns the group it replaces: 0 at first, then 5 in the call below. Textures a and
    // b get group 5, c gets group 2.
    EXPECT_EQ(K_TextureMgr::SetGroup(5), 0);
    K_TextureHandle a = K_TextureMgr::Load(WriteTga("a.tga"), 0);
    K_TextureHandle b = K_TextureMgr::Load(WriteTga("b.tga"), 0);
    EXPECT_EQ(K_TextureMgr::SetGroup(2), 5);
    EXPECT_EQ(K_TextureMgr::GetGroup(), 2);
    K_TextureHandle c = K_TextureMgr::Load(WriteTga("c.tga"), 0);
    ASSERT_TRUE(a && b && c);
    // Loaded while group 2 is current, yet b keeps group 5, the group of its first load, as the
    // releases below show.
    EXPECT_EQ(K_TextureMgr::Load(WriteTga("b.tga"), 0), b); // a second user of b

    device->ClearLog();
    // No texture has group 7, so neither the count nor the device log changes.
    K_TextureMgr::ReleaseGroup(7);
    EXPECT_EQ(K_TextureMgr::GetCount(), 3u);
    EXPECT_TRUE(device->log.empty());

    K_TextureMgr::ReleaseGroup(5); // once each: a goes, b keeps its first user
    EXPECT_FALSE(K_TextureMgr::IsValid(a));
    EXPECT_TRUE(K_TextureMgr::IsValid(b));
    EXPECT_TRUE(K_TextureMgr::IsValid(c));
    // The second pass takes b's remaining user, from 1 to 0, and leaves c as the only texture.
    K_TextureMgr::ReleaseGroup(5);
    EXPECT_FALSE(K_TextureMgr::IsValid(b));
    EXPECT_EQ(K_TextureMgr::GetCount(), 1u);

    // Shutdown releases the rest, every user included.
    EXPECT_EQ(K_TextureMgr::Load(WriteTga("c.tga"), 0), c);
    K_TextureMgr::Shutdown();
    EXPECT_EQ(K_TextureMgr::GetCount(), 0u);
    EXPECT_EQ(D3D7Texture::GetRecordCount(), 0u);
    EXPECT_TRUE(device->textures.empty());
}

TEST_F(TextureMgrTest, TheScratchImageGrowsForLargerFilesAndNeverShrinks) {
    // 256 is the size in place once the fixture's Init has run.
    EXPECT_EQ(K_TextureMgr::GetScratchSize(), 256u);
    ASSERT_NE(K_TextureMgr::Load(WriteTga("big.tga", 512), 0), nullptr);
    EXPECT_EQ(K_TextureMgr::GetScratchSize(), 512u);
    ASSERT_NE(K_TextureMgr::Load(WriteTga("small.tga", 16), 0), nullptr);
    EXPECT_EQ(K_TextureMgr::GetScratchSize(), 512u);
    // A smaller request counts as success but changes nothing, while 0 is refused. A larger one is
    // taken exactly: 600 is not rounded up to a power of two.
    EXPECT_EQ(K_TextureMgr::SetScratchSize(100), 1);
    EXPECT_EQ(K_TextureMgr::GetScratchSize(), 512u);
    EXPECT_EQ(K_TextureMgr::SetScratchSize(0), 0);
    EXPECT_EQ(K_TextureMgr::SetScratchSize(600), 1);
    EXPECT_EQ(K_TextureMgr::GetScratchSize(), 600u);
}

// The game's resource-name tables install their hooks through this function as it stands.
std::vector<std::string> g_Found;
// Stands in for a one-entry name table: StoreResource fills it and FindResource returns it
// whatever the name, so null means not found.
void* g_Stored = nullptr;
void* g_Removed = nullptr;
void* FindResource(const K_String& name) {
    g_Found.push_back(Narrow(name));
    return g_Stored;
}
int StoreResource(const K_String&, void* pResource) {
    g_Stored = pResource;
    return 0;
}
void RemoveResource(void* pResource) {
    g_Removed = pResource;
}

TEST_F(TextureMgrTest, ResourceNameHooksGoInThroughTheSeam) {
    ResourceNameSeam seam = {};
    // The template is instantiated with the tables' own hook struct, so the assignment compiles
    // only if its signature fits the seam's pointer.
    seam.m_pfnInstallTextureHooks = K_TextureMgr::InstallNameHooks<ResourceNameHooks>;
    seam.m_pfnReleaseTextureGroup = K_TextureMgr::ReleaseGroup;
    const ResourceNameHooks hooks = {FindResource, StoreResource, RemoveResource};
    g_Found.clear();
    g_Stored = g_Removed = nullptr;
    seam.m_pfnInstallTextureHooks(&hooks);

    const K_String path = WriteTga("kept.tga");
    // FindResource returns null here, so the file is loaded and the new handle is passed to
    // StoreResource.
    K_TextureHandle handle = K_TextureMgr::Load(path, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(g_Stored, static_cast<void*>(handle));
    EXPECT_EQ(K_TextureMgr::Load(Str("anything.tga"), 0), handle); // found by the hook
    EXPECT_EQ(g_Found.size(), 2u);
    K_TextureMgr::Release(handle);
    // The remove hook receives the same pointer that the store hook was given.
    EXPECT_EQ(g_Removed, static_cast<void*>(handle));

    // Null uninstalls the hooks. Clearing g_Stored next matters, as it still holds the released
    // handle; if it stays null after the load and g_Found stays at 2, neither hook ran.
    seam.m_pfnInstallTextureHooks(nullptr);
    g_Stored = nullptr;
    ASSERT_NE(K_TextureMgr::Load(path, 0), nullptr);
    EXPECT_EQ(g_Stored, nullptr);
    EXPECT_EQ(g_Found.size(), 2u);
}

} // namespace texture_mgr_test
