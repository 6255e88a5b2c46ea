// The single-player menu, the tutorials and the skirmish set-up's shell on layouts of test
// controls, an injected tick and seams that record what reaches the frame: the click tables,
// the transitions between the screens, starting a tutorial from the front end or a running game,
// and the slots and start buttons a level allows.
#include "FrontEndFixture.h"
#include "ai/AIPlayerProfileManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/LoadingScreen.h"
#include "database/ResourceNameTables.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "frontend/MainMenu.h"
#include "frontend/OnlineLobby.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/QuitScreen.h"
#include "frontend/SinglePlayerMenu.h"
#include "frontend/SkirmishSetupScreen.h"
#include "frontend/TutorialsScreen.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "platform/Settings.h"
#include "platform/UserData.h"
#include "savegame/LocalPlayerName.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_Refusal.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenMeter.h"
#include "screens/ScreenTestControls.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace frontend_test {
namespace {

using namespace screen_test;

uint32_t sTick = 0;
uint32_t TestTick() {
    return sTick;
}

// The test controls, with real list boxes for the level list.
class FrontEndTypes : public TestTypes {
public:
    ScreenControl* Create(int32_t type) override {
        if (type == 4) return new ScreenListBox();
        if (type == 5) return new ScreenComboBox();
        if (type == 7) return new ScreenCheckBox();
        return TestTypes::Create(type);
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        if (control.GetType() != 4 && control.GetType() != 5 && control.GetType() != 7)
            TestTypes::FinishLoad(control, context);
    }
};

class RecordingSeams : public FrontEndSeams {
public:
    // Starting a game takes every screen off, as the frame's game set-up does.
    void StartGame() override {
        ++m_Starts;
        gInterface2D.GetLayer(1).Clear();
    }
    int32_t GetApplicationState() override { return m_State; }
    void SetApplicationState(int32_t state) override { m_NewStates.push_back(state); }
    void SetSessionMode(int32_t mode) override { m_SessionMode = mode; }
    ScreenHandle LoadLayout(int32_t index) override {
        auto found = m_Layouts.find(index);
        return found == m_Layouts.end() ? nullptr : LoadScreen(found->second);
    }
    void AnimateMainMenu(uint32_t tick, int32_t entry, int enter) override {
        m_MenuReturns.push_back({tick, uint32_t(entry), uint32_t(enter)});
    }
    int m_Starts = 0;
    int32_t m_State = 0;
    std::vector<int32_t> m_NewStates;
    int32_t m_SessionMode = -1;
    std::map<int32_t, K_String> m_Layouts;
    std::vector<std::vector<uint32_t>> m_MenuReturns;
};

class FrontEndScreensTest : public ProgramFolder {
public:
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        interface2d_globals::BuildInterface2D();
        gInterface2D.SetActiveLayer(1);
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        SetFrontEndSeams(&m_Seams);
        FrontEndScreen::SetTickSource(TestTick);
        sTick = 1000;
        gGameSetup.Reset();
        WriteLayout(134, {{1, 368}, {1, 441}, {1, 439}, {1, 438}, {1, 434}});
        WriteLayout(69, {{1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 368}});
        WriteLayout(135, {{4, 461}, {1, 518}, {1, 486}, {1, 520}, {1, 665}});
    }
    void TearDown() override {
        FrontEndScreen::SetTickSource(nullptr);
        SetFrontEndSeams(nullptr);
        OnlineLobby::Release();
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        interface2d_globals::DestroyInterface2D();
        gGameSetup.Reset();
        Log().clear();
        ProgramFolder::TearDown();
    }
    // A layout of controls (type, layout id) for a row of the screens table.
public:
    void WriteLayout(int32_t index, const std::vector<std::pair<int32_t, uint32_t>>& controls) {
        // Each control in a column of its own: x = 0.01 x its place in the list, 0.005 wide.
        LayoutFile file;
        file.m_Version = 1;
        float x = 0.0f;
        for (const auto& c : controls) {
            const std::string name = "c" + std::to_string(c.second);
            file.m_Lists[ListOf(c.first)].push_back(Record(ListOf(c.first), {name.c_str(), x, 0, 0.005f, 0.1f, c.second}));
            x += 0.01f;
        }
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        const std::string name = "Interface/L" + std::to_string(index) + ".ksr";
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        m_Seams.m_Layouts[index].SetWide(m_Dir.Engine(name).c_str());
    }
    static void Click(ScreenHandle handle, uint32_t id) {
        K_Screen* screen = GetScreen(handle);
        ASSERT_NE(screen, nullptr);
        ScreenControl* control = screen->FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        screen->m_Callbacks[kScreenClicked].control(control, screen);
    }
    static void Escape(ScreenHandle handle) {
        K_Screen* screen = GetScreen(handle);
        screen->m_Callbacks[kScreenEscape].screen(screen);
    }
    static void Pass(uint32_t tick) {
        sTick = tick;
        gInterface2D.Update(0, tick);
    }

    FrontEndTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    RecordingSeams m_Seams;
};

TEST_F(FrontEndScreensTest, SinglePlayerMenuStartsCampaignsAndOpensItsScreens) {
    SinglePlayerMenu::Build();
    const ScreenHandle menu = SinglePlayerMenu::GetScreen();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(SkirmishSetupScreen::GetScreen(), nullptr);
    ASSERT_NE(TutorialsScreen::GetScreen(), nullptr);

    struct Campaign {
        uint32_t button;
        const char* level;
        const char* script;
        uint32_t expansion;
    } campaigns[] = {{441, "single\\Vovivu1AIntro.rnw", "Vovivu Intro.dll", 0},
                     {434, "Expansion\\Cinematic A.kme", "Cinematic_A.dll", 1}};
    int starts = 0;
    for (const Campaign& c : campaigns) {
        SCOPED_TRACE(c.button);
        ASSERT_EQ(gInterface2D.PushScreen(menu), 1);
        Click(menu, c.button); // a start does not wait for the fade-in
        EXPECT_EQ(m_Seams.m_Starts, ++starts);
        EXPECT_EQ(m_Seams.m_SessionMode, 0);
        EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), c.level);
        EXPECT_EQ(Narrow(gGameSetup.m_ScriptLibrary), c.script);
        EXPECT_EQ(gGameSetup.m_bExpansion, c.expansion);
        EXPECT_EQ(gGameSetup.m_bCampaign, 1u);
        EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 0u); // the game took the screens off
    }

    // Tutorials: refused while fading in, then the menu gives way to the tutorials screen.
    ASSERT_EQ(gInterface2D.PushScreen(menu), 1);
    Click(menu, 438);
    Pass(1399);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(menu));
    Pass(1400);
    Click(menu, 438);
    Click(menu, 439); // already closing: refused
    Pass(1499);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(menu));
    Pass(1500);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(TutorialsScreen::GetScreen()));
    EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 1u);

    // Escape from the tutorials returns to the main menu with entry 425.
    Pass(1900);
    Escape(TutorialsScreen::GetScreen());
    Pass(2000);
    EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 0u);
    ASSERT_EQ(m_Seams.m_MenuReturns.size(), 1u);
    EXPECT_EQ(m_Seams.m_MenuReturns[0], (std::vector<uint32_t>{2000, 425, 0}));

    // The skirmish button asks for fresh slots and opens the set-up, in session mode 2.
    ASSERT_EQ(gInterface2D.PushScreen(menu), 1);
    Pass(2400);
    Click(menu, 439);
    Pass(2500);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(SkirmishSetupScreen::GetScreen()));
    EXPECT_EQ(m_Seams.m_SessionMode, 2);
    EXPECT_EQ(gGameSetup.m_bCampaign, 0u);
}

// Each showing of the menu with its story effect on counts one more showing; the effect stays on
// while the count is below the total. A count at the largest stays there.
TEST_F(FrontEndScreensTest, TheStoryEffectCountsItsShowings) {
    const std::string settings = platform::SetSettingsFolder(m_Dir.Native("config"));
    // Values are read back from a key that was there before it was opened.
    K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
    K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
    SinglePlayerMenu::Build();
    const struct {
        int count, total, stored, on;
    } cases[] = {{2, 5, 3, 1}, {4, 5, 5, 0}, {INT_MAX - 1, INT_MAX, INT_MAX, 0}, {INT_MAX, INT_MAX, INT_MAX, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        K_RegistryWriteDword(K_String("EMFLStoryEffectCount"), uint32_t(c.count));
        K_RegistryWriteDword(K_String("EMFLStoryEffectTotal"), uint32_t(c.total));
        SinglePlayerMenu::SetStoryEffect(1);
        ASSERT_EQ(gInterface2D.PushScreen(SinglePlayerMenu::GetScreen()), 1);
        int stored = 0;
        ASSERT_TRUE(K_RegistryReadDword(K_String("EMFLStoryEffectCount"), stored));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(SinglePlayerMenu::IsStoryEffectOn(), c.on);
        gInterface2D.PopScreen();
    }
    K_CloseRegistryKey();
    platform::SetSettingsFolder(settings);
}

// The tutorials screen offers the tutorials whose levels the game folder holds: the others are
// greyed and their buttons start nothing.
TEST_F(FrontEndScreensTest, TheTutorialsScreenOffersTheTutorialsItHas) {
    m_Dir.WriteFile("Levels/Levels/single/Tutorial 2.rnw", "level");
    SinglePlayerMenu::Build();
    const ScreenHandle tutorials = TutorialsScreen::GetScreen();
    ASSERT_EQ(gInterface2D.PushScreen(tutorials), 1);
    Pass(2000);
    const struct {
        uint32_t button;
        int has;
    } cases[] = {{7, 0}, {8, 1}, {9, 0}, {10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const ScreenControl* control = GetScreen(tutorials)->FindControl(c.button);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ((control->m_Flags & ScreenControl::kHighlighted) == 0, c.has == 1);
        m_Seams.m_Starts = 0;
        Click(tutorials, c.button);
        EXPECT_EQ(m_Seams.m_Starts, c.has);
        if (c.has) {
            EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), "Levels\\single\\Tutorial 2.rnw");
            ASSERT_EQ(gInterface2D.PushScreen(tutorials), 1);
            Pass(4000);
        }
    }
}

TEST_F(FrontEndScreensTest, StartTutorialFromTheFrontEndOrARunningGame) {
    struct Case {
        int32_t index;
        int32_t appState;
        int starts;
        std::vector<int32_t> newStates;
        const char* level;
    } cases[] = {
        {-1, 0, 0, {}, ""},
        {4, 0, 0, {}, ""},
        {0, 0, 1, {}, "Levels\\single\\Tutorial 1.rnw"},
        {3, 0, 1, {}, "Levels\\single\\Tutorial 4.rnw"},
        {1, 1, 0, {5}, "Levels\\single\\Tutorial 2.rnw"},
        {2, 2, 0, {5}, "Levels\\single\\Tutorial 3.rnw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        gGameSetup.Reset();
        m_Seams.m_Starts = 0;
        m_Seams.m_NewStates.clear();
        m_Seams.m_State = c.appState;
        StartTutorial(c.index);
        EXPECT_EQ(m_Seams.m_Starts, c.starts);
        EXPECT_EQ(m_Seams.m_NewStates, c.newStates);
        EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), c.level);
        if (c.index >= 0 && c.index <= 3) {
            EXPECT_EQ(gGameSetup.m_TutorialNumber, c.index);
            EXPECT_EQ(m_Seams.m_SessionMode, 1);
            EXPECT_EQ(Narrow(gGameSetup.m_ScriptLibrary), "Tutorial " + std::to_string(c.index + 1) + ".rnw");
        }
    }
}

TEST_F(FrontEndScreensTest, LevelsDecideTheSlotsAndTheRules) {
    WriteLevel("Three.rnw", "Three", 0, 3);
    WriteLevel("Nine.rnw", "Nine", 0, 9);
    WriteLevel("One.rnw", "One", 0, 1);
    WriteLevel("Isle.kme", "Isle", 0, 2);
    struct Case {
        const char* file;
        std::vector<int> available; // slots 0..7
        int baseRules;
    } cases[] = {
        {"Three.rnw", {1, 1, 1, 0, 0, 0, 0, 0}, 1},
        {"Nine.rnw", {1, 1, 1, 1, 1, 1, 1, 1}, 1}, // never past the eighth slot
        {"One.rnw", {1, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"Isle.kme", {1, 1, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        gGameSetup.Reset();
        for (int slot = 0; slot < 8; ++slot) gGameSetup.m_Slots[slot].m_InUse = 1;
        ASSERT_EQ(SkirmishSetupScreen::ApplyLevel(K_String(c.file)), 1);
        for (int slot = 0; slot < 8; ++slot) {
            EXPECT_EQ(SkirmishSetupScreen::IsSlotAvailable(slot), c.available[size_t(slot)]) << slot;
            if (!c.available[size_t(slot)]) {
                EXPECT_EQ(gGameSetup.m_Slots[slot].m_InUse, 0u) << slot;
            }
        }
        EXPECT_EQ(SkirmishSetupScreen::HasBaseRules(), c.baseRules);
    }
    EXPECT_EQ(SkirmishSetupScreen::ApplyLevel(K_String("Absent.rnw")), 0);

    // Two ready players on no team may start; the base rules only on a base level.
    gGameSetup.Reset();
    gGameSetup.m_LevelFile = "Isle.kme";
    for (int slot = 0; slot < 2; ++slot) {
        gGameSetup.m_Slots[slot].m_InUse = 1;
        gGameSetup.m_Slots[slot].m_Word0 = 1;
    }
    EXPECT_EQ(SkirmishSetupScreen::CanStartExpansionRules(), 1);
    EXPECT_EQ(SkirmishSetupScreen::CanStartBaseRules(), 0);
    gGameSetup.m_Slots[1].m_InUse = 0;
    EXPECT_EQ(SkirmishSetupScreen::CanStartExpansionRules(), 0);
}

// Each level that fails its header read leaves the list with a message dialog (no fonts here:
// its text is not kept by the label).
int sDialogShows = 0;

TEST_F(FrontEndScreensTest, ALevelListWhoseLevelsAllFailEmptiesItself) {
    WriteLevel("A.rnw", "A", 0, 2);
    WriteLevel("B.rnw", "B", 0, 2);
    WriteLayout(3, {{2, 181}, {1, uint32_t(MessageDialog::kButtonIds[0])}});
    ASSERT_EQ(MessageDialog::SetScreen(m_Seams.LoadLayout(3)), 1);
    MessageDialog::Reset();
    K_Screen* dialog = GetScreen(MessageDialog::GetState().m_hScreen);
    ASSERT_NE(dialog, nullptr);
    sDialogShows = 0;
    dialog->m_Callbacks[kScreenPushed].screen = [](K_Screen*) {
        ++sDialogShows;
        MessageDialog::OnShow();
    };
    SkirmishSetupScreen::Build();
    ASSERT_EQ(OnlineLobby::GetLevelCount(), 2u);
    EXPECT_EQ(SkirmishSetupScreen::SelectLevel(1), 1);
    EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), "B.rnw");
    m_Dir.WriteFile("Levels/A.rnw", "gone");
    m_Dir.WriteFile("Levels/B.rnw", "gone");
    EXPECT_EQ(SkirmishSetupScreen::SelectLevel(0), 0);
    EXPECT_EQ(OnlineLobby::GetLevelCount(), 0u);
    EXPECT_TRUE(gGameSetup.m_LevelFile.IsEmpty());
    EXPECT_EQ(SkirmishSetupScreen::CanStartExpansionRules(), 0);
    auto* list = dynamic_cast<ScreenListBox*>(GetScreen(SkirmishSetupScreen::GetScreen())->FindControl(461));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 0u);
    EXPECT_EQ(sDialogShows, 2);
    EXPECT_EQ(MessageDialog::GetState().m_bOpen, 1);
    EXPECT_EQ(MessageDialog::GetState().m_ButtonLayout, 0);
    EXPECT_EQ(gInterface2D.GetTopScreen(), dialog);
    MessageDialog::Close();
    MessageDialog::Shutdown();
}

} // namespace
} // namespace frontend_test

namespace frontend_test {
namespace {

// The computer-player profiles of the program folder: the default and one file per name.
void WriteProfiles(testing_support::TempDir& dir, const std::vector<std::string>& names) {
    dir.WriteFile("AIProfiles/.keep", "");
    for (const std::string& name : names)
        dir.WriteFile("AIProfiles/" + name + ".ini", "[AIPlayerSettings]\nName=" + name + "\n");
    gAIPlayerProfileManager.SetDefaultName(K_String("Default"));
    gAIPlayerProfileManager.Load();
    SkirmishSetupScreen::BuildComputerEntries();
}

TEST_F(FrontEndScreensTest, ComputerSlotsTakeTheirProfile) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> entries;
        uint32_t randomProfile; // 99: drawn
    } cases[] = {
        {{}, {"T221 - Default"}, 0},
        {{"Alpha"}, {"T221 - Alpha"}, 1},
        {{"Alpha", "Beta", "Gamma"}, {"T221 - Alpha", "T221 - Beta", "T221 - Gamma"}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.size());
        std::filesystem::remove_all(m_Dir.Native("AIProfiles"));
        WriteProfiles(m_Dir, c.files);
        std::vector<std::string> entries;
        for (const K_String& entry : SkirmishSetupScreen::GetComputerEntries()) entries.push_back(Narrow(entry));
        EXPECT_EQ(entries, c.entries);

        // A named entry gives its profile; the random entry its rule, with the flag set.
        gGameSetup.Reset();
        ASSERT_EQ(SkirmishSetupScreen::ApplySlotType(2, SkirmishSetupScreen::GetComputerEntries().back()), 1);
        const GameSetupSlot& named = gGameSetup.m_Slots[2];
        EXPECT_EQ(named.m_AIProfile, gAIPlayerProfileManager.GetCount() - 1);
        EXPECT_EQ(named.m_Word2, 0u);
        EXPECT_EQ(Narrow(named.m_Name), c.files.empty() ? "Default" : c.files.back());
        for (int run = 0; run < 2; ++run) {
            gRand.Seed(77);
            ASSERT_EQ(SkirmishSetupScreen::ApplySlotType(1, K_String("T221 - T277")), 1);
            const GameSetupSlot& slot = gGameSetup.m_Slots[1];
            EXPECT_EQ(slot.m_State, kSlotComputer);
            EXPECT_EQ(slot.m_InUse, 1u);
            EXPECT_EQ(slot.m_Word2, 1u);
            EXPECT_EQ(slot.m_Difficulty, 2u);
            EXPECT_EQ(slot.m_Word1, 1u); // a random clan
            if (c.randomProfile != 99) {
                EXPECT_EQ(slot.m_AIProfile, c.randomProfile);
            } else {
                EXPECT_GE(slot.m_AIProfile, 1u);
                EXPECT_LE(slot.m_AIProfile, 3u);
            }
        }
        EXPECT_EQ(SkirmishSetupScreen::ApplySlotType(1, K_String("T66")), 1);
        EXPECT_EQ(gGameSetup.m_Slots[1].m_InUse, 0u);
        EXPECT_EQ(gGameSetup.m_Slots[1].m_State, kSlotClosed);
        EXPECT_EQ(SkirmishSetupScreen::ApplySlotType(1, K_String("nonsense")), 0);
        EXPECT_EQ(SkirmishSetupScreen::ApplySlotType(0, K_String("T66")), 0);
        EXPECT_EQ(SkirmishSetupScreen::ApplySlotType(8, K_String("T66")), 0);
    }
    gAIPlayerProfileManager.Reset();
}

TEST_F(FrontEndScreensTest, ClansAndColours) {
    struct ClanCase {
        const char* word;
        uint32_t clan;
        uint32_t random;
    } clans[] = {{"T68", 0, 0}, {"T69", 3, 0}, {"T70", 2, 0}, {"T71", 5, 0}};
    for (const ClanCase& c : clans) {
        SkirmishSetupScreen::ApplyClan(3, K_String(c.word));
        EXPECT_EQ(gGameSetup.m_Slots[3].m_Clan, c.clan) << c.word;
        EXPECT_EQ(gGameSetup.m_Slots[3].m_Word1, c.random);
    }
    // The random word: one draw from the general stream, mapped to the four clans.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        gRand.Seed(seed);
        K_Random copy;
        copy.Seed(seed);
        static const uint32_t kClans[4] = {0, 3, 2, 5};
        SkirmishSetupScreen::ApplyClan(3, K_String("T277"));
        EXPECT_EQ(gGameSetup.m_Slots[3].m_Clan, kClans[copy.NextInRange(0, 3)]);
        EXPECT_EQ(gGameSetup.m_Slots[3].m_Word1, 1u);
    }

    // Slot 0 (colour 3) human, slot 1 (colour 5) computer, the rest closed.
    gGameSetup.Reset();
    for (int slot = 2; slot < 8; ++slot) gGameSetup.m_Slots[slot].m_State = kSlotClosed;
    gGameSetup.m_Slots[0] = GameSetupSlot();
    gGameSetup.m_Slots[0].m_InUse = 1;
    gGameSetup.m_Slots[0].m_State = kSlotHuman;
    gGameSetup.m_Slots[0].m_Colour = 3;
    gGameSetup.m_Slots[1].m_InUse = 1;
    gGameSetup.m_Slots[1].m_State = kSlotComputer;
    gGameSetup.m_Slots[1].m_Colour = 5;
    EXPECT_EQ(SkirmishSetupScreen::GetFreeColours(), (std::vector<uint16_t>{0, 1, 2, 4, 6, 7}));
    EXPECT_EQ(SkirmishSetupScreen::ClaimColour(1, 3), 0u); // slot 0 has it
    EXPECT_EQ(SkirmishSetupScreen::ClaimColour(1, 6), 6u);
    EXPECT_EQ(SkirmishSetupScreen::ClaimColour(0, 3), 3u);
    EXPECT_EQ(SkirmishSetupScreen::ClaimColour(1, 9), 0u);
}

TEST_F(FrontEndScreensTest, TheSetUpScreenFillsTheRecordTheGameStartsFrom) {
    WriteLevel("Duel.rnw", "Duel", 0, 2);
    WriteProfiles(m_Dir, {"Alpha"});
    SinglePlayerMenu::Build();
    ASSERT_EQ(gInterface2D.PushScreen(SinglePlayerMenu::GetScreen()), 1);
    Pass(1400);
    Click(SinglePlayerMenu::GetScreen(), 439);
    gRand.Seed(5);
    Pass(1500); // the set-up opens with fresh slots
    const ScreenHandle setup = SkirmishSetupScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(setup));
    EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), "Duel.rnw");
    EXPECT_EQ(Narrow(gGameSetup.m_Slots[0].m_Name), "T254");
    EXPECT_EQ(gGameSetup.m_Slots[0].m_State, kSlotHuman);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_State, kSlotComputer);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_AIProfile, 1u); // the default and one more: always 1
    EXPECT_NE(gGameSetup.m_Slots[1].m_Colour, gGameSetup.m_Slots[0].m_Colour);
    for (int slot = 2; slot < 8; ++slot) EXPECT_EQ(gGameSetup.m_Slots[slot].m_InUse, 0u) << slot;

    EXPECT_EQ(SkirmishSetupScreen::StartSkirmish(0, 1, 4), 0); // still fading in
    Pass(1900);
    // Without the toggle and the slider in the layout, the button keeps both as they are.
    Click(setup, 520);
    EXPECT_EQ(m_Seams.m_Starts, 1);
    EXPECT_EQ(gGameSetup.m_GameSpeed, 4u);
    EXPECT_EQ(gGameSetup.m_Options[1], 1u);
    m_Seams.m_Starts = 0;
    ASSERT_EQ(SkirmishSetupScreen::StartSkirmish(0, 0, 3), 1);
    EXPECT_EQ(m_Seams.m_Starts, 1);
    EXPECT_EQ(gGameSetup.m_GameSpeed, 5u);
    EXPECT_EQ(gGameSetup.m_Options[0], 1u);
    EXPECT_EQ(gGameSetup.m_Options[1], 0u);
    EXPECT_EQ(gGameSetup.m_bExpansion, 0u);
    EXPECT_EQ(gGameSetup.m_bCampaign, 0u);
    K_RefusalReason why;
    EXPECT_EQ(gGameSetup.Check(why), 1); // what game set-up accepts
    gAIPlayerProfileManager.Reset();
}


// The set-up's combos on a layout that has the options, slots 0..2 and the remember toggle.
class SkirmishCombosTest : public FrontEndScreensTest {
protected:
    void SetUp() override {
        FrontEndScreensTest::SetUp();
        std::vector<std::pair<int32_t, uint32_t>> controls = {{4, 461}, {1, 518}, {1, 520}, {1, 665}, {7, 464}};
        for (uint32_t id : {448u, 451u, 452u, 449u, 455u, 450u, 456u}) controls.push_back({5, id});
        for (uint32_t slot = 0; slot < 3; ++slot)
            for (uint32_t first : {549u, 557u, 525u, 533u, 565u}) controls.push_back({5, first + slot});
        WriteLayout(135, controls);
        WriteLevel("Trio.rnw", "Trio", 0, 3);
        WriteProfiles(m_Dir, {"Alpha"});
        SkirmishSetupScreen::Build();
        SkirmishSetupScreen::RequestResetOnShow();
        gRand.Seed(7);
        ASSERT_EQ(gInterface2D.PushScreen(SkirmishSetupScreen::GetScreen()), 1);
    }
    void TearDown() override {
        gAIPlayerProfileManager.Reset();
        FrontEndScreensTest::TearDown();
    }
    static ScreenComboBox* Combo(uint32_t id) {
        return dynamic_cast<ScreenComboBox*>(GetScreen(SkirmishSetupScreen::GetScreen())->FindControl(id));
    }
    static std::string Shown(uint32_t id) { return Narrow(Combo(id)->m_Text.GetText()); }
    static std::vector<std::string> Items(uint32_t id) {
        std::vector<std::string> items;
        for (uint32_t i = 0; i < Combo(id)->GetItemCount(); ++i) {
            K_String text;
            Combo(id)->m_List.GetItemText(i, text);
            items.push_back(Narrow(text));
        }
        return items;
    }
    // The player picks item i; the drop-down closes.
    static void Choose(uint32_t id, int32_t item) {
        Combo(id)->SetSelection(item);
        K_Screen* screen = GetScreen(SkirmishSetupScreen::GetScreen());
        screen->m_Callbacks[kScreenDropDownClosed].control(Combo(id), screen);
    }
    // A slot's combos come and go with the slot (shown and enabled, or hidden and disabled);
    // an option the set-up rules out stays in place in the unavailable look: highlighted,
    // dimmed and deaf to clicks.
    static int Available(uint32_t id) { return (Combo(id)->m_Flags & ScreenControl::kEnabled) ? 1 : 0; }
    static int Unavailable(uint32_t id) { return (Combo(id)->m_Flags & ScreenControl::kHighlighted) ? 1 : 0; }
};

TEST_F(SkirmishCombosTest, OptionsShowTheSetUpAndStoreTheirValues) {
    // The combos show what the reset set-up holds.
    EXPECT_EQ(Shown(448), "T153");
    EXPECT_EQ(Shown(451), "T31");
    EXPECT_EQ(Shown(456), "T34");
    struct Pick {
        uint32_t combo;
        int32_t item;
        uint32_t GameSetup::*wide;
        uint16_t GameSetup::*narrow;
        uint32_t value;
    };
    const Pick picks[] = {
        {448, 2, &GameSetup::m_GameType, nullptr, 2},    {451, 3, nullptr, &GameSetup::m_ArmySize, 3},
        {452, 1, nullptr, &GameSetup::m_Resources, 1},   {449, 3, nullptr, &GameSetup::m_Horses, 3},
        {455, 2, nullptr, &GameSetup::m_PeasantCap, 2},  {450, 1, nullptr, &GameSetup::m_RiceRegrowth, 1},
        {456, 0, nullptr, &GameSetup::m_YinYang, 0},
        // No selection: the option's default is selected and stored.
        {451, -1, nullptr, &GameSetup::m_ArmySize, 1},   {456, -1, nullptr, &GameSetup::m_YinYang, 1},
        {448, -1, &GameSetup::m_GameType, nullptr, 0},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(testing::Message() << p.combo << " item " << p.item);
        Choose(p.combo, p.item);
        EXPECT_EQ(p.wide ? gGameSetup.*p.wide : uint32_t(gGameSetup.*p.narrow), p.value);
        EXPECT_GE(Combo(p.combo)->GetSelection(), 0);
    }
}

TEST_F(SkirmishCombosTest, GameTypeThreeTakesTheNoResourcesChoiceAway) {
    struct TypeCase {
        int32_t resourcesItem; // chosen before game type 3
        uint32_t resourcesAfter;
    };
    const TypeCase cases[] = {{2, 2}, {0, 1}, {3, 3}};
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.resourcesItem);
        Choose(452, c.resourcesItem);
        Choose(450, 2);
        Choose(448, 3);
        EXPECT_EQ(Items(452), (std::vector<std::string>{"T28", "T29", "T30"}));
        EXPECT_EQ(gGameSetup.m_Resources, c.resourcesAfter);
        EXPECT_EQ(gGameSetup.m_RiceRegrowth, 0u);
        EXPECT_EQ(Shown(450), "T27");
        EXPECT_EQ(Unavailable(450), 1);
        // Twice in a row removes nothing more.
        Choose(448, 3);
        EXPECT_EQ(Combo(452)->GetItemCount(), 3u);
        Choose(448, 0);
        EXPECT_EQ(Items(452), (std::vector<std::string>{"T292", "T28", "T29", "T30"}));
        EXPECT_EQ(gGameSetup.m_Resources, c.resourcesAfter);
        EXPECT_EQ(Unavailable(450), 0);
    }
}

TEST_F(SkirmishCombosTest, SlotCombosFollowTheSlot) {
    // Slot 1 came as the random computer, slot 2 closed: its combos hidden and unavailable.
    EXPECT_EQ(Items(550)[0], "T66");
    EXPECT_EQ(Items(550)[1], "T221 - T277");
    EXPECT_EQ(Shown(550), "T221 - T277");
    EXPECT_EQ(Shown(551), "T66");
    EXPECT_EQ(Shown(558), "T232");
    EXPECT_EQ(Shown(526), "T277");
    EXPECT_EQ(Available(559), 0);
    EXPECT_EQ((Combo(535)->m_Flags & ScreenControl::kShown), 0u);
    // The end of the fade-in enables the screen's controls, not the hidden ones of a closed slot.
    Pass(sTick + 500);
    EXPECT_NE(Combo(558)->m_Flags & ScreenControl::kEnabled, 0u);
    for (uint32_t id : {559u, 527u, 535u, 567u}) EXPECT_EQ(Available(id), 0) << id;
    // Open slot 2 as the random computer: its combos come, its colour is one nobody has.
    Choose(551, 1);
    ASSERT_EQ(gGameSetup.m_Slots[2].m_State, kSlotComputer);
    EXPECT_EQ(Available(559), 1);
    std::vector<uint16_t> colours;
    for (int slot = 0; slot < 3; ++slot) colours.push_back(gGameSetup.m_Slots[slot].m_Colour);
    EXPECT_EQ(colours, (std::vector<uint16_t>{0, 1, 2}));
    // Each colour list: the slot's own colour, then the five free ones, the own one selected.
    for (uint32_t slot = 0; slot < 3; ++slot) {
        ASSERT_EQ(Combo(533 + slot)->GetItemCount(), 6u) << slot;
        EXPECT_EQ(SetupText::ReadColour(Combo(533 + slot)), int32_t(slot));
    }
    // Slot 2 picks the first free colour (3); slot 1 then sees 2 free again.
    Choose(535, 1);
    EXPECT_EQ(gGameSetup.m_Slots[2].m_Colour, 3u);
    EXPECT_EQ(SetupText::ReadColour(Combo(534)), 1);
    int32_t second = -1;
    Combo(534)->m_List.GetItemValue(1, second);
    EXPECT_EQ(second, 2);
    // Difficulty, clan and team by their words and places.
    Choose(558, 4);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_Difficulty, 4u);
    Choose(526, 1); // the second clan word is the Serpent, id 3
    EXPECT_EQ(gGameSetup.m_Slots[1].m_Clan, 3u);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_Word1, 0u);
    Choose(566, 3);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_Team, 3u);
    // A profile chosen by its entry shows that entry.
    ASSERT_EQ(SkirmishSetupScreen::ApplySlotType(2, SkirmishSetupScreen::GetComputerEntries().back()), 1);
    EXPECT_EQ(Shown(551), Narrow(SkirmishSetupScreen::GetComputerEntries().back()));
    // Closing slot 1 hides its combos again.
    Choose(550, 0);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_InUse, 0u);
    EXPECT_EQ(Available(558), 0);
}

// A player profile remembers the skirmish choices: chosen in slot 0 it brings them back, and a
// start with the remember toggle on writes what was changed into it.
TEST_F(SkirmishCombosTest, AProfileRemembersTheChoicesOfItsSkirmishes) {
    const std::string oldData = platform::SetUserDataFolder(m_Dir.Native("data"));
    PlayerProfileList::Init();
    PlayerProfile ann;
    PlayerProfileList::Entry entry = PlayerProfileList::Create(&ann);
    ASSERT_NE(entry, nullptr);
    ann.SetName(K_String("Ann"));
    ann.SetDifficulty(3);
    ann.SetClan(5);
    ann.SetColour(4);
    ann.SetArmySize(3);
    ann.SetGameType(1);
    ann.SetGameSpeed(2);
    ASSERT_TRUE(PlayerProfileList::Store(entry, ann));
    // The screen again, fresh.
    gInterface2D.PopScreen();
    SkirmishSetupScreen::RequestResetOnShow();
    SetLocalPlayerName(K_String("Ann"));
    ASSERT_EQ(gInterface2D.PushScreen(SkirmishSetupScreen::GetScreen()), 1);
    EXPECT_EQ(Shown(549), "Ann");
    const GameSetupSlot& local = gGameSetup.m_Slots[0];
    EXPECT_EQ(Narrow(local.m_Name), "Ann");
    EXPECT_EQ(local.m_Difficulty, 3u);
    EXPECT_EQ(local.m_Clan, 5u);
    EXPECT_EQ(local.m_Colour, 4u);
    EXPECT_EQ(gGameSetup.m_ArmySize, 3u);
    EXPECT_EQ(gGameSetup.m_GameType, 1u);
    EXPECT_EQ(Narrow(gGameSetup.m_GameName), "Ann's Game");
    K_Screen* screen = GetScreen(SkirmishSetupScreen::GetScreen());
    auto* remember = dynamic_cast<ScreenCheckBox*>(screen->FindControl(464));
    ASSERT_NE(remember, nullptr);
    EXPECT_EQ(remember->m_Flags & ScreenControl::kHighlighted, 0u) << "Ann's own profile may remember";

    // A smaller army, remembered by the start.
    Choose(451, 0);
    remember->SetChecked(1);
    Pass(sTick + 500);
    Click(SkirmishSetupScreen::GetScreen(), 520);
    PlayerProfile stored;
    ASSERT_NE(PlayerProfileList::FindByName(&stored, K_String("Ann")), nullptr);
    EXPECT_EQ(stored.m_ArmySize, 0);
    EXPECT_EQ(stored.m_Clan, 5);
    EXPECT_EQ(stored.m_Difficulty, 3);

    // The default profile keeps nothing: choosing it takes the toggle away.
    Combo(549)->SelectItemByText(K_String("T254"));
    screen->m_Callbacks[kScreenDropDownClosed].control(Combo(549), screen);
    EXPECT_EQ(remember->IsChecked(), false);
    EXPECT_NE(remember->m_Flags & ScreenControl::kHighlighted, 0u);
    PlayerProfileList::SaveAll();
    platform::SetUserDataFolder(oldData);
}
} // namespace
} // namespace frontend_test

namespace frontend_test {
namespace {

// The main menu on test controls: 3-D pieces (type 11), labels and texts (type 2), effects
// (type 12), in the order of the vector (the control at index i answers hits at x = 0.01 i).
class MainMenuTest : public FrontEndScreensTest {
protected:
    void SetUp() override {
        FrontEndScreensTest::SetUp();
        std::vector<std::pair<int32_t, uint32_t>> controls;
        for (uint32_t id : {444u, 430u, 431u, 428u, 369u, 425u, 424u, 427u, 426u, 423u}) controls.push_back({11, id});
        for (uint32_t id : {363u, 362u, 365u, 364u, 359u, 97u, 96u, 7u, 8u, 9u, 10u, 11u, 12u, 372u}) controls.push_back({2, id});
        for (uint32_t id : {394u, 392u, 398u, 396u, 390u, 388u, 399u}) controls.push_back({12, id});
        for (uint32_t id = 400; id <= 410; ++id) controls.push_back({12, id});
        for (uint32_t id = 373; id <= 381; ++id) controls.push_back({12, id});
        WriteLayout(133, controls);
        m_Places = controls;
        MainMenu::SetIntro(1);
    }
    void TearDown() override {
        MainMenu::SetIntro(1);
        FrontEndScreensTest::TearDown();
    }
    float XOf(uint32_t id) const {
        for (size_t i = 0; i < m_Places.size(); ++i)
            if (m_Places[i].second == id) return 0.01f * float(i) + 0.002f;
        return -1.0f;
    }
    static int Count(const std::string& line) {
        int n = 0;
        for (const std::string& entry : Log()) n += entry == line;
        return n;
    }
    static K_Vector3 MoveEnd(uint32_t id) {
        return GetScreen(MainMenu::GetScreen())->FindControl(id)->m_TimedMove.end;
    }
    std::vector<std::pair<int32_t, uint32_t>> m_Places;
};

TEST_F(MainMenuTest, IntroRowsFireOnceAtUnevenFramesAndAcrossTheWrap) {
    for (uint32_t start : {5000u, 0xFFFFF000u}) {
        SCOPED_TRACE(start);
        Log().clear();
        MainMenu::SetIntro(1);
        sTick = start;
        MainMenu::Build();
        ASSERT_NE(MainMenu::GetScreen(), nullptr);
        ASSERT_EQ(gInterface2D.PushScreen(MainMenu::GetScreen()), 1);
        uint32_t tick = start;
        for (uint32_t step : {0u, 7u, 499u, 1u, 33u, 760u, 450u, 1u, 390u, 1210u, 801u}) {
            tick += step;
            EXPECT_EQ(MainMenu::IsIntroRunning(), 1) << tick - start;
            Pass(tick);
        }
        EXPECT_EQ(tick - start, 4152u);
        EXPECT_EQ(MainMenu::IsIntroRunning(), 0);
        EXPECT_EQ(Count("c388 effect 64"), 1);
        EXPECT_EQ(Count("c400 effect 64"), 1);
        EXPECT_EQ(Count("c410 effect 64"), 1);
        Pass(tick + 5000);
        EXPECT_EQ(Count("c388 effect 64"), 1);
        gInterface2D.GetLayer(1).Clear();
    }
}

TEST_F(MainMenuTest, EscapeEndsTheIntroAndNoLaterRowRuns) {
    sTick = 100;
    MainMenu::Build();
    Pass(100);
    Pass(300);
    MainMenu::OnEscape(GetScreen(MainMenu::GetScreen()));
    EXPECT_EQ(MainMenu::IsIntroRunning(), 0);
    Pass(5000);
    EXPECT_EQ(Count("c388 effect 64"), 0);
    // Without bones every entry rests at (0, 29.3, 0).
    const K_Vector3 rest = MoveEnd(425);
    EXPECT_FLOAT_EQ(rest.x, 0.0f);
    EXPECT_FLOAT_EQ(rest.y, 29.3f);
    EXPECT_FLOAT_EQ(rest.z, 0.0f);
    // A built menu after the intro starts at rest.
    MainMenu::Build();
    EXPECT_EQ(MainMenu::IsIntroRunning(), 0);
}

class MouseSeams : public RecordingSeams {
public:
    int GetMouse(int32_t* pX, int32_t* pY, int32_t* pWidth, int32_t* pHeight) override {
        *pX = m_X;
        *pY = 5;
        *pWidth = 1000;
        *pHeight = 100;
        return 1;
    }
    // The menu's own return flight.
    void AnimateMainMenu(uint32_t tick, int32_t entry, int enter) override {
        FrontEndSeams::AnimateMainMenu(tick, entry, enter);
    }
    int32_t m_X = 999;
};

TEST_F(MainMenuTest, ChoosingAnEntryOpensItsScreenAndItsReturnGlowsUnderTheMouse) {
    MouseSeams seams;
    seams.m_Layouts = m_Seams.m_Layouts;
    SetFrontEndSeams(&seams);
    MainMenu::SetIntro(0);
    sTick = 1000;
    MainMenu::Build();
    K_Screen* menu = GetScreen(MainMenu::GetScreen());
    ASSERT_EQ(gInterface2D.PushScreen(MainMenu::GetScreen()), 1);
    Pass(1000);

    // The label of single player (363) hovered: its glow starts; moving away stops it.
    MainMenu::OnMouseMove(XOf(363), 0.05f, 0, menu);
    EXPECT_EQ(MainMenu::IsHovered(425), 1);
    EXPECT_EQ(Count("c394 effect 64"), 1);
    MainMenu::OnMouseMove(0.999f, 0.05f, 0, menu);
    EXPECT_EQ(MainMenu::IsHovered(425), 0);

    Click(MainMenu::GetScreen(), 363);
    EXPECT_EQ(MainMenu::IsSelecting(), 1);
    EXPECT_EQ(MainMenu::GetSelectedEntry(), 425);
    // The chosen entry flies to the front, the others away.
    EXPECT_FLOAT_EQ(MoveEnd(425).x, -5.5f);
    EXPECT_FLOAT_EQ(MoveEnd(425).z, 3.9f);
    MainMenu::OnMouseMove(XOf(359), 0.05f, 0, menu); // ignored while selecting
    EXPECT_EQ(MainMenu::IsHovered(423), 0);
    Pass(1499);
    EXPECT_EQ(gInterface2D.GetTopScreen(), menu);
    Pass(1500);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(SinglePlayerMenu::GetScreen()));
    // At the front spot the chosen entry would stand half cut off over the screen's corner: it
    // is out of view while its screen is up, the others stay drawn far away.
    EXPECT_EQ(menu->FindControl(425)->m_Flags & ScreenControl::kShown, 0u);
    EXPECT_NE(menu->FindControl(423)->m_Flags & ScreenControl::kShown, 0u);

    // Back from the single-player menu: the mouse rests over the exit label (365).
    seams.m_X = int32_t(XOf(365) * 1000.0f);
    Pass(1900);
    Escape(SinglePlayerMenu::GetScreen());
    Pass(2000);
    EXPECT_EQ(gInterface2D.GetTopScreen(), menu);
    EXPECT_EQ(MainMenu::IsReturning(), 1);
    Pass(2500);
    EXPECT_EQ(MainMenu::IsReturning(), 0);
    EXPECT_EQ(MainMenu::IsHovered(427), 1);
    EXPECT_NE(menu->FindControl(425)->m_Flags & ScreenControl::kShown, 0u) << "the entry stayed hidden";

    // An entry whose screen is not built comes straight back.
    Click(MainMenu::GetScreen(), 424);
    Pass(3000);
    EXPECT_EQ(gInterface2D.GetTopScreen(), menu);
    EXPECT_EQ(MainMenu::IsReturning(), 1);
    SetFrontEndSeams(&m_Seams);
}

} // namespace
} // namespace frontend_test

namespace frontend_test {
namespace {

TEST_F(FrontEndScreensTest, QuitConfirmsAfterHalfASecondOrReturnsToTheMenu) {
    WriteLayout(58, {{1, 427}, {1, 368}, {2, 2}});
    QuitScreen::Build();
    const ScreenHandle quit = QuitScreen::GetScreen();
    ASSERT_NE(quit, nullptr);

    // Stay: back to the main menu with the exit entry.
    ASSERT_EQ(gInterface2D.PushScreen(quit), 1);
    Click(quit, 368); // fading in: refused
    Pass(1400);
    Escape(quit);
    EXPECT_EQ(QuitScreen::Confirm(), 0); // staying
    Pass(1500);
    EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 0u);
    ASSERT_EQ(m_Seams.m_MenuReturns.size(), 1u);
    EXPECT_EQ(m_Seams.m_MenuReturns[0], (std::vector<uint32_t>{1500, 427, 0}));

    // Quit: the close is asked for 500 ms later; stay and Escape do nothing meanwhile.
    sTick = 2000;
    ASSERT_EQ(gInterface2D.PushScreen(quit), 1);
    Pass(2400);
    Click(quit, 427);
    EXPECT_TRUE(GetScreen(quit)->FindControl(2)->m_Flags & ScreenControl::kShown);
    Click(quit, 368);
    Escape(quit);
    Pass(2899);
    EXPECT_TRUE(m_Seams.m_NewStates.empty());
    Pass(2900);
    EXPECT_EQ(m_Seams.m_NewStates, std::vector<int32_t>{11});
    EXPECT_EQ(m_Seams.m_MenuReturns.size(), 1u);
    EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 1u);
}

} // namespace
} // namespace frontend_test

namespace frontend_test {
namespace {

// Real labels and meters, for the loading screen.
class LoadingTypes : public FrontEndTypes {
public:
    ScreenControl* Create(int32_t type) override {
        if (type == 2) return new ScreenLabel();
        if (type == 10) return new ScreenMeter();
        return FrontEndTypes::Create(type);
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        if (control.GetType() != 2 && control.GetType() != 10) FrontEndTypes::FinishLoad(control, context);
    }
};

class PumpSeams : public RecordingSeams {
public:
    void PumpMessages() override { ++m_Pumps; }
    int m_Pumps = 0;
};

TEST_F(FrontEndScreensTest, TheLoadingScreenShowsProgressAndTheLevelsTexts) {
    LoadingTypes types;
    SetScreenControlTypes(&types);
    PumpSeams seams;
    SetFrontEndSeams(&seams);
    EXPECT_EQ(LoadingScreen::Load(K_String("\\Interface\\Missing.ksr")), 0);
    LoadingScreen::SetProgress(0.5f); // no screen: nothing, not even the messages
    EXPECT_EQ(seams.m_Pumps, 0);

    LayoutFile file;
    file.m_Version = 1;
    file.m_TextTable = LayoutWriter::Wide("Loading.txt");
    for (uint32_t id : {1u, 873u, 874u}) {
        const std::string name = "c" + std::to_string(id);
        file.m_Lists[ListOf(2)].push_back(Record(ListOf(2), {name.c_str(), 0, 0, 0.1f, 0.1f, id}));
    }
    file.m_Lists[ListOf(10)].push_back(Record(ListOf(10), {"Meter", 0, 0, 0.1f, 0.1f, 351}));
    const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
    m_Dir.WriteFile("Interface/Loading_Screen.ksr", std::string(bytes.begin(), bytes.end()));
    TextTableWriter texts;
    texts.AddEntryUtf8(40, "The valley");
    texts.AddEntryUtf8(41, "Hold the pass");
    ASSERT_TRUE(texts.WriteFile(m_Dir.Native("Interface/Loading.kt")));

    // The game's texture category and DDS choice are its own again after the load.
    const int category = SetTextureCategory(7);
    const int dds = K_TextureMgr::SetDdsExtension(1);
    ASSERT_EQ(LoadingScreen::Load(K_String("\\Interface\\Loading_Screen.ksr")), 1);
    EXPECT_EQ(SetTextureCategory(category), 7);
    EXPECT_EQ(K_TextureMgr::SetDdsExtension(dds), 1);
    LoadingScreen::SetTexts(40, 41);
    K_Screen* screen = GetScreen(FindScreenByName([&] {
        K_String path;
        path.SetToProgramDirectory();
        path += "\\Interface\\Loading_Screen.ksr";
        return path;
    }()));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Narrow(static_cast<ScreenLabel*>(screen->FindControl(873))->m_Text), "The valley");
    EXPECT_EQ(Narrow(static_cast<ScreenLabel*>(screen->FindControl(874))->m_Text), "Hold the pass");
    auto* meter = static_cast<ScreenMeter*>(screen->FindControl(351));
    for (float f : {0.25f, 1.5f, -1.0f}) {
        LoadingScreen::SetProgress(f);
        EXPECT_FLOAT_EQ(meter->m_Fraction, f < 0 ? 0.0f : f > 1 ? 1.0f : f);
    }
    EXPECT_EQ(seams.m_Pumps, 3); // messages dispatched, nothing drawn while the seam says no
    LoadingScreen::Reset();
    EXPECT_EQ(LoadingScreen::IsLoaded(), 0);
    SetFrontEndSeams(&m_Seams);
    SetScreenControlTypes(&m_Types);
}

} // namespace
} // namespace frontend_test
