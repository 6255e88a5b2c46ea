/*
 * Exercises the manager behind cryps and their bound units, units that gather spawns, storm units
 * and raisers of the dead. Fakes take the place of the building, weather, damage and display
 * services, and record what the manager asks of them. Creating a unit of a gathering or storm type
 * registers it with the manager, and Turn then moves the clock and calls Update, where timers,
 * wasting and the loss of a cryp are handled. Deaths come back to the manager through the damage
 * fake, so a test that kills a unit goes through m_Damage. Times are in milliseconds, and a turn
 * is 100 of them.
 */
#include "buildings/CrypManager.h"

#include "ManagerTestWorld.h"

#include "k_standard/K_Refusal.h"
#include "world/SweepIndex.h"

#include <algorithm>
#include <map>
#include <vector>

namespace cryp_test {

using namespace manager_test_world;

// On by default, since raisers work only in the expansion; a test turns it off to see them stop.
class ExpansionFlag : public ObjectSeam {
public:
    int IsExpansionGame() override { return m_Expansion; }
    int m_Expansion = 1;
};

// Unit::Kill as the damage step does it: the dying order, and the bound slot told.
class KillingDamage : public DamageSeam {
public:
    void Kill(Unit* pUnit) override {
        UnitOrder die{};
        die.m_Type = UnitOrders_Die;
        pUnit->SetOrder(&die);
        // Types 31 to 33 map to slots 0 to 2, so a dead 33 empties slot 2 of its player.
        if (pUnit->m_Type >= 31 && pUnit->m_Type <= 33) gCrypManager.OnBoundUnitLost(pUnit->m_Player, pUnit->m_Type - 31);
        // Told of any unit killed, undead or not; picking out the ones that matter is left to the
        // manager.
        gCrypManager.OnUndeadLost(pUnit);
    }
};

class FakeCryps : public CrypServices {
public:
    // The count comes first because operator[] on a map would add an entry for an unknown handle.
    int32_t GetBuildingType(uint32_t h) override { return m_Types.count(h) ? m_Types[h] : -1; }
    // The owner is read from the low four bits, which is how CrypWorld::Cryp builds its handles:
    // 0x22 is serial 2 of player 2.
    int32_t GetBuildingOwner(uint32_t h) override { return int32_t(h & 0xF); }
    // Being in the map is what counts; the value stored under the handle is not read.
    int IsBuildingDestroyed(uint32_t h) override { return m_Destroyed.count(h) != 0; }
    Unit* SpawnUnit(uint32_t, int32_t type, int32_t player) override {
        K_Quaternion identity;
        return gUnitManager.CreateUnit(type, player, K_Vector3(30, 30, 0), identity, -1);
    }
    float GetHumidity() override { return m_Humidity; }
    int32_t GetLightningThreshold() override { return 60; }
    void StrikeAbility(int32_t ability, int32_t owner, const K_Vector3& at) override {
        // Both vectors grow together, so index i in each belongs to the same strike.
        m_Strikes.push_back({ability, owner});
        m_StruckAt.push_back(at);
    }
    std::map<uint32_t, int32_t> m_Types;
    std::map<uint32_t, int> m_Destroyed;
    float m_Humidity = 0.0f;
    std::vector<std::pair<int32_t, int32_t>> m_Strikes;
    std::vector<K_Vector3> m_StruckAt;
};

// Logs the index and on flag of each call in order, so a test can check the sequence in which
// models are shown and hidden.
class ShownSpawns : public CrypPresentation {
public:
    void ShowSpawnModel(Unit*, int32_t i, int32_t on) override { m_SpawnModels.push_back({i, on}); }
    std::vector<std::pair<int32_t, int32_t>> m_SpawnModels;
};

// Bound units 31..33 cost 10 rice, 5 water and 1 yin and hold 80 stamina; storms strike up to
// two targets within 10.0; undead waste at 10 % a second.
class CrypWorld : public ManagerWorld {
protected:
    void AddRows(ManagerRows& rows) override {
        for (int32_t id : {31, 32, 33}) {
            Data_Units r = UnitRow(id, 1, 3, 100);
            r.m_RiceCost = 10;
            r.m_WaterCost = 5;
            r.m_PointCost = 1;
            rows.m_Units.push_back(r);
        }
        for (int32_t id : {34, 114, 115, 125, 130}) rows.m_Units.push_back(UnitRow(id, 1, 3, 100));
        Data_Abilities storm{};
        storm.m_Id = 147;
        storm.m_Radius = 10;
        storm.m_StackLimit = 2;
        rows.m_Abilities.push_back(storm);
        Data_WorldVariables w{};
        // On a unit with 100 health this is 10 points a second, or one point a turn.
        w.m_UndeadWastingRate = 10.0f;
        rows.m_WorldVariables.push_back(w);
    }
    void SetUp() override {
        ManagerWorld::SetUp();
        // The globals point at members of the fixture from here on, and the manager is reset only
        // once they are in place.
        gUnitSeams.m_pDamage = &m_Damage;
        gCrypServices = &m_Services;
        gpCrypPresentation = &m_Shown;
        gObjectSeam = &m_Expansion;
        gCrypManager.Reset();
        // The bound unit test plays as player 1, because IsBoundUnitRequested takes a slot but no
        // player.
        gPlayerManager.SetLocalPlayerId(1);
        for (PlayerClanRules& rules : gPlayerManager.m_ClanRules)
            rules.m_RiceMaximum = rules.m_WaterMaximum = 100000;
        // Limits go up before the stores are filled, so that they leave room for the 1000 the
        // price checks count from.
        for (int32_t p = 0; p < kMaxPlayers; ++p) {
            Player* pPlayer = gPlayerManager.GetPlayer(p);
            pPlayer->RaiseRiceLimit(100000);
            pPlayer->RaiseWaterLimit(100000);
            pPlayer->SetRice(1000);
            pPlayer->SetWater(1000);
            pPlayer->AddToYinPoints(5);
        }
    }
    void TearDown() override {
        // The manager lets go of its entries while the fakes still exist; the service globals are
        // put back after that.
        gCrypManager.Reset();
        ResetCrypServices();
        ResetCrypPresentation();
        ResetObjectSeam();
        ManagerWorld::TearDown();
    }
    // Makes a building known to the fake as type 43, which the manager accepts, and registers it.
    // The serial gives one player several distinct handles.
    uint32_t Cryp(int32_t player, uint32_t serial = 1) {
        const uint32_t handle = (serial << 4) | uint32_t(player);
        m_Services.m_Types[handle] = 43;
        EXPECT_EQ(gCrypManager.SetCryptBuilding(player, handle), 1);
        return handle;
    }
    uint32_t m_Now = 0;
    void Turn() {
        // The clock moves before Update, which is given the new time; m_Now lets the tests wait
        // for an exact moment.
        m_Now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        gCrypManager.Update(gGameTimer.GetGameTime());
    }
    KillingDamage m_Damage;
    FakeCryps m_Services;
    ShownSpawns m_Shown;
    ExpansionFlag m_Expansion;
};

TEST_F(CrypWorld, OnlyTheFirstCrypGivesAYinPoint) {
    const uint32_t yin = gPlayerManager.GetPlayer(2)->GetYin();
    Cryp(2, 1);
    EXPECT_EQ(gPlayerManager.GetPlayer(2)->GetYin(), yin + 1);
    // Handle 0 clears the player's cryp and counts as success. The next cryp brings no second
    // point, so the manager remembers the award beyond the loss of the building.
    ASSERT_EQ(gCrypManager.SetCryptBuilding(2, 0), 1);
    Cryp(2, 2);
    EXPECT_EQ(gPlayerManager.GetPlayer(2)->GetYin(), yin + 1);
    // A building of type 42 is refused, and the refusal leaves the registered cryp 0x22 in place.
    m_Services.m_Types[0x99] = 42;
    EXPECT_EQ(gCrypManager.SetCryptBuilding(2, 0x99), 0);
    EXPECT_EQ(gCrypManager.m_Cryp[2], 0x22u);
}

TEST_F(CrypWorld, BoundUnitsKeepTheirStaminaWhileAway) {
    const uint32_t cryp = Cryp(1);
    gCrypManager.CreateBoundUnit(1, 0);
    Unit* pBound = gCrypManager.m_pBound[1][0];
    ASSERT_TRUE(pBound);
    EXPECT_EQ(pBound->m_Stamina, 50 << 16); // the stored start value
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->GetRice(), 990u);
    EXPECT_EQ(gCrypManager.CountBoundUnits(1), 1);
    // Asking for a filled slot must not charge again, so the rice stays at 990.
    gCrypManager.CreateBoundUnit(1, 0); // the slot is filled
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->GetRice(), 990u);

    pBound->m_Stamina = 30 << 16;
    m_Damage.Kill(pBound);
    EXPECT_EQ(gCrypManager.IsBoundSlotFilled(1, 0), 0);
    // A death does not ask for a replacement; the test has to call CreateBoundUnit again.
    EXPECT_EQ(gCrypManager.IsBoundUnitRequested(0), 0);
    // The stamina at death is kept for the slot: 30 of 80 is 0.375, and the next unit starts with
    // those 30.
    EXPECT_FLOAT_EQ(gCrypManager.GetBoundUnitStaminaFraction(1, 0), 30.0f / 80.0f);
    gCrypManager.CreateBoundUnit(1, 0);
    ASSERT_TRUE(gCrypManager.m_pBound[1][0]);
    EXPECT_EQ(gCrypManager.m_pBound[1][0]->m_Stamina, 30 << 16);

    // The cryp is destroyed in play: the next turn forgets it, and its bound unit dies and
    // comes back with nothing.
    m_Services.m_Destroyed[cryp] = 1;
    // Taken before the turn, since the death empties the slot that holds the pointer.
    Unit* pSecond = gCrypManager.m_pBound[1][0];
    Turn();
    EXPECT_EQ(gCrypManager.m_Cryp[1], 0u);
    EXPECT_TRUE(pSecond->IsDeadOrDying());
    EXPECT_EQ(gCrypManager.m_StoredStamina[1][0], 0);
    gCrypManager.CreateBoundUnit(1, 1); // no cryp: nothing
    EXPECT_EQ(gCrypManager.IsBoundSlotFilled(1, 1), 0);
}

TEST_F(CrypWorld, GatheringUnitsStoreThreeSpawns) {
    Unit* pUnit = Create(34, 3);
    auto turnsUntil = [&](uint32_t t) {
        while (m_Now < t) Turn();
    };
    turnsUntil(16000);
    EXPECT_EQ(gCrypManager.GetSpawnCount(pUnit), 0);
    turnsUntil(16100); // more than 16 s after the registration
    EXPECT_EQ(gCrypManager.GetSpawnCount(pUnit), 1);
    // Three waits of just over 16 s end near 16.1, 32.2 and 48.3 s; a fourth would end after 64 s.
    turnsUntil(60000);
    EXPECT_EQ(gCrypManager.GetSpawnCount(pUnit), 3);
    EXPECT_EQ(m_Shown.m_SpawnModels, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 1}, {2, 1}}));

    // Asking for five spends the three there are (and says so); the timer starts again.
    K_ClearLastRefusal();
    gCrypManager.UseSpawns(pUnit, 5);
    EXPECT_NE(K_GetLastRefusal().find("INVALID RAVEN COUNT!!!"), std::string::npos);
    EXPECT_EQ(gCrypManager.GetSpawnCount(pUnit), 0);
    // The last three log entries are the hiding calls, which run from the highest index down, the
    // reverse of the order of showing.
    const std::vector<std::pair<int32_t, int32_t>> hidden(m_Shown.m_SpawnModels.end() - 3,
                                                          m_Shown.m_SpawnModels.end());
    EXPECT_EQ(hidden, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {1, 0}, {0, 0}}));
    // The use at 60 s starts a full wait. Had the time since the third spawn counted, a new one
    // would have come near 64 s.
    turnsUntil(76000);
    EXPECT_EQ(gCrypManager.GetSpawnCount(pUnit), 0);
    turnsUntil(76100);
    EXPECT_EQ(gCrypManager.GetSpawnCount(pUnit), 1);
    EXPECT_EQ(gCrypManager.GetSpawnCount(Create(34, 3)), 0); // registered as it was made
    // An unknown unit also answers 0, so the count alone does not tell whether a unit is
    // registered.
    EXPECT_EQ(gCrypManager.GetSpawnCount(Create(1, 3)), 0);    // never registered
    // A freed unit's entry leaves at the next turn.
    gUnitManager.FreeUnit(pUnit);
    Turn();
    // The entry left is that of the second gathering unit, made a few lines above.
    EXPECT_EQ(gCrypManager.m_Gathering.GetCount(), 1u);
}

TEST_F(CrypWorld, StormsWaitForWetWeatherAndStrikeTheNearestEnemies) {
    gPlayerManager.GetPlayer(3)->ClearAlly(4);
    Create(114, 3, 50.0f, 50.0f); // registered as it is made
    // Enemies at distances 8, 3, 6 and one outside the square; an ally is never struck.
    Unit* pFar = Create(1, 4, 58.0f, 50.0f);
    Unit* pNear = Create(1, 4, 50.0f, 53.0f);
    Unit* pMiddle = Create(1, 4, 44.0f, 50.0f);
    Create(1, 4, 50.0f, 61.0f);
    Create(1, 3, 51.0f, 51.0f);
    while (m_Now < 20000) Turn();
    EXPECT_TRUE(m_Services.m_Strikes.empty());
    // Dry weather moves the strike time along with the clock, so the wait begins when the air
    // turns wet and not when the unit was made.
    EXPECT_EQ(gCrypManager.m_Storms.GetHeadNode()->m_Data.m_StrikeTimes[0], 20000u);

    m_Services.m_Humidity = 75.0f;
    // A second generator with the same seed foretells the draws of gMiscRand, provided nothing but
    // the strikes draws from it in between.
    K_Random oracle;
    oracle.Seed(99);
    gMiscRand.Seed(99);
    while (m_Now < 30000) Turn();
    EXPECT_TRUE(m_Services.m_Strikes.empty()); // 10 s must pass first
    Turn();
    // The kept two, in the sweep's order with the farther replaced.
    std::vector<Unit*> visited;
    // Which unit ends up in which slot depends on the order of the sweep, so the expectation asks
    // the same index for that order and does not assume one.
    gSweepIndexes[kSweepUnits].QueryRect(
        [](uint32_t key, void* pUser) {
            static_cast<std::vector<Unit*>*>(pUser)->push_back(gUnitManager.GetUnitByIndex(key));
            return 1;
        },
        &visited, SweepRect{40.0f, 40.0f, 60.0f, 60.0f});
    std::vector<Unit*> kept;
    for (Unit* p : visited) {
        if (p != pFar && p != pNear && p != pMiddle) continue;
        if (kept.size() < 2) {
            kept.push_back(p);
            continue;
        }
        // Squared distances are enough for comparing: 64, 9 and 36 for the far, near and middle
        // units.
        auto d = [](Unit* u) { return (u->m_Position.x - 50) * (u->m_Position.x - 50) + (u->m_Position.y - 50) * (u->m_Position.y - 50); };
        for (Unit*& k : kept)
            if (d(k) > d(p)) {
                // A newcomer takes the first slot that holds a farther unit, and the break keeps
                // it from taking both. With far and near kept, middle (36) replaces far (64) in
                // slot 0.
                k = p;
                break;
            }
    }
    ASSERT_EQ(m_Services.m_StruckAt.size(), 2u);
    EXPECT_FLOAT_EQ(m_Services.m_StruckAt[0].x, kept[0]->m_Position.x);
    EXPECT_FLOAT_EQ(m_Services.m_StruckAt[1].y, kept[1]->m_Position.y);
    // The strike uses ability 170, while the radius and the number of targets come from row 147.
    EXPECT_EQ(m_Services.m_Strikes[0], (std::pair<int32_t, int32_t>{170, 3}));
    // One draw per strike, in strike order.
    const StormEntry& e = gCrypManager.m_Storms.GetHeadNode()->m_Data;
    // Each time is spread by up to 2 s either way: a draw of -0.05 gives -500 and so 29600. The
    // cast through int32_t lets a negative offset wrap and add correctly.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(e.m_StrikeTimes[i], 30100u + uint32_t(int32_t(oracle.NextFloat(-0.2f, 0.2f) * 10000.0f)));
    EXPECT_EQ(gMiscRand.GetDrawCount(), oracle.GetDrawCount());
}

// A row asking for nine targets strikes five: a storm unit keeps five strike times.
class NineTargetStorm : public CrypWorld {
protected:
    void AddRows(ManagerRows& rows) override {
        CrypWorld::AddRows(rows);
        // The base call must come first, because it adds the storm row; index 0 relies on that row
        // being the first ability.
        rows.m_Abilities[0].m_StackLimit = 9;
    }
};

TEST_F(NineTargetStorm, AStormStrikesAtMostFiveTargets) {
    Create(115, 3, 50.0f, 50.0f);
    // The eight stand less than 6 away, well within the radius of 10, so only the limit on strikes
    // can hold the number down.
    for (int i = 0; i < 8; ++i) Create(1, 4, 45.0f + float(i), 47.0f);
    m_Services.m_Humidity = 75.0f;
    while (m_Now < 10100) Turn();
    EXPECT_EQ(m_Services.m_Strikes.size(), 5u);
}

TEST_F(CrypWorld, ARaiserRaisesOneUndeadAtATime) {
    Unit* pRaiser = Create(125, 2, 50.0f, 50.0f);
    // Makes a corpse without playing turns: the unit gets the dying order and its animation is
    // moved on by 5000.
    auto corpse = [&](float x, float y) {
        Unit* p = Create(1, 5, x, y);
        UnitOrder die{};
        die.m_Type = UnitOrders_Die;
        p->SetOrder(&die);
        p->m_Model.SetAnimation(0, 0, 0, -1);
        p->m_Model.UpdateAnimation(5000);
        return p;
    };
    Unit* pFar = corpse(53.0f, 50.0f);
    Unit* pNear = corpse(50.0f, 48.0f);
    corpse(50.0f, 54.5f); // in the square, not within the radius
    EXPECT_EQ(gCrypManager.HasCorpseInReach(pRaiser, 4.0f), 1);
    ASSERT_EQ(gCrypManager.RaiseUndead(pRaiser, 4.0f), 1);
    // The near corpse, 2 away, is taken before the far one, 3 away. Order 32 marks a corpse that
    // was used; 10 is what an untouched one still carries.
    EXPECT_EQ(pNear->GetCurrentOrderType(), 32);
    EXPECT_EQ(pFar->GetCurrentOrderType(), 10);
    Unit* pUndead = gCrypManager.m_Raisers.GetHeadNode()->m_Data.m_pUndead;
    ASSERT_TRUE(pUndead);
    EXPECT_EQ(pUndead->m_Type, 130);
    EXPECT_EQ(pUndead->m_Player, 2);
    EXPECT_EQ(pUndead->m_Health, 100 << 16);
    // The far corpse is still within 4.0, but a raiser whose undead lives is told there is nothing
    // to raise.
    EXPECT_EQ(gCrypManager.HasCorpseInReach(pRaiser, 4.0f), 0);
    EXPECT_EQ(gCrypManager.RaiseUndead(pRaiser, 4.0f), 0);
    Turn(); // the undead wastes away
    EXPECT_EQ(pUndead->m_Health, 99 << 16);
    // Killing through the fake reports the loss to the manager, which frees the raiser for the
    // next corpse.
    m_Damage.Kill(pUndead);
    EXPECT_EQ(gCrypManager.RaiseUndead(pRaiser, 4.0f), 1);
    EXPECT_EQ(pFar->GetCurrentOrderType(), 32);
    // Outside the expansion raisers do nothing.
    m_Expansion.m_Expansion = 0;
    // A radius of 10 would also take in the corpse 4.5 away, so the 0 comes from the expansion
    // flag and not from distance.
    EXPECT_EQ(gCrypManager.HasCorpseInReach(pRaiser, 10.0f), 0);
    gCrypManager.OnRaiserLost(pRaiser);
    // The loss is ignored too while the flag is off, so the raiser's entry stays.
    EXPECT_EQ(gCrypManager.m_Raisers.GetCount(), 1u);
}

TEST_F(CrypWorld, AnAreaRaiseBringsBackTheAlliesCorpsesAsThemselves) {
    // The alliance is set from both sides; player 7 gets none and serves as the outsider.
    gPlayerManager.GetPlayer(2)->SetAlly(6);
    gPlayerManager.GetPlayer(6)->SetAlly(2);
    std::vector<Unit*> corpses;
    for (int32_t owner : {2, 6, 7}) {
        // The corpses lie at x = 42, 46 and 47, at most 3 from the centre, so the third is left
        // out for its owner and not its distance.
        Unit* p = Create(1, owner, 40.0f + float(owner), 40.0f);
        UnitOrder die{};
        die.m_Type = UnitOrders_Die;
        p->SetOrder(&die);
        p->m_Model.SetAnimation(0, 0, 0, -1);
        p->m_Model.UpdateAnimation(5000);
        corpses.push_back(p);
    }
    EXPECT_EQ(gCrypManager.RaiseCorpsesInArea(2, K_Vector3(45, 40, 0), 5.0f, 50, 25), 2);
    EXPECT_EQ(corpses[0]->GetCurrentOrderType(), 32);
    EXPECT_EQ(corpses[1]->GetCurrentOrderType(), 32);
    EXPECT_EQ(corpses[2]->GetCurrentOrderType(), 10);
    // The raised unit keeps type 1 and goes to its old owner, player 6, not to the player who
    // raised it. The used corpse is still counted, which makes two.
    EXPECT_EQ(CountOfType(6, 1), 2); // the corpse and its raised self
}

} // namespace cryp_test
