// The buildings' drawn copies: opacity while built, the humidity's grey, and the pool of 500
// copies (a full pool refuses, leaving the others as they were; a released copy is taken again).
#include "buildings/Building.h"
#include "k_standard/K_Quaternion.h"
#include "models/ModelSystem.h"
#include "render/VisualBuilding.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace visual_building_test {

TEST(VisualBuilding, ConstructionOpacityAndHumidityShade) {
    struct Case {
        int32_t hitPoints; // 16.16
        int32_t maximum;
        float alpha;
    };
    const Case cases[] = {
        {0, 100, 0.0f},                       // nothing built: 3f - 0.3 is below 0
        {10 * 65536, 100, 0.0f},              // a tenth: exactly 0
        {20 * 65536, 100, 0.3f / 0.7f},       // a fifth: about 0.43
        {30 * 65536, 100, 0.6f / 0.7f},
        {33 * 65536 + 21845, 100, 1.0f},      // just over a third
        {100 * 65536, 100, 1.0f},
        {50 * 65536, 0, 1.0f},                // no maximum: shown whole
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ConstructionAlpha(c.hitPoints, c.maximum), c.alpha, 1e-4f) << c.hitPoints;

    EXPECT_FLOAT_EQ(BuildingHumidityShade(0.0f, 0), 1.0f);
    EXPECT_FLOAT_EQ(BuildingHumidityShade(100.0f, 0), 0.35f);
    EXPECT_FLOAT_EQ(BuildingHumidityShade(100.0f, 4), 0.35f);
    EXPECT_NEAR(BuildingHumidityShade(120.0f, 1), 0.22f, 1e-6f);
    EXPECT_FLOAT_EQ(BuildingHumidityShade(120.0f, 4), 0.33f); // held in climate 4
}

TEST(VisualBuilding, AFullPoolRefusesAndChangesNothingElse) {
    ModelSystem models; // no model is made until a copy is seen
    VisualBuildingManager manager;
    ASSERT_EQ(manager.Init(&models, nullptr, nullptr), 1);
    std::vector<std::unique_ptr<Building>> buildings;
    for (uint32_t i = 0; i <= kVisualBuildingPoolSize; ++i) {
        buildings.push_back(std::make_unique<Building>());
        buildings.back()->m_Type = 5;
        buildings.back()->m_Owner = int32_t(i % 10);
    }
    std::vector<VisualBuilding*> copies;
    for (uint32_t i = 0; i < kVisualBuildingPoolSize; ++i) {
        copies.push_back(manager.CreateVisualBuilding(buildings[i].get()));
        ASSERT_NE(copies.back(), nullptr) << i;
    }
    EXPECT_EQ(copies.front(), manager.GetBySlot(0));
    EXPECT_EQ(manager.CreateVisualBuilding(buildings.back().get()), nullptr);
    EXPECT_EQ(manager.GetActiveCount(), kVisualBuildingPoolSize);
    for (uint32_t i = 0; i < kVisualBuildingPoolSize; ++i) {
        ASSERT_EQ(copies[i]->m_pBuilding, buildings[i].get()) << i;
        EXPECT_EQ(copies[i]->m_Owner, int32_t(i % 10));
    }

    // A building gone leaves its copy as the remembered image; releasing the copy frees a slot.
    manager.ForgetBuilding(buildings[7].get());
    EXPECT_EQ(copies[7]->m_pBuilding, nullptr);
    EXPECT_EQ(copies[7]->m_BuildingType, 5);
    manager.Release(copies[7]);
    EXPECT_EQ(manager.GetActiveCount(), kVisualBuildingPoolSize - 1);
    EXPECT_EQ(manager.CreateVisualBuilding(buildings.back().get()), copies[7]);

    // Seen for the first time when updated with every spot in sight; a gone building's copy
    // then goes.
    manager.ForgetBuilding(buildings[3].get());
    manager.UpdateAll(1000);
    EXPECT_EQ(manager.GetActiveCount(), kVisualBuildingPoolSize - 1);
    EXPECT_EQ(copies[4]->m_Seen, 1);
    manager.Reset();
    EXPECT_EQ(manager.GetActiveCount(), 0u);
    EXPECT_EQ(manager.CreateVisualBuilding(buildings[0].get()), manager.GetBySlot(0));
}

// A local player's planned building under the fog: seen by that player alone, in the first
// construction look, once per place; it stays while the spot is fogged (though the player owns
// it) and goes once the spot is seen. Another player's plan shows nothing.
TEST(VisualBuilding, APlannedBuildingShowsToItsPlayerUntilTheSpotIsSeen) {
    class Sight : public VisualBuildingSight {
    public:
        int GetLocalPlayer() override { return 2; }
        // As the game's: the local player's own buildings are always in sight.
        int IsSpotVisible(float, float, int owner) override { return owner == 2 || m_Clear; }
        int m_Clear = 0;
    } sight;
    ModelSystem models;
    VisualBuildingManager manager;
    ASSERT_EQ(manager.Init(&models, nullptr, nullptr), 1);
    manager.SetSight(&sight);
    K_Quaternion turned;
    turned.SetIdentity();
    turned.RotateAxisAngleDeg(K_Vector3(0, 0, 1), 90.0f);

    EXPECT_EQ(manager.ShowPlannedBuilding(5, 3, K_Vector3(10, 10, 0), turned), nullptr);
    VisualBuilding* pPlan = manager.ShowPlannedBuilding(5, 2, K_Vector3(20, 30, 1), turned);
    ASSERT_NE(pPlan, nullptr);
    EXPECT_EQ(manager.ShowPlannedBuilding(5, 2, K_Vector3(20, 30, 1), turned), nullptr)
        << "one image per place";
    EXPECT_EQ(manager.GetActiveCount(), 1u);
    EXPECT_EQ(pPlan->m_pBuilding, nullptr);
    EXPECT_EQ(pPlan->m_BuildingType, 5);
    EXPECT_EQ(pPlan->m_Owner, 2);
    EXPECT_EQ(pPlan->m_Viewer, 2);
    EXPECT_EQ(pPlan->m_Seen, 1);
    EXPECT_EQ(pPlan->m_State, 0);
    EXPECT_EQ(pPlan->m_Position.z, 1.0f);
    EXPECT_EQ(pPlan->m_Rotation.z, turned.z);

    for (uint32_t t = 1000; t <= 5000; t += 1000) manager.UpdateAll(t);
    EXPECT_EQ(manager.GetActiveCount(), 1u) << "kept while the spot is fogged";
    sight.m_Clear = 1;
    manager.UpdateAll(6000);
    EXPECT_EQ(manager.GetActiveCount(), 0u) << "gone once the spot is seen";
    manager.SetSight(nullptr);
}

} // namespace visual_building_test
