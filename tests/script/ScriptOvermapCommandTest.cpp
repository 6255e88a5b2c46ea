// The overmap members: the calls they make on the interface side (a recording stand-in), the
// input context they push and pop, and the provinces, clans and colours they refuse.
#include "script/ScriptWorld.h"

#include "script/RecordingPresentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using script_test_world::RecordingPresentation;
using script_test_world::ScriptWorld;

namespace {

// Writes each command into the log as text, so a test can compare calls, arguments and order in
// one string. The province readers return the province plus 100 or 200, which shows both that the
// argument arrived and which reader was asked.
class OvermapView : public RecordingPresentation {
public:
    int OvermapEnter(int t) override {
        Log("Enter(" + I(t) + ")");
        return m_bShows;
    }
    void OvermapExit() override { Log("Exit"); }
    void OvermapUpdateProvinces() override { Log("Update"); }
    void OvermapSetProvinceOwner(int p, int c) override { Log("Owner(" + I(p) + "," + I(c) + ")"); }
    int OvermapGetProvinceOwner(int p) override { return p + 100; }
    void OvermapSetProvinceTooltip(int p, int t) override { Log("Tip(" + I(p) + "," + I(t) + ")"); }
    int OvermapGetProvinceTooltip(int p) override { return p + 200; }
    void OvermapEnableProvince(int p, int on) override { Log("Enable(" + I(p) + "," + I(on) + ")"); }
    int OvermapIsProvinceEnabled(int) override { return 1; }
    void OvermapEnableAllProvinces(int on) override { Log("All(" + I(on) + ")"); }
    void OvermapHighlightProvince(int p, int on) override { Log("Highlight(" + I(p) + "," + I(on) + ")"); }
    // Red is the one component logged, so test colours must differ in red to be told apart.
    void OvermapSetColor(int kind, int clan, const K_Color& c) override {
        Log("Set(" + I(kind) + "," + I(clan) + "," + F(c.r) + ")");
    }
    void OvermapGetColor(int kind, int clan, K_Color& c) override {
        Log("Get(" + I(kind) + "," + I(clan) + ")");
        // A fixed grey makes it visible whether a read reached this side.
        c = K_Color(0.5f, 0.5f, 0.5f, 1.0f);
    }
    void OvermapStartSelection() override { Log("Select"); }
    int OvermapGetSelection() override { return 38; }
    // The answer OvermapEnter gives; 0 plays a map that fails to show.
    int m_bShows = 1;
};

class ScriptOvermapCommands : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        // Installed after the base set-up and removed before the base tear-down. The pointer must
        // be cleared while m_View still exists, since the presentation is kept outside the
        // fixture.
        SetScriptPresentation(&m_View);
    }
    void TearDown() override {
        SetScriptPresentation(nullptr);
        ScriptWorld::TearDown();
    }
    // Runs one command and returns just the calls it caused, joined by spaces, because the log is
    // emptied first.
    std::string Calls(const std::function<void()>& command) {
        m_View.m_Log.clear();
        command();
        return m_View.Joined();
    }
    OvermapView m_View;
};

// Entering pushes input context 1 before the map is asked to show, and leaving pops it before the
// map exits. The pop depends on the context now on top, so leaving cannot take away one that
// belongs to something else.
TEST_F(ScriptOvermapCommands, EnterAndExitTakeOnlyTheOvermapContext) {
    RiziruScriptInterface& s = m_Interface;
    EXPECT_EQ(Calls([&] { s.OvermapEnter(3); }), "Push(1) Enter(3)");
    EXPECT_EQ(Calls([&] { s.OvermapExit(); }), "Pop Exit");
    // A map that does not show gives its context back; an unmatched exit leaves the game's.
    m_View.m_bShows = 0;
    // The push has already happened when the map answers 0, so it must be undone or input would
    // stay with a map that is not there.
    EXPECT_EQ(Calls([&] { s.OvermapEnter(1); }), "Push(1) Enter(1) Pop");
    // With context 2 or 0 current, the exit call still goes through but nothing is popped.
    m_View.m_Context = 2;
    EXPECT_EQ(Calls([&] { s.OvermapExit(); }), "Exit");
    m_View.m_Context = 0;
    EXPECT_EQ(Calls([&] { s.OvermapExit(); }), "Exit");
}

TEST_F(ScriptOvermapCommands, MembersForwardAndBadArgumentsAreRefused) {
    RiziruScriptInterface& s = m_Interface;
    K_Color colour(0.25f, 0.0f, 0.0f, 1.0f);
    // A script can write a component directly; the constructor would clamp it.
    K_Color bad(0.0f, 0.0f, 0.0f, 1.0f);
    bad.r = NAN;
    const K_Color notFinite = bad;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string calls; // "" and refused when a bad argument
    };
    const Case cases[] = {
        {"update", [&] { s.OvermapUpdateProvinces(); }, "Update"},
        {"owner", [&] { s.OvermapSetProvinceOwner(46, 4); }, "Owner(46,4)"},
        {"owner province 47", [&] { s.OvermapSetProvinceOwner(47, 1); }, ""},
        {"owner province -1", [&] { s.OvermapSetProvinceOwner(-1, 1); }, ""},
        {"owner clan 5", [&] { s.OvermapSetProvinceOwner(3, 5); }, ""},
        {"tooltip", [&] { s.OvermapSetProvinceTooltip(0, 12); }, "Tip(0,12)"},
        {"tooltip province 99", [&] { s.OvermapSetProvinceTooltip(99, 12); }, ""},
        {"enable", [&] { s.OvermapEnableProvince(5); }, "Enable(5,1)"},
        {"disable", [&] { s.OvermapDisableProvince(5); }, "Enable(5,0)"},
        {"enable 47", [&] { s.OvermapEnableProvince(47); }, ""},
        {"all on", [&] { s.OvermapEnableAllProvinces(); }, "All(1)"},
        {"all off", [&] { s.OvermapDisableAllProvinces(); }, "All(0)"},
        {"highlight", [&] { s.OvermapHighlightProvince(7); }, "Highlight(7,1)"},
        {"unhighlight", [&] { s.OvermapUnhighlightProvince(7); }, "Highlight(7,0)"},
        {"unhighlight -3", [&] { s.OvermapUnhighlightProvince(-3); }, ""},
        {"clan colour", [&] { s.OvermapSetClanColor(2, colour); }, "Set(0,2,0.25)"},
        {"clan highlight", [&] { s.OvermapSetClanHighlightColor(4, colour); }, "Set(1,4,0.25)"},
        {"clan colour clan 5", [&] { s.OvermapSetClanColor(5, colour); }, ""},
        {"clan colour not finite", [&] { s.OvermapSetClanColor(0, bad); }, ""},
        {"main", [&] { s.OvermapSetHighlightColorMain(colour); }, "Set(2,0,0.25)"},
        {"border", [&] { s.OvermapSetHighlightColorBorder(colour); }, "Set(3,0,0.25)"},
        {"border not finite", [&] { s.OvermapSetHighlightColorBorder(notFinite); }, ""},
        {"get clan", [&] { s.OvermapGetClanColor(1, colour); }, "Get(0,1)"},
        {"get clan -1", [&] { s.OvermapGetClanHighlightColor(-1, colour); }, ""},
        {"get border", [&] { s.OvermapGetHighlightColorBorder(colour); }, "Get(3,0)"},
        {"no wait", [&] { s.OvermapStartSelection(0); }, ""},
    };
    for (const Case& c : cases) {
        const uint32_t refused = m_Interface.GetRefusedCalls();
        EXPECT_EQ(Calls(c.call), c.calls) << c.name;
        // An empty call list means a refusal, except for the row found by its name: starting a
        // selection with 0 is valid yet makes no call. Renaming that row breaks this check.
        const bool expectRefusal = c.calls.empty() && std::string(c.name) != "no wait";
        EXPECT_EQ(m_Interface.GetRefusedCalls() - refused, expectRefusal ? 1u : 0u) << c.name;
    }
    // Readers pass the answers on, and answer "none" for a bad province.
    EXPECT_EQ(s.OvermapGetProvinceOwner(9), 109);
    EXPECT_EQ(s.OvermapGetProvinceTooltip(9), 209);
    EXPECT_EQ(s.OvermapIsProvinceEnabled(9), 1);
    EXPECT_EQ(s.OvermapGetProvinceOwner(47), -1);
    EXPECT_EQ(s.OvermapGetProvinceTooltip(-1), -1);
    EXPECT_EQ(s.OvermapIsProvinceEnabled(47), 0);
    EXPECT_EQ(s.OvermapGetSelection(), 38);
    // A refused read leaves the script's colour as it was.
    K_Color kept(0.125f, 0.0f, 0.0f, 1.0f);
    s.OvermapGetClanColor(9, kept);
    EXPECT_EQ(kept.r, 0.125f);
}

} // namespace
