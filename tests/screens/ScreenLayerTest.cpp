/*
 * Drives a ScreenLayer with real screens, each loaded from a small layout file written to a
 * temporary folder, and checks what the layer calls and in which order. The screen callbacks and
 * the recording controls append lines to one shared Log(), so a test clears it, acts on the layer
 * and compares the whole list. The layer works on the screen manager's handles, which lets a test
 * release a screen while it is still on the stack. The screen size comes from a function put into
 * the rasterizer's table, so no display is needed.
 */
#include "screens/ScreenLayer.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "screens/K_Screen.h"
#include "ScreenTestControls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace screen_layer_test {

using namespace screen_test;
using testing_support::TempDir;

void ScreenSize(uint32_t* width, uint32_t* height) {
    *width = 800;
    *height = 600;
}
// Cuts the folder off, as the screen's name is the full path in the temporary folder. Without a
// separator find_last_of gives npos, npos + 1 wraps to 0 and the whole name is kept.
std::string NameOfScreen(const K_Screen* screen) {
    const char* narrow = screen->m_Name.GetNarrow();
    std::string name = narrow ? narrow : "";
    return name.substr(name.find_last_of("/\\") + 1);
}
void Pushed(K_Screen* screen) { Log().push_back("pushed " + NameOfScreen(screen)); }
void Popped(K_Screen* screen) { Log().push_back("popped " + NameOfScreen(screen)); }
void Frame(uint32_t time, K_Screen* screen) {
    Log().push_back("frame " + NameOfScreen(screen) + " " + std::to_string(time));
}
void Drawn(uint32_t time, K_Screen* screen) {
    Log().push_back("drawn " + NameOfScreen(screen) + " " + std::to_string(time));
}
void LeftDown(float x, float y, uint32_t, K_Screen*) {
    Log().push_back("down " + std::to_string(x) + " " + std::to_string(y));
}

// Screens of one shown button each, loaded through the screen manager.
class ScreenLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is global, so the whole of it is saved before one entry is replaced; TearDown
        // puts it back for the tests that follow.
        m_Saved = RasterizerFuncTable;
        RasterizerFuncTable.GetScreenSize = ScreenSize;
        m_Previous = SetScreenControlTypes(&m_Types);
        Log().clear();
    }
    // The layer lets go of its handles before ShutdownUi drops the screens, and the control types
    // stay installed until those screens are gone. The log is cleared last because the steps
    // before it may write to it.
    void TearDown() override {
        m_Layer.Clear();
        ShutdownUi();
        SetScreenControlTypes(m_Previous);
        RasterizerFuncTable = m_Saved;
        Log().clear();
    }
    // Builds, writes and loads a one-button layout, then hooks up the logging callbacks. The
    // screen is used unchecked, so a load that fails crashes here instead of failing an
    // expectation.
    ScreenHandle Load(const std::string& name) {
        LayoutFile file;
        file.m_Version = 1;
        // The button is named after the file, so its own lines, such as "Menu.ksr update", tell
        // which screen it belongs to. Alpha() looks it up by the number 1.
        file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {name.c_str(), 0, 0, 1, 1, 1}));
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        ScreenHandle handle = LoadScreen(path);
        K_Screen* screen = GetScreen(handle);
        screen->ShowAllControls();
        screen->m_Callbacks[kScreenPushed].screen = Pushed;
        screen->m_Callbacks[kScreenPopped].screen = Popped;
        screen->m_Callbacks[kScreenOnFrame].time = Frame;
        screen->m_Callbacks[kScreenAfterDraw].time = Drawn;
        screen->m_Callbacks[kScreenLeftDown].pointer = LeftDown;
        return handle;
    }
    float Alpha(ScreenHandle handle) {
        // The unchecked cast relies on m_Types being the installed factory, and the handle must
        // still be live.
        return static_cast<RecordingControl*>(GetScreen(handle)->FindControl(1))->m_Alpha;
    }

    TempDir m_Dir;
    RasterizerSlots m_Saved{};
    TestTypes m_Types;
    ScreenControlTypes* m_Previous = nullptr;
    ScreenLayer m_Layer;
};

TEST_F(ScreenLayerTest, PushesAndPopsThroughTheManagersHandles) {
    using Lines = std::vector<std::string>;
    ScreenHandle menu = Load("Menu.ksr");
    ScreenHandle dialog = Load("Dialog.ksr");
    // Drops the lines that loading wrote, so the comparison below starts at the first push.
    Log().clear();
    EXPECT_FALSE(m_Layer.PopScreen()); // empty: nothing called
    EXPECT_EQ(m_Layer.GetTop(), nullptr);
    EXPECT_FALSE(m_Layer.PushScreen(nullptr));
    ASSERT_TRUE(m_Layer.PushScreen(menu));
    ASSERT_TRUE(m_Layer.PushScreen(dialog));
    EXPECT_EQ(Log(), (Lines{"pushed Menu.ksr", "Menu.ksr hover off", "pushed Dialog.ksr",
                            "Dialog.ksr hover off"}));
    EXPECT_EQ(m_Layer.GetTop(), GetScreen(dialog));
    Log().clear();
    // Pixels become fractions of the 800 x 600 screen: 400 / 800 = 0.5 and 150 / 600 = 0.25. Both
    // screens log clicks, so the single line shows that just the top one was asked.
    EXPECT_EQ(m_Layer.OnLeftDown(400, 150, 0), 1);
    EXPECT_EQ(Log(), Lines{"down 0.500000 0.250000"});
    ASSERT_TRUE(m_Layer.PopScreen());
    EXPECT_EQ(m_Layer.GetTop(), GetScreen(menu));

    // A released top screen takes no input and cannot be popped; the layer keeps its handle.
    ASSERT_TRUE(m_Layer.PushScreen(dialog));
    // Loaded once, so one release destroys it. The dead top still blocks input: the click does not
    // fall through to the menu, or a "down" line would show up in the log compared below.
    ReleaseScreen(dialog);
    Log().clear();
    EXPECT_EQ(m_Layer.OnLeftDown(400, 150, 0), 0);
    EXPECT_EQ(m_Layer.OnEscape(), 0);
    EXPECT_FALSE(m_Layer.PopScreen());
    EXPECT_EQ(m_Layer.GetScreenCount(), 2u);
    // Update runs the frame callback, Render updates the controls and then runs the after-draw
    // callback. The dead handle is skipped in both, while the menu under it carries on.
    m_Layer.Update(7);
    m_Layer.Render(7);
    EXPECT_EQ(Log(), (Lines{"frame Menu.ksr 7", "Menu.ksr update", "drawn Menu.ksr 7"}));
}

TEST_F(ScreenLayerTest, DrawsEveryScreenBottomFirstAndAScreenPushedTwiceTwice) {
    using Lines = std::vector<std::string>;
    ScreenHandle menu = Load("Menu.ksr");
    ScreenHandle dialog = Load("Dialog.ksr");
    m_Layer.PushScreen(menu);
    m_Layer.PushScreen(dialog);
    // The stack is now menu, dialog, menu: one handle in two places, drawn once for each.
    m_Layer.PushScreen(menu);
    Log().clear();
    m_Layer.Render(3);
    EXPECT_EQ(Log(), (Lines{"Menu.ksr update", "drawn Menu.ksr 3", "Dialog.ksr update",
                            "drawn Dialog.ksr 3", "Menu.ksr update", "drawn Menu.ksr 3"}));
    Log().clear();
    m_Layer.RenderTop(4);
    EXPECT_EQ(Log(), (Lines{"Menu.ksr update", "drawn Menu.ksr 4"}));
}

TEST_F(ScreenLayerTest, FadesTheWholeLayer) {
    ScreenHandle menu = Load("Menu.ksr");
    ScreenHandle dialog = Load("Dialog.ksr");
    m_Layer.PushScreen(menu);
    m_Layer.PushScreen(dialog);
    struct Step {
        uint32_t time;
        float alpha;
        uint32_t hidden;
    };
    // The cases run in order on one layer, each from the state the last one left. Steps are in
    // milliseconds and the clock starts at the first Update after the call: out over 1 s from 5000
    // gives 1 - 250 / 1000 = 0.75 at 5250, and in over 0.5 s from 7000 gives 100 / 500 = 0.2 at
    // 7100. Past the end the alpha stays at 1, and a time of zero or less reaches the end at the
    // first Update.
    const struct {
        const char* what;
        bool out;
        float seconds;
        std::vector<Step> steps;
    } cases[] = {
        {"out over 1 s", true, 1.0f, {{5000, 1.0f, 0}, {5250, 0.75f, 0}, {5999, 0.001f, 0}, {6000, 0.0f, 1}}},
        {"in over 0.5 s", false, 0.5f, {{7000, 0.0f, 0}, {7100, 0.2f, 0}, {7600, 1.0f, 0}}},
        {"out in no time", true, 0.0f, {{8000, 0.0f, 1}}},
        {"in, negative time", false, -2.0f, {{9000, 1.0f, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.out)
            m_Layer.FadeOut(c.seconds);
        else
            m_Layer.FadeIn(c.seconds);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.time);
            m_Layer.Update(step.time);
            EXPECT_NEAR(Alpha(menu), step.alpha, 1e-6f);
            EXPECT_NEAR(Alpha(dialog), step.alpha, 1e-6f);
            // The layer counts as hidden once a fade out has ended, not whenever alpha is 0: the
            // first step of the fade in has alpha 0 and hidden 0.
            EXPECT_EQ(m_Layer.IsHidden(), step.hidden);
        }
    }
    // Once the fade is over, updates leave the alpha alone.
    GetScreen(menu)->SetAlpha(0.5f);
    m_Layer.Update(9500);
    EXPECT_FLOAT_EQ(Alpha(menu), 0.5f);
    // Hidden: RenderTop draws nothing, Render still draws.
    m_Layer.FadeOut(0.0f);
    // The fade advances in Update, so the layer needs this call to become hidden.
    m_Layer.Update(9600);
    Log().clear();
    m_Layer.RenderTop(9700);
    EXPECT_TRUE(Log().empty());
    m_Layer.Render(9700);
    // Two lines for each of the two screens: the button's update and the after-draw callback.
    EXPECT_EQ(Log().size(), 4u);
}

} // namespace screen_layer_test
