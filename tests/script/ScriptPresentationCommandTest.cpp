// Cinematic text, dialogue, music, sound, weather, lightning, effects and the visual countdown:
// the calls on the drawing and sound sides (a recording stand-in) and what they change in the
// game.
#include "script/ScriptWorld.h"

#include "script/RecordingPresentation.h"
#include "script/RiziruScriptManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/Weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using script_test_world::RecordingPresentation;
using script_test_world::ScriptWorld;

namespace {
// Game time in milliseconds, moved by hand. It is a global because the time source is a plain
// function, which cannot carry a fixture with it.
uint32_t sGameTime = 0;
uint32_t TestGameTime() { return sGameTime; }
} // namespace

// Puts a recorder in place of the drawing and sound side, and a clock the tests control in place
// of game time. The manager, the weather and the presentation are global, so TearDown must undo
// each change.
class ScriptPresentationCommands : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        fow_globals::BuildFOW();
        SetScriptPresentation(&m_View);
        gRiziruScriptManager.SetGameTimeSource(&TestGameTime);
        // Starts above 0, so a start time cannot be mistaken for an unset one.
        sGameTime = 1000;
        // A copy of the whole weather, so tests may write its fields freely; TearDown puts it
        // back.
        m_Weather = gWeather;
    }
    void TearDown() override {
        gWeather = m_Weather;
        gRiziruScriptManager.SetSkipState(0);
        // The countdown is stopped while the test clock is still in place.
        gRiziruScriptManager.StopCountdown();
        gRiziruScriptManager.SetGameTimeSource(nullptr);
        SetScriptPresentation(nullptr);
        fow_globals::DestroyFOW();
        ScriptWorld::TearDown();
    }
    // Clears the log first, so the answer holds only what this command sent, with a space between
    // calls. An empty string means that nothing reached the drawing and sound side.
    std::string Calls(const std::function<void()>& command) {
        m_View.m_Log.clear();
        command();
        return m_View.Joined();
    }
    RecordingPresentation m_View;
    Weather m_Weather;
};

// Covers the short form of the line, the form with a camera, and both again while a scene is being
// skipped.
TEST_F(ScriptPresentationCommands, DialogueLinesWhileSkippingAndTheSpeaker) {
    RiziruScriptInterface& s = m_Interface;
    Unit* speaker = MakeUnit(1, 0);
    const uint32_t id = speaker->GetHandle();
    // The recorder writes a unit as # and its handle.
    const std::string h = "#" + std::to_string(id);
    // Animation -1: the line alone, the speaker untouched.
    const int32_t order = speaker->GetCurrentOrderType();
    EXPECT_EQ(Calls([&] { s.DialoguePlayLine(3, id, 7, 500, 0, -1, 0); }), "Line(3,7,500)");
    EXPECT_EQ(speaker->GetCurrentOrderType(), order);
    EXPECT_EQ(m_Interface.GetEventCount(), 0u);
    // An animation: the speaker animates and its animation-complete event is registered.
    EXPECT_EQ(Calls([&] { s.DialoguePlayLine(3, id, 8, 0, 0, 14, 0); }), "Line(3,8,0)");
    EXPECT_EQ(speaker->GetCurrentOrderType(), UnitOrders_Animate);
    // The event count was still 0 after the line without an animation, so this one event comes
    // from the animation.
    EXPECT_EQ(m_Interface.GetEventCount(), 1u);

    gRiziruScriptManager.SetSkipState(1);
    EXPECT_EQ(Calls([&] { s.DialoguePlayLine(3, id, 9, 0, 0, 14, 0); }), ""); // short form: nothing
    // The form with a camera still sends its lock and its line while skipping; only the short form
    // falls silent.
    EXPECT_EQ(Calls([&] { s.DialoguePlayLine(3, id, 9, 0, id, 1.5f, 0, -1, 0); }),
              "Lock(" + h + ",1.5) Line(3,9,0)");
    EXPECT_EQ(Calls([&] { s.SoundPlaySound(12, 0.0f, 0.0f); }), "");
    // The line above checks that nothing is played, this one that the script gets 0 instead of a
    // sound handle.
    EXPECT_EQ(s.SoundPlaySound(12, 0.0f, 0.0f), 0u);
    gRiziruScriptManager.SetSkipState(0);
    // The camera lets go when the speaker is gone; a camera unit that names nothing: no camera.
    EXPECT_EQ(Calls([&] { s.DialoguePlayLine(3, 0xFFFF, 9, 0, id, 1.0f, 0, -1, 0); }), "Lock(none,1) Line(3,9,0)");
    EXPECT_EQ(Calls([&] { s.DialoguePlayLine(3, id, 9, 0, 0xFFFF, 1.0f, 0, -1, 0); }), "Line(3,9,0)");
    EXPECT_EQ(s.SoundPlaySound(12, 0.0f, 0.0f), 40u);
    // Stopping 0, the answer given while skipping, sends nothing.
    EXPECT_EQ(Calls([&] { s.SoundStopSound(0, 1.0f); }), "");
}

TEST_F(ScriptPresentationCommands, MusicTables) {
    RiziruScriptInterface& s = m_Interface;
    // Marks an empty track slot.
    const uint32_t none = 0xFFFFFFFFu;
    // The first argument is the shuffle setting, followed by ten track slots. Empty slots after
    // the first are passed over.
    EXPECT_EQ(Calls([&] { s.SetMusicPlayList(0, 3, none, 5, none, none, none, none, none, none, none); }),
              "ClearPlaylist AddTrack(3) AddTrack(5) Shuffle(0)");
    // The first slot is sent even when it is empty, as track -1.
    EXPECT_EQ(Calls([&] { s.SetMusicPlayList(1, none, 2, none, none, none, none, none, none, none, 4); }),
              "ClearPlaylist AddTrack(-1) AddTrack(2) AddTrack(4) Shuffle(1)");
    struct Volume {
        float given;
        const char* set;
    };
    // Volumes are held between 0 and 1, and NaN becomes 0.
    for (const Volume& v : {Volume{1.7f, "ThemeVolume(2,1)"}, Volume{-0.5f, "ThemeVolume(2,0)"},
                            Volume{NAN, "ThemeVolume(2,0)"}, Volume{0.25f, "ThemeVolume(2,0.25)"}})
        EXPECT_EQ(Calls([&] { s.MusicSetThemeVolume(2, v.given); }), v.set) << v.given;
    // The order matters: the old list is cleared and faded out before the new track starts, and
    // both fades take the same 2 seconds.
    EXPECT_EQ(Calls([&] { s.MusicPlayMusic(6, 1, 0.8f, 2.0f); }), "ClearPlaylist FadeOutAll(2) PlayTrack(6,1,0.8,2)");
}

TEST_F(ScriptPresentationCommands, WeatherAndTheLightningStrike) {
    RiziruScriptInterface& s = m_Interface;
    gWeather.m_Enabled = 1;
    // The widest range, so that 42 is stored as given.
    gWeather.m_HumidityMin = 0;
    gWeather.m_HumidityMax = 100;
    gWeather.m_OverrideTarget = 1;
    s.WeatherSetHumidity(42);
    unsigned int h = 0;
    s.WeatherGetHumidity(h);
    EXPECT_EQ(h, 42u);
    s.WeatherSetDesiredHumidity(80, 2.9f);
    // The time is cut to whole seconds before it becomes milliseconds: 2.9 gives 2000, not 2900.
    EXPECT_EQ(gWeather.m_TargetInterval, 2000u);
    s.WeatherSetMinHumidity(30);
    s.WeatherSetMaxHumidity(20); // below the minimum: raised to it
    EXPECT_EQ(gWeather.m_HumidityMax, 30u);

    // Fog off: the local player sees the point, so the scorch mark is made.
    gFOW.SetEnabled(0);
    const uint32_t serial = gWeather.m_FlashSerial;
    const std::string calls = Calls([&] { s.WeatherLightningStrike(20.0f, 30.0f); });
    // The bolt is compared exactly. The scorch mark's own values are left open, and the next line
    // asks only that there is one.
    EXPECT_EQ(calls.substr(0, calls.find(" Decal")), "Bolt(20,30,30,20,30,0)");
    EXPECT_NE(calls.find(" Decal("), std::string::npos);
    EXPECT_EQ(gWeather.m_FlashSerial, serial + 1);
    // A strike is kind 1 and carries a position; the plain flash further down is kind 0 and clears
    // it.
    EXPECT_EQ(gWeather.m_FlashKind, 1);
    EXPECT_TRUE(gWeather.m_HasStrikePosition);
    // Fog on with nothing seen yet: bolt and flash, no scorch mark.
    gFOW.SetEnabled(1);
    EXPECT_EQ(Calls([&] { s.WeatherLightningStrike(20.0f, 30.0f); }), "Bolt(20,30,30,20,30,0)");
    EXPECT_EQ(gWeather.m_FlashSerial, serial + 2);
    s.WeatherFlashLightning();
    EXPECT_EQ(gWeather.m_FlashKind, 0);
    EXPECT_FALSE(gWeather.m_HasStrikePosition);

    const uint32_t before = m_Interface.GetRefusedCalls();
    s.WeatherLightningStrike(NAN, 1.0f);
    s.WeatherSetDesiredHumidity(80, -1.0f);
    EXPECT_EQ(m_Interface.GetRefusedCalls(), before + 2);
    // Two strikes and one flash make three; the refused strike at NaN must not add a fourth.
    EXPECT_EQ(gWeather.m_FlashSerial, serial + 3);
}

// The steps act on one countdown in turn, so each remaining time builds on the step before and the
// order cannot be changed. State 0 is stopped, 1 running and 2 paused.
TEST_F(ScriptPresentationCommands, CountdownTable) {
    RiziruScriptInterface& s = m_Interface;
    K_String text("Hold the bridge");
    struct Step {
        const char* name;
        std::function<void()> act;
        uint32_t advance; // ms of game time after the step
        int state;
        float remaining; // seconds, as the script reads it
    };
    const Step steps[] = {
        {"start 0 does nothing", [&] { s.TimerStartVisualCountdown(0.0f, text); }, 0, 0, 0.0f},
        {"start 10", [&] { s.TimerStartVisualCountdown(10.0f, text); }, 1000, 1, 9.0f},
        {"pause: the time runs on", [&] { s.TimerPauseVisualCountdown(); }, 1000, 2, 8.0f},
        {"unpause", [&] { s.TimerUnpauseVisualCountdown(); }, 0, 1, 8.0f},
        {"set 5", [&] { s.TimerSetVisualCountdownLength(5.0f); }, 0, 1, 5.0f},
        {"add 2", [&] { s.TimerAddVisualCountdownLength(2.0f); }, 0, 1, 7.0f},
        {"subtract 3", [&] { s.TimerSubtractVisualCountdownLength(3.0f); }, 0, 1, 4.0f},
        {"add -5 stops", [&] { s.TimerAddVisualCountdownLength(-5.0f); }, 0, 0, 0.0f},
        {"subtract when stopped", [&] { s.TimerSubtractVisualCountdownLength(1.0f); }, 0, 0, 0.0f},
        {"start by text id", [&] { s.TimerStartVisualCountdown(2.0f, 31u); }, 0, 1, 2.0f},
        {"subtract past 0 stops", [&] { s.TimerSubtractVisualCountdownLength(5.0f); }, 0, 0, 0.0f},
        {"set 0 stops", [&] { s.TimerStartVisualCountdown(3.0f, text), s.TimerSetVisualCountdownLength(0.0f); }, 0, 0, 0.0f},
    };
    for (const Step& st : steps) {
        st.act();
        // The clock moves before the check. Start 10 and 1000 ms leave 9; the pause and another
        // 1000 ms leave 8, since a pause changes the state but does not hold the time.
        sGameTime += st.advance;
        EXPECT_EQ(gRiziruScriptManager.GetCountdownState(), st.state) << st.name;
        EXPECT_EQ(s.TimerGetVisualCountdownLength(), st.remaining) << st.name;
    }
    s.TimerStartVisualCountdown(2.0f, 31u);
    EXPECT_EQ(gRiziruScriptManager.GetCountdownTip(), 31u);
    s.TimerStartVisualCountdown(2.0f, text);
    // Starting with a text clears the tip id left by the start before it.
    EXPECT_EQ(gRiziruScriptManager.GetCountdownTip(), 0xFFFFFFFFu);

    // A tip id takes the console's text when it has one; otherwise the text stays.
    gRiziruScriptManager.SetTipTextLookup([](uint32_t id, K_String& out) {
        // Answering 0 leaves the text untouched, which is how id 32 below keeps the text of the
        // last start.
        if (id != 31) return 0;
        out.SetNarrow("Until the gates open");
        return 1;
    });
    s.TimerStartVisualCountdown(2.0f, 32u);
    EXPECT_STREQ(gRiziruScriptManager.GetCountdownText().GetNarrow(), "Hold the bridge");
    s.TimerStartVisualCountdown(2.0f, 31u);
    EXPECT_STREQ(gRiziruScriptManager.GetCountdownText().GetNarrow(), "Until the gates open");
    // The lookup sits in the global manager and would otherwise serve later tests.
    gRiziruScriptManager.SetTipTextLookup(nullptr);
    EXPECT_EQ(m_Interface.GetGameData(), &gDatLoader);
}

TEST_F(ScriptPresentationCommands, EffectsAndTextsAndIdsPastTheLists) {
    RiziruScriptInterface& s = m_Interface;
    unsigned int effect = 0, headless = 0, v0 = 0, v1 = 0, w0 = 0;
    s.EffectPlay(9, effect);
    // The recorder's effect number, which the expected calls below repeat.
    EXPECT_EQ(effect, 40u);
    s.VectorCreate(1.0f, 2.0f, 3.0f, v0);
    s.VectorCreate(4.0f, 5.0f, 6.0f, v1);
    s.WaypointCreate(7.0f, 8.0f, w0);
    EXPECT_EQ(Calls([&] { s.EffectSetPositionVector(effect, v1); }), "EffectAt(40,4,5,6)");
    // A waypoint has no height, so the effect is placed at 0.
    EXPECT_EQ(Calls([&] { s.EffectSetPositionWaypoint(effect, w0); }), "EffectAt(40,7,8,0)");
    // The log shows the x of both vectors, 1 and 4, and the 1.5 seconds as 1500 milliseconds.
    EXPECT_EQ(Calls([&] { s.EffectMove(effect, v0, v1, 1.5f); }), "EffectMove(40,1,4,1500)");
    EXPECT_EQ(Calls([&] { s.CinematicTitleAddLine(K_String("Dawn"), 3000); }), "TextAdd(1,Dawn,3000)");
    EXPECT_EQ(Calls([&] { s.CinematicTextClear(); }), "TextClear(0)");
    // Two vectors and one waypoint exist, so ids 2 and 1 are the first past their lists. Each bad
    // call is refused and sends nothing.
    const uint32_t before = m_Interface.GetRefusedCalls();
    EXPECT_EQ(Calls([&] { s.EffectSetPositionVector(effect, 2); }), "");
    EXPECT_EQ(Calls([&] { s.EffectSetPositionWaypoint(effect, 1); }), "");
    EXPECT_EQ(Calls([&] { s.EffectMove(effect, v0, 5, 1.0f); }), "");
    EXPECT_EQ(Calls([&] { s.EffectMove(effect, v0, v1, NAN); }), "");
    EXPECT_EQ(m_Interface.GetRefusedCalls(), before + 4);
    EXPECT_EQ(Calls([&] { s.EffectFollowUnit(effect, 0xFFFF); }), "");
    SetScriptPresentation(nullptr);
    s.EffectPlay(9, headless);
    // With no presentation set, the script still gets an answer: 0xFFFF is written over the
    // starting 0.
    EXPECT_EQ(headless, 0xFFFFu);
}
