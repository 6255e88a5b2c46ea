// The demo level's script: a short level flow built from the game's script commands only.
// Setup plays an opening scene (everyone at peace, cinematic bars and the level's camera path,
// titles and text, a goal, a countdown, music, rain and a lightning strike, rice for the player,
// a war party of the computer player sent at the player), then waits two seconds of game time,
// sends a scout of player 0 (unharmed until it arrives) to the middle of the map and starts a
// timer; when the timer runs out the scout is sent on, and the game ends once player 1 has no
// units left. Built as
// "Vovivu Intro_F.so" against the SDK folder alone.
#include "script/RiziruScriptInterface.h"

#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Global : unsigned int { kScout = 0, kWaypoint = 1 };
enum Tag : unsigned int { kTimerTag = 1 };

void OpeningScene(RiziruScriptInterface* s) {
    s->MakeEveryoneNeutral();
    s->CameraEnable();
    s->CameraEnterCinematicMode(1.0f, 1);
    s->CameraLockPosition(64.0f, 64.0f, 0.0f, 0.0f);
    s->CinematicTitleSetColor(1.0f, 0.9f, 0.6f, 1.0f);
    s->CinematicTitleAddLine(K_String("The Vovivu Valley"), 3000);
    s->CinematicTextAddLine(K_String("The river clans gather their harvest."), 4000);
    s->MusicPlayMusic(0, 1, 1.0f, 1.0f);
    s->WeatherSetDesiredHumidity(70, 5.0f);
    s->WeatherLightningStrike(70.0f, 60.0f);
    s->CameraFollowPathOverTime(K_String("Intro"), 4.0f, 1);
    s->CameraExitCinematicMode(1.0f, 1);
    s->CameraDisable();
    K_String countdown("Until the river rises");
    s->SetGoal(1);
    s->TimerStartVisualCountdown(60.0f, countdown);
    s->RestoreAlliances();
    s->ResourceAddRice(0, 200);
    unsigned int party = 0xFFFFFFFFu;
    s->CreateNewWarParty(1, party);
    if (party != 0xFFFFFFFFu) s->DeployWarPartyToPlayerID(1, party, 0, 7, 0);
}

} // namespace

SCRIPT_EXPORT void Setup(RiziruScriptInterface* s) {
    s->CreateScriptGlobals(256);
    unsigned int waypoint = 0;
    s->WaypointCreate(64.0f, 64.0f, waypoint);
    s->SetScriptGlobal(kWaypoint, waypoint);
    OpeningScene(s);
    s->WaitGameTime(2.0f);
    unsigned int scout = 0xFFFF;
    s->UnitCreate(1, 0, scout, 40.0f, 40.0f);
    s->SetScriptGlobal(kScout, scout);
    s->UnitSetInvincible(scout, 1);
    s->UnitMoveWaypoint(scout, waypoint, 0, 0, 0, 1);
    s->RegisterCountdownGameTimer(kTimerTag, 10.0f);
    s->RegisterAllUnitsDead(1);
}

SCRIPT_EXPORT void Event(RiziruScriptInterface* s, BSEvent code, unsigned int a, unsigned int) {
    if (code == BSE_COUNTDOWN_GAME_TIMER && a == kTimerTag) {
        s->UnitMovePosition(s->GetScriptGlobal(kScout), 80.0f, 72.0f, 0, 0, 0, 1);
        s->RegisterUnitArrived(s->GetScriptGlobal(kScout), 80.0f, 72.0f, 0.0f);
    } else if (code == BSE_UNIT_ARRIVED) {
        s->UnitSetInvincible(s->GetScriptGlobal(kScout), 0);
        s->UnitFacePosition(s->GetScriptGlobal(kScout), 64.0f, 64.0f, 1);
    } else if (code == BSE_ALL_UNITS_DEAD && a == 1) {
        s->EndGame();
    }
}

SCRIPT_EXPORT void Abort(RiziruScriptInterface*) {}
