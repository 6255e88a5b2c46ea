// The demo level drawn offscreen through the OpenGL back end (Mesa, EGL surfaceless): the
// ground, the lake and the apron at the near edge, each pixel read back against the colour worked
// out from the scene (tile texels from the image sources, vertex shades, the water's texels and
// alpha blended over the lake floor). The test leaves DemoLevel.png for people to look at.
#ifdef KAIDOMAR_HAVE_GL
#include "DemoGameFixture.h"
#include "GlTestSupport.h"
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "database/DatLoader.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleRenderer.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "render/GameCamera.h"
#include "render/WeatherEffects.h"
#include "world/GameGlobals.h"
#include "world/Weather.h"
#include "render/TerrainDecal.h"
#include "render/TerrainRender.h"
#include "world/FOW.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"
#include "world/TerrainPatch.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace demo_level_gl_test {

using gltest::ColorNear;
constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
constexpr uint32_t kBackground = 0xFF203040u;

// A 16 x 16 image source: "pixels" then rows of RRGGBBAA words, the top row first.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
};
Image ReadSource(const std::string& path) {
    std::ifstream in(path);
    Image image;
    std::string word;
    while (in >> word && word != "pixels")
        if (word == "width")
            in >> image.width;
        else if (word == "height")
            in >> image.height;
    while (in >> word) {
        const uint32_t rgba = uint32_t(std::stoul(word, nullptr, 16));
        image.argb.push_back((rgba << 24) | (rgba >> 8));
    }
    return image;
}

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};
Rgba Unit(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
            (argb >> 24) / 255.0};
}

// Bilinear sampling at texel centres, clamped or wrapped at the edges.
Rgba Sample(const Image& image, double u, double v, bool wrap) {
    const double x = u * image.width - 0.5, y = v * image.height - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    auto texel = [&](int tx, int ty) {
        auto fix = [&](int t, int n) {
            if (wrap) return ((t % n) + n) % n;
            return std::clamp(t, 0, n - 1);
        };
        return Unit(image.argb[size_t(fix(ty, int(image.height))) * image.width +
                               size_t(fix(tx, int(image.width)))]);
    };
    const double ax = x - fx, ay = y - fy;
    Rgba out;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const Rgba t = texel(int(fx) + i, int(fy) + j);
            const double w = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
            out.r += t.r * w, out.g += t.g * w, out.b += t.b * w, out.a += t.a * w;
        }
    return out;
}

uint32_t Pack(const Rgba& c) {
    return gltest::ArgbFromUnit(1.0, std::min(c.r, 1.0), std::min(c.g, 1.0), std::min(c.b, 1.0));
}

class DemoLevelGlTest : public demo_game_fixture::DemoGameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EnterDemoGame());
        std::string reason;
        StartGlGround(1, &reason);
        KAIDOMAR_NEED_FIXTURE(m_pDevice, "no OpenGL 3.3 context: " << reason);
    }
    void TearDown() override {
        StopGlGround();
        LeaveDemoGame();
    }
    // The game camera over the ground, drawn back to a distance and widened to a view size about
    // the target, its view covering the whole screen.
    static void Aim(GameCamera& camera, Terrain& terrain, float distance, float viewSize, float x,
                    float y) {
        camera.Init(&terrain);
        camera.SetUseReducedViewport(0);
        camera.Enable();
        camera.SetDistance(distance);
        camera.SetViewSize(viewSize);
        camera.SetTarget(x, y);
        camera.Update();
        camera.SetFullViewport();
    }
    // The screen cleared to the background and a scene begun, back faces culled, with the
    // ground drawn.
    static void BeginWithTheGround(Terrain& terrain) {
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        ASSERT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        terrain.CullPatches();
        EXPECT_GT(terrain.RenderGround(), 0u);
    }
    // The whole back buffer.
    static void ReadBack(std::vector<uint32_t>& image) {
        image.assign(kWidth * kHeight, 0);
        ASSERT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
    }
    // The ray through the centre of pixel (x, y).
    K_Vector3 Ray(uint32_t x, uint32_t y) {
        K_Vector3 a, b;
        Rasterizer::ScreenToRay(x, y, nullptr, &a);
        Rasterizer::ScreenToRay(x + 1, y + 1, nullptr, &b);
        K_Vector3 d = (a + b) * 0.5f;
        d.Normalize();
        return d;
    }
};

TEST_F(DemoLevelGlTest, GroundWaterAndApronThroughTheGameCamera) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    // The floor stays still, so that the colour under the water is the one computed below.
    terrain.m_SeaFloorWavesOn = 0;
    ASSERT_EQ(TerrainRender::Init(), 1);

    // Tile images by texture handle (loading a name again hands out the same texture).
    std::map<const K_Texture*, Image> images;
    const std::string sources =
        std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/terrain/textures/";
    const K_String folder = K_TextureMgr::Folder;
    K_TextureMgr::Folder.SetNarrow("Textures");
    for (const char* name :
         {"grass00", "dirt00", "rock00", "sand00", "rice00", "forest00", "lakebed00", "water00"}) {
        K_String file;
        file.SetNarrow((std::string(name) + ".tga").c_str());
        K_TextureHandle handle = K_TextureMgr::Load(file, 0x440);
        ASSERT_NE(handle, nullptr) << name;
        images[reinterpret_cast<const K_Texture*>(handle)] =
            ReadSource(sources + name + ".tga.src");
    }
    K_TextureMgr::Folder = folder;
    const Image water = ReadSource(sources + "water00.tga.src");

    // The game camera aimed near the south edge, drawn back and widened so that the apron
    // and the lake beyond are both in view, its view covering the whole screen.
    GameCamera camera;
    Aim(camera, terrain, 80.0f, 40.0f, 70.0f, 14.0f);
    K_Vector3 eye, target;
    camera.GetEyeAndTarget(eye, target);
    ASSERT_EQ(Rasterizer::GetEye(), eye);
    Rasterizer::UpdateViewVolume();

    ASSERT_NO_FATAL_FAILURE(BeginWithTheGround(terrain));
    EXPECT_GT(terrain.RenderWater(), 0u);
    RasterizerFuncTable.EndScene();
    std::vector<uint32_t> image;
    ASSERT_NO_FATAL_FAILURE(ReadBack(image));
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/DemoLevel.png", kWidth,
                     kHeight, image.data());

    // The ground at a point: the tile's texel (v runs downward over the tile) times the shade
    // interpolated over the cell's triangle.
    auto ground = [&](const K_Vector3& q, Rgba* pOut) {
        const uint32_t c = uint32_t(q.x / 2), r = uint32_t(q.y / 2);
        const uint32_t col0 = c & ~1u, row0 = r & ~1u;
        const double tu = (q.x - 2.0 * col0) / 4.0, tv = 1.0 - (q.y - 2.0 * row0) / 4.0;
        // Tile edges (the clamped texels change there) are left out.
        if (tu < 0.02 || tu > 0.98 || tv < 0.02 || tv > 0.98) return false;
        const auto found = images.find(terrain.GetVertex(col0, row0)->m_pTileTexture);
        if (found == images.end()) return false;
        const Rgba t = Sample(found->second, tu, tv, false);
        const TerrainPatch& patch = *terrain.GetPatch(c / 32, r / 32);
        const uint32_t stride = patch.m_CellsW + 1;
        auto shade = [&](uint32_t col, uint32_t row) {
            return Unit(
                patch
                    .m_pVertices[(row - patch.m_OriginY / 2) * stride + (col - patch.m_OriginX / 2)]
                    .diffuse);
        };
        const double fx = q.x / 2 - c, fy = q.y / 2 - r;
        Rgba d;
        const Rgba d10 = shade(c + 1, r), d01 = shade(c, r + 1);
        const Rgba other = fx + fy <= 1 ? shade(c, r) : shade(c + 1, r + 1);
        const double w = fx + fy <= 1 ? 1 - fx - fy : fx + fy - 1;
        const double w10 = fx + fy <= 1 ? fx : 1 - fy, w01 = fx + fy <= 1 ? fy : 1 - fx;
        d.r = other.r * w + d10.r * w10 + d01.r * w01;
        d.g = other.g * w + d10.g * w10 + d01.g * w01;
        d.b = other.b * w + d10.b * w10 + d01.b * w01;
        *pOut = {t.r * d.r, t.g * d.g, t.b * d.b, 1.0};
        return true;
    };
    // The water surface at a point of the plane: the triangle of the patch's water mesh under
    // it gives the interpolated texture pair and alpha.
    auto surface = [&](const K_Vector3& p, Rgba* pOut, double* pAlpha) {
        const TerrainPatch& patch = *terrain.GetPatch(uint32_t(p.x / 64), uint32_t(p.y / 64));
        for (uint32_t i = 0; i + 3 <= patch.m_WaterVertexCount; i += 3) {
            const TerrainWaterVertex* v = patch.m_pWaterVertices + i;
            const double den =
                (v[1].y - v[2].y) * (v[0].x - v[2].x) + (v[2].x - v[1].x) * (v[0].y - v[2].y);
            const double l0 =
                ((v[1].y - v[2].y) * (p.x - v[2].x) + (v[2].x - v[1].x) * (p.y - v[2].y)) / den;
            const double l1 =
                ((v[2].y - v[0].y) * (p.x - v[2].x) + (v[0].x - v[2].x) * (p.y - v[2].y)) / den;
            const double l2 = 1 - l0 - l1;
            if (l0 < 0.02 || l1 < 0.02 || l2 < 0.02) continue;
            // At the shore the alpha falls to 0 within a pixel or two: left out.
            if ((v[0].diffuse >> 24) != (v[1].diffuse >> 24) ||
                (v[1].diffuse >> 24) != (v[2].diffuse >> 24))
                return false;
            const double u = l0 * v[0].u1 + l1 * v[1].u1 + l2 * v[2].u1;
            const double vv = l0 * v[0].v1 + l1 * v[1].v1 + l2 * v[2].v1;
            *pAlpha = (l0 * (v[0].diffuse >> 24) + l1 * (v[1].diffuse >> 24) +
                       l2 * (v[2].diffuse >> 24)) /
                      255.0;
            *pOut = Sample(water, u, vv, true);
            return true;
        }
        return false;
    };

    // What a ray sees: 1 ground, 2 water over its floor (the lake's surface lies at height 1),
    // -1 no ground, 0 a place too near an edge of a tile or triangle to tell.
    auto seen = [&](const K_Vector3& d, Rgba* pOut) {
        K_Vector3 hit, normal;
        if (!terrain.IntersectRay(eye, d, &hit, &normal)) return -1;
        Rgba floor;
        // Just above the waterline the shore's water triangles may still cover the ground (the
        // game camera looks down steeply enough to see them up to about 0.6 over the surface).
        if (hit.z >= 1.6f) return ground(hit, pOut) ? 1 : 0;
        if (hit.z >= 0.0f) return 0; // the shallows (floor less than 1 down), where the shore's colours run together
        const float t = (1.0f - eye.z) / d.z;
        const K_Vector3 onPlane = eye + d * t;
        Rgba top;
        double alpha = 0;
        if (!surface(onPlane, &top, &alpha) || !ground(hit, &floor)) return 0;
        // Modulate 2x with the white vertex colour, then blended by the alpha.
        const double a = std::min(top.a * alpha, 1.0);
        *pOut = {std::min(2 * top.r, 1.0) * a + floor.r * (1 - a),
                 std::min(2 * top.g, 1.0) * a + floor.g * (1 - a),
                 std::min(2 * top.b, 1.0) * a + floor.b * (1 - a), 1};
        return 2;
    };

    uint32_t groundPixels = 0, waterPixels = 0, apronPixels = 0;
    for (uint32_t y = 4; y < kHeight; y += 6)
        for (uint32_t x = 4; x < kWidth; x += 6) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const uint32_t actual = image[size_t(y) * kWidth + x];
            // The pixel's colour lies between the colours seen at its corners and centre (the
            // texels are about a pixel wide here, so the centre alone is too sharp a test).
            // Corners too near an edge to tell are left out; the centre decides.
            K_Vector3 rays[5];
            rays[0] = Ray(x, y);
            Rasterizer::ScreenToRay(x, y, nullptr, &rays[1]);
            Rasterizer::ScreenToRay(x + 1, y, nullptr, &rays[2]);
            Rasterizer::ScreenToRay(x, y + 1, nullptr, &rays[3]);
            Rasterizer::ScreenToRay(x + 1, y + 1, nullptr, &rays[4]);
            int kind = -2;
            double low[3] = {1, 1, 1}, high[3] = {0, 0, 0};
            for (const K_Vector3& d : rays) {
                Rgba c;
                const int k = seen(d, &c);
                if (kind == -2) kind = k;
                // A pixel over two kinds of surface (a silhouette, the shore) is left out, and
                // so is ground that a corner cannot tell (seen at a grazing angle, the pixel
                // spans several texels and shades).
                if (k != kind && (k != 0 || kind == 1)) kind = 0;
                if (k != kind) continue;
                const double channels[3] = {c.r, c.g, c.b};
                for (int i = 0; i < 3; ++i)
                    low[i] = std::min(low[i], channels[i]),
                    high[i] = std::max(high[i], channels[i]);
            }
            if (kind > 0) {
                const uint32_t got[3] = {gltest::ChannelR(actual), gltest::ChannelG(actual),
                                         gltest::ChannelB(actual)};
                // The water's texels are stored with fewer bits and blended: a wider margin.
                const int margin = kind == 1 ? 6 : 10;
                for (int i = 0; i < 3; ++i) {
                    EXPECT_GE(int(got[i]), int(std::floor(low[i] * 255)) - margin) << i;
                    EXPECT_LE(int(got[i]), int(std::ceil(high[i] * 255)) + margin) << i;
                }
                ++(kind == 1 ? groundPixels : waterPixels);
                continue;
            }
            // Below the near edge: the apron reaches from y = 0 20 units out at the edge's height.
            const K_Vector3 d = rays[4];
            const float ta = d.z < 0 ? (terrain.GetHeight(70, 0) - eye.z) / d.z : -1.0f;
            const K_Vector3 onApron = eye + d * ta;
            if (ta > 0 && onApron.y < -1.0f && onApron.y > -19.0f && onApron.x > 4 &&
                onApron.x < 136 &&
                std::fabs(terrain.GetHeight(onApron.x, 0) - terrain.GetHeight(70, 0)) < 0.01f) {
                EXPECT_TRUE(ColorNear(actual, 0xFF000000u, 2, false));
                ++apronPixels;
            }
        }
    EXPECT_GT(groundPixels, 300u);
    EXPECT_GT(waterPixels, 10u);
    EXPECT_GT(apronPixels, 5u);
}


// A four-quadrant texture (north-west red, north-east blue, south-west green, south-east
// white; RGBA words, rows from the top, v = 0 there) for the decals.
uint32_t g_Quadrants[16] = {};
constexpr uint32_t kQuadrants[4] = {0xFF0000FFu, 0x0000FFFFu, 0x00FF00FFu, 0xFFFFFFFFu};
int FillQuadrants(TextureDesc* pDesc, void*) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            g_Quadrants[row * 4 + col] = kQuadrants[(row < 2 ? 0 : 2) + (col < 2 ? 0 : 1)];
    pDesc->m_Width = pDesc->m_Height = 4;
    pDesc->m_Format = 1;
    pDesc->m_BitDepth = 32;
    pDesc->m_Alpha = 1;
    pDesc->m_pPixels = g_Quadrants;
    return 1;
}

// A textured decal (its colour modulating the texture) and a lit one (the ground's shades
// modulating it) on the demo ground through the game camera: every pixel well inside a quadrant
// of either shows the quadrant's colour so modulated, so a mirrored or turned mesh fails.
TEST_F(DemoLevelGlTest, ATexturedAndALitDecalShowOnTheGround) {
    fow_globals::BuildFOW();
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    terrain.m_SeaFloorWavesOn = 0;
    terrain.m_CloudShadowsOn = 0;
    ASSERT_EQ(TerrainRender::Init(), 1);

    GameCamera camera;
    Aim(camera, terrain, 60.0f, 30.0f, 70.0f, 22.0f);
    K_Vector3 eye, target;
    camera.GetEyeAndTarget(eye, target);
    Rasterizer::UpdateViewVolume();

    K_TextureHandle texture = K_TextureMgr::Create(K_String("quadrants"), FillQuadrants, nullptr, 0);
    ASSERT_NE(texture, nullptr);
    K_Material material;
    material.SetTexture(texture);
    struct Placed {
        float x, y, width, height;
        int lit;
    };
    const Placed placed[2] = {{60.0f, 22.0f, 10.0f, 8.0f, 0}, {80.0f, 22.0f, 10.0f, 8.0f, 1}};
    TerrainDecal textured, lit;
    textured.Init(12.0f, 0);
    lit.InitLit(12.0f, 0);
    const K_Color pink(1.0f, 0.5f, 1.0f, 1.0f);
    textured.SetColor(&pink);
    textured.SetMaterial(&material);
    lit.SetMaterial(&material);

    ASSERT_NO_FATAL_FAILURE(BeginWithTheGround(terrain));
    const int lighting = RasterizerFuncTable.SetLighting(0, 0);
    const int zWrite = RasterizerFuncTable.SetZWrite(0);
    const int colourVertex = RasterizerFuncTable.SetColorVertex(1);
    RasterizerFuncTable.SetAlphaBlend(1, 5, 6);
    textured.Build(&terrain, placed[0].x, placed[0].y, placed[0].width, placed[0].height, 0.0f);
    lit.BuildLit(&terrain, placed[1].x, placed[1].y, placed[1].width, placed[1].height, 0.0f);
    EXPECT_GT(textured.GetIndexCount(), 0u);
    EXPECT_GT(lit.GetIndexCount(), 0u);
    textured.Draw();
    lit.DrawLit();
    RasterizerFuncTable.SetColorVertex(colourVertex);
    RasterizerFuncTable.SetZWrite(zWrite);
    RasterizerFuncTable.SetLighting(lighting, 0);
    RasterizerFuncTable.EndScene();
    std::vector<uint32_t> image;
    ASSERT_NO_FATAL_FAILURE(ReadBack(image));
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/GroundDecals.png", kWidth,
                     kHeight, image.data());

    uint32_t checked[2] = {0, 0};
    for (uint32_t y = 0; y < kHeight; y += 2)
        for (uint32_t x = 0; x < kWidth; x += 2) {
            K_Vector3 hit, normal;
            if (!terrain.IntersectRay(eye, Ray(x, y), &hit, &normal)) continue;
            for (int k = 0; k < 2; ++k) {
                const Placed& p = placed[k];
                const double u = (hit.x - p.x) / p.width + 0.5;
                const double v = -(hit.y - p.y) / p.height + 0.5;
                // Quadrant interiors only (the texels blend across the middle lines).
                auto inside = [](double t) { return (t > 0.05 && t < 0.33) || (t > 0.67 && t < 0.95); };
                if (!inside(u) || !inside(v)) continue;
                const uint32_t texel = kQuadrants[(v < 0.5 ? 0 : 2) + (u < 0.5 ? 0 : 1)];
                const double t[3] = {(texel >> 24) / 255.0, ((texel >> 16) & 0xFF) / 255.0,
                                     ((texel >> 8) & 0xFF) / 255.0};
                double low[3], high[3];
                if (!p.lit) {
                    const double c[3] = {1.0, 0.5, 1.0};
                    for (int i = 0; i < 3; ++i) low[i] = high[i] = t[i] * c[i];
                } else {
                    // The shades of the cell's corners bound the interpolated one.
                    const uint32_t col = uint32_t(hit.x / 2), row = uint32_t(hit.y / 2);
                    for (int i = 0; i < 3; ++i) low[i] = 1, high[i] = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            const uint32_t shade =
                                terrain.GetShadeAt(2.0f * float(col + dx), 2.0f * float(row + dy));
                            const double s[3] = {gltest::ChannelR(shade) / 255.0,
                                                 gltest::ChannelG(shade) / 255.0,
                                                 gltest::ChannelB(shade) / 255.0};
                            for (int i = 0; i < 3; ++i)
                                low[i] = std::min(low[i], t[i] * s[i]),
                                high[i] = std::max(high[i], t[i] * s[i]);
                        }
                }
                const uint32_t actual = image[size_t(y) * kWidth + x];
                const uint32_t got[3] = {gltest::ChannelR(actual), gltest::ChannelG(actual),
                                         gltest::ChannelB(actual)};
                SCOPED_TRACE(testing::Message() << "decal " << k << " pixel " << x << ", " << y
                                                << " u " << u << " v " << v);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_GE(int(got[i]), int(std::floor(low[i] * 255)) - 4) << i;
                    EXPECT_LE(int(got[i]), int(std::ceil(high[i] * 255)) + 4) << i;
                }
                ++checked[k];
            }
        }
    EXPECT_GT(checked[0], 40u);
    EXPECT_GT(checked[1], 40u);
    K_TextureMgr::Release(texture);
    fow_globals::DestroyFOW();
}

// The demo level's rain through the game camera: its drops are the ground seen through the drop
// colour at the drop's alpha (0x90 at birth to 0x70 at death), nothing else on screen changes.
TEST_F(DemoLevelGlTest, RainFallsOverTheGroundInItsOwnColour) {
    game_globals::BuildDatLoader();
    K_String data;
    data.SetWide(m_Game.Engine("Kaidomar.Dat").c_str());
    ASSERT_EQ(gDatLoader.Load(data), 1);
    K_ArchiveNode* pEffects = K_ArchiveRegistry::Open(m_Game.Engine("effects/Effects.V2E").c_str(), 1, 0);
    ASSERT_NE(pEffects, nullptr);
    ParticleModule::Init();
    ASSERT_EQ(ParticleRenderer::Init(), 1);
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    terrain.m_SeaFloorWavesOn = 0;
    terrain.m_CloudShadowsOn = 0;
    ASSERT_EQ(terrain.m_Precipitation, 0u) << "the demo level rains";
    ASSERT_EQ(TerrainRender::Init(), 1);
    GameCamera camera;
    Aim(camera, terrain, 60.0f, 30.0f, 70.0f, 22.0f);
    Rasterizer::UpdateViewVolume();

    // The weather at its wettest, its record the demo's rain.
    Weather weather;
    weather.SetTerrain(&terrain);
    weather.Reset();
    weather.m_Humidity = 100.0f;
    weather.m_RainAmount = float(weather.m_MaxRainAmount);
    K_String file;
    file.SetToProgramDirectory();
    file.AddTrailingBackslash();
    file += u"Effects\\";
    file += weather.GetRecord().m_SystemName;
    file += u".particle";
    WeatherEffects effects;
    ASSERT_EQ(effects.InitPrecipitation(ParticleModule::GetDefinition(LoadParticleSystem(file, 1))), 1);
    PrecipitationView view;
    camera.GetEyeAndTarget(view.m_Eye, view.m_Target);
    K_Vector3 up;
    camera.GetGroundAxes(view.m_Forward, up);
    view.m_ViewSize = camera.GetViewSize();
    view.m_WorldWidth = float(terrain.GetWorldWidth());
    view.m_WorldHeight = float(terrain.GetWorldHeight());
    for (uint32_t t = 1000; t <= 2000; t += 50) {
        ParticleRenderer::ClearQueue();
        effects.UpdatePrecipitation(weather, t, view);
    }
    ASSERT_GT(ParticleRenderer::GetQueueLength(), 100u);

    auto draw = [&](int rain, std::vector<uint32_t>& image) {
        ASSERT_NO_FATAL_FAILURE(BeginWithTheGround(terrain));
        if (rain) {
            const uint32_t queued = ParticleRenderer::GetQueueLength();
            RenderParticleSystems();
            EXPECT_EQ(ParticleRenderer::GetLastQueueLength(), queued);
        }
        RasterizerFuncTable.EndScene();
        ASSERT_NO_FATAL_FAILURE(ReadBack(image));
    };
    std::vector<uint32_t> wet, dry;
    draw(1, wet);
    draw(0, dry);
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/DemoRain.png", kWidth, kHeight,
                     wet.data());
    // Every changed pixel lies between the ground and the drop colour, at the drop's alpha.
    const double drop[3] = {0xC8, 0xD8, 0xF0};
    uint32_t drops = 0;
    for (size_t i = 0; i < wet.size(); ++i) {
        if (wet[i] == dry[i]) continue;
        const uint32_t a = wet[i], b = dry[i];
        const double got[3] = {double(gltest::ChannelR(a)), double(gltest::ChannelG(a)), double(gltest::ChannelB(a))};
        const double under[3] = {double(gltest::ChannelR(b)), double(gltest::ChannelG(b)), double(gltest::ChannelB(b))};
        int far = 0;
        for (int c = 0; c < 3; ++c) far |= std::fabs(got[c] - under[c]) > 3.0;
        if (!far) continue; // a level's rounding
        ++drops;
        SCOPED_TRACE(testing::Message() << "pixel " << i % kWidth << ", " << i / kWidth);
        for (int c = 0; c < 3; ++c) {
            const double low = under[c] + (drop[c] - under[c]) * (0x70 / 255.0);
            const double high = under[c] + (drop[c] - under[c]) * (0x90 / 255.0);
            EXPECT_GE(got[c], std::min(low, high) - 3.0) << c;
            EXPECT_LE(got[c], std::max(low, high) + 3.0) << c;
        }
    }
    EXPECT_GT(drops, 40u) << "rain shows"; // thin streaks at this small size

    effects.ReleasePrecipitation();
    ParticleRenderer::ClearQueue();
    ParticleRenderer::Shutdown();
    ParticleModule::Shutdown();
    K_ArchiveRegistry::Release(pEffects);
    gDatLoader.Clear();
    game_globals::DestroyDatLoader();
}

} // namespace demo_level_gl_test
#endif
