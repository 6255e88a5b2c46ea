// The effect control on the null rasterizer: a system lent by a pool, stopped and given back
// once finished, riding on a model control's bone, its unit-cube hit box, and read from layout
// bytes with its target linked by the screen.
#include "Screen3DFixture.h"

#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemPool.h"
#include "formats/LayoutWriter.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenEffect.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenModel.h"

#include <memory>
#include <string>

namespace screen_effect_test {

using namespace screen3d_fixture;

using ScreenEffectTest = Screen3DTest;

void ExpectNear(const K_Vector3& a, const K_Vector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(ScreenEffectTest, RunsOutAfterStopAndGoesBack) {
    ParticleSystemPool pool;
    pool.SetCapacity(4);
    ScreenEffect effect;
    effect.m_Definition = m_Glow;
    effect.SetPosition3D(K_Vector3(0, 10, 0));
    pool.Update(1000);
    effect.Start(pool);
    ASSERT_NE(effect.m_pSystem, nullptr);
    ParticleSystem* system = effect.m_pSystem;
    effect.Start(pool); // one at a time
    EXPECT_EQ(pool.GetActiveCount(), 1u);
    for (uint32_t t = 1000; t <= 3000; t += 100) {
        effect.Update(t);
        pool.Update(t);
    }
    ExpectNear(system->m_Position, K_Vector3(0, 0, 0), "placed at the world point");
    EXPECT_GT(system->GetLiveCount(), 0u);
    effect.Stop();
    effect.Update(3100);
    pool.Update(3100);
    EXPECT_EQ(effect.m_pSystem, system); // live particles still drawn
    EXPECT_GT(system->GetLiveCount(), 0u);
    for (uint32_t t = 3200; t <= 6000 && effect.m_pSystem; t += 100) {
        effect.Update(t);
        pool.Update(t);
    }
    EXPECT_EQ(effect.m_pSystem, nullptr);
    pool.Update(6100);
    EXPECT_EQ(pool.GetActiveCount(), 0u);

    // A control destroyed while it holds a system lets go of it first: the pool's later update
    // writes nowhere.
    auto doomed = std::make_unique<ScreenEffect>();
    doomed->m_Definition = m_Glow;
    doomed->Start(pool);
    ASSERT_NE(doomed->m_pSystem, nullptr);
    doomed.reset();
    pool.Update(6200);
    EXPECT_EQ(pool.GetActiveCount(), 0u);
}

TEST_F(ScreenEffectTest, RidesOnABoneOfAModelControl) {
    ScreenModel model;
    Load(model.m_Element, "hit.mdf");
    model.SetPosition3D(K_Vector3(1, 10, 2));
    const K_Quaternion quarter(0, 0, 1, 1.5707964f);
    model.SetRotation(quarter);
    ScreenEffect effect;
    effect.m_Offset = K_Vector3(0, 0, 1);
    EXPECT_EQ(effect.AttachTo(&model, K_String("tail")), 0); // no such bone
    EXPECT_EQ(effect.m_pTarget, nullptr);
    ASSERT_EQ(effect.AttachTo(&model, K_String("hand")), 1);
    EXPECT_EQ(effect.m_BoneIndex, 2);
    ParticleSystemPool pool;
    pool.SetCapacity(2);
    effect.m_Definition = m_Glow;
    effect.Start(pool);
    ASSERT_NE(effect.m_pSystem, nullptr);
    // The bone plus offset, scaled by the model's scale, turned by its rotation, from its place.
    for (float scale : {1.0f, 2.0f}) {
        model.SetScale(scale, scale, scale);
        effect.Update(100);
        K_Vector3 bone;
        ASSERT_EQ(model.GetBonePosition(2, &bone), 1);
        K_Vector3 expected = (bone + K_Vector3(0, 0, 1)) * scale;
        quarter.RotateVector(expected);
        expected += K_Vector3(1, 10, 2);
        ExpectNear(K_Vector3(effect.m_X, effect.m_Y, effect.m_Depth), expected, "follows");
        ExpectNear(effect.m_pSystem->m_Position, UiViewPoint(GetUiView(), expected), "world");
    }
    // A control that is not a model control: not attached; detaching forgets the offset.
    ScreenEffect other;
    EXPECT_EQ(other.AttachTo(&effect, K_String("hand")), 0);
    effect.Detach();
    EXPECT_EQ(effect.m_pTarget, nullptr);
    EXPECT_EQ(effect.m_Offset, K_Vector3());
    effect.ReleaseSystem();
}

TEST_F(ScreenEffectTest, HitBoxIsTheUnitCube) {
    ScreenEffect effect; // without a system: the box still stands where the effect is
    effect.SetPosition3D(K_Vector3(0, 10, 0));
    EXPECT_TRUE(effect.HitTest(0.5f, 0.5f));
    EXPECT_TRUE(effect.IsInFrustum(Rasterizer::GetViewVolume()));
    ScreenRay ray{K_Vector3(0.45f, -10, 0), K_Vector3(0, 1, 0)};
    EXPECT_TRUE(effect.IntersectRay(ray, nullptr));
    ray.origin.x = 0.55f;
    EXPECT_FALSE(effect.IntersectRay(ray, nullptr));
    EXPECT_FALSE(effect.IsClickable());
}

std::string Base(const char* name, const char* x, int id) {
    return std::string("record\ns \"") + name + "\"\nf " + x +
           "\nf 10\nf 0\nf 1\nf 0\nf 0\nf 0\nf 0\nf 0\nu " + std::to_string(id) +
           "\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni -1\nu 1\nL 0\n";
}

TEST_F(ScreenEffectTest, ReadAndLinkedByTheScreen) {
    m_Models.Shutdown();
    ASSERT_TRUE(InitUi(m_Folder));
    const std::string effect = "f 0\nf 0\nf 0.5\ns \"Glow.particle\"\n";
    const std::string source =
        "version 2\nlist 0\n" + Base("Picture", "0", 1) + "u 0\ns \"\"\n" +
        "list 11\n" + Base("Figure", "0", 2) + "f 1\nf 1\nf 1\nu 1\ns \"hit.mdf\"\n" +
        "list 14\n" + Base("OnHand", "1", 3) + effect + "s \"Figure\"\ns \"hand\"\n" +
        Base("OnTail", "2", 4) + effect + "s \"Figure\"\ns \"tail\"\n" +
        Base("OnPicture", "3", 5) + effect + "s \"Picture\"\ns \"hand\"\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    K_Screen screen;
    ASSERT_EQ(screen.Load(file, Path("Menu.ksr")), 1);
    auto* figure = screen.FindControl(2);
    auto* onHand = dynamic_cast<ScreenEffect*>(screen.FindControl(3));
    auto* onTail = dynamic_cast<ScreenEffect*>(screen.FindControl(4));
    auto* onPicture = dynamic_cast<ScreenEffect*>(screen.FindControl(5));
    ASSERT_TRUE(figure && onHand && onTail && onPicture);
    EXPECT_EQ(onHand->m_pTarget, figure);
    ExpectNear(onHand->m_Offset, K_Vector3(0, 0, 0.5f), "offset");
    EXPECT_EQ(onTail->m_pTarget, nullptr);
    EXPECT_EQ(onPicture->m_pTarget, nullptr);
    EXPECT_NE(onHand->m_Definition, nullptr);
    // Started and stopped through the screen; the others stay where their positions put them.
    screen.ShowAllControls();
    screen.StartAllEffects();
    EXPECT_EQ(screen.m_Effects.GetActiveCount(), 3u);
    screen.Update(1000, 0);
    ExpectNear(K_Vector3(onPicture->m_X, onPicture->m_Y, onPicture->m_Depth), K_Vector3(3, 10, 0),
               "unattached");
    screen.StopAllEffects();
    EXPECT_EQ(onHand->m_pSystem->m_Emitting, 0u);
    screen.Clear();
    EXPECT_EQ(screen.m_Effects.GetActiveCount(), 0u);
    ShutdownUi();
}

} // namespace screen_effect_test
