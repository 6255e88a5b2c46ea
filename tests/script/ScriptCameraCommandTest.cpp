// The camera commands: the game speed around the script camera, the order of the cinematic
// calls, targets that do not resolve, named waypoints and paths, and the waits on the cinematic
// transition and the camera path, headless and with a drawing side that reports them.
#include "script/ScriptWorld.h"

#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "script/RecordingPresentation.h"
#include "script/RiziruScriptManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using script_test_world::RecordingPresentation;
using script_test_world::ScriptWorld;

namespace {

// The pool calls a plain function, which can't hold captures, so the test's lambda is kept here
// for RunCameraBody to call. It refers to locals of the test, so TearDown empties it.
std::function<void(RiziruScriptInterface*)>& CameraBody() {
    static std::function<void(RiziruScriptInterface*)> body;
    return body;
}
void RunCameraBody(RiziruScriptInterface* pInterface) { CameraBody()(pInterface); }

// What the drawing side reports to the waits. The two flags work in opposite senses: a path wait
// ends when this one is 0, a transition wait when the other is 1.
int sPathRunning = 0;
int sTransitionOver = 1;
int IsPathRunning() { return sPathRunning; }
int IsTransitionOver() { return sTransitionOver; }

} // namespace

// Replaces the drawing side with a recorder and builds the turn object, so that a camera command
// can be judged by the calls it makes and the game speed it requests.
class ScriptCameraCommands : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        net_globals::BuildTurns();
        SetScriptPresentation(&m_View);
    }
    void TearDown() override {
        CameraBody() = nullptr;
        // Hooks, presentation and manager are globals that outlive the fixture. A hook or camera
        // waypoint left behind by one test would change the waits and lookups of the next.
        SetScriptEventHooks(ScriptEventHooks());
        SetScriptPresentation(nullptr);
        net_globals::DestroyTurns();
        gRiziruScriptManager.ResetForNewGame();
        ScriptWorld::TearDown();
    }
    // Empties the log first, so the result covers this command alone. The joined text fixes the
    // order as well as the calls, and an empty string means that the drawing side was not called.
    std::string Calls(const std::function<void()>& command) {
        m_View.m_Log.clear();
        command();
        return m_View.Joined();
    }
    // Changes the speed in force, where SetGameSpeed makes a request. The saved part is read first
    // so that its other fields go back unchanged.
    void SetCurrentSpeed(uint32_t speed) {
        TurnsSavedPart part;
        gTurns.GetSavedPart(part);
        part.m_GameSpeed = speed;
        gTurns.ApplySavedPart(part);
    }
    // The clock moves before the parked scripts are checked, so a wait is judged against the time
    // of the new turn.
    void ScriptTurn() {
        m_Now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        gScriptThreadPool.ResumeWaitingScripts();
    }
    RecordingPresentation m_View;
};

TEST_F(ScriptCameraCommands, TheScriptCameraKeepsTheGameSpeedItFound) {
    RiziruScriptInterface& s = m_Interface;
    SetCurrentSpeed(7);
    EXPECT_EQ(Calls([&] { s.CameraEnable(); }), "GameCamera(0) Camera(1)");
    // Enabling remembers the 7 in force and requests 4.
    EXPECT_EQ(gTurns.GetRequestedSpeed(), 4u);
    SetCurrentSpeed(4); // the request took effect
    // Were the speed saved again here, 4 would replace the remembered 7 and the disable below
    // would request 4.
    s.CameraEnable();   // a second time saves nothing
    EXPECT_EQ(Calls([&] { s.CameraDisable(); }), "GameCamera(1) Camera(0)");
    EXPECT_EQ(gTurns.GetRequestedSpeed(), 7u);
    // A request made after the camera is off must stand: a second disable may not bring the old 7
    // back.
    gTurns.SetGameSpeed(2);
    s.CameraDisable(); // off already: the cameras only
    EXPECT_EQ(gTurns.GetRequestedSpeed(), 2u);
}

TEST_F(ScriptCameraCommands, CallsInOrderAndTargetsThatDoNotResolve) {
    RiziruScriptInterface& s = m_Interface;
    Unit* u = MakeUnit(1, 0);
    const uint32_t id = u->GetHandle();
    const std::string h = "#" + std::to_string(id);
    Building* b = Create(5, 0, kBuildingComplete);
    const uint32_t bid = b->GetHandle();
    // Leaving undoes what entering did, starting with the Pop that matches the Push. The last
    // argument of 0 asks for no wait, so both can be called from outside a script.
    EXPECT_EQ(Calls([&] { s.CameraEnterCinematicMode(1.5f, 0); }),
              "Push(2) Mouse(0) DeselectAll StopFollowing Enter(1.5)");
    EXPECT_EQ(Calls([&] { s.CameraExitCinematicMode(0.5f, 0); }),
              "Pop Mouse(1) StopFollowing Exit(0.5) Restore(0)");

    struct Case {
        const char* name;
        std::function<void()> call;
        std::string calls;
    };
    // An expected empty string is stricter than it looks: CameraUnlock sends "Lock(none,1)", so a
    // lock on a bad id must not send a lock without a target either, or the camera would lose its
    // old one. id ^ 0x4000 has the right slot with the wrong generation. id | 0x10000 matches in
    // its low 16 bits and would resolve if the id were cut to that width.
    const Case cases[] = {
        {"lock unit", [&] { s.CameraLockUnit(id, 2.0f); }, "Lock(" + h + ",2)"},
        {"lock unit ground", [&] { s.CameraLockUnitGround(id, 1.0f, 12.0f); }, "LockGround(" + h + ",1,12)"},
        {"lock building", [&] { s.CameraLockBuilding(bid, 0.0f); }, "Lock(#" + std::to_string(bid) + ",0)"},
        {"unlock", [&] { s.CameraUnlock(1.0f); }, "Lock(none,1)"},
        {"follow rel", [&] { s.CameraFollowUnitRel(id, 1.0f, 2.0f, 3.0f, 4.0f); }, "FollowRel(" + h + ",1,2,3,4)"},
        {"unfollow", [&] { s.CameraUnfollow(0.0f); }, "Follow(none,0)"},
        {"game camera to unit", [&] { s.GameCameraMoveToUnit(id); }, "Target(10,10)"},
        {"scroll", [&] { s.GameCameraScrollToLocation(5.0f, 6.0f, 7.0f); }, "StopFollowing ScrollTo(5,6,7)"},
        // Ids that name nothing change nothing: a lock on a stale unit keeps the old lock.
        {"lock stale unit", [&] { s.CameraLockUnit(id ^ 0x4000, 2.0f); }, ""},
        {"lock unit past 0xFFFF", [&] { s.CameraLockUnit(id | 0x10000, 2.0f); }, ""},
        {"lock missing object", [&] { s.CameraLockObject(3, 2.0f); }, ""},
        {"face missing building", [&] { s.CameraFaceBuilding(0xFFFF, 2.0f); }, ""},
        {"follow stale unit", [&] { s.CameraFollowUnit(id ^ 0x4000, 1.0f); }, ""},
        {"game camera to missing building", [&] { s.GameCameraMoveToBuilding(0xFFFF); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Calls(c.call), c.calls) << c.name;
}

TEST_F(ScriptCameraCommands, WaypointsPathsAndRefusals) {
    RiziruScriptInterface& s = m_Interface;
    const float position[3] = {10.0f, 20.0f, 30.0f}, target[3] = {1.0f, 2.0f, 3.0f};
    gRiziruScriptManager.AddCameraWaypoint(position, target, K_String("Gate"));
    EXPECT_EQ(Calls([&] { s.CameraMoveToCamWaypoint(K_String("Gate"), 2.0f, 1, 1); }),
              "MoveTo(10,20,30,2) FaceAt(1,2,3,2)");
    // The two flags ask for the move and the turn to the target. With both at 0 nothing is sent,
    // though the waypoint exists.
    EXPECT_EQ(Calls([&] { s.CameraMoveToCamWaypoint(K_String("Gate"), 2.0f, 0, 0); }), "");
    EXPECT_EQ(Calls([&] { s.CameraFollowPath(K_String("Intro"), 1); }), "Path(Intro,-1)");
    // Seconds become whole milliseconds by cutting off, not rounding: 2.9999 gives 2999.
    // CameraFollowPath takes no time and passes -1 in its place.
    EXPECT_EQ(Calls([&] { s.CameraFollowPathOverTime(K_String("Intro"), 2.9999f, 0); }), "Path(Intro,2999)");

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // NaN compares false with every number, so a check such as "time < 0" lets it through. The
    // commands need a test for finite values before they convert or forward anything.
    const Case cases[] = {
        {"waypoint the level lacks", [&] { s.CameraMoveToCamWaypoint(K_String("Nowhere"), 1.0f, 1, 1); }},
        {"move NaN", [&] { s.CameraMoveTo(NAN, 0.0f, 0.0f, 1.0f); }},
        {"lock position infinite time", [&] { s.CameraLockPosition(0.0f, 0.0f, 0.0f, INFINITY); }},
        {"path over NaN", [&] { s.CameraFollowPathOverTime(K_String("Intro"), NAN, 0); }},
        {"path over negative time", [&] { s.CameraFollowPathOverTime(K_String("Intro"), -1.0f, 0); }},
        {"cinematic NaN", [&] { s.CameraEnterCinematicMode(NAN, 0); }},
        {"game camera NaN", [&] { s.GameCameraSetTarget(1.0f, NAN); }},
    };
    for (const Case& c : cases) {
        // The counter adds up over the interface's life, so each case is measured against its
        // value just before the call.
        const uint32_t before = m_Interface.GetRefusedCalls();
        EXPECT_EQ(Calls(c.call), "") << c.name;
        EXPECT_EQ(m_Interface.GetRefusedCalls(), before + 1) << c.name;
    }
}

TEST_F(ScriptCameraCommands, WaitsResumeHeadlessAtOnceAndDrawnWhenReported) {
    std::vector<std::string> log;
    // The script stays parked inside this lambda between turns and writes to log by reference, so
    // the turns run below must be enough for it to finish.
    CameraBody() = [&](RiziruScriptInterface* s) {
        s->CameraEnterCinematicMode(1.0f, 1);
        log.push_back("bars at " + std::to_string(gGameTimer.GetGameTime()));
        s->CameraFollowPath(K_String("Intro"), 1); // never waits
        log.push_back("path at " + std::to_string(gGameTimer.GetGameTime()));
        s->CameraFollowPathOverTime(K_String("Intro"), 5.0f, 1);
        log.push_back("flown at " + std::to_string(gGameTimer.GetGameTime()));
    };
    // Headless: the presentation-only conditions hold at the next check.
    gScriptThreadPool.CallScript(&RunCameraBody, &m_Interface);
    // A wait parks the script for at least one turn even when its condition already holds. The
    // bars therefore come on at 100, the plain path adds no time, and the timed path comes on at
    // 200. The third turn is spare.
    for (int turn = 0; turn < 3; ++turn) ScriptTurn();
    EXPECT_EQ(log, (std::vector<std::string>{"bars at 100", "path at 100", "flown at 200"}));

    // Drawn: the bars close at 400 and the path completes at 700.
    log.clear();
    ScriptEventHooks hooks;
    hooks.m_IsCinematicTransitionOver = &IsTransitionOver;
    hooks.m_IsCameraPathRunning = &IsPathRunning;
    SetScriptEventHooks(hooks);
    sTransitionOver = 0;
    sPathRunning = 1;
    // The clock runs on from the first half, so the times below are taken relative to this point.
    const uint32_t start = gGameTimer.GetGameTime();
    gScriptThreadPool.CallScript(&RunCameraBody, &m_Interface);
    for (int turn = 0; turn < 8; ++turn) {
        ScriptTurn();
        const uint32_t t = gGameTimer.GetGameTime() - start;
        // The flags change after ScriptTurn has already checked the waits, so the script sees them
        // one turn later: set at 300, resumed at 400; cleared at 600, resumed at 700. The path
        // wait thus ends on the report, well before its 5 seconds are up.
        if (t == 300) sTransitionOver = 1;
        if (t == 600) sPathRunning = 0;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"bars at " + std::to_string(start + 400),
                                             "path at " + std::to_string(start + 400),
                                             "flown at " + std::to_string(start + 700)}));
}
