// The simulation's presentation hooks on the null back end: a projectile's impact effect, its
// trail following it and stopping, its beam and its impact decal reach the managers; removing
// the hooks puts back what was installed before.
#include "WorldMarksFixture.h"

#include "effects/ParticleModule.h"
#include "formats/ParticleWriter.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectHooks.h"
#include "render/EffectManager.h"
#include "render/MaterialManager.h"
#include "units/MagicAbility.h"
#include "units/Projectile.h"
#include "units/UnitSeams.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace effect_hooks_test {

// Calls the presentation interfaces as the simulation would and looks for the outcome in the
// effect, decal and beam managers. The fixture writes the data rows and the particle file, loads
// them, starts the three managers on them and only then installs the hooks. The tests reach the
// hooks through the seam pointers, so they cover the installation as well as the forwarding.
// TearDown removes the hooks before it destroys the managers they forward to.
class EffectHooksTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        ParticleModule::Init();
        material_manager_globals::BuildMaterialManager();
        effect_manager_globals::BuildEffectManager();
        decal_manager_globals::BuildDecalManager();
        beam_manager_globals::BuildBeamManager();
        const std::vector<uint8_t> bytes = ParticleWriter::Build(ParticleSource());
        m_Dir.WriteFile("Effects/Dust.kps", std::string(bytes.begin(), bytes.end()));
        std::vector<Data_Effects> effects(1);
        effects[0] = Data_Effects{};
        effects[0].m_Id = 9;
        effects[0].m_FileName.SetNarrow("Dust.kps");
        m_Writer.SetTableRows(kDat_Effects, effects);
        std::vector<Data_Decals> decals(2);
        decals[0] = Data_Decals{};
        decals[0].m_Extent[0] = decals[0].m_Extent[1] = 2.0f;
        decals[0].m_Open14 = 5.0f, decals[0].m_Open13 = 1.0f, decals[0].m_Opacity = 1.0f;
        decals[0].m_AllowedOverWater = 1;
        // The copy keeps the extent, opacity and water setting of row 0; only the id and the
        // turning with the placer differ. Row 0 keeps id 0, the type CreateDecal is given below.
        decals[1] = decals[0]; // the mark an ability leaves in front of its owner
        decals[1].m_Id = 9;
        decals[1].m_RotationFromPlacer = 1;
        m_Writer.SetTableRows(kDat_Decals, decals);
        // Both tables must be in the writer before this call, and the managers are given the
        // loader and started only after it.
        LoadData();
        gEffectManager.SetDatabase(&gDatLoader);
        gDecalManager.SetDatabase(&gDatLoader);
        gBeamManager.SetDatabase(&gDatLoader);
        gEffectManager.SetTerrain(&m_Terrain);
        gDecalManager.SetTerrain(&m_Terrain);
        ASSERT_EQ(gEffectManager.Init(), 1);
        ASSERT_EQ(gDecalManager.Init(), 1);
        ASSERT_EQ(gBeamManager.Init(), 1);
        // Saved before the hooks go in, so that TearDown can compare what RemoveEffectHooks puts
        // back with what was really there.
        m_pPreviousProjectile = gProjectileSeams.m_pPresentation;
        m_pPreviousWorldRender = gWorldSeams.m_pWorldRender;
        InstallEffectHooks();
    }
    void TearDown() override {
        RemoveEffectHooks();
        EXPECT_EQ(gProjectileSeams.m_pPresentation, m_pPreviousProjectile);
        EXPECT_EQ(gWorldSeams.m_pWorldRender, m_pPreviousWorldRender);
        beam_manager_globals::DestroyBeamManager();
        decal_manager_globals::DestroyDecalManager();
        effect_manager_globals::DestroyEffectManager();
        // Materials are cleared once the beam, decal and effect managers are gone, and while the
        // material manager itself still exists.
        gMaterialManager.Clear();
        material_manager_globals::DestroyMaterialManager();
        ParticleModule::Shutdown();
        WorldMarksFixture::TearDown();
    }
    ProjectilePresentation* m_pPreviousProjectile = nullptr;
    WorldRenderSeam* m_pPreviousWorldRender = nullptr;
};

TEST_F(EffectHooksTest, ProjectileEffectsTrailsBeamsAndDecalsReachTheManagers) {
    ProjectilePresentation& show = *gProjectileSeams.m_pPresentation;
    show.CreateEffect(9, K_Vector3(5, 6, 1));
    ASSERT_EQ(gEffectManager.GetActiveCount(), 1u);
    EXPECT_EQ(gEffectManager.GetEffectBySlot(0)->m_Position.x, 5.0f);

    Projectile projectile;
    // The projectile lives on the stack and not in a projectile manager, so it gets its id, kind
    // and handle by hand before the hooks see it.
    projectile.InitId(3, kObjectKindProjectile);
    projectile.AcquireHandle();
    projectile.m_Position.Set(8, 8, 2);
    show.StartBeam(&projectile, 0);
    EXPECT_EQ(gBeamManager.GetPool().GetActiveCount(), 1u);
    // The impact effect holds slot 0 and the trail takes slot 1. The second call moves that same
    // trail from x = 9 to x = 10, which keeps the count at 2.
    show.PlaceTrail(&projectile, 9, K_Vector3(9, 8, 2));
    show.PlaceTrail(&projectile, 9, K_Vector3(10, 8, 2));
    EXPECT_EQ(gEffectManager.GetActiveCount(), 2u) << "one trail per projectile, moved along";
    EXPECT_EQ(gEffectManager.GetEffectBySlot(1)->m_Position.x, 10.0f);
    EXPECT_GT(gBeamManager.GetPool().GetActiveCount(), 1u) << "the beam grew with the trail";
    show.ReleaseTrail(&projectile);
    // Same projectile and same effect id, yet a third effect appears: the impact, the released
    // trail, which still counts as active, and the new trail.
    show.PlaceTrail(&projectile, 9, K_Vector3(11, 8, 2));
    EXPECT_EQ(gEffectManager.GetActiveCount(), 3u) << "a released trail is not taken up again";

    show.CreateDecal(0, 12.0f, 12.0f);
    EXPECT_EQ(gDecalManager.GetActiveCount(), 1u);

    WorldRenderSeam& render = *gWorldSeams.m_pWorldRender;
    Effect* pSlot = nullptr;
    Effect* pEffect = render.CreateEffect(9, &pSlot);
    ASSERT_NE(pEffect, nullptr);
    EXPECT_EQ(pSlot, pEffect);
    EXPECT_EQ(render.HasEffectEnded(pEffect), 0);
    // Stopping cuts the link to pSlot. Without it the release on the next line would set pSlot to
    // null, as it does for an effect that was not stopped.
    render.StopEffect(pEffect);
    gEffectManager.ReleaseEffect(pEffect);
    EXPECT_EQ(pSlot, pEffect) << "a stopped effect no longer writes to its creator";
}

// A projectile's beam in flight: kept while it lasts, started again once it has ended.
TEST_F(EffectHooksTest, AProjectilesBeamIsStartedAgainOnlyOnceItHasEnded) {
    ProjectilePresentation& show = *gProjectileSeams.m_pPresentation;
    Projectile projectile;
    projectile.InitId(4, kObjectKindProjectile);
    projectile.AcquireHandle();
    projectile.m_Position.Set(8, 8, 2);
    show.KeepBeam(&projectile, 0);
    EXPECT_EQ(gBeamManager.GetPool().GetActiveCount(), 1u) << "none yet: started";
    show.KeepBeam(&projectile, 0);
    EXPECT_EQ(gBeamManager.GetPool().GetActiveCount(), 1u) << "kept, not doubled";
    // The pool is emptied behind the projectile's back, so the next KeepBeam has to find out for
    // itself that the beam is gone.
    gBeamManager.GetPool().RemoveAll();
    show.KeepBeam(&projectile, 0);
    EXPECT_EQ(gBeamManager.GetPool().GetActiveCount(), 1u) << "ended: started again";
    show.ReleaseTrail(&projectile);
}

// An ability's effect: started at its point, known by its handle while it plays, stopped on
// request; a handle whose effect was released names nothing afterwards.
TEST_F(EffectHooksTest, AbilityEffectsPlayUntilStoppedAndStaleHandlesNameNothing) {
    AbilityPresentation& show = *gpAbilityPresentation;
    const uint32_t effect = show.StartEffect(9, K_Vector3(7, 8, 1), nullptr);
    // Zero is the handle for no effect, which is also what the refused type -1 returns at the end.
    ASSERT_NE(effect, 0u);
    Effect* pEffect = gEffectManager.GetEffectBySlot(0);
    EXPECT_EQ(pEffect->m_Position.x, 7.0f);
    EXPECT_EQ(show.HasParticles(effect), 1);
    EXPECT_EQ(show.RunsOn(effect), 0);
    show.StopEffect(effect);
    // The release goes straight to the manager, not through the presentation, so the handle has to
    // be recognised as stale when it is next used.
    gEffectManager.ReleaseEffect(pEffect);
    EXPECT_EQ(show.HasParticles(effect), 0);
    const uint32_t again = show.StartEffect(9, K_Vector3(1, 1, 1), nullptr);
    ASSERT_NE(again, 0u);
    // The handle must differ even if the new effect takes the slot the old one left; a bare slot
    // number would let the old handle name the new effect.
    EXPECT_NE(again, effect);
    EXPECT_EQ(show.HasParticles(effect), 0) << "a new effect is not the old handle's";
    EXPECT_EQ(show.HasParticles(again), 1);
    EXPECT_EQ(show.StartEffect(-1, K_Vector3(), nullptr), 0u);
}

// An ability's decal lies at its point turned to the facing it is given: a facing along +y is
// no turn, and the decal's heading about z is the facing's angle from +y (counter-clockwise
// positive, as the ground mesh turns it). A facing of no length leaves it unturned.
TEST_F(EffectHooksTest, AbilityDecalsLieAtTheirPointTurnedToTheFacing) {
    constexpr float kPi = 3.14159265f;
    struct FacingCase {
        K_Vector3 facing;
        float rotation;
    };
    // The expected angle is atan2(-x, y): (-1, 0) gives a quarter turn, (1, 0) a negative quarter
    // and (-1, 1) an eighth. Length and z play no part, so (0, -3, 0.5) is a plain half turn, and
    // (0, 0, 1) has no length on the ground and gives 0.
    const FacingCase kCases[] = {
        {{0, 1, 0}, 0.0f},           {{-1, 0, 0}, kPi * 0.5f}, {{1, 0, 0}, -kPi * 0.5f},
        {{0, -3, 0.5f}, kPi},        {{-1, 1, 0}, kPi * 0.25f}, {{0, 0, 1}, 0.0f},
    };
    AbilityPresentation& show = *gpAbilityPresentation;
    uint32_t slot = 0;
    for (const FacingCase& c : kCases) {
        show.PlaceDecal(9, K_Vector3(6, 7, 0), c.facing);
        ASSERT_EQ(gDecalManager.GetActiveCount(), slot + 1) << c.facing.x << "," << c.facing.y;
        // Nothing is removed between the cases, so each decal takes the next slot and slot also
        // counts the decals placed so far.
        const Decal* pDecal = gDecalManager.GetDecalBySlot(slot++);
        ASSERT_NE(pDecal, nullptr);
        EXPECT_EQ(pDecal->m_Type, 9);
        EXPECT_EQ(pDecal->m_Position.x, 6.0f);
        EXPECT_EQ(pDecal->m_Position.y, 7.0f);
        // Sine and cosine are compared instead of the angle because pi and -pi are the same
        // heading, and the half-turn case may come out as either.
        EXPECT_NEAR(std::cos(pDecal->m_Rotation), std::cos(c.rotation), 1e-5f) << c.facing.x << "," << c.facing.y;
        EXPECT_NEAR(std::sin(pDecal->m_Rotation), std::sin(c.rotation), 1e-5f) << c.facing.x << "," << c.facing.y;
    }
    // The table holds ids 0 and 9 only, so type 3 finds no row and the count stays at the number
    // of cases.
    show.PlaceDecal(3, K_Vector3(6, 7, 0), K_Vector3(0, 1, 0));
    EXPECT_EQ(gDecalManager.GetActiveCount(), slot) << "a decal type without a row places nothing";
}

} // namespace effect_hooks_test
