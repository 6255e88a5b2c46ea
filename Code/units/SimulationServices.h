#pragma once
// The managers' services and the world's questions that the simulation answers itself: the
// players' services (game time, computer players' intelligence, units lost with a player, units
// outside the limit, the end-of-game check, path lengths), the split pairs' and the spawner's
// questions, the cryp's buildings, the units' players, the fog's buildings and
// allies, the moving units' enemies and targets, the units' and buildings' sight, the magic
// objects by handle, the world objects' seam and the steering's pathing seam. Installed with the
// other simulation seams (InstallSimulationSeams) and removed with them. What only shows (the
// objects' sounds, effects, images and drawn models) goes through the presentation hook below,
// which a headless game leaves empty.
#include <cstdint>

class LevelMap;
class ObjectSeam;

void InstallSimulationServices();
void RemoveSimulationServices(); // the defaults again, where these are still installed

// Game set-up, once the level is loaded: the world objects' seam answers with the level's
// placement lists and the unit and building managers' units and buildings (null: back to the
// empty world's seam).
void InstallGameObjectSeam(LevelMap* pLevel);
// Game set-up, after the units' pathing seam: the steering also finds the buildings, world
// objects and scenery in their indexes, and the pathing groups form from the replicated
// selections.
void InstallGamePathingSeam();

// What the world objects show and sound, and their drawn copies' and models' answers: the object
// seam passes those questions to this hook (null: none, as a headless game has).
void SetObjectPresentation(ObjectSeam* pPresentation);
