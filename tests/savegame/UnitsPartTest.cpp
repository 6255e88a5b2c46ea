// The units' part: a fight saved mid-way comes back into an emptied pool with the same sync
// value and the same bytes, and runs on turn for turn as the saved game did; bad parts are
// refused with every slot of the pool still free.
#include "units/UnitCombatWorld.h"
#include "buildings/GameSetup.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedPartFile.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using saved_part_file::PartFile;
using saved_part_file::WithWord;

class UnitsPart : public unit_combat_world::CombatWorld {
protected:
    // The battle: two soldiers and a frail hero against soldiers, an idle peasant, a horse.
    void Battle() {
        Unit* pA = Create(1, 0, 20.0f, 20.0f);
        Unit* pB = Create(1, 1, 21.5f, 20.0f);
        Unit* pHero = Create(85, 0, 30.0f, 30.0f);
        Unit* pC = Create(1, 1, 31.5f, 30.0f);
        Create(5, 0, 60.0f, 60.0f);
        Create(81, 2, 70.0f, 40.0f);
        ASSERT_TRUE(pA && pB && pHero && pC);
        ASSERT_EQ(pA->OrderAttack(pB, 1, 1, 0, 0), 1);
        ASSERT_EQ(pC->OrderAttack(pHero, 1, 1, 0, 0), 1);
        m_Second = pB->GetHandle();
    }
    std::vector<uint32_t> Run(int turns) {
        std::vector<uint32_t> values;
        for (int i = 0; i < turns; ++i) {
            Turn();
            values.push_back(gUnitManager.ComputeSyncValue(0));
        }
        return values;
    }
    // The test keeps what the file leaves out: the random streams and the clock.
    void Keep() {
        for (int s = 0; s < kRandomStreamCount; ++s) m_Streams[s] = *Stream(s);
        K_File clock;
        ASSERT_TRUE(clock.Create(m_Part.m_Dir.Engine("clock").c_str()));
        ASSERT_TRUE(gGameTimer.SaveState(clock));
        m_KeptNow = m_Now;
    }
    void Restore() {
        for (int s = 0; s < kRandomStreamCount; ++s) *Stream(s) = m_Streams[s];
        K_File clock;
        ASSERT_TRUE(clock.Open(m_Part.m_Dir.Engine("clock").c_str()));
        ASSERT_TRUE(gGameTimer.LoadState(clock));
        m_Now = m_KeptNow;
    }
    static K_Random* Stream(int s) {
        K_Random* streams[kRandomStreamCount] = {
            &gRand,      &gInitRand,   &gAIRand,          &gBuildingRand, &gMiscRand,
            &gHorseRand, &gObjectRand, &gProjectileRand,  &gUnitRand,     &gWeatherRand,
            &gMagicRand, &gModelRand,  &gModelDisplayRand};
        return streams[s];
    }
    static void ExpectEmptyPool() {
        EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), 0u);
        EXPECT_EQ(gUnitManager.GetFreeList().GetCount(), kUnitPoolSize);
    }

    PartFile m_Part;
    K_Random m_Streams[kRandomStreamCount];
    uint32_t m_KeptNow = 0;
    uint32_t m_Second = 0;
};

TEST_F(UnitsPart, ASavedFightComesBackAndRunsOnAsBefore) {
    Battle();
    Run(25);
    ASSERT_TRUE(gUnitManager.GetFirstUnitOfType(0, 85)->IsDeadOrDying());
    const uint32_t value = gUnitManager.ComputeSyncValue(0);
    const std::string bytes = m_Part.Save(kStepUnits, 250);
    ASSERT_FALSE(bytes.empty());
    Keep();
    const std::vector<uint32_t> before = Run(40);

    Restore();
    gUnitManager.Reset();
    ASSERT_EQ(m_Part.Load(kStepUnits, bytes, 250), 1) << K_GetLastRefusal();
    EXPECT_EQ(m_Part.m_Left, 0);
    EXPECT_EQ(gUnitManager.ComputeSyncValue(0), value);
    EXPECT_EQ(gUnitManager.GetActiveList().GetCount() + gUnitManager.GetFreeList().GetCount(),
              kUnitPoolSize);
    EXPECT_TRUE(m_Part.Save(kStepUnits, 250) == bytes);
    EXPECT_EQ(Run(40), before);
}

// A catcher's last catch position and the clock of its harvest, a unit falling from a tower
// (kind 2), a body on its way down from one (kind 1) and a temporary creature's age come back as
// saved and write the same bytes again; words that cannot be what a unit writes there are refused. (A harvest clock lost
// by a load left the peasant a second's rice on every turn until the clock caught up.)
TEST_F(UnitsPart, CatchPositionsHarvestClocksAndWaysDownFromTowersComeBack) {
    Run(3);
    const uint32_t now = gGameTimer.GetGameTime();
    const uint32_t start = now - std::min(now, 300u);
    Unit* pCatcher = Create(5, 0, 50.0f, 50.0f);
    Unit* pFaller = Create(1, 0, 30.0f, 30.0f);
    Unit* pBody = Create(1, 1, 34.0f, 30.0f);
    Unit* pPlain = Create(1, 1, 60.0f, 30.0f);
    Unit* pTemporary = Create(1, 1, 70.0f, 30.0f);
    ASSERT_TRUE(pCatcher && pFaller && pBody && pPlain && pTemporary);
    pTemporary->m_TemporaryCreature = 1;
    pTemporary->m_TemporaryStart = now - std::min(now, 200u);
    pCatcher->m_HasCatchPosition = 1;
    pCatcher->m_CatchPosition = K_Vector3(12.25f, 34.5f, 0.75f);
    pCatcher->m_HarvestClock = now - 640;
    pFaller->m_TowerDrop = 2;
    pFaller->m_TowerDropStart = start;
    pFaller->m_TowerDropTime = 1250;
    pFaller->m_TowerDropFrom = K_Vector3(30.0f, 30.0f, 10.5f);
    pFaller->m_TowerDropTo = K_Vector3(31.5f, 30.0f, 0.25f);
    pBody->Kill();
    ASSERT_TRUE(pBody->IsDeadOrDying());
    pBody->m_TowerDrop = 1;
    pBody->m_TowerDropStart = now;
    pBody->m_TowerDropTime = 900;
    pBody->m_TowerDropFrom = K_Vector3(34.0f, 30.0f, 9.0f);
    pBody->m_TowerDropTo = K_Vector3(34.0f, 31.0f, 0.5f);
    const uint32_t handles[5] = {pCatcher->GetHandle(), pFaller->GetHandle(), pBody->GetHandle(),
                                 pPlain->GetHandle(), pTemporary->GetHandle()};
    const std::string bytes = m_Part.Save(kStepUnits);
    ASSERT_FALSE(bytes.empty());

    gUnitManager.Reset();
    ASSERT_EQ(m_Part.Load(kStepUnits, bytes), 1) << K_GetLastRefusal();
    Unit* pBack[5];
    for (int i = 0; i < 5; ++i) {
        pBack[i] = GetUnitByHandle(handles[i], 0);
        ASSERT_TRUE(pBack[i]);
    }
    EXPECT_EQ(pBack[0]->m_HasCatchPosition, 1);
    EXPECT_EQ(pBack[0]->m_CatchPosition.x, 12.25f);
    EXPECT_EQ(pBack[0]->m_CatchPosition.y, 34.5f);
    EXPECT_EQ(pBack[0]->m_CatchPosition.z, 0.75f);
    EXPECT_EQ(pBack[0]->m_TowerDrop, 0);
    EXPECT_EQ(pBack[0]->m_HarvestClock, now - 640);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(pBack[i]->m_HarvestClock, 0u) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pBack[i]->m_TemporaryCreature, i == 4 ? 1 : 0) << i;
    EXPECT_EQ(pBack[4]->m_TemporaryStart, now - std::min(now, 200u));
    EXPECT_EQ(pBack[4]->m_TowerDrop, 0);
    const struct {
        int32_t m_Kind;
        uint32_t m_Start, m_Time;
        float m_FromZ, m_ToX, m_ToY, m_ToZ;
    } kDrops[2] = {{2, start, 1250, 10.5f, 31.5f, 30.0f, 0.25f}, {1, now, 900, 9.0f, 34.0f, 31.0f, 0.5f}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Unit& u = *pBack[1 + i];
        EXPECT_EQ(u.m_HasCatchPosition, 0);
        EXPECT_EQ(u.m_TowerDrop, kDrops[i].m_Kind);
        EXPECT_EQ(u.m_TowerDropStart, kDrops[i].m_Start);
        EXPECT_EQ(u.m_TowerDropTime, kDrops[i].m_Time);
        EXPECT_EQ(u.m_TowerDropFrom.z, kDrops[i].m_FromZ);
        EXPECT_EQ(u.m_TowerDropTo.x, kDrops[i].m_ToX);
        EXPECT_EQ(u.m_TowerDropTo.y, kDrops[i].m_ToY);
        EXPECT_EQ(u.m_TowerDropTo.z, kDrops[i].m_ToZ);
    }
    EXPECT_EQ(pBack[3]->m_HasCatchPosition, 0);
    EXPECT_EQ(pBack[3]->m_TowerDrop, 0);
    // The move destination marker keeps its first values.
    for (Unit* p : pBack) {
        EXPECT_EQ(p->m_Destination.m_Orientation.w, 1.0f);
        EXPECT_EQ(p->m_Destination.m_Orientation.x, 0.0f);
        EXPECT_EQ(p->m_Destination.m_Motion.x, 0.0f);
        EXPECT_EQ(p->m_Destination.m_BaseHalfExtents.x, 0.0f);
    }
    EXPECT_TRUE(m_Part.Save(kStepUnits) == bytes);

    // The catch position's words, and before them the marker's place and the word naming what
    // the marker's words carry.
    const float catchWords[3] = {12.25f, 34.5f, 0.75f};
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(catchWords), 12));
    ASSERT_NE(at, std::string::npos);
    const size_t flags = at - 24;
    auto withFloat = [&](size_t offset, float f) {
        std::string b = bytes;
        std::memcpy(&b[offset], &f, 4);
        return b;
    };
    // 3 is a catch with a way down whose gone and length are 0: an ended way down; 16 and 17
    // a temporary creature of age 0. The gone word is read only with a way down or a temporary
    // creature, the harvest's milliseconds (before the flags) only with a harvest clock.
    const struct {
        size_t m_Offset;
        float m_Value;
        int m_Loads;
    } kWords[] = {{flags, 2.5f, 0},      {flags, 6.0f, 0},      {flags, 14.0f, 0},
                  {flags, 32.0f, 0},     {flags, -1.0f, 0},     {flags - 4, 0.5f, 0},
                  {flags - 4, -3.0f, 0}, {flags - 4, 2e7f, 0},  {flags, 3.0f, 1},
                  {flags + 4, 0.5f, 1},  {flags, 16.0f, 1},     {flags, 17.0f, 1}};
    for (const auto& w : kWords) {
        SCOPED_TRACE(w.m_Value);
        gUnitManager.Reset();
        K_ClearLastRefusal();
        EXPECT_EQ(m_Part.Load(kStepUnits, withFloat(w.m_Offset, w.m_Value)), w.m_Loads);
        if (w.m_Loads) continue;
        EXPECT_NE(K_GetLastRefusal().find("catch, tower-drop, harvest-clock"), std::string::npos)
            << K_GetLastRefusal();
        ExpectEmptyPool();
    }
}

TEST_F(UnitsPart, BadPartsAreRefusedWithThePoolUntouched) {
    Battle();
    Run(5);
    const std::string bytes = m_Part.Save(kStepUnits);
    ASSERT_FALSE(bytes.empty());
    gUnitManager.Reset();

    // The second unit's record: its reference, then version 102 and the record's first marker.
    std::string key = WithWord(std::string(8, '\0'), 0, int32_t(m_Second));
    key = WithWord(key, 4, 102) + "GOOD";
    const size_t second = bytes.find(key);
    ASSERT_NE(second, std::string::npos);
    const size_t count = 5 + 4 + 5 + 5 + 20 + 5;
    std::string nan = bytes;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&nan[second + 26], &bad, 4);
    int32_t first = 0;
    std::memcpy(&first, &bytes[count + 4], 4);
    std::string marker = bytes;
    marker[second + 8] = 'X';
    const struct {
        const char* what;
        std::string bytes;
        const char* refusal;
    } kCases[] = {
        {"part version 101", WithWord(bytes, 5, 101), "units part version is not 100"},
        {"count above the bytes left", WithWord(bytes, count, 1999),
         "above the unit pool or the bytes"},
        {"count above the pool", WithWord(bytes, count, 2001), "above the unit pool or the bytes"},
        {"slot outside the pool", WithWord(bytes, count + 4, 2000), "slot outside the unit pool"},
        {"slot named twice", WithWord(bytes, second, first), "unit slot named twice"},
        {"record version 99", WithWord(bytes, second + 4, 99), "version outside 100..102"},
        {"type without a row", WithWord(bytes, second + 18, 7), "unit type has no row"},
        {"player 10", WithWord(bytes, second + 22, 10), "unit player outside 0..9"},
        {"position not finite", nan, "not finite"},
        {"bad marker", marker, "marker is wrong"},
        {"truncated", bytes.substr(0, second + 30), "truncated"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        K_ClearLastRefusal();
        EXPECT_EQ(m_Part.Load(kStepUnits, c.bytes), 0);
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
        ExpectEmptyPool();
    }
    ASSERT_EQ(m_Part.Load(kStepUnits, bytes), 1);
    // A part loads only into an emptied pool.
    EXPECT_EQ(m_Part.Load(kStepUnits, bytes), 0);
}

} // namespace

namespace {

// The marker numbers from `from` on, lowered by `by` (a record that lost markers before them).
std::string Renumber(std::string bytes, size_t from, int by) {
    for (size_t at = bytes.find("GOOD", from); at != std::string::npos;
         at = bytes.find("GOOD", at + 5))
        bytes[at + 4] = char(uint8_t(bytes[at + 4]) - by);
    return bytes;
}

TEST_F(UnitsPart, OlderRecordsLoadWithoutTheirLaterFields) {
    Unit* pUnit = Create(1, 3, 40.0f, 45.0f);
    ASSERT_TRUE(pUnit);
    pUnit->m_Health = 77 << 16;
    const uint32_t handle = pUnit->GetHandle();
    const std::string v102 = m_Part.Save(kStepUnits);
    ASSERT_FALSE(v102.empty());
    // One record: the part's head (48 bytes with the count), the reference, the record, then
    // the part's tail of two lists, four markers and ten player lists (one entry).
    const size_t tail = 5 + 4 + 5 + 4 + 4 * 5 + 40 + 4;
    const size_t end = v102.size() - tail;         // after the record's closing marker
    const size_t animation = end - 5 - 5 - 5 - 12; // the two markers and sub-record 15
    std::string v101 = v102.substr(0, animation) + v102.substr(end - 5);
    v101 = WithWord(v101, 52, 101);
    v101 = Renumber(v101, animation, 2);
    const size_t buildingWord = 48 + 220;
    std::string v100 = v101.substr(0, buildingWord) + v101.substr(buildingWord + 4);
    v100 = WithWord(v100, 52, 100);

    for (const std::string* bytes : {&v101, &v100}) {
        gUnitManager.Reset();
        ASSERT_EQ(m_Part.Load(kStepUnits, *bytes), 1) << K_GetLastRefusal();
        EXPECT_EQ(m_Part.m_Left, 0);
        Unit* pBack = GetUnitByHandle(handle, 0);
        ASSERT_TRUE(pBack);
        EXPECT_EQ(pBack->m_Health, 77 << 16);
        EXPECT_EQ(pBack->m_Position.y, 45.0f);
        EXPECT_EQ(pBack->m_Player, 3);
        // Saved again, the unit writes the current record, without an animation to play.
        const std::string again = m_Part.Save(kStepUnits);
        EXPECT_EQ(again.size(), v102.size());
    }
}

} // namespace

namespace {

TEST_F(UnitsPart, AnExpansionPartSetsTheExpansionFlag) {
    ASSERT_TRUE(Create(1, 0));
    gUnitManager.m_UnreachableTeleportingAllowed = 1;
    gGameSetup.m_bExpansion = 1;
    const std::string bytes = m_Part.Save(kStepUnits);
    ASSERT_FALSE(bytes.empty());
    uint32_t version = 0;
    std::memcpy(&version, &bytes[5], 4);
    EXPECT_EQ(version, 0x80000064u);
    gGameSetup.m_bExpansion = 0;
    gUnitManager.m_UnreachableTeleportingAllowed = 0;
    gUnitManager.Reset();
    ASSERT_EQ(m_Part.Load(kStepUnits, bytes), 1) << K_GetLastRefusal();
    EXPECT_EQ(gGameSetup.m_bExpansion, 1);
    EXPECT_EQ(gUnitManager.m_UnreachableTeleportingAllowed, 1);
    gGameSetup.m_bExpansion = 0;
}

} // namespace
