#include "units/Unit.h"

#include "UnitTestWorld.h"

namespace unit_animation_test {

using namespace unit_test_world;

// The animations as the tests set them: no order step replaces them (idle would end a walk).
class NoOrderSteps : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit*, uint32_t) override {}
};

class UnitAnimations : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gUnitSeams.m_pOrders = &m_NoSteps;
    }
    NoOrderSteps m_NoSteps;
    void TearDown() override {
        Unit::UnlockIdleVariants();
        Unit::UnlockReadyVariants();
        Unit::SetWoundedPercentage(0);
        UnitWorld::TearDown();
    }
    // A unit on a horse: only the links the resolution reads.
    static void Seat(Unit* pRider, Unit* pHorse) {
        pRider->m_pMount = pHorse;
        pHorse->m_pRider = pRider;
    }
};

// The model has 0, 10, 14-20, 28, 36, 39 and 64; the rows are AnimStateRows.
TEST_F(UnitAnimations, StatesResolveForRidingLoadsWoundsAndStamina) {
    enum Setup { kPlain, kRiding, kRidingWounded, kRice, kWater, kWounded, kNoStamina, kDyingOnHorse };
    struct Case {
        Setup setup;
        int32_t type, asked, resolved;
    };
    const Case kCases[] = {
        {kPlain, 1, 10, 10},         {kPlain, 1, 11, 10},         {kPlain, 1, 72, -1},
        {kPlain, 1, -1, -1},         {kRiding, 1, 10, 39},        {kRiding, 1, 17, 17},
        // The riding variant first, then the wounded rule on it (40), then the fallback (39).
        {kRidingWounded, 1, 10, 39}, {kRice, 5, 20, 64},          {kRice, 5, 10, 10},
        {kWater, 36, 28, 28},        {kWater, 1, 28, 28},         {kWounded, 1, 20, 28},
        {kWounded, 1, 53, 28},       {kNoStamina, 1, 20, 28},     {kNoStamina, 1, 48, 28},
        // A riding variant outside 0..71 is not taken; a fallback cycle ends as nothing.
        {kRiding, 1, 30, 10},        {kPlain, 1, 59, -1},         {kPlain, 1, 50, -1},
        {kDyingOnHorse, 1, 10, 36},
    };
    Unit::SetWoundedPercentage(50);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.setup << " " << c.asked);
        Unit* pUnit = Create(c.type, 0);
        Unit* pHorse = Create(79, 0);
        ASSERT_TRUE(pUnit && pHorse);
        if (c.setup == kRiding || c.setup == kRidingWounded) Seat(pUnit, pHorse);
        if (c.setup == kRidingWounded || c.setup == kWounded) pUnit->m_Health = 40 << 16;
        if (c.setup == kRice) pUnit->m_CarriedRice = 500;
        if (c.setup == kWater) pUnit->m_CarriedWater = 250;
        if (c.setup == kNoStamina) pUnit->m_Stamina = 0;
        if (c.setup == kDyingOnHorse) pUnit->m_AnimationState = 36;
        EXPECT_EQ(pUnit->ResolveAnimation(c.asked), c.resolved);
        pUnit->m_pMount = nullptr;
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pHorse);
    }
}

TEST_F(UnitAnimations, PlayingSetsLoopingSpeedAndHeight) {
    Unit* pUnit = Create(1, 0, 30.0f, 30.0f);
    ASSERT_NE(pUnit, nullptr);
    pUnit->m_Position.z = 99.0f;
    pUnit->m_AnimationStarted = 0;
    pUnit->m_PlaybackFactors[0] = 3.0f;
    pUnit->PlayAnimation(17, -1, 0);
    EXPECT_EQ(pUnit->GetAnimation(), 17);
    EXPECT_EQ(pUnit->m_Looping, 0);
    EXPECT_EQ(pUnit->m_AnimationStarted, 1);
    EXPECT_EQ(pUnit->m_PlaybackFactors[0], 1.0f);
    EXPECT_FLOAT_EQ(pUnit->m_Position.z, 3.5f); // ground 3 plus the model's offset
    EXPECT_EQ(pUnit->m_DrawnPosition.z, pUnit->m_Position.z);
    pUnit->PlayAnimation(28, -1, 0);
    EXPECT_EQ(pUnit->m_Looping, 1);
    pUnit->PlayAnimation(50, -1, 0); // nothing to fall back to: nothing changes
    EXPECT_EQ(pUnit->GetAnimation(), 28);
}

TEST_F(UnitAnimations, AFinishingSwingIgnoresRequestsThatAreNotForced) {
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    UnitOrder swing{};
    swing.m_Type = UnitOrders_FinishSwing;
    ASSERT_EQ(pUnit->m_OrderHandler.PushOrder(&swing, 1), 1);
    pUnit->PlayAnimation(0, -1, 0);
    pUnit->PlayAnimation(28, -1, 0);
    EXPECT_EQ(pUnit->GetAnimation(), 10);
    pUnit->PlayAnimation(0, -1, 1);
    EXPECT_EQ(pUnit->GetAnimation(), 0);
}

// Idle (10: weights 3 and 1) and riding idle (39: two variants) draw their variant; locked, they
// always play variant 0; an asked variant is kept unless a lock applies.
TEST_F(UnitAnimations, VariantLocksHoldIdleAndReadyStatesAtVariantZero) {
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    std::set<uint32_t> seen;
    for (int i = 0; i < 40; ++i) {
        pUnit->PlayAnimation(10, -1, 0);
        seen.insert(pUnit->m_Model.GetAnimationVariant());
    }
    EXPECT_EQ(seen.size(), 2u);
    pUnit->PlayAnimation(10, 1, 0);
    EXPECT_EQ(pUnit->m_Model.GetAnimationVariant(), 1u);
    Unit::LockIdleVariants();
    for (int i = 0; i < 40; ++i) {
        pUnit->PlayAnimation(i % 2 ? 10 : 39, -1, 0);
        EXPECT_EQ(pUnit->m_Model.GetAnimationVariant(), 0u);
    }
    pUnit->PlayAnimation(20, 1, 0); // not an idle state
    EXPECT_EQ(pUnit->m_Model.GetAnimationVariant(), 1u);

    // The locks end with the game: the next one idles in every variant again.
    gUnitManager.Reset();
    pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    seen.clear();
    for (int i = 0; i < 40; ++i) {
        pUnit->PlayAnimation(10, -1, 0);
        seen.insert(pUnit->m_Model.GetAnimationVariant());
    }
    EXPECT_EQ(seen.size(), 2u);
}

// The idle choice reads the replicated selection (the same on every peer), never the local one.
TEST_F(UnitAnimations, IdleChoiceByStanceSelectionAndFighting) {
    struct Case {
        int32_t type;        // 1 close combat, 30 ranged
        int replicated;      // in its owner's replicated selection
        int local;           // the local selection's mark
        int32_t current;     // state played before
        int finished;        // let the current animation end first
        int32_t expected;
    };
    const Case kCases[] = {
        {30, 1, 0, 28, 0, 17}, {1, 1, 0, 28, 0, 14},  {30, 0, 1, 28, 0, 19}, {1, 0, 1, 28, 0, 16},
        {30, 0, 0, 19, 0, 19}, {30, 0, 0, 19, 1, 10}, {30, 1, 0, 17, 0, 17}, {30, 1, 0, 17, 1, 17},
        {1, 1, 0, 10, 0, 15},  {30, 1, 1, 10, 0, 18}, {1, 0, 1, 10, 0, 10},  {79, 1, 0, 10, 0, 39},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.replicated << " " << c.current);
        Unit* pUnit = Create(c.type, 0);
        ASSERT_NE(pUnit, nullptr);
        pUnit->PlayAnimation(c.current, 0, 0);
        if (c.finished) pUnit->m_Model.UpdateAnimation(gGameTimer.GetGameTime() + 5000);
        pUnit->m_InPlayerSelection = c.replicated;
        pUnit->m_Selected = c.local;
        EXPECT_EQ(pUnit->ChooseIdleAnimation(), c.expected);
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitAnimations, AWalkingArcherStopsIntoItsStanceThenIdles) {
    Unit* pUnit = Create(30, 0);
    ASSERT_NE(pUnit, nullptr);
    pUnit->PlayAnimation(28, -1, 0);
    pUnit->m_Motion = K_Vector3(1.0f, 0.0f, 0.0f);
    pUnit->PlayIdleAnimation(gGameTimer.GetGameTime());
    EXPECT_EQ(pUnit->GetAnimation(), 19);
    EXPECT_EQ(pUnit->m_Motion.x, 0.0f);
    for (int t = 0; t < 6; ++t) Turn(); // the 0.5 s stance ends
    pUnit->PlayIdleAnimation(gGameTimer.GetGameTime());
    EXPECT_EQ(pUnit->GetAnimation(), 10);
}

TEST_F(UnitAnimations, WoundsFollowTheWoundedShareInFixedPoint) {
    struct Case {
        int32_t percent, health;
        int wounded;
    };
    // Maximum health 100; 30 % is FixedMul(30 << 16, 655) = 19650. Health 30 is 19660 of 65536
    // of the maximum, 1965080 (about 29.985) gives 19650 and 1964980 gives 19649: only the
    // last is below the share.
    const Case kCases[] = {{30, 30 << 16, 0}, {30, 1965080, 0}, {30, 1964980, 1},
                           {0, 0, 0},         {100, 99 << 16, 1}};
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    for (const Case& c : kCases) {
        Unit::SetWoundedPercentage(c.percent);
        pUnit->m_Health = c.health;
        EXPECT_EQ(pUnit->IsWounded(), c.wounded) << c.percent << " " << c.health;
    }
}

// Technique 0 (clan 0, known to player 1) has a playback factor of 1.5 in its second effect
// slot: it counts while the unit walks or runs.
TEST_F(UnitAnimations, LearnedTechniquesSpeedUpWalkingAndRunning) {
    Unit* pLearned = Create(1, 1);
    Unit* pPlain = Create(1, 0);
    ASSERT_TRUE(pLearned && pPlain);
    for (Unit* u : {pLearned, pPlain}) u->PlayAnimation(28, -1, 0);
    Turn();
    EXPECT_EQ(pLearned->m_PlaybackFactors[2], 1.5f);
    EXPECT_EQ(pPlain->m_PlaybackFactors[2], 1.0f);
    EXPECT_EQ(pLearned->m_AnimationStarted, 0);
    EXPECT_NEAR(pLearned->m_Model.GetAnimationPosition(), 0.15f, 1e-5f);
    EXPECT_NEAR(pPlain->m_Model.GetAnimationPosition(), 0.10f, 1e-5f);
    pLearned->PlayAnimation(10, -1, 0);
    Turn();
    EXPECT_EQ(pLearned->m_PlaybackFactors[2], 1.0f);
}

TEST_F(UnitAnimations, WalkingAndRunningFollowTheRiderChain) {
    Unit* pRider = Create(1, 0);
    Unit* pHorse = Create(81, 0);
    ASSERT_TRUE(pRider && pHorse);
    Seat(pRider, pHorse);
    pRider->PlayAnimation(20, 0, 0);
    EXPECT_EQ(pHorse->IsRunning(), 1);
    EXPECT_EQ(pHorse->IsWalking(), 1);
    EXPECT_EQ(pRider->IsWalking(), 0);
    pRider->m_pMount = nullptr;
    pHorse->m_pRider = nullptr;
    pRider->PlayAnimation(28, 0, 0);
    EXPECT_EQ(pRider->IsWalking(), 1);
    EXPECT_EQ(pRider->IsInAttackPose(), 0);
    pRider->PlayAnimation(0, 0, 0);
    EXPECT_EQ(pRider->IsInAttackPose(), 1);
    EXPECT_FLOAT_EQ(pRider->GetEventPosition(7), 0.5f);
    EXPECT_EQ(pRider->GetEventPosition(8), 0.0f);
    EXPECT_NEAR(pRider->GetAnimationMotion(28, 0).y, 2.0f, 1e-3f);
}

} // namespace unit_animation_test
