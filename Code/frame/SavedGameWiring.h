#pragma once
// The saved game's view of the program that shows the game, over the simulation's own answers
// (savegame/SimulationSavedGame.h): the session settings, the "GameSpeed" option, the next-game
// request, the sound effects, the viewport and the game camera's record; and the parts of what
// is shown: the music player's, the visual buildings' and the interface's. Installed once the
// simulation's wiring is in.
void InstallSavedGameWiring();
