// The game's log against a flood of bad datagrams at its port: with the program's own log wiring,
// 10,000 refused datagrams in five seconds write at most twenty lines a second to stderr, and the
// lines left out are counted.
#include "K_Network/MessagePool.h"
#include "K_Network/Pumper.h"
#include "frame/FrameLog.h"
#include "k_standard/K_Refusal.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace datagramfloodlog_test {

TEST(DatagramFloodLog, TenThousandBadDatagramsWriteAtMostTwentyLinesASecond) {
    platform::ManualClock clock;
    clock.SetMilliseconds(50000);
    platform::ClockSource* previousClock = platform::SetClockSource(&clock);
    platform::LossyTransport network(76);
    platform::SocketProvider* previousSockets = platform::SetSocketProvider(&network);
    {
        MessagePool pool;
        pool.Init(1024, 256, 0);
        Pumper host;
        PumperSettings settings;
        settings.m_Transport = kNetTransportUDP;
        settings.m_Port = 7200;
        ASSERT_TRUE(host.Start(settings, &pool, nullptr));

        testing::internal::CaptureStderr();
        OpenFrameLog();
        const uint8_t unknown[4] = {15, 1, 2, 3};
        for (int tick = 0; tick < 500; ++tick) { // 5 s, 20 datagrams every 10 ms
            for (int i = 0; i < 20; ++i)
                network.Inject(platform::Ipv4Endpoint{{127, 0, 0, 1}, uint16_t(40000 + i)}, 7200,
                               unknown, sizeof unknown);
            host.Update(1);
            clock.Advance(10);
        }
        K_ReportRefusal("after the flood", "one more line", 0); // shows the count left out
        const std::string err = testing::internal::GetCapturedStderr();
        K_SetRefusalRateLimit(0);
        K_SetRefusalSink(nullptr);

        std::istringstream lines(err);
        std::string line;
        size_t refused = 0, counts = 0;
        while (std::getline(lines, line)) {
            if (line.find("unknown packet type") != std::string::npos) ++refused;
            if (line.find("refusal lines left out") != std::string::npos) ++counts;
        }
        EXPECT_GT(refused, 0u);
        EXPECT_LE(refused + counts, 20u * 6);
        EXPECT_GE(counts, 1u);
        EXPECT_NE(err.find("after the flood: one more line"), std::string::npos);
        host.Stop();
        EXPECT_EQ(pool.GetInUseCount(), 0u);
    }
    platform::SetSocketProvider(previousSockets);
    platform::SetClockSource(previousClock);
}

} // namespace datagramfloodlog_test
