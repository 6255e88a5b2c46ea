// The special unit orders as their records, the nearest-enemy attack, the switches, the unit
// and building changes, and their refused arguments, on the small world.
#include "script/ScriptWorld.h"

#include "k_standard/K_Refusal.h"
#include "script/ScriptPresentation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using script_test_world::ScriptWorld;

namespace {

// Copies the bits of a float into a word, because an order keeps coordinates in its integer
// parameters: 10.0 becomes 0x41200000.
uint32_t Word(float value) {
    uint32_t w;
    std::memcpy(&w, &value, 4);
    return w;
}

// Takes the place of the game's view, so the commands that only reach the screen can be checked by
// what arrives here.
class CountingPresentation : public ScriptPresentation {
public:
    void DeselectAll() override { ++m_Deselects; }
    void SetBuildingImageRevealed(WorldObject* pBuilding, int on) override {
        m_Revealed.push_back({pBuilding, on});
    }
    int m_Deselects = 0;
    // Keeps the switch value just as it was received, so a test sees what the command made of its
    // argument.
    std::vector<std::pair<WorldObject*, int>> m_Revealed;
};

} // namespace

// Adds nothing to the shared world; it only gives these tests a suite name of their own.
class ScriptUnitCommandWorld : public ScriptWorld {};

TEST_F(ScriptUnitCommandWorld, SpecialOrdersAreGivenAsTheirRecords) {
    // Expected words: type, mode, first, second and third flag words, target word, kind word,
    // guarded word (-2: not looked at).
    struct Case {
        const char* name;
        // Gives the order and returns the word expected as its target, since a handle is known
        // only once the objects exist.
        std::function<uint32_t(Unit* u, Unit* other, Building* b, Building* tower)> call;
        // Two more marks stand for values known only at run time: -1 in the target or guarded word
        // means the word returned by the call, and -3 in the target word means an x coordinate as
        // float bits.
        int32_t words[8];
    };
    const Case cases[] = {
        {"dismount", [&](Unit* u, Unit*, Building*, Building*) {
             m_Interface.UnitDismountUnit(u->GetHandle(), 0);
             return 0u;
         }, {UnitOrders_Dismount, 0, 0, 0, 0, 0, -2, -2}},
        {"push boulder, flags 7", [&](Unit* u, Unit*, Building*, Building*) {
             // The target is a plain number here, expected back unchanged in the order, and the
             // flags value 7 is expected whole in m_Commanded.
             m_Interface.UnitPushBoulder(u->GetHandle(), 0x1234, 0, 7);
             return 0x1234u;
         }, {UnitOrders_PushBoulder, 1, 7, 0, 0, -1, -2, -2}},
        {"play animation 20", [&](Unit* u, Unit*, Building*, Building*) {
             m_Interface.UnitPlayAnimation(u->GetHandle(), 20, 0);
             return 0u;
         }, {UnitOrders_Animate, 0, 1, 0, 0, 0, -2, -2}},
        {"guard a unit", [&](Unit* u, Unit* other, Building*, Building*) {
             // The same order type and mode serve for units and buildings. The kind word tells
             // them apart, 0 for a unit and 1 for a building, and the guarded word holds the
             // handle.
             m_Interface.UnitGuardUnit(u->GetHandle(), other->GetHandle());
             return other->GetHandle();
         }, {UnitOrders_Guard, 3, 0, 0, 0, -3, 0, -1}},
        {"guard a building", [&](Unit* u, Unit*, Building* b, Building*) {
             m_Interface.UnitGuardBuilding(u->GetHandle(), b->GetHandle());
             return b->GetHandle();
         }, {UnitOrders_Guard, 3, 0, 0, 0, -3, 1, -1}},
        {"enter watchtower", [&](Unit* u, Unit*, Building*, Building* tower) {
             m_Interface.UnitEnterWatchtower(u->GetHandle(), tower->GetHandle(), 0);
             return tower->GetHandle();
         }, {UnitOrders_EnterWatchtower, 1, 1, 0, 1, -1, -2, -2}},
    };
    for (const Case& c : cases) {
        // New objects for each case, freed at its end, so an order left from one case cannot
        // satisfy the next.
        Unit* u = MakeUnit(1, 0, 10.0f, 10.0f);
        Unit* other = MakeUnit(1, 0, 14.0f, 10.0f);
        Building* b = Create(6, 0, kBuildingComplete, 40.0f, 40.0f);
        Building* tower = Create(13, 0, kBuildingComplete, 70.0f, 40.0f);
        const uint32_t target = c.call(u, other, b, tower);
        const UnitOrder* o = u->GetCurrentOrder();
        ASSERT_NE(o, nullptr) << c.name;
        const int32_t got[8] = {o->m_Type, o->m_Mode, o->m_Commanded, o->m_CommandValue, o->m_Held,
                                o->m_Params[0], o->m_Params[2], o->m_Params[3]};
        for (int i = 0; i < 8; ++i) {
            int32_t want = c.words[i];
            if (want == -2) continue;
            if (i == 5 && want == -1) want = int32_t(target);
            if (i == 7 && want == -1) want = int32_t(target);
            // For a building, kind 1, the word is the building's x of 40.0. For a unit it is 10.0,
            // where the guard itself stands, and not the 14.0 of the guarded unit.
            if (i == 5 && want == -3) want = int32_t(Word(c.words[6] == 1 ? 40.0f : 10.0f));
            EXPECT_EQ(got[i], want) << c.name << " word " << i;
        }
        gUnitManager.FreeUnit(u);
        gUnitManager.FreeUnit(other);
        gBuildingManager.DestroyBuilding(b);
        gBuildingManager.DestroyBuilding(tower);
    }

    // The guard fields follow the order: the guarded thing and the guard's own point.
    Unit* guard = MakeUnit(1, 0, 10.0f, 10.0f);
    Building* hut = Create(6, 0, kBuildingComplete, 40.0f, 40.0f);
    m_Interface.UnitGuardBuilding(guard->GetHandle(), hut->GetHandle());
    EXPECT_EQ(guard->m_GuardTarget, hut->GetHandle());
    EXPECT_EQ(guard->m_GuardKind, 1);
    EXPECT_EQ(guard->m_GuardPointValid, 0);
    EXPECT_FLOAT_EQ(guard->m_GuardPoint.x, 10.0f);
    // A destroyed building is not guarded.
    gBuildingManager.DestroyBuilding(hut);
    // Guarding its own place comes first, so the kind no longer stems from the hut. Had the next
    // command bound the destroyed building, the kind would be 1 again instead of -1.
    m_Interface.UnitGuardLocation(guard->GetHandle());
    m_Interface.UnitGuardBuilding(guard->GetHandle(), hut->GetHandle());
    EXPECT_EQ(guard->m_GuardKind, -1);
}

TEST_F(ScriptUnitCommandWorld, AttackPlayerUnitTakesTheNearestUnitOfThatPlayerButNeverItself) {
    Unit* attacker = MakeUnit(1, 0, 10.0f, 10.0f);
    // Made before the nearer one, so simply taking the first unit of player 1 would fail the test.
    // The distances are 30 for this one and 10 for the next.
    MakeUnit(1, 1, 40.0f, 10.0f);
    Unit* near = MakeUnit(1, 1, 20.0f, 10.0f);
    MakeUnit(1, 0, 11.0f, 10.0f); // nearer, but of the attacker's own player

    m_Interface.UnitAttackPlayerUnit(attacker->GetHandle(), 1);
    EXPECT_EQ(attacker->GetCurrentOrderType(), UnitOrders_Attack);
    // In an attack order the target's handle is in parameter 3, whereas mount and extinguish
    // orders have it in parameter 0.
    EXPECT_EQ(uint32_t(attacker->GetCurrentOrder()->m_Params[3]), near->GetHandle());

    // Its own player: the nearest other unit of player 0, never the attacker.
    Unit* loner = MakeUnit(1, 9, 80.0f, 80.0f);
    m_Interface.UnitAttackPlayerUnit(loner->GetHandle(), 9); // the only unit of player 9
    EXPECT_NE(loner->GetCurrentOrderType(), UnitOrders_Attack);
}

TEST_F(ScriptUnitCommandWorld, SwitchesChangesAndTheWholeWorldCommands) {
    CountingPresentation view;
    // Registers a local object, so the pointer has to be cleared again before this test returns.
    SetScriptPresentation(&view);
    Unit* u = MakeUnit(1, 0, 10.0f, 10.0f);
    const uint32_t id = u->GetHandle();

    // The 5 is stored as 1: the field holds on or off and not the argument as given.
    m_Interface.UnitSetInvincible(id, 5);
    EXPECT_EQ(u->m_Invulnerable, 1);
    m_Interface.UnitSetInvincible(id, 0);
    EXPECT_EQ(u->m_Invulnerable, 0);

    // Changes type and player on the same object, so u and id stay valid for the commands that
    // follow.
    m_Interface.UnitMorphUnit(id, 82, 1);
    EXPECT_EQ(u->m_Type, 82);
    EXPECT_EQ(u->m_Player, 1);
    m_Interface.UnitChangeToShadowSteed(id);
    EXPECT_EQ(u->m_Type, 79);
    EXPECT_EQ(u->m_Coat, 10) << "the steed's look is its coat";

    // Extinguishing is a peasant's work.
    Building* burning = Create(6, 0, kBuildingComplete, 40.0f, 40.0f);
    // The unit is of type 79 by now and gets no such order. Below, the same command for the same
    // building works with a unit of type 5.
    m_Interface.UnitExtinguishFire(id, burning->GetHandle());
    EXPECT_NE(u->GetCurrentOrderType(), UnitOrders_ExtinguishFire);
    Unit* peasant = MakeUnit(5, 0, 12.0f, 10.0f);
    m_Interface.UnitExtinguishFire(peasant->GetHandle(), burning->GetHandle());
    EXPECT_EQ(peasant->GetCurrentOrderType(), UnitOrders_ExtinguishFire);
    EXPECT_EQ(uint32_t(peasant->GetCurrentOrder()->m_Params[0]), burning->GetHandle());

    Building* hut = Create(6, 0, kBuildingComplete, 60.0f, 40.0f);
    m_Interface.BuildingSetInvincible(hut->GetHandle(), 1);
    EXPECT_EQ(hut->m_Invulnerable, 1);
    m_Interface.BuildingChangePlayer(hut->GetHandle(), 1);
    EXPECT_EQ(hut->GetOwner(), 1);
    // The 3 reaches the view as 1, cut down to on or off like the invincible switch.
    m_Interface.BuildingSetRevealed(hut->GetHandle(), 3);
    ASSERT_EQ(view.m_Revealed.size(), 1u);
    EXPECT_EQ(view.m_Revealed[0].first, hut);
    EXPECT_EQ(view.m_Revealed[0].second, 1);

    // A morph hands back the new building's id; the old one names nothing then.
    unsigned int morphed = hut->GetHandle();
    // The command overwrites the variable it is given, so the former id has to be kept aside to be
    // checked afterwards.
    const unsigned int old = morphed;
    m_Interface.BuildingMorphBuilding(morphed, 12, 0);
    Building* replaced = RiziruScriptCommands::ResolveBuilding(morphed);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->m_Type, 12);
    // The owner set above is carried over to the new building.
    EXPECT_EQ(replaced->GetOwner(), 1);
    // Either outcome is accepted: the new building may have the same id, or the old id must
    // resolve to nothing.
    EXPECT_TRUE(old == morphed || RiziruScriptCommands::ResolveBuilding(old) == nullptr);

    // The tower at once: the unit stands in it.
    Building* tower = Create(13, 0, kBuildingComplete, 70.0f, 40.0f);
    Unit* climber = MakeUnit(1, 0, 70.0f, 45.0f);
    // The last argument decides when it happens. With 1 the unit is inside as soon as the command
    // returns, while with 0 it gets an order to walk there, as the table of orders above expects.
    m_Interface.UnitEnterWatchtower(climber->GetHandle(), tower->GetHandle(), 1);
    EXPECT_EQ(climber->m_Garrisoned, 1);
    EXPECT_EQ(climber->m_WorkBuilding, tower->GetHandle());

    // Mounting: pushed as order 6 on the horse, or seated at once.
    Unit* rider = MakeUnit(1, 0, 20.0f, 20.0f);
    Unit* horse = MakeUnit(79, 0, 22.0f, 20.0f);
    // A condition for what follows: with a pair that cannot mount, the missing order below would
    // say nothing about the command.
    ASSERT_TRUE(rider->CanMountHorse(horse));
    m_Interface.UnitMountUnit(rider->GetHandle(), horse->GetHandle(), 0, 0);
    ASSERT_EQ(rider->GetCurrentOrderType(), UnitOrders_Mount);
    EXPECT_EQ(uint32_t(rider->GetCurrentOrder()->m_Params[0]), horse->GetHandle());
    EXPECT_EQ(rider->GetCurrentOrder()->m_Commanded, 0);
    Unit* quick = MakeUnit(1, 0, 30.0f, 20.0f);
    Unit* quickHorse = MakeUnit(79, 0, 32.0f, 20.0f);
    m_Interface.UnitMountUnit(quick->GetHandle(), quickHorse->GetHandle(), 0, 1);
    EXPECT_EQ(quick->GetMount(), quickHorse);

    m_Interface.UnitDeselectAll();
    EXPECT_EQ(view.m_Deselects, 1);

    // After this the unit pointers taken above must not be used any more, so the check goes
    // through the id.
    m_Interface.DeleteAllUnits();
    EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), 0u);
    EXPECT_EQ(RiziruScriptCommands::ResolveUnit(id), nullptr);
    SetScriptPresentation(nullptr);
}

TEST_F(ScriptUnitCommandWorld, BadArgumentsAreRefusedCountedAndChangeNothing) {
    Unit* u = MakeUnit(1, 0, 10.0f, 10.0f);
    const uint32_t id = u->GetHandle();
    Building* hut = Create(6, 0, kBuildingComplete, 40.0f, 40.0f);
    const uint32_t bid = hut->GetHandle();
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Each call breaks one limit and has to raise the refusal counter by exactly one. Players 0 to
    // 9 are used as valid in these tests, so 10 and -1 lie just outside on either side.
    const Case cases[] = {
        {"attack units of player 10", [&] { m_Interface.UnitAttackPlayerUnit(id, 10); }},
        {"attack units of player -1", [&] { m_Interface.UnitAdvAttackPlayerUnit(id, 0xFFFFFFFF, 1, 0); }},
        {"morph for player 10", [&] { m_Interface.UnitMorphUnit(id, 5, 10); }},
        {"morph for player -1", [&] { m_Interface.UnitMorphUnit(id, 5, -1); }},
        {"morph to a type past the table", [&] { m_Interface.UnitMorphUnit(id, 0x80000000u, 0); }},
        {"animation state 72", [&] { m_Interface.UnitPlayAnimation(id, 72, 0); }},
        {"boulder above 0xFFFF", [&] { m_Interface.UnitPushBoulder(id, 0x10000, 0, 1); }},
        {"gear past the table", [&] { m_Interface.UnitGrantRiziruGear(id, 0xFFFFFFFF); }},
        {"a hut as a watchtower", [&] { m_Interface.UnitEnterWatchtower(id, bid, 1); }},
        {"building to player 10", [&] { m_Interface.BuildingChangePlayer(bid, 10); }},
        {"building morph past the table", [&] {
             unsigned int b = bid;
             m_Interface.BuildingMorphBuilding(b, 0xFFFFFFFF, 0);
         }},
    };
    for (const Case& c : cases) {
        const uint32_t refused = m_Interface.GetRefusedCalls();
        K_ClearLastRefusal();
        c.call();
        EXPECT_EQ(m_Interface.GetRefusedCalls(), refused + 1) << c.name;
        // The text may be empty, since a repeated reason for the same member writes no line: the
        // morph for player -1 follows the one for player 10. If there is a text, it has to start
        // with the name of a unit or building command.
        EXPECT_EQ(K_GetLastRefusal().rfind("level script: Unit", 0) == 0 ||
                      K_GetLastRefusal().rfind("level script: Building", 0) == 0 ||
                      K_GetLastRefusal().empty(),
                  true)
            << c.name << ": " << K_GetLastRefusal();
    }
    // The text was cleared before each case, so this line comes from the last one, the first
    // refusal of that member.
    EXPECT_EQ(K_GetLastRefusal(), "level script: BuildingMorphBuilding refused a type past its table");
    // The state after all the refused calls together: unit and hut still have the type, owner and
    // id they were made with.
    EXPECT_EQ(u->m_Type, 1);
    EXPECT_EQ(u->m_Player, 0);
    EXPECT_NE(u->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(u->m_Garrisoned, 0);
    EXPECT_EQ(RiziruScriptCommands::ResolveBuilding(bid), hut);
    EXPECT_EQ(hut->GetOwner(), 0);
    EXPECT_EQ(hut->m_Type, 6);

    // One line per member and reason in a game: again the same refusal writes nothing.
    K_ClearLastRefusal();
    m_Interface.UnitMorphUnit(id, 5, 11);
    EXPECT_EQ(K_GetLastRefusal(), "");
    m_Interface.UnitMorphUnit(id, 0x80000000u, 11); // another reason, first seen earlier too
    EXPECT_EQ(K_GetLastRefusal(), "");
    // A member that has not been refused in this test before, so a line is written again. This
    // shows that the two empty results above come from repetition.
    m_Interface.UnitSetHealth(id, 40000);
    EXPECT_EQ(K_GetLastRefusal(), "level script: UnitSetHealth refused an argument the game cannot take");

    // Ids that name nothing are not refusals: the command just does nothing.
    const uint32_t refused = m_Interface.GetRefusedCalls();
    m_Interface.UnitMountUnit(0xFFFF, id, 0, 1);
    m_Interface.UnitGuardUnit(id, 0x12345);
    // The id with one more bit set must not be cut down to its lower 16 bits, or u would become
    // invincible.
    m_Interface.UnitSetInvincible(0x10000 | id, 1);
    EXPECT_EQ(u->m_Invulnerable, 0);
    EXPECT_EQ(m_Interface.GetRefusedCalls(), refused);
}
