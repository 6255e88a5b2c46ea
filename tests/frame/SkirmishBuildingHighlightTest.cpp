// The building the pointer's ray finds in the shown demo skirmish is highlighted through the local
// selection, and the highlight goes when the selection lets it go.
#include "SkirmishFixture.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "units/SelectionManager.h"

namespace skirmish_test {

TEST_F(Skirmish, TheSelectionsHighlightFollowsTheBuildingTheRayFinds) {
    StartSkirmish(1); // the starting towns
    K_List<Building*>::Node* at = nullptr;
    Building* pFirst = gBuildingManager.GetFirstPlayerBuilding(0, at);
    ASSERT_NE(pFirst, nullptr);
    const K_Vector3 above(pFirst->m_Position.x, pFirst->m_Position.y, pFirst->m_Position.z + 60.0f);
    ASSERT_EQ(gBuildingManager.HoverByRay(above, K_Vector3(0.0f, 0.0f, -1.0f)), pFirst);
    gSelectionManager.SetHighlightedBuilding(pFirst->GetHandle());
    EXPECT_EQ(pFirst->m_Highlighted, 1);
    gSelectionManager.SetHighlightedBuilding(kNoBuilding);
    EXPECT_EQ(pFirst->m_Highlighted, 0);
}

} // namespace skirmish_test
