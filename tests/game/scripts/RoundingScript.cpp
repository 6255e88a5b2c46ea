// A level script that hands control back with the floating-point rounding mode changed: Setup
// makes a soldier of player 0, then parks on short game-time waits in a loop, and every Event
// call of its countdown arms the next one, each time switching the mode (upward, downward,
// towards zero in turn) when its first parameter is not 0. Beside another script it must change
// nothing of the game. When its second parameter is not 0 the first Event call also sends the
// soldier off: an order given in Event. Built as "Rounding Test_F.so" against the SDK folder
// alone.
#include "script/RiziruScriptInterface.h"

#include <cfenv>

#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Global : unsigned int { kSoldier = 0, kOrdered = 1 };
int gSwitches;

void Switch(RiziruScriptInterface* s) {
    static const int kModes[3] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    if (s->GetScriptParam(0) != 0) std::fesetround(kModes[gSwitches++ % 3]);
}

} // namespace

SCRIPT_EXPORT void Setup(RiziruScriptInterface* s) {
    s->CreateScriptGlobals(4);
    unsigned int soldier = 0xFFFF;
    s->UnitCreate(1, 0, soldier, 30.0f, 30.0f);
    s->SetScriptGlobal(kSoldier, soldier);
    s->RegisterCountdownGameTimer(1, 0.7f);
    for (;;) {
        Switch(s);
        s->WaitGameTime(0.3f);
    }
}

SCRIPT_EXPORT void Event(RiziruScriptInterface* s, BSEvent code, unsigned int, unsigned int) {
    Switch(s);
    if (code != BSE_COUNTDOWN_GAME_TIMER) return;
    if (s->GetScriptParam(1) != 0 && s->GetScriptGlobal(kOrdered) == 0) {
        s->UnitMovePosition(s->GetScriptGlobal(kSoldier), 50.0f, 50.0f, 0, 0, 0, 1);
        s->SetScriptGlobal(kOrdered, 1);
    }
    s->RegisterCountdownGameTimer(1, 0.7f);
}

SCRIPT_EXPORT void Abort(RiziruScriptInterface* s) { Switch(s); }
