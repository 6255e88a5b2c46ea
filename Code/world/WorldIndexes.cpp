/*
 * Keeps the world's object grid tree and sweep indexes in global slots and sizes them for a level.
 * The Build and Destroy functions run constructors and destructors, while SetUpWorldIndexes and
 * FreeWorldIndexes work on objects already built. The public references are bound to the slots
 * without run-time initialisation, so they can be named before the objects exist but must not be
 * used until then.
 */
#include "world/WorldIndexes.h"

#include "world/GlobalSlot.h"

namespace world_index_globals {

struct SweepSize {
    uint32_t keyRange, capacity;
    float markerSpacing;
};

// In WorldSweepIndex order.
constexpr SweepSize kSweepSizes[kWorldSweepIndexCount] = {
    {2000, 2000, 5.0f},  {500, 500, 10.0f},   {500, 500, 10.0f},   {4000, 2000, 5.0f},
    {4000, 1000, 5.0f},  {4000, 1000, 5.0f},  {2000, 2000, 5.0f},
};
constexpr int kGridTreeDepth = 5;

GlobalSlot<ObjectGridTree> sObjectGridTree;
GlobalSlot<SweepIndex[kWorldSweepIndexCount]> sSweepIndexes;
GlobalSlot<StaticSweepIndex> sStaticSweepIndex;

void BuildObjectGridTree() {
    BuildGlobalSlot<ObjectGridTree, sObjectGridTree>();
}
void DestroyObjectGridTree() {
    DestroyGlobalSlot<ObjectGridTree, sObjectGridTree>();
}
void BuildSweepIndexes() {
    for (SweepIndex& index : sSweepIndexes.m_Object) new (&index) SweepIndex();
}
void DestroySweepIndexes() {
    // Runs backwards, the reverse of the order of construction.
    for (int i = kWorldSweepIndexCount - 1; i >= 0; --i) sSweepIndexes.m_Object[i].~SweepIndex();
}
void BuildStaticSweepIndex() {
    BuildGlobalSlot<StaticSweepIndex, sStaticSweepIndex>();
}
void DestroyStaticSweepIndex() {
    DestroyGlobalSlot<StaticSweepIndex, sStaticSweepIndex>();
}

} // namespace world_index_globals

constinit ObjectGridTree& gObjectGridTree = world_index_globals::sObjectGridTree.m_Object;
constinit SweepIndex (&gSweepIndexes)[kWorldSweepIndexCount] =
    world_index_globals::sSweepIndexes.m_Object;
constinit StaticSweepIndex& gStaticSweepIndex = world_index_globals::sStaticSweepIndex.m_Object;

int SetUpWorldIndexes(float width, float height) {
    using namespace world_index_globals;
    int ok = gObjectGridTree.Build(width, height, kGridTreeDepth);
    // Stops at the first failure; FreeWorldIndexes then also runs on indexes whose Init was not
    // reached, so Free has to accept those.
    for (int i = 0; ok && i < kWorldSweepIndexCount; ++i)
        ok = gSweepIndexes[i].Init(width, height, kSweepSizes[i].markerSpacing, kSweepSizes[i].keyRange,
                                   kSweepSizes[i].capacity);
    if (!ok) FreeWorldIndexes();
    return ok;
}

void FreeWorldIndexes() {
    gObjectGridTree.Free();
    for (SweepIndex& index : gSweepIndexes) index.Free();
    // Freed here although SetUpWorldIndexes does not set it up.
    gStaticSweepIndex.Free();
}
