// The buildings' part: every stored member comes back under the saved handles (saving again gives
// the same bytes), the older record versions load through their own layouts, and a part with a
// value the buildings cannot hold is refused whole, leaving the pool as it was.
#include "buildings/BuildingTestWorld.h"

#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
using namespace building_test_world;

// Byte positions of the non-expansion part: head, marker, word, 10 x 84 counts, marker, count.
constexpr size_t kFirstEntry = 4 + 5 + 4 + 3360 + 5 + 4;
// Each building is stored as a 16-byte entry followed by its record. The entry has the handle at
// byte 8, and the loader compares the entry's type and owner with the record's.
constexpr size_t kEntrySize = 16;
// Holds for the non-expansion layout. An expansion record is 12 bytes longer: one word for the
// transforming flag and two more words about the unit inside.
constexpr size_t kRecordSize = 471; // version 104, no held entries
// Eleven words: the unit and the first ten of its twelve stored words. The expansion layout writes
// all thirteen.
constexpr size_t kHeldEntrySize = 44;

// Saves and loads the buildings' part through real files in a temporary directory. Load does not
// empty the manager first, so a test resets it wherever the saved slots must be free.
class BuildingsPart : public BuildingWorld {
protected:
    void SetUp() override {
        BuildingWorld::SetUp();
        m_Expansion = gGameSetup.m_bExpansion;
        // Loading sets this global flag from the top bit of a stored version, so the fixture
        // starts from 0 and puts the earlier value back in TearDown.
        gGameSetup.m_bExpansion = 0;
    }
    void TearDown() override {
        gGameSetup.m_bExpansion = m_Expansion;
        BuildingWorld::TearDown();
    }

    // A hall with a unit inside, research, a rally point and fire; a clan-2 hut of player 1; a
    // stable with a horse slot and two held entries; a ruin; a building under construction.
    void MakeBuildings() {
        K_Quaternion identity;
        identity.SetIdentity();
        // Creation order fixes the slots the tests look up later: hall 0, hut 1, stable 2, ruin 3,
        // site 4.
        Building* hall = gBuildingManager.CreateBuilding(20, 0, -1, 1);
        hall->SetPosition(20.0f, 30.0f, 0.0f);
        Unit* pUnit = gUnitManager.CreateUnit(1, 0, K_Vector3(40.0f, 40.0f, 0.0f), identity, -1);
        ASSERT_NE(pUnit, nullptr);
        hall->m_UnitTypeInside = 1;
        hall->m_UnitInside = hall->m_UnitHandleInside = pUnit->GetHandle();
        hall->m_TrainingProgress = 0x2A0000;
        hall->m_SavedWarPartyMark = 4;
        hall->m_ResearchItem = 7;
        hall->m_ResearchProgress = 0x50000;
        hall->SetRallyPoint(45.5f, 12.25f, 2003, 1);
        hall->SetFireAmount(0.375f);
        hall->m_AIMarks[1] = 9;
        hall->m_Invulnerable = 1;
        hall->m_TowerStrikePoint.Set(1.0f, 2.0f, 3.0f);
        Building* hut = gBuildingManager.CreateBuilding(46, 1, -1, 1);
        hut->SetPosition(60.0f, 60.0f, 0.0f);
        hut->m_Occupant = 0x4123; // a unit that died: the handle stays
        Building* stable = gBuildingManager.CreateBuilding(10, 0, -1, 1);
        stable->SetPosition(70.0f, 20.0f, 0.0f);
        stable->m_HorseSlots[1] = HorseSlot{1, 3, 2, 500, 1, 2000, 0.25f};
        stable->m_HoldingUnits = 1;
        for (uint32_t i = 0; i < 2; ++i) {
            HeldUnitEntry e{};
            e.m_Unit = 0x10 + i;
            // The words differ between the two entries (0 to 11, then 100 to 111), so swapped or
            // shifted entries change the saved bytes.
            for (int32_t w = 0; w < 12; ++w) e.m_Words[w] = int32_t(i * 100) + w;
            stable->m_HeldUnits.AddTail(e);
        }
        Building* ruin = gBuildingManager.CreateBuilding(12, 0, -1, 1);
        ruin->SetPosition(10.0f, 80.0f, 0.0f);
        ruin->SetState(kBuildingDestroyed);
        Building* site = gBuildingManager.CreateBuilding(5, 1, -1, 0);
        site->SetPosition(85.0f, 85.0f, 0.0f);
        site->m_BuildPoints = 0x120000;
        // A handle of a later generation, and player 0's list in an order other than creation.
        gBuildingManager.DestroyBuilding(ruin);
        // The handle 0x8003 is slot 3 with a generation above the low slot bits. Asking for it by
        // number puts the ruin back into its old slot although the site was made in between.
        ruin = gBuildingManager.CreateBuilding(12, 0, 0x8003, 1);
        ruin->SetPosition(10.0f, 80.0f, 0.0f);
        ruin->SetState(kBuildingDestroyed);
        // Taking the hall out and adding it again changes its place in player 0's list while its
        // slot stays 0, so the list order cannot be rebuilt from the slots and has to come from
        // the file.
        gBuildingManager.RemoveFromPlayerList(hall);
        gBuildingManager.AddToPlayerList(hall);
    }

    std::string Save() {
        K_File file;
        const std::u16string path = m_Dir.Engine("buildings");
        EXPECT_TRUE(file.Create(path.c_str()));
        // Markers carry a running number, so saving and loading must both start from 0 or the
        // loader would refuse the part.
        gSavedGame.m_MarkerCounter = 0;
        EXPECT_EQ(SaveBuildingsPart(file), 1);
        file.Close();
        return m_Dir.ReadFile("buildings");
    }
    // Gives the loader's own result, or -1 when the file cannot be opened, so that a file problem
    // is not taken for a refusal.
    int Load(const std::string& bytes) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        gSavedGame.m_MarkerCounter = 0;
        return file.Open(path.c_str()) ? LoadBuildingsPart(file) : -1;
    }
    // Active and free buildings together must always make up the pool. A failed load that took a
    // building off the free list without listing it as active would lower this sum.
    static uint32_t PoolTotal() {
        return gBuildingManager.GetActiveList().GetCount() + gBuildingManager.GetFreeList().GetCount();
    }
    // Collects the handles in list order, so comparing two results checks the order as well as the
    // members.
    static std::vector<uint32_t> PlayerHandles(int32_t player) {
        std::vector<uint32_t> out;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
             p = gBuildingManager.GetNextPlayerBuilding(player, cursor))
            out.push_back(p->GetHandle());
        return out;
    }

    testing_support::TempDir m_Dir;
    uint32_t m_Expansion = 0;
};

TEST_F(BuildingsPart, EveryStoredMemberComesBackUnderItsHandle) {
    for (int expansion = 0; expansion < 2; ++expansion) {
        gGameSetup.m_bExpansion = uint32_t(expansion);
        gBuildingManager.Reset();
        MakeBuildings();
        const std::vector<uint32_t> lists[2] = {PlayerHandles(0), PlayerHandles(1)};
        const std::string bytes = Save();
        if (!expansion) {
            // The tail after the records is a marker, a word, ten list counts and one entry for
            // each of the five buildings. The whole comes to 3382 + 5 x 487 + 2 x 44 + 9 + 40 + 20
            // = 5974 bytes. The expansion pass is left out because these sizes do not describe its
            // layout.
            EXPECT_EQ(bytes.size(), kFirstEntry + 5 * (kEntrySize + kRecordSize) + 2 * kHeldEntrySize + 5 + 4 +
                                        10 * 4 + 5 * 4);
        }
        // The saved slots must be free again, since a part naming a slot in use is refused. The
        // units are not reset here, so the unit inside the hall can still be found by its handle.
        gBuildingManager.Reset();
        // Cleared after saving, so that the expansion pass can only get its 1 back from the bytes.
        gGameSetup.m_bExpansion = 0;
        ASSERT_EQ(Load(bytes), 1) << K_GetLastRefusal();
        EXPECT_EQ(gGameSetup.m_bExpansion, uint32_t(expansion));
        // Comparing whole files covers the stored members that have no check of their own below.
        EXPECT_EQ(Save(), bytes) << "expansion " << expansion;
        EXPECT_EQ(PlayerHandles(0), lists[0]);
        EXPECT_EQ(PlayerHandles(1), lists[1]);

        Building* hall = gBuildingManager.GetBuildingAt(0);
        ASSERT_TRUE(hall && !hall->IsFree());
        EXPECT_EQ(hall->GetType(), 20);
        EXPECT_TRUE(hall->IsComplete());
        EXPECT_EQ(hall->m_Position.x, 20.0f);
        EXPECT_EQ(hall->m_UnitInside, hall->m_UnitHandleInside);
        EXPECT_NE(hall->m_UnitInside, kBuildingNoHandle);
        EXPECT_EQ(hall->m_ResearchItem, 7);
        EXPECT_EQ(hall->m_RallyY, 12.25f);
        EXPECT_EQ(hall->m_FireAmount, 0.375f);
        EXPECT_EQ(hall->m_Invulnerable, 1);
        EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 20), 1);
        EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 12), 0); // the ruin is not counted
        const Building* hut = gBuildingManager.GetBuildingAt(1);
        // This handle names no living unit, yet it has to come back unchanged.
        EXPECT_EQ(hut->m_Occupant, 0x4123u);
        const Building* stable = gBuildingManager.GetBuildingAt(2);
        EXPECT_EQ(stable->m_HeldUnits.GetCount(), 2u);
        EXPECT_EQ(stable->m_HorseSlots[1].m_Fraction, 0.25f);
        const Building* ruin = gBuildingManager.GetBuildingAt(3);
        EXPECT_EQ(ruin->GetState(), kBuildingDestroyed);
        EXPECT_EQ(ruin->GetHandle(), 0x8003u);
        EXPECT_TRUE(gBuildingManager.GetBuildingAt(4)->IsUnderConstruction());
        EXPECT_EQ(PoolTotal(), kBuildingPoolSize);
    }
}

TEST_F(BuildingsPart, EmptyManagerAndEmptyListsRoundTrip) {
    const std::string bytes = Save();
    // With no buildings the fixed blocks remain: the ten list counts are written even when they
    // are 0, which gives 3382 + 9 + 40 = 3431 bytes.
    EXPECT_EQ(bytes.size(), kFirstEntry + 5 + 4 + 10 * 4);
    ASSERT_EQ(Load(bytes), 1);
    EXPECT_EQ(Save(), bytes);
}

// A part that cannot be loaded is refused before the first building is made.
TEST_F(BuildingsPart, RefusedPartsMakeNoBuilding) {
    MakeBuildings();
    const std::string good = Save();
    // Stepping over one entry and one plain record reaches the second entry. This holds as long as
    // the first building saved has no held entries, which would lengthen its record.
    const size_t second = kFirstEntry + kEntrySize + kRecordSize;
    const size_t record = kFirstEntry + kEntrySize;
    // The positions are not multiples of four (the first entry starts at 3382), so words are
    // copied in bytewise.
    auto put = [](std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
    auto putFloat = [](std::string& s, size_t at, float v) { std::memcpy(&s[at], &v, 4); };
    // One damaged word: where it goes, what is written and the text the refusal must contain. The
    // text matters because a wrong position could still be refused, but for another reason.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* refusal;
    };
    // Used in the table as a sign that a float NaN is to be written at that position.
    const uint32_t nan = 0x7FC00000u;
    // Within a record, 77 is where the type word starts: two versions (8), sixteen floats (64) and
    // a marker (5). Another 312 bytes lead to the held entries' marker; 9 skip it and a count of
    // 0, 5 the next marker, and 12 the three words before the unit type inside. The count of 400
    // fails on the bytes: at 487 each, 400 buildings would need 194800.
    const Case kCases[] = {
        {"part version", 0, 101, "building part version is not 100"},
        {"count above the bytes", kFirstEntry - 4, 400, "building count above the pool or the bytes left"},
        {"count above the pool", kFirstEntry - 4, 501, "building count above the pool or the bytes left"},
        {"slot outside the pool", kFirstEntry + 8, 500, "building handle outside the pool"},
        {"handle 0", kFirstEntry + 8, 0, "building handle outside the pool"},
        {"slot twice", second + 8, 0, "building slot named twice"},
        {"record version", record, 105, "building record version is not 101..104"},
        {"object version", record + 4, 99, "world object version is not 100"},
        {"position not finite", record + 24, nan, "building position or orientation not finite"},
        {"record marker", record + 72, 0x444F4F48, "building record marker is wrong"},
        {"type without a row", record + 77, 7, "building type without a row"},
        {"owner outside 0..9", record + 77 + 12, 10, "building owner outside 0..9"},
        {"state outside -1..2", record + 77 + 4, 3, "building state outside -1..2"},
        {"fire not finite", record + 77 + 28, nan, "building fire, rally point or strike point not finite"},
        {"unit type inside without a row", record + 77 + 312 + 9 + 5 + 12, 2, "unit type inside without a row"},
        {"entry and record differ", kFirstEntry + 4, 1, "building entry and record differ in type or owner"},
    };
    for (const Case& c : kCases) {
        std::string bad = good;
        // For "slot twice" the table's value is not used: the first entry's handle is copied into
        // the second, so both name the same slot.
        if (c.value == nan) putFloat(bad, c.at, std::numeric_limits<float>::quiet_NaN());
        else if (std::string(c.name) == "slot twice") std::memcpy(&bad[c.at], &good[kFirstEntry + 8], 4);
        else put(bad, c.at, c.value);
        gBuildingManager.Reset();
        // Cleared before each load, so the text checked below comes from this case and not the one
        // before.
        K_ClearLastRefusal();
        EXPECT_EQ(Load(bad), 0) << c.name;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << c.name << ": " << K_GetLastRefusal();
        EXPECT_EQ(gBuildingManager.GetActiveList().GetCount(), 0u) << c.name;
        EXPECT_EQ(PoolTotal(), kBuildingPoolSize) << c.name;
    }
    // The player lists must name each of the player's buildings once.
    const size_t lists = good.size() - (10 * 4 + 5 * 4);
    // At this position stands player 0's count, 3, followed by its entries at +4 and +8 and
    // onward. Repeating the first entry keeps the count right but leaves one building unnamed.
    std::string bad = good;
    std::memcpy(&bad[lists + 8], &bad[lists + 4], 4); // player 0's second entry names its first
    gBuildingManager.Reset();
    EXPECT_EQ(Load(bad), 0);
    EXPECT_NE(K_GetLastRefusal().find("names no building of the player"), std::string::npos) << K_GetLastRefusal();
    // One byte short in any block fails at the next check.
    for (size_t cut : {size_t(3), kFirstEntry + 2, record + 100, good.size() - 1}) {
        // The cuts end inside the version word, the first entry, the first record and the final
        // list entry.
        gBuildingManager.Reset();
        EXPECT_EQ(Load(good.substr(0, cut)), 0) << cut;
        EXPECT_EQ(gBuildingManager.GetActiveList().GetCount(), 0u) << cut;
    }
    // A slot the game already uses is refused as a whole.
    gBuildingManager.Reset();
    // This hall takes slot 0, which the saved hall also names. The count of 1 afterwards shows
    // that the other four saved buildings were not made either.
    gBuildingManager.CreateBuilding(20, 0, -1, 1);
    EXPECT_EQ(Load(good), 0);
    EXPECT_EQ(gBuildingManager.GetActiveList().GetCount(), 1u);
}

// Hand-written records of each older layout, read over a hall.
class RecordBytes {
public:
    void Word(uint32_t v) { m_Bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void Float(float v) { m_Bytes.append(reinterpret_cast<const char*>(&v), 4); }
    // A marker is GOOD and one byte with its number; the record's three markers run 0, 1, 2 in the
    // order read.
    void Marker(uint8_t n) {
        m_Bytes += "GOOD";
        m_Bytes += char(n);
    }
    std::string m_Bytes;
};

// Calls the building's own Load on a bare record, without the part around it. The fields hold
// recognisable values, so a word too many or too few in one layout moves the later ones and fails
// a check.
TEST_F(BuildingsPart, EachRecordVersionReadsItsLayout) {
    struct Case {
        uint32_t version;
        int expansion;
        int words; // extra words after word I (2 in 101 and 102)
        // Word O exists from version 104, the transforming word only in expansion records, and the
        // animation pair from 102. The expansion also lengthens held entries from 11 to 13 words
        // and the data on the unit inside by two.
        int hasO, hasTransforming, heldWords, insideWords, hasAnimation;
    };
    const Case kCases[] = {
        {101, 0, 2, 0, 0, 11, 7, 0}, {102, 0, 2, 0, 0, 11, 7, 1}, {103, 0, 0, 0, 0, 11, 7, 1},
        {103, 1, 0, 0, 1, 13, 9, 1}, {104, 0, 0, 1, 0, 11, 7, 1}, {104, 1, 0, 1, 1, 13, 9, 1},
    };
    for (const Case& c : kCases) {
        gBuildingManager.Reset();
        gGameSetup.m_bExpansion = 0;
        Building* hall = gBuildingManager.CreateBuilding(20, 0, -1, 1);
        hall->m_Invulnerable = 5; // left as it was when the record has no word O
        RecordBytes r;
        // The top bit of the version marks an expansion record; the loader strips it from the
        // version and sets the global flag from it.
        r.Word(c.version | (c.expansion ? 0x80000000u : 0u));
        r.Word(100);
        // Four orientation floats come first, then the position, so x is 33 and y is 44.
        for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 33.0f, 44.0f, 0.0f}) r.Float(f);
        for (int i = 0; i < 9; ++i) r.Float(0.0f);
        r.Marker(0);
        // type, state, A, owner, B, hit points, C, D (fire), E, F, G, H, I
        for (uint32_t w : {20u, 1u, 1234u, 0u, 0x640000u, 0x320000u, 0x10000u}) r.Word(w);
        r.Float(0.5f);
        for (uint32_t w : {1u, 0u, 11u, 12u, 13u}) r.Word(w);
        // Filler that the loader has to step over. Were it read as the next fields, the fire
        // spread interval would not be 14.
        for (int i = 0; i < c.words; ++i) r.Word(0xEEEEu);
        // J, K, holding flag, L, M, rally flag, x, y, target, kind, sector, N
        for (uint32_t w : {14u, 15u, 0u, 16u, 3u, 1u}) r.Word(w);
        r.Float(5.0f);
        r.Float(6.0f);
        for (uint32_t w : {2004u, 1u, 0xFFFFu, 0u}) r.Word(w);
        for (int s = 0; s < 6; ++s) {
            // Only slot 2 gets the values 1 to 6, so its duration, the sixth word, must read 6. A
            // loader with the wrong slot size would find another number there.
            for (int i = 0; i < 6; ++i) r.Word(s == 2 ? uint32_t(i + 1) : 0u);
            r.Float(1.0f);
        }
        if (c.hasO) r.Word(1);
        for (uint32_t w : {1u, 0u, 0u, 0xFFFFFFFFu, 0u}) r.Word(w); // Q, R, S, T, U
        for (float f : {7.0f, 8.0f, 9.0f}) r.Float(f);
        if (c.hasTransforming) r.Word(1);
        r.Word(0xFFFF); // occupant
        r.Word(77);     // P
        r.Marker(1);
        r.Word(1);
        // The first word goes to the unit and the rest to the stored words, so stored word 10 is
        // 50 + 11 = 61. With 11 words it is not in the record and must read 0.
        for (int i = 0; i < c.heldWords; ++i) r.Word(uint32_t(50 + i));
        r.Marker(2);
        r.Word(1);
        r.Word(1);
        r.Word(0);
        r.Word(0xFFFFFFFFu); // no unit inside
        r.Word(0xFFFFFFFFu);
        // Writes one word more than insideWords, numbered from 0. Word 5 is the ridden horse's
        // handle; word 8, the battle gear, is there only in the expansion layout and otherwise
        // loads as -1.
        for (int i = 0; i < c.insideWords + 1; ++i) r.Word(uint32_t(i));
        r.Word(12);
        r.Word(0x30000);
        if (c.hasAnimation) {
            r.Word(1);
            r.Float(0.75f);
        }
        m_Dir.WriteFile("record", r.m_Bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("record");
        ASSERT_TRUE(file.Open(path.c_str()));
        gSavedGame.m_MarkerCounter = 0;
        const std::string label = std::to_string(c.version) + (c.expansion ? " expansion" : "");
        ASSERT_EQ(hall->Load(file), 1) << label << ": " << K_GetLastRefusal();
        // The loader must stop exactly at the end of the record, since in a whole part the next
        // building's entry follows directly.
        EXPECT_EQ(file.Tell(), int64_t(r.m_Bytes.size())) << label;
        EXPECT_EQ(hall->m_RecordVersion, int32_t(c.version)) << label;
        EXPECT_EQ(gGameSetup.m_bExpansion, uint32_t(c.expansion)) << label;
        EXPECT_EQ(hall->m_StateTime, 1234) << label;
        EXPECT_EQ(hall->m_FireAmount, 0.5f) << label;
        EXPECT_EQ(hall->m_FireSpreadInterval, 14) << label;
        EXPECT_EQ(hall->m_FireStarter, 3) << label;
        EXPECT_EQ(hall->m_RallyTarget, 2004) << label;
        EXPECT_EQ(hall->m_PathingSector, 3u) << label; // found again from x 33: the test's sectors are x / 10
        EXPECT_EQ(hall->m_HorseSlots[2].m_Duration, 6) << label;
        EXPECT_EQ(hall->m_Invulnerable, c.hasO ? 1 : 5) << label;
        EXPECT_EQ(hall->m_Transforming, c.hasTransforming) << label;
        EXPECT_EQ(hall->m_TowerStrikePoint.z, 9.0f) << label;
        EXPECT_EQ(hall->m_SpareSync, 77) << label;
        ASSERT_EQ(hall->m_HeldUnits.GetCount(), 1u) << label;
        const HeldUnitEntry& held = hall->m_HeldUnits.GetHeadNode()->m_Data;
        EXPECT_EQ(held.m_Words[10], c.heldWords == 13 ? 61 : 0) << label;
        EXPECT_EQ(hall->m_UnitHandleInside, kBuildingNoHandle) << label;
        EXPECT_EQ(hall->m_UnitInside, kBuildingNoHandle) << label;
        EXPECT_EQ(hall->m_RiddenHorseHandle, 5u) << label;
        EXPECT_EQ(hall->m_SavedBattleGear, c.insideWords == 9 ? 8 : -1) << label;
        EXPECT_EQ(hall->m_ResearchItem, 12) << label;
        if (c.hasAnimation) {
            EXPECT_EQ(hall->GetAnimationPosition(), 0.75f) << label;
        }
    }
}

} // namespace
