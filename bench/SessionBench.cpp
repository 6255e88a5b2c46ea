// Eight peer-to-peer sessions in one process over loopback UDP (real sockets, the system clock),
// exchanging 255 bytes of turn data per player per turn as fast as the turns complete, against a
// plain UDP full mesh of eight sockets sending the same datagrams in the same run: each socket
// sends its 255 bytes for a turn to the seven others and counts the turn complete once it holds
// all eight, which is what the kernel alone allows and so the session's ceiling.
//
// Each peer keeps at most `window` turns sent ahead of the turn it completes next: window 1 is
// strict lockstep (a turn's data goes out only once the turn before it is complete here), window
// 3 the game's own pace of three turns in flight. Every peer folds each completed turn's data in
// slot order into a digest; the digests of all eight must agree turn by turn and every turn must
// carry the data of all eight players, as sent.
//
// Reports completed turns per second (a turn counts once all eight completed it) and the mean
// time from a player's SendTurnData to the turn's completion on all eight, beside the same for
// the plain mesh, and the ratios. The game's net turn lasts 200 ms: the aim is a turn in under
// 1 % of it (2 ms).
#include "session/SessionPTP.h"

#include "K_Network/MessagePool.h"
#include "K_Network/NetAddress.h"
#include "platform/Sockets.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPeers = 8;
constexpr uint32_t kTurnData = 255;
constexpr uint32_t kTurnsPerIteration = 300;
// A run in which no turn completes for this long has lost something: it stops with an error.
constexpr double kStallSeconds = 3.0;

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

NetAddress Loopback(uint16_t port) {
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return address;
}

void FillTurnData(uint8_t* data, uint32_t turn, int sender) {
    for (uint32_t i = 0; i < kTurnData; ++i) data[i] = uint8_t(turn * 31 + uint32_t(sender) * 7 + i);
    std::memcpy(data, &turn, 4);
    data[4] = uint8_t(sender);
}

uint64_t Fold(uint64_t digest, const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) digest = (digest ^ data[i]) * 1099511628211ull;
    return digest;
}

// Every turn's send times, the peers that completed it and their digests, for both meshes.
class TurnLedger {
public:
    void StartIteration() {
        m_Start = Clock::now();
        m_Completed = 0;
        m_LatencySum = 0;
        m_LatencyCount = 0;
        m_Progress = m_Start;
    }
    // Turns before this one went out while the mesh formed: neither sent nor completed here.
    void SetFirstTurn(uint32_t turn) { m_FirstTurn = turn; }
    void Sent(uint32_t turn, int peer) {
        if (turn < m_FirstTurn) return;
        Record& r = m_Turns[turn];
        r.m_Sent[peer] = Clock::now();
        r.m_SentMask |= 1u << peer;
    }
    // A peer completed a turn with this digest; `players` is the mask of slots it carried.
    void Completed(uint32_t turn, int peer, uint64_t digest, uint32_t players) {
        if (!m_Error.empty() || turn < m_FirstTurn) return;
        const Clock::time_point now = Clock::now();
        Record& r = m_Turns[turn];
        if (players != (1u << kPeers) - 1) {
            m_Error = "turn " + std::to_string(turn) + " completed without every player's data";
            return;
        }
        if (r.m_DoneMask && r.m_Digest != digest) {
            m_Error = "the peers disagree on turn " + std::to_string(turn);
            return;
        }
        r.m_Digest = digest;
        r.m_DoneMask |= 1u << peer;
        if (r.m_DoneMask != (1u << kPeers) - 1) return;
        // Only turns sent wholly within this iteration are timed.
        if (r.m_SentMask == (1u << kPeers) - 1 && r.m_Sent[0] >= m_Start) {
            for (int p = 0; p < kPeers; ++p) m_LatencySum += Microseconds(r.m_Sent[p], now);
            m_LatencyCount += kPeers;
        }
        ++m_Completed;
        m_Progress = now;
        m_Turns.erase(turn);
    }
    bool Stalled() {
        if (std::chrono::duration<double>(Clock::now() - m_Progress).count() > kStallSeconds)
            m_Error = "no turn completed for " + std::to_string(kStallSeconds) + " s";
        return !m_Error.empty();
    }

    uint32_t m_Completed = 0;
    double m_LatencySum = 0;
    uint64_t m_LatencyCount = 0;
    std::string m_Error;

private:
    struct Record {
        Clock::time_point m_Sent[kPeers];
        uint32_t m_SentMask = 0;
        uint32_t m_DoneMask = 0;
        uint64_t m_Digest = 0;
    };
    std::map<uint32_t, Record> m_Turns;
    Clock::time_point m_Start, m_Progress;
    uint32_t m_FirstTurn = 0;
};

// One player's session with its own pool.
struct SessionPeer {
    SessionPeer() {
        m_Pool.Init(1024, 256, 0);
        SessionSettings s;
        s.m_pPool = &m_Pool;
        s.m_ApplicationId = 1;
        s.m_ApplicationVersion = 0x05ED0002;
        s.m_Pumper.m_Transport = kNetTransportUDP;
        s.m_Pumper.m_Port = 0;
        s.m_Pumper.m_ConnectTimeout = 60000;
        s.m_Pumper.m_RetryInterval = 500;
        m_Created = m_Session.Create(s);
    }
    ~SessionPeer() { m_Session.Destroy(); }

    // Sends up to `window` turns ahead and takes every completed turn into the ledger.
    void Play(uint32_t window, TurnLedger* ledger) {
        if (m_Session.GetState() != kSessionInSession) return;
        const int id = m_Session.GetLocalPlayerId();
        while (m_Session.GetLastSentTurn() == kNoTurn ||
               int32_t(m_Session.GetLastSentTurn() - m_Session.GetCurrentTurn()) + 1 < int32_t(window)) {
            const uint32_t turn = NextTurn(m_Session.GetLastSentTurn());
            uint8_t data[kTurnData];
            FillTurnData(data, turn, id);
            if (ledger) ledger->Sent(turn, id);
            if (!m_Session.SendTurnData(data, kTurnData)) break;
        }
        NetMessage* taken[kSessionMaxSlots];
        while (true) {
            const uint32_t turn = m_Session.GetCurrentTurn();
            if (!m_Session.GetNextTurn(taken, kSessionMaxSlots)) break;
            if (!ledger) continue;
            uint64_t digest = 14695981039346656037ull;
            uint32_t players = 0;
            for (uint32_t slot = 0; slot < kSessionMaxSlots; ++slot) {
                if (!taken[slot]) continue;
                uint32_t length = 0;
                const uint8_t* p = m_Pool.GetData(taken[slot], &length);
                uint8_t expected[kTurnData];
                FillTurnData(expected, turn, int(slot));
                if (length == kTurnData && std::memcmp(p, expected, kTurnData) == 0) players |= 1u << slot;
                const uint8_t id8 = uint8_t(slot);
                digest = Fold(Fold(digest, &id8, 1), p, length);
            }
            ledger->Completed(turn, id, digest, players);
        }
    }

    MessagePool m_Pool;
    SessionPTP m_Session;
    int m_Created = 0;
};

// Eight sessions: one hosts, seven join one after the other, all playing meanwhile. "" when every
// peer holds all eight players and has played on past every turn sent before, else what went
// wrong; `firstTurn` is the first turn every player sends once all are in.
std::string MakeSessionMesh(std::vector<std::unique_ptr<SessionPeer>>& peers, uint32_t window, uint32_t* firstTurn) {
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<SessionPeer>());
        if (!peers.back()->m_Created) return "SessionPTP::Create failed";
    }
    SessionHostParams host;
    const char kDescription[] = "bench";
    host.m_pDescription = kDescription;
    host.m_DescriptionLength = sizeof kDescription;
    if (!peers[0]->m_Session.Host(host)) return "SessionPTP::Host failed";
    auto pump = [&]() {
        for (auto& peer : peers) {
            peer->m_Session.Update(1);
            peer->Play(window, nullptr);
        }
    };
    for (int i = 1; i < kPeers; ++i) {
        SessionJoinParams join;
        join.m_HostAddress = Loopback(peers[0]->m_Session.GetPort());
        join.m_SessionInstance = peers[0]->m_Session.GetSessionInstance();
        if (!peers[size_t(i)]->m_Session.Join(join)) return "SessionPTP::Join failed";
        const Clock::time_point begin = Clock::now();
        while (peers[size_t(i)]->m_Session.GetState() != kSessionInSession) {
            if (std::chrono::duration<double>(Clock::now() - begin).count() > 20) return "a join timed out";
            pump();
        }
    }
    // Every peer sees every player taking part.
    const Clock::time_point begin = Clock::now();
    for (;;) {
        int ready = 1;
        for (auto& peer : peers)
            for (int id = 0; id < kPeers; ++id) ready &= peer->m_Session.GetPlayerState(id) == kPlayerACT ? 1 : 0;
        if (ready) break;
        if (std::chrono::duration<double>(Clock::now() - begin).count() > 20) return "the mesh never formed";
        pump();
    }
    *firstTurn = 0;
    for (auto& peer : peers)
        if (peer->m_Session.GetLastSentTurn() != kNoTurn && peer->m_Session.GetLastSentTurn() + 1 > *firstTurn)
            *firstTurn = peer->m_Session.GetLastSentTurn() + 1;
    for (;;) {
        int past = 1;
        for (auto& peer : peers) past &= peer->m_Session.GetCurrentTurn() > *firstTurn + 2 ? 1 : 0;
        if (past) break;
        if (std::chrono::duration<double>(Clock::now() - begin).count() > 20) return "the mesh never played";
        pump();
    }
    return "";
}

void Report(benchmark::State& state, uint64_t turns, double latency, uint64_t samples) {
    state.SetItemsProcessed(int64_t(turns));
    state.counters["turn_us"] = samples ? latency / double(samples) : 0;
}

void BM_Session_Turns(benchmark::State& state) {
    const uint32_t window = uint32_t(state.range(0));
    std::vector<std::unique_ptr<SessionPeer>> peers;
    uint32_t firstTurn = 0;
    const std::string made = MakeSessionMesh(peers, window, &firstTurn);
    if (!made.empty()) {
        state.SkipWithError(made.c_str());
        return;
    }
    TurnLedger ledger;
    ledger.SetFirstTurn(firstTurn);
    uint64_t turns = 0, samples = 0;
    double latency = 0;
    for (auto _ : state) {
        ledger.StartIteration();
        while (ledger.m_Completed < kTurnsPerIteration && !ledger.Stalled()) {
            for (auto& peer : peers) {
                peer->m_Session.Update(1);
                peer->Play(window, &ledger);
            }
        }
        if (!ledger.m_Error.empty()) break;
        turns += ledger.m_Completed;
        latency += ledger.m_LatencySum;
        samples += ledger.m_LatencyCount;
    }
    if (!ledger.m_Error.empty())
        state.SkipWithError(ledger.m_Error.c_str());
    else
        Report(state, turns, latency, samples);
}

// The plain mesh: eight sockets, each turn's 255 bytes sent to the seven others.
struct UdpPeer {
    platform::UdpSocket* m_pSocket = nullptr;
    uint16_t m_Port = 0;
    uint32_t m_NextSend = 0;     // the next turn to send
    uint32_t m_NextComplete = 0; // the next turn to complete
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> m_Held; // turn -> data by sender
    ~UdpPeer() { delete m_pSocket; }
};

void BM_Udp_Mesh(benchmark::State& state) {
    const uint32_t window = uint32_t(state.range(0));
    std::vector<std::unique_ptr<UdpPeer>> peers;
    int error = 0;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<UdpPeer>());
        peers.back()->m_pSocket = platform::OpenUdpSocket(0, 262144, &error);
        if (!peers.back()->m_pSocket || !peers.back()->m_pSocket->GetLocalPort(&peers.back()->m_Port, &error)) {
            state.SkipWithError("no sockets");
            return;
        }
    }
    TurnLedger ledger;
    uint64_t turns = 0, samples = 0;
    double latency = 0;
    uint8_t buffer[2048];
    auto hold = [](UdpPeer& peer, uint32_t turn, int sender, const uint8_t* data, uint32_t length) {
        auto& held = peer.m_Held[turn];
        if (held.empty()) held.resize(kPeers);
        held[size_t(sender)].assign(data, data + length);
    };
    for (auto _ : state) {
        ledger.StartIteration();
        while (ledger.m_Completed < kTurnsPerIteration && !ledger.Stalled()) {
            for (int i = 0; i < kPeers; ++i) {
                UdpPeer& peer = *peers[size_t(i)];
                while (peer.m_NextSend - peer.m_NextComplete < window) {
                    uint8_t data[kTurnData];
                    FillTurnData(data, peer.m_NextSend, i);
                    ledger.Sent(peer.m_NextSend, i);
                    for (int j = 0; j < kPeers; ++j) {
                        if (j == i) continue;
                        const platform::Ipv4Endpoint to{{127, 0, 0, 1}, peers[size_t(j)]->m_Port};
                        if (peer.m_pSocket->SendTo(data, kTurnData, to, &error) != platform::SockStatus::Ok)
                            ledger.m_Error = "a send was refused";
                    }
                    hold(peer, peer.m_NextSend, i, data, kTurnData);
                    ++peer.m_NextSend;
                }
                uint32_t length = 0;
                platform::Ipv4Endpoint from{};
                while (peer.m_pSocket->RecvFrom(buffer, sizeof buffer, &length, &from, &error) ==
                       platform::SockStatus::Ok) {
                    if (length != kTurnData || buffer[4] >= kPeers) continue;
                    uint32_t turn = 0;
                    std::memcpy(&turn, buffer, 4);
                    hold(peer, turn, buffer[4], buffer, length);
                }
                for (auto it = peer.m_Held.find(peer.m_NextComplete); it != peer.m_Held.end();
                     it = peer.m_Held.find(peer.m_NextComplete)) {
                    uint64_t digest = 14695981039346656037ull;
                    uint32_t players = 0;
                    int whole = 1;
                    for (int s = 0; s < kPeers && whole; ++s) {
                        const std::vector<uint8_t>& d = it->second[size_t(s)];
                        if (d.empty()) {
                            whole = 0;
                            break;
                        }
                        uint8_t expected[kTurnData];
                        FillTurnData(expected, it->first, s);
                        if (d.size() == kTurnData && std::memcmp(d.data(), expected, kTurnData) == 0)
                            players |= 1u << s;
                        const uint8_t id8 = uint8_t(s);
                        digest = Fold(Fold(digest, &id8, 1), d.data(), uint32_t(d.size()));
                    }
                    if (!whole) break;
                    ledger.Completed(it->first, i, digest, players);
                    peer.m_Held.erase(it);
                    ++peer.m_NextComplete;
                }
            }
        }
        if (!ledger.m_Error.empty()) break;
        turns += ledger.m_Completed;
        latency += ledger.m_LatencySum;
        samples += ledger.m_LatencyCount;
    }
    if (!ledger.m_Error.empty())
        state.SkipWithError(ledger.m_Error.c_str());
    else
        Report(state, turns, latency, samples);
}

BENCHMARK(BM_Session_Turns)->Arg(1)->Arg(3)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Udp_Mesh)->Arg(1)->Arg(3)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console output as usual, with each run's rate and turn time kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            auto rate = run.counters.find("items_per_second");
            auto turn = run.counters.find("turn_us");
            if (rate != run.counters.end()) m_Rates[run.benchmark_name()] = rate->second;
            if (turn != run.counters.end()) m_TurnTimes[run.benchmark_name()] = turn->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() {
        for (const char* window : {"1", "3"}) {
            const std::string ours = std::string("BM_Session_Turns/") + window + "/iterations:5/real_time";
            const std::string plain = std::string("BM_Udp_Mesh/") + window + "/iterations:5/real_time";
            if (!m_Rates.count(ours) || !m_Rates.count(plain) || m_Rates[plain] <= 0) continue;
            std::printf("window %s, turns of 8 x 255 bytes per second: sessions %.0f, UDP mesh %.0f, "
                        "sessions / UDP = %.2f\n",
                        window, m_Rates[ours], m_Rates[plain], m_Rates[ours] / m_Rates[plain]);
            if (m_TurnTimes[plain] > 0)
                std::printf("window %s, mean send to completion on all 8: sessions %.1f us (%.2f %% of a "
                            "200 ms net turn), UDP mesh %.1f us, sessions / UDP = %.2f\n",
                            window, m_TurnTimes[ours], m_TurnTimes[ours] / 2000.0, m_TurnTimes[plain],
                            m_TurnTimes[ours] / m_TurnTimes[plain]);
        }
    }

private:
    std::map<std::string, double> m_Rates;
    std::map<std::string, double> m_TurnTimes;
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
