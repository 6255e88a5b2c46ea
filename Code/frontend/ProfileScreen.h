#pragma once
// The player profile screen (layout 72): pick, create, rename, edit and delete the player
// profiles of the profile list. The screen edits the profile shown in its drop-down; the game
// options it shows go into the game set-up as they change. Its title takes the colour of the
// menu it came from. Back returns to the screen of the session mode. Main thread only.
#include "k_standard/K_Color.h"
#include "screens/ScreenManager.h"

#include <cstdint>

class K_String;

namespace ProfileScreen {

enum Choice : int32_t { kBack = 0, kMusicPlaylists = 1, kControls = 2 };

// Loads the layout (with the other front-end screens), finds the controls, fills the fixed drop-downs and installs the hooks.
void SetUp();
ScreenHandle GetScreen();
K_Color GetTitleColour();
void SetTitleColour(const K_Color& colour);

// The drop-down's profile into the controls (item 0, the default profile, when none is
// selected); it becomes the local player's name.
void ChooseProfile();
// The selected level's player count beside the list (the first level when none is selected);
// a level whose header does not read leaves the lists, and the next is tried.
void ChooseMap();
// Game type 3 takes the resources' value-0 item away and fixes rice regrowth at value 0,
// greyed; other types put both back.
void ApplyGameType();
// An option drop-down's value into the game set-up (a word outside the setting selects the
// default first: army size 1, the others 0).
void StoreOption(uint32_t comboId);
// Saves the shown choices under the name entry's text; the status text it showed: 263 saved,
// 249 empty name, 250 the default profile's or another profile's name, 0 nothing done.
uint32_t Save();
// Asks with a message dialog whether the profile shown goes (never the default profile); 1
// when it asked. The dialog's second button calls DeleteShown.
int Delete();
// Deletes the profile shown; 1 when its file went, else a dialog says it could not.
int DeleteShown();
// Keeps only what a file name may hold (" * . / : < > ? \ | removed, 50 characters at most);
// how many characters were removed.
int KeepFileNameCharacters(K_String& name);
// A fade-out of 0.1 s, then the choice; refused (0) while a fade runs.
int RequestClose(int32_t choice);

} // namespace ProfileScreen
