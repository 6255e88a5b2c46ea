// Reliable messages of 256 bytes between two Pumpers over loopback UDP (real sockets, the
// system clock), against plain UDP datagrams of the same messages between two sockets in the
// same run: one send and one receive per message, what the kernel alone allows and so the
// reliable layer's ceiling. Each side keeps at most `window` messages undelivered (the Pumper:
// unacknowledged); window 1 times one message at a time, window 32 a stream. Every delivered
// message is checked: its number is the next expected one (no loss, no duplicate, no reordering),
// its length and every byte are as sent, and the run delivers exactly the messages it sent.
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
// A run that delivers nothing for this long has lost a message: it stops with an error.
constexpr double kStallSeconds = 2.0;

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

void FillMessage(uint8_t* message, uint32_t number) {
    for (uint32_t i = 0; i < kMessageSize; ++i) message[i] = uint8_t(number * 7 + i * 13);
    std::memcpy(message, &number, 4);
}

// Send times and the check of every delivery against what was sent.
struct Deliveries {
    std::vector<Clock::time_point> m_Sent = std::vector<Clock::time_point>(kMessagesPerIteration);
    double m_LatencySum = 0;
    uint32_t m_Delivered = 0;
    std::string m_Error;

    void Start() {
        m_LatencySum = 0;
        m_Delivered = 0;
    }
    void Deliver(const uint8_t* data, uint32_t length) {
        Clock::time_point now = Clock::now();
        if (!m_Error.empty()) return;
        uint32_t number = 0;
        if (length >= 4) std::memcpy(&number, data, 4);
        uint8_t expected[kMessageSize];
        FillMessage(expected, m_Delivered);
        if (length != kMessageSize || number != m_Delivered ||
            std::memcmp(data, expected, kMessageSize) != 0) {
            m_Error = "message " + std::to_string(m_Delivered) + " arrived as message " +
                      std::to_string(number) + " of " + std::to_string(length) + " bytes";
            return;
        }
        m_LatencySum += Microseconds(m_Sent[number], now);
        ++m_Delivered;
    }
    bool Done() const { return m_Delivered == kMessagesPerIteration || !m_Error.empty(); }
};

// Runs one iteration: `send` offers message `number` (false: not now), `pump` moves traffic.
// Stops when every message is delivered, on a wrong delivery, or when nothing moves any more.
template <typename Send, typename Pump>
void RunIteration(Deliveries& deliveries, uint32_t window, Send send, Pump pump) {
    deliveries.Start();
    uint32_t sent = 0, delivered = 0;
    Clock::time_point progress = Clock::now();
    uint8_t message[kMessageSize];
    while (!deliveries.Done()) {
        while (sent < kMessagesPerIteration && sent - deliveries.m_Delivered < window) {
            FillMessage(message, sent);
            deliveries.m_Sent[sent] = Clock::now();
            if (!send(message, sent)) break;
            ++sent;
        }
        pump();
        if (deliveries.m_Delivered != delivered) {
            delivered = deliveries.m_Delivered;
            progress = Clock::now();
        } else if (std::chrono::duration<double>(Clock::now() - progress).count() > kStallSeconds) {
            deliveries.m_Error = "nothing delivered for " + std::to_string(kStallSeconds) +
                                 " s after message " + std::to_string(delivered);
        }
    }
    if (deliveries.m_Error.empty() && sent != deliveries.m_Delivered)
        deliveries.m_Error = std::to_string(sent) + " sent, " +
                             std::to_string(deliveries.m_Delivered) + " delivered";
}

void Report(benchmark::State& state, double latency, uint64_t delivered) {
    state.SetItemsProcessed(int64_t(delivered));
    state.counters["latency_us"] = delivered ? latency / double(delivered) : 0;
}

struct Receiver {
    Pumper* m_pPumper;
    MessagePool* m_pPool;
    Deliveries* m_pDeliveries;
    static void OnEvent(const PumperEvent& event, void* context) {
        Receiver* self = static_cast<Receiver*>(context);
        if (event.m_Kind != kPumperEventReceived) return;
        NetMessage* message = self->m_pPumper->Receive(event.m_Id, event.m_Value);
        if (!message) return;
        self->m_pDeliveries->Deliver(message->m_pBuffer + message->m_Start,
                                     message->m_End - message->m_Start);
        self->m_pPool->Release(message);
    }
};

void BM_Pumper_Reliable(benchmark::State& state) {
    uint32_t window = uint32_t(state.range(0));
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
    Deliveries deliveries;
    Receiver receiver{&b, &poolB, &deliveries};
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
    double latency = 0;
    uint64_t delivered = 0;
    for (auto _ : state) {
        RunIteration(
            deliveries, window,
            [&](const uint8_t* message, uint32_t) {
                return a.GetUnackedCount(id) < window && a.Send(id, message, kMessageSize, 1);
            },
            [&]() {
                a.Update(1);
                b.Update(1);
            });
        if (!deliveries.m_Error.empty()) break;
        latency += deliveries.m_LatencySum;
        delivered += deliveries.m_Delivered;
    }
    // Nothing may arrive after the last message: a late repeat fails the check too.
    for (int i = 0; i < 100 && deliveries.m_Error.empty(); ++i) {
        a.Update(1);
        b.Update(1);
    }
    if (!deliveries.m_Error.empty())
        state.SkipWithError(deliveries.m_Error.c_str());
    else
        Report(state, latency, delivered);
    a.Stop();
    b.Stop();
}

void BM_Udp_Datagrams(benchmark::State& state) {
    uint32_t window = uint32_t(state.range(0));
    int error = 0;
    platform::UdpSocket* x = platform::OpenUdpSocket(0, 65536, &error);
    platform::UdpSocket* y = platform::OpenUdpSocket(0, 65536, &error);
    if (!x || !y) {
        state.SkipWithError("no sockets");
        delete x;
        delete y;
        return;
    }
    uint16_t yPort = 0;
    y->GetLocalPort(&yPort, &error);
    platform::Ipv4Endpoint toY{{127, 0, 0, 1}, yPort};
    Deliveries deliveries;
    uint8_t buffer[2048];
    double latency = 0;
    uint64_t delivered = 0;
    for (auto _ : state) {
        RunIteration(
            deliveries, window,
            [&](const uint8_t* message, uint32_t) {
                return x->SendTo(message, kMessageSize, toY, &error) == platform::SockStatus::Ok;
            },
            [&]() {
                uint32_t length = 0;
                platform::Ipv4Endpoint from{};
                while (y->RecvFrom(buffer, sizeof buffer, &length, &from, &error) ==
                       platform::SockStatus::Ok)
                    deliveries.Deliver(buffer, length);
            });
        if (!deliveries.m_Error.empty()) break;
        latency += deliveries.m_LatencySum;
        delivered += deliveries.m_Delivered;
    }
    uint32_t length = 0;
    platform::Ipv4Endpoint from{};
    for (int i = 0; i < 100 && deliveries.m_Error.empty(); ++i)
        if (y->RecvFrom(buffer, sizeof buffer, &length, &from, &error) == platform::SockStatus::Ok)
            deliveries.Deliver(buffer, length);
    if (!deliveries.m_Error.empty())
        state.SkipWithError(deliveries.m_Error.c_str());
    else
        Report(state, latency, delivered);
    delete x;
    delete y;
}

BENCHMARK(BM_Pumper_Reliable)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Udp_Datagrams)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        for (const char* window : {"1", "32"}) {
            const std::string ours = std::string("BM_Pumper_Reliable/") + window + "/real_time";
            const std::string plain = std::string("BM_Udp_Datagrams/") + window + "/real_time";
            if (!m_Rates.count(ours) || !m_Rates.count(plain) || m_Rates[plain] <= 0) continue;
            std::printf("window %s, 256-byte messages per second: Pumper %.0f, UDP %.0f, "
                        "Pumper / UDP = %.2f\n",
                        window, double(m_Rates[ours]), double(m_Rates[plain]),
                        double(m_Rates[ours]) / double(m_Rates[plain]));
            if (m_Latencies[plain] > 0)
                std::printf("window %s, mean latency: Pumper %.1f us, UDP %.1f us, "
                            "Pumper / UDP = %.2f\n",
                            window, double(m_Latencies[ours]), double(m_Latencies[plain]),
                            double(m_Latencies[ours]) / double(m_Latencies[plain]));
        }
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
