// The front end on the demo game folder: entering it shows the main menu, whose entries lead to
// their screens and back, and a skirmish chosen on the screens (the demo level, the local player and a computer)
// asks the frame to start the game with a set-up record that game set-up accepts.
#include "ai/AIPlayerProfileManager.h"
#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "frame/AppStateDispatcher.h"
#include "frame/FrontEndWiring.h"
#include "frame/GameStart.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "frame/InGameMenuWiring.h"
#include "frame/LogoWiring.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/CreditsScreen.h"
#include "frontend/ControlsScreen.h"
#include "frontend/DirectIpScreen.h"
#include "frontend/StagingPage.h"
#include "game/DemoSetup.h"
#include "interface/InGameMenuSeams.h"
#include "interface/MessageDialog.h"
#include "interface/MissionEndMenu.h"
#include "interface/PostGameStats.h"
#include "frontend/GameOptionsScreen.h"
#include "frontend/MusicPlaylistScreen.h"
#include "frontend/ProfileScreen.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/LogoScreens.h"
#include "frontend/MainMenu.h"
#include "frontend/LobbyPage.h"
#include "frontend/MultiplayerMenu.h"
#include "frontend/OptionsScreen.h"
#include "frontend/OnlineLobby.h"
#include "frontend/QuitScreen.h"
#include "frontend/SinglePlayerMenu.h"
#include "frontend/SkirmishSetupScreen.h"
#include "interface/Cursors.h"
#include "interface/Interface2D.h"
#include "interface/Overmap.h"
#include "interface/KeyMap.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "k_standard/K_Time.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "render/GameCamera.h"
#include "render/TerrainRender.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenLabel.h"
#include "screens/K_Screen.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "screens/K_Font.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenManager.h"
#include "support/DemoGame.h"
#include "support/FreePorts.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace frontend_run_test {
namespace {

using testing_support::TempDir;

uint32_t sTick = 0;
uint32_t Tick() {
    return sTick;
}

std::string Narrow(const K_String& s) {
    const char* p = s.GetNarrow();
    return p ? p : "";
}

class FrontEndRun : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pGame = new TempDir();
        std::string out;
        s_Built = testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, s_pGame->Path(), &out);
        if (!s_Built) std::fprintf(stderr, "the demo game folder was not built:\n%s\n", out.c_str());
    }
    static void TearDownTestSuite() {
        delete s_pGame;
        s_pGame = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_Built);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(s_pGame->Path().c_str()), 0);
        RefreshProgramDirectory();
        ConstructGlobalObjects();
        gGameApp = GameApp();
        // The front end of a program that has played no game yet: a game an earlier test of
        // this process played leaves its set-up (and so its level, which the skirmish screen
        // offers first) behind, as a game of the program does for its next visit.
        gGameSetup.Reset();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        for (const char* archive : {"interface/Interface.V2E", "interface/Interface_Text.V2E"}) {
            K_ArchiveNode* node = K_ArchiveRegistry::Open(s_pGame->Engine(archive).c_str(), 1, 0);
            ASSERT_NE(node, nullptr) << archive;
            m_Archives.push_back(node);
        }
        // The null rasterizer and the interface on it, as start-up makes them.
        DisplayModeSettings settings{};
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        K_String models;
        models.SetWide(s_pGame->Engine("Interface/Models/").c_str());
        ASSERT_TRUE(InitUi(models));
        K_SetTextTableLanguage(u'E'); // the demo's texts, as its INI file chooses
        K_String texts;
        texts.SetToProgramDirectory();
        texts += "\\Interface\\Text\\EMFL_Front_End";
        m_Texts = K_LoadTextTable(texts);
        ASSERT_NE(m_Texts, nullptr);
        gAIPlayerProfileManager.SetDefaultName(K_String("Default"));
        gAIPlayerProfileManager.Load();
        FrontEndStart(m_Texts, nullptr, nullptr);
        FrontEndScreen::SetTickSource(Tick);
        sTick = 10000;
    }
    void TearDown() override {
        FrontEndScreen::SetTickSource(nullptr);
        FrontEndLobbyStop();
        SetFrontEndSeams(nullptr);
        OnlineLobby::Release();
        gAIPlayerProfileManager.Reset();
        gInterface2D.ReleaseMapThumbnail();
        ShutdownUi();
        ClearFontSets();
        TerrainRender::Shutdown(); // a game the screens started drew its terrain on this back end
        Rasterizer::Shutdown();
        K_ReleaseAllTextTables();
        K_SetTextTableLanguage(0);
        for (K_ArchiveNode* node : m_Archives) K_ArchiveRegistry::Release(node);
        gDatLoader.Clear();
        gGameSetup.Reset();
        gGameApp = GameApp();
        DestroyGlobalObjects();
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }
    static void Pass(uint32_t step) {
        sTick += step;
        FrontEndUpdate(sTick);
    }
    static void Click(ScreenHandle handle, uint32_t id) {
        K_Screen* screen = GetScreen(handle);
        ASSERT_NE(screen, nullptr);
        ScreenControl* control = screen->FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        screen->m_Callbacks[kScreenClicked].control(control, screen);
    }

    static TempDir* s_pGame;
    static bool s_Built;
    std::string m_OldDirectory;
    std::vector<K_ArchiveNode*> m_Archives;
    K_TextTableHandle m_Texts = nullptr;
};

TempDir* FrontEndRun::s_pGame = nullptr;
bool FrontEndRun::s_Built = false;

TEST_F(FrontEndRun, TheMainMenuLeadsToItsScreensAndComesBack) {
    FrontEndEnter();
    const ScreenHandle menu = MainMenu::GetScreen();
    ASSERT_NE(menu, nullptr);
    K_Screen* screen = GetScreen(menu);
    ASSERT_EQ(gInterface2D.GetTopScreen(), screen);
    // The entries are sent to the menu model's bones: five different places.
    Pass(100);
    screen->m_Callbacks[kScreenEscape].screen(screen);
    EXPECT_FALSE(MainMenu::IsIntroRunning());
    std::vector<K_Vector3> spots;
    for (uint32_t id : {425u, 423u, 426u, 427u, 424u}) {
        ScreenControl* entry = screen->FindControl(id);
        ASSERT_NE(entry, nullptr) << id;
        const K_Vector3 at = entry->m_TimedMove.end;
        for (const K_Vector3& other : spots) EXPECT_GT((at - other).Length(), 1.0f) << id;
        spots.push_back(at);
    }

    // Each of single player (425), exit (427), options (426), multiplayer (424) and load game
    // (423) brings its screen; its way back brings the menu back at rest.
    struct Case {
        uint32_t entry;
        ScreenHandle (*next)();
        uint32_t back;
    };
    const int32_t state = gGameApp.GetState();
    for (const Case& c : {Case{425, SinglePlayerMenu::GetScreen, 368}, Case{427, QuitScreen::GetScreen, 368},
                          Case{426, FrontEnd::OptionsScreen::GetScreen, 184},
                          Case{424, MultiplayerMenu::GetScreen, 368},
                          Case{423, FrontEnd::LoadGameScreen::GetScreen, 368}}) {
        SCOPED_TRACE(c.entry);
        Click(menu, c.entry);
        EXPECT_EQ(MainMenu::IsSelecting(), 1);
        Pass(300);
        Pass(300);
        ASSERT_NE(c.next(), nullptr);
        ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(c.next()));
        Pass(400);
        Click(c.next(), c.back);
        Pass(150);
        Pass(300);
        Pass(300);
        EXPECT_EQ(gInterface2D.GetTopScreen(), screen);
        EXPECT_EQ(MainMenu::IsReturning(), 0);
        EXPECT_EQ(gGameApp.GetState(), state);
    }
}

// The start-up logos on the demo's clock: each frame moves the front end's tick 20 ms; sounds are
// only recorded. Which layouts loaded (with the first one's cover) and how many frames ran.
class LogoRun : public LogoScreens::LogoSeams {
public:
    ScreenHandle LoadLayout(int32_t record) override {
        const ScreenHandle handle = LogoSeams::LoadLayout(record);
        if (K_Screen* screen = GetScreen(handle)) {
            m_Loaded.push_back(record);
            m_Covers += screen->FindControl(LogoScreens::kCloseControl) != nullptr;
        }
        return handle;
    }
    void PumpMessages() override {
        sTick += 20;
        ++m_Frames;
    }
    int IsActive() override { return 1; }
    int IsSkipKeyDown() override { return m_SkipAt && m_Frames >= m_SkipAt; }
    void PlaySoundEvent(int32_t event) override { m_Sounds.push_back(event); }
    void StopSoundEffects(float) override {}
    int StartAnimation(K_Screen* screen, uint32_t tick) override {
        const int started = LogoSeams::StartAnimation(screen, tick);
        m_Animated += started;
        return started;
    }

    std::vector<int32_t> m_Loaded, m_Sounds;
    int m_Frames = 0, m_SkipAt = 0, m_Covers = 0, m_Animated = 0;
};

TEST_F(FrontEndRun, TheLogosShowTheirDemoModelsAndSpaceInTheFirstEndsThem) {
    LogoRun logos;
    LogoScreens::SetLogoSeams(&logos);
    EXPECT_EQ(LogoScreens::Run(0, 0, u'E'), 4);
    EXPECT_EQ(logos.m_Loaded, (std::vector<int32_t>{29, 2, 113, 1}));
    EXPECT_EQ(logos.m_Covers, 1);
    EXPECT_EQ(logos.m_Animated, 4);
    EXPECT_EQ(logos.m_Sounds, (std::vector<int32_t>{364, 363, 365, 362}));
    // Logo 1's 6.5 s, then three animations of 1.5 s and logo 4's fade: the models' animations
    // end the logos, not the 20 s guard.
    EXPECT_GT(logos.m_Frames, 500);
    EXPECT_LT(logos.m_Frames, 650);

    LogoRun skipped;
    skipped.m_SkipAt = 5;
    LogoScreens::SetLogoSeams(&skipped);
    EXPECT_EQ(LogoScreens::Run(0, 0, u'E'), 0);
    EXPECT_EQ(skipped.m_Loaded, (std::vector<int32_t>{29}));
    EXPECT_EQ(skipped.m_Frames, 5);
    LogoScreens::SetLogoSeams(nullptr);
}

// The frame's answers to the logos: the logo projection and light around them and each logo's
// render states, all put back afterwards; a quit request (a TERM, the window closed) ends them at
// once like a deactivation.
TEST_F(FrontEndRun, TheFramesLogoAnswersPutTheDrawingBackAndEndOnAQuit) {
    InstallLogoWiring();
    LogoScreens::LogoSeams& seams = LogoScreens::GetLogoSeams();
    RasterizerSlots& table = RasterizerFuncTable;
    table.SetAlphaBlend(0, 2, 1);
    table.SetAlphaTest(0, 0.0f);
    table.SetZWrite(1);
    Rasterizer::SetPerspective(nullptr, 1.0f, 4.0f / 3.0f, 2.0f, 500.0f);
    const K_Vector3 eye(10.0f, -20.0f, 30.0f), target(10.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
    float camera[9], perspective[4], during[4];
    Rasterizer::GetCameraRecord(camera);
    Rasterizer::GetPerspectiveRecord(perspective);

    seams.BeginLogos();
    Rasterizer::GetPerspectiveRecord(during);
    EXPECT_NEAR(during[0], 2.0f * std::atan(13.0f / 60.0f), 1e-5f);
    EXPECT_FLOAT_EQ(during[2], 1.0f);
    EXPECT_FLOAT_EQ(during[3], 1000.0f);
    // 60 away on the -y side, a thousandth of a degree above the ground plane.
    EXPECT_NEAR(Rasterizer::GetEye().x, 0.0f, 1e-3f);
    EXPECT_NEAR(Rasterizer::GetEye().y, -60.0f, 1e-3f);
    EXPECT_NEAR(Rasterizer::GetEye().z, 60.0f * std::sin(0.001f * 3.14159265f / 180.0f), 1e-4f);
    seams.SetRenderStates(1, 0.05f, 0);
    EXPECT_EQ(table.GetAlphaBlend(), 1);
    EXPECT_EQ(table.GetAlphaTest(), 1);
    EXPECT_EQ(table.GetZWrite(), 0);
    seams.RestoreRenderStates();
    EXPECT_EQ(table.GetAlphaBlend(), 0);
    EXPECT_EQ(table.GetAlphaTest(), 0);
    EXPECT_EQ(table.GetZWrite(), 1);
    seams.EndLogos();
    float after[9];
    Rasterizer::GetCameraRecord(after);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(after[i], camera[i]) << i;
    Rasterizer::GetPerspectiveRecord(during);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(during[i], perspective[i]) << i;
    // A demo model without parts: nothing to set.
    EXPECT_EQ(seams.GetPartCount(nullptr), 0);
    seams.SetPartAlpha(nullptr, 3, 0.5f);

    gGameApp.Activate(1);
    EXPECT_EQ(seams.IsActive(), 1);
    gGameApp.SetState(kAppStateQuit);
    EXPECT_EQ(seams.IsActive(), 0);
    EXPECT_EQ(LogoScreens::Run(0, 0, u'E'), 0);
    RemoveLogoWiring();
    EXPECT_NE(&LogoScreens::GetLogoSeams(), &seams);
}

// The mission-end menu's "load game" in the running program: the in-game layer fades, the front
// end comes (the dispatcher's next pass) with its load screen over the main menu, the load entry
// chosen; that screen's back button brings the mission-end menu back. An entry asked for with
// no screen to follow (the statistics' multiplayer entry) leaves the menu at rest.
TEST_F(FrontEndRun, TheMissionEndMenusLoadGameOpensTheFrontEndsLoadScreenAndComesBack) {
    InstallInGameMenuWiring();
    gGameCamera.Enable();
    ASSERT_EQ(MissionEndMenu::Setup(), 1);
    EXPECT_EQ(gGameCamera.IsEnabled(), 0) << "the game camera's updates stay on behind the menu";
    K_Screen* end = GetScreen(MissionEndMenu::GetScreen());
    ASSERT_NE(end, nullptr);
    for (int32_t id : {MissionEndMenu::kLoadGame, MissionEndMenu::kQuickLoad, MissionEndMenu::kRestart,
                       MissionEndMenu::kMainMenu})
        EXPECT_NE(end->FindControl(uint32_t(id)), nullptr) << id;
    gInterface2D.SetActiveLayer(1);
    ASSERT_TRUE(gInterface2D.PushScreen(MissionEndMenu::GetScreen()));
    MissionEndMenu::OnControlClicked(end->FindControl(MissionEndMenu::kLoadGame));
    gInterface2D.GetLayer(0).Update(1);
    EXPECT_TRUE(gInterface2D.GetLayer(0).IsHidden());
    EXPECT_EQ(gGameApp.GetState(), kAppStateGoToFrontEnd);
    EXPECT_EQ(FrontEnd::LoadGameScreen::IsFromGame(), 1);
    FrontEndEnter();
    const ScreenHandle load = FrontEnd::LoadGameScreen::GetScreen();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(load));
    ScreenControl* entry = GetScreen(MainMenu::GetScreen())->FindControl(425);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_Flags & ScreenControl::kEnabled, 0u); // the menu stands away, load chosen
    Click(load, FrontEnd::LoadGameScreen::kBack);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(MissionEndMenu::GetScreen()));
    EXPECT_EQ(FrontEnd::LoadGameScreen::IsFromGame(), 0);

    GetInGameMenuSeams().SelectMainMenuEntry(424);
    FrontEndEnter();
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(MainMenu::GetScreen()));
    FrontEndEnter(); // asked once: the next entry to the front end is plain too
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(MainMenu::GetScreen()));
    MissionEndMenu::Release();
    SetInGameMenuSeams(nullptr);
}

// Every map type of the campaign overmap enters on the demo layouts: each province with a control
// on that map finds it there, owned as its row says; with a selection started and nothing hovered,
// the hover line reads the map's own text.
TEST_F(FrontEndRun, TheOvermapShowsTheDemoProvincesOnEveryMapType) {
    for (int32_t type = 0; type < Overmap::kTypeCount; ++type) {
        SCOPED_TRACE(type);
        ASSERT_EQ(gOvermap.Enter(type), 1);
        K_Screen* screen = gOvermap.GetScreen();
        ASSERT_NE(screen, nullptr);
        int shown = 0;
        for (int32_t province = 0; province < Overmap::kProvinceCount; ++province) {
            const Overmap::Province* p = gOvermap.GetProvince(province);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->m_Owner, province % 5) << province;
            if (p->m_ControlId < 0 || !screen->FindControl(uint32_t(p->m_ControlId))) continue;
            EXPECT_EQ(Overmap::ProvinceOfControl(type, uint32_t(p->m_ControlId)), province);
            ++shown;
        }
        EXPECT_EQ(shown, type < 3 ? 18 : 11);
        gOvermap.StartSelection();
        gOvermap.OnFrame(); // nothing hovered: the map's own hover text
        auto* hover = dynamic_cast<ScreenLabel*>(screen->FindControl(Overmap::kTooltipLabel));
        ASSERT_NE(hover, nullptr);
        EXPECT_EQ(Narrow(hover->m_Text), "Choose a province");
        gOvermap.Exit();
        EXPECT_EQ(gOvermap.IsEntered(), 0);
    }
}

// A session link that finds one advertised game and opens no socket.
class OneGameLink : public LobbySessionLink {
public:
    int StartNetwork(uint32_t) override { return 1; }
    void ForEachAdvertisement(AdvertisementSink sink, void* context) override {
        K_String address, text;
        address.SetNarrow("10.0.0.7");
        text.SetNarrow("1\x1e" "1.50q\x1e" "Ann's game\x1e" "x\x1e" "Demo.rnw\x1e" "0\x1e" "1\x1e" "0\x1e"
                       "2\x1e" "1\x1e" "1\x1e" "2\x1e" "0\x1e" "1\x1e" "4\x1e" "0\x1e" "1.0\x1e");
        sink(address, 7175, 0, text, context);
    }
};

TEST_F(FrontEndRun, TheLobbyPagesShowOnTheDemoLayouts) {
    OneGameLink link;
    SetLobbySessionLink(&link);
    FrontEndEnter();
    for (int32_t index : {0, 1}) {
        SCOPED_TRACE(index);
        LobbyPage* page = index == 0 ? static_cast<LobbyPage*>(OnlineLobby::GetLanLobbyPage())
                                     : OnlineLobby::GetInternetPage();
        ASSERT_NE(page, nullptr);
        K_Screen* screen = GetScreen(page->GetScreen());
        ASSERT_NE(screen, nullptr);
        for (uint32_t id : {497u, 495u, 499u, 496u, 494u, 612u, 500u, 498u, 7u, 13u, 485u, 487u, 484u, 665u,
                            490u, 492u, 164u, 445u})
            EXPECT_NE(screen->FindControl(id), nullptr) << id;
        for (uint32_t id : index == 0 ? std::vector<uint32_t>{486, 488}
                                      : std::vector<uint32_t>{2, 3, 4, 319, 320, 321, 322, 323, 304, 305, 306, 307})
            EXPECT_NE(screen->FindControl(id), nullptr) << id;
    }
    // The local-network lobby lists the advertised game and goes back to the main menu.
    ASSERT_EQ(OnlineLobby::ShowLobbyPage(0), 1);
    LanLobbyPage* lan = OnlineLobby::GetLanLobbyPage();
    Pass(400);
    Pass(10);
    ASSERT_EQ(lan->GetDisplayed().size(), 1u);
    EXPECT_EQ(Narrow(lan->GetDisplayed()[0].m_HostName), "Ann's game");
    K_Screen* screen = GetScreen(lan->GetScreen());
    screen->m_Callbacks[kScreenEscape].screen(screen);
    Pass(150);
    EXPECT_NE(gInterface2D.GetTopScreen(), screen);
    SetLobbySessionLink(nullptr);
}

// The statistics' Continue in the running program, by session mode: the front end comes up with
// the network screen the game was set up from over the main menu (3 the local-network lobby, 4
// the direct-IP screen, 5 the internet lobby), and the session mode follows it; after a game on
// this machine (2) the main menu stands alone, and a request left from before is dropped.
TEST_F(FrontEndRun, TheStatisticsLeaveForTheNetworkScreenTheGameWasSetUpFrom) {
    OneGameLink link;
    SetLobbySessionLink(&link);
    InstallInGameMenuWiring();
    FrontEndEnter();
    struct Case {
        int32_t mode;
        ScreenHandle top; // null: the main menu
        int32_t modeAfter;
    } cases[] = {{3, OnlineLobby::GetLanLobbyPage()->GetScreen(), 3},
                 {4, DirectIpScreen::GetScreen(), 4},
                 {5, OnlineLobby::GetInternetPage()->GetScreen(), 5},
                 {2, nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_NE(GetScreen(c.top ? c.top : MainMenu::GetScreen()), nullptr);
        if (c.mode == 2) GetInGameMenuSeams().ShowDirectIpScreen(); // left from before
        PostGameStats::GetState().m_SessionMode = c.mode;
        gGameApp.SetState(kAppStateGameRunning);
        PostGameStats::Leave();
        EXPECT_EQ(gGameApp.GetState(), kAppStateGoToFrontEnd);
        FrontEndEnter();
        EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(c.top ? c.top : MainMenu::GetScreen()));
        if (c.modeAfter >= 0) {
            EXPECT_EQ(GetFrontEndSeams().GetSessionMode(), c.modeAfter);
        }
        EXPECT_EQ(OnlineLobby::GetSetupMode(), -1); // no set-up page current
    }
    SetInGameMenuSeams(nullptr);
    SetLobbySessionLink(nullptr);
}

// The mission-end menu's "quick load" without a quick save: the message dialog says so with the
// front end's text 307; while another owner holds the dialog, nothing replaces it.
TEST_F(FrontEndRun, AFailedQuickLoadSaysSoUnlessTheDialogIsHeld) {
    InstallInGameMenuWiring();
    ASSERT_EQ(MessageDialog::Init(), 1);
    ASSERT_EQ(MissionEndMenu::Setup(), 1);
    K_Screen* end = GetScreen(MissionEndMenu::GetScreen());
    ASSERT_NE(end, nullptr);
    gInterface2D.SetActiveLayer(1);
    ASSERT_TRUE(gInterface2D.PushScreen(MissionEndMenu::GetScreen()));
    MessageDialog::State& dialog = MessageDialog::GetState();
    auto dialogText = [] {
        K_String text;
        MessageDialog::GetText(text);
        return Narrow(text);
    };
    MissionEndMenu::OnControlClicked(end->FindControl(MissionEndMenu::kQuickLoad));
    ASSERT_EQ(dialog.m_bOpen, 1);
    EXPECT_EQ(dialogText(), "The saved game could not be loaded.");
    EXPECT_EQ(dialog.m_ButtonLayout, 0);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(dialog.m_hScreen));
    MessageDialog::Close();
    ASSERT_EQ(dialog.m_bOpen, 0);

    // Another owner's dialog stays as it is.
    MessageDialog::SetButtonLayout(1);
    MessageDialog::SetText(K_String("Waiting for Ann"));
    MessageDialog::Show();
    MessageDialog::Lock(1024);
    EXPECT_EQ(GetInGameMenuSeams().IsMessageDialogLocked(), 1);
    MissionEndMenu::OnControlClicked(end->FindControl(MissionEndMenu::kQuickLoad));
    EXPECT_EQ(dialogText(), "Waiting for Ann");
    EXPECT_EQ(dialog.m_ButtonLayout, 1);
    MessageDialog::ClearLock();
    EXPECT_EQ(GetInGameMenuSeams().IsMessageDialogLocked(), 0);
    MessageDialog::Close();
    MessageDialog::Shutdown();
    MissionEndMenu::Release();
    SetInGameMenuSeams(nullptr);
}

// A start the game refused puts its reason in the message box over the front end it goes back
// to, once.
TEST_F(FrontEndRun, ARefusedStartSaysWhyOverTheFrontEnd) {
    InstallInGameMenuWiring();
    ASSERT_EQ(MessageDialog::Init(), 1);
    MessageDialog::State& dialog = MessageDialog::GetState();
    const char* const why = "BAD LEVEL!\n/games/demo/Levels/Missing.rnw: cannot open";
    GameStartSeam defaults;
    defaults.ShowMessage(K_String(why));
    FrontEndEnter();
    ASSERT_EQ(dialog.m_bOpen, 1);
    K_String text;
    MessageDialog::GetText(text);
    EXPECT_EQ(Narrow(text), why);
    EXPECT_EQ(dialog.m_ButtonLayout, 0);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(dialog.m_hScreen));
    MessageDialog::Close();
    FrontEndEnter(); // shown once
    EXPECT_EQ(dialog.m_bOpen, 0);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(MainMenu::GetScreen()));
    MessageDialog::Shutdown();
    SetInGameMenuSeams(nullptr);
}

TEST_F(FrontEndRun, TheOptionsLeadToTheGameOptionsAndTheCredits) {
    FrontEndEnter();
    K_Screen* menu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(menu, nullptr);
    menu->m_Callbacks[kScreenEscape].screen(menu);
    Click(MainMenu::GetScreen(), 426);
    Pass(300);
    Pass(300);
    const ScreenHandle hub = FrontEnd::OptionsScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(hub));

    // The game options show the demo's words and the options' values; Cancel comes back.
    Pass(400);
    Click(hub, 187);
    Pass(150);
    const ScreenHandle options = GameOptionsScreen::GetScreen();
    K_Screen* screen = GetScreen(options);
    ASSERT_EQ(gInterface2D.GetTopScreen(), screen);
    auto shown = [screen](uint32_t id) {
        auto* combo = dynamic_cast<ScreenComboBox*>(screen->FindControl(id));
        return combo ? Narrow(combo->m_Text.GetText()) : std::string("(none)");
    };
    EXPECT_EQ(shown(198), "Easy"); // the options as they stand here: difficulty 0
    auto* detail = dynamic_cast<ScreenComboBox*>(screen->FindControl(658));
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->GetItemCount(), 5u);
    K_String first;
    detail->m_List.GetItemText(0, first);
    EXPECT_EQ(Narrow(first), "Lowest");
    // A display switch: every screen on the layers lays itself out again at once, and the
    // cursor keeps its set and image.
    menu->m_LastWidth = screen->m_LastWidth = 1;
    const int32_t cursorSet = gCursors.GetSet(), cursorImage = gCursors.GetCurrent();
    gInterface2D.ResetAllLayers();
    uint32_t width = 0, height = 0;
    RasterizerFuncTable.GetScreenSize(&width, &height);
    EXPECT_EQ(menu->m_LastWidth, width);
    EXPECT_EQ(screen->m_LastWidth, width);
    EXPECT_EQ(gCursors.GetSet(), cursorSet);
    EXPECT_EQ(gCursors.GetCurrent(), cursorImage);
    Pass(400);
    Click(options, 650);
    Pass(150);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(hub));

    // The credits scroll the demo's lines; Escape ends them and the menu comes back.
    Pass(400);
    Click(hub, 186);
    Pass(150);
    const ScreenHandle credits = CreditsScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(credits));
    EXPECT_GE(CreditsScreen::GetScroller().m_Lines.size(), 10u);
    Pass(100);
    Pass(1000);
    EXPECT_LT(CreditsScreen::GetScroller().m_TextTop, 1.0f);
    GetScreen(credits)->m_Callbacks[kScreenEscape].screen(GetScreen(credits));
    EXPECT_EQ(gInterface2D.GetTopScreen(), menu);

    // Credits rolled by a level script: the expansion's table, over the menu at rest.
    FrontEndRollCredits(1);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(credits));
    EXPECT_EQ(CreditsScreen::GetScroller().m_Lines.size(), 5u);
    EXPECT_FALSE(MainMenu::IsIntroRunning());
}

// Options -> controls: the demo's hot-key groups and names; a key caught on a selected hot key
// reaches the global map and the user key file on OK. The profile screen's playlists and back.
TEST_F(FrontEndRun, TheControlsAndThePlaylistsOpenAndComeBack) {
    FrontEndEnter();
    K_Screen* menu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(menu, nullptr);
    menu->m_Callbacks[kScreenEscape].screen(menu);
    Click(MainMenu::GetScreen(), 426);
    Pass(300);
    Pass(300);
    const ScreenHandle hub = FrontEnd::OptionsScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(hub));
    Pass(400);
    Click(hub, 185);
    Pass(150);
    const ScreenHandle controls = ControlsScreen::GetScreen();
    K_Screen* screen = GetScreen(controls);
    ASSERT_EQ(gInterface2D.GetTopScreen(), screen);
    Pass(400);
    auto list = [screen](uint32_t id) { return dynamic_cast<ScreenListBox*>(screen->FindControl(id)); };
    ASSERT_EQ(list(494)->GetItemCount(), 5u);
    K_String text;
    list(494)->GetItemText(1, text);
    EXPECT_EQ(Narrow(text), "Vovivu buildings");
    list(495)->GetItemText(0, text);
    EXPECT_EQ(Narrow(text), "Group 1 (Shift)");
    list(497)->SetSelection(0);
    screen->m_pFocused = list(497);
    ControlsScreen::OnCaptureKey(0x2C, 1, 1 | 4 | 16, nullptr); // Ctrl+Alt+Shift+Z
    Click(controls, 687);
    Pass(150);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(hub));
    EXPECT_EQ(gKeyMap.GetKey(0), 0x2C);
    EXPECT_EQ(gKeyMap.GetModifiers(0), 63);
    const std::string userKeys = s_pGame->Path() + "/interface/keys/User Keys.key";
    EXPECT_EQ(access(userKeys.c_str(), F_OK), 0);
    std::remove(userKeys.c_str());

    ASSERT_TRUE(GetFrontEndSeams().ShowPlayerProfileScreen(FrontEndScreen::GetFrontEndAccentColor(2)));
    const ScreenHandle profile = ProfileScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(profile));
    Pass(400);
    Click(profile, 651);
    Pass(150);
    const ScreenHandle playlist = MusicPlaylistScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(playlist));
    auto* tracks = dynamic_cast<ScreenListBox*>(GetScreen(playlist)->FindControl(691));
    ASSERT_NE(tracks, nullptr);
    tracks->GetItemText(0, text);
    EXPECT_EQ(Narrow(text), "Valley");
    Pass(400);
    Click(playlist, 685);
    Pass(150);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(profile));
}

TEST_F(FrontEndRun, ASkirmishChosenOnTheScreensAsksForTheGameWithItsRecord) {
    FrontEndEnter();
    // The intro ended first: entries take no click while it runs.
    K_Screen* pMainMenu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(pMainMenu, nullptr);
    pMainMenu->m_Callbacks[kScreenEscape].screen(pMainMenu);
    Click(MainMenu::GetScreen(), 425);
    Pass(300);
    Pass(300);
    const ScreenHandle menu = SinglePlayerMenu::GetScreen();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(menu));
    Pass(400);
    Click(menu, 439);
    Pass(100);
    const ScreenHandle setup = SkirmishSetupScreen::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(setup));

    // The chosen level's map picture is on the thumbnail image: the level's 16-bit pixels
    // widened to 32 (white stays white), top row first.
    auto* thumbnail = dynamic_cast<ScreenImage*>(GetScreen(setup)->FindControl(445));
    ASSERT_NE(thumbnail, nullptr) << "the demo layout's thumbnail image";
    ASSERT_NE(gInterface2D.GetMapThumbnailTexture(), nullptr);
    EXPECT_EQ(thumbnail->m_Picture.GetTexture(), gInterface2D.GetMapThumbnailTexture());
    ASSERT_EQ(gInterface2D.GetMapThumbnail().GetSide(), 128u);
    const uint32_t* pixels = gInterface2D.GetMapThumbnail().GetPixels();
    EXPECT_EQ(pixels[0], 0x528631FFu); // the demo's 0x5426
    {
        LevelMap header;
        ASSERT_EQ(header.ReadHeader(K_String("Demo.rnw")), 1);
        uint32_t differing = 0;
        for (uint32_t i = 0; i < 128 * 128; ++i) {
            const uint32_t p = header.m_Thumbnail[i];
            const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
            differing += pixels[i] >> 24 != (r << 3 | r >> 2) || ((pixels[i] >> 16) & 0xFF) != (g << 2 | g >> 4) ||
                         ((pixels[i] >> 8) & 0xFF) != (b << 3 | b >> 2) || (pixels[i] & 0xFF) != 0xFF;
        }
        EXPECT_EQ(differing, 0u);
    }
    // No level, or one not found: the placeholder picture, the demo's 64 x 64 blank map.
    for (const char* level : {"", "NoSuchLevel.rnw"}) {
        gInterface2D.LoadMapThumbnail(K_String(level));
        ASSERT_NE(thumbnail->m_Picture.GetTexture(), nullptr) << level;
        const TextureRecord* pPlaceholder = K_TextureMgr::GetTexture(thumbnail->m_Picture.GetTexture());
        ASSERT_NE(pPlaceholder, nullptr);
        EXPECT_EQ(pPlaceholder->m_Width, 64u);
        EXPECT_EQ(pPlaceholder->m_Height, 64u);
        EXPECT_NE(Narrow(pPlaceholder->m_Name).find("minimap_temp.tga"), std::string::npos);
    }
    gInterface2D.LoadMapThumbnail(gGameSetup.m_LevelFile);
    EXPECT_EQ(thumbnail->m_Picture.GetTexture(), gInterface2D.GetMapThumbnailTexture());
    EXPECT_EQ(gInterface2D.GetMapThumbnail().GetPixels()[0], 0x528631FFu);

    // The demo's levels are listed by player count: the two-player level first and chosen, the
    // four-start demo level after it; the local player and one random computer play.
    auto* levels = dynamic_cast<ScreenListBox*>(GetScreen(setup)->FindControl(461));
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->GetItemCount(), 2u);
    K_String first, second;
    levels->GetItemText(0, first);
    levels->GetItemText(1, second);
    EXPECT_EQ(Narrow(first), "2 - Rival Paddies");
    EXPECT_EQ(Narrow(second), "4 - Twin Paddies");
    EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), "Rivals.rnw");
    EXPECT_EQ(gGameSetup.m_Slots[0].m_State, kSlotHuman);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_State, kSlotComputer);
    // The demo layout's combos show the set-up in the demo's words; a choice reaches the record.
    K_Screen* screen = GetScreen(setup);
    auto shown = [screen](uint32_t id) {
        auto* combo = dynamic_cast<ScreenComboBox*>(screen->FindControl(id));
        return combo ? Narrow(combo->m_Text.GetText()) : std::string("(none)");
    };
    EXPECT_EQ(shown(448), "Standard");
    EXPECT_EQ(shown(451), "Small");
    EXPECT_EQ(shown(550), "Computer - Random");
    EXPECT_EQ(shown(526), "Random");
    // A computer of a chosen profile shows the profile's name and values in its tooltip.
    auto* kind = dynamic_cast<ScreenComboBox*>(screen->FindControl(550));
    ASSERT_NE(kind, nullptr);
    kind->SelectItemByText(K_String("Computer - Balanced"));
    ASSERT_EQ(Narrow(kind->m_Text.GetText()), "Computer - Balanced");
    screen->m_Callbacks[kScreenDropDownClosed].control(kind, screen);
    const std::vector<K_String>& info = OnlineLobby::GetComputerPlayerInfoLines(1);
    ASSERT_EQ(info.size(), 12u);
    EXPECT_EQ(Narrow(info[0]), "Computer player = Balanced");
    EXPECT_EQ(Narrow(info[1]), "Aggressiveness = 50");
    EXPECT_EQ(Narrow(info[11]), "Healer use = 50");
    EXPECT_EQ(kind->m_TooltipOn, 1);
    auto* army = dynamic_cast<ScreenComboBox*>(screen->FindControl(451));
    ASSERT_NE(army, nullptr);
    army->SetSelection(3);
    screen->m_Callbacks[kScreenDropDownClosed].control(army, screen);
    EXPECT_EQ(gGameSetup.m_ArmySize, 3u);

    Pass(400);
    Click(setup, 520);
    EXPECT_EQ(gGameApp.GetState(), kAppStateStartGame);
    EXPECT_EQ(gGameSetup.m_bCampaign, 0u);
    EXPECT_EQ(gGameSetup.m_LobbyReturn, 0);
    EXPECT_EQ(gGameSetup.m_bExpansion, 0u);
    K_RefusalReason why;
    EXPECT_EQ(gGameSetup.Check(why), 1);
}


// The set-up the screens make reaches the game only as its record: for each way through the
// skirmish screen (choices on its combos, in order, by item) under a fixed seed of the general
// stream, the record the game is started with is the one its hand-written source builds (fields
// the source leaves out keep the record's defaults), and no stream of the simulation was drawn.
struct SetupChoice {
    uint32_t m_Combo;
    int32_t m_Item;
};
struct SetupCase {
    const char* m_Name;
    uint32_t m_Seed;
    std::vector<SetupChoice> m_Choices;
    const char* m_Source;
    // A level chosen in the list before the combos: one of the demo's Levels folder, or of its
    // ExtraLevels folder, put in the Levels folder beside the other two; the start under the
    // expansion's rules.
    const char* m_Level = nullptr;
    bool m_ExpansionStart = false;
};

std::vector<uint32_t> SimulationDraws() {
    std::vector<uint32_t> draws;
    for (K_Random* stream : {&gInitRand, &gAIRand, &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                             &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand, &gModelRand})
        draws.push_back(stream->GetDrawCount());
    return draws;
}

class SkirmishRecord : public FrontEndRun, public testing::WithParamInterface<SetupCase> {
protected:
    static constexpr const char* kExtraLevels[] = {"Delta.rnw", "Terraces.kme"};
    void TearDown() override {
        for (const char* level : kExtraLevels) std::remove(s_pGame->Native(std::string("Levels/") + level).c_str());
        FrontEndRun::TearDown();
    }
};

// Each source is content/demo/setups/ScreenSkirmish.txt with the lines given here in place of its
// own.
const SetupCase kSetupCases[] = {
    {"TheLocalProfileAgainstARandomComputer", 1, {}, ""},
    // Another profile and clan drawn for the random computer.
    {"TheSameUnderAnotherSeed", 2, {}, "Slot1Name \"Builder\"\nSlot1Clan 5\nSlot1AIProfile 2\n"},
    // Game type 3 offers no rice regrowth: the choice goes to 0, and stays there back on 0.
    {"GameType3", 1, {{448, 3}}, "GameType 3\nRiceRegrowth 0\n"},
    {"GameType3AndBack", 1, {{448, 3}, {448, 0}}, "GameType 0\nRiceRegrowth 0\n"},
    // Slot 1 the "Balanced" profile (its list's third item) of clan 3 in the second free colour;
    // the local player clan 2.
    {"AChosenComputerClansAndColours", 1, {{550, 2}, {526, 1}, {525, 2}, {534, 1}},
     "Slot0Clan 2\nSlot1Name \"Balanced\"\nSlot1Clan 3\nSlot1Colour 2\nSlot1AIProfile 1\n"},
    // On the four-start demo level slot 2 opened as a random computer: profile 3 drawn, the
    // next free colour; its clan drawn 0.
    {"AThirdPlayerARandomComputer", 1, {{551, 1}},
     "LevelFile \"Demo.rnw\"\nSlot2InUse 1\nSlot2Name \"Raider\"\nSlot2Colour 2\nSlot2Kind 1\nSlot2AIProfile 3\n",
     "Demo.rnw"},
    // A three-player level: its third slot opens, the fourth stays closed.
    {"AThreePlayerLevel", 1, {{551, 1}, {552, 2}},
     "LevelFile \"Delta.rnw\"\nSlot2InUse 1\nSlot2Name \"Raider\"\nSlot2Colour 2\nSlot2Kind 1\nSlot2AIProfile 3\n",
     "Delta.rnw"},
    // An expansion level: the base rules' start refuses it, the expansion rules' start takes it.
    {"AnExpansionLevel", 1, {}, "LevelFile \"Terraces.kme\"\nExpansion 1\n", "Terraces.kme", true},
};

// The base source with each of `lines`' fields in place of its own line.
std::string SourceWith(std::string base, const std::string& lines) {
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const std::string key = std::string("\n").append(line, 0, line.find(' ') + 1);
        const size_t at = base.find(key);
        if (at == std::string::npos) return "no field " + key;
        base.replace(at + 1, base.find('\n', at + 1) - at - 1, line);
    }
    return base;
}

TEST_P(SkirmishRecord, TheGameStartsWithTheRecordItsSourceBuilds) {
    const SetupCase& c = GetParam();
    std::string base;
    {
        std::ifstream in(std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/setups/ScreenSkirmish.txt");
        base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(base.empty());
    const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
    if (c.m_Level)
        for (const char* level : kExtraLevels) {
            const std::string bytes = s_pGame->ReadFile(std::string("ExtraLevels/") + level);
            ASSERT_FALSE(bytes.empty()) << level;
            s_pGame->WriteFile(std::string("Levels/") + level, bytes);
        }
    FrontEndEnter();
    K_Screen* pMainMenu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(pMainMenu, nullptr);
    pMainMenu->m_Callbacks[kScreenEscape].screen(pMainMenu);
    gRand.Seed(c.m_Seed);
    const std::vector<uint32_t> before = SimulationDraws();
    Click(MainMenu::GetScreen(), 425);
    Pass(300);
    Pass(300);
    const ScreenHandle menu = SinglePlayerMenu::GetScreen();
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(menu));
    Pass(400);
    Click(menu, 439);
    Pass(100);
    const ScreenHandle setup = SkirmishSetupScreen::GetScreen();
    K_Screen* screen = GetScreen(setup);
    ASSERT_EQ(gInterface2D.GetTopScreen(), screen);
    if (c.m_Level) {
        auto* levels = dynamic_cast<ScreenListBox*>(screen->FindControl(461));
        ASSERT_NE(levels, nullptr);
        ASSERT_EQ(levels->GetItemCount(), 4u);
        const int32_t index = OnlineLobby::FindLevelFile(K_String(c.m_Level));
        ASSERT_GE(index, 0) << c.m_Level;
        levels->SetSelection(index);
        screen->m_Callbacks[kScreenSelectionChanged].control(levels, screen);
        // The level's players are the slots offered.
        LevelMap header;
        ASSERT_EQ(header.ReadHeader(K_String(c.m_Level)), 1);
        for (int32_t slot = 0; slot < 8; ++slot)
            EXPECT_EQ(SkirmishSetupScreen::IsSlotAvailable(slot), slot < int32_t(header.m_PlayerCount) ? 1 : 0) << slot;
    }
    for (const SetupChoice& choice : c.m_Choices) {
        auto* combo = dynamic_cast<ScreenComboBox*>(screen->FindControl(choice.m_Combo));
        ASSERT_NE(combo, nullptr) << choice.m_Combo;
        combo->SetSelection(choice.m_Item);
        screen->m_Callbacks[kScreenDropDownClosed].control(combo, screen);
    }
    Pass(400);
    Click(setup, 520);
    if (c.m_ExpansionStart) {
        // The demo layout has no expansion start button: its click's call.
        EXPECT_NE(gGameApp.GetState(), kAppStateStartGame) << "the base rules started an expansion level";
        EXPECT_EQ(SkirmishSetupScreen::StartSkirmish(1, -1, -1), 1);
    }
    ASSERT_EQ(gGameApp.GetState(), kAppStateStartGame);
    EXPECT_EQ(SimulationDraws(), before) << "a stream of the simulation was drawn";

    GameSetupHeader header;
    MakeGameSetupHeader(gGameSetup, header);
    const std::string made = s_pGame->Native("made.gamesetup"), expected = s_pGame->Native("expected.gamesetup");
    {
        K_File file;
        K_String path;
        path.SetNarrow(made.c_str());
        ASSERT_TRUE(file.Create(path.GetWide()));
        ASSERT_EQ(WriteGameSetupHeader(file, header, 14), 1);
        ASSERT_TRUE(file.Close());
    }
    // The game's seed is the clock's tick when the set-up was reset: taken as it came.
    s_pGame->WriteFile("expected.txt", SourceWith(base, std::string(c.m_Source) + "StartTick " +
                                                            std::to_string(int32_t(gGameSetup.m_Seed)) + "\n"));
    std::string out;
    ASSERT_EQ(testing_support::RunCommand("'" + kdata + "' record build gamesetup '" + s_pGame->Native("expected.txt") +
                                              "' '" + expected + "' 2>&1",
                                          &out),
              0)
        << out;
    if (s_pGame->ReadFile("made.gamesetup") != s_pGame->ReadFile("expected.gamesetup")) {
        std::string dump;
        testing_support::RunCommand("'" + kdata + "' record dump gamesetup '" + made + "' 2>&1", &dump);
        ADD_FAILURE() << "the record made on the screens:\n" << dump;
    }
}

INSTANTIATE_TEST_SUITE_P(FrontEndRun, SkirmishRecord, testing::ValuesIn(kSetupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.m_Name); });

// The program as it starts (start-up on the demo game folder, the null back end, a held clock):
// a skirmish made on the screens as one of the cases above, played for some hundred turns, then
// a game started from the record the screens handed over, played alike. Every turn's sync value
// must match: nothing but the record carries the set-up from the screens into the game.
class FrontEndRunGame : public testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        std::string out;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, m_Game.Path(), &out))
            << out;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(m_Game.Path().c_str()), 0);
        RefreshProgramDirectory();
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        static const char* const kArguments[] = {"kaidomar", "-skipsplash"};
        SetProgramArguments(2, kArguments);
        m_Started = AppStartUp(nullptr, m_pWindow);
        ASSERT_EQ(m_Started, 1);
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
    }
    void TearDown() override {
        if (m_Started && gGameApp.GetState() == kAppStateGameRunning) EndGame();
        AppShutdown();
        SetProgramArguments(0, nullptr);
        DestroyGameWindow();
        gGameApp = GameApp();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        if (!m_OldDirectory.empty()) {
            EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        }
        RefreshProgramDirectory();
    }
    void Pass(uint32_t ms = 20) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
    }
    // From a start asked for, the game's sync values of its first `turns` turns, the clock
    // moving by a game turn's length each pass (the values do not hang on the frame rate).
    std::vector<uint32_t> PlayTurns(uint32_t turns) {
        std::vector<uint32_t> values;
        for (int i = 0; i < 200 && gGameApp.GetState() != kAppStateGameRunning; ++i) Pass();
        EXPECT_EQ(gGameApp.GetState(), kAppStateGameRunning);
        for (uint32_t pass = 0; pass < turns * 4 && values.size() < turns &&
                                gGameApp.GetState() == kAppStateGameRunning;
             ++pass) {
            Pass(100);
            const uint32_t last = gSyncChecksumRing.GetLastTurn();
            while (values.size() < turns && values.size() + 1 <= last)
                values.push_back(gSyncChecksumRing.Get(uint32_t(values.size() + 1)));
        }
        return values;
    }

    TempDir m_Game;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    int m_Started = 0;
};

TEST_P(FrontEndRunGame, ASkirmishFromTheScreensPlaysAsOneStartedFromItsRecord) {
    const SetupCase& c = kSetupCases[GetParam()];
    constexpr uint32_t kTurns = 300;
    EnterFrontEnd();
    for (int i = 0; i < 30; ++i) Pass();
    K_Screen* pMenu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pMenu);
    pMenu->m_Callbacks[kScreenEscape].screen(pMenu);
    gRand.Seed(c.m_Seed);
    ScreenControl* pEntry = pMenu->FindControl(425);
    ASSERT_NE(pEntry, nullptr);
    pMenu->m_Callbacks[kScreenClicked].control(pEntry, pMenu);
    for (int i = 0; i < 40; ++i) Pass();
    K_Screen* pSingle = GetScreen(SinglePlayerMenu::GetScreen());
    ASSERT_EQ(gInterface2D.GetTopScreen(), pSingle);
    for (int i = 0; i < 25; ++i) Pass(); // the screen comes in before its buttons take clicks
    pSingle->m_Callbacks[kScreenClicked].control(pSingle->FindControl(439), pSingle);
    for (int i = 0; i < 30; ++i) Pass();
    K_Screen* screen = GetScreen(SkirmishSetupScreen::GetScreen());
    ASSERT_EQ(gInterface2D.GetTopScreen(), screen);
    for (const SetupChoice& choice : c.m_Choices) {
        auto* combo = dynamic_cast<ScreenComboBox*>(screen->FindControl(choice.m_Combo));
        ASSERT_NE(combo, nullptr) << choice.m_Combo;
        combo->SetSelection(choice.m_Item);
        screen->m_Callbacks[kScreenDropDownClosed].control(combo, screen);
    }
    for (int i = 0; i < 20; ++i) Pass();
    screen->m_Callbacks[kScreenClicked].control(screen->FindControl(520), screen);
    ASSERT_EQ(gGameApp.GetState(), kAppStateStartGame);
    // The record as the screens hand it to the game.
    GameSetupHeader made;
    MakeGameSetupHeader(gGameSetup, made);
    {
        K_File file;
        ASSERT_TRUE(file.Create(m_Game.Engine("Screens").c_str()));
        ASSERT_EQ(WriteGameSetupHeader(file, made, 14), 1);
        ASSERT_TRUE(file.Close());
    }
    const std::vector<uint32_t> fromScreens = PlayTurns(kTurns);
    ASSERT_EQ(fromScreens.size(), kTurns);
    EndGame();
    for (int i = 0; i < 5; ++i) Pass();

    ASSERT_NO_FATAL_FAILURE(skirmish_test::ApplyDemoSetup(m_Game, "Screens"));
    gGameApp.SetState(kAppStateStartGame);
    const std::vector<uint32_t> fromRecord = PlayTurns(kTurns);
    ASSERT_EQ(fromRecord.size(), kTurns);
    for (uint32_t t = 0; t < kTurns; ++t)
        ASSERT_EQ(fromRecord[t], fromScreens[t]) << "the games part at turn " << t + 1;
}

// The plain way and one with a chosen computer, clans and colours.
INSTANTIATE_TEST_SUITE_P(FrontEndRun, FrontEndRunGame, testing::Values(size_t(0), size_t(4)),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(kSetupCases[info.param].m_Name);
                         });

// Hosting binds the game's port: the game folder's settings name one free on this machine now
// (with the ports beside it that joins and the lobby take).
class DirectIpProcess : public FrontEndRun {
protected:
    void SetUp() override {
        FrontEndRun::SetUp();
        const uint16_t first = testing_support::FreeUdpPorts(4);
        ASSERT_NE(first, 0) << "no free UDP ports";
        const std::string kSection = "\n[Network]\nPort=";
        std::string ini = s_pGame->ReadFile("Kaidomar.ini");
        ini = ini.substr(0, ini.find(kSection));
        s_pGame->WriteFile("Kaidomar.ini", ini + kSection + std::to_string(first + 1) + "\n");
        ASSERT_EQ(MessageDialog::Init(), 1);
    }
    void TearDown() override {
        gGameSession.Close();
        MessageDialog::Shutdown();
        FrontEndRun::TearDown();
    }
    // Net turns run on the real clock, the screens on the test's: both step until the host has
    // taken its own row and the staging page shows it (false after a minute, however busy the
    // machine).
    static bool RunUntilTheHostSitsInItsRow(StagingPage* page) {
        const uint32_t end = K_GetTickCount() + 60000;
        while (int32_t(end - K_GetTickCount()) > 0) {
            gTurns.PumpNetTurn(K_GetTickCount());
            Pass(20);
            auto* name = dynamic_cast<ScreenLabel*>(
                GetScreen(page->GetScreen())->FindControl(StagingPage::kNameLabel));
            if (gGameSetup.m_Slots[0].m_InUse && name && !name->m_Text.IsEmpty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(DirectIpProcess, TheMultiplayerMenuHostsByDirectIpAndTheStagingPageShowsTheHost) {
    FrontEndEnter();
    K_Screen* pMainMenu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(pMainMenu, nullptr);
    pMainMenu->m_Callbacks[kScreenEscape].screen(pMainMenu);
    Click(MainMenu::GetScreen(), 424);
    Pass(300);
    Pass(300);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(MultiplayerMenu::GetScreen()));
    Pass(400);
    Pass(1100); // the network check ran after the fade-in
    Click(MultiplayerMenu::GetScreen(), 436);
    Pass(150);
    const ScreenHandle direct = DirectIpScreen::GetScreen();
    ASSERT_NE(direct, nullptr) << "the demo's layout 136";
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(direct));
    Pass(400);

    // A typed address that is no address: the screen stays.
    auto* address = dynamic_cast<ScreenEditBox*>(GetScreen(direct)->FindControl(DirectIpScreen::kAddress));
    ASSERT_NE(address, nullptr);
    K_String typed;
    typed.SetNarrow("no.such.host");
    address->SetText(typed);
    Pass(20); // the join button follows the entry
    Click(direct, DirectIpScreen::kJoin);
    Pass(150);
    EXPECT_EQ(gGameSetup.m_LobbyReturn, 0);
    EXPECT_FALSE(gGameSession.IsStarted());
    ASSERT_TRUE(MessageDialog::GetState().m_bOpen);
    K_String message;
    MessageDialog::GetText(message);
    EXPECT_EQ(Narrow(message), "The game could not be joined: check the address and that the host is there.");
    MessageDialog::Close();
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(direct));

    // Host: the host's staging page comes, the lobby messages name the host's row.
    Click(direct, DirectIpScreen::kHostBase);
    ASSERT_TRUE(gGameSession.IsStarted());
    Pass(150);
    StagingPage* page = OnlineLobby::GetHostStagingPage();
    EXPECT_FALSE(MessageDialog::GetState().m_bOpen);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(page->GetScreen()));
    EXPECT_TRUE(RunUntilTheHostSitsInItsRow(page));
    EXPECT_EQ(gGameSetup.m_Slots[0].m_InUse, 1u);
    auto* name = dynamic_cast<ScreenLabel*>(GetScreen(page->GetScreen())->FindControl(StagingPage::kNameLabel));
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->m_Text.IsEmpty());
    EXPECT_EQ(Narrow(name->m_Text), Narrow(gGameSetup.m_Slots[0].m_Name));
    EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), "Rivals.rnw"); // the first the list offers
    ScreenControl* start = GetScreen(page->GetScreen())->FindControl(StagingPage::kStart);
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->m_Flags & ScreenControl::kHighlighted) << "one player cannot start";

    // Leave: the session closes and the direct-IP screen comes back.
    Pass(400);
    Click(page->GetScreen(), StagingPage::kLeave);
    Pass(150);
    EXPECT_FALSE(gGameSession.IsStarted());
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(direct));
}

// The local-network lobby of the running program hosts through the real session: the host lands
// on its staging page, and leaving it returns to the lobby.
class LanLobbyProcess : public DirectIpProcess {};

TEST_F(LanLobbyProcess, TheLocalNetworkLobbyHostsAndTheHostLandsOnItsStagingPage) {
    FrontEndEnter();
    K_Screen* pMainMenu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(pMainMenu, nullptr);
    pMainMenu->m_Callbacks[kScreenEscape].screen(pMainMenu);
    Click(MainMenu::GetScreen(), 424);
    Pass(300);
    Pass(300);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(MultiplayerMenu::GetScreen()));
    Pass(400);
    Pass(1100);
    Click(MultiplayerMenu::GetScreen(), MultiplayerMenu::kLocal);
    Pass(150);
    LanLobbyPage* lan = OnlineLobby::GetLanLobbyPage();
    ASSERT_NE(lan, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(lan->GetScreen())) << "the demo's layout 138";
    Pass(400); // fade-in

    auto* gameName = dynamic_cast<ScreenEditBox*>(GetScreen(lan->GetScreen())->FindControl(LobbyPage::kGameName));
    ASSERT_NE(gameName, nullptr);
    K_String typed;
    typed.SetNarrow("Lan game");
    gameName->SetText(typed);
    Click(lan->GetScreen(), LobbyPage::kHost);
    ASSERT_TRUE(gGameSession.IsStarted());
    EXPECT_EQ(gGameSetup.m_LobbyReturn, 1);
    EXPECT_EQ(Narrow(gGameSetup.m_GameName), "Lan game");
    Pass(150);
    EXPECT_EQ(OnlineLobby::GetSetupMode(), 0);
    StagingPage* page = OnlineLobby::GetHostStagingPage();
    ASSERT_EQ(OnlineLobby::GetStagingPage(), page);
    EXPECT_FALSE(MessageDialog::GetState().m_bOpen);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(page->GetScreen()));
    EXPECT_TRUE(RunUntilTheHostSitsInItsRow(page));
    EXPECT_EQ(gGameSetup.m_Slots[0].m_InUse, 1u);
    EXPECT_EQ(Narrow(gGameSetup.m_LevelFile), "Rivals.rnw"); // the first the list offers
    auto* name = dynamic_cast<ScreenLabel*>(GetScreen(page->GetScreen())->FindControl(StagingPage::kNameLabel));
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->m_Text.IsEmpty());
    EXPECT_EQ(Narrow(name->m_Text), Narrow(gGameSetup.m_Slots[0].m_Name));

    // Leave: the session closes and the local-network lobby comes back.
    Pass(400);
    Click(page->GetScreen(), StagingPage::kLeave);
    Pass(150);
    EXPECT_FALSE(gGameSession.IsStarted() && gGameSession.GetPlayersInSession() > 0);
    EXPECT_EQ(gInterface2D.GetTopScreen(), GetScreen(lan->GetScreen()));
}

} // namespace
} // namespace frontend_run_test
