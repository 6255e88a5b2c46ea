// The model detail option in the running skirmish: every building's drawn model takes the new
// detail as its skin, through the buildings' presentation, and the drawn units and building
// images make their models again at it, leaving the turns as they were.
#include "SkirmishFixture.h"

#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "frame/WorldRenderWiring.h"
#include "models/ModelInstance.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/LightningManager.h"
#include "render/MagicObjectDrawing.h"
#include "render/ProjectileDrawing.h"
#include "render/TerrainRender.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"

#include <map>
#include <set>

namespace skirmish_test {

namespace {

class SkinRecorder : public BuildingPresentation {
public:
    void SetSkin(Building* pBuilding, int skin) override { m_Skins[pBuilding] = skin; }
    std::map<Building*, int> m_Skins;
};

} // namespace

TEST_F(Skirmish, TheModelDetailOptionReachesEveryBuildingsSkin) {
    StartSkirmish(1);
    SkinRecorder recorder;
    BuildingPresentation* pBefore = gBuildingSeams.m_pPresentation;
    gBuildingSeams.m_pPresentation = &recorder;
    const uint32_t detail = gGameOptions.GetModelLOD();
    gGameOptions.SetModelDetail(3);
    gBuildingSeams.m_pPresentation = pBefore;
    gGameOptions.SetModelDetail(detail);
    size_t buildings = 0;
    for (K_List<Building*>::Node* p = gBuildingManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
        ++buildings;
        ASSERT_TRUE(recorder.m_Skins.count(p->m_Data)) << "building " << p->m_Data->GetType();
        EXPECT_EQ(recorder.m_Skins[p->m_Data], 3);
    }
    EXPECT_GT(buildings, 4u);
    EXPECT_EQ(recorder.m_Skins.size(), buildings);
}

// A game starts with its drawn models at the option's detail, whatever detail the drawings were
// left at. Mid-game the option goes from one detail to another: headless nothing the turns
// compute changes; drawn, the units' and building images' models are made again at the new level
// on their next frame (the shots and magic objects take it too), and the turns are the same.
TEST_F(Skirmish, TheModelDetailOptionReachesTheDrawnModelsAndNeverTheTurns) {
    constexpr uint32_t kTurns = 40, kSwitch = 20;
    const uint32_t before = gGameOptions.GetModelLOD() == 0 ? 0 : 1;
    const uint32_t after = 1 - before; // the demo's models hold two levels
    // The levels the drawn models were made at: units, then building images.
    struct Levels {
        std::set<int> m_Units, m_Copies;
        size_t m_UnitCount = 0, m_CopyCount = 0;
    };
    auto levels = [] {
        Levels found;
        for (uint32_t slot = 0;; ++slot) {
            const UnitDrawState* pState = gUnitDrawing.GetState(slot);
            if (!pState) break;
            if (!pState->m_pModel || !pState->m_pModelDefinition) continue;
            ++found.m_UnitCount;
            found.m_Units.insert(pState->m_pModel->GetLevelOfDetail());
        }
        for (uint32_t slot = 0; slot < kVisualBuildingPoolSize; ++slot) {
            const VisualBuilding* pCopy = gVisualBuildingManager.GetBySlot(slot);
            if (!pCopy || !pCopy->IsActive() || !pCopy->m_pModel) continue;
            ++found.m_CopyCount;
            found.m_Copies.insert(pCopy->m_pModel->GetLevelOfDetail());
        }
        return found;
    };
    gGameOptions.SetModelDetail(before);
    StartSkirmish(1);
    const std::vector<uint32_t> plain = Play(kTurns, {20});
    EndGame();

    StartSkirmish(1);
    std::vector<uint32_t> headless = Play(kSwitch, {20});
    gGameOptions.SetModelDetail(after);
    headless = Play(kTurns, {20}, headless);
    EndGame();
    gGameOptions.SetModelDetail(before);

    ResetRasterizerForTest();
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
    // The drawings left at the other detail, as the stored option finds them at program start
    // (it reaches them only when it changes): the game's models still start at the option's.
    gUnitDrawing.SetModelDetail(int(after));
    gVisualBuildingManager.SetModelDetail(int(after));
    StartSkirmish(1);
    std::vector<uint32_t> drawn = Play(kSwitch, {20});
    const Levels first = levels();
    gGameOptions.SetModelDetail(after);
    drawn = Play(kTurns, {20}, drawn);
    const Levels second = levels();
    const int drawings[5] = {gUnitDrawing.GetModelDetail(), gVisualBuildingManager.GetModelDetail(),
                             gProjectileDrawing.GetModelDetail(),
                             gMagicObjectDrawing.GetModelDetail(),
                             gLightningManager.GetModelDetail()};
    EndGame();
    gGameOptions.SetModelDetail(before);
    RemoveUnitDrawing();
    TerrainRender::Shutdown();
    ResetRasterizerForTest();

    for (int level : drawings) EXPECT_EQ(level, int(after));
    EXPECT_GE(first.m_UnitCount, 5u);
    EXPECT_GT(first.m_CopyCount, 4u);
    EXPECT_GE(second.m_UnitCount, 5u);
    EXPECT_GT(second.m_CopyCount, 4u);
    EXPECT_EQ(first.m_Units, std::set<int>{int(before)}) << "the game starts at the option's detail";
    EXPECT_EQ(first.m_Copies, std::set<int>{int(before)});
    EXPECT_EQ(second.m_Units, std::set<int>{int(after)});
    EXPECT_EQ(second.m_Copies, std::set<int>{int(after)});
    ASSERT_EQ(plain.size(), size_t(kTurns));
    EXPECT_EQ(headless, plain);
    EXPECT_EQ(drawn, plain);
}

} // namespace skirmish_test
