// A computer player under attack lets the units docked in its first completed docking building
// out, as many as the building holds; other docking buildings keep theirs.
#include "EconomyTestWorld.h"
#include "buildings/DockingManager.h"
#include "units/Unit.h"

#include <gtest/gtest.h>

namespace ai_docked_units_test {

// The docking manager's questions answered from the building manager; docked units come back
// out of their building.
class BuildingDocking : public DockingServices {
public:
    static Building* Find(uint32_t h) { return gBuildingManager.GetBuildingByHandle(h, 0); }
    int BuildingExists(uint32_t h) override { return Find(h) != nullptr; }
    int32_t GetBuildingType(uint32_t h) override { return Find(h) ? Find(h)->GetType() : -1; }
    int32_t GetBuildingOwner(uint32_t h) override { return Find(h) ? Find(h)->GetOwner() : -1; }
    int IsBuildingDestroyed(uint32_t h) override { return !Find(h) || Find(h)->IsDestroyed(); }
    Unit* SpawnUnit(uint32_t h, int32_t type, int32_t owner) override {
        return Find(h) ? Find(h)->SpawnUnit(type, owner) : nullptr;
    }
};

// Player 1 is of clan 0, whose docking building is type 3 (room for 2).
class AIDockedUnits : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        Data_Buildings b{};
        b.m_Id = 3;
        b.m_Model = 1;
        b.m_MaxHitPoints = 100;
        b.m_Clan = 0;
        b.m_DockingCapacity = 2;
        for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
        rows.m_Buildings.push_back(b);
    }
    void SetUp() override {
        EconomyWorld::SetUp();
        m_pPrevious = gDockingServices;
        gDockingServices = &m_Services;
        gDockingManager.Init();
    }
    void TearDown() override {
        gDockingManager.Init();
        gDockingServices = m_pPrevious;
        EconomyWorld::TearDown();
    }
    void Dock(Building* b, int n) {
        for (int i = 0; i < n; ++i) {
            Unit* p = Create(1, 1, 30.0f, 30.0f);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(gDockingManager.DockUnit(b->GetHandle(), p), 1);
            gUnitManager.FreeUnit(p);
        }
    }
    BuildingDocking m_Services;
    DockingServices* m_pPrevious = nullptr;
};

TEST_F(AIDockedUnits, AnAttackLetsTheFirstCompletedDockingBuildingsUnitsOut) {
    Building* pSite = Own(3, kBuildingUnderConstruction);
    Building* pFirst = Own(3);
    Building* pSecond = Own(3);
    Dock(pFirst, 2);
    Dock(pSecond, 1);
    ASSERT_EQ(gDockingManager.CountDockedAt(pFirst->GetHandle()), 2);
    const int32_t before = gUnitManager.CountUnitsOfType(1, 1);
    Unit* pAttacker = Create(1, 2, 60.0f, 60.0f);
    m_pAI->OnAttacked(pAttacker);
    EXPECT_EQ(gDockingManager.CountDockedAt(pFirst->GetHandle()), 0);
    EXPECT_EQ(gDockingManager.CountDockedAt(pSecond->GetHandle()), 1);
    EXPECT_EQ(gDockingManager.CountDockedAt(pSite->GetHandle()), 0);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(1, 1), before + 2);
    // Without fighting nothing comes out.
    Dock(pFirst, 1);
    m_pAI->SetFightingEnabled(0);
    m_pAI->OnAttacked(pAttacker);
    EXPECT_EQ(gDockingManager.CountDockedAt(pFirst->GetHandle()), 1);
}

} // namespace ai_docked_units_test
