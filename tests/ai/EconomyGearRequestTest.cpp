// The planner's battle-gear step on hand-built rows: the crypt's bound unit most wanted by the
// gathering war party, gear requests carried out within ten of the lowest value (a missing
// building planned and the node kept), the special unit kinds taken over by their own step
// without asking for each other for ever, and the keep's special unit swapped once the keep
// can make no more.
#include "EconomyTestWorld.h"
#include "ai/AIWarParty.h"
#include "buildings/CrypManager.h"
#include "buildings/KeepManager.h"
#include "units/Unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace economy_gear_request_test {

// Gear 18 is of kind 2 (the crypt's bound kind 0), 19 of kind 4 (kind 1), 20 of kind 3 (kind 2),
// 21 of kind 5 (any bound unit), 22 of kind 0 (fitted at building 4). Unit-and-gear ids: 140 +
// the gear for unit 10 with that gear; 50 is clan 3's docking kind (unit 26, plain id 50 too:
// its own step asks for a 26 again), 125 the switched-on kind whose fallback asks for unit 45
// with gear 72 (kind 126).
class EconomyGearRequest : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        for (int32_t id : {8, 10, 26, 31, 32, 33, 45, 66, 68}) {
            Data_Units u = unit_test_world::UnitRow(id, 1, 0, 100);
            u.m_RiziruGear[0] = id == 10 ? 22 : id == 45 ? 72 : -1;
            u.m_RiziruGear[1] = u.m_RiziruGear[2] = -1;
            u.m_ProducerBuilding[0] = u.m_ProducerBuilding[1] = u.m_ProducerBuilding[2] = -1;
            rows.m_Units.push_back(u);
        }
        for (int32_t id : {4, 31, 43}) {
            Data_Buildings b{};
            b.m_Id = id;
            b.m_Model = 1;
            b.m_MaxHitPoints = 100;
            b.m_DockingCapacity = id == 31 ? 2 : 0;
            for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
            rows.m_Buildings.push_back(b);
        }
    }
    void AddTables(DatWriter& writer) override {
        std::vector<Data_RiziruGear> gear;
        const int32_t kinds[][2] = {{18, 2}, {19, 4}, {20, 3}, {21, 5}, {22, 0}, {72, 9}};
        for (const auto& k : kinds) {
            Data_RiziruGear g{};
            g.m_Id = k[0];
            g.m_GearKind = k[1];
            gear.push_back(g);
        }
        writer.SetTableRows(kDat_RiziruGear, gear);
        std::vector<Data_UnitAndRiziruGear> ids;
        auto id = [&](int32_t kind, int32_t unit, int32_t g) {
            Data_UnitAndRiziruGear k{};
            k.m_Id = kind;
            k.m_UnitType = unit;
            k.m_RiziruGear = g;
            ids.push_back(k);
        };
        for (int32_t g : {18, 19, 20, 21, 22}) id(140 + g, 10, g);
        id(210, 10, -1);
        id(50, 26, -1);
        id(125, 8, -1);
        id(126, 45, 72);
        id(145, 45, -1);
        writer.SetTableRows(kDat_UnitAndRiziruGear, ids);
        std::vector<Data_UnitToUnitAndRiziruGear> plain;
        plain.push_back({10, 210, 162, -1, -1});
        plain.push_back({26, 50, -1, -1, -1});
        plain.push_back({8, 125, -1, -1, -1});
        plain.push_back({45, 145, 126, -1, -1});
        writer.SetTableRows(kDat_UnitToUnitAndRiziruGear, plain);
    }
    std::vector<int32_t> GearNodes() const {
        int32_t nodes[kEconomyRequestNodes];
        const int n = m_pEconomy->GetQueue(2, nodes, kEconomyRequestNodes);
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(m_pEconomy->GetNode(nodes[i]).m_GearId);
        return out;
    }
};

TEST_F(EconomyGearRequest, TheBoundUnitMostWantedByTheGatheringParty) {
    struct Case {
        const char* name;
        std::vector<int32_t> recruits; // unit-and-gear ids of the party's open requests
        int crypt, party;
        int32_t held; // a bound kind the crypt holds, -1 none
        int32_t want;
    };
    const Case cases[] = {
        {"no crypt", {158}, 0, 1, -1, -1},
        {"no gathering party", {158}, 1, 0, -1, -1},
        {"kind 2 asks for bound kind 0", {158, 158, 159}, 1, 1, -1, 0},
        {"kind 4 asks for bound kind 1", {159, 159, 158}, 1, 1, -1, 1},
        {"kind 3 asks for bound kind 2", {160, 160, 158}, 1, 1, -1, 2},
        {"kinds 2 and 4 alike: 1", {158, 159}, 1, 1, -1, 1},
        {"kind 5 counts for all three: 2", {161}, 1, 1, -1, 2},
        {"a held kind counts 0", {158, 158, 159}, 1, 1, 0, 1},
        {"plain and fitted requests count nothing", {210, 162}, 1, 1, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Building* pCrypt = c.crypt ? Own(43) : nullptr;
        AIWarParty* pParty = m_pAI->GetWarParty(0);
        if (c.party) {
            pParty->SetUp(1, m_pAI, 0);
            for (int32_t kind : c.recruits) pParty->AddRecruit(kind, 2, 0);
        }
        Unit* pBound = c.held == -1 ? nullptr : Create(31 + c.held, 1);
        if (pBound) gCrypManager.m_pBound[1][c.held] = pBound;
        EXPECT_EQ(m_pEconomy->ChooseBoundUnitKind(), c.want);
        if (pBound) {
            gCrypManager.m_pBound[1][c.held] = nullptr;
            gUnitManager.FreeUnit(pBound);
        }
        pParty->Reset();
        if (pCrypt) gBuildingManager.DestroyBuilding(pCrypt);
    }
}

// Gear fitted at a building: without the building it is planned and the node kept for the next
// pass; a node ten or more above the lowest value is left alone; without a unit of the type at
// hand nothing happens.
TEST_F(EconomyGearRequest, AGearRequestWaitsForItsBuildingAndTheTenPointWindow) {
    m_pEconomy->RequestGear(10, 22, 4, 0);
    m_pEconomy->ProcessGearRequests();
    EXPECT_TRUE(Buildings().empty()) << "no 10 idle: the node waits";
    EXPECT_EQ(GearNodes(), std::vector<int32_t>{22});
    Create(10, 1);
    m_pEconomy->ProcessGearRequests();
    EXPECT_EQ(Buildings(), std::vector<int32_t>{4});
    EXPECT_EQ(GearNodes(), std::vector<int32_t>{22});
    m_pEconomy->ClearRequests();
    m_pEconomy->RequestGear(10, 18, -1, 5);
    m_pEconomy->RequestGear(10, 22, 4, 15);
    m_pEconomy->ProcessGearRequests();
    // The lent gear (value 5) asks for the crypt; the building for the gear at 15 is not planned.
    EXPECT_EQ(Buildings(), std::vector<int32_t>{43});
    EXPECT_EQ(GearNodes(), (std::vector<int32_t>{18, 22}));
}

TEST_F(EconomyGearRequest, SpecialKindsAreTakenOverAndDoNotCallEachOtherForEver) {
    struct Case {
        const char* name;
        int32_t kind;
        int handled;
        std::vector<int32_t> planned;
    };
    const Case cases[] = {
        {"docking kind without its building plans it", 50, 1, {31}},
        {"switched-on kind without a unit asks for its lender", 125, 1, {}},
        {"any other kind is not special", 210, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pEconomy->ClearRequests();
        EXPECT_EQ(m_pEconomy->HandleSpecialRequest(c.kind), c.handled);
        EXPECT_EQ(Buildings(), c.planned);
    }
    // With the docking building standing and nothing idle, the dock asks for a 26, whose plain
    // kind is the docking kind again: planned as a plain request, once.
    m_pEconomy->ClearRequests();
    Own(31);
    EXPECT_EQ(m_pEconomy->HandleSpecialRequest(50), 1);
    EXPECT_EQ(m_pEconomy->RequestUnit(26, -1, 1, K_Vector3()), 0);
}

TEST_F(EconomyGearRequest, TheKeepsSpecialUnitIsSwappedOnceTheKeepCanMakeNoMore) {
    struct Case {
        const char* name;
        int32_t u;
        int32_t limit, count;
        int32_t wantU;
    };
    const Case cases[] = {
        {"66 under the keep's limit stays", 66, 2, 1, 66},
        {"68 under the keep's limit stays", 68, 2, 0, 68},
        {"66 at the limit becomes the basic unit", 66, 2, 2, 8},
        {"68 without a keep (limit 0) becomes the basic unit", 68, 0, 0, 8},
        {"another type is left alone at the limit", 10, 1, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gKeepManager.m_MonkNinjaLimit[1] = c.limit;
        gKeepManager.m_MonkNinjaCount[1] = uint32_t(c.count);
        int32_t u = c.u, g = 5;
        m_pEconomy->AdjustRequest(u, g);
        EXPECT_EQ(u, c.wantU);
        EXPECT_EQ(g, c.wantU == c.u ? 5 : -1);
    }
    gKeepManager.m_MonkNinjaLimit[1] = 0;
    gKeepManager.m_MonkNinjaCount[1] = 0;
}

} // namespace economy_gear_request_test
