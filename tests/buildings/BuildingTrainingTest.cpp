#include "BuildingTestWorld.h"

#include "k_standard/K_Fixed.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"

#include <algorithm>
#include <string>
#include <vector>

namespace building_training_test {
using namespace building_test_world;

Data_Techniques Technique(int32_t id, int32_t building, int32_t clan, int32_t unitType, int32_t kind, float value) {
    Data_Techniques t{};
    t.m_Id = id;
    t.m_Clan = clan;
    t.m_Building = building;
    for (int32_t& u : t.m_UnitType) u = -1;
    t.m_UnitType[0] = unitType;
    t.m_EffectKind1 = t.m_EffectKind2 = t.m_EffectKind3 = t.m_EffectKind4 = -1;
    t.m_EffectKind2 = kind;
    t.m_EffectValue2 = value;
    t.m_ResearchTime = 2;
    t.m_PointCost = 3;
    return t;
}

class BuildingTrainingTest : public BuildingWorld {
protected:
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        // Type 21 trains soldiers further (1 -> 79) and peasants in its fifth pair only.
        rows[6].m_TrainsUnits = 1;
        rows[6].m_Training[0] = {1, 79, 0, 4};
        rows[6].m_Training[4] = {5, 1, 0, 8};
        rows[5].m_Training[1] = {82, 1, 0, 0}; // a zero time: one turn
        rows[9].m_TrainsUnits = 1;             // the wolf stable (68) trains peasants into type 50
        rows[9].m_Training[0] = {5, 50, 0, 0};
    }
    void ChangeUnits(std::vector<Data_Units>& units) override {
        units[0].m_FollowerCapacity = 2; // a soldier leads two horses
        for (int32_t id : {50, 133, 134}) units.push_back(unit_test_world::UnitRow(id, 10, 0, 100));
        units[4].m_FollowerCapacity = 3; // type 50 leads three
    }
    void ChangeTechniques(std::vector<Data_Techniques>& t) override {
        t.push_back(Technique(3, 20, -1, 1, 11, 0.5f));   // the hall: soldiers in half the time
        t.push_back(Technique(7, 20, 0, -1, 11, 0.25f));  // the hall, the whole clan: a quarter
        t.push_back(Technique(9, 21, -1, 1, 11, 0.5f));   // type 21: its fifth pair is not touched
    }
    void ChangeGear(std::vector<Data_RiziruGear>& gear) override {
        Data_RiziruGear g{};
        g.m_Id = 4;
        g.m_RiceCost = 20;
        g.m_WaterCost = 10;
        g.m_Open9 = 5; // seconds to equip
        gear.push_back(g);
    }
    void SetUp() override {
        BuildingWorld::SetUp();
        m_pPlayer = gPlayerManager.GetPlayer(0);
        m_pPlayer->SetRice(100);
        m_pPlayer->SetWater(100);
        m_pHall = Create(20, 0, 1, 50.0f, 50.0f);
    }
    Unit* Peasant(float x = 40.0f, float y = 40.0f) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(5, 0, K_Vector3(x, y, 0.0f), identity, -1);
    }
    Player* m_pPlayer = nullptr;
    Building* m_pHall = nullptr;
};

TEST_F(BuildingTrainingTest, TrainingTimesWithTechniques) {
    Building* pOther = Create(21, 0, 1);
    struct Case {
        Building* pBuilding;
        std::vector<int32_t> learned;
        int32_t unitType;
        int32_t time;
    };
    const Case kCases[] = {
        {m_pHall, {}, 5, 10 << 16},
        {m_pHall, {3}, 5, 5 << 16},
        {m_pHall, {3, 7}, 5, (10 << 16) / 4}, // both apply: the higher id wins
        {m_pHall, {}, 82, 0},
        {m_pHall, {}, 79, -65535},             // no pair takes it
        {pOther, {9}, 5, 8 << 16},             // found only in the fifth pair
        {pOther, {9}, 1, 4 << 16},             // its output 79 is not the technique's unit
    };
    for (const Case& c : kCases) {
        gPlayerManager.Begin(); // a fresh player 0 without techniques
        K_String name;
        name.SetNarrow("P");
        gPlayerManager.AddPlayer(0, name, 0);
        m_pPlayer = gPlayerManager.GetPlayer(0);
        for (int32_t t : c.learned) m_pPlayer->LearnTechnique(t);
        EXPECT_EQ(c.pBuilding->GetTrainingTime(c.unitType), c.time) << c.unitType;
    }
}

TEST_F(BuildingTrainingTest, APeasantIsPaidForTrainedAndSpawnedAtTheExit) {
    Unit* pPeasant = Peasant();
    ASSERT_NE(pPeasant, nullptr);
    pPeasant->m_WarParty = 4;
    ASSERT_EQ(m_pHall->AcceptUnitForTraining(pPeasant), 1);
    EXPECT_EQ(m_pPlayer->GetRice(), 25u);
    EXPECT_EQ(m_pPlayer->GetWater(), 60u);
    EXPECT_EQ(m_pHall->GetUnitInsideType(), 5);
    EXPECT_EQ(m_pHall->GetUnitInsideHandle(), pPeasant->GetHandle());
    EXPECT_EQ(m_pHall->m_SavedWarPartyMark, 4);
    EXPECT_EQ(m_pHall->m_WorkingEffectsOn, 1);
    // A second unit is refused while one is inside.
    EXPECT_EQ(m_pHall->AcceptUnitForTraining(Peasant()), 0);
    gUnitManager.FreeUnit(pPeasant);

    // 10 s: FixedDiv(FixedMul(100.0, 6600), 10.0) = 66000 a turn, 100 turns to 100 percent.
    for (int i = 0; i < 99; ++i) Turn();
    EXPECT_EQ(m_pHall->m_TrainingProgress, 99 * 66000);
    const int32_t before = int32_t(gUnitManager.GetActiveList().GetCount());
    Turn();
    EXPECT_EQ(m_pHall->HasUnitInside(), 0);
    ASSERT_EQ(int32_t(gUnitManager.GetActiveList().GetCount()), before + 1);
    Unit* pSoldier = gUnitManager.GetActiveList().GetTailNode()->m_Data;
    EXPECT_EQ(pSoldier->m_Type, 1);
    EXPECT_EQ(pSoldier->m_WarParty, 4);
    EXPECT_FLOAT_EQ(pSoldier->m_Position.x, 50.0f); // the exit bone (0, -6)
    EXPECT_FLOAT_EQ(pSoldier->m_Position.y, 44.0f);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatUnitsTrained), 1u);
    // Without a rally point it walks to the point in front: y - (3 + 2).
    const UnitOrder* pMove = pSoldier->GetCurrentOrder();
    ASSERT_NE(pMove, nullptr);
    EXPECT_EQ(pMove->m_Type, UnitOrders_Move);
}

TEST_F(BuildingTrainingTest, RefusalsPayNothing) {
    Unit* pPeasant = Peasant();
    m_pPlayer->SetRice(74);
    EXPECT_EQ(m_pHall->AcceptUnitForTraining(pPeasant), 0);
    EXPECT_EQ(m_pPlayer->GetRice(), 74u);
    m_pPlayer->SetRice(100);
    m_pHall->StartResearch(3);
    EXPECT_EQ(m_pHall->AcceptUnitForTraining(pPeasant), 0); // research running
    m_pHall->ClearResearch();
    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pHorse = gUnitManager.CreateUnit(79, 0, K_Vector3(30.0f, 30.0f, 0.0f), identity, -1);
    EXPECT_EQ(m_pHall->AcceptUnitForTraining(pHorse), 0); // not trained here
    EXPECT_EQ(m_pPlayer->GetRice(), 100u);
}

TEST_F(BuildingTrainingTest, CancelLetsTheUnitOutAndRefunds) {
    EXPECT_EQ(m_pHall->CancelWork(), 0); // nothing inside
    Unit* pPeasant = Peasant();
    pPeasant->m_Health = 40 << 16;
    ASSERT_EQ(m_pHall->AcceptUnitForTraining(pPeasant), 1);
    gUnitManager.FreeUnit(pPeasant);
    for (int i = 0; i < 10; ++i) Turn();
    EXPECT_EQ(m_pHall->CancelWork(), 0xFFFF);
    EXPECT_EQ(m_pPlayer->GetRice(), 100u);
    EXPECT_EQ(m_pPlayer->GetWater(), 100u);
    EXPECT_EQ(m_pHall->HasUnitInside(), 0);
    Unit* pBack = gUnitManager.GetActiveList().GetTailNode()->m_Data;
    EXPECT_EQ(pBack->m_Type, 5);
    EXPECT_EQ(pBack->m_Health, 40 << 16);
    // A dead owner: nothing can come out, so the unit stays and nothing is refunded.
    ASSERT_EQ(m_pHall->AcceptUnitForTraining(pBack), 1);
    m_pPlayer->SetDead(1);
    EXPECT_EQ(m_pHall->CancelWork(), 0);
    EXPECT_EQ(m_pHall->HasUnitInside(), 1);
    EXPECT_EQ(m_pPlayer->GetRice(), 25u);
}

TEST_F(BuildingTrainingTest, ResearchRunsItsTimeAndCancelRefundsPoints) {
    EXPECT_EQ(m_pHall->StartResearch(-1), 0);
    ASSERT_EQ(m_pHall->StartResearch(3), 1);
    // 2 s: 330000 a turn; 20 turns reach 6600000.
    for (int i = 0; i < 19; ++i) Turn();
    EXPECT_EQ(m_pHall->m_ResearchProgress, 19 * 330000);
    EXPECT_EQ(m_pHall->GetResearchProgress(), FixedMul(19 * 330000, 655));
    Turn();
    EXPECT_EQ(m_pPlayer->HasTechnique(3), 1);
    EXPECT_EQ(m_pHall->GetResearchItem(), -1);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatTechniques), 1u);

    ASSERT_EQ(m_pHall->StartResearch(7), 1);
    m_pHall->CancelResearch();
    EXPECT_EQ(m_pPlayer->GetYin(), 3u); // paid in yin
    EXPECT_EQ(m_pHall->HasResearchItem(), 0);
}

// Soldiers (type 1) get gear 4 at the hall; the recorded gear calls are what the gear code sees.
class GearAtHalls : public BuildingGearSeam {
public:
    int32_t GetGearForUnit(Unit* pUnit, int32_t buildingType) override {
        return pUnit->m_Type == 1 && buildingType == 20 ? 4 : -1;
    }
    int GetUnitGear(Unit*, int32_t& gear, int32_t& value) override {
        gear = m_Carried;
        value = 9;
        return m_Carried != -1;
    }
    void GiveGear(Unit*, int32_t buildingType) override { m_Given.push_back(buildingType); }
    void RestoreGear(Unit*, int32_t gear, int32_t value) override { m_Restored.push_back(gear * 100 + value); }
    int32_t m_Carried = -1;
    std::vector<int32_t> m_Given, m_Restored;
};

TEST_F(BuildingTrainingTest, EquippingPaysRunsItsTimeAndCancelRefundsTheGear) {
    GearAtHalls gear;
    gBuildingSeams.m_pGear = &gear;
    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pSoldier = gUnitManager.CreateUnit(1, 0, K_Vector3(40.0f, 40.0f, 0.0f), identity, -1);
    EXPECT_EQ(m_pHall->AcceptUnit(Peasant()), 0); // no gear for peasants here
    ASSERT_EQ(m_pHall->AcceptUnit(pSoldier), 1);
    EXPECT_EQ(m_pPlayer->GetRice(), 80u);
    EXPECT_EQ(m_pPlayer->GetWater(), 90u);
    EXPECT_EQ(m_pHall->IsEquippingUnit(), 1);
    EXPECT_EQ(m_pHall->GetResearchItem(), 4);
    gUnitManager.FreeUnit(pSoldier);
    // 5 s: 132000 a turn; 50 turns reach 6600000.
    for (int i = 0; i < 49; ++i) Turn();
    EXPECT_EQ(m_pHall->m_TrainingProgress, 49 * 132000);
    EXPECT_TRUE(gear.m_Given.empty());
    Turn();
    EXPECT_EQ(gear.m_Given, std::vector<int32_t>{20});
    EXPECT_EQ(m_pHall->HasUnitInside(), 0);
    EXPECT_EQ(m_pHall->GetResearchItem(), -1);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatGear), 1u);

    // Cancelled: the gear's costs come back and the unit takes its old gear again.
    Unit* pBack = gUnitManager.GetActiveList().GetTailNode()->m_Data;
    gear.m_Carried = 2;
    ASSERT_EQ(m_pHall->AcceptUnit(pBack), 1);
    EXPECT_EQ(m_pPlayer->GetRice(), 60u);
    EXPECT_EQ(m_pHall->CancelWork(), 0xFFFF);
    EXPECT_EQ(m_pPlayer->GetRice(), 80u);
    EXPECT_EQ(m_pPlayer->GetWater(), 90u);
    EXPECT_EQ(gear.m_Restored, std::vector<int32_t>{209});
    EXPECT_EQ(m_pHall->GetResearchItem(), -1);
}

// A unit taken in keeps its two control groups in the building, the local one and the one of
// the replicated selections, and the unit that comes out takes them: trained, equipped or let
// out by a cancel. A unit in no group brings none out.
TEST_F(BuildingTrainingTest, TheUnitThatComesOutIsInTheGroupsOfTheOneThatWentIn) {
    struct InstalledSelections : PlayerSelections {
        InstalledSelections() { gCombatSeams.m_pSelections = this; }
        ~InstalledSelections() { gCombatSeams.m_pSelections = nullptr; }
    } selections;
    GearAtHalls gear;
    gBuildingSeams.m_pGear = &gear;
    K_Quaternion identity;
    identity.SetIdentity();
    enum Way { kTrained, kEquipped, kCancelled };
    const struct {
        const char* what;
        Way way;
        int32_t local, replicated;
    } kCases[] = {
        {"trained", kTrained, 3, 5},
        {"equipped", kEquipped, 0, 9},
        {"cancelled", kCancelled, 7, 2},
        {"in no group", kTrained, -1, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        m_pPlayer->SetRice(100);
        m_pPlayer->SetWater(100);
        Unit* pUnit = c.way == kEquipped
                          ? gUnitManager.CreateUnit(1, 0, K_Vector3(40.0f, 40.0f, 0.0f), identity, -1)
                          : Peasant();
        ASSERT_NE(pUnit, nullptr);
        pUnit->m_LocalGroup = c.local;
        selections.SetUnitGroup(pUnit, c.replicated);
        ASSERT_EQ(c.way == kEquipped ? m_pHall->AcceptUnit(pUnit) : m_pHall->AcceptUnitForTraining(pUnit), 1);
        EXPECT_EQ(m_pHall->m_SavedUnitValues[0], c.local);
        EXPECT_EQ(m_pHall->m_SavedUnitValues[1], c.replicated);
        gUnitManager.FreeUnit(pUnit);
        if (c.way == kCancelled) {
            Turn();
            ASSERT_EQ(m_pHall->CancelWork(), 0xFFFF);
        }
        for (int i = 0; i < 100 && m_pHall->HasUnitInside(); ++i) Turn();
        ASSERT_EQ(m_pHall->HasUnitInside(), 0);
        EXPECT_EQ(m_pHall->m_SavedUnitValues[0], -1);
        EXPECT_EQ(m_pHall->m_SavedUnitValues[1], -1);
        Unit* pOut = gUnitManager.GetActiveList().GetTailNode()->m_Data;
        ASSERT_NE(pOut, pUnit);
        EXPECT_EQ(pOut->m_LocalGroup, c.local);
        EXPECT_EQ(selections.GetUnitGroup(pOut), c.replicated);
        gUnitManager.FreeUnit(pOut);
    }
}

// The owner's computer player hears of what a building refused for lack of rice or water (the
// amounts short), of each unit it trained, and of a unit it equipped; a human owner's buildings
// tell nobody.
TEST_F(BuildingTrainingTest, TheOwnersComputerPlayerIsToldOfUnitsAndShortCosts) {
    struct Notices : BuildingManagersSeam {
        void TellUnitFromBuilding(Building*, Unit* p) override { m_Heard.push_back("from " + std::to_string(p->m_Type)); }
        void TellUnitEquipped(Building*, Unit* p) override { m_Heard.push_back("equipped " + std::to_string(p->m_Type)); }
        void TellCostsShort(Building*, Unit*, uint32_t rice, uint32_t water) override {
            m_Heard.push_back("short " + std::to_string(rice) + " " + std::to_string(water));
        }
        std::vector<std::string> m_Heard;
    } notices;
    gBuildingSeams.m_pManagers = &notices;
    GearAtHalls gear;
    gBuildingSeams.m_pGear = &gear;
    K_Quaternion identity;
    identity.SetIdentity();
    // Until the unit is out; it leaves the map then, so that the next one finds room.
    auto finish = [&]() {
        for (int i = 0; i < 200 && m_pHall->HasUnitInside(); ++i) Turn();
        EXPECT_EQ(m_pHall->HasUnitInside(), 0);
        gUnitManager.FreeUnit(gUnitManager.GetActiveList().GetTailNode()->m_Data);
    };
    auto play = [&]() {
        notices.m_Heard.clear();
        m_pPlayer->SetRice(74);
        m_pPlayer->SetWater(30);
        Unit* pPeasant = Peasant();
        EXPECT_EQ(m_pHall->AcceptUnitForTraining(pPeasant), 0);
        m_pPlayer->SetRice(1000);
        m_pPlayer->SetWater(1000);
        EXPECT_EQ(m_pHall->AcceptUnitForTraining(pPeasant), 1);
        gUnitManager.FreeUnit(pPeasant);
        finish();
        Unit* pSoldier = gUnitManager.CreateUnit(1, 0, K_Vector3(40.0f, 40.0f, 0.0f), identity, -1);
        EXPECT_EQ(m_pHall->AcceptUnit(pSoldier), 1);
        gUnitManager.FreeUnit(pSoldier);
        finish();
        return notices.m_Heard;
    };
    EXPECT_TRUE(play().empty()) << "a human owner";
    m_pPlayer->SetComputer(1);
    m_pPlayer->SetInGame(1);
    EXPECT_EQ(play(), (std::vector<std::string>{"short 1 10", "from 1", "from 1", "equipped 1"}));
}

TEST_F(BuildingTrainingTest, RallyPointBranches) {
    // Buildings whose exit point (their position + (0, -6)) is the rally point.
    Building* pTower = Create(13, 0, 1, 20.0f, 80.0f);
    Building* pStable = Create(10, 0, 1, 40.0f, 80.0f);
    Building* pTrainer = Create(21, 0, 1, 60.0f, 80.0f);
    Building* pForeign = Create(13, 1, 1, 80.0f, 80.0f);
    Building* pArmoury = Create(20, 0, 1, 80.0f, 30.0f); // gear for soldiers, no training for them
    GearAtHalls gear;
    gBuildingSeams.m_pGear = &gear;
    struct Case {
        float x, y;
        int set;
        int32_t orderType;
        int32_t secondWord;
    };
    const Case kCases[] = {
        {20.0f, 74.0f, 1, 34, 0},              // a tower: set as the only order
        {40.0f, 74.0f, 1, UnitOrders_EnterStable, 32},
        {60.0f, 74.0f, 1, UnitOrders_EnterToTrain, 0},
        {80.0f, 24.0f, 1, UnitOrders_Train, -1}, // gear to be had there
        {80.0f, 74.0f, 1, UnitOrders_Move, -1}, // another player's tower: just move there
        {52.0f, 51.0f, 0, UnitOrders_Move, -1}, // inside the hall's box: cleared
        {10.0f, 10.0f, 1, UnitOrders_Move, -1},
    };
    ASSERT_TRUE(pTower && pStable && pTrainer && pForeign && pArmoury);
    for (const Case& c : kCases) {
        m_pHall->SetRallyPoint(c.x, c.y, 2005, 1);
        EXPECT_EQ(m_pHall->m_RallyPointSet, c.set) << c.x;
        K_Quaternion identity;
        identity.SetIdentity();
        Unit* pSoldier = gUnitManager.CreateUnit(1, 0, K_Vector3(50.0f, 44.0f, 0.0f), identity, -1);
        ASSERT_EQ(m_pHall->SendUnitToRallyPoint(pSoldier), 1);
        const UnitOrder* pOrder = pSoldier->GetCurrentOrder();
        ASSERT_NE(pOrder, nullptr);
        EXPECT_EQ(pOrder->m_Type, c.orderType) << c.x;
        if (c.secondWord >= 0) {
            EXPECT_EQ(pOrder->m_Params[1], c.secondWord) << c.x;
        }
        // The rally target and kind ride in the commanded and command-value words.
        EXPECT_EQ(pOrder->m_Commanded, 2005) << c.x;
        EXPECT_EQ(pOrder->m_CommandValue, 1) << c.x;
        gUnitManager.FreeUnit(pSoldier);
    }
}

// A unit that rode in finds its horse waiting: it mounts again under whatever the rally point
// gives it; a horse another unit has claimed since is let go instead.
TEST_F(BuildingTrainingTest, TheHorseRiddenInIsMountedAgainOrLetGo) {
    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pHorse = gUnitManager.CreateUnit(79, 0, K_Vector3(45.0f, 40.0f, 0.0f), identity, -1);
    Unit* pSoldier = gUnitManager.CreateUnit(1, 0, K_Vector3(50.0f, 44.0f, 0.0f), identity, -1);
    ASSERT_TRUE(pHorse && pSoldier);
    m_pHall->m_RiddenHorseHandle = pHorse->GetHandle();
    ASSERT_EQ(m_pHall->SendUnitToRallyPoint(pSoldier), 1);
    EXPECT_EQ(pSoldier->GetCurrentOrderType(), UnitOrders_Move);
    const UnitOrder* pBelow = pSoldier->GetOrderBelowCurrent();
    ASSERT_NE(pBelow, nullptr);
    EXPECT_EQ(pBelow->m_Type, UnitOrders_Mount);
    EXPECT_EQ(uint32_t(pBelow->m_Params[0]), uint32_t(pHorse->GetHandle()));

    Unit* pOther = gUnitManager.CreateUnit(1, 0, K_Vector3(30.0f, 30.0f, 0.0f), identity, -1);
    Unit* pLate = gUnitManager.CreateUnit(1, 0, K_Vector3(50.0f, 44.0f, 0.0f), identity, -1);
    ASSERT_TRUE(pOther && pLate);
    pOther->m_pClaimedHorse = pHorse;
    pHorse->m_pClaimer = pOther;
    ASSERT_EQ(m_pHall->SendUnitToRallyPoint(pLate), 1);
    pBelow = pLate->GetOrderBelowCurrent();
    EXPECT_TRUE(!pBelow || pBelow->m_Type != UnitOrders_Mount);
    EXPECT_EQ(pHorse->m_pClaimer, nullptr);
    EXPECT_EQ(pOther->GetClaimedHorse(), nullptr);
}

// Horses left waiting at a building by the unit that led them in (their home building) join the
// unit that comes out, in list order, up to the number its type leads; others stay bound.
TEST_F(BuildingTrainingTest, HorsesLeftAtTheBuildingJoinTheUnitThatComesOut) {
    K_Quaternion identity;
    identity.SetIdentity();
    const uint32_t hall = m_pHall->GetHandle();
    struct Row {
        int32_t type;
        uint32_t home;
        int dead;
        int joins;
    };
    const Row kRows[] = {
        {1, hall, 0, 0},          // not a horse
        {82, hall + 1, 0, 0},     // waits at another building
        {82, hall, 1, 0},         // dying
        {133, hall, 0, 1},        // the first two bound horses join
        {134, hall, 0, 1},
        {82, hall, 0, 0},         // the soldier leads two: this one stays bound
    };
    std::vector<Unit*> units;
    for (const Row& r : kRows) {
        Unit* p = gUnitManager.CreateUnit(r.type, 0, K_Vector3(60.0f, 40.0f, 0.0f), identity, -1);
        ASSERT_NE(p, nullptr);
        p->m_HomeBuilding = r.home;
        if (r.dead) {
            UnitOrder dying{};
            dying.m_Type = 10; // dying
            dying.m_Mode = 1;
            p->PushOrder(&dying, 0);
            ASSERT_TRUE(p->IsDeadOrDying());
        }
        units.push_back(p);
    }
    for (Unit* p : units) gUnitManager.SetUnitPlayer(p, 0); // horses are made for player 9
    Unit* pSoldier = m_pHall->SpawnUnit(1, 0);
    ASSERT_NE(pSoldier, nullptr);
    EXPECT_EQ(pSoldier->m_Followers.GetCount(), 2u);
    for (size_t i = 0; i < units.size(); ++i) {
        Unit* p = units[i];
        if (kRows[i].joins) {
            EXPECT_EQ(p->m_HomeBuilding, kNoHandle) << i;
            EXPECT_EQ(p->GetClaimer(), pSoldier) << i;
            EXPECT_EQ(p->m_Player, 0) << i;
            const UnitOrder* pOrder = p->GetCurrentOrder();
            ASSERT_NE(pOrder, nullptr);
            EXPECT_EQ(uint32_t(pOrder->m_Params[0]), kNoHandle) << i;
            EXPECT_EQ(pOrder->m_Params[1], 27) << i;
        } else {
            EXPECT_EQ(p->m_HomeBuilding, kRows[i].home) << i;
            EXPECT_NE(p->GetClaimer(), pSoldier) << i;
        }
    }
    // A unit whose type leads no horses takes none.
    Unit* pPeasant = m_pHall->SpawnUnit(5, 0);
    ASSERT_NE(pPeasant, nullptr);
    EXPECT_EQ(pPeasant->m_Followers.GetCount(), 0u);
    EXPECT_EQ(units[5]->m_HomeBuilding, hall);
}

// A peasant trained into type 50 at the wolf stable takes min(its type's number, stabled) horses,
// each a type-82 animal following it; a stable with fewer gives what it has.
TEST_F(BuildingTrainingTest, TypeFiftyTrainedAtTheWolfStableLeadsItsHorses) {
    Unit* pTemplate = gUnitManager.GetUnitByIndex(1999);
    struct Case {
        int adds;       // each adds two horses
        uint32_t leads; // followers of the trained unit
        int32_t left;
    };
    const Case kCases[] = {{2, 3, 1}, {1, 2, 0}, {0, 0, 0}};
    float x = 20.0f;
    for (const Case& c : kCases) {
        Building* pWolves = Create(68, 0, 1, x, 80.0f);
        x += 25.0f;
        ASSERT_NE(pWolves, nullptr);
        for (int i = 0; i < c.adds; ++i) ASSERT_EQ(pWolves->AddHorse(pTemplate), 1);
        std::vector<Unit*> before;
        K_List<Unit*>::Node* at = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, at); p; p = gUnitManager.GetNextPlayerUnit(0, at))
            before.push_back(p);
        Unit* pPeasant = Peasant(x - 25.0f, 70.0f);
        ASSERT_NE(pPeasant, nullptr);
        ASSERT_EQ(pWolves->AcceptUnitForTraining(pPeasant), 1);
        gUnitManager.FreeUnit(pPeasant);
        pWolves->UpdateTraining(0);
        ASSERT_FALSE(pWolves->HasUnitInside()) << c.adds;
        Unit* pNew = nullptr;
        at = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, at); p; p = gUnitManager.GetNextPlayerUnit(0, at))
            if (p->m_Type == 50 && std::find(before.begin(), before.end(), p) == before.end()) pNew = p;
        ASSERT_NE(pNew, nullptr);
        EXPECT_EQ(pNew->m_Followers.GetCount(), c.leads) << c.adds;
        EXPECT_EQ(pWolves->GetStabledHorseCount(), c.left) << c.adds;
        for (auto* n = pNew->m_Followers.GetHeadNode(); n; n = n->m_pNext) {
            EXPECT_EQ(n->m_Data->m_Type, 82);
            EXPECT_EQ(n->m_Data->GetClaimer(), pNew);
            EXPECT_EQ(n->m_Data->m_Player, 0);
        }
    }
}

// A unit calling horses (type 50 leads 3) takes them from the first complete stable of its
// player that has any: as many as it may still lead, no more than the stable holds; one that
// already leads all it may gives up the order that called; unfinished stables and other players'
// stables give none.
TEST_F(BuildingTrainingTest, ACallForHorsesTakesThemFromThePlayersFirstStableWithHorses) {
    Unit* pTemplate = gUnitManager.GetUnitByIndex(1999);
    Building* pUnfinished = Create(68, 0, 0, 20.0f, 80.0f);
    Building* pEmpty = Create(68, 0, 1, 45.0f, 80.0f);
    Building* pFull = Create(68, 0, 1, 70.0f, 80.0f);
    Building* pForeign = Create(68, 1, 1, 95.0f, 80.0f);
    ASSERT_TRUE(pUnfinished && pEmpty && pFull && pForeign);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(pFull->AddHorse(pTemplate), 1);
    ASSERT_EQ(pForeign->AddHorse(pTemplate), 1);
    const int32_t foreign = pForeign->GetStabledHorseCount();
    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pCaller = gUnitManager.CreateUnit(50, 0, K_Vector3(60.0f, 60.0f, 0.0f), identity, -1);
    ASSERT_NE(pCaller, nullptr);
    ASSERT_EQ(Building::GetHorsesLedBy(*pCaller), 3);

    Building::CallHorsesFromStables(pCaller, 0);
    EXPECT_EQ(pCaller->m_Followers.GetCount(), 3u) << "all the full stable's horses";
    EXPECT_EQ(pFull->GetStabledHorseCount(), 1);
    EXPECT_EQ(pForeign->GetStabledHorseCount(), foreign);
    for (auto* n = pCaller->m_Followers.GetHeadNode(); n; n = n->m_pNext) {
        EXPECT_EQ(n->m_Data->m_Type, 82);
        EXPECT_EQ(n->m_Data->GetClaimer(), pCaller);
        EXPECT_EQ(n->m_Data->m_Player, 0);
        ASSERT_NE(n->m_Data->GetCurrentOrder(), nullptr);
        EXPECT_EQ(n->m_Data->GetCurrentOrder()->m_Params[1], 27);
    }

    // Leading all it may: the calling order goes, no horse comes.
    ASSERT_EQ(pCaller->PushMoveQuiet(70.0f, 70.0f, 0, 0, 0, 1.0f), 1);
    const uint32_t orders = pCaller->GetOrderCount();
    Building::CallHorsesFromStables(pCaller, 0);
    EXPECT_EQ(pCaller->GetOrderCount(), orders - 1);
    EXPECT_EQ(pFull->GetStabledHorseCount(), 1);
    // Nobody and no player: nothing.
    Building::CallHorsesFromStables(nullptr, 0);
    Building::CallHorsesFromStables(pCaller, 12);
    EXPECT_EQ(pFull->GetStabledHorseCount(), 1);
}

} // namespace building_training_test
