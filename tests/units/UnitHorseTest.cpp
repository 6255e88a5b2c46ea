// Horses and riders: lining up with a mounting point and climbing on, the choice of point,
// getting off, being thrown, dying in the saddle, claims, mounting at once from a script, and
// pairs that never dangle through random sequences of all of these.
#include "UnitTestWorld.h"
#include "k_standard/K_MathFunctions.h"
#include "units/Unit_Horse.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <cmath>
#include <random>
#include <vector>

namespace unit_horse_test {

using namespace unit_test_world;

constexpr float kPi = 3.14159265f;

// Blocks the points a test names (within 0.1 of them); everything else is open.
class BlockingFinder : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 0; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3& p) override {
        for (const K_Vector3& b : m_Blocked)
            if ((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y) < 0.01f) return 0;
        return 1;
    }
    int FindPassableNeighbour(const K_Vector3& p, K_Vector3* pOut) override {
        *pOut = p;
        return 1;
    }
    std::vector<K_Vector3> m_Blocked;
};

// A horse (the model of type 79 and 81 here): root bone 0, the first mounting point one unit to
// its right, the second one to its left, a seat.
UnitModelDefinition HorseModel() {
    UnitModelDefinition d{};
    std::strncpy(d.m_Name, "Broken", kUnitModelNameSize - 1);
    d.m_HeightOffset = 0.0f;
    d.m_HalfSize = K_Vector3(1.0f, 1.0f, 1.0f);
    for (int state : {10, 39}) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Looping = 1;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 2.0f, K_Vector3(), {}};
    }
    // Rearing (47) and being calmed (56), one-shot.
    for (int state : {47, 56}) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 0.5f, K_Vector3(), {}};
    }
    d.m_BoneCount = 4;
    d.m_Bones[0] = UnitModelBone{K_Vector3(0.0f, 0.0f, 1.2f), 0};
    d.m_Bones[1] = UnitModelBone{K_Vector3(1.0f, 0.0f, 0.0f), kBoneFlagFirstMount};
    d.m_Bones[2] = UnitModelBone{K_Vector3(-1.0f, 0.0f, 0.0f), kBoneFlagSecondMount};
    d.m_Bones[3] = UnitModelBone{K_Vector3(0.0f, 0.0f, 1.2f), kBoneFlagRider};
    return d;
}

// The soldier with getting on (31, 32) and off (6), the throw (7: three units forward, landing
// at its third event) and the death in the saddle (36: two units forward by its first event).
UnitModelDefinition RiderModel(int withReadyStance) {
    UnitModelDefinition d = SoldierModel("Soldier");
    const auto oneShot = [&d](int state, float length, K_Vector3 root) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Looping = 0;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, length, root, {}};
    };
    for (int state : {31, 32}) oneShot(state, 1.0f, K_Vector3());
    oneShot(6, 1.0f, K_Vector3());
    oneShot(56, 0.5f, K_Vector3()); // a horse caught
    oneShot(57, 0.5f, K_Vector3()); // a try at catching one
    d.m_Animations[6].m_Variants[0].m_Events[0] = UnitModelEvent{2, 0.2f};
    d.m_Animations[6].m_Variants[0].m_Events[1] = UnitModelEvent{3, 0.4f};
    oneShot(7, 1.0f, K_Vector3(0.0f, 3.0f, 0.0f));
    d.m_Animations[7].m_Variants[0].m_Events[0] = UnitModelEvent{2, 0.1f};
    d.m_Animations[7].m_Variants[0].m_Events[1] = UnitModelEvent{3, 0.2f};
    d.m_Animations[7].m_Variants[0].m_Events[2] = UnitModelEvent{4, 0.6f};
    oneShot(36, 1.0f, K_Vector3(0.0f, 4.0f, 0.0f));
    d.m_Animations[36].m_Variants[0].m_Events[0] = UnitModelEvent{2, 0.5f};
    // Seated, the rider idles in place (the shared model's 39 walks).
    for (UnitModelVariant& v : d.m_Animations[39].m_Variants) v.m_RootDisplacement = K_Vector3();
    if (!withReadyStance)
        for (int state : {16, 19}) d.m_Animations[state].m_VariantCount = 0;
    return d;
}

class UnitHorse : public UnitWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        for (Data_Units& u : units) {
            if (u.m_Id == 79 || u.m_Id == 81) u.m_Model = 2;
            if (u.m_Id == 85) u.m_Clan = 2;
        }
        // Wild horses walk every 4 s plus up to 3 s; a released horse turns wild after 2 s.
        std::vector<Data_WorldVariables> world(1);
        world[0] = Data_WorldVariables{};
        world[0].m_Open2 = 4;
        world[0].m_Open3 = 3;
        world[0].m_Open23 = 2;
        writer.SetTableRows(kDat_WorldVariables, world);
    }
    void SetUp() override {
        UnitWorld::SetUp();
        ASSERT_EQ(UnitModel::AddDefinition(HorseModel()), 1);
        UseRiderModel(0);
        PathingWorld world;
        world.m_pUnits = &gSweepIndexes[kSweepUnits];
        world.m_pWalkerFinder = &m_Finder;
        world.m_MapWidth = world.m_MapHeight = 100.0f;
        SetPathingWorld(world);
        Unit::RegisterHorseCallbacks();
    }
    void TearDown() override {
        SetPathingWorld(PathingWorld());
        ResetHorseSeams();
        UnitWorld::TearDown();
    }
    void UseRiderModel(int withReadyStance) {
        ASSERT_EQ(UnitModel::AddDefinition(RiderModel(withReadyStance)), 1);
    }

    static void Face(Unit* pUnit, float degrees) {
        const float a = degrees * kPi / 180.0f;
        pUnit->FaceDirection(K_Vector3(-K_SinF(a), K_CosF(a), 0.0f), 0);
    }
    static int Give(Unit* pUnit, int32_t type, uint32_t target = kNoHandle) {
        UnitOrder order{};
        order.m_Type = type;
        order.m_Mode = kOrderModeNormal;
        order.m_Params[0] = int32_t(target);
        return pUnit->SetOrder(&order);
    }
    static uint32_t H(const Unit* pUnit) { return uint32_t(pUnit->GetHandle()); }
    static int32_t BaseWord(Unit* pUnit, uint32_t word) {
        return pUnit->m_OrderHandler.GetBaseOrder()->m_Order.m_Params[word];
    }
    int TurnsUntil(int limit, const auto& done) {
        for (int t = 1; t <= limit; ++t) {
            Turn();
            if (done()) return t;
        }
        return -1;
    }
    static int IsPaired(const Unit* pRider, const Unit* pHorse) {
        return pRider->GetMount() == pHorse && pHorse->GetRider() == pRider && pRider->m_Riding &&
               pHorse->m_Riding && pRider->GetClaimedHorse() == pHorse && pHorse->GetClaimer() == pRider;
    }
    static int IsFree(const Unit* pUnit) {
        return !pUnit->GetMount() && !pUnit->GetRider() && !pUnit->GetClaimer() &&
               !pUnit->GetClaimedHorse() && !pUnit->m_Riding;
    }

    BlockingFinder m_Finder;
};

TEST_F(UnitHorse, LinesUpWithTheMountingPointThenClimbs) {
    // The horse faces +y; its first mounting point is at (51, 50).
    struct Case {
        float m_Off;     // along x from the point
        float m_Degrees; // turned off the horse's heading
        int m_Ready;     // the model has the ready stance
        const char* m_Expected;
    };
    const Case cases[] = {
        {0.15f, 0.5f, 0, "climb"},   {0.25f, 0.0f, 0, "slide"}, {0.0f, 1.5f, 0, "slide"},
        {0.15f, 0.5f, 1, "ready"},   {-0.19f, -0.9f, 0, "climb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Expected);
        UseRiderModel(c.m_Ready);
        Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
        Unit* pUnit = Create(1, 0, 51.0f + c.m_Off, 50.0f);
        Face(pUnit, c.m_Degrees);
        ASSERT_EQ(Give(pUnit, UnitOrders_Mount, H(pHorse)), 1);
        Turn();
        EXPECT_EQ(pHorse->GetClaimer(), pUnit); // claimed at the point
        const std::string what = pUnit->m_AnimationState == pUnit->ResolveAnimation(31) ? "climb"
                                 : pUnit->m_AnimationState == pUnit->ResolveAnimation(16) ? "ready"
                                 : pUnit->GetDisplacementTimeLeft() == 100 ? "slide"
                                                                          : "other";
        EXPECT_EQ(what, c.m_Expected);
        if (what == "slide") {
            EXPECT_EQ(pUnit->m_AnimationState, pUnit->ResolveAnimation(10));
        }
        // However it starts, it ends up on the horse.
        EXPECT_GT(TurnsUntil(40, [&] { return IsPaired(pUnit, pHorse); }), 0);
        EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Idle);
        EXPECT_FLOAT_EQ(pUnit->GetRadius(), pHorse->GetRadius());
        pUnit->Remove(0);
        pHorse->Remove(0);
        TurnsUntil(200, [&] { return !GetUnitByHandle(H(pUnit), 0) && !GetUnitByHandle(H(pHorse), 0); });
    }
}

TEST_F(UnitHorse, ChoosesTheMountingPoint) {
    // The horse at (50, 50): first point (51, 50), second (49, 50). The unit is too far from
    // either, so the choice shows in the move it pushes.
    struct Case {
        float m_X;
        int m_BlockFirst, m_BlockSecond;
        float m_ExpectedX;
    };
    const Case cases[] = {
        {48.0f, 0, 0, 49.0f}, // the second is closer and open
        {48.0f, 0, 1, 51.0f}, // closer but blocked
        {52.0f, 0, 0, 51.0f}, // the first is closer
        {52.0f, 1, 0, 49.0f}, // the first is blocked: the farther second
        {52.0f, 1, 1, 49.0f}, // both blocked: the second, as for a blocked first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_X + 10.0f * float(c.m_BlockFirst) + 100.0f * float(c.m_BlockSecond));
        m_Finder.m_Blocked.clear();
        if (c.m_BlockFirst) m_Finder.m_Blocked.push_back(K_Vector3(51.0f, 50.0f, 0.0f));
        if (c.m_BlockSecond) m_Finder.m_Blocked.push_back(K_Vector3(49.0f, 50.0f, 0.0f));
        Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
        Unit* pUnit = Create(1, 0, c.m_X, 47.0f);
        ASSERT_EQ(Give(pUnit, UnitOrders_Mount, H(pHorse)), 1);
        Turn();
        const UnitOrder* pMove = pUnit->GetCurrentOrder();
        ASSERT_EQ(pMove->m_Type, UnitOrders_Move);
        EXPECT_FLOAT_EQ(pMove->GetParamFloat(0), c.m_ExpectedX);
        EXPECT_FLOAT_EQ(pMove->GetParamFloat(1), 50.0f);
        EXPECT_EQ(GetMoveArrivalSlot(*pMove), kHorseApproachCallback);
        EXPECT_EQ(uint32_t(pMove->m_Params[8]), H(pHorse));
        EXPECT_EQ(pUnit->GetOrderByIndex(1)->m_Type, UnitOrders_Mount);
        EXPECT_FALSE(pHorse->GetClaimer()); // not yet: only at the point or in sight on the way
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pHorse);
    }
}

// A move keeps only its test's slot: every slot holds its test from the units' reset on, so a
// walk loaded into a program that never started such a walk still ends where it should.
TEST_F(UnitHorse, EveryArrivalTestIsInItsSlotFromTheUnitsReset) {
    for (int32_t slot = 0; slot < kArrivalCallbackCount; ++slot) gOrderManager.SetCallback(slot, nullptr);
    gUnitManager.Reset();
    for (int32_t slot = 0; slot < kArrivalCallbackCount; ++slot)
        EXPECT_NE(gOrderManager.GetCallback(slot), nullptr) << "slot " << slot;
    // The numbers saved games store.
    EXPECT_EQ(gOrderManager.GetCallback(3), &Unit::NearEntranceTest);
    EXPECT_EQ(gOrderManager.GetCallback(5), &Unit::CheckHorseOnApproach);
    EXPECT_EQ(gOrderManager.GetCallback(6), &Unit::CatchHorseArrivalTest);
}

TEST_F(UnitHorse, ClimbsOnFromTheSecondPointWithItsOwnAnimation) {
    m_Finder.m_Blocked.push_back(K_Vector3(51.0f, 50.0f, 0.0f));
    Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
    Unit* pUnit = Create(1, 0, 49.0f, 50.0f);
    ASSERT_EQ(Give(pUnit, UnitOrders_Mount, H(pHorse)), 1);
    Turn();
    EXPECT_EQ(pUnit->m_AnimationState, pUnit->ResolveAnimation(32));
    EXPECT_EQ(pHorse->m_AnimationState, pHorse->ResolveAnimation(39));
    EXPECT_GT(TurnsUntil(20, [&] { return IsPaired(pUnit, pHorse); }), 0);
}

TEST_F(UnitHorse, AMountOrderLetsGoOfTheHorseItClaimedBefore) {
    Unit* pOld = Create(79, 0, 20.0f, 20.0f);
    Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
    Unit* pUnit = Create(1, 0, 51.0f, 50.0f);
    pUnit->ClaimHorse(pOld);
    ASSERT_EQ(pOld->GetClaimer(), pUnit);
    ASSERT_EQ(Give(pUnit, UnitOrders_Mount, H(pHorse)), 1);
    EXPECT_GT(TurnsUntil(20, [&] { return IsPaired(pUnit, pHorse); }), 0);
    EXPECT_TRUE(IsFree(pOld));
    const int32_t state = pOld->GetCurrentOrder()->m_Params[1];
    EXPECT_TRUE(state == 23 || state == 24) << state; // released: a tame horse turns wild
}

TEST_F(UnitHorse, ATakenOrVanishedHorseEndsTheOrderWithoutAnotherInSight) {
    Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
    Unit* pOther = Create(1, 0, 30.0f, 30.0f);
    Unit* pUnit = Create(1, 0, 51.0f, 50.0f);
    ASSERT_EQ(pOther->MountAtOnce(H(pHorse)), 1);
    ASSERT_EQ(Give(pUnit, UnitOrders_Mount, H(pHorse)), 1);
    Turn();
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Idle);
    EXPECT_TRUE(IsPaired(pOther, pHorse));
    EXPECT_FALSE(pUnit->GetClaimedHorse());
}

TEST_F(UnitHorse, MountAtOnceActsOnlyOnAFreeLivingHorse) {
    struct Case {
        const char* m_Name;
        int m_Expected;
    };
    const Case cases[] = {{"free horse", 1},   {"unit dead", 0},       {"unit riding", 0},
                          {"horse ridden", 0}, {"horse claimed", 0},   {"horse dead", 0},
                          {"type 81", 0},      {"a soldier", 0},       {"no such handle", 0},
                          {"itself", 0},       {"horse on horse", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        const std::string name = c.m_Name;
        Unit* pHorse = Create(name == "type 81" ? 81 : name == "a soldier" ? 1 : 79, 0, 50.0f, 50.0f);
        Unit* pUnit = Create(name == "horse on horse" ? 79 : 1, 0, 55.0f, 50.0f);
        Unit* pThird = Create(1, 0, 60.0f, 50.0f);
        Unit* pSpare = Create(79, 0, 70.0f, 50.0f);
        uint32_t handle = H(pHorse);
        if (name == "unit dead") pUnit->Kill();
        if (name == "unit riding") {
            ASSERT_EQ(pUnit->MountAtOnce(H(pSpare)), 1);
        }
        if (name == "horse ridden") {
            ASSERT_EQ(pThird->MountAtOnce(H(pHorse)), 1);
        }
        if (name == "horse claimed") pThird->ClaimHorse(pHorse);
        if (name == "horse dead") pHorse->Kill();
        if (name == "no such handle") handle = 1999;
        if (name == "itself") handle = H(pUnit);
        EXPECT_EQ(pUnit->MountAtOnce(handle), c.m_Expected);
        if (c.m_Expected) {
            EXPECT_TRUE(IsPaired(pUnit, pHorse));
            EXPECT_EQ(BaseWord(pHorse, 1), 20); // waiting for its claimer
            EXPECT_EQ(uint32_t(BaseWord(pHorse, 0)), kNoHandle);
        } else if (name != "unit riding") {
            EXPECT_FALSE(pUnit->GetMount());
            EXPECT_NE(pHorse->GetRider(), pUnit);
        }
        if (name == "horse ridden") {
            EXPECT_TRUE(IsPaired(pThird, pHorse));
        }
        if (name == "horse claimed") {
            EXPECT_EQ(pHorse->GetClaimer(), pThird);
        }
        for (Unit* p : {pHorse, pUnit, pThird, pSpare}) gUnitManager.FreeUnit(p);
    }
}

TEST_F(UnitHorse, DismountedHorsesWanderOrTurnWild) {
    // A horse of a clan-2 player has coat 10 and wanders at once; others turn wild.
    for (const auto& [player, expected] : {std::pair{0, 23}, std::pair{2, 16}}) {
        SCOPED_TRACE(player);
        Unit* pHorse = Create(79, player, 50.0f, 50.0f);
        Unit* pUnit = Create(1, 0, 50.0f, 50.0f);
        ASSERT_EQ(pUnit->MountAtOnce(H(pHorse)), 1);
        ASSERT_EQ(Give(pUnit, UnitOrders_Dismount), 1);
        Turn();
        EXPECT_TRUE(IsFree(pUnit));
        EXPECT_TRUE(IsFree(pHorse));
        EXPECT_EQ(pHorse->GetCurrentOrder()->m_Params[1], expected);
        // After the animation (1 s) it settles on a free spot of its own.
        EXPECT_EQ(TurnsUntil(20, [&] { return pUnit->GetCurrentOrderType() != UnitOrders_Dismount; }), 10);
        EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Move);
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pHorse);
    }
}

TEST_F(UnitHorse, APeasantsDismountOnlyLetsItsPackHorseGo) {
    Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
    Unit* pPeasant = Create(5, 0, 52.0f, 50.0f);
    pPeasant->ClaimHorse(pHorse);
    ASSERT_TRUE(pHorse->IsPackHorse());
    const K_Vector3 before = pPeasant->m_Position;
    ASSERT_EQ(Give(pPeasant, UnitOrders_Dismount), 1);
    Turn();
    EXPECT_TRUE(IsFree(pHorse));
    EXPECT_TRUE(IsFree(pPeasant));
    EXPECT_EQ(pPeasant->GetCurrentOrderType(), UnitOrders_Idle);
    EXPECT_EQ(pPeasant->m_Position.x, before.x);
    EXPECT_EQ(pPeasant->m_Position.y, before.y);
}

TEST_F(UnitHorse, ARiderWhoseHorseDiesIsThrownAndLands) {
    Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
    Unit* pUnit = Create(1, 0, 50.0f, 50.0f);
    ASSERT_EQ(pUnit->MountAtOnce(H(pHorse)), 1);
    pHorse->Kill();
    // The pair ends at once; the rider, seated 0.25 behind the horse's root (its attachment bone
    // sits 0.25 ahead of its feet), is thrown three units ahead (+y) by its fall's third event.
    EXPECT_TRUE(IsFree(pUnit));
    EXPECT_TRUE(IsFree(pHorse));
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_ForcedDismount);
    EXPECT_GT(TurnsUntil(20, [&] { return pUnit->GetCurrentOrderType() == UnitOrders_Idle; }), 0);
    EXPECT_NEAR(pUnit->m_Position.y, 52.75f, 0.01f);
    EXPECT_NEAR(pUnit->m_Position.x, 50.0f, 0.01f);
}

TEST_F(UnitHorse, AThrownRiderLandsShortOfBlockedGround) {
    // (51, 53) lies in the blocked cell (25, 26): the walk back finds cell (25, 25) open.
    m_Finder.m_Blocked.push_back(K_Vector3(51.0f, 53.0f, 0.0f));
    Unit* pHorse = Create(79, 0, 51.0f, 50.0f);
    Unit* pUnit = Create(1, 0, 51.0f, 50.0f);
    ASSERT_EQ(pUnit->MountAtOnce(H(pHorse)), 1);
    pHorse->Kill();
    EXPECT_GT(TurnsUntil(20, [&] { return pUnit->GetCurrentOrderType() == UnitOrders_Idle; }), 0);
    EXPECT_NEAR(pUnit->m_Position.x, 51.0f, 0.01f);
    EXPECT_NEAR(pUnit->m_Position.y, 51.0f, 0.01f);
}

TEST_F(UnitHorse, ARiderDyingInTheSaddleFallsAndLiesUntilItsTimeIsUp) {
    Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
    Unit* pUnit = Create(1, 0, 50.0f, 50.0f);
    ASSERT_EQ(pUnit->MountAtOnce(H(pHorse)), 1);
    const uint32_t handle = H(pUnit);
    pUnit->Kill();
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_DieMounted);
    EXPECT_TRUE(IsFree(pHorse));
    EXPECT_EQ(pHorse->GetCurrentOrder()->m_Params[1], 23);
    // The death animation (1 s) starts on the next turn and ends ten turns later; the corpse
    // goes 11.5 s after that, not 11.5 s after the order began.
    Turn();
    const uint32_t started = gGameTimer.GetGameTime();
    const int turns = TurnsUntil(200, [&] { return !GetUnitByHandle(handle, 0); });
    ASSERT_GT(turns, 0);
    const uint32_t gone = started + uint32_t(turns) * GameTimer::kTurnStep;
    EXPECT_GT(gone, started + 1000 + 11500);
    EXPECT_LE(gone, started + 1000 + 11500 + 300);
}

// The links after every turn: pairs name each other with both flags and the claim, claims go
// both ways, followers match their leader, no link names a freed slot.
::testing::AssertionResult LinksHold() {
    const auto live = [](const Unit* p) { return p && p->m_Type != -1 && !p->m_Released; };
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) {
        Unit* p = gUnitManager.GetUnitByIndex(i);
        if (!p || p->m_Type == -1) continue;
        for (const Unit* q : {p->GetMount(), p->GetRider(), p->GetClaimer(), p->GetClaimedHorse()})
            if (q && !live(q)) return ::testing::AssertionFailure() << "slot " << i << " names a freed unit";
        if (Unit* m = p->GetMount())
            if (m->GetRider() != p || !p->m_Riding || !m->m_Riding || m->GetClaimer() != p ||
                p->GetClaimedHorse() != m)
                return ::testing::AssertionFailure() << "rider " << i << " and its mount disagree";
        if (Unit* r = p->GetRider())
            if (r->GetMount() != p) return ::testing::AssertionFailure() << "horse " << i << " rider";
        if (p->m_Riding && !p->GetMount() && !p->GetRider())
            return ::testing::AssertionFailure() << "unit " << i << " rides nothing";
        if (Unit* h = p->GetClaimedHorse())
            if (h->GetClaimer() != p) return ::testing::AssertionFailure() << "claim of " << i;
        if (Unit* c = p->GetClaimer())
            if (IsHorseType(p->m_Type) && c->GetClaimedHorse() != p)
                return ::testing::AssertionFailure() << "claimer of horse " << i;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(UnitHorse, PairsNeverDangleThroughRandomSequences) {
    int pairedTurns = 0;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&random](uint32_t n) { return uint32_t(random() % n); };
        std::vector<uint32_t> handles;
        const auto spawn = [&](int32_t type) {
            const float x = 40.0f + float(pick(20)), y = 40.0f + float(pick(20));
            if (Unit* p = Create(type, int32_t(pick(3)), x, y)) handles.push_back(H(p));
        };
        for (int i = 0; i < 4; ++i) spawn(1);
        for (int i = 0; i < 4; ++i) spawn(79);
        spawn(5);
        for (int step = 0; step < 80; ++step) {
            Unit* pA = GetUnitByHandle(handles[pick(uint32_t(handles.size()))], 0);
            Unit* pB = GetUnitByHandle(handles[pick(uint32_t(handles.size()))], 0);
            const uint32_t anyHandle = pick(4) == 0 ? pick(2100) : (pB ? H(pB) : kNoHandle);
            switch (pick(9)) {
            case 0:
            case 1:
                if (pA) Give(pA, UnitOrders_Mount, anyHandle);
                break;
            case 2:
                if (pA) Give(pA, UnitOrders_Dismount);
                break;
            case 3:
                if (pA) pA->MountAtOnce(anyHandle);
                break;
            case 4:
                if (pA && pick(3) == 0) pA->Kill();
                break;
            case 5:
                if (pA && pB && pA->IsPeasant() && pA->CanLeadHorse(pB)) pA->ClaimHorse(pB);
                break;
            case 6:
                if (pA) pA->ReleaseHorse();
                break;
            case 7:
                spawn(pick(2) ? 1 : 79); // into freed slots too
                break;
            default:
                break;
            }
            Turn();
            ASSERT_TRUE(LinksHold()) << "step " << step;
            for (uint32_t h : handles)
                if (Unit* p = GetUnitByHandle(h, 0); p && p->GetMount()) ++pairedTurns;
        }
        for (uint32_t h : handles)
            if (Unit* p = GetUnitByHandle(h, 0)) gUnitManager.FreeUnit(p);
        ASSERT_TRUE(LinksHold());
    }
    EXPECT_GT(pairedTurns, 500); // the sequences do ride
}

// Horse life. A seam that names a point near the spawn point, or none.
class WanderPoints : public HorseWorldSeam {
public:
    int PickWanderPoint(Unit*, K_Vector3& out) override {
        ++m_Asked;
        if (!m_Found) return 0;
        out = K_Vector3(60.0f, 60.0f, 0.0f);
        return 1;
    }
    int m_Found = 1, m_Asked = 0;
};

TEST_F(UnitHorse, ASpecialHorseDrainsARiderOfAnotherClan) {
    // Player 2's horse has coat 10. A rider of player 0 (clan 0) loses 0.0005 x 100 health a
    // turn: 0.0005 is 33 / 65536 in 16.16, so 3300 a turn; a rider of player 2 (clan 2) none.
    for (const auto& [player, perTurn] : {std::pair{0, 3300}, std::pair{2, 0}}) {
        SCOPED_TRACE(player);
        Unit* pHorse = Create(79, 2, 50.0f, 50.0f);
        ASSERT_EQ(pHorse->m_Coat, 10);
        Unit* pUnit = Create(1, player, 50.0f, 50.0f);
        ASSERT_EQ(pUnit->MountAtOnce(H(pHorse)), 1);
        const int32_t start = pUnit->m_Health;
        ASSERT_EQ(start, 100 << 16);
        Turn();
        Turn();
        EXPECT_EQ(start - pUnit->m_Health, 2 * perTurn);
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pHorse);
    }
}

TEST_F(UnitHorse, ASpecialHorseLosesHalfItsHealthWhenItsClansRiderDiesOnIt) {
    // The hero (85) is of clan 2 here. Dying on the horse costs it half its 100 health; getting
    // off in good order costs nothing.
    for (const int dies : {1, 0}) {
        SCOPED_TRACE(dies);
        Unit* pHorse = Create(79, 2, 50.0f, 50.0f);
        Unit* pUnit = Create(85, 0, 50.0f, 50.0f);
        ASSERT_EQ(pUnit->MountAtOnce(H(pHorse)), 1);
        if (dies) {
            pUnit->Kill();
        } else {
            ASSERT_EQ(Give(pUnit, UnitOrders_Dismount), 1);
            Turn();
        }
        EXPECT_TRUE(IsFree(pHorse));
        EXPECT_EQ(pHorse->m_Health, dies ? 50 << 16 : 100 << 16);
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pHorse);
    }
}

TEST_F(UnitHorse, AReleasedTameHorseTurnsWildAfterTheWait) {
    // World variables: the wait is 2 s. Coats 5..9 become 0..4 and coat 10 becomes 8.
    Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
    Unit* pUnit = Create(1, 0, 50.0f, 50.0f);
    pHorse->m_Coat = 7;
    ASSERT_EQ(pUnit->MountAtOnce(H(pHorse)), 1);
    ASSERT_EQ(Give(pUnit, UnitOrders_Dismount), 1);
    Turn();
    EXPECT_EQ(pHorse->GetCurrentOrder()->m_Params[1], 23);
    Turn();
    EXPECT_EQ(pHorse->GetCurrentOrder()->m_Params[1], 24);
    EXPECT_EQ(pHorse->m_ClanLook, 4);
    const int turns = TurnsUntil(40, [&] { return pHorse->GetCurrentOrder()->m_Params[1] == 16; });
    EXPECT_EQ(turns, 20);
    EXPECT_EQ(pHorse->m_Coat, 2);
    EXPECT_EQ(pHorse->m_Type, 81); // a wild horse of player 9, in its own slot
    EXPECT_EQ(pHorse->m_Player, 9);
    EXPECT_EQ(GetUnitByHandle(H(pHorse), 0), pHorse);
}

TEST_F(UnitHorse, OnlyWildHorsesWanderAndEachWalkDrawsItsInterval) {
    WanderPoints points;
    gHorseSeams.m_pWorld = &points;
    struct Case {
        int32_t m_Type;
        int m_Found;
        uint32_t m_Draws; // from the horse stream on the first turn
        int m_Moves;
    };
    // World variables: 4 s fixed and up to 3 s more.
    const Case cases[] = {{81, 1, 1, 1}, {81, 0, 0, 0}, {79, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Type * 10 + c.m_Found);
        points.m_Found = c.m_Found;
        Unit* pHorse = Create(c.m_Type, 9, 50.0f, 50.0f);
        pHorse->GetCurrentOrder()->m_Params[1] = 16;
        const uint32_t before = gHorseRand.GetDrawCount();
        Turn();
        EXPECT_EQ(gHorseRand.GetDrawCount() - before, c.m_Draws);
        EXPECT_EQ(pHorse->GetCurrentOrderType() == UnitOrders_Move, c.m_Moves == 1);
        if (c.m_Moves) {
            EXPECT_GE(pHorse->m_WanderInterval, 4000u);
            EXPECT_LE(pHorse->m_WanderInterval, 7000u);
            // No other walk, and no draw, before the interval has passed.
            pHorse->PopOrder();
            const uint32_t drawn = gHorseRand.GetDrawCount();
            for (uint32_t t = 100; t + 100 < pHorse->m_WanderInterval; t += 100) Turn();
            EXPECT_EQ(gHorseRand.GetDrawCount(), drawn);
            EXPECT_EQ(pHorse->GetCurrentOrderType(), UnitOrders_HorseLife);
            Turn();
            Turn();
            EXPECT_EQ(gHorseRand.GetDrawCount(), drawn + 1);
        }
        gUnitManager.FreeUnit(pHorse);
    }
}

TEST_F(UnitHorse, AHorseEnteringAStableLeavesTheWorldAfterItIsTakenIn) {
    struct Stable : HorseWorldSeam {
        int AddHorseToStable(uint32_t stable, Unit*) override { return stable == 7; }
        void CountHorseStabled(uint32_t) override { ++m_Counted; }
        int m_Counted = 0;
    } stable;
    gHorseSeams.m_pWorld = &stable;
    for (const uint32_t building : {7u, 8u}) {
        SCOPED_TRACE(building);
        Unit* pHorse = Create(81, 9, 50.0f, 50.0f);
        const uint32_t handle = H(pHorse);
        pHorse->GetCurrentOrder()->m_Params[0] = int32_t(building);
        pHorse->GetCurrentOrder()->m_Params[1] = 21;
        Turn();
        const uint32_t taken = gGameTimer.GetGameTime();
        if (building == 8) {
            EXPECT_EQ(pHorse->GetCurrentOrder()->m_Params[1], 16); // refused: back to the wild
            gUnitManager.FreeUnit(pHorse);
            continue;
        }
        EXPECT_EQ(stable.m_Counted, 1);
        const int turns = TurnsUntil(40, [&] { return !GetUnitByHandle(handle, 0); });
        EXPECT_EQ(taken + uint32_t(turns) * GameTimer::kTurnStep, taken + 1600);
    }
}

// Catching (order 13): P0 the horse, P1 the stable, P2 the state.
static int GiveCatch(Unit* pUnit, const Unit* pHorse) {
    UnitOrder order{};
    order.m_Type = UnitOrders_LeadHorse;
    order.m_Mode = kOrderModeNormal;
    order.m_Params[0] = int32_t(pHorse->GetHandle());
    order.m_Params[1] = int32_t(kNoHandle);
    order.m_Params[2] = 12;
    return pUnit->SetOrder(&order);
}

// The fixture's walkers plan no paths: catchers start at the horse's mounting point (its seat).
TEST_F(UnitHorse, AWildHorseBoltsFromTheFirstTryAndIsCaughtAtTheSecond) {
    Unit* pHorse = Create(81, 9, 50.0f, 50.0f);
    Unit* pPeasant = Create(5, 0, 50.0f, 49.7f);
    ASSERT_EQ(GiveCatch(pPeasant, pHorse), 1);
    // The bolt: three draws from the horse stream (angle, side, length), a walk 8 to 12 away at
    // 40 to 80 degrees from the line to the catcher.
    int bolts = 0;
    for (int t = 0; t < 400 && !pHorse->m_Tamed; ++t) {
        const uint32_t before = gHorseRand.GetDrawCount();
        const K_Vector3 from = pHorse->m_Position, catcher = pPeasant->m_Position;
        Turn();
        if (gHorseRand.GetDrawCount() == before) continue;
        ++bolts;
        EXPECT_EQ(gHorseRand.GetDrawCount() - before, 3u);
        ASSERT_EQ(pHorse->GetCurrentOrderType(), UnitOrders_Move);
        const UnitOrder* pMove = pHorse->GetCurrentOrder();
        const K_Vector3 to(pMove->GetParamFloat(0), pMove->GetParamFloat(1), 0.0f);
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        EXPECT_GE(length, 7.9f);
        EXPECT_LE(length, 12.1f);
        const float cx = catcher.x - from.x, cy = catcher.y - from.y;
        const float cosine = (dx * cx + dy * cy) / (length * std::sqrt(cx * cx + cy * cy));
        EXPECT_LE(cosine, K_CosF(39.9f * kPi / 180.0f));
        EXPECT_GE(cosine, K_CosF(80.1f * kPi / 180.0f));
    }
    EXPECT_EQ(bolts, 1);
    ASSERT_EQ(pHorse->m_Tamed, 1);
    EXPECT_EQ(pHorse->GetClaimer(), pPeasant);
    EXPECT_EQ(pPeasant->GetClaimedHorse(), pHorse);
    EXPECT_EQ(pHorse->m_Type, 81); // caught, a wild horse stays one until it is stabled
    EXPECT_EQ(BaseWord(pHorse, 1), 19);
    // Once its success (56) has played, it leads the horse to a stable (none here: it waits).
    const auto state = [&] {
        const int32_t index = pPeasant->FindOrderIndex(UnitOrders_LeadHorse, 1);
        return index < 0 ? -1 : pPeasant->GetOrderByIndex(uint32_t(index))->m_Params[2];
    };
    EXPECT_GT(TurnsUntil(20, [&] { return state() == 14; }), 0);
    EXPECT_EQ(pHorse->GetClaimer(), pPeasant);
}

TEST_F(UnitHorse, ATameHorseCaughtBecomesThePeasantsPackHorse) {
    Unit* pHorse = Create(79, 1, 50.0f, 50.0f);
    pHorse->m_Coat = 2;
    Unit* pPeasant = Create(5, 0, 50.0f, 49.7f);
    pPeasant->m_CatchesWild = 0;
    ASSERT_EQ(GiveCatch(pPeasant, pHorse), 1);
    TurnsUntil(400, [&] { return pHorse->GetClaimer() != nullptr; });
    ASSERT_EQ(pHorse->GetClaimer(), pPeasant);
    EXPECT_EQ(pHorse->m_Type, 79);
    EXPECT_EQ(pHorse->m_Player, 0);   // changed hands, kept its slot and handle
    EXPECT_EQ(pHorse->m_Coat, 7);     // a tame coat
    EXPECT_EQ(GetUnitByHandle(H(pHorse), 0), pHorse);
}

TEST_F(UnitHorse, AnInterruptedCatchLetsAnUntamedHorseGo) {
    // Claimed at the first contact, the wild horse goes back to wandering when the catcher is
    // given another order before it is tamed; a tamed one stays.
    for (const int tamed : {0, 1}) {
        SCOPED_TRACE(tamed);
        Unit* pHorse = Create(81, 9, 50.0f, 50.0f);
        Unit* pPeasant = Create(5, 0, 50.0f, 49.7f);
        ASSERT_EQ(GiveCatch(pPeasant, pHorse), 1);
        ASSERT_GT(TurnsUntil(400, [&] { return pHorse->GetClaimer() != nullptr; }), 0);
        pHorse->m_Tamed = tamed;
        ASSERT_EQ(pPeasant->OrderMove(60.0f, 60.0f, 1, 0, kOrderModeNormal, 0.5f), 1);
        EXPECT_EQ(pHorse->GetClaimer() == pPeasant, tamed == 1);
        EXPECT_EQ(pPeasant->GetClaimedHorse() == pHorse, tamed == 1);
        if (!tamed) {
            EXPECT_EQ(BaseWord(pHorse, 1), 16);
        }
        gUnitManager.FreeUnit(pPeasant);
        gUnitManager.FreeUnit(pHorse);
    }
}

} // namespace unit_horse_test
