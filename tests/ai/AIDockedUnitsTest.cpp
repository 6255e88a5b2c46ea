// A computer player under attack lets the units docked in its first completed docking building
// out, as many as the building holds; other docking buildings keep theirs.
#include "EconomyTestWorld.h"
#include "buildings/DockingManager.h"
#include "units/Unit.h"

#include <gtest/gtest.h>

#include <vector>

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

constexpr int32_t kDocker = 7;   // the unit clan 0 docks
constexpr int32_t kBarracks = 2; // where it is trained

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
        Data_Units u = unit_test_world::UnitRow(kDocker, 1, 0, 100);
        u.m_ProducerBuilding[1] = u.m_ProducerBuilding[2] = -1;
        u.m_ProducerBuilding[0] = kBarracks;
        rows.m_Units.push_back(u);
        b.m_Id = kBarracks;
        b.m_DockingCapacity = 0;
        rows.m_Buildings.push_back(b);
    }
    void AddTables(DatWriter& writer) override {
        Data_UnitAndRiziruGear k{};
        k.m_Id = 20; // the kind the docking step takes from the idle army
        k.m_UnitType = kDocker;
        k.m_RiziruGear = -1;
        std::vector<Data_UnitAndRiziruGear> kinds{k};
        writer.SetTableRows(kDat_UnitAndRiziruGear, kinds);
        std::vector<Data_UnitToUnitAndRiziruGear> plain{{kDocker, 20, -1, -1, -1}};
        writer.SetTableRows(kDat_UnitToUnitAndRiziruGear, plain);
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

// The planner's docking step for clan 0: nothing until the army is large (more than 14 free
// fighters); then the building is planned; once it stands, idle units of kind 20 are sent into
// it until docked and coming units fill its room, and without one such unit one is asked for.
TEST_F(AIDockedUnits, TheDockingStepWaitsForALargeArmyAndFillsTheBuilding) {
    auto step = [&]() {
        m_pEconomy->ClearRequests();
        m_pAI->CollectIdleUnits();
        m_pEconomy->PlanDockingBuilding();
    };
    for (int i = 0; i < 14; ++i) Create(1, 1, 20.0f + float(i), 20.0f);
    step();
    EXPECT_TRUE(Buildings().empty()) << "14 free fighters: not a large army";
    Create(1, 1, 20.0f, 22.0f);
    step();
    EXPECT_EQ(Buildings(), std::vector<int32_t>{3});

    Building* pDock = Own(3);
    Dock(pDock, 1);
    auto comingTo = [&](const Unit* p) {
        const UnitOrder* o = p->GetCurrentOrder();
        return o && o->m_Type == UnitOrders_EnterToDock && uint32_t(o->m_Params[0]) == pDock->GetHandle();
    };
    Unit* pFirst = Create(kDocker, 1, 30.0f, 30.0f);
    Unit* pSecond = Create(kDocker, 1, 31.0f, 30.0f);
    step();
    EXPECT_TRUE(Buildings().empty());
    EXPECT_EQ(comingTo(pFirst) + comingTo(pSecond), 1) << "one place left beside the docked unit";
    step();
    EXPECT_EQ(comingTo(pFirst) + comingTo(pSecond), 1) << "docked and coming fill the room";
    EXPECT_TRUE(Training().empty());

    gDockingManager.Init(); // the docked unit gone: the other docker goes too
    step();
    EXPECT_EQ(comingTo(pFirst) + comingTo(pSecond), 2);
    step();
    EXPECT_EQ(comingTo(pFirst) + comingTo(pSecond), 2) << "both places taken by coming units";
    EXPECT_TRUE(Training().empty());

    for (Unit* p : {pFirst, pSecond}) gUnitManager.FreeUnit(p);
    step();
    EXPECT_EQ(Buildings(), std::vector<int32_t>{kBarracks}) << "no idle docker: one is asked for, its barracks first";
}

} // namespace ai_docked_units_test
