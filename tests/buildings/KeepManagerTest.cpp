/*
 * Tests gKeepManager, which holds each player's keep, hero slots and monk-ninja count and limit,
 * and which charges for the units it has made. The KeepWorld fixture points global services at its
 * own fakes: FakeKeeps answers for keeps and spawns units, RecordingKeepPresentation logs pings
 * and ExpansionFlag sets the kind of game. A typical test fills the slots with InitHeroSlots,
 * gives a player a keep and stocks with GiveKeep, calls the manager and then looks at players,
 * units and fakes. The managers are shared globals, so looping tests reset what the last case
 * left.
 */
#include "buildings/KeepManager.h"

#include "ManagerTestWorld.h"

#include <map>
#include <vector>

namespace keep_test {

using namespace manager_test_world;

class ExpansionFlag : public ObjectSeam {
public:
    int IsExpansionGame() override { return m_Expansion; }
    int m_Expansion = 0;
};

// A keep is usable unless a test says otherwise: GiveKeep supplies type and owner, and the other
// two default to complete and not destroyed.
struct FakeKeep {
    int32_t type;
    int32_t owner;
    int complete = 1;
    int destroyed = 0;
};

// A handle missing from m_Keeps answers as no keep: type and owner -1, destroyed, not complete.
// The count test matters, since operator[] would insert an entry that is complete and owned by
// player 0, so that merely asking about an unknown handle would create a keep.
class FakeKeeps : public KeepServices {
public:
    int32_t GetBuildingType(uint32_t h) override { return m_Keeps.count(h) ? m_Keeps[h].type : -1; }
    int32_t GetBuildingOwner(uint32_t h) override { return m_Keeps.count(h) ? m_Keeps[h].owner : -1; }
    int IsBuildingDestroyed(uint32_t h) override { return m_Keeps.count(h) ? m_Keeps[h].destroyed : 1; }
    int IsBuildingComplete(uint32_t h) override { return m_Keeps.count(h) ? m_Keeps[h].complete : 0; }
    Unit* SpawnUnit(uint32_t, int32_t type, int32_t player) override {
        // Null plays a keep that cannot make the unit. Otherwise a real unit goes into
        // gUnitManager, where CountOfType finds it; the keep handle is ignored and the place is
        // fixed.
        if (!m_CanSpawn) return nullptr;
        K_Quaternion identity;
        return gUnitManager.CreateUnit(type, player, K_Vector3(30, 30, 0), identity, -1);
    }
    // Only records the order; the hero comes when the test itself calls SummonHero.
    void WriteSummonHero(uint32_t keep, int32_t type) override { m_Summons.push_back({keep, type}); }
    void WriteTrainMonkNinja(uint32_t keep) override { m_MonkNinjas.push_back(keep); }
    std::map<uint32_t, FakeKeep> m_Keeps;
    std::vector<std::pair<uint32_t, int32_t>> m_Summons;
    std::vector<uint32_t> m_MonkNinjas;
    int m_CanSpawn = 1;
};

class RecordingKeepPresentation : public KeepPresentation {
public:
    void PingMiniMap(uint32_t keep) override { m_Pings.push_back(keep); }
    std::vector<uint32_t> m_Pings;
};

// Keeps 5 (Vovivu) and 45 (Lotus) train heroes 85..90 and 91..96 with cooldowns of 40 s and more;
// heroes cost 100 rice, 50 water and 3 points; monk-ninjas (66, 68) 20, 10 and 1. Clans allow
// five monk-ninjas. Player 0 is Vovivu, 2 Lotus, 5 Vado.
class KeepWorld : public ManagerWorld {
protected:
    void AddRows(ManagerRows& rows) override {
        for (int32_t keepType : {5, 45}) {
            Data_Buildings b{};
            b.m_Id = keepType;
            for (int32_t k = 0; k < 6; ++k) {
                // The place in m_Training ties a hero to its slot and its cooldown: in keep 5, k =
                // 1 gives hero 86 and 40 + 10 = 50 s.
                b.m_Training[k].m_UnitOut = (keepType == 5 ? 85 : 91) + k;
                b.m_Training[k].m_Time = 40 + 10 * k;
            }
            rows.m_Buildings.push_back(b);
        }
        for (int32_t id = 85; id <= 96; ++id) {
            Data_Units hero = UnitRow(id, 1, 0, 200);
            hero.m_RiceCost = 100;
            hero.m_WaterCost = 50;
            hero.m_PointCost = 3;
            rows.m_Units.push_back(hero);
        }
        for (int32_t id : {66, 68}) {
            Data_Units monk = UnitRow(id, 1, 0, 80);
            monk.m_RiceCost = 20;
            monk.m_WaterCost = 10;
            monk.m_PointCost = 1;
            rows.m_Units.push_back(monk);
        }
        rows.m_Units.push_back(UnitRow(110, 1, 0, 100));
        rows.m_Units.push_back(UnitRow(140, 1, 0, 100));
        for (Data_Clans& c : rows.m_Clans) c.m_MonkNinjaLimit = 5;
    }
    // The fakes are members of the fixture, and gtest builds a new fixture for each test, so the
    // globals have to be pointed at them every time. A local player is needed because calls such
    // as RequestHeroSummon and GetCooldownProgress take a slot but no player.
    void SetUp() override {
        ManagerWorld::SetUp();
        gKeepServices = &m_Keeps;
        gpKeepPresentation = &m_Presentation;
        gObjectSeam = &m_Expansion;
        gKeepManager.Reset();
        gPlayerManager.SetLocalPlayerId(0);
    }
    // The globals must let go of the fakes before the fixture is destroyed, or they would point at
    // dead objects.
    void TearDown() override {
        gKeepManager.Reset();
        ResetKeepServices();
        ResetKeepPresentation();
        ResetObjectSeam();
        ManagerWorld::TearDown();
    }
    // A complete keep for the player, with stocks to pay for `heroes` heroes.
    uint32_t GiveKeep(int32_t player, int32_t type, uint32_t heroes = 1) {
        const uint32_t handle = 0x4000 + uint32_t(player);
        // A repeated call overwrites the entry, which makes a damaged keep whole again. The entry
        // must exist before SetKeep, which refuses a handle that the services do not know.
        m_Keeps.m_Keeps[handle] = FakeKeep{type, player};
        EXPECT_EQ(gKeepManager.SetKeep(player, handle), 1);
        for (PlayerClanRules& rules : gPlayerManager.m_ClanRules)
            rules.m_RiceMaximum = rules.m_WaterMaximum = 100000;
        Player* p = gPlayerManager.GetPlayer(player);
        p->RaiseRiceLimit(100000);
        p->RaiseWaterLimit(100000);
        p->SetRice(100 * heroes);
        p->SetWater(50 * heroes);
        // Points are added while rice and water are set, so points pile up when a test calls this
        // in a loop. Such a test has to compare with amounts read beforehand.
        p->AddToYinPoints(3 * heroes);
        p->AddToYangPoints(3 * heroes);
        return handle;
    }
    FakeKeeps m_Keeps;
    RecordingKeepPresentation m_Presentation;
    ExpansionFlag m_Expansion;
};

TEST_F(KeepWorld, HeroSlotsByClanAndExpansion) {
    struct Case {
        int expansion;
        int32_t player;
        int32_t slots;
        int32_t firstType;
        int32_t choice;
    } cases[] = {{0, 2, 4, 91, 0}, {0, 0, 5, 85, 1}, {1, 2, 5, 91, 0}, {1, 0, 6, 85, 1}};
    // The expansion adds one slot for either clan: Lotus goes from 4 to 5, Vovivu from 5 to 6. The
    // flag must be set before InitHeroSlots, whose result depends on it.
    for (const Case& c : cases) {
        gKeepManager.Reset();
        m_Expansion.m_Expansion = c.expansion;
        gKeepManager.InitHeroSlots();
        int32_t filled = 0;
        for (int32_t k = 0; k < kHeroSlots; ++k) filled += gKeepManager.IsSlotFilled(c.player, k);
        EXPECT_EQ(filled, c.slots) << c.player << " " << c.expansion;
        EXPECT_EQ(gKeepManager.GetHeroType(c.player, 0), c.firstType);
        EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(c.player), c.choice);
    }
    // Vado (5) has no keep row here: its slots stay empty.
    EXPECT_EQ(gKeepManager.IsSlotFilled(5, 0), 0);
}

TEST_F(KeepWorld, OnlyHeroTypesOfTheGameAreActivated) {
    struct Case {
        int expansion;
        int32_t type;
        int accepted;
    } cases[] = {{0, 120, 0}, {0, 140, 0}, {1, 140, 1}, {0, 115, 1}, {0, 84, 0}, {0, -1, 0}};
    // 84 lies just below the first hero, 85, and 140 passes only with the expansion. A refused
    // type leaves slot 0 at -1, the mark of an empty slot.
    for (const Case& c : cases) {
        gKeepManager.Reset();
        m_Expansion.m_Expansion = c.expansion;
        gKeepManager.ActivateHero(3, c.type);
        EXPECT_EQ(gKeepManager.GetHeroType(3, 0), c.accepted ? c.type : -1) << c.type;
    }
    gKeepManager.Reset();
    for (int32_t t = 85; t <= 91; ++t) gKeepManager.ActivateHero(3, t); // the seventh finds no slot
    EXPECT_EQ(gKeepManager.GetHeroType(3, 5), 90);
    // Types 85 to 90 filled slots 0 to 5 in order, so 87 sits in slot 2. Later heroes do not move
    // up; the gap stays until 91 takes it.
    gKeepManager.DeactivateHero(3, 87);
    EXPECT_EQ(gKeepManager.GetHeroType(3, 2), -1);
    gKeepManager.ActivateHero(3, 91);
    EXPECT_EQ(gKeepManager.GetHeroType(3, 2), 91);
}

TEST_F(KeepWorld, ASummonPaysMarksTheSlotAndCounts) {
    gKeepManager.InitHeroSlots();
    // Stocks for exactly one hero, so rice, water and yang must all end at 0.
    const uint32_t keep = GiveKeep(0, 5);
    ASSERT_EQ(gKeepManager.SummonHero(0, 86, keep), 1);
    const Player* p = gPlayerManager.GetPlayer(0);
    EXPECT_EQ(p->GetRice(), 0u);
    EXPECT_EQ(p->GetWater(), 0u);
    EXPECT_EQ(p->GetYang(), 0u); // Vovivu pays in yang
    EXPECT_EQ(p->GetYin(), 3u);
    // 86 is the second hero of keep 5, hence slot 1 here and the offset of 1 in the statistic
    // below.
    EXPECT_EQ(gKeepManager.IsHeroSummoned(0, 1), 1);
    EXPECT_EQ(gKeepManager.CountSummonedHeroes(0), 1);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatHeroesSummoned + 1), 1u);
    EXPECT_EQ(CountOfType(0, 86), 1);
    EXPECT_EQ(m_Presentation.m_Pings, std::vector<uint32_t>{keep});
}

// Each refusal of a summon, and what it leaves: nothing paid, the request cleared only when the
// costs were short or no hero came.
TEST_F(KeepWorld, ASummonRefusesAndLeavesNothingCharged) {
    gKeepManager.InitHeroSlots();
    struct Case {
        const char* name;
        int setUp; // 0 short of rice, 1 already has one, 2 incomplete keep, 3 keep makes no unit,
                   // 4 a type without a row, 5 no keep, 6 a destroyed keep
        int requestCleared;
    } cases[] = {{"short of rice", 0, 1},   {"already has the hero", 1, 0},
                 {"an unfinished keep", 2, 0}, {"the keep makes no unit", 3, 1},
                 {"no such unit type", 4, 0}, {"no keep", 5, 0}, {"a destroyed keep", 6, 0}};
    for (const Case& c : cases) {
        // Removes the hero that the second case creates, which would otherwise make later cases
        // refuse for the wrong reason.
        gUnitManager.Reset();
        const uint32_t keep = GiveKeep(0, 5);
        // Set by hand so that the case can see whether SummonHero clears it; index 1 is slot 1 of
        // player 0.
        gKeepManager.m_HeroRequested[1] = 1;
        m_Keeps.m_CanSpawn = c.setUp != 3;
        // One short of the 100 rice that a hero costs.
        if (c.setUp == 0) gPlayerManager.GetPlayer(0)->SetRice(99);
        if (c.setUp == 1) {
            // Created directly and not summoned, so the slot is not marked and the refusal rests
            // on the unit the player owns.
            ASSERT_TRUE(Create(86, 0));
        }
        if (c.setUp == 2) m_Keeps.m_Keeps[keep].complete = 0;
        if (c.setUp == 6) m_Keeps.m_Keeps[keep].destroyed = 1;
        // Read after the case is prepared, so the first one compares with 99 and not 100. When the
        // keep makes no unit, equal amounts mean that nothing stays charged.
        const uint32_t rice = gPlayerManager.GetPlayer(0)->GetRice();
        const uint32_t yang = gPlayerManager.GetPlayer(0)->GetYang();
        EXPECT_EQ(gKeepManager.SummonHero(0, c.setUp == 4 ? 150 : 86, c.setUp == 5 ? 0 : keep), 0) << c.name;
        EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetRice(), rice) << c.name;
        EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetYang(), yang) << c.name;
        EXPECT_EQ(gKeepManager.IsHeroSummoned(0, 1), 0) << c.name;
        EXPECT_EQ(gKeepManager.IsHeroRequested(0, 1), c.requestCleared ? 0 : 1) << c.name;
        EXPECT_EQ(gPlayerManager.GetStat(0, kStatHeroesSummoned + 1), 0u) << c.name;
    }
    EXPECT_EQ(gKeepManager.SummonHero(12, 86, 0x4000), 0);
}

TEST_F(KeepWorld, ADeadHeroCoolsItsSlotDown) {
    gKeepManager.InitHeroSlots();
    // Stocks for two heroes, so that after the first summon a lack of rice is not what stops
    // CanSummonHeroNow below.
    const uint32_t keep = GiveKeep(0, 5, 2);
    EXPECT_EQ(gKeepManager.IsSlotCoolingDown(1), 0); // never requested
    gKeepManager.RequestHeroSummon(1);
    EXPECT_EQ(m_Keeps.m_Summons, (std::vector<std::pair<uint32_t, int32_t>>{{keep, 86}}));
    ASSERT_EQ(gKeepManager.SummonHero(0, 86, keep), 1);
    for (int i = 0; i < 10; ++i) gGameTimer.AdvanceTurn(100 * uint32_t(i + 1), GameTimer::kTurnStep);
    gKeepManager.OnHeroDied(0, 86); // at 1 s; slot 1's cooldown is 50 s
    EXPECT_EQ(gKeepManager.IsHeroSummoned(0, 1), 0);
    EXPECT_EQ(gKeepManager.IsHeroRequested(0, 1), 0);
    // Goes on from the same clock, so i starts at 10. The last turn is at 100 * 135 = 13500 ms,
    // 12500 after the death.
    for (int i = 10; i < 135; ++i) gGameTimer.AdvanceTurn(100 * uint32_t(i + 1), GameTimer::kTurnStep);
    EXPECT_FLOAT_EQ(gKeepManager.GetCooldownProgress(1), 0.25f); // 12.5 s of 50 s
    EXPECT_EQ(gKeepManager.IsSlotCoolingDown(1), 1);
    // With the units gone, the player no longer owns an 86, which leaves the cooldown as the
    // reason for the refusal below.
    gUnitManager.Reset();
    EXPECT_EQ(gKeepManager.CanSummonHeroNow(1), 0);
    // A slot whose type is in no entry of the keep has no cooldown.
    gKeepManager.m_HeroType[2] = 96;
    EXPECT_FLOAT_EQ(gKeepManager.GetCooldownProgress(2), 1.0f);
}

TEST_F(KeepWorld, MonkNinjaLimitsAndTraining) {
    const uint32_t keep = GiveKeep(0, 5, 10);
    struct Case {
        uint32_t count;
        int owns110;
        int under;
    } cases[] = {{3, 0, 1}, {4, 0, 0}, {5, 1, 1}, {6, 1, 0}};
    // The clan allows 5, but the bound moves with type 110: without one, 3 passes and 4 does not;
    // with one, 5 passes and 6 does not.
    for (const Case& c : cases) {
        gUnitManager.Reset();
        gKeepManager.m_MonkNinjaCount[0] = c.count;
        if (c.owns110) {
            ASSERT_TRUE(Create(110, 0));
        }
        EXPECT_EQ(gKeepManager.IsUnderMonkNinjaLimit(0), c.under) << c.count;
    }
    EXPECT_EQ(gKeepManager.HasReachedClanMonkNinjaLimit(0), 1); // 6 of the clan's 5

    // At the limit: 1 and nothing made or paid.
    gUnitManager.Reset();
    gKeepManager.m_MonkNinjaCount[0] = 4;
    const uint32_t rice = gPlayerManager.GetPlayer(0)->GetRice();
    // Stocks for ten heroes rule out the costs as a cause. A return of 1 therefore does not prove
    // that a unit was made.
    EXPECT_EQ(gKeepManager.TrainMonkNinja(0), 1);
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetRice(), rice);
    EXPECT_EQ(CountOfType(0, 66), 0);
    // Under it: paid, made, counted.
    gKeepManager.m_MonkNinjaCount[0] = 0;
    EXPECT_EQ(gKeepManager.TrainMonkNinja(0), 1);
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetRice(), rice - 20);
    EXPECT_EQ(CountOfType(0, 66), 1);
    EXPECT_EQ(gKeepManager.GetMonkNinjaCount(0), 1u);
    // The keep makes nothing: the costs come back and nothing counts.
    m_Keeps.m_CanSpawn = 0;
    EXPECT_EQ(gKeepManager.TrainMonkNinja(0), 0);
    // The first training left rice - 20, so an unchanged amount means that the second one's cost
    // was given back.
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetRice(), rice - 20);
    EXPECT_EQ(gKeepManager.GetMonkNinjaCount(0), 1u);
    gKeepManager.OnMonkNinjaLost(0);
    // The count is already 0 at this second loss; being unsigned, it must stop there and not wrap
    // round.
    gKeepManager.OnMonkNinjaLost(0);
    EXPECT_EQ(gKeepManager.GetMonkNinjaCount(0), 0u);
    // Without a keep nothing is trained; the keep cleared takes the limit with it.
    ASSERT_EQ(gKeepManager.SetKeep(0, 0), 1);
    EXPECT_EQ(gKeepManager.TrainMonkNinja(0), 0);
    EXPECT_EQ(gKeepManager.m_MonkNinjaLimit[0], 0);
    EXPECT_EQ(gKeepManager.SetKeep(0, 0x4999), 0); // not a keep
    (void)keep;
}

TEST_F(KeepWorld, ResetRestoresTheDefaults) {
    gKeepManager.InitHeroSlots();
    GiveKeep(2, 45);
    // Values are moved off their defaults first, or the checks after Reset would show nothing.
    // InitHeroSlots has likewise set player 2's choice to 0, so the 1 below comes from Reset.
    gKeepManager.SetMonkNinjaActive(2, 0);
    // 92 is the second hero of keep 45, hence slot 1 in the next check.
    gKeepManager.SetHeroAsAlreadyActive(2, 92);
    EXPECT_EQ(gKeepManager.IsHeroSummoned(2, 1), 1);
    EXPECT_EQ(gKeepManager.m_MonkNinjaLimit[2], 5);
    gKeepManager.Reset();
    EXPECT_EQ(gKeepManager.m_PartVersion, 101);
    EXPECT_EQ(gKeepManager.GetKeep(2), 0u);
    EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(2), 1);
    EXPECT_EQ(gKeepManager.IsMonkNinjaActive(2), 1);
    EXPECT_EQ(gKeepManager.GetHeroType(2, 1), -1);
    // Index 13 is slot 1 of player 2, with six slots to a player: 2 * 6 + 1.
    EXPECT_EQ(gKeepManager.m_HeroReady[13], 1);
}

} // namespace keep_test
