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

namespace world_index_globals {
void BuildObjectGridTree();
void DestroyObjectGridTree();
void BuildSweepIndexes();
void DestroySweepIndexes();
void BuildStaticSweepIndex();
void DestroyStaticSweepIndex();
} // namespace world_index_globals
