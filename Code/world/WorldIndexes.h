#pragma once
// The simulation's spatial indexes as global objects: the object grid tree (visibility), the
// seven sweep indexes of the world objects and the static objects' sweep index. Game set-up
// sizes them for the level; the frame's construction table builds them in their places.
#include "world/ObjectGridTree.h"
#include "world/SweepIndex.h"

enum WorldSweepIndex : int {
    kSweepUnits = 0,
    kSweepBuildings = 1,
    kSweepVisualBuildings = 2,
    kSweepObjects = 3,
    kSweepMagicObjects = 4,
    kSweepVisualObjects = 5,
    kSweepMoveDestinations = 6,
    kWorldSweepIndexCount = 7,
};

extern ObjectGridTree& gObjectGridTree;
extern SweepIndex (&gSweepIndexes)[kWorldSweepIndexCount];
extern StaticSweepIndex& gStaticSweepIndex;

// Game set-up: the grid tree (depth 5, 32 x 32 cells) and the seven sweep indexes for the level's
// map size, each with its key range, capacity and marker spacing. 1, or 0 when one of them cannot
// hold the size (then all are freed). The static index is set up by the static objects' load.
int SetUpWorldIndexes(float width, float height);
// The end of a game: all eight indexes and the tree freed.
void FreeWorldIndexes();

namespace world_index_globals {
void BuildObjectGridTree();
void DestroyObjectGridTree();
void BuildSweepIndexes();
void DestroySweepIndexes();
void BuildStaticSweepIndex();
void DestroyStaticSweepIndex();
} // namespace world_index_globals
