// The peasant manager's searches for water (natural sources, wells and loads together, water
// bodies), its area and square searches and the harvest and watering choices, on a 100 x 100
// map with two lakes and a few sources laid out by hand.
#include "BuildingTestWorld.h"

#include "buildings/PeasantManager.h"
#include "k_standard/K_Matrix.h"
#include "units/Unit.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <cstring>

namespace peasant_water_search_test {

using building_test_world::BuildingWorld;
using building_test_world::FlatTerrain;

// Lake 7 along the north edge (y >= 80), lake 9 along the east edge (x >= 80); the level also
// lists water body 11, which has no source.
class LakeMap : public FlatTerrain {
public:
    int GetWaterRegionAt(float x, float y, int32_t& region) override {
        if (y >= 80.0f) region = 7;
        else if (x >= 80.0f) region = 9;
        else return 0;
        return 1;
    }
    int32_t GetWaterBodyCount() override { return 3; }
    int32_t GetWaterBodyId(int32_t index) override {
        const int32_t kIds[3] = {7, 9, 11};
        return index >= 0 && index < 3 ? kIds[index] : 0;
    }
};

// The level's water-source list: 20-byte records, the name index and the position.
class SourceLevel : public LevelSeam {
public:
    const uint8_t* GetStaticPlacements(int list, uint32_t& count) override {
        count = 0;
        if (list != kWaterSources) return nullptr;
        count = uint32_t(m_Records.size() / 20);
        return m_Records.data();
    }
    void ReleaseStaticPlacements(int) override {}
    void Add(float x, float y) {
        uint8_t r[20] = {};
        const int32_t noName = -1;
        const float at[3] = {x, y, 0.0f};
        std::memcpy(r, &noName, 4);
        std::memcpy(r + 4, at, 12);
        m_Records.insert(m_Records.end(), r, r + 20);
    }
    std::vector<uint8_t> m_Records;
};

// Type 14 is clan 0's well; objects 50, 55, 56 are water loads, rice loads and rice fields
// (loads hold up to 5 units, fields 100); static type 70 the natural water source.
class PeasantWaterSearch : public BuildingWorld {
protected:
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        rows.push_back(building_test_world::BuildingRow(14, 0, 100));
    }
    void ChangeTables(DatWriter& writer) override {
        std::vector<Data_Objects> objects;
        for (int32_t id : {9, 10, 24, 37, 50, 55, 56}) {
            Data_Objects o{};
            o.m_Id = id;
            o.m_Model = id < 50 ? 2 : -1;
            o.m_MaxAmount = id == 56 ? 100 : 5;
            objects.push_back(o);
        }
        writer.SetTableRows(kDat_Objects, objects);
        std::vector<Data_StaticObjects> statics(1);
        statics[0] = Data_StaticObjects{};
        statics[0].m_Id = 70;
        statics[0].m_Model = -1;
        statics[0].m_MaxHitPoints = 1;
        writer.SetTableRows(kDat_StaticObjects, statics);
    }
    void SetUp() override {
        BuildingWorld::SetUp();
        object_manager_globals::BuildObjectManager();
        world_index_globals::BuildStaticSweepIndex();
        static_object_globals::BuildStaticObjectManager();
        gWorldSeams.m_pTerrain = &m_Lakes;
        gWorldSeams.m_pLevel = &m_Level;
        ASSERT_EQ(gSweepIndexes[kSweepObjects].Init(100.0f, 100.0f, 8.0f, 4000, 4000), 1);
        ASSERT_EQ(gObjectManager.Init(), 1);
        m_Level.Add(10.0f, 85.0f); // lake 7
        m_Level.Add(50.0f, 85.0f); // lake 7
        m_Level.Add(85.0f, 20.0f); // lake 9
        ASSERT_EQ(gStaticObjectManager.LoadLevel(10), 1);
        K_List<StaticObject*>::Node* pCursor = nullptr;
        for (StaticObject* p = gStaticObjectManager.FirstObject(pCursor); p;
             p = gStaticObjectManager.NextObject(pCursor))
            m_Sources.push_back(p);
        ASSERT_EQ(m_Sources.size(), 3u);
    }
    void TearDown() override {
        gPeasantManager.Release();
        gStaticObjectManager.Shutdown();
        static_object_globals::DestroyStaticObjectManager();
        world_index_globals::DestroyStaticSweepIndex();
        gObjectManager.Shutdown();
        object_manager_globals::DestroyObjectManager();
        BuildingWorld::TearDown();
    }

    Object* Make(int32_t type, float x, float y, int32_t units) {
        Object* p = gObjectManager.CreateObject(type, -1, K_Matrix(K_Vector3(x, y, 0.0f)), -1);
        EXPECT_NE(p, nullptr);
        if (p) p->SetAmount(units << 16);
        return p;
    }

    LakeMap m_Lakes;
    SourceLevel m_Level;
    std::vector<StaticObject*> m_Sources;
};

TEST_F(PeasantWaterSearch, SourcesCarryTheirWaterBody) {
    StaticObject* pWest = m_Sources[0];
    StaticObject* pMiddle = m_Sources[1];
    StaticObject* pEast = m_Sources[2];
    EXPECT_EQ(pWest->m_WaterRegion, 7);
    EXPECT_EQ(pEast->m_WaterRegion, 9);

    EXPECT_EQ(gPeasantManager.FindNearestNaturalWaterSource(20.0f, 80.0f, 0), pWest);
    EXPECT_EQ(gPeasantManager.FindNearestNaturalWaterSource(80.0f, 30.0f, 0), pEast);
    EXPECT_EQ(gPeasantManager.FindNearestSourceOfWaterBody(80.0f, 30.0f, 7, 0), pMiddle);
    EXPECT_EQ(gPeasantManager.FindNearestSourceOfWaterBody(80.0f, 30.0f, 11, 0), nullptr);
    // Of lake 7's sources reachable from (80, 30), the one nearest to the second point.
    EXPECT_EQ(gPeasantManager.FindSourceOfWaterBodyNear(80.0f, 30.0f, 0.0f, 85.0f, 7, 0), pWest);
    EXPECT_EQ(gPeasantManager.FindSourceOfWaterBodyNear(80.0f, 30.0f, 60.0f, 85.0f, 7, 0), pMiddle);
    m_Reach.m_MaxX = 40.0f;
    EXPECT_EQ(gPeasantManager.FindSourceOfWaterBodyNear(80.0f, 30.0f, 60.0f, 85.0f, 7, 0), pWest);
    EXPECT_EQ(gPeasantManager.FindNearestNaturalWaterSource(80.0f, 30.0f, 0), pWest);

    // Whether a body has a source does not depend on reaching it.
    m_Reach.m_MaxX = -1.0f;
    gPeasantManager.FindWaterBodiesWithSources();
    EXPECT_EQ(gPeasantManager.GetWaterBodyCount(), 3);
    EXPECT_EQ(gPeasantManager.WaterBodyHasSource(7), 1);
    EXPECT_EQ(gPeasantManager.WaterBodyHasSource(9), 1);
    EXPECT_EQ(gPeasantManager.WaterBodyHasSource(11), 0);
    EXPECT_EQ(gPeasantManager.WaterBodyHasSource(3), 0) << "not a body of the level";
    gPeasantManager.Release();
    EXPECT_EQ(gPeasantManager.WaterBodyHasSource(7), 0);
}

// From (10, 80) the well at (10, 75), the source at (10, 85) and the load at (15, 80) are all 5
// away.
TEST_F(PeasantWaterSearch, WaterTiesGoToTheLoadThenTheWell) {
    StaticObject* pSource = m_Sources[0];
    Building* pWell = Create(14, 0, kBuildingComplete, 10.0f, 75.0f);
    ASSERT_NE(pWell, nullptr);
    EXPECT_EQ(gPeasantManager.FindNearestWellOrWaterSource(0, 10.0f, 80.0f, 0), pWell);
    EXPECT_EQ(gPeasantManager.FindNearestWellOrWaterSource(0, 10.0f, 80.5f, 0), pSource);
    EXPECT_EQ(gPeasantManager.FindNearestWellOrWaterSource(1, 10.0f, 80.0f, 0), pSource)
        << "another owner's well";

    Object* pLoad = Make(50, 15.0f, 80.0f, 2);
    EXPECT_EQ(gPeasantManager.FindNearestWaterSource(0, 10.0f, 80.0f, 0), pLoad);
    pLoad->Claim(1, 4);
    EXPECT_EQ(gPeasantManager.FindNearestWaterSource(0, 10.0f, 80.0f, 0), pWell);
    EXPECT_EQ(gPeasantManager.FindNearestWaterSource(0, 10.0f, 80.5f, 0), pSource);
    // Player 1 (clan 2) owns a well, but not one of its own clan's type: only sources count.
    Building* pOtherWell = Create(14, 1, kBuildingComplete, 40.0f, 60.0f);
    ASSERT_NE(pOtherWell, nullptr);
    EXPECT_EQ(gPeasantManager.FindNearestWaterSource(1, 40.0f, 62.0f, 0), m_Sources[1]);
    EXPECT_EQ(gPeasantManager.FindNearestWellOrWaterSource(1, 40.0f, 62.0f, 0), pOtherWell);
}

TEST_F(PeasantWaterSearch, AreasAndSquaresKeepTheNearest) {
    Make(50, 58.0f, 50.0f, 1);
    Object* pNear = Make(50, 45.0f, 52.0f, 1);
    Make(50, 50.0f, 56.0f, 1); // outside the 20 x 10 area
    Object* pClaimed = Make(50, 51.0f, 50.0f, 1);
    pClaimed->Claim(1, 2);
    Object* pRice = Make(55, 55.0f, 54.0f, 1);
    EXPECT_EQ(gPeasantManager.FindWaterLoadInArea(0, 50.0f, 50.0f, 20.0f, 10.0f, 0), pNear);
    EXPECT_EQ(gPeasantManager.FindRiceLoadInArea(0, 50.0f, 50.0f, 20.0f, 10.0f, 0), pRice);
    EXPECT_EQ(gPeasantManager.FindRiceLoadInArea(0, 50.0f, 50.0f, 8.0f, 8.0f, 0), nullptr);
    m_Reach.m_MaxX = 50.0f;
    EXPECT_EQ(gPeasantManager.FindRiceLoadInArea(0, 50.0f, 50.0f, 20.0f, 10.0f, 0), nullptr);
    m_Reach.m_MaxX = 1.0e9f;

    Object* pCorner = Make(56, 1.0f, 1.0f, 50);
    Make(56, 14.0f, 3.0f, 32); // not ripe
    Object* pRipe = Make(56, 14.0f, 5.0f, 33);
    Make(56, 16.0f, 5.0f, 90); // outside the square
    EXPECT_EQ(gPeasantManager.FindRipeRiceFieldInSquare(0, 5.0f, 5.0f, 10.0f, 0), pCorner);
    EXPECT_EQ(gPeasantManager.FindRipeRiceFieldInSquare(0, 12.0f, 5.0f, 3.0f, 0), pRipe);
}

TEST_F(PeasantWaterSearch, HarvestTargetFieldOrLoad) {
    const struct {
        const char* what;
        float field;   // distance east of (20, 40); 0: none
        float load;    // distance west; 0: none
        float maxDistance;
        int expected;  // 0 none, 1 the field, 2 the load
    } kCases[] = {
        {"the field strictly nearer", 6.0f, 8.0f, 12.0f, 1},
        {"the load nearer", 8.0f, 6.0f, 12.0f, 2},
        {"equal: the load", 6.0f, 6.0f, 12.0f, 2},
        {"a load rounding down to the limit", 0.0f, 12.4f, 12.0f, 2},
        {"a load rounding up past the limit", 0.0f, 12.6f, 12.0f, 0},
        {"a field beyond the limit, a load within", 14.0f, 11.0f, 12.0f, 2},
        {"nothing", 0.0f, 0.0f, 12.0f, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Object* pField = c.field > 0.0f ? Make(56, 20.0f + c.field, 40.0f, 60) : nullptr;
        Object* pLoad = c.load > 0.0f ? Make(55, 20.0f - c.load, 40.0f, 2) : nullptr;
        Object* pExpected = c.expected == 1 ? pField : (c.expected == 2 ? pLoad : nullptr);
        EXPECT_EQ(gPeasantManager.FindHarvestTarget(0, 20.0f, 40.0f, c.maxDistance, 0), pExpected);
        if (pField) gObjectManager.DestroyObject(pField);
        if (pLoad) gObjectManager.DestroyObject(pLoad);
    }
}

TEST_F(PeasantWaterSearch, TheFieldToWaterHoldsLeastRice) {
    Make(56, 30.0f, 30.0f, 40);
    Make(56, 36.0f, 30.0f, 20);
    Object* pNearer = Make(56, 33.0f, 30.0f, 20);
    Make(56, 38.0f, 30.0f, 20); // as little, farther
    Object* pClaimed = Make(56, 31.0f, 30.0f, 10);
    pClaimed->Claim(1, 5);
    Make(56, 39.0f, 30.0f, 5); // out of reach below
    Make(56, 20.0f, 30.0f, 1); // outside the square
    m_Reach.m_MaxX = 38.5f;
    EXPECT_EQ(gPeasantManager.FindRiceFieldToWater(0, 32.0f, 30.0f, 8.0f, 0), pNearer);
}

// A hall's rally point on a rice field or a water source: a peasant coming out works it; a
// soldier only walks there, and so does a peasant sent to bare ground.
TEST_F(PeasantWaterSearch, APeasantLeavingByARallyPointWorksTheFieldOrSourceThere) {
    Building* pHall = Create(20, 0, 1, 50.0f, 50.0f);
    Object* pField = Make(56, 30.0f, 30.0f, 10);
    ASSERT_TRUE(pHall && pField);
    // The fixture's fields have no model: give this one a 4 x 4 extent in the object index.
    pField->m_BaseHalfExtents = K_Vector3(2.0f, 2.0f, 1.0f);
    gSweepIndexes[kSweepObjects].Update(pField);
    const StaticObject* pSource = m_Sources[0];
    const struct {
        float x, y;
        int32_t unitType, orderType, target, stateWord;
    } kCases[] = {
        {31.0f, 29.0f, 5, UnitOrders_HarvestRice, int32_t(pField->GetHandle()), 0},
        {10.0f, 85.0f, 5, UnitOrders_PeasantAI_GatherWater, int32_t(pSource->GetHandle()), 5},
        {31.0f, 29.0f, 1, UnitOrders_Move, -1, -1},
        {20.0f, 60.0f, 5, UnitOrders_Move, -1, -1},
    };
    K_Quaternion identity;
    identity.SetIdentity();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.unitType);
        pHall->SetRallyPoint(c.x, c.y, 7, 2);
        Unit* pUnit = gUnitManager.CreateUnit(c.unitType, 0, K_Vector3(50.0f, 44.0f, 0.0f), identity, -1);
        ASSERT_TRUE(pUnit);
        ASSERT_EQ(pHall->SendUnitToRallyPoint(pUnit), 1);
        const UnitOrder* pOrder = pUnit->GetCurrentOrder();
        ASSERT_NE(pOrder, nullptr);
        EXPECT_EQ(pOrder->m_Type, c.orderType);
        if (c.target != -1) {
            EXPECT_EQ(pOrder->m_Params[0], c.target);
            EXPECT_EQ(pOrder->m_Params[1], 0xFFFF);
            EXPECT_EQ(pOrder->m_Params[2], c.stateWord);
            EXPECT_EQ(pOrder->m_Commanded, 7);
            EXPECT_EQ(pOrder->m_CommandValue, 2);
        }
        gUnitManager.FreeUnit(pUnit);
    }
}

} // namespace peasant_water_search_test
