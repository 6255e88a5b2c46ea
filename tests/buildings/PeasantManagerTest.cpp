// The peasant manager's timer: intervals against hand-worked values, the turn step with its
// switches and failures, and the 200-byte sync record against hand-laid bytes.
#include "buildings/PeasantManager.h"

#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "formats/DatWriter.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameLog.h"
#include "world/SyncChecksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace peasant_timer_test {

// The clan row keeps its cap share as an integer word holding a float's bits. A cast would store 0
// for 0.5f, while copying the bytes stores 0x3F000000.
int32_t FloatBits(float value) {
    int32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Replaces the game around the peasant manager with plain arrays indexed by player, so a test sets
// population, huts or options directly and reads back what the manager spawned and counted.
// Nothing here changes by itself: a spawned peasant does not raise m_Population.
class FakeServices : public PeasantServices {
public:
    int IsPlayerInGame(int32_t p) override { return p >= 0 && p < 10 && m_InGame[p]; }
    int32_t GetPlayerClan(int32_t p) override { return p >= 0 && p < 10 ? m_Clan[p] : -1; }
    int IsComputerPlayer(int32_t p) override { return p >= 0 && p < 10 && m_Computer[p]; }
    float GetComputerIntelligence(int32_t) override { return m_Intelligence; }
    // Indexes without a range check, so the manager must pass a player from 0 to 9.
    int32_t GetPopulationForCap(int32_t p) override { return m_Population[p]; }
    // Translates a building type back into the counter it stands for through the player's clan, so
    // the same type can mean different things for two clans. Huts are kept per player, while the
    // yin-yang counts are shared by all players.
    int32_t CountCompletedBuildings(int32_t p, int32_t type) override {
        const PeasantClanTypes* t = FindPeasantClanTypes(m_Clan[p]);
        if (!t) return 0;
        if (type == t->m_HutType) return m_Huts[p];
        if (type == t->m_YinYangType) return m_YinYang;
        return type == t->m_ExpansionYinYangType ? m_ExpansionYinYang : 0;
    }
    uint32_t GetRiceLimit(int32_t) override { return m_RiceLimit; }
    uint32_t GetWaterLimit(int32_t) override { return m_WaterLimit; }
    int IsExpansionGame() override { return m_Expansion; }
    // The requested types are noted even when the spawn is set to fail, but m_Spawned rises only
    // on success.
    int SpawnAtFlaggedHut(int32_t p, int32_t hutType, int32_t unitType) override {
        m_LastHutType = hutType;
        m_LastUnitType = unitType;
        if (!m_SpawnWorks) return 0;
        ++m_Spawned[p];
        return 1;
    }
    void CountUnitCreated(int32_t p) override { ++m_Created[p]; }
    uint32_t GetPeasantCapOption() override { return m_CapOption; }
    uint32_t GetGameType() override { return m_GameType; }
    // Player 0 is the local one, so m_Shown receives that player's interval.
    int32_t GetLocalPlayer() override { return 0; }
    void ShowPeasantInterval(uint32_t interval) override { m_Shown = interval; }

    // Players 0, 2 and 3 are in game. Player 9 is not, but has clan 1, for which no row is
    // written.
    int m_InGame[10] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    int32_t m_Clan[10] = {0, -1, 2, 0, -1, -1, -1, -1, -1, 1};
    int m_Computer[10] = {};
    float m_Intelligence = 0.0f;
    int32_t m_Population[10] = {};
    int32_t m_Huts[10] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    int m_SpawnWorks = 1;
    // Cap option 1 selects m_PeasantCap2, which is 40 for clan 0; options 0 and 2 select 20 and
    // 60.
    uint32_t m_CapOption = 1, m_GameType = 0;
    int32_t m_Spawned[10] = {}, m_Created[10] = {};
    int32_t m_LastHutType = -1, m_LastUnitType = -1;
    uint32_t m_Shown = 0;
    int32_t m_YinYang = 0, m_ExpansionYinYang = 0;
    int m_Expansion = 0;
    uint32_t m_RiceLimit = 0, m_WaterLimit = 0;
};

// Clan 0: intervals 10 s .. 50 s, caps 20, 40, 60, slowing from half the cap. Clan 2:
// intervals 30 s .. 90 s, cap 10 under every option, slowing from twice the cap.
class PeasantTimer : public ::testing::Test {
protected:
    // Loads a file in which just the Clans table has rows and installs the fake services. Init is
    // left to the tests, so that one can first choose the cap option, the game type or a
    // population.
    void SetUp() override {
        game_globals::BuildDatLoader();
        std::vector<Data_Clans> clans(2);
        clans[0] = Data_Clans{};
        clans[0].m_Id = 0;
        clans[0].m_PeasantIntervalMin = 10;
        clans[0].m_PeasantIntervalMax = 50;
        clans[0].m_PeasantCap1 = 20;
        clans[0].m_PeasantCap2 = 40;
        clans[0].m_PeasantCap3 = 60;
        // Half of the cap of 40 puts the slowing point at 20 peasants: a population of 19 still
        // gets the shortest interval and 20 is the first to wait longer.
        clans[0].m_PeasantCapShare = FloatBits(0.5f);
        clans[0].m_RiceStorage = 100;
        clans[0].m_RiceStoragePerBuilding = 40;
        clans[0].m_RiceStoragePerOtherBuilding = 200;
        clans[0].m_WaterStorage = 50;
        clans[0].m_WaterStoragePerBuilding = 30;
        clans[0].m_WaterStoragePerOtherBuilding = 150;
        clans[1] = Data_Clans{};
        clans[1].m_Id = 2;
        clans[1].m_PeasantIntervalMin = 30;
        clans[1].m_PeasantIntervalMax = 90;
        clans[1].m_PeasantCap1 = clans[1].m_PeasantCap2 = clans[1].m_PeasantCap3 = 10;
        // Twice the cap of 10 puts the slowing point at 20, above the cap itself.
        clans[1].m_PeasantCapShare = FloatBits(2.0f);
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_Clans, clans);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);
        gPeasantServices = &m_Services;
        Log::Clear();
    }
    // The manager is released while its services and the data loader still exist. The services are
    // reset next, because m_Services dies with the fixture.
    void TearDown() override {
        gPeasantManager.Release();
        ResetPeasantServices();
        game_globals::DestroyDatLoader();
        Log::SetRecording(0);
        Log::Clear();
    }

    testing_support::TempDir m_Dir;
    FakeServices m_Services;
};

// Below the slowing point the interval is the minimum; from there it grows by w times the 40
// seconds between minimum and maximum. With cap 40 and population 30, w = (30 - 19) / (40 - 19) =
// 11/21, giving 10000 + 20952 = 30952 ms. With cap 20 and population 15 it is 6/11, giving 31818.
// A computer player at intelligence 100 waits three quarters as long: 11904 becomes 8928.
TEST_F(PeasantTimer, IntervalsFollowPopulationHutsAndIntelligence) {
    struct Case {
        const char* m_Name;
        uint32_t m_CapOption;
        int32_t m_Player, m_Population, m_Huts, m_Computer;
        float m_Intelligence;
        uint32_t m_Interval;
    } cases[] = {
        {"at the threshold 19", 1, 0, 19, 1, 0, 0.0f, 10000},
        {"one past: w = 1/21", 1, 0, 20, 1, 0, 0.0f, 11904},
        {"one hut: u = w = 11/21", 1, 0, 30, 1, 0, 0.0f, 30952},
        {"two huts: spread 0.1", 1, 0, 30, 2, 0, 0.0f, 29432},
        {"cap reached: the shortest", 1, 0, 40, 1, 0, 0.0f, 10000},
        {"no hut: none", 1, 0, 30, 0, 0, 0.0f, 0},
        {"intelligence 100: x 0.75", 1, 0, 20, 1, 1, 100.0f, 8928},
        {"cap 20 slows toward 20", 0, 0, 15, 1, 0, 0.0f, 31818},
        {"cap 60 slows toward 60", 2, 0, 45, 1, 0, 0.0f, 30645},
        {"threshold above the cap", 1, 2, 25, 1, 0, 0.0f, 90000},
        {"clan without an economy", 1, 9, 5, 1, 0, 0.0f, 0},
    };
    for (const Case& c : cases) {
        m_Services.m_CapOption = c.m_CapOption;
        m_Services.m_Population[c.m_Player] = c.m_Population;
        m_Services.m_Huts[c.m_Player] = c.m_Huts;
        m_Services.m_Computer[c.m_Player] = c.m_Computer;
        m_Services.m_Intelligence = c.m_Intelligence;
        // Starts each case from a cleared timer, so nothing scheduled or remembered from the case
        // before can affect it.
        gPeasantManager.Init();
        // The last argument asks for the interval without storing it, which is why the next
        // peasant time must still be 0 afterwards.
        EXPECT_EQ(gPeasantManager.ScheduleNextPeasant(c.m_Player, 0, 0, 1), c.m_Interval)
            << c.m_Name;
        EXPECT_EQ(gPeasantManager.GetNextPeasantTime(c.m_Player), 0u) << c.m_Name; // query only
    }
}

// Follows one player's timer through its life. The first Update only starts it, a peasant comes
// once the time has strictly passed, and the next interval counts from the turn of that spawn, not
// from the time it was due.
TEST_F(PeasantTimer, TheTurnStepMakesPeasantsOnTime) {
    m_Services.m_Population[0] = 5;
    gPeasantManager.Init();
    EXPECT_EQ(gPeasantManager.GetPeasantCap(0), 40u);
    gPeasantManager.Update(100); // unscheduled: the timer starts
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 10100u);
    EXPECT_EQ(m_Services.m_Shown, 10000u); // the local player's interval
    gPeasantManager.Update(10100);         // not yet past
    EXPECT_EQ(m_Services.m_Spawned[0], 0);
    gPeasantManager.Update(10200);
    EXPECT_EQ(m_Services.m_Spawned[0], 1);
    EXPECT_EQ(m_Services.m_Created[0], 1);
    EXPECT_EQ(m_Services.m_LastHutType, 6);
    EXPECT_EQ(m_Services.m_LastUnitType, 5);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 20200u);

    // A new population reschedules from the same start.
    m_Services.m_Population[0] = 30;
    gPeasantManager.Update(10300);
    // The start stays at the last spawn, 10200, and only the interval is replaced: the next
    // peasant moves from 20200 to 41152.
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 10200u + 30952u);

    // A failing hut counts nothing and tries again next turn.
    m_Services.m_SpawnWorks = 0;
    gPeasantManager.Update(50000);
    gPeasantManager.Update(50100);
    EXPECT_EQ(m_Services.m_Created[0], 1);
    // The due time is left in the past, so the next Update tries again without waiting a whole
    // interval.
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 10200u + 30952u);
    m_Services.m_SpawnWorks = 1;
    gPeasantManager.Update(50200);
    EXPECT_EQ(m_Services.m_Created[0], 2);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 50200u + 30952u);

    // Without a hut the timer stops, and restarts from the turn a hut stands again.
    m_Services.m_Huts[0] = 0;
    gPeasantManager.Update(50300);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 0u);
    m_Services.m_Huts[0] = 1;
    gPeasantManager.Update(60000);
    // The stopped timer keeps no credit: the interval begins at 60000, when the hut is seen again.
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 60000u + 30952u);
    EXPECT_EQ(m_Services.m_Created[0], 2);
}

TEST_F(PeasantTimer, SwitchesStopAllOrOnePlayer) {
    gPeasantManager.Init();
    // Passing -1 switches all players at once. As a question, -1 asks whether any player is
    // enabled, so it turns to 1 below as soon as player 3 is switched on.
    gPeasantManager.DisablePeasantCreation(-1);
    EXPECT_EQ(gPeasantManager.IsPeasantCreationEnabled(-1), 0);
    gPeasantManager.Update(100);
    for (int32_t p : {0, 2, 3}) EXPECT_EQ(gPeasantManager.GetNextPeasantTime(p), 0u) << p;
    gPeasantManager.EnablePeasantCreation(3);
    EXPECT_EQ(gPeasantManager.IsPeasantCreationEnabled(-1), 1);
    EXPECT_EQ(gPeasantManager.IsPeasantCreationEnabled(0), 0);
    gPeasantManager.Update(200);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 0u);
    // Player 3 was off during the first Update, so the timer starts at 200 and not at 100.
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(3), 10200u);
    // Players outside 0..9 change nothing.
    gPeasantManager.EnablePeasantCreation(10);
    EXPECT_EQ(gPeasantManager.IsPeasantCreationEnabled(0), 0);
}

// Game type 3 schedules the largest 32-bit time. A peasant is due only when the current time is
// past the stored one, and no time can be past this one, not even 0xFFFFFFFF itself.
TEST_F(PeasantTimer, GameTypeThreeNeverBringsAPeasant) {
    m_Services.m_GameType = 3;
    gPeasantManager.Init();
    gPeasantManager.Update(100);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 0xFFFFFFFFu);
    for (uint32_t now = 200; now < 2000000; now += 100000) gPeasantManager.Update(now);
    EXPECT_EQ(m_Services.m_Spawned[0], 0);
    EXPECT_EQ(gPeasantManager.IsPeasantDue(0, 0xFFFFFFFFu), 0);
}

// The record is 50 words in five groups of ten, one word per player: next peasant time, enabled
// flag, cap, last seen population and start of the running interval. Its layout must not change
// unnoticed, since the checksum is computed over these bytes.
TEST_F(PeasantTimer, TheSyncRecordHoldsTheTimingStateInOrder) {
    m_Services.m_Population[2] = 3;
    gPeasantManager.Init();
    gPeasantManager.DisablePeasantCreation(5);
    gPeasantManager.Update(100);  // players 0, 2 and 3 start their timers
    // The new population reschedules player 2 from the same start. As 3 is below the slowing point
    // the interval stays at 30000, and the next time remains 30100.
    gPeasantManager.Update(200);  // player 2's new population is seen
    uint8_t expected[200] = {};
    auto put = [&](uint32_t word, uint32_t value) {
        // Words are laid out low byte first, whatever the byte order of the machine running the
        // test.
        for (int b = 0; b < 4; ++b) expected[4 * word + b] = uint8_t(value >> (8 * b));
    };
    put(0, 0x2774);   // player 0 next: 100 + 10000
    put(2, 0x7594);   // player 2 next: 100 + 30000
    put(3, 0x2774);
    // The flags cover players who are not in game as well; just player 5, switched off above, has
    // 0.
    for (uint32_t p = 0; p < 10; ++p)
        if (p != 5) put(10 + p, 1);
    put(20, 40);
    put(22, 10);
    put(23, 40);
    put(32, 3);       // player 2's last population
    put(40, 100);
    put(42, 100);
    put(43, 100);

    PeasantManagerSyncRecord record;
    gPeasantManager.BuildSyncRecord(record);
    uint8_t bytes[200];
    record.Write(bytes);
    EXPECT_EQ(std::memcmp(bytes, expected, 200), 0);

    Log::SetRecording(1);
    // Argument 1 also writes the record to the log, as kind 8. Argument 0 further down returns the
    // same checksum and leaves the log at one record.
    EXPECT_EQ(gPeasantManager.SyncChecksum(1), ComputeSyncChecksum(expected, 200, 0));
    ASSERT_EQ(Log::GetRecordCount(), 1u);
    uint32_t kind = 0, length = 0;
    const uint8_t* pRecord = Log::GetRecord(0, &kind, &length);
    EXPECT_EQ(kind, 8u);
    ASSERT_EQ(length, 200u);
    EXPECT_EQ(std::memcmp(pRecord, expected, 200), 0);
    EXPECT_EQ(gPeasantManager.SyncChecksum(0), ComputeSyncChecksum(expected, 200, 0));
    EXPECT_EQ(Log::GetRecordCount(), 1u);
}

// Clan 0 storage: rice 100 + 40 a hut past the first + 200 a yin-yang building; water 50 +
// 30 + 150.
TEST_F(PeasantTimer, StorageLimitsAgainstHutsAndYinYangBuildings) {
    struct Case {
        int32_t m_Huts, m_YinYang, m_ExpansionYinYang;
        int m_Expansion;
        uint32_t m_RiceLimit, m_WaterLimit;
        int m_Rice, m_Water;
    } cases[] = {
        {1, 0, 0, 0, 100, 50, 1, 1},
        {1, 0, 0, 0, 99, 49, 0, 0},
        {3, 1, 0, 0, 380, 260, 1, 1},
        {3, 1, 0, 0, 379, 259, 0, 0},
        {3, 1, 1, 0, 380, 260, 1, 1}, // the expansion building counts only in expansion games
        {3, 1, 1, 1, 380, 260, 0, 0},
        {3, 1, 1, 1, 580, 410, 1, 1},
    };
    gPeasantManager.Init();
    for (const Case& c : cases) {
        m_Services.m_Huts[0] = c.m_Huts;
        m_Services.m_YinYang = c.m_YinYang;
        m_Services.m_ExpansionYinYang = c.m_ExpansionYinYang;
        m_Services.m_Expansion = c.m_Expansion;
        m_Services.m_RiceLimit = c.m_RiceLimit;
        m_Services.m_WaterLimit = c.m_WaterLimit;
        EXPECT_EQ(gPeasantManager.IsRiceLimitAtExpected(0), c.m_Rice) << c.m_RiceLimit;
        EXPECT_EQ(gPeasantManager.IsWaterLimitAtExpected(0), c.m_Water) << c.m_WaterLimit;
    }
    // Player 9 belongs to clan 1, so there is no expected value to meet and the answer is 0
    // whatever the limit.
    EXPECT_EQ(gPeasantManager.IsRiceLimitAtExpected(9), 0); // a clan without an economy
}

} // namespace peasant_timer_test
