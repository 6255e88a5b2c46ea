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

#include <gtest/gtest.h>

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

} // namespace weather_presentation_test
