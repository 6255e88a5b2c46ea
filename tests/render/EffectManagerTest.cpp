// Effects on the null back end: definitions from the program folder's "Effects" folder, the
// full pool refusing, the map clamp, timed moves, the particle hooks' water and fog rules.
#include "WorldMarksFixture.h"

#include "effects/Particle.h"
#include "effects/ParticleModule.h"
#include "formats/ParticleWriter.h"
#include "render/EffectManager.h"

namespace effect_manager_test {

// Exercises the effect manager with one usable row and one without a file, on the terrain of the
// base fixture. Creation, release, the pool limit and timed moves go through the manager and its
// effects, while the two particle hooks are called directly with made-up particles and systems.
// The database must be loaded and set before Init, and the particle module has to outlive the
// effect manager.
class EffectManagerTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        ParticleModule::Init();
        effect_manager_globals::BuildEffectManager();
        const std::vector<uint8_t> bytes = ParticleWriter::Build(ParticleSource());
        m_Dir.WriteFile("Effects/Smoke.kps", std::string(bytes.begin(), bytes.end()));
        std::vector<Data_Effects> rows(2);
        rows[0] = Data_Effects{};
        rows[0].m_Id = 5;
        rows[0].m_FileName.SetNarrow("Smoke.kps");
        // These three values are read back below from the loaded particle definition, as its
        // detail level 3 and its two flags.
        rows[0].m_Open4 = 3, rows[0].m_Open5 = 1, rows[0].m_Open7 = 1;
        rows[1] = Data_Effects{};
        rows[1].m_Id = 6; // no file
        m_Writer.SetTableRows(kDat_Effects, rows);
        LoadData();
        gEffectManager.SetDatabase(&gDatLoader);
        gEffectManager.SetTerrain(&m_Terrain);
        ASSERT_EQ(gEffectManager.Init(), 1);
    }
    void TearDown() override {
        effect_manager_globals::DestroyEffectManager();
        ParticleModule::Shutdown();
        WorldMarksFixture::TearDown();
    }
};

TEST_F(EffectManagerTest, DefinitionsPoolsAndHooks) {
    // The fixture has already started the manager, so this call must refuse and leave the running
    // pools alone for the rest of the test.
    EXPECT_EQ(gEffectManager.Init(), 0) << "a second start-up while the pools exist";
    EXPECT_EQ(ParticleHooks::GetSystemHook(), EffectSystemHook);
    EXPECT_EQ(gEffectManager.CreateEffect(6, nullptr), nullptr) << "a row without a file";
    EXPECT_EQ(gEffectManager.CreateEffect(700, nullptr), nullptr) << "an id past the table";
    Effect* pSlot = nullptr;
    Effect* pEffect = gEffectManager.CreateEffect(5, &pSlot);
    ASSERT_NE(pEffect, nullptr);
    EXPECT_EQ(pSlot, pEffect);
    const ParticleSystem* pDefinition = ParticleModule::GetDefinition(gEffectManager.GetDefinition(5));
    ASSERT_NE(pDefinition, nullptr);
    EXPECT_EQ(pDefinition->m_DetailLevel, 3u);
    EXPECT_EQ(pDefinition->m_Droppable, 1u);
    EXPECT_EQ(pDefinition->m_Optional, 1u);
    EXPECT_EQ(pEffect->GetKind(), uint32_t(kObjectKindEffect));
    gEffectManager.ReleaseEffect(pEffect);
    EXPECT_EQ(pSlot, nullptr) << "the creator's pointer is cleared";

    // A full pool refuses and changes nothing.
    for (uint32_t i = 0; i < EffectManager::kWorldEffectCount; ++i)
        ASSERT_NE(gEffectManager.CreateEffect(5, nullptr), nullptr) << i;
    // pSlot is null from the release above, so the next check shows that a refused creation does
    // not write to the creator's pointer.
    EXPECT_EQ(gEffectManager.CreateEffect(5, &pSlot), nullptr);
    EXPECT_EQ(pSlot, nullptr);
    EXPECT_EQ(gEffectManager.GetActiveCount(), EffectManager::kWorldEffectCount);
    EXPECT_EQ(gEffectManager.GetWorldPool().GetActiveCount(), EffectManager::kWorldEffectCount);
    // Reset gives back all effects at once, without a ReleaseEffect for each, and empties the
    // world's particle pool along with them.
    gEffectManager.Reset();
    EXPECT_EQ(gEffectManager.GetFreeCount(), EffectManager::kWorldEffectCount);
    EXPECT_EQ(gEffectManager.GetWorldPool().GetActiveCount(), 0u);

    // The explicit shutdown shows that the hooks are taken out with the manager; TearDown still
    // destroys the manager afterwards.
    gEffectManager.Shutdown();
    EXPECT_EQ(ParticleHooks::GetCollisionHook(), nullptr);
}

TEST_F(EffectManagerTest, PositionsAreClampedToTheMapAndTimedMovesLandExactly) {
    // The terrain is rebuilt inside the same object, so the pointer handed to the manager in SetUp
    // stays good.
    m_Terrain.Release();
    ASSERT_EQ(m_Terrain.Create(256, 256), 1); // 512 x 512
    Effect* pEffect = gEffectManager.CreateEffect(5, nullptr);
    ASSERT_NE(pEffect, nullptr);
    // The bounds lie 0.01 inside the map: -5 becomes 0.01 and 1000 becomes 512 - 0.01 = 511.99.
    // Height is not clamped.
    pEffect->SetPositionXYZ(-5.0f, 1000.0f, 3.0f);
    EXPECT_FLOAT_EQ(pEffect->m_pParticleSystem->m_Position.x, 0.01f);
    EXPECT_FLOAT_EQ(pEffect->m_pParticleSystem->m_Position.y, 511.99f);
    EXPECT_FLOAT_EQ(pEffect->m_pParticleSystem->m_Position.z, 3.0f);

    SetGameTime(1000);
    // The move starts at the current game time, 1000, and lasts 1000. At 1500 it is half done: x =
    // 10 + 20 / 2 = 20, y = 10 + 40 / 2 = 30, z = 4 / 2 = 2.
    pEffect->SetMove(K_Vector3(10, 10, 0), K_Vector3(30, 50, 4), 1000);
    SetGameTime(1500);
    pEffect->UpdateAttachment();
    EXPECT_FLOAT_EQ(pEffect->m_Position.x, 20.0f);
    EXPECT_FLOAT_EQ(pEffect->m_Position.y, 30.0f);
    EXPECT_FLOAT_EQ(pEffect->m_Position.z, 2.0f);
    SetGameTime(2000);
    pEffect->UpdateAttachment();
    // Compared exactly, unlike the halfway point: the end must be the target itself, without
    // rounding left over, and a duration of 0 marks the move as finished.
    EXPECT_EQ(pEffect->m_Position.x, 30.0f);
    EXPECT_EQ(pEffect->m_Position.y, 50.0f);
    EXPECT_EQ(pEffect->m_MoveDuration, 0u);
}

TEST_F(EffectManagerTest, ParticlesLandOnTheWaterAboveLowerGroundAndFadeInTheFog) {
    // Columns 0 to 4 at 2 units a cell put the water over x = 0 to 8, so the case at x = 3 falls
    // on it and the one at x = 20 on dry ground.
    for (uint32_t row = 0; row <= 16; ++row)
        for (uint32_t col = 0; col <= 4; ++col) m_Terrain.GetVertex(col, row)->m_WaterRegion = 3;
    m_Terrain.GetWaterLevels().AddTail(WaterLevel{3, 5.0f});
    struct Case {
        float x;
        int result;
        uint32_t key;
        float z;
    };
    // Water at level 5 stops the particle at 5.1, 0.1 above the surface, and sets the key to 1;
    // dry ground gives key 0 and a height of 0.01.
    const Case cases[] = {{3.0f, 1, 1, 5.1f}, {20.0f, 1, 0, 0.01f}};
    for (const Case& c : cases) {
        Particle particle;
        particle.m_Velocity.Set(1, 2, 3);
        K_Vector3 hit, normal;
        // Starts at a value neither case expects, so the check fails if the hook leaves the key
        // unwritten.
        uint32_t key = 7;
        const int result = EffectCollisionHook(K_Vector3(c.x, 6, 10), K_Vector3(c.x, 6, -1), hit,
                                               normal, key, particle);
        EXPECT_EQ(result, c.result) << c.x;
        EXPECT_EQ(key, c.key) << c.x;
        EXPECT_NEAR(hit.z, c.z, 1e-4f) << c.x;
        // Only a landing on water is checked for a stopped particle: its bounce count goes to 8
        // and its x velocity from 1 to 0.
        if (c.key == 1) {
            EXPECT_EQ(particle.m_BounceCount, 8u);
            EXPECT_EQ(particle.m_Velocity.x, 0.0f);
        }
    }

    ParticleSystem system;
    // 0.3 is neither of the expected results, so both the 1 without fog and the 0 in unseen fog
    // must have been written by the hook.
    system.m_Alpha = 0.3f;
    EffectSystemHook(system);
    EXPECT_EQ(system.m_Alpha, 1.0f) << "fog off";
    gFOW.SetEnabled(1); // on, nothing seen: shade 0
    EffectSystemHook(system);
    EXPECT_EQ(system.m_Alpha, 0.0f);
    // The fog object is global, so it is switched off again to keep it from shading effects in
    // later tests.
    gFOW.SetEnabled(0);
}

} // namespace effect_manager_test
