#pragma once
// The skirmish set-up (layout 135): the level list over the level catalogue, the player slots
// and the game options written straight into the game set-up, and the start buttons, which are
// available only while the set-up may start. Returns to the main menu (entry 425).
#include "screens/ScreenManager.h"

#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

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

// Player slots. The computer entries offered for slots 1..7: with one computer-player profile
// that profile, else profiles 1 .. count - 1; each reads text 221, " - " and the profile's name.
void BuildComputerEntries();
const std::vector<K_String>& GetComputerEntries();
// Slot 0 is the local player under the profile name.
void SetLocalSlot(const K_String& profileName);
// Slot 0 under a player profile with the choices it remembers: difficulty, clan (or random),
// colour, the seven options, game speed, fixed starts, the game's name and the level. A name
// no profile has only names the slot.
void ApplyProfileMemory(const K_String& profileName);
// With the remember toggle on, the start and profile buttons write the choices shown into slot
// 0's profile (never the default profile's); 1 when it was written.
int SaveProfileMemory();
// A slot's type chosen by its text: a computer entry (or the random one: text 221, " - ", text
// 277), or text 66 to close it. 0 for slot 0, a slot outside 1..7, or another text.
int ApplySlotType(int32_t slot, const K_String& text);
// A computer slot from its text: the entry's profile, or for the random entry a profile drawn
// from the general stream (0 below two profiles, 1 with exactly two); difficulty 2, a random
// clan, the lowest free colour.
void SetComputerSlot(int32_t slot, const K_String& text);
// The clan by its word; any other word (the random one) draws 0..3 from the general stream for
// Vovivu, Serpent, Lotus, Vado and sets the random-clan flag.
void ApplyClan(int32_t slot, const K_String& text);
// The wanted colour when no other slot in use has it, else the lowest free one.
uint16_t ClaimColour(int32_t slot, int32_t wanted);
// The free colours: 0..7 less the colour of every slot that is not closed.
std::vector<uint16_t> GetFreeColours();
// Refused (0) while fading in or closing or while the rules' button is unavailable; else fixed
// starts (-1: as they are), handicaps on, the game speed 8 - slider (-1: as it is), the rules,
// and the game starts.
int StartSkirmish(int expansionRules, int fixedStarts, int32_t speedSlider);

// The option combos (448 game type, 451 army size, 452 resources, 449 horses, 455 peasant cap,
// 450 rice regrowth, 456 yin-yang): each stores its value in the game set-up; one with no
// selection takes its default first (army size 1, yin-yang 1, the rest 0).
void StoreOption(uint32_t comboId);
// Game type 3 takes the resources' value-0 item away and fixes rice regrowth at its value 0;
// types 0..2 put the item back at the top and free rice regrowth. The choices stay selected.
void ApplyGameType();
// What a combo's new selection means: an option, or slot i's type (549 + i), difficulty
// (557 + i), clan (525 + i), colour (533 + i) or team (565 + i).
void OnComboChanged(uint32_t comboId);
// Slot a's label, occupied flag and per-slot combos (shown only while the slot is in use).
void RefreshSlot(int32_t slot);
// Every slot that is not closed gets its own colour first, then the free colours.
void RebuildColourLists();

} // namespace SkirmishSetupScreen
