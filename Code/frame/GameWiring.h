#pragma once
// What the frame gives the running game: the game session's view of the program (which players
// exist, whether a game runs, the lobby's and set-up's parts), the game commands executed on the
// players' replicated selections, and the presentation the simulation's hooks reach (the players'
// defeat and points sounds, the cryp's bolts, flashes and sounds, the world objects' sounds,
// effects and markers, the buildings leaving the local selection, the beams and bolts ageing).
// The rules behind the managers' services, the world objects' and pathing seams and sight are
// the simulation's own (units/SimulationSeams.h, units/SimulationServices.h), installed with the
// game's objects. Installed with the global objects (the game session's step) and removed with
// them; a test installs its own fakes after that. Main thread only.
#include "units/SimulationServices.h" // the world objects' and pathing seams of game set-up

class PlayerSelections;
class SessionGameSeam;

void InstallGameWiring();
void RemoveGameWiring(); // back to the services of a game without a frame
// The game session's view of the program (InstallGameWiring gives it to the session).
SessionGameSeam& GetFrameSessionGame();

// What the game commands show the local player (once the command buffer is built; the
// commands' rules are installed by the simulation).
void InstallCommandPresentation();
// The players' replicated selections that the command executors act on (the selection
// manager's); reset at every game's end.
PlayerSelections& GetGameSelections();
