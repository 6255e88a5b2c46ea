/*
 * Drives the rasterizer through its function table on the null device and checks what arrives
 * there: creation parameters, render states, clears, presents and gamma ramps. The fixture resets
 * the rasterizer around each test, and a test changes the pretended machine or the settings before
 * the device is created, so that the creation works from them. The device's call log is the main
 * evidence. Start empties it after the creation, so later counts cover just the calls under test,
 * while tests of the creation itself call Init directly and look the call up with LastCreate.
 */
#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "rasterizer/RasterizerTestReset.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace device_test {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        device = GetNullRasterDevice();
    }
    void TearDown() override { ResetRasterizerForTest(); }

    // 800 x 600 windowed unless the test changes the settings first.
    void Start() {
        // A failed ASSERT leaves Start but not the test that called it, so that test still runs
        // on.
        ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
        device->ClearLog();
    }

    // Walks the log from its end, so after several creations the newest one is found. The pointer
    // goes into the log itself: read it before ClearLog or further device calls. It is null when
    // no creation was logged, which is why callers assert on it first.
    const NullDeviceCall* LastCreate() const {
        for (auto it = device->log.rbegin(); it != device->log.rend(); ++it) {
            if (it->kind == NullCall::Create) return &*it;
        }
        return nullptr;
    }

    NullRasterDevice* device = nullptr;
    DisplayModeSettings settings;
    // A reference, so each call goes through the slot as it stands at that moment, not through a
    // copy made before Init.
    const RasterizerSlots& t = RasterizerFuncTable;
};

TEST_F(DeviceTest, WindowedPlayTakesTheDesktopDepth) {
    device->desktopDepth = 16;
    // The settings ask for 32 bits, but the window shares a 16-bit desktop, so 16 must win both in
    // the getter and in the creation parameters.
    settings.colorDepth = 32;
    ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
    EXPECT_EQ(t.GetColorDepth(), 16);
    const NullDeviceCall* create = LastCreate();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->createParams.colorDepth, 16u);
    EXPECT_EQ(create->createParams.fullScreen, 0);
    // 16-bit colour without stencil: the 16-bit depth format.
    EXPECT_EQ(create->createParams.depthBits, 16u);
    EXPECT_EQ(create->createParams.stencilBits, 0u);
}

TEST_F(DeviceTest, DeviceWithoutDepthBufferStillCreates) {
    // With this flag the creation must go through and ask for 0 depth bits instead of failing for
    // want of a format.
    device->drivers[0].devices[0].needsNoDepthBuffer = 1;
    ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
    EXPECT_EQ(t.IsDeviceReady(), 1);
    const NullDeviceCall* create = LastCreate();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->createParams.depthBits, 0u);
}

TEST_F(DeviceTest, CreationFailsWithoutAFittingDepthFormatOrOnEightBits) {
    device->depthFormats.clear();
    EXPECT_EQ(Rasterizer::Init(1, &settings, nullptr), -1);
    EXPECT_EQ(t.IsDeviceReady(), 0);
    EXPECT_EQ(device->created, 0);

    // Without this reset the second Init would start from what the first failure left. The default
    // settings are windowed and so take the desktop's depth, which is how the 8 bits reach the
    // creation.
    ResetRasterizerForTest();
    device->desktopDepth = 8;
    EXPECT_EQ(Rasterizer::Init(1, &settings, nullptr), -1);
    EXPECT_EQ(device->created, 0);
}

TEST_F(DeviceTest, FullScreenUsesTheResolutionOfTheSettings) {
    settings.fullScreen = 1;
    // Index 14 of the resolution table is 1024 x 768.
    settings.resolutionIndex = 14;
    settings.colorDepth = 32;
    ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
    EXPECT_EQ(t.IsFullScreen(), 1);
    uint32_t width = 0, height = 0;
    t.GetScreenSize(&width, &height);
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 768u);
    const NullDeviceCall* create = LastCreate();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->createParams.fullScreen, 1);
    EXPECT_EQ(create->createParams.colorDepth, 32u);
    EXPECT_EQ(create->createParams.stencilBits, 8u); // 32-bit colour asks for stencil
    // Empties the log so that entry 0 is the Present. This also ends the use of the pointer from
    // LastCreate.
    device->ClearLog();
    EXPECT_EQ(t.Present(), kRasterOk);
    ASSERT_EQ(device->Count(NullCall::Present), 1u);
    // Full screen passes no destination rectangle; windowed play has to pass one, since the
    // picture goes to the window's place on the desktop.
    EXPECT_EQ(device->log[0].hasRect, 0);
}

// Every cached state, forced through its cache, with the values of the default render state:
// checked after a second creation, when the caches already hold those values.
TEST_F(DeviceTest, DefaultRenderStateSendsEveryStateAfterEachCreation) {
    Start();
    // Start emptied the log after the first creation, so the counts below come from this second
    // one alone. A state skipped because its cache already held the value would count 0.
    ASSERT_EQ(t.ResetDevice(nullptr), kRasterOk);
    struct Expected {
        RasterState state;
        uint32_t value;
    };
    const Expected expected[] = {
        {RasterState::ZEnable, 1},
        {RasterState::ZWriteEnable, 1},
        {RasterState::SpecularEnable, 0},
        {RasterState::AlphaTestEnable, 0},
        {RasterState::AlphaBlendEnable, 0},
        {RasterState::SrcBlend, 5},
        {RasterState::DestBlend, 6},
        {RasterState::DitherEnable, 1},
        {RasterState::ColorVertex, 1},
        {RasterState::Lighting, 1},
        {RasterState::Clipping, 1},
        {RasterState::CullMode, 2},
        {RasterState::FillMode, 3},
        {RasterState::ShadeMode, 2},
        {RasterState::FogEnable, 0},
        {RasterState::ZFunc, 4},
        {RasterState::NormalizeNormals, 0},
        {RasterState::Extents, 0},
        {RasterState::AlphaFunc, 7},
        {RasterState::FogTableMode, 0},
        {RasterState::LocalViewer, 0},
        {RasterState::Ambient, 0},
        {RasterState::TextureFactor, 0xFFFFFFFFu}, // the default material's white
    };
    for (const Expected& e : expected) {
        // Both checks are needed: the value alone could be left over from the first creation, and
        // the count alone would not show what was sent.
        EXPECT_GE(device->CountRenderState(e.state), 1u) << static_cast<uint32_t>(e.state);
        EXPECT_EQ(device->RenderState(e.state), e.value) << static_cast<uint32_t>(e.state);
    }
    // Fog colour is only primed, never sent.
    EXPECT_EQ(device->CountRenderState(RasterState::FogColor), 0u);
    for (uint32_t stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(device->StageState(stage, RasterStageState::ColorOp), 1) << stage;
        EXPECT_EQ(device->StageState(stage, RasterStageState::AlphaOp), 1) << stage;
    }
    // The default material: white diffuse and ambient with alpha 0, black specular, power 0.
    EXPECT_FLOAT_EQ(device->material.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(device->material.diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(device->material.ambient.g, 1.0f);
    EXPECT_FLOAT_EQ(device->material.specular.r, 0.0f);
    EXPECT_EQ(t.ApplyDefaultMaterial(), kRasterOk);
}

TEST_F(DeviceTest, ClearCoversTheWholeBackBufferWhateverTheViewport) {
    Start();
    // A 20 x 20 viewport at (10, 10) leaves both corners of the back buffer outside it. If the
    // clear kept to the viewport, the first and last pixels read back below would not be red.
    RasterViewport small{10, 10, 20, 20, 0.0f, 1.0f};
    t.SetViewportRect(&small);
    K_Color red(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(t.Clear(3, &red), kRasterOk);
    ASSERT_EQ(device->Count(NullCall::Clear), 1u);
    // Taking the last entry also requires that the clear is followed by no other device call.
    const NullDeviceCall& clear = device->log.back();
    EXPECT_EQ(clear.a, 3u);
    // The colour was given without alpha and arrives opaque, packed as alpha, red, green, blue
    // from the top byte down.
    EXPECT_EQ(clear.b, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(clear.z, 1.0f);
    EXPECT_EQ(clear.c, 0u);
    std::vector<uint32_t> pixels(800 * 600);
    ASSERT_EQ(device->ReadBackBuffer(RasterRect{0, 0, 800, 600}, pixels.data()), kRasterOk);
    EXPECT_EQ(pixels.front(), 0xFFFF0000u);
    EXPECT_EQ(pixels.back(), 0xFFFF0000u);
}

TEST_F(DeviceTest, PresentFollowsTheWindowAndRestoresLostSurfaces) {
    Start();
    t.SetWindowPosition(100, 50);
    EXPECT_EQ(t.Present(), kRasterOk);
    // One entry in all: moving the window makes no device call, it just shifts the next Present.
    // The rectangle is the position plus the 800 x 600 size, so 100 + 800 = 900 and 50 + 600 =
    // 650.
    ASSERT_EQ(device->log.size(), 1u);
    EXPECT_EQ(device->log[0].hasRect, 1);
    EXPECT_EQ(device->log[0].rect.left, 100);
    EXPECT_EQ(device->log[0].rect.top, 50);
    EXPECT_EQ(device->log[0].rect.right, 900);
    EXPECT_EQ(device->log[0].rect.bottom, 650);

    device->ClearLog();
    device->presentResult = kRasterSurfaceLost;
    device->surfaceLost = 1;
    // The surfaces are restored within the call, yet the loss is still returned. A caller must not
    // read this code as a failed restore.
    EXPECT_EQ(t.Present(), kRasterSurfaceLost);
    EXPECT_EQ(device->Count(NullCall::RestoreSurfaces), 1u);
    EXPECT_EQ(device->surfaceLost, 0);

    t.ReleaseDevice();
    EXPECT_EQ(t.Present(), kRasterSurfaceLost); // no primary surface
}

TEST_F(DeviceTest, GammaRampIsLinearAndClamped) {
    Start();
    // SetGamma returns the value in force before the call: 1 here, then 10 further down, because
    // the 20 asked for was limited to 10.
    EXPECT_FLOAT_EQ(t.SetGamma(20.0f), 1.0f);
    // i x 10 x 256, clamped to 65535: entry 25 is 64000, entry 26 and above saturate.
    EXPECT_EQ(device->gammaRamp[0][0], 0u);
    EXPECT_EQ(device->gammaRamp[0][1], 2560u);
    EXPECT_EQ(device->gammaRamp[1][25], 64000u);
    EXPECT_EQ(device->gammaRamp[2][26], 65535u);
    EXPECT_EQ(device->gammaRamp[2][255], 65535u);
    EXPECT_FLOAT_EQ(t.SetGamma(1.0f), 10.0f);
    EXPECT_EQ(device->gammaRamp[0][255], 255u * 256u);
}

TEST_F(DeviceTest, GammaWithoutSupportIsOneAndSendsNothing) {
    device->drivers[0].gammaSupport = 0;
    Start();
    EXPECT_FLOAT_EQ(t.SetGamma(2.0f), 1.0f);
    // Still 1 and not 2: without support the value of the call before is not kept either.
    EXPECT_FLOAT_EQ(t.SetGamma(3.0f), 1.0f);
    EXPECT_EQ(device->Count(NullCall::SetGammaRamp), 0u);
}

TEST_F(DeviceTest, ErrorNames) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {0x00000000u, "D3D_OK"},
        {0x887601C2u, "DDERR_SURFACELOST"},
        {0x8876021Cu, "DDERR_WASSTILLDRAWING"},
        {0x80070057u, "DDERR_INVALIDPARAMS"},
        {0x80004005u, "DDERR_GENERIC"},
        {0x88760000u | 2072u, "D3DERR_WRONGTEXTUREFORMAT"},
        {0x12345678u, "Unknown DDraw error"},
        {0x81000002u, "Unknown DDraw error"},
    };
    // The lookup goes by the whole 32-bit code, and a code it does not know gets the general text
    // instead of an empty name.
    for (const Case& c : cases) {
        K_String name;
        t.GetErrorName(static_cast<RasterResult>(c.code), &name);
        // Must stop the test on null, since building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(name.GetNarrow(), nullptr);
        EXPECT_EQ(std::string(name.GetNarrow()), c.name) << std::hex << c.code;
    }
}

TEST_F(DeviceTest, CapsAndIdentityComeFromTheDevice) {
    device->drivers[0].devices[0].caps = RasterizerCaps{0, 1, 0, 1};
    device->drivers[0].devices[0].maxActiveLights = 5;
    device->vendorId = 0x10DE;
    device->deviceId = 0x0020;
    Start();
    // Zeroed first, so each 1 found below was written by GetCaps.
    RasterizerCaps caps{};
    t.GetCaps(&caps);
    EXPECT_EQ(caps.valid, 1u);
    EXPECT_EQ(caps.zBiasTriangles, 1u);
    EXPECT_EQ(caps.zBiasLines, 0u);
    EXPECT_EQ(caps.cubeMaps, 1u);
    EXPECT_EQ(t.GetMaxActiveLights(), 5u);
    uint32_t vendor = 0, id = 0;
    K_String description;
    EXPECT_EQ(t.GetDeviceIdentifier(&vendor, &id, &description), kRasterOk);
    EXPECT_EQ(vendor, 0x10DEu);
    EXPECT_EQ(id, 0x0020u);
    EXPECT_FALSE(description.IsEmpty());
}

TEST_F(DeviceTest, DisplayModeChangeKeepsCameraAndTakesTheNewAspect) {
    Start();
    K_Matrix out;
    K_Vector3 eye(0.0f, -10.0f, 5.0f), target(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    ASSERT_EQ(Rasterizer::SetCameraLookAt(&out, &eye, &target, &up), kRasterOk);
    ASSERT_EQ(Rasterizer::SetPerspective(&out, 1.2f, 800.0f / 600.0f, 1.0f, 500.0f), kRasterOk);

    // A copy that differs in the resolution alone, so a changed camera or perspective can come
    // from nothing else.
    DisplayModeSettings wide = settings;
    wide.resolutionIndex = 18; // 1600 x 900
    ASSERT_EQ(t.SetDisplayMode(&wide, nullptr), kRasterOk);
    float camera[9];
    Rasterizer::GetCameraRecord(camera);
    // The eye's y and z as set before the change. In the perspective record below, the angle 1.2
    // and the far distance 500 stay, while the aspect goes from 800 / 600 = 1.33 to 1600 / 900 =
    // 1.78.
    EXPECT_FLOAT_EQ(camera[1], -10.0f);
    EXPECT_FLOAT_EQ(camera[2], 5.0f);
    float perspective[4];
    Rasterizer::GetPerspectiveRecord(perspective);
    EXPECT_FLOAT_EQ(perspective[0], 1.2f);
    EXPECT_FLOAT_EQ(perspective[1], 1600.0f / 900.0f);
    EXPECT_FLOAT_EQ(perspective[3], 500.0f);
    EXPECT_EQ(t.IsDeviceReady(), 1);
}

TEST_F(DeviceTest, ReleaseClearsTheReadyFlagAndTheDevice) {
    Start();
    t.ReleaseDevice();
    EXPECT_EQ(t.IsDeviceReady(), 0);
    EXPECT_EQ(device->created, 0);
    // Starts as a non-null value, so the null check below proves that the failing call clears its
    // output.
    void* dc = reinterpret_cast<void*>(1);
    EXPECT_LT(t.GetBackBufferDC(&dc), 0);
    EXPECT_EQ(dc, nullptr);
    EXPECT_EQ(t.FlipToGdi(1), kRasterOk);
}

} // namespace device_test
