// A felled tree's spot in the running skirmish: the walkers' sectors leave out the cells under a
// standing tree and take them in once it is felled, so paths and free spots may use them.
#include "SkirmishFixture.h"

#include "world/FreePosition.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/StaticObject.h"

#include <cmath>

namespace skirmish_test {

namespace {

StaticObject* FirstStandingTree() {
    K_List<StaticObject*>::Node* cursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(cursor); p;
         p = gStaticObjectManager.NextObject(cursor))
        if (p->m_Type == 0 && p->BlocksMovement()) return p;
    return nullptr;
}

} // namespace

TEST_F(Skirmish, AFelledTreesSpotIsWalkedThrough) {
    StartSkirmish(0);
    StaticObject* pTree = FirstStandingTree();
    ASSERT_NE(pTree, nullptr) << "the demo level has no tree";
    PathFinder* pWalkers = GetPathingWorld().m_pWalkerFinder;
    const SectorMap* pSectors = GetPathingWorld().m_pWalkerMap;
    ASSERT_TRUE(pWalkers && pSectors);
    const K_Vector3 at = pTree->m_Position;
    const K_Vector3 west(at.x - 4.0f, at.y, at.z), east(at.x + 4.0f, at.y, at.z);
    ASSERT_TRUE(pWalkers->IsPointPassable(west) && pWalkers->IsPointPassable(east));
    EXPECT_FALSE(pWalkers->IsPointPassable(at));
    EXPECT_FALSE(pWalkers->IsLineClear(west, east));
    const float round = pWalkers->GetPathLength(west, east);
    EXPECT_GT(round, 8.5f);
    const uint32_t sectors = pSectors->GetSectorCount();

    pTree->Fell(1);
    ASSERT_EQ(pTree->m_Type, kStaticTypeRemains);
    EXPECT_GT(pSectors->GetSectorCount(), sectors);
    EXPECT_TRUE(pWalkers->IsPointPassable(at));
    EXPECT_TRUE(pWalkers->IsLineClear(west, east));
    EXPECT_NEAR(pWalkers->GetPathLength(west, east), 8.0f, 0.01f);
    EXPECT_TRUE(IsPositionFreeOfStructures(at, 0.5f, nullptr));
    // The game goes on over the new sectors: units plan and walk as before.
    Play(50, {100});
}

} // namespace skirmish_test
