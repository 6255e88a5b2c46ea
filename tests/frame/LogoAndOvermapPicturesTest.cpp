// Pictures drawn offscreen through the OpenGL back end (Mesa, EGL surfaceless) after the
// program's start-up on the demo game folder. The four start-up logos show their models and
// captions, with the first's cover and the fourth's fade. The partner logo (language "K") with the frame's
// own logo answers lays the demo's logo texture on a square of 0.4 screen heights over a grey
// clear, fading as its timeline says (the front end's tick moves a few ms each time the logos
// read it; frames are read back at chosen moments). The campaign overmap over the front end:
// each province tile draws where its 3-D place projects in the interface's view, with the black
// clear showing between tiles. The loading screens at a progress report. The tests leave
// Logo1.png .. Logo4.png, LogoPartner.png, Overmap.png and Loading.png for people to look at.
#include "GlTestSupport.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/LogoWiring.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/LoadingScreen.h"
#include "frontend/LogoScreens.h"
#include "frontend/SetupText.h"
#include "interface/Overmap.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenManager.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace logo_and_overmap_pictures_test {

using testing_support::TempDir;

// The logos' clock: each read moves it 4 ms; a frame is read back once the time since the mark
// passes each moment asked for (the back buffer then holds the last frame drawn).
struct LogoClock {
    uint32_t tick = 100000;
    uint32_t mark = 0;
    std::vector<uint32_t> moments;
    std::vector<std::vector<uint32_t>> frames;
    uint32_t width = 0, height = 0;
};
LogoClock* sClock = nullptr;

uint32_t LogoTick() {
    LogoClock& c = *sClock;
    c.tick += 4;
    if (c.frames.size() < c.moments.size() && c.tick - c.mark >= c.moments[c.frames.size()]) {
        std::vector<uint32_t> frame(size_t(c.width) * c.height);
        if (GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(c.width), int32_t(c.height)}, frame.data()) != kRasterOk)
            frame.clear();
        c.frames.push_back(std::move(frame));
    }
    return c.tick;
}

class PictureRun : public testing::Test {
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
        ResetRasterizerForTest();
        m_pDevice = CreateGlRasterDevice();
        SetRasterDevice(m_pDevice);
        // Start-up's own logos would run on the held clock; the test shows them itself.
        static const char* const kArguments[] = {"kaidomar", "-skipsplash"};
        SetProgramArguments(2, kArguments);
        m_Started = AppStartUp(nullptr, m_pWindow);
        if (!m_Started && !Rasterizer::IsReady()) {
            const std::string reason = GetGlRasterDeviceError(m_pDevice);
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_EQ(m_Started, 1);
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
        RasterizerFuncTable.GetScreenSize(&m_LogoClock.width, &m_LogoClock.height);
        sClock = &m_LogoClock;
        FrontEndScreen::SetTickSource(LogoTick);
        InstallLogoWiring();
    }
    void TearDown() override {
        RemoveLogoWiring();
        FrontEndScreen::SetTickSource(nullptr);
        sClock = nullptr;
        AppShutdown();
        SetProgramArguments(0, nullptr);
        DestroyGameWindow();
        ResetRasterizerForTest();
        SetRasterDevice(nullptr);
        if (m_pDevice) DestroyGlRasterDevice(m_pDevice);
        gGameApp = GameApp();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }
    // Asks for frames at these ms after the next read of the clock.
    void ReadFramesAt(std::vector<uint32_t> moments) {
        m_LogoClock.mark = m_LogoClock.tick + 4;
        m_LogoClock.moments = std::move(moments);
        m_LogoClock.frames.clear();
    }
    void Save(const char* name, size_t frame) {
        ASSERT_LT(frame, m_LogoClock.frames.size());
        gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/frame/" + name, m_LogoClock.width,
                         m_LogoClock.height, m_LogoClock.frames[frame].data());
    }

    TempDir m_Game;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    RasterDevice* m_pDevice = nullptr;
    int m_Started = 0;
    LogoClock m_LogoClock;
};

// The partner logo at four moments of its timeline, read back from the OpenGL device.
TEST_F(PictureRun, ThePartnerLogoFadesInAndOutOverItsGrey) {
    const uint32_t width = m_LogoClock.width, height = m_LogoClock.height;
    const size_t all = size_t(width) * height;
    LogoScreens::GetLogoSeams().BeginLogos();

    // The partner logo at its moments: the square's centre is the texture (0x30A0D0) over the
    // grey at the quad's alpha; a corner outside it is the grey.
    struct Moment {
        uint32_t ms;
        float alpha, grey;
    } moments[] = {{150, 0.0f, 0.5f}, {2000, 0.5f, 1.0f}, {4000, 1.0f, 1.0f}, {6000, 0.5f, 1.0f}};
    std::vector<uint32_t> at;
    for (const Moment& m : moments) at.push_back(m.ms);
    ReadFramesAt(at);
    EXPECT_EQ(LogoScreens::ShowPartnerLogo(), 1);
    LogoScreens::GetLogoSeams().EndLogos();
    ASSERT_EQ(m_LogoClock.frames.size(), std::size(moments));
    Save("LogoPartner.png", 2);
    const float side = 0.4f * float(height);
    const uint32_t cx = uint32_t(float(width) * 0.5f), cy = uint32_t(0.3f * float(height) + side * 0.5f);
    // The texture (0x30A0D0) as the back end stores it, read where the quad is opaque (4 s).
    const uint32_t opaque = m_LogoClock.frames[2][size_t(cy) * width + cx];
    const uint32_t texture[3] = {gltest::ChannelR(opaque), gltest::ChannelG(opaque), gltest::ChannelB(opaque)};
    EXPECT_NEAR(float(texture[0]), float(0x30), 12.0f);
    EXPECT_NEAR(float(texture[1]), float(0xA0), 12.0f);
    EXPECT_NEAR(float(texture[2]), float(0xD0), 12.0f);
    for (size_t i = 0; i < std::size(moments); ++i) {
        const Moment& m = moments[i];
        SCOPED_TRACE(m.ms);
        const std::vector<uint32_t>& frame = m_LogoClock.frames[i];
        ASSERT_EQ(frame.size(), all);
        const uint32_t centre = frame[size_t(cy) * width + cx], corner = frame[size_t(4) * width + 4];
        const uint32_t got[3] = {gltest::ChannelR(centre), gltest::ChannelG(centre), gltest::ChannelB(centre)};
        for (int c = 0; c < 3; ++c) {
            const float expected = float(texture[c]) * m.alpha + 255.0f * m.grey * (1.0f - m.alpha);
            EXPECT_NEAR(float(got[c]), expected, 6.0f) << "channel " << c;
        }
        EXPECT_NEAR(float(gltest::ChannelR(corner)), 255.0f * m.grey, 6.0f);
        EXPECT_NEAR(float(gltest::ChannelB(corner)), 255.0f * m.grey, 6.0f);
    }
}

// The four start-up logos with the frame's own answers, each read back at moments after its
// start: on black, its model (29.3 ahead of the eye, drawn from the screen's middle upwards) and
// its caption's letters near the bottom. The first's white cover fades out over its first half
// second (about 0.4 left at 300 ms); the fourth's model fades out over the half second after its
// animation's 1.5 s. Leaves Logo1.png .. Logo4.png.
TEST_F(PictureRun, TheFourLogosDrawTheirModelsAndCaptions) {
    const uint32_t width = m_LogoClock.width, height = m_LogoClock.height;
    auto sum = [](uint32_t p) { return float(gltest::ChannelR(p) + gltest::ChannelG(p) + gltest::ChannelB(p)); };
    LogoScreens::GetLogoSeams().BeginLogos();
    struct Logo {
        int (*show)(int);
        std::vector<uint32_t> moments; // the first with everything shown
    } logos[] = {{LogoScreens::ShowLogoScreen1, {1000, 300}},
                 {LogoScreens::ShowLogoScreen2, {700}},
                 {LogoScreens::ShowLogoScreen3, {700}},
                 {LogoScreens::ShowLogoScreen4, {700, 1750}}};
    for (size_t i = 0; i < std::size(logos); ++i) {
        SCOPED_TRACE(i + 1);
        std::vector<uint32_t> moments = logos[i].moments;
        std::sort(moments.begin(), moments.end());
        ReadFramesAt(moments);
        EXPECT_EQ(logos[i].show(0), 1);
        ASSERT_EQ(m_LogoClock.frames.size(), moments.size());
        const auto at = [&](uint32_t moment) -> const std::vector<uint32_t>& {
            return m_LogoClock.frames[size_t(std::find(moments.begin(), moments.end(), moment) - moments.begin())];
        };
        const std::vector<uint32_t>& shown = at(logos[i].moments[0]);
        ASSERT_EQ(shown.size(), size_t(width) * height);
        Save(("Logo" + std::to_string(i + 1) + ".png").c_str(),
             size_t(std::find(moments.begin(), moments.end(), logos[i].moments[0]) - moments.begin()));
        const uint32_t model = shown[size_t(height * 2 / 5) * width + width / 2];
        EXPECT_GT(sum(model), 300.0f) << std::hex << model;
        EXPECT_EQ(sum(shown[size_t(4) * width + 4]), 0.0f);
        EXPECT_EQ(sum(shown[size_t(height * 3 / 4) * width + width / 2]), 0.0f); // between the two
        int letters = 0;
        for (uint32_t y = height * 82 / 100; y < height * 89 / 100; ++y)
            for (uint32_t x = width * 3 / 10; x < width * 7 / 10; ++x) letters += sum(shown[size_t(y) * width + x]) > 400.0f;
        EXPECT_GT(letters, 100);
        EXPECT_LT(letters, int(width * height) / 100); // letters, not a filled box
        if (i == 0) {
            const float cover = sum(at(300)[size_t(4) * width + 4]) / (3.0f * 255.0f);
            EXPECT_NEAR(cover, 0.4f, 0.1f);
        } else if (i == 3) {
            const float fading = sum(at(1750)[size_t(height * 2 / 5) * width + width / 2]) / sum(model);
            EXPECT_GT(fading, 0.2f);
            EXPECT_LT(fading, 0.8f);
        }
    }
    LogoScreens::GetLogoSeams().EndLogos();
}

// The overmap of map type 0 over the front end: provinces 0..17 on tiles 666..683 in six columns
// 1.2 apart. At the point each tile's place projects to the tile is drawn (not the clear black);
// half-way between two tiles of a row the black clear shows.
TEST_F(PictureRun, TheOvermapsTilesDrawWhereTheirPlacesProject) {
    auto passes = [&](int count) {
        for (int i = 0; i < count; ++i) {
            m_Clock.Advance(20);
            PumpPendingMessages();
            gAppStateDispatcher.Run();
        }
    };
    EnterFrontEnd();
    passes(10);
    ASSERT_EQ(gOvermap.Enter(0), 1);
    K_Screen* screen = gOvermap.GetScreen();
    ASSERT_NE(screen, nullptr);
    passes(10);
    const uint32_t width = m_LogoClock.width, height = m_LogoClock.height;
    std::vector<uint32_t> frame(size_t(width) * height);
    ASSERT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(width), int32_t(height)}, frame.data()), kRasterOk);
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/frame/Overmap.png", width, height, frame.data());
    auto at = [&](const K_Vector3& point, uint32_t* pixel) {
        int x = 0, y = 0;
        if (!Rasterizer::WorldToScreen(&point, &x, &y) || x < 0 || y < 0 || x >= int(width) || y >= int(height))
            return 0;
        *pixel = frame[size_t(y) * width + size_t(x)];
        return 1;
    };
    auto lit = [](uint32_t p) { return gltest::ChannelR(p) + gltest::ChannelG(p) + gltest::ChannelB(p) > 60; };
    int tiles = 0;
    for (uint32_t id = 666; id <= 683; ++id) {
        SCOPED_TRACE(id);
        ScreenControl* control = screen->FindControl(id);
        ASSERT_NE(control, nullptr);
        K_Vector3 place;
        control->GetWorldPosition(&place);
        uint32_t pixel = 0;
        ASSERT_TRUE(at(place, &pixel)) << "the tile's place is on the screen";
        EXPECT_TRUE(lit(pixel)) << std::hex << pixel;
        tiles += lit(pixel);
        if ((id - 666) % 6 == 5) continue; // the last of its row
        K_Vector3 next;
        screen->FindControl(id + 1)->GetWorldPosition(&next);
        const K_Vector3 between((place.x + next.x) * 0.5f, (place.y + next.y) * 0.5f, (place.z + next.z) * 0.5f);
        ASSERT_TRUE(at(between, &pixel));
        EXPECT_FALSE(lit(pixel)) << std::hex << pixel;
    }
    EXPECT_EQ(tiles, 18);
    gOvermap.Exit();
}

// The demo's two loading screens, drawn as a game's load draws them at a progress report: the
// title's letters over the clear black (no filled box) and the meter gold up to the fraction,
// dark grey after it. The level screen takes its two texts from its own table; the level lists
// name the demo level by the level-name table. Leaves Loading.png.
TEST_F(PictureRun, TheLoadingScreensShowTheirTextsAndAGoldMeter) {
    const uint32_t width = m_LogoClock.width, height = m_LogoClock.height;
    auto sum = [](uint32_t p) { return int(gltest::ChannelR(p) + gltest::ChannelG(p) + gltest::ChannelB(p)); };
    std::vector<uint32_t> frame(size_t(width) * height);
    auto draw = [&](float fraction) {
        LoadingScreen::SetProgress(fraction);
        ASSERT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(width), int32_t(height)}, frame.data()), kRasterOk);
    };
    auto pixel = [&](float x, float y) { return frame[size_t(y * float(height)) * width + size_t(x * float(width))]; };
    // Bright pixels in a rectangle given in screen fractions.
    auto letters = [&](float x0, float y0, float x1, float y1) {
        int count = 0;
        for (uint32_t y = uint32_t(y0 * float(height)); y < uint32_t(y1 * float(height)); ++y)
            for (uint32_t x = uint32_t(x0 * float(width)); x < uint32_t(x1 * float(width)); ++x)
                count += sum(frame[size_t(y) * width + x]) > 400;
        return count;
    };
    auto gold = [](uint32_t p) {
        return gltest::ChannelR(p) > 180 && gltest::ChannelG(p) > 130 && gltest::ChannelB(p) < 100;
    };
    struct Case {
        const char* layout;
        float meterTop, fraction;
        float textTop, textBottom; // the first text's rows
    } cases[] = {{"\\Interface\\KM_Logo.ksr", 0.6f, 0.5f, 0.4f, 0.48f},
                 {"\\Interface\\Loading_Screen.ksr", 0.62f, 0.25f, 0.3f, 0.38f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_EQ(LoadingScreen::Load(K_String(c.layout)), 1);
        LoadingScreen::SetTexts(1, 2);
        draw(c.fraction);
        if (c.fraction == 0.5f) gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/frame/Loading.png", width, height, frame.data());
        const float meterY = c.meterTop + 0.015f;
        EXPECT_TRUE(gold(pixel(0.3f + 0.4f * c.fraction * 0.5f, meterY))) << std::hex << pixel(0.31f, meterY);
        const uint32_t rest = pixel(0.3f + 0.4f * (c.fraction + 1.0f) * 0.5f, meterY);
        EXPECT_FALSE(gold(rest)) << std::hex << rest;
        EXPECT_GT(sum(rest), 60) << std::hex << rest; // the empty part is drawn, not the clear
        EXPECT_EQ(sum(pixel(0.02f, 0.02f)), 0);
        const int title = letters(0.15f, c.textTop, 0.85f, c.textBottom);
        EXPECT_GT(title, 50);
        EXPECT_LT(title, int(width * height) / 100); // letters, not a filled box
    }
    K_String path;
    path.SetToProgramDirectory();
    path += "\\Interface\\Loading_Screen.ksr";
    K_Screen* screen = GetScreen(FindScreenByName(path));
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(static_cast<ScreenLabel*>(screen->FindControl(873))->m_Text.GetNarrow(), "Twin Paddies");
    LoadingScreen::Reset();

    LevelMap header;
    ASSERT_EQ(header.ReadHeader(K_String("Demo.rnw")), 1);
    EXPECT_NE(header.m_DisplayNameTextId, 0u);
    K_String name;
    ASSERT_EQ(SetupText::GetLevelDisplayName(K_String("Demo.rnw"), name), 1);
    EXPECT_STREQ(name.GetNarrow(), "Twin Paddies");
}

} // namespace logo_and_overmap_pictures_test
