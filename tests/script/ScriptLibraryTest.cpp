/*
 * Checks the way from a script's name to callable entry points: the name is turned into a library
 * file name, the file is looked up in the game's script folder, and its functions are bound to
 * pointers. Prebuilt modules are copied into a temporary game folder under the names each test
 * needs, then opened through ScriptLibrary. Names with path parts, absent files and modules with
 * unresolved symbols must be refused with a reason. The last test runs a bound function through
 * the thread pool to see an exception contained.
 */
#include "script/ScriptLibrary.h"

#include "support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace {

using testing_support::TempDir;

TEST(ScriptLibraryName, BareNamesOnly) {
    struct Case {
        const char* name;
        int expansion;
        const char* file; // null: refused
    };
    // One known extension is cut from the end, so "Mission3.old.dll" keeps ".old". The expansion
    // flag changes the suffix from _F to _F_EXP. Names that are empty after the cut, or contain
    // separators or control characters, are refused.
    const Case cases[] = {
        {"Vovivu Intro.dll", 0, "Vovivu Intro_F.so"},
        {"Tutorial 1.rnw", 0, "Tutorial 1_F.so"},
        {"Mission3", 1, "Mission3_F_EXP.so"},
        {"Mission3.old.dll", 0, "Mission3.old_F.so"},
        {"", 0, nullptr},
        {".dll", 0, nullptr},
        {"..", 0, nullptr},
        {"../Mission3", 0, nullptr},
        {"Scripts/Mission3", 0, nullptr},
        {"Scripts\\Mission3", 0, nullptr},
        {"/tmp/evil", 0, nullptr},
        {"Mission\n3", 0, nullptr},
    };
    for (const Case& c : cases) {
        // A preset value shows that a refusal leaves the caller's string untouched.
        std::string file = "unchanged";
        EXPECT_EQ(BuildScriptLibraryName(K_String("%s", c.name), c.expansion, &file), c.file ? 1 : 0)
            << c.name;
        EXPECT_EQ(file, c.file ? c.file : "unchanged") << c.name;
    }
}

// Returns an empty string if the module cannot be opened, in which case the test fails later, when
// the library is opened. Binary mode keeps the bytes exact.
std::string ReadModule(const char* path) {
    FILE* file = fopen(path, "rb");
    std::string bytes;
    if (!file) return bytes;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

TEST(ScriptLibrary, FindsTheLibraryIgnoringCaseAndBindsTheEntryPointsItHas) {
    TempDir game;
    // Folder and file differ in case from the name asked for below, which matters on a
    // case-sensitive file system.
    game.WriteFile("scripts/VOVIVU INTRO_F.so", ReadModule(KAIDOMAR_MODULE_FullScript));
    game.WriteFile("scripts/Quiet_F_EXP.so", ReadModule(KAIDOMAR_MODULE_NoEventScript));

    ScriptLibrary full;
    ASSERT_EQ(full.Open(game.Path(), K_String("Vovivu Intro.dll"), 0), 1) << full.GetError();
    // Opening the same path again yields the image already loaded, so the counters read here are
    // those the bound functions change.
    platform::SharedLibrary same; // the script's own data, read through a second handle
    ASSERT_EQ(same.Open(full.GetPath()), 1);
    auto counts = reinterpret_cast<int* (*)()>(same.FindSymbol("ScriptCounts"))();
    ASSERT_TRUE(full.m_Setup && full.m_Event && full.m_Skip && full.m_Abort);
    full.m_Setup(nullptr);
    full.m_Event(nullptr, static_cast<BSEvent>(7), 2, 3);
    full.m_Skip(nullptr);
    full.m_Abort(nullptr);
    // Setup ran once, the event code was 7, its two values add up to 5 (2 + 3), and skip and abort
    // ran once each.
    EXPECT_EQ((std::vector<int>(counts, counts + 5)), (std::vector<int>{1, 7, 5, 1, 1}));
    full.Close();
    EXPECT_EQ(full.m_Setup, nullptr);

    ScriptLibrary quiet;
    EXPECT_EQ(quiet.Open(game.Path(), K_String("Quiet"), 0), 0); // only the expansion one exists
    ASSERT_EQ(quiet.Open(game.Path(), K_String("Quiet"), 1), 1) << quiet.GetError();
    EXPECT_NE(quiet.m_Setup, nullptr);
    // An entry point the module lacks stays null without failing Open, so callers must test the
    // pointer before use.
    EXPECT_EQ(quiet.m_Event, nullptr);
    EXPECT_EQ(quiet.m_Skip, nullptr);
}

TEST(ScriptLibrary, RefusesMissingUnboundAndNonBareLibraries) {
    TempDir game;
    game.WriteFile("Scripts/Unbound_F.so", ReadModule(KAIDOMAR_MODULE_UnboundScript));
    game.WriteFile("Scripts/Full_F.so", ReadModule(KAIDOMAR_MODULE_FullScript));
    struct Case {
        const char* name;
        const char* reasonPart;
    };
    // The third name would lead to Full_F.so, which exists, so its refusal comes from the form of
    // the name and not from a missing file.
    const Case cases[] = {
        {"Unbound", "KaidomarInternalNotExported"},
        {"Missing", "Missing_F.so"},
        {"../Scripts/Full", "not a bare name"},
    };
    for (const Case& c : cases) {
        ScriptLibrary library;
        EXPECT_EQ(library.Open(game.Path(), K_String("%s", c.name), 0), 0) << c.name;
        EXPECT_FALSE(library.IsOpen());
        EXPECT_NE(library.GetError().find(c.reasonPart), std::string::npos) << library.GetError();
    }
}

// An exception leaving a library's entry point ends that call only.
TEST(ScriptLibrary, AThrowingEntryPointIsCaughtAtTheCallBoundary) {
    TempDir game;
    game.WriteFile("Scripts/Throwing_F.so", ReadModule(KAIDOMAR_MODULE_ThrowingScript));
    ScriptLibrary library;
    ASSERT_EQ(library.Open(game.Path(), K_String("Throwing"), 0), 1) << library.GetError();
    // Stands in as the pool's host and counts the faults reported to it.
    struct Faults : ScriptPoolHost {
        int count = 0;
        void ReportCallFault(RiziruScriptInterface*, const char*) override { ++count; }
    } faults;
    gScriptThreadPool.Init();
    gScriptThreadPool.SetHost(&faults);
    gScriptThreadPool.CallScript(library.m_Setup, nullptr);
    EXPECT_EQ(faults.count, 1);
    EXPECT_EQ(gScriptThreadPool.GetWaitingCount(), 0u);
    gScriptThreadPool.Shutdown();
    // The host is a local object, so the global pool must let go of it before the test returns.
    gScriptThreadPool.SetHost(nullptr);
}

} // namespace
