// The local player's buildings in the running game's selections: selecting one marks it for the
// drawing, the digit keys put it in a control group on this machine at once and, through the
// group commands, in the replicated selection of every peer; selecting a building whose rally
// point is at another of its owner's buildings highlights that one; an order on a building
// shows on its drawn copy at once.
#include "SkirmishFixture.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "frame/WorldRenderWiring.h"
#include "interface/InterfaceMouse.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/TerrainRender.h"
#include "render/VisualBuilding.h"
#include "units/SelectionManager.h"
#include "units/UnitManager.h"

namespace skirmish_test {

class SkirmishBuildingSelection : public Skirmish {
protected:
    void SetUp() override {
        Skirmish::SetUp();
        if (HasFatalFailure()) return;
        ResetRasterizerForTest();
        DisplayModeSettings settings;
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
        StartSkirmish();
        m_Local = gPlayerManager.GetLocalPlayerId();
        // Two complete buildings and a site of the local player, side by side; the first trains
        // units and takes a rally point.
        m_pHall = gBuildingManager.CreateBuilding(7, m_Local, -1, 1);
        m_pSecond = gBuildingManager.CreateBuilding(6, m_Local, -1, 1);
        m_pSite = gBuildingManager.CreateBuilding(6, m_Local, -1, 0);
        ASSERT_TRUE(m_pHall && m_pSecond && m_pSite);
        m_pHall->SetPosition(60, 60, 0);
        m_pSecond->SetPosition(80, 60, 0);
        m_pSite->SetPosition(80, 80, 0);
        m_pSite->m_HitPoints = m_pSite->GetMaxHitPoints() * 65536 / 5;
        Play(3, {20});
    }
    void TearDown() override {
        EndGame();
        RemoveUnitDrawing();
        TerrainRender::Shutdown();
        ResetRasterizerForTest();
        Skirmish::TearDown();
    }
    // Plays on until `turns` more game turns have run; commands written before have gone out
    // and run after kCommandTurns.
    static constexpr uint32_t kCommandTurns = 20;
    void PlayTurns(uint32_t turns) { Play(gSyncChecksumRing.GetLastTurn() + turns, {20}); }

    int32_t m_Local = -1;
    Building* m_pHall = nullptr;
    Building* m_pSecond = nullptr;
    Building* m_pSite = nullptr;
};

TEST_F(SkirmishBuildingSelection, ASelectedBuildingJoinsAControlGroupHereAndOnEveryPeer) {
    ASSERT_EQ(&gSelectionManager.GetSeam(), &GetInterfaceSelectionSeam());
    const uint32_t hall = uint32_t(m_pHall->GetHandle());
    PlayerSelections& replicated = gSelectionManager.GetPlayerSelections();
    gSelectionManager.SelectBuilding(hall);
    EXPECT_EQ(m_pHall->m_LocallySelected, 1);
    EXPECT_FALSE(gSelectionManager.IsSelectedBuildingForeign());
    gSelectionManager.AssignGroup(4);
    EXPECT_EQ(m_pHall->m_LocalGroup, 4);
    EXPECT_EQ(gSelectionManager.GetSelectionGroup(), 4);
    EXPECT_EQ(m_pHall->m_ReplicatedGroup, -1) << "the command has not run yet";
    PlayTurns(kCommandTurns);
    EXPECT_EQ(m_pHall->m_ReplicatedGroup, 4);
    EXPECT_EQ(replicated.GetPlayerSelectedBuilding(m_Local), hall);

    // Another building takes the group; the hall leaves it on both sides.
    gSelectionManager.SelectBuilding(uint32_t(m_pSecond->GetHandle()));
    EXPECT_EQ(m_pHall->m_LocallySelected, 0);
    EXPECT_EQ(m_pSecond->m_LocallySelected, 1);
    gSelectionManager.AssignGroup(4);
    PlayTurns(kCommandTurns);
    EXPECT_EQ(m_pHall->m_LocalGroup, -1);
    EXPECT_EQ(m_pHall->m_ReplicatedGroup, -1);
    EXPECT_EQ(m_pSecond->m_LocalGroup, 4);
    EXPECT_EQ(m_pSecond->m_ReplicatedGroup, 4);
    gSelectionManager.AddToGroup(5);
    PlayTurns(kCommandTurns);
    EXPECT_EQ(m_pSecond->m_ReplicatedGroup, 5);

    // With units selected instead, the group's key brings the building back on both sides.
    gSelectionManager.DeselectBuilding(0);
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pUnit = gUnitManager.GetFirstPlayerUnit(m_Local, cursor);
    ASSERT_NE(pUnit, nullptr);
    gSelectionManager.SelectUnit(pUnit);
    PlayTurns(kCommandTurns);
    EXPECT_EQ(replicated.GetPlayerSelectedBuilding(m_Local), 0xFFFFu);
    gSelectionManager.SelectGroup(5);
    EXPECT_EQ(gSelectionManager.GetSelectedBuilding(), uint32_t(m_pSecond->GetHandle()));
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), 0u);
    PlayTurns(kCommandTurns);
    EXPECT_EQ(replicated.GetPlayerSelectedBuilding(m_Local), uint32_t(m_pSecond->GetHandle()));
    EXPECT_EQ(replicated.GetPlayerSelectionCount(m_Local), 0u);

    // A destroyed building leaves the local selection, without a command.
    ASSERT_EQ(gSelectionManager.GetSelectedBuilding(), uint32_t(m_pSecond->GetHandle()));
    m_pSecond->SetState(kBuildingDestroyed);
    EXPECT_EQ(gSelectionManager.GetSelectedBuilding(), kNoBuilding);
    EXPECT_EQ(m_pSecond->m_LocallySelected, 0);
    EXPECT_EQ(GetInterfaceSelectionSeam().FindBuildingOfLocalGroup(m_Local, 5), kNoBuilding);
    PlayTurns(kCommandTurns);
    EXPECT_EQ(replicated.GetPlayerSelectedBuilding(m_Local), 0xFFFFu) << "a destroyed building is no one's selection";

    // Handles of no live building have no owner and take no group.
    EXPECT_EQ(GetInterfaceSelectionSeam().GetBuildingOwner(0xFFFF), -1);
    GetInterfaceSelectionSeam().SetBuildingLocalGroup(0xFFFF, 3);
    EXPECT_EQ(GetInterfaceSelectionSeam().FindBuildingOfLocalGroup(m_Local, 3), kNoBuilding);
}

TEST_F(SkirmishBuildingSelection, SelectingABuildingHighlightsItsRallyBuildingWhileItStaysSelected) {
    K_Vector3 exit;
    ASSERT_TRUE(m_pSecond->GetBonePointWithFlag(15, exit)) << "the second building's exit point";
    m_pHall->SetRallyPoint(exit.x, exit.y, 0, 0);
    ASSERT_EQ(m_pHall->FindRallyBuilding(), m_pSecond);

    gSelectionManager.SelectBuilding(uint32_t(m_pHall->GetHandle()));
    EXPECT_EQ(gVisualBuildingManager.GetRallyHighlight(), nullptr) << "the command has not run yet";
    PlayTurns(kCommandTurns);
    EXPECT_EQ(gVisualBuildingManager.GetRallyHighlight(), m_pSecond);
    // Both show their meters: the selected hall and its rally building.
    gVisualBuildingManager.ClearCounts();
    PlayTurns(2);
    const uint32_t withRally = gVisualBuildingManager.GetCounts().m_Bars;

    gSelectionManager.DeselectBuilding(0);
    EXPECT_EQ(gVisualBuildingManager.GetRallyHighlight(), nullptr);
    gVisualBuildingManager.ClearCounts();
    PlayTurns(2);
    EXPECT_EQ(gVisualBuildingManager.GetCounts().m_Bars, 0u);
    EXPECT_GT(withRally, 0u);

    // A rally point on open ground highlights nothing.
    m_pHall->SetRallyPoint(exit.x + 9.0f, exit.y + 9.0f, 0, 0);
    gSelectionManager.SelectBuilding(uint32_t(m_pHall->GetHandle()));
    PlayTurns(kCommandTurns);
    EXPECT_EQ(gVisualBuildingManager.GetRallyHighlight(), nullptr);
    // The selected building alone shows its meters now: half as many as with its rally
    // building (the frames of two turns alike).
    gVisualBuildingManager.ClearCounts();
    PlayTurns(2);
    const uint32_t alone = gVisualBuildingManager.GetCounts().m_Bars;
    EXPECT_GT(alone, 0u);
    EXPECT_GT(withRally, alone + alone / 2);
}

TEST_F(SkirmishBuildingSelection, AnOrderOnABuildingShowsOnItsCopyAtOnce) {
    VisualBuilding* pCopy = gVisualBuildingManager.FindByBuilding(m_pSite);
    ASSERT_NE(pCopy, nullptr);
    ASSERT_EQ(pCopy->m_Seen, 1);
    EXPECT_NEAR(pCopy->m_Alpha, 0.3f / 0.7f, 1e-4f); // a fifth of its hit points
    m_pSite->m_HitPoints = m_pSite->GetMaxHitPoints() * 65536;
    EXPECT_NEAR(pCopy->m_Alpha, 0.3f / 0.7f, 1e-4f) << "no frame has run";
    gVisualBuildingManager.Refresh(m_pSite);
    EXPECT_EQ(pCopy->m_Alpha, 1.0f);
    // A copy the player has not seen yet keeps its look.
    pCopy->m_Seen = 0;
    m_pSite->m_HitPoints = m_pSite->GetMaxHitPoints() * 65536 / 5;
    gVisualBuildingManager.Refresh(m_pSite);
    EXPECT_EQ(pCopy->m_Alpha, 1.0f);
    pCopy->m_Seen = 1;
    gVisualBuildingManager.Refresh(nullptr); // nothing
}

} // namespace skirmish_test
