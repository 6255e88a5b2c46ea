// Lightning bolts: the placement matrix against hand values (both axis rules, zero length and
// height), and on the null back end with the demo bolt model: the 63-bolt limit, expiry by game
// time, bolts drawn only when the local player sees an end, and a missing model refusing the
// bolt instead of ending the game.
#include "DemoGameFixture.h"
#include "K_Rasterizer/Rasterizer.h"
#include "database/DatLoader.h"
#include "models/ModelInstance.h"
#include "render/LightningManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <thread>

namespace lightning_manager_test {

struct MatrixCase {
    K_Vector3 start, end;
    float height;
    int placed;
    K_Vector3 x, y, z; // rows; z scaled by length / height
};

TEST(LightningBolt, PlacementMatrix) {
    const MatrixCase cases[] = {
        // Straight down from 10 up, model 2 high: stretched 5 times; x = z x (z x +x).
        {{0, 0, 10}, {0, 0, 0}, 2.0f, 1, {-1, 0, 0}, {0, 1, 0}, {0, 0, 5}},
        // The start along +x from the end: the second rule (the first's cross product vanishes).
        {{5, 0, 0}, {0, 0, 0}, -5.0f, 1, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        // Along -x too (the first rule would give a zero y).
        {{0, 3, 0}, {4, 3, 0}, 4.0f, 1, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
        {{1, 1, 1}, {1, 1, 1}, 2.0f, 0, {}, {}, {}}, // no length
        {{0, 0, 10}, {0, 0, 0}, 0.0f, 0, {}, {}, {}}, // no height
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << " " << c.start.y << " " << c.start.z);
        K_Matrix m;
        m.SetIdentity();
        m.m[3][0] = 7.0f;
        EXPECT_EQ(BoltMatrix(c.start, c.end, c.height, m), c.placed);
        if (!c.placed) {
            EXPECT_EQ(m.m[3][0], 7.0f) << "left as it was";
            continue;
        }
        const K_Vector3 rows[3] = {c.x, c.y, c.z};
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(m.m[r][0], rows[r].x, 1e-6f) << r;
            EXPECT_NEAR(m.m[r][1], rows[r].y, 1e-6f) << r;
            EXPECT_NEAR(m.m[r][2], rows[r].z, 1e-6f) << r;
        }
        const K_Vector3 middle = (c.start + c.end) * 0.5f;
        EXPECT_FLOAT_EQ(m.m[3][0], middle.x);
        EXPECT_FLOAT_EQ(m.m[3][1], middle.y);
        EXPECT_FLOAT_EQ(m.m[3][2], middle.z);
    }
}

class LightningManagerTest : public demo_game_fixture::DemoGameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EnterDemoGame());
        BuildDataAndClocks();
        lightning_manager_globals::BuildLightningManager();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        ASSERT_NO_FATAL_FAILURE(OpenModels());
        ASSERT_NO_FATAL_FAILURE(StartNullRasterizer());
        gLightningManager.SetModels(&m_Models, &m_Archives, &gDatLoader);
        SetGameTime(1000);
    }
    void TearDown() override {
        gLightningManager.Clear();
        // The rasterizer's state outlives it: leave no bolt's placement to the next test.
        const K_Matrix identity;
        Rasterizer::SetWorldMatrix(&identity);
        Rasterizer::Shutdown();
        CloseModels();
        gDatLoader.Clear();
        lightning_manager_globals::DestroyLightningManager();
        DestroyDataAndClocks();
        LeaveDemoGame();
    }
    static void SetGameTime(uint32_t t) {
        gGameTimer.Start(0, 0);
        gGameTimer.AdvanceTurn(0, t);
        gGameTimer.AdvanceTurn(0, 0);
    }
};

int WestOfTen(const K_Vector3& p) {
    return p.x < 10.0f;
}

TEST_F(LightningManagerTest, LimitExpirySightAndAMissingModel) {
    LightningManager& bolts = gLightningManager;
    ASSERT_EQ(bolts.AddBolt({20, 20, 30}, {20, 20, 0}, 0, -1, -1, -1), 1);
    const LightningBolt& first = bolts.GetBolt(0);
    ASSERT_NE(first.m_pModel, nullptr);
    EXPECT_EQ(first.m_StartTime, 1000u);
    // The demo bolt is 2 high: 30 units stretch it 15 times.
    EXPECT_NEAR(first.m_WorldMatrix.m[2][2], 15.0f, 1e-5f);
    EXPECT_FLOAT_EQ(first.m_WorldMatrix.m[3][2], 15.0f);

    // 63 at most in use after a start: the 64th request is refused.
    for (int i = 1; i < 63; ++i)
        ASSERT_EQ(bolts.AddBolt({float(i), 5, 30}, {float(i), 5, 0}, 500, -1, -1, -1), 1) << i;
    EXPECT_EQ(bolts.GetCount(), 63u);
    EXPECT_EQ(bolts.AddBolt({1, 1, 30}, {1, 1, 0}, 500, -1, -1, -1), 0);

    // Drawn only where the local player sees an end (x below 10 here).
    bolts.m_pIsPointVisible = WestOfTen;
    bolts.Animate(1010);
    bolts.Render();
    EXPECT_EQ(bolts.GetDrawnCount(), 9u);
    bolts.m_pIsPointVisible = nullptr;

    // Duration 0 goes at the next turn; 500 ms lasts until a turn past it.
    SetGameTime(1100);
    bolts.Update(1100);
    EXPECT_EQ(bolts.GetCount(), 62u);
    EXPECT_EQ(first.m_InUse, 0);
    EXPECT_EQ(first.m_pModel, nullptr);
    SetGameTime(1500);
    bolts.Update(1500);
    EXPECT_EQ(bolts.GetCount(), 62u);
    SetGameTime(1501);
    bolts.Update(1501);
    EXPECT_EQ(bolts.GetCount(), 0u);

    // A bolt of no length lives its time without a model.
    ASSERT_EQ(bolts.AddBolt({3, 3, 3}, {3, 3, 3}, 100, -1, -1, -1), 1);
    EXPECT_EQ(bolts.GetBolt(0).m_pModel, nullptr);
    bolts.Render();
    EXPECT_EQ(bolts.GetDrawnCount(), 0u);
    bolts.Clear();
    EXPECT_EQ(bolts.GetCount(), 0u);

    // Without its model (no game data: no row 275) a bolt is refused, and the game goes on.
    bolts.SetModels(&m_Models, &m_Archives, nullptr);
    EXPECT_EQ(bolts.AddBolt({20, 20, 30}, {20, 20, 0}, 100, -1, -1, -1), 0);
    EXPECT_EQ(bolts.GetCount(), 0u);
    EXPECT_EQ(bolts.GetBolt(0).m_InUse, 0);
}

// A level script's strike is asked for on its worker thread and starts on the main thread;
// no more than a pool's worth waits, and a cleared game drops what waits.
TEST_F(LightningManagerTest, BoltsAskedOffTheMainThreadStartAtTheNextFrame) {
    LightningManager& bolts = gLightningManager;
    std::thread worker([&] {
        for (int i = 0; i < 70; ++i) bolts.RequestBolt({float(i), 5, 30}, {float(i), 5, 0}, 500, -1, -1, -1);
    });
    worker.join();
    EXPECT_EQ(bolts.GetCount(), 0u) << "nothing made off the main thread";
    EXPECT_EQ(bolts.GetRequestedCount(), LightningManager::kBoltCount);
    bolts.StartRequested();
    EXPECT_EQ(bolts.GetRequestedCount(), 0u);
    EXPECT_EQ(bolts.GetCount(), 63u) << "the pool's limit";
    EXPECT_EQ(bolts.GetBolt(0).m_Start.x, 0.0f);
    EXPECT_NE(bolts.GetBolt(0).m_pModel, nullptr);
    bolts.Clear();
    bolts.RequestBolt({1, 1, 30}, {1, 1, 0}, 500, -1, -1, -1);
    bolts.Clear();
    bolts.StartRequested();
    EXPECT_EQ(bolts.GetCount(), 0u);
}

} // namespace lightning_manager_test
