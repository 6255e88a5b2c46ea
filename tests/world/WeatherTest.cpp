// The weather's turn update (range, targets, steps, lightning timing, cloud-shadow speed), its
// script steering and its saved part laid out by hand, with the refusals of bad parts.
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Random.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Terrain.h"
#include "world/Weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace weather_test {

// Fixture for the weather tests. Each one sets fields on a Weather joined to a Terrain, then
// either runs game turns of 100 ms through Turn or passes the saved part through files in a
// temporary directory. The terrain is never given a grid: only its weather fields are used.
class WeatherTest : public ::testing::Test {
protected:
    // Builds the process-wide objects first, as the lines after it use the random stream and the
    // timer. The weather is then assigned afresh, so nothing it took on while the fixture was
    // constructed carries over, and the terrain is attached last, to that fresh object.
    void SetUp() override {
        game_globals::BuildDatLoader();
        game_globals::BuildRand();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        // A fixed seed makes the sequence of random targets and lightning delays the same on every
        // run.
        gWeatherRand.Seed(1234);
        gGameTimer.Reset();
        gGameTimer.Start(0, 100);
        weather = Weather();
        weather.SetTerrain(&terrain);
    }
    // The loader is global and outlives the fixture, so a table file loaded by one test would
    // still answer in the next.
    void TearDown() override { gDatLoader.Clear(); }
    // One game turn of 100 ms, then the weather's update.
    void Turn() {
        m_Now += 100;
        // The timer takes an absolute time, so m_Now has to keep growing from the 0 given to
        // Start; the first turn ends at 100.
        gGameTimer.AdvanceTurn(m_Now, 100);
        weather.Update();
    }
    // Saves the weather and returns the raw bytes. The file is closed before it is read back, so
    // that everything written has reached it. The checks are EXPECT because ASSERT can't be used
    // in a function that returns a value.
    std::vector<uint8_t> Saved(int expansion) {
        K_File file;
        EXPECT_EQ(file.Create(m_Dir.Engine("weather.bin").c_str()), 1);
        EXPECT_EQ(weather.Save(file, expansion), 1);
        file.Close();
        const std::string bytes = m_Dir.ReadFile("weather.bin");
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // Hands back the result of Weather::Load unchecked, since some callers expect a refusal.
    // pExpansion may be null.
    int Load(const std::vector<uint8_t>& bytes, Weather& into, int* pExpansion) {
        m_Dir.WriteFile("in.bin", std::string(bytes.begin(), bytes.end()));
        K_File file;
        EXPECT_EQ(file.Open(m_Dir.Engine("in.bin").c_str()), 1);
        return into.Load(file, pExpansion);
    }

    Terrain terrain;
    Weather weather;
    uint32_t m_Now = 0;
    testing_support::TempDir m_Dir;
};

// With both ends of the range at 30, any new target must again be 30, so the humidity has one
// place to come to rest.
TEST_F(WeatherTest, ANarrowRangeSettlesAndStopsTheClouds) {
    weather.m_HumidityMin = weather.m_HumidityMax = 30;
    terrain.m_WeatherValue1 = 100.0f;
    weather.SetHumidity(80.0f); // the target is held to the range at once
    EXPECT_EQ(weather.m_Humidity, 80.0f);
    EXPECT_EQ(weather.m_TargetHumidity, 30.0f);
    // 20000 turns of 100 ms are 2000 s, enough for many changes of target; the exact comparison
    // afterwards also rules out swinging around 30.
    for (int i = 0; i < 20000; ++i) Turn();
    EXPECT_EQ(weather.m_Humidity, 30.0f);
    EXPECT_EQ(weather.m_TargetHumidity, 30.0f);
    EXPECT_EQ(terrain.m_RainLevel, 0.0f); // t = 0 with min = max
}

TEST_F(WeatherTest, TheHumidityNeverPassesItsTargetAndTheStepFollowsIt) {
    weather.m_HumidityMin = 20;
    weather.m_HumidityMax = 90;
    weather.m_Humidity = 50.0f;
    float target = weather.m_TargetHumidity;
    float previous = weather.m_Humidity;
    int changes = 0;
    for (int i = 0; i < 30000; ++i) {
        Turn();
        // A change is noticed by value only: a new target equal to the old one passes unseen and
        // isn't counted.
        if (weather.m_TargetHumidity != target) {
            ++changes;
            target = weather.m_TargetHumidity;
            // The sign chosen with the target, from the humidity at that moment.
            EXPECT_EQ(weather.m_HumidityStep > 0, target > previous) << i;
            EXPECT_GE(std::fabs(weather.m_HumidityStep), 0.005f);
            EXPECT_LE(std::fabs(weather.m_HumidityStep), 0.01f);
        }
        // Between the previous humidity and the target, never beyond.
        const float low = std::fmin(previous, target), high = std::fmax(previous, target);
        EXPECT_GE(weather.m_Humidity, low) << i;
        EXPECT_LE(weather.m_Humidity, high) << i;
        EXPECT_GE(target, 20.0f);
        EXPECT_LE(target, 90.0f);
        // Updated last, so that at the top of the next turn it still holds the humidity from
        // before that turn's step, which the sign and range checks need.
        previous = weather.m_Humidity;
    }
    // 30000 turns are 3000 s; at 125 s at most between targets that makes about 24 changes, so 10
    // leaves a wide margin.
    EXPECT_GT(changes, 10); // every 115..125 s
}

TEST_F(WeatherTest, OneLightningAMinuteOrThreeAfterTheFirstFourSeconds) {
    weather.m_MaxLightning = 1;
    weather.m_LightningThreshold = 75;
    // The closed range holds the humidity at 100, above the threshold of 75, for the whole run; a
    // drifting humidity could stop the lightning and stretch the gaps.
    weather.m_HumidityMin = weather.m_HumidityMax = 100;
    weather.SetHumidity(100.0f);
    std::vector<uint32_t> flashes;
    for (int i = 0; i < 6000; ++i) { // 10 minutes
        Turn();
        ASSERT_EQ(weather.m_LightningCount, 1);
        if (weather.m_FlashRequest) {
            flashes.push_back(m_Now);
            EXPECT_EQ(weather.m_FlashKind, 0);
            EXPECT_EQ(weather.m_HasStrikePosition, 0);
            // Clearing the request makes the next nonzero value a new flash rather than the same
            // one seen again.
            weather.m_FlashRequest = 0; // the drawing side takes it
        }
    }
    // With the longest gaps the flashes fall at 4.1, 184.1, 364.1 and 544.1 s, so 600 s hold at
    // least four.
    ASSERT_GE(flashes.size(), 4u);
    EXPECT_EQ(flashes[0], 4100u); // started on the first turn, 4000 ms on
    for (size_t i = 1; i < flashes.size(); ++i) {
        EXPECT_GE(flashes[i] - flashes[i - 1], 60000u);
        EXPECT_LE(flashes[i] - flashes[i - 1], 180000u);
    }
}

TEST_F(WeatherTest, ScriptSteering) {
    weather.m_HumidityMin = 40;
    weather.m_HumidityMax = 60;
    weather.m_Humidity = 50.0f;
    struct Case {
        uint32_t h;
        int32_t override;
        float target;
    };
    // An override lifts the level's range; without one the target is held to it.
    const Case cases[] = {{90, 0, 60.0f}, {90, 95, 90.0f}, {150, 1, 100.0f}, {10, 0, 40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        EXPECT_EQ(weather.SetTargetHumidity(c.h, c.override), 5);
        EXPECT_EQ(weather.m_TargetHumidity, c.target);
        EXPECT_EQ(weather.m_OverrideTarget, c.override);
        // (interval 120000 +- 5000) / 5 ms, reached after a hundredth of that in updates.
        EXPECT_GE(weather.m_TargetTimer, 23000);
        EXPECT_LE(weather.m_TargetTimer, 25000);
        // One update takes 100 ms: a timer of 24000 means 240 updates, and a target of 90 then
        // needs a step of 40 / 240 = 0.1667. The humidity stays at 50 through all cases, as
        // SetTargetHumidity changes only the target and the step.
        const float updates = float(weather.m_TargetTimer / 100);
        EXPECT_FLOAT_EQ(weather.m_HumidityStep, (c.target - 50.0f) / updates);
    }
    weather.m_OverrideTarget = 0;
    weather.m_TargetHumidity = 45.0f;
    weather.Dry();
    EXPECT_EQ(weather.m_TargetHumidity, 44.0f);
    // One call takes 0.35 off the humidity at once, 50 to 49.65, besides lowering the target from
    // 45 to 44.
    EXPECT_FLOAT_EQ(weather.m_Humidity, 49.65f);
    EXPECT_EQ(weather.m_HumidityStep, -0.03f);
    weather.DryStrongly();
    EXPECT_EQ(weather.m_TargetHumidity, 40.0f); // 49.65 - 50 held to the range
    EXPECT_EQ(weather.m_HumidityStep, -0.05f);
    // Switched off: dry and still; steering is ignored.
    weather.SetEnabled(0);
    EXPECT_EQ(weather.m_Humidity, 0.0f);
    weather.SetHumidity(70.0f);
    EXPECT_EQ(weather.m_Humidity, 0.0f);
    // No maximum amount: no rain fraction rather than a division by zero.
    weather.m_MaxRainAmount = 0;
    // A nonzero amount matters here: with 0 the result could be 0 without the maximum being looked
    // at.
    weather.m_RainAmount = 5.0f;
    EXPECT_EQ(weather.GetRainFraction(), 0.0f);
}

// The hooks are plain function pointers and carry no state, so the names they receive are gathered
// in a global, which the test clears before use.
std::vector<std::string> g_Asked;
// A made-up address that is only compared, never to be dereferenced.
K_Texture* const kClouds = reinterpret_cast<K_Texture*>(0x1000);
void RecordSystem(const K_String& name) {
    // A null narrow string is recorded as empty, because building a std::string from null is
    // undefined.
    g_Asked.push_back(name.GetNarrow() ? name.GetNarrow() : "");
}
K_Texture* CloudTexture() {
    return kClouds;
}
uint32_t CloudRepeat() {
    return 128;
}
const WeatherPresentationHooks kHooks = {RecordSystem, nullptr,     nullptr,
                                         CloudTexture, CloudRepeat, nullptr};

TEST_F(WeatherTest, TheLevelsRecordAndWeatherValues) {
    // Data_Precipitation row 1: name, threshold (3), minimum speed (4), maximum amount (5),
    // maximum speed (6), lightning allowed (7), sound (12), maximum lightning (14), volumes.
    std::vector<Data_Precipitation> rows(2);
    for (Data_Precipitation& row : rows) row = Data_Precipitation{};
    rows[1].m_Id = 1;
    rows[1].m_Open2.SetNarrow("Snow");
    rows[1].m_Open3 = 80;
    rows[1].m_Open4 = -4;
    rows[1].m_Open5 = 150;
    rows[1].m_Open6 = -8;
    rows[1].m_Open7 = 0;
    rows[1].m_Open12 = 41;
    rows[1].m_Open14 = 6;
    rows[1].m_Open16 = 0.25f;
    rows[1].m_Open17 = 0.5f;
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Precipitation, rows);
    const std::vector<uint8_t> bytes = writer.Build();
    m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
    K_String path;
    path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
    ASSERT_EQ(gDatLoader.Load(path), 1);

    terrain.m_Precipitation = 1;
    terrain.m_WeatherValue2 = 55.0f;
    terrain.m_WeatherValue3 = 20.7f;
    terrain.m_WeatherValue4 = 10.0f; // below the minimum: the range closes at it
    g_Asked.clear();
    Weather::SetPresentationHooks(&kHooks);
    SetUpLevelWeather(weather, terrain);
    // The hooks belong to the class, not to one object, so they must be taken out again or later
    // tests would call them.
    Weather::SetPresentationHooks(nullptr);
    EXPECT_EQ(g_Asked, std::vector<std::string>{"Snow"});
    const WeatherRecord& r = weather.GetRecord();
    EXPECT_EQ(r.m_MinSpeed, -4);
    EXPECT_EQ(r.m_MaxSpeed, -8);
    EXPECT_EQ(r.m_LightningAllowed, 0);
    EXPECT_EQ(r.m_SoundEvent, 41);
    EXPECT_EQ(weather.m_RainThreshold, 80u);
    EXPECT_EQ(weather.m_LightningThreshold, 80u);
    EXPECT_EQ(weather.m_MaxRainAmount, 150); // 150 / (5 - 4)
    EXPECT_EQ(weather.m_MaxLightning, 6);
    EXPECT_EQ(weather.m_SoundVolumeLow, 0.25f);
    EXPECT_EQ(weather.m_SoundVolumeHigh, 0.5f);
    // 20.7 is truncated to 20, and the upper value of 10 is raised to meet it. The humidity keeps
    // its 55 although that lies outside the range; only the target is pulled to 20.
    EXPECT_EQ(weather.m_HumidityMin, 20u);
    EXPECT_EQ(weather.m_HumidityMax, 20u);
    EXPECT_EQ(weather.m_Humidity, 55.0f);
    EXPECT_EQ(weather.m_TargetHumidity, 20.0f);
    EXPECT_EQ(terrain.m_pCloudTexture, kClouds);
    EXPECT_EQ(terrain.m_CloudRepeat, 128u);
    // At lower detail the maximum amount shrinks: 150 / (5 - 2).
    weather.Init(2);
    EXPECT_EQ(weather.m_MaxRainAmount, 50);
    // A detail of 9 acts like 4, 150 / (5 - 4); used as it is, it would give a negative divisor.
    weather.Init(9);
    EXPECT_EQ(weather.m_MaxRainAmount, 150);
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Lays out each word lowest byte first by shifting, whatever the host's byte order: 0x80000064
// becomes 64 00 00 80.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

// The two forms differ in the first word, where the expansion form sets the top bit on version
// 100, and in the enabled word that follows only there: 24 bytes against 28.
TEST_F(WeatherTest, TheSavedPartWordByWord) {
    weather.m_Enabled = 1;
    weather.m_Humidity = 62.5f;
    weather.m_RainAmount = 12.25f;
    weather.m_TargetHumidity = 80.0f;
    weather.m_LightningCount = 3;
    weather.m_OverrideTarget = -7;
    const std::vector<uint8_t> plain =
        Words({100, Bits(62.5f), Bits(12.25f), Bits(80.0f), 3, uint32_t(-7)});
    const std::vector<uint8_t> expansion =
        Words({0x80000064u, 1, Bits(62.5f), Bits(12.25f), Bits(80.0f), 3, uint32_t(-7)});
    EXPECT_EQ(Saved(0), plain);
    EXPECT_EQ(Saved(1), expansion);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        Weather loaded;
        loaded.m_Enabled = 7; // kept from before when the part has no word for it
        // Neither form yields -1, so a load that left the flag alone would show.
        int flag = -1;
        ASSERT_EQ(Load(e ? expansion : plain, loaded, &flag), 1);
        EXPECT_EQ(flag, e);
        EXPECT_EQ(loaded.m_Enabled, e ? 1u : 7u);
        EXPECT_EQ(loaded.m_Humidity, 62.5f);
        EXPECT_EQ(loaded.m_RainAmount, 12.25f);
        EXPECT_EQ(loaded.m_TargetHumidity, 80.0f);
        EXPECT_EQ(loaded.m_LightningCount, 3);
        EXPECT_EQ(loaded.m_OverrideTarget, -7);
    }
}

TEST_F(WeatherTest, BadPartsAreRefusedWithTheirReason) {
    const uint32_t nan = Bits(std::numeric_limits<float>::quiet_NaN());
    const uint32_t inf = Bits(std::numeric_limits<float>::infinity());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Offsets count bytes from the start of the part to the word at fault: in the expansion form
    // the target follows four words, hence 16. NaN needs its own cases because every ordered
    // comparison with it is false, so a test for too low or too high would let it through.
    const Case cases[] = {
        {"version 101", Words({101, 0, 0, 0, 0, 0}), "version is not 100 (offset 4)"},
        {"short", Words({100, 0, 0, 0, 0}), "short part"},
        {"two bytes", {0x64, 0}, "short version"},
        {"NaN humidity", Words({100, nan, 0, 0, 0, 0}), "humidity outside 0..100 (offset 4)"},
        {"humidity 101", Words({100, Bits(101.0f), 0, 0, 0, 0}), "humidity outside 0..100"},
        {"negative humidity", Words({100, Bits(-1.0f), 0, 0, 0, 0}), "humidity outside"},
        {"infinite rain", Words({100, 0, inf, 0, 0, 0}), "rain amount not finite (offset 8)"},
        {"NaN target", Words({0x80000064u, 1, 0, 0, nan, 0, 0}),
         "target outside 0..100 (offset 16)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Weather loaded;
        loaded.m_Humidity = 33.0f;
        // Without this, the reason left by the previous case could satisfy the search below.
        K_ClearLastRefusal();
        EXPECT_EQ(Load(c.bytes, loaded, nullptr), 0);
        EXPECT_NE(K_GetLastRefusal().find(c.reason), std::string::npos) << K_GetLastRefusal();
        EXPECT_NE(K_GetLastRefusal().find("Weather load failed"), std::string::npos);
        // Load must check its values before storing them: even when the fault lies in a later
        // word, the humidity read earlier may not replace the 33.
        EXPECT_EQ(loaded.m_Humidity, 33.0f); // nothing half-read
    }
}

} // namespace weather_test
