/*
 * Checks the screen manager's global functions: loading by path with reference counts, releasing
 * by handle or by tag, refusing unusable files, finding text tables, and starting and stopping the
 * interface. The tests write small layouts to a temporary folder and load them through LoadScreen,
 * with test control types that log what they do. Loaded screens, the current tag, the text tables
 * and the log are all global, so the fixture resets them around each test. A separate test sends
 * text through the clipboard and back.
 */
#include "screens/ScreenManager.h"

#include "formats/TextTableWriter.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Refusal.h"
#include "platform/Window.h"
#include "screens/K_Screen.h"
#include "screens/ScreenSprite.h"
#include "ScreenTestControls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace screen_manager_test {

using namespace screen_test;
using testing_support::TempDir;

class ScreenManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Previous = SetScreenControlTypes(&m_Types);
        // -1 stands for no tag. The tag is global and is given to the screens loaded after it is
        // set, so one left by another test would leak into this one.
        SetScreenTag(-1);
        Log().clear();
    }
    void TearDown() override {
        // Screens go first, while the control types that built their controls are still installed;
        // text tables are released after the screens that refer to them.
        ShutdownUi();
        SetScreenControlTypes(m_Previous);
        SetScreenTag(-1);
        K_ReleaseAllTextTables();
        Log().clear();
    }
    // Writes a layout of one button (and optionally a control type that is not built).
    K_String Write(const std::string& name, const std::string& textTable = "", bool broken = false) {
        LayoutFile file;
        file.m_Version = 1;
        file.m_TextTable = LayoutWriter::Wide(textTable);
        file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"Play", 0, 0, 1, 1, 1}));
        // The good button stays in the file beside the refused list box, so a broken layout also
        // shows that one bad control rejects the whole screen.
        if (broken) file.m_Lists[ListOf(4)].push_back(Record(ListOf(4), {"List", 0, 0, 1, 1, 2}));
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        return Path(name);
    }
    K_String Path(const std::string& name) {
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        return path;
    }

    TempDir m_Dir;
    TestTypes m_Types;
    ScreenControlTypes* m_Previous = nullptr;
};

TEST_F(ScreenManagerTest, CountsReferencesByPath) {
    const K_String path = Write("Menu.ksr");
    ScreenHandle first = LoadScreen(path);
    ASSERT_NE(first, nullptr);
    // The second load returns the same handle, and the log still has one line because the button
    // was built once.
    EXPECT_EQ(LoadScreen(path), first); // not read again
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(FindScreenByName(path), first);
    // The count holds the references beyond the first, so two loads give 1. The first release
    // takes it to 0 and the screen lives on; the second destroys it. After that the old handle
    // resolves to null and a further release returns null.
    EXPECT_EQ(GetScreen(first)->m_RefCount, 1u);
    EXPECT_EQ(ReleaseScreen(first), first);
    ASSERT_NE(GetScreen(first), nullptr);
    EXPECT_EQ(ReleaseScreen(first), first);
    EXPECT_EQ(GetScreen(first), nullptr);
    EXPECT_EQ(ReleaseScreen(first), nullptr);
    EXPECT_EQ(GetScreen(nullptr), nullptr);
    EXPECT_EQ(GetLoadedScreenCount(), 0u);
}

TEST_F(ScreenManagerTest, TagsScreensAndReleasesThemByTag) {
    const K_String untagged = Write("Main.ksr");
    ASSERT_NE(LoadScreen(untagged), nullptr);
    // SetScreenTag returns the tag it replaces: -1 here, and 4 when the tag is taken off again
    // below.
    EXPECT_EQ(SetScreenTag(4), -1);
    const K_String tagged = Write("Game.ksr");
    ScreenHandle game = LoadScreen(tagged);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(LoadScreen(tagged), game);
    const K_String other = Write("Map.ksr");
    ScreenHandle map = LoadScreen(other);
    EXPECT_EQ(SetScreenTag(-1), 4);
    EXPECT_EQ(GetScreen(game)->m_OwnerTag, 4);
    // Release by tag ignores the reference count, so every handle to these screens goes dead at
    // once, however often they were loaded. The screen loaded under -1 stays.
    ReleaseScreensByTag(4);
    EXPECT_EQ(GetScreen(game), nullptr); // loaded twice, gone at once
    EXPECT_EQ(GetScreen(map), nullptr);
    EXPECT_NE(FindScreenByName(untagged), nullptr);
    EXPECT_EQ(GetLoadedScreenCount(), 1u);
}

TEST_F(ScreenManagerTest, LeavesNothingLoadedForAFileItCannotUse) {
    const struct {
        const char* what;
        K_String path;
        const char* refusal;
    } cases[] = {
        {"missing", Path("Missing.ksr"), "the layout cannot be opened"},
        {"a type not built", Write("List.ksr", "", true), "ScreenListBox is not built"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last refusal is global; without clearing it, a message from the case before could
        // satisfy the check.
        K_ClearLastRefusal();
        EXPECT_EQ(LoadScreen(c.path), nullptr);
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
        // A failed load must leave neither a counted screen nor a name that can be found, or a
        // later load of the same path could get a half-built one.
        EXPECT_EQ(GetLoadedScreenCount(), 0u);
        EXPECT_EQ(FindScreenByName(c.path), nullptr);
    }
}

TEST_F(ScreenManagerTest, LoadsTheTextTableBesideTheLayout) {
    TextTableWriter table;
    table.AddEntry(1, u"Play");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(table.Build(bytes));
    // The layout asks for "Menu.txt" but the file on disk is Menu.kt: the manager swaps the
    // extension and looks in the layout's own folder, Menus.
    m_Dir.WriteFile("Menus/Menu.kt", std::string(bytes.begin(), bytes.end()));
    ScreenHandle handle = LoadScreen(Write("Menus/Menu.ksr", "Menu.txt"));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(K_GetTextTable(GetScreen(handle)->m_TextTable), nullptr);
    // The button's finish step already sees the table, so the table has to be loaded before the
    // controls are finished.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Play finish with table"}));
}

TEST_F(ScreenManagerTest, InvalidatesEveryLayout) {
    ScreenHandle a = LoadScreen(Write("A.ksr"));
    ScreenHandle b = LoadScreen(Write("B.ksr"));
    // Any value but 0 would do; it makes sure the zeros below come from the call and not from a
    // fresh screen.
    for (ScreenHandle handle : {a, b}) GetScreen(handle)->m_LastWidth = GetScreen(handle)->m_LastHeight = 600;
    InvalidateScreenLayouts();
    for (ScreenHandle handle : {a, b}) {
        EXPECT_EQ(GetScreen(handle)->m_LastWidth, 0u);
        EXPECT_EQ(GetScreen(handle)->m_LastHeight, 0u);
    }
}

TEST_F(ScreenManagerTest, StartsTheInterfaceAndTearsItDown) {
    DisplayModeSettings settings{};
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    // InitUi needs a running rasterizer, so this comes first and Rasterizer::Shutdown comes after
    // ShutdownUi.
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    K_String models;
    models.SetWide(m_Dir.Engine("Interface/Models/").c_str());
    ASSERT_TRUE(InitUi(models));
    // Nothing in the test makes this folder; InitUi creates it.
    EXPECT_TRUE(m_Dir.Exists("Interface/Models"));
    EXPECT_NE(GetScreenMaterial(), nullptr);
    EXPECT_NE(GetInterfaceUvAnimCache(), nullptr);
    EXPECT_NE(GetUiModelSystem(), nullptr);
    ScreenHandle handle = LoadScreen(Write("Menu.ksr"));
    ASSERT_NE(handle, nullptr);
    ShutdownUi();
    // The screen was not released by hand: ShutdownUi drops it, and the handle kept here resolves
    // to null instead of dangling.
    EXPECT_EQ(GetScreen(handle), nullptr);
    EXPECT_EQ(GetScreenMaterial(), nullptr);
    EXPECT_EQ(GetUiModelSystem(), nullptr);
    Rasterizer::Shutdown();
}

// With no Rasterizer::Init before it, InitUi must fail and leave none of its parts behind, neither
// material nor cache nor model system.
TEST_F(ScreenManagerTest, FailsToStartWithoutARasterizer) {
    K_String models;
    models.SetWide(m_Dir.Engine("Models/").c_str());
    EXPECT_FALSE(InitUi(models));
    EXPECT_EQ(GetScreenMaterial(), nullptr);
    EXPECT_EQ(GetInterfaceUvAnimCache(), nullptr);
    EXPECT_EQ(GetUiModelSystem(), nullptr);
}

// Under SDL's dummy video driver, whose clipboard keeps the text inside SDL.
TEST(ClipboardTest, CopiesAndPastesEveryPlaneOfUnicode) {
    // SDL reads this variable when video starts, so it must be set before StartVideo.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(platform::StartVideo());
    // SDL's clipboard holds UTF-8 while K_String is UTF-16, so the texts cover sequences of two
    // bytes (Greek), three (Korean), four (U+1F600, a surrogate pair in UTF-16) and one.
    const std::u16string texts[] = {u"\u0391\u03b8\u03ae\u03bd\u03b1", u"\ud55c\uad6d\uc5b4",
                                    u"x\U0001F600y", u"plain"};
    for (const std::u16string& text : texts) {
        K_String copied;
        copied.SetWide(text.c_str());
        CopyTextToClipboard(copied);
        K_String pasted;
        PasteTextFromClipboard(pasted);
        ASSERT_NE(pasted.GetWide(), nullptr);
        EXPECT_EQ(std::u16string(pasted.GetWide()), text);
    }
    K_String empty;
    // The clipboard still holds "plain" from the loop. That "kept" survives shows two things:
    // copying an empty string empties the clipboard, and pasting from an empty clipboard leaves
    // the target as it was.
    CopyTextToClipboard(empty);
    K_String kept;
    kept.SetWide(u"kept");
    PasteTextFromClipboard(kept);
    EXPECT_EQ(std::u16string(kept.GetWide()), u"kept");
    platform::StopVideo();
}

} // namespace screen_manager_test
