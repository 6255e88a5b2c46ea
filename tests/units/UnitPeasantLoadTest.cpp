// Peasant loads: capacities from the clan rows, loads dropped as whole units in a row beside the
// pack horse, and what an interrupting order does with the loads.
#include "UnitTestWorld.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Data_World.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

using namespace unit_test_world;

namespace {

// A plain copy of what the tests compare about one dropped object. Loads() fills it by value, so a
// check never has to hold a pointer into the object manager.
struct Load {
    int32_t m_Type;
    int32_t m_Amount; // 16.16
    float m_X, m_Y;
};

// Clan 0: peasant rice 8, water 5, pack horse rice 20, water 12. Clan 2 (the horse's remembered
// clan in the horse cases): pack horse rice 9, water 6. Loads hold at most 3 units.
class PeasantLoads : public UnitWorld {
protected:
    // Builds the whole world a drop needs: rows written to a data file and read back by the real
    // loader, then the object manager, then player 0 as the owner who can be credited. The rows
    // must be loaded before a unit or load of these types is created.
    void SetUp() override {
        UnitWorld::SetUp();
        std::vector<Data_Units> units;
        for (int32_t id : {1, 5, 79}) units.push_back(UnitRow(id, 1, 0, 100));
        std::vector<Data_Models> models(1);
        models[0] = Data_Models{};
        models[0].m_Id = 1;
        models[0].m_Name.SetNarrow("soldier");
        std::vector<Data_Clans> clans(2);
        clans[0] = Data_Clans{};
        clans[0].m_Id = 0;
        clans[0].m_UnitTimerCap1 = 8;
        clans[0].m_UnitTimerCap2 = 5;
        clans[0].m_HorseTimerCap1 = 20;
        clans[0].m_HorseTimerCap2 = 12;
        clans[1] = Data_Clans{};
        clans[1].m_Id = 2;
        clans[1].m_HorseTimerCap1 = 9;
        clans[1].m_HorseTimerCap2 = 6;
        std::vector<Data_Objects> objects(2);
        // Object 50 is what dropped water becomes and 55 what dropped rice becomes. Both rows take
        // their maximum from m_LoadMaximum at this moment, so a derived fixture has to change that
        // field before this SetUp runs.
        for (size_t i = 0; i < 2; ++i) {
            objects[i] = Data_Objects{};
            objects[i].m_Id = i == 0 ? 50 : 55;
            objects[i].m_Model = -1;
            objects[i].m_MaxAmount = m_LoadMaximum;
        }
        std::vector<Data_UnitAnimStates> states = AnimStateRows();
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_UnitAnimStates, states);
        writer.SetTableRows(kDat_Units, units);
        writer.SetTableRows(kDat_Models, models);
        writer.SetTableRows(kDat_Clans, clans);
        writer.SetTableRows(kDat_Objects, objects);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Loads.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Loads.Dat").c_str());
        // An ASSERT that fails in SetUp makes the test framework skip the test body, so no test
        // runs on half-loaded rows.
        ASSERT_EQ(gDatLoader.Load(path), 1);
        ASSERT_EQ(gSweepIndexes[kSweepObjects].Init(100.0f, 100.0f, 8.0f, 4000, 4000), 1);
        object_manager_globals::BuildObjectManager();
        ASSERT_EQ(gObjectManager.Init(), 1);

        // The stores get their base and maximum before the player is added. The limit of 1000 is
        // far above the 7 rice and 4 water a handover case can credit, so the differences measured
        // there are not cut short by it.
        PlayerClanRules& clan = gPlayerManager.m_ClanRules[0];
        clan = PlayerClanRules();
        clan.m_Valid = 1;
        clan.m_RiceBase = clan.m_RiceMaximum = 1000;
        clan.m_WaterBase = clan.m_WaterMaximum = 1000;
        gPlayerManager.m_Settings = PlayerGameSettings();
        gPlayerManager.SetLocalPlayerId(-1);
        gPlayerManager.Begin();
        gPlayerManager.AddPlayer(0, K_String("Player_0"), 0);
        ASSERT_NE(gPlayerManager.GetPlayer(0), nullptr);
        m_RiceBefore = gPlayerManager.GetPlayer(0)->GetRice();
        m_WaterBefore = gPlayerManager.GetPlayer(0)->GetWater();
    }
    // Undoes SetUp from the top down. The claim links between peasant and horse are cut first, so
    // neither unit still refers to the other while the managers and the base fixture are taken
    // down. Both pointers are checked because a test may have made no horse.
    void TearDown() override {
        if (m_pPeasant) m_pPeasant->m_pClaimedHorse = nullptr;
        if (m_pHorse) m_pHorse->m_pClaimer = nullptr;
        gPlayerManager.Release();
        gObjectManager.Shutdown();
        object_manager_globals::DestroyObjectManager();
        UnitWorld::TearDown();
    }

    // A peasant of player 0 at (10, 10); with a horse, a claimed pack horse of type 79 at
    // (20, 30) remembering clan 2.
    void MakeParty(int withHorse) {
        // The ASSERT macros return from the function they stand in and need it to return void, so
        // the units are handed to the tests through the members instead of a return value.
        m_pPeasant = Create(5, 0, 10.0f, 10.0f);
        ASSERT_NE(m_pPeasant, nullptr);
        if (!withHorse) return;
        m_pHorse = Create(79, 0, 20.0f, 30.0f);
        ASSERT_NE(m_pHorse, nullptr);
        // The horse belongs to player 0 of clan 0 but remembers clan 2, and the remembered clan
        // decides its capacity: 9 rice and 6 water, not the 20 and 12 of clan 0. Amounts set on
        // the horse in these tests must fit the smaller pair.
        m_pHorse->m_ClanLook = 2;
        // The claim is kept on both sides, and a drop called on the peasant reaches the horse's
        // loads too. Set and clear the two pointers together.
        m_pHorse->m_pClaimer = m_pPeasant;
        m_pPeasant->m_pClaimedHorse = m_pHorse;
    }

    // Returns the objects in the order the manager walks them, unsorted. The row tests index into
    // the result and expect the peasant's load first, then the horse's from left to right.
    std::vector<Load> Loads() const {
        std::vector<Load> out;
        K_List<Object*>::Node* pCursor = nullptr;
        for (Object* p = gObjectManager.FirstObject(pCursor); p; p = gObjectManager.NextObject(pCursor))
            out.push_back(Load{p->m_Type, p->GetAmount(), p->m_Position.x, p->m_Position.y});
        return out;
    }

    // In whole units, while carried amounts are in thousandths and object amounts in 16.16.
    int32_t m_LoadMaximum = 3;
    Unit* m_pPeasant = nullptr;
    Unit* m_pHorse = nullptr;
    uint32_t m_RiceBefore = 0, m_WaterBefore = 0;
};

// Capacities are in whole units but carried amounts in thousandths, so a capacity of 8 rice clamps
// at 8000 and one of 5 water at 5000. Rice and water get the same input in each case, and the
// different caps show that each uses its own.
TEST_F(PeasantLoads, AmountsStayWithinCapacityAndAboveZero) {
    MakeParty(1);
    EXPECT_EQ(m_pPeasant->GetRiceCapacity(), 8u);
    EXPECT_EQ(m_pPeasant->GetWaterCapacity(), 5u);
    EXPECT_EQ(m_pHorse->IsPackHorse(), 1);
    EXPECT_EQ(m_pHorse->GetRiceCapacity(), 9u); // the remembered clan's row
    EXPECT_EQ(m_pHorse->GetWaterCapacity(), 6u);

    struct Case {
        const char* m_Name;
        uint32_t m_Start, m_Change;
        int m_Op; // 0 set, 1 add, 2 subtract
        uint32_t m_Rice, m_Water;
    } cases[] = {
        {"set within", 0, 4500, 0, 4500, 4500},
        {"set above caps", 0, 9000, 0, 8000, 5000},
        {"add to the cap", 4000, 4001, 1, 8000, 5000},
        {"add near wrap", 3000, 0xFFFFFFFFu, 1, 8000, 5000},
        {"subtract part", 4000, 1500, 2, 2500, 2500},
        {"subtract more than carried", 1000, 4000, 2, 0, 0},
    };
    // The near-wrap case would give 2999 if 3000 + 0xFFFFFFFF were summed in 32 bits and clamped
    // afterwards; the cap is expected instead. Likewise 1000 - 4000 must end at 0 and not wrap to
    // a huge amount that the cap would turn into a full load.
    for (const Case& c : cases) {
        m_pPeasant->SetRice(c.m_Start);
        m_pPeasant->SetWater(c.m_Start);
        if (c.m_Op == 0) {
            m_pPeasant->SetRice(c.m_Change);
            m_pPeasant->SetWater(c.m_Change);
        } else if (c.m_Op == 1) {
            m_pPeasant->AddRice(c.m_Change);
            m_pPeasant->AddWater(c.m_Change);
        } else {
            m_pPeasant->SubtractRice(c.m_Change);
            m_pPeasant->SubtractWater(c.m_Change);
        }
        EXPECT_EQ(m_pPeasant->GetRice(), c.m_Rice) << c.m_Name;
        EXPECT_EQ(m_pPeasant->GetWater(), c.m_Water) << c.m_Name;
    }
    // Clamped to 9 units by clan 2's row; clan 0's row would have let 20000 through.
    m_pHorse->SetRice(50000);
    EXPECT_EQ(m_pHorse->GetRice(), 9000u);

    Unit* pSoldier = Create(1, 0);
    ASSERT_NE(pSoldier, nullptr);
    pSoldier->AddWater(3000);
    EXPECT_EQ(pSoldier->GetWater(), 0u); // carries nothing
}

// 2500 thousandths make one load of 2 units at the peasant's own position. The remaining 500 are
// lost, since the peasant ends with 0 and nothing else is created.
TEST_F(PeasantLoads, DroppedWaterKeepsWholeUnitsOnly) {
    MakeParty(0);
    m_pPeasant->SetWater(2500);
    m_pPeasant->DropWater();
    EXPECT_EQ(m_pPeasant->GetWater(), 0u);
    const std::vector<Load> loads = Loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].m_Type, 50);
    EXPECT_EQ(loads[0].m_Amount, 2 << 16);
    EXPECT_FLOAT_EQ(loads[0].m_X, 10.0f);
    EXPECT_FLOAT_EQ(loads[0].m_Y, 10.0f);

    // Less than a unit makes no load at all.
    m_pPeasant->SetWater(999);
    m_pPeasant->DropWater();
    EXPECT_EQ(m_pPeasant->GetWater(), 0u);
    EXPECT_EQ(Loads().size(), 1u);
}

// The peasant's 2 units become one load at its feet. The horse's 7 are split by the maximum of 3
// into 3 + 3 + 1, laid 0.6 apart around the horse's x of 20 and half a unit below its y of 30.
TEST_F(PeasantLoads, PackHorseRiceIsDroppedInARowOfFullLoads) {
    MakeParty(1);
    m_pPeasant->SetRice(2000);
    m_pHorse->SetRice(7000);
    m_pPeasant->DropRice();
    EXPECT_EQ(m_pPeasant->GetRice(), 0u);
    EXPECT_EQ(m_pHorse->GetRice(), 0u);
    const std::vector<Load> loads = Loads();
    ASSERT_EQ(loads.size(), 4u);
    const Load expected[] = {{55, 2 << 16, 10.0f, 10.0f},
                             {55, 3 << 16, 19.4f, 29.5f},
                             {55, 3 << 16, 20.0f, 29.5f},
                             {55, 1 << 16, 20.6f, 29.5f}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(loads[i].m_Type, expected[i].m_Type) << i;
        EXPECT_EQ(loads[i].m_Amount, expected[i].m_Amount) << i;
        EXPECT_NEAR(loads[i].m_X, expected[i].m_X, 1e-5f) << i;
        EXPECT_NEAR(loads[i].m_Y, expected[i].m_Y, 1e-5f) << i;
    }
}

// Water loads lie 0.5 apart where rice loads lie 0.6 apart. Six units make two loads, and an even
// row is not centred: the first lies one step left at 19.5 and the second on the horse's own x.
// loads[0] is the peasant's.
TEST_F(PeasantLoads, PackHorseWaterSpacingFollowsHalfUnits) {
    MakeParty(1);
    m_pPeasant->SetWater(1000);
    m_pHorse->SetWater(6000);
    m_pPeasant->DropWater();
    const std::vector<Load> loads = Loads();
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_NEAR(loads[1].m_X, 19.5f, 1e-5f);
    EXPECT_NEAR(loads[2].m_X, 20.0f, 1e-5f);
    EXPECT_EQ(loads[2].m_Amount, 3 << 16);
}

class PeasantLoadsNoMaximum : public PeasantLoads {
protected:
    void SetUp() override {
        // Has to come before the base SetUp, which copies the value into the object rows it writes
        // to the data file.
        m_LoadMaximum = 0;
        PeasantLoads::SetUp();
    }
};

TEST_F(PeasantLoadsNoMaximum, AZeroLoadMaximumDropsOneLoadHoldingEverything) {
    MakeParty(1);
    m_pPeasant->SetRice(1000);
    m_pHorse->SetRice(7000);
    m_pPeasant->DropRice(); // would never end with loads of at most 0
    EXPECT_EQ(m_pHorse->GetRice(), 0u);
    const std::vector<Load> loads = Loads();
    // One load from the peasant and one for all 7 units of the horse. The horse's load still lies
    // one rice step to the left, 20 - 0.6 = 19.4.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_NEAR(loads[1].m_X, 19.4f, 1e-5f);
}

TEST_F(PeasantLoads, AnInterruptingOrderKeepsDropsOrHandsOverTheLoads) {
    // Five loads are the peasant's rice and water, the horse's 4 rice as 3 + 1, and its 2 water.
    // Rice alone makes three of them, water alone two. A handover credits 7 of the 7.5 rice
    // carried and 4 of the 4.5 water.
    struct Case {
        int32_t m_Type, m_CommandValue, m_State;
        uint32_t m_Rice, m_Water;          // left on the peasant (thousandths)
        uint32_t m_HorseRice, m_HorseWater; // left on the horse
        size_t m_Loads;
        uint32_t m_RiceGiven, m_WaterGiven; // whole units credited to the owner
    } cases[] = {
        // Kept: no-load types, type 2 without the command value, out of range.
        {5, 0, 10, 3500, 2500, 4000, 2000, 0, 0, 0},
        {21, 0, 62, 3500, 2500, 4000, 2000, 0, 0, 0},
        {30, 0, 67, 3500, 2500, 4000, 2000, 0, 0, 0},
        {1, 0, 62, 3500, 2500, 4000, 2000, 0, 0, 0},
        {36, 0, 62, 3500, 2500, 4000, 2000, 0, 0, 0},
        {2, 0, 10, 3500, 2500, 4000, 2000, 0, 0, 0},
        // Dropped: type 2 with the command value, an attack; peasant's at its feet and the
        // horse's in rows (rice 3 + 1, water 2).
        {2, 1, 10, 0, 0, 0, 0, 5, 0, 0},
        {3, 0, 10, 0, 0, 0, 0, 5, 0, 0},
        // Handed over while handing over rice or water: everything, horse included.
        {3, 0, 62, 0, 0, 0, 0, 0, 7, 4},
        {17, 0, 67, 0, 0, 0, 0, 0, 7, 4},
        // Work that needs empty hands for rice: rice handed over in 62 or dropped; water stays.
        {12, 0, 62, 0, 2500, 0, 2000, 0, 7, 0},
        {24, 0, 10, 0, 2500, 0, 2000, 3, 0, 0},
        // Harvest: water handed over in 67 or dropped; rice stays.
        {11, 0, 67, 3500, 0, 4000, 0, 0, 0, 4},
        {11, 0, 62, 3500, 0, 4000, 0, 2, 0, 0},
    };
    MakeParty(1);
    for (const Case& c : cases) {
        // Clears the loads of the case before, so the count below belongs to this case alone. The
        // party is shared by all cases and is refilled for the same reason.
        gObjectManager.Reset();
        Player& owner = *gPlayerManager.GetPlayer(0);
        // The owner's stores keep growing from case to case, so credits are measured as a
        // difference from here.
        const uint32_t rice = owner.GetRice(), water = owner.GetWater();
        m_pPeasant->SetRice(3500);
        m_pPeasant->SetWater(2500);
        m_pHorse->SetRice(4000);
        m_pHorse->SetWater(2000);
        // The order alone does not decide: type 3 drops everything in state 10 but hands it over
        // in state 62. The state is therefore written straight into the unit before the call.
        m_pPeasant->m_AnimationState = c.m_State;
        UnitOrder order{};
        order.m_Type = c.m_Type;
        order.m_CommandValue = c.m_CommandValue;
        m_pPeasant->HandleLoadsOnOrderChange(&order);
        const std::string name = "type " + std::to_string(c.m_Type) + " state " +
                                 std::to_string(c.m_State);
        EXPECT_EQ(m_pPeasant->GetRice(), c.m_Rice) << name;
        EXPECT_EQ(m_pPeasant->GetWater(), c.m_Water) << name;
        EXPECT_EQ(m_pHorse->GetRice(), c.m_HorseRice) << name;
        EXPECT_EQ(m_pHorse->GetWater(), c.m_HorseWater) << name;
        EXPECT_EQ(Loads().size(), c.m_Loads) << name;
        EXPECT_EQ(owner.GetRice() - rice, c.m_RiceGiven) << name;
        EXPECT_EQ(owner.GetWater() - water, c.m_WaterGiven) << name;
    }
}

} // namespace
