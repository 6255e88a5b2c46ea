// A computer player's battle-gear step, rule by rule of the gear a unit carries: gear stopped
// once nobody attacks or engages its carrier, gear switched on by what stands around it (fallen
// units, enemies that are not archers, a hostile tower within the reach of the gear's ability),
// by what the unit carries or holds, or by its ability being ready; the stamina the gear's
// ability needs, the gates, and the unit of type 104 that goes to take up a fallen unit.
#include "WarPartyTestWorld.h"

#include "units/Unit.h"
#include "units/UnitManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace ai_gear_step_test {

constexpr int32_t kGears[] = {0, 4, 10, 29, 34, 71, 76, 99, 101, 102, 108, 109, 112};
constexpr int32_t kCarried = 150; // an ability a unit may carry besides its gear's
constexpr int32_t kArcher = 21; // fights at range
constexpr int32_t kTaker = 104; // takes up fallen units

class AIGearStep : public warparty_test::WarPartyGearBuildingsWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyGearBuildingsWorld::AddRows(rows);
        rows.m_Units.push_back(manager_test_world::UnitRow(kTaker, 1, 0, 100));
        AddStanceAbilities(rows, kGears, 102); // 102: the one gear with a stamina price
        std::vector<Data_Abilities> kept;
        for (Data_Abilities& a : rows.m_Abilities) {
            if (a.m_Id == 201) a.m_Radius = 12;              // 101 reaches 12 against towers
            if (a.m_Id == 209) a.m_HealthNeededPercent = 50; // 109 is ready at half health
            if (a.m_Id != 212) kept.push_back(a);            // 112's gear carries no ability
        }
        kept.push_back(testing_support::QuietAbilityRow(kCarried));
        rows.m_Abilities = kept;
    }
    void AddTables(DatWriter& writer) override {
        WarPartyGearWorld::AddTables(writer);
        std::vector<Data_RiziruGear> gear;
        for (int32_t id : kGears) gear.push_back(GearRow(id));
        writer.SetTableRows(kDat_RiziruGear, gear);
    }
};

// What stands round the unit (at 20, 20) in each case.
struct Around {
    int attackers = 0;      // enemies attacking it
    int engaged = 0;        // its engagement flag
    int enemies = 0;        // enemy soldiers 4 away
    int archers = 0;        // enemy archers 4 away
    int ownFallen = 0;      // dead units of its own side 2 away
    float stamina = 1.0f;   // share of its maximum
    float health = 1.0f;    // share of its maximum
    int forced = 0;         // its current order is a commanded one
    int carried = 0;        // abilities it carries besides its gear's
    int holds = 0;          // it holds an object
    float tower = 0.0f;     // a hostile watchtower this far east of it (0: none)
};

TEST_F(AIGearStep, EachGearFollowsItsOwnRule) {
    enum Expect { kStaysOff, kTurnsOn, kStaysOn, kTurnsOff };
    struct Case {
        const char* name;
        int32_t gear;
        int on; // the gear is on before the step
        Around around;
        Expect expect;
    };
    auto with = [](auto set) {
        Around a;
        set(a);
        return a;
    };
    const Case cases[] = {
        {"0: nobody attacks, not engaged", 0, 1, Around{}, kTurnsOff},
        {"0: still engaged", 0, 1, with([](Around& a) { a.engaged = 1; }), kStaysOn},
        {"0: still attacked", 0, 1, with([](Around& a) { a.attackers = 1; }), kStaysOn},
        {"4: engaged but nobody attacks", 4, 1, with([](Around& a) { a.engaged = 1; }), kTurnsOff},
        {"4: attacked", 4, 1, with([](Around& a) { a.attackers = 1; }), kStaysOn},
        {"10: attacked but not engaged", 10, 1, with([](Around& a) { a.attackers = 1; }), kTurnsOff},
        {"29: two fallen of its own side", 29, 0, with([](Around& a) { a.ownFallen = 2; }), kTurnsOn},
        {"29: only one fallen", 29, 0, with([](Around& a) { a.ownFallen = 1; }), kStaysOff},
        {"34: no enemy within 10", 34, 1, Around{}, kTurnsOff},
        {"34: only archers within 10", 34, 1, with([](Around& a) { a.archers = 2; }), kTurnsOff},
        {"34: a soldier within 10", 34, 1, with([](Around& a) { a.enemies = 1; }), kStaysOn},
        {"34: off stays off", 34, 0, Around{}, kStaysOff},
        {"71: enemies and itself near", 71, 1, with([](Around& a) { a.enemies = 1; }), kStaysOn},
        {"71: no enemy near", 71, 1, Around{}, kTurnsOff},
        {"76: always off", 76, 1, with([](Around& a) { a.attackers = 2; }), kTurnsOff},
        {"99: nobody attacks", 99, 1, with([](Around& a) { a.engaged = 1; }), kTurnsOff},
        {"99: attacked", 99, 1, with([](Around& a) { a.attackers = 1; }), kStaysOn},
        {"102: stamina full", 102, 0, Around{}, kTurnsOn},
        {"102: half the stamina, as the ability needs", 102, 0, with([](Around& a) { a.stamina = 0.5f; }), kTurnsOn},
        {"102: below half the stamina", 102, 0, with([](Around& a) { a.stamina = 0.45f; }), kStaysOff},
        {"108: carries two abilities", 108, 0, with([](Around& a) { a.carried = 2; }), kTurnsOn},
        {"108: carries one", 108, 0, with([](Around& a) { a.carried = 1; }), kStaysOff},
        {"108: holds an object", 108, 0, with([](Around& a) { a.holds = 1; }), kTurnsOn},
        {"108: on, carrying one, nobody attacks", 108, 1, with([](Around& a) { a.carried = 1; }), kTurnsOff},
        {"108: on, carrying one, engaged", 108, 1, with([](Around& a) { a.carried = 1; a.engaged = 1; }), kStaysOn},
        {"109: its ability ready", 109, 0, Around{}, kTurnsOn},
        {"109: its ability wants more health", 109, 0, with([](Around& a) { a.health = 0.4f; }), kStaysOff},
        {"112: its gear has no ability", 112, 0, Around{}, kStaysOff},
        {"101: a tower 10 away, within its ability's 12", 101, 0, with([](Around& a) { a.tower = 10.0f; }), kTurnsOn},
        {"101: on, a tower 14 away, nobody attacks", 101, 1, with([](Around& a) { a.tower = 14.0f; }), kTurnsOff},
        {"101: on, no tower, engaged", 101, 1, with([](Around& a) { a.engaged = 1; }), kStaysOn},
        {"0: a commanded order keeps it", 0, 1, with([](Around& a) { a.forced = 1; }), kStaysOn},
        {"29: a commanded order keeps it off", 29, 0, with([](Around& a) { a.ownFallen = 2; a.forced = 1; }), kStaysOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Unit*> made;
        Unit* u = Create(1, 1, 20.0f, 20.0f);
        made.push_back(u);
        u->EquipRiziruGear(c.gear);
        ASSERT_NE(u->m_pRiziruGear, nullptr);
        if (c.on) {
            u->m_pRiziruGear->Activate();
            u->SetRiziruGearOn(1);
        }
        const Around& a = c.around;
        u->m_Stamina = int32_t(a.stamina * float(u->GetMaxStamina(u)) * 65536.0f);
        u->m_Health = int32_t(a.health * float(u->GetMaxHealth(u)) * 65536.0f);
        u->m_Engaged = a.engaged;
        for (int i = 0; i < a.carried; ++i) ASSERT_NE(u->AddCarriedAbility(kCarried), nullptr);
        if (a.holds) u->m_HeldObject = 7; // read only by the rule
        Building* pTower = a.tower > 0.0f ? Place(kTower, 2, 20.0f + a.tower, 20.0f) : nullptr;
        if (a.tower > 0.0f) {
            ASSERT_NE(pTower, nullptr);
        }
        for (int i = 0; i < a.attackers; ++i) {
            Unit* e = Create(1, 3, 60.0f, 20.0f + float(i)); // far off: counted only as attackers
            made.push_back(e);
            u->AddAttacker(e);
        }
        for (int i = 0; i < a.enemies; ++i) made.push_back(Create(1, 2, 24.0f, 20.0f + float(i)));
        for (int i = 0; i < a.archers; ++i) made.push_back(Create(kArcher, 2, 24.0f, 20.0f + float(i)));
        for (int i = 0; i < a.ownFallen; ++i) {
            Unit* f = Create(1, 1, 22.0f, 20.0f + float(i));
            Kill(f);
            ASSERT_TRUE(f->IsDeadOrDying());
            made.push_back(f);
        }
        if (a.forced) {
            UnitOrder* pNow = u->GetCurrentOrder();
            ASSERT_NE(pNow, nullptr);
            pNow->m_Commanded = 1;
        }
        m_pAI->GearStep();
        const int queued = u->HasOrderType(UnitOrders_RiziruGear, 1);
        switch (c.expect) {
        case kStaysOff: EXPECT_TRUE(!u->m_RiziruGearOn && !queued); break;
        case kTurnsOn: EXPECT_TRUE(queued); break;
        case kStaysOn: EXPECT_TRUE(u->m_RiziruGearOn); break;
        case kTurnsOff: EXPECT_TRUE(!u->m_RiziruGearOn && !queued); break;
        }
        u->m_HeldObject = kNoHandle;
        if (pTower) gBuildingManager.DestroyBuilding(pTower);
        for (Unit* p : made) gUnitManager.FreeUnit(p);
    }
}

// Fighting switched off leaves every gear as it is; a unit of type 104 with a fallen unit within
// 10 breaks off and takes it up (order 44, 2.5 away), and is left to it at the next step.
TEST_F(AIGearStep, FightingOffDoesNothingAndTheTakerGoesForTheFallen) {
    Unit* u = Create(1, 1, 20.0f, 20.0f);
    u->EquipRiziruGear(0);
    u->m_pRiziruGear->Activate();
    u->SetRiziruGearOn(1);
    m_pAI->SetFightingEnabled(0);
    m_pAI->GearStep();
    EXPECT_EQ(u->m_RiziruGearOn, 1);
    m_pAI->SetFightingEnabled(1);
    m_pAI->GearStep();
    EXPECT_EQ(u->m_RiziruGearOn, 0);

    Unit* taker = Create(kTaker, 1, 40.0f, 20.0f);
    Unit* far = Create(1, 2, 40.0f, 32.0f); // 12 away: out of reach
    Kill(far);
    m_pAI->GearStep();
    EXPECT_NE(taker->GetCurrentOrderType(), UnitOrders_AbsorbCorpse);
    Unit* near = Create(1, 2, 40.0f, 27.0f);
    Kill(near);
    taker->m_EngagePoint = 1;
    m_pAI->GearStep();
    ASSERT_EQ(taker->GetCurrentOrderType(), UnitOrders_AbsorbCorpse);
    EXPECT_EQ(uint32_t(taker->GetCurrentOrder()->m_Params[0]), near->GetHandle());
    EXPECT_EQ(taker->GetCurrentOrder()->GetParamFloat(1), 2.5f);
    EXPECT_EQ(taker->m_EngagePoint, 0);
    UnitOrder* pOrder = taker->GetCurrentOrder();
    pOrder->m_Params[5] = 77; // a mark the next step must leave
    m_pAI->GearStep();
    EXPECT_EQ(taker->GetCurrentOrder()->m_Params[5], 77);
}

} // namespace ai_gear_step_test
