// The weather's rain and snow on the null back end: the level's record names the particle system
// in the program folder's "Effects" folder, the humidity drives the emission, the fall, the
// snow's drift and melting and the sound's volume, the emitter follows the camera, and below the
// threshold the last drops fall out while the sound fades.
#include "WorldMarksFixture.h"

#include "effects/Particle.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleRenderer.h"
#include "formats/ParticleWriter.h"
#include "render/WeatherEffects.h"
#include "render/WeatherPresentation.h"
#include "world/Weather.h"

#include <cmath>
#include <vector>

namespace precipitation_test {

struct SoundCall {
    char what; // 'p' play, 'v' volume, 's' stop
    int32_t event;
    float value;
};
std::vector<SoundCall> g_Sound;
int g_Playing = 0;
uint32_t Play(int32_t event, float volume) {
    g_Sound.push_back({'p', event, volume});
    g_Playing = 1;
    return 77;
}
void SetVolume(uint32_t, float volume) {
    g_Sound.push_back({'v', 0, volume});
}
int IsPlaying(uint32_t handle) {
    return handle == 77 && g_Playing;
}
void Stop(uint32_t, float fade) {
    g_Sound.push_back({'s', 0, fade});
    g_Playing = 0;
}
const PrecipitationSoundHooks kSound = {Play, SetVolume, IsPlaying, Stop};

ParticleEmitterSource Emitter(const char* type, float pitch) {
    ParticleEmitterSource e;
    e.name = "Fall";
    e.typeName = type;
    e.block.m_Kind = 0;
    e.block.m_SpawnShape = 2;
    e.block.m_MaxParticles = 800;
    e.block.m_Speed = 5.0f;
    e.block.m_Pitch = pitch;
    e.block.m_ShapeSize[0] = e.block.m_ShapeSize[1] = 30.0f;
    return e;
}

ParticleTypeSource Type(const char* name, float lifetime) {
    ParticleTypeSource t;
    t.name = name;
    t.block.m_Lifetime = lifetime;
    return t;
}

class PrecipitationTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        ParticleModule::Init();
        ParticleSource rain;
        rain.system.m_Capacity = 800;
        rain.startingEmitters.push_back(Emitter("Drop", -90.0f));
        rain.types.push_back(Type("Drop", 1.5f));
        Write("Effects/Rain.particle", rain);
        ParticleSource snow = rain;
        // The square's corner at the system's position.
        snow.system.m_EmitterOffset[0] = snow.system.m_EmitterOffset[1] = 15.0f;
        snow.startingEmitters[0].typeName = "Flake";
        snow.types[0] = Type("Flake", 3.0f);
        snow.types[0].transforms.push_back({0, "Settled"});
        snow.types[0].block.m_Acceleration[0] = 0.995f; // the drift is held to 1
        snow.types.push_back(Type("Settled", 1.0f));
        Write("Effects/Snow.particle", snow);
        ParticleSource bare = rain; // snow, with nothing to turn into
        Write("Effects/Hail.particle", bare);
        // (id, name, threshold, min speed, max amount, max speed, lightning, sound)
        std::vector<Data_Precipitation>& rows = m_Rows;
        rows.resize(3);
        const char* names[3] = {"Rain", "Snow", "Fog"};
        for (int i = 0; i < 3; ++i) {
            rows[i] = Data_Precipitation{};
            rows[i].m_Id = i;
            rows[i].m_Open2.SetNarrow(names[i]);
            rows[i].m_Open3 = 75;
            rows[i].m_Open4 = i == 0 ? -30 : -4;
            rows[i].m_Open5 = 200;
            rows[i].m_Open6 = i == 0 ? -50 : -8;
            rows[i].m_Open12 = i == 0 ? 105 : -1;
            rows[i].m_Open16 = 0.3f;
            rows[i].m_Open17 = 0.75f;
        }
        LoadRows();
        g_Sound.clear();
        g_Playing = 0;
        gWeatherEffects.Reset();
        gWeatherEffects.SetPrecipitationSoundHooks(&kSound);
        InstallWeatherPresentation(4);
        m_View.m_Eye.Set(64.0f, 20.0f, 40.0f);
        m_View.m_Target.Set(64.0f, 50.0f, 0.0f);
        m_View.m_Forward.Set(0.0f, 1.0f, 0.0f);
        m_View.m_ViewSize = 44.0f;
        m_View.m_WorldWidth = m_View.m_WorldHeight = 128.0f;
        m_View.m_ViewTop = 70.0f;
    }
    void TearDown() override {
        RemoveWeatherPresentation();
        gWeatherEffects.SetPrecipitationSoundHooks(nullptr);
        ParticleRenderer::ClearQueue();
        ParticleModule::Shutdown();
        WorldMarksFixture::TearDown();
    }
    void LoadRows() {
        m_Writer.SetTableRows(kDat_Precipitation, m_Rows);
        LoadData();
    }
    void Write(const char* name, const ParticleSource& source) {
        const std::vector<uint8_t> bytes = ParticleWriter::Build(source);
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // The level of that precipitation kind set up at that humidity, its rain amount as the turn
    // update sets it.
    void StartLevel(uint32_t kind, float humidity) {
        m_Terrain.m_Precipitation = kind;
        m_View.m_Kind = int32_t(kind);
        m_Terrain.m_WeatherValue2 = humidity;
        SetUpLevelWeather(m_Weather, m_Terrain);
        SetHumidity(humidity);
    }
    void SetHumidity(float humidity) {
        m_Weather.m_Humidity = humidity;
        const float t = (humidity - 75.0f) / 25.0f;
        m_Weather.m_RainAmount = float(m_Weather.m_MaxRainAmount) * (t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            m_Time += 50;
            gWeatherEffects.UpdatePrecipitation(m_Weather, m_Time, m_View);
            ParticleRenderer::ClearQueue();
        }
    }
    ParticleEmitter& EmitterOf() {
        ParticleEmitter* pEmitter = gWeatherEffects.GetPrecipitationEmitter();
        EXPECT_NE(pEmitter, nullptr);
        static ParticleEmitter none;
        return pEmitter ? *pEmitter : none;
    }

    std::vector<Data_Precipitation> m_Rows;
    Weather m_Weather;
    PrecipitationView m_View;
    uint32_t m_Time = 1000;
};

TEST_F(PrecipitationTest, RainFallsFasterAndLouderTheWetterItIs) {
    StartLevel(0, 75.0f);
    ASSERT_EQ(gWeatherEffects.HasPrecipitation(), 1) << "Effects/Rain.particle by the record's name";
    // (humidity, fall, volume)
    struct Case {
        float humidity, fall, volume;
    };
    const Case cases[] = {{75.0f, -30.0f, 0.3f}, {87.5f, -40.0f, 0.525f}, {100.0f, -50.0f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.humidity);
        SetHumidity(c.humidity);
        Frames(1);
        ParticleEmitter& emitter = EmitterOf();
        ASSERT_NE(emitter.m_pType, nullptr);
        const float expectedRate = m_Weather.m_RainAmount < 0.001f ? 0.001f : m_Weather.m_RainAmount;
        EXPECT_FLOAT_EQ(emitter.m_Block.m_Rate, expectedRate);
        EXPECT_FLOAT_EQ(emitter.m_pType->m_Block.m_Acceleration[0], 0.0f);
        EXPECT_FLOAT_EQ(emitter.m_pType->m_Block.m_Acceleration[1], 0.0f);
        EXPECT_NEAR(emitter.m_pType->m_Block.m_Acceleration[2], c.fall, 1e-4f);
        // A sheet as wide as the view and as deep as the eye is from the look-at point, centred
        // on that point at the eye's height.
        EXPECT_FLOAT_EQ(emitter.m_Block.m_ShapeSize[0], 44.0f);
        EXPECT_FLOAT_EQ(emitter.m_Block.m_ShapeSize[1], 30.0f);
        const K_Vector3& at = gWeatherEffects.GetPrecipitation().m_Position;
        EXPECT_FLOAT_EQ(at.x, 64.0f);
        EXPECT_FLOAT_EQ(at.y, 50.0f);
        EXPECT_FLOAT_EQ(at.z, 40.0f);
        ASSERT_FALSE(g_Sound.empty());
        EXPECT_NEAR(g_Sound.back().value, c.volume, 1e-5f);
        EXPECT_EQ(gWeatherEffects.GetThunderTimer(), 1) << "a pending thunder plays next frame";
    }
    // One instance started (event 105), the later frames set its volume; one that ended starts
    // again.
    ASSERT_EQ(g_Sound.size(), 3u);
    EXPECT_EQ(g_Sound[0].what, 'p');
    EXPECT_EQ(g_Sound[0].event, 105);
    EXPECT_EQ(g_Sound[1].what, 'v');
    g_Playing = 0;
    Frames(1);
    EXPECT_EQ(g_Sound.back().what, 'p');
    EXPECT_EQ(gWeatherEffects.GetPrecipitationSound(), 77u);

    // Drops fall in front of the camera...
    Frames(20);
    const uint32_t live = gWeatherEffects.GetPrecipitation().GetLiveCount();
    EXPECT_GT(live, 100u);
    for (Particle* p = EmitterOf().GetFirstLive(); p; p = p->m_pNext) {
        ASSERT_LT(p->m_Position.z, 40.01f);
        ASSERT_LE(std::fabs(p->m_Position.x - 64.0f), 22.5f);
    }
    // ...and a drier weather stops them: the sound fades over 1.5 s, the last drops fall out, and
    // then the system rests.
    SetHumidity(74.9f);
    g_Sound.clear();
    Frames(1);
    ASSERT_EQ(g_Sound.size(), 1u);
    EXPECT_EQ(g_Sound[0].what, 's');
    EXPECT_FLOAT_EQ(g_Sound[0].value, 1.5f);
    EXPECT_EQ(gWeatherEffects.GetPrecipitationSound(), 0u);
    EXPECT_EQ(gWeatherEffects.GetPrecipitation().m_Emitting, 0u);
    EXPECT_GT(gWeatherEffects.GetPrecipitation().GetLiveCount(), 0u);
    Frames(60);
    EXPECT_EQ(gWeatherEffects.GetPrecipitation().GetLiveCount(), 0u);
    EXPECT_EQ(gWeatherEffects.GetPrecipitation().m_Finished, 1u);
    EXPECT_EQ(g_Sound.size(), 1u);
    // Wet again: it starts once more.
    SetHumidity(90.0f);
    Frames(10);
    EXPECT_GT(gWeatherEffects.GetPrecipitation().GetLiveCount(), 0u);
}

TEST_F(PrecipitationTest, SnowDriftsFromTheViewsTopAndItsFlakesMeltSoonerWhenWet) {
    StartLevel(1, 80.0f);
    ASSERT_EQ(gWeatherEffects.HasPrecipitation(), 1);
    // (humidity, t)
    const float humidities[] = {75.0f, 85.0f, 100.0f};
    for (float h : humidities) {
        SCOPED_TRACE(h);
        SetHumidity(h);
        const float t = (h - 75.0f) / 25.0f;
        Frames(1);
        ParticleEmitter& emitter = EmitterOf();
        const ParticleType& type = *emitter.m_pType;
        const float fall = -4.0f + (-8.0f + 4.0f) * t;
        EXPECT_NEAR(emitter.m_Block.m_Speed, std::fabs(fall), 1e-5f) << "launched at the fall speed";
        EXPECT_FLOAT_EQ(type.m_Block.m_Acceleration[2], 0.0f);
        EXPECT_NEAR(emitter.m_Block.m_PitchVariance, 45.0f - 25.0f * t, 1e-4f);
        const ParticleType* pSettled = type.GetTransformTarget(0);
        ASSERT_NE(pSettled, nullptr);
        EXPECT_NEAR(pSettled->m_Block.m_Lifetime, 1.0f - 0.8f * t, 1e-5f);
        EXPECT_NEAR(pSettled->m_Block.m_LifetimeVariance, std::fmin(0.5f - 0.45f * t, 1.0f - 0.8f * t), 1e-5f);
        // A 30 x 30 square from the look-at point less 15, at the top of the view.
        EXPECT_FLOAT_EQ(emitter.m_Block.m_ShapeSize[0], 30.0f);
        const K_Vector3& at = gWeatherEffects.GetPrecipitation().m_Position;
        EXPECT_FLOAT_EQ(at.x, 49.0f);
        EXPECT_FLOAT_EQ(at.y, 35.0f);
        EXPECT_FLOAT_EQ(at.z, 70.0f);
    }
    // The drift wanders by at most 0.01 a frame and is held to 1.
    float x = EmitterOf().m_pType->m_Block.m_Acceleration[0];
    for (int i = 0; i < 50; ++i) {
        Frames(1);
        const float now = EmitterOf().m_pType->m_Block.m_Acceleration[0];
        ASSERT_LE(std::fabs(now - x), 0.01f + 1e-6f);
        ASSERT_LE(now, 1.0f);
        x = now;
    }
    // The camera moves on: flakes left behind come back in from the other side, so the square
    // stays full around the new view.
    ASSERT_GT(gWeatherEffects.GetPrecipitation().GetLiveCount(), 0u);
    m_View.m_Eye.x += 12.0f;
    m_View.m_Target.x += 12.0f;
    Frames(1);
    const K_Vector3& at = gWeatherEffects.GetPrecipitation().m_Position;
    for (Particle* p = EmitterOf().GetFirstLive(); p; p = p->m_pNext) {
        if (p->m_pType != EmitterOf().m_pType) continue;
        ASSERT_GE(p->m_Position.x, at.x - 1.0f);
        ASSERT_LE(p->m_Position.x, at.x + 31.0f);
    }
    EXPECT_TRUE(g_Sound.empty()) << "snow's record has no sound";
}

TEST_F(PrecipitationTest, WhatIsMissingLetsNothingFallAndNothingBreak) {
    // Snow whose flake turns into nothing: the flake's values are not set, the rest is.
    m_Rows[1].m_Open2.SetNarrow("Hail");
    LoadRows();
    StartLevel(1, 100.0f);
    ASSERT_EQ(gWeatherEffects.HasPrecipitation(), 1);
    Frames(5);
    EXPECT_EQ(EmitterOf().m_pType->GetTransformTarget(0), nullptr);
    EXPECT_NEAR(EmitterOf().m_Block.m_Speed, 8.0f, 1e-5f);
    EXPECT_FLOAT_EQ(EmitterOf().m_pType->m_Block.m_Lifetime, 1.5f);
    EXPECT_GT(gWeatherEffects.GetPrecipitation().GetLiveCount(), 0u);
    // A record naming no file: no system, nothing happens.
    StartLevel(2, 100.0f);
    EXPECT_EQ(gWeatherEffects.HasPrecipitation(), 0);
    Frames(5);
    EXPECT_EQ(gWeatherEffects.GetPrecipitation().GetLiveCount(), 0u);
    EXPECT_EQ(gWeatherEffects.GetPrecipitationEmitter(), nullptr);
    // Switched off weather or a humidity that is not a number draws nothing either.
    StartLevel(0, 100.0f);
    m_Weather.SetEnabled(0);
    m_Weather.m_Humidity = 100.0f;
    Frames(5);
    EXPECT_EQ(gWeatherEffects.GetPrecipitation().GetLiveCount(), 0u);
    m_Weather.SetEnabled(1);
    m_Weather.m_Humidity = std::nanf("");
    Frames(5);
    EXPECT_EQ(gWeatherEffects.GetPrecipitation().GetLiveCount(), 0u);
    EXPECT_TRUE(g_Sound.empty());
    // Released with the presentation: the system goes and a playing sound stops at once.
    SetHumidity(100.0f);
    Frames(1);
    ASSERT_EQ(g_Sound.size(), 1u);
    RemoveWeatherPresentation();
    EXPECT_EQ(gWeatherEffects.HasPrecipitation(), 0);
    ASSERT_EQ(g_Sound.size(), 2u);
    EXPECT_EQ(g_Sound[1].what, 's');
    EXPECT_FLOAT_EQ(g_Sound[1].value, 0.0f);
    InstallWeatherPresentation(4);
}

} // namespace precipitation_test
