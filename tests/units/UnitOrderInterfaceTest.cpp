// A unit's orders as commands, scripts and behaviours give them: the garrison filter, the resets
// before a new order, the follow-ups the unit puts on top when an order is interrupted, the
// stand-ground rule, the peasant job filing, the queries, and the program's own check of the
// current order's type.
#include "UnitTestWorld.h"
#include "k_standard/K_Fatal.h"
#include "support/TestHooks.h"
#include "units/OrderSeams.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace unitorderinterface_test {

using namespace unit_test_world;
using testing_support::Boxes;
using testing_support::ClearBoxes;
using testing_support::ExitRequested;

// Orders are written as in the queue tests: "T", "T/M" with mode M, "T:P" with P0 = P, and here
// also "T.S" with P2 = S (a behaviour's state) and "T!" with the commanded flag.
UnitOrder ParseOrder(const std::string& word) {
    // Value-initialised, so the parameters a word does not name are 0.
    UnitOrder order{};
    order.m_Mode = kOrderModeNormal;
    std::istringstream in(word);
    in >> order.m_Type;
    // Each mark is followed by its number, except "!", and reading a number stops at the next
    // mark. "6/2:7" gives type 6, mode 2 and P0 = 7; "11:9.2" gives type 11, P0 = 9 and P2 = 2.
    for (char mark; in >> mark;) {
        if (mark == '/') in >> order.m_Mode;
        if (mark == ':') in >> order.m_Params[0];
        if (mark == '.') in >> order.m_Params[2];
        if (mark == '!') order.m_Commanded = 1;
    }
    return order;
}

// The reverse of ParseOrder, with the marks in a fixed order: mode, P0, P2, commanded. Expected
// strings must follow that order and leave out a normal mode and zero parameters. P1 and P3 are
// not shown, so a difference in them goes unnoticed here.
std::string Describe(const UnitOrder& o) {
    std::string word = std::to_string(o.m_Type);
    if (o.m_Mode != kOrderModeNormal) word += "/" + std::to_string(o.m_Mode);
    if (o.m_Params[0] != 0) word += ":" + std::to_string(o.m_Params[0]);
    if (o.m_Params[2] != 0) word += "." + std::to_string(o.m_Params[2]);
    if (o.m_Commanded) word += "!";
    return word;
}

// Walks from the base order upwards, so the first word is the base and the last one the current
// order.
std::string Describe(const Unit& unit) {
    std::string text;
    for (OrderNode* p = unit.m_OrderHandler.GetBaseOrder(); p; p = p->m_pNext)
        text += (text.empty() ? "" : " ") + Describe(p->m_Order);
    return text;
}

// Records what the unit asks of the services behind its seams.
class RecordingServices : public UnitOrderSeam {
public:
    // Each request adds a word and does nothing else, so a test can compare the exact sequence,
    // and any change in the unit's own fields comes from the unit's code. The queries further down
    // record nothing and so do not count as resets.
    void StopMovement(Unit*) override { m_Calls.push_back("stop"); }
    void LeaveWorkBuilding(Unit*) override { m_Calls.push_back("leave"); }
    void ReleaseEntrance(Unit*) override { m_Calls.push_back("entrance"); }
    void ClearHeldObject(Unit*) override { m_Calls.push_back("held"); }
    void StopFollowing(Unit*) override { m_Calls.push_back("follow"); }
    void Disengage(Unit*) override { m_Calls.push_back("disengage"); }
    void HandleLoadsOnOrderChange(Unit*, const UnitOrder*) override { m_Calls.push_back("loads"); }
    void ReleaseClaimedHorse(Unit*) override { m_Calls.push_back("horse"); }
    void PlayAnimation(Unit*, int32_t state) override {
        m_Calls.push_back("play " + std::to_string(state));
    }
    void ClearPathingGroup(Unit*) override { m_Calls.push_back("group"); }
    int32_t GetGearAttackState(Unit*) override { return m_GearAttackState; }
    // Just one handle, 0x4001 by default, is a standing building; another one, such as 0x4002,
    // counts as fallen.
    int IsBuildingStanding(uint32_t handle) override { return handle == m_Building; }
    int IsEntranceReservedBy(uint32_t handle, Unit*) override {
        return handle == m_Building && m_EntranceHeld;
    }

    std::vector<std::string> m_Calls;
    int32_t m_GearAttackState = -1;
    uint32_t m_Building = 0x4001;
    int m_EntranceHeld = 1;
};

// Notes the time of each step instead of running a behaviour, which shows whether the unit's own
// check let the order through.
class RecordingOrderSteps : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit*, uint32_t time) override { m_Steps.push_back(time); }
    std::vector<uint32_t> m_Steps;
};

// The recorder is installed once the world is up and taken out before the world goes down.
class UnitOrders : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gOrderSeams.m_pUnitOrders = &m_Services;
    }
    void TearDown() override {
        ResetOrderSeams();
        UnitWorld::TearDown();
    }

    // A live unit of the type holding exactly that queue, its callbacks in place.
    Unit* MakeUnit(int32_t type, const std::string& queue) {
        // The owner is player 0, which the job list checks below rely on.
        Unit* pUnit = Create(type, 0);
        EXPECT_NE(pUnit, nullptr);
        if (!pUnit) return nullptr;
        std::vector<UnitOrder> orders;
        std::istringstream in(queue);
        for (std::string word; in >> word;)
            orders.push_back(ParseOrder(word));
        // Loading puts the queue in place without SetOrder or PushOrder, so a case can start from
        // any state, even a dying or garrisoned unit, without their filters and resets acting on
        // it.
        EXPECT_EQ(pUnit->m_OrderHandler.LoadOrders(orders.data(), uint32_t(orders.size()),
                                                   kOrderHandlerCapacity),
                  1);
        pUnit->InstallOrderCallbacks();
        // Drops whatever making the unit recorded, so the list holds only requests of the call
        // under test.
        m_Services.m_Calls.clear();
        return pUnit;
    }

    RecordingServices m_Services;
};

// Selects which of the unit's order methods a row calls.
enum class Call { Set, Queue, Push, Pop, Clear };

// One row gives the unit's state, the call and what must follow. The queues are written base
// first, with the current order last.
struct InterfaceCase {
    const char* name;
    int32_t type;    // unit type: 1 soldier, 5 peasant, 79 horse
    const char* before;
    // Written straight into the unit's fields after its queue is loaded; attackers is a flag for
    // one attacker, not a count.
    int garrisoned, engaged, attackers, animationState;
    Call call;
    // Null for Pop and Clear, which take no order.
    const char* order;
    // Stays 0 for Pop and Clear, which give no result.
    int result;        // set, queue, push
    // Tells whether there was any request at all, not how many; the exact sequence is checked in
    // its own test.
    int resets;        // the unit asked its services for anything
    const char* after;
    int standGround;
};

// In "1 11:9.2" a harvest in state 2 is current. Pushing a move gives "1 11:9 2 11:9.4": the old
// harvest loses its state, the move goes on it, and a follow-up in state 4 goes on top and so runs
// first. Animation state 2 is a swing in progress, 10 is not, which decides whether order 26 is
// added. The full queue holds ten orders, so the set that has to wait below the mount finds no
// slot and returns 0, though its resets were made.
const InterfaceCase kCases[] = {
    // The garrison filter: refused before any reset; tower orders, attacks and death pass.
    {"garrisoned: a move is refused", 1, "1 36", 1, 0, 0, 10, Call::Set, "2", 0, 0, "1 36", 0},
    {"garrisoned: a tower order is taken", 1, "1 36", 1, 0, 0, 10, Call::Set, "35", 1, 1, "1 35", 0},
    {"garrisoned: the dying order passes", 1, "1 36", 1, 0, 0, 10, Call::Set, "10", 1, 1, "1 10", 0},
    {"garrisoned: a pushed move is refused", 1, "1 36", 1, 0, 0, 10, Call::Push, "2", 0, 0, "1 36", 0},
    {"garrisoned: a pushed attack is taken", 1, "1 36", 1, 0, 0, 10, Call::Push, "3", 1, 1, "1 36 3", 0},
    {"garrisoned: clear keeps the tower order", 1, "1 36", 1, 0, 0, 10, Call::Clear, nullptr, 0, 0, "1 36", 0},
    {"garrisoned: clear with one more drops both", 1, "1 36 3", 1, 0, 0, 10, Call::Clear, nullptr, 0, 1, "1", 0},
    // Finish-first and in-place mount paths, behind the unit's resets.
    {"set over a mount waits below it", 1, "1 2 6:7", 0, 0, 0, 10, Call::Set, "3", 1, 1, "1 3 6:7", 0},
    {"set the same horse overwrites in place", 1, "1 6:7", 0, 0, 0, 10, Call::Set, "6/2:7", 1, 1, "1 6/2:7", 0},
    // Follow-ups of orders 11, 24 and 26 (and of an attack mid-swing).
    {"harvest at work, pushed a move: resumes after it", 5, "1 11:9.2", 0, 0, 0, 10, Call::Push, "2", 1, 1, "1 11:9 2 11:9.4", 0},
    {"harvest at work, pushed an attack: state reset", 5, "1 11:9.2", 0, 0, 0, 10, Call::Push, "3", 1, 1, "1 11:9 3", 0},
    {"harvest not yet at work: no follow-up", 5, "1 11:9", 0, 0, 0, 10, Call::Push, "2", 1, 1, "1 11:9 2", 0},
    {"watering interrupted: resumes once", 5, "1 24:9.3", 0, 0, 0, 10, Call::Push, "2", 1, 1, "1 24:9.40 2 24:9.47", 0},
    {"watering interrupted again: nothing", 5, "1 24:9.40 2", 0, 0, 0, 10, Call::Push, "2", 1, 1, "1 24:9.40 2 2", 0},
    {"watering, pushed an attack: no follow-up", 5, "1 24:9.3", 0, 0, 0, 10, Call::Push, "3", 1, 1, "1 24:9.40 3", 0},
    {"swing interrupted by a move finishes first", 1, "1 26", 0, 0, 0, 2, Call::Push, "2", 1, 1, "1 26 2 26", 0},
    {"swing over, a move takes over", 1, "1 26", 0, 0, 0, 10, Call::Push, "2", 1, 1, "1 26 2", 0},
    {"attack popped mid-swing: the swing plays out", 1, "1 2 3", 0, 0, 0, 2, Call::Pop, nullptr, 0, 1, "1 2 26", 0},
    {"attack popped while engaged: no swing", 1, "1 2 3", 0, 1, 0, 2, Call::Pop, nullptr, 0, 1, "1 2", 0},
    // Stand ground after the last commanded order.
    {"last commanded move popped: stand ground", 1, "1 2!", 0, 0, 0, 10, Call::Pop, nullptr, 0, 1, "1", 1},
    {"a horse never stands ground", 79, "20 2!", 0, 0, 0, 10, Call::Pop, nullptr, 0, 1, "20", 0},
    {"not the last order: no stand ground", 1, "1 3 2!", 0, 0, 0, 10, Call::Pop, nullptr, 0, 1, "1 3", 0},
    {"an own move popped: no stand ground", 1, "1 2", 0, 0, 0, 10, Call::Pop, nullptr, 0, 1, "1", 0},
    // Dying units take only what the queue forces, and no resets.
    {"dying: a queued order is refused", 1, "1 10", 0, 0, 0, 10, Call::Queue, "2", 0, 0, "1 10", 0},
    {"dying: a pushed removal is refused", 1, "1 10", 0, 0, 0, 10, Call::Push, "32", 0, 0, "1 10", 0},
    {"dying: pop does nothing", 1, "1 2 10", 0, 0, 0, 10, Call::Pop, nullptr, 0, 0, "1 2 10", 0},
    // A refused set has still made its resets (and run the change callback).
    {"refused set on a full queue still resets", 1, "1 2 2 2 2 2 2 2 2 6:7", 0, 0, 0, 10, Call::Set, "3", 0, 1, "1 2 2 2 2 2 2 2 2 6:7", 0},
    {"a base-only set clears and is refused", 1, "1 2", 0, 0, 0, 10, Call::Set, "1", 0, 1, "1", 0},
    // Breaking off a fight: the new order becomes a commanded one.
    {"engaged with attackers: the new order is commanded", 1, "1 3", 0, 1, 1, 0, Call::Set, "2", 1, 1, "1 2!", 0},
    {"engaged without attackers: as given", 1, "1 3", 0, 1, 0, 0, Call::Set, "2", 1, 1, "1 2", 0},
};

// Each row gets a unit of its own and frees it at the end, so no queue or flag carries over to the
// next.
TEST_F(UnitOrders, GivingOrdersOverTheEdgeCases) {
    for (const InterfaceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Unit* pUnit = MakeUnit(c.type, c.before);
        ASSERT_NE(pUnit, nullptr);
        Unit* pAttacker = nullptr;
        pUnit->m_Garrisoned = c.garrisoned;
        pUnit->m_Engaged = c.engaged;
        pUnit->m_AnimationState = c.animationState;
        if (c.attackers) {
            // The attacker belongs to the other player and is listed by handle, not by pointer.
            pAttacker = Create(1, 1);
            pUnit->m_Attackers.AddTail(uint32_t(pAttacker->GetHandle()));
        }
        // The empty order only fills the variable for Pop and Clear, which never read it.
        const UnitOrder order = c.order ? ParseOrder(c.order) : UnitOrder{};
        int result = 0;
        switch (c.call) {
        case Call::Set: result = pUnit->SetOrder(&order); break;
        case Call::Queue: result = pUnit->QueueOrder(&order); break;
        case Call::Push: result = pUnit->PushOrder(&order, 0); break;
        case Call::Pop: pUnit->PopOrder(); break;
        case Call::Clear: pUnit->ClearOrders(); break;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(!m_Services.m_Calls.empty(), c.resets != 0);
        EXPECT_EQ(Describe(*pUnit), c.after);
        EXPECT_EQ(pUnit->m_StandGround, c.standGround);
        // Hold is expected only when a set breaks off a fight with someone attacking, the same
        // condition under which the new order becomes a commanded one.
        EXPECT_EQ(pUnit->m_Hold, c.attackers && c.engaged && c.call == Call::Set);
        // Emptied before either unit is freed, so the list does not keep a handle to a unit that
        // is gone.
        pUnit->m_Attackers.RemoveAll();
        gUnitManager.FreeUnit(pUnit);
        if (pAttacker) gUnitManager.FreeUnit(pAttacker);
    }
}

// The order of the steps is what later behaviours rely on: the resets before the queue changes,
// the change callback's steps, then the outgoing order's releases.
TEST_F(UnitOrders, SetResetsThenCallsBackInOrder) {
    // The unit starts engaged, so the set has a fight to break off.
    Unit* pUnit = MakeUnit(1, "1 2");
    pUnit->m_Engaged = 1;
    pUnit->m_EngagePoint = 1;
    const UnitOrder attack = ParseOrder("3");
    ASSERT_EQ(pUnit->SetOrder(&attack), 1);
    // The six requests up to "disengage" are the resets. "loads" opens the part that follows the
    // queue's change, which is why "leave", "entrance", "held" and "follow" appear a second time.
    EXPECT_EQ(m_Services.m_Calls,
              (std::vector<std::string>{"stop", "leave", "entrance", "held", "follow", "disengage",
                                        "loads", "leave", "group", "follow", "held", "horse",
                                        "entrance"}));
    // The recorder's Disengage changes nothing, so these fields are cleared by the unit itself.
    EXPECT_EQ(pUnit->m_Engaged, 0);
    EXPECT_EQ(pUnit->m_EngagePoint, 0);

    // A move keeps the work building and the pathing group; catching a horse keeps the follower.
    m_Services.m_Calls.clear();
    const UnitOrder move = ParseOrder("2");
    ASSERT_EQ(pUnit->PushOrder(&move, 0), 1);
    // A push makes only "stop" before the queue changes, against the six resets of a set; the rest
    // depends on the type of the new order.
    EXPECT_EQ(m_Services.m_Calls, (std::vector<std::string>{"stop", "loads", "follow"}));
    m_Services.m_Calls.clear();
    const UnitOrder lead = ParseOrder("13");
    ASSERT_EQ(pUnit->PushOrder(&lead, 0), 1);
    // Against the move, the order to catch a horse adds "leave", "group", "held", "horse" and
    // "entrance" and leaves out "follow".
    EXPECT_EQ(m_Services.m_Calls,
              (std::vector<std::string>{"stop", "loads", "leave", "group", "held", "horse",
                                        "entrance"}));
}

TEST_F(UnitOrders, ResumingTidiesTheUnitAndTheRearEndsInIdle) {
    // Popping 40 makes the move below it current again. Animation state 47 must then give way to
    // state 10, and the old attack target must be dropped.
    Unit* pUnit = MakeUnit(1, "1 2 40");
    pUnit->m_AnimationState = 47;
    pUnit->m_AttackTarget = 0x4005;
    pUnit->PopOrder();
    EXPECT_EQ(m_Services.m_Calls,
              (std::vector<std::string>{"stop", "loads", "play 10", "follow", "disengage",
                                        "disengage"}));
    EXPECT_EQ(pUnit->m_AttackTarget, kNoHandle);
    // Riding idle is an idle too.
    Unit* pRider = MakeUnit(1, "1 3 40");
    // State 39 needs no change of animation, so "play" is missing here. "leave" appears because
    // the order resumed is an attack, which unlike a move does not keep the work building.
    pRider->m_AnimationState = 39;
    pRider->PopOrder();
    EXPECT_EQ(m_Services.m_Calls,
              (std::vector<std::string>{"stop", "loads", "leave", "follow", "disengage",
                                        "disengage"}));
}

TEST_F(UnitOrders, FinishingSwingFollowsTheGearsAttackAnimation) {
    // With 5 as the gear's attack state, a unit in state 5 counts as swinging, and so does one in
    // state 2; state 0 does not.
    m_Services.m_GearAttackState = 5;
    for (int32_t state : {5, 2, 0}) {
        Unit* pUnit = MakeUnit(1, "1 3/3");
        pUnit->m_AnimationState = state;
        pUnit->m_EngagePoint = 1;
        UnitOrder out{};
        EXPECT_EQ(pUnit->MakeFinishSwingOrder(&out), state != 0) << state;
        // Without a swing no order is made, so there is nothing in out to compare.
        if (state == 0) continue;
        // The finishing order is of type 26 and takes mode 3 over from the attack, written "3/3".
        EXPECT_EQ(Describe(out), "26/3");
        EXPECT_EQ(pUnit->m_EngagePoint, 0);
    }
}

TEST_F(UnitOrders, PeasantsAreRefiledByJobOthersOnlyStoreIt) {
    struct JobCase {
        int32_t orderType;
        int32_t job; // -1: unchanged
    };
    // Several orders can share a job: 18 and 19 both give job 1. Orders 2, 34, 40 and 47 leave the
    // job as it was, so a peasant who walks somewhere stays filed under its work, while 4 and 46
    // set it to 0.
    const JobCase kJobs[] = {{18, 1}, {19, 1}, {27, 2}, {13, 3}, {12, 4}, {22, 4}, {11, 5},
                             {21, 5}, {24, 6}, {17, 7}, {3, 8},  {9, 9},  {2, -1}, {34, -1},
                             {40, -1}, {47, -1}, {4, 0},  {46, 0}};
    for (const JobCase& c : kJobs) {
        SCOPED_TRACE(c.orderType);
        Unit* pPeasant = MakeUnit(5, "1");
        Unit* pSoldier = MakeUnit(1, "1");
        pPeasant->m_Job = 3;
        pSoldier->m_Job = 3;
        // Writing m_Job does not move the peasant between lists. Unlinking and linking again files
        // it under job 3, and the assertion below makes sure of that before the order is given.
        gUnitManager.UnlinkFromTypeList(pPeasant);
        gUnitManager.LinkToTypeList(pPeasant);
        ASSERT_EQ(gUnitManager.IsInJobList(0, 3, pPeasant), 1);
        const UnitOrder order = ParseOrder(std::to_string(c.orderType));
        pPeasant->m_OrderHandler.SetOrder(&order); // the queue alone: no garrison or death rules
        pSoldier->m_OrderHandler.SetOrder(&order);
        // Both units begin with job 3, so an unchanged job means 3.
        const int32_t job = c.job < 0 ? 3 : c.job;
        EXPECT_EQ(pPeasant->m_Job, job);
        EXPECT_EQ(pSoldier->m_Job, job);
        EXPECT_EQ(gUnitManager.IsInJobList(0, job, pPeasant), 1);
        // The soldier stores the same job number but must not appear in the job list, which is
        // kept for peasants.
        EXPECT_EQ(gUnitManager.IsInJobList(0, job, pSoldier), 0);
        gUnitManager.FreeUnit(pPeasant);
        gUnitManager.FreeUnit(pSoldier);
    }
}

TEST_F(UnitOrders, QueriesOverTheQueue) {
    // Indexes count down from the current order: 0 is the move, 1 the upper attack, 2 the harvest,
    // 3 the lower attack and 4 the base.
    Unit* pUnit = MakeUnit(1, "1 3 11 3 2");
    EXPECT_EQ(pUnit->GetOrderCount(), 5u);
    // Used and free slots add up to the queue's ten.
    EXPECT_EQ(pUnit->GetFreeOrderSlots(), 5u);
    // The second argument sets the end the search starts from: 1 finds the attack nearest the
    // current order, at index 1, and 0 the one nearest the base, at index 3. A type that is not
    // queued gives -1.
    EXPECT_EQ(pUnit->FindOrderIndex(3, 1), 1);
    EXPECT_EQ(pUnit->FindOrderIndex(3, 0), 3);
    EXPECT_EQ(pUnit->FindOrderIndex(1, 1), 4);
    EXPECT_EQ(pUnit->FindOrderIndex(4, 0), -1);
    EXPECT_EQ(pUnit->HasOrderType(11, 0), 1);
    EXPECT_EQ(pUnit->IsDoingOrder(3), 1);  // a move serving an attack
    EXPECT_EQ(pUnit->IsDoingOrder(11), 0); // not directly below the move
    EXPECT_EQ(pUnit->IsDoingOrder(2), 1);
    EXPECT_EQ(pUnit->GetOrderByIndex(4)->m_Type, 1);
    // Five orders end at index 4, so index 5 gives null.
    EXPECT_EQ(pUnit->GetOrderByIndex(5), nullptr);
    EXPECT_EQ(pUnit->GetOrderBelowCurrent()->m_Type, 3);
    pUnit->GetCurrentOrder()->m_Mode = 2;
    EXPECT_EQ(pUnit->GetOrderMode(), 2);
    pUnit->SetCurrentOrderModeToOne();
    EXPECT_EQ(pUnit->GetOrderMode(), 1);

    // The two answers differ for orders 6 and 29, which may not be interrupted but do not make the
    // unit busy. Orders 7, 32, 40 and 10 give both, and a plain attack gives neither.
    const struct {
        const char* queue;
        int inUninterruptible, busyOrDead;
    } kBusy[] = {{"1 6:7", 1, 0}, {"1 7", 1, 1}, {"1 29", 1, 0}, {"1 32", 1, 1},
                 {"1 3", 0, 0},   {"1 40", 1, 1}, {"1 10", 1, 1}};
    for (const auto& c : kBusy) {
        Unit* p = MakeUnit(1, c.queue);
        EXPECT_EQ(p->IsInUninterruptibleOrder(), c.inUninterruptible) << c.queue;
        EXPECT_EQ(p->IsBusyOrDead(), c.busyOrDead) << c.queue;
    }
}

TEST_F(UnitOrders, AMoveServingAnOrderMustReachItsPoint) {
    // Order below the move, written as type, P0, P2, P3 and P1 where they matter.
    struct ApproachCase {
        const char* name;
        // The columns run P0, P1, P2, P3. For an attack, P2 = 1 marks a building as the target and
        // P3 holds its handle; the horse rows use P1 for the state, and the stable and docking
        // rows keep the building in P0.
        int32_t type, p0, p1, p2, p3;
        int entranceHeld, fightsAtRange;
        int approaching;
    };
    // Handle 0x4001 is the recorder's standing building and 0x4002 a fallen one. The same attack
    // on 0x4001 therefore changes its answer with P2, with the handle or with a ranged weapon, one
    // change per row.
    const ApproachCase kApproach[] = {
        {"attack on a standing building, close combat", 3, 0, 0, 1, 0x4001, 1, 0, 1},
        {"attack on a unit", 3, 0, 0, 0, 0x4001, 1, 0, 0},
        {"attack on a fallen building", 3, 0, 0, 1, 0x4002, 1, 0, 0},
        {"attack on a building with a ranged weapon", 3, 0, 0, 1, 0x4001, 1, 1, 0},
        {"horse going to be led", 20, 0, 21, 0, 0, 1, 0, 1},
        {"horse in state 19 without a catcher", 20, 0, 19, 0, 0, 1, 0, 0},
        {"fetching water", 12, 0, 0, 0, 0, 1, 0, 1},
        {"freeing a captive", 49, 0, 0, 0, 0, 1, 0, 1},
        {"guarding", 4, 0, 0, 0, 0, 1, 0, 0},
        {"entering a stable whose entrance it holds", 23, 0x4001, 0, 0, 0, 1, 0, 1},
        {"entering a stable without its entrance", 23, 0x4001, 0, 0, 0, 0, 0, 0},
        {"docking at a fallen building", 45, 0x4002, 0, 0, 0, 1, 0, 0},
    };
    for (const ApproachCase& c : kApproach) {
        SCOPED_TRACE(c.name);
        // The move stays current while the order below it is rewritten through a reference into
        // the live queue, so no reset or follow-up alters the row.
        Unit* pUnit = MakeUnit(1, "1 3 2");
        UnitOrder& below = *pUnit->GetOrderBelowCurrent();
        below.m_Type = c.type;
        below.m_Params[0] = c.p0;
        below.m_Params[1] = c.p1;
        below.m_Params[2] = c.p2;
        below.m_Params[3] = c.p3;
        // Set for every row, as the recorder is shared and would otherwise keep the value of the
        // row before.
        m_Services.m_EntranceHeld = c.entranceHeld;
        pUnit->m_RangedWeapon = c.fightsAtRange;
        EXPECT_EQ(pUnit->IsApproachingForOrder(), c.approaching);
    }
    // A horse in state 19 is approached when its catcher leads horses.
    Unit* pHorse = MakeUnit(79, "20 2");
    // The same state 19 gave 0 in the table, where the horse had no catcher.
    pHorse->GetOrderBelowCurrent()->m_Params[1] = 19;
    Unit* pCatcher = MakeUnit(5, "1 13");
    // The catcher's current order is 13, leading a horse, and that is what turns the answer to 1.
    pHorse->m_pClaimer = pCatcher;
    EXPECT_EQ(pHorse->IsApproachingForOrder(), 1);
    // The horse must not keep a pointer to the catcher when the units are torn down.
    pHorse->m_pClaimer = nullptr;
}

TEST_F(UnitOrders, PendingOrdersKeepOnlyRealTypesWhileTheDelayRuns) {
    Unit* pUnit = MakeUnit(1, "1");
    // Word 0 is the type and word 5 ends up in P0; the words not listed are 0.
    int32_t words[19] = {3, 1, 1, 0, 0, 0x4005};
    // No delay is running yet, so even a valid order is not kept.
    pUnit->StorePendingOrder(words);
    EXPECT_EQ(pUnit->m_PendingOrderFlag, 0);
    pUnit->m_PendingOrderActive = 1;
    // These are the types that RunCurrentOrder treats as invalid in the last test; here they are
    // turned away quietly.
    for (int32_t type : {33, -2, 51}) {
        words[0] = type;
        pUnit->StorePendingOrder(words);
        EXPECT_EQ(pUnit->m_PendingOrderFlag, 0) << type;
    }
    words[0] = 3;
    pUnit->StorePendingOrder(words);
    EXPECT_EQ(pUnit->m_PendingOrderFlag, 1);
    // 16389 is 0x4005 in decimal, and the "!" shows that the commanded flag came through.
    EXPECT_EQ(Describe(pUnit->m_PendingOrder), "3:16389!");
    EXPECT_EQ(pUnit->m_PendingOrder.m_Params[0], 0x4005);
}

TEST_F(UnitOrders, TargetsAndHoldResetAsTheirOperationsSay) {
    Unit* pUnit = MakeUnit(1, "1");
    // Every field gets a value unlike its cleared one, so a field the call forgets shows up.
    pUnit->m_GuardKind = 1;
    pUnit->m_GuardPointValid = 1;
    pUnit->m_GuardTarget = 0x4003;
    pUnit->m_GuardPoint = K_Vector3(1.0f, 2.0f, 3.0f);
    pUnit->ClearGuardTarget();
    // The cleared kind is -1, not 0.
    EXPECT_EQ(pUnit->m_GuardKind, -1);
    EXPECT_EQ(pUnit->m_GuardPointValid, 0);
    EXPECT_EQ(pUnit->m_GuardTarget, kNoHandle);
    EXPECT_EQ(pUnit->m_GuardPoint.x + pUnit->m_GuardPoint.y + pUnit->m_GuardPoint.z, 0.0f);
    // Two turns move the game time away from 0. Without them a hold time that was never written
    // could equal the game time and pass.
    Turn();
    Turn();
    pUnit->SetOrderHold();
    EXPECT_EQ(pUnit->m_Hold, 1);
    EXPECT_EQ(pUnit->m_HoldTime, gGameTimer.GetGameTime());
    EXPECT_NE(pUnit->m_HoldTime, 0u);
}

TEST_F(UnitOrders, AnInvalidCurrentOrderStopsTheProgramOnce) {
    RecordingOrderSteps steps;
    gUnitSeams.m_pOrders = &steps;
    for (int32_t type : {33, -2, 51}) {
        SCOPED_TRACE(type);
        Unit* pUnit = MakeUnit(1, "1 3");
        // The bad type is written into the queued order itself, so only the check in
        // RunCurrentOrder meets it.
        pUnit->GetCurrentOrder()->m_Type = type;
        // Emptied for each type, so the single box expected below belongs to this round.
        ClearBoxes();
        K_RunPreFatalCallbacks();
        int exitCode = 0;
        // Under the test hooks the program's exit arrives as an exception carrying the exit code.
        // The code starts at 0, so a run that does not exit fails the check for 1.
        try {
            pUnit->RunCurrentOrder(100);
        } catch (const ExitRequested& exit) {
            exitCode = exit.code;
        }
        EXPECT_EQ(exitCode, 1);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "Invalid Order.");
        // A real type goes back in, as the unit stays in the world until the fixture ends.
        pUnit->GetCurrentOrder()->m_Type = 3;
    }
    // The check comes before the step, so none of the invalid orders reached the seam.
    EXPECT_TRUE(steps.m_Steps.empty());
    // Types without a handler do nothing; every other type runs its step.
    for (int32_t type : {14, 15, 16}) {
        Unit* pUnit = MakeUnit(1, "1 3");
        pUnit->GetCurrentOrder()->m_Type = type;
        pUnit->RunCurrentOrder(200);
    }
    EXPECT_TRUE(steps.m_Steps.empty());
    Unit* pUnit = MakeUnit(1, "1 40");
    pUnit->RunCurrentOrder(300);
    // The list holds only 300: the time is handed on unchanged, and the earlier calls at 100 and
    // 200 left nothing behind.
    EXPECT_EQ(steps.m_Steps, (std::vector<uint32_t>{300}));
    ClearBoxes();
}

} // namespace unitorderinterface_test
