// The network set-up pages on layouts of real controls: the staging page's rows, start rule,
// ready lock, computer profiles, pings and row closing; the settings page's messages; the
// direct-IP screen's checks. Every choice leaves as a lobby message in the command buffer; the
// test dispatches the buffer as the session would at its net turn, through the real readers, and
// the pages follow.
#include "ProfileFixture.h"
#include "ai/AIPlayerProfileManager.h"
#include "buildings/GameSetup.h"
#include "frontend/DirectIpScreen.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/GameSettingsPage.h"
#include "frontend/OnlineLobby.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/StagingPage.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_Registry.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "savegame/LocalPlayerName.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "screens/ScreenTestControls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace staging_page_test {

using namespace profile_test;
using namespace screen_test;
using frontend_test::Narrow;

// Drives the set-up pages through a fixture that writes small layout files, loads them as screens
// and puts fakes in place of the session, the clock and the control factory. A test changes a
// control and calls the page's handler, looks at the waiting messages with WrittenIds, then calls
// Dispatch, which carries them out on gGameSetup and updates the page. Looking has to come before
// dispatching, because Dispatch empties the buffer first. The pages, gGameSetup, gNetCommands and
// this tick are shared by all tests, so SetUp builds or resets them each time.
uint32_t sTick = 0;
// Handed to FrontEndScreen as its clock, so time passes there only when a test raises sTick.
uint32_t TestTick() {
    return sTick;
}

// Makes real controls for the type numbers that the layouts below use, so pages can cast them to
// their classes. Type 1 and any other number stay with the plain test controls.
class RealTypes : public TestTypes {
public:
    ScreenControl* Create(int32_t type) override {
        switch (type) {
        case 2: return new ScreenLabel();
        case 3: return new ScreenEditBox();
        case 4: return new ScreenListBox();
        case 5: return new ScreenComboBox();
        case 7: return new ScreenCheckBox();
        case 8: return new ScreenSlider();
        default: return TestTypes::Create(type);
        }
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        // Only type 1 gets the test base's finishing step; the real controls made above are left
        // as they were loaded.
        if (control.GetType() == 1) TestTypes::FinishLoad(control, context);
    }
};

class Seams : public MusicSeams {
public:
    ScreenHandle LoadLayout(int32_t index) override {
        auto found = m_Layouts.find(index);
        // An index without a layout gives a null screen. SetUp therefore has to register every
        // layout before the page that uses it is built.
        return found == m_Layouts.end() ? nullptr : LoadScreen(found->second);
    }
    int32_t GetSessionMode() override { return 4; }
    void StartGame() override { ++m_Starts; }
    void GetLocalAddressText(K_String& out) override { out.SetNarrow("10.0.0.5"); }
    std::map<int32_t, K_String> m_Layouts;
    int m_Starts = 0;
};

// The game session as the pages use it: no sockets; the local slot and the answers are the test's.
class FakeSession : public OnlineLobby::SessionControl {
public:
    // The answers are plain fields, so a test can make the session fail between two calls, as the
    // direct-IP test does with m_HostOk.
    int Start() override { return m_StartOk; }
    int Host() override { return m_HostOk; }
    int IsWaiting() override { return 0; }
    void Leave() override {}
    void Close() override { ++m_Closes; }
    int GetLocalPlayerIndex() override { return m_Local; }
    int GetNetTurn() override { return 20; }
    int GetLead() override { return 3; }
    // Anything above 0 tells the staging page that a level is still being sent.
    int CountTransfers() override { return m_Transfers; }
    void RefreshAdvertisement() override {}
    int m_StartOk = 1, m_HostOk = 1, m_Local = 0, m_Closes = 0, m_Transfers = 0;
};

// The messages' sender rights: the host is player 0.
class LobbyLink : public LobbySessionSeam {
public:
    // Host rights follow from the slot alone, so setting m_Local to 1 turns the same fixture into
    // a joiner.
    int IsHost() override { return m_Local == 0; }
    int GetHostPlayer() override { return 0; }
    int GetLocalPlayer() override { return m_Local; }
    int GetMaxPlayers() override { return 8; }
    // Only the host and the local player are in the session. A slot filled by a computer player is
    // not a session player.
    int IsPlayerInSession(int slot) override { return slot == 0 || slot == m_Local; }
    int m_Local = 0;
};

class Buffer : public GameSessionSeam {
public:
    int GetSentNetTurn() override { return 40; }
};

using Control = std::pair<int32_t, uint32_t>; // type, layout id

// Several globals point at members of this fixture while a test runs, among them the session, the
// control types and the lobby link. TearDown therefore has to undo what SetUp connected before the
// fixture itself is destroyed.
class NetworkPages : public ProfileFolder {
protected:
    void SetUp() override {
        ProfileFolder::SetUp();
        SetFrontEndSeams(&m_Seams);
        interface2d_globals::BuildInterface2D();
        gInterface2D.SetActiveLayer(1);
        // Has to come before the first layout is loaded, because loading creates the controls
        // through this factory. The previous one is kept for TearDown.
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        FrontEndScreen::SetTickSource(TestTick);
        sTick = 1000;
        gGameSetup.Reset();
        // Comes before the three calls that connect the buffer to the fakes.
        net_globals::BuildNetCommands();
        gNetCommands.SetSession(&m_Buffer);
        gNetCommands.SetLobbySession(&m_Link);
        gNetCommands.SetLobby(&OnlineLobby::GetLobbySeam());
        OnlineLobby::SetSessionControl(&m_Session);
        // The last argument is the number of players the map holds: choosing Two.rnw on the
        // settings page later sets m_PlayerSlots to 2.
        WriteLevel("Two.rnw", "Two", 0, 2);
        WriteLevel("Four.rnw", "Four", 0, 4);
        // Together with the default profile this makes exactly two, which the random profile test
        // relies on.
        m_Dir.WriteFile("AIProfiles/raider.txt", "Name Raider\n");

        std::vector<Control> staging = {{1, 520}, {1, 518}, {1, 519}, {4, 574}, {3, 573}, {7, 521},
                                        {7, 524}, {8, 164}, {2, 594}, {2, 593}};
        for (uint32_t id : {629u, 630u, 592u, 641u, 620u, 642u, 591u}) staging.push_back({2, id});
        for (uint32_t row = 0; row < 8; ++row) {
            // Each column has eight ids in a row, one per slot, so a slot's control is the
            // column's first id plus the slot number, as in kClanCombo + 1. The columns must not
            // overlap.
            for (uint32_t first : {603u, 612u, 621u, 575u, 583u, 632u}) staging.push_back({2, first + row});
            for (uint32_t first : {549u, 557u, 525u, 533u, 565u}) staging.push_back({5, first + row});
        }
        // Both pages get the same controls, so the tests can use the same ids for a host and a
        // joiner.
        Layout(82, "Host", staging);
        Layout(83, "Join", staging);
        std::vector<Control> settings = {{1, 446}, {7, 464}, {4, 460}, {3, 457}, {7, 447}, {3, 458}, {3, 459},
                                         {4, 461}, {8, 199}, {7, 523}, {7, 522}, {7, 873}, {7, 874}};
        for (uint32_t id : {448u, 451u, 452u, 449u, 455u, 450u, 456u}) settings.push_back({5, id});
        Layout(78, "Settings", settings);
        Layout(136, "DirectIP", {{5, 488}, {3, 490}, {3, 492}, {2, 1}, {1, 485}, {1, 665}, {1, 487}, {1, 486}, {1, 484}});
        Layout(3, "Dialog", {{2, 181}, {1, uint32_t(MessageDialog::kButtonIds[0])}});
        // The dialog gets its screen here by hand, before any page can raise a message.
        MessageDialog::SetScreen(m_Seams.LoadLayout(3));
        MessageDialog::Reset();

        PlayerProfileList::Init();
        OnlineLobby::Init();
        // Stops here if a page found no layout, since the tests use these screens without checking
        // them again.
        ASSERT_NE(OnlineLobby::GetHostStagingPage()->GetScreen(), nullptr);
        ASSERT_NE(OnlineLobby::GetJoinStagingPage()->GetScreen(), nullptr);
        ASSERT_NE(OnlineLobby::GetGameSettingsPage()->GetScreen(), nullptr);
    }
    void TearDown() override {
        // Pages and lobby go first, while the buffer and the interface they were built on still
        // exist. The control factory is put back after ShutdownUi, and the interface itself goes
        // after that.
        OnlineLobby::ReleasePages();
        OnlineLobby::SetSessionControl(nullptr);
        OnlineLobby::Release();
        MessageDialog::Shutdown();
        net_globals::DestroyNetCommands();
        FrontEndScreen::SetTickSource(nullptr);
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        interface2d_globals::DestroyInterface2D();
        gGameSetup.Reset();
        gAIPlayerProfileManager.Reset();
        Log().clear();
        ProfileFolder::TearDown();
    }

    // Writes a layout file with one record per control and registers its path under the index that
    // LoadLayout is asked for. Only type and id matter to the tests.
    void Layout(int32_t index, const std::string& name, const std::vector<Control>& controls) {
        LayoutFile file;
        file.m_Version = 1;
        // Controls are simply moved 0.001 to the right of each other and overlap. The staging
        // page's 105 controls end at about 0.104.
        float x = 0.0f;
        for (const Control& c : controls) {
            const std::string control = "c" + std::to_string(c.second);
            // The file keeps a separate list for each kind of control, so the type decides both
            // the list and the form of the record.
            file.m_Lists[ListOf(c.first)].push_back(Record(ListOf(c.first), {control.c_str(), x, 0, 0.005f, 0.1f, c.second}));
            x += 0.001f;
        }
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        m_Dir.WriteFile("Interface/" + name + ".ksr", std::string(bytes.begin(), bytes.end()));
        m_Seams.m_Layouts[index].SetWide(m_Dir.Engine("Interface/" + name + ".ksr").c_str());
    }

    // The buffer's lobby messages read back as the local player's, as their net turn would.
    void Dispatch(int sender = -1) {
        uint32_t used = 0;
        const uint8_t* p = gNetCommands.GetContents(&used);
        // Copied before the buffer is cleared, because carrying out a message can make the page
        // write new ones into the same buffer. Those are left for the test to read: after the map
        // change in the settings test, the six closing messages are found this way.
        const std::vector<uint8_t> area(p, p + used);
        gNetCommands.Clear();
        // The sender decides whether a message is accepted as the host's or as a player's own. -1
        // means the local slot; a joiner's test passes 0 to play a message from the host.
        gNetCommands.SetSender(sender < 0 ? m_Link.m_Local : sender);
        ASSERT_EQ(gNetCommands.ExecuteLobbyArea(area.data(), uint32_t(area.size()), "test", 0), 1);
        // The page gets one update at a new tick, so it can show what the messages changed.
        if (StagingPage* page = OnlineLobby::GetStagingPage()) page->OnUpdate(++sTick);
    }
    // Lists the ids of the waiting messages in order without carrying them out or removing them. A
    // second call gives the same list until the buffer is cleared or dispatched.
    std::vector<uint32_t> WrittenIds() {
        uint32_t used = 0;
        const uint8_t* p = gNetCommands.GetContents(&used);
        std::vector<uint32_t> ids;
        for (uint32_t at = 0; at < used;) {
            uint32_t size = 0;
            // A message that fails the check has no usable length, and a length of 0 would keep
            // the loop on the same spot for ever.
            if (CheckLobbyMessage(p + at, used - at, &size) || size == 0) break;
            // The id is in the first two bytes, low byte first: bytes 24 and 0 give 24.
            ids.push_back(uint32_t(p[at]) | uint32_t(p[at + 1]) << 8);
            at += size;
        }
        return ids;
    }

    // A hosted (or joined) game shown on its staging page; slot 0 the host.
    StagingPage& Stage(int host, int local) {
        // The session and the lobby link each keep their own local slot. The two must agree, or
        // the page and the sender rights would speak of different players.
        m_Session.m_Local = local;
        m_Link.m_Local = local;
        // The mode is chosen before the session starts: 0 hosts and 1 joins.
        OnlineLobby::SelectSetupMode(host ? 0 : 1);
        EXPECT_EQ(OnlineLobby::StartSession(), 1);
        gGameSetup.m_LevelFile = K_String(u"Four.rnw");
        gGameSetup.m_PlayerSlots = 4;
        // For a host both entries are slot 0, which is then filled twice with the same values, so
        // a hosted game starts with one player and a joined one with two.
        for (int slot : {0, local}) {
            GameSetupSlot& s = gGameSetup.m_Slots[slot];
            s.m_InUse = 1;
            s.m_State = kSlotHuman;
            s.m_Name = K_String(slot ? u"Joiner" : u"Host");
            s.m_Colour = uint16_t(slot);
            s.m_Team = 0;
            // m_Word0 is the ready mark. The host starts ready, a joiner does not.
            s.m_Word0 = host && slot == 0;
        }
        StagingPage& page = *OnlineLobby::GetStagingPage();
        page.SetReady(host);
        EXPECT_EQ(OnlineLobby::ShowStagingPage(), 1);
        // Drops whatever starting and showing wrote, so that a test sees only the messages of its
        // own steps.
        gNetCommands.Clear();
        return page;
    }
    // Gives null when the id is missing or when the control is of another class than T.
    template <class T> T* Find(StagingPage& page, uint32_t id) {
        return dynamic_cast<T*>(GetScreen(page.GetScreen())->FindControl(id));
    }
    template <class T> T* FindIn(ScreenHandle screen, uint32_t id) {
        return dynamic_cast<T*>(GetScreen(screen)->FindControl(id));
    }
    // A greyed control is one with kHighlighted set, whatever the flag's name suggests. A missing
    // control counts as not greyed.
    static int Greyed(ScreenControl* c) { return c && (c->m_Flags & ScreenControl::kHighlighted) ? 1 : 0; }
    // Needs both flags, shown and enabled, and does not look at the grey one. A missing control
    // counts as not usable.
    static int Usable(ScreenControl* c) {
        return c && (c->m_Flags & ScreenControl::kShown) && (c->m_Flags & ScreenControl::kEnabled) ? 1 : 0;
    }

    Seams m_Seams;
    RealTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    FakeSession m_Session;
    LobbyLink m_Link;
    Buffer m_Buffer;
};

TEST_F(NetworkPages, TheHostMayStartOnlyWithTwoReadySidesInAtLeastTwoTeamsOrAllInTeamZero) {
    StagingPage& page = Stage(1, 0);
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint32_t>> slots; // team, ready
        int may;
    };
    // Team 0 is free of the two-team rule: four players in it may start, while two in team 2 may
    // not. Team 5 is the watchers', so one player in team 1 and one in team 5 make only one side.
    const Case cases[] = {{"one player", {{0, 1}}, 0},
                          {"one not ready", {{1, 1}, {2, 0}}, 0},
                          {"one team", {{2, 1}, {2, 1}}, 0},
                          {"two teams", {{1, 1}, {2, 1}}, 1},
                          {"four in team 0", {{0, 1}, {0, 1}, {0, 1}, {0, 1}}, 1},
                          {"a watcher does not count", {{1, 1}, {5, 1}}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases have one to four players, so slots left from a longer case would count in the
        // next one.
        for (GameSetupSlot& s : gGameSetup.m_Slots) s.Reset();
        for (size_t i = 0; i < c.slots.size(); ++i) {
            GameSetupSlot& s = gGameSetup.m_Slots[i];
            s.m_InUse = 1;
            s.m_State = kSlotHuman;
            s.m_Team = c.slots[i].first;
            s.m_Word0 = c.slots[i].second;
        }
        // The slots were changed directly and not by a message, so the page has to be told to look
        // again.
        page.RefreshAllRows();
        EXPECT_EQ(Greyed(Find<ScreenControl>(page, StagingPage::kStart)), !c.may);
    }
    // Start sends the start message; while a level moves it leads to the transfers instead.
    page.Start();
    // The last case left the button greyed, yet the direct call sends message 5. The rule works
    // through the button's state; Start itself goes by the transfers.
    EXPECT_EQ(WrittenIds(), std::vector<uint32_t>{5});
    gNetCommands.Clear();
    m_Session.m_Transfers = 1;
    // The update between the new count and the second Start gives the page the chance to notice
    // the transfer.
    page.OnUpdate(sTick);
    page.Start();
    EXPECT_TRUE(WrittenIds().empty());
    EXPECT_EQ(page.GetLeaveChoice(), StagingPage::kToTransfers);
}

TEST_F(NetworkPages, AJoinerWhoIsReadyCanNoLongerChangeItsRow) {
    StagingPage& page = Stage(0, 1);
    // The slot the session gives after the page is shown is taken up.
    page.SetLocalPlayer(-1);
    // With the slot forgotten, the update has to ask the session again, which answers 1.
    page.OnUpdate(++sTick);
    EXPECT_EQ(page.GetLocalPlayer(), 1);
    const uint32_t combos[] = {StagingPage::kClanCombo + 1, StagingPage::kColourCombo + 1, StagingPage::kTeamCombo + 1};
    for (uint32_t id : combos) EXPECT_EQ(Usable(Find<ScreenControl>(page, id)), 1) << id;
    EXPECT_EQ(Usable(Find<ScreenControl>(page, StagingPage::kClanCombo)), 0) << "the host's row is not ours";

    // A clan chosen goes out as a message; the row shows it once the message is dispatched.
    ScreenComboBox* clan = Find<ScreenComboBox>(page, StagingPage::kClanCombo + 1);
    // SelectValue only changes the box. The page learns of the choice through OnDropDown, which
    // the test calls in place of the interface.
    ASSERT_TRUE(SetupText::SelectValue(SetupText::kClan, 3, clan));
    page.OnDropDown(clan);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_Clan, 0u) << "nothing changes before the net turn";
    Dispatch();
    EXPECT_EQ(gGameSetup.m_Slots[1].m_Clan, 3u);

    page.ToggleReady();
    // Readiness takes the same way as a clan: message 6 is only waiting here, and the row is
    // locked once it has been dispatched.
    EXPECT_EQ(WrittenIds(), std::vector<uint32_t>{6});
    Dispatch();
    EXPECT_EQ(gGameSetup.m_Slots[1].m_Word0, 1u);
    for (uint32_t id : combos) EXPECT_EQ(Usable(Find<ScreenControl>(page, id)), 0) << id;
    // A locked row shows its values on labels instead of drop-downs. T69 is the word for clan 3,
    // chosen above.
    EXPECT_EQ(Narrow(Find<ScreenLabel>(page, StagingPage::kClanLabel + 1)->m_Text), "T69");

    // The same call takes readiness back, and the row opens again.
    page.ToggleReady();
    Dispatch();
    for (uint32_t id : combos) EXPECT_EQ(Usable(Find<ScreenControl>(page, id)), 1) << id;
}

TEST_F(NetworkPages, TheRandomComputerProfileAndPings) {
    StagingPage& page = Stage(1, 0);
    // Two profiles (the default and Raider): the random entry always takes profile 1.
    ASSERT_EQ(gAIPlayerProfileManager.GetCount(), 2u);
    ScreenComboBox* kind = Find<ScreenComboBox>(page, StagingPage::kKindCombo + 2);
    // The first of the computer entries is the random one; the named profiles are chosen by other
    // entries.
    kind->SelectItemByText(page.GetComputerItems().front());
    page.OnDropDown(kind);
    // One choice sends three messages, and their order is part of the check. 24 is the message for
    // a slot's kind, which also closes and opens rows.
    EXPECT_EQ(WrittenIds(), (std::vector<uint32_t>{24, 26, 3}));
    Dispatch();
    const GameSetupSlot& s = gGameSetup.m_Slots[2];
    EXPECT_EQ(s.m_State, uint32_t(kSlotComputer));
    EXPECT_EQ(s.m_Word2, 1u) << "a random profile";
    EXPECT_EQ(s.m_Word1, 1u) << "a random clan";
    const AIPlayerProfile* raider = gAIPlayerProfileManager.GetProfile(1);
    // The slot's profile is looked up by the index the slot now holds, which need not be 1. That
    // is why name and values are compared and not the index.
    const AIPlayerProfile* added = gAIPlayerProfileManager.GetProfile(s.m_AIProfile);
    ASSERT_TRUE(raider && added);
    EXPECT_EQ(Narrow(added->m_DisplayName), Narrow(raider->m_DisplayName));
    for (int i = 0; i < 11; ++i) EXPECT_EQ(added->m_Values[i], raider->m_Values[i]) << "Raider's values travelled";
    // The row shows the random word and not "Raider", so the players do not learn which profile
    // was drawn.
    EXPECT_EQ(Narrow(Find<ScreenLabel>(page, StagingPage::kNameLabel + 2)->m_Text), "T277");
    EXPECT_FALSE(page.IsRowClosed(2));

    // Pings are smoothed and turn red above a second.
    struct Ping {
        int32_t ping;
        const char* shown;
        int red;
    };
    // The first ping is shown as it is. Each later one counts a quarter against three quarters of
    // the old figure: (3 * 400 + 2000) / 4 = 800, then (3 * 800 + 2000) / 4 = 1100.
    const Ping pings[] = {{400, "400", 0}, {2000, "800", 0}, {2000, "1100", 1}};
    ScreenLabel* label = Find<ScreenLabel>(page, StagingPage::kPingLabel);
    for (const Ping& p : pings) {
        page.ShowPing(0, p.ping, 0);
        EXPECT_EQ(Narrow(label->m_Text), p.shown);
    }
    page.ShowPing(5, 300, 0);
    EXPECT_EQ(Narrow(Find<ScreenLabel>(page, StagingPage::kPingLabel + 5)->m_Text), "") << "an empty slot";
    // With the last argument 1 the label shows a dash instead of a number, and the 0 passed as
    // ping is not shown.
    page.ShowPing(0, 0, 1);
    EXPECT_EQ(Narrow(label->m_Text), "-");
}

TEST_F(NetworkPages, AMapForFewerPlayersClosesTheRowsBeyondItUnlessWatchersAreAllowed) {
    Stage(1, 0);
    // Set directly, so nothing has happened to the rows until the refresh below.
    gGameSetup.m_PlayerSlots = 2;
    OnlineLobby::RefreshSlotControls();
    // One message for each of the six rows past the map's two places. Row 1 is free but inside the
    // map, so it stays open.
    std::vector<uint32_t> closes(6, 24);
    EXPECT_EQ(WrittenIds(), closes) << "rows 2 to 7 closed";
    Dispatch();
    for (int slot = 2; slot < 8; ++slot) EXPECT_EQ(gGameSetup.m_Slots[slot].m_State, uint32_t(kSlotClosed)) << slot;
    OnlineLobby::RefreshSlotControls();
    // A refresh sends a message only where a row's state has to change. Otherwise every redraw
    // would put six more into the buffer.
    EXPECT_TRUE(WrittenIds().empty()) << "closed rows stay closed";

    gGameSetup.m_Options[2] = 1; // team 5 allowed
    // The map still holds two players. The rows open because a watcher needs a slot but no place
    // on the map.
    OnlineLobby::RefreshSlotControls();
    EXPECT_EQ(WrittenIds(), closes) << "rows 2 to 7 opened again";
    Dispatch();
    for (int slot = 2; slot < 8; ++slot) EXPECT_EQ(gGameSetup.m_Slots[slot].m_State, uint32_t(kSlotOpen)) << slot;
}

TEST_F(NetworkPages, TheSettingsPageSendsOnlyWhatChanged) {
    Stage(1, 0);
    GameSettingsPage& settings = *OnlineLobby::GetSettingsPage();
    auto open = [&] {
        // The clock is moved well on before and after the screen is pushed, so the page's first
        // update comes at a clearly later tick than its opening.
        sTick += 1000;
        ASSERT_EQ(gInterface2D.PushScreen(settings.GetScreen()), 1);
        sTick += 500;
        settings.OnUpdate(sTick);
    };
    auto combo = [&](uint32_t id) { return FindIn<ScreenComboBox>(settings.GetScreen(), id); };

    // The layout file carries no step count, so the slider gets one before the page first uses it.
    FindIn<ScreenSlider>(settings.GetScreen(), GameSettingsPage::kSpeed)->SetStepCount(9);
    open();
    EXPECT_EQ(Narrow(settings.GetMapFile()), "Four.rnw");
    // Apply returns 1 even when it has nothing to send, so the result means that the page may
    // close, not that something changed.
    EXPECT_EQ(settings.Apply(), 1);
    EXPECT_EQ(WrittenIds(), std::vector<uint32_t>{}) << "closing without a change sends nothing";

    // Game type 3 takes the resources' "none" away and fixes rice regrowth at 0; back again.
    open();
    // Kept as the measure for both directions: one item fewer under game type 3, the same number
    // again under type 1.
    const uint32_t items = combo(GameSettingsPage::kResources)->GetItemCount();
    SetupText::SelectValue(SetupText::kGameType, 3, combo(GameSettingsPage::kGameType));
    settings.OnDropDown(combo(GameSettingsPage::kGameType));
    EXPECT_EQ(combo(GameSettingsPage::kResources)->GetItemCount(), items - 1);
    EXPECT_EQ(SetupText::ReadValue(SetupText::kRiceRegrowth, combo(GameSettingsPage::kRiceRegrowth)), 0);
    EXPECT_EQ(Greyed(combo(GameSettingsPage::kRiceRegrowth)), 1);
    SetupText::SelectValue(SetupText::kGameType, 1, combo(GameSettingsPage::kGameType));
    // The handler is what adds and removes items and greys the box, so it has to be called after
    // each selection.
    settings.OnDropDown(combo(GameSettingsPage::kGameType));
    EXPECT_EQ(combo(GameSettingsPage::kResources)->GetItemCount(), items);
    EXPECT_EQ(Greyed(combo(GameSettingsPage::kRiceRegrowth)), 0);

    // Escape applies as OK does: the map, the game type and the speed go out; the rows follow.
    FindIn<ScreenListBox>(settings.GetScreen(), GameSettingsPage::kMaps)->SetSelection(OnlineLobby::FindLevelFile(K_String(u"Two.rnw")));
    // Slider value 2 ends up as game speed 6 below, so the slider's position and the stored speed
    // are not the same number.
    FindIn<ScreenSlider>(settings.GetScreen(), GameSettingsPage::kSpeed)->SetValue(2);
    settings.OnEscape();
    // Three choices give four messages. The fourth comes from rice regrowth, which type 3 set to 0
    // and the return to type 1 did not restore, so it differs from the set-up.
    EXPECT_EQ(WrittenIds(), (std::vector<uint32_t>{4, 19, 10, 23})) << "rice regrowth stays at 0 from type 3";
    Dispatch();
    EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), "Two.rnw");
    // The slot count was never chosen on the page; it comes with the map.
    EXPECT_EQ(gGameSetup.m_PlayerSlots, 2u);
    EXPECT_EQ(gGameSetup.m_GameType, 1u);
    EXPECT_EQ(gGameSetup.m_GameSpeed, 6u);
    EXPECT_EQ(WrittenIds(), std::vector<uint32_t>(6, 24)) << "the redraw closes the rows the map leaves";

    // A game that allowed team 6 does not pass it on to a fresh set-up the host leaves alone.
    gNetCommands.Clear();
    gGameSetup.m_Options[3] = 0;
    open();
    EXPECT_EQ(settings.Apply(), 1);
    EXPECT_TRUE(WrittenIds().empty());
}

TEST_F(NetworkPages, TheDirectIpScreenChecksTheAddressAndTheSession) {
    // This screen is not among the pages OnlineLobby::Init makes, so the test builds it itself
    // once its layout has been registered.
    DirectIpScreen::Build();
    const ScreenHandle screen = DirectIpScreen::GetScreen();
    ASSERT_NE(screen, nullptr);
    auto show = [&] {
        sTick += 1000;
        // Empties the layer first, so the screen is on top again whatever the previous Join or
        // Host left there.
        gInterface2D.GetLayer(1).Clear();
        ASSERT_EQ(gInterface2D.PushScreen(screen), 1);
        sTick += 500;
        gInterface2D.Update(0, sTick);
    };
    auto dialogText = [] {
        K_String text;
        MessageDialog::GetText(text);
        // Closed at once, so that the next case cannot read the text of an earlier message.
        MessageDialog::Close();
        return Narrow(text);
    };
    ScreenEditBox* address = FindIn<ScreenEditBox>(screen, DirectIpScreen::kAddress);
    ScreenControl* join = FindIn<ScreenControl>(screen, DirectIpScreen::kJoin);

    show();
    EXPECT_EQ(Greyed(join), 1) << "no remembered address";
    address->SetText(K_String(u"1"));
    gInterface2D.Update(0, ++sTick);
    // Any text is enough for the button, even "1". Whether it is an address is checked only in
    // Join, and the button follows at the next update, not when the text is set.
    EXPECT_EQ(Greyed(join), 0);
    EXPECT_EQ(Narrow(FindIn<ScreenLabel>(screen, DirectIpScreen::kLocalAddress)->m_Text), "10.0.0.5");

    struct Case {
        const char* typed;
        int sessionOk;
        int joined;
    };
    const Case cases[] = {{"not an address", 1, 0}, {"192.168.7.300", 1, 0}, {"127.0.0.1", 0, 0}, {"127.0.0.1", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        show();
        K_String typed;
        typed.SetNarrow(c.typed);
        // Typed after the screen is shown, so whatever showing puts into the box is replaced.
        address->SetText(typed);
        m_Session.m_HostOk = c.sessionOk;
        EXPECT_EQ(DirectIpScreen::Join(), c.joined);
        if (!c.joined) {
            EXPECT_EQ(dialogText(), "T282");
        }
        K_String remembered;
        K_CloseRegistryKey(); // values are read from a key of an earlier run
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        ASSERT_TRUE(K_RegistryReadString(K_String(u"LastDirectIPAddress"), remembered));
        EXPECT_EQ(Narrow(remembered), c.typed) << "remembered also when the join fails";
    }
    EXPECT_EQ(gGameSetup.m_LobbyReturn, 2);
    // No port was typed, so the default one is filled in.
    EXPECT_EQ(gGameSetup.m_HostAddress.GetPort(), 7175);

    // Hosting: a failed session keeps the screen with text 281; an empty password is no password.
    show();
    m_Session.m_HostOk = 0;
    EXPECT_EQ(DirectIpScreen::Host(0), 0);
    EXPECT_EQ(dialogText(), "T281");
    m_Session.m_HostOk = 1;
    show();
    // The argument arrives as m_bExpansion. m_LobbyReturn is 1 after hosting, where joining left
    // 2.
    EXPECT_EQ(DirectIpScreen::Host(1), 1);
    EXPECT_EQ(gGameSetup.m_PasswordFlag, 0u);
    EXPECT_EQ(gGameSetup.m_bExpansion, 1u);
    EXPECT_EQ(gGameSetup.m_LobbyReturn, 1);
    EXPECT_EQ(Narrow(gGameSetup.m_GameName), "T1");
    // The staging page is not on top as soon as Host returns; it takes a later update.
    sTick += 200;
    gInterface2D.Update(0, sTick);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(OnlineLobby::GetHostStagingPage()->GetScreen()));
}

TEST_F(NetworkPages, TheColourPickersOfferTheSlotsOwnColourThenTheFreeOnes) {
    StagingPage& page = Stage(1, 0);
    // Closed rows hold no colour, so only the two slots set up below can take one away.
    for (GameSetupSlot& s : gGameSetup.m_Slots) s.m_State = kSlotClosed;
    gGameSetup.m_Slots[0].m_State = kSlotHuman;
    gGameSetup.m_Slots[0].m_Colour = 3;
    gGameSetup.m_Slots[1].m_InUse = 1;
    gGameSetup.m_Slots[1].m_State = kSlotComputer;
    gGameSetup.m_Slots[1].m_Colour = 5;
    OnlineLobby::FillColourCombos();
    // Each list has seven entries: all eight colours without the one the other slot holds. The own
    // colour comes first, the rest in rising order, so for slot 0 that is 3, then 0, 1, 2, 4, 6,
    // 7.
    const std::vector<int32_t> wanted[2] = {{3, 0, 1, 2, 4, 6, 7}, {5, 0, 1, 2, 4, 6, 7}};
    for (uint32_t slot = 0; slot < 2; ++slot) {
        ScreenComboBox* picker = Find<ScreenComboBox>(page, StagingPage::kColourCombo + slot);
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < picker->GetItemCount(); ++i) {
            int32_t value = -1;
            // The colour has to be read from the item's value, since every item shows the same
            // swatch and its position says nothing here.
            picker->m_List.GetItemValue(i, value);
            values.push_back(value);
        }
        EXPECT_EQ(values, wanted[slot]) << slot;
        EXPECT_EQ(picker->GetSelection(), 0);
    }
}

// The pickers follow every change of a colour or of a row's kind, not only a colour message: on
// a joiner's page, a row the host makes a computer player takes its colour out of the others'
// pickers, and a row the host closes gives it back.
TEST_F(NetworkPages, TheColourPickersFollowTheRowsKindsAsWellAsColourMessages) {
    StagingPage& page = Stage(0, 1);
    // Reads the colour values in a slot's picker from top to bottom. A missing picker gives an
    // empty list.
    auto offered = [&](uint32_t slot) {
        ScreenComboBox* picker = Find<ScreenComboBox>(page, StagingPage::kColourCombo + slot);
        std::vector<int32_t> values;
        for (uint32_t i = 0; picker && i < picker->GetItemCount(); ++i) {
            int32_t value = -1;
            picker->m_List.GetItemValue(i, value);
            values.push_back(value);
        }
        return values;
    };
    page.OnUpdate(++sTick);
    // Slot 1 holds colour 1 and the host 0, so 0 is the only one missing. The open rows take none.
    EXPECT_EQ(offered(1), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    gNetCommands.WriteSlotKind(2, kSlotComputer);
    // Sent as player 0, because changing another row's kind is the host's right; the local player
    // is slot 1.
    Dispatch(0);
    ASSERT_EQ(gGameSetup.m_Slots[2].m_Colour, 2u);
    EXPECT_EQ(offered(1), (std::vector<int32_t>{1, 3, 4, 5, 6, 7}));
    // The new computer player's picker starts with its own colour 2 and leaves out 0 and 1, which
    // the two humans hold.
    EXPECT_EQ(offered(2), (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
    gNetCommands.WriteSlotKind(2, kSlotClosed);
    Dispatch(0);
    EXPECT_EQ(offered(1), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
}

} // namespace staging_page_test
