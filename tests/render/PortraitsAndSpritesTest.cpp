// The console's portraits of unit types, techniques and gear loaded from the demo game's
// interface archive and cached per id, and the sprite shots: the demo's spark (a material and a
// two-frame flip-book) drawn as a camera-facing square on the null back end, its frame following
// the frame time; a shot without a material as a white square. On Mesa, the spark's pixels.
#include "DemoGameFixture.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "effects/UvAnimCache.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/BillboardSprite.h"
#include "render/MaterialManager.h"
#include "render/ProjectileDrawing.h"
#include "render/UnitPortraits.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectGridTree.h"
#include "world/ObjectHandle.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"
#ifdef KAIDOMAR_HAVE_GL
#include "GlTestSupport.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace portraits_and_sprites_test {

// The demo game with its data loaded, the interface and models archives open, the material
// manager and the shots' pool; the rasterizer on the null back end unless a test makes another.
class DemoPresentation : public demo_game_fixture::DemoGameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EnterDemoGame());
        BuildDataAndClocks();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
        world_index_globals::BuildObjectGridTree();
        material_manager_globals::BuildMaterialManager();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        gMaterialManager.SetDatabase(&gDatLoader);
        m_pInterface = K_ArchiveRegistry::Open(m_Game.Engine("interface/Interface.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pInterface, nullptr);
        m_Portraits.SetCache(&m_Cache);
        ResetRasterizerForTest();
        ASSERT_NO_FATAL_FAILURE(StartNullRasterizer());
        const K_Vector3 eye(20, 0, 6), target(20, 20, 6), up(0, 0, 1);
        Rasterizer::SetPerspective(nullptr, 1.2f, 1024.0f / 768.0f, 1.0f, 500.0f);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
    }
    void TearDown() override {
        m_Shots.Shutdown();
        CloseModels();
        gProjectileManager.Shutdown();
        gObjectGridTree.Free();
        ResetWorldSeams();
        m_Cache.ReleaseAll();
        if (m_pInterface) K_ArchiveRegistry::Release(m_pInterface);
        gMaterialManager.Clear();
        ResetRasterizerForTest();
        material_manager_globals::DestroyMaterialManager();
        gDatLoader.Clear();
        world_index_globals::DestroyObjectGridTree();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::DestroyLoggedRand(s);
        DestroyDataAndClocks();
        LeaveDemoGame();
    }
    // The shots' pool and their drawing over a 100 x 100 map.
    void StartShots() {
        ASSERT_EQ(gObjectGridTree.Build(100.0f, 100.0f, 3), 1);
        ASSERT_EQ(gProjectileManager.Init(), 1);
        gProjectileManager.LoadTypes();
        ASSERT_NO_FATAL_FAILURE(OpenModels());
        ASSERT_EQ(m_Shots.Init(&m_Models, &m_Archives, &gDatLoader), 1);
    }
    static std::string NameOf(const UvAnimCache& cache, UvAnimHandle handle) {
        const UvAnimDesc* pDesc = cache.GetDescriptor(handle);
        if (!pDesc) return std::string();
        const std::string name = pDesc->m_Name.GetNarrow() ? pDesc->m_Name.GetNarrow() : "";
        return name.substr(name.find_last_of("\\/") + 1);
    }

    K_ArchiveNode* m_pInterface = nullptr;
    UvAnimCache m_Cache;
    UnitPortraits m_Portraits;
    ProjectileDrawing m_Shots;
};

// Each kind's picture comes from its row's name under Interface\uvas\Console, stamped category
// 1, and is loaded once; the category stamp and the ".dds" swap are given back afterwards.
TEST_F(DemoPresentation, PortraitsAreLoadedFromTheirRowsOnceAndKept) {
    const int32_t previousStamp = UvAnimCache::SetCategory(4);
    const int previousDds = K_TextureMgr::SetDdsExtension(1);
    const UvAnimHandle soldier = m_Portraits.GetUnitPortrait(2);
    const UvAnimHandle technique = m_Portraits.GetTechniquePortrait(1);
    const UvAnimHandle gear = m_Portraits.GetRiziruGearPortrait(3);
    EXPECT_EQ(NameOf(m_Cache, soldier), "Portrait_Unit2.uva");
    EXPECT_EQ(NameOf(m_Cache, technique), "Portrait_LongBreath.uva");
    EXPECT_EQ(NameOf(m_Cache, gear), "Portrait_StormScroll.uva");
    ASSERT_NE(m_Cache.GetDescriptor(soldier), nullptr);
    EXPECT_EQ(m_Cache.GetDescriptor(soldier)->m_Category, 1);
    EXPECT_NE(m_Cache.GetDescriptor(soldier)->m_Texture, nullptr);
    EXPECT_EQ(UvAnimCache::SetCategory(previousStamp), 4);
    EXPECT_EQ(K_TextureMgr::SetDdsExtension(previousDds), 1);
    EXPECT_EQ(m_Portraits.GetLoadCount(), 3u);

    // Asked again: the cached picture, nothing loaded.
    EXPECT_EQ(m_Portraits.GetUnitPortrait(2), soldier);
    EXPECT_EQ(m_Portraits.GetRiziruGearPortrait(3), gear);
    EXPECT_EQ(m_Portraits.GetLoadCount(), 3u);
    // Cleared (a new console layout): loaded again, the cache sharing its descriptor.
    m_Portraits.ClearPortraits();
    EXPECT_EQ(m_Portraits.GetUnitPortrait(2), soldier);
    EXPECT_EQ(m_Portraits.GetLoadCount(), 4u);
    EXPECT_EQ(m_Cache.GetDescriptor(soldier)->m_RefCount, 2u);
    // Every demo unit type has its own picture.
    for (int32_t type : {1, 5, 24, 40, 51, 79, 129})
        EXPECT_EQ(NameOf(m_Cache, m_Portraits.GetUnitPortrait(type)),
                  "Portrait_Unit" + std::to_string(type) + ".uva");
}

// No picture, and nothing tried, for ids outside the tables, ids without a row and rows
// without a name; a name that does not load gives none and is tried again next time.
TEST_F(DemoPresentation, PortraitsWithoutAPictureAreNoneAndAFailedLoadIsTriedAgain) {
    struct Case {
        const char* what;
        int kind; // 0 unit type, 1 technique, 2 gear
        int32_t id;
    };
    const Case cases[] = {
        {"negative unit type", 0, -1},  {"unit type past the table", 0, 155},
        {"unit type without a row", 0, 3}, {"technique past the table", 1, 82},
        {"technique without a name", 1, 2}, {"gear past the table", 2, 132},
        {"gear without a row", 2, 0},
    };
    for (const Case& c : cases) {
        const UvAnimHandle handle = c.kind == 0   ? m_Portraits.GetUnitPortrait(c.id)
                                    : c.kind == 1 ? m_Portraits.GetTechniquePortrait(c.id)
                                                  : m_Portraits.GetRiziruGearPortrait(c.id);
        EXPECT_EQ(handle, nullptr) << c.what;
    }
    EXPECT_EQ(m_Portraits.GetLoadCount(), 0u);

    Data_Units* pRow = const_cast<Data_Units*>(gDatLoader.FindUnitsRecord(1));
    ASSERT_NE(pRow, nullptr);
    pRow->m_Portrait = K_String("Missing.uva");
    EXPECT_EQ(m_Portraits.GetUnitPortrait(1), nullptr);
    EXPECT_EQ(m_Portraits.GetUnitPortrait(1), nullptr);
    EXPECT_EQ(m_Portraits.GetLoadCount(), 2u);
    pRow->m_Portrait = K_String("Portrait_Unit1.uva");
    EXPECT_NE(m_Portraits.GetUnitPortrait(1), nullptr);

    // Without a cache of its own and no interface cache running, no picture at all.
    UnitPortraits loose;
    EXPECT_EQ(loose.GetUnitPortrait(1), nullptr);
}

// The demo spark (row 30: material 8 and a two-frame book at ten a second) in flight: one sprite
// as large as the shot's scale, white at its alpha, of the material, on the first cell; 150 ms
// later the second cell. Stuck it keeps its impact sprite; a row without a material draws a
// white square over the whole texture. The shot's own words stay the turn's.
TEST_F(DemoPresentation, ASpriteShotIsItsMaterialsSquareOnItsAnimationsFrame) {
    StartShots();
    ASSERT_NE(m_Shots.GetSpriteDescriptor(30), nullptr);
    EXPECT_EQ(m_Shots.GetSpriteDescriptor(0), nullptr) << "the arrow names no book";
    Projectile* p = gProjectileManager.CreateProjectile(30, 0, 0xFFFF, -1, 0.0f);
    ASSERT_NE(p, nullptr);
    p->m_State = kProjectileFlying;
    p->m_StateTime = 1000;
    p->m_TurnTime = 1000;
    p->m_Position.Set(20.0f, 20.0f, 5.0f);
    p->m_Motion.Set(0.0f, 0.0f, 0.0f);
    p->m_Scale = 2.0f;
    p->m_Alpha = 0.5f;

    m_Shots.DrawProjectiles(1020);
    EXPECT_EQ(m_Shots.GetCounts().m_Sprites, 1u);
    const BillboardSprite& sprite = m_Shots.GetSprite();
    EXPECT_FLOAT_EQ(sprite.GetSize(), 2.0f);
    EXPECT_FLOAT_EQ(sprite.GetColor().a, 0.5f);
    EXPECT_FLOAT_EQ(sprite.GetColor().r, 1.0f);
    EXPECT_EQ(sprite.GetMaterial(), gMaterialManager.GetMaterialData(8));
    const float first[6] = {0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(sprite.GetTextureValues()[i], first[i]) << i;
    // Centred half its size above the drawn point, facing the camera.
    K_Vector3 corners[4];
    sprite.GetCorners(K_Vector3(20.0f, 20.0f, 6.0f), corners);
    EXPECT_NEAR((corners[2] - corners[0]).Length(), 2.0f * 1.41421356f, 1e-4f);

    m_Shots.DrawProjectiles(1150);
    const float second[6] = {0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(sprite.GetTextureValues()[i], second[i]) << i;
    // A frame behind the last leaves the book where it is.
    m_Shots.DrawProjectiles(1120);
    EXPECT_FLOAT_EQ(sprite.GetTextureValues()[0], 0.5f);
    EXPECT_EQ(p->m_StateTime, 1000u);
    EXPECT_EQ(p->m_Position.x, 20.0f);

    p->m_State = kProjectileStuck;
    m_Shots.DrawProjectiles(1200);
    EXPECT_EQ(m_Shots.GetCounts().m_Sprites, 4u);

    Data_Projectiles* pRow = const_cast<Data_Projectiles*>(gDatLoader.FindProjectilesRecord(30));
    pRow->m_ImpactModelOrMaterial = -1;
    m_Shots.DrawProjectiles(1250);
    EXPECT_EQ(m_Shots.GetCounts().m_Sprites, 5u);
    EXPECT_EQ(sprite.GetMaterial(), nullptr);
    const float whole[6] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(sprite.GetTextureValues()[i], whole[i]) << i;
}

#ifdef KAIDOMAR_HAVE_GL
// On Mesa at 1024 x 768: the spark's first cell (orange) where the camera sees its centre, at
// half alpha over the grey clear; 100 ms on the second cell (yellow); a white square without a
// material. Expected colours are the texel blended over the clear at the sprite's alpha.
TEST_F(DemoPresentation, ASpriteShowsItsFramesColourOnScreen) {
    m_Cache.ReleaseAll();
    gMaterialManager.Clear();
    std::string reason;
    RasterDevice* pDevice = StartGlRasterizer(14, &reason);
    KAIDOMAR_NEED_FIXTURE(pDevice, "no OpenGL 3.3 context: " << reason);
    const uint32_t kW = 1024, kH = 768;
    const K_Vector3 eye(0, -20, 0), target(0, 0, 0), up(0, 0, 1);
    Rasterizer::SetPerspective(nullptr, 1.2f, 1024.0f / 768.0f, 1.0f, 500.0f);
    Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
    K_Material* pMaterial = gMaterialManager.GetMaterialData(8);
    if (!pMaterial) {
        ResetRasterizerForTest();
        DestroyGlRasterDevice(pDevice);
        FAIL() << "no material 8";
    }
    K_String path;
    path.SetToProgramDirectory();
    path.AddTrailingBackslash();
    path += u"Interface\\uvas\\Console\\ShotSpark.uva";
    UvAnimation book;
    book.m_pDesc = m_Cache.GetDescriptor(LoadUvAnimation(m_Cache, path));
    EXPECT_NE(book.m_pDesc, nullptr);
    book.Start(0);

    auto drawn = [&](K_Material* pMat, uint32_t at) {
        book.Update(at);
        BillboardSprite sprite;
        sprite.SetSize(4.0f);
        sprite.SetColor(K_Color(1.0f, 1.0f, 1.0f, 0.5f));
        sprite.SetMaterial(pMat);
        if (pMat) sprite.SetTexture(book);
        const K_Color clear(0.2f, 0.2f, 0.2f, 1.0f);
        RasterizerFuncTable.Clear(3, &clear);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        sprite.Draw(K_Vector3(0.0f, 0.0f, 0.0f));
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kW * kH);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kW), int32_t(kH)}, image.data()));
        return image;
    };
    const auto channel = [](uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); };
    const auto expectBlend = [&](uint32_t argb, int r, int g, int b, const char* what) {
        const int want[3] = {(r + 51 + 1) / 2, (g + 51 + 1) / 2, (b + 51 + 1) / 2};
        const int got[3] = {channel(argb, 16), channel(argb, 8), channel(argb, 0)};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 3) << what << " channel " << i;
    };
    const size_t centre = size_t(kH / 2) * kW + kW / 2;
    std::vector<uint32_t> image = drawn(pMaterial, 0);
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/SpriteShot.png", kW, kH,
                     image.data());
    expectBlend(image[centre], 255, 128, 0, "first cell");
    // Far outside the square: the clear alone.
    expectBlend(image[size_t(kH / 2) * kW + 40], 51, 51, 51, "beside it");
    image = drawn(pMaterial, 100);
    expectBlend(image[centre], 255, 255, 64, "second cell");
    image = drawn(nullptr, 100);
    expectBlend(image[centre], 255, 255, 255, "no material");
    m_Cache.ReleaseAll();
    gMaterialManager.Clear();
    ResetRasterizerForTest();
    DestroyGlRasterDevice(pDevice);
}
#endif

} // namespace portraits_and_sprites_test
