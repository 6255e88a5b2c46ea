// The internet lobby page against a match server on 127.0.0.1 (a free port) in this process: a
// reported game listed, re-queries, the chat filtered, nicks in use, private lines and blinking,
// a server that goes away and a malformed reply.
#include "LobbyPageFixture.h"
#include "K_Matchmaking/K_Matchmaking.h"
#include "MatchServer.h"
#include "frontend/InternetLobbyPage.h"
#include "frontend/MatchmakingReporter.h"
#include "savegame/LocalPlayerName.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace lobby_test {
namespace {

const char kKey[] = "Xk4p9Q";

// Another chat user, driven by the test.
struct ChatUser {
    MatchChat* m_pChat = nullptr;
    std::vector<std::string> m_Said, m_Private;
    int m_In = 0;
    static void OnConnected(MatchChat* chat, int success, void* param) {
        if (!success) return;
        ChatChannelCallbacks channel;
        channel.m_pChannelMessage = [](MatchChat*, const char*, const char* user, const char* text, int,
                                       void* p) {
            static_cast<ChatUser*>(p)->m_Said.push_back(std::string(user) + ": " + text);
        };
        channel.m_pParam = param;
        ChatEnterChannel(chat, "#GSP!kaidomar", "", channel,
                         [](MatchChat*, int ok, const char*, void* p) { static_cast<ChatUser*>(p)->m_In = ok; },
                         param, 0);
    }
    void Connect(uint16_t port, const char* nick) {
        ChatGlobalCallbacks globals;
        globals.m_pPrivateMessage = [](MatchChat*, const char* user, const char* text, int, void* p) {
            static_cast<ChatUser*>(p)->m_Private.push_back(std::string(user) + ": " + text);
        };
        globals.m_pParam = this;
        m_pChat = ChatConnect("127.0.0.1", port, nick, nick, "kaidomar", kKey, globals, nullptr, OnConnected,
                              this, 0);
    }
    ~ChatUser() {
        if (m_pChat) ChatDisconnect(m_pChat);
    }
};

// A hosted game reporting its answers from a set-up of its own.
struct ReportedGame {
    GameSetup m_Setup;
    OnlineLobby::ReportSource m_Source;
    MatchmakingReporter m_Reporter;
    explicit ReportedGame(const char* name) {
        m_Setup.m_GameName.SetNarrow(name);
        m_Setup.m_LevelFile.SetNarrow("Hills.rnw");
        m_Setup.m_Slots[0].m_InUse = 1;
        m_Setup.m_Slots[0].m_State = kSlotHuman;
        m_Setup.m_Slots[0].m_Name.SetNarrow("Host");
        for (int i = 4; i < 8; ++i) m_Setup.m_Slots[i].m_State = kSlotClosed;
        m_Source.m_pSetup = &m_Setup;
        m_Source.m_LevelPlayerCount = 4;
        m_Source.m_Version.SetNarrow("1.50q");
        m_Reporter.SetGame("kaidomar", kKey, MatchmakingReporter::kBasePort);
        m_Reporter.SetCallback(0, OnlineLobby::ReportBasic);
        m_Reporter.SetCallback(1, OnlineLobby::ReportInfo);
        m_Reporter.SetCallback(2, OnlineLobby::ReportRules);
        m_Reporter.SetCallback(3, OnlineLobby::ReportPlayers);
        m_Reporter.SetCallbackParam(&m_Source);
        m_Reporter.Start();
    }
};

class InternetLobbyPageTest : public LobbyPageTest {
protected:
    void SetUp() override {
        LobbyPageTest::SetUp();
        std::vector<std::pair<int32_t, uint32_t>> controls = {
            {4, 497}, {4, 495}, {4, 499}, {4, 496}, {4, 494}, {4, 612}, {4, 500}, {4, 498}, {2, 7},
            {2, 8},   {2, 9},   {2, 10},  {2, 11},  {2, 12},  {2, 13},  {1, 485}, {1, 487}, {1, 484},
            {1, 665}, {1, 486}, {3, 490}, {3, 492}, {2, 97},  {2, 96},  {8, 164}, {2, 1},   {2, 445},
            {1, 2},   {1, 3},   {1, 4},   {1, 318}, {1, 319}, {1, 320}, {4, 321}, {4, 322}, {3, 323},
            {1, 302}, {1, 303}, {1, 304}, {4, 305}, {4, 306}, {3, 307}, {2, 286}};
        std::map<uint32_t, uint32_t> layers;
        for (uint32_t id : {318u, 319u, 320u, 321u, 322u, 323u}) layers[id] = 2;
        for (uint32_t id : {302u, 303u, 304u, 305u, 306u, 307u}) layers[id] = 4;
        for (uint32_t id : {497u, 495u, 499u, 496u, 494u, 612u, 500u, 498u, 485u, 487u}) layers[id] = 6;
        WriteLayout(137, controls, layers);
        StartServer();
    }
    void TearDown() override {
        m_Games.clear();
        m_Users.clear();
        OnlineLobby::ReleaseLobbyPages(); // the page's kit objects go before the server
        m_Server.reset();
        LobbyPageTest::TearDown();
    }
    void StartServer() {
        MatchServerSettings settings;
        settings.m_Port = 0;
        settings.m_Key = kKey;
        settings.m_Greeting = "Welcome to the lobby";
        m_Server = std::make_unique<MatchServer>();
        ASSERT_TRUE(m_Server->Start(settings));
        MatchKitSetServer("127.0.0.1", m_Server->GetPort());
        MatchSettings match;
        match.m_GameKey = kKey;
        match.m_ChatServer = "127.0.0.1";
        match.m_ChatPort = m_Server->GetPort();
        InternetLobbyPage::SetMatchSettings(match);
    }
    // Runs the server, the reported games, the other users and the page's 200 ms step until
    // the condition holds (false after 30 s of real time, far more than a busy machine needs).
    bool PumpUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (m_Server) m_Server->Update();
            for (auto& game : m_Games) game->m_Reporter.Think();
            for (auto& user : m_Users)
                if (user->m_pChat) ChatThink(user->m_pChat);
            Pass(Tick() + 200);
            OnlineLobby::ThinkActivePage();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    InternetLobbyPage* ShowInternet(const char* name) {
        K_String local;
        local.SetNarrow(name);
        SetLocalPlayerName(local);
        OnlineLobby::SetUpLobbyPages();
        auto* page = static_cast<InternetLobbyPage*>(OnlineLobby::GetInternetPage());
        EXPECT_EQ(OnlineLobby::ShowLobbyPage(1), 1);
        Pass(Tick() + 400);
        return page;
    }
    ChatUser* AddUser(const char* nick) {
        m_Users.push_back(std::make_unique<ChatUser>());
        m_Users.back()->Connect(m_Server->GetPort(), nick);
        return m_Users.back().get();
    }
    static bool HasRow(const std::vector<std::string>& rows, const std::string& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }

    std::unique_ptr<MatchServer> m_Server;
    std::vector<std::unique_ptr<ReportedGame>> m_Games;
    std::vector<std::unique_ptr<ChatUser>> m_Users;
};

TEST_F(InternetLobbyPageTest, AReportedGameIsListedAndReQueriedByItsOwnAddress) {
    m_Games.push_back(std::make_unique<ReportedGame>("Ann's game"));
    m_Games.push_back(std::make_unique<ReportedGame>("Bo's game"));
    InternetLobbyPage* page = ShowInternet("Cy");
    EXPECT_EQ(m_Seams.m_SessionMode, 5);
    EXPECT_EQ(m_Link.m_Ports, std::vector<uint32_t>{7177});
    ASSERT_TRUE(PumpUntil([&] { return page->GetDisplayed().size() == 2; }));
    EXPECT_EQ(Rows(page, 497), (std::vector<std::string>{"Ann's game", "Bo's game"}));
    EXPECT_EQ(Rows(page, 499)[0], "1 / 4");
    EXPECT_FALSE(page->IsFailed());
    // The page turned the session's server pings on and hands out its listed hosts in turn.
    EXPECT_EQ(m_Link.m_ServerPing, std::vector<int>{1});
    K_String target;
    ASSERT_EQ(page->NextPingTarget(target), 1);
    EXPECT_EQ(Narrow(target), "127.0.0.1");

    // One re-query for the same game selected twice; the next game gets the other kind.
    page->ShowPanel(2);
    struct Case {
        int32_t row;
        uint16_t counter;
        int reporter, kind; // the reporter that answers and the kind it saw
    } cases[] = {{0, 1, 0, 3}, {0, 1, 0, 3}, {1, 2, 1, 2}};
    for (const Case& c : cases) {
        Select(page, 497, c.row);
        EXPECT_EQ(page->GetRequeryCounter(), c.counter);
        ReportedGame& game = *m_Games[size_t(c.reporter)];
        ASSERT_TRUE(PumpUntil([&] { return ReportLastQueryKind(game.m_Reporter.GetHandle()) == c.kind; }))
            << c.row;
    }
}

TEST_F(InternetLobbyPageTest, TheChatIsFilteredAndPrivateSendersBlink) {
    InternetLobbyPage* page = ShowInternet("Cy");
    ChatUser* bo = AddUser("Bo");
    ASSERT_TRUE(PumpUntil([&] { return bo->m_In && Rows(page, 321).size() == 2; }));
    EXPECT_TRUE(page->IsChatActive());
    // The greeting (numeric 332) shows as the message of the day.
    EXPECT_TRUE(HasRow(Rows(page, 322), "MOTD:  Welcome to the lobby"));

    ChatSendChannelMessage(bo->m_pChat, "#GSP!kaidomar", "<b>Hi</b> /x #1 ok? \xc3\xa9!", 0);
    ASSERT_TRUE(PumpUntil([&] { return HasRow(Rows(page, 322), "Bo: bHib x 1 ok? !"); }));

    // The page's own lines: filtered, the input emptied; an all-filtered line sends nothing.
    Type(page, 323, "hello <world>");
    Click(page, 320);
    EXPECT_TRUE(Narrow(Find<ScreenEditBox>(page, 323)->GetText()).empty());
    ASSERT_TRUE(PumpUntil([&] { return !bo->m_Said.empty(); }));
    EXPECT_EQ(bo->m_Said, std::vector<std::string>{"Cy: hello world"});
    Type(page, 323, "<<>>");
    Click(page, 320);
    EXPECT_TRUE(Narrow(Find<ScreenEditBox>(page, 323)->GetText()).empty());

    // A private line from a new partner while the room panel shows: the partner is added and
    // selected, and the private-messages button blinks 500 ms of every 800 ms for 10 s.
    ChatSendPrivateMessage(bo->m_pChat, "Cy", "psst <secret>", 0);
    ASSERT_TRUE(PumpUntil([&] { return page->GetRecentSenderCount() == 1; }));
    const uint32_t arrived = Tick();
    EXPECT_EQ(Rows(page, 305), std::vector<std::string>{"Bo"});
    EXPECT_EQ(Find<ScreenListBox>(page, 305)->GetSelection(), 0);
    EXPECT_EQ(Rows(page, 306), std::vector<std::string>{"Bo: psst secret"});
    struct Blink {
        uint32_t after;
        int shown;
    } blinks[] = {{100, 1}, {499, 1}, {500, 0}, {799, 0}, {800, 1}, {9500, 0}, {10001, 1}};
    for (const Blink& b : blinks) {
        page->BlinkSenders(arrived + b.after);
        EXPECT_EQ((GetScreen(page->GetScreen())->FindControl(3)->m_Flags & ScreenControl::kShown) ? 1 : 0,
                  b.shown)
            << b.after;
    }
    EXPECT_EQ(page->GetRecentSenderCount(), 0u);

    // A private answer goes to the selected partner and is echoed in the conversation.
    page->ShowPanel(1);
    Type(page, 307, "ok");
    Click(page, 304);
    ASSERT_TRUE(PumpUntil([&] { return !bo->m_Private.empty(); }));
    EXPECT_EQ(bo->m_Private, std::vector<std::string>{"Cy: ok"});
    EXPECT_EQ(Rows(page, 306), (std::vector<std::string>{"Bo: psst secret", "Cy: ok"}));
}

TEST_F(InternetLobbyPageTest, ANickInUseTwiceConnectsWithATwoAndAnInvalidOneIsTold) {
    ChatUser* ann = AddUser("Ann");
    ChatUser* ann1 = AddUser("Ann1");
    ASSERT_TRUE(PumpUntil([&] { return ann->m_In && ann1->m_In; }));
    InternetLobbyPage* page = ShowInternet("Ann");
    ASSERT_TRUE(PumpUntil([&] { return Rows(page, 321).size() == 3; }));
    EXPECT_EQ(Narrow(page->GetNick()), "Ann2");

    OnlineLobby::ReleaseLobbyPages();
    gInterface2D.GetLayer(1).Clear();
    InternetLobbyPage* bad = ShowInternet("Bad name!");
    ASSERT_TRUE(PumpUntil([&] { return !Rows(bad, 322).empty(); }));
    EXPECT_EQ(Rows(bad, 322)[0],
              "SYSTEM: Your profile name contains invalid characters.  If you wish to use the chat "
              "lobby, please choose a profile with only alpha-numeric characters in the name.");
}

TEST_F(InternetLobbyPageTest, AMalformedReplyIsDroppedAndAServerGoneFailsTheLobby) {
    m_Games.push_back(std::make_unique<ReportedGame>("Ann's game"));
    InternetLobbyPage* page = ShowInternet("Cy");
    ASSERT_TRUE(PumpUntil([&] { return page->GetDisplayed().size() == 1; }));
    // A reply that does not read is dropped (code 5): the lobby goes on.
    const uint8_t garbage[] = {0xff, 0x01, 0x02};
    EXPECT_EQ(BrowserReceive(page->GetBrowser(), garbage, sizeof garbage), 0);
    page->Think();
    EXPECT_FALSE(page->IsFailed());
    EXPECT_EQ(page->GetLastMessage(), 0u);

    // The server goes away: text 313, the session closed, and no more thinking.
    m_Server->Stop();
    m_Server.reset();
    ASSERT_TRUE(PumpUntil([&] { return page->IsFailed(); }));
    EXPECT_EQ(page->GetLastMessage(), 313u);
    EXPECT_FALSE(m_Link.m_Closes.empty());
}

} // namespace
} // namespace lobby_test
