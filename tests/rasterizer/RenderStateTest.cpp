/*
 * Drives the rasterizer through its function table and checks what arrives at the null device,
 * which records calls in a log and holds the resulting state. The usual pattern is to bring the
 * cached state to a known point, clear the log, make one call and then read the log, so an
 * unwanted extra call fails as surely as a missing one. Materials take two steps: ApplyMaterial
 * makes one current, and the following draw sends its stage words. The fixture resets and
 * initialises the rasterizer around each test, because the caches and the device are shared by the
 * whole program.
 */
#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/D3D7RenderState.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/TestHooks.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace render_state_test {

class RenderStateTest : public ::testing::Test {
protected:
    // The reset comes first so that Init finds no state of an earlier test, and the log is cleared
    // last so that the calls Init makes are not counted. Tests can therefore expect an empty log
    // at their start.
    void SetUp() override {
        ResetRasterizerForTest();
        DisplayModeSettings settings; // 800 x 600 x 32, windowed
        ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
        device = GetNullRasterDevice();
        device->ClearLog();
    }
    void TearDown() override { ResetRasterizerForTest(); }

    // The calls of the log that are not material-source states (those go before every draw).
    uint32_t StageStateCount(uint32_t stage) const {
        // Counts the stage-state calls whose first value is the given stage. Render states, such
        // as the material sources sent before each draw, are of another kind and stay out.
        uint32_t count = 0;
        for (const NullDeviceCall& call : device->log) {
            count += call.kind == NullCall::SetStageState && call.a == stage;
        }
        return count;
    }

    NullRasterDevice* device = nullptr;
    // A reference to the global table, not a copy, so slots filled again by the reset are seen
    // through it.
    const RasterizerSlots& t = RasterizerFuncTable;
};

using IntSetter = int (*)(int);
using IntGetter = int (*)();

// One row describes one table slot. The functions are plain pointers, so the lambdas in the rows
// cannot capture the fixture and reach the slots through the global table.
struct CachedSetterCase {
    const char* name;
    IntSetter set;
    IntGetter get; // null: the slot has no getter
    RasterState state;
    int from; // set first, so that the next call is a change
    int value;
    // Beyond the device value this is also what the getter reports and what a repeated call
    // returns. For "cull 7 is clockwise" the caller passes 7, but 2 is sent, cached and returned.
    uint32_t sent; // what the device receives for `value`
};

// Each cached setter of the table, with the engine enumerations' "any other value" rules.
const CachedSetterCase kCachedSetters[] = {
    {"clipping", [](int v) { return RasterizerFuncTable.SetClipping(v); },
     [] { return RasterizerFuncTable.GetClipping(); }, RasterState::Clipping, 1, 0, 0},
    {"cull", [](int v) { return RasterizerFuncTable.SetCullMode(v); },
     [] { return RasterizerFuncTable.GetCullMode(); }, RasterState::CullMode, 2, 3, 3},
    {"cull 7 is clockwise", [](int v) { return RasterizerFuncTable.SetCullMode(v); }, nullptr,
     RasterState::CullMode, 1, 7, 2},
    {"dither", [](int v) { return RasterizerFuncTable.SetDither(v); },
     [] { return RasterizerFuncTable.GetDither(); }, RasterState::DitherEnable, 1, 0, 0},
    {"fill", [](int v) { return RasterizerFuncTable.SetFillMode(v); },
     [] { return RasterizerFuncTable.GetFillMode(); }, RasterState::FillMode, 3, 2, 2},
    {"fill 9 is solid", [](int v) { return RasterizerFuncTable.SetFillMode(v); }, nullptr,
     RasterState::FillMode, 1, 9, 3},
    {"lighting", [](int v) { return RasterizerFuncTable.SetLighting(v, 0); },
     [] { return RasterizerFuncTable.GetLighting(); }, RasterState::Lighting, 1, 0, 0},
    {"shade", [](int v) { return RasterizerFuncTable.SetShadeMode(v); },
     [] { return RasterizerFuncTable.GetShadeMode(); }, RasterState::ShadeMode, 2, 1, 1},
    {"shade 0 is Gouraud", [](int v) { return RasterizerFuncTable.SetShadeMode(v); }, nullptr,
     RasterState::ShadeMode, 1, 0, 2},
    {"specular", [](int v) { return RasterizerFuncTable.SetSpecular(v); },
     [] { return RasterizerFuncTable.GetSpecular(); }, RasterState::SpecularEnable, 0, 1, 1},
    {"colour vertex", [](int v) { return RasterizerFuncTable.SetColorVertex(v); },
     [] { return RasterizerFuncTable.GetColorVertex(); }, RasterState::ColorVertex, 1, 0, 0},
    {"z enable", [](int v) { return RasterizerFuncTable.SetZEnable(v); }, nullptr,
     RasterState::ZEnable, 1, 0, 0},
    {"z write", [](int v) { return RasterizerFuncTable.SetZWrite(v); },
     [] { return RasterizerFuncTable.GetZWrite(); }, RasterState::ZWriteEnable, 1, 0, 0},
    {"normalize", [](int v) { return RasterizerFuncTable.SetNormalizeNormals(v); }, nullptr,
     RasterState::NormalizeNormals, 0, 1, 1},
    {"z bias", [](int v) { return RasterizerFuncTable.SetZBias(v); },
     [] { return RasterizerFuncTable.GetZBias(); }, RasterState::ZBias, 0, 3, 3},
    {"z function", [](int v) { return RasterizerFuncTable.SetZFunc(v); },
     [] { return RasterizerFuncTable.GetZFunc(); }, RasterState::ZFunc, 4, 8, 8},
    {"z function 0 is less-equal", [](int v) { return RasterizerFuncTable.SetZFunc(v); }, nullptr,
     RasterState::ZFunc, 2, 0, 4},
    {"fog enable", [](int v) { return RasterizerFuncTable.SetFogEnable(v); }, nullptr,
     RasterState::FogEnable, 0, 1, 1},
    {"alpha blend", [](int v) { return RasterizerFuncTable.SetAlphaBlend(v, 5, 6); },
     [] { return RasterizerFuncTable.GetAlphaBlend(); }, RasterState::AlphaBlendEnable, 1, 0, 0},
    {"alpha test", [](int v) { return RasterizerFuncTable.SetAlphaTest(v, 0.0f); },
     [] { return RasterizerFuncTable.GetAlphaTest(); }, RasterState::AlphaTestEnable, 1, 0, 0},
};

TEST_F(RenderStateTest, SettingAStateToItsValueMakesNoDeviceCallAndReturnsIt) {
    for (const CachedSetterCase& c : kCachedSetters) {
        SCOPED_TRACE(c.name);
        // Whether this first call reaches the device depends on the state before it, so the log is
        // cleared afterwards. It guarantees that the next call is a real change.
        c.set(c.from);
        device->ClearLog();
        c.set(c.value);
        // Exactly one call is allowed. Blending and alpha testing take extra arguments, but
        // switching them off sends just the switch.
        ASSERT_EQ(device->log.size(), 1u);
        EXPECT_EQ(device->log[0].a, static_cast<uint32_t>(c.state));
        EXPECT_EQ(device->log[0].b, c.sent);

        device->ClearLog();
        // The repeat passes the raw value again. For a value outside the enumeration, such as fill
        // mode 9, this shows that the comparison uses the translated value 3; comparing 9 with the
        // cached 3 would send the state each time.
        int again = c.set(c.value);
        EXPECT_TRUE(device->log.empty());
        EXPECT_EQ(again, static_cast<int>(c.sent));
        if (c.get) {
            EXPECT_EQ(c.get(), static_cast<int>(c.sent));
        }
    }
}

// Factors given while blending is off are neither sent nor remembered, so the cache keeps
// describing what the device holds.
TEST_F(RenderStateTest, BlendFactorsCountOnlyWhileBlendingIsOn) {
    // After the default render state blending is off with factors 5 and 6 cached.
    EXPECT_EQ(t.SetAlphaBlend(0, 3, 4), 0);
    EXPECT_TRUE(device->log.empty());

    uint32_t previousSrc = 0, previousDst = 0;
    // The returned value is the switch before the call, and the two pointers receive the factors
    // before it. They are still 5 and 6, which proves that the 3 and 4 passed with blending off
    // were ignored.
    EXPECT_EQ(t.SetAlphaBlendEx(1, &previousSrc, &previousDst, 3, 4), 0);
    EXPECT_EQ(previousSrc, 5u);
    EXPECT_EQ(previousDst, 6u);
    EXPECT_EQ(device->RenderState(RasterState::AlphaBlendEnable), 1);
    EXPECT_EQ(device->RenderState(RasterState::SrcBlend), 3);
    EXPECT_EQ(device->RenderState(RasterState::DestBlend), 4);
    // One call for the switch and one for each factor, as all three differ from the cache.
    EXPECT_EQ(device->log.size(), 3u);

    device->ClearLog();
    // Blending is already on and the source factor is already 3, so just the destination changes
    // from 4 to 2.
    EXPECT_EQ(t.SetAlphaBlend(1, 3, 2), 1);
    ASSERT_EQ(device->log.size(), 1u);
    EXPECT_EQ(device->log[0].a, static_cast<uint32_t>(RasterState::DestBlend));
}

// The reference is clamped to 0-1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and is
// sent as 127. With the test switched off no reference is sent, whatever its value.
TEST_F(RenderStateTest, AlphaReferenceIsSentAsAByteWhileTheTestIsOn) {
    struct Case {
        int enable;
        float reference;
        int64_t sentReference; // -1: none sent
    };
    // The order of the rows matters. 3.0 follows 1.0 and both end up as 255, yet a send is
    // expected for each, so an equal byte does not suppress the call.
    const Case cases[] = {{0, 0.5f, -1},  {1, 0.5f, 127}, {1, 1.0f, 255},
                          {1, 3.0f, 255}, {1, -2.0f, 0},  {0, 0.7f, -1}};
    for (const Case& c : cases) {
        device->ClearLog();
        t.SetAlphaTest(c.enable, c.reference);
        uint32_t sent = device->CountRenderState(RasterState::AlphaRef);
        EXPECT_EQ(sent, c.sentReference < 0 ? 0u : 1u) << c.reference;
        if (c.sentReference >= 0) {
            EXPECT_EQ(device->RenderState(RasterState::AlphaRef), c.sentReference) << c.reference;
        }
    }
}

// The first argument selects the fog kind and acts as the switch: 0 is off, 1 gives linear fog
// with start and end, 3 squared exponential fog. The steps build on each other, since each expects
// the state the one before left behind.
TEST_F(RenderStateTest, FogSlotKeepsItsOwnSwitch) {
    EXPECT_EQ(t.SetFog(0, 0.0f, 0.0f, 0.0f), kRasterOk);
    EXPECT_TRUE(device->log.empty());

    t.SetFog(1, 10.0f, 100.0f, 0.0f);
    float start = 10.0f, end = 100.0f;
    // Render states are 32-bit words, so the distances travel as the bit pattern of the float.
    // Copying the bytes yields that pattern, where a cast would convert 10.0 to the integer 10.
    uint32_t startBits, endBits;
    std::memcpy(&startBits, &start, 4);
    std::memcpy(&endBits, &end, 4);
    EXPECT_EQ(device->CountRenderState(RasterState::FogEnable), 1u);
    EXPECT_EQ(device->RenderState(RasterState::FogEnable), 1);
    EXPECT_EQ(device->RenderState(RasterState::FogVertexMode), 3); // linear
    EXPECT_EQ(device->RenderState(RasterState::FogStart), startBits);
    EXPECT_EQ(device->RenderState(RasterState::FogEnd), endBits);

    device->ClearLog();
    t.SetFog(3, 0.0f, 0.0f, 0.25f);
    // Going from one fog kind to another changes the mode but not the switch, which is already on
    // and is not sent again.
    EXPECT_EQ(device->CountRenderState(RasterState::FogEnable), 0u);
    EXPECT_EQ(device->RenderState(RasterState::FogVertexMode), 2); // squared exponential

    device->ClearLog();
    t.SetFog(0, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(device->CountRenderState(RasterState::FogEnable), 1u);
    EXPECT_EQ(device->RenderState(RasterState::FogEnable), 0);

    K_Color grey(0.5f, 0.5f, 0.5f);
    device->ClearLog();
    EXPECT_EQ(t.SetFogColor(&grey), kRasterOk);
    // The second call passes the same colour and must be filtered out, which the count of 1 below
    // confirms.
    EXPECT_EQ(t.SetFogColor(&grey), kRasterOk);
    EXPECT_EQ(device->CountRenderState(RasterState::FogColor), 1u);
    EXPECT_EQ(device->RenderState(RasterState::FogColor), grey.packed);
}

// Strips and fans add their vertex or index count less 2, and nothing when there are fewer than 3,
// so a strip of 1 must not wrap below zero. The plain list takes a number of triangles, while the
// indexed list takes a number of indices and divides by 3: 7 indices make 2 triangles. Lines add
// none.
TEST_F(RenderStateTest, TriangleCounterFollowsThePrimitive) {
    // Four floats make one vertex of this format, so there is room for 64. The draws need at most
    // 9, and up to 7 indices.
    float vertices[64 * 4] = {};
    uint16_t indices[16] = {};
    struct Case {
        const char* name;
        RasterResult (*draw)(const float* v, const uint16_t* i);
        uint32_t added;
    };
    const Case cases[] = {
        {"strip of 2",
         [](const float* v, const uint16_t*) {
             return RasterizerFuncTable.DrawTriangleStrip(v, 2, RasterFvf::kXyzRhw);
         },
         0},
        {"strip of 6",
         [](const float* v, const uint16_t*) {
             return RasterizerFuncTable.DrawTriangleStrip(v, 6, RasterFvf::kXyzRhw);
         },
         4},
        {"list of 3",
         [](const float* v, const uint16_t*) {
             return RasterizerFuncTable.DrawTriangleList(v, 3, RasterFvf::kXyzRhw);
         },
         3},
        {"indexed list of 7",
         [](const float* v, const uint16_t* i) {
             return RasterizerFuncTable.DrawIndexedTriangleList(v, 8, RasterFvf::kXyzRhw, i, 7);
         },
         2},
        {"indexed fan of 5",
         [](const float* v, const uint16_t* i) {
             return RasterizerFuncTable.DrawIndexedTriangleFan(v, 8, RasterFvf::kXyzRhw, i, 5);
         },
         3},
        {"indexed strip of 1",
         [](const float* v, const uint16_t* i) {
             return RasterizerFuncTable.DrawIndexedTriangleStrip(v, 8, RasterFvf::kXyzRhw, i, 1);
         },
         0},
        {"lines",
         [](const float* v, const uint16_t*) {
             return RasterizerFuncTable.DrawLineList(v, 4, RasterFvf::kXyzRhw);
         },
         0},
    };
    for (const Case& c : cases) {
        // The counter accumulates over draws, so it has to be cleared before each case to show
        // what that one draw adds.
        t.ResetTriangleCount();
        EXPECT_EQ(c.draw(vertices, indices), kRasterOk) << c.name;
        EXPECT_EQ(t.GetTriangleCount(), c.added) << c.name;
    }
    device->ClearLog();
    t.DrawLineList(vertices, 4, RasterFvf::kXyzRhw);
    ASSERT_EQ(device->Count(NullCall::Draw), 1u);
    EXPECT_EQ(device->log.back().c, 8u); // two vertices a line
}

// A material whose stage 0 is used, with a word A the default stage does not have.
void MakeOneStageMaterial(K_Material& material, uint32_t mask) {
    // All eight stages get the same kind of words; the mask alone decides which of them are in
    // use. Callers pass 0, 1 or 3.
    material.m_StageMask = mask;
    for (uint32_t stage = 0; stage < 8; ++stage) {
        material.m_Stages[stage].wordA = 0x16810885; // modulate 2x, wrap, linear / linear
        // 34 is 2 + (1 << 5), texture and current as the two alpha arguments, with the stage
        // number as coordinate index from bit 12.
        material.m_Stages[stage].wordB = 34 + stage * 4096;
    }
}

// Stage words are sent by the draw, not by ApplyMaterial, and the second draw with the same
// material must add nothing. Eleven calls for two draws is therefore the full set, sent once.
TEST_F(RenderStateTest, StageWordsReachTheDeviceOnceForTwoDraws) {
    K_Material material;
    MakeOneStageMaterial(material, 1);
    float vertices[12] = {};
    t.ApplyMaterial(&material);
    device->ClearLog();
    t.DrawTriangleList(vertices, 1, RasterFvf::kXyzRhw);
    t.DrawTriangleList(vertices, 1, RasterFvf::kXyzRhw);
    EXPECT_EQ(StageStateCount(0), 11u);
    // The eleven states in their order, split from the words.
    const std::pair<RasterStageState, uint32_t> expected[] = {
        {RasterStageState::ColorOp, 5},       {RasterStageState::AlphaOp, 4},
        {RasterStageState::ColorArg1, 2},     {RasterStageState::ColorArg2, 1},
        {RasterStageState::AlphaArg1, 2},     {RasterStageState::AlphaArg2, 1},
        {RasterStageState::MinFilter, 2},     {RasterStageState::MagFilter, 2},
        {RasterStageState::MipFilter, 1},     {RasterStageState::Address, 1},
        {RasterStageState::TexCoordIndex, 0},
    };
    // Walks the log in order and compares the calls for stage 0 with the table above, so a changed
    // order of the states fails as well as a wrong value.
    size_t next = 0;
    for (const NullDeviceCall& call : device->log) {
        if (call.kind != NullCall::SetStageState || call.a != 0) continue;
        // Stops before reading past the end of the table if there are more calls than expected.
        ASSERT_LT(next, std::size(expected));
        EXPECT_EQ(call.b, static_cast<uint32_t>(expected[next].first)) << next;
        EXPECT_EQ(call.c, expected[next].second) << next;
        ++next;
    }
    // The material sources go before every draw.
    EXPECT_EQ(device->CountRenderState(RasterState::DiffuseMaterialSource), 2u);
    EXPECT_EQ(material.m_Changed, 0);
}

// A new device holds none of the old one's states: the same material's stage words and slot
// 59's fog switch reach it again after a re-creation.
TEST_F(RenderStateTest, RecreatedDeviceGetsStageWordsAndFogAgain) {
    // The material and the fog values are the same before and after, so caches that outlived the
    // old device would filter the calls out and leave the new one without them.
    K_Material material;
    MakeOneStageMaterial(material, 1);
    float vertices[12] = {};
    t.SetFog(1, 10.0f, 100.0f, 0.0f);
    t.ApplyMaterial(&material);
    t.DrawTriangleList(vertices, 1, RasterFvf::kXyzRhw);
    ASSERT_EQ(t.ResetDevice(nullptr), kRasterOk);

    // From here on the log holds just what follows the re-creation, so the eleven states must have
    // been sent a second time.
    device->ClearLog();
    t.ApplyMaterial(&material);
    t.DrawTriangleList(vertices, 1, RasterFvf::kXyzRhw);
    EXPECT_EQ(StageStateCount(0), 11u);
    t.SetFog(1, 10.0f, 100.0f, 0.0f);
    EXPECT_EQ(device->RenderState(RasterState::FogEnable), 1);
}

// A material without stages is drawn after one with two. Direct3D stops at the first stage whose
// colour operation is disabled, so it is enough to disable stage 0, and stage 1 keeps the
// operation 5 of the earlier material.
TEST_F(RenderStateTest, StageMaskZeroDisablesStageZeroOnly) {
    K_Material two;
    MakeOneStageMaterial(two, 3);
    K_Material none;
    MakeOneStageMaterial(none, 0);
    float vertices[12] = {};
    t.ApplyMaterial(&two);
    t.DrawTriangleList(vertices, 1, RasterFvf::kXyzRhw);
    t.ApplyMaterial(&none);
    device->ClearLog();
    t.DrawTriangleList(vertices, 1, RasterFvf::kXyzRhw);
    // The two calls are the colour and the alpha operation, both set to 1, which is disable. The
    // other nine states of the stage are not sent.
    EXPECT_EQ(StageStateCount(0), 2u);
    EXPECT_EQ(device->StageState(0, RasterStageState::ColorOp), 1);
    EXPECT_EQ(device->StageState(0, RasterStageState::AlphaOp), 1);
    EXPECT_EQ(StageStateCount(1), 0u);
    EXPECT_EQ(device->StageState(1, RasterStageState::ColorOp), 5);
}

TEST_F(RenderStateTest, StageWithoutTextureKeepsTheBoundTexture) {
    // Bound on the device directly, past the material code, so that the later check can tell a
    // texture left alone from one that was unbound.
    device->SetTexture(0, 77); // a texture some earlier draw left on stage 0
    K_Material material;
    // The stage is in use but its texture is null. That is taken as no statement about the
    // texture, not as a request to bind none.
    MakeOneStageMaterial(material, 1); // stage 0 used, no texture handle
    float vertices[12] = {};
    t.ApplyMaterial(&material);
    device->ClearLog();
    t.DrawTriangleList(vertices, 1, RasterFvf::kXyzRhw);
    EXPECT_EQ(device->Count(NullCall::SetTexture), 0u);
    EXPECT_EQ(device->boundTextures[0], 77u);
}

// The second ApplyMaterial with an unchanged material must not send the texture factor again.
TEST_F(RenderStateTest, ApplyMaterialSendsColoursAndTextureFactorOnce) {
    K_Material material;
    material.m_Diffuse.Set(0.5f, 0.25f, 1.0f, 0.75f);
    material.m_Emissive.Set(0.1f, 0.2f, 0.3f, 1.0f);
    material.m_Power = 12.0f;
    material.m_TextureFactor = K_Color(0x80402010u);
    EXPECT_EQ(t.ApplyMaterial(&material), kRasterOk);
    EXPECT_EQ(t.ApplyMaterial(&material), kRasterOk);
    EXPECT_EQ(device->CountRenderState(RasterState::TextureFactor), 1u);
    EXPECT_EQ(device->RenderState(RasterState::TextureFactor), 0x80402010);
    EXPECT_FLOAT_EQ(device->material.diffuse.a, 0.75f);
    EXPECT_FLOAT_EQ(device->material.emissive.b, material.m_Emissive.b);
    // Not all fields pass through as set: the emissive alpha of 1 and the power of 12 both arrive
    // as 0, while the diffuse alpha of 0.75 is kept.
    EXPECT_FLOAT_EQ(device->material.emissive.a, 0.0f);
    EXPECT_FLOAT_EQ(device->material.power, 0.0f);
    // The current material is held by address, so it has to stay alive as long as draws may use
    // it.
    EXPECT_EQ(D3D7RenderState::GetCurrentMaterial(), &material);
}

// The engine and the device have opposite z directions, so z changes sign in the position (5 to
// -5) and in the direction (-0.8 to 0.8), while x and y stay.
TEST_F(RenderStateTest, LightsAreMirroredInZ) {
    K_Light light;
    light.m_Type = kLightSpot;
    light.m_Index = 3;
    light.m_Position[0] = 1.0f, light.m_Position[1] = 2.0f, light.m_Position[2] = 5.0f;
    light.m_Direction[0] = 0.0f, light.m_Direction[1] = 0.6f, light.m_Direction[2] = -0.8f;
    light.m_Diffuse.Set(1.0f, 0.5f, 0.25f, 1.0f);
    EXPECT_EQ(t.SetLight(&light, 1), kRasterOk);
    ASSERT_EQ(device->Count(NullCall::SetLight), 1u);
    // This refers into the log, so it may be used just until the log is cleared further down.
    const NullDeviceCall& set = device->log[0];
    EXPECT_EQ(set.a, 3u);
    EXPECT_FLOAT_EQ(set.light.position[0], 1.0f);
    EXPECT_FLOAT_EQ(set.light.position[1], 2.0f);
    EXPECT_FLOAT_EQ(set.light.position[2], -5.0f);
    EXPECT_FLOAT_EQ(set.light.direction[2], 0.8f);
    EXPECT_FLOAT_EQ(set.light.diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(set.light.falloff, 1.0f);
    ASSERT_EQ(device->log.size(), 2u);
    EXPECT_EQ(device->log[1].kind, NullCall::EnableLight);
    EXPECT_EQ(device->log[1].b, 1u);

    device->ClearLog();
    t.SetLight(&light, 0);
    // Switching the light off sends the enable call alone; the light's description is not sent
    // again.
    ASSERT_EQ(device->log.size(), 1u);
    EXPECT_EQ(device->log[0].kind, NullCall::EnableLight);
    EXPECT_EQ(device->log[0].b, 0u);
}

// Builds a projection, checks the matrix and the copy on the device, and then recovers the
// parameters from the matrix. Unlike view and world, the projection goes out without any change of
// sign.
TEST_F(RenderStateTest, ProjectionIsBuiltAndInverted) {
    const float fov = 1.5707964f, aspect = 0.75f, nearZ = 1.0f, farZ = 101.0f;
    K_Matrix projection;
    EXPECT_EQ(t.SetProjection(&projection, fov, aspect, nearZ, farZ), kRasterOk);
    // h = 1 / tan(fov / 2) = 1, q = far / (far - near).
    const float q = 101.0f / 100.0f;
    EXPECT_NEAR(projection.m[0][0], aspect, 1e-6f);
    EXPECT_NEAR(projection.m[1][1], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(projection.m[2][2], q);
    EXPECT_FLOAT_EQ(projection.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(projection.m[3][2], -nearZ * q);
    EXPECT_EQ(projection.m[3][3], 0.0f);
    EXPECT_EQ(std::memcmp(device->transforms[2], projection.m, sizeof(projection.m)), 0);

    float params[4] = {};
    ASSERT_EQ(t.GetProjectionParams(&projection, params), 1);
    // The first value is the horizontal angle, the vertical one times the aspect: 1.5708 * 0.75 =
    // 1.1781. Near comes from -m43 / m33 = 1.01 / 1.01 = 1.
    EXPECT_NEAR(params[0], 2.0f * std::atan2(1.0f, 1.0f) * aspect, 1e-5f);
    EXPECT_NEAR(params[1], aspect, 1e-6f);
    EXPECT_NEAR(params[2], nearZ, 1e-3f);
    // The far plane rests on the small difference q - 1 = 0.01, where rounding errors weigh about
    // a hundred times more, hence the wider tolerance.
    EXPECT_NEAR(params[3], farZ, 1e-2f);

    K_Matrix identity;
    // A perspective matrix has 0 in its last element. Here it is 1, so there are no planes or
    // angles to recover and the result is 0.
    EXPECT_EQ(t.GetProjectionParams(&identity, params), 0); // m33 = 1
}

TEST_F(RenderStateTest, ProjectionChecksAreFatalWithTheirTexts) {
    struct Case {
        float fov, nearZ, farZ;
        const char* text;
    };
    // Each row breaks one rule and keeps the other: the first has planes 0.005 apart with a normal
    // angle, the second an angle of 0.01 with planes far apart.
    const Case cases[] = {{1.0f, 5.0f, 5.005f, "Near and Far clip planes are too close."},
                          {0.01f, 1.0f, 100.0f, "Vertical FOV is too small."}};
    for (const Case& c : cases) {
        // Boxes collect over time, so they are cleared to make the first entry the one of this
        // case.
        testing_support::ClearBoxes();
        K_Matrix out;
        EXPECT_THROW(t.BuildProjectionMatrix(&out, c.fov, 1.0f, c.nearZ, c.farZ),
                     testing_support::ExitRequested);
        ASSERT_FALSE(testing_support::Boxes().empty());
        EXPECT_NE(testing_support::Boxes()[0].text.find(c.text), std::string::npos);
        // The fatal path shut the rasterizer down; bring it back for the next case.
        DisplayModeSettings settings;
        ResetRasterizerForTest();
        ASSERT_EQ(Rasterizer::Init(1, &settings, nullptr), 0);
    }
}

TEST_F(RenderStateTest, LookAtSendsTheMirroredViewAndWorld) {
    // The eye looks at a point 3 units along +y, which gives the unit direction (0, 1, 0) after
    // scaling.
    K_Vector3 eye(1.0f, 2.0f, 3.0f), target(1.0f, 5.0f, 3.0f), up(0.0f, 0.0f, 1.0f);
    K_Matrix view;
    ASSERT_EQ(t.SetViewLookAt(&view, &eye, &target, &up), kRasterOk);
    // Looking along +y with z up: r = (1, 0, 0), u = (0, 0, 1), d = (0, 1, 0).
    const float engine[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, -1, -3, -2, 1};
    // The last row is the eye projected onto the three axes and negated: -1 along r, -3 along u
    // and -2 along d. The device gets the same matrix with its third row negated.
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(view.m[i / 4][i % 4], engine[i], 1e-6f) << i;
        float sent = i / 4 == 2 ? -engine[i] : engine[i];
        EXPECT_NEAR(device->transforms[1][i], sent, 1e-6f) << i;
    }

    device->ClearLog();
    K_Matrix unchanged = view;
    // With eye and target equal there is no direction to look in. The call is refused before
    // anything is written, so both the caller's matrix and the device stay as they were.
    EXPECT_EQ(t.SetViewLookAt(&view, &eye, &eye, &up), kRasterInvalidArg);
    EXPECT_TRUE(device->log.empty());
    EXPECT_EQ(std::memcmp(view.m, unchanged.m, sizeof(view.m)), 0);

    K_Matrix world;
    world.SetTranslation(4.0f, 5.0f, 6.0f);
    // A value off the diagonal makes sure that the whole third column changes sign, not just scale
    // and translation. The view's negated third row meets this column in the product and the two
    // signs cancel.
    world.m[0][2] = 0.5f;
    t.SetWorldMatrix(&world);
    EXPECT_FLOAT_EQ(device->transforms[0][2], -0.5f);  // m13
    EXPECT_FLOAT_EQ(device->transforms[0][10], -1.0f); // m33
    EXPECT_FLOAT_EQ(device->transforms[0][14], -6.0f); // m43
    EXPECT_FLOAT_EQ(device->transforms[0][12], 4.0f);
}

// In the second case x and y are limited to the buffer size (900 to 800, 700 to 600), the height
// 5000 to 600, and the width 0 is raised to 1, so the viewport is not empty.
TEST_F(RenderStateTest, WindowedViewportIsClampedToTheBackBuffer) {
    struct Case {
        RasterViewport in;
        RasterViewport out;
    };
    const Case cases[] = {
        {{10, 20, 300, 200, 0.0f, 1.0f}, {10, 20, 300, 200, 0.0f, 1.0f}},
        {{900, 700, 0, 5000, 0.0f, 1.0f}, {800, 600, 1, 600, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.SetViewportRect(&c.in), kRasterOk);
        RasterViewport got{};
        t.GetViewportRect(&got);
        EXPECT_EQ(got.x, c.out.x);
        EXPECT_EQ(got.y, c.out.y);
        EXPECT_EQ(got.width, c.out.width);
        EXPECT_EQ(got.height, c.out.height);
    }
    EXPECT_EQ(t.SetDepthRange(0.25f, 0.5f), kRasterOk);
    EXPECT_FLOAT_EQ(device->viewport.minZ, 0.25f);
    EXPECT_FLOAT_EQ(device->viewport.maxZ, 0.5f);
    // The width of 1 comes from the last case of the loop. It shows that setting the depth range
    // changes the two depths and leaves the rectangle alone.
    EXPECT_EQ(device->viewport.width, 1u); // the rest of the viewport stays
}

// The slot hands back the value held before: 0 at the start, then the 5 stored by the first call.
TEST_F(RenderStateTest, SetUserFlagOnlyStoresTheValue) {
    EXPECT_EQ(t.SetUserFlag(5), 0);
    EXPECT_EQ(t.SetUserFlag(9), 5);
    EXPECT_TRUE(device->log.empty());
}

} // namespace render_state_test
