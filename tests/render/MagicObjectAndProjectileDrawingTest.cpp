// The magic objects and the shots as the frame draws them, on the null back end with the demo
// models: the opacity rules (allies whole, others by the fog up to the type's greatest alpha;
// shots from a fog shade of 0.5 up), which pass each object goes to, where the models stand
// (the recorded world matrices), the shots carried on between turns along their arc, laid along
// their flight and scaled, and the simulation's words left as the turn wrote them.
#include "DemoGameFixture.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Random.h"
#include "models/MeshAnimInstance.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/MagicObjectDrawing.h"
#include "render/ProjectileDrawing.h"
#include "units/MagicObjectManager.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectGridTree.h"
#include "world/ObjectHandle.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace magic_object_and_projectile_drawing_test {

TEST(MagicObjectDrawing, AlliesShowWholeOthersFadeWithTheFogUpToTheTypesGreatestAlpha) {
    struct Case {
        const char* what;
        int allied;
        float shade, greatest, alpha;
        int blendedRow, late;
    };
    const Case cases[] = {
        {"allied under fog", 1, 0.1f, 0.5f, 1.0f, 0, 0},
        {"allied, blended row", 1, 1.0f, 1.0f, 1.0f, 1, 1},
        {"other in full sight, greatest 1", 0, 1.0f, 1.0f, 1.0f, 0, 0},
        {"other in full sight, greatest 0.9", 0, 1.0f, 0.9f, 0.9f, 0, 1},
        {"other at shade 0.4", 0, 0.4f, 0.9f, 0.4f, 0, 1},
        {"other, greatest 0", 0, 1.0f, 0.0f, 0.0f, 0, 1},
        {"other, greatest above 1", 0, 1.0f, 3.0f, 1.0f, 0, 0},
        {"other, shade below 0", 0, -0.5f, 1.0f, 0.0f, 0, 1},
    };
    for (const Case& c : cases) {
        const float alpha = MagicObjectDrawAlpha(c.allied, c.shade, c.greatest);
        EXPECT_FLOAT_EQ(alpha, c.alpha) << c.what;
        EXPECT_EQ(MagicObjectNeedsLateDraw(alpha, c.blendedRow), c.late) << c.what;
    }
    // The greatest alpha is the row's word at byte 96 read as a float.
    Data_MagicObjects row{};
    const float nine = 0.9f;
    std::memcpy(&row.m_Open20, &nine, sizeof nine);
    EXPECT_FLOAT_EQ(MagicObjectGreatestAlpha(row), 0.9f);
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&row.m_Open20, &notANumber, sizeof notANumber);
    EXPECT_FLOAT_EQ(MagicObjectGreatestAlpha(row), 0.0f);
    // The fog shade a model takes: held to 0..1, whole for a value that is not finite.
    EXPECT_FLOAT_EQ(MagicObjectFogShade(0.4f), 0.4f);
    EXPECT_FLOAT_EQ(MagicObjectFogShade(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(MagicObjectFogShade(-0.5f), 0.0f);
    EXPECT_FLOAT_EQ(MagicObjectFogShade(notANumber), 1.0f);
}

TEST(ProjectileDrawing, ShotsShowFromHalfShadeAndFollowTheirArcBetweenTurns) {
    EXPECT_FLOAT_EQ(ProjectileDrawAlpha(0.49f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ProjectileDrawAlpha(0.5f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ProjectileDrawAlpha(0.75f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(ProjectileDrawAlpha(0.75f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(ProjectileDrawAlpha(1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ProjectileDrawAlpha(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.0f);

    // An arc (mode 3) with gravity factor 1 for 50 ms: z gains (10 + 10 - 0.49) / 2 x 0.05.
    K_Vector3 velocity(20.0f, 0.0f, 10.0f);
    K_Vector3 at = ProjectileDrawnPoint(K_Vector3(5.0f, 6.0f, 7.0f), velocity, 3, 1.0f, 0.05f);
    EXPECT_FLOAT_EQ(at.x, 6.0f);
    EXPECT_FLOAT_EQ(at.y, 6.0f);
    EXPECT_NEAR(at.z, 7.0f + (10.0f + 9.51f) * 0.5f * 0.05f, 1e-5f);
    EXPECT_NEAR(velocity.z, 9.51f, 1e-5f);
    // A straight flight (mode 4) keeps its velocity.
    velocity.Set(0.0f, -10.0f, 0.0f);
    at = ProjectileDrawnPoint(K_Vector3(5.0f, 6.0f, 7.0f), velocity, 4, 1.0f, 0.1f);
    EXPECT_FLOAT_EQ(at.y, 5.0f);
    EXPECT_FLOAT_EQ(velocity.y, -10.0f);
}

// The rows of the drawn rotation, each against hand-worked axes.
TEST(ProjectileDrawing, TheOrientationModesLayTheModelAlongItsFlight) {
    const K_Quaternion none;
    auto rows = [](const K_Matrix& m, K_Vector3& r0, K_Vector3& r1, K_Vector3& r2) { m.GetAxes(r0, r1, r2); };
    auto near = [](const K_Vector3& a, const K_Vector3& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    K_Vector3 r0, r1, r2;
    // Mode 2, flying east: across to the south, along the flight, up.
    rows(ProjectileDrawnRotation(1, 2, K_Vector3(4.0f, 0.0f, 0.0f), K_Vector3(), nullptr, none), r0, r1, r2);
    EXPECT_TRUE(near(r0, K_Vector3(0.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(near(r1, K_Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(near(r2, K_Vector3(0.0f, 0.0f, 1.0f)));
    // Mode 1, flying east with the eye straight above: along the flight, facing up.
    const K_Vector3 eye(0.0f, 0.0f, 50.0f);
    rows(ProjectileDrawnRotation(1, 1, K_Vector3(4.0f, 0.0f, 0.0f), K_Vector3(), &eye, none), r0, r1, r2);
    EXPECT_TRUE(near(r0, K_Vector3(0.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(near(r1, K_Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(near(r2, K_Vector3(0.0f, 0.0f, 1.0f)));
    // Mode 0 faces the eye: row 2 points at it.
    rows(ProjectileDrawnRotation(1, 0, K_Vector3(4.0f, 0.0f, 0.0f), K_Vector3(), &eye, none), r0, r1, r2);
    EXPECT_TRUE(near(r2, K_Vector3(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(near(r1, K_Vector3(1.0f, 0.0f, 0.0f)));
    // Without an eye the camera modes lie along the flight upright, as mode 2.
    rows(ProjectileDrawnRotation(1, 0, K_Vector3(4.0f, 0.0f, 0.0f), K_Vector3(), nullptr, none), r0, r1, r2);
    EXPECT_TRUE(near(r1, K_Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(near(r2, K_Vector3(0.0f, 0.0f, 1.0f)));
    // The spin alone: with no orientation mode, a shot standing still, or falling straight down
    // in mode 2 (no upright frame), each a quarter turn about z.
    K_Quaternion quarter;
    quarter.SetAxisAngle(0.0f, 0.0f, 1.0f, 1.5707964f);
    K_Matrix spin;
    spin.SetRotation(quarter);
    K_Vector3 s0, s1, s2;
    spin.GetAxes(s0, s1, s2);
    const K_Matrix alone[] = {
        ProjectileDrawnRotation(0, 2, K_Vector3(4.0f, 0.0f, 0.0f), K_Vector3(), nullptr, quarter),
        ProjectileDrawnRotation(1, 2, K_Vector3(), K_Vector3(), nullptr, quarter),
        ProjectileDrawnRotation(1, 2, K_Vector3(0.0f, 0.0f, -9.0f), K_Vector3(), nullptr, quarter),
    };
    for (const K_Matrix& m : alone) {
        rows(m, r0, r1, r2);
        EXPECT_TRUE(near(r0, s0) && near(r1, s1) && near(r2, s2));
    }
}

class FlatTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float, float) override { return 2.0f; }
};

// Player 0 is local and allied with player 1; the fog's shade is 0.75 east of x = 50.
class Sight : public MagicObjectDrawSight, public ProjectileDrawSight {
public:
    int GetLocalPlayer() override { return 0; }
    int AreAllies(int owner, int local) override { return owner == local || owner + local == 1; }
    float GetLitShade(float x, float) override { return x > 50.0f ? 0.75f : 1.0f; }
    float GetShade(float x, float) override { return x > 50.0f ? 0.75f : 1.0f; }
    int IsMatureShown() override { return m_Mature; }
    // Everything in view, whatever view an earlier test left the rasterizer.
    int IsSphereInView(const K_Vector3&, float) override { return 1; }
    int m_Mature = 1;
};

// The demo game's data and models, the magic objects' pool and the shots' pool over a flat
// 100 x 100 map standing 2 high.
class WorldPasses : public demo_game_fixture::DemoGameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EnterDemoGame());
        BuildDataAndClocks();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
        world_index_globals::BuildObjectGridTree();
        world_index_globals::BuildSweepIndexes();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        gWorldSeams.m_pTerrain = &m_Terrain;
        ASSERT_EQ(gObjectGridTree.Build(100.0f, 100.0f, 3), 1);
        ASSERT_EQ(gSweepIndexes[kSweepMagicObjects].Init(100.0f, 100.0f, 8.0f, kMagicObjectPoolSize,
                                                          kMagicObjectPoolSize), 1);
        magic_object_globals::BuildMagicObjectManager();
        ASSERT_EQ(gMagicObjectManager.Init(), 1);
        ASSERT_EQ(gProjectileManager.Init(), 1);
        gProjectileManager.LoadTypes();
        ASSERT_NO_FATAL_FAILURE(OpenModels());
        ResetRasterizerForTest(); // no view left by an earlier test culls the objects
        ASSERT_NO_FATAL_FAILURE(StartNullRasterizer());
        ASSERT_EQ(m_Magic.Init(&m_Models, &m_Archives, &gDatLoader), 1);
        ASSERT_EQ(m_Shots.Init(&m_Models, &m_Archives, &gDatLoader), 1);
        m_Magic.SetSight(&m_Sight);
        m_Shots.SetSight(&m_Sight);
        RecordWorlds();
    }
    void TearDown() override {
        StopRecordingWorlds();
        m_Magic.Shutdown();
        m_Shots.Shutdown();
        const K_Matrix identity;
        Rasterizer::SetWorldMatrix(&identity);
        ResetRasterizerForTest();
        CloseModels();
        gProjectileManager.Shutdown();
        gMagicObjectManager.Shutdown();
        magic_object_globals::DestroyMagicObjectManager();
        gSweepIndexes[kSweepMagicObjects].Free();
        gObjectGridTree.Free();
        ResetWorldSeams();
        gDatLoader.Clear();
        world_index_globals::DestroySweepIndexes();
        world_index_globals::DestroyObjectGridTree();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::DestroyLoggedRand(s);
        DestroyDataAndClocks();
        LeaveDemoGame();
    }
    MagicObject* Place(int32_t type, int player, float x, float y) {
        const K_Quaternion identity;
        return gMagicObjectManager.CreateMagicObject(type, player, identity, K_Vector3(x, y, 0.0f), -1);
    }
    // The places the recorded world matrices put models at, in drawing order (a model sets its
    // matrix once for each of its parts: repeats of one place count once).
    std::vector<K_Vector3> Places() const {
        std::vector<K_Vector3> places;
        for (const K_Matrix& m : m_Worlds) {
            K_Vector3 at;
            m.GetTranslation(at);
            if (at.x == 0.0f && at.y == 0.0f && at.z == 0.0f) continue;
            if (!places.empty() && places.back().x == at.x && places.back().y == at.y && places.back().z == at.z)
                continue;
            places.push_back(at);
        }
        return places;
    }

    FlatTerrain m_Terrain;
    Sight m_Sight;
    MagicObjectDrawing m_Magic;
    ProjectileDrawing m_Shots;
};

// The demo's lantern (type 0, greatest alpha 0.9) of the local player, of its ally and of an
// enemy in full sight and under fog: own and allied drawn solid in the first pass, the enemy's
// kept for the see-through pass at 0.9 and 0.75; each model where its object stands, shaded by
// the fog there.
TEST_F(WorldPasses, MagicObjectsGoToTheirPassWithTheirOwnersAlpha) {
    MagicObject* pOwn = Place(0, 0, 10.0f, 10.0f);
    MagicObject* pAlly = Place(0, 1, 20.0f, 10.0f);
    MagicObject* pEnemy = Place(0, 2, 30.0f, 10.0f);
    MagicObject* pFogged = Place(0, 2, 60.0f, 10.0f);
    ASSERT_TRUE(pOwn && pAlly && pEnemy && pFogged);
    const Data_MagicObjects* pRow = gDatLoader.FindMagicObjectsRecord(0);
    ASSERT_NE(pRow, nullptr);
    ASSERT_GE(pRow->m_Model, 0) << "the demo lantern names a model";

    m_Magic.DrawMagicObjects(1000);
    EXPECT_EQ(m_Magic.GetCounts().m_Opaque, 2u);
    EXPECT_EQ(m_Magic.GetCounts().m_Deferred, 0u);
    std::vector<K_Vector3> places = Places();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_FLOAT_EQ(places[0].x, 10.0f);
    EXPECT_FLOAT_EQ(places[0].z, 2.0f); // on the ground
    EXPECT_FLOAT_EQ(places[1].x, 20.0f);
    m_Worlds.clear();
    m_Magic.DrawDeferredMagicObjects();
    EXPECT_EQ(m_Magic.GetCounts().m_Deferred, 2u);
    places = Places();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_FLOAT_EQ(places[0].x, 30.0f);
    EXPECT_FLOAT_EQ(places[1].x, 60.0f);
    auto alphaOf = [&](MagicObject* p) { return m_Magic.GetState(GetHandleSlot(p->GetHandle()))->m_Alpha; };
    EXPECT_FLOAT_EQ(alphaOf(pOwn), 1.0f);
    EXPECT_FLOAT_EQ(alphaOf(pAlly), 1.0f);
    EXPECT_FLOAT_EQ(alphaOf(pEnemy), 0.9f);
    EXPECT_FLOAT_EQ(alphaOf(pFogged), 0.75f);
    // The fog reaches a model through its vertices' specular alpha; the specular colour is
    // black, adding no light.
    auto specularOf = [&](MagicObject* p) {
        const ModelInstance* pModel = m_Magic.GetState(GetHandleSlot(p->GetHandle()))->m_pModel.get();
        auto* pMesh = const_cast<MeshAnimInstance*>(pModel ? pModel->GetMeshInstance() : nullptr);
        const uint32_t* pColours = pMesh ? pMesh->GetColorOverride(kOverrideSpecular) : nullptr;
        return pColours ? *pColours : 0x12345678u;
    };
    EXPECT_EQ(specularOf(pEnemy), 0xFF000000u);
    EXPECT_EQ(specularOf(pFogged), K_Color(0.0f, 0.0f, 0.0f, 0.75f).packed);

    // A removed object leaves the passes; a new one gets a state of its own.
    gMagicObjectManager.RemoveMagicObject(pOwn);
    m_Magic.ClearCounts();
    m_Worlds.clear();
    m_Magic.DrawMagicObjects(1100);
    m_Magic.DrawDeferredMagicObjects();
    EXPECT_EQ(m_Magic.GetCounts().m_Opaque + m_Magic.GetCounts().m_Deferred, 3u);
    MagicObject* pAgain = Place(0, 2, 40.0f, 10.0f);
    ASSERT_NE(pAgain, nullptr);
    const uint32_t slot = GetHandleSlot(pAgain->GetHandle());
    m_Magic.DrawMagicObjects(1200);
    EXPECT_EQ(m_Magic.GetState(slot)->m_Handle, pAgain->GetHandle());
    EXPECT_FLOAT_EQ(m_Magic.GetState(slot)->m_Alpha, 0.9f);
}

// A type without a model (-1) draws nothing and is no error.
TEST_F(WorldPasses, AMagicObjectWithoutAModelDrawsNothing) {
    Data_MagicObjects* pRow = const_cast<Data_MagicObjects*>(gDatLoader.FindMagicObjectsRecord(0));
    ASSERT_NE(pRow, nullptr);
    pRow->m_Model = -1;
    ASSERT_NE(Place(0, 0, 10.0f, 10.0f), nullptr);
    m_Magic.DrawMagicObjects(1000);
    m_Magic.DrawDeferredMagicObjects();
    EXPECT_EQ(m_Magic.GetCounts().m_Opaque + m_Magic.GetCounts().m_Deferred, 0u);
    EXPECT_TRUE(m_Worlds.empty());
}

// A demo arrow in flight, 40 ms into its turn: drawn where its arc has carried it, laid along
// its flight and scaled by its scale; the projectile's own words stay the turn's. Under a fog
// shade of 0.75 it shows at half its alpha; a mature row is hidden while the option is off.
TEST_F(WorldPasses, AShotIsDrawnAlongItsArcBetweenTurns) {
    Projectile* p = gProjectileManager.CreateProjectile(0, 0, 0xFFFF, -1, 0.0f);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->m_pType, nullptr);
    const Data_Projectiles* pRow = gDatLoader.FindProjectilesRecord(0);
    ASSERT_NE(pRow, nullptr);
    ASSERT_EQ(pRow->m_Kind, 2) << "the demo arrow is drawn as a model";
    p->m_State = kProjectileFlying;
    p->m_Position.Set(20.0f, 20.0f, 5.0f);
    p->m_Motion.Set(25.0f, 0.0f, 5.0f);
    p->m_TurnTime = 1000;
    p->m_Scale = 2.0f;
    p->m_Alpha = 1.0f;
    const K_Vector3 drawnBefore = p->m_DrawnPosition;
    const uint32_t frameBefore = p->m_FrameTime;

    m_Shots.DrawProjectiles(1040);
    ASSERT_EQ(m_Shots.GetCounts().m_Drawn, 1u);
    ASSERT_FALSE(m_Worlds.empty());
    const K_Matrix& world = m_Worlds.back();
    K_Vector3 at, r0, r1, r2;
    world.GetTranslation(at);
    world.GetAxes(r0, r1, r2);
    const float g = 9.8f * p->m_pType->m_Gravity;
    EXPECT_NEAR(at.x, 21.0f, 1e-4f);
    EXPECT_NEAR(at.z, 5.0f + (5.0f + 5.0f - g * 0.04f) * 0.5f * 0.04f, 1e-4f);
    // Along the flight (row 1 points the way it goes, twice the model's length), upright.
    EXPECT_NEAR(r1.Length(), 2.0f, 1e-4f);
    EXPECT_GT(r1.x, 1.9f);
    EXPECT_NEAR(r0.y, -2.0f, 1e-4f);
    EXPECT_EQ(p->m_Position.x, 20.0f);
    EXPECT_EQ(p->m_DrawnPosition.x, drawnBefore.x);
    EXPECT_EQ(p->m_FrameTime, frameBefore);

    p->m_Position.x = 70.0f; // under the fog
    m_Shots.DrawProjectiles(1040);
    EXPECT_FLOAT_EQ(m_Shots.GetState(GetHandleSlot(p->GetHandle()))->m_Alpha, 0.5f);
    EXPECT_EQ(m_Shots.GetCounts().m_Drawn, 2u);

    // A shot set up but not launched, or ended, is not drawn.
    p->m_State = kProjectileSetUp;
    m_Shots.DrawProjectiles(1040);
    EXPECT_EQ(m_Shots.GetCounts().m_Drawn, 2u);

    p->m_State = kProjectileFlying;
    Data_Projectiles* pEditable = const_cast<Data_Projectiles*>(pRow);
    pEditable->m_Mature = 1;
    m_Sight.m_Mature = 0;
    m_Shots.DrawProjectiles(1040);
    EXPECT_EQ(m_Shots.GetCounts().m_Drawn, 2u);
}

} // namespace magic_object_and_projectile_drawing_test
