#pragma once
// What the set-up screens need of the multiplayer front end: the catalogue of playable levels
// (display texts "<players> - <name>" sorted without case, with the level file of each), the
// rule whether the set-up's slots may start a game, and the facts about a computer slot's
// profile shown as its tooltip. The lobby pages themselves come with the lobby. Main thread only.
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

class K_Archive;
class ScreenControl;
class ScreenListBox;
class GameSetup;

namespace OnlineLobby {

// The archives whose members are levels (null: none); the frame sets them at start-up. The
// expansion's are scanned only for an expansion set-up.
void SetLevelArchives(K_Archive* base, K_Archive* expansion);

// Empties the catalogue and fills it from the program folder's "Levels" folder (".rnw", and
// ".kme" when the set-up's expansion flag is set) and then the level archives. A file is taken
// when its extension fits and its header reads. The current directory is never changed.
void ScanLevels();
// Adds one level file (a path the level reader resolves); 1 when it was taken.
int AddLevel(const K_String& levelFile, int expansion);
void Release(); // empties the catalogue

uint32_t GetLevelCount();
void FillLevelList(ScreenListBox* list);
// 0 with the name untouched for an index outside the catalogue.
int GetLevelFile(int32_t index, K_String& out);
int GetLevelText(int32_t index, K_String& out);
// The index of the level file (compared without case), -1 when it is not listed.
int32_t FindLevelFile(const K_String& levelFile);
// Removes the entry and refills the list; nothing for an index outside or without a list.
void RemoveLevel(int32_t index, ScreenListBox* list);

// 1 when the set-up's slots 0..7 in use are all ready, at least two of them play (team not 5 or
// 6) and they do not all share one team other than 0.
int CanStartGame(const GameSetup& setup);

// A computer slot with a fixed profile: the profile's name and eleven values, one line each
// ("<text 369> = name", "<text 370..380> = value"); the lines go to the control's tooltip.
// 0 (tooltip off, no lines) for a slot outside 0..7, no control, another kind of slot, a random
// profile or a missing text.
int GetComputerPlayerInfo(const GameSetup& setup, int32_t slot, ScreenControl* control);
const std::vector<K_String>& GetComputerPlayerInfoLines(int32_t slot);

} // namespace OnlineLobby
