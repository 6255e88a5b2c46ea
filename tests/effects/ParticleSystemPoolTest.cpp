// ParticleSystemPool: handing out and taking back, the owner's slot, the detail level and the
// optional flag, and the update's view culling on the null back end (a camera looking down +Y
// from the origin: what lies at -Y is out of view).
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "effects/ParticleRenderer.h"
#include "effects/ParticleSystemPool.h"

#include <gtest/gtest.h>

namespace particle_pool_test {

struct ParticleSystemPoolTest : ::testing::Test {
    ParticleSystemPoolTest() {
        ParticleModule::Init();
        type.m_Block.m_Lifetime = 5.0f;
        emitter.m_Block.m_Kind = 0;
        emitter.m_Block.m_Rate = 4.0f; // a quarter second: exact in binary
        emitter.m_pType = &type;
        endless.m_Name = "Endless";
        endless.m_Capacity = 20;
        endless.m_CullRadius = 1.0f;
        endless.m_StartingEmitters = {&emitter};
        endless.m_Types = {&type};
        burstEmitter = emitter;
        burstEmitter.m_Block.m_Kind = 3;
        burst = endless;
        burst.m_Name = "Burst";
        burst.m_StartingEmitters = {&burstEmitter};
        burst.m_Finite = 1;
    }
    ~ParticleSystemPoolTest() override {
        ParticleRenderer::ClearQueue();
        ParticleModule::Shutdown();
        if (rasterizer) Rasterizer::Shutdown();
    }
    void StartCamera() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        rasterizer = 1;
        Rasterizer::SetPerspective(nullptr, 1.2f, 4.0f / 3.0f, 1.0f, 1000.0f);
        const K_Vector3 eye(0, 0, 0), target(0, 10, 0), up(0, 0, 1);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        Rasterizer::UpdateViewVolume();
    }
    ParticleType type;
    ParticleEmitter emitter, burstEmitter;
    ParticleSystem endless, burst;
    ParticleSystemPool pool;
    int rasterizer = 0;
};

TEST_F(ParticleSystemPoolTest, HandsOutAndTakesBack) {
    pool.SetCapacity(2);
    ParticleSystem* pFirst = nullptr;
    ParticleSystem* pSecond = nullptr;
    ParticleSystem* pThird = nullptr;
    pFirst = pool.Get(&endless, &pFirst);
    pSecond = pool.Get(&endless, &pSecond);
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_EQ(pFirst->m_Emitting, 1u);
    EXPECT_EQ(pFirst->GetFreeCount(), 20u);
    // Full: refused, nothing changed.
    EXPECT_EQ(pool.Get(&endless, &pThird), nullptr);
    EXPECT_EQ(pool.GetActiveCount(), 2u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(pool.Get(static_cast<const ParticleSystem*>(nullptr), nullptr), nullptr);
    EXPECT_EQ(pool.Get(ParticleSystemHandle(nullptr), nullptr), nullptr);

    pool.Release(pFirst);
    EXPECT_EQ(pFirst, nullptr); // the owner's slot is cleared
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    ParticleSystem* pStale = pSecond;
    pool.Release(pSecond);
    pool.Release(pStale); // not active any more: nothing
    EXPECT_EQ(pool.GetFreeCount(), 2u);
    EXPECT_EQ(pool.GetActiveCount(), 0u);
    ParticleSystem* pA = nullptr;
    ParticleSystem* pB = nullptr;
    pA = pool.Get(&endless, &pA);
    pB = pool.Get(&endless, &pB);
    EXPECT_TRUE(pA && pB && pA != pB);
    EXPECT_EQ(pool.Get(&endless, nullptr), nullptr);
}

TEST_F(ParticleSystemPoolTest, DetailLevelAndOptionalSystems) {
    pool.SetCapacity(8);
    ParticleSystem rich = endless;
    rich.m_DetailLevel = 200;
    ParticleSystem richDroppable = rich;
    richDroppable.m_Droppable = 1;
    ParticleSystem* pKept = nullptr;
    ParticleSystem* pDropped = nullptr;
    ParticleSystem* pPlain = nullptr;
    pKept = pool.Get(&rich, &pKept);
    pDropped = pool.Get(&richDroppable, &pDropped);
    pPlain = pool.Get(&endless, &pPlain);
    ASSERT_TRUE(pKept && pDropped && pPlain);
    pool.SetDetailLevel(100);
    EXPECT_EQ(pDropped, nullptr);
    EXPECT_NE(pKept, nullptr);
    EXPECT_NE(pPlain, nullptr);
    EXPECT_EQ(pool.GetActiveCount(), 2u);
    EXPECT_EQ(pool.Get(&rich, nullptr), nullptr); // above the level now
    EXPECT_EQ(pool.GetFreeCount(), 6u);

    ParticleSystem optional = endless;
    optional.m_Optional = 1;
    pool.m_AcceptOptional = 0;
    EXPECT_EQ(pool.Get(&optional, nullptr), nullptr);
    pool.m_AcceptOptional = 1;
    EXPECT_NE(pool.Get(&optional, nullptr), nullptr);

    ParticleSystemPool copy;
    copy.CopySettings(pool);
    EXPECT_EQ(copy.GetCapacity(), 8u);
    EXPECT_EQ(copy.GetDetailLevel(), 100u);
    EXPECT_EQ(copy.GetFreeCount(), 8u);
}

TEST_F(ParticleSystemPoolTest, UpdatesWhatTheCameraSees) {
    StartCamera();
    pool.SetCapacity(4);
    ParticleSystem* pSeen = nullptr;
    ParticleSystem* pBehind = nullptr;
    ParticleSystem* pBurst = nullptr;
    pSeen = pool.Get(&endless, &pSeen);
    pBehind = pool.Get(&endless, &pBehind);
    pBurst = pool.Get(&burst, &pBurst);
    pSeen->SetPosition(K_Vector3(0, 20, 0));
    pBehind->SetPosition(K_Vector3(0, -20, 0));
    pBurst->SetPosition(K_Vector3(0, -30, 0));
    EXPECT_EQ(pool.Update(500), 500u); // the first update only notes the time
    EXPECT_EQ(pool.GetUpdatedCount(), 0u);
    EXPECT_EQ(pSeen->GetLiveCount(), 0u);

    // The finite burst behind the camera is over without a particle made; the endless one
    // stands still.
    const uint32_t draws = ParticleModule::GetRandom().GetDrawCount();
    pool.Update(1000);
    EXPECT_EQ(pool.GetUpdatedCount(), 1u);
    EXPECT_EQ(pBurst, nullptr);
    EXPECT_EQ(pSeen->GetLiveCount(), 4u); // started at 0: one second at 4 a second
    ASSERT_NE(pBehind, nullptr);
    EXPECT_EQ(pBehind->GetLiveCount(), 0u);
    EXPECT_EQ(pBehind->m_WasVisible, 0u);
    EXPECT_EQ(ParticleModule::GetRandom().GetDrawCount() > draws, true); // the seen one's
    EXPECT_EQ(pool.GetActiveCount(), 2u);

    // Coming back into view: not updated that frame, then updated again.
    pBehind->SetPosition(K_Vector3(0, 30, 0));
    pool.Update(1500);
    EXPECT_EQ(pBehind->m_WasVisible, 1u);
    EXPECT_EQ(pBehind->GetLiveCount(), 0u);
    pool.Update(2000);
    EXPECT_EQ(pool.GetUpdatedCount(), 2u);
    EXPECT_GT(pBehind->GetLiveCount(), 0u);

    // Without culling everything is updated; a reset pool notes the time first again.
    pBehind->SetPosition(K_Vector3(0, -30, 0));
    pool.m_Culling = 0;
    pool.Update(2100);
    EXPECT_EQ(pool.GetUpdatedCount(), 2u);
    pool.Reset();
    EXPECT_EQ(pool.GetFreeCount(), 4u);
    pool.Update(2200);
    EXPECT_EQ(pool.GetUpdatedCount(), 0u);
}

} // namespace particle_pool_test
