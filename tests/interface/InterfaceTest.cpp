// The screen manager's regions, wheel zoom, cursor and console rules; the attack cursor's mix;
// and the input contexts driven by synthesised key events through the input library: which
// context lets which key act, a hot key replacing the interface key of the same binding, and a
// rebuilt context following a changed binding.
#include "K_Input/K_Input.h"
#include "interface/Cursors.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/KeyMap.h"
#include "interface/MessageList.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace interface_test {

class Globals : public testing::Test {
protected:
    void SetUp() override {
        interface2d_globals::BuildInterface2D();
        cursor_globals::BuildCursors();
        key_map_globals::BuildKeyMap();
        input_command_maps_globals::BuildInputCommandMaps();
        interface_mouse_globals::BuildInterfaceMouse();
    }
    void TearDown() override {
        SetInterfaceSeams(nullptr);
        interface_mouse_globals::DestroyInterfaceMouse();
        input_command_maps_globals::DestroyInputCommandMaps();
        key_map_globals::DestroyKeyMap();
        cursor_globals::DestroyCursors();
        interface2d_globals::DestroyInterface2D();
    }
};

class Display : public InterfaceSeams {
public:
    void GetDisplaySize(int32_t* pWidth, int32_t* pHeight) override {
        *pWidth = 800;
        *pHeight = 600;
    }
};

// One notch from elevation 40 gives 45 and view size 25.5; the elevation stays in 40..60 and
// the view size in 24..26.
TEST(Interface2DZoom, TheWheelZoomsWithinItsLimits) {
    struct Case {
        float m_Elevation;
        int32_t m_Notches;
        float m_NewElevation, m_ViewSize;
    };
    const Case cases[] = {
        {40.0f, 1, 45.0f, 25.5f}, {60.0f, -1, 55.0f, 24.5f}, {40.0f, -3, 40.0f, 26.0f},
        {60.0f, 5, 60.0f, 24.0f}, {50.0f, 0, 50.0f, 25.0f},
    };
    for (const Case& c : cases) {
        float elevation = 0.0f, viewSize = 0.0f;
        Interface2D::ComputeWheelZoom(c.m_Elevation, c.m_Notches, &elevation, &viewSize);
        EXPECT_FLOAT_EQ(elevation, c.m_NewElevation) << c.m_Elevation << " " << c.m_Notches;
        EXPECT_FLOAT_EQ(viewSize, c.m_ViewSize) << c.m_Elevation << " " << c.m_Notches;
    }
}

TEST_F(Globals, ConsoleRegionsCursorAndConsoleRules) {
    Display display;
    SetInterfaceSeams(&display);
    Interface2D& ui = gInterface2D;
    EXPECT_EQ(ui.IsOverConsole(0.5f, 0.79f), 1);
    EXPECT_EQ(ui.IsOverConsole(0.5f, 0.75f), 0);
    EXPECT_EQ(ui.IsOverConsole(0.1f, 0.75f), 1);  // bottom left starts higher
    EXPECT_EQ(ui.IsOverConsole(0.1f, 0.70f), 0);
    ui.SetSidePanelTop(0.5f);
    EXPECT_EQ(ui.IsOverConsole(0.1f, 0.70f), 1);  // the side panel while it is out
    EXPECT_EQ(ui.IsPixelOverConsole(400, 474), 1); // 0.79 of 600
    EXPECT_EQ(ui.IsPixelOverConsole(400, 450), 0);
    int32_t y = 599;
    ui.ClampToGameView(&y);
    EXPECT_EQ(y, 471);

    // The console: a second call for the type shown is refused; the console takes commands.
    EXPECT_EQ(ui.SetConsole(1, nullptr), 1);
    EXPECT_EQ(ui.m_bConsoleActive, 1);
    EXPECT_EQ(ui.SetConsole(1, nullptr), 0);

    // The cursor: the same image changes nothing; another shows once; a number outside 0..59
    // (a gear record's cursor field) shows no image.
    EXPECT_EQ(ui.m_Cursor, 27);
    gCursorAvailable = 0;
    ui.SetCursor(27);
    EXPECT_EQ(gCursorAvailable, 0);
    ui.SetCursor(25);
    EXPECT_EQ(gCursors.GetCurrent(), 25);
    EXPECT_EQ(gCursorAvailable, 1);
    ui.SetCursor(75);
    EXPECT_EQ(gCursors.GetCurrent(), 75);
    EXPECT_EQ(gCursors.GetShownImage(), nullptr);
    EXPECT_EQ(gCursors.GetImage(-1), nullptr);

    // Target mode 3 needs the expansion's content.
    ui.SetTargetMode(3, 1);
    EXPECT_EQ(ui.m_bTargetModeArmed, 0);
    ui.SetTargetMode(2, 1);
    EXPECT_EQ(ui.m_TargetMode, 2);
    EXPECT_EQ(ui.m_bTargetModeArmed, 1);
    ui.ResetAfterGame();
    EXPECT_EQ(ui.m_bConsoleActive, 0);
    EXPECT_EQ(ui.m_TargetMode, -1);
    EXPECT_EQ(ui.m_Cursor, 27);
}

// A building whose model does not load cannot be placed: the placement does not start and the
// refusal names the model; a type with a ghost (none here: nothing draws models) starts.
class GhostMaker : public Display {
public:
    int MakeBuildingGhost(int32_t type, std::unique_ptr<ModelInstance>*, K_String* pName) override {
        *pName = K_String("Hut.kfm");
        return type != 7;
    }
    int GetBuildingFootprint(int32_t, float* pWidth, float* pDepth) override {
        *pWidth = *pDepth = 4.0f;
        return 1;
    }
};

TEST_F(Globals, APlacementStartsOnlyWithItsGhost) {
    GhostMaker seams;
    SetInterfaceSeams(&seams);
    gInterfaceMouse.Start();
    K_ClearLastRefusal();
    gInterfaceMouse.StartBuildingPlacement(7);
    EXPECT_EQ(gInterfaceMouse.m_bPlacing, 0);
    EXPECT_NE(K_GetLastRefusal().find("Model Initialization Failed : (Hut.kfm)"), std::string::npos)
        << K_GetLastRefusal();
    gInterfaceMouse.StartBuildingPlacement(8);
    EXPECT_EQ(gInterfaceMouse.m_bPlacing, 1);
    EXPECT_EQ(gInterfaceMouse.m_PlacementType, 8);
}

// The drawn point's smoothing starts at the first point fed and closes in on a held one.
TEST(GhostSmoothing, StartsAtTheFirstPointAndClosesIn) {
    GhostSmoother smoother;
    EXPECT_FLOAT_EQ(smoother.Feed(10.0f), 10.0f);
    EXPECT_FLOAT_EQ(smoother.Feed(18.0f), 12.0f); // stages 14, 12
    EXPECT_FLOAT_EQ(smoother.Feed(18.0f), 14.0f); // stages 16, 14
    for (int i = 0; i < 40; ++i) smoother.Feed(18.0f);
    EXPECT_NEAR(smoother.Feed(18.0f), 18.0f, 1e-3f);
    smoother.Reset();
    EXPECT_FLOAT_EQ(smoother.Feed(-3.0f), -3.0f);
}

// The weapon results of the selection give one cursor: a single result shows itself, the two
// "no effect" results give 58, a mix with a close-combat result 8 (normal close combat with a
// weak ranged weapon among them), any other mix 1, none keeps the walk's cursor.
TEST(InterfaceMouseAttack, TheSelectionsWeaponResultsMixIntoOneCursor) {
    struct Case {
        std::vector<int> m_Set;
        int32_t m_Expected;
    };
    const Case cases[] = {
        {{5, 4}, 8}, {{6}, 6}, {{3}, 3}, {{57, 58}, 58}, {{2, 3}, 1}, {{2, 57}, 1},
        {{7, 2, 58}, 8}, {{}, 25},
    };
    for (const Case& c : cases) {
        uint8_t set[60] = {};
        for (int i : c.m_Set) set[i] = 1;
        EXPECT_EQ(InterfaceMouse::CombineAttackCursors(set, 25), c.m_Expected) << c.m_Set.size();
    }
}

// ---- Input contexts through the input library ----

// The scripted keyboard takes the platform's (USB usage) scan codes.
enum : int {
    kScanT = 23,
    kScanRETURN = 40,
    kScanESCAPE = 41,
    kScanSPACE = 44,
    kScanF11 = 68,
};

class RecordingSeams : public Display {
public:
    std::vector<std::string> m_Calls;
    int m_ScriptRunning = 0;
    void OpenChatBox() override { m_Calls.push_back("chat"); }
    void ShowHelpPages() override { m_Calls.push_back("help"); }
    void OpenConsoleMenu() override { m_Calls.push_back("menu"); }
    int IsScriptCallRunning() override { return m_ScriptRunning; }
    int IsSkipAllowed() override { return 1; }
    void RequestScriptSkip() override { m_Calls.push_back("skip"); }
};

int64_t InputProc(PlatformWindow* window, const platform::WindowMessage& message, void*) {
    HandleInputMessage(window, message);
    return 0;
}

class Contexts : public Globals {
protected:
    void SetUp() override {
        Globals::SetUp();
        m_pWindow = platform::CreatePlatformWindow("contexts", 0, 0, 320, 240, platform::kWindowBorderless);
        ASSERT_NE(m_pWindow, nullptr);
        platform::SetWindowProc(m_pWindow, InputProc, nullptr);
        platform::PumpPendingMessages(m_pWindow);
        ASSERT_EQ(InitInput(nullptr, m_pWindow, 50), 1);
        SetInterfaceSeams(&m_Seams);
        gKeyMap.SetDefaults();
        gInterface2D.m_bConsoleActive = 1;
        gInputCommandMaps.Build();
    }
    void TearDown() override {
        ShutdownInput();
        platform::DestroyPlatformWindow(m_pWindow);
        Globals::TearDown();
    }
    // A key pressed and released (with Ctrl held when asked), then the input library's pass.
    void Press(int scancode) {
        platform::ScriptKey(scancode, 1);
        platform::ScriptKey(scancode, 0);
        platform::PumpPendingMessages(m_pWindow);
        UpdateInput();
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> calls = m_Seams.m_Calls;
        m_Seams.m_Calls.clear();
        return calls;
    }
    PlatformWindow* m_pWindow = nullptr;
    RecordingSeams m_Seams;
};

TEST_F(Contexts, EachContextLetsItsOwnKeysAct) {
    using Recorded = std::vector<std::string>;
    struct Case {
        uint32_t m_Context;
        int m_Scancode;
        int m_ScriptRunning;
        Recorded m_Expected;
    };
    const Case cases[] = {
        // The game: Enter is hot key 131 (it replaced the interface's Enter), T the help pages,
        // Escape the console menu.
        {kContextGame, kScanRETURN, 0, {"chat"}},
        {kContextGame, kScanT, 0, {"help"}},
        {kContextGame, kScanESCAPE, 0, {"menu"}},
        // A sub-screen owns the input: no hot key acts.
        {kContextSubScreen, kScanRETURN, 0, {}},
        {kContextSubScreen, kScanT, 0, {}},
        // A cinematic: only Space and Escape, and only Escape skips a running script.
        {kContextCinematic, kScanT, 1, {}},
        {kContextCinematic, kScanRETURN, 1, {}},
        {kContextCinematic, kScanSPACE, 1, {}},
        {kContextCinematic, kScanESCAPE, 1, {"skip"}},
        // Input blocked.
        {kContextBlocked, kScanRETURN, 0, {}},
        // The help pages: T closes them (it acts on the pages themselves, never opening them
        // again; the demo game's console test shows the pages turn and close).
        {kContextHelpPages, kScanT, 0, {}},
        {kContextHelpPages, kScanRETURN, 0, {}},
    };
    for (const Case& c : cases) {
        gInputCommandMaps.SetContext(c.m_Context);
        m_Seams.m_ScriptRunning = c.m_ScriptRunning;
        Press(c.m_Scancode);
        EXPECT_EQ(Calls(), c.m_Expected) << "context " << c.m_Context << ", scancode " << c.m_Scancode;
    }
}

// Skipping a running script's call clears the three cinematic lists; Space leaves them.
TEST_F(Contexts, SkippingClearsTheCinematicTexts) {
    SetUpMessageLists(nullptr);
    MessageList* lists[4] = {&gCinematicTitle, &gCinematicText, &gCinematicTextBox, &gChatMessages};
    for (MessageList* pList : lists) pList->AddMessage(K_String("a line"));
    gInputCommandMaps.SetContext(kContextCinematic);
    m_Seams.m_ScriptRunning = 1;
    Press(kScanSPACE);
    for (MessageList* pList : lists) EXPECT_EQ(pList->GetLineCount(), 1u);
    Press(kScanESCAPE);
    EXPECT_EQ(Calls(), std::vector<std::string>{"skip"});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lists[i]->GetLineCount(), 0u) << i;
    EXPECT_EQ(gChatMessages.GetLineCount(), 1u);
    for (MessageList* pList : lists) pList->Reset();
}

// Pushing a context and popping it returns to the one below; a rebuilt game context follows a
// changed binding: the new key acts and the old one no longer does.
TEST_F(Contexts, RebuildingFollowsTheKeyMap) {
    gInputCommandMaps.SetContext(kContextGame);
    gInputCommandMaps.PushContext(kContextSubScreen);
    Press(kScanRETURN);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    gInputCommandMaps.PopContext();
    EXPECT_EQ(gInputCommandMaps.GetContext(), kContextGame);
    Press(kScanRETURN);
    EXPECT_EQ(Calls(), std::vector<std::string>{"chat"});

    gKeyMap.SetBinding(131, 0x57, 1, 0); // F11, which no other hot key has
    gInputCommandMaps.Build();
    gInputCommandMaps.SetContext(kContextGame);
    Press(kScanRETURN);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    Press(kScanF11);
    EXPECT_EQ(Calls(), std::vector<std::string>{"chat"});
}

} // namespace interface_test
