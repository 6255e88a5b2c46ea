// The weather's drawing side on the null back end: the level's set-up gives the terrain the
// cloud layers' texture, sized by the detail option, and the turn update composes the clouds
// from the humidity's cover.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "render/CloudLayers.h"
#include "render/WeatherPresentation.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Terrain.h"
#include "world/Weather.h"
#include "k_standard/K_Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace weather_presentation_test {

TEST(WeatherPresentationTest, TheLevelsCloudsReachTheTerrainAndFollowTheCover) {
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    gGameTimer.Start(0, 100);
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 32;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    struct Case {
        uint32_t lod, side;
    };
    const Case cases[] = {{0, 64}, {1, 16}, {2, 32}, {3, 64}, {4, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lod);
        InstallWeatherPresentation(c.lod);
        Terrain terrain;
        terrain.m_WeatherValue2 = 100.0f; // starts wet: full cover
        Weather weather;
        SetUpLevelWeather(weather, terrain);
        ASSERT_NE(terrain.m_pCloudTexture, nullptr);
        EXPECT_EQ(reinterpret_cast<K_TextureHandle>(terrain.m_pCloudTexture),
                  GetWeatherClouds().GetTexture());
        EXPECT_EQ(GetWeatherClouds().GetCloudTexture().GetSide(), c.side);
        gGameTimer.AdvanceTurn(100, 100);
        weather.Update();
        // Humidity 100 with threshold 75: cover 1, an overcast 96 everywhere.
        const uint32_t* p = GetWeatherClouds().GetCloudTexture().GetPixels();
        for (uint32_t i = 0; i < c.side * c.side; ++i) ASSERT_EQ(p[i], 0x606060FFu) << i;
        // Switched off, the ground loses its cloud shadows; on again, it has them back.
        weather.SetEnabled(0);
        EXPECT_EQ(terrain.m_pCloudTexture, nullptr);
        weather.SetEnabled(1);
        EXPECT_NE(terrain.m_pCloudTexture, nullptr);
        RemoveWeatherPresentation();
    }
    Rasterizer::Shutdown();
}

// Per-turn digests of the weather's state over half an hour of game turns with scripted
// steering; the drawing side (clouds composed every sixth turn) must not change one of them.
std::vector<uint64_t> RunHalfAnHour(int drawing) {
    gWeatherRand.Seed(99);
    gGameTimer.Reset();
    gGameTimer.Start(0, 100);
    if (drawing) InstallWeatherPresentation(3);
    Terrain terrain;
    terrain.m_WeatherValue2 = 40.0f;
    terrain.m_WeatherValue3 = 10.0f;
    terrain.m_WeatherValue4 = 95.0f;
    Weather weather;
    SetUpLevelWeather(weather, terrain);
    std::vector<uint64_t> digests;
    for (uint32_t turn = 1; turn <= 18000; ++turn) {
        gGameTimer.AdvanceTurn(turn * 100, 100);
        if (turn == 3000) weather.SetTargetHumidity(95, 95);
        if (turn == 9000) weather.Dry();
        if (turn == 12000) weather.FlashLightning(2, nullptr);
        weather.Update();
        const float floats[] = {weather.m_Humidity, weather.m_RainAmount, weather.m_TargetHumidity,
                                weather.m_HumidityStep};
        uint64_t h = 1469598103934665603ull;
        auto mix = [&](uint32_t v) { h = (h ^ v) * 1099511628211ull; };
        for (float f : floats) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            mix(bits);
        }
        for (int32_t v : {weather.m_OverrideTarget, weather.m_TargetTimer, weather.m_LightningTimer,
                          weather.m_LightningCount, weather.m_FlashRequest})
            mix(uint32_t(v));
        mix(gWeatherRand.GetDrawCount());
        digests.push_back(h);
    }
    if (drawing) RemoveWeatherPresentation();
    return digests;
}

TEST(WeatherPresentationTest, TheWeatherIsTheSameWithAndWithoutItsDrawingSide) {
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 32;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    const std::vector<uint64_t> headless = RunHalfAnHour(0);
    EXPECT_EQ(RunHalfAnHour(0), headless);
    EXPECT_EQ(RunHalfAnHour(1), headless);
    Rasterizer::Shutdown();
}

} // namespace weather_presentation_test
