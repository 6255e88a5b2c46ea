// The help pages on generated layouts: turning forward and back round the four pages, closing,
// and the all-or-nothing set-up of the four pages.
#include "../screens/ScreenTestControls.h"

#include "formats/LayoutWriter.h"
#include "interface/Console.h"
#include "interface/HelpPages.h"
#include "interface/Interface2D.h"
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace help_pages_test {

using namespace screen_test;

// Takes the place of the console's layout lookup. An id in m_Layouts loads from a real file on
// disk, and an id that is not there gives nullptr, so erasing one entry is enough to make that
// page fail to load.
class Pages : public ConsoleSeams {
public:
    ScreenHandle LoadLayout(int32_t screenId) override {
        auto found = m_Layouts.find(screenId);
        return found == m_Layouts.end() ? nullptr : ::LoadScreen(found->second);
    }
    std::map<int32_t, K_String> m_Layouts;
};

class HelpPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        interface2d_globals::BuildInterface2D();
        // The earlier control types are kept so that TearDown can put them back; the setting
        // outlives this fixture.
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        SetConsoleSeams(&m_Pages);
        // The state is global, so it starts from a default one here and no page or index of an
        // earlier test can count.
        HelpPages::GetState() = HelpPages::State();
        // Console type 3's pages: A 48, B 34, C 33, D 47.
        for (int32_t id : {48, 34, 33, 47}) {
            LayoutFile file;
            file.m_Version = 1;
            for (uint32_t button : {96u, 97u, 650u})
                file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"b", 0.001f * float(button), 0, 0.001f, 0.01f, button}));
            const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
            const std::string name = "Interface/H" + std::to_string(id) + ".ksr";
            m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
            m_Pages.m_Layouts[id].SetWide(m_Dir.Engine(name).c_str());
        }
    }
    void TearDown() override {
        // The layer and the console's slot let go of their pages before Release runs, and the
        // seams stay in place until the state has been reset.
        gInterface2D.GetLayer(0).Clear();
        Console::GetState().m_SubScreens[HelpPages::kSlot] = nullptr;
        HelpPages::Release();
        HelpPages::GetState() = HelpPages::State();
        SetConsoleSeams(nullptr);
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        interface2d_globals::DestroyInterface2D();
        screen_test::Log().clear();
    }
    // The page on top of the in-game layer, as a letter.
    char TopPage() {
        const HelpPages::State& s = HelpPages::GetState();
        // The index becomes the letter, so page 3 gives 'D'. A top screen that is none of the four
        // gives '?', which then shows up in the compared string.
        for (int32_t i = 0; i < 4; ++i)
            if (gInterface2D.GetLayer(0).GetTop() == ::GetScreen(s.m_Pages[i])) return char('A' + i);
        return '?';
    }

    testing_support::TempDir m_Dir;
    TestTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    Pages m_Pages;
};

// Console types count from 1 and pages from 0, so type 0 and page 4 are each just outside the
// table and give -1. Turning wraps at both ends: forward from 3 gives 0, back from 0 gives 3.
TEST(HelpPagesOrder, LayoutsAndTurning) {
    EXPECT_EQ(HelpPages::PageLayout(1, 0), 22);
    EXPECT_EQ(HelpPages::PageLayout(4, 3), 131);
    EXPECT_EQ(HelpPages::PageLayout(0, 0), -1);
    EXPECT_EQ(HelpPages::PageLayout(2, 4), -1);
    EXPECT_EQ(HelpPages::NextPage(3), 0);
    EXPECT_EQ(HelpPages::PreviousPage(0), 3);
    EXPECT_EQ(HelpPages::PreviousPage(2), 1);
}

TEST_F(HelpPagesTest, NextFourTimesComesBackToAAndPreviousFromAShowsD) {
    const ScreenHandle first = HelpPages::Setup(3);
    ASSERT_NE(first, nullptr);
    // The test itself puts the first page into the slot and on the layer. From then on OnButton
    // has to move both, which the checks of TopPage and m_SubScreens follow.
    Console::GetState().m_SubScreens[HelpPages::kSlot] = first;
    gInterface2D.GetLayer(0).PushScreen(first);
    std::string seen(1, TopPage());
    // Starting from A, four turns forward add B, C, D and A; the turn back then wraps to D, which
    // makes "ABCDAD".
    for (int i = 0; i < 4; ++i) {
        HelpPages::OnButton(HelpPages::kNext);
        seen += TopPage();
    }
    HelpPages::OnButton(HelpPages::kPrevious);
    seen += TopPage();
    EXPECT_EQ(seen, "ABCDAD");
    EXPECT_EQ(Console::GetState().m_SubScreens[HelpPages::kSlot], HelpPages::GetState().m_Pages[3]);
    // A button of a page that is not up yet does nothing.
    HelpPages::GetState().m_bPageUp = 0;
    HelpPages::OnButton(HelpPages::kNext);
    EXPECT_EQ(TopPage(), 'D');
}

TEST_F(HelpPagesTest, AllFourPagesOrNone) {
    // 33 is the third page, C, so A and B still have layouts. The set-up must nevertheless end
    // with no current page and an empty first entry.
    m_Pages.m_Layouts.erase(33);
    EXPECT_EQ(HelpPages::Setup(3), nullptr);
    EXPECT_EQ(HelpPages::GetState().m_Current, -1);
    EXPECT_EQ(HelpPages::GetState().m_Pages[0], nullptr);
}

} // namespace help_pages_test
