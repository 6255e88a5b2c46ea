// The drawn game between turns: every game frame takes the game clock's interpolated frame time,
// which runs on from the last turn's game time towards the next turn's, and a new game's units
// appear over the first second of its frame time.
#include "SkirmishFixture.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/PlayerManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GlobalObjects.h"
#include "frame/WorldRenderWiring.h"
#include "k_standard/K_Matrix.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/TerrainRender.h"
#include "render/UnitDrawing.h"
#include "units/UnitManager.h"
#include "world/GameTimer.h"
#include "world/ObjectHandle.h"

#include <algorithm>
#include <vector>

namespace skirmish_test {

namespace {

// The most opaque of the player's units the drawing has in view (0 when none).
float BrightestUnitOf(int32_t player) {
    float best = 0.0f;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(p->GetHandle()));
        if (pState && pState->m_Handle == p->GetHandle()) best = std::max(best, pState->m_Alpha);
    }
    return best;
}

} // namespace

TEST_F(Skirmish, FramesRunTheFrameTimeBetweenTurnsAndTheUnitsFadeInOverTheFirstSecond) {
    ResetRasterizerForTest();
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
    StartSkirmish();
    K_Matrix out;
    const K_Vector3 eye(70, 40, 260), target(70, 70, 0), up(0, 0, 1);
    ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
    ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.2f, 1.6f, 1.0f, 1000.0f));
    Rasterizer::UpdateViewVolume();
    const int32_t local = gPlayerManager.GetLocalPlayerId();

    struct Frame {
        uint32_t m_FrameTime, m_GameTime;
        float m_Alpha;
    };
    std::vector<Frame> frames;
    for (int pass = 0; pass < 400 && gGameTimer.GetGameTime() < 1500; ++pass) {
        m_Clock.Advance(7);
        gAppStateDispatcher.Run();
        frames.push_back({gGameTimer.GetFrameTime(), gGameTimer.GetGameTime(), BrightestUnitOf(local)});
    }
    EndGame();
    RemoveUnitDrawing();
    TerrainRender::Shutdown();
    ResetRasterizerForTest();

    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.back().m_GameTime, 1500u) << "the turns stopped";
    uint32_t between = 0, fading = 0, full = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        if (i > 0) {
            EXPECT_GE(f.m_FrameTime, frames[i - 1].m_FrameTime) << "pass " << i;
        }
        // The frame time never runs past the next turn's game time.
        EXPECT_LE(f.m_FrameTime, f.m_GameTime + 100) << "pass " << i;
        if (f.m_FrameTime > f.m_GameTime && f.m_FrameTime < f.m_GameTime + 100) ++between;
        if (f.m_FrameTime > 50 && f.m_FrameTime < 950) {
            ++fading;
            EXPECT_NEAR(f.m_Alpha, float(f.m_FrameTime) / 1000.0f, 1e-3f) << "frame time " << f.m_FrameTime;
        } else if (f.m_FrameTime >= 1000) {
            ++full;
            EXPECT_EQ(f.m_Alpha, 1.0f) << "frame time " << f.m_FrameTime;
        }
    }
    EXPECT_GT(between, 10u) << "frames between turns show the turn's way to the next";
    EXPECT_GT(fading, 10u);
    EXPECT_GT(full, 10u);
}

} // namespace skirmish_test
