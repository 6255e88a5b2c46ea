// The demo level's script: a short level flow built from the game's script commands only.
// Setup waits two seconds of game time, sends a scout of player 0 to the middle of the map and
// starts a timer; when the timer runs out the scout is sent on, and the game ends once player 1
// has no units left. Built as "Vovivu Intro_F.so" against the SDK folder alone.
#include "script/RiziruScriptInterface.h"

#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Global : unsigned int { kScout = 0, kWaypoint = 1 };
enum Tag : unsigned int { kTimerTag = 1 };

} // namespace

SCRIPT_EXPORT void Setup(RiziruScriptInterface* s) {
    s->CreateScriptGlobals(256);
    unsigned int waypoint = 0;
    s->WaypointCreate(64.0f, 64.0f, waypoint);
    s->SetScriptGlobal(kWaypoint, waypoint);
    s->WaitGameTime(2.0f);
    unsigned int scout = 0xFFFF;
    s->UnitCreate(1, 0, scout, 40.0f, 40.0f);
    s->SetScriptGlobal(kScout, scout);
    s->UnitMoveWaypoint(scout, waypoint, 0, 0, 0, 1);
    s->RegisterCountdownGameTimer(kTimerTag, 10.0f);
    s->RegisterAllUnitsDead(1);
}

SCRIPT_EXPORT void Event(RiziruScriptInterface* s, BSEvent code, unsigned int a, unsigned int) {
    if (code == BSE_COUNTDOWN_GAME_TIMER && a == kTimerTag) {
        s->UnitMovePosition(s->GetScriptGlobal(kScout), 80.0f, 72.0f, 0, 0, 0, 1);
        s->RegisterUnitArrived(s->GetScriptGlobal(kScout), 80.0f, 72.0f, 0.0f);
    } else if (code == BSE_UNIT_ARRIVED) {
        s->UnitFacePosition(s->GetScriptGlobal(kScout), 64.0f, 64.0f, 1);
    } else if (code == BSE_ALL_UNITS_DEAD && a == 1) {
        s->EndGame();
    }
}

SCRIPT_EXPORT void Abort(RiziruScriptInterface*) {}
