// Target acquisition and the reactions to attacks on the small world: when units take targets
// by themselves, which target they take, how they strike back and who comes to help; and a
// battle of two small armies left to all of it, the same twice.
#include "../world/PathGeneratedMap.h"
#include "UnitCombatWorld.h"
#include "k_standard/K_SineTable.h"
#include "units/UnitSyncImage.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/SweepIndex.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace unit_combat_world;

namespace unit_target_test {

// Moves of the small world: straight toward the point or the object, 0.4 a turn, ending within
// the move's distance. (The units' own walking is not part of these tests.)
class StraightWalker : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit* pUnit, uint32_t) override {
        UnitOrder* pOrder = pUnit->GetCurrentOrder();
        if (!pOrder || pOrder->m_Type != UnitOrders_Move) return;
        K_Vector3 to(pOrder->GetParamFloat(0), pOrder->GetParamFloat(1), 0.0f);
        if (pOrder->m_Params[2] != -1) {
            WorldObject* pTarget =
                GetObjectByKindAndHandle(pOrder->m_Params[2], uint32_t(pOrder->m_Params[3]));
            if (!pTarget) {
                pUnit->PopOrder();
                return;
            }
            pTarget->GetPosition(to);
        }
        const float dx = to.x - pUnit->m_Position.x, dy = to.y - pUnit->m_Position.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d <= pOrder->GetParamFloat(4) || d <= 0.01f) {
            pUnit->PopOrder();
            return;
        }
        const float step = d < 0.4f ? d : 0.4f;
        pUnit->SetPosition(pUnit->m_Position.x + dx / d * step, pUnit->m_Position.y + dy / d * step,
                           0.0f);
    }
};

} // namespace unit_target_test

using unit_target_test::StraightWalker;

class UnitTargets : public CombatWorld {
protected:
    void SetUp() override {
        CombatWorld::SetUp();
        gUnitSeams.m_pOrders = &m_Walker;
        gMoveSeams.m_pPlayers = &m_Enemies;
    }
    void TearDown() override {
        ResetMoveSeams();
        CombatWorld::TearDown();
    }

    class Enemies : public MovePlayerSeam {
    public:
        int AreEnemies(int a, int b) override { return a != b && a != 9 && b != 9; }
    };
    StraightWalker m_Walker;
    Enemies m_Enemies;
};

// Kill times in seconds worked by hand: the sword deals 10 a swing and a swing lasts 1 s; the
// run (state 20) covers 4 a second.
TEST_F(UnitTargets, KillTimesAgainstHandValues) {
    Unit* pA = Create(1, 0, 30.0f, 30.0f);
    Unit* pB = Create(1, 2, 31.5f, 30.0f);
    Unit* pC = Create(1, 2, 30.0f, 40.0f);
    ASSERT_TRUE(pA && pB && pC);
    struct Case {
        Unit* m_pTarget;
        int m_Travel;
        float m_Seconds;
    };
    const Case cases[] = {
        {pB, 0, 10.0f},                 // 100 health at 10 a second
        {pB, 1, 1.5f / 4.0f + 3.5f},    // 1.5 away (past the reach of 1), adjacent: x 0.35
        {pC, 1, 10.0f / 4.0f + 10.0f},  // 10 away
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Unit::EstimateKillTime(pA, c.m_pTarget, 0, c.m_Travel), c.m_Seconds);
    // Without a ranged weapon: no kill at range.
    EXPECT_LT(Unit::EstimateKillTime(pA, pB, 1, 0), 0.0f);
    // The bow deals 5 a shot, a shot a second: 20 s for 100 health; an enemy inside the bow's
    // minimum of 3 costs 10000 more.
    Unit* pArcher = Create(30, 0, 60.0f, 60.0f);
    Unit* pNear = Create(1, 2, 62.0f, 60.0f);
    Unit* pInRange = Create(1, 2, 60.0f, 70.0f);
    ASSERT_TRUE(pArcher && pNear && pInRange);
    EXPECT_FLOAT_EQ(Unit::EstimateKillTime(pArcher, pInRange, 1, 1), 20.0f);
    EXPECT_FLOAT_EQ(Unit::EstimateKillTime(pArcher, pNear, 1, 1), 10000.0f + 20.0f);
}

// Fight ratings by hand: the share of the other's health a second of fighting takes, without the
// way there. The soldier (1, 100 health) swings a sword of 10 a second; the archer (30, 60
// health) also shoots a bow of 5 (damage kind 1) a second; the hero (85, 20 health) takes half
// of kind 1. A unit rates at least as high as the other against it exactly when it kills first.
TEST_F(UnitTargets, FightRatingsAgainstHandValues) {
    Unit* pSoldier = Create(1, 0, 30.0f, 30.0f);
    Unit* pFoe = Create(1, 2, 31.5f, 30.0f);
    Unit* pArcher = Create(30, 2, 30.0f, 40.0f);
    Unit* pHero = Create(85, 2, 40.0f, 30.0f);
    Unit* pHalf = Create(1, 2, 20.0f, 30.0f);
    Unit* pNoHealth = Create(1, 2, 30.0f, 20.0f);
    ASSERT_TRUE(pSoldier && pFoe && pArcher && pHero && pHalf && pNoHealth);
    pHalf->m_Health = 50 << 16;
    pNoHealth->m_Health = 0;
    struct Case {
        const char* m_pName;
        Unit* m_pUnit;
        Unit* m_pOther;
        int m_Ranged;
        float m_Rating;
    };
    const Case cases[] = {
        {"sword on a soldier: 10 s", pSoldier, pFoe, 0, 0.1f},
        {"sword on the archer: 6 s, however far", pSoldier, pArcher, 0, 1.0f / 6.0f},
        {"no bow: the sword instead", pSoldier, pFoe, 1, 0.1f},
        {"bow on a soldier: 20 s", pArcher, pSoldier, 1, 0.05f},
        {"the archer's sword: 10 s", pArcher, pSoldier, 0, 0.1f},
        {"bow on the hero, half of kind 1: 8 s", pArcher, pHero, 1, 0.125f},
        {"sword on the hero: 2 s", pSoldier, pHero, 0, 0.5f},
        {"half the health: 5 s", pSoldier, pHalf, 0, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pName);
        EXPECT_FLOAT_EQ(Unit::RateTarget(c.m_pUnit, c.m_pOther, c.m_Ranged), c.m_Rating);
    }
    EXPECT_EQ(Unit::RateTarget(pSoldier, pNoHealth, 0), std::numeric_limits<float>::max());
    EXPECT_EQ(Unit::RateTarget(pSoldier, nullptr, 0), 0.0f);
    // The archer with its bow against the soldier's sword: the soldier kills first.
    EXPECT_GT(Unit::RateTarget(pSoldier, pArcher, 0), Unit::RateTarget(pArcher, pSoldier, 1));
}

TEST_F(UnitTargets, ScansComeEverySixthTurnOrAtOnceWhenForced) {
    Unit* pA = Create(1, 0, 30.0f, 30.0f);
    Unit* pB = Create(1, 2, 33.0f, 30.0f);
    ASSERT_TRUE(pA && pB);
    pA->m_AcquisitionCounter = 2;
    pA->AcquireTargets(0);
    pA->AcquireTargets(0);
    EXPECT_NE(pA->GetCurrentOrderType(), UnitOrders_Attack);
    pA->AcquireTargets(0);
    ASSERT_EQ(pA->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(pA->m_AcquisitionCounter, 5);
    EXPECT_EQ(pA->GetCurrentOrder()->m_Params[5], 1); // automatic
    EXPECT_EQ(uint32_t(pA->GetCurrentOrder()->m_Params[3]), HandleOf(pB));

    // Forced: at once, whatever the counter.
    Unit* pC = Create(1, 0, 50.0f, 50.0f);
    Unit* pD = Create(1, 2, 53.0f, 50.0f);
    ASSERT_TRUE(pC && pD);
    pC->m_AcquisitionCounter = 4;
    pC->AcquireTargets(1);
    EXPECT_EQ(pC->GetCurrentOrderType(), UnitOrders_Attack);
}

TEST_F(UnitTargets, NoAutomaticTargetsWhenTheUnitMayNotTakeThem) {
    struct Case {
        const char* m_Name;
        int32_t m_Commanded, m_Mode, m_Type, m_OrderType; // order type 0: the unit's base
    };
    const Case cases[] = {{"commanded", 1, 1, 1, 0},
                          {"stop stance", 0, 2, 1, 0},
                          {"stop order", 0, 1, 1, UnitOrders_Stop},
                          {"peasant", 0, 1, 51, 0},
                          {"horse", 0, 1, 79, 0}};
    for (const Case& c : cases) {
        Unit* pA = Create(c.m_Type, 0, 30.0f, 30.0f);
        Unit* pB = Create(1, 2, 33.0f, 30.0f);
        ASSERT_TRUE(pA && pB) << c.m_Name;
        UnitOrder* pOrder = pA->GetCurrentOrder();
        pOrder->m_Commanded = c.m_Commanded;
        pOrder->m_Mode = c.m_Mode;
        if (c.m_OrderType) pOrder->m_Type = c.m_OrderType;
        const uint32_t count = pA->GetOrderCount();
        pA->AcquireTargets(1);
        EXPECT_EQ(pA->GetOrderCount(), count) << c.m_Name;
        gUnitManager.FreeUnit(pA);
        gUnitManager.FreeUnit(pB);
    }
}

// Two enemies equally far: the one the unit kills faster (less health) is taken, although it
// was made first and comes second in the sweep (x then y) order.
TEST_F(UnitTargets, TheEnemyKilledFastestAgainstItsThreatIsTaken) {
    Unit* pWeak = Create(1, 2, 34.0f, 30.0f);
    Unit* pStrong = Create(1, 2, 26.0f, 30.0f);
    Unit* pA = Create(1, 0, 30.0f, 30.0f);
    ASSERT_TRUE(pWeak && pStrong && pA);
    pWeak->m_Health = 30 << 16;
    pA->AcquireTargets(1);
    ASSERT_EQ(pA->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(uint32_t(pA->GetCurrentOrder()->m_Params[3]), HandleOf(pWeak));
    // Equal in everything: the first in sweep order (the smaller x) wins.
    Unit* pB = Create(1, 0, 60.0f, 60.0f);
    Unit* pLeft = Create(1, 2, 57.0f, 60.0f);
    Unit* pRight = Create(1, 2, 63.0f, 60.0f);
    ASSERT_TRUE(pB && pLeft && pRight);
    (void)pRight;
    pB->AcquireTargets(1);
    ASSERT_EQ(pB->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(uint32_t(pB->GetCurrentOrder()->m_Params[3]), HandleOf(pLeft));
}

// Clan 3's watchtower (the archer's clan): nothing closer than 6 (byte 180), 5 more reach
// (byte 184), no extra height (byte 188).
class TowerTargets : public UnitTargets {
protected:
    void ChangeClans(std::vector<Data_Clans>& clans) override {
        const float minimum = 6.0f, bonus = 5.0f;
        for (Data_Clans& c : clans)
            if (c.m_Id == 3) {
                std::memcpy(&c.m_TowerMinimumRange, &minimum, 4);
                std::memcpy(&c.m_TowerRangeBonus, &bonus, 4);
            }
    }
};

// An archer standing guard (mode 4: it shoots from where it stands) with an enemy 5 away and one
// 23 away (past the bow's 20): on the ground it takes the near one; in a watchtower the near one
// stands under the tower's minimum and the far one is in reach.
TEST_F(TowerTargets, AGarrisonedArcherReachesFartherButNotBelowItsTower) {
    for (int garrisoned : {0, 1}) {
        SCOPED_TRACE(garrisoned);
        const float x = garrisoned ? 60.0f : 20.0f;
        Unit* pArcher = Create(30, 0, x, 20.0f);
        Unit* pNear = Create(1, 2, x + 5.0f, 20.0f);
        Unit* pFar = Create(1, 2, x, 43.0f);
        ASSERT_TRUE(pArcher && pNear && pFar);
        pArcher->m_Garrisoned = garrisoned;
        pArcher->GetCurrentOrder()->m_Mode = 4;
        pArcher->AcquireTargets(1);
        ASSERT_EQ(pArcher->GetCurrentOrderType(), UnitOrders_Attack);
        EXPECT_EQ(uint32_t(pArcher->GetCurrentOrder()->m_Params[3]),
                  HandleOf(garrisoned ? pFar : pNear));
        pArcher->m_Garrisoned = 0;
    }
}

TEST_F(UnitTargets, AHitUnitStrikesBackAndItsNeighboursHelp) {
    m_Combat.m_HelpRadius = 10.0f;
    Unit* pVictim = Create(1, 0, 30.0f, 30.0f);
    Unit* pNeighbour = Create(1, 0, 35.0f, 30.0f);
    Unit* pFar = Create(1, 0, 60.0f, 30.0f);
    Unit* pAttacker = Create(30, 2, 30.0f, 45.0f);
    ASSERT_TRUE(pVictim && pNeighbour && pFar && pAttacker);
    pVictim->OnAttacked(pAttacker);
    for (Unit* p : {pVictim, pNeighbour}) {
        ASSERT_EQ(p->GetCurrentOrderType(), UnitOrders_Attack);
        EXPECT_EQ(uint32_t(p->GetCurrentOrder()->m_Params[3]), HandleOf(pAttacker));
        EXPECT_EQ(p->GetCurrentOrder()->m_Params[5], 1);
    }
    EXPECT_NE(pFar->GetCurrentOrderType(), UnitOrders_Attack);

    // In mode 4 nothing; a peasant is helped only by peasants.
    Unit* pGuard = Create(1, 0, 70.0f, 70.0f);
    ASSERT_TRUE(pGuard);
    pGuard->GetCurrentOrder()->m_Mode = 4;
    pGuard->OnAttacked(pAttacker);
    EXPECT_NE(pGuard->GetCurrentOrderType(), UnitOrders_Attack);
    Unit* pPeasant = Create(51, 0, 80.0f, 80.0f);
    Unit* pSoldier = Create(1, 0, 82.0f, 80.0f);
    Unit* pOtherPeasant = Create(51, 0, 80.0f, 82.0f);
    ASSERT_TRUE(pPeasant && pSoldier && pOtherPeasant);
    pPeasant->CallForHelp(pAttacker);
    EXPECT_NE(pSoldier->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(pOtherPeasant->GetCurrentOrderType(), UnitOrders_Attack);
}

TEST_F(UnitTargets, TheStandGroundFlagLastsWhileAnEnemyIsInSight) {
    Unit* pA = Create(1, 0, 30.0f, 30.0f);
    Unit* pB = Create(1, 2, 38.0f, 30.0f);
    ASSERT_TRUE(pA && pB);
    pA->m_StandGround = 1;
    pA->AcquireTargets(1);
    EXPECT_EQ(pA->m_StandGround, 1);
    // Held to its spot it reaches only half its range (at most 5): 8 away is too far.
    EXPECT_NE(pA->GetCurrentOrderType(), UnitOrders_Attack);
    gUnitManager.FreeUnit(pB);
    pA->AcquireTargets(1);
    EXPECT_EQ(pA->m_StandGround, 0);
}

namespace unit_target_test {

struct BattleResult {
    std::vector<Blow> m_Blows;
    std::vector<uint32_t> m_Image; // every unit's synchronised image at the end, word by word
    int m_Turns = 0;
    int m_Winner = -1;
    uint32_t m_Draws = 0; // of the units' random stream
};

} // namespace unit_target_test

using unit_target_test::BattleResult;

class UnitBattle : public UnitTargets {
protected:
    // The battle walks by the units' own moves: an open 100 x 100 map behind their finder, the
    // path pool and the destination index. A unit whose move has ended stops its walk here (the
    // idle order's behaviour is not part of these tests).
    class StopWhenIdle : public OrderStepSeam {
    public:
        void RunCurrentOrder(Unit* pUnit, uint32_t) override {
            if (pUnit->GetCurrentOrderType() != UnitOrders_Idle) return;
            if (pUnit->IsWalking() || pUnit->IsRunning()) pUnit->PlayAnimation(10, 0, 0);
            pUnit->m_MotionRecord.m_Velocity = K_Vector3();
            pUnit->m_MotionRecord.m_Speed = 0.0f;
        }
    };
    void SetUp() override {
        UnitTargets::SetUp();
        gUnitSeams.m_pOrders = &m_Idle;
        ASSERT_EQ(gSweepIndexes[kSweepMoveDestinations].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize,
                                                             kUnitPoolSize),
                  1);
        ASSERT_EQ(InitPathPool(100.0f, 100.0f), 1);
        InstallUnitPathingSeam();
        ASSERT_TRUE(m_Map.Generate(1, 50, 0, 1, 0, m_Dir.Native("open.bin")));
        m_pFinder = std::make_unique<SectorPathFinder>(&m_Map.m_Map, &m_Map.m_Grid, 100.0f, 100.0f);
        PathingWorld world;
        world.m_pUnits = &gSweepIndexes[kSweepUnits];
        world.m_pMoveDestinations = &gSweepIndexes[kSweepMoveDestinations];
        world.m_pWalkerFinder = m_pFinder.get();
        world.m_pWalkerMap = &m_Map.m_Map;
        world.m_MapWidth = world.m_MapHeight = 100.0f;
        SetPathingWorld(world);
        SetUnitSectorMap(0, &m_Map.m_Map);
    }
    void TearDown() override {
        SetUnitSectorMap(0, nullptr);
        m_pFinder.reset();
        SetPathingWorld(PathingWorld());
        ResetPathingSeam();
        ShutdownPathPool();
        UnitTargets::TearDown();
    }
    StopWhenIdle m_Idle;
    path_generated::GeneratedMap m_Map;
    std::unique_ptr<SectorPathFinder> m_pFinder;

    // 20 soldiers of player 0 against 20 of player 2 in two loose lines 6 apart, ordered to
    // attack at turn 0, then left to acquisition, retaliation and help. Local state that the
    // turn must not read is set when asked: the local selection marks, the view flags and
    // frames drawn between turns.
    BattleResult Fight(int localNoise) {
        BattleResult result;
        m_Combat.m_Blows.clear();
        m_Combat.m_HelpRadius = 8.0f;
        SeedRandomStreams(4321);
        m_Now = 0;
        gGameTimer.Start(0, GameTimer::kTurnStep);
        std::vector<Unit*> sides[2];
        for (int i = 0; i < 20; ++i) {
            sides[0].push_back(Create(1, 0, 20.0f + 2.5f * float(i), 40.0f + float(i % 3)));
            sides[1].push_back(Create(1, 2, 21.0f + 2.5f * float(19 - i), 46.0f + float(i % 2)));
        }
        for (int i = 0; i < 20; i += 2) sides[0][size_t(i)]->OrderAttack(sides[1][size_t(19 - i)], 1, 1, 0, 0);
        std::vector<uint32_t> handles[2];
        for (int s = 0; s < 2; ++s)
            for (Unit* p : sides[s]) handles[s].push_back(HandleOf(p));
        auto alive = [&](int s) {
            int n = 0;
            for (uint32_t h : handles[s]) {
                Unit* p = GetUnitByHandle(h, 0);
                if (p && !p->IsDeadOrDying()) ++n;
            }
            return n;
        };
        while (alive(0) && alive(1) && result.m_Turns < 3000) {
            if (localNoise) {
                for (int s = 0; s < 2; ++s)
                    for (uint32_t h : handles[s])
                        if (Unit* p = GetUnitByHandle(h, 0)) {
                            p->m_Selected = (result.m_Turns + int(h)) % 3 == 0;
                            p->m_InView = (result.m_Turns + int(h)) % 2;
                            // Frames drawn at irregular times between turns.
                            for (uint32_t f = 0; f < uint32_t(result.m_Turns % 4); ++f) {
                                const uint32_t frame = m_Now + 17 * f + uint32_t(result.m_Turns % 13);
                                p->m_Model.UpdateDisplay(frame);
                                p->m_Displacement.TakeForDrawing(frame);
                                p->m_Knockback.TakeForDrawing(frame);
                            }
                        }
            }
            Turn();
            ++result.m_Turns;
        }
        result.m_Winner = alive(0) ? 0 : (alive(1) ? 2 : -1);
        result.m_Blows = m_Combat.m_Blows;
        result.m_Draws = gUnitRand.GetDrawCount();
        for (int s = 0; s < 2; ++s)
            for (uint32_t h : handles[s])
                if (Unit* p = GetUnitByHandle(h, 0)) {
                    p->m_Selected = 0;
                    p->m_InView = 0;
                    UnitSyncImage image;
                    p->BuildSyncImage(image);
                    for (uint32_t w = 0; w < kUnitSyncImageWords; ++w) result.m_Image.push_back(image.GetWord(w));
                }
        gUnitManager.Shutdown();
        EXPECT_EQ(gUnitManager.Init(), 1);
        return result;
    }
};

TEST_F(UnitBattle, TwentyAgainstTwentyFightToTheEndTheSameWay) {
    const BattleResult first = Fight(0);
    ASSERT_LT(first.m_Turns, 3000);
    EXPECT_NE(first.m_Winner, -1);
    EXPECT_GT(first.m_Blows.size(), 100u);
    const BattleResult second = Fight(1);
    EXPECT_EQ(second.m_Turns, first.m_Turns);
    EXPECT_EQ(second.m_Winner, first.m_Winner);
    EXPECT_GT(first.m_Draws, 0u); // the duels circled
    EXPECT_EQ(second.m_Draws, first.m_Draws);
    ASSERT_EQ(second.m_Blows.size(), first.m_Blows.size());
    for (size_t i = 0; i < first.m_Blows.size(); ++i)
        ASSERT_EQ(second.m_Blows[i], first.m_Blows[i]) << "blow " << i << " at " << first.m_Blows[i].m_Time;
    ASSERT_EQ(second.m_Image.size(), first.m_Image.size());
    for (size_t i = 0; i < first.m_Image.size(); ++i)
        ASSERT_EQ(second.m_Image[i], first.m_Image[i])
            << "survivor " << i / kUnitSyncImageWords << " word " << i % kUnitSyncImageWords;
}

namespace unit_target_test {

// One number for a whole battle: its length, winner, draws, every blow and every survivor's
// image word (FNV-1a over the words).
uint32_t Digest(const BattleResult& r) {
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t word) {
        for (int b = 0; b < 4; ++b) h = (h ^ ((word >> (8 * b)) & 0xffu)) * 16777619u;
    };
    mix(uint32_t(r.m_Turns));
    mix(uint32_t(r.m_Winner));
    mix(r.m_Draws);
    for (const Blow& b : r.m_Blows) {
        mix(b.m_Time);
        mix(b.m_Attacker);
        mix(b.m_Victim);
        mix(uint32_t(b.m_VictimHealth));
    }
    for (uint32_t w : r.m_Image) mix(w);
    return h;
}

} // namespace unit_target_test

// The battle as it ends in every build, optimised or checked: a build whose floating point or
// evaluation order differs would desynchronise with the others. The value changes only with a
// change to the game's rules, which then says so.
TEST_F(UnitBattle, TwentyAgainstTwentyEndsAsCheckedIn) {
    const BattleResult battle = Fight(0);
    // The motion step's rules changed it (a fighter's indexed position moved only by its
    // displacement, the displacement taken before the animation advances): 43012411.
    EXPECT_EQ(unit_target_test::Digest(battle), 43012411u)
        << battle.m_Turns << " turns, " << battle.m_Blows.size() << " blows, " << battle.m_Draws << " draws";
}

namespace unit_target_test {

// The unit the attack a unit carries out is aimed at (its current order, or the one under the
// move that closes in), 0xFFFF when it has none.
uint32_t AttackedHandle(Unit* pUnit) {
    const UnitOrder* pOrder = pUnit->GetCurrentOrder();
    if (pOrder && pOrder->m_Type == UnitOrders_Move) pOrder = pUnit->GetOrderBelowCurrent();
    if (!pOrder || pOrder->m_Type != UnitOrders_Attack) return kNoHandle;
    return uint32_t(pOrder->m_Params[3]);
}

} // namespace unit_target_test

using unit_target_test::AttackedHandle;

// A soldier that kills its target in a commanded attack takes the next enemy in its sight,
// whoever struck first; with nobody left it stands idle.
TEST_F(UnitBattle, AfterAKillASoldierTakesTheNextEnemyInSight) {
    for (int strikesFirst = 0; strikesFirst < 2; ++strikesFirst) {
        SCOPED_TRACE(strikesFirst ? "the soldier struck first" : "the victim struck first");
        Unit* pA = Create(1, 0, 30.0f, 30.0f);
        Unit* pVictim = Create(1, 2, 31.5f, 30.0f);
        Unit* pNext = Create(1, 2, 40.0f, 30.0f);
        ASSERT_TRUE(pA && pVictim && pNext);
        pVictim->m_Health = 5 << 16; // one blow
        pNext->GetCurrentOrder()->m_Mode = 2; // waits where it stands
        if (strikesFirst)
            pA->OrderAttack(pVictim, 1, 1, 0, 0);
        else
            pVictim->OrderAttack(pA, 1, 1, 0, 0);
        int turns = 0;
        for (; turns < 50 && !pVictim->IsDeadOrDying(); ++turns) Turn();
        ASSERT_TRUE(pVictim->IsDeadOrDying());
        // One that engaged scans at once after the kill; one made to fight back at its next scan.
        const int scanWithin = strikesFirst ? 1 : 6;
        for (int i = 0; i < scanWithin && AttackedHandle(pA) != HandleOf(pNext); ++i) Turn();
        EXPECT_EQ(AttackedHandle(pA), HandleOf(pNext));
        pNext->KillOutright();
        for (int i = 0; i < 30; ++i) Turn();
        EXPECT_EQ(pA->GetCurrentOrderType(), UnitOrders_Idle);
        EXPECT_EQ(pA->GetOrderCount(), 1u);
        for (Unit* p : {pA, pVictim, pNext}) gUnitManager.FreeUnit(p);
    }
}

// An archer whose target dies lets its shot play out (order 26), then leaves it: it takes the
// next enemy in range, or stands idle when there is none.
TEST_F(UnitBattle, AfterItsTargetDiesAnArcherFinishesItsShotAndMovesOn) {
    InitSineTable(); // the free-spot search round the next target, as the game starts it
    for (int another = 0; another < 2; ++another) {
        SCOPED_TRACE(another ? "another enemy in range" : "nobody left");
        Unit* pArcher = Create(30, 0, 30.0f, 30.0f);
        Unit* pTarget = Create(1, 2, 40.0f, 30.0f);
        Unit* pNext = another ? Create(1, 2, 42.0f, 34.0f) : nullptr;
        ASSERT_TRUE(pArcher && pTarget);
        for (Unit* p : {pTarget, pNext})
            if (p) p->GetCurrentOrder()->m_Mode = 2;
        pArcher->OrderAttack(pTarget, 1, 1, 0, 0);
        for (int i = 0; i < 10 && !pArcher->m_EngagePoint; ++i) Turn();
        ASSERT_EQ(pArcher->m_EngagePoint, 1);
        Turn();
        Turn();
        Turn(); // mid-shot
        pTarget->KillOutright();
        Turn();
        EXPECT_EQ(pArcher->GetCurrentOrderType(), UnitOrders_FinishSwing);
        int turns = 0;
        for (; turns < 30 && pArcher->GetCurrentOrderType() == UnitOrders_FinishSwing; ++turns) Turn();
        EXPECT_LE(turns, 10); // at most the rest of a one-second shot
        for (int i = 0; i < 6 && AttackedHandle(pArcher) == kNoHandle; ++i) Turn();
        if (another) {
            EXPECT_EQ(AttackedHandle(pArcher), HandleOf(pNext));
        } else {
            EXPECT_EQ(pArcher->GetCurrentOrderType(), UnitOrders_Idle);
            EXPECT_EQ(pArcher->GetOrderCount(), 1u);
        }
        for (Unit* p : {pArcher, pTarget, pNext})
            if (p) gUnitManager.FreeUnit(p);
    }
}

// An archer with an enemy closer than its bow's 3 fights it hand to hand while the enemy has a
// free attacker slot; when its slots are full the archer steps back into the bow's ring.
TEST_F(UnitBattle, AnArcherTooCloseToATargetWithFullSlotsBacksOffIntoItsRange) {
    InitSineTable(); // the free-spot search, as the game starts it
    for (int full = 0; full < 2; ++full) {
        SCOPED_TRACE(full ? "the target's one slot taken" : "a slot free");
        m_Combat.m_MaxAttackers = full ? 1 : 2;
        const float y = full ? 50.0f : 20.0f;
        Unit* pTarget = Create(1, 2, 50.0f, y);
        Unit* pFirst = Create(1, 0, 51.5f, y);
        Unit* pArcher = Create(30, 0, 50.0f, y - 2.0f);
        ASSERT_TRUE(pTarget && pFirst && pArcher);
        pTarget->GetCurrentOrder()->m_Mode = 2;
        ASSERT_EQ(pFirst->Engage(pTarget), 1);
        ASSERT_EQ(pArcher->OrderAttack(pTarget, 1, 1, 0, 0), 1);
        Turn();
        if (!full) {
            EXPECT_EQ(pArcher->m_Engaged, 1); // hand to hand
            continue;
        }
        ASSERT_EQ(pArcher->GetCurrentOrderType(), UnitOrders_Move);
        const UnitOrder* pMove = pArcher->GetCurrentOrder();
        const float dx = pMove->GetParamFloat(0) - 50.0f, dy = pMove->GetParamFloat(1) - y;
        const float d = std::sqrt(dx * dx + dy * dy);
        EXPECT_GE(d, 3.0f);
        EXPECT_LE(d, 20.0f);
        EXPECT_EQ(pArcher->m_Engaged, 0);
    }
}
