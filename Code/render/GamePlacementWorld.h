#pragma once
// The local view's part of the building placement tests: the remembered building and boulder
// images the interface's tests find (the simulation's placement world asks for them through its
// image hooks, buildings/GamePlacementWorld.h).
#include "buildings/GamePlacementWorld.h"

// The hooks over the local view (the drawn managers' copies): a building blocks the interface
// unless its copy is still unseen; a seen building copy blocks, except one owned by player 9
// shown to a player other than the local one; every boulder copy blocks where the local player
// last saw it. The computer's tests never reach them.
PlacementImageHooks LocalViewPlacementHooks();
// Takes the active copies for the tests that follow; the copies change only between the
// interface's tests (the frame's updates), so each round of tests starts with this.
void TakePlacementImages();
// The images taken and the footprints measured, let go with their game.
void ResetPlacementImages();
