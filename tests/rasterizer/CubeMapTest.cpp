// Cube maps on the null device: no cube maps without the device's support, the calls a render
// makes for each face (target, viewport, camera along the face's direction, clear, callback) and
// the back buffer again after it, and a released cube map that a new device does not draw into.
#include "K_Rasterizer/CubeMap.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "rasterizer/RasterizerTestReset.h"

#include <gtest/gtest.h>

#include <vector>

namespace cube_map_test {

class CubeMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        device = GetNullRasterDevice();
    }
    void TearDown() override { ResetRasterizerForTest(); }
    void Start() {
        ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
        device->ClearLog();
    }

    NullRasterDevice* device = nullptr;
    DisplayModeSettings settings;
};

struct Calls {
    std::vector<K_Vector3> eyes, targets;
};

void Record(void* userData) {
    static_cast<Calls*>(userData)->eyes.push_back(Rasterizer::GetEye());
    static_cast<Calls*>(userData)->targets.push_back(Rasterizer::GetTarget());
}

TEST_F(CubeMapTest, ADeviceWithoutCubeMapsGivesNone) {
    device->drivers[0].devices[0].caps.cubeMaps = 0;
    Start();
    K_TextureHandle cube = reinterpret_cast<K_TextureHandle>(&settings);
    EXPECT_EQ(CubeMapTable.Create(&cube, K_String("cube")), 0);
    EXPECT_EQ(cube, nullptr);
    EXPECT_EQ(K_TextureMgr::GetCount(), 0u);
    EXPECT_EQ(device->Count(NullCall::CreateCubeTexture), 0u);
    EXPECT_EQ(device->Count(NullCall::CreateTexture), 0u);
}

TEST_F(CubeMapTest, EachFaceIsATargetWithItsViewClearAndCallback) {
    Start();
    K_TextureHandle cube = nullptr;
    ASSERT_EQ(CubeMap::Create(&cube, K_String("cube")), 1);
    const TextureRecord* record = K_TextureMgr::GetTexture(cube);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(device->Count(NullCall::CreateCubeTexture), 1u);
    EXPECT_EQ(device->textures[record->m_Surface].width, kCubeMapSide);
    EXPECT_EQ(device->textures[record->m_Surface].format.alphaMask, 0u);
    EXPECT_EQ(device->textures[record->m_Surface].format.bitCount, 32u);

    // Nothing is drawn without a callback or into a texture that is no cube map.
    CubeMap::Render(cube, nullptr, nullptr, nullptr, 256, 256);
    EXPECT_EQ(device->Count(NullCall::SetRenderTarget), 0u);

    Calls calls;
    const K_Vector3 at(5.0f, 6.0f, 7.0f);
    CubeMap::Render(cube, &at, Record, &calls, 200, 100);
    ASSERT_EQ(calls.eyes.size(), 6u);
    std::vector<uint32_t> targets, clears;
    std::vector<RasterViewport> viewports;
    for (const NullDeviceCall& call : device->log) {
        if (call.kind == NullCall::SetRenderTarget) targets.push_back(call.a);
        if (call.kind == NullCall::Clear && targets.size() <= 6) clears.push_back(call.b);
        if (call.kind == NullCall::SetViewport && targets.size() == 1) viewports.push_back(call.viewport);
    }
    const std::vector<uint32_t> expectedTargets = {
        record->m_Surface,      record->m_CubeFaces[0], record->m_CubeFaces[1],
        record->m_CubeFaces[2], record->m_CubeFaces[3], record->m_CubeFaces[4], 0};
    EXPECT_EQ(targets, expectedTargets);
    EXPECT_EQ(clears, std::vector<uint32_t>(6, 0x000000FFu));
    ASSERT_FALSE(viewports.empty());
    EXPECT_EQ(viewports.back().width, 200u);
    EXPECT_EQ(viewports.back().height, 100u);
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                     {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(calls.eyes[face], at) << face;
        EXPECT_EQ(calls.targets[face],
                  at + K_Vector3(directions[face][0], directions[face][1], directions[face][2]))
            << face;
    }
    EXPECT_EQ(device->renderTarget, 0u);

    // Released, the kept request goes with it: a new device draws nothing.
    EXPECT_EQ(CubeMap::Release(cube), 1);
    ASSERT_EQ(RasterizerFuncTable.SetDisplayMode(&settings, nullptr), 0);
    EXPECT_EQ(calls.eyes.size(), 6u);
}

} // namespace cube_map_test
