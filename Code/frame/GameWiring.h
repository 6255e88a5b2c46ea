#pragma once
// What the running game still answers for the managers and the session from the frame: the
// players' end-of-game check runs the driver's victory check, and the players learn the game
// time, lose their units when removed and leave the units the keep and the cryp hold out of
// their unit limit; the split pairs learn whether a game is running, the wild-creature spawner
// reads the set-up's horse option, the game session asks which players exist and whether a game
// runs. The cryp manager and the spawner ask the building manager about buildings. The game
// commands are executed on the players' replicated selections with the units' own move and
// attack orders. In the running game the world objects' seam answers with
// the level's placement lists and the managers' units and buildings; moving units ask the
// player manager about enemies and allies. Building commands act through the building manager,
// and a unit released leaves the local selection. The turn's update order, the fights, the
// buildings' managers and the docking and keep managers' questions are the simulation's own
// (units/SimulationSeams.h); the frame gives the turn its presentation (beams and bolts ageing).
// Installed with the global objects (the game session's step) and removed with them; a test
// installs its own fakes after that. Main thread only.

class LevelMap;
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
// Game set-up, once the level is loaded: the world objects' seam answers with the level's
// placement lists and the unit and building managers' units and buildings (null: back to the
// empty world's seam).
void InstallGameObjectSeam(LevelMap* pLevel);
// Game set-up, after the units' pathing seam: the pathing groups form from the replicated
// selections.
void InstallGamePathingSeam();
