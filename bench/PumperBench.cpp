// Reliable messages of 256 bytes between two Pumpers over loopback UDP (real sockets, the
// system clock), against a plain UDP echo of the same messages between two sockets in the same
// run: the echo is what the kernel alone allows, the reliable layer's ceiling. Both keep at most
// 32 messages unacknowledged (the echo counts a message acknowledged when it comes back).
// Reports messages per second and the mean time from send to delivery, and the ratios.
#include "K_Network/Pumper.h"
#include "platform/Sockets.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMessageSize = 256;
constexpr uint32_t kMessagesPerIteration = 2000;
constexpr uint32_t kWindow = 32;

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

struct Timing {
    std::vector<Clock::time_point> m_Sent = std::vector<Clock::time_point>(kMessagesPerIteration);
    double m_LatencySum = 0;
    uint32_t m_Delivered = 0;

    void Deliver(const uint8_t* data) {
        uint32_t number = 0;
        std::memcpy(&number, data, 4);
        if (number < kMessagesPerIteration)
            m_LatencySum += Microseconds(m_Sent[number], Clock::now());
        ++m_Delivered;
    }
};

void FillMessage(uint8_t* message, uint32_t number) {
    std::memset(message, int(number & 0xFF), kMessageSize);
    std::memcpy(message, &number, 4);
}

struct Receiver {
    Pumper* m_pPumper;
    MessagePool* m_pPool;
    Timing* m_pTiming;
    static void OnEvent(const PumperEvent& event, void* context) {
        Receiver* self = static_cast<Receiver*>(context);
        if (event.m_Kind != kPumperEventReceived) return;
        NetMessage* message = self->m_pPumper->Receive(event.m_Id, event.m_Value);
        if (!message) return;
        self->m_pTiming->Deliver(message->m_pBuffer + message->m_Start);
        self->m_pPool->Release(message);
    }
};

void BM_Pumper_Reliable(benchmark::State& state) {
    MessagePool poolA, poolB;
    poolA.Init(1024, 256, 0);
    poolB.Init(1024, 256, 0);
    PumperSettings settings;
    settings.m_Transport = kNetTransportUDP;
    Pumper a, b;
    if (!a.Start(settings, &poolA, nullptr) || !b.Start(settings, &poolB, nullptr)) {
        state.SkipWithError("Pumper::Start failed");
        return;
    }
    Timing timing;
    Receiver receiver{&b, &poolB, &timing};
    b.SetHandler(kPumperEventReceived, Receiver::OnEvent, &receiver);
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, b.GetPort());
    uint32_t id = 0;
    a.Connect(address, &id);
    for (int i = 0; i < 10000 && !a.IsConnected(id); ++i) {
        a.Update(1);
        b.Update(1);
    }
    if (!a.IsConnected(id)) {
        state.SkipWithError("no connection");
        return;
    }
    uint8_t message[kMessageSize];
    double latency = 0;
    uint64_t delivered = 0;
    for (auto _ : state) {
        timing.m_Delivered = 0;
        timing.m_LatencySum = 0;
        uint32_t sent = 0;
        while (timing.m_Delivered < kMessagesPerIteration) {
            while (sent < kMessagesPerIteration && a.GetUnackedCount(id) < kWindow) {
                FillMessage(message, sent);
                timing.m_Sent[sent] = Clock::now();
                if (!a.Send(id, message, kMessageSize, 1)) break;
                ++sent;
            }
            a.Update(1);
            b.Update(1);
        }
        latency += timing.m_LatencySum;
        delivered += timing.m_Delivered;
    }
    state.SetItemsProcessed(int64_t(delivered));
    state.counters["latency_us"] = delivered ? latency / double(delivered) : 0;
    a.Stop();
    b.Stop();
}

void BM_Udp_Echo(benchmark::State& state) {
    int error = 0;
    platform::UdpSocket* x = platform::OpenUdpSocket(0, 65536, &error);
    platform::UdpSocket* y = platform::OpenUdpSocket(0, 65536, &error);
    if (!x || !y) {
        state.SkipWithError("no sockets");
        delete x;
        delete y;
        return;
    }
    uint16_t xPort = 0, yPort = 0;
    x->GetLocalPort(&xPort, &error);
    y->GetLocalPort(&yPort, &error);
    platform::Ipv4Endpoint toX{{127, 0, 0, 1}, xPort}, toY{{127, 0, 0, 1}, yPort};
    Timing timing;
    uint8_t message[kMessageSize], buffer[2048];
    double latency = 0;
    uint64_t delivered = 0;
    for (auto _ : state) {
        timing.m_Delivered = 0;
        timing.m_LatencySum = 0;
        uint32_t sent = 0, echoed = 0;
        while (echoed < kMessagesPerIteration) {
            while (sent < kMessagesPerIteration && sent - echoed < kWindow) {
                FillMessage(message, sent);
                timing.m_Sent[sent] = Clock::now();
                if (x->SendTo(message, kMessageSize, toY, &error) != platform::SockStatus::Ok)
                    break;
                ++sent;
            }
            uint32_t length = 0;
            platform::Ipv4Endpoint from{};
            while (y->RecvFrom(buffer, sizeof buffer, &length, &from, &error) ==
                   platform::SockStatus::Ok) {
                timing.Deliver(buffer);
                y->SendTo(buffer, length, toX, &error);
            }
            while (x->RecvFrom(buffer, sizeof buffer, &length, &from, &error) ==
                   platform::SockStatus::Ok)
                ++echoed;
        }
        latency += timing.m_LatencySum;
        delivered += timing.m_Delivered;
    }
    state.SetItemsProcessed(int64_t(delivered));
    state.counters["latency_us"] = delivered ? latency / double(delivered) : 0;
    delete x;
    delete y;
}

BENCHMARK(BM_Pumper_Reliable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Udp_Echo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console output as usual, with each run's rate and latency kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            auto rate = run.counters.find("items_per_second");
            auto latency = run.counters.find("latency_us");
            if (rate != run.counters.end()) m_Rates[run.benchmark_name()] = rate->second;
            if (latency != run.counters.end()) m_Latencies[run.benchmark_name()] = latency->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() {
        const std::string ours = "BM_Pumper_Reliable/real_time", plain = "BM_Udp_Echo/real_time";
        if (!m_Rates.count(ours) || !m_Rates.count(plain) || m_Rates[plain] <= 0) return;
        std::printf(
            "256-byte messages per second: Pumper %.0f, UDP echo %.0f, Pumper / UDP = %.2f\n",
            double(m_Rates[ours]), double(m_Rates[plain]),
            double(m_Rates[ours]) / double(m_Rates[plain]));
        if (m_Latencies[plain] > 0)
            std::printf("mean latency: Pumper %.1f us, UDP echo %.1f us, Pumper / UDP = %.2f\n",
                        double(m_Latencies[ours]), double(m_Latencies[plain]),
                        double(m_Latencies[ours]) / double(m_Latencies[plain]));
    }

private:
    std::map<std::string, double> m_Rates;
    std::map<std::string, double> m_Latencies;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
