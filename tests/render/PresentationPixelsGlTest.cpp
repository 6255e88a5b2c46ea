// The small marks over the world drawn offscreen through the OpenGL back end at 1024 x 768 and
// read back: the meters' threshold colours, building bars, clan corners and group digits; the
// console art the meters load from the program folder; a decal fading in, holding and fading
// out; a beam faded by the fog. Expected colours are worked out from the scene: the fixed meter
// colours, and for the fading marks the background and the mark drawn whole mixed by its opacity.
#ifdef KAIDOMAR_HAVE_GL
#include "WorldMarksFixture.h"

#include "DemoGameFixture.h"
#include "GlTestSupport.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "effects/BeamPool.h"
#include "formats/UvaWriter.h"
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Matrix.h"
#include "render/DecalManager.h"
#include "render/MaterialManager.h"
#include "render/StatusMeters.h"
#include "render/TerrainDecal.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace presentation_pixels_gl_test {

constexpr uint32_t kW = 1024, kH = 768;
constexpr uint32_t kGrey = 0xFF333333u;

class PresentationPixelsGl : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        std::string reason;
        m_pDevice = demo_game_fixture::StartGlRasterizer(14, &reason); // 1024 x 768
        KAIDOMAR_NEED_FIXTURE(m_pDevice, "no OpenGL 3.3 context: " << reason);
        status_meters_globals::BuildStatusMeters();
        material_manager_globals::BuildMaterialManager();
        decal_manager_globals::BuildDecalManager();
        m_Built = true;
        // Looking down at the middle of the 16 x 16-cell ground.
        LookAt(K_Vector3(16, 6, 30), K_Vector3(16, 16, 0));
    }
    void TearDown() override {
        if (m_Built) {
            decal_manager_globals::DestroyDecalManager();
            gMaterialManager.Clear();
            material_manager_globals::DestroyMaterialManager();
            gStatusMeters.Release();
            status_meters_globals::DestroyStatusMeters();
            m_Built = false;
        }
        WorldMarksFixture::TearDown();
        demo_game_fixture::StopGlRasterizer(m_pDevice);
    }
    static void LookAt(const K_Vector3& eye, const K_Vector3& target) {
        const K_Vector3 up(0, 0, 1);
        Rasterizer::SetPerspective(nullptr, 1.2f, float(kW) / float(kH), 1.0f, 500.0f);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        Rasterizer::UpdateViewVolume();
    }
    // One frame on the grey background with what `draw` puts in it, read back.
    template <class Draw>
    std::vector<uint32_t> Frame(Draw draw) {
        const K_Color clear(kGrey);
        RasterizerFuncTable.Clear(3, &clear);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        draw();
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kW * kH);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kW), int32_t(kH)}, image.data()));
        return image;
    }
    // The meters' frame: 2-D marks blended over what is drawn.
    static void MeterState() {
        RasterizerFuncTable.SetLighting(0, 0);
        RasterizerFuncTable.SetZWrite(0);
        RasterizerFuncTable.SetAlphaBlend(1, 5, 6);
    }
    // The meters' data: middle threshold 50 %, low 25 %.
    void LoadThresholds() {
        std::vector<Data_WorldVariables> rows(1);
        rows[0] = Data_WorldVariables{};
        rows[0].m_MeterMiddlePercent = 50;
        rows[0].m_MeterLowPercent = 25;
        m_Writer.SetTableRows(kDat_WorldVariables, rows);
        LoadData();
        gStatusMeters.SetDatabase(&gDatLoader);
    }

    RasterDevice* m_pDevice = nullptr;
    bool m_Built = false;
};

// The tenth, middle and ninetieth of the sorted values, for a failure's message.
std::string Spread(std::vector<float> values) {
    if (values.empty()) return "none";
    std::sort(values.begin(), values.end());
    const auto at = [&](size_t k) { return std::to_string(values[k * (values.size() - 1) / 10]); };
    return at(1) + " / " + at(5) + " / " + at(9);
}

// A drawn pixel's share of the mark drawn whole over the same background, over the three
// channels; -1 where the whole mark hardly differs from the background.
float ShareOfMark(uint32_t drawn, uint32_t whole, uint32_t background) {
    float num = 0.0f, den = 0.0f;
    for (int shift : {16, 8, 0}) {
        const float d = float((drawn >> shift) & 0xFF), w = float((whole >> shift) & 0xFF),
                    g = float((background >> shift) & 0xFF);
        num += (d - g) * (w > g ? 1.0f : -1.0f);
        den += std::abs(w - g);
    }
    return den < 60.0f ? -1.0f : num / den;
}

const uint32_t kLow = gltest::ArgbFromUnit(1, 0.8, 0.18, 0.11);
const uint32_t kMiddle = gltest::ArgbFromUnit(1, 0.85, 0.82, 0.08);
const uint32_t kHigh = gltest::ArgbFromUnit(1, 0.22, 0.64, 0.17);
const uint32_t kSecond = gltest::ArgbFromUnit(1, 0.02, 0.53, 0.78);
const uint32_t kResearch = gltest::ArgbFromUnit(1, 0.22, 1.0, 0.86);
const uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// Unit bars by the data's thresholds (below 25 % low, below 50 % middle, else high), a
// building's health and progress bars (256 pixels wide at the top of its projected box, the
// progress blue or in the research colour) and a group digit, all drawn without their art as
// plain colour.
TEST_F(PresentationPixelsGl, MetersShowThresholdColoursBuildingBarsAndDigits) {
    LoadThresholds();
    gStatusMeters.SetTerrain(&m_Terrain);
    const float w = 51.2f, h = 5.8368f, bx = 1.1264f;
    struct UnitBar {
        K_Vector3 at;
        float value;
        uint32_t colour;
    };
    const UnitBar unitBars[] = {{K_Vector3(8, 20, 0), 0.2f, kLow},
                                {K_Vector3(13, 20, 0), 0.249f, kLow},
                                {K_Vector3(18, 20, 0), 0.25f, kMiddle},
                                {K_Vector3(23, 20, 0), 0.4f, kMiddle},
                                {K_Vector3(28, 20, 0), 0.5f, kHigh}};
    K_BoundingBox box;
    box.m_Centre.Set(16, 12, 0);
    box.m_HalfExtents.Set(3, 3, 3);
    struct BuildingBar {
        float health, progress;
        int research;
        uint32_t healthColour, progressColour;
    };
    const BuildingBar buildingBars[] = {{0.3f, 0.5f, 0, kMiddle, kSecond}, {0.9f, 0.6f, 1, kHigh, kResearch},
                                        {0.1f, 0.8f, 0, kLow, kSecond}};
    for (const BuildingBar& b : buildingBars) {
        SCOPED_TRACE(testing::Message() << "building health " << b.health);
        MeterRect bar{};
        const std::vector<uint32_t> image = Frame([&] {
            MeterState();
            gStatusMeters.BeginFrame();
            for (const UnitBar& u : unitBars) gStatusMeters.DrawUnitBar(u.at, u.value, 0);
            ASSERT_EQ(gStatusMeters.DrawBuildingBars(box, b.health, b.progress, b.research, &bar), 1);
            gStatusMeters.DrawGroupDigit(600, 500, 4);
            gStatusMeters.Flush();
        });
        if (b.research) {
            ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/Meters.png", kW, kH,
                                         image.data()));
        }
        const auto pixel = [&](float x, float y) { return image[size_t(y) * kW + size_t(x)]; };
        for (const UnitBar& u : unitBars) {
            int sx = 0, sy = 0;
            ASSERT_EQ(Rasterizer::WorldToScreen(&u.at, &sx, &sy), 1);
            const float x = float(sx) - w / 2.0f, y = float(sy) + 0.036f * 768.0f;
            EXPECT_TRUE(gltest::ColorNear(pixel(x + bx + (w - 2 * bx) * u.value * 0.5f, y + h / 2), u.colour, 3, false))
                << "unit bar at " << u.value;
            EXPECT_TRUE(gltest::ColorNear(pixel(x + w - bx - 3.0f, y + h / 2), kBlack, 3, false))
                << "the empty part of the bar at " << u.value;
        }
        // The building's bars, one gap apart.
        EXPECT_NEAR(bar.m_Right - bar.m_Left, 256.0f, 1e-3f);
        const float fill = 256.0f - 2 * bx;
        const float middle1 = bar.m_Top + h / 2, middle2 = bar.m_Top + h + 0.002f * 768.0f + h / 2;
        EXPECT_TRUE(gltest::ColorNear(pixel(bar.m_Left + bx + fill * b.health * 0.5f, middle1), b.healthColour, 3, false));
        EXPECT_TRUE(gltest::ColorNear(pixel(bar.m_Left + bx + fill * (b.health + 1.0f) * 0.5f, middle1), kBlack, 3, false));
        EXPECT_TRUE(gltest::ColorNear(pixel(bar.m_Left + bx + fill * b.progress * 0.5f, middle2), b.progressColour, 3, false));
        EXPECT_TRUE(gltest::ColorNear(pixel(bar.m_Left + bx + fill * (b.progress + 1.0f) * 0.5f, middle2), kBlack, 3, false));
        EXPECT_TRUE(gltest::ColorNear(pixel(std::ceil(bar.m_Left), middle1), kBlack, 3, false)) << "the frame's edge";
        EXPECT_TRUE(gltest::ColorNear(pixel(std::ceil(bar.m_Left) - 2, middle1), kGrey, 3, false)) << "left of the bar";
        // The digit: 12.3 x 13.8 pixels standing on its point.
        EXPECT_TRUE(gltest::ColorNear(pixel(606, 493), kWhite, 3, false));
        EXPECT_TRUE(gltest::ColorNear(pixel(606, 503), kGrey, 3, false)) << "below its point";
        EXPECT_TRUE(gltest::ColorNear(pixel(615, 493), kGrey, 3, false)) << "right of it";
    }
}

// The local clan's selection corners, drawn as the frame draws the meters (the device's own
// cull state): a triangle at each of the rectangle's four corners (10.24 x 11.9 pixels),
// nothing in its middle; a clan without corner art draws none.
TEST_F(PresentationPixelsGl, SelectionCornersShowAtTheRectanglesFourCorners) {
    const float left = 300, top = 500, right = 420, bottom = 600;
    for (const int32_t clan : {0, 2, 3, 5, 1}) {
        SCOPED_TRACE(testing::Message() << "clan " << clan);
        const std::vector<uint32_t> image = Frame([&] {
            MeterState();
            gStatusMeters.SetLocalClan(clan);
            gStatusMeters.BeginFrame();
            gStatusMeters.DrawSelectionCorners(left, top, right, bottom);
            gStatusMeters.Flush();
        });
        const auto pixel = [&](float x, float y) { return image[size_t(y) * kW + size_t(x)]; };
        const uint32_t corner = clan != 1 ? kWhite : kGrey;
        EXPECT_TRUE(gltest::ColorNear(pixel(left + 2, top + 2), corner, 3, false)) << "top left";
        EXPECT_TRUE(gltest::ColorNear(pixel(right - 3, top + 2), corner, 3, false)) << "top right";
        EXPECT_TRUE(gltest::ColorNear(pixel(left + 2, bottom - 3), corner, 3, false)) << "bottom left";
        EXPECT_TRUE(gltest::ColorNear(pixel(right - 3, bottom - 3), corner, 3, false)) << "bottom right";
        EXPECT_TRUE(gltest::ColorNear(pixel(left + 9, top + 9), kGrey, 3, false)) << "beyond the triangle";
        EXPECT_TRUE(gltest::ColorNear(pixel((left + right) / 2, (top + bottom) / 2), kGrey, 3, false));
    }
}

// The console art comes from Interface\Uvas\Console under the program folder whatever the
// current directory is, which it leaves as it was. A missing file leaves its holder empty and
// Load answers 0 while what did load is kept; without any art a bar still draws, its frame black.
TEST_F(PresentationPixelsGl, MeterArtLoadsFromTheProgramFolderAndMissingArtStillDraws) {
    LoadThresholds();
    const std::string names[] = {"Console_Meter_Small.uva", "Console_Meter_Large.uva", "Console_Meter_Full.uva",
                                 "Console_D_Corner.uva",    "Console_S_Corner.uva",    "Console_L_Corner.uva",
                                 "Console_W_Corner.uva",    "Console_Group_1.uva",     "Console_Group_2.uva",
                                 "Console_Group_3.uva",     "Console_Group_4.uva",     "Console_Group_5.uva",
                                 "Console_Group_6.uva",     "Console_Group_7.uva",     "Console_Group_8.uva",
                                 "Console_Group_9.uva",     "Console_Group_0.uva"};
    // Nothing there: every holder empty.
    EXPECT_EQ(gStatusMeters.Load(), 0);
    for (int i = 0; i < StatusMeters::kArtCount; ++i) EXPECT_EQ(gStatusMeters.GetArt(i), nullptr) << i;
    int sx = 0, sy = 0;
    const K_Vector3 at(16, 16, 0);
    ASSERT_EQ(Rasterizer::WorldToScreen(&at, &sx, &sy), 1);
    const std::vector<uint32_t> image = Frame([&] {
        MeterState();
        gStatusMeters.BeginFrame();
        gStatusMeters.DrawUnitBar(at, 0.5f, 0);
        gStatusMeters.Flush();
    });
    const float x = float(sx) - 25.6f, y = float(sy) + 0.036f * 768.0f + 2.9f;
    EXPECT_TRUE(gltest::ColorNear(image[size_t(y) * kW + size_t(x + 12)], kHigh, 3, false));
    EXPECT_TRUE(gltest::ColorNear(image[size_t(y) * kW + size_t(x + 48)], kBlack, 3, false));

    // Every file but the last digit's, in a folder of the program's.
    const std::filesystem::path folder = std::filesystem::path(m_Dir.Path()) / "Interface" / "Uvas" / "Console";
    std::filesystem::create_directories(folder);
    UvaSource source;
    source.frameCount = 1;
    const std::vector<uint8_t> bytes = UvaWriter::Build(source);
    for (size_t i = 0; i + 1 < std::size(names); ++i)
        m_Dir.WriteFile("Interface/Uvas/Console/" + names[i], std::string(bytes.begin(), bytes.end()));
    const std::filesystem::path away = std::filesystem::path(m_Dir.Path()) / "Interface";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(away); // the program folder is not the current directory
    EXPECT_EQ(gStatusMeters.Load(), 0) << "a digit and the material are missing";
    EXPECT_EQ(std::filesystem::current_path(), away);
    std::filesystem::current_path(before);
    for (int i = 0; i < StatusMeters::kArtCount; ++i) EXPECT_NE(gStatusMeters.GetArt(i), nullptr) << names[i];
    for (int i = 0; i + 1 < StatusMeters::kDigitCount; ++i) EXPECT_NE(gStatusMeters.GetDigit(i), nullptr) << i;
    EXPECT_EQ(gStatusMeters.GetDigit(9), nullptr) << "Console_Group_0.uva";
    gStatusMeters.Release();
    EXPECT_EQ(gStatusMeters.GetArt(0), nullptr);
}

// A decal of a plain white material on the ground, lying 10 s with a 1 s fade-in and a 2 s
// fade-out: over its middle each pixel is the background and the decal held whole mixed by its
// opacity, half at 0.5 s and at 9 s, whole at 5 s, and gone at 10 s.
TEST_F(PresentationPixelsGl, ADecalFadesInHoldsAndFadesOutOnTheScreen) {
    Data_Decals row{};
    row.m_Id = 0;
    row.m_Material = 0;
    for (float& e : row.m_Extent) e = 6.0f;
    row.m_Opacity = 1.0f;
    row.m_Open12 = 1.0f;  // fade-in
    row.m_Open13 = 2.0f;  // fade-out
    row.m_Open14 = 10.0f; // lifetime
    row.m_AllowedOverWater = 1;
    std::vector<Data_Decals> decals{row};
    m_Writer.SetTableRows(kDat_Decals, decals);
    std::vector<Data_GameLOD> lods(1);
    lods[0] = Data_GameLOD{};
    lods[0].m_DecalTimeFactor14 = 1.0f;
    lods[0].m_DecalTimeFactor13 = 1.0f;
    m_Writer.SetTableRows(kDat_GameLOD, lods);
    std::vector<Data_Materials> materials(1);
    m_Writer.SetTableRows(kDat_Materials, materials);
    LoadData();
    gMaterialManager.SetDatabase(&gDatLoader);
    gDecalManager.SetDatabase(&gDatLoader);
    gDecalManager.SetTerrain(&m_Terrain);
    ASSERT_EQ(gDecalManager.Init(), 1);
    TerrainDecalRenderer ground(20.0f);
    ground.SetTerrain(&m_Terrain);
    gDecalManager.SetRenderer(&ground);
    K_Matrix at;
    at.SetTranslation(16.0f, 16.0f, 0.0f);
    ASSERT_NE(gDecalManager.CreateDecal(0, &at), nullptr);
    Decal* pDecal = gDecalManager.GetDecalBySlot(0);
    auto drawAt = [&](uint32_t t) {
        gDecalManager.UpdateAll(t);
        // As a decal material blends: by the source alpha.
        return Frame([] {
            RasterizerFuncTable.SetAlphaBlend(1, 5, 6);
            gDecalManager.DrawAll();
        });
    };
    const std::vector<uint32_t> background = Frame([] {});
    const std::vector<uint32_t> whole = drawAt(5000);
    ASSERT_EQ(gDecalManager.GetActiveCount(), 1u);
    EXPECT_FLOAT_EQ(pDecal->m_Alpha, 1.0f);
    int sx = 0, sy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&pDecal->m_Position, &sx, &sy), 1);
    struct Step {
        uint32_t t;
        float alpha;
    };
    for (const Step s : {Step{500, 0.5f}, Step{250, 0.25f}, Step{1000, 1.0f}, Step{9000, 0.5f}, Step{9500, 0.25f}}) {
        const std::vector<uint32_t> drawn = drawAt(s.t);
        ASSERT_EQ(gDecalManager.GetActiveCount(), 1u) << s.t;
        EXPECT_NEAR(pDecal->m_Alpha, s.alpha, 1e-4f) << s.t;
        int telling = 0, near = 0;
        std::vector<float> shares;
        for (int y = sy - 20; y <= sy + 20; ++y)
            for (int x = sx - 20; x <= sx + 20; ++x) {
                const size_t i = size_t(y) * kW + size_t(x);
                const float share = ShareOfMark(drawn[i], whole[i], background[i]);
                if (share < -0.5f) continue;
                ++telling;
                shares.push_back(share);
                near += std::abs(share - s.alpha) <= 0.03f;
            }
        EXPECT_GT(telling, 400) << "the decal covers its middle at " << s.t;
        EXPECT_EQ(near, telling) << "at " << s.t << " ms; shares " << Spread(shares);
    }
    const std::vector<uint32_t> gone = drawAt(10000);
    EXPECT_EQ(gDecalManager.GetActiveCount(), 0u);
    uint32_t differ = 0;
    for (size_t i = 0; i < gone.size(); ++i) differ += (gone[i] & 0xFFFFFF) != (background[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0u);
    gDecalManager.SetRenderer(nullptr);
    gDecalManager.Shutdown();
    ground.GetDecal().Release();
}

// A red ribbon beam across the view, alpha-blended: drawn with the fog's fade 1 it is red over
// the grey; at fade 0.5 and 0.2 each pixel is grey and red mixed by the fade (alpha x fade, as
// the vertices carry it); at fade 0 nothing shows.
TEST_F(PresentationPixelsGl, ABeamFadesByTheFog) {
    BeamType type;
    for (float* stage : {type.m_Start, type.m_StageA, type.m_StageB, type.m_End}) {
        stage[0] = 1.0f, stage[1] = 0.0f, stage[2] = 0.0f, stage[3] = 1.0f, stage[4] = 1.5f;
    }
    type.m_MaxAge = 10;
    type.m_Lifetime = 100.0f;
    BeamPool pool;
    ASSERT_EQ(pool.Init(&type, 1), 1);
    Beam* pBeam = pool.AddBeam(0, K_Vector3(10, 16, 0.5f), nullptr, nullptr, 0, 100.0f);
    ASSERT_NE(pBeam, nullptr);
    pBeam = pBeam->Extend(K_Vector3(22, 16, 0.5f), 0);
    ASSERT_NE(pBeam, nullptr);
    pool.Update(100);
    const K_Vector3 middle(16, 16, 0.5f);
    int sx = 0, sy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&middle, &sx, &sy), 1);
    auto drawWith = [&](float fade) {
        pool.Cull();
        for (Beam* p = pool.FirstVisible(); p; p = pool.NextVisible()) p->m_Fade = fade;
        return Frame([&] {
            RasterizerFuncTable.SetLighting(0, 0);
            pool.Render();
        });
    };
    const std::vector<uint32_t> whole = drawWith(1.0f);
    const uint32_t red = whole[size_t(sy) * kW + size_t(sx)];
    EXPECT_TRUE(gltest::ColorNear(red, 0xFFFF0000u, 3, false)) << std::hex << red;
    for (const float fade : {0.5f, 0.2f, 0.0f}) {
        const std::vector<uint32_t> drawn = drawWith(fade);
        // Alpha as the vertex carries it: truncated to 8 bits.
        const float a = float(uint32_t(fade * 255.0f)) / 255.0f;
        const uint32_t expected = gltest::ArgbFromUnit(1, a + (1 - a) * 0x33 / 255.0, (1 - a) * 0x33 / 255.0,
                                                       (1 - a) * 0x33 / 255.0);
        int covered = 0, near = 0;
        for (int y = sy - 3; y <= sy + 3; ++y)
            for (int x = sx - 100; x <= sx + 100; x += 5) {
                const size_t i = size_t(y) * kW + size_t(x);
                if (whole[i] != red) continue;
                ++covered;
                near += gltest::ColorNear(drawn[i], expected, 2, false) ? 1 : 0;
            }
        EXPECT_GT(covered, 50) << fade;
        EXPECT_EQ(near, covered) << "fade " << fade << ": " << std::hex << drawn[size_t(sy) * kW + size_t(sx)]
                                 << " for " << expected;
    }
    pool.Free();
}

} // namespace presentation_pixels_gl_test
#endif
