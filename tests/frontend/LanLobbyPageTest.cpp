// The local-network lobby page: advertised games listed, sorted and reselected, pings, host,
// join with its version check, back and the profile screen.
#include "LobbyPageFixture.h"
#include "K_Network/NetAddress.h"
#include "frontend/MultiplayerMenu.h"
#include "frontend/OnlineLobby.h"
#include "net/NetSeams.h"

#include <cmath>

namespace lobby_test {
namespace {

class LanLobbyPageTest : public LobbyPageTest {};

TEST_F(LanLobbyPageTest, AdvertisedGamesAreListedSortedAndKeepTheirSelection) {
    m_Link.m_Adverts = {{"10.0.0.3", AdvertText("Cid", "1.50q", 1, 4, 3, 4)},
                        {"10.0.0.1", AdvertText("Ann", "1.50q", 0, 2, 4, 4)},
                        {"10.0.0.2", AdvertText("Bo", "W1.50q", 2, 6)},
                        {"10.0.0.9", "0\x1e" "1.50q\x1e"}}; // not joinable
    LanLobbyPage* page = ShowLan();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(m_Link.m_Ports, std::vector<uint32_t>{7177});
    EXPECT_EQ(m_Seams.m_SessionMode, 3);
    EXPECT_EQ(gGameSetup.m_LobbyReturn, 2);
    EXPECT_EQ(OnlineLobby::GetActivePageMode(), 3);
    // The first update listed them by host name; the columns follow the hidden list.
    EXPECT_EQ(Rows(page, 497), (std::vector<std::string>{"Ann", "Bo", "Cid"}));
    EXPECT_EQ(Rows(page, 499), (std::vector<std::string>{"4 / 4", "2 / 6", "3 / 4"}));
    EXPECT_EQ(Rows(page, 500), (std::vector<std::string>{"1.50q", "W1.50q", "1.50q"}));
    EXPECT_EQ(Rows(page, 498), (std::vector<std::string>{"T272", "T272", "T272"}));
    EXPECT_EQ(Greyed(page, 487), 1); // nothing selected: join greyed

    Find<ScreenSlider>(page, 164)->SetStepCount(9);
    Select(page, 497, 2);
    EXPECT_EQ(Greyed(page, 487), 0);
    EXPECT_EQ(Narrow(page->GetSelected().m_HostName), "Cid");
    EXPECT_EQ(Find<ScreenSlider>(page, 164)->GetValue(), 4u); // 8 - speed
    EXPECT_EQ(Narrow(Find<ScreenLabel>(page, 591)->m_Text), "T154");

    // Header clicks: the ping header twice (ascending, then descending), then the host name.
    struct Case {
        uint32_t header;
        int32_t key, ascending;
    } clicks[] = {{11, 6, 1}, {11, 6, 0}, {7, 0, 1}, {9, 4, 1}};
    for (const Case& c : clicks) {
        Click(page, c.header);
        EXPECT_EQ(page->GetSortKey(), c.key) << c.header;
        EXPECT_EQ(page->IsAscending(), c.ascending) << c.header;
    }
    // A refresh with the games in another order keeps the selected game by its address.
    Click(page, 7);
    Click(page, 7); // descending names
    std::swap(m_Link.m_Adverts[0], m_Link.m_Adverts[2]);
    page->Think();
    EXPECT_EQ(Rows(page, 497), (std::vector<std::string>{"Cid", "Bo", "Ann"}));
    EXPECT_EQ(Find<ScreenListBox>(page, 497)->GetSelection(), 0);
    EXPECT_EQ(Narrow(page->GetSelected().m_HostName), "Cid");
    // The game gone: no selection, join greyed, details hidden.
    m_Link.m_Adverts.erase(m_Link.m_Adverts.begin() + 2);
    page->Think();
    EXPECT_EQ(Find<ScreenListBox>(page, 497)->GetSelection(), -1);
    EXPECT_EQ(Greyed(page, 487), 1);
    EXPECT_FALSE(GetScreen(page->GetScreen())->FindControl(164)->m_Flags & ScreenControl::kShown);
}

TEST_F(LanLobbyPageTest, PingsAverageOverFiveSamplesAndTheTableKeepsFifty) {
    LanLobbyPage* page = ShowLan();
    K_String a;
    a.SetNarrow("10.0.0.1");
    for (float ping : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f}) page->OnPingResult(a, ping);
    EXPECT_FLOAT_EQ(page->GetAveragePing(a), 30.0f);
    page->OnPingResult(a, 60.0f);
    EXPECT_FLOAT_EQ(page->GetAveragePing(a), 36.0f);
    page->OnPingResult(a, NAN); // an unmeasurable answer changes nothing
    EXPECT_FLOAT_EQ(page->GetAveragePing(a), 36.0f);
    // 50 more addresses: the least recently updated record (a) is dropped first.
    for (int i = 0; i < 50; ++i) {
        K_String other;
        other.Format("10.1.0.%d", i);
        page->OnPingResult(other, 5.0f);
    }
    EXPECT_EQ(page->GetPingCount(), 50u);
    EXPECT_TRUE(std::isnan(page->GetAveragePing(a)));

    // The listed hosts are pinged in turn; the ping column shows the averages.
    m_Link.m_Adverts = {{"10.0.0.1", AdvertText("Ann", "1.50q", 0, 4)},
                        {"10.0.0.2", AdvertText("Bo", "1.50q", 0, 4)}};
    page->Think();
    std::vector<std::string> targets;
    for (int i = 0; i < 5; ++i) {
        K_String target;
        EXPECT_EQ(page->NextPingTarget(target), 1);
        targets.push_back(Narrow(target));
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.2", "10.0.0.1"}));
    page->OnPingResult(a, 0.25f);
    EXPECT_EQ(Rows(page, 612)[0], "   25");
}

TEST_F(LanLobbyPageTest, JoinChecksTheVersionAndTheAddress) {
    struct Case {
        const char* address;
        const char* version;
        int joins;
        uint32_t expansion;
        uint32_t message;
        int works = 1;
        int tried = 0; // a session was started and failed
    } cases[] = {
        {"10.0.0.1", "1.50q", 1, 0, 0},       {"10.0.0.1", "W1.50q", 1, 1, 0},
        {"10.0.0.1", "WW1.50q", 1, 1, 0},     {"10.0.0.1", "1.50Q", 0, 0, 278},
        {"10.0.0.1", "1.49", 0, 0, 278},      {"10.0.0.1", "1.50qW", 0, 0, 278},
        {"999.0.0.1", "1.50q", 0, 0, 282}, // no address: text 282 and the page stays
        {"10.0.0.1", "1.50q", 0, 0, 282, 0, 1}, // the session failed: 282 and the page stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.version);
        m_Link = FakeLink();
        m_Seams.m_Staging.clear();
        m_Seams.m_Ready.clear();
        gGameSetup.Reset();
        OnlineLobby::ReleaseLobbyPages();
        gInterface2D.GetLayer(1).Clear();
        m_Link.m_SessionWorks = c.works;
        m_Link.m_Adverts = {{c.address, AdvertText("Ann", c.version, 0, 4)}};
        LanLobbyPage* page = ShowLan();
        Select(page, 497, 0);
        Type(page, 492, "pw");
        Click(page, 487);
        EXPECT_EQ(page->GetLastMessage(), c.message);
        EXPECT_EQ(m_Link.m_Sessions, c.joins || c.tried ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        Pass(Tick() + 100);
        EXPECT_EQ(m_Seams.m_Staging, c.joins ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        EXPECT_EQ(page->IsActive(), c.joins ? 0 : 1);
        if (!c.joins) continue;
        EXPECT_EQ(m_Seams.m_Ready, std::vector<int32_t>{0});
        EXPECT_EQ(gGameSetup.m_bExpansion, c.expansion);
        EXPECT_EQ(gGameSetup.m_LobbyReturn, 2);
        EXPECT_EQ(Narrow(gGameSetup.m_Password), "pw");
        EXPECT_EQ(gGameSetup.m_HostAddress.GetPort(), 7175);
    }
}

TEST_F(LanLobbyPageTest, HostBackAndProfileLeaveTheirWays) {
    struct Case {
        const char* name;
        uint32_t button; // 0: Enter in the game-name box
        int works;
        std::vector<int32_t> sessions, staging, menu;
        uint32_t message, expansion;
        int profile;
    } cases[] = {
        {"", 0, 1, {}, {}, {}, 0, 0, 0},                 // Enter with an empty name: nothing
        {"My game", 0, 1, {0}, {0}, {}, 0, 0, 0},        // Enter hosts, expansion flag kept
        {"My game", 485, 1, {0}, {0}, {}, 0, 0, 0},
        {"My game", 665, 1, {0}, {0}, {}, 0, 1, 0},
        {"My game", 485, 0, {0}, {}, {}, 281, 0, 0},     // the session did not start
        {"My game", 484, 1, {}, {}, {424}, 0, 0, 0},     // back to the main menu
        {"My game", 486, 1, {}, {}, {}, 0, 0, 1},        // the profile screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.button));
        m_Link = FakeLink();
        m_Link.m_SessionWorks = c.works;
        m_Seams.m_Staging.clear();
        m_Seams.m_MenuReturns.clear();
        m_Seams.m_ProfileScreens = 0;
        gGameSetup.Reset();
        OnlineLobby::ReleaseLobbyPages();
        gInterface2D.GetLayer(1).Clear();
        LanLobbyPage* page = ShowLan();
        Type(page, 490, c.name);
        EXPECT_EQ(Greyed(page, 485), c.name[0] ? 0 : 1);
        if (c.button) {
            Click(page, c.button);
        } else {
            K_Screen* screen = GetScreen(page->GetScreen());
            screen->m_pFocused = screen->FindControl(490);
            screen->m_Callbacks[kScreenEnterDown].screen(screen);
        }
        EXPECT_EQ(m_Link.m_Sessions, c.sessions);
        EXPECT_EQ(page->GetLastMessage(), c.message);
        Pass(Tick() + 100);
        EXPECT_EQ(m_Seams.m_Staging, c.staging);
        EXPECT_EQ(m_Seams.m_MenuReturns, c.menu);
        EXPECT_EQ(m_Seams.m_ProfileScreens, c.profile);
        if (c.staging.size()) {
            EXPECT_EQ(Narrow(gGameSetup.m_GameName), c.name);
            EXPECT_EQ(gGameSetup.m_LobbyReturn, 1);
            EXPECT_EQ(gGameSetup.m_bExpansion, c.expansion);
            EXPECT_EQ(m_Link.m_Heartbeats, 1);
            EXPECT_EQ(m_Link.m_Refreshes, 1);
            EXPECT_EQ(m_Seams.m_HostSettings, 1);
            m_Seams.m_HostSettings = 0;
        }
        if (c.menu.size() || c.profile) {
            EXPECT_EQ(m_Link.m_Closes, std::vector<int>{1});
            EXPECT_EQ(gInterface2D.GetLayer(1).GetScreenCount(), 0u);
        }
    }
}

// A host click while the page still fades in starts no session (the page could not leave for
// the staging page); once it has faded in, the same click hosts.
TEST_F(LanLobbyPageTest, HostingWaitsForTheFadeIn) {
    OnlineLobby::SetUpLobbyPages();
    LanLobbyPage* page = OnlineLobby::GetLanLobbyPage();
    ASSERT_EQ(OnlineLobby::ShowLobbyPage(0), 1);
    Pass(Tick() + 100);
    ASSERT_TRUE(page->IsFadingIn());
    Type(page, 490, "My game");
    Click(page, 485);
    EXPECT_TRUE(m_Link.m_Sessions.empty());
    Pass(Tick() + 300);
    ASSERT_FALSE(page->IsFadingIn());
    Click(page, 485);
    EXPECT_EQ(m_Link.m_Sessions, std::vector<int32_t>{0});
    Pass(Tick() + 100);
    EXPECT_EQ(m_Seams.m_Staging, std::vector<int32_t>{0});
}

} // namespace
} // namespace lobby_test

namespace lobby_test {
namespace {

// The multiplayer menu's local-network button opens the local-network lobby; the online button,
// with no name menu before it, the internet lobby. Without their layouts both stay greyed.
TEST_F(LanLobbyPageTest, TheMultiplayerMenuOpensTheLobbyPages) {
    class MenuSeams : public LobbySeams {
    public:
        void GetLocalAddressText(K_String& out) override { out.SetNarrow("10.0.0.5"); }
    } seams;
    seams.m_Layouts = m_Seams.m_Layouts;
    SetFrontEndSeams(&seams);
    WriteLayout(64, {{1, 438}, {1, 436}, {1, 437}, {1, 368}, {2, 1}});
    seams.m_Layouts[64] = m_Seams.m_Layouts[64];
    seams.m_Layouts[137] = m_Seams.m_Layouts[138]; // any layout will do for the internet page
    MultiplayerMenu::Build();
    const ScreenHandle menu = MultiplayerMenu::GetScreen();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MultiplayerMenu::CheckNetwork(), 1);
    struct Case {
        uint32_t button;
        int32_t mode;
        LobbyPage* page;
    } cases[] = {{438, 3, OnlineLobby::GetLanLobbyPage()}, {437, 5, OnlineLobby::GetInternetPage()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        gInterface2D.GetLayer(1).Clear();
        ASSERT_EQ(gInterface2D.PushScreen(menu), 1);
        Pass(Tick() + 400);
        K_Screen* screen = GetScreen(menu);
        screen->m_Callbacks[kScreenClicked].control(screen->FindControl(c.button), screen);
        Pass(Tick() + 100);
        ASSERT_NE(c.page, nullptr);
        EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(c.page->GetScreen()));
        EXPECT_EQ(seams.m_SessionMode, c.mode);
        EXPECT_EQ(OnlineLobby::GetActivePage(), c.page);
    }
    SetFrontEndSeams(&m_Seams);
}

// The staging page's way back to the local-network lobby, and the lobby messages' report calls:
// a changed set-up sends one heartbeat, a start sends the last one and ends the report.
TEST_F(LanLobbyPageTest, TheStagingWayBackAndTheReportFollowTheLobby) {
    OnlineLobby::SetUpLobbyPages();
    ASSERT_EQ(m_Seams.ShowNetworkScreen(1), 1);
    ASSERT_NE(OnlineLobby::GetLanLobbyPage(), nullptr);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(OnlineLobby::GetLanLobbyPage()->GetScreen()));
    EXPECT_EQ(m_Seams.m_SessionMode, 3);

    LobbySeam& lobby = OnlineLobby::GetLobbySeam();
    lobby.UpdateMatchmaking();
    EXPECT_EQ(m_Link.m_Heartbeats, 1);
    EXPECT_EQ(m_Link.m_ReportStops, 0);
    lobby.StopMatchmaking();
    EXPECT_EQ(m_Link.m_Heartbeats, 2);
    EXPECT_EQ(m_Link.m_ReportStops, 1);
}

} // namespace
} // namespace lobby_test
