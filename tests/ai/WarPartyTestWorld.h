#pragma once
// The world the war-party tests run in: the managers' test world (100 x 100, players 0..9 in
// game, walkers pass everywhere) with a drawn sector map serving pathing categories 0 and 3, a
// computer player for player 1, and the data rows the parties read: plain unit-and-gear kinds
// (kind = 100 + unit type), make-ups and effectiveness.
#include "../buildings/ManagerTestWorld.h"
#include "../world/PathTestMaps.h"
#include "ai/AI.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/AIWarParty.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "database/Data_Combat.h"
#include "support/QuietAbilityRow.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/RiziruGear.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/FOW.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/Path.h"
#include "world/PathingGroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace warparty_test {

// 50 x 50 cells: sector 0 on the left half, sector 1 on the right; with a wall the middle
// column is blocked and the two halves are not connected.
inline path_test::DrawnMap TwoHalves(bool wall) {
    path_test::DrawnMap m;
    m.width = m.height = 50;
    for (int y = 0; y < 50; ++y) {
        std::string row(25, '0');
        row += std::string(25, '1');
        if (wall) row[25] = '#';
        m.rows.push_back(row);
    }
    return m;
}

// Sight drawn by hand: the fog on, with planes over the test world's 51 x 51 vertices; See marks
// the vertices of a world rectangle, so the cells round them are seen by that player.
class HandDrawnSight {
public:
    HandDrawnSight() {
        for (int p = 0; p < kFOWPlayerCount; ++p) {
            m_Planes[p].assign(kWords, 0);
            m_Saved[p] = gFOW.m_pPublishedPlanes[p];
            gFOW.m_pPublishedPlanes[p] = m_Planes[p].data();
        }
        m_SavedOwn = gFOW.m_pOwnPlanes[0];
        gFOW.m_pOwnPlanes[0] = m_Planes[0].data();
        m_SavedGrid[0] = gFOW.m_GridWidth;
        m_SavedGrid[1] = gFOW.m_GridHeight;
        gFOW.m_GridWidth = gFOW.m_GridHeight = 51;
        gFOW.m_Enabled = 1;
    }
    ~HandDrawnSight() {
        for (int p = 0; p < kFOWPlayerCount; ++p) gFOW.m_pPublishedPlanes[p] = m_Saved[p];
        gFOW.m_pOwnPlanes[0] = m_SavedOwn;
        gFOW.m_GridWidth = m_SavedGrid[0];
        gFOW.m_GridHeight = m_SavedGrid[1];
        gFOW.m_Enabled = 0;
    }
    HandDrawnSight(const HandDrawnSight&) = delete;
    HandDrawnSight& operator=(const HandDrawnSight&) = delete;
    // Vertices with x0 <= x < x1 and y0 <= y < y1 (world units).
    void See(int player, float x0, float y0, float x1, float y1) {
        for (int cy = 0; cy < 51; ++cy)
            for (int cx = 0; cx < 51; ++cx)
                if (2.0f * float(cx) >= x0 && 2.0f * float(cx) < x1 && 2.0f * float(cy) >= y0 && 2.0f * float(cy) < y1) {
                    const int k = cy * 51 + cx;
                    m_Planes[player][size_t(k >> 5)] |= 1u << (k & 31);
                }
    }

private:
    static constexpr size_t kWords = (51 * 51 + 31) / 32;
    std::vector<uint32_t> m_Planes[kFOWPlayerCount];
    uint32_t* m_Saved[kFOWPlayerCount] = {};
    uint32_t* m_SavedOwn = nullptr;
    int32_t m_SavedGrid[2] = {};
};

// Walkers that go straight to where they are sent.
class StraightWalkers : public manager_test_world::TestWalkers {
public:
    int PlanPath(const K_Vector3&, Path*) override { return 1; }
};

class WarPartyWorld : public manager_test_world::ManagerWorld {
protected:
    virtual bool Walled() const { return false; }

    void AddRows(manager_test_world::ManagerRows& rows) override {
        rows.m_Units.push_back(manager_test_world::UnitRow(20, 1, 0, 100)); // a caster
        rows.m_Units.back().m_AICategory = 1;
        rows.m_Units.push_back(manager_test_world::UnitRow(21, 1, 0, 100)); // an archer
        rows.m_Units.back().m_FightsAtRange = 1;
        rows.m_Units.push_back(manager_test_world::UnitRow(22, 1, 2, 100)); // another clan
    }

    void AddTables(DatWriter& writer) override {
        std::vector<Data_UnitToUnitAndRiziruGear> plain;
        std::vector<Data_UnitAndRiziruGear> kinds;
        std::vector<Data_UnitToWarPartyEffectiveness> effect;
        for (int32_t type : {1, 20, 21, 22, 55, 56}) {
            Data_UnitToUnitAndRiziruGear p{};
            p.m_Id = type;
            p.m_Open2 = 100 + type;
            p.m_Open3 = p.m_Open4 = p.m_Open5 = -1;
            plain.push_back(p);
            Data_UnitAndRiziruGear k{};
            k.m_Id = 100 + type;
            k.m_UnitType = type;
            k.m_RiziruGear = -1;
            kinds.push_back(k);
            Data_UnitToWarPartyEffectiveness e{};
            e.m_Id = 100 + type;
            e.m_Weight[9 - 2] = type; // mission 10 reads the 9th field: the type is the score
            effect.push_back(e);
        }
        std::vector<Data_AIWarPartyMakeUps> makeUps;
        for (int32_t m = 0; m < 12; ++m) {
            Data_AIWarPartyMakeUps r{};
            r.m_Id = m;
            r.m_MinSize = m == 10 ? 1 : 6; // minimum
            r.m_MaxSize = m == 10 ? 3 : 10; // maximum: sizes 8 for the main missions, 2 for 10
            makeUps.push_back(r);
        }
        writer.SetTableRows(kDat_UnitToUnitAndRiziruGear, plain);
        writer.SetTableRows(kDat_UnitAndRiziruGear, kinds);
        writer.SetTableRows(kDat_UnitToWarPartyEffectiveness, effect);
        writer.SetTableRows(kDat_AIWarPartyMakeUps, makeUps);
    }

    void SetUp() override {
        ManagerWorld::SetUp();
        ASSERT_EQ(m_Map.Load(TwoHalves(Walled())), 1);
        ASSERT_EQ(InitPathPool(100.0f, 100.0f), 1);
        gPathingGroupManager.Init();
        PathingWorld world = GetPathingWorld();
        world.m_pWalkerFinder = &m_Straight;
        SetPathingWorld(world);
        m_Level.CreatePathingCategories();
        m_Level.GetPathingCategory(0)->m_pSectorMap = &m_Map.m_Map;
        m_Level.GetPathingCategory(3)->m_pSectorMap = &m_Map.m_Map;
        gPlayerManager.GetPlayer(1)->SetStartPosition(K_Vector3(10.0f, 10.0f, 0.0f));
        gPlayerManager.GetPlayer(2)->SetStartPosition(K_Vector3(90.0f, 90.0f, 0.0f));
        float values[kAIProfileValueCount];
        for (float& v : values) v = 50.0f;
        gAIPlayerProfileManager.Reset();
        gAIPlayerProfileManager.AddProfile(K_String("Even"), values);
        m_pAI.reset(new AI());
        m_pAI->SetUp(1, &m_Level);
        m_pAI->SetEnemyPlayer(2);
        m_Now = 0;
    }

    void TearDown() override {
        m_pAI.reset();
        gAIPlayerProfileManager.Reset();
        m_Level.GetPathingCategory(0)->m_pSectorMap = nullptr;
        m_Level.GetPathingCategory(3)->m_pSectorMap = nullptr;
        gPathingGroupManager.Shutdown();
        ShutdownPathPool();
        ManagerWorld::TearDown();
    }

    void Advance(uint32_t ms) {
        m_Now += ms;
        gGameTimer.AdvanceTurn(m_Now, ms);
    }

    // A war party of player 1 set up in slot `index` with `n` soldiers (type 1) around (x, y).
    AIWarParty* Party(int index, int n, float x = 10.0f, float y = 10.0f, int32_t type = 1) {
        AIWarParty* p = m_pAI->GetWarParty(index);
        p->SetUp(1, m_pAI.get(), index);
        for (int i = 0; i < n; ++i) p->AddMember(Create(type, 1, x + float(i % 5), y + float(i / 5)), -1);
        return p;
    }

    static void Kill(Unit* u) {
        UnitOrder order;
        std::memset(&order, 0, sizeof(order));
        order.m_Type = UnitOrders_Die;
        order.m_Mode = kOrderModeNormal;
        u->SetOrder(&order);
    }

    static void Engage(Unit* u) { u->m_EngagePoint = 1; }

    StraightWalkers m_Straight;
    path_test::LoadedMap m_Map;
    LevelMap m_Level;
    std::unique_ptr<AI> m_pAI;
    uint32_t m_Now = 0;
};

// The same world with the ability and battle-gear managers, so gear carries its ability object.
class WarPartyGearWorld : public WarPartyWorld {
protected:
    // A gear row for unit type 1 whose ability is id + 100, of no kind.
    static Data_RiziruGear GearRow(int32_t id) {
        Data_RiziruGear row{};
        row.m_Id = id;
        row.m_Ability = 100 + id;
        row.m_UnitType = 1;
        row.m_GearKind = -1;
        return row;
    }
    // For each gear, its ability (id + 100): quiet, on until switched off like a stance; the
    // priced gear's ability needs half the stamina.
    template <size_t N>
    static void AddStanceAbilities(manager_test_world::ManagerRows& rows, const int32_t (&gears)[N],
                                   int32_t pricedGear) {
        for (int32_t gear : gears) {
            Data_Abilities a = testing_support::QuietAbilityRow(100 + gear);
            a.m_RangeKind = 0;
            a.m_StaysOn = 1;
            if (gear == pricedGear) a.m_StaminaNeededPercent = 50;
            rows.m_Abilities.push_back(a);
        }
    }
    void SetUp() override {
        WarPartyWorld::SetUp();
        magic_ability_globals::BuildMagicAbilityManager();
        ASSERT_EQ(gMagicAbilityManager.Init(), 1);
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
    }
    void TearDown() override {
        gUnitManager.Reset();
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
        gMagicAbilityManager.Shutdown();
        magic_ability_globals::DestroyMagicAbilityManager();
        ResetAbilitySeams();
        WarPartyWorld::TearDown();
    }
};

// The gear world with standing buildings: a watchtower (53) and a peasant hut (46) of clan 2,
// drawn with the soldier model.
class WarPartyGearBuildingsWorld : public WarPartyGearWorld {
protected:
    static constexpr int32_t kTower = 53;
    static constexpr int32_t kHut = 46;

    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyGearWorld::AddRows(rows);
        for (int32_t type : {kTower, kHut})
            rows.m_Buildings.push_back(manager_test_world::PlainBuildingRow(type, 2));
    }
    void SetUp() override {
        WarPartyGearWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(manager_test_world::StartBuildingManager());
    }
    void TearDown() override {
        manager_test_world::StopBuildingManager();
        WarPartyGearWorld::TearDown();
    }
    // A complete building of the player at (x, y).
    Building* Place(int32_t type, int32_t player, float x, float y) {
        Building* b = gBuildingManager.CreateBuilding(type, player, -1, kBuildingComplete);
        if (b) b->SetPosition(x, y, 0.0f);
        return b;
    }
};

} // namespace warparty_test
