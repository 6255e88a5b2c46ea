/*
 * Exercises the ten-slot player manager and its players through the global gPlayerManager,
 * covering stocks, income, points, techniques, exposure, relations, statistics, setup from level
 * records and damage factors. The fixture writes known clan and world rules into the manager,
 * installs a services object that supplies the clock and counts calls, and only then starts the
 * manager; tests add players and call them directly. Because the manager and the services pointer
 * are globals, the fixture sets them up and releases them around each test. Many expected values
 * are 16.16 fixed point, where 65536 stands for 1.0.
 */
#include "buildings/PlayerManager.h"

#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "units/UnitSeams.h"
#include "world/LevelRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player_test {

// Answers what the player code asks of the rest of the game with values a test sets, and counts
// the calls that would act on it. Time moves only when a test writes m_Now, so no expectation
// depends on a real clock.
class RecordingPlayerServices : public PlayerServices {
public:
    float m_Intelligence = 0.0f;
    uint32_t m_Now = 0;
    int m_OwnsYinYang = 0;
    int m_Invalidations = 0, m_Kills = 0, m_EndChecks = 0;
    int OwnsCompletedBuildingOfType(int32_t, int32_t type) override {
        // Type 12 alone can count as owned; a query for another building type gets 0 even while
        // the flag is set.
        return m_OwnsYinYang && type == 12;
    }
    float GetComputerIntelligence(int32_t) override { return m_Intelligence; }
    uint32_t GetGameTime() override { return m_Now; }
    void KillPlayerUnits(int32_t) override { ++m_Kills; }
    void CheckForEndGame() override { ++m_EndChecks; }
    void InvalidateAllSight() override { ++m_Invalidations; }
};

// Clan 0 with hand-chosen values; world point costs 100 to 200.
class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gPlayerServices = &m_Services;
        PlayerClanRules& clan = gPlayerManager.m_ClanRules[0];
        // The rules live in a global that outlasts the test, so the row is reset to defaults
        // before the chosen values go in. Otherwise a maximum raised by one test would leak into
        // the next.
        clan = PlayerClanRules();
        clan.m_Valid = 1;
        clan.m_RiceBase = 100;
        clan.m_RiceMaximum = 400;
        clan.m_StartingRice = 7;
        clan.m_WaterBase = 50;
        clan.m_WaterMaximum = 300;
        clan.m_StartingWater = 20;
        clan.m_HutRiceCost = 30;
        clan.m_HutWaterCost = 15;
        clan.m_PointMultiplier = 1.5f;
        gPlayerManager.m_WorldRules = PlayerWorldRules();
        // The costs lie 100 apart, so a fraction of the spread reads directly as added cost: 0.1
        // of it makes 110.
        gPlayerManager.m_WorldRules.m_LowPointCost = 100;
        gPlayerManager.m_WorldRules.m_HighPointCost = 200;
        gPlayerManager.m_WorldRules.m_ExposureDelay = 5000;
        gPlayerManager.m_Settings = PlayerGameSettings();
        gPlayerManager.SetLocalPlayerId(-1);
        // Begin comes last, after the services and the rules are in place, so the manager starts
        // from this test's values.
        gPlayerManager.Begin();
    }
    void TearDown() override {
        // The manager is released while m_Services is still installed; the global pointer is reset
        // afterwards, before the fixture and the object it points to are destroyed.
        gPlayerManager.Release();
        ResetPlayerServices();
    }
    // Adds a player and returns its record. The index must be one the manager accepts, 0 to 9,
    // because the result of GetPlayer is dereferenced directly. Reusing an index is allowed and
    // leaves a single list entry.
    Player& Add(int32_t index, int32_t clan = 0) {
        gPlayerManager.AddPlayer(index, K_String("Player_") + index, clan);
        return *gPlayerManager.GetPlayer(index);
    }
    RecordingPlayerServices m_Services;
};

} // namespace player_test

using player_test::PlayerFixture;

TEST_F(PlayerFixture, StartingStocksFollowResourceSettingAndGameType) {
    struct Case {
        int32_t setting, gameType;
        uint32_t rice, water, riceLimit, waterLimit;
    };
    // Setting 0 gives the price of a hut (30, 15), 1 half the clan's start with the fraction
    // dropped (7 becomes 3), 2 the start itself, 3 double, and an unknown setting nothing. Game
    // type 3 multiplies by ten. The limit is the base or the starting stock, whichever is larger,
    // so 400 water lifts the limit to 400 even though the clan maximum is 300.
    const Case cases[] = {
        {0, 0, 30, 15, 100, 50},   {1, 0, 3, 10, 100, 50},     {2, 0, 7, 20, 100, 50},
        {3, 0, 14, 40, 100, 50},   {9, 0, 0, 0, 100, 50},      {2, 3, 70, 200, 100, 200},
        {3, 3, 140, 400, 140, 400},
    };
    for (const Case& c : cases) {
        gPlayerManager.m_Settings.m_ResourceSetting = c.setting;
        gPlayerManager.m_Settings.m_GameType = c.gameType;
        // Restarts the manager for each row, so player 1 is added under the new setting rather
        // than over the previous row's player.
        gPlayerManager.Begin();
        const Player& p = Add(1);
        EXPECT_EQ(p.GetRice(), c.rice) << c.setting << " " << c.gameType;
        EXPECT_EQ(p.GetWater(), c.water) << c.setting << " " << c.gameType;
        EXPECT_EQ(p.GetRiceLimit(), c.riceLimit) << c.setting << " " << c.gameType;
        EXPECT_EQ(p.GetWaterLimit(), c.waterLimit) << c.setting << " " << c.gameType;
        // The multiplier 1.5 in 16.16 fixed point: 1.5 x 65536 = 98304.
        EXPECT_EQ(p.GetClanPointMultiplier(), 98304);
    }
}

TEST_F(PlayerFixture, DeliveriesFillTheIncomeRingWhetherStoredOrNot) {
    Player& p = Add(2);
    // Five below the limit of 100, so the next delivery of 10 is split: 5 are stored and counted
    // as gathered, while the income ring takes all 10.
    p.SetRice(95);
    m_Services.m_Now = 1000;
    p.AddRice(10, 1);
    EXPECT_EQ(p.GetRice(), 100u);
    EXPECT_EQ(p.m_Stats.m_RiceGathered, 5u);
    EXPECT_EQ(gPlayerManager.GetStat(2, kStatRiceCollected), 5u);
    p.AddRice(10, 1); // full store: nothing stored, the whole delivery in the ring
    EXPECT_EQ(p.GetRice(), 100u);
    EXPECT_EQ(p.m_Stats.m_RiceGathered, 5u);
    // Two deliveries of 10 make 20 in the ring. Income is the ring's sum divided by its thirty
    // seconds, in 16.16 fixed point.
    EXPECT_EQ(p.GetRiceIncome(), int32_t(20u * 65536u / 30u));

    // A computer player with intelligence 25 stores 12 of 10 and the ring records 12.
    Player& ai = Add(3);
    // Both flags are set before the delivery so that the intelligence bonus applies: 10 x 1.25 =
    // 12.5, stored as 12. The second argument of AddWater is 0 here, which keeps the amount out of
    // the collected statistic.
    ai.SetInGame(1);
    ai.SetComputer(1);
    m_Services.m_Intelligence = 25.0f;
    ai.SetWater(0);
    ai.AddWater(10, 0);
    EXPECT_EQ(ai.GetWater(), 12u);
    EXPECT_EQ(ai.GetWaterIncome(), int32_t(12u * 65536u / 30u));
    EXPECT_EQ(gPlayerManager.GetStat(3, kStatWaterCollected), 0u);
}

TEST_F(PlayerFixture, IncomeRingKeepsThirtyAndExpiresAfterThirtySeconds) {
    Player& p = Add(1);
    // The request for 1000 more is cut to the clan maximum of 400, and the deliveries add up to
    // 496. The ring still holds full amounts, because it records what was delivered and not what
    // was stored.
    p.RaiseRiceLimit(1000);
    for (uint32_t k = 1; k <= 31; ++k) {
        m_Services.m_Now = k * 100;
        p.AddRice(k, 0);
    }
    // 31 deliveries: the first (1) has left the ring, 2..31 remain.
    const uint32_t sum = (2 + 31) * 30 / 2;
    // The sum of 2 to 31 is 495. The product is formed in 64 bits here so that the expectation
    // follows the same arithmetic as the larger case below.
    EXPECT_EQ(p.GetRiceIncome(), int32_t(uint64_t(sum) * 65536 / 30));
    p.ExpireRiceIncome(30000 + 200); // the delivery at 200 is not more than 30 s old
    EXPECT_EQ(p.GetRiceIncome(), int32_t(uint64_t(sum) * 65536 / 30));
    p.ExpireRiceIncome(30000 + 201); // now it goes
    EXPECT_EQ(p.GetRiceIncome(), int32_t(uint64_t(sum - 2) * 65536 / 30));
    // The largest possible time makes each remaining delivery older than thirty seconds, so the
    // ring empties and the income falls to exactly 0.
    p.ExpireRiceIncome(0xFFFFFFFFu);
    EXPECT_EQ(p.GetRiceIncome(), 0);
    // A large sum is shifted in 64 bits: 65536 units a delivery do not wrap.
    Player& rich = Add(4);
    gPlayerManager.m_ClanRules[0].m_RiceMaximum = 0xFFFFFFFFu;
    // The clan maximum has to be raised first, since RaiseRiceLimit cuts its result to it. The
    // delivery of 196608 times 65536 is about 12.9 billion, far beyond 32 bits, yet the quotient
    // 429496729 fits an int32_t.
    rich.RaiseRiceLimit(0x7FFFFFFFu);
    rich.AddRice(65536 * 3, 0);
    EXPECT_EQ(rich.GetRiceIncome(), int32_t(uint64_t(65536 * 3) * 65536 / 30));
}

TEST_F(PlayerFixture, LimitsAndSpending) {
    Player& p = Add(1);
    // Raising stops at the clan maximum and lowering stops at 0 instead of wrapping below it.
    // Raising by 0 from a limit of 0 gives 100, because a raise never ends under the clan's base.
    p.RaiseRiceLimit(1000);
    EXPECT_EQ(p.GetRiceLimit(), 400u);
    p.LowerRiceLimit(1000);
    EXPECT_EQ(p.GetRiceLimit(), 0u);
    p.RaiseRiceLimit(0);
    EXPECT_EQ(p.GetRiceLimit(), 100u);
    p.SetRice(80);
    // Lowering the limit from 100 to 60 also cuts the stock from 80 to 60, so stock never stays
    // above its limit. Spending more than is held then empties the store rather than wrapping the
    // unsigned count.
    p.LowerRiceLimit(40);
    EXPECT_EQ(p.GetRice(), 60u);
    p.SpendRice(100);
    EXPECT_EQ(p.GetRice(), 0u);
}

TEST_F(PlayerFixture, PointsCostMoreAsTheyGrowAndStopAtTen) {
    Player& p = Add(1);
    p.AddYinToScore(50.0f); // cost 100: half a point
    EXPECT_EQ(p.GetYin(), 0u);
    EXPECT_FLOAT_EQ(p.GetPointProgress(), 0.5f);
    p.AddYinToScore(50.0f);
    EXPECT_EQ(p.GetYin(), 1u);
    EXPECT_FLOAT_EQ(p.GetPointCost(), 110.0f); // 100 + 100 x 0.1
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatYinYang), 1u);
    p.AddToYinPoints(8);
    // The price steps are not even: one yin adds a tenth of the spread, but nine add all of it. A
    // plain tenth per point would give 190 here.
    EXPECT_FLOAT_EQ(p.GetPointCost(), 200.0f); // 9 yin: low + (high - low) x 1.0
    p.AddYinToScore(100000.0f);
    EXPECT_EQ(p.GetYin(), 10u);
    // Removal is all or nothing. Asking for 11 of 10, or later 5 of 3, changes nothing, so callers
    // can't drive the count below zero.
    p.RemoveYinPoints(11);
    EXPECT_EQ(p.GetYin(), 10u);
    p.RemoveYinPoints(7);
    p.RemoveYinPoints(5);
    EXPECT_EQ(p.GetYin(), 3u);

    // The yin-yang building multiplies by the clan's 1.5.
    Player& q = Add(2);
    m_Services.m_OwnsYinYang = 1;
    // 40 x 1.5 = 60 against a cost of 100, hence progress 0.6. Without the building the same
    // multiplier is left out, as the 50 points above that made exactly half a point show.
    q.AddYinToScore(40.0f);
    EXPECT_FLOAT_EQ(q.GetPointProgress(), 0.6f);

    // A cost of 0 or a gain that is no number earns nothing and never hangs.
    gPlayerManager.m_WorldRules.m_LowPointCost = 0;
    gPlayerManager.m_WorldRules.m_HighPointCost = 0;
    Player& r = Add(3);
    r.AddYinToScore(5.0f);
    EXPECT_EQ(r.GetYin(), 0u);
    gPlayerManager.m_WorldRules.m_HighPointCost = 200;
    Player& s = Add(4);
    s.AddYinToScore(1.0f / 0.0f);
    EXPECT_EQ(s.GetYin(), 0u);
}

TEST_F(PlayerFixture, CombatPointRules) {
    PlayerWorldRules& w = gPlayerManager.m_WorldRules;
    // With both costs at 1 the price stays 1 however many points are held, so progress equals the
    // points earned.
    w.m_LowPointCost = w.m_HighPointCost = 1;
    w.m_DamagePointFactor = 0.5f;
    w.m_KillPointFactor = 4.0f;
    w.m_NearFactor = 1.0f;
    w.m_FarFactor = 0.2f;
    w.m_DistanceRadius = 50;
    struct Case {
        const char* name;
        void (*earn)(Player&);
        float progress;
    };
    // Damage of 65536 is 1.0, and the damage factor makes it 0.5 before distance counts. At 25 of
    // the radius 50 the distance factor is midway between 1.0 and 0.2, so 0.6 x 0.5 = 0.3; past
    // the radius it stays 0.2. Peasant damage follows its own factors, 0.7 at distance 40 and 0.25
    // at 100; the ordinary slope would give 0.36 at 40.
    const Case cases[] = {
        {"near", [](Player& p) { p.EarnForDamage(65536, 0.0f); }, 0.5f},
        {"half way", [](Player& p) { p.EarnForDamage(65536, 25.0f); }, 0.3f},
        {"far", [](Player& p) { p.EarnForDamage(65536, 80.0f); }, 0.1f},
        {"peasant near", [](Player& p) { p.EarnForPeasantDamage(65536, 40.0f); }, 0.35f},
        {"peasant far", [](Player& p) { p.EarnForPeasantDamage(65536, 100.0f); }, 0.125f},
        {"kill", [](Player& p) { p.EarnForKill(32768); }, 0.0f},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The six cases use players 0 to 5, so each starts with no progress of its own; the
        // remainder keeps the index clear of player 9.
        Player& p = Add(index++ % 9);
        c.earn(p);
        EXPECT_NEAR(p.GetPointProgress(), c.progress, 1e-6) << c.name;
        // A completed point is taken out of the progress, so the kill row leaves 0.0 behind. Zero
        // therefore marks the row whose gain has to be looked up in the yin count.
        if (c.progress == 0.0f) {
            EXPECT_EQ(p.GetYin(), 1u) << c.name; // 0.25 x 4 = 1 point
        }
    }
    // A player without huts is at distance 0: the near factor.
    EXPECT_EQ(Add(5).GetDistanceToHutCentre(K_Vector3(30.0f, 40.0f, 0.0f)), 0.0f);
    Player& h = Add(6);
    // The centre is the mean of the huts, (3, 0). The point (3, 4, 9) lies 4 from it because
    // height is ignored; with height the distance would be nearly 10.
    h.AddHutToCentre(0.0f, 0.0f);
    h.AddHutToCentre(6.0f, 0.0f);
    EXPECT_FLOAT_EQ(h.GetDistanceToHutCentre(K_Vector3(3.0f, 4.0f, 9.0f)), 4.0f);
}

TEST_F(PlayerFixture, TechniquesOutsideTheTableReadAsNotLearned) {
    Player& p = Add(1);
    // The first value of a rule chooses the kind of point, 0 for yin and 1 for yang, and the
    // second is the price. This one costs 2 yin.
    gPlayerManager.m_Techniques[5] = PlayerTechniqueRule{0, 2};
    // The table holds ids 0 to 81, so 82 is the first one past its end and -1 the last one before
    // its start.
    for (int32_t t : {-1, 82, 1000, INT32_MIN}) {
        EXPECT_EQ(p.HasTechnique(t), 0);
        EXPECT_EQ(p.CanAffordTechnique(t), 0);
        EXPECT_EQ(p.LearnTechnique(t), 0);
    }
    p.AddToYinPoints(2);
    EXPECT_EQ(p.CanAffordTechnique(5), 1);
    // Paid for, researched, learned: the invested points drop by its cost.
    p.RemoveYinPoints(2);
    p.AddInvestedPoints(2);
    // The points were moved to invested by hand, as StartTechnique does for a real start. The
    // in-progress mark is what makes LearnTechnique take the cost back out of them; technique 6
    // below lacks it.
    p.MarkTechniqueInProgress(5, 1);
    EXPECT_EQ(p.LearnTechnique(5), 1);
    EXPECT_EQ(p.GetInvestedPoints(), 0u);
    EXPECT_EQ(p.IsTechniqueInProgress(5), 0);
    EXPECT_EQ(p.LearnTechnique(5), 0);
    // Given outright: invested points stay.
    gPlayerManager.m_Techniques[6] = PlayerTechniqueRule{0, 3};
    p.AddInvestedPoints(1);
    EXPECT_EQ(p.LearnTechnique(6), 1);
    EXPECT_EQ(p.GetInvestedPoints(), 1u);
}

TEST_F(PlayerFixture, ExposureCountsDownOnlyAfterAHutWasLost) {
    Player& p = Add(1);
    p.UpdateExposure(100); // never had a hut
    EXPECT_EQ(p.GetExposureState(), 1);
    // Losing a hut is told from never having had one by two flags: m_HadPeasantHut stays set while
    // m_HasPeasantHut drops to 0. State 1 means no countdown, 2 a running one and 3 exposed.
    p.m_HadPeasantHut = 1;
    p.m_HasPeasantHut = 1;
    p.UpdateExposure(200);
    EXPECT_EQ(p.GetExposureState(), 1);
    p.m_HasPeasantHut = 0;
    p.UpdateExposure(1000);
    EXPECT_EQ(p.GetExposureState(), 2);
    EXPECT_EQ(p.GetCountdownStart(), 1000u);
    // The countdown began at 1000 and the delay is 5000, so 5999 is the last moment of state 2 and
    // 6000 already counts as expired.
    p.UpdateExposure(5999);
    EXPECT_EQ(p.GetExposureState(), 2);
    p.UpdateExposure(6000);
    EXPECT_EQ(p.GetExposureState(), 3);
    // Earlier state changes may have invalidated sight too, so only the difference is checked:
    // regaining a hut must invalidate it once more.
    const int invalidations = m_Services.m_Invalidations;
    p.m_HasPeasantHut = 1;
    p.UpdateExposure(7000);
    EXPECT_EQ(p.GetExposureState(), 1);
    EXPECT_EQ(m_Services.m_Invalidations, invalidations + 1);

    for (int32_t gameType : {1, 2}) {
        gPlayerManager.m_Settings.m_GameType = gameType;
        Player& q = Add(2);
        q.m_HadPeasantHut = 1;
        q.UpdateExposure(100);
        EXPECT_EQ(q.GetExposureState(), 1) << gameType;
    }
    gPlayerManager.m_Settings.m_GameType = 0;
    Player& wild = Add(9);
    wild.m_HadPeasantHut = 1;
    wild.UpdateExposure(100);
    EXPECT_EQ(wild.GetExposureState(), 1);
    gPlayerManager.DisableExposure();
    // Player 2 has lost its hut and game type 0 runs the countdown, so state 2 would follow here.
    // The 0 shows that DisableExposure overrides it.
    Player& q = *gPlayerManager.GetPlayer(2);
    q.UpdateExposure(100);
    EXPECT_EQ(q.GetExposureState(), 0);
}

TEST_F(PlayerFixture, RelationsWithTheWildPlayerAndOneSidedBits) {
    for (int i = 0; i < 10; ++i) Add(i);
    Player& a = *gPlayerManager.GetPlayer(0);
    Player& b = *gPlayerManager.GetPlayer(1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(gPlayerManager.AreEnemies(i, 9), 0) << i;
        EXPECT_EQ(gPlayerManager.AreEnemies(i, i), 0) << i;
    }
    EXPECT_EQ(gPlayerManager.AreEnemies(0, 1), 1);
    // One side's bit is not enough: 0 and 1 remain enemies until both have agreed, first to a
    // cease-fire and then to an alliance.
    a.SetAlly(1);
    EXPECT_EQ(gPlayerManager.AreAllies(0, 1), 0);
    EXPECT_EQ(gPlayerManager.AreEnemies(0, 1), 1);
    b.SetCeaseFire(0);
    a.SetCeaseFire(1);
    EXPECT_EQ(gPlayerManager.AreEnemies(0, 1), 0);
    b.SetAlly(0);
    EXPECT_EQ(gPlayerManager.AreAllies(0, 1), 1);
    EXPECT_EQ(gPlayerManager.AreLivingAllies(0, 1), 1);
    a.SetDead(1);
    EXPECT_EQ(gPlayerManager.AreLivingAllies(0, 1), 0);
    // A player counts as its own living ally even when dead, so this check can't stand in for
    // IsDead.
    EXPECT_EQ(gPlayerManager.AreLivingAllies(0, 0), 1);
    a.SetAlly(33); // bit 1 again
    EXPECT_EQ(a.IsAlly(1), 1);
}

TEST_F(PlayerFixture, LookupsRefuseIndexesOutsideTheTen) {
    Add(3);
    for (int32_t i : {-1, 10, 100, INT32_MIN, INT32_MAX, 2}) { // 2: a free record
        EXPECT_EQ(gPlayerManager.GetPlayer(i), nullptr) << i;
        EXPECT_EQ(gPlayerManager.IsPlayerActive(i), 0) << i;
        // Nothing is returned to check; the point is that the call tolerates each of these
        // indexes.
        gPlayerManager.SetHadBuilding(i);
    }
    for (int32_t i : {-1, 10, 100, INT32_MIN, INT32_MAX}) {
        gPlayerManager.AddStat(i, 0);
        EXPECT_EQ(gPlayerManager.GetStat(i, 0), 0u) << i;
    }
    EXPECT_EQ(gPlayerManager.GetStat(3, 39), 0u);
    EXPECT_EQ(gPlayerManager.GetStat(3, -1), 0u);
    EXPECT_NE(gPlayerManager.GetPlayer(3), nullptr);
    Player* p = gPlayerManager.GetPlayer(3);
    EXPECT_EQ(p->GetCameraPosition(9).x, 0.0f);
    p->SetCameraPosition(-1, K_Vector3(1, 2, 3)); // ignored
    // Adding an index that is already in use must not list the player twice.
    Add(3);
    EXPECT_EQ(gPlayerManager.GetListCount(), 1);
}

TEST_F(PlayerFixture, RemovingADeadOrAbsentPlayerDoesNothing) {
    for (int i = 0; i < 10; ++i) Add(i);
    // Removal marks the record dead but keeps it, so GetPlayer(4) still answers. The survivors
    // become allied with the dead player in both directions, which AreAllies needs. The kill and
    // end-of-game calls must not repeat for a player already dead.
    gPlayerManager.RemovePlayer(4);
    EXPECT_EQ(gPlayerManager.GetPlayer(4)->IsDead(), 1);
    EXPECT_EQ(m_Services.m_Kills, 1);
    EXPECT_EQ(m_Services.m_EndChecks, 1);
    EXPECT_EQ(gPlayerManager.AreAllies(4, 0), 1);
    EXPECT_EQ(gPlayerManager.AreAllies(4, 9), 0); // player 9 is left out
    gPlayerManager.RemovePlayer(4);
    gPlayerManager.RemovePlayer(12);
    gPlayerManager.RemovePlayer(-3);
    EXPECT_EQ(m_Services.m_Kills, 1);
    EXPECT_EQ(m_Services.m_EndChecks, 1);
}

TEST_F(PlayerFixture, StatisticsWithPlayerNine) {
    Add(9);
    Add(0);
    gPlayerManager.CountUnitKilled(9, 0);
    gPlayerManager.CountUnitKilled(9, 0);
    // The first argument is the destroyer and the second the loser. The loss is kept with the
    // loser, in a run of counters indexed by opponent, so it's read from player 9 at offset 0.
    gPlayerManager.CountBuildingDestroyed(0, 9);
    gPlayerManager.AddStat(0, kStatUnitsLost, 4);
    EXPECT_EQ(gPlayerManager.GetStat(9, kStatUnitsKilled), 2u);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatUnitsLostTo + 9), 2u);
    EXPECT_EQ(gPlayerManager.GetStat(9, kStatBuildingsLostTo + 0), 1u);
    // Player 9 has two kills and no lost units, and the result is 2.0 rather than a division by
    // zero. Player 0 has losses but no kills, hence 0.
    EXPECT_FLOAT_EQ(gPlayerManager.GetPlayerEfficiency(9), 2.0f);
    EXPECT_FLOAT_EQ(gPlayerManager.GetPlayerEfficiency(0), 0.0f);
    EXPECT_EQ(gPlayerManager.GetPlayerFavoriteHero(0), 0);
    gPlayerManager.AddStat(0, kStatHeroesSummoned + 2, 3);
    // Heroes 2 and 4 now tie at 3, and the lower index wins.
    gPlayerManager.AddStat(0, kStatHeroesSummoned + 4, 3);
    EXPECT_EQ(gPlayerManager.GetPlayerFavoriteHero(0), 2);
    EXPECT_EQ(gPlayerManager.GetPlayerNumHerosSummoned(0), 6u);
    gPlayerManager.ClearStatistics();
    EXPECT_EQ(gPlayerManager.GetStat(9, kStatUnitsKilled), 0u);
}

TEST_F(PlayerFixture, UnitsAskThePlayerManager) {
    Player& p = Add(2, 3);
    p.SetColour(6);
    gPlayerManager.m_Techniques[7] = PlayerTechniqueRule{0, 0};
    p.LearnTechnique(7);
    // The unit code's interface must reach the same records. For an absent player it answers with
    // usable defaults: clan -1, and the player's own index as colour.
    EXPECT_EQ(gUnitSeams.m_pPlayers->GetPlayerClan(2), 3);
    EXPECT_EQ(gUnitSeams.m_pPlayers->GetPlayerClan(5), -1);
    EXPECT_EQ(gUnitSeams.m_pPlayers->GetColourIndex(2), 6);
    EXPECT_EQ(gUnitSeams.m_pPlayers->GetColourIndex(5), 5);
    EXPECT_EQ(gUnitSeams.m_pPlayers->HasTechnique(2, 7), 1);
    EXPECT_EQ(gUnitSeams.m_pPlayers->HasTechnique(2, 99), 0);
    gUnitSeams.m_pPlayers->SetLivingUnitFlag(2);
    EXPECT_EQ(p.m_HasUnit, 1);
    gUnitSeams.m_pPlayers->ClearLivingUnitFlags();
    EXPECT_EQ(p.m_HasUnit, 0);
}

namespace player_test {

// Builds a record that passes the checks for clan 0. Relation 1 means neither side of the special
// cases, where 0 is an alliance and 2 a cease-fire, and m_Value becomes the colour, so player 3
// gets 4.
PlayerSetupRecord Record(uint32_t index, uint32_t clan = 0) {
    PlayerSetupRecord r;
    r.m_PlayerIndex = index;
    r.m_ClanId = clan;
    r.m_Value = index + 1;
    for (uint32_t& relation : r.m_Relations) relation = 1;
    return r;
}

} // namespace player_test

TEST_F(PlayerFixture, LevelRecordsThatCannotMakeAGameAreRefused) {
    using player_test::Record;
    struct Case {
        const char* name;
        std::vector<PlayerSetupRecord> records;
        const char* line;
    };
    // Offsets locate the offending field: records are 72 bytes, with the index at 12 and the clan
    // at 16, so the second record's index is at 72 + 12 = 84. A duplicate is reported at its later
    // occurrence. Eleven equal records are refused for their number, not as duplicates, so the
    // count is checked first.
    const Case cases[] = {
        {"index 10", {Record(0), Record(10)}, "level players: player index outside 0..9 (offset 84)"},
        {"negative", {Record(0xFFFFFFFFu)}, "level players: player index outside 0..9 (offset 12)"},
        {"twice", {Record(1), Record(2), Record(1)},
         "level players: player index given twice (offset 156)"},
        {"eleven", std::vector<PlayerSetupRecord>(11, Record(0)),
         "level players: more than ten player records (offset 720)"},
        {"no clan row", {Record(0, 2)}, "level players: clan without a Data_Clans row (offset 16)"},
        {"clan 6", {Record(0, 6)}, "level players: clan without a Data_Clans row (offset 16)"},
    };
    for (const Case& c : cases) {
        PlayerInitSource source;
        source.m_pRecords = c.records.data();
        source.m_RecordCount = uint32_t(c.records.size());
        K_Random rand;
        // Clears the previous row's message, so a refusal that set none could not pass on an old
        // one.
        K_ClearLastRefusal();
        EXPECT_EQ(gPlayerManager.Init(source, rand), 0) << c.name;
        EXPECT_EQ(K_GetLastRefusal(), c.line) << c.name;
    }
}

TEST_F(PlayerFixture, LevelPlayersTakeRelationsAndPositionsAndPlayerNineIsMade) {
    using player_test::Record;
    // Player 3 comes first on purpose: start positions follow the order of the records and not the
    // player index, so 3 gets the only given position and 0 the computed one.
    std::vector<PlayerSetupRecord> records = {Record(3), Record(0)};
    records[0].m_Relations[0] = 0; // 3 allied with 0
    records[0].m_Relations[5] = 2; // cease-fire toward 5
    records[1].m_Flag = 7;
    StartPositionRecord start;
    start.m_Position = K_Vector3(10.0f, 20.0f, 1.0f);
    PlayerInitSource source;
    source.m_pRecords = records.data();
    source.m_RecordCount = 2;
    source.m_pStarts = &start;
    source.m_StartCount = 1;
    K_Random rand;
    ASSERT_EQ(gPlayerManager.Init(source, rand), 1);
    const Player* three = gPlayerManager.GetPlayer(3);
    const Player* zero = gPlayerManager.GetPlayer(0);
    const Player* nine = gPlayerManager.GetPlayer(9);
    ASSERT_TRUE(three && zero && nine);
    EXPECT_EQ(three->IsAlly(0), 1);
    EXPECT_EQ(three->HasCeaseFire(5), 1);
    EXPECT_EQ(three->IsAlly(5), 0);
    EXPECT_EQ(three->GetColour(), 4);
    EXPECT_EQ(zero->IsComputer(), 1);
    EXPECT_EQ(three->GetStartPosition().x, 10.0f);
    // Beyond the start positions: (2n, 2n, 0) for record n.
    EXPECT_EQ(zero->GetStartPosition().x, 2.0f);
    EXPECT_EQ(zero->GetStartPosition().y, 2.0f);
    EXPECT_EQ(nine->IsInGame(), 1);
    EXPECT_EQ(nine->GetColour(), 0);
    EXPECT_EQ(std::string(nine->GetName().GetNarrow()), "Player_9");
    EXPECT_EQ(gPlayerManager.GetListCount(), 3);
    EXPECT_EQ(gPlayerManager.AreEnemies(0, 9), 0);
}

TEST_F(PlayerFixture, StartPositionsAreShuffledWithOneDrawPerIndexAfterTheFirst) {
    std::vector<StartPositionRecord> starts(8);
    for (size_t i = 0; i < starts.size(); ++i)
        starts[i].m_Position = K_Vector3(float(i), 0.0f, 0.0f);
    struct Case {
        int32_t sessionMode, grouping;
        uint32_t draws;
        std::vector<int> order; // empty: any order that uses each position once
    };
    // Only session mode 3 rearranges the positions: with team grouping they are reversed without a
    // draw, otherwise shuffled with seven draws for eight positions. The -1 entries belong to the
    // vacant slots and are not compared.
    const Case cases[] = {
        {0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, -1, -1}},
        {1, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7, -1, -1}},
        {3, 1, 0, {7, 6, 5, 4, 3, 2, 1, 0, -1, -1}},
        {3, 0, 7, {}},
    };
    for (const Case& c : cases) {
        gPlayerManager.m_SessionMode = c.sessionMode;
        PlayerInitSource source;
        source.m_FromSlots = 1;
        source.m_TeamGrouping = c.grouping;
        source.m_SlotVacant[8] = source.m_SlotVacant[9] = 1;
        source.m_pStarts = starts.data();
        source.m_StartCount = uint32_t(starts.size());
        K_Random rand;
        ASSERT_EQ(gPlayerManager.Init(source, rand), 1);
        EXPECT_EQ(rand.GetDrawCount(), c.draws) << c.sessionMode << " " << c.grouping;
        std::vector<int> used(8, 0);
        for (int m = 0; m < 8; ++m) {
            const float x = gPlayerManager.GetPlayer(m)->GetStartPosition().x;
            if (!c.order.empty()) {
                EXPECT_EQ(x, float(c.order[size_t(m)])) << m;
            }
            ++used[size_t(x)];
        }
        // Holds for each row: whatever the order, no position is given twice and none is left out.
        EXPECT_EQ(used, std::vector<int>(8, 1));
        EXPECT_EQ(gPlayerManager.GetPlayer(8)->GetStartPosition().x, 0.0f); // vacant
        EXPECT_EQ(gPlayerManager.GetPlayer(8)->HasCeaseFire(3), 1);
    }
}

TEST_F(PlayerFixture, DamageFactorOfTheDifficultyWords) {
    PlayerWorldRules& w = gPlayerManager.m_WorldRules;
    w.m_DifficultyFactors[0] = 0.5f;
    w.m_DifficultyFactors[1] = 0.75f;
    w.m_DifficultyFactors[2] = 1.5f;
    w.m_Difficulty4Factor = 2.0f;
    Add(1);
    Add(2);
    // In session mode 3 the words count only when the option is set. In mode 0 the local player
    // reads m_OptionsDifficulty instead, so 2 wins over the word 7 and gives 1.5, while player 2
    // keeps its word. In mode 1 the word 1 wins over 5. Word 3 gives 1.25, which none of the four
    // factors supplies, and an unknown word gives 1.0.
    struct Case {
        int32_t sessionMode, option, word, optionsDifficulty;
        float factor1; // player 1, the local player
        float factor2; // player 2
    };
    // Player 2's word is always 4 (2.0 when the option applies).
    const Case cases[] = {
        {3, 0, 0, 0, 1.0f, 1.0f},   {3, 1, 0, 9, 0.5f, 2.0f},  {3, 1, 1, 9, 0.75f, 2.0f},
        {3, 1, 2, 9, 1.5f, 2.0f},   {3, 1, 3, 9, 1.25f, 2.0f}, {3, 1, 7, 9, 1.0f, 2.0f},
        {0, 0, 7, 2, 1.5f, 2.0f},   {1, 0, 1, 5, 0.75f, 2.0f},
    };
    gPlayerManager.SetLocalPlayerId(1);
    for (const Case& c : cases) {
        gPlayerManager.m_SessionMode = c.sessionMode;
        gPlayerManager.m_Settings.m_DifficultyOption = c.option;
        gPlayerManager.m_Settings.m_DifficultyWords[1] = c.word;
        gPlayerManager.m_Settings.m_DifficultyWords[2] = 4;
        gPlayerManager.m_Settings.m_OptionsDifficulty = c.optionsDifficulty;
        EXPECT_EQ(gPlayerManager.GetDamageFactor(1), c.factor1) << c.sessionMode << " " << c.word;
        EXPECT_EQ(gPlayerManager.GetDamageFactor(2), c.factor2) << c.sessionMode << " " << c.word;
    }
    EXPECT_EQ(gPlayerManager.GetDamageFactor(5), 1.0f);
    EXPECT_EQ(gPlayerManager.GetDamageFactor(-1), 1.0f);
}

namespace player_test {

class ResearchServices : public RecordingPlayerServices {
public:
    int m_Free = 1, m_Accepts = 1, m_Started = 0, m_Cancelled = 0;
    int IsBuildingFreeForResearch(uint32_t building) override { return m_Free && building == 77; }
    // Counts accepted starts only; a refusal returns 0 and leaves m_Started alone.
    int StartResearch(uint32_t, int32_t) override { return m_Accepts ? ++m_Started, 1 : 0; }
    void CancelResearch(uint32_t) override { ++m_Cancelled; }
};

} // namespace player_test

TEST_F(PlayerFixture, StartingATechniquePaysOnlyWhenTheBuildingBeginsIt) {
    player_test::ResearchServices research;
    gPlayerServices = &research;
    gPlayerManager.m_Techniques[4] = PlayerTechniqueRule{1, 3}; // 3 yang
    Player& p = Add(1);
    p.AddToYangPoints(5);
    struct Case {
        const char* name;
        int32_t technique;
        uint32_t building;
        int free, accepts;
        int result;
        uint32_t yang, invested;
    };
    // The rows share one player and run in order: the failing ones must leave all 5 yang, "begun"
    // moves 3 of them to invested, and the last row relies on that technique still being in
    // progress.
    const Case cases[] = {
        {"id 82", 82, 77, 1, 1, 0, 5, 0},        {"no building", 4, 12, 1, 1, 0, 5, 0},
        {"busy building", 4, 77, 0, 1, 0, 5, 0}, {"refused: refunded", 4, 77, 1, 0, 0, 5, 0},
        {"begun", 4, 77, 1, 1, 1, 2, 3},         {"already in progress", 4, 77, 1, 1, 0, 2, 3},
    };
    for (const Case& c : cases) {
        research.m_Free = c.free;
        research.m_Accepts = c.accepts;
        EXPECT_EQ(p.StartTechnique(c.technique, c.building), c.result) << c.name;
        EXPECT_EQ(p.GetYang(), c.yang) << c.name;
        EXPECT_EQ(p.GetInvestedPoints(), c.invested) << c.name;
    }
    EXPECT_EQ(p.IsTechniqueInProgress(4), 1);
    p.CancelTechnique(4, 77);
    EXPECT_EQ(p.IsTechniqueInProgress(4), 0);
    EXPECT_EQ(research.m_Cancelled, 1);
    p.CancelTechnique(4, 77); // no longer in progress
    EXPECT_EQ(research.m_Cancelled, 1);
    // Short of points.
    Player& q = Add(2);
    // Player 2 holds no yang, so the request fails before the building is asked; m_Started still
    // shows the single start of player 1.
    EXPECT_EQ(q.StartTechnique(4, 77), 0);
    EXPECT_EQ(research.m_Started, 1);
}
