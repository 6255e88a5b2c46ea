#include "world/WorldIndexes.h"

#include "world/GlobalSlot.h"

namespace world_index_globals {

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
