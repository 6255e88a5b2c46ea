// The peasant manager's and the serpent charge manager's parts: hand-laid bytes read and written
// back, units that died stored as empty, and bad parts refused with the managers unchanged.
#include "units/UnitTestWorld.h"
#include "buildings/PeasantManager.h"
#include "buildings/SerpentManager.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedPartFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using saved_part_file::PartBytes;
using saved_part_file::PartFile;
using saved_part_file::WithWord;

class PeasantSerpentParts : public unit_test_world::UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gPeasantManager.Init();
        gSerpentManager.Reset();
    }
    // The serpent manager holds raw unit pointers, so it is emptied before the world that owns the
    // units comes down.
    void TearDown() override {
        gSerpentManager.Reset();
        gPeasantManager.Release();
        UnitWorld::TearDown();
    }
    // Uses the manager's sync record as a snapshot, so two states can be compared without reading
    // each member.
    static std::string PeasantState() {
        PeasantManagerSyncRecord record;
        gPeasantManager.BuildSyncRecord(record);
        return std::string(reinterpret_cast<const char*>(record.m_Words), sizeof record.m_Words);
    }
    // Writes units as handles and empty slots as -1, player by player, then the wasting list from
    // head to tail, so a change of order also shows. The space after each number keeps neighbours
    // from running together.
    static std::string SerpentState() {
        std::string s;
        auto add = [&](Unit* p) { s += std::to_string(p ? int(p->GetHandle()) : -1) + " "; };
        for (int32_t p = 0; p < kSerpentPlayers; ++p) {
            for (Unit* pUnit : gSerpentManager.m_pBound[p]) add(pUnit);
            add(gSerpentManager.m_pCharging[p]);
        }
        for (auto* n = gSerpentManager.m_Wasting.GetHeadNode(); n; n = n->m_pNext) add(n->m_Data);
        return s;
    }
    PartFile m_Part;
};

TEST_F(PeasantSerpentParts, PeasantPartRoundTripsAndRefusesBadParts) {
    PartBytes b;
    b.I32(100).I32(10);
    // Each player has five words, and most values depend on the player number, so swapped rows are
    // noticed. Player 7 has 5007 as its next time and 27 as its cap, and only player 3 has
    // creation switched off.
    for (int32_t p = 0; p < 10; ++p)
        b.I32(5000 + p).I32(p == 3 ? 0 : 1).I32(20 + p).I32(p).I32(1000 * p);
    ASSERT_EQ(m_Part.Load(kStepPeasantManager, b.b), 1);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(4), 5004u);
    EXPECT_FALSE(gPeasantManager.IsPeasantCreationEnabled(3));
    EXPECT_TRUE(gPeasantManager.IsPeasantCreationEnabled(9));
    EXPECT_EQ(gPeasantManager.GetPeasantCap(7), 27u);
    EXPECT_EQ(m_Part.m_Left, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the raw bytes.
    EXPECT_TRUE(m_Part.Save(kStepPeasantManager) == b.b);

    const std::string before = PeasantState();
    // WithWord is given byte offsets here: 0 is the version and 4 the player count, which is read
    // as signed, so -1 must be refused too.
    const struct {
        const char* what;
        std::string bytes;
        const char* refusal;
    } kCases[] = {
        {"version 101", WithWord(b.b, 0, 101), "PeasantManager load failed: bad version number"},
        {"eleven players", WithWord(b.b, 4, 11), "player count outside 0..10"},
        {"negative count", WithWord(b.b, 4, -1), "player count outside 0..10"},
        {"truncated", b.b.substr(0, b.b.size() - 1), "truncated"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        K_ClearLastRefusal();
        EXPECT_EQ(m_Part.Load(kStepPeasantManager, c.bytes), 0);
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(PeasantState(), before);
    }
    // Fewer players than ten: those given change, the others keep their values.
    PartBytes two;
    // One player with the values 1, 1, 2, 3, 4. Player 1 is not in the part and keeps the 5001
    // from the earlier load, so loading does not reset the manager first.
    two.I32(100).I32(1).I32(1).I32(1).I32(2).I32(3).I32(4);
    ASSERT_EQ(m_Part.Load(kStepPeasantManager, two.b), 1);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 1u);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(1), 5001u);
}

TEST_F(PeasantSerpentParts, SerpentPartRoundTripsDeadUnitsAsEmptyAndRefusesBadParts) {
    Unit* pA = Create(1, 2);
    Unit* pB = Create(1, 2, 20.0f, 20.0f);
    Unit* pC = Create(1, 4, 30.0f, 30.0f);
    Unit* pDead = Create(1, 4, 40.0f, 40.0f);
    ASSERT_TRUE(pA && pB && pC && pDead);
    gSerpentManager.m_pBound[2][1] = pA;
    gSerpentManager.m_pBound[4][0] = pDead;
    gSerpentManager.m_pCharging[2] = pB;
    gSerpentManager.m_Wasting.AddTail(pC);
    gSerpentManager.m_Wasting.AddTail(pDead);
    // The killed unit is still pointed at by a bound slot and by the wasting list, so saving has
    // to check the unit's state and not just for a null pointer.
    pDead->Kill();
    ASSERT_TRUE(pDead->IsDeadOrDying());

    auto handle = [](Unit* p) { return int32_t(uint32_t(p->GetHandle())); };
    // The expected bytes: 12 for the head, 120 for the bound slots, 40 for the charging units,
    // then the list count and its entries, 184 in all. The dead unit is -1 in slot [4][0] and in
    // the list, where it still counts, so the count stays 2.
    PartBytes b;
    b.I32(101).I32(10).I32(3);
    for (int32_t p = 0; p < 10; ++p)
        for (int32_t s = 0; s < 3; ++s) b.I32(p == 2 && s == 1 ? handle(pA) : -1);
    for (int32_t p = 0; p < 10; ++p) b.I32(p == 2 ? handle(pB) : -1);
    b.I32(2).I32(handle(pC)).I32(-1);
    ASSERT_TRUE(m_Part.Save(kStepSerpentManager) == b.b);

    gSerpentManager.Reset();
    ASSERT_EQ(m_Part.Load(kStepSerpentManager, b.b), 1);
    EXPECT_EQ(gSerpentManager.GetBoundUnit(2, 1), pA);
    EXPECT_EQ(gSerpentManager.GetBoundUnit(4, 0), nullptr);
    EXPECT_EQ(gSerpentManager.GetChargingUnit(2), pB);
    // Two entries were stored, but the -1 is skipped on loading and leaves no empty node.
    ASSERT_EQ(gSerpentManager.m_Wasting.GetCount(), 1u);
    EXPECT_EQ(gSerpentManager.m_Wasting.GetHeadNode()->m_Data, pC);
    // The dead unit's entry is gone from the list.
    const std::string again = b.b.substr(0, b.b.size() - 12) + PartBytes().I32(1).I32(handle(pC)).b;
    EXPECT_TRUE(m_Part.Save(kStepSerpentManager) == again);

    // Version 100 marks an empty slot with 0 and may hold a smaller table.
    PartBytes old;
    // One row of two slots: the bound words 0 and pA, one charging word 0, then a list count of 0.
    old.I32(100).I32(1).I32(2).I32(0).I32(handle(pA)).I32(0).I32(0);
    ASSERT_EQ(m_Part.Load(kStepSerpentManager, old.b), 1);
    EXPECT_EQ(gSerpentManager.GetBoundUnit(0, 1), pA);
    // Player 2 had a charging unit before this load and has no row in the part. Unlike the peasant
    // part, a smaller table here empties what it does not cover.
    EXPECT_EQ(gSerpentManager.GetChargingUnit(2), nullptr);
    EXPECT_EQ(gSerpentManager.m_Wasting.GetCount(), 0u);

    ASSERT_EQ(m_Part.Load(kStepSerpentManager, b.b), 1);
    const std::string before = SerpentState();
    const size_t drain = b.b.size() - 12;
    // The list count is at 172 and its entries at 176 and 180. Putting pC over the -1 in the
    // second entry names it twice.
    std::string twice = WithWord(b.b, drain + 8, handle(pC));
    // Offset 12 is the first bound slot. A list count of 3 needs 12 bytes where 8 are left, and
    // cutting at 40 bytes leaves the head and 7 of the 30 bound slots.
    const struct {
        const char* what;
        std::string bytes;
        const char* refusal;
    } kCases[] = {
        {"version 102", WithWord(b.b, 0, 102), "version is not 100 or 101"},
        {"eleven rows", WithWord(b.b, 4, 11), "not within 10 rows of 3 slots"},
        {"four columns", WithWord(b.b, 8, 4), "not within 10 rows of 3 slots"},
        {"slot outside the pool", WithWord(b.b, 12, 2000), "outside the unit pool"},
        {"not a handle", WithWord(b.b, 12, 0x10000), "outside the unit pool"},
        {"a unit twice in the list", twice, "names a unit twice"},
        {"count above the bytes left", WithWord(b.b, drain, 3), "above the unit pool or the bytes"},
        {"count above the pool", WithWord(b.b, drain, 2001), "above the unit pool or the bytes"},
        {"truncated", b.b.substr(0, 40), "truncated"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        K_ClearLastRefusal();
        EXPECT_EQ(m_Part.Load(kStepSerpentManager, c.bytes), 0);
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
        // The refusal may come as late as the wasting list, after the tables have been read, and
        // still nothing may have changed.
        EXPECT_EQ(SerpentState(), before);
    }
}

} // namespace
