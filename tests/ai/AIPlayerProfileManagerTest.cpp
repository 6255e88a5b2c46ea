// The computer players' profiles as the game reads them from the "AIProfiles" folder, and the
// list operations: clamping, difficulty, names, and profiles received from a peer.
#include "ai/AIPlayerProfileManager.h"
#include "k_standard/K_String.h"
#include "platform/Profile.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>
#include <unistd.h>

namespace aiprofile_test {

using testing_support::TempDir;

// Tests AI profiles at three levels: one file read by ReadAIProfileFile, the list
// AIPlayerProfileManager builds and edits, and the command-line tool that turns profile text into
// the game's file and back. The list tests run with a temporary directory as the working
// directory, because Load takes no path. Names come back as K_String, so Narrow copies them into
// std::string, a null pointer becoming an empty string, to compare them by content.
std::string Narrow(const K_String& s) {
    const char* p = s.GetNarrow();
    return p ? p : "";
}

struct FileCase {
    const char* m_Name;
    std::string m_Text;
    std::string m_DisplayName;
    float m_Aggressiveness;
    float m_Memory;
    float m_Others; // every other value
};

// The padding alone is as long as the limit, so the valid settings in front push the file past it.
// Its row in kFiles expects 50 rather than 10: an oversized file is ignored whole, not read up to
// the limit.
std::string Big() {
    std::string text = "[AIPlayerSettings]\nName=Huge\nAggressiveness=10\n";
    text.append(platform::kProfileFileLimit, ';');
    return text;
}

// A bad number is not the same as a missing one: "abc" reads as 0 and "12.5x" as 12.5, while a key
// that is absent or outside the section leaves 50. 1e40 is beyond a float's range yet still ends
// at 100. A file without a Name gets "Bad Filename" even when its values are read.
const FileCase kFiles[] = {
    {"clamped", "[AIPlayerSettings]\nName=Stern\nAggressiveness=250\nMemory=-3\n", "Stern", 100, 0, 50},
    {"no section", "Name=Lost\nAggressiveness=10\n", "Bad Filename", 50, 50, 50},
    {"not a number", "[AIPlayerSettings]\nName=Odd\nAggressiveness=abc\nMemory=12.5x\n", "Odd", 0, 12.5f, 50},
    {"too large for a float", "[AIPlayerSettings]\nAggressiveness=1e40\nMemory=-1e40\n", "Bad Filename", 100, 0, 50},
    {"over the reader's limit", Big(), "Bad Filename", 50, 50, 50},
};

TEST(AIProfileFile, ReadsNamesAndClampedValuesAsTheGameDoes) {
    TempDir dir;
    for (const FileCase& c : kFiles) {
        dir.WriteFile("p.ini", c.m_Text);
        // A fresh profile for each case, so no value left by the previous file can satisfy the
        // checks.
        AIPlayerProfile p;
        ReadAIProfileFile(dir.Native("p.ini"), p);
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(Narrow(p.m_DisplayName), c.m_DisplayName);
        EXPECT_EQ(p.m_Values[kAIAggressiveness], c.m_Aggressiveness);
        EXPECT_EQ(p.m_Values[kAIMemory], c.m_Memory);
        for (int k = 0; k < kAIProfileValueCount; ++k) {
            if (k == kAIAggressiveness || k == kAIMemory) continue;
            EXPECT_EQ(p.m_Values[k], c.m_Others) << k;
        }
    }
}

class AIProfileList : public testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_Old = cwd;
        ASSERT_EQ(chdir(m_Dir.Path().c_str()), 0);
        // Must follow the chdir, so that the program directory is taken from the temporary one;
        // TearDown does the same on the way back.
        RefreshProgramDirectory();
        // Set before Load, which puts the default profile at index 0 under this name.
        m_Manager.SetDefaultName(K_String("Default"));
    }
    void TearDown() override {
        EXPECT_EQ(chdir(m_Old.c_str()), 0);
        RefreshProgramDirectory();
    }
    TempDir m_Dir;
    std::string m_Old;
    AIPlayerProfileManager m_Manager;
};

// The default comes first, then every file of the folder (any extension) by name.
TEST_F(AIProfileList, LoadsTheDefaultThenTheFolderSortedByName) {
    // Written out of order and in mixed case: a plain byte sort of the file names would put
    // "Builder.txt" before "balanced", which is not the order expected below.
    m_Dir.WriteFile("AIProfiles/raider.ini", "[AIPlayerSettings]\nName=Raider\nHarassment=90\n");
    m_Dir.WriteFile("AIProfiles/Builder.txt", "[AIPlayerSettings]\nName=Builder\nIntelligence=80\n");
    m_Dir.WriteFile("AIProfiles/balanced", "[AIPlayerSettings]\nName=Balanced\n");
    ASSERT_EQ(m_Manager.Load(), 1);
    ASSERT_EQ(m_Manager.GetCount(), 4u);
    const char* names[] = {"Default", "Balanced", "Builder", "Raider"};
    const char* files[] = {"No FileName", "balanced", "Builder.txt", "raider.ini"};
    for (uint32_t i = 0; i < 4; ++i) {
        K_String name;
        m_Manager.GetProfileName(i, name);
        EXPECT_EQ(Narrow(name), names[i]);
        EXPECT_EQ(Narrow(m_Manager.GetProfile(i)->m_FileName), files[i]);
    }
    EXPECT_EQ(m_Manager.GetValue(3, kAIHarassment), 90.0f);
    K_String none;
    m_Manager.GetProfileName(99, none);
    EXPECT_EQ(Narrow(none), "No Name");
    EXPECT_EQ(m_Manager.GetProfile(4), nullptr);

    // Difficulty sets the default profile's Intelligence only.
    const float byDifficulty[] = {15, 30, 45};
    for (int d = 0; d < 3; ++d) {
        m_Manager.SetDifficulty(d);
        EXPECT_EQ(m_Manager.GetValue(0, kAIIntelligence), byDifficulty[d]);
    }
    // There is no difficulty 7; the Intelligence of 45 set by difficulty 2 stands.
    m_Manager.SetDifficulty(7);
    EXPECT_EQ(m_Manager.GetValue(0, kAIIntelligence), 45.0f);
    EXPECT_EQ(m_Manager.GetValue(2, kAIIntelligence), 80.0f);

    // Keys outside 1..11 and unknown profiles change nothing; values clamp.
    m_Manager.SetValue(1, 0, 10.0f);
    m_Manager.SetValue(9, 1, 10.0f);
    // Key 1 is the value read back as kAIAggressiveness, and 300 comes down to 100.
    m_Manager.SetValue(1, 1, 300.0f);
    EXPECT_EQ(m_Manager.GetValue(1, kAIAggressiveness), 100.0f);
}

// A peer's values are clamped, a non-number reads 0, and the same profile sent again is reused.
TEST_F(AIProfileList, ProfilesFromAPeerAreCheckedAndReused) {
    // No profile folder exists here, yet Load succeeds with the default alone, so the first peer
    // profile gets index 1.
    ASSERT_EQ(m_Manager.Load(), 1);
    float values[kAIProfileValueCount];
    for (float& v : values) v = 40.0f;
    values[0] = std::numeric_limits<float>::quiet_NaN();
    // Infinity counts as a non-number and gives 0, whereas the finite 1e30 below is clamped to
    // 100.
    values[1] = std::numeric_limits<float>::infinity();
    values[2] = -5.0f;
    values[3] = 1e30f;
    const uint32_t first = m_Manager.AddProfile(K_String("Host"), values);
    EXPECT_EQ(first, 1u);
    const AIPlayerProfile* p = m_Manager.GetProfile(first);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Values[0], 0.0f);
    EXPECT_EQ(p->m_Values[1], 0.0f);
    EXPECT_EQ(p->m_Values[2], 0.0f);
    EXPECT_EQ(p->m_Values[3], 100.0f);
    EXPECT_TRUE(p->m_FileName.IsEmpty());
    // NaN never equals itself, so the repeat can only be found by comparing cleaned values, not
    // the raw ones.
    EXPECT_EQ(m_Manager.AddProfile(K_String("Host"), values), first);
    // One differing value under the same name is enough for a new entry: the default plus two peer
    // profiles make 3.
    values[4] = 41.0f;
    EXPECT_EQ(m_Manager.AddProfile(K_String("Host"), values), 2u);
    EXPECT_EQ(m_Manager.GetCount(), 3u);
}

// The tool's form round-trips: a source built and dumped gives its lines back, and the dump of a
// built file builds the same bytes again; the demo's profiles are in that form.
TEST(AIProfileTool, BuildAndDumpRoundTrip) {
    TempDir dir;
    const std::string kdata = KDATA_PATH;
    for (const char* name : {"builder", "raider", "balanced"}) {
        SCOPED_TRACE(name);
        const std::string source = std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/AIProfiles/" + name + ".txt";
        std::string out;
        ASSERT_EQ(testing_support::RunCommand("'" + kdata + "' aiprofile build '" + source + "' '" +
                                                  dir.Native("a.ini") + "' 2>&1",
                                              &out),
                  0)
            << out;
        std::string dumped;
        // Unlike the first build, stderr is not merged in, because this output is used as source
        // text for the second build.
        ASSERT_EQ(testing_support::RunCommand("'" + kdata + "' aiprofile dump '" + dir.Native("a.ini") + "'", &dumped), 0);
        dir.WriteFile("again.txt", dumped);
        ASSERT_EQ(testing_support::RunCommand("'" + kdata + "' aiprofile build '" + dir.Native("again.txt") + "' '" +
                                                  dir.Native("b.ini") + "'",
                                              &out),
                  0);
        EXPECT_EQ(dir.ReadFile("a.ini"), dir.ReadFile("b.ini"));
        std::string lines;
        std::ifstream src(source);
        for (std::string line; std::getline(src, line);)
            if (!line.empty() && line[0] != '#') lines += line + "\n";
        EXPECT_EQ(dumped, lines);
    }
}

} // namespace aiprofile_test
