// A level script that hands control back with the floating-point rounding mode changed: Setup
// parks on short game-time waits in a loop and every Event call of its countdown arms the next
// one, each time switching the mode (upward, downward, towards zero in turn) when its first
// parameter is not 0. Beside another script it must change nothing of the game. Built as
// "Rounding Test_F.so" against the SDK folder alone.
#include "script/RiziruScriptInterface.h"

#include <cfenv>

#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int gSwitches;

void Switch(RiziruScriptInterface* s) {
    static const int kModes[3] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    if (s->GetScriptParam(0) != 0) std::fesetround(kModes[gSwitches++ % 3]);
}

} // namespace

SCRIPT_EXPORT void Setup(RiziruScriptInterface* s) {
    s->RegisterCountdownGameTimer(1, 0.7f);
    for (;;) {
        Switch(s);
        s->WaitGameTime(0.3f);
    }
}

SCRIPT_EXPORT void Event(RiziruScriptInterface* s, BSEvent code, unsigned int, unsigned int) {
    Switch(s);
    if (code == BSE_COUNTDOWN_GAME_TIMER) s->RegisterCountdownGameTimer(1, 0.7f);
}

SCRIPT_EXPORT void Abort(RiziruScriptInterface* s) { Switch(s); }
