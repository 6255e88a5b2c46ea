// The peasant manager's object searches and rice-field clusters on a small map of loads and
// fields laid out by hand.
#include "buildings/BuildingSeams.h"
#include "buildings/PeasantManager.h"

#include "database/DatLoader.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Matrix.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <gtest/gtest.h>

#include <vector>

namespace peasant_search_test {

// Level ground at height 0, with the same 100 x 100 size that SetUp gives the object sweep index.
class SquareMap : public TerrainSeam {
public:
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float, float) override { return 0.0f; }
};

// Every point is reached except the one refused.
class Reach : public BuildingReachSeam {
public:
    // The comparison is exact and needs both coordinates to match, so a test has to refuse the
    // very numbers it placed the object at.
    int CanReach(int32_t, float, float, float x, float y) override {
        return !(x == m_RefusedX && y == m_RefusedY);
    }
    // The default lies off the map, so no placed object is refused until a test changes it.
    float m_RefusedX = -1.0f, m_RefusedY = -1.0f;
};

// Loads hold up to 5 units, fields up to 100.
class PeasantSearch : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp early and skips the test body, yet GoogleTest still runs
    // TearDown.
    void SetUp() override {
        m_PreviousClock = platform::SetClockSource(&m_Clock);
        game_globals::BuildDatLoader();
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        world_index_globals::BuildSweepIndexes();
        object_manager_globals::BuildObjectManager();
        gWorldSeams.m_pTerrain = &m_Map;
        m_PreviousReach = gBuildingSeams.m_pReach;
        gBuildingSeams.m_pReach = &m_Reach;
        std::vector<Data_Objects> objects(3);
        // Each row is an id and its maximum: 50 is searched for as a water load, 55 as a rice
        // load, 56 as a rice field. With 100 as the field maximum, units in a field read directly
        // as percent.
        const int32_t kRows[3][2] = {{50, 5}, {55, 5}, {56, 100}};
        for (size_t i = 0; i < 3; ++i) {
            objects[i] = Data_Objects{};
            objects[i].m_Id = kRows[i][0];
            objects[i].m_Model = -1;
            objects[i].m_MaxAmount = kRows[i][1];
        }
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_Objects, objects);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);
        ASSERT_EQ(gSweepIndexes[kSweepObjects].Init(100.0f, 100.0f, 8.0f, 4000, 4000), 1);
        gGameTimer.Start(0, GameTimer::kTurnStep);
        ASSERT_EQ(gObjectManager.Init(), 1);
    }
    // The globals outlive each test, so the clusters are released first, then the rest is
    // destroyed in the reverse of the order SetUp built it. The clock source, replaced first, is
    // put back last.
    void TearDown() override {
        gPeasantManager.Release();
        gObjectManager.Shutdown();
        object_manager_globals::DestroyObjectManager();
        world_index_globals::DestroySweepIndexes();
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        game_globals::DestroyDatLoader();
        gBuildingSeams.m_pReach = m_PreviousReach;
        ResetWorldSeams();
        platform::SetClockSource(m_PreviousClock);
    }

    // Amounts are stored with 16 fractional bits, so 5 units become 327680. A failed creation is
    // reported and returned as null without ending the test.
    Object* Make(int32_t type, float x, float y, int32_t units) {
        Object* p = gObjectManager.CreateObject(type, -1, K_Matrix(K_Vector3(x, y, 0.0f)), -1);
        EXPECT_NE(p, nullptr);
        if (p) p->SetAmount(units << 16);
        return p;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_PreviousClock = nullptr;
    testing_support::TempDir m_Dir;
    SquareMap m_Map;
    Reach m_Reach;
    BuildingReachSeam* m_PreviousReach = nullptr;
};

// Seen from (10, 10), the claimed load is 10 away, the free one 20 and the rice load 5. A maximum
// distance of 0 means no limit, so the free load is found, while a limit of 15 leaves nothing.
// Refusing the free load's point also gives null, as the claimed one is still passed over.
TEST_F(PeasantSearch, LoadsMustBeFreeNearEnoughAndReachable) {
    Object* pClaimed = Make(50, 20.0f, 10.0f, 3);
    pClaimed->Claim(1, 7);
    Object* pFree = Make(50, 30.0f, 10.0f, 3);
    Object* pRice = Make(55, 15.0f, 10.0f, 2);
    EXPECT_EQ(gPeasantManager.FindNearestWaterLoad(0, 10.0f, 10.0f, 0.0f, 0), pFree);
    EXPECT_EQ(gPeasantManager.FindNearestWaterLoad(0, 10.0f, 10.0f, 15.0f, 0), nullptr);
    EXPECT_EQ(gPeasantManager.FindNearestRiceLoad(0, 10.0f, 10.0f, 0.0f, 0), pRice);
    m_Reach.m_RefusedX = 30.0f;
    m_Reach.m_RefusedY = 10.0f;
    EXPECT_EQ(gPeasantManager.FindNearestWaterLoad(0, 10.0f, 10.0f, 0.0f, 0), nullptr);
}

// From (10, 10) the fields stand 4, 8, 12 and 15 away, and the claimed one, nearest of all, only
// 2. The rice searches skip the claimed field and the 5 % one and stop at 8; the ripe search goes
// on to 15, which a limit of 10 then shuts out.
TEST_F(PeasantSearch, FieldsWithRiceAndRipeFieldsByTheirShareOfTheMost) {
    Make(56, 14.0f, 10.0f, 5);               // exactly 5 %: not enough rice
    Object* pSome = Make(56, 18.0f, 10.0f, 20);
    Make(56, 22.0f, 10.0f, 32);              // not ripe
    Object* pRipe = Make(56, 25.0f, 10.0f, 33); // exactly 33 %: ripe
    Object* pClaimed = Make(56, 12.0f, 10.0f, 90);
    pClaimed->Claim(1, 3);
    EXPECT_EQ(gPeasantManager.FindRiceFieldWithRice(0, 10.0f, 10.0f, 0.0f, 0), pSome);
    EXPECT_EQ(gPeasantManager.FindRiceFieldWithRiceAnywhere(0, 10.0f, 10.0f, 0), pSome);
    EXPECT_EQ(gPeasantManager.FindRipeRiceField(0, 10.0f, 10.0f, 0.0f, 0), pRipe);
    EXPECT_EQ(gPeasantManager.FindRipeRiceField(0, 10.0f, 10.0f, 10.0f, 0), nullptr);
}

// The second field is about 15.1 from the first and the last about 18.1, so both join cluster 0,
// the last one even though clusters 1 and 2 were started by fields made before it.
TEST_F(PeasantSearch, ClustersTakeOnePassAroundTheirFirstField) {
    Make(56, 10.0f, 10.0f, 50);
    Make(56, 25.0f, 12.0f, 50);
    Make(56, 40.0f, 10.0f, 50); // within 20 of the second field only: a cluster of its own
    Make(56, 80.0f, 80.0f, 50);
    Make(56, 12.0f, 28.0f, 50);
    Make(55, 11.0f, 11.0f, 2); // loads are no fields
    gPeasantManager.BuildRiceFieldClusters();
    std::vector<int32_t> clusters;
    // The expected numbers are in creation order, so this check also relies on the field list
    // keeping that order.
    for (auto* n = gPeasantManager.GetRiceFields().GetHeadNode(); n; n = n->m_pNext)
        clusters.push_back(n->m_Data.m_Cluster);
    EXPECT_EQ(clusters, (std::vector<int32_t>{0, 0, 1, 2, 0}));
    std::vector<K_Vector3> centres;
    for (auto* n = gPeasantManager.GetClusterCentres().GetHeadNode(); n; n = n->m_pNext)
        centres.push_back(n->m_Data);
    // This must stop the test on a mismatch, because the lines below index up to entry 2.
    ASSERT_EQ(centres.size(), 3u);
    // A centre is the mean of its members: (10 + 25 + 12) / 3 for x and (10 + 12 + 28) / 3 for y.
    // A cluster's number is also its place in the centre list, so entry 1 is the lone field at x =
    // 40.
    EXPECT_FLOAT_EQ(centres[0].x, 47.0f / 3.0f);
    EXPECT_FLOAT_EQ(centres[0].y, 50.0f / 3.0f);
    EXPECT_FLOAT_EQ(centres[1].x, 40.0f);
    EXPECT_FLOAT_EQ(centres[2].y, 80.0f);
}

} // namespace peasant_search_test
