/*
 * Drives single buildings through construction, tower power, stabling and a change of type, and
 * compares the results with exact 16.16 fixed-point numbers, so a changed order of multiplications
 * shows up as a failure. The third argument of Create chooses an unfinished (0) or finished (1)
 * start. Work, horses and orders act at once, while refills, horse slots and transforms need Turn
 * to move the game clock. Players, units and buildings sit in global managers that the tests and
 * the building code share.
 */
#include "BuildingTestWorld.h"

#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"

namespace building_update_test {
using namespace building_test_world;

// Gives the same settable number for whichever player is asked about, so a difference between
// players in a test comes from the building code.
class IntelligentServices : public PlayerServices {
public:
    float GetComputerIntelligence(int32_t) override { return m_Intelligence; }
    float m_Intelligence = 0.0f;
};

class BuildingUpdateTest : public BuildingWorld {
protected:
    // The index 5 is a position in the base world's row list, not a type number: reordering the
    // rows there would put these costs on another building.
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        // The hall (type 20) turns into type 21 in expansion games: 50 rice and 30 water, 20 and
        // 10 back on a cancel, 25 percent a second.
        rows[5].m_TransformType = 21;
        rows[5].m_TransformRiceCost = 50;
        rows[5].m_TransformWaterCost = 30;
        rows[5].m_TransformRiceRefund = 20;
        rows[5].m_TransformWaterRefund = 10;
        rows[5].m_TransformSpeed = 25.0f;
    }
    void TearDown() override {
        // gPlayerServices may point at m_Services, which dies with the fixture, so the global is
        // put back first.
        ResetPlayerServices();
        BuildingWorld::TearDown();
    }
    IntelligentServices m_Services;
};

// Ten percent a call of a 100-point building: hit points gain FixedMul(FixedDiv(w, M),
// FixedMul(M, 58982)) = 589766 each and the build points follow them; the look steps at a
// third and two thirds. Rounding leaves it 540 short after ten calls: the eleventh completes it.
TEST_F(BuildingUpdateTest, ConstructionFollowsHitPointsAndStepsTheLook) {
    struct Step {
        int32_t points;
        float look;
        int32_t state;
    };
    // A new building starts at 655400, about ten percent, so the first row is 655400 + 589766 =
    // 1245166. The look drops back to 0 when the state becomes 1, and the last row shows that work
    // on a finished building adds nothing.
    const Step kSteps[] = {{1245166, 0.0f, 0}, {1834932, 0.0f, 0}, {2424698, 0.5f, 0}, {3014464, 0.5f, 0},
                           {3604230, 0.5f, 0}, {4193996, 0.5f, 0}, {4783762, 1.0f, 0}, {5373528, 1.0f, 0},
                           {5963294, 1.0f, 0}, {6553060, 1.0f, 0}, {6553600, 0.0f, 1}, {6553600, 0.0f, 1}};
    Building* p = Create(20, 0, 0);
    int n = 0;
    for (const Step& s : kSteps) {
        EXPECT_EQ(p->AddConstructionWork(10 << 16), 0);
        EXPECT_EQ(p->m_HitPoints, s.points) << n;
        EXPECT_EQ(p->m_BuildPoints, s.points) << n;
        EXPECT_EQ(p->GetState(), s.state) << n;
        EXPECT_EQ(p->GetAnimationPosition(), s.look) << n;
        ++n;
    }
    EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 20), 1);
    // The call answered 0 up to completion and after it; 1 is the answer for a destroyed building.
    p->SetState(kBuildingDestroyed);
    EXPECT_EQ(p->AddConstructionWork(10 << 16), 1);
}

TEST_F(BuildingUpdateTest, ComputerPlayersBuildFasterByIntelligenceButNotPlayerNine) {
    gPlayerServices = &m_Services;
    m_Services.m_Intelligence = 50.0f;
    struct Case {
        int32_t player;
        int computer;
        int32_t buildPoints; // after 10 points of work from 10 percent
    };
    // 10 x 1.5 = 15 points of work (983040): 9830 x 5898200 >> 16 = 884694 hit points; plain
    // work 6553 x 5898200 >> 16 = 589766.
    const int32_t gain15 = 884694, gain10 = 589766;
    // The service says 50 in each case, but only the first gets the bonus: player 0 without the
    // computer flag and player 9 with it both do plain work.
    const Case kCases[] = {{0, 1, 655400 + gain15}, {0, 0, 655400 + gain10}, {9, 1, 655400 + gain10}};
    for (const Case& c : kCases) {
        gPlayerManager.SetPlayerActive(c.player, 1)->SetComputer(c.computer);
        Building* p = Create(20, c.player, 0);
        p->AddConstructionWork(10 << 16);
        EXPECT_EQ(p->m_BuildPoints, c.buildPoints) << c.player << " " << c.computer;
        gBuildingManager.DestroyBuilding(p);
    }
}

TEST_F(BuildingUpdateTest, WatchtowerPowerRefillsAndAnEmptyTowerSeesHalf) {
    Building* p = Create(13, 0, 1);
    EXPECT_EQ(p->GetSightRange(), 10.0f);
    p->SetTowerPower(-5);
    EXPECT_EQ(p->m_TowerPower, 0);
    for (int i = 0; i < 3; ++i) Turn();
    // 655 x 6600 >> 16 is 65.96 cut to 65, and the cut happens on each turn. Three turns give 195,
    // not the 197 that one cut at the end would give.
    EXPECT_EQ(p->m_TowerPower, 3 * 65); // FixedMul(655, 6600) a turn
    p->SetTowerPower(65500);
    Turn();
    // 65500 + 65 would be 65565; the refill stops at 65536, which is 1.0.
    EXPECT_EQ(p->m_TowerPower, 65536);
    p->AddTowerPower(-70000);
    EXPECT_EQ(p->m_TowerPower, 0);
}

TEST_F(BuildingUpdateTest, HorseSlotsAppearOnFlaggedBonesAndTheWolfStableCounts) {
    Unit* pHorse = gUnitManager.GetUnitByIndex(0);
    pHorse->m_Skin = 3;
    Building* p = Create(10, 0, 1);
    EXPECT_EQ(p->IsStableEmpty(), 1);
    // The same unit can go in twice: what refuses the third call is the lack of a free bone, not
    // the repeated unit.
    ASSERT_EQ(p->AddHorse(pHorse), 1);
    ASSERT_EQ(p->AddHorse(pHorse), 1);
    EXPECT_EQ(p->AddHorse(pHorse), 0); // the model has two horse bones
    EXPECT_EQ(p->m_HorseSlots[0].m_Bone, 3);
    EXPECT_EQ(p->m_HorseSlots[1].m_Bone, 4);
    EXPECT_EQ(p->m_HorseSlots[1].m_Skin, 3);
    EXPECT_EQ(p->CountHorses(), 2);
    const uint32_t start = gGameTimer.GetGameTime();
    struct Step {
        uint32_t after;
        float fraction;
        int32_t direction;
    };
    // A horse needs 2 s to appear, a quarter for each 500 ms. The direction stays 1 while the
    // fraction grows and turns 0 once it reaches 1.0.
    const Step kSteps[] = {{500, 0.25f, 1}, {1000, 0.5f, 1}, {2000, 1.0f, 0}, {2500, 1.0f, 0}};
    for (const Step& s : kSteps) {
        while (gGameTimer.GetGameTime() < start + s.after) Turn();
        EXPECT_FLOAT_EQ(p->m_HorseSlots[0].m_Fraction, s.fraction) << s.after;
        EXPECT_EQ(p->m_HorseSlots[0].m_Direction, s.direction) << s.after;
    }

    Building* pWolf = Create(68, 0, 1);
    // Each horse added here counts as two, so four calls fill the stable at 8.
    const int32_t kCounts[] = {2, 4, 6, 8};
    for (int32_t want : kCounts) {
        ASSERT_EQ(pWolf->AddHorse(pHorse), 1);
        EXPECT_EQ(pWolf->GetStabledHorseCount(), want);
    }
    EXPECT_EQ(pWolf->IsStableFull(), 1);
    EXPECT_EQ(pWolf->AddHorse(pHorse), 0);
    EXPECT_EQ(pWolf->CountHorses(), 0); // no slots shown
    // An unfinished stable answers -1, which keeps it apart from a finished one that is empty.
    EXPECT_EQ(Create(68, 0, 0)->GetStabledHorseCount(), -1);
}

TEST_F(BuildingUpdateTest, ReleasedHorsesComeOutAtTheExitFacingAway) {
    Unit* pTemplate = gUnitManager.GetUnitByIndex(1999);
    pTemplate->m_Skin = 3;
    Building* pStable = Create(10, 0, 1, 50.0f, 50.0f);
    pStable->AddHorse(pTemplate);
    pStable->AddHorse(pTemplate);
    // The count of draws is checked because one draw more or less would shift the later results of
    // this shared generator.
    const uint32_t draws = gBuildingRand.GetDrawCount();
    Unit* pHorse = pStable->ReleaseStabledUnit();
    ASSERT_NE(pHorse, nullptr);
    EXPECT_EQ(gBuildingRand.GetDrawCount(), draws + 1); // the facing spread
    EXPECT_EQ(pHorse->m_Type, 79);
    EXPECT_EQ(pHorse->m_Skin, 8); // a skin of 4 or less gains 5
    EXPECT_EQ(pStable->m_HorseSlots[1].m_InUse, 0); // the last slot in use goes
    // The slot is out of use at once, and its direction is the reverse of the 1 seen while a horse
    // appears.
    EXPECT_EQ(pStable->m_HorseSlots[1].m_Direction, -1);
    EXPECT_EQ(pStable->m_HorseSlots[0].m_InUse, 1);
    EXPECT_EQ(pStable->CountHorses(), 1);

    Building* pWolves = Create(68, 0, 1, 20.0f, 50.0f);
    pWolves->AddHorse(pTemplate);
    Unit* pWolf = pWolves->ReleaseStabledUnit();
    ASSERT_NE(pWolf, nullptr);
    EXPECT_EQ(gBuildingRand.GetDrawCount(), draws + 1); // no facing draw
    EXPECT_EQ(pWolf->m_Type, 82);
    // The one horse added counted as two and a release takes off one, so another can still come
    // out.
    EXPECT_EQ(pWolves->GetStabledHorseCount(), 1);
    EXPECT_EQ(Create(10, 0, 1)->ReleaseStabledUnit(), nullptr); // empty
}

TEST_F(BuildingUpdateTest, TransformPaysAdvancesAndKeepsTheSlotAndHandle) {
    Building* p = Create(20, 0, 1, 30.0f, 40.0f);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    pPlayer->SetRice(100);
    pPlayer->SetWater(100);
    EXPECT_EQ(p->StartTransform(), 0); // not an expansion game
    gPlayerManager.m_Settings.m_Expansion = 1;
    // Neither refusal may take a payment: the 50 rice and 70 water checked below are 100 less
    // exactly one price.
    gBuildingManager.DisableType(21);
    EXPECT_EQ(p->StartTransform(), 0);
    gBuildingManager.EnableType(21);
    ASSERT_EQ(p->StartTransform(), 1);
    EXPECT_EQ(pPlayer->GetRice(), 50u);
    EXPECT_EQ(pPlayer->GetWater(), 70u);
    p->CancelTransform();
    // The cancel pays back the row's fixed refund, 50 + 20 rice and 70 + 10 water, not the price.
    // The next start pays in full again.
    EXPECT_EQ(pPlayer->GetRice(), 70u);
    EXPECT_EQ(pPlayer->GetWater(), 80u);
    EXPECT_EQ(p->m_ResearchItem, -1);

    ASSERT_EQ(p->StartTransform(), 1);
    const uint32_t handle = p->GetHandle();
    // Half the hit points, to show that the new type takes over the share of health and is not
    // filled up.
    p->m_HitPoints = 50 << 16;
    // 65536 x 0.1007 s x 25 = 165000 a turn: 40 turns reach 100 percent.
    for (int i = 0; i < 39; ++i) Turn();
    // 39 turns make 6435000, just under the 6553600 of 100 percent, so the type must still be the
    // old one.
    EXPECT_EQ(p->m_ResearchProgress, 39 * 165000);
    EXPECT_FLOAT_EQ(p->GetTransformProgress(), float(FixedMul(39 * 165000, 655)) / 65536.0f);
    EXPECT_EQ(p->GetType(), 20);
    // An amount unlike the others, set just before the last turn, shows that completion neither
    // charges nor refunds rice.
    pPlayer->SetRice(33);
    Turn();
    EXPECT_EQ(p->GetType(), 21);
    EXPECT_EQ(p->GetHandle(), handle);
    EXPECT_EQ(gBuildingManager.GetBuildingByHandle(handle, 0), p);
    EXPECT_EQ(p->m_Position, K_Vector3(30.0f, 40.0f, 0.0f));
    // 50 x 655 = 32750, then x 100 = 3275000, a little under 50 << 16 = 3276800: the share is
    // rounded before it is scaled up.
    EXPECT_EQ(p->m_HitPoints, FixedMul(FixedMul(50 << 16, 655), 100 << 16)); // 655 is 1/100
    EXPECT_EQ(p->IsTransforming(), 0);
    EXPECT_EQ(pPlayer->GetRice(), 33u);
    EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 20), 0);
    EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 21), 1);
}

} // namespace building_update_test
