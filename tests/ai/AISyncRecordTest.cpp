// The computer players' sync snapshot as a record: the snapshot of a game with computer players
// in slots 2 and 5 equals `kdata record build aisync` of a source written by hand, its dump builds
// back to the same bytes, damaged snapshots and sources are refused with their reasons, and a
// byte of the snapshot is named by its slot and field.
#include "../buildings/ManagerTestWorld.h"
#include "ai/AIManager.h"
#include "ai/AISyncRecord.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Refusal.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace aisync_record_test {

using testing_support::TempDir;

int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class AISyncRecordTest : public manager_test_world::ManagerWorld {
protected:
    void TearDown() override {
        gAIManager.Reset();
        ManagerWorld::TearDown();
    }
};

// What a computer player holds as it starts, written from its set-up: attention span 50 doubles
// every interval, no sector yet (65535), every mission weight 1, the mission block empty, all
// three economy switches on.
std::string ComputerPlayer(int slot) {
    const std::string s = std::to_string(slot);
    std::string text = "AI " + s + "\nPlayerId " + s +
                       "\nMissionWeights 1 1 1 1 1 1 1 1 1 1 1 1\n"
                       "PrevTargetSector 65535\nTargetSector 65535\nForcedTargetSector 65535\n"
                       "LaunchInterval 20000\nGearInterval 10000\nTowerInterval 10000\n"
                       "PurchaseInterval 60000\nHomeSector 65535\nSnapshotTuning 0.1 0.1\n"
                       "Mission -1 0 -1 0 65535 65535 65535\nEnemyPlayer -1\n"
                       "Economy " + s + "\nPlayerId " + s +
                       "\nGatherEnabled 1\nBuildEnabled 1\nTrainEnabled 1\n";
    // Its eight war parties are free: no player, index, mission or sectors.
    for (int party = 0; party < 8; ++party)
        text += "WarParty " + s + " " + std::to_string(party) +
                "\nPlayer -1\nIndex -1\nMission -1\nPhase -1\nSubMission -1\nSubPhase -1\n"
                "StageSector 65535\nAuxTarget 65535\nTargetSector 65535\nParentParty -1\n"
                "ChildParty -1\n";
    return text;
}

TEST_F(AISyncRecordTest, TheSnapshotOfTwoComputerPlayersIsTheRecordBuiltFromItsSource) {
    for (int s : {2, 5}) gPlayerManager.GetPlayer(s)->SetComputer(1);
    gAIManager.Start();
    std::vector<uint8_t> snapshot(kAISyncSnapshotBytes);
    gAIManager.FillSyncSnapshot(snapshot.data());

    TempDir dir;
    dir.WriteFile("game.bin", Bytes(snapshot));
    dir.WriteFile("hand.txt", "# computer players in slots 2 and 5, as they start\n"
                              "RoundRobinIndex 0\nRoundRobinReference 0\nStartTime 0\n" +
                                  ComputerPlayer(2) + ComputerPlayer(5));
    std::string out;
    ASSERT_EQ(RunKdata("record dump aisync '" + dir.Native("game.bin") + "'", &out), 0) << out;
    const std::string dumped = out;
    ASSERT_EQ(RunKdata("record build aisync '" + dir.Native("hand.txt") + "' '" +
                           dir.Native("hand.bin") + "'",
                       &out),
              0)
        << out;
    EXPECT_TRUE(dir.ReadFile("hand.bin") == Bytes(snapshot)) << dumped;

    // The dump builds back to the same bytes and dumps to the same text.
    dir.WriteFile("dumped.txt", dumped);
    ASSERT_EQ(RunKdata("record build aisync '" + dir.Native("dumped.txt") + "' '" +
                           dir.Native("again.bin") + "'",
                       &out),
              0)
        << out;
    EXPECT_TRUE(dir.ReadFile("again.bin") == Bytes(snapshot));
    ASSERT_EQ(RunKdata("record dump aisync '" + dir.Native("again.bin") + "'", &out), 0) << out;
    EXPECT_EQ(out, dumped);
}

// Stored snapshots that no game writes are refused at the byte that shows it; the data tool
// prints the file, the check and the offset.
TEST(AISyncRecordCheck, RefusesAWrongSizeARoundRobinIndexAbove7AndBytesAfterAPartsFields) {
    struct Case {
        size_t size;
        uint32_t poke; // a byte set to 1; beyond the size: none
        const char* check;
        int64_t offset;
    };
    const uint32_t aiPad = GetAISyncPartOffset(kAISyncPartAI, 3, 0) + 260;
    const uint32_t economyPad = GetAISyncPartOffset(kAISyncPartEconomy, 8, 0) + 96;
    const uint32_t lastAIPad = GetAISyncPartOffset(kAISyncPartAI, 8, 0) + 279;
    const Case cases[] = {
        {kAISyncSnapshotBytes, 99999, nullptr, -1},
        {kAISyncSnapshotBytes, 12, nullptr, -1}, // a field: fine
        {kAISyncSnapshotBytes - 1, 99999, "a computer players' snapshot is 16536 bytes", 16535},
        {kAISyncSnapshotBytes + 4, 99999, "a computer players' snapshot is 16536 bytes", 16536},
        {0, 99999, "a computer players' snapshot is 16536 bytes", 0},
        {kAISyncSnapshotBytes, 0x10000 + 0, nullptr, -1}, // index byte 0 := 8 below
        {kAISyncSnapshotBytes, aiPad, "bytes after a part's fields not zero", aiPad},
        {kAISyncSnapshotBytes, economyPad + 19, "bytes after a part's fields not zero", economyPad + 19},
        {kAISyncSnapshotBytes, lastAIPad, "bytes after a part's fields not zero", lastAIPad},
        {kAISyncSnapshotBytes, kAISyncSnapshotBytes - 1, nullptr, -1}, // war parties fill their 180
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.size + 1, 0);
        const char* check = c.check;
        int64_t offset = c.offset;
        if (c.poke == 0x10000) {
            bytes[0] = 8;
            check = "round-robin index above 7";
            offset = 0;
        } else if (c.poke < c.size) {
            bytes[c.poke] = 1;
        }
        SCOPED_TRACE(testing::Message() << "size " << c.size << " poke " << c.poke);
        K_RefusalReason why;
        EXPECT_EQ(CheckAISyncRecord(bytes.data(), c.size, why), check ? 0 : 1);
        if (check) {
            EXPECT_STREQ(why.m_Check, check);
            EXPECT_EQ(why.m_Offset, offset);
        }
    }

    TempDir dir;
    std::vector<uint8_t> bytes(kAISyncSnapshotBytes, 0);
    bytes[aiPad] = 1;
    dir.WriteFile("bad.bin", Bytes(bytes));
    std::string out;
    EXPECT_EQ(RunKdata("record dump aisync '" + dir.Native("bad.bin") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("bad.bin: bytes after a part's fields not zero (offset " +
                       std::to_string(aiPad) + ")"),
              std::string::npos)
        << out;
}

// Sources the build refuses, each with its line.
TEST(AISyncRecordCheck, TheBuildRefusesWhatItCannotPlace) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"PlayerId 2\n", "line 1: unknown field PlayerId before the first section"},
        {"AI 9\n", "line 1: AI needs a slot 0..8"},
        {"WarParty 2 8\n", "line 1: WarParty needs a slot 0..8 and a party 0..7"},
        {"AI 2\nAI 2\n", "line 2: section \"AI 2\" given twice"},
        {"AI 2\nCount 3\n", "line 2: unknown field Count in AI"},
        {"Economy 1\nBasePosition 1 2\n", "line 2: BasePosition needs 3 values"},
        {"AI 0\nEnemyPlayer 1\n# note\nEnemyPlayer 2\n", "line 4: EnemyPlayer given twice"},
        {"StartTime 4294967296\n", "line 1: StartTime: bad value \"4294967296\""},
        {"Economy 0\nRiceSpendRate fast\n", "line 2: RiceSpendRate: bad value \"fast\""},
        {"RoundRobinIndex 0\nRoundRobinIndex 1\n", "line 2: RoundRobinIndex given twice"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(AISyncRecordFromText(c.text, bytes, error), 0) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Values keep their bits: -1 and 4294967295 alike, a float's bits, a negative zero.
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(AISyncRecordFromText("StartTime 4294967295\nEconomy 4\nPlannedRice -1\n"
                                   "RiceSpendRate 0x7FC00001\nWaterSpendRate -0\n",
                                   bytes, error),
              1)
        << error;
    const std::string text = AISyncRecordToText(bytes.data());
    EXPECT_NE(text.find("StartTime 4294967295\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PlannedRice -1\nPlannedWater 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RiceSpendRate 0x7FC00001\nWaterSpendRate -0\n"), std::string::npos) << text;
    std::vector<uint8_t> again;
    ASSERT_EQ(AISyncRecordFromText(text, again, error), 1) << error;
    EXPECT_TRUE(again == bytes);
}

// A byte of the snapshot named by its part, slot and field, as a report of a difference shows it.
TEST(AISyncRecordCheck, AByteIsNamedByItsSlotAndField) {
    const struct {
        uint32_t offset;
        const char* name;
    } cases[] = {
        {0, "RoundRobinIndex"},
        {11, "StartTime"},
        {12, "AI 0 PlayerId"},
        {12 + 2 * 280 + 8 + 4 * 11, "AI 2 MissionWeights[11]"},
        {12 + 5 * 280 + 256, "AI 5 Counters[26]"},
        {12 + 5 * 280 + 260, "AI 5 (unused)"},
        {12 + 9 * 280 + 116 + 40, "Economy 1 BasePosition[0]"},
        {12 + 9 * 280 + 9 * 116 + (5 * 8 + 1) * 180 + 92, "WarParty 5 1 Waypoint[1]"},
        {kAISyncSnapshotBytes - 1, "WarParty 8 7 HorseSearchCounts[15]"},
        {kAISyncSnapshotBytes, "(beyond the snapshot)"},
    };
    for (const auto& c : cases) EXPECT_EQ(DescribeAISyncOffset(c.offset), c.name) << c.offset;
}

} // namespace aisync_record_test
