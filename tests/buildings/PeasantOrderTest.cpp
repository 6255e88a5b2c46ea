// The peasant orders turn by turn: a peasant of player 0 (water capacity 3, rice capacity 2,
// harvest rate 25) between a well, a natural source, rice fields and loads and a peasant hut;
// buildings have work positions 5 to either side. Walks end where they aim: the test puts the
// peasant at the move's point and pops the move.
#include "BuildingTestWorld.h"

#include "buildings/PeasantManager.h"
#include "k_standard/K_Matrix.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "units/OrderManager.h"
#include "units/UnitSeams.h"
#include "world/FOW.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <cstring>

namespace peasant_water_order_test {

using building_test_world::BuildingWorld;

// The work positions of the real buildings behind the units' building seam.
class WorkPositions : public BuildingSeam {
public:
    // Answers 0 for a handle that no longer resolves, so an order whose building is gone can find
    // that out through the seam.
    int BuildingExists(uint32_t handle) override {
        return gBuildingManager.GetBuildingByHandle(handle, 0) != nullptr;
    }
    // Searches on the ground plane, with the height passed as 0, and gives the index of the
    // nearest free position. A dead handle and a building with no free position both come back as
    // -1; index is written by the search, so it is read only when the search succeeds.
    int32_t FindNearestFreeWorkPosition(uint32_t handle, float x, float y) override {
        Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
        uint32_t index;
        float distance;
        return p && p->FindNearestFreeWorkPosition(K_Vector3(x, y, 0.0f), index, distance)
                   ? int32_t(index)
                   : -1;
    }
    // The seam hands over a Unit pointer, but the building records the taker by handle.
    // ReleaseWorkPositions has to convert it in the same way, or the position would stay taken. A
    // dead building handle makes both calls do nothing.
    void SetWorkPositionUnit(uint32_t handle, int32_t index, Unit* pUnit) override {
        if (Building* p = gBuildingManager.GetBuildingByHandle(handle, 0))
            p->SetWorkPositionUnit(uint32_t(index), uint32_t(pUnit->GetHandle()));
    }
    void ReleaseWorkPositions(uint32_t handle, Unit* pUnit) override {
        if (Building* p = gBuildingManager.GetBuildingByHandle(handle, 0))
            p->ReleaseWorkPositions(uint32_t(pUnit->GetHandle()));
    }
};

// Stands in for a loaded level that holds exactly one static placement, the natural source. The
// record is a member, so it stays valid for as long as the fixture that owns this object.
class SourceLevel : public LevelSeam {
public:
    // Only the water source list has an entry; every other list reports count 0 together with a
    // null pointer.
    const uint8_t* GetStaticPlacements(int list, uint32_t& count) override {
        count = list == kWaterSources ? 1 : 0;
        return count ? m_Record : nullptr;
    }
    // Nothing to free: the record handed out belongs to this object.
    void ReleaseStaticPlacements(int) override {}
    // The first four bytes are set here and the rest start as zero; SetUp writes the position
    // behind them before the level is loaded.
    uint8_t m_Record[20] = {0xFF, 0xFF, 0xFF, 0xFF};
};

// Peasant animations of 0.5 s: drawing at a source (66) and a well (71), handing over (67,
// 62), pouring (68) and on a fire (69), starting, ending and taking up the harvest (59, 60,
// 63); harvesting (58) and building (55) loop every second.
UnitModelDefinition PeasantModel() {
    // Starts from the shared soldier model, so states not named below keep whatever that model
    // gives them.
    UnitModelDefinition d = unit_test_world::SoldierModel("Soldier");
    d.m_Animations[58].m_VariantCount = 1;
    d.m_Animations[58].m_Looping = 1;
    d.m_Animations[58].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(), {}};
    d.m_Animations[55] = d.m_Animations[58];
    // One variant each makes the choice of animation, and with it the number of turns a test has
    // to wait, the same on every run.
    for (int state : {59, 60, 62, 63, 66, 67, 68, 69, 71}) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 0.5f, K_Vector3(), {}};
    }
    return d;
}

// Base fixture of all the tests here: a hut at (60, 50), a well at (20, 50), a source at (20, 90)
// and one peasant at (30, 50), all on y 50 but the source. The tests give one order, drive it with
// Step and finish its walks with Arrive, reading progress from the current order's type and state.
class PeasantWaterOrder : public BuildingWorld {
protected:
    // Adds the well as type 14 to the rows of the base world. A fixture that overrides this again
    // calls it first, so that the well is among the rows it then changes.
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        rows.push_back(building_test_world::BuildingRow(14, 0, 100));
        rows.back().m_EnteringUnitType = -1; // peasants do not go into the well
    }
    void ChangeTables(DatWriter& writer) override {
        std::vector<Data_Clans> clans;
        // Every clan row gets the same figures, so the capacities and the harvest rate do not
        // depend on which of these clans a player belongs to.
        for (int32_t id : {0, 2, 3, 5}) {
            Data_Clans c{};
            c.m_Id = id;
            c.m_UnitTimerCap2 = 3; // a peasant carries 3 units of water
            c.m_UnitTimerCap1 = 2; // and 2 of rice
            // Units of rice a horse carries; the test that fills a horse checks this 4 before
            // relying on it.
            c.m_HorseTimerCap1 = 4;
            c.m_Open2 = 25; // harvests 0.25 units a second
            clans.push_back(c);
        }
        writer.SetTableRows(kDat_Clans, clans);
        std::vector<Data_Objects> objects;
        for (int32_t id : {9, 10, 24, 37, 50, 55, 56}) {
            Data_Objects o{};
            o.m_Id = id;
            o.m_Model = id < 50 ? 2 : -1;
            // Type 56 is the rice field and holds up to 100 units, so a field made with 50 is half
            // grown and one with 100 is full. Type 55, the rice load, holds 5.
            o.m_MaxAmount = id == 56 ? 100 : 5;
            objects.push_back(o);
        }
        writer.SetTableRows(kDat_Objects, objects);
        std::vector<Data_StaticObjects> statics(1);
        statics[0] = Data_StaticObjects{};
        statics[0].m_Id = 70;
        statics[0].m_Model = -1;
        writer.SetTableRows(kDat_StaticObjects, statics);
        // A unit of water raises a field's water level by 10, up to 1000.
        std::vector<Data_Climates> climates(1);
        climates[0] = Data_Climates{};
        climates[0].m_MaxWaterLevel = 1000;
        // A peasant's full 3 units therefore raise a field by 3 x 10 = 30, far below the limit of
        // 1000.
        climates[0].m_RainGainC = 10;
        writer.SetTableRows(kDat_Climates, climates);
    }
    // The order matters: the base world comes first, then the managers and the sweep index for
    // objects, then the level's source, and last the buildings and the peasant that use them.
    void SetUp() override {
        BuildingWorld::SetUp();
        // Definitions left by the base setup are dropped so that the peasant created below gets
        // the model with the working animations.
        UnitModel::ClearDefinitions();
        ASSERT_EQ(UnitModel::AddDefinition(PeasantModel()), 1);
        object_manager_globals::BuildObjectManager();
        world_index_globals::BuildStaticSweepIndex();
        static_object_globals::BuildStaticObjectManager();
        ASSERT_EQ(gSweepIndexes[kSweepObjects].Init(100.0f, 100.0f, 8.0f, 4000, 4000), 1);
        ASSERT_EQ(gObjectManager.Init(), 1);
        const float source[3] = {20.0f, 90.0f, 0.0f};
        // Copies x, y and z, 12 bytes, behind the record's four leading bytes. This and the level
        // seam must be in place before LoadLevel asks for the placements.
        std::memcpy(m_Level.m_Record + 4, source, 12);
        gWorldSeams.m_pLevel = &m_Level;
        ASSERT_EQ(gStaticObjectManager.LoadLevel(4), 1);
        K_List<StaticObject*>::Node* pCursor = nullptr;
        m_pSource = gStaticObjectManager.FirstObject(pCursor);
        ASSERT_NE(m_pSource, nullptr);
        // From here on the units' orders reach the real buildings through the adapter above.
        gUnitSeams.m_pBuildings = &m_WorkPositions;
        gPlayerManager.GetPlayer(0)->SetInGame(1);
        // With work positions 5 to either side, the hut offers x 55 and 65 and the well x 15 and
        // 25. The peasant starts at x 30, between them, so walks to the nearer side end at 55 and
        // 25.
        m_pHut = Create(6, 0, kBuildingComplete, 60.0f, 50.0f);
        m_pWell = Create(14, 0, kBuildingComplete, 20.0f, 50.0f);
        ASSERT_TRUE(m_pHut && m_pWell);
        // The buildings' work positions are gathered once they stand; tests that create further
        // buildings to work on make the same call after Create.
        m_pHut->CollectWorkPositions(1);
        m_pWell->CollectWorkPositions(1);
        K_Quaternion identity;
        identity.SetIdentity();
        m_pPeasant = gUnitManager.CreateUnit(5, 0, K_Vector3(30.0f, 50.0f, 0.0f), identity, -1);
        ASSERT_NE(m_pPeasant, nullptr);
    }
    // Takes down what SetUp built in reverse: each manager is shut down before its global is
    // destroyed, static objects go before the sweep index and the object manager, and the base
    // world goes last.
    void TearDown() override {
        gPeasantManager.Release();
        gStaticObjectManager.Shutdown();
        static_object_globals::DestroyStaticObjectManager();
        world_index_globals::DestroyStaticSweepIndex();
        gObjectManager.Shutdown();
        object_manager_globals::DestroyObjectManager();
        BuildingWorld::TearDown();
    }

    // Replaces the peasant's orders with one whose parameters are target, home and state, in that
    // order. The same layout serves gathering, watering, harvesting, building and repairing. A
    // failed ASSERT in here leaves only this helper, not the calling test.
    void Give(int32_t state, uint32_t target, uint32_t home = kNoHandle,
              int32_t type = UnitOrders_PeasantAI_GatherWater) {
        UnitOrder order{};
        order.m_Type = type;
        order.m_Mode = 1;
        order.m_Params[0] = int32_t(target);
        order.m_Params[1] = int32_t(home);
        order.m_Params[2] = state;
        ASSERT_EQ(m_pPeasant->SetOrder(&order), 1);
    }
    // One game turn of the peasant alone.
    void Step() {
        // The clock moves first, so that PreUpdate and Update both see the new game time. Nothing
        // else in the world is updated; other units and the buildings stand still unless the
        // peasant's order changes them.
        m_Now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        m_pPeasant->PreUpdate(gGameTimer.GetGameTime());
        m_pPeasant->Update(gGameTimer.GetGameTime());
    }
    // A pushed walk ends at its point; returns the point.
    K_Vector3 Arrive() {
        // Uses EXPECT because a function that returns a value cannot hold an ASSERT. The point is
        // copied out before PopOrder, since pMove points into the order being removed. Afterwards
        // the order that pushed the walk is current again.
        const UnitOrder* pMove = m_pPeasant->GetCurrentOrder();
        EXPECT_EQ(pMove->m_Type, UnitOrders_Move);
        const K_Vector3 at(pMove->GetParamFloat(0), pMove->GetParamFloat(1), 0.0f);
        m_pPeasant->SetPosition(at.x, at.y, 0.0f);
        m_pPeasant->PopOrder();
        return at;
    }
    // Reads parameter 2 of whatever order is current, which is the state only for the peasant's
    // work orders. While a walk lies on top it must be popped first, or the number belongs to the
    // move.
    int32_t State() const { return m_pPeasant->GetCurrentOrder()->m_Params[2]; }
    int32_t Type() const { return m_pPeasant->GetCurrentOrderType(); }
    uint32_t Water() const { return gPlayerManager.GetPlayer(0)->GetWater(); }

    SourceLevel m_Level;
    WorkPositions m_WorkPositions;
    StaticObject* m_pSource = nullptr;
    Building* m_pHut = nullptr;
    Building* m_pWell = nullptr;
    Unit* m_pPeasant = nullptr;
};

// Follows one whole trip through its states: 6 walks to the given well, 8 draws, 10 hands over at
// the hut, and 5 starts the next search.
TEST_F(PeasantWaterOrder, AWellTripHandsOverWholeUnitsAndStartsAgain) {
    const uint32_t before = Water();
    Give(6, uint32_t(m_pWell->GetHandle()));
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(Arrive().x, 25.0f) << "the well's work position nearer the peasant";
    Step();
    EXPECT_EQ(State(), 8);
    EXPECT_EQ(m_pPeasant->m_AnimationState, 71);
    // Drawing ends when a walk is pushed, which changes the order type. The limit of 12 turns
    // keeps a peasant that never finishes from hanging the test.
    for (int turn = 0; turn < 12 && Type() == UnitOrders_PeasantAI_GatherWater; ++turn) Step();
    // Carried water is counted in thousandths of a unit: capacity 3 x 1000.
    EXPECT_EQ(m_pPeasant->GetWater(), 3000u);
    ASSERT_EQ(Type(), UnitOrders_Move) << "full: off to the hut";
    EXPECT_EQ(Arrive().x, 55.0f);
    // The state was already moved on when the walk was pushed, so it shows as soon as the walk is
    // popped. The hut's position is likewise taken while the well's is returned.
    EXPECT_EQ(State(), 10);
    EXPECT_EQ(m_pWell->CountTakenWorkPositions(), 0u) << "the well's position given back";
    EXPECT_EQ(m_pHut->CountTakenWorkPositions(), 1u);
    for (int turn = 0; turn < 12 && State() == 10; ++turn) Step();
    // The player's stock counts whole units: 3000 / 1000 = 3.
    EXPECT_EQ(Water(), before + 3);
    EXPECT_EQ(m_pPeasant->GetWater(), 0u);
    EXPECT_EQ(State(), 5) << "nothing queued: the next trip";
    EXPECT_EQ(m_pHut->CountTakenWorkPositions(), 0u);
}

// A rally point on the well's exit sends a peasant to fetch water, starting with a search.
TEST_F(PeasantWaterOrder, ARallyPointOnAWellStartsAFetch) {
    Building* pHall = Create(20, 0, kBuildingComplete, 80.0f, 20.0f); // a type with rally points
    ASSERT_NE(pHall, nullptr);
    pHall->SetRallyPoint(20.0f, 44.0f, 2005, 1);
    ASSERT_EQ(pHall->m_RallyPointSet, 1);
    ASSERT_EQ(pHall->SendUnitToRallyPoint(m_pPeasant), 1);
    ASSERT_EQ(Type(), UnitOrders_PeasantAI_GatherWater);
    // State 5 carries no chosen well yet; the next turn searches and pushes the walk.
    EXPECT_EQ(State(), 5);
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(Arrive().x, 25.0f);
}

TEST_F(PeasantWaterOrder, DeliveringDropsWhatIsBelowAUnit) {
    const uint32_t before = Water();
    // One thousandth short of 3 units: 2999 / 1000 gives 2 whole units for the stock, and the
    // remaining 999 are lost rather than kept for the next trip.
    m_pPeasant->SetWater(2999);
    // Starts directly in the hand-over state with no water target, only the hut as home.
    Give(10, kNoHandle, uint32_t(m_pHut->GetHandle()));
    // Standing idle, the hand-over waits for the idle animation's cycle (2 s).
    for (int turn = 0; turn < 40 && m_pPeasant->GetWater() != 0; ++turn) Step();
    EXPECT_EQ(Water(), before + 2);
    EXPECT_EQ(m_pPeasant->GetWater(), 0u);
}

// A peasant that is full when ordered to a well skips both the walk there and the drawing, and so
// never takes one of the well's work positions.
TEST_F(PeasantWaterOrder, AFullPeasantGoesHomeAtOnce) {
    m_pPeasant->SetWater(3000);
    Give(6, uint32_t(m_pWell->GetHandle()));
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(Arrive().x, 55.0f);
    EXPECT_EQ(State(), 10);
    EXPECT_EQ(m_pWell->CountTakenWorkPositions(), 0u);
}

TEST_F(PeasantWaterOrder, ABurningHutIsPutOutFirst) {
    m_pPeasant->SetWater(3000);
    // The full load would otherwise be delivered; the fire at the hut makes the peasant push an
    // extinguish order aimed at the hut instead.
    m_pHut->m_FireAmount = 0.25f;
    Give(5, kNoHandle);
    Step();
    EXPECT_EQ(Type(), UnitOrders_ExtinguishFire);
    EXPECT_EQ(uint32_t(m_pPeasant->GetCurrentOrder()->m_Params[0]), uint32_t(m_pHut->GetHandle()));
    // The gathering order stays beneath the fire order in state 5, so taking the fire order off
    // lets the trip go on.
    m_pPeasant->PopOrder();
    EXPECT_EQ(State(), 5);
}

// A source out of reach is searched for again rather than drawn from where the peasant stands;
// the search then finds the well.
TEST_F(PeasantWaterOrder, AnUnreachableSourceIsNotDrawnFrom) {
    // Limits how far in x a walk may lead. The first turn must then push no walk and draw nothing,
    // only fall back to the search in state 5.
    m_Reach.m_MaxX = 19.0f; // the source at x 20 and the well are out of reach
    Give(7, uint32_t(m_pSource->GetHandle()));
    Step();
    EXPECT_EQ(Type(), UnitOrders_PeasantAI_GatherWater);
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(m_pPeasant->GetWater(), 0u);
    // With the limit lifted, the search compares distances from (30, 50): the well's position is 5
    // away, the source about 41.
    m_Reach.m_MaxX = 1.0e9f;
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(Arrive().x, 25.0f) << "the well is nearer than the source";
    EXPECT_EQ(State(), 8);
}

// A natural source is walked to directly, with the target its own position and not a work position
// beside it. State 9 then draws with animation 66, where the well uses state 8 and animation 71,
// and the water comes only once that animation has run.
TEST_F(PeasantWaterOrder, ASourceFillsAfterItsAnimationEnds) {
    Give(7, uint32_t(m_pSource->GetHandle()));
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    const K_Vector3 at = Arrive();
    EXPECT_EQ(at.x, 20.0f);
    EXPECT_EQ(at.y, 90.0f);
    EXPECT_EQ(State(), 9);
    Step();
    EXPECT_EQ(m_pPeasant->m_AnimationState, 66);
    for (int turn = 0; turn < 12 && Type() == UnitOrders_PeasantAI_GatherWater; ++turn) Step();
    EXPECT_EQ(m_pPeasant->GetWater(), 3000u);
    ASSERT_EQ(Type(), UnitOrders_Move);
    Arrive();
    EXPECT_EQ(State(), 10);
}

// Watering rice (order 24).
class PeasantWaterRice : public PeasantWaterOrder {
protected:
    // Takes whole units and stores them as 16.16 fixed point, so 50 units become 50 x 65536. The
    // object stays in the world until it is destroyed or the manager shuts down.
    Object* Field(float x, float y, int32_t units) {
        Object* p = gObjectManager.CreateObject(56, -1, K_Matrix(K_Vector3(x, y, 0.0f)), -1);
        EXPECT_NE(p, nullptr);
        if (p) p->SetAmount(units << 16);
        return p;
    }
    // Hides the base fixture's Water() that reads the player's stock, so tests of this class and
    // those derived from it cannot call that one unqualified.
    void Water(Object* pField) {
        Give(40, uint32_t(pField->GetHandle()), kNoHandle, UnitOrders_PeasantAI_WaterRice);
    }
    // The walk's arrival test, near the end of the walk.
    int ArrivalTest() {
        // Runs the callback stored with the walk as if 0.5 were left to go, passing the field's
        // handle from parameter 8. The tests take 0 as walk on and 1 as stop; -1 means that no
        // callback was found. Calling it has an effect: a field that is free becomes claimed by
        // the peasant.
        const UnitOrder* pMove = m_pPeasant->GetCurrentOrder();
        const int32_t slot = GetMoveArrivalSlot(*pMove);
        EXPECT_GE(slot, 0);
        OrderArrivalCallback test = gOrderManager.GetCallback(slot);
        return test ? test(m_pPeasant, 0.5f, pMove->m_Params[8]) : -1;
    }
    // Claims hold only 16 bits of a unit's handle, so the peasant's handle is cut to the same
    // width before comparing. An unclaimed field stops at the first test and leaves claimer
    // unread.
    int IsClaimedByPeasant(const Object* pField) {
        uint16_t claimer;
        return pField->GetClaimer(claimer) && claimer == uint16_t(m_pPeasant->GetHandle());
    }
};

// State 40 chooses where to go, 45 pours; after pouring, the claim is released and the order
// returns to 40.
TEST_F(PeasantWaterRice, AFullPeasantPoursOnItsFieldAndGoesAgain) {
    Object* pField = Field(40.0f, 60.0f, 50);
    m_pPeasant->SetWater(3000);
    Water(pField);
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move) << "full: straight to the field";
    EXPECT_EQ(ArrivalTest(), 0);
    EXPECT_TRUE(IsClaimedByPeasant(pField)) << "claimed within sight of it";
    const K_Vector3 at = Arrive();
    EXPECT_EQ(at.x, 40.0f);
    // The walk stops 0.1 short of the field's centre at y 60.
    EXPECT_FLOAT_EQ(at.y, 59.9f);
    EXPECT_EQ(State(), 45);
    for (int turn = 0; turn < 12 && m_pPeasant->GetWater() != 0; ++turn) Step();
    EXPECT_EQ(pField->m_WaterLevel, 30u) << "3 units at 10 each";
    // The loop ends on the turn the water runs out; moving on and letting go of the field take
    // this further turn.
    Step();
    EXPECT_EQ(State(), 40) << "a human player's peasant goes round again";
    EXPECT_FALSE(pField->IsClaimed());
}

// Also with a model that has no pour of its own (it plays a fallback): the peasant held the
// field for ever, restarting the pour every turn.
TEST_F(PeasantWaterRice, AComputerPlayersPeasantPoursOnceWithOrWithoutAPourAnimation) {
    // For a computer player the watering order ends after one pour and leaves the peasant idle,
    // where a human player's peasant would start another round.
    gPlayerManager.GetPlayer(0)->SetComputer(1);
    Object* pField = Field(40.0f, 60.0f, 50);
    for (int pour : {1, 0}) {
        SCOPED_TRACE(pour ? "with" : "without");
        if (!pour) {
            // The second pass removes the variants of the pour, state 68, and creates a new
            // peasant from the changed definition. The first one remains in the world, but Step
            // drives only the peasant held in m_pPeasant.
            UnitModelDefinition d = PeasantModel();
            d.m_Animations[68].m_VariantCount = 0;
            UnitModel::ClearDefinitions();
            ASSERT_EQ(UnitModel::AddDefinition(d), 1);
            K_Quaternion identity;
            identity.SetIdentity();
            m_pPeasant = gUnitManager.CreateUnit(5, 0, K_Vector3(30.0f, 50.0f, 0.0f), identity, -1);
            ASSERT_NE(m_pPeasant, nullptr);
        }
        // Both passes water the same field, so the gain is measured from the level at the start of
        // each pass: 0 to 30, then 30 to 60.
        const uint32_t before = pField->m_WaterLevel;
        m_pPeasant->SetWater(3000);
        Water(pField);
        Step();
        Arrive();
        for (int turn = 0; turn < 12 && m_pPeasant->GetWater() != 0; ++turn) Step();
        Step();
        EXPECT_EQ(pField->m_WaterLevel - before, 30u);
        EXPECT_EQ(Type(), UnitOrders_Idle);
        EXPECT_FALSE(pField->IsClaimed());
    }
}

TEST_F(PeasantWaterRice, AFieldTakenByAnotherEndsTheWalk) {
    Object* pField = Field(40.0f, 60.0f, 50);
    m_pPeasant->SetWater(3000);
    Water(pField);
    Step();
    // Another unit takes the field while the peasant is under way. The arrival test then answers
    // 1, and the test pops the walk itself to see the state beneath.
    pField->Claim(1, 1234);
    EXPECT_EQ(ArrivalTest(), 1);
    m_pPeasant->PopOrder();
    EXPECT_EQ(State(), 46) << "a new field is looked for";
}

// The first field holds its maximum of 100 units and the other, 4 away, only 20. On reaching the
// full one the peasant pushes a walk whose parameter 8 names the other, and keeps no claim on the
// field it leaves.
TEST_F(PeasantWaterRice, AFullFieldIsLeftForOneThatWantsWater) {
    Object* pFull = Field(40.0f, 60.0f, 100);
    Object* pDry = Field(44.0f, 60.0f, 20);
    m_pPeasant->SetWater(3000);
    Water(pFull);
    Step();
    Arrive();
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(uint32_t(m_pPeasant->GetCurrentOrder()->m_Params[8]), uint32_t(pDry->GetHandle()));
    EXPECT_FALSE(pFull->IsClaimed());
}

// Without water the peasant draws at the nearest well (no work position claimed) and comes back
// to the same field.
TEST_F(PeasantWaterRice, AnEmptyPeasantFetchesWaterFirst) {
    // The field stays the order's target during the detour: state 41 draws at the well, and the
    // walk pushed afterwards carries the field's handle in parameter 8 again.
    Object* pField = Field(40.0f, 60.0f, 50);
    Water(pField);
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(Arrive().x, 25.0f);
    EXPECT_EQ(State(), 41);
    EXPECT_EQ(m_pWell->CountTakenWorkPositions(), 0u);
    for (int turn = 0; turn < 12 && Type() == UnitOrders_PeasantAI_WaterRice; ++turn) Step();
    EXPECT_EQ(m_pPeasant->GetWater(), 3000u);
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(uint32_t(m_pPeasant->GetCurrentOrder()->m_Params[8]), uint32_t(pField->GetHandle()));
}

} // namespace peasant_water_order_test

namespace peasant_water_order_test {

// Harvesting (11), picking up loads (30), storing (21).
class PeasantRice : public PeasantWaterRice {
protected:
    // Unlike Field, takes the amount already in 16.16 fixed point, so that a test can set parts of
    // a unit.
    Object* Load(int32_t type, float x, float y, int32_t fixed) {
        Object* p = gObjectManager.CreateObject(type, -1, K_Matrix(K_Vector3(x, y, 0.0f)), -1);
        EXPECT_NE(p, nullptr);
        if (p) p->SetAmount(fixed);
        return p;
    }
    // Passes the hut as home, so the order knows where the rice is to go. State 0 begins with the
    // walk to the field, state 1 with the harvest itself.
    void Harvest(Object* pField, int32_t state) {
        Give(state, uint32_t(pField->GetHandle()), uint32_t(m_pHut->GetHandle()),
             UnitOrders_HarvestRice);
    }
    // Turns until the peasant's rice changes, at most 40.
    void StepUntilRiceChanges() {
        // Running out of turns is not reported here; the amount checked by the caller right
        // afterwards shows it.
        const uint32_t before = m_pPeasant->GetRice();
        for (int turn = 0; turn < 40 && m_pPeasant->GetRice() == before; ++turn) Step();
    }
};

// The rate of 25 means 0.25 units for each one-second loop. The peasant counts that as 250
// thousandths, the field as 65536 / 4 = 16384 in fixed point, and both sides are checked so that
// nothing is lost or made between them.
TEST_F(PeasantRice, EachSecondOfHarvestTakesAQuarterUnit) {
    Object* pField = Field(40.0f, 60.0f, 50);
    Harvest(pField, 0);
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(ArrivalTest(), 0);
    EXPECT_TRUE(IsClaimedByPeasant(pField));
    Arrive();
    EXPECT_EQ(State(), 1);
    Step();
    EXPECT_EQ(m_pPeasant->m_AnimationState, 59) << "no rice yet: the start of the harvest";
    StepUntilRiceChanges();
    EXPECT_EQ(m_pPeasant->m_AnimationState, 58);
    EXPECT_EQ(m_pPeasant->GetRice(), 250u);
    EXPECT_EQ(pField->GetAmount(), 50 * 65536 - 16384);
    StepUntilRiceChanges();
    EXPECT_EQ(m_pPeasant->GetRice(), 500u);
    EXPECT_EQ(pField->GetAmount(), 50 * 65536 - 32768);
}

TEST_F(PeasantRice, APeasantCarryingRiceResumesInTheHarvestAndAFullOneFillsItsHorse) {
    Object* pField = Field(40.0f, 60.0f, 50);
    // 2000 thousandths are the full 2 units, so further rice can only go to the horse.
    m_pPeasant->SetRice(2000);
    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pHorse = gUnitManager.CreateUnit(79, 0, K_Vector3(32.0f, 50.0f, 0.0f), identity, -1);
    ASSERT_NE(pHorse, nullptr);
    // The pairing is made by hand and needs both directions, peasant to horse and horse to
    // peasant; both are cleared again at the end of the test.
    m_pPeasant->m_pClaimedHorse = pHorse;
    pHorse->m_pClaimer = m_pPeasant;
    pHorse->m_ClanLook = 0;
    ASSERT_EQ(pHorse->GetRiceCapacity(), 4u);
    // State 1 skips the walk. Because rice is already carried, the looping harvest 58 begins at
    // once, without the opening animation 59.
    Harvest(pField, 1);
    Step();
    EXPECT_EQ(m_pPeasant->m_AnimationState, 58);
    for (int turn = 0; turn < 40 && pHorse->GetRice() == 0; ++turn) Step();
    EXPECT_EQ(pHorse->GetRice(), 250u);
    EXPECT_EQ(m_pPeasant->GetRice(), 2000u);
    m_pPeasant->m_pClaimedHorse = nullptr;
    pHorse->m_pClaimer = nullptr;
}

// Picking up rice drops the water carried; what does not fit stays in the load, unclaimed.
TEST_F(PeasantRice, ALoadGivesWhatFitsAndKeepsTheRest) {
    m_pPeasant->SetWater(1000);
    // Leaves room for 500 thousandths, half a unit. The load gives 32768 of its 5 x 65536 and
    // keeps 4 x 65536 + 32768.
    m_pPeasant->SetRice(1500);
    Object* pLoad = Load(55, 36.0f, 50.0f, 5 << 16);
    UnitOrder order{};
    order.m_Type = UnitOrders_PickUpLoad;
    order.m_Mode = 1;
    order.m_Params[0] = int32_t(uint32_t(pLoad->GetHandle()));
    order.m_Params[1] = 38;
    ASSERT_EQ(m_pPeasant->SetOrder(&order), 1);
    // Claimed by hand, so the check below that the load is unclaimed shows that the pick-up
    // released it.
    pLoad->Claim(1, uint16_t(m_pPeasant->GetHandle()));
    // The first turn already puts the water down, at the peasant's starting place, and then pushes
    // the walk to the load.
    Step();
    EXPECT_EQ(m_pPeasant->GetWater(), 0u);
    EXPECT_NE(gPeasantManager.FindNearestWaterLoad(0, 30.0f, 50.0f, 0.0f, 0), nullptr)
        << "the water lies as a load";
    ASSERT_EQ(Type(), UnitOrders_Move);
    Arrive();
    Step();
    EXPECT_EQ(m_pPeasant->GetRice(), 2000u);
    EXPECT_EQ(pLoad->GetAmount(), 4 * 65536 + 32768) << "4.5 units left";
    EXPECT_FALSE(pLoad->IsClaimed());
    ASSERT_EQ(Type(), UnitOrders_Move) << "full: home to the hut";
    EXPECT_EQ(Arrive().x, 55.0f);
    // The pick-up has turned into a harvest order in state 3, the way home with a full load.
    EXPECT_EQ(Type(), UnitOrders_HarvestRice);
    EXPECT_EQ(State(), 3);
}

// After storing, the order becomes a harvest of the field found, with the same hut as home. From
// the hut's work position at (55, 50) the field at (50, 52) is about 5.4 away. Of the 1500
// thousandths carried, one whole unit reaches the stock and the other 500 are dropped.
TEST_F(PeasantRice, StoredRiceLeadsToTheNearestRipeField) {
    const uint32_t before = gPlayerManager.GetPlayer(0)->GetRice();
    Object* pField = Field(50.0f, 52.0f, 50); // within sight (12) of the hut's side
    m_pPeasant->SetRice(1500);
    UnitOrder order{};
    order.m_Type = UnitOrders_StoreRice;
    order.m_Mode = 1;
    order.m_Params[0] = int32_t(uint32_t(m_pHut->GetHandle()));
    order.m_Params[1] = 34;
    ASSERT_EQ(m_pPeasant->SetOrder(&order), 1);
    Step();
    ASSERT_EQ(Type(), UnitOrders_Move);
    Arrive();
    for (int turn = 0; turn < 12 && Type() == UnitOrders_StoreRice; ++turn) Step();
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetRice(), before + 1);
    EXPECT_EQ(m_pPeasant->GetRice(), 0u);
    ASSERT_EQ(Type(), UnitOrders_HarvestRice);
    EXPECT_EQ(uint32_t(m_pPeasant->GetCurrentOrder()->m_Params[0]), uint32_t(pField->GetHandle()));
    EXPECT_EQ(uint32_t(m_pPeasant->GetCurrentOrder()->m_Params[1]), uint32_t(m_pHut->GetHandle()));
    EXPECT_EQ(State(), 0);
}

// A field claimed on the way to work is given up by an order that replaces or clears the harvest
// or the watering, and kept while that work is still queued below the new order.
TEST_F(PeasantRice, AFieldIsGivenUpWhenItsWorkIsReplacedOrCleared) {
    struct Case {
        const char* name;
        int32_t work; // the order that claims the field
        int32_t change; // 0 a new move order, 1 orders cleared, 2 a move pushed on top
        int claimed;
    };
    const Case cases[] = {
        {"harvest replaced", UnitOrders_HarvestRice, 0, 0},
        {"harvest cleared", UnitOrders_HarvestRice, 1, 0},
        {"harvest interrupted", UnitOrders_HarvestRice, 2, 1},
        {"watering replaced", UnitOrders_PeasantAI_WaterRice, 0, 0},
        {"watering cleared", UnitOrders_PeasantAI_WaterRice, 1, 0},
        {"watering interrupted", UnitOrders_PeasantAI_WaterRice, 2, 1},
    };
    // Each case has a field of its own at the same spot and removes it at the end, so no earlier
    // field or claim can decide a later case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* pField = Field(40.0f, 60.0f, 50);
        if (c.work == UnitOrders_HarvestRice) {
            Harvest(pField, 0);
        } else {
            m_pPeasant->SetWater(3000);
            Water(pField);
        }
        Step();
        ASSERT_EQ(Type(), UnitOrders_Move);
        EXPECT_EQ(ArrivalTest(), 0);
        ASSERT_TRUE(IsClaimedByPeasant(pField));
        UnitOrder move{};
        move.m_Type = UnitOrders_Move;
        move.m_Mode = 1;
        move.SetParamFloat(0, 20.0f);
        move.SetParamFloat(1, 20.0f);
        // Clearing returns nothing to check, so its case passes the assertion below with this
        // starting value.
        int given = 1;
        if (c.change == 0) given = m_pPeasant->SetOrder(&move);
        if (c.change == 1) m_pPeasant->ClearOrders();
        if (c.change == 2) given = m_pPeasant->PushOrder(&move, 1);
        ASSERT_EQ(given, 1);
        // A pushed move leaves the work queued beneath it, and the claim with it; in the other
        // cases the work is gone and the claim must be gone too.
        EXPECT_EQ(IsClaimedByPeasant(pField), c.claimed);
        EXPECT_EQ(pField->IsClaimed(), c.claimed) << "nobody else holds it either";
        // Ends the interrupted cases as well: once the work below the move is cleared, their claim
        // has to go.
        m_pPeasant->ClearOrders();
        EXPECT_FALSE(pField->IsClaimed());
        m_pPeasant->SetWater(0);
        gObjectManager.DestroyObject(pField);
    }
}

} // namespace peasant_water_order_test

namespace peasant_water_order_test {

// Type 20 takes 50 s to build and has 1000 hit points; it costs 30 rice and 20 water and burns
// at the full rate. Repairs take twice the build time.
class PeasantBuildOrder : public PeasantWaterOrder {
protected:
    // Keeps the well row added by the base, lets every building burn and take damage, and gives
    // only type 20 a cost and a build time.
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        PeasantWaterOrder::ChangeRows(rows);
        for (Data_Buildings& r : rows) {
            r.m_BurnRate = 1.0f;
            r.m_TakesDamage = 1;
            if (r.m_Id != 20) continue;
            r.m_MaxHitPoints = 1000;
            r.m_BuildTime = 50.0f;
            r.m_RiceCost = 30;
            r.m_WaterCost = 20;
        }
    }
    void ChangeTables(DatWriter& writer) override {
        PeasantWaterOrder::ChangeTables(writer);
        std::vector<Data_WorldVariables> world(1);
        world[0] = Data_WorldVariables{};
        world[0].m_RepairFactor = 2.0f;
        writer.SetTableRows(kDat_WorldVariables, world);
    }
    // A plan for type 20 on the footprint 47..53 x 77..83 (centre 50, 80), turned by nothing.
    void GivePlan(Unit* pUnit) {
        // Parameter 0 is the type to build, 3 receives the foundation's handle once it is laid and
        // so starts as no handle, and 5 to 8 hold the footprint as low x, low y, high x, high y.
        UnitOrder order{};
        order.m_Type = UnitOrders_PlaceBuilding;
        order.m_Mode = 1;
        order.m_Params[0] = 20;
        const float rect[4] = {47.0f, 77.0f, 53.0f, 83.0f};
        order.m_Params[3] = int32_t(kNoHandle);
        order.m_Params[4] = int32_t(kNoHandle);
        for (int i = 0; i < 4; ++i) order.SetParamFloat(5 + uint32_t(i), rect[i]);
        order.SetParamFloat(10, 1.0f); // w
        ASSERT_EQ(pUnit->SetOrder(&order), 1);
    }
    void GiveWork(int32_t type, const Building* b) { Give(0, uint32_t(b->GetHandle()), kNoHandle, type); }
    // Walks to a work position and starts the work animation.
    void GoToWork() {
        // Needs two turns: the first pushes the walk, the second, at the work position, starts
        // animation 55. Building progress is measured by the callers only after this.
        Step();
        ASSERT_EQ(Type(), UnitOrders_Move);
        Arrive();
        Step();
        ASSERT_EQ(m_pPeasant->m_AnimationState, 55);
    }
};

TEST_F(PeasantBuildOrder, OneWorkerAddsTheTurnsShareAndRepairHalfOfIt) {
    Building* b = Create(20, 0, kBuildingUnderConstruction, 50.0f, 80.0f);
    b->CollectWorkPositions(1);
    GiveWork(UnitOrders_HelpBuild, b);
    GoToWork();
    EXPECT_EQ(b->CountTakenWorkPositions(), 1u);
    int32_t before = b->m_HitPoints;
    Step();
    // 1000 points over 50 s: 20.0 a second, x 6600 = 132000 build points a turn, of which the
    // hit points take 0.9 (58982).
    EXPECT_EQ(b->m_HitPoints - before, 118799);

    Building* r = Create(20, 0, kBuildingComplete, 50.0f, 20.0f);
    r->CollectWorkPositions(1);
    // ChangeHitPoints takes a difference, so this brings the building to exactly 990 points, 10
    // below whole.
    r->ChangeHitPoints((990 << 16) - r->m_HitPoints);
    GiveWork(UnitOrders_Repair, r);
    GoToWork();
    before = r->m_HitPoints;
    Step();
    EXPECT_EQ(r->m_HitPoints - before, 59399); // 66000 build points: half
    // The missing 10 points are 655360 in fixed point; at 59399 a turn that takes about 12 turns,
    // within the limit. The last share is cut so that the building ends at exactly 1000.
    for (int turn = 0; turn < 20 && Type() == UnitOrders_Repair; ++turn) Step();
    EXPECT_EQ(r->m_HitPoints, 1000 << 16);
    EXPECT_NE(Type(), UnitOrders_Repair) << "whole: the repair ends";
    EXPECT_EQ(r->CountTakenWorkPositions(), 0u);
}

TEST_F(PeasantBuildOrder, AFireStopsTheWorkAndTheWaterPutsItOut) {
    Building* b = Create(20, 0, kBuildingUnderConstruction, 50.0f, 80.0f);
    b->CollectWorkPositions(1);
    GiveWork(UnitOrders_HelpBuild, b);
    GoToWork();
    b->SetFireAmount(0.5f);
    // Some rice in hand, so that the drop before fetching or pouring water can be seen.
    m_pPeasant->SetRice(500);
    Step();
    ASSERT_EQ(Type(), UnitOrders_ExtinguishFire);
    EXPECT_EQ(m_pPeasant->GetCurrentOrder()->m_Params[0], int32_t(uint32_t(b->GetHandle())));
    EXPECT_EQ(m_pPeasant->GetOrderBelowCurrent()->m_Type, UnitOrders_Idle) << "the build popped";
    EXPECT_EQ(b->CountTakenWorkPositions(), 0u);

    // 2.2 from the footprint (x 47..53) pours where it stands; 2.3 walks to 2.0 outside it.
    m_pPeasant->SetWater(3000);
    m_pPeasant->SetPosition(55.3f, 80.0f, 0.0f);
    Step();
    EXPECT_EQ(m_pPeasant->GetRice(), 0u) << "rice dropped at its feet";
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_FLOAT_EQ(Arrive().x, 55.0f);
    m_pPeasant->SetPosition(55.2f, 80.0f, 0.0f);
    // Read just before pouring, so that the check measures only what the water takes away: 0.35
    // for the full load, which leaves the building still burning.
    const float fire = b->m_FireAmount;
    Step();
    EXPECT_EQ(m_pPeasant->m_AnimationState, 69);
    for (int turn = 0; turn < 10 && m_pPeasant->GetWater() > 0; ++turn) Step();
    EXPECT_EQ(m_pPeasant->GetWater(), 0u);
    EXPECT_FLOAT_EQ(b->m_FireAmount, fire - 0.35f);

    // Empty-handed at a source, still burning: the draw fills it to the clan's capacity (counted
    // in thousandths, as carried water is).
    ASSERT_GT(m_pPeasant->GetWaterCapacity(), 1u);
    // The drawing animation is started by hand where the peasant stands; the fire order, still
    // current, fills the peasant when it ends.
    m_pPeasant->PlayAnimation(66, -1, 0);
    for (int turn = 0; turn < 40 && m_pPeasant->GetWater() == 0; ++turn) Step();
    EXPECT_EQ(m_pPeasant->GetWater(), m_pPeasant->GetWaterCapacity() * 1000u);
}

TEST_F(PeasantBuildOrder, APlacedPlanPaysOnceAndASecondPeasantAdoptsTheFoundation) {
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    pPlayer->SetRice(100);
    pPlayer->SetWater(100);
    // The centre of the footprint, so that the peasant is in the way of its own building.
    m_pPeasant->SetPosition(50.0f, 80.0f, 0.0f);
    GivePlan(m_pPeasant);
    Step();
    // 100 - 30 rice and 100 - 20 water, paid in the turn the foundation is laid and not when work
    // begins.
    EXPECT_EQ(pPlayer->GetRice(), 70u);
    EXPECT_EQ(pPlayer->GetWater(), 80u);
    // The placing peasant stands in the footprint: it steps off first.
    ASSERT_EQ(Type(), UnitOrders_Move);
    EXPECT_EQ(m_pPeasant->GetOrderBelowCurrent()->m_Params[1], 1);
    // The plan waits beneath the step-off walk and has stored the new foundation's handle in
    // parameter 3.
    const uint32_t handle = uint32_t(m_pPeasant->GetOrderBelowCurrent()->m_Params[3]);
    Building* b = gBuildingManager.GetBuildingByHandle(handle, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetType(), 20);
    EXPECT_EQ(b->GetState(), kBuildingUnderConstruction);
    EXPECT_EQ(b->m_Position, K_Vector3(50.0f, 80.0f, 0.0f));
    // With the walk taken off, the plan goes on to its next step and becomes a HelpBuild order for
    // the same foundation.
    m_pPeasant->PopOrder();
    Step();
    ASSERT_EQ(Type(), UnitOrders_HelpBuild);
    EXPECT_EQ(uint32_t(m_pPeasant->GetCurrentOrder()->m_Params[0]), handle);

    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pSecond = gUnitManager.CreateUnit(5, 0, K_Vector3(50.0f, 79.5f, 0.0f), identity, -1);
    ASSERT_NE(pSecond, nullptr);
    GivePlan(pSecond);
    // Step drives only the first peasant, so the second is updated directly, at the game time
    // already reached.
    pSecond->PreUpdate(gGameTimer.GetGameTime());
    pSecond->Update(gGameTimer.GetGameTime());
    const UnitOrder* pPlan = pSecond->GetCurrentOrder();
    // The second peasant stands in the footprint as well, so its plan may lie under a step-off
    // walk.
    if (pPlan->m_Type == UnitOrders_Move) pPlan = pSecond->GetOrderBelowCurrent();
    EXPECT_EQ(pPlan->m_Type, UnitOrders_PlaceBuilding);
    // The same handle shows that the plan joined the existing foundation instead of laying and
    // paying for another.
    EXPECT_EQ(uint32_t(pPlan->m_Params[3]), handle);
    EXPECT_EQ(pPlayer->GetRice(), 70u) << "the foundation is paid once";
}

// A footprint the peasant's player cannot see (the fog on, no sight anywhere) is never laid:
// the peasant stands at its centre holding the plan, nothing is paid or made, however many turns
// pass; once the fog lifts the same plan is laid and paid at the next turn. Its player is shown
// the planned building once, at the footprint's centre with the plan's rotation.
TEST_F(PeasantBuildOrder, AFoggedFootprintIsNeverLaid) {
    struct PlannedImages : BuildingPresentation {
        void ShowPlannedBuilding(int32_t type, int32_t player, const K_Vector3& at,
                                 const K_Quaternion& q) override {
            ++m_Shown;
            m_Type = type, m_Player = player, m_At = at, m_Rotation = q;
        }
        int m_Shown = 0;
        int32_t m_Type = -1, m_Player = -1;
        K_Vector3 m_At;
        K_Quaternion m_Rotation;
    } images;
    BuildingPresentation* pPrevious = gBuildingSeams.m_pPresentation;
    // The recorder lives on the stack, so the previous presentation has to be put back before the
    // test returns.
    gBuildingSeams.m_pPresentation = &images;
    // The fog exists only for this test: it is built here and destroyed at the end, outside SetUp
    // and TearDown.
    fow_globals::BuildFOW();
    gFOW.SetEnabled(1);
    ASSERT_EQ(gFOW.IsPointVisible(0, 50.0f, 80.0f), 0) << "the whole map is fogged";
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    pPlayer->SetRice(100);
    pPlayer->SetWater(100);
    const int32_t buildings = gBuildingManager.GetPlayerBuildingCount(0);
    m_pPeasant->SetPosition(50.0f, 80.0f, 0.0f);
    GivePlan(m_pPeasant);
    // Many turns rather than one, because the plan is tried again each turn and must neither pay,
    // build nor show its image a second time.
    for (int turn = 0; turn < 50; ++turn) Step();
    EXPECT_EQ(Type(), UnitOrders_PlaceBuilding) << "the plan is held, not dropped";
    EXPECT_EQ(gBuildingManager.GetPlayerBuildingCount(0), buildings);
    EXPECT_EQ(pPlayer->GetRice(), 100u);
    EXPECT_EQ(pPlayer->GetWater(), 100u);
    EXPECT_EQ(images.m_Shown, 1);
    EXPECT_EQ(images.m_Type, 20);
    EXPECT_EQ(images.m_Player, 0);
    EXPECT_EQ(images.m_At.x, 50.0f);
    EXPECT_EQ(images.m_At.y, 80.0f);
    EXPECT_EQ(images.m_Rotation.w, 1.0f);

    gFOW.SetEnabled(0);
    Step();
    EXPECT_EQ(gBuildingManager.GetPlayerBuildingCount(0), buildings + 1);
    EXPECT_EQ(pPlayer->GetRice(), 70u);
    EXPECT_EQ(pPlayer->GetWater(), 80u);
    EXPECT_EQ(images.m_Shown, 1);
    gBuildingSeams.m_pPresentation = pPrevious;
    fow_globals::DestroyFOW();
}

TEST_F(PeasantBuildOrder, APlanThatCannotBePaidEndsAndLeavesTheStocks) {
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    // One rice short of the cost of 30 while water is plentiful: the water must not be taken
    // either when only one of the two is lacking.
    pPlayer->SetRice(29);
    pPlayer->SetWater(100);
    const int32_t buildings = gBuildingManager.GetPlayerBuildingCount(0);
    m_pPeasant->SetPosition(50.0f, 80.0f, 0.0f);
    GivePlan(m_pPeasant);
    Step();
    EXPECT_NE(Type(), UnitOrders_PlaceBuilding);
    EXPECT_EQ(pPlayer->GetRice(), 29u);
    EXPECT_EQ(pPlayer->GetWater(), 100u);
    EXPECT_EQ(gBuildingManager.GetPlayerBuildingCount(0), buildings);
    // A planned type without a row is no plan.
    UnitOrder order{};
    order.m_Type = UnitOrders_PlaceBuilding;
    order.m_Mode = 1;
    order.m_Params[0] = 999;
    ASSERT_EQ(m_pPeasant->SetOrder(&order), 1);
    Step();
    EXPECT_NE(Type(), UnitOrders_PlaceBuilding);
}

} // namespace peasant_water_order_test
