#pragma once
// The saved game's view of the frame and presentation: the session settings, the "GameSpeed"
// option, the next-game request, the sound effects, the viewport and the game camera's record;
// the music player's part; and the parts of the running game's level: the paths (with the
// walkers' finder) and the closed roadblocks. Installed with the game's wiring.
void InstallSavedGameWiring();
