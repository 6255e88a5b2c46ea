// The video settings on the null rasterizer, whose display modes and devices the tests choose:
// the start mode from the INI file's "VideoState" or 1024 x 768 x 16 (preferring hardware
// transform and lighting), the three start-up failures with their exit errors, and a switch from
// the options screen's resolution list that is remembered in the INI file.
#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "frame/IniFile.h"
#include "frame/Startup.h"
#include "frame/VideoSettings.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Mode {
    uint32_t width, height, bits;
};

class VideoSettingsTest : public testing::Test {
protected:
    // The program folder (where "Kaidomar.ini" is looked for) is this test's folder.
    void SetUp() override {
        ConstructGlobalObjects();
        ASSERT_TRUE(K_GetCurrentDirectory(m_PreviousDirectory, 1024));
        ASSERT_TRUE(K_SetCurrentDirectory(m_Dir.Engine().c_str()));
        RefreshProgramDirectory();
        ClearExitErrors();
    }
    void TearDown() override {
        gVideoSettings.Release();
        GetNullRasterDevice()->RestoreDefaults();
        // The device chosen among the test's own devices would stand for a later start.
        D3D7Device::ClearState();
        D3D7Enum::Reset();
        ClearExitErrors();
        K_SetCurrentDirectory(m_PreviousDirectory);
        RefreshProgramDirectory();
        DestroyGlobalObjects();
    }

    // One display driver whose devices render into a window, one device per flag (its hardware
    // transform and lighting), listing the given modes.
    void SetDisplay(const std::vector<Mode>& modes, const std::vector<int>& hardwareTL) {
        NullRasterDevice* device = GetNullRasterDevice();
        device->RestoreDefaults();
        RasterDriverDesc& driver = device->drivers.at(0);
        const RasterDeviceDesc prototype = driver.devices.at(0);
        driver.modes.clear();
        for (const Mode& mode : modes)
            driver.modes.push_back(RasterDisplayMode{mode.width, mode.height, mode.bits});
        driver.devices.clear();
        for (size_t i = 0; i < hardwareTL.size(); ++i) {
            RasterDeviceDesc desc = prototype;
            std::snprintf(desc.name, sizeof desc.name, "Device %zu", i);
            desc.hardwareTransform = hardwareTL[i];
            driver.devices.push_back(desc);
        }
        // The device layer chooses its device once per process: start it afresh.
        D3D7Device::ClearState();
        D3D7Enum::Reset();
    }

    void WriteIni(const std::string& text) { m_Dir.WriteFile("Kaidomar.ini", text); }

    testing_support::TempDir m_Dir;
    char16_t m_PreviousDirectory[1024] = {};
};

const std::vector<Mode> kModes = {
    {640, 480, 16}, {800, 600, 16}, {1024, 768, 16}, {1024, 768, 32}, {1280, 1024, 16}};

TEST_F(VideoSettingsTest, TheStartMode) {
    struct Case {
        const char* name;
        std::string ini;
        std::vector<int> hardwareTL;
        uint32_t width, height;
        int chosenHardwareTL;
    };
    const Case cases[] = {
        {"no VideoState: 1024 x 768 with hardware T&L", "", {0, 1}, 1024, 768, 1},
        {"no VideoState, no hardware T&L device", "", {0}, 1024, 768, 0},
        {"configured 800 x 600 with hardware T&L",
         "[VideoState]\nWidth=800\nHeight=600\nHardwareTL=1\n",
         {0, 1},
         800,
         600,
         1},
        {"configured hardware T&L that no device has",
         "[VideoState]\nWidth=800\nHeight=600\nHardwareTL=1\n",
         {0},
         1024,
         768,
         0},
        {"configured size below 640 x 480",
         "[VideoState]\nWidth=320\nHeight=200\n",
         {1},
         1024,
         768,
         1},
        {"configured size the display lacks",
         "[VideoState]\nWidth=1600\nHeight=1200\n",
         {1},
         1024,
         768,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(c.ini);
        SetDisplay(kModes, c.hardwareTL);
        ASSERT_EQ(gVideoSettings.Init(), 1) << "exit error " << GetExitError(0);
        uint32_t width = 0, height = 0;
        EXPECT_EQ(gVideoSettings.GetScreenSize(width, height), 1);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(gVideoSettings.GetHardwareTL(), c.chosenHardwareTL);
        EXPECT_EQ(gVideoSettings.IsFullScreen(), 1);
        EXPECT_EQ(GetExitErrorCount(), 0u);
        gVideoSettings.Release();
    }
}

TEST_F(VideoSettingsTest, StartFailuresRecordTheirExitErrors) {
    struct Case {
        const char* name;
        std::vector<Mode> modes;
        RasterResult createResult;
        int code;
    };
    const Case cases[] = {
        {"no mode of at least 640 x 480", {{320, 240, 16}, {640, 400, 16}}, kRasterOk, 7},
        {"only 32-bit modes", {{800, 600, 32}, {1024, 768, 32}}, kRasterOk, 8},
        {"the rasterizer does not start", kModes, RasterResult(0x81000003), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearExitErrors();
        SetDisplay(c.modes, {1});
        GetNullRasterDevice()->createResult = c.createResult;
        EXPECT_EQ(gVideoSettings.Init(), 0);
        ASSERT_EQ(GetExitErrorCount(), 1u);
        EXPECT_EQ(GetExitError(0), c.code);
        EXPECT_EQ(gVideoSettings.GetRecordCount(), 0u);
    }
}

TEST_F(VideoSettingsTest, TheWindowSizeComesFromTheIniFile) {
    uint32_t width = 0, height = 0;
    int fullScreen = 0;
    gVideoSettings.GetWindowSettings(width, height, fullScreen);
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 768u);
    EXPECT_EQ(fullScreen, 1);

    WriteIni("[videostate]\nwidth=800\nheight=600\n");
    gVideoSettings.GetWindowSettings(width, height, fullScreen);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    EXPECT_EQ(fullScreen, 1);
}

// The 800 entry of the options screen's list switches to the first 800 x 600 16-bit record and
// writes its size; a failed switch changes neither the mode nor the file.
TEST_F(VideoSettingsTest, ChoosingAResolutionSwitchesAndRemembersIt) {
    WriteIni("[VideoState]\nHardwareTL=1\n");
    SetDisplay(kModes, {1});
    ASSERT_EQ(gVideoSettings.Init(), 1) << "exit error " << GetExitError(0);

    EXPECT_EQ(SelectResolution(2), 1);
    uint32_t width = 0, height = 0;
    gVideoSettings.GetScreenSize(width, height);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    EXPECT_EQ(ReadIniInt("VideoState", "Width", 0), 800);
    EXPECT_EQ(ReadIniInt("VideoState", "Height", 0), 600);
    EXPECT_EQ(ReadIniInt("VideoState", "HardwareTL", 0), 1);

    EXPECT_EQ(SelectResolution(8), 0);
    EXPECT_EQ(gVideoSettings.SelectMode(gVideoSettings.GetRecordCount()), 0);
    gVideoSettings.GetScreenSize(width, height);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(ReadIniInt("VideoState", "Width", 0), 800);
}

} // namespace
