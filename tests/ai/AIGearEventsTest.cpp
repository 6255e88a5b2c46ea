// A computer player's battle gear on events, rule by rule of the gear its unit carries: attacked
// by a unit, engaging a unit or a building, come to help against an attacker, let out of a
// building; which of
// two units is the stronger; and the moments the unit code reports kept until the turn's
// computer-player step runs their rules.
#include "WarPartyTestWorld.h"

#include "ai/AIManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace ai_gear_events_test {

constexpr int32_t kGears[] = {0,  2,  3,  6,  8,  9,  10, 11, 12, 14, 15, 22, 23, 28, 34, 37, 53,
                              60, 61, 65, 66, 67, 68, 69, 71, 73, 77, 81, 86, 87, 88, 90, 93, 100};
constexpr int32_t kHero = 90;    // a hero type
constexpr int32_t kUnarmed = 23; // carries no weapon
constexpr int32_t kSword = 1;    // 10 a second at reach 1.5

class AIGearEvents : public warparty_test::WarPartyGearBuildingsWorld {
public:
    Unit* CreateUnit(int32_t type, int32_t player, float x, float y) { return Create(type, player, x, y); }

protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyGearBuildingsWorld::AddRows(rows);
        rows.m_Units.push_back(manager_test_world::UnitRow(kHero, 1, 0, 100));
        rows.m_Units.push_back(manager_test_world::UnitRow(kUnarmed, 1, 0, 100));
        for (Data_Units& u : rows.m_Units) {
            u.m_CloseCombatWeapon = u.m_Id == kUnarmed ? -1 : kSword;
            u.m_RangedWeapon = -1;
            u.m_DefaultRiziruGear = -1; // no gear of its own: gear 0 is a row here
        }
        AddStanceAbilities(rows, kGears, 2); // 2: the one gear with a stamina price
        for (Data_Abilities& a : rows.m_Abilities)
            for (int32_t aimed : {6, 53, 65, 71, 93}) // used on a unit or a point, within sight
                if (a.m_Id == 100 + aimed) {
                    a.m_OnMapPoint = 1;
                    a.m_RangeKind = 2;
                }
    }
    void AddTables(DatWriter& writer) override {
        WarPartyGearBuildingsWorld::AddTables(writer);
        std::vector<Data_RiziruGear> gear;
        for (int32_t id : kGears) gear.push_back(GearRow(id));
        writer.SetTableRows(kDat_RiziruGear, gear);
        Data_Weapons sword{};
        sword.m_Id = kSword;
        sword.m_Damage = 10.0f;
        sword.m_MaxRange = sword.m_MountedMaxRange = 1.5f;
        sword.m_Projectile = -1;
        std::vector<Data_Weapons> weapons{sword};
        writer.SetTableRows(kDat_Weapons, weapons);
    }

    static void SetHealth(Unit* u, float share) {
        u->m_Health = int32_t(share * float(u->GetMaxHealth(u)) * 65536.0f);
    }
};

// Both sides swing the same sword: the one with more health left kills first, a unit without a
// weapon never does, and equal units are each the stronger.
TEST_F(AIGearEvents, TheStrongerKillsFirst) {
    struct Case {
        const char* name;
        int32_t type, otherType;
        float health, otherHealth;
        int stronger, otherStronger;
    };
    const Case cases[] = {
        {"equal", 1, 1, 1.0f, 1.0f, 1, 1},
        {"healthier", 1, 1, 1.0f, 0.5f, 1, 0},
        {"a little weaker", 1, 1, 0.6f, 0.7f, 0, 1},
        {"against an unarmed unit", 1, kUnarmed, 0.1f, 1.0f, 1, 0},
        {"two unarmed units", kUnarmed, kUnarmed, 1.0f, 0.2f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit* u = Create(c.type, 1, 20.0f, 20.0f);
        Unit* v = Create(c.otherType, 2, 21.0f, 20.0f);
        SetHealth(u, c.health);
        SetHealth(v, c.otherHealth);
        EXPECT_EQ(m_pAI->IsStronger(u, v), c.stronger);
        EXPECT_EQ(m_pAI->IsStronger(v, u), c.otherStronger);
        gUnitManager.FreeUnit(u);
        gUnitManager.FreeUnit(v);
    }
    EXPECT_EQ(m_pAI->IsStronger(nullptr, nullptr), 0);
}

enum Expect { kNothing, kActs, kStops };

// What stands round the unit (at 20, 20) and its attacker (at 21, 20) in each case.
struct Scene {
    int attackers = 1;         // enemies attacking the unit, the attacker first
    float health = 1.0f;       // the unit's share
    float stamina = 1.0f;
    float attackerHealth = 1.0f;
    int engaged = 0;           // the unit's first engagement flag
    int firing = 0;            // the unit's second
    int attackerFiring = 0;    // the attacker's second engagement flag
    int heroAttacker = 0;
    int ownNear = 0;           // own soldiers 2 away
    int enemiesNear = 0;       // more enemies beside the attacker
    int forced = 0;            // the unit's current order is commanded
    int on = 0;                // the gear is on before
    int attackerHasGear = 0;
};

class Stage {
public:
    Stage(AIGearEvents& world, int32_t gear, const Scene& s) : m_World(world) {
        u = Make(1, 1, 20.0f, 20.0f);
        u->EquipRiziruGear(gear);
        a = Make(s.heroAttacker ? kHero : 1, 2, 21.0f, 20.0f);
        if (s.attackerHasGear) a->EquipRiziruGear(gear);
        for (int i = 0; i < s.attackers; ++i)
            u->AddAttacker(i == 0 ? a : Make(1, 2, 60.0f, 20.0f + float(i))); // far: only attackers
        for (int i = 0; i < s.ownNear; ++i) Make(1, 1, 18.0f, 18.0f + float(i));
        for (int i = 0; i < s.enemiesNear; ++i) Make(1, 2, 23.0f, 20.0f + float(i));
        u->m_Health = int32_t(s.health * 100.0f * 65536.0f);
        a->m_Health = int32_t(s.attackerHealth * 100.0f * 65536.0f);
        u->m_Stamina = int32_t(s.stamina * float(u->GetMaxStamina(u)) * 65536.0f);
        u->m_Engaged = s.engaged;
        u->m_EngagePoint = s.firing;
        a->m_EngagePoint = s.attackerFiring;
        if (s.on) {
            u->m_pRiziruGear->Activate();
            u->SetRiziruGearOn(1);
        }
        if (s.forced) u->GetCurrentOrder()->m_Commanded = 1;
        m_WasOn = s.on;
    }
    ~Stage() {
        for (Unit* p : m_Made) gUnitManager.FreeUnit(p);
    }
    Expect Outcome() const {
        if (u->HasOrderType(UnitOrders_RiziruGear, 1)) return kActs;
        if (m_WasOn && !u->m_RiziruGearOn) return kStops;
        return kNothing;
    }
    Unit* u = nullptr;
    Unit* a = nullptr;

private:
    Unit* Make(int32_t type, int32_t player, float x, float y) {
        Unit* p = m_World.CreateUnit(type, player, x, y);
        m_Made.push_back(p);
        return p;
    }
    AIGearEvents& m_World;
    std::vector<Unit*> m_Made;
    int m_WasOn = 0;
};

struct RuleCase {
    const char* name;
    int32_t gear;
    Scene scene;
    Expect expect;
};

template <class Set> Scene With(Set set) {
    Scene s;
    set(s);
    return s;
}

TEST_F(AIGearEvents, AnAttackedUnitFollowsItsGearsRule) {
    const RuleCase cases[] = {
        {"2: two attackers", 2, With([](Scene& s) { s.attackers = 2; }), kActs},
        {"2: one attacker", 2, Scene{}, kNothing},
        {"2: two attackers, below the half stamina its ability needs", 2,
         With([](Scene& s) { s.attackers = 2; s.stamina = 0.4f; }), kNothing},
        {"2: two attackers, under a commanded order", 2, With([](Scene& s) { s.attackers = 2; s.forced = 1; }), kNothing},
        {"9: three attackers", 9, With([](Scene& s) { s.attackers = 3; }), kActs},
        {"9: two attackers", 9, With([](Scene& s) { s.attackers = 2; }), kNothing},
        {"14: at a tenth of its health", 14, With([](Scene& s) { s.health = 0.1f; }), kActs},
        {"14: at a fifth", 14, With([](Scene& s) { s.health = 0.2f; }), kNothing},
        {"10: the attacker fights close", 10, Scene{}, kActs},
        {"10: the attacker fires", 10, With([](Scene& s) { s.attackerFiring = 1; }), kNothing},
        {"12: always", 12, Scene{}, kActs},
        {"23: engaged and stronger", 23, With([](Scene& s) { s.engaged = 1; s.attackerHealth = 0.5f; }), kActs},
        {"23: engaged and weaker", 23, With([](Scene& s) { s.engaged = 1; s.health = 0.5f; }), kNothing},
        {"23: stronger, not engaged", 23, With([](Scene& s) { s.attackerHealth = 0.5f; }), kNothing},
        {"67: hurt and stronger", 67, With([](Scene& s) { s.health = 0.5f; s.attackerHealth = 0.4f; }), kActs},
        {"67: hurt and weaker", 67, With([](Scene& s) { s.health = 0.5f; }), kNothing},
        {"73: a hero attacks", 73, With([](Scene& s) { s.heroAttacker = 1; }), kActs},
        {"73: a soldier attacks a healthy unit", 73, Scene{}, kNothing},
        {"81: weak but stronger", 81, With([](Scene& s) { s.health = 0.2f; s.attackerHealth = 0.1f; }), kActs},
        {"81: three attackers", 81, With([](Scene& s) { s.attackers = 3; }), kActs},
        {"88: equal is stronger", 88, Scene{}, kActs},
        {"88: weaker, one attacker", 88, With([](Scene& s) { s.health = 0.5f; }), kNothing},
        {"93: used on a weaker attacker", 93, With([](Scene& s) { s.attackerHealth = 0.5f; }), kActs},
        {"93: not on a stronger one", 93, With([](Scene& s) { s.health = 0.5f; }), kNothing},
        {"6: the attacker has a friend beside it", 6, With([](Scene& s) { s.enemiesNear = 1; }), kActs},
        {"6: the attacker alone", 6, Scene{}, kNothing},
        {"60: three enemies at the attacker", 60, With([](Scene& s) { s.enemiesNear = 2; }), kActs},
        {"60: two", 60, With([](Scene& s) { s.enemiesNear = 1; }), kNothing},
        {"34: the attacker fires, three own near", 34,
         With([](Scene& s) { s.attackerFiring = 1; s.ownNear = 2; }), kActs},
        {"34: the attacker fires, two own near", 34,
         With([](Scene& s) { s.attackerFiring = 1; s.ownNear = 1; }), kNothing},
        {"65: hurt, a healthier own unit near", 65, With([](Scene& s) { s.health = 0.4f; s.ownNear = 1; }), kActs},
        {"65: hurt, alone", 65, With([](Scene& s) { s.health = 0.4f; }), kNothing},
        {"66: on, no longer engaged", 66, With([](Scene& s) { s.on = 1; }), kStops},
        {"100: two attackers", 100, With([](Scene& s) { s.attackers = 2; }), kActs},
        {"100: one, not engaged", 100, Scene{}, kNothing},
        {"69: no rule when attacked", 69, With([](Scene& s) { s.attackers = 3; s.health = 0.1f; }), kNothing},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(*this, c.gear, c.scene);
        ASSERT_NE(stage.u->m_pRiziruGear, nullptr);
        m_pAI->OnUnitAttacked(stage.u, stage.a);
        EXPECT_EQ(stage.Outcome(), c.expect);
    }
}

TEST_F(AIGearEvents, AnEngagedUnitFollowsItsGearsRule) {
    const RuleCase cases[] = {
        {"9: three enemies at the target", 9, With([](Scene& s) { s.enemiesNear = 2; }), kActs},
        {"9: two", 9, With([](Scene& s) { s.enemiesNear = 1; }), kNothing},
        {"11: engaged", 11, With([](Scene& s) { s.engaged = 1; }), kActs},
        {"11: on, the engagement over", 11, With([](Scene& s) { s.on = 1; }), kStops},
        {"28: three enemies at the target", 28, With([](Scene& s) { s.enemiesNear = 2; }), kActs},
        {"28: on, fewer", 28, With([](Scene& s) { s.on = 1; }), kStops},
        {"53: the target without its ability", 53, Scene{}, kActs},
        {"61: on, not firing", 61, With([](Scene& s) { s.on = 1; }), kStops},
        {"61: firing", 61, With([](Scene& s) { s.firing = 1; }), kActs},
        {"68: the target carries gear", 68, With([](Scene& s) { s.attackerHasGear = 1; }), kActs},
        {"68: the target carries none", 68, Scene{}, kNothing},
        {"69: off", 69, With([](Scene& s) { s.on = 1; }), kStops},
        {"71: four own near", 71, With([](Scene& s) { s.ownNear = 3; }), kActs},
        {"71: three own near", 71, With([](Scene& s) { s.ownNear = 2; }), kNothing},
        {"73: a hero target", 73, With([](Scene& s) { s.heroAttacker = 1; }), kActs},
        {"73: hurt and stronger", 73, With([](Scene& s) { s.health = 0.3f; s.attackerHealth = 0.2f; }), kActs},
        {"73: hurt and weaker", 73, With([](Scene& s) { s.health = 0.3f; }), kNothing},
        {"77: one attacker", 77, Scene{}, kActs},
        {"77: two attackers", 77, With([](Scene& s) { s.attackers = 2; }), kNothing},
        {"86: three own near, rested", 86, With([](Scene& s) { s.ownNear = 2; }), kActs},
        {"86: three own near, tired", 86, With([](Scene& s) { s.ownNear = 2; s.stamina = 0.8f; }), kNothing},
        {"90: firing", 90, With([](Scene& s) { s.firing = 1; }), kActs},
        {"90: not firing", 90, Scene{}, kNothing},
        {"2: no rule when engaged", 2, With([](Scene& s) { s.attackers = 3; }), kNothing},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(*this, c.gear, c.scene);
        ASSERT_NE(stage.u->m_pRiziruGear, nullptr);
        m_pAI->OnUnitEngaged(stage.u, stage.a);
        EXPECT_EQ(stage.Outcome(), c.expect);
    }
}

// Against a building: gear 0, 3, 15, 37 and 87 switch on (0 and 3 dropping a finishing swing on
// top, 15 keeping it); against a unit 0 and 15 stop, 37 goes off before a target with a weak
// defence, 3 does nothing and 87 switches on for a healthy one.
TEST_F(AIGearEvents, AnEngagedUnitFollowsItsGearsRuleAgainstABuilding) {
    struct Case {
        const char* name;
        int32_t gear;
        int building; // the target is an enemy hut, else the enemy soldier beside the unit
        int on;
        Expect expect;
        int swingLeft; // the finishing swing pushed before is still there
    };
    const Case cases[] = {
        {"0: a building", 0, 1, 0, kActs, 0},
        {"0: on, a unit", 0, 0, 1, kStops, 1},
        {"3: a building", 3, 1, 0, kActs, 0},
        {"3: a unit", 3, 0, 0, kNothing, 1},
        {"15: a building", 15, 1, 0, kActs, 1},
        {"15: on, a unit", 15, 0, 1, kStops, 1},
        {"37: a building", 37, 1, 0, kActs, 1},
        {"37: on, a unit of weak defence", 37, 0, 1, kStops, 1},
        {"87: a building", 87, 1, 0, kActs, 1},
        {"87: a healthy unit", 87, 0, 0, kActs, 1},
    };
    Building* pHut = Place(kHut, 2, 22.0f, 20.0f);
    ASSERT_NE(pHut, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(*this, c.gear, With([&](Scene& s) { s.on = c.on; }));
        UnitOrder swing{};
        swing.m_Type = UnitOrders_FinishSwing;
        swing.m_Mode = kOrderModeNormal;
        ASSERT_TRUE(stage.u->PushOrder(&swing, 1));
        ASSERT_EQ(stage.u->GetCurrentOrderType(), int32_t(UnitOrders_FinishSwing));
        m_pAI->OnUnitEngaged(stage.u, c.building ? static_cast<WorldObject*>(pHut) : stage.a);
        EXPECT_EQ(stage.Outcome(), c.expect);
        EXPECT_EQ(stage.u->HasOrderType(UnitOrders_FinishSwing, 1), c.swingLeft);
    }
    gBuildingManager.DestroyBuilding(pHut);
}

// A unit come to help the victim (here the unit itself stands in as the victim's neighbour): the
// attacker out of its weapon's reach (gear 8), enemies at the victim (9), a riding attacker (22,
// one draw only then), a firing attacker with own units near (34).
TEST_F(AIGearEvents, AHelperFollowsItsGearsRule) {
    struct Case {
        const char* name;
        int32_t gear;
        Scene scene;
        float attackerX; // the attacker's distance from the helper
        Expect expect;
    };
    const Case cases[] = {
        {"8: the attacker out of reach", 8, Scene{}, 5.0f, kActs},
        {"8: the attacker within reach", 8, Scene{}, 1.0f, kNothing},
        {"9: three enemies at the victim", 9, With([](Scene& s) { s.enemiesNear = 2; }), 1.0f, kActs},
        {"9: two", 9, With([](Scene& s) { s.enemiesNear = 1; }), 1.0f, kNothing},
        {"22: the attacker walks: no draw", 22, Scene{}, 1.0f, kNothing},
        {"34: the attacker fires, three own near", 34,
         With([](Scene& s) { s.attackerFiring = 1; s.ownNear = 2; }), 1.0f, kActs},
        {"34: the attacker fires alone", 34, With([](Scene& s) { s.attackerFiring = 1; }), 1.0f, kNothing},
        {"12: no rule here", 12, Scene{}, 1.0f, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(*this, c.gear, c.scene);
        stage.a->SetPosition(20.0f + c.attackerX, 20.0f, 0.0f);
        const uint32_t draws = gAIRand.GetDrawCount();
        m_pAI->OnTargetAcquired(stage.u, stage.a, stage.a);
        EXPECT_EQ(stage.Outcome(), c.expect);
        EXPECT_EQ(gAIRand.GetDrawCount(), draws);
    }
}

// Gear 65 out of a building goes to the leader of the first active party on mission 4; without
// one, or with fighting off, nothing happens; other gear never does.
TEST_F(AIGearEvents, GearSixtyFiveOutOfABuildingGoesToTheMissionFourLeader) {
    Stage plain(*this, 65, Scene{});
    m_pAI->OnUnitLeftBuilding(plain.u);
    EXPECT_EQ(plain.Outcome(), kNothing);

    AIWarParty* pOther = Party(0, 2, 30.0f, 30.0f);
    pOther->SetMission(2, 0, -1, 0, 0, 0, 0);
    AIWarParty* pFour = Party(1, 2, 40.0f, 40.0f);
    pFour->SetMission(4, 0, -1, 0, 0, 0, 0);
    ASSERT_NE(pFour->ChooseLeader(), nullptr);
    m_pAI->SetFightingEnabled(0);
    m_pAI->OnUnitLeftBuilding(plain.u);
    EXPECT_EQ(plain.Outcome(), kNothing);
    m_pAI->SetFightingEnabled(1);
    m_pAI->OnUnitLeftBuilding(plain.u);
    EXPECT_EQ(plain.Outcome(), kActs);

    Stage other(*this, 12, Scene{});
    m_pAI->OnUnitLeftBuilding(other.u);
    EXPECT_EQ(other.Outcome(), kNothing);
}

// The manager keeps the moments the unit code reports for its computer players only, and runs
// their rules at the start of its next update, which ends with none kept; a unit freed meanwhile
// is skipped.
TEST_F(AIGearEvents, TheManagerKeepsMomentsUntilItsUpdate) {
    Stage stage(*this, 12, Scene{});
    Unit* pFreed = CreateUnit(1, 1, 30.0f, 30.0f);
    gAIManager.Reset();
    gAIManager.OnUnitAttackedBy(stage.u, stage.a); // no computer players: nothing kept
    EXPECT_EQ(gAIManager.GetPendingGearMoments(), 0u);
    gPlayerManager.GetPlayer(1)->SetComputer(1);
    gAIManager.Start();
    ASSERT_NE(gAIManager.GetAI(1), nullptr);
    gAIManager.GetAI(1)->SetEnemyPlayer(2);
    gAIManager.OnUnitAttackedBy(stage.u, stage.a);
    gAIManager.OnUnitFightNotice(stage.u, 1); // a disengagement is no moment
    gAIManager.OnUnitFightNotice(stage.a, 0); // nor a unit of another player
    gAIManager.OnUnitAttackedBy(pFreed, stage.a);
    EXPECT_EQ(gAIManager.GetPendingGearMoments(), 2u);
    gUnitManager.FreeUnit(pFreed);
    EXPECT_EQ(stage.Outcome(), kNothing);
    gAIManager.RunGearMoments();
    EXPECT_EQ(gAIManager.GetPendingGearMoments(), 0u);
    EXPECT_EQ(stage.Outcome(), kActs);
    gAIManager.OnUnitAttackedBy(stage.u, stage.a);
    gAIManager.Update(0); // runs it; nothing is kept past the update (a saved game keeps none)
    EXPECT_EQ(gAIManager.GetPendingGearMoments(), 0u);
    gAIManager.Reset();
    gPlayerManager.GetPlayer(1)->SetComputer(0);
}

} // namespace ai_gear_events_test
