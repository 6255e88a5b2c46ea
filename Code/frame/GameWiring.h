#pragma once
// What the running game answers for the managers and the session from the frame, where the game
// state they ask about lives: the players' end-of-game check runs the driver's victory check,
// the split pairs learn whether a game is running, the wild-creature spawner reads the set-up's
// horse option, the game session asks which players exist and whether a game runs, and the
// driver's game turns update the fog, the pathing groups, the units, the buildings, the static
// and world objects, the peasants and the players, and store the units' and buildings' sync
// checksums on their turns. The docking, keep and cryp managers and the spawner ask the building
// manager about buildings; a unit gone is reported to the keep, split-pair, cryp and serpent
// managers; a peasant's loads follow its orders.
// Installed with the global objects (the game session's step) and removed with them; a test
// installs its own fakes after that. Main thread only.

void InstallGameWiring();
void RemoveGameWiring(); // back to the services of a game without a frame
