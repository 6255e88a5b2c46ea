// A script's revealed switch: a copy whose spot the local player does not see still follows its
// building (seen, then released once the building is gone) while the switch is on.
#include "buildings/Building.h"
#include "models/ModelSystem.h"
#include "render/VisualBuilding.h"

#include <gtest/gtest.h>

namespace {

class Blind : public VisualBuildingSight {
public:
    int IsSpotVisible(float, float, int) override { return 0; }
};

} // namespace

TEST(VisualBuilding, ARevealedCopyFollowsItsBuildingUnderTheFog) {
    ModelSystem models;
    VisualBuildingManager manager;
    ASSERT_EQ(manager.Init(&models, nullptr, nullptr), 1);
    Blind blind;
    manager.SetSight(&blind);
    Building hidden, revealed;
    hidden.m_Type = revealed.m_Type = 5;
    VisualBuilding* pHidden = manager.CreateVisualBuilding(&hidden);
    VisualBuilding* pRevealed = manager.CreateVisualBuilding(&revealed);
    ASSERT_TRUE(pHidden && pRevealed);
    pRevealed->m_Revealed = 1;
    manager.UpdateAll(1000);
    EXPECT_EQ(pHidden->m_Seen, 0);
    EXPECT_EQ(pRevealed->m_Seen, 1);
    manager.ForgetBuilding(&revealed);
    manager.ForgetBuilding(&hidden);
    manager.UpdateAll(1100);
    EXPECT_EQ(manager.GetActiveCount(), 1u); // the unrevealed image stays as remembered
    manager.SetSight(nullptr);
    manager.Reset();
}
