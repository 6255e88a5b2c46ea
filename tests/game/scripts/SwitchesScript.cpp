// A level script for the switches test on the demo game: Setup makes a tamer of player 0 and two
// wild wolves near the middle of the south, gives the first wolf to the tamer, turns the tamer's
// collision switch off, and lays two boulders by player 0's start, the second switched off. The
// handles go into the script's globals in that order. Built as "Switches Test_F.so" against the
// SDK folder alone.
#include "script/RiziruScriptInterface.h"

#define SCRIPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Global : unsigned int {
    kTamer = 0,
    kGivenWolf,
    kStrayWolf,
    kRollingBoulder,
    kStillBoulder,
    kGlobalCount
};

} // namespace

SCRIPT_EXPORT void Setup(RiziruScriptInterface* s) {
    s->CreateScriptGlobals(kGlobalCount);
    unsigned int tamer = 0xFFFF, given = 0xFFFF, stray = 0xFFFF;
    s->UnitCreate(54, 0, tamer, 70.0f, 84.0f);
    s->UnitCreate(82, 9, given, 74.0f, 84.0f);
    s->UnitCreate(82, 9, stray, 74.0f, 88.0f);
    s->UnitGiveWolfToUnit(tamer, given);
    s->UnitSetCollision(tamer, 0);
    const unsigned int rolling = s->ObjectCreateObject(41, 9, 30.0f, 30.0f, 0.0f);
    const unsigned int still = s->ObjectCreateObject(41, 9, 30.0f, 14.0f, 0.0f);
    s->ObjectEnableBoulder(still, 0);
    s->SetScriptGlobal(kTamer, tamer);
    s->SetScriptGlobal(kGivenWolf, given);
    s->SetScriptGlobal(kStrayWolf, stray);
    s->SetScriptGlobal(kRollingBoulder, rolling);
    s->SetScriptGlobal(kStillBoulder, still);
}
