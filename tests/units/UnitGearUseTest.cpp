// Battle gear used on a chosen target: reach by the ability's range kind, the walk into reach,
// a target that cannot be reached, a point, the gear's fire on its target, the kept target, and
// the abilities that wait for the unit's shots, and which kinds each trigger fires.
#include "UnitTestWorld.h"

#include "k_standard/K_Fixed.h"
#include "support/QuietAbilityRow.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/UnitSeams.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <string>
#include <vector>

namespace {

using unit_test_world::UnitWorld;

using testing_support::QuietAbilityRow;

// Bolts (one shot, 5.0 damage of kind 1 on the enemy they are aimed at) of range kinds 0..4;
// the fixed range is 6.
constexpr int32_t kBoltOfRangeKind[5] = {70, 71, 72, 73, 74};
constexpr int32_t kBlast = 75;  // on a point: 5.0 damage to enemies within 3, sight and visibility
constexpr int32_t kSeeker = 76; // fires at what the unit's pending shot hits: 3.0 damage
constexpr int32_t kBurst = 77;  // fired by an animation event: 2.0 damage on the unit it names
constexpr int32_t kGearOfRangeKind[5] = {10, 11, 12, 13, 14};
constexpr int32_t kBlastGear = 15, kSeekerGear = 16;
// Abilities that do nothing but spend one of 100 charges when they fire, one of each kind that
// a trigger may fire (0 none), and the gear carrying the kind-9 and kind-11 ones.
constexpr int32_t kTriggerKinds[8] = {0, 1, 3, 5, 7, 9, 10, 11};
constexpr int32_t kTriggerAbility = 80; // + the index in kTriggerKinds
constexpr int32_t kLaunchGear = 17, kShotEndGear = 18;
constexpr int32_t kAlwaysOn = 90, kAlwaysOnGear = 19; // an ability that is always on

class NoWay : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 0; }
    int PlanPath(const K_Vector3&, Path*) override { return 0; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 0; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3&) override { return 1; }
    int FindPassableNeighbour(const K_Vector3& p, K_Vector3* pOut) override {
        *pOut = p;
        return 1;
    }
};

// The fog as the gear sees it: one unit hidden, points at x below 30 visible.
class Sight : public unit_test_world::TestPlayerUnits {
public:
    int IsUnitVisible(int, Unit* pUnit) override { return pUnit != m_pHidden; }
    Unit* m_pHidden = nullptr;
};

class PointSight : public CombatSeam {
public:
    int IsPointVisible(int, float x, float) override { return x < 30.0f; }
};

class UnitGearUseTest : public UnitWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        // The soldier lists the gear that the turns keep on it.
        for (Data_Units& u : units)
            if (u.m_Id == 1) {
                u.m_RiziruGear[0] = kGearOfRangeKind[1];
                u.m_RiziruGear[1] = kBlastGear;
                u.m_RiziruGear[2] = kSeekerGear;
            }
        std::vector<Data_Abilities> rows;
        for (int32_t kind = 0; kind < 5; ++kind) {
            Data_Abilities bolt = QuietAbilityRow(kBoltOfRangeKind[kind]);
            bolt.m_Targeting = 1;
            bolt.m_RangeKind = kind;
            bolt.m_Radius = 6;
            bolt.m_AffectsEnemies = 1;
            bolt.m_OneShot = 1;
            bolt.m_StrikeDamageKind1Flag = 1;
            bolt.m_StrikeDamageKind1 = 5.0f;
            bolt.m_UnitAimed = 1;
            rows.push_back(bolt);
        }
        Data_Abilities blast = QuietAbilityRow(kBlast);
        blast.m_Targeting = 1;
        blast.m_RangeKind = 4;
        blast.m_OnMapPoint = 1;
        blast.m_ActivationKind = 2; // stays where it is aimed
        blast.m_GathersTargets = 1;
        blast.m_AffectsUnits = 1;
        blast.m_AffectsEnemies = 1;
        blast.m_Radius = 3;
        blast.m_OneShot = 1;
        blast.m_StrikeDamageKind1Flag = 1;
        blast.m_StrikeDamageKind1 = 5.0f;
        rows.push_back(blast);
        Data_Abilities seeker = QuietAbilityRow(kSeeker);
        seeker.m_AbilityKind = 11;
        seeker.m_UnitAimed = 1;
        seeker.m_AffectsEnemies = 1;
        seeker.m_StrikeDamageKind1Flag = 1;
        seeker.m_StrikeDamageKind1 = 3.0f;
        rows.push_back(seeker);
        Data_Abilities burst = QuietAbilityRow(kBurst);
        burst.m_AbilityKind = 1;
        burst.m_StaysOn = 1;
        burst.m_AffectsEnemies = 1;
        burst.m_StrikeDamageKind1Flag = 1;
        burst.m_StrikeDamageKind1 = 2.0f;
        rows.push_back(burst);
        for (int32_t i = 0; i < 8; ++i) {
            Data_Abilities counter = QuietAbilityRow(kTriggerAbility + i);
            counter.m_AbilityKind = kTriggerKinds[i];
            counter.m_StaysOn = 1;
            counter.m_Charges = 100;
            rows.push_back(counter);
        }
        Data_Abilities always = QuietAbilityRow(kAlwaysOn);
        always.m_ActivationKind = 1;
        always.m_AbilityKind = 2;
        rows.push_back(always);
        writer.SetTableRows(kDat_Abilities, rows);
        std::vector<Data_RiziruGear> gear;
        for (int32_t kind = 0; kind < 5; ++kind) gear.push_back(Gear(kGearOfRangeKind[kind], kBoltOfRangeKind[kind]));
        gear.push_back(Gear(kBlastGear, kBlast));
        gear.push_back(Gear(kSeekerGear, kSeeker));
        gear.push_back(Gear(kLaunchGear, kTriggerAbility + 5));
        gear.push_back(Gear(kShotEndGear, kTriggerAbility + 7));
        gear.push_back(Gear(kAlwaysOnGear, kAlwaysOn));
        writer.SetTableRows(kDat_RiziruGear, gear);
    }

    static Data_RiziruGear Gear(int32_t id, int32_t ability) {
        Data_RiziruGear row{};
        row.m_Id = id;
        row.m_Ability = ability;
        row.m_UnitType = 1;
        return row;
    }

    void SetUp() override {
        UnitWorld::SetUp();
        magic_ability_globals::BuildMagicAbilityManager();
        ASSERT_EQ(gMagicAbilityManager.Init(), 1);
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
        gUnitSeams.m_pPlayers = &m_Sight;
        m_pPreviousCombat = gCombatSeams.m_pCombat;
        gCombatSeams.m_pCombat = &m_PointSight;
        // A map of 100 x 100 for the free spots of the walks into reach.
        m_SavedWorld = GetPathingWorld();
        PathingWorld world = m_SavedWorld;
        world.m_MapWidth = world.m_MapHeight = 100.0f;
        SetPathingWorld(world);
    }

    void TearDown() override {
        gCombatSeams.m_pCombat = m_pPreviousCombat;
        SetPathingWorld(m_SavedWorld);
        gUnitManager.Reset();
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
        gMagicAbilityManager.Shutdown();
        magic_ability_globals::DestroyMagicAbilityManager();
        ResetAbilitySeams();
        UnitWorld::TearDown();
    }

    Unit* Armed(int32_t gear, float x = 10.0f, float y = 10.0f) {
        Unit* pUnit = Create(1, 0, x, y);
        pUnit->EquipRiziruGear(gear);
        return pUnit;
    }

    MagicAbility* GearAbility(Unit* pUnit) { return pUnit->m_pRiziruGear->m_pAbility; }

    void GearTurn() {
        Turn();
        gMagicAbilityManager.UpdateTurn(gGameTimer.GetGameTime());
        gRiziruGearManager.UpdateTurn(gGameTimer.GetGameTime());
    }

    Sight m_Sight;
    PointSight m_PointSight;
    CombatSeam* m_pPreviousCombat = nullptr;
    PathingWorld m_SavedWorld;
};

// Reach by range kind: in reach the gear order is on top; out of reach a move goes over it.
TEST_F(UnitGearUseTest, ReachByRangeKind) {
    struct Case {
        int32_t m_RangeKind;
        float m_Distance;
        int m_Hidden;
        int m_InRange;
    };
    const Case cases[] = {
        {1, 5.0f, 0, 1},  {1, 8.0f, 0, 0},  // the ability's radius, 6
        {2, 11.0f, 0, 1}, {2, 14.0f, 0, 0}, // sight, 12
        {4, 11.0f, 0, 1}, {4, 4.0f, 1, 0},  // sight where the target is seen: unseen is out
        {0, 40.0f, 0, 1},                   // any other kind reaches everywhere
    };
    for (const Case& c : cases) {
        Unit* pUnit = Armed(kGearOfRangeKind[c.m_RangeKind]);
        Unit* pTarget = Create(1, 1, 10.0f + c.m_Distance, 10.0f);
        m_Sight.m_pHidden = c.m_Hidden ? pTarget : nullptr;
        pUnit->UseRiziruGearOnUnit(pTarget);
        const UnitOrder* pOrder = pUnit->GetCurrentOrder();
        ASSERT_NE(pOrder, nullptr);
        EXPECT_EQ(pOrder->m_Type, c.m_InRange ? int32_t(UnitOrders_RiziruGear) : int32_t(UnitOrders_Move))
            << c.m_RangeKind << " " << c.m_Distance;
        EXPECT_EQ(pUnit->m_RiziruGearRequest, 1);
        EXPECT_EQ(pUnit->m_AttackTarget, uint32_t(pTarget->GetHandle()));
        EXPECT_EQ(GearAbility(pUnit)->GetFirstAffectedUnit(), pTarget);
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pTarget);
    }
}

// Out of reach the walk goes first and the gear order waits under it; the bolt then fires on its
// target once, and the one shot leaves the gear off and the request cleared.
TEST_F(UnitGearUseTest, BoltFiresOnItsTargetAfterTheWalk) {
    Unit* pUnit = Armed(kGearOfRangeKind[1]);
    Unit* pTarget = Create(1, 1, 20.0f, 10.0f);
    const int32_t health = pTarget->m_Health;
    pUnit->UseRiziruGearOnUnit(pTarget);
    ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Move);
    // A free spot within the bolt's reach of the target.
    const float dx = pUnit->GetCurrentOrder()->GetParamFloat(0) - 20.0f;
    const float dy = pUnit->GetCurrentOrder()->GetParamFloat(1) - 10.0f;
    EXPECT_LE(dx * dx + dy * dy, 36.0f);
    const UnitOrder* pBelow = pUnit->GetOrderBelowCurrent();
    ASSERT_NE(pBelow, nullptr);
    EXPECT_EQ(pBelow->m_Type, int32_t(UnitOrders_RiziruGear));
    EXPECT_EQ(pBelow->m_Params[0], 53);
    EXPECT_EQ(pTarget->m_Health, health);
    int turns = 0;
    while (pTarget->m_Health == health && turns < 100) {
        GearTurn();
        ++turns;
    }
    EXPECT_EQ(pTarget->m_Health, health - IntToFixed(5));
    GearTurn();
    EXPECT_EQ(pTarget->m_Health, health - IntToFixed(5));
    EXPECT_EQ(GearAbility(pUnit)->IsActive(), 0);
    EXPECT_EQ(pUnit->m_RiziruGearOn, 0);
    EXPECT_EQ(pUnit->m_RiziruGearRequest, 0);
    EXPECT_EQ(pTarget->m_TargetingAbilities.GetCount(), 0u);
}

// A one shot whose use takes the gear from the unit there and then (the game's abilities hand a
// used-up item back to its pool): the order ends with no gear to read, the request cleared.
TEST_F(UnitGearUseTest, GearTakenByItsOwnUseEndsTheOrder) {
    class TakenOnUse : public GearAbilitySeam {
    public:
        MagicAbility* CreateOnUnit(int32_t id, int player, Unit* pUnit, int32_t slot) override {
            return m_pReal->CreateOnUnit(id, player, pUnit, slot);
        }
        void Release(MagicAbility* p) override { m_pReal->Release(p); }
        void SetActive(MagicAbility* p, int on) override {
            m_pReal->SetActive(p, on);
            if (on && m_pUnit) m_pUnit->ReleaseRiziruGear();
        }
        int IsActive(MagicAbility* p) override { return m_pReal->IsActive(p); }
        const Data_Abilities* GetRow(MagicAbility* p) override { return m_pReal->GetRow(p); }
        GearAbilitySeam* m_pReal = gpGearAbilitySeam;
        Unit* m_pUnit = nullptr;
    } taken;
    Unit* pUnit = Armed(kGearOfRangeKind[1]);
    Unit* pTarget = Create(1, 1, 14.0f, 10.0f);
    pUnit->UseRiziruGearOnUnit(pTarget);
    ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_RiziruGear);
    taken.m_pUnit = pUnit;
    gpGearAbilitySeam = &taken;
    GearTurn();
    gpGearAbilitySeam = taken.m_pReal;
    EXPECT_EQ(pUnit->m_pRiziruGear, nullptr);
    EXPECT_EQ(pUnit->m_RiziruGearOn, 0);
    EXPECT_EQ(pUnit->m_RiziruGearRequest, 0);
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_RiziruGear);
}

// What cannot be carried out clears the request and gives no order.
TEST_F(UnitGearUseTest, RefusedUsesClearTheRequest) {
    NoWay noWay;
    Unit* pUnit = Armed(kGearOfRangeKind[1]);
    Unit* pTarget = Create(1, 1, 30.0f, 10.0f);
    pUnit->m_RiziruGearRequest = 1;
    pUnit->m_pPathFinder = &noWay; // out of reach and no way there
    pUnit->UseRiziruGearOnUnit(pTarget);
    EXPECT_EQ(pUnit->m_RiziruGearRequest, 0);
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_RiziruGear);
    pUnit->m_pPathFinder = nullptr;
    // A bolt may not be aimed at the ground: every peer clears the request, not only the owner's.
    pUnit->m_RiziruGearRequest = 1;
    pUnit->UseRiziruGearAtPosition(12.0f, 10.0f);
    EXPECT_EQ(pUnit->m_RiziruGearRequest, 0);
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_RiziruGear);
    // No gear: nothing at all.
    Unit* pBare = Create(1, 0, 12.0f, 12.0f);
    pBare->m_RiziruGearRequest = 1;
    pBare->UseRiziruGearOnUnit(pTarget);
    EXPECT_EQ(pBare->m_RiziruGearRequest, 1);
}

// Climbing onto a horse switches gear off; after the way down (a dismount or a throw) gear whose
// ability is always on is on again at once, with its request flag; other gear stays off, and gear
// already on is left alone.
TEST_F(UnitGearUseTest, AlwaysOnGearIsOnAgainAfterTheWayDown) {
    // (Units' turns only: the soldier's type does not list this gear, so the gear turn would
    // take it away.)
    Unit* pUnit = Armed(kAlwaysOnGear);
    Turn();
    ASSERT_EQ(pUnit->m_RiziruGearOn, 1);
    ASSERT_TRUE(GearAbility(pUnit)->IsActive());
    pUnit->SwitchRiziruGearOff(0);
    ASSERT_EQ(pUnit->m_RiziruGearOn, 0);
    ASSERT_FALSE(GearAbility(pUnit)->IsActive());
    pUnit->RestoreAlwaysOnGear();
    EXPECT_EQ(pUnit->m_RiziruGearOn, 1);
    EXPECT_EQ(pUnit->m_RiziruGearRequest, 1);
    EXPECT_EQ(pUnit->m_pRiziruGear->m_Active, 1);
    EXPECT_TRUE(GearAbility(pUnit)->IsActive());
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_RiziruGear); // on at once, not by an order
    pUnit->RestoreAlwaysOnGear();
    EXPECT_TRUE(GearAbility(pUnit)->IsActive());
    Turn();
    EXPECT_EQ(pUnit->m_RiziruGearOn, 1);
    EXPECT_TRUE(GearAbility(pUnit)->IsActive());

    Unit* pBolt = Armed(kGearOfRangeKind[1], 14.0f, 10.0f);
    pBolt->RestoreAlwaysOnGear();
    EXPECT_EQ(pBolt->m_RiziruGearOn, 0);
    EXPECT_EQ(pBolt->m_RiziruGearRequest, 0);
    EXPECT_FALSE(GearAbility(pBolt)->IsActive());
    Unit* pBare = Create(1, 0, 16.0f, 10.0f);
    pBare->RestoreAlwaysOnGear();
    EXPECT_EQ(pBare->m_RiziruGearOn, 0);
}

TEST_F(UnitGearUseTest, BlastOnAPointByVisibility) {
    // Seen and within sight: it blasts the enemies around the point.
    Unit* pUnit = Armed(kBlastGear);
    Unit* pNear = Create(1, 1, 20.0f, 11.0f);
    Unit* pFar = Create(1, 1, 20.0f, 16.0f);
    const int32_t health = pNear->m_Health;
    pUnit->UseRiziruGearAtPosition(20.0f, 10.0f);
    EXPECT_EQ(pUnit->m_AttackTargetKind, -1);
    EXPECT_EQ(pUnit->m_AttackTarget, kNoHandle);
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_RiziruGear);
    GearTurn();
    EXPECT_EQ(pNear->m_Health, health - IntToFixed(5));
    EXPECT_EQ(pFar->m_Health, health);
    // Unseen but within sight: the use ends instead of walking.
    Unit* pOther = Armed(kBlastGear, 25.0f, 10.0f);
    pOther->UseRiziruGearAtPosition(33.0f, 10.0f);
    EXPECT_NE(pOther->GetCurrentOrderType(), UnitOrders_RiziruGear);
    EXPECT_NE(pOther->GetCurrentOrderType(), UnitOrders_Move);
    EXPECT_EQ(pOther->m_RiziruGearRequest, 0);
    // Unseen and farther: a walk to the sight range's distance from it, the gear order under it.
    Unit* pThird = Armed(kBlastGear, 10.0f, 40.0f);
    pThird->UseRiziruGearAtPosition(60.0f, 40.0f);
    const UnitOrder* pMove = pThird->GetCurrentOrder();
    ASSERT_NE(pMove, nullptr);
    EXPECT_EQ(pMove->m_Type, int32_t(UnitOrders_Move));
    EXPECT_NEAR(pMove->GetParamFloat(0), 48.0f, 1.5f);
    EXPECT_NEAR(pMove->GetParamFloat(1), 40.0f, 1.5f);
    EXPECT_EQ(pThird->GetOrderBelowCurrent()->m_Type, int32_t(UnitOrders_RiziruGear));
    EXPECT_EQ(pThird->m_RiziruGearRequest, 1);
}

TEST_F(UnitGearUseTest, KeptTargetIsLetGoWhenItDies) {
    Unit* pUnit = Armed(kSeekerGear);
    Unit* pTarget = Create(1, 1, 12.0f, 10.0f);
    pUnit->UseRiziruGearOnUnit(pTarget);
    EXPECT_EQ(pUnit->GetGearTargetUnit(), nullptr); // not on yet
    EXPECT_EQ(pUnit->IsGearTargeting(0), 0);
    GearTurn(); // the gear order switches it on
    ASSERT_EQ(GearAbility(pUnit)->IsActive(), 1);
    EXPECT_EQ(pUnit->IsGearTargeting(0), 1);
    EXPECT_EQ(pUnit->IsGearTargeting(uint32_t(pTarget->GetHandle())), 1);
    EXPECT_EQ(pUnit->IsGearTargeting(uint32_t(pUnit->GetHandle())), 0);
    EXPECT_EQ(pUnit->GetGearTargetUnit(), pTarget);
    pTarget->Kill();
    EXPECT_EQ(pUnit->GetGearTargetUnit(), nullptr);
    EXPECT_EQ(GearAbility(pUnit)->IsActive(), 0);
}

// A kind-11 gear takes the unit's shot as its pending one and fires at what it hits; a second
// shot while the first flies changes nothing.
TEST_F(UnitGearUseTest, PendingShotFiresAtItsHit) {
    Unit* pUnit = Armed(kSeekerGear);
    Unit* pTarget = Create(1, 1, 14.0f, 10.0f);
    pUnit->m_pRiziruGear->Activate();
    pUnit->SetRiziruGearOn(1);
    MagicAbility* pAbility = GearAbility(pUnit);
    ASSERT_EQ(pAbility->IsActive(), 1);
    pUnit->OnProjectileLaunched(0x1234);
    EXPECT_EQ(pAbility->m_TrackedProjectile, 0x1234);
    pUnit->OnProjectileLaunched(0x1235); // no projectile lives under 0x1234: it takes the new one
    EXPECT_EQ(pAbility->m_TrackedProjectile, 0x1235);
    const int32_t health = pTarget->m_Health;
    pUnit->OnProjectileEnded(0x1234, pTarget->m_Position, pTarget); // not the pending shot
    EXPECT_EQ(pTarget->m_Health, health);
    pUnit->OnProjectileEnded(0x1235, pTarget->m_Position, pTarget);
    EXPECT_EQ(pTarget->m_Health, health - IntToFixed(3));
    EXPECT_EQ(pAbility->m_TrackedProjectile, -1);
    // It does not stay on after a firing by a shot's end.
    EXPECT_EQ(pAbility->IsActive(), 0);
    EXPECT_EQ(pUnit->m_RiziruGearOn, 0);
}

// Every trigger against every kind it might fire, as a table of the kinds that fired (charges
// spent): the unit's own blows fire kind 10; an animation event kind 1, named by its id; death
// kind 3; damage kind 5, and kind 7 too when the damage is flagged; the end of a shot kind 11,
// its launch none of the carried abilities. The gear's kind 9 fires when a shot leaves, its kind
// 11 when the shot it took ends.
TEST_F(UnitGearUseTest, EveryTriggerFiresItsKindsOnly) {
    struct Case {
        const char* trigger;
        std::vector<int32_t> fired; // kinds
    };
    const Case kCases[] = {{"strike", {10}},      {"event", {1}},        {"death", {3}},
                           {"damage", {5}},       {"flagged damage", {5, 7}},
                           {"shot launched", {}}, {"shot ended", {11}}};
    for (const Case& c : kCases) {
        Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
        Unit* pEnemy = Create(1, 1, 12.0f, 10.0f);
        MagicAbility* carried[8];
        int32_t before[8]; // switching on fires some kinds once
        for (int32_t i = 0; i < 8; ++i) {
            carried[i] = pUnit->AddCarriedAbility(kTriggerAbility + i);
            ASSERT_NE(carried[i], nullptr);
            before[i] = carried[i]->m_Charges;
        }
        const std::string trigger = c.trigger;
        if (trigger == "strike") pUnit->TriggerOnStrike(pEnemy);
        if (trigger == "event")
            for (int32_t i = 0; i < 8; ++i) pUnit->TriggerByEvent(kTriggerAbility + i);
        if (trigger == "death") pUnit->TriggerOnDeath();
        if (trigger == "damage") pUnit->TriggerOnDamage(pEnemy, 0);
        if (trigger == "flagged damage") pUnit->TriggerOnDamage(pEnemy, 1);
        if (trigger == "shot launched") pUnit->OnProjectileLaunched(0x1234);
        if (trigger == "shot ended") pUnit->OnProjectileEnded(0x1234, pEnemy->m_Position, pEnemy);
        std::vector<int32_t> fired;
        for (int32_t i = 0; i < 8; ++i)
            if (carried[i]->m_Charges != before[i]) fired.push_back(kTriggerKinds[i]);
        EXPECT_EQ(fired, c.fired) << c.trigger;
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_TRUE(carried[i]->m_Charges >= before[i] - 1) << c.trigger << ": fired twice";
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pEnemy);
    }

    struct GearCase {
        int32_t gear;
        int launched, ended; // charges spent by the shot's launch and by its end
    };
    for (const GearCase& g : {GearCase{kLaunchGear, 1, 0}, GearCase{kShotEndGear, 0, 1}}) {
        Unit* pUnit = Armed(g.gear);
        Unit* pEnemy = Create(1, 1, 12.0f, 10.0f);
        pUnit->m_pRiziruGear->Activate();
        pUnit->SetRiziruGearOn(1);
        MagicAbility* pAbility = GearAbility(pUnit);
        ASSERT_EQ(pAbility->IsActive(), 1) << "gear " << g.gear;
        const int32_t before = pAbility->m_Charges;
        pUnit->OnProjectileLaunched(0x1234);
        EXPECT_EQ(before - pAbility->m_Charges, g.launched) << "gear " << g.gear;
        pUnit->OnProjectileEnded(0x1234, pEnemy->m_Position, pEnemy);
        EXPECT_EQ(before - pAbility->m_Charges, g.launched + g.ended) << "gear " << g.gear;
        gUnitManager.FreeUnit(pUnit);
        gUnitManager.FreeUnit(pEnemy);
    }
}

// An animation event naming a carried ability of kind 1 fires it at the unit it names; another
// id fires nothing.
TEST_F(UnitGearUseTest, EventAtAUnitFiresTheNamedAbility) {
    Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 30.0f, 10.0f);
    ASSERT_NE(pUnit->AddCarriedAbility(kBurst), nullptr);
    const int32_t health = pTarget->m_Health;
    pUnit->TriggerByEventAt(kBlast, pTarget->m_Position, pTarget);
    EXPECT_EQ(pTarget->m_Health, health);
    pUnit->TriggerByEventAt(kBurst, pTarget->m_Position, pTarget);
    EXPECT_EQ(pTarget->m_Health, health - IntToFixed(2));
    EXPECT_EQ(pUnit->m_Health, IntToFixed(pUnit->GetMaxHealth(pUnit)));
}

} // namespace
