// Effects drawn offscreen through the OpenGL back end (Mesa, EGL surfaceless) with the pixels
// read back: a frame of a four-colour atlas, alpha-blended and additive particles drawn back to
// front, a billboard turned a quarter, a ribbon and a tube, and a debug box, each against the
// colour worked out from the scene. One test leaves Effects.png of fire, smoke, sparks and a
// beam trail for people to look at.
#include "../rasterizer_gl/GlTestSupport.h"

#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "effects/BeamPool.h"
#include "effects/DebugShapes.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleRenderer.h"
#include "effects/ParticleSystemPool.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace effects_gl_test {

using gltest::ColorNear;

constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
constexpr uint32_t kBackground = 0xFF404040u;

// A 4 x 4 atlas of four 2 x 2 cells: red, green / blue, white (row 0 at v = 0). Texels are
// given to the texture manager as 0xRRGGBBAA words.
uint32_t g_Atlas[16];
int FillAtlas(TextureDesc* pDesc, void*) {
    const uint32_t cells[4] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) g_Atlas[y * 4 + x] = cells[(y / 2) * 2 + x / 2];
    pDesc->m_Width = pDesc->m_Height = 4;
    pDesc->m_Format = 1;
    pDesc->m_BitDepth = 32;
    pDesc->m_Alpha = 1;
    pDesc->m_pPixels = g_Atlas;
    return 1;
}

struct EffectsGlTest : ::testing::Test {
    void SetUp() override {
        ResetRasterizerForTest();
        device = CreateGlRasterDevice();
        SetRasterDevice(device);
        DisplayModeSettings settings;
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            const std::string reason = GetGlRasterDeviceError(device);
            ResetRasterizerForTest();
            DestroyGlRasterDevice(device);
            device = nullptr;
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        K_Matrix out;
        const K_Vector3 eye(0, -10, 0), target(0, 0, 0), up(0, 0, 1);
        ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
        ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.0f, 1.6f, 0.5f, 100.0f));
        Rasterizer::UpdateViewVolume();
        ParticleModule::Init();
        Clear();
    }
    void TearDown() override {
        if (!device) return;
        ParticleRenderer::ClearQueue();
        ParticleModule::Shutdown();
        ResetRasterizerForTest();
        DestroyGlRasterDevice(device);
    }
    void Clear() {
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
    }
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        return image;
    }
    uint32_t At(const std::vector<uint32_t>& image, const K_Vector3& point) {
        int x = 0, y = 0;
        EXPECT_EQ(1, Rasterizer::WorldToScreen(&point, &x, &y));
        return image[size_t(y) * kWidth + size_t(x)];
    }
    // An untextured square sprite of side 2 at a point, facing the camera.
    Particle& Sprite(const K_Vector3& at, const ParticleType& type, uint32_t argb, float w = 2.0f,
                     float h = 2.0f) {
        Particle& p = particles.emplace_back();
        p.m_pType = &type;
        p.m_Lifetime = 1.0f;
        p.m_RenderPosition = at;
        p.SetSize(w, h, w, h);
        p.m_Color = K_Color(argb);
        p.m_SourceBlend = type.m_Block.m_SourceBlend;
        p.m_DestBlend = type.m_Block.m_DestBlend;
        p.m_Depth = (at - Rasterizer::GetEye()).LengthSquared();
        ParticleRenderer::Queue(&p);
        return p;
    }
    RasterDevice* device = nullptr;
    std::deque<Particle> particles;
};

TEST_F(EffectsGlTest, BlendedParticlesBackToFront) {
    ParticleType blended, additive;
    blended.m_Block.m_SourceBlend = 5;
    blended.m_Block.m_DestBlend = 6;
    additive.m_Block.m_SourceBlend = 5;
    additive.m_Block.m_DestBlend = 2;
    // Queued near first: the far red one must still be drawn first.
    Sprite(K_Vector3(0, 0, 0), additive, 0x8000FF00u);
    Sprite(K_Vector3(0, 3, 0), blended, 0x80FF0000u, 6.0f, 6.0f);
    // A tall thin sprite turned a quarter lies across the view at the left.
    ParticleType turned = blended;
    turned.m_Block.m_OrientationMode = 4;
    Particle& bar = Sprite(K_Vector3(-3, 0, 0), turned, 0xFF0000FFu, 0.4f, 3.0f);
    bar.m_Angle = 90.0f;
    ASSERT_EQ(RenderParticleSystems(), kRasterOk);
    const std::vector<uint32_t> image = Read();
    // Background 64; red at alpha 128/255 over it, then green added at the same alpha.
    const double a = 128.0 / 255.0;
    const double red = a * 1.0 + (1 - a) * 64 / 255.0;
    const double grey = (1 - a) * 64 / 255.0;
    EXPECT_TRUE(ColorNear(At(image, K_Vector3(0, 0, 0)),
                          gltest::ArgbFromUnit(1, red, grey + a, grey), 3, false));
    // Where only the far one lies.
    EXPECT_TRUE(ColorNear(At(image, K_Vector3(2.5f, 3, 2.5f)),
                          gltest::ArgbFromUnit(1, red, grey, grey), 3, false));
    // The bar, 3 wide and 0.4 high once turned: its ends are blue, above it is background.
    EXPECT_TRUE(ColorNear(At(image, K_Vector3(-4.2f, 0, 0)), 0xFF0000FFu, 3, false));
    EXPECT_TRUE(ColorNear(At(image, K_Vector3(-3, 0, 1.0f)), kBackground, 3, false));
}

TEST_F(EffectsGlTest, AFrameOfAnAtlas) {
    UvAnimDesc atlas;
    atlas.m_FrameCount = 4;
    atlas.m_Columns = 2;
    atlas.m_CellWidth = atlas.m_CellHeight = 0.5f;
    atlas.m_StartMode = 2; // the frame each particle is given
    atlas.m_Texture = K_TextureMgr::Create(K_String("atlas"), FillAtlas, nullptr, 0);
    ASSERT_NE(atlas.m_Texture, nullptr);
    ParticleType type;
    type.m_pUvAnim = &atlas;
    type.m_Block.m_Lifetime = 1.0f;
    const uint32_t expected[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (uint32_t frame = 0; frame < 4; ++frame) {
        Particle& p = particles.emplace_back();
        p.m_Uv.m_PresetFrame = frame;
        p.Init(&type);
        p.m_RenderPosition.Set(-4.5f + 3.0f * float(frame), 0, 0);
        p.m_Depth = 100.0f - float(frame);
        ParticleRenderer::Queue(&p);

    }
    ASSERT_EQ(RenderParticleSystems(), kRasterOk);
    const std::vector<uint32_t> image = Read();
    for (uint32_t frame = 0; frame < 4; ++frame)
        EXPECT_TRUE(ColorNear(At(image, K_Vector3(-4.5f + 3.0f * float(frame), 0, 0)),
                              expected[frame], 3, false))
            << frame;
}

TEST_F(EffectsGlTest, ARibbonATubeAndADebugBox) {
    BeamType ribbon;
    const float orange[5] = {1.0f, 0.0f, 0.5f, 1.0f, 1.0f}; // red, blue, green, alpha, width
    std::copy(orange, orange + 5, ribbon.m_Start);
    const float orangeEnd[5] = {1.0f, 0.5f, 0.0f, 1.0f, 1.0f}; // red, green, blue: the same
    std::copy(orangeEnd, orangeEnd + 5, ribbon.m_End);
    BeamType tube = ribbon;
    tube.m_Sides = 8;
    const float cyan[5] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(cyan, cyan + 5, tube.m_Start);
    std::copy(cyan, cyan + 5, tube.m_End);
    const BeamType table[2] = {ribbon, tube};
    BeamPool pool;
    ASSERT_EQ(pool.Init(table, 2), 1);
    for (uint32_t t = 0; t < 2; ++t) {
        const float z = t ? -2.0f : 2.0f;
        Beam* pHead = pool.AddBeam(t, K_Vector3(-4, 0, z), nullptr, nullptr, 0, -1.0f);
        for (int i = 1; i <= 4; ++i) pHead = pHead->Extend(K_Vector3(-4.0f + 2.0f * i, 0, z), i);
    }
    pool.Cull();
    pool.Render();
    K_Matrix world;
    world.SetTranslation(0, 0, 0);
    Rasterizer::SetWorldMatrix(&world);
    DrawDebugBox(2.0f, 2.0f, 2.0f, K_Color(1.0f, 1.0f, 0.0f, 1.0f));
    const std::vector<uint32_t> image = Read();
    EXPECT_TRUE(ColorNear(At(image, K_Vector3(0, 0, 2)), 0xFFFF7F00u, 3, false));
    EXPECT_TRUE(ColorNear(At(image, K_Vector3(0, 0, -2)), 0xFF00FFFFu, 3, false));
    EXPECT_TRUE(ColorNear(At(image, K_Vector3(0, 0, 3)), kBackground, 3, false));
    // The box's front top edge runs at z = 1, y = -1: somewhere on its column, yellow.
    int x = 0, y = 0;
    const K_Vector3 edge(0.5f, -1, 1);
    ASSERT_EQ(1, Rasterizer::WorldToScreen(&edge, &x, &y));
    int yellow = 0;
    for (int dy = -2; dy <= 2; ++dy)
        if (ColorNear(image[size_t(y + dy) * kWidth + size_t(x)], 0xFFFFFF00u, 8, false))
            yellow = 1;
    EXPECT_TRUE(yellow);
    EXPECT_TRUE(ColorNear(At(image, K_Vector3(0.5f, -1, 0)), kBackground, 3, false));
}

// The ground of the picture, for the sparks to bounce on.
int Ground(const K_Vector3& from, const K_Vector3& to, K_Vector3& hit, K_Vector3& normal,
           uint32_t& key, Particle&) {
    const float ground = -2.0f;
    if (!(from.z >= ground && to.z < ground)) return 0;
    hit = from + (to - from) * ((from.z - ground) / (from.z - to.z));
    hit.z = ground;
    normal.Set(0, 0, 1);
    key = 0;
    return 1;
}

TEST_F(EffectsGlTest, TheDemoEffectsAreWrittenAsPng) {
    // The demo's effects as the demo build makes them.
    testing_support::TempDir dir;
    const std::string source = KAIDOMAR_DEMO_EFFECTS_DIR;
    const char* files[] = {"Fire.particle", "Smoke.particle", "Sparks.particle", "Smoke.uva",
                           "Spark.uva",     "Picture.uva",    "Smoke.tga",       "Spark.tga",
                           "Picture.tga"};
    for (const char* file : files) {
        const std::string name(file);
        const std::string kind = name.substr(name.rfind('.') + 1);
        const std::string command = std::string("'") + KDATA_PATH + "' " + kind + " build '" +
                                    source + "/" + name + ".src' '" + dir.Native(name) + "' 2>&1";
        std::string output;
        ASSERT_EQ(testing_support::RunCommand(command, &output), 0) << command << "\n" << output;
    }
    auto load = [&](const char* name) {
        K_String path;
        path.SetWide(dir.Engine(name).c_str());
        return LoadParticleSystem(path, 1);
    };
    const ParticleSystemHandle fire = load("Fire.particle");
    const ParticleSystemHandle smoke = load("Smoke.particle");
    const ParticleSystemHandle sparks = load("Sparks.particle");
    ASSERT_TRUE(fire && smoke && sparks);
    ParticleHooks::SetCollisionHook(Ground);
    ParticleSystemPool pool;
    pool.SetCapacity(4);
    const K_Vector3 places[3] = {{-3.5f, 0, -2}, {0, 0, -2}, {3.5f, 0, -2}};
    const ParticleSystemHandle handles[3] = {fire, smoke, sparks};
    ParticleSystem* systems[3] = {};
    for (int i = 0; i < 3; ++i) {
        systems[i] = pool.Get(handles[i], &systems[i]);
        ASSERT_NE(systems[i], nullptr);
        systems[i]->SetPosition(places[i]);
    }
    BeamType trail;
    const float start[5] = {0.3f, 1.0f, 0.6f, 1.0f, 0.5f}; // red, blue, green, alpha, width
    const float end[5] = {0.3f, 0.3f, 1.0f, 0.0f, 0.1f};
    std::copy(start, start + 5, trail.m_Start);
    std::copy(end, end + 5, trail.m_End);
    trail.m_MaxAge = 24;
    trail.m_BlendMode = 1;
    trail.m_Sides = 6;
    BeamPool beams;
    ASSERT_EQ(beams.Init(&trail, 1), 1);
    Beam* pHead = beams.AddBeam(0, K_Vector3(-5, 2, 2.5f), nullptr, nullptr, 0, -1.0f);
    uint32_t now = 1;
    for (int frame = 0; frame < 25; ++frame) { // the sparks still in the air
        now += 33;
        pool.Update(now);
        if (frame < 24) {
            const float x = -5.0f + 0.42f * float(frame);
            pHead = pHead->Extend(K_Vector3(x, 2, 2.5f - 0.02f * (x * x)), uint32_t(frame));
            beams.Update(now);
        }
        ParticleRenderer::ClearQueue();
    }
    pool.Update(now + 33);
    beams.Cull();
    Clear();
    beams.Render();
    EXPECT_GT(ParticleRenderer::GetQueueLength(), 30u);
    ASSERT_EQ(RenderParticleSystems(), kRasterOk);
    ParticleHooks::SetCollisionHook(nullptr);
    const std::vector<uint32_t> image = Read();
    ASSERT_TRUE(gltest::WritePng("Effects.png", kWidth, kHeight, image.data()));
    std::printf("effects image: Effects.png (%u x %u)\n", kWidth, kHeight);
    // Something of each effect stands over its place (the sparks lie flat, seen edge on: few
    // pixels each).
    for (int i = 0; i < 3; ++i) {
        int x = 0, y = 0;
        const K_Vector3 above = places[i] + K_Vector3(0, 0, 0.8f);
        ASSERT_EQ(1, Rasterizer::WorldToScreen(&above, &x, &y));
        int drawn = 0;
        for (int dy = -40; dy <= 40; ++dy)
            for (int dx = -40; dx <= 40; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < int(kWidth) && py < int(kHeight) &&
                    image[size_t(py) * kWidth + size_t(px)] != kBackground)
                    ++drawn;
            }
        EXPECT_GT(drawn, i == 2 ? 4 : 100) << "effect " << i;
    }
}

} // namespace effects_gl_test
