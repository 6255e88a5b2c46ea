// The weather's flashes, thunder and fades on the null back end, and where the precipitation
// emitter goes: blink timing, thunder by strike distance and its delay, far strikes, fades from
// the colour on screen, emitter placement and the snow's wrap, as tables.
#include "CameraTestSupport.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Random.h"
#include "render/WeatherEffects.h"
#include "world/Weather.h"

#include <gtest/gtest.h>

#include <vector>

namespace weather_effects_test {

std::vector<int32_t> g_Thunder;
void RecordThunder(int32_t event, const K_Vector3&) {
    g_Thunder.push_back(event);
}

class WeatherEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        g_Thunder.clear();
        effects.SetThunderHook(RecordThunder);
        weather.m_Enabled = 1;
    }
    void TearDown() override { Rasterizer::Shutdown(); }
    // The first strike distance a seed gives (the generator's first draw, as the effects draw).
    static uint32_t FirstDistance(uint32_t seed, uint32_t below) {
        K_Random r;
        r.Seed(seed);
        return r.NextBelow(below);
    }

    Weather weather;
    WeatherEffects effects;
};

TEST_F(WeatherEffectsTest, AFlashBlinksBrightDimBrightDimAndThunderFollows) {
    effects.SeedVisualRandom(7);
    const uint32_t distance = FirstDistance(7, 10);
    weather.FlashLightning(2, nullptr);
    effects.UpdateLightningFlash(weather, 1000);
    EXPECT_EQ(effects.GetStrikeDistance(), distance);
    EXPECT_EQ(effects.GetThunderTimer(), int32_t(distance * 50));
    // (frame time, drawn, brightness)
    struct Frame {
        uint32_t time;
        int drawn;
        float level;
    };
    const Frame frames[] = {{1000, 1, 0.4f}, {1020, 0, 0}, {1040, 1, 0.2f}, {1100, 0, 0},
                            {1160, 1, 0.4f}, {1200, 1, 0.2f}, {1300, 0, 0}};
    for (const Frame& f : frames) {
        if (f.time != 1000) effects.UpdateLightningFlash(weather, f.time);
        EXPECT_EQ(effects.DrawFlash(weather, 1), f.drawn) << f.time;
        if (f.drawn) {
            EXPECT_FLOAT_EQ(effects.m_LastFlashColor.r, f.level) << f.time;
        }
    }
    EXPECT_FALSE(effects.IsFlashActive());
    effects.UpdateLightningFlash(weather, 1000 + distance * 50 + 1);
    EXPECT_EQ(g_Thunder, std::vector<int32_t>{WeatherEffects::ThunderEvent(distance)});
}

TEST_F(WeatherEffectsTest, ThunderByDistanceAndNoBlinkForAFarStrike) {
    const uint32_t table[][2] = {{0, 359}, {13, 359}, {14, 361}, {41, 361}, {42, 360}, {99, 360}};
    for (const auto& row : table) EXPECT_EQ(WeatherEffects::ThunderEvent(row[0]), int32_t(row[1])) << row[0];
    // A seed whose first strike of kind 0 lands 42 or farther.
    uint32_t seed = 1;
    while (FirstDistance(seed, 100) < 42) ++seed;
    effects.SeedVisualRandom(seed);
    weather.FlashLightning(0, nullptr);
    effects.UpdateLightningFlash(weather, 500);
    EXPECT_GE(effects.GetStrikeDistance(), 42u);
    EXPECT_EQ(effects.DrawFlash(weather, 1), 0);
    effects.UpdateLightningFlash(weather, 500 + 5000);
    EXPECT_EQ(g_Thunder, std::vector<int32_t>{360});
    // A strike at a position nobody can see shows nothing; a disabled weather draws nothing.
    const K_Vector3 at(5, 5, 0);
    effects.SeedVisualRandom(3);
    weather.FlashLightning(1, &at);
    effects.UpdateLightningFlash(weather, 6000);
    EXPECT_EQ(effects.DrawFlash(weather, 0), 0);
    weather.m_Enabled = 0;
    EXPECT_EQ(effects.DrawFlash(weather, 1), 0);
}

TEST_F(WeatherEffectsTest, FadesStartFromTheColourOnScreen) {
    effects.FadeTo(0, 0, 0, 1, 1000, 0); // to black
    EXPECT_NEAR(effects.GetFadeColor(500).a, 0.5f, 1e-6);
    effects.FadeTo(1, 1, 1, 0, 1000, 500); // from half-faded black to clear white
    const K_Color from = effects.GetFadeColor(500);
    EXPECT_NEAR(from.a, 0.5f, 1e-6);
    EXPECT_NEAR(from.r, 0.0f, 1e-6);
    const K_Color mid = effects.GetFadeColor(1000);
    EXPECT_NEAR(mid.a, 0.25f, 1e-6);
    EXPECT_NEAR(mid.r, 0.5f, 1e-6);
    EXPECT_EQ(effects.DrawFade(1500), 1);
    EXPECT_EQ(effects.DrawFade(1501), 0); // a clear target ends the fade by itself
    EXPECT_FALSE(effects.IsFadeActive());
    effects.FadeTo(0, 0, 0, 1, 0, 2000); // no duration: the target at once
    EXPECT_NEAR(effects.GetFadeColor(2000).a, 1.0f, 1e-6);
    EXPECT_EQ(effects.DrawFade(90000), 1); // an opaque target stays
    effects.StopFade();
    EXPECT_EQ(effects.DrawFade(90001), 0);
}

TEST_F(WeatherEffectsTest, TheEmitterSitsAheadOfTheCameraInsideTheMap) {
    struct Case {
        int kind;
        K_Vector3 eye, target;
        K_Vector3 position, size;
    };
    const K_Vector3 north(0, 1, 0);
    const Case cases[] = {
        // Rain: a view-size by L sheet at the eye's height, L ahead of the eye.
        {0, {50, 10, 40}, {50, 40, 0}, {50, 40, 40}, {26, 30, 0}},
        {0, {50, 90, 40}, {50, 120, 0}, {50, 99.99f, 40}, {26, 30, 0}},
        {0, {-5, -50, 40}, {-5, -20, 0}, {0, 0, 40}, {26, 30, 0}},
        // Snow: a 30 x 30 square around that point at the view's top.
        {1, {50, 10, 40}, {50, 40, 0}, {35, 25, 77}, {30, 30, 0}},
        {1, {95, 95, 40}, {95, 125, 0}, {69.99f, 69.99f, 77}, {30, 30, 0}},
        {1, {2, -30, 40}, {2, 0, 0}, {0, 0, 77}, {30, 30, 0}},
    };
    for (const Case& c : cases) {
        K_Vector3 position, size;
        WeatherEffects::PlaceEmitter(c.kind, c.eye, c.target, north, 26.0f, 100.0f, 100.0f, 77.0f,
                                     position, size);
        EXPECT_NEAR(position.x, c.position.x, 1e-3) << c.kind << " " << c.eye.x;
        EXPECT_NEAR(position.y, c.position.y, 1e-3) << c.kind << " " << c.eye.y;
        EXPECT_NEAR(position.z, c.position.z, 1e-3);
        EXPECT_EQ(size.x, c.size.x);
        EXPECT_NEAR(size.y, c.size.y, 1e-3);
    }
    // A snowflake that left the square comes back in from the other side.
    const K_Vector3 p(35, 25, 77), s(30, 30, 0);
    const float wraps[][4] = {{33, 30, 63, 30}, {66, 30, 36, 30}, {40, 20, 40, 50}, {40, 57, 40, 27}};
    for (const auto& w : wraps) {
        K_Vector3 flake(w[0], w[1], 50);
        WeatherEffects::WrapIntoSquare(p, s, flake);
        EXPECT_EQ(flake.x, w[2]);
        EXPECT_EQ(flake.y, w[3]);
    }
}

} // namespace weather_effects_test
