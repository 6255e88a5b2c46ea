// Drawing never writes the game: a battle of the demo skirmish (the armies brought face to face
// and fighting, a site built up, a building set burning, one destroyed and one changing owner, a
// boulder rolled down into the fight from out of sight, with effects, decals, beams and meters
// running) played headless with no frames at all, and played again drawn offscreen through the
// OpenGL back end (Mesa, EGL surfaceless) at 10 frames a second, then 60, then at irregular times,
// the detail level going from 0 to 4 mid-game, a local selection and a while seen from player 1's
// seat. Both give every turn the same sync value (the units' and the buildings' checksums in
// turn) and the same draws of every logged stream, the model stream included; a mismatch names
// the first turn and the stream. The drawn run draws the boulder's copy where the boulder is,
// fading in as it comes into sight, and its shadow.
#ifdef KAIDOMAR_HAVE_GL
#include "BoulderModels.h"
#include "SkirmishFixture.h"

#include "GlTestSupport.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "effects/ParticleModule.h"
#include "frame/GameOptions.h"
#include "frame/SceneryWiring.h"
#include "frame/Startup.h"
#include "frame/WorldRenderWiring.h"
#include "net/Turns.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectHooks.h"
#include "render/EffectManager.h"
#include "render/GameCamera.h"
#include "render/ObjectPresentation.h"
#include "render/StatusMeters.h"
#include "render/TerrainRender.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "render/VisualObject.h"
#include "units/SelectionManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <string>
#include <vector>

namespace skirmish_gl_determinism_test {

using skirmish_test::BoulderModels;
using skirmish_test::Skirmish;

constexpr uint32_t kTurns = 600;
constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
constexpr uint32_t kBackground = 0xFF203040u;
constexpr float kShove = 12.0f; // a unit's shove

// The logged streams, the model system's included; the display stream is the screen's own.
std::vector<uint32_t> LoggedDraws() {
    std::vector<uint32_t> draws;
    for (K_Random* p : {&gInitRand, &gAIRand, &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                        &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand, &gModelRand})
        draws.push_back(p->GetDrawCount());
    return draws;
}
const char* const kStreamNames[] = {"init", "AI",   "building", "misc",  "horse", "object",
                                    "projectile", "unit", "weather", "magic", "model"};

struct BattleRun {
    std::vector<uint32_t> m_Sync;
    std::vector<std::vector<uint32_t>> m_Draws; // after each turn
    uint32_t m_Overshoots = 0;                  // turns run past the one asked for
    int m_Burnt = 0, m_Destroyed = 0, m_Taken = 0, m_Built = 0;
    float m_Rolled = 0.0f; // how far the boulder went
};

class SkirmishGlDeterminism : public Skirmish {
protected:
    void SetUp() override {
        Skirmish::SetUp();
        m_BoulderModels.SetModelSystem(&m_Models, &m_Archives);
        m_pPreviousModels = gWorldSeams.m_pModels;
        gWorldSeams.m_pModels = &m_BoulderModels;
    }
    void TearDown() override {
        if (m_Drawing) {
            EndGame(); // the copies let go of their sources
            RemoveSceneryDrawing();
            RemoveEffectHooks();
            gBeamManager.Shutdown();
            gDecalManager.Shutdown();
            gEffectManager.Shutdown();
            ParticleModule::Shutdown();
            RemoveUnitDrawing();
            TerrainRender::Shutdown();
            m_Drawing = false;
        }
        if (m_pDevice) {
            ResetRasterizerForTest();
            SetRasterDevice(nullptr);
            DestroyGlRasterDevice(m_pDevice);
            m_pDevice = nullptr;
        }
        Skirmish::TearDown();
        if (m_pPreviousModels) gWorldSeams.m_pModels = m_pPreviousModels;
    }

    // The OpenGL back end at 320 x 200 with the world's drawing and the effects, decals and
    // beams installed, as the game has them.
    void OpenDrawing() {
        ResetRasterizerForTest();
        m_pDevice = CreateGlRasterDevice();
        SetRasterDevice(m_pDevice);
        DisplayModeSettings settings;
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            const std::string reason = GetGlRasterDeviceError(m_pDevice);
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
        ParticleModule::Init();
        gEffectManager.SetDatabase(&gDatLoader);
        gDecalManager.SetDatabase(&gDatLoader);
        gBeamManager.SetDatabase(&gDatLoader);
        ASSERT_EQ(gEffectManager.Init(), 1);
        ASSERT_EQ(gDecalManager.Init(), 1);
        ASSERT_EQ(gBeamManager.Init(), 1);
        InstallEffectHooks();
        m_Drawing = true;
        // The copies of the objects and the scenery, drawn as the game draws them.
        ASSERT_EQ(InstallSceneryDrawing(m_Models, &m_Archives), 1);
        gWorldSeams.m_pModels = &m_BoulderModels;
    }

    static Unit* FirstSoldier(int player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!p->IsDeadOrDying() && !p->IsPeasant()) return p;
        return nullptr;
    }
    // The steepest ground within 20 of the front that falls towards it, out of player 0's sight
    // and 8 clear of the buildings: where a boulder stands, and which way is down from it.
    static K_Vector3 SlopeAbove(const K_Vector3& front, const std::vector<K_Vector3>& clear,
                                K_Vector3& down) {
        const Terrain& terrain = *GetGameLevelMap().GetTerrain();
        K_Vector3 best = front;
        float steepest = -1.0f;
        for (float dy = -20.0f; dy <= 20.0f; dy += 1.0f)
            for (float dx = -20.0f; dx <= 20.0f; dx += 1.0f) {
                const float x = front.x + dx, y = front.y + dy;
                bool near = gFOW.IsPointVisible(0, x, y) != 0;
                for (const K_Vector3& c : clear)
                    near = near || (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) < 64.0f;
                K_Vector3 n;
                const float h = terrain.GetHeightAndNormal(x, y, &n);
                K_Vector3 fall(n.x, n.y, 0.0f), towards(-dx, -dy, 0.0f);
                fall.Normalize();
                towards.Normalize();
                if (near || DotProduct(fall, towards) < 0.7f || 1.0f - n.z <= steepest) continue;
                steepest = 1.0f - n.z;
                best = K_Vector3(x, y, h);
                down = fall;
            }
        return best;
    }
    static Building* PlaceBuilding(int32_t type, int32_t player, int32_t state, float x, float y) {
        Building* p = gBuildingManager.CreateBuilding(type, player, -1, state);
        if (p) p->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
        return p;
    }

    // The battle, drawn or not. `drawn` also moves the frames, the detail, the seat and the
    // local selection through the game; nothing of that is the game's.
    BattleRun Fight(bool drawn) {
        BattleRun run;
        StartSkirmish();
        Unit* pLeft = FirstSoldier(0);
        Unit* pRight = FirstSoldier(1);
        EXPECT_TRUE(pLeft && pRight);
        if (!pLeft || !pRight) return run;
        // Player 1's soldiers brought to eight units east of player 0's first one.
        const K_Vector3 front = pLeft->m_Position;
        {
            int k = 0;
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(1, cursor); p; p = gUnitManager.GetNextPlayerUnit(1, cursor))
                if (!p->IsPeasant()) {
                    p->SetPosition(front.x + 8.0f, front.y - 3.0f + 2.0f * float(k++), 0.0f);
                    p->ClearOrders();
                }
        }
        // A complete hall of each side, a site at a fifth and a hut to burn behind player 0's line.
        Building* pHall0 = PlaceBuilding(5, 0, 1, front.x - 12.0f, front.y + 10.0f);
        Building* pHall1 = PlaceBuilding(5, 1, 1, front.x + 14.0f, front.y + 12.0f);
        Building* pSite = PlaceBuilding(6, 0, 0, front.x - 12.0f, front.y - 10.0f);
        Building* pBurn = PlaceBuilding(6, 0, 1, front.x - 24.0f, front.y);
        EXPECT_TRUE(pHall0 && pHall1 && pSite && pBurn);
        if (!pHall0 || !pHall1 || !pSite || !pBurn) return run;
        pSite->m_HitPoints = pSite->GetMaxHitPoints() * 65536 / 5;
        const uint32_t hall0 = pHall0->GetHandle(), hall1 = pHall1->GetHandle(), site = pSite->GetHandle(),
                       burn = pBurn->GetHandle();
        // A boulder out of sight above the battle, shoved down into it at the lowest detail and
        // again with the shadows drawn.
        K_Vector3 down;
        const K_Vector3 rest = SlopeAbove(front,
                                         {pHall0->m_Position, pHall1->m_Position, pSite->m_Position,
                                          pBurn->m_Position},
                                         down);
        K_Matrix at;
        at.SetRotationTranslation(K_Quaternion(), rest);
        Object* pBoulder = gObjectManager.CreateObject(kObjectTypeBoulder41, -1, at, -1);
        EXPECT_TRUE(pBoulder && pBoulder->m_pModel) << "the demo's boulder and its model";
        if (!pBoulder) return run;
        const uint32_t boulder = pBoulder->GetHandle();
        const auto live = [](uint32_t handle) {
            Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
            return p && !p->IsFree() ? p : nullptr;
        };

        if (drawn) {
            gGameOptions.SetGlobalLOD(0, 1);
            gGameCamera.SetTarget(front.x + 2.0f, front.y);
            gGameCamera.ForceViewChanged();
            gUnitDrawing.ClearCounts();
            gVisualBuildingManager.ClearCounts();
            gVisualObjectManager.ClearCounts();
        }
        const std::vector<std::vector<int>> frames = {{100}, {16, 17, 17}, {7, 33, 1, 95, 16, 50, 3}};
        uint32_t effects = 0, decals = 0, meters = 0;
        for (uint32_t t = 1; t <= kTurns && gInGameMarker.IsSet(); ++t) {
            // The soldiers of both sides sent at each other now and then.
            if (t % 60 == 1)
                for (int side = 0; side < 2; ++side) {
                    Unit* pTarget = FirstSoldier(1 - side);
                    K_List<Unit*>::Node* cursor = nullptr;
                    for (Unit* p = gUnitManager.GetFirstPlayerUnit(side, cursor); p && pTarget;
                         p = gUnitManager.GetNextPlayerUnit(side, cursor))
                        if (!p->IsPeasant() && !p->IsDeadOrDying()) p->OrderAttack(pTarget, 1, 0, kOrderModeNormal, 0);
                }
            if (t % 10 == 5)
                if (Building* p = live(site); p && !p->IsComplete()) {
                    p->AddConstructionWork(IntToFixed(p->GetMaxHitPoints()) / 8);
                    run.m_Built = p->IsComplete();
                }
            if (t == 20)
                if (Building* p = live(burn)) {
                    p->AddFire(1.0f, 1);
                    run.m_Burnt = p->m_Burning != 0 || p->m_FireAmount > 0.0f;
                }
            if (t == 150 || t == 320)
                if (Object* p = GetObjectByHandle(boulder, 0)) p->Push(down * kShove);
            if (t == 70)
                if (Building* p = live(hall0)) {
                    p->SetOwner(1);
                    run.m_Taken = p->GetOwner() == 1;
                }
            if (t == 110)
                if (Building* p = live(hall1)) {
                    p->TakeDamage(0, nullptr, IntToFixed(p->GetMaxHitPoints()) * 2, 0.0f, 0, 0);
                    run.m_Destroyed = p->IsDestroyed();
                }
            // A unit selected at this machine: its command reaches the game, as the headless
            // run sends it; the selection itself stays here.
            if (t == 40)
                if (Unit* p = FirstSoldier(0)) {
                    if (drawn)
                        gSelectionManager.SelectUnit(p);
                    else
                        gNetCommands.WriteSelectUnit(p->GetHandle());
                }
            if (drawn) {
                if (t == kTurns / 2) {
                    // The view turned to the boulder before its second roll.
                    gGameOptions.SetGlobalLOD(4, 1);
                    if (Object* p = GetObjectByHandle(boulder, 0)) {
                        gGameCamera.SetTarget(p->m_Position.x, p->m_Position.y);
                        gGameCamera.ForceViewChanged();
                    }
                }
                if (t == 350) gPlayerManager.SetLocalPlayerId(1);
                if (t == 450) gPlayerManager.SetLocalPlayerId(0);
            }

            const std::vector<int>& steps = drawn ? frames[std::min<size_t>((t - 1) * 3 / kTurns, 2)]
                                                  : std::vector<int>{100};
            run.m_Sync = Play(t, steps, run.m_Sync);
            run.m_Overshoots += gSyncChecksumRing.GetLastTurn() > t;
            run.m_Draws.push_back(LoggedDraws());
            if (Object* p = GetObjectByHandle(boulder, 0)) {
                const K_Vector3 d = p->m_Position - rest;
                run.m_Rolled = std::max(run.m_Rolled, d.Length());
                if (drawn && t == 325) ExpectDrawnWhereItIs(*p);
            }
            if (drawn) {
                effects = std::max(effects, gEffectManager.GetActiveCount());
                decals = std::max(decals, gDecalManager.GetActiveCount());
                meters += gUnitDrawing.GetCounts().m_Meters;
                std::vector<uint32_t> pixel(1);
                EXPECT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, 1, 1}, pixel.data()), kRasterOk)
                    << "a GL error by turn " << t;
            }
        }
        if (drawn) {
            EXPECT_GT(gUnitDrawing.GetCounts().m_Opaque, 100u) << "the units were drawn";
            EXPECT_GT(gVisualBuildingManager.GetCounts().m_Opaque, 100u) << "the buildings were drawn";
            EXPECT_GT(effects + decals, 0u) << "no effect or decal: " << effects << ", " << decals;
            EXPECT_GT(meters, 0u) << "no meter was drawn";
            const VisualObjectCounts& boulders = gVisualObjectManager.GetCounts();
            EXPECT_GT(boulders.m_Opaque, 100u) << "the boulder was drawn";
            EXPECT_GT(boulders.m_Shadows, 100u) << "its shadow was drawn";
            EXPECT_GT(boulders.m_Blended, 0u) << "it faded in as it rolled into sight";
            gPlayerManager.SetLocalPlayerId(0);
        }
        EndGame();
        return run;
    }

    // The boulder's copy drawn again alone over a cleared screen with the last frame's view:
    // what it covers lies round the boulder's middle.
    static void ExpectDrawnWhereItIs(const Object& boulder) {
        RasterizerSlots& table = RasterizerFuncTable;
        const K_Color clear(kBackground);
        table.Clear(3, &clear);
        ASSERT_EQ(table.BeginScene(), kRasterOk);
        gVisualObjectManager.DrawPass1();
        gVisualObjectManager.DrawPass2();
        table.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        const RasterRect screen{0, 0, int32_t(kWidth), int32_t(kHeight)};
        ASSERT_EQ(GetRasterDevice()->ReadBackBuffer(screen, image.data()), kRasterOk);
        const K_Vector3 middle =
            boulder.m_DisplayPosition + K_Vector3(0.0f, 0.0f, boulder.m_Radius);
        int sx = 0, sy = 0;
        ASSERT_EQ(Rasterizer::WorldToScreen(&middle, &sx, &sy), 1) << "the boulder is in view";
        ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < int(kWidth) && sy < int(kHeight))
            << sx << ", " << sy;
        int left = int(kWidth), right = -1, top = int(kHeight), bottom = -1;
        for (int y = 0; y < int(kHeight); ++y)
            for (int x = 0; x < int(kWidth); ++x)
                if (image[size_t(y) * kWidth + size_t(x)] != kBackground) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_NE(image[size_t(sy) * kWidth + size_t(sx)], kBackground) << "drawn at its middle";
        EXPECT_TRUE(left <= sx && sx <= right && top <= sy && sy <= bottom);
        EXPECT_LT(right - left, 60) << "and nowhere else";
        EXPECT_LT(bottom - top, 60);
    }

    RasterDevice* m_pDevice = nullptr;
    bool m_Drawing = false;
    BoulderModels m_BoulderModels;
    ModelSeam* m_pPreviousModels = nullptr;
};

TEST_F(SkirmishGlDeterminism, ABattleDrawnThroughOpenGLPlaysAsTheHeadlessOne) {
    const BattleRun headless = Fight(false);
    ASSERT_EQ(headless.m_Sync.size(), size_t(kTurns)) << "the game ended early";
    EXPECT_EQ(headless.m_Overshoots, 0u);
    EXPECT_TRUE(headless.m_Burnt);
    EXPECT_TRUE(headless.m_Taken);
    EXPECT_TRUE(headless.m_Destroyed);
    EXPECT_TRUE(headless.m_Built);
    EXPECT_GT(headless.m_Rolled, 2.0f) << "the boulder rolled";
    // The battle was fought: the units' checksum moved and projectiles or blows drew numbers.
    EXPECT_NE(headless.m_Sync[2], headless.m_Sync[kTurns - 3]);
    EXPECT_GT(headless.m_Draws.back()[7], headless.m_Draws.front()[7]) << "no unit drew a number";
    EXPECT_GT(headless.m_Draws.back()[10], headless.m_Draws.front()[10]) << "no animation drew a number";

    ASSERT_NO_FATAL_FAILURE(OpenDrawing());
    const BattleRun drawn = Fight(true);
    ASSERT_EQ(drawn.m_Sync.size(), headless.m_Sync.size());
    EXPECT_EQ(drawn.m_Overshoots, 0u);
    for (uint32_t t = 0; t < kTurns; ++t) {
        ASSERT_EQ(drawn.m_Sync[t], headless.m_Sync[t])
            << "turn " << t + 1 << " (" << ((t + 1) % 3 == 0 ? "units" : (t + 1) % 3 == 1 ? "buildings" : "none") << ")";
        for (size_t s = 0; s < headless.m_Draws[t].size(); ++s)
            ASSERT_EQ(drawn.m_Draws[t][s], headless.m_Draws[t][s])
                << "turn " << t + 1 << ": the " << kStreamNames[s] << " stream";
    }
}

} // namespace skirmish_gl_determinism_test
#endif
