// The options hub, the game options, the credits and the multiplayer menu on layouts of real
// controls, an injected tick, options seams that keep the values in the test and front-end seams
// that record what reaches the frame.
#include "FrontEndFixture.h"
#include "buildings/GameSetup.h"
#include "formats/TextTableWriter.h"
#include "frontend/CreditsScreen.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/GameOptionsScreen.h"
#include "frontend/LoadGameScreen.h"
#include "interface/InGameMenuSeams.h"
#include "frontend/MultiplayerMenu.h"
#include "frontend/OptionsScreen.h"
#include "interface/InGameOptions.h"
#include "interface/Interface2D.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "screens/ScreenTestControls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace options_screens_test {
namespace {

using namespace screen_test;
using frontend_test::Narrow;
using frontend_test::ProgramFolder;

// Screens are built from layout files the fixture writes, pushed on layer 1 of the global
// interface, and driven by calling their callbacks directly. Time moves only when a test moves
// sTick, so fades and scrolling can be checked at exact ticks. A screen has to be built before its
// handle is fetched, and clicks count only after a pass 400 ms past the push; leaving takes
// another 100 ms. What the screens read or change outside themselves goes through the seam
// objects, whose members the tests set beforehand and inspect afterwards.
uint32_t sTick = 0;
uint32_t TestTick() {
    return sTick;
}

// Replaces the test controls by real ones for the five types whose values, rows or texts the tests
// read. Create and FinishLoad have to name the same types: one added to Create alone would hand a
// real control to the finishing step of the test controls.
class RealTypes : public TestTypes {
public:
    ScreenControl* Create(int32_t type) override {
        switch (type) {
        case 2: return new ScreenLabel();
        case 4: return new ScreenListBox();
        case 5: return new ScreenComboBox();
        case 7: return new ScreenCheckBox();
        case 8: return new ScreenSlider();
        default: return TestTypes::Create(type);
        }
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        const int32_t type = control.GetType();
        if (type != 2 && type != 4 && type != 5 && type != 7 && type != 8) TestTypes::FinishLoad(control, context);
    }
};

class Seams : public FrontEndSeams {
public:
    // An index without a written layout gives a null handle, which is how a test makes a screen
    // missing.
    ScreenHandle LoadLayout(int32_t index) override {
        auto found = m_Layouts.find(index);
        return found == m_Layouts.end() ? nullptr : LoadScreen(found->second);
    }
    void AnimateMainMenu(uint32_t tick, int32_t entry, int enter) override {
        m_MenuReturns.push_back({tick, uint32_t(entry), uint32_t(enter)});
    }
    int HasNetworkScreens() override { return m_NetworkScreens; }
    // Returning 0 reports that no network screen was opened, so the menu has to come back by
    // itself.
    int ShowNetworkScreen(int32_t way) override {
        m_Shown.push_back(way);
        return 0;
    }
    void SetOnlineFlag(int on) override { m_Online = on; }
    void GetLocalAddressText(K_String& out) override { out.SetNarrow(m_Address.c_str()); }
    std::map<int32_t, K_String> m_Layouts;
    std::vector<std::vector<uint32_t>> m_MenuReturns;
    int m_NetworkScreens = 0;
    std::vector<int32_t> m_Shown;
    // -1 tells "never set" apart from an explicit 0 or 1.
    int m_Online = -1;
    std::string m_Address = "127.0.0.1";
};

// The options in the test: a muted channel keeps the volume it had, as the sound system's do.
class Options : public OptionsScreen::OptionsSeams {
public:
    float GetScrollSpeed() override { return m_Scroll; }
    void SetScrollSpeed(float v) override { m_Scroll = v; }
    int32_t GetGameSpeed() override { return m_Speed; }
    void SetGameSpeed(int32_t v) override { m_Speed = v; }
    int32_t GetMaturity() override { return m_Maturity; }
    void SetMaturity(int32_t v) override { m_Maturity = v; }
    int32_t GetDifficulty() override { return m_Difficulty; }
    void SetDifficulty(int32_t v) override { m_Difficulty = v; }
    float GetBrightness() override { return m_Brightness; }
    void SetBrightness(float v) override { m_Brightness = v; }
    // The index is recorded before the result is given, so refused switches show up in m_Switches
    // as well.
    int SetModeByIndex(int32_t index) override {
        m_Switches.push_back(index);
        return m_SwitchWorks;
    }
    void ResetLayers() override { ++m_Resets; }
    int IsMuted(int32_t c) override { return m_Muted[c]; }
    void SetMuted(int32_t c, int on) override { m_Muted[c] = on; }
    float GetVolume(int32_t c) override { return m_Volume[c]; }
    void SetVolume(int32_t c, float v) override { m_Volume[c] = v; }
    void SaveSoundSettings() override { ++m_Saves; }
    int32_t GetSessionMode() override { return 4; }
    // Three widths; the list's index 0, 1, 2 stands for 640, 800, 1024.
    void FillResolutionList(K_Screen*, ScreenComboBox* list) override {
        list->ClearItems();
        for (const char* text : {"640", "800", "1024"}) list->AddItem(K_String(text));
        list->SetSelection(m_ShownWidth);
    }
    // List rows and resolution indices differ on purpose of the mapping: rows 0, 1, 2 give 0, 2,
    // 4, and no list or no selection gives -1. The default row 2 is therefore kept as resolution
    // 4.
    int32_t GetResolutionIndexFromText(K_Screen*, ScreenComboBox* list) override {
        return list && list->GetSelection() >= 0 ? 2 * list->GetSelection() : -1;
    }
    int ApplyDetailFromList(ScreenComboBox* list) override {
        m_Detail = list ? list->GetSelection() : -1;
        return 1;
    }
    int HasGammaSupport() override { return m_Gamma; }

    float m_Scroll = 1.0f, m_Brightness = 1.0f;
    int32_t m_Speed = 4, m_Maturity = 0, m_Difficulty = 1, m_Detail = -1, m_ShownWidth = 2;
    int m_Muted[4] = {};
    float m_Volume[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    std::vector<int32_t> m_Switches;
    int m_SwitchWorks = 1, m_Resets = 0, m_Saves = 0, m_Gamma = 1;
};

class OptionsScreensTest : public ProgramFolder {
protected:
    // The interface has to exist before a layer can be made active, and the layouts need the
    // folder from the base set-up. The previous control types are remembered so that teardown can
    // put them back.
    void SetUp() override {
        ProgramFolder::SetUp();
        interface2d_globals::BuildInterface2D();
        gInterface2D.SetActiveLayer(1);
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        SetFrontEndSeams(&m_Seams);
        OptionsScreen::SetOptionsSeams(&m_Options);
        FrontEndScreen::SetTickSource(TestTick);
        sTick = 1000;
        gGameSetup.Reset();
        // Each pair is a control type and a control id. The indices are 52 for the hub, 53 for the
        // game options, 51 for the credits and 64 for the multiplayer menu. The controls screen
        // gets no layout, which one hub case depends on.
        WriteLayout(52, {{2, 190}, {1, 187}, {1, 185}, {1, 186}, {1, 184}});
        WriteLayout(53, {{8, 200}, {8, 199}, {7, 197}, {5, 198}, {5, 659}, {5, 658}, {8, 660}, {8, 662},
                         {8, 664}, {8, 663}, {8, 661}, {7, 654}, {7, 656}, {7, 655}, {7, 653}, {1, 426},
                         {1, 652}, {1, 650}, {2, 1}});
        WriteLayout(51, {{2, 2}});
        WriteLayout(64, {{1, 438}, {1, 436}, {1, 437}, {1, 368}, {2, 1}});
    }
    void TearDown() override {
        // The installed seams and types are members of this fixture, so the global pointers to
        // them must be cleared before it is destroyed. The control types are put back only after
        // ShutdownUi, and the base teardown comes last.
        FrontEndScreen::SetTickSource(nullptr);
        OptionsScreen::SetOptionsSeams(nullptr);
        SetFrontEndSeams(nullptr);
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        interface2d_globals::DestroyInterface2D();
        gGameSetup.Reset();
        Log().clear();
        ProgramFolder::TearDown();
    }
    // Builds a real layout file, so screens pass through the normal loader, and registers its path
    // under the index for Seams::LoadLayout. Controls are grouped into the list that belongs to
    // their type.
    void WriteLayout(int32_t index, const std::vector<std::pair<int32_t, uint32_t>>& controls) {
        LayoutFile file;
        file.m_Version = 1;
        float x = 0.0f;
        for (const auto& c : controls) {
            const std::string name = "c" + std::to_string(c.second);
            file.m_Lists[ListOf(c.first)].push_back(Record(ListOf(c.first), {name.c_str(), x, 0, 0.005f, 0.1f, c.second}));
            // Each control starts 0.01 further right, so none shares its place with another; the
            // 19 controls of layout 53 run from 0 to 0.18.
            x += 0.01f;
        }
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        const std::string name = "Interface/L" + std::to_string(index) + ".ksr";
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        m_Seams.m_Layouts[index].SetWide(m_Dir.Engine(name).c_str());
    }
    static K_Screen* Top() { return gInterface2D.GetTopScreen(); }
    // Runs the screen's click callback without any mouse position. A failed ASSERT leaves only
    // this helper: the failure is recorded, but the calling test goes on.
    static void Click(ScreenHandle handle, uint32_t id) {
        K_Screen* screen = GetScreen(handle);
        ASSERT_NE(screen, nullptr);
        ScreenControl* control = screen->FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        screen->m_Callbacks[kScreenClicked].control(control, screen);
    }
    // Sets the injected tick and hands the same value to Update, so the screens and the interface
    // agree on the time.
    static void Pass(uint32_t tick) {
        sTick = tick;
        gInterface2D.Update(0, tick);
    }
    // Gives null when the id is missing or belongs to another control type. The handle itself must
    // refer to a loaded screen.
    template <class T> static T* Find(ScreenHandle handle, uint32_t id) {
        return dynamic_cast<T*>(GetScreen(handle)->FindControl(id));
    }
    // The game options shown and faded in.
    ScreenHandle ShowGameOptions() {
        // Building the hub also builds the game options and the credits, so their handles are
        // available right after it.
        FrontEnd::OptionsScreen::Build();
        const ScreenHandle options = GameOptionsScreen::GetScreen();
        // The step counts have to be set before the push, because showing the screen turns the
        // option values into slider positions: scroll speed 1.0 becomes position 5 only with 11
        // steps.
        Find<ScreenSlider>(options, 200)->SetStepCount(11);
        Find<ScreenSlider>(options, 199)->SetStepCount(9);
        EXPECT_EQ(gInterface2D.PushScreen(options), 1);
        Pass(sTick + 400);
        return options;
    }
    // A slider moved and let go, as the screen's input does.
    static void Release(ScreenHandle handle, uint32_t id, uint32_t value) {
        K_Screen* screen = GetScreen(handle);
        auto* slider = dynamic_cast<ScreenSlider*>(screen->FindControl(id));
        slider->SetValue(value);
        // The mouse-up callback works on the focused control, not on one passed to it, so the
        // slider gets the focus first. The focus is dropped afterwards so that a later mouse-up
        // doesn't apply this slider again.
        screen->m_pFocused = slider;
        screen->m_Callbacks[kScreenLeftUp].pointer(0, 0, 0, screen);
        screen->m_pFocused = nullptr;
    }
    // SetChecked changes the box alone; the option follows through the value-changed callback,
    // which therefore has to come second.
    static void Toggle(ScreenHandle handle, uint32_t id, int on) {
        K_Screen* screen = GetScreen(handle);
        auto* box = dynamic_cast<ScreenCheckBox*>(screen->FindControl(id));
        box->SetChecked(on);
        screen->m_Callbacks[kScreenValueChanged].control(box, screen);
    }
    // An unavailable control is recognised by its kHighlighted flag. The result is 0 or 1, so it
    // compares directly with the expected numbers.
    static int Greyed(ScreenHandle handle, uint32_t id) {
        return (GetScreen(handle)->FindControl(id)->m_Flags & ScreenControl::kHighlighted) ? 1 : 0;
    }

    RealTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    Seams m_Seams;
    Options m_Options;
};

TEST_F(OptionsScreensTest, TheHubLeadsToItsScreensAndBack) {
    FrontEnd::OptionsScreen::Build();
    const ScreenHandle hub = FrontEnd::OptionsScreen::GetScreen();
    ASSERT_NE(hub, nullptr);
    // A null next screen means that the layer empties and the main menu is animated back in.
    struct Case {
        uint32_t button; // 0: Escape
        ScreenHandle next;
    } cases[] = {{187, GameOptionsScreen::GetScreen()}, {186, CreditsScreen::GetScreen()},
                 {185, hub}, // without its layout the controls screen is missing: the hub stays
                 {184, nullptr}, {0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The case before may have left another screen on the layer, so each case starts with the
        // hub alone.
        gInterface2D.GetLayer(1).Clear();
        m_Seams.m_MenuReturns.clear();
        ASSERT_EQ(gInterface2D.PushScreen(hub), 1);
        const uint32_t start = sTick;
        if (c.button) Click(hub, c.button); // refused while fading in
        // The click at the start must have had no effect, since the hub is still on top at 499.
        // The accepted one comes at 400 and takes effect 100 ms later, so 499 and 500 pin both
        // sides of that moment.
        Pass(start + 400);
        if (c.button)
            Click(hub, c.button);
        else
            GetScreen(hub)->m_Callbacks[kScreenEscape].screen(GetScreen(hub));
        Pass(start + 499);
        EXPECT_EQ(Top(), GetScreen(hub));
        Pass(start + 500);
        if (c.next) {
            ASSERT_NE(c.next, nullptr);
            EXPECT_EQ(Top(), GetScreen(c.next));
            EXPECT_TRUE(m_Seams.m_MenuReturns.empty());
        } else {
            EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 0u);
            // The record holds the tick, the menu entry to return to and the enter flag: the hub
            // hands back entry 426 at exactly the tick it closed.
            EXPECT_EQ(m_Seams.m_MenuReturns, (std::vector<std::vector<uint32_t>>{{start + 500, 426, 0}}));
        }
        // Moves well past the last fade, so the ticks keep growing from case to case.
        sTick = start + 1000;
    }
}

TEST_F(OptionsScreensTest, TheGameOptionsShowTheOptions) {
    // The slider covers brightness 0.5 to 2.0 in 100 parts: 1.25 gives (1.25 - 0.5) / 1.5 x 100 =
    // 50. Values outside the range stop at the ends, as 3.0 and 0.1 show.
    struct Case {
        float brightness;
        uint32_t slider;
    } cases[] = {{2.0f, 100}, {0.5f, 0}, {1.25f, 50}, {3.0f, 100}, {0.1f, 0}};
    m_Options.m_Speed = 3;
    m_Options.m_Scroll = 1.0f;
    m_Options.m_Difficulty = 2;
    m_Options.m_Maturity = 1;
    m_Options.m_Muted[1] = 1;
    m_Options.m_Volume[1] = 0.3f; // remembered before the mute
    // Without gamma support the brightness slider still shows its value but is unavailable.
    m_Options.m_Gamma = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        gInterface2D.GetLayer(1).Clear();
        m_Options.m_Brightness = c.brightness;
        const ScreenHandle options = ShowGameOptions();
        EXPECT_EQ(Find<ScreenSlider>(options, 660)->GetValue(), c.slider);
        EXPECT_EQ(Find<ScreenSlider>(options, 200)->GetValue(), 5u); // (1.0 - 0.5) x 11 steps
        EXPECT_EQ(Find<ScreenSlider>(options, 199)->GetValue(), 5u); // 8 - speed
        EXPECT_TRUE(Find<ScreenCheckBox>(options, 197)->IsChecked());
        EXPECT_EQ(Narrow(Find<ScreenComboBox>(options, 198)->m_Text.GetText()), "T162");
        // A muted channel shows its remembered volume: 0.3 on positions 0 to 100 is 30. Only its
        // own slider, 664, is greyed, while 662 stays usable.
        EXPECT_EQ(Find<ScreenSlider>(options, 664)->GetValue(), 30u);
        EXPECT_EQ(Find<ScreenSlider>(options, 664)->GetStepCount(), 101u);
        EXPECT_TRUE(Find<ScreenCheckBox>(options, 656)->IsChecked());
        EXPECT_EQ(Greyed(options, 664), 1);
        EXPECT_EQ(Greyed(options, 662), 0);
        EXPECT_EQ(Greyed(options, 660), 1); // no gamma control
        // The values kept for a later cancel are taken when the screen is shown: row 2 of the list
        // stands for resolution 4.
        EXPECT_EQ(GameOptionsScreen::GetKept().m_Resolution, 4);
        EXPECT_EQ(Narrow(Find<ScreenLabel>(options, 1)->m_Text), "T269 ");
        sTick += 1000;
    }
    // Unmuting makes the slider available again; the channel keeps its volume.
    const ScreenHandle options = GameOptionsScreen::GetScreen();
    // Box 656 and slider 664 belong to channel 1, the one muted above.
    Toggle(options, 656, 0);
    EXPECT_EQ(m_Options.m_Muted[1], 0);
    EXPECT_EQ(Greyed(options, 664), 0);
    EXPECT_FLOAT_EQ(m_Options.m_Volume[1], 0.3f);
}

TEST_F(OptionsScreensTest, ChangesActAtOnceCancelRestoresTheLastApply) {
    const ScreenHandle options = ShowGameOptions();
    // Live changes; the game speed is stored even after a network session.
    Release(options, 199, 2);
    Release(options, 200, 10);
    Release(options, 663, 80);
    Toggle(options, 197, 1);
    // The speed slider runs backwards, so position 2 gives 8 - 2 = 6. Position 10 is the last of
    // 11 steps and gives scroll speed 1.5; volume position 80 gives 0.8.
    EXPECT_EQ(m_Options.m_Speed, 6);
    EXPECT_FLOAT_EQ(m_Options.m_Scroll, 1.5f);
    EXPECT_FLOAT_EQ(m_Options.m_Volume[2], 0.8f);
    EXPECT_EQ(m_Options.m_Maturity, 1);
    // Releasing the mouse over a button changes nothing.
    K_Screen* screen = GetScreen(options);
    screen->m_pFocused = screen->FindControl(426);
    screen->m_Callbacks[kScreenLeftUp].pointer(0, 0, 0, screen);
    screen->m_pFocused = nullptr;
    EXPECT_EQ(m_Options.m_Speed, 6);

    // Apply with the same resolution switches nothing; the values are kept and the sound saved.
    Click(options, 426);
    // The list still shows row 2, which is resolution 4, the same as the kept one, so there is
    // nothing to switch.
    EXPECT_TRUE(m_Options.m_Switches.empty());
    EXPECT_EQ(m_Options.m_Saves, 1);
    EXPECT_EQ(m_Options.m_Detail, -1);
    // These two releases move the speed to 8 - 8 = 0 and the volume to 0.1. Cancel has to bring
    // back 6 and 0.8, the values of the apply, and not the 4 and 0.5 the screen was opened with.
    Release(options, 199, 8);
    Release(options, 663, 10);
    // Brightness goes through the drag callback instead of the mouse-up one. Whatever it stores,
    // cancel must end at exactly 1.0.
    GetScreen(options)->m_Callbacks[kScreenSliderDragged].control(GetScreen(options)->FindControl(660), GetScreen(options));
    Click(options, 650); // cancel: back to the values of the apply
    EXPECT_EQ(m_Options.m_Speed, 6);
    EXPECT_FLOAT_EQ(m_Options.m_Volume[2], 0.8f);
    EXPECT_FLOAT_EQ(m_Options.m_Brightness, 1.0f);
    EXPECT_EQ(m_Options.m_Maturity, 1);

    // A resolution switch that fails changes nothing; one that works resets the layers once.
    gInterface2D.GetLayer(1).Clear();
    sTick += 1000;
    const ScreenHandle again = ShowGameOptions();
    auto* resolution = Find<ScreenComboBox>(again, 659);
    resolution->SetSelection(0);
    // The refused switch is recorded, but the kept resolution stays 4, so the next Apply sees a
    // difference and tries again.
    m_Options.m_SwitchWorks = 0;
    GameOptionsScreen::Apply();
    EXPECT_EQ(m_Options.m_Switches, std::vector<int32_t>{0});
    EXPECT_EQ(m_Options.m_Resets, 0);
    EXPECT_EQ(GameOptionsScreen::GetKept().m_Resolution, 4);
    m_Options.m_SwitchWorks = 1;
    GameOptionsScreen::Apply();
    // By now the kept resolution is 0 and equals the selected one, so this call switches nothing.
    // The two recorded switches are the refused one and the one that worked.
    GameOptionsScreen::Apply();
    EXPECT_EQ(m_Options.m_Switches, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(m_Options.m_Resets, 1);
    EXPECT_EQ(GameOptionsScreen::GetKept().m_Resolution, 0);

    // Escape reverts and closes to the hub.
    Release(again, 199, 0);
    // Position 0 had set the speed to 8 - 0 = 8; Escape takes it back to the applied 6 before the
    // screen closes.
    GetScreen(again)->m_Callbacks[kScreenEscape].screen(GetScreen(again));
    EXPECT_EQ(m_Options.m_Speed, 6);
    // Closing takes 100 ms, after which the hub is on top although the test never pushed it.
    Pass(sTick + 100);
    EXPECT_EQ(Top(), GetScreen(FrontEnd::OptionsScreen::GetScreen()));
}

// The credits' text: one line per entry, headings from "^" lines.
void WriteCredits(ProgramFolder&, testing_support::TempDir& dir, const std::vector<std::string>& lines) {
    TextTableWriter texts;
    // Entry ids count up from 1 in the order of the lines, which is the order the credits are read
    // in.
    uint32_t id = 1;
    for (const std::string& line : lines) texts.AddEntryUtf8(id++, line);
    ASSERT_TRUE(texts.WriteFile(dir.Native("Interface/Text/Credits.kt")));
}

TEST_F(OptionsScreensTest, TheCreditsScrollFadeAndEnd) {
    CreditsScreen::Build();
    // An empty table ends once its (empty) text is above the top: 1 / 0.00008 ms later (the
    // step after the one that moved it there reports the end).
    CreditsScreen::Start();
    CreditsScroller& scroller = CreditsScreen::GetScroller();
    EXPECT_TRUE(scroller.m_Lines.empty());
    EXPECT_EQ(scroller.Step(1000), 1);
    EXPECT_FLOAT_EQ(scroller.m_TextTop, 1.0f); // the first step moves nothing
    // The text rises 0.00008 per ms, counted from the first step at 1000. At 13400 it has moved
    // 12400 x 0.00008 = 0.992 and its top is at 0.008, still on the screen. Repeating the tick
    // moves nothing. At 13600 it has moved 1.008 and the top is above 0, which the following step
    // reports as the end.
    EXPECT_EQ(scroller.Step(13400), 1);
    EXPECT_EQ(scroller.Step(13400), 1);
    EXPECT_EQ(scroller.Step(13600), 1);
    EXPECT_EQ(scroller.Step(13600), 0);

    WriteCredits(*this, m_Dir, {"^Heading", "Name", "^", "%s %n"});
    // Start has already run without this file, so the text tables are released to make the next
    // Start read the new one.
    K_ReleaseAllTextTables();
    CreditsScreen::Start();
    // Four entries make five lines, because a heading with text takes two: its own line of 0.08
    // and a gap of 0.02. A bare "^" adds one line of the normal 0.06.
    ASSERT_EQ(scroller.m_Lines.size(), 5u);
    const float heights[5] = {0.08f, 0.02f, 0.06f, 0.06f, 0.06f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(scroller.m_Lines[size_t(i)].m_Height, heights[i]) << i;
    EXPECT_EQ(Narrow(scroller.m_Lines[0].m_Text.GetText()), "Heading");
    EXPECT_EQ(Narrow(scroller.m_Lines[4].m_Text.GetText()), "%s %n");

    // The alpha of the first line at places of its top: faded in at the bottom, out at the top.
    struct Case {
        // A line is hidden as soon as its top passes 0: at -0.01 the heading, 0.08 high, would
        // still reach down to 0.07, yet it is no longer visible.
        float top;
        int visible;
        float alpha;
    } cases[] = {{1.0f, 1, 0.0f}, {0.9f, 1, 0.0f}, {0.86f, 1, 0.5f}, {0.5f, 1, 1.0f},
                 {0.06f, 1, 0.5f}, {0.01f, 1, 0.0f}, {-0.01f, 0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        scroller.m_TextTop = c.top;
        // With a last tick of 0 the step counts as a first one and moves nothing, so the alpha
        // belongs to exactly the given top. Otherwise 5000 ms would shift the text by 0.4.
        scroller.m_LastTick = 0;
        scroller.m_Lines[0].m_Alpha = 0.0f;
        EXPECT_EQ(scroller.Step(5000), 1);
        EXPECT_EQ(scroller.m_Lines[0].m_Visible, c.visible);
        EXPECT_NEAR(scroller.m_Lines[0].m_Alpha, c.alpha, 1e-4f);
    }

    // Shown over the menu, the credits return to it when the text has passed the top.
    ASSERT_EQ(gInterface2D.PushScreen(CreditsScreen::GetScreen()), 1);
    Pass(2000);
    // The five lines are 0.28 high, so even from the bottom edge the text needs at most 1.28 /
    // 0.00008 = 16000 ms. This pass carries it past the top in one move, but the screen stays
    // until a later pass finds the end.
    Pass(30000);
    EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 1u);
    Pass(40000);
    EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 0u);
    ASSERT_EQ(m_Seams.m_MenuReturns.size(), 1u);
    // The credits hand back menu entry 0, unlike the hub's 426.
    EXPECT_EQ(m_Seams.m_MenuReturns[0][1], 0u);
}

TEST_F(OptionsScreensTest, TheMultiplayerMenuChecksTheNetwork) {
    MultiplayerMenu::Build();
    const ScreenHandle menu = MultiplayerMenu::GetScreen();
    ASSERT_NE(menu, nullptr);
    // Label 1 is where the menu puts its network message; it is read anew on each call.
    auto message = [menu] { return Narrow(Find<ScreenLabel>(menu, 1)->m_Text); };
    struct Case {
        const char* address;
        int screens;
        int available;
        const char* text;
    } cases[] = {{"127.0.0.1", 1, 0, "T310"},
                 {"192.168.1.20", 1, 1, ""},
                 {"", 1, 1, ""}, // a failed lookup counts as a network
                 {"192.168.1.20", 0, 0, ""}}; // nothing to open yet
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + std::to_string(c.screens));
        m_Seams.m_Address = c.address;
        m_Seams.m_NetworkScreens = c.screens;
        // Both an address other than loopback and existing network screens are needed. Only the
        // loopback address brings up message T310; missing screens grey the buttons without a
        // text.
        EXPECT_EQ(MultiplayerMenu::CheckNetwork(), c.available);
        EXPECT_EQ(message(), c.text);
        for (uint32_t id : {438u, 436u, 437u}) EXPECT_EQ(Greyed(menu, id), !c.available) << id;
    }

    // A network plugged in while the menu is shown is found within a second.
    m_Seams.m_NetworkScreens = 1;
    m_Seams.m_Address = "127.0.0.1";
    ASSERT_EQ(gInterface2D.PushScreen(menu), 1);
    // This pass ends the fade-in with the loopback address still in place. The address changes
    // afterwards: at 2000 only 600 ms have gone by and the buttons stay grey, while 2401 is 1001
    // ms later and the network is found.
    Pass(1400);
    EXPECT_EQ(Greyed(menu, 438), 1);
    m_Seams.m_Address = "10.0.0.2";
    Pass(2000);
    EXPECT_EQ(Greyed(menu, 438), 1);
    Pass(2401);
    EXPECT_EQ(Greyed(menu, 438), 0);

    // Online: the set-up reset, the online flag set and the way asked for; without its screen
    // the menu comes back. Back resets the set-up and returns to the main menu.
    gGameSetup.Reset();
    // The army size serves as a probe for the reset: it is moved off its fresh value and has to be
    // back there right after the click, before the menu has closed.
    const uint32_t fresh = gGameSetup.m_ArmySize;
    gGameSetup.m_ArmySize = fresh + 1;
    Click(menu, 437);
    EXPECT_EQ(gGameSetup.m_ArmySize, fresh);
    // The click came at 2401, so the menu has closed at 2501 and the network screen is asked for.
    // As the seam answers 0, the menu is on top again within the same pass.
    Pass(2501);
    EXPECT_EQ(m_Seams.m_Online, 1);
    EXPECT_EQ(m_Seams.m_Shown, std::vector<int32_t>{3});
    EXPECT_EQ(Top(), GetScreen(menu));
    // The returned menu fades in anew, so another 400 ms have to pass before Escape counts.
    Pass(2901);
    gGameSetup.m_ArmySize = fresh + 1;
    GetScreen(menu)->m_Callbacks[kScreenEscape].screen(GetScreen(menu));
    EXPECT_EQ(gGameSetup.m_ArmySize, fresh);
    Pass(3001);
    EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 0u);
    // The only return to the main menu is the one by Escape, at its closing tick and to entry 424.
    // Going online must not have recorded one.
    EXPECT_EQ(m_Seams.m_MenuReturns, (std::vector<std::vector<uint32_t>>{{3001, 424, 0}}));
}

// Saved games in a folder of the test; loads are recorded, deletes remove the file.
class SavedGames : public InGameMenuSeams {
public:
    void GetSavedGamesFolder(K_String& out) override {
        out.SetWide(m_pDir->Engine("Saves").c_str());
        out.AddTrailingBackslash();
    }
    // The name is recorded before the result is given, so a refused load appears in m_Loads too.
    int LoadSavedGame(const K_String& name) override {
        m_Loads.push_back(Narrow(name));
        return m_bLoads;
    }
    // Names arrive without their extension, so both spellings are tried: on a file system that
    // respects case, "Middle" is found only as Middle.KM1. The error_code form gives false for a
    // missing file instead of throwing.
    int DeleteSavedGame(const K_String& name) override {
        std::error_code error;
        int removed = 0;
        for (const char* extension : {".km1", ".KM1"})
            removed |= std::filesystem::remove(m_pDir->Native("Saves/" + Narrow(name) + extension), error) ? 1 : 0;
        return removed;
    }
    testing_support::TempDir* m_pDir = nullptr;
    std::vector<std::string> m_Loads;
    int m_bLoads = 0;
};

TEST_F(OptionsScreensTest, TheLoadScreenListsLoadsAndDeletesSaves) {
    SavedGames saves;
    saves.m_pDir = &m_Dir;
    // The seams object lives on this test's stack, so it has to be taken out again before the test
    // ends.
    SetInGameMenuSeams(&saves);
    // Lists 422, 495, 496 and 493 sit side by side as columns; 422 holds the names. Buttons 423,
    // 371 and 368 are load, delete and back.
    WriteLayout(63, {{4, 422}, {4, 495}, {4, 496}, {4, 493}, {1, 423}, {1, 371}, {1, 368}});
    FrontEnd::LoadGameScreen::Build();
    const ScreenHandle screen = FrontEnd::LoadGameScreen::GetScreen();
    ASSERT_NE(screen, nullptr);
    auto names = [screen] {
        std::vector<std::string> out;
        auto* list = Find<ScreenListBox>(screen, 422);
        K_String text;
        for (uint32_t i = 0; i < list->GetItemCount(); ++i)
            if (list->GetItemText(i, text)) out.push_back(Narrow(text));
        return out;
    };
    // No folder: nothing listed, load and delete unavailable.
    ASSERT_EQ(gInterface2D.PushScreen(screen), 1);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(Greyed(screen, 423), 1);
    EXPECT_EQ(Greyed(screen, 371), 1);
    // With nothing selected the call gives 0 without reaching the loader, which the empty record
    // confirms.
    EXPECT_EQ(FrontEnd::LoadGameScreen::LoadSelected(), 0);
    EXPECT_TRUE(saves.m_Loads.empty());
    // The folder is read when the screen is shown, so the screen is taken off here and pushed
    // again once the files exist.
    gInterface2D.GetLayer(1).Clear();

    const auto now = std::filesystem::file_time_type::clock::now();
    int age = 0;
    for (const char* file : {"newest.km1", "Middle.KM1", "notes.txt", "oldest.km1"}) {
        m_Dir.WriteFile(std::string("Saves/") + file, "x");
        // The files are dated 60, 120, 180 and 240 seconds back in the order listed. Setting the
        // times explicitly keeps the sorting independent of how finely the file system stamps
        // files written in quick succession.
        std::filesystem::last_write_time(m_Dir.Native(std::string("Saves/") + file), now - std::chrono::seconds(age += 60));
    }
    ASSERT_EQ(gInterface2D.PushScreen(screen), 1);
    // The newest save comes first, the extension matches in either case and is cut from the name,
    // and notes.txt is left out.
    EXPECT_EQ(names(), (std::vector<std::string>{"newest", "Middle", "oldest"}));
    EXPECT_EQ(Greyed(screen, 423), 0);
    // Faded in, the names list has the keys: Down moves to the next save.
    Pass(sTick + 400);
    EXPECT_EQ(GetScreen(screen)->m_pFocused, Find<ScreenListBox>(screen, 422));
    EXPECT_EQ(FrontEnd::LoadGameScreen::LoadSelected(), 0); // the loader refused
    saves.m_bLoads = 1;
    Find<ScreenListBox>(screen, 422)->SetSelection(1);
    EXPECT_EQ(FrontEnd::LoadGameScreen::LoadSelected(), 1);
    // Two entries: "newest" from the refused attempt and "Middle" from the accepted one after the
    // selection moved to row 1.
    EXPECT_EQ(saves.m_Loads, (std::vector<std::string>{"newest", "Middle"}));

    // Deleting: only answer 2 deletes; the last row deleted selects the new last one.
    Find<ScreenListBox>(screen, 422)->SetSelection(2);
    // Any answer is given to the callback directly, without the question being shown; 1 has to
    // leave all three rows in place.
    FrontEnd::LoadGameScreen::OnDeleteAnswer(1, nullptr);
    EXPECT_EQ(names().size(), 3u);
    FrontEnd::LoadGameScreen::OnDeleteAnswer(2, nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"newest", "Middle"}));
    // Row 2 was deleted and rows 0 and 1 remain, so the selection falls back to 1. List 495 has to
    // lose its row as well, or the columns would no longer match.
    EXPECT_EQ(Find<ScreenListBox>(screen, 422)->GetSelection(), 1);
    EXPECT_EQ(Find<ScreenListBox>(screen, 495)->GetItemCount(), 2u);
    // The selection follows each deletion, so these two calls remove "Middle" and then "newest"
    // without a new selection, and the last one leaves the buttons unavailable.
    FrontEnd::LoadGameScreen::OnDeleteAnswer(2, nullptr);
    FrontEnd::LoadGameScreen::OnDeleteAnswer(2, nullptr);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(Greyed(screen, 423), 1);
    EXPECT_TRUE(std::filesystem::exists(m_Dir.Native("Saves/notes.txt")));

    // Back returns to the main menu's load entry.
    Pass(sTick + 400);
    Click(screen, 368);
    Pass(sTick + 100);
    EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 0u);
    ASSERT_EQ(m_Seams.m_MenuReturns.size(), 1u);
    // The single return to the main menu carries entry 423.
    EXPECT_EQ(m_Seams.m_MenuReturns[0][1], 423u);
    SetInGameMenuSeams(nullptr);
}

} // namespace
} // namespace options_screens_test
