// The light manager over the null device: how many lights there are, which device index each
// gets, what reaches the device when lights are switched one by one or all at once, and the
// ambient light's special rules.
#include "K_Rasterizer/K_LightMgr.h"
#include "RasterizerTestReset.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

class LightMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        ASSERT_EQ(Rasterizer::IsReady(), 1);
        Device().ClearLog();
    }
    void TearDown() override { ResetRasterizerForTest(); }

    static NullRasterDevice& Device() { return *GetNullRasterDevice(); }

    // The on/off state of each device index as the device last heard it.
    static std::map<uint32_t, uint32_t> DeviceLights() {
        std::map<uint32_t, uint32_t> state;
        for (const NullDeviceCall& call : Device().log)
            if (call.kind == NullCall::EnableLight) state[call.a] = call.b;
        return state;
    }
    static uint32_t AmbientRgb() {
        return uint32_t(Device().RenderState(RasterState::Ambient)) & 0x00FFFFFFu;
    }

    std::vector<LightHandle> CreateLights(int count) {
        std::vector<LightHandle> lights;
        for (int i = 0; i < count; ++i) lights.push_back(K_LightMgr::CreateLight());
        return lights;
    }
};

TEST_F(LightMgrTest, PoolFollowsTheDeviceMaximumAndIndicesAreReusedLowestFirst) {
    std::vector<LightHandle> lights = CreateLights(8); // the null device's 8 active lights
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_NE(lights[i], nullptr);
        EXPECT_EQ(K_LightMgr::GetLight(lights[i])->m_Index, i);
    }
    EXPECT_EQ(K_LightMgr::CreateLight(), nullptr);

    K_LightMgr::DestroyLight(lights[5]);
    K_LightMgr::DestroyLight(lights[0]);
    EXPECT_EQ(K_LightMgr::GetLight(lights[0]), nullptr);
    // A second destroy of the same handle does nothing: one light came free, not two.
    K_LightMgr::DestroyLight(lights[0]);
    EXPECT_EQ(K_LightMgr::EnableLight(lights[0], 1), 0);
    LightHandle again = K_LightMgr::CreateLight();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(K_LightMgr::GetLight(again)->m_Index, 0u);
    LightHandle next = K_LightMgr::CreateLight();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(K_LightMgr::GetLight(next)->m_Index, 5u);
    EXPECT_EQ(K_LightMgr::CreateLight(), nullptr);

    struct PoolCase {
        unsigned n;
        int lights;
    };
    for (const PoolCase& c : {PoolCase{0, 0}, PoolCase{1, 1}, PoolCase{300, 256}}) {
        K_LightMgr::Init(c.n);
        int made = 0;
        while (K_LightMgr::CreateLight() && made <= 300) ++made;
        EXPECT_EQ(made, c.lights) << c.n;
    }
}

TEST_F(LightMgrTest, SwitchingReachesTheDeviceAndDestroySwitchesOff) {
    std::vector<LightHandle> lights = CreateLights(3);
    EXPECT_EQ(K_LightMgr::EnableLight(lights[1], 1), 0);
    EXPECT_NE(K_LightMgr::EnableLight(lights[1], 1), 0); // the previous state: on
    EXPECT_EQ((DeviceLights()), (std::map<uint32_t, uint32_t>{{1, 1}}));
    K_LightMgr::DestroyLight(lights[1]);
    EXPECT_EQ((DeviceLights()), (std::map<uint32_t, uint32_t>{{1, 0}}));
    EXPECT_EQ(K_LightMgr::EnableLight(nullptr, 1), 0);
}

TEST_F(LightMgrTest, LightingOffAndOnWithRememberRestoresExactlyTheLightsThatWereOn) {
    std::vector<LightHandle> lights = CreateLights(5);
    K_LightMgr::EnableLight(lights[0], 1);
    K_LightMgr::EnableLight(lights[2], 1);
    K_LightMgr::EnableLight(lights[3], 1);
    K_LightMgr::EnableLight(lights[3], 0);
    Device().ClearLog();

    K_LightMgr::ApplyAll(0, 1);
    EXPECT_EQ((DeviceLights()),
              (std::map<uint32_t, uint32_t>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    for (LightHandle light : lights) EXPECT_EQ(K_LightMgr::EnableLight(light, 0), 0);

    Device().ClearLog();
    K_LightMgr::ApplyAll(1, 1);
    EXPECT_EQ((DeviceLights()), (std::map<uint32_t, uint32_t>{{0, 1}, {2, 1}}));
    const int expectedOn[] = {1, 0, 1, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(K_LightMgr::EnableLight(lights[i], 1) != 0, expectedOn[i] != 0) << i;

    // A remembered light that is destroyed while lighting is off does not pass its state on to
    // the next light given its index.
    for (int i = 0; i < 5; ++i) K_LightMgr::EnableLight(lights[i], i == 0 || i == 2);
    K_LightMgr::ApplyAll(0, 1);
    K_LightMgr::DestroyLight(lights[2]);
    lights[2] = K_LightMgr::CreateLight();
    ASSERT_EQ(K_LightMgr::GetLight(lights[2])->m_Index, 2u);
    Device().ClearLog();
    K_LightMgr::ApplyAll(1, 1);
    EXPECT_EQ((DeviceLights()), (std::map<uint32_t, uint32_t>{{0, 1}}));

    // Without remembering, every light follows the switch.
    Device().ClearLog();
    K_LightMgr::ApplyAll(0, 0);
    K_LightMgr::ApplyAll(1, 1); // nothing remembered: nothing comes back
    EXPECT_EQ((DeviceLights()),
              (std::map<uint32_t, uint32_t>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    K_LightMgr::ApplyAll(1, 0);
    EXPECT_EQ((DeviceLights()),
              (std::map<uint32_t, uint32_t>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}

TEST_F(LightMgrTest, AmbientLightSetsTheSceneAmbientAndSwitchingItOffLeavesIt) {
    LightHandle point = K_LightMgr::CreateLight();
    LightHandle handle = K_LightMgr::CreateLight();
    K_Light* ambient = K_LightMgr::GetLight(handle);
    const K_Color colour(0xFF804020u); // halves to whole bytes
    ambient->SetAmbient(&colour, 0.5f);

    K_LightMgr::EnableLight(handle, 1);
    EXPECT_EQ(AmbientRgb(), 0x00402010u);
    EXPECT_EQ(DeviceLights().count(1), 0u); // it takes no device light
    const uint32_t ambientCalls = Device().CountRenderState(RasterState::Ambient);
    EXPECT_NE(K_LightMgr::EnableLight(handle, 0), 0);
    EXPECT_EQ(Device().CountRenderState(RasterState::Ambient), ambientCalls);
    EXPECT_EQ(AmbientRgb(), 0x00402010u);

    // Switching everything off blacks the ambient out; on again brings it back.
    K_LightMgr::EnableLight(point, 1);
    K_LightMgr::ApplyAll(0, 0);
    EXPECT_EQ(AmbientRgb(), 0u);
    K_LightMgr::ApplyAll(1, 0);
    EXPECT_EQ(AmbientRgb(), 0x00402010u);
    // The intensity alone scales the ambient colour last set.
    K_LightMgr::SetAmbientIntensity(1.0f);
    EXPECT_EQ(AmbientRgb(), 0x00804020u);
    const K_Color grey(0xFF404040u);
    K_LightMgr::SetAmbientLight(0.5f, &grey);
    EXPECT_EQ(AmbientRgb(), 0x00202020u);
}

TEST(LightMgrLifetime, ApplyAllDoesNothingBeforeTheRasterizerIsReady) {
    ResetRasterizerForTest();
    K_LightMgr::Init(4);
    LightHandle light = K_LightMgr::CreateLight();
    ASSERT_NE(light, nullptr);
    K_LightMgr::ApplyAll(1, 0);
    EXPECT_EQ(GetNullRasterDevice()->Count(NullCall::EnableLight), 0u);
    K_LightMgr::Shutdown();
    EXPECT_EQ(K_LightMgr::GetLight(light), nullptr);
    EXPECT_EQ(K_LightMgr::CreateLight(), nullptr);
}

} // namespace
