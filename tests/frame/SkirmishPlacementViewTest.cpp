// The placement tests in the running skirmish with the buildings drawn: the interface's cursor
// answers from the local player's remembered view (building images, boulder images, the fog on
// units), the computer's test and the ring search from the simulated world alone, alike for
// every local player.
#include "SkirmishFixture.h"

#include "K_Rasterizer/Rasterizer.h"
#include "buildings/PlayerManager.h"
#include "frame/GameStart.h"
#include "frame/WorldRenderWiring.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/GamePlacementWorld.h"
#include "render/TerrainRender.h"
#include "render/VisualBuilding.h"
#include "render/VisualObject.h"
#include "world/FOW.h"
#include "world/Object.h"
#include "world/PlacementGrid.h"

namespace skirmish_test {

namespace {

int Count(const PlacementBox&, void* pUser) {
    ++*static_cast<int*>(pUser);
    return 1;
}

// The blockers of a kind over a rectangle about a point, by the interface's rules for the
// player or the computer's.
int Blockers(int kind, const K_Vector3& at, float half, int player, int forComputer) {
    int found = 0;
    TakePlacementImages();
    GetPlacementWorld().QueryBlockers(kind,
                                      SweepRect{at.x - half, at.y - half, at.x + half, at.y + half},
                                      player, forComputer, Count, &found);
    return found;
}

} // namespace

TEST_F(Skirmish, PlacementAnswersTheLocalViewForTheCursorAndTheWorldForTheComputer) {
    ResetRasterizerForTest();
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
    ASSERT_EQ(gVisualObjectManager.Init(), 1);
    StartSkirmish(1);
    Play(3, {20});
    const int local = gPlayerManager.GetLocalPlayerId();
    ASSERT_GE(local, 0);

    // Another side's building, its image unseen by the local player, and a unit of theirs in
    // the fog.
    Building* pEnemy = nullptr;
    for (K_List<Building*>::Node* p = gBuildingManager.GetActiveList().GetHeadNode(); p && !pEnemy;
         p = p->m_pNext)
        if (p->m_Data->GetOwner() != local && p->m_Data->GetOwner() >= 0 &&
            p->m_Data->GetOwner() < kWildPlayer && gVisualBuildingManager.FindByBuilding(p->m_Data))
            pEnemy = p->m_Data;
    ASSERT_NE(pEnemy, nullptr);
    VisualBuilding* pEnemyImage = gVisualBuildingManager.FindByBuilding(pEnemy);
    Unit* pHidden = nullptr;
    for (int player = 0; player < 4 && !pHidden; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p && !pHidden;
             p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (player != local && !p->IsDeadOrDying() && !p->IsCreature() &&
                !gFOW.IsUnitVisible(local, p))
                pHidden = p;
    }
    ASSERT_NE(pHidden, nullptr);
    EXPECT_EQ(Blockers(kPlacementUnits, pHidden->m_Position, 0.5f, local, 0), 0)
        << "a unit in the fog";
    EXPECT_EQ(Blockers(kPlacementUnits, pHidden->m_Position, 0.5f, local, 1), 1);
    pHidden->m_IgnoredByPlacement = 1;
    EXPECT_EQ(Blockers(kPlacementUnits, pHidden->m_Position, 0.5f, local, 1), 0)
        << "a unit exempt from placement";
    pHidden->m_IgnoredByPlacement = 0;

    // For every local player, the building's image seen by player 1 alone: the computer's test
    // and the ring search answer alike, the cursor's rule follows the image.
    PlacementGrid grid;
    const K_Vector3 spot = pEnemy->m_Position;
    const int computerClear = grid.IsClearForComputer(spot.x, spot.y, spot.z, 4.0f, 4.0f, local);
    K_Vector3 ring;
    ASSERT_EQ(FindPlacementNear(grid, spot, 2.0f, ring, local, nullptr, 600.0f), 1);
    const int seenBefore = pEnemyImage->m_Seen;
    for (int player = 0; player < 4; ++player) {
        InstallGamePlacementWorld(&GetGameLevelMap(), GetGameLevelMap().GetTerrain(), player);
        pEnemyImage->m_Seen = player == 1;
        EXPECT_EQ(grid.IsClearForComputer(spot.x, spot.y, spot.z, 4.0f, 4.0f, local), computerClear)
            << player;
        K_Vector3 found;
        ASSERT_EQ(FindPlacementNear(grid, spot, 2.0f, found, local, nullptr, 600.0f), 1) << player;
        EXPECT_EQ(found.x, ring.x) << player;
        EXPECT_EQ(found.y, ring.y) << player;
        EXPECT_EQ(Blockers(kPlacementBuildings, spot, 0.5f, local, 1), 1) << player;
        EXPECT_EQ(Blockers(kPlacementBuildings, spot, 0.5f, local, 0), player == 1) << player;
        EXPECT_EQ(Blockers(kPlacementVisualBuildings, spot, 0.5f, local, 0), player == 1) << player;
        EXPECT_EQ(Blockers(kPlacementVisualBuildings, spot, 0.5f, local, 1), 0) << player;
    }
    pEnemyImage->m_Seen = seenBefore;
    InstallGamePlacementWorld(&GetGameLevelMap(), GetGameLevelMap().GetTerrain(), local);

    // An open spot the computer's test passes; remembered images put there block the cursor
    // alone.
    K_Vector3 open;
    ASSERT_EQ(FindPlacementNear(grid, ring + K_Vector3(30.0f, 30.0f, 0.0f), 3.0f, open, local,
                                nullptr, 600.0f),
              1);
    VisualBuilding* pPlan = gVisualBuildingManager.ShowPlannedBuilding(
        pEnemy->GetType(), local, open, pEnemyImage->m_Rotation);
    ASSERT_NE(pPlan, nullptr);
    Object boulder;
    boulder.m_Type = kObjectTypeBoulder41;
    boulder.m_Position = open;
    boulder.m_HalfExtents = K_Vector3(1.0f, 1.0f, 1.0f);
    VisualObject* pBoulder = gVisualObjectManager.CreateFromObject(&boulder);
    ASSERT_NE(pBoulder, nullptr);
    gVisualObjectManager.CutLink(pBoulder); // the boulder rolled off unseen; its image stays
    pBoulder->m_Radius = 1.0f;
    const int otherPlayer = local == 2 ? 3 : 2;
    struct Case {
        const char* m_pName;
        int32_t m_PlanOwner, m_PlanViewer, m_PlanSeen, m_Boulder;
        int m_CursorClear;
    };
    const Case cases[] = {
        {"own planned image", local, local, 1, 0, 0},
        {"image not seen", local, local, 0, 0, 1},
        {"the wild side's image shown to another player", kWildPlayer, otherPlayer, 1, 0, 1},
        {"the wild side's image shown to the local player", kWildPlayer, local, 1, 0, 0},
        {"boulder image", local, local, 0, 1, 0},
    };
    for (const Case& c : cases) {
        pPlan->m_Owner = c.m_PlanOwner;
        pPlan->m_Viewer = c.m_PlanViewer;
        pPlan->m_Seen = c.m_PlanSeen;
        pBoulder->m_ObjectType = c.m_Boulder ? kObjectTypeBoulder41 : -1;
        TakePlacementImages();
        EXPECT_EQ(grid.MarkBlockedCells(open.x, open.y, open.z, 6.0f, 6.0f, local), c.m_CursorClear)
            << c.m_pName;
        EXPECT_EQ(grid.IsClearForComputer(open.x, open.y, open.z, 6.0f, 6.0f, local), 1)
            << c.m_pName;
    }
    gVisualObjectManager.Release(pBoulder);
    gVisualBuildingManager.Release(pPlan);
    EndGame();
    gVisualObjectManager.Shutdown();
    RemoveUnitDrawing();
    TerrainRender::Shutdown();
    ResetRasterizerForTest();
}

} // namespace skirmish_test
