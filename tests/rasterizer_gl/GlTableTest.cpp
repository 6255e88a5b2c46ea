// The OpenGL device under the table layer: the engine's calls (function table, materials,
// lights, vertex buffers, the texture manager) on an offscreen device, and a device
// re-creation that refills vertex buffers and textures through their callbacks.
#include "GlTestSupport.h"

#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "rasterizer/RasterizerTestReset.h"

#include <cmath>
#include <cstring>

using namespace gltest;

namespace gl_table_test {

constexpr uint32_t kTargetWidth = 320; // resolution index 1
constexpr uint32_t kTargetHeight = 200;

// Texture pixels as the texture manager hands them: RGBA words, red in the top byte.
constexpr uint32_t kTexelRgba = 0x4080C0FFu;
constexpr uint32_t kQuadDiffuse = Argb(0xFF, 0x80, 0xFF, 0x80);

struct FillCounts {
    int texture = 0;
    int buffer = 0;
};

int FillTexture(TextureDesc* desc, void* userData) {
    static uint32_t pixels[4] = {kTexelRgba, kTexelRgba, kTexelRgba, kTexelRgba};
    ++static_cast<FillCounts*>(userData)->texture;
    desc->m_Width = 2;
    desc->m_Height = 2;
    desc->m_Format = 1;
    desc->m_BitDepth = 32;
    desc->m_pPixels = pixels;
    desc->m_Alpha = 1;
    return 1;
}

struct PlainScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

void FillQuad(VertexBufferHandle handle, void* userData, int /*userInt*/) {
    ++static_cast<FillCounts*>(userData)->buffer;
    void* data = nullptr;
    uint32_t size = 0;
    if (VertexBuffer::Lock(&handle->m_Data, 0, &data, &size) != kRasterOk) return;
    const float w = kTargetWidth + 1.0f, h = kTargetHeight + 1.0f;
    const PlainScreenVertex quad[6] = {
        {-1, -1, 0.5f, 1, kQuadDiffuse, 0, 0}, {w, -1, 0.5f, 1, kQuadDiffuse, 1, 0},
        {-1, h, 0.5f, 1, kQuadDiffuse, 0, 1},  {w, -1, 0.5f, 1, kQuadDiffuse, 1, 0},
        {w, h, 0.5f, 1, kQuadDiffuse, 1, 1},   {-1, h, 0.5f, 1, kQuadDiffuse, 0, 1},
    };
    if (size >= sizeof(quad)) std::memcpy(data, quad, sizeof(quad));
    VertexBuffer::Unlock(&handle->m_Data);
}

class GlTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        device = CreateGlRasterDevice();
        SetRasterDevice(device);
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        const int result = Rasterizer::Init(1, &settings, nullptr);
        KAIDOMAR_NEED_FIXTURE(result == 0,
                              "no OpenGL 3.3 context: " << GetGlRasterDeviceError(device));
    }
    void TearDown() override {
        ResetRasterizerForTest();
        DestroyGlRasterDevice(device);
    }
    std::vector<uint32_t> Image() {
        std::vector<uint32_t> pixels(kTargetWidth * kTargetHeight);
        EXPECT_EQ(GetRasterDevice()->ReadBackBuffer(
                      {0, 0, int32_t(kTargetWidth), int32_t(kTargetHeight)}, pixels.data()),
                  kRasterOk);
        return pixels;
    }
    void ClearBlack() {
        const K_Color black(0xFF000000u);
        RasterizerFuncTable.Clear(3, &black);
    }

    RasterDevice* device = nullptr;
    DisplayModeSettings settings;
};

TEST_F(GlTableTest, TexturedBufferSurvivesADisplayModeChange) {
    FillCounts counts;
    K_TextureHandle texture =
        K_TextureMgr::Create(K_String("gl_table_texture"), FillTexture, &counts, 0);
    ASSERT_NE(texture, nullptr);
    VertexBufferHandle quad = VertexBuffer::Create(
        K_String("gl_table_quad"), RasterFvf::kScreenColorTex1, 6, 0, FillQuad, &counts, 0);
    ASSERT_NE(quad, nullptr);
    K_Material* material =
        MaterialCache::GetMaterial(MaterialCache::FindOrLoad(K_String("gl_table"), nullptr, 1));
    ASSERT_NE(material, nullptr);
    material->SetTexture(texture); // stage 0: texture x diffuse, colour and alpha

    auto draw = [&]() {
        ClearBlack();
        RasterizerFuncTable.SetCullMode(1);
        RasterizerFuncTable.ApplyMaterial(material);
        EXPECT_EQ(RasterizerFuncTable.DrawTriangleListVB(&quad->m_Data, 0, 6), kRasterOk);
        return Image();
    };
    const std::vector<uint32_t> before = draw();
    // texture (0x40, 0x80, 0xC0, alpha 0xFF) x diffuse (0x80, 0xFF, 0x80).
    const uint32_t expected =
        ArgbFromUnit(1.0, 0x40 * 0x80 / 65025.0, 0x80 / 255.0, 0xC0 * 0x80 / 65025.0);
    EXPECT_TRUE(ColorNear(before[100 * kTargetWidth + 160], expected));
    EXPECT_TRUE(ColorNear(before[0], expected));
    EXPECT_EQ(counts.texture, 1);
    EXPECT_EQ(counts.buffer, 1);

    // The same settings again: the device is released and made anew, and both owners refill.
    ASSERT_EQ(RasterizerFuncTable.SetDisplayMode(&settings, nullptr), 0);
    EXPECT_EQ(counts.texture, 2);
    EXPECT_EQ(counts.buffer, 2);
    EXPECT_TRUE(draw() == before);
}

TEST_F(GlTableTest, EngineLightsAndCameraKeepTheirSidesThroughTheMirror) {
    // Engine space: z up. The camera looks down on a quad at z 0 from 5 above; a point light
    // 1 above the quad's centre lights its corners at cos 1 / sqrt(3) from sqrt(3) away
    // (attenuation 1 / d): a third of the material's diffuse colour. Below the quad it lights
    // nothing.
    K_Matrix out;
    const K_Vector3 eye(0, 0, 5), target(0, 0, 0), up(0, 1, 0);
    ASSERT_EQ(Rasterizer::SetCameraLookAt(&out, &eye, &target, &up), 0);
    ASSERT_EQ(Rasterizer::SetPerspective(&out, 3.14159265f / 2, 1.6f, 1.0f, 100.0f), 0);
    K_Matrix identity;
    identity.SetIdentity();
    Rasterizer::SetWorldMatrix(&identity);

    K_Material* material =
        MaterialCache::GetMaterial(MaterialCache::FindOrLoad(K_String("gl_lit"), nullptr, 1));
    ASSERT_NE(material, nullptr);
    material->m_Diffuse = K_Color(0.9f, 0.6f, 0.3f, 1.0f);
    material->m_DiffuseSource = 0;
    material->m_Changed = 1;

    LightHandle handle = K_LightMgr::CreateLight();
    ASSERT_NE(handle, nullptr);
    K_Light* light = K_LightMgr::GetLight(handle);
    light->m_Type = 1;
    light->m_Diffuse = K_Color(1.0f, 1.0f, 1.0f, 1.0f);
    light->m_Range = 10.0f;
    light->m_Attenuation[0] = 0.0f;
    light->m_Attenuation[1] = 1.0f;
    light->m_Attenuation[2] = 0.0f;

    const ModelVertex quad[4] = {
        {-1, -1, 0, 0, 0, 1, 0, 0},
        {1, -1, 0, 0, 0, 1, 1, 0},
        {-1, 1, 0, 0, 0, 1, 0, 1},
        {1, 1, 0, 0, 0, 1, 1, 1},
    };
    struct SideCase {
        float lightZ;
        uint32_t expected;
    } cases[] = {{1.0f, ArgbFromUnit(1, 0.3, 0.2, 0.1)}, {-1.0f, Argb(0xFF, 0, 0, 0)}};
    for (const SideCase& c : cases) {
        light->m_Position[2] = c.lightZ;
        K_LightMgr::EnableLight(handle, 1);
        ClearBlack();
        RasterizerFuncTable.SetCullMode(1);
        RasterizerFuncTable.ApplyMaterial(material);
        ASSERT_EQ(RasterizerFuncTable.DrawTriangleStrip(quad, 4, kModelFvf), kRasterOk);
        const std::vector<uint32_t> image = Image();
        EXPECT_TRUE(ColorNear(image[100 * kTargetWidth + 160], c.expected, 2, false))
            << "light at z " << c.lightZ;
    }
}

} // namespace gl_table_test
