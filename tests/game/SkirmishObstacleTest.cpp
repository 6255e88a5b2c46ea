// What keeps units off a spot in the running skirmish: the level's trees while they stand and a
// player's buildings, as the free-position searches and the steering find them in the indexes.
#include "SkirmishFixture.h"

#include "world/FreePosition.h"
#include "world/StaticObject.h"

namespace skirmish_test {

namespace {

StaticObject* FirstTree() {
    K_List<StaticObject*>::Node* cursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(cursor); p;
         p = gStaticObjectManager.NextObject(cursor))
        if (p->m_Type == 0) return p;
    return nullptr;
}

} // namespace

// A standing tree blocks the spot under it for a unit being placed and for a structure; once
// felled its remains do not. A completed building blocks its footprint and a margin round it.
TEST_F(Skirmish, StandingTreesAndBuildingsKeepUnitsOffTheirSpots) {
    StartSkirmish(0);
    StaticObject* pTree = FirstTree();
    ASSERT_NE(pTree, nullptr) << "the demo level has no tree";
    ASSERT_TRUE(pTree->BlocksMovement());
    const K_Vector3 at = pTree->m_Position;
    EXPECT_FALSE(IsPositionFree(at, 0.5f, nullptr, nullptr, 0));
    EXPECT_FALSE(IsPositionFreeOfStructures(at, 0.5f, nullptr));

    Building* pHut = MakeCompleteBuilding(AIHutType(gPlayerManager.GetPlayer(0)->GetClan()),
                                          12.0f, 12.0f);
    ASSERT_NE(pHut, nullptr);
    Play(gSyncChecksumRing.GetLastTurn() + 1, {100}); // the new building enters the index
    // The footprint rectangle, or the body's box for a model without one (the demo's).
    const K_Vector3 centre = pHut->m_Position;
    K_Vector3 half = pHut->GetFootprint().m_HalfExtents;
    if (!(half.x > 0.0f && half.y > 0.0f)) half = pHut->m_BaseHalfExtents;
    ASSERT_GT(half.x, 0.0f);
    EXPECT_FALSE(IsPositionFree(centre, 0.5f, nullptr, nullptr, 0));
    EXPECT_FALSE(IsPositionFreeOfStructures(centre, 0.5f, nullptr));
    // A unit beyond the box along the building's own x axis: the radius decides.
    K_Vector3 side(half.x + 1.0f, 0.0f, 0.0f);
    pHut->m_Orientation.RotateVector(side);
    const K_Vector3 beside(centre.x + side.x, centre.y + side.y, centre.z);
    EXPECT_FALSE(IsPositionFreeOfStructures(beside, 1.5f, nullptr));
    EXPECT_TRUE(IsPositionFreeOfStructures(beside, 0.5f, nullptr));

    pTree->Fell(1);
    ASSERT_EQ(pTree->m_Type, kStaticTypeRemains);
    EXPECT_FALSE(pTree->BlocksMovement());
    EXPECT_TRUE(IsPositionFreeOfStructures(at, 0.5f, nullptr));
}

} // namespace skirmish_test
