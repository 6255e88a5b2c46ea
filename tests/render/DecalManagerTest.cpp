// Decals on the null back end: the fade and grow timeline by hand values, the detail factors,
// water, the detail drop, the fog and pool refusals, the rotation toward a target.
#include "WorldMarksFixture.h"

#include "k_standard/K_Matrix.h"
#include "render/DecalManager.h"
#include "render/MaterialManager.h"

#include <cmath>

namespace decal_manager_test {

Data_Decals PlainRow(int id) {
    Data_Decals row{};
    row.m_Id = id;
    row.m_Material = 0;
    // Entries 0 and 1 are the starting width and height, 2 and 3 the final ones. With all of them
    // equal the decal keeps its size.
    for (float& e : row.m_Extent) e = 4.0f;
    row.m_Opacity = 1.0f;
    row.m_Open12 = 1.0f;  // fade-in
    row.m_Open13 = 2.0f;  // fade-out
    row.m_Open14 = 10.0f; // lifetime
    row.m_AllowedOverWater = 1;
    return row;
}

// Builds the material manager before the decal manager and tears down in reverse, with the
// materials cleared before their manager goes.
class DecalManagerTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        material_manager_globals::BuildMaterialManager();
        decal_manager_globals::BuildDecalManager();
    }
    void TearDown() override {
        decal_manager_globals::DestroyDecalManager();
        gMaterialManager.Clear();
        material_manager_globals::DestroyMaterialManager();
        WorldMarksFixture::TearDown();
    }
    // The order matters: tables are written before LoadData, and the managers get their database
    // and terrain before Init. Call it once the rows are complete, since later changes to them do
    // not reach the loaded data.
    void Start(std::vector<Data_Decals> rows, float lifetimeFactor = 1.0f) {
        m_Writer.SetTableRows(kDat_Decals, rows);
        std::vector<Data_GameLOD> lods(1);
        lods[0] = Data_GameLOD{};
        // This factor scales the row's lifetime, so 0.5 turns 10 s into 5 s. The other factor
        // stays at 1.
        lods[0].m_DecalTimeFactor14 = lifetimeFactor;
        lods[0].m_DecalTimeFactor13 = 1.0f;
        m_Writer.SetTableRows(kDat_GameLOD, lods);
        std::vector<Data_Materials> materials(1);
        materials[0] = Data_Materials{};
        m_Writer.SetTableRows(kDat_Materials, materials);
        LoadData();
        gMaterialManager.SetDatabase(&gDatLoader);
        gDecalManager.SetDatabase(&gDatLoader);
        gDecalManager.SetTerrain(&m_Terrain);
        ASSERT_EQ(gDecalManager.Init(), 1);
    }
    static K_Matrix At(float x, float y) {
        K_Matrix m;
        m.SetTranslation(x, y, 0.0f);
        return m;
    }
    // Alpha at each time, or -1 once the decal has been freed.
    static std::vector<float> Timeline(const std::vector<uint32_t>& times) {
        std::vector<float> alphas;
        Decal* pDecal = gDecalManager.GetDecalBySlot(0);
        for (uint32_t t : times) {
            gDecalManager.UpdateAll(t);
            // The pointer to slot 0 is kept after the decal is freed, so the active count decides
            // whether its alpha still means anything. This works for a single decal in an
            // otherwise empty pool.
            alphas.push_back(gDecalManager.GetActiveCount() ? pDecal->m_Alpha : -1.0f);
        }
        return alphas;
    }
};

TEST_F(DecalManagerTest, FadesInHoldsAndFadesOutByTheRowAndTheDetailFactors) {
    struct Case {
        const char* name;
        float lifetime, fadeOut, factor;
        std::vector<uint32_t> times;
        std::vector<float> alphas;
    };
    // During the fade-out, alpha is the time left divided by the fade-out length: at 9000 ms, 1 s
    // of 2 s gives 0.5, and at 9999 ms 0.001 / 2 gives 0.0005. In the last case the fade-out
    // already applies at time 0 and wins over the fade-in, which would give 0 there.
    const Case cases[] = {
        {"fade-in 1 s, lifetime 10 s, fade-out 2 s", 10.0f, 2.0f, 1.0f,
         {0, 500, 1000, 8000, 9000, 9999, 10000}, {0.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.0005f, -1.0f}},
        {"lifetime factor 0.5: gone at 5 s, fade-out from 3 s", 10.0f, 2.0f, 0.5f,
         {1000, 3000, 4000, 5000}, {1.0f, 1.0f, 0.5f, -1.0f}},
        // Lifetime below the fade-out: it starts part-faded instead of wrapping to full alpha.
        {"lifetime 1 s under a 2 s fade-out", 1.0f, 2.0f, 1.0f, {0, 500, 1000}, {0.5f, 0.25f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data_Decals row = PlainRow(0);
        row.m_Open14 = c.lifetime;
        row.m_Open13 = c.fadeOut;
        Start({row}, c.factor);
        ASSERT_NE(gDecalManager.CreateDecal(0, nullptr), nullptr);
        const std::vector<float> alphas = Timeline(c.times);
        ASSERT_EQ(alphas.size(), c.alphas.size());
        for (size_t i = 0; i < alphas.size(); ++i) EXPECT_NEAR(alphas[i], c.alphas[i], 1e-4f) << c.times[i];
        EXPECT_EQ(gDecalManager.GetFreeCount(), DecalManager::kDecalCount);
        // Each case loads its own tables, so the managers, the loaded data and the writer are all
        // emptied before the next Start.
        gDecalManager.Shutdown();
        gMaterialManager.Clear();
        gDatLoader.Clear();
        m_Writer = DatWriter();
        DatAddEmptyTables(m_Writer);
    }
}

TEST_F(DecalManagerTest, GrowsBetweenItsTimesAndAnEmptyWindowGivesTheEndSize) {
    Data_Decals growing = PlainRow(0);
    growing.m_Extent[2] = 8.0f, growing.m_Extent[3] = 12.0f;
    // Growth runs from 1 s to 3 s. At 2000 ms it is halfway, so the width is 4 + 4 x 0.5 = 6 and
    // the height 4 + 8 x 0.5 = 8; at 2999 ms the share is 0.9995, giving 7.998 and 11.996.
    growing.m_Open8 = 1.0f, growing.m_Open9 = 3.0f;
    Data_Decals empty = growing;
    empty.m_Id = 1;
    // Start and end coincide at 2 s, so there is no span to interpolate over: the width is still 4
    // at 500 ms and must be 8 at 2000 ms.
    empty.m_Open8 = empty.m_Open9 = 2.0f;
    Start({growing, empty});
    Decal* pGrowing = gDecalManager.CreateDecal(0, nullptr);
    Decal* pEmpty = gDecalManager.CreateDecal(1, nullptr);
    ASSERT_TRUE(pGrowing && pEmpty);
    const struct {
        uint32_t t;
        float w, h, emptyW;
    } steps[] = {{500, 4, 4, 4}, {2000, 6, 8, 8}, {2999, 7.998f, 11.996f, 8}, {3000, 8, 12, 8}};
    for (const auto& s : steps) {
        gDecalManager.UpdateAll(s.t);
        EXPECT_NEAR(pGrowing->m_Width, s.w, 1e-3f) << s.t;
        EXPECT_NEAR(pGrowing->m_Height, s.h, 1e-3f) << s.t;
        EXPECT_NEAR(pEmpty->m_Width, s.emptyW, 1e-3f) << s.t;
    }
}

TEST_F(DecalManagerTest, RefusalsAndWaterAndTheDetailDrop) {
    Data_Decals dry = PlainRow(0);
    dry.m_AllowedOverWater = 0;
    Data_Decals drops = PlainRow(1);
    drops.m_Open19 = 1.0f; // fades when the detail drops below its level
    drops.m_DetailThreshold = 50;
    Data_Decals stays = PlainRow(2);
    stays.m_DetailThreshold = 50;
    Data_Decals mature = PlainRow(3);
    mature.m_Open20 = 1;
    Start({dry, drops, stays, mature});

    // Water over the left half of the map.
    for (uint32_t row = 0; row <= 16; ++row)
        for (uint32_t col = 0; col <= 8; ++col) {
            m_Terrain.GetVertex(col, row)->m_WaterRegion = 3;
            m_Terrain.GetVertex(col, row)->m_Flags |= kTerrainSubmerged;
        }
    // The region number 3 ties the vertices marked above to this water level.
    m_Terrain.GetWaterLevels().AddTail(WaterLevel{3, 5.0f});
    const K_Matrix wet = At(4.0f, 4.0f), land = At(28.0f, 4.0f);
    // Creation succeeds even over water for a row that does not allow it; the update below is what
    // removes the decal.
    ASSERT_NE(gDecalManager.CreateDecal(0, &wet), nullptr);
    ASSERT_NE(gDecalManager.CreateDecal(0, &land), nullptr);
    gDecalManager.UpdateAll(1);
    EXPECT_EQ(gDecalManager.GetActiveCount(), 1u) << "the one over water is gone at the next update";

    gDecalManager.SetOptions(0, 0);
    EXPECT_EQ(gDecalManager.CreateDecal(3, nullptr), nullptr) << "mature row with maturity off";
    // Rows 1 and 2 have a threshold of 50, so a level of 40 refuses them and 100 lets both in.
    gDecalManager.SetDetailLevel(40);
    EXPECT_EQ(gDecalManager.CreateDecal(1, nullptr), nullptr) << "detail below the row's level";
    gDecalManager.SetDetailLevel(100);
    Decal* pDrops = gDecalManager.CreateDecal(1, nullptr);
    Decal* pStays = gDecalManager.CreateDecal(2, nullptr);
    ASSERT_TRUE(pDrops && pStays);
    // The clock is set before the level drops because the fade counts from that moment: at 3000
    // ms, 1 s of the 2 s fade-out has passed and alpha is 0.5. Row 2 has the same threshold but no
    // m_Open19, so it stays at full alpha.
    SetGameTime(2000);
    gDecalManager.SetDetailLevel(10);
    gDecalManager.UpdateAll(3000);
    EXPECT_NEAR(pDrops->m_Alpha, 0.5f, 1e-4f);
    EXPECT_NEAR(pStays->m_Alpha, 1.0f, 1e-4f);

    // Full detail is restored so that the fog is the only reason left for a refusal.
    gDecalManager.SetDetailLevel(100);
    gFOW.SetEnabled(1); // nothing seen yet
    EXPECT_EQ(gDecalManager.CreateDecal(2, &land), nullptr);
    EXPECT_NE(gDecalManager.CreateDecal(2, nullptr), nullptr) << "no target: no fog test";
    gFOW.SetEnabled(0);

    const uint32_t active = gDecalManager.GetActiveCount();
    // Raw decals fill the remaining slots until creation returns null, so the refusal that follows
    // comes from the full pool.
    while (gDecalManager.CreateRawDecal(0, 0)) {}
    EXPECT_EQ(gDecalManager.GetActiveCount(), DecalManager::kDecalCount);
    EXPECT_EQ(gDecalManager.CreateDecal(2, nullptr), nullptr);
    EXPECT_GT(gDecalManager.GetActiveCount(), active);
    gDecalManager.Reset();
    EXPECT_EQ(gDecalManager.GetFreeCount(), DecalManager::kDecalCount);
    EXPECT_EQ(gDecalManager.GetDecalBySlot(0)->m_Finished, 1);
}

TEST_F(DecalManagerTest, RotationFollowsTheTargetsHeading) {
    Data_Decals aligned = PlainRow(0);
    aligned.m_RotationFromPlacer = 1;
    Start({aligned});
    const float kQuarter = 1.5707964f;
    const struct {
        // A half turn may come out as plus or minus pi, which is the same direction, so sizes are
        // compared without sign and the sign is checked only for the quarter turns.
        float fx, fy, rotation;
    } cases[] = {{-1, 0, kQuarter}, {1, 0, -kQuarter}, {0, 1, 0.0f}, {0, -1, -2.0f * kQuarter}};
    for (const auto& c : cases) {
        K_Matrix target = At(10.0f, 10.0f);
        // The second matrix row is the target's heading. Pointing along +y gives no rotation, -x a
        // positive quarter turn and +x a negative one.
        target.m[1][0] = c.fx, target.m[1][1] = c.fy, target.m[1][2] = 0.0f;
        Decal* pDecal = gDecalManager.CreateDecal(0, &target);
        ASSERT_NE(pDecal, nullptr);
        EXPECT_NEAR(std::fabs(pDecal->m_Rotation), std::fabs(c.rotation), 1e-5f) << c.fx << "," << c.fy;
        if (c.rotation != 0.0f && std::fabs(c.rotation) < 3.0f) {
            EXPECT_EQ(pDecal->m_Rotation > 0.0f, c.rotation > 0.0f);
        }
    }
}

} // namespace decal_manager_test
