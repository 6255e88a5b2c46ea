// The cryp and keep managers' parts: every stored member comes back (saving again gives the same
// bytes), references to what did not come back load as none, version 100's none is 0, and a part
// with a table or count the managers cannot hold is refused before anything changes.
#include "buildings/BuildingTestWorld.h"

#include "buildings/CrypManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {
using namespace building_test_world;

// Byte positions in the cryp part: version, 10, cryps, first-cryp words, 10, 3, second words.
constexpr size_t kCrypBound = 4 + 4 + 40 + 40 + 4 + 4 + 40;
// These offsets hold only while the lists that follow are empty or untouched. The bound table
// starts at 136 and takes 10 x 3 slots of 8 bytes, so the gathering count sits at 136 + 240 + 12 =
// 388.
constexpr size_t kCrypGathering = kCrypBound + 240 + 12; // the gathering count
// 396 bytes, ending in two zero counts. Each gathering entry adds 12 bytes and each raiser pair 8.
constexpr size_t kCrypSize = kCrypGathering + 4 + 4;    // both lists empty
constexpr size_t kKeepSize = 4 + 4 + 40 + 4 + 200 + 4 + 4 + 60 * 20;

class CrypKeepParts : public BuildingWorld {
protected:
    // The managers are globals and hold raw unit pointers, so both are emptied after each test,
    // before the base class takes its world down.
    void TearDown() override {
        gCrypManager.Reset();
        gKeepManager.Reset();
        BuildingWorld::TearDown();
    }
    Unit* MakeUnit(float x) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(1, 0, K_Vector3(x, 40.0f, 0.0f), identity, -1);
    }
    // Takes the part's save function as a pointer, so the cryp and keep parts share one path
    // through a real file. The file is closed before it is read back, so that buffered bytes are
    // in it. The checks are EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    std::string Save(int (*save)(K_File&)) {
        K_File file;
        const std::u16string path = m_Dir.Engine("part");
        EXPECT_TRUE(file.Create(path.c_str()));
        EXPECT_EQ(save(file), 1);
        file.Close();
        return m_Dir.ReadFile("part");
    }
    // Gives the loader's own result, 1 for accepted and 0 for refused. A file that does not open
    // gives -1, so a test that expects a refusal cannot pass for lack of a file.
    int Load(int (*load)(K_File&), const std::string& bytes) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        return file.Open(path.c_str()) ? load(file) : -1;
    }
    // Overwrites one 32-bit word in place. The offset need not be aligned, but at + 4 must stay
    // within the string, since nothing here checks it.
    static void Put(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }
    testing_support::TempDir m_Dir;
};

TEST_F(CrypKeepParts, CrypComesBackAndDropsWhatDidNotReturn) {
    Building* pCryp = gBuildingManager.CreateBuilding(20, 1, -1, 1);
    Unit* a = MakeUnit(10.0f);
    Unit* b = MakeUnit(20.0f);
    Unit* gone = MakeUnit(30.0f);
    CrypManager& m = gCrypManager;
    // Members are set directly and with differing values, so a value that comes back in the wrong
    // place shows up in the checks below.
    m.m_Cryp[1] = pCryp->GetHandle();
    m.m_FirstCryp[1] = 1;
    m.m_pBound[1][2] = a;
    m.m_StoredStamina[1][2] = 0x1A0000;
    m.m_StoredStamina[4][0] = 0x70000; // an empty slot keeps its value
    m.m_Requested[1] = 1;
    m.m_Gathering.AddTail(GatheringEntry{b, 3, 1500});
    m.m_Gathering.AddTail(GatheringEntry{gone, 1, 200});
    m.m_Raisers.AddTail(RaiserEntry{a, b});
    const std::string bytes = Save(SaveCrypManagerPart);
    // Two gathering entries and one raiser pair make 396 + 24 + 8 = 428 bytes.
    EXPECT_EQ(bytes.size(), kCrypSize + 2 * 12 + 8);
    m.Reset();
    ASSERT_EQ(Load(LoadCrypManagerPart, bytes), 1) << K_GetLastRefusal();
    // Equal bytes cover every stored member at once. The member checks after it are still needed,
    // because a value loaded into the wrong member and saved from there would give the same bytes.
    EXPECT_EQ(Save(SaveCrypManagerPart), bytes);
    EXPECT_EQ(m.m_Cryp[1], uint32_t(pCryp->GetHandle()));
    // In memory no cryp is 0, while the current version writes it as 0xFFFFFFFF. The loader has to
    // turn one into the other.
    EXPECT_EQ(m.m_Cryp[0], 0u);
    EXPECT_EQ(m.m_pBound[1][2], a);
    EXPECT_EQ(m.m_pBound[1][1], nullptr);
    EXPECT_EQ(m.m_StoredStamina[4][0], 0x70000);
    ASSERT_EQ(m.m_Gathering.GetCount(), 2u);
    EXPECT_EQ(m.m_Gathering.GetHeadNode()->m_Data.m_Spawns, 3);

    // A unit that did not come back: its gathering entry is dropped, a destroyed cryp is none.
    gUnitManager.FreeUnit(gone);
    // The saved bytes still carry this building's handle, so the next load must look at the
    // building's state and not just find it by handle.
    pCryp->SetState(kBuildingDestroyed);
    m.Reset();
    ASSERT_EQ(Load(LoadCrypManagerPart, bytes), 1);
    EXPECT_EQ(m.m_Gathering.GetCount(), 1u);
    EXPECT_EQ(m.m_Gathering.GetHeadNode()->m_Data.m_pUnit, b);
    const std::string again = Save(SaveCrypManagerPart);
    // The cryp words follow the version and player count, 8 bytes in all, so player 1's word is at
    // byte 12.
    uint32_t cryp = 0;
    std::memcpy(&cryp, &again[8 + 4], 4);
    EXPECT_EQ(cryp, 0xFFFFFFFFu);

    // Version 100: 0 is none.
    std::string old(kCrypSize, '\0');
    // Starts from zeroes and fills in just the version and the table sizes. The sizes of the
    // second table are at 4 + 4 + 40 + 40 = 88 and at 92, and both list counts stay 0.
    Put(old, 0, 100);
    Put(old, 4, 10);
    Put(old, 88, 10);
    Put(old, 92, 3);
    // Writes the second word of each 8-byte slot, the first at 136 + 4 = 140. The first word, the
    // unit reference, stays 0 and must load as none.
    for (size_t i = 0; i < 30; ++i) Put(old, kCrypBound + 8 * i + 4, 0x320000);
    m.Reset();
    ASSERT_EQ(Load(LoadCrypManagerPart, old), 1) << K_GetLastRefusal();
    EXPECT_EQ(m.m_Cryp[0], 0u);
    EXPECT_EQ(m.m_pBound[0][0], nullptr);

    // An expansion game's version word sets the game's expansion flag.
    std::string expansion = bytes;
    Put(expansion, 0, 0x80000000u | 101);
    const int wasExpansion = gGameSetup.m_bExpansion;
    // Cleared first, so that the 1 found after the load can only come from the high bit of the
    // version word.
    gGameSetup.m_bExpansion = 0;
    ASSERT_EQ(Load(LoadCrypManagerPart, expansion), 1) << K_GetLastRefusal();
    EXPECT_EQ(gGameSetup.m_bExpansion, 1);
    gGameSetup.m_bExpansion = wasExpansion;
}

TEST_F(CrypKeepParts, RefusedCrypPartsChangeNothing) {
    const std::string good = Save(SaveCrypManagerPart);
    ASSERT_EQ(good.size(), kCrypSize);
    // One word of a good part is replaced at byte offset "at", and "refusal" is a piece of the
    // message expected for it.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* refusal;
    };
    // The counts are chosen against the bytes that follow. A gathering count of 2 needs 24 bytes
    // where 4 are left, and a raiser count of 1 needs 8 where none are left. 0xFFFFFFFF is -1 when
    // read as signed and must not slip under the upper limit.
    const Case kCases[] = {
        {"version", 0, 102, "cryp part version is not 100 or 101"},
        {"players", 4, 11, "cryp player count is not 10"},
        {"bound slots", 92, 4, "cryp bound-unit table is not 10 x 3"},
        {"gathering count", kCrypGathering, 2, "cryp gathering units above the unit pool or the bytes left"},
        {"gathering count negative", kCrypGathering, 0xFFFFFFFFu, "cryp gathering units above"},
        {"raiser count", kCrypGathering + 4, 1, "cryp raisers above the unit pool or the bytes left"},
    };
    for (const Case& c : kCases) {
        std::string bad = good;
        Put(bad, c.at, c.value);
        // Planted after the good part was saved, so a load that wrote members before its checks
        // were done would overwrite the 9.
        gCrypManager.m_FirstCryp[3] = 9;
        EXPECT_EQ(Load(LoadCrypManagerPart, bad), 0) << c.name;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << c.name << ": " << K_GetLastRefusal();
        EXPECT_EQ(gCrypManager.m_FirstCryp[3], 9) << c.name;
    }
    std::string spawns = good;
    Put(spawns, kCrypGathering, 1);
    // One whole 12-byte entry goes in behind a count of 1, so the length check passes and the
    // spawn count of 4 is what fails, even though the entry names no unit. The length is passed
    // explicitly because the literal contains zero bytes.
    spawns.insert(kCrypGathering + 4, std::string("\xFF\xFF\xFF\xFF\x04\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(Load(LoadCrypManagerPart, spawns), 0);
    EXPECT_NE(K_GetLastRefusal().find("cryp spawn count outside 0..3"), std::string::npos);
    EXPECT_EQ(Load(LoadCrypManagerPart, good.substr(0, good.size() - 1)), 0);
}

TEST_F(CrypKeepParts, KeepComesBackAndRefusesOtherTables) {
    Building* pKeep = gBuildingManager.CreateBuilding(5, 0, -1, 1);
    KeepManager& m = gKeepManager;
    m.m_Keep[0] = pKeep->GetHandle();
    m.m_MonkNinjaChoice[2] = 0;
    m.m_MonkNinjaLimit[0] = 4;
    m.m_MonkNinjaCount[0] = 2;
    // The hero members are flat arrays of 10 x 6, indexed by player * 6 + slot. Index 7 is
    // therefore player 1, slot 1, which GetHeroType(1, 1) reads below, and 59 is the last entry.
    m.m_HeroType[7] = 90;
    m.m_HeroSummoned[7] = 1;
    m.m_HeroDeathTime[8] = 123456;
    m.m_HeroReady[59] = 0;
    const std::string bytes = Save(SaveKeepManagerPart);
    ASSERT_EQ(bytes.size(), kKeepSize);
    m.Reset();
    ASSERT_EQ(Load(LoadKeepManagerPart, bytes), 1) << K_GetLastRefusal();
    EXPECT_EQ(Save(SaveKeepManagerPart), bytes);
    EXPECT_EQ(m.GetKeep(0), uint32_t(pKeep->GetHandle()));
    EXPECT_EQ(m.GetKeep(1), 0u);
    EXPECT_EQ(m.GetHeroType(1, 1), 90);
    EXPECT_EQ(m.m_HeroDeathTime[8], 123456u);
    EXPECT_EQ(m.GetMonkNinjaCount(0), 2u);

    struct Case {
        size_t at;
        uint32_t value;
        const char* refusal;
    };
    // The player count is stored twice, at 4 and again at 4 + 4 + 40 = 48, and both must be 10.
    // The hero table's two sizes follow 200 bytes further on, at 252 and 256.
    const Case kCases[] = {
        {0, 99, "keep part version is not 100 or 101"},
        {4, 9, "keep player count is not 10"},
        {48, 12, "keep player count is not 10"},
        {252, 11, "keep hero table is not 10 x 6"},
        {256, 7, "keep hero table is not 10 x 6"},
    };
    for (const Case& c : kCases) {
        std::string bad = bytes;
        Put(bad, c.at, c.value);
        m.m_HeroType[0] = 77;
        EXPECT_EQ(Load(LoadKeepManagerPart, bad), 0) << c.at;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << c.at << ": " << K_GetLastRefusal();
        EXPECT_EQ(m.m_HeroType[0], 77) << c.at;
    }
    // Version 100 stores 0 for no keep.
    std::string old = bytes;
    // Offset 8 is the first keep word, right after the version and player count. The rest of the
    // part keeps the layout of the newer version.
    Put(old, 0, 100);
    Put(old, 8, 0);
    ASSERT_EQ(Load(LoadKeepManagerPart, old), 1);
    EXPECT_EQ(m.GetKeep(0), 0u);
    EXPECT_EQ(Load(LoadKeepManagerPart, bytes.substr(0, bytes.size() - 1)), 0);
}

} // namespace
