// The standing orders through the units' own turn update: idle settles a unit whose walk or
// attack ended, stop keeps the idle animation, a rear the model cannot play ends at once.
#include "UnitTestWorld.h"

namespace unit_basic_order_test {

using namespace unit_test_world;

class UnitBasicOrder : public UnitWorld {};

// Type 1 fights in close combat: it readies in 16 (0.5 s, once), then idles in 10.
TEST_F(UnitBasicOrder, IdleLeavesTheWalkAndTheAttack) {
    const struct {
        const char* what;
        int32_t before;
        int32_t after; // the state after one turn of idle
    } kCases[] = {
        {"a walk that ended", 28, 16},
        {"an attack swing", 0, 16},
        {"standing idle", 10, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
        ASSERT_NE(pUnit, nullptr);
        ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Idle);
        pUnit->PlayAnimation(c.before, 0, 1);
        pUnit->m_MotionRecord.m_Velocity = K_Vector3(0.3f, 0.0f, 0.0f);
        Turn();
        EXPECT_EQ(pUnit->m_AnimationState, c.after);
        EXPECT_EQ(pUnit->m_MotionRecord.m_Velocity.x, 0.0f);
        for (int turn = 0; turn < 10; ++turn) Turn();
        EXPECT_EQ(pUnit->m_AnimationState, 10) << "the ready pose has played out";
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitBasicOrder, StopKeepsIdleAndAnUnplayableRearEnds) {
    Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
    ASSERT_NE(pUnit, nullptr);
    UnitOrder stop{};
    stop.m_Type = UnitOrders_Stop;
    stop.m_Mode = kOrderModePassive;
    ASSERT_EQ(pUnit->SetOrder(&stop), 1);
    pUnit->PlayAnimation(28, 0, 1);
    Turn();
    EXPECT_EQ(pUnit->m_AnimationState, 10);
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Stop) << "stop has no end of its own";

    UnitOrder rear{};
    rear.m_Type = UnitOrders_Rear;
    rear.m_Mode = 1;
    ASSERT_EQ(pUnit->SetOrder(&rear), 1);
    Turn();
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_Rear) << "the soldier's model has no rear";
    EXPECT_EQ(pUnit->m_AnimationState, 10);
    gUnitManager.FreeUnit(pUnit);
}

TEST_F(UnitBasicOrder, GuardEndsWithItsTargetAndFollowsAGuardedUnitUnderAttack) {
    Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
    ASSERT_NE(pUnit, nullptr);
    auto guard = [&](int32_t kind, uint32_t target) {
        UnitOrder order{};
        order.m_Type = UnitOrders_Guard;
        order.m_Mode = kOrderModeGuard;
        order.m_Params[2] = kind;
        order.m_Params[3] = int32_t(target);
        ASSERT_EQ(pUnit->SetOrder(&order), 1);
    };
    // A point whose valid flag is clear, a unit that is gone: the order ends at once.
    pUnit->m_GuardPointValid = 0;
    guard(2, kNoHandle);
    Turn();
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_Guard);
    guard(0, 0x1234);
    Turn();
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_Guard);
    EXPECT_EQ(pUnit->m_GuardTarget, kNoHandle);

    // Near a guarded unit it stands; far from it, it walks toward it.
    Unit* pGuarded = Create(1, 0, 21.0f, 20.0f);
    ASSERT_NE(pGuarded, nullptr);
    guard(0, uint32_t(pGuarded->GetHandle()));
    Turn();
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Guard);
    EXPECT_EQ(pUnit->m_AnimationState, 10);
    pGuarded->SetPosition(80.0f, 80.0f, 0.0f);
    Turn();
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Move);
    EXPECT_EQ(pUnit->GetOrderBelowCurrent()->m_Type, UnitOrders_Guard);
    gUnitManager.FreeUnit(pGuarded);
    gUnitManager.FreeUnit(pUnit);
}

} // namespace unit_basic_order_test
