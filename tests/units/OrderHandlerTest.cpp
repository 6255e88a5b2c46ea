// Order queues as their owners meet them: set, queue, push, pop and clear over queues of known
// shape, with what each callback saw and the follow-up it answered, and the pool under them.
#include "units/OrderHandler.h"
#include "units/OrderManager.h"
#include "units/OrderSeams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace orderhandler_test {

// Queues are written base first as words: "T" type T in mode 1, "T/M" with mode M, "T:P" with
// P0 = P (a horse handle for mounts).
UnitOrder ParseOrder(const std::string& word) {
    // Zeroing first means a word that names only a type leaves every parameter at 0 and the mode
    // at 1, the two values Describe leaves out, so a parsed word prints back in its short form.
    UnitOrder order{};
    order.m_Mode = kOrderModeNormal;
    std::istringstream in(word);
    in >> order.m_Type;
    char mark;
    // Reading a char skips blanks and fails at the end of the word, which ends the loop. "6/2:7"
    // gives type 6, then mode 2 after the slash, then P0 = 7 after the colon.
    while (in >> mark) {
        if (mark == '/') in >> order.m_Mode;
        if (mark == ':') in >> order.m_Params[0];
    }
    return order;
}

// The inverse of ParseOrder. It shows only type, mode and P0, so two orders that differ in another
// parameter or in the commanded and held fields read the same here.
std::string Describe(const UnitOrder& order) {
    std::string word = std::to_string(order.m_Type);
    if (order.m_Mode != kOrderModeNormal) word += "/" + std::to_string(order.m_Mode);
    if (order.m_Params[0] != 0) word += ":" + std::to_string(order.m_Params[0]);
    return word;
}

// Follows m_pNext from the base upward, so the first word is the base and the last is the current
// order. An empty handler gives an empty string.
std::string Describe(const OrderHandler& handler) {
    std::string text;
    for (OrderNode* pNode = handler.GetBaseOrder(); pNode; pNode = pNode->m_pNext)
        text += (text.empty() ? "" : " ") + Describe(pNode->m_Order);
    return text;
}

// What the callbacks saw, and the follow-up type they answer with (-1: none).
struct Recorder {
    std::vector<std::string> calls;
    // Any value from 0 up is taken as an order type, so only a negative one means no follow-up.
    int32_t answer = -1;
};

// The shared body of both callbacks. It logs "<name> <current order>><new type>", as in "change
// 6:7>10", and returns 1 only when it has filled in a follow-up for the handler to place.
int Record(const char* name, OrderNode* pCurrent, int32_t newType, UnitOrder* pFollowUp,
           void* pContext, const UnitOrder* pNewOrder) {
    // Relies on Build having registered a Recorder as the context of both callbacks.
    Recorder& recorder = *static_cast<Recorder*>(pContext);
    // The follow-up record always arrives zeroed; the new order is absent only when clearing.
    const UnitOrder zero{};
    EXPECT_EQ(std::memcmp(pFollowUp, &zero, sizeof(zero)), 0);
    // Checks both directions: a missing order must come with kNoUnitOrder, and that type must come
    // without an order. A pop therefore has to pass the order it resumes.
    EXPECT_EQ(pNewOrder == nullptr, newType == kNoUnitOrder);
    if (pNewOrder) {
        EXPECT_EQ(pNewOrder->m_Type, newType);
    }
    // The text is taken during the call, while pCurrent is still the order being interrupted or
    // popped. It has to be copied here because the node may be back in the pool once the handler
    // is done.
    recorder.calls.push_back(std::string(name) + " " + Describe(pCurrent->m_Order) + ">" +
                             std::to_string(newType));
    if (recorder.answer < 0) return 0;
    // Only type and mode are written. The rest keeps the zeros checked above, so a follow-up of
    // type 26 shows up in the queue as plain "26".
    pFollowUp->m_Type = recorder.answer;
    pFollowUp->m_Mode = kOrderModeNormal;
    return 1;
}

int RecordChange(OrderNode* pCurrent, int32_t newType, UnitOrder* pFollowUp, void* pContext,
                 const UnitOrder* pNewOrder) {
    return Record("change", pCurrent, newType, pFollowUp, pContext, pNewOrder);
}

int RecordPop(OrderNode* pCurrent, int32_t newType, UnitOrder* pFollowUp, void* pContext,
              const UnitOrder* pNewOrder) {
    return Record("pop", pCurrent, newType, pFollowUp, pContext, pNewOrder);
}

// Every test gets its own pool behind gOrderManager and default seams, so node counts can be
// compared with exact numbers.
class OrderQueues : public ::testing::Test {
protected:
    void SetUp() override {
        order_manager::BuildOrderManager();
        ASSERT_EQ(gOrderManager.Init(), 1);
        ResetOrderSeams();
    }
    void TearDown() override {
        // A test may leave gOrderSeams pointing at a seam on its own stack, which is gone by the
        // time this runs, so the seams are reset before anything else is torn down.
        ResetOrderSeams();
        order_manager::DestroyOrderManager();
    }

    // A live queue of exactly that shape, linked as a saved game restores it (no queue rules).
    void Build(OrderHandler& handler, const std::string& queue) {
        // The queue text must hold at least one word, because the first order is used as the base.
        std::vector<UnitOrder> orders;
        std::istringstream in(queue);
        for (std::string word; in >> word;)
            orders.push_back(ParseOrder(word));
        // Init needs a base order to make the handler live. LoadOrders then replaces the whole
        // queue, that base included, so "1 2 3" ends with three nodes in use and not four.
        ASSERT_EQ(handler.Init(kOrderHandlerCapacity, orders[0]), 1);
        ASSERT_EQ(handler.LoadOrders(orders.data(), uint32_t(orders.size()),
                                     kOrderHandlerCapacity),
                  1);
        // Set only after loading, so building the queue leaves no calls behind. Both callbacks
        // write to the same recorder, which keeps their calls in the order they happened.
        handler.SetChangeCallback(RecordChange, &m_Recorder);
        handler.SetPopCallback(RecordPop, &m_Recorder);
    }

    Recorder m_Recorder;
};

// Push and PushQuiet are the same method, called with 0 and 1 as its second argument.
enum class Call { Set, Queue, Push, PushQuiet, Pop, Clear };

struct QueueCase {
    const char* name;
    const char* before;
    Call call;
    const char* order; // the order given to set, queue and push
    int32_t answer;    // the callbacks' follow-up type, -1 none
    // Pop and clear return nothing, so their rows hold 0 here.
    int result;        // for set, queue and push
    std::vector<std::string> calls;
    const char* after;
};

// Queues read base first, so the last word is the running order. For example, setting 6:8 over "1
// 2 6:7" drops the waiting 2 and puts 6:8 between base and top, giving "1 6:8 6:7". No call is
// expected, since the running order stays. A forcing type such as 10 replaces 6:7 at once and does
// make a change call.
const QueueCase kQueueCases[] = {
    // Set.
    {"set a move on the base alone pushes it", "1", Call::Set, "2", -1, 1, {"change 1>2"}, "1 2"},
    {"set idle over a move clears back to the base, mode 1", "1/4 2", Call::Set, "1/4", -1, 0,
     {"change 2>1"}, "1"},
    {"set idle on the base alone changes nothing", "1/4", Call::Set, "1", -1, 0, {}, "1/4"},
    {"set over a mount drops the queued, waits below it", "1 2 4 6:7", Call::Set, "3", -1, 1, {},
     "1 3 6:7"},
    {"set the same horse while mounting overwrites in place", "1 2 6:7", Call::Set, "6/2:7", -1, 1,
     {}, "1 2 6/2:7"},
    {"set another horse while mounting waits below", "1 2 6:7", Call::Set, "6:8", -1, 1, {},
     "1 6:8 6:7"},
    {"set a base-only type over a finish-first replaces the base", "20 2 7", Call::Set, "1/4", -1,
     1, {}, "1/4 2 7"},
    {"set a forcing type breaks through a finish-first", "1 2 6:7", Call::Set, "10", -1, 1,
     {"change 6:7>10"}, "1 10"},
    {"set pushes the follow-up above the new order, one callback", "1 11", Call::Set, "2", 11, 1,
     {"change 11>2"}, "1 2 11"},
    // Queue.
    {"queue on the base alone runs at once", "1", Call::Queue, "2", -1, 1, {"change 1>2"}, "1 2"},
    {"queue goes directly above the base, silently", "1 3 2", Call::Queue, "4", 11, 1, {},
     "1 4 3 2"},
    {"queue refuses base-only types", "1 2", Call::Queue, "42", -1, 0, {}, "1 2"},
    {"queue of a creature's base type on the base alone is a push", "42", Call::Queue, "42", -1, 1,
     {"change 42>42"}, "42 42"},
    // Push.
    {"push interrupts", "1 3", Call::Push, "2", -1, 1, {"change 3>2"}, "1 3 2"},
    {"push quiet calls nothing", "1 3", Call::PushQuiet, "2", 11, 1, {}, "1 3 2"},
    {"push refuses idle", "1 2", Call::Push, "1", -1, 0, {}, "1 2"},
    {"push takes a creature's base type", "1 2", Call::Push, "42", -1, 1, {"change 2>42"},
     "1 2 42"},
    {"push on a dying unit refuses a move", "1 10", Call::Push, "2", -1, 0, {}, "1 10"},
    {"push on a dismount takes the forced dismount", "1 7", Call::Push, "8", -1, 1, {"change 7>8"},
     "1 7 8"},
    {"push with a follow-up puts it on top", "1 3", Call::Push, "2", 26, 1, {"change 3>2"},
     "1 3 2 26"},
    // Pop.
    {"pop resumes the order below", "1 3 2", Call::Pop, nullptr, -1, 0, {"pop 2>3"}, "1 3"},
    {"pop with a follow-up", "1 2 3", Call::Pop, nullptr, 26, 0, {"pop 3>2"}, "1 2 26"},
    {"pop never takes the base", "1", Call::Pop, nullptr, -1, 0, {}, "1"},
    // Clear.
    {"clear keeps the base, mode 1", "1/2 2 3", Call::Clear, nullptr, -1, 0, {"change 3>-1"}, "1"},
    {"clear of the base alone sets mode 1 silently", "1/4", Call::Clear, nullptr, 2, 0, {}, "1"},
    {"clear with a follow-up", "1 2 3", Call::Clear, nullptr, 5, 0, {"change 3>-1"}, "1 5"},
};

TEST_F(OrderQueues, EachCallOverItsEdgeCases) {
    for (const QueueCase& c : kQueueCases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so a row starts from its own queue and its nodes go back to the
        // pool before the next one.
        OrderHandler handler;
        Build(handler, c.before);
        // Assigned in place because the handler holds the address of m_Recorder. This drops the
        // calls of the row before, and the answer is set after it.
        m_Recorder = Recorder();
        m_Recorder.answer = c.answer;
        const UnitOrder order = c.order ? ParseOrder(c.order) : UnitOrder{};
        int result = 0;
        switch (c.call) {
        case Call::Set: result = handler.SetOrder(&order); break;
        case Call::Queue: result = handler.QueueOrder(&order); break;
        case Call::Push: result = handler.PushOrder(&order, 0); break;
        case Call::PushQuiet: result = handler.PushOrder(&order, 1); break;
        case Call::Pop: handler.PopOrder(); break;
        case Call::Clear: handler.ClearOrders(); break;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_Recorder.calls, c.calls);
        EXPECT_EQ(Describe(handler), c.after);
        // Index 0 is the running order, so indexes count from the top down to the base.
        EXPECT_EQ(handler.GetOrderByIndex(0), handler.GetCurrentOrder());
        // The printed text follows only the forward links. These two checks cover the open ends of
        // the chain, which a wrong insert or removal could leave pointing at an old node.
        EXPECT_EQ(handler.GetBaseOrder()->m_pPrev, nullptr);
        EXPECT_EQ(handler.GetCurrentOrder()->m_pNext, nullptr);
        EXPECT_EQ(handler.IsBusy(), 0);
    }
}

TEST_F(OrderQueues, QueuedOrdersRunInTheOrderQueued) {
    OrderHandler handler;
    Build(handler, "1");
    // The first order runs at once on the lone base and the later ones go in directly above the
    // base: "1 2", then "1 3 2", then "1 4 3 2". Taking from the top therefore yields 2, 3, 4.
    for (const char* word : {"2", "3", "4"}) {
        const UnitOrder order = ParseOrder(word);
        ASSERT_EQ(handler.QueueOrder(&order), 1);
    }
    std::string ran;
    // Must stop at one order: a pop never takes the base, so waiting for an empty queue would loop
    // forever.
    while (handler.GetSize() > 1) {
        ran += Describe(handler.GetCurrentOrder()->m_Order) + " ";
        handler.PopOrder();
    }
    EXPECT_EQ(ran, "2 3 4 ");
    EXPECT_EQ(gOrderManager.GetUsedCount(), 1u);
}

TEST_F(OrderQueues, ForcingTypesAloneInterruptADyingUnit) {
    for (int32_t type = 0; type < kUnitOrderTypeCount; ++type) {
        // Built again for each type, because a push that succeeds leaves another order on top of
        // the dying one.
        OrderHandler handler;
        Build(handler, "1 10");
        UnitOrder order = ParseOrder(std::to_string(type));
        // The loop covers the whole type range, so every type outside these five must be refused,
        // type 33 and the base-only ones included.
        const int forcing = type == 8 || type == 10 || type == 32 || type == 39 || type == 47;
        EXPECT_EQ(handler.PushOrder(&order, 0), forcing) << type;
    }
}

TEST_F(OrderQueues, AFullHandlerRefusesAndStaysAsItWas) {
    OrderHandler handler;
    // Ten orders fill the handler, and the 6:7 on top is a finish-first order. A set of move or
    // idle would have to wait below it, and there is no room for that.
    Build(handler, "1 2 2 2 2 2 2 2 2 6:7");
    const std::string before = Describe(handler);
    const UnitOrder move = ParseOrder("2");
    const UnitOrder idle = ParseOrder("1");
    EXPECT_EQ(handler.QueueOrder(&move), 0);
    EXPECT_EQ(handler.PushOrder(&move, 0), 0);
    EXPECT_EQ(handler.SetOrder(&move), 0); // the finish-first path copies before it drops
    EXPECT_EQ(handler.SetOrder(&idle), 0);
    EXPECT_EQ(Describe(handler), before);
    EXPECT_EQ(handler.GetSize(), 10);
    // The normal path clears first and so always has room.
    const UnitOrder die = ParseOrder("10");
    EXPECT_EQ(handler.SetOrder(&die), 1);
    EXPECT_EQ(Describe(handler), "1 10");
}

TEST_F(OrderQueues, AnExhaustedPoolRefusesAndChangesNothing) {
    OrderHandler handler;
    Build(handler, "1 3");
    std::vector<OrderNode*> taken;
    // Empties the pool. The handler's two orders keep their nodes, hence the count of two less
    // than the whole.
    while (OrderNode* pNode = gOrderManager.AllocOrder())
        taken.push_back(pNode);
    EXPECT_EQ(taken.size(), kOrderManagerNodeCount - 2);

    const UnitOrder move = ParseOrder("2");
    EXPECT_EQ(handler.QueueOrder(&move), 0);
    EXPECT_EQ(handler.PushOrder(&move, 0), 0);
    // Queueing above the base is silent, so the single entry comes from the push. The change
    // callback runs before the node is asked for, so its effects stand even when the push is then
    // refused.
    EXPECT_EQ(m_Recorder.calls, (std::vector<std::string>{"change 3>2"})); // ran, then refused
    const UnitOrder orders[] = {ParseOrder("1"), ParseOrder("2")};
    // Two new orders would fit if the old two nodes were given back first. The refusal shows the
    // old queue is kept until the new one is certain.
    EXPECT_EQ(handler.LoadOrders(orders, 2, kOrderHandlerCapacity), 0);
    EXPECT_EQ(Describe(handler), "1 3");

    // A new owner finds no base node: refused, and the handler stays empty.
    OrderHandler fresh;
    EXPECT_EQ(fresh.Init(kOrderHandlerCapacity, orders[0]), 0);
    EXPECT_EQ(fresh.GetSize(), 0);
    EXPECT_EQ(fresh.GetCurrentOrder(), nullptr);
    // Push, pop and clear must all cope with a handler that has no base order at all.
    EXPECT_EQ(fresh.PushOrder(&move, 0), 0);
    fresh.PopOrder();
    fresh.ClearOrders();

    for (OrderNode* pNode : taken)
        gOrderManager.FreeOrder(pNode);
    // The earlier refusals left nothing behind: with nodes free again the same push goes through.
    EXPECT_EQ(handler.PushOrder(&move, 0), 1);
}

TEST_F(OrderQueues, PopCallsThePopCallbackWhetherOrNotAChangeCallbackIsSet) {
    OrderHandler handler;
    Build(handler, "1 3 2");
    handler.ClearChangeCallback();
    handler.PopOrder();
    EXPECT_EQ(m_Recorder.calls, (std::vector<std::string>{"pop 2>3"}));
    handler.SetChangeCallback(RecordChange, &m_Recorder);
    // The second pop goes from 3 to 1 with only a change callback set. The count stays at one, so
    // a pop does not fall back on the change callback.
    handler.ClearPopCallback();
    handler.PopOrder();
    EXPECT_EQ(m_Recorder.calls.size(), 1u);
}

// Reports a mount as underway for one horse handle only, so the same queue shape can be tried with
// and without it.
struct MountUnderway : MountSeam {
    int32_t horse = 0;
    int IsMountUnderway(int32_t horseHandle) override { return horseHandle == horse; }
};

TEST_F(OrderQueues, AMountIsUninterruptibleOnceTheRiderClimbsOn) {
    MountUnderway seam;
    seam.horse = 7;
    gOrderSeams.m_pMount = &seam;
    const UnitOrder move = ParseOrder("2");
    // Horse 7 is the one being climbed, so the move is refused. Horse 8 is not, and the same push
    // interrupts the mount order.
    for (const char* queue : {"1 6:7", "1 6:8"}) {
        OrderHandler handler;
        Build(handler, queue);
        EXPECT_EQ(handler.PushOrder(&move, 0), int(std::string(queue) == "1 6:8")) << queue;
    }
}

TEST_F(OrderQueues, KillReturnsEveryNodeAndKeepsThePopCallback) {
    OrderHandler handler;
    Build(handler, "1 2 3");
    EXPECT_EQ(gOrderManager.GetUsedCount(), 3u);
    handler.Kill();
    EXPECT_EQ(gOrderManager.GetUsedCount(), 0u);
    EXPECT_EQ(handler.GetSize(), 0);
    // The capacity falls to 0 as well, so the handler needs another Init before it can take
    // orders.
    EXPECT_EQ(handler.GetCapacity(), 0u);
    ASSERT_EQ(handler.Init(kOrderHandlerCapacity, ParseOrder("1")), 1);
    const UnitOrder move = ParseOrder("2");
    ASSERT_EQ(handler.PushOrder(&move, 0), 1); // no change callback any more
    // The push above left no entry, which shows that Kill dropped the change callback. This pop is
    // recorded although no callback was set again after Kill.
    handler.PopOrder();
    EXPECT_EQ(m_Recorder.calls, (std::vector<std::string>{"pop 2>1"}));
}

TEST_F(OrderQueues, AQueueOutlivingItsPoolLetsGoWithoutTouchingIt) {
    OrderHandler handler;
    Build(handler, "1 2 3");
    // The pool goes first, so the handler still holds pointers to nodes that no longer exist. Kill
    // has to forget them without freeing them.
    gOrderManager.Shutdown();
    handler.Kill();
    EXPECT_EQ(handler.GetSize(), 0);
    EXPECT_EQ(handler.GetCurrentOrder(), nullptr);
    ASSERT_EQ(gOrderManager.Init(), 1);
    EXPECT_EQ(gOrderManager.GetFreeCount(), kOrderManagerNodeCount);
}

TEST_F(OrderQueues, IndexesPastTheQueueFindNothing) {
    OrderHandler handler;
    Build(handler, "1 3 2");
    EXPECT_EQ(Describe(handler.GetOrderByIndex(2)->m_Order), "1");
    EXPECT_EQ(handler.GetOrderByIndex(3), nullptr);
    // The largest unsigned index must run off the end like any other and not act as -1.
    EXPECT_EQ(handler.GetOrderByIndex(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(Describe(handler.GetPreviousOrder()->m_Order), "3");
}

// The two bodies return different values, so a linker that merges identical functions cannot give
// both the same address and confuse the lookup by pointer.
int TestArrivalA(Unit*, float, int32_t) { return 0; }
int TestArrivalB(Unit*, float, int32_t) { return 1; }

TEST_F(OrderQueues, PoolIsFirstInFirstOutAndFreesOnlyUsedNodes) {
    // Puts every node on the free list, so the loop below can take exactly the full count.
    gOrderManager.ReleaseAll();
    std::vector<OrderNode*> nodes;
    for (uint32_t i = 0; i < kOrderManagerNodeCount; ++i) {
        nodes.push_back(gOrderManager.AllocOrder());
        ASSERT_NE(nodes.back(), nullptr);
    }
    EXPECT_EQ(gOrderManager.AllocOrder(), nullptr);
    EXPECT_EQ(nodes[1], nodes[0] + 1); // handed out in address order

    nodes[10]->m_Order.m_Type = 3;
    nodes[10]->m_pNext = nodes[11];
    // Freed nodes join the end of the free list, so node 10 comes out before node 3. The repeated
    // free of node 3 must not link it twice, and the free count stays at 2.
    gOrderManager.FreeOrder(nodes[10]);
    gOrderManager.FreeOrder(nodes[3]);
    gOrderManager.FreeOrder(nodes[3]); // already free: ignored
    EXPECT_EQ(gOrderManager.GetFreeCount(), 2u);
    EXPECT_EQ(nodes[10]->m_Order.m_Type, 0);       // the record is zeroed
    EXPECT_EQ(nodes[10]->m_pNext, nodes[11]);      // the links are not
    EXPECT_EQ(gOrderManager.AllocOrder(), nodes[10]);
    EXPECT_EQ(gOrderManager.AllocOrder(), nodes[3]);

    gOrderManager.ReleaseAll();
    EXPECT_EQ(gOrderManager.GetFreeCount(), kOrderManagerNodeCount);
    // Nodes are released in the order they were taken. Node 0 has been in use longest, so it is
    // the first to be handed out again.
    EXPECT_EQ(gOrderManager.AllocOrder(), nodes[0]);
}

TEST_F(OrderQueues, RegistryFindsTheFirstSlot) {
    gOrderManager.SetCallback(2, TestArrivalA);
    gOrderManager.SetCallback(5, TestArrivalA);
    gOrderManager.SetCallback(6, TestArrivalB);
    gOrderManager.SetCallback(7, TestArrivalB); // no such slot
    // The same function sits in slots 2 and 5, and the lower slot wins.
    EXPECT_EQ(gOrderManager.FindCallback(TestArrivalA), 2);
    EXPECT_EQ(gOrderManager.FindCallback(TestArrivalB), 6);
    // Slots 0, 1, 3 and 4 were not set here, yet looking for null must report no slot and not the
    // first unset one.
    EXPECT_EQ(gOrderManager.FindCallback(nullptr), -1);
    EXPECT_EQ(gOrderManager.GetCallback(5), TestArrivalA);
    EXPECT_EQ(gOrderManager.GetCallback(-1), nullptr);
    EXPECT_EQ(gOrderManager.GetCallback(7), nullptr);
}

} // namespace orderhandler_test
