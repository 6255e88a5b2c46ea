// The console's playlist screen over the demo layouts: opened from the options, the clan of the
// console type, starting from the profile or (default profile) from the music player, edits,
// defaults, save, and what the music player gets on leaving.
#include "MenuFixture.h"
#include "database/DatLoader.h"
#include "database/Data_Audio.h"
#include "formats/DatWriter.h"
#include "interface/Console.h"
#include "interface/InGameOptions.h"
#include "interface/PlaylistBlock.h"
#include "interface/PlaylistScreen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenListBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace playlist_screen_test {

using menu_fixture::MenuSeams;
using menu_fixture::MenuWorld;
using menu_fixture::Narrow;

// The music player and the profile in the test.
class Seams : public MenuSeams {
public:
    void ClearMusicPlaylist() override {
        m_Playing.clear();
        m_Calls.push_back("clear");
    }
    void AddMusicTrack(int32_t track) override { m_Playing.push_back(track); }
    int IsTrackInMusicPlaylist(int32_t track) override {
        for (int32_t t : m_Playing)
            if (t == track) return 1;
        return 0;
    }
    int GetMusicShuffle() override { return m_Shuffle; }
    void SetMusicShuffle(int shuffle) override { m_Shuffle = shuffle; }
    void FadeOutAllMusic(float) override { m_Calls.push_back("fade"); }
    void BuildDefaultPlaylist() override { m_Calls.push_back("default"); }
    int IsDefaultProfile() override { return m_bDefault; }
    int GetProfilePlaylists(int32_t* block) override {
        std::memcpy(block, m_Profile, sizeof m_Profile);
        return 1;
    }
    int SaveProfilePlaylists(const int32_t* block) override {
        std::memcpy(m_Profile, block, sizeof m_Profile);
        ++m_Saves;
        return 1;
    }
    std::vector<int32_t> m_Playing = {3, 1};
    std::vector<std::string> m_Calls;
    int m_Shuffle = 1, m_bDefault = 0, m_Saves = 0;
    int32_t m_Profile[200] = {};
};

class TestOptions : public OptionsScreen::OptionsSeams {
public:
    int32_t GetSessionMode() override { return 2; }
};

class PlaylistScreenTest : public MenuWorld {
protected:
    void SetUp() override {
        MenuWorld::SetUp();
        game_globals::BuildDatLoader();
        std::vector<Data_Music> rows;
        const char* names[] = {"Valley", "Ridge", "Shore", "Ember"};
        for (int32_t t = 0; t < 24; ++t)
            rows.push_back({t, K_String(t < 4 ? names[t] : ("Track" + std::to_string(t)).c_str()), {-1, -1, -1, -1}, 0});
        rows[1].m_PlaylistKey[0] = 0;
        rows[3].m_PlaylistKey[1] = 0;
        rows[3].m_PlaylistKey[2] = 0; // named twice: listed once
        rows[2].m_PlaylistKey[0] = 3;
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_Music, rows);
        ASSERT_TRUE(writer.WriteFile(m_LayoutDir.Native("Kaidomar.Dat")));
        ASSERT_EQ(gDatLoader.Load(K_String(m_LayoutDir.Engine("Kaidomar.Dat").c_str())), 1);
        // The profile's clan-0 list: Ember; a stray count and id beside it are never used.
        m_Player.m_Profile[3] = 1;
        m_Player.m_Profile[96] = 3;
        m_Player.m_Profile[97] = 77;
        m_Player.m_Profile[192] = 900;
        m_Player.m_pFolder = &m_Saves;
        SetInGameMenuSeams(&m_Player);
        SetInterfaceSeams(&m_Player);
        OptionsScreen::SetOptionsSeams(&m_Options);
    }
    void TearDown() override {
        OptionsScreen::SetOptionsSeams(nullptr);
        MenuWorld::TearDown();
        gDatLoader.Clear();
        game_globals::DestroyDatLoader();
    }
    void Slide() {
        Frame(m_Time);
        m_Time += 250;
        Frame(m_Time);
        m_Time += 10;
    }
    static K_Screen* Slot(int32_t slot) { return GetScreen(Console::GetState().m_SubScreens[slot]); }
    // The console of type 1 in a skirmish, its options open, then the playlist.
    void OpenPlaylist() {
        Console::SetGame(2, 0);
        gInterface2D.m_ConsoleType = 0;
        ASSERT_EQ(gInterface2D.SetConsole(1, nullptr), 1);
        Console::GetState().m_Now = 0;
        Console::OpenSubScreen(3, 1);
        Slide();
        ASSERT_EQ(gInterface2D.GetTopScreen(), Slot(5));
        Click(651);
        ASSERT_EQ(gInterface2D.GetTopScreen(), Slot(PlaylistScreen::kSlot));
    }
    static ScreenListBox* List(int32_t id) {
        return dynamic_cast<ScreenListBox*>(Slot(PlaylistScreen::kSlot)->FindControl(uint32_t(id)));
    }
    static std::vector<std::string> Items(int32_t id) {
        std::vector<std::string> out;
        K_String text;
        for (uint32_t i = 0; i < List(id)->GetItemCount(); ++i) {
            List(id)->GetItemText(i, text);
            out.push_back(Narrow(text));
        }
        return out;
    }

    Seams m_Player;
    TestOptions m_Options;
    uint32_t m_Time = 1000;
};

TEST_F(PlaylistScreenTest, ClansAndLayoutsByConsoleType) {
    const int32_t expect[6][3] = {{0, -1, -1}, {1, 0, 15}, {2, 3, 101}, {3, 2, 41}, {4, 5, 125}, {5, -1, -1}};
    for (const auto& e : expect) {
        EXPECT_EQ(PlaylistScreen::ClanFor(e[0]), e[1]) << e[0];
        EXPECT_EQ(PlaylistScreen::LayoutFor(e[0]), e[2]) << e[0];
    }
}

// The profile's list shows; adding twice leaves one; Save stores it; closing without a later
// save hands the saved list to the music player and the options come back.
TEST_F(PlaylistScreenTest, EditsSaveAndTheMusicGetsTheSavedList) {
    OpenPlaylist();
    EXPECT_EQ(PlaylistScreen::GetClan(), 0);
    EXPECT_EQ(List(691)->GetItemCount(), 24u);
    EXPECT_EQ(Items(692), (std::vector<std::string>{"Ember"}));
    EXPECT_EQ(List(691)->GetSelection(), 0);
    Click(684);
    Click(684);
    EXPECT_EQ(Items(692), (std::vector<std::string>{"Ember", "Valley"}));
    Click(196);
    EXPECT_EQ(m_Player.m_Saves, 1);
    EXPECT_EQ(m_Player.m_Profile[192], 2);
    EXPECT_EQ(m_Player.m_Profile[97], 0);
    // An unsaved removal, then Close: the music player gets the saved two.
    List(692)->SetSelection(1);
    Click(689);
    EXPECT_EQ(Items(692), (std::vector<std::string>{"Ember"}));
    EXPECT_EQ(List(692)->GetSelection(), 0);
    m_Player.m_Calls.clear();
    Click(685);
    EXPECT_EQ(m_Player.m_Playing, (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(m_Player.m_Calls, (std::vector<std::string>{"clear", "fade"}));
    EXPECT_EQ(gInterface2D.GetTopScreen(), Slot(5));
}

// With the default profile the list starts from what the music player plays; Play now and Stop;
// Default lists each named track once in track order.
TEST_F(PlaylistScreenTest, DefaultProfilePreviewAndDefaults) {
    m_Player.m_bDefault = 1;
    OpenPlaylist();
    EXPECT_EQ(Items(692), (std::vector<std::string>{"Ridge", "Ember"}));
    EXPECT_TRUE(dynamic_cast<ScreenCheckBox*>(Slot(PlaylistScreen::kSlot)->FindControl(690))->IsChecked());
    List(691)->SetSelection(2);
    Click(686);
    EXPECT_EQ(m_Player.m_Playing, (std::vector<int32_t>{2}));
    Click(688);
    EXPECT_EQ(m_Player.m_Playing, (std::vector<int32_t>{3})); // the profile's saved list
    Click(195);
    EXPECT_EQ(Items(692), (std::vector<std::string>{"Ridge", "Ember"}));
    const int32_t* w = PlaylistScreen::GetWorkingBlock();
    EXPECT_EQ(w[194], 1); // key 3: Shore
    EXPECT_EQ(w[96 + 48], 2);
    EXPECT_EQ(w[196], 0);
    GetScreen(Console::GetState().m_SubScreens[PlaylistScreen::kSlot])->m_Callbacks[kScreenEscape].screen(Slot(PlaylistScreen::kSlot));
    EXPECT_EQ(gInterface2D.GetTopScreen(), Slot(5));
    EXPECT_EQ(m_Player.m_Saves, 0);
}

} // namespace playlist_screen_test
