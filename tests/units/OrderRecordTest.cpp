// Orders as files, logs and checksums see them: the 76 stored bytes word by word, a unit's queue
// through a saved game and back with its move's arrival test, the checks the queue reader makes
// on outside bytes, and the words each order type lets into the sync checksum.
#include "units/OrderHandler.h"
#include "units/OrderManager.h"
#include "units/UnitOrderRecord.h"
#include "units/UnitOrderSyncRecord.h"
#include "world/GameLog.h"
#include "world/SyncChecksum.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orderrecord_test {

using testing_support::ScratchFile;

// Little-endian words, laid out by hand.
void Word(std::vector<uint8_t>& bytes, uint32_t value) {
    // Shifting writes the low byte first whatever the byte order of the machine: 0x4007 becomes 07
    // 40 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        Word(bytes, w);
    return bytes;
}

// A move to (1.5, -2.0) toward building handle 0x4007 within 2.5, its arrival test in slot 3
// with context 0x12345, and data in P10 and P13 that the move does not use.
UnitOrder SampleMove() {
    UnitOrder move{};
    move.m_Type = UnitOrders_Move;
    move.m_Mode = kOrderModeNormal;
    move.m_Commanded = 1;
    move.m_CommandValue = 7;
    move.SetParamFloat(0, 1.5f);
    move.SetParamFloat(1, -2.0f);
    move.m_Params[2] = 1;
    move.m_Params[3] = 0x4007;
    move.SetParamFloat(4, 2.5f);
    SetMoveArrivalSlot(move, 3);
    move.m_Params[kMoveContextParam] = 0x12345;
    // Neither P10 nor P13 is read by a move. Nonzero values show that the stored form keeps them,
    // while the sync record leaves them out.
    move.m_Params[10] = -5;
    move.m_Params[13] = 0x11223344;
    return move;
}

// The tests give the base different modes as a mark, so that after a load the mode tells whether
// the old base or the stored one is in place.
UnitOrder Idle(int32_t mode) {
    UnitOrder idle{};
    idle.m_Type = UnitOrders_Idle;
    idle.m_Mode = mode;
    return idle;
}

// Each instance returns its own number, so the functions have different bodies and keep different
// addresses even under a linker that merges identical ones.
template <int N> int Arrival(Unit*, float, int32_t) {
    return N;
}
// Indexed by slot. SetUp registers entry i in slot i, so a slot read back from a file can be
// checked against the function it should name.
const OrderArrivalCallback kArrivals[kArrivalCallbackCount] = {
    Arrival<0>, Arrival<1>, Arrival<2>, Arrival<3>, Arrival<4>, Arrival<5>, Arrival<6>};

class OrderRecords : public ::testing::Test {
protected:
    void SetUp() override {
        order_manager::BuildOrderManager();
        ASSERT_EQ(gOrderManager.Init(), 1);
        // All slots are filled, so a lookup that gives null can only come from slot -1 or a slot
        // out of range.
        for (int32_t slot = 0; slot < kArrivalCallbackCount; ++slot)
            gOrderManager.SetCallback(slot, kArrivals[slot]);
        // The last refusal is kept outside the fixture and would otherwise carry over from an
        // earlier test.
        K_ClearLastRefusal();
    }
    void TearDown() override { order_manager::DestroyOrderManager(); }
};

TEST_F(OrderRecords, QueueIsStoredWordByWordWithTheSlotInP9AndItsMarkInP7) {
    OrderHandler handler;
    ASSERT_EQ(handler.Init(kOrderHandlerCapacity, Idle(kOrderModeStandGuard)), 1);
    const UnitOrder move = SampleMove();
    // Pushed quietly, and no callbacks are set, so the queue is exactly the base and this move.
    ASSERT_EQ(handler.PushOrder(&move, 1), 1);
    ScratchFile scratch("queue");
    {
        K_File file;
        ASSERT_EQ(file.Create(scratch.Path()), 1);
        ASSERT_EQ(SaveOrderQueue(file, handler), 1);
        // Closed before the bytes are read back, so everything written has reached the file.
        ASSERT_EQ(file.Close(), 1);
    }
    // The file starts with the order count, followed by the records from the base up.
    std::vector<uint8_t> expected = Words({2});
    const std::vector<uint8_t> base =
        Words({1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Five words of type, mode, commanded, command value and held, then P0 to P13. Floats are
    // stored as their bits: 1.5 is 0x3FC00000, -2.0 is 0xC0000000 and 2.5 is 0x40200000. The -5 in
    // P10 becomes 0xFFFFFFFB.
    const std::vector<uint8_t> stored =
        Words({2, 1, 1, 7, 0, 0x3FC00000, 0xC0000000, 1, 0x4007, 0x40200000, 0, 0,
               4 /* P7: the slot plus one */, 0x12345 /* P8 */, 3 /* P9: the slot */, 0xFFFFFFFB, 0, 0, 0x11223344});
    expected.insert(expected.end(), base.begin(), base.end());
    expected.insert(expected.end(), stored.begin(), stored.end());
    EXPECT_EQ(scratch.ReadBytes(), expected);
}

TEST_F(OrderRecords, EachArrivalTestGoesThroughTheStoredQueueAndBack) {
    // Starts at -1, a move without an arrival test, which must survive the trip as well.
    for (int32_t slot = -1; slot < kArrivalCallbackCount; ++slot) {
        SCOPED_TRACE(slot);
        OrderHandler saved;
        ASSERT_EQ(saved.Init(kOrderHandlerCapacity, Idle(kOrderModeNormal)), 1);
        UnitOrder move = SampleMove();
        SetMoveArrivalSlot(move, slot);
        ASSERT_EQ(saved.PushOrder(&move, 1), 1);
        ScratchFile scratch("queue");
        {
            K_File file;
            ASSERT_EQ(file.Create(scratch.Path()), 1);
            ASSERT_EQ(SaveOrderQueue(file, saved), 1);
            ASSERT_EQ(file.Close(), 1);
        }
        const std::vector<uint8_t> bytes = scratch.ReadBytes();
        ASSERT_EQ(bytes.size(), 4u + 2 * 76u);
        // Past the count (4 bytes) and the base record (76), then five words before P0: P7 is at 4
        // + 76 + 48 = 128 and P9 at 4 + 76 + 56 = 136.
        const size_t p7 = 4 + 76 + 4 * (5 + 7), p9 = 4 + 76 + 4 * (5 + 9);
        // For slot -1 this word is 0, the same value the earlier numbering leaves here. That does
        // no harm, since -1 means no test in both numberings.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + p7, bytes.begin() + p7 + 4),
                  Words({uint32_t(slot + 1)}));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + p9, bytes.begin() + p9 + 4),
                  Words({uint32_t(slot)}));

        OrderHandler loaded;
        // Starts with a base in another mode than the saved one, so the check for normal mode
        // below proves that loading replaces the base too.
        ASSERT_EQ(loaded.Init(kOrderHandlerCapacity, Idle(kOrderModeGuard)), 1);
        K_File file;
        ASSERT_EQ(file.Open(scratch.Path()), 1);
        ASSERT_EQ(LoadOrderQueue(file, loaded), 1);
        ASSERT_EQ(loaded.GetSize(), 2);
        const UnitOrder& back = loaded.GetCurrentOrder()->m_Order;
        EXPECT_EQ(GetMoveArrivalSlot(back), slot);
        EXPECT_EQ(gOrderManager.GetCallback(GetMoveArrivalSlot(back)),
                  slot < 0 ? nullptr : kArrivals[slot]);
        EXPECT_EQ(back.m_Params[kMoveContextParam], 0x12345);
        EXPECT_EQ(back.GetParamFloat(4), 2.5f);
        EXPECT_EQ(loaded.GetBaseOrder()->m_Order.m_Mode, kOrderModeNormal);
        // Two nodes for each handler. The base that loaded began with has been given back, and so
        // have the nodes of the earlier slots.
        EXPECT_EQ(gOrderManager.GetUsedCount(), 4u);
    }
}

// A stored P7 (an address in files of the 32-bit program) is ignored; P9 names the test.
TEST_F(OrderRecords, AStoredAddressInP7IsNotUsed) {
    UnitOrder stored = SampleMove();
    stored.m_Params[kMoveArrivalParam] = int32_t(0x0804ABCD);
    stored.m_Params[kMoveStoredSlotParam] = -1;
    EXPECT_EQ(GetMoveArrivalSlot(FromStoredOrder(stored)), -1);
    // With a nonzero P7, slot 0 is taken as it stands. Only P7 = 0 marks the earlier numbering,
    // where slot 0 would name another test.
    stored.m_Params[kMoveStoredSlotParam] = 0;
    EXPECT_EQ(GetMoveArrivalSlot(FromStoredOrder(stored)), 0);
    // Other types keep every word as it is.
    stored.m_Type = UnitOrders_PlaceBuilding;
    EXPECT_EQ(FromStoredOrder(stored).m_Params[kMoveArrivalParam], int32_t(0x0804ABCD));
    EXPECT_EQ(ToStoredOrder(stored).m_Params[kMoveArrivalParam], int32_t(0x0804ABCD));
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* refusal; // the line's ending: "<check> (offset N)", "" when taken
};

// The count is passed separately from the orders, so a file can claim more or fewer than it holds.
// Each order is filled up with zeros to 19 words, which lets {1} stand for a whole idle record.
std::vector<uint8_t> Queue(std::initializer_list<std::vector<uint32_t>> orders, int32_t count) {
    std::vector<uint8_t> bytes = Words({uint32_t(count)});
    for (const std::vector<uint32_t>& order : orders) {
        for (size_t i = 0; i < 19; ++i)
            Word(bytes, i < order.size() ? order[i] : 0);
    }
    return bytes;
}

// Word 14 is P9, after the five leading words and P0 to P8. P7 stays 0, so the slot is read in the
// earlier numbering.
std::vector<uint32_t> Move(uint32_t slot) {
    return {2, 1, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, slot};
}

// Files written before the registry took its present numbers hold P7 = 0 beside the slot; their
// slots name the tests of that numbering, and the same queue loads with the tests it meant.
TEST_F(OrderRecords, AQueueOfTheEarlierNumberingLoadsWithTheTestsItMeant) {
    struct Case {
        int32_t stored, loaded;
    };
    // Each pair gives a slot as an old file stores it and the slot that names the same test now.
    const Case cases[] = {{-1, -1},
                          {0, kWaterRiceArrivalSlot},
                          {1, kHarvestArrivalSlot},
                          {2, kLoadGoneArrivalSlot},
                          {3, kPlaceBuildingArrivalSlot},
                          {4, kNearEntranceArrivalSlot},
                          {5, kHorseApproachArrivalSlot},
                          {6, kCatchHorseArrivalSlot}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each slot is loaded twice, once in each numbering. For -1 both values of P7 are 0, and
        // the expected slot is -1 either way.
        for (uint32_t p7 : {0u, uint32_t(c.stored + 1)}) {
            // P7 = 0: the earlier numbering; the slot plus one: the present one.
            const int32_t expected = p7 == 0 ? c.loaded : c.stored;
            const std::vector<uint8_t> bytes =
                Queue({{1}, {2, 1, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, p7, 0x77, uint32_t(c.stored)}}, 2);
            ScratchFile scratch("queue");
            scratch.WriteBytes(bytes);
            OrderHandler handler;
            ASSERT_EQ(handler.Init(kOrderHandlerCapacity, Idle(kOrderModeNormal)), 1);
            K_File file;
            ASSERT_EQ(file.Open(scratch.Path()), 1);
            ASSERT_EQ(LoadOrderQueue(file, handler), 1);
            const UnitOrder& back = handler.GetCurrentOrder()->m_Order;
            EXPECT_EQ(GetMoveArrivalSlot(back), expected);
            EXPECT_EQ(gOrderManager.GetCallback(GetMoveArrivalSlot(back)),
                      expected < 0 ? nullptr : kArrivals[expected]);
            // Stored again, the queue carries the present numbers and their mark.
            const UnitOrder again = ToStoredOrder(back);
            // The new mark matters as much as the slot: if P7 stayed 0, the next load would
            // translate the slot a second time and pick another test.
            EXPECT_EQ(again.m_Params[kMoveStoredSlotParam], expected);
            EXPECT_EQ(again.m_Params[kMoveArrivalParam], expected + 1);
        }
    }
}

TEST_F(OrderRecords, ReaderRefusesOutsideBytesWithOneLine) {
    // Offsets name the start of the field or record at fault. The second record begins at 4 + 76 =
    // 80 and the third at 4 + 152 = 156, while P9 of the second is at 136. The case of eleven
    // orders holds just one record, so its refusal shows that the count is checked before any
    // record is read.
    const RefusalCase cases[] = {
        {"a base and a move", Queue({{1, 1}, Move(6)}, 2), ""},
        {"a move without a test", Queue({{1, 1}, Move(0xFFFFFFFF)}, 2), ""},
        {"order 18 keeps data in P9", Queue({{1, 1}, {18, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99}}, 2), ""},
        {"ten orders", Queue({{1}, {3}, {3}, {3}, {3}, {3}, {3}, {3}, {3}, {50}}, 10), ""},
        {"no orders", Queue({}, 0), "order count is not 1 to 10 (offset 0)"},
        {"eleven orders", Queue({{1}}, 11), "order count is not 1 to 10 (offset 0)"},
        {"a negative count", Queue({{1}}, -1), "order count is not 1 to 10 (offset 0)"},
        {"type 33", Queue({{1}, {33}}, 2), "order type is not 0 to 50 or is 33 (offset 80)"},
        {"type 51", Queue({{51}}, 1), "order type is not 0 to 50 or is 33 (offset 4)"},
        {"type -2", Queue({{1}, {3}, {0xFFFFFFFE}}, 3),
         "order type is not 0 to 50 or is 33 (offset 156)"},
        {"a move's slot 7", Queue({{1}, Move(7)}, 2), "move arrival slot is not -1 to 6 (offset 136)"},
        {"a move's slot -2", Queue({{1}, Move(0xFFFFFFFE)}, 2),
         "move arrival slot is not -1 to 6 (offset 136)"},
        {"a short count", {1, 0}, "order count truncated (offset 0)"},
        {"a short record", Queue({{1}}, 2), "order record truncated (offset 80)"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFile scratch("queue");
        scratch.WriteBytes(c.bytes);
        OrderHandler handler;
        ASSERT_EQ(handler.Init(kOrderHandlerCapacity, Idle(kOrderModeStandGuard)), 1);
        // Cleared for each case, so a line left by the case before cannot pass for this one, and a
        // queue that is taken must leave it empty.
        K_ClearLastRefusal();
        K_File file;
        ASSERT_EQ(file.Open(scratch.Path()), 1);
        const int taken = LoadOrderQueue(file, handler);
        EXPECT_EQ(taken, c.refusal[0] == 0);
        const std::string& line = K_GetLastRefusal();
        if (c.refusal[0] == 0) {
            EXPECT_EQ(line, "");
            // Whatever follows the queue in a saved game is read from here, so the reader has to
            // stop exactly after the last record.
            EXPECT_EQ(uint64_t(file.Tell()), c.bytes.size());
            continue;
        }
        const std::string ending = c.refusal;
        EXPECT_GE(line.size(), ending.size()) << line;
        // Only the ending is compared, since the line starts with the name of a scratch file. The
        // min keeps the start position in range when the line is shorter than expected, where
        // substr would otherwise throw.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), ending.size())), ending);
        // A refused queue leaves the unit's orders as they were.
        EXPECT_EQ(handler.GetSize(), 1);
        // Bad records after a good first one, such as type 33 at offset 80, must not have replaced
        // the base either, so the whole queue has to be checked before it is put in place.
        EXPECT_EQ(handler.GetBaseOrder()->m_Order.m_Mode, kOrderModeStandGuard);
    }
}

TEST_F(OrderRecords, ADryPoolRefusesAStoredQueueAndKeepsTheOldOne) {
    ScratchFile scratch("queue");
    scratch.WriteBytes(Queue({{1}, {3}}, 2));
    OrderHandler handler;
    ASSERT_EQ(handler.Init(kOrderHandlerCapacity, Idle(kOrderModeStandGuard)), 1);
    // Takes every free node and keeps no pointer to them. TearDown destroys the pool, so they need
    // not be returned.
    while (gOrderManager.AllocOrder()) {
    }
    K_File file;
    ASSERT_EQ(file.Open(scratch.Path()), 1);
    // The stored bytes are valid here, so the refusal comes from the missing nodes and not from
    // the checks on the file.
    EXPECT_EQ(LoadOrderQueue(file, handler), 0);
    EXPECT_NE(K_GetLastRefusal().find("no free order nodes"), std::string::npos);
    EXPECT_EQ(handler.GetSize(), 1);
    EXPECT_EQ(handler.GetBaseOrder()->m_Order.m_Mode, kOrderModeStandGuard);
}

// How many leading parameter words each type lets into the comparison, as listed for the sync
// checksum: every other word is zero.
int32_t SyncedParamCount(int32_t type) {
    // Written out apart from the code under test, so a change to the words a type syncs must be
    // made here too. A move counts P0 to P6, which leaves out P7 to P9 with its arrival test and
    // context. Type 18 counts all 14, because its P9 is real data.
    switch (type) {
    case 2: return 7;
    case 3: case 31: return 6;
    case 4: return 4;
    case 6: case 9: case 17: case 19: case 25: case 28: case 49: return 1;
    case 11: case 12: case 13: case 24: case 37: return 3;
    case 18: return 14;
    case 20: case 21: case 22: case 23: case 27: case 29: case 30: case 34: case 35: case 41:
    case 42: return 2;
    default: return 0;
    }
}

TEST_F(OrderRecords, SyncRecordKeepsExactlyEachTypesWords) {
    // One record serves all types in turn, so Set must also clear what the last order left. After
    // type 18 fills all 14 parameters, type 19 may keep only P0.
    UnitOrderSyncRecord record;
    for (int32_t type = 0; type < kUnitOrderTypeCount; ++type) {
        UnitOrder order{};
        order.m_Type = type;
        order.m_Mode = 2;
        order.m_Commanded = 1;
        order.m_CommandValue = -3;
        order.m_Held = 1;
        // Every parameter gets its own nonzero value, so a word that slips through or lands in the
        // wrong place shows up in the bytes.
        for (uint32_t i = 0; i < kUnitOrderParams; ++i)
            order.m_Params[i] = int32_t(0xA0B0C000 + i);
        record.Set(order);
        std::vector<uint32_t> words = {uint32_t(type), 2, 1, 0xFFFFFFFD, 1};
        for (int32_t i = 0; i < int32_t(kUnitOrderParams); ++i)
            words.push_back(i < SyncedParamCount(type) ? 0xA0B0C000 + i : 0);
        std::vector<uint8_t> expected;
        for (uint32_t w : words)
            Word(expected, w);
        EXPECT_EQ(std::vector<uint8_t>(record.GetBytes(), record.GetBytes() + 76), expected)
            << "type " << type;
    }
}

TEST_F(OrderRecords, SyncRecordIgnoresTheArrivalTestAndGoesToTheLogAsKindFour) {
    UnitOrder move = SampleMove();
    UnitOrderSyncRecord record;
    record.Set(move);
    // P0 to P6 are kept and everything after them is zero: the arrival slot, the context, and the
    // unused data in P10 and P13.
    const std::vector<uint8_t> expected =
        Words({2, 1, 1, 7, 0, 0x3FC00000, 0xC0000000, 1, 0x4007, 0x40200000, 0, 0, 0, 0, 0, 0, 0,
               0, 0});
    EXPECT_EQ(std::vector<uint8_t>(record.GetBytes(), record.GetBytes() + 76), expected);
    const uint32_t sum = record.Checksum(0x1234);
    EXPECT_EQ(sum, ComputeSyncChecksum(expected.data(), 76, 0x1234));

    // Two machines may hold different arrival data for the same move and still agree, so changing
    // the slot and the context must leave the sum as it was.
    SetMoveArrivalSlot(move, 5);
    move.m_Params[kMoveContextParam] = 0x999;
    record.Set(move);
    EXPECT_EQ(record.Checksum(0x1234), sum);
    // P6 is the last parameter a move lets in, so changing it has to change the sum.
    move.m_Params[6] = 1;
    record.Set(move);
    EXPECT_NE(record.Checksum(0x1234), sum);

    Log::Clear();
    // Recording is on only around this one write, and the log was just emptied, so record 0 is the
    // one under test.
    Log::SetRecording(1);
    record.WriteToLog();
    Log::SetRecording(0);
    ASSERT_EQ(Log::GetRecordCount(), 1u);
    uint32_t kind = 0, length = 0;
    const uint8_t* pBytes = Log::GetRecord(0, &kind, &length);
    EXPECT_EQ(kind, 4u);
    ASSERT_EQ(length, 76u);
    EXPECT_EQ(std::vector<uint8_t>(pBytes, pBytes + 76),
              std::vector<uint8_t>(record.GetBytes(), record.GetBytes() + 76));
    // The log is shared by the whole program, so the record is removed before another test looks
    // at it.
    Log::Clear();
}

TEST(OrderTypes, OneCheckForEveryEntryFromOutside) {
    // Covers both edges of the range, the gap at 33 with its two neighbours, and the extreme
    // values of the integer type.
    const struct {
        int32_t type;
        int valid;
    } cases[] = {{-2, 0}, {-1, 0}, {0, 1}, {32, 1}, {33, 0}, {34, 1}, {50, 1}, {51, 0},
                 {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidOrderType(c.type), c.valid) << c.type;
}

} // namespace orderrecord_test
