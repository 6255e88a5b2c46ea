// Ability objects: the pool and its links, switching and the exclusive rule, the activation
// test, gathering targets in the radius and letting them go, the upkeep's drains and heals, the
// fire step's chance, damage, kills and charges, an owner's death and the trail.
#include "UnitTestWorld.h"

#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "support/QuietAbilityRow.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/RiziruGear.h"

namespace {

using unit_test_world::UnitWorld;

using testing_support::QuietAbilityRow;

// Effects counted as the presentation sees them.
class CountedEffects : public AbilityPresentation {
public:
    uint32_t StartEffect(int32_t, const K_Vector3&, WorldObject*) override { return ++m_Started; }
    int HasParticles(uint32_t effect) override { return effect > m_StoppedBelow; }
    void ForgetOwner(uint32_t) override { ++m_Forgotten; }
    void StopEffect(uint32_t) override { ++m_Stopped; }
    uint32_t m_Started = 0, m_StoppedBelow = 0;
    int m_Forgotten = 0, m_Stopped = 0;
};

constexpr int32_t kAura = 50;       // allies in radius 5 walk faster
constexpr int32_t kStanceLow = 51;  // exclusive, priority 1
constexpr int32_t kStanceHigh = 52; // exclusive, priority 2
constexpr int32_t kDrain = 53;      // drains 2.0 stamina a second, stays on
constexpr int32_t kRegrowth = 54;   // heals its owner 10 % a second
constexpr int32_t kBolt = 55;       // instant: 7.5 damage of kind 1 on enemies in radius 4
constexpr int32_t kGamble = 56;     // as the bolt, chance 30
constexpr int32_t kSlay = 57;       // instant: kills non-heroes in radius 4
constexpr int32_t kCharged = 58;    // one shot on the owner, 2 charges
constexpr int32_t kTrail = 59;      // kind 12: fires when its owner moves 3.0 away
constexpr int32_t kSummoner = 60;   // summon limit 3
constexpr int32_t kFocus = 15;      // needs 25 stamina
constexpr int32_t kWard = 61;       // on its owner: sight x 0.5, damage taken x 2, defences
constexpr int32_t kGearStance = 62; // gear: busy below level 2, locks attacks, close combat
constexpr int32_t kGearAura = 63;   // gear: always on
constexpr int32_t kGearShots = 64;  // gear: 3 uses
constexpr int32_t kThorns = 65;     // fires when its carrier takes damage: a 10 % stamina gift
constexpr int32_t kNoRoom = 66;     // makes magic objects of type 0 with a limit of 0
constexpr int32_t kBelowNone = 67;  // the same with a limit of -3
constexpr int32_t kGait = 68;       // on its owner: pose factor 0.5, move factor 3
// Gear rows 1, 2, 3 for the soldier (type 1): kinds 0, 1 and 12 (buildings 4, 9, 30).
constexpr int32_t kStanceGear = 1, kAuraGear = 2, kShotsGear = 3;

class MagicAbilityTest : public UnitWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        for (Data_Units& u : units)
            if (u.m_Id == 1) u.m_DamageMultiplierKind2 = 0.5f;
        std::vector<Data_Abilities> rows;
        Data_Abilities aura = QuietAbilityRow(kAura);
        aura.m_GathersTargets = 1;
        aura.m_Radius = 5;
        aura.m_AffectsUnits = 1;
        aura.m_AffectsAllies = 1;
        aura.m_AbilityKind = 0; // gathers again every turn
        aura.m_SpeedFlag = 1;
        aura.m_SpeedFactor = 1.5f;
        aura.m_StaysOn = 1;
        aura.m_TargetEffect = 7;
        rows.push_back(aura);
        for (int32_t id : {kStanceLow, kStanceHigh}) {
            Data_Abilities stance = QuietAbilityRow(id);
            stance.m_AbilityKind = 2;
            stance.m_StaysOn = 1;
            stance.m_Exclusive = id == kStanceLow ? 1 : 7; // any non-zero value
            stance.m_Priority = id == kStanceLow ? 1 : 2;
            stance.m_SpeedFlag = 1;
            rows.push_back(stance);
        }
        Data_Abilities drain = QuietAbilityRow(kDrain);
        drain.m_AbilityKind = 2;
        drain.m_StaysOn = 1;
        drain.m_StaminaDrain = 2.0f;
        rows.push_back(drain);
        Data_Abilities regrowth = QuietAbilityRow(kRegrowth);
        regrowth.m_AbilityKind = 0; // its owner is its target
        regrowth.m_Heals = 1;
        regrowth.m_HealPerSecond = 1;
        regrowth.m_HealPercent = 10;
        rows.push_back(regrowth);
        for (int32_t id : {kBolt, kGamble}) {
            Data_Abilities bolt = QuietAbilityRow(id);
            bolt.m_GathersTargets = 1;
            bolt.m_Radius = 4;
            bolt.m_AffectsUnits = 1;
            bolt.m_AffectsEnemies = 1;
            bolt.m_StrikeDamageKind1Flag = 1;
            bolt.m_StrikeDamageKind1 = 7.5f;
            bolt.m_ChancePercent = id == kGamble ? 30 : 100;
            rows.push_back(bolt);
        }
        Data_Abilities slay = QuietAbilityRow(kSlay);
        slay.m_GathersTargets = 1;
        slay.m_Radius = 4;
        slay.m_AffectsUnits = 1;
        slay.m_AffectsEnemies = 1;
        slay.m_KillsNonHeroes = 1;
        rows.push_back(slay);
        Data_Abilities charged = QuietAbilityRow(kCharged);
        charged.m_Charges = 2;
        charged.m_OneShot = 1;
        charged.m_StaminaGiftFlag = 1;
        charged.m_StaminaGiftPercent = 10;
        rows.push_back(charged);
        Data_Abilities trail = QuietAbilityRow(kTrail);
        trail.m_AbilityKind = 12;
        trail.m_StaysOn = 1;
        trail.m_Effect = 3;
        rows.push_back(trail);
        Data_Abilities summoner = QuietAbilityRow(kSummoner);
        summoner.m_AbilityKind = 2;
        summoner.m_SummonLimit = 3;
        rows.push_back(summoner);
        Data_Abilities focus = QuietAbilityRow(kFocus);
        focus.m_AbilityKind = 2;
        focus.m_StaysOn = 1;
        rows.push_back(focus);
        Data_Abilities ward = QuietAbilityRow(kWard);
        ward.m_SightFlag = 1;
        ward.m_SightFactor = 0.5f;
        ward.m_DamageTakenFlag = 1;
        ward.m_DamageTakenFactor = 2.0f;
        ward.m_DamageMultiplierKind1Flag = 1;
        ward.m_DamageMultiplierKind1 = 0.25f; // replaces (the multiply flag is clear)
        ward.m_DamageMultiplierKind2Flag = 1;
        ward.m_DamageMultiplierKind2 = 3.0f; // kind 2 always multiplies
        rows.push_back(ward);
        Data_Abilities stance = QuietAbilityRow(kGearStance);
        stance.m_AbilityKind = 2;
        stance.m_StaysOn = 1;
        stance.m_Exclusive = 1;
        stance.m_Priority = 2;
        stance.m_BlocksAttacking = 1;
        stance.m_StanceReplacement = 14;
        rows.push_back(stance);
        Data_Abilities always = QuietAbilityRow(kGearAura);
        always.m_ActivationKind = 1;
        always.m_AbilityKind = 2;
        rows.push_back(always);
        Data_Abilities shots = QuietAbilityRow(kGearShots);
        shots.m_AbilityKind = 2;
        shots.m_Charges = 3;
        rows.push_back(shots);
        Data_Abilities thorns = QuietAbilityRow(kThorns);
        thorns.m_AbilityKind = 5;
        thorns.m_StaminaGiftFlag = 1;
        thorns.m_StaminaGiftPercent = 10;
        rows.push_back(thorns);
        for (int32_t id : {kNoRoom, kBelowNone}) {
            Data_Abilities maker = QuietAbilityRow(id);
            maker.m_MagicObjectType = 0;
            maker.m_MagicObjectLimit = id == kNoRoom ? 0 : -3;
            rows.push_back(maker);
        }
        Data_Abilities gait = QuietAbilityRow(kGait);
        gait.m_AbilityKind = 2;
        gait.m_StaysOn = 1;
        gait.m_TerrainSpeedFlag = 1;
        gait.m_TerrainSpeedFactor = 0.5f;
        gait.m_MovingSpeedFlag = 1;
        gait.m_MovingSpeedFactor = 3;
        rows.push_back(gait);
        writer.SetTableRows(kDat_Abilities, rows);
        std::vector<Data_RiziruGear> gear;
        const int32_t gearRows[3][3] = {
            {kStanceGear, kGearStance, 0}, {kAuraGear, kGearAura, 1}, {kShotsGear, kGearShots, 12}};
        for (const auto& g : gearRows) {
            Data_RiziruGear row{};
            row.m_Id = g[0];
            row.m_Ability = g[1];
            row.m_GearKind = g[2];
            row.m_UnitType = 1;
            gear.push_back(row);
        }
        writer.SetTableRows(kDat_RiziruGear, gear);
        for (Data_Units& u : units)
            if (u.m_Id == 1) {
                u.m_RiziruGear[0] = kStanceGear;
                u.m_RiziruGear[1] = kAuraGear;
                u.m_RiziruGear[2] = kShotsGear;
            }
    }

    void SetUp() override {
        UnitWorld::SetUp();
        magic_ability_globals::BuildMagicAbilityManager();
        ASSERT_EQ(gMagicAbilityManager.Init(), 1);
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
        gpAbilityPresentation = &m_Effects;
    }

    void TearDown() override {
        // The units first: their gear and abilities go back to the pools.
        gUnitManager.Reset();
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
        gMagicAbilityManager.Shutdown();
        magic_ability_globals::DestroyMagicAbilityManager();
        ResetAbilitySeams();
        UnitWorld::TearDown();
    }

    // An ability the unit carries, not yet switched on.
    MagicAbility* On(int32_t ability, Unit* pOwner) {
        MagicAbility* pAbility =
            gMagicAbilityManager.CreateOnUnit(ability, pOwner->m_Player, pOwner, -1);
        if (pAbility) pOwner->m_CarriedAbilities.AddTail(pAbility);
        return pAbility;
    }

    void AbilityTurn() {
        Turn();
        gMagicAbilityManager.UpdateTurn(gGameTimer.GetGameTime());
    }

    CountedEffects m_Effects;
};

TEST_F(MagicAbilityTest, PoolHandlesLinksAndReset) {
    Unit* pOwner = Create(1, 0);
    MagicAbility* pFirst = On(kAura, pOwner);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetKind(), uint32_t(kObjectKindAbilityObject));
    EXPECT_EQ(pOwner->m_CarriedAbilities.GetCount(), 1u);
    const uint32_t handle = uint32_t(pFirst->GetHandle());
    EXPECT_EQ(GetLiveMagicAbility(handle), pFirst);

    // Refused: no row, a player outside 0..9, no owner; a taken slot for a loading handle.
    EXPECT_EQ(gMagicAbilityManager.CreateAtPosition(999, 0, K_Vector3(), -1), nullptr);
    EXPECT_EQ(gMagicAbilityManager.CreateAtPosition(kAura, 10, K_Vector3(), -1), nullptr);
    EXPECT_EQ(gMagicAbilityManager.CreateOnUnit(kAura, 0, nullptr, -1), nullptr);
    EXPECT_EQ(gMagicAbilityManager.CreateAtPosition(kAura, 0, K_Vector3(), int32_t(handle)),
              nullptr);

    gMagicAbilityManager.Release(pFirst);
    EXPECT_EQ(pOwner->m_CarriedAbilities.GetCount(), 0u);
    EXPECT_EQ(GetLiveMagicAbility(handle), nullptr);
    gMagicAbilityManager.Release(pFirst); // a second release changes nothing
    EXPECT_EQ(gMagicAbilityManager.GetFreeCount(), kMagicAbilityPoolSize);

    // The pool's 4001st object and the 20001st link are refused.
    for (uint32_t i = 0; i < kMagicAbilityPoolSize; ++i)
        ASSERT_NE(gMagicAbilityManager.CreateAtPosition(kBolt, 1, K_Vector3(), -1), nullptr);
    EXPECT_EQ(gMagicAbilityManager.CreateAtPosition(kBolt, 1, K_Vector3(), -1), nullptr);
    for (uint32_t i = 0; i < kAbilityLinkCount; ++i)
        ASSERT_GE(gMagicAbilityManager.TakeLink(1, 0), 0);
    EXPECT_EQ(gMagicAbilityManager.TakeLink(1, 0), -1);

    // The end of a game gives every object and link back, the free list in slot order.
    gMagicAbilityManager.Reset();
    EXPECT_EQ(gMagicAbilityManager.GetFreeCount(), kMagicAbilityPoolSize);
    EXPECT_EQ(gMagicAbilityManager.GetFreeLinkCount(), kAbilityLinkCount);
    EXPECT_EQ(gMagicAbilityManager.CreateAtPosition(kBolt, 1, K_Vector3(), -1),
              gMagicAbilityManager.GetSlot(0));
}

TEST_F(MagicAbilityTest, ExclusiveRuleByPriority) {
    Unit* pOwner = Create(1, 0);
    MagicAbility* pLow = On(kStanceLow, pOwner);
    MagicAbility* pHigh = On(kStanceHigh, pOwner);
    ASSERT_EQ(pLow->SetActive(1), 1);
    EXPECT_EQ(pLow->SetActive(1), 0); // already on: nothing changes
    // The higher priority switches the lower one off.
    EXPECT_EQ(pHigh->SetActive(1), 1);
    EXPECT_EQ(pLow->IsActive(), 0);
    EXPECT_EQ(pHigh->IsActive(), 1);
    // The lower one is refused while the higher one is on.
    EXPECT_EQ(pLow->SetActive(1), 0);
    EXPECT_EQ(pLow->IsActive(), 0);
    EXPECT_EQ(pHigh->IsActive(), 1);
    // Equal priorities coexist: a second copy of the high stance.
    MagicAbility* pTwin = On(kStanceHigh, pOwner);
    EXPECT_EQ(pTwin->SetActive(1), 1);
    EXPECT_EQ(pHigh->IsActive(), 1);
}

TEST_F(MagicAbilityTest, ActivationNeedsStaminaAndRoomForSummons) {
    Unit* pOwner = Create(1, 0);
    MagicAbility* pFocus = On(kFocus, pOwner);
    pOwner->m_Stamina = IntToFixed(25) - 1;
    EXPECT_EQ(pFocus->CanActivate(0), 0);
    pOwner->m_Stamina = IntToFixed(25);
    EXPECT_EQ(pFocus->CanActivate(0), 1);

    // Three live summons fill a limit of 3; one dying frees the room on the next turn.
    MagicAbility* pSummoner =
        gMagicAbilityManager.CreateAtPosition(kSummoner, 0, K_Vector3(20.0f, 20.0f, 0.0f), -1);
    Unit* summoned[3];
    for (int i = 0; i < 3; ++i) {
        summoned[i] = Create(1, 0, 20.0f + float(i), 20.0f);
        pSummoner->m_SummonedUnits.AddTail(int32_t(summoned[i]->GetHandle()));
    }
    EXPECT_EQ(pSummoner->CanActivate(0), 0);
    EXPECT_EQ(pSummoner->CanActivate(1), 1); // costs alone pass
    summoned[1]->Kill();
    AbilityTurn();
    EXPECT_EQ(pSummoner->GetSummonedCount(), 2u);
    EXPECT_EQ(pSummoner->CanActivate(0), 1);
}

TEST_F(MagicAbilityTest, AuraGathersAlliesAndLetsGoOfThoseWhoLeave) {
    Unit* pOwner = Create(1, 0, 50.0f, 50.0f);
    Unit* pNear = Create(1, 0, 53.0f, 50.0f);
    Unit* pEnemy = Create(1, 1, 52.0f, 50.0f);
    Unit* pFar = Create(1, 0, 60.0f, 50.0f);
    MagicAbility* pAura = On(kAura, pOwner);
    ASSERT_EQ(pAura->SetActive(1), 1);
    AbilityTurn();
    EXPECT_TRUE(pAura->IsAffecting(pOwner));
    EXPECT_TRUE(pAura->IsAffecting(pNear));
    EXPECT_FALSE(pAura->IsAffecting(pEnemy));
    EXPECT_FALSE(pAura->IsAffecting(pFar));
    EXPECT_EQ(pNear->m_TargetingAbilities.GetCount(), 1u);

    // Walking out of the square: let go at the next gathering, its effect marked done.
    pNear->SetPosition(70.0f, 50.0f, 0.0f);
    AbilityTurn();
    EXPECT_FALSE(pAura->IsAffecting(pNear));
    EXPECT_EQ(pNear->m_TargetingAbilities.GetCount(), 0u);
    EXPECT_GE(m_Effects.m_Forgotten, 1);

    // Switching off lets go of everyone and gives every link back.
    pAura->SetActive(0);
    EXPECT_EQ(pOwner->m_TargetingAbilities.GetCount(), 0u);
    EXPECT_EQ(gMagicAbilityManager.GetFreeLinkCount(), kAbilityLinkCount);
}

// The abilities' share of the animation rate: the aura's speed factor once for its owner (who
// carries it and is among its targets) and once for an ally in reach, nothing for an enemy; a
// carried row's pose factor only in the attack pose and its move factor only under a move order.
TEST_F(MagicAbilityTest, ThePlaybackRateTakesEachAbilitysSpeedPoseAndMoveFactorsOnce) {
    Unit* pOwner = Create(1, 0, 50.0f, 50.0f);
    Unit* pNear = Create(1, 0, 53.0f, 50.0f);
    Unit* pEnemy = Create(1, 1, 52.0f, 50.0f);
    MagicAbility* pAura = On(kAura, pOwner);
    ASSERT_EQ(pAura->SetActive(1), 1);
    AbilityTurn();
    ASSERT_TRUE(pAura->IsAffecting(pOwner));
    AbilitySeam& abilities = *gUnitSeams.m_pAbilities;
    EXPECT_EQ(abilities.GetPlaybackFactor(pOwner), 1.5f);
    EXPECT_EQ(abilities.GetPlaybackFactor(pNear), 1.5f);
    EXPECT_EQ(abilities.GetPlaybackFactor(pEnemy), 1.0f);

    MagicAbility* pGait = On(kGait, pNear);
    EXPECT_EQ(abilities.GetPlaybackFactor(pNear), 1.5f) << "carried but not switched on";
    ASSERT_EQ(pGait->SetActive(1), 1);
    struct Case {
        int32_t m_State;
        int m_Moving;
        float m_Factor;
    } cases[] = {{10, 0, 1.5f}, {2, 0, 0.75f}, {0, 0, 0.75f}, {28, 1, 4.5f}, {1, 1, 2.25f}};
    for (const Case& c : cases) {
        pNear->m_OrderHandler.ClearOrders();
        if (c.m_Moving) {
            UnitOrder move{};
            move.m_Type = UnitOrders_Move;
            ASSERT_EQ(pNear->m_OrderHandler.PushOrder(&move, 1), 1);
        }
        pNear->m_AnimationState = c.m_State;
        EXPECT_EQ(abilities.GetPlaybackFactor(pNear), c.m_Factor)
            << "state " << c.m_State << (c.m_Moving ? ", moving" : "");
    }

    // The unit's own step takes the product as its abilities' factor.
    pNear->m_AnimationStarted = 1;
    pNear->UpdateSpeedFactors();
    EXPECT_EQ(pNear->m_PlaybackFactors[1], 2.25f);
    pGait->SetActive(0);
    pAura->SetActive(0);
    EXPECT_EQ(abilities.GetPlaybackFactor(pNear), 1.0f);
    EXPECT_EQ(abilities.GetPlaybackFactor(pOwner), 1.0f);
}

TEST_F(MagicAbilityTest, UpkeepDrainsAndHealsByTheTurn) {
    Unit* pOwner = Create(1, 0);
    pOwner->m_Stamina = 40000;
    MagicAbility* pDrain = On(kDrain, pOwner);
    ASSERT_EQ(pDrain->SetActive(1), 1);
    const int32_t perTurn = FixedMul(6600, FloatToFixed(2.0f));
    EXPECT_EQ(perTurn, 13200);
    AbilityTurn();
    EXPECT_EQ(pOwner->m_Stamina, 40000 - perTurn);
    AbilityTurn();
    AbilityTurn();
    EXPECT_EQ(pOwner->m_Stamina, 40000 - 3 * perTurn);
    // 400 left: less than a turn's drain stops the ability and takes nothing.
    AbilityTurn();
    EXPECT_EQ(pDrain->IsActive(), 0);
    EXPECT_EQ(pOwner->m_Stamina, 40000 - 3 * perTurn);

    // 10 % a second heals 1 % of the maximum health (100) a turn.
    Unit* pPatient = Create(1, 0, 30.0f, 30.0f);
    pPatient->m_Health = IntToFixed(50);
    MagicAbility* pRegrowth = On(kRegrowth, pPatient);
    ASSERT_EQ(pRegrowth->SetActive(1), 1);
    AbilityTurn();
    EXPECT_EQ(pPatient->m_Health,
              IntToFixed(50) + FixedMul(FixedMul(FloatToFixed(1.0f), IntToFixed(100)), 655));
}

TEST_F(MagicAbilityTest, FireDealsDamageKillsAndCountsCharges) {
    // A bolt at a point: enemies in the square take 7.5 in exact 16.16, allies nothing; an
    // instant ability stops again after its firing.
    Unit* pEnemy = Create(1, 1, 52.0f, 50.0f);
    Unit* pAlly = Create(1, 0, 51.0f, 50.0f);
    MagicAbility* pBolt =
        gMagicAbilityManager.CreateAtPosition(kBolt, 0, K_Vector3(50.0f, 50.0f, 0.0f), -1);
    ASSERT_EQ(pBolt->SetActive(1), 1);
    EXPECT_EQ(pEnemy->m_Health, IntToFixed(100) - FloatToFixed(7.5f));
    EXPECT_EQ(pAlly->m_Health, IntToFixed(100));

    // Killing: non-heroes only.
    Unit* pHero = Create(85, 1, 48.0f, 50.0f);
    MagicAbility* pSlay =
        gMagicAbilityManager.CreateAtPosition(kSlay, 0, K_Vector3(50.0f, 50.0f, 0.0f), -1);
    pSlay->SetActive(1);
    EXPECT_TRUE(pEnemy->IsDeadOrDying());
    EXPECT_FALSE(pHero->IsDeadOrDying());

    // An instant ability with nothing to act on stops at once.
    MagicAbility* pEmpty =
        gMagicAbilityManager.CreateAtPosition(kBolt, 0, K_Vector3(90.0f, 90.0f, 0.0f), -1);
    pEmpty->SetActive(1);
    EXPECT_EQ(pEmpty->IsActive(), 0);

    // Two charges: the second firing frees the ability.
    Unit* pOwner = Create(1, 0, 20.0f, 20.0f);
    MagicAbility* pCharged = On(kCharged, pOwner);
    const uint32_t handle = uint32_t(pCharged->GetHandle());
    pCharged->SetActive(1);
    EXPECT_EQ(pCharged->m_Charges, 1);
    pCharged->SetActive(1);
    EXPECT_EQ(GetLiveMagicAbility(handle), nullptr);
    EXPECT_EQ(pOwner->m_CarriedAbilities.GetCount(), 0u);
}

TEST_F(MagicAbilityTest, ActiveAbilitiesChangeTheUnitsValues) {
    Unit* pUnit = Create(1, 0);
    // The soldier's defences are 1.0 but for kind 2 (0.5); its sight is 12.
    MagicAbility* pWard = On(kWard, pUnit);
    struct Values {
        int32_t m_Sight;
        float m_Taken, m_Defence1, m_Defence2;
    };
    auto read = [&] {
        return Values{pUnit->GetSightRange(pUnit), pUnit->GetDamageTakenFactor(pUnit),
                      pUnit->GetDefense(pUnit, 1), pUnit->GetDefense(pUnit, 2)};
    };
    const Values before = read();
    EXPECT_EQ(before.m_Sight, 12);
    ASSERT_EQ(pWard->SetActive(1), 1);
    ASSERT_TRUE(pWard->IsAffecting(pUnit));
    const Values on = read();
    EXPECT_EQ(on.m_Sight, 6);
    EXPECT_FLOAT_EQ(on.m_Taken, 2.0f);
    EXPECT_FLOAT_EQ(on.m_Defence1, 0.25f);
    EXPECT_FLOAT_EQ(on.m_Defence2, 1.5f);
    pWard->SetActive(0);
    const Values off = read();
    EXPECT_EQ(off.m_Sight, before.m_Sight);
    EXPECT_FLOAT_EQ(off.m_Taken, 1.0f);
    EXPECT_FLOAT_EQ(off.m_Defence1, before.m_Defence1);
}

TEST_F(MagicAbilityTest, ChanceDrawsFromTheMagicStream) {
    Unit* pEnemy = Create(1, 1, 52.0f, 50.0f);
    int32_t expected = IntToFixed(100);
    K_Random copy = gMagicRand;
    for (int i = 0; i < 12; ++i) {
        MagicAbility* pGamble =
            gMagicAbilityManager.CreateAtPosition(kGamble, 0, K_Vector3(50.0f, 50.0f, 0.0f), -1);
        pGamble->SetActive(1);
        if (copy.NextInRange(0, 100) <= 30) expected -= FloatToFixed(7.5f);
        gMagicAbilityManager.Release(pGamble);
    }
    EXPECT_EQ(pEnemy->m_Health, expected);
    EXPECT_EQ(gMagicRand.GetDrawCount(), copy.GetDrawCount());
}

TEST_F(MagicAbilityTest, OwnerDeathAndTrail) {
    Unit* pOwner = Create(1, 0, 20.0f, 20.0f);
    MagicAbility* pTrail = On(kTrail, pOwner);
    ASSERT_EQ(pTrail->SetActive(1), 1);
    AbilityTurn();
    EXPECT_EQ(m_Effects.m_Started, 0u); // the owner has not moved
    pOwner->SetPosition(22.5f, 20.0f, 0.0f);
    AbilityTurn();
    EXPECT_EQ(m_Effects.m_Started, 0u); // 2.5 is not far enough
    pOwner->SetPosition(23.5f, 20.0f, 0.0f);
    AbilityTurn();
    EXPECT_EQ(m_Effects.m_Started, 1u);
    EXPECT_FLOAT_EQ(pTrail->m_Position.x, 23.5f);

    // The owner dies: the effects are let go once, then nothing more happens.
    pOwner->Kill();
    AbilityTurn();
    EXPECT_EQ(m_Effects.m_Forgotten, 1);
    EXPECT_EQ(pTrail->m_OwnerDead, 1);
    pOwner->SetPosition(40.0f, 20.0f, 0.0f);
    AbilityTurn();
    EXPECT_EQ(m_Effects.m_Forgotten, 1);
    EXPECT_EQ(m_Effects.m_Started, 1u);
}

TEST_F(MagicAbilityTest, GearOfferedByBuildingAndUses) {
    Unit* pSoldier = Create(1, 0);
    Unit* pPeasant = Create(5, 0, 30.0f, 30.0f);
    struct Offer {
        int32_t m_Building, m_Gear;
    };
    const Offer offers[] = {{4, kStanceGear}, {9, kAuraGear}, {30, kShotsGear}, {42, -1}, {7, -1}};
    for (const Offer& o : offers) {
        EXPECT_EQ(pSoldier->GetRiziruGearIdForBuilding(o.m_Building), o.m_Gear) << o.m_Building;
        EXPECT_EQ(pSoldier->CanGetRiziruGearAt(o.m_Building), o.m_Gear != -1) << o.m_Building;
        EXPECT_EQ(pPeasant->CanGetRiziruGearAt(o.m_Building), 0) << o.m_Building;
    }
    // The same gear again: while uses are left and below the maximum of 3.
    ASSERT_EQ(pSoldier->EquipRiziruGearFromBuilding(30), 1);
    MagicAbility* pShots = pSoldier->m_pRiziruGear->m_pAbility;
    ASSERT_NE(pShots, nullptr);
    const int32_t uses[][2] = {{3, 0}, {1, 1}, {0, 0}};
    for (const auto& u : uses) {
        pShots->m_Charges = u[0];
        EXPECT_EQ(pSoldier->CanGetRiziruGearAt(30), u[1]) << u[0];
    }
}

TEST_F(MagicAbilityTest, AlwaysOnGearIsSwitchedOnWhenEquipped) {
    Unit* pSoldier = Create(1, 0);
    pSoldier->EquipRiziruGear(kAuraGear);
    const UnitOrder* pOrder = pSoldier->GetCurrentOrder();
    ASSERT_NE(pOrder, nullptr);
    EXPECT_EQ(pOrder->m_Type, int32_t(UnitOrders_RiziruGear));
    EXPECT_EQ(pOrder->m_Params[0], 53);
    EXPECT_EQ(pOrder->m_Params[1], kGearAura);
    EXPECT_EQ(pSoldier->m_RiziruGearRequest, 1);
    // Other gear waits to be switched on; replacing gear clears the flags.
    pSoldier->ReplaceRiziruGear(kStanceGear);
    EXPECT_EQ(pSoldier->m_pRiziruGear->m_GearType, kStanceGear);
    EXPECT_EQ(pSoldier->m_RiziruGearOn, 0);
    EXPECT_EQ(pSoldier->m_RiziruGearRequest, 0);
}

TEST_F(MagicAbilityTest, ActiveGearKeepsTheUnitBusyAndDecidesItsFighting) {
    Unit* pSoldier = Create(1, 0);
    pSoldier->EquipRiziruGear(kStanceGear);
    EXPECT_EQ(pSoldier->IsAbilityBusy(), 0);
    EXPECT_EQ(pSoldier->IsAttackLockedByAbility(), 0);
    EXPECT_EQ(pSoldier->GetGearValue552(), 0);
    pSoldier->m_pRiziruGear->Activate();
    pSoldier->SetRiziruGearOn(1);
    EXPECT_EQ(pSoldier->IsAbilityBusy(), 1);
    EXPECT_EQ(pSoldier->IsAbilityBusyAt(0), 1);
    EXPECT_EQ(pSoldier->IsAbilityBusyAt(1), 1);
    EXPECT_EQ(pSoldier->IsAbilityBusyAt(2), 0); // not below the busy limit
    EXPECT_EQ(pSoldier->IsAttackLockedByAbility(), 1);
    EXPECT_EQ(pSoldier->IsMeleeAttacker(), 1);
    EXPECT_EQ(pSoldier->GetGearValue552(), 14);
    EXPECT_EQ(pSoldier->GetGearValue556(), 2);
    // Stopping the busy abilities switches the gear off through the gear order.
    pSoldier->StopBusyAbilities();
    EXPECT_EQ(pSoldier->m_RiziruGearOn, 0);
    EXPECT_EQ(pSoldier->IsAbilityBusy(), 0);
}

TEST_F(MagicAbilityTest, CarriedAbilitiesFireOnDamageAndArePrunedWhenOff) {
    Unit* pSoldier = Create(1, 0);
    pSoldier->m_Stamina = IntToFixed(10);
    MagicAbility* pThorns = pSoldier->AddCarriedAbility(kThorns);
    ASSERT_NE(pThorns, nullptr);
    EXPECT_EQ(pThorns->IsActive(), 1);
    EXPECT_EQ(pSoldier->CountAbilities(kThorns), 1);
    const K_Vector3 zero;
    pSoldier->TakeDamage(1, nullptr, IntToFixed(1), 0, 0, pSoldier->m_Position, zero, 0, 0, 0);
    EXPECT_EQ(pSoldier->m_Stamina,
              IntToFixed(10) + FixedMul(FixedMul(IntToFixed(10), IntToFixed(80)), 655));
    pThorns->SetActive(0);
    AbilityTurn();
    EXPECT_EQ(pSoldier->m_CarriedAbilities.GetCount(), 0u);
    EXPECT_EQ(pSoldier->CountAbilities(kThorns), 0);
}

// A magic-object limit of 0 or below with nothing made yet: firing has no oldest object to take
// away (it used to take the head of the empty list) and makes none.
TEST_F(MagicAbilityTest, MagicObjectLimitWithoutRoomMakesNothing) {
    for (int32_t id : {kNoRoom, kBelowNone}) {
        MagicAbility* pMaker =
            gMagicAbilityManager.CreateAtPosition(id, 0, K_Vector3(50.0f, 50.0f, 0.0f), -1);
        ASSERT_NE(pMaker, nullptr);
        pMaker->Fire();
        pMaker->Fire();
        EXPECT_EQ(pMaker->m_CreatedMagicObjects.GetCount(), 0u) << id;
    }
}

} // namespace
