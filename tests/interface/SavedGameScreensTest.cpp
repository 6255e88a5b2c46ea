// The saved-game list and the in-game load and save screens over a temporary saved-games folder:
// which files list, newest first, the date and time texts in both clocks, delete, a failed load,
// typing a name, overwrite asked, the notice after a save, a failed save; the current directory
// never changes.
#include "MenuFixture.h"

#include "interface/Console.h"
#include "interface/LoadGameScreen.h"
#include "interface/MessageDialog.h"
#include "interface/SavedGameList.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Time.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace saved_game_screens_test {

using menu_fixture::MenuWorld;
using menu_fixture::Narrow;

// One date and one minute feed both tables. The order values 7, 8 and 9 each pick their own
// layout, and 0, which is none of them, gives the same text as 7.
TEST(SavedGameListText, DatesAndTimesInTheLocaleOrderAndClock) {
    struct DateCase {
        int32_t order;
        const char* text;
    };
    const DateCase dates[] = {{7, "03/09/2026"}, {8, "09.03.2026"}, {9, "2026-03-09"}, {0, "03/09/2026"}};
    SYSTEMTIME t{};
    // Month 3, day 9 and minute 5 are single digits, so the expected texts show the padding: two
    // digits for month, day and minute, none for the hour, as in 0:05.
    t.wYear = 2026, t.wMonth = 3, t.wDay = 9, t.wMinute = 5;
    K_String out;
    for (const DateCase& c : dates) {
        SavedGameList::FormatDate(t, c.order, out);
        EXPECT_EQ(std::string(out.GetNarrow()), c.text) << c.order;
    }
    struct TimeCase {
        uint16_t hour;
        const char* clock24;
        const char* clock12;
    };
    // The hours sit where a 12-hour clock turns: 0 reads 12 AM, 12 reads 12 PM and 13 starts again
    // at 1 PM.
    const TimeCase times[] = {{0, "0:05", "12:05 AM"}, {11, "11:05", "11:05 AM"}, {12, "12:05", "12:05 PM"},
                              {13, "13:05", "1:05 PM"}, {23, "23:05", "11:05 PM"}};
    for (const TimeCase& c : times) {
        t.wHour = c.hour;
        SavedGameList::FormatTime(t, 1, out);
        EXPECT_EQ(std::string(out.GetNarrow()), c.clock24);
        SavedGameList::FormatTime(t, 0, out);
        EXPECT_EQ(std::string(out.GetNarrow()), c.clock12);
    }
}

// Tests put files into the folder with Write, open a screen, move time on with Slide and press
// controls by id. m_Seams records which loads and writes were asked for.
class Saves : public MenuWorld {
protected:
    // The base set-up runs first because m_Layouts comes from it. MessageDialog is reached through
    // static calls, so its state is reset or it would carry over from the test before. The
    // directory is noted last, for TearDown to compare.
    void SetUp() override {
        MenuWorld::SetUp();
        ASSERT_EQ(MessageDialog::SetScreen(m_Layouts.LoadLayout(3)), 1);
        MessageDialog::Reset();
        Console::SetGame(2, 0);
        gInterface2D.m_ConsoleType = 0;
        ASSERT_EQ(gInterface2D.SetConsole(1, nullptr), 1);
        ASSERT_EQ(K_GetCurrentDirectory(m_Directory, 1024), 1);
    }
    void TearDown() override {
        char16_t now[1024];
        ASSERT_EQ(K_GetCurrentDirectory(now, 1024), 1);
        EXPECT_EQ(std::u16string(now), std::u16string(m_Directory));
        MenuWorld::TearDown();
    }
    // A file in the saved-games folder, written the given seconds ago.
    void Write(const std::string& name, int secondsAgo) {
        m_Saves.WriteFile(name, "x");
        // The time is set by hand, so the list's order follows secondsAgo and not the order in
        // which a test writes its files.
        std::filesystem::last_write_time(m_Saves.Native(name),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
    }
    static K_Screen* Slot(int32_t slot) { return GetScreen(Console::GetState().m_SubScreens[slot]); }
    static K_Screen* Top() { return gInterface2D.GetTopScreen(); }
    // Two frames 250 apart carry a sliding panel from its start to its rest. From 1000 they fall
    // at 1000 and 1250, and the next call starts at 1260, so time keeps rising.
    void Slide() {
        Frame(m_Time);
        m_Time += 250;
        Frame(m_Time);
        m_Time += 10;
    }
    // A missing control, or one that is no list box, gives an empty vector just as an empty list
    // does.
    static std::vector<std::string> Items(K_Screen* pScreen, int32_t id) {
        std::vector<std::string> items;
        auto* pList = dynamic_cast<ScreenListBox*>(pScreen->FindControl(uint32_t(id)));
        K_String text;
        for (uint32_t i = 0; pList && i < pList->GetItemCount(); ++i) {
            pList->GetItemText(i, text);
            items.push_back(Narrow(text));
        }
        return items;
    }
    static ScreenListBox* Names(K_Screen* pScreen) { return dynamic_cast<ScreenListBox*>(pScreen->FindControl(347)); }
    static int Highlighted(K_Screen* pScreen, int32_t id) {
        return pScreen->FindControl(uint32_t(id))->m_Flags & ScreenControl::kHighlighted ? 1 : 0;
    }
    // A closed dialog gives an empty string, so comparing with an expected text also proves that
    // the dialog is open.
    static std::string DialogText() {
        K_String text;
        MessageDialog::GetText(text);
        return MessageDialog::GetState().m_bOpen ? Narrow(text) : "";
    }
    // OpenSubScreen takes its own number, not the slot: 1 brings up Slot(3), and 2, in OpenSave,
    // Slot(4). The ASSERT returns from this helper alone, so the calling test runs on after a
    // failure here.
    void OpenLoad() {
        Console::OpenSubScreen(1, 1);
        Slide();
        ASSERT_EQ(Top(), Slot(3));
    }
    void OpenSave() {
        Console::OpenSubScreen(2, 1);
        Slide();
        ASSERT_EQ(Top(), Slot(4));
    }
    // Characters go to the top screen, so the save screen must be up with its entry focused.
    void Type(const std::string& text) {
        for (char c : text) Top()->OnCharacter(uint16_t(c));
    }
    static ScreenEditBox* Entry() { return dynamic_cast<ScreenEditBox*>(Slot(4)->FindControl(346)); }

    char16_t m_Directory[1024] = {};
    uint32_t m_Time = 1000;
};

// notes.txt is as new as newest.km1 and still must not list. Names show without their extension
// and keep their letter case.
TEST_F(Saves, ListsKm1FilesOfAnyCaseNewestFirst) {
    Write("older.km1", 120);
    Write("NEWER.KM1", 60);
    Write("notes.txt", 0);
    Write("newest.km1", 0);
    OpenLoad();
    const std::vector<std::string> names = {"newest", "NEWER", "older"};
    EXPECT_EQ(Items(Top(), 347), names);
    EXPECT_EQ(Items(Top(), 495), names);
    EXPECT_EQ(Items(Top(), 496).size(), 3u);
    EXPECT_EQ(Items(Top(), 493).size(), 3u);
    EXPECT_EQ(Names(Top())->GetSelection(), 0);
    EXPECT_EQ(Highlighted(Top(), 337), 0);
    EXPECT_EQ(Highlighted(Top(), 371), 0);
}

TEST_F(Saves, DeletingTheLastOfThreeSelectsTheNewLastAndTheOnlyOneHighlights) {
    Write("a.km1", 30);
    Write("b.km1", 20);
    Write("c.km1", 10);
    OpenLoad();
    // Newest first puts a.km1, the oldest, in row 2.
    Names(Top())->SetSelection(2);
    Click(371);
    EXPECT_EQ(DialogText(), "text 309");
    EXPECT_EQ(MessageDialog::GetState().m_ButtonLayout, 4);
    Click(177); // no
    EXPECT_EQ(Items(Slot(3), 347).size(), 3u);
    Click(371);
    Click(180); // yes
    EXPECT_EQ(Items(Slot(3), 347), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(Items(Slot(3), 493).size(), 2u);
    // Row 2 went with the deleted file, so the selection falls back to 1, the new last row.
    EXPECT_EQ(Names(Slot(3))->GetSelection(), 1);
    EXPECT_FALSE(m_Saves.Exists("a.km1"));
    for (int i = 0; i < 2; ++i) {
        Click(371);
        Click(180);
    }
    EXPECT_TRUE(Items(Slot(3), 347).empty());
    EXPECT_EQ(Highlighted(Slot(3), 337), 1);
    EXPECT_EQ(Highlighted(Slot(3), 371), 1);
}

TEST_F(Saves, AFailedLoadShowsText307AndKeepsTheScreen) {
    Write("broken.km1", 0);
    OpenLoad();
    Click(337);
    // The attempt is recorded although it fails, and with the name alone, without its extension.
    EXPECT_EQ(m_Seams.m_Loads, std::vector<std::string>{"broken"});
    EXPECT_EQ(DialogText(), "text 307");
    EXPECT_EQ(MessageDialog::GetState().m_ButtonLayout, 0);
    Click(178);
    EXPECT_EQ(Top(), Slot(3));
    m_Seams.m_bCanLoad = 1;
    // Calls the list's double-click callback directly, a second way to start a load besides button
    // 337.
    Slot(3)->m_Callbacks[kScreenListDoubleClick].control(Slot(3)->FindControl(347), Slot(3));
    EXPECT_EQ(Top(), Console::GetScreen()); // a started load closes the screen
}

TEST_F(Saves, TypedNamesLoseWhatAFileNameMayNotHold) {
    OpenSave();
    ASSERT_EQ(Top()->m_pFocused, Entry());
    Type("ab:c?d");
    // Six characters typed, four kept: the colon and the question mark are dropped and do not move
    // the caret.
    EXPECT_EQ(Narrow(Entry()->GetText()), "abcd");
    EXPECT_EQ(Entry()->m_CaretIndex, 4u);
    Entry()->ClearText();
    // Sixty characters are typed and the entry stops taking them at 50.
    Type(std::string(60, 'x'));
    EXPECT_EQ(Entry()->GetText().GetLength(), 50u);
}

TEST_F(Saves, SavingAsksBeforeOverwritingAndShowsTheNotice) {
    Write("first.km1", 60);
    OpenSave();
    Type("second");
    Click(344);
    EXPECT_EQ(m_Seams.m_Writes, std::vector<std::string>{"second"});
    Slide();
    ASSERT_EQ(Top(), Slot(8)); // the notice after the save screen slid out
    // The Slide before took the save screen out; this one brings the notice in before Enter is
    // pressed.
    Slide();
    Top()->OnEnterDown(0);
    Slide();
    EXPECT_EQ(Top(), Console::GetScreen());
    EXPECT_FALSE(gGameTimer.IsPaused());
    // The same name again: asked; no goes back to the save screen with the list.
    OpenSave();
    EXPECT_EQ(Items(Top(), 347), (std::vector<std::string>{"second", "first"}));
    Names(Top())->SetSelection(0);
    // The callback is called by hand after SetSelection, as a user's choice would do; it copies
    // the chosen name into the entry.
    Top()->m_Callbacks[kScreenSelectionChanged].control(Names(Top()), Top());
    EXPECT_EQ(Narrow(Entry()->GetText()), "second");
    Click(344);
    Slide();
    ASSERT_EQ(Top(), Slot(9));
    // Still the one write from before: nothing is written until the question is answered with yes.
    EXPECT_EQ(m_Seams.m_Writes.size(), 1u);
    Click(334); // while it slides in: nothing
    EXPECT_EQ(Top(), Slot(9));
    Slide();
    EXPECT_EQ(std::string(Narrow(static_cast<ScreenLabel*>(Top()->FindControl(1))->m_Text)), "second?");
    Click(334);
    Slide();
    ASSERT_EQ(Top(), Slot(4));
    EXPECT_EQ(Items(Top(), 347).size(), 2u);
    Slide();
    EXPECT_TRUE(Entry()->GetText().IsEmpty());
    Type("second");
    // Enter in the entry leads to the same question as button 344.
    Top()->OnEnterDown(0);
    Slide();
    ASSERT_EQ(Top(), Slot(9));
    Slide();
    Click(345); // yes: written, the notice at once
    EXPECT_EQ(m_Seams.m_Writes.size(), 2u);
    ASSERT_EQ(Top(), Slot(8));
    // This notice did not slide in, so its button must be enabled already for the click that
    // follows.
    EXPECT_EQ(Slot(8)->FindControl(334)->m_Flags & ScreenControl::kEnabled ? 1 : 0, 1);
    Click(334);
    Slide();
    EXPECT_EQ(Top(), Console::GetScreen());
    EXPECT_FALSE(gGameTimer.IsPaused());
}

TEST_F(Saves, AFailedSaveSaysSoAndKeepsTheScreen) {
    m_Seams.m_bCanSave = 0;
    OpenSave();
    Type("game");
    Click(344);
    EXPECT_EQ(DialogText(), "text 308");
    Click(178);
    EXPECT_EQ(Top(), Slot(4));
    EXPECT_FALSE(m_Saves.Exists("game.km1"));
}

} // namespace saved_game_screens_test
