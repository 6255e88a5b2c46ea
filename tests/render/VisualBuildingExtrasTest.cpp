// What the buildings' copies show besides themselves, on the null back end with the demo
// models: the selected own building's rally flag standing on the ground at its rally point, the
// horses in a stable's stalls (placed at the stall bones, turned with the building, scaled 0.9,
// fading as they leave), the corners of an own building under attack blinking 250 ms on and
// off for a second, the drawn docking presentation (models, a docked unit's textures, calls
// passed on to the presentation under it), and the corner bones a building's shadow spans.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/Building.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/ResourceNameTables.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Random.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "render/DockingDrawing.h"
#include "render/StatusMeters.h"
#include "render/TeamColors.h"
#include "render/VisualBuilding.h"
#include "VisualBuildingFixture.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace visual_building_extras_test {

using namespace visual_building_fixture;

TEST_F(VisualBuildingExtras, TheSelectedOwnBuildingsRallyFlagStandsOnTheGroundAtItsPoint) {
    struct Case {
        int32_t owner;
        int selected, rallySet, state;
        uint32_t flags;
    };
    const Case cases[] = {
        {0, 1, 1, kBuildingComplete, 1},
        {0, 0, 1, kBuildingComplete, 0},  // not selected
        {3, 1, 1, kBuildingComplete, 0},  // another player's
        {0, 1, 0, kBuildingComplete, 0},  // no rally point
        {0, 1, 1, kBuildingDestroyed, 0}, // a ruin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "owner " << c.owner << " selected " << c.selected
                                        << " rally " << c.rallySet << " state " << c.state);
        Building hall;
        MakeBuilding(hall, 7, c.owner);
        hall.m_State = c.state;
        hall.m_LocallySelected = c.selected;
        hall.m_RallyPointSet = c.rallySet;
        hall.m_RallyX = 41.0f;
        hall.m_RallyY = 12.5f;
        ASSERT_NE(Show(hall, 1000), nullptr);
        m_Manager.ClearCounts();
        m_Worlds.clear();
        m_Manager.DrawPass1();
        m_Manager.DrawPass2();
        EXPECT_EQ(m_Manager.GetCounts().m_RallyFlags, c.flags);
        if (c.flags) {
            const auto at = std::find_if(m_Worlds.begin(), m_Worlds.end(), [](const K_Matrix& m) {
                return m.m[3][0] == 41.0f && m.m[3][1] == 12.5f;
            });
            ASSERT_NE(at, m_Worlds.end()) << "drawn at the rally point";
            EXPECT_EQ(at->m[3][2], 2.5f) << "on the ground there";
            EXPECT_EQ(at->m[2][2], 1.0f) << "upright";
        }
        m_Manager.Reset();
    }
}

TEST_F(VisualBuildingExtras, StabledHorsesStandAtTheirStallsAndFadeAsTheyLeave) {
    Building stable;
    MakeBuilding(stable, 10, 0);
    VisualBuilding* pCopy = Show(stable, 1000);
    ASSERT_NE(pCopy, nullptr);
    ASSERT_NE(pCopy->m_pModel, nullptr);
    const ModelInstance& model = *pCopy->m_pModel;
    std::vector<int> stalls;
    for (int bone = 0; bone < model.GetBoneCount(); ++bone)
        if (model.GetBoneFlags(bone) & 8u) stalls.push_back(bone);
    ASSERT_EQ(stalls.size(), 4u) << "the demo stable's four stalls";

    // Two horses standing, one leaving at half its fade, one gone; the others empty.
    stable.m_HorseSlots[0] = HorseSlot{1, stalls[1], 0, 0, 0, 0, 1.0f};
    stable.m_HorseSlots[1] = HorseSlot{1, stalls[3], 1, 0, 0, 0, 1.0f};
    stable.m_HorseSlots[2] = HorseSlot{0, stalls[0], 0, 500, -1, 2000, 0.5f};
    stable.m_HorseSlots[3] = HorseSlot{0, stalls[2], 0, 0, 0, 0, 0.0f};
    m_Manager.ClearCounts();
    m_Worlds.clear();
    m_Manager.DrawPass1();
    m_Manager.DrawPass2();
    EXPECT_EQ(m_Manager.GetCounts().m_Horses, 3u);

    // The stall's rest point turned a quarter about z and moved to the building; the horse's own
    // axes 0.9 long.
    const int bones[3] = {stalls[1], stalls[3], stalls[0]};
    for (int bone : bones) {
        const K_Vector3 rest = model.GetBoneRestPosition(bone);
        const float x = 20.0f - rest.y, y = 30.0f + rest.x, z = 1.0f + rest.z;
        const auto at = std::find_if(m_Worlds.begin(), m_Worlds.end(), [&](const K_Matrix& m) {
            return std::fabs(m.m[3][0] - x) < 1e-4f && std::fabs(m.m[3][1] - y) < 1e-4f &&
                   std::fabs(m.m[3][2] - z) < 1e-4f;
        });
        ASSERT_NE(at, m_Worlds.end()) << "bone " << bone;
        const float length = std::sqrt(at->m[0][0] * at->m[0][0] + at->m[0][1] * at->m[0][1] +
                                       at->m[0][2] * at->m[0][2]);
        EXPECT_NEAR(length, 0.9f, 1e-5f) << bone;
        EXPECT_NEAR(at->m[0][1], 0.9f, 1e-5f) << "its x axis turned onto y";
    }

    // A stable still being built shows no horses.
    stable.m_State = kBuildingUnderConstruction;
    m_Manager.ClearCounts();
    m_Manager.DrawPass2();
    EXPECT_EQ(m_Manager.GetCounts().m_Horses, 0u);
}

TEST_F(VisualBuildingExtras, AnOwnBuildingUnderAttackBlinksItsCornersForASecond) {
    Building own, other;
    MakeBuilding(own, 7, 0);
    MakeBuilding(other, 7, 3);
    other.m_Id = 2;
    VisualBuilding* pOwn = Show(own, 1000);
    VisualBuilding* pOther = Show(other, 1000);
    ASSERT_TRUE(pOwn && pOther);
    m_Manager.Flash(pOther, 1000);
    EXPECT_EQ(pOther->m_Flashing, 0) << "only the local player's buildings flash";
    m_Manager.Flash(pOwn, 1000);
    m_Manager.Flash(pOwn, 1000);
    EXPECT_EQ(m_Manager.GetFlashCount(), 1u) << "once in the list";

    struct Step {
        uint32_t now;
        int on;
        uint32_t flashing;
    };
    const Step steps[] = {{1000, 1, 1}, {1249, 1, 1}, {1250, 0, 1}, {1499, 0, 1},
                          {1500, 1, 1}, {1999, 0, 1}, {2000, 0, 0}, {2300, 0, 0}};
    for (const Step& s : steps) {
        m_Manager.UpdateAll(s.now);
        EXPECT_EQ(m_Manager.IsFlashOn(*pOwn), s.on) << s.now;
        EXPECT_EQ(m_Manager.GetFlashCount(), s.flashing) << s.now;
        m_Manager.ClearCounts();
        m_Manager.DrawStatusBars();
        EXPECT_EQ(m_Manager.GetCounts().m_Corners, uint32_t(s.on)) << s.now;
    }

    // Flashing again restarts it; a building gone ends it at the next update.
    m_Manager.Flash(pOwn, 2400);
    m_Manager.UpdateAll(2450);
    EXPECT_EQ(m_Manager.IsFlashOn(*pOwn), 1);
    m_Manager.ForgetBuilding(&own);
    m_Manager.UpdateAll(2500);
    EXPECT_EQ(m_Manager.GetFlashCount(), 0u);
}

// Counts what reaches the presentation under the drawn one (the sounds' place in the game).
class RecordingDocking : public DockingPresentation {
public:
    int LoadModels(int32_t& failed, const char*& pName) override {
        ++m_Loads;
        return DockingPresentation::LoadModels(failed, pName);
    }
    void MakeTextures(DockingEntry&, int32_t, int32_t) override { ++m_Made; }
    void ReleaseTextures(DockingEntry&) override { ++m_Released; }
    int32_t PlayLaunchSound(const K_Vector3&) override { return 77; }
    int m_Loads = 0, m_Made = 0, m_Released = 0;
};

TEST_F(VisualBuildingExtras, TheDrawnDockingPresentationLoadsItsModelsAndKeepsEachUnitsTextures) {
    gTeamColors.Init(0);
    ASSERT_EQ(gVisualBuildingManager.Init(&m_Models, &m_Archives, &gDatLoader), 1);
    RecordingDocking below;
    DockingPresentation* pBefore = gDockingPresentation;
    gDockingPresentation = &below;
    DockingDrawing drawing;
    drawing.Install();
    drawing.Install();
    EXPECT_EQ(gDockingPresentation, &drawing);
    EXPECT_EQ(drawing.m_pNext, &below) << "installed once";

    // The demo has the first docking model's row (26) and not the second's (80): no docking
    // building of that kind to draw, and nothing to report.
    int32_t failed = -1;
    const char* pName = nullptr;
    EXPECT_EQ(drawing.LoadModels(failed, pName), 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(below.m_Loads, 1);
    EXPECT_NE(gVisualBuildingManager.GetDockingModel(1), nullptr);
    EXPECT_EQ(gVisualBuildingManager.GetDockingModel(2), nullptr);
    EXPECT_EQ(gVisualBuildingManager.GetDockingModel(0), nullptr);

    // A docked unit keeps its model's skin and its team texture in the colour given; both go
    // with the entry, and the presentation below hears of each.
    DockingEntry entry{};
    drawing.MakeTextures(entry, 1, 2);
    EXPECT_EQ(below.m_Made, 1);
    ASSERT_NE(entry.m_pTexture, nullptr);
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(1);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(entry.m_pTeamTexture, static_cast<void*>(gTeamColors.GetColoredTexture(pRow->m_TeamTextureLowDetail, 2)));
    EXPECT_NE(entry.m_pTeamTexture, nullptr);
    DockingEntry second{};
    drawing.MakeTextures(second, 1, 5);
    EXPECT_EQ(second.m_pTexture, entry.m_pTexture) << "one model per unit type";
    EXPECT_NE(second.m_pTeamTexture, entry.m_pTeamTexture);
    drawing.ReleaseTextures(entry);
    EXPECT_EQ(entry.m_pTexture, nullptr);
    EXPECT_EQ(entry.m_pTeamTexture, nullptr);
    EXPECT_EQ(below.m_Released, 1);
    // A unit type without a row gets no textures.
    DockingEntry unknown{};
    drawing.MakeTextures(unknown, 9999, 1);
    EXPECT_EQ(unknown.m_pTexture, nullptr);
    EXPECT_EQ(drawing.PlayLaunchSound(K_Vector3()), 77) << "the sound below answers";

    drawing.Remove();
    EXPECT_EQ(gDockingPresentation, &below);
    EXPECT_EQ(gVisualBuildingManager.GetDockingModel(1), nullptr);
    gDockingPresentation = pBefore;
    gVisualBuildingManager.Shutdown();
    gTeamColors.Release();
}

// A building's drawn model is loaded with its textures in its clan's category (0 -> 6, 2 -> 8,
// 3 -> 7, 5 -> 9), and the category in force before is put back after the load.
TEST_F(VisualBuildingExtras, ABuildingsModelTexturesCarryItsClansCategory) {
    ResourceNameSeam seam = {};
    seam.m_pfnSetTextureGroup = RecordTextureCategory;
    SetResourceNameSeam(seam);
    const int before = SetTextureCategory(3);
    const struct {
        int32_t clan, category;
    } kCases[] = {{0, 6}, {2, 8}, {3, 7}, {5, 9}};
    const Data_Buildings* pRows = static_cast<const Data_Buildings*>(gDatLoader.GetRows(kDat_Buildings));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.clan);
        int32_t type = -1;
        for (uint32_t i = 0; i < gDatLoader.GetCount(kDat_Buildings) && type == -1; ++i)
            if (pRows[i].m_Clan == c.clan) type = pRows[i].m_Id;
        ASSERT_NE(type, -1) << "the demo has a building of the clan";
        g_TextureCategories.clear();
        EXPECT_NE(m_Manager.MakeTypeModel(type, 1, 0), nullptr);
        EXPECT_EQ(g_TextureCategories, (std::vector<int>{c.category, 3}));
        EXPECT_EQ(GetTextureCategory(), 3);
    }
    SetTextureCategory(before);
    SetResourceNameSeam(ResourceNameSeam{});
}

// Every demo building that names a shadow material has the two corner bones its shadow spans,
// in each of its states; a model without them would cast none.
TEST_F(VisualBuildingExtras, EveryDemoBuildingWithAShadowHasItsCorners) {
    const Data_Buildings* pRows = static_cast<const Data_Buildings*>(gDatLoader.GetRows(kDat_Buildings));
    uint32_t shadowed = 0;
    for (uint32_t i = 0; i < gDatLoader.GetCount(kDat_Buildings); ++i) {
        const Data_Buildings& row = pRows[i];
        const int32_t words[15] = {row.m_Open86, row.m_Open87, row.m_Open88, row.m_Open89,
                                   row.m_Open90, row.m_Open91, row.m_Open92, row.m_Open93,
                                   row.m_Open94, row.m_Open95, row.m_Open96, row.m_Open97,
                                   row.m_Open98, row.m_Open99, row.m_Open100};
        int named = 0;
        for (int32_t word : words) named |= word >= 0;
        if (!named) continue;
        ++shadowed;
        for (int state = 0; state < 3; ++state) {
            SCOPED_TRACE(testing::Message() << "type " << row.m_Id << ", state " << state);
            const auto model = m_Manager.MakeTypeModel(row.m_Id, state, 0);
            ASSERT_NE(model, nullptr);
            int a = 0, b = 0;
            for (int bone = 0; bone < model->GetBoneCount(); ++bone) {
                a |= (model->GetBoneFlags(bone) & kShadowCornerBoneFlagA) != 0;
                b |= (model->GetBoneFlags(bone) & kShadowCornerBoneFlagB) != 0;
            }
            EXPECT_TRUE(a && b);
        }
    }
    EXPECT_GT(shadowed, 0u);
}

} // namespace visual_building_extras_test
