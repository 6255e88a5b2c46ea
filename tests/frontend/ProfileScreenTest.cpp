// The player profile screen on a layout of real drop-downs, entries, check boxes and sliders:
// choosing a profile fills the controls, saving checks the name and stores the choices, the name
// entry keeps only file-name characters, and the default profile cannot be deleted.
#include "ProfileFixture.h"
#include "buildings/GameSetup.h"
#include "frontend/ControlsScreen.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/MusicPlaylistScreen.h"
#include "frontend/OnlineLobby.h"
#include "frontend/ProfileScreen.h"
#include "interface/MessageDialog.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "savegame/LocalPlayerName.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "screens/ScreenTestControls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace profile_test;
using namespace screen_test;
using frontend_test::Narrow;

// Drives the profile screen by setting its controls and then calling its functions or click
// callbacks, and checks the outcome on disk by loading the profile afresh. Time stands still
// unless a test moves this tick, which TestTick hands to the front end; a screen refuses to close
// or open an editor until enough ticks have passed for its fade. The fixture writes layouts
// holding the control ids the screen looks up, and ScreenSeams serves them by index. The tests
// share the global interface, game set-up and profile list, so the fixture builds and clears these
// around each one.
uint32_t sTick = 0;
uint32_t TestTick() {
    return sTick;
}

// Supplies the real control classes, so that selections, texts and slider values behave as in the
// program. Of the types in these layouts, just the buttons (type 1) still come from TestTypes.
class RealTypes : public TestTypes {
public:
    ScreenControl* Create(int32_t type) override {
        switch (type) {
        case 2: return new ScreenLabel();
        case 3: return new ScreenEditBox();
        case 4: return new ScreenListBox();
        case 5: return new ScreenComboBox();
        case 7: return new ScreenCheckBox();
        case 8: return new ScreenSlider();
        default: return TestTypes::Create(type);
        }
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        // The base class finishes the buttons, which it created itself; the real controls made
        // above are left out.
        if (control.GetType() == 1) TestTypes::FinishLoad(control, context);
    }
};

class ScreenSeams : public MusicSeams {
public:
    ScreenSeams() {
        // Names the tracks N0 to N23. The playlist editor test puts "N9" into a list by text and
        // expects track 9 to be saved.
        for (int32_t i = 0; i < 24; ++i) m_Rows[i].m_Name = K_String("N") + i;
    }
    ScreenHandle LoadLayout(int32_t index) override {
        // The profile screen's layout has its own member; the editors' layouts are found by index,
        // and an index without one gives no screen.
        if (index == 72) return LoadScreen(m_Layout);
        auto found = m_Editors.find(index);
        return found == m_Editors.end() ? nullptr : LoadScreen(found->second);
    }
    int32_t GetSessionMode() override { return 5; }
    K_String m_Layout;
    std::map<int32_t, K_String> m_Editors; // the playlist (54) and controls (59) layouts
};

class ProfileScreenTest : public ProfileFolder {
protected:
    void SetUp() override {
        ProfileFolder::SetUp();
        // Replaces the seams ProfileFolder::SetUp has just installed. The earlier ones are already
        // kept in m_pOldSeams, so the return value is not needed.
        SetFrontEndSeams(&m_ScreenSeams);
        interface2d_globals::BuildInterface2D();
        gInterface2D.SetActiveLayer(1);
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        FrontEndScreen::SetTickSource(TestTick);
        sTick = 1000;
        gGameSetup.Reset();
        // The level files have to exist before ScanLevels runs below, as the level list is filled
        // from what it finds.
        WriteLevel("Two.rnw", "Two", 0, 2);
        WriteLevel("Four.rnw", "Four", 0, 4);
        // Pairs of control type and id. The tests look controls up by these ids with a fixed
        // class, so a type changed here makes the matching Find return null.
        const std::vector<std::pair<int32_t, uint32_t>> controls = {
            {2, 693}, {2, 1},   {2, 462},  {1, 464},  {1, 481},  {1, 463},  {5, 483},  {3, 478},
            {5, 557}, {5, 466}, {5, 467},  {5, 465},  {7, 133},  {5, 473},  {5, 474},  {5, 469},
            {5, 477}, {5, 471}, {5, 456},  {5, 468},  {8, 199},  {7, 523},  {7, 522},  {4, 461},
            {1, 651}, {1, 185}};
        m_ScreenSeams.m_Layout = WriteLayout("Profile", controls);
        m_ScreenSeams.m_Editors[54] = WriteLayout("Playlist", {{2, 693}, {5, 466}, {4, 691}, {4, 692}, {7, 690}, {1, 687}});
        m_ScreenSeams.m_Editors[59] = WriteLayout("Controls", {{2, 693}, {4, 494}, {4, 495}, {4, 496}, {4, 497}, {1, 687}});
        OnlineLobby::ScanLevels();
        PlayerProfileList::Init();
        ProfileScreen::SetUp();
        ASSERT_NE(ProfileScreen::GetScreen(), nullptr);
    }
    // The screens are taken down while m_ScreenSeams is still installed; the base class puts the
    // old seams back last, before this fixture and its seams are destroyed.
    void TearDown() override {
        FrontEndScreen::SetTickSource(nullptr);
        OnlineLobby::Release();
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        interface2d_globals::DestroyInterface2D();
        gGameSetup.Reset();
        Log().clear();
        ProfileFolder::TearDown();
    }
    // Writes a layout file with one record per pair and returns its path in the engine's form.
    // Records go into the list for their type, so their order in the file is by list, not by the
    // order given. Each x is 0.01 further on, which puts the 26th control of the profile screen at
    // 0.25.
    K_String WriteLayout(const std::string& stem, const std::vector<std::pair<int32_t, uint32_t>>& controls) {
        LayoutFile file;
        file.m_Version = 1;
        float x = 0.0f;
        for (const auto& c : controls) {
            const std::string name = "c" + std::to_string(c.second);
            file.m_Lists[ListOf(c.first)].push_back(Record(ListOf(c.first), {name.c_str(), x, 0, 0.005f, 0.1f, c.second}));
            x += 0.01f;
        }
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        m_Dir.WriteFile("Interface/" + stem + ".ksr", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Interface/" + stem + ".ksr").c_str());
        return path;
    }
    // The cast gives null when the control is of another class, so T has to match the type the
    // layout gives that id: 478 is an edit box, 483 a drop-down.
    template <class T> T* Find(uint32_t id) {
        return dynamic_cast<T*>(GetScreen(ProfileScreen::GetScreen())->FindControl(id));
    }
    // Sets the clock before updating, so the tick source and the tick passed to Update agree.
    static void Pass(uint32_t tick) {
        sTick = tick;
        gInterface2D.Update(0, tick);
    }
    // Calls the screen's click callback directly, without a mouse position, so neither the
    // layout's coordinates nor the focus matter.
    static void ClickOn(ScreenHandle handle, uint32_t id) {
        K_Screen* screen = GetScreen(handle);
        screen->m_Callbacks[kScreenClicked].control(screen->FindControl(id), screen);
    }
    std::string Status() { return Narrow(Find<ScreenLabel>(1)->m_Text); }
    void Show() { ASSERT_TRUE(GetFrontEndSeams().ShowPlayerProfileScreen(K_Color(1, 0, 0, 1))); }

    ScreenSeams m_ScreenSeams;
    RealTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
};

TEST_F(ProfileScreenTest, SavingChecksTheNameAndStoresTheChoices) {
    Show();
    EXPECT_EQ(Status(), "T262") << "the default profile is shown";
    EXPECT_TRUE(Find<ScreenEditBox>(478)->GetText().IsEmpty());
    EXPECT_EQ(Find<ScreenLabel>(462)->m_Text.GetLength() > 0, true);

    struct Case {
        const char* name;
        uint32_t status;
    };
    // The name check ignores case, so "t254" clashes with the default profile T254 just as the
    // exact name does.
    const Case refused[] = {{"", 249}, {"T254", 250}, {"t254", 250}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        Find<ScreenEditBox>(478)->SetText(K_String(c.name));
        EXPECT_EQ(ProfileScreen::Save(), c.status);
        EXPECT_TRUE(ProfileFiles().empty());
    }

    // A new profile from the default one, with the shown choices.
    Find<ScreenEditBox>(478)->SetText(K_String(u"Ann"));
    SetupText::SelectValue(SetupText::kDifficulty, 4, Find<ScreenComboBox>(557));
    SetupText::SelectColour(5, Find<ScreenComboBox>(467));
    Find<ScreenComboBox>(466)->SelectItemByText(K_String(u"T277"));
    Find<ScreenCheckBox>(522)->SetChecked(0);
    // The slider's position is not the stored number: 2 here ends up as game speed 6 in the file,
    // and choosing the profile again shows 2.
    Find<ScreenSlider>(199)->SetValue(2);
    Find<ScreenListBox>(461)->SetSelection(1);
    // Save returns the id of the text it puts in the status label: 263 after storing, 249 for an
    // empty name, 250 for one already taken.
    EXPECT_EQ(ProfileScreen::Save(), 263u);
    EXPECT_EQ(Status(), "T263");
    EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"Ann.kmp"});
    // Loaded from disk into a new object, so the checks below see what was written and not the
    // screen's working copy.
    PlayerProfile ann;
    ASSERT_TRUE(ann.Load(EnginePath("Ann")));
    EXPECT_EQ(ann.m_Difficulty, 4);
    EXPECT_EQ(ann.m_Colour, 5);
    EXPECT_EQ(ann.m_RandomClan, 1);
    EXPECT_EQ(ann.m_FixedStarts, 0);
    EXPECT_EQ(ann.m_GameSpeed, 6);
    K_String level;
    OnlineLobby::GetLevelFile(1, level);
    EXPECT_EQ(Narrow(ann.m_LevelFile), Narrow(level));
    K_String local;
    // Saving also makes the profile the one in use.
    GetLocalPlayerName(local);
    EXPECT_EQ(Narrow(local), "Ann");

    // A second profile; renaming it to the first one's name is refused.
    Find<ScreenComboBox>(483)->SetSelection(0);
    // Acts on the selection just made. Without going back to the default profile first, saving as
    // "Bob" would rename Ann, since a saved profile stays the chosen one.
    ProfileScreen::ChooseProfile();
    Find<ScreenEditBox>(478)->SetText(K_String(u"Bob"));
    EXPECT_EQ(ProfileScreen::Save(), 263u);
    Find<ScreenEditBox>(478)->SetText(K_String(u"ANN"));
    EXPECT_EQ(ProfileScreen::Save(), 250u);
    // Renaming Bob moves his file.
    Find<ScreenEditBox>(478)->SetText(K_String(u"Cid"));
    EXPECT_EQ(ProfileScreen::Save(), 263u);
    EXPECT_EQ(ProfileFiles().size(), 2u);
    // An empty string here means that the file is gone; the two files left are Ann and Cid.
    EXPECT_EQ(ReadProfile("Bob"), "");

    // Choosing Ann shows her choices again.
    Find<ScreenComboBox>(483)->SelectItemByText(K_String(u"Ann"));
    ProfileScreen::ChooseProfile();
    EXPECT_EQ(Narrow(Find<ScreenEditBox>(478)->GetText()), "Ann");
    EXPECT_EQ(Find<ScreenSlider>(199)->GetValue(), 2u);
    EXPECT_EQ(SetupText::ReadColour(Find<ScreenComboBox>(467)), 5);
    EXPECT_EQ(Find<ScreenListBox>(461)->GetSelection(), 1);
    EXPECT_EQ(Status(), "");
}

TEST_F(ProfileScreenTest, DeletingAndTheNameEntry) {
    Show();
    EXPECT_EQ(ProfileScreen::Delete(), 0) << "the default profile stays";
    Find<ScreenEditBox>(478)->SetText(K_String(u"Ann"));
    ASSERT_EQ(ProfileScreen::Save(), 263u);
    // The button asks first (text 147, two buttons); only the second answer deletes.
    EXPECT_EQ(ProfileScreen::Delete(), 1);
    MessageDialog::State& dialog = MessageDialog::GetState();
    EXPECT_EQ(dialog.m_ButtonLayout, 4);
    ASSERT_NE(dialog.m_pfnResult, nullptr);
    // Copied before Reset, because dialog refers to the shared state that Reset clears.
    const MessageDialog::ResultCallback answer = dialog.m_pfnResult;
    MessageDialog::Reset();
    EXPECT_EQ(answer(1, nullptr), 0);
    EXPECT_EQ(ProfileFiles().size(), 1u);
    EXPECT_EQ(answer(2, nullptr), 1);
    EXPECT_TRUE(ProfileFiles().empty());
    EXPECT_EQ(Find<ScreenComboBox>(483)->GetItemCount(), 1u);
    EXPECT_EQ(Status(), "T262");

    struct Case {
        const char* typed;
        const char* kept;
        int removed;
    };
    // The dot goes too, not just separators and wildcards. The return value counts the removed
    // characters: "a\b/c:d" loses three and becomes "abcd".
    const Case cases[] = {{"a.b", "ab", 1}, {"a\\b/c:d", "abcd", 3}, {"\"*<>?|", "", 6}, {"plain", "plain", 0}};
    for (const Case& c : cases) {
        K_String name(c.typed);
        EXPECT_EQ(ProfileScreen::KeepFileNameCharacters(name), c.removed) << c.typed;
        EXPECT_EQ(Narrow(name), c.kept);
    }
    // Besides dropping characters, the function cuts the name to 50, so 60 valid ones lose their
    // last ten.
    K_String longName(std::string(60, 'x').c_str());
    ProfileScreen::KeepFileNameCharacters(longName);
    EXPECT_EQ(longName.GetLength(), 50u);
}

TEST_F(ProfileScreenTest, GameTypeRulesAndOptionsReachTheSetUp) {
    Show();
    SetupText::SelectValue(SetupText::kGameType, 3, Find<ScreenComboBox>(468));
    ProfileScreen::ApplyGameType();
    EXPECT_EQ(gGameSetup.m_GameType, 3u);
    EXPECT_EQ(Find<ScreenComboBox>(474)->GetItemCount(), 3u) << "resources lose their 'none' item";
    EXPECT_EQ(gGameSetup.m_RiceRegrowth, 0u);
    // Going back to another game type has to restore the item that type 3 took away, hence four
    // again.
    SetupText::SelectValue(SetupText::kGameType, 1, Find<ScreenComboBox>(468));
    ProfileScreen::ApplyGameType();
    EXPECT_EQ(Find<ScreenComboBox>(474)->GetItemCount(), 4u);
    SetupText::SelectValue(SetupText::kArmySize, 3, Find<ScreenComboBox>(473));
    // StoreOption takes the id of the control that changed and copies that one choice into the
    // game set-up.
    ProfileScreen::StoreOption(473);
    EXPECT_EQ(gGameSetup.m_ArmySize, 3u);
    EXPECT_TRUE(ProfileScreen::RequestClose(ProfileScreen::kBack) == 0) << "refused while fading in";
    // No tick has passed since Show, so the screen was still fading in; 500 ticks are enough to
    // end that.
    sTick += 500;
    gInterface2D.Update(0, sTick);
    EXPECT_TRUE(ProfileScreen::RequestClose(ProfileScreen::kBack));
}

} // namespace

namespace profile_screen_test {
namespace {

// The editors edit the screen's working copies; coming back reloads the profile into the
// controls, yet the choices made before and the edits survive until saved.
TEST_F(ProfileScreenTest, TheEditorsHandTheirEditsBack) {
    // The command maps are built before the controls screen and destroyed at the end of the test,
    // as the fixture does not handle them.
    input_command_maps_globals::BuildInputCommandMaps();
    ControlsScreen::Build(); // the options hub builds it with the main menu
    Show();
    Pass(sTick + 400);
    // Neither this choice nor the name is saved before the editors open, so they can survive only
    // if the screen keeps them across both visits.
    SetupText::SelectValue(SetupText::kDifficulty, 4, Find<ScreenComboBox>(557));
    Find<ScreenEditBox>(478)->SetText(K_String(u"Ann"));

    ClickOn(ProfileScreen::GetScreen(), 185);
    // Each change of screen takes two passes: 100 ticks until the new one is on top, then 400
    // until it has faded in and accepts input.
    Pass(sTick + 100);
    const ScreenHandle controls = ControlsScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(controls));
    Pass(sTick + 400);
    auto* rows = dynamic_cast<ScreenListBox*>(GetScreen(controls)->FindControl(497));
    rows->SetSelection(5); // without hot-key rows every hot key is in group 0, in id order
    // The key is meant for the row chosen in this list, so the list needs the focus before OnKey
    // is called.
    GetScreen(controls)->m_pFocused = rows;
    // The modifiers 1 | 4 | 16 are 21, one bit from each of the pairs 1/2, 4/8 and 16/32. The
    // saved binding has both bits of each pair, 3 + 12 + 48 = 63.
    ControlsScreen::OnKey(0x2C, 1 | 4 | 16);
    ClickOn(controls, 687);
    Pass(sTick + 100);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(ProfileScreen::GetScreen()));

    ClickOn(ProfileScreen::GetScreen(), 651); // refused while the screen fades in
    Pass(sTick + 400);
    ClickOn(ProfileScreen::GetScreen(), 651);
    Pass(sTick + 100);
    const ScreenHandle playlist = MusicPlaylistScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(playlist));
    // Remembers which clan's playlist the editor shows, so that the saved profile can be asked for
    // the same one after the editor has closed.
    const int32_t key = MusicPlaylistScreen::GetCurrentKey();
    ASSERT_GE(key, 0);
    Pass(sTick + 400);
    auto* list = dynamic_cast<ScreenListBox*>(GetScreen(playlist)->FindControl(692));
    // Replaces the play order with a single track; the row text is what leads back to track 9 when
    // the editor closes.
    list->ClearItems();
    list->AddItem(K_String(u"N9"));
    ClickOn(playlist, 687);
    Pass(sTick + 100);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(ProfileScreen::GetScreen()));

    EXPECT_EQ(SetupText::ReadValue(SetupText::kDifficulty, Find<ScreenComboBox>(557)), 4);
    EXPECT_EQ(Narrow(Find<ScreenEditBox>(478)->GetText()), "Ann");
    // One Save has to store the controls' choices and both editors' working copies together, which
    // the fresh load below confirms.
    EXPECT_EQ(ProfileScreen::Save(), 263u);
    PlayerProfile ann;
    ASSERT_TRUE(ann.Load(EnginePath("Ann")));
    EXPECT_EQ(ann.m_Difficulty, 4);
    EXPECT_EQ(ann.m_KeyMap.GetKey(5), 0x2C);
    EXPECT_EQ(ann.m_KeyMap.GetModifiers(5), 63);
    EXPECT_EQ(ann.GetPlaylistCount(key), 1);
    EXPECT_EQ(ann.GetPlaylistEntry(key, 0), 9);
    input_command_maps_globals::DestroyInputCommandMaps();
}

} // namespace
} // namespace profile_screen_test
