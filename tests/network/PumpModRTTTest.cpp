/*
 * Pins the arithmetic that turns round-trip samples into a resend time-out, an acknowledgement
 * delay and a ping. Init sets the starting estimate, the smoothing divisor, the time-out ceiling
 * and the delay floor, and clears what earlier samples left.
 */
#include "K_Network/PumpModRTT.h"

#include <gtest/gtest.h>

// Expected values are worked by hand from the estimator's rules (integer arithmetic, truncating).
TEST(PumpModRTT, WorkedExampleOfOneSample) {
    PumpModRTT rtt;
    rtt.Init(400, 8, 5000, 0);
    rtt.AddSample(80);
    EXPECT_EQ(rtt.GetSrtt(), 360u);          // (7 x 400 + 80) / 8
    // The deviation is taken from the estimate already updated to 360; the old 400 would give 40.
    EXPECT_EQ(rtt.GetRttVar(), 35u);         // |360 - 80| / 8
    EXPECT_EQ(rtt.GetResendTimeout(), 500u); // 360 + 4 x 35
    EXPECT_EQ(rtt.GetAckDelay(), 70u);       // 2 x 35
    EXPECT_EQ(rtt.GetPing(), 180u);
}

TEST(PumpModRTT, BeforeAnySampleAcknowledgementsWaitOnlyTheFloor) {
    PumpModRTT rtt;
    rtt.Init(250, 8, 5000, 0);
    EXPECT_EQ(rtt.GetAckDelay(), 0u);
    EXPECT_EQ(rtt.GetResendTimeout(), 250u);
    rtt.Init(250, 8, 5000, 30);
    EXPECT_EQ(rtt.GetAckDelay(), 30u);
}

TEST(PumpModRTT, BackOffStopsAtTheCeilingAndTheNextSampleReplacesIt) {
    PumpModRTT rtt;
    rtt.Init(400, 8, 5000, 0);
    const uint32_t kExpected[] = {800, 1600, 3200, 5000, 5000};
    for (uint32_t expected : kExpected) {
        rtt.BackOff();
        EXPECT_EQ(rtt.GetResendTimeout(), expected);
    }
    rtt.AddSample(400); // srtt stays 400, deviation 0
    EXPECT_EQ(rtt.GetResendTimeout(), 400u);
    rtt.Init(3000, 8, 5000, 0);
    // The deviation is 14875 / 8 = 1859, so the uncapped time-out would be 5125 + 4 x 1859 =
    // 12561.
    rtt.AddSample(20000); // srtt 5125: capped
    EXPECT_EQ(rtt.GetResendTimeout(), 5000u);
}

TEST(PumpModRTT, SmoothingOfZeroActsAsOne) {
    PumpModRTT rtt;
    rtt.Init(400, 0, 5000, 10);
    const uint32_t kSamples[] = {80, 7000, 1};
    const uint32_t kTimeouts[] = {80, 5000, 1};
    for (int i = 0; i < 3; ++i) {
        rtt.AddSample(kSamples[i]);
        // With a divisor of 1 no history remains. The ceiling limits only the time-out, so the
        // estimate itself reaches 7000.
        EXPECT_EQ(rtt.GetSrtt(), kSamples[i]);
        EXPECT_EQ(rtt.GetRttVar(), 0u);
        EXPECT_EQ(rtt.GetResendTimeout(), kTimeouts[i]);
        EXPECT_EQ(rtt.GetAckDelay(), 10u);
    }
}
