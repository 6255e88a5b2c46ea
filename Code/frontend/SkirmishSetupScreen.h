#pragma once
// The skirmish set-up (layout 135): the level list over the level catalogue, the player slots
// and the game options written straight into the game set-up, and the start buttons, which are
// available only while the set-up may start. Returns to the main menu (entry 425).
#include "screens/ScreenManager.h"

#include <cstdint>

class K_String;

namespace SkirmishSetupScreen {

enum Action : int32_t { kToMainMenu = 0, kToProfileScreen = 1 };

void Build();
ScreenHandle GetScreen();
// The single-player menu asks for fresh slots on the next show.
void RequestResetOnShow();
int RequestClose(int32_t action);

// The level header's rules for the slots: a level for c players leaves slots 1..c-1 open to
// choose (none below 2 players; never more than the eight slots) and closes the rest; an
// expansion level (".kme") clears the base-rules flag. 0 when the header cannot be read.
int ApplyLevel(const K_String& levelFile);
int IsSlotAvailable(int32_t slot);
int HasBaseRules();
// Selects a level of the catalogue (item 0 when the index is outside it), writing its file into
// the game set-up; levels whose header no longer reads are removed, until one reads or none
// is left (then no level is chosen and 0 is returned).
int SelectLevel(int32_t index);
// 520 (base rules) needs the flag; both need the start rule. Answers for the two buttons.
int CanStartBaseRules();
int CanStartExpansionRules();

} // namespace SkirmishSetupScreen
