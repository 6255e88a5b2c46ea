// The kit against a match server on 127.0.0.1 (a free port), both in this process and pumped
// by the test: reports, the browser, the lobby chat, the version check and failures.
#include "K_Matchmaking/K_Matchmaking.h"
#include "K_Matchmaking/MatchLink.h"
#include "K_Matchmaking/MatchWire.h"
#include "MatchServer.h"
#include "network/NetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The server and its clients must hold the same key; one test sends another to be refused.
const char kKey[] = "Xk4p9Q";

// Adds text after what the buffer already holds, so the buffer must be terminated on entry.
// maxLength is the size of the whole buffer; snprintf gets only what is left of it and cuts text
// that does not fit.
void Append(char* buffer, int maxLength, const char* text) {
    size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, size_t(maxLength) - used, "%s", text);
}
// Writes from the start of the buffer while the other three callbacks append, so run after them it
// would wipe out their keys.
void Basic(char* buffer, int maxLength, void*) {
    std::snprintf(buffer, size_t(maxLength), "\\gamename\\kaidomar\\gamever\\1.50q");
}
void Info(char* buffer, int maxLength, void*) {
    Append(buffer, maxLength, "\\hostname\\Ann's game\\numplayers\\2");
}
void Rules(char* buffer, int maxLength, void*) {
    Append(buffer, maxLength, "\\sarmysize\\3");
}
// Per-player keys end in the player's index. The doubled backslash between the players and the one
// at the end leave empty pieces, which the browser's parser has to step over to find player_1.
void Players(char* buffer, int maxLength, void*) {
    Append(buffer, maxLength, "\\player_0\\Ann\\team_0\\1\\\\player_1\\Bo\\team_1\\2\\");
}

// Runs the server and the kit's objects on one thread, where nothing is sent or answered unless a
// test pumps. A test puts one function per live object into m_Pumps, then waits with PumpUntil for
// a visible result.
class MatchKitTest : public ::testing::Test {
protected:
    MatchServer m_Server;
    // The functions capture the test's locals by reference. Once an object is shut down or freed,
    // its entry must be gone before the next pump.
    std::vector<std::function<void()>> m_Pumps;

    void SetUp() override {
        MatchServerSettings settings;
        settings.m_Port = 0;
        settings.m_Key = kKey;
        settings.m_Greeting = "Welcome to the lobby";
        // The server has to start first: with port 0 the real port is known only afterwards, and
        // the kit must be given it before a test creates a browser or report.
        ASSERT_TRUE(m_Server.Start(settings));
        MatchKitSetServer("127.0.0.1", m_Server.GetPort());
    }

    // Pumps the server and every kit object until the condition holds (false after 30 s, far
    // more than a busy machine needs: a passing test never waits for the bound).
    bool PumpUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            m_Server.Update();
            for (auto& pump : m_Pumps) pump();
            // Tested after the server and each pump have had a turn, so a condition that already
            // holds still costs one round.
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Reuses the loop with a condition on time alone, for waits that have no visible result to
    // look for. PumpUntil's own bound of 30 s limits it too.
    void PumpFor(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        PumpUntil([&] { return std::chrono::steady_clock::now() >= end; });
    }
};

// Records what the browser's callback reports. The browser is given a pointer to the log, so the
// log must outlive it.
struct BrowseLog {
    std::vector<std::pair<int, int>> m_Messages; // message, value
    std::vector<std::string> m_Hosts;
    static void OnList(MatchBrowser*, int message, int value, BrowsedServer* server, void* param) {
        BrowseLog* log = static_cast<BrowseLog*>(param);
        log->m_Messages.emplace_back(message, value);
        // Not every message carries a server, so m_Hosts can be shorter than m_Messages.
        if (server) log->m_Hosts.push_back(ServerString(server, "hostname", "(NONE)"));
    }
};

// Follows one game from report to listing to removal, as the server counts it and as a browser
// sees it.
TEST_F(MatchKitTest, ReportListRequeryAndDroppedHost) {
    MatchReport* report = nullptr;
    ASSERT_EQ(ReportInit(&report, 7174, "kaidomar", kKey, Basic, Info, Rules, Players, nullptr), 0);
    ReportStateChanged(report);
    BrowseLog log;
    MatchBrowser* browser = BrowserNew("kaidomar", "kaidomar", kKey, 10, BrowseLog::OnList, &log);
    int error = 0;
    // Codes are gathered with |=, so a failure in one round is not hidden by a later 0.
    m_Pumps = {[&] { ReportProcessQueries(report); }, [&] { error |= BrowserThink(browser); }};
    ASSERT_TRUE(PumpUntil([&] { return m_Server.CountGames() == 1; }));
    PumpFor(50);

    // The state changes to querying within this call, before anything is pumped; the answer itself
    // needs pumping.
    ASSERT_EQ(BrowserUpdate(browser, 1, "", 1), 0);
    EXPECT_EQ(BrowserState(browser), kBrowserQuerying);
    ASSERT_TRUE(PumpUntil([&] { return BrowserState(browser) == kBrowserIdle; }));
    EXPECT_EQ(error, 0);
    ASSERT_EQ(BrowserCount(browser), 1);
    BrowsedServer* server = BrowserGetServer(browser, 0);
    EXPECT_STREQ(ServerAddress(server), "127.0.0.1");
    // The query port is the reporter's own connection port, never the fixed base port.
    EXPECT_NE(ServerQueryPort(server), 0);
    EXPECT_NE(ServerQueryPort(server), 7174);
    EXPECT_STREQ(ServerString(server, "hostname", ""), "Ann's game");
    EXPECT_EQ(ServerInt(server, "numplayers", 0), 2);
    EXPECT_EQ(ServerInt(server, "team_1", 0), 2);
    EXPECT_STREQ(ServerString(server, "player_1", ""), "Bo");
    EXPECT_EQ(ServerInt(server, "missing", -1), -1);
    // The value is "1.50q": the number is read up to the letter.
    EXPECT_FLOAT_EQ(ServerFloat(server, "gamever", 0.0f), 1.5f);
    // The exact sequence matters: one change to querying, one progress message at 100 for the only
    // server, one change back to idle.
    std::vector<std::pair<int, int>> expected = {
        {kBrowserStateChanged, kBrowserQuerying}, {kBrowserProgress, 100},
        {kBrowserStateChanged, kBrowserIdle}};
    EXPECT_EQ(log.m_Messages, expected);

    // Re-queries reach the reporter with their kind, and its answers come back to the browser.
    for (int kind : {kReportQueryRules, kReportQueryPlayers}) {
        // The first listing may have logged hosts already, so each answer is counted from here.
        size_t before = log.m_Hosts.size();
        BrowserRequery(browser, ServerAddress(server), ServerQueryPort(server), 1, kind);
        ASSERT_TRUE(PumpUntil([&] { return log.m_Hosts.size() == before + 1; }));
        EXPECT_EQ(ReportLastQueryKind(report), kind);
    }
    // A re-query refreshes the entry it names and does not add a second one.
    EXPECT_EQ(BrowserCount(browser), 1);

    // A host whose connection drops (no shutdown message) leaves the list.
    MatchLink raw;
    ASSERT_TRUE(raw.Open("127.0.0.1", m_Server.GetPort()));
    // A reporter made by hand from the wire messages: the hello gives role, game and key, and the
    // report follows it. It stands in for a host that vanishes, which ReportShutdown could not
    // show.
    raw.Send(MatchWriter(kMatchHello).U8(kMatchRoleReport).Text("kaidomar", 32).Text(kKey, 16)
                 .Bytes());
    raw.Send(MatchWriter(kMatchReport).Text("\\hostname\\Dropped", 2048).Bytes());
    m_Pumps.push_back([&] { raw.Pump(); });
    ASSERT_TRUE(PumpUntil([&] { return m_Server.CountGames() == 2; }));
    // Takes off the raw link's pump, the last one added, before the link is closed.
    m_Pumps.pop_back();
    raw.Close();
    // Back to 1, not 0: only the dropped connection's game goes, and the other reporter's stays.
    ASSERT_TRUE(PumpUntil([&] { return m_Server.CountGames() == 1; }));
    ReportShutdown(report);
    m_Pumps = {[&] { error |= BrowserThink(browser); }};
    ASSERT_TRUE(PumpUntil([&] { return m_Server.CountGames() == 0; }));
    // A new update replaces the old list, so the server found earlier must not linger in the
    // browser.
    ASSERT_EQ(BrowserUpdate(browser, 1, "", 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return BrowserState(browser) == kBrowserIdle; }));
    EXPECT_EQ(BrowserCount(browser), 0);
    EXPECT_EQ(error, 0);
    BrowserFree(browser);
}

// Records one chat client's callbacks. Connect and Enter pass this as the parameter, so the log
// must outlive its chat. Every line goes into one tagged list, which lets a test check order
// across the different kinds.
struct ChatLog {
    std::string m_Nick;
    // -1 means that no answer has come yet, which is different from 0, a refused or failed
    // connection.
    int m_Connected = -1;
    std::vector<int> m_NickErrors;
    std::vector<std::string> m_Lines; // raw, channel and private lines, tagged
    int m_Entered = -1;
    static void OnRaw(MatchChat*, const char* line, void* param) {
        static_cast<ChatLog*>(param)->m_Lines.push_back(std::string("raw ") + line);
    }
    static void OnPrivate(MatchChat*, const char* user, const char* text, int, void* param) {
        static_cast<ChatLog*>(param)->m_Lines.push_back(std::string("private ") + user + ": " +
                                                        text);
    }
    static void OnChannel(MatchChat*, const char*, const char* user, const char* text, int,
                          void* param) {
        static_cast<ChatLog*>(param)->m_Lines.push_back(std::string("room ") + user + ": " +
                                                        text);
    }
    static void OnParted(MatchChat*, const char*, const char* user, void* param) {
        static_cast<ChatLog*>(param)->m_Lines.push_back(std::string("parted ") + user);
    }
    // What the lobby does with a nick in use: the same name with a "2".
    static void OnNickError(MatchChat* chat, int kind, const char* nick, void* param) {
        ChatLog* log = static_cast<ChatLog*>(param);
        log->m_NickErrors.push_back(kind);
        // Only kind 0, a nick in use, is retried. Other kinds leave the chat without a nick, so
        // OnConnected is not called and m_Connected stays at -1.
        if (kind == 0) ChatRetryWithNick(chat, (std::string(nick) + "2").c_str());
    }
    static void OnConnected(MatchChat*, int success, void* param) {
        static_cast<ChatLog*>(param)->m_Connected = success;
    }
    static void OnEntered(MatchChat*, int success, const char*, void* param) {
        static_cast<ChatLog*>(param)->m_Entered = success;
    }
    // Only starts the connection. Its outcome comes through OnConnected or OnNickError while the
    // chat is pumped, so a returned pointer does not yet mean success.
    MatchChat* Connect(uint16_t port, const char* nick, const char* key = kKey) {
        ChatGlobalCallbacks global;
        global.m_pRaw = OnRaw;
        global.m_pPrivateMessage = OnPrivate;
        global.m_pParam = this;
        return ChatConnect("127.0.0.1", port, nick, nick, "kaidomar", key, global, OnNickError,
                           OnConnected, this, 0);
    }
    void Enter(MatchChat* chat) {
        ChatChannelCallbacks callbacks;
        callbacks.m_pChannelMessage = OnChannel;
        callbacks.m_pUserParted = OnParted;
        callbacks.m_pParam = this;
        ChatEnterChannel(chat, "#GSP!kaidomar", "", callbacks, OnEntered, this, 0);
    }
};

// Returns the room's nicks as this client knows them. The callback writes into a local through its
// parameter, so ChatEnumUsers has to call it before returning; no pumping is needed.
std::vector<std::string> Users(MatchChat* chat) {
    std::vector<std::string> users;
    ChatEnumUsers(
        chat, "#GSP!kaidomar",
        [](MatchChat*, int, const char*, int count, const char** nicks, void* param) {
            for (int i = 0; i < count; ++i)
                static_cast<std::vector<std::string>*>(param)->push_back(nicks[i]);
        },
        &users, 1);
    return users;
}

TEST_F(MatchKitTest, ChatNicksRoomAndPrivateLines) {
    ChatLog a, b, bad;
    // Ann's chat is opened first and pumped first; the results below rest on her holding the name
    // before "ann" asks for it.
    MatchChat* chatA = a.Connect(m_Server.GetPort(), "Ann");
    MatchChat* chatB = b.Connect(m_Server.GetPort(), "ann"); // nicks compare without case
    MatchChat* chatBad = bad.Connect(m_Server.GetPort(), "9 lives");
    ASSERT_TRUE(chatA && chatB && chatBad);
    m_Pumps = {[&] { ChatThink(chatA); }, [&] { ChatThink(chatB); },
               [&] { ChatThink(chatBad); }};
    ASSERT_TRUE(PumpUntil([&] { return a.m_Connected == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return b.m_Connected == 1 && !bad.m_NickErrors.empty(); }));
    EXPECT_EQ(b.m_NickErrors, std::vector<int>{0});
    EXPECT_EQ(bad.m_NickErrors, std::vector<int>{1});
    // A nick that is not allowed leaves the attempt open: neither connected nor failed.
    EXPECT_EQ(bad.m_Connected, -1);

    // Ann enters alone first, which fixes the order of the user list checked below.
    a.Enter(chatA);
    ASSERT_TRUE(PumpUntil([&] { return a.m_Entered == 1; }));
    b.Enter(chatB);
    // Each client keeps its own list and learns of the other by a separate message, so both are
    // awaited.
    ASSERT_TRUE(PumpUntil([&] { return Users(chatB).size() == 2 && Users(chatA).size() == 2; }));
    EXPECT_EQ(Users(chatB), (std::vector<std::string>{"Ann", "ann2"}));
    ASSERT_FALSE(b.m_Lines.empty());
    // 332 is the IRC topic reply; it carries the greeting set in SetUp and is the first line
    // logged.
    EXPECT_EQ(b.m_Lines[0], "raw :s 332 Welcome to the lobby");

    ChatSendChannelMessage(chatA, "#GSP!kaidomar", "hello room", 0);
    // The nick is matched without case, so "ANN" reaches Ann. The line to "nobody" must appear in
    // neither log.
    ChatSendPrivateMessage(chatB, "ANN", "hello you", 0);
    ChatSendPrivateMessage(chatB, "nobody", "lost", 0);
    // Each log holds its topic line and one message. Ann's has no copy of her own room line, so
    // the sender gets no echo.
    ASSERT_TRUE(PumpUntil([&] { return b.m_Lines.size() == 2 && a.m_Lines.size() == 2; }));
    EXPECT_EQ(b.m_Lines[1], "room Ann: hello room");
    EXPECT_EQ(a.m_Lines[1], "private ann2: hello you");

    ChatDisconnect(chatB);
    m_Pumps = {[&] { ChatThink(chatA); }};
    ASSERT_TRUE(PumpUntil([&] { return a.m_Lines.size() == 3; }));
    EXPECT_EQ(a.m_Lines[2], "parted ann2");
    EXPECT_EQ(Users(chatA), std::vector<std::string>{"Ann"});
    EXPECT_EQ(ChatError(chatA), 0);
    ChatDisconnect(chatA);
    ChatDisconnect(chatBad);
}

// A listener that stops taking its messages while the room talks on: the server keeps the
// lines its connection has no room for and sends them, all and in order, once it listens again.
TEST_F(MatchKitTest, ARoomLineIsNeverLostToASlowListener) {
    // Bo connects and enters normally, then is no longer pumped while Ann sends 200 lines.
    // Afterwards his log must hold exactly those lines in their order.
    ChatLog a, b;
    MatchChat* chatA = a.Connect(m_Server.GetPort(), "Ann");
    MatchChat* chatB = b.Connect(m_Server.GetPort(), "Bo");
    ASSERT_TRUE(chatA && chatB);
    m_Pumps = {[&] { ChatThink(chatA); }, [&] { ChatThink(chatB); }};
    ASSERT_TRUE(PumpUntil([&] { return a.m_Connected == 1 && b.m_Connected == 1; }));
    a.Enter(chatA);
    b.Enter(chatB);
    ASSERT_TRUE(PumpUntil([&] { return a.m_Entered == 1 && b.m_Entered == 1; }));
    // Lets the lines sent on entering arrive, so that the count taken next is a steady starting
    // point.
    PumpFor(100);
    const size_t before = b.m_Lines.size();

    m_Pumps = {[&] { ChatThink(chatA); }}; // Bo's program stalls
    std::vector<std::string> said;
    // Ann's lines go out ten at a time, few enough for her own connection to hold.
    for (int burst = 0; burst < 20; ++burst) {
        for (int i = 0; i < 10; ++i) {
            // Stored as OnChannel will log it. The number is the size before the push, so the
            // lines run from 0 to 199.
            said.push_back("room Ann: line " + std::to_string(said.size()));
            // Cuts off the ten characters of "room Ann: ", so that only the text itself is sent.
            ChatSendChannelMessage(chatA, "#GSP!kaidomar", said.back().substr(10).c_str(), 0);
        }
        PumpFor(100);
    }
    m_Pumps = {[&] { ChatThink(chatA); }, [&] { ChatThink(chatB); }};
    // Waits for at least the expected number: a line sent twice also ends the wait and then fails
    // the comparison below.
    ASSERT_TRUE(PumpUntil([&] { return b.m_Lines.size() >= before + said.size(); }))
        << b.m_Lines.size() - before << " of " << said.size() << " lines arrived";
    EXPECT_EQ(std::vector<std::string>(b.m_Lines.begin() + std::ptrdiff_t(before), b.m_Lines.end()), said);
    ChatDisconnect(chatA);
    ChatDisconnect(chatB);
}

TEST_F(MatchKitTest, WrongKeyServerGoneAndPatchCheck) {
    ChatLog wrong;
    MatchChat* chat = wrong.Connect(m_Server.GetPort(), "Eve", "guess1");
    ASSERT_TRUE(chat);
    int patchAvailable = -1;
    // This check has no object of its own: its answer arrives through KitThink, which is why that
    // is pumped beside the chat. -1 stands for no answer yet, and 0 means that no patch is
    // offered.
    CheckForPatch(1, 0, "1.50q", [](int available, int, const char*, int, const char*,
                                    void* param) { *static_cast<int*>(param) = available; },
                  0, &patchAvailable);
    m_Pumps = {[&] { ChatThink(chat); }, [] { KitThink(); }};
    ASSERT_TRUE(PumpUntil([&] { return wrong.m_Connected == 0 && patchAvailable == 0; }));
    EXPECT_EQ(ChatError(chat), kMatchErrorRefused);
    ChatDisconnect(chat);

    // The server going away is a failure code, not one of the codes that count as success.
    BrowseLog log;
    MatchBrowser* browser = BrowserNew("kaidomar", "kaidomar", kKey, 10, BrowseLog::OnList, &log);
    int error = 0;
    m_Pumps = {[&] { error = BrowserThink(browser); }};
    ASSERT_EQ(BrowserUpdate(browser, 1, "", 1), 0);
    // The first list must be complete before the server stops, so that what is tested is losing a
    // working connection, not failing to make one.
    ASSERT_TRUE(PumpUntil([&] { return BrowserState(browser) == kBrowserIdle; }));
    m_Server.Stop();
    // PumpUntil goes on calling Update on the stopped server, so Update must accept that.
    ASSERT_TRUE(PumpUntil([&] { return error != 0; }));
    EXPECT_EQ(error, kMatchErrorNoServer);
    BrowserFree(browser);
}

// A server that dies without a word: the kit asks for a sign of life and gives up 10 s later,
// while a live server's answers keep an idle connection for as long as it lasts.
TEST(MatchKitSilenceTest, SilentServerIsLostAndLiveOneKept) {
    // Time for the kit is moved by hand through this clock, so many seconds of silence pass in a
    // short real time.
    nettest::ScopedClock clock;
    clock.Set(100000);
    MatchServer server;
    MatchServerSettings settings;
    settings.m_Port = 0;
    settings.m_Key = kKey;
    ASSERT_TRUE(server.Start(settings));
    MatchKitSetServer("127.0.0.1", server.GetPort());
    MatchBrowser* browser = BrowserNew("kaidomar", "kaidomar", kKey, 10, nullptr, nullptr);
    ASSERT_EQ(BrowserUpdate(browser, 1, "", 1), 0);
    // Runs twenty rounds at one clock value, with short real sleeps that let packets cross the
    // loopback, then moves the clock. Without serverAlive the server's socket stays open but
    // nothing answers, as with a hung process. The code returned is that of the last round.
    auto step = [&](bool serverAlive, uint32_t ms) {
        int code = 0;
        for (int i = 0; i < 20; ++i) {
            if (serverAlive) server.Update();
            code = BrowserThink(browser);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        clock.Advance(ms);
        return code;
    };
    for (int i = 0; i < 200 && BrowserState(browser) != kBrowserIdle; ++i) step(true, 10);
    ASSERT_EQ(BrowserState(browser), kBrowserIdle);
    // Forty idle seconds are far beyond the 10 s limit, so the connection lasts only if the
    // server's answers are counted.
    for (int second = 0; second < 40; ++second) ASSERT_EQ(step(true, 1000), 0) << second;
    int code = 0;
    // Sixteen seconds leave room for the quiet time before the kit asks as well as the 10 s it
    // then waits. The loop stops at the first code.
    for (int second = 0; second < 16 && code == 0; ++second) code = step(false, 1000);
    EXPECT_EQ(code, kMatchErrorNoServer);
    BrowserFree(browser);
}

// A server that answers a list request with a broken message, then a good empty list.
TEST(MatchKitReplyTest, MalformedReplyIsDroppedWithCode5) {
    // The fake server takes its messages from this pool, so the pool is set up before Start and
    // must exist until Stop.
    MessagePool pool;
    pool.Init(4096, 64, 0);
    Pumper fake;
    PumperSettings settings;
    settings.m_Transport = kNetTransportUDP;
    settings.m_MaxPayload = kMatchMaxPayload;
    ASSERT_TRUE(fake.Start(settings, &pool, nullptr));
    // The handler is a plain function without captures; what it needs to reply and to count
    // messages reaches it through the context pointer.
    struct State {
        Pumper* m_pPumper;
        int m_Messages = 0;
    } state{&fake};
    auto onEvent = [](const PumperEvent& event, void* context) {
        State* s = static_cast<State*>(context);
        if (event.m_Kind != kPumperEventReceived) return;
        if (++s->m_Messages != 2) return; // the hello, then the list request
        // Address and port are well formed, so the reader gets part of the way before the bad
        // length: 0xFF promises more text than the message has.
        std::vector<uint8_t> broken =
            MatchWriter(kMatchListServer).Text("127.0.0.1", 40).U16(5).Bytes();
        broken.push_back(0xFF); // a text length running past the message
        std::vector<uint8_t> begin = MatchWriter(kMatchListBegin).U32(0).Bytes();
        // The broken message goes first. The browser must drop it, keep the connection and still
        // read the empty list after it, or it would never become idle.
        s->m_pPumper->Send(event.m_Id, broken.data(), uint32_t(broken.size()), 1);
        s->m_pPumper->Send(event.m_Id, begin.data(), uint32_t(begin.size()), 1);
    };
    for (uint32_t kind = 0; kind < kPumperEventKinds; ++kind) fake.SetHandler(kind, onEvent, &state);
    MatchKitSetServer("127.0.0.1", fake.GetPort());
    BrowseLog log;
    MatchBrowser* browser = BrowserNew("kaidomar", "kaidomar", kKey, 10, BrowseLog::OnList, &log);
    ASSERT_EQ(BrowserUpdate(browser, 1, "", 1), 0);
    std::vector<int> codes;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (BrowserState(browser) != kBrowserIdle && std::chrono::steady_clock::now() < end) {
        fake.Update(1);
        int code = BrowserThink(browser);
        // Only nonzero codes are kept, so the comparison below also shows that the error is
        // reported exactly once.
        if (code) codes.push_back(code);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(BrowserState(browser), kBrowserIdle);
    EXPECT_EQ(codes, std::vector<int>{kMatchErrorData});
    // The entry whose address and port could be read must not be left in the list.
    EXPECT_EQ(BrowserCount(browser), 0);
    BrowserFree(browser);
    fake.Stop();
}

} // namespace
