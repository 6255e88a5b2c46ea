/*
 * Checks the limits and bookkeeping of MessagePool and the delivery rules of SessionEventQueue.
 * Pool tests lock messages, fill or chain them, and compare lengths and counts before and after
 * release. Queue tests register a recording callback, post events and then dispatch, since posting
 * alone delivers nothing. General and turn events wait in separate queues with a dispatch call for
 * each.
 */
#include "K_Network/MessagePool.h"
#include "K_Network/SessionEventQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

TEST(MessagePool, FixedPoolRefusesOversizeAndExhaustion) {
    MessagePool pool;
    // The arguments are block size, number of blocks and growth step. A step of 0 fixes the pool
    // at 256 messages.
    pool.Init(1024, 256, 0);
    EXPECT_EQ(pool.Lock(1025), nullptr);
    std::vector<NetMessage*> taken;
    for (int i = 0; i < 256; ++i) {
        NetMessage* message = pool.Lock(1024);
        ASSERT_NE(message, nullptr);
        taken.push_back(message);
    }
    // Even a one byte request needs a whole block, so it fails once all 256 are out.
    EXPECT_EQ(pool.Lock(1), nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    EXPECT_EQ(pool.GetHighWater(), 256u);
    for (NetMessage* message : taken) pool.Release(message);
    EXPECT_EQ(pool.GetFreeCount(), 256);
    // The high water mark records the peak and does not fall when messages are released.
    EXPECT_EQ(pool.GetHighWater(), 256u);
}

TEST(MessagePool, GrowingPoolAddsBlocksOfItsStep) {
    MessagePool pool;
    pool.Init(64, 256, 16);
    // A growing pool has no fixed limit to count down from and reports -1.
    EXPECT_EQ(pool.GetFreeCount(), -1);
    std::vector<NetMessage*> taken;
    for (int i = 0; i < 257; ++i) taken.push_back(pool.Lock(10));
    EXPECT_NE(taken.back(), nullptr);
    // The 257th lock exceeds the initial 256 and adds one full step: 256 + 16 = 272.
    EXPECT_EQ(pool.GetMessageCount(), 272u);
    for (NetMessage* message : taken) pool.Release(message);
    EXPECT_EQ(pool.GetInUseCount(), 0u);
}

TEST(MessagePool, ChainsReleaseAndCopyAsOne) {
    MessagePool pool;
    pool.Init(16, 8, 0);
    NetMessage* pieces[3];
    const char* kTexts[] = {"one", "two!", "three"};
    for (int i = 0; i < 3; ++i) {
        pieces[i] = pool.Lock(16);
        ASSERT_TRUE(pool.Write(pieces[i], kTexts[i], uint32_t(std::strlen(kTexts[i])), 1));
    }
    pool.Append(pieces[0], pieces[1]);
    // Appending to the head again puts the piece at the end of the chain, behind "two!", as the
    // copied text shows.
    pool.Append(pieces[0], pieces[2]);
    // The length of the head covers the whole chain: 3 + 4 + 5 = 12.
    EXPECT_EQ(pool.GetLength(pieces[0]), 12u);
    char out[16] = {};
    // CopyOut is all or nothing: 11 bytes of room for 12 copies none and returns 0.
    EXPECT_EQ(pool.CopyOut(pieces[0], out, 11), 0u);
    EXPECT_EQ(pool.CopyOut(pieces[0], out, 12), 12u);
    EXPECT_EQ(std::memcmp(out, "onetwo!three", 12), 0);
    // Releasing the head returns all three pieces, so the later ones must not be released
    // separately.
    pool.Release(pieces[0]);
    EXPECT_EQ(pool.GetFreeCount(), 8);
}

TEST(MessagePool, BoundsStayInsideTheBuffer) {
    MessagePool pool;
    pool.Init(8, 2, 0);
    NetMessage* message = pool.Lock(8);
    EXPECT_TRUE(pool.Write(message, "abcdef", 6, 0));
    EXPECT_FALSE(pool.Write(message, "xyz", 3, 0)); // would pass the end: nothing copied
    EXPECT_EQ(pool.GetLength(message), 6u);
    // Consume cuts from the front and Truncate from the end: "abcdef" becomes "cdef", then "cde".
    pool.Consume(message, 2);
    pool.Truncate(message, 1);
    uint32_t length = 0;
    uint8_t* data = pool.GetData(message, &length);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(data, "cde", 3), 0);
    // Amounts beyond the data are clamped, so consuming 100 of 3 bytes leaves 0, and
    // SetLength(100) below stops at the 8 byte block.
    pool.Consume(message, 100);
    EXPECT_EQ(pool.GetLength(message), 0u);
    pool.SetLength(message, 100);
    EXPECT_EQ(pool.GetLength(message), 8u);
    EXPECT_NE(pool.TakeBuffer(message), nullptr);
    EXPECT_EQ(pool.GetLength(message), 0u);

    NetAddress address;
    address.SetBroadcast(2, 99);
    pool.SetAddress(message, address);
    pool.Release(message);
    NetMessage* again = pool.Lock(1);
    NetAddress cleared;
    pool.GetAddress(again, &cleared);
    // A newly locked message must carry no address from earlier use; kind 0 means none is set.
    EXPECT_EQ(cleared.GetKind(), 0u);
    pool.Release(again);
}

struct Recorder {
    std::vector<std::pair<uint32_t, int32_t>> seen;
    // The queue calls a plain function pointer, so the recorder comes back through the context
    // pointer and must stay alive while events are dispatched.
    static void Callback(uint32_t kind, int32_t value, void* context) {
        static_cast<Recorder*>(context)->seen.emplace_back(kind, value);
    }
};

TEST(SessionEventQueue, TurnEventsWaitForTheTurn) {
    SessionEventQueue queue;
    Recorder recorder;
    for (uint32_t kind = 0; kind < kSessionEventKinds; ++kind)
        EXPECT_TRUE(queue.SetCallback(kind, Recorder::Callback, &recorder));
    EXPECT_FALSE(queue.SetCallback(28, Recorder::Callback, &recorder));
    queue.Post(kSessionEventPlayerLeft, 3);
    queue.Post(kSessionEventTurnData, 3);
    queue.Post(kSessionEventFileCancelled, 9);
    queue.DispatchGeneral();
    // The general events, kinds 10 and 21, arrive in posting order, while the turn event posted
    // between them, kind 25, stays behind.
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<uint32_t, int32_t>>{{10, 3}, {21, 9}}));
    recorder.seen.clear();
    // A second dispatch finds nothing, because delivered events leave the queue.
    queue.DispatchGeneral();
    EXPECT_TRUE(recorder.seen.empty());
    queue.DispatchTurn();
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<uint32_t, int32_t>>{{25, 3}}));
}

TEST(SessionEventQueue, KindsWithoutCallbackAreDroppedAndResetClearsAll) {
    SessionEventQueue queue;
    Recorder recorder;
    queue.SetCallback(kSessionEventHosted, Recorder::Callback, &recorder);
    queue.Post(kSessionEventHosted, 0);
    // No callback is set for this kind, so dispatch discards the event instead of keeping it for a
    // later registration.
    queue.Post(kSessionEventJoinFailed, -1);
    queue.DispatchGeneral();
    EXPECT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(queue.GetGeneralCount(), 0u);
    queue.Post(kSessionEventHosted, 0);
    // One event now waits in each queue, so the zero sum below shows that Reset empties both.
    queue.Post(kSessionEventTurnCompleted, 5);
    queue.Reset();
    EXPECT_EQ(queue.GetGeneralCount() + queue.GetTurnCount(), 0u);
    queue.Post(kSessionEventHosted, 0);
    queue.DispatchGeneral();
    EXPECT_EQ(recorder.seen.size(), 1u); // the callback went with the reset
}

} // namespace
