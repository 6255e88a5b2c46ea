// The cloud layers: noise bytes against an independent script for fixed seeds, one to four
// octaves composed into the texture, the cover's extremes and the base picture's size rule.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "render/CloudLayers.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace cloud_layers_test {

std::vector<uint32_t> ScriptBytes(uint32_t n, uint32_t seed) {
    std::string out;
    const std::string script = std::string(KAIDOMAR_SOURCE_DIR) + "/tests/render/cloud_noise.py";
    EXPECT_EQ(testing_support::RunCommand("python3 '" + script + "' " + std::to_string(n) + " " +
                                              std::to_string(seed),
                                          &out),
              0);
    std::istringstream words(out);
    std::vector<uint32_t> bytes;
    for (std::string w; words >> w;) bytes.push_back(uint32_t(std::stoul(w, nullptr, 16)));
    return bytes;
}

TEST(CloudNoiseTest, NoiseBytesEqualTheIndependentScript) {
    struct Case {
        uint32_t n, seed;
    };
    const Case cases[] = {{16, 1}, {32, 12345}, {16, 4000000001u}, {64, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.seed);
        std::vector<float> grid((c.n + 1) * (c.n + 1), 9.0f);
        std::vector<uint32_t> texels(c.n * c.n, 0x00000000u);
        CloudLayers::DiamondSquareNoise(grid.data(), c.n, c.seed, 1.0f, 0.7f);
        // The field tiles: the last row and column repeat the first.
        for (uint32_t i = 0; i <= c.n; ++i) {
            EXPECT_EQ(grid[c.n * (c.n + 1) + i], grid[i]);
            EXPECT_EQ(grid[i * (c.n + 1) + c.n], grid[i * (c.n + 1)]);
        }
        CloudLayers::StoreNoise(grid.data(), c.n, texels.data(), 0);
        std::vector<uint32_t> bytes;
        for (uint32_t t : texels) {
            bytes.push_back(t >> 24);
            EXPECT_EQ(t & 0x00FFFF00u, 0u);
            EXPECT_EQ(t & 0xFFu, 0xFFu);
        }
        EXPECT_EQ(bytes, ScriptBytes(c.n, c.seed));
    }
    // A side that is no power of two is left alone.
    std::vector<float> grid(13 * 13, 9.0f);
    CloudLayers::DiamondSquareNoise(grid.data(), 12, 1, 1.0f, 0.7f);
    EXPECT_EQ(grid[0], 9.0f);
}

class CloudLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }
    void TearDown() override {
        layers.Release();
        Rasterizer::Shutdown();
    }
    CloudLayers layers;
};

TEST_F(CloudLayersTest, OneToFourOctavesComposeIntoTheTexture) {
    for (uint32_t octaves = 1; octaves <= 4; ++octaves) {
        SCOPED_TRACE(octaves);
        ASSERT_EQ(layers.Init(K_String("varncloudtexture"), 1000, octaves, 0.99f), 1);
        const uint32_t side = 16u << (octaves - 1);
        EXPECT_EQ(layers.GetCloudTexture().GetSide(), side);
        EXPECT_EQ(layers.GetOctaveCount(), int(octaves) - 1);
        layers.Update(1000, 0.0f, 0); // composes now (countdown 0), then every sixth update
        const uint32_t* p = layers.GetCloudTexture().GetPixels();
        // Every texel grey with alpha 255; cover 0 leaves bright and dark patches.
        uint32_t low = 255, high = 0;
        for (uint32_t i = 0; i < side * side; ++i) {
            const uint32_t l = p[i] >> 24;
            EXPECT_EQ(p[i], (l << 24) | (l << 16) | (l << 8) | 0xFFu);
            low = std::min(low, l), high = std::max(high, l);
        }
        EXPECT_LT(low, high);
        if (octaves == 1) {
            // One octave: its blend alone (timer full: field A), through the falloff curve.
            const uint32_t* o = layers.GetOctave(0);
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t a = o[i] >> 24;
                EXPECT_EQ((o[i] >> 8) & 0xFF, a);
                const float h = (1.0f - std::pow(0.99f, float(a))) * (255.0f - 96.0f) + 96.0f;
                EXPECT_NEAR(float(p[i] >> 24), h, 1.0f);
            }
        }
        // Overcast: cover 1 is a uniform 96 (half of it, but at least 85, when dark).
        for (int dark = 0; dark < 2; ++dark) {
            for (int i = 0; i < 6; ++i) layers.Update(1100 + 100 * uint32_t(i), 1.0f, dark);
            for (uint32_t i = 0; i < side * side; ++i) ASSERT_EQ(p[i] >> 24, dark ? 85u : 96u) << i;
        }
    }
}

TEST_F(CloudLayersTest, WithoutAPictureTheBaseModeIsBlack) {
    // No "textures\baseClouds.tga" in the program folder: the base stays black, and the grey
    // at cover 0 is (1 - falloff[0]) x 159 + 96 = 96.
    ASSERT_EQ(layers.Init(K_String("varncloudtexture"), 0, 0, 0.99f), 1);
    EXPECT_EQ(layers.GetCloudTexture().GetSide(), 64u);
    layers.Update(100, 0.0f, 0);
    const uint32_t* p = layers.GetCloudTexture().GetPixels();
    for (uint32_t i = 0; i < 64 * 64; ++i) ASSERT_EQ(p[i], 0x606060FFu) << i;
}

TEST_F(CloudLayersTest, TheDemoPictureThroughTheBaseMode) {
    // The program folder holds the demo's picture, built from its readable source.
    testing_support::TempDir game;
    const std::string source =
        std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/terrain/textures/baseClouds.tga.src";
    std::filesystem::create_directories(game.Native("textures"));
    ASSERT_EQ(testing_support::RunCommand(std::string("'") + KDATA_PATH + "' tga build '" + source +
                                              "' '" + game.Native("textures/baseClouds.tga") + "'",
                                          nullptr),
              0);
    const std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(game.Path());
    RefreshProgramDirectory();
    const int made = layers.Init(K_String("varncloudtexture"), 0, 0, 0.99f);
    std::filesystem::current_path(start);
    RefreshProgramDirectory();
    ASSERT_EQ(made, 1);
    layers.Update(100, 0.25f, 0);
    // Grey trunc((1 - 0.99^b) x 159 + 96), b = the picture's top byte less 0.25 x 255.
    std::ifstream in(source);
    std::string word;
    while (in >> word && word != "pixels") {
    }
    const uint32_t* p = layers.GetCloudTexture().GetPixels();
    for (uint32_t i = 0; i < 64 * 64 && in >> word; ++i) {
        const float top = float(std::stoul(word, nullptr, 16) >> 24);
        const float b = std::clamp(top - 0.25f * 255.0f, 0.0f, 255.0f);
        const float grey = (1.0f - std::pow(0.99f, float(uint32_t(b)))) * 159.0f + 96.0f;
        ASSERT_NEAR(float(p[i] >> 24), grey, 1.0f) << i;
    }
}

} // namespace cloud_layers_test
