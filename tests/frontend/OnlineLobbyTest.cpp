// The level catalogue (what is listed, in which order, removal), the start rule over the
// set-up's slots, and the computer slots' profile lines.
#include "FrontEndFixture.h"
#include "ai/AIPlayerProfileManager.h"
#include "buildings/GameSetup.h"
#include "frontend/OnlineLobby.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend_test {
namespace {

// Level files are written into a temporary program folder, scanned into the catalogue, and read
// back by index as display texts and file names. A scan has to follow each change of files or of
// the expansion switch, because the catalogue is filled by ScanLevels and then only queried. The
// catalogue and gGameSetup outlive a test, so teardown releases and resets them before the folder
// goes. The start rule and the computer lines work on local GameSetup objects instead, with the
// slots filled by hand.
class LevelCatalogueTest : public ProgramFolder {
protected:
    void TearDown() override {
        OnlineLobby::Release();
        gGameSetup.Reset();
        ProgramFolder::TearDown();
    }
    // Asks for index 0, 1, 2 and so on until the catalogue answers 0, so the loop relies on the
    // accessor refusing the first index past the end.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        K_String text;
        for (uint32_t i = 0; OnlineLobby::GetLevelText(int32_t(i), text); ++i) texts.push_back(Narrow(text));
        return texts;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        K_String file;
        for (uint32_t i = 0; OnlineLobby::GetLevelFile(int32_t(i), file); ++i) files.push_back(Narrow(file));
        return files;
    }
};

TEST_F(LevelCatalogueTest, ListsReadableLevelsSortedByTheirText) {
    // The last number leads the display text, so it dominates the order: "2 - Zulu" comes before
    // "4 - Alpha" although Zulu sorts after Alpha by name.
    WriteLevel("Four.rnw", "Alpha", 0, 4);
    WriteLevel("Two.rnw", "Zulu", 0, 2);
    WriteLevel("a.rnw", "Same", 0, 3);
    WriteLevel("b.rnw", "same", 0, 3); // equal without case: keeps the folder's order
    // A .kme level is listed only while m_bExpansion is set; it is missing from the first scan and
    // leads the second.
    WriteLevel("Expansion.kme", "Isle", 0, 2);
    // The 0x8000 flag keeps a readable level out of both scans, and FindLevelFile then gives -1
    // for it.
    WriteLevel("Hidden.rnw", "Secret", 0, 2, 0x8000);
    // With an empty name the text falls back to the file name without its extension.
    WriteLevel("100%s %n.rnw", "", 0, 5); // a name is text, never a format
    m_Dir.WriteFile("Levels/Broken.rnw", std::string(40, '\x7f'));
    m_Dir.WriteFile("Levels/readme.txt", "levels");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);

    gGameSetup.m_bExpansion = 0;
    OnlineLobby::ScanLevels();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"2 - Zulu", "3 - Same", "3 - same", "4 - Alpha",
                                                 "5 - 100%s %n"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"Two.rnw", "a.rnw", "b.rnw", "Four.rnw", "100%s %n.rnw"}));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_EQ(std::string(after), std::string(here)); // the scan never moves the current folder

    gGameSetup.m_bExpansion = 1;
    OnlineLobby::ScanLevels();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"2 - Isle", "2 - Zulu", "3 - Same", "3 - same",
                                                 "4 - Alpha", "5 - 100%s %n"}));
    // The lookup ignores case. In the second scan Isle, Zulu, Same and same take rows 0 to 3,
    // which leaves row 4 for Four.rnw.
    EXPECT_EQ(OnlineLobby::FindLevelFile(K_String("four.RNW")), 4);
    EXPECT_EQ(OnlineLobby::FindLevelFile(K_String("Hidden.rnw")), -1);

    // Six levels are listed, so 6 is the first index past the end. A refused call must leave the
    // output string as it was.
    K_String file("untouched");
    EXPECT_EQ(OnlineLobby::GetLevelFile(6, file), 0);
    EXPECT_EQ(OnlineLobby::GetLevelFile(-1, file), 0);
    EXPECT_EQ(Narrow(file), "untouched");
}

TEST_F(LevelCatalogueTest, RemovingALevelRefillsTheList) {
    WriteLevel("One.rnw", "One", 0, 2);
    WriteLevel("Two.rnw", "Two", 0, 2);
    OnlineLobby::ScanLevels();
    ScreenListBox list;
    OnlineLobby::FillLevelList(&list);
    EXPECT_EQ(list.GetItemCount(), 2u);
    OnlineLobby::RemoveLevel(0, nullptr); // no list: nothing happens
    OnlineLobby::RemoveLevel(2, &list);   // past the end: nothing happens
    EXPECT_EQ(OnlineLobby::GetLevelCount(), 2u);
    // Removal works on the catalogue and the list box together: the old row 1 moves up to row 0 in
    // both.
    OnlineLobby::RemoveLevel(0, &list);
    EXPECT_EQ(Files(), std::vector<std::string>{"Two.rnw"});
    ASSERT_EQ(list.GetItemCount(), 1u);
    K_String text;
    ASSERT_EQ(list.GetItemText(0, text), 1);
    EXPECT_EQ(Narrow(text), "2 - Two");
}

struct StartCase {
    const char* what;
    std::vector<int> teams; // one in-use slot per entry; -1 an in-use slot that is not ready
    int expected;
};

TEST(CanStartGameTest, NeedsTwoReadyPlayersOnMoreThanOneSideOrNoTeams) {
    // Teams 5 and 6 count neither as a player nor as a side: {0, 5} may not start, while {0, 3}
    // may.
    const StartCase cases[] = {
        {"three without teams", {0, 0, 0}, 1},
        {"one team", {2, 2}, 0},
        {"two teams", {1, 2}, 1},
        {"alone", {0}, 0},
        {"alone with a vacant slot", {0, 5}, 0},
        {"a slot not ready", {1, 2, -1}, 0},
        {"one team and a vacant slot", {3, 3, 6}, 0},
        {"no team beside a team", {0, 3}, 1},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameSetup setup;
        for (size_t i = 0; i < c.teams.size(); ++i) {
            GameSetupSlot& slot = setup.m_Slots[i];
            slot.m_InUse = 1;
            // Readiness is carried by m_Word0. An entry of -1 clears it and takes team 1, since -1
            // itself would turn into 65535 in the unsigned team field.
            slot.m_Word0 = c.teams[i] >= 0 ? 1 : 0;
            slot.m_Team = uint16_t(c.teams[i] >= 0 ? c.teams[i] : 1);
        }
        EXPECT_EQ(OnlineLobby::CanStartGame(setup), c.expected);
    }
}

using ComputerPlayerInfoTest = ProgramFolder;

TEST_F(ComputerPlayerInfoTest, AFixedComputerProfileGivesTwelveLines) {
    gAIPlayerProfileManager.SetDefaultName(K_String("Default"));
    gAIPlayerProfileManager.Load();
    GameSetup setup;
    setup.m_Slots[1].m_State = kSlotComputer;
    setup.m_Slots[1].m_AIProfile = 0;
    ScreenControl control;
    ASSERT_EQ(OnlineLobby::GetComputerPlayerInfo(setup, 1, &control), 1);
    EXPECT_EQ(control.m_TooltipOn, 1u);
    const std::vector<K_String>& lines = OnlineLobby::GetComputerPlayerInfoLines(1);
    // The labels run from T369 to T380, which makes 380 - 369 + 1 = 12 lines.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(Narrow(lines[0]), "T369 = Default");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the value open.
    EXPECT_EQ(Narrow(lines[1]).rfind("T370 = ", 0), 0u);
    EXPECT_EQ(Narrow(lines[11]).rfind("T380 = ", 0), 0u);

    // A random profile, a human slot, a slot outside 0..7 or no control: no lines, no tooltip.
    setup.m_Slots[1].m_Word2 = 1;
    EXPECT_EQ(OnlineLobby::GetComputerPlayerInfo(setup, 1, &control), 0);
    // The successful call above had set the tooltip, so a refusal has to clear it, and the stored
    // lines with it.
    EXPECT_EQ(control.m_TooltipOn, 0u);
    EXPECT_TRUE(OnlineLobby::GetComputerPlayerInfoLines(1).empty());
    setup.m_Slots[2].m_State = kSlotHuman;
    EXPECT_EQ(OnlineLobby::GetComputerPlayerInfo(setup, 2, &control), 0);
    EXPECT_EQ(OnlineLobby::GetComputerPlayerInfo(setup, 8, &control), 0);
    EXPECT_EQ(OnlineLobby::GetComputerPlayerInfo(setup, 1, nullptr), 0);
    // The profile manager is global; its loaded profiles must not reach the next test.
    gAIPlayerProfileManager.Reset();
}

} // namespace
} // namespace frontend_test
