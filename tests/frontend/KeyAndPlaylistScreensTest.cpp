// The controls screen and the music playlist screen on layouts of real list boxes, an injected
// tick, hot-key rows with three conflict classes and music rows of the test.
#include "FrontEndFixture.h"
#include "audio/Music.h"
#include "database/DatLoader.h"
#include "database/Data_Audio.h"
#include "formats/DatWriter.h"
#include "formats/TextTableWriter.h"
#include "frontend/ControlsScreen.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/MusicPlaylistScreen.h"
#include "frontend/OptionsScreen.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/KeyMap.h"
#include "interface/MessageDialog.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenTestControls.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace key_playlist_screens_test {
namespace {

using namespace screen_test;
using frontend_test::Narrow;
using frontend_test::ProgramFolder;

// The clock of the whole test: the screens read it through TestTick, and Pass moves it. SetUp puts
// it back to 1000, so the tests do not depend on the order they run in.
uint32_t sTick = 0;
uint32_t TestTick() {
    return sTick;
}

// Number of times a closed screen called its opener back; SetUp resets it, so a test compares it
// with a plain count of its own closes.
int sReturns = 0;
void CountReturn() {
    ++sReturns;
}

// Control factory that mixes real controls with those of TestTypes. The type numbers are the first
// values of the pairs given to WriteLayout: 2 label, 4 list box, 5 combo box, 7 check box; the
// buttons (1) fall through to the base class.
class RealTypes : public TestTypes {
public:
    ScreenControl* Create(int32_t type) override {
        switch (type) {
        case 2: return new ScreenLabel();
        case 4: return new ScreenListBox();
        case 5: return new ScreenComboBox();
        case 7: return new ScreenCheckBox();
        default: return TestTypes::Create(type);
        }
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        const int32_t type = control.GetType();
        // Must name the same four types as Create: the finishing step of TestTypes is kept for the
        // controls that TestTypes itself created.
        if (type != 2 && type != 4 && type != 5 && type != 7) TestTypes::FinishLoad(control, context);
    }
};

// Stands between the screens and the rest of the game: layouts come from files written by the
// test, menu animations are recorded, not played, and music rows come from a vector.
class Seams : public FrontEndSeams {
public:
    ScreenHandle LoadLayout(int32_t index) override {
        auto found = m_Layouts.find(index);
        // An index with no layout written gives a null handle; a known one is loaded from its file
        // on each call.
        return found == m_Layouts.end() ? nullptr : LoadScreen(found->second);
    }
    void AnimateMainMenu(uint32_t tick, int32_t entry, int enter) override {
        // Keeps the arguments in call order as {tick, entry, enter}, so a test can compare the
        // whole history at once.
        m_MenuReturns.push_back({tick, uint32_t(entry), uint32_t(enter)});
    }
    const Data_Music* FindMusicTrack(int32_t id) override {
        // The id doubles as the index, so the rows must be pushed in id order, as SetUp does. The
        // pointer points into the vector and would dangle if a row were added later; a negative or
        // too large id gives null.
        return id >= 0 && size_t(id) < m_Music.size() ? &m_Music[size_t(id)] : nullptr;
    }
    std::map<int32_t, K_String> m_Layouts;
    std::vector<std::vector<uint32_t>> m_MenuReturns;
    std::vector<Data_Music> m_Music;
};

// Hot key i is shown in group i % 5 as row i / 5, named by text i + 1; classes 1 (35..47) and
// 2 (64..75), the rest 0.
int32_t ClassOf(int32_t i) {
    return i >= 35 && i <= 47 ? 1 : i >= 64 && i <= 75 ? 2 : 0;
}

class KeyAndPlaylistScreensTest : public ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        game_globals::BuildDatLoader();
        std::vector<Data_HotKeys> rows(kHotKeyCount);
        // Hot key 37 becomes group 2, class 1, name text 38, and is found in row 7 of its group.
        for (int32_t i = 0; i < kHotKeyCount; ++i) rows[size_t(i)] = {i, i % 5, ClassOf(i), i + 1, i};
        std::vector<Data_HotKeyGroups> groups;
        for (int32_t g = 0; g < 5; ++g) groups.push_back({g, 380 + g});
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_HotKeys, rows);
        writer.SetTableRows(kDat_HotKeyGroups, groups);
        ASSERT_TRUE(writer.WriteFile(m_Dir.Native("Kaidomar.Dat")));
        ASSERT_EQ(gDatLoader.Load(K_String(m_Dir.Engine("Kaidomar.Dat").c_str())), 1);
        TextTableWriter keys;
        // Each text spells its own id, so a list cell shows which entry it was built from: key
        // 0x1E reads K30. The modifier texts use M and end in a plus sign to stay apart from the
        // key names.
        for (uint32_t id = 1; id < 256; ++id) keys.AddEntryUtf8(id, "K" + std::to_string(id));
        for (uint32_t id = 300; id <= 306; ++id) keys.AddEntryUtf8(id, "M" + std::to_string(id) + "+");
        ASSERT_TRUE(keys.WriteFile(m_Dir.Native("Interface/Text/EMFL_DIK_Keys.kt")));

        interface2d_globals::BuildInterface2D();
        input_command_maps_globals::BuildInputCommandMaps();
        gInterface2D.SetActiveLayer(1);
        // The former factory is kept because m_Types dies with the fixture; TearDown has to put
        // the old one back.
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        SetFrontEndSeams(&m_Seams);
        FrontEndScreen::SetTickSource(TestTick);
        sTick = 1000;
        sReturns = 0;
        // The dialog's state is static and would otherwise carry a question over from an earlier
        // test.
        MessageDialog::Reset();
        // Pairs of control type and id. Layout 59 serves the controls screen (494 groups, 497 hot
        // keys, 496 their key texts), 52 the options hub and 54 the playlist screen.
        WriteLayout(59, {{2, 693}, {4, 494}, {4, 495}, {4, 496}, {4, 497}, {1, 684}, {1, 687}, {1, 685}, {1, 689}});
        WriteLayout(52, {{2, 190}, {1, 187}, {1, 185}, {1, 186}, {1, 184}});
        WriteLayout(54, {{2, 693}, {5, 466}, {4, 691}, {4, 692}, {7, 690}, {1, 684}, {1, 689}, {1, 686},
                         {1, 688}, {1, 196}, {1, 687}, {1, 685}, {1, 195}});
        // Tracks 0..5 named; 0 and 1 in every key's default, 3 in key 3's twice, 4 in key 5's and
        // a key without a playlist.
        const char* names[] = {"Valley", "Ridge", "Shore", "Ember", "Frost", "Dusk"};
        // Each row lists the keys a track belongs to, with -1 for an unused slot. Row 1 reverses
        // the order of row 0 and row 3 repeats its key, so the defaults test shows that neither
        // slot order nor a repeat matters; 7 is not among the four keys with a playlist.
        const int32_t fields[6][4] = {{0, 2, 3, 5}, {5, 3, 2, 0}, {-1, -1, -1, -1},
                                      {3, 3, -1, -1}, {7, 5, -1, -1}, {2, -1, -1, -1}};
        // 24 rows match the 24 places each key has in the playlist block. Tracks 6 to 23 have an
        // empty name and no keys, so they must not turn up in any default playlist.
        for (int32_t t = 0; t < 24; ++t) {
            Data_Music row{t, K_String(t < 6 ? names[t] : ""), {-1, -1, -1, -1}, 0};
            if (t < 6) std::memcpy(row.m_PlaylistKey, fields[t], sizeof row.m_PlaylistKey);
            m_Seams.m_Music.push_back(row);
        }
    }
    // Takes down what SetUp built. The tick source, the seams and the control types are globals
    // that point into the test, so they are detached here while the fixture still exists, and the
    // interface is shut down before the old control factory returns.
    void TearDown() override {
        MessageDialog::Reset();
        FrontEndScreen::SetTickSource(nullptr);
        SetFrontEndSeams(nullptr);
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        input_command_maps_globals::DestroyInputCommandMaps();
        interface2d_globals::DestroyInterface2D();
        gDatLoader.Clear();
        game_globals::DestroyDatLoader();
        Log().clear();
        ProgramFolder::TearDown();
    }
    // Builds a layout file from type and id pairs, writes it to the test folder and registers its
    // path with the seams under index, which is where LoadLayout looks. Writing the same index
    // again replaces the path entry.
    void WriteLayout(int32_t index, const std::vector<std::pair<int32_t, uint32_t>>& controls) {
        LayoutFile file;
        file.m_Version = 1;
        float x = 0.0f;
        for (const auto& c : controls) {
            const std::string name = "c" + std::to_string(c.second);
            file.m_Lists[ListOf(c.first)].push_back(Record(ListOf(c.first), {name.c_str(), x, 0, 0.005f, 0.1f, c.second}));
            // Each control gets its own x, so no two of them lie at the same place.
            x += 0.01f;
        }
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        const std::string name = "Interface/L" + std::to_string(index) + ".ksr";
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        m_Seams.m_Layouts[index].SetWide(m_Dir.Engine(name).c_str());
    }
    // Runs one interface update at an absolute tick. The injected clock is set first so that code
    // reading the tick source and code using the passed tick agree. Callers add 400 to finish a
    // fade-in and 100 to let a closing screen be popped.
    static void Pass(uint32_t tick) {
        sTick = tick;
        gInterface2D.Update(0, tick);
    }
    template <class T> static T* Find(ScreenHandle handle, uint32_t id) {
        // Gives null both for an id the screen lacks and for a control of another class, so the
        // template argument must match the type in the layout.
        return dynamic_cast<T*>(GetScreen(handle)->FindControl(id));
    }
    // Calls the click callback directly: no mouse position, hit test or focus change takes part,
    // so a test that needs the focus has to set it itself.
    static void Click(ScreenHandle handle, uint32_t id) {
        K_Screen* screen = GetScreen(handle);
        screen->m_Callbacks[kScreenClicked].control(screen->FindControl(id), screen);
    }
    static std::vector<std::string> Items(const ScreenListBox* list) {
        std::vector<std::string> out;
        K_String text;
        for (uint32_t i = 0; i < list->GetItemCount(); ++i) {
            list->GetItemText(i, text);
            out.push_back(Narrow(text));
        }
        return out;
    }

    // The controls screen over map, shown and faded in, with group g's row r selected and focused.
    ScreenHandle ShowControls(KeyMap* map) {
        // The map and the return function are handed over before the push, so the screen has both
        // when it is shown. The 400 ticks at the end complete the fade-in.
        ControlsScreen::Build();
        const ScreenHandle screen = ControlsScreen::GetScreen();
        EXPECT_NE(screen, nullptr);
        ControlsScreen::SetKeyMap(map);
        ControlsScreen::SetReturnFunction(CountReturn);
        EXPECT_EQ(gInterface2D.PushScreen(screen), 1);
        Pass(sTick + 400);
        return screen;
    }
    // Selects a hot key as a player would, group first, since a row number has a meaning only
    // within its group. Hot key 37 is group 2, row 7.
    static void SelectRow(ScreenHandle screen, int32_t hotKey) {
        auto* groups = Find<ScreenListBox>(screen, 494);
        groups->SetSelection(hotKey % 5);
        // The test announces the new group by calling the selection callback itself, so that the
        // screen can react before a row is chosen.
        GetScreen(screen)->m_Callbacks[kScreenSelectionChanged].control(groups, GetScreen(screen));
        auto* rows = Find<ScreenListBox>(screen, 497);
        rows->SetSelection(hotKey / 5);
        // Keys are captured only while the row list has the focus.
        GetScreen(screen)->m_pFocused = rows;
    }
    // Sets every hot key to -1, so that any clash in a test comes from bindings the test added.
    static KeyMap Unbound() {
        KeyMap map;
        for (int32_t i = 0; i < kHotKeyCount; ++i) map.SetBinding(i, -1, 0, 0);
        return map;
    }

    RealTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    Seams m_Seams;
};

// 30 and 48 in decimal, which is how they appear in the list texts K30 and K48.
constexpr int32_t kA = 0x1E, kB = 0x30;

// Each key pressed on a selected hot key; the binding the hot key has after it and whether the
// conflict question was put.
TEST_F(KeyAndPlaylistScreensTest, CapturedKeysBindRefuseOrAsk) {
    struct Case {
        const char* name;
        // The modifiers are a bit mask as passed to OnKey; the stored mask can differ, as in the
        // right shift case, where 8 is kept as 12 (4 | 8).
        int32_t hotKey, key, modifiers;
        // Key, modifiers and press flag. A key of -1 means that the hot key stays unbound, either
        // because the combination is refused or because the question is still open.
        KeyBinding expect;
        int asked;
    } cases[] = {
        {"alt tab", 6, 15, 16, {-1, 0, 0}, 0},
        {"alt f4", 6, 62, 32, {-1, 0, 0}, 0},
        {"ctrl escape", 6, 1, 1, {-1, 0, 0}, 0},
        {"ctrl pause", 6, 197, 2, {-1, 0, 0}, 0},
        {"ctrl alt delete", 6, 211, 1 | 16, {-1, 0, 0}, 0},
        {"print screen", 6, 183, 0, {-1, 0, 0}, 0},
        {"print screen shifted", 6, 183, 4, {-1, 0, 0}, 0},
        {"right shift widened", 6, kB, 8, {kB, 12, 1}, 0},
        {"escape captured", 6, 1, 0, {1, 0, 1}, 0},
        {"class 0 holds A", 6, kA, 0, {-1, 0, 0}, 1},
        {"other non-zero class shares", 65, kB, 0, {kB, 0, 1}, 0},
        {"same class asks", 37, kB, 0, {-1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the screen and any open question of the case before, which would otherwise be
        // taken for this one's.
        gInterface2D.GetLayer(1).Clear();
        MessageDialog::Reset();
        KeyMap map = Unbound();
        map.SetBinding(1, kA, 1, 0);  // class 0
        // Hot key 37 shares class 1 with this one, so plain B asks; hot key 65 is class 2 and may
        // share it. Hot key 6 takes B without a question because its shift mask differs from this
        // plain binding.
        map.SetBinding(36, kB, 1, 0); // class 1
        const ScreenHandle screen = ShowControls(&map);
        SelectRow(screen, c.hotKey);
        ControlsScreen::OnKey(c.key, c.modifiers);
        const KeyBinding* got = ControlsScreen::GetWorkingMap().GetBinding(c.hotKey);
        EXPECT_EQ(got->m_Key, c.expect.m_Key);
        EXPECT_EQ(got->m_Modifiers, c.expect.m_Modifiers);
        EXPECT_EQ(got->m_OnPress, c.expect.m_OnPress);
        // The dialog's result function shows who asked: it is OnConflictAnswer just when the
        // conflict question was put.
        EXPECT_EQ(MessageDialog::GetState().m_pfnResult == ControlsScreen::OnConflictAnswer, c.asked != 0);
        if (!c.asked && c.expect.m_Key != -1) {
            K_String text;
            Find<ScreenListBox>(screen, 496)->GetItemText(uint32_t(c.hotKey / 5), text);
            // The key name follows a space even without modifiers: hot key 65 on plain B reads "
            // K48" in row 13, while mask 12 gives "M306+ K48".
            EXPECT_EQ(Narrow(text), (c.expect.m_Modifiers ? "M306+" : "") + std::string(" K") + std::to_string(c.expect.m_Key));
        }
        EXPECT_EQ(map.GetKey(c.hotKey), -1); // nothing reaches the opener before accept
        sTick += 1000;
    }
}

TEST_F(KeyAndPlaylistScreensTest, WithoutASelectionOrFocusNothingIsCaptured) {
    KeyMap map = Unbound();
    const ScreenHandle screen = ShowControls(&map);
    SelectRow(screen, 6);
    // The list keeps the focus but has no selected row, so the key has no target. The whole map is
    // checked because a bad index could bind some other hot key.
    Find<ScreenListBox>(screen, 497)->SetSelection(-1);
    ControlsScreen::OnKey(kA, 0);
    for (int32_t i = 0; i < kHotKeyCount; ++i) EXPECT_EQ(ControlsScreen::GetWorkingMap().GetKey(i), -1) << i;
    // Focus elsewhere: A does nothing, Escape closes and the opener's return runs after the pop.
    GetScreen(screen)->m_pFocused = nullptr;
    ControlsScreen::OnKey(kA, 0);
    EXPECT_EQ(ControlsScreen::GetWorkingMap().GetKey(6), -1);
    // Key 1 is Escape. With the row list focused it would be bound like any key, as the escape
    // case above shows; without focus it closes the screen.
    ControlsScreen::OnKey(1, 0);
    Pass(sTick + 100);
    EXPECT_EQ(gInterface2D.GetTopScreen(), nullptr);
    EXPECT_EQ(sReturns, 1);
    EXPECT_EQ(ControlsScreen::GetCurrentGroup(), -1);
}

TEST_F(KeyAndPlaylistScreensTest, TheConflictAnswerReplacesOrKeeps) {
    // 1 keeps the old binding, 2 moves the key to the new hot key.
    for (int32_t answer : {1, 2}) {
        SCOPED_TRACE(answer);
        gInterface2D.GetLayer(1).Clear();
        KeyMap map = Unbound();
        map.SetBinding(1, kA, 1, 0);
        map.SetBinding(36, kA, 1, 0); // a later duplicate of a class-0 key: cleared at once
        EXPECT_EQ(ControlsScreen::ClassesClash(1, 36), 1);
        const ScreenHandle screen = ShowControls(&map);
        // The duplicate is cleared in the opener's own map as the screen is shown, before anything
        // is accepted; the earlier hot key 1 keeps A.
        EXPECT_EQ(map.GetKey(36), -1);
        // Hot key 11 is group 1, row 2 and class 0, so A clashes with hot key 1.
        SelectRow(screen, 11);
        ControlsScreen::OnKey(kA, 0);
        // The answer is delivered by a direct call in place of a click in the dialog. On 2 the old
        // owner must lose the key, or two hot keys of one class would hold it.
        ControlsScreen::OnConflictAnswer(answer, nullptr);
        const KeyMap& working = ControlsScreen::GetWorkingMap();
        EXPECT_EQ(working.GetKey(11), answer == 2 ? kA : -1);
        EXPECT_EQ(working.GetKey(1), answer == 2 ? -1 : kA);
        K_String text;
        Find<ScreenListBox>(screen, 496)->GetItemText(2, text);
        EXPECT_EQ(Narrow(text), answer == 2 ? " K30" : " ");
        sTick += 1000;
    }
}

// Accept writes the opener's map; cancel after it keeps what was accepted; OK accepts and closes;
// defaults come from the built-in bindings without a default key file.
TEST_F(KeyAndPlaylistScreensTest, AcceptOkCancelAndDefaults) {
    KeyMap map = Unbound();
    const ScreenHandle screen = ShowControls(&map);
    SelectRow(screen, 6);
    ControlsScreen::OnKey(kA, 0);
    // Button 684 accepts and leaves the screen open; below, 685 cancels, 689 loads the defaults
    // and 687 accepts and closes.
    Click(screen, 684);
    EXPECT_EQ(map.GetKey(6), kA);
    SelectRow(screen, 6);
    ControlsScreen::OnKey(kB, 0);
    Click(screen, 685);
    Pass(sTick + 100);
    // B was bound in the working map alone, so cancelling leaves the A accepted before.
    EXPECT_EQ(map.GetKey(6), kA);
    EXPECT_EQ(sReturns, 1);

    const ScreenHandle again = ShowControls(&map);
    Click(again, 689);
    KeyMap defaults;
    defaults.SetDefaults();
    EXPECT_EQ(ControlsScreen::GetWorkingMap().GetKey(0), defaults.GetKey(0));
    Click(again, 687);
    EXPECT_EQ(map.GetKey(0), defaults.GetKey(0));
    Pass(sTick + 100);
    EXPECT_EQ(sReturns, 2);

    // Without a return function the main menu takes the screen back.
    ControlsScreen::SetKeyMap(nullptr);
    // The screen is pushed without setting a return function again. The menu call expected below
    // shows that the one from the earlier opening no longer applies, so an opener has to set it
    // each time.
    EXPECT_EQ(gInterface2D.PushScreen(again), 1);
    Pass(sTick + 400);
    const uint32_t closeAt = sTick;
    ControlsScreen::RequestClose();
    Pass(closeAt + 100);
    // The menu gets the tick of the update that popped the screen, not that of the close request.
    EXPECT_EQ(m_Seams.m_MenuReturns, (std::vector<std::vector<uint32_t>>{{closeAt + 100, 426, 0}}));
}

// Capture runs through context 5, pushed when the fade-in ends and popped by the close.
TEST_F(KeyAndPlaylistScreensTest, KeyCaptureContextFollowsTheScreen) {
    // Gives the context stack a known value beneath the one the screen pushes.
    gInputCommandMaps.SetContext(kContextFrontEnd);
    KeyMap map = Unbound();
    ControlsScreen::Build();
    ControlsScreen::SetKeyMap(&map);
    ASSERT_EQ(gInterface2D.PushScreen(ControlsScreen::GetScreen()), 1);
    // 399 ticks and then one more pin the end of the fade-in to exactly 400.
    Pass(sTick + 399);
    EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextFrontEnd));
    Pass(sTick + 1);
    EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextKeyCapture));
    ControlsScreen::RequestClose();
    // No update runs in between: the context is popped by the close request itself, not by the
    // later removal of the screen.
    EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextFrontEnd));
}

// The options hub opens the controls on the global map; its return writes the user key file.
TEST_F(KeyAndPlaylistScreensTest, TheHubOpensTheControlsAndStoresTheKeys) {
    key_map_globals::BuildKeyMap();
    gKeyMap = Unbound();
    FrontEnd::OptionsScreen::Build();
    const ScreenHandle hub = FrontEnd::OptionsScreen::GetScreen();
    ASSERT_EQ(gInterface2D.PushScreen(hub), 1);
    Pass(sTick + 400);
    Click(hub, 185);
    // The hub has to close first; the controls screen is on top after this update and then needs
    // its own 400 ticks to fade in.
    Pass(sTick + 100);
    const ScreenHandle controls = ControlsScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(controls));
    Pass(sTick + 400);
    SelectRow(controls, 7);
    ControlsScreen::OnKey(0x2C, 0); // Z
    Click(controls, 687);
    Pass(sTick + 100);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(hub));
    EXPECT_EQ(gKeyMap.GetKey(7), 0x2C);
    // Reads the file back into a fresh map, so the check covers what was stored on disk as well as
    // gKeyMap.
    KeyMap read;
    K_File file;
    ASSERT_EQ(file.Open(m_Dir.Engine("Interface/Keys/User Keys.key").c_str()), 1);
    EXPECT_EQ(read.Read(file), 1);
    EXPECT_EQ(read.GetKey(7), 0x2C);
    key_map_globals::DestroyKeyMap();
}

// The playlist screen over a block: keys, adding twice, removing, storing, defaults, cancel.
TEST_F(KeyAndPlaylistScreensTest, ThePlaylistEditsACopyUntilApplied) {
    MusicPlaylistScreen::Build();
    const ScreenHandle screen = MusicPlaylistScreen::GetScreen();
    ASSERT_NE(screen, nullptr);
    // Four key slots (0, 1, 2, 3 for keys 0, 2, 3, 5): 0..95 hold a flag per track and slot,
    // 96..191 the ordered track ids, 192..195 the counts and 196..199 the shuffle flags. Key 3 is
    // slot 2, so its ids start at 144, its count is at 194 and its shuffle flag at 198.
    int32_t block[200] = {};
    block[0 * 24 + 1] = 1; // key 0: Ridge
    block[96] = 1;
    block[192] = 1;
    block[2 * 24 + 5] = 1; // key 3: Dusk, a count past 24 and a stray id beside it
    block[96 + 2 * 24 + 0] = 5;
    block[96 + 2 * 24 + 1] = 99;
    // The list must still show just Dusk: 99 is no track, and the zeros after it would name track
    // 0, whose flag is not set.
    block[194] = 400;
    block[198] = 1;
    int32_t original[200];
    std::memcpy(original, block, sizeof block);
    // The key is chosen before Open, and the refused null block does not lose it: the screen still
    // comes up on key 3.
    MusicPlaylistScreen::SetCurrentKey(3);
    ASSERT_EQ(MusicPlaylistScreen::Open(nullptr), 0);
    ASSERT_EQ(MusicPlaylistScreen::Open(block), 1);
    MusicPlaylistScreen::SetReturnFunction(CountReturn);
    ASSERT_EQ(gInterface2D.PushScreen(screen), 1);
    Pass(sTick + 400);
    auto* tracks = Find<ScreenListBox>(screen, 691);
    auto* playlist = Find<ScreenListBox>(screen, 692);
    EXPECT_EQ(tracks->GetItemCount(), 24u);
    // Key 3 is in row 1 of the combo box but in slot 2 of the block, so the row must not be used
    // as an index into the block.
    EXPECT_EQ(Find<ScreenComboBox>(screen, 466)->GetSelection(), 1);
    EXPECT_EQ(Items(playlist), (std::vector<std::string>{"Dusk"}));
    EXPECT_TRUE(Find<ScreenCheckBox>(screen, 690)->IsChecked());

    // Add twice, remove the last: the selection moves to the new last.
    tracks->SetSelection(0);
    Click(screen, 684);
    Click(screen, 684);
    // A double click on a track is a third way to add Valley; the list still holds it once.
    GetScreen(screen)->m_Callbacks[kScreenListDoubleClick].control(tracks, GetScreen(screen));
    EXPECT_EQ(Items(playlist), (std::vector<std::string>{"Dusk", "Valley"}));
    playlist->AddItem(K_String("No Such Track"));
    playlist->SetSelection(2);
    Click(screen, 689);
    EXPECT_EQ(playlist->GetSelection(), 1);
    // Left in the list so that the key switch below has an unknown name to drop.
    playlist->AddItem(K_String("No Such Track"));

    // Switching keys keeps the edit in the working copy; unknown names are dropped.
    auto* keys = Find<ScreenComboBox>(screen, 466);
    keys->SetSelection(0);
    GetScreen(screen)->m_Callbacks[kScreenSelectionChanged].control(keys, GetScreen(screen));
    EXPECT_EQ(Items(playlist), (std::vector<std::string>{"Ridge"}));
    const int32_t* working = MusicPlaylistScreen::GetWorkingBlock();
    // Slot 2 now counts two tracks, Dusk (5) and Valley (0). The stray 99 is overwritten and the
    // count of 400 gone, while the opener's block is unchanged.
    EXPECT_EQ(working[194], 2);
    EXPECT_EQ(working[96 + 48], 5);
    EXPECT_EQ(working[96 + 49], 0);
    EXPECT_EQ(std::memcmp(block, original, sizeof block), 0);

    // Defaults: each named track once, in track order, every shuffle off.
    Click(screen, 195);
    const int32_t* w = MusicPlaylistScreen::GetWorkingBlock();
    // Track 5 names key 2 alone and so follows 0 and 1 there. Track 3 names key 3 twice but is
    // entered once, and the key 7 of track 4 adds nothing.
    const std::vector<std::vector<int32_t>> expect = {{0, 1}, {0, 1, 5}, {0, 1, 3}, {0, 1, 4}}; // keys 0, 2, 3, 5
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(w[192 + s], int32_t(expect[size_t(s)].size()));
        for (size_t p = 0; p < expect[size_t(s)].size(); ++p) EXPECT_EQ(w[96 + s * 24 + int(p)], expect[size_t(s)][p]);
        EXPECT_EQ(w[196 + s], 0);
    }
    // Key 0 is still the chosen key, so the visible list has to be refilled with its defaults.
    EXPECT_EQ(Items(playlist), (std::vector<std::string>{"Valley", "Ridge"}));

    // Cancel drops it all; the return runs after the pop.
    Click(screen, 685);
    Pass(sTick + 100);
    EXPECT_EQ(std::memcmp(block, original, sizeof block), 0);
    EXPECT_EQ(sReturns, 1);
    EXPECT_EQ(MusicPlaylistScreen::GetCurrentKey(), -1);

    // OK writes back.
    MusicPlaylistScreen::Open(block);
    // Set again for the second opening, as the close has ended the first one. The current key was
    // reset to -1 too, and the screen falls back to key 0.
    MusicPlaylistScreen::SetReturnFunction(CountReturn);
    ASSERT_EQ(gInterface2D.PushScreen(screen), 1);
    Pass(sTick + 400);
    tracks->SetSelection(4);
    Click(screen, 684);
    Click(screen, 687);
    // Checked before the next update: OK writes the block during the click. Frost (4) goes behind
    // Ridge in slot 0, at 96 + 1, and the count becomes 2.
    EXPECT_EQ(block[192], 2);
    EXPECT_EQ(block[97], 4);
    Pass(sTick + 100);
    EXPECT_EQ(sReturns, 2);
}

TEST_F(KeyAndPlaylistScreensTest, ClosingDuringAPreviewRestoresTheDefaultPlaylist) {
    // The permission is global to Music, so the test withdraws it and empties the playlist at its
    // end.
    Music::SetAllowed(1);
    MusicPlaylistScreen::Build();
    const ScreenHandle screen = MusicPlaylistScreen::GetScreen();
    int32_t block[200] = {};
    MusicPlaylistScreen::Open(block);
    ASSERT_EQ(gInterface2D.PushScreen(screen), 1);
    Pass(sTick + 400);
    Find<ScreenListBox>(screen, 691)->SetSelection(3);
    // The preview works by making the selected track the whole playlist, hence one entry with id
    // 3.
    Click(screen, 686);
    EXPECT_EQ(MusicPlaylistScreen::IsPreviewing(), 1);
    EXPECT_EQ(Music::GetPlaylistCount(), 1);
    EXPECT_EQ(Music::GetPlaylistEntry(0), 3);
    GetScreen(screen)->m_Callbacks[kScreenEscape].screen(GetScreen(screen));
    EXPECT_EQ(MusicPlaylistScreen::IsPreviewing(), 0);
    // The restored playlist may contain track 3 among others; what must be gone is the playlist
    // made of that track alone.
    EXPECT_FALSE(Music::IsInPlaylist(3) && Music::GetPlaylistCount() == 1);
    Pass(sTick + 100);
    EXPECT_EQ(gInterface2D.GetTopScreen(), nullptr); // no return function: nothing follows
    Music::ClearPlaylist();
    Music::SetAllowed(0);
}

} // namespace
} // namespace key_playlist_screens_test
