// The pointer's ray over the demo's buildings: each standing building is found by the ray down
// through its position (the models' pick boxes), open ground beside the town by none. The
// highlight of the building found is the interface's (frame/SkirmishBuildingHighlightTest.cpp).
#include "SkirmishFixture.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"

namespace skirmish_test {

TEST_F(Skirmish, ThePointersRayFindsEachStandingBuilding) {
    StartSkirmish(1); // the starting towns
    const K_Vector3 down(0.0f, 0.0f, -1.0f);
    int found = 0;
    for (int32_t player = 0; player < 2; ++player) {
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, at); b;
             b = gBuildingManager.GetNextPlayerBuilding(player, at)) {
            const K_Vector3 above(b->m_Position.x, b->m_Position.y, b->m_Position.z + 60.0f);
            Building* pHit = gBuildingManager.HoverByRay(above, down);
            EXPECT_EQ(pHit, b) << "player " << player << "'s building " << b->GetType();
            found += pHit == b;
        }
    }
    EXPECT_GT(found, 4);
    const K_Vector3 corner(1.0f, 1.0f, 60.0f);
    EXPECT_EQ(gBuildingManager.HoverByRay(corner, down), nullptr);
}

} // namespace skirmish_test
