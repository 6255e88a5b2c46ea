// Battle gear items: the per-turn check, switching on and off, release and the manager's lists.
#include "UnitTestWorld.h"
#include "database/Data_Combat.h"
#include "units/RiziruGear.h"

#include <vector>

namespace {

using unit_test_world::UnitRow;
using unit_test_world::UnitWorld;

// Ability objects as plain records: each can refuse to switch on or stop by itself.
struct FakeAbility {
    int32_t m_Id = -1;
    int m_Player = -1;
    int m_Active = 0;
    int m_Refuses = 0;
    int m_Released = 0;
};

class FakeAbilities : public GearAbilitySeam {
public:
    MagicAbility* CreateOnUnit(int32_t id, int player, Unit*, int32_t slot) override {
        EXPECT_EQ(slot, -1);
        m_Made.push_back(new FakeAbility{id, player, 0, m_RefuseNext, 0});
        return reinterpret_cast<MagicAbility*>(m_Made.back());
    }
    void Release(MagicAbility* p) override { ++Of(p)->m_Released; }
    void SetActive(MagicAbility* p, int on) override {
        if (!on || !Of(p)->m_Refuses) Of(p)->m_Active = on;
    }
    int IsActive(MagicAbility* p) override { return Of(p)->m_Active; }
    static FakeAbility* Of(MagicAbility* p) { return reinterpret_cast<FakeAbility*>(p); }
    ~FakeAbilities() override {
        for (FakeAbility* p : m_Made) delete p;
    }
    std::vector<FakeAbility*> m_Made;
    int m_RefuseNext = 0;
};

// Gear 7 gives ability 40 and is listed by type 1; type 85 lists none but takes 8 by default;
// type 126 lists none and keeps 129.
class RiziruGearTest : public UnitWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        for (Data_Units& u : units) {
            for (int32_t& g : u.m_RiziruGear) g = -1;
            u.m_DefaultRiziruGear = -1;
            if (u.m_Id == 1) u.m_RiziruGear[1] = 7;
            if (u.m_Id == 85) u.m_DefaultRiziruGear = 8;
        }
        Data_Units keeper = UnitRow(126, 1, 0, 100);
        for (int32_t& g : keeper.m_RiziruGear) g = -1;
        keeper.m_DefaultRiziruGear = -1;
        units.push_back(keeper);
        std::vector<Data_RiziruGear> gear;
        for (int32_t id : {7, 8, 129}) {
            Data_RiziruGear g{};
            g.m_Id = id;
            g.m_Ability = 40 + id;
            gear.push_back(g);
        }
        writer.SetTableRows(kDat_RiziruGear, gear);
    }

    void SetUp() override {
        UnitWorld::SetUp();
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
        gpGearAbilitySeam = &m_Abilities;
    }
    void TearDown() override {
        UnitWorld::TearDown(); // units give their gear back first
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
        ResetGearAbilitySeam();
    }

    RiziruGear* Equip(Unit* pUnit, int32_t gear) {
        pUnit->m_pRiziruGear = gRiziruGearManager.CreateRiziruGear(gear, pUnit, -1);
        return pUnit->m_pRiziruGear;
    }

    static std::vector<uint32_t> Slots(K_List<RiziruGear*>& list) {
        std::vector<uint32_t> slots;
        for (auto* p = list.GetHeadNode(); p; p = p->m_pNext)
            slots.push_back(gRiziruGearManager.GetSlotIndex(p->m_Data));
        return slots;
    }

    FakeAbilities m_Abilities;
};

TEST_F(RiziruGearTest, SetupMakesTheRowsAbilityForTheOwner) {
    Unit* pUnit = Create(1, 3);
    RiziruGear* pGear = Equip(pUnit, 7);
    ASSERT_NE(pGear, nullptr);
    EXPECT_EQ(gRiziruGearManager.GetSlotIndex(pGear), 0u);
    EXPECT_EQ(pGear->m_GearType, 7);
    EXPECT_EQ(pGear->m_UnitHandle, uint32_t(pUnit->GetHandle()));
    EXPECT_EQ(pGear->m_Version, 101);
    EXPECT_EQ(pGear->m_Active, 0);
    ASSERT_EQ(m_Abilities.m_Made.size(), 1u);
    EXPECT_EQ(m_Abilities.m_Made[0]->m_Id, 47);
    EXPECT_EQ(m_Abilities.m_Made[0]->m_Player, 3);
    EXPECT_EQ(m_Abilities.m_Made[0]->m_Active, 0);
}

// Each branch of the per-turn check, run by the manager's turn.
struct CheckCase {
    const char* m_Name;
    int32_t m_Type;       // the unit's type when the turn runs
    int32_t m_Gear;
    int m_AbilityStops;   // the ability switches itself off before the turn
    int m_Activate;       // the item is switched on (an inactive item is not looked at)
    int m_KeepsGear;
    int32_t m_ActiveAfter;
    int32_t m_FlagsAfter; // the unit's gear-on and gear-use request flags
};
const CheckCase kCheckCases[] = {
    {"ability stopped by itself", 1, 7, 1, 1, 1, 0, 0},
    {"type lists the gear", 1, 7, 0, 1, 1, 1, 1},
    {"default gear", 85, 8, 0, 1, 1, 1, 1},
    {"type 126 keeps 129", 126, 129, 0, 1, 1, 1, 1},
    {"type allows it no longer", 85, 7, 0, 1, 0, 1, 1},
    {"stopped and not allowed", 85, 7, 1, 1, 0, 0, 0},
    {"inactive item kept", 85, 7, 0, 0, 1, 0, 1},
    {"129 on another type", 1, 129, 0, 1, 0, 1, 1},
};

TEST_F(RiziruGearTest, CheckTurnBranches) {
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.m_Name);
        Unit* pUnit = Create(1, 0);
        RiziruGear* pGear = Equip(pUnit, c.m_Gear);
        ASSERT_NE(pGear, nullptr);
        if (c.m_Activate) pGear->Activate();
        pUnit->m_RiziruGearOn = 1;
        pUnit->m_RiziruGearRequest = 1;
        if (c.m_Type != 1) pUnit->ChangeType(c.m_Type, 0);
        ASSERT_EQ(pUnit->m_Type, c.m_Type);
        FakeAbility* pAbility = FakeAbilities::Of(pGear->m_pAbility);
        if (c.m_AbilityStops) pAbility->m_Active = 0;

        gRiziruGearManager.UpdateTurn(100);

        EXPECT_EQ(pUnit->m_pRiziruGear != nullptr, c.m_KeepsGear);
        EXPECT_EQ(pGear->m_Active, c.m_ActiveAfter);
        EXPECT_EQ(pUnit->m_RiziruGearOn, c.m_FlagsAfter);
        EXPECT_EQ(pUnit->m_RiziruGearRequest, c.m_FlagsAfter);
        EXPECT_EQ(pAbility->m_Released, c.m_KeepsGear ? 0 : 1);
        EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount(), c.m_KeepsGear ? 1u : 0u);
        gUnitManager.FreeUnit(pUnit);
        EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount(), 0u);
    }
}

TEST_F(RiziruGearTest, GearStoppedByItselfCanBeSwitchedOnAgain) {
    Unit* pUnit = Create(1, 0);
    RiziruGear* pGear = Equip(pUnit, 7);
    pGear->Activate();
    FakeAbilities::Of(pGear->m_pAbility)->m_Active = 0;
    gRiziruGearManager.UpdateTurn(100);
    EXPECT_EQ(pGear->m_Active, 0);
    pGear->Activate();
    EXPECT_EQ(pGear->m_Active, 1);
    EXPECT_EQ(pUnit->m_pRiziruGear, pGear);
}

TEST_F(RiziruGearTest, RefusedActivateStaysInactiveAndUnchecked) {
    m_Abilities.m_RefuseNext = 1;
    Unit* pUnit = Create(1, 0);
    RiziruGear* pGear = Equip(pUnit, 7);
    pGear->Activate();
    EXPECT_EQ(pGear->m_Active, 0);
    // The type no longer allows the gear, but the turn does not look at an inactive item.
    pUnit->ChangeType(85, 0);
    pUnit->m_RiziruGearOn = 1;
    gRiziruGearManager.UpdateTurn(100);
    EXPECT_EQ(pUnit->m_pRiziruGear, pGear);
    EXPECT_EQ(pUnit->m_RiziruGearOn, 1);
}

TEST_F(RiziruGearTest, WithoutAbilityObjectSwitchingDoesNothing) {
    Unit* pUnit = Create(1, 0);
    RiziruGear* pGear = Equip(pUnit, 7);
    pGear->ReleaseAbility();
    pGear->m_Active = 1;
    pGear->Deactivate();
    EXPECT_EQ(pGear->m_Active, 1);
    pGear->m_Active = 0;
    pGear->Activate();
    EXPECT_EQ(pGear->m_Active, 0);
}

TEST_F(RiziruGearTest, ClearUseTouchesThisUnitOnly) {
    Unit* pRider = Create(1, 0);
    Unit* pHorse = Create(79, 0, 12.0f, 10.0f);
    pRider->m_pMount = pHorse;
    pHorse->m_pRider = pRider;
    for (Unit* p : {pRider, pHorse}) p->m_RiziruGearOn = p->m_RiziruGearRequest = 1;
    RiziruGear* pGear = Equip(pRider, 7);
    pGear->Activate();
    pGear->ClearUse();
    EXPECT_EQ(pGear->m_Active, 0);
    EXPECT_EQ(pRider->m_RiziruGearOn, 0);
    EXPECT_EQ(pRider->m_RiziruGearRequest, 0);
    EXPECT_EQ(pHorse->m_RiziruGearOn, 1);
    EXPECT_EQ(pHorse->m_RiziruGearRequest, 1);
    pRider->m_pMount = nullptr;
    pHorse->m_pRider = nullptr;
}

TEST_F(RiziruGearTest, ReleasingTwiceReleasesTheAbilityOnceAndChangesNoList) {
    Unit* pUnit = Create(1, 0);
    RiziruGear* pGear = Equip(pUnit, 7);
    FakeAbility* pAbility = FakeAbilities::Of(pGear->m_pAbility);
    gRiziruGearManager.ReleaseRiziruGear(pGear);
    const std::vector<uint32_t> freeAfterFirst = Slots(gRiziruGearManager.GetFreeList());
    gRiziruGearManager.ReleaseRiziruGear(pGear);
    gRiziruGearManager.ReleaseRiziruGear(nullptr);
    EXPECT_EQ(pAbility->m_Released, 1);
    EXPECT_EQ(Slots(gRiziruGearManager.GetFreeList()), freeAfterFirst);
    EXPECT_EQ(freeAfterFirst.back(), 0u);
    EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount(), 0u);
    // The gear's type and unit stay until the record's next set-up.
    EXPECT_EQ(pGear->m_GearType, 7);
    EXPECT_EQ(pGear->m_pUnit, pUnit);
    pUnit->m_pRiziruGear = nullptr;
}

struct AllocateCase {
    int32_t m_Handle;
    int m_Given;
    uint32_t m_Slot;
};
const AllocateCase kAllocateCases[] = {
    {-1, 1, 0},          // the front of the free list
    {5, 1, 5},
    {0x4000 | 6, 1, 6},  // the generation bits are not part of the slot
    {3, 0, 0},           // busy (taken before the table runs)
    {1999, 1, 1999},
    {2000, 0, 0},
    {0x3FFF, 0, 0},
};

TEST_F(RiziruGearTest, AllocateBySlot) {
    ASSERT_NE(gRiziruGearManager.Allocate(3), nullptr);
    for (const AllocateCase& c : kAllocateCases) {
        SCOPED_TRACE(c.m_Handle);
        RiziruGear* pGear = gRiziruGearManager.Allocate(c.m_Handle);
        EXPECT_EQ(pGear != nullptr, c.m_Given);
        if (pGear) {
            EXPECT_EQ(gRiziruGearManager.GetSlotIndex(pGear), c.m_Slot);
        }
    }
    EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount(), 5u);
    EXPECT_EQ(gRiziruGearManager.GetFreeList().GetCount(), 1995u);
}

TEST_F(RiziruGearTest, FullPoolLeavesTheUnitWithoutGear) {
    while (gRiziruGearManager.Allocate(-1)) {}
    Unit* pUnit = Create(1, 0);
    EXPECT_EQ(Equip(pUnit, 7), nullptr);
    EXPECT_TRUE(m_Abilities.m_Made.empty());
}

// Reset releases every active item and puts the free list back in slot order, as Init leaves
// it: the next game takes the same slots as in a program that has played nothing before, so a
// second game of an evening agrees with a peer that started fresh.
TEST_F(RiziruGearTest, ResetReleasesEveryItemAndPutsTheFreeListInSlotOrder) {
    // Slots 0..3 taken, 1 and 3 given back: the free list runs 4..1999, 1, 3.
    Unit* pUnits[4];
    for (int i = 0; i < 4; ++i) {
        pUnits[i] = Create(1, 0, 10.0f + float(i), 10.0f);
        Equip(pUnits[i], 7);
    }
    pUnits[1]->ReleaseRiziruGear();
    pUnits[3]->ReleaseRiziruGear();
    // The active list then runs 0, 2, 5 (slot 5 by handle).
    RiziruGear* pBySlot = gRiziruGearManager.CreateRiziruGear(7, pUnits[3], 5);
    pUnits[3]->m_pRiziruGear = pBySlot;
    EXPECT_EQ(Slots(gRiziruGearManager.GetActiveList()), (std::vector<uint32_t>{0, 2, 5}));

    gRiziruGearManager.Reset();

    std::vector<uint32_t> expected;
    for (uint32_t s = 0; s < kRiziruGearPoolSize; ++s) expected.push_back(s);
    EXPECT_EQ(Slots(gRiziruGearManager.GetFreeList()), expected);
    EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount(), 0u);
    for (Unit* p : pUnits) EXPECT_EQ(p->m_pRiziruGear, nullptr);
    for (FakeAbility* p : m_Abilities.m_Made) EXPECT_EQ(p->m_Released, 1);
}

TEST_F(RiziruGearTest, InitAndShutdown) {
    EXPECT_EQ(gRiziruGearManager.IsInitialised(), 1);
    EXPECT_EQ(gRiziruGearManager.m_Version, 100);
    EXPECT_EQ(gRiziruGearManager.GetFreeList().GetCount(), kRiziruGearPoolSize);
    EXPECT_EQ(Slots(gRiziruGearManager.GetFreeList()).front(), 0u);
    EXPECT_EQ(gRiziruGearManager.GetSlot(0)->m_GearType, -1);
    gRiziruGearManager.Shutdown();
    EXPECT_EQ(gRiziruGearManager.IsInitialised(), 0);
    EXPECT_EQ(gRiziruGearManager.Allocate(-1), nullptr);
    ASSERT_EQ(gRiziruGearManager.Init(), 1);
}

// Order 29: 53 switches the gear of the named ability on, 55 off; a refused switch leaves the
// flag off and takes a second order 29 for the same ability with it.
TEST_F(RiziruGearTest, TheGearOrderSwitchesOnOffAndDropsARefusedDuplicate) {
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(Equip(pUnit, 7), nullptr);
    auto give = [&](int32_t step, int32_t ability) {
        UnitOrder order{};
        order.m_Type = UnitOrders_RiziruGear;
        order.m_Mode = 1;
        order.m_Params[0] = step;
        order.m_Params[1] = ability;
        pUnit->PushOrder(&order, 1);
    };
    give(53, 47);
    Turn();
    EXPECT_EQ(pUnit->m_RiziruGearOn, 1);
    EXPECT_EQ(pUnit->m_pRiziruGear->m_Active, 1);
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_RiziruGear);
    give(55, 47);
    Turn();
    EXPECT_EQ(pUnit->m_RiziruGearOn, 0);
    EXPECT_EQ(pUnit->m_pRiziruGear->m_Active, 0);

    FakeAbilities::Of(pUnit->m_pRiziruGear->m_pAbility)->m_Refuses = 1;
    give(53, 47);
    give(53, 47);
    ASSERT_EQ(pUnit->GetOrderCount(), 3u);
    Turn();
    EXPECT_EQ(pUnit->m_RiziruGearOn, 0);
    EXPECT_EQ(pUnit->GetOrderCount(), 1u) << "the duplicate went with the refused one";
    give(53, 99); // another ability: the gear stays off
    Turn();
    EXPECT_EQ(pUnit->m_RiziruGearOn, 0);
    EXPECT_EQ(pUnit->GetOrderCount(), 1u);
}

} // namespace
