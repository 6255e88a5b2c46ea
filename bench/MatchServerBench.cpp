// The match server with 500 clients on loopback UDP, all in one process on the system clock:
// every client sits in the lobby room and browses the game list, every fifth one reports a game.
// Over one ten-second round each client asks for the list once and says one room line (spread
// evenly over the round, as clients browsing every 10 s would), and each reporter sends its
// answers again. Measured: the messages the server takes and sends per second of its own time,
// and the time from a browser's request to its complete list (100 games).
//
// Beside it, in the same run, a plain UDP echo carries the same datagrams: 500 client sockets
// send as many datagrams of the server's mean incoming size as the server took, and the echo
// socket answers with as many datagrams of the server's mean outgoing size as the server sent
// (the room lines' fan-out included), one of them back to the sender, which times the round
// trip. That is what the kernel alone costs per message; the ratio of the server's time per
// message to the echo's is the server's overhead. Aim: within 3 times the echo's cost.
#include "K_Matchmaking/K_Matchmaking.h"
#include "MatchServer.h"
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

constexpr int kClients = 500;
constexpr int kReporterEvery = 5;
constexpr int kRoundMs = 10000;
constexpr char kKey[] = "bench-key";
constexpr char kRoom[] = "#GSP!kaidomar";

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

void Basic(char* buffer, int maxLength, void*) {
    std::snprintf(buffer, size_t(maxLength), "\\gamename\\kaidomar\\gamever\\1.50q");
}
void Info(char* buffer, int maxLength, void* param) {
    const size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, size_t(maxLength) - used, "\\hostname\\game %d\\numplayers\\2",
                  int(reinterpret_cast<intptr_t>(param)));
}
void Rules(char* buffer, int maxLength, void*) {
    const size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, size_t(maxLength) - used, "\\sarmysize\\3");
}
void Players(char* buffer, int maxLength, void*) {
    const size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, size_t(maxLength) - used, "\\player_0\\Ann\\team_0\\1\\");
}

struct Client {
    int m_Number = 0;
    MatchChat* m_pChat = nullptr;
    MatchBrowser* m_pBrowser = nullptr;
    MatchReport* m_pReport = nullptr;
    int m_Connected = 0;
    int m_Entered = 0;
    int m_Browsing = 0;
    Clock::time_point m_BrowseStart;
    uint64_t m_RoomLines = 0;
};

struct Totals {
    double m_ListLatency = 0;
    uint64_t m_Lists = 0;
    int m_ShortLists = 0;
};
Totals* sTotals = nullptr;

void OnConnected(MatchChat*, int success, void* param) {
    static_cast<Client*>(param)->m_Connected = success;
}
void OnEntered(MatchChat*, int success, const char*, void* param) {
    static_cast<Client*>(param)->m_Entered = success;
}
void OnRoomLine(MatchChat*, const char*, const char*, const char*, int, void* param) {
    ++static_cast<Client*>(param)->m_RoomLines;
}
void OnList(MatchBrowser* browser, int message, int value, BrowsedServer*, void* param) {
    Client* client = static_cast<Client*>(param);
    if (message != kBrowserStateChanged || value != kBrowserIdle || !client->m_Browsing) return;
    client->m_Browsing = 0;
    sTotals->m_ListLatency += Microseconds(client->m_BrowseStart, Clock::now());
    ++sTotals->m_Lists;
    if (BrowserCount(browser) != kClients / kReporterEvery) ++sTotals->m_ShortLists;
}

void ThinkAll(MatchServer& server, std::vector<std::unique_ptr<Client>>& clients, double* serverMicroseconds) {
    const Clock::time_point before = Clock::now();
    server.Update();
    if (serverMicroseconds) *serverMicroseconds += Microseconds(before, Clock::now());
    for (auto& c : clients) {
        if (c->m_pChat) ChatThink(c->m_pChat);
        if (c->m_pBrowser && BrowserState(c->m_pBrowser) != kBrowserIdle) BrowserThink(c->m_pBrowser);
        if (c->m_pReport) ReportProcessQueries(c->m_pReport);
    }
}

// Pumps until `done` holds; false after `seconds`.
template <typename Done>
bool PumpUntil(MatchServer& server, std::vector<std::unique_ptr<Client>>& clients, double seconds, Done done) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (Clock::now() < end) {
        ThinkAll(server, clients, nullptr);
        if (done()) return true;
    }
    return false;
}

std::string Connect(MatchServer& server, std::vector<std::unique_ptr<Client>>& clients) {
    ChatGlobalCallbacks global;
    ChatChannelCallbacks room;
    room.m_pChannelMessage = OnRoomLine;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Client>());
        Client& c = *clients.back();
        c.m_Number = i;
        const std::string nick = "Player" + std::to_string(i);
        global.m_pParam = &c;
        c.m_pChat = ChatConnect("127.0.0.1", server.GetPort(), nick.c_str(), nick.c_str(), "kaidomar", kKey,
                                global, nullptr, OnConnected, &c, 0);
        c.m_pBrowser = BrowserNew("kaidomar", "kaidomar", kKey, 10, OnList, &c);
        if (i % kReporterEvery == 0) {
            if (ReportInit(&c.m_pReport, 7174, "kaidomar", kKey, Basic, Info, Rules, Players,
                           reinterpret_cast<void*>(intptr_t(i))) != 0)
                return "ReportInit failed";
            ReportStateChanged(c.m_pReport);
        }
        if (!c.m_pChat || !c.m_pBrowser) return "a client could not start";
    }
    auto all = [&](int Client::*field) {
        for (auto& c : clients)
            if ((*c).*field != 1) return false;
        return true;
    };
    if (!PumpUntil(server, clients, 60, [&] { return all(&Client::m_Connected); })) return "the chats never connected";
    // Users come into the room a few at a time, as they do.
    for (size_t first = 0; first < clients.size(); first += 10) {
        for (size_t i = first; i < first + 10 && i < clients.size(); ++i) {
            room.m_pParam = clients[i].get();
            ChatEnterChannel(clients[i]->m_pChat, kRoom, "", room, OnEntered, clients[i].get(), 0);
        }
        if (!PumpUntil(server, clients, 30, [&] {
                for (size_t i = first; i < first + 10 && i < clients.size(); ++i)
                    if (clients[i]->m_Entered != 1) return false;
                return true;
            }))
            return "the room never filled (" + std::to_string(first) + " in)";
    }
    if (!PumpUntil(server, clients, 60,
                   [&] { return server.CountGames() == size_t(kClients / kReporterEvery); }))
        return "the games were never all listed";
    return "";
}

struct EchoResult {
    double m_EchoMicroseconds = 0; // the echo socket's own time
    uint64_t m_Messages = 0;       // taken and sent by the echo
    double m_RoundTrip = 0;
    uint64_t m_RoundTrips = 0;
};

// The plain echo of the same traffic: `in` datagrams of `inSize` bytes from the clients, `out`
// datagrams of `outSize` bytes back, spread over the clients.
std::string RunEcho(uint64_t in, uint64_t out, uint32_t inSize, uint32_t outSize, EchoResult* result) {
    int error = 0;
    std::unique_ptr<platform::UdpSocket> echo(platform::OpenUdpSocket(0, 1 << 20, &error));
    std::vector<std::unique_ptr<platform::UdpSocket>> clients;
    std::vector<uint16_t> ports;
    uint16_t echoPort = 0;
    if (!echo || !echo->GetLocalPort(&echoPort, &error)) return "no echo socket";
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back(platform::OpenUdpSocket(0, 65536, &error));
        uint16_t port = 0;
        if (!clients.back() || !clients.back()->GetLocalPort(&port, &error))
            return "no client socket";
        ports.push_back(port);
    }
    const platform::Ipv4Endpoint toEcho{{127, 0, 0, 1}, echoPort};
    std::vector<uint8_t> request(inSize < 16 ? 16 : inSize), reply(outSize < 16 ? 16 : outSize);
    uint8_t buffer[4096];
    uint64_t sent = 0, taken = 0, answered = 0, owed = 0;
    int next = 0;
    Clock::time_point progress = Clock::now();
    while (taken < in) {
        // One datagram from each of a batch of clients, stamped with its sender and send time.
        for (int b = 0; b < 50 && sent < in; ++b, ++sent) {
            const int from = int(sent % kClients);
            const int64_t stamp = Clock::now().time_since_epoch().count();
            std::memcpy(request.data(), &from, 4);
            std::memcpy(request.data() + 4, &stamp, 8);
            clients[size_t(from)]->SendTo(request.data(), uint32_t(request.size()), toEcho, &error);
        }
        const Clock::time_point before = Clock::now();
        uint32_t length = 0;
        platform::Ipv4Endpoint source{};
        while (echo->RecvFrom(buffer, sizeof buffer, &length, &source, &error) == platform::SockStatus::Ok) {
            ++taken;
            ++result->m_Messages;
            // This datagram's share of the replies: the first back to its sender.
            owed += out;
            uint64_t share = owed / in;
            owed %= in;
            std::memcpy(reply.data(), buffer, 12);
            for (uint64_t r = 0; r < share && answered < out; ++r, ++answered, ++result->m_Messages) {
                const platform::Ipv4Endpoint to = r == 0 ? source
                                                         : platform::Ipv4Endpoint{{127, 0, 0, 1}, ports[size_t(next++ % kClients)]};
                if (r == 1) std::memset(reply.data(), 0xFF, 4); // not timed
                echo->SendTo(reply.data(), uint32_t(reply.size()), to, &error);
            }
        }
        result->m_EchoMicroseconds += Microseconds(before, Clock::now());
        for (int i = 0; i < kClients; ++i) {
            while (clients[size_t(i)]->RecvFrom(buffer, sizeof buffer, &length, &source, &error) ==
                   platform::SockStatus::Ok) {
                int from = -1;
                int64_t stamp = 0;
                std::memcpy(&from, buffer, 4);
                std::memcpy(&stamp, buffer + 4, 8);
                if (from != i) continue;
                result->m_RoundTrip +=
                    double(Clock::now().time_since_epoch().count() - stamp) / 1000.0; // ns to us
                ++result->m_RoundTrips;
            }
        }
        if (taken == sent) progress = Clock::now();
        else if (std::chrono::duration<double>(Clock::now() - progress).count() > 2) {
            // Loopback can drop under a burst: count what arrived.
            break;
        }
    }
    return "";
}

void BM_MatchServer_500Clients(benchmark::State& state) {
    MatchServer server;
    MatchServerSettings settings;
    settings.m_Port = 0;
    settings.m_Key = kKey;
    settings.m_Greeting = "Welcome";
    settings.m_MaxConnections = 2048; // each client holds a chat, a browser and maybe a report
    if (!server.Start(settings)) {
        state.SkipWithError("the server did not start");
        return;
    }
    MatchKitSetServer("127.0.0.1", server.GetPort());
    Totals totals;
    sTotals = &totals;
    std::vector<std::unique_ptr<Client>> clients;
    const std::string connected = Connect(server, clients);
    if (!connected.empty()) {
        state.SkipWithError(connected.c_str());
        return;
    }
    double serverTime = 0, echoRatio = 0;
    uint64_t messages = 0;
    EchoResult echo;
    std::string error;
    for (auto _ : state) {
        const MatchServerCounts before = server.GetCounts();
        const Clock::time_point start = Clock::now();
        std::vector<int> browsed(kClients, 0), said(kClients, 0), reported(kClients, 0);
        int done = 0;
        while (done < 3 * kClients) {
            const double ms = Microseconds(start, Clock::now()) / 1000.0;
            for (int i = 0; i < kClients; ++i) {
                Client& c = *clients[size_t(i)];
                const double at = double(i) * kRoundMs / kClients;
                if (!browsed[size_t(i)] && ms >= at) {
                    browsed[size_t(i)] = 1;
                    ++done;
                    BrowserClear(c.m_pBrowser);
                    c.m_Browsing = 1;
                    c.m_BrowseStart = Clock::now();
                    BrowserUpdate(c.m_pBrowser, 1, nullptr, 1);
                }
                if (!said[size_t(i)] && ms >= at + 5) {
                    said[size_t(i)] = 1;
                    ++done;
                    ChatSendChannelMessage(c.m_pChat, kRoom, "anyone for a game on the hills?", 0);
                }
                if (!reported[size_t(i)] && ms >= at + 7) {
                    reported[size_t(i)] = 1;
                    ++done;
                    if (c.m_pReport) ReportStateChanged(c.m_pReport);
                }
            }
            ThinkAll(server, clients, &serverTime);
        }
        // The last lists and room lines arrive.
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        auto busy = [&] {
            for (auto& c : clients)
                if (c->m_Browsing) return true;
            return false;
        };
        while (busy() && Clock::now() < end) ThinkAll(server, clients, &serverTime);
        if (busy()) {
            error = "a list never came";
            break;
        }
        if (totals.m_ShortLists) {
            error = std::to_string(totals.m_ShortLists) + " lists lacked games";
            break;
        }
        const MatchServerCounts after = server.GetCounts();
        const uint64_t in = after.m_MessagesIn - before.m_MessagesIn, out = after.m_MessagesOut - before.m_MessagesOut;
        messages += in + out;
        if (!in || !out) {
            error = "the server saw no traffic";
            break;
        }
        error = RunEcho(in, out, uint32_t((after.m_BytesIn - before.m_BytesIn) / in),
                        uint32_t((after.m_BytesOut - before.m_BytesOut) / out), &echo);
        if (!error.empty()) break;
    }
    sTotals = nullptr;
    for (auto& c : clients) {
        if (c->m_pReport) ReportShutdown(c->m_pReport);
        BrowserFree(c->m_pBrowser);
        ChatDisconnect(c->m_pChat);
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double serverPerMessage = messages ? serverTime / double(messages) : 0;
    const double echoPerMessage = echo.m_Messages ? echo.m_EchoMicroseconds / double(echo.m_Messages) : 0;
    if (echoPerMessage > 0) echoRatio = serverPerMessage / echoPerMessage;
    state.counters["server_msgs_per_s"] = serverTime > 0 ? double(messages) / (serverTime / 1e6) : 0;
    state.counters["echo_msgs_per_s"] = echo.m_EchoMicroseconds > 0 ? double(echo.m_Messages) / (echo.m_EchoMicroseconds / 1e6) : 0;
    state.counters["list_us"] = totals.m_Lists ? totals.m_ListLatency / double(totals.m_Lists) : 0;
    state.counters["echo_rtt_us"] = echo.m_RoundTrips ? echo.m_RoundTrip / double(echo.m_RoundTrips) : 0;
    state.counters["server_per_echo"] = echoRatio;
    std::printf("server: %llu messages, %.2f us each of its own time; echo: %llu messages, %.2f us each; "
                "server / echo = %.2f (aim: at most 3)\n",
                static_cast<unsigned long long>(messages), serverPerMessage,
                static_cast<unsigned long long>(echo.m_Messages), echoPerMessage, echoRatio);
    std::printf("list of %d games: %.0f us from request to the whole list (%llu lists); echo round trip %.0f us\n",
                kClients / kReporterEvery, state.counters["list_us"].value,
                static_cast<unsigned long long>(totals.m_Lists), state.counters["echo_rtt_us"].value);
}

BENCHMARK(BM_MatchServer_500Clients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
