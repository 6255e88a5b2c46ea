/*
 * Drives the global building manager in a small test world, from the slot pool and its handles to
 * the lists, limits and sync records built on top. A building takes a pool slot when it is
 * created, but it joins its owner's list for its type, and raises limits, once it is complete.
 * Tests therefore create buildings either finished or unfinished and compare what the manager
 * reports at each stage. Expected slots and handles count from an empty pool, so the order of
 * creations within a test matters. The last test ties the parts together by recounting everything
 * after each step of a random run.
 */
#include "BuildingTestWorld.h"

#include "buildings/BuildingSyncRecord.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "world/SyncChecksum.h"

#include <cstring>
#include <map>

namespace building_manager_test {
using namespace building_test_world;

// Overrides none of the world's hooks, so these tests run on its default building and unit rows.
class BuildingManagerTest : public BuildingWorld {};

TEST_F(BuildingManagerTest, PoolHandsOutFiveHundredAndReusesFreedSlotsLast) {
    std::vector<Building*> made;
    // Owners alternate, so each of the two players ends up with 250 buildings and the pool is
    // exactly full.
    for (uint32_t i = 0; i < kBuildingPoolSize; ++i) {
        Building* p = gBuildingManager.CreateBuilding(20, int32_t(i % 2), -1, 1);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(GetHandleSlot(p->GetHandle()), i);
        EXPECT_EQ(p->GetGlobalId(), 2000 + i);
        made.push_back(p);
    }
    // The 501st request gets null rather than a slot taken from a living building.
    EXPECT_EQ(gBuildingManager.CreateBuilding(20, 0, -1, 1), nullptr);
    // Freed slots join the free list's tail: first freed, first reused.
    gBuildingManager.DestroyBuilding(made[7]);
    // Slot 7 is freed before slot 3 on purpose: reuse by lowest slot or by latest freed would both
    // hand out 3 first, so the checks below tell those orders from first freed, first reused.
    gBuildingManager.DestroyBuilding(made[3]);
    Building* a = gBuildingManager.CreateBuilding(20, 0, -1, 1);
    Building* b = gBuildingManager.CreateBuilding(20, 0, -1, 1);
    EXPECT_EQ(a, made[7]);
    EXPECT_EQ(b, made[3]);
    // The slot sits in the low bits and the generation counts in steps of 0x4000: slot 7 was
    // 0x4007 at first and is now 0x8007, so a handle kept from the destroyed building differs from
    // the new one.
    EXPECT_EQ(a->GetHandle(), 7u | 0x8000u); // the third generation of slot 7
    // Both freed buildings had odd slots and so belonged to player 1, while their replacements
    // belong to player 0. The split is now 252 to 248, but the sum stays 500.
    EXPECT_EQ(gBuildingManager.GetPlayerBuildingCount(0) + gBuildingManager.GetPlayerBuildingCount(1), 500);
}

TEST_F(BuildingManagerTest, ASecondGameHandsOutAFreshProcesssHandles) {
    std::vector<uint32_t> first;
    for (int i = 0; i < 5; ++i) first.push_back(gBuildingManager.CreateBuilding(20, 0, -1, 1)->GetHandle());
    // Destroying slot 1 disturbs the free list before the reset: without a rebuilt list the next
    // building would take slot 5, and slot 1 would come back with a later generation.
    gBuildingManager.DestroyBuilding(gBuildingManager.GetBuildingAt(1));
    gBuildingManager.Reset();
    EXPECT_EQ(gBuildingManager.GetActiveList().GetCount(), 0u);
    EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 20), 0);
    // Equal handles mean that both the slot order and the generations went back to their starting
    // values, not just that the lists were emptied.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gBuildingManager.CreateBuilding(20, 0, -1, 1)->GetHandle(), first[size_t(i)]);
}

TEST_F(BuildingManagerTest, CreationRefusals) {
    struct Case {
        int32_t type, player, handle;
        int made;
    };
    // The rows share one pool, so their order matters: handle 3 succeeds once and is then refused
    // because its slot is in use. Slot 500 is one past the pool, and 0x14006 does not fit in 16
    // bits. Handle 0 is refused even though slot 0 is free here, while 3, also of generation 0, is
    // accepted.
    const Case kCases[] = {{20, 0, 3, 1},  {20, 0, 3, 0},   {20, 0, 0x4005, 1}, {20, 0, 500, 0},
                           {20, 10, -1, 0}, {20, -1, -1, 0}, {7, 0, -1, 0},      {111, 0, -1, 0},
                           {-5, 0, -1, 0}, {20, 0, 0, 0},   {20, 0, 0x14006, 0}, {20, 0, 0xC007, 1}};
    for (const Case& c : kCases) {
        Building* p = gBuildingManager.CreateBuilding(c.type, c.player, c.handle, 1);
        EXPECT_EQ(p != nullptr, c.made != 0) << c.type << " " << c.player << " " << c.handle;
        if (p && c.handle != -1) {
            // A building asked for under a handle gets exactly that handle.
            EXPECT_EQ(uint32_t(p->GetHandle()), uint32_t(c.handle));
        }
    }
    // Lookups answer null for arguments just outside their range: slot 500, player 10 and type 111
    // are each the first value too large. The type limit is a number, so a bad type gives 0 there.
    EXPECT_EQ(gBuildingManager.GetBuildingByHandle(0xFFFF, 1), nullptr);
    EXPECT_EQ(gBuildingManager.GetBuildingAt(500), nullptr);
    EXPECT_EQ(gBuildingManager.GetCompletedListEntry(10, 20), nullptr);
    EXPECT_EQ(gBuildingManager.GetCompletedListEntry(0, 111), nullptr);
    EXPECT_EQ(gBuildingManager.GetTypeLimit(0, -1), 0);
}

TEST_F(BuildingManagerTest, CompletedHutsAndStoresRaiseStorageLimits) {
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    const uint32_t rice = pPlayer->GetRiceLimit(), water = pPlayer->GetWaterLimit();
    // The third argument 0 leaves the hut unfinished, so the next check can show that creation
    // alone grants no storage.
    Building* pHut = Create(6, 0, 0);
    EXPECT_EQ(pPlayer->GetRiceLimit(), rice); // not complete yet
    pHut->SetState(kBuildingComplete);
    EXPECT_EQ(pPlayer->GetRiceLimit(), rice + 40);
    EXPECT_EQ(pPlayer->GetWaterLimit(), water + 30);
    EXPECT_EQ(gBuildingManager.GetCompletedListEntry(0, 6)->m_Spare, 1);
    Building* pStore = Create(12, 0, 1);
    // The store adds 200 rice and 150 water to the hut's 40 and 30, which makes 240 and 180 over
    // the starting limits.
    EXPECT_EQ(pPlayer->GetRiceLimit(), rice + 240);
    EXPECT_EQ(pPlayer->GetWaterLimit(), water + 180);
    // Destroying a completed building takes back exactly what it granted, so the limits return to
    // their starting values with no remainder.
    gBuildingManager.DestroyBuilding(pStore);
    gBuildingManager.DestroyBuilding(pHut);
    EXPECT_EQ(pPlayer->GetRiceLimit(), rice);
    EXPECT_EQ(pPlayer->GetWaterLimit(), water);
    // The local player hears of a completion (text 33); another player does not.
    m_Presentation.m_Messages.clear();
    // Both players complete a building, yet one message is expected: player 0 is the local player
    // here.
    Create(20, 1, 0)->SetState(kBuildingComplete);
    Create(20, 0, 0)->SetState(kBuildingComplete);
    EXPECT_EQ(m_Presentation.m_Messages, std::vector<int32_t>{33});
}

TEST_F(BuildingManagerTest, WatchtowerLimitIsTheSumOfOwnedRaisers) {
    struct Step {
        int32_t createType; // -1 none
        int32_t limit, remaining, canBuild;
        std::vector<int32_t> raisers;
    };
    // Types 21 (amount 2, sort key 7) and 22 (amount 3, sort key 4) raise type 13's limit.
    const Step kSteps[] = {{-1, 0, 0, 0, {22, 21}},
                           {21, 2, 2, 1, {22}},
                           {13, 2, 1, 1, {22}},
                           {22, 5, 4, 1, {}},
                           {13, 5, 3, 1, {}}};
    // Buildings stay from one step to the next. Type 21 gives a limit of 2, the first tower leaves
    // 1 to build, type 22 lifts the limit to 2 + 3 = 5 with 4 left, and the second tower leaves 3.
    for (const Step& s : kSteps) {
        // Towers are made unfinished and still use up the limit; the types that raise it are made
        // complete.
        if (s.createType >= 0) Create(s.createType, 0, s.createType == 13 ? 0 : 1);
        EXPECT_EQ(gBuildingManager.GetBuildLimit(0, 13), s.limit) << s.createType;
        EXPECT_EQ(gBuildingManager.GetRemainingBuildable(0, 13), s.remaining) << s.createType;
        EXPECT_EQ(gBuildingManager.CanBuildAnother(0, 13), s.canBuild) << s.createType;
        K_List<int32_t> list(4, 4);
        // The list holds the raising types the player does not yet own, lowest sort key first, so
        // 22 (key 4) comes before 21 (key 7). The return value is 0 once nothing is left to list.
        EXPECT_EQ(gBuildingManager.ListLimitRaisingTypes(0, 13, list), s.raisers.empty() ? 0 : 1);
        std::vector<int32_t> got;
        for (auto* n = list.GetHeadNode(); n; n = n->m_pNext) got.push_back(n->m_Data);
        EXPECT_EQ(got, s.raisers) << s.createType;
    }
    // Not a limited type, or a player of no clan: no limit.
    EXPECT_EQ(gBuildingManager.GetBuildLimit(0, 20), -1);
    // Here -1 means no limit rather than none left, so callers must not compare it with 0 as a
    // count; CanBuildAnother still answers 1.
    EXPECT_EQ(gBuildingManager.GetRemainingBuildable(0, 20), -1);
    EXPECT_EQ(gBuildingManager.CanBuildAnother(0, 20), 1);
    EXPECT_EQ(gBuildingManager.GetBuildLimit(4, 13), -1);
}

TEST_F(BuildingManagerTest, BurningBuildingsCycleAndStartOver) {
    std::vector<Building*> b;
    for (int i = 0; i < 5; ++i) b.push_back(Create(20, 0, 1));
    b[1]->SetFireAmount(0.5f);
    b[3]->SetFireAmount(0.2f);
    EXPECT_EQ(gBuildingManager.GetFirstBurningBuilding(0), b[1]);
    // Asking for the first burning building does not use up a turn of the cycle: the first call
    // for the next one still gives b[1]. After b[3] the search wraps round, skipping the three
    // that do not burn.
    const Building* kWant[] = {b[1], b[3], b[1], b[3], b[1]};
    for (const Building* want : kWant) EXPECT_EQ(gBuildingManager.GetNextBurningBuilding(0), want);
    // Player 1 owns nothing, so the wrapping search has to end with null instead of going round
    // for ever.
    EXPECT_EQ(gBuildingManager.GetNextBurningBuilding(1), nullptr);
}

TEST_F(BuildingManagerTest, HutFlagsPassToTheLastHut) {
    Building* a = Create(6, 0, 1);
    Building* b = Create(6, 0, 1);
    // Both flags are cleared by hand on both huts, to reach the state in which no hut of the
    // player carries them.
    a->m_HutFlags[0] = a->m_HutFlags[1] = 0;
    b->m_HutFlags[0] = b->m_HutFlags[1] = 0;
    EXPECT_EQ(gBuildingManager.CountHutsWithFirstFlag(0, 6), 0);
    // The flags go to the hut at the end of the type list, which is b because it was completed
    // last; a keeps its zeros.
    gBuildingManager.PassHutFlags(0, 6);
    EXPECT_EQ(b->m_HutFlags[0], 1);
    EXPECT_EQ(b->m_HutFlags[1], 1);
    EXPECT_EQ(a->m_HutFlags[0], 0);
    EXPECT_EQ(gBuildingManager.FindHutWithFirstFlag(0, 6), b);
    EXPECT_EQ(gBuildingManager.CountHutsWithSecondFlag(0, 6), 1);
}

TEST_F(BuildingManagerTest, LevelBuildingsAreCheckedAndPlacedComplete) {
    LevelBuildingEntry entries[6] = {};
    // Every entry starts out valid and the lines below spoil one thing in each, so a refusal can
    // be traced to a single cause. Entry 0 stays as it is.
    for (LevelBuildingEntry& e : entries) {
        e.m_Rotation = K_Quaternion{1.0f, 0.0f, 0.0f, 0.0f};
        e.m_Position.Set(30.0f, 40.0f, 0.0f);
        e.m_Type = 20;
        e.m_NameIndex = -1;
        // Deliberately above 100: the placed building must end up with a fire amount of 1.0, not
        // 1.5.
        e.m_FirePercent = 150;
        e.m_HitPointPercent = 50;
    }
    entries[1].m_Type = -1;      // empty: skipped silently
    entries[2].m_Type = 7;       // no row
    entries[3].m_Owner = 12;     // no such player
    entries[4].m_Position.x = NAN;
    entries[5].m_Rotation = K_Quaternion{0.0f, 0.0f, 0.0f, 0.0f}; // the identity
    K_ClearLastRefusal();
    // The result is 0 because some entries were refused, yet the good ones are still placed:
    // entries 0 and 5 make the two active buildings counted below.
    EXPECT_EQ(gBuildingManager.PlaceLevelBuildings(entries, 6), 0);
    // Entry 4 is the last bad one, so its message is the one left to read.
    EXPECT_NE(K_GetLastRefusal().find("not finite (offset 4)"), std::string::npos) << K_GetLastRefusal();
    ASSERT_EQ(gBuildingManager.GetActiveList().GetCount(), 2u);
    Building* p = gBuildingManager.GetFirstBuildingOfType(0, 20);
    EXPECT_EQ(p->GetState(), kBuildingComplete);
    EXPECT_EQ(p->m_Position, K_Vector3(30.0f, 40.0f, 0.0f));
    EXPECT_EQ(p->m_FireAmount, 1.0f);
    // 50 percent of 100 points in 16.16, with 655 standing for 1/100.
    EXPECT_EQ(p->m_HitPoints, FixedMul(FixedMul(50 << 16, 655), 100 << 16));
    Building* q = p->m_pNextOfType;
    ASSERT_NE(q, nullptr);
    // Entry 5 came with a zero quaternion, which cannot describe a rotation; w is 1 because it was
    // replaced with the identity.
    EXPECT_EQ(q->m_Orientation.w, 1.0f);
}

TEST_F(BuildingManagerTest, HutCyclingTypeListOrderAndPointLookups) {
    Building* a = Create(6, 0, 1, 10.0f, 10.0f);
    Building* b = Create(6, 0, 1, 30.0f, 10.0f);
    Building* c = Create(6, 0, 1, 50.0f, 10.0f);
    struct Case {
        Building* pSelected;
        Building* pWant;
    };
    // The cycle starts from the locally selected hut: none selected gives the first, and the last
    // wraps round to the first.
    const Case kCases[] = {{nullptr, a}, {a, b}, {b, c}, {c, a}};
    for (const Case& k : kCases) {
        // Sets the mark on all three huts each time, so no selection is left over from the
        // previous case.
        for (Building* p : {a, b, c}) p->m_LocallySelected = p == k.pSelected;
        EXPECT_EQ(gBuildingManager.GetNextPeasantHut(0), k.pWant);
    }
    EXPECT_EQ(gBuildingManager.GetNextPeasantHut(4), nullptr); // no such player
    gBuildingManager.MoveToEndOfTypeList(a);
    std::vector<Building*> order;
    for (Building* p = gBuildingManager.GetFirstBuildingOfType(0, 6); p; p = p->m_pNextOfType) order.push_back(p);
    EXPECT_EQ(order, (std::vector<Building*>{b, c, a}));
    // Moving a hut within the list must neither drop nor double it, so the count stays 3.
    EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 6), 3);
    // Point lookups: inside a body box (3 x 2 around the position), beside it, off the map.
    EXPECT_EQ(gBuildingManager.FindBuildingContainingPoint(31.0f, 11.0f), b);
    EXPECT_EQ(gBuildingManager.FindBuildingContainingPoint(40.0f, 11.0f), nullptr);
    EXPECT_EQ(gBuildingManager.FindBuildingContainingPoint(-1.0f, 11.0f), nullptr);
    // The point is 2 away from c on each axis, about 2.83 in a straight line and so within the
    // radius of 4; b is 18 away. The same point asked for player 1 finds nothing, because the
    // search keeps to one owner's buildings.
    EXPECT_EQ(gBuildingManager.FindBuildingAt(0, K_Vector3(48.0f, 12.0f, 0.0f), 4.0f), c);
    EXPECT_EQ(gBuildingManager.FindBuildingAt(1, K_Vector3(48.0f, 12.0f, 0.0f), 4.0f), nullptr);
}

// A record laid out by hand: (offset, 32-bit word) pairs, every other byte 0.
std::vector<uint8_t> Lay(const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    std::vector<uint8_t> bytes(204, 0);
    for (const auto& [offset, value] : words)
        for (uint32_t i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
    return bytes;
}

// Gives a float's bit pattern as a word for Lay, so that 30.0f becomes 0x41F00000. The copy
// through memcpy avoids reading a float through an integer pointer, which the language does not
// allow.
uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Checks the record's layout, then the log and checksum made from it, then the reader. The fields
// get mostly different values, so that two swapped offsets would show up as a byte difference.
TEST_F(BuildingManagerTest, SyncRecordsOfAHallTrainingAndATowerWithAStrikeAndRallyPoint) {
    Building* pHall = Create(20, 0, 1, 30.0f, 40.0f);
    pHall->m_UnitTypeInside = 5;
    // Both members hold the handle, but the record stores them differently: offset 144 keeps
    // 0x4012, while offset 96 holds just 1 for somebody inside.
    pHall->m_UnitHandleInside = pHall->m_UnitInside = 0x4012;
    pHall->m_TrainingProgress = 25 << 16;
    pHall->m_SavedHealth = 80 << 16;
    pHall->m_SavedStamina = 50 << 16;
    pHall->m_EntranceOrderValue = 3;
    pHall->m_SavedWarPartyMark = 2;
    pHall->m_RiddenHorseHandle = 0x4020;
    // Index 1 is set because it is the one that lands at offset 176; the word before it, at 172,
    // is written as -1.
    pHall->m_SavedUnitValues[1] = 9;
    pHall->m_SavedBattleGear = 4;
    pHall->m_SavedBattleGearValue = 6;
    pHall->m_AIMarks[1] = 11;
    Building* pTower = Create(13, 1, 1, 60.0f, 20.0f);
    pTower->m_TowerStrikePending = 1;
    pTower->m_TowerStrikeTime = 1500;
    pTower->m_TowerStrikePoint.Set(61.0f, 22.5f, 3.0f);
    pTower->m_RallyPointSet = 1;
    pTower->m_RallyX = 70.25f;
    pTower->m_RallyY = 12.0f;
    pTower->m_RallyTarget = 2003;
    pTower->m_RallyTargetKind = 1;
    // Half of 1.0 in 16.16, to differ from the hall, whose untouched power is written as 65536.
    pTower->m_TowerPower = 32768;

    const std::vector<uint8_t> hall = Lay({{0, 0x4000},         {4, Bits(30.0f)},   {8, Bits(40.0f)},
                                           {28, Bits(1.0f)},     {44, 0},            {48, 20},
                                           {52, 1},              {64, 655400},       {68, 65536},
                                           {96, 1},              {100, 1},           {112, 0xFFFFFFFF},
                                           {128, 3},             {132, 6553600},     {140, 5},
                                           {144, 0x4012},        {148, 25 << 16},    {152, 80 << 16},
                                           {156, 50 << 16},      {160, 3},           {164, 2},
                                           {168, 0x4020},        {172, 0xFFFFFFFF},  {176, 9},
                                           {180, 4},             {184, 6},           {192, 1},
                                           {200, 11}});
    const std::vector<uint8_t> tower = Lay({{0, 0x4001},         {4, Bits(60.0f)},   {8, Bits(20.0f)},
                                            {28, Bits(1.0f)},     {44, 1},            {48, 13},
                                            {52, 1},              {64, 655400},       {68, 32768},
                                            {76, 1},              {80, Bits(70.25f)}, {84, Bits(12.0f)},
                                            {88, 1},              {92, 2003},         {100, 1},
                                            {108, 1},             {112, 1500},        {116, Bits(61.0f)},
                                            {120, Bits(22.5f)},   {124, Bits(3.0f)},  {128, 6},
                                            {132, 6553600},       {140, 0xFFFFFFFF},  {144, 0xFFFF},
                                            {160, 0xFFFFFFFF},    {164, 0xFFFFFFFF},  {168, 0xFFFF},
                                            {172, 0xFFFFFFFF},    {176, 0xFFFFFFFF},  {180, 0xFFFFFFFF},
                                            {192, 1},             {200, 0xFFFFFFFF}});
    uint8_t bytes[kBuildingSyncRecordSize];
    BuildingSyncRecord record;
    record.Fill(*pHall);
    record.Write(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 204), hall);
    // The same record object is filled again, so anything of the hall's that Fill failed to
    // overwrite would appear in the tower's bytes.
    record.Fill(*pTower);
    record.Write(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 204), tower);

    // The log takes the first completed building of each (player, type) in player, type order.
    Create(20, 0, 1); // a second hall of player 0 does not enter
    // With recording on, the call with 1 puts the records into the log and returns 0; the call
    // with 0 further down returns the checksum itself.
    Log::SetRecording(1);
    EXPECT_EQ(gBuildingManager.ComputeSyncChecksum(1), 0u);
    // Three buildings are complete but two records are expected, since both halls share one player
    // and type.
    ASSERT_EQ(Log::GetRecordCount(), 2u);
    uint32_t kind = 0, length = 0;
    const uint8_t* pRecord = Log::GetRecord(0, &kind, &length);
    EXPECT_EQ(kind, 1u);
    ASSERT_EQ(length, 204u);
    EXPECT_EQ(std::vector<uint8_t>(pRecord, pRecord + 204), hall);
    pRecord = Log::GetRecord(1, &kind, &length);
    EXPECT_EQ(std::vector<uint8_t>(pRecord, pRecord + 204), tower);
    // The checksum is chained: the hall's result, started from 0, is the starting value for the
    // tower. Changing the order of the records would therefore change the sum even with equal
    // contents.
    EXPECT_EQ(gBuildingManager.ComputeSyncChecksum(0),
              ComputeSyncChecksum(tower.data(), 204, ComputeSyncChecksum(hall.data(), 204, 0)));

    // The reader takes back exactly what was written.
    BuildingSyncRecord back;
    // The buffer is written again from what was read, so a field that Read dropped would leave a
    // difference.
    ASSERT_EQ(back.Read(hall.data(), 204, "hall"), 1);
    back.Write(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 204), hall);
}

TEST_F(BuildingManagerTest, SyncRecordReaderRefusals) {
    struct Case {
        uint32_t length;
        uint32_t poke; // a byte set to 1, or 204 for none
        const char* line;
    };
    const Case kCases[] = {{203, 204, "t: building record is not 204 bytes (offset 203)"},
                           {204, 74, "t: byte the building record keeps 0 is not 0 (offset 74)"},
                           {204, 137, "t: byte the building record keeps 0 is not 0 (offset 137)"},
                           {204, 172, "t: first saved unit value word is not -1 (offset 172)"}};
    for (const Case& c : kCases) {
        // The word at 172 has to be -1 even in an otherwise empty record; without it every case
        // would carry a second fault.
        std::vector<uint8_t> bytes = Lay({{172, 0xFFFFFFFF}});
        // For a zero byte the flip gives 1. At offset 172 it turns 0xFF into 0xFE, so the word is
        // no longer -1.
        if (c.poke < 204) bytes[c.poke] ^= 1;
        BuildingSyncRecord r;
        EXPECT_EQ(r.Read(bytes.data(), c.length, "t"), 0);
        EXPECT_EQ(K_GetLastRefusal(), c.line);
    }
}

// A long random run of creations, completions, owner changes, expiries and transforms: after
// every step each player list, completed list and storage limit equals a recount.
TEST_F(BuildingManagerTest, ListsAndLimitsMatchARecountThroughARandomRun) {
    gPlayerManager.m_Settings.m_Expansion = 1;
    K_Random random;
    // A fixed seed makes the run repeatable, so the step printed by a failing check can be reached
    // again.
    random.Seed(5);
    const int32_t kTypes[] = {5, 6, 12, 13, 20, 21};
    std::map<int32_t, uint32_t> baseRice;
    // Taken before any building exists, so that the final check can measure what huts and stores
    // add.
    for (int32_t p : {0, 1}) baseRice[p] = gPlayerManager.GetPlayer(p)->GetRiceLimit();
    for (int step = 0; step < 1500; ++step) {
        // Actions 0 and 1 both create, which makes creation twice as likely as any other action
        // and keeps the lists filled.
        const int action = random.NextInRange(0, 5);
        const uint32_t slot = uint32_t(random.NextInRange(0, 40));
        // The slot may be free, as it is for many draws early on. GetBuildingAt still returns the
        // slot's object, so the cases for work, destruction and replacement ask IsFree first.
        Building* p = gBuildingManager.GetBuildingAt(slot);
        const int32_t player = random.NextInRange(0, 1);
        switch (action) {
        case 0:
        case 1:
            Create(kTypes[random.NextInRange(0, 5)], player, random.NextInRange(0, 1));
            break;
        case 2:
            if (!p->IsFree() && p->IsUnderConstruction()) p->AddConstructionWork(40 << 16);
            break;
        case 3:
            // Ownership can change through the building or through the manager, and both ways must
            // keep the lists of the old and the new owner correct.
            if (random.NextInRange(0, 1)) p->SetOwner(player);
            else gBuildingManager.ChangeOwner(p, player);
            break;
        case 4:
            if (!p->IsFree() && !p->IsDestroyed()) p->SetState(kBuildingDestroyed);
            break;
        default:
            if (!p->IsFree() && !p->IsDestroyed()) gBuildingManager.ReplaceBuilding(p, kTypes[random.NextInRange(0, 5)], player);
            break;
        }
        // The turn lets destroyed buildings expire, so the recount also covers buildings leaving
        // the active list by themselves.
        Turn();
        for (int32_t q : {0, 1}) {
            int32_t listed = 0;
            std::map<int32_t, int32_t> complete;
            int32_t huts = 0, stores = 0;
            // The active list is the independent source for the recount. Unfinished and destroyed
            // buildings still on it count towards the player's total, but not towards the
            // completed lists or storage.
            for (auto* n = gBuildingManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
                const Building* b = n->m_Data;
                if (b->GetOwner() != q) continue;
                ++listed;
                if (b->IsComplete()) {
                    ++complete[b->GetType()];
                    huts += b->IsPeasantHut();
                    stores += b->IsStorageKind();
                }
            }
            ASSERT_EQ(gBuildingManager.GetPlayerBuildingCount(q), listed) << step;
            // Types with nothing complete are checked too: the map gives 0 for a missing key, so a
            // stale entry in such a list fails the test.
            for (int32_t t : kTypes) {
                int32_t linked = 0;
                for (Building* b = gBuildingManager.GetFirstBuildingOfType(q, t); b; b = b->m_pNextOfType) {
                    ASSERT_TRUE(b->IsComplete()) << step;
                    ASSERT_EQ(b->GetOwner(), q) << step;
                    ++linked;
                }
                ASSERT_EQ(linked, complete[t]) << step << " type " << t;
                ASSERT_EQ(gBuildingManager.GetBuildingCount(q, t), complete[t]) << step;
            }
            // Recomputed from the start at each step: two huts and one store must give 2 * 40 +
            // 200 = 280 above the base. An addition made twice or a missed removal shows at once.
            ASSERT_EQ(gPlayerManager.GetPlayer(q)->GetRiceLimit(), baseRice[q] + uint32_t(40 * huts + 200 * stores)) << step;
        }
    }
}

} // namespace building_manager_test
