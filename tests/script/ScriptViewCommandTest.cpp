// Interface, view and rule switches: the calls they make on the drawing side (a recording
// stand-in) and the switches the simulation reads.
#include "script/ScriptWorld.h"

#include "script/RecordingPresentation.h"
#include "script/RiziruScriptManager.h"
#include "world/FOW.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using script_test_world::RecordingPresentation;
using script_test_world::ScriptWorld;

// Runs commands of the script interface and compares the text of the presentation calls they
// cause, or reads the switches they leave in the fog, unit, object and script managers. SetUp
// builds the fog of war on top of the base world and then installs the recorder; TearDown takes
// these down again before the base world goes. Calls empties the log before it runs a command, so
// an expected string holds what that one command caused. Other state, such as the input context or
// the cursor image, carries over from one command to the next, so the order of the lines in a test
// matters.
class ScriptViewCommands : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        fow_globals::BuildFOW();
        SetScriptPresentation(&m_View);
    }
    void TearDown() override {
        // The recorder is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture is destroyed.
        SetScriptPresentation(nullptr);
        gRiziruScriptManager.SetUserSkipAllowed(1);
        fow_globals::DestroyFOW();
        ScriptWorld::TearDown();
    }
    // The calls one command makes, from a clean log.
    std::string Calls(const std::function<void()>& command) {
        m_View.m_Log.clear();
        command();
        return m_View.Joined();
    }
    RecordingPresentation m_View;
};

TEST_F(ScriptViewCommands, ControlsCursorAndConsoleCallsInOrder) {
    RiziruScriptInterface& s = m_Interface;
    EXPECT_EQ(Calls([&] { s.DisableUserControl(); }), "Push(2) Mouse(0)");
    EXPECT_EQ(Calls([&] { s.DisableUserControl(); }), "Mouse(0)"); // pushed once
    EXPECT_EQ(Calls([&] { s.EnableUserControl(); }), "Pop Mouse(1)");
    EXPECT_EQ(Calls([&] { s.EnableUserControl(); }), "Mouse(1)"); // not the cut-scene context
    // The pop is tied to context 2, the one DisableUserControl pushed. With another context
    // current, here 1, EnableUserControl turns the mouse on and leaves the context alone.
    m_View.m_Context = 1;
    EXPECT_EQ(Calls([&] { s.EnableUserControl(); }), "Mouse(1)"); // the game's own stays

    EXPECT_EQ(Calls([&] { s.HideCursor(); }), "CursorImage(27) CursorHidden(1)");
    EXPECT_EQ(Calls([&] { s.HideCursor(); }), "CursorHidden(1)");
    EXPECT_EQ(Calls([&] { s.FadeConsoleIn(0.5f); }), "LayerIn(0.5) CursorHidden(0) UpdateInterface");
    EXPECT_EQ(Calls([&] { s.FadeConsoleOut(1.0f); }), "LayerOut(1) UpdateInterface");
    EXPECT_EQ(Calls([&] { s.InitFirstMissionConsole(); }), "Console(2) Console(1)");
    EXPECT_EQ(Calls([&] { s.ShowGoals(); }), "Goals SubScreen(4,1)");
    EXPECT_EQ(Calls([&] { s.ShowTutorialCompleteMenu(); }), "SubScreen(7,1)");
    EXPECT_EQ(Calls([&] { s.EnableSaveLoad(0, 0); }), "SaveLoad(0)");
    EXPECT_EQ(Calls([&] { s.EnableSaveLoad(1, 1); }), "SaveLoad(1) ConsoleSaveLoad(1)");
    EXPECT_EQ(Calls([&] { s.PlaceFightHere(30.0f, 40.0f); }), "Fight(30,40)");
    m_View.m_OnMap = 0;
    EXPECT_EQ(Calls([&] { s.PlaceLookHere(500.0f, 40.0f); }), ""); // off the minimap
}

TEST_F(ScriptViewCommands, ViewCalls) {
    RiziruScriptInterface& s = m_Interface;
    gRiziruScriptManager.SetProgramFolder("/games/k/");
    EXPECT_EQ(Calls([&] { s.SetSkyTexture(K_String("Dawn")); }), "Folder(/games/k/Textures) Sky(Dawn)");
    // The script gives the fade time in seconds and the presentation receives milliseconds: 2.5
    // becomes 2500, and 0.1 in the colour overload below becomes 100.
    EXPECT_EQ(Calls([&] { s.FadeScreen(0.0f, 0.0f, 0.0f, 1.0f, 2.5f); }), "Fade(0,0,0,1,2500)");
    EXPECT_EQ(Calls([&] { s.FadeScreen(K_Color(1.0f, 0.5f, 0.0f, 0.25f), 0.1f); }), "Fade(1,0.5,0,0.25,100)");
    struct Detail {
        int before, after;
    };
    // Level 1 steps to 2 and level 2 to 0, while 0 and 3 stay where they are, so a further
    // increase past 0 changes nothing.
    for (const Detail& d : {Detail{1, 2}, Detail{2, 0}, Detail{0, 0}, Detail{3, 3}}) {
        m_View.m_Detail = d.before;
        s.IncreaseModelLOD();
        EXPECT_EQ(m_View.m_Detail, d.after) << d.before;
    }
    EXPECT_EQ(Calls([&] { s.RestoreModelLOD(); }), "ReapplyDetail");
    // The script manager is a global that outlives the test, so the folder is emptied for the
    // tests that run after this one.
    gRiziruScriptManager.SetProgramFolder("");
}

TEST_F(ScriptViewCommands, SimulationSwitches) {
    RiziruScriptInterface& s = m_Interface;
    // Each pair moves its switch one way and then back, so the second check follows a call that
    // had to change the value.
    s.DisableFogOfWar();
    EXPECT_EQ(gFOW.IsEnabled(), 0);
    s.EnableFogOfWar();
    EXPECT_EQ(gFOW.IsEnabled(), 1);
    s.LockFogOfWarData();
    EXPECT_EQ(gFOW.m_Locked, 1);
    s.UnlockFogOfWarData();
    EXPECT_EQ(gFOW.m_Locked, 0);
    s.DisableSilhouettes();
    EXPECT_EQ(gUnitManager.m_SilhouettesEnabled, 0);
    s.EnableSilhouettes();
    EXPECT_EQ(gUnitManager.m_SilhouettesEnabled, 1);
    s.DisableUserSkip();
    EXPECT_EQ(gRiziruScriptManager.IsUserSkipAllowed(), 0);
    s.EnableUserSkip();
    EXPECT_EQ(gRiziruScriptManager.IsUserSkipAllowed(), 1);
    s.EnableRiceGrowth(0);
    EXPECT_EQ(gObjectManager.m_RiceGrowthEnabled, 0);
    s.EnableRiceGrowth(1);
    EXPECT_EQ(gObjectManager.m_RiceGrowthEnabled, 1);
}

TEST_F(ScriptViewCommands, BadArgumentsAreRefusedAndCallNothing) {
    RiziruScriptInterface& s = m_Interface;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"console fade NaN", [&] { s.FadeConsoleIn(NAN); }},
        {"console type 5", [&] { s.SetConsole(5); }},
        {"technique 82", [&] { s.EnableTechnique(82, 1); }},
        {"technique -1", [&] { s.EnableTechnique(-1, 1); }},
        {"look at NaN", [&] { s.PlaceLookHere(NAN, 1.0f); }},
        {"sky texture with a folder", [&] { s.SetSkyTexture(K_String("../../etc/passwd")); }},
        {"sky texture with a separator", [&] { s.SetSkyTexture(K_String("a/b")); }},
        {"sky texture empty", [&] { s.SetSkyTexture(K_String()); }},
        {"sky colour infinite", [&] { s.SetSkyColor(INFINITY, 0.0f, 0.0f); }},
        {"screen fade NaN", [&] { s.FadeScreen(0.0f, 0.0f, 0.0f, 1.0f, NAN); }},
        {"screen fade backwards", [&] { s.FadeScreen(0.0f, 0.0f, 0.0f, 1.0f, -1.0f); }},
    };
    for (const Case& c : cases) {
        // The refusal count keeps growing over the cases, so it is read before each call and
        // compared as a difference: one bad call adds exactly one refusal and leaves the
        // presentation log empty.
        const uint32_t before = m_Interface.GetRefusedCalls();
        EXPECT_EQ(Calls(c.call), "") << c.name;
        EXPECT_EQ(m_Interface.GetRefusedCalls(), before + 1) << c.name;
    }
}
