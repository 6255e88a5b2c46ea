// The match server against clients that do not play by the rules, each attack in this process
// on 127.0.0.1: a keyless client asking for more than the version check, connections that never
// say hello, keyless connections that stop acknowledging, and an address guessing keys. After
// each, an honest client with the key is served.
#include "K_Matchmaking/MatchLink.h"
#include "K_Matchmaking/MatchWire.h"
#include "MatchServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace matchserverhostile_test {

const char kKey[] = "Xk4p9Q";

uint32_t gNow = 1000;
uint32_t TestNow() {
    return gNow;
}

std::vector<uint8_t> Hello(uint8_t role, const char* game, const char* key) {
    return MatchWriter(kMatchHello).U8(role).Text(game, kMatchMaxGameName).Text(key, kMatchMaxKey).Bytes();
}

class MatchServerHostileTest : public ::testing::Test {
protected:
    MatchServer m_Server;
    std::vector<std::unique_ptr<MatchLink>> m_Links;
    std::vector<MatchLink*> m_Pumped; // the links whose programs still pump (and so acknowledge)

    void SetUp() override {
        gNow = 1000;
        m_Server.SetClock(TestNow);
        MatchServerSettings settings;
        settings.m_Port = 0;
        settings.m_Key = kKey;
        settings.m_MaxConnections = 64;
        ASSERT_TRUE(m_Server.Start(settings));
    }

    MatchLink* Open(bool pumped = true) {
        m_Links.push_back(std::make_unique<MatchLink>());
        EXPECT_TRUE(m_Links.back()->Open("127.0.0.1", m_Server.GetPort()));
        if (pumped) m_Pumped.push_back(m_Links.back().get());
        return m_Links.back().get();
    }

    // Pumps the server and the pumped links until the condition holds (false after 3 s).
    bool PumpUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            m_Server.Update();
            for (MatchLink* link : m_Pumped) link->Pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The kinds of the messages the link has received so far.
    static std::vector<uint8_t> Kinds(MatchLink* link) {
        std::vector<uint8_t> kinds;
        std::vector<uint8_t> message;
        while (link->Next(&message)) kinds.push_back(message.empty() ? 0 : message[0]);
        return kinds;
    }

    // An honest browser with the key is welcomed and gets the list of games within a second.
    void ExpectHonestBrowserServed() {
        MatchLink* honest = Open();
        honest->Send(Hello(kMatchRoleBrowser, "kaidomar", kKey));
        honest->Send(MatchWriter(kMatchListRequest).Bytes());
        std::vector<uint8_t> kinds;
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(PumpUntil([&] {
            for (uint8_t kind : Kinds(honest)) kinds.push_back(kind);
            return !kinds.empty() && kinds.back() == kMatchListEnd;
        }));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(kinds.front(), kMatchWelcome);
    }
};

TEST_F(MatchServerHostileTest, WithoutTheKeyOnlyTheVersionCheckIsAnswered) {
    MatchLink* reporter = Open();
    reporter->Send(Hello(kMatchRoleReport, "kaidomar", kKey));
    reporter->Send(MatchWriter(kMatchReport).Text("\\hostname\\Ann's game", kMatchMaxAnswers).Bytes());
    ASSERT_TRUE(PumpUntil([&] { return m_Server.CountGames() == 1; }));

    MatchLink* keyless = Open();
    keyless->Send(Hello(kMatchRolePatch, "", ""));
    keyless->Send(MatchWriter(kMatchListRequest).Bytes());
    keyless->Send(MatchWriter(kMatchRequery).Text("127.0.0.1", kMatchMaxAddress).U16(1).U8(1).Bytes());
    keyless->Send(MatchWriter(kMatchNick).Text("Eve", kMatchMaxLine).Bytes());
    keyless->Send(MatchWriter(kMatchPatch).Text("1.50q", kMatchMaxLine).Bytes());
    keyless->Send(MatchWriter(kMatchPing).Bytes());
    std::vector<uint8_t> kinds;
    ASSERT_TRUE(PumpUntil([&] {
        for (uint8_t kind : Kinds(keyless)) kinds.push_back(kind);
        return !kinds.empty() && kinds.back() == kMatchPong;
    }));
    EXPECT_EQ(kinds, (std::vector<uint8_t>{kMatchWelcome, kMatchPatchReply, kMatchPong}));

    // A keyed reporter or chat client is no browser either.
    MatchLink* chat = Open();
    chat->Send(Hello(kMatchRoleChat, "kaidomar", kKey));
    chat->Send(MatchWriter(kMatchListRequest).Bytes());
    chat->Send(MatchWriter(kMatchPing).Bytes());
    kinds.clear();
    ASSERT_TRUE(PumpUntil([&] {
        for (uint8_t kind : Kinds(chat)) kinds.push_back(kind);
        return !kinds.empty() && kinds.back() == kMatchPong;
    }));
    EXPECT_EQ(kinds, (std::vector<uint8_t>{kMatchWelcome, kMatchPong}));
    ExpectHonestBrowserServed();
}

TEST_F(MatchServerHostileTest, SilentAndDeafConnectionsGiveTheirSlotsBack) {
    // Connections that never say hello, and keyless ones that stop acknowledging.
    for (int i = 0; i < 20; ++i) Open();
    std::vector<MatchLink*> deaf;
    for (int i = 0; i < 10; ++i) {
        deaf.push_back(Open(false));
        deaf.back()->Send(Hello(kMatchRolePatch, "", ""));
    }
    // The deaf links pump until their hello is out, then their programs stop.
    ASSERT_TRUE(PumpUntil([&] {
        for (MatchLink* link : deaf) link->Pump();
        return m_Server.CountClients() == 30;
    }));
    for (MatchLink* link : deaf)
        for (int ping = 0; ping < 10; ++ping) link->Send(MatchWriter(kMatchPing).Bytes());
    for (int pass = 0; pass < 20; ++pass)
        for (MatchLink* link : deaf) link->Pump();
    ASSERT_TRUE(PumpUntil([&] { return m_Server.CountClients() == 20; }))
        << m_Server.CountClients() << " connections left";

    gNow += MatchServer::kHelloDeadlineMs - 1;
    m_Server.Update();
    EXPECT_EQ(m_Server.CountClients(), 20u);
    gNow += 1;
    m_Server.Update();
    EXPECT_EQ(m_Server.CountClients(), 0u);
    ExpectHonestBrowserServed();

    // A keyless client that keeps acknowledging still leaves once the version check's time is up.
    MatchLink* lingering = Open();
    lingering->Send(Hello(kMatchRolePatch, "", ""));
    lingering->Send(MatchWriter(kMatchPing).Bytes());
    ASSERT_TRUE(PumpUntil([&] { return !Kinds(lingering).empty(); }));
    size_t before = m_Server.CountClients();
    gNow += MatchServer::kKeylessLifetimeMs;
    m_Server.Update();
    EXPECT_EQ(m_Server.CountClients(), before - 1);
}

TEST_F(MatchServerHostileTest, AnAddressGuessingKeysIsRefusedUnheardForAWhile) {
    auto tryKey = [&](const char* key) {
        MatchLink* link = Open();
        link->Send(Hello(kMatchRoleBrowser, "kaidomar", key));
        std::vector<uint8_t> kinds;
        EXPECT_TRUE(PumpUntil([&] {
            for (uint8_t kind : Kinds(link)) kinds.push_back(kind);
            return !kinds.empty();
        }));
        link->Close();
        return kinds.empty() ? 0 : kinds.front();
    };
    for (uint32_t guess = 0; guess < MatchServer::kMaxWrongKeys; ++guess)
        EXPECT_EQ(tryKey(("guess" + std::to_string(guess)).c_str()), kMatchRefused);
    // Even the right key is not heard now, until the window has passed.
    EXPECT_EQ(tryKey(kKey), kMatchRefused);
    gNow += MatchServer::kWrongKeyWindowMs;
    EXPECT_EQ(tryKey(kKey), kMatchWelcome);
}

} // namespace matchserverhostile_test
