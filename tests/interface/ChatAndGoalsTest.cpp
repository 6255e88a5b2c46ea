// The chat entry (Enter sends, Escape or a lost focus throws the line away, game input comes
// back) and the goals screen (SetGoal before set-up and with an unknown id, the skirmish's map
// and rules whatever SetGoal did, closing back to the menu or, when a script opened it, into
// the game).
#include "MenuFixture.h"

#include "formats/TextTableWriter.h"
#include "interface/ChatInputBox.h"
#include "interface/Console.h"
#include "interface/GoalsScreen.h"
#include "interface/InputCommandMaps.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Screen.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chat_and_goals_test {

using menu_fixture::MenuWorld;
using menu_fixture::Narrow;

// Stands in for the game behind the menus: keeps the chat lines that were sent and answers with a
// fixed level name and game type.
class Lines : public menu_fixture::MenuSeams {
public:
    // An empty line is stored too, so sending "" can be told from sending nothing.
    void SendChatLine(const K_String& text) override { m_Lines.push_back(Narrow(text)); }
    void GetLevelName(K_String& out) override { out.SetNarrow("Twin Paddies"); }
    int32_t GetGameType() override { return m_GameType; }
    std::vector<std::string> m_Lines;
    int32_t m_GameType = 2;
};

class ChatAndGoals : public MenuWorld {
protected:
    // Writes a real goal table to the test folder and loads it back. Only ids 1 and 6 exist, which
    // makes 99 an unknown goal.
    void SetUp() override {
        MenuWorld::SetUp();
        m_Lines.m_pFolder = &m_Saves;
        SetInGameMenuSeams(&m_Lines);
        SetInterfaceSeams(&m_Lines);
        TextTableWriter writer;
        writer.AddEntryUtf8(1, "Hold the paddies.");
        writer.AddEntryUtf8(6, "Victory");
        ASSERT_TRUE(writer.WriteFile(m_Saves.Native("Goals.ktE")));
        // Set before loading: the path below is just "Goals", and the language letter matches the
        // end of the file name "Goals.ktE".
        K_SetTextTableLanguage(u'E');
        K_String path;
        path.SetWide(m_Saves.Engine("Goals").c_str());
        m_Table = K_LoadTextTable(path);
        ASSERT_NE(m_Table, nullptr);
        GoalsScreen::SetTextTable(m_Table);
    }
    // The goals screen lets go of the table before it is released, and the base class is torn down
    // last.
    void TearDown() override {
        GoalsScreen::SetTextTable(nullptr);
        GoalsScreen::Reset();
        K_ReleaseTextTable(m_Table);
        MenuWorld::TearDown();
    }
    // Mode 0 is used for the campaign and 2 for the skirmish. The console type is set to 0 first,
    // so that asking for type 1 is a change even when a test starts a second console.
    void StartConsole(int32_t sessionMode) {
        Console::SetGame(sessionMode, 0);
        gInterface2D.m_ConsoleType = 0;
        ASSERT_EQ(gInterface2D.SetConsole(1, nullptr), 1);
    }
    static K_Screen* Top() { return gInterface2D.GetTopScreen(); }
    // Reads the rows of the goals list as shown. A missing screen or list control gives an empty
    // result, the same as a list without rows.
    static std::vector<std::string> Goals() {
        std::vector<std::string> items;
        K_Screen* pScreen = GetScreen(Console::GetState().m_SubScreens[7]);
        auto* pList = pScreen ? dynamic_cast<ScreenListBox*>(pScreen->FindControl(347)) : nullptr;
        K_String text;
        for (uint32_t i = 0; pList && i < pList->GetItemCount(); ++i) {
            pList->GetItemText(i, text);
            items.push_back(Narrow(text));
        }
        return items;
    }
    // Runs two frames 250 ms apart to carry a screen through its opening or closing. The extra 10
    // ms keep time rising between calls: frames at 1000 and 1250, then the next slide from 1260.
    void Slide() {
        Frame(m_Time);
        m_Time += 250;
        Frame(m_Time);
        m_Time += 10;
    }

    Lines m_Lines;
    K_TextTableHandle m_Table = nullptr;
    uint32_t m_Time = 1000;
};

TEST_F(ChatAndGoals, ChatSendsOnEnterAndThrowsAwayOtherwise) {
    StartConsole(2);
    // Set beforehand so that the last check of a round can tell that the box gave the context
    // back.
    gInputCommandMaps.SetContext(kContextGame);
    struct Case {
        const char* typed;
        int how; // 0 Enter, 1 Escape, 2 focus lost
        std::vector<std::string> sent;
    };
    const Case cases[] = {{"hello", 0, {"hello"}}, {"", 0, {""}}, {"gone", 1, {}}, {"lost", 2, {}}};
    for (const Case& c : cases) {
        m_Lines.m_Lines.clear();
        Console::OpenChatBox();
        ASSERT_EQ(Top(), GetScreen(ChatInputBox::GetScreen()));
        // The console is inactive while the box is open and active again once it has closed.
        EXPECT_EQ(gInterface2D.m_bConsoleActive, 0);
        for (const char* p = c.typed; *p; ++p) Top()->OnCharacter(uint16_t(*p));
        if (c.how == 0) Top()->OnEnterDown(0);
        if (c.how == 1) Top()->OnEscape();
        if (c.how == 2) {
            Top()->SetFocus(nullptr);
            // Losing the focus does not close the box by itself; the layer's update has to notice
            // it.
            gInterface2D.GetLayer(0).Update(m_Time);
        }
        EXPECT_EQ(m_Lines.m_Lines, c.sent) << c.typed;
        EXPECT_EQ(Top(), Console::GetScreen());
        EXPECT_EQ(gInterface2D.m_bConsoleActive, 1);
        EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextGame));
    }
}

TEST_F(ChatAndGoals, GoalsInTheCampaignAndInASkirmish) {
    GoalsScreen::SetGoal(1); // before set-up: nothing
    EXPECT_EQ(GoalsScreen::GetCurrentGoal(), -1);
    StartConsole(0);
    GoalsScreen::SetGoal(1);
    EXPECT_EQ(Goals(), (std::vector<std::string>{" ", " ", " ", "Hold the paddies."}));
    EXPECT_EQ(GoalsScreen::GetCurrentGoal(), 1);
    // An id without text leaves only the three blank rows, and the current goal stays 1.
    GoalsScreen::SetGoal(99);
    EXPECT_EQ(Goals(), (std::vector<std::string>{" ", " ", " "}));
    EXPECT_EQ(GoalsScreen::GetCurrentGoal(), 1);
    GoalsScreen::ClearGoal(); // a script's ClearGoal: no goal, nothing listed
    EXPECT_EQ(Goals(), std::vector<std::string>{});
    EXPECT_EQ(GoalsScreen::GetCurrentGoal(), -1);
    GoalsScreen::SetGoal(1);
    // A script's ShowGoals: the campaign keeps its goal; closing goes back into the game.
    GoalsScreen::SetOpenedByScript(1);
    Console::OpenSubScreen(4, 1);
    // Lets the screen finish opening before Escape is sent.
    Slide();
    EXPECT_EQ(Goals().back(), "Hold the paddies.");
    Top()->OnEscape();
    Slide();
    EXPECT_EQ(Top(), Console::GetScreen());

    // In a skirmish the list ignores goal 1: it takes the level name from the seam and "Victory"
    // from table entry 6.
    StartConsole(2);
    GoalsScreen::SetGoal(1);
    Console::OpenSubScreen(4, 1);
    EXPECT_EQ(Goals(), (std::vector<std::string>{"text 25:", "Twin Paddies", " ", "text 60", "text 286", " ",
                                                 "Victory:", "text 290"}));
    Slide();
    // SetOpenedByScript is not called for this opening, so closing leads to the menu instead of
    // the game.
    Top()->OnEscape();
    Slide();
    EXPECT_EQ(Top(), GetScreen(Console::GetState().m_SubScreens[1])); // back to the menu
}

} // namespace chat_and_goals_test
