#pragma once
// The in-game menus joined to the game: front-end texts, the level's name and game type, the
// file-name rule, the application's states, the session's polite leave, the help pages and the
// clan-independent interface sounds. Installed at start-up with the message dialog.
void InstallInGameMenuWiring();
void RemoveInGameMenuWiring();
