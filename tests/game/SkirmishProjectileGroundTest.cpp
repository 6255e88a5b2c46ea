// Shots coming down on the demo level answer to its terrain: over a lake they take the arrow
// row's water action, on land the action of the ground type under them; a bouncing shot leaps
// off a slope along the slope's normal, and a shot whose impact leaves an object behind puts
// it on the ground where it came down.
#include "SkirmishShots.h"

#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace skirmish_test {

class SkirmishGroundShots : public SkirmishShots {
protected:
    void TearDown() override {
        if (m_pType) *m_pType = m_SavedType;
        SkirmishShots::TearDown();
    }

    static const Terrain& LevelTerrain() { return *GetGameLevelMap().GetTerrain(); }

    // Nothing within 4 of the point that a falling arrow could meet first.
    static int IsClear(float x, float y) {
        auto near = [x, y](const K_Vector3& p) {
            return std::fabs(p.x - x) < 4.0f && std::fabs(p.y - y) < 4.0f;
        };
        K_List<StaticObject*>::Node* s = nullptr;
        for (StaticObject* p = gStaticObjectManager.FirstObject(s); p; p = gStaticObjectManager.NextObject(s))
            if (near(p->m_Position)) return 0;
        K_List<Object*>::Node* o = nullptr;
        for (Object* p = gObjectManager.FirstObject(o); p; p = gObjectManager.NextObject(o))
            if (near(p->m_Position)) return 0;
        for (int player = 0; player < 2; ++player) {
            K_List<Unit*>::Node* u = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, u); p; p = gUnitManager.GetNextPlayerUnit(player, u))
                if (near(p->m_Position)) return 0;
        }
        return 1;
    }

    // The first cell centre, row by row, that is clear and passes `test`; 0 for none.
    static int FindPoint(const std::function<int(float, float)>& test, float& x, float& y) {
        const Terrain& terrain = LevelTerrain();
        const float w = float(terrain.GetWorldWidth()), h = float(terrain.GetWorldHeight());
        for (float cy = 9.0f; cy < h - 8.0f; cy += 2.0f)
            for (float cx = 9.0f; cx < w - 8.0f; cx += 2.0f)
                if (test(cx, cy) && IsClear(cx, cy)) {
                    x = cx;
                    y = cy;
                    return 1;
                }
        return 0;
    }
    static int IsWater(float x, float y) {
        float level;
        return LevelTerrain().GetWaterLevelAt(x, y, &level);
    }

    // The demo arrow's row, to be put back as it was after the test.
    ProjectileType& ArrowType(Projectile* pArrow) {
        m_pType = const_cast<ProjectileType*>(pArrow->m_pType);
        m_SavedType = *m_pType;
        return *m_pType;
    }

    // A player-1 arrow dropped from 3 above the ground or the water at (x, y), without gravity;
    // once stuck it stays for 10 s.
    Projectile* DropArrow(float x, float y) {
        float surface = LevelTerrain().GetHeight(x, y), level;
        if (LevelTerrain().GetWaterLevelAt(x, y, &level) && level > surface) surface = level;
        Projectile* p = LooseArrow(1, K_Vector3(x, y, surface + 3.0f), K_Vector3(0.0f, 0.0f, -10.0f));
        if (!p) return nullptr;
        ProjectileType& type = ArrowType(p);
        type.m_Gravity = 0.0f;
        type.m_ImpactFadeStart = 9.0f;
        type.m_ImpactFadeEnd = 10.0f;
        return p;
    }

    ProjectileType* m_pType = nullptr;
    ProjectileType m_SavedType;
};

// Over the lake the water action ends the arrow; on land of ground type g the arrow sticks, as
// only g's action says (every other ground type ends it too).
TEST_F(SkirmishGroundShots, AnArrowTakesTheWaterActionOnTheLakeAndItsGroundTypesOnLand) {
    StartSkirmish();
    float wx = 0.0f, wy = 0.0f, gx = 0.0f, gy = 0.0f;
    ASSERT_TRUE(FindPoint(IsWater, wx, wy)) << "the demo level has no open water";
    ASSERT_TRUE(FindPoint([](float x, float y) { return !IsWater(x, y) && LevelTerrain().GetGroundType(x, y) > 0; },
                          gx, gy))
        << "no dry ground but of type 0";
    const int32_t g = LevelTerrain().GetGroundType(gx, gy);
    ASSERT_LT(g, 7);

    struct Case {
        const char* m_pWhere;
        float m_X, m_Y;
        int m_Sticks;
    } cases[] = {{"on the lake", wx, wy, 0}, {"on ground of type g", gx, gy, 1}};
    for (const Case& c : cases) {
        Projectile* pArrow = DropArrow(c.m_X, c.m_Y);
        ASSERT_NE(pArrow, nullptr);
        ProjectileType& type = *m_pType;
        type.m_WaterAction = 3;
        for (int i = 0; i < 7; ++i) type.m_GroundAction[i] = i == g ? 0 : 3;
        const uint32_t handle = pArrow->GetHandle();
        PlayTurns(6);
        Projectile* pNow = gProjectileManager.GetProjectileByHandle(handle, 0);
        EXPECT_EQ(pNow != nullptr, c.m_Sticks != 0) << c.m_pWhere;
        if (pNow) {
            EXPECT_EQ(pNow->m_State, kProjectileStuck) << c.m_pWhere;
            EXPECT_EQ(pNow->m_HitCount, 0u) << c.m_pWhere << ": it met something on the way";
        }
        ProjectileType saved = m_SavedType;
        *m_pType = saved;
    }
}

// Dropped straight down on a slope with the bounce action, the arrow leaps off downhill: its
// new motion lies along the slope's normal in the plane, as the terrain gives it.
TEST_F(SkirmishGroundShots, ABouncingShotLeapsOffASlopeDownhill) {
    StartSkirmish();
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(FindPoint(
        [](float px, float py) {
            K_Vector3 n;
            LevelTerrain().GetHeightAndNormal(px, py, &n);
            return !IsWater(px, py) && n.z < 0.97f && n.z > 0.75f;
        },
        x, y))
        << "the demo level has no slope";
    Projectile* pArrow = DropArrow(x, y);
    ASSERT_NE(pArrow, nullptr);
    ProjectileType& type = *m_pType;
    for (int32_t& action : type.m_GroundAction) action = 1;
    type.m_Restitution = 0.5f;
    type.m_RestAfter = 5;
    type.m_Lifetime = 0.0f;
    const uint32_t handle = pArrow->GetHandle();
    for (int turn = 0; turn < 6 && pArrow->m_GroundHits == 0; ++turn) PlayTurns(1);
    ASSERT_EQ(gProjectileManager.GetProjectileByHandle(handle, 0), pArrow);
    ASSERT_EQ(pArrow->m_GroundHits, 1);

    K_Vector3 n;
    LevelTerrain().GetHeightAndNormal(pArrow->m_HitPoint.x, pArrow->m_HitPoint.y, &n);
    const K_Vector3 m = pArrow->m_Motion;
    const float along = m.x * n.x + m.y * n.y;
    const float across = m.x * n.y - m.y * n.x;
    EXPECT_GT(along, 0.1f) << "it bounced " << m.x << ", " << m.y << ", " << m.z;
    EXPECT_LT(std::fabs(across), 1e-3f * std::fabs(along));
    EXPECT_GT(m.z, 0.0f);
}

// Impact action 4 with an object type leaves one object of that type, the arrow's player's, on
// the ground under the point where the arrow came down, and ends the arrow.
TEST_F(SkirmishGroundShots, AShotThatLeavesAnObjectPutsItOnTheGroundWhereItCameDown) {
    StartSkirmish();
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(FindPoint([](float px, float py) { return !IsWater(px, py); }, x, y));
    Projectile* pArrow = DropArrow(x, y);
    ASSERT_NE(pArrow, nullptr);
    ProjectileType& type = *m_pType;
    for (int32_t& action : type.m_GroundAction) action = 4;
    type.m_ImpactObjectType = 9;
    const uint32_t handle = pArrow->GetHandle();
    const uint32_t before = gObjectManager.GetObjectCount();
    PlayTurns(6);
    EXPECT_EQ(gProjectileManager.GetProjectileByHandle(handle, 0), nullptr);
    ASSERT_EQ(gObjectManager.GetObjectCount(), before + 1);

    Object* pMade = nullptr;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(cursor); p; p = gObjectManager.NextObject(cursor))
        if (p->m_Type == 9 && std::fabs(p->m_Position.x - x) < 0.5f && std::fabs(p->m_Position.y - y) < 0.5f)
            pMade = p;
    ASSERT_NE(pMade, nullptr) << "no object of type 9 where the arrow came down";
    EXPECT_EQ(pMade->m_Owner, 1);
    EXPECT_FLOAT_EQ(pMade->m_Position.z, LevelTerrain().GetHeight(pMade->m_Position.x, pMade->m_Position.y));
}

} // namespace skirmish_test
