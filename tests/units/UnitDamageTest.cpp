// Damage, death and removal, and the blows of the attack animations, on the small world. The
// 16.16 values are worked by hand: FloatToFixed(f) = trunc(f x 65536 + 0.5) and a product is
// (a x b) >> 16.
#include "UnitCombatWorld.h"

#include "units/PlayerSelections.h"
#include "units/RiziruGear.h"

#include <vector>

using namespace unit_combat_world;

namespace {
constexpr int32_t kOne = 65536;
} // namespace

class UnitDamage : public CombatWorld {
protected:
    // The rider sits on the horse, as the mounting order leaves them.
    void Seat(Unit* pRider, Unit* pHorse) {
        pRider->m_pMount = pHorse;
        pRider->m_Riding = 1;
        pRider->m_pClaimedHorse = pHorse;
        pHorse->m_pRider = pRider;
        pHorse->m_pClaimer = pRider;
    }
};

TEST_F(UnitDamage, TakeDamageInSixteenSixteen) {
    struct Case {
        const char* m_Name;
        int32_t m_Type;
        int32_t m_Health; // before the hit
        int32_t m_HitHealth, m_HitStamina, m_Kind;
        float m_Rain, m_Difficulty;
        int32_t m_Dealt, m_HealthAfter, m_StaminaAfter, m_Knockdown;
    };
    const int32_t full = 100 * kOne, stamina = 50 * kOne;
    const Case cases[] = {
        {"plain", 1, full, 10 * kOne, 0, 0, 0.0f, 1.0f, 655360, full - 655360, stamina, 0},
        // Kind 1 on the hero: x 0.5 (32768).
        {"defence", 85, 20 * kOne, 10 * kOne, 0, 1, 0.0f, 1.0f, 327680, 983040, stamina, 0},
        // Full rain on kind 3: x 0.7 (45875) first, then the hero's defence x 2 (131072); the
        // stamina is not rained on: 4 x 2.
        {"rain", 85, 20 * kOne, 10 * kOne, 4 * kOne, 3, 1.0f, 1.0f, 917500 + 524288,
         1310720 - 917500, stamina - 524288, 0},
        // The rain's truncation comes before the defence's: 65537 x 45875 >> 16 = 45875, x 2 =
        // 91750 (the defence first would give 131074, then 91751).
        {"rain truncated first", 85, 20 * kOne, 65537, 0, 3, 1.0f, 1.0f, 91750, 1310720 - 91750,
         stamina, 0},
        // Difficulty 0.5 (32768) on both.
        {"difficulty", 1, full, 10 * kOne, 2 * kOne, 0, 0.0f, 0.5f, 327680 + 65536, full - 327680,
         stamina - 65536, 0},
        // 12 on 5 left of 20: 5 taken plus the stamina; kinds 0, 2, 4 knock down.
        {"knockdown 0", 85, 5 * kOne, 12 * kOne, 3 * kOne, 0, 0.0f, 1.0f, 8 * kOne, -7 * kOne,
         stamina - 3 * kOne, 1},
        {"knockdown 2", 85, 5 * kOne, 12 * kOne, 3 * kOne, 2, 0.0f, 1.0f, 8 * kOne, -7 * kOne,
         stamina - 3 * kOne, 1},
        {"no knockdown 5", 85, 5 * kOne, 12 * kOne, 3 * kOne, 5, 0.0f, 1.0f, 8 * kOne, -7 * kOne,
         stamina - 3 * kOne, 0},
    };
    for (const Case& c : cases) {
        m_Combat.m_Rain = c.m_Rain;
        m_Combat.m_Difficulty = c.m_Difficulty;
        Unit* pUnit = Create(c.m_Type, 0, 30.0f, 30.0f);
        ASSERT_TRUE(pUnit) << c.m_Name;
        pUnit->m_Health = c.m_Health;
        pUnit->m_Stamina = stamina;
        const int32_t dealt = pUnit->TakeDamage(2, nullptr, c.m_HitHealth, c.m_HitStamina, c.m_Kind,
                                                pUnit->m_Position, K_Vector3(1.0f, 0.0f, 0.0f), 0,
                                                0, 0);
        EXPECT_EQ(dealt, c.m_Dealt) << c.m_Name;
        EXPECT_EQ(pUnit->m_Health, c.m_HealthAfter) << c.m_Name;
        EXPECT_EQ(pUnit->m_Stamina, c.m_StaminaAfter) << c.m_Name;
        EXPECT_EQ(pUnit->m_HitRecord.m_Hit, c.m_Knockdown) << c.m_Name;
        gUnitManager.FreeUnit(pUnit);
    }
}

// The script's flag, or the warding gear (type 14) while it is switched on, lets hits and losses
// pass the unit by; the same gear switched off, or other gear switched on, does not.
TEST_F(UnitDamage, AnInvulnerableUnitTakesNoLoss) {
    riziru_gear_globals::BuildRiziruGearManager();
    ASSERT_EQ(gRiziruGearManager.Init(), 1);
    struct Case {
        const char* m_Name;
        int32_t m_Flag, m_GearType, m_GearActive;
        int m_Spared;
    };
    const Case cases[] = {
        {"flag", 1, -1, 0, 1},
        {"warding gear on", 0, 14, 1, 1},
        {"warding gear off", 0, 14, 0, 0},
        {"other gear on", 0, 13, 1, 0},
        {"none", 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Unit* pUnit = Create(1, 0, 30.0f, 30.0f);
        ASSERT_TRUE(pUnit) << c.m_Name;
        pUnit->m_Invulnerable = c.m_Flag;
        if (c.m_GearType != -1) {
            pUnit->m_pRiziruGear = gRiziruGearManager.CreateRiziruGear(c.m_GearType, pUnit, -1);
            ASSERT_TRUE(pUnit->m_pRiziruGear) << c.m_Name;
            pUnit->m_pRiziruGear->m_Active = c.m_GearActive;
        }
        EXPECT_EQ(pUnit->IsInvulnerable(), c.m_Spared) << c.m_Name;
        const int32_t health = pUnit->m_Health;
        const int32_t dealt = pUnit->TakeDamage(2, nullptr, 10 * kOne, 0, 0, pUnit->m_Position,
                                                K_Vector3(1.0f, 0.0f, 0.0f), 0, 0, 0);
        EXPECT_EQ(dealt, c.m_Spared ? 0 : 10 * kOne) << c.m_Name;
        pUnit->ChangeHealth(-kOne);
        EXPECT_EQ(pUnit->m_Health, c.m_Spared ? health : health - 11 * kOne) << c.m_Name;
        pUnit->ChangeHealth(-health);
        EXPECT_EQ(pUnit->IsDeadOrDying(), c.m_Spared ? 0 : 1) << c.m_Name;
        if (pUnit->m_pRiziruGear) gRiziruGearManager.ReleaseRiziruGear(pUnit->m_pRiziruGear);
        pUnit->m_pRiziruGear = nullptr;
        gUnitManager.FreeUnit(pUnit);
    }
    gRiziruGearManager.Shutdown();
    riziru_gear_globals::DestroyRiziruGearManager();
}

TEST_F(UnitDamage, ABurningHitDealsItsImmediatePartAndKeepsTheRest) {
    Unit* pUnit = Create(1, 0, 30.0f, 30.0f);
    ASSERT_TRUE(pUnit);
    // 10 with 0.2 at once: 655360 x 13107 >> 16 = 131070 now, 524290 left over the default 5 s.
    EXPECT_EQ(pUnit->TakeDamage(2, nullptr, 10 * kOne, 0, 0, pUnit->m_Position, K_Vector3(), 1, 0, 0),
              131070);
    EXPECT_EQ(pUnit->m_Burning, 1);
    EXPECT_EQ(pUnit->m_BurnDamageLeft, 524290);
    EXPECT_EQ(pUnit->m_BurnTimeLeft, 5 * kOne);
    // Already burning: only the immediate part, the burn goes on as it was.
    pUnit->TakeDamage(2, nullptr, 10 * kOne, 0, 0, pUnit->m_Position, K_Vector3(), 1, 0, 0);
    EXPECT_EQ(pUnit->m_BurnDamageLeft, 524290);
    EXPECT_EQ(pUnit->m_Health, 100 * kOne - 2 * 131070);
}

TEST_F(UnitDamage, PointsAndStatisticsAsTheSeamsRecordThem) {
    // A peasant of player 2 (clan 2: yin) with 10 yin points deals x (1 + 0.1 x 10) = x 2.
    m_Combat.m_PointsPlayer = 2;
    m_Combat.m_PointsYang = 0;
    m_Combat.m_Points = 10;
    Unit* pPeasant = Create(51, 2, 30.0f, 30.0f);
    Unit* pHero = Create(85, 0, 31.0f, 30.0f);
    ASSERT_TRUE(pPeasant && pHero);
    EXPECT_EQ(pHero->TakeDamage(2, pPeasant, 5 * kOne, 0, 0, pHero->m_Position, K_Vector3(), 0, 0, 0),
              10 * kOne);
    ASSERT_EQ(m_Combat.m_Taken.size(), 1u);
    EXPECT_EQ(m_Combat.m_Taken[0], std::make_pair(0, 10 * kOne));
    ASSERT_EQ(m_Combat.m_PeasantEarned.size(), 1u);
    EXPECT_EQ(m_Combat.m_PeasantEarned[0], std::make_pair(2, 10 * kOne));
    EXPECT_EQ(m_Combat.m_Killed, 0);
    // The rest of its 20 health: the kill counts once, the hero kill too, the loss once.
    pHero->TakeDamage(2, pPeasant, 6 * kOne, 0, 0, pHero->m_Position, K_Vector3(), 0, 0, 0);
    EXPECT_TRUE(pHero->IsDeadOrDying());
    EXPECT_EQ(m_Combat.m_Killed, 1);
    EXPECT_EQ(m_Combat.m_HeroesKilled, 1);
    EXPECT_EQ(m_Combat.m_Lost, 1);
    ASSERT_EQ(m_Combat.m_KillValues.size(), 1u);
    EXPECT_EQ(m_Combat.m_KillValues[0], std::make_pair(2, 85));
    // A dead unit takes nothing more and nothing more is counted.
    pHero->TakeDamage(2, pPeasant, 6 * kOne, 0, 0, pHero->m_Position, K_Vector3(), 0, 0, 0);
    EXPECT_EQ(m_Combat.m_Killed, 1);
    EXPECT_EQ(m_Combat.m_Lost, 1);
}

TEST_F(UnitDamage, ARiderAndItsHorseShareAHit) {
    Unit* pHorse = Create(79, 0, 30.0f, 30.0f);
    Unit* pRider = Create(1, 0, 30.0f, 30.0f);
    Unit* pSwordsman = Create(1, 2, 32.0f, 30.0f);
    Unit* pArcher = Create(30, 2, 40.0f, 30.0f);
    ASSERT_TRUE(pHorse && pRider && pSwordsman && pArcher);
    Seat(pRider, pHorse);
    const int32_t horseHealth = pHorse->m_Health, riderHealth = pRider->m_Health;
    // A sword alone: the rider's share is that of the missing ranged weapon, 0.
    pRider->TakeDamage(2, pSwordsman, 10 * kOne, 0, 0, pRider->m_Position, K_Vector3(), 0, 0, 0);
    EXPECT_EQ(pRider->m_Health, riderHealth);
    EXPECT_EQ(pHorse->m_Health, horseHealth - 10 * kOne);
    // The bow's share 0.3 (kind 1 is not the sword's): the rider 655360 x 19661 >> 16 = 196610,
    // the horse x 0.7 (45875) = 458750.
    pRider->TakeDamage(2, pArcher, 10 * kOne, 0, 1, pRider->m_Position, K_Vector3(), 0, 0, 0);
    EXPECT_EQ(pRider->m_Health, riderHealth - 196610);
    EXPECT_EQ(pHorse->m_Health, horseHealth - 10 * kOne - 458750);
}

TEST_F(UnitDamage, KillGivesTheDyingOrderAndUndoesTheTies) {
    PlayerSelections selections;
    gCombatSeams.m_pSelections = &selections;
    Unit* pHorse = Create(79, 0, 30.0f, 30.0f);
    Unit* pRider = Create(1, 0, 30.0f, 30.0f);
    Unit* pEnemy = Create(1, 2, 31.5f, 30.0f);
    ASSERT_TRUE(pHorse && pRider && pEnemy);
    Seat(pRider, pHorse);
    selections.AddToPlayerSelection(0, pHorse);
    ASSERT_EQ(pEnemy->Engage(pRider), 1);
    ASSERT_EQ(pRider->m_Engaged, 1); // it fights back
    ASSERT_EQ(pEnemy->GetAttackerCount(), 1u);

    // The horse dies: its rider is forced off and lets go of its fight, the claim is gone.
    pHorse->KillOutright();
    EXPECT_EQ(pHorse->GetCurrentOrderType(), UnitOrders_Die);
    EXPECT_EQ(pRider->GetCurrentOrderType(), UnitOrders_ForcedDismount);
    EXPECT_EQ(pRider->GetCurrentOrder()->m_Commanded, 1);
    EXPECT_EQ(pRider->m_pClaimedHorse, nullptr);
    EXPECT_EQ(pHorse->m_pClaimer, nullptr);
    EXPECT_EQ(pRider->m_Engaged, 0);
    EXPECT_EQ(pEnemy->GetAttackerCount(), 0u);
    EXPECT_EQ(selections.IsInPlayerSelection(pHorse, 0), 0);
    EXPECT_EQ(m_Combat.m_ManagersTold, 1);
    // Killing again does nothing.
    pHorse->Kill();
    EXPECT_EQ(m_Combat.m_ManagersTold, 1);

    // A rider dies riding: the dying order 47, and the horse it claimed is let go.
    Unit* pHorse2 = Create(79, 0, 35.0f, 30.0f);
    Unit* pRider2 = Create(1, 0, 35.0f, 30.0f);
    ASSERT_TRUE(pHorse2 && pRider2);
    Seat(pRider2, pHorse2);
    pRider2->Kill();
    EXPECT_EQ(pRider2->GetCurrentOrderType(), UnitOrders_DieMounted);
    EXPECT_EQ(pHorse2->m_pClaimer, nullptr);
    gCombatSeams.m_pSelections = nullptr;
}

TEST_F(UnitDamage, AFollowerListThatDoesNotShrinkCannotHoldTheKill) {
    Unit* pUnit = Create(1, 0, 30.0f, 30.0f);
    Unit* pOther = Create(82, 9, 32.0f, 30.0f);
    ASSERT_TRUE(pUnit && pOther);
    // A follower that names another leader: telling it to leave changes nothing of the list.
    pUnit->m_Followers.AddTail(pOther);
    pUnit->m_Followers.AddTail(pOther);
    pUnit->Kill();
    EXPECT_EQ(pUnit->m_Followers.GetCount(), 0u);
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Die);
}

TEST_F(UnitDamage, AHitRecordWithoutMaximumHealthHasFullStrength) {
    Unit* pUnit = Create(1, 0, 30.0f, 30.0f);
    ASSERT_TRUE(pUnit);
    pUnit->RecordHit(K_Vector3(0.0f, 1.0f, 0.0f), 14 * kOne);
    // (14 - 10) / (15 - 10) of max health 100.
    EXPECT_FLOAT_EQ(pUnit->m_HitRecord.m_Strength, 0.8f);
    pUnit->SetTypeRecord(nullptr); // a type without a row: max health 0
    pUnit->RecordHit(K_Vector3(0.0f, 1.0f, 0.0f), 14 * kOne);
    EXPECT_FLOAT_EQ(pUnit->m_HitRecord.m_Strength, 1.0f);
}

TEST_F(UnitDamage, TheDeadLieTheirTimeAndTheSlotIsFreed) {
    Unit* pUnit = Create(1, 0, 30.0f, 30.0f);
    ASSERT_TRUE(pUnit);
    const uint32_t handle = HandleOf(pUnit);
    pUnit->KillOutright();
    uint32_t down = 0;
    for (int turn = 0; turn < 200 && !down; ++turn) {
        Turn();
        if (pUnit->m_DeathStarted == 2) down = gGameTimer.GetGameTime();
    }
    ASSERT_NE(down, 0u);
    while (gGameTimer.GetGameTime() < down + 11500) {
        Turn();
        ASSERT_NE(GetUnitByHandle(handle, 0), nullptr) << gGameTimer.GetGameTime() - down;
    }
    Turn();
    EXPECT_EQ(GetUnitByHandle(handle, 0), nullptr);
}

TEST_F(UnitDamage, BlowsFollowTheWeaponAndTheStateOfTheStriker) {
    Unit* pA = Create(30, 0, 30.0f, 30.0f); // sword and bow
    Unit* pB = Create(1, 2, 31.5f, 30.0f);
    ASSERT_TRUE(pA && pB);
    const int32_t full = pB->m_Health;
    // Neither engaged nor firing, the sword does not splash: no blow.
    pA->m_AttackTarget = HandleOf(pB);
    pA->m_AttackTargetKind = 0;
    pA->StrikeBlow(kOne, -1, -1);
    EXPECT_EQ(pB->m_Health, full);
    // Engaged: the sword at half strength deals 5.
    pA->m_Engaged = 1;
    pA->StrikeBlow(kOne / 2, -1, -1);
    EXPECT_EQ(pB->m_Health, full - 5 * kOne);
    // Firing: the bow's 5.
    pA->m_Engaged = 0;
    pA->m_EngagePoint = 1;
    pA->StrikeBlow(kOne, -1, -1);
    EXPECT_EQ(pB->m_Health, full - 10 * kOne);
}

// Two soldiers told to fight each other fight to the end: the blows land as the swings reach
// their events (one a second each), the dead one is removed, and a second game gives the same
// blows at the same times from its start.
TEST_F(UnitDamage, ADuelIsFoughtToTheEndTheSameWayTwice) {
    auto fight = [&](std::vector<Blow>& blows, int32_t& survivorHealth, uint32_t& survivor) {
        m_Combat.m_Blows.clear();
        SeedRandomStreams(77);
        const uint32_t start = gGameTimer.GetGameTime();
        Unit* pA = Create(1, 0, 40.0f, 40.0f);
        Unit* pB = Create(1, 2, 41.2f, 40.5f);
        ASSERT_TRUE(pA && pB);
        pB->m_Health = 60 * kOne; // so that A wins
        const uint32_t a = HandleOf(pA), b = HandleOf(pB);
        ASSERT_EQ(pA->OrderAttack(pB, 1, 1, 0, 0), 1);
        int turns = 0;
        while (GetUnitByHandle(a, 0) && GetUnitByHandle(b, 0) && turns < 2000) {
            Turn();
            ++turns;
        }
        ASSERT_LT(turns, 2000);
        Unit* pLeft = GetUnitByHandle(a, 0) ? GetUnitByHandle(a, 0) : GetUnitByHandle(b, 0);
        ASSERT_TRUE(pLeft);
        survivor = HandleOf(pLeft);
        survivorHealth = pLeft->m_Health;
        blows = m_Combat.m_Blows;
        for (Blow& blow : blows) blow.m_Time -= start;
        gUnitManager.FreeUnit(pLeft);
    };
    std::vector<Blow> first, second;
    int32_t health1 = 0, health2 = 0;
    uint32_t survivor1 = 0, survivor2 = 0;
    fight(first, health1, survivor1);
    ASSERT_FALSE(HasFatalFailure());
    // Both strike 10 a swing. B, made to fight back in the turn A engages, swings first; with
    // 60 it falls to A's sixth blow, after its own sixth left A with 40.
    ASSERT_EQ(first.size(), 12u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].m_Attacker, first[i % 2].m_Attacker) << i;
    EXPECT_EQ(first.back().m_VictimHealth, 0);
    EXPECT_EQ(health1, 40 * kOne);
    gUnitManager.Shutdown();
    ASSERT_EQ(gUnitManager.Init(), 1);
    fight(second, health2, survivor2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(health1, health2);
    EXPECT_EQ(survivor1, survivor2);
}

namespace {
struct SentEvent {
    uint32_t id;
    std::vector<uint8_t> args;
};
std::vector<SentEvent> gSentEvents;
int RecordEvent(uint32_t id, const uint8_t* args, uint32_t length, WorldObject*) {
    gSentEvents.push_back(SentEvent{id, std::vector<uint8_t>(args, args + length)});
    return 1;
}
} // namespace

// Commands of none, one, two and twelve argument words (a burst's six pieces and six bones)
// reach the tool-script table with exactly their words, in the order the swing passes them.
TEST_F(UnitDamage, AnimationEventsSendTheirOwnNumberOfWords) {
    UnitModelDefinition chanter = unit_test_world::SoldierModel("Chanter");
    UnitModelVariant& swing = chanter.m_Animations[0].m_Variants[0];
    swing.m_Events[0] = UnitModelEvent{16, 0.2f, 1.0f, -1, 607, 1};
    swing.m_Events[1] = UnitModelEvent{11, 0.3f, 1.0f, -1, -1, 0};
    swing.m_Events[2] = UnitModelEvent{18, 0.4f, 0.5f, -1, 1, 2};
    UnitModelEvent burst{17, 0.45f, 0.0f, -1, 1, kUnitModelEventWords};
    for (uint32_t w = 2; w < kUnitModelEventWords; ++w) burst.m_MoreWords[w - 2] = w;
    swing.m_Events[3] = burst;
    ASSERT_EQ(UnitModel::AddDefinition(chanter), 1);
    for (uint32_t id : {11u, 16u, 17u, 18u}) ToolScript::SetHandler(id, RecordEvent);
    Unit* pA = Create(1, 0, 30.0f, 30.0f);
    ASSERT_NE(pA, nullptr);
    ASSERT_EQ(pA->m_Model.Init("Chanter"), 1);
    const uint32_t now = gGameTimer.GetGameTime();
    pA->m_Model.SetAnimation(0, 0, now, -1);
    gSentEvents.clear();
    pA->m_Model.UpdateAnimation(now + 500);
    pA->RunAnimationEvents();
    ASSERT_EQ(gSentEvents.size(), 4u);
    EXPECT_EQ(gSentEvents[0].id, 16u);
    EXPECT_EQ(gSentEvents[0].args, (std::vector<uint8_t>{0x5f, 0x02, 0, 0}));
    EXPECT_EQ(gSentEvents[1].id, 11u);
    EXPECT_TRUE(gSentEvents[1].args.empty());
    EXPECT_EQ(gSentEvents[2].id, 18u);
    EXPECT_EQ(gSentEvents[2].args, (std::vector<uint8_t>{0, 0, 0, 0x3f, 1, 0, 0, 0}));
    EXPECT_EQ(gSentEvents[3].id, 17u);
    std::vector<uint8_t> burstWords; // words 0..11: 0, the bone 1, then 2..11
    for (uint32_t w = 0; w < kUnitModelEventWords; ++w)
        for (uint32_t b = 0; b < 4; ++b) burstWords.push_back(b == 0 ? uint8_t(w) : 0);
    EXPECT_EQ(gSentEvents[3].args, burstWords);
}

// A sword that gives back half the damage it deals as health and a quarter as stamina; the bow
// gives back nothing.
class UnitDamageLeech : public UnitDamage {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        UnitDamage::AddData(writer, units);
        Data_Weapons sword = WeaponRow(kSword, 10.0f, 0.0f, 1.0f, 0);
        sword.m_LifeDrain = 0.5f;     // life drain
        sword.m_StaminaDrain = 0.25f; // stamina drain
        std::vector<Data_Weapons> weapons = {sword, WeaponRow(kBow, 5.0f, 3.0f, 20.0f, 1)};
        writer.SetTableRows(kDat_Weapons, weapons);
    }
};

TEST_F(UnitDamageLeech, ABlowGivesTheStrikerItsWeaponsShareOfTheDamageDealt) {
    Unit* pA = Create(30, 0, 30.0f, 30.0f); // sword and bow
    Unit* pB = Create(1, 2, 31.5f, 30.0f);
    ASSERT_TRUE(pA && pB);
    pA->m_Health = 10 * kOne;
    pA->m_Stamina = 10 * kOne;
    pA->m_AttackTarget = HandleOf(pB);
    pA->m_AttackTargetKind = 0;
    pA->m_Engaged = 1;
    // The sword deals 10: 5 health and 2.5 stamina come back.
    pA->StrikeBlow(kOne, -1, -1);
    EXPECT_EQ(pA->m_Health, 15 * kOne);
    EXPECT_EQ(pA->m_Stamina, 10 * kOne + kOne * 5 / 2);
    // The bow drains nothing.
    pA->m_Engaged = 0;
    pA->m_EngagePoint = 1;
    pA->StrikeBlow(kOne, -1, -1);
    EXPECT_EQ(pA->m_Health, 15 * kOne);
    EXPECT_EQ(pA->m_Stamina, 10 * kOne + kOne * 5 / 2);
}
