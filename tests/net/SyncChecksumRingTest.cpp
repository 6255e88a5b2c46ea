#include "net/SyncChecksumRing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace syncchecksumring_test {

TEST(SyncChecksumRingTest, ResetFillsEverySlotWithOnesAndForgetsTheTurns) {
    SyncChecksumRing ring;
    ring.Add(5, 7);
    ring.Add(9, 123);
    ring.Reset();
    for (uint32_t turn = 0; turn < 100; ++turn) EXPECT_EQ(ring.Get(turn), 0xFFFFFFFFu) << turn;
    EXPECT_EQ(ring.GetLastTurn(), 0u);
    EXPECT_EQ(ring.GetFirstTurn(), 0xFFFFFFFFu);
}

TEST(SyncChecksumRingTest, AddWrapsTheSlotValueAndSharesSlotsModulo100) {
    SyncChecksumRing ring;
    ring.Add(1, 4); // all ones + 1 wraps to 0
    EXPECT_EQ(ring.Get(4), 0u);
    ring.Add(0x10, 104); // the same slot, 100 turns on: the sum goes on
    EXPECT_EQ(ring.Get(4), 0x10u);
    EXPECT_EQ(ring.Get(204), 0x10u);
    ring.Add(0x80000000, 3);
    EXPECT_EQ(ring.Get(3), 0x7FFFFFFFu);
    EXPECT_EQ(ring.GetLastTurn(), 3u); // the last stored, not the highest
    EXPECT_EQ(ring.GetFirstTurn(), 3u);
}

TEST(SyncChecksumRingTest, TwoRingsThatDifferOnceKeepDifferingInThatSlot) {
    SyncChecksumRing a, b;
    for (uint32_t turn = 1; turn <= 250; ++turn) {
        a.Add(turn * 3, turn);
        b.Add(turn * 3 + (turn == 17 ? 1 : 0), turn);
    }
    EXPECT_NE(a.Get(217), b.Get(217));
    EXPECT_EQ(a.Get(218), b.Get(218));
}

TEST(SyncChecksumRingTest, CheckComparesOnlyTurnsOfTheLast100) {
    SyncChecksumRing empty;
    EXPECT_EQ(empty.Check(0x1234, 0), 1); // nothing stored yet: nothing to compare with
    EXPECT_EQ(empty.Check(0x1234, 900), 1);

    SyncChecksumRing ring;
    for (uint32_t turn = 50; turn <= 180; ++turn) ring.Add(turn, turn);
    const uint32_t at180 = ring.Get(180);
    const uint32_t at81 = ring.Get(81);
    struct CheckCase {
        const char* name;
        uint32_t value;
        uint32_t turn;
        int expected;
    };
    const CheckCase cases[] = {
        {"the last stored turn", at180, 180, 1},
        {"the oldest turn still in its slot", at81, 81, 1},
        {"a wrong value", at180 + 1, 180, 0},
        // Turn 80 shares its slot with turn 180: the slot no longer holds it.
        {"100 turns before the last", ring.Get(80), 80, 0},
        // Below the first stored turn: the old rule let these through unchecked.
        {"a turn before anything was stored", 0xFFFFFFFF, 10, 0},
        {"turn 0 after 180 turns", 0xFFFFFFFF, 0, 0},
        {"a turn not yet run", ring.Get(181), 181, 0},
    };
    for (const CheckCase& c : cases) EXPECT_EQ(ring.Check(c.value, c.turn), c.expected) << c.name;
}

TEST(SyncChecksumRingTest, APacketOfTurn0MatchesWhileNoSlotWasReused) {
    // Turn 0 is never run: a peer that sends before its first turn carries the untouched slot.
    SyncChecksumRing sender, receiver;
    for (uint32_t turn = 1; turn <= 6; ++turn) receiver.Add(turn * 77, turn);
    EXPECT_EQ(receiver.Check(sender.Get(0), 0), 1);
}

} // namespace syncchecksumring_test
