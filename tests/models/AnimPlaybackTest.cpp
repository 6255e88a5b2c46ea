// The clip clock: one table of set-ups, each advanced and compared with values worked out by
// hand; then the key search, including keys that share a time and positions outside the keys.
#include "models/AnimPlayback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace anim_playback_test {

// run sets up and advances a new clock; the other fields are what its getters must return
// afterwards.
struct PlaybackCase {
    const char* name;
    std::function<void(AnimPlayback&)> run;
    float position;
    int playing;
    int wraps;
    float speed;
};

TEST(AnimPlayback, AdvancesAsWorkedOutByHand) {
    static const float kTimes[3] = {0.0f, 0.5f, 1.0f};
    const PlaybackCase cases[] = {
        {"loop of 2 s, 5000 ms from 0.25",
         [](AnimPlayback& p) {
             // 5 s of a 2 s clip is 2.5 lengths: 0.25 + 2.5 = 2.75, so two wraps and position
             // 0.75.
             p.SetClip(3, 2.0f, kTimes);
             p.SetSpeed(1.0f);
             p.SetPosition(0.25f, 0);
             p.Play(1000, 1);
             p.Advance(6000);
         },
         0.75f, 1, 2, 1.0f},
        {"backwards loop across the start",
         [](AnimPlayback& p) {
             // 0.25 - 0.5 = -0.25, which comes round to 0.75 and counts as wrap -1.
             p.SetClip(3, 2.0f, kTimes);
             p.SetSpeed(-1.0f);
             p.SetPosition(0.25f, 0);
             p.Play(0, 1);
             p.Advance(1000);
         },
         0.75f, 1, -1, -1.0f},
        {"no loop past the end stops at 1",
         [](AnimPlayback& p) {
             // 2.5 s over 2 s would be 1.25; without looping it is held at 1 and playing ends.
             p.SetClip(3, 2.0f, kTimes);
             p.SetSpeed(1.0f);
             p.Play(0, 0);
             p.Advance(2500);
         },
         1.0f, 0, 0, 1.0f},
        {"no loop before the start stops at 0",
         [](AnimPlayback& p) {
             // 0.5 - 0.9 would be -0.4, held at 0.
             p.SetClip(3, 1.0f, kTimes);
             p.SetSpeed(-1.0f);
             p.SetPosition(0.5f, 0);
             p.Play(0, 0);
             p.Advance(900);
         },
         0.0f, 0, 0, -1.0f},
        {"play to a target below turns the speed",
         [](AnimPlayback& p) {
             // The target 0.3 lies below 0.8, so speed 2 becomes -2. After 0.1 s the position is
             // 0.8 - 0.2 = 0.6, still short of the target, so the clip plays on.
             p.SetClip(3, 1.0f, kTimes);
             p.SetSpeed(2.0f);
             p.SetPosition(0.8f, 0);
             p.PlayTo(0, 0.3f, 1);
             p.Advance(100);
         },
         0.6f, 1, 0, -2.0f},
        {"play to stops at the target",
         [](AnimPlayback& p) {
             // 1.5 s would reach 0.75, past the target, so the position is set to 0.5 itself and
             // playing ends.
             p.SetClip(3, 2.0f, kTimes);
             p.SetSpeed(1.0f);
             p.PlayTo(0, 0.5f, 1);
             p.Advance(1500);
         },
         0.5f, 0, 0, 1.0f},
        {"time going backwards advances by 0",
         [](AnimPlayback& p) {
             // In unsigned arithmetic 400 - 500 would be 4294967196 ms, a jump of weeks; the clock
             // must take it as no time at all.
             p.SetClip(3, 1.0f, kTimes);
             p.SetSpeed(1.0f);
             p.Play(500, 1);
             p.Advance(400);
         },
         0.0f, 1, 0, 1.0f},
        {"paused does not move",
         [](AnimPlayback& p) {
             // Pausing is kept apart from playing: IsPlaying still gives 1 while the position
             // stands still.
             p.SetClip(3, 1.0f, kTimes);
             p.SetSpeed(1.0f);
             p.Play(0, 1);
             p.Pause();
             p.Advance(300);
         },
         0.0f, 1, 0, 1.0f},
        {"an endless duration does not move",
         [](AnimPlayback& p) {
             p.SetClip(3, INFINITY, kTimes);
             p.SetSpeed(1.0f);
             p.Play(0, 1);
             p.Advance(300);
         },
         0.0f, 1, 0, 1.0f},
        {"a duration whose inverse overflows does not move",
         [](AnimPlayback& p) {
             // 1e-45f is stored as the smallest denormal float. Its inverse, about 7e44, is beyond
             // the float maximum of about 3.4e38 and would be infinite.
             p.SetClip(3, 1e-45f, kTimes);
             p.SetSpeed(1.0f);
             p.Play(0, 1);
             p.Advance(300);
         },
         0.0f, 1, 0, 1.0f},
        {"a huge wrap count is held in range",
         [](AnimPlayback& p) {
             // 4,000,000 s over 1e-30 s is about 4e36 wraps, finite as a float but far too many
             // for an int. 2147483520 is the largest float below 2^31, so it still converts to
             // int.
             p.SetClip(3, 1e-30f, kTimes);
             p.SetSpeed(1.0f);
             p.Play(0, 1);
             p.Advance(4000000000u);
         },
         0.0f, 1, 2147483520, 1.0f},
        {"key advance needs two keys",
         [](AnimPlayback& p) {
             // The same start through AdvanceKeys: with a single key there is no second one to
             // move towards, so the position stays at 0.
             p.SetClip(1, 1.0f, kTimes);
             p.SetSpeed(1.0f);
             p.Play(0, 1);
             p.AdvanceKeys(300);
         },
         0.0f, 1, 0, 1.0f},
    };
    for (const PlaybackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock for each case: those that never call SetPosition count on starting at 0.
        AnimPlayback p;
        c.run(p);
        EXPECT_NEAR(c.position, p.GetPosition(), 1e-6f);
        EXPECT_EQ(c.playing, p.IsPlaying());
        EXPECT_EQ(c.wraps, p.GetWrapCount());
        // Speed is compared exactly, since the cases only keep it or turn its sign; the position
        // is allowed rounding error.
        EXPECT_EQ(c.speed, p.GetSpeed());
        EXPECT_TRUE(std::isfinite(p.GetPosition()));
    }
}

TEST(AnimPlayback, PositionAtChangesOnlyAnEarlierLastTime) {
    static const float kTimes[2] = {0.0f, 1.0f};
    AnimPlayback p;
    p.SetClip(2, 2.0f, kTimes);
    p.SetSpeed(1.0f);
    p.Play(1000, 0);
    // 1000 ms of a 2 s clip gives 0.5, but only as an answer: the stored position and last time
    // stay as Play left them.
    EXPECT_FLOAT_EQ(0.5f, p.PositionAt(2000));
    EXPECT_EQ(0.0f, p.GetPosition());
    EXPECT_EQ(1000u, p.GetLastTime());
    // 400 is before the last time of 1000, so no time has passed and the last time is moved back
    // to 400, with the clip still playing.
    EXPECT_EQ(0.0f, p.PositionAt(400));
    EXPECT_EQ(400u, p.GetLastTime());
    EXPECT_EQ(1, p.IsPlaying());
}

// a and b are the indices of the keys on either side of the position, and fraction is how far it
// lies from a to b, held within 0 to 1.
struct KeyCase {
    std::vector<float> times;
    float position;
    int a, b;
    float fraction;
};

TEST(AnimPlayback, FindsTheKeysAroundThePosition) {
    // In the first case 0.375 lies between 0.25 and 0.5: (0.375 - 0.25) / 0.25 = 0.5. Exactly on a
    // key both indices name that key. Where two keys share a time the fraction must be 0, as
    // dividing by their span would divide by zero.
    const KeyCase cases[] = {
        {{0.0f, 0.25f, 0.5f, 1.0f}, 0.375f, 1, 2, 0.5f},
        {{0.0f, 0.25f, 0.5f, 1.0f}, 0.9f, 2, 3, 0.8f},
        {{0.0f, 0.25f, 0.5f, 1.0f}, 0.1f, 0, 1, 0.4f},
        {{0.0f, 0.25f, 0.5f, 1.0f}, 0.5f, 2, 2, 0.0f},  // on a key
        {{0.0f, 0.9f, 0.95f, 1.0f}, 0.2f, 0, 1, 0.2f / 0.9f}, // guess too high, walks down
        {{0.2f, 0.2f, 1.0f}, 0.1f, 0, 1, 0.0f},         // shared time: no span
        {{0.2f, 0.5f}, 0.1f, 0, 1, 0.0f},               // before the first key
        {{0.2f, 0.5f}, 0.9f, 0, 1, 1.0f},               // after the last key
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.position);
        // None of the cases expects -1, so an output that FindKeys leaves unset fails the checks.
        int a = -1, b = -1;
        float fraction = -1.0f;
        AnimPlayback::FindKeys(c.times.data(), uint32_t(c.times.size()), c.position, a, b,
                               fraction);
        EXPECT_EQ(c.a, a);
        EXPECT_EQ(c.b, b);
        EXPECT_NEAR(c.fraction, fraction, 1e-6f);
    }
}

} // namespace anim_playback_test
