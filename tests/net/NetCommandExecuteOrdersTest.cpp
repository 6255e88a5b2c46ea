/*
 * Builds binary command records, runs them as player 1 and checks what each selected unit is made
 * to do. A record starts with its command id, followed by modifiers, points and handles in an
 * order that depends on the id. Results show up in three places: the unit's current order, the
 * text lines logged by the moves seam, and those logged by the buildings seam. Targets are looked
 * up in tables of facts which the tests fill by hand, so a target counts as gone simply by having
 * no entry. The logs grow with every run, so a test clears them before a command whose lines it
 * compares.
 */
#include "NetCommandExecuteTestWorld.h"

#include <functional>

namespace net_command_execute_orders_test {

using namespace net_command_execute_test;

// Gives the handle in decimal, as the logs print it, so an expected line can be built by joining
// strings. Literal handles follow the same rule: 0x111 appears in a line as 273.
std::string H(const Unit* pUnit) {
    return std::to_string(pUnit->GetHandle());
}

// An order of the family: type, flag A, flag B, target A, then target B and the kind word.
UnitOrder FamilyOrder(int32_t type, int32_t a, int32_t b, uint32_t target, int32_t targetB = 0,
                      int32_t kind = 0) {
    UnitOrder o;
    // Orders are compared as raw bytes with memcmp, so padding and the parameters not set below
    // must hold known zeros. Without this, two equal orders could differ in bytes nobody wrote.
    std::memset(&o, 0, sizeof o);
    o.m_Type = type;
    o.m_Commanded = a;
    o.m_CommandValue = b;
    o.m_Params[0] = int32_t(target);
    o.m_Params[1] = targetB;
    o.m_Params[2] = kind;
    return o;
}

// Returns the bits of the float, not its rounded value, because the parameters of an order are
// 32-bit integers that may carry a float. 2.5f becomes 0x40200000, whereas a cast would give 2.
int32_t FloatWord(float f) {
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

class SmartOrders : public ExecuteWorld {
protected:
    // Runs a smart order of one unit and compares its outcome: the unit's new current order when
    // `order` is given, and the moves seam's lines.
    struct Outcome {
        // Zero means the current order must stay the same byte for byte, and m_Order is then
        // ignored.
        int m_HasOrder;
        UnitOrder m_Order;
        std::vector<std::string> m_Moves;
    };
    // Clears only the moves log, so a caller that checks the buildings log must clear that one
    // itself. A failed ASSERT leaves this function but not the calling test, whose loop goes on
    // with its next case.
    void Expect(const char* what, Unit* pUnit, const Area& area, const Outcome& expected) {
        m_Moves.m_Calls.clear();
        // A copy, not the pointer: the command may rewrite the order in place, and the comparison
        // needs the old bytes.
        const UnitOrder before = *pUnit->GetCurrentOrder();
        ASSERT_EQ(Run(1, area), 1) << what;
        if (expected.m_HasOrder)
            ExpectCurrent(pUnit, expected.m_Order, what);
        else
            EXPECT_EQ(std::memcmp(pUnit->GetCurrentOrder(), &before, sizeof before), 0) << what;
        EXPECT_EQ(m_Moves.m_Calls, expected.m_Moves) << what;
    }
    static Outcome Gives(const UnitOrder& o, std::vector<std::string> moves = {}) {
        return Outcome{1, o, std::move(moves)};
    }
    // An outcome made of log lines alone. An empty list is a strong claim too: no order changed
    // and no move or attack was logged.
    static Outcome Calls(std::vector<std::string> moves) {
        UnitOrder none;
        std::memset(&none, 0, sizeof none);
        return Outcome{0, none, std::move(moves)};
    }
    // The clicked point is fixed at 20, 21, while the table test below puts its targets at 15, 16.
    // An expected line or parameter therefore shows which of the two positions was used.
    static Area OnUnit(uint32_t modifiers, const Unit* pTarget) {
        return Area().U16(38).U16(modifiers).F32(20.0f).F32(21.0f).U16(pTarget->GetHandle());
    }
};

// Every case gets a fresh unit and target, but the type rows set here hold for the whole table. A
// new case with type 85, 5 or 1 has to reckon with them.
TEST_F(SmartOrders, OnAUnitTheFirstMatchingRuleDecides) {
    TypeRow(85).m_AICategory = 1; // a support type with ability 11 in its second slot
    TypeRow(85).m_SpecialCommand[1] = 11;
    // A second ability in a later slot shows that the earlier one is chosen: the ally case expects
    // 11 in the order, not 4.
    TypeRow(85).m_SpecialCommand[2] = 4;
    TypeRow(5).m_ActionTargetFlag = 1; // peasants may be absorbed; type 1 absorbs (its word at 420)
    struct Case {
        const char* what;
        int32_t unitType;
        int32_t targetType, targetPlayer;
        uint32_t modifiers;
        std::function<void(Unit* pUnit, Unit* pTarget)> setUp;
        // A function rather than a value, because handles exist only after the units are created
        // inside the loop.
        std::function<Outcome(Unit* pUnit, Unit* pTarget)> outcome;
    };
    auto none = [](Unit*, Unit*) {};
    // Builds the outcome for a unit that just walks. The word is "order" for a plain click and
    // "queue" when the modifiers are 0x0C, and the destination is the clicked point, not the
    // target's position.
    auto moves = [](const char* how) {
        return [how](Unit* pUnit, Unit*) {
            return Calls({std::string("move ") + how + " " + H(pUnit) + " 20 21 00"});
        };
    };
    const Case cases[] = {
        {"a peasant leads a horse", 5, 79, 9, 0x10, none,
         [](Unit* pU, Unit* pT) {
             // Flag B is 1 because of the 0x10 modifier; the wild horse cases without it expect 0.
             // The 0xFFFF fills the place where a stable's handle goes when the horse is led into
             // one, and the last word is then 14 instead of 12.
             return Gives(FamilyOrder(13, 1, 1, pT->GetHandle(), 0xFFFF, 12),
                          {"mark81 " + H(pU) + " 0"});
         }},
        {"a soldier mounts it", 1, 79, 9, 0, none,
         [](Unit*, Unit* pT) { return Gives(FamilyOrder(6, 1, 0, pT->GetHandle())); }},
        {"a unit that may not mount walks there", 30, 79, 9, 0, none, moves("order")},
        {"a wild horse without a stable: walk", 5, 81, 9, 0, none, moves("order")},
        {"a wild horse with the clan's stable: lead it", 5, 81, 9, 0,
         [this](Unit*, Unit*) { m_Players.m_Stables.insert({1, 10}); },
         [](Unit* pU, Unit* pT) {
             // The mark81 line ends in 1 for horse type 81 and in 0 for type 79.
             return Gives(FamilyOrder(13, 1, 0, pT->GetHandle(), 0xFFFF, 12),
                          {"mark81 " + H(pU) + " 1"});
         }},
        {"a wild horse queued without a stable", 5, 81, 9, 0x0C, none,
         [](Unit* pU, Unit* pT) {
             // The same horse without a stable made the peasant walk when the modifiers were 0.
             // Queued with 0x0C, the lead order is given even though the clan has no stable.
             return Gives(FamilyOrder(13, 1, 0, pT->GetHandle(), 0xFFFF, 12),
                          {"mark81 " + H(pU) + " 1"});
         }},
        {"a wild horse another peasant claimed: walk", 5, 81, 9, 0x0C,
         [this](Unit*, Unit* pT) { pT->m_pClaimer = Create(5, 1); },
         moves("queue")},
        {"an enemy: attack", 1, 1, 2, 0x20, none,
         [](Unit* pU, Unit* pT) {
             // The line ends in 1 with the 0x20 modifier. Kind 0 is a unit target; building and
             // object targets log other kinds.
             return Calls({"attack order " + H(pU) + " kind 0 " + H(pT) + " 1"});
         }},
        {"an enemy in a tower is not attacked", 1, 1, 2, 0,
         [](Unit*, Unit* pT) { pT->m_Garrisoned = 1; }, moves("order")},
        {"an enemy a unit cannot attack: walk", 24, 1, 2, 0, none, moves("order")},
        {"an ally of a support unit: its first support ability", 85, 1, 1, 0, none,
         [](Unit*, Unit* pT) {
             // The ability takes the first parameter and the target's handle moves to the second.
             // Parameters 3 and 4 hold the target's own position as float bits, not the clicked
             // 20, 21.
             UnitOrder o = FamilyOrder(31, 1, 0, 11, int32_t(pT->GetHandle()), 0);
             o.m_Params[3] = FloatWord(pT->m_Position.x);
             o.m_Params[4] = FloatWord(pT->m_Position.y);
             o.m_Params[5] = 1;
             return Gives(o);
         }},
        {"an own unit that can be absorbed", 1, 5, 1, 0, none,
         [](Unit*, Unit* pT) {
             return Gives(FamilyOrder(43, 1, 0, pT->GetHandle(), FloatWord(2.5f)));
         }},
        {"a captive is freed with Ctrl", 1, 5, 2, 0x01,
         [this](Unit*, Unit* pT) {
             // The captive belongs to player 2, so the alliance is needed to keep it from counting
             // as an enemy to attack.
             m_Players.m_Allies.insert({1, 2});
             pT->ClearOrders(); // a captive's base order is 48
             // The base order sits at the last index, and it is still there after ClearOrders. Its
             // type is changed in place rather than by stacking an order on top.
             pT->GetOrderByIndex(pT->GetOrderCount() - 1)->m_Type = UnitOrders_Captive;
         },
         [](Unit*, Unit* pT) { return Gives(FamilyOrder(49, 1, 0, pT->GetHandle())); }},
        {"anything else: walk there", 5, 5, 1, 0x0C, none, moves("queue")},
    };
    for (const Case& c : cases) {
        // Stables and alliances belong to the players, not to the units, so they would outlive
        // their case. A stable left over from the fifth case would spoil the next one, which is
        // about having none.
        m_Players.m_Stables.clear();
        m_Players.m_Allies.clear();
        Unit* pUnit = Create(c.unitType, 1);
        Unit* pTarget = Create(c.targetType, c.targetPlayer, 15.0f, 16.0f);
        ASSERT_NE(pUnit, nullptr) << c.what;
        ASSERT_NE(pTarget, nullptr) << c.what;
        Select(1, {pUnit});
        // Must come before the outcome is built and the command is run, since both read the state
        // it sets.
        c.setUp(pUnit, pTarget);
        Expect(c.what, pUnit, OnUnit(c.modifiers, pTarget), c.outcome(pUnit, pTarget));
        // The units are not freed after their case, so links and flags put on the target by setUp
        // are undone here.
        pTarget->m_pClaimer = nullptr;
        pTarget->m_Garrisoned = 0;
    }
}

// Follows one order through the three things that can happen to it: merged into an equal order,
// placed behind the current one, or held back until the unit is free.
TEST_F(SmartOrders, AClickAgainRefreshesShiftQueuesAndABusyUnitKeepsItPending) {
    Unit* pPeasant = Create(5, 1);
    Unit* pHorse = Create(79, 9);
    Select(1, {pPeasant});
    const UnitOrder lead = FamilyOrder(13, 1, 0, pHorse->GetHandle(), 0xFFFF, 12);
    ASSERT_EQ(Run(1, OnUnit(0, pHorse)), 1);
    ExpectCurrent(pPeasant, lead, "first click");
    // Taken after the first click, so it already includes the lead order. The second click must
    // leave it alone and the Shift click must raise it by exactly one.
    const uint32_t count = pPeasant->GetOrderCount();
    // The second click finds the order and sets its flag B instead of stacking another.
    ASSERT_EQ(Run(1, OnUnit(0, pHorse)), 1);
    EXPECT_EQ(pPeasant->GetOrderCount(), count);
    UnitOrder refreshed = lead;
    refreshed.m_CommandValue = 1;
    ExpectCurrent(pPeasant, refreshed, "second click");
    // With Shift a second order goes behind the current one.
    ASSERT_EQ(Run(1, OnUnit(0x04, pHorse)), 1);
    EXPECT_EQ(pPeasant->GetOrderCount(), count + 1);
    // Still the refreshed order with flag B at 1: the queued order neither replaces the current
    // one nor resets its flag.
    ExpectCurrent(pPeasant, refreshed, "queued");

    // A unit in an uninterruptible action keeps the order as its pending order.
    Unit* pBusy = Create(1, 1);
    Select(1, {pBusy});
    // This alone makes the unit count as busy. The command still returns 1, but its order goes to
    // m_PendingOrder with m_PendingOrderFlag set, and the current order is not touched.
    pBusy->m_PendingOrderActive = 1;
    const UnitOrder before = *pBusy->GetCurrentOrder();
    ASSERT_EQ(Run(1, OnUnit(0, pHorse)), 1);
    ExpectCurrent(pBusy, before, "busy");
    EXPECT_EQ(pBusy->m_PendingOrderFlag, 1);
    const UnitOrder mount = FamilyOrder(6, 1, 0, pHorse->GetHandle());
    EXPECT_EQ(std::memcmp(&pBusy->m_PendingOrder, &mount, sizeof mount), 0);
}

// A target that vanished before the command arrives is an ordinary case: the command returns 1 and
// has no effect. The first half checks this with a unit selected, the second with an own building
// selected.
TEST_F(SmartOrders, AStaleTargetOrAnOwnSelectedBuildingGivesNoUnitAnOrder) {
    Unit* pUnit = Create(1, 1);
    Unit* pGone = Create(1, 2);
    // Read before the unit is freed, because the pointer must not be used afterwards. The number
    // stays useful as a handle to a unit that is gone.
    const uint32_t gone = pGone->GetHandle();
    gUnitManager.FreeUnit(pGone);
    Select(1, {pUnit});
    const UnitOrder before = *pUnit->GetCurrentOrder();
    // One stale target for each kind of lookup: 38 takes a unit, 51 an object listed under 11, and
    // 40 an object listed under 2. No table has an entry for 0x0777.
    ASSERT_EQ(Run(1, Area().U16(38).U16(0).F32(20.0f).F32(21.0f).U16(gone)), 1);
    ASSERT_EQ(Run(1, Area().U16(51).U16(0).F32(20.0f).F32(21.0f).U16(0x0777)), 1);
    ASSERT_EQ(Run(1, Area().U16(40).U16(0).U16(0).F32(20.0f).F32(21.0f).U16(0x0777)), 1);
    EXPECT_TRUE(m_Moves.m_Calls.empty());
    EXPECT_EQ(std::memcmp(pUnit->GetCurrentOrder(), &before, sizeof before), 0);

    // With an own building selected the target's point becomes its rally point; a stale
    // target still does nothing.
    Unit* pEnemy = Create(1, 2);
    m_Services.m_Objects[{2, 0x0778}] = CommandObjectFacts();
    m_Services.m_Objects[{11, 0x0779}] = CommandObjectFacts();
    // Command 3 selects building 0x101, which the log prints as 257. The unit selected earlier
    // gets no move from the commands that follow.
    ASSERT_EQ(Run(1, Area().U16(3).U16(0x101)), 1);
    m_Buildings.m_Calls.clear();
    ASSERT_EQ(Run(1, Area().U16(38).U16(0x03).F32(20.0f).F32(21.0f).U16(pEnemy->GetHandle())), 1);
    ASSERT_EQ(Run(1, Area().U16(38).U16(0x03).F32(20.0f).F32(21.0f).U16(gone)), 1);
    ASSERT_EQ(Run(1, Area().U16(51).U16(0x03).F32(20.0f).F32(21.0f).U16(0x0779)), 1);
    ASSERT_EQ(Run(1, Area().U16(40).U16(0).U16(0).F32(22.0f).F32(23.0f).U16(0x0777)), 1);
    ASSERT_EQ(Run(1, Area().U16(40).U16(0).U16(0).F32(22.0f).F32(23.0f).U16(0x0778)), 1);
    // Five commands leave three lines, since the stale unit and object 0x0777 add none. The lines
    // end in 10 for modifiers 0x03 and in 00 for modifiers 0.
    EXPECT_EQ(m_Buildings.m_Calls,
              (std::vector<std::string>{"rally 257 20 21 10", "rally 257 20 21 10",
                                        "rally 257 22 23 00"}));
    EXPECT_TRUE(m_Moves.m_Calls.empty());
}

class BuildingTargets : public SmartOrders {
protected:
    // Unlike the unit record, this one has a target mode word between the modifiers and the point.
    // Leaving it out would shift every later field.
    static Area OnBuilding(uint32_t modifiers, uint32_t targetMode, uint32_t building) {
        return Area().U16(39).U16(modifiers).U16(targetMode).F32(20.0f).F32(21.0f).U16(building);
    }
    // Creates the entry if it is absent, but on an existing one it sets just these three fields
    // and keeps the others. It is marked complete because an unfinished building makes a peasant
    // help build it.
    CommandBuildingFacts& Own(uint32_t handle, int32_t type) {
        CommandBuildingFacts& b = m_Buildings.m_Facts[handle];
        b.m_Owner = 1;
        b.m_Type = type;
        b.m_Complete = 1;
        return b;
    }
};

TEST_F(BuildingTargets, EachUnitTakesTheFirstRuleThatFits) {
    TypeRow(1).m_Open98 = 1; // soldiers may enter watchtowers
    const uint32_t kTarget = 0x111;
    struct Case {
        const char* what;
        int32_t unitType;
        uint32_t modifiers, targetMode;
        std::function<void(CommandBuildingFacts& b, Unit* pUnit)> setUp;
        std::function<Outcome(Unit* pUnit)> outcome;
        // Says whether the log must hold "image 273". The refresh follows the rule that matched
        // rather than a new order: the gear case gives no order and still refreshes, while the
        // walking cases do not.
        int refreshed;
    };
    // The inner lambda captures by value because it outlives the call that made it; references to
    // these parameters would dangle by the time the loop runs.
    auto order = [](int32_t type, int32_t b = 0, int32_t targetB = 0, int32_t kind = 0) {
        return [=](Unit*) { return Gives(FamilyOrder(type, 1, b, 0x111, targetB, kind)); };
    };
    auto walks = [](Unit* pU) { return Calls({"move order " + H(pU) + " 20 21 00"}); };
    const Case cases[] = {
        {"an enemy's building is attacked", 1, 0x10, 0,
         [](CommandBuildingFacts& b, Unit*) { b.m_Owner = 2; },
         [](Unit* pU) { return Calls({"attack order " + H(pU) + " kind 1 273 1"}); }, 1},
        {"a peasant puts out a fire", 24, 0, 0,
         [](CommandBuildingFacts& b, Unit*) {
             // The owner is player 2, yet the building is not attacked: the fire decides for this
             // unit type. Flag B is 1 here although the modifiers are 0.
             b.m_Owner = 2;
             b.m_Burning = 1;
         },
         order(9, 1), 1},
        {"a peasant repairs in target mode", 5, 0, 1,
         [](CommandBuildingFacts& b, Unit*) { b.m_Damaged = 1; }, order(17), 1},
        {"a soldier enters an empty watchtower", 1, 0, 0,
         [](CommandBuildingFacts& b, Unit*) { b.m_Watchtower = 1; }, order(34), 1},
        {"a soldier takes gear", 1, 0, 0,
         [](CommandBuildingFacts& b, Unit*) { b.m_Type = 7; }, order(28), 1},
        {"gear a building already gives out: nothing", 1, 0, 0,
         [](CommandBuildingFacts& b, Unit*) {
             b.m_Type = 7;
             // The only difference from the case before. The soldier neither takes the gear nor
             // walks to the point.
             b.m_EquipsUnit = 1;
         },
         [](Unit*) { return Calls({}); }, 1},
        {"a soldier enters to be trained", 1, 0, 0,
         [this](CommandBuildingFacts& b, Unit*) {
             b.m_TypeEnabled = 1;
             // Pairs a building handle with a unit type: 0x111 trains type 1. The type must also
             // be enabled, which the line above sets.
             m_Buildings.m_Trains.insert({0x111, 1});
         },
         order(27), 1},
        {"the unit type the building takes in docks", 1, 0, 0,
         [](CommandBuildingFacts& b, Unit*) { b.m_EnteringUnitType = 1; }, order(45), 1},
        {"a soldier at an own building walks", 1, 0, 0, [](CommandBuildingFacts&, Unit*) {},
         walks, 0},
        {"a peasant helps build", 5, 0, 0,
         [](CommandBuildingFacts& b, Unit*) { b.m_Complete = 0; }, order(19), 1},
        {"a peasant fetches water at a well", 5, 0, 0,
         [](CommandBuildingFacts& b, Unit*) { b.m_Type = 40; }, order(12, 0, 0xFFFF, 6), 1},
        {"a peasant with rice stores it", 5, 0, 0,
         [](CommandBuildingFacts& b, Unit* pU) {
             // The hut is the same for both loads, and what the peasant carries picks the order:
             // 21 with 34 for rice, 22 with 36 for water.
             b.m_PeasantHut = 1;
             pU->m_CarriedRice = 1;
         },
         order(21, 0, 34), 1},
        {"a peasant with water stores it", 5, 0, 0,
         [](CommandBuildingFacts& b, Unit* pU) {
             b.m_PeasantHut = 1;
             pU->m_CarriedWater = 1;
         },
         order(22, 0, 36), 1},
        {"a peasant takes an empty stable's horse", 5, 0, 0,
         [](CommandBuildingFacts& b, Unit*) {
             b.m_Stable = 1;
             b.m_HeldUnits = 1;
         },
         order(23, 0, 32), 1},
        {"a peasant at an undamaged building walks", 5, 0, 0,
         [](CommandBuildingFacts&, Unit*) {}, walks, 0},
    };
    for (const Case& c : cases) {
        // Own resets only three fields, so a flag such as m_Burning from an earlier case would
        // survive without the erase.
        m_Buildings.m_Facts.erase(kTarget);
        m_Buildings.m_Trains.clear();
        CommandBuildingFacts& b = Own(kTarget, 4);
        Unit* pUnit = Create(c.unitType, 1);
        Select(1, {pUnit});
        c.setUp(b, pUnit);
        // Expect clears the moves log but not this one, which is compared after it returns.
        m_Buildings.m_Calls.clear();
        Expect(c.what, pUnit, OnBuilding(c.modifiers, c.targetMode, kTarget), c.outcome(pUnit));
        EXPECT_EQ(m_Buildings.m_Calls,
                  c.refreshed ? std::vector<std::string>{"image 273"} : std::vector<std::string>{})
            << c.what;
        pUnit->m_CarriedRice = pUnit->m_CarriedWater = 0;
    }
}

// With a claimed horse the click on the stable becomes a lead order: the horse is target A and the
// stable target B. Compare the peasant without a horse, who gets order 23 to take one out.
TEST_F(BuildingTargets, APeasantLeadsItsHorseIntoTheStable) {
    Unit* pPeasant = Create(5, 1);
    Unit* pHorse = Create(79, 9);
    pPeasant->m_pClaimedHorse = pHorse;
    Own(0x111, 10).m_Stable = 1;
    Select(1, {pPeasant});
    ASSERT_EQ(Run(1, OnBuilding(0, 0, 0x111)), 1);
    ExpectCurrent(pPeasant, FamilyOrder(13, 1, 0, pHorse->GetHandle(), 0x111, 14), "stable");
    EXPECT_EQ(m_Moves.m_Calls, std::vector<std::string>{"mark81 " + H(pPeasant) + " 0"});
    pPeasant->m_pClaimedHorse = nullptr;
}

TEST_F(BuildingTargets, WithAnOwnBuildingSelectedOnlyItsRallyPointOrItsOccupantChanges) {
    Unit* pUnit = Create(1, 1);
    Select(1, {pUnit});
    Own(0x111, 4);
    ASSERT_EQ(Run(1, Area().U16(3).U16(0x101)), 1);
    m_Buildings.m_Calls.clear();
    // The rally point goes to the bone of the target, or the point when it has none; the image
    // is refreshed for an own target only.
    ASSERT_EQ(Run(1, OnBuilding(0x01, 0, 0x202)), 1);
    ASSERT_EQ(Run(1, OnBuilding(0x30, 0, 0x111)), 1);
    // Building 0x202 has a bone at 33, 34, which replaces the clicked 20, 21; 0x111 has none and
    // keeps the click. Only 0x111 is the sender's, so there is one image line for two commands.
    EXPECT_EQ(m_Buildings.m_Calls, (std::vector<std::string>{"rally 257 33 34 10",
                                                             "rally 257 20 21 01", "image 273"}));
    EXPECT_TRUE(m_Moves.m_Calls.empty());

    // A tower's occupant moves over to an empty tower of the sender's.
    Unit* pOccupant = Create(1, 1);
    // The occupant is never selected itself. It is found through the selected tower, so this
    // handle is what links the command to the unit.
    Own(0x121, 53).m_Occupant = pOccupant->GetHandle();
    Own(0x122, 53);
    ASSERT_EQ(Run(1, Area().U16(3).U16(0x121)), 1);
    ASSERT_EQ(Run(1, OnBuilding(0, 0, 0x122)), 1);
    UnitOrder teleport = Order(UnitOrders_TeleportWatchtower, 0);
    // The destination comes first and the tower being left second.
    teleport.m_Params[0] = 0x122;
    teleport.m_Params[1] = 0x121;
    teleport.m_Params[2] = 48;
    ExpectCurrent(pOccupant, teleport, "occupant");
    EXPECT_TRUE(m_Moves.m_Calls.empty());
}

// The boulder goes to the first selected unit alone and the rest walk to the point. The object
// tables are keyed by kind and handle, where 2 is a world object, 3 a static object and 11 a magic
// object.
TEST_F(SmartOrders, OnAWorldObjectOnlyOneUnitPushesTheBoulder) {
    CommandObjectFacts boulder;
    boulder.m_Boulder = 1;
    CommandObjectFacts rolling = boulder;
    rolling.m_Speed = 0.2f;
    CommandObjectFacts field;
    field.m_RiceField = 1;
    CommandObjectFacts load;
    load.m_Load = 1;
    m_Services.m_Objects[{2, 0x31}] = boulder;
    m_Services.m_Objects[{2, 0x32}] = rolling;
    m_Services.m_Objects[{2, 0x33}] = field;
    m_Services.m_Objects[{2, 0x34}] = load;
    Unit* pFirst = Create(1, 1);
    Unit* pSecond = Create(1, 1);
    Select(1, {pFirst, pSecond});
    auto on = [](uint32_t targetMode, uint32_t object) {
        return Area().U16(40).U16(0).U16(targetMode).F32(20.0f).F32(21.0f).U16(object);
    };
    ASSERT_EQ(Run(1, on(0, 0x31)), 1);
    ExpectCurrent(pFirst, FamilyOrder(25, 1, 0, 0x31), "pusher");
    EXPECT_EQ(m_Moves.m_Calls, std::vector<std::string>{"move order " + H(pSecond) + " 20 21 00"});
    m_Moves.m_Calls.clear();
    ASSERT_EQ(Run(1, on(0, 0x32)), 1); // a rolling boulder is not pushed
    // Nobody pushes now, so both selected units walk and two lines are logged instead of one.
    EXPECT_EQ(m_Moves.m_Calls.size(), 2u);

    Unit* pPeasant = Create(5, 1);
    Select(1, {pPeasant});
    struct Case {
        const char* what;
        uint32_t targetMode, object;
        int watering;
        UnitOrder expected;
    };
    // Watering needs both the target mode and the player's option. Taking away either one turns
    // the same click on the field into a harvest.
    const Case cases[] = {
        {"water the field in target mode", 1, 0x33, 1, FamilyOrder(24, 1, 0, 0x33, 0xFFFF, 40)},
        {"harvest the field", 0, 0x33, 1, FamilyOrder(11, 1, 0, 0x33, 0xFFFF, 0)},
        {"harvest without the watering option", 1, 0x33, 0, FamilyOrder(11, 1, 0, 0x33, 0xFFFF, 0)},
        {"pick up a load", 0, 0x34, 1, FamilyOrder(30, 1, 0, 0x34, 38)},
    };
    for (const Case& c : cases) {
        m_Players.m_Watering = c.watering;
        // Needed between cases: a harvest that finds a watering order for the same field refreshes
        // it instead of stacking its own, so the second case would still see type 24.
        pPeasant->ClearOrders();
        ASSERT_EQ(Run(1, on(c.targetMode, c.object)), 1) << c.what;
        ExpectCurrent(pPeasant, c.expected, c.what);
    }
}

// Three units are selected, but the one in a tower and the one of player 2 are passed over. That
// is why each expected list names pOwn alone.
TEST_F(SmartOrders, AttacksOnObjectsGoToEveryEligibleUnit) {
    CommandObjectFacts plain;
    plain.m_Type = 3;
    CommandObjectFacts tree = plain;
    tree.m_Type = 55;
    CommandObjectFacts magic;
    magic.m_Attackable = 1;
    magic.m_Owner = 2;
    CommandObjectFacts friendly = magic;
    friendly.m_Owner = 1;
    m_Services.m_Objects[{2, 0x41}] = plain;
    m_Services.m_Objects[{2, 0x42}] = tree;
    m_Services.m_Objects[{3, 0x43}] = plain;
    m_Services.m_Objects[{11, 0x44}] = magic;
    m_Services.m_Objects[{11, 0x45}] = friendly;
    Unit* pOwn = Create(1, 1);
    Unit* pTower = Create(1, 1);
    Unit* pEnemy = Create(1, 2);
    Select(1, {pOwn, pTower, pEnemy});
    pTower->m_Garrisoned = 1;
    const std::string own = H(pOwn);
    struct Case {
        const char* what;
        Area area;
        std::vector<std::string> calls;
    };
    // Handles are decimal in the lines, so 0x41 reads 65 and 0x43 reads 67. Commands 43 and 7
    // reach the same kind 3 attack; the final digit is 1 where the modifiers are 0x10.
    const Case cases[] = {
        {"world object", Area().U16(42).U16(0x0C).F32(1).F32(2).U16(0x41),
         {"attack queue " + own + " kind 2 65 0"}},
        {"world object of types 54 to 56: nothing", Area().U16(42).U16(0).F32(1).F32(2).U16(0x42),
         {}},
        {"static object (43)", Area().U16(43).U16(0x10).F32(1).F32(2).U16(0x43),
         {"attack order " + own + " kind 3 67 1"}},
        {"static object (7)", Area().U16(7).U16(0).F32(1).F32(2).U16(0x43),
         {"attack order " + own + " kind 3 67 0"}},
        {"gone", Area().U16(43).U16(0).F32(1).F32(2).U16(0x99), {}},
        {"an enemy's magic object", Area().U16(51).U16(0).F32(5).F32(6).U16(0x44),
         {"attack order " + own + " kind 11 68 0"}},
        {"an own magic object: walk", Area().U16(51).U16(0).F32(5).F32(6).U16(0x45),
         {"move order " + own + " 5 6 00"}},
    };
    for (const Case& c : cases) {
        m_Moves.m_Calls.clear();
        ASSERT_EQ(Run(1, c.area), 1) << c.what;
        EXPECT_EQ(m_Moves.m_Calls, c.calls) << c.what;
    }
    pTower->m_Garrisoned = 0;
}

// Of the three selected units only the sender's own peasant may build. The soldier is the wrong
// type and the other peasant belongs to player 2.
TEST_F(SmartOrders, PlacingABuildingGivesTheSendersPeasantsOneBuildOrder) {
    Unit* pPeasant = Create(5, 1);
    Unit* pSoldier = Create(1, 1);
    Unit* pOther = Create(5, 2);
    Select(1, {pPeasant, pSoldier, pOther});
    const UnitOrder soldierBefore = *pSoldier->GetCurrentOrder();
    Area area;
    area.U16(6).U16(12);
    const float floats[9] = {1, 2, 3, 4, 5, 0.5f, 0.25f, 0.125f, 1};
    for (float f : floats) area.F32(f);
    area.U16(0x11);
    ASSERT_EQ(Run(1, area), 1);
    UnitOrder build = FamilyOrder(18, 1, 1, 12, 0, 0);
    build.m_Params[3] = build.m_Params[4] = 0xFFFF;
    // The nine floats follow in record order as raw bits in parameters 5 to 13, after the two
    // 0xFFFF words in 3 and 4.
    for (uint32_t i = 0; i < 9; ++i) build.SetParamFloat(5 + i, floats[i]);
    ExpectCurrent(pPeasant, build, "peasant");
    EXPECT_EQ(std::memcmp(pSoldier->GetCurrentOrder(), &soldierBefore, sizeof soldierBefore), 0);
    EXPECT_NE(pOther->GetCurrentOrderType(), 18);
    // A type the sender cannot afford builds nothing.
    pPeasant->ClearOrders();
    Area poor = area;
    // Bytes 0 and 1 are the command id, so byte 2 is the low byte of the building type. This turns
    // type 12 into 99 and leaves the rest of the record as it was.
    poor.m_Bytes[2] = 99;
    ASSERT_EQ(Run(1, poor), 1);
    EXPECT_NE(pPeasant->GetCurrentOrderType(), 18);
}

// The steps share their units and seams, so their order matters: orders left by one step can be
// taken as repeats by the next, which is why ClearOrders stands between some of them.
TEST_F(SmartOrders, RepairTrainAbilityWaterAndSupportCommands) {
    TypeRow(85).m_AICategory = 1;
    TypeRow(85).m_SpecialCommand[0] = 16;
    Unit* pSoldier = Create(1, 1);
    Select(1, {pSoldier});
    // 18: a stale building is a race, not a fault; a destroyed one gets no repairs.
    ASSERT_EQ(Run(1, Area().U16(18).U16(0).U16(0x999)), 1);
    m_Buildings.m_Facts[0x131].m_Owner = 2;
    m_Buildings.m_Facts[0x131].m_Destroyed = 1;
    ASSERT_EQ(Run(1, Area().U16(18).U16(0).U16(0x131)), 1);
    EXPECT_NE(pSoldier->GetCurrentOrderType(), 17);
    ASSERT_EQ(Run(1, Area().U16(18).U16(0x13).U16(0x202)), 1);
    UnitOrder repair = Order(17, 0);
    repair.m_Commanded = 1;
    repair.m_CommandValue = 1;
    repair.m_Params[0] = 0x202; // the building the repair step works on
    repair.m_Params[1] = 0x202;
    ExpectCurrent(pSoldier, repair, "repair");
    const uint32_t count = pSoldier->GetOrderCount();
    // The high bit on the id queues the order even though the modifiers are 0. The count rises by
    // one, so the equal repair already held is not merged with it.
    ASSERT_EQ(Run(1, Area().U16(18 | 0x8000).U16(0).U16(0x202)), 1);
    EXPECT_EQ(pSoldier->GetOrderCount(), count + 1);

    // 10: a unit the building trains enters; the others walk to the point. (A repair already
    // held on the building counts as the same order and is kept.)
    pSoldier->ClearOrders();
    Unit* pPeasant = Create(5, 1);
    Select(1, {pSoldier, pPeasant});
    m_Buildings.m_Trains.insert({0x202, 1});
    m_Moves.m_Calls.clear();
    ASSERT_EQ(Run(1, Area().U16(10).U16(0).F32(8).F32(9).U16(0x202).U32(0)), 1);
    ExpectCurrent(pSoldier, FamilyOrder(27, 1, 0, 0x202), "train");
    EXPECT_EQ(m_Moves.m_Calls, std::vector<std::string>{"move order " + H(pPeasant) + " 8 9 00"});

    // 15: a unit with the ability uses it at the record's point; others walk to the target.
    Unit* pSupport = Create(85, 1);
    Unit* pTarget = Create(1, 2, 40.0f, 41.0f);
    Select(1, {pSupport, pPeasant});
    m_Moves.m_Calls.clear();
    // The record carries its own point, 3, 4, which only the unit with the ability uses. The
    // peasant lacks it and is sent to the target's position, 40, 41.
    ASSERT_EQ(Run(1, Area().U16(15).U16(0).U16(16).U16(pTarget->GetHandle()).U16(0).F32(3).F32(4)),
              1);
    UnitOrder ability = FamilyOrder(31, 1, 0, 16, int32_t(pTarget->GetHandle()), 0);
    ability.SetParamFloat(3, 3.0f);
    ability.SetParamFloat(4, 4.0f);
    ability.m_Params[5] = 1;
    ExpectCurrent(pSupport, ability, "ability");
    EXPECT_EQ(m_Moves.m_Calls, std::vector<std::string>{"move order " + H(pPeasant) + " 40 41 00"});

    // 48: only the sender's support units, on an ally, at the target's position.
    Unit* pFriend = Create(1, 3, 44.0f, 45.0f);
    // The unit still holds order 31 from the step above, which would defeat the check that nothing
    // was given to it.
    pSupport->ClearOrders();
    ASSERT_EQ(Run(1, Area().U16(48).U16(0).F32(0).F32(0).U16(pFriend->GetHandle())), 1);
    EXPECT_NE(pSupport->GetCurrentOrderType(), 31); // not allied
    m_Players.m_Allies.insert({1, 3});
    // The record's point is 0, 0 and is not used: the order below carries the friend's position,
    // 44, 45.
    ASSERT_EQ(Run(1, Area().U16(48).U16(0).F32(0).F32(0).U16(pFriend->GetHandle())), 1);
    UnitOrder support = FamilyOrder(31, 1, 0, 16, int32_t(pFriend->GetHandle()), 0);
    support.SetParamFloat(3, 44.0f);
    support.SetParamFloat(4, 45.0f);
    support.m_Params[5] = 1;
    ExpectCurrent(pSupport, support, "support");

    // 41: the nearest source for a peasant, the selected building's rally point at the source.
    CommandObjectFacts source;
    source.m_X = 60.0f;
    source.m_Y = 61.0f;
    m_Services.m_Objects[{3, 0x51}] = source; // a static object
    m_Services.m_Source = 0x51;
    Select(1, {pPeasant, pSoldier});
    ASSERT_EQ(Run(1, Area().U16(3).U16(0x101)), 1);
    m_Moves.m_Calls.clear();
    m_Buildings.m_Calls.clear();
    // Unlike the clicks on a unit, building or object, this command serves the selected building
    // and the selected units together. The building rallies at the source, 60, 61, while the
    // soldier walks to the record's point, 7, 8.
    ASSERT_EQ(Run(1, Area().U16(41).U16(0).F32(7).F32(8).U16(1)), 1);
    EXPECT_EQ(m_Buildings.m_Calls, std::vector<std::string>{"rally 257 60 61 00"});
    // The last word is 7 for a source that is a static object; fetching from a well building gives
    // 6.
    ExpectCurrent(pPeasant, FamilyOrder(12, 1, 0, 0x51, 0xFFFF, 7), "fetch water");
    EXPECT_EQ(m_Moves.m_Calls, std::vector<std::string>{"move order " + H(pSoldier) + " 7 8 00"});

    // 8: peasants water the field only with the option on.
    m_Services.m_Objects[{2, 0x33}] = CommandObjectFacts();
    pPeasant->ClearOrders();
    m_Players.m_Watering = 0;
    ASSERT_EQ(Run(1, Area().U16(8).U16(0).F32(0).F32(0).U16(0x33).U32(0)), 1);
    EXPECT_NE(pPeasant->GetCurrentOrderType(), 24);
    m_Players.m_Watering = 1;
    ASSERT_EQ(Run(1, Area().U16(8).U16(0).F32(0).F32(0).U16(0x33).U32(0)), 1);
    ExpectCurrent(pPeasant, FamilyOrder(24, 1, 0, 0x33, 0xFFFF, 40), "water rice");
}

TEST_F(SmartOrders, CorpsesAndSupportUnitsWithoutAbilities) {
    Unit* pAbsorber = Create(1, 1);
    Unit* pCorpse = Create(1, 2);
    Unit* pSupport = Create(85, 1);
    Unit* pFriend = Create(1, 1);
    TypeRow(85).m_AICategory = 1; // no ability in its slots
    pAbsorber->m_Type = 19;        // no row of type 19 in the test data: made so for the command
    // A dying current order is what makes the target a corpse. The absorber then gets order 44
    // instead of the 43 used on a living unit, with the same 2.5 as second parameter.
    pCorpse->GetCurrentOrder()->m_Type = UnitOrders_Die;
    Select(1, {pAbsorber});
    ASSERT_EQ(Run(1, OnUnit(0, pCorpse)), 1);
    ExpectCurrent(pAbsorber, FamilyOrder(44, 1, 0, pCorpse->GetHandle(), FloatWord(2.5f)),
                  "corpse");
    // Put back before the next command runs, because type 19 has no row to look up.
    pAbsorber->m_Type = 1;
    // A support unit without a support ability does nothing at all on an ally.
    Select(1, {pSupport});
    const UnitOrder before = *pSupport->GetCurrentOrder();
    m_Moves.m_Calls.clear();
    ASSERT_EQ(Run(1, OnUnit(0, pFriend)), 1);
    EXPECT_EQ(std::memcmp(pSupport->GetCurrentOrder(), &before, sizeof before), 0);
    EXPECT_TRUE(m_Moves.m_Calls.empty());
}

// Each case plants an order first and then sends a command that may match it. What counts as a
// repeat depends on the target, and a match does not always change the order it finds.
TEST_F(SmartOrders, RepeatsOfTheSpecialMembers) {
    Unit* pPeasant = Create(24, 1); // a peasant that attacks nothing
    Select(1, {pPeasant});
    CommandObjectFacts field;
    field.m_RiceField = 1;
    m_Services.m_Objects[{2, 0x33}] = field;
    CommandBuildingFacts& fire = m_Buildings.m_Facts[0x141];
    fire.m_Owner = 2;
    fire.m_Burning = 1;
    struct Case {
        const char* what;
        UnitOrder given; // the unit's order before the command
        Area area;
        int32_t currentType, currentFlagB;
        // Zero means the order count is not checked, as in the last case, where the harvest for
        // 0x33 becomes current although a watering order for 0x34 was held.
        int sameCount;
    };
    const Case cases[] = {
        {"harvest refreshes a watering order", FamilyOrder(24, 1, 0, 0x33, 0xFFFF, 40),
         Area().U16(40).U16(0).U16(0).F32(1).F32(1).U16(0x33), 24, 1, 1},
        {"extinguish finds its order and does nothing", FamilyOrder(9, 1, 0, 0x141),
         Area().U16(39).U16(0).U16(0).F32(1).F32(1).U16(0x141), 9, 0, 1},
        {"another target is no repeat", FamilyOrder(24, 1, 0, 0x34, 0xFFFF, 40),
         Area().U16(40).U16(0).U16(0).F32(1).F32(1).U16(0x33), 11, 0, 0},
    };
    for (const Case& c : cases) {
        pPeasant->ClearOrders();
        ASSERT_EQ(pPeasant->SetOrder(&c.given), 1) << c.what;
        const uint32_t count = pPeasant->GetOrderCount();
        ASSERT_EQ(Run(1, c.area), 1) << c.what;
        EXPECT_EQ(pPeasant->GetCurrentOrderType(), c.currentType) << c.what;
        EXPECT_EQ(pPeasant->GetCurrentOrder()->m_CommandValue, c.currentFlagB) << c.what;
        if (c.sameCount) {
            EXPECT_EQ(pPeasant->GetOrderCount(), count) << c.what;
        }
    }
}

// Both stables hold one unit and differ in building type, which decides who gets in: the rider
// enters type 10 and the ranged unit type 68. In each run the other unit walks to the point.
TEST_F(BuildingTargets, SoldiersEnterStablesTheirTypeRides) {
    TypeRow(1).m_RideableHorseType = 79;
    TypeRow(30).m_FollowerCapacity = 1;
    CommandBuildingFacts& stable = Own(0x111, 10);
    stable.m_Stable = 1;
    stable.m_HeldUnits = 1;
    CommandBuildingFacts& special = Own(0x112, 68);
    special.m_Stable = 1;
    special.m_HeldUnits = 1;
    Unit* pRider = Create(1, 1);
    Unit* pRanged = Create(30, 1);
    Select(1, {pRider, pRanged});
    m_Moves.m_Calls.clear();
    ASSERT_EQ(Run(1, OnBuilding(0, 0, 0x111)), 1);
    ExpectCurrent(pRider, FamilyOrder(23, 1, 0, 0x111, 32), "rider");
    EXPECT_EQ(m_Moves.m_Calls, std::vector<std::string>{"move order " + H(pRanged) + " 20 21 00"});
    m_Moves.m_Calls.clear();
    pRider->ClearOrders();
    ASSERT_EQ(Run(1, OnBuilding(0, 0, 0x112)), 1);
    ExpectCurrent(pRanged, FamilyOrder(23, 1, 0, 0x112, 32), "type 68");
    EXPECT_EQ(m_Moves.m_Calls, std::vector<std::string>{"move order " + H(pRider) + " 20 21 00"});
}

TEST_F(SmartOrders, AUnitInATowerIsSkippedByEveryOrderCommand) {
    Unit* pTower = Create(1, 1);
    Unit* pPeasant = Create(5, 1);
    Unit* pTarget = Create(1, 2);
    CommandObjectFacts object;
    object.m_Boulder = 1;
    // The same handle is listed under all three object kinds, so commands on objects find a live
    // target. A missing order then shows that the unit was skipped, not that the target was stale.
    m_Services.m_Objects[{2, 0x31}] = object;
    m_Services.m_Objects[{3, 0x31}] = object;
    m_Services.m_Objects[{11, 0x31}] = object;
    m_Services.m_Source = 0x31;
    m_Buildings.m_Trains.insert({0x202, 1});
    const uint32_t target = pTarget->GetHandle();
    const Area areas[] = {
        Area().U16(7).U16(0).F32(1).F32(1).U16(0x31),
        Area().U16(8).U16(0).F32(1).F32(1).U16(0x31).U32(0),
        Area().U16(10).U16(0).F32(1).F32(1).U16(0x202).U32(0),
        Area().U16(11).U16(0).U16(target).U16(0),
        Area().U16(12).U16(0).F32(1).F32(1),
        Area().U16(13),
        Area().U16(14),
        Area().U16(15).U16(0).U16(4).U16(target).U16(0).F32(1).F32(1),
        Area().U16(18).U16(0).U16(0x202),
        Area().U16(37).U16(0).F32(1).F32(1),
        Area().U16(38).U16(0).F32(1).F32(1).U16(target),
        Area().U16(39).U16(0).U16(1).F32(1).F32(1).U16(0x202),
        Area().U16(40).U16(0).U16(1).F32(1).F32(1).U16(0x31),
        Area().U16(41).U16(0).F32(1).F32(1).U16(1),
        Area().U16(42).U16(0).F32(1).F32(1).U16(0x31),
        Area().U16(43).U16(0).F32(1).F32(1).U16(0x31),
        Area().U16(44).U16(0).F32(1).F32(1),
        Area().U16(51).U16(0).F32(1).F32(1).U16(0x31),
    };
    for (Unit* pUnit : {pTower, pPeasant}) {
        Select(1, {pUnit});
        // Set after the selection, so the unit is selected as usual and has to be skipped when the
        // command is carried out.
        pUnit->m_Garrisoned = 1;
        const UnitOrder before = *pUnit->GetCurrentOrder();
        const uint32_t count = pUnit->GetOrderCount();
        // Orders are not reset between records, since none may change them. If one does, the
        // records after it fail as well, so the first id reported is the one to look at.
        for (const Area& area : areas) {
            m_Moves.m_Calls.clear();
            const int id = area.m_Bytes[0];
            ASSERT_EQ(Run(1, area), 1) << id;
            EXPECT_EQ(std::memcmp(pUnit->GetCurrentOrder(), &before, sizeof before), 0) << id;
            EXPECT_EQ(pUnit->GetOrderCount(), count) << id;
            // Checked as well because an order for a unit that cannot take it now could be parked
            // as pending and leave the current order unchanged.
            EXPECT_EQ(pUnit->m_PendingOrderFlag, 0) << id;
            for (const std::string& line : m_Moves.m_Calls) {
                // The spaces on both sides make the handle match as a whole word; handle 5 would
                // otherwise be found inside 15. Lines about other units are allowed.
                EXPECT_EQ(line.find((std::string(1, ' ') += H(pUnit)) += ' '), std::string::npos)
                    << id << ": " << line;
            }
        }
        pUnit->m_Garrisoned = 0;
    }
}

} // namespace net_command_execute_orders_test

